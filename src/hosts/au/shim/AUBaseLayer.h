#pragma once
// Our own layer of the Audio Unit side that a unit is built on: the records and codes a
// host and a unit exchange, the scopes and elements with their stream formats and names,
// the unit base classes with their property listeners and parameter notifications, the
// selector dispatch, and the factory record through which a host opens an instance.
//
// What the adapter relies on is fixed (error codes, property ids, record sizes); the
// selector numbers and the layout of the dispatch and factory records are this layer's own.
// Failures inside the layer are thrown as an OSStatus.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "hosts/au/shim/CFObjects.h"

typedef int32_t OSStatus;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef int16_t SInt16;
typedef double Float64;
typedef uint32_t AudioUnitPropertyID;
typedef uint32_t AudioUnitScope;
typedef uint32_t AudioUnitElement;
typedef uint32_t AudioUnitParameterID;
typedef float AudioUnitParameterValue;
typedef uint32_t AudioUnitRenderActionFlags;
typedef uint32_t MusicDeviceInstrumentID;
typedef uint32_t MusicDeviceGroupID;
typedef uint32_t NoteInstanceID;
// The host's handle of an instance; opaque to the unit.
typedef struct AudioComponentInstanceRecord* AudioComponentInstance;
typedef AudioComponentInstance AudioUnit;

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}

// ---- Codes ----------------------------------------------------------------------------------
enum : OSStatus {
  kAudioUnitErr_InvalidProperty = -10879,
  kAudioUnitErr_InvalidParameter = -10878,
  kAudioUnitErr_InvalidElement = -10877,
  kAudioUnitErr_NoConnection = -10876,
  kAudioUnitErr_TooManyFramesToProcess = -10874,
  kAudioUnitErr_FormatNotSupported = -10868,
  kAudioUnitErr_Uninitialized = -10867,
  kAudioUnitErr_InvalidScope = -10866,
  kAudioUnitErr_PropertyNotWritable = -10865,
  kAudioUnitErr_CannotDoInCurrentContext = -10863,
  kAudioUnitErr_InvalidPropertyValue = -10851,
  kAudio_MemFullError = -108,
  kAudio_ParamError = -50,
  kAudio_UnimplementedError = -4,
};

enum : AudioUnitScope { kAudioUnitScope_Global = 0, kAudioUnitScope_Input = 1, kAudioUnitScope_Output = 2 };

enum : AudioUnitPropertyID {
  kAudioUnitProperty_ClassInfo = 0,
  kAudioUnitProperty_MakeConnection = 1,
  kAudioUnitProperty_StreamFormat = 8,
  kAudioUnitProperty_Latency = 12,
  kAudioUnitProperty_SupportedNumChannels = 13,
  kAudioUnitProperty_MaximumFramesPerSlice = 14,
  kAudioUnitProperty_TailTime = 20,
  kAudioUnitProperty_BypassEffect = 21,
  kAudioUnitProperty_SetRenderCallback = 23,
  kAudioUnitProperty_ContextName = 25,
  kAudioUnitProperty_HostCallbacks = 27,
  kAudioUnitProperty_InPlaceProcessing = 29,
  kAudioUnitProperty_CocoaUI = 31,
  kAudioUnitProperty_ParameterStringFromValue = 33,
  kAudioUnitProperty_ParameterIDName = 34,
  kAudioUnitProperty_OfflineRender = 37,
  kAudioUnitProperty_AUHostIdentifier = 46,
  kAudioUnitProperty_MIDIOutputCallbackInfo = 47,
  kAudioUnitProperty_MIDIOutputCallback = 48,
  kMusicDeviceProperty_InstrumentCount = 1000,
};

enum : UInt32 {
  kAudioUnitParameterUnit_Boolean = 2,
  kAudioUnitParameterUnit_CustomUnit = 26,
};

enum : UInt32 {
  kAudioUnitParameterFlag_CFNameRelease = 1u << 4,
  kAudioUnitParameterFlag_IsHighResolution = 1u << 23,
  kAudioUnitParameterFlag_IsElementMeta = 1u << 21,
  kAudioUnitParameterFlag_ValuesHaveStrings = 1u << 27,
  kAudioUnitParameterFlag_HasCFNameString = 1u << 29,
  kAudioUnitParameterFlag_IsWritable = 1u << 30,
  kAudioUnitParameterFlag_IsReadable = 1u << 31,
};

