/*
 * Connects an owner's value sources, meters and time graphs to one channel count, rate and pixel
 * length, and decides which of them are shown. Add calls set the owner link first; Initialize then
 * pushes the current settings to everything already added, so adding before or after the rate is
 * known both work. Visibility rests on the attach, hidden and enabled flags, the shared mode byte
 * and the shown flag that Update refreshes from the container. Store either exchanges live
 * settings with the XML tree or, while nothing is attached, passes a kept item through.
 */
#include "gui/meters/MMeters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dsp/MPitchDetector.h"
#include "editors/MAxisRenderer.h"
#include "editors/MLineGraph.h"
#include "gui/core/MControl.h"
#include "gui/layout/MLayout.h"
#include "gui/layout/MSpacer.h"
#include "gui/meters/MTimeGraph.h"
#include "io/MVariant.h"
#include "io/MXmlStore.h"

namespace {

constexpr double kTolerance = 1e-10;

// Saving writes only a value at least kTolerance away from standard, so loading must use the same
// standard for a missing attribute. NaN fails the saving test and is left out.
void StoreDouble(MXmlStore& store, const char* key, double& value, double standard) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    if (std::fabs(value - standard) >= kTolerance) store.m_Item->SetAttribute(name, MVariant(value));
    return;
  }
  MAttribute* attribute = store.m_Item->FindAttribute(name);
  value = attribute ? attribute->m_Value.GetDouble() : standard;
  // Only NaN differs from itself, so a stored NaN turns into the default here.
  if (!(value == value)) value = standard;
}

// Saves the value narrowed to eight bits and reads it back through T, so a bool loads as true from
// any nonzero number.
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

void StoreInt(MXmlStore& store, const char* key, int32_t& value, int32_t standard) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    if (value != standard) store.m_Item->SetAttribute(name, MVariant(value));
    return;
  }
  MAttribute* attribute = store.m_Item->FindAttribute(name);
  value = attribute ? attribute->m_Value.GetInt32() : standard;
}

// Copies the attributes and children of source into target; target keeps its name.
void CopyContents(MXmlItem& target, const MXmlItem& source) {
  const MStringT<60> name = target.m_Name;
  target = source;
  target.m_Name = name;
}

// The sub-item name of a meter or time graph: its name's ASCII letters and digits and the
// suffix ("Gain reduction" and 'M' give "GainreductionM").
MStringT<60> SubItemName(const MStringT<60>& name, char suffix) {
  // Names that differ only in spaces or punctuation give the same result ("Gain L" and "GainL"),
  // so names within one object must differ in letters or digits.
  MStringT<60> result;
  for (int i = 0; i < name.GetLength(); ++i) {
    const char16_t c = name[i].m_Code;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      const char byte = static_cast<char>(c);
      result.AppendString(&byte, 1);
    }
  }
  result.AppendString(&suffix, 1);
  return result;
}

// Stores one meter or time graph in its sub-item: saving always creates it and drops it
// again when it stayed empty; loading only reads an existing one (false when missing).
template <class Object>
bool StoreSubItem(MXmlStore& store, Object& object, char suffix) {
  const MStringT<60> name = SubItemName(object.m_Name, suffix);
  if (store.IsSaving()) {
    MXmlItem* item = store.m_Item->GetSubItem(name);
    MXmlStore sub(store, item);
    object.Store(sub);
    if (item->GetAttributeCount() == 0 && item->GetSubItemCount() == 0) item->Delete();
    return true;
  }
  MXmlItem* item = store.m_Item->GetExistingSubItem(name);
  if (!item) return false;
  MXmlStore sub(store, item);
  object.Store(sub);
  return true;
}

}  // namespace

// ---- The hub ----------------------------------------------------------------------------------

