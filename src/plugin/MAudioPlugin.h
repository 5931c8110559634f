#pragma once
// MAudioPlugin: the plug-in engine's main class, the one every module, the composite hosts
// and the product derive from. On top of MAudioPluginBase it owns what a processing
// plug-in needs besides its own DSP: the oversampling parameters and the oversampler, the
// latency-compensation delay lines, Bypass, the channel mode and surround settings, the
// limiter and gain-control state, a set of global switches and the feature record a module
// fills in before its sub-systems are made.
//
// Life of an engine object:
//   constructor (features at their defaults; the first construction in the process reads
//   the company-wide configuration file) -> the module's constructor (features adjusted)
//   -> InitializePlugin (features finalised, parameter table built) -> Setup, again
//   whenever rate, channels, oversampling or channel mode change -> DestroyPlugin ->
//   destructor. A sub-plug-in passes its host's PrepareSubPlugin before InitializePlugin
//   and its host's SetupSubPlugin at every set-up of the host.
//
// Set-up (Setup / Setup_Locked): internal rate = oversampling factor x host rate; the
// channel mode decides how many of the host's channels are processed; the oversampler,
// delay lines, limiter and gain control are sized; the latency follows:
//   full latency = module latency / factor + oversampler latency (factor 2 or more)
//   full tail    = -1 for an infinite module tail, else the module tail (factor 1) or
//                  module tail / factor + oversampler tail.
//
// Threads: construction, the feature stages, InitializePlugin and DestroyPlugin run on the
// creating thread before processing starts or after it stops. Setup, Panic and the
// oversampler's configuration take the busy lock and then the processing lock
// exclusively, so the audio thread never sees a half-sized engine.
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "kernel/MFreshPages.h"
#include "kernel/MHashMap.h"
#include "kernel/MSet.h"
#include "params/MTypeStorage.h"
#include "plugin/MAudioPluginBase.h"
#include "plugin/MVoiceData.h"

struct MAudioPluginHostInfo;
class MAudioOversampling;
class MXmlItem;
class MParameterBool;
template <class L>
class MParameterEnumBaseT;
class MValueStaticStringList;
class MModulationManager;
class MContent;
class MListBox;
class MControl;
class MXmlStore;
class MProgressWindowOrBar;
class MMenu;
class MWindow;
class MWindowsModule;
class MBitmapRepository;
struct MVoiceInfo;

// The channel modes: how the host's channels are encoded for the module and decoded back.
struct MChannelMode {
  enum Enum : int32_t {
    kLeftRight = 0,
    kLeft,
    kRight,
    kMono,
    kStereo,
    kMonoStereo,
    kLeftRightNeg,
    kLeftZeroRight,
    kRightZeroLeft,
    kMonoZeroStereo,
    kStereoZeroMono,
    kSurround,
    kAmbisonics,
    Count
  };
  static const char* const Names[Count];
  // Channels the module itself processes in the mode.
  static const int MaxChannels[Count];
  // How many of the host's channels the mode uses.
  static const int MaxProcessingChannels[Count];
  // Mid/side modes.
  static const bool IsMS[Count];
};

// The standard allocator, except that a default-made element is left uninitialised: a
// vector of floats that every use writes before it reads grows (resize) without writing
// its pages, so they take memory only once a block uses them.
template <class T>
struct MUninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = MUninitializedAllocator<U>;
  };
  MUninitializedAllocator() = default;
  template <class U>
  MUninitializedAllocator(const MUninitializedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
};

class MAudioPlugin : public MAudioPluginBase {
 public:
  // A macro control that moves several parameters at once.
  class MMultiParameter;
  // ---- Modulation sub-systems (declared in src/modulation) -----------------------------------
  // One mapping from a control source to one target parameter, and its three kinds.
  class MParameterAccess;
  class MMultiParameterItem;
  class MLFOParameter;
  class MParamLockParameter;
  // The owned list of mapping items of one source.
  template <class T>
  class MParameterAccessSetT;
  // An LFO (modulators/MLFO.h), the MIDI-learn and note controllers (MController.h) and the
  // parameter lock that keeps chosen parameters across loads (MParamLock.h).
  class MLFO;
  // The settings blocks of an LFO's follower, envelope, random and pitch modes (MLFOSettings.h).
  class MLFOFollowerSettings;
  class MLFOEnvelopeSettings;
  class MLFORandomSettings;
  class MLFOPitchSettings;
  class MController;
  class MNoteController;
  class MParamLock;

  // The offered oversampling factors.
  struct MOversamplingFactor {
    enum Enum : int32_t { Count = 15 };
    static const char* const Names[Count];
    static const int Values[Count];
  };

  // Which channels the surround and ambisonics modes process. Flags and volumes exist for
  // each channel up to the plug-in's maximum channel count.
  class MSurroundSettings : public MPresetBase {
   public:
    MStaticList<uint8_t, 8> m_ChannelEnabled;
    MStaticList<double, 8> m_Volume;
    // 0..6 select 4, 9, 16, 25, 36, 49 or 64 channels; 7 the custom count.
    int m_AmbisonicsOrder = 0;
    int m_CustomAmbisonicsChannels = 10;
    // Set-up's copy of the flags and the count of enabled channels among the processed ones.
    MStaticList<uint8_t, 8> m_ChannelEnabledWorking;
    int m_EnabledCount = 0;
    // "SurroundChannelsEnable" (one "1" or "0" per channel, only when one is off),
    // "AmbisonicsOrder", "AmbisonicsCustomChannels" and the volumes other than 1 in the
    // sub-item "SurroundVolume".
    void Store(MXmlStore& store);
  };

  // The feature record: a module's constructor and InitializePluginFeatures adjust it,
  // FinalizePluginFeatures and the set-up read it.
  struct MFeatures {
    int m_MinChannels = 1;
    int m_MaxChannels = 8;
    int m_MultiParameterCount = 4;
    uint8_t m_MultiParameterWidth = 0;
    int m_MultiParameterCountOverride = 0;
    int m_LFOCount = 0;
    int m_LFOAutomationThreshold = 2147483647;
    // The count of leading macro controls: their value parameters register in the group
    // -2 (-1 in a sub-plug-in); the later ones in the group of the offset below
    // (MMultiParameter::AddAutomation).
    int m_MultiParameterAutomationLimit = 2147483647;
    // The group offset of the macro controls' parameters from index ...From on (0: none),
    // and the switch that puts them in group 30 at least.
    int m_MultiParameterGroupOffset = 0;
    int m_MultiParameterGroupOffsetFrom = 0;
    bool m_MultiParameterLateGroup = false;
    // The default of a macro control's "GUISameRow" when its stored settings lack the key.
    bool m_MultiParameterSameRow = false;
    // LFOs may take a feedback channel of the plug-in tree as their input; they then store
    // "FeedbackChannel".
    bool m_LFOFeedbackInput = false;
    int m_MIDIControllerCount = 32;
    int m_OversamplingFactor = 1;
    bool m_BandInstance = false;
    bool m_SubSystemsCreated = false;
    bool m_MultiParametersCreated = false;
    bool m_SubPluginFeatures = false;
    bool m_InitialisedAsRoot = false;
    bool m_Initialised = false;
    bool m_RegisterOversampling = true;
    bool m_ParameterLock = true;
    bool m_SurroundCapable = true;
    bool m_PublishMultiParametersOnly = false;
    bool m_ResetOnPreset = false;
    bool m_SleepOnSilence = true;
    bool m_Ceiling = false;
    // Starts as MWindows::DefaultCollapsePluginToolbar (set by the constructor).
  bool m_ToolbarCollapsed = false;
    bool m_SubPluginsPublishMultiParametersOnly = false;
    bool m_NoPhaseSyncStore = false;
    bool m_AGCOffered = true;
    bool m_LimiterOffered = true;
    bool m_AuditionDifferenceOffered = false;
    bool m_PhaseSyncOffered = false;
    bool m_SincOffered = false;
    bool m_GainReport1 = false;
    bool m_GainReport2 = false;
    bool m_ReportGainWhileBypassed = false;
    bool m_ParallelizationOffered = false;
    bool m_MPEMainControllers = false;
    bool m_KeepPopupsOnLoad = false;
    bool m_StoreMultiParameterValuesOnly = false;
    // Per-voice modulation mode: module parameters get modulation processors and the module
    // may be run voice by voice. A sub-plug-in takes it from its host (PrepareSubPlugin).
    bool m_PerVoiceModulation = false;
    // The plug-in is a modular host or one of its modules (at any depth): the modular host
    // sets it on itself and PrepareSubPlugin hands it on, so modules offer the host's wider
    // ranges and switches.
    bool m_ModularHost = false;
    // The macro controls' ranges and mappings are offered for host automation as well.
    bool m_MultiParameterRangesAutomated = true;
  };

  // The global switches; their stored keys belong to the instance settings.
  struct MGlobalSwitches {
    uint8_t m_AGC = 0;
    uint8_t m_Limiter = 0;
    uint8_t m_AuditionDifference = 0;
    uint8_t m_SmartBypass = 1;
    uint8_t m_RandomizerCompensation = 1;
    uint8_t m_ControllersEnabled = 0;
    uint8_t m_NoteControllersEnabled = 0;
    uint8_t m_EnableLatencyReporting = 1;
    uint8_t m_Parallelization = 1;
    uint8_t m_SleepOnSilence = 1;
    uint8_t m_HighResolutionAutomation = 0;
  };