enum : UInt32 {
  kAudioUnitEvent_ParameterValueChange = 0,
  kAudioUnitEvent_BeginParameterChangeGesture = 1,
  kAudioUnitEvent_EndParameterChangeGesture = 2,
  kAudioUnitEvent_PropertyChange = 3,
};

enum : AudioUnitRenderActionFlags { kAudioUnitRenderAction_OutputIsSilence = 1u << 4 };

// ---- Stream formats -------------------------------------------------------------------------
constexpr UInt32 kAudioFormatLinearPCM = FourCC('l', 'p', 'c', 'm');
enum : UInt32 {
  kAudioFormatFlagIsFloat = 1u << 0,
  kAudioFormatFlagIsBigEndian = 1u << 1,
  kAudioFormatFlagIsSignedInteger = 1u << 2,
  kAudioFormatFlagIsPacked = 1u << 3,
  kAudioFormatFlagIsNonInterleaved = 1u << 5,
  kLinearPCMFormatFlagsSampleFractionShift = 7,
  kLinearPCMFormatFlagsSampleFractionMask = 0x3Fu << 7,
};

struct AudioStreamBasicDescription {
  Float64 mSampleRate;
  UInt32 mFormatID;
  UInt32 mFormatFlags;
  UInt32 mBytesPerPacket;
  UInt32 mFramesPerPacket;
  UInt32 mBytesPerFrame;
  UInt32 mChannelsPerFrame;
  UInt32 mBitsPerChannel;
  UInt32 mReserved;
};

// The canonical processing format: 32-bit float, non-interleaved.
AudioStreamBasicDescription MakeCanonicalFormat(Float64 rate, UInt32 channels);

// ---- Records ------------------------------------------------------------------------------------
struct AUChannelInfo {
  SInt16 inChannels;
  SInt16 outChannels;
};

struct AudioUnitParameterInfo {
  char name[52];
  CFStringRef unitName;
  UInt32 clumpID;
  CFStringRef cfNameString;
  UInt32 unit;
  AudioUnitParameterValue minValue;
  AudioUnitParameterValue maxValue;
  AudioUnitParameterValue defaultValue;
  UInt32 flags;
};

struct AudioUnitParameterStringFromValue {
  AudioUnitParameterID inParamID;
  const AudioUnitParameterValue* inValue;
  CFStringRef outString;
};
static_assert(sizeof(AudioUnitParameterStringFromValue) == 24);

struct AudioUnitParameterIDName {
  AudioUnitParameterID inID;
  SInt32 inDesiredLength;
  CFStringRef outName;
};
static_assert(sizeof(AudioUnitParameterIDName) == 16);

struct AUHostVersionIdentifier {
  CFStringRef hostName;
  UInt32 hostVersion;
};
static_assert(sizeof(AUHostVersionIdentifier) == 16);

struct AudioTimeStamp {
  Float64 mSampleTime;
  uint64_t mHostTime;
  Float64 mRateScalar;
  uint64_t mWordClockTime;
  UInt32 mFlags;
  UInt32 mReserved;
};

// ---- Audio buffers, sources and host callbacks ------------------------------------------------
struct AudioBuffer {
  UInt32 mNumberChannels;
  UInt32 mDataByteSize;
  void* mData;
};
// mNumberBuffers entries follow in memory (one per channel for the non-interleaved format).
struct AudioBufferList {
  UInt32 mNumberBuffers;
  AudioBuffer mBuffers[1];
};

// A host's source of one input element: data is prepared with the element's own buffers,
// which the callback may fill or point elsewhere.
typedef OSStatus (*AURenderCallback)(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                                     UInt32 bus, UInt32 frames, AudioBufferList* data);
struct AURenderCallbackStruct {
  AURenderCallback inputProc;
  void* inputProcRefCon;
};
// The other source: an output of another unit of the process.
struct AudioUnitConnection {
  AudioUnit sourceAudioUnit;
  UInt32 sourceOutputNumber;
  UInt32 destInputNumber;
};

