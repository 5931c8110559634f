/*
 * Carries a host's calls to audio units and gives those units their common behaviour: elements
 * with formats and buffers, properties, listeners and rendering. A unit is reached either by its
 * handle, through a process-wide table that AudioUnitGetProperty and AudioUnitRender search, or
 * through a factory record, whose Lookup hands out one function that passes the selector on to
 * ComponentEntryDispatch. The order of life matters: construct the unit, call PostConstructor to
 * make its elements, then DoInitialize to size their buffers, and only then does DoRender run.
 * Failures thrown inside as an OSStatus become plain return codes in the two handle functions and
 * in ComponentEntryDispatch.
 */
#include "hosts/au/shim/AUBaseLayer.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

ComponentInstanceStorageSetter SetComponentInstanceStorage = nullptr;

namespace {

// One registration. The function and the user pointer together are its identity, so one function
// may be registered for several users.
struct EventListener {
  AUEventListenerProc m_Proc;
  void* m_User;
};
// The mutex and the list below are function-local statics, so they are built on first use and can
// be called from the static initializers of other source files.
std::mutex& EventListenerMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<EventListener>& EventListeners() {
  static std::vector<EventListener> listeners;
  return listeners;
}

// Recursive, so a thread that already holds a ComponentInitLocker can create another one, for
// example when opening one unit opens a second, without blocking on itself.
std::recursive_mutex& OpenMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// Undoes the widening of one argument word. A word cannot be turned into a pointer with
// static_cast, nor a number with reinterpret_cast to a narrower type, hence the choice at compile
// time.
template <class T>
T Arg(const ComponentParameters* p, int i) {
  if constexpr (std::is_pointer_v<T>) return reinterpret_cast<T>(p->params[i]);
  else return static_cast<T>(p->params[i]);
}

// A float travels as its bit pattern, so its bits are copied and not converted: the word
// 0x3F800000 gives 1.0, where a static_cast to float would give 1065353216.0.
float FloatArg(const ComponentParameters* p, int i) {
  const uint32_t bits = static_cast<uint32_t>(p->params[i]);
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

}  // namespace

AudioStreamBasicDescription MakeCanonicalFormat(Float64 rate, UInt32 channels) {
  AudioStreamBasicDescription format{};
  format.mSampleRate = rate;
  format.mFormatID = kAudioFormatLinearPCM;
  format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
  // With non-interleaved data the byte counts describe one channel's buffer, so they stay at 4
  // (one 32-bit float) for any channel count; a stereo format has 4 bytes per frame here, not 8.
  format.mBytesPerPacket = 4;
  format.mFramesPerPacket = 1;
  format.mBytesPerFrame = 4;
  format.mChannelsPerFrame = channels;
  format.mBitsPerChannel = 32;
  return format;
}

OSStatus AUEventListenerNotify(void*, void*, const AudioUnitEvent* event) {
  if (!event) return kAudioUnitErr_InvalidPropertyValue;
  // The list is copied under the lock and called without it. The mutex is not recursive, so a
  // listener that adds or removes listeners from inside its call would otherwise deadlock. The
  // event goes to those registered when the copy was made.
  std::vector<EventListener> listeners;
  {
    std::lock_guard<std::mutex> lock(EventListenerMutex());
    listeners = EventListeners();
  }
  for (const EventListener& listener : listeners) listener.m_Proc(listener.m_User, event);
  return 0;
}

// Duplicates are kept: a pair added twice is called twice for each event.
void AUEventListenerAdd(AUEventListenerProc listener, void* user) {
  std::lock_guard<std::mutex> lock(EventListenerMutex());
  EventListeners().push_back({listener, user});
}

// Drops every entry that matches both function and user, so one call undoes repeated adds of the
// same pair. An unknown pair changes nothing.
void AUEventListenerRemove(AUEventListenerProc listener, void* user) {
  std::lock_guard<std::mutex> lock(EventListenerMutex());
  auto& list = EventListeners();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const EventListener& l) { return l.m_Proc == listener && l.m_User == user; }),
             list.end());
}

// ---- Elements ------------------------------------------------------------------------------------

AUElement::AUElement() : m_Format(MakeCanonicalFormat(44100, 2)) {}

AUElement::~AUElement() {
  if (m_Name) CFRelease(m_Name);
}

