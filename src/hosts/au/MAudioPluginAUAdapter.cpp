/*
 * Adapts an MAudioPlugin to the Audio Unit interface: the host's calls for properties, parameters,
 * state, MIDI and rendering arrive through the MusicDeviceBase layer and are passed on to the
 * bound plug-in. Construction binds the plug-in and builds the bus elements; Initialize checks the
 * stream formats and fills the element tables; Render works from those tables until Cleanup
 * empties them. A block pulls the inputs, maps the channel pointers, reads the host's transport,
 * hands over queued notes, processes the audio and sends generated MIDI. Set-up, property and
 * state calls hold the main lock. Notes and outgoing MIDI cross threads through two queues, each
 * with its own lock and an atomic count.
 */
#include "hosts/au/MAudioPluginAUAdapter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "hosts/MHostParameterQuestion.h"
#include "io/MBuffer.h"
#include "io/MStream.h"
#include "kernel/MChar.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "params/MParameter.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MMainThread.h"
#include "platform/spinlock/AudioThreadGuard.h"

namespace {

// A null pointer gives an empty string, so identities can be passed through without a check.
MStringT<60> Widen(const char* text) {
  MStringT<60> result;
  if (text) result.AppendString(text, static_cast<int>(std::strlen(text)));
  return result;
}

// Copies the bytes instead of casting the pointer, because an untyped host buffer promises nothing
// about alignment. T has to be trivially copyable, and the caller makes sure that sizeof(T) bytes
// are there.
template <class T>
T ReadValue(const void* data) {
  T value;
  std::memcpy(&value, data, sizeof(value));
  return value;
}

// Counterpart of ReadValue for answers to the host; the target needs room for sizeof(T) bytes.
template <class T>
void WriteValue(void* data, const T& value) {
  std::memcpy(data, &value, sizeof(value));
}

// The 8-bit name field: characters below 256 as they are, others as their base letter's
// low byte; at most size - 1 characters and always a terminating zero.
void WriteEightBitName(const MStringT<60>& text, char* field, int size) {
  // Needs a size of at least 1. One byte is kept for the terminating zero, so a field of 52 bytes
  // takes up to 51 characters.
  const int count = std::min(text.GetLength(), size - 1);
  for (int i = 0; i < count; ++i) {
    const MChar c = text[i];
    field[i] = static_cast<char>(c < 256 ? c.m_Code : (c.GetWithoutDiacritics().m_Code & 0xff));
  }
  field[count] = 0;
}

// Accepts nothing but little-endian 32-bit float samples without padding. Interleaved stereo has 8
// bytes per frame, and 8 / 2 channels gives the 4 bytes wanted; non-interleaved stereo has 4 bytes
// per frame, which describe one channel's buffer and are taken undivided.
bool IsPlainFloatFormat(const AudioStreamBasicDescription& f) {
  // A channel count of zero is refused here, before it serves as a divisor below.
  if (f.mFormatID != kAudioFormatLinearPCM || f.mFramesPerPacket != 1 || f.mBytesPerPacket != f.mBytesPerFrame ||
      f.mBytesPerFrame < f.mBitsPerChannel / 8 || f.mChannelsPerFrame == 0)
    return false;
  UInt32 sampleBytes = f.mBytesPerFrame;
  if (!(f.mFormatFlags & kAudioFormatFlagIsNonInterleaved)) {
    // Without this test 9 bytes over 2 channels would divide down to 4 and pass for a float
    // sample.
    if (f.mBytesPerFrame % f.mChannelsPerFrame != 0) return false;
    sampleBytes = f.mBytesPerFrame / f.mChannelsPerFrame;
  }
  return sampleBytes == 4 && f.mBitsPerChannel == 32 && (f.mFormatFlags & kAudioFormatFlagIsFloat) &&
         !(f.mFormatFlags & kAudioFormatFlagIsBigEndian) && !(f.mFormatFlags & kAudioFormatFlagIsSignedInteger) &&
         !(f.mFormatFlags & kLinearPCMFormatFlagsSampleFractionMask);
}

// Bundle identifiers of hosts that the plug-in knows by name.
struct KnownHost {
  const char* m_Identifier;
  const char* m_Name;
};
// Searched in order by SetHostIdentifier. The first match replaces the name; a host that is not
// listed keeps the name it gave.
constexpr KnownHost kKnownHosts[] = {
    {"com.apple.logic.pro", "Logic"},
    {"com.apple.audio.aulab", "AULab"},
    {"com.motu.DigitalPerformer", "Digital Performer"},
    {"com.presonus.auhost", "Studio One"},
};

}  // namespace

// ---- Strings and the state dictionary's helpers -----------------------------------------------

MStringT<60> CFStringRefToMString(CFStringRef string) {
  MStringT<60> result;
  // Null, an object of another Core Foundation type and an empty string all end as an empty
  // result, so callers need no test of their own.
  if (!string || CFGetTypeID(string) != CFStringGetTypeID()) return result;
  const CFIndex length = CFStringGetLength(string);
  if (length <= 0) return result;
  // One UTF-16 unit is at most three UTF-8 bytes (a pair of them four).
  std::vector<char> bytes(static_cast<size_t>(length) * 3 + 1);
  // A failed conversion leaves the result empty.
  if (!CFStringGetCString(string, bytes.data(), static_cast<CFIndex>(bytes.size()), kCFStringEncodingUTF8)) return result;
  MBuffer buffer;
  // The length runs to the first zero byte, so text behind an embedded zero character is dropped.
  // The vector is declared before the buffer and therefore outlives it, which keeps the attached
  // memory valid for SetUTF8.
  buffer.Attach(bytes.data(), static_cast<long long>(std::strlen(bytes.data())));
  result.SetUTF8(buffer);
  return result;
}

// The caller owns the returned reference and has to release it or hand it to someone who will.
// Text that yields no bytes or cannot be converted becomes an empty string; null is left only when
// even that cannot be created.
CFStringRef MStringToCFStringRef(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(1);
  CFStringRef string = bytes.m_Data ? CFStringCreateWithCString(kCFAllocatorDefault, reinterpret_cast<const char*>(bytes.m_Data),
                                                                 kCFStringEncodingUTF8)
                                    : nullptr;
  return string ? string : CFStringCreateWithCString(kCFAllocatorDefault, "", kCFStringEncodingUTF8);
}

namespace {
// A key string for the span of one call.
class Key {
 public:
  // Throws when no string can be made, so a finished Key holds a valid reference and the
  // destructor can release it without a test.
  explicit Key(const char* text) : m_String(CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8)) {
    if (!m_String) throw std::bad_alloc();
  }
  ~Key() { CFRelease(m_String); }
  // Two copies would release the same reference twice.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  CFStringRef Get() const { return m_String; }

 private:
  CFStringRef m_String;
};

// Takes over the caller's reference to the value, so the Put functions can pass in the result of a
// Create call directly; a null from such a call is turned into bad_alloc. The dictionary has to
// retain what it is given, as the one made in SaveState does.
void PutValue(CFMutableDictionaryRef dictionary, const char* key, CFTypeRef value) {
  if (!value) throw std::bad_alloc();
  // Set up before the key, so that the value is let go of even when the Key constructor throws.
  struct Release {
    CFTypeRef m_Value;
    ~Release() { CFRelease(m_Value); }
  } release{value};
  Key name(key);
  CFDictionarySetValue(dictionary, name.Get(), value);
}
}  // namespace

// The pointer must lead to a number of exactly the kind that the type names. CFNumberCreate copies
// it, so a local variable will do.
void PutNumberInDict(CFMutableDictionaryRef dictionary, const char* key, const void* value, CFNumberType type) {
  PutValue(dictionary, key, CFNumberCreate(kCFAllocatorDefault, type, value));
}

void PutStrInDict(CFMutableDictionaryRef dictionary, const char* key, const MStringT<60>& text) {
  PutValue(dictionary, key, MStringToCFStringRef(text));
}

// CFDataCreate copies the bytes, so the stream may be changed or destroyed afterwards.
void PutDataInDict(CFMutableDictionaryRef dictionary, const char* key, MMemoryStream& stream) {
  PutValue(dictionary, key, CFDataCreate(kCFAllocatorDefault, stream.m_Data, static_cast<CFIndex>(stream.m_Size)));
}

bool GetStrFromDict(CFDictionaryRef dictionary, const char* key, MStringT<60>& text) {
  Key name(key);
  // A Get call gives a borrowed reference: the value still belongs to the dictionary and is not
  // released here.
  CFTypeRef value = CFDictionaryGetValue(dictionary, name.Get());
  // Emptied before the tests, so a missing key or a value of another type leaves no earlier text
  // behind the false.
  text = MStringT<60>();
  if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return false;
  text = CFStringRefToMString(static_cast<CFStringRef>(value));
  return true;
}

// The bytes are copied, so the stream does not depend on the dictionary's lifetime. A missing key
// or a value of another type returns false and leaves the stream as it was.
bool GetDataFromDict(CFDictionaryRef dictionary, const char* key, MMemoryStream& stream) {
  Key name(key);
  CFTypeRef value = CFDictionaryGetValue(dictionary, name.Get());
  if (!value || CFGetTypeID(value) != CFDataGetTypeID()) return false;
  CFDataRef data = static_cast<CFDataRef>(value);
  const CFIndex length = CFDataGetLength(data);
  stream.SetSize(length);
  // Data of length zero is a success with an empty stream. The copy is skipped then, since memcpy
  // needs valid pointers even for no bytes.
  if (length > 0) std::memcpy(stream.m_Data, CFDataGetBytePtr(data), static_cast<size_t>(length));
  return true;
}

