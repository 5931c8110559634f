/*
 * Builds the dynamics plugin from registered parameters, per-channel states and a transfer curve.
 * InitializePluginFeatures registers the parameters, SetupBasicPlugin sizes the states, delay
 * lines and scratch memory for the current format, and ResetBasicPlugin clears the signal history.
 * AnyChangeNotify then turns parameter values into settings: the processors' curve yields a
 * threshold h, which feeds the gain correction, the main processor and the followers. Follower
 * delays too long for their lines are requested from the main thread, built there and swapped in
 * at a later AnyChangeNotify. The analyser and the curve graphs are made on first use, and the
 * level graph reads levels through atomics.
 */
#include "modules/dynamics/MSquashforgePlugin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editors/MGraphEditor.h"
#include "graphics/MDrawer.h"
#include "io/MXmlItem.h"
#include "kernel/MGlobals.h"
#include "plugin/MEventGate.h"
#include "plugin/MPresetManagerPluginGroup.h"

// The position in this list is the operation's value, so the names must keep the order of the
// enumeration. A list shorter than Count would leave null pointers at its end.
const char* const MSquashforgePlugin::MFollowerOperation::Names[MSquashforgePlugin::MFollowerOperation::Count] = {
    "Ratio", "Add", "Add (log)", "Subtract", "Subtract (log)", "Maximize", "Minimize"};

namespace {

// For 20 dB the exponent is 2.3026 and the result 10; for -6.02 dB it is about 0.5.
constexpr double kDbToLn = 0.11512925464970228;  // 10^(x/20) = exp(kDbToLn x)
// The reverse direction, 20 / ln 10: a gain of 0.5 has the logarithm -0.6931 and gives -6.02 dB.
constexpr double kLnToDb = 8.685889638065037;

// An empty text leaves the bare number, which is how the groups get alternative names such as "2".
// Text beyond 95 characters is cut by snprintf, so the buffer cannot overflow.
MStringT<60> Numbered(const char* text, int number) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s%d", text, number);
  return MStringT<60>(buffer);
}

// Followers and processors pass their index plus one, saturators pass the plain index: "Attack1"
// belongs to the first follower, "SDryWet0" to the first saturator. Changing either habit would
// change the identifiers of the parameters.
MStringT<4> ID(const char* base, int number) { return MStringT<4>(Numbered(base, number)); }

MStringT<4> Doc(const char* key) { return MStringT<4>(MGlobalsInstance.LoadDocumentation(MStringT<60>(key))); }

template <class P>
void SetRange(P& parameter, double minimum, double maximum, double value) {
  // The limits are in place and announced through OnRangeChanged before a value is stored. The
  // given value becomes both the default and the current setting.
  parameter.m_Value.m_Minimum = minimum;
  parameter.m_Value.m_Maximum = maximum;
  parameter.m_Value.OnRangeChanged();
  parameter.m_Value.m_Default = value;
  parameter.m_Value.m_Storage.Set(value);
}

// Host automation of the parameter runs in short sub-blocks.
void MarkSmoothed(MParameter& parameter) { parameter.SetFlag(MParameter::kAutomationEvent, true); }

// Gains start at 0 dB, a factor of 1. The usual limits of -40 and 40 dB correspond to factors of
// 0.01 and 100.
void SetGain(MParameterGainT<MValueGainCO>& parameter, MPlugin* plugin, const char* name, const char* id,
             const MStringT<4>& help, double minimum = -40, double maximum = 40) {
  SetRange(parameter, minimum, maximum, 0);
  parameter.SetD(plugin, name, id, help);
}

// Sizes a list of states to count entries; new ones are default constructed, the kept ones
// stay where they are.
template <class T>
void SizeStates(std::deque<T>& states, int count) {
  // A negative count is taken as zero, since the cast to an unsigned size would otherwise turn it
  // into a huge number.
  const size_t n = static_cast<size_t>(std::max(count, 0));
  states.resize(n);
  states.shrink_to_fit();
}

// Silence in the whole ring of a delay line, its length kept (set-up only: allocates).
void ClearLine(MEchotrail<float>& line) {
  // Feeding as many zeros as the line holds samples replaces its whole content in one pass. A line
  // of length zero has nothing to clear and returns before the vector is made.
  const int n = line.GetCount();
  if (n <= 0) return;
  std::vector<float> zeros(static_cast<size_t>(n), 0.0f);
  line.ProcessSamples(zeros.data(), n);
}

}  // namespace

// ---- Construction -----------------------------------------------------------------------------

MSquashforgePlugin::MSquashforgePlugin(MPluginCreateParams& params) : MAudioPlugin(params) {
  // AnyChangeNotify fills the follower settings field by field without resetting them first, so a
  // field it does not write keeps the default given here.
  for (auto& settings : m_FollowerSettings) settings.InitDefaults();
  InitializePluginID("MSquashforge", "Dynamics");
  m_FollowerLinesWanted.Add(this, &MSquashforgePlugin::OnFollowerLinesWanted);
  m_InputBusCount = 2;
  m_Features.m_GainReport1 = true;
  m_Features.m_GainReport2 = true;
  m_Features.m_Ceiling = true;
  // A provisional number: InitializePluginFeatures replaces it with the count from the shared
  // feature flags.
  m_Features.m_LFOCount = m_Features.m_PublishMultiParametersOnly ? 0 : 8;
  m_Features.m_MultiParameterCount = 32;

  // The level graph reaches the published channel levels through this pointer; without it Paint
  // draws nothing.
  m_LevelGraph.m_Plugin = this;
}

MSquashforgePlugin::~MSquashforgePlugin() = default;

std::unique_ptr<MSquashforgePlugin::Analyzer> MSquashforgePlugin::MakeAnalyzer() {
  auto analyzer = std::make_unique<Analyzer>();
  // The analyser shows the output by default and offers the input and the side chain.
  analyzer->m_Source = 3;
  analyzer->m_Alpha = 0.4f;
  analyzer->m_SonogramAlpha = 0.4f;
  analyzer->m_Normalize = 0;
  // Offers the second gain axis here and withdraws the ordinary one in the next statement; other
  // capability bits stay as the constructor left them.
  analyzer->m_Capabilities |= Analyzer::CapabilitySideChain | Analyzer::CapabilityInput | Analyzer::CapabilityGainAxis2;
  // The complement is computed as an int, hence the cast back to the eight bits of the mask.
  analyzer->m_Capabilities &= static_cast<uint8_t>(~Analyzer::CapabilityGainAxis);
  return analyzer;
}

// Creates the analyser on first use. Before the first SetupBasicPlugin it is left uninitialised,
// and that method later supplies lock and rate; afterwards it is initialised here with the
// remembered rate. The member is assigned last, so an exception during the set-up does not leave a
// half-prepared analyser in it.
MSquashforgePlugin::Analyzer& MSquashforgePlugin::GetAnalyzer() {
  if (!m_Analyzer) {
    std::unique_ptr<Analyzer> made = MakeAnalyzer();
    // The state first: the set-up sizes the analysis by its settings.
    LoadAnalyzerState(*made);
    m_AnalyzerState.reset();
    if (m_AnalyzerSetUp) {
      made->m_SettingsLock = &GetProcessingLock();
      made->Initialize(m_AnalyzerRate, 1);
    }
    m_Analyzer = std::move(made);
  }
  return *m_Analyzer;
}

