/*
 * Shapes audio with a saturation curve, optionally wrapped in a compressor whose gains are divided
 * out again afterwards, followed by an optional harmonics generator and clipper.
 * InitializePluginFeatures picks the variant from the hosting plug-in and registers the parameters
 * to match; SetupBasicPlugin then sizes states and buffers, and AnyChangeNotify turns parameter
 * values into curve and compander settings. ProcessBasicPlugin drives one shared voice and
 * ProcessVoice drives separate ones, but both go through ProcessSaturator, which works out the
 * block's ramps and hands pieces to ProcessPiece. The editor side reads a published curve and an
 * atomic peak level instead of the processing objects.
 */
#include "modules/saturator/MGlowtubePlugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/kernels/MArrayKernels.h"
#include "editors/MGraphColors.h"
#include "graphics/MDrawer.h"
#include "kernel/MGlobals.h"
#include "modulation/MModulationProcessor.h"
#include "modules/MModuleTwins.h"
#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vForce.h"
#include "platform/ipp/ipps.h"
#include "plugin/MModuleFactories.h"

namespace {

constexpr double kDbToLn = 0.11512925464970228;  // 10^(x/20) = exp(kDbToLn x)
// Two parameter values closer than this count as equal, so no ramp is started between them.
constexpr double kChange = 1e-10;
// The smallest level the gain report divides by (1e-8 as a float).
constexpr float kReportFloor = 9.99999993922529e-09f;
// A compander "Ratio" of 20 stands for an infinite ratio.
constexpr double kInfiniteRatio = 1.7e308;

// 0 dB gives 1, 20 dB gives exp(2.3026) = 10 and -20 dB gives 0.1.
double DbToGain(double db) { return std::exp(db * kDbToLn); }

// The lengths have to agree as well as the characters, so "MGlowtube" does not pass for
// "MGlowtubeMB".
bool SameIdentity(const MStringT<60>& a, const char* b) {
  const MStringT<60> other(b);
  return a.GetLength() == other.GetLength() && MStringT<60>::CompareStringsCS(a, 0, other, 0, 2147483647) == 0;
}

MStringT<4> Doc(const char* key) { return MStringT<4>(MGlobalsInstance.LoadDocumentation(MStringT<60>(key))); }

// Both bounds are in place before OnRangeChanged runs, and the value is written after it. The
// default and the current value start out equal.
template <class P>
void SetRange(P& parameter, double minimum, double maximum, double value) {
  parameter.m_Value.m_Minimum = minimum;
  parameter.m_Value.m_Maximum = maximum;
  parameter.m_Value.OnRangeChanged();
  parameter.m_Value.m_Default = value;
  parameter.m_Value.m_Storage.Set(value);
}

// Entry k of these tables belongs to harmonic k + 2. ProcessPiece puts its amount into weights[k +
// 1], because weights[0] is the signal itself.
const char* const kHarmonicNames[4] = {"2nd", "3rd", "4th", "5th"};
const char* const kHarmonicIDs[4] = {"H2", "H3", "H4", "H5"};
const char* const kHarmonicHelp[4] = {
    "<name>2nd</name> controls the amount of 2nd harmonic typical for tubes.",
    "<name>3rd</name> controls the amount of 3rd harmonic typical for transistors.",
    "<name>4th</name> controls the amount of 4th harmonic typical for tubes.",
    "<name>5th</name> controls the amount of 5th harmonic typical for transistors.",
};

}  // namespace

// ---- Voice ---------------------------------------------------------------------------------------

MGlowtubePlugin::MVoice::MVoice() { m_Saturation.Initialize(0, 0, 1, 0); }

// Clears each state explicitly before the container destroys it, just as Setup does with states it
// drops.
MGlowtubePlugin::MVoice::~MVoice() {
  for (auto& state : m_CompanderStates) state.Clear();
}

// Gives the voice one state per main channel, a negative count being taken as none. Saturation
// states are replaced by fresh ones, while compander states are kept where possible and reset. A
// reset state still needs InitializeState with the current settings, which AnyChangeNotify does
// for the shared voice and CreateVoice for the others.
void MGlowtubePlugin::MVoice::Setup(MGlowtubePlugin& module) {
  const size_t channels = static_cast<size_t>(std::max(module.m_MainChannels, 0));
  m_SaturationStates.assign(channels, MSaturationState{});
  while (m_CompanderStates.size() < channels) m_CompanderStates.emplace_back();
  while (m_CompanderStates.size() > channels) {
    m_CompanderStates.back().Clear();
    m_CompanderStates.pop_back();
  }
  for (auto& state : m_CompanderStates) MDynamicsProcessorFollower::ResetState(state);
}

// ---- Construction and parameters ----------------------------------------------------------------

MGlowtubePlugin::MGlowtubePlugin(MPluginCreateParams& params) : MAudioPlugin(params) {
  InitializePluginID(kIdentity, "Distortion");
  SetLegacyID("MCapwall");
  // m_SiblingHost below decides whether Store converts the gain of old states, and it withholds
  // the clip switch's registration number.
  m_SiblingHost = IsMKolvrane();
  m_Features.m_MultiParameterCountOverride = 0;
  // The module reports its gain changes to the meters.
  m_Features.m_GainReport1 = true;

  // The transfer graph: both ranges follow the editor's zoom, the style's "shape" colour, a
  // two-pixel line over a 30 % fill down to 0.
  m_TransferGraph.m_Flags |= MGraph::kZoomX | MGraph::kZoomY;
  m_TransferGraph.m_ColorIndex = 1;
  // Alpha 0 marks the colour as unset: Paint then looks up m_ColorIndex in the drawer's palette.
  m_TransferGraph.m_Color = MColor(255, 255, 255, 0);
  m_TransferGraph.m_Alpha = 1.0f;
  m_TransferGraph.m_LineOpacity = 1.0f;
  m_TransferGraph.m_LineWidth = 2;
  m_TransferGraph.m_FillOpacity = 0.3f;
  m_TransferGraph.m_BarCount = 0;
  m_TransferGraph.m_RainbowOn = 0;
  m_TransferGraph.m_Baseline = 0;
  // The level indicator: the same colour at half opacity, at 0 until fed.
  m_LevelIndicator.m_ColorIndex = 1;
  m_LevelIndicator.m_Color = MColor(255, 255, 255, 0);
  m_LevelIndicator.m_Alpha = 0.5f;
  m_LevelIndicator.indicatorValues[0] = 0;
  // The handler runs before each paint of the indicator and copies in the latest level, so
  // processing code does not write to the graph object itself.
  m_LevelIndicator.onBeforePaint.Add(this, &MGlowtubePlugin::OnIndicatorPaint);
  // Gives the graph a valid curve before the first AnyChangeNotify.
  PublishGraphStage(m_Voice.m_Saturation.shapeType, m_Voice.m_Saturation.linearRange);
}

