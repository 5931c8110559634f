#include "plugin/MAudioPluginModular.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "kernel/MException.h"
#include "kernel/MStringFormatter.h"

namespace {

bool SameText(const MStringT<60>& a, const MStringT<60>& b) {
  return MStringT<60>::CompareStrings(a, 0, b, 0, 2147483647) == 0;
}

// Lowers a counter by one, never below 0 (a decrement that finds it at 0 or below sets 0).
void LowerToZero(std::atomic<int>& counter) {
  int value = counter.load();
  while (!counter.compare_exchange_weak(value, value > 0 ? value - 1 : 0)) {
  }
}

}  // namespace

// ---- Catalogue -----------------------------------------------------------------------------------

MAudioPluginModularBase::MAudioPluginModularBase(const MPluginCreateParams& params) : MAudioPluginWithFX(params) {}

MAudioPluginModularBase::~MAudioPluginModularBase() {
  Descriptors.Clear();
  ModuleAliases.Clear();
  LegacyModuleAliases.Clear();
}

MPluginDescriptor* MAudioPluginModularBase::GetPluginDescriptorByID_(const MStringT<60>& id) const {
  for (int i = 0; i < Descriptors.GetCount(); ++i)
    if (SameText(id, Descriptors[i]->Name)) return Descriptors[i];
  for (int i = 0; i < Descriptors.GetCount(); ++i)
    if (SameText(id, Descriptors[i]->ID) || SameText(id, Descriptors[i]->FullName)) return Descriptors[i];
  return nullptr;
}

MPluginDescriptor* MAudioPluginModularBase::GetPluginDescriptorByID(const MStringT<60>& id) const {
  if (MPluginDescriptor* found = GetPluginDescriptorByID_(id)) return found;
  // The chain is bounded by the catalogue's size, so a cycle that avoids id ends too.
  MStringT<60> current = id;
  for (int step = 0; step < Descriptors.GetCount(); ++step) {
    const MStringT<60>* next = ModuleAliases.Get(current);
    if (!next || SameText(*next, id)) return nullptr;
    current = *next;
    if (MPluginDescriptor* found = GetPluginDescriptorByID_(current)) return found;
  }
  return nullptr;
}

// ---- Lane buffers --------------------------------------------------------------------------------

void MAudioPluginModular::MTempBuffers::Array::Grow(int n) {
  if (n <= m_Size) return;
  if (n > m_Capacity) {
    const int capacity = n >= 3 ? static_cast<int>(std::bit_ceil(static_cast<unsigned>(n))) : n;
    float* data = static_cast<float*>(std::realloc(m_Data, static_cast<size_t>(capacity) * sizeof(float)));
    if (!data) throw std::bad_alloc();
    m_Data = data;
    m_Capacity = capacity;
  }
  std::memset(m_Data + m_Size, 0, static_cast<size_t>(n - m_Size) * sizeof(float));
  m_Size = n;
}

void MAudioPluginModular::MTempBuffers::Array::Free() {
  std::free(m_Data);
  m_Data = nullptr;
  m_Capacity = m_Size = 0;
}

void MAudioPluginModular::MTempBuffers::Allocate(int lanes, int channels, int stride, int samples) {
  lanes = std::max(lanes, 0);
  channels = std::max(channels, 0);
  stride = std::max(stride, 0);
  const int count = lanes * std::max(channels, stride);
  if (m_Entries.GetCount() > count) m_Entries.DeleteAllFrom(count);
  while (m_Entries.GetCount() < count) m_Entries.Add(new Entry());
  for (int k = 0; k < lanes; ++k) {
    for (int c = 0; c < std::max(channels, stride); ++c) {
      const int index = k * stride + c;
      if (index >= count) break;
      for (Array& array : m_Entries[index]->m_Phase) {
        if (c < channels) array.Grow(samples);
        else array.Free();
      }
    }
  }
}

// ---- Host ------------------------------------------------------------------------------------------

MAudioPluginModular::MAudioPluginModular(const MPluginCreateParams& params) : MAudioPluginModularBase(params) {
  m_LaneCount = 6;
  // A state load of a module reaches for the root's locks, where grid changes wait too.
  SetPluginFlag(kRootLocking, true);
  SetSubPluginOption(kPrivateSubPluginParameters, true);
  SetSubPluginOption(kForwardSubPluginLatency, false);
  SetSubPluginOption(kSlotMeters, false);
}

