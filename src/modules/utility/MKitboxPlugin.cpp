/*
 * Runs a fixed chain of small signal tools over each block: silence rules, panorama and gains, DC
 * blocker, polarity and swap, delay, RMS, envelope, maths, a typed formula and stereo coding. The
 * first step brings the inputs to the outputs and the later ones rework the outputs in place, so
 * their order shapes the sound. Set-up sizes the state kept per channel, a reset clears it at the
 * same size, and AnyChangeNotify turns times into the smoothing factors that blocks read. The
 * formula goes its own way: its text is parsed into a tree on an edit, a load or a set-up, offered
 * through m_ExpressionTree, and adopted by a notification or by the next block that finds it
 * pending.
 */
#include "modules/utility/MKitboxPlugin.h"

#include <cmath>
#include <utility>

#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MStereoKernels.h"
#include "kernel/MException.h"
#include "platform/accelerate/vDSP.h"
#include "platform/ipp/ipps.h"
#include "plugin/MModuleFactories.h"

namespace {

// Gives a parameter its limits and one value that serves as both default and current value. Below
// it is called before the parameter's SetD, so the range is in place when the parameter is
// created. The range is notified after each limit, not once at the end.
template <class P>
void SetRange(P& parameter, double minimum, double maximum, double value) {
  parameter.m_Value.m_Minimum = minimum;
  parameter.m_Value.OnRangeChanged();
  parameter.m_Value.m_Maximum = maximum;
  parameter.m_Value.OnRangeChanged();
  parameter.m_Value.m_Default = value;
  parameter.m_Value.m_Storage.Set(value);
}

// exp(-1 / samples), or 0 when samples is below 1e-10 in magnitude.
double SmoothingFactor(double samples) { return std::fabs(samples) >= 1e-10 ? std::exp(-1.0 / samples) : 0.0; }

// The nearest integer, halves to even (the default rounding mode).
long long NearestInteger(double value) {
  // The negated test also catches NaN, for which the comparison is false. Values of 4e18 or more
  // would come close to or pass the range of long long (about 9.22e18), where the cast is
  // undefined, so they give 0 too.
  if (!(std::fabs(value) < 4e18)) return 0;
  return static_cast<long long>(std::nearbyint(value));
}

// Whether a gain stage leaves this block as it is: its level has not moved since the last
// block and gives a gain of exactly 1 (an amplitude of 1, 0 dB). A level that merely rounds
// to unity is left to the stage, which decides with its own tolerances.
bool AtUnity(const MParameterVolumeSqrT<MValueVolumeSqr>& volume) {
  // Comparing with the previous value matters as much as the unity test: a level that has just
  // arrived at 1 still differs from the last block's, and the stage must be called to carry out
  // that change. The parameter holds the square root of the amplitude, hence v * v.
  const double v = volume.GetProcessing();
  return v == volume.GetPrevious() && v * v == 1.0;
}
// This level is held in decibels, so unity is 0 here, not 1.
bool AtUnity(const MParameterGainT<MValueGainCO>& gain) {
  const double v = gain.GetProcessing();
  return v == gain.GetPrevious() && v == 0.0;
}
// Whether a panorama rests at the given position (the centre, or a side for the dual pan).
bool AtRest(const MParameterDoubleT<MValuePanorama, double>& pan, double position) {
  const double v = pan.GetProcessing();
  return v == pan.GetPrevious() && v == position;
}

// Indexed by the item of m_Base, so the order must match LogBaseNames.
const double kLogBases[3] = {2.0, 2.718281828459045, 10.0};

// 1 / ln(base) for each base, filled once.
const double* LogBasesInv() {
  // Multiplying a natural logarithm by the entry changes its base: ln(8) * (1 / ln 2) = 3. The
  // middle entry is written as 1 because ln(e) is 1.
  static const double inverse[3] = {1.0 / std::log(kLogBases[0]), 1.0, 1.0 / std::log(kLogBases[2])};
  return inverse;
}

// A per-block ramp of a Math parameter: start, step per sample and whether it runs.
struct MathRamp {
  // A steady non-zero setting is active as well, with step 0; only a setting at rest near zero
  // leaves active false, and the stage is then skipped.
  double start = 0;
  double step = 0;
  bool active = false;
};

// Reads a mix setting for one block and moves its previous value on, so it must be called once per
// block, before the loop over the channels. A second call in the same block would find no change
// left and give a flat ramp. Going from 0.2 to 0.6 over 4 samples gives step 0.1 and the mixes
// 0.2, 0.3, 0.4, 0.5; the next block starts at 0.6.
template <class P>
MathRamp TakeRamp(P& parameter, int n) {
  const double value = parameter.GetProcessing(), previous = parameter.GetPrevious();
  MathRamp ramp;
  // A change below the threshold leaves the previous value alone, so slow small moves add up until
  // they are large enough to ramp.
  if (std::fabs(value - previous) >= MKitboxPlugin::kRampThreshold) {
    parameter.SetPrevious(value);
    ramp.start = previous;
    ramp.step = n > 0 ? (value - previous) / n : 0;
    // Active even when the new value is 0: the fade down to 0 has to be heard before the stage
    // drops out in the next block.
    ramp.active = true;
  } else if (std::fabs(value) >= MKitboxPlugin::kRampThreshold) {
    ramp.start = value;
    ramp.active = true;
  }
  return ramp;
}

const char* const kExpressionHelp =
    "<name>Expression</name> is a formula computed on every sample. Its output is limited to -1..+1 so that an "
    "invalid formula cannot harm the audio. Some hosts swallow key presses; then write the formula elsewhere and "
    "paste it here. Variables: <value>x</value> the current input sample; <value>x1,x2,x3,x4</value> the previous "
    "input samples; <value>y1,y2,y3,y4</value> the previous output samples; <value>p1,p2</value> the parameter "
    "values; <value>sr</value> the sampling rate; <value>n</value> the index of the current sample since the "
    "initialisation.\n"
    "Examples: <value>0.3*x + 0.2*x1 - 0.3*x2 - 0.1*y1 + 0.4*y2</value>, a special case of a biquad filter; "
    "<value>sin(1000 * 2 * pi * n / sr)</value>, a 1000 Hz sine generator.";

}  // namespace

