#pragma once
// MAudioPlugin::MMultiParameter: a macro control, one user-facing value 0..1 (its value
// parameter "Param <index + 1>", registered for host automation) that drives any number of
// target parameters through its mapping items (MMultiParameterItem).
//
// Modes (MMultiParameterMode):
//   Normal   the value drives the targets through their ranges, gliding over "Speed"
//            seconds for a change across the whole range (0: at once)
//   Switch   two states; a change travels between them over "Switch time"
//   Trigger  a push button: goes on, comes back off by itself
//   Banks    every target has one stored value per bank; the value selects or blends them
//   Meter    reversed: the value follows the first enabled target
//
// Life: constructed with the plug-in's feature finalisation (SetUndefined), registered by
// AddAutomation, Initialize at every set-up, per block ProcessMetersBeforeAudioProcessing /
// RequiresInterpolatedProcessing / ProcessBeforeAudioProcessing when the engine's flags say
// so, Process whenever the value changes (the value parameter's processing event), stored
// by StoreSettings and StoreParameters.
//
// Threads: Process runs on whichever thread changed the value (host, editor, the audio
// thread's own automation); it takes the plug-in's processing lock and then the list lock,
// and a nested or concurrent call on the same macro control is dropped (Busy). The
// dependents list has its own spin lock.
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "gui/meters/MBarMeter.h"
#include "kernel/MKeywordTables.h"
#include "kernel/MLock.h"
#include "kernel/MStringList.h"
#include "modulation/MParameterAccess.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterInt.h"
#include "params/MValueContentList.h"
#include "params/MValueGain.h"
#include "params/MValueScale.h"
#include "params/MValueTimeMS.h"

struct MMultiParameterMode {
  enum Enum : int32_t { Normal = 0, Switch, Trigger, Banks, Meter, Count };
  static const char* const Names[Count];
};

struct MMultiParameterValueMode {
  enum Enum : int32_t { Count = 10 };
  static const char* const Names[Count];
};

// One target of a macro control: the mapping item plus one value per bank.
class MAudioPlugin::MMultiParameterItem : public MAudioPlugin::MParameterAccess {
 public:
  static constexpr int kBankValues = 129;
  explicit MMultiParameterItem(MAudioPlugin* plugin);
  ~MMultiParameterItem();
  // The mapping item's keys; in modes Banks and Meter also "Interpolate", "ExtRes" and the
  // bank values (the item's own value: BankCount doubles, or floats without "ExtRes").
  // In the other modes the bank values return to 0.5 and nothing more is stored.
  void Store(MXmlStore& store, MParameterAccessSetT<MMultiParameterItem>& set);
  // [any-thread, lock-free] The value of bank (0 <= bank < kBankValues): the item's own, or
  // 0.5 for a bank it holds none for (also for any bank outside that range).
  double GetBankValue(int bank) const;
  // [any-thread, lock-free] How many banks, counted from the first, the item holds values of
  // its own for; 0 while it has none.
  int GetBankValueCount() const;
  // [main-thread] The item's own values of the first count banks (1..kBankValues) to change,
  // made (0.5 each) on first use with room for count banks; a later call that asks for more
  // makes room for all kBankValues, keeping the values. Owned by the item.
  double* EditBankValues(int count = kBankValues);

  bool m_Interpolate = true;

 private:
  // Owned; null until a load in mode Banks or Meter or an edit. Only those modes read them,
  // so the other items (most of them) save the block; a load makes room for the macro
  // control's bank count only (banks beyond it read 0.5 as before), which is a few dozen
  // values where the whole table would be 129. The first element holds how many values
  // follow, so a reader always sees a block and its size together. Made on the main
  // thread, published whole, deleted with the item.
  std::atomic<double*> m_BankValues{nullptr};
  // Owned: the smaller block a growth replaced, kept until the item goes because an audio
  // thread may still be reading it. A block grows at most once (to the whole table).
  double* m_RetiredBankValues = nullptr;
};

class MControl;
class MEditTextDialog;
class MSequoll12Editor;

