#pragma once
// The modular host: a plug-in whose audio comes from modules placed in the cells of a grid.
//
//   MAudioPluginModularBase   the catalogue (module descriptors and id aliases) on top of
//                             the host of sub-plug-in slots
//   MAudioPluginModular       the grid of W lanes x 16 rows, its slots, the buffers lanes
//                             carry their signal in, and the note tables of the MIDI gate
//   MModularSubPlugin         one grid slot: a module with its wiring, switches, banks and
//                             MIDI gate (an MMIDIFilter in front of the module)
//
// The grid: a lane is one column and one signal path from the top row down to the host
// output; the cell (X, Y) is lane X, row Y (0 at the top). W is the engine's lane count,
// 6 here, at most 64 (lane sets are 64-bit masks, bit k = lane k). Every module lives in
// exactly one cell; the slot list of MAudioPluginWithFX owns it and the cell borrows it.
//
// The analysis (ProcessGrid) turns the grid into processors: walking backwards it finds
// the lanes each row boundary must carry, walking forwards it decides which modules run,
// from which buffers they read (a host input or a lane buffer in one of its two phases)
// and into which they write, delays each row's lanes to the row's slowest module
// (LatencyCompensation, attached to the row's last processor) and routes the lanes that
// reach the output: without latency the first one is written straight into the output,
// the others are summed from their buffers. GridLatency, the latency the host is told, is
// the sum of the rows' largest module latencies. The road (ProcessBasicPlugin) runs the
// processors in that order; each also sends its first output into one of the plug-in
// tree's 16 feedback channels when its slot asks.
//
// Threads: grid changes (PutPlugin, a module switched on or off, a bank switch) run on
// the GUI or loading thread and hold the root plug-in's parameter lock, busy lock and
// processing lock, taken in that order and waiting, so the audio thread is never inside
// the grid while a cell changes; every analysis holds this host's busy and processing
// locks. A module switched on or off is the exception: its analysis is built aside under
// the parameter lock alone while the road runs the last one, and the road puts it in
// place at a block boundary (SwitchModules). The road runs on the audio thread inside the
// processing lock, reads only what the last analysis built and allocates nothing
// (buffers, delay lines and feedback channels are sized by the set-up and the analysis);
// each module try-locks its own busy lock in its own road. The MIDI gate runs on the
// audio thread inside the forwarding host's MIDI lock and allocates nothing.
#include <atomic>
#include <cstdint>

#include "dsp/MEchotrail.h"
#include "kernel/MHashMap.h"
#include "kernel/MList.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"
#include "params/MParameterInt.h"
#include "params/MValueNumberTypes.h"
#include "plugin/MAudioPluginWithFX.h"
#include "plugin/MPluginDescriptor.h"
#include "plugin/MStaticListC2.h"
#include "plugin/MVoiceData.h"

class MXmlItem;

class MAudioPluginModularBase : public MAudioPluginWithFX {
 public:
  explicit MAudioPluginModularBase(const MPluginCreateParams& params = MPluginCreateParams());
  // The descriptors and both alias maps go, then the slots (MAudioPluginWithFX).
  ~MAudioPluginModularBase() override;

  // The catalogue entry whose Name equals id; else the first whose ID or FullName does;
  // null when none does. Whole texts, ignoring case and diacritics. Borrowed.
  MPluginDescriptor* GetPluginDescriptorByID_(const MStringT<60>& id) const;
  // GetPluginDescriptorByID_, then along the chain of ModuleAliases from id (at most as
  // many steps as there are descriptors; a chain back to id ends it): null when nothing
  // matches.
  MPluginDescriptor* GetPluginDescriptorByID(const MStringT<60>& id) const;

  // The modules in the order voices visit them: here the slot list.
  virtual int GetProcessorCount() { return GetSubPluginCount(); }
  // Borrowed; index 0 .. GetProcessorCount() - 1.
  virtual MSubPlugin* GetProcessor(int index) { return GetSubPlugin(index); }

  // ---- Voices ---------------------------------------------------------------------------------
  // A host's voice is one block the engine owns: the voice object, a table of one int32 per
  // processor (the byte offset of its record from the start of the table), then one record
  // per processor: that module's own voice data, or a plain zeroed MVoiceData for a module
  // that keeps none. The table and every record are rounded up to alignof(max_align_t), so
  // any module record sits aligned in a block the engine got from malloc or new.
  //
  // A voice belongs to the grid generation it was made under; once an analysis (or a module
  // taken out of the grid) moved the generation on, every call for it does nothing, and
  // processing answers 3.
  //
  // Threads: the voice calls come from the engine's voice handling on the audio thread,
  // inside this host's processing lock. Per module they try this module's busy lock
  // (shared) and take its processing lock (shared): a module being edited is skipped,
  // never waited for.
  class MModularVoiceBase : public MVoiceData {
   public:
    MModularVoiceBase() = default;
    // Destroys every record in place (the memory stays the engine's).
    ~MModularVoiceBase() override;
    // Every record's Release.
    void Release() override;
    // Borrowed: record index (0 .. m_RecordCount - 1), inside the same block.
    MVoiceData* GetRecord(int index) const {
      return reinterpret_cast<MVoiceData*>(reinterpret_cast<char*>(m_Offsets) + m_Offsets[index]);
    }

