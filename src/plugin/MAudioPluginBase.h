#pragma once
// MAudioPluginBase: the audio- and host-oriented layer of every plug-in object. Adds to
// MPlugin the bus layout and names, the deferred notification events (GUI set-up and
// preparation, panic, program change, parameter-set change and its completion), the
// parameter registry with its automatons, the base set-up and the virtual interface that
// MAudioPlugin overrides.
//
// The registry: a flat, indexed table of automatable parameters. Each entry (MAutomaton)
// binds one parameter to this plug-in with its identifier (section names and name joined
// by " - "), its index and the value last reported to the host. Entries come from the GUI
// parameter list (sectioned by group parameters), the two external provider lists and
// what AddParameters overrides add (sub-plug-in parameters among them). After
// registration the published parameters stand first: the first GetParameterCount()
// entries are the host's parameters.
// A composite host lists each sub-plug-in's entries again under the sub-plug-in's prefix,
// and so does the host above it: the entry that forwards keeps its identifier in two
// pieces, a head it shares with the other entries of that sub-plug-in ("Prefix - ", all
// the prefixes down to the plug-in that made the entry) and the text that plug-in stored,
// which it keeps alive by holding that plug-in's identifier store. Every joined text is
// then stored once, by the plug-in that registers the parameter, where each level stored
// it again (about 0.34 MB of a product's 0.6 MB of identifiers).
//
// MIDI: every plug-in is also a MIDI processor (plugin/MMIDIProcessor.h). The road hands it
// the queued messages between sub-blocks; its transport record m_MIDIState is the plug-in's
// copy of the host transport, completed at every block.
//
// Locks and threads: the lock order is the root plug-in's parameter lock, then the busy
// lock, then the processing lock (all recursive). The registry is built and cleared only
// under the parameter lock, with the busy and processing locks held exclusively by the
// callers that can meet the audio thread, so the audio thread never sees a half-built
// table. Host queries try the parameter lock and skip their work when it is held. The
// notification handlers run on the main thread when the global event queue is drained.
#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>
#include <cstdint>

#include "kernel/MEvent.h"
#include "kernel/MFreshPages.h"
#include "kernel/MHashMap.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"
#include "kernel/MStringList.h"
#include "plugin/MIdentifierIndex.h"
#include "plugin/MMIDIProcessor.h"
#include "plugin/MPlugin.h"
#include "plugin/MUndoList.h"

class MParameter;
class MParameterExt;
class MAudioPluginInterface;
class MSystemEventParams;
class MControl;
// Parameter types of the processing stages (params/MParameterDouble.h, MParameterGain.h).
class MParameterDoubleBase;
template <class V, class S>
class MParameterDoubleT;
template <class V>
class MParameterGainT;
template <class V>
class MParameterVolumeSqrT;
class MValuePanorama;
class MValuePercents;
class MValueWidening;
class MValueGainCO;
class MValueVolumeSqr;

class MAudioPluginBase : public MPlugin, public MMIDIProcessor {
 public:
  // One registry entry: the event target through which its parameter's changes reach the
  // plug-in. Entries are owned by the registry and never move once made, so the handler
  // registrations they hold stay valid while the table grows.
  class MAutomaton : public MEventTarget {
   public:
    // The three small fields first: they take the room the event target leaves at its
    // end, which keeps each of a registry's thousands of entries 8 bytes smaller.
    // The entry stands for a sub-plug-in's parameter in its host's registry.
    bool m_SubPlugin = false;
    // 0: the identifier is m_Identifier alone; otherwise it is the registry's head
    // m_Head - 1 followed by m_Identifier (read it with GetParameterID).
    uint16_t m_Head = 0;
    int32_t m_Index = -1;
    // Borrowed: the registered parameter.
    MParameter* m_Parameter = nullptr;
    // Borrowed: the plug-in whose registry holds the entry.
    MAudioPluginBase* m_Plugin = nullptr;
    // Owned by the identifier store of the plug-in that registered the parameter (this
    // plug-in's, or one it holds), or a constant: the identifier, or its end after the head.
    const char* m_Identifier = "";
    // The parameter's edited value last reported to the host.
    double m_LastValue = 0;
    // Counts the edited values set or handed over by host automation and MIDI control
    // (NewEditGeneration): a value waiting in the host report queue is set only while no
    // newer one came.
    std::atomic<uint32_t> m_EditGeneration{0};
    // The generation of a host value handed over to the main thread whose edited value is
    // not set yet (0: none): the processing side already follows it.
    std::atomic<uint32_t> m_HandedOver{0};

    // [main-thread] Edited change: the plug-in's SendAutomation with the edited value.
    void OnChangeEditedHandler(MOnNotifyParams& params);
    // [main-thread] A control's press or release: the plug-in's TouchAutomation.
    void OnTouchHandler(MOnSystemEventParams& params);
    // [main-thread] A change the host should record (see ReportChange).
    void OnSendAutomationHandler(MOnNotifyParams& params);
    // [main-thread] An edit of a continuous registered parameter: smoothed when a block
    // started within the last 1024 ms, applied at once otherwise.
    void OnStartAutomationHandler(MOnNotifyParams& params);

   protected:
    // The events holding an entry are its parameter's (edited, touch and, in the registry
    // listing the parameter as its own, start automation): three in place, no block for
    // the thousands of entries of a product's own parameters.
    bool EventsLieTogether() const override { return true; }
  };

  // Notification events, in declaration order.
  enum : uint8_t {
    kRequestRegistryAllowed = 0x1,   // the registry may be (re)built
    kRequest2 = 0x2,
    kRequestPanic = 0x4,             // consumed by the next block's interpolation
    kRequestNoReinitialise = 0x8,    // parameter re-initialisation suppressed
  };

  explicit MAudioPluginBase(const MPluginCreateParams& params);
  // Clears the registry first; parameters are not destroyed.
  ~MAudioPluginBase() override;

  // ---- MPlugin overrides --------------------------------------------------------------------
  // Builds the registry (full) and remembers its names hash without telling the host.
  void InitializePlugin() override;
  // Empties the GUI parameter list, then the registry.
  void DestroyPlugin() override;