// The display flag is cleared here as well because SetupBasicPlugin can clear it just for a graph
// that already exists. A transfer graph thus ends up with the same flags whether it was created
// before or after the set-up.
std::unique_ptr<MEnvelopeGraph> MSquashforgePlugin::MakeGraph(MEnvelope& curve, bool transfer) const {
  auto graph = std::make_unique<MEnvelopeGraph>();
  graph->SetEnvelope(curve, 0);
  // As the set-up leaves the transfer graph it holds.
  if (transfer && m_AnalyzerSetUp) graph->m_DisplayFlags &= static_cast<uint8_t>(~MEnvelopeGraph::kFirstDisplay);
  return graph;
}

MEnvelopeGraph& MSquashforgePlugin::GetTransferGraph() {
  if (!m_TransferGraph) m_TransferGraph = MakeGraph(m_TransferShape, true);
  return *m_TransferGraph;
}

// The index is zero-based and must lie below kFollowers, as it addresses the graph and its curve
// directly. The graph is made at the first call and kept for the following ones.
MEnvelopeGraph& MSquashforgePlugin::GetOutputTransformationGraph(int n) {
  std::unique_ptr<MEnvelopeGraph>& graph = m_OutputTransformationGraphs[static_cast<size_t>(n)];
  if (!graph) graph = MakeGraph(m_OutputTransformations[static_cast<size_t>(n)], false);
  return *graph;
}

MEnvelopeGraph& MSquashforgePlugin::GetInputTransformationGraph(int n) {
  std::unique_ptr<MEnvelopeGraph>& graph = m_InputTransformationGraphs[static_cast<size_t>(n)];
  if (!graph) graph = MakeGraph(m_InputTransformations[static_cast<size_t>(n)], false);
  return *graph;
}

// Looks at the pointers themselves instead of calling the getters, which would create the very
// graphs being asked about.
bool MSquashforgePlugin::HasGraphs() const {
  bool any = m_TransferGraph != nullptr;
  for (size_t n = 0; n < kFollowers; ++n) any = any || m_OutputTransformationGraphs[n] || m_InputTransformationGraphs[n];
  return any;
}

// The object is created on the heap and nothing here keeps it, so responsibility for its lifetime
// passes to the caller along with the reference.
MAudioPlugin& MSquashforgePluginInterface(MPluginCreateParams& params) { return *new MSquashforgePlugin(params); }

// ---- Parameters -------------------------------------------------------------------------------

void MSquashforgePlugin::InitializePluginFeatures() {
  MAudioPlugin::InitializePluginFeatures();

  const MPluginShared::MFeatureFlags& features = m_SharedProcessing->m_FeatureFlags;
  // Replaces the constructor's provisional count; the flags are reachable here through the shared
  // processing data.
  m_Features.m_LFOCount = features.m_SquashforgeModulators;
  m_Features.m_MultiParameterRangesAutomated = features.m_SquashforgeAutomateMPRanges != 0;

  // The module pointer may be null, in which case no pre-processor is created and the registration
  // of the parameters goes on regardless.
  MModule* module = GetCreateParams().m_Module;
  // The processor's detector is the followers' combined level, pre-processed already by
  // their own pre-processors: nothing sets or stores a pre-processor of the processor's, so
  // none is made (Create) and the processor hears the level as it is.
  if (module)
    for (auto& preprocessor : m_Preprocessors) preprocessor.Create(*module);

  // The pre-processors are created before this point because InitializeFollower may add the
  // parameter extension of each one's equaliser to the plugin's list.
  InitializeGeneral();
  for (int i = 0; i < kFollowers; ++i) InitializeFollower(i);
  for (int i = 0; i < kProcessors; ++i) InitializeProcessor(i);
  InitializeEqualizer();
  for (int i = 0; i < kSaturators; ++i) InitializeSaturator(i);
}

void MSquashforgePlugin::InitializeGeneral() {
  m_General.SetG(this, "General parameters", "General",
                 "<name>General parameters panel</name> contains the main parameters, such as input/output gain.", 0);

  SetGain(m_InputGain, this, "Input gain", "GainIn",
          "<name>Input gain</name> defines gain applied to the incoming signal. It is applied before any processing "
          "and affects both the level detection and the processed signal.");
  m_InputGain.SetAlternativeName("Input");
  MarkSmoothed(m_InputGain);
  SetGain(m_Drive, this, "Drive", "",
          "<name>Drive</name> defines gain applied to the incoming signal before the follower section. Unlike "
          "<reference>Input gain</reference> this one gets negated by <reference>Dry/Wet</reference>.");
  MarkSmoothed(m_Drive);
  SetGain(m_PostGain, this, "Post gain", "Gain",
          "<name>Post gain</name> defines gain applied to the incoming signal, but it does NOT affect the follower "
          "section. The followers therefore see the signal before this gain.");
  MarkSmoothed(m_PostGain);
  // Temp gain is raised before the dynamics and taken back after them: AnyChangeNotify adds it to
  // Drive and subtracts it from the output gain. It therefore shifts how hard the curve is driven,
  // and for positive values the amount is first corrected by the curve.
  SetGain(m_TempGain, this, "Temp gain", "SubGain", Doc("D_TempGain"));
  MarkSmoothed(m_TempGain);
  SetGain(m_OutputGain, this, "Output gain", "OutputGain",
          "<name>Output gain</name> defines the gain applied to the output signal.");
  m_OutputGain.SetAlternativeName("Output");
  MarkSmoothed(m_OutputGain);
  SetGain(m_OutputGain2, this, "Output gain 2", "OutputGain2",
          "<name>Output gain 2</name> has the same effect as <reference>Output gain</reference> and is available "
          "simply for convenience when designing devices.");
  m_OutputGain2.SetAlternativeName("Output 2");
  MarkSmoothed(m_OutputGain2);
  SetGain(m_PostSatGain, this, "Post-sat gain", "PostSatGain",
          "<name>Post-sat gain</name> is a gain applied after the saturators, before the dry/wet processing. It's "
          "provided for convenience.");
  m_PostSatGain.m_RegistrationNumber = 110000;
  SetGain(m_FinalGain, this, "Final gain", "FinalGain",
          "<name>Final gain</name> is a the final stage of the plugin, applied after the dry/wet.");
  m_FinalGain.m_RegistrationNumber = 110000;

  // Stored as a fraction from 0 to 1, where the default of 1 is the fully processed signal.
  SetRange(m_DryWet, 0, 1, 1);
  m_DryWet.SetD(this, "Dry/Wet", "Depth", Doc("D_DryWet"));
  MarkSmoothed(m_DryWet);

  // The value is in seconds and is multiplied by the sample rate in AnyChangeNotify; 0.01 at 48000
  // Hz gives 480 samples.
  SetRange(m_LookAhead, 0, 1, 0);
  m_LookAhead.SetD(this, "Look-ahead", "LookAhead", Doc("D_LookAhead"));
  m_LookAhead.SetFlag(MParameter::kDiscrete, true);
  // Look-ahead delays the signal, so a change of it also changes the latency the plugin has to
  // announce. The cast makes the object pointer match the class that the handler is named from.
  m_LookAhead.m_OnProcessing.Add(static_cast<MAudioPlugin*>(this), &MAudioPlugin::OnNotifyLatencyChangeContinuous);

  m_ShapeMode.SetE(this, "Mode", "ShapeMode", Doc("D_ShapeMode"), MDynamicsProcessor::MShapeProcessor::Mode::Squared);

  SetRange(m_Maximize, 0, 1, 0);
  m_Maximize.SetD(this, "Maximize", "Maximize",
                  "<name>Maximize</name> controls the automatic output gain according to current processing shape. In "
                  "most cases it is better to use the AGC feature and let the processor set the output gain "
                  "automatically.");

  SetGain(m_GROffset, this, "GR offset", "GROffset",
          "<name>GR offset</name> is added to the gain reduction meter and serves as a compensation if the GR meter "
          "produces nonzero value for silence for example.",
          -20, 20);
  m_GROffset.SetFlag(MParameter::kPublic, false);

  m_SuperFastAttack.SetB(this, "Super-fast attack", "SuperFastAttack", Doc("D_SuperFastAttack"), 0,
                         MParameterButtonType::kDefault, 0);
  // AnyChangeNotify checks this switch in three places: the second output gain counts as 0 dB, the
  // processor's makeup amount becomes 0, and the displayed curve gets no makeup either.
  m_SideChainCompensation.SetB(this, "Side-chain compensation", "SideChainCompensation",
                               "<name>Side-chain compensation</name> disables <reference>Maximize</reference> and "
                               "<reference>Output gain 2</reference> features. Use it when the output level should "
                               "not depend on the side-chain signal.",
                               0, MParameterButtonType::kDefault, 0);
}

