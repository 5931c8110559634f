#pragma once
// Vst2::MAudioPluginVSTAdapter: the plug-in as a VST2 host sees it. One adapter per host
// instance; it owns the AEffect record (through AudioEffectX) and the plug-in (through
// MAudioPluginInterface) and translates in both directions: the host's set-up, blocks,
// events, parameter questions and chunks into the interface and the engine; the engine's
// automation gestures, generated MIDI and latency changes into host callbacks.
//
// Entries: VSTPluginMain(host callback) asks the host's version (null for a host answering
// 0), then MVST2DispatchCreateInstance creates the product's plug-in and this adapter.
// Neither lets an exception out; failures give null.
//
// What hosts may pass and what happens:
//  - processReplacing with 0 frames or a null output array: nothing at all.
//  - fewer host channels than the engine's (after setSpeakerArrangement): the engine gets
//    tables over the host's channels only, never an index at or past the host's count.
//  - text buffers: every text is 8-bit, zero-terminated and bounded by the interface's
//    limit for that buffer (parameter names 24, display and label texts 8, program names
//    24, effect name 32, vendor and product 64, pin labels 64, key names 64 with the zero).
//  - events other than MIDI (SysEx among them) are dropped.
//  - the editor (MEditor below) is set at construction, so the has-editor flag is set; its
//    opcodes answer 0 while the plug-in can make no window.
//
// Threads: the host's audio thread runs processReplacing and, in practice, processEvents;
// other host threads run the rest. [main-thread] The dispatcher entries (AudioEffectX.h)
// and the creation in MVST2DispatchCreateInstance hold the library's main lock, but for the
// opcodes a host may send from its audio thread (start and stop, bypass, tail, precision,
// and a suspend or resume away from the host's main thread), which only try it and take
// neither a lock nor memory here; the interface's timer (latency re-reports, idle
// gestures, the controllers' reports, a set-up a resume there left) runs on the message
// thread under the same lock. The first adapter starts the message thread and
// the last one joins it. The two MIDI queues each have their own lock, held
// only to append or to swap the whole queue; ProcessAudio and the host callback run
// outside both. Parameter questions only try the parameter lock (busy: 0 and empty text,
// and for getParameter the host's own value while one stands, else the last answer: after
// the set-up or a chunk load, the plug-in's value then).
#include <atomic>
#include <cstdint>
#include <vector>

#include "hosts/MHostValues.h"
#include "hosts/vst2/AudioEffectX.h"
#include "io/MStream.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"
#include "kernel/MStringList.h"
#include "plugin/MAudioPluginInterface.h"

class MAudioPlugin;

namespace Vst2 {

class MAudioPluginVSTAdapter : public AudioEffectX, public MAudioPluginInterface {
 public:
  // The product's unique id, "GlaV".
  static constexpr int32_t kUniqueID = FourCharCode('G', 'l', 'a', 'V');
  static constexpr int32_t kVendorVersion = 66048;
  // Transport fields wanted from the host at every block.
  static constexpr int32_t kTimeInfoRequest = 0x3ec7;

  // [host-thread] Takes over plugin (created by the dispatch), binds it and sizes the record.
  // An MException of the set-up is shown and leaves a working adapter with what was set.
  MAudioPluginVSTAdapter(AudioMasterCallback host, MAudioPlugin* plugin, int32_t uniqueID);
  ~MAudioPluginVSTAdapter() override;