MAudioPluginModular::~MAudioPluginModular() {
  Processors.Clear();
  OutputMix.Clear();
}

void MAudioPluginModular::InitializePluginFeatures() {
  MAudioPluginModularBase::InitializePluginFeatures();
  m_LaneCount = std::clamp(m_LaneCount, 1, kMaxLanes);
  while (m_OutputSettings.GetCount() < m_LaneCount) m_OutputSettings.Add(OutputSettings());
  if (m_OutputSettings.GetCount() > m_LaneCount) m_OutputSettings.DeleteAllFrom(m_LaneCount);
  Grid.SetCount(m_LaneCount, GridHeight);
}

MAudioPluginModular::MModularSubPlugin* MAudioPluginModular::GetPluginAt(int lane, int row) const {
  if (lane < 0 || lane >= Grid.GetCount() || row < 0 || row >= Grid[lane].GetCount()) return nullptr;
  return Grid[lane][row];
}

MAudioPluginWithFX::MSubPlugin* MAudioPluginModular::GetProcessor(int index) {
  return Processors[index]->m_SubPlugin;
}

void MAudioPluginModular::ForgetRegistriesUpToRoot() {
  for (MAudioPlugin* plugin = this; plugin; plugin = plugin->m_Parent) plugin->ClearParameters();
}

MAudioPluginModular::MModularSubPlugin* MAudioPluginModular::PutPlugin(const MVector2DT<int>& position,
                                                                        MPluginDescriptor& descriptor, char notify) {
  const int lane = position.x, row = position.y;
  // Checked before anything changes: a cell outside the grid would index past its lists.
  if (lane < 0 || lane >= Grid.GetCount() || row < 0 || row >= Grid[lane].GetCount())
    throw MException(MStringT<60>(), MStringT<60>("Index out of range."), 0);

  MAudioPlugin& root = *GetRootPlugin();
  // The counters come back on every way out, after the locks were released.
  struct Counters {
    MAudioPlugin& root;
    bool undoTaken = false;
    bool lockRequested = false;
    ~Counters() {
      if (lockRequested) LowerToZero(root.m_LockRequests);
      if (undoTaken) root.m_UndoSuppression.fetch_sub(1);
    }
  } counters{root};
  if (notify && root.m_UndoSuppression.load() <= 0 && UndoInProgress.load() <= 0) {
    root.UndoStoreSettings(0);
    // Nested changes record nothing more.
    root.m_UndoSuppression.fetch_add(1);
    counters.undoTaken = true;
  }
  root.m_LockRequests.fetch_add(1);
  counters.lockRequested = true;
  MLockerT<1> parameters(root.m_ParameterLock, true, 1);
  MLockerT<1> busy(root.GetBusyLock(), true, 1);
  MLockerT<1> processing(root.GetProcessingLock(), true, 1);

  if (notify) m_OnParameterSetChange.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
  if (MModularSubPlugin* old = Grid[lane][row]) {
    int index = -1;
    for (int i = 0; i < m_SubPlugins.GetCount() && index < 0; ++i)
      if (m_SubPlugins[i] == old) index = i;
    if (!notify) ForgetRegistriesUpToRoot();
    // No processor outlives the module it runs, also before the caller's next analysis.
    for (int i = Processors.GetCount() - 1; i >= 0; --i)
      if (Processors[i]->m_SubPlugin == old) Processors.Delete(i);
    // Out of the list first (a stray cell throws "Index out of range." here), then deleted,
    // so nothing the module's DestroyPlugin reaches finds a half-deleted slot.
    m_SubPlugins.Delete(index, 1, 1);
    Grid[lane][row] = nullptr;
    delete old;
  }
  MModularSubPlugin* slot = new MModularSubPlugin(*this, descriptor, GetUniqueSubPluginFullName(descriptor.FullName));
  Grid[lane][row] = slot;
  if (notify) {
    m_OnParameterSetChangeAfter.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
    ProcessGridAndUpdate();
    root.PerformDetectSleepOnSilenceAvailable();
  }
  return slot;
}

