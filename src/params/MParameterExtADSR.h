#pragma once
// MParameterExtADSR: the parameters of one envelope (MADSR): one per envelope value, each
// editing its value in the envelope's edited copy in place and writing its processing value
// straight into the envelope's processing copy, linked to the envelope's value events, and
// published for host automation under the extension's name.
//
//   MCPTBase<T>  the parameter type T bound to an envelope: a processing change raises the
//                envelope's preparation request; copying edited to processing takes the
//                envelope's whole edited copy along
//   MCPT<T>      adds the binding (SetDX)
//
// The owner sets m_SetFlags, m_Tag and m_Publish, calls Create once, and the plug-in calls
// AddParametersToPlugin whenever it rebuilds its registry. The envelope must outlive the
// extension (the parameters point into its value copies and events).
//
// Threads: SetParameterProcessing runs on whatever thread delivers the change; it writes
// one double of the envelope (a relaxed atomic) and the request flag, no lock, no
// allocation. Create and AddParametersToPlugin run at set-up on the main thread.
#include <algorithm>
#include <cstdint>

#include "modulation/MADSR.h"
#include "params/MParameterDouble.h"
#include "params/MParameterExt.h"
#include "params/MParameterFrequency.h"
#include "params/MParameterGain.h"
#include "params/MValueGain.h"
#include "params/MValueScale.h"
#include "params/MValueTimeMS.h"

class MAudioPluginBase;
class MModulationManager;
struct MVoiceInfo;

class MParameterExtADSR : public MParameterExt {
 public:
  enum SetFlag : uint8_t {
    kFullSet = 0x01,   // also tremolo fade-in, hold level, tremolo depth and rate
    kReserved = 0x02,  // placeholder parameters that keep older host layouts
  };
  static constexpr int kReservedCount = 7;

  template <class T>
  class MCPTBase : public T {
   public:
    // [any-thread, lock-free] As T (the bound processing value takes the ratio's value),
    // then the envelope re-prepares at its owner's next block.
    bool SetParameterProcessing(double ratio) override {
      const bool result = T::SetParameterProcessing(ratio);
      if (m_Bound && m_Envelope) m_Envelope->RequestPrepare();
      return result;
    }
    // As T (processing and previous take the edited value), then the envelope's whole
    // edited copy becomes its processing copy; no preparation request.
    void InitializeByEdited() override {
      T::InitializeByEdited();
      if (m_Bound && m_Envelope) m_Envelope->CopyEditedToProcessing();
    }

    // Borrowed; null until SetDX.
    MADSR* m_Envelope = nullptr;
    // Bound to an envelope value (the reserved parameters keep their own).
    bool m_Bound = false;
  };

  template <class T>
  class MCPT : public MCPTBase<T> {
   public:
    // [main-thread] Binds the parameter with the range min(a, b) .. max(a, b): its default
    // is edited's current value, its edited value is edited itself and its processing value
    // processing (both borrowed from the envelope); event (may be null) makes it announce
    // the envelope's changes of that value; its own changes reach m_OnAnyValueChanged.
    void SetDX(MParameterExtADSR& extension, const MStringT<60>& name, const MStringT<60>& identifier, double a,
               double b, double& edited, double& processing, MEvent<MOnNotifyParams>* event) {
      this->m_Value.m_Minimum = std::min(a, b);
      this->m_Value.m_Maximum = std::max(a, b);
      this->m_Value.OnRangeChanged();
      SetDX(extension, name, identifier, edited, processing, event);
    }
    // The same keeping the class range.
    void SetDX(MParameterExtADSR& extension, const MStringT<60>& name, const MStringT<60>& identifier,
               double& edited, double& processing, MEvent<MOnNotifyParams>* event);
    // A parameter bound to nothing: names only, its own default.
    void SetDX(MParameterExtADSR& extension, const MStringT<60>& name, const MStringT<60>& identifier) {
      this->m_Envelope = extension.m_Envelope;
      this->SetD(nullptr, MStringT<4>(name), MStringT<4>(identifier), MStringT<4>());
      this->m_RegistrationNumber = extension.m_Tag;
    }
  };

