#pragma once
// MParameter: the base of every plug-in parameter, the one object that host automation,
// the editor's controls, the settings and preset store and the modulation system address.
// It speaks ratios (0 to 1) to the host and the engine, keeps the stable identifier and
// the help text, carries the flags that tell the engine how to treat it, and owns the six
// events through which changes reach the engine and the editor.
//
// MParameterWithGUI adds the display name (with any section prefix), an alternative name,
// a tag set (made with its first tag), presentation settings and the editor control; every
// concrete parameter class derives from it.
//
// How the engine drives a parameter: construction with default fields; the class's setter
// calls Initialize (name, identifier, help, owner); the engine registers it under a section
// name and attaches it; host automation arrives through SetParameterEdited and, at the
// right sample, SetParameterProcessing; editor changes arrive through the change handler
// (NotifyChanged); Store runs for state and preset saving and loading.
//
// Settings attribute names: "#" and the identifier; settings written before that form
// (their item has no "#" = 1 marker) are read under "parameter" and the identifier.
//
// Threads: a parameter takes no locks. SetParameterProcessing runs on the audio thread
// under the engine's processing lock; SetParameterEdited and Store under the locks the
// engine takes for them. Editors are refreshed only through the deferred actualise event,
// which the global event queue runs on the main thread.
#include <cstdint>
#include <memory>

#include "gui/core/MControl.h"
#include "io/MXmlStore.h"
#include "kernel/MEvent.h"
#include "kernel/MString.h"
#include "plugin/MAudioPlugin.h"

class MStringSet;
class MValue;
class MModulationProcessor;

class MParameter : public MEventTarget {
 public:
  // Flags, from the lowest bit. Defaults after construction: kDefaultFlags.
  enum Flag : uint32_t {
    kAutomationEvent = 0x1,        // copied into the automation events the engine schedules
    kDiscrete = 0x2,               // host and editor changes apply at once, unsmoothed
    kUnlisted = 0x4,               // skipped by the engine's bulk registration
    kListed = 0x8,                 // taken by the engine's bulk registration
    kPublic = 0x10,                // offered to the host
    kAttached = 0x20,              // registered and initialised by the engine
    kAnyChangeNotification = 0x40, // a processing change asks the owner for AnyChangeNotify
    kModuleFlag80 = 0x80,          // cleared by LFO, multiband and some module set-ups
    kEditorFlag100 = 0x100,        // cleared when the text parameter creates its editor
    kEnabled = 0x400,              // the editor control is enabled
    kModuleFlag4000 = 0x4000,      // set by one module's set-up
    kStored = 0x8000,              // takes part in settings and presets
    kStoredInPresets = 0x10000,    // off: skipped when a preset tree is stored
    kTouchForwarding = 0x20000,    // registered editors forward their touches
    kChangeForwarding = 0x40000,   // registered editors call the change handler
    kReportedToHost = 0x80000,     // the engine reports edited ratios to the host
    kModulatable = 0x100000,       // modulation is enabled (double parameters)
    kAlternativeName = 0x200000,   // GetParameterName(true) gives the alternative name
    kAlwaysWritten = 0x400000,     // a group store passes each member's own flag as force
    kKeepLastCharacter = 0x800000, // identifier stripping keeps the last character
    kKeepSecondToLastCharacter = 0x1000000,
  };
  static constexpr uint32_t kDefaultFlags = 0x4f85d8;

  MParameter() = default;
  // Destroys the events (removing the handlers others placed in them) and, through
  // MEventTarget, removes this parameter's handlers from the controls' events.
  ~MParameter() override = default;

