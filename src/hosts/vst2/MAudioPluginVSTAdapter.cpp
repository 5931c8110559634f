#include "hosts/vst2/MAudioPluginVSTAdapter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "hosts/MHostParameterQuestion.h"
#include "hosts/MHostText.h"
#include "io/MBuffer.h"
#include "io/MFile.h"
#include "kernel/MChar.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "params/MParameter.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MEventGate.h"
#include "plugin/MMainThread.h"
#include "platform/spinlock/AudioThreadGuard.h"

namespace Vst2 {
namespace {

constexpr int kMaxTablePointers = 1024;
constexpr int kHostTextSize = 256;

bool IsDigit(MChar c) { return c >= '0' && c <= '9'; }

MStringT<60> Widen(const char* text) {
  MStringT<60> result;
  if (text) result.AppendString(text, static_cast<int>(std::strlen(text)));
  return result;
}

// The event pointers sit after the block's two header words; the record declares two
// slots, so they are reached by address rather than through the declared array.
VstEvent* EventAt(const VstEvents* events, int index) {
  VstEvent* const* list =
      reinterpret_cast<VstEvent* const*>(reinterpret_cast<const char*>(events) + offsetof(VstEvents, events));
  return list[index];
}

}  // namespace

MAudioPluginVSTAdapter::MAudioPluginVSTAdapter(AudioMasterCallback host, MAudioPlugin* plugin, int32_t uniqueID)
    : AudioEffectX(host, 1, 0) {
  // The interface's timer runs on the message thread from here on: binding the plug-in is
  // main-thread work, also when the adapter is made outside the library's entry.
  MMainLockGuard mainLock;
  bool acquired = false;
  try {
    MMainThread::Acquire();
    acquired = true;
    // Room for a busy block's MIDI, so queueing on the audio thread does not allocate.
    m_Outgoing.reserve(kMIDIQueueCapacity);
    m_OutgoingSending.reserve(kMIDIQueueCapacity);
    m_EventBlock.reserve(2 + kMIDIQueueCapacity);
    setEditor(new MEditor(*this));
    SetPlugin(*plugin, MStringT<60>("VST"));
    setNumParams(plugin->GetParameterCount());
    m_HostValues.Resize(plugin->GetParameterCount());
    MHostTakeLoadedValues(plugin, m_HostValues);
    const int32_t hostVersion = getMasterVersion();

    // The host's own name; its buffer is ours and bounded whatever the host writes.
    char product[kHostTextSize] = {};
    CallHost(audioMasterGetProductString, 0, 0, product);
    product[kHostTextSize - 1] = 0;
    m_HostInfo.m_HostName = Widen(product);
    m_OfflineAllowed =
        MStringT<60>::CompareStrings(m_HostInfo.m_HostName, 0, MStringT<60>("Dream II"), 0, 2147483647) != 0;

    if (hostVersion <= 2299 && plugin->m_InputBusCount >= 1) plugin->m_Features.m_MaxChannels = 2;
    int channelsPerBus = plugin->m_Features.m_MaxChannels;
    if (MAudioPlugin::SurroundActivated.load() != 1 && MAudioPlugin::AmbisonicsActivated.load() != 1 &&
        (plugin->m_ChannelLayoutFlags & (uint64_t(1) << 9)) == 0) {
      plugin->m_Features.m_MaxChannels = channelsPerBus = 2;
    }

    BuildPinNames(m_InputPinNames, plugin->m_InputBusCount, true, channelsPerBus);
    BuildPinNames(m_OutputPinNames, plugin->m_OutputBusCount, false, channelsPerBus);

    m_HostInputCount = plugin->m_InputBusCount * channelsPerBus;
    m_HostOutputCount = plugin->m_OutputBusCount * channelsPerBus;
    m_Direct = true;
    m_HostInputChannels = m_HostOutputChannels = channelsPerBus;
    plugin->m_FullChannels = channelsPerBus;

    setNumInputs(hostVersion > 99 ? m_HostInputCount : (m_HostInputCount < 3 ? 2 : m_HostInputCount));
    setNumOutputs(m_HostOutputCount);
    setUniqueID(uniqueID);
    canProcessReplacing(true);
    programsAreChunks(true);
    isSynth(ReceivesMIDI() && plugin->m_InputBusCount == 0);
    ReportLatency(plugin->GetLatencyToReportToDAW());
  } catch (MException& exception) {
    MShowMessageBox(exception.m_Message);
  } catch (...) {
    Stop();
    if (acquired) MMainThread::Release();
    // A plug-in never bound (no message thread for it, or no memory) is still ours alone.
    if (!GetPlugin()) {
      plugin->DestroyPlugin();
      delete plugin;
    }
    throw;
  }
  InterfaceInitialized();
}

MAudioPluginVSTAdapter::~MAudioPluginVSTAdapter() {
  // effClose holds it already; a teardown from elsewhere holds it as well, so no pass of
  // the message thread runs while the plug-in goes.
  MMainLockGuard mainLock;
  // The interface's timer calls into this object: it ends before any of it goes.
  Stop();
  // While this object is still whole for the plug-in's teardown.
  TearDown();
  MMainThread::Release();
}

bool MAudioPluginVSTAdapter::ReceivesMIDI() {
  return GetPlugin() && GetPlugin()->m_ReceivesMIDI;
}

bool MAudioPluginVSTAdapter::SendsMIDI() {
  return GetPlugin() && GetPlugin()->m_SendsMIDI;
}

void MAudioPluginVSTAdapter::BuildPinNames(MStringList& names, int buses, bool input, int channelsPerBus) {
  for (int bus = 0; bus < buses; ++bus) {
    MStringT<60> stem = input ? GetPlugin()->GetInputBusName(bus) : GetPlugin()->GetOutputBusName(bus);
    // "In 2" followed by a bare channel number would read as "In 21".
    if (stem.GetLength() > 0 && IsDigit(stem[stem.GetLength() - 1])) stem << " ch ";
    else stem << " ";
    for (int channel = 1; channel <= channelsPerBus; ++channel) {
      MStringT<60> pin(stem);
      MStringT<60> number;
      number.InitializeInt(channel, 10, 1, MChar(' '));
      pin << number;
      names.Add(pin);
    }
  }
}

// ---- Set-up -------------------------------------------------------------------------------------

void MAudioPluginVSTAdapter::UpdateOffline() {
  SetOffline(getCurrentProcessLevel() == kVstProcessLevelOffline && m_OfflineAllowed);
}

void MAudioPluginVSTAdapter::setSampleRate(float rate) {
  AudioEffect::setSampleRate(rate);
  MEntryGuard("MAudioPluginVSTAdapter::setSampleRate", [&] {
    if (!GetPlugin()) return;
    UpdateOffline();
    if (rate > 100) {
      SetSampleRate(rate);
      SetUpOnMainThread();
    }
  });
}

void MAudioPluginVSTAdapter::SetUpOnMainThread() {
  // Covers every reset asked for until now, and a set-up left to the timer (a failing
  // set-up too: the blocks must not stay silent for good).
  m_SetupDue.store(false, std::memory_order_release);
  m_ResetAsked.store(false, std::memory_order_release);
  Setup(0);
  m_SetUp.store(true, std::memory_order_release);
  m_PlayedSinceSetup.store(false, std::memory_order_release);
}

void MAudioPluginVSTAdapter::resume() {
  MEntryGuard("MAudioPluginVSTAdapter::resume", [&] {
    if (!GetPlugin()) return;
    char receive[] = "receiveVstMidiEvent";
    if (IsSynthFlagSet() || canDo(receive) == 1) wantEvents(1);
    if (!IsOnMainThread()) {
      ResumeOffMainThread();
      return;
    }
    UpdateOffline();
    SetUpOnMainThread();
  });
}

void MAudioPluginVSTAdapter::ResumeOffMainThread() {
  // [audio-thread] A set-up waits for the plug-in's locks and allocates: none runs here.
  // With the layout and rate of the last set-up the next block resets the processing state
  // instead, which leaves it as that set-up would (the rendering mode the block takes
  // itself); a new channel layout, rooms without memory or no set-up yet are set up on the
  // main thread, by the interface's timer, and the blocks until then clear their outputs.
  const MAudioPlugin& plugin = *GetPlugin();
  const int channels = std::max(m_HostInputChannels, m_HostOutputChannels);
  if (!m_SetUp.load(std::memory_order_acquire) || channels != plugin.m_FullChannels || AreRoomsUnbacked()) {
    m_SetupDue.store(true, std::memory_order_release);
    return;
  }
  AskForReset();
}

void MAudioPluginVSTAdapter::AskForReset() {
  // A plug-in that played nothing since its last set-up or reset is what a reset leaves.
  if (m_PlayedSinceSetup.load(std::memory_order_acquire)) m_ResetAsked.store(true, std::memory_order_release);
}

int32_t MAudioPluginVSTAdapter::stopProcess() {
  m_ProcessStopped.store(true, std::memory_order_release);
  return 0;
}

int32_t MAudioPluginVSTAdapter::startProcess() {
  // Hosts send it at a transport start, after a stop: the render starts afresh, as a VST3
  // switch of processing does (no tail of what played before the jump).
  if (m_ProcessStopped.exchange(false, std::memory_order_acq_rel)) AskForReset();
  return 0;
}

void MAudioPluginVSTAdapter::OnTimer() {
  MAudioPluginInterface::OnTimer();
  // A resume off the main thread that needs a set-up.
  if (GetPlugin() && m_SetupDue.load(std::memory_order_acquire))
    MEntryGuard("MAudioPluginVSTAdapter::OnTimer", [&] { SetUpOnMainThread(); });
}

bool MAudioPluginVSTAdapter::setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output) {
  return MGuardedCall("MAudioPluginVSTAdapter::setSpeakerArrangement", false, [&] {
    MAudioPlugin* plugin = GetPlugin();
    // Hosts pass both; one alone gives no layout to check against.
    if (!plugin || !input || !output) return false;
    const int M = plugin->m_Features.m_MaxChannels;
    const int inBuses = plugin->m_InputBusCount, outBuses = plugin->m_OutputBusCount;
    if (input->numChannels < 0 || output->numChannels < 0) return false;
    if (input->numChannels > inBuses * M || output->numChannels > outBuses * M) return false;
    m_HostInputCount = inBuses > 0 ? input->numChannels : 0;
    m_HostOutputCount = output->numChannels;
    m_Direct = m_HostInputCount == inBuses * M && m_HostOutputCount == outBuses * M;
    SetChannels(std::min(m_HostInputCount, M), std::max(1, std::min(m_HostOutputCount, M)));
    return true;
  });
}

