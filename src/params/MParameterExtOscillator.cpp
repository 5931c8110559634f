/*
 * Exposes an oscillator's settings as plug-in parameters that point at the oscillator's own fields
 * instead of holding values themselves. Create binds the four basic parameters and calls
 * UpdateParameterSet, which makes or deletes the advanced set; AddParametersToPlugin then
 * registers whatever exists. Changes to single items in the oscillator come back through its item
 * events, whose handlers announce the matching parameter again. The methods share m_Advanced,
 * m_Switches and m_Options, and a null block inside the set marks a part that was left out. The
 * publish flags, m_Options and m_Tag are read while binding, so they must be set before Create.
 */
#include "params/MParameterExtOscillator.h"

#include <cstdio>

#include "kernel/MEventProcessor.h"
#include "plugin/MAudioPluginBase.h"

namespace {

// Stamps of the parameters that came in later versions of the advanced set.
constexpr int kStepStamp = 78;
// Also the stamp of the harmonic generator's parameters when the oscillator does not interpolate
// shape changes; see generatorStamp in BindAdvanced.
constexpr int kEnvelopeStamp = 90000;
constexpr int kPostProcessingStamp = 110500;
constexpr int kCustomSampleStamp = 130300;
constexpr int kInvertStamp = 150000;

// "Value 1", "Level 64" and the like.
MStringT<60> Numbered(const char* prefix, int n) {
  // The longest text is a six-character prefix, at most eleven characters of number and the
  // terminator, 18 bytes in all, so snprintf never has to truncate here. A longer prefix would be
  // cut, not overflow.
  char text[32];
  std::snprintf(text, sizeof text, "%s%d", prefix, n);
  return MStringT<60>(text);
}

// Sets the processing value again from the edited one, fires the edited event at once and
// queues one refresh of the editors.
void Reannounce(MParameter& parameter) { parameter.NotifyChanged(1, 1, 1); }

}  // namespace

// The base handles the point first, so the render is requested only after the write was tried. The
// oscillator pointer is null until SetUpEnvelope has run, and then only the base's part happens.
void MParameterExtOscillator::MParameterOscillatorEnvelope::SetParameterProcessing(int k, double v) {
  MParameterExtEnvelope::SetParameterProcessing(k, v);
  if (m_Oscillator) m_Oscillator->RequestUpdate();
}

// Decides which parts exist; BindAdvanced later connects them. Blocks that belong together are
// made under one condition, so the other methods test just one pointer of a pair or group:
// m_StepValues also answers for m_StepTypes, and m_ShapeTransformation for
// m_AmplitudeTransformation. Splitting such a condition would break those tests.
MParameterExtOscillator::MAdvanced::MAdvanced(const MFeatureSwitches& switches, uint8_t options) {
  // Plain new[]: the members' own constructors set them up, nothing is cleared first.
  if (switches.m_StepSequencer) {
    m_StepValues.reset(new PercentParameter[kSteps]);
    m_StepTypes.reset(new StepTypeParameter[kSteps]);
  }
  if (switches.m_CustomShape) m_CustomShape = std::make_unique<MParameterOscillatorEnvelope>();
  if (switches.m_Transform) {
    m_ShapeTransformation = std::make_unique<MParameterOscillatorEnvelope>();
    m_AmplitudeTransformation = std::make_unique<MParameterOscillatorEnvelope>();
  }
  if (switches.m_ShapeHarmonics) {
    m_ShapeHarmonicLevels.reset(new PercentParameter[kShapeHarmonics]);
    m_ShapeHarmonicPhases.reset(new PercentParameter[kShapeHarmonics]);
  }
  // The harmonics below depend on this option too: without kGeneratorParameters they are absent
  // even when m_Switches.m_Harmonics is on.
  if (!(options & kGeneratorParameters)) return;
  m_Generator.reset(new GeneratorParameter[kGeneratorCount]);
  if (!switches.m_Harmonics) return;
  m_HarmonicLevels.reset(new HarmonicParameter[kHarmonics]);
  m_HarmonicPhases.reset(new HarmonicParameter[kHarmonics]);
}