// The host's musical time; every one is optional (null).
typedef OSStatus (*HostCallback_GetBeatAndTempo)(void* user, Float64* currentBeat, Float64* currentTempo);
typedef OSStatus (*HostCallback_GetMusicalTimeLocation)(void* user, UInt32* deltaSampleOffsetToNextBeat,
                                                        float* timeSigNumerator, UInt32* timeSigDenominator,
                                                        Float64* currentMeasureDownBeat);
typedef OSStatus (*HostCallback_GetTransportState)(void* user, Boolean* isPlaying, Boolean* transportStateChanged,
                                                   Float64* currentSampleInTimeLine, Boolean* isCycling,
                                                   Float64* cycleStartBeat, Float64* cycleEndBeat);
struct HostCallbackInfo {
  void* hostUserData;
  HostCallback_GetBeatAndTempo beatAndTempoProc;
  HostCallback_GetMusicalTimeLocation musicalTimeLocationProc;
  HostCallback_GetTransportState transportStateProc;
};

// MIDI for the host's MIDI output callback: packets follow each other at sizeof(MIDIPacket)
// (268 bytes: the record is packed to four bytes).
#pragma pack(push, 4)
struct MIDIPacket {
  uint64_t timeStamp;
  uint16_t length;
  uint8_t data[256];
};
struct MIDIPacketList {
  UInt32 numPackets;
  MIDIPacket packet[1];
};
#pragma pack(pop)
static_assert(sizeof(MIDIPacket) == 268);
static_assert(offsetof(MIDIPacketList, packet) == 4);

typedef OSStatus (*AUMIDIOutputCallback)(void* userData, const AudioTimeStamp* timeStamp, UInt32 outputIndex,
                                         const MIDIPacketList* packets);
struct AUMIDIOutputCallbackStruct {
  AUMIDIOutputCallback midiOutputCallback;
  void* userData;
};
static_assert(sizeof(AUMIDIOutputCallbackStruct) == 16);

struct AudioUnitCocoaViewInfo {
  CFTypeRef mCocoaAUViewBundleLocation;
  CFStringRef mCocoaAUViewClass[1];
};
static_assert(sizeof(AudioUnitCocoaViewInfo) == 16);

struct MusicDeviceNoteParams {
  UInt32 argCount;
  Float64 mPitch;
  Float64 mVelocity;
};

// ---- The host's calls on a unit by its handle ---------------------------------------------------
// Units made with a non-null instance are found by it (at most kMaxRegisteredUnits at once;
// beyond that a unit is only reachable through its object). Lookup never waits.
constexpr int kMaxRegisteredUnits = 256;
// kAudio_ParamError for a handle of no unit.
OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              void* data, UInt32* size);
OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                         UInt32 outputBus, UInt32 frames, AudioBufferList* data);

// ---- Parameter notifications ------------------------------------------------------------------
struct AudioUnitParameter {
  AudioUnit mAudioUnit;
  AudioUnitParameterID mParameterID;
  AudioUnitScope mScope;
  AudioUnitElement mElement;
};
struct AudioUnitProperty {
  AudioUnit mAudioUnit;
  AudioUnitPropertyID mPropertyID;
  AudioUnitScope mScope;
  AudioUnitElement mElement;
};
struct AudioUnitEvent {
  UInt32 mEventType;
  union {
    AudioUnitParameter mParameter;
    AudioUnitProperty mProperty;
  } mArgument;
};
// Hands the event to every listener added below; 0.
OSStatus AUEventListenerNotify(void* sendingListener, void* sendingObject, const AudioUnitEvent* event);
typedef void (*AUEventListenerProc)(void* user, const AudioUnitEvent* event);
void AUEventListenerAdd(AUEventListenerProc listener, void* user);
void AUEventListenerRemove(AUEventListenerProc listener, void* user);

typedef void (*AudioUnitPropertyListenerProc)(void* refCon, AudioUnit unit, AudioUnitPropertyID id,
                                              AudioUnitScope scope, AudioUnitElement element);

// ---- Elements and scopes ------------------------------------------------------------------------
class AUElement {
 public:
  AUElement();
  virtual ~AUElement();
  AUElement(const AUElement&) = delete;
  AUElement& operator=(const AUElement&) = delete;
  const AudioStreamBasicDescription& GetStreamFormat() const { return m_Format; }
  void SetStreamFormat(const AudioStreamBasicDescription& format) { m_Format = format; }
  UInt32 GetNumberOfChannels() const { return m_Format.mChannelsPerFrame; }
  // Retains the name and releases the one it had.
  void SetName(CFStringRef name);
  CFStringRef GetName() const { return m_Name; }

