#pragma once
// MAudioPluginInterface: the format-neutral face of one plug-in instance towards its host.
// Each format adapter derives from it, owns exactly one, and implements the pure
// operations with the calls of its plug-in standard. The interface owns the plug-in,
// keeps what the host told it (rate, channels, offline mode, transport, the host's names),
// turns parameter edits into automation gestures and reports latency from a 100 ms timer.
//
// Calling order of an adapter: construct, create the plug-in, SetPlugin, the setters as
// the host announces them, Setup(false), then blocks; Setup again on every change of rate
// or channels; destruct (only after SetPlugin ran).
//
// Gestures: StartAutomation once when a parameter's gesture opens, PerformAutomation per
// change, FinishAutomation on the control's release or when the timer finds the last
// change more than 1000 ms old (exactly 1000 keeps it open).
//
// Threads: the gesture list is touched only under the interface lock, and StartAutomation
// and FinishAutomation are called with it held; gesture calls come from the main thread
// (the editor, the timer) and never from the audio thread: what the audio thread reports
// (MIDI-learn and note controllers) waits in the plug-in's host report queue until the
// timer drains it into SendAutomation. OnTimer runs on the main thread (the library's
// message thread, under the main lock: MMainThread.h). The setters and Setup run on the
// host's thread. An adapter stops the timer first thing in its destructor.
// Teardown: an adapter's destructor runs TearDown under the main lock while the adapter is
// still whole, so no pass of the message thread runs inside it and whatever was queued for
// the plug-in tree is dropped before anything of it is deleted. Any thread may tear an
// instance down, also one other than the thread that made it.
// Nothing here shows a modal alert on a host or audio thread: a failure of the plug-in's
// initialisation is shown from the main thread's event queue.
#include <atomic>
#include <cstdint>
#include <vector>

#include "gui/core/MTimer.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"
#include "plugin/MMIDIState.h"

class MAudioPlugin;
class MBuffer;
class MStream;
class MXmlItem;
class MSystemEventParams;

struct MAudioPluginHostInfo {
  // "AU", "VST", "VST3" or "AAX".
  MStringT<60> m_FormatName;
  MStringT<60> m_HostName;
  // The track or context the instance sits on.
  MStringT<60> m_TrackName;
  MStringT<60> m_Further1;
  MStringT<60> m_Further2;
};

class MAudioPluginInterface : public MEventTarget, public MTimer {
 public:
  // One open gesture: the host index and the time of its last change (ms of the absolute clock).
  struct ParameterAutomation {
    int32_t m_Index;
    int64_t m_LastChange;
  };

  // The 100 ms timer starts once a plug-in is bound (SetPlugin).
  MAudioPluginInterface();
  // TearDown under the main lock (for an adapter that did not run it itself).
  ~MAudioPluginInterface() override;
  // [any-thread, main lock held] Takes the plug-in down: the timer stops; the plug-in tree
  // (the plug-in, every plug-in it hosts at any depth, their slots, and this interface) is
  // closed to deferred events, so nothing queued for it runs and a run of it on another
  // thread's drain is waited for; the plug-in loses its host face, so nothing of its
  // teardown reaches the host; then DestroyPlugin, the plug-in is deleted and its module
  // released. Does nothing the second time.
  void TearDown();

  // ---- Virtual interface --------------------------------------------------------------------
  // [main-thread] Folds the plug-in's deferred undo records into its history, drains the
  // host report queues of the plug-in's tree into SendAutomation, backs the rooms the audio
  // thread asked for in every plug-in object of the tree (BackRequestedRooms, nested hosts'
  // modules too), runs ReportLatencyNow for each plug-in the road marked (a mark stays for
  // the next tick when it answers false), closes gestures idle for more than 1000 ms and
  // carries out a latency request.
  void OnTimer() override;
  // [main-thread] Sets what the audio thread handed over for the main thread (the edited
  // values of host changes that met a busy event queue) and sends its reports to the host.
  // The timer does it at each tick; a save, a load and a set-up do it first, so that none
  // of them reads or replaces a value older than the host's last.
  void PassOnHostReports();
  // [main-thread] A save's and a load's first step: the host requests kept for the next
  // block (a lock they needed was held, by the message thread exchanging the modular grid
  // among others) run now, then PassOnHostReports. A state saved then holds every value
  // the host reads back, also when the host runs no further block before it saves.
  void PassOnHostChanges();
  // [main-thread] The host's own context menu of parameter index chose the entry tag
  // (GetParameterRClickMenu's ids). An entry that opens a window of its own (the help box,
  // whose modal loop would keep the host's thread inside this call) runs at the message
  // thread's next pass, after the host's call has returned; the others run at once. An
  // instance that goes first drops the pending entry.
  void ProcessHostMenuItem(int index, int tag);
  // Press (kind 0) opens or refreshes the gesture, release (3) closes it; others nothing.
  virtual void TouchAutomation(int index, MSystemEventParams& event);
  virtual void StartAutomation(int index) = 0;
  // value: normalised 0 to 1.
  virtual void PerformAutomation(int index, double value) = 0;
  virtual void ChangeParameterValue(int index, double value) { PerformAutomation(index, value); }
  virtual void FinishAutomation(int index) = 0;
  virtual void SendBypassAutomation(char) {}
  // One MIDI message at a sample offset of the current host block.
  virtual void GenerateMIDIEvent(int offset, char* bytes) = 0;
  // Stores the value (overrides store it too before telling the host). The audio thread
  // reads the stored value for its transport shift: both go through atomic_ref.
  virtual void ReportLatency(int samples) {
    std::atomic_ref<int>(m_ReportedLatency).store(samples, std::memory_order_relaxed);
  }
  virtual void UpdateParameterNames() {}
  virtual void NotifyPresetChanged() {}
  virtual bool ChangeEditorSize(MVector2DT<int>) { return false; }