// The index is zero-based while names and identifiers count from one. The first follower also
// creates the tab for the whole section, so it has to be initialised before the others. It is also
// the one whose group starts switched on.
void MSquashforgePlugin::InitializeFollower(int i) {
  MFollowerParameters& p = m_FollowerParameters[static_cast<size_t>(i)];
  const int n = i + 1;
  if (i == 0) {
    p.tab.Initialize(this, "Followers", "FollowerTab",
                     "<name>Followers tab</name> contains all of the level followers the plugin provides with all "
                     "their parameters and the way they are combined.");
    p.tab.SetFlag(MParameter::kUnlisted, true);
  }
  // Has to agree with the initial state of the group below. ResetBasicPlugin reads this flag to
  // decide which follower states to initialise, possibly before AnyChangeNotify has copied the
  // group's switch into it.
  m_FollowerActive[static_cast<size_t>(i)] = i == 0;
  p.group.SetG(this, MStringT<4>(Numbered("Follower ", n)), ID("Follower", n),
               "<name>Follower panel</name> contains the parameters defining how the plugin determines the level of "
               "the source signal. Each follower operates on the original input or side-chain. Followers number 2 "
               "and higher provide additional features for combining their output with the current level generated "
               "by previous followers.",
               i >= 1 ? 1 : 0, i == 0 ? 1 : 0);
  new MPresetManagerPluginGroup(p.group, MStringT<60>("MForcewrightFollower"), 28);
  p.group.SetAlternativeName(Numbered("", n));

  SetRange(p.attack, 0, 10, 0.01);
  p.attack.SetD(this, "Attack", ID("Attack", n), Doc("D_Attack"));
  SetRange(p.releaseMin, 0, 10, 0);
  p.releaseMin.SetD(this, "Release min", ID("ReleaseMin", n), Doc("D_ReleaseMin"));
  SetRange(p.release, 0, 10, 0.1);
  p.release.SetD(this, "Release", ID("Release", n), Doc("D_Release"));
  p.releaseMode.SetE(this, "Release mode", ID("ReleaseMode", n), Doc("D_ReleaseMode"), 0);
  p.releaseMode.SetAlternativeName("Mode");
  SetRange(p.autoSpeed, 0.001, 10, 1);
  p.autoSpeed.SetD(this, "Auto speed", ID("Speed", n), Doc("D_AutoReleaseSpeed"));
  SetRange(p.peakHold, 0, 10, 0);
  p.peakHold.SetD(this, "Peak hold", ID("PeakHold", n), Doc("D_PeakHold"));
  SetRange(p.rmsLength, 0, 10, 0);
  p.rmsLength.SetD(this, "RMS length", ID("RMSLength", n), Doc("D_RMSLength"));
  // In seconds, up to 10. At 48000 Hz the maximum means 480000 samples for each channel, so the
  // lines are sized for the delay in use and not for the full range.
  SetRange(p.delay, 0, 10, 0);
  p.delay.SetD(this, "Delay", ID("Delay", n),
               "<name>Delay</name> defines how much the follower output should be delayed. It is a powerful way to "
               "keep attacks intact or to combine multiple followers to get more complex responses for example.");
  SetRange(p.link, 0, 1, 1);
  p.link.SetD(this, "Link channels", ID("LinkChannels", n), Doc("D_LinkChannels"));
  p.link.SetAlternativeName("Link");
  // AnyChangeNotify does not read the link, operation, depth, side-chain or invert parameters, so
  // they need no rebuild of the curve and all settings when they move. If one of them is ever used
  // there, this flag must no longer be switched off for it.
  p.link.SetFlag(MParameter::kAnyChangeNotification, false);
  // The first follower has no earlier level to be combined with, so it gets neither an operation
  // nor a depth. Code that loops over the followers must not rely on these two for index 0.
  if (i >= 1) {
    p.operation.SetE(this, "Operation", ID("Operation", n), Doc("D_Operation"), MFollowerOperation::Add);
    p.operation.SetFlag(MParameter::kAnyChangeNotification, false);
    MarkSmoothed(p.operation);
    SetRange(p.depth, 0, 1, 1);
    p.depth.SetD(this, "Depth", ID("Depth", n),
                 "<name>Depth</name> defines how much this follower affects the resulting follower output. Its "
                 "meaning depends on the selected operation. If you set this to 0%, then the follower does nothing "
                 "to the resulting level.");
    p.depth.SetFlag(MParameter::kAnyChangeNotification, false);
    MarkSmoothed(p.depth);
  }
  p.sideChain.SetB(this, "Side-chain", ID("SideChain", n),
                   "<name>Side-chain</name> button activates the side-chain input as the source for level "
                   "measurement.",
                   0, MParameterButtonType::kDefault, 0);
  p.sideChain.SetFlag(MParameter::kAnyChangeNotification, false);
  p.invert.SetB(this, "Invert", ID("Invert", n),
                "<name>Invert</name> switch inverts the envelope value from 'x' to '1-x', it may be useful "
                "creatively.",
                0, MParameterButtonType::kDefault, 0);
  p.invert.SetFlag(MParameter::kAnyChangeNotification, false);

  MEnvelope& output = m_OutputTransformations[static_cast<size_t>(i)];
  MEnvelope& input = m_InputTransformations[static_cast<size_t>(i)];
  output.AddEnvelopePoints(0, 1);
  input.AddEnvelopePoints(0, 1);

  const MPluginShared::MFeatureFlags& features = m_SharedProcessing->m_FeatureFlags;
  // Two feature flags decide separately what the host can automate: this one the equaliser of the
  // follower's pre-processor, the next one its two transformation curves.
  if (features.m_SquashforgeAutomateFollowerEq) {
    auto& extension = m_Preprocessors[static_cast<size_t>(i)].equalizer.parameterExtension;
    extension.m_SectionName = Numbered("Follower ", n);
    m_ParameterExt2.Add(&extension);
  }
  if (features.m_SquashforgeAutomateFollowerTransform) {
    // The follower number is part of the name to keep the entries apart, for example "Follower 2 -
    // Transformation" and "Follower 2 - Input transformation".
    MStringT<60> outputName = Numbered("Follower ", n);
    outputName << " - Transformation";
    MStringT<60> inputName = Numbered("Follower ", n);
    inputName << " - Input transformation";
    m_OutputTransformationAutomation[static_cast<size_t>(i)].Create(*this, output, outputName, 1);
    m_InputTransformationAutomation[static_cast<size_t>(i)].Create(*this, input, inputName, 1);
  }
}