// Relinks only the value storage, the processing pointer and the oscillator of each basic
// parameter. Ranges, defaults, stamps and event subscriptions stay as they are, and the advanced
// set is not touched. Custom morph reads the envelope depth and Step sequencer the step depth, as
// in Create.
void MParameterExtOscillator::Bind(MOscillator& oscillator) {
  MOscillator::ParameterSetNormal& edited = oscillator.m_EditedNormal;
  MOscillator::ParameterSetNormal& processing = oscillator.m_ProcessingNormal;
  m_Shape.Bind(oscillator, edited.m_Shape, processing.m_Shape);
  m_CustomMorph.Bind(oscillator, edited.m_EnvelopeDepth, processing.m_EnvelopeDepth);
  m_StepSequencer.Bind(oscillator, edited.m_StepDepth, processing.m_StepDepth);
  m_Smoothness.Bind(oscillator, edited.m_Smoothness, processing.m_Smoothness);
}

void MParameterExtOscillator::Create(MAudioPluginBase& plugin, MOscillator& oscillator, const MStringT<60>& section,
                                     char add) {
  // Stored before any binding, because SetDX takes the oscillator from the extension, and
  // SetUpEnvelope needs the plug-in.
  m_Plugin = &plugin;
  m_Oscillator = &oscillator;
  m_SectionName = section;
  if (add) {
    bool listed = false;
    // Compares addresses and stops at the first match, so calling Create again with add set leaves
    // the list unchanged.
    for (int i = 0; i < plugin.m_ParameterExt1.GetCount() && !listed; ++i) listed = plugin.m_ParameterExt1[i] == this;
    // Listed twice, the parameters would be registered twice.
    if (!listed) plugin.m_ParameterExt1.Add(this);
  }
  // The switches have to be copied before UpdateParameterSet at the end, since both the MAdvanced
  // constructor and BindAdvanced choose their parts by them.
  const MPluginShared::MFeatureFlags& product = plugin.m_SharedProcessing->m_FeatureFlags;
  m_Switches.m_StepSequencer = static_cast<char>(product.m_OscAutomateStepSequencer);
  m_Switches.m_CustomShape = static_cast<char>(product.m_OscAutomateCustomShape);
  m_Switches.m_Transform = static_cast<char>(product.m_OscAutomateTransform);
  m_Switches.m_ShapeHarmonics = static_cast<char>(product.m_OscAutomateShapeHarmonics);
  m_Switches.m_Harmonics = static_cast<char>(product.m_OscAutomateHarmonics);
  MOscillator::ParameterSetNormal& e = oscillator.m_EditedNormal;
  MOscillator::ParameterSetNormal& p = oscillator.m_ProcessingNormal;
  MNotifyEvent* events = oscillator.m_OnNormalChanged;
  MNotifyEvent& group = oscillator.m_OnMainSettingsChanged;
  // The version passed for the basic parameters is 0, so Attach gives them m_Tag as stamp whenever
  // that is not negative. The overload without a range is used, which keeps the range and default
  // of the value type.
  m_Shape.SetDX(*this, MStringT<60>("Shape"), e.m_Shape, p.m_Shape, &events[MOscillator::kShapeChanged], group,
                m_PublishBasic, 0);
  m_CustomMorph.SetDX(*this, MStringT<60>("Custom morph"), e.m_EnvelopeDepth, p.m_EnvelopeDepth,
                      &events[MOscillator::kEnvelopeDepthChanged], group, m_PublishBasic, 0);
  m_StepSequencer.SetDX(*this, MStringT<60>("Step sequencer"), e.m_StepDepth, p.m_StepDepth,
                        &events[MOscillator::kStepDepthChanged], group, m_PublishBasic, 0);
  m_Smoothness.SetDX(*this, MStringT<60>("Smoothness"), e.m_Smoothness, p.m_Smoothness,
                     &events[MOscillator::kSmoothnessChanged], group, m_PublishBasic, 0);
  UpdateParameterSet();
}