  // ---- Set-up -------------------------------------------------------------------------------
  // [main-thread] Sets the plug-in up for the rate.
  void setSampleRate(float rate) override;
  // On the host's main thread (AudioEffect::IsOnMainThread) sets the plug-in up. The format
  // has no answer for a failure: a set-up that finds no memory for the rooms processing
  // writes is logged, the blocks clear their outputs, and the next resume or rate change
  // tries again. [audio-thread] Elsewhere (hosts that suspend and resume on their audio
  // thread) nothing waits and nothing is allocated: with the channel layout and rate of the
  // last set-up, the next block resets the processing state first (as a VST3 switch of
  // processing does), unless no block played since the last set-up or reset; a new layout,
  // rooms without memory or no set-up yet are set up by the next tick of the interface's
  // timer on the main thread, and the blocks until then clear their outputs. A suspend
  // changes nothing.
  void resume() override;
  // [any-thread] A transport start: the host stops processing and starts it again around
  // it. The first start after a stop has the next block reset the processing state first,
  // as after a resume off the main thread, so the render starts afresh without the tails
  // of what played before; neither waits nor allocates.
  int32_t stopProcess() override;
  int32_t startProcess() override;
  bool setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output) override;
  bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) override;
  bool getInputProperties(int32_t index, VstPinProperties* properties) override;
  bool getOutputProperties(int32_t index, VstPinProperties* properties) override;
  bool getEffectName(char* text) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  int32_t getVendorVersion() override { return kVendorVersion; }
  int32_t canDo(char* text) override;
  // Soft bypass is not offered.
  bool setBypass(bool) override { return false; }

  // ---- Processing and events ----------------------------------------------------------------
  // [audio-thread] The rendering mode, transport, incoming MIDI, the block, outgoing MIDI.
  // A change between offline and real-time rendering resets the processing state first
  // (MAudioPluginInterface::ResetForProcessing), and an oversampling that differs between
  // the modes is set up on the main thread (MAudioPlugin::SetOfflineFromProcessing).
  void processReplacing(float** inputs, float** outputs, int32_t frames) override;
  // [audio-thread] Our own name for the same block entry.
  virtual void process(float** inputs, float** outputs, int32_t frames) { processReplacing(inputs, outputs, frames); }
  // Queues the MIDI events for the next block; 1 always.
  bool processEvents(VstEvents* events) override;

  // ---- Parameters and programs ---------------------------------------------------------------
  // The host's change as a host automation request; dropped only as the echo of our own
  // automation message (the host's call back inside it, on the sending thread). A value the
  // plug-in took is noted as the host's (MHostValues).
  void setParameter(int32_t index, float value) override;
  // [any-thread] The host's own value while it stands, else the plug-in's edited value; never
  // waits.
  float getParameter(int32_t index) override;
  void getParameterName(int32_t index, char* text) override;
  void getParameterDisplay(int32_t index, char* text) override;
  void getParameterLabel(int32_t index, char* text) override;
  int32_t getAutomationState() override;
  void setProgram(int32_t) override {}
  void setProgramName(char*) override {}
  void getProgramName(char* text) override;
  bool getProgramNameIndexed(int32_t, int32_t, char*) override { return false; }
  int32_t getMidiKeyName(int32_t channel, MidiKeyName* keyName) override;

  // ---- State chunk (bank and program chunks are the same) -----------------------------------
  // Hands out the bytes of SaveSettings; valid until the next getChunk or the adapter's end.
  int32_t getChunk(void** data, bool isPreset) override;
  // Loads the host's bytes in place (not copied); 1 loaded, 0 refused. getParameter answers
  // the loaded values from the moment it returns, whatever the message thread does.
  int32_t setChunk(void* data, int32_t byteCount, bool isPreset) override;

  // ---- Engine side (MAudioPluginInterface) -----------------------------------------------------
  void StartAutomation(int index) override;
  void PerformAutomation(int index, double value) override;
  void ChangeParameterValue(int index, double value) override;
  void FinishAutomation(int index) override;
  // [audio-thread] Queued; sent to the host at the end of the block.
  void GenerateMIDIEvent(int offset, char* bytes) override;
  // Stores the latency, writes it into the record and asks the host to re-read it.
  void ReportLatency(int samples) override;
  // [main-thread] The interface's tick, then a set-up a resume off the main thread left.
  void OnTimer() override;
  void UpdateParameterNames() override;
  void NotifyPresetChanged() override;
  // [main-thread] The editor asks for a new size (pixels): the host is asked (sizeWindow) in
  // points. False while the editor is not displayed or the resize guard is held (the editor
  // being opened, another request); true once the host was asked.
  bool ChangeEditorSize(MVector2DT<int> size) override;

  // ---- Editor ----------------------------------------------------------------------------------
  // The host's editor opcodes on the plug-in window. A Linux host passes its X window id as
  // open's parent and makes every editor call from one GUI thread of its own; idle (about
  // every 50 ms) refreshes the editor and handles the X events that arrived for its windows
  // on that thread, under the library's main lock like every dispatcher call.
  class MEditor : public AEffEditor {
   public:
    explicit MEditor(MAudioPluginVSTAdapter& adapter) : AEffEditor(&adapter), m_Adapter(adapter) {}
    // The window's size in points in the process-wide rectangle (top and left 0, a side of 4
    // points or less as 0); false when no window can be made.
    bool getRect(ERect** rect) override;
    // Builds the window once and shows it in the host's window; false when it cannot be made.
    bool open(void* parent) override;
    // Hides the window and takes its system window away; the window stays for the next open.
    void close() override;
    // ProcessUpdate, the window's pending X events, then update().
    void idle() override;
    bool onKeyDown(int32_t, int32_t, int32_t) override { return false; }
    bool onKeyUp(int32_t, int32_t, int32_t) override { return false; }
    virtual void update() {}
    virtual void postUpdate() {}

   private:
    MAudioPluginVSTAdapter& m_Adapter;
  };
  MEditor* GetEditor() const { return static_cast<MEditor*>(m_Editor); }

  // ---- Inspection (tests and the entry) ----------------------------------------------------------
  int32_t GetHostInputCount() const { return m_HostInputCount; }
  int32_t GetHostOutputCount() const { return m_HostOutputCount; }
  bool IsDirect() const { return m_Direct; }
  bool IsOfflineAllowed() const { return m_OfflineAllowed; }
  const MStringList& GetInputPinNames() const { return m_InputPinNames; }
  const MStringList& GetOutputPinNames() const { return m_OutputPinNames; }

 private:
  bool ReceivesMIDI();
  bool SendsMIDI();
  void UpdateOffline();
  void ReadTransport(bool offline);
  void ProcessNotes();
  void SendNotes();
  bool GetPinProperties(int32_t index, VstPinProperties* properties, int buses, const MStringList& names);
  void BuildPinNames(MStringList& names, int buses, bool input, int channelsPerBus);
  void SendParameterToHost(int index, double value);
  // [main-thread] Setup(false), which covers every reset and set-up asked for until now.
  void SetUpOnMainThread();
  // [audio-thread] resume off the main thread.
  void ResumeOffMainThread();
  // [any-thread] The next block resets first, when a block played since the last set-up or
  // reset.
  void AskForReset();

  MMemoryStream m_ChunkStream;
  // The values the host set, sized to the published parameters at construction.
  MHostValues m_HostValues;
  // Room reserved for each MIDI queue at construction; the audio thread never grows one.
  static constexpr size_t kMIDIQueueCapacity = 1024;
  // Outgoing MIDI: filled during ProcessAudio, swapped out and sent after the block.
  MLock m_OutgoingLock;
  std::vector<VstMidiEvent> m_Outgoing;
  std::vector<VstMidiEvent> m_OutgoingSending;
  // The event block handed to the host: header words, then one pointer per event.
  std::vector<std::uintptr_t> m_EventBlock;
  // Incoming MIDI: written by processEvents, read at the start of the next block. Hosts
  // call processEvents on their audio thread: a ring of one writer (processEvents) and one
  // reader (the block), so neither side ever waits; a full ring drops the rest.
  VstMidiEvent m_Incoming[kMIDIQueueCapacity] = {};
  std::atomic<uint32_t> m_IncomingWrite{0};
  std::atomic<uint32_t> m_IncomingRead{0};
  int32_t m_HostInputCount = 0;
  int32_t m_HostOutputCount = 0;
  // The host's channel layout equals ours, so its arrays go to the engine unchanged.
  bool m_Direct = true;
  // False for the one host whose offline process level must not switch offline rendering.
  bool m_OfflineAllowed = true;
  // [audio-thread] A change of the rendering mode or a reset asked for met a block whose
  // reset a lock held off: the next block resets first.
  bool m_ResetDue = false;
  // A resume off the main thread or a transport start asked for a reset the next block makes.
  std::atomic<bool> m_ResetAsked{false};
  // A resume off the main thread left a set-up to the timer; the blocks clear their outputs
  // until it ran.
  std::atomic<bool> m_SetupDue{false};
  // A set-up ran; a block sounded since the last set-up or reset.
  std::atomic<bool> m_SetUp{false};
  std::atomic<bool> m_PlayedSinceSetup{false};
  // Processing stopped (effStopProcess) and not yet started again.
  std::atomic<bool> m_ProcessStopped{true};
  MStringList m_InputPinNames;
  MStringList m_OutputPinNames;
};

}  // namespace Vst2

// The exported entries (C linkage, default visibility).
extern "C" {
__attribute__((visibility("default"))) Vst2::AEffect* VSTPluginMain(Vst2::AudioMasterCallback host);
// identity and second identity: 8-bit texts. Null on any failure.
__attribute__((visibility("default"))) Vst2::AudioEffect* MVST2DispatchCreateInstance(const char* identity,
                                                                                     const char* secondIdentity,
                                                                                     int32_t uniqueID,
                                                                                     Vst2::AudioMasterCallback host);
}