// The position in this table is the variable's index: the constructor adds the names in this order
// and the processing code reaches the values through kX, kY1, kP1 and the rest. A name added or
// moved here needs the same change in that enumeration.
const char* const MKitboxPlugin::ExpressionChannel::VariableNames[kCount] = {
    "x", "x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4", "p1", "p2", "SR", "N"};

// Item i stands for i + 1 first-order filter stages in ProcessDCBlocker, each adding 6 dB per
// octave.
const char* const MKitboxPlugin::AttenuationNames[6] = {"-6dB / octave",  "-12dB / octave", "-18dB / octave",
                                                        "-24dB / octave", "-30dB / octave", "-36dB / octave"};
const char* const MKitboxPlugin::LogBaseNames[3] = {"2", "e", "10"};
// The order gives the case numbers in ProcessCoder's switch.
const char* const MKitboxPlugin::CoderModeNames[6] = {
    "Left+Right -> Mono+Stereo", "Mono+Stereo -> Left+Right", "Left+Right -> Mono",
    "Left+Right -> Stereo",      "Left+Right -> Left",        "Left+Right -> Right"};

// The variables are registered once, in table order. One parsed tree is evaluated against the sets
// of different channels, so the sets must agree in their variables and order.
MKitboxPlugin::ExpressionChannel::ExpressionChannel(double sampleRate) {
  for (int i = 0; i < kCount; ++i) m_Parameters.AddVariable(VariableNames[i]);
  Restart(sampleRate);
}

// Puts the history and the sample index N back to zero and sets the sampling rate again, which the
// loop has just wiped. The formula parameters p1 and p2 are wiped too, but ProcessExpression
// writes them at the start of each block.
void MKitboxPlugin::ExpressionChannel::Restart(double sampleRate) {
  for (int i = 0; i < kCount; ++i) m_Parameters[i] = 0;
  m_Parameters[kSR] = sampleRate;
}

MKitboxPlugin::MKitboxPlugin(MPluginCreateParams& params) : MAudioPlugin(params) {
  InitializePluginID("MKitbox", "Tools");
  m_Features.m_MultiParameterCount = 0;
  m_Features.m_ParameterLock = false;
  m_Features.m_RegisterOversampling = false;
}

MKitboxPlugin::~MKitboxPlugin() {
  m_ExpressionTree.Clear();
  m_ExpressionChannels.clear();
}

MKitboxPluginBasic::~MKitboxPluginBasic() = default;