MGlowtubePlugin::~MGlowtubePlugin() = default;

// Relaxed order is enough here, since the level is a single number and no other data depends on
// its arrival.
void MGlowtubePlugin::OnIndicatorPaint(MOnNotifyParams&) {
  m_LevelIndicator.indicatorValues[0] = m_IndicatorValue.load(std::memory_order_relaxed);
}

// Repaints the level indicator on each update; with no graph editor open there is nothing to
// invalidate.
void MGlowtubePlugin::ProcessUpdate() {
  MAudioPlugin::ProcessUpdate();
  if (m_GraphEditor != nullptr) m_GraphEditor->InvalidateGraphImmediately(m_LevelIndicator);
}

MGlowtubePlugin::GraphType::GraphType() { m_Saturation.Initialize(0, 0, 1, 0); }

// The graph owns a separate m_Saturation, so painting leaves alone the one that ProcessSaturator
// sets up again in each saturating block. Shape and knee come from the module's getters.
void MGlowtubePlugin::GraphType::Paint(MGraphEditor&, MDrawer&) {
  if (m_Module == nullptr) return;
  // Never the anti-aliased kernels: the graph shows the plain curve.
  m_Saturation.Initialize(m_Module->GetGraphShape(), m_Module->GetGraphKnee(), 1, 0);
  // Full mix and no even harmonics, so the plot leaves out the dry signal and the Analog amount.
  m_Saturation.mix = 1.0f;
  m_Saturation.evenAmount = 0.0f;
}

template <>
void MFunctionGraphT<MGlowtubePlugin::GraphType>::Paint(MGraphEditor& editor, MDrawer& drawer) {
  MClipRect clip(drawer, MRectT<int>(editor.m_FieldLeft, editor.m_FieldTop, editor.m_FieldRight, editor.m_FieldBottom),
                 true);
  if (clip.IsEmpty()) return;
  // Taking the clipped area instead of the whole field keeps a partial repaint down to the columns
  // that need it.
  const MRectT<int> area = drawer.GetClipRect();
  // Loads the module's current shape and knee, which has to happen before the loop below samples
  // the curve.
  MGlowtubePlugin::GraphType::Paint(editor, drawer);
  if (m_Module == nullptr) return;  // nothing to plot without a module

  MColor colour = m_Color.a == 0 ? drawer.GetColor(static_cast<MStdColor::Enum>(m_ColorIndex)) : m_Color;
  // The clamp comes before the cast because converting an out-of-range floating-point value to
  // uint8_t is undefined.
  const double alpha = std::clamp(colour.a * static_cast<double>(m_Alpha), 0.0, 255.0);
  colour.a = static_cast<uint8_t>(alpha);

  // Scales the opacity of line and fill separately: a fill opacity of 0.3 on an alpha of 255 gives
  // 76.5, stored as 76.
  const auto withAlpha = [](MColor c, float alpha) {
    c.a = static_cast<uint8_t>(std::clamp(alpha, 0.0f, 255.0f));
    return c;
  };
  m_Points.Clear();
  // One point per pixel column, with both edges included so that the curve reaches the border of
  // the area.
  for (int x = area.left; x <= area.right; ++x) {
    float y = Value(static_cast<float>(PixelToValueX(x)));
    y = y > 0.0f ? (y < 1.0f ? y : 1.0f) : 0.0f;  // NaN too ends at 0
    const double row = ValueToPixelYD(y);
    // A row that is not finite, as a level of 0 can give on a logarithmic axis, is placed at the
    // bottom edge of the field.
    m_Points.Add(MVector2DT<double>(x, std::isfinite(row) ? row : editor.m_FieldBottom));
  }
  const MVector2DT<int> origin(0, 0);
  if (m_FillOpacity > 1e-10f) {
    MGraphColorsConstant fill(withAlpha(colour, m_FillOpacity * colour.a));
    drawer.PaintHorizontalGraph(m_Points, ValueToPixelY(m_Baseline), fill, MColorOp::AlphaBlend, origin);
  }
  if (m_LineOpacity > 1e-10f) {
    MLineParams line;
    line.m_Color = withAlpha(colour, m_LineOpacity * colour.a);
    line.m_Width = m_LineWidth >= 2 ? drawer.ConvertStandardX(m_LineWidth) : m_LineWidth;
    drawer.PaintHorizontalPolyLine(m_Points, line, origin);
  }
}