void MAudioPluginModular::ClearPluginsUnsafe() {
  Processors.Clear();
  OutputMix.Clear();
  if (m_SubPlugins.GetCount() > 0) ForgetRegistriesUpToRoot();
  while (m_SubPlugins.GetCount() > 0) {
    MSubPlugin* slot = m_SubPlugins[0];
    m_SubPlugins.Delete(0, 1);
    delete slot;
  }
  m_SubPlugins.Clear();
  for (int x = 0; x < Grid.GetCount(); ++x)
    for (int y = 0; y < Grid[x].GetCount(); ++y) Grid[x][y] = nullptr;
}

void MAudioPluginModular::DestroyPlugin() {
  MAudioPluginModularBase::DestroyPlugin();
  ClearPluginsUnsafe();
}

MAudioPluginModular::MModularSubPlugin& MAudioPluginModular::GetPluginByID(const MStringT<60>& id) {
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i)
    if (SameText(m_SubPlugins[i]->m_FullName, id)) return static_cast<MModularSubPlugin&>(*m_SubPlugins[i]);
  throw MException(MStringT<60>(), MStringT<60>::Format("Module with id {0} has not been found.").arg(id), 0);
}

// ---- Analysis and set-up ---------------------------------------------------------------------------

void MAudioPluginModular::ProcessGridAndUpdate() {
  const int latency = GridLatency;
  {
    MAudioPlugin& root = *GetRootPlugin();
    MLockerT<1> busy(root.GetBusyLock(), true, 1);
    MLockerT<1> processing(root.GetProcessingLock(), true, 1);
    ProcessGrid(1);
  }
  if (GridLatency != latency) m_OnLatencyChanged.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
}

void MAudioPluginModular::ProcessGrid(char setup) {
  if (TempBuffers.GetCount() == 0) return;
  int32_t idle = 0;
  // Also keeps out the nested call of the host's own set-up below.
  if (!AnalysisBusy.compare_exchange_strong(idle, 1)) return;
  struct Release {
    std::atomic<int32_t>& busy;
    ~Release() { busy.store(0); }
  } release{AnalysisBusy};
  MLockerT<1> busy(GetBusyLock(), true, 1);
  MLockerT<1> processing(GetProcessingLock(), true, 1);

  const int lanes = Grid.GetCount();
  Processors.Clear();
  OutputMix.Clear();
  DryPass.Clear(0, 0);
  DryPass.AddMultiple(lanes, uint8_t(0));
  bool anyEnabled = false;
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) {
    MModularSubPlugin& slot = static_cast<MModularSubPlugin&>(*m_SubPlugins[i]);
    slot.m_EnabledSnapshot = slot.m_Enabled.IsOn() ? 1 : 0;
    anyEnabled = anyEnabled || slot.m_EnabledSnapshot;
  }
  if (!anyEnabled) {
    // Nothing runs: the host passes its first input through.
    for (int x = 0; x < lanes; ++x) DryPass[x] = 1;
    GridLatency = 0;
    ClearBeforeMix = 0;
    GridGeneration.fetch_add(1);
    return;
  }
  // Every switched-on module is wired for the lane it stands in.
  for (int x = 0; x < lanes; ++x) {
    for (int y = 0; y < Grid[x].GetCount(); ++y) {
      MModularSubPlugin* slot = Grid[x][y];
      if (!slot || !slot->m_EnabledSnapshot) continue;
      slot->Initialize(x);
      if (setup) slot->Setup();
    }
  }
  GridGeneration.fetch_add(1);
  if (setup) Setup();
}

void MAudioPluginModular::Setup_Locked() {
  MAudioPluginModularBase::Setup_Locked();
  InitFeedback();
  TempBuffers.Allocate(m_LaneCount, std::max(m_MainChannels, 2), m_FullChannels, std::max(m_MaxBlockSize, 1024));
  if (MPluginFeedbackState* feedback = m_SharedProcessing->m_Feedback) {
    for (int i = 0; i < MPluginFeedbackState::kBusCount; ++i) {
      feedback->m_BusChannels[i] = 0;
      feedback->m_Buses[i].m_Pending = 0;
    }
  }
  ProcessGrid(0);
}

void MAudioPluginModular::GetRequiredFileList(MStringList& list) {
  for (int i = 0; i < Processors.GetCount(); ++i)
    if (MModularSubPlugin* slot = Processors[i]->m_SubPlugin) slot->m_Plugin->GetRequiredFileList(list);
}