bool MAudioPluginVSTAdapter::getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) {
  if (input) *input = nullptr;
  if (output) *output = nullptr;
  return false;
}

bool MAudioPluginVSTAdapter::GetPinProperties(int32_t index, VstPinProperties* properties, int buses,
                                              const MStringList& names) {
  MAudioPlugin* plugin = GetPlugin();
  if (!plugin || !properties) return false;
  const int M = plugin->m_Features.m_MaxChannels;
  if (index < 0 || index >= buses * M) return false;
  MWriteHostText(index < names.GetCount() ? names[index] : MStringT<60>(), properties->label, kVstMaxLabelLen - 1);
  switch (M) {
    case 1:
      properties->flags = kVstPinIsActive;
      properties->arrangementType = kSpeakerArrMono;
      break;
    case 2:
      properties->flags = kVstPinIsActive | kVstPinIsStereo;
      properties->arrangementType = kSpeakerArrStereo;
      break;
    case 8:
      properties->flags = kVstPinIsActive | kVstPinUseSpeaker;
      properties->arrangementType = kSpeakerArr80Music;
      break;
    default:
      properties->flags = kVstPinIsActive | kVstPinUseSpeaker;
      properties->arrangementType = kSpeakerArrUserDefined;
      break;
  }
  return true;
}