// Settles the variant flags first, because the ranges, IDs, defaults and even the presence of the
// parameters registered below depend on them. The processing methods later read the same flags, so
// a parameter registered under a flag must be used under that flag as well.
void MGlowtubePlugin::InitializePluginFeatures() {
  MAudioPlugin::InitializePluginFeatures();
  MModulationManager* manager = m_InstrumentSettings ? m_InstrumentSettings->m_ModulationManager : nullptr;
  const bool voiced = m_Features.m_PerVoiceModulation;

  // The variant, from the identity of the plug-in that hosts this one.
  bool limiterBand = false, maximizer = false;
  m_MultibandBand = false;
  // A per-voice instance ignores its parent, so it counts as stand-alone and gets the full
  // parameter set.
  if (!voiced && m_Parent) {
    const MStringT<60>& parent = m_Parent->GetPluginID();
    m_MultibandBand = SameIdentity(parent, "MGlowtubeMB");
    limiterBand = SameIdentity(parent, "MCapwallMB");
    maximizer = SameIdentity(parent, "MPeakhoist");
  }
  const bool limiter = limiterBand || maximizer;
  // The limiter variants have no input gain, antialiasing switch or harmonics panel, and their
  // output gain becomes a ceiling. m_FullVariant and m_CeilingMode are therefore opposites.
  m_FullVariant = !limiter;
  m_CeilingMode = limiter;
  m_StandAlone = voiced || (SameIdentity(GetPluginID(), kIdentity) && !m_MultibandBand && !limiter);
  m_GraphSwitch = m_StandAlone || SameIdentity(GetCreateParams().m_Identity, "MGlowtubeMB");
  // In the other variants the graph is not tied to the module here, and Paint returns without
  // plotting while m_Module is null.
  if (m_GraphSwitch) {
    m_TransferGraph.m_Module = this;
    m_LevelIndicator.indicatorCount = 1;
    m_LevelIndicator.m_Flags |= MGraph::kOverlay;
  }
  const bool modular = m_Features.m_ModularHost;
  m_ClippingSwitches = modular || m_MultibandBand || m_StandAlone;
  m_CompanderExists = (m_StandAlone || m_MultibandBand) && !limiterBand;
  // The ID "Gain" names different parameters in the two schemes. With new IDs it is the input gain
  // and the harmonics drive is "HGain"; otherwise it is the harmonics drive and the input gain is
  // "GainIn". The two choices below have to stay in step, or both parameters would claim the same
  // ID.
  const bool newIDs = m_StandAlone || modular;
  // In dB: 24 dB is a factor of about 15.8 and 48 dB about 251.
  const double range = modular ? 48.0 : 24.0;

  if (m_FullVariant) {
    SetRange(m_Gain, -range, range, 0);
    m_Gain.SetD(this, "Gain", newIDs ? "Gain" : "GainIn", "<name>Input gain</name> defines the input gain.");
    m_Gain.SetAlternativeNameOnly("Input");
    m_Gain.SetFlag(MParameter::kAlternativeName, true);
    m_Gain.SetFlag(MParameter::kModuleFlag80, false);
    if (m_MultibandBand) m_Gain.m_RegistrationNumber = 90000;
    if (voiced) m_Gain.EnableModulation(manager);
  }

  if (m_FullVariant) {
    SetRange(m_OutputGain, -range, range, 0);
    m_OutputGain.SetD(this, "Output gain", "OutputGain",
                      "<name>Output gain</name> defines the gain applied to the output.");
    // The short name is for compact displays only: stored targets and the host know the
    // parameter by its display name ("Output gain").
    m_OutputGain.SetAlternativeNameOnly("Output");
    if (voiced) m_OutputGain.EnableModulation(manager);
  } else {
    // The range ends at 0 dB, so a ceiling can only attenuate: -6 dB multiplies the output by
    // about 0.501.
    SetRange(m_OutputGain, -range, 0, 0);
    m_OutputGain.m_Value.m_Origin = 1;
    m_OutputGain.SetD(this, "Ceiling", "OutputGain",
                      "<name>Ceiling</name> defines the gain applied to the output after the saturation, hence this is "
                      "the maximal level that the output can reach.");
  }
  // Read afresh as a ramp in every block.
  m_OutputGain.SetFlag(MParameter::kAnyChangeNotification, false);
  m_OutputGain.SetFlag(MParameter::kModuleFlag80, false);

  SetRange(m_DryWet, 0, 1, m_FullVariant ? 1.0 : 0.2);
  m_DryWet.SetD(this, "Dry/Wet", "depth",
                "<name>Dry/Wet</name> defines ratio between dry and wet signals. 100% means fully processed, 0% means "
                "no processing at all.");
  m_DryWet.SetFlag(MParameter::kAnyChangeNotification, false);
  if (voiced) m_DryWet.EnableModulation(manager);

  // The value is an amplitude and its square is passed on as the curve's knee: 0.5 becomes 0.25.
  // The default sits at the minimum, which is above 0, so the squared value stays positive as a
  // double (1e-80).
  SetRange(m_Threshold, 1e-40, 1, 1e-40);
  m_Threshold.SetD(this, "Threshold", "threshold",
                   "<name>Threshold</name> determines the minimal signal level above which the effect starts to apply. "
                   "By lowering the threshold you increase loudness and also distortion.");
  m_Threshold.SetFlag(MParameter::kAutomationEvent, true);

  SetRange(m_EvenHarmonics, 0, 5, 0.5);
  m_EvenHarmonics.SetD(this, "Even harmonics", "evenharmonics",
                       "<name>Analog</name> adds even harmonics on top of the main saturation, as analogue saturation "
                       "does. Their amount depends on the saturated signal, unlike the harmonics panel, which works "
                       "independently of the saturation.");
  m_EvenHarmonics.SetAlternativeNameOnly("Analog");
  m_EvenHarmonics.SetFlag(MParameter::kAlternativeName, true);

  // The limiter variants are offered one name fewer, and their help text mentions no disabled
  // state. ProcessSaturator matches this by saturating in them whatever m_SaturationActive says.
  m_Mode.m_Value.SetTable(MSaturationMode::Names, m_FullVariant ? 10 : 9);
  m_Mode.SetE(this, "Mode", "mode",
              m_FullVariant ? "<name>Mode</name> defines the limiting shape. When disabled the whole saturation unit is "
                              "disabled leaving only the harmonics processor."
                            : "<name>Mode</name> defines the limiting shape.",
              MSaturationMode::Soft1);
  if (m_FullVariant) m_Mode.EnablePrepareGUI();

  // Where these switches are not registered, ProcessSaturator treats clipping as on and placed
  // right after the saturation.
  if (m_ClippingSwitches) {
    m_Clip.SetB(this, "Enable clipping", "Clip",
                "<name>Enable clipping</name> activates the clipper performed after the saturation and before the "
                "harmonics generator.",
                1, MParameterButtonType::kDefault, 0);
    if (!m_SiblingHost && (m_StandAlone || m_MultibandBand)) m_Clip.m_RegistrationNumber = m_MultibandBand ? 712 : 110000;
    m_ClipAtEnd.SetB(this, "Clipping at the end", "ClipAtEnd",
                     "<name>Clipping at the end</name> makes the optional clipping performed at the end of the signal "
                     "chain as opposed to after saturation.",
                     0, MParameterButtonType::kDefault, 0);
    m_ClipAtEnd.m_RegistrationNumber = 140400;
  }

  // Without the antialiasing switch, the limiter variants request the anti-aliased kernels
  // whenever the even harmonics are practically 0.
  if (m_FullVariant) {
    m_Antialiasing.SetB(this, "Antialiasing", "Antialiasing",
                        "<name>Antialiasing</name> activates the integrated antialiasing system which lowers the level "
                        "of aliasing without the need for oversampling.",
                        1, MParameterButtonType::kDefault, 0);
    // Offered in the editor only.
    m_Antialiasing.SetFlag(MParameter::kPublic, false);

    m_Harmonics.SetG(this, "Harmonics", "Harmonics",
                     "<name>Harmonics</name> panel generates additional harmonics after the saturation. Transistors and "
                     "digital shapers mostly produce odd harmonics (3rd, 5th), while tubes, tapes and other analogue "
                     "devices also produce even ones (2nd, 4th).",
                     0, 0);
    m_Harmonics.m_RegistrationNumber = 6;

    SetRange(m_HarmonicsGain, -range, range, 0);
    m_HarmonicsGain.SetD(this, "Gain", newIDs ? "HGain" : "Gain",
                         "<name>Gain</name> drives the harmonics generator: the character of each harmonic depends on "
                         "the input level. Beware that the clipper at the end may distort hard when the generated "
                         "harmonics overdrive it.");
    m_HarmonicsGain.SetFlag(MParameter::kAutomationEvent, true);
    m_HarmonicsGain.SetFlag(MParameter::kModuleFlag80, false);
    m_HarmonicsGain.m_RegistrationNumber = 6;
    for (int k = 0; k < 4; ++k) {
      // Amounts are signed: a negative one enters the generator as a negative weight. At the
      // default of 0 a harmonic has no weight.
      SetRange(m_HarmonicAmounts[k], -1, 1, 0);
      m_HarmonicAmounts[k].SetD(this, kHarmonicNames[k], kHarmonicIDs[k], kHarmonicHelp[k]);
      m_HarmonicAmounts[k].SetFlag(MParameter::kAutomationEvent, true);
      m_HarmonicAmounts[k].m_RegistrationNumber = 6;
    }
  }

  if (m_CompanderExists) {
    m_Compander.SetG(this, "Compander", "EnableCompander",
                     "<name>Compander</name> steadies the level with a compressor before the saturation and undoes "
                     "the compression afterwards. This stabilises the saturation and gives it a dynamic, analogue-like "
                     "behaviour.",
                     0, 0);
    m_Compander.SetPresentationColor(0xff005d7f);

    SetRange(m_CompanderDryWet, 0, 1, 1);
    m_CompanderDryWet.SetD(this, "Dry/Wet", "CompanderDryWet", Doc("Comp_DryWet"));

    SetRange(m_CompanderOutput, -20, 20, 0);
    m_CompanderOutput.m_Value.m_Origin = 0.5;
    m_CompanderOutput.SetD(this, "Output", "CompanderOutput",
                           "<name>Output</name> is the gain after the compressor. The compressor usually lowers the "
                           "level, so this gain should raise it again to let the saturator work; since the compander "
                           "undoes the gain afterwards, it mostly sets the amount of saturation.");
    m_CompanderOutput.SetFlag(MParameter::kModuleFlag80, false);

    // An amplitude again, from about -40 dB to 0 dB with the default at -20 dB. The minimum is the
    // float 0.01 widened to double, which lies slightly below 0.01, so 0.01 itself is within the
    // range.
    SetRange(m_CompanderThreshold, static_cast<double>(0.01f), 1, 0.1);
    m_CompanderThreshold.SetD(this, "Threshold", "CompanderThreshold", Doc("D_Threshold"));
    m_CompanderThreshold.SetFlag(MParameter::kAutomationEvent, true);

    SetRange(m_CompanderRatio, 1, 20, 20);
    m_CompanderRatio.m_Value.m_Origin = 0;
    m_CompanderRatio.SetD(this, "Ratio", "CompanderRatio", Doc("D_Ratio"));
    m_CompanderRatio.SetFlag(MParameter::kAutomationEvent, true);

    SetRange(m_CompanderAttack, 0, 1, 0.01);
    m_CompanderAttack.SetD(this, "Attack", "CompanderAttack", Doc("D_Attack"));
    m_CompanderAttack.m_OnProcessing.Add(static_cast<MAudioPlugin*>(this),
                                         &MAudioPlugin::OnNotifyLatencyChangeContinuous);

    SetRange(m_CompanderRelease, 0.001, 10, 0.1);
    m_CompanderRelease.SetD(this, "Release", "CompanderRelease", Doc("D_Release"));

    MParameterWithGUI* const stamped[] = {&m_Compander,         &m_CompanderDryWet, &m_CompanderOutput,
                                          &m_CompanderThreshold, &m_CompanderRatio,  &m_CompanderAttack,
                                          &m_CompanderRelease};
    for (MParameterWithGUI* parameter : stamped) parameter->m_RegistrationNumber = 140500;
  }

  // The limiter variant starts at a ceiling of 0 dB.
  if (m_CeilingMode) m_CeilingValue = 1.0;
  // Counts as active until AnyChangeNotify has looked at the mode.
  m_SaturationActive = true;
}

