#include "hosts/vst3/MAudioPluginVST3Adapter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "hosts/MHostParameterQuestion.h"
#include "io/MBuffer.h"
#include "io/MStream.h"
#include "kernel/MException.h"
#include "params/MParameter.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MEventGate.h"
#include "plugin/MMainThread.h"
#include "platform/mach/ThreadPort.h"
#include "platform/spinlock/AudioThreadGuard.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

std::u16string ToUTF16(const MStringT<60>& text) {
  std::u16string out(static_cast<size_t>(text.GetLength()), u'\0');
  for (int i = 0; i < text.GetLength(); ++i) out[static_cast<size_t>(i)] = static_cast<char16_t>(text[i]);
  return out;
}

MStringT<60> FromUTF16(const TChar* text, int maximum) {
  std::u16string units = Steinberg::ToUTF16(text, maximum);
  MStringT<60> out;
  out.SetUnits(reinterpret_cast<const MChar*>(units.data()), static_cast<int>(units.size()));
  return out;
}

// A host's normalised value (a velocity, a pressure, a parameter point) scaled to 0..scale,
// rounded half to even as every rounding of the adapter. Values outside 0..1 and NaN are
// held to the range first: converting them unchecked to int is undefined.
int ScaleToInt(double value, double scale) {
  if (!(value > 0.0)) return 0;
  if (value > 1.0) value = 1.0;
  return static_cast<int>(std::nearbyint(value * scale));
}

// Tries the plug-in's parameter lock for one host query; the query answers its empty
// result when the lock is held elsewhere.
class ParameterLockTry : public MTryLocker {
 public:
  explicit ParameterLockTry(MAudioPlugin& plugin) : MTryLocker(plugin.m_ParameterLock) {}
};

// The number of parameters the host is shown, read under the parameter lock (set-up and
// name updates only: this one waits).
int PublishedCount(MAudioPlugin& plugin) {
  MLockerT<1> locker(plugin.m_ParameterLock, true, 1);
  return plugin.GetParameterCount();
}

// The registered parameter of a host id when it is published and registered, else null.
MParameter* PublishedParameter(MAudioPlugin& plugin, ParamID id) {
  const int index = static_cast<int>(id);
  if (id >= static_cast<ParamID>(plugin.GetParameterCount()) || index >= plugin.GetRegistryCount()) return nullptr;
  MAudioPluginBase::MAutomaton* automaton = plugin.GetAutomaton(index);
  return automaton ? automaton->m_Parameter : nullptr;
}

// The plug-in's own edited value of a published id, for the host values' bookkeeping; false
// when the parameter lock is held elsewhere or the id is not published.
bool EditedValue(MAudioPlugin& plugin, ParamID id, double& value) {
  ParameterLockTry lock(plugin);
  MParameter* parameter = lock.IsHeld() ? PublishedParameter(plugin, id) : nullptr;
  if (!parameter) return false;
  value = parameter->GetParameterEdited();
  return true;
}

int32 StepCountOf(MParameter& parameter) {
  const int count = parameter.GetParameterValueCount();
  return count < 2 ? 0 : count - 1;
}

}  // namespace

MAudioPluginVST3Adapter::MAudioPluginVST3Adapter(MAudioPlugin& plugin) : m_HostThread(PlatformCurrentThreadPort()) {
  MMainLockGuard mainLock;
  bool acquired = false;
  try {
    MMainThread::Acquire();
    acquired = true;
    SetPlugin(plugin, "VST3");
  } catch (...) {
    Stop();
    if (acquired) MMainThread::Release();
    // A plug-in never bound (no message thread for it) is still ours alone.
    if (!GetPlugin()) {
      plugin.DestroyPlugin();
      delete &plugin;
    }
    throw;
  }
}

MAudioPluginVST3Adapter::~MAudioPluginVST3Adapter() {
  // Held for the whole teardown: the last release may come from any host thread, and no
  // pass of the message thread may run while the plug-in goes.
  MMainLockGuard mainLock;
  // The interface's timer calls into this object: it ends before any of it goes.
  Stop();
  // A view the host still holds outlives us: it lets go of its frame and forgets us.
  if (m_EditorView) m_EditorView->ForgetAdapter();
  m_EditorView = nullptr;
  // The handler is the host's: it must not be reached from the plug-in's teardown.
  if (m_ComponentHandler) m_ComponentHandler->release();
  m_ComponentHandler = nullptr;
  // Here, not in the interface's destructor: this object is still whole for the plug-in's
  // teardown, and the lock above is still held.
  TearDown();
  m_EventOutputs.Clear();
  m_EventInputs.Clear();
  m_AudioOutputs.Clear();
  m_AudioInputs.Clear();
  MMainThread::Release();
}

// ---- FUnknown -------------------------------------------------------------------------------------

tresult MAudioPluginVST3Adapter::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  auto answer = [obj](FUnknown* face) {
    face->addRef();
    *obj = face;
    return kResultOk;
  };
  // Component and controller are one object: nothing needs connecting.
  if (IConnectionPoint::iid.Equals(iid)) {
    *obj = nullptr;
    return kNoInterface;
  }
  if (IComponent::iid.Equals(iid)) return answer(static_cast<IComponent*>(this));
  if (IAudioProcessor::iid.Equals(iid)) return answer(static_cast<IAudioProcessor*>(this));
  if (IMidiMapping::iid.Equals(iid)) return answer(static_cast<IMidiMapping*>(this));
  if (ChannelContext::IInfoListener::iid.Equals(iid)) return answer(static_cast<ChannelContext::IInfoListener*>(this));
  return EditControllerEx1::queryInterface(iid, obj);
}

bool MAudioPluginVST3Adapter::isTypeOf(const char* name, bool askBase) const {
  if (!name) return false;
  if (std::string(name) == "MAudioPluginVST3Adapter") return true;
  return askBase && EditControllerEx1::isTypeOf(name, true);
}

// ---- Component ------------------------------------------------------------------------------------