// ---- Construction ---------------------------------------------------------------------------------

MAudioPluginAUAdapter::MAudioPluginAUAdapter(MPluginCreateParams& params, char instrument, int subtype,
                                             MAUViewInfoFunction viewInfo, AudioComponentInstance instance,
                                             MAudioPlugin* plugin)
    : MusicDeviceBase(instance, 0, 0),
      m_ComponentInstance(instance),
      m_ComponentType(instrument ? kInstrumentType : kEffectType),
      m_ComponentSubtype(static_cast<UInt32>(subtype)) {
  // Owned from the start of the body, so a given plug-in is destroyed if anything before Construct
  // throws; release() then passes the ownership on.
  std::unique_ptr<MAudioPlugin> owned(plugin);
  // The interface's timer runs on the message thread from the binding on: binding the
  // plug-in and setting the unit up are main-thread work, also when the unit is made
  // outside the library's entries (which hold the lock already).
  MMainLockGuard mainLock;
  // Tells the handler below whether Acquire went through, so that it gives back only a reference
  // that was taken.
  bool acquired = false;
  try {
    MMainThread::Acquire();
    acquired = true;
    // Both queues of a pair get their full room here because the render swaps them. From then on
    // push_back stays within the reserved capacity and does not allocate on the audio thread.
    m_MIDIOutput.reserve(kMIDIQueueCapacity);
    m_MIDIOutputSending.reserve(kMIDIQueueCapacity);
    // Room for the list's header and kMIDIQueueCapacity whole packets, counted in 32-bit words.
    // SendMIDIOutput fills it in place on each use.
    m_PacketList.assign((offsetof(MIDIPacketList, packet) + sizeof(MIDIPacket) * kMIDIQueueCapacity) / sizeof(uint32_t),
                        0);
    // Room for two tables of kMaxRenderPointers each: Render puts the output pointers straight
    // behind the input pointers and holds each count to that limit.
    m_RenderPointers.assign(2 * kMaxRenderPointers, nullptr);
    m_Notes.reserve(kMIDIQueueCapacity);
    m_NotesTaken.reserve(kMIDIQueueCapacity);
    MDLLEXPORTENTER(params.m_Identity);
  } catch (...) {
    // A constructor that throws gets no destructor call for its own class, so the timer and the
    // message thread's reference are given up here by hand.
    Stop();
    if (acquired) MMainThread::Release();
    throw;
  }
  Construct(params, 0, owned.release());
  // A null function means that there is no Cocoa view; GetPropertyInfo and GetProperty then refuse
  // kAudioUnitProperty_CocoaUI.
  m_ViewInfo = viewInfo;
}

void MAudioPluginAUAdapter::Construct(MPluginCreateParams& params, int, MAudioPlugin* given) {
  std::unique_ptr<MAudioPlugin> owned(given);
  MEntryGuard("MAudioPluginAUAdapter::Construct", [&] {
    // This reference is never given back: the module stays while the process lives.
    if (params.m_Module) MModuleAddRef(*params.m_Module);
    // A plug-in handed in is used as it is; otherwise one is created from the parameters.
    std::unique_ptr<MAudioPlugin> plugin(owned ? owned.release() : MAudioPlugin::CreatePlugin(params));
    // Without a plug-in the unit stays unbound, which is why the host-facing methods test
    // GetPlugin() before they use it.
    if (!plugin) return;
    // Keeps a way to the object for the rest of the set-up, because the smart pointer gives it up
    // in the next statement.
    MAudioPlugin& bound = *plugin;
    SetPlugin(*plugin.release(), MStringT<60>("AU"));
    m_MIDIOutputCallback = AUMIDIOutputCallbackStruct{};
    m_InPlace = false;
    // From here on changes of the context name arrive at ContextNameDispatcher, with this object
    // as its refCon.
    AddPropertyListener(kAudioUnitProperty_ContextName, &ContextNameDispatcher, this);

    // A negative bus count is taken as none; cast directly, -1 would become 4294967295 elements.
    SetInitialElementCounts(static_cast<UInt32>(std::max(0, bound.m_InputBusCount)),
                            static_cast<UInt32>(std::max(0, bound.m_OutputBusCount)));
    CreateElements();
    const UInt32 channels = static_cast<UInt32>(std::max(1, bound.m_Features.m_MaxChannels));
    auto name = [&](AUElement* element, const MStringT<60>& text) {
      // A starting format for every bus, at the plug-in's widest channel count. The host may set
      // others before Initialize reads them.
      element->SetStreamFormat(MakeCanonicalFormat(44100, channels));
      // This reference belongs to the adapter and is given back after SetName, so the element
      // keeps only what it retains itself.
      CFStringRef string = MStringToCFStringRef(text);
      element->SetName(string);
      CFRelease(string);
    };
    for (int i = 0; i < bound.m_InputBusCount; ++i) name(GetInput(i), bound.GetInputBusName(i));
    for (int i = 0; i < bound.m_OutputBusCount; ++i) name(GetOutput(i), bound.GetOutputBusName(i));

    m_PresetName = MStringT<60>("Default");
    SetSampleRate(44100);
    Setup(false);
    InterfaceInitialized();
  });
}

MAudioPluginAUAdapter::~MAudioPluginAUAdapter() {
  // The close entries hold it already; a teardown from elsewhere holds it as well, so no
  // pass of the message thread runs while the plug-in goes.
  MMainLockGuard mainLock;
  // The interface's timer calls into this object: it ends before any of it goes.
  Stop();
  // While this object is still whole for the plug-in's teardown.
  TearDown();
  // Matches the Acquire in the constructor. It comes after the timer has stopped and the plug-in
  // is torn down, and the lock guard, declared first, lets go only after it.
  MMainThread::Release();
}

// Decides whether the unit announces a MIDI output and whether SetProperty keeps a MIDI callback.
// It is false without a plug-in, too.
bool MAudioPluginAUAdapter::SendsMIDI() const { return GetPlugin() && GetPlugin()->m_SendsMIDI; }

void MAudioPluginAUAdapter::ContextNameDispatcher(void* refCon, AudioUnit, AudioUnitPropertyID, AudioUnitScope,
                                                  AudioUnitElement) {
  // The pointer is the adapter given to AddPropertyListener in Construct. The callback's arguments
  // do not carry the new name, so it is fetched from the layer.
  auto* adapter = static_cast<MAudioPluginAUAdapter*>(refCon);
  MEntryGuard("MAudioPluginAUAdapter::ContextNameDispatcher",
              [&] { adapter->ProcessContextNameDispatcher(adapter->GetContextName()); });
}

void MAudioPluginAUAdapter::ProcessContextNameDispatcher(CFStringRef name) {
  // A null name leaves the last track name in place.
  if (!name || !GetPlugin()) return;
  const MStringT<60> text = CFStringRefToMString(name);
  // The same name can arrive twice, through the property listener and through SetProperty. The
  // second arrival stops here, so HostInfoChanged is called for real changes only.
  if (MStringT<60>::CompareStrings(text, 0, m_HostInfo.m_TrackName, 0, INT_MAX) == 0) return;
  m_HostInfo.m_TrackName = text;
  GetPlugin()->HostInfoChanged();
}

// ---- Set-up ---------------------------------------------------------------------------------------

UInt32 MAudioPluginAUAdapter::SupportedNumChannels(const AUChannelInfo** out) {
  MMainLockGuard mainLock;
  // Filled once and then kept, because the host receives a pointer into the table: refilling it
  // could move the storage and leave that pointer dangling.
  if (m_ChannelTable.empty() && GetPlugin()) {
    const MAudioPlugin& plugin = *GetPlugin();
    const int maximum = std::clamp(plugin.m_Features.m_MaxChannels, 1, 64);
    if (plugin.m_InputBusCount <= 0) {
      // No input bus gives a single row with 0 inputs, for instance {0, 2} for a maximum of 2
      // channels.
      m_ChannelTable.push_back({0, static_cast<SInt16>(maximum)});
    } else if (plugin.m_Features.m_MinChannels == 2 && plugin.m_Features.m_MaxChannels == 2) {
      // A stereo-only plug-in is offered with a mono input as well as with a stereo one.
      m_ChannelTable.push_back({1, 2});
      m_ChannelTable.push_back({2, 2});
    } else {
      // Lists each pair that has no more inputs than outputs: a maximum of 2 gives {1, 1}, {1, 2}
      // and {2, 2}, and the clamp's 64 gives 64 * 65 / 2 = 2080 rows. Initialize holds buses of
      // the same index to the same rule.
      for (int outputs = 1; outputs <= maximum; ++outputs)
        for (int inputs = 1; inputs <= outputs; ++inputs)
          m_ChannelTable.push_back({static_cast<SInt16>(inputs), static_cast<SInt16>(outputs)});
    }
  }
  // The host may pass null when it wants the number of rows alone.
  if (out) *out = m_ChannelTable.empty() ? nullptr : m_ChannelTable.data();
  return static_cast<UInt32>(m_ChannelTable.size());
}

