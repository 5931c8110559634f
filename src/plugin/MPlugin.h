#pragma once
// MPlugin: the format-neutral root of every plug-in object (the product, each effect
// module and each band inside it). It owns the plug-in's identity and names, the list of
// its GUI parameters (in creation order, which is the order of storing and of host
// registration), its processing, busy and editor locks, and the storage entry points.
// MAudioPluginBase (MAudioPluginBase.h) adds the audio and host side.
//
// Locks: the processing lock and the busy lock are MLocks (recursive), members of the
// plug-in object, so they live exactly as long as it; the editor lock guards the editor's objects against the audio thread's meter updates and is taken
// on its own. The lock order of whole-plug-in operations is in MAudioPluginBase.h.
#include <atomic>
#include <cstdint>
#include <memory>

#include "gui/lists/MListBox.h"
#include "io/MXmlStore.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"
#include "presets/MPresetBase.h"

class MParameterGroup;
class MParameterWithGUI;
class MModule;

// What a format adapter hands the new plug-in: its module (borrowed, may be null in
// tests) and two identity strings.
struct MPluginCreateParams {
  MModule* m_Module = nullptr;
  MStringT<60> m_Identity;
  MStringT<60> m_Identity2;
};

// The feedback channels of a plug-in tree: 16 buses into which the modules of a modular
// host send their first output, and which the engine's custom analysers (and the LFOs'
// audio followers) take. Bus i feeds analyser slot i.
//
// Protocol, all on the audio thread that processes the tree:
//   writer  Initialize(n, channels) on the bus; true: overwrite the n samples of each
//           channel, false: add to them (an earlier send of this sub-block held more)
//   reader  takes a bus whose m_Pending is above 0 (m_Pending samples of each of the
//           m_Channels), then sets m_Pending and m_Second to 0
// Reserve (set-up and grid analysis, with the audio thread kept out) sizes the arrays a
// bus owns, so that sends within the reserved size never allocate.
struct MPluginFeedbackState {
  static constexpr int kBusCount = 16;
  // One channel of a bus: the samples (the bus's own array, or a buffer a test lends).
  struct Channel {
    float* m_Samples = nullptr;
    int64_t m_Reserved = 0;
  };
  struct Bus {
    Bus() = default;
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
    ~Bus();
    // [audio-thread] A send of samples x channels: false when the bus holds more samples
    // than this send in as many channels (the sender adds); otherwise the bus now holds
    // samples x channels (grown only beyond what Reserve made) and the sender overwrites.
    bool Initialize(int samples, int channels);
    // [set-up] Room for samples x channels; a bus whose arrays had to move is emptied.
    void Reserve(int samples, int channels);
    // Whether Reserve(samples, channels) would change nothing: a send of that size needs
    // no room it lacks.
    bool IsReserved(int samples, int channels) const;

    // Samples held (0: empty) and channels held.
    int m_Pending = 0;
    int m_Second = 0;
    // The channels held, pointing into m_Storage after a send.
    MStaticList<Channel, 0> m_Channels;

   private:
    struct Array {
      float* m_Data;
      int32_t m_Capacity;
    };
    // Grows channels 0 .. channels - 1 of the storage to samples floats (a power of two from
    // 3 on); true when an array moved.
    bool Grow(int samples, int channels);
    // Owned, one per channel ever sent.
    MStaticList<Array, 0> m_Storage;
  };

  MPluginFeedbackState() = default;
  MPluginFeedbackState(const MPluginFeedbackState&) = delete;
  MPluginFeedbackState& operator=(const MPluginFeedbackState&) = delete;
  virtual ~MPluginFeedbackState() = default;

  Bus m_Buses[kBusCount];
};

// What a composite plug-in shares with its sub-plug-ins. Owns its feedback state.
struct MPluginShared {
  MPluginShared() = default;
  MPluginShared(const MPluginShared&) = delete;
  MPluginShared& operator=(const MPluginShared&) = delete;
  ~MPluginShared() { delete m_Feedback; }

