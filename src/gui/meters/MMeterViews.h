/*
 * Implements views that bundle one source with its displays: MViewMT has a meter and a time graph,
 * MViewT a time graph alone. CreateObjects makes the objects and links them to the source,
 * AddObjects hands them to an MMeters, and from then on the setters and feeding calls take effect.
 * m_Added records who must delete them: the view before that step, the MMeters after it. Feeding
 * calls reach the source only while a display of the view is visible, so hidden views cost little.
 */
#pragma once
// The members of the meter view templates (declared in gui/meters/MMeters.h). The instances the
// owners declare are made once in gui/meters/MMeterViews.cpp; include this header only to make
// another instance.
#include <algorithm>

#include "gui/meters/MMeterClassic.h"
#include "gui/meters/MMeters.h"
#include "gui/meters/MTimeGraph.h"

namespace MMetersViewDetail {
// The run a constant is fed in: one stack buffer of this many samples.
constexpr int kConstantRun = 64;

// count samples of value through feed(buffer, run) in runs of at most kConstantRun.
template <class Feed>
void FeedConstant(float value, int count, Feed&& feed) {
  // A negative count would give std::fill an end before its start.
  if (count <= 0) return;
  // Only what the first run reads: sub-blocks are mostly shorter than a run.
  float buffer[kConstantRun];
  // For a count of 150 all 64 entries are filled and the runs are 64, 64 and 22; for a count of 10
  // just ten are written. The buffer is not refilled between runs, so feed must leave the samples
  // unchanged.
  std::fill(buffer, buffer + std::min(count, kConstantRun), value);
  for (int done = 0; done < count;) {
    const int run = std::min(count - done, kConstantRun);
    feed(buffer, run);
    done += run;
  }
}
}  // namespace MMetersViewDetail

// ---- With a meter ---------------------------------------------------------------------------------

template <class Source, class Meter, class TimeGraph>
MMeters::MViewMT<Source, Meter, TimeGraph>::~MViewMT() {
  DeleteUnadded();
}

template <class Source, class Meter, class TimeGraph>
void MMeters::MViewMT<Source, Meter, TimeGraph>::DeleteUnadded() {
  // Once added, the objects are no longer the view's to delete, and deleting them here would free
  // them twice.
  if (m_Added) return;
  // The graph and the meter hold pointers to the source, so the source goes last.
  delete m_TimeGraph;
  delete m_Meter;
  delete m_Source;
  m_TimeGraph = nullptr;
  m_Meter = nullptr;
  m_Source = nullptr;
}

template <class Source, class Meter, class TimeGraph>
void MMeters::MViewMT<Source, Meter, TimeGraph>::CreateObjects(const MStringT<60>& meterName,
                                                               const MStringT<60>& timeGraphName) {
  // A non-null m_Source stands for the whole set, as the three objects are created and forgotten
  // together. A repeated call therefore keeps the existing ones.
  if (m_Source) return;
  m_Source = new Source();
  // Mode 2 makes the classic meter show one bar per channel instead of a single overall bar.
  m_Source->m_MeterDisplayMode = 2;
  m_Meter = new Meter(meterName);
  // Meter and graph share one source, so each block of samples is fed once for both.
  m_Meter->m_Source = m_Source;
  // The cast registers the handler on the MView part, where OnShowMenu is declared.
  m_Meter->m_OnShowMenu.Add(static_cast<MView*>(this), &MView::OnShowMenu);
  m_TimeGraph = new TimeGraph(timeGraphName);
  m_TimeGraph->m_Source = m_Source;
}

template <class Source, class Meter, class TimeGraph>
void MMeters::MViewMT<Source, Meter, TimeGraph>::AddObjects(MMeters& meters) {
  // Calling this twice, or before CreateObjects, does nothing, so the objects cannot be handed
  // over a second time.
  if (m_Added || !m_Source) return;
  meters.AddSource(*m_Source);
  meters.AddMeter(*m_Meter);
  meters.AddTimeGraph(*m_TimeGraph);
  // From here m_Added implies that all three pointers are set, which is why the other methods test
  // just this flag before using them.
  m_Added = true;
}

template <class Source, class Meter, class TimeGraph>
void MMeters::MViewMT<Source, Meter, TimeGraph>::Clear() {
  // Forgets the objects without deleting them, for use when the MMeters that owns them lets them
  // go. Called between CreateObjects and AddObjects it would lose the only owning pointers.
  // Afterwards CreateObjects can build a new set.
  m_Added = false;
  m_Source = nullptr;
  m_Meter = nullptr;
  m_TimeGraph = nullptr;
}

