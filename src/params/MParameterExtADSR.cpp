/*
 * Ties one envelope to a set of host parameters and applies per-voice modulation to its values.
 * Create links both objects, sets up each parameter over the edited slot, processing slot and
 * event of one index, and records in m_Created which indices exist. Registration and lookup then
 * go by that record, so Create has to run first. When the envelope needs a voice's value,
 * ModulateForVoice picks the parameter and Modulate sends the number through its ratio curve and
 * modulation processor. The full-set and reserved bits in m_SetFlags must stay the same between
 * Create and AddParametersToPlugin, because both read them.
 */
#include "params/MParameterExtADSR.h"

#include "modulation/MModulationProcessor.h"
#include "plugin/MAudioPluginBase.h"

namespace {
// Accepts null, which is what a parameter has when Create was given no manager.
bool IsActive(const MModulationProcessor* processor) {
  return processor && processor->IsActive();
}

// The voice's modulation of value through the parameter's ratio curve: the fraction of the
// range, the control ratio, the modulated ratio, back to a value of the range.
template <class P>
bool Modulate(P& parameter, double& value, const MVoiceInfo& voice) {
  const MModulationProcessor* processor = parameter.m_ModulationProcessor;
  // On false, value is left exactly as the caller passed it.
  if (!IsActive(processor)) return false;
  const double minimum = parameter.m_Value.m_Minimum;
  const double maximum = parameter.m_Value.m_Maximum;
  const double span = maximum - minimum;
  // An empty range gives ratio 0 instead of a division by zero, and the result is then the
  // minimum.
  double r = span != 0 ? (value - minimum) / span : 0;
  // Clamps to 0..1. NaN fails both comparisons and then r == r, so it becomes 0 and cannot reach
  // the curve.
  r = r < 0 ? 0 : (r > 1 ? 1 : (r == r ? r : 0));
  const double s = parameter.m_Value.ConvertRatio(r);
  const double m = processor->GetModulationValue(s, voice, 0);
  // With a range of 0..10, a value of 2.5 enters as fraction 0.25; if the modulated ratio converts
  // back to 0.5, value becomes 0 + 10 × 0.5 = 5.
  value = minimum + span * parameter.m_Value.ConvertRatioBack(m);
  return true;
}
}  // namespace

MParameterExtADSR::~MParameterExtADSR() {
  // The link is cleared only while it still points here, since a later Create of another object on
  // the same envelope replaces it. The envelope must still exist at this point unless m_Envelope
  // is null.
  if (m_Envelope && m_Envelope->m_Parameters == this) m_Envelope->m_Parameters = nullptr;
}