struct MMeters::GuideLines {
  // Each value points straight into guides, so the array must stay at its address for as long as
  // this object lives.
  explicit GuideLines(MArray<double, 4>& guides) {
    for (int i = 0; i < kGuideLines; ++i) {
      m_Values[i] = std::make_unique<MValueDouble>(MTypeStorage<double, double>(&guides[i]), 0.0, 1.0);
      m_Lines[i].m_Value = m_Values[i].get();
    }
  }
  ~GuideLines() {
    // The lines go first: each takes itself out of its editor and stops showing its value.
    for (MLineGraphHorizontal& line : m_Lines) line.m_Value = nullptr;
  }
  MLineGraphHorizontal m_Lines[kGuideLines];
  // Declared after the lines and so destroyed before them, which is why the destructor body first
  // detaches each line from its value.
  std::unique_ptr<MValueDouble> m_Values[kGuideLines];
};

MMeters::MMeters()
    : m_TimeGraphPosGraph(std::make_unique<TimeGraphPosGraphType>()),
      m_GuideLines(std::make_unique<GuideLines>(m_Guides)) {
  for (auto& renderer : m_LevelAxisRenderers) renderer = std::make_unique<MAxisRendererLevelGeneralized>();
}

// The order is spelled out because reverse declaration order would destroy the level-axis
// renderers and the sweep marker before the time graphs.
MMeters::~MMeters() {
  m_GuideLines.reset();
  m_TimeGraphs.Clear();
  m_Meters.Clear();
  m_Sources.Clear();
  m_PitchReader.reset();
  m_NestedHost.reset();
  m_AlternativeDisplay.reset();
  m_GuiObject.reset();
  for (auto& renderer : m_LevelAxisRenderers) renderer.reset();
  m_TimeGraphPosGraph.reset();
}

// The index is not checked; it must be 0 to kGuideLines - 1.
MLineGraphHorizontal& MMeters::GetGuideLine(int index) { return m_GuideLines->m_Lines[index]; }

MAxisRendererLevelGeneralized& MMeters::GetLevelAxisRenderer(int index) { return *m_LevelAxisRenderers[index]; }

void MMeters::AddSource(MSource& source) {
  source.m_Owner = this;
  m_Sources.Add(&source);
  // Before the first Initialize the rate is 0 and the source waits for that call. The owner is
  // already set here because a source takes its pixel length from it.
  if (m_Rate >= 1) source.Initialize(m_Channels, m_Rate);
}

void MMeters::AddMeter(MMeter& meter) {
  meter.m_Owner = this;
  m_Meters.Add(&meter);
  // Unlike sources and time graphs, a meter is initialised even while the rate is still 0.
  meter.Initialize(m_Channels, m_Rate);
  // A nested host takes precedence even when it returns null; m_HostControl is then not used and
  // no controls are built.
  MControl* host = m_NestedHost ? m_NestedHost->GetHostControl() : m_HostControl;
  if (!host) return;
  if (MControl* control = meter.CreateMeter(*host)) {
    const MList<MLayout>& layouts = host->GetLayouts();
    MControl* spacer = new MSpacer(*host, MStringT<60>());
    if (layouts.GetCount() > 0) {
      layouts[layouts.GetCount() - 1]->Add(*control);
      layouts[layouts.GetCount() - 1]->Add(*spacer);
    }
  }
}

void MMeters::AddTimeGraph(MTimeGraph& graph) {
  graph.m_Owner = this;
  m_TimeGraphs.Add(&graph);
  if (m_Rate >= 1) graph.Initialize(m_Channels, m_Rate);
}

void MMeters::Initialize(int channels, double rate) {
  // With the default maximum of 8, a request for 12 gives 8 and a negative one gives 0. The count
  // is stored first because the other overload passes it on.
  m_Channels = std::max(0, std::min(channels, m_MaxChannels));
  Initialize(rate);
}

