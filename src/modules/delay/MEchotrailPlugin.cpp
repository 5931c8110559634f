/*
 * Registers the delay's parameters, turns host tempo into tap lengths and prepares the memory that
 * the processing blocks use. Two taps share one registration routine, and both index the same pair
 * of tap parameters, syncs and lines. The plug-in keeps a voice of its own beside the voices built
 * in caller-supplied memory; without per-voice modulation, parameter changes go to that own voice.
 * Set-up sizes the own voice first and the scratch last, and a nonzero scratch length later tells
 * the voice builder that sizes are known. Loading a state first runs the base class and then
 * translates older attributes into today's lists.
 */
#include "modules/delay/MEchotrailPlugin.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "kernel/MException.h"
#include "kernel/MLock.h"

// The position in each of these tables is the number the list parameter stores, and ModeNames
// follows the kernel's mode numbers (0, 1, 2). Reordering entries would change what stored indices
// and the kernel's routines mean.
const char* const MEchotrailPlugin::DelayModeNames[2] = {"Parallel", "Serial"};
const char* const MEchotrailPlugin::FilterModeNames[2] = {"Input filter", "Feedback filter"};
const char* const MEchotrailPlugin::AlgorithmNames[2] = {"Tape", "Modern"};
const char* const MEchotrailPlugin::ModeNames[3] = {"Default", "Classic", "PingPong"};

namespace {

// Range, steps, default and current value of a double parameter, before SetD.
template <class P>
void SetRange(P& parameter, double minimum, double maximum, double value) {
  // Both limits are in place before OnRangeChanged runs, so it never sees a new minimum beside an
  // old maximum. The value then goes straight into the storage, without a change notification from
  // here.
  parameter.m_Value.m_Minimum = minimum;
  parameter.m_Value.m_Maximum = maximum;
  parameter.m_Value.OnRangeChanged();
  parameter.m_Value.m_Default = value;
  parameter.m_Value.m_Storage.Set(value);
}

// For parameters that keep the range they already have, such as the two frequency limits: only the
// default and the current value change.
template <class P>
void SetDefault(P& parameter, double value) {
  parameter.m_Value.m_Default = value;
  parameter.m_Value.m_Storage.Set(value);
}

// Tap 0 keeps the bare id and tap 1 gets a "1", so "feedback" becomes "feedback" and "feedback1".
// Both taps show the same display names, and this suffix is what tells their ids apart.
MStringT<4> Suffixed(const char* base, int tap) {
  MStringT<60> id(base);
  if (tap == 1) id << "1";
  return MStringT<4>(id);
}

constexpr uint32_t kFineAutomation = MParameter::kAutomationEvent;
constexpr uint32_t kLayoutOption = MParameterWithGUI::kGuiModuleFlag;

}  // namespace

// Only the identity is set here; the parameters are registered later, in InitializePluginFeatures.
MEchotrailPlugin::MEchotrailPlugin(MPluginCreateParams& params) : MAudioPlugin(params) {
  InitializePluginID("MEchotrail", "Delay");
}

MEchotrailPlugin::~MEchotrailPlugin() = default;

// Number of live MEchotrailPluginBasic objects, raised in the constructor and lowered in the
// destructor. Relaxed order keeps the count exact across threads but orders no other memory
// access, so it cannot be used to publish data.
std::atomic<int> MEchotrailPluginBasic::s_Live{0};

MEchotrailPluginBasic::MEchotrailPluginBasic(MPluginCreateParams& params) : MEchotrailPlugin(params) {
  s_Live.fetch_add(1, std::memory_order_relaxed);
}

MEchotrailPluginBasic::~MEchotrailPluginBasic() { s_Live.fetch_sub(1, std::memory_order_relaxed); }

// ---- Parameters ---------------------------------------------------------------------------

