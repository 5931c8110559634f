#pragma once
// MAudioPluginVST3Adapter: one plug-in instance as a VST3 host sees it. The one object is
// the component, the audio processor and its own edit controller (a host that finds
// IEditController on the component never creates a second object), and through
// MAudioPluginInterface it owns the plug-in and translates every call for it.
//
// Parameter ids the host sees:
//   0 .. N-1          the plug-in's published parameters (N fixed at initialize)
//   32767             bypass
//   32766             program changes (only in the processor's parameter queues)
//   10000 + channel × 130 + controller   MIDI controller inputs (controller 128 = channel
//                     pressure, 129 = pitch bend); one channel with audio inputs, 16 without
// The controller's values reach the plug-in only through the processor's queues; a value
// the host set (through the controller or a queue) is answered back until the plug-in's own
// value moves past it (MHostValues).
//
// Threads: the host's main thread calls the set-up, controller and unit operations;
// process runs on the audio thread and takes no lock of the adapter around the plug-in's
// processing; the state operations may come from any thread. [main-thread] Every
// component, processor, controller, unit, MIDI-mapping and channel-context call of this
// class other than process (the state calls included), the construction and the
// destruction hold the library's main lock (MMainThread.h), so none runs beside a pass of
// the message thread, which runs the interface's timer and the main-thread event queue.
// [audio-thread] process takes no main lock. [any-thread] getParamNormalized takes no main
// lock either and never waits. The entries a host may also call on its processing thread
// (setProcessing, getLatencySamples, getTailSamples) hold the main lock as above only on the
// host's main thread (the thread that made the adapter, or that last called initialize,
// setupProcessing or setActive, which the format keeps there); on any other thread they
// never wait and allocate nothing: the getters answer the figures kept in atomics (see
// below), and a switch on asks for a reset of the plug-in's processing state, which the
// next block makes before it takes the host's changes and events (unless no block played
// since the last set-up or reset, which leaves nothing to clear). A whole set-up (memory,
// the latency report) runs only on the host's main thread, where the format puts every
// change of layout, rate or block size. The first adapter starts the message thread and the
// last one joins it. The edit gestures come from
// the GUI thread and the interface's timer; GenerateMIDIEvent from the processing road.
// The component handler is held from setComponentHandler to terminate (or destruction)
// only: later gestures, latency and title reports find no handler and are dropped.
#include <atomic>
#include <cstddef>
#include <vector>

#include "hosts/MHostValues.h"
#include "hosts/vst3/VST3Base.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "plugin/MAudioPluginInterface.h"

class MAudioPlugin;