OSStatus MAudioPluginAUAdapter::Initialize() {
  MMainLockGuard mainLock;
  try {
    // The answer until the work below reaches its end; a missing plug-in leaves it standing.
    OSStatus result = kAudioUnitErr_InvalidParameter;
    MEntryGuard("MAudioPluginAUAdapter::Initialize", [&] {
      MAudioPlugin* plugin = GetPlugin();
      if (!plugin) return;
      const int inputs = std::max(0, plugin->m_InputBusCount), outputs = std::max(0, plugin->m_OutputBusCount);
      const UInt32 maximum = static_cast<UInt32>(std::max(1, plugin->m_Features.m_MaxChannels));
      // One slot per bus. Render compares the sizes of these tables with the bus counts to tell
      // whether the unit is initialised.
      m_InputElements.assign(inputs, nullptr);
      m_EffectiveInputs.assign(inputs, nullptr);
      m_OutputElements.assign(outputs, nullptr);
      UInt32 largestInput = 0, largestOutput = 0;
      for (int i = 0; i < inputs; ++i) {
        AUInputElement* element = GetInput(i);
        const UInt32 channels = element->GetNumberOfChannels();
        // A bus needs at least one channel and no more than the plug-in's maximum.
        if (channels < 1 || channels > maximum) {
          result = kAudioUnitErr_FormatNotSupported;
          return;
        }
        m_InputElements[i] = m_EffectiveInputs[i] = element;
        largestInput = std::max(largestInput, channels);
      }
      for (int i = 0; i < outputs; ++i) {
        AUOutputElement* element = GetOutput(i);
        const UInt32 channels = element->GetNumberOfChannels();
        // An output may not be narrower than the input of the same index: 2 in with 1 out is
        // refused, 1 in with 2 out passes. The test of i against inputs keeps the lookup inside
        // the table when there are more outputs than inputs.
        if (channels < 1 || channels > maximum || (i < inputs && channels < m_InputElements[i]->GetNumberOfChannels())) {
          result = kAudioUnitErr_FormatNotSupported;
          return;
        }
        m_OutputElements[i] = element;
        largestOutput = std::max(largestOutput, channels);
      }
      if (outputs > 0 && !IsPlainFloatFormat(GetOutput(0)->GetStreamFormat())) {
        result = kAudioUnitErr_FormatNotSupported;
        return;
      }
      // The first output sets the sample rate; a unit without outputs keeps the rate that the
      // plug-in has.
      SetSampleRate(outputs > 0 ? GetOutput(0)->GetStreamFormat().mSampleRate : plugin->m_SampleRate);
      // The widest bus of each direction counts: inputs of 1 and 2 channels give 2.
      SetChannels(static_cast<int>(largestInput), static_cast<int>(largestOutput));
      Setup(false);
      // One bus each way in the non-interleaved format (which the layer keeps while the unit
      // is initialised) renders through the single-bus road.
      const auto nonInterleaved = [](const AUElement& element) {
        return (element.GetStreamFormat().mFormatFlags & kAudioFormatFlagIsNonInterleaved) != 0;
      };
      // The stride is the number of pointer slots one bus takes in the render's table, worked out
      // as in PullAndMapBuffers. It is stored with the single bus so that the render need not do
      // it again.
      const int inStride = std::max(1, m_HostInputChannels), outStride = std::max(1, m_HostOutputChannels);
      if (inputs == 1 && outputs == 1 && nonInterleaved(*m_InputElements[0]) && nonInterleaved(*m_OutputElements[0]) &&
          inStride <= kMaxRenderPointers && outStride <= kMaxRenderPointers)
        m_SingleBus = SingleBus{m_InputElements[0], m_OutputElements[0], inStride, outStride};
      // Set last, so that success is reported only for a layout that passed all the tests above.
      result = 0;
    });
    // A layout refused half-way leaves no element tables for the render to go by.
    if (result != 0) ClearElementTables();
    return result;
  } catch (OSStatus status) {
    // A status thrown during set-up becomes the answer, and the tables are emptied as they are for
    // a refused layout.
    ClearElementTables();
    return status;
  }
}

void MAudioPluginAUAdapter::ClearElementTables() {
  // Render chooses its road by the input pointer in this record, so the record has to go together
  // with the tables; otherwise the single-bus road would still be taken.
  m_SingleBus = SingleBus{};
  m_InputElements.clear();
  m_EffectiveInputs.clear();
  m_OutputElements.clear();
}

// After this the table sizes no longer match the bus counts of a plug-in that has buses, and
// Render answers kAudioUnitErr_NoConnection until the next Initialize.
void MAudioPluginAUAdapter::Cleanup() {
  MMainLockGuard mainLock;
  ClearElementTables();
}

// Scope and element are not looked at: a reset of any part sets up the whole plug-in again.
OSStatus MAudioPluginAUAdapter::Reset(AudioUnitScope, AudioUnitElement) {
  MMainLockGuard mainLock;
  MEntryGuard("MAudioPluginAUAdapter::Reset", [&] {
    if (GetPlugin()) Setup(false);
  });
  ResetRenderTime();
  return 0;
}

// ---- Properties ---------------------------------------------------------------------------------------

OSStatus MAudioPluginAUAdapter::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement,
                                                UInt32& size, bool& writable) {
  MMainLockGuard mainLock;
  if (scope != kAudioUnitScope_Global || !GetPlugin()) return kAudioUnitErr_InvalidProperty;
  // Read-only unless a case below says otherwise.
  writable = false;
  switch (id) {
    case kAudioUnitProperty_BypassEffect:
    case kAudioUnitProperty_InPlaceProcessing:
    case kAudioUnitProperty_OfflineRender:
      size = sizeof(UInt32);
      writable = true;
      return 0;
    case kAudioUnitProperty_CocoaUI:
      // GetProperty tests the same condition, so what is announced here can also be read. The MIDI
      // output and instrument count cases below keep to this as well.
      if (!m_ViewInfo) return kAudioUnitErr_InvalidProperty;
      size = sizeof(AudioUnitCocoaViewInfo);
      return 0;
    case kAudioUnitProperty_ParameterStringFromValue: size = sizeof(AudioUnitParameterStringFromValue); return 0;
    case kAudioUnitProperty_ParameterIDName: size = sizeof(AudioUnitParameterIDName); return 0;
    case kAudioUnitProperty_MIDIOutputCallbackInfo:
      if (!SendsMIDI()) return kAudioUnitErr_InvalidProperty;
      // The size of the reference, not of the array behind it.
      size = sizeof(CFArrayRef);
      return 0;
    case kMusicDeviceProperty_InstrumentCount:
      if (GetPlugin()->m_InputBusCount > 0) return kAudioUnitErr_InvalidProperty;
      size = sizeof(UInt32);
      return 0;
    // Hands out the plain address of this object, which is good only as long as the unit is open.
    case kAdapterAddressProperty: size = sizeof(MAudioPluginAUAdapter*); return 0;
    default: return kAudioUnitErr_InvalidProperty;
  }
}

// No buffer size is passed in: the caller has to bring the room that GetPropertyInfo named for the
// property.
OSStatus MAudioPluginAUAdapter::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement,
                                            void* data) {
  MMainLockGuard mainLock;
  if (scope != kAudioUnitScope_Global || !data) return kAudioUnitErr_InvalidProperty;
  return MGuardedCall("MAudioPluginAUAdapter::GetProperty", OSStatus(kAudioUnitErr_InvalidProperty), [&]() -> OSStatus {
    MAudioPlugin* plugin = GetPlugin();
    if (!plugin) return kAudioUnitErr_InvalidProperty;
    switch (id) {
      case kAudioUnitProperty_BypassEffect: WriteValue<UInt32>(data, plugin->IsBypassed() ? 1 : 0); return 0;
      case kAudioUnitProperty_InPlaceProcessing: WriteValue<UInt32>(data, m_InPlace ? 1 : 0); return 0;
      case kAudioUnitProperty_OfflineRender: WriteValue<UInt32>(data, plugin->m_Offline ? 1 : 0); return 0;
      case kAudioUnitProperty_CocoaUI: {
        if (!m_ViewInfo) return kAudioUnitErr_InvalidProperty;
        // Cleared first, so a field that the view function does not fill goes out as null.
        AudioUnitCocoaViewInfo info{};
        m_ViewInfo(info);
        WriteValue(data, info);
        return 0;
      }
      case kAudioUnitProperty_ParameterStringFromValue: {
        // The structure travels both ways: it brings the parameter and value in and takes the text
        // out. It is therefore copied, completed and written back as a whole.
        auto request = ReadValue<AudioUnitParameterStringFromValue>(data);
        MStringT<60> text;
        {
          // The inner scope ends the question's hold on the parameters before the Core Foundation
          // string is made.
          MHostParameterQuestion question(plugin);
          // A null inValue asks for the text of the current value; otherwise the value pointed to
          // is taken in the 0 to 1 range that GetParameterInfo announces. A parameter that cannot
          // be had gives an empty text, not an error.
          if (MParameter* parameter = question.Get(static_cast<int>(request.inParamID)))
            text = request.inValue ? parameter->GetParameterValueTextFrom01(*request.inValue)
                                   : parameter->GetParameterValueText();
        }
        // A new reference, which passes to the host with the answer.
        request.outString = MStringToCFStringRef(text);
        WriteValue(data, request);
        return 0;
      }
      case kAudioUnitProperty_ParameterIDName: {
        auto request = ReadValue<AudioUnitParameterIDName>(data);
        MStringT<60> name;
        {
          MHostParameterQuestion question(plugin);
          // The question is asked only to learn whether the parameter is there; without it the
          // name stays empty.
          if (question.Get(static_cast<int>(request.inID))) name = plugin->GetParameterIDForHost(request.inID, 0);
        }
        request.outName = MStringToCFStringRef(name);
        WriteValue(data, request);
        return 0;
      }
      case kAudioUnitProperty_MIDIOutputCallbackInfo: {
        if (!SendsMIDI()) return kAudioUnitErr_InvalidProperty;
        CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, "MIDI Output", kCFStringEncodingUTF8);
        const void* values[] = {name};
        CFArrayRef array = CFArrayCreate(kCFAllocatorDefault, values, 1, &kCFTypeArrayCallBacks);
        // The array was made with kCFTypeArrayCallBacks and retains the name, so this reference
        // can go. The array itself passes to the host.
        CFRelease(name);
        WriteValue(data, array);
        return 0;
      }
      case kMusicDeviceProperty_InstrumentCount:
        if (plugin->m_InputBusCount > 0) return kAudioUnitErr_InvalidProperty;
        WriteValue<UInt32>(data, 1);
        return 0;
      case kAdapterAddressProperty: WriteValue<MAudioPluginAUAdapter*>(data, this); return 0;
      default: return kAudioUnitErr_InvalidProperty;
    }
  });
}