void MEchotrailPlugin::InitializePluginFeatures() {
  // The base class goes first, and m_Features is read after it. The manager is null when there are
  // no instrument settings; it is handed on only when per-voice modulation is on.
  MAudioPlugin::InitializePluginFeatures();
  MModulationManager* manager = m_InstrumentSettings ? m_InstrumentSettings->m_ModulationManager : nullptr;
  const bool voiced = m_Features.m_PerVoiceModulation;

  // The identity in the creation parameters, not the object's type, selects the dry default: 0
  // under "MEchotrailMB", so that a band starts without a dry signal of its own, and 1 otherwise.
  const bool multiband = MStringT<60>::CompareStringsCS(GetCreateParams().m_Identity, 0, MStringT<60>("MEchotrailMB"), 0,
                                                        0x7fffffff) == 0;
  SetRange(dryParameter, 0, 1, multiband ? 0.0 : 1.0);
  dryParameter.SetD(this, "Dry", "",
                    "<name>Dry</name> controls the amount of the dry signal in the output. Use <reference>Gain</reference> "
                    "to control each of the tap outputs, thus the amount of wet signal.");
  dryParameter.m_RegistrationNumber = m_Features.m_InitialisedAsRoot ? kStampDryRoot : kStampDryBasic;
  dryParameter.SetFlag(MParameter::kDiscrete, true);
  if (voiced) dryParameter.EnableModulation(manager);

  // The last argument of SetE is the default index into the table set here, so 0 starts the taps
  // in Parallel.
  delayModeParameter.m_Value.SetTable(DelayModeNames, 2);
  delayModeParameter.SetE(this, "Delay mode", "DelayMode",
                          "<name>Delay mode</name> defines how the separate taps are processed. <value>Serial</value> mode "
                          "produces a higher density of echoes when both tap are used, because it makes the second tap "
                          "process the signal output from the first one.",
                          0);
  delayModeParameter.SetFlag(MParameter::kAnyChangeNotification, false);

  filterModeParameter.m_Value.SetTable(FilterModeNames, 2);
  filterModeParameter.SetE(this, "Filter mode", "FilterMode",
                           "<name>Mode</name> determines which signal is being processed by the band-pass, if enabled. "
                           "<value>Input filter</value> makes the filter process the input directly. <value>Feedback "
                           "filter</value> performs processing in the feedback loop, which processes every echo again. "
                           "This results in the typical tape sound, where the echoes become less and less similar to the "
                           "original sound due to imperfections of the tape.",
                           0);
  filterModeParameter.m_RegistrationNumber = 5;

  SetDefault(minFrequencyParameter, 20.0);
  minFrequencyParameter.SetD(this, "Min frequency", "MinFrequency",
                             "<name>Min frequency</name> defines the minimal frequency passed into the delay taps.");
  // Short names for compact displays only: stored targets and the host know the band
  // limits by their display names ("Min frequency", "Max frequency").
  minFrequencyParameter.SetAlternativeNameOnly("Min");
  minFrequencyParameter.m_RegistrationNumber = 1;
  minFrequencyParameter.SetFlag(kFineAutomation, true);
  minFrequencyParameter.SetPresentationColor(0xff1b7f00);
  if (voiced) minFrequencyParameter.EnableModulation(manager);

  SetDefault(maxFrequencyParameter, 20000.0);
  maxFrequencyParameter.SetD(this, "Max frequency", "MaxFrequency",
                             "<name>Max frequency</name> defines the maximal frequency passed into the delay taps.");
  maxFrequencyParameter.m_Value.m_Origin = 1.0;
  maxFrequencyParameter.SetAlternativeNameOnly("Max");
  maxFrequencyParameter.m_RegistrationNumber = 1;
  maxFrequencyParameter.SetFlag(kFineAutomation, true);
  maxFrequencyParameter.SetPresentationColor(0xff1b7f00);
  if (voiced) maxFrequencyParameter.EnableModulation(manager);

  SetRange(resonanceParameter, 0, 1, 0.5);
  resonanceParameter.SetD(this, "Resonance", "", "<name>Resonance</name> defines the bandpass filter resonance.");
  resonanceParameter.m_RegistrationNumber = 5;
  resonanceParameter.SetFlag(kFineAutomation, true);
  resonanceParameter.SetPresentationColor(0xff1b7f00);
  if (voiced) resonanceParameter.EnableModulation(manager);

  SetRange(saturationParameter, 0, 1, 0.0);
  saturationParameter.SetD(this, "Saturation", "",
                           "<name>Saturation</name> defines the amount of saturation applied to the delayed signal. Please "
                           "note that it is applied in the feedback, therefore the signal is saturated more and more on "
                           "each echo.");
  saturationParameter.m_RegistrationNumber = kStampSaturation;
  saturationParameter.SetPresentationColor(0xff00007f);
  if (voiced) saturationParameter.EnableModulation(manager);

  // Both taps are registered completely before either sync, so the order is tap 0, tap 1, sync 0,
  // sync 1. Swapping these calls changes the registration order.
  InitializeTap(0);
  InitializeTap(1);
  InitSync(0);
  InitSync(1);
}