  // ---- Virtual interface, with the base behaviour ------------------------------------------
  // 1 for the base and the double parameters.
  virtual int GetParameterType() { return 1; }
  // The value object, or null (borrowed: the parameter owns it).
  virtual MValue* GetValue() { return nullptr; }
  // The help text (GetHelp); a macro control's parameter answers its own.
  virtual MStringT<60> GetHelpMessage() { return GetHelp(); }
  // [audio-thread] With the any-change notification flag, marks the owner for one
  // AnyChangeNotify at the next block; then fires the processing event at once. Returns
  // whether a handler ran. The ratio is the subclasses'.
  virtual bool SetParameterProcessing(double ratio);
  // Queues the actualise event on the global queue, once until it has run (not while a
  // QuietEdits lives on the calling thread); true.
  virtual bool SetParameterEdited(double ratio);
  virtual double GetParameterProcessing() { return GetParameterEdited(); }
  virtual double GetParameterEdited() { return 0; }
  virtual void InitializeByEdited() {}
  virtual void CopyValueToPrevious() {}
  virtual double GetParameterDefaultValue() { return 0.5; }
  // 0: continuous.
  virtual int GetParameterValueCount() { return 0; }
  virtual void EnsureRange() {}
  virtual void GenerateRandomSettingsSmart() {}
  virtual void GenerateRandomSettings() {}
  virtual bool SetGain(double) { return false; }
  // Borrowed, or null without modulation.
  virtual MModulationProcessor* GetModulationProcessor() { return nullptr; }
  // Borrowed, or null when no macro control drives the parameter.
  virtual MAudioPlugin::MMultiParameter* GetMultiParameter() const { return nullptr; }
  virtual MStringT<60> GetParameterName(char alternative);
  virtual bool HasParameterIDForHost() { return false; }
  virtual MStringT<60> GetParameterIDForHost(char) { return MStringT<60>(); }
  virtual MStringT<60> GetParameterValueText() { return GetParameterValueTextFrom01(GetParameterEdited()); }
  virtual MStringT<60> GetParameterValueTextFrom01(double) { return MStringT<60>(); }
  // The text's leading number taken as the ratio (host text may be anything: no number
  // gives 0).
  virtual double ParseParameterValueText(const MStringT<60>& text) { return text.GetDouble(); }
  virtual MStringT<60> GetParameterUnitsName() { return MStringT<60>(); }
  // Saves or loads the parameter; force writes even a default and strips the identifier.
  virtual void Store(MXmlStore&, char) {}

  // ---- Engine and editor side ----------------------------------------------------------------
  // When force is set, or the parameter is discrete or not attached, the processing value
  // follows the edited one at once; otherwise the start-automation event lets the engine
  // smooth the change. Then the edited event (edited) and, deferred, the actualise event.
  void NotifyChanged(char edited, char force, char actualise);
  // [main-thread] What an editor control calls on every change.
  void OnParameterChangeHandler(MOnNotifyParams&) { NotifyChanged(1, 0, 1); }
  // [main-thread] A module asks for the parameter's preparation by its editor. The editors
  // here prepare every parameter they show the same way, so the request marks nothing and
  // changes nothing: no flag, value or event, and no editor refresh.
  void EnablePrepareGUI() {}
  // [main-thread] Forwards a control's touch (gesture begin or end) to the touch event.
  void OnParameterTouchHandler(MOnSystemEventParams& params) { m_OnTouch.ExecuteImmediately(params); }
  // [main-thread] Connects an editor control: its changes and touches come here (as the
  // forwarding flags allow), the actualise event refreshes it, and the control's tag set
  // holds this parameter under "PARA" (first free or "PARA" slot from slot 2 on, modulo 16).
  void RegisterEditor(MControl& control);
  // The parameter a control edits, found under "PARA" in the order RegisterEditor places
  // it (slot 2 first, then 3 to 15, then 0 and 1); null for a control never registered.
  static MParameter* GetParameterByControl(MControl& control);
  // "section - name"; a section ending in "- " takes the name directly; an empty side gives
  // the other.
  static MStringT<60> AppendSectionName(const MStringT<60>& section, const MStringT<60>& name);
  // AppendSectionName(section, name) added to set (MStringSet::Add), made there from the two
  // pieces directly: the registry stores every entry's identifier so. Throws as Add.
  static const char* StoreSectionName(MStringSet& set, const MStringT<60>& section, const MStringT<60>& name);

  // The help text Initialize gave; empty when none was given.
  const MStringT<4>& GetHelp() const;
  // [main-thread] Sets the help text. An empty text on a parameter without one keeps it
  // without its rarely used fields' block; any other text makes the block (std::bad_alloc).
  void SetHelp(const MStringT<60>& help);

  // Borrowed: the next parameter of the ring of parameters linked with this one (the last
  // points back to the first); null while unlinked. Resetting one to its default resets
  // the whole ring.
  MParameter* GetNextLinked() const { return m_Rare ? m_Rare->m_NextLinked : nullptr; }
  // [main-thread] Links next (borrowed) after this one; null unlinks. Null on a parameter
  // without its rarely used fields' block keeps it without one; any other makes the block
  // (std::bad_alloc).
  void SetNextLinked(MParameter* next);

  // [any-thread] While one lives on a thread, the edited values set there queue no
  // actualise event: a caller that sets many parameters at once from the audio thread (a
  // bank taken at a block boundary), where the queue has room for a few entries only,
  // refreshes their editors itself afterwards.
  class QuietEdits {
   public:
    QuietEdits() { ++Depth(); }
    ~QuietEdits() { --Depth(); }
    QuietEdits(const QuietEdits&) = delete;
    QuietEdits& operator=(const QuietEdits&) = delete;
    static bool IsActive() { return Depth() > 0; }