// Registers one segment of the transfer curve. Just the first processor's group starts switched
// on; AnyChangeNotify skips the ones that are off, so their values have no influence on the curve.
void MSquashforgePlugin::InitializeProcessor(int i) {
  MProcessorParameters& p = m_ProcessorParameters[static_cast<size_t>(i)];
  const int n = i + 1;
  if (i == 0) {
    p.tab.Initialize(this, "Processors", "~",
                     "<name>Processors tab</name> contains all of the processors, which are combined to produce the "
                     "plugin's transfer curve.");
    p.tab.SetFlag(MParameter::kUnlisted, true);
  }
  p.group.SetG(this, MStringT<4>(Numbered("Processor ", n)), ID("Processor", n),
               "<name>Processor panel</name> contains parameters of the processor, which defines one segment in the "
               "transfer curve. It can behave like a compressor or expander.",
               (i % 2) != 0 ? 1 : 0, i == 0 ? 1 : 0);
  p.group.SetAlternativeName(Numbered("", n));

  // Kept on a square root scale: AnyChangeNotify squares the value for the curve, so the default
  // of 0.5 acts at 0.25 and the minimum of 0.01 at 0.0001.
  SetRange(p.threshold, 0.01, 1, 0.5);
  p.threshold.SetD(this, "Threshold", ID("Threshold", n),
                   "<name>Threshold</name> determines the minimum signal level above which the compression effect "
                   "starts to apply.");
  MarkSmoothed(p.threshold);
  // The upper limit has a special meaning in AnyChangeNotify, which treats exactly 100 as an
  // infinite ratio unless Inverse is on. Changing the limit here requires changing that comparison
  // too.
  SetRange(p.ratio, 1, 100, 4);
  p.ratio.m_Value.m_Origin = 0;
  p.ratio.SetD(this, "Ratio", ID("Ratio", n),
               "<name>Ratio</name> defines the compression or expansion ratio of the input signal above the "
               "threshold.");
  MarkSmoothed(p.ratio);
  SetRange(p.knee, 0, 1, 0);
  p.knee.SetD(this, "Knee size", ID("Knee", n),
              "<name>Knee size</name> defines size of the knee smoothening the transfer curve.");
  MarkSmoothed(p.knee);
  SetRange(p.range, 1, 96, 96);
  p.range.m_Value.m_Origin = 0;
  p.range.SetD(this, "Range", ID("Range", n),
               "<name>Range</name> defines size of the interval above the threshold after which the original signal "
               "ratio is restored.");
  MarkSmoothed(p.range);
  p.expander.SetB(this, "Expander", ID("Expander", n),
                  "<name>Expander</name> switch changes the processor from compressor to expander.", 0,
                  MParameterButtonType::kDefault, 0);
  p.inverse.SetB(this, "Inverse", ID("Inverse", n),
                 "<name>Inverse</name> switch inverts the ratio creating a downwards curve. Note- that the ratio "
                 "values then have a different meaning.",
                 0, MParameterButtonType::kDefault, 0);

  // The graph works directly on the parameter's own value, so there is no second copy to
  // synchronise. Its change event is passed to the parameter's handler, which lets an edit in the
  // graph count as a change of the parameter.
  MThresholdGraphV& graph = m_ThresholdGraphs[static_cast<size_t>(i)];
  graph.m_Value = &p.threshold.m_Value;
  graph.m_OnChange.Add(static_cast<MParameter*>(&p.threshold), &MParameter::OnParameterChangeHandler);
}

void MSquashforgePlugin::InitializeEqualizer() {
  m_EqTab.Initialize(this, "Equalizer", "~",
                     "<name>Equalizer tab</name> contains the integrated dynamic equalizer you can use to pre-process "
                     "the input or post-process the output.");
  m_EqTab.SetFlag(MParameter::kUnlisted, true);
  m_EqGroup.SetG(this, "Eq", "",
                 "<name>Equalizer panel</name> contains the integrated dynamic equalizer you can use to pre-process "
                 "the input or post-process the output.",
                 0, 0);
  m_EqPre.SetB(this, "Pre", "EqPre",
               "<name>Pre</name> switch makes the equalizer process the input signal before the input saturator. If "
               "this is switched off, it processes the output signal after the dynamics processing and before the "
               "otput saturator.",
               0, MParameterButtonType::kCheckBox, 0);

  // The names are set first so that they are in place when Create and the following calls set up
  // the equaliser's parameters.
  m_Eq.parameterExtension.m_SectionName = "Eq";
  m_Eq.stageName = "Eq";
  m_Eq.Create(*this, 5);
  m_Eq.CreateParameterDryWet();
  m_Eq.CreateParameterPitchShift();
  m_Eq.ActivateHP(this, MStringT<60>("Eq"));
  m_Eq.ActivateLP(this, MStringT<60>("Eq"));
}

// Index 0 is the saturator at the input and the other index the one at the output. The identifiers
// use this plain index, unlike those of followers and processors.
void MSquashforgePlugin::InitializeSaturator(int i) {
  MGlowtubeParameters& p = m_Saturators[static_cast<size_t>(i)];
  if (i == 0) {
    p.tab.Initialize(this, "Saturators", "~",
                     "<name>Saturator tab</name> contains the input or output saturators, which can add additional "
                     "character to the signal.");
    p.tab.SetFlag(MParameter::kUnlisted, true);
  }
  p.group.SetG(this, i == 0 ? "Input saturator" : "Output saturator", ID("Saturator", i),
               "<name>Saturator panel</name> contains parameters of the saturator.", i != 0 ? 1 : 0, 0);
  new MPresetManagerPluginGroup(p.group, MStringT<60>("MForcewrightSaturator"), 28);
  p.group.SetAlternativeName(i == 0 ? "Input" : "Output");

  SetRange(p.dryWet, 0, 1, 0.2);
  p.dryWet.SetD(this, "Dry/Wet", ID("SDryWet", i),
                "<name>Dry/Wet</name> defines ratio between dry and wet signals. 100% means fully processed, 0% means "
                "no processing at all.");
  p.dryWet.SetFlag(MParameter::kAnyChangeNotification, false);
  SetRange(p.inputGain, -40, 40, 0);
  p.inputGain.SetD(this, "Input gain", ID("SGainIn", i), "<name>Input</name> defines the input gain.");
  p.inputGain.SetAlternativeName("Input");
  SetRange(p.outputGain, -40, 40, 0);
  p.outputGain.SetD(this, "Output gain", ID("SGainOut", i),
                    "<name>Output</name> defines the gain applied to the output. It is processed after the clipper, "
                    "if enabled, hence the output saturator's output gain serves as ceiling if you are creating a "
                    "limiter.");
  p.outputGain.SetAlternativeName("Output");
  p.outputGain.SetFlag(MParameter::kAnyChangeNotification, false);
  // Default and minimum are the same tiny positive number: far below any real signal level, so the
  // effect applies from the bottom up, yet still not zero.
  SetRange(p.threshold, 1e-40, 1, 1e-40);
  p.threshold.SetD(this, "Threshold", ID("SThreshold", i),
                   "<name>Threshold</name> determines the minimal signal level above which the effect starts to "
                   "apply. By lowering the threshold you increase loudness and also distortion being the effect of "
                   "saturation.");
  MarkSmoothed(p.threshold);
  SetRange(p.evenHarmonics, 0, 5, 0.1);
  p.evenHarmonics.SetD(this, "Even harmonics", ID("SEvenHarmonics", i),
                       "<name>Analog</name> determines the amount of even harmonics added to the signal in addition "
                       "to the main saturation. Higher values give a warmer, more asymmetric sound.");
  p.evenHarmonics.SetAlternativeName("Analog");
  p.evenHarmonics.SetFlag(MParameter::kAnyChangeNotification, false);
  p.mode.SetE(this, "Mode", ID("SMode", i),
              "<name>Mode</name> defines saturation shape and its' character. Soft shapes round the peaks, clip "
              "shapes cut them and folders fold them back.",
              MSaturationMode::Soft1);
  p.dcBlocker.SetB(this, "DC blocker", ID("SDCBlocker", i),
                   "<name>DC blocker</name> activates the integrated DC blocker that should remove any signal offset, "
                   "which can especially be caused by the harmonic generators.",
                   1, MParameterButtonType::kDefault, 0);
  p.dcBlocker.SetFlag(MParameter::kAnyChangeNotification, false);
  p.clip.SetB(this, "Clip", ID("SClip", i),
              "<name>Enable clipping</name> activates the clipper performed after the saturation and the harmonics "
              "generator.",
              0, MParameterButtonType::kCheckBox, 0);

  p.harmonics.SetG(this, "Harmonics", ID("SHarmonics", i),
                   "<name>Harmonics panel</name> provides a generator of additional harmonics. This processing is "
                   "applied after the saturation.",
                   1, 0);
  // Nested: its section follows the saturator's, and the saturator's group store covers it.
  p.harmonics.SetGuiFlag(MParameterWithGUI::kGuiSectionStart, false);
  // The four harmonics differ just in name, identifier and help, so a table of member pointers
  // feeds one loop. All get the range -1 to 1 with 0 as the neutral start, and identifiers such as
  // "SH2L0" for the input saturator.
  const struct {
    MParameterDoubleT<MValuePercentsCO, double>* parameter;
    const char* name;
    const char* id;
    const char* help;
  } harmonics[4] = {
      {&p.h2, "2nd", "SH2L", "<name>2nd</name> controls the amount of 2nd harmonic typical for tubes."},
      {&p.h3, "3rd", "SH3L", "<name>3rd</name> controls the amount of 3rd harmonic typical for transistors."},
      {&p.h4, "4th", "SH4L", "<name>4th</name> controls the amount of 4th harmonic typical for tubes."},
      {&p.h5, "5th", "SH5L", "<name>5th</name> controls the amount of 5th harmonic typical for transistors."},
  };
  for (const auto& h : harmonics) {
    SetRange(*h.parameter, -1, 1, 0);
    h.parameter->SetD(this, h.name, ID(h.id, i), h.help);
    MarkSmoothed(*h.parameter);
  }
}