    // The grid generation at construction, lowered by one when a busy module stopped it.
    int32_t m_Generation = 0;
    // The records built (the processor count at construction, or fewer when it stopped).
    int32_t m_RecordCount = 0;
    // Borrowed: the offset table, right after the voice object in the same block.
    int32_t* m_Offsets = nullptr;
  };

  // The size of Voice's block for the current processors (data null), or Voice built in
  // data with its records (answering the same size). A construction whose size exceeds
  // the last size this host answered for null (the grid grew in between, so the caller's
  // block is too small) builds the voice without records, stale from the start.
  template <class Voice>
  int ModularAllocateVoice(MVoiceData* data);
  // False for a stale voice or when a module was busy; true otherwise (also without
  // processors). Each module whose IsVoiceEnabledForModule holds gets its CreateVoice; its
  // record's created byte says whether it made one.
  bool CreateVoice(const MVoiceInfo& info, MVoiceData* data) override;
  // Nothing for a stale voice; otherwise the same operation of every module that has
  // created its record (busy modules are skipped).
  void ReleaseVoice(const MVoiceInfo& info, MVoiceData* data) override;
  void StopVoice(const MVoiceInfo& info, MVoiceData* data) override;
  void RestartVoice(const MVoiceInfo& info, MVoiceData* data) override;
  void KillVoice(const MVoiceInfo& info, MVoiceData* data) override;
  // The per-module companions: index is the processor. CreateVoice_ answers false only for
  // a busy module.
  bool CreateVoice_(const MVoiceInfo& info, MModularVoiceBase& voice, int index);
  void ReleaseVoice_(const MVoiceInfo& info, MModularVoiceBase& voice, int index);
  void StopVoice_(const MVoiceInfo& info, MModularVoiceBase& voice, int index);
  void RestartVoice_(const MVoiceInfo& info, MModularVoiceBase& voice, int index);
  void KillVoice_(const MVoiceInfo& info, MModularVoiceBase& voice, int index);
  // Once per block before the voices: the pending any-change notification, the engine's
  // per-block planning, then every running module's own (busy modules are skipped).
  void ProcessVoicesBefore(int samples) override;
  // Whether processor index takes part in the voice: always here.
  virtual bool IsVoiceEnabledForModule(int /*index*/, const MVoiceInfo& /*info*/, MVoiceData* /*voice*/) {
    return true;
  }
  // [any-thread] The size last answered to AllocateVoice(null); -1 before the first.
  std::atomic<int32_t> m_VoiceSizeAnswered{-1};

  // The catalogue in catalogue order; owned.
  MList<MPluginDescriptor, 0> Descriptors;
  // Old module id -> newer id, read by GetPluginDescriptorByID.
  MHashMapStringToString ModuleAliases;
  // Ids of older stored configurations, for the configuration import.
  MHashMapStringToString LegacyModuleAliases;
  // [any-thread] Counts the grid analyses; voices remember the value they were made under.
  std::atomic<int32_t> GridGeneration{0};
};

class MAudioPluginModular : public MAudioPluginModularBase {
 public:
  class MModularSubPlugin;
  class MTempBuffers;
  struct Processor;

  // What one call of the processing road hands every processor (built on the stack).
  struct ProcessingParams {
    MAudioPluginModular* m_Owner = nullptr;
    // The host's pointer arrays: bus b, channel c at b x m_Stride + c.
    float** m_In = nullptr;
    float** m_Out = nullptr;
    int32_t m_Samples = 0;
    // The host's main channels and its pointer-array stride per bus.
    int32_t m_Channels = 0;
    int32_t m_Stride = 0;
    // The lane buffers of a voice; null on the host's own road.
    MTempBuffers* m_Buffers = nullptr;
    // The road's piece this call runs (the owner's m_Pieces); -1 elsewhere.
    int64_t m_Piece = -1;
  };

  // One row's alignment: after the row's last module, every lane that the row's slowest
  // module did not write is delayed by the difference, so the lanes leave the row aligned.
  class LatencyCompensation {
   public:
    // [audio-thread] Each lane with a delay: the host input it still carries is copied into
    // its buffer first (silence for a host without inputs), then the buffer is delayed in
    // place. Allocates nothing while the delays stand as the analysis made them.
    void Process(ProcessingParams& params);

    // Host bus of a lane that carries its own buffer, and of a lane of a host without
    // inputs (its buffer starts silent).
    static constexpr int32_t kOwnBuffer = -1;
    static constexpr int32_t kSilence = -2;

