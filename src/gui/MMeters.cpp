/*
 * Peaks measured by the sources, the objects that show them and the settings meet here. A view's
 * CreateObjects makes a source and its displays and hands them to the hub, which passes the
 * channel count and rate on to them once the rate is known. The audio side then feeds blocks into
 * the sources, with the visibility tests telling it what is worth feeding. Settings go through
 * Store, which works on the live fields only while a GUI is attached.
 */
#include "gui/MMeters.h"

#include <algorithm>
#include <cmath>

#include "io/MVariant.h"
#include "io/MXmlStore.h"

namespace {

// Saving omits a value within 1e-10 of standard, so loading must turn a missing key back into
// standard: 0.005 seconds per pixel leaves no attribute and returns as 0.005.
void StoreDouble(MXmlStore& store, const char* key, double& value, double standard) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    if (std::fabs(value - standard) >= 1e-10) store.m_Item->SetAttribute(name, MVariant(value));
    return;
  }
  MAttribute* attribute = store.m_Item->FindAttribute(name);
  value = attribute ? attribute->m_Value.GetDouble() : standard;
  // Only NaN differs from itself; it is replaced so that it can't reach later arithmetic.
  if (!(value == value)) value = standard;
}

template <class T>
void StoreByte(MXmlStore& store, const char* key, T& value, T standard) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    if (value != standard) store.m_Item->SetAttribute(name, MVariant(static_cast<int8_t>(value)));
    return;
  }
  MAttribute* attribute = store.m_Item->FindAttribute(name);
  value = attribute ? static_cast<T>(attribute->m_Value.GetInt32()) : standard;
}

// Copies the attributes and children of source into target; target keeps its name.
void CopyContents(MXmlItem& target, const MXmlItem& source) {
  // The assignment overwrites the name too, so it is held aside first.
  const MStringT<60> name = target.m_Name;
  target = source;
  target.m_Name = name;
}

}  // namespace

// ---- Sources and views ------------------------------------------------------------------------

void MMeters::MSourceSingleValue::ProcessChannels(float** channels, int count, int channelCount) {
  if (count <= 0) return;
  const int n = std::min(channelCount, kMaxChannels);
  for (int c = 0; c < n; ++c) {
    const float* data = channels[c];
    float peak = 0;
    // Samples 0.2, -0.7 and 0.5 give 0.7. A NaN sample fails the comparison inside max and leaves
    // the peak as it was.
    for (int i = 0; i < count; ++i) peak = std::max(peak, std::fabs(data[i]));
    m_Value[c].store(peak, std::memory_order_relaxed);
    if (peak > m_Max[c].load(std::memory_order_relaxed)) m_Max[c].store(peak, std::memory_order_relaxed);
  }
  m_Blocks.fetch_add(1, std::memory_order_relaxed);
}

// The block count runs on across resets.
void MMeters::MSourceSingleValue::Reset() {
  for (int c = 0; c < kMaxChannels; ++c) {
    m_Value[c].store(0, std::memory_order_relaxed);
    m_Max[c].store(0, std::memory_order_relaxed);
  }
}

void MMeters::MViewWaveformAbs::CreateObjects(MMeters& meters) {
  if (m_Created) return;
  m_Source = new MSourceSingleValue();
  meters.AddSource(*m_Source);
  m_TimeGraph = new MTimeGraph(m_Name);
  m_TimeGraph->m_Source = m_Source;
  meters.AddTimeGraph(*m_TimeGraph);
  m_Created = true;
}

void MMeters::MViewGainReduction::CreateObjects(MMeters& meters) {
  // Must come before the base call, which sets m_Created itself; tested afterwards, it would
  // always return and no meter would be made.
  if (m_Created) return;
  MViewWaveformAbs::CreateObjects(meters);
  m_Meter = new MMeter(m_Name);
  m_Meter->m_Source = m_Source;
  meters.AddMeter(*m_Meter);
}

// ---- The hub ----------------------------------------------------------------------------------