// Registers one tap; t must be 0 or 1, since it indexes tapParameters unchecked. The ranges set
// here are also limits for other code: SetDelay clamps to those of the Delay parameter.
void MEchotrailPlugin::InitializeTap(int t) {
  MModulationManager* manager = m_InstrumentSettings ? m_InstrumentSettings->m_ModulationManager : nullptr;
  const bool voiced = m_Features.m_PerVoiceModulation;
  MTapParameters& p = tapParameters[t];
  // Switches off the any-change flag. The tap's two offset parameters are not passed through it,
  // unlike the tap's other parameters.
  auto quiet = [](MParameter& parameter) { parameter.SetFlag(MParameter::kAnyChangeNotification, false); };

  // The visible number counts from 1 while the id suffix counts from 0: index 1 is shown as "Tap
  // 2" but has the id "tap1".
  MStringT<60> panelName("Tap ");
  panelName << (t == 0 ? "1" : "2");
  p.tapPanel.SetG(this, MStringT<4>(panelName), Suffixed("tap", t),
                  "<name>Tap panel</name> determines the properties of one delay tap.", 0, static_cast<char>(t == 0));
  p.tapPanel.SetGuiFlag(kLayoutOption, t == 0);
  // The flag is set or cleared explicitly for either tap, so the result does not depend on what
  // SetG left in m_GroupFlags. The cast is there because ~ widens its operand to int.
  if (t == 1) p.tapPanel.m_GroupFlags |= MParameterGroup::kSetterFlag;
  else p.tapPanel.m_GroupFlags &= static_cast<uint16_t>(~MParameterGroup::kSetterFlag);
  p.tapPanel.m_GroupFlags &= static_cast<uint16_t>(~MParameterGroup::kOwnSwitch);

  SetRange(p.feedbackParameter, 0, 1, 0.4);
  p.feedbackParameter.SetD(this, "Feedback", Suffixed("feedback", t),
                           "<name>Feedback</name> determines how much of the signal is returned to the input after the "
                           "delay time.");
  quiet(p.feedbackParameter);
  if (voiced) p.feedbackParameter.EnableModulation(manager);

  SetRange(p.gainParameter, 0, 1, 0.707106781186);
  p.gainParameter.SetD(this, "Gain", Suffixed("gain", t),
                       "<name>Gain</name> defines the amount of signal created by particular tap. It affects only the "
                       "volume of the delayed signal.");
  quiet(p.gainParameter);
  p.gainParameter.SetFlag(MParameter::kModuleFlag80, false);
  if (voiced) p.gainParameter.EnableModulation(manager);

  SetRange(p.panoramaParameter, -1, 1, 0.0);
  p.panoramaParameter.SetD(this, "Panorama", Suffixed("panorama", t),
                           "<name>Panorama</name> determines the tap panorama.");
  quiet(p.panoramaParameter);
  p.panoramaParameter.SetPresentationColor(0xff7d7f00);
  if (voiced) p.panoramaParameter.EnableModulation(manager);

  // The unit is seconds, as SetDelay stores samples divided by the rate. The default 0.1 is 4800
  // samples at 48000 Hz, and the upper limit of 10 is 480000.
  SetRange(p.delayParameter, 0, 10, 0.1);
  p.delayParameter.SetD(this, "Delay", Suffixed("delay", t),
                        "<name>Delay</name> determines how long it takes to pass the signal from the output back to the "
                        "input, thus how long it takes to the sound to be played again.");
  quiet(p.delayParameter);
  if (voiced) p.delayParameter.EnableModulation(manager);

  SetRange(p.leftOffsetParameter, -0.1, 0.1, 0.0);
  p.leftOffsetParameter.SetD(this, "Left offset", Suffixed("LeftOffset", t),
                             "<name>Left offset</name> determines the predelay of the left channel. When negative, the "
                             "predelay is applied to the right channel similarly. This effect can be useful for "
                             "controlling stereo spread. It can also be used to make the delay \"slightly off-sync\". "
                             "Please note that this is actually applied to stereo signals only.");
  // The origin is the middle of the symmetric range: (0 - -0.1) / 0.2 = 0.5, the place where the
  // offset is zero.
  p.leftOffsetParameter.m_Value.m_Origin = 0.5;
  p.leftOffsetParameter.SetAlternativeNameOnly("Left");
  p.leftOffsetParameter.SetFlag(MParameter::kAlternativeName, true);
  p.leftOffsetParameter.m_RegistrationNumber = kStampLeftOffset;
  p.leftOffsetParameter.SetFlag(kFineAutomation, true);
  p.leftOffsetParameter.SetFlag(MParameter::kDiscrete, true);

  SetRange(p.rightOffsetParameter, -0.1, 0.1, 0.0);
  p.rightOffsetParameter.SetD(this, "Right offset", Suffixed("RightOffset", t),
                              "<name>Right offset</name> determines the predelay of the right channel. When negative, the "
                              "predelay is applied to the left channel similarly. This effect can be useful for "
                              "controlling stereo spread. It can also be used to make the delay \"slightly off-sync\". "
                              "Please note that this is actually applied to stereo signals only.");
  p.rightOffsetParameter.m_Value.m_Origin = 0.5;
  p.rightOffsetParameter.SetAlternativeNameOnly("Right");
  p.rightOffsetParameter.SetFlag(MParameter::kAlternativeName, true);
  p.rightOffsetParameter.m_RegistrationNumber = 1;
  p.rightOffsetParameter.SetFlag(kFineAutomation, true);
  p.rightOffsetParameter.SetFlag(MParameter::kDiscrete, true);

  p.algorithmParameter.m_Value.SetTable(AlgorithmNames, 2);
  p.algorithmParameter.SetE(this, "Algorithm", Suffixed("Algorithm", t),
                            "<name>Algorithm</name> controls the way the delay handles changing the delay time. By default "
                            "<value>Tape</value> algorithm is used, which causes pitch changes typically for tapes "
                            "changing the playback speed. <value>Modern</value> algorithm performs a purely digital "
                            "processing, which avoids the pitch changing effect.",
                            kTape);
  p.algorithmParameter.m_RegistrationNumber = kStampAlgorithm;
  quiet(p.algorithmParameter);

  // The starting mode is kClassic, not the entry that is called "Default"; that word is just the
  // name of index 0.
  p.modeParameter.m_Value.SetTable(ModeNames, 3);
  p.modeParameter.SetE(this, "Mode", Suffixed("mode", t),
                       "<name>Mode</name> determines way the delay works. <value>Default</value> mode makes the first "
                       "echo dependent on the feedback. Conversely <value>classic</value> mode makes the first echo "
                       "independent on the feedback setting. Finally <value>ping-pong</value> mode is similar to classic "
                       "mode, but it switches between the channels in stereo, so you can use it to get the typical "
                       "left-right Ping-Pong echoes with nonzero panorama.",
                       kClassic);
  quiet(p.modeParameter);

  p.freezeParameter.SetB(this, "Freeze", Suffixed("Freeze", t),
                         "<name>Freeze</name> switch enables the freeze mode, which stops changing the delay buffer "
                         "completely, so that it is played over and over again. On its own it is useless, but it may be "
                         "creatively useful if you automate or modulate it.",
                         0, MParameterButtonType::kCheckBox, 0);
  p.freezeParameter.m_RegistrationNumber = kStampFreeze;
  quiet(p.freezeParameter);
  p.freezeParameter.SetFlag(MParameter::kModuleFlag80, false);

  p.silenceParameter.SetB(this, "Silence", Suffixed("Silence", t),
                          "<name>Silence</name> switch makes the contents of the delay feedback buffer silent whenever "
                          "enabled. While it isn't too useful manually, it may be handy for creating rhythmical effects "
                          "via modulators or automation.",
                          0, MParameterButtonType::kCheckBox, 0);
  p.silenceParameter.m_RegistrationNumber = kStampSilence;
  quiet(p.silenceParameter);
  p.silenceParameter.SetFlag(MParameter::kModuleFlag80, false);

  SetRange(p.shuffleParameter, -2, 2, 0.0);
  p.shuffleParameter.SetD(this, "Shuffle", Suffixed("Shuffle", t),
                          "<name>Shuffle</name> simulates shuffling using 2 delays. The default 0% means no shuffling is "
                          "performed and the processing can be considerably faster.");
  p.shuffleParameter.m_RegistrationNumber = kStampShuffle;
  quiet(p.shuffleParameter);
  p.shuffleParameter.SetFlag(MParameter::kDiscrete, true);

  // A button that triggers an action rather than holding a setting, which is why it is taken out
  // of the stored state below.
  p.setDelayBySyncParameter.SetB(this, "Set delay by sync", "X", "", 0, MParameterButtonType::kDefault, 0);
  p.setDelayBySyncParameter.m_RegistrationNumber = kStampSetDelayBySync;
  p.setDelayBySyncParameter.SetGuiFlag(kLayoutOption, true);
  quiet(p.setDelayBySyncParameter);
  p.setDelayBySyncParameter.SetFlag(MParameter::kStored, false);
  // The notification carries no tap index, so each tap has its own small handler that supplies it.
  p.setDelayBySyncParameter.m_OnActualise.Add(this, t == 0 ? &MEchotrailPlugin::OnSetDelay0 : &MEchotrailPlugin::OnSetDelay1);
}