   private:
    static int& Depth() {
      static constinit thread_local int depth = 0;
      return depth;
    }
  };

  bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
  void SetFlag(uint32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }

  // ---- Fields -------------------------------------------------------------------------------
  // The registration number and the flags sit in the tails of the inline events declared
  // before them ([[no_unique_address]] for that; see MHandlerList), which were 8 bytes of
  // padding.
  // Deferred: the edited value changed; registered editors refresh. Made with its first
  // handler (most parameters never have an editor or a listener; see MLazyEvent).
  MLazyEvent<MOnNotifyParams> m_OnActualise;
  // Immediate: the processing value was set. Made with its first handler, without a record
  // store or a target part (56 bytes instead of 128): it is only ever raised at once, and
  // nothing hooks it. Most made are the macro controls' and their range proxies'.
  MLazyEvent<MOnNotifyParams, MHandlerNoAdditionals, 2, kEventNeverDeferred, MEventAsTarget::kNo> m_OnProcessing;
  // Immediate: the engine's change notification (its automation record reports to the host).
  // Inline, as the next two: every registered parameter has handlers in them. None of the
  // three is a target (nothing hooks or forwards to them), so they carry no target part.
  // Without room for deferred records: only a macro control defers it (also from the audio
  // thread), and reserves its record at construction (ReserveDeferrals).
  MEvent<MOnNotifyParams, MHandlerNoAdditionals, 2, 0, MEventAsTarget::kNo> m_OnEdited;
  // Immediate: an attached continuous parameter was edited; the engine starts a smoothed
  // change. Only the registry listing the parameter as its own hooks it, so it keeps room
  // for that one handler, and no record store (it is raised at once only, also on the audio
  // thread).
  [[no_unique_address]] MEvent<MOnNotifyParams, MHandlerNoAdditionals, 1, kEventNeverDeferred, MEventAsTarget::kNo>
      m_OnStartAutomation;
  // Set by the engine's registration; not read here.
  int m_RegistrationNumber = 0;
  // Immediate: the top-level plug-in reports a change to the host; made with its first
  // handler, which only the plug-in facing the host adds.
  MLazyEvent<MOnNotifyParams> m_OnSendAutomation;
  // Gesture begin and end from an editor control, raised at once on the main thread: no
  // record store. Hooked by the automaton of each plug-in level that lists the parameter
  // (two or three for most parameters).
  [[no_unique_address]] MEvent<MOnSystemEventParams, MHandlerNoAdditionals, 2, kEventNeverDeferred, MEventAsTarget::kNo>
      m_OnTouch;
  uint32_t m_Flags = kDefaultFlags;
  // Borrowed: the plug-in that registered the parameter.
  MPlugin* m_Plugin = nullptr;
  // Stable identifier of settings, presets and host mapping.
  MStringT<4> m_Identifier;

 protected:
  // What few parameters have, in a block made when one of them is first set, so that a
  // parameter with none pays one pointer: a help text (about one in ten parameters; none of
  // the envelopes' point parameters), an alternative name and the presentation number and
  // colour (some dozens of the product's parameters each), and the link to the next
  // parameter of a ring (no module links any). Written on the main thread only (set-up);
  // never read on the audio path.
  struct RareFields {
    MStringT<4> m_Help;
    // MParameterWithGUI's alternative name (GetAlternativeName).
    MStringT<4> m_AlternativeName;
    // Borrowed: see GetNextLinked.
    MParameter* m_NextLinked = nullptr;
    int32_t m_PresentationNumber = 100;
    uint32_t m_PresentationColor = 0x00808080;
  };
  // The block, made first (std::bad_alloc).
  RareFields& MadeRare();
  std::unique_ptr<RareFields> m_Rare;

 public:
  // Position in the owner's parameter list, set by the engine's initialisation. Last, so
  // that a derived class's first 4-byte field fills the rest of the 8-byte slot.
  int m_HostIndex = 0;

 protected:
  MOnNotifyParams SenderParams() { return MOnNotifyParams{nullptr, this, 0}; }
};

class MParameterWithGUI : public MParameter {
 public:
  enum GuiFlag : uint32_t {
    kGuiModuleFlag = 0x1,
    kGuiVisible = 0x2,          // the editor control is visible
    kGuiFlag4 = 0x4,
    kGuiSectionStart = 0x8,     // a group or tab with it opens a section
    kGuiStrippingAllowed = 0x10, // GetStorageIdentifier may strip the identifier
    kGuiFlag20 = 0x20,
    kGuiFlag40 = 0x40,
  };
  static constexpr uint32_t kDefaultGuiFlags = 0x5e;

  MParameterWithGUI() = default;