bool MAudioPluginVSTAdapter::getInputProperties(int32_t index, VstPinProperties* properties) {
  return MGuardedCall("MAudioPluginVSTAdapter::getInputProperties", false, [&] {
    return GetPlugin() && GetPinProperties(index, properties, GetPlugin()->m_InputBusCount, m_InputPinNames);
  });
}

bool MAudioPluginVSTAdapter::getOutputProperties(int32_t index, VstPinProperties* properties) {
  return MGuardedCall("MAudioPluginVSTAdapter::getOutputProperties", false, [&] {
    return GetPlugin() && GetPinProperties(index, properties, GetPlugin()->m_OutputBusCount, m_OutputPinNames);
  });
}

bool MAudioPluginVSTAdapter::getEffectName(char* text) {
  return MGuardedCall("MAudioPluginVSTAdapter::getEffectName", false, [&] {
    if (!GetPlugin()) return false;
    MWriteHostText(GetPlugin()->GetPluginNameVisual(), text, kVstMaxEffectNameLen);
    return true;
  });
}

bool MAudioPluginVSTAdapter::getProductString(char* text) {
  return MGuardedCall("MAudioPluginVSTAdapter::getProductString", false, [&] {
    if (!GetPlugin()) return false;
    MWriteHostText(GetPlugin()->GetPluginNameVisual(), text, kVstMaxProductStrLen - 1);
    return true;
  });
}