template <class Source, class Meter, class TimeGraph>
void MMeters::MViewMT<Source, Meter, TimeGraph>::SetVisible(char visible) {
  // Before AddObjects this call is ignored and not remembered, so the view has to be added first;
  // the same holds for the setters below.
  if (!m_Added) return;
  // The default moves together with the current state, so the two agree after the call and the
  // choice counts as the default rather than a deviation from it.
  m_Meter->m_Visible = m_Meter->m_DefaultVisible = visible != 0;
  m_TimeGraph->m_Visible = m_TimeGraph->m_DefaultVisible = visible != 0;
}

template <class Source, class Meter, class TimeGraph>
void MMeters::MViewMT<Source, Meter, TimeGraph>::SetColor(MColor colour) {
  if (!m_Added) return;
  m_TimeGraph->m_Color = m_TimeGraph->m_DefaultColor = colour;
}

template <class Source, class Meter, class TimeGraph>
void MMeters::MViewMT<Source, Meter, TimeGraph>::SetColorAdjustable(char adjustable) {
  if (m_Added) m_TimeGraph->m_ColorAdjustable = adjustable != 0;
}

template <class Source, class Meter, class TimeGraph>
void MMeters::MViewMT<Source, Meter, TimeGraph>::SetGroups(const MStringT<60>& groups) {
  if (!m_Added) return;
  m_Meter->m_Groups = groups;
  m_TimeGraph->m_Groups = groups;
}

template <class Source, class Meter, class TimeGraph>
void MMeters::MViewMT<Source, Meter, TimeGraph>::SetGroupName(const MStringT<60>& name) {
  if (!m_Added) return;
  m_Meter->m_GroupName = name;
  m_TimeGraph->m_GroupName = name;
}

template <class Source, class Meter, class TimeGraph>
void MMeters::MViewMT<Source, Meter, TimeGraph>::SetAvailable(char available) {
  if (!m_Added) return;
  // This only sets the flags; the classic meter's panel follows at its next InitializeGUI.
  m_Meter->m_Available = available != 0;
  m_TimeGraph->m_Available = available != 0;
}

template <class Source, class Meter, class TimeGraph>
bool MMeters::MViewMT<Source, Meter, TimeGraph>::IsFeeding() const {
  if (!m_Added) return false;
  // One visible display is enough, because both read the same source. A display without an owner
  // counts as hidden.
  if (m_Meter->m_Owner && m_Meter->m_Owner->IsMeterVisible(*m_Meter)) return true;
  return m_TimeGraph->m_Owner && m_TimeGraph->m_Owner->IsTimeGraphVisible(*m_TimeGraph);
}

template <class Source, class Meter, class TimeGraph>
void MMeters::MViewMT<Source, Meter, TimeGraph>::ProcessSamples(int channel, float* samples, int count) {
  if (IsFeeding()) m_Source->ProcessSamples(channel, samples, count);
}

template <class Source, class Meter, class TimeGraph>
void MMeters::MViewMT<Source, Meter, TimeGraph>::ProcessSamplesConst(int channel, float value, int count) {
  // Visibility is tested once for the whole block, so a change in the middle cannot cut a constant
  // short.
  if (!IsFeeding()) return;
  MMetersViewDetail::FeedConstant(value, count, [&](float* run, int n) { m_Source->ProcessSamples(channel, run, n); });
}

template <class Source, class Meter, class TimeGraph>
void MMeters::MViewMT<Source, Meter, TimeGraph>::ProcessChannels(float** channels, int count, int channelCount) {
  if (!IsFeeding()) return;
  const MMeters* meters = m_Source->m_Owner;
  // Caps the count at what the owner supports: 12 channels with a maximum of 8 pass on 8. Without
  // an owner the fixed kMaxChannels applies.
  const int limit = meters ? meters->GetMaxChannelCount() : kMaxChannels;
  m_Source->ProcessChannels(channels, count, std::min(channelCount, limit));
}

template <class Source, class Meter, class TimeGraph>
void MMeters::MViewMT<Source, Meter, TimeGraph>::AddMenuItems(MMenu& menu) {
  if (m_Added) m_Meter->AddMenuItems(menu);
}

template <class Source, class Meter, class TimeGraph>
bool MMeters::MViewMT<Source, Meter, TimeGraph>::ProcessMenu(MMenu& menu, int id, MControl& control) {
  // Returns false before AddObjects, and otherwise whether the meter recognised the id.
  return m_Added && m_Meter->ProcessMenu(menu, id, control);
}

// ---- Without a meter ------------------------------------------------------------------------------

