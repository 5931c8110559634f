#pragma once
// MParameterExtOscillator: the parameters through which the host, the editor and the
// modulation system control one shape generator (MOscillator): its wave shape and three
// continuous controls always, and, while the oscillator is assignable (or the plug-in runs
// in automation compatibility mode), an advanced set of several hundred more: the step
// sequencer, the transformations, the custom sample, the generator's three curves, the
// shape harmonics, the post-processing, the harmonic generator and 64 harmonics. The LFOs
// and the frequency shifter own one each.
//
// The parameters are bound parameters: their values live in the oscillator, not in the
// parameter. Binding points a parameter's edited number at a field of the oscillator's
// edited settings and its processing number at the same field of the processing settings;
// every processing write then asks the oscillator to render again.
//
//   MCPTBase<P, A, B>  the parameter type P bound to an oscillator; A = 1: the list form
//                      (a step type), B = 1: a setting of the harmonic generator
//   MCPT<P, B>         a double or float parameter with its binding initialiser SetDX
//   MCPBoolT<0>        a switch bound to one byte of the oscillator, initialiser SetBX
//   MParameterOscillatorEnvelope  the point parameters of one of the oscillator's curves
//   MAdvanced          the advanced set, owned, null until UpdateParameterSet makes it
//
// Bound parameters are never stored by the plug-in (identifier "~"): the oscillator saves
// the values. Every parameter's version stamp is at least the extension's (m_Tag).
//
// Threads: SetParameterProcessing runs on whatever thread sets the value (automation,
// modulation); it writes the bound field as a relaxed atomic, raises the oscillator's
// request flags and defers the notification through the global event queue, so it takes
// no lock and allocates nothing (the curves' point parameters only try their lock). All
// other operations (creation, registration, the oscillator's item events, edits) run on
// the main thread.
#include <algorithm>
#include <memory>

#include "modulation/MOscillator.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterEnum.h"
#include "params/MParameterExt.h"
#include "params/MParameterExtEnvelope.h"
#include "params/MValueGain.h"
#include "params/MValuePanorama.h"

class MAudioPluginBase;

class MParameterExtOscillator : public MParameterExt {
 public:
  using MNotifyEvent = MEvent<MOnNotifyParams>;

  // Which parts of the advanced set exist, as the product definition chooses them
  // ("OscAutomateStepSequencer", "OscAutomateCustomShape", "OscAutomateTransform",
  // "OscAutomateShapeHarmonics", "OscAutomateHarmonics"). Create copies them from the
  // plug-in's shared product settings; an extension never created has them all on.
  struct MFeatureSwitches {
    char m_StepSequencer = 1;
    char m_CustomShape = 1;
    char m_Transform = 1;
    char m_ShapeHarmonics = 1;
    char m_Harmonics = 1;
  };

  // Option bits (m_Options).
  enum Option : uint8_t {
    kGeneratorParameters = 0x1,   // the harmonic generator's parameters and the harmonics exist
    kRegisterEnvelopes = 0x2,     // the curves' point parameters are registered with the plug-in
    kPublishEnvelopes = 0x4,      // the curves' point parameters are published (with m_PublishAdvanced)
    kPublishShapeHarmonics = 0x8, // shape harmonics, Scale and Offset are published (likewise)
    kAllOptions = 0xf,
  };

  template <class P, int A, int B>
  class MCPTBase : public P {
   public:
    MCPTBase() = default;

    // [main-thread] Binds the value to edited and its processing number to processing (both
    // fields of the oscillator's settings, borrowed), without any other set-up.
    template <class S>
    void Bind(MOscillator& oscillator, S& edited, S& processing) {
      this->m_Value.m_Storage = decltype(this->m_Value.m_Storage)(&edited);
      this->m_ProcessingPointer = &processing;
      m_Oscillator = &oscillator;
    }

    // [any-thread, lock-free] Double and float members: as P (processing number from the
    // ratio, the modulation mark, the processing event), then the oscillator renders again
    // (harmonic-generator members with regenerated harmonics) and is told once through the
    // global queue. The list form: only the base's processing handling.
    bool SetParameterProcessing(double ratio) override {
      const bool result = P::SetParameterProcessing(ratio);
      if constexpr (A == 0) {
        if (m_Oscillator) {
          if constexpr (B == 1) m_Oscillator->RequestRegeneration();
          else m_Oscillator->RequestUpdate();
        }
      }
      return result;
    }
    // [main-thread] As P: true when the edited value changed. Harmonic-generator members
    // then run the generator over the oscillator's edited settings, also when nothing
    // changed; the list form tells the oscillator to render in every case.
    bool SetParameterEdited(double ratio) override {
      const bool changed = P::SetParameterEdited(ratio);
      if (m_Oscillator) {
        if constexpr (B == 1) m_Oscillator->HarmonicGenerator(m_Oscillator->m_EditedHarmonics);
        if constexpr (A == 1) m_Oscillator->RequestUpdate();
      }
      return changed;
    }
    // As P (processing and previous take the edited value), then the oscillator's
    // processing settings take all of its edited settings.
    void InitializeByEdited() override {
      P::InitializeByEdited();
      if (m_Oscillator) m_Oscillator->InitializeByEdited();
    }