// ---- Set-up -----------------------------------------------------------------------------------

void MSquashforgePlugin::CreateMeterViews() {
  // The objects of each view are created before they are added to m_Meters, and they are added in
  // the order of this table.
  const struct {
    MMeters::MView* view;
    const char* name;
  } views[] = {{&m_GainReductionView, "Gain reduction"},
               {&m_InputView, "Input"},
               {&m_SideChainView, "Side-chain"},
               {&m_OutputView, "Output"}};
  for (const auto& v : views) {
    const MStringT<60> name(v.name);
    v.view->CreateObjects(name, name);
    v.view->AddObjects(m_Meters);
  }
}

// Clears the signal history while keeping sizes, settings and pointers, so it does not replace
// SetupBasicPlugin after a change of format.
void MSquashforgePlugin::ResetBasicPlugin() {
  MAudioPlugin::ResetBasicPlugin();
  for (auto& state : m_ProcessorStates) {
    // Resetting wipes the state, and initialising then adapts it to the processor's current
    // settings; in the opposite order the reset would come after the adaptation.
    m_Processor.ResetState(state);
    m_Processor.InitializeState(state);
  }
  for (size_t n = 0; n < kFollowers; ++n) {
    for (auto& state : m_FollowerStates[n]) {
      MDynamicsProcessorFollower::ResetState(state);
      // A follower that is off is merely reset. Its state is initialised by AnyChangeNotify once
      // the group is found switched on.
      if (m_FollowerActive[n]) m_Followers[n].InitializeState(state);
    }
    for (auto& state : m_PreprocessorStates[n]) MDynamicsProcessorPreprocessor::ResetState(state);
    for (auto& line : m_FollowerDelays[n]) line.Silence();
  }
  // Results of earlier comparisons between follower states no longer hold after the reset, so they
  // are dropped and the write counters start again from zero.
  m_TakenFrom.fill(-1);
  std::fill(m_TakenWrites.begin(), m_TakenWrites.end(), 0);
  m_Eq.Restart();
  for (size_t s = 0; s < kSaturators; ++s) {
    std::fill(m_SaturationStates[s].begin(), m_SaturationStates[s].end(), MSaturationState{});
    std::fill(m_DCBlockerStates[s].begin(), m_DCBlockerStates[s].end(), MFilterState{});
  }
  m_Meters.ResetFromProcessing();
}