  // ---- Virtual interface, with the base behaviour ----------------------------------------
  virtual int GetCurrentOutputBusCount() { return m_OutputBusCount; }
  virtual void HostInfoChanged() {}
  // Two input buses: "Sidechain" for bus 1, "In" otherwise; one: "In"; else "In <bus+1>".
  virtual MStringT<60> GetInputBusName(int bus);
  // Fewer than two output buses: "Out"; else "Out <bus+1>".
  virtual MStringT<60> GetOutputBusName(int bus);
  // Called with the processing lock held after rate, block size or channels changed:
  // resets the transport copy, the meter coefficients, the parameters' processing values
  // and the interpolation state, marks a pending any-change notification and queues the
  // GUI set-up and notification events.
  virtual void Setup_Locked();
  // [main-thread] SetupGUI of every GUI parameter, PrepareGUI, then the names report.
  virtual void SetupGUI();
  virtual void PrepareGUI() {}
  // Sets the panic request, nothing else.
  virtual void Panic() { m_RequestFlags |= kRequestPanic; }
  virtual void ProgramChange(int /*program*/, int /*channel*/) {}
  // [audio-thread] A MIDI program change: the MIDI children first; with forwarding on,
  // ProgramChange runs later on the main thread. Never waits: when the event gate refuses
  // the hand-over, the next block tries again (a kept point).
  void ProcessProgramChange(int offset, double time, char channel, char program) override;
  // [audio-thread] Queues ProgramChange for item (channel * 256 + program) on the main
  // thread when the gate opens; false when refused.
  bool ForwardProgramChange(int item);
  virtual void ProcessBasicPlugin(float** /*inputs*/, float** /*outputs*/, int /*samples*/) {}
  virtual void ProcessUpdate() {}
  virtual int GetLatency() { return 0; }
  virtual int GetTailSamples() { return -1; }
  virtual void ProcessSpace(int) {}
  virtual bool GetKeyName(int, int, MStringT<60>&) { return false; }
  virtual void DestroyVoices() {}
  virtual bool UpdateParameterSet() { return false; }
  // Registers the GUI parameters, then the second and the first provider list.
  virtual void AddParameters();
  virtual void PostProcessParameters() {}
  virtual void InitializeParametersAfterChange() { InitializeParameters(1); }
  virtual void UpdatePluginParameterAssociations() {}
  // The published parameter count.
  virtual int GetParameterCount() const { return m_PublishedCount; }
  virtual bool GetBCParameterID(MStringT<60>&) { return false; }
  virtual bool IsParameterUsed(int) { return true; }
  virtual bool IsParameterAttached(MParameter&) { return false; }
  virtual bool IsRandomParameterAllowed(int) { return true; }
  // [main-thread] Reports one change of entry index to the host (see ReportChange).
  virtual void SendAutomation(int index, double value) { ReportChange(index, value, false); }
  // A press on a parameter's control; nothing here.
  virtual void ProcessParameterTouch(int, double) {}
  // The release of a parameter's control: closes the open undo step, so the next change
  // starts a new one however soon it comes.
  virtual void ProcessParameterUnTouch(int index, double value);
  // A right-click on a parameter's control; true when it was handled. Nothing here.
  virtual bool ProcessParameterRClick(int, MControl&) { return false; }
  // The plug-in's path in messages; a root's is its identifier.
  virtual MStringT<60> GetIDUpToRootPlugin() { return GetPluginID(); }
  // Hands one MIDI message to the host; nothing here.
  void GenerateMIDIEvent(int, char*) override {}

  // Seams of the automation input and undo (filled in by those parts of the engine).
  // Schedules value for entry index at sample offset of the current block (2147483647: the
  // end of the next block), ramped from the value at the current position; offset 0 or
  // less, sample-accurate events off or the plug-in asleep apply it at once. [any-thread]
  // Only tries the processing lock: held elsewhere, the point is kept for the next block
  // (KeepAutomationPoint); so is a point for an entry that has one kept already, which runs
  // first.
  virtual void ScheduleAutomationEvent(int offset, int index, double value);
  // [any-thread] One host automation point for entry index at sample offset of the current
  // host block. Only tries the parameter and busy locks: a point arriving during a registry
  // rebuild, a load or other main-thread work under the busy lock is kept for the next
  // block (KeepAutomationPoint), which tries again. With a host interface an index outside
  // the published parameters is ignored; a sub-plug-in's entry goes to that plug-in.
  // Stepped parameters, and every point before the first block after a set-up, apply at
  // once. Setting the edited value never waits for the global event lock: when that lock is
  // held elsewhere (or the main-thread queue is full) the edited value rides the host report
  // queue for the main thread to set, and the processing side takes the point now; only a
  // full report queue keeps the whole request for the next block. A request taken drops the
  // older ones kept for its entry. True when the point was taken or kept; false when it was
  // dropped (an index outside the published parameters, the room for kept points full).
  bool ProcessHostAutomationRequest(int offset, int index, double value);
  // [any-thread] A change made inside the plug-in: ramped over 20 ms while blocks run (the
  // last one began at most 1024 ms ago), otherwise applied at once, dropping what was pending.
  void ScheduleAutomationEventEdited(int index, double value);
  // Drops every pending request of entry index.
  virtual void RemoveAutomationEventsForParameter(int index);
  // [main-thread] Registry rebuild and set-up: makes interpolation states ahead for the
  // changes one block can bring to the first count entries, so they can be pending at once
  // without allocating: one for each published entry whose host automation this plug-in
  // schedules (a top plug-in's own; a sub-plug-in's, as the top plug-in that publishes them
  // tells it) and for each macro control entry, a few for edits and controllers, and a few
  // shared by the entries of other plug-ins' parameters. A change that finds none free
  // applies at the block start. A top plug-in also tells the plug-ins whose parameters it
  // publishes how many each schedules. States are never given back: the count only grows.
  void ReserveAutomationStates(int count);
  // How many interpolation states the plug-in holds (ReserveAutomationStates).
  size_t GetAutomationStateCount() const { return m_StateCount; }
  // Drops every pending request.
  virtual void ClearAutomationInterpolation() { InterpolationClear(); }
  // Records the value before a change of entry index in the undo history
  // (MAudioPluginUndo.cpp).
  virtual void UndoStore(int index, double previous);