bool MAudioPluginVSTAdapter::getVendorString(char* text) {
  return MGuardedCall("MAudioPluginVSTAdapter::getVendorString", false, [&] {
    MWriteHostText(Widen(MCompany), text, kVstMaxVendorStrLen - 1);
    return true;
  });
}

int32_t MAudioPluginVSTAdapter::canDo(char* text) {
  if (!text) return 0;
  auto is = [text](const char* what) { return std::strcmp(text, what) == 0; };
  if (is("receiveVstEvents") || is("receiveVstEvent") || is("receiveVstMidiEvents") || is("receiveVstMidiEvent"))
    return ReceivesMIDI() ? 1 : -1;
  if (is("sendVstEvents") || is("sendVstEvent") || is("sendVstMidiEvents") || is("sendVstMidiEvent"))
    return SendsMIDI() ? 1 : -1;
  if (is("midiProgramNames") || is("plugAsChannelInsert") || is("canMono") || is("plugAsSend") ||
      is("receiveVstTimeInfo"))
    return 1;
  if (is("bypass")) return -1;
  return 0;
}

// ---- Processing -----------------------------------------------------------------------------------

void MAudioPluginVSTAdapter::ReadTransport(bool offline) {
  MMIDIState& transport = m_Transport;
  transport.Reset();
  const VstTimeInfo* time = getTimeInfo(kTimeInfoRequest);
  if (!time) return;
  // Offline, a position of 0 is what hosts send when they have none.
  if (!(offline && !(time->samplePos - 1e-10 > 0))) transport.m_SamplePosition = std::nearbyint(time->samplePos);
  if ((time->flags & kVstTempoValid) && time->tempo > 1) transport.m_Tempo = time->tempo;
  if ((time->flags & kVstPpqPosValid) && !(offline && !(time->ppqPos - 1e-10 > 0)))
    transport.m_PositionInBeats = time->ppqPos;
  int denominator = 4;
  if ((time->flags & kVstTimeSigValid) && time->timeSigNumerator != 0) {
    transport.m_Numerator = time->timeSigNumerator;
    transport.m_Denominator = time->timeSigDenominator;
    denominator = time->timeSigDenominator;
  }
  if (time->flags & kVstBarsValid) {
    // Bar starts snap to the signature's unit: quarters for x/4, eighths for x/8.
    int q = denominator / 4;
    if (q < 2) q = 1;
    const int32_t units = static_cast<int32_t>(std::nearbyint(time->barStartPos * q));
    transport.m_BarStartInBeats = static_cast<double>(units) / q;
  }
  if (time->cycleEndPos - 1e-10 > time->cycleStartPos) {
    transport.m_LoopStart = time->cycleStartPos;
    transport.m_LoopEnd = time->cycleEndPos;
  }
  if (offline || (time->flags & kVstTransportPlaying)) transport.m_Flags |= MMIDIState::kPlaying;
}