void MAudioPluginAUAdapter::SetHostIdentifier(const AUHostVersionIdentifier& identifier) {
  MStringT<60> name = CFStringRefToMString(identifier.hostName);
  for (const KnownHost& host : kKnownHosts) {
    if (MStringT<60>::CompareStrings(name, 0, MStringT<60>(host.m_Identifier), 0, INT_MAX) == 0) {
      name = MStringT<60>(host.m_Name);
      break;
    }
  }
  // The major version is the top byte: 0x0A070000 gives 10. Zero counts as unknown and adds
  // nothing to the name.
  const UInt32 major = identifier.hostVersion >> 24;
  if (major != 0) {
    MStringT<60> number;
    number.InitializeInt(major, 10, 1, MChar(' '));
    name << " " << number;
  }
  m_HostInfo.m_HostName = name;
}

OSStatus MAudioPluginAUAdapter::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement,
                                            const void* data, UInt32 size) {
  MMainLockGuard mainLock;
  if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidProperty;
  // Every property read below needs at least this many bytes of the host's data.
  UInt32 needed = 0;
  // Settled before any data is read, since ReadValue copies without checking. A property added to
  // the second switch needs its size here as well, or the default refuses it before it gets there.
  switch (id) {
    case kAudioUnitProperty_BypassEffect:
    case kAudioUnitProperty_InPlaceProcessing:
    case kAudioUnitProperty_OfflineRender: needed = sizeof(UInt32); break;
    case kAudioUnitProperty_ContextName: needed = sizeof(CFStringRef); break;
    case kAudioUnitProperty_AUHostIdentifier: needed = sizeof(AUHostVersionIdentifier); break;
    case kAudioUnitProperty_MIDIOutputCallback: needed = sizeof(AUMIDIOutputCallbackStruct); break;
    default: return kAudioUnitErr_InvalidProperty;
  }
  // A longer buffer is accepted; only its head is read.
  if (!data || size < needed) return kAudioUnitErr_InvalidPropertyValue;
  return MGuardedCall("MAudioPluginAUAdapter::SetProperty", OSStatus(kAudioUnitErr_InvalidProperty), [&]() -> OSStatus {
    MAudioPlugin* plugin = GetPlugin();
    if (!plugin) return kAudioUnitErr_InvalidProperty;
    switch (id) {
      case kAudioUnitProperty_BypassEffect: {
        const bool requested = ReadValue<UInt32>(data) != 0;
        // A host that repeats the current setting causes no reset.
        if (requested != plugin->IsBypassed()) {
          // Reset takes the main lock again on this same thread, so that lock has to be
          // re-entrant.
          if (IsInitialized()) Reset(kAudioUnitScope_Global, 0);
          plugin->SetBypass(requested);
        }
        return 0;
      }
      case kAudioUnitProperty_ContextName:
        ProcessContextNameDispatcher(ReadValue<CFStringRef>(data));
        return 0;
      case kAudioUnitProperty_InPlaceProcessing:
        // Rendering in place hands an input's buffers to an output, which takes at least one input
        // bus.
        if (plugin->m_InputBusCount <= 0) return kAudioUnitErr_InvalidPropertyValue;
        // Read anew in every block: while it is set, Render leaves the single-bus road and uses
        // the general one, where the buffers are handed over.
        m_InPlace = ReadValue<UInt32>(data) != 0;
        return 0;
      case kAudioUnitProperty_OfflineRender: SetOfflineAndInitialize(ReadValue<UInt32>(data) != 0); return 0;
      case kAudioUnitProperty_AUHostIdentifier: SetHostIdentifier(ReadValue<AUHostVersionIdentifier>(data)); return 0;
      case kAudioUnitProperty_MIDIOutputCallback:
        // A plug-in that sends no MIDI answers with success as well, but the callback is not kept.
        if (SendsMIDI()) {
          // SendMIDIOutput copies the structure under this same lock, so it cannot see the
          // function of one callback together with the user data of another.
          MLockerT<1> locker(m_MIDIOutputLock, true, 1);
          m_MIDIOutputCallback = ReadValue<AUMIDIOutputCallbackStruct>(data);
        }
        return 0;
      default: return kAudioUnitErr_InvalidProperty;
    }
  });
}

// ---- Parameters -----------------------------------------------------------------------------------------

int MAudioPluginAUAdapter::CountParameters() {
  MAudioPlugin* plugin = GetPlugin();
  if (!plugin) return 0;
  // Waits for the parameter lock, which suits the listing calls. GetParameter and SetParameter
  // read the count without it so as not to wait.
  MLockerT<1> locker(plugin->m_ParameterLock, true, 1);
  return plugin->GetParameterCount();
}

OSStatus MAudioPluginAUAdapter::GetParameterList(AudioUnitScope scope, AudioUnitParameterID* ids, UInt32& count) {
  MMainLockGuard mainLock;
  // Other scopes are answered with success, and the count stays as the caller set it.
  if (scope != kAudioUnitScope_Global) return 0;
  return MGuardedCall("MAudioPluginAUAdapter::GetParameterList", OSStatus(0), [&]() -> OSStatus {
    const int parameters = CountParameters();
    count = static_cast<UInt32>(parameters);
    // The list may be null when the host asks for the count alone. A parameter's ID is simply its
    // index, so three parameters give 0, 1 and 2, and the other methods cast the ID straight back.
    if (ids)
      for (int i = 0; i < parameters; ++i) ids[i] = static_cast<AudioUnitParameterID>(i);
    return 0;
  });
}

OSStatus MAudioPluginAUAdapter::GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                                 AudioUnitParameterInfo& info) {
  MMainLockGuard mainLock;
  return MGuardedCall("MAudioPluginAUAdapter::GetParameterInfo", OSStatus(kAudioUnitErr_InvalidParameter),
                      [&]() -> OSStatus {
    MAudioPlugin* plugin = GetPlugin();
    if (scope != kAudioUnitScope_Global || !plugin || id >= static_cast<UInt32>(CountParameters()))
      return kAudioUnitErr_InvalidParameter;
    // These values stand when the question does not hand out the parameter: the call still
    // succeeds, with empty texts, the custom unit and a default of 0.
    MStringT<60> name, units;
    double defaultValue = 0;
    UInt32 unit = kAudioUnitParameterUnit_CustomUnit;
    {
      MHostParameterQuestion question(plugin);
      if (MParameter* parameter = question.Get(static_cast<int>(id))) {
        name = plugin->GetParameterIDForHost(static_cast<int>(id), 0);
        units = parameter->GetParameterUnitsName();
        defaultValue = parameter->GetParameterDefaultValue();
        const int type = parameter->GetParameterType();
        if (type == 4 || type == 7) {
          unit = kAudioUnitParameterUnit_Boolean;
          defaultValue = 1;
        }
      }
    }
    // Cleared as a whole, so fields not set below reach the host as zero or null.
    info = AudioUnitParameterInfo{};
    info.flags = kParameterFlags;
    if (plugin->m_Switches.m_HighResolutionAutomation) info.flags |= kAudioUnitParameterFlag_IsHighResolution;
    // The name goes out twice: cut to the fixed 8-bit field here, and in full as cfNameString
    // below.
    WriteEightBitName(name, info.name, static_cast<int>(sizeof(info.name)));
    info.unit = unit;
    // The host sees each parameter on a scale from 0 to 1, the range to which SetParameter clamps
    // what comes back.
    info.minValue = 0;
    info.maxValue = 1;
    info.defaultValue = static_cast<AudioUnitParameterValue>(defaultValue);
    info.cfNameString = MStringToCFStringRef(name);
    info.unitName = MStringToCFStringRef(units);
    return 0;
  });
}

OSStatus MAudioPluginAUAdapter::GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement,
                                             AudioUnitParameterValue& value) {
  // Any thread: the count is read without waiting, the value only under a try of the lock.
  MAudioPlugin* plugin = GetPlugin();
  // The floor of 0 keeps a negative count from turning into a huge unsigned number that would let
  // nearly any ID pass.
  if (scope != kAudioUnitScope_Global || !plugin || id >= static_cast<UInt32>(std::max(0, plugin->GetParameterCount())))
    return kAudioUnitErr_InvalidParameter;
  value = MGuardedCall("MAudioPluginAUAdapter::GetParameter", 0.0f, [&] {
    // When the lock is busy or the parameter is not to be had, Get gives null, and the host reads
    // 0 with a status of success.
    MHostParameterQuestion question(plugin);
    MParameter* parameter = question.Get(static_cast<int>(id));
    return parameter ? static_cast<float>(parameter->GetParameterEdited()) : 0.0f;
  });
  return 0;
}