tresult MAudioPluginVST3Adapter::initialize(FUnknown* context) {
  MMainLockGuard mainLock;
  NoteHostThread();
  if (m_Initialized) return kResultOk;
  const tresult base = EditControllerEx1::initialize(context);
  if (base == kResultFalse) return kResultOk;
  if (base != kResultOk) return base;
  m_Initialized = true;
  MAudioPlugin& plugin = *GetPlugin();
  MEntryGuard("MAudioPluginVST3Adapter::initialize", [&] {
    void* application = nullptr;
    if (context && context->queryInterface(IHostApplication::iid.Data(), &application) == kResultOk && application) {
      auto* host = static_cast<IHostApplication*>(application);
      String128 name{};
      if (host->getName(name) == kResultOk) m_HostInfo.m_HostName = FromUTF16(name, 128);
      host->release();
    }
  });
  m_InputArrangement = m_OutputArrangement = SpeakerArr::kStereo;
  SetChannels(2, 2);
  MEntryGuard("MAudioPluginVST3Adapter::initialize", [&] {
    BuildAudioBusses();
    m_EventInputs.Clear();
    m_EventOutputs.Clear();
    if (plugin.m_ReceivesMIDI)
      m_EventInputs.Add(std::make_unique<EventBus>(u"Midi In", kMain, kDefaultActive, 16));
    if (plugin.m_SendsMIDI)
      m_EventOutputs.Add(std::make_unique<EventBus>(u"Midi Out", kMain, kDefaultActive, 16));
    InitializeEditController();
    Setup(false);
    RefreshTail();
  });
  // The audio thread only ever appends within this capacity.
  m_OutgoingEvents.reserve(kMaxOutgoingEvents);
  m_HandedOutEvents.reserve(kMaxOutgoingEvents);
  InterfaceInitialized();
  return kResultOk;
}

tresult MAudioPluginVST3Adapter::terminate() {
  MMainLockGuard mainLock;
  m_Initialized = false;
  return EditControllerEx1::terminate();
}

void MAudioPluginVST3Adapter::BuildAudioBusses() {
  MAudioPlugin& plugin = *GetPlugin();
  m_AudioInputs.Clear();
  m_AudioOutputs.Clear();
  for (int i = 0; i < plugin.m_InputBusCount; ++i)
    m_AudioInputs.Add(std::make_unique<AudioBus>(ToUTF16(plugin.GetInputBusName(i)), i == 1 ? kAux : kMain,
                                                 kDefaultActive, m_InputArrangement));
  for (int i = 0; i < plugin.m_OutputBusCount; ++i)
    m_AudioOutputs.Add(
        std::make_unique<AudioBus>(ToUTF16(plugin.GetOutputBusName(i)), kMain, kDefaultActive, m_OutputArrangement));
}

BusList* MAudioPluginVST3Adapter::GetBusList(MediaType type, BusDirection dir) {
  if (type == kAudio) return dir == kInput ? &m_AudioInputs : dir == kOutput ? &m_AudioOutputs : nullptr;
  if (type == kEvent) return dir == kInput ? &m_EventInputs : dir == kOutput ? &m_EventOutputs : nullptr;
  return nullptr;
}

int32 MAudioPluginVST3Adapter::getBusCount(MediaType type, BusDirection dir) {
  MMainLockGuard mainLock;
  BusList* list = GetBusList(type, dir);
  return list ? list->GetCount() : 0;
}

tresult MAudioPluginVST3Adapter::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo* bus) {
  MMainLockGuard mainLock;
  BusList* list = GetBusList(type, dir);
  if (!list || !bus) return kResultFalse;
  return list->GetInfo(index, *bus);
}

tresult MAudioPluginVST3Adapter::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
  MMainLockGuard mainLock;
  BusList* list = GetBusList(type, dir);
  Bus* bus = list ? list->Get(index) : nullptr;
  if (!bus) return kResultFalse;
  bus->SetActive(state != 0);
  return kResultOk;
}

bool MAudioPluginVST3Adapter::TryTakeStateGuard() {
  int32_t expected = 0;
  return m_StateGuard.compare_exchange_strong(expected, 1);
}

tresult MAudioPluginVST3Adapter::setActive(TBool state) {
  MMainLockGuard mainLock;
  NoteHostThread();
  const bool on = state != 0;
  if (!TryTakeStateGuard()) {
    m_Active = on;
    return kResultOk;
  }
  // A block that played since the last set-up left states a set-up clears: the format's
  // restart (off and on again, a latency change among others) sets up in full then.
  if (on && !m_Active) {
    SetUpOnHostThread("MAudioPluginVST3Adapter::setActive", m_PlayedSinceSetup.load(std::memory_order_acquire) ? 0 : 1);
    // Without memory for its rooms the plug-in would only clear its outputs: the host is
    // told, and its next activation sets up again.
    if (AreRoomsUnbacked()) {
      ReleaseStateGuard();
      return kOutOfMemory;
    }
  }
  m_Active = on;
  ReleaseStateGuard();
  return kResultOk;
}

// ---- Audio processor -------------------------------------------------------------------------------

tresult MAudioPluginVST3Adapter::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                                    int32 numOuts) {
  MMainLockGuard mainLock;
  return MGuardedCall("MAudioPluginVST3Adapter::setBusArrangements", tresult(kResultFalse), [&]() -> tresult {
    MAudioPlugin& plugin = *GetPlugin();
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kResultFalse;
    const int maximum = plugin.m_Features.m_MaxChannels;
    int smallestIn = 2147483647, largestIn = 0, smallestOut = 2147483647, largestOut = 0;
    for (int32 i = 0; i < numIns; ++i) {
      smallestIn = std::min(smallestIn, GetChannelCount(inputs[i]));
      largestIn = std::max(largestIn, GetChannelCount(inputs[i]));
    }
    for (int32 i = 0; i < numOuts; ++i) {
      smallestOut = std::min(smallestOut, GetChannelCount(outputs[i]));
      largestOut = std::max(largestOut, GetChannelCount(outputs[i]));
    }
    if (largestIn > maximum || (plugin.m_InputBusCount > 0 && numIns > 0 && smallestIn == 0)) return kResultFalse;
    if (largestOut > maximum || (numOuts > 0 && smallestOut == 0)) return kResultFalse;
    if (numIns > 0) m_InputArrangement = inputs[0];
    if (numOuts > 0) m_OutputArrangement = outputs[0];
    BuildAudioBusses();
    SetChannels(largestIn, largestOut);
    for (int32 i = 0; i < numIns && i < m_AudioInputs.GetCount(); ++i)
      static_cast<AudioBus*>(m_AudioInputs.Get(i))->SetArrangement(inputs[i]);
    for (int32 i = 0; i < numOuts && i < m_AudioOutputs.GetCount(); ++i)
      static_cast<AudioBus*>(m_AudioOutputs.Get(i))->SetArrangement(outputs[i]);
    return kResultTrue;
  });
}