class MAudioPluginVST3Adapter : public Steinberg::Vst::EditControllerEx1,
                                public Steinberg::Vst::IComponent,
                                public Steinberg::Vst::IAudioProcessor,
                                public Steinberg::Vst::IMidiMapping,
                                public Steinberg::Vst::ChannelContext::IInfoListener,
                                public MAudioPluginInterface {
 public:
  using tresult = Steinberg::tresult;
  using int16 = Steinberg::int16;
  using int32 = Steinberg::int32;
  using uint32 = Steinberg::uint32;
  using TBool = Steinberg::TBool;
  using ParamID = Steinberg::Vst::ParamID;
  using ParamValue = Steinberg::Vst::ParamValue;

  static constexpr ParamID kBypassId = 32767;
  static constexpr ParamID kProgramChangeId = 32766;
  static constexpr ParamID kMIDIControllerBase = 10000;
  static constexpr int kControllersPerChannel = 130;
  static constexpr int kProgramListId = 32766;
  // Outgoing MIDI events kept between two blocks; more in one block are dropped, so the
  // audio thread never allocates.
  static constexpr int kMaxOutgoingEvents = 1024;

  // Takes ownership of plugin at once (also when the construction fails later: the
  // interface base deletes it) and binds it under the format name "VST3".
  explicit MAudioPluginVST3Adapter(MAudioPlugin& plugin);

  // ---- FUnknown and the class-name queries ------------------------------------------------
  // IConnectionPoint is refused (kNoInterface); the component, processor, MIDI mapping and
  // channel-context faces are answered here, the controller faces by the base.
  tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
  uint32 addRef() override { return FObject::addRef(); }
  uint32 release() override { return FObject::release(); }
  const char* isA() const override { return "MAudioPluginVST3Adapter"; }
  bool isA(const char* name) const override { return isTypeOf(name, false); }
  bool isTypeOf(const char* name, bool askBase) const override;

  // ---- Component ---------------------------------------------------------------------------
  // Builds busses and parameters once; a second call answers kResultOk and builds nothing.
  tresult initialize(Steinberg::FUnknown* context) override;
  // Forgets the component handler and the parameters (the base), then the host context.
  tresult terminate() override;
  // [any-thread] The state chunk in one write; the write's result.
  tresult getState(Steinberg::IBStream* state) override;
  // [any-thread] Reads the stream to its end and loads it; kInternalError when the chunk
  // is refused (an empty stream among others). The loaded values are answered from the
  // moment it returns, whatever the message thread does (MHostValues::Loaded).
  tresult setState(Steinberg::IBStream* state) override;
  // [any-thread] The controller's side of a state load, which setState already carried out
  // on this same object: the stream is not read; from here on the loaded values are the
  // answers also while the plug-in's parameter lock is held elsewhere. kResultOk, or
  // kInvalidArgument for a null stream.
  tresult setComponentState(Steinberg::IBStream* state) override;
  // Answers kNotImplemented without touching classId: this object is its own controller.
  tresult getControllerClassId(Steinberg::TUID) override { return Steinberg::kNotImplemented; }
  tresult setIoMode(Steinberg::Vst::IoMode) override { return Steinberg::kNotImplemented; }
  int32 getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
  tresult getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir, int32 index,
                     Steinberg::Vst::BusInfo* bus) override;
  tresult getRoutingInfo(Steinberg::Vst::RoutingInfo*, Steinberg::Vst::RoutingInfo*) override {
    return Steinberg::kNotImplemented;
  }
  tresult activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir, int32 index,
                      TBool state) override;
  // Switched on: a whole set-up when a block played since the last set-up or reset (so
  // the next switch on, on any thread, starts from a clean state), else only when the
  // channel count changed; the rooms processing writes are backed either way.
  // kOutOfMemory, the plug-in left inactive, when the system had no memory for those rooms:
  // the next switch on tries again.
  tresult setActive(TBool state) override;

  // ---- Audio processor ----------------------------------------------------------------------
  // Refused when an arrangement has more channels than the plug-in takes per bus, when an
  // output arrangement is empty, or an input one while the plug-in has audio inputs.
  tresult setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, int32 numIns,
                             Steinberg::Vst::SpeakerArrangement* outputs, int32 numOuts) override;
  tresult getBusArrangement(Steinberg::Vst::BusDirection dir, int32 index,
                            Steinberg::Vst::SpeakerArrangement* arr) override;
  // 32-bit samples only.
  tresult canProcessSampleSize(int32 symbolicSampleSize) override;
  // [any-thread] Off the host's main thread: the latency last reported to the host (or read
  // by it on the main thread).
  uint32 getLatencySamples() override;
  // An endless tail is reported as kInfiniteTail. [any-thread] Off the host's main thread:
  // the tail as the last set-up, load, main-thread read or timer tick found it.
  uint32 getTailSamples() override;
  // Refused for 64-bit samples; a rate of 100 Hz or less only sets the offline mode.
  // kOutOfMemory when the set-up found no memory for the rooms processing writes.
  tresult setupProcessing(Steinberg::Vst::ProcessSetup* setup) override;
  // Prepares the plug-in whenever switched on. [any-thread] Off the host's main thread the
  // state changes at once and no set-up runs (it waits for the plug-in's locks and
  // allocates): the next block resets the plug-in's processing state first and plays. A
  // plug-in that played no block since its last set-up or reset needs no reset either.
  tresult setProcessing(TBool state) override;
  // [audio-thread] One block; always kResultOk. A block of 0 samples changes nothing. The
  // block's process mode is the rendering mode from this block on (kOffline: offline,
  // anything else: real time), whatever the set-up said; a change of mode asks for a reset
  // as a switch on does. A reset a switch on asked for comes first, before the block's parameter changes and
  // events, which all reach the plug-in in this block; while a lock of the plug-in is held
  // elsewhere the reset waits for a later block, and the blocks until then clear the
  // outputs (their events wait for the first block that plays).
  tresult process(Steinberg::Vst::ProcessData* data) override;

  // ---- Edit controller -----------------------------------------------------------------------
  tresult getParamStringByValue(ParamID id, ParamValue value, Steinberg::Vst::String128 string) override;
  tresult getParamValueByString(ParamID id, Steinberg::TChar* string, ParamValue* value) override;
  // [any-thread] The host's own value while it stands, else the plug-in's (MHostValues).
  ParamValue getParamNormalized(ParamID id) override;
  // Noted as the host's value; the plug-in itself is not changed here (it takes the value
  // from the processor's queue).
  tresult setParamNormalized(ParamID id, ParamValue value) override;
  tresult setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
  // A new editor view (MEditor, the host owns its one reference) for "editor"; null for any
  // other name or null. The view becomes the adapter's current one.
  Steinberg::IPlugView* createView(Steinberg::FIDString name) override;
  int32 getUnitCount() override { return 1; }
  tresult getUnitInfo(int32 unitIndex, Steinberg::Vst::UnitInfo* info) override;
  int32 getProgramListCount() override { return 1; }
  tresult getProgramListInfo(int32 listIndex, Steinberg::Vst::ProgramListInfo* info) override;
  tresult getProgramName(Steinberg::Vst::ProgramListID listId, int32 programIndex,
                         Steinberg::Vst::String128 name) override;
  tresult hasProgramPitchNames(Steinberg::Vst::ProgramListID listId, int32 programIndex) override;
  tresult getProgramPitchName(Steinberg::Vst::ProgramListID listId, int32 programIndex, int16 midiPitch,
                              Steinberg::Vst::String128 name) override;
  // Any bus, channel and controller: kResultOk with the controller's parameter id.
  tresult getMidiControllerAssignment(int32 busIndex, int16 channel, Steinberg::Vst::CtrlNumber controller,
                                      ParamID* id) override;
  // Takes the channel's name and colour (red and blue exchanged); kResultFalse for null.
  tresult setChannelContextInfos(Steinberg::Vst::IAttributeList* list) override;

  // ---- MAudioPluginInterface ---------------------------------------------------------------
  void StartAutomation(int index) override;
  void PerformAutomation(int index, double value) override;
  void FinishAutomation(int index) override;
  void SendBypassAutomation(char bypass) override;
  // [audio-thread] Queues the message for the host's output event list of this block.
  void GenerateMIDIEvent(int offset, char* message) override;
  // [main-thread] Tells the host to read the latency again (restartComponent) unless the
  // host read that value already. While the state guard is held (activation or processing
  // being switched) or a restart is under way the call is kept for the next timer tick
  // rather than dropped; a host may answer inside restartComponent by switching processing
  // and the plug-in off and on again, and those switches set up as they do anywhere else
  // (the report their set-up makes of the same value asks for no second restart).
  void ReportLatency(int samples) override;
  // [main-thread] The interface's tick, the tail figure, then a kept latency restart.
  void OnTimer() override;
  // [main-thread] The state guard setActive and setProcessing hold while they switch (no
  // restart of the component from within them), taken without waiting; false when another
  // caller holds it.
  bool TryTakeStateGuard();
  void ReleaseStateGuard() { m_StateGuard.store(0); }
  void UpdateParameterNames() override;
  // [main-thread] The editor asks for a new size (pixels): passed to the plug frame in points
  // as resizeView; true when the frame was asked (or a request to it is already under way on
  // this thread). False without an editor, without a frame, or while the resize guard is
  // held (the editor being attached, another request).
  bool ChangeEditorSize(MVector2DT<int> size) override;
  // [main-thread] The host's context menu of a published parameter, for a middle click or a
  // right click as MWindows::RightClickDefault chooses: filled with the plug-in's own menu of
  // the parameter; the event is marked consumed when the host gave a menu. Nothing under a
  // host that shows no such menus, without IComponentHandler3 or without an editor view.
  void TouchAutomation(int index, MSystemEventParams& event) override;

  // ---- Editor (MAudioPluginVST3Editor.cpp) -----------------------------------------------------
  // The editor view: the plug-in's window inside the host's X11 window ("X11EmbedWindowID"),
  // sizes in points of the host (pixels / the window's DPI factor), and the parameter under
  // a point. On Linux it takes the host's run loop from its plug frame: the X connection's
  // descriptor and one GUI timer are registered there while it is attached, and unregistered
  // before removed returns and before the view goes.
  class MEditor;
  // The target of the host's context menu: carries a chosen entry out on the plug-in.
  class MPluginContextMenuTarget;
  // The view last created, null once it is gone.
  MEditor* GetEditorView() const { return m_EditorView; }
  // Borrowed: the current view's plug frame, null when none is set or the view was removed.
  Steinberg::IPlugFrame* GetPlugFrame() const { return m_PlugFrame; }

  // ---- Inspection (tests, the editor) ------------------------------------------------------
  // The published parameters whose host value stands.
  int GetHostValueCount() const;
  int GetOutgoingEventCount();
  // The parameter id of a MIDI controller input; the channel is ignored with audio inputs.
  ParamID GetControllerId(int channel, int controller) const;
  Steinberg::Vst::SpeakerArrangement GetInputArrangement() const { return m_InputArrangement; }
  Steinberg::Vst::SpeakerArrangement GetOutputArrangement() const { return m_OutputArrangement; }
  // The host's channel colour as 0xAABBGGRR.
  uint32 GetChannelColor() const { return m_ChannelColor; }
  bool IsActive() const { return m_Active; }
  bool IsProcessing() const { return m_Processing.load(); }
  // A switch on from another thread asked for a reset that no block or set-up made yet.
  bool IsResetDue() const {
    return m_ResetRequests.load(std::memory_order_acquire) != m_ResetsDone.load(std::memory_order_acquire);
  }

 protected:
  // Takes down the busses, then the interface base destroys the plug-in.
  ~MAudioPluginVST3Adapter() override;

 private:
  // Registers the controller's parameters from the plug-in's published ones.
  void InitializeEditController();
  // Replaces both directions' audio busses by the plug-in's, with the current arrangements.
  void BuildAudioBusses();
  Steinberg::Vst::BusList* GetBusList(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir);
  // Sends a due latency restart when the state guard is free and no restart is under way.
  void RestartForLatency();
  // True on the host's main thread (see the header); NoteHostThread records the caller as it.
  bool IsOnHostThread() const;
  void NoteHostThread();
  // [main-thread] Setup(onlyIfChannelsChanged) for the calling entry, which covers every
  // reset asked for from another thread until now; then the tail.
  void SetUpOnHostThread(const char* entry, char onlyIfChannelsChanged);
  // The resets asked for until asked are made (a later count stays).
  void NoteResetsDone(uint32_t asked);
  // [main-thread] The tail as the plug-in answers it now, kept for the other threads.
  uint32 RefreshTail();
  // Step by step parts of process. A block is played in pieces, cut at the points of the
  // parameters the plug-in takes at the start of a block (stepped ones: a switch, a bank):
  // FindPieces marks their queues and gives the cuts, sorted, and their number.
  int FindPieces(Steinberg::Vst::IParameterChanges& changes, int32 samples);
  // The block's changes that belong to the piece from..to: every other parameter's points
  // with the first piece, at their offsets in the block (the plug-in carries a ramp across
  // pieces); a stepped one's at the piece holding its offset (up to the first sample with
  // the first piece, from the last sample with the last), counted from the piece's start.
  void ProcessParameterChanges(Steinberg::Vst::IParameterChanges& changes, int32 samples, int32 from, int32 to);
  void ProcessTransport(const Steinberg::Vst::ProcessContext* context);
  void ProcessInputEvents(Steinberg::Vst::IEventList& events);
  // The samples from..from + length of the block.
  void ProcessBlockAudio(Steinberg::Vst::ProcessData& data, int32 from, int32 length);
  // Silence on every output channel of the samples from..from + length of the block.
  void ClearOutputs(Steinberg::Vst::ProcessData& data, int32 from, int32 length);
  void DrainOutgoingEvents(Steinberg::Vst::IEventList& events);
  bool HasAudioInputs() const;

  // Where a queued data event keeps its four MIDI bytes: the event body's spare bytes
  // behind the data record, inside the 48-byte event.
  static constexpr size_t kDataCopyOffset = offsetof(Steinberg::Vst::Event, data) + sizeof(Steinberg::Vst::DataEvent);
  static_assert(kDataCopyOffset + 4 <= sizeof(Steinberg::Vst::Event));

  Steinberg::Vst::SpeakerArrangement m_InputArrangement = Steinberg::Vst::SpeakerArrangement(0);
  Steinberg::Vst::SpeakerArrangement m_OutputArrangement = Steinberg::Vst::SpeakerArrangement(0);
  // Guards m_OutgoingEvents.
  MLock m_EventLock;
  // Reserved at initialize; the audio thread appends, process moves them to the host.
  std::vector<Steinberg::Vst::Event> m_OutgoingEvents;
  // The events of the last drain: data events handed to the host point into these records,
  // valid until the next block.
  std::vector<Steinberg::Vst::Event> m_HandedOutEvents;
  // Sized at initialize to the published parameters.
  MHostValues m_HostValues;
  // [audio-thread] The block's pieces (FindPieces): the cuts, and for each of the block's
  // first kMaxMarkedQueues queues whether its parameter is stepped; later queues count as
  // not stepped, and cuts beyond kMaxCuts are not made (their points go with the piece
  // holding them).
  static constexpr int kMaxCuts = 32;
  static constexpr int kMaxMarkedQueues = 1024;
  int32 m_Cuts[kMaxCuts] = {};
  uint8_t m_SteppedQueues[kMaxMarkedQueues] = {};
  // The start of the piece playing now in its block, for the offsets of the MIDI the
  // plug-in sends (0 outside a block).
  std::atomic<int32> m_PieceStart{0};
  std::atomic<bool> m_Processing{false};
  bool m_Active = false;
  // The host's main thread (a thread port).
  std::atomic<uint32_t> m_HostThread{0};
  // Switches on from another thread (each asks for a reset) and the number of them the
  // last reset or set-up covered; they differ while one is due.
  std::atomic<uint32_t> m_ResetRequests{0};
  std::atomic<uint32_t> m_ResetsDone{0};
  // A block sounded since the last set-up or reset (a switch on asks for no reset while it
  // is false, and setActive sets up again only when it is true).
  std::atomic<bool> m_PlayedSinceSetup{false};
  // The latency last reported or read on the main thread, and the tail (see getTailSamples).
  std::atomic<uint32_t> m_Latency{0};
  std::atomic<uint32_t> m_Tail{0};
  std::atomic<int32_t> m_StateGuard{0};
  // [main-thread] A latency restart is inside the host's restartComponent: no second one
  // starts from within it.
  std::atomic<bool> m_Restarting{false};
  // A latency restart the state guard kept from the host (ReportLatency), for the next tick,
  // and the latency the host last read (getLatencySamples; -1 before it asked).
  std::atomic<bool> m_LatencyRestartDue{false};
  std::atomic<int64_t> m_HostKnownLatency{-1};
  // Set once initialize built everything; a second initialize builds nothing.
  bool m_Initialized = false;
  uint32 m_ChannelColor = 0;
  Steinberg::Vst::BusList m_AudioInputs{Steinberg::Vst::kAudio, Steinberg::Vst::kInput};
  Steinberg::Vst::BusList m_AudioOutputs{Steinberg::Vst::kAudio, Steinberg::Vst::kOutput};
  Steinberg::Vst::BusList m_EventInputs{Steinberg::Vst::kEvent, Steinberg::Vst::kInput};
  Steinberg::Vst::BusList m_EventOutputs{Steinberg::Vst::kEvent, Steinberg::Vst::kOutput};

  // The editor side. The current view (not owned: the host holds it; the view clears this
  // when it goes) and its frame (not owned, no reference: cleared when the view is removed or
  // goes, so that no size request reaches a frame the host gave up).
  friend class MEditor;
  MEditor* m_EditorView = nullptr;
  Steinberg::IPlugFrame* m_PlugFrame = nullptr;
  // A request to the frame is under way on the main thread; the host's onSize is being
  // applied (size changes of the editor are then not sent back).
  bool m_Resizing = false;
  bool m_ReportSizeChanges = true;
};