void MAudioPluginVSTAdapter::processReplacing(float** inputs, float** outputs, int32_t frames) {
  if (!outputs || frames <= 0) return;
  MEntryGuard("MAudioPluginVSTAdapter::processReplacing", [&] {
    GLARVEX_AUDIO_THREAD_SCOPE();
    MAudioPlugin* plugin = GetPlugin();
    if (!plugin) return;
    const bool offline = getCurrentProcessLevel() == kVstProcessLevelOffline && m_OfflineAllowed;
    // A change between offline and real-time rendering starts the render afresh: this block
    // resets the processing state before it takes its events (no set-up here: it would
    // wait for the plug-in's locks and allocate on the host's audio thread).
    if (plugin->SetOfflineFromProcessing(offline)) m_ResetDue = true;
    // A resume off the main thread or a transport start asked for a reset: the block starts
    // from what a set-up leaves, before it takes its own events.
    if (m_ResetAsked.load(std::memory_order_acquire) && m_ResetAsked.exchange(false, std::memory_order_acq_rel))
      m_ResetDue = true;
    if (m_ResetDue && ResetForProcessing()) {
      m_ResetDue = false;
      m_PlayedSinceSetup.store(false, std::memory_order_release);
    }
    ReadTransport(offline);
    ProcessNotes();
    if (m_ResetDue || m_SetupDue.load(std::memory_order_acquire)) {
      // A set-up or a grid change holds a lock, or a set-up is due on the main thread: nothing
      // of the state before the change is heard, and the events wait for the first block
      // that plays.
      for (int32_t c = 0; c < m_HostOutputCount; ++c)
        if (outputs[c]) std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frames));
      SendNotes();
      return;
    }

    if (!m_PlayedSinceSetup.load(std::memory_order_relaxed)) m_PlayedSinceSetup.store(true, std::memory_order_release);
    const int inBuses = plugin->m_InputBusCount, outBuses = plugin->m_OutputBusCount;
    // The engine reads inBuses x its input channel count pointers: the host's arrays
    // serve only when they hold exactly that many.
    const int inStride = m_HostInputChannels, outStride = m_HostOutputChannels;
    if (m_Direct && m_HostInputCount == inBuses * inStride && m_HostOutputCount == outBuses * outStride) {
      ProcessAudio(inputs, outputs, frames);
    } else {
      if (inBuses * inStride > kMaxTablePointers || outBuses * outStride > kMaxTablePointers) return;
      float* inTable[kMaxTablePointers];
      float* outTable[kMaxTablePointers];
      const int H = plugin->m_FullChannels;
      // Walks the host's channels bus by bus; a bus whose first host channel is missing gets
      // nulls (the engine reads silence or writes to its discard buffer there). No host
      // index at or past the host's count is ever read.
      auto remap = [H](float** host, int hostCount, int buses, int stride, float** table) {
        int s = 0;
        for (int bus = 0; bus < buses; ++bus) {
          float** entries = table + bus * stride;
          if (host && s < hostCount && host[s]) {
            float* last = nullptr;
            const int repeats = std::min(H, stride);
            int k = 0;
            for (; k < repeats; ++k) {
              const int i = std::min(s, hostCount - 1);
              last = host[i];
              entries[k] = last;
              s = i + 1;
            }
            for (; k < stride; ++k) entries[k] = last;
          } else {
            for (int k = 0; k < stride; ++k) entries[k] = nullptr;
            s += H;
          }
        }
      };
      remap(inputs, m_HostInputCount, inBuses, inStride, inTable);
      remap(outputs, m_HostOutputCount, outBuses, outStride, outTable);
      ProcessAudio(inBuses > 0 ? inTable : nullptr, outTable, frames);
    }
    SendNotes();
  });
}

bool MAudioPluginVSTAdapter::processEvents(VstEvents* events) {
  if (!events || events->numEvents <= 0) return true;
  MEntryGuard("MAudioPluginVSTAdapter::processEvents", [&] {
    GLARVEX_AUDIO_THREAD_SCOPE();
    uint32_t write = m_IncomingWrite.load(std::memory_order_relaxed);
    const uint32_t read = m_IncomingRead.load(std::memory_order_acquire);
    for (int i = 0; i < events->numEvents; ++i) {
      const VstEvent* event = EventAt(events, i);
      if (!event || event->type != kVstMidiType) continue;
      // Beyond the ring's room events are dropped rather than allocated for.
      if (write - read >= kMIDIQueueCapacity) break;
      std::memcpy(&m_Incoming[write % kMIDIQueueCapacity], event, sizeof(VstMidiEvent));
      ++write;
    }
    m_IncomingWrite.store(write, std::memory_order_release);
  });
  return true;
}