class MAudioPlugin::MMultiParameter : public MAudioPlugin::MParameterAccessSetT<MAudioPlugin::MMultiParameterItem> {
 public:
  // The control the editor shows (stored by name).
  struct MMultiParameterEditorMode {
    enum Enum : int32_t {
      Normal = 0, Big, Button, ButtonLabelNextToIt, ButtonLabelAligned, Slider, SliderLabelNextToIt,
      SliderLabelAligned, CheckBox, CheckBoxes, CheckBoxesHoriz, CheckBoxesHorizBelow, Switcher,
      SwitcherNoArrows, Selector, SelectorBig, TitleButton, TitleEnableButton, XYPad1, XYPad2, XYPad3, XYPad4,
      Spacer, Delimiter, MeterUpHorizontal, MeterDownHorizontal, MeterUp, MeterDown, BarsStart,
      BarsStartHorizontal, BarsEnd, Order, OrderBig, Count
    };
    static inline const char* const* const Names = MKeywords::MMultiParameterEditorMode::Names;
  };
  // The panel drawn around the control (stored by name).
  struct MMultiParameterPanelType {
    enum Enum : int32_t {
      Panel1 = 0, Panel2, Panel3, PanelNoTitle, Control1, Control2, Control3, ControlNoTitle, Display1, Display2,
      Display3, DisplayNoTitle, Edit1, Edit2, Edit3, EditNoTitle, Color, Rectangle, None, Count
    };
    static inline const char* const* const Names = MKeywords::MMultiParameterPanelType::Names;
  };

  // The value parameter's value: 0..1 whose texts are the owner's (GetRatioText,
  // ParseRatioText); its steps follow the owner's settings (UpdateSteps).
  class MValueMultiParameter : public MValuePercents {
   public:
    explicit MValueMultiParameter(MMultiParameter* owner)
        : MValuePercents(MTypeStorage<double, double>(0.5), 0.0, 1.0), m_Owner(owner) {}
    // Fine step: the span x 2.5e-5 with fine, x 2.5e-4 without (1 when that is not
    // positive); coarse step ten times that; the value step count.
    void UpdateSteps(bool fine, int32_t valueStepCount) {
      const double step = (static_cast<double>(m_Maximum) - m_Minimum) * (fine ? 2.5e-5 : 2.5e-4);
      m_Step = step > 0 ? step : 1.0;
      m_MaximumStep = 10.0 * m_Step;
      m_ValueStepCount = valueStepCount;
    }
    // The owner's text of the value's ratio (0 for an empty range).
    MStringT<60> GetText_() const override;
    // The owner's ratio of text becomes the value (limited to the range); false when it
    // is within 1e-10 of the value.
    bool SetText_(const MStringT<60>& text) override;
    void CustomizeTextEditor(MEditTextDialog& dialog) override;
    MStringT<60> GetRatioText(double ratio) const override;
    double ParseRatioText(const MStringT<60>& text) const override;
    // Borrowed: the macro control whose texts the value shows.
    MMultiParameter* m_Owner;
    // 0: continuous (stepped made continuous by the plug-in's switch); else "Step count".
    int32_t m_ValueStepCount = 1;
  };