  // ---- Registry ---------------------------------------------------------------------------
  // Appends one entry for parameter under section; the pointer is valid until the next
  // addition. Throws "MStringSet failure" for an identifier of 8192 characters or more.
  MAutomaton* AddParameter(MParameter& parameter, MStringT<60> section);
  // As above, first setting the numeric tag (the larger of tag and the current one with
  // keepLarger) and, for publish 0 or more, the published flag to publish != 0.
  MAutomaton* AddParameter(MParameter& parameter, MStringT<60> section, int tag, int publish, char keepLarger);
  // Registers the listed GUI parameters, named by the group parameters before them.
  void AddParameters(MPointerList<MParameterWithGUI, 0>& list, MStringT<60> prefix);
  // Lets each provider register its parameters; a non-empty prefix goes before their identifiers.
  void AddParametersExt(MPointerList<MParameterExt, 0>& list, MStringT<60> prefix);
  // Appends an entry for a sub-plug-in's automaton under prefix and returns it (valid
  // until the next addition). Its identifier is prefix and the automaton's joined by " - "
  // (none after a prefix that ends in "- "; the automaton's alone for an empty prefix),
  // kept as a head and the automaton's stored text.
  MAutomaton* AddSubPluginParameter(MAutomaton& automaton, MStringT<60> prefix);
  // Builds the registry once: nothing while entries exist or the registry is not allowed.
  void InitializeParameters(char full);
  // Empties the registry; never throws. [main-thread] With handOver (a rebuild, never a
  // destruction) the host reports the audio thread queued for these entries run first,
  // under the registry's lock: they name entries by index and edit generation, which the
  // rebuilt entries no longer match, so a value the plug-in took from the host and handed
  // to the main thread would otherwise be lost while the host reads it back as set.
  void ClearParameters(bool handOver = false);
  // Empty for an index outside the registry.
  MStringT<60> GetParameterID(int index);
  // The identifier of automaton, an entry of this registry.
  MStringT<60> GetParameterID(const MAutomaton& automaton) const;
  // The host's name of entry index ("S - N" shows as "N (S)"); raw gives the identifier
  // (or the parameter's own host identifier). Empty for an index out of range.
  MStringT<60> GetParameterIDForHost(int index, char raw);
  // -1 for a parameter without an entry.
  int GetParameterIndex(MParameter& parameter);
  // Upper-case hexadecimal MD5 of the published raw host names; empty for a sub-plug-in
  // or without a host interface.
  MStringT<60> GetParameterNamesHash();
  // Tells the host interface when the hash changed (always with force).
  void UpdateParameterNames(char force);
  int GetRegistryCount() const { return m_Automatons.GetCount(); }
  // Borrowed; null for an index out of range.
  MAutomaton* GetAutomaton(int index) {
    return index >= 0 && index < m_Automatons.GetCount() ? m_Automatons[index] : nullptr;
  }

  // Creates the shared record's feedback state unless it has one.
  void InitFeedback();
  // A host attaches this to a sub-plug-in's completed-change event.
  void OnParameterSetChangeAfterSubPluginHandler(MOnNotifyParams& params);
  // Press: ProcessParameterTouch; release: ProcessParameterUnTouch; the host interface
  // first opens or closes the gesture. A right-button press goes to ProcessParameterRClick
  // when the modifier keys match MWindows::RightClickDefault (on: some modifier held; off:
  // none); a handled click marks the event consumed (kind -1). An index outside the
  // registry touches with the value 0.
  void TouchAutomation(int index, MSystemEventParams& event);

  // ---- Automation output (MAudioPluginAutomationOutput.cpp) ----------------------------------
  // [audio-thread] The report of SendAutomation for MIDI control, without the virtual call
  // and the touch. The value before the change is not written into the undo history here:
  // it waits in a fixed queue (see UndoFlushDeferred), so the audio thread neither blocks
  // on the history's lock nor allocates.
  void SendAutomationToHost(int index, double value) { ReportChange(index, value, true); }
  // [main-thread] After a load: every published entry with the host-report flag whose
  // edited value moved by 1e-8 or more since its last report goes to the host with
  // ChangeParameterValue, then FinishAllAutomation (also when nothing moved). Without a
  // host interface (a sub-plug-in) each published entry's parameter raises its
  // send-automation event at once, so a host that registered it reports it. Records no undo
  // step; the automation-output guard is raised meanwhile and never left raised.
  void SendAllAutomation();

  // ---- Undo and redo (MAudioPluginUndo.cpp) -------------------------------------------------
  // The history of a root plug-in: at most kUndoMaximum steps, each a parameter step (a few
  // registry entries and their values) or a whole-state step (the complete stored state).
  // Changes less than 200 ms apart join the open step; a change of a parameter the open
  // step already holds joins it for up to 2000 ms; everything else starts a new step.
  // Nothing is recorded while the undo-suppression counter or UndoInProgress is above 0.
  //
  // Threads: the history is guarded by m_UndoLock. The main thread records, undoes and
  // redoes under it. The audio thread (SendAutomationToHost) never waits for that lock
  // and never allocates: it puts its record, with the time of the change, into a fixed
  // single-producer queue; the main thread folds the queue into the history, in time order,
  // before each of its own history operations and from the host interface's timer. A record
  // that finds the queue full is dropped and counted.
  enum MUndoType : int32_t { kUndoSettings = 0, kUndoParameters = 1 };
  struct MUndoRecord {
    int32_t m_Index;
    double m_Value;
  };
  // One step.
  class MUndoItem {
   public:
    explicit MUndoItem(MUndoType type) : m_Type(type), m_State(MStringT<60>("Undo")) {}
    // Position of index among the records, or -1.
    int FindIndex(int index) const;
    void AddValue(int index, double value) { m_Values.Add(MUndoRecord{index, value}); }
    // Whole-state steps whose trees are equal (the list's duplicate test).
    bool IsSameState(const MUndoItem& other) const;

    MUndoType m_Type;
    // The stored state of a whole-state step; empty for parameter steps.
    MXmlItem m_State;
    // Parameter step: registry index and edited value; each index at most once.
    MStaticList<MUndoRecord, 0> m_Values;
  };
  static constexpr int kUndoMaximum = 32;
  // Records the audio thread can hand over between two visits of the main thread.
  static constexpr int kDeferredUndoCapacity = 256;
  // [any-thread] Above 0 while any instance of the process loads an undo step.
  static std::atomic<int> UndoInProgress;

  // [main-thread] Records a whole-state step of the current state; without force an
  // identical whole-state step right before it keeps the history as it is.
  void UndoStoreSettings(char force);
  // [main-thread] Step back and forward; failures end them quietly, the history keeps
  // what it reached. A record whose index left the registry is skipped.
  void Undo();
  void Redo();
  bool IsUndoAvailable();
  bool IsRedoAvailable();
  // [main-thread] Applies one step: a parameter step sets its values (edited and, when
  // that changed them, processing) and tells the host; a whole-state step loads like a
  // preset under the busy and processing locks. Throws "Could not acquire lock.".
  void UndoLoad(MUndoItem& step);
  // [main-thread] Empties the history (after a host load) and drops the open step.
  void UndoClear();
  // [main-thread] Folds the audio thread's deferred records into the history.
  void UndoFlushDeferred();
  // Counts of the history and of records the audio thread had to drop.
  int GetUndoCount();
  int GetUndoPosition();
  int GetDroppedUndoRecords() const { return m_UndoDropped.load(std::memory_order_relaxed); }