// ---- Tempo sync ---------------------------------------------------------------------------

void MEchotrailPlugin::InitSync(int tap) {
  // Flags and suffix are filled in before InitParameters, which registers the sync's parameters on
  // this plug-in.
  MAudioPluginHostSync& sync = hostSync[tap];
  sync.m_Flags = MAudioPluginHostSync::kCount | MAudioPluginHostSync::kModify | MAudioPluginHostSync::kDoubleSpeed;
  MStringT<60> suffix;
  // This suffix counts from 1, giving "1" and "2", whereas Suffixed gives "" and "1". The two
  // schemes must stay apart, or the sync's parameters would change their ids.
  suffix.InitializeInt(tap + 1, 10, 0, ' ');
  sync.m_Suffix = suffix;
  sync.InitParameters(this);
  sync.m_Enabled.SetGuiFlag(kLayoutOption, tap == 0);
  if (tap == 1) sync.m_Enabled.m_GroupFlags |= MParameterGroup::kSetterFlag;
  else sync.m_Enabled.m_GroupFlags &= static_cast<uint16_t>(~MParameterGroup::kSetterFlag);
}

// Returns the tap's tempo-derived length in samples, or 0 when there is none to use. The tap index
// is not checked here, unlike in SetDelay.
int MEchotrailPlugin::GetSyncedDelay(int tap) {
  const int r = hostSync[tap].ProcessNoPhase(m_MIDIState, m_SampleRate);
  // Negative lengths (a negative divisor) and lengths under 2 samples are no sync.
  if (r < 2) return 0;
  // The sync's length is used at half: 48000 gives 24000, and 3 gives 1 because the division drops
  // the remainder. The cap keeps long notes at slow tempos within kMaxTapLength.
  return std::min(r / 2, kMaxTapLength);
}