  // The value parameter: a double 0..1 that knows its macro control and answers the host
  // for it (identifier, discrete positions, texts, help).
  class MParameterMultiParameter : public MParameterDoubleT<MValueMultiParameter, double> {
   public:
    explicit MParameterMultiParameter(MMultiParameter& owner) : MParameterDoubleT(&owner), m_Owner(&owner) {}
    MMultiParameter* GetMultiParameter() const override { return m_Owner; }
    MStringT<60> GetHelpMessage() override;
    // A change below 1e-8 is refused (false, nothing happens); otherwise a switch without
    // transition time follows at once, the value is written and the edited event queued.
    bool SetParameterEdited(double ratio) override;
    // The edited ratio, quantised to the value count's positions when there are 3 or more.
    double GetParameterEdited() override;
    // Switch and Trigger 2; Banks shown as check-boxes, switchers or selectors the bank
    // positions; otherwise "Step count" when 3 or more (0 while made continuous).
    int GetParameterValueCount() override;
    bool HasParameterIDForHost() override { return !m_Owner->m_Name.IsEmpty(); }
    // Short: "Group -> Name" (or Name); long: "Name (Group)" (or Name), empty for a name
    // that begins with "*". Empty without a name.
    MStringT<60> GetParameterIDForHost(char shortForm) override;
    MStringT<60> GetParameterValueText() override { return m_Value.GetText_(); }
    // Processing and edited value := v limited to the range, without notifications.
    void LoadValue(double v) { SetLoaded(ClampLoaded(v)); }
    double GetValueVisualised() override { return m_Value.GetRatioVisual(); }
    MMultiParameter* m_Owner;
  };
  // The expression value mode: the VMExpression template ("{x*100;1} %") turned into text
  // and typed text turned back through VMExpressionToValue. Both are compiled on first use
  // and again only when their texts change. A template that does not compile shows the
  // error's message as its text. Callers serialise the calls (the owner's text lock).
  class MValueModeExpression {
   public:
    using Expression = MExpressionT<double>;
    MValueModeExpression();
    MValueModeExpression(const MValueModeExpression&) = delete;
    MValueModeExpression& operator=(const MValueModeExpression&) = delete;
    virtual ~MValueModeExpression();
    MStringT<60> GetString(MMultiParameter& owner, double ratio);
    // The inverse of the number the text starts with, limited to 0..1 (NaN 0); without an
    // inverse the number itself.
    double ParseString(MMultiParameter& owner, const MStringT<60>& text);

   private:
    struct MItem {
      std::unique_ptr<Expression::Item> m_Expression;
      int32_t m_Position = 0;
      int8_t m_Decimals = 2;
      int32_t m_Convertor = 0;
    };
    // Fills the items and the fixed text from template; throws the parser's MException or
    // "Missing '}'".
    void Compile(const MStringT<60>& text);
    static MStringT<60> Convert(int convertor, int decimals, double v);

    MStringT<60> m_Template;
    MStringT<60> m_Inverse;
    bool m_Compiled = false;
    bool m_InverseCompiled = false;
    Expression::Parameters m_Parameters;
    MStringT<60> m_FixedText;
    // In the order of filling: the last placeholder first.
    MList<MItem> m_Items;
    std::unique_ptr<Expression::Item> m_InverseExpression;
  };
  // The editor's controls that show this macro control; filled and emptied by the editor.
  struct MActiveControls {
    // Borrowed: the panel control.
    MControl* m_Panel = nullptr;
    // Borrowed: the controls to enable and show.
    MStaticList<MControl*, 0> m_Controls;
    // Owned auxiliary controls, deleted with the record.
    MList<MControl, 0> m_Owned;
    // The switcher or selector: its entries and list value (made by InitializeSwitcherList,
    // owned here) and the control that shows them (borrowed).
    MList<MContent> m_SwitcherContents;
    std::unique_ptr<MValueContentList> m_SwitcherValue;
    MControl* m_Switcher = nullptr;
    // Borrowed: while its value is below 0.5 the controls of this macro control are disabled.
    MMultiParameter* m_EnablingMultiParameter = nullptr;
  };
  using MTimeParameter = MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 2>, double>;
  // Steps the value is quantised to (1: continuous; "Off" at the minimum).
  using MStepCountParameter = MParameterIntT<MValueMinOffT<MValueNumber<int, int, 1, 0>>>;
  static constexpr int kMaxBankCount = MMultiParameterItem::kBankValues - 1;

  explicit MMultiParameter(MAudioPlugin& plugin);
  ~MMultiParameter() override;