 private:
  AudioStreamBasicDescription m_Format;
  CFStringRef m_Name = nullptr;
};
// The buffers of one element: room for a number of channels and frames, made on the main
// thread, and the buffer list handed out, which points at that room or, after
// SetBufferList, at memory elsewhere. Nothing here allocates after Allocate.
class AUBufferList {
 public:
  // [main-thread] Room for channels buffers of maxFrames float samples each (kept when it
  // is already that large).
  void Allocate(UInt32 channels, UInt32 maxFrames);
  // Points the list at the own room for frames samples; throws
  // kAudioUnitErr_TooManyFramesToProcess beyond the room's frames, kAudioUnitErr_Uninitialized
  // before Allocate. Inline: every render prepares its elements.
  AudioBufferList& PrepareBuffer(UInt32 frames) {
    if (m_ListBytes.empty()) throw OSStatus(kAudioUnitErr_Uninitialized);
    // The sizes in locals: the list's stores cannot change them, so nothing is read again
    // per channel.
    const UInt32 channels = m_Channels, maxFrames = m_MaxFrames;
    if (frames > maxFrames) throw OSStatus(kAudioUnitErr_TooManyFramesToProcess);
    AudioBufferList* list = List();
    list->mNumberBuffers = channels;
    float* samples = m_Samples.data();
    const UInt32 bytes = frames * static_cast<UInt32>(sizeof(float));
    for (UInt32 c = 0; c < channels; ++c, samples += maxFrames) list->mBuffers[c] = AudioBuffer{1, bytes, samples};
    m_Valid = true;
    m_External = false;
    m_PreparedFrames = frames;
    return *list;
  }
  // PrepareBuffer for a list that only this layer writes (an output's): one prepared for
  // the same frames and not set elsewhere since already reads as PrepareBuffer leaves it.
  AudioBufferList& PrepareOwnBuffer(UInt32 frames) {
    if (frames == m_PreparedFrames) return *List();
    return PrepareBuffer(frames);
  }
  // Copies a list that points elsewhere; throws -1 for more buffers than the room has.
  void SetBufferList(const AudioBufferList& list);
  // The list as last prepared or set; throws kAudioUnitErr_Uninitialized before either.
  AudioBufferList& GetBufferList() {
    if (!m_Valid) throw OSStatus(kAudioUnitErr_Uninitialized);
    return *List();
  }
  bool IsValid() const { return m_Valid; }
  bool PointsElsewhere() const { return m_External; }
  UInt32 GetAllocatedChannels() const { return m_Channels; }

 private:
  AudioBufferList* List() { return reinterpret_cast<AudioBufferList*>(m_ListBytes.data()); }
  std::vector<float> m_Samples;
  // An AudioBufferList with room for m_Channels buffers, kept in 8-byte words.
  std::vector<uint64_t> m_ListBytes;
  UInt32 m_Channels = 0;
  UInt32 m_MaxFrames = 0;
  // The frames of the last PrepareBuffer while the list still holds what it wrote; never
  // a frame count otherwise (beyond any room).
  UInt32 m_PreparedFrames = kNotPrepared;
  static constexpr UInt32 kNotPrepared = UINT32_MAX;
  bool m_Valid = false;
  bool m_External = false;
};

// An input: its source (a connection or a host callback; none at first) and its buffers.
class AUInputElement : public AUElement {
 public:
  void SetConnection(const AudioUnitConnection& connection);
  void SetInputCallback(AURenderCallback proc, void* refCon);
  // Whether a source is set.
  bool IsActive() const { return m_Callback || m_Connection.sourceAudioUnit; }
  // [main-thread] Room for the element's channels and maxFrames.
  void AllocateBuffer(UInt32 maxFrames) { m_Buffers.Allocate(GetNumberOfChannels(), maxFrames); }
  // [audio-thread] Fetches frames samples from the source into the element's buffers (or
  // wherever the source points them); kAudioUnitErr_NoConnection without a source, else the
  // source's status. index is this element's number, handed to the source.
  OSStatus PullInput(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp, AudioUnitElement index,
                     UInt32 frames) {
    if (!IsActive()) return kAudioUnitErr_NoConnection;
    AudioBufferList& list = m_Buffers.PrepareBuffer(frames);
    if (m_Callback) return m_Callback(m_CallbackRefCon, &flags, &timeStamp, index, frames, &list);
    return AudioUnitRender(m_Connection.sourceAudioUnit, &flags, &timeStamp, m_Connection.sourceOutputNumber, frames,
                           &list);
  }
  AudioBufferList& GetBufferList() { return m_Buffers.GetBufferList(); }
  bool HasValidBufferList() const { return m_Buffers.IsValid(); }