// The result tells whether a set exists now or was just deleted, not whether anything changed. A
// set that already exists gives true without any work; false means there was none and none is
// wanted.
bool MParameterExtOscillator::UpdateParameterSet() {
  const uint8_t mode = MAudioPluginBase::AutomationCompatibilityMode.load(std::memory_order_acquire);
  // 255: the configuration was not read yet, which counts as off.
  const bool compatibility = mode != 0 && mode != 255;
  // Either condition is enough. With mode 1 the set is made even for an oscillator that is not
  // assignable; with mode 0 or 255 the assignable mark alone decides.
  if ((m_Oscillator && m_Oscillator->m_Assignable) || compatibility) {
    // An existing set is neither rebuilt nor bound again, so later changes to m_Switches,
    // m_Options or the publish flags show only after the set was deleted and made anew.
    if (m_Advanced) return true;
    m_Advanced = new MAdvanced(m_Switches, m_Options);
    // BindAdvanced dereferences the oscillator without a test. In compatibility mode a set can be
    // made before there is an oscillator; its parameters then stay unbound, which the item
    // handlers recognise by their null m_Oscillator.
    if (m_Oscillator) BindAdvanced(*m_Advanced);
    return true;
  }
  if (!m_Advanced) return false;
  delete m_Advanced;
  // The item handlers and DetectAssignable use a null m_Advanced as the sign that there is no set,
  // so the pointer must not keep its old value.
  m_Advanced = nullptr;
  return true;
}

// Prepares one curve's point parameters. The oscillator, stamp and publish flag are stored before
// Create is called on the extension, and without a plug-in that call is left out. The section name
// passed is only a placeholder: AddParametersToPlugin assigns the real one before it registers the
// curve.
void MParameterExtOscillator::SetUpEnvelope(MParameterOscillatorEnvelope& extension, MEnvelope& envelope,
                                            char publish) {
  extension.m_Oscillator = m_Oscillator;
  extension.m_Version = std::max(kEnvelopeStamp, m_Tag);
  extension.m_Publish = publish != 0;
  if (m_Plugin) extension.Create(*m_Plugin, envelope, MStringT<60>(), 0);
}

