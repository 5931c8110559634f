// The modular host's voices: one block per voice with a record per running module, the
// fan-out of the engine's voice calls to the modules, and the grid run for one voice.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "kernel/MException.h"
#include "modulation/MModulationProcessor.h"
#include "platform/accelerate/vDSP.h"
#include "platform/ipp/ipps.h"
#include "plugin/MAudioPluginModular.h"

namespace {

constexpr size_t kAlign = alignof(std::max_align_t);

size_t RoundUp(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

// A module's record: what its AllocateVoice(null) answers, at least a plain MVoiceData,
// rounded so the next record stays aligned.
size_t RecordSize(MAudioPlugin& module) {
  const int answer = module.AllocateVoice(nullptr);
  return RoundUp(std::max(static_cast<size_t>(std::max(answer, 0)), sizeof(MVoiceData)));
}

// The offset table of n records behind a voice object of headerSize bytes, rounded so the
// first record starts aligned; nothing without records.
size_t TableSize(size_t headerSize, int n) {
  if (n <= 0) return 0;
  return RoundUp(headerSize + sizeof(int32_t) * static_cast<size_t>(n)) - headerSize;
}

// The voice path's way into a module: the busy lock tried (shared), then the processing
// lock, tried the same way (the audio thread never waits). Held() is false when the module
// is busy elsewhere; its voice then skips (or silences) this block.
class ModuleVoiceLock {
 public:
  explicit ModuleVoiceLock(MAudioPlugin& module) : m_Module(module), m_Held(module.GetBusyLock().Enter(false, 0, false)) {
    if (!m_Held) return;
    if (!module.GetProcessingLock().Enter(false, 0, false)) {
      module.GetBusyLock().Exit(0);
      m_Held = false;
    }
  }
  ~ModuleVoiceLock() {
    if (!m_Held) return;
    m_Module.GetProcessingLock().Exit(0);
    m_Module.GetBusyLock().Exit(0);
  }
  ModuleVoiceLock(const ModuleVoiceLock&) = delete;
  ModuleVoiceLock& operator=(const ModuleVoiceLock&) = delete;
  bool Held() const { return m_Held; }

 private:
  MAudioPlugin& m_Module;
  bool m_Held;
};

void CopyOrClear(float* dst, const float* src, int n) {
  if (!dst || n <= 0) return;
  if (!src) vDSP_vclr(dst, 1, static_cast<vDSP_Length>(n));
  else if (src != dst) ippsCopy_32f(src, dst, n);
}

// Pointers a voice's processor keeps on the stack; a module fed more is not run.
constexpr int kMaxVoicePointers = 256;

}  // namespace

// ---- Voice data ------------------------------------------------------------------------------------

MAudioPluginModularBase::MModularVoiceBase::~MModularVoiceBase() {
  for (int i = 0; i < m_RecordCount; ++i) GetRecord(i)->~MVoiceData();
}

void MAudioPluginModularBase::MModularVoiceBase::Release() {
  for (int i = 0; i < m_RecordCount; ++i) GetRecord(i)->Release();
}

MAudioPluginModular::MModularVoice::~MModularVoice() {
  delete m_Buffers;
  m_Buffers = nullptr;
}

template <class Voice>
int MAudioPluginModularBase::ModularAllocateVoice(MVoiceData* data) {
  const int n = std::max(GetProcessorCount(), 0);
  const size_t table = TableSize(sizeof(Voice), n);
  size_t size = sizeof(Voice) + table;
  for (int i = 0; i < n; ++i) size += RecordSize(*GetProcessor(i)->m_Plugin);
  const int answer = static_cast<int>(size);
  if (!data) {
    m_VoiceSizeAnswered.store(answer);
    return answer;
  }

  Voice* voice = new (data) Voice();
  voice->m_Owner = this;
  voice->m_Generation = GridGeneration.load();
  voice->m_RecordCount = 0;
  voice->m_Offsets = reinterpret_cast<int32_t*>(reinterpret_cast<char*>(voice) + sizeof(Voice));
  const int32_t asked = m_VoiceSizeAnswered.load();
  if (asked >= 0 && answer > asked) {
    // The grid grew since the caller sized the block: writing the records would run past
    // it. The voice stays without records and is stale from the start.
    voice->m_Generation -= 1;
    return answer;
  }
  size_t offset = table;
  for (int i = 0; i < n; ++i) {
    MAudioPlugin& module = *GetProcessor(i)->m_Plugin;
    ModuleVoiceLock lock(module);
    if (!lock.Held()) {
      voice->m_Generation -= 1;
      return answer;
    }
    const size_t recordSize = RecordSize(module);
    if (sizeof(Voice) + offset + recordSize > size) {
      // The module's voice data grew since the size was taken: it would not fit.
      voice->m_Generation -= 1;
      return answer;
    }
    voice->m_Offsets[i] = static_cast<int32_t>(offset);
    char* place = reinterpret_cast<char*>(voice->m_Offsets) + offset;
    MVoiceData* record = reinterpret_cast<MVoiceData*>(place);
    bool built = false;
    MEntryGuard("MAudioPluginModularBase::ModularAllocateVoice", [&] {
      built = module.AllocateVoice(record) >= static_cast<int>(sizeof(MVoiceData));
    });
    if (!built) {
      std::memset(place, 0, recordSize);
      record = new (place) MVoiceData();
    }
    record->m_Owner = &module;
    record->m_Created = 0;
    voice->m_RecordCount = i + 1;
    offset += recordSize;
  }
  return answer;
}

template int MAudioPluginModularBase::ModularAllocateVoice<MAudioPluginModular::MModularVoice>(MVoiceData*);

// ---- Voice operations ------------------------------------------------------------------------------

namespace {

// The host's voice when it is one of this grid generation, else null.
MAudioPluginModularBase::MModularVoiceBase* CurrentVoice(MAudioPluginModularBase& host, MVoiceData* data) {
  if (!data) return nullptr;
  auto* voice = static_cast<MAudioPluginModularBase::MModularVoiceBase*>(data);
  if (voice->m_Generation != host.GridGeneration.load()) return nullptr;
  return voice;
}

}  // namespace

bool MAudioPluginModularBase::CreateVoice(const MVoiceInfo& info, MVoiceData* data) {
  MModularVoiceBase* voice = CurrentVoice(*this, data);
  if (!voice) return false;
  const int n = std::min(GetProcessorCount(), static_cast<int>(voice->m_RecordCount));
  for (int i = 0; i < n; ++i)
    if (!CreateVoice_(info, *voice, i)) return false;
  return true;
}

bool MAudioPluginModularBase::CreateVoice_(const MVoiceInfo& info, MModularVoiceBase& voice, int index) {
  MAudioPlugin& module = *GetProcessor(index)->m_Plugin;
  ModuleVoiceLock lock(module);
  if (!lock.Held()) return false;
  MVoiceData* record = voice.GetRecord(index);
  record->m_Created = 0;
  MEntryGuard("MAudioPluginModularBase::CreateVoice_", [&] {
    if (!IsVoiceEnabledForModule(index, info, &voice)) return;
    record->m_Created = 1;
    if (!module.CreateVoice(info, record)) record->m_Created = 0;
  });
  return true;
}

namespace {

// op of every module whose record holds a voice, busy modules skipped.
template <class Operation>
void ForEachCreatedRecord(MAudioPluginModularBase& host, MAudioPluginModularBase::MModularVoiceBase& voice, int index,
                          const char* name, Operation op) {
  MAudioPlugin& module = *host.GetProcessor(index)->m_Plugin;
  ModuleVoiceLock lock(module);
  if (!lock.Held()) return;
  MVoiceData* record = voice.GetRecord(index);
  if (!record->m_Created) return;
  MEntryGuard(name, [&] { op(module, record); });
}

}  // namespace

void MAudioPluginModularBase::ReleaseVoice_(const MVoiceInfo& info, MModularVoiceBase& voice, int index) {
  ForEachCreatedRecord(*this, voice, index, "MAudioPluginModularBase::ReleaseVoice_",
                       [&](MAudioPlugin& module, MVoiceData* record) { module.ReleaseVoice(info, record); });
}

void MAudioPluginModularBase::StopVoice_(const MVoiceInfo& info, MModularVoiceBase& voice, int index) {
  ForEachCreatedRecord(*this, voice, index, "MAudioPluginModularBase::StopVoice_",
                       [&](MAudioPlugin& module, MVoiceData* record) { module.StopVoice(info, record); });
}

void MAudioPluginModularBase::RestartVoice_(const MVoiceInfo& info, MModularVoiceBase& voice, int index) {
  ForEachCreatedRecord(*this, voice, index, "MAudioPluginModularBase::RestartVoice_",
                       [&](MAudioPlugin& module, MVoiceData* record) { module.RestartVoice(info, record); });
}

void MAudioPluginModularBase::KillVoice_(const MVoiceInfo& info, MModularVoiceBase& voice, int index) {
  ForEachCreatedRecord(*this, voice, index, "MAudioPluginModularBase::KillVoice_",
                       [&](MAudioPlugin& module, MVoiceData* record) { module.KillVoice(info, record); });
}

void MAudioPluginModularBase::ReleaseVoice(const MVoiceInfo& info, MVoiceData* data) {
  if (MModularVoiceBase* voice = CurrentVoice(*this, data)) {
    const int n = std::min(GetProcessorCount(), static_cast<int>(voice->m_RecordCount));
    for (int i = 0; i < n; ++i) ReleaseVoice_(info, *voice, i);
  }
}

void MAudioPluginModularBase::StopVoice(const MVoiceInfo& info, MVoiceData* data) {
  if (MModularVoiceBase* voice = CurrentVoice(*this, data)) {
    const int n = std::min(GetProcessorCount(), static_cast<int>(voice->m_RecordCount));
    for (int i = 0; i < n; ++i) StopVoice_(info, *voice, i);
  }
}

void MAudioPluginModularBase::RestartVoice(const MVoiceInfo& info, MVoiceData* data) {
  if (MModularVoiceBase* voice = CurrentVoice(*this, data)) {
    const int n = std::min(GetProcessorCount(), static_cast<int>(voice->m_RecordCount));
    for (int i = 0; i < n; ++i) RestartVoice_(info, *voice, i);
  }
}

void MAudioPluginModularBase::KillVoice(const MVoiceInfo& info, MVoiceData* data) {
  if (MModularVoiceBase* voice = CurrentVoice(*this, data)) {
    const int n = std::min(GetProcessorCount(), static_cast<int>(voice->m_RecordCount));
    for (int i = 0; i < n; ++i) KillVoice_(info, *voice, i);
  }
}

void MAudioPluginModularBase::ProcessVoicesBefore(int samples) {
  if (TakePendingChange()) AnyChangeNotify();
  PreProcessAudioInitial(samples);
  for (int i = 0; i < GetProcessorCount(); ++i) {
    MAudioPlugin& module = *GetProcessor(i)->m_Plugin;
    ModuleVoiceLock lock(module);
    if (!lock.Held()) continue;
    MEntryGuard("MAudioPluginModularBase::ProcessVoicesBefore", [&] { module.ProcessVoicesBefore(samples); });
  }
}

// ---- The modular host's voices ---------------------------------------------------------------------

int MAudioPluginModular::AllocateVoice(MVoiceData* data) {
  const int size = ModularAllocateVoice<MModularVoice>(data);
  if (!data) return size;
  auto* voice = static_cast<MModularVoice*>(data);
  if (voice->m_RecordCount > 0) {
    // Made here, with the voice, so that the first note needs no allocation.
    MEntryGuard("MAudioPluginModular::AllocateVoice", [&] {
      voice->m_Buffers = new MTempBuffers();
      voice->m_Buffers->Allocate(m_LaneCount, std::max(m_MainChannels, 2), m_TempStride, m_PreparedSamples);
    });
  }
  return size;
}

bool MAudioPluginModular::IsVoiceEnabledForModule(int index, const MVoiceInfo& info, MVoiceData*) {
  if (index < 0 || index >= Processors.GetCount()) return false;
  const MModularSubPlugin& slot = *Processors[index]->m_SubPlugin;
  if (slot.MIDIChannel != 0 && slot.MIDIChannel != info.m_Channel + 1) return false;
  if (info.m_Note < slot.NoteMin || info.m_Note > slot.NoteMax) return false;
  if (!(IsSustainDown() ? slot.m_VoiceSustainDown : slot.m_VoiceSustainUp)) return false;
  const long velocity = std::lround(info.m_Velocity * 127);
  if (velocity < slot.m_VoiceVelocityMin || velocity > slot.m_VoiceVelocityMax) return false;
  return !slot.m_Plugin->IsBypassed();
}

int MAudioPluginModular::ProcessVoice(const MVoiceInfo& info, MVoiceData* data, float** in, float** out, int n,
                                      char ownBuffers) {
  if (m_PendingPlan.load(std::memory_order_relaxed)) TakePendingPlan();
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) static_cast<MModularSubPlugin*>(m_SubPlugins[i])->TakeDueBank();
  auto* voice = static_cast<MModularVoice*>(CurrentVoice(*this, data));
  if (!voice) return 3;
  if (n <= 0 || !out) return 0;
  // A voice of this generation was built for exactly these processors.
  if (voice->m_RecordCount != Processors.GetCount()) return 3;
  if (ownBuffers && voice->m_RecordCount > 0) {
    if (!voice->m_Buffers) return 3;
    // Nothing is allocated unless the set-up changed the geometry since the voice was made.
    voice->m_Buffers->Allocate(m_LaneCount, std::max(m_MainChannels, 2), m_TempStride, m_PreparedSamples);
  }
  const int piece = m_PreparedSamples;
  const int F = m_FullChannels;
  const int inCount = in ? m_InputBusCount * F : 0, outCount = m_OutputBusCount * F;
  if (n <= piece || piece <= 0) {
    if (piece <= 0 && Processors.GetCount() > 0) return 3;
    return ProcessVoicePiece(info, *voice, in, out, n, ownBuffers);
  }
  if (inCount > kMaxVoicePointers || outCount > kMaxVoicePointers) return 3;
  float* pieceIn[kMaxVoicePointers];
  float* pieceOut[kMaxVoicePointers];
  for (int done = 0; done < n; done += piece) {
    for (int i = 0; i < inCount; ++i) pieceIn[i] = in[i] ? in[i] + done : nullptr;
    for (int i = 0; i < outCount; ++i) pieceOut[i] = out[i] ? out[i] + done : nullptr;
    const int r = ProcessVoicePiece(info, *voice, in ? pieceIn : nullptr, pieceOut, std::min(piece, n - done), ownBuffers);
    if (r == 3) return 3;
  }
  return 0;
}