OSStatus MAudioPluginAUAdapter::SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement,
                                             AudioUnitParameterValue value, UInt32 bufferOffset) {
  MAudioPlugin* plugin = GetPlugin();
  if (scope != kAudioUnitScope_Global || !plugin || id >= static_cast<UInt32>(std::max(0, plugin->GetParameterCount())))
    return kAudioUnitErr_InvalidParameter;
  MEntryGuard("MAudioPluginAUAdapter::SetParameter", [&] {
    // NaN is sorted out first because std::clamp would let it through; it counts as 1. Other
    // values are cut to the range, so 1.5 becomes 1 and -0.2 becomes 0.
    const double v = std::isnan(value) ? 1.0 : std::clamp(static_cast<double>(value), 0.0, 1.0);
    // The host's offset is unsigned and the engine's is signed: larger values are held at INT_MAX
    // instead of turning negative.
    const int offset = static_cast<int>(std::min<UInt32>(bufferOffset, INT_MAX));
    plugin->ProcessHostAutomationRequest(offset, static_cast<int>(id), v);
  });
  return 0;
}

Float64 MAudioPluginAUAdapter::GetLatency() {
  MMainLockGuard mainLock;
  return MGuardedCall("MAudioPluginAUAdapter::GetLatency", Float64(0), [&]() -> Float64 {
    MAudioPlugin* plugin = GetPlugin();
    if (!plugin) return 0;
    // Samples to seconds: 512 samples at 48000 Hz give about 0.0107. The floor of 1.0 keeps a rate
    // of 0 from being divided by.
    return plugin->GetLatencyToReportToDAW() / std::max(plugin->m_SampleRate, 1.0);
  });
}

Float64 MAudioPluginAUAdapter::GetTailTime() {
  MMainLockGuard mainLock;
  return MGuardedCall("MAudioPluginAUAdapter::GetTailTime", Float64(1e10), [&]() -> Float64 {
    MAudioPlugin* plugin = GetPlugin();
    if (!plugin) return 1e10;
    const int samples = plugin->GetFull_TailSamples();
    // A negative count cannot be turned into a time and is answered with 1e10 seconds, some 317
    // years; a missing plug-in gets the same answer.
    if (samples < 0) return 1e10;
    return samples / std::max(plugin->m_SampleRate, 1.0);
  });
}

// ---- State ----------------------------------------------------------------------------------------------

OSStatus MAudioPluginAUAdapter::SaveState(CFPropertyListRef* out) {
  MMainLockGuard mainLock;
  if (!out) return kAudioUnitErr_InvalidPropertyValue;
  *out = nullptr;
  CFMutableDictionaryRef dictionary =
      CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  // The host gets a whole dictionary or none: if the filling does not reach its end, the
  // dictionary is released below and the output stays null. Without a dictionary or a plug-in the
  // block is not entered.
  const bool filled = dictionary && GetPlugin() && MEntryGuard("MAudioPluginAUAdapter::SaveState", [&] {
    // Core Foundation has no unsigned number types, so the codes are stored as SInt32 with the
    // same bits.
    const SInt32 version = static_cast<SInt32>(kVersion);
    const SInt32 type = static_cast<SInt32>(m_ComponentType);
    const SInt32 subtype = static_cast<SInt32>(m_ComponentSubtype);
    const SInt32 manufacturer = static_cast<SInt32>(kManufacturer);
    // These keys are the ones of the usual Audio Unit preset dictionary. RestoreState reads back
    // only "name" and "data".
    PutNumberInDict(dictionary, "version", &version, kCFNumberSInt32Type);
    PutNumberInDict(dictionary, "type", &type, kCFNumberSInt32Type);
    PutNumberInDict(dictionary, "subtype", &subtype, kCFNumberSInt32Type);
    PutNumberInDict(dictionary, "manufacturer", &manufacturer, kCFNumberSInt32Type);
    PutStrInDict(dictionary, "name", m_PresetName);
    MMemoryStream stream;
    SaveSettings(stream);
    PutDataInDict(dictionary, "data", stream);
  });
  if (!filled) {
    if (dictionary) CFRelease(dictionary);
    return kAudioUnitErr_InvalidPropertyValue;
  }
  *out = dictionary;
  // The caller owns the dictionary from here and has to release it.
  return 0;
}

OSStatus MAudioPluginAUAdapter::RestoreState(CFPropertyListRef plist) {
  MMainLockGuard mainLock;
  // The property list is borrowed: it is neither retained nor released here.
  if (!plist || CFGetTypeID(plist) != CFDictionaryGetTypeID()) return kAudioUnitErr_InvalidPropertyValue;
  CFDictionaryRef dictionary = static_cast<CFDictionaryRef>(plist);
  OSStatus result = kAudioUnitErr_InvalidPropertyValue;
  MEntryGuard("MAudioPluginAUAdapter::RestoreState", [&] {
    MStringT<60> name;
    // The result is not tested because a missing name is no error; the preset name then becomes
    // empty.
    GetStrFromDict(dictionary, "name", name);
    m_PresetName = name;
    MMemoryStream stream;
    // Without data the settings are left alone and the error set above stands.
    if (!GetDataFromDict(dictionary, "data", stream) || !GetPlugin()) return;
    MBuffer chunk = stream.GetMBufferAndDetach();
    result = LoadSettings(chunk) ? 0 : kAudioUnitErr_InvalidPropertyValue;
  });
  return result;
}

// ---- Engine side ----------------------------------------------------------------------------------------

void MAudioPluginAUAdapter::Notify(UInt32 eventType, int index) {
  AudioUnitEvent event{};
  event.mEventType = eventType;
  // Listeners register for a unit, parameter, scope and element, so all four are filled in. The
  // index serves as the parameter ID, as in GetParameterList.
  event.mArgument.mParameter.mAudioUnit = m_ComponentInstance;
  event.mArgument.mParameter.mParameterID = static_cast<AudioUnitParameterID>(index);
  event.mArgument.mParameter.mScope = kAudioUnitScope_Global;
  event.mArgument.mParameter.mElement = 0;
  // With null for the sending listener and object, no listener is passed over as the sender of the
  // event.
  AUEventListenerNotify(nullptr, nullptr, &event);
}

// A host takes what lies between the begin and end gestures as one touch of the control, so
// StartAutomation and FinishAutomation have to frame the calls of PerformAutomation.
void MAudioPluginAUAdapter::StartAutomation(int index) { Notify(kAudioUnitEvent_BeginParameterChangeGesture, index); }

// The event carries no value; a listener obtains the current one by asking the unit for the
// parameter.
void MAudioPluginAUAdapter::PerformAutomation(int index, double) { Notify(kAudioUnitEvent_ParameterValueChange, index); }

void MAudioPluginAUAdapter::FinishAutomation(int index) { Notify(kAudioUnitEvent_EndParameterChangeGesture, index); }

void MAudioPluginAUAdapter::ReportLatency(int samples) {
  MEntryGuard("MAudioPluginAUAdapter::ReportLatency", [&] {
    // A listener may call GetLatency from inside PropertyChanged, so the base class gets the new
    // figure first.
    MAudioPluginInterface::ReportLatency(samples);
    PropertyChanged(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0);
  });
}

// ---- Rendering ------------------------------------------------------------------------------------------

// The render's steps are folded into Render: one run of code, which the render walks
// through every block.
#define M_AU_RENDER_STEP inline __attribute__((always_inline))

namespace {
// The data pointers of a buffer list into one bus's slots: at most the slots, the rest of
// them null. Every slot is written, so the render's tables need no clearing beforehand.
void MapBus(const AudioBufferList& list, float** slots, int slotCount) {
  // Buffers beyond the slots are left out. One buffer into a bus of two slots gives its pointer
  // followed by null.
  const int count = std::min(static_cast<int>(list.mNumberBuffers), slotCount);
  if (count == 2 && slotCount == 2) {
    // Stereo into a stereo bus, most blocks: without the loops' set-up.
    slots[0] = static_cast<float*>(list.mBuffers[0].mData);
    slots[1] = static_cast<float*>(list.mBuffers[1].mData);
    return;
  }
  int c = 0;
  for (; c < count; ++c) slots[c] = static_cast<float*>(list.mBuffers[c].mData);
  for (; c < slotCount; ++c) slots[c] = nullptr;
}

// MapBus takes each buffer as one channel, which holds only for non-interleaved lists.
bool NonInterleaved(const AUElement& element) {
  return (element.GetStreamFormat().mFormatFlags & kAudioFormatFlagIsNonInterleaved) != 0;
}
}  // namespace