// Connects each existing part of the set to the oscillator. Single settings pass their own setting
// event to the initialiser; items of an array pass null instead and share one item event that
// carries the index, handled by the On...Change methods. AddAvoidDuplicates keeps those
// subscriptions single when a set is deleted and made again.
void MParameterExtOscillator::BindAdvanced(MAdvanced& a) {
  MOscillator& o = *m_Oscillator;
  MOscillator::ParameterSetNormal& e = o.m_EditedNormal;
  MOscillator::ParameterSetNormal& p = o.m_ProcessingNormal;
  MNotifyEvent* events = o.m_OnNormalChanged;
  MNotifyEvent& advanced = o.m_OnAdvancedSettingsChanged;
  const char publish = m_PublishAdvanced;
  // Needed for the step types only, which do not pass through Attach, where the other parameters
  // get the same lower limit. With m_Tag 50 the stamp is 78, with m_Tag 100 it is 100.
  const int stepStamp = std::max(kStepStamp, m_Tag);

  if (m_Switches.m_StepSequencer && a.m_StepValues) {
    for (int i = 0; i < kSteps; ++i) {
      a.m_StepValues[i].SetDX(*this, Numbered("Value ", i + 1), -1, 1, e.m_Steps[i], p.m_Steps[i], nullptr,
                              o.m_OnStepSequencerChanged, publish, kStepStamp);
      // SetDX has just taken the step's current level as default; this replaces it with 0, so it
      // has to follow that call.
      a.m_StepValues[i].m_Value.m_Default = 0;
    }
    o.m_OnStepLevelChanged.AddAvoidDuplicates(this, &MParameterExtOscillator::OnStepSequencerChange);
    for (int i = 0; i < kSteps; ++i) {
      StepTypeParameter& type = a.m_StepTypes[i];
      type.m_Value.SetTable(MOscillator::StepSequencerTypeNames, MOscillator::kStepShapeCount);
      // Set up on its own number first, so that the oscillator's step type stays; the range
      // check then holds the bound number to the list.
      type.SetE(nullptr, MStringT<4>(Numbered("Shape ", i + 1)), MStringT<4>("~"), MStringT<4>(), 0);
      type.m_Value.m_Storage = decltype(type.m_Value.m_Storage)(&o.m_Normal.m_StepTypes[i]);
      type.m_Value.EnsureRange();
      // Set by hand because the list form has no SetDX. The pointer also marks the parameter as
      // bound: OnStepSequencerTypeChange ignores a step type without it, and an edit could not
      // request a render.
      type.m_Oscillator = &o;
      // From here on the stamp, the published flag and the group event are set as Attach does for
      // the other parameters. Changes made in the oscillator arrive through m_OnStepTypeChanged
      // below.
      type.m_RegistrationNumber = stepStamp;
      type.SetFlag(MParameter::kPublic, publish != 0);
      type.m_OnActualise.AddAvoidDuplicates(&o.m_OnStepSequencerChanged, &MNotifyEvent::OnEvent);
    }
    o.m_OnStepTypeChanged.AddAvoidDuplicates(this, &MParameterExtOscillator::OnStepSequencerTypeChange);
  }

  // This SetDX form takes the edited field's value at this moment as the parameter's default, so
  // whatever the oscillator holds while the set is being bound becomes the default of Phase, Skew,
  // Full skew and Halve.
  a.m_Phase.SetDX(*this, MStringT<60>("Phase"), -1, 1, e.m_Phase, p.m_Phase, &events[MOscillator::kPhaseChanged],
                  advanced, publish, kStepStamp);
  a.m_Skew.SetDX(*this, MStringT<60>("Skew"), -1, 1, e.m_Skew, p.m_Skew, &events[MOscillator::kSkewChanged], advanced,
                 publish, kStepStamp);
  a.m_FullSkew.SetDX(*this, MStringT<60>("Full skew"), -1, 1, e.m_FullSkew, p.m_FullSkew,
                     &events[MOscillator::kFullSkewChanged], advanced, publish, kStepStamp);
  a.m_Halve.SetDX(*this, MStringT<60>("Halve"), -1, 1, e.m_Halve, p.m_Halve, &events[MOscillator::kHalveChanged],
                  advanced, publish, kStepStamp);
  static_assert(sizeof(bool) == sizeof(char), "the invert switch is bound as one byte");
  // Unlike its neighbours, the switch points at a single byte of the oscillator itself, with no
  // separate edited and processing copies. Its default is 0, whatever the byte holds now.
  a.m_Invert.SetBX(*this, MStringT<60>("Invert"), reinterpret_cast<char&>(o.m_Invert), 0,
                   &events[MOscillator::kInvertChanged], advanced, publish, kInvertStamp);
  // The publish argument is a fixed 0, so this parameter stays unpublished even when
  // m_PublishAdvanced is set.
  a.m_CustomSample.SetDX(*this, MStringT<60>("Custom sample"), 0, 1, e.m_SampleDepth, p.m_SampleDepth,
                         &events[MOscillator::kSampleDepthChanged], advanced, 0, kCustomSampleStamp);

  // Both conditions are needed. With m_PublishAdvanced set and m_Options 0x3, the test 0x3 & 0x4
  // gives 0: the curves are registered but not published.
  const char publishEnvelopes = HasOption(kPublishEnvelopes) && publish;
  if (m_Switches.m_CustomShape && a.m_CustomShape)
    SetUpEnvelope(*a.m_CustomShape, o.m_Normal.m_Envelope, publishEnvelopes);
  if (m_Switches.m_Transform && a.m_ShapeTransformation) {
    SetUpEnvelope(*a.m_ShapeTransformation, o.m_Normal.m_Transform, publishEnvelopes);
    SetUpEnvelope(*a.m_AmplitudeTransformation, o.m_Normal.m_AmplitudeTransform, publishEnvelopes);
  }

  // Governs Scale and Offset as well, although these two exist whatever the shape harmonics switch
  // says.
  const char publishShape = HasOption(kPublishShapeHarmonics) && publish;
  if (m_Switches.m_ShapeHarmonics && a.m_ShapeHarmonicLevels) {
    for (int i = 0; i < kShapeHarmonics; ++i) {
      // Levels run from -1 to 1 with the current level as default; the phases below use the other
      // overload and keep the value type's range and default.
      a.m_ShapeHarmonicLevels[i].SetDX(*this, Numbered("Level ", i + 1), -1, 1, e.m_Harmonic[i], p.m_Harmonic[i],
                                       nullptr, advanced, publishShape, kStepStamp);
      a.m_ShapeHarmonicPhases[i].SetDX(*this, Numbered("Phase ", i + 1), e.m_HarmonicPhase[i], p.m_HarmonicPhase[i],
                                       nullptr, advanced, publishShape, kStepStamp);
    }
    o.m_OnNormalHarmonicLevelChanged.AddAvoidDuplicates(this, &MParameterExtOscillator::OnShapeHarmonicsChange);
    o.m_OnNormalHarmonicPhaseChanged.AddAvoidDuplicates(this, &MParameterExtOscillator::OnShapeHarmonicPhasesChange);
  }
  a.m_Scale.SetDX(*this, MStringT<60>("Scale"), 0, 10, e.m_PostScale, p.m_PostScale,
                  &events[MOscillator::kPostScaleChanged], advanced, publishShape, kPostProcessingStamp);
  a.m_Offset.SetDX(*this, MStringT<60>("Offset"), -1, 1, e.m_PostAdd, p.m_PostAdd,
                   &events[MOscillator::kPostAddChanged], advanced, publishShape, kPostProcessingStamp);

  // Ends the binding for the harmonics too, since they exist only together with the generator's
  // parameters.
  if (!HasOption(kGeneratorParameters) || !a.m_Generator) return;
  MOscillator::ParameterSetHarmonics& he = o.m_EditedHarmonics;
  MOscillator::ParameterSetHarmonics& hp = o.m_ProcessingHarmonics;
  // Gives 78 when the oscillator interpolates shape changes and 90000 when it does not, for the
  // generator's parameters and the harmonics alike. Attach still raises it to m_Tag if that is
  // higher.
  const int generatorStamp = o.m_InterpolateShapeChanges ? kStepStamp : kEnvelopeStamp;
  struct Row {
    const char* name;
    // A pointer to member, so that one row selects the same field in both the edited and the
    // processing settings.
    double MOscillator::ParameterSetHarmonics::*field;
    int event;
    bool bipolar;
  };
  // The row number is also the index into m_Generator, and AddParametersToPlugin sorts the
  // parameters into two sections by it. Moving a row across the fifth place would change its
  // section.
  static const Row kRows[kGeneratorCount] = {
      {"Harmonicity", &MOscillator::ParameterSetHarmonics::m_Harmonicity, MOscillator::kHarmonicityChanged, true},
      {"Slope", &MOscillator::ParameterSetHarmonics::m_Slope, MOscillator::kSlopeChanged, true},
      {"Fullness", &MOscillator::ParameterSetHarmonics::m_Fullness, MOscillator::kFullnessChanged, false},
      {"Fundamental minimum", &MOscillator::ParameterSetHarmonics::m_FundamentalMinimum,
       MOscillator::kFundamentalMinimumChanged, false},
      {"Sample ratio", &MOscillator::ParameterSetHarmonics::m_SampleRatio, MOscillator::kSampleRatioChanged, false},
      {"Sharpen", &MOscillator::ParameterSetHarmonics::m_Sharpen, MOscillator::kSharpenChanged, true},
      {"Noise", &MOscillator::ParameterSetHarmonics::m_Noise, MOscillator::kNoiseChanged, false},
      {"Clean", &MOscillator::ParameterSetHarmonics::m_Clean, MOscillator::kCleanChanged, false},
      {"Compress", &MOscillator::ParameterSetHarmonics::m_Compress, MOscillator::kCompressChanged, false},
      {"Harmonize", &MOscillator::ParameterSetHarmonics::m_Harmonize, MOscillator::kHarmonizeChanged, false},
  };
  for (int i = 0; i < kGeneratorCount; ++i) {
    const Row& row = kRows[i];
    GeneratorParameter& parameter = a.m_Generator[i];
    // A bipolar row such as Harmonicity gets -1 to 1 and its current value as default; one such as
    // Fullness keeps the value type's range and default.
    if (row.bipolar) {
      parameter.SetDX(*this, MStringT<60>(row.name), -1, 1, he.*row.field, hp.*row.field,
                      &o.m_OnGeneratorChanged[row.event], o.m_OnGeneratorSettingsChanged, publish, generatorStamp);
    } else {
      parameter.SetDX(*this, MStringT<60>(row.name), he.*row.field, hp.*row.field, &o.m_OnGeneratorChanged[row.event],
                      o.m_OnGeneratorSettingsChanged, publish, generatorStamp);
    }
  }
  if (!m_Switches.m_Harmonics || !a.m_HarmonicLevels) return;
  for (int i = 0; i < kHarmonics; ++i) {
    // These members are bound with B = 0: a processing write requests a plain render, whereas the
    // ten generator parameters above request regenerated harmonics.
    a.m_HarmonicLevels[i].SetDX(*this, Numbered("Level ", i + 1), he.m_Magnitudes[i], hp.m_Magnitudes[i], nullptr,
                                o.m_OnHarmonicsChanged, publish, generatorStamp);
    a.m_HarmonicPhases[i].SetDX(*this, Numbered("Phase ", i + 1), he.m_Phases[i], hp.m_Phases[i], nullptr,
                                o.m_OnHarmonicsChanged, publish, generatorStamp);
  }
  // The extension subscribes itself, not the parameters, and UpdateParameterSet does not remove
  // these subscriptions when it deletes the set. The handlers therefore check on every call
  // whether a parameter is there.
  o.m_OnMagnitudeChanged.AddAvoidDuplicates(this, &MParameterExtOscillator::OnHarmonicsChange);
  o.m_OnPhaseChanged.AddAvoidDuplicates(this, &MParameterExtOscillator::OnHarmonicPhasesChange);
}