void MMeters::AddSource(MSource& source) {
  source.m_Owner = this;
  m_Sources.Add(&source);
  // Before a rate is set this is skipped, and the later Initialize reaches the source through the
  // list.
  if (m_Rate >= 1) source.Initialize(m_Channels, m_Rate);
}

void MMeters::AddMeter(MMeter& meter) {
  meter.m_Owner = this;
  m_Meters.Add(&meter);
  meter.Initialize(m_Channels, m_Rate);
}

void MMeters::AddTimeGraph(MTimeGraph& graph) {
  graph.m_Owner = this;
  m_TimeGraphs.Add(&graph);
  if (m_Rate >= 1) graph.Initialize(m_Channels, m_Rate);
}

void MMeters::Initialize(int channels, double rate) {
  m_Channels = std::min(channels, m_MaxChannels);
  Initialize(rate);
}

void MMeters::Initialize(double rate) {
  m_Rate = rate;
  // At 48000 and 0.005 seconds this gives 240 samples. The lower bound keeps it at 1 even for a
  // rate of 0.
  m_SamplesPerPixel = std::max(1, static_cast<int>(std::nearbyint(m_SecondsPerPixel * rate)));
  if (rate < 1) return;
  for (int i = 0; i < m_Sources.GetCount(); ++i) m_Sources[i]->Initialize(m_Channels, rate);
  for (int i = 0; i < m_Meters.GetCount(); ++i) m_Meters[i]->Initialize(m_Channels, rate);
  for (int i = 0; i < m_TimeGraphs.GetCount(); ++i) m_TimeGraphs[i]->Initialize(m_Channels, rate);
}

void MMeters::Reset() {
  MLockerT<1> locker(m_Lock, true, 1);
  for (int i = 0; i < m_Sources.GetCount(); ++i) m_Sources[i]->Reset();
  for (int i = 0; i < m_Meters.GetCount(); ++i) m_Meters[i]->Reset();
}

void MMeters::Update() {
  MLockerT<1> locker(m_Lock, true, 1);
  ++m_Updates;
}

bool MMeters::IsMeterVisible(const MMeter& meter) const {
  if (!m_Attached || m_Hidden || !m_Enabled || !(m_Shown || m_HasAlternativeDisplay)) return false;
  // Mode counts only with a container; without one, meters and graphs can show together.
  if (m_Mode != 0 && m_HasContainer) return false;
  return meter.m_Available;
}

bool MMeters::IsTimeGraphVisible(const MTimeGraph& graph) const {
  if (!m_Attached || m_Hidden || !m_Enabled || !(m_Shown || m_HasAlternativeDisplay)) return false;
  // Overrides the container's mode and the graph's own flags, but not the conditions above.
  if (m_ProcessHiddenGraphs) return true;
  if (m_HasContainer && m_Mode == 0) return false;
  return graph.m_Visible && graph.m_Available;
}

void MMeters::Store(MXmlStore& store) {
  if (!m_Attached) {
    if (store.IsSaving()) {
      CopyContents(*store.m_Item, m_Kept);
    } else {
      m_Kept = *store.m_Item;
      m_Pending = true;
    }
    return;
  }
  StoreDouble(store, "SecondsPerPixel", m_SecondsPerPixel, 0.005);
  // The type is spelled out because the literal 0 would deduce int and clash with uint8_t. Without
  // a container the mode is neither written nor changed.
  if (m_HasContainer) StoreByte<uint8_t>(store, "Mode", m_Mode, 0);
  StoreByte(store, "Enabled", m_Enabled, true);
  StoreByte(store, "TimeGraphStatic", m_TimeGraphStatic, true);
  StoreByte(store, "ProcessHiddenGraphs", m_ProcessHiddenGraphs, false);
  static const char* const guides[4] = {"Guide0", "Guide1", "Guide2", "Guide3"};
  for (int i = 0; i < 4; ++i) StoreDouble(store, guides[i], m_Guides[i], 1.0);
}