template <class Source, class TimeGraph>
MMeters::MViewT<Source, TimeGraph>::~MViewT() {
  DeleteUnadded();
}

template <class Source, class TimeGraph>
void MMeters::MViewT<Source, TimeGraph>::DeleteUnadded() {
  // Same ownership rule as for the view with a meter: delete only what was never handed over, the
  // source after the graph that points to it.
  if (m_Added) return;
  delete m_TimeGraph;
  delete m_Source;
  m_TimeGraph = nullptr;
  m_Source = nullptr;
}

template <class Source, class TimeGraph>
void MMeters::MViewT<Source, TimeGraph>::CreateObjects(const MStringT<60>&, const MStringT<60>& timeGraphName) {
  // The meter name is accepted but unused, which lets both kinds of view be created through the
  // same call.
  if (m_Source) return;
  m_Source = new Source();
  // Mode 0 marks the source as having nothing for a meter to show.
  m_Source->m_MeterDisplayMode = 0;
  m_Source->m_RestValue = 0;
  m_TimeGraph = new TimeGraph(timeGraphName);
  m_TimeGraph->m_Source = m_Source;
}

template <class Source, class TimeGraph>
void MMeters::MViewT<Source, TimeGraph>::AddObjects(MMeters& meters) {
  if (m_Added || !m_Source) return;
  meters.AddSource(*m_Source);
  meters.AddTimeGraph(*m_TimeGraph);
  m_Added = true;
}

template <class Source, class TimeGraph>
void MMeters::MViewT<Source, TimeGraph>::Clear() {
  // Releases the pointers without deleting, so it belongs after AddObjects, when the MMeters owns
  // the objects.
  m_Added = false;
  m_Source = nullptr;
  m_TimeGraph = nullptr;
}

template <class Source, class TimeGraph>
void MMeters::MViewT<Source, TimeGraph>::SetVisible(char visible) {
  if (m_Added) m_TimeGraph->m_Visible = m_TimeGraph->m_DefaultVisible = visible != 0;
}

template <class Source, class TimeGraph>
void MMeters::MViewT<Source, TimeGraph>::SetColor(MColor colour) {
  if (m_Added) m_TimeGraph->m_Color = m_TimeGraph->m_DefaultColor = colour;
}

template <class Source, class TimeGraph>
void MMeters::MViewT<Source, TimeGraph>::SetColorAdjustable(char adjustable) {
  if (m_Added) m_TimeGraph->m_ColorAdjustable = adjustable != 0;
}

template <class Source, class TimeGraph>
void MMeters::MViewT<Source, TimeGraph>::SetGroups(const MStringT<60>& groups) {
  if (m_Added) m_TimeGraph->m_Groups = groups;
}

template <class Source, class TimeGraph>
void MMeters::MViewT<Source, TimeGraph>::SetGroupName(const MStringT<60>& name) {
  if (m_Added) m_TimeGraph->m_GroupName = name;
}

template <class Source, class TimeGraph>
void MMeters::MViewT<Source, TimeGraph>::SetAvailable(char available) {
  if (m_Added) m_TimeGraph->m_Available = available != 0;
}

template <class Source, class TimeGraph>
bool MMeters::MViewT<Source, TimeGraph>::IsFeeding() const {
  // The graph alone decides here. The order matters: m_Added guards the graph pointer, and the
  // owner is tested before it is asked.
  return m_Added && m_TimeGraph->m_Owner && m_TimeGraph->m_Owner->IsTimeGraphVisible(*m_TimeGraph);
}

template <class Source, class TimeGraph>
void MMeters::MViewT<Source, TimeGraph>::ProcessSamples(int channel, float* samples, int count) {
  if (IsFeeding()) m_Source->ProcessSamples(channel, samples, count);
}

template <class Source, class TimeGraph>
void MMeters::MViewT<Source, TimeGraph>::ProcessSamplesConst(int channel, float value, int count) {
  if (!IsFeeding()) return;
  // The source receives the constant as several short blocks, each with at most kConstantRun
  // samples.
  MMetersViewDetail::FeedConstant(value, count, [&](float* run, int n) { m_Source->ProcessSamples(channel, run, n); });
}

template <class Source, class TimeGraph>
void MMeters::MViewT<Source, TimeGraph>::ProcessChannels(float** channels, int count, int channelCount) {
  if (!IsFeeding()) return;
  const MMeters* meters = m_Source->m_Owner;
  // The same cap as in the view with a meter, so the source is not given more channels than its
  // owner supports.
  const int limit = meters ? meters->GetMaxChannelCount() : kMaxChannels;
  m_Source->ProcessChannels(channels, count, std::min(channelCount, limit));
}