// Registers what Create and UpdateParameterSet have made, in a fixed order, so it has to run after
// them. The tests repeat those of BindAdvanced, which keeps parts that were never made out of the
// plug-in.
void MParameterExtOscillator::AddParametersToPlugin(MAudioPluginBase& plugin) {
  if (m_Oscillator) m_Oscillator->m_ParameterExtension = this;
  const MStringT<60>& section = m_SectionName;
  // The casts are needed because the parameters have different types, and a braced list in a
  // range-for must have one element type.
  for (MParameter* parameter : {static_cast<MParameter*>(&m_Shape), static_cast<MParameter*>(&m_CustomMorph),
                                static_cast<MParameter*>(&m_StepSequencer), static_cast<MParameter*>(&m_Smoothness)})
    plugin.AddParameter(*parameter, section);
  if (!m_Advanced) return;
  MAdvanced& a = *m_Advanced;
  auto sub = [&](const char* text) { return MParameter::AppendSectionName(section, MStringT<60>(text)); };
  // Registered directly under the extension's section, not in a sub-section like the rest of the
  // advanced set.
  plugin.AddParameter(a.m_CustomSample, section);
  if (m_Switches.m_StepSequencer && a.m_StepValues) {
    const MStringT<60> steps = sub("Step sequencer");
    // All step values come first and then all step types, whereas the harmonics further down
    // alternate level and phase.
    for (int i = 0; i < kSteps; ++i) plugin.AddParameter(a.m_StepValues[i], steps);
    for (int i = 0; i < kSteps; ++i) plugin.AddParameter(a.m_StepTypes[i], steps);
  }
  const MStringT<60> transformations = sub("Transformations");
  for (MParameter* p : {static_cast<MParameter*>(&a.m_Phase), static_cast<MParameter*>(&a.m_Skew),
                        static_cast<MParameter*>(&a.m_FullSkew), static_cast<MParameter*>(&a.m_Halve),
                        static_cast<MParameter*>(&a.m_Invert)})
    plugin.AddParameter(*p, transformations);
  if (HasOption(kRegisterEnvelopes)) {
    auto add = [&](MParameterOscillatorEnvelope& envelope, const char* text) {
      // SetUpEnvelope created the curve without a real section name, so it is assigned here before
      // the curve registers its points.
      envelope.m_SectionName = sub(text);
      envelope.AddParametersToPlugin(plugin);
    };
    if (m_Switches.m_CustomShape && a.m_CustomShape) add(*a.m_CustomShape, "Custom shape");
    if (m_Switches.m_Transform && a.m_ShapeTransformation) {
      add(*a.m_ShapeTransformation, "Shape transformation");
      add(*a.m_AmplitudeTransformation, "Shape amplitude transformation");
    }
  }
  if (m_Switches.m_ShapeHarmonics && a.m_ShapeHarmonicLevels) {
    const MStringT<60> shapeHarmonics = sub("Shape harmonics");
    for (int i = 0; i < kShapeHarmonics; ++i) {
      plugin.AddParameter(a.m_ShapeHarmonicLevels[i], shapeHarmonics);
      plugin.AddParameter(a.m_ShapeHarmonicPhases[i], shapeHarmonics);
    }
  }
  const MStringT<60> post = sub("Shape post-processing");
  plugin.AddParameter(a.m_Scale, post);
  plugin.AddParameter(a.m_Offset, post);
  if (!HasOption(kGeneratorParameters) || !a.m_Generator) return;
  const MStringT<60> generator = sub("Generator");
  const MStringT<60> postProcessor = sub("Post-processor");
  // Rows 0 to 4, Harmonicity to Sample ratio, go to the generator section; rows 5 to 9, Sharpen to
  // Harmonize, go to the post-processor section.
  for (int i = 0; i < kGeneratorCount; ++i) plugin.AddParameter(a.m_Generator[i], i < 5 ? generator : postProcessor);
  if (!m_Switches.m_Harmonics || !a.m_HarmonicLevels) return;
  const MStringT<60> harmonics = sub("Harmonics");
  for (int i = 0; i < kHarmonics; ++i) {
    plugin.AddParameter(a.m_HarmonicLevels[i], harmonics);
    plugin.AddParameter(a.m_HarmonicPhases[i], harmonics);
  }
}