void MKitboxPlugin::InitializePluginFeatures() {
  MAudioPlugin::InitializePluginFeatures();
  // GetLatency depends on the delay switch, both delay amounts and the report switch, so each of
  // the four gets this handler. A new parameter that affects the latency needs it as well.
  auto latency = [this](MParameter& parameter) {
    parameter.m_OnProcessing.Add(static_cast<MAudioPlugin*>(this), &MAudioPlugin::OnNotifyLatencyChangeContinuous);
  };
  // Makes a panel start collapsed. The flags are combined with those already present, so this has
  // to follow the group's SetG.
  auto panel = [](MParameterGroup& group) {
    group.m_GroupFlags = static_cast<uint16_t>(group.m_GroupFlags | MParameterGroup::kCollapsedStored |
                                               MParameterGroup::kCollapsedDefault);
    group.m_Collapsed = 1;
  };

  m_Basic.SetG(this, "Basic", "", "<name>Basic panel</name> contains basic audio processing features.", 0);

  SetRange(m_Volume, 0, 1, 1);
  m_Volume.SetD(this, "Volume", "",
                "<name>Volume</name> defines the input volume adjustment, which is an alternative to gain with a "
                "different range.");
  SetRange(m_Gain, -24, 24, 0);
  m_Gain.SetD(this, "Gain", "", "<name>Input gain</name> defines the input gain.");
  m_Gain.SetAlternativeNameOnly("Input");
  m_Gain.SetFlag(MParameter::kAlternativeName, true);
  SetRange(m_Panorama, -1, 1, 0);
  m_Panorama.SetD(this, "Panorama", "panorama", "<name>Panorama</name> defines the panorama applied to the input.");
  SetRange(m_PanLaw, -12, 12, 6);
  m_PanLaw.SetD(this, "Panorama law", "panlaw2", "");
  m_PanLaw.m_RegistrationNumber = 800;
  // The sides -1 and 1 are the rest positions of the dual panorama, and ProcessBasicPlugin tests
  // for exactly these two values to replace the stage by a plain copy. Changing the defaults means
  // changing that test.
  SetRange(m_PanoramaLeft, -1, 1, -1);
  m_PanoramaLeft.SetD(this, "Panorama left", "panoramaleft",
                      "<name>Panorama left</name> defines the panorama applied to the left channel only.");
  m_PanoramaLeft.m_RegistrationNumber = 62;
  SetRange(m_PanoramaRight, -1, 1, 1);
  m_PanoramaRight.SetD(this, "Panorama right", "panoramaright",
                       "<name>Panorama right</name> defines the panorama applied to the right channel only.");
  m_PanoramaRight.m_RegistrationNumber = 62;
  SetRange(m_VolumeLeft, 0, 2, 1);
  m_VolumeLeft.SetD(this, "Volume left", "VolumeLeft",
                    "<name>Volume left</name> defines the input volume adjustment for the left channel.");
  m_VolumeLeft.m_RegistrationNumber = 90700;
  SetRange(m_VolumeRight, 0, 2, 1);
  m_VolumeRight.SetD(this, "Volume right", "VolumeRight",
                     "<name>Volume right</name> defines the input volume adjustment for the right channel.");
  m_VolumeRight.m_RegistrationNumber = 90700;
  // The blocks read these parameters directly, so a change needs no recalculation and the
  // notification is switched off. The RMS, envelope and expression panels are left as they are,
  // because AnyChangeNotify derives factors and switches from them. A parameter that gains a
  // derived value there must not be added to such a list.
  for (MParameter* p : {static_cast<MParameter*>(&m_Volume), static_cast<MParameter*>(&m_Gain),
                        static_cast<MParameter*>(&m_Panorama), static_cast<MParameter*>(&m_PanLaw),
                        static_cast<MParameter*>(&m_PanoramaLeft), static_cast<MParameter*>(&m_PanoramaRight),
                        static_cast<MParameter*>(&m_VolumeLeft), static_cast<MParameter*>(&m_VolumeRight)})
    p->SetFlag(MParameter::kAnyChangeNotification, false);
  for (auto* p : {&m_Panorama, &m_PanoramaLeft, &m_PanoramaRight}) p->SetPresentationColor(0xff7d7f00);
  m_PanLaw.SetPresentationColor(0xff7d7f00);

  m_InvertLeft.SetB(this, "Invert left channel", "InvertLeft",
                    "<name>Invert left channel</name> inverts the sign of all samples in the left channel. This helps "
                    "with out-of-phase recordings; it is not meant as a stereo expansion.",
                    0, MParameterButtonType::kDefault, 0);
  m_InvertRight.SetB(this, "Invert right channel", "InvertRight",
                     "<name>Invert right channel</name> inverts the sign of all samples in the right channel. This "
                     "helps with out-of-phase recordings; it is not meant as a stereo expansion.",
                     0, MParameterButtonType::kDefault, 0);
  m_SwapLeftRight.SetB(this, "Swap left and right", "SwapLeftRight",
                       "<name>Swap left and right</name> swaps samples between the left and right channels.", 0,
                       MParameterButtonType::kDefault, 0);
  m_SilencePlaybackOn.SetB(this, "Silence when playback is ON", "SilencePlaybackOn",
                           "<name>Silence when playback is ON</name> makes the output silent while the host's "
                           "playback is running, for example to record narration.",
                           0, MParameterButtonType::kDefault, 0);
  m_SilencePlaybackOn.m_RegistrationNumber = 81000;
  m_SilencePlaybackOff.SetB(this, "Silence when playback is OFF", "SilencePlaybackOff",
                            "<name>Silence when playback is OFF</name> makes the output silent while the host's "
                            "playback is stopped.",
                            0, MParameterButtonType::kDefault, 0);
  m_SilencePlaybackOff.m_RegistrationNumber = 81000;
  m_SilenceOnline.SetB(this, "Silence when REALTIME", "SilenceOnline",
                       "<name>Silence when REALTIME</name> makes the output silent while the host renders in real "
                       "time. Professional hosts do not set the real-time mode when rendering faster than real time.",
                       0, MParameterButtonType::kDefault, 0);
  m_SilenceOnline.m_RegistrationNumber = 150000;
  m_SilenceOffline.SetB(this, "Silence when OFFLINE", "SilenceOffline",
                        "<name>Silence when OFFLINE</name> makes the output silent while the host renders offline "
                        "(faster than real time). Professional hosts set the offline mode then.",
                        0, MParameterButtonType::kDefault, 0);
  m_SilenceOffline.m_RegistrationNumber = 150000;
  for (MParameterBool* p : {&m_InvertLeft, &m_InvertRight, &m_SwapLeftRight, &m_SilencePlaybackOn,
                            &m_SilencePlaybackOff, &m_SilenceOnline, &m_SilenceOffline})
    p->SetFlag(MParameter::kAnyChangeNotification, false);

  m_DCBlocker.SetG(this, "DC blocker", "DCBlocker",
                   "<name>DC blocker</name> removes a zero-frequency offset (caused by converters, tube simulations "
                   "and the like), which cannot be heard but costs headroom. It is a filter, so use it only when "
                   "needed.",
                   0, 0);
  panel(m_DCBlocker);
  SetRange(m_DCBlockerQuality, 0, 1, 0.5);
  m_DCBlockerQuality.SetD(this, "Quality", "DCBlockerQuality",
                          "<name>Quality</name> sets the cut-off of the blocking filter. It makes no CPU difference; "
                          "a higher quality gives a longer decay after the signal stops.");
  m_DCBlockerAttenuation.m_Value.SetTable(AttenuationNames, 6);
  m_DCBlockerAttenuation.SetE(this, "Attenuation", "DCBlockerAttenuation",
                              "<name>Attenuation</name>: a higher attenuation gives a longer tail, more effect above "
                              "DC and a higher CPU cost.",
                              0);
  m_DCBlockerQuality.SetFlag(MParameter::kAnyChangeNotification, false);
  m_DCBlockerAttenuation.SetFlag(MParameter::kAnyChangeNotification, false);

  m_Delay.SetG(this, "Delay", "DelayEnabled",
               "<name>Delay panel</name> delays the input in several ways, for phase problems or latency "
               "compensation.",
               1, 0);
  panel(m_Delay);
  m_DelaySamples.m_Value.m_Minimum = 0;
  m_DelaySamples.m_Value.OnRangeChanged();
  // This maximum also enters the buffer size that SetupBasicPlugin reserves for each delay line.
  m_DelaySamples.m_Value.m_Maximum = 10000;
  m_DelaySamples.m_Value.OnRangeChanged();
  m_DelaySamples.SetI(this, "Samples", "DelaySamples",
                      "<name>Samples</name> defines the number of samples by which to delay the signal.", 0);
  // The value is multiplied by the sampling rate without a further factor, so it counts seconds:
  // the maximum of 10 at 48000 Hz is 480000 samples.
  SetRange(m_DelayMilliseconds, 0, 10, 0);
  m_DelayMilliseconds.SetD(this, "Milliseconds", "DelayMilliseconds",
                           "<name>Milliseconds</name> defines the time by which to delay the signal.");
  m_DelayReportLatency.SetB(this, "Report as latency", "DelayReportLatency",
                            "<name>Report as latency</name> turns the delay into a negative delay: the module does "
                            "not delay, but reports the requested delay as latency, so that a compensating host "
                            "delays all other tracks and this track moves forward in time.",
                            0, MParameterButtonType::kDefault, 0);
  m_DelayReportLatency.m_RegistrationNumber = 110000;
  for (MParameter* p : {static_cast<MParameter*>(&m_Delay), static_cast<MParameter*>(&m_DelaySamples),
                        static_cast<MParameter*>(&m_DelayMilliseconds),
                        static_cast<MParameter*>(&m_DelayReportLatency)}) {
    p->SetFlag(MParameter::kAnyChangeNotification, false);
    latency(*p);
  }

  m_RMS.SetG(this, "RMS", "RMSEnabled",
             "<name>RMS panel</name> provides RMS detection, usually the input of an envelope detector of dynamic "
             "processors.",
             0, 0);
  panel(m_RMS);
  // Also in seconds, like the hold, attack and release times below: 0.01 at 48000 Hz makes a time
  // constant of 480 samples.
  SetRange(m_RMSLength, 0, 1, 0.01);
  m_RMSLength.SetD(this, "Length", "RMSLength",
                   "<name>Length</name> defines the length of the measuring period. Longer gives smoother results and "
                   "slower response to transients.");
  SetRange(m_RMSHoldTime, 0, 1, 0);
  m_RMSHoldTime.SetD(this, "Hold", "RMSHold", "");

  m_Envelope.SetG(this, "Envelope", "EnvelopeEnabled",
                  "<name>Envelope panel</name> is a simplified envelope detector, of no use on its own but useful to "
                  "prepare a side-chain signal.",
                  1, 0);
  panel(m_Envelope);
  SetRange(m_Attack, 0, 1, 0.01);
  m_Attack.SetD(this, "Attack", "", "");
  SetRange(m_Release, 0, 1, 0.1);
  m_Release.SetD(this, "Release", "", "");

  m_Math.SetG(this, "Math", "MathEnabled",
              "<name>Math panel</name> contains mathematical operations which may come handy for some audio "
              "processing.",
              0, 0);
  panel(m_Math);
  SetRange(m_Add, -1, 1, 0);
  m_Add.SetD(this, "Add", "",
             "<name>Add</name> increases every sample by the specified value. Note that this basically adds a DC "
             "component.");
  SetRange(m_Exp, 0, 1, 0);
  m_Exp.SetD(this, "Exp", "",
             "<name>Exp</name> raises the base to the power of every sample and mixes the result with the unprocessed "
             "sample. It undoes Log completely only for positive samples.");
  SetRange(m_Log, 0, 1, 0);
  m_Log.SetD(this, "Log", "",
             "<name>Log</name> takes the logarithm to the base of every sample and mixes it with the unprocessed "
             "sample. It undoes Exp completely only for positive samples; samples at or below 1E-20 give the value "
             "of 1E-20.");
  m_Base.m_Value.SetTable(LogBaseNames, 3);
  m_Base.SetE(this, "Base", "", "<name>Base</name> defines the base for the logarithm and exponential functions.", 0);
  for (MParameter* p : {static_cast<MParameter*>(&m_Add), static_cast<MParameter*>(&m_Exp),
                        static_cast<MParameter*>(&m_Log), static_cast<MParameter*>(&m_Base)})
    p->SetFlag(MParameter::kAnyChangeNotification, false);

  m_ExpressionPanel.SetG(this, "Expression", "ExpressionEnabled",
                         "<name>Expression panel</name> processes the audio by mathematical expressions. It is much "
                         "slower than the standard tools and possibly of lower audio quality; use it for special "
                         "purposes or to try ideas.",
                         1, 0);
  panel(m_ExpressionPanel);
  // The initial formula "x" returns the input sample, so switching the panel on changes nothing
  // within -1..1.
  m_Expression.SetT(this, "Expression", "", kExpressionHelp, "x", 0, nullptr);
  // An edit is parsed in this handler, not in the audio block, which only picks up the finished
  // tree.
  m_Expression.m_OnEdited.Add(this, &MKitboxPlugin::OnExpressionEdited);
  SetRange(m_Param1, 0, 1, 0);
  m_Param1.SetD(this, "Parameter 1", "Param1",
                "<name>Parameter 1</name> defines the variable <value>p1</value> (0..1), which may be used in the "
                "expression.");
  SetRange(m_Param2, 0, 1, 0);
  m_Param2.SetD(this, "Parameter 2", "Param2",
                "<name>Parameter 2</name> defines the variable <value>p2</value> (0..1), which may be used in the "
                "expression.");
  m_Param1.SetFlag(MParameter::kAnyChangeNotification, false);
  m_Param2.SetFlag(MParameter::kAnyChangeNotification, false);

  m_Coder.SetG(this, "Coder", "",
               "<name>Coder panel</name> contains operations for encoding and decoding the audio signal between "
               "different representations.",
               0, 0);
  panel(m_Coder);
  m_CoderMode.m_Value.SetTable(CoderModeNames, 6);
  m_CoderMode.SetE(this, "Mode", "CoderMode",
                   "<name>Mode</name> converts the input to mid/side for use in other modules, and lets you audition "
                   "the mid, side, left or right channel.",
                   0);
  m_Coder.SetFlag(MParameter::kAnyChangeNotification, false);
  m_CoderMode.SetFlag(MParameter::kAnyChangeNotification, false);
  m_DCBlocker.SetFlag(MParameter::kAnyChangeNotification, false);
  m_Math.SetFlag(MParameter::kAnyChangeNotification, false);
}