  // Resets every field (items deleted, value 0.5, mode Normal, 4 banks, ...).
  void SetUndefined() override;
  // Empties both bank-name lists, 4 banks, not cyclic.
  void SetUndefinedBanks();
  // Keeps BankCount within 1..128, then makes BankName and BankNameCheck hold exactly
  // BankCount texts (new ones empty, the rest kept).
  void UpdateBankNames();
  // Group without its tab prefix: everything up to and including the first "#" removed.
  MStringT<60> GetGroupWithoutTabs() const;
  // In use: shown as a spacer, mode Meter, a name, dependents or an enabled item.
  virtual bool IsDefined() const;
  // Binds the items (as the set does), then derives the value parameter's automation-event
  // and discrete flags: Trigger with Randomizer is discrete, otherwise each flag is the OR
  // over the enabled items' targets (clear without any).
  void PrepareParameters() override;
  // The fine and coarse steps and the value step count from the current settings.
  void UpdateSteps();
  // Whether "Step count" quantises the value: not while GUIAllowSteppedContinous and the
  // plug-in's stepped-as-continuous switch are both on.
  bool IsStepped() const;
  // Names the value parameter "Param <index + 1>" (name and identifier).
  void SetValueParameterName();
  // Registers the value parameter (no section), then "Enabled" and "Visible" under
  // "MultiParameters - Param <index + 1>"; with the plug-in's switch for automating the
  // macro controls' settings also the range proxies, "Switch time", "Speed" and "Step
  // count" there (the timing parameters made for it). Group numbers: the value parameter -2 (-1 in a sub-plug-in) below the
  // plug-in's automation limit, else the larger of the group offset (from its first index
  // on) and 30 with the late-group switch; the others as AddAutomation's table in the .cpp.
  void AddAutomation();
  // The range proxies as the set makes them (a change of any range re-processes this macro
  // control), then the items' targets resolved again; true when either changed.
  bool UpdateParameterSet() override;
  // Set-up and loads: Restart, then the steps recomputed.
  void Initialize();
  // [audio-thread, lock-free] CurrentValue := processing value, no transition, switch
  // position from the value (1 at 0.5 or more): a glide or a switch's travel ends at its
  // target. Unless a run drives them first, the targets take that value at the start of the
  // next block, under the locks that block holds (ProcessRestart), or hold it already:
  // driven with just that value at rest.
  void Restart();
  void UpdateAfterLoading() { Initialize(); }
  // [main-thread] A set-up: a host change the value still waits for a block to take is
  // taken, the motion ends at the value (Initialize), and the targets are driven with it at
  // once unless they hold it already, so that what the set-up prepares (the modules' ramps
  // among it) starts there, as in a fresh instance given the value.
  void Settle();
  // [any-thread, lock-free] Whether nothing moves: the processing value is the edited one,
  // no glide or switch travel is under way, and the targets were last driven with it.
  bool IsAtRest() const;
  // Computes the driving value and drives every enabled item, then the dependents; false
  // when skipped (busy, Meter mode, switched off). notify re-announces the value parameter;
  // immediate takes the value without glide.
  bool Process(char notify, char immediate);
  // Process; wait false (the audio thread) only tries the locks and drops the run, and the
  // dependents' runs, when one is held elsewhere.
  bool ProcessWith(char notify, char immediate, bool wait);
  // [any-thread, lock-free] A run is kept for the next block.
  bool HasKeptRun() const { return m_RunPending.load(std::memory_order_relaxed); }
  // [audio-thread] A restart's run, at the start of the block after it (the plug-in's plan
  // of the block calls it): nothing without a restart, after a run since the restart or in
  // Meter mode; the locks only tried, a run that cannot enter kept for the next block.
  void ProcessRestart();
  // [audio-thread] The per-block step: the switch transition or the glide, then Process.
  void ProcessBeforeAudioProcessing(int samples);
  // [audio-thread] Meter mode: the value follows the first enabled item's target within its
  // Value..MaxValue window. Other modes return at once, told here: the engine asks every
  // macro control each block.
  void ProcessMetersBeforeAudioProcessing(int samples) {
    if (m_Mode == MMultiParameterMode::Meter) ProcessMeterValue(samples);
  }
  // [audio-thread] Starts a pending switch transition; whether per-block work is due now.
  // The glide's answer (Normal and Banks) is told here, without a call, since the engine
  // asks every macro control each block and a steady block's answer is no.
  // [any-thread, lock-free] The value the control drives its targets with now: while a glide
  // applies (Normal and Banks with a speed) its position (m_CurrentValue, a relaxed atomic),
  // else the processing value, which the next run drives with. A control that has not run
  // since a host or a load set it, or that switches rather than glides, never answers a
  // value it no longer holds.
  double GetCurrentValue() const;
  bool RequiresInterpolatedProcessing() {
    if (m_Mode == MMultiParameterMode::Normal || m_Mode == MMultiParameterMode::Banks)
      return std::fabs(m_CurrentValue - m_Parameter.GetProcessing()) >= 1e-10 || m_RunPending.load(std::memory_order_relaxed);
    return RequiresSwitchProcessing();
  }
  // Whether this macro control needs time-based work (glide, transition, trigger, meter).
  bool NeedsBlockProcessing();
  // [any-thread, lock-free] The processing values of "Speed" (seconds a glide takes across
  // the whole range) and "Switch time" (seconds of a switch's travel), and the edited "Step
  // count". Until the timing parameters are made these are the macro control's own numbers.
  double GetSpeed() const;
  double GetSwitchTime() const;
  int GetStepCount() const;
  // [main-thread] "Speed", "Switch time" and "Step count" as parameters, for the registry
  // (AddAutomation, when the plug-in automates the macro controls' settings), an editor or
  // a text: made together on first use from the numbers (nothing changes in value), then
  // read and written by the macro control too. Owned by the macro control.
  MTimeParameter& GetSpeedParameter();
  MTimeParameter& GetSwitchTimeParameter();
  MStepCountParameter& GetStepCountParameter();
  // Whether the timing parameters were made.
  bool HasTimingParameters() const { return m_TimingParameters.load(std::memory_order_acquire) != nullptr; }
  // Dependents: macro controls processed after this one.
  bool AddDependent(int index);
  // Removes the first entry equal to index; false when there is none.
  bool RemoveDependent(int index);
  void ClearDependents();
  int GetDependentCount() const;
  // Stores or loads the settings (attributes of the store's item), each written only when
  // it differs from its default (Mode, ValueMode, GUIEditorMode2 and GUISameRow always).
  // Keys of other modes are skipped and their fields reset (trigger, banks and expression
  // keys); Name, Group and Info are kept trimmed; items older than "GUIEditorMode2" load
  // their editor mode from "GUIEditorMode", "GUICheckBoxes" and "GUISize".
  void StoreSettings(MXmlStore& store);
  // Stores or loads the targets ("Parameter" children); loading then re-aligns the state.
  void StoreParameters(MXmlStore& store);
  // Custom presets: the edited ratio (quantised to the discrete positions) as the text of
  // the attribute named index + 1, while the macro control is storable (in presets when
  // inPreset). Loading sets the value (a missing attribute: DefaultValue), reports the
  // ratio into values at the index when given, and processes at once unless it is a
  // randomizing trigger.
  void SaveValue(MXmlItem& item, char inPreset);
  void LoadValue(MXmlItem& item, MStaticList<double, 0>* values, char inPreset);
  // The value that the first item's target gets for value (Banks: value itself): the
  // item's curve, then its range. No expression. The caller makes sure an item exists.
  double GetValueAt(double value);
  // An item's blend of its bank values for value 0..1 (power and curve applied).
  double GetValueInBanksMode(MMultiParameterItem& item, double value);
  double GetValueInBanksMode(MMultiParameterItem& item, int lower, double fraction, int nearest);
  // A new random value (small: within 0.1 of the processing value), then Process(1, 1).
  // Nothing while GUIRandomizable is off.
  void Randomize(char small);
  // The value parameter's processing event: Process(0, 0). On the processing side (the
  // calling thread holds the plug-in's busy or processing lock: a block, a host request)
  // the locks are only tried, and a run that cannot enter is kept for the next block.
  void OnPerformProcess(MOnNotifyParams&);
  // The switches' edited events: UpdateGUI(0).
  void OnEnabledChange(MOnNotifyParams&) { UpdateGUI(0); }
  // [any-thread, lock-free] "Enabled" set (its processing event; a bank of another macro
  // control, a load, a host): switched on, the macro control drives its targets with its
  // value at the start of the next block (ProcessRestart), since a run while it was off
  // drove nothing and left them where it last had them.
  void OnEnabledSwitch(MOnNotifyParams&);
  void OnVisibleChange(MOnNotifyParams&) { UpdateGUI(0); }
  // [main-thread] The value changed (a host, the editor, or the audio thread's meter
  // read-back deferred here): the controls' state follows, and in Meter mode the controls
  // repaint once the value they show moved, since nothing else tells them.
  void OnValueChange(MOnNotifyParams&);
  // [main-thread] Enables, shows or hides the editor's controls from "Enabled", "Visible",
  // GUIAdvanced, the enabling macro control and the bypass, and selects the switcher's
  // entry; after a visibility change the panel and the editor lay out again.
  void UpdateGUI(char);
  // [main-thread] A click on the switch or trigger button: toggles (Trigger: sets 1);
  // a randomizing trigger without "Switch time" fires its pulse under the plug-in's busy
  // and processing locks; the others start their transition and process.
  void ProcessSwitchClick();
  void OnMultiParameterSwitch(MOnNotifyParams&) { ProcessSwitchClick(); }
  void OnBypassChange(MOnNotifyParams&) { UpdateGUI(0); }
  // [main-thread] The switcher or selector chose an entry: the value follows it.
  void OnMultiParameterBankSwitcherChanged(MOnNotifyParams&);
  // [main-thread] Forgets the editor's controls (before they are destroyed).
  void DestroyActiveControls();
  void DestroyActiveControlsCustom() { DestroyActiveControls(); }
  // [main-thread] Fills an order editor from Info ("item#colour*macro;...<help"); false
  // for an empty Info.
  bool InitializeOrder(MSequoll12Editor& editor);
  // The help text: Info (a "#key" as that documentation text), line feeds as "<p>" unless
  // it is HTML already; shown as an order editor only the part from the first "<".
  MStringT<60> GetHelpMessage();
  // Whether the editor may offer typing a value.
  bool IsAllowTextEdit() const;
  // The text for a ratio, by ValueMode and Mode (percent, signed percent, first target,
  // bank names, interpolated bank numbers, bank number, expression).
  MStringT<60> GetRatioText(double ratio);
  // The ratio of a text (not limited in the general forms).
  double ParseRatioText(const MStringT<60>& text);
  // [main-thread] Adds the time page for a "ms" text, the piano page for a "kHz" text or
  // an "Hz" text above 19.
  void CustomizeTextEditor(MEditTextDialog& dialog);
  // [main-thread] Fills contents once with one entry per bank or per step and makes the
  // list value over them (kept in value); a filled list returns the value unchanged.
  MValueContentList* InitializeSwitcherList(MList<MContent>& contents, std::unique_ptr<MValueContentList>& value);
  // The value parameter's edited ratio, quantised to its discrete positions when there
  // are 3 or more.
  double GetEditedRatio();
  // The value mode the editor uses (4: the meter read-back step).
  int GetValueMode() const { return m_ValueMode; }