  // Process-wide switches of the company-wide configuration file (255 until loaded).
  static std::atomic<uint8_t> SurroundActivated;
  static std::atomic<uint8_t> AmbisonicsActivated;
  static std::atomic<uint8_t> ConfirmationEnabled;
  static std::atomic<uint8_t> DefaultColorsByType;
  static std::atomic<uint8_t> AllowStyleChangeToFit;
  // Channels of the ambisonics orders 1 to 7.
  static const int AmbisonicsOrderChannels[7];

  // Builds the four engine parameters and the default set-up; the first construction in
  // the process loads the company-wide configuration (once, even when hosts construct
  // instances on several threads at the same time).
  explicit MAudioPlugin(const MPluginCreateParams& params = MPluginCreateParams());
  ~MAudioPlugin() override;
  // [host-thread] The product's plug-in object for the identities of params, owned by the
  // caller (defined by the product, src/product). An MException of the construction is
  // shown ("Could not create plugin ...") and rethrown.
  static MAudioPlugin* CreatePlugin(MPluginCreateParams& params);

  // ---- Feature stages and life --------------------------------------------------------------
  // Base: marks a sub-plug-in; clears surround capability at 2 channels or less, else raises
  // the maximum to 64 with ambisonics activated; a root takes the multiparameter override.
  virtual void InitializePluginFeatures();
  // Base: sizes the surround lists to the maximum channel count (all enabled, volume 1).
  virtual void FinalizePluginFeatures();
  virtual void AfterInitializePlugin() {}
  // Features, the parameter table (not for a band instance), the block size; a root starts
  // recording undo.
  void InitializePlugin() override;
  // Voices, parameter lists and table; a sub-plug-in leaves its host's MIDI list.
  void DestroyPlugin() override;

  // ---- Set-up, latency and channel modes ----------------------------------------------------
  // [host-thread] Nothing while the host rate is below 1. Otherwise takes the busy lock,
  // then the processing lock (both exclusive, waiting) around Setup_Locked; a lock that
  // cannot be entered drops the set-up quietly.
  virtual void Setup();
  // The set-up itself, with both locks held.
  void Setup_Locked() override;
  // Setup, then the latency is computed, remembered and reported to the host.
  void SetupAndUpdateLatency();
  virtual void SetupBasicPlugin() { DestroyVoices(); }
  // [set-up] Backs with memory the rooms of fresh pages that this object's processing can
  // write from its present state, whatever the host's automation then changes: the first
  // write there on the audio thread would wait for the system to hand the page out (behind
  // any other thread's mapping calls), and with no memory left would end the host there.
  // Rooms of features nothing can switch on stay unwritten. Runs at the end of every set-up
  // of a plug-in object (a host's switch-on, a state load, a module made anew), on that
  // thread, and again for the whole tree at each switch-on: each room remembers what it
  // backed, so the second call asks the system for nothing it backed before. Nothing here.
  // Throws MException "Out of memory."
  virtual void PopulateProcessingRooms() {}
  // [main-thread] Makes the bank hand-overs of every module slot in this object's tree that
  // needs new ones (MAudioPluginModular::MModularSubPlugin::PrepareBanks). Nothing here.
  virtual void PrepareBankHandOvers() {}
  // [main-thread] Backs with memory the rooms the audio thread asked for since: a feature
  // switched on while processing (by automation, a modulation) that waits for its room
  // instead of writing fresh pages there. The adapter's timer calls it for every plug-in
  // object of the tree. Nothing here.
  virtual void BackRequestedRooms() {}
  // [set-up] Backs the road's input copies with memory: for the plug-in object a host calls,
  // which may process in place (the modules of a composite host never encode, so theirs
  // stay unwritten). Throws MException "Out of memory."
  void PopulateRoadCopies() const { m_RoadScratch.Populate(); }
  // [audio-thread, lock-free] Returns the processing state of this object and of every one
  // it hosts, at any depth, to what a set-up with the present layout, rate and block size
  // leaves: delay lines, filter, oversampler and limiter states, the gain control, followers
  // and envelopes, voices and held notes, the macro controls' glides, the modulators'
  // phases, detectors and random draws, and the meters' values; pending automation ramps
  // end at their targets and no ramp starts from a value before the reset. The parameters'
  // values, the queued MIDI events and the host's automation points of a block stay, so a
  // block that resets first plays them all. Each object's busy
  // and processing locks are only tried (offline the top object's are waited for, as the
  // road's): false, with nothing reset, when the top object's are held elsewhere (a set-up
  // or a grid change, after which nothing is left to reset), and
  // a hosted object whose locks are held is left to whatever holds them. Allocates nothing,
  // waits for nothing and writes no page processing has not written: a delay ring too long
  // to clear in one block is cleared ahead of the reads and writes of the blocks that follow,
  // which then sound exactly as after a clear at once. Analysers are started again by the
  // editor's next update on the main thread.
  bool ResetProcessingTree();
  // [audio-thread] This object's part of ResetProcessingTree, its locks held: the engine's
  // state, then ResetBasicPlugin. Hosts of modules add their own state and reset each
  // module's tree.
  virtual void ResetProcessing();
  // [audio-thread] The module's part of the reset, its locks held: what its SetupBasicPlugin
  // clears, with the set-up's sizes and rooms as they stand (nothing allocated, nothing
  // waited for). Base: the arpeggiator's voices.
  virtual void ResetBasicPlugin() { MAudioPlugin::DestroyVoices(); }
  // Maximum block = preferred (at least 1), limited to 512, 256 or 128 from 8, 16 or 32
  // main channels on.
  virtual void UpdateMaxBlockSize();
  // Raises a host channel count to the minimum channel count.
  virtual void PostProcessFullChannels(int& channels) {
    if (channels < m_Features.m_MinChannels) channels = m_Features.m_MinChannels;
  }
  // Whether the latency compensation changed and latency-dependent parts must be rebuilt.
  virtual bool UpdateLatencyCompensation() { return true; }
  // Sizes the delay lines and the gain control for the current latency.
  virtual void InitLatencyDependentSubSystems();
  // Writes with relaxed atomic access: a block reads the flag before it tries the locks.
  virtual void PerformDetectSleepOnSilenceAvailable() { MRelaxedStore(m_Features.m_SleepOnSilence, true); }
  virtual void UpdateModularStructures() {
    if (m_Parent) m_Parent->UpdateModularStructures();
  }
  virtual double GetCeiling() { return m_Features.m_Ceiling ? m_CeilingValue : -1.0; }
  // Cancels a pending latency re-report of the processing road (countdown and mark).
  virtual void DisableNeedReportLatency() {
    m_LatencyCountdown = -1;
    m_LatencyReportDue = false;
  }
  // Full latency in host-rate samples (the oversampler is created, not configured).
  int GetFull_Latency();
  // The full latency, or 0 with "EnableLatencyReporting" off.
  int GetLatencyToReportToDAW() { return m_Switches.m_EnableLatencyReporting ? GetFull_Latency() : 0; }
  int GetFull_TailSamples();
  // The latency arithmetic: module / factor, plus the oversampler's share from factor 2 on.
  static int ComputeFullLatency(int moduleLatency, int factor, int oversamplerLatency);
  static int ComputeFullTail(int moduleTail, int factor, int oversamplerTail);
  // [main-thread] The re-report: see MAudioPluginInterface.h. False when reinitialise
  // was asked and the compensation did not change.
  bool ReportLatencyNow(char reinitialise, char force);
  // [any-thread] Bypass := b > 0; an unchanged state does nothing, a change fires the events
  // once. The editor's update never waits (a host's bypass point arrives on the audio
  // thread): a refused one goes with the next block.
  virtual void SetBypass(char b);
  void PostBypassUpdate() override;
  // [any-thread, lock-free] The bypass switch's state, read where the switch keeps it (see
  // m_BypassState).
  bool IsBypassed() const { return MRelaxedLoad(m_BypassState) != 0; }
  void OnBypassChange(MOnNotifyParams& params);
  // Set-up under both locks, the latency report and the panic request.
  void Panic() override;
  void OnLatencyChangeHandler(MOnNotifyParams& params);
  // Attached by a module to a parameter that changes its latency: fires the latency-change
  // notification at once (no sender, no data, so the owner reports it with the next block).
  void OnNotifyLatencyChangeContinuous(MOnNotifyParams& params);
  void OnMaxBlockSizeChangeHandler(MOnNotifyParams&) { UpdateMaxBlockSize(); }

  // ---- Oversampling --------------------------------------------------------------------------
  // Factor in effect: the normal choice, or offline the larger of both, clamped to the list.
  virtual void UpdateOversamplingFactor();
  // [any-thread, lock-free] The factor UpdateOversamplingFactor gives in the mode offline.
  int GetOversamplingFactorFor(char offline) const;
  // [audio-thread] The host's offline or real-time rendering as a block meets it: the flag
  // changes at once (the objects this one hosts take it with the reset that follows, as
  // they take it from a set-up). A mode whose oversampling factor differs from the one in
  // effect is set up on the main thread, as a change of the oversampling choice is (the
  // factor allocates and changes the latency); the blocks until then keep the factor in
  // effect. A post the event queue refuses is made again by the next call. True when the
  // mode changed.
  bool SetOfflineFromProcessing(char offline);
  // Selects the first offered factor not below f on "Oversampling (normal)"; f < 2 and
  // f > 1024 select "1x".
  void SetOversamplingFactor(int factor);
  // Creates the oversampler from factor 2 on; with initialise it is configured (under the
  // processing lock) and its channel states sized and cleared.
  void CreateOversamplingProcessor(char initialise);
  void OnChangeOversamplingFactor(MOnNotifyParams&);
  void OnChangeOversamplingFactorOffline(MOnNotifyParams&);
  int GetOversamplingFactor() const { return m_Features.m_OversamplingFactor; }
  // Null until a factor of 2 or more was in effect.
  MAudioOversampling* GetOversampler();