M_AU_RENDER_STEP OSStatus MAudioPluginAUAdapter::PullAndMapBuffers(AudioUnitRenderActionFlags& flags,
                                                                   const AudioTimeStamp& timeStamp, UInt32 frames,
                                                                   float** inputs, float** outputs) {
  // Needs a bound plug-in and tables that match its bus counts; Render tests both before the call.
  MAudioPlugin& plugin = *GetPlugin();
  const int inBuses = std::max(0, plugin.m_InputBusCount), outBuses = std::max(0, plugin.m_OutputBusCount);
  // Every bus takes the same number of slots, whatever its own channel count: with a stride of 2,
  // input 1 starts at slot 2, and a mono bus leaves its second slot null.
  const int inStride = std::max(1, m_HostInputChannels), outStride = std::max(1, m_HostOutputChannels);
  if (inBuses > 0) {
    AUInputElement* first = m_InputElements[0];
    const OSStatus pulled = first->PullInput(flags, timeStamp, 0, frames);
    // The first input has to succeed, because it stands in below for any other input that fails.
    if (pulled != 0) return pulled;
    m_EffectiveInputs[0] = first;
    for (int i = 1; i < inBuses; ++i) {
      AUInputElement* element = m_InputElements[i];
      // An input that cannot be pulled, such as an unconnected one, reads the first input's
      // buffers instead. The choice is made afresh in each block, so a source that comes back is
      // used again.
      m_EffectiveInputs[i] = element->PullInput(flags, timeStamp, static_cast<AudioUnitElement>(i), frames) == 0
                                 ? element
                                 : first;
    }
    if (m_InPlace)
      for (int i = 0; i < outBuses; ++i) {
        AUOutputElement* output = m_OutputElements[i];
        // Such an output is passed over here and refused by the output loop below.
        if (!output->WillAllocateBuffer()) continue;
        // Outputs take the inputs in turn: with 2 inputs and 3 outputs, output 2 gets input 0
        // again.
        AUInputElement* input = m_EffectiveInputs[i % inBuses];
        // Caught in Render, which returns the -1 to the host.
        if (!input->HasValidBufferList()) throw OSStatus(-1);
        // Has to be done before the output loop, whose PointsElsewhere test looks for the buffers
        // taken over here.
        output->SetBufferList(input->GetBufferList());
      }
    for (int i = 0; i < inBuses; ++i) {
      AUInputElement* element = m_EffectiveInputs[i];
      // An interleaved buffer holds several channels, and MapBus would take it for one.
      if (!NonInterleaved(*element)) return kAudioUnitErr_FormatNotSupported;
      MapBus(element->GetBufferList(), inputs + i * inStride, inStride);
    }
  }
  for (int i = 0; i < outBuses; ++i) {
    AUOutputElement* element = m_OutputElements[i];
    if (!element) return kAudioUnitErr_InvalidElement;
    if (!NonInterleaved(*element)) return kAudioUnitErr_FormatNotSupported;
    if (!element->WillAllocateBuffer()) return kAudioUnitErr_InvalidPropertyValue;
    // Outputs that took an input's buffers render in place: preparing them would point
    // them back at their own room.
    AudioBufferList& list = element->PointsElsewhere() && m_InPlace ? element->GetBufferList()
                                                                     : element->PrepareBuffer(frames);
    MapBus(list, outputs + i * outStride, outStride);
  }
  return 0;
}

M_AU_RENDER_STEP OSStatus MAudioPluginAUAdapter::PullAndMapSingleBus(AudioUnitRenderActionFlags& flags,
                                                                     const AudioTimeStamp& timeStamp, UInt32 frames,
                                                                     float** inputs, float** outputs) {
  // The general road's steps for this layout, in its order, without its loops and the
  // checks Initialize made once: input 0 is its own effective input.
  AUInputElement* input = m_SingleBus.m_Input;
  const OSStatus pulled = input->PullInput(flags, timeStamp, 0, frames);
  if (pulled != 0) return pulled;
  MapBus(input->GetBufferList(), inputs, m_SingleBus.m_InStride);
  // Prepared after the pull, as on the general road. Rendering in place does not arise here, since
  // Render takes this road only while m_InPlace is off.
  MapBus(m_SingleBus.m_Output->PrepareBuffer(frames), outputs, m_SingleBus.m_OutStride);
  return 0;
}

M_AU_RENDER_STEP void MAudioPluginAUAdapter::ReadHostTransport() {
  // Each answer goes to the record as it comes: values kept in the render across the
  // callbacks would go through the stack, where the compiler reads pairs of them as one
  // wider word than was written, which waits for both stores to finish.
  MMIDIState& transport = m_Transport;
  // Wipes the last block's answers, so a callback that is absent or declines leaves the reset
  // values and not old ones.
  transport.Reset();
  const HostCallbackInfo& host = GetHostCallbacks();
  // Each answer counts unless the callback says -1; what it leaves unwritten keeps the
  // values of "not given".
  bool positionGiven = false;
  if (host.beatAndTempoProc) {
    // Preset for a callback that answers without writing: the test on the tempo then keeps the
    // reset value, and the beat goes into the record as -1.
    Float64 beat = -1, tempo = -1;
    if (host.beatAndTempoProc(host.hostUserData, &beat, &tempo) != -1) {
      if (tempo > 0) transport.m_Tempo = tempo;
      transport.m_PositionInBeats = beat;
      positionGiven = true;
    }
  }
  if (host.musicalTimeLocationProc) {
    UInt32 toNextBeat = 0, denominator = 4;
    float numerator = 4;
    Float64 downBeat = 0;
    if (host.musicalTimeLocationProc(host.hostUserData, &toNextBeat, &numerator, &denominator, &downBeat) != -1) {
      // The numerator comes as a float: 3.9 counts as 3. NaN, infinity and anything from 1e6 up
      // become 0, which the fallback below turns into 4/4. The range is tested before the cast
      // because converting a value that does not fit an integer is undefined.
      const double truncated = std::trunc(static_cast<double>(numerator));
      transport.m_Numerator = std::isfinite(truncated) && std::fabs(truncated) < 1e6 ? static_cast<int32_t>(truncated) : 0;
      // Held at INT32_MAX, so a large unsigned value cannot turn negative.
      transport.m_Denominator = static_cast<int32_t>(std::min<UInt32>(denominator, INT32_MAX));
    }
  }
  // A signature of no beats or no beat length has no bar: it counts as 4/4.
  if (transport.m_Numerator <= 0 || transport.m_Denominator <= 0) transport.m_Numerator = transport.m_Denominator = 4;
  if (host.transportStateProc) {
    Boolean playing = 0, changed = 0, cycling = 0;
    Float64 sample = -1, cycleStart = -1, cycleEnd = -1;
    if (host.transportStateProc(host.hostUserData, &playing, &changed, &sample, &cycling, &cycleStart, &cycleEnd) !=
        -1) {
      if (playing) transport.m_Flags |= MMIDIState::kPlaying;
      if (changed) transport.m_Flags |= MMIDIState::kTransportChanged;
      // A loop counts only while cycling is on and its end lies more than 1e-10 beyond its start.
      // The preset pair of -1 and -1 fails this test too.
      if (cycling && cycleStart < cycleEnd - 1e-10) {
        transport.m_LoopStart = cycleStart;
        transport.m_LoopEnd = cycleEnd;
      }
      transport.m_SamplePosition = std::nearbyint(sample);
    }
  }
  // Without a finite position from the host the bar start keeps its reset value.
  if (positionGiven && std::isfinite(transport.m_PositionInBeats)) {
    // The bar's length is worked out again only when the signature changes; a length that
    // is a power of two (4/4, 2/4, 6/16...) is divided by through its exact reciprocal.
    // The signature as one key made in registers (comparing the two fields as a pair
    // would read them back as one word, too).
    const uint64_t signature = static_cast<uint64_t>(static_cast<uint32_t>(transport.m_Numerator)) << 32 |
                               static_cast<uint32_t>(transport.m_Denominator);
    if (signature != m_Bar.m_Signature) {
      m_Bar.m_Signature = signature;
      // The bar's length in quarter notes: 6/8 gives 6 * 4 / 8 = 3, and 4/4 gives 4. The fallback
      // above has made both fields positive, so the division is defined.
      m_Bar.m_Beats = transport.m_Numerator * 4.0 / transport.m_Denominator;
      int exponent = 0;
      // frexp returns exactly 0.5 for powers of two only: 4 is 0.5 * 2^3 and gets the reciprocal
      // 0.25, while 3 is 0.75 * 2^2 and gets 0, the sign to divide instead.
      m_Bar.m_Reciprocal = std::frexp(m_Bar.m_Beats, &exponent) == 0.5 ? 1.0 / m_Bar.m_Beats : 0.0;
    }
    const double beatsPerBar = m_Bar.m_Beats;
    const double position = transport.m_PositionInBeats;
    const double bars = m_Bar.m_Reciprocal != 0 ? position * m_Bar.m_Reciprocal : position / beatsPerBar;
    // The whole bars below the position through the integer conversion (the baseline
    // processor has no rounding instruction, and std::floor expands to a longer road):
    // exact for every count under 2^62, which holds all the counts that give a bar start.
    if (std::fabs(bars) < 0x1p62) {
      // The conversion cuts towards zero, so positions before 0 need the step down. In 4/4,
      // position 9.5 gives 2.375 bars, 2 whole ones and a bar start at 8; position -1 gives -0.25,
      // which is cut to 0, lowered to -1 and puts the bar start at -4.
      double whole = static_cast<double>(static_cast<int64_t>(bars));
      if (whole > bars) whole -= 1;
      // Up to 2^53, about 9.007e15, a double holds every whole number exactly. Beyond this limit
      // the bar start keeps its reset value.
      if (std::fabs(whole) < 9e15) transport.m_BarStartInBeats = whole * beatsPerBar;
    }
  }
}