    // Per lane: the delay in samples, the host bus to copy in first (or one of the two
    // values above), the first lane-buffer entry (lane x stride) and the buffer phase.
    MStaticList<int32_t, 6> m_Delay;
    MStaticList<int32_t, 6> m_HostBus;
    MStaticList<int32_t, 6> m_Slot;
    MStaticList<int32_t, 6> m_Phase;
    // Lane x channel: the lane's buffers (borrowed, into the lane buffers) and, at lane x
    // channels + channel, the delay lines (owned, sized and cleared by the analysis).
    MStaticListC2<float*, 6, 2> m_Buffers;
    MList<MEchotrail<float>, 0> m_Lines;
    int32_t m_Channels = 0;
  };

  // One running module of the last analysis: where it reads and writes, and the row
  // compensation that runs after it. What a block reads and writes comes first, on lines of
  // its own: the references, counts, peak records and the host channels of the first line,
  // the pointer arrays' headers and first entries after it; the analysis' lane records last.
  struct alignas(64) Processor {
    Processor() = default;
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;
    ~Processor() { delete m_Compensation; }

    // [audio-thread] The module for one block: inputs, input meter, the module's own road,
    // mute, output meter, feedback send, row compensation. A module that throws an
    // MException ends its own block quietly; the host goes on with the next processor.
    void Process(ProcessingParams& params);

    // Borrowed.
    MAudioPluginModular* m_Owner = nullptr;
    MModularSubPlugin* m_SubPlugin = nullptr;
    // Owned; the row's compensation when this is the row's last module.
    LatencyCompensation* m_Compensation = nullptr;
    // The input meter's source, found by the analysis (borrowed, earlier in the same list;
    // null: none): the processor whose first input bus (m_PeakFromInput) or clamped first
    // output bus this module's first input channels read, with no processor in between
    // writing them. Its peaks of the same piece stand for reading the block once more.
    const Processor* m_PeakSource = nullptr;
    // Inputs and outputs the module is fed (the pointer arrays hold at least the module's
    // own bus counts, extra buses reading silence and writing into the scratch buffer),
    // and the module's pointer stride per bus (its channel count at the analysis).
    int32_t m_InputCount = 0;
    int32_t m_OutputCount = 0;
    int32_t m_InputBuses = 0;
    int32_t m_OutputBuses = 0;
    int32_t m_Stride = 0;
    int32_t m_InputPeakChannels = 0;
    int32_t m_OutputPeakChannels = 0;
    bool m_PeakFromInput = false;
    // [audio-thread] The largest magnitude per channel of the first input bus and of the
    // first output bus as the clamp left it, and the road's piece they were taken in (-1:
    // none). The output's stand only when nothing wrote the bus after the clamp. (The
    // channel counts are above.)
    static constexpr int kPeakChannels = 4;
    int64_t m_InputPeakPiece = -1;
    int64_t m_OutputPeakPiece = -1;
    float m_InputPeaks[kPeakChannels] = {};
    float m_OutputPeaks[kPeakChannels] = {};
    // The entries of the two index lists below with a host index, in pairs (pointer entry,
    // host index), bound with the lane pointers: the per-block fill-in walks only these, the
    // lanes' pointers standing from the analysis.
    MStaticList<int32_t, 12> m_HostInputs;
    MStaticList<int32_t, 12> m_HostOutputs;
    // input x m_Stride + channel; lane-buffer pointers from the analysis, host pointers
    // filled in per block where the channel index is 0 or more.
    MStaticList<float*, 12> m_InputPointers;
    MStaticList<float*, 12> m_OutputPointers;
    // [audio-thread] The module for one voice (see MAudioPluginModular::ProcessVoice): its
    // pointers built on the stack (the voice's own lane buffers with ownBuffers), then a
    // pass-through for a module whose record has no voice, that is bypassed (answer 1 with
    // "DWB", else 0) or muted, else the module's Full_ProcessVoice and its answer. No meters,
    // no feedback send, no row compensation. Anything the module throws answers 3.
    int ProcessVoice(const MVoiceInfo& info, MVoiceData* record, ProcessingParams& params, char ownBuffers);

    // The module's MIDI gate from the slot's settings, handed to the module when the
    // processor starts running.
    uint32_t m_MIDIChannelMask = 0xFFFFFFFFu;
    int8_t m_MIDILowestNote = 0;
    int8_t m_MIDIHighestNote = 127;
    bool m_MIDIEnabled = false;
    // [audio-thread] The gate above into the module.
    void ApplyMIDIGate();
    // Per input and output: the first lane-buffer entry and the phase (lane inputs and
    // outputs only).
    MStaticList<int32_t, 6> m_InputSlots;
    MStaticList<int32_t, 6> m_InputPhases;
    MStaticList<int32_t, 6> m_OutputSlots;
    MStaticList<int32_t, 6> m_OutputPhases;
    // Index into the host's pointer array, or -1 where the pointer above stands.
    MStaticList<int32_t, 12> m_InputChannelIndices;
    MStaticList<int32_t, 12> m_OutputChannelIndices;
  };
  // Whether a lane, at the bottom of the grid, reaches the host output ("Enabled").
  struct OutputSettings {
    // "Enabled" (8-bit), written only when off; absent reads as on.
    void Store(MXmlStore& store);
    uint8_t Enabled = 1;
  };
  // {lane whose buffer is read, its phase 0 or 1, lane whose output it feeds}.
  struct OutputMixEntry {
    int32_t m_Lane = 0;
    int32_t m_Phase = 0;
    int32_t m_OutputLane = 0;
  };