  // ---- Sub-plug-ins ---------------------------------------------------------------------------
  // Called by a host on a freshly constructed sub-plug-in: shared records, inherited
  // switches, channel mode "Surround", initialisation, chained events, MIDI forwarding.
  void PrepareSubPlugin(MAudioPlugin& sub, char chainLatency);
  // [main-thread] A freshly constructed copy of one of this host's modules made ready as
  // PrepareSubPlugin makes a module (inherited switches, channel mode, initialisation), but
  // tied to nothing of the host: no parent, shared records, events or MIDI forwarding. It
  // stays its own root, so loading a state into it takes only its own locks (a bank's
  // hand-over is made on such a copy).
  void PrepareDetachedCopy(MAudioPlugin& copy);
  // Called by a host's set-up for each sub-plug-in: channels, rate (the host's internal
  // rate), offline flag; runSetup then sets the sub-plug-in up.
  void SetupSubPlugin(MAudioPlugin& sub, char runSetup);
  // Registers a sub-plug-in's entries in this host under prefix.
  void AddSubPluginParameters(MAudioPlugin& sub, MStringT<60> prefix, char unpublish);
  // The module's parameters, then Bypass and the oversampling parameters (registered,
  // not published).
  void AddParameters() override;
  void AddParameters_SubSystems();
  // Rebuilds the parameter table under the root's locks, the automation output held.
  void RequestUpdateParameterSet(char showLog);
  virtual void UpdateParameterSetRecursive() { RequestUpdateParameterSet(0); }
  // Empties the table; true when a sub-system changed its targets (none so far).
  bool UpdateParameterSet() override;
  // Puts extra before the replacement log, then empties the log; with show and a
  // displayed editor, presents it first ("Parameter replacement log", read-only).
  void DisplayMappingChanges(char show, MStringT<60>* extra);
  virtual void GetAudioPluginList(MPointerList<MAudioPlugin, 0>& list) { list.Add(this); }
  // [main-thread] Every plug-in object of the tree under this one, at any depth, each once,
  // this one first: each object lists itself and the plug-ins it hosts (GetAudioPluginList),
  // so the nested hosts' modules are found through their hosts. Allocates.
  std::vector<MAudioPlugin*> GetPluginTree();
  // The objects of this plug-in (not of the plug-ins it hosts) that deferred events reach
  // and that go with it: the plug-in itself; hosts add their slots. A teardown closes them
  // to deferred runs before anything is deleted (MEventProcessor::CloseTargets).
  virtual void GetEventTargets(MPointerList<MEventTarget, 0>& list) { list.Add(this); }
  MAudioPlugin* GetRootPlugin() {
    MAudioPlugin* root = this;
    while (root->m_Parent) root = root->m_Parent;
    return root;
  }

  // ---- Configuration files --------------------------------------------------------------------
  // Reads the company-wide file into the process-wide switches (absent keys: defaults).
  static void LoadGlobalConfigurationForAll();
  // Loads the company-wide file into item; a missing or broken file leaves an empty item
  // named "Configuration".
  static void LoadGlobalConfigurationForAll(MXmlItem& item);
  // The product's "GlobalConfiguration.xml"; byPluginName: the folder named after the
  // plug-in inside the per-user company folder.
  MStringT<60> GetGlobalConfigurationPath(char byPluginName) const;
  void LoadGlobalConfiguration(MXmlItem& item, char byPluginName) const;
  // Writes item as compressed binary XML without its "BandPluginDefaultSettings" items.
  // Errors reach the caller.
  void SaveGlobalConfiguration(MXmlItem& item);

  // The parent's path, " - " and this plug-in's identifier; the identifier alone for a root.
  MStringT<60> GetIDUpToRootPlugin() override;

  // ---- Engine parameters -----------------------------------------------------------------------
  // Owned, never null: "Oversampling (normal)" and "Oversampling (offline)" (entries of
  // MOversamplingFactor::Names), "HQ oversampling" and "Bypass". Held by pointer because
  // the parameter classes themselves name this class.
  using MFactorParameter = MParameterEnumBaseT<MValueStaticStringList>;
  std::unique_ptr<MFactorParameter> m_OversamplingNormal;
  std::unique_ptr<MFactorParameter> m_OversamplingOffline;
  std::unique_ptr<MParameterBool> m_HQOversampling;

  // ---- Per-block state -----------------------------------------------------------------------
  // What the processing road and its modulation plan read and write on every block, on four
  // cache lines of their own (a composite host runs dozens of modules a block, each touching
  // these and little else of its engine): the switches and flags, the features (the ones
  // read per block, from the sleep switch to the gain reports, fall on the second line), the
  // channel layout and block state, the bypass parameter and the processing objects.
  alignas(64) MGlobalSwitches m_Switches;
  uint8_t m_LastBypass = 0;
  // The bypass switch's number itself: m_Bypass stores its state here, so the two reads a
  // module's block makes of it (its host's and its own road's) land on this line instead
  // of the parameter's own, which nothing else of the block touches.
  char m_BypassState = 0;
  char m_Offline = 0;
  // [audio-thread] A mode change's set-up of its oversampling not yet posted.
  bool m_OversamplingSetUpKept = false;
  bool m_AGCInEffect = false;
  bool m_LimiterInEffect = false;
  // [audio-thread] A set-up or a reset since the last block: the next block takes the bypass
  // state it finds without a fade, as the restart's macro controls drive their targets at
  // rest. The module's state was cleared, so there is nothing to fade from, and a switch
  // still on its way when the restart came would otherwise fade out of the fresh state.
  bool m_BypassSettles = true;
  // The LFO section's "Enabled" switch (stored with the LFOs); on once LFOs were created.
  uint8_t m_LFOsEnabled = 0;
  MFeatures m_Features;
  // Some LFO is enabled and has targets (UpdateAnyLFOProcessing).
  bool m_AnyLFOProcessing = false;
  // Some macro control with targets needs per-block work (UpdateAnyMultiParameterProcessing).
  bool m_AnyMultiParameterProcessing = false;
  // [audio-thread] A macro control or an LFO kept work for the next block (a lock it needed
  // was held elsewhere, or the gate refused its editors' update): the next block's planning
  // looks.
  std::atomic<bool> m_ModulationRunKept{false};
  // Per block (PreProcessAudioInitial): the LFOs run on the input, and the macro controls'
  // per-block step and meter read-back are due.
  uint8_t m_LFOsTakeInput = 0;
  uint8_t m_MultiParameterPreProcessing = 0;
  uint8_t m_MultiParameterMeters = 0;
  // The longest block a grid processor or a multiband host hands to Full_Process_Steady: the
  // set-up's answer, 0 where the set-up leaves the module an optional stage of the road to
  // run (two bytes, in the room before the fade: a longer block takes the general road).
  uint16_t m_SteadyFrames = 0;
  float m_BypassFade = 1.0f;
  // Samples until the processing road marks the latency for a re-report; -1: none. When it
  // runs out the road sets m_LatencyReportDue (it never reports itself); the host
  // interface's timer then runs ReportLatencyNow(1, 0) on the main thread for each marked
  // plug-in of its tree, and keeps the mark for its next tick when that answers false.
  std::atomic<int> m_LatencyCountdown{-1};
  int m_FullChannels = 2;
  int m_ProcessingChannels = 2;
  int m_EffectiveChannelMode = 0;
  // The oversampling in effect at the last configuration (1 without oversampling).
  int m_AppliedOversamplingFactor = 1;
  int m_MaxBlockSize = 1024;
  int m_PreviousBlockLength = 0;
  int m_SubBlockStep = 1024;
  int m_ShortStep = 1024;
  int m_SubBlockOffset = 0;
  // The input copies' frames per channel (see m_RoadScratch).
  int m_RoadFrames = 0;
  // Samples the road has run since it last stamped its block time, and how many may run
  // before it stamps again (a 32nd of a second at the internal rate, set at set-up, after
  // which the first block stamps).
  int m_SamplesSinceStamp = 0;
  int m_StampInterval = 0;
  // Where the piece being processed starts in the host's block (MIDI output offsets), and
  // how many samples of the host's block follow it.
  int m_HostPieceOffset = 0;
  int m_HostBlockRest = 0;
  std::unique_ptr<MParameterBool> m_Bypass;
  // The oversampler with its channel states, the four lists of delay lines (pass-through
  // channels, dry path, channels the mode leaves out, audition difference) and the
  // automatic gain control: plugin/MAudioPluginProcessing.h. Never null.
  struct MProcessing;
  std::unique_ptr<MProcessing> m_Processing;
  // Borrowed: the composite plug-in this one is a module of; null for a root.
  MAudioPlugin* m_Parent = nullptr;
  double m_HostSampleRate = 0;
  double m_LastTransportPosition = -1.0;
  // Input copies of the road, sized at set-up for m_RoadFrames samples per channel and
  // written by the road before it reads them (so not at set-up), in pages of their own from
  // the system. Only the channel modes that encode and a host
  // that processes in place need the copies, which most modules of a composite host never
  // make; a heap block would mostly sit on pages the heap had written before.
  class RoadScratch {
   public:
    // The room's size is the one it was reserved with: no count of its own beside it keeps
    // the road's per-block fields on their lines.
    size_t size() const { return static_cast<size_t>(m_Pages.GetBytes()) / sizeof(float); }
    float* data() const { return reinterpret_cast<float*>(m_Pages.Get()); }
    // [set-up] Room for at least count floats (the former room goes when it is shorter).
    // Throws MException "Out of memory." when the system refuses, leaving no room.
    void Reserve(size_t count) {
      if (count <= size()) return;
      m_Pages.Reserve(static_cast<long long>(count * sizeof(float)));
    }
    // [set-up] Backs the room with memory now. Throws MException "Out of memory."
    void Populate() const { m_Pages.Populate(); }