// Copies the length a tap is running at into its Delay parameter, so the current timing becomes a
// plain setting in seconds. Each early return leaves the parameter untouched.
void MEchotrailPlugin::SetDelay(int tap) {
  if (tap < 0 || tap > 1) return;
  const double rate = m_SampleRate;
  // Written as !(rate > 0) so that NaN is refused too; isfinite then refuses infinity. The rate is
  // a divisor further down.
  if (!(rate > 0) || !std::isfinite(rate)) return;
  MTapParameters& p = tapParameters[tap];
  // Declared outside the block so that the lock is released before the parameter is written and
  // its listeners run.
  double d;
  {
    // The own voice belongs to the processing road; a busy road means try again later.
    MTryLocker locker(GetProcessingLock());
    if (!locker.IsHeld()) return;
    // With per-voice modulation AnyChangeNotify does not update the own voice, so its lines may
    // hold an old length. The synced length is therefore pushed into it before being read back;
    // with sync off there is nothing to take over.
    if (m_Features.m_PerVoiceModulation) {
      if (!hostSync[tap].IsEnabled()) return;
      const int r = hostSync[tap].ProcessNoPhase(m_MIDIState, rate);
      if (r <= 0) return;
      ownVoice.SetTapDelay(*this, static_cast<int>(p.algorithmParameter.m_Value.m_Storage.GetRaw()), tap, r / 2);
    }
    // The sum is 64-bit because two int lengths could overflow an int. The first line stands for
    // the tap, and a voice without lines leaves 0. For example, a main line of 24000 and an active
    // shuffle line of 6000 make 30000, or 0.625 s at 48000 Hz.
    int64_t n = 0;
    if (ownVoice.mainLines[tap].GetCount() > 0) {
      n = ownVoice.mainLines[tap][0].GetDelay();
      if (ownVoice.shuffleActive[tap] && ownVoice.shuffleLines[tap].GetCount() > 0)
        n += ownVoice.shuffleLines[tap][0].GetDelay();
    }
    d = static_cast<double>(n) / rate;
  }
  if (!std::isfinite(d)) return;
  // Lengths beyond the parameter's range are cut to its nearest limit, so 12 s becomes 10 s.
  d = std::min(d, static_cast<double>(p.delayParameter.m_Value.m_Maximum));
  d = std::max(d, static_cast<double>(p.delayParameter.m_Value.m_Minimum));
  // The storage is compared after SetProcessing and written only if it does not already hold d,
  // while the changed mark is set in either case. The notification comes last, so listeners read
  // the new value.
  p.delayParameter.SetProcessing(d);
  p.delayParameter.m_Value.m_Storage.SetChanged(true);
  if (p.delayParameter.m_Value.m_Storage.GetRaw() != d) p.delayParameter.m_Value.m_Storage.Set(d);
  p.delayParameter.NotifyChanged(1, 0, 1);
}