  // Created on demand by MAudioPluginBase::InitFeedback; null before.
  MPluginFeedbackState* m_Feedback = nullptr;
  // Every identifier replacement made while reading older settings, one per line.
  MStringT<60> m_ReplacementLog;
  // Set-up and editor side of the engine: the root's channel mode is mid/side; the editor
  // window is displayed.
  uint8_t m_MidSide = 0;
  uint8_t m_WindowDisplayed = 0;
  // Voices are processed without taking the plug-in's locks: analog drift is then off.
  uint8_t m_VoicesWithoutLocks = 0;

  // ---- LFO side ---------------------------------------------------------------------------
  // One phase-synchronisation slot: the first LFO of a group to run in a block publishes its
  // phase and rate, the others follow (MAudioPlugin::SynchronizePhase). The audio threads
  // of every instance sharing the record write the slots, so each field is an atomic, read
  // and written relaxed: a slot is a best-effort meeting point, never a lock.
  struct PhaseSyncSlot {
    std::atomic<uint8_t> m_Published{0};
    std::atomic<int32_t> m_Counter{0};
    std::atomic<int32_t> m_PublicationMark{0};
    std::atomic<double> m_Phase{0};
    std::atomic<double> m_NextPhase{0};
    std::atomic<double> m_Rate{0};
  };
  PhaseSyncSlot m_PhaseSync[4];
  // Set when a slot was written since the last block's reset: a reset after the one that
  // followed the last write changes nothing, so blocks without synchronised LFOs skip it.
  std::atomic<uint8_t> m_PhaseSyncWritten{0};
  // Longest sub-block while LFOs or macro controls move parameters, in real time and offline.
  int32_t m_MaxLFOBlockSize = 32;
  int32_t m_MaxLFOBlockSizeOffline = 2048;
  // What the product gives its sub-plug-ins: LFOs and macro controls.
  int32_t m_SubPluginLFOCount = 4;
  int32_t m_SubPluginMultiParameterCount = 32;
  // The load log of the running load of the root: messages separated by an empty line,
  // and the title that came with the first one.
  MStringT<60> m_LoadErrorText;
  MStringT<60> m_LoadErrorTitle;
  // Messages were added that the end of the load has not shown yet.
  uint8_t m_LoadErrorPending = 0;
  // "Version" of the last loaded state; 0 when it had none.
  int32_t m_LoadedVersion = 0;
  // The "Sinc" and phase-synchronisation switches.
  uint8_t m_Sinc = 0;
  uint8_t m_SynchronizePhase = 0;

  // ---- Product features ------------------------------------------------------------------
  // What a product definition switches on for the module families inside it; the modules
  // read their family's fields when they set up their own features. Byte-wide flags keep
  // the low 8 bits of the stored number.
  struct MFeatureFlags {
    uint8_t m_OscAutomateStepSequencer = 0;
    uint8_t m_OscAutomateCustomShape = 0;
    uint8_t m_OscAutomateTransform = 0;
    uint8_t m_OscAutomateShapeHarmonics = 0;
    uint8_t m_OscAutomateHarmonics = 0;
    uint8_t m_ModulatorAutomateShape = 0;
    int32_t m_ModularExMods = 1;
    int32_t m_ModularExMPs = 0;
    uint8_t m_FreeformEqAutomateShape = 0;
    uint8_t m_DynamicsAutomateCustomShape = 0;
    uint8_t m_DynamicsAutomateEq = 0;
    uint8_t m_HallquiverAutomateTaps = 0;
    uint8_t m_HallquiverAutomateMPRanges = 0;
    uint8_t m_SquashforgeAutomateMPRanges = 0;
    uint8_t m_SquashforgeAutomateFollowerEq = 0;
    uint8_t m_SquashforgeAutomateFollowerTransform = 0;
    int32_t m_SquashforgeModulators = 0;
    int32_t m_HallquiverModulators = 0;
    uint8_t m_SpectralDynamicsAutomateShapes = 0;
    uint8_t m_TransientAutomateShapes = 0;
    uint8_t m_TransformerAutomateShapes = 0;
    // Every field from the root attribute of its name; an absent one takes its default.
    void Load(MXmlItem& root);
  };
  MFeatureFlags m_FeatureFlags;
  // The two smart-interpolation settings ("smartinterpolation" of a product definition).
  int32_t m_SmartInterpolation1 = 32;
  int32_t m_SmartInterpolation2 = 32;
};