// ---- Change notification -------------------------------------------------------------------

void MKitboxPlugin::AnyChangeNotify() {
  const double fs = m_SampleRate;
  m_RMSActive = m_RMS.IsOn();
  if (m_RMSActive) {
    // With a length of 0.01 s at 48000 Hz, k = exp(-1 / 480), about 0.99792, and the new sample
    // weighs about 0.00208. The two weights add up to 1, so a steady input keeps its level. A
    // length of 0 gives k = 0 and the mean is just the latest square.
    const double k = SmoothingFactor(m_RMSLength.GetProcessing() * fs);
    m_RMSNewWeight = 1 - k;
    m_RMSSmoothing = k;
    // A hold time of 0 gives the factor 0, which takes the hold out of ProcessRMS.
    m_RMSHold = SmoothingFactor(m_RMSHoldTime.GetProcessing() * fs);
  }
  const bool envelope = m_Envelope.IsOn();
  // The factors are refreshed only while the panel is on. Switching it on comes through here as
  // well, so they are up to date before the stage is enabled.
  if (envelope) {
    m_AttackFactor = SmoothingFactor(m_Attack.GetProcessing() * fs);
    m_ReleaseFactor = SmoothingFactor(m_Release.GetProcessing() * fs);
  }
  // ProcessBasicPlugin and GetTailSamples both read this flag instead of the panel's switch, so
  // both follow the state of the last notification.
  m_EnvelopeActive.store(envelope, std::memory_order_relaxed);
  TakeExpression();
}