void MParameterExtADSR::Create(MAudioPluginBase& plugin, MADSR& envelope, MStringT<60> name, char addToPlugin,
                               MModulationManager* manager) {
  m_Envelope = &envelope;
  envelope.m_Parameters = this;
  m_Name = name;
  m_Manager = manager;
  if (addToPlugin) plugin.m_ParameterExt1.Add(this);
  // Unpublished sets get no reserved slots. The bit is cleared in the member itself so that
  // AddParametersToPlugin later skips them too.
  if (!m_Publish) m_SetFlags &= static_cast<uint8_t>(~kReserved);
  const bool full = (m_SetFlags & kFullSet) != 0;

  MADSR::ParameterSet& e = envelope.m_Edited;
  MADSR::ParameterSet& p = envelope.m_Processing;
  MEvent<MOnNotifyParams>* events = envelope.m_OnValueChanged;
  auto created = [&](MParameter& parameter, int index) {
    parameter.SetFlag(MParameter::kPublic, m_Publish);
    // Without this mark the parameter is neither registered nor returned by GetParameter, and
    // ModulateForVoice refuses its index.
    m_Created[index] = true;
  };
  auto time = [&](TimeParameter& parameter, const char* label, const char* identifier, int index) {
    parameter.SetDX(*this, label, identifier, 0, 10, e[index], p[index], &events[index]);
    created(parameter, index);
  };
  time(m_Delay, "Delay", "", MADSR::kDelay);
  time(m_Attack, "Attack", "", MADSR::kAttack);
  time(m_Hold, "Hold", "", MADSR::kHold);
  time(m_Decay, "Decay", "", MADSR::kDecay);
  time(m_Release, "Release", "", MADSR::kRelease);
  if (full) time(m_TremoloFadeIn, "Tremolo fade-in", "TremoloFadeIn", MADSR::kTremoloFadeIn);
  m_Sustain.SetDX(*this, "Sustain", "", e[MADSR::kSustain], p[MADSR::kSustain], &events[MADSR::kSustain]);
  created(m_Sustain, MADSR::kSustain);
  m_Smoothing.SetDX(*this, "Smoothing", "", e[MADSR::kSmoothing], p[MADSR::kSmoothing], &events[MADSR::kSmoothing]);
  created(m_Smoothing, MADSR::kSmoothing);
  if (full) {
    m_HoldLevel.SetDX(*this, "Hold level", "HoldLevel", e[MADSR::kHoldLevel], p[MADSR::kHoldLevel],
                      &events[MADSR::kHoldLevel]);
    created(m_HoldLevel, MADSR::kHoldLevel);
    m_Tremolo.SetDX(*this, "Tremolo", "", e[MADSR::kTremoloDepth], p[MADSR::kTremoloDepth],
                    &events[MADSR::kTremoloDepth]);
    created(m_Tremolo, MADSR::kTremoloDepth);
  }
  // Shapes run from -1 to 1, so a straight 0 sits at fraction 0.5 when Modulate converts it.
  auto shape = [&](PercentParameter& parameter, const char* label, const char* identifier, int index) {
    parameter.SetDX(*this, label, identifier, -1, 1, e[index], p[index], &events[index]);
    created(parameter, index);
  };
  shape(m_AttackShape, "Attack shape", "AttackShape", MADSR::kAttackShape);
  shape(m_DecayShape, "Decay shape", "DecayShape", MADSR::kDecayShape);
  shape(m_ReleaseShape, "Release shape", "ReleaseShape", MADSR::kReleaseShape);
  if (full) {
    m_TremoloRate.SetDX(*this, "Tremolo rate", "TremoloRate", MADSR::MinTremoloRate, MADSR::MaxTremoloRate,
                        e[MADSR::kTremoloRate], p[MADSR::kTremoloRate], &events[MADSR::kTremoloRate]);
    created(m_TremoloRate, MADSR::kTremoloRate);
  } else {
    // Values without a parameter still reach the processing copy when their event fires.
    for (int index : {MADSR::kTremoloFadeIn, MADSR::kHoldLevel, MADSR::kTremoloDepth, MADSR::kTremoloRate})
      events[index].Add(this, &MParameterExtADSR::OnInitializeByEdited);
  }

  if (m_SetFlags & kReserved) {
    // Each number is the zero-based place of the slot in the full registration order: delay to
    // tremolo fade-in take 0 to 5, so the first slot is 6. Moving an add call in
    // AddParametersToPlugin breaks this match.
    static const char* const kFullNames[kReservedCount] = {"Reserved 6",  "Reserved 11", "Reserved 12", "Reserved 16",
                                                           "Reserved 17", "Reserved 19", "Reserved 20"};
    if (full) {
      for (int i = 0; i < kReservedCount; ++i) m_Reserved[i].SetDX(*this, kFullNames[i], "~");
    } else {
      m_Reserved[0].SetDX(*this, "Reserved", "~");
    }
  }
  for (PercentParameter& reserved : m_Reserved) reserved.SetFlag(MParameter::kPublic, m_Publish);

  if (manager) {
    MParameterDoubleBase* order[] = {&m_Delay,       &m_Attack,     &m_Hold,         &m_Decay,         &m_Release,
                                     &m_Sustain,     &m_Smoothing,  &m_HoldLevel,    &m_AttackShape,   &m_DecayShape,
                                     &m_ReleaseShape, &m_TremoloFadeIn, &m_Tremolo,  &m_TremoloRate};
    // Covers all fourteen value parameters, including the four that the reduced set does not
    // create; the reserved ones get no processor.
    for (MParameterDoubleBase* parameter : order) {
      parameter->EnableModulation(manager);
      // Leaves drift to eight parameters: attack, hold, decay, release, sustain and the three
      // shapes.
      const bool drift = parameter != &m_Delay && parameter != &m_Smoothing && parameter != &m_HoldLevel &&
                         parameter != &m_TremoloFadeIn && parameter != &m_Tremolo && parameter != &m_TremoloRate;
      if (drift && parameter->m_ModulationProcessor) parameter->m_ModulationProcessor->SetDefaultAnalogDrift(0.1);
    }
  }
}