  // ---- Binding and host settings ------------------------------------------------------------
  // [host-thread] Takes ownership of plugin, binds it, runs its InitializePlugin (an
  // MException there is shown later from the main thread and otherwise ignored; others
  // pass on), sets every channel count to the plug-in's maximum and starts the timer. An
  // adapter calls it from its constructor with the main lock held to the constructor's end.
  void SetPlugin(MAudioPlugin& plugin, MStringT<60> formatName);
  void InterfaceInitialized() {}
  // True when the rate differs from the stored one by 1e-10 or more (then stored).
  bool SetSampleRate(double rate);
  bool SetChannels(int inputs, int outputs);
  bool SetOffline(char offline);
  // As SetOffline, then Setup(false) on a change.
  void SetOfflineAndInitialize(char offline);
  // [audio-thread, lock-free] The plug-in tree's processing reset for the block about to
  // play (MAudioPlugin::ResetProcessingTree): what a set-up with the present layout leaves,
  // the queued MIDI events kept. False before SetPlugin and while a lock of the plug-in is
  // held elsewhere, for the caller to try again with its next block.
  bool ResetForProcessing();
  // Sets the plug-in up and reports its latency; with onlyIfChannelsChanged, nothing when
  // the channel count stayed. Either way the rooms processing can write from the present
  // state are backed with memory then (PopulateProcessingRooms). Throws MException
  // "Out of memory." when the system has none for them.
  void Setup(char onlyIfChannelsChanged);
  // [set-up] MAudioPlugin::PopulateProcessingRooms for every plug-in object of the tree,
  // and the automation rooms, road copies and MIDI rooms of the one the host calls (with
  // those of the processors its messages reach). A room backed before is not asked for
  // again. On failure the blocks only clear the outputs until a later call succeeds, a line
  // goes to the system log, and the exception goes on.
  void PopulateProcessingRooms();
  // [any-thread] True while the last PopulateProcessingRooms failed: an adapter's set-up
  // entry tells the host where its format can (out of memory).
  bool AreRoomsUnbacked() const { return m_RoomsUnbacked.load(std::memory_order_relaxed); }

  // ---- Gestures -----------------------------------------------------------------------------
  void AddAutomationParameter(int index);
  void RemoveAutomationParameter(int index);
  void FinishAllAutomation();
  // Opens or refreshes the gesture and sends the value; nothing for an index at or above
  // the published count. Never throws.
  void SendAutomation(int index, double value);
  // While it lives, this interface is reporting a change of the plug-in to its host: the
  // plug-in's automation output stays raised (changes are not reported again) and this
  // thread is marked as the reporting one. The host's call back inside the report comes
  // on this thread and is the report's echo; a host call from another thread meanwhile is
  // the host's own newer value.
  class AutomationReport {
   public:
    explicit AutomationReport(MAudioPluginInterface& host);
    ~AutomationReport();
    AutomationReport(const AutomationReport&) = delete;
    AutomationReport& operator=(const AutomationReport&) = delete;

   private:
    std::atomic<int>* m_Guard;
    const MAudioPluginInterface* m_Outer;
  };
  // True inside an AutomationReport of this interface on the calling thread.
  bool IsReportingOnThisThread() const;
  int GetOpenGestureCount() const { return m_Gestures.GetCount(); }
  // The interface lock guarding the gestures (tests hold it from another thread).
  MLock& GetGestureLock() { return m_Lock; }

  // [audio-thread] One host block. The host's pointer arrays and buffers are never
  // written: the road works on padded copies the interface owns. The transport record is
  // read, never changed: the latency shift works on a copy. A block longer than the
  // engine's maximum block runs as consecutive pieces; before the first set-up the host's
  // outputs are only cleared.
  void ProcessAudio(float** inputs, float** outputs, int samples);
  // [host-thread] Sizes the silent-input and discard buffers for blocks of frames samples
  // (Setup calls it with the engine's maximum block); they never shrink.
  void PrepareBlockBuffers(int frames);
  // Repairs the interface's own copy of one pointer array (missing channels read silence
  // or write to the discard buffer).
  void FixAudioBuffers(float** buffers, int hostChannels, int busCount, char isInput, int samples);