class MAudioPluginVST3Adapter::MEditor : public Steinberg::CPluginView, public Steinberg::Vst::IParameterFinder {
 public:
  using tresult = Steinberg::tresult;
  using int16 = Steinberg::int16;
  using int32 = Steinberg::int32;
  using uint32 = Steinberg::uint32;

  explicit MEditor(MAudioPluginVST3Adapter& adapter);

  tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
  uint32 addRef() override { return CPluginView::addRef(); }
  uint32 release() override { return CPluginView::release(); }
  ~MEditor() override;
  const char* isA() const override { return "MEditor"; }
  bool isA(const char* name) const override { return isTypeOf(name, false); }
  bool isTypeOf(const char* name, bool askBase) const override;

  // True for "X11EmbedWindowID" only.
  tresult isPlatformTypeSupported(Steinberg::FIDString type) override;
  // Builds the plug-in window once and shows it in the host's X window parent; kResultFalse
  // (nothing shown) for another type or a window that cannot be made.
  tresult attached(void* parent, Steinberg::FIDString type) override;
  // Hides the window and takes its system window away (the window stays for the next
  // attached); the run loop and the frame are let go. Always kResultFalse.
  tresult removed() override;
  tresult onWheel(float) override { return Steinberg::kResultFalse; }
  tresult onKeyDown(char16_t, int16, int16) override { return Steinberg::kResultFalse; }
  tresult onKeyUp(char16_t, int16, int16) override { return Steinberg::kResultFalse; }
  // The window's effective size in points (below 5 reported as 0); kResultOk.
  tresult getSize(Steinberg::ViewRect* size) override;
  // Applies the host's size (points) to a displayed window in pixels; always kResultFalse.
  tresult onSize(Steinberg::ViewRect* newSize) override;
  tresult onFocus(Steinberg::TBool) override { return Steinberg::kResultFalse; }
  // Stores the frame in the adapter; kResultFalse.
  tresult setFrame(Steinberg::IPlugFrame* frame) override;
  tresult canResize() override { return Steinberg::kResultFalse; }
  // Raises the request to the window's minimal size in points; kResultFalse without a window.
  tresult checkSizeConstraint(Steinberg::ViewRect* rect) override;
  // The published parameter of the control at (x, y) of the window; kResultFalse elsewhere.
  tresult findParameter(int32 x, int32 y, Steinberg::Vst::ParamID* id) override;