  int32_t m_Index = 0;
  // The texts of a macro control hold no inline room (MStringT<4>): names and groups are a
  // few characters or empty, the expressions nearly always empty, and a product holds
  // dozens of macro controls; inline room for 59 units would add 560 bytes to each.
  MStringT<4> m_Name;
  MStringT<4> m_Group;
  MStringT<4> m_Info;
  MParameterBool m_Enabled;
  MParameterBool m_Visible;
  MParameterMultiParameter m_Parameter;
  // What the engine's per-block check (RequiresInterpolatedProcessing) reads of every macro
  // control sits right behind the value parameter's processing value, the parameter's last
  // member: a steady block's check then touches a cache line or two of each macro control,
  // not one for each member it reads.
  int32_t m_Mode = MMultiParameterMode::Normal;
  // Run-time state: the glide's value, what the targets are driven with (it trails the
  // edited value while a host automates or a glide or transition runs). Written only with
  // relaxed stores, by the thread that drives the macro control.
  double m_CurrentValue = 0.5;
  // A run kept for the next block (a lock it tries was held, a target's edited value or the
  // editors' update was refused by the gate): RequiresInterpolatedProcessing answers it.
  std::atomic<bool> m_RunPending{false};
  // A restart waits for the next block (Restart).
  std::atomic<bool> m_RestartPending{false};