  // Borrowed; null before SetPlugin.
  MAudioPlugin* GetPlugin() const { return m_Plugin; }

  // ---- State chunk (MAudioPluginState.cpp) ------------------------------------------------
  // The chunk is one MXmlItem tree as compressed binary XML (XML text with
  // MXmlItem::DisableMBX), root named by GetSettingsXMLName; the same bytes for every format.
  // [host-thread] Writes the plug-in's chunk to the stream. A failure is shown
  // ("Error saving plugin settings for {0}.\n\n{1}"); bytes already written stay.
  void SaveSettings(MStream& stream);
  // [host-thread] Reads the chunk in place from the host's buffer (any form ReadSettingsTree
  // takes; the root's name is not checked) and loads it. False, after showing
  // "Error loading plugin settings for {0}.\n\n{1}", when the bytes hold no tree (the
  // plug-in is left untouched) or the load's locks failed.
  bool LoadSettings(MBuffer& chunk);
  // The plug-in name's ASCII letters and digits followed by "settings".
  MStringT<60> GetSettingsXMLName() const;
  static MStringT<60> GetSettingsXMLName(const MStringT<60>& pluginName);
  // Reads a tree in any form MXmlItem::Load knows (binary XML or XML text, each plain or
  // compressed, or a "$" line of Base64 of one of those). Unlike Load, bytes that hold
  // none of them throw the last reader's MException.
  static void ReadSettingsTree(MXmlItem& root, MStream& stream);

  int m_HostInputChannels = 1;
  int m_HostOutputChannels = 1;
  int m_ReportedLatency = 0;
  int m_TimerLatency = 0;
  // 0 nothing; 1 report at the next tick when changed; 2 or more report anyway.
  uint8_t m_LatencyRequest = 0;
  MAudioPluginHostInfo m_HostInfo;
  MMIDIState m_Transport;
  std::atomic<int> m_EditorResizeGuard{0};

  // The host calls an adapter holds back while an offline block waits for the message
  // thread (MMainThread::HostCall), each made again by the next tick of the timer that finds
  // no block waiting: gesture begin (index), value (index, value), gesture end (index), the
  // latency (the new value as index), parameter names, preset, bypass (value).
  enum HeldHostCallKind : uint8_t { kHeldBegin, kHeldPerform, kHeldEnd, kHeldLatency, kHeldNames, kHeldPreset, kHeldBypass };
  // [main lock] With held, keeps the call for the timer and answers true: the adapter then
  // makes no host call. A held value replaces the one held for the same parameter since its
  // last gesture begin or end. False, keeping nothing, without held.
  bool HoldHostCall(bool held, HeldHostCallKind kind, int index = 0, double value = 0.0);

 private:
  // [main lock] The held calls, in the order they were held, unless a block waits again.
  void MakeHeldHostCalls();
  struct HeldHostCall {
    HeldHostCallKind m_Kind;
    int m_Index;
    double m_Value;
  };
  std::vector<HeldHostCall> m_HeldHostCalls;
  static constexpr int kMaxPointers = 1024;
  float* m_InputPointers[kMaxPointers] = {};
  float* m_OutputPointers[kMaxPointers] = {};
  std::vector<float> m_SilentInput;
  std::vector<float> m_Discard;
  // Set when the last switch-on found no memory for the rooms processing writes: the blocks
  // then only clear the outputs (a first write there could end the host on its audio
  // thread), until a set-up backs them.
  std::atomic<bool> m_RoomsUnbacked{false};
  void OnInitializationFailedHandler(MOnNotifyParams&);

  MStaticList<ParameterAutomation, 16> m_Gestures;
  MLock m_Lock;
  MAudioPlugin* m_Plugin = nullptr;
  // The message of a failed initialisation, shown by the deferred event below.
  MStringT<60> m_InitializationFailure;
  MEvent<MOnNotifyParams> m_OnInitializationFailed;
  // Deferred by an offline block that finds host changes handed over or kept, or rooms
  // asked for (see ProcessAudio): what the timer would do for them at one of its ticks, on
  // the main thread before the block goes on (the rooms backed in the whole tree, then
  // PassOnHostChanges).
  MEvent<MOnNotifyParams> m_OnOfflineBlockDue;
  void OnOfflineBlockDue(MOnNotifyParams&);
  // Deferred by ProcessHostMenuItem; the data holds the parameter's index and the entry.
  MEvent<MOnNotifyParams> m_OnHostMenuItem;
  void OnHostMenuItem(MOnNotifyParams&);
  // [audio-thread] The room requests the last offline block found (MAutoGainControl).
  uint32_t m_RoomRequestsSeen = 0;
};
