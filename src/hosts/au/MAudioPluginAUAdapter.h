#pragma once
// MAudioPluginAUAdapter: the plug-in as an Audio Unit host sees it. One object per host
// instance that is at once the unit (over the unit base layer in shim/) and the plug-in's
// MAudioPluginInterface: it answers the host's set-up, property, parameter and state calls
// with the interface and the engine, and turns the engine's automation gestures and latency
// changes into unit notifications.
//
// Entries: MAUDispatchComponentDispatch (the Component Manager road: the open selector
// creates, every other selector goes to the unit's dispatch without entering the runtime),
// MAUDispatchCreateInstance and MAUDispatchDestroyInstance (the component road: construct
// in memory the caller owns, destruct without freeing), MAudioPluginAUAdapterFactory and
// MAUDispatchGetFactory (factory records), MAUDispatchCreateCocoaGUI (the editor view of a
// unit, for loaders that make the view themselves). Nothing lets an exception out.
//
// What hosts may pass and what happens:
//  - property data shorter than the property: kAudioUnitErr_InvalidPropertyValue, nothing read.
//  - a state dictionary whose values have other types than the ones we write: a "name"
//    that is no string reads as no name, a "data" that is no data block as no data.
//  - texts that are not valid UTF-8 never reach a unit string: those strings stay empty.
//  - parameter ids at or above the published count: kAudioUnitErr_InvalidParameter.
//
// Threads: [main-thread] construction and destruction, Initialize, Cleanup, Reset, the
// property calls, the parameter list and information, and the state hold the library's main
// lock (MMainThread.h); the interface's timer runs on the message thread under the same
// lock. The first adapter starts the message thread and the last one joins it.
// [any-thread] GetParameter and SetParameter come on any host thread, also the audio
// thread: they never take the main lock and never wait for the parameter lock (a busy lock
// reads as 0). [audio-thread] Render and GenerateMIDIEvent only try the note and MIDI-output
// locks and never grow a queue: a busy lock leaves the notes, or the MIDI to send, for the
// next render (a message generated meanwhile is dropped). [any-thread] MIDIEvent, StartNote
// and StopNote wait for the note lock, which a render holds only to swap the queue out.
// Per-parameter reads only try the parameter lock (busy: empty text, 0).
#include <atomic>
#include <cstdint>
#include <vector>

#include "hosts/au/shim/AUBaseLayer.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"
#include "plugin/MAudioPluginInterface.h"

class MAudioPlugin;
class MMemoryStream;
struct MPluginCreateParams;

typedef void (*MAUViewInfoFunction)(AudioUnitCocoaViewInfo&);

// UTF-8 text of a string; empty for null, for an empty string or a failed conversion.
MStringT<60> CFStringRefToMString(CFStringRef string);
// A new string from the UTF-8 form of text (the caller releases it).
CFStringRef MStringToCFStringRef(const MStringT<60>& text);

// The state dictionary's helpers: each makes the key, puts or reads the value and releases
// what it made once the dictionary holds it.
void PutNumberInDict(CFMutableDictionaryRef dictionary, const char* key, const void* value, CFNumberType type);
void PutStrInDict(CFMutableDictionaryRef dictionary, const char* key, const MStringT<60>& text);
void PutDataInDict(CFMutableDictionaryRef dictionary, const char* key, MMemoryStream& stream);
// False and an empty text when the key is absent or holds no string.
bool GetStrFromDict(CFDictionaryRef dictionary, const char* key, MStringT<60>& text);
// False and the stream untouched when the key is absent or holds no data block.
bool GetDataFromDict(CFDictionaryRef dictionary, const char* key, MMemoryStream& stream);

class MAudioPluginAUAdapter : public MusicDeviceBase, public MAudioPluginInterface {
 public:
  static constexpr UInt32 kVersion = 0x00010200;
  static constexpr UInt32 kManufacturer = FourCC('F', 'd', 's', 'k');
  static constexpr UInt32 kProductCode = FourCC('G', 'l', 'a', 'V');
  static constexpr UInt32 kEffectType = FourCC('a', 'u', 'm', 'f');
  static constexpr UInt32 kInstrumentType = FourCC('a', 'u', 'm', 'u');
  // Our own property: the adapter's address for the library's view factory.
  static constexpr AudioUnitPropertyID kAdapterAddressProperty = 64000;
  static constexpr UInt32 kParameterFlags = 0xE8200010;