// The order of these calls is the order of registration. With reserved slots the full set adds 21
// parameters and the reduced set 11, its single slot coming last.
void MParameterExtADSR::AddParametersToPlugin(MAudioPluginBase& plugin) {
  const bool full = (m_SetFlags & kFullSet) != 0;
  const bool reserved = (m_SetFlags & kReserved) != 0;
  auto add = [&](MParameterDoubleBase& parameter, int index) {
    if (m_Created[index]) plugin.AddParameter(parameter, m_Name);
  };
  auto addReserved = [&](int i) {
    if (reserved) plugin.AddParameter(m_Reserved[i], m_Name);
  };
  add(m_Delay, MADSR::kDelay);
  add(m_Attack, MADSR::kAttack);
  add(m_Hold, MADSR::kHold);
  add(m_Decay, MADSR::kDecay);
  add(m_Release, MADSR::kRelease);
  if (full) {
    add(m_TremoloFadeIn, MADSR::kTremoloFadeIn);
    addReserved(0);
  }
  add(m_Sustain, MADSR::kSustain);
  add(m_Smoothing, MADSR::kSmoothing);
  if (full) {
    add(m_HoldLevel, MADSR::kHoldLevel);
    add(m_Tremolo, MADSR::kTremoloDepth);
    addReserved(1);
    addReserved(2);
  }
  add(m_AttackShape, MADSR::kAttackShape);
  add(m_DecayShape, MADSR::kDecayShape);
  add(m_ReleaseShape, MADSR::kReleaseShape);
  if (full) {
    addReserved(3);
    addReserved(4);
    add(m_TremoloRate, MADSR::kTremoloRate);
    addReserved(5);
    addReserved(6);
  } else {
    addReserved(0);
  }
}

// The event argument is ignored, so the same handler serves whichever value fired. The copy comes
// before the request, so that the preparation asked for finds the new numbers.
void MParameterExtADSR::OnInitializeByEdited(MOnNotifyParams&) {
  if (!m_Envelope) return;
  m_Envelope->CopyEditedToProcessing();
  m_Envelope->RequestPrepare();
}

MParameterDoubleBase* MParameterExtADSR::GetParameter(int index) {
  // The bounds are tested before m_Created is indexed; the order of the conditions matters.
  if (index < 0 || index >= MADSR::kValueCount || !m_Created[index]) return nullptr;
  switch (index) {
    case MADSR::kDelay: return &m_Delay;
    case MADSR::kAttack: return &m_Attack;
    case MADSR::kHold: return &m_Hold;
    case MADSR::kDecay: return &m_Decay;
    case MADSR::kRelease: return &m_Release;
    case MADSR::kTremoloFadeIn: return &m_TremoloFadeIn;
    case MADSR::kSustain: return &m_Sustain;
    case MADSR::kSmoothing: return &m_Smoothing;
    case MADSR::kHoldLevel: return &m_HoldLevel;
    case MADSR::kTremoloDepth: return &m_Tremolo;
    case MADSR::kAttackShape: return &m_AttackShape;
    case MADSR::kDecayShape: return &m_DecayShape;
    case MADSR::kReleaseShape: return &m_ReleaseShape;
    // Create marks fourteen indices and thirteen have a case above, which leaves the tremolo rate.
    // A new value needs its own case here and in ModulateForVoice, or it would be taken for the
    // rate.
    default: return &m_TremoloRate;
  }
}

bool MParameterExtADSR::ModulateForVoice(int index, double& value, const MVoiceInfo& voice) {
  if (!GetParameter(index)) return false;
  // A second switch is needed because Modulate reads m_Value, which the base pointer from
  // GetParameter does not offer.
  switch (index) {
    case MADSR::kDelay: return Modulate(m_Delay, value, voice);
    case MADSR::kAttack: return Modulate(m_Attack, value, voice);
    case MADSR::kHold: return Modulate(m_Hold, value, voice);
    case MADSR::kDecay: return Modulate(m_Decay, value, voice);
    case MADSR::kRelease: return Modulate(m_Release, value, voice);
    case MADSR::kTremoloFadeIn: return Modulate(m_TremoloFadeIn, value, voice);
    case MADSR::kSustain: return Modulate(m_Sustain, value, voice);
    case MADSR::kSmoothing: return Modulate(m_Smoothing, value, voice);
    case MADSR::kHoldLevel: return Modulate(m_HoldLevel, value, voice);
    case MADSR::kTremoloDepth: return Modulate(m_Tremolo, value, voice);
    case MADSR::kAttackShape: return Modulate(m_AttackShape, value, voice);
    case MADSR::kDecayShape: return Modulate(m_DecayShape, value, voice);
    case MADSR::kReleaseShape: return Modulate(m_ReleaseShape, value, voice);
    default: return Modulate(m_TremoloRate, value, voice);
  }
}

// True when either the release time or its shape has an active processor; a parameter that was not
// created counts as unmodulated.
bool MParameterExtADSR::IsReleaseModulated() {
  MParameterDoubleBase* release = GetParameter(MADSR::kRelease);
  MParameterDoubleBase* shape = GetParameter(MADSR::kReleaseShape);
  return (release && IsActive(release->m_ModulationProcessor)) || (shape && IsActive(shape->m_ModulationProcessor));
}