// Prepares everything that depends on channel count, sample rate or block size. The order matters:
// states are sized first, then the pointers to them are collected, and the level graph is released
// only after the processor states have been reset.
void MSquashforgePlugin::SetupBasicPlugin() {
  MAudioPlugin::SetupBasicPlugin();
  const int channels = std::max(m_MainChannels, 0);
  const double fs = m_SampleRate;

  // The level graph stops reading before the states change and restarts on their levels.
  m_LevelChannels.store(0, std::memory_order_relaxed);
  SizeStates(m_ProcessorStates, channels);
  // The pointer lists are rebuilt with each set-up, which leaves exactly one entry per channel and
  // none that refers to a state removed by the resize.
  m_ProcessorStatePointers.clear();
  for (auto& state : m_ProcessorStates) m_ProcessorStatePointers.push_back(&state);
  for (size_t n = 0; n < kFollowers; ++n) {
    SizeStates(m_FollowerStates[n], channels);
    m_FollowerStatePointers[n].clear();
    for (auto& state : m_FollowerStates[n]) m_FollowerStatePointers[n].push_back(&state);
  }

  // The size is in bytes. With 2 channels, blocks of 512 and oversampling by 4 it is 4 * 3 * 512 *
  // 4 = 24576; an oversampling factor of 0 counts as 1.
  m_DetectorScratch.Reserve(static_cast<int>(sizeof(float)) * (channels + 1) * m_MaxBlockSize * std::max(1, m_AppliedOversamplingFactor), 2);
  m_Processor.Reset(fs);
  for (auto& state : m_ProcessorStates) m_Processor.ResetState(state);
  // Ends the pause begun by storing a channel count of 0 above: the states are sized and reset by
  // now, so their levels can be shown again.
  PublishLevels(channels);
  m_Processor.m_LevelReport = true;
  m_Processor.m_GainReport = true;

  // One lock is shared by the transfer curve, the followers, their transformation curves and the
  // analyser, so that editing any of them is coordinated with the processing.
  MSynchronizer* lock = &GetProcessingLock();
  m_TransferShape.Lock = lock;
  if (m_TransferGraph) m_TransferGraph->m_DisplayFlags &= static_cast<uint8_t>(~MEnvelopeGraph::kFirstDisplay);
  for (size_t n = 0; n < kFollowers; ++n) {
    m_Followers[n].m_Lock = lock;
    m_OutputTransformations[n].Lock = lock;
    m_InputTransformations[n].Lock = lock;
  }
  // An analyser that does not exist yet receives the same lock in GetAnalyzer.
  if (m_Analyzer) m_Analyzer->m_SettingsLock = lock;

  for (size_t n = 0; n < kFollowers; ++n) {
    for (auto& state : m_FollowerStates[n]) MDynamicsProcessorFollower::ResetState(state);
    m_Preprocessors[n].Reset(fs);
    SizeStates(m_PreprocessorStates[n], channels);
    // Every state gets its equaliser state here, a follower that is off too: switching it on
    // later (a rebuild inside a block) finds its storage made.
    for (auto& state : m_PreprocessorStates[n]) {
      MDynamicsProcessorPreprocessor::ResetState(state);
      m_Preprocessors[n].InitializeState(state);
    }
    for (MEnvelope* curve : {&m_OutputTransformations[n], &m_InputTransformations[n]})
      if (curve->GetCount() > 0) curve->RefreshMirror();
    SizeStates(m_FollowerDelays[n], channels);
    // The lines take the follower's delay now, also while it is off, so that switching it on
    // with that delay finds the ring made; a longer one comes from the main thread.
    const int delay = static_cast<int>(std::lround(fs * m_FollowerParameters[n].delay.GetProcessing()));
    for (auto& line : m_FollowerDelays[n]) {
      // Room for at least one sample is requested even for a delay of zero, while SetCount sets
      // the true length. At 44100 Hz a delay of 0.01 s gives 441 samples; a delay of 0 gives an
      // empty line, which ClearLine leaves alone.
      line.Reserve(std::max(delay, 1));
      line.SetCount(delay);
      ClearLine(line);
    }
    // No block runs: lines offered for the former format go.
    m_FollowerLineSlots[n].Clear();
    // Reading the first line is enough because all lines of a follower were reserved with the same
    // size. Without channels there is no line, and the room is 0.
    m_FollowerDelayRoom[n] = m_FollowerDelays[n].empty() ? 0 : m_FollowerDelays[n].front().GetRoom();
    // Starting from the existing room makes OnFollowerLinesWanted build new lines only for a delay
    // that exceeds it.
    m_FollowerDelayOffered[n] = m_FollowerDelayRoom[n];
    m_FollowerDelayWanted[n].store(0, std::memory_order_relaxed);
  }
  // Kept for the main thread, which builds this many lines per follower. TakeFollowerLines refuses
  // a set whose number of lines differs from the current one.
  m_FollowerLineChannels = channels;
  m_FollowerLinesAsked.store(false);

  m_Eq.needsInitialize = true;
  m_Eq.midSide = m_SharedProcessing->m_MidSide != 0;
  m_Eq.Setup(channels, fs);  // with fresh own channel states

  // Records that a format is known, and its rate, for an analyser or transfer graph that is
  // created later.
  m_AnalyzerSetUp = true;
  m_AnalyzerRate = fs;
  if (m_Analyzer) m_Analyzer->Initialize(fs, 1);

  // One filter definition serves every saturator, while the states that carry signal history are
  // separate for each saturator and channel.
  m_DCBlocker.Initialize(MFilterType::HighPass, 0.0, 10.0, fs, 0.7071067811865476);
  for (size_t s = 0; s < kSaturators; ++s) {
    m_SaturationStates[s].assign(static_cast<size_t>(channels), MSaturationState{});
    m_DCBlockerStates[s].assign(static_cast<size_t>(channels), MFilterState{});
  }

  // The meters get the editor's lock, not the processing lock given to the curves and followers
  // above.
  m_Meters.m_Lock = &GetEditorLock();
  m_Meters.Initialize(channels, fs);
  m_Meters.Reset();

  // The road's scratch: two sets of one piece per channel and three per follower and
  // channel, each piece 32-byte aligned (kScratchLength is a multiple of 8 floats), and room
  // for the reports of a whole piece, so that no block allocates. The pieces lie a cache
  // line more than their length apart, so the starts of short blocks' pieces do not all
  // fall into the same cache sets.
  const size_t perChannel = kScratchLength + 16;
  // Two pieces per channel hold levels and detector; the three per follower and channel hold
  // prepared signals, follower inputs and follower outputs. A further buffer needs this count
  // raised, or its pointers would run past the end of the memory.
  const size_t pieces = (2 + 3 * kFollowers) * static_cast<size_t>(channels);
  // The 8 extra floats pay for the alignment: reaching a multiple of 32 bytes in steps of 4 skips
  // at most 7 floats.
  m_Scratch.assign(pieces * perChannel + 8, 0.0f);
  float* base = m_Scratch.data();
  while (reinterpret_cast<uintptr_t>(base) % 32 != 0) ++base;
  // The pointers below lead into m_Scratch, so they hold only until its next assign and must be
  // set again together with it.
  m_Levels.assign(static_cast<size_t>(channels), nullptr);
  m_Detector.assign(static_cast<size_t>(channels), nullptr);
  for (size_t c = 0; c < static_cast<size_t>(channels); ++c) {
    // Levels and detector alternate: channel 0 uses pieces 0 and 1, channel 1 uses pieces 2 and 3.
    m_Levels[c] = base + 2 * c * perChannel;
    m_Detector[c] = base + (2 * c + 1) * perChannel;
  }
  m_Prepared.assign(kFollowers * static_cast<size_t>(channels), nullptr);
  for (size_t k = 0; k < m_Prepared.size(); ++k) m_Prepared[k] = base + (2 * static_cast<size_t>(channels) + k) * perChannel;
  m_FollowerInputs.assign(m_Prepared.size(), nullptr);
  m_FollowerOutputs.assign(m_Prepared.size(), nullptr);
  for (size_t k = 0; k < m_Prepared.size(); ++k) {
    // Inputs follow the prepared pieces and outputs follow the inputs. With 2 channels and F
    // followers, prepared starts at piece 4, inputs at 4 + 2F and outputs at 4 + 4F, ending just
    // before 4 + 6F, which is the total.
    m_FollowerInputs[k] = base + ((2 + kFollowers) * static_cast<size_t>(channels) + k) * perChannel;
    m_FollowerOutputs[k] = base + ((2 + 2 * kFollowers) * static_cast<size_t>(channels) + k) * perChannel;
  }
  m_TakenFrom.fill(-1);
  m_TakenWrites.assign(2 * kFollowers * static_cast<size_t>(channels), 0);
  m_Reports.assign(static_cast<size_t>(channels), nullptr);
  m_PieceInputs.assign(static_cast<size_t>(2 * std::max(m_FullChannels, channels)), nullptr);
  m_PieceOutputs.assign(static_cast<size_t>(channels), nullptr);
  for (auto& state : m_ProcessorStates) {
    // Only the shortfall is added, so reports that are already long enough stay unchanged. The
    // neutral fill is 0 for a level and 1 for a gain.
    if (state.levelReport.GetCount() < kScratchLength)
      state.levelReport.AddMultiple(kScratchLength - state.levelReport.GetCount(), 0.0f);
    if (state.gainReport.GetCount() < kScratchLength)
      state.gainReport.AddMultiple(kScratchLength - state.gainReport.GetCount(), 1.0f);
  }
}