// ---- Set-up and notification ---------------------------------------------------------------------

void MGlowtubePlugin::ResetBasicPlugin() {
  // Clears the signal history but keeps the number of states, so no set-up is needed afterwards.
  MAudioPlugin::ResetBasicPlugin();
  std::fill(m_Voice.m_SaturationStates.begin(), m_Voice.m_SaturationStates.end(), MSaturationState{});
  for (auto& state : m_Voice.m_CompanderStates) {
    MDynamicsProcessorFollower::ResetState(state);
    // The set-up's change notification prepares them for the compander it rebuilds.
    if (m_CompanderOn) m_CompanderProcessor.InitializeState(state);
  }
}

void MGlowtubePlugin::SetupBasicPlugin() {
  // Voices hold states sized for the channel count at their creation, so they are dropped here and
  // CreateVoice builds new ones.
  DestroyVoices();
  // Forces the next AnyChangeNotify to rebuild an active compander even if none of its inputs
  // differ.
  m_CompanderDirty = true;
  if (m_CompanderExists) {
    m_CompanderProcessor.m_Lock = &GetProcessingLock();
    // Point objects for the largest curve, so that rebuilding it in a block never allocates.
    while (m_CompanderSettings.shape.GetCount() + m_CompanderSpares.GetCount() < kCompanderCurvePoints)
      m_CompanderSpares.Add(new MEnvelopeItem());
  }
  const int channels = std::max(m_MainChannels, 0);
  const size_t n = static_cast<size_t>(channels);
  if (IsGainReportActive()) {
    while (m_InputAverages.size() < n) m_InputAverages.emplace_back();
    while (m_InputAverages.size() > n) m_InputAverages.pop_back();
    while (m_OutputAverages.size() < n) m_OutputAverages.emplace_back();
    while (m_OutputAverages.size() > n) m_OutputAverages.pop_back();
    // A window of 0.1 s, which is 4800 samples at 48 kHz. Without a valid sample rate 44100 is
    // assumed, giving 4410.
    const double window = 0.1 * (m_SampleRate > 0 ? m_SampleRate : 44100.0);
    for (auto& averager : m_InputAverages) averager.SetWindowSize(window);
    for (auto& averager : m_OutputAverages) averager.SetWindowSize(window);
  }
  // In per-voice mode the states belong to the individual voices and are set up in CreateVoice.
  if (!m_Features.m_PerVoiceModulation) m_Voice.Setup(*this);

  // The maximum block is brought up to date after this hook; take the larger of the two.
  const int block = std::max({m_MaxBlockSize, m_PreferredMaxBlockSize, 1}) * std::max(1, GetOversamplingFactor());
  // The buffers only grow. When either dimension is exceeded, both take their maximum, because
  // ProcessPiece uses m_ScratchLength as the stride between channels and m_ScratchChannels as the
  // number of channels per plane.
  if (block > m_ScratchLength || channels > m_ScratchChannels) {
    m_ScratchLength = std::max(block, m_ScratchLength);
    m_ScratchChannels = std::max(channels, m_ScratchChannels);
    // Three planes of channels times length: compander gains, input levels and output levels. Two
    // channels of 512 samples need 3 x 512 x 2 = 3072 floats.
    m_Scratch.assign(3 * static_cast<size_t>(m_ScratchLength) * static_cast<size_t>(m_ScratchChannels), 0.0f);
    m_ReportPointers.assign(4 * static_cast<size_t>(m_ScratchChannels), nullptr);
  }
}

