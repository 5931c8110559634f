// Gain reports climbing the chain of parent plug-ins, level-detector reports, the
// sub-plug-in's gain-reduction meter hook, the editor's analysers and tuners, and the
// timer step.
#include <algorithm>
#include <atomic>
#include <memory>
#include <cstring>

#include "dsp/MSpectralAnalyzerAdvanced.h"
#include "editors/MGraphEditor.h"
#include "gui/core/MControl.h"
#include "gui/meters/MTuner.h"
#include "modulation/MLFO.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MCustomPluginData.h"

void MAudioPlugin::CustomPluginDataDeleter::operator()(MCustomPluginData* data) const { delete data; }

MAudioPlugin::MCustomPluginData& MAudioPlugin::GetOrCreateCustomData() {
  if (!m_CustomData) m_CustomData.reset(new MCustomPluginData());
  return *m_CustomData;
}

void MAudioPlugin::ProcessCustomAnalyzers() {
  MCustomPluginData* data = m_CustomData.get();
  if (!data || !data->m_AnalyzersRequested.load()) return;
  MPluginFeedbackState* feedback = m_SharedProcessing->m_Feedback;
  // The analysers' owner may hold their lock for a while (set-up, the editor): then this
  // sub-block goes unanalysed instead of waiting, and the buses keep what they captured.
  MTryLocker locker(data->m_Lock);
  if (!locker.IsHeld() || !data->m_AnalyzersRequested.load()) return;
  if (!feedback) return;
  for (int i = 0; i < MCustomPluginData::kSlots; ++i) {
    MSpectralAnalyzerAdvanced* analyzer = data->m_Analyzers[i].get();
    MPolyTunerViewWithProcessors* tuner = data->m_Tuners[i].get();
    if (!analyzer && !tuner) continue;
    MPluginFeedbackState::Bus& bus = feedback->m_Buses[i];
    const int count = bus.m_Pending;
    const int channels = std::min({m_MainChannels, bus.m_Channels.GetCount(), 64});
    if (count > 0 && channels > 0) {
      float* buffers[64];
      bool complete = true;
      for (int c = 0; c < channels; ++c) complete = (buffers[c] = bus.m_Channels[c].m_Samples) != nullptr && complete;
      if (complete) {
        if (analyzer) analyzer->Process(buffers, buffers, buffers, count, channels);
        if (tuner) tuner->Process(buffers[0], count);
      }
    }
    bus.m_Pending = 0;
    bus.m_Second = 0;
  }
}

void MAudioPlugin::InitializeCustomAnalyzers(char force) {
  MCustomPluginData* data = m_CustomData.get();
  if (!data || (!force && !data->m_AnalyzersRequested.load())) return;
  // The analysers' Initialize takes the processing lock: take the busy lock and then it
  // before the custom data's lock, in the set-up's order (which already holds both).
  MLockerT<1> busy(GetBusyLock(), true, 1);
  MLockerT<1> processing(GetProcessingLock(), true, 1);
  MLockerT<1> locker(data->m_Lock, true, 1);
  for (auto& analyzer : data->m_Analyzers) {
    if (!analyzer) continue;
    analyzer->m_SettingsLock = &GetProcessingLock();
    analyzer->Initialize(m_SampleRate, 1);
  }
  for (auto& tuner : data->m_Tuners) {
    if (!tuner) continue;
    tuner->m_PolyTuner.UpdateFrequencies();
    tuner->m_Tuner.Initialize(m_SampleRate);
    tuner->m_PolyTuner.Initialize(m_SampleRate);
  }
}

void MAudioPlugin::UpdateCustomAnalyzers() {
  MCustomPluginData* data = m_CustomData.get();
  if (!data || !data->m_AnalyzersRequested.load()) return;
  if (data->m_AnalyzersRestartDue.load(std::memory_order_acquire)) {
    // Only tried, in the set-up's order: a block or a set-up holding a lock leaves the
    // restart to the next update.
    MTryLocker busy(GetBusyLock());
    MTryLocker processing(GetProcessingLock());
    MTryLocker analyzers(data->m_Lock);
    if (busy.IsHeld() && processing.IsHeld() && analyzers.IsHeld() && data->m_AnalyzersRestartDue.exchange(false))
      InitializeCustomAnalyzers(0);
  }
  MLockerT<1> locker(data->m_Lock, true, 1);
  // Only repaint requests here: the views read the results when they paint, under the
  // analyser's settings lock, which must not be waited for while this lock is held.
  for (auto& analyzer : data->m_Analyzers) {
    if (!analyzer || !analyzer->m_Active) continue;
    for (int e = 0; e < analyzer->m_GraphEditors.GetCount(); ++e) analyzer->m_GraphEditors[e]->Invalidate();
  }
  for (auto& tuner : data->m_Tuners) {
    if (tuner) tuner->Invalidate();
  }
}