// Derives all settings from the current parameter values. The steps build on each other: the curve
// gives h and the display's end value e, these correct Temp gain, that enters the gains, and the
// processor and followers are initialised from the results.
void MSquashforgePlugin::AnyChangeNotify() {
  const int channels = GetStateChannels();
  const double fs = m_SampleRate;

  // 1. The transfer curve's items, enabled processors only, packed.
  MDynamicsProcessor::ItemSettings items[kProcessors];
  // Neutral values for all entries; only the first count of them are overwritten and passed on as
  // valid.
  for (auto& item : items) item = {0.5, 1.0, 0.0, 96.0, true};
  int count = 0;
  for (size_t p = 0; p < kProcessors; ++p) {
    const MProcessorParameters& parameters = m_ProcessorParameters[p];
    const bool on = parameters.group.IsOn();
    m_ThresholdGraphs[p].SetVisible(on);
    // Skipping before the counter advances packs the list: with processors 1 and 3 switched on,
    // they become items 0 and 1 and count ends at 2.
    if (!on) continue;
    MDynamicsProcessor::ItemSettings& item = items[count++];
    const double threshold = parameters.threshold.GetProcessing();
    // The curve works on squared levels: a parameter of 0.5 becomes 0.25. Step 3 takes the root
    // again for the display.
    item.threshold = threshold * threshold;
    const double ratio = parameters.ratio.GetProcessing();
    // Inverse turns a ratio of 4 into -4, and 100 into -100. Without it, the top value of 100
    // becomes 1.7e308, close to the largest double, and so practically infinite.
    if (parameters.inverse.IsOn()) item.ratio = -ratio;
    else item.ratio = std::fabs(ratio - 100.0) < 1e-10 ? 1.7e308 : ratio;
    // A threshold at full scale gets no knee, whatever the parameter says.
    item.knee = std::fabs(item.threshold - 1.0) < 1e-10 ? 0.0 : parameters.knee.GetProcessing();
    item.range = parameters.range.GetProcessing();
    item.ratioAbove = !parameters.expander.IsOn();
  }

  // 2. The shape and the follower threshold h.
  MDynamicsProcessor::Settings& settings = m_Settings;
  settings.InitDefaults();
  const double smallest = MDynamicsProcessor::CreateShape(items, count, nullptr, settings.shape, 0.0, 1);
  // The value returned by CreateShape becomes the threshold of the processor and of the followers.
  // A result of 0.25 is used as it is, whereas one above 1, beyond full scale, is replaced by 0.2.
  const double h = smallest > 1 ? 0.2 : smallest;
  settings.displayShape = settings.shape;

  // 3. The display on the scale of the "Threshold" values.
  MEnvelope& display = m_TransferShape;
  display = settings.shape;
  for (int i = 0; i < display.GetCount(); ++i) {
    MEnvelopeItem& point = display.Point(i);
    // A point at 0.25 moves to 0.5, matching the threshold parameter's axis. Clamping at zero
    // keeps slightly negative coordinates from giving NaN.
    point.x = std::sqrt(std::max(point.x, 0.0));
    point.y = std::sqrt(std::max(point.y, 0.0));
  }
  // The displayed output for a full scale input, on the square root scale. It remains 1 when the
  // curve has no points, and is read before step 7 scales the display.
  double e = 1.0;
  if (display.GetCount() > 0) {
    m_DisplayCurve.Initialize(display, 0, 1);
    e = m_DisplayCurve.Get(1.0);
  }

  // 4. Temp gain, corrected by the shape.
  const double t = m_TempGain.GetProcessing();
  double tCorrected = t;
  // Only a positive Temp gain is corrected; zero and negative values are used unchanged.
  if (t - 1e-10 > 0) {
    const double hdB = kLnToDb * std::log(h);
    const double edB = kLnToDb * std::log(std::max(e * e, 1e-10));
    // For h = 0.25 and e * e = 0.5, the levels are -12.04 and -6.02 dB, so d is -6.02, q is 2 and
    // a Temp gain of 6 dB becomes 3. A curve that keeps full scale has edB = 0, hence q = 1 and no
    // correction. The limits hold d between hdB and just below zero.
    const double d = std::max(std::min(hdB - edB, -1e-10), hdB);
    // A d close to zero would make the quotient explode, so q falls back to 1 and the gain stays
    // as set.
    const double q = std::fabs(d) > 1e-4 ? hdB / d : 1.0;
    tCorrected = t / q;
  }

  // 5. Gains.
  const bool compensation = m_SideChainCompensation.IsOn();
  // Decibels are added before the conversion, which multiplies the gains. With a corrected Temp
  // gain of 3 dB and the other gains at 0, drive is about 1.413 and the output gain about 0.708,
  // so their product is 1.
  const double drive = std::exp(kDbToLn * (tCorrected + m_Drive.GetProcessing()));
  m_DriveGain = static_cast<float>(drive);
  const double postGain = std::exp(kDbToLn * m_PostGain.GetProcessing());
  const double g2 = compensation ? 0.0 : m_OutputGain2.GetProcessing();
  const double outputGain = std::exp(kDbToLn * (m_OutputGain.GetProcessing() - tCorrected + g2));

  // 6. The processor's settings.
  const bool superFast = m_SuperFastAttack.IsOn();
  settings.sampleRate = fs;
  // The processor's own attack, release, RMS and hold are set to zero, and its follower is
  // switched off in step 8, because the followers of this plugin have already shaped the level it
  // receives.
  settings.attackTime = 0;
  settings.releaseTime = 0;
  settings.threshold = h;
  // Super-fast attack lifts the floor from 0 to the threshold h. The followers get the same floor
  // in step 9, so the two places have to change together.
  settings.floorLevel = superFast ? h : 0.0;
  settings.rmsLength = 0;
  settings.peakHold = 0;
  settings.trueRMS = true;
  settings.trueHold = true;
  settings.limitLevel = false;
  settings.attackMode = 3;
  settings.releaseMode = 3;
  settings.amount = m_DryWet.GetProcessing();
  settings.detectorGain = postGain;
  settings.outputGain = outputGain;
  settings.secondOutputGain = drive;
  settings.makeupAmount = compensation ? 0.0 : m_Maximize.GetProcessing();
  settings.invert = false;
  settings.shapeMode = static_cast<int32_t>(m_ShapeMode.m_Value.m_Storage.GetRaw());
  settings.separateDisplayShape = true;
  m_DryWetCopy = m_DryWet.GetProcessing();
  m_Eq.needsInitialize = true;

  // 7. The display's automatic makeup.
  const double maximize = m_Maximize.GetProcessing();
  if (!compensation && maximize > 1e-8) {
    // Blends between no makeup and the full gain that brings the curve's end to 1. With e = 0.5,
    // Maximize at 1 gives a factor of 2 and at 0.5 a factor of 1.5. The lower bound on e prevents
    // a division by zero.
    const double factor = maximize / std::max(e, 1e-5) + (1.0 - maximize);
    for (int i = 0; i < display.GetCount(); ++i) display.Point(i).y *= factor;
  }
  // Comes after the last change to the points, and also when no makeup was applied, because step 3
  // has replaced the curve in any case.
  display.AdvanceChangeStamp();

  // 8. The processor.
  m_Processor.m_SideChainInput = true;
  m_Processor.m_Link = 0;
  m_Processor.m_LookAhead = static_cast<int32_t>(std::lround(fs * m_LookAhead.GetProcessing()));
  m_Processor.m_FloorAtThreshold = superFast;
  m_Processor.m_FollowerOn = false;
  // The public fields above are set before this call, and the channel states are initialised after
  // it, so that they adapt to the new settings and not to the former ones.
  m_Processor.Initialize(settings);
  for (int c = 0; c < channels; ++c) m_Processor.InitializeState(*m_ProcessorStatePointers[static_cast<size_t>(c)]);

  // 9. The followers, with the longer lines the main thread made; states are compared again.
  m_TakenFrom.fill(-1);
  // Waiting lines are taken for all followers, also those switched off, and before any delay is
  // set: SetFollowerDelay compares with the room and would otherwise still see the old one.
  for (size_t n = 0; n < kFollowers; ++n) TakeFollowerLines(n);
  for (size_t n = 0; n < kFollowers; ++n) {
    const MFollowerParameters& p = m_FollowerParameters[n];
    m_FollowerActive[n] = p.group.IsOn();
    // The settings and delay of a follower that is off stay as they were; they are brought up to
    // date by the pass that finds it switched on.
    if (!m_FollowerActive[n]) continue;
    MDynamicsProcessorFollower::Settings& s = m_FollowerSettings[n];
    s.sampleRate = fs;
    s.attackTime = p.attack.GetProcessing();
    s.releaseTime = p.release.GetProcessing();
    s.minimumReleaseTime = p.releaseMin.GetProcessing();
    s.autoReleaseSpeed = p.autoSpeed.GetProcessing();
    s.threshold = h;
    s.floorLevel = superFast ? h : 0.0;
    s.rmsLength = p.rmsLength.GetProcessing();
    s.peakHold = p.peakHold.GetProcessing();
    s.releaseTimeMode = static_cast<int32_t>(p.releaseMode.m_Value.m_Storage.GetRaw());
    m_Followers[n].Initialize(s);
    for (auto& state : m_FollowerStates[n]) m_Followers[n].InitializeState(state);
    m_Preprocessors[n].Initialize(fs);
    for (auto& state : m_PreprocessorStates[n]) m_Preprocessors[n].InitializeState(state);
    SetFollowerDelay(n, static_cast<int>(std::lround(fs * p.delay.GetProcessing())));
  }

  // 10. The editor shows the new shape at its next update.
  m_EditorRequests.fetch_or(kEditorInvalidate);
}

