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

#include "kernel/MLock.h"
#include "modulation/MParameterAccess.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterInt.h"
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
  // The mapping item's keys; in modes Banks and Meter also "Interpolate", "ExtRes" and the
  // bank values (the item's own value: BankCount doubles, or floats without "ExtRes").
  // In the other modes the bank values return to 0.5 and nothing more is stored.
  void Store(MXmlStore& store, MParameterAccessSetT<MMultiParameterItem>& set);

  double m_BankValues[kBankValues];
  bool m_Interpolate = true;
};

class MAudioPlugin::MMultiParameter : public MAudioPlugin::MParameterAccessSetT<MAudioPlugin::MMultiParameterItem> {
 public:
  // The value parameter: a double 0..1 that knows its macro control.
  class MParameterMultiParameter : public MParameterDoubleT<MValuePercents, double> {
   public:
    explicit MParameterMultiParameter(MMultiParameter& owner)
        : MParameterDoubleT(MTypeStorage<double, double>(0.5), 0.0, 1.0), m_Owner(&owner) {}
    MMultiParameter* GetMultiParameter() const override { return m_Owner; }
    MMultiParameter* m_Owner;
  };
  using MTimeParameter = MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 2>, double>;

  explicit MMultiParameter(MAudioPlugin& plugin);
  ~MMultiParameter() override;

  // Resets every field (items deleted, value 0.5, mode Normal, 4 banks, ...).
  void SetUndefined() override;
  // In use: mode Meter, a name, dependents or an enabled item.
  virtual bool IsDefined() const;
  // Names the value parameter "Param <index + 1>" (name and identifier).
  void SetValueParameterName();
  // Registers the value parameter (no section), then "Enabled" and "Visible" under
  // "MultiParameters - Param <index + 1>"; with the plug-in's switch for automating the
  // macro controls' settings also "Switch time", "Speed" and "Step count" there.
  void AddAutomation();
  // The range proxies as the set makes them (a change of any range re-processes this macro
  // control), then the items' targets resolved again; true when either changed.
  bool UpdateParameterSet() override;
  // Set-up and loads: CurrentValue := processing value, no transition, switch position from
  // the value (1 at 0.5 or more).
  void Initialize();
  void UpdateAfterLoading() { Initialize(); }
  // Computes the driving value and drives every enabled item, then the dependents; false
  // when skipped (busy, Meter mode, switched off). notify re-announces the value parameter;
  // immediate takes the value without glide.
  bool Process(char notify, char immediate);
  // [audio-thread] The per-block step: the switch transition or the glide, then Process.
  void ProcessBeforeAudioProcessing(int samples);
  // [audio-thread] Meter mode: the value follows the first enabled item's target within its
  // Value..MaxValue window.
  void ProcessMetersBeforeAudioProcessing(int samples);
  // [audio-thread] Starts a pending switch transition; whether per-block work is due now.
  bool RequiresInterpolatedProcessing();
  // Whether this macro control needs time-based work (glide, transition, trigger, meter).
  bool NeedsBlockProcessing();
  // Dependents: macro controls processed after this one.
  bool AddDependent(int index);
  // Removes the first entry equal to index; false when there is none.
  bool RemoveDependent(int index);
  void ClearDependents();
  int GetDependentCount() const;
  // Stores or loads the settings (attributes of the store's item).
  void StoreSettings(MXmlStore& store);
  // Stores or loads the targets ("Parameter" children); loading then re-aligns the state.
  void StoreParameters(MXmlStore& store);
  // The value parameter's processing event: Process(0, 0).
  void OnPerformProcess(MOnNotifyParams&);
  // The value mode the editor uses (4: the meter read-back step).
  int GetValueMode() const { return m_ValueMode; }

  int32_t m_Index = 0;
  MStringT<60> m_Name;
  MStringT<60> m_Group;
  MStringT<60> m_Info;
  MParameterBool m_Enabled;
  MParameterBool m_Visible;
  MParameterMultiParameter m_Parameter;
  MTimeParameter m_Speed;
  MTimeParameter m_SwitchTime;
  // Steps the value is quantised to (1: continuous; "Off" at the minimum).
  MParameterIntT<MValueMinOffT<MValueNumber<int, int, 1, 0>>> m_StepCount;

  int32_t m_Mode = MMultiParameterMode::Normal;
  // The editor places the control in the same row as the previous one ("GUISameRow").
  bool m_GUISameRow = false;
  bool m_Randomizer = false;
  bool m_ActLikeRandomizer = false;
  int32_t m_ValueMode = 0;
  double m_BankValuePower = 1;
  int32_t m_BankCount = 4;
  bool m_CyclicMode = false;
  bool m_Storable = true;
  bool m_StorableInPresets = true;
  bool m_ControlsMPs = false;
  bool m_FuncDisabled = false;
  // The value's range, default and origin.
  double m_Minimum = 0;
  double m_Maximum = 1;
  double m_DefaultValue = 0.5;
  double m_Origin = 0;

  // Run-time state.
  double m_CurrentValue = 0.5;
  bool m_TransitionRunning = false;
  double m_SwitchPosition = 0;
  double m_TransitionDirection = 0;
  double m_LastTriggerValue = 0;
  std::atomic<int32_t> m_Busy{0};
  MStaticList<int32_t, 0> m_Dependents;
  mutable OSSpinLock m_DependentsLock{0};

 private:
  // Both values := v clamped into the value range.
  void SetValue(double v);
  double GetValueInBanksMode(const MMultiParameterItem& item, int lower, double fraction, int nearest) const;
};