void AUElement::SetName(CFStringRef name) {
  // The new name is retained before the old one is released. If both are the same object and this
  // element holds its last reference, the reverse order would destroy it before it is stored. Null
  // simply clears the name.
  if (name) CFRetain(name);
  if (m_Name) CFRelease(m_Name);
  m_Name = name;
}

// The scope owns its elements; pointers from GetElement end with it.
AUScope::~AUScope() {
  for (AUElement* element : m_Elements) delete element;
}

// Grows and shrinks at the end, so elements with lower indexes keep their address and settings.
// The input flag decides the concrete type, and the static_casts in GetInput and GetOutput depend
// on it: a scope must be given the same flag each time.
void AUScope::SetNumberOfElements(UInt32 count, bool input) {
  while (m_Elements.size() > count) {
    delete m_Elements.back();
    m_Elements.pop_back();
  }
  while (m_Elements.size() < count) {
    if (input) m_Elements.push_back(new AUInputElement);
    else m_Elements.push_back(new AUOutputElement);
  }
}

// ---- Buffers and sources ------------------------------------------------------------------------

void AUBufferList::Allocate(UInt32 channels, UInt32 maxFrames) {
  // The room only grows, each dimension on its own. With room for 2 channels of 512 frames, a
  // request for 1 channel of 1024 leads to 2 x 1024 = 2048 samples. Growing replaces the sample
  // memory, so sample pointers handed out earlier are no longer usable afterwards.
  if (channels > m_Channels || maxFrames > m_MaxFrames || m_ListBytes.empty()) {
    m_Samples.assign(static_cast<size_t>(std::max(channels, m_Channels)) * std::max(maxFrames, m_MaxFrames), 0.0f);
    m_Channels = std::max(channels, m_Channels);
    m_MaxFrames = std::max(maxFrames, m_MaxFrames);
    // AudioBufferList declares a single buffer, so the size is counted from where the array
    // starts. On a 64-bit platform 2 channels need 8 + 2 * 16 = 40 bytes, which rounds up to 5
    // words. The 64-bit words also give the list the alignment its pointers need.
    const size_t bytes = offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * std::max<UInt32>(m_Channels, 1);
    m_ListBytes.assign((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
  }
  // Even when the room is kept, the list counts as unset until it is prepared again; GetBufferList
  // throws before that.
  m_Valid = false;
  m_External = false;
  m_PreparedFrames = kNotPrepared;
}

// Copies the buffer descriptions, not the samples, so the memory they point at must stay alive for
// as long as this list is used.
void AUBufferList::SetBufferList(const AudioBufferList& source) {
  // The list's memory has entries for m_Channels buffers, so a longer source would write past its
  // end.
  if (m_ListBytes.empty() || source.mNumberBuffers > m_Channels) throw OSStatus(-1);
  AudioBufferList* list = List();
  list->mNumberBuffers = source.mNumberBuffers;
  for (UInt32 c = 0; c < source.mNumberBuffers; ++c) list->mBuffers[c] = source.mBuffers[c];
  m_Valid = true;
  m_External = true;
  // Forgetting the prepared frame count makes the next PrepareOwnBuffer write the list anew;
  // otherwise a request for the same frame count would return the external pointers.
  m_PreparedFrames = kNotPrepared;
}

// An input has at most one source, so a real connection removes the callback. A connection with a
// null source unit only disconnects and leaves a callback in place.
void AUInputElement::SetConnection(const AudioUnitConnection& connection) {
  m_Connection = connection;
  if (connection.sourceAudioUnit) m_Callback = nullptr;
}

void AUInputElement::SetInputCallback(AURenderCallback proc, void* refCon) {
  m_Callback = proc;
  m_CallbackRefCon = refCon;
  // The counterpart of SetConnection: a real callback replaces the connection, while a null one
  // leaves it as it is.
  if (proc) m_Connection = AudioUnitConnection{};
}

// ---- The units of the process by their handles ---------------------------------------------------

namespace {
// A slot is free while m_Instance is null. Both fields are atomic because lookups read them
// without taking g_UnitsMutex, which only keeps registering and unregistering threads apart.
struct UnitSlot {
  std::atomic<AudioComponentInstance> m_Instance{nullptr};
  std::atomic<AUBase*> m_Unit{nullptr};
};
UnitSlot g_Units[kMaxRegisteredUnits];
std::mutex g_UnitsMutex;

void RegisterUnit(AudioComponentInstance instance, AUBase* unit) {
  // A unit without a handle cannot be looked up, and storing null would leave the slot marked as
  // free.
  if (!instance) return;
  std::lock_guard<std::mutex> lock(g_UnitsMutex);
  for (UnitSlot& slot : g_Units)
    if (!slot.m_Instance.load(std::memory_order_relaxed)) {
      // The unit is stored before the instance. The release store pairs with the acquire load in
      // FindUnit, so a reader that sees the handle also sees the unit that belongs to it.
      slot.m_Unit.store(unit, std::memory_order_relaxed);
      slot.m_Instance.store(instance, std::memory_order_release);
      return;
    }
}

void UnregisterUnit(AUBase* unit) {
  std::lock_guard<std::mutex> lock(g_UnitsMutex);
  for (UnitSlot& slot : g_Units)
    if (slot.m_Unit.load(std::memory_order_relaxed) == unit) {
      // The instance is cleared first, the reverse of registering, so the slot stops matching its
      // handle before its unit pointer becomes null.
      slot.m_Instance.store(nullptr, std::memory_order_release);
      slot.m_Unit.store(nullptr, std::memory_order_relaxed);
    }
}

// Scans the slots without a lock, so a render thread is never held up by units being opened or
// closed. A null handle is refused first, since it would match the free slots.
AUBase* FindUnit(AudioUnit instance) {
  if (!instance) return nullptr;
  for (UnitSlot& slot : g_Units)
    if (slot.m_Instance.load(std::memory_order_acquire) == instance) return slot.m_Unit.load(std::memory_order_relaxed);
  return nullptr;
}
}  // namespace

OSStatus AudioUnitGetProperty(AudioUnit instance, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* data, UInt32* size) {
  AUBase* unit = FindUnit(instance);
  if (!unit) return kAudio_ParamError;
  try {
    return unit->DispatchGetProperty(id, scope, element, data, size);
  } catch (OSStatus status) {
    return status;
  } catch (...) {
    return -1;
  }
}

OSStatus AudioUnitRender(AudioUnit instance, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                         UInt32 outputBus, UInt32 frames, AudioBufferList* data) {
  AUBase* unit = FindUnit(instance);
  if (!unit) return kAudio_ParamError;
  // The flags and the time stamp are passed on as references and must exist. DoRender itself
  // accepts a null data, but a caller coming by handle has to supply a list.
  if (!flags || !timeStamp || !data) return kAudio_ParamError;
  try {
    return unit->DoRender(*flags, *timeStamp, outputBus, frames, data);
  } catch (OSStatus status) {
    return status;
  } catch (...) {
    return -1;
  }
}

// ---- Units ----------------------------------------------------------------------------------------

AUBase::AUBase(AudioComponentInstance instance, UInt32 inputs, UInt32 outputs)
    : ComponentBase(instance), m_InitialInputs(inputs), m_InitialOutputs(outputs) {
  ResetRenderTime();
  RegisterUnit(instance, this);
}

AUBase::~AUBase() {
  UnregisterUnit(this);
  if (m_ContextName) CFRelease(m_ContextName);
}

void AUBase::PostConstructor() { CreateElements(); }

// Takes effect only before CreateElements has run; afterwards the new counts are stored but the
// existing elements stay.
void AUBase::SetInitialElementCounts(UInt32 inputs, UInt32 outputs) {
  m_InitialInputs = inputs;
  m_InitialOutputs = outputs;
}

void AUBase::CreateElements() {
  if (m_ElementsCreated) return;
  m_Inputs.SetNumberOfElements(m_InitialInputs, true);
  m_Outputs.SetNumberOfElements(m_InitialOutputs, false);
  m_ElementsCreated = true;
}

AUScope& AUBase::GetScope(AudioUnitScope scope) {
  switch (scope) {
    case kAudioUnitScope_Global: return m_Global;
    case kAudioUnitScope_Input: return m_Inputs;
    case kAudioUnitScope_Output: return m_Outputs;
    // The cast to OSStatus is needed: the constant has its own enum type, and an exception of that
    // type would miss the catch (OSStatus) handlers and end up as -1.
    default: throw OSStatus(kAudioUnitErr_InvalidScope);
  }
}

AUInputElement* AUBase::GetInput(UInt32 index) {
  auto* element = static_cast<AUInputElement*>(m_Inputs.GetElement(index));
  if (!element) throw OSStatus(kAudioUnitErr_InvalidElement);
  return element;
}

AUOutputElement* AUBase::GetOutput(UInt32 index) {
  auto* element = static_cast<AUOutputElement*>(m_Outputs.GetElement(index));
  if (!element) throw OSStatus(kAudioUnitErr_InvalidElement);
  return element;
}

// DoRender overwrites this time with the host's. Sample time -1 keeps the reset state distinct
// from a render that starts at sample 0.
void AUBase::ResetRenderTime() {
  m_RenderTime = AudioTimeStamp{};
  m_RenderTime.mSampleTime = -1;
}

OSStatus AUBase::SaveState(CFPropertyListRef* out) {
  if (out) *out = nullptr;
  return kAudio_UnimplementedError;
}

OSStatus AUBase::RestoreState(CFPropertyListRef) { return kAudio_UnimplementedError; }

OSStatus AUBase::DoInitialize() {
  if (m_Initialized) return 0;
  // Initialize runs before the buffers are sized, so a unit can still change its elements' formats
  // there and AllocateBuffer picks up the resulting channel counts. On failure the unit stays
  // uninitialized and the call may be repeated.
  const OSStatus result = Initialize();
  if (result != 0) return result;
  for (UInt32 i = 0; i < m_Inputs.GetNumberOfElements(); ++i) GetInput(i)->AllocateBuffer(m_MaxFramesPerSlice);
  for (UInt32 i = 0; i < m_Outputs.GetNumberOfElements(); ++i) GetOutput(i)->AllocateBuffer(m_MaxFramesPerSlice);
  m_Initialized = true;
  return 0;
}

OSStatus AUBase::DoRender(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp, UInt32 bus,
                          UInt32 frames, AudioBufferList* data) {
  if (!m_Initialized) return kAudioUnitErr_Uninitialized;
  if (bus != 0 || !m_Outputs.GetElement(0)) return kAudioUnitErr_InvalidElement;
  // The buffers were sized for m_MaxFramesPerSlice when the unit was initialized, so a longer
  // request is refused before the unit sees it.
  if (frames > m_MaxFramesPerSlice) return kAudioUnitErr_TooManyFramesToProcess;
  m_RenderTime = timeStamp;
  const OSStatus result = Render(flags, timeStamp, frames);
  if (result != 0 || !data) return result;
  // Render must have prepared output 0 by now; without a valid list GetBufferList throws
  // kAudioUnitErr_Uninitialized, which AudioUnitRender turns into its return value.
  AudioBufferList& rendered = GetOutput(0)->GetBufferList();
  // Only channels present on both sides are filled; further buffers of the caller stay untouched.
  const UInt32 count = std::min(data->mNumberBuffers, rendered.mNumberBuffers);
  for (UInt32 c = 0; c < count; ++c) {
    AudioBuffer& to = data->mBuffers[c];
    const AudioBuffer& from = rendered.mBuffers[c];
    if (!to.mData) {
      // No memory from the caller: it gets the output's own pointer and size. The samples there
      // belong to the unit and hold only until it writes to that buffer again.
      to = from;
    } else if (to.mData != from.mData) {
      // The smaller size wins and is reported back. For 512 rendered frames (2048 bytes) and a
      // caller's buffer of 1024 bytes, 1024 bytes are copied, which is 256 frames.
      const UInt32 bytes = std::min(to.mDataByteSize, from.mDataByteSize);
      std::memcpy(to.mData, from.mData, bytes);
      to.mDataByteSize = bytes;
    }
  }
  return 0;
}

void AUBase::DoCleanup() {
  // Cleanup is called only to match a successful DoInitialize, so repeated calls are harmless to
  // the unit.
  if (m_Initialized) Cleanup();
  m_Initialized = false;
}

// Settles whether a property exists for this scope and element, and how large it is.
// DispatchGetProperty runs it first and relies on its checks. Either output pointer may be null,
// and neither is written on failure.
OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                         UInt32* size, Boolean* writable) {
  UInt32 bytes = 0;
  bool canWrite = false;
  switch (id) {
    case kAudioUnitProperty_ClassInfo:
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      bytes = sizeof(CFPropertyListRef);
      canWrite = true;
      break;
    case kAudioUnitProperty_StreamFormat:
      if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output) return kAudioUnitErr_InvalidScope;
      if (!GetScope(scope).GetElement(element)) return kAudioUnitErr_InvalidElement;
      bytes = sizeof(AudioStreamBasicDescription);
      canWrite = StreamFormatWritable(scope, element);
      break;
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_TailTime:
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      // A unit without tail support reports the property as missing, not as a tail of zero.
      if (id == kAudioUnitProperty_TailTime && !SupportsTail()) return kAudioUnitErr_InvalidProperty;
      bytes = sizeof(Float64);
      break;
    case kAudioUnitProperty_SupportedNumChannels:
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      // A null argument asks just for the number of entries. Two entries of two 16-bit counts each
      // give 8 bytes; an empty table is reported as a missing property.
      bytes = SupportedNumChannels(nullptr) * sizeof(AUChannelInfo);
      if (bytes == 0) return kAudioUnitErr_InvalidProperty;
      break;
    case kAudioUnitProperty_ContextName:
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      bytes = sizeof(CFStringRef);
      canWrite = true;
      break;
    case kAudioUnitProperty_MaximumFramesPerSlice:
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      bytes = sizeof(UInt32);
      // The frame limit is fixed once the unit is initialized, because its buffers have been sized
      // by then; DispatchSetProperty enforces the same rule.
      canWrite = !m_Initialized;
      break;
    default: {
      const OSStatus result = GetPropertyInfo(id, scope, element, bytes, canWrite);
      if (result != 0) return result;
    }
  }
  if (size) *size = bytes;
  if (writable) *writable = canWrite;
  return 0;
}

OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     void* data, UInt32* size) {
  UInt32 needed = 0;
  Boolean writable = false;
  const OSStatus info = DispatchGetPropertyInfo(id, scope, element, &needed, &writable);
  if (info != 0) return info;
  // A larger room than needed is fine; a smaller one fails without writing anything, and *size
  // keeps the caller's value.
  if (!data || !size || *size < needed) return kAudioUnitErr_InvalidPropertyValue;
  OSStatus result = 0;
  switch (id) {
    case kAudioUnitProperty_ClassInfo: result = SaveState(static_cast<CFPropertyListRef*>(data)); break;
    case kAudioUnitProperty_StreamFormat: {
      // The element is known to exist, since the info call above has already checked scope and
      // index. Values are copied with memcpy throughout because data carries no promise about
      // alignment.
      const AudioStreamBasicDescription format = GetScope(scope).GetElement(element)->GetStreamFormat();
      std::memcpy(data, &format, sizeof(format));
      break;
    }
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_TailTime: {
      const Float64 seconds = id == kAudioUnitProperty_Latency ? GetLatency() : GetTailTime();
      std::memcpy(data, &seconds, sizeof(seconds));
      break;
    }
    case kAudioUnitProperty_SupportedNumChannels: {
      const AUChannelInfo* table = nullptr;
      // The room was checked against the count of the earlier info call, so a unit must return the
      // same count both times.
      const UInt32 count = SupportedNumChannels(&table);
      if (table) std::memcpy(data, table, count * sizeof(AUChannelInfo));
      break;
    }
    case kAudioUnitProperty_ContextName: {
      // The caller receives its own reference and has to release it. CFRetain must not be given
      // null, so an unset name is handed out as null directly.
      CFStringRef name = m_ContextName ? static_cast<CFStringRef>(CFRetain(m_ContextName)) : nullptr;
      std::memcpy(data, &name, sizeof(name));
      break;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: std::memcpy(data, &m_MaxFramesPerSlice, sizeof(UInt32)); break;
    default: result = GetProperty(id, scope, element, data);
  }
  if (result == 0) *size = needed;
  return result;
}

// The base handles the properties it stores itself and leaves the others to SetProperty. Sizes
// above the expected one are accepted, and listeners are told only after the new value is in
// place, so they can read it back.
OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     const void* data, UInt32 size) {
  switch (id) {
    case kAudioUnitProperty_ClassInfo: {
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      if (!data || size < sizeof(CFPropertyListRef)) return kAudioUnitErr_InvalidPropertyValue;
      CFPropertyListRef plist;
      std::memcpy(&plist, data, sizeof(plist));
      return RestoreState(plist);
    }
    case kAudioUnitProperty_StreamFormat: {
      if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output) return kAudioUnitErr_InvalidScope;
      AUElement* target = GetScope(scope).GetElement(element);
      if (!target) return kAudioUnitErr_InvalidElement;
      if (!data || size < sizeof(AudioStreamBasicDescription)) return kAudioUnitErr_InvalidPropertyValue;
      if (!StreamFormatWritable(scope, element)) return kAudioUnitErr_PropertyNotWritable;
      AudioStreamBasicDescription format;
      std::memcpy(&format, data, sizeof(format));
      target->SetStreamFormat(format);
      PropertyChanged(id, scope, element);
      return 0;
    }
    case kAudioUnitProperty_ContextName: {
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      if (!data || size < sizeof(CFStringRef)) return kAudioUnitErr_InvalidPropertyValue;
      CFStringRef name;
      std::memcpy(&name, data, sizeof(name));
      // Retain before release, as in AUElement::SetName, for the case that the same string is set
      // again.
      if (name) CFRetain(name);
      if (m_ContextName) CFRelease(m_ContextName);
      m_ContextName = name;
      PropertyChanged(id, scope, element);
      return 0;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      if (!data || size < sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
      if (m_Initialized) return kAudioUnitErr_PropertyNotWritable;
      UInt32 frames;
      std::memcpy(&frames, data, sizeof(frames));
      if (frames == 0) return kAudioUnitErr_InvalidPropertyValue;
      m_MaxFramesPerSlice = frames;
      PropertyChanged(id, scope, element);
      return 0;
    }
    case kAudioUnitProperty_HostCallbacks: {
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      if (!data) return kAudioUnitErr_InvalidPropertyValue;
      // Hosts of older layouts pass fewer callbacks: the missing ones stay null.
      HostCallbackInfo info{};
      // With 8-byte pointers a size of 16 fills hostUserData and beatAndTempoProc and leaves the
      // other two callbacks null. A size beyond the struct is cut to the struct.
      std::memcpy(&info, data, std::min<size_t>(size, sizeof(info)));
      m_HostCallbacks = info;
      return 0;
    }
    case kAudioUnitProperty_SetRenderCallback:
    case kAudioUnitProperty_MakeConnection: {
      if (scope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
      // The element argument selects the input; the destInputNumber inside a connection is not
      // consulted.
      auto* input = static_cast<AUInputElement*>(m_Inputs.GetElement(element));
      if (!input) return kAudioUnitErr_InvalidElement;
      if (id == kAudioUnitProperty_SetRenderCallback) {
        if (!data || size < sizeof(AURenderCallbackStruct)) return kAudioUnitErr_InvalidPropertyValue;
        AURenderCallbackStruct callback;
        std::memcpy(&callback, data, sizeof(callback));
        // A null inputProc is allowed and removes the callback, which leaves the input without a
        // source unless it has a connection.
        input->SetInputCallback(callback.inputProc, callback.inputProcRefCon);
      } else {
        if (!data || size < sizeof(AudioUnitConnection)) return kAudioUnitErr_InvalidPropertyValue;
        AudioUnitConnection connection;
        std::memcpy(&connection, data, sizeof(connection));
        input->SetConnection(connection);
      }
      PropertyChanged(id, scope, element);
      return 0;
    }
    default: return SetProperty(id, scope, element, data, size);
  }
}

OSStatus AUBase::AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon) {
  if (!proc) return kAudioUnitErr_InvalidPropertyValue;
  std::lock_guard<std::mutex> lock(m_ListenerMutex);
  m_Listeners.push_back({id, proc, refCon});
  return 0;
}