  // The buffers lanes carry their signal in between rows: per lane and channel two float
  // arrays, phase 0 and phase 1; lane k, channel c is entry k x stride + c. The arrays an
  // Allocate sizes are carved, page-aligned, from one region of the system's that reads as
  // zeros untouched: the arrays of lanes no row writes (most configurations use one or two
  // of the six) take no memory, where zeroing them at set-up made every page resident.
  class MTempBuffers {
   public:
    struct Array {
      Array() = default;
      Array(const Array&) = delete;
      Array& operator=(const Array&) = delete;
      ~Array() { Free(); }
      // At least n floats; the added part is zeroed. Capacity a power of two from n = 3 on.
      // Room in the owner's region that is too short moves, with its contents, to the
      // allocator's.
      void Grow(int n);
      // Frees owned room; room in the owner's region is only let go of.
      void Free();
      float* m_Data = nullptr;
      int32_t m_Capacity = 0;
      int32_t m_Size = 0;
      // m_Data lies in the owning MTempBuffers' region (borrowed, never freed here).
      bool m_Borrowed = false;
    };
    struct Entry {
      Array m_Phase[2];
    };

    MTempBuffers() = default;
    MTempBuffers(const MTempBuffers&) = delete;
    MTempBuffers& operator=(const MTempBuffers&) = delete;
    ~MTempBuffers();

    // [set-up] lanes x max(channels, stride) entries; the entries of channels below
    // channels hold at least samples floats in both phases (zeros where never written,
    // earlier contents kept), the others none. Where the system gives no region the
    // arrays come from the allocator, zeroed. Throws std::bad_alloc when that fails too.
    void Allocate(int lanes, int channels, int stride, int samples);
    int GetCount() const { return m_Entries.GetCount(); }
    // Borrowed; index 0 .. GetCount() - 1.
    Entry& operator[](int index) { return *m_Entries[index]; }

   private:
    MList<Entry, 0> m_Entries;
    // Owned: the region the arrays of the last Allocate borrow, m_RegionBytes long.
    void* m_Region = nullptr;
    long long m_RegionBytes = 0;
  };

  static constexpr int kGridHeight = 16;
  static constexpr int kMaxLanes = 64;
  static constexpr int kNotes = 128;
  // Plug-ins above a modular host that still loads a stored configuration: each nested
  // level of a configuration recurses through the whole state road, so a hostile one must
  // not run the stack out.
  static constexpr int kMaxNesting = 16;

  // Six lanes, sixteen rows, an empty grid; the slots' parameters stay private, and modules
  // report latency and meters through their grid slots.
  explicit MAudioPluginModular(const MPluginCreateParams& params = MPluginCreateParams());
  // The processors go first; no processor outlives the slots it points to.
  ~MAudioPluginModular() override;

  // The engine's stage, then OutputSettings (new lanes enabled) and the grid sized to the
  // lane count. The lane count must not change afterwards.
  void InitializePluginFeatures() override;

  // [main-thread] Places a new module made from descriptor in the cell (position.x = lane,
  // position.y = row) and returns its slot (borrowed). A module already there is deleted
  // first. With notify: one undo step on the root (unless one is being recorded or undone),
  // the parameter-set events around the change and a grid analysis. Without notify (the
  // loader analyses once after all modules) a replaced module takes its processors and
  // every registry from here up to the root with it, so nothing points at it. Takes the root's
  // parameter, busy and processing locks, waiting. Throws "Index out of range." for a cell
  // outside the grid (before any undo step or lock) and "Could not acquire lock."; what
  // the module's factory throws reaches the caller with the cell emptied.
  MModularSubPlugin* PutPlugin(const MVector2DT<int>& position, MPluginDescriptor& descriptor, char notify);
  // Empties the grid without a lock (the caller holds them): processors, output mix, every
  // slot with its module, every cell. DryPass, the masks and GridLatency stay until the
  // next analysis.
  void ClearPluginsUnsafe();
  // The engine's, every slot deleted, then ClearPluginsUnsafe.
  void DestroyPlugin() override;
  // The slot whose full name equals id (ignoring case and diacritics). Throws MException
  // "Module with id {0} has not been found." (empty context, code 0) when none does.
  MModularSubPlugin& GetPluginByID(const MStringT<60>& id);
  // The module in the cell, or null (also for a cell outside the grid). Borrowed.
  MModularSubPlugin* GetPluginAt(int lane, int row) const;

  // The running modules of the last analysis, in processing order.
  int GetProcessorCount() override { return Processors.GetCount(); }
  MSubPlugin* GetProcessor(int index) override;