  // ---- Lookup by identifier (MAudioPluginLookup.cpp) ----------------------------------------
  // Identifiers of older states, MIDI-learn assignments and modulation targets turned into
  // registry indices. The identifier map and the word lists are caches of the registry,
  // made by the first lookup after a rebuild and dropped by ClearParameters.
  //
  // [main-thread] The index of the identifier (converted to 8 bits), or null. Does not
  // build the map. Borrowed: valid until the registry is cleared.
  int32_t* SearchParameterIDHashMap(const MStringT<60>& id);
  // The index of id, of its GetBCParameterID rewrite, or of "Band 1 " + id; -1 when none
  // (then "Parameter doesn't exist! Module '{0}', parameter '{1}'" was shown). An empty id
  // gives 0.
  int GetParameterByIDIfExists(const MStringT<60>& id);
  // The full lookup with the chain of rewrites of older identifiers, ending in a substring
  // and a word-similarity match: never -1 (entry 0 at worst, also for an empty registry).
  // Every resolution after the plain ones appends "asked   >>>>   found" (and
  // "   (similarity!)" for the similarity match) to the shared record's replacement log;
  // resolved, when given, then receives the found entry's identifier.
  int GetParameterByID(MStringT<60> id, MStringT<60>* resolved);
  // [main-thread] The quiet lookup of stored targets: the identifier itself, else the
  // rewrites of older identifiers that GetParameterByID applies before its substring and
  // similarity matches; -1 when none matches (also for an empty id). Shows nothing. A
  // rewritten match appends "asked   >>>>   found" to the shared record's replacement log
  // and, when current is given, gives the found entry's identifier there (current is left
  // alone otherwise).
  int FindParameterByLegacyID(const MStringT<60>& id, MStringT<60>* current);

  // [audio-thread, lock-free] Milliseconds of the absolute clock at the start of the last
  // block (the construction time before the first).
  int64_t GetLastBlockTime() const { return m_LastBlockTime.load(std::memory_order_relaxed); }
  void SetLastBlockTime(int64_t milliseconds) { m_LastBlockTime.store(milliseconds, std::memory_order_relaxed); }
  // [any-thread] The absolute clock in milliseconds (truncated).
  static int64_t GetCurrentTimeMilliseconds();

  // ---- Automation interpolation and the MIDI queue (MAudioPluginInterpolation.cpp) -------
  // One parameter's pending change: up to 64 points (position, value); point 0 is where the
  // running segment started. Positions count from the current processing position, so a
  // segment reaching beyond a block continues in the next one.
  // A plug-in keeps states for the changes one block can bring (ReserveAutomationStates),
  // and they stay small: the usual change (where it starts and one to three points) fits
  // the state's own room; a state that gets more takes room for all 64 from the plug-in's
  // few long point blocks, and where none is free its last point takes the newest point, as
  // a full state's does.
  struct AutomationPoints {
    int64_t m_Position[64];
    double m_Value[64];
  };
  struct AutomationState {
    static constexpr int kOwnPoints = 4;
    AutomationState() = default;
    // Position and value point into the state itself.
    AutomationState(const AutomationState&) = delete;
    AutomationState& operator=(const AutomationState&) = delete;
    int32_t m_Index = 0;
    bool m_ShortStep = false;
    int32_t m_Count = 0;
    // Points the state has room for: kOwnPoints, or 64 with a long point block.
    int32_t m_Capacity = kOwnPoints;
    int64_t* m_Position = m_OwnPosition;
    double* m_Value = m_OwnValue;
    // Borrowed from the plug-in's long point blocks while the state holds more points.
    AutomationPoints* m_Long = nullptr;
    int64_t m_OwnPosition[kOwnPoints] = {};
    double m_OwnValue[kOwnPoints] = {};
  };
  // A queued short MIDI message: its sample offset inside the current block, then its bytes.
  struct MIDIEvent {
    int32_t m_Offset;
    uint8_t m_Bytes[4];
  };
  static constexpr int kMaxQueuedMIDIEvents = 1025;
  // The queue's room: pages of its own from the system (MVirtualReserve), reading as zeros
  // and backed by memory only where a message was written. Most plug-in objects (the
  // modules of a composite host above all) never queue a message, and the 8 KB a heap block
  // held for each sat about half the time on pages the heap had written before. The room is
  // made by the first set-up and never moves or grows after it; the members are the few
  // container operations the road uses, none of which allocates.
  class MIDIQueue {
   public:
    MIDIQueue() = default;
    MIDIQueue(const MIDIQueue&) = delete;
    MIDIQueue& operator=(const MIDIQueue&) = delete;
    // [host-thread] Makes room for capacity events unless the queue has that much already
    // (what it holds stays). Throws std::bad_alloc when the system refuses.
    void Reserve(int capacity);
    size_t size() const { return m_Count; }
    size_t capacity() const { return m_Capacity; }
    bool empty() const { return m_Count == 0; }
    void clear() { m_Count = 0; }
    // Only below the capacity: the callers check.
    void push_back(const MIDIEvent& event) { m_Events[m_Count++] = event; }
    // Removes [first, last), keeping the order of the events after them.
    MIDIEvent* erase(MIDIEvent* first, MIDIEvent* last);
    // [set-up] Backs the room with memory now. Throws MException "Out of memory."
    void Populate() const { m_Room.Populate(); }
    MIDIEvent& operator[](size_t i) { return m_Events[i]; }
    const MIDIEvent& operator[](size_t i) const { return m_Events[i]; }
    // Null before the first Reserve.
    MIDIEvent* data() { return m_Events; }
    MIDIEvent* begin() { return m_Events; }
    MIDIEvent* end() { return m_Events + m_Count; }
    const MIDIEvent* begin() const { return m_Events; }
    const MIDIEvent* end() const { return m_Events + m_Count; }