// Derives the curve, the compander settings and the editor's refresh request from the current
// parameter values. Voiced processing calls it from ProcessVoicesBefore when a change is pending.
void MGlowtubePlugin::AnyChangeNotify() {
  const int mode = m_Mode.m_Value.GetIndex();
  // The anti-aliased kernels are requested only while the even harmonics are practically 0;
  // ProcessSaturator applies the same limit of 1e-5.
  const bool evenFree = m_EvenHarmonics.GetProcessing() < 1e-5;
  bool request;
  if (m_FullVariant) {
    m_SaturationActive = mode < MSaturationMode::Disabled;
    request = evenFree && m_Antialiasing.IsOn();
  } else {
    request = evenFree;
  }
  const double threshold = m_Threshold.GetProcessing();
  // ProcessSaturator repeats this set-up for each saturating block, but it publishes the curve
  // only for m_Voice. With per-voice processing, a changed curve therefore reaches the graph from
  // here.
  m_Voice.m_Saturation.Initialize(mode, threshold * threshold, 1, request ? 1 : 0);
  PublishGraphStage(mode, m_Voice.m_Saturation.linearRange);

  // Remembered so that switching the compander on rebuilds it even when its settings are
  // unchanged, which also prepares the channel states again.
  const bool wasOn = m_CompanderOn;
  m_CompanderOn = m_CompanderExists && m_Compander.IsOn();
  const CompanderInputs inputs{m_SampleRate,
                               m_CompanderAttack.GetProcessing(),
                               m_CompanderRelease.GetProcessing(),
                               m_CompanderThreshold.GetProcessing(),
                               m_CompanderDryWet.GetProcessing(),
                               m_CompanderOutput.GetProcessing(),
                               m_CompanderRatio.GetProcessing()};
  // Only a change of the compander's own settings (or a new set-up) rebuilds the curve, not
  // every change notification of the module. The settings and the curve's point objects
  // are kept from set-up: a rebuild in a block allocates nothing.
  if (m_CompanderOn && (!wasOn || m_CompanderDirty || !(inputs == m_CompanderInputs))) {
    m_CompanderInputs = inputs;
    m_CompanderDirty = false;
    MDynamicsProcessor::Settings& settings = m_CompanderSettings;
    settings.sampleRate = m_SampleRate;
    settings.attackTime = inputs.attack;
    settings.releaseTime = inputs.release;
    // The compressor is fed squared samples in ProcessPiece, so its threshold has to be a power
    // too: an amplitude of 0.1 becomes 0.01.
    const double knee = inputs.threshold;
    settings.threshold = knee * knee;
    settings.amount = inputs.dryWet;
    settings.outputGain = DbToGain(inputs.output);
    settings.makeupAmount = 0.5;
    const double ratio = inputs.ratio;
    // Only the very end of the range is swapped for the infinite ratio; 19.9 is used as 19.9.
    m_CompanderShapeRatio = std::fabs(ratio - 20.0) < kChange ? kInfiniteRatio : ratio;
    MDynamicsProcessor::ItemSettings item{knee * knee, m_CompanderShapeRatio, 0.0, 96.0, true};
    MDynamicsProcessor::CreateShape(&item, 1, nullptr, settings.shape, 20.0, 0, &m_CompanderSpares);
    m_CompanderProcessor.Initialize(settings);
    // New settings have to be passed on to the channel states as well. The shared voice is handled
    // here, while separate voices get theirs when they are created.
    if (!m_Features.m_PerVoiceModulation) {
      // The channel count and the number of allocated states can differ, so the loop stops at the
      // smaller.
      const size_t channels = std::min(static_cast<size_t>(std::max(m_MainChannels, 0)), m_Voice.m_CompanderStates.size());
      for (size_t c = 0; c < channels; ++c) m_CompanderProcessor.InitializeState(m_Voice.m_CompanderStates[c]);
    }
  }
  // Sets just this one bit, leaving other requests that the editor has not yet picked up in place.
  m_EditorRequests.fetch_or(kEditorInvalidate);
}