void MKitboxPlugin::TakeExpression() {
  // The offered tree has to be adopted before the flag is worked out, since the flag depends on
  // whether there is a tree. An unparsable text has offered an empty one, which turns the stage
  // off here.
  m_ExpressionTree.Take();
  const bool active = m_ExpressionPanel.IsOn() && m_ExpressionTree.Get() && !m_ExpressionChannels.empty();
  m_ExpressionActive.store(active, std::memory_order_relaxed);
}

void MKitboxPlugin::PrepareExpression() {
  std::unique_ptr<MExpressionT<double>::Item> tree;
  try {
    // Names in the text are resolved against m_ExpressionNames, while ProcessExpression evaluates
    // the tree with each channel's own variables. This works because the variables are addressed
    // in the same order.
    tree.reset(MExpressionT<double>::Parse(m_Expression.GetText(), m_ExpressionNames.m_Parameters));
  } catch (MException&) {
    // A formula that does not compile switches the feature off without a message; the
    // next change of the text tries again.
  }
  // Offered even when parsing failed: the empty tree must replace the old one, or the previous
  // formula would go on sounding under the new text.
  m_ExpressionTree.Offer(std::move(tree));
}

void MKitboxPlugin::OnExpressionEdited(MOnNotifyParams&) { PrepareExpression(); }

void MKitboxPlugin::Store(MXmlStore& store) {
  MAudioPlugin::Store(store);
  // The base class has to restore the text first, because the tree is built from it. Saving leaves
  // the tree alone.
  if (!store.IsSaving()) PrepareExpression();
}

// ---- Set-up ----------------------------------------------------------------------------------

void MKitboxPlugin::SetupBasicPlugin() {
  DestroyVoices();
  // A negative count becomes 0, so the conversions to size_t below cannot wrap to a huge size.
  const int channels = m_ProcessingChannels > 0 ? m_ProcessingChannels : 0;
  // New lines are empty: length 0, position 0, no buffer.
  m_DelayLines.clear();
  m_DelayLines.resize(static_cast<size_t>(channels));
  // Room for the longest delay the panel allows, so that no block grows a line.
  const long long longest = NearestInteger(m_SampleRate * static_cast<double>(m_DelayMilliseconds.m_Value.m_Maximum)) +
                            static_cast<long long>(m_DelaySamples.m_Value.m_Maximum);
  // At 48000 Hz this is 480000 + 10000 = 490000 samples. The upper limit of 2^26 (67108864) keeps
  // an extreme rate from asking for an enormous buffer, and BlockDelaySamples holds the delay to
  // the same figure, so a block does not ask for more than was reserved.
  m_LongestDelay = static_cast<int>(std::clamp(longest, 1LL, 1LL << 26));
  for (MEchotrail<float>& line : m_DelayLines) line.Reserve(m_LongestDelay);
  // The new lines have length 0, and GetTailSamples must not go on reporting the old ones.
  m_FirstDelayLength.store(0, std::memory_order_relaxed);
  m_DCBlockers.assign(static_cast<size_t>(channels), MDCBlocker1pole<6>{});
  m_RMSValues.assign(static_cast<size_t>(channels), 0.0);
  m_EnvelopeValues.assign(static_cast<size_t>(channels), 0.0);
  // The variable sets come before the tree because they carry the sampling rate and are counted
  // when the expression is judged active.
  RebuildExpressionChannels();
  // No block runs during set-up: the tree is in place before the first one.
  PrepareExpression();
  m_ExpressionTree.Take();
  m_ExpressionTree.Collect();
}

void MKitboxPlugin::ResetBasicPlugin() {
  MAudioPlugin::ResetBasicPlugin();
  // A silent line of the block's length sounds as the set-up's new one grown to it.
  for (MEchotrail<float>& line : m_DelayLines) line.Silence();
  // Filling keeps the vectors' size and storage, so a reset clears the filters, means and
  // envelopes without allocating.
  std::fill(m_DCBlockers.begin(), m_DCBlockers.end(), MDCBlocker1pole<6>{});
  std::fill(m_RMSValues.begin(), m_RMSValues.end(), 0.0);
  std::fill(m_EnvelopeValues.begin(), m_EnvelopeValues.end(), 0.0);
  // Restarting brings the sample index N back to 0 and clears the formula's input and output
  // history; the parsed tree stays.
  for (auto& channel : m_ExpressionChannels) channel->Restart(m_SampleRate);
}

void MKitboxPlugin::RebuildExpressionChannels() {
  m_ExpressionChannels.clear();
  const int channels = m_ProcessingChannels > 0 ? m_ProcessingChannels : 0;
  for (int c = 0; c < channels; ++c) m_ExpressionChannels.push_back(std::make_unique<ExpressionChannel>(m_SampleRate));
}

// ---- Latency and tail ------------------------------------------------------------------------