   private:
    // The region of m_Capacity events (m_Events points into m_Room).
    MFreshPages m_Room;
    MIDIEvent* m_Events = nullptr;
    size_t m_Count = 0;
    size_t m_Capacity = 0;
  };
  // Host offset -> processing position (64-bit: offset x factor + latency share).
  virtual int64_t EventPosition(int offset) { return offset; }
  // [audio-thread] The sub-block calls of one block; see MAudioPluginInterpolation.cpp.
  // hostBlockEnd: where the host's block ends when this block is only its first piece (a
  // point for the end of the block ramps to there); 0 or less: at blockLength.
  // Without automation states (the usual block) it only clears the panic request and the
  // end-of-block mark, inline.
  int InterpolationPrepare(int blockLength, int& step, int shortStep, int hostBlockEnd = 0) {
    if (!m_ActiveStates.empty()) return InterpolationPrepareStates(blockLength, step, shortStep, hostBlockEnd);
    m_RequestFlags &= ~kRequestPanic;
    m_EndOfBlockPoint = false;
    return std::min(step, blockLength);
  }
  int InterpolationProcess(int length, int limit);
  void InterpolationFinish();
  void InterpolationClear();
  // [audio-thread, processing lock held] Every pending change jumps to its last value and
  // the states go back to the free chain (a panic's, a processing reset's end of ramps).
  void InterpolationEnd();
  // Smallest distance to the next pending point; 2147483647 without pending changes.
  int NextAutomationBoundary() const;
  int GetPendingAutomationCount() const { return static_cast<int>(m_ActiveStates.size()); }
  // [audio-thread] Whether a change of parameter is pending (a ramp the next sub-blocks run).
  bool IsAutomationPending(const MParameter& parameter);
  // [audio-thread] Queues one four-byte message for sample offset of the current block.
  // Only try-locks the queue: a message arriving while a set-up makes its room is dropped.
  void ScheduleMIDIEvent(int offset, char* message);
  // [host-thread] The first time, makes the queue's room for kMaxQueuedMIDIEvents (set-up;
  // PopulateMIDIRooms backs it). What is queued stays for the next block that
  // plays: a block that found the set-up holding the locks queued its host's events there.
  void PrepareMIDIQueue();
  // [set-up] The note rows' and the queue's rooms of this plug-in object and of those its
  // messages reach (MMIDIProcessorBase::PopulateMIDIRooms).
  void PopulateMIDIRooms() const override;
  // The queue (m_MIDIEvents) and its count lie with the per-block fields below.
  MLock m_MIDILock;

  // ---- Hand-offs of the audio thread (MAudioPluginHandOff.cpp) -----------------------------
  // The audio thread never waits for a lock another thread may hold and never allocates;
  // what it cannot do at once waits in one of two fixed queues.
  //
  // Reports for the host and the editor: MIDI-learn and note controllers (through
  // SendAutomationToHost) and host automation that found the gate closed (MEventGate) put
  // each report here; the host interface's timer drains the queue on the main thread into
  // SendAutomation, in order. A report whose edited value could not be set at once (the
  // global event lock was held, or the main-thread queue was full) carries the value for
  // the main thread to set first, with the entry's edit generation it was handed over
  // under: when a newer value came in the meantime (the generation moved on), the old one
  // is not set over it. A single producer at a time (the thread processing this plug-in, or
  // a host request, which holds the busy lock processing holds); a full queue drops the
  // report and counts it.
  struct HostReport {
    int32_t m_Index;
    double m_Value;
    // With m_SetEdited: the registry entry's edit generation when the report was queued.
    uint32_t m_Generation;
    // Set the registry entry's edited value before reporting it.
    uint8_t m_SetEdited;
    // Send it to the host (only entries of plug-ins with a host interface).
    uint8_t m_Send;
  };
  static constexpr int kHostReportCapacity = 256;
  // [audio-thread] False when the queue was full. generation: what NewEditGeneration gave
  // the writer of a value to set (setEdited).
  bool QueueHostReport(int index, double value, bool setEdited, bool send, uint32_t generation = 0);
  // [audio-thread, lock-free] Whether p holds ratio as its edited and its processing value
  // alike (closer than a macro control's edited value tells apart): a host's or a
  // controller's value that changes nothing there is dropped also where it would otherwise
  // ride the host report queue.
  static bool HoldsValue(MParameter& p, double ratio);
  // [any-thread] A new edited value for registry entry index is on its way: moves the
  // entry's edit generation on and returns it (0 for no entry). Reports queued before it
  // no longer set their older values.
  uint32_t NewEditGeneration(int index);
  // [main-thread] Runs the queued reports, oldest first; the number run. The host's threads
  // (a save, a load, a set-up) and the interface's timer may drain at once: one at a time
  // runs them, in order.
  int DrainHostReports();
  // [main-thread] Before a set-up takes the edited values: runs the queued reports, so
  // that a value handed over is the edited value the set-up takes. Nothing while this
  // thread drains already.
  void TakeHandedOverValues();
  int GetHostReportsDropped() const { return m_HostReportsDropped.load(std::memory_order_relaxed); }

  // Automation points kept for the next block: a host request (ProcessHostAutomationRequest)
  // that found the parameter or busy lock held, or whose edited value could neither be set
  // nor handed over (the global event lock was held, or the main-thread queue full, and the
  // host report queue full too), and a point (ScheduleAutomationEvent) that found the
  // processing lock held. A request replaces the one kept for the same entry. The next block
  // runs them again, before its own processing, at the same offsets and in order. Any
  // thread may keep a point (a tiny try-locked section; a point that finds the queue full
  // or contended past a few tries is dropped and counted).
  struct KeptAutomationPoint {
    int32_t m_Offset;
    int32_t m_Index;
    double m_Value;
    // What to run again: a KeptKind.
    uint8_t m_Request;
  };
  // kKeptSchedule: the scheduling only; kKeptRequest: the whole host request;
  // kKeptProgramChange: the forwarding of program change m_Index (channel * 256 + program)
  // to the main thread; kKeptBypassUpdate: the bypass switch's editor update.
  enum KeptKind : uint8_t { kKeptSchedule = 0, kKeptRequest = 1, kKeptProgramChange = 2, kKeptBypassUpdate = 3 };
  static constexpr int kKeptPointCapacity = 64;
  bool KeepAutomationPoint(int offset, int index, double value, int kind);
  // [audio-thread] Queues the bypass switch's editor update when the gate opens, else keeps
  // it for the next block (the engine has the switch).
  virtual void PostBypassUpdate() {}
  // [any-thread] Forgets the host requests kept for entry index: a newer one was taken.
  void DropKeptAutomationRequest(int index);
  // [any-thread] Whether a point or request for entry index waits for the next block (false
  // when the room stays contended).
  bool HasKeptAutomationPoint(int index);
  // [audio-thread] Runs the kept points once (those that must wait again are kept anew);
  // nothing while another thread runs them.
  void RunKeptAutomationPoints();
  // [main-thread] Runs the kept points now rather than at the next block, waiting while a
  // block runs them: a state saved holds every value the plug-in took from the host, also
  // while no block comes, and a state loaded comes after the host's older changes.
  void RunKeptAutomationPointsNow();
  int GetKeptAutomationPointCount() const { return m_KeptPointCount.load(std::memory_order_relaxed); }
  // [any-thread, lock-free] Host changes wait in the host report queue for the main thread.
  bool HasHostReports() const {
    return m_HostReportWrite.load(std::memory_order_acquire) != m_HostReportRead.load(std::memory_order_acquire);
  }
  int GetKeptAutomationPointsDropped() const { return m_KeptPointsDropped.load(std::memory_order_relaxed); }