void MAudioPluginVSTAdapter::ProcessNotes() {
  // [audio-thread] Takes what processEvents wrote so far; a later write waits for the next
  // block.
  uint32_t read = m_IncomingRead.load(std::memory_order_relaxed);
  const uint32_t write = m_IncomingWrite.load(std::memory_order_acquire);
  if (read == write) return;
  MAudioPlugin* plugin = GetPlugin();
  for (; read != write; ++read) {
    VstMidiEvent& event = m_Incoming[read % kMIDIQueueCapacity];
    plugin->ScheduleMIDIEvent(event.deltaFrames, event.midiData);
  }
  m_IncomingRead.store(read, std::memory_order_release);
}

void MAudioPluginVSTAdapter::GenerateMIDIEvent(int offset, char* bytes) {
  if (!bytes) return;
  VstMidiEvent event{};
  event.type = kVstMidiType;
  event.byteSize = sizeof(VstMidiEvent);
  event.deltaFrames = offset;
  std::memcpy(event.midiData, bytes, 4);
  // [audio-thread] Never waits and never grows the queue: a busy lock or a full queue drops
  // the message.
  MTryLocker locker(m_OutgoingLock);
  if (locker.IsHeld() && m_Outgoing.size() < kMIDIQueueCapacity) m_Outgoing.push_back(event);
}

void MAudioPluginVSTAdapter::SendNotes() {
  // [audio-thread] A busy lock leaves the queue for the next block.
  {
    MTryLocker locker(m_OutgoingLock);
    if (!locker.IsHeld() || m_Outgoing.empty()) return;
    std::swap(m_Outgoing, m_OutgoingSending);
  }
  const int count = static_cast<int>(m_OutgoingSending.size());
  // Two header words (count, reserved), then at least the two declared pointer slots.
  m_EventBlock.assign(2 + static_cast<size_t>(std::max(count, 2)), 0);
  VstEvents* block = reinterpret_cast<VstEvents*>(m_EventBlock.data());
  block->numEvents = count;
  block->reserved = 0;
  for (int i = 0; i < count; ++i) m_EventBlock[2 + i] = reinterpret_cast<std::uintptr_t>(&m_OutgoingSending[i]);
  if (getAudioMaster()) sendVstEventsToHost(block);
  m_OutgoingSending.clear();
}

// ---- Parameters ---------------------------------------------------------------------------------------

void MAudioPluginVSTAdapter::setParameter(int32_t index, float value) {
  MEntryGuard("MAudioPluginVSTAdapter::setParameter", [&] {
    // Hosts automate from their audio thread.
    GLARVEX_AUDIO_THREAD_SCOPE();
    MAudioPlugin* plugin = GetPlugin();
    // An echo of our own automation message, from inside it on this thread: the engine
    // already has the value. While the message thread reports a change, a call from the
    // host's own threads is no echo but the host's newer value, and is taken.
    if (!plugin || IsReportingOnThisThread()) return;
    // Offline, between the blocks of a render: the change meets the queue as in every
    // render of it (see the VST3 adapter's blocks).
    std::optional<MEventGate::OfflineBlock> offline;
    if (MRelaxedLoad(plugin->m_Offline)) {
      MMainThread::AwaitQueueRun();
      offline.emplace();
    }
    const double v = std::isnan(value) ? 1.0 : std::clamp(static_cast<double>(value), 0.0, 1.0);
    double before = 0.0;
    bool known = false;
    {
      MHostParameterQuestion question(plugin);
      if (MParameter* parameter = question.Get(index)) {
        before = parameter->GetParameterEdited();
        known = true;
      }
    }
    // The host reads back what it set until the plug-in's own value moves past it; a point
    // the plug-in dropped leaves the plug-in's value as the answer.
    if (!plugin->ProcessHostAutomationRequest(2147483647, index, v)) return;
    if (known) m_HostValues.Set(index, v, before);
    else m_HostValues.Set(index, v);
  });
}

float MAudioPluginVSTAdapter::getParameter(int32_t index) {
  return MGuardedCall("MAudioPluginVSTAdapter::getParameter", 0.0f, [&] {
    MHostParameterQuestion question(GetPlugin());
    if (MParameter* parameter = question.Get(index))
      return static_cast<float>(m_HostValues.Answer(index, parameter->GetParameterEdited()));
    // The plug-in cannot answer now (its parameter lock is held elsewhere): the host's own
    // value while one stands, else the last answer (after a load, the loaded value).
    double host = 0.0;
    return m_HostValues.Peek(index, host) ? static_cast<float>(host) : 0.0f;
  });
}

