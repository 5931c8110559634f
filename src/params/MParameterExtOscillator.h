#pragma once
// MParameterExtOscillator: the parameters through which the host, the editor and the
// modulation system control one shape generator (MOscillator): its wave shape, three
// continuous controls and, once the modulation system asks for it, an advanced set
// (harmonics, step sequencer, envelopes). The LFOs and the frequency shifter own one each.
//
// The parameters are bound parameters (MCPTBase): besides keeping their own value they
// edit a field of the oscillator's edited settings, write their processing value straight
// into a field of its processing settings, and ask the oscillator for a new wave table.
//
//   MCPTBase<P, n, m>  the parameter type P bound to an oscillator (n and m tell apart the
//                      instances the set declares; they change no behaviour)
//   MCPT<P, n>         the form the set declares
//   MParameterExtEnvelope  an envelope's point parameters (params/MParameterExtEnvelope.h)
//   MAdvanced          the advanced set, owned by the oscillator set, null until made
//
// Threads: SetParameterProcessing runs on whatever thread sets the value (automation,
// modulation); it writes the bound field and the oscillator's request flag and defers the
// notification through the global event queue, so it takes no lock and allocates nothing.
// Binding and registration run on the main thread before processing.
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
  template <class P, int n, int m>
  class MCPTBase : public P {
   public:
    MCPTBase() = default;

    // [main-thread] Binds the parameter: its value edits `edited` in place and its processing
    // value lives in `processing` (both fields of the oscillator's settings, borrowed; the
    // oscillator must outlive the parameter's use).
    void Bind(MOscillator& oscillator, double& edited, double& processing) {
      this->m_Value.m_Storage = MTypeStorage<double, double>(&edited);
      this->m_ProcessingPointer = &processing;
      m_Variable = &processing;
      m_Oscillator = &oscillator;
    }

    // [any-thread, lock-free] As P (the processing value is written to the bound field), then
    // the oscillator is asked to re-render and told once through the global queue.
    bool SetParameterProcessing(double ratio) override {
      const bool result = P::SetParameterProcessing(ratio);
      if (m_Oscillator) m_Oscillator->RequestUpdate();
      return result;
    }
    // As P: true when the edited value changed.
    bool SetParameterEdited(double ratio) override { return P::SetParameterEdited(ratio); }
    // As P (bound field and previous value take the edited value), then the oscillator's
    // processing settings take all of its edited settings.
    void InitializeByEdited() override {
      P::InitializeByEdited();
      if (m_Oscillator) m_Oscillator->InitializeByEdited();
    }

    // Borrowed: the bound processing field, and the oscillator; null until Bind.
    double* m_Variable = nullptr;
    MOscillator* m_Oscillator = nullptr;
  };
  template <class P, int n>
  using MCPT = MCPTBase<P, n, 0>;

  using ShapeParameter = MCPT<MParameterDoubleT<MValueSignalGeneratorShape, double>, 0>;
  using PercentParameter = MCPT<MParameterDoubleT<MValuePercents, double>, 0>;

  // The advanced set, in declaration order; destroyed in reverse order with itself.
  class MAdvanced {
   public:
    PercentParameter m_Harmonics[32];
    MParameterStringList m_HarmonicKinds[32];
    PercentParameter m_Controls[5];
    MParameterBool m_Switch;
    MParameterExtEnvelope m_Envelopes[3];
    PercentParameter m_StepControls[26];
    MParameterDoubleT<MValuePercentsF, float> m_Steps[64];
    MParameterDoubleT<MValuePercentsF, float> m_StepShapes[64];
  };

  // The four parameters with their value types (shape at "Sine", controls 0..1 at 0); no
  // advanced set.
  MParameterExtOscillator() = default;
  // Deletes the advanced set when there is one.
  ~MParameterExtOscillator() override { delete m_Advanced; }

  // [main-thread] Binds the four parameters to the oscillator's Normal-mode settings (Shape,
  // EnvelopeDepth, StepDepth, Smoothness).
  void Bind(MOscillator& oscillator);
  // [main-thread] Registers the shape, the three controls, then the advanced set's
  // parameters when it exists.
  void AddParametersToPlugin(MAudioPluginBase& plugin) override;

  ShapeParameter m_Shape;
  // Named "Custom morph", "Step sequencer" and "Smoothness" by the modulation system.
  PercentParameter m_CustomMorph;
  PercentParameter m_StepSequencer;
  PercentParameter m_Smoothness;
  // Owned; null until the modulation system creates it.
  MAdvanced* m_Advanced = nullptr;
};