  // One MIDI message: the sample offset into the next block, then four bytes.
  struct Note {
    int32_t m_Offset;
    uint8_t m_Bytes[4];
  };
  static_assert(sizeof(Note) == 8);

  // [main-thread] Creates the plug-in of params through the product's factory, or takes
  // plugin (owned from here on) when one is given.
  MAudioPluginAUAdapter(MPluginCreateParams& params, char instrument, int subtype, MAUViewInfoFunction viewInfo,
                        AudioComponentInstance instance, MAudioPlugin* plugin = nullptr);
  ~MAudioPluginAUAdapter() override;

  // ---- Set-up ----
  UInt32 Version() override { return kVersion; }
  OSStatus Initialize() override;
  void Cleanup() override;
  OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override;
  bool StreamFormatWritable(AudioUnitScope, AudioUnitElement) override { return !IsInitialized(); }
  UInt32 SupportedNumChannels(const AUChannelInfo** out) override;
  bool SupportsTail() override { return true; }
  bool CanScheduleParameters() const override { return false; }
  OSStatus GetInstrumentCount(UInt32&) const { return 1; }

  // ---- Properties ----
  OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32& size,
                           bool& writable) override;
  OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data) override;
  OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                       UInt32 size) override;

  // ---- Parameters ----
  OSStatus GetParameterList(AudioUnitScope scope, AudioUnitParameterID* ids, UInt32& count) override;
  OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id, AudioUnitParameterInfo& info) override;
  OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                        AudioUnitParameterValue& value) override;
  OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                        AudioUnitParameterValue value, UInt32 bufferOffset) override;
  Float64 GetLatency() override;
  Float64 GetTailTime() override;

  // ---- State ----
  // The new dictionary is the caller's. On a failure the dictionary is released, *out stays
  // null and kAudioUnitErr_InvalidPropertyValue is answered.
  OSStatus SaveState(CFPropertyListRef* out) override;
  // Reads "name" and "data" only; kAudioUnitErr_InvalidPropertyValue without "data", for a
  // chunk the engine refuses and after any failure.
  OSStatus RestoreState(CFPropertyListRef plist) override;

  // ---- Rendering and MIDI ----
  // [audio-thread, lock-free] One block for output element 0: pulls the inputs, reads the
  // host's transport, hands the queued MIDI and the block to the engine, then the engine's
  // MIDI to the host's MIDI output callback. kAudioUnitErr_NoConnection when input 0 has no
  // source or the unit was not initialised for its layout (nothing is processed);
  // kAudioUnitErr_FormatNotSupported for an interleaved element; the layer's own status
  // for a block beyond the maximum frames per slice or an output that cannot take the
  // in-place buffers. A failed pull of input 0 is answered with its status; a failed pull
  // of another input gives that bus input 0's data. An element with more buffers than its
  // bus has slots fills only the slots. The output-is-silence flag is cleared on success.
  OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp, UInt32 frames) override;
  // [any-thread] Queue (status, data1, data2, 0) at the offset for the next render; 0. Wait
  // for the note lock, which a render holds only to take the queue; a full queue
  // (kMIDIQueueCapacity) drops the event.
  OSStatus MIDIEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offset) override;
  // Note on, channel 1: the pitch as integer (truncated) is the note instance (when
  // noteID is given) and the key, the velocity's integer the second byte, both cut to 8 bits.
  OSStatus StartNote(MusicDeviceInstrumentID instrument, MusicDeviceGroupID group, NoteInstanceID* noteID,
                     UInt32 offset, const MusicDeviceNoteParams& params) override;
  // Note off, channel 1, of the instance's low 8 bits, velocity 0.
  OSStatus StopNote(MusicDeviceGroupID group, NoteInstanceID noteID, UInt32 offset) override;

  // ---- Engine side (MAudioPluginInterface) ----
  void StartAutomation(int index) override;
  void PerformAutomation(int index, double value) override;
  void FinishAutomation(int index) override;
  void SendBypassAutomation(char) override {}
  void ReportLatency(int samples) override;
  // [audio-thread] Queued for the host's MIDI output when the host gave a callback.
  void GenerateMIDIEvent(int offset, char* bytes) override;

  // ---- Inspection (tests and the view) ----
  const MStringT<60>& GetPresetName() const { return m_PresetName; }
  bool IsInPlace() const { return m_InPlace; }
  UInt32 GetComponentType() const { return m_ComponentType; }
  UInt32 GetComponentSubtype() const { return m_ComponentSubtype; }
  const AUMIDIOutputCallbackStruct& GetMIDIOutputCallback() const { return m_MIDIOutputCallback; }
  MAUViewInfoFunction GetViewInfoFunction() const { return m_ViewInfo; }
  int GetQueuedMIDIOutputCount();
  int GetQueuedNoteCount();

  // Room reserved for the MIDI-output queue; the audio thread never grows it.
  static constexpr size_t kMIDIQueueCapacity = 1024;
  // The most channel pointers of all input (or all output) buses a render hands on.
  static constexpr int kMaxRenderPointers = 1024;

 private:
  void Construct(MPluginCreateParams& params, int unused, MAudioPlugin* plugin);
  static void ContextNameDispatcher(void* refCon, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                    AudioUnitElement element);
  void ProcessContextNameDispatcher(CFStringRef name);
  bool SendsMIDI() const;
  // [main-thread] The render's element tables emptied: it then renders nothing.
  void ClearElementTables();
  // [audio-thread] The render's steps.
  OSStatus PullAndMapBuffers(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp, UInt32 frames,
                             float** inputs, float** outputs);
  OSStatus PullAndMapSingleBus(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp, UInt32 frames,
                               float** inputs, float** outputs);
  void ReadHostTransport();
  // The mapped block: transport, notes in, the engine, MIDI out, the silence flag cleared.
  void ProcessBlock(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp, UInt32 frames, float** inputs,
                    float** outputs);
  void ProcessNotes();
  void SendMIDIOutput(const AudioTimeStamp& timeStamp);
  // Appends one event to the note queue (waiting for its lock); dropped when full.
  void QueueNote(int32_t offset, uint8_t status, uint8_t data1, uint8_t data2);
  int CountParameters();
  void Notify(UInt32 eventType, int index);
  void SetHostIdentifier(const AUHostVersionIdentifier& identifier);

  AudioComponentInstance m_ComponentInstance;
  bool m_InPlace = false;
  std::vector<AUOutputElement*> m_OutputElements;
  std::vector<AUInputElement*> m_InputElements;
  std::vector<AUInputElement*> m_EffectiveInputs;
  std::vector<AUChannelInfo> m_ChannelTable;
  // [main-thread] Set by Initialize for one input and one output bus in the non-interleaved
  // format (both element pointers, the pointer tables' strides), emptied with the tables:
  // such a unit renders, when not in place, without the general road's loops and checks.
  struct SingleBus {
    AUInputElement* m_Input = nullptr;
    AUOutputElement* m_Output = nullptr;
    int m_InStride = 0;
    int m_OutStride = 0;
  } m_SingleBus;
  // [audio-thread] The render's pointer tables (room for 2 x kMaxRenderPointers, made at
  // construction).
  std::vector<float*> m_RenderPointers;
  UInt32 m_ComponentType;
  UInt32 m_ComponentSubtype;
  // Outgoing MIDI: filled during ProcessAudio, swapped out and sent after the block. The
  // packet list's room (kMIDIQueueCapacity packets) is made at construction.
  MLock m_MIDIOutputLock;
  std::vector<Note> m_MIDIOutput;
  std::vector<Note> m_MIDIOutputSending;
  std::vector<uint32_t> m_PacketList;
  // m_MIDIOutput's size, stored under its lock, read by the render without it.
  std::atomic<uint32_t> m_MIDIOutputWaiting{0};
  // Incoming MIDI: appended by the host's MIDI calls, swapped out by the next render.
  MLock m_NoteLock;
  std::vector<Note> m_Notes;
  std::vector<Note> m_NotesTaken;
  // m_Notes's size, stored under the note lock, read by the render without it.
  std::atomic<uint32_t> m_NotesWaiting{0};
  // [audio-thread] The bar of the last signature the host's transport gave (numerator in
  // the high half, denominator in the low; 0 before the first): its length in beats and,
  // for a power-of-two length, the exact reciprocal (else 0).
  struct BarLength {
    uint64_t m_Signature = 0;
    double m_Beats = 4;
    double m_Reciprocal = 0;
  } m_Bar;
  MStringT<60> m_PresetName;
  AUMIDIOutputCallbackStruct m_MIDIOutputCallback{};
  MAUViewInfoFunction m_ViewInfo = nullptr;
};