   private:
    MFreshPages m_Pages;
  };
  RoadScratch m_RoadScratch;
  // The arpeggiator; no module of this product creates one, so it stays null (borrowed).
  class MArp;
  MArp* m_Arp = nullptr;
  // The product definition's holder (plugin/MCustomPluginData.h): made by the product's
  // constructor, or empty on demand for the editor's analysers, fed from the feedback buses
  // of the processing-side shared record (plugin/MAudioPluginReports.cpp); null until then.
  struct MCustomPluginData;
  struct CustomPluginDataDeleter {
    void operator()(MCustomPluginData* data) const;
  };
  std::unique_ptr<MCustomPluginData, CustomPluginDataDeleter> m_CustomData;

  MSurroundSettings m_Surround;

  // ---- Set-up state -----------------------------------------------------------------------------
  bool m_InSetup = false;
  int m_ChannelMode = 0;
  int m_ModeChannels = 2;
  int m_PreferredMaxBlockSize = 1024;
  int m_InterpolationBlockSize = 1024;
  int m_InterpolationBlockSize2 = 256;
  double m_CeilingValue = -1.0;
  int m_LastReportedFullLatency = 0;
  // Set by the road when m_LatencyCountdown runs out (see there).
  std::atomic<bool> m_LatencyReportDue{false};
  // [any-thread] Blocks of the processing road that found the busy or processing lock held
  // elsewhere and passed their input through unprocessed.
  std::atomic<int64_t> m_LockedOutBlocks{0};
  // Loads holding this root's locks: a state load of the tree or of one of its objects
  // (PerformStoreAndUpdate), a bank load of a hosted module (MModularSubPlugin::LoadBank).
  // A block they lock out plays silence, not the input: the sound is changing, and the
  // untouched input is far louder than most of it.
  std::atomic<int> m_BankLoadsHolding{0};
  // [audio-thread writes] Blocks (pieces of the host's blocks, Full_Process_Piece) this top
  // object ran so far: a bank move asked for in one is taken at the start of the next
  // (MModularSubPlugin::TakeDueBank).
  std::atomic<uint64_t> m_HostBlocks{0};
  int m_SilenceCountdown = 0;
  bool m_SilenceFinished = false;
  // Borrowed: the host face's information; HostInfoEmpty until a host face attaches, so
  // sub-plug-ins and plug-ins without a host read empty names.
  MAudioPluginHostInfo* m_HostInfo = &HostInfoEmpty;

  // ---- Owned processing objects --------------------------------------------------------------
  // The processing objects themselves (m_Processing) and the automatic gain control's
  // switch lie with the per-block state above.
  // The output limiter (run by the processing road).
  struct LimiterChannel {
    double m_A = 0;
    double m_B = 0;
  };
  double m_LimiterGain1 = 1.0;
  double m_LimiterGain2 = 0;
  double m_LimiterAttack;
  double m_LimiterRelease;
  double m_LimiterFloor = 0;
  MStaticList<LimiterChannel, 0> m_LimiterStates;
  // Half the oversampler's latency counted at the internal rate (0 without oversampling;
  // the factor in effect is m_AppliedOversamplingFactor).
  int m_OversamplingHalfLatency = 0;
  // Raised at once by every touch of a parameter: the registry index in m_Data, the edited
  // value in m_Item.
  MEvent<MOnItemParams<double>> m_OnParameterTouch;

  // ---- Automation output (MAudioPluginAutomationOutput.cpp) ----------------------------------
  // [main-thread] The base's report, then ProcessParameterTouch, even when nothing was
  // reported (no host interface, the guard raised, no change).
  void SendAutomation(int index, double value) override;
  // Raises m_OnParameterTouch at once.
  void ProcessParameterTouch(int index, double value) override;

  // ---- Processing road and sub-block scheduler (MAudioPluginRoad.cpp) -------------------------
  // [audio-thread] One host block: sleep on silence, the busy lock tried, the processing
  // lock, the road, the output clamp to +-100000, the latency re-report countdown. A block
  // longer than the set-up prepared for runs as consecutive pieces of at most that length
  // (the transport moved on for each); a plug-in never set up only clears its outputs.
  void Full_Process(float** inputs, float** outputs, int samples, const MMIDIState& transport);
  // [audio-thread] Full_Process for a block the road's buffers hold.
  void Full_Process_Piece(float** inputs, float** outputs, int samples, const MMIDIState& transport);
  // [audio-thread] The longest block Full_Process hands straight to Full_Process_Piece, with
  // inputs or without; below 1 before the first set-up or for more buses than the road's
  // pointer arrays take. A caller whose outputs are given and whose block is within it may
  // call Full_Process_Piece itself.
  int GetRoadPieceLimit(bool withInputs) const;
  // [host-thread] Set-up: sizes the input copies and the gain-report buffers for the
  // maximum block, so the audio thread never grows them.
  void PrepareRoadBuffers();
  // [audio-thread] Full_Process_Piece for a grid processor's module or a multiband host's
  // band, for a block of 1 to m_SteadyFrames samples whose outputs are given: the transport
  // record, the plan and one sub-block of the whole block under the two lock tries, then the
  // clamp with the first bus's peaks, or no clamp for a caller that clamps itself and wants
  // no peaks (m_OutputLimitByCaller without m_OutputPeaksWanted). A block that needs more (kept
  // automation points, a bypass or its fade, the audition, an input buffer that is also an
  // output, queued MIDI events, automation states, a plan that cuts it, a latency report
  // due, a set-up in between) takes the general steps in the same block.
  void Full_Process_Steady(float** inputs, float** outputs, int samples, const MMIDIState& transport);
  void Full_Process_NoLock(float** inputs, float** outputs, int samples, const MMIDIState& transport);
  void Full_Process_Bypass(float** inputs, float** outputs, int samples, char useDelay);
  void Full_Process_MIDIState(const MMIDIState& transport);
  // [audio-thread] A piece of n samples that found a lock held: its length, for the next
  // piece's transport step where the host gave no position.
  void KeepLockedOutLength(const MMIDIState& transport, int n);
  bool IsFinished(float** inputs, float** outputs, int samples);
  // Channel-mode encoding, sub-blocks cut at automation points and MIDI events, decoding.
  void Full_Process_Blocks(float** inputs, float** outputs, int samples);
  // [host-thread] m_SteadyFrames from the set-up's answers, under the two locks.
  void UpdateSteadyFrames();
  virtual void PreProcessAudioInitial(int samples);
  virtual void PreProcessAudio(float**, float**, int) {}
  // Hands the due MIDI events to ProcessMIDIEvent; returns the usable sub-block length.
  int ProcessesMIDINow(int length, char limitByAutomation);
  // One sub-block of the module; ProcessBypassed: a channel's samples that pass it unprocessed.
  void ProcessAudio(float** inputs, float** outputs, int samples);
  virtual void ProcessBypassed(float*, int, int) {}
  virtual int GetSilenceDetectionSamples() { return 0; }
  virtual bool IsFinishedReady() { return true; }
  // To the host, at the offset inside the host block (offset counts from the current
  // sub-block at the internal rate; between blocks, from the host block's start).
  void GenerateMIDIEvent(int offset, char* bytes) override;
  // Also called for events before the block's locks are tried: relaxed atomic reads of
  // what a set-up writes.
  int64_t EventPosition(int offset) override {
    return static_cast<int64_t>(offset) * MRelaxedLoad(m_Features.m_OversamplingFactor) + MRelaxedLoad(m_OversamplingHalfLatency);
  }
  // The road's block state (sub-block steps, bypass fade, input copies, time stamp) lies
  // with the per-block state above.
  // The first bus's two channels for the channel modes that encode in place (at the
  // internal rate); written before it is read, like the input copies.
  std::vector<float, MUninitializedAllocator<float>> m_StereoScratch;