 private:
  struct TimingParameters;
  // Owned; null until the timing parameters are first asked for. Made only on the main
  // thread from the numbers below, published whole, deleted with the macro control; from
  // then on the parameters hold the values. Beside the glide's state, which a step reads
  // with it.
  std::atomic<TimingParameters*> m_TimingParameters{nullptr};

 public:
  // "Speed" (0..10 s), "Switch time" (0..60 s) and "Step count" (1..1000) while no timing
  // parameters exist; relaxed atomic access (loads write them, blocks read them).
  double m_SpeedValue = 0;
  double m_SwitchTimeValue = 0;
  int32_t m_StepCountValue = 1;

  bool m_Randomizer = false;
  bool m_ActLikeRandomizer = false;
  // Banks with 3 or more banks: the X axis of an XY pad whose Y axis is the next macro
  // control; the corner weights take XYRatioPower.
  bool m_XYPad4Banks = false;
  double m_XYRatioPower = 3;
  int32_t m_ValueMode = 0;
  bool m_MinIsOff = false;
  bool m_MaxIsOff = false;
  bool m_OriginIsOff = false;
  MStringT<4> m_VMExpression;
  MStringT<4> m_VMExpressionToValue;
  // Owned; null until the expression value mode compiles its texts.
  MValueModeExpression* m_ValueModeExpression = nullptr;
  double m_BankValuePower = 1;
  // 1..128 (the items hold 128 bank values and one more for interpolation).
  int32_t m_BankCount = 4;
  bool m_CyclicMode = false;
  // The banks' names and the names their check-boxes show, BankCount of each. Nearly all
  // are empty, so the texts hold no inline room (MStringT<4>): an empty one takes no block,
  // where room for 59 units made each of them 136 bytes in every macro control's lists.
  MStaticListC<MStringT<4>> m_BankName;
  MStaticListC<MStringT<4>> m_BankNameCheck;