// Only clears the mark, never sets it, and leaves the set itself in place. The next
// UpdateParameterSet deletes the set, unless compatibility mode keeps it.
void MParameterExtOscillator::DetectAssignable(MAudioPluginBase& plugin) {
  if (!m_Oscillator || !m_Oscillator->m_Assignable) return;
  auto attached = [&]() {
    // Without a set nothing can be attached, so the oscillator loses its assignable mark.
    if (!m_Advanced) return false;
    MAdvanced& a = *m_Advanced;
    if (m_Switches.m_StepSequencer && a.m_StepValues) {
      for (int i = 0; i < kSteps; ++i)
        if (plugin.IsParameterAttached(a.m_StepValues[i])) return true;
      for (int i = 0; i < kSteps; ++i)
        if (plugin.IsParameterAttached(a.m_StepTypes[i])) return true;
    }
    // The Phase of the transformations does count here; the phases left out are those of the shape
    // harmonics and of the generator's harmonics.
    for (MParameter* p : {static_cast<MParameter*>(&a.m_Phase), static_cast<MParameter*>(&a.m_Skew),
                          static_cast<MParameter*>(&a.m_FullSkew), static_cast<MParameter*>(&a.m_Halve),
                          static_cast<MParameter*>(&a.m_Invert), static_cast<MParameter*>(&a.m_CustomSample)})
      if (plugin.IsParameterAttached(*p)) return true;
    if (m_Switches.m_CustomShape && a.m_CustomShape && a.m_CustomShape->IsAttached(plugin)) return true;
    if (m_Switches.m_Transform && a.m_ShapeTransformation &&
        (a.m_ShapeTransformation->IsAttached(plugin) || a.m_AmplitudeTransformation->IsAttached(plugin)))
      return true;
    // Phases are not examined: a phase alone does not keep the set.
    if (m_Switches.m_ShapeHarmonics && a.m_ShapeHarmonicLevels)
      for (int i = 0; i < kShapeHarmonics; ++i)
        if (plugin.IsParameterAttached(a.m_ShapeHarmonicLevels[i])) return true;
    if (plugin.IsParameterAttached(a.m_Scale) || plugin.IsParameterAttached(a.m_Offset)) return true;
    if (HasOption(kGeneratorParameters) && a.m_Generator) {
      for (int i = 0; i < kGeneratorCount; ++i)
        if (plugin.IsParameterAttached(a.m_Generator[i])) return true;
      if (m_Switches.m_Harmonics && a.m_HarmonicLevels)
        for (int i = 0; i < kHarmonics; ++i)
          if (plugin.IsParameterAttached(a.m_HarmonicLevels[i])) return true;
    }
    return false;
  };
  if (!attached()) m_Oscillator->m_Assignable = false;
}