// Acts only while the button is on, so a notification for its release does not copy the delay a
// second time.
void MEchotrailPlugin::OnSetDelay0(MOnNotifyParams&) {
  if (tapParameters[0].setDelayBySyncParameter.IsOn()) SetDelay(0);
}

void MEchotrailPlugin::OnSetDelay1(MOnNotifyParams&) {
  if (tapParameters[1].setDelayBySyncParameter.IsOn()) SetDelay(1);
}

// ---- Engine hooks -------------------------------------------------------------------------

void MEchotrailPlugin::AnyChangeNotify() {
  // The syncs are refreshed whether or not modulation is per voice. Only the plain case continues
  // to the own voice, which then takes its delays and band-pass from the parameters' processing
  // values.
  hostSync[0].Update();
  hostSync[1].Update();
  if (m_Features.m_PerVoiceModulation) return;
  ownVoice.UpdateDelays(*this);
  ownVoice.UpdateBandPass(*this, minFrequencyParameter.GetProcessing(), maxFrequencyParameter.GetProcessing(),
                          resonanceParameter.GetProcessing());
}

void MEchotrailPlugin::ResetBasicPlugin() {
  MAudioPlugin::ResetBasicPlugin();
  // Restart precedes the updates below, so the lengths and filter settings are applied to the
  // restarted voice. With per-voice modulation the own voice stays as Restart leaves it.
  ownVoice.Restart();
  // What the set-up's change notification gives the own voice after its Setup.
  if (m_Features.m_PerVoiceModulation) return;
  ownVoice.UpdateDelays(*this);
  ownVoice.UpdateBandPass(*this, minFrequencyParameter.GetProcessing(), maxFrequencyParameter.GetProcessing(),
                          resonanceParameter.GetProcessing());
}