void MMeters::Initialize(double rate) {
  m_Rate = rate;
  // Clamped in double before the conversion: a huge stored seconds-per-pixel or rate would
  // not fit an int (NaN already reads as the default when loading; here it gives 1).
  double samples = std::nearbyint(m_SecondsPerPixel * rate);
  // Written as a negated test so that NaN also ends at 1. With 0.005 s, 48000 Hz gives 240 samples
  // and 44100 Hz gives 220.5, rounded to the even 220.
  if (!(samples >= 1)) samples = 1;
  samples = std::min(samples, static_cast<double>(kMaxSamplesPerPixel));
  // Published before the sources are initialised, since they read the length back through
  // GetSamplesPerPixel.
  m_SamplesPerPixel.store(static_cast<int>(samples), std::memory_order_relaxed);
  if (rate >= 1) {
    for (int i = 0; i < m_Sources.GetCount(); ++i) m_Sources[i]->Initialize(m_Channels, rate);
    for (int i = 0; i < m_Meters.GetCount(); ++i) m_Meters[i]->Initialize(m_Channels, rate);
    for (int i = 0; i < m_TimeGraphs.GetCount(); ++i) m_TimeGraphs[i]->Initialize(m_Channels, rate);
  }
  InitializePitchDetector();
  InvalidateRefreshTargets();
}

void MMeters::SetPitchReader(MPitchDetectorFFT* reader) {
  m_PitchReader.reset(reader);
  InitializePitchDetector();
}

// Settings that need a recalculation are compared first, so repeating the call with the same rate
// avoids the update calls. The reader is addressed through its two base classes, which hold
// different settings.
void MMeters::InitializePitchDetector() {
  if (!m_DetectFeature || !m_PitchReader) return;
  MPitchDetectorFFT& reader = *m_PitchReader;
  MPitchFFTBase& detector = reader;
  MAudioFFTReader& frames = reader;
  detector.m_LevelThreshold = 0.001;
  if (std::fabs(detector.m_StabilizationTime - 0.001) >= kTolerance) {
    detector.m_StabilizationTime = 0.001;
    detector.UpdateStabilization();
  }
  if (frames.m_Overlap != 0.8) {
    frames.m_Overlap = 0.8;
    // A frame size of 0 means the reader has not been sized yet; choosing the FFT size below then
    // triggers Actualise.
    if (frames.m_FrameSize > 0) reader.Actualise();
  }
  if (detector.m_Speed != 0.75) {
    detector.m_Speed = 0.75;
    detector.UpdateSpeed();
  }
  detector.m_MinimumFrequency = 20;
  if (m_Rate >= 1) {
    detector.m_SampleRate = m_Rate;
    const double wanted = std::nearbyint(0.08533333333333333 * m_Rate);
    // The nearest power of two, the smaller one on a tie; bounded so that absurd rates do
    // not overflow.
    const long long n = static_cast<long long>(std::min(wanted, 1073741824.0));
    long long p = 1;
    while (p < n) p <<= 1;
    if (n < 3) p = std::max(n, 1LL);
    // p is the first power of two not below n. At 44100 Hz n is 3763, and 4096 (333 away) beats
    // 2048 (1715 away). At 72000 Hz n is 6144, equally far from 8192 and 4096, and the strict
    // comparison picks 4096.
    const long long size = std::llabs(p - n) < std::llabs(p / 2 - n) ? p : p / 2;
    const int fft = static_cast<int>(std::max(size, 2LL));
    if (frames.m_FrameSize != fft) {
      frames.m_FrameSize = fft;
      reader.Actualise();
    }
  }
  detector.InitializePitchDetector(frames.m_Overlap, m_Rate, frames.m_FrameSize);
  frames.Reset();
}

void MMeters::Reset() {
  {
    // The inner scope releases the lock before the refresh targets are invalidated.
    MLockerT<1> locker(m_Lock, true, 1);
    for (int i = 0; i < m_Sources.GetCount(); ++i) m_Sources[i]->Reset();
    for (int i = 0; i < m_Meters.GetCount(); ++i) m_Meters[i]->Reset();
  }
  InvalidateRefreshTargets();
}

void MMeters::ResetFromProcessing() {
  // A failed try returns with nothing reset, so the processing thread never waits for the editor.
  // Exit must stay paired with a successful Enter.
  if (m_Lock && !m_Lock->Enter(false, 1, false)) return;
  for (int i = 0; i < m_Sources.GetCount(); ++i) m_Sources[i]->Reset();
  for (int i = 0; i < m_Meters.GetCount(); ++i) m_Meters[i]->Reset();
  if (m_Lock) m_Lock->Exit(1);
}