// The range is tested on m_Data before the conversion to int, so a value too large for int cannot
// turn into a valid index. With count 64, 63 is accepted and 64 refused. On false k stays unset,
// and the callers must not use it.
bool MParameterExtOscillator::Item(const MOnNotifyParams& params, int count, int& k) {
  if (params.m_Data < 0 || params.m_Data >= count) return false;
  k = static_cast<int>(params.m_Data);
  return true;
}

void MParameterExtOscillator::OnStepSequencerChange(MOnNotifyParams& params) {
  int k;
  // The order of the tests matters: Item has to fill k before the array is indexed with it, and
  // the block must be known to exist first. A parameter without an oscillator was never bound and
  // is passed over.
  if (!m_Advanced || !m_Advanced->m_StepValues || !Item(params, kSteps, k) || !m_Advanced->m_StepValues[k].m_Oscillator)
    return;
  Reannounce(m_Advanced->m_StepValues[k]);
}

void MParameterExtOscillator::OnStepSequencerTypeChange(MOnNotifyParams& params) {
  int k;
  // Tests m_StepTypes itself, as this is the block it indexes.
  if (!m_Advanced || !m_Advanced->m_StepTypes || !Item(params, kSteps, k) || !m_Advanced->m_StepTypes[k].m_Oscillator)
    return;
  Reannounce(m_Advanced->m_StepTypes[k]);
}