    // Borrowed: null until bound.
    MOscillator* m_Oscillator = nullptr;

   protected:
    // Steps shared by every binding initialiser: version stamp (never below the
    // extension's), published flag, the setting event re-announces the parameter, and every
    // edited change fires the group event on the main thread.
    void Attach(MParameterExtOscillator& extension, MNotifyEvent* setting, MNotifyEvent& group, char publish,
                int version) {
      MParameter& self = *this;
      self.m_RegistrationNumber = std::max(version, extension.m_Tag);
      self.SetFlag(MParameter::kPublic, publish != 0);
      if (setting) setting->AddAvoidDuplicates(&self, &MParameter::OnParameterChangeHandler);
      self.m_OnActualise.AddAvoidDuplicates(&group, &MNotifyEvent::OnEvent);
    }
  };

  // A double or float member with its binding initialiser.
  template <class P, int B>
  class MCPT : public MCPTBase<P, 0, B> {
   public:
    using Number = typename P::Number;

    // [main-thread] Binds with the range min..max (either order) and the edited field's
    // current value as default; display name only (never stored by the plug-in), not in the
    // plug-in's own list.
    void SetDX(MParameterExtOscillator& extension, const MStringT<60>& name, double min, double max, Number& edited,
               Number& processing, MNotifyEvent* setting, MNotifyEvent& group, char publish, int version) {
      this->m_Value.m_Minimum = static_cast<Number>(std::min(min, max));
      this->m_Value.m_Maximum = static_cast<Number>(std::max(min, max));
      this->m_Value.OnRangeChanged();
      this->m_Value.m_Default = MRelaxedLoad(edited);
      SetDX(extension, name, edited, processing, setting, group, publish, version);
    }
    // The same with the value type's range and default.
    void SetDX(MParameterExtOscillator& extension, const MStringT<60>& name, Number& edited, Number& processing,
               MNotifyEvent* setting, MNotifyEvent& group, char publish, int version) {
      this->m_Oscillator = extension.m_Oscillator;
      this->SetD(nullptr, MStringT<4>(name), MStringT<4>("~"), MStringT<4>());
      this->Attach(extension, setting, group, publish, version);
      this->m_Value.m_Storage = decltype(this->m_Value.m_Storage)(&edited);
      this->m_ProcessingPointer = &processing;
      this->m_Value.m_Storage.SetChanged(true);
    }
  };

  // A switch bound to one byte of the oscillator.
  template <int n>
  class MCPBoolT : public MCPTBase<MParameterBool, 0, 0> {
   public:
    // [main-thread] Display name only, the given default; value is the bound byte (its
    // current state stays).
    void SetBX(MParameterExtOscillator& extension, const MStringT<60>& name, char& value, char fallback,
               MNotifyEvent* setting, MNotifyEvent& group, char publish, int version) {
      m_Oscillator = extension.m_Oscillator;
      SetB(nullptr, MStringT<4>(name), MStringT<4>("~"), MStringT<4>(), fallback, MParameterButtonType::kDefault, 0);
      Attach(extension, setting, group, publish, version);
      m_Storage = MTypeStorage<char, char>(&value);
    }
    // The switch has one copy: nothing to take over but the oscillator's settings.
    void InitializeByEdited() override {
      if (m_Oscillator) m_Oscillator->InitializeByEdited();
    }
  };

  // The point parameters of one of the oscillator's curves: processing writes also ask the
  // oscillator to render again.
  class MParameterOscillatorEnvelope : public MParameterExtEnvelope {
   public:
    // [any-thread, lock-free] As the envelope's (tried lock, or parked), then the
    // oscillator's render request, whether or not anything was written.
    void SetParameterProcessing(int k, double v) override;

    // Borrowed: null until the extension sets it up.
    MOscillator* m_Oscillator = nullptr;
  };

  using ShapeParameter = MCPT<MParameterDoubleT<MValueSignalGeneratorShape, double>, 0>;
  using PercentParameter = MCPT<MParameterDoubleT<MValuePercents, double>, 0>;
  using GeneratorParameter = MCPT<MParameterDoubleT<MValuePercents, double>, 1>;
  using HarmonicParameter = MCPT<MParameterDoubleT<MValuePercentsF, float>, 0>;
  using StepTypeParameter = MCPTBase<MParameterStringList, 1, 0>;
  using SwitchParameter = MCPBoolT<0>;

  static constexpr int kSteps = MOscillator::kMaxSteps;
  static constexpr int kShapeHarmonics = MOscillator::kNormalHarmonics;
  static constexpr int kGeneratorCount = 10;
  static constexpr int kHarmonics = 64;

  // The advanced set, in declaration order, destroyed in reverse order with itself; its
  // members are built unbound (ranges 0..1). The parts that the product definition's
  // switches and the option bits can leave out (step sequencer, the three curves, shape
  // harmonics, harmonic generator, harmonics) are separate blocks, made only where they
  // exist and null otherwise. With every switch off (the product's definition) a set is its
  // eight ever-present members (6 KB) and the harmonic generator's ten (8 KB) instead of all
  // 338 parameters in one block of 170 KB, 320 of them never bound or registered.
  class MAdvanced {
   public:
    // Every part (as for an extension never created: all switches and options on).
    MAdvanced() : MAdvanced(MFeatureSwitches{}, kAllOptions) {}
    // The parts that switches and the option bits of options give.
    MAdvanced(const MFeatureSwitches& switches, uint8_t options);