  // Null once the adapter went before the view.
  MAudioPluginVST3Adapter* GetAdapter() const { return m_Adapter; }
  void ForgetAdapter();
  // Whether the host's run loop holds our descriptor and timer.
  bool IsRegisteredWithRunLoop() const { return m_RunLoop != nullptr; }

 private:
  class LoopHandler;
  void RegisterWithRunLoop();
  void UnregisterFromRunLoop();
  // Lets go of the frame this view gave the adapter (and of the run loop).
  void ForgetFrame();

  MAudioPluginVST3Adapter* m_Adapter;
  // The frame this view handed to the adapter (borrowed).
  Steinberg::IPlugFrame* m_OwnFrame = nullptr;
  // Held with one reference while registered.
  Steinberg::Linux::IRunLoop* m_RunLoop = nullptr;
  LoopHandler* m_LoopHandler = nullptr;
};

class MAudioPluginVST3Adapter::MPluginContextMenuTarget : public Steinberg::Vst::IContextMenuTarget,
                                                          public Steinberg::FObject {
 public:
  MPluginContextMenuTarget(MAudioPluginVST3Adapter& adapter, Steinberg::int32 index)
      : m_Adapter(adapter), m_Index(index) {}
  Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 addRef() override { return FObject::addRef(); }
  Steinberg::uint32 release() override { return FObject::release(); }
  // The entry tag of the parameter's menu (MAudioPluginInterface::ProcessHostMenuItem: the
  // help box opens after the call returns); kResultOk.
  Steinberg::tresult executeMenuItem(Steinberg::int32 tag) override;
  const char* isA() const override { return "MPluginContextMenuTarget"; }
  bool isA(const char* name) const override { return isTypeOf(name, false); }
  bool isTypeOf(const char* name, bool askBase) const override;

 private:
  MAudioPluginVST3Adapter& m_Adapter;
  Steinberg::int32 m_Index;
};