// Swaps in a set of longer delay lines that the main thread has offered. Vectors change hands by a
// swap, so the new rings are neither built nor freed here.
void MSquashforgePlugin::TakeFollowerLines(size_t n) {
  MHandOffSlot<FollowerLines>& slot = m_FollowerLineSlots[n];
  // If the slot cannot be taken right now, the offer stays pending and OnFollowerLinesWanted can
  // mark another change for it.
  if (!slot.IsPending() || !slot.Take()) return;
  FollowerLines* taken = slot.Get();
  std::deque<MEchotrail<float> >& lines = m_FollowerDelays[n];
  // A set with a different number of lines than the follower now has is not used.
  if (taken && taken->lines.size() == lines.size()) {
    bool fits = true;
    // Each new line must have room for the samples the old one currently holds, since its signal
    // is copied over next.
    for (size_t c = 0; c < lines.size(); ++c) fits = fits && taken->lines[c].GetRoom() >= lines[c].GetCount();
    if (fits) {
      // Carrying the delayed signal over lets the follower continue without a gap of silence.
      for (size_t c = 0; c < lines.size(); ++c) taken->lines[c].AssignSignal(lines[c]);
      // The slot keeps the former lines until the next offer replaces them.
      lines.swap(taken->lines);
      // The room belongs to the set that was just swapped in, so it has to be updated together
      // with the lines.
      m_FollowerDelayRoom[n] = taken->room;
    }
  }
  // The main thread frees what the slot let go.
  MEventGate::Post(m_FollowerLinesWanted, MOnNotifyParams{nullptr, this, 0});
}

// Sets a delay given in samples as far as the lines allow. With a room of 441 and a wanted delay
// of 4800, the lines run at 441, 4800 is requested, and the full length is reached once
// AnyChangeNotify has taken the new set.
void MSquashforgePlugin::SetFollowerDelay(size_t n, int delay) {
  int length = delay;
  // A follower without lines, which happens with zero channels, never asks for longer ones.
  const bool longer = std::max(delay, 1) > m_FollowerDelayRoom[n] && !m_FollowerDelays[n].empty();
  // What the main thread builds for: a delay the lines hold asks for nothing.
  m_FollowerDelayWanted[n].store(longer ? delay : 0, std::memory_order_release);
  if (longer) {
    length = m_FollowerDelayRoom[n];
    // One request at a time; a closed gate leaves the change pending for the next block.
    if (!m_FollowerLinesAsked.exchange(true) &&
        !MEventGate::Post(m_FollowerLinesWanted, MOnNotifyParams{nullptr, this, 0})) {
      m_FollowerLinesAsked.store(false);
      MarkPendingChange();
    }
  }
  for (auto& line : m_FollowerDelays[n]) line.SetCount(length);
}

// Builds longer delay lines outside the audio blocks, where allocating is acceptable. The request
// flag is cleared first, so a request made while the loop runs can post another event instead of
// being lost.
void MSquashforgePlugin::OnFollowerLinesWanted(MOnNotifyParams&) {
  m_FollowerLinesAsked.store(false);
  for (size_t n = 0; n < kFollowers; ++n) {
    MHandOffSlot<FollowerLines>& slot = m_FollowerLineSlots[n];
    // Releases what the processing side has handed back, even when this follower needs no new
    // lines.
    slot.Collect();
    const int wanted = m_FollowerDelayWanted[n].load(std::memory_order_acquire);
    // Covers a follower that asks for nothing, as its wanted value is 0, and one for which a set
    // of at least this length was already offered.
    if (wanted <= m_FollowerDelayOffered[n]) continue;
    try {
      // The set is complete before it is offered, so the processing side cannot meet a partly
      // reserved one; ownership moves into the slot.
      auto made = std::make_unique<FollowerLines>();
      made->lines.resize(static_cast<size_t>(std::max(m_FollowerLineChannels, 0)));
      for (auto& line : made->lines) line.Reserve(wanted);
      made->room = made->lines.empty() ? 0 : made->lines.front().GetRoom();
      slot.Offer(std::move(made));
    } catch (const std::bad_alloc&) {
      continue;  // the follower keeps the delay its lines hold; a later change asks again
    } catch (const MException&) {
      continue;
    }
    // Recorded only after a successful offer. After a failed allocation the old value remains, so
    // the next request tries again.
    m_FollowerDelayOffered[n] = wanted;
  }
  // The next block takes what waits (also an offer a block could not take yet).
  for (auto& slot : m_FollowerLineSlots)
    if (slot.IsPending()) {
      MarkPendingChange();
      break;
    }
}

// ---- Graphs -----------------------------------------------------------------------------------

void MSquashforgePlugin::MLevelGraph::Paint(MGraphEditor& editor, MDrawer& drawer) {
  MColor colour = GetColorValue(editor, drawer);
  // Makes the lines translucent in integer arithmetic: an alpha of 255 becomes (25500 + 100) / 256
  // = 100, and 0 stays 0.
  colour.a = static_cast<uint8_t>((colour.a * 100 + 100) / 256);
  if (!m_Plugin) return;
  // The count is 0 while SetupBasicPlugin rebuilds the states, which ends the painting early. It
  // is also capped at the number of level slots, as channels beyond them have no published level.
  const int channels = std::min(m_Plugin->m_LevelChannels.load(std::memory_order_relaxed), kLevelSlots);
  if (channels <= 0) return;
  // The visible part of the X axis.
  const double span = editor.m_XMax - editor.m_XMin;
  // The zoom limits are fractions of the whole axis: an axis from 0 to 1 with limits 0.25 and 0.75
  // shows 0.25 to 0.75.
  const double xmin = editor.m_XMin + span * editor.GetZoomMinX();
  const double xmax = editor.m_XMin + span * editor.GetZoomMaxX();
  const int left = editor.m_FieldLeft, top = editor.m_FieldTop, right = editor.m_FieldRight, bottom = editor.m_FieldBottom;
  // Written as a negation so that NaN limits are rejected too. An empty range would divide by zero
  // further down.
  if (!(xmax > xmin)) return;
  MLineParams line;
  line.m_Color = colour;
  line.m_Width = 1;
  for (int c = 0; c < channels; ++c) {
    const float level = m_Plugin->m_ChannelLevels[static_cast<size_t>(c)].load(std::memory_order_relaxed);
    // The root brings the level to the same axis as the displayed curve and the threshold values,
    // so a level of 0.25 appears at 0.5.
    const double v = std::sqrt(std::max(static_cast<double>(level), 0.0));
    if (v < xmin || v > xmax) continue;
    // Linear mapping to pixels: with a visible range of 0 to 1 and a field from 100 to 500, a
    // value of 0.5 lands at 300.
    const double x = (v - xmin) * (right - left) / (xmax - xmin) + left;
    if (x < left || x > right) continue;
    drawer.LineF(MVector2DT<double>(x, top), MVector2DT<double>(x, bottom), line);
  }
}