bool MMeters::IsDisplayed() const {
  return m_Attached && !m_Hidden && m_Enabled && (m_Shown || m_AlternativeDisplay);
}

void MMeters::Update() {
  if (m_Rate < 1) return;
  if (m_Container) {
    // The edges are inclusive: left 10 and right 9 is a width of 0 and counts as not shown.
    // Without a container m_Shown keeps its last value.
    const MRectT<int> rect = m_Container->GetRect();
    m_Shown = rect.right - rect.left + 1 > 0 && rect.bottom - rect.top + 1 > 0 && m_Container->IsVisibleButMayBeEmpty();
  }
  if (!IsDisplayed()) return;
  // Read once, so both tests below see the same mode even if the byte is shared with the owner.
  const uint8_t mode = *m_Mode;
  if (!m_Container || mode != 0)
    for (int i = 0; i < m_TimeGraphs.GetCount(); ++i) m_TimeGraphs[i]->Update();
  if (!m_Container || mode == 0)
    for (int i = 0; i < m_Meters.GetCount(); ++i) m_Meters[i]->Update();
  ++m_Updates;
  InvalidateRefreshTargets();
}

void MMeters::InvalidateRefreshTargets() {
  for (MControl* target : m_RefreshTargets)
    if (target) target->Invalidate();
}

bool MMeters::IsMeterVisible(const MMeterBase& meter) const {
  if (!IsDisplayed()) return false;
  if (*m_Mode != 0 && m_Container) return false;
  return meter.m_Available;
}

bool MMeters::IsTimeGraphVisible(const MTimeGraph& graph) const {
  if (!IsDisplayed()) return false;
  // This bypasses the mode, visible and available checks but not IsDisplayed, so a detached or
  // disabled object still feeds no graph.
  if (m_ProcessHiddenGraphs) return true;
  if (m_Container && *m_Mode == 0) return false;
  return graph.m_Visible && graph.m_Available;
}

void MMeters::Store(MXmlStore& store) {
  if (!m_Attached) {
    if (store.IsSaving()) {
      // Before any load m_Kept has no attributes or children, so saving then writes an empty item.
      CopyContents(*store.m_Item, m_Kept);
    } else {
      m_Kept = *store.m_Item;
      m_Pending = true;
    }
    return;
  }
  StoreDouble(store, "SecondsPerPixel", m_SecondsPerPixel, 0.005);
  if (m_DetectFeature) StoreByte(store, "DetectSecondsPerPixel", m_DetectSecondsPerPixel, false);
  if (m_TempoSyncFeature) StoreInt(store, "TempoSyncValue", m_TempoSyncValue, 0);
  // The template argument is explicit because the literal 0 is an int and deduction would conflict
  // with the uint8_t mode.
  if (m_Container && m_StoreMode) StoreByte<uint8_t>(store, "Mode", *m_Mode, 0);
  StoreByte(store, "Enabled", m_Enabled, true);
  if (m_StoreTimeGraphStatic) StoreByte(store, "TimeGraphStatic", m_TimeGraphStatic, true);
  StoreByte(store, "ProcessHiddenGraphs", m_ProcessHiddenGraphs, false);
  store.StoreArrayOfTypes(m_Guides, MStringT<60>("Guide"), 0, 1.0);
  if (!store.IsSaving())
    for (double& guide : m_Guides)
      if (!(guide == guide)) guide = 1.0;
  // The suffixes keep a meter and a time graph of the same name in separate sub-items.
  for (int i = 0; i < m_Meters.GetCount(); ++i) StoreSubItem(store, *m_Meters[i], 'M');
  // Saving drops the sub-item of a graph that wrote nothing, so a missing one on loading means
  // defaults, not the values the graph had before.
  for (int i = 0; i < m_TimeGraphs.GetCount(); ++i)
    if (!StoreSubItem(store, *m_TimeGraphs[i], 'T')) m_TimeGraphs[i]->RestoreDefaults();
}