  // ---- Processing stages (MAudioPluginStages.cpp) ------------------------------------------
  // [audio-thread, lock-free] The usual last steps of a module, over channels 0 to
  // m_MainChannels - 1 of float buffer arrays. Each reads its parameter once per block and,
  // when it moved since the last block, ramps linearly from the old to the new value
  // (ending one step short of it); only the parameters' previous values change. Unity
  // gains, a centred pan and a zero width skip the sample loops; nothing allocates.
  void CopySourceToDestination(float** src, float** dst, int n);
  void ZeroDestination(float** dst, int n);
  void ProcessGain(MParameterDoubleBase& gain, float** data, int n, double factor);
  void ProcessGain(MParameterDoubleBase& gain, float** src, float** dst, int n, double factor, char accumulate);
  void ProcessGainSingleChannel(float* src, float* dst, int n, double start, double step, char accumulate);
  void ProcessGainSingleChannel(MParameterDoubleBase& gain, float* src, float* dst, int n, double factor, char accumulate);
  // The gain raised to exponent (ramps from start^e to end^e).
  void ProcessGainDryWet(MParameterDoubleBase& gain, float** data, int n, double factor, double exponent);
  // Two channels: balance-law pan after the gain, the pan shifted by panOffset (held to -1..1).
  void ProcessGainPan(MParameterDoubleBase& gain, MParameterDoubleT<MValuePanorama, double>& pan, float** src,
                      float** dst, int n, double factor, double panOffset, char accumulate);
  void ProcessPan(MParameterDoubleT<MValuePanorama, double>& pan, float* inL, float* inR, float* outL, float* outR,
                  int n, char accumulate);
  // With a pan law in dB: 6 dB is the plain balance law.
  void ProcessPan(MParameterDoubleT<MValuePanorama, double>& pan, MParameterGainT<MValueGainCO>& law, float* inL,
                  float* inR, float* outL, float* outR, int n, char accumulate);
  // Pans left and right input separately as mono sources and sums them; outputs may be
  // the inputs.
  void ProcessDualPanChannel(MParameterDoubleT<MValuePanorama, double>& panLeft,
                             MParameterDoubleT<MValuePanorama, double>& panRight, float** src, float** dst, int n,
                             char accumulate);
  // wet := wet × w + dry × d for the mix (equal power: sine and cosine of mix × pi/2).
  void ProcessDryWet(MParameterDoubleT<MValuePercents, double>& mix, float** dry, float** wet, int n, char equalPower);
  // In place on channels 0 and 1; nothing with fewer than two channels.
  void ProcessWidening(MParameterDoubleT<MValueWidening, double>& width, float** data, int n, char compensate);
  // [audio-thread] Meter displays: n samples since the last update; the display decays
  // (volume: by exp(-1/s) per sample; dB: 40 dB per second; reduction: releases toward
  // 0 dB with a one-second time constant) and holds any higher measurement. The editor
  // hears of it through the parameter's actualise event on the global queue.
  void UpdateMeterParameter(MParameterVolumeSqrT<MValueVolumeSqr>& meter, double measured, int n);
  void UpdateMeterParameter(MParameterGainT<MValueGainCO>& meter, double measured, int n);
  void UpdateMeterGRParameter(MParameterGainT<MValueGainCO>& meter, double measured, int n);

  // ---- Process-wide configuration (engine object) -----------------------------------------
  // "ACM" of the company-wide configuration file, truncated to a byte; 255 until the first
  // engine construction loaded it. Written with release order after the other switches, so
  // a reader that sees it loaded sees them too.
  static std::atomic<uint8_t> AutomationCompatibilityMode;
  // The buttons and modifier keys (the set of MSystemEventParams::m_KeyState) of the last
  // press or release on a parameter's control. Written on the GUI thread as the editor
  // handles the event; read from any thread by code that must not ask the window system
  // off the GUI thread (a multiband host's band linking by the Option key).
  static std::atomic<uint8_t> EditorKeyState;

  // ---- Host adapter facts -------------------------------------------------------------------
  // The engine flag *sends MIDI*: the plug-in generates MIDI for the host (the adapters
  // answer the host's MIDI-output queries with it; MAudioPlugin::m_ReceivesMIDI is its
  // input counterpart).
  bool m_SendsMIDI = false;
  // Channel-layout switches the adapters consult; bit 9 asks a VST2 host for plain stereo
  // and is cleared by that adapter's creation.
  uint64_t m_ChannelLayoutFlags = 0;

  // ---- Fields -----------------------------------------------------------------------------
  // Borrowed: null until the host face attaches; null for sub-plug-ins.
  MAudioPluginInterface* m_HostInterface = nullptr;

  // ---- Per-block fields ---------------------------------------------------------------------
  // What the processing road, its sub-blocks and the meters read or write on every block,
  // on two cache lines of their own: the MIDI queue and its count, the bus layout, the
  // flags, the meters' ballistics and rate, the automation states' active chain and the
  // kept points' count.
  alignas(64) MIDIQueue m_MIDIEvents;
  // The number of queued MIDI events, kept beside the queue for readers that must not
  // look into the container (the sleep test).
  std::atomic<int> m_MIDIEventCount{0};
  // The stride of every pointer table handed to the plug-in: bus b's channel c is entry
  // b * m_ChannelsPerBus + c. Set-up makes it the engine's full channel count (a module's
  // host makes it the count it builds the module's tables with), one channel included, so
  // a side-chain is read at in + m_ChannelsPerBus.
  int m_ChannelsPerBus = 2;
  int m_InputBusCount = 1;
  int m_OutputBusCount = 1;
  int m_MainChannels = 1;
  // Bit 1: set by every set-up, cleared by the next processed block (automation points
  // apply at once until then).
  uint8_t m_LayoutFlags = 2;
  uint8_t m_RequestFlags = kRequestRegistryAllowed | kRequest2;
  uint8_t m_Asleep = 0;
  double m_MeterRelease = 0;
  double m_MeterAttack = 0;
  double m_SampleRate = 0;