void MAudioPluginVSTAdapter::getParameterName(int32_t index, char* text) {
  if (!text) return;
  text[0] = 0;
  MEntryGuard("MAudioPluginVSTAdapter::getParameterName", [&] {
    MStringT<60> name;
    {
      MHostParameterQuestion question(GetPlugin());
      if (question.Get(index)) name = GetPlugin()->GetParameterIDForHost(index, 0);
    }
    MWriteHostText(name.GetSmartShortened(24), text, 24);
  });
}

void MAudioPluginVSTAdapter::getParameterDisplay(int32_t index, char* text) {
  if (!text) return;
  text[0] = 0;
  MEntryGuard("MAudioPluginVSTAdapter::getParameterDisplay", [&] {
    MHostParameterQuestion question(GetPlugin());
    if (MParameter* parameter = question.Get(index)) MWriteHostText(parameter->GetParameterValueText(), text, kVstMaxParamStrLen);
  });
}

void MAudioPluginVSTAdapter::getParameterLabel(int32_t index, char* text) {
  if (!text) return;
  text[0] = 0;
  MEntryGuard("MAudioPluginVSTAdapter::getParameterLabel", [&] {
    MHostParameterQuestion question(GetPlugin());
    if (MParameter* parameter = question.Get(index)) MWriteHostText(parameter->GetParameterUnitsName(), text, kVstMaxParamStrLen);
  });
}

int32_t MAudioPluginVSTAdapter::getAutomationState() {
  return MGuardedCall("MAudioPluginVSTAdapter::getAutomationState", 0, [&] {
    if (!GetPlugin()) return 0;
    MLockerT<1> locker(GetPlugin()->m_ParameterLock, true, 1);
    return GetPlugin()->GetParameterCount() > 0 ? 4 : 0;
  });
}

void MAudioPluginVSTAdapter::getProgramName(char* text) {
  if (!text) return;
  text[0] = 0;
  MEntryGuard("MAudioPluginVSTAdapter::getProgramName", [&] {
    if (!GetPlugin()) return;
    MStringT<60> name = GetPlugin()->GetCurrentPresetName();
    // "Bank~Preset" names show only the preset's part.
    const int tilde = name.SearchFromEndT(MStringT<60>("~"), 2147483647);
    if (tilde >= 0) name.Delete(0, tilde + 1);
    MWriteHostText(name.GetSubString(0, 23), text, kVstMaxProgNameLen);
  });
}

int32_t MAudioPluginVSTAdapter::getMidiKeyName(int32_t channel, MidiKeyName* keyName) {
  return MGuardedCall("MAudioPluginVSTAdapter::getMidiKeyName", 0, [&] {
    if (!GetPlugin() || !keyName) return 0;
    MStringT<60> name;
    if (!GetPlugin()->GetKeyName(channel, keyName->thisKeyNumber, name)) return 0;
    MWriteHostText(name.GetSmartShortened(kVstMaxNameLen - 1), keyName->keyName, kVstMaxNameLen - 1);
    return 1;
  });
}

// ---- State chunk ----------------------------------------------------------------------------------------

int32_t MAudioPluginVSTAdapter::getChunk(void** data, bool) {
  if (data) *data = nullptr;
  return MGuardedCall("MAudioPluginVSTAdapter::getChunk", 0, [&] {
    if (!data || !GetPlugin()) return 0;
    m_ChunkStream.Clear();
    SaveSettings(m_ChunkStream);
    if (m_ChunkStream.m_Size <= 0 || m_ChunkStream.m_Size > 2147483647) return 0;
    *data = m_ChunkStream.m_Data;
    return static_cast<int32_t>(m_ChunkStream.m_Size);
  });
}

int32_t MAudioPluginVSTAdapter::setChunk(void* data, int32_t byteCount, bool) {
  return MGuardedCall("MAudioPluginVSTAdapter::setChunk", 0, [&] {
    if (!data || byteCount <= 0 || !GetPlugin()) return 0;
    MBuffer buffer;
    buffer.Attach(data, byteCount);
    // What the host sets while the load runs (on its audio thread) is newer than the load.
    m_HostValues.BeginLoad();
    if (!LoadSettings(buffer)) return 0;
    MHostTakeLoadedValues(GetPlugin(), m_HostValues);
    return 1;
  });
}