// ---- State ---------------------------------------------------------------------------------------

void MGlowtubePlugin::Store(MXmlStore& store) {
  // The base class goes first: when loading, the gain read further down must already be the one
  // from the state.
  MAudioPlugin::Store(store);
  if (!m_SiblingHost) return;
  const MStringAndHashT<24> key(MStringT<60>("halfgain"));
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    // Marks the state as using the halved gain. The value reads back as 0, so loading it returns
    // early and the gain is not doubled a second time.
    item.SetAttribute(key, MVariant(false));
    return;
  }
  if (item.HasAttribute(key) && item.GetAttribute().GetInt32() == 0) return;
  // A state from before the input gain was halved: its gain counts twice.
  const double gain = m_Gain.GetEdited();
  if (std::fabs(gain) < kChange) return;
  // The doubling is in dB and is held within the range: with limits of 24 dB, 5 becomes 10 and 15
  // becomes 24 instead of 30.
  const double doubled = std::clamp(2.0 * gain, m_Gain.m_Value.m_Minimum, m_Gain.m_Value.m_Maximum);
  // The stored value and the processing value are both replaced, so the two agree after loading.
  m_Gain.m_Value.m_Storage.Set(doubled);
  m_Gain.SetProcessing(doubled);
  m_Gain.m_Value.m_Storage.SetChanged(true);
}

// ---- Processing ------------------------------------------------------------------------------------

void MGlowtubePlugin::ProcessBasicPlugin(float** in, float** out, int count) {
  if (count <= 0) return;
  // Without input the block is filled with silence and the voice's states stay as they are.
  if (!in) {
    ZeroDestination(out, count);
    return;
  }
  // Input gain and dry/wet are applied inside the saturator as ramps, so only the output gain
  // remains to be done here.
  ProcessSaturator(m_Voice, in, out, count);
  ProcessGain(m_OutputGain, out, count, 1.0);
  // Kept as a linear factor: a ceiling of -6 dB is stored as about 0.501.
  if (m_CeilingMode) m_CeilingValue = DbToGain(m_OutputGain.GetProcessing());
}

// Applies pending changes once, ahead of the voices, so that they all run the block with the same
// settings. Parameters without a modulation processor need no preparation.
void MGlowtubePlugin::ProcessVoicesBefore(int) {
  if (TakePendingChange()) AnyChangeNotify();
  if (m_Gain.m_ModulationProcessor) m_Gain.PrepareVoicedBlock();
  if (m_DryWet.m_ModulationProcessor) m_DryWet.PrepareVoicedBlock();
  if (m_OutputGain.m_ModulationProcessor) m_OutputGain.PrepareVoicedBlock();
}

// With a null pointer this only reports the size needed; otherwise it constructs the voice in the
// caller's memory as well. The caller must supply at least that many bytes, suitably aligned.
int MGlowtubePlugin::AllocateVoice(MVoiceData* memory) {
  if (memory) new (memory) MVoice();
  return static_cast<int>(sizeof(MVoice));
}

bool MGlowtubePlugin::CreateVoice(const MVoiceInfo&, MVoiceData* data) {
  MVoice& voice = *static_cast<MVoice*>(data);
  voice.Setup(*this);
  // Setup leaves the states merely reset, so they still have to be prepared with the current
  // compander settings.
  for (auto& state : voice.m_CompanderStates) m_CompanderProcessor.InitializeState(state);
  return true;
}

// Runs one voice through its own modulated gains with the saturator working in place on out. The
// dry signal is taken from in at the very end, so in must not share its buffer with out, or the
// dry part would already be processed.
int MGlowtubePlugin::ProcessVoice(const MVoiceInfo& info, MVoiceData* data, float** in, float** out, int count, char) {
  if (count <= 0 || !data) return 0;
  if (!in) {
    ZeroDestination(out, count);
    return 0;
  }
  ProcessVoiceGain(info, m_Gain, in, out, count, 1.0f, 2147483647);
  ProcessSaturator(*static_cast<MVoice*>(data), out, out, count);
  ProcessVoiceGain(info, m_OutputGain, out, out, count, 1.0f, 2147483647);
  ProcessVoiceDryWet(info, m_DryWet, in, out, count, 0);
  return 0;
}