void MEchotrailPlugin::SetupBasicPlugin() {
  // Existing voices go before the longest line lengths are worked out anew, and those are ready
  // before the own voice reserves its room. Keep this order when adding steps.
  DestroyVoices();
  UpdateLongestLines();
  ownVoice.Setup(*this);
  ownVoice.Reserve(*this);
  // The engine brings the maximum block up to date after this hook: take the larger of the
  // two. Scratch only grows, so a smaller set-up allocates nothing.
  const int block = std::max({m_MaxBlockSize, m_PreferredMaxBlockSize, 1});
  const int channels = std::max(m_MainChannels, 0);
  if (block > m_ScratchLength || channels > m_ScratchChannels) {
    // Each dimension keeps its own maximum: after 512 samples by 2 channels, a set-up with 256 by
    // 6 gives 512 by 6. Code must therefore not take these members for the current block size or
    // channel count.
    m_ScratchLength = std::max(block, m_ScratchLength);
    m_ScratchChannels = std::max(channels, m_ScratchChannels);
    const size_t length = static_cast<size_t>(m_ScratchLength);
    const size_t count = static_cast<size_t>(m_ScratchChannels);
    // Each channel's buffer starts on a 32-byte boundary (length rounded up to 8 floats).
    const size_t stride = (length + 7) / 8 * 8;
    // The 8 spare floats leave room for moving base up to the boundary, which takes at most 7
    // steps of 4 bytes. With a length of 100 the stride is 104 floats, or 416 bytes, so channels
    // after the first stay aligned as well. The assign may move the storage, so the channel
    // pointers are rebuilt right after it.
    m_Scratch.assign(stride * count + 8, 0.0f);
    float* base = m_Scratch.data();
    while ((reinterpret_cast<uintptr_t>(base) & 31) != 0) ++base;
    m_ScratchPointers.assign(count, nullptr);
    for (size_t c = 0; c < count; ++c) m_ScratchPointers[c] = base + c * stride;
    m_PieceIn.assign(count, nullptr);
    m_PieceOut.assign(count, nullptr);
    // One block holds three double arrays followed by nine float arrays, each one length long and
    // not multiplied by channels. For 512 samples that is 12288 + 18432 = 30720 bytes. With the
    // doubles in front, the floats begin at a multiple of 8 bytes and need no padding.
    const long long doubles = static_cast<long long>(3 * length * sizeof(double));
    const long long bytes = doubles + static_cast<long long>(9 * length * sizeof(float));
    m_VoiceValues.Reserve(bytes);
    // Both pointers are taken after Reserve, since growing may move the block; pointers kept from
    // before would dangle.
    m_VoiceDoubles = reinterpret_cast<double*>(m_VoiceValues.Get());
    m_VoiceFloats = reinterpret_cast<float*>(m_VoiceValues.Get() + doubles);
  }
}

// ---- State --------------------------------------------------------------------------------