int MKitboxPlugin::ComputeDelaySamples() const {
  // The sum is formed in 64 bits and limited to the range of int afterwards. With 0.0015 s at
  // 44100 Hz and 10 samples: 66.15 rounds to 66, plus 10 gives 76.
  const long long d = NearestInteger(m_SampleRate * m_DelayMilliseconds.GetProcessing()) +
                      static_cast<long long>(m_DelaySamples.m_Value.m_Storage.GetRaw());
  if (d > 2147483647LL) return 2147483647;
  if (d < -2147483647LL) return -2147483647;
  return static_cast<int>(d);
}

int MKitboxPlugin::BlockDelaySamples() {
  // Keeps the last result with the four inputs it came from and calculates again only when one of
  // them differs. The longest delay is among them because it limits the result and a set-up may
  // change it.
  const double milliseconds = m_DelayMilliseconds.GetProcessing();
  const long long samples = static_cast<long long>(m_DelaySamples.m_Value.m_Storage.GetRaw());
  // The rounding of fs x "Milliseconds" is the dear part; its inputs rarely move.
  if (milliseconds != m_BlockDelay.milliseconds || samples != m_BlockDelay.samples ||
      m_SampleRate != m_BlockDelay.sampleRate || m_LongestDelay != m_BlockDelay.longest) {
    m_BlockDelay = {milliseconds, samples, m_SampleRate, m_LongestDelay, std::min(ComputeDelaySamples(), m_LongestDelay)};
  }
  return m_BlockDelay.delay;
}

int MKitboxPlugin::GetLatency() {
  // The latency is reported under the very setting that keeps ProcessBasicPlugin from delaying, so
  // the same delay is not applied twice.
  if (!m_Delay.IsOn() || !m_DelayReportLatency.IsOn()) return 0;
  const int d = ComputeDelaySamples();
  return d > 0 ? d : 0;
}

int MKitboxPlugin::GetTailSamples() {
  // A formula may sound without input, like the sine generator in the help text, or feed back its
  // own output, so no length can be worked out for it.
  if (IsExpressionActive()) return -1;
  const double fs = m_SampleRate;
  // The stages run one after another, so their tails add up.
  long long tail = 0;
  if (m_Delay.IsOn()) tail += m_FirstDelayLength.load(std::memory_order_relaxed);
  if (m_DCBlocker.IsOn()) tail += kDCBlockerTail;
  // Cuts off the fraction; NaN and values too large for long long count as 0.
  auto truncated = [](double value) -> long long {
    return std::fabs(value) < 4e18 ? static_cast<long long>(value) : 0;
  };
  // Four time constants, after which a decaying value has fallen to exp(-4), about 2 %. With
  // length 0.01 s and no hold at 48000 Hz this is 1920 samples.
  if (m_RMS.IsOn()) tail += truncated(4 * fs * (m_RMSLength.GetProcessing() + m_RMSHoldTime.GetProcessing()));
  if (m_EnvelopeActive.load(std::memory_order_relaxed))
    tail += truncated(4 * fs * (m_Attack.GetProcessing() + m_Release.GetProcessing()));
  if (tail > 2147483647LL) return 2147483647;
  if (tail < 0) return 0;
  return static_cast<int>(tail);
}

// ---- Block road ------------------------------------------------------------------------------

void MKitboxPlugin::ProcessBasicPlugin(float** inputs, float** outputs, int n) {
  // Limited to the delay lines made at set-up, so before the first set-up the count is 0 and the
  // block is left untouched.
  const int channels = std::min(m_ProcessingChannels, static_cast<int>(m_DelayLines.size()));
  if (n <= 0 || channels <= 0) return;
  // 1. Silence rules.
  const bool playing = (m_MIDIState.m_Flags & MMIDIState::kPlaying) != 0;
  const bool offline = m_Offline != 0;
  // The playback state and the render mode each select one switch of their pair, so at most two of
  // the four switches count for a block, and either is enough to silence it.
  if ((playing ? m_SilencePlaybackOn.IsOn() : m_SilencePlaybackOff.IsOn()) ||
      (offline ? m_SilenceOffline.IsOn() : m_SilenceOnline.IsOn())) {
    // Returning here freezes the rest of the chain: filters, delay lines, envelopes and the
    // formula's sample index do not advance during silence and carry on from where they stood.
    ZeroDestination(outputs, n);
    return;
  }
  // 2.-6. Panorama, volume, gain. A stage at its rest setting (the usual case) would leave
  // the block as it is, so it is not called; with every one at rest the road up to here is
  // a copy of the inputs.
  if (AtRest(m_PanoramaLeft, -1.0) && AtRest(m_PanoramaRight, 1.0)) CopySourceToDestination(inputs, outputs, n);
  else ProcessDualPanChannel(m_PanoramaLeft, m_PanoramaRight, inputs, outputs, n, 0);
  if (!AtUnity(m_Volume)) ProcessGain(m_Volume, outputs, outputs, n, 1.0, 0);
  if (!AtUnity(m_Gain)) ProcessGain(m_Gain, outputs, outputs, n, 1.0, 0);
  // The left volume acts on channel 0 and so on mono as well; the right volume and the panorama
  // need a second channel.
  if (!AtUnity(m_VolumeLeft)) ProcessGainSingleChannel(m_VolumeLeft, outputs[0], outputs[0], n, 1.0, 0);
  if (channels >= 2) {
    if (!AtUnity(m_VolumeRight)) ProcessGainSingleChannel(m_VolumeRight, outputs[1], outputs[1], n, 1.0, 0);
    // A centred panorama passes the block whatever the law.
    if (!AtRest(m_Panorama, 0.0)) ProcessPan(m_Panorama, m_PanLaw, outputs[0], outputs[1], outputs[0], outputs[1], n, 0);
  }
  // 7. Delay preparation.
  bool delay = false;
  if (m_Delay.IsOn() && !m_DelayReportLatency.IsOn()) {
    const int d = BlockDelaySamples();
    // With a delay of 0 the flag stays false and the lines are skipped altogether.
    if (d >= 1) {
      delay = true;
      auto line = m_DelayLines.begin();
      for (int c = 0; c < channels; ++c, ++line) {
        // The usual block keeps the length: nothing to set.
        if (line->GetRequestedCount() == d && line->GetCount() == d) continue;
        try {
          line->SetCount(d);
        } catch (MException&) {
          // Out of memory: the line keeps its length.
        }
      }
      // Stores the length the line really has, which may differ from d when SetCount has failed.
      m_FirstDelayLength.store(m_DelayLines.front().GetCount(), std::memory_order_relaxed);
    }
  }
  // 8. DC blocker.
  if (m_DCBlocker.IsOn()) ProcessDCBlocker(outputs, channels, n);
  // 9.-10. Polarity and swap.
  if (m_InvertLeft.IsOn()) MArray_NegI_FloatPtr(outputs[0], n);
  if (channels >= 2) {
    if (m_InvertRight.IsOn()) MArray_NegI_FloatPtr(outputs[1], n);
    // Swapping follows the inversion, so the switch for the left channel inverts what comes out on
    // the right when both are on. Both precede the delay, so a change of either is heard only
    // after the delay time.
    if (m_SwapLeftRight.IsOn()) vDSP_vswap(outputs[0], 1, outputs[1], 1, static_cast<vDSP_Length>(n));
  }
  // 11. Delay.
  if (delay) {
    auto line = m_DelayLines.begin();
    for (int c = 0; c < channels; ++c, ++line) line->ProcessSamples(outputs[c], n);
  }
  // 12.-16.
  if (m_RMSActive) ProcessRMS(outputs, channels, n);
  if (m_EnvelopeActive.load(std::memory_order_relaxed)) ProcessEnvelope(outputs, channels, n);
  if (m_Math.IsOn()) ProcessMath(outputs, channels, n);
  // A formula edited since the last notification is adopted here, without waiting for another
  // parameter to change.
  if (m_ExpressionTree.IsPending()) TakeExpression();
  // The tree is tested before use because ProcessExpression dereferences it without a check of its
  // own.
  if (m_ExpressionTree.Get() && IsExpressionActive()) ProcessExpression(outputs, channels, n);
  // Coding needs exactly two channels, unlike the swap and the panorama, which work on the first
  // two of a larger set.
  if (channels == 2 && m_Coder.IsOn()) ProcessCoder(outputs, n);
}

