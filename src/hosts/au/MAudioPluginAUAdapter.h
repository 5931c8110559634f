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
// MAUDispatchGetFactory (factory records). Nothing lets an exception out.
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
// reads as 0). [audio-thread] GenerateMIDIEvent only tries the MIDI-output lock and never
// grows its queue. Per-parameter reads only try the parameter lock (busy: empty text, 0).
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

  // Room reserved for the MIDI-output queue; the audio thread never grows it.
  static constexpr size_t kMIDIQueueCapacity = 1024;

 private:
  void Construct(MPluginCreateParams& params, int unused, MAudioPlugin* plugin);
  static void ContextNameDispatcher(void* refCon, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                    AudioUnitElement element);
  void ProcessContextNameDispatcher(CFStringRef name);
  bool SendsMIDI() const;
  int CountParameters();
  void Notify(UInt32 eventType, int index);
  void SetHostIdentifier(const AUHostVersionIdentifier& identifier);

  AudioComponentInstance m_ComponentInstance;
  bool m_InPlace = false;
  std::vector<AUOutputElement*> m_OutputElements;
  std::vector<AUInputElement*> m_InputElements;
  std::vector<AUInputElement*> m_EffectiveInputs;
  std::vector<AUChannelInfo> m_ChannelTable;
  UInt32 m_ComponentType;
  UInt32 m_ComponentSubtype;
  MLock m_MIDIOutputLock;
  std::vector<Note> m_MIDIOutput;
  MLock m_NoteLock;
  std::vector<Note> m_Notes;
  MStringT<60> m_PresetName;
  AUMIDIOutputCallbackStruct m_MIDIOutputCallback{};
  MAUViewInfoFunction m_ViewInfo = nullptr;
};

// The exported entries (C linkage, default visibility).
extern "C" {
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