  // [main-thread] The analysis with set-up, under the root's busy and processing locks; the
  // latency-change notification fires when GridLatency changed (the road marks it and the
  // host interface's timer reports it).
  void ProcessGridAndUpdate();
  // [main-thread] A slot's enable switch changed.
  void OnProcessGridAndUpdate(MOnNotifyParams&) { SwitchModules(); }
  // [main-thread] The analysis after enable switches changed, without holding the audio
  // thread out: the modules switched on since they last ran are set up first (they are not
  // running), then the new processors are built while the old ones run, and the road
  // puts them in place at its next block boundary (the host's lock is held only for that
  // exchange, or by this thread when no block comes). A switch that changes the grid's
  // latency brings the host's delay lines along (PlanLatency). Falls back to the locked
  // analysis when that cannot be, the switch needs room the road lacks or a set-up dropped
  // the waiting plan, and to ProcessGridAndUpdate when a running module's wiring changed
  // or a nested grid is switched on.
  void SwitchModules();
  // The grid analysis: the processors in processing order (rows top to bottom, lanes left
  // to right), their lanes and phases, the row compensations, the output routing and
  // GridLatency. With setup every module that runs is set up, and then the host. Nothing
  // before the first set-up or while an analysis runs on this host. A module set-up that
  // throws leaves no processor (a silent host until the next analysis) and reaches the
  // caller.
  virtual void ProcessGrid(char setup);
  // [main-thread] False at once while another thread holds the busy lock; otherwise the
  // analysis without set-up, the latency-change notification when GridLatency changed,
  // and true.
  bool UpdateLatencyCompensation() override;

  // The engine's set-up and the slots' (MAudioPluginWithFX), the feedback state of the
  // plug-in tree (its channels emptied and sized), the lane buffers sized, a plan still
  // waiting for the road dropped, then the analysis.
  void Setup_Locked() override;
  // [audio-thread] The engine's and the modules' reset (MAudioPluginWithFX), the feedback
  // buses emptied, the rows' compensation lines silenced.
  void ResetProcessing() override;
  // [audio-thread] The bank moves of the slots taken (MModularSubPlugin::TakeDueBank), the
  // processors of the last analysis, then the lanes that reach the output summed into it.
  // Allocates nothing; a block longer than the set-up prepared for runs in pieces.
  void ProcessBasicPlugin(float** inputs, float** outputs, int samples) override;
  // [main-thread] Every slot's bank hand-overs, this grid's and those of the grids inside
  // its modules.
  void PrepareBankHandOvers() override;
  // [main-thread] The engine's; exceptions end here.
  void ProcessUpdate() override;
  // Every running module, in processing order.
  void GetRequiredFileList(MStringList& list) override;
  // The grid's latency.
  int GetLatency() override { return GridLatency; }
  // Endless, whatever the modules hold.
  int GetTailSamples() override { return -1; }

  // ---- Voices (MAudioPluginModularVoice.cpp) ------------------------------------------------
  // The host's voice: MModularVoiceBase and the voice's own lane buffers, made with the voice
  // data when the grid runs modules, so no note allocates.
  class MModularVoice : public MModularVoiceBase {
   public:
    MModularVoice() = default;
    // The own buffers go first, then the records.
    ~MModularVoice() override;
    // Owned; null for a voice of an empty grid.
    MTempBuffers* m_Buffers = nullptr;
  };
  // ModularAllocateVoice<MModularVoice>; a built voice also gets its own lane buffers sized
  // for the current set-up.
  int AllocateVoice(MVoiceData* data) override;
  // The slot's MIDI channel (0: any) and note range, the voice switches for the host's
  // sustain pedal, the voice velocity range (velocity x 127, rounded) and the module not
  // bypassed.
  bool IsVoiceEnabledForModule(int index, const MVoiceInfo& info, MVoiceData* voice) override;
  // [audio-thread] One voice through the grid: 3 for a stale voice or when a module answers
  // 3, else 0. Lanes run in the host's lane buffers, or with ownBuffers in the voice's own
  // (brought to the current set-up first). Without processors the input buses go to the
  // output buses (the others silent); otherwise the dry lane, the processors in order, and
  // the lanes that reach the output summed into it. A block longer than the set-up
  // prepared for runs in pieces. Throws nothing.
  int ProcessVoice(const MVoiceInfo& info, MVoiceData* data, float** in, float** out, int samples,
                   char ownBuffers) override;

  // ---- Stored configuration -----------------------------------------------------------------
  // Both directions: the lane items "Output<j>" (only lanes switched off appear), "Plugins"
  // with one "Plugin" per occupied cell (rows top to bottom, lanes left to right), then the
  // engine's own state. Reading rebuilds the grid from scratch and analyses it once; it
  // also takes settings wrapped in "band0" and imports the settings tree of a single-module
  // plug-in ("Modular with incorrect settings."). Hostile input costs the element it is
  // in: cells outside the grid are skipped, counts and lanes are clamped, masks are cut to
  // the lanes; every message is shown (MShowMessageBox) and added to the load-error report.
  // A host with more than kMaxNesting plug-ins above it throws MException "Modular settings
  // nested too deeply." before reading anything (its grid stays as it was).
  // Takes no lock: it runs inside the engine's state road or before processing starts.
  void Store(MXmlStore& store) override;