int MAudioPluginModular::ProcessVoicePiece(const MVoiceInfo& info, MModularVoice& voice, float** in, float** out,
                                           int n, char ownBuffers) {
  const int channels = m_MainChannels, F = m_FullChannels;
  const int inBuses = in ? m_InputBusCount : 0, outBuses = m_OutputBusCount;
  auto hostInput = [&](int b, int c) -> const float* { return b < inBuses ? in[b * F + c] : nullptr; };
  if (Processors.GetCount() == 0) {
    // The buses pass through where both sides have them; the other outputs are silent.
    for (int b = 0; b < outBuses; ++b)
      for (int c = 0; c < channels; ++c) CopyOrClear(out[b * F + c], hostInput(b, c), n);
    return 0;
  }
  MTempBuffers& buffers = ownBuffers && voice.m_Buffers ? *voice.m_Buffers : TempBuffers;
  if (inBuses > 0 && outBuses > 0 && DryPass.GetCount() > 0 && DryPass[0])
    for (int c = 0; c < channels; ++c) CopyOrClear(out[c], hostInput(0, c), n);
  ProcessingParams params;
  params.m_Owner = this;
  params.m_In = in;
  params.m_Out = out;
  params.m_Samples = n;
  params.m_Channels = channels;
  params.m_Stride = F;
  params.m_Buffers = &buffers;
  for (int i = 0; i < Processors.GetCount(); ++i)
    if (Processors[i]->ProcessVoice(info, voice.GetRecord(i), params, ownBuffers) == 3) return 3;
  // As on the block road: the buses no lane writes directly start from silence before the
  // lanes are summed in (with latency that is every bus).
  for (int b = 0; b < outBuses; ++b)
    if (ClearBeforeMix || b >= m_DirectBus.GetCount() || !m_DirectBus[b])
      for (int c = 0; c < channels; ++c) CopyOrClear(out[b * F + c], nullptr, n);
  for (int i = 0; i < OutputMix.GetCount() && outBuses > 0; ++i) {
    const OutputMixEntry& mix = OutputMix[i];
    const int bus = mix.m_OutputLane % outBuses;
    for (int c = 0; c < channels; ++c) {
      const int entry = mix.m_Lane * m_TempStride + c;
      if (entry < 0 || entry >= buffers.GetCount()) continue;
      const float* lane = buffers[entry].m_Phase[mix.m_Phase & 1].m_Data;
      float* target = out[bus * F + c];
      if (lane && target) vDSP_vadd(lane, 1, target, 1, target, 1, static_cast<vDSP_Length>(n));
    }
  }
  return 0;
}