  // ---- Gain reports and editor updates (MAudioPluginReports.cpp) -------------------------------
  // The editor requests ProcessUpdate carries out; any thread may set them.
  enum : uint8_t { kEditorInvalidate = 0x1, kEditorReinitialise = 0x2 };
  std::atomic<uint8_t> m_EditorRequests{0};
  // Channels whose gain is reported: the main channels, at most this many.
  int m_MeterChannelLimit = 8;
  // One per metered channel: the last reported gain curve, valid for m_Length samples.
  struct GainReport {
    std::vector<float> m_Samples;
    int m_Length = 0;
  };
  std::vector<GainReport> m_GainReports;
  // The curves' buffers, in the same order; what the editor and the meters read.
  MStaticList<float*, 2> m_GainReportBuffers;
  bool ReportsGain() const { return m_Features.m_GainReport1 || m_Features.m_GainReport2; }
  int GetMeteredChannelCount() const { return std::max(0, std::min(m_MainChannels, m_MeterChannelLimit)); }
  // [audio-thread] Start of a sub-block of n samples (only for a plug-in that reports
  // gain): one buffer per metered channel, valid for n samples. Samples beyond the
  // previous length start at 0; earlier ones keep their last values until a report
  // overwrites them. Allocates nothing within the set-up's maximum block.
  void PrepareGainReportBuffers(int samples);
  // [host-thread] Set-up: room for sub-blocks of frames samples.
  void ReserveGainReportBuffers(int frames);
  // [audio-thread] Gain-reduction meter hook after every processed sub-block; nothing here.
  virtual void ProcessMeterGainReduction(int /*channels*/, int /*samples*/) {}
  // [audio-thread] source applied gains[c] (null: no change, 1.0) to channel c over the
  // current sub-block. Each plug-in up the parent chain keeps its own copy; a report longer
  // than the prepared buffers is ignored entirely (not passed on either).
  virtual void ProcessGainReport(MAudioPlugin& source, float** gains, int samples, int channels);
  // [audio-thread] Passed to the parent while this plug-in's editor lock is free; dropped
  // otherwise (the audio thread never waits for the editor).
  virtual void ProcessLevelDetectorReport(MAudioPlugin& source, float** levels, int samples, int channels);
  // [audio-thread] The per-sub-block steps around the module: the gain-report buffers
  // before it, the gain-reduction meter hook and the custom analysers after it;
  // each returns at once when it has nothing to do.
  void ProcessAudio_Prepare(float** inputs, int samples);
  void ProcessAudio_Finish(float** outputs, int samples);
  // The product definition's holder: m_CustomData, with the per-block state above.
  struct MModuleToStore;
  // [main-thread] Makes the custom data (empty slots, analysers not requested) unless it exists.
  MCustomPluginData& GetOrCreateCustomData();
  // ---- Custom-product operations (plugin/MAudioPluginCustom.cpp), main thread -------------
  // Feature set-up: the A/B snapshots sized to "publicmulti" (none when not positive) and
  // zeroed, the oversampling choice ranged by "maxoversampling" (default 8), the editor's
  // resizable switch from "resizable" (default on). Nothing without custom data.
  void InitializeCustomPlugin();
  // The definition's "presetid" elements: each adds its "name" as a preset identifier, its
  // text (1-based macro numbers, comma-separated) as 0-based macro indices and its
  // "Modules" (comma-separated module names) as modules to store. A module name the grid
  // does not hold throws what the lookup throws.
  void FinalizeCustomPlugin();
  // The two selector values follow the A/B choice.
  void CustomUpdateSelectedBValues();
  // The oversampling index "maxoversampling" allows: 0 below 2, else 1 plus the halvings
  // (integer division) that bring it to 3 or less.
  static int CustomMaxOversamplingIndex(int maxOversampling);
  // The engine's oversampling factor := 2 to the holder's oversampling choice (clamped to
  // its range); with setupLatency the latency is set up and reported again, otherwise the
  // factor waits for the next set-up.
  void CustomUpdateOversampling(char setupLatency);
  // For each record: skipped when its presets switch is off and the store's tree is a
  // preset; otherwise the record's module stores itself on the sub-item named by the
  // record's identifier (created when missing), in the store's direction.
  void CustomStoreModules(MXmlStore& store, std::vector<std::unique_ptr<MModuleToStore>>& modules);
  // The public macro controls' values (their edited values: where each stands, also while
  // a glide runs or the control is switched off) into the chosen state's array; while the
  // snapshots are not filled, that array is copied into the other one and they become filled.
  void CustomCopyMultiToAB();
  // Every public macro control whose "Storable" is on takes the chosen state's entry,
  // clamped to its range (a NaN entry leaves it alone), as edited and processing value
  // and recomputed (a state load, notify 0, skips a control that holds it already). Only
  // once all have their values do they run, in order: one with "ControlsMPs", and a
  // randomizing trigger, stay silent; the others announce the change (edited event, queued
  // GUI update) and drive their targets, with notify also announcing their own parameter
  // (the editor's switch; a state load passes 0).
  void CustomCopyABToMulti(char notify);
  // The editor's A/B switch: the live values into the chosen state (both while unfilled),
  // the choice flips, the selector values follow and the newly chosen state is applied.
  void CustomPerformAB();
  // The editor's copy: the chosen state's values, preset folders and names go to the other
  // state; the choice and the macro controls stay.
  void CustomPerformCopyAB();
  // The number of public macro controls the snapshots hold (the arrays' length, at most
  // the macro control count).
  int CustomPublicMultiCount() const;

  // ---- Custom presets (plugin/MAudioPluginCustomPresets.cpp), main thread --------------------
  // A custom preset is a file "<name>.preset" (XML text, root "preset") in the preset folder
  // of its identifier or a folder below it. The empty identifier is the main preset (the
  // public macro controls and the main list of modules); every other identifier is a
  // partial preset over its own macro controls and modules. The current folder and name of
  // each identifier are those of the chosen A/B state. Every operation that takes an
  // identifier throws "Unknown preset ID." for one that is not in the list.
  //
  // The identifier's folder: the documents folder (the shared one when global), the
  // definition's "company" without blanks and control characters, its "name" (the
  // plug-in's visual name when absent), then "@" + id for a partial preset. The first
  // call for the user's folder, while it is missing, creates it and copies the shared
  // folder into it when there is one; a failure of that is shown and the folder is used
  // empty. The user's folder is created when missing ("Could not create path ..."); the
  // shared one belongs to the system and is never created.
  MStringT<60> GetCustomPresetsPath(const MStringT<60>& id, char global);
  // The current name of id in the chosen state; "Internal preset system failure." when the
  // list has no entry for it.
  MStringT<60>& GetCustomPresetName(const MStringT<60>& id);
  // The user's preset file of folder (relative; empty: the preset folder) and name.
  MStringT<60> GetCustomPresetFileName(MStringT<60> folder, MStringT<60> name, const MStringT<60>& id);
  // Fills item with id's preset content: one attribute per covered macro control storable
  // in presets (SaveValue), one child per covered module (their own Store; modules whose
  // presets switch is off are left out of a tree with the preset mark), and for the main
  // preset a "Presets" child holding every partial preset's current folder and name.
  void CustomSavePreset(MXmlItem& item, const MStringT<60>& id);
  // Applies preset content to id's modules and macro controls, with an undo step before
  // it, under the busy lock (so the audio thread passes blocks through meanwhile), a reset
  // with "resetonpreset"; then every parameter goes to the host again and a root plug-in
  // tells the host the preset changed. A locked macro control keeps its value; a missing
  // attribute gives the default. The new positions of the public macro controls go into
  // the chosen A/B state.
  void CustomLoadPreset(MXmlItem& item, const MStringT<60>& id);
  // Writes id's preset file (the folder must exist) and makes it current.
  void CustomSavePreset(MStringT<60> folder, MStringT<60> name, const MStringT<60>& id);
  // Reads id's current preset file and applies it (the file's errors propagate and change
  // nothing). A main preset also sets every partial preset's current folder and name from
  // its "Presets" child ("INIT" in the preset folder when it names none, or names a path
  // that would leave the preset folder); their files are not read.
  void CustomLoadPreset(const MStringT<60>& id);
  // Loads the preset file step places after the current one among the preset files below
  // id's folder (files directly in it first, then natural order; the main preset skips
  // those of partial presets), cyclically; from a current preset not found, the first.
  // Without preset files nothing happens.
  void CustomLoadPresetPrevNext(int step, const MStringT<60>& id);
  // The same for the preset index under tag 0 of the notifying control (the main preset
  // for a control without one; nothing for an index without identifier).
  void CustomLoadPresetPrevNext(int step, MOnNotifyParams& params);
  // An undo step, then every macro control id covers draws a new value (within 0.1 of its
  // value with small); controls that are not randomisable stay.
  void CustomPerformRandom(const MStringT<60>& id, char small);
  // Opens the preset window of id (editor/MCustomPresetEditor.h) over owner, or, while the
  // plug-in's window is visible, closes and deletes it; a hidden one is deleted and a new
  // one opened. A failure is shown over owner.
  void ShowCustomPresets(MControl& owner, const MStringT<60>& id);
  // The editor may be resized ("resizable"); the product state then keeps its size.
  bool m_EditorResizable = true;
  // The editor's size as the product state keeps it (0 until a state or the editor sets it).
  int m_EditorWidth = 0;
  int m_EditorHeight = 0;
  // [audio-thread] End of every sub-block: while analysers are requested, each slot with an
  // analyser or a tuner takes what its feedback bus captured (the analyser the main
  // channels, the tuner the first) and the bus's counts go back to 0, so every stretch is
  // analysed once. Waits for the custom data's lock,
  // which the editor holds only briefly.
  void ProcessCustomAnalyzers();
  // [set-up] Gives every analyser the processing lock and the internal rate, and brings
  // every tuner's string frequencies and frame to it, under the custom data's lock.
  // Nothing without custom data, or without force while analysers are not requested.
  void InitializeCustomAnalyzers(char force);
  // [main-thread] While analysers are requested, under the custom data's lock: repaints
  // the views of every active analyser and every tuner's view.
  void UpdateCustomAnalyzers();
  // [main-thread] The timer's editor step: while the editor is displayed (and the plug-in
  // set up), every LFO's display and the analysers; then a re-initialisation request
  // calls InitializeEditor once and swallows a pending invalidation; else an invalidation
  // request calls InvalidateEditor.
  void ProcessUpdate() override;
  // [main-thread] The plug-in's editor timer: ProcessUpdate while the editor is displayed.
  virtual void OnTimer();