// Collects everything that holds for the whole block in Block: switches, ramp starts and steps,
// and the anti-aliasing request. Each ramp is worked out once from the full count, so cutting the
// block into pieces does not change its slope. Nothing runs until set-up has provided scratch
// memory.
void MGlowtubePlugin::ProcessSaturator(MVoice& voice, float** in, float** out, int count) {
  if (count <= 0 || m_ScratchLength <= 0) return;
  Block block;
  block.voiced = m_Features.m_PerVoiceModulation;
  block.endClip = m_ClippingSwitches && m_ClipAtEnd.IsOn();
  block.clipping = !m_ClippingSwitches || m_Clip.IsOn();
  const bool antialiasing = m_Antialiasing.IsOn();

  // With separate voices, ProcessVoice applies the gains and dry/wet itself, so no ramps are
  // prepared for them here.
  if (!block.voiced) {
    const double v = m_DryWet.GetProcessing(), p = m_DryWet.GetPrevious();
    if (std::fabs(v - p) >= kChange) {
      block.wetStart = p;
      block.wetStep = (v - p) / count;
      block.wetChanged = true;
      // Records the end point, so the next block starts from this value without a jump. From 0.2
      // to 1.0 over 400 samples the step is 0.002.
      m_DryWet.SetPrevious(v);
    } else {
      block.wetStart = v;
    }
    if (m_FullVariant) {
      const double g = m_Gain.GetProcessing(), q = m_Gain.GetPrevious();
      if (std::fabs(g - q) >= kChange) {
        m_Gain.SetPrevious(g);
        block.gainStart = DbToGain(q);
        // The ramp is linear in the gain factor, not in dB: from 0 to 6 dB over 512 samples it
        // climbs from 1 to about 1.995 in steps of about 0.0019.
        block.gainStep = (DbToGain(g) - block.gainStart) / count;
      } else {
        block.gainStart = DbToGain(g);
      }
    }
  }

  block.saturate = !m_FullVariant || m_SaturationActive;
  if (block.saturate) {
    const double e = m_EvenHarmonics.GetProcessing(), r = m_EvenHarmonics.GetPrevious();
    if (std::fabs(e - r) >= kChange) {
      block.evenStart = r;
      block.evenStep = (e - r) / count;
      m_EvenHarmonics.SetPrevious(e);
      block.evenChanged = true;
      // While the even harmonics are moving, the anti-aliased kernels are not requested, even if
      // the new value is practically 0.
      block.request = false;
    } else {
      block.evenStart = e;
      // The flag is also what tells ProcessChannels that a ramp is running, so a moving dry/wet
      // sets it even when the even harmonics stand still.
      block.evenChanged = block.wetChanged;
      block.request = e < 1e-5 && (antialiasing || !m_FullVariant);
    }
    const double threshold = m_Threshold.GetProcessing();
    // Repeated per block because the anti-aliasing request depends on whether the even harmonics
    // are ramping, which AnyChangeNotify does not take into account.
    voice.m_Saturation.Initialize(m_Mode.m_Value.GetIndex(), threshold * threshold, 1, block.request ? 1 : 0);
    // Separate voices do not publish, so the graph's curve has a single source during processing.
    if (&voice == &m_Voice) PublishGraphStage(voice.m_Saturation.shapeType, voice.m_Saturation.linearRange);
  }

  const bool editor = m_PluginWindow != nullptr || m_EditorControl != nullptr;
  block.indicator = m_GraphSwitch && editor;
  // Finding the peak means scanning all channels, so it is skipped when neither the indicator nor
  // the gain report needs it.
  block.peakWanted = block.indicator || IsGainReportActive();

  // With room for 512 samples, a block of 1000 runs as 512 and 488. The offset passed along lets
  // each piece pick up the ramps where the last one stopped.
  for (int done = 0; done < count;) {
    // Longer blocks than set-up prepared for run in pieces.
    const int n = std::min(count - done, m_ScratchLength);
    ProcessPiece(voice, in, out, done, n, block);
    done += n;
  }

  if (block.indicator) {
    const double value = m_IndicatorValue.load(std::memory_order_relaxed);
    // Smooths the indicator by keeping a fifth of the old level: a steady peak of 1 shows 0.8,
    // 0.96 and then 0.992. The step is taken once per block, so longer blocks make it respond more
    // slowly.
    m_IndicatorValue.store(value * 0.19999999999999996 + block.peak * 0.8, std::memory_order_relaxed);
  }
}