int MAudioPluginModular::Processor::ProcessVoice(const MVoiceInfo& info, MVoiceData* record, ProcessingParams& params,
                                                 char ownBuffers) {
  int answer = 3;
  MEntryGuard("MAudioPluginModular::Processor::Process plugin", [&] {
    MModularSubPlugin& slot = *m_SubPlugin;
    MAudioPlugin& module = *slot.m_Plugin;
    MAudioPluginModular& owner = *m_Owner;
    const int n = params.m_Samples;
    const int stride = m_Stride;
    const int channels = std::max(std::min(params.m_Channels, stride), 0);
    const int inCount = m_InputPointers.GetCount(), outCount = m_OutputPointers.GetCount();
    // A module whose channels or buses changed since the analysis would reach past the
    // pointer arrays; the voice ends.
    if (inCount > kMaxVoicePointers || outCount > kMaxVoicePointers || module.m_FullChannels != stride ||
        module.m_ChannelsPerBus != stride ||
        module.m_InputBusCount > m_InputBuses || module.m_OutputBusCount > m_OutputBuses)
      return;

    // The processor's own lists stay as the analysis made them: the voice works on copies.
    float* in[kMaxVoicePointers];
    float* out[kMaxVoicePointers];
    MTempBuffers* buffers = ownBuffers ? params.m_Buffers : nullptr;
    const int laneChannels = std::max(std::min(owner.m_MainChannels, stride), 1);
    auto laneBuffer = [&](int slotIndex, int channel, int phase) -> float* {
      const int entry = slotIndex + channel;
      if (!buffers || slotIndex < 0 || channel < 0 || entry >= buffers->GetCount()) return nullptr;
      return (*buffers)[entry].m_Phase[phase & 1].m_Data;
    };
    for (int i = 0; i < inCount; ++i) {
      const int index = m_InputChannelIndices[i];
      if (index >= 0) {
        float* host = params.m_In ? params.m_In[index] : nullptr;
        in[i] = host ? host : owner.m_Silence.m_Data;
      } else if (buffers) {
        const int input = i / stride, c = i % stride;
        float* lane = input < m_InputSlots.GetCount()
                          ? laneBuffer(m_InputSlots[input], c % laneChannels, m_InputPhases[input])
                          : nullptr;
        in[i] = lane ? lane : owner.m_Silence.m_Data;
      } else {
        in[i] = m_InputPointers[i];
      }
    }
    for (int i = 0; i < outCount; ++i) {
      const int index = m_OutputChannelIndices[i];
      if (index >= 0) {
        float* host = params.m_Out[index];
        out[i] = host ? host : owner.m_Scratch.m_Data;
      } else if (buffers) {
        const int output = i / stride, c = i % stride;
        float* lane = output < m_OutputSlots.GetCount() && c < laneChannels
                          ? laneBuffer(m_OutputSlots[output], c, m_OutputPhases[output])
                          : nullptr;
        out[i] = lane ? lane : owner.m_Scratch.m_Data;
      } else {
        out[i] = m_OutputPointers[i];
      }
    }
    auto clearOutputs = [&] {
      for (int o = 0; o < m_OutputCount; ++o)
        for (int c = 0; c < channels; ++c) CopyOrClear(out[o * stride + c], nullptr, n);
    };
    // The voice's pass-through: each output its input (extra outputs silent); muted or
    // without inputs, silence.
    auto passThrough = [&] {
      if (slot.Mute || m_InputCount <= 0) {
        clearOutputs();
        return;
      }
      for (int o = 0; o < m_OutputCount; ++o)
        for (int c = 0; c < channels; ++c)
          CopyOrClear(out[o * stride + c], o < m_InputCount ? in[o * stride + c] : nullptr, n);
    };

    const bool bypassed = module.IsBypassed();
    if (slot.DWB && bypassed) {
      // As on the block road: bypassed without running, the lanes pass.
      passThrough();
      answer = 1;
      return;
    }
    if (!record || !record->m_Created) {
      passThrough();
      answer = 0;
      return;
    }
    module.Full_Process_MIDIState(owner.m_MIDIState);
    if (module.IsBypassed()) {
      passThrough();
      answer = 0;
      return;
    }
    answer = module.Full_ProcessVoice(info, record, m_InputBuses > 0 ? in : nullptr, out, n, ownBuffers);
    if (slot.Mute) clearOutputs();
  });
  return answer;
}