// ---- The editor view (MAudioPluginAUView.cpp) ------------------------------------------------
// What the view code asks of the process: whether it runs translated (1), natively (0) or
// cannot tell (-1), and the system's major version (0 when unknown). Replaceable for tests.
struct MAUPlatformFacts {
  int m_Translated;
  int m_MajorVersion;
};
typedef MAUPlatformFacts (*MAUPlatformProbe)();
// Installs probe (null: the built-in one, which on this platform answers native and 0) and
// answers the one it replaces.
MAUPlatformProbe MAUSetPlatformProbe(MAUPlatformProbe probe);

// A new bundle of the folder that holds this library (three path levels above the library
// file, the bundle layout); null when the library's file cannot be told.
CFBundleRef GetCurrentBundle();
// The view-information function the entries hand the adapter: the bundle's URL and the
// class "GlarvexCocoaView", both the caller's to release.
void MCreateAudioUnitCocoaViewInfo(AudioUnitCocoaViewInfo& info);
// [main-thread] The plug-in's editor window, created, displayed and shown, as the window
// system's native view (its GlarvexView's Plugin is the plug-in); null without an adapter
// or when no window can be made. Under a host named Logic or GarageBand (any letter case)
// the process-wide resize fix and tablet mode follow the platform facts.
void* MAUCreateCocoaGUIImplementation(MAudioPluginAUAdapter* adapter);