OSStatus AUBase::RemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon) {
  std::lock_guard<std::mutex> lock(m_ListenerMutex);
  m_Listeners.erase(std::remove_if(m_Listeners.begin(), m_Listeners.end(),
                                   [&](const Listener& l) { return l.m_ID == id && l.m_Proc == proc && l.m_RefCon == refCon; }),
                    m_Listeners.end());
  return 0;
}

// The copy holds the listeners of all properties and is filtered by id while calling. A listener
// added during the calls hears of the next change, not this one.
void AUBase::PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
  std::vector<Listener> listeners;
  {
    std::lock_guard<std::mutex> lock(m_ListenerMutex);
    listeners = m_Listeners;
  }
  for (const Listener& listener : listeners)
    if (listener.m_ID == id) listener.m_Proc(listener.m_RefCon, GetComponentInstance(), id, scope, element);
}

// ---- Dispatch ---------------------------------------------------------------------------------------

OSStatus MusicDeviceBase::ComponentEntryDispatch(ComponentParameters* p, MusicDeviceBase* unit) {
  if (!p || !unit) return kAudio_UnimplementedError;
  try {
    switch (p->what) {
      // This suits a unit allocated on its own with new. A unit inside a factory record must not
      // be deleted, so CallUnit handles the close selector before calling here.
      case kComponentCloseSelect: delete unit; return 0;
      case kAudioUnitInitializeSelect: return unit->DoInitialize();
      case kAudioUnitUninitializeSelect: unit->DoCleanup(); return 0;
      case kAudioUnitGetPropertyInfoSelect:
        return unit->DispatchGetPropertyInfo(Arg<UInt32>(p, 0), Arg<UInt32>(p, 1), Arg<UInt32>(p, 2), Arg<UInt32*>(p, 3),
                                             Arg<Boolean*>(p, 4));
      case kAudioUnitGetPropertySelect:
        return unit->DispatchGetProperty(Arg<UInt32>(p, 0), Arg<UInt32>(p, 1), Arg<UInt32>(p, 2), Arg<void*>(p, 3),
                                         Arg<UInt32*>(p, 4));
      case kAudioUnitSetPropertySelect:
        return unit->DispatchSetProperty(Arg<UInt32>(p, 0), Arg<UInt32>(p, 1), Arg<UInt32>(p, 2),
                                         Arg<const void*>(p, 3), Arg<UInt32>(p, 4));
      case kAudioUnitAddPropertyListenerSelect:
        return unit->AddPropertyListener(Arg<UInt32>(p, 0), Arg<AudioUnitPropertyListenerProc>(p, 1), Arg<void*>(p, 2));
      case kAudioUnitRemovePropertyListenerSelect:
        return unit->RemovePropertyListener(Arg<UInt32>(p, 0), Arg<AudioUnitPropertyListenerProc>(p, 1),
                                            Arg<void*>(p, 2));
      case kAudioUnitGetParameterSelect: {
        AudioUnitParameterValue* value = Arg<AudioUnitParameterValue*>(p, 3);
        // GetParameter writes through a reference, so a null pointer has to be refused before it
        // is dereferenced; the render and start-note cases do the same.
        if (!value) return kAudioUnitErr_InvalidPropertyValue;
        return unit->GetParameter(Arg<UInt32>(p, 0), Arg<UInt32>(p, 1), Arg<UInt32>(p, 2), *value);
      }
      case kAudioUnitSetParameterSelect:
        return unit->SetParameter(Arg<UInt32>(p, 0), Arg<UInt32>(p, 1), Arg<UInt32>(p, 2), FloatArg(p, 3),
                                  Arg<UInt32>(p, 4));
      case kAudioUnitResetSelect: return unit->Reset(Arg<UInt32>(p, 0), Arg<UInt32>(p, 1));
      case kAudioUnitRenderSelect: {
        AudioUnitRenderActionFlags* flags = Arg<AudioUnitRenderActionFlags*>(p, 0);
        const AudioTimeStamp* time = Arg<const AudioTimeStamp*>(p, 1);
        if (!flags || !time) return kAudioUnitErr_InvalidPropertyValue;
        return unit->Render(*flags, *time, Arg<UInt32>(p, 2));
      }
      case kMusicDeviceMIDIEventSelect:
        return unit->MIDIEvent(Arg<UInt32>(p, 0), Arg<UInt32>(p, 1), Arg<UInt32>(p, 2), Arg<UInt32>(p, 3));
      case kMusicDeviceSysExSelect: return unit->SysEx(Arg<const UInt8*>(p, 0), Arg<UInt32>(p, 1));
      case kMusicDeviceStartNoteSelect: {
        const MusicDeviceNoteParams* note = Arg<const MusicDeviceNoteParams*>(p, 4);
        if (!note) return kAudioUnitErr_InvalidPropertyValue;
        return unit->StartNote(Arg<UInt32>(p, 0), Arg<UInt32>(p, 1), Arg<NoteInstanceID*>(p, 2), Arg<UInt32>(p, 3),
                               *note);
      }
      case kMusicDeviceStopNoteSelect: return unit->StopNote(Arg<UInt32>(p, 0), Arg<UInt32>(p, 1), Arg<UInt32>(p, 2));
      default: return kAudio_UnimplementedError;
    }
  } catch (OSStatus status) {
    return status;
  } catch (std::bad_alloc&) {
    return kAudio_MemFullError;
  } catch (...) {
    return -1;
  }
}