M_AU_RENDER_STEP void MAudioPluginAUAdapter::ProcessNotes() {
  // Most renders come without notes: the count says so without the lock. A note queued
  // meanwhile waits for the next render, as it does behind a busy lock.
  if (m_NotesWaiting.load(std::memory_order_relaxed) == 0) return;
  MEntryGuard("MAudioPluginAUAdapter::ProcessNotes", [&] {
    // [audio-thread] A host call holding the lock leaves the notes for the next render.
    {
      // Held for the swap alone, so a host thread in QueueNote does not wait while the events are
      // scheduled.
      MTryLocker locker(m_NoteLock);
      if (!locker.IsHeld() || m_Notes.empty()) return;
      // The vector emptied by the last pass becomes the new queue. Swapping neither allocates nor
      // frees, and both vectors keep their reserved room.
      std::swap(m_Notes, m_NotesTaken);
      // Stored under the lock that QueueNote holds for its own store, so a note added right after
      // the swap is not wiped from the count.
      m_NotesWaiting.store(0, std::memory_order_relaxed);
    }
    MAudioPlugin* plugin = GetPlugin();
    // The notes go on in the order they were queued, each with its own offset and its four bytes.
    for (Note& note : m_NotesTaken) plugin->ScheduleMIDIEvent(note.m_Offset, reinterpret_cast<char*>(note.m_Bytes));
    m_NotesTaken.clear();
  });
}

M_AU_RENDER_STEP void MAudioPluginAUAdapter::SendMIDIOutput(const AudioTimeStamp& timeStamp) {
  // Nothing generated (the usual block): no lock to try.
  if (m_MIDIOutputWaiting.load(std::memory_order_relaxed) == 0) return;
  // A copy taken under the lock: the host's function is called with the lock free, and SetProperty
  // may replace the callback meanwhile.
  AUMIDIOutputCallbackStruct callback;
  {
    // [audio-thread] A busy lock leaves the queue for the next render.
    MTryLocker locker(m_MIDIOutputLock);
    if (!locker.IsHeld() || m_MIDIOutput.empty()) return;
    callback = m_MIDIOutputCallback;
    std::swap(m_MIDIOutput, m_MIDIOutputSending);
    m_MIDIOutputWaiting.store(0, std::memory_order_relaxed);
  }
  if (callback.midiOutputCallback) {
    auto* list = reinterpret_cast<MIDIPacketList*>(m_PacketList.data());
    // GenerateMIDIEvent stops at the same capacity; the limit here ties the loop to the room made
    // for m_PacketList at construction.
    const size_t count = std::min(m_MIDIOutputSending.size(), kMIDIQueueCapacity);
    list->numPackets = static_cast<UInt32>(count);
    auto* bytes = reinterpret_cast<unsigned char*>(list->packet);
    const Note* notes = m_MIDIOutputSending.data();
    for (size_t i = 0; i < count; ++i, bytes += sizeof(MIDIPacket)) {
      // Only the used head of each packet is written, field by field (a whole packet made
      // and copied would clear its 256 data bytes first).
      const uint64_t time = static_cast<uint64_t>(static_cast<int64_t>(notes[i].m_Offset));
      const uint16_t length = 4;
      // The time stamp carries the event's sample offset, not a host time. It is copied as bytes
      // because the packets begin behind a 4-byte count, where a 64-bit field need not be aligned.
      std::memcpy(bytes + offsetof(MIDIPacket, timeStamp), &time, sizeof(time));
      std::memcpy(bytes + offsetof(MIDIPacket, length), &length, sizeof(length));
      std::memcpy(bytes + offsetof(MIDIPacket, data), notes[i].m_Bytes, 4);
    }
    // The list lies in memory that later blocks use again, so the host has to copy whatever it
    // wants to keep beyond this call.
    callback.midiOutputCallback(callback.userData, &timeStamp, 0, list);
  }
  // Cleared without a callback as well, so messages queued before it was taken away do not reach a
  // later one.
  m_MIDIOutputSending.clear();
}

M_AU_RENDER_STEP void MAudioPluginAUAdapter::ProcessBlock(AudioUnitRenderActionFlags& flags,
                                                          const AudioTimeStamp& timeStamp, UInt32 frames,
                                                          float** inputs, float** outputs) {
  // The order matters: transport and notes have to be in place before the audio is processed, and
  // the MIDI generated on the way can go out only after it.
  ReadHostTransport();
  ProcessNotes();
  ProcessAudio(inputs, outputs, static_cast<int>(frames));
  SendMIDIOutput(timeStamp);
  // Pulling a silent input may have set this flag, but the plug-in can still sound, with a tail
  // for instance, so the output is declared not silent.
  flags &= ~kAudioUnitRenderAction_OutputIsSilence;
}

OSStatus MAudioPluginAUAdapter::Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                                       UInt32 frames) {
  GLARVEX_AUDIO_THREAD_SCOPE();
  OSStatus result = 0;
  MEntryGuard("MAudioPluginAUAdapter::Render", [&] {
    MAudioPlugin* plugin = GetPlugin();
    if (!plugin) return;
    float** const inputPointers = m_RenderPointers.data();
    // The input pointer is set only when Initialize found one non-interleaved bus each way.
    // Rendering in place needs the hand-over of buffers, which only the general road has.
    if (m_SingleBus.m_Input && !m_InPlace) {
      if (!m_SingleBus.m_Input->IsActive()) {
        result = kAudioUnitErr_NoConnection;
        return;
      }
      float** const outputPointers = inputPointers + m_SingleBus.m_InStride;
      // Caught inside the guarded block, so the layer's own status becomes the result in place of
      // the 0 it started with.
      try {
        result = PullAndMapSingleBus(flags, timeStamp, frames, inputPointers, outputPointers);
      } catch (OSStatus status) {
        result = status;
      }
      if (result != 0) return;
      ProcessBlock(flags, timeStamp, frames, inputPointers, outputPointers);
      return;
    }
    const int inBuses = std::max(0, plugin->m_InputBusCount), outBuses = std::max(0, plugin->m_OutputBusCount);
    // The element tables hold the scopes' elements as Initialize found them (the scopes
    // never change their elements), so input 0's source is asked of the table.
    if (static_cast<size_t>(inBuses) != m_InputElements.size() ||
        static_cast<size_t>(outBuses) != m_OutputElements.size() ||
        (inBuses > 0 && (!m_InputElements[0] || !m_InputElements[0]->IsActive()))) {
      result = kAudioUnitErr_NoConnection;
      return;
    }
    // With a stride of 2 on both sides, 2 input buses and 1 output bus take 4 and 2 slots: the
    // inputs fill slots 0 to 3 and the outputs 4 and 5. Each count is held to kMaxRenderPointers,
    // half of the table's room.
    const int inCount = inBuses * std::max(1, m_HostInputChannels);
    const int outCount = outBuses * std::max(1, m_HostOutputChannels);
    if (inCount > kMaxRenderPointers || outCount > kMaxRenderPointers) {
      result = kAudioUnitErr_FormatNotSupported;
      return;
    }
    // Both tables in the room made at construction, the outputs' right behind the inputs'
    // (a table this size on the stack would push the engine's frames pages further down);
    // every slot is written by the mapping before the engine reads it.
    float** const outputPointers = inputPointers + inCount;
    try {
      result = PullAndMapBuffers(flags, timeStamp, frames, inputPointers, outputPointers);
    } catch (OSStatus status) {
      // The layer's errors (too many frames, buffers an output cannot take) are the host's
      // answer: its buffers were not rendered.
      result = status;
    }
    if (result != 0) return;
    // An engine without input buses gets null, not a pointer to an empty table.
    ProcessBlock(flags, timeStamp, frames, inBuses > 0 ? inputPointers : nullptr, outputPointers);
  });
  return result;
}

// ---- MIDI in ----------------------------------------------------------------------------------------------

void MAudioPluginAUAdapter::QueueNote(int32_t offset, uint8_t status, uint8_t data1, uint8_t data2) {
  MEntryGuard("MAudioPluginAUAdapter::QueueNote", [&] {
    // A waiting lock, where the render only tries: a caller here can wait out the render's short
    // swap, but the render must not wait for a caller.
    MLockerT<1> locker(m_NoteLock, true, 1);
    // The render swaps the two queues, so the room reserved for both stays.
    if (m_Notes.size() >= kMIDIQueueCapacity) return;
    m_Notes.push_back(Note{offset, {status, data1, data2, 0}});
    // Stored under the lock, so it agrees with the queue. The render reads it without the lock
    // merely as a hint and looks at the queue itself once it holds the lock, so relaxed order is
    // enough.
    m_NotesWaiting.store(static_cast<uint32_t>(m_Notes.size()), std::memory_order_relaxed);
  });
}

OSStatus MAudioPluginAUAdapter::MIDIEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offset) {
  // Offsets beyond INT32_MAX are held there so that they do not turn negative; the status and data
  // values are cut to their low bytes.
  QueueNote(static_cast<int32_t>(std::min<UInt32>(offset, INT32_MAX)), static_cast<uint8_t>(status),
            static_cast<uint8_t>(data1), static_cast<uint8_t>(data2));
  return 0;
}

namespace {
// The integer part of a host's note value, cut to what an int holds.
int32_t IntegerOf(Float64 value) {
  // NaN is the one value that does not equal itself. It has to be caught first, since clamp would
  // pass it on and its conversion to an integer is undefined.
  if (!(value == value)) return 0;
  // Clamped before the conversion for the same reason: 60.7 gives 60, and 1e12 gives 2147483647.
  return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}
}  // namespace