  // The standard plug-in window control: plugin/MPluginWindow.h.
  class MPluginWindow;
  // The plug-in window built from a product's skin: editor/MCustomEditor.h.
  class MCustomEditor;
  // The skin's preset name display: editor/MCustomPresetName.h.
  class MCustomPresetName;
  // Set while a custom editor of this plug-in loads its skin (0 or 1, changed by
  // compare-and-swap): a load that finds it set does nothing.
  std::atomic<int> m_EditorLoading{0};
  // The plug-in's own skin images (files, colourised variants), looked up before the
  // global repository; made on first use, deleted with the plug-in.
  MBitmapRepository& GetBitmapRepository();
  struct BitmapRepositoryDeleter {
    void operator()(MBitmapRepository* repository) const;
  };
  std::unique_ptr<MBitmapRepository, BitmapRepositoryDeleter> m_BitmapRepository;
  // [main-thread] Makes the editor's window control below parent, named name; the caller
  // owns the result. The base makes a plain MPluginWindow on this plug-in; products make
  // their own editors.
  virtual MPluginWindow* CreatePluginWindowObject(MControl& parent, const MStringT<60>& name);

  // ---- Editor side: the plug-in window's life (MAudioPluginWindow.cpp) ---------------------
  // A host adapter opens the editor with CreatePluginWindow, then CreatePluginSystemWindow,
  // the window's SetSystemParent into the host's view, SetPluginWindowDisplayed(true),
  // ActualisePluginWindowSize(true) and the window's Show. Closing only hides it
  // (SetPluginWindowDisplayed(false)): the control tree, the preset window and the analysers
  // stay until DestroyPluginWindow (a host's GUI destruction, DestroyPlugin).
  //
  // Owned: the plug-in's editor control (deleted through its virtual destructor); null while
  // no editor exists.
  MPluginWindow* m_PluginWindow = nullptr;
  // Borrowed: another control the plug-in is shown in (an editor root of its own); whoever
  // sets it clears it before the control goes.
  MControl* m_EditorControl = nullptr;
  // Owned: the custom preset window; null while none is open.
  MWindow* m_CustomPresetWindow = nullptr;
  // Borrowed: the window module whose root control parents the plug-in window (the module
  // of the creation parameters when it is one; null without a GUI).
  MWindowsModule* m_WindowsModule = nullptr;
  // Borrowed: the plug-in lock, taken waiting around the window's set-up and destruction;
  // the registry lock unless something else stands in for it.
  MSynchronizer* m_PluginLock = &m_ParameterLock;
  // A loaded state brought a new stored editor size (m_EditorWidth, m_EditorHeight) that the
  // window has not taken yet.
  bool m_EditorSizePending = false;
  // The plug-in window, else the editor control (null: neither): the owner of the editor's
  // message boxes.
  MControl* GetEditorWindow() const;
  // The plug-in window, else the editor control, while the window-side shared record says
  // the editor is displayed; null otherwise.
  MControl* GetDisplayedWindow() const;
  // [main-thread] Makes and sets up the plug-in window unless there is one: the GUI (false
  // from InitializeMWindows: no window), the window from CreatePluginWindowObject below the
  // window module's root control, then under the plug-in lock its switches, the focus, the
  // style's fit to the screen (a root plug-in whose module keeps its own style settings),
  // its control chain and initialisation; last the stored editor size, at least the
  // window's minimal size. True when a window exists afterwards. Nothing is shown on a
  // failure: an MException (of the editor's construction, or of the lock) leaves no window
  // stored; another exception is reported as "SYSTEM EXCEPTION! ..." and answers false.
  bool CreatePluginWindow();
  // [main-thread] Gives the plug-in window its system window (standalone false: a view for
  // a host's view); nothing when it has one. Call it only after CreatePluginWindow answered
  // true.
  void CreatePluginSystemWindow(char standalone);
  // [main-thread] The host shows (true) or hides the editor. Hiding closes the editor's
  // pop-ups and hides the window and takes its system window away, when it has one; the
  // window itself stays for the next opening.
  void SetPluginWindowDisplayed(char displayed);
  // [main-thread] Sizes the plug-in window from the stored editor size: times the resize
  // factor of the window's style (rounded, ties to even), with atLeastMinimal raised to the
  // window's minimal size, then cut to the main screen. The size is set directly (the layout
  // follows at the next initialisation), the window's minimal size is due again and the
  // pending size is cleared. Nothing without a window or while a stored component is 0 or
  // less (none stored). A stored size of any magnitude stays within the screen.
  void ActualisePluginWindowSize(char atLeastMinimal);
  // [main-thread] Destroys the editor's contents (DestroyEditorContents) and deletes the
  // plug-in window, under the plug-in lock. Never throws.
  void DestroyPluginWindow();
  // [main-thread] Destroys what the editor made outside its control tree, under the plug-in
  // lock: closes the pop-ups, switches the analysers off and deletes the analyser and tuner
  // slots (under the custom data's lock, which the audio thread feeds them under), deletes
  // the custom preset window and makes every macro control forget its controls. Never
  // throws.
  virtual void DestroyEditorContents();
  // [main-thread] The engine's GUI refresh: the parameter controls are refreshed while the
  // plug-in window cannot ask for repaints (so the many changes cost none), then a displayed
  // window is initialised once.
  void SetupGUI() override;

  // ---- Parameter context menu (MAudioPluginParameterMenu.cpp) -------------------------------
  // One entry of a parameter's context menu; a negative id stands for a separator.
  struct MPluginMenuItem {
    MStringT<60> m_Caption;
    MStringT<60> m_Description;
    int32_t m_Icon = -1;  // MStdIcon::Enum
    int32_t m_ID = -1;
  };
  enum : int32_t { kParameterMenuDefault = 1, kParameterMenuHelp = 4 };
  // [main-thread] Appends the entries of registry entry index to list (which owns them):
  // "Default value", then "Help" unless the index names a parameter with an empty help
  // text (an index outside the registry gets both). A host that shows its own context menu
  // offers the same entries. Products may add entries of their own.
  virtual void GetParameterRClickMenu(int index, MList<MPluginMenuItem, 0>& list);
  // [main-thread] Shows the menu of registry entry index as a pop-up over control and carries
  // out the chosen entry; true (the click is consumed). An MException of a parameter or of
  // the help window passes on.
  bool ProcessParameterRClick(int index, MControl& control) override;
  // [main-thread] Carries out the entry id for registry entry index (menu unused): "Help"
  // shows the parameter's help text over the open editor window (the text "0" for an index
  // outside the registry); "Default value" resets the parameter and every parameter linked
  // with it in a ring to their defaults and runs each one's change notification, also when
  // the value did not change (nothing for an index outside the registry). Any other id,
  // negative ones included, does nothing.
  void ProcessParameterRClickMenu(int index, int id, MMenu* menu);

  // ---- Modulation sub-systems (MAudioPluginModulation.cpp) ---------------------------------------
  // Owned lists, made by FinalizePluginFeatures: macro controls, LFOs, MIDI-learn controllers
  // and note controllers (their indexes are their positions), and the optional parameter lock.
  MList<MMultiParameter, 0> m_MultiParameters;
  MList<MLFO, 0> m_LFOs;
  MList<MController, 0> m_Controllers;
  MList<MNoteController, 0> m_NoteControllers;
  std::unique_ptr<MParamLock> m_ParamLock;
  // The section's switches and per-block flags (m_LFOsEnabled, m_AnyLFOProcessing,
  // m_AnyMultiParameterProcessing, m_ModulationRunKept, the plan's three) lie with the
  // per-block state above.
  // A sub-plug-in's LFOs follow its host's side chain (the plug-in then has two inputs).
  bool m_LFOSideChain = false;
  // Stepped macro controls that allow it (GUIAllowSteppedContinous) are made continuous.
  uint8_t m_SteppedAsContinuous = 0;
  // Macro-control pulses (a randomizing trigger's on and off) running now.
  std::atomic<int32_t> m_MultiParameterPulses{0};
  // Macro controls marked advanced (GUIAdvanced) are shown and enabled only while on.
  uint8_t m_AdvancedMode = 0;
  // The sources of the 16 main controllers (MMIDIControllerID values) and their MPE switches.
  int32_t m_MainControllers[16];
  uint8_t m_MainControllerMPE[16] = {};
  // MIDI control state: loading presets leaves the controllers alone; controllers set to any
  // channel follow the channel of the last note-on; held notes of the note controllers.
  uint8_t m_ControllersDoNotLoadFromPresets = 0;
  uint8_t m_ControllersSingleChannel = 1;
  int m_HeldNoteCount = 0;
  int8_t m_LastNoteNumber = 0;
  int m_LastNoteOnChannel = -1;