 private:
  std::vector<AutomationState*> m_ActiveStates;
  std::atomic<int> m_KeptPointCount{0};
  // Counts the runs of the kept points: odd while a block runs the points it took out of
  // the room (see RunKeptAutomationPoints), so that a point or request that arrives on
  // another thread meanwhile, or whose check overlapped one, waits behind them.
  std::atomic<uint32_t> m_KeptPointRuns{0};
  // The thread running them (0 when none), and how many of them it kept again at the front
  // of the room (under m_KeptPointLock).
  std::atomic<uint32_t> m_KeptPointRunner{0};
  // Set while a thread runs the kept points: one run at a time keeps the runs count odd
  // only while a run is under way.
  std::atomic<bool> m_KeptPointRunning{false};
  void RunTakenKeptPoints();
  int m_KeptPointsAgain = 0;
  // Takes point i of the count in the room out (under m_KeptPointLock).
  void RemoveKeptPoint(int i, int count);
  // Whether a run of the kept points overlapped the check that began when the runs count
  // read runs.
  bool KeptPointsRanSince(uint32_t runs) const {
    return (runs & 1) != 0 || m_KeptPointRuns.load(std::memory_order_acquire) != runs;
  }
  // Whether an automation point for entry index must wait behind points kept before it.
  bool WaitsBehindKeptPoints(int index);
  bool m_EndOfBlockPoint = false;

 public:
  // Input buses that processing which mixes all inputs reads (1 .. input bus count).
  int m_ActiveInputBusCount = 1;
  // Lanes of a modular host's grid (1 elsewhere); a module reads its host's.
  int m_LaneCount = 1;
  int m_CompositeValue1 = 1;
  int m_CompositeValue2 = -1;
  bool m_ForwardProgramChanges = false;
  bool m_MIDIOption = false;
  MEvent<MOnNotifyParams> m_OnParameterSetChange;
  MEvent<MOnNotifyParams> m_OnParameterSetChangeAfter;
  MEvent<MOnNotifyParams> m_OnMaxBlockSizeChanged;
  MEvent<MOnNotifyParams> m_OnLatencyChanged;
  MEvent<MOnNotifyParams> m_OnSetupGUI;
  MEvent<MOnNotifyParams> m_OnPrepareGUI;
  MEvent<MOnNotifyParams> m_OnPanic;
  MEvent<MOnNotifyParams> m_OnFurther1;
  // Item = channel * 256 + program.
  MEvent<MOnItemParams<int>> m_OnProgramChange;
  MEvent<MOnNotifyParams> m_OnFurther2;
  // Guards the registry; the root plug-in's one is the outermost lock.
  MLock m_ParameterLock;
  // [any-thread] Threads waiting for the root's locks to change the plug-in's structure
  // (a module placed in a grid); changed only atomically and never left below 0.
  std::atomic<int> m_LockRequests{0};
  MPointerList<MParameterExt, 0> m_ParameterExt1;
  MPointerList<MParameterExt, 0> m_ParameterExt2;
  // While above 0, parameter changes are not reported to the host.
  std::atomic<int> m_AutomationOutputGuard{0};
  // 20 ms in samples, set by set-up.
  int m_EditRampLength = 0;
  MStringT<60> m_ParameterNamesHash;
  // While above 0 no undo step is recorded; 1 until the root's initialisation ends.
  std::atomic<int> m_UndoSuppression{0};
  // Automation events apply at their sample ("SampleAccurateEvents"); off: at block starts.
  uint8_t m_SampleAccurateEvents = 1;

  // [set-up] Backs with memory the rooms the host's automation writes on the audio thread:
  // the hand-off rings (host reports, kept points, deferred undo records) and the long
  // automation point blocks. For the plug-in objects a host automates (the adapter's).
  // Throws MException "Out of memory." when the system has none for them.
  void PopulateAutomationRooms();

 protected:
  // The report of one change: nothing without a host interface, while the guard is up,
  // for an index outside the registry or a change below 1e-8; a published entry goes to
  // the host interface (from the audio thread through the host report queue); the previous
  // value goes into the undo step (deferred from the audio thread); the last value follows.
  void ReportChange(int index, double value, bool audioThread);

 private:
  void OnSetupGUIHandler(MOnNotifyParams&) { SetupGUI(); }
  void OnPrepareGUIHandler(MOnNotifyParams&) { PrepareGUI(); }
  void OnPanicHandler(MOnNotifyParams&) { Panic(); }
  void OnProgramChangeHandler(MOnItemParams<int>& params);
  void OnParameterSetChangeHandler(MOnNotifyParams&);
  void OnParameterSetChangeAfterHandler(MOnNotifyParams&);
  // A new entry of parameter under stored, an identifier in m_Identifiers (or a constant).
  MAutomaton* AppendEntry(MParameter& parameter, const char* stored);
  // The store of this registry's texts, made on first use. Throws std::bad_alloc.
  MStringSet& IdentifierStore();
  // The head number (MAutomaton::m_Head) of prefix joined as StoreSectionName joins it to
  // inner, the head (8 bits, innerLength of them; null: none) of an identifier whose end
  // is not empty, in this registry or another; 0 when the table of heads is full. Throws
  // as MStringSet::Add.
  uint16_t JoinHead(const MStringT<60>& prefix, const char* inner, int innerLength);
  // Holds the identifier stores the texts of lender's entries lie in, for as long as this
  // registry's entries may point into them.
  void HoldIdentifiersOf(MAudioPluginBase& lender);
  // Whether automaton's identifier is text (8 bits).
  bool HasIdentifier(const MAutomaton& automaton, const char* text) const;
  // Appends automaton's identifier (8 bits) to bytes.
  void AppendIdentifier(const MAutomaton& automaton, std::string& bytes) const;
  // ScheduleAutomationEvent and ProcessHostAutomationRequest without waiting behind kept
  // points: a kept point run again is older than every point kept since.
  void SchedulePoint(int offset, int index, double value);
  bool HostRequest(int offset, int index, double value, bool replay);
  // InterpolationPrepare with automation states running.
  int InterpolationPrepareStates(int blockLength, int& step, int shortStep, int hostBlockEnd);

  // The entries themselves, made in blocks that never move, each block twice the size of
  // the one before up to kLargestBlock entries: a registry of thousands pays neither a heap
  // block's header for each entry nor a large block's slack for a few.
  class EntryStore {
   public:
    EntryStore() = default;
    EntryStore(const EntryStore&) = delete;
    EntryStore& operator=(const EntryStore&) = delete;
    ~EntryStore() { Clear(); }
    // A new default entry, owned by the store. Throws std::bad_alloc.
    MAutomaton* Make();
    // Destroys every entry, newest first, and frees the blocks.
    void Clear() noexcept;