MControl* MAudioPlugin::GetDisplayedWindow() const {
  if (!m_SharedWindow->m_WindowDisplayed) return nullptr;
  return GetEditorWindow();
}

void MAudioPlugin::OnTimer() {
  if (GetDisplayedWindow()) ProcessUpdate();
}

void MAudioPlugin::ReserveGainReportBuffers(int frames) {
  if (!ReportsGain()) return;
  const int m = GetMeteredChannelCount();
  m_GainReports.resize(static_cast<size_t>(m));
  for (GainReport& r : m_GainReports) r.m_Samples.reserve(static_cast<size_t>(std::max(frames, 1)));
  m_GainReportBuffers.AllocateUp(m);
}

void MAudioPlugin::PrepareGainReportBuffers(int n) {
  const int m = GetMeteredChannelCount();
  if (static_cast<int>(m_GainReports.size()) != m) m_GainReports.resize(static_cast<size_t>(m));
  while (m_GainReportBuffers.GetCount() > m) m_GainReportBuffers.Delete(m_GainReportBuffers.GetCount() - 1);
  while (m_GainReportBuffers.GetCount() < m) m_GainReportBuffers.Add(nullptr);
  for (int i = 0; i < m; ++i) {
    GainReport& r = m_GainReports[static_cast<size_t>(i)];
    if (r.m_Length < n) {
      // Within the capacity reserved at set-up this neither allocates nor moves.
      if (r.m_Samples.size() < static_cast<size_t>(n)) r.m_Samples.resize(static_cast<size_t>(n), 0.0f);
      std::fill(r.m_Samples.begin() + r.m_Length, r.m_Samples.begin() + n, 0.0f);
      r.m_Length = n;
    }
    m_GainReportBuffers[i] = r.m_Samples.data();
  }
}

void MAudioPlugin::ProcessGainReport(MAudioPlugin& source, float** gains, int n, int channels) {
  const int m = GetMeteredChannelCount();
  if (m_GainReportBuffers.GetCount() > 0 && m > 0) {
    for (int i = 0; i < m; ++i) {
      if (i >= m_GainReportBuffers.GetCount() || !m_GainReportBuffers[i]) continue;
      // A report longer than what was prepared is not this sub-block's: drop it whole.
      if (m_GainReports[static_cast<size_t>(i)].m_Length < n) return;
      float* buffer = m_GainReportBuffers[i];
      if (gains && gains[i]) std::memcpy(buffer, gains[i], sizeof(float) * static_cast<size_t>(n));
      else std::fill(buffer, buffer + n, 1.0f);
    }
  }
  if (m_Parent) m_Parent->ProcessGainReport(source, gains, n, channels);
}

void MAudioPlugin::ProcessLevelDetectorReport(MAudioPlugin& source, float** levels, int n, int channels) {
  if (!m_Parent) return;
  MTryLocker editor(GetEditorLock());
  if (!editor.IsHeld()) return;
  m_Parent->ProcessLevelDetectorReport(source, levels, n, channels);
}

void MAudioPlugin::ProcessAudio_Prepare(float**, int n) {
  if (!ReportsGain()) return;
  MEntryGuard("MAudioPlugin::ProcessAudio_Prepare", [&] { PrepareGainReportBuffers(n); });
}

void MAudioPlugin::ProcessAudio_Finish(float**, int n) {
  // Every processed block ends with the meter hook, at the root too (a multiband host there
  // scales what its meters show by its mix).
  if (ReportsGain()) {
    MEntryGuard("MAudioPlugin::ProcessAudio_Finish", [&] {
      MTryLocker editor(GetEditorLock());
      if (!editor.IsHeld()) return;
      ProcessMeterGainReduction(GetMeteredChannelCount(), n);
    });
  }
  // Without custom data there are no analysers to feed.
  if (m_CustomData) MEntryGuard("MAudioPlugin::ProcessAudio_Finish", [&] { ProcessCustomAnalyzers(); });
}

void MAudioPlugin::ProcessUpdate() {
  if (GetDisplayedWindow() && m_SampleRate >= 1) {
    for (int i = 0; i < m_LFOs.GetCount(); ++i) m_LFOs[i]->ProcessUpdate();
    UpdateCustomAnalyzers();
  }
  if (m_EditorRequests.load() & kEditorReinitialise) {
    m_EditorRequests.fetch_and(static_cast<uint8_t>(~(kEditorInvalidate | kEditorReinitialise)));
    InitializeEditor();
  }
  if (m_EditorRequests.load() & kEditorInvalidate) {
    m_EditorRequests.fetch_and(static_cast<uint8_t>(~kEditorInvalidate));
    InvalidateEditor();
  }
}