    // kSteps each; with "OscAutomateStepSequencer".
    std::unique_ptr<PercentParameter[]> m_StepValues;
    std::unique_ptr<StepTypeParameter[]> m_StepTypes;
    PercentParameter m_Phase, m_Skew, m_FullSkew, m_Halve, m_CustomSample;
    SwitchParameter m_Invert;
    // With "OscAutomateCustomShape", and the two with "OscAutomateTransform".
    std::unique_ptr<MParameterOscillatorEnvelope> m_CustomShape, m_ShapeTransformation, m_AmplitudeTransformation;
    // kShapeHarmonics each; with "OscAutomateShapeHarmonics".
    std::unique_ptr<PercentParameter[]> m_ShapeHarmonicLevels;
    std::unique_ptr<PercentParameter[]> m_ShapeHarmonicPhases;
    PercentParameter m_Scale, m_Offset;
    // kGeneratorCount, with option bit kGeneratorParameters: Harmonicity, Slope, Fullness,
    // Fundamental minimum, Sample ratio, Sharpen, Noise, Clean, Compress, Harmonize.
    std::unique_ptr<GeneratorParameter[]> m_Generator;
    // kHarmonics each; with kGeneratorParameters and "OscAutomateHarmonics".
    std::unique_ptr<HarmonicParameter[]> m_HarmonicLevels;
    std::unique_ptr<HarmonicParameter[]> m_HarmonicPhases;
  };

  // The four parameters with their value types (shape at "Sine", controls 0..1 at 0); no
  // advanced set, all option bits on.
  MParameterExtOscillator() = default;
  // Deletes the advanced set; the basic parameters go with the object.
  ~MParameterExtOscillator() override { delete m_Advanced; }

  // [main-thread] Remembers plug-in, oscillator and section; with add, lists the extension
  // with the plug-in (once); copies the feature switches; binds the four basic parameters
  // (published with m_PublishBasic, the oscillator's setting events, its basic group event);
  // then UpdateParameterSet.
  void Create(MAudioPluginBase& plugin, MOscillator& oscillator, const MStringT<60>& section, char add);
  // [main-thread] Binds the four parameters alone (no names, events or flags).
  void Bind(MOscillator& oscillator);
  // [main-thread] While the oscillator is assignable or the automation compatibility mode is
  // on: makes and binds the advanced set (the parts of m_Switches and m_Options) when there
  // is none; true. Otherwise deletes it (true) or returns false when there was none. After a
  // deletion the plug-in's host table points at deleted parameters until the owner rebuilds it.
  bool UpdateParameterSet();
  // [main-thread] Records the extension in the oscillator, then registers the basic
  // parameters under the section and the advanced set's under its sub-sections.
  void AddParametersToPlugin(MAudioPluginBase& plugin) override;
  // [main-thread] For an assignable oscillator: switches its assignable mark off when no
  // advanced parameter (phases excepted) is controlled by anything of the plug-in.
  void DetectAssignable(MAudioPluginBase& plugin);

  // [main-thread] Handlers of the oscillator's item events (the index in m_Data): re-announce
  // the parameter of that item. The harmonic ones copy the edited harmonic into the
  // processing settings instead when it has no bound parameter. Indices outside the
  // oscillator's arrays are ignored.
  void OnStepSequencerChange(MOnNotifyParams& params);
  void OnStepSequencerTypeChange(MOnNotifyParams& params);
  void OnShapeHarmonicsChange(MOnNotifyParams& params);
  void OnShapeHarmonicPhasesChange(MOnNotifyParams& params);
  void OnHarmonicsChange(MOnNotifyParams& params);
  void OnHarmonicPhasesChange(MOnNotifyParams& params);

  // Borrowed: null until Create.
  MAudioPluginBase* m_Plugin = nullptr;
  MOscillator* m_Oscillator = nullptr;
  MFeatureSwitches m_Switches;
  char m_PublishBasic = 0;
  char m_PublishAdvanced = 0;
  MStringT<60> m_SectionName;
  uint8_t m_Options = kAllOptions;

  ShapeParameter m_Shape;
  // Named "Custom morph", "Step sequencer" and "Smoothness".
  PercentParameter m_CustomMorph;
  PercentParameter m_StepSequencer;
  PercentParameter m_Smoothness;
  // Owned; null until UpdateParameterSet creates it.
  MAdvanced* m_Advanced = nullptr;

 private:
  bool HasOption(uint8_t option) const { return (m_Options & option) != 0; }
  void BindAdvanced(MAdvanced& a);
  void SetUpEnvelope(MParameterOscillatorEnvelope& extension, MEnvelope& envelope, char publish);
  // True when the handler's item k lies in 0..count - 1.
  static bool Item(const MOnNotifyParams& params, int count, int& k);
};