  // Creation (FinalizePluginFeatures): n of each, owner and index set; see the .cpp.
  void CreateMultiParameters(int n);
  void CreateLFOs(int n);
  void CreateControllers(int n);
  void CreateNoteControllers(int n);
  // Recompute the two activity flags the per-block planning reads.
  void UpdateAnyLFOProcessing();
  void UpdateAnyMultiParameterProcessing();
  void OnUpdateAnyLFOProcessing(MOnNotifyParams&) { UpdateAnyLFOProcessing(); }
  void OnUpdateAnyMultiParameterProcessing(MOnNotifyParams&) { UpdateAnyMultiParameterProcessing(); }
  // Registers the controllers' and note controllers' parameters (the first 32 of each).
  void AddMIDIAutomation();
  // With "publish multiparameters only" only the macro controls stay published.
  void PostProcessParameters() override;
  // True when a macro control, LFO, the parameter lock or a controller targets parameter.
  bool IsParameterAttached(MParameter& parameter) override;
  // Stores or loads the MIDI-learn and note controllers and their switches on the plug-in's item.
  void StoreControllers(MXmlStore& store);
  // [audio-thread] MIDI control: each runs the MIDI processor's own handling first, then
  // drives the MIDI-learn controllers whose source the event is (controller numbers,
  // 128 aftertouch, 129 pitch bend as bend / 2 + 0.5, 130..134 the note sources) and counts
  // the notes held for the note controllers.
  bool ProcessMIDIController(int sampleOffset, double time, char channel, char controller, double value) override;
  void ProcessAftertouch(MMIDINoteParams& params) override;
  void ProcessPitchBend(int sampleOffset, double time, char channel, double value) override;
  void ProcessNote(MMIDINoteParams& params) override;
  // [audio-thread] A note event for the enabled note controllers of its channel (switches,
  // velocities, key positions), and a pitch bend for the key modes while notes are held.
  void ProcessNoteControllers(const MMIDINoteParams& params);
  void ProcessNoteControllersBend(int channel, double bend);
  // [audio-thread] Gives a note controller's target x: a sample-accurate event, the edited
  // value and the report to the host (SendAutomationToHost: no undo step from the audio
  // thread); nothing without a valid target.
  void DriveNoteControllerTarget(MNoteController& controller, double x);
  // [audio-thread] One value 0..1 that the routing found for controller (toggle, trigger or
  // continuous); channel is the event's channel byte, number its controller number.
  void ProcessMIDIController(MController& controller, double value, int channel, int number);
  // [audio-thread] A controller message: every enabled controller whose resolved source is
  // number (128 aftertouch, 129 pitch bend) and whose channel passes gets value.
  void DriveControllers(int channel, int number, double value);
  // Whether a controller set to channel (0 any, 1..16) takes an event of channel byte.
  bool ControllerChannelMatches(int controllerChannel, int channelByte) const;
  // After every registry rebuild: the targets of the macro controls, LFOs, parameter lock,
  // MIDI-learn and note controllers are looked up again by their stored identifiers.
  void UpdatePluginParameterAssociations() override;
  // [main-thread] When the editor loads its definition: every macro control of list (a
  // list of MMultiParameter pointers) loses its title-enable link; then each title enable
  // button, in list order, links the controls around it, walking backwards and then
  // forwards, until a named control of another group (groups compared without their tab
  // prefix, ignoring case). Controls without a name are linked without comparing. A later
  // title control of the same group takes over the controls both reach.
  template <class List>
  void UpdateTitleEnableButtonAssociations(List& list);
  // [audio-thread] The per-block planning of the modulation (PreProcessAudioInitial): which
  // LFO and macro-control steps run, and the sub-block steps. A block after a restart (a
  // set-up's first one among them) runs the macro controls' restarts first, on stack pages
  // it writes over beforehand, so a reset's block touches only pages the first one did.
  void PlanModulationBlock(int samples);
  // [audio-thread] The modulation steps before one sub-block of the module: the phase-sync
  // slots start a new cycle, the LFOs that take the input run, the macro controls' meter
  // read-back and per-block step, the arpeggiator.
  void ProcessModulationBlock(float** inputs, int samples);
  // [audio-thread] A skipped block while asleep: the macro controls' meter read-back and
  // per-block step still run (the arpeggiator with them).
  void ProcessMacroControlsAsleep(int samples);
  // The list row's right click: toggles Bypass; true (handled).
  bool ProcessRClick(MListBox& list) override;
  // [audio-thread] Lets LFOs of one phase-sync slot run in phase (see the .cpp); true when
  // the caller followed a rate that differed from its own.
  static bool SynchronizePhase(MPluginShared& shared, int slot, double& phase, double& rate, int samples);

  // ---- Voices (MAudioPluginVoice.cpp) -----------------------------------------------------------
  // The arpeggiator: m_Arp, with the per-block state above.
  // What instrument-like modules share: the modulation manager their per-voice parameters
  // bind to (borrowed; null when the plug-in has none of its own) and the samples per piece
  // where a voice stage follows a moving parameter piecewise.
  struct MInstrumentSettings {
    MModulationManager* m_ModulationManager = nullptr;
    int m_VoiceStep = 16;
    // The analog drift of modulated parameters: the switch, the global amount (the walk of
    // a parameter moves it by at most Analog drift × amount) and the speed 0..1 (a new
    // random point every half period of 2^(4·speed − 1) Hz).
    bool m_AnalogDrift = false;
    double m_AnalogDriftAmount = 0.5;
    double m_AnalogDriftSpeed = 0;
  };
  // The record every plug-in starts with.
  static MInstrumentSettings DefaultInstrumentSettings;
  // Borrowed: DefaultInstrumentSettings, or a composite host's record that its sub-plug-in
  // takes (PrepareSubPlugin).
  MInstrumentSettings* m_InstrumentSettings = &DefaultInstrumentSettings;
  // Resets the arpeggiator when there is one.
  void DestroyVoices() override;
  // [audio-thread] One voice of this module, as the modular host's voice processor calls it.
  // The base processes nothing and answers 3.
  virtual int ProcessVoice(const MVoiceInfo&, MVoiceData*, float**, float**, int, char) { return 3; }
  // [audio-thread] Try-enters the busy lock (shared): when it is held elsewhere the voice's
  // non-null outputs of every output bus are cleared and 0 returned. Otherwise ProcessVoice
  // runs inside the processing lock (shared, waiting).
  int Full_ProcessVoice(const MVoiceInfo& voice, MVoiceData* data, float** in, float** out, int n, char flag);
  // [audio-thread, lock-free] Voice twins of the stages above: each parameter is read for
  // the voice, per sample when it is voice-modulated (a fixed-size chunk at a time on the
  // stack), else once for the block. Gains are applied in float.
  void ProcessVoiceGain(const MVoiceInfo& voice, MParameterGainT<MValueGainCO>& gain, float** in, float** out, int n,
                        float factor, int maxChannels);
  // A square-law volume v gives the gain v².
  void ProcessVoiceVolume(const MVoiceInfo& voice, MParameterVolumeSqrT<MValueVolumeSqr>& volume, float** in,
                          float** out, int n, char accumulate);
  // Balance-law pan of two channels times the law factor (λ − 1)·|p| + 1 with λ = 10^((L − 6)
  // / 20): a 6 dB law is the plain balance law. Other channel counts pass (or add) unchanged.
  void ProcessVoicePanorama(const MVoiceInfo& voice, MParameterDoubleT<MValuePanorama, double>& pan,
                            MParameterGainT<MValueGainCO>& law, float** in, float** out, int n, char accumulate);
  // The volume (gain v²) and the balance-law pan in one pass; other channel counts only get
  // the volume.
  void ProcessVoiceVolumePanorama(const MVoiceInfo& voice, MParameterVolumeSqrT<MValueVolumeSqr>& volume,
                                  MParameterDoubleT<MValuePanorama, double>& pan, float** in, float** out, int n,
                                  char accumulate);
  // The result goes into wet; a constant mix of 1 leaves it as it is.
  void ProcessVoiceDryWet(const MVoiceInfo& voice, MParameterDoubleT<MValuePercents, double>& mix, float** dry,
                          float** wet, int n, char equalPower);
  // Stereo width of two channels in place (fewer channels: nothing), with the loudness
  // correction c(w) = 0.55 w² − 4.85 w dB for w ≥ 0 and −2.3 w dB below. A voice-modulated
  // width is followed in pieces of the instrument settings' voice step, each piece at the
  // width of its first sample.
  void ProcessVoiceWidening(const MVoiceInfo& voice, MParameterDoubleT<MValueWidening, double>& width, float** data,
                            int n);