// A plug-in is also a list row (MListBoxItem), so that lists of plug-ins can show them: the
// row's content is the plug-in's to supply (MAudioPlugin shows its visual name).
class MPlugin : public MPresetBase, public MListBoxItem {
 public:
  enum Flag : uint16_t {
    kFlag10 = 0x10,
    kRootLocking = 0x40,          // a state load takes the root plug-in's locks
    kSubPlugin = 0x80,            // a module or band inside another plug-in
    kMayTakeHostShared = 0x200,   // a host may hand this sub-plug-in its shared record
  };
  static constexpr uint16_t kDefaultFlags = 0x210;

  // Without creation parameters: no module and an empty identity (parameters' own tests).
  MPlugin() : MPlugin(MPluginCreateParams()) {}
  // Sets the names from the creation identity. Throws only what allocation throws;
  // completed members are destroyed on the way out.
  explicit MPlugin(const MPluginCreateParams& params);
  ~MPlugin() override;

  // ---- Virtual interface, with the base behaviour ---------------------------------------
  // [main-thread] Builds what the plug-in needs after construction (nothing here).
  virtual void InitializePlugin() {}
  // [main-thread] Before destruction: empties the GUI parameter list (the parameters are
  // members of their owners and are not destroyed).
  virtual void DestroyPlugin();
  virtual void AnyChangeNotify() {}
  // Marks the settings item with "#" (saving) or reads the mark (loading), then stores
  // every parameter with the stored flag, in list order.
  virtual void Store(MXmlStore& store);
  virtual void StoreCustomPluginBaseSettings(MXmlStore& store) { Store(store); }
  // [main-thread] After a state load: bring processing (LoadUpdate) and the editor
  // (LoadUpdateGUI) up to date. Nothing here; every plug-in class of the engine overrides them.
  virtual void LoadUpdate() {}
  virtual void LoadUpdateGUI() {}
  virtual void StorePluginSettings(MXmlStore& store) { Store(store); }
  // Stores the group and the parameters of its section (up to the next section-starting
  // tab or top-level group). False, storing nothing, when the group is not in the list.
  virtual bool StoreGroup(MParameterWithGUI& group, MXmlStore& store);
  // [main-thread] Gives group, one of this plug-in's that offers presets of its own
  // (MParameterGroup::OfferPresets), its preset manager when first asked for (the group
  // owns it); nothing here, so such a group has none.
  virtual void MakeGroupPresetManager(MParameterGroup&) {}
  virtual MStringT<60> GetCurrentPresetName() const { return MStringT<60>(); }
  virtual MStringT<60> GetPluginNameVisual() { return m_NameVisual; }
  virtual void InvalidateEditor() {}
  virtual void InitializeEditor() {}

  // ---- GUI parameter list ----------------------------------------------------------------
  // [main-thread] Appends a parameter (borrowed: parameters are members of their plug-in
  // or module and live as long as it).
  void AddParameterToList(MParameterWithGUI& parameter) { m_Parameters.Add(&parameter); }
  int GetGUIParameterCount() const { return m_Parameters.GetCount(); }
  // The GUI list's size (MAudioPluginBase's GetParameterCount is the published count).
  int GetParameterCount() const { return m_Parameters.GetCount(); }
  MParameterWithGUI& GetParameter(int index) const { return *m_Parameters[index]; }
  MPointerList<MParameterWithGUI, 0>& GetGUIParameters() { return m_Parameters; }