// ---- Engine side --------------------------------------------------------------------------------------

// Each host call below is held back while an offline block waits for the message thread
// (MMainThread::HostCall) and made at the timer's next tick.
void MAudioPluginVSTAdapter::StartAutomation(int index) {
  MMainThread::HostCall call;
  if (!HoldHostCall(call.IsHeld(), kHeldBegin, index)) beginEdit(index);
}

void MAudioPluginVSTAdapter::FinishAutomation(int index) {
  MMainThread::HostCall call;
  if (!HoldHostCall(call.IsHeld(), kHeldEnd, index)) endEdit(index);
}

void MAudioPluginVSTAdapter::SendParameterToHost(int index, double value) {
  if (!GetPlugin()) return;
  MMainThread::HostCall call;
  if (HoldHostCall(call.IsHeld(), kHeldPerform, index, value)) return;
  // The host calls our setParameter back inside this call, on this thread: it is dropped.
  AutomationReport report(*this);
  setParameterAutomated(index, static_cast<float>(value));
}

void MAudioPluginVSTAdapter::PerformAutomation(int index, double value) {
  MEntryGuard("MAudioPluginVSTAdapter::PerformAutomation", [&] { SendParameterToHost(index, value); });
}

void MAudioPluginVSTAdapter::ChangeParameterValue(int index, double value) {
  MEntryGuard("MAudioPluginVSTAdapter::ChangeParameterValue", [&] { SendParameterToHost(index, value); });
}

void MAudioPluginVSTAdapter::ReportLatency(int samples) {
  MEntryGuard("MAudioPluginVSTAdapter::ReportLatency", [&] {
    MAudioPluginInterface::ReportLatency(samples);
    setInitialDelay(samples);
    MMainThread::HostCall call;
    if (!HoldHostCall(call.IsHeld(), kHeldLatency, samples)) ioChanged();
  });
}

void MAudioPluginVSTAdapter::UpdateParameterNames() {
  MEntryGuard("MAudioPluginVSTAdapter::UpdateParameterNames", [&] {
    MMainThread::HostCall call;
    if (!HoldHostCall(call.IsHeld(), kHeldNames)) updateDisplay();
  });
}

void MAudioPluginVSTAdapter::NotifyPresetChanged() {
  MEntryGuard("MAudioPluginVSTAdapter::NotifyPresetChanged", [&] {
    MMainThread::HostCall call;
    if (!HoldHostCall(call.IsHeld(), kHeldPreset)) updateDisplay();
  });
}

}  // namespace Vst2

// ---- Entries ------------------------------------------------------------------------------------------

extern "C" Vst2::AudioEffect* MVST2DispatchCreateInstance(const char* identity, const char* secondIdentity,
                                                          int32_t uniqueID, Vst2::AudioMasterCallback host) {
  Vst2::AudioEffect* effect = nullptr;
  MMainLockGuard mainLock;
  MEntryGuard("VST Plugin main", [&] {
    const MStringT<60> first = Vst2::Widen(identity);
    const MStringT<60> second = Vst2::Widen(secondIdentity);
    MDLLEXPORTENTER(first);
    MPluginCreateParams params{MGetModuleByID(first), first, second};
    std::unique_ptr<MAudioPlugin> plugin(MAudioPlugin::CreatePlugin(params));
    if (!plugin) return;
    plugin->m_ChannelLayoutFlags &= ~(uint64_t(1) << 9);
    // The adapter owns the plug-in from its first step on.
    effect = new Vst2::MAudioPluginVSTAdapter(host, plugin.release(), uniqueID);
  });
  return effect;
}

extern "C" Vst2::AEffect* VSTPluginMain(Vst2::AudioMasterCallback host) {
  try {
    if (!host) return nullptr;
    // A host that does not answer the version question is too old for us.
    if (host(nullptr, Vst2::audioMasterVersion, 0, 0, nullptr, 0) == 0) return nullptr;
    Vst2::AudioEffect* effect =
        MVST2DispatchCreateInstance("Glarvex", "", Vst2::MAudioPluginVSTAdapter::kUniqueID, host);
    return effect ? effect->getAeffect() : nullptr;
  } catch (...) {
    return nullptr;
  }
}