void MParameterExtOscillator::OnShapeHarmonicsChange(MOnNotifyParams& params) {
  int k;
  if (!m_Advanced || !m_Advanced->m_ShapeHarmonicLevels || !Item(params, kShapeHarmonics, k) ||
      !m_Advanced->m_ShapeHarmonicLevels[k].m_Oscillator)
    return;
  Reannounce(m_Advanced->m_ShapeHarmonicLevels[k]);
}

void MParameterExtOscillator::OnShapeHarmonicPhasesChange(MOnNotifyParams& params) {
  int k;
  // Same chain of tests as for the levels, but on the phase block, with the phase parameter
  // announced instead.
  if (!m_Advanced || !m_Advanced->m_ShapeHarmonicPhases || !Item(params, kShapeHarmonics, k) ||
      !m_Advanced->m_ShapeHarmonicPhases[k].m_Oscillator)
    return;
  Reannounce(m_Advanced->m_ShapeHarmonicPhases[k]);
}

// Unlike the step and shape handlers, this one has work to do without a parameter: the processing
// settings must still receive the edited magnitude. The index is therefore checked against the
// oscillator's harmonic count, and a null oscillator ends the call first.
void MParameterExtOscillator::OnHarmonicsChange(MOnNotifyParams& params) {
  int k;
  if (!m_Oscillator || !Item(params, MOscillator::kHarmonicCount, k)) return;
  // Only items 0 to 63 can have a parameter, so k is compared with kHarmonics before the block is
  // indexed. Item 63 can go to its parameter, while an item 64 would take the direct copy below.
  if (m_Advanced && m_Advanced->m_HarmonicLevels && k < kHarmonics && m_Advanced->m_HarmonicLevels[k].m_Oscillator) {
    Reannounce(m_Advanced->m_HarmonicLevels[k]);
    // Announcing the parameter has already set its processing number, which is this same field, so
    // the direct copy is skipped.
    return;
  }
  MOscillator& o = *m_Oscillator;
  // The value is stored before the render is requested, so the request follows the change it is
  // meant for. The relaxed atomic access matches processing fields that other threads may write at
  // the same time.
  MRelaxedStore(o.m_ProcessingHarmonics.m_Magnitudes[k], MRelaxedLoad(o.m_EditedHarmonics.m_Magnitudes[k]));
  o.RequestUpdate();
}

// The phase counterpart of OnHarmonicsChange, with the same split: a bound parameter is announced,
// and any other phase within the oscillator's count is copied straight from the edited to the
// processing settings.
void MParameterExtOscillator::OnHarmonicPhasesChange(MOnNotifyParams& params) {
  int k;
  if (!m_Oscillator || !Item(params, MOscillator::kHarmonicCount, k)) return;
  if (m_Advanced && m_Advanced->m_HarmonicPhases && k < kHarmonics && m_Advanced->m_HarmonicPhases[k].m_Oscillator) {
    Reannounce(m_Advanced->m_HarmonicPhases[k]);
    return;
  }
  MOscillator& o = *m_Oscillator;
  MRelaxedStore(o.m_ProcessingHarmonics.m_Phases[k], MRelaxedLoad(o.m_EditedHarmonics.m_Phases[k]));
  o.RequestUpdate();
}
