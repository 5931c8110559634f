#include "plugin/MAudioPluginModular.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "dsp/kernels/MArrayKernels.h"
#include "kernel/MException.h"
#include "kernel/MStringFormatter.h"
#include "platform/accelerate/vDSP.h"
#include "platform/ipp/ipps.h"
#include "platform/vm/VirtualMemory.h"
#include "plugin/MAudioPluginProcessing.h"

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
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(float);
    float* data = static_cast<float*>(m_Borrowed ? std::malloc(bytes) : std::realloc(m_Data, bytes));
    if (!data) throw std::bad_alloc();
    if (m_Borrowed && m_Size > 0) std::memcpy(data, m_Data, static_cast<size_t>(m_Size) * sizeof(float));
    m_Data = data;
    m_Capacity = capacity;
    m_Borrowed = false;
  }
  std::memset(m_Data + m_Size, 0, static_cast<size_t>(n - m_Size) * sizeof(float));
  m_Size = n;
}

void MAudioPluginModular::MTempBuffers::Array::Free() {
  if (!m_Borrowed) std::free(m_Data);
  m_Data = nullptr;
  m_Capacity = m_Size = 0;
  m_Borrowed = false;
}

MAudioPluginModular::MTempBuffers::~MTempBuffers() {
  // The entries' borrowed arrays only let go of the region when they go.
  if (m_Region) PlatformReleaseRegion(m_Region, m_RegionBytes);
}

void MAudioPluginModular::MTempBuffers::Allocate(int lanes, int channels, int stride, int samples) {
  lanes = std::max(lanes, 0);
  channels = std::max(channels, 0);
  stride = std::max(stride, 0);
  const int count = lanes * std::max(channels, stride);
  if (m_Entries.GetCount() > count) m_Entries.DeleteAllFrom(count);
  while (m_Entries.GetCount() < count) m_Entries.Add(new Entry());
  // Called for every block of a voice with its own buffers: unless an array is short,
  // nothing below allocates.
  auto forSized = [&](auto&& visit) {
    for (int k = 0; k < lanes; ++k)
      for (int c = 0; c < channels; ++c) {
        const int index = k * stride + c;
        if (index >= count) break;
        for (Array& array : m_Entries[index]->m_Phase) visit(array);
      }
  };
  // The arrays to size, and the longest contents among them.
  long long sized = 0;
  int longest = std::max(samples, 0);
  bool anyShort = false;
  forSized([&](Array& array) {
    ++sized;
    longest = std::max(longest, static_cast<int>(array.m_Size));
    anyShort |= array.m_Size < samples;
  });
  void* const oldRegion = m_Region;
  const long long oldBytes = m_RegionBytes;
  if (anyShort && longest > 0) {
    const long long page = PlatformPageSize();
    const long long arrayBytes = (static_cast<long long>(longest) * static_cast<long long>(sizeof(float)) + page - 1) / page * page;
    const long long bytes = arrayBytes * sized;
    if (void* region = PlatformReserveRegion(bytes)) {
      char* room = static_cast<char*>(region);
      forSized([&](Array& array) {
        float* data = reinterpret_cast<float*>(room);
        if (array.m_Size > 0) std::memcpy(data, array.m_Data, static_cast<size_t>(array.m_Size) * sizeof(float));
        array.Free();
        array.m_Data = data;
        array.m_Capacity = static_cast<int32_t>(arrayBytes / static_cast<long long>(sizeof(float)));
        array.m_Size = longest;
        array.m_Borrowed = true;
        room += arrayBytes;
      });
      m_Region = region;
      m_RegionBytes = bytes;
    }
  }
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
  // Every array of the old region moved out or let go of it above (and the entries
  // deleted first only let go).
  if (oldRegion && oldRegion != m_Region) PlatformReleaseRegion(oldRegion, oldBytes);
}

// ---- Host ------------------------------------------------------------------------------------------

MAudioPluginModular::MAudioPluginModular(const MPluginCreateParams& params) : MAudioPluginModularBase(params) {
  m_LaneCount = 6;
  m_Features.m_ModularHost = true;
  // A state load of a module reaches for the root's locks, where grid changes wait too.
  SetPluginFlag(kRootLocking, true);
  SetSubPluginOption(kPrivateSubPluginParameters, true);
  SetSubPluginOption(kForwardSubPluginLatency, false);
  SetSubPluginOption(kSlotMeters, false);
}