void MKitboxPlugin::ProcessDCBlocker(float** data, int channels, int n) {
  const double quality = m_DCBlockerQuality.GetProcessing();
  // The pole runs from 0.995 to 0.999. The cut-off is roughly (1 - pole) * rate / (2 pi): at 48000
  // Hz about 38 Hz at quality 0, 23 Hz at 0.5 and 8 Hz at 1. A pole closer to 1 also decays more
  // slowly.
  const double pole = 0.995 + 0.004 * quality;
  int stages = static_cast<int>(m_DCBlockerAttenuation.m_Value.m_Storage.GetRaw()) + 1;
  // The stage count indexes histories with room for six, so it is held to 1..6.
  stages = stages < 1 ? 1 : (stages > 6 ? 6 : stages);
  for (int c = 0; c < channels && c < static_cast<int>(m_DCBlockers.size()); ++c) {
    MDCBlocker1pole<6>& blocker = m_DCBlockers[static_cast<size_t>(c)];
    blocker.m_Quality = quality;
    blocker.m_Stages = stages;
    float* samples = data[c];
    // Each stage filters the whole block before the next one starts. That equals chaining them
    // sample by sample, since a stage needs only its own last input and output.
    for (int s = 0; s < stages; ++s) {
      double x1 = blocker.m_PreviousInput[s], y1 = blocker.m_PreviousOutput[s];
      for (int i = 0; i < n; ++i) {
        const double x = samples[i];
        // The difference of neighbouring inputs removes a constant, and the pole lets the
        // remainder die away. A step from 0 to 1 at pole 0.997 gives 1, 0.997, 0.994 and so on
        // towards 0.
        const double y = pole * y1 + (x - x1);
        samples[i] = static_cast<float>(y);
        x1 = x;
        // The feedback keeps the double value, not the sample rounded to float.
        y1 = y;
      }
      blocker.m_PreviousInput[s] = x1;
      blocker.m_PreviousOutput[s] = y1;
    }
  }
}

// The state is a mean of squares; the root is taken only for the output sample, so the averaging
// works on power.
void MKitboxPlugin::ProcessRMS(float** data, int channels, int n) {
  const double k = m_RMSSmoothing, weight = m_RMSNewWeight, hold = m_RMSHold;
  for (int c = 0; c < channels && c < static_cast<int>(m_RMSValues.size()); ++c) {
    double m = m_RMSValues[static_cast<size_t>(c)];
    float* samples = data[c];
    for (int i = 0; i < n; ++i) {
      const float x = samples[i];
      const double square = static_cast<double>(x * x);
      const double held = m * hold, mean = square * weight + m * k;
      // The larger value wins, so the hold can only slow the fall. On silence the mean shrinks by
      // k per sample and the held value by the hold factor; the hold therefore shows only when its
      // time is longer than the length.
      m = held > mean ? held : mean;
      samples[i] = static_cast<float>(std::sqrt(m));
    }
    m_RMSValues[static_cast<size_t>(c)] = m;
  }
}

void MKitboxPlugin::ProcessEnvelope(float** data, int channels, int n) {
  const double attack = m_AttackFactor, release = m_ReleaseFactor;
  for (int c = 0; c < channels && c < static_cast<int>(m_EnvelopeValues.size()); ++c) {
    float* samples = data[c];
    // Samples below the floor, negative ones included, are raised to it, which keeps the square
    // root below within its domain. The stage thus expects a level, such as the output of the RMS
    // stage just before it, not a raw waveform.
    ippsThreshold_LT_32f_I(samples, n, static_cast<float>(kEnvelopeFloor));
    double v = m_EnvelopeValues[static_cast<size_t>(c)];
    for (int i = 0; i < n; ++i) {
      const double x = samples[i];
      // Moves v towards x, keeping the given share of the distance: release when v is at or above
      // the input, attack when below. From v = 0 with x = 1 and an attack factor of 0.99792, v
      // becomes 0.00208 and the output about 0.046. A factor of 0 jumps to the input at once.
      v = x + (v - x) * (v >= x ? release : attack);
      samples[i] = static_cast<float>(std::sqrt(v));
    }
    m_EnvelopeValues[static_cast<size_t>(c)] = v;
  }
}