tresult MAudioPluginVST3Adapter::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement* arr) {
  MMainLockGuard mainLock;
  BusList* list = GetBusList(kAudio, dir);
  Bus* bus = list ? list->Get(index) : nullptr;
  if (!bus || !arr) return kResultFalse;
  *arr = static_cast<AudioBus*>(bus)->GetArrangement();
  return kResultOk;
}

tresult MAudioPluginVST3Adapter::canProcessSampleSize(int32 symbolicSampleSize) {
  MMainLockGuard mainLock;
  return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

bool MAudioPluginVST3Adapter::IsOnHostThread() const { return PlatformCurrentThreadPort() == m_HostThread.load(); }

void MAudioPluginVST3Adapter::NoteHostThread() { m_HostThread.store(PlatformCurrentThreadPort()); }

uint32 MAudioPluginVST3Adapter::getLatencySamples() {
  if (!IsOnHostThread()) {
    // Asking the plug-in may wait and allocate: the value last reported. A restart kept for
    // the host stays due, as a report may be under way on the main thread meanwhile.
    const uint32 latency = m_Latency.load();
    m_HostKnownLatency.store(static_cast<int64_t>(latency));
    return latency;
  }
  MMainLockGuard mainLock;
  const uint32 latency = MGuardedCall("MAudioPluginVST3Adapter::getLatencySamples", uint32(0), [&] {
    return static_cast<uint32>(std::max(GetPlugin()->GetLatencyToReportToDAW(), 0));
  });
  m_Latency.store(latency);
  m_HostKnownLatency.store(static_cast<int64_t>(latency));
  // The host now holds the current value: a restart kept for it (a report made before the
  // host had a handler, or while the state guard was held) would only make it read again.
  m_LatencyRestartDue.store(false);
  return latency;
}

uint32 MAudioPluginVST3Adapter::getTailSamples() {
  if (!IsOnHostThread()) return m_Tail.load();
  MMainLockGuard mainLock;
  return MGuardedCall("MAudioPluginVST3Adapter::getTailSamples", uint32(kNoTail), [&] { return RefreshTail(); });
}

uint32 MAudioPluginVST3Adapter::RefreshTail() {
  const int tail = GetPlugin()->GetFull_TailSamples();
  const uint32 samples = tail < 0 ? uint32(kInfiniteTail) : static_cast<uint32>(tail);
  m_Tail.store(samples);
  return samples;
}

tresult MAudioPluginVST3Adapter::setupProcessing(ProcessSetup* setup) {
  MMainLockGuard mainLock;
  NoteHostThread();
  if (!setup || canProcessSampleSize(setup->symbolicSampleSize) != kResultTrue) return kResultFalse;
  bool rate = false;
  MEntryGuard("MAudioPluginVST3Adapter::setupProcessing", [&] {
    SetOffline(setup->processMode == kOffline);
    rate = setup->sampleRate > 100.0;
    if (rate) SetSampleRate(setup->sampleRate);
  });
  if (!rate) return kResultOk;
  SetUpOnHostThread("MAudioPluginVST3Adapter::setupProcessing", 0);
  return AreRoomsUnbacked() ? kOutOfMemory : kResultOk;
}

tresult MAudioPluginVST3Adapter::setProcessing(TBool state) {
  const bool on = state != 0;
  if (!IsOnHostThread()) {
    // The host's processing thread among others (hosts switch there at every transport
    // start): a set-up waits for the plug-in's locks and allocates, so none runs; the next
    // block resets the processing state instead, as a set-up with this layout would leave
    // it. A plug-in that played nothing since its last set-up or reset is that already.
    if (!m_Processing.exchange(on) && on && m_PlayedSinceSetup.load(std::memory_order_acquire))
      m_ResetRequests.fetch_add(1, std::memory_order_acq_rel);
    return kResultOk;
  }
  MMainLockGuard mainLock;
  if (!TryTakeStateGuard()) {
    m_Processing = on;
    return kResultOk;
  }
  if (on && !m_Processing) SetUpOnHostThread("MAudioPluginVST3Adapter::setProcessing", 0);
  m_Processing = on;
  ReleaseStateGuard();
  // Its set-up's want of memory, as setupProcessing and setActive answer it.
  return on && AreRoomsUnbacked() ? kOutOfMemory : kResultOk;
}

void MAudioPluginVST3Adapter::SetUpOnHostThread(const char* entry, char onlyIfChannelsChanged) {
  // Every reset asked for until now is covered by this set-up (a failing one too: a block
  // must not reset what the set-up made, nor stay silent for good).
  const uint32_t asked = m_ResetRequests.load(std::memory_order_acquire);
  MEntryGuard(entry, [&] {
    Setup(onlyIfChannelsChanged);
    m_PlayedSinceSetup.store(false, std::memory_order_release);
    RefreshTail();
  });
  NoteResetsDone(asked);
}

void MAudioPluginVST3Adapter::NoteResetsDone(uint32_t asked) {
  // The main thread's set-up and a block's reset may both finish: the count never goes back.
  uint32_t done = m_ResetsDone.load(std::memory_order_acquire);
  while (static_cast<int32_t>(asked - done) > 0 &&
         !m_ResetsDone.compare_exchange_weak(done, asked, std::memory_order_acq_rel, std::memory_order_acquire)) {
  }
}

void MAudioPluginVST3Adapter::ReportLatency(int samples) {
  MAudioPluginInterface::ReportLatency(samples);
  m_Latency.store(static_cast<uint32>(std::max(samples, 0)));
  // A value the host read already needs no restart: a host that answers the restart by
  // switching processing off and on must not be asked again by the report that switch makes.
  if (static_cast<int64_t>(std::max(samples, 0)) == m_HostKnownLatency.load()) {
    m_LatencyRestartDue.store(false);
    return;
  }
  m_LatencyRestartDue.store(true);
  RestartForLatency();
}

void MAudioPluginVST3Adapter::RestartForLatency() {
  // Never from inside a switch (its own set-up reports), nor inside a restart under way.
  if (!m_ComponentHandler || !m_LatencyRestartDue.load() || m_StateGuard.load() != 0) return;
  // While an offline block runs or waits for the message thread the restart stays due for
  // the timer's next tick.
  MMainThread::HostCall call;
  if (call.IsHeld()) return;
  bool idle = false;
  if (!m_Restarting.compare_exchange_strong(idle, true)) return;
  m_LatencyRestartDue.store(false);
  const uint32 announced = m_Latency.load();
  // The state guard stays free: a host that answers inside the call (processing and the
  // plug-in off and on again) gets the set-ups those switches make anywhere else.
  m_ComponentHandler->restartComponent(kLatencyChanged);
  // Those set-ups report the latency again: the value just announced needs no second
  // restart, a newer one does.
  if (m_Latency.load() == announced) m_LatencyRestartDue.store(false);
  m_Restarting.store(false);
}

void MAudioPluginVST3Adapter::OnTimer() {
  MAudioPluginInterface::OnTimer();
  if (GetPlugin()) MEntryGuard("MAudioPluginVST3Adapter::OnTimer", [&] { RefreshTail(); });
  RestartForLatency();
}

// ---- State ------------------------------------------------------------------------------------------

tresult MAudioPluginVST3Adapter::getState(IBStream* state) {
  MMainLockGuard mainLock;
  if (!state) return kInvalidArgument;
  // SaveSettings reports its own failures; the guard only keeps a failing memory stream
  // from reaching the host as an exception.
  return MGuardedCall("MAudioPluginVST3Adapter::getState", tresult(kInternalError), [&] {
    MMemoryStream chunk;
    SaveSettings(chunk);
    MBuffer bytes = chunk.GetMBufferAndDetach();
    int32 written = 0;
    return state->write(bytes.GetData(), static_cast<int32>(bytes.GetSize()), &written);
  });
}

tresult MAudioPluginVST3Adapter::setState(IBStream* state) {
  MMainLockGuard mainLock;
  if (!state) return kInvalidArgument;
  return MGuardedCall("MAudioPluginVST3Adapter::setState", tresult(kInternalError), [&] {
    MMemoryStream chunk;
    char piece[4096];
    for (;;) {
      // Reset before each read: a failing read that reports nothing ends the loop.
      int32 read = 0;
      state->read(piece, sizeof piece, &read);
      if (read <= 0) break;
      chunk.Write(piece, std::min<int32>(read, sizeof piece));
    }
    chunk.Seek(0, MStream::SeekOrigin(0));
    MBuffer bytes = chunk.GetMBufferAndDetach();
    // What the host sets from here on (its audio thread's queues, the controller, also
    // before setComponentState) is newer than the load.
    m_HostValues.BeginLoad();
    if (!LoadSettings(bytes)) return kInternalError;
    MHostTakeLoadedValues(GetPlugin(), m_HostValues);
    RefreshTail();
    return kResultOk;
  });
}

tresult MAudioPluginVST3Adapter::setComponentState(IBStream* state) {
  MMainLockGuard mainLock;
  if (!state) return kInvalidArgument;
  // The component is this object: setState loaded the plug-in already, and the stream is
  // not read again. A host calls this right after setState, also while the message thread
  // exchanges the modules the load switched, and reads the values at once.
  return MGuardedCall("MAudioPluginVST3Adapter::setComponentState", tresult(kInternalError), [&] {
    MHostTakeLoadedValues(GetPlugin(), m_HostValues);
    return kResultOk;
  });
}

// ---- Edit controller ----------------------------------------------------------------------------------

MAudioPluginVST3Adapter::ParamID MAudioPluginVST3Adapter::GetControllerId(int channel, int controller) const {
  if (HasAudioInputs()) return kMIDIControllerBase + static_cast<ParamID>(controller);
  return kMIDIControllerBase + static_cast<ParamID>(channel * kControllersPerChannel + controller);
}

bool MAudioPluginVST3Adapter::HasAudioInputs() const { return GetPlugin()->m_InputBusCount > 0; }

void MAudioPluginVST3Adapter::InitializeEditController() {
  MAudioPlugin& plugin = *GetPlugin();
  const int published = PublishedCount(plugin);
  m_HostValues.Resize(published);
  for (int i = 0; i < published; ++i) {
    std::u16string title;
    int32 steps = 0;
    double defaultValue = 0.0;
    {
      ParameterLockTry lock(plugin);
      if (lock.IsHeld()) {
        title = ToUTF16(plugin.GetParameterIDForHost(i, false));
        if (MParameter* parameter = PublishedParameter(plugin, static_cast<ParamID>(i))) {
          steps = StepCountOf(*parameter);
          defaultValue = static_cast<float>(parameter->GetParameterDefaultValue());
        }
      }
    }
    m_Parameters.AddParameter(title.c_str(), static_cast<ParamID>(i), steps, defaultValue, ParameterInfo::kCanAutomate,
                              kRootUnitId);
  }
  // The defaults are the answers until the plug-in can answer itself.
  MHostTakeLoadedValues(&plugin, m_HostValues);
  m_Parameters.AddParameter(u"Bypass", kBypassId, 1, 0.0, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass,
                            kRootUnitId);
  const int channels = HasAudioInputs() ? 1 : 16;
  for (int controller = 0; controller < kControllersPerChannel; ++controller) {
    for (int channel = 0; channel < channels; ++channel) {
      std::string title = "MIDI CC " + std::to_string(controller);
      if (channels > 1) title += " channel " + std::to_string(channel + 1);
      m_Parameters.AddParameter(Steinberg::ToUTF16(title.c_str()).c_str(), GetControllerId(channel, controller), 0, 0.0,
                                ParameterInfo::kNoFlags, kRootUnitId);
    }
  }
}

tresult MAudioPluginVST3Adapter::setComponentHandler(IComponentHandler* handler) {
  MMainLockGuard mainLock;
  return EditControllerEx1::setComponentHandler(handler);
}

tresult MAudioPluginVST3Adapter::setParamNormalized(ParamID id, ParamValue value) {
  MMainLockGuard mainLock;
  const tresult result = EditControllerEx1::setParamNormalized(id, value);
  MEntryGuard("MAudioPluginVST3Adapter::setParamNormalized", [&] {
    // The plug-in takes the value from the processor's queue at the next block; until its
    // own value gets there the host reads back what it set.
    if (id >= kMIDIControllerBase) return;
    const double v = std::clamp(static_cast<double>(value), 0.0, 1.0);
    double before = 0.0;
    if (EditedValue(*GetPlugin(), id, before)) m_HostValues.Set(static_cast<int>(id), v, before);
    else m_HostValues.Set(static_cast<int>(id), v);
  });
  return result;
}

ParamValue MAudioPluginVST3Adapter::getParamNormalized(ParamID id) {
  // No main lock: a host may ask on any thread and never waits here.
  return MGuardedCall("MAudioPluginVST3Adapter::getParamNormalized", 0.0, [&]() -> double {
    MAudioPlugin& plugin = *GetPlugin();
    if (id == kBypassId) return plugin.IsBypassed() ? 1.0 : 0.0;
    if (id >= kMIDIControllerBase) return 0.0;
    double current = 0.0, host = 0.0;
    if (EditedValue(plugin, id, current)) return m_HostValues.Answer(static_cast<int>(id), current);
    // The plug-in cannot answer now (its parameter lock is held elsewhere).
    return m_HostValues.Peek(static_cast<int>(id), host) ? host : 0.0;
  });
}

tresult MAudioPluginVST3Adapter::getParamStringByValue(ParamID id, ParamValue value, String128 string) {
  MMainLockGuard mainLock;
  if (!string) return kResultFalse;
  return MGuardedCall("MAudioPluginVST3Adapter::getParamStringByValue", tresult(kResultFalse), [&]() -> tresult {
    MAudioPlugin& plugin = *GetPlugin();
    MStringT<60> text;
    if (id == kBypassId) {
      text = plugin.IsBypassed() ? "On" : "Off";
    } else if (id < kMIDIControllerBase) {
      ParameterLockTry lock(plugin);
      if (lock.IsHeld())
        if (MParameter* parameter = PublishedParameter(plugin, id)) text = parameter->GetParameterValueTextFrom01(value);
    } else {
      text = value;
    }
    CopyText(string, ToUTF16(text), 128);
    return kResultOk;
  });
}

tresult MAudioPluginVST3Adapter::getParamValueByString(ParamID id, TChar* string, ParamValue* value) {
  MMainLockGuard mainLock;
  if (!string || !value) return kResultFalse;
  return MGuardedCall("MAudioPluginVST3Adapter::getParamValueByString", tresult(kResultFalse), [&]() -> tresult {
    MAudioPlugin& plugin = *GetPlugin();
    const MStringT<60> text = FromUTF16(string, 128);
    // Parsing reads the parameter's value object, which a load or a registry rebuild may
    // be replacing: only with the lock, as every other host query.
    ParameterLockTry lock(plugin);
    if (!lock.IsHeld()) return kResultFalse;
    double parsed = 0.0;
    if (static_cast<int>(id) >= 0 && static_cast<int>(id) < plugin.GetRegistryCount())
      if (MAudioPluginBase::MAutomaton* automaton = plugin.GetAutomaton(static_cast<int>(id)))
        if (automaton->m_Parameter) parsed = automaton->m_Parameter->ParseParameterValueText(text);
    *value = parsed;
    return kResultOk;
  });
}

tresult MAudioPluginVST3Adapter::getUnitInfo(int32 unitIndex, UnitInfo* info) {
  MMainLockGuard mainLock;
  if (unitIndex != 0 || !info) return kResultFalse;
  *info = UnitInfo{};
  info->id = kRootUnitId;
  info->parentUnitId = kNoParentUnitId;
  CopyText(info->name, u"Root", 128);
  info->programListId = kProgramListId;
  return kResultOk;
}

tresult MAudioPluginVST3Adapter::getProgramListInfo(int32 listIndex, ProgramListInfo* info) {
  MMainLockGuard mainLock;
  if (listIndex != 0 || !info) return kResultFalse;
  *info = ProgramListInfo{};
  info->id = kProgramListId;
  CopyText(info->name, u"Presets", 128);
  info->programCount = 128;
  return kResultOk;
}

tresult MAudioPluginVST3Adapter::getProgramName(ProgramListID listId, int32 programIndex, String128 name) {
  MMainLockGuard mainLock;
  if (listId != kProgramListId || !name) return kResultFalse;
  CopyText(name, Steinberg::ToUTF16(std::to_string(programIndex).c_str()), 128);
  return kResultOk;
}

tresult MAudioPluginVST3Adapter::hasProgramPitchNames(ProgramListID, int32) {
  MMainLockGuard mainLock;
  return MGuardedCall("MAudioPluginVST3Adapter::hasProgramPitchNames", tresult(kResultFalse), [&] {
    MStringT<60> name;
    return GetPlugin()->GetKeyName(-1, -1, name) ? kResultTrue : kResultFalse;
  });
}

tresult MAudioPluginVST3Adapter::getProgramPitchName(ProgramListID, int32, int16 midiPitch, String128 name) {
  MMainLockGuard mainLock;
  if (!name) return kResultFalse;
  return MGuardedCall("MAudioPluginVST3Adapter::getProgramPitchName", tresult(kResultFalse), [&] {
    MStringT<60> key;
    if (!GetPlugin()->GetKeyName(0, midiPitch, key)) return kResultFalse;
    CopyText(name, ToUTF16(key), 128);
    return kResultTrue;
  });
}

tresult MAudioPluginVST3Adapter::getMidiControllerAssignment(int32, int16 channel, CtrlNumber controller, ParamID* id) {
  MMainLockGuard mainLock;
  if (!id) return kInvalidArgument;
  *id = GetControllerId(channel, controller);
  return kResultOk;
}

tresult MAudioPluginVST3Adapter::setChannelContextInfos(IAttributeList* list) {
  MMainLockGuard mainLock;
  if (!list) return kResultFalse;
  MEntryGuard("MAudioPluginVST3Adapter::setChannelContextInfos", [&] {
    bool changed = false;
    TChar name[128] = {};
    if (list->getString(ChannelContext::kChannelNameKey, name, sizeof name) == kResultOk) {
      name[127] = 0;
      const MStringT<60> text = FromUTF16(name, 128);
      if (ToUTF16(text) != ToUTF16(m_HostInfo.m_TrackName)) {
        m_HostInfo.m_TrackName = text;
        changed = true;
      }
    }
    int64 color = 0;
    if (list->getInt(ChannelContext::kChannelColorKey, &color) == kResultOk) {
      const uint32 argb = static_cast<uint32>(color);
      const uint32 abgr = (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
      if (abgr != m_ChannelColor) {
        m_ChannelColor = abgr;
        changed = true;
      }
    }
    if (changed) GetPlugin()->HostInfoChanged();
  });
  return kResultOk;
}

// ---- Notifications to the host ----------------------------------------------------------------------

// Each call of the component handler below is held back while an offline block waits for
// the message thread (MMainThread::HostCall) and made at the timer's next tick.
void MAudioPluginVST3Adapter::StartAutomation(int index) {
  MMainThread::HostCall call;
  if (m_ComponentHandler && !HoldHostCall(call.IsHeld(), kHeldBegin, index))
    m_ComponentHandler->beginEdit(static_cast<ParamID>(index));
}

void MAudioPluginVST3Adapter::PerformAutomation(int index, double value) {
  MMainThread::HostCall call;
  if (m_ComponentHandler && !HoldHostCall(call.IsHeld(), kHeldPerform, index, value))
    m_ComponentHandler->performEdit(static_cast<ParamID>(index), value);
}

void MAudioPluginVST3Adapter::FinishAutomation(int index) {
  MMainThread::HostCall call;
  if (m_ComponentHandler && !HoldHostCall(call.IsHeld(), kHeldEnd, index))
    m_ComponentHandler->endEdit(static_cast<ParamID>(index));
}

void MAudioPluginVST3Adapter::SendBypassAutomation(char bypass) {
  if (!m_ComponentHandler) return;
  MMainThread::HostCall call;
  if (HoldHostCall(call.IsHeld(), kHeldBypass, 0, bypass ? 1.0 : 0.0)) return;
  AutomationReport report(*this);
  m_ComponentHandler->performEdit(kBypassId, bypass ? 1.0 : 0.0);
}

void MAudioPluginVST3Adapter::UpdateParameterNames() {
  if (!m_ComponentHandler) return;
  MMainThread::HostCall call;
  if (HoldHostCall(call.IsHeld(), kHeldNames)) return;
  MEntryGuard("MAudioPluginVST3Adapter::UpdateParameterNames", [&] {
    MAudioPlugin& plugin = *GetPlugin();
    const int published = PublishedCount(plugin);
    for (int i = 0; i < published; ++i) {
      Parameter* registered = m_Parameters.GetById(static_cast<ParamID>(i));
      if (!registered) continue;
      ParameterLockTry lock(plugin);
      const std::u16string title = lock.IsHeld() ? ToUTF16(plugin.GetParameterIDForHost(i, false)) : std::u16string();
      CopyText(registered->GetInfo().title, title, 128);
      if (lock.IsHeld())
        if (MParameter* parameter = PublishedParameter(plugin, static_cast<ParamID>(i)))
          registered->GetInfo().stepCount = StepCountOf(*parameter);
    }
    m_ComponentHandler->restartComponent(kParamTitlesChanged | kParamValuesChanged);
  });
}

void MAudioPluginVST3Adapter::GenerateMIDIEvent(int offset, char* message) {
  if (!message) return;
  MEntryGuard("MAudioPluginVST3Adapter::GenerateMIDIEvent", [&] {
    const auto* bytes = reinterpret_cast<const uint8*>(message);
    Event event{};
    event.busIndex = 0;
    event.sampleOffset = offset + m_PieceStart.load(std::memory_order_relaxed);
    const int16 channel = bytes[0] & 0x0F;
    switch (bytes[0] >> 4) {
      case 0x8:
        event.type = Event::kNoteOffEvent;
        event.noteOff = NoteOffEvent{channel, bytes[1], static_cast<float>(bytes[2] / 127.0), -1, 0.0f};
        break;
      case 0x9:
        event.type = Event::kNoteOnEvent;
        event.noteOn = NoteOnEvent{channel, bytes[1], 0.0f, static_cast<float>(bytes[2] / 127.0), 0, -1};
        break;
      case 0xB:
        event.type = Event::kLegacyMIDICCOutEvent;
        event.midiCCOut = LegacyMIDICCOutEvent{bytes[1], static_cast<int8>(channel), static_cast<int8>(bytes[2] & 0x7F),
                                               static_cast<int8>(bytes[3] & 0x7F)};
        break;
      case 0xE:
        event.type = Event::kLegacyMIDICCOutEvent;
        event.midiCCOut = LegacyMIDICCOutEvent{kPitchBend, static_cast<int8>(channel), static_cast<int8>(bytes[1] & 0x7F),
                                               static_cast<int8>(bytes[2] & 0x7F)};
        break;
      default:
        event.type = Event::kDataEvent;
        // The four bytes ride in the record's spare union space; the pointer is set when
        // the record reaches the host.
        event.data = DataEvent{4, DataEvent::kMidiSysEx, nullptr};
        std::memcpy(reinterpret_cast<char*>(&event) + kDataCopyOffset, bytes, 4);
        break;
    }
    // [audio-thread] Never waits: a busy lock or a full queue drops the message.
    MTryLocker locker(m_EventLock);
    if (locker.IsHeld() && m_OutgoingEvents.size() < m_OutgoingEvents.capacity()) m_OutgoingEvents.push_back(event);
  });
}

int MAudioPluginVST3Adapter::GetOutgoingEventCount() {
  MLockerT<1> locker(m_EventLock, true, 1);
  return static_cast<int>(m_OutgoingEvents.size());
}

int MAudioPluginVST3Adapter::GetHostValueCount() const { return m_HostValues.GetStandingCount(); }

// ---- Block processing -------------------------------------------------------------------------------

tresult MAudioPluginVST3Adapter::process(ProcessData* data) {
  if (!data || data->numSamples < 1) return kResultOk;
  MEntryGuard("MAudioPluginVST3Adapter::process", [&] {
    GLARVEX_AUDIO_THREAD_SCOPE();
    // The host says with every block whether it renders offline (some say so only here, not
    // in the processing set-up). A change of mode starts the render afresh, as a switch on
    // does (no set-up here: it would wait for the plug-in's locks and allocate).
    const bool offline = data->processMode == kOffline;
    if (GetPlugin()->SetOfflineFromProcessing(offline)) m_ResetRequests.fetch_add(1, std::memory_order_acq_rel);
    const int32 n = data->numSamples;
    const bool audio = data->numInputs != 0 || data->numOutputs != 0;
    // A stepped parameter's point inside the block is heard from its sample: the block plays
    // in pieces cut there, each as a block of its own, as where the host cuts its block.
    const int cuts = audio && data->inputParameterChanges ? FindPieces(*data->inputParameterChanges, n) : 0;
    for (int piece = 0; piece <= cuts; ++piece) {
      const int32 from = piece == 0 ? 0 : m_Cuts[piece - 1];
      const int32 to = piece == cuts ? n : m_Cuts[piece];
      // Offline, the piece's own changes and events meet the queue as in every render of
      // it: what the message thread still had to run goes first, and their gates wait for
      // the event lock instead of handing a change to the timer, which would take it at
      // another block, or in other pieces, whenever the message thread happened to hold it.
      std::optional<MEventGate::OfflineBlock> changes;
      if (offline) {
        MMainThread::AwaitQueueRun();
        changes.emplace();
      }
      // A switch on from another thread than the host's main thread: the block starts from
      // what a set-up leaves, before it takes its own changes and events, which belong to it.
      if (piece == 0 && IsResetDue()) {
        const uint32_t asked = m_ResetRequests.load(std::memory_order_acquire);
        if (ResetForProcessing()) NoteResetsDone(asked);
      }
      if (data->inputParameterChanges) ProcessParameterChanges(*data->inputParameterChanges, n, from, to);
      ProcessTransport(data->processContext);
      if (from > 0) {
        // The piece's own place: the block's advanced by the samples before it.
        MMIDIState& transport = m_Transport;
        const double rate = GetPlugin()->m_HostSampleRate;
        if (transport.m_SamplePosition >= 0) transport.m_SamplePosition += from;
        if (transport.m_PositionInBeats >= 0 && transport.m_Tempo > 0 && rate >= 1)
          transport.m_PositionInBeats += from * transport.m_Tempo / (60.0 * rate);
        else transport.m_PositionInBeats = -1;
        transport.m_BarStartInBeats = -1;
      }
      // The events keep their offsets in the block: the plug-in carries them across pieces.
      if (piece == 0 && data->inputEvents) ProcessInputEvents(*data->inputEvents);
      changes.reset();
      if (!audio) return;
      // A reset a set-up or a grid change held off: nothing of the state before the switch
      // is heard meanwhile, and the block's events wait in the queue for the first block
      // that plays.
      if (IsResetDue()) {
        ClearOutputs(*data, from, to - from);
      } else {
        if (!m_PlayedSinceSetup.load(std::memory_order_relaxed)) m_PlayedSinceSetup.store(true, std::memory_order_release);
        m_PieceStart.store(from, std::memory_order_relaxed);
        ProcessBlockAudio(*data, from, to - from);
        m_PieceStart.store(0, std::memory_order_relaxed);
      }
    }
    if (data->outputEvents) DrainOutgoingEvents(*data->outputEvents);
  });
  return kResultOk;
}

int MAudioPluginVST3Adapter::FindPieces(IParameterChanges& changes, int32 samples) {
  MAudioPlugin& plugin = *GetPlugin();
  const int32 queues = std::min(changes.getParameterCount(), static_cast<int32>(kMaxMarkedQueues));
  // Without the parameter lock the kinds are not known: the block plays whole.
  ParameterLockTry lock(plugin);
  int cuts = 0;
  for (int32 q = 0; q < queues; ++q) {
    m_SteppedQueues[q] = 0;
    IParamValueQueue* queue = lock.IsHeld() ? changes.getParameterData(q) : nullptr;
    if (!queue) continue;
    const ParamID id = queue->getParameterId();
    if (id == kProgramChangeId || id == kBypassId || id >= kMIDIControllerBase) continue;
    MParameter* parameter = PublishedParameter(plugin, id);
    if (!parameter || !parameter->HasFlag(MParameter::kDiscrete)) continue;
    m_SteppedQueues[q] = 1;
    const int32 points = queue->getPointCount();
    for (int32 p = 0; p < points; ++p) {
      int32 offset = 0;
      ParamValue value = 0.0;
      if (queue->getPoint(p, &offset, &value) != kResultOk || std::isnan(value)) continue;
      if (offset <= 0 || offset >= samples - 1) continue;
      int k = 0;
      while (k < cuts && m_Cuts[k] < offset) ++k;
      if ((k < cuts && m_Cuts[k] == offset) || cuts == kMaxCuts) continue;
      for (int i = cuts; i > k; --i) m_Cuts[i] = m_Cuts[i - 1];
      m_Cuts[k] = offset;
      ++cuts;
    }
  }
  return cuts;
}

void MAudioPluginVST3Adapter::ProcessParameterChanges(IParameterChanges& changes, int32 samples, int32 from, int32 to) {
  MAudioPlugin& plugin = *GetPlugin();
  const int32 queues = changes.getParameterCount();
  const bool first = from == 0, last = to == samples;
  for (int32 q = 0; q < queues; ++q) {
    const bool stepped = !(first && last) && q < kMaxMarkedQueues && m_SteppedQueues[q];
    if (!stepped && !first) continue;
    IParamValueQueue* queue = changes.getParameterData(q);
    if (!queue) continue;
    const ParamID id = queue->getParameterId();
    const int32 points = queue->getPointCount();
    for (int32 p = 0; p < points; ++p) {
      int32 offset = 0;
      ParamValue value = 0.0;
      // A point without a number carries no value.
      if (queue->getPoint(p, &offset, &value) != kResultOk || std::isnan(value)) continue;
      // The host's last sample stands for the value reached at the end of the block.
      if (offset == samples - 1) offset = samples;
      if (stepped) {
        const bool here = offset >= samples - 1 ? last : offset <= 0 ? first : offset >= from && offset < to;
        if (!here) continue;
        offset = std::max(offset - from, 0);
      }
      try {
        if (id == kProgramChangeId) {
          const int program = !(value > 0.0) ? 0 : value >= 1.0 ? 127 : static_cast<int>(std::floor(value * 128.0));
          plugin.ProcessProgramChange(0, m_Transport.m_PositionInBeats, 0, static_cast<char>(program));
        } else if (id == kBypassId) {
          plugin.SetBypass(value > 0.5);
        } else if (id < kMIDIControllerBase) {
          // Only a point inside the plug-in's own report on this thread is its echo: a report
          // the message thread makes meanwhile leaves the host's newer value standing.
          if (!IsReportingOnThisThread()) {
            const double v = std::clamp(value, 0.0, 1.0);
            double before = 0.0;
            const bool known = EditedValue(plugin, id, before);
            if (plugin.ProcessHostAutomationRequest(offset, static_cast<int>(id), v)) {
              if (known) m_HostValues.Set(static_cast<int>(id), v, before);
              else m_HostValues.Set(static_cast<int>(id), v);
            }
          }
        } else {
          const ParamID u = id - kMIDIControllerBase;
          const int channel = static_cast<int>(u / kControllersPerChannel);
          const int controller = static_cast<int>(u % kControllersPerChannel);
          // Ids past the last channel would carry a channel above 15 into the status byte.
          if (channel > 15) continue;
          char message[4] = {0, 0, 0, 1};
          if (controller == kAfterTouch) {
            message[0] = static_cast<char>(0xD0 + channel);
            message[1] = static_cast<char>(ScaleToInt(value, 127.0));
          } else if (controller == kPitchBend) {
            const int bend = ScaleToInt(value, 16383.0);
            message[0] = static_cast<char>(0xE0 + channel);
            message[1] = static_cast<char>(bend % 128);
            message[2] = static_cast<char>((bend / 128) % 128);
          } else {
            message[0] = static_cast<char>(0xB0 + channel);
            message[1] = static_cast<char>(controller);
            message[2] = static_cast<char>(ScaleToInt(value, 127.0));
          }
          plugin.ScheduleMIDIEvent(offset, message);
        }
      } catch (MException&) {
      }
    }
  }
}

void MAudioPluginVST3Adapter::ProcessTransport(const ProcessContext* context) {
  MMIDIState& transport = m_Transport;
  transport.Reset();
  if (!context) return;
  transport.m_SamplePosition = static_cast<double>(context->projectTimeSamples);
  if ((context->state & ProcessContext::kTempoValid) && context->tempo > 1.0) transport.m_Tempo = context->tempo;
  if (context->state & ProcessContext::kProjectTimeMusicValid) transport.m_PositionInBeats = context->projectTimeMusic;
  const bool signature = (context->state & ProcessContext::kTimeSigValid) != 0;
  if (signature) {
    transport.m_Numerator = std::max(context->timeSigNumerator, 1);
    transport.m_Denominator = std::max(context->timeSigDenominator, 1);
  }
  if (context->state & ProcessContext::kBarPositionValid) {
    const int numerator = signature ? transport.m_Numerator : 4;
    const double q = std::max(numerator / 4, 1);
    transport.m_BarStartInBeats = std::nearbyint(context->barPositionMusic * q) / q;
  }
  if ((context->state & ProcessContext::kCycleActive) && context->cycleEndMusic - 1e-10 > context->cycleStartMusic) {
    transport.m_LoopStart = context->cycleStartMusic;
    transport.m_LoopEnd = context->cycleEndMusic;
  }
  if (context->state & ProcessContext::kPlaying) transport.m_Flags |= MMIDIState::kPlaying;
}

void MAudioPluginVST3Adapter::ProcessInputEvents(IEventList& events) {
  MAudioPlugin& plugin = *GetPlugin();
  const int32 count = events.getEventCount();
  for (int32 i = 0; i < count; ++i) {
    Event event{};
    if (events.getEvent(i, &event) != kResultOk) continue;
    char message[4] = {0, 0, 0, 0};
    switch (event.type) {
      case Event::kNoteOnEvent: {
        const int velocity = ScaleToInt(event.noteOn.velocity, 127.0);
        // Velocity 0 is a note-off by MIDI's own rule.
        message[0] = static_cast<char>((velocity == 0 ? 0x80 : 0x90) + (event.noteOn.channel & 0x0F));
        message[1] = static_cast<char>(event.noteOn.pitch & 0x7F);
        message[2] = static_cast<char>(velocity);
        break;
      }
      case Event::kNoteOffEvent:
        message[0] = static_cast<char>(0x80 + (event.noteOff.channel & 0x0F));
        message[1] = static_cast<char>(event.noteOff.pitch & 0x7F);
        message[2] = static_cast<char>(ScaleToInt(event.noteOff.velocity, 127.0));
        break;
      case Event::kDataEvent:
        // A block shorter than four bytes leaves the rest of the message zero.
        if (!event.data.bytes) continue;
        std::memcpy(message, event.data.bytes, std::min<uint32>(event.data.size, 4));
        break;
      case Event::kPolyPressureEvent:
        message[0] = static_cast<char>(0xA0 + (event.polyPressure.channel & 0x0F));
        message[1] = static_cast<char>(event.polyPressure.pitch & 0x7F);
        message[2] = static_cast<char>(ScaleToInt(event.polyPressure.pressure, 127.0));
        break;
      default:
        continue;
    }
    plugin.ScheduleMIDIEvent(event.sampleOffset, message);
  }
}

void MAudioPluginVST3Adapter::ProcessBlockAudio(ProcessData& data, int32 from, int32 length) {
  MAudioPlugin& plugin = *GetPlugin();
  constexpr int kMaxSlots = 1024;
  float* inputs[kMaxSlots];
  float* outputs[kMaxSlots];
  // The interface reads bus b's channels from slot b × (its host channel count).
  auto fill = [from](float** table, int busses, int stride, const AudioBusBuffers* host, int32 hostBusses) {
    if (busses * stride > kMaxSlots) return false;
    std::fill(table, table + std::max(busses * stride, 1), nullptr);
    for (int b = 0; b < busses && b < hostBusses && host; ++b) {
      if (!host[b].channelBuffers32 || host[b].numChannels < 1) continue;
      const int channels = std::min(host[b].numChannels, stride);
      for (int c = 0; c < channels; ++c)
        if (float* channel = host[b].channelBuffers32[c]) table[b * stride + c] = channel + from;
    }
    return true;
  };
  if (!fill(inputs, plugin.m_InputBusCount, std::max(m_HostInputChannels, 0), data.inputs, data.numInputs)) return;
  if (!fill(outputs, plugin.m_OutputBusCount, std::max(m_HostOutputChannels, 0), data.outputs, data.numOutputs)) return;
  ProcessAudio(inputs, outputs, length);
}

void MAudioPluginVST3Adapter::ClearOutputs(ProcessData& data, int32 from, int32 length) {
  for (int32 b = 0; b < data.numOutputs && data.outputs; ++b) {
    AudioBusBuffers& bus = data.outputs[b];
    for (int32 c = 0; c < bus.numChannels && bus.channelBuffers32; ++c)
      if (float* channel = bus.channelBuffers32[c]) std::fill(channel + from, channel + from + length, 0.0f);
  }
}

void MAudioPluginVST3Adapter::DrainOutgoingEvents(IEventList& events) {
  {
    // Swapping keeps both reserved blocks: nothing is allocated or freed here. A busy lock
    // leaves the queue for the next block.
    MTryLocker locker(m_EventLock);
    if (!locker.IsHeld()) return;
    m_HandedOutEvents.clear();
    m_HandedOutEvents.swap(m_OutgoingEvents);
  }
  for (Event& event : m_HandedOutEvents) {
    if (event.type == Event::kDataEvent)
      event.data.bytes = reinterpret_cast<const uint8*>(reinterpret_cast<char*>(&event) + kDataCopyOffset);
    events.addEvent(&event);
  }
}