  // Editor settings.
  int32_t m_GUIEditorMode2 = MMultiParameterEditorMode::Normal;
  int32_t m_GUIPanelType = MMultiParameterPanelType::Panel1;
  // The editor places the control in the same row as the previous one ("GUISameRow").
  bool m_GUISameRow = false;
  bool m_GUISeparateCollapse = false;
  bool m_GUICollapsed = false;
  bool m_GUIResizable = true;
  bool m_GUIResizableY = false;
  bool m_GUIShowName = true;
  // A stepped value may be made continuous by the plug-in's stepped-as-continuous switch.
  bool m_GUIAllowSteppedContinous = false;
  // Ten times finer keyboard and wheel steps.
  bool m_GUIFineControl = false;
  // Shown and enabled only while the plug-in's advanced-mode switch is on.
  bool m_GUIAdvanced = false;
  // Randomize may change it.
  bool m_GUIRandomizable = true;
  bool m_MachineLearningEnable = true;
  // "GUIFuncDisabled": the "Enabled" switch is ignored.
  bool m_FuncDisabled = false;
  bool m_Storable = true;
  bool m_StorableInPresets = true;
  bool m_ControlsMPs = false;
  bool m_GenerateDoc = true;
  uint32_t m_GUIColor = 0x808080;
  uint32_t m_GUIGroupColor = 0x808080;
  int32_t m_GUISelectedTab = 0;
  // Not stored: the editor hides the controls while the plug-in is bypassed.
  bool m_HideOnBypass = false;
  // [main-thread] Meter mode: the value the controls were last told to show (-1: none yet),
  // so that a steady meter, a block's post after another, repaints nothing.
  double m_MeterShown = -1.0;
  // Not stored: the flag of the editor's lock switch that this macro control heads; while
  // on, preset loading is to leave the macro controls linked to it unchanged (0 or 1).
  char m_Lock = 0;
  // Borrowed: the lock flag this macro control obeys (a macro control's m_Lock); null: none.
  char* m_LockLink = nullptr;
  // Not stored; borrowed: the macro control on the other axis of the editor's XY pad that
  // shows this one (each of the two names the other); null: none. Kept after the editor
  // closes.
  MMultiParameter* m_XYPartner = nullptr;
  // The value's range, default and origin.
  double m_Minimum = 0;
  double m_Maximum = 1;
  double m_DefaultValue = 0.5;
  double m_Origin = 0;