namespace {

// An optional "-" and the digits up to the first other character; no digits give 0. Large
// numbers saturate (they are clamped into the list afterwards anyway).
int ParseLeadingInteger(const MStringT<60>& text) {
  // For example, "12ab" gives 12, "-3" gives -3, and "+5" or an empty text gives 0.
  const int n = text.GetLength();
  int i = 0;
  bool negative = false;
  if (i < n && text[i] == '-') {
    negative = true;
    ++i;
  }
  long long value = 0;
  for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Cutting back after each digit keeps the next value * 10 + 9 far inside long long, however
    // many digits follow. A negative overflow ends at -INT_MAX, which still fits an int.
    if (value > INT_MAX) value = INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

// The index may come from a loaded file and lie outside the list; EnsureRange brings it back in
// after the raw write.
void SetListIndex(MParameterStringList& parameter, int index) {
  parameter.m_Value.m_Storage.Set(index);
  parameter.m_Value.EnsureRange();
}

}  // namespace

// The base class handles the regular state in both directions. On loading, the older attributes
// are applied after it and so override what it read; saving does not write them here.
void MEchotrailPlugin::Store(MXmlStore& store) {
  MAudioPlugin::Store(store);
  if (store.IsSaving() || !store.m_Item) return;
  MXmlItem& item = *store.m_Item;
  const MStringAndHashT<24> classic(MStringT<60>("parameterclassicmode"));
  if (item.HasAttribute(classic)) {
    // GetAttribute takes no name and returns the attribute found by the preceding HasAttribute, so
    // no other lookup may come between the two.
    SetListIndex(tapParameters[0].modeParameter, item.GetAttribute().GetInt32());
    const MStringAndHashT<24> second(MStringT<60>("parameterclassicmode1"));
    MStringT<60> text;
    // If the second attribute is absent, the text stays empty and parses to 0, which puts tap 1 in
    // mode "Default" rather than its usual kClassic. It is looked up only when the first one
    // exists.
    if (item.HasAttribute(second)) text = item.GetAttribute().GetString();
    SetListIndex(tapParameters[1].modeParameter, ParseLeadingInteger(text));
  }
  const MStringAndHashT<24> serial(MStringT<60>("parameterserialmode"));
  if (item.HasAttribute(serial)) SetListIndex(delayModeParameter, item.GetAttribute().GetInt32());
}

// Works in two steps: a call with null only reports the bytes needed, and a call with memory
// builds the voice there by placement new. The memory stays the caller's and must be large enough
// and aligned for an MVoice.
int MEchotrailPlugin::AllocateVoice(MVoiceData* memory) {
  if (!memory) return static_cast<int>(sizeof(MVoice));
  MVoice* voice = new (memory) MVoice();
  // Building the record is the voice's set-up: its lines get their room here, so that its
  // notes (CreateVoice) and blocks never allocate. Before the module's first set-up there
  // is no rate to size them by; CreateVoice reserves then.
  if (m_ScratchLength > 0) {
    // A set-up that has run leaves m_ScratchLength at 1 or more, because it takes a block of at
    // least 1.
    try {
      voice->Setup(*this);
      voice->Reserve(*this);
    } catch (const MException&) {
      // Out of memory: the voice stays unreserved and CreateVoice tries again.
    }
  }
  return static_cast<int>(sizeof(MVoice));
}

// Prepares a voice for a note; returning false turns the note down. The data must have been built
// by AllocateVoice, as it is cast without a check, while null is accepted and does nothing.
bool MEchotrailPlugin::CreateVoice(const MVoiceInfo&, MVoiceData* data) {
  if (!data) return true;
  MVoice& voice = *static_cast<MVoice*>(data);
  // Setup runs for every note, but Reserve only when the lines do not match the module's present
  // needs, which keeps ordinary notes free of allocation.
  voice.Setup(*this);
  if (voice.IsReservedFor(*this)) return true;
  // Built before a set-up that raised the rate or changed the channel count: the only case
  // in which a note allocates. A voice that cannot have its lines is not accepted.
  try {
    voice.Reserve(*this);
  } catch (const MException&) {
    return false;
  }
  return true;
}

// Tells how many samples of silence to wait for before the output counts as finished. Adding both
// taps covers Serial mode, where the second is fed by the first. First lines of 4800 and 9600 with
// empty shuffle lines give 2 * 14400 + 8 = 28808, and a voice without lines gives 8.
int MEchotrailPlugin::GetSilenceDetectionSamples() {
  int64_t sum = 0;
  for (int t = 0; t < 2; ++t) {
    if (ownVoice.mainLines[t].GetCount() > 0) sum += ownVoice.mainLines[t][0].GetDelay();
    if (ownVoice.shuffleLines[t].GetCount() > 0) sum += ownVoice.shuffleLines[t][0].GetDelay();
  }
  const int64_t samples = 2 * sum + 8;
  // The sum is 64-bit and is capped here, so very long lines report INT_MAX instead of wrapping to
  // a negative count.
  return samples > INT_MAX ? INT_MAX : static_cast<int>(samples);
}