  // ---- Data -------------------------------------------------------------------------------
  int32_t GridLatency = 0;
  int32_t GridHeight = kGridHeight;
  // Owned, in processing order.
  MList<Processor, 0> Processors;
  // GridLatency is above 0: no lane reaches the output directly, the output is cleared
  // before the lanes are summed into it.
  uint8_t ClearBeforeMix = 0;
  // Per lane (only lane 0 is read): the host input goes straight to the output.
  MStaticList<uint8_t, 6> DryPass;
  MStaticList<OutputMixEntry, 0> OutputMix;
  MTempBuffers TempBuffers;
  // W lanes of GridHeight cells; borrowed pointers (the slot list owns the modules).
  MStaticListC2<MModularSubPlugin*, 6, 16> Grid;
  // Lane masks at the 17 row boundaries (above row 0 .. below row 15).
  uint64_t NeededMask[kGridHeight + 1] = {};
  uint64_t StealMask[kGridHeight + 1] = {};
  uint64_t RowOutputMask[kGridHeight + 1] = {};
  // [any-thread] 1 while an analysis runs on this host.
  std::atomic<int32_t> AnalysisBusy{0};
  // What the road runs, prepared aside by SwitchModules.
  struct GridPlan {
    MList<Processor, 0> m_Processors;
    MStaticList<OutputMixEntry, 0> m_OutputMix;
    MStaticList<uint8_t, 6> m_DryPass;
    MStaticList<uint8_t, 2> m_DirectBus;
    // A switch that changes the grid's latency also brings the host's own delay lines for
    // the new latency, made silent, exchanged with the running ones at the same boundary.
    bool m_LatencyChanged = false;
    int32_t m_Latency = 0;
    MList<MEchotrail<float>, 0> m_PassThroughDelays;
    MList<MEchotrail<float>, 0> m_DryDelays;
    MList<MEchotrail<float>, 0> m_LeftOutDelays;
    MList<MEchotrail<float>, 0> m_AuditionDelays;
  };
  // [any-thread] Owned: the plan waiting for the road's next block boundary, and the plan
  // the road ran until it took the waiting one (SwitchModules deletes it).
  std::atomic<GridPlan*> m_PendingPlan{nullptr};
  std::atomic<GridPlan*> m_RetiredPlan{nullptr};
  // [any-thread] The road's blocks so far (SwitchModules sees whether the road runs).
  std::atomic<int64_t> m_RoadBlocks{0};
  // One per lane.
  MStaticListC<OutputSettings, 6> m_OutputSettings;
  // The host input buses that enter the grid; empty here, named by the product's hosts.
  MStaticListC<MStringT<60>, 0> InputNames;
  // [audio-thread] Per MIDI note: the velocity (0..1) and the time in milliseconds of the
  // absolute clock of its last note-on, shared by all slots' MIDI gates.
  float m_NoteVelocity[kNotes] = {};
  int64_t m_NoteTime[kNotes] = {};
  // Per output bus of the last analysis: a module or the dry lane writes it directly. The
  // road clears the other buses before it sums the lanes into them.
  MStaticList<uint8_t, 2> m_DirectBus;
  // Lane-buffer stride per lane (at least the channel count and 2), and the samples every
  // buffer of the road holds: longer blocks run in pieces.
  int32_t m_TempStride = 2;
  int32_t m_PreparedSamples = 0;
  // [audio-thread] The road's pieces so far (what the processors' peaks belong to).
  int64_t m_Pieces = 0;
  // Sized at set-up: zeros read by inputs that nothing feeds, and the buffer written by
  // module channels and buses that reach nowhere.
  MTempBuffers::Array m_Silence;
  MTempBuffers::Array m_Scratch;

 private:
  // One piece of ProcessBasicPlugin, at most m_PreparedSamples long.
  void ProcessPiece(float** inputs, float** outputs, int samples);
  // One piece of ProcessVoice, at most m_PreparedSamples long.
  int ProcessVoicePiece(const MVoiceInfo& info, MModularVoice& voice, float** in, float** out, int samples,
                        char ownBuffers);
  // Points every processor's and compensation's lane pointers at the lane buffers again
  // (after the buffers were sized), and lists each processor's host channels.
  void BindLanePointers();
  void BindLanePointers(MList<Processor, 0>& processors);
  // Every processor's input meter source (see Processor::m_PeakSource), from the pointers
  // and host channels bound.
  void AssignPeakSources(MList<Processor, 0>& processors);
  // The analysis (ProcessGrid without its guards and locks). With plan, the processors
  // and the routing go into the plan and nothing the road reads is written: 0 when the
  // plan is ready, 1 when it needs the road held out (another latency PlanLatency cannot
  // bring, or a feedback bus without room), 2 when a running module's wiring changed (a
  // full set-up is due).
  int BuildGrid(char setup, GridPlan* plan);
  // [main-thread] The plan's delay lines for a grid latency of latency, as the set-up sizes
  // them: 0 when made, 1 when the change needs the road held out (a nested grid, whose host
  // analyses again; the level matching on; an oversampler not made yet).
  int PlanLatency(GridPlan& plan, int latency);
  // [audio-thread] At a block boundary, inside the processing lock: the waiting plan
  // exchanged for the running one, which goes to m_RetiredPlan. Allocates nothing.
  void TakePendingPlan();
  float* LaneBuffer(int slot, int channel, int phase);
  // A module deleted without the parameter-set events must not leave registry entries
  // behind: the registries from this host up to the root are emptied.
  void ForgetRegistriesUpToRoot();
  // The normal road of a stored configuration; throws what ends it.
  void LoadPlugins(MXmlItem& item);
  // The settings tree of a single-module plug-in placed as one module at lane 0, row 1.
  void ImportSingleModule(MXmlStore& store, MXmlItem& item);
  // A load message: shown, and added to the load-error report.
  void LoadMessage(const MStringT<60>& text);
};