  // Run-time state (the glide's value and the kept run sit beside the mode).
  bool m_TransitionRunning = false;
  // Relaxed atomic access (MRelaxedLoad/Store): the processing side moves it, the host's main
  // thread sets it for a switch without transition time.
  double m_SwitchPosition = 0;
  double m_TransitionDirection = 0;
  double m_LastTriggerValue = 0;
  // The processing value the targets were last driven with at rest (no glide or travel
  // under way), or NaN while a glide or a travel had them on the way. A loaded state's
  // targets count as holding its value. Relaxed atomic access: the thread that drives
  // writes it, a restart's block reads it.
  double m_DrivenValue = 0.5;
  std::atomic<int32_t> m_Busy{0};
  // Marks a kept run and tells the plug-in's next block to look.
  void KeepRun();
  // Re-entrancy guards of the value texts (a nested request on the same thread).
  std::atomic<int32_t> m_TextBusy{0};
  std::atomic<int32_t> m_ParseBusy{0};
  // Serialises the text and parse requests of different threads (never the audio thread):
  // they share the expression object and its variables.
  std::recursive_mutex m_TextLock;
  MStaticList<int32_t, 0> m_Dependents;
  mutable OSSpinLock m_DependentsLock{0};
  MActiveControls m_ActiveControls;
  // [main-thread] A colour range of the editor's bar meters, bound to the edited value: 0
  // the up range, 1 the down range (the meter-down editor modes). Both are made on the first
  // call, by the editor's first meter of this macro control. Owned by the macro control.
  MBarMeter::Range2Colors& GetBarRange(int which);

 private:
  // The timing settings as parameters (some 1.8 KB). Only a plug-in that automates the
  // macro controls' settings registers them, and the editor shows none of them, so a plug-in
  // that does not (a module's 32 macro controls) keeps numbers only.
  struct TimingParameters {
    // Named and ranged as the settings are, holding owner's numbers; the changes of Speed
    // and Switch time re-plan the plug-in's per-block work.
    explicit TimingParameters(MMultiParameter& owner);
    MTimeParameter m_Speed;
    MTimeParameter m_SwitchTime;
    MStepCountParameter m_StepCount;
  };
  // Owned; null until an editor's meter asks for them (GetBarRange): the two ranges, 208
  // bytes that most macro controls, shown without a meter or not shown, never use.
  std::unique_ptr<MBarMeter::Range2Colors[]> m_BarRanges;

  // Both values := v clamped into the value range.
  void SetValue(double v);
  // The glide and the switch's travel at their end for the processing value.
  void EndMotion();
  // The body of ProcessMetersBeforeAudioProcessing in Meter mode.
  void ProcessMeterValue(int samples);
  // RequiresInterpolatedProcessing for the modes without a glide.
  bool RequiresSwitchProcessing();
  // Drives the targets from u (both locks held).
  void DriveTargets(double u);
  // The macro control after this one in the plug-in's list, or null.
  MMultiParameter* GetSuccessor() const;
  TimingParameters& MadeTimingParameters();
  // The three settings at their reset values (0 s, 0 s, 1), as parameters or numbers.
  void SetUndefinedTiming();
  // Stores or loads the settings as the parameters' StoreValue does (Speed's missing key
  // loads 0.2).
  void StoreTiming(MXmlStore& store);
  // This macro control is the X axis of an XY pad.
  bool IsXYPad() const;
  // The texts' bodies (the text lock held, not busy).
  MStringT<60> RatioText(double ratio);
  double ParseRatio(const MStringT<60>& text);
  // Text of bank i mod BankCount (empty for a negative index).
  MStringT<60> BankName(long long i) const;
  // BankCount - 1, or BankCount when cyclic.
  int BankSpan() const;
  // The bank count the Banks texts use (1..128).
  int Banks() const;
  // The custom preset attribute: index + 1 in decimal.
  MStringT<60> GetValueAttributeName() const;
};