 private:
  AudioUnitConnection m_Connection{};
  AURenderCallback m_Callback = nullptr;
  void* m_CallbackRefCon = nullptr;
  AUBufferList m_Buffers;
};

// An output: its buffers, which the unit renders into.
class AUOutputElement : public AUElement {
 public:
  // [main-thread] Room for the element's channels and maxFrames.
  void AllocateBuffer(UInt32 maxFrames) { m_Buffers.Allocate(GetNumberOfChannels(), maxFrames); }
  // Whether the element renders into room of its own (always, in this layer).
  bool WillAllocateBuffer() const { return true; }
  // The list is the layer's own (the unit renders into it, hosts get copies of its
  // pointers), so a list already prepared for frames is kept as it is.
  AudioBufferList& PrepareBuffer(UInt32 frames) { return m_Buffers.PrepareOwnBuffer(frames); }
  void SetBufferList(const AudioBufferList& list) { m_Buffers.SetBufferList(list); }
  AudioBufferList& GetBufferList() { return m_Buffers.GetBufferList(); }
  bool PointsElsewhere() const { return m_Buffers.PointsElsewhere(); }

 private:
  AUBufferList m_Buffers;
};

class AUScope {
 public:
  ~AUScope();
  void SetNumberOfElements(UInt32 count, bool input);
  UInt32 GetNumberOfElements() const { return static_cast<UInt32>(m_Elements.size()); }
  // Null past the end.
  AUElement* GetElement(UInt32 index) const { return index < m_Elements.size() ? m_Elements[index] : nullptr; }

 private:
  std::vector<AUElement*> m_Elements;
};

// ---- Units ----------------------------------------------------------------------------------------
class ComponentBase {
 public:
  explicit ComponentBase(AudioComponentInstance instance) : m_Instance(instance) {}
  virtual ~ComponentBase() = default;
  ComponentBase(const ComponentBase&) = delete;
  ComponentBase& operator=(const ComponentBase&) = delete;
  AudioComponentInstance GetComponentInstance() const { return m_Instance; }
  // After construction, before the first host call.
  virtual void PostConstructor() {}

 private:
  AudioComponentInstance m_Instance;
};

class AUBase : public ComponentBase {
 public:
  AUBase(AudioComponentInstance instance, UInt32 inputs, UInt32 outputs);
  ~AUBase() override;

  void PostConstructor() override;
  // Makes the element counts asked for at construction (or later, below) once.
  void CreateElements();
  void SetInitialElementCounts(UInt32 inputs, UInt32 outputs);
  AUScope& GetScope(AudioUnitScope scope);
  // Throw kAudioUnitErr_InvalidElement when missing.
  AUInputElement* GetInput(UInt32 index);
  AUOutputElement* GetOutput(UInt32 index);
  bool IsInitialized() const { return m_Initialized; }
  CFStringRef GetContextName() const { return m_ContextName; }
  AudioTimeStamp& CurrentRenderTime() { return m_RenderTime; }
  void ResetRenderTime();
  // The host's musical-time callbacks (all null until the host sets them).
  const HostCallbackInfo& GetHostCallbacks() const { return m_HostCallbacks; }
  // The most frames one render may ask for (1156 until the host sets another).
  UInt32 GetMaxFramesPerSlice() const { return m_MaxFramesPerSlice; }