  // ---- State store (MAudioPluginState.cpp, MAudioPluginStore.cpp, MAudioPluginLoadLog.cpp) -----
  // The whole state of a plug-in object lives in one MXmlItem, written and read by the same
  // Store functions (the store's direction bit decides). A key is written only when its
  // value differs from what reading assigns to a missing key, so a missing key is the default.
  //
  // The store road, for a root plug-in, a sub-plug-in and a preset alike. Loading takes the
  // busy and processing locks (of the root with kRootLocking, after its parameter lock),
  // raises the automation-output guard, keeps the locked parameters (parameter locks of the
  // plug-in and its root), records the state before it as a whole-state undo step on the
  // root (without resetUndo), stores, forgets held MIDI notes, empties the undo list
  // (resetUndo) and ends with LoadUpdate and LoadUpdateGUI (update; not while an ancestor is
  // storing). Saving takes no lock. A failure inside the store ends it: what was applied
  // stays, the error goes to the load log (GetLoadErrorText), the guard and flags come back.
  // "Could not acquire lock." is the only failure that reaches the caller, with nothing
  // applied.
  void PerformStoreAndUpdate(MXmlStore& store, char resetUndo, char update);
  // The road for a module of a composite plug-in: a preset tree is stored as a host chunk
  // (instance-wide settings included) unless it is being randomized.
  void StoreAndUpdateSubPlugin(MXmlStore& store);
  // StoreMultiParameters with the multiparameter-only feature, else Store.
  void StorePluginSettings(MXmlStore& store) override;
  // [host-thread] After a load of a root that is initialised: set-up, the GUI set-up
  // notifications, a forced latency re-report, the automation sent to the host, and the
  // registry's last reported values brought up to the loaded ones.
  void LoadUpdate() override;
  // Sizes the plug-in window to the loaded state; nothing without a window.
  void LoadUpdateGUI() override;
  // The editor calls it when the host resizes it; the engine keeps nothing.
  void StoreGUISettings() {}
  // The engine's keys: the parameters, "Version", the instance-wide settings (not in a
  // preset), the modulation sections and the advanced settings; reading ends with a panic
  // request and a set-up. Each modulation section catches its own failures and the store
  // goes on with the next; elsewhere an MException ends Store. On a load every such failure
  // goes to the load log.
  void Store(MXmlStore& store) override;
  // Reading: clears the modulation targets and the controller assignments (the MIDI-learn
  // ones not from a preset when they keep their assignments) before a composite host loads
  // its own content. Writing: nothing.
  void StorePrepare(MXmlStore& store);
  // The "LFOs" section: the LFOs' settings, or their targets, and the section's "Enabled".
  void StoreLFOSection(MXmlStore& store, char targets);
  // The state of a plug-in with the multiparameter-only feature: "#", the settings and
  // the macro controls' processing values as one compressed block "MP" of doubles. A tree
  // without "MP" is loaded by Store.
  void StoreMultiParameters(MXmlStore& store, char);
  // The instance-wide settings (channel mode, surround, bypass, switches, oversampling,
  // main controllers). Catches everything: a failure keeps the keys after it as they were.
  virtual void StoreGlobal(MXmlStore& store);
  // "MC1".."MC16" and, with the MPE feature, "MCmpe1".."MCmpe16".
  void StoreMainControllers(MXmlStore& store);
  // The advanced switches, written into presets too; presets do not load the LFO block
  // size and parallelization.
  void StoreAdvancedSettings(MXmlStore& store);
  // Collects a problem of the current load for the shared load-error text (messages
  // separated by an empty line; the first one's title is kept).
  void AddLoadErrorMessage(const MStringT<60>& message, const MStringT<60>& title);
  // Once the outermost load of the tree has ended: shows the new load-error text, then the
  // report of the root's missing resources (emptied after).
  void DisplayStorageLog();
  const MStringT<60>& GetLoadErrorText() const { return m_SharedProcessing->m_LoadErrorText; }
  const MStringT<60>& GetLoadErrorTitle() const { return m_SharedProcessing->m_LoadErrorTitle; }
  // Closes the editor's pop-ups before a load replaces what they show.
  virtual void CloseEditorPopups() {}
  // [main-thread] Prepares the GUI subsystem for this plug-in; false: no GUI (the engine's
  // answer; products override it). The load log calls it before a report is shown.
  virtual bool InitializeMWindows() { return false; }
  // Shows the missing-resources report in the details dialog ("Errors", details open,
  // item "Find") over the plug-in window, else the editor control, else a control of its
  // own that lives for the dialog.
  virtual void ShowStorageLog(const MStringT<60>& report);
  // Shows the problems a load met without stopping (the load-error text under its title)
  // in the details dialog over the same parent.
  virtual void ShowLoadErrors(const MStringT<60>& text, const MStringT<60>& title);
  // The sub-systems' chance to catch up between the settings and the targets of a load.
  virtual void UpdateSubsystemsAfterLoadingBeforeUpdateParameterSet() {}
  bool IsStoring() const { return m_Storing; }
  // The store road's *storing* flag; set while PerformStoreAndUpdate runs on this object.
  bool m_Storing = false;
  // Of a root: the loads running in its tree, and the resources they could not find (one
  // line each; modules that refer to files add them).
  int m_LoadDepth = 0;
  MStringList m_MissingResources;
  // The engine flag *receives MIDI*: the plug-in takes MIDI input although it has audio
  // inputs (the adapters answer the host's MIDI queries with it).
  bool m_ReceivesMIDI = false;
  // The state version written as "Version".
  static constexpr int32_t MVersionInt = 0x10200;
  static constexpr const char* MVersion = "1.2";

  // ---- Optional hooks and their defaults ---------------------------------------------------
  // What modules, the composite hosts and the editor may override; the bodies here are what
  // a plug-in that does not care answers.
  // The empty record m_HostInfo points at until a host face attaches.
  static MAudioPluginHostInfo HostInfoEmpty;
  // Linear factors of the plug-in's own input and output gain that its level meters take
  // into account (1: none).
  virtual float GetMeterInputGain() { return 1.0f; }
  virtual float GetMeterOutputGain() { return 1.0f; }
  // Analysis of the module's own (nothing; no analysis time: -1).
  virtual void StartStopAnalysis(char /*start*/) {}
  virtual double GetAnalysisTime() { return -1.0; }
  // [audio-thread] The voice interface. AllocateVoice with null answers the size of the
  // plug-in's voice data in bytes, else constructs it there and answers the size (0: none).
  virtual int AllocateVoice(MVoiceData* /*data*/) { return 0; }
  virtual bool CreateVoice(const MVoiceInfo&, MVoiceData*) { return true; }
  virtual void ReleaseVoice(const MVoiceInfo&, MVoiceData*) {}
  virtual void StopVoice(const MVoiceInfo&, MVoiceData*) {}
  virtual void RestartVoice(const MVoiceInfo&, MVoiceData*) {}
  virtual void KillVoice(const MVoiceInfo&, MVoiceData*) {}
  // [audio-thread] Before the voices of a block: a pending any-change notification is
  // taken and AnyChangeNotify runs once.
  virtual void ProcessVoicesBefore(int /*samples*/) {
    if (TakePendingChange()) AnyChangeNotify();
  }
  // Sample files the plug-in needs or misses (appended to list; nothing here).
  virtual void GetRequiredFileList(MStringList& /*list*/) {}
  virtual void GetMissingFileList(MStringList& /*list*/) {}
  // Loads a sample into the named target; false: not handled.
  virtual bool SelectSample(const MStringT<60>& /*target*/, const MStringT<60>& /*path*/) { return false; }
  // Points missing files at the found paths (old path -> new path); answers how many were
  // relocated (0 here).
  virtual int RelocateMissingFiles(MHashMapStringToString& /*found*/, MProgressWindowOrBar& /*progress*/) {
    return 0;
  }
  // Finds which parameters a macro control or controller may target (nothing here).
  virtual void DetectAssignable() {}
  // [main-thread] While the editor is displayed: its control tree initialised anew.
  virtual void InitializeEditorAndDetectMinimalSize();
  // [main-thread] While the editor is displayed (GetDisplayedWindow): a repaint request, or
  // the (re)initialisation of its control tree. Nothing while it is closed or hidden.
  void InvalidateEditor() override;
  void InitializeEditor() override;
  // [main-thread] The plug-in's item in a list of plug-ins: the visual name on one line,
  // centred vertically; a bypassed plug-in's item shows in state 2 (switched off).
  MContent GetContent(MListBox& list, MListItemState::Set state) override;
  // [main-thread] Editor construction steps (nothing here; no extra meters, no help text).
  virtual void FinishCreateEditorContents() {}
  virtual MStringT<60> GetAdditionalMetersHelpMessage() { return MStringT<60>(); }
  virtual void CreateAdditionalMeterItems() {}
  virtual void FinishCreateMeters() {}

  // ---- Place in a host of sub-plug-ins -------------------------------------------------------
  // Raised when the plug-in's name inside its host changes; the host's slot listens.
  MEvent<MOnNotifyParams> m_OnRename;
  // The plug-in's position in its owner's list of sub-plug-ins (set by the owner's set-up);
  // -1 outside a host.
  int m_IndexInOwner = -1;
  // A multiband host's band instance: its band (0-based; -1 outside a multiband host) and
  // its band mask, the set of band numbers it stands for (all bits: every band).
  int m_BandIndex = -1;
  uint32_t m_BandMask = 0xFFFFFFFFu;

 private:
  void SetupLockedChannels();
};

template <class List>
void MAudioPlugin::UpdateTitleEnableButtonAssociations(List& list) {
  constexpr int kTitleEnableButton = 17;
  const int count = list.GetCount();
  for (int i = 0; i < count; ++i) list[i]->m_ActiveControls.m_EnablingMultiParameter = nullptr;
  for (int t = 0; t < count; ++t) {
    auto* title = list[t];
    if (title->m_GUIEditorMode2 != kTitleEnableButton) continue;
    const MStringT<60> group = title->GetGroupWithoutTabs();
    // Whether the control at i still belongs to the title's group (and is linked).
    auto link = [&](int i) {
      auto* control = list[i];
      if (!control->m_Name.IsEmpty()) {
        const MStringT<60> other = control->GetGroupWithoutTabs();
        if (other.GetLength() != group.GetLength() ||
            (group.GetLength() > 0 && MStringT<60>::CompareStrings(other, 0, group, 0, 2147483647) != 0))
          return false;
      }
      control->m_ActiveControls.m_EnablingMultiParameter = title;
      return true;
    };
    for (int i = t - 1; i >= 0 && link(i); --i) {
    }
    for (int i = t + 1; i < count && link(i); ++i) {
    }
  }
}

// Keeps the registry from being initialised while it lives (the engine's parameters are
// registered at the end, in one go) and restores the previous state when it ends, also when
// an exception passes.
class MAudioPluginAvoidInitializeParameters {
 public:
  explicit MAudioPluginAvoidInitializeParameters(MAudioPluginBase& plugin);
  ~MAudioPluginAvoidInitializeParameters();
  MAudioPluginAvoidInitializeParameters(const MAudioPluginAvoidInitializeParameters&) = delete;
  MAudioPluginAvoidInitializeParameters& operator=(const MAudioPluginAvoidInitializeParameters&) = delete;
  // Whether initialisation was already suppressed when the guard began.
  bool WasSuppressed() const { return m_WasSuppressed; }

 private:
  MAudioPluginBase& m_Plugin;
  bool m_WasSuppressed;
};