ComponentInitLocker::ComponentInitLocker() { OpenMutex().lock(); }
ComponentInitLocker::~ComponentInitLocker() { OpenMutex().unlock(); }

// ---- Factory record ---------------------------------------------------------------------------------

namespace AUFactory {

AUFactoryRecord* NewRecord(AUFactoryConstruct construct, AUFactoryDestruct destruct, size_t storage) {
  // The unit's members may ask for more than malloc's alignment.
  const size_t alignment = alignof(AUFactoryRecord);
  // aligned_alloc wants a size that is a multiple of the alignment, so the sum is rounded up. With
  // storage at offset 128, 100 bytes of room and alignment 64, (128 + 100 + 63) / 64 * 64 gives
  // 256.
  const size_t bytes = (offsetof(AUFactoryRecord, storage) + storage + alignment - 1) / alignment * alignment;
  void* memory = std::aligned_alloc(alignment, bytes);
  if (!memory) return nullptr;
  auto* record = static_cast<AUFactoryRecord*>(memory);
  // The memory arrives uninitialized, so each field is set here. The null unit is what tells
  // AP_Close that there is nothing to destruct yet.
  record->interface.Open = &AP_Open;
  record->interface.Close = &AP_Close;
  record->interface.Lookup = &Lookup;
  record->interface.reserved = nullptr;
  record->construct = construct;
  record->destruct = destruct;
  record->reserved[0] = record->reserved[1] = nullptr;
  record->unit = nullptr;
  return record;
}

OSStatus AP_Open(void* self, AudioComponentInstance instance) {
  auto* record = static_cast<AUFactoryRecord*>(self);
  if (!record || !record->construct) return kAudio_MemFullError;
  // The unit is built in place behind the record. If this fails the record still exists, and
  // AP_Close is what frees it.
  record->unit = record->construct(record->storage, instance);
  return record->unit ? 0 : kAudio_MemFullError;
}

OSStatus AP_Close(void* self) {
  auto* record = static_cast<AUFactoryRecord*>(self);
  if (!record) return kAudio_UnimplementedError;
  // The destructor function gets the storage address, the same one construct was given, and must
  // run before the free below, since the unit lives inside that block. The record pointer is
  // invalid after this call.
  if (record->unit && record->destruct) record->destruct(record->storage);
  std::free(record);
  return 0;
}

namespace {
OSStatus CallUnit(void* self, ComponentParameters* params) {
  auto* record = static_cast<AUFactoryRecord*>(self);
  // The record stores a ComponentBase, so the cast checks at run time that it is a music unit. A
  // record not yet opened, or holding another kind of unit, yields null and is answered as
  // uninitialized.
  auto* unit = record ? dynamic_cast<MusicDeviceBase*>(record->unit) : nullptr;
  if (!unit) return kAudioUnitErr_Uninitialized;
  // Closing goes through the record's own Close, which also frees the record.
  if (params && params->what == kComponentCloseSelect) return AP_Close(self);
  return MusicDeviceBase::ComponentEntryDispatch(params, unit);
}
}  // namespace

// Accepts -2 (close) and 1 to 15. Opening (-1) gets null because it goes through the record's
// Open, and 0, -3 or 16 are no selectors. A selector added after kMusicDeviceStopNoteSelect needs
// this upper bound moved as well as a case in ComponentEntryDispatch.
AudioComponentMethod Lookup(SInt16 selector) {
  if (selector == kComponentOpenSelect || selector < kComponentCloseSelect || selector > kMusicDeviceStopNoteSelect ||
      selector == 0)
    return nullptr;
  return &CallUnit;
}

}  // namespace AUFactory