MAudioPluginModular::~MAudioPluginModular() {
  delete m_PendingPlan.exchange(nullptr);
  delete m_RetiredPlan.exchange(nullptr);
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
  for (MAudioPlugin* plugin = this; plugin; plugin = plugin->m_Parent) plugin->ClearParameters(true);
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
    // Voices count their records by processor: theirs no longer line up.
    GridGeneration.fetch_add(1);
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
  GridGeneration.fetch_add(1);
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

namespace {

uint64_t LaneBit(int k) { return k >= 0 && k < 64 ? uint64_t(1) << k : uint64_t(0); }

// n samples of src into dst, or silence without a source.
void CopyOrClear(float* dst, const float* src, int n) {
  if (!dst) return;
  if (!src) vDSP_vclr(dst, 1, static_cast<vDSP_Length>(n));
  else if (src != dst) ippsCopy_32f(src, dst, n);
}

// What the forward pass knows of one lane at the current row boundary.
struct LaneState {
  // The host input bus the lane carries until it carries its own buffer.
  int32_t m_Bus = 0;
  bool m_OwnBuffer = false;
  int32_t m_Phase = 0;
  int32_t m_RowLatency = 0;
  MAudioPluginModular::Processor* m_Writer = nullptr;
  int32_t m_WriterOutput = 0;
  bool m_ReadAfterWrite = false;
  bool m_Written = false;
};

}  // namespace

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

void MAudioPluginModular::SwitchModules() {
  if (TempBuffers.GetCount() == 0) return;
  MAudioPlugin& root = *GetRootPlugin();
  int result = 1;
  bool switched = false, latencyChanged = false;
  {
    // Grid changes wait here (they take this lock first); the road only tries it.
    MLockerT<1> parameters(root.m_ParameterLock, true, 1);
    int32_t idle = 0;
    if (!AnalysisBusy.compare_exchange_strong(idle, 1)) return;
    struct Release {
      std::atomic<int32_t>& busy;
      ~Release() { busy.store(0); }
    } release{AnalysisBusy};
    // A module switched on starts from its set-up. It is not running yet, so only its own
    // locks are taken meanwhile; a nested grid's set-up also resets the feedback channels
    // the running modules send into, so it waits for the full road.
    auto switchedOn = [&](MModularSubPlugin& slot) {
      if (!slot.m_Enabled.IsOn()) return false;
      for (int p = 0; p < Processors.GetCount(); ++p)
        if (Processors[p]->m_SubPlugin == &slot) return false;
      return true;
    };
    result = 0;
    for (int i = 0; i < m_SubPlugins.GetCount() && result == 0; ++i) {
      MModularSubPlugin& slot = static_cast<MModularSubPlugin&>(*m_SubPlugins[i]);
      if (switchedOn(slot) && dynamic_cast<MAudioPluginModular*>(slot.m_Plugin)) result = 2;
    }
    for (int i = 0; i < m_SubPlugins.GetCount() && result == 0; ++i) {
      MModularSubPlugin& slot = static_cast<MModularSubPlugin&>(*m_SubPlugins[i]);
      if (switchedOn(slot)) slot.Setup();
    }
    auto plan = std::make_unique<GridPlan>();
    if (result == 0) result = BuildGrid(0, plan.get());
    if (result == 0) {
      m_PendingPlan.store(plan.release(), std::memory_order_release);
      // A running road takes the plan at its next block. One that never ran, or that has
      // not moved on for three of its longest blocks (stopped, asleep, bypassed), is held
      // out for the exchange instead.
      using Clock = std::chrono::steady_clock;
      const double rate = m_HostSampleRate >= 1 ? m_HostSampleRate : 44100.0;
      const auto stall = std::chrono::microseconds(
          std::clamp(static_cast<int64_t>(3e6 * std::max(m_MaxBlockSize, 1) / rate), int64_t(20000), int64_t(250000)));
      int64_t seen = m_RoadBlocks.load(std::memory_order_relaxed);
      const bool ran = seen != 0;
      auto moved = Clock::now();
      GridPlan* retired = nullptr;
      while (ran && !(retired = m_RetiredPlan.exchange(nullptr, std::memory_order_acq_rel))) {
        const int64_t blocks = m_RoadBlocks.load(std::memory_order_relaxed);
        if (blocks != seen) {
          seen = blocks;
          moved = Clock::now();
        } else if (Clock::now() - moved > stall) {
          break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      if (!retired) {
        MLockerT<1> rootBusy(root.GetBusyLock(), true, 1);
        MLockerT<1> rootProcessing(root.GetProcessingLock(), true, 1);
        MLockerT<1> busy(GetBusyLock(), true, 1);
        MLockerT<1> processing(GetProcessingLock(), true, 1);
        TakePendingPlan();
        retired = m_RetiredPlan.exchange(nullptr, std::memory_order_acq_rel);
      }
      if (retired) {
        // The plan that went out carries what the road took: the new latency, when it
        // changed, is the host's from here on.
        latencyChanged = retired->m_LatencyChanged;
        if (latencyChanged) GridLatency = retired->m_Latency;
        delete retired;
        UpdateModularStructures();
        switched = true;
      } else {
        // A set-up meanwhile dropped the plan (its buffers moved): analysed anew below.
        result = 1;
      }
    }
  }
  if (switched) {
    if (latencyChanged) m_OnLatencyChanged.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
    return;
  }
  if (result == 2) {
    ProcessGridAndUpdate();
    return;
  }
  // Held out: the analysis, and the host's delay lines for a changed latency.
  const int latency = GridLatency;
  {
    MLockerT<1> busy(root.GetBusyLock(), true, 1);
    MLockerT<1> processing(root.GetProcessingLock(), true, 1);
    ProcessGrid(0);
    if (GridLatency != latency) InitLatencyDependentSubSystems();
  }
  if (GridLatency != latency) m_OnLatencyChanged.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
}

int MAudioPluginModular::PlanLatency(GridPlan& plan, int latency) {
  // A nested grid's host aligns its rows to it in its own analysis, which holds the road;
  // the level matching's set-up and a first oversampler would change what the road reads.
  const int factor = m_Features.m_OversamplingFactor;
  MAudioOversampling* oversampler = m_Processing->m_Oversampler.get();
  if (m_Parent || m_Switches.m_AGC || (factor >= 2 && !oversampler)) return 1;
  // As InitLatencyDependentSubSystems sizes them for latency, every line silent.
  const int full = ComputeFullLatency(latency, factor, factor >= 2 ? oversampler->GetLatency() : 0);
  const int processing = m_ProcessingChannels;
  const int fewer = std::min(m_InputBusCount, m_OutputBusCount);
  const int more = std::max(m_InputBusCount, m_OutputBusCount);
  int leftOut = 0;
  if (m_InputBusCount > 0) {
    if (m_ModeChannels <= 1 && latency != 0) leftOut = 1;
    else if ((m_EffectiveChannelMode == MChannelMode::kSurround || m_EffectiveChannelMode == MChannelMode::kAmbisonics) &&
             latency != 0 && m_Surround.m_EnabledCount != processing)
      leftOut = more * processing;
  }
  auto lines = [](MList<MEchotrail<float>, 0>& list, int count, int length) {
    for (int i = 0; i < count; ++i) {
      MEchotrail<float>* line = list.Add(new MEchotrail<float>());
      line->SetCountNoInterpolation(length);
      line->SetCountZeroIfChanged(length + 1);
      line->SetCountZeroIfChanged(length);
    }
  };
  plan.m_PassThroughDelays.Clear();
  plan.m_DryDelays.Clear();
  plan.m_LeftOutDelays.Clear();
  plan.m_AuditionDelays.Clear();
  lines(plan.m_PassThroughDelays, full != 0 ? (m_FullChannels - processing) * fewer : 0, full);
  lines(plan.m_LeftOutDelays, leftOut, latency);
  lines(plan.m_AuditionDelays, m_Switches.m_AuditionDifference && latency != 0 ? more * processing : 0, latency);
  lines(plan.m_DryDelays, full > 0 ? fewer * processing : 0, full);
  plan.m_Latency = latency;
  plan.m_LatencyChanged = true;
  return 0;
}

void MAudioPluginModular::TakePendingPlan() {
  GridPlan* plan = m_PendingPlan.exchange(nullptr, std::memory_order_acq_rel);
  if (!plan) return;
  if (plan->m_LatencyChanged) {
    // The running lines go with the retired plan, deleted on the main thread.
    m_Processing->m_PassThroughDelays.Swap(plan->m_PassThroughDelays);
    m_Processing->m_DryDelays.Swap(plan->m_DryDelays);
    m_Processing->m_LeftOutDelays.Swap(plan->m_LeftOutDelays);
    m_Processing->m_AuditionDelays.Swap(plan->m_AuditionDelays);
    ClearBeforeMix = plan->m_Latency > 0 ? 1 : 0;
  }
  Processors.Swap(plan->m_Processors);
  OutputMix.Swap(plan->m_OutputMix);
  for (int x = 0; x < DryPass.GetCount() && x < plan->m_DryPass.GetCount(); ++x) std::swap(DryPass[x], plan->m_DryPass[x]);
  for (int b = 0; b < m_DirectBus.GetCount() && b < plan->m_DirectBus.GetCount(); ++b)
    std::swap(m_DirectBus[b], plan->m_DirectBus[b]);
  for (int p = 0; p < Processors.GetCount(); ++p) Processors[p]->ApplyMIDIGate();
  // Voices made for the processors just retired end here.
  GridGeneration.fetch_add(1);
  m_RetiredPlan.store(plan, std::memory_order_release);
}

void MAudioPluginModular::Processor::ApplyMIDIGate() {
  MAudioPlugin& module = *m_SubPlugin->m_Plugin;
  if (m_MIDIEnabled) {
    module.m_MIDIChannelMask = m_MIDIChannelMask;
    module.m_MIDILowestNote = m_MIDILowestNote;
    module.m_MIDIHighestNote = m_MIDIHighestNote;
  }
  module.m_MIDIEnabled = m_MIDIEnabled;
}

bool MAudioPluginModular::UpdateLatencyCompensation() {
  MSynchronizer& busy = GetBusyLock();
  if (!busy.Enter(false, 1, false)) return false;
  struct Leave {
    MSynchronizer& lock;
    ~Leave() { lock.Exit(1); }
  } leave{busy};
  const int latency = GridLatency;
  {
    MLockerT<1> processing(GetProcessingLock(), true, 1);
    ProcessGrid(0);
  }
  if (GridLatency != latency) m_OnLatencyChanged.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
  return true;
}

float* MAudioPluginModular::LaneBuffer(int slot, int channel, int phase) {
  const int index = slot + channel;
  if (slot < 0 || channel < 0 || index >= TempBuffers.GetCount()) return nullptr;
  return TempBuffers[index].m_Phase[phase & 1].m_Data;
}

void MAudioPluginModular::BindLanePointers() { BindLanePointers(Processors); }

void MAudioPluginModular::BindLanePointers(MList<Processor, 0>& processors) {
  for (int p = 0; p < processors.GetCount(); ++p) {
    Processor& processor = *processors[p];
    const int stride = processor.m_Stride;
    const int channels = std::max(std::min(m_MainChannels, stride), 1);
    for (int i = 0; i < processor.m_InputPointers.GetCount(); ++i) {
      const int input = i / stride, c = i % stride;
      float* buffer = nullptr;
      if (input < processor.m_InputSlots.GetCount())
        buffer = LaneBuffer(processor.m_InputSlots[input], c % channels, processor.m_InputPhases[input]);
      processor.m_InputPointers[i] = buffer ? buffer : m_Silence.m_Data;
    }
    for (int i = 0; i < processor.m_OutputPointers.GetCount(); ++i) {
      const int output = i / stride, c = i % stride;
      float* buffer = nullptr;
      // A module's channels beyond the host's reach nowhere.
      if (output < processor.m_OutputSlots.GetCount() && c < channels)
        buffer = LaneBuffer(processor.m_OutputSlots[output], c, processor.m_OutputPhases[output]);
      processor.m_OutputPointers[i] = buffer ? buffer : m_Scratch.m_Data;
    }
    auto listHostChannels = [](const MStaticList<int32_t, 12>& indices, MStaticList<int32_t, 12>& host) {
      host.Clear(0, 0);
      for (int i = 0; i < indices.GetCount(); ++i)
        if (indices[i] >= 0) {
          host.Add(i);
          host.Add(indices[i]);
        }
    };
    listHostChannels(processor.m_InputChannelIndices, processor.m_HostInputs);
    listHostChannels(processor.m_OutputChannelIndices, processor.m_HostOutputs);
    if (LatencyCompensation* compensation = processor.m_Compensation) {
      for (int k = 0; k < compensation->m_Buffers.GetCount(); ++k)
        for (int c = 0; c < compensation->m_Buffers[k].GetCount(); ++c)
          compensation->m_Buffers[k][c] = LaneBuffer(compensation->m_Slot[k], c, compensation->m_Phase[k]);
    }
  }
  AssignPeakSources(processors);
}

void MAudioPluginModular::AssignPeakSources(MList<Processor, 0>& processors) {
  // A lane buffer is known by its pointer; a host channel by its index, the road filling
  // in its pointer per block. A host processing in place hands the same buffers for input
  // and output, so any host output counts as writing every host input.
  auto sameInput = [](const Processor& a, int i, const Processor& b, int j) {
    const int x = a.m_InputChannelIndices[i], y = b.m_InputChannelIndices[j];
    return x >= 0 || y >= 0 ? x == y : a.m_InputPointers[i] == b.m_InputPointers[j];
  };
  auto writes = [](const Processor& writer, int o, const Processor& reader, int i) {
    const int x = writer.m_OutputChannelIndices[o], y = reader.m_InputChannelIndices[i];
    if (x >= 0 || y >= 0) return x >= 0 && y >= 0;
    return writer.m_OutputPointers[o] == reader.m_InputPointers[i];
  };
  for (int k = 0; k < processors.GetCount(); ++k) {
    Processor& reader = *processors[k];
    reader.m_PeakSource = nullptr;
    reader.m_PeakFromInput = false;
    reader.m_InputPeakPiece = reader.m_OutputPeakPiece = -1;
    const int channels = std::min(m_MainChannels, reader.m_Stride);
    if (reader.m_InputCount <= 0 || channels < 1 || channels > Processor::kPeakChannels ||
        reader.m_InputPointers.GetCount() < channels)
      continue;
    for (int j = k - 1; j >= 0; --j) {
      const Processor& source = *processors[j];
      const bool outputs = source.m_OutputCount > 0 && source.m_OutputPointers.GetCount() >= channels;
      bool same = outputs && !source.m_Compensation;
      for (int c = 0; c < channels && same; ++c)
        same = source.m_OutputChannelIndices[c] < 0 && reader.m_InputChannelIndices[c] < 0 &&
               source.m_OutputPointers[c] == reader.m_InputPointers[c];
      if (same) {
        reader.m_PeakSource = &source;
        break;
      }
      // The pointers beyond the module's own outputs are the scratch buffer, which nothing
      // reads.
      bool written = source.m_Compensation != nullptr;
      const int count = std::min(source.m_OutputCount * source.m_Stride, source.m_OutputPointers.GetCount());
      for (int o = 0; o < count && !written; ++o)
        for (int c = 0; c < channels && !written; ++c) written = writes(source, o, reader, c);
      if (written) break;
      same = source.m_InputCount > 0 && source.m_InputPointers.GetCount() >= channels;
      for (int c = 0; c < channels && same; ++c) same = sameInput(source, c, reader, c);
      if (same) {
        reader.m_PeakSource = &source;
        reader.m_PeakFromInput = true;
        break;
      }
    }
  }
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
  BuildGrid(setup, nullptr);
}

int MAudioPluginModular::BuildGrid(char setup, GridPlan* plan) {
  const int lanes = std::min(Grid.GetCount(), static_cast<int>(kMaxLanes));
  const int channels = std::max(m_MainChannels, 1);
  const int stride = m_FullChannels;
  const int inBuses = m_InputBusCount, outBuses = std::max(m_OutputBusCount, 0);
  const int laneStride = m_TempStride;

  // A plan is built aside; otherwise in place, with the road held out.
  MList<Processor, 0>& Processors = plan ? plan->m_Processors : this->Processors;
  MStaticList<OutputMixEntry, 0>& OutputMix = plan ? plan->m_OutputMix : this->OutputMix;
  MStaticList<uint8_t, 6>& DryPass = plan ? plan->m_DryPass : this->DryPass;
  MStaticList<uint8_t, 2>& m_DirectBus = plan ? plan->m_DirectBus : this->m_DirectBus;
  Processors.Clear();
  OutputMix.Clear();
  // Voices made for the processors just discarded end here, also when the analysis stops
  // (a plan's voices end when the road takes it).
  if (!plan) GridGeneration.fetch_add(1);
  DryPass.Clear(0, 0);
  DryPass.AddMultiple(lanes, uint8_t(0));
  m_DirectBus.Clear(0, 0);
  m_DirectBus.AddMultiple(outBuses, uint8_t(0));
  bool anyEnabled = false;
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) {
    MModularSubPlugin& slot = static_cast<MModularSubPlugin&>(*m_SubPlugins[i]);
    slot.m_EnabledSnapshot = slot.m_Enabled.IsOn() ? 1 : 0;
    anyEnabled = anyEnabled || slot.m_EnabledSnapshot;
  }
  if (!anyEnabled) {
    // Nothing runs: the host passes its inputs through.
    for (int x = 0; x < lanes; ++x) DryPass[x] = 1;
    if (outBuses > 0) m_DirectBus[0] = 1;
    if (plan) return GridLatency == 0 ? 0 : PlanLatency(*plan, 0);
    GridLatency = 0;
    ClearBeforeMix = 0;
    GridGeneration.fetch_add(1);
    return 0;
  }

  auto active = [&](int x, int y) -> MModularSubPlugin* {
    MModularSubPlugin* slot = y < Grid[x].GetCount() ? Grid[x][y] : nullptr;
    return slot && slot->m_EnabledSnapshot ? slot : nullptr;
  };

  // ---- Backward: which lanes each row boundary must carry ----
  uint64_t enabledLanes = 0;
  for (int x = 0; x < lanes; ++x)
    if (x >= m_OutputSettings.GetCount() || m_OutputSettings[x].Enabled) enabledLanes |= LaneBit(x);
  NeededMask[kGridHeight] = enabledLanes;
  StealMask[kGridHeight] = RowOutputMask[kGridHeight] = 0;
  bool rewired = false;
  auto backward = [&] {
    for (int y = kGridHeight - 1; y >= 0; --y) {
      uint64_t needed = 0, steal = 0, out = 0;
      for (int x = 0; x < lanes; ++x) {
        MModularSubPlugin* slot = active(x, y);
        if (!slot) {
          needed |= LaneBit(x) & NeededMask[y + 1];
          continue;
        }
        if (!slot->Initialize(x, plan ? 1 : 0)) rewired = true;
        // A module whose outputs nobody needs passes nothing upwards, not even its own lane.
        if (!(slot->MaskOut & NeededMask[y + 1])) continue;
        needed |= slot->MaskIn;
        steal |= slot->MaskInSteal;
        out |= slot->MaskOut;
      }
      NeededMask[y] = needed;
      StealMask[y] = steal;
      RowOutputMask[y] = out;
    }
  };
  backward();
  // The plan's modules keep their bus counts: a module whose counts change needs its set-up.
  if (rewired) return 2;
  if (inBuses <= 0) {
    // No host input: a module that nothing above feeds is switched off for this analysis.
    uint64_t available = 0, before = 0;
    for (int y = 0; y < kGridHeight; ++y) {
      for (int x = 0; x < lanes; ++x) {
        MModularSubPlugin* slot = active(x, y);
        if (!slot) continue;
        const bool unfed = (slot->MaskIn & ~before) != 0 || (slot->MaskIn == 0 && slot->m_Descriptor->InputCount != 0);
        if (unfed) {
          slot->m_EnabledSnapshot = 0;
          available &= ~slot->MaskOut;
        } else {
          available |= slot->MaskOut;
        }
      }
      NeededMask[y + 1] &= available;
      before = available;
    }
    backward();
    if (rewired) return 2;
  }

  // ---- Forward: what runs, reading and writing where ----
  LaneState lane[kMaxLanes];
  {
    // Where the host's input buses enter the grid; a lane carries the bus of the nearest
    // entry at or left of it, bus 0 without one.
    int entryBus[kMaxLanes];
    bool entry[kMaxLanes] = {};
    for (int i = 0; i < InputNames.GetCount(); ++i) {
      int e;
      if (inBuses <= 1) e = 0;
      else if (inBuses == 2) e = i == 0 ? 0 : 3;
      else e = i < inBuses ? i : 0;
      if (e >= lanes) continue;
      entry[e] = true;
      if (inBuses <= 1) entryBus[e] = 0;
      else if (inBuses == 2) entryBus[e] = e == 3 ? 1 : 0;
      else entryBus[e] = e % inBuses;
    }
    int bus = 0;
    for (int k = 0; k < lanes; ++k) {
      if (entry[k]) bus = entryBus[k];
      lane[k].m_Bus = bus;
    }
  }

  MPluginFeedbackState* feedback = m_SharedProcessing->m_Feedback;
  int gridLatency = 0;
  try {
    for (int y = 0; y < kGridHeight; ++y) {
      RowOutputMask[y] = 0;
      int rowLatency = 0;
      Processor* last = nullptr;
      for (int k = 0; k < lanes; ++k) lane[k].m_RowLatency = 0;
      for (int x = 0; x < lanes; ++x) {
        MModularSubPlugin* slot = active(x, y);
        if (!slot || !(slot->MaskOut & NeededMask[y + 1])) continue;
        // A module with inputs but no live input does not run; one without inputs runs
        // whenever its outputs are needed.
        if (!(slot->MaskIn & NeededMask[y]) && slot->m_Descriptor->InputCount != 0) continue;
        RowOutputMask[y] |= slot->MaskOut;
        Processor* processor = new Processor();
        processor->m_Owner = this;
        processor->m_SubPlugin = slot;
        Processors.Add(processor);
        if (setup) slot->Setup();
        MAudioPlugin& module = *slot->m_Plugin;
        // A plan is built while the modules run, and a running module's road may change
        // its latency meanwhile: it keeps the latency of the last analysis (a change since
        // brings its own re-analysis).
        bool running = false;
        for (int p = 0; plan && p < this->Processors.GetCount() && !running; ++p)
          running = this->Processors[p]->m_SubPlugin == slot;
        const int latency = running ? slot->m_Latency : module.GetFull_Latency();
        slot->m_Latency = latency;
        rowLatency = std::max(rowLatency, latency);

        const int moduleStride = std::max(module.m_FullChannels, 1);
        const int inputs = std::max(std::min(slot->InputCount, slot->InputIndex.GetCount()), 0);
        const int outputs = std::max(std::min(slot->OutputCount, slot->OutputIndex.GetCount()), 0);
        processor->m_Stride = moduleStride;
        processor->m_InputCount = inputs;
        processor->m_OutputCount = outputs;
        processor->m_InputBuses = std::max(inputs, module.m_InputBusCount);
        processor->m_OutputBuses = std::max(outputs, module.m_OutputBusCount);
        processor->m_InputPointers.AddMultiple(processor->m_InputBuses * moduleStride, nullptr);
        processor->m_OutputPointers.AddMultiple(processor->m_OutputBuses * moduleStride, nullptr);
        processor->m_InputChannelIndices.AddMultiple(processor->m_InputBuses * moduleStride, -1);
        processor->m_OutputChannelIndices.AddMultiple(processor->m_OutputBuses * moduleStride, -1);
        processor->m_InputSlots.AddMultiple(inputs, -1);
        processor->m_InputPhases.AddMultiple(inputs, 0);
        processor->m_OutputSlots.AddMultiple(outputs, -1);
        processor->m_OutputPhases.AddMultiple(outputs, 0);

        // Inputs see the lanes as they were at the top of the row.
        int firstLane = x;
        for (int i = 0; i < inputs; ++i) {
          int l = slot->InputIndex[i];
          if (l < 0) l = i == 0 ? x : (slot->m_Descriptor->InputCount == 2 ? firstLane : x);
          if (i == 0) firstLane = l;
          if (l >= lanes) continue;
          LaneState& source = lane[l];
          if (source.m_OwnBuffer) {
            source.m_ReadAfterWrite = true;
            processor->m_InputSlots[i] = l * laneStride;
            processor->m_InputPhases[i] = source.m_Phase;
          } else if (inBuses > 0) {
            // A module with more channels than the host reads the host's channels again.
            for (int c = 0; c < moduleStride; ++c)
              processor->m_InputChannelIndices[i * moduleStride + c] = source.m_Bus * stride + c % channels;
          }
        }
        slot->m_ConnectedInputs = inputs;

        for (int o = 0; o < outputs; ++o) {
          int l = slot->OutputIndex[o];
          if (l < 0) l = x;
          if (l >= lanes) continue;
          LaneState& target = lane[l];
          target.m_RowLatency = latency;
          target.m_Writer = processor;
          target.m_WriterOutput = o;
          target.m_ReadAfterWrite = false;
          processor->m_OutputSlots[o] = l * laneStride;
          processor->m_OutputPhases[o] = 1 - target.m_Phase;
        }
        slot->m_UsedOutputs = outputs;

        // The slot's MIDI settings become the module's MIDI gate.
        if (slot->EnableMIDIInput) {
          const int channel = slot->MIDIChannel;
          processor->m_MIDIChannelMask =
              channel == 0 ? 0xFFFFFFFFu : (channel >= 1 && channel <= 16 ? 1u << (channel - 1) : 0u);
          processor->m_MIDILowestNote = static_cast<int8_t>(std::clamp(slot->NoteMin, 0, 127));
          processor->m_MIDIHighestNote = static_cast<int8_t>(std::clamp(slot->NoteMax, 0, 127));
          processor->m_MIDIEnabled = true;
          // The rooms the module's notes reach are backed here, before the road lets them in.
          slot->m_Plugin->PopulateMIDIRooms();
        } else {
          processor->m_MIDIEnabled = false;
        }
        if (!plan) processor->ApplyMIDIGate();
        // The send's bus gets its room here, so the block never allocates for it; a plan
        // cannot give it room while the road may send.
        if (feedback && slot->FeedbackChannel >= 0 && slot->FeedbackChannel < MPluginFeedbackState::kBusCount) {
          MPluginFeedbackState::Bus& bus = feedback->m_Buses[slot->FeedbackChannel];
          if (!plan) bus.Reserve(m_PreparedSamples, channels);
          else if (!bus.IsReserved(m_PreparedSamples, channels)) return 1;
        }
        last = processor;
      }
      // The row's writes take effect below it.
      for (int k = 0; k < lanes; ++k) {
        if (!(RowOutputMask[y] & LaneBit(k))) continue;
        lane[k].m_OwnBuffer = true;
        lane[k].m_Written = true;
        lane[k].m_Phase = 1 - lane[k].m_Phase;
      }
      if (rowLatency > 0 && last) {
        // Every lane leaves the row aligned to its slowest module.
        LatencyCompensation* compensation = new LatencyCompensation();
        delete last->m_Compensation;
        last->m_Compensation = compensation;
        compensation->m_Channels = channels;
        compensation->m_Buffers.SetCount(lanes, channels);
        for (int k = 0; k < lanes; ++k) {
          const int delay = rowLatency - lane[k].m_RowLatency;
          compensation->m_Delay.Add(delay);
          compensation->m_HostBus.Add(lane[k].m_OwnBuffer ? LatencyCompensation::kOwnBuffer
                                      : inBuses > 0      ? lane[k].m_Bus
                                                         : LatencyCompensation::kSilence);
          compensation->m_Slot.Add(k * laneStride);
          compensation->m_Phase.Add(lane[k].m_Phase);
          for (int c = 0; c < channels; ++c) {
            MEchotrail<float>* line = compensation->m_Lines.Add(new MEchotrail<float>());
            if (delay > 0) line->SetCountZeroIfChanged(delay);
          }
          lane[k].m_OwnBuffer = true;
        }
        gridLatency += rowLatency;
      }
      // A lane stays live below the row when it was live above and not taken, or the row
      // wrote it.
      NeededMask[y + 1] &= (NeededMask[y] & ~StealMask[y]) | RowOutputMask[y];
    }

    // ---- The lanes that reach the output ----
    auto routeDirectly = [&](LaneState& source, int bus) {
      Processor& writer = *source.m_Writer;
      const int o = source.m_WriterOutput;
      for (int c = 0; c < std::min(channels, writer.m_Stride); ++c)
        writer.m_OutputChannelIndices[o * writer.m_Stride + c] = bus * stride + c;
      m_DirectBus[bus] = 1;
    };
    const uint64_t reaching = NeededMask[kGridHeight];
    if (outBuses == 1) {
      // Without latency the first eligible lane is written straight into the output (or is
      // the host input itself); every other lane is summed from its buffer.
      bool direct = false;
      for (int k = 0; k < lanes; ++k) {
        if (!(reaching & LaneBit(k))) continue;
        // An unwritten lane carries a host input, which lane 0 alone passes on.
        if (k > 0 && !lane[k].m_Written) continue;
        if (gridLatency > 0 || direct || lane[k].m_ReadAfterWrite) {
          OutputMix.Add(OutputMixEntry{k, lane[k].m_Phase, k});
        } else if (lane[k].m_Writer) {
          routeDirectly(lane[k], 0);
          direct = true;
        } else if (inBuses > 0) {
          DryPass[0] = 1;
          m_DirectBus[0] = 1;
          direct = true;
        }
      }
    } else if (outBuses > 1) {
      for (int k = 0; k < lanes; ++k) {
        if (!(reaching & LaneBit(k)) || !lane[k].m_Written) continue;
        const int bus = k % outBuses;
        // One direct writer per bus: a second lane of the same bus is summed.
        if (gridLatency > 0 || lane[k].m_ReadAfterWrite || m_DirectBus[bus] || !lane[k].m_Writer)
          OutputMix.Add(OutputMixEntry{k, lane[k].m_Phase, k});
        else
          routeDirectly(lane[k], bus);
      }
    }
  } catch (...) {
    // A plan is dropped by its owner; nothing half-built runs: the host is silent until
    // the next analysis.
    if (plan) throw;
    Processors.Clear();
    OutputMix.Clear();
    for (int x = 0; x < DryPass.GetCount(); ++x) DryPass[x] = 0;
    for (int b = 0; b < m_DirectBus.GetCount(); ++b) m_DirectBus[b] = 0;
    ClearBeforeMix = 0;
    GridGeneration.fetch_add(1);
    throw;
  }

  if (plan) {
    if (gridLatency != GridLatency && PlanLatency(*plan, gridLatency) != 0) return 1;
    BindLanePointers(Processors);
    return 0;
  }
  GridLatency = gridLatency;
  ClearBeforeMix = gridLatency > 0 ? 1 : 0;
  GridGeneration.fetch_add(1);
  if (setup) Setup();
  // After the host's set-up, which may have sized the buffers anew.
  BindLanePointers();
  UpdateModularStructures();
  return 0;
}

void MAudioPluginModular::Setup_Locked() {
  const int latency = GridLatency;
  MAudioPluginModularBase::Setup_Locked();
  InitFeedback();
  const int channels = std::max(m_MainChannels, 2);
  const int factor = std::max({1, m_AppliedOversamplingFactor, m_Features.m_OversamplingFactor});
  m_TempStride = std::max(m_FullChannels, channels);
  m_PreparedSamples = std::max(std::max(m_MaxBlockSize, 1) * factor, 1024);
  TempBuffers.Allocate(m_LaneCount, channels, m_TempStride, m_PreparedSamples);
  m_Silence.Grow(m_PreparedSamples);
  m_Scratch.Grow(m_PreparedSamples);
  if (MPluginFeedbackState* feedback = m_SharedProcessing->m_Feedback) {
    for (MPluginFeedbackState::Bus& bus : feedback->m_Buses) bus.m_Pending = bus.m_Second = 0;
  }
  // A plan waiting for the road points into the buffers as they were: it goes, and its
  // switch analyses again.
  delete m_PendingPlan.exchange(nullptr, std::memory_order_acq_rel);
  ProcessGrid(0);
  // Also when the analysis was skipped (the host's set-up inside an analysis): the
  // buffers may have moved.
  BindLanePointers();
  // The engine's own delay lines were sized for the latency before the analysis.
  if (GridLatency != latency) InitLatencyDependentSubSystems();
}

void MAudioPluginModular::PrepareBankHandOvers() {
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) {
    auto* slot = static_cast<MModularSubPlugin*>(m_SubPlugins[i]);
    slot->PrepareBanks();
    if (slot->m_Plugin) slot->m_Plugin->PrepareBankHandOvers();
  }
}

void MAudioPluginModular::ProcessUpdate() {
  MEntryGuard("MAudioPluginModular::ProcessUpdate", [&] { MAudioPluginModularBase::ProcessUpdate(); });
}

void MAudioPluginModular::GetRequiredFileList(MStringList& list) {
  for (int i = 0; i < Processors.GetCount(); ++i)
    if (MModularSubPlugin* slot = Processors[i]->m_SubPlugin) slot->m_Plugin->GetRequiredFileList(list);
}

// ---- Processing road ------------------------------------------------------------------------------

namespace {
constexpr int kMaxPointers = 1024;
}

void MAudioPluginModular::ProcessBasicPlugin(float** inputs, float** outputs, int n) {
  if (n <= 0 || !outputs) return;
  if (m_PendingPlan.load(std::memory_order_relaxed)) TakePendingPlan();
  // Bank moves the macro controls of this block asked for sound from here on.
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) static_cast<MModularSubPlugin*>(m_SubPlugins[i])->TakeDueBank();
  // Only this thread writes it.
  m_RoadBlocks.store(m_RoadBlocks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  const int F = m_FullChannels;
  const int inCount = inputs ? m_InputBusCount * F : 0, outCount = m_OutputBusCount * F;
  const int piece = m_PreparedSamples;
  if (piece <= 0 || inCount > kMaxPointers || outCount > kMaxPointers) {
    for (int i = 0; i < std::min(outCount, kMaxPointers); ++i) CopyOrClear(outputs[i], nullptr, n);
    return;
  }
  if (n <= piece) {
    ProcessPiece(inputs, outputs, n);
    return;
  }
  float* in[kMaxPointers];
  float* out[kMaxPointers];
  for (int done = 0; done < n; done += piece) {
    for (int i = 0; i < inCount; ++i) in[i] = inputs[i] ? inputs[i] + done : nullptr;
    for (int i = 0; i < outCount; ++i) out[i] = outputs[i] ? outputs[i] + done : nullptr;
    ProcessPiece(inputs ? in : nullptr, out, std::min(piece, n - done));
  }
}

void MAudioPluginModular::ProcessPiece(float** inputs, float** outputs, int n) {
  const int channels = m_MainChannels, F = m_FullChannels;
  const int inBuses = inputs ? m_InputBusCount : 0, outBuses = m_OutputBusCount;
  auto hostInput = [&](int b, int c) -> const float* { return b < inBuses ? inputs[b * F + c] : nullptr; };
  const bool dry = DryPass.GetCount() > 0 && DryPass[0];
  if (m_SubPlugins.GetCount() == 0 || (dry && Processors.GetCount() == 0)) {
    // Nothing runs: every bus passes its input (silence where there is none).
    for (int b = 0; b < outBuses; ++b)
      for (int c = 0; c < channels; ++c) CopyOrClear(outputs[b * F + c], hostInput(b, c), n);
    return;
  }
  if (dry) {
    for (int c = 0; c < channels && outBuses > 0; ++c) CopyOrClear(outputs[c], hostInput(0, c), n);
  } else if (Processors.GetCount() == 0) {
    for (int b = 0; b < outBuses; ++b)
      for (int c = 0; c < channels; ++c) CopyOrClear(outputs[b * F + c], nullptr, n);
    return;
  }
  ProcessingParams params;
  params.m_Owner = this;
  params.m_In = inputs;
  params.m_Out = outputs;
  params.m_Samples = n;
  params.m_Channels = channels;
  params.m_Stride = F;
  params.m_Piece = ++m_Pieces;
  for (int i = 0; i < Processors.GetCount(); ++i) Processors[i]->Process(params);
  // The buses no lane writes directly start from silence before the lanes are summed in.
  for (int b = 0; b < outBuses; ++b)
    if (b >= m_DirectBus.GetCount() || !m_DirectBus[b])
      for (int c = 0; c < channels; ++c) CopyOrClear(outputs[b * F + c], nullptr, n);
  for (int i = 0; i < OutputMix.GetCount() && outBuses > 0; ++i) {
    const OutputMixEntry& mix = OutputMix[i];
    const int bus = mix.m_OutputLane % outBuses;
    for (int c = 0; c < channels; ++c) {
      const float* lane = LaneBuffer(mix.m_Lane * m_TempStride, c, mix.m_Phase);
      float* out = outputs[bus * F + c];
      if (lane && out) vDSP_vadd(lane, 1, out, 1, out, 1, static_cast<vDSP_Length>(n));
    }
  }
}

void MAudioPluginModular::Processor::Process(ProcessingParams& params) {
  MEntryGuard("MAudioPluginModular::Processor::Process plugin", [&] {
    MModularSubPlugin& slot = *m_SubPlugin;
    MAudioPlugin& module = *slot.m_Plugin;
    MAudioPluginModular& owner = *m_Owner;
    const int n = params.m_Samples;
    const int stride = m_Stride;
    const int channels = std::max(std::min(params.m_Channels, stride), 0);
    float** in = m_InputPointers.GetData();
    float** out = m_OutputPointers.GetData();
    const int32_t* hostIn = m_HostInputs.GetData();
    for (int k = 0; k + 1 < m_HostInputs.GetCount(); k += 2) {
      float* host = params.m_In ? params.m_In[hostIn[k + 1]] : nullptr;
      in[hostIn[k]] = host ? host : owner.m_Silence.m_Data;
    }
    const int32_t* hostOut = m_HostOutputs.GetData();
    for (int k = 0; k + 1 < m_HostOutputs.GetCount(); k += 2) {
      float* host = params.m_Out[hostOut[k + 1]];
      out[hostOut[k]] = host ? host : owner.m_Scratch.m_Data;
    }
    auto clearOutputs = [&] {
      for (int o = 0; o < m_OutputCount; ++o)
        for (int c = 0; c < channels; ++c) CopyOrClear(out[o * stride + c], nullptr, n);
    };
    // A module whose channels, bus stride or buses changed since the analysis would reach
    // past the pointer arrays: it stays silent until the next analysis.
    if (module.m_FullChannels != stride || module.m_ChannelsPerBus != stride || module.m_InputBusCount > m_InputBuses ||
        module.m_OutputBusCount > m_OutputBuses) {
      clearOutputs();
      return;
    }
    const bool bypassed = module.IsBypassed();
    if (slot.DWB && bypassed) {
      // Bypassed without running: each output passes its input (extra outputs are silent).
      for (int o = 0; o < m_OutputCount; ++o)
        for (int c = 0; c < channels; ++c)
          CopyOrClear(out[o * stride + c], o < m_InputCount ? in[o * stride + c] : nullptr, n);
      if (slot.Mute) clearOutputs();
      if (m_Compensation) m_Compensation->Process(params);
      return;
    }
    if (!bypassed && m_InputCount > 0 && owner.HasSubPluginOption(kSlotMeters)) {
      // The road never writes its inputs, and the analysis made sure nothing between the
      // source and this module writes the buffers: max is exact and a clamped block holds
      // no NaN, so the source's peaks give the bits of reading the block again.
      float peak = 0;
      bool known = false;
      if (const Processor* source = m_PeakSource) {
        const bool fromInput = m_PeakFromInput;
        float* const* buffers = fromInput ? source->m_InputPointers.GetData() : source->m_OutputPointers.GetData();
        const float* peaks = fromInput ? source->m_InputPeaks : source->m_OutputPeaks;
        known = (fromInput ? source->m_InputPeakPiece : source->m_OutputPeakPiece) == params.m_Piece &&
                channels >= 1 && channels <= (fromInput ? source->m_InputPeakChannels : source->m_OutputPeakChannels);
        for (int c = 0; c < channels && known; ++c) known = in[c] == buffers[c];
        for (int c = 0; c < channels && known; ++c) {
          m_InputPeaks[c] = peaks[c];
          peak = std::max(peak, peaks[c]);
        }
      }
      if (!known && channels >= 1 && channels <= kPeakChannels) {
        known = true;
        for (int c = 0; c < channels; ++c) known = known && in[c] != nullptr;
        for (int c = 0; c < channels && known; ++c) {
          m_InputPeaks[c] = n >= 1 ? MArray_MaxAbs_FloatPtr(in[c], n) : 0.0f;
          peak = std::max(peak, m_InputPeaks[c]);
        }
      }
      if (known) {
        m_InputPeakChannels = channels;
        m_InputPeakPiece = params.m_Piece;
        slot.ProcessMetersSrcPeak(peak, n);
      } else {
        slot.ProcessMetersSrc(in, n, channels);
      }
    }
    MAudioPlugin::MProcessing& road = *module.m_Processing;
    road.m_OutputPeakSamples = 0;
    road.m_OutputPeaksWanted = true;
    // The outputs are given: a piece the module's input copies hold goes straight to its
    // piece step.
    float** const moduleIn = m_InputBuses > 0 ? in : nullptr;
    // A module whose set-up needs none of the road's optional stages takes its steady road,
    // which finds out itself whether this block needs them after all.
    if (n >= 1 && n <= MRelaxedLoad(module.m_SteadyFrames))
      module.Full_Process_Steady(moduleIn, out, n, owner.m_MIDIState);
    else if (n >= 1 && n <= module.GetRoadPieceLimit(moduleIn != nullptr))
      module.Full_Process_Piece(moduleIn, out, n, owner.m_MIDIState);
    else module.Full_Process(moduleIn, out, n, owner.m_MIDIState);
    if (slot.Mute) clearOutputs();
    // The module's road measured its first bus as it clamped this block (it did when the
    // length reads n): the peaks of what the output meter would read again, and of what
    // the modules below read (the feedback send only reads the bus; a row compensation is
    // never a source). A muted block or channels the road did not measure are read here.
    const bool clamped = !slot.Mute && m_OutputCount > 0 && road.m_OutputPeakSamples == n;
    static_assert(MAudioPlugin::MProcessing::kPeakChannels <= kPeakChannels);
    const int measured = clamped ? std::min(road.m_OutputPeakChannels, channels) : 0;
    float outputPeak = 0;
    for (int c = 0; c < measured; ++c) {
      const float peak = road.m_OutputPeaks[c];
      m_OutputPeaks[c] = peak;
      outputPeak = std::max(outputPeak, peak);
    }
    if (!bypassed && m_OutputCount > 0) {
      if (clamped && measured == channels) slot.ProcessMetersDstPeak(outputPeak, n);
      else slot.ProcessMetersDst(out, n, channels);
    }
    const int send = slot.FeedbackChannel;
    MPluginFeedbackState* feedback = owner.m_SharedProcessing->m_Feedback;
    if (feedback && send >= 0 && send < MPluginFeedbackState::kBusCount && m_OutputCount > 0) {
      // The first output only.
      MPluginFeedbackState::Bus& bus = feedback->m_Buses[send];
      const float gain = static_cast<float>(slot.FeedbackGain);
      if (bus.Initialize(n, channels)) {
        for (int c = 0; c < channels; ++c)
          vDSP_vsmul(out[c], 1, &gain, bus.m_Channels[c].m_Samples, 1, static_cast<vDSP_Length>(n));
      } else {
        for (int c = 0; c < channels; ++c) MArray_MultiplyAdd_FloatPtr(bus.m_Channels[c].m_Samples, out[c], n, gain);
      }
    }
    if (clamped) {
      m_OutputPeakChannels = measured;
      m_OutputPeakPiece = params.m_Piece;
    }
    if (m_Compensation) m_Compensation->Process(params);
  });
}

void MAudioPluginModular::LatencyCompensation::Process(ProcessingParams& params) {
  const int n = params.m_Samples;
  for (int k = 0; k < m_Delay.GetCount() && k < m_Buffers.GetCount(); ++k) {
    const int delay = m_Delay[k];
    if (delay <= 0 || m_Buffers[k].GetCount() == 0 || !m_Buffers[k][0]) continue;
    const int bus = m_HostBus[k];
    for (int c = 0; c < m_Channels && c < m_Buffers[k].GetCount(); ++c) {
      float* buffer = m_Buffers[k][c];
      if (!buffer) continue;
      if (bus >= 0) CopyOrClear(buffer, params.m_In ? params.m_In[bus * params.m_Stride + c] : nullptr, n);
      else if (bus == kSilence) CopyOrClear(buffer, nullptr, n);
      MEchotrail<float>& line = *m_Lines[k * m_Channels + c];
      // Made at the delay by the analysis; a changed delay restarts the line silent.
      if (line.GetCount() != delay) line.SetCountZeroIfChanged(delay);
      line.ProcessSamples(buffer, n);
    }
  }
}