OSStatus MAudioPluginAUAdapter::StartNote(MusicDeviceInstrumentID, MusicDeviceGroupID, NoteInstanceID* noteID,
                                          UInt32 offset, const MusicDeviceNoteParams& params) {
  const int32_t pitch = IntegerOf(params.mPitch);
  // The pitch doubles as the note's ID, so StopNote can build the note-off from the ID alone, with
  // no table of sounding notes. Two notes of the same pitch therefore share one ID.
  if (noteID) *noteID = static_cast<NoteInstanceID>(pitch);
  // 0x90 is a note-on for the first MIDI channel, whatever group the host names. A fractional
  // pitch loses its fraction, so 60.5 plays as 60.
  QueueNote(static_cast<int32_t>(std::min<UInt32>(offset, INT32_MAX)), 0x90, static_cast<uint8_t>(pitch & 0xFF),
            static_cast<uint8_t>(IntegerOf(params.mVelocity) & 0xFF));
  return 0;
}

OSStatus MAudioPluginAUAdapter::StopNote(MusicDeviceGroupID, NoteInstanceID noteID, UInt32 offset) {
  // 0x80 is the matching note-off, with a release velocity of 0. The ID's low byte is the pitch
  // byte that StartNote sent.
  QueueNote(static_cast<int32_t>(std::min<UInt32>(offset, INT32_MAX)), 0x80, static_cast<uint8_t>(noteID & 0xFF), 0);
  return 0;
}

// Counts what the render has not taken yet; notes already swapped into m_NotesTaken are not
// included.
int MAudioPluginAUAdapter::GetQueuedNoteCount() {
  MLockerT<1> locker(m_NoteLock, true, 1);
  return static_cast<int>(m_Notes.size());
}

// ---- MIDI out ---------------------------------------------------------------------------------------------

void MAudioPluginAUAdapter::GenerateMIDIEvent(int offset, char* bytes) {
  // Other than null, the pointer must lead to at least four readable bytes, since four are copied
  // whatever the message's length.
  if (!bytes) return;
  // [audio-thread] Never waits and never grows the queue: a busy lock or a full queue drops
  // the message.
  MTryLocker locker(m_MIDIOutputLock);
  // Messages are also dropped while no callback is set, so the queue does not fill up for a host
  // that does not listen.
  if (!locker.IsHeld() || !m_MIDIOutputCallback.midiOutputCallback || m_MIDIOutput.size() >= kMIDIQueueCapacity) return;
  Note note{offset, {}};
  std::memcpy(note.m_Bytes, bytes, 4);
  m_MIDIOutput.push_back(note);
  // Read without the lock in SendMIDIOutput. That step follows ProcessAudio, so a message
  // generated while the audio is processed can leave in the same render.
  m_MIDIOutputWaiting.store(static_cast<uint32_t>(m_MIDIOutput.size()), std::memory_order_relaxed);
}

int MAudioPluginAUAdapter::GetQueuedMIDIOutputCount() {
  MLockerT<1> locker(m_MIDIOutputLock, true, 1);
  return static_cast<int>(m_MIDIOutput.size());
}

// ---- Entries ----------------------------------------------------------------------------------------------

namespace MAUDeviceFactory {
ComponentBase* Construct(void* memory, AudioComponentInstance instance) {
  // The 0 for the instrument flag makes the constructor choose kEffectType.
  return MAUDispatchCreateInstance(memory, instance, "Glarvex", "", 0, static_cast<int>(MAudioPluginAUAdapter::kProductCode),
                                   &MCreateAudioUnitCocoaViewInfo);
}
void Destruct(void* memory) { MAUDispatchDestroyInstance(static_cast<MAudioPluginAUAdapter*>(memory)); }
}  // namespace MAUDeviceFactory

// The factory is told the adapter's size but not its alignment, so an adapter that needs a
// stricter alignment than the record must stop the build.
static_assert(alignof(MAudioPluginAUAdapter) <= alignof(AUFactoryRecord));

extern "C" MAudioPluginAUAdapter* MAUDispatchCreateInstance(void* memory, AudioComponentInstance instance,
                                                            const char* identity, const char* secondIdentity,
                                                            char instrument, int subtype, MAUViewInfoFunction viewInfo) {
  if (!memory) return nullptr;
  // Stays null unless all the steps below go through, so null tells the caller that there is no
  // instance.
  MAudioPluginAUAdapter* adapter = nullptr;
  MMainLockGuard mainLock;
  MEntryGuard("AU Plugin main", [&] {
    const MStringT<60> first = Widen(identity);
    const MStringT<60> second = Widen(secondIdentity);
    MDLLEXPORTENTER(first);
    MPluginCreateParams params{MGetModuleByID(first), first, second};
    // Built in the caller's memory, which needs room and alignment for a whole adapter and remains
    // the caller's to free.
    auto* made = new (memory) MAudioPluginAUAdapter(params, instrument, subtype, viewInfo, instance);
    try {
      made->PostConstructor();
      // Tests the function's own address, which is null when a weakly linked symbol does not exist
      // on the running system.
      if (SetComponentInstanceStorage) SetComponentInstanceStorage(instance, made);
    } catch (...) {
      // The object is complete by now, so nothing destroys it automatically when a later step
      // throws. Only the destructor runs, since the memory is the caller's; the rethrow leaves the
      // result null.
      made->~MAudioPluginAUAdapter();
      throw;
    }
    adapter = made;
  });
  return adapter;
}

extern "C" void MAUDispatchDestroyInstance(MAudioPluginAUAdapter* adapter) {
  if (!adapter) return;
  MMainLockGuard mainLock;
  // Counterpart of the placement new: the object ends here, but its memory is not freed.
  adapter->~MAudioPluginAUAdapter();
}

extern "C" OSStatus MAUDispatchComponentDispatch(ComponentParameters* params, void* instance, const char* identity,
                                                 const char* secondIdentity, char instrument, int subtype,
                                                 MAUViewInfoFunction viewInfo) {
  if (!params) return kAudioUnitErr_InvalidPropertyValue;
  if (params->what != kComponentOpenSelect) {
    // The instance pointer was stored as an adapter, and the base part of an object may lie at
    // another address. The untyped pointer therefore goes back to the adapter type first and from
    // there to the base.
    auto* unit = static_cast<MusicDeviceBase*>(static_cast<MAudioPluginAUAdapter*>(instance));
    // Every other selector, rendering included, goes on without the main lock; methods that need
    // it take it themselves.
    if (params->what != kComponentCloseSelect) return MusicDeviceBase::ComponentEntryDispatch(params, unit);
    // Closing ends the adapter, so the lock is held across the whole call.
    MMainLockGuard mainLock;
    return MusicDeviceBase::ComponentEntryDispatch(params, unit);
  }
  // Exceptions must not travel into the host through a C entry, so the handlers below turn each
  // kind into a status.
  try {
    MMainLockGuard mainLock;
    const MStringT<60> first = Widen(identity);
    MDLLEXPORTENTER(first);
    ComponentInitLocker openLock;
    auto componentInstance = reinterpret_cast<AudioComponentInstance>(params->params[0]);
    MPluginCreateParams createParams{MGetModuleByID(first), first, Widen(secondIdentity)};
    // Made on the heap, unlike the one in MAUDispatchCreateInstance. The smart pointer destroys it
    // if a later step throws; after release() the close call is what ends it.
    std::unique_ptr<MAudioPluginAUAdapter> adapter(
        new MAudioPluginAUAdapter(createParams, instrument, subtype, viewInfo, componentInstance));
    adapter->PostConstructor();
    if (SetComponentInstanceStorage) SetComponentInstanceStorage(componentInstance, adapter.get());
    adapter.release();
    return 0;
  } catch (OSStatus status) {
    return status;
  } catch (std::bad_alloc&) {
    return kAudio_MemFullError;
  } catch (short value) {
    // Needs a handler of its own, because catching does no integer conversion: a short would not
    // match OSStatus.
    return value;
  } catch (...) {
    return -1;
  }
}

// Entry for hosts that open units by component selectors; it leads to the same adapter, with the
// same identity and product code, as the factory below.
extern "C" OSStatus MAudioPluginAUAdapterEntry(ComponentParameters* params, void* instance) {
  return MAUDispatchComponentDispatch(params, instance, "Glarvex", "", 0,
                                      static_cast<int>(MAudioPluginAUAdapter::kProductCode),
                                      &MCreateAudioUnitCocoaViewInfo);
}

extern "C" AudioComponentPlugInInterface* MAudioPluginAUAdapterFactory(const void*) {
  // The record gets the size of the adapter along with the two functions that build and end one in
  // memory of that size.
  AUFactoryRecord* record =
      AUFactory::NewRecord(&MAUDeviceFactory::Construct, &MAUDeviceFactory::Destruct, sizeof(MAudioPluginAUAdapter));
  // The host sees just the interface part of the record, and null when no record was to be had.
  return record ? &record->interface : nullptr;
}

extern "C" AudioComponentPlugInInterface* MAUDispatchGetFactory() {
  // This record carries the adapter's size but no functions to build or end one.
  // MAUDispatchCreateInstance and MAUDispatchDestroyInstance do that work on memory they are
  // given.
  AUFactoryRecord* record = AUFactory::NewRecord(nullptr, nullptr, sizeof(MAudioPluginAUAdapter));
  return record ? &record->interface : nullptr;
}