  // Sets or clears the any-change notification flag of every GUI parameter.
  void SetAnyChangeNotifyToAll(char on);
  // Whether the creation identity contains "MKolvrane" (any case).
  bool IsMKolvrane() const;
  // The identity becomes the plug-in identifier and the four further names (the visual
  // one among them); second goes into the second identity string.
  void InitializePluginID(MStringT<60> identity, MStringT<60> second);
  // The first of the four names, and the visual one (GetPluginNameVisual).
  void SetShortName(const MStringT<60>& name) { m_NameShort = name; }
  void SetVisualName(const MStringT<60>& name) { m_NameVisual = name; }
  // The legacy identity: the long and the module name, which older hosts and settings know
  // the plug-in by (the identity until a constructor renames them).
  void SetLegacyID(const MStringT<60>& name) {
    m_NameLong = name;
    m_NameModule = name;
  }
  const MStringT<60>& GetLegacyID() const { return m_NameLong; }

  // [audio-thread, lock-free] The any-change notification pending after set-up or a
  // processing change of a parameter that asks for it; the block start turns it into one
  // AnyChangeNotify.
  void MarkPendingChange() { m_PendingChange.store(true, std::memory_order_relaxed); }
  // [audio-thread, lock-free] Clears the mark; true when it was set. A plain read first, so
  // a block without a mark does no read-modify-write.
  bool TakePendingChange() {
    return m_PendingChange.load(std::memory_order_relaxed) && m_PendingChange.exchange(false, std::memory_order_relaxed);
  }
  bool IsPendingChange() const { return m_PendingChange.load(std::memory_order_relaxed); }

  bool HasPluginFlag(uint16_t flag) const { return (m_PluginFlags & flag) != 0; }
  void SetPluginFlag(uint16_t flag, bool on) {
    m_PluginFlags = static_cast<uint16_t>(on ? (m_PluginFlags | flag) : (m_PluginFlags & ~flag));
  }
  bool IsSubPlugin() const { return HasPluginFlag(kSubPlugin); }

  MLock& GetProcessingLock() { return m_ProcessingLock; }
  MLock& GetBusyLock() { return m_BusyLock; }
  MLock& GetEditorLock() { return m_EditorLock; }
  const MPluginCreateParams& GetCreateParams() const { return m_CreateParams; }
  const MStringT<60>& GetPluginID() const { return m_PluginID; }
  const MStringT<60>& GetSecondID() const { return m_SecondID; }

  // Raised (deferred, once) at the end of every set-up.
  MEvent<MOnNotifyParams> m_OnNotify;
  // Eight free slots for objects the owner tags onto the plug-in.
  MTagSet<8> m_Tags;
  MPluginShared m_Shared;
  // Borrowed: the shared record the editor side and the processing side use; both are
  // this plug-in's own until a host makes it a sub-plug-in.
  MPluginShared* m_SharedWindow = &m_Shared;

 protected:
  uint16_t m_PluginFlags = kDefaultFlags;

 private:
  MPointerList<MParameterWithGUI, 0> m_Parameters;
  MLock m_EditorLock;

 public:
  // What every block reads, on one cache line of its own: the processing side's shared
  // record, the change mark and the two locks the road tries.
  alignas(64) MPluginShared* m_SharedProcessing = &m_Shared;

 private:
  std::atomic<bool> m_PendingChange{false};
  // Tried by every block the road runs, both of them: side by side in the object, so a
  // block's tries touch the plug-in's own lines instead of two heap blocks of their own.
  MLock m_ProcessingLock;
  MLock m_BusyLock;
  MPluginCreateParams m_CreateParams;
  MStringT<60> m_PluginID;
  MStringT<60> m_NameShort;
  MStringT<60> m_NameLong;
  MStringT<60> m_NameVisual;
  MStringT<60> m_NameModule;
  MStringT<60> m_SecondID;
};