// The view factory a host loads by the class name of the view information.
class GlarvexCocoaView {
 public:
  GlarvexCocoaView* init() {
    Adapter = nullptr;
    return this;
  }
  // [main-thread] The editor of the unit (found through kAdapterAddressProperty); null when
  // the unit does not answer it. The preferred size is not used: the editor sizes itself.
  void* uiViewForAudioUnit(AudioUnit unit, double width, double height);
  unsigned interfaceVersion() const { return 0; }
  const char* description() const { return " Cocoa View"; }
  // Not used further.
  MAudioPluginAUAdapter* Adapter = nullptr;
};

// The exported entries (C linkage, default visibility).
extern "C" {
// The editor view of a unit, as GlarvexCocoaView makes it; null when none can be made.
__attribute__((visibility("default"))) void* MAUDispatchCreateCocoaGUI(AudioUnit unit);
// The Component Manager entry of this product.
__attribute__((visibility("default"))) OSStatus MAudioPluginAUAdapterEntry(ComponentParameters* params, void* instance);
// A new factory record with this product's construct and destruct (the host frees it by Close).
__attribute__((visibility("default"))) AudioComponentPlugInInterface* MAudioPluginAUAdapterFactory(const void* description);
// The same record with empty construct and destruct, which the caller supplies.
__attribute__((visibility("default"))) AudioComponentPlugInInterface* MAUDispatchGetFactory();
__attribute__((visibility("default"))) OSStatus MAUDispatchComponentDispatch(ComponentParameters* params,
                                                                             void* instance, const char* identity,
                                                                             const char* secondIdentity,
                                                                             char instrument, int subtype,
                                                                             MAUViewInfoFunction viewInfo);
// The adapter constructed in memory (room for sizeof(MAudioPluginAUAdapter), aligned as it
// asks), or null.
__attribute__((visibility("default"))) MAudioPluginAUAdapter* MAUDispatchCreateInstance(void* memory, AudioComponentInstance instance,
                                                                        const char* identity,
                                                                        const char* secondIdentity, char instrument,
                                                                        int subtype, MAUViewInfoFunction viewInfo);
// Runs the adapter's destructor; the memory stays the caller's.
__attribute__((visibility("default"))) void MAUDispatchDestroyInstance(MAudioPluginAUAdapter* adapter);
}