  using TimeParameter = MCPT<MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 4>, double>>;
  using LevelParameter = MCPT<MParameterVolumeT<MValueVolume>>;
  using PercentParameter = MCPT<MParameterDoubleT<MValuePercents, double>>;
  using RateParameter = MCPT<MParameterFrequency_GetSetLogT<MParameterDoubleT<MValueFrequencyLog, double>>>;

  // The parameters with their class defaults; full set on, reserved off.
  MParameterExtADSR() = default;
  // Unbinds the envelope from this extension.
  ~MParameterExtADSR() override;

  // [main-thread] Binds both ways, appends this extension to the plug-in's first extension
  // list when addToPlugin is set, creates the parameters (see the .cpp), and with a manager
  // makes them modulatable.
  void Create(MAudioPluginBase& plugin, MADSR& envelope, MStringT<60> name, char addToPlugin,
              MModulationManager* manager);
  // [main-thread] Registers the created parameters under the extension's name, the
  // reserved ones at the positions their names give.
  void AddParametersToPlugin(MAudioPluginBase& plugin) override;
  // Handler: the envelope's edited copy becomes its processing copy and it re-prepares.
  // Listens to the value events of the values without a parameter (not the full set).
  void OnInitializeByEdited(MOnNotifyParams&);

  // The parameter of envelope value index (MADSR::Value), null when it was not created.
  MParameterDoubleBase* GetParameter(int index);
  // [audio-thread, lock-free] value modulated for voice when the parameter of value index
  // has an active modulation processor (enabled, with items or analog drift); true then.
  bool ModulateForVoice(int index, double& value, const MVoiceInfo& voice);
  // True when the release or its shape is modulated per voice.
  bool IsReleaseModulated();

  // Borrowed; null until Create.
  MADSR* m_Envelope = nullptr;
  MModulationManager* m_Manager = nullptr;
  MStringT<60> m_Name;
  TimeParameter m_Delay;
  TimeParameter m_Attack;
  TimeParameter m_Hold;
  TimeParameter m_Decay;
  TimeParameter m_Release;
  TimeParameter m_TremoloFadeIn;
  LevelParameter m_Sustain;
  LevelParameter m_HoldLevel;
  PercentParameter m_Smoothing;
  PercentParameter m_Tremolo;
  PercentParameter m_AttackShape;
  PercentParameter m_DecayShape;
  PercentParameter m_ReleaseShape;
  RateParameter m_TremoloRate;
  uint8_t m_SetFlags = kFullSet;
  PercentParameter m_Reserved[kReservedCount];

 private:
  bool m_Created[MADSR::kValueCount] = {};
};

template <class T>
void MParameterExtADSR::MCPT<T>::SetDX(MParameterExtADSR& extension, const MStringT<60>& name,
                                       const MStringT<60>& identifier, double& edited, double& processing,
                                       MEvent<MOnNotifyParams>* event) {
  this->m_Envelope = extension.m_Envelope;
  auto& value = this->m_Value;
  value.m_Default = edited;
  value.m_Storage.SetChanged(true);
  if (value.m_Storage.GetRaw() != edited) value.m_Storage.SetQuietly(edited);
  this->SetD(nullptr, MStringT<4>(name), MStringT<4>(identifier), MStringT<4>());
  this->m_RegistrationNumber = extension.m_Tag;
  value.m_Storage = MTypeStorage<double, double>(&edited);
  this->m_ProcessingPointer = &processing;
  this->m_Bound = true;
  if (event) event->Add(static_cast<MParameter*>(this), &MParameter::OnParameterChangeHandler);
  if (this->m_Envelope) this->m_OnActualise.Add(&this->m_Envelope->m_OnAnyValueChanged, &MEvent<MOnNotifyParams>::OnEvent);
}