// One grid slot. Its MMIDIFilter side sits in front of its module's MIDI processor and
// decides, event by event, what the module receives from the host.
class MAudioPluginModular::MModularSubPlugin : public MAudioPluginWithFX::MSubPlugin, public MMIDIFilter {
 public:
  // Velocity sources of a note-off trigger.
  enum : int32_t { kVelocityNoteOn = 0, kVelocityConstant = 1, kVelocityLength = 2 };

  // The slot made from descriptor under fullName and appended to host's slots; its module
  // is created by the descriptor's factory. Borrows descriptor for its whole life.
  MModularSubPlugin(MAudioPluginModular& host, const MPluginDescriptor& descriptor, MStringT<60> fullName);
  // Banks, lists and the Bank parameter; then the slot with its module.
  ~MModularSubPlugin() override;

  // Rebuilds the wiring for the lane the module stands in: masks from the lists (fixed
  // inputs) or lists from the masks (variable inputs), the outputs on lane, lane + 1, ...
  // (wrapping), and the module's bus counts (written only when they change). With
  // keepGate the MIDI gate's pedal and controller states stay and the bus counts are not
  // written: false then when they would change.
  bool Initialize(int lane, char keepGate = 0);
  // The meters, then "Enabled" and "Bank" under prefix.
  void AddParameters(MAudioPluginWithFX& host, const MStringT<60>& prefix) override;
  bool IsRelevantForSleepOnSilence() override { return m_Enabled.IsOn(); }
  // The flag, the owner's editor invalidated, then the host's GUI set-up.
  void OnRename() override;

  // One module element, both directions (see MAudioPluginModular::Store); the host has
  // already placed the module when reading.
  void Store(MXmlStore& store);

  // ---- Banks ------------------------------------------------------------------------------
  // The Bank parameter offers 0 .. max(BankCount - 1, 1); CurrentBank is clamped; empty
  // "Bank" items are added up to BankCount, and with trim the ones beyond are deleted.
  void UpdateBanks(char trim);
  // The module loads its whole state from bank CurrentBank; then the macro controls listed
  // in BankUpdateMP (1-based, comma-separated) of the plug-in BankUpdateLevel levels up
  // are applied again. Numbers outside the macro controls are skipped.
  void LoadBank();
  // [main-thread] The Bank parameter moved: the bank it shows is loaded (with 2 banks or more).
  void OnChangeBankAndLoad(MOnNotifyParams&);
  // [main-thread] Makes, for every bank, what the audio thread needs to take the bank over
  // at a block boundary without waiting for anything: the value each stored parameter of
  // the module tree has once the bank is loaded. Only a bank whose load leaves the module's
  // structure as it is (the same modules, wiring and settings that are no parameters; the
  // values aside) gets one; the others load on the main thread under the root's locks
  // (LoadBank). Runs only when the banks or the module's structure changed since the last
  // call; the work happens on scratch copies of the module, never on the one that plays.
  // Takes none of the plug-in's locks. Throws nothing (a bank that cannot be prepared
  // loads the old way).
  void PrepareBanks();
  // [audio-thread, lock-free] At a block boundary of the host's road, inside the root's
  // processing lock: the bank the Bank parameter asked for since, when it has a hand-over,
  // takes effect now (its values, then the macro controls of BankUpdateMP); the main thread
  // hears of it afterwards. Allocates nothing and waits for nothing.
  void TakeDueBank();

  // ---- MIDI gate: [audio-thread] inside the forwarding host's MIDI lock ----------------------
  // Whether the event goes on to the module; trigger notes go straight to the module's MIDI
  // core. Allocates nothing. A note outside 0..127 passes untouched.
  bool ProcessNote(MMIDINoteParams& params) override;
  bool ProcessMIDIController(int sampleOffset, double time, char channel, char controller, double value) override;
  bool ProcessSustain(int sampleOffset, double time, char channel, char down, double value) override;