  // The alternative name when asked for and the alternative-name flag is set, else the name.
  MStringT<60> GetParameterName(char alternative) override;
  // The name without the section prefix (InsertSectionName keeps it), or a short name a
  // module gave; empty when there is none.
  const MStringT<4>& GetAlternativeName() const;
  // [main-thread] Gives the parameter a short name that GetParameterName(true) answers
  // (sets the alternative-name flag). Makes the rarely used fields' block (std::bad_alloc).
  void SetAlternativeName(const MStringT<4>& name) {
    SetAlternativeNameOnly(name);
    SetFlag(kAlternativeName, true);
  }
  // [main-thread] The same, leaving the flag as it is. An empty name on a parameter without
  // the rarely used fields' block keeps it without one; any other makes the block
  // (std::bad_alloc).
  void SetAlternativeNameOnly(const MStringT<4>& name);
  // [main-thread] Creates the parameter's own editor as a child of parent (which owns it)
  // and returns it; null when the parameter has none (the base) or when the editor carries
  // the name itself so that no label is needed. label receives a label the parameter made
  // (borrowed, owned by parent); kind, when given, receives how the editor is placed.
  virtual MControl* CreateParameterEditorNoLabel(MControl& parent, MControl*& label, MParameterControlType::Enum* kind);
  // Before the editor is destroyed.
  virtual void RemoveEditorReferences() { m_Editor = nullptr; }
  // Enables and shows the editor as the flags say; false without an editor, else what
  // MControl::SetVisible returns.
  virtual bool UpdateEditorState();
  virtual void SetupGUI() { UpdateEditorState(); }
  // Null: no modulation button.
  virtual MControl* CreateModulationButton(MControl&) { return nullptr; }
  // 1.7e308: no separate display value.
  virtual double GetValueVisualised() { return 1.7e308; }
  // Group parameters' flags as the engine's registration and group store read them
  // (kGroupNested, kGroupEndsSections); 0 for every other parameter.
  enum GroupFlag : uint32_t { kGroupNested = 0x4, kGroupEndsSections = 0x8 };
  virtual uint32_t GetGroupFlags() const { return 0; }

  // name and identifier as the setters give them: identifier "~" keeps the identifier,
  // takes the name and clears the stored flag; otherwise a non-empty name sets the name and
  // the identifier (the name when identifier is empty). Then the help text; a plug-in
  // becomes the owner and lists the parameter. Never fails.
  void Initialize(MPlugin* plugin, const MStringT<4>& name, const MStringT<4>& identifier, const MStringT<60>& help);
  // Keeps the plain name as the alternative name (when there is none yet) and prefixes the
  // section.
  void InsertSectionName(MStringT<60> section);
  // "#" (shortForm) or "parameter", then the identifier. With strip and the stripping flag,
  // blanks, control characters and digits are cut from both ends, then the remembered
  // second-to-last and last characters come back as the keep flags say.
  MStringT<60> GetStorageIdentifier(char shortForm, char strip) const;

  // The presentation number (100 until set) and colour (0x00808080 until set).
  int32_t GetPresentationNumber() const { return m_Rare ? m_Rare->m_PresentationNumber : 100; }
  uint32_t GetPresentationColor() const { return m_Rare ? m_Rare->m_PresentationColor : 0x00808080; }
  // [main-thread] Set them; they make the rarely used fields' block (std::bad_alloc).
  void SetPresentationNumber(int32_t number) { MadeRare().m_PresentationNumber = number; }
  void SetPresentationColor(uint32_t color) { MadeRare().m_PresentationColor = color; }

  bool HasGuiFlag(uint32_t flag) const { return (m_GuiFlags & flag) != 0; }
  void SetGuiFlag(uint32_t flag, bool on) { m_GuiFlags = on ? (m_GuiFlags | flag) : (m_GuiFlags & ~flag); }

  uint32_t m_GuiFlags = kDefaultGuiFlags;
  MStringT<4> m_Name;
  // Made with the first tag: few parameters are ever tagged.
  MLazyTagSet<8> m_Tags;
  // Borrowed: the control that edits the parameter; null without an open editor.
  MControl* m_Editor = nullptr;

 protected:
  // Steps 1 and 2 of the classes' common store pattern: false when the parameter is not
  // stored, or not stored in presets and the store's tree is a preset.
  bool TakesPartInStore(MXmlStore& store) const;
  // The attribute a store writes ("#" form) or reads (the form the store's marker says).
  MStringT<60> GetStoreAttributeName(const MXmlStore& store, char force) const {
    return GetStorageIdentifier(store.IsSaving() ? 1 : (store.UsesNewParameterIDs() ? 1 : 0), force);
  }
};