void MKitboxPlugin::ProcessMath(float** data, int channels, int n) {
  // a. Add.
  {
    const double value = m_Add.GetProcessing(), previous = m_Add.GetPrevious();
    // Follows the same rule as TakeRamp but is written out here, so that the steady case can use a
    // single vector addition. The division by n relies on the caller having turned away empty
    // blocks.
    if (std::fabs(value - previous) >= kRampThreshold) {
      m_Add.SetPrevious(value);
      const double step = (value - previous) / n;
      for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i) data[c][i] = static_cast<float>(data[c][i] + (previous + i * step));
    } else if (std::fabs(value) >= kRampThreshold) {
      const float addend = static_cast<float>(value);
      for (int c = 0; c < channels; ++c) vDSP_vsadd(data[c], 1, &addend, data[c], 1, static_cast<vDSP_Length>(n));
    }
  }
  // b. Base and its logarithm factor.
  int item = static_cast<int>(m_Base.m_Value.m_Storage.GetRaw());
  // Both tables have three entries, so a stored item outside 0..2 is moved to the nearest valid
  // one.
  item = item < 0 ? 0 : (item > 2 ? 2 : item);
  const double base = kLogBases[item], factor = LogBasesInv()[item];
  // c. Exp.
  const MathRamp exp = TakeRamp(m_Exp, n);
  if (exp.active)
    for (int c = 0; c < channels; ++c) {
      double mix = exp.start;
      for (int i = 0; i < n; ++i, mix += exp.step) {
        const double x = data[c][i];
        // Blends from the dry sample at mix 0 to the power at mix 1. With base 2, x = 0.5 and mix
        // 0.5: the power is 1.414, and (1.414 - 0.5) * 0.5 + 0.5 = 0.957.
        data[c][i] = static_cast<float>((std::pow(base, x) - x) * mix + x);
      }
    }
  // d. Log.
  const MathRamp log = TakeRamp(m_Log, n);
  if (log.active)
    for (int c = 0; c < channels; ++c) {
      double mix = log.start;
      for (int i = 0; i < n; ++i, mix += log.step) {
        const double x = data[c][i];
        // Zero and negative samples have no real logarithm; they take the floor and so give a
        // large negative but finite value.
        const double y = std::log(x > kLogFloor ? x : kLogFloor) * factor;
        data[c][i] = static_cast<float>((y - x) * mix + x);
      }
    }
}

void MKitboxPlugin::ProcessExpression(float** data, int channels, int n) {
  // The two parameters are constant for the block; a change steps at the block's edge without a
  // ramp.
  const double p1 = m_Param1.GetProcessing(), p2 = m_Param2.GetProcessing();
  MExpressionT<double>::Item& tree = *m_ExpressionTree.Get();
  using E = ExpressionChannel;
  for (int c = 0; c < channels && c < static_cast<int>(m_ExpressionChannels.size()); ++c) {
    // The tree is shared by the channels, while history and sample index belong to the channel, so
    // the channels do not hear one another.
    ExpressionChannel& v = *m_ExpressionChannels[static_cast<size_t>(c)];
    v[E::kP1] = p1;
    v[E::kP2] = p2;
    float* samples = data[c];
    for (int i = 0; i < n; ++i) {
      const double x = samples[i];
      v[E::kX] = x;
      const double r = tree.Get(v.m_Parameters);
      float out = static_cast<float>(r);
      // This test has to come before the limiting: comparisons with NaN are false, so NaN would
      // pass through the limits unchanged. Infinite results need no test, as they end at 1 or -1.
      if (std::isnan(out)) out = 1.0f;
      samples[i] = out > 1.0f ? 1.0f : (out < -1.0f ? -1.0f : out);
      // The history shifts from the oldest entry to the newest. In the opposite order x1 would be
      // copied into every older place.
      v[E::kX4] = v[E::kX3];
      v[E::kX3] = v[E::kX2];
      v[E::kX2] = v[E::kX1];
      v[E::kX1] = x;
      v[E::kY4] = v[E::kY3];
      v[E::kY3] = v[E::kY2];
      v[E::kY2] = v[E::kY1];
      // The history holds the formula's own result in double precision, not the limited sample: a
      // result of 1.5 goes out as 1.0 but is read back as 1.5 through y1.
      v[E::kY1] = r;
      // Raised after the evaluation, so the first sample after a restart sees N = 0.
      v[E::kN] = v[E::kN] + 1;
    }
  }
}

void MKitboxPlugin::ProcessCoder(float** data, int n) {
  // Works in place on two channels, which the caller has checked.
  float* left = data[0];
  float* right = data[1];
  switch (static_cast<int>(m_CoderMode.m_Value.m_Storage.GetRaw())) {
    case 0: MArray_LRtoMS_FloatPtr(left, right, left, right, n); break;
    case 1: MArray_MStoLR_FloatPtr(left, right, left, right, n); break;
    case 2:
      // The right side is worked out in full before either channel is written, so the work in
      // place is correct. Left 0.6 and right 0.2 put 0.4 on both channels here, and 0.2 in the
      // difference mode below.
      for (int i = 0; i < n; ++i) left[i] = right[i] = (left[i] + right[i]) * 0.5f;
      break;
    case 3:
      for (int i = 0; i < n; ++i) left[i] = right[i] = (left[i] - right[i]) * 0.5f;
      break;
    case 4:
      for (int i = 0; i < n; ++i) right[i] = left[i];
      break;
    case 5:
      for (int i = 0; i < n; ++i) left[i] = right[i];
      break;
    default: break;
  }
}

// ---- Factory ---------------------------------------------------------------------------------

MAudioPlugin& MKitboxPluginBasicInterface(MPluginCreateParams& params) { return *new MKitboxPluginBasic(params); }