  // ---- Fields -------------------------------------------------------------------------------
  // What a grid processor reads every block first, together: the feedback send and gain,
  // muting and "DWB" (bypassed without running).
  int32_t FeedbackChannel = -1;
  uint8_t Mute = 0;
  uint8_t DWB = 0;
  double FeedbackGain = 1.0;
  // Borrowed.
  MAudioPluginModular* m_Host;
  int32_t m_Latency = 0;
  uint8_t m_SustainState = 0;
  uint8_t m_ControllerState = 0;
  // Borrowed: the catalogue entry.
  const MPluginDescriptor* m_Descriptor;
  int32_t InputCount;
  int32_t m_ConnectedInputs;
  // Per input: its lane (-1: the module's own lane) and whether it takes the lane over.
  MStaticList<int32_t, 6> InputIndex;
  MStaticList<uint8_t, 6> InputSteal;
  uint64_t MaskIn = 0;
  int32_t OutputCount;
  int32_t m_UsedOutputs;
  // Per output: its lane.
  MStaticList<int32_t, 6> OutputIndex;
  uint64_t MaskInSteal = 0;
  uint64_t MaskOut = 0;
  uint8_t m_EnabledSnapshot = 0;
  uint8_t EnableMIDIInput;
  // 0: all channels, else 1..16.
  int32_t MIDIChannel = 0;
  int32_t NoteMin = 0;
  int32_t NoteMax = 127;
  // Triggers: note-ons pass; a note-off plays a note; the sustain pedal or the trigger
  // controller going down (On) or up (Off) plays note 60.
  uint8_t TNoteOn = 1;
  uint8_t TNoteOff = 0;
  uint8_t TSustainOn = 0;
  uint8_t TSustainOff = 0;
  uint8_t TCCOn = 0;
  uint8_t TCCOff = 0;
  // A note-off trigger always takes its velocity from TVOBy.
  uint8_t TVOOverride = 0;
  int32_t TVOBy = kVelocityNoteOn;
  int32_t TCC = 66;
  // Probability that a note event reaches the module.
  double TProbability = 1.0;
  // Velocity change per second of note length (TVOBy = Length).
  double TVOIncPerSec = -0.1;
  MStringT<60> Notes;
  // The module's phase-synchronisation group; -1: none.
  int32_t SynchronizePhaseIndex = -1;
  int32_t BankCount = 1;
  int32_t CurrentBank = 1;
  MParameterIntT<MValueIntPlus1> m_Bank;
  // Owned: one stored state of the module per bank, packed (MXmlItem::Pack) after a load
  // and after LoadBank; the readers unpack first.
  MList<MXmlItem, 0> m_Banks;
  MStringT<60> BankUpdateMP;
  // Levels above the host; 2147483647: the root.
  int32_t BankUpdateLevel = 0;
  // Voice selection: sustain-down and sustain-up voices, the voice velocity range.
  uint8_t m_VoiceSustainDown = 1;
  uint8_t m_VoiceSustainUp = 1;
  int32_t m_VoiceVelocityMin = 0;
  int32_t m_VoiceVelocityMax = 127;

 private:
  struct BankHandOvers;
  // The module's MIDI core plays note 60 at velocity 1 (on or off).
  void PlayTriggerNote(int sampleOffset, double time, char channel, bool on);
  // [any-thread] The hand-overs replaced by handOvers (owned, or null); the old ones are
  // deleted once no block reads them.
  void InstallHandOvers(BankHandOvers* handOvers);
  // The macro controls of BankUpdateMP run again; the audio thread's run waits for nothing.
  void ReapplyBankMacros(bool wait);
  // [audio-thread, or a thread holding the root's locks] The bank's hand-over, when it has
  // one, takes effect: its values, then the macro controls of BankUpdateMP.
  void TakeBank(int bank);
  // [audio-thread] The Bank parameter's processing value moved: the bank is due.
  void OnBankProcessing(MOnNotifyParams&);
  // [main-thread] The module's parameter set is about to change: the hand-overs, which
  // point at its parameters, go at once.
  void OnModuleParameterSetChange(MOnNotifyParams&);
  // [main-thread] What a block's take leaves the main thread: the editors of the parameters
  // it set are refreshed.
  void OnBankTaken(MOnNotifyParams&);

  // Owned; read by the audio thread only between m_HandOverReaders' increment and decrement.
  std::atomic<BankHandOvers*> m_HandOvers{nullptr};
  std::atomic<int> m_HandOverReaders{0};
  // The bank asked for and not yet taken, with the host block it was asked in (the root's
  // m_HostBlocks x kDueBlock + bank + 1; 0: none); the bank a block took whose news did
  // not reach the main thread yet (-1: none).
  static constexpr uint64_t kDueBlock = 128;
  std::atomic<uint64_t> m_BankDue{0};
  std::atomic<int> m_TakenNewsDue{-1};
  // Changes of the banks or of the module's structure (main thread), and the count the
  // hand-overs were made for.
  uint64_t m_BankGeneration = 1;
  uint64_t m_PreparedGeneration = 0;
  MEvent<MOnNotifyParams> m_OnBankTaken;
};