  // ---- What a unit answers (defaults: nothing of its own) ----
  virtual OSStatus Initialize() { return 0; }
  virtual void Cleanup() {}
  virtual OSStatus Reset(AudioUnitScope, AudioUnitElement) { return 0; }
  virtual UInt32 Version() { return 0; }
  virtual OSStatus GetPropertyInfo(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, UInt32&, bool&) {
    return kAudioUnitErr_InvalidProperty;
  }
  virtual OSStatus GetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*) {
    return kAudioUnitErr_InvalidProperty;
  }
  virtual OSStatus SetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*, UInt32) {
    return kAudioUnitErr_InvalidProperty;
  }
  virtual OSStatus GetParameter(AudioUnitParameterID, AudioUnitScope, AudioUnitElement, AudioUnitParameterValue&) {
    return kAudioUnitErr_InvalidParameter;
  }
  virtual OSStatus SetParameter(AudioUnitParameterID, AudioUnitScope, AudioUnitElement, AudioUnitParameterValue, UInt32) {
    return kAudioUnitErr_InvalidParameter;
  }
  virtual bool CanScheduleParameters() const { return false; }
  virtual OSStatus Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, UInt32) { return kAudio_UnimplementedError; }
  virtual OSStatus GetParameterList(AudioUnitScope, AudioUnitParameterID* ids, UInt32& count) {
    (void)ids;
    count = 0;
    return 0;
  }
  virtual OSStatus GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&) {
    return kAudioUnitErr_InvalidParameter;
  }
  virtual OSStatus SaveState(CFPropertyListRef* out);
  virtual OSStatus RestoreState(CFPropertyListRef plist);
  virtual Float64 GetLatency() { return 0; }
  virtual Float64 GetTailTime() { return 0; }
  virtual bool SupportsTail() { return false; }
  virtual bool StreamFormatWritable(AudioUnitScope, AudioUnitElement) { return !m_Initialized; }
  virtual UInt32 SupportedNumChannels(const AUChannelInfo** out) {
    if (out) *out = nullptr;
    return 0;
  }

  // ---- The layer's own handling, which the host's calls go through ----
  // Initialize, then the elements' buffers for the maximum frames per slice.
  OSStatus DoInitialize();
  // [audio-thread] A render of output bus for frames: Render, then data's buffers are
  // pointed at the output's (a buffer with data of its own gets a copy). Only bus 0
  // renders; kAudioUnitErr_Uninitialized before DoInitialize.
  OSStatus DoRender(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp, UInt32 bus, UInt32 frames,
                    AudioBufferList* data);
  void DoCleanup();
  OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                   UInt32* size, Boolean* writable);
  // size: in, the room at data; out, the bytes written.
  OSStatus DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                               UInt32* size);
  OSStatus DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                               const void* data, UInt32 size);
  OSStatus AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon);
  OSStatus RemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon);
  // Calls every listener of the property (outside the listener list's lock, so a listener
  // may add or remove listeners). Listeners may be added on one thread while another
  // reports a change.
  void PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);

 private:
  struct Listener {
    AudioUnitPropertyID m_ID;
    AudioUnitPropertyListenerProc m_Proc;
    void* m_RefCon;
  };
  AUScope m_Global;
  AUScope m_Inputs;
  AUScope m_Outputs;
  UInt32 m_InitialInputs;
  UInt32 m_InitialOutputs;
  bool m_ElementsCreated = false;
  bool m_Initialized = false;
  CFStringRef m_ContextName = nullptr;
  AudioTimeStamp m_RenderTime{};
  HostCallbackInfo m_HostCallbacks{};
  UInt32 m_MaxFramesPerSlice = 1156;
  std::mutex m_ListenerMutex;
  std::vector<Listener> m_Listeners;
};

// The MIDI face of a music unit: the host's note and event calls.
class AUMIDIBase {
 public:
  virtual ~AUMIDIBase() = default;
  virtual OSStatus MIDIEvent(UInt32, UInt32, UInt32, UInt32) { return 0; }
  virtual OSStatus SysEx(const UInt8*, UInt32) { return 0; }
};

struct ComponentParameters;

class MusicDeviceBase : public AUBase, public AUMIDIBase {
 public:
  MusicDeviceBase(AudioComponentInstance instance, UInt32 inputs, UInt32 outputs) : AUBase(instance, inputs, outputs) {}
  virtual OSStatus StartNote(MusicDeviceInstrumentID, MusicDeviceGroupID, NoteInstanceID*, UInt32,
                             const MusicDeviceNoteParams&) {
    return 0;
  }
  virtual OSStatus StopNote(MusicDeviceGroupID, NoteInstanceID, UInt32) { return 0; }
  // Routes one selector of an existing instance to its unit (see the selector list below).
  static OSStatus ComponentEntryDispatch(ComponentParameters* params, MusicDeviceBase* unit);
};