// Runs the whole chain on at most m_ScratchLength samples, which the caller guarantees. The order
// matters: the compander gains must survive in scratch until they are divided out, and the report
// has to come after that.
void MGlowtubePlugin::ProcessPiece(MVoice& voice, float** in, float** out, int offset, int n, Block& block) {
  // The smallest of these counts keeps the loops within the buffers and the saturation states.
  const int channels = std::min({m_MainChannels, m_ScratchChannels, static_cast<int>(voice.m_SaturationStates.size())});
  if (channels <= 0) return;
  const size_t length = static_cast<size_t>(m_ScratchLength);
  // Each plane holds m_ScratchChannels runs of m_ScratchLength samples. For 2 channels of 512,
  // gains starts at 0, setA at 1024 and setB at 2048.
  float* gains = m_Scratch.data();
  float* setA = gains + length * static_cast<size_t>(m_ScratchChannels);
  float* setB = setA + length * static_cast<size_t>(m_ScratchChannels);
  float** inP = m_ReportPointers.data();
  float** outP = inP + m_ScratchChannels;
  float** reportA = outP + m_ScratchChannels;
  for (int c = 0; c < channels; ++c) {
    inP[c] = in[c] + offset;
    outP[c] = out[c] + offset;
    reportA[c] = setA + length * static_cast<size_t>(c);
  }
  const vDSP_Length count = static_cast<vDSP_Length>(n);

  // Compander in: the compressor's gain per sample, from the signal's power.
  const bool compander = m_CompanderOn && voice.m_CompanderStates.size() >= static_cast<size_t>(channels);
  for (int c = 0; c < channels; ++c) {
    float* g = gains + length * static_cast<size_t>(c);
    if (compander) {
      vDSP_vsq(inP[c], 1, g, 1, count);
      // Turns the squared samples in g into gain factors in place. They are multiplied in on the
      // next line and must stay untouched until the compander's second half.
      m_CompanderProcessor.ProcessSamples(voice.m_CompanderStates[static_cast<size_t>(c)], g, n);
      vDSP_vmul(inP[c], 1, g, 1, outP[c], 1, count);
    } else if (inP[c] != outP[c]) {
      // memmove allows for partly overlapping buffers; when input and output are the same, no copy
      // is made.
      std::memmove(outP[c], inP[c], sizeof(float) * static_cast<size_t>(n));
    }
  }

  // Ramp values at the start of this piece: a wet amount starting at 0.2 with a step of 0.002 has
  // reached 0.4 at offset 100.
  const double wetStart = block.wetStart + offset * block.wetStep;
  const double gainStart = block.gainStart + offset * block.gainStep;
  float peak = 0;
  if (block.peakWanted) {
    float largest = 0;
    for (int c = 0; c < channels; ++c) {
      float m = 0;
      vDSP_maxmgv(outP[c], 1, &m, count);
      largest = std::max(largest, m);
    }
    // The level going into the saturation: the largest magnitude in any channel times the gain at
    // the start of the block. A gain ramp is not followed here.
    peak = static_cast<float>(block.gainStart) * largest;
    block.peak = std::max(block.peak, peak);
  }

  if (block.saturate) {
    const double evenStart = block.evenStart + offset * block.evenStep;
    voice.m_Saturation.ProcessChannels(voice.m_SaturationStates.data(), outP, outP, n, channels,
                                       block.evenChanged ? 1 : 0, wetStart, block.wetStep, gainStart, block.gainStep,
                                       evenStart, block.evenStep);
    // A fully wet block without even harmonics stays within the curve's range by itself.
    if (!block.endClip && block.clipping && (evenStart > 1e-5 || std::fabs(wetStart - 1.0) >= kChange))
      LimitChannels(outP, n);
  }

  if (m_FullVariant && m_Harmonics.IsOn()) {
    MHarmonicGenerator<5>::Settings settings;
    settings.gain = DbToGain(m_HarmonicsGain.GetProcessing());
    settings.weights[0] = 1.0;
    // Harmonics fade with the wet amount: 0.5 at 40 % wet becomes 0.2. The wet value is that of
    // the block's start, so the weights are the same in each piece.
    for (int k = 0; k < 4; ++k) settings.weights[k + 1] = m_HarmonicAmounts[k].GetProcessing() * block.wetStart;
    for (int c = 0; c < channels; ++c) MHarmonicGenerator<5>::Process<float>(settings, outP[c], n);
  }

  // Compander out: the same gains undone on the whole mixed signal.
  if (compander) {
    // vvdivf divides its second argument by its third. A sample lowered by a gain of 0.25 before
    // the saturation is therefore raised by 4 here.
    for (int c = 0; c < channels; ++c) vvdivf(outP[c], outP[c], gains + length * static_cast<size_t>(c), &n);
  }

  // The averagers belong to the module, so separate voices do not report. Their number is checked
  // because set-up creates them only while the report is active.
  if (!block.voiced && IsGainReportActive() && m_InputAverages.size() >= static_cast<size_t>(channels) &&
      m_OutputAverages.size() >= static_cast<size_t>(channels)) {
    // Infinite when the peak is 0, which does no harm because it is used only for peaks of at
    // least 1.
    const float f = 1.0f / peak;
    const float inputGain = static_cast<float>(gainStart);
    // Every average of the block in one call: the windows' running sums then advance side by
    // side. The pointer tables live on the stack, for 8 channels at a time.
    constexpr int kMostChannels = 8;
    MRMS* windows[2 * kMostChannels];
    float* levels[2 * kMostChannels];
    for (int first = 0; first < channels; first += kMostChannels) {
      const int group = std::min(channels - first, kMostChannels);
      for (int j = 0; j < group; ++j) {
        const int c = first + j;
        float* a = reportA[c];
        float* b = setB + length * static_cast<size_t>(c);
        vvfabsf(a, inP[c], &n);
        vDSP_vsmul(a, 1, &inputGain, a, 1, count);
        vvfabsf(b, outP[c], &n);
        // Input windows take the even slots and output windows the odd ones: channel 9 is entry 1
        // of the second group and uses slots 2 and 3.
        windows[2 * j] = &m_InputAverages[static_cast<size_t>(c)];
        levels[2 * j] = a;
        windows[2 * j + 1] = &m_OutputAverages[static_cast<size_t>(c)];
        levels[2 * j + 1] = b;
      }
      // The averages overwrite the levels they were made from, so setA and setB hold smoothed
      // levels afterwards.
      MRMS::ProcessSamplesLinear(windows, levels, levels, 2 * group, n);
    }
    for (int c = 0; c < channels; ++c) {
      float* a = reportA[c];
      float* b = setB + length * static_cast<size_t>(c);
      // Raising both levels to the floor avoids 0 / 0: silence in and out divides to 1, which
      // reads as no gain change.
      ippsThreshold_LT_32f_I(a, n, kReportFloor);
      ippsThreshold_LT_32f_I(b, n, kReportFloor);
      // Output level over input level: 0.5 out for 1.0 in reports 0.5. The limit on the next line
      // turns any rise in level into 1.
      vvdivf(a, b, a, &n);
      MArray_Limit_FloatPtr(a, a, n, 0.0f, 1.0f);
      // When the input peaks above full scale, the reported gain is held to 1 / peak: a peak of 2
      // allows at most 0.5.
      if (peak >= 1.0f) ippsThreshold_GT_32f_I(a, n, f);
    }
    ProcessGainReport(*this, reportA, n, channels);
  }

  // Comes last, so it also catches peaks raised by the harmonics and by undoing the compander. It
  // is not part of the gain report above, and the output gain still follows.
  if (block.endClip && block.clipping) LimitChannels(outP, n);
}

// Cuts hard at full scale, in place: 1.3 becomes 1 and -1.3 becomes -1.
void MGlowtubePlugin::LimitChannels(float** out, int n) {
  const int channels = std::min(m_MainChannels, m_ScratchChannels);
  for (int c = 0; c < channels; ++c) MArray_Limit_FloatPtr(out[c], out[c], n, -1.0f, 1.0f);
}

// ---- Twins and factories -------------------------------------------------------------------------

MGlowtubePluginBasic::~MGlowtubePluginBasic() = default;

MGlowtubeMBPlugin::MGlowtubeMBPlugin(MPluginCreateParams& params) : MAudioPluginMB(params) {
  MModuleMBTwinSettings settings;
  // InitializePluginFeatures compares the parent's ID with this string to recognise a band inside
  // the multiband twin, so both must be changed together.
  settings.identity = "MGlowtubeMB";
  settings.category = "Distortion";
  settings.legacy = "MMultiBandGlowtube";
  // Each band is built from the same basic class as the single-band module, so both twins share
  // the processing above.
  MInitializeMBTwin<MGlowtubePluginBasic>(*this, settings);
  // Two further options of the multiband engine that the saturator's twin asks for.
  m_MBFeatures = static_cast<uint16_t>(m_MBFeatures | 0x4u | 0x1000u);
}

MGlowtubeMBPlugin::~MGlowtubeMBPlugin() = default;

MAudioPlugin& MGlowtubePluginBasicInterface(MPluginCreateParams& params) {
  return MCreateBasicTwin<MGlowtubePluginBasic>(params);
}

MAudioPlugin& MGlowtubeMBPluginInterface(MPluginCreateParams& params) {
  return MCreateMBTwin<MGlowtubeMBPlugin>(params);
}