   private:
    static constexpr int kFirstBlock = 8;
    static constexpr int kLargestBlock = 256;
    struct Block {
      MAutomaton* m_Entries;
      int m_Capacity;
      int m_Count;
    };
    std::vector<Block> m_Blocks;
  };
  // Borrowed from m_Entries, in registry order.
  MPointerList<MAutomaton, 0> m_Automatons;
  EntryStore m_Entries;
  // The texts this registry stored; shared with the registries of the hosts above, whose
  // entries forward to these (null until the first text).
  std::shared_ptr<MStringSet> m_Identifiers;
  // The identifier stores of sub-plug-ins (and of theirs) whose texts the forwarding
  // entries end with, each once; the last lender and its store, as HoldIdentifiersOf saw
  // them (borrowed, only compared).
  std::vector<std::shared_ptr<MStringSet>> m_HeldIdentifiers;
  const MAudioPluginBase* m_LastLender = nullptr;
  const MStringSet* m_LastLenderStore = nullptr;
  // The heads of forwarding identifiers, each once: texts in m_Identifiers with their
  // lengths; and the number of the one JoinHead gave last, which the next entry of the
  // same sub-plug-in asks for again.
  struct Head {
    const char* m_Text;
    int32_t m_Length;
  };
  std::vector<Head> m_Heads;
  uint16_t m_LastHead = 0;
  int m_PublishedCount = 0;
  // Parameter object -> index, built by the first lookup after a rebuild.
  // Sorted by address and searched by bisection.
  struct ParameterIndex {
    MParameter* m_Parameter;
    int32_t m_Index;
  };
  MStaticList<ParameterIndex, 0> m_ParameterMap;
  // Every state ever made, in runs of one array per set-up that asked for more: states
  // never move, and an array fitted to its count costs one allocator block per run where a
  // deque took a 512-byte block per four states; the active and free chains
  // hold borrowed pointers and keep capacity for all of them, so moving between chains
  // never allocates. The long point blocks likewise: made at set-up, left unwritten until
  // a state borrows one on the audio thread (it copies its points in first), each run in
  // pages of its own from the system (MFreshPages): few plug-in objects ever borrow one, and
  // a heap block of 10 KB or so mostly sat on pages the heap had written before.
  std::vector<std::unique_ptr<AutomationState[]>> m_StateRuns;
  size_t m_StateCount = 0;
  // m_ActiveStates: with the per-block fields.
  std::vector<AutomationState*> m_FreeStates;
  std::vector<std::unique_ptr<MFreshPages>> m_PointRuns;
  size_t m_PointCount = 0;
  std::vector<AutomationPoints*> m_FreePoints;
  // The last count of entries ReserveAutomationStates walked (-1: none since the registry
  // was cleared) with the published count it walked them with, and what it found: how
  // many of them another plug-in schedules, how many are published entries of this
  // plug-in's own, and how many other entries are macro controls (their engine schedules
  // them here).
  int m_ReserveWalked = -1;
  int m_ReservePublished = -1;
  int m_ReserveForwarded = 0;
  int m_ReserveOwnPublished = 0;
  int m_ReserveMacros = 0;
  // How many of the top plug-in's published entries stand for this plug-in's parameters,
  // whose host automation this plug-in schedules; set by the top plug-in's reservation.
  int m_HostScheduled = 0;
  // [main-thread] Sets m_HostScheduled and reserves again for it.
  void ReserveHostAutomationStates(int scheduled);
  // [audio-thread, lock-free] Lends state a long point block, copying its points; false
  // when it has one already or none is free. The processing lock is held.
  bool GrowAutomationState(AutomationState& state);
  // Gives state back to the free chain with its long point block, if it has one.
  void ReleaseAutomationState(AutomationState& state);
  // m_EndOfBlockPoint: with the per-block fields.
  std::atomic<int64_t> m_LastBlockTime{0};

  // Undo history (MAudioPluginUndo.cpp), guarded by m_UndoLock.
  struct DeferredUndoRecord {
    int32_t m_Index;
    double m_Previous;
    int64_t m_Time;
  };
  bool IsUndoSuppressed() const;
  // Recording at the given time (ms of the absolute clock); m_UndoLock held.
  void RecordUndo(int index, double previous, int64_t now);
  void FlushDeferredLocked();
  void UndoStoreSettingsLocked(char force);
  void DeferUndo(int index, double previous);
  MLock m_UndoLock;
  MUndoListT<MUndoItem> m_UndoList;
  // Borrowed from m_UndoList: the newest parameter step while changes may join it.
  MUndoItem* m_OpenUndoStep = nullptr;
  int64_t m_LastUndoTime = 0;
  // The audio thread's records, waiting for the main thread: a ring written only by the
  // processing thread (m_DeferredWrite) and read only under m_UndoLock (m_DeferredRead).
  std::atomic<uint32_t> m_DeferredWrite{0};
  std::atomic<uint32_t> m_DeferredRead{0};
  std::atomic<int> m_UndoDropped{0};

  // The hand-off queues (see above).
  std::atomic<uint32_t> m_HostReportWrite{0};
  std::atomic<uint32_t> m_HostReportRead{0};
  std::atomic<int> m_HostReportsDropped{0};
  MLock m_HostReportDrainLock;
  // m_KeptPointCount: with the per-block fields.
  std::atomic<int> m_KeptPointsDropped{0};
  MLock m_KeptPointLock;

  // The rings of the three queues, together and left unwritten: an entry is read only
  // between the ring's read and write positions (below the kept count), after the
  // producer wrote it. Most plug-ins, the modules of a composite host above all, never
  // queue anything. Held in the plug-in object, the 14 KB of rings took memory whenever the
  // heap placed the object on pages it had written before; they are pages of their own
  // from the system (MVirtualReserve), made by the constructor and kept to the destructor,
  // so a page takes memory only once an entry on it is used, and no queue ever allocates.
  struct HandOffRings {
    DeferredUndoRecord m_DeferredUndo[kDeferredUndoCapacity];
    HostReport m_HostReports[kHostReportCapacity];
    KeptAutomationPoint m_KeptPoints[kKeptPointCapacity];
  };
  class HandOffRoom {
   public:
    // Throws std::bad_alloc when the system refuses.
    HandOffRoom();
    HandOffRoom(const HandOffRoom&) = delete;
    HandOffRoom& operator=(const HandOffRoom&) = delete;
    HandOffRings* operator->() const { return m_Rings; }
    void Populate() const { m_Pages.Populate(); }

   private:
    MFreshPages m_Pages;
    HandOffRings* m_Rings;  // in m_Pages
  };
  HandOffRoom m_Rings;

  // Lookup caches (MAudioPluginLookup.cpp).
  void BuildParameterIDHashMap();
  void BuildParameterWordLists();
  MIdentifierIndex m_ParameterIDMap;
  MStringListList m_ParameterWords;
};