// ---- Selector dispatch ----------------------------------------------------------------------------
// A call of the host: the selector and up to eight arguments in their declared order, each
// widened to a pointer-sized word (pointers as they are, numbers by value, floats by their
// bits in the low 32 bits).
enum : SInt16 {
  kComponentOpenSelect = -1,      // instance
  kComponentCloseSelect = -2,     // -
  kAudioUnitInitializeSelect = 1,  // -
  kAudioUnitUninitializeSelect = 2,
  kAudioUnitGetPropertyInfoSelect = 3,  // id, scope, element, UInt32* size, Boolean* writable
  kAudioUnitGetPropertySelect = 4,      // id, scope, element, void* data, UInt32* size
  kAudioUnitSetPropertySelect = 5,      // id, scope, element, const void* data, size
  kAudioUnitAddPropertyListenerSelect = 6,     // id, proc, refCon
  kAudioUnitRemovePropertyListenerSelect = 7,  // id, proc, refCon
  kAudioUnitGetParameterSelect = 8,            // id, scope, element, float* value
  kAudioUnitSetParameterSelect = 9,            // id, scope, element, float value, buffer offset
  kAudioUnitResetSelect = 10,                  // scope, element
  kAudioUnitRenderSelect = 11,                 // flags*, const AudioTimeStamp*, frames
  kMusicDeviceMIDIEventSelect = 12,            // status, data1, data2, offset
  kMusicDeviceSysExSelect = 13,                // const UInt8*, length
  kMusicDeviceStartNoteSelect = 14,  // instrument, group, NoteInstanceID*, offset, const MusicDeviceNoteParams*
  kMusicDeviceStopNoteSelect = 15,   // group, note instance, offset
};
struct ComponentParameters {
  SInt16 what;
  SInt16 count;
  intptr_t params[8];
};

// The lock held while a unit is being opened through the Component Manager road.
class ComponentInitLocker {
 public:
  ComponentInitLocker();
  ~ComponentInitLocker();
  ComponentInitLocker(const ComponentInitLocker&) = delete;
  ComponentInitLocker& operator=(const ComponentInitLocker&) = delete;
};

// The Component Manager's instance storage: set by a host that keeps its units' objects
// itself (null when none is there).
typedef void (*ComponentInstanceStorageSetter)(AudioComponentInstance instance, void* storage);
extern ComponentInstanceStorageSetter SetComponentInstanceStorage;

// ---- Factory record -------------------------------------------------------------------------------
// One method for every selector: the record and the call.
typedef OSStatus (*AudioComponentMethod)(void* self, ComponentParameters* params);
struct AudioComponentPlugInInterface {
  OSStatus (*Open)(void* self, AudioComponentInstance instance);
  OSStatus (*Close)(void* self);
  AudioComponentMethod (*Lookup)(SInt16 selector);
  void* reserved;
};
typedef ComponentBase* (*AUFactoryConstruct)(void* memory, AudioComponentInstance instance);
typedef void (*AUFactoryDestruct)(void* memory);
// Allocated (aligned) together with room for the unit behind it; Close frees it.
struct AUFactoryRecord {
  AudioComponentPlugInInterface interface;
  AUFactoryConstruct construct;
  AUFactoryDestruct destruct;
  void* reserved[2];
  // The unit living in the storage, set by Open.
  ComponentBase* unit;
  alignas(64) unsigned char storage[1];
};

namespace AUFactory {
// A record with the three functions below, the given construct and destruct, and storage
// bytes of room; null when memory runs out.
AUFactoryRecord* NewRecord(AUFactoryConstruct construct, AUFactoryDestruct destruct, size_t storage);
// Constructs the unit in the storage; kAudio_MemFullError without construct or unit.
OSStatus AP_Open(void* self, AudioComponentInstance instance);
// Destructs the unit and frees the record.
OSStatus AP_Close(void* self);
// The method of a music unit's selector; null for one it does not know.
AudioComponentMethod Lookup(SInt16 selector);
}  // namespace AUFactory
