/*
 * Turns the samples of each channel into words of 1 to 16 bits, runs up to four bitwise operations
 * on them and turns the words back into samples, with gains, two filters, gain compensation and a
 * dry/wet mix around that. SetupBasicPlugin sizes the module's own voice, and AnyChangeNotify
 * designs the low-pass. The block path and the voice path meet in ProcessCrinklet, which gathers
 * the settings once per block and calls ProcessChannel piece by piece. Whatever has a history
 * (delay lines, filter states, gain control) sits in an MVoice, while parameters and filter
 * coefficients are shared between voices.
 */
#include "modules/bitmanip/MCrinkletPlugin.h"

#include <algorithm>
#include <cmath>

#include "dsp/kernels/MFilterKernels.h"
#include "dsp/kernels/MFilterPairKernels.h"
#include "kernel/MException.h"
#include "modulation/MModulationProcessor.h"
#include "modules/MModuleTwins.h"
#include "plugin/MModuleFactories.h"
#include "plugin/MPresetManagerPluginGroup.h"
#include "platform/vm/VirtualMemory.h"

namespace {

// The Butterworth value, 1/sqrt(2), used by both filters: a second-order section has no resonance
// peak at it.
constexpr double kQ = 0.7071067811865476;
// The top of "Low-pass" reads "Off".
constexpr double kLowPassOff = 19999.9999999999;

// Both bounds are in place and OnRangeChanged has run before the value is stored, so the value is
// set against the new range.
template <class P>
void SetRange(P& parameter, double minimum, double maximum, double value) {
  parameter.m_Value.m_Minimum = minimum;
  parameter.m_Value.m_Maximum = maximum;
  parameter.m_Value.OnRangeChanged();
  parameter.m_Value.m_Default = value;
  parameter.m_Value.m_Storage.Set(value);
}

// OnRangeChanged runs after each bound, not once at the end as in SetRange. The value is left
// alone here; the SetI call that follows deals with it.
template <class P>
void SetIntRange(P& parameter, int minimum, int maximum) {
  parameter.m_Value.m_Minimum = minimum;
  parameter.m_Value.OnRangeChanged();
  parameter.m_Value.m_Maximum = maximum;
  parameter.m_Value.OnRangeChanged();
}

const char* const kOperationHelp[MCrinkletPlugin::kOperations] = {
    "<name>XOR</name> gives 1 where the two inputs differ. Without a control signal an active bit is inverted in "
    "every sample; with a control signal an active bit is inverted where the control signal has that bit set. The "
    "control signal differs from the input when the global delay is used, the side-chain is on or the shift is "
    "nonzero.",
    "<name>Replace</name> replaces the selected bits by those of the control signal. Without a control signal it "
    "changes nothing; with one, an active bit takes its value from the control signal. Shifting or rotating alone "
    "already copies other bits of the same sample into the selected ones and can permute the bits of each sample.",
    "<name>AND</name> gives 1 where both inputs are 1. Without a control signal an active bit survives in every "
    "sample, so all bits on change nothing and no bit on silences the output; with a control signal an active bit "
    "survives only where the control signal has it set.",
    "<name>OR</name> gives 1 where at least one input is 1. Without a control signal an active bit is set in every "
    "output sample, which usually adds a DC offset (a high-pass or DC filter is advised); with a control signal an "
    "active bit is set where either input has it.",
};

// Appends text and then, unless it is negative, the decimal digits of n (below 100) to the
// terminated text in out.
constexpr void Append(char* out, const char* text, int n = -1) {
  while (*out) ++out;
  while (*text) *out++ = *text++;
  // 16 writes "1" and then "6", 8 skips the first line and writes "8", and the default of -1
  // writes no digit at all. The caller's array must have room for the text, the digits and the
  // terminator, as no length is checked.
  if (n >= 10) *out++ = static_cast<char>('0' + n / 10);
  if (n >= 0) *out++ = static_cast<char>('0' + n % 10);
  *out = 0;
}

using OperationTexts = MCrinkletPlugin::OperationTexts;

// Runs at compile time. Append looks for the terminator of what is already there, so it relies on
// the zeroed texts below, and several calls on one array build up one text: "XOR", then " " with
// 3, gives "XOR 3".
constexpr OperationTexts MakeOperationTexts() {
  const char* const names[MCrinkletPlugin::kOperations] = {"XOR", "Replace", "AND", "OR"};
  OperationTexts texts{};
  for (int op = 0; op < MCrinkletPlugin::kOperations; ++op) {
    OperationTexts::Operation& o = texts.operations[op];
    // The operation's index makes the ID unique, as in "Enable0" for XOR and "Enable3" for OR.
    // Reordering the operations would therefore also change which ID belongs to which one.
    Append(o.enable, "Enable", op);
    Append(o.shift, "Shift", op);
    Append(o.rotate, "Rotate", op);
    for (int k = 1; k <= 16; ++k) {
      // "<name> k", ID "Bit<k>X<index>".
      Append(o.switchName[k - 1], names[op]);
      Append(o.switchName[k - 1], " ", k);
      Append(o.switchId[k - 1], "Bit", k);
      Append(o.switchId[k - 1], "X", op);
    }
  }
  return texts;
}

// Written only by the compiler. constinit, not const: g++ 12 reads a constant table's bytes
// through the parameters' inlined set-up and wrongly finds texts without their terminator.
constinit OperationTexts kOperationTexts = MakeOperationTexts();

}  // namespace

// The order has to match MCrinkletBits::Operation, since ProcessCrinklet casts the same index to
// that enum. The help texts and the names in MakeOperationTexts follow the same order.
const char* const MCrinkletPlugin::OperationNames[kOperations] = {"XOR", "Replace", "AND", "OR"};

// ---- Voice -------------------------------------------------------------------------------------

void MCrinkletPlugin::MVoice::Setup(MCrinkletPlugin& module) {
  // A negative channel count becomes 0, so the conversion to size_t cannot turn it into a huge
  // size. An empty m_Delays is also what ProcessCrinklet takes as the sign of a voice that is not
  // set up.
  const int channels = std::max(module.m_MainChannels, 0);
  const size_t n = static_cast<size_t>(channels);
  // Fresh lines: no buffer, no length, no glide.
  m_Delays.clear();
  m_Delays.resize(n);
  m_LowPassStates.assign(n, MFilterState{});
  m_AGC.Initialize(channels, module.m_SampleRate);
  // The module's blocks run at the oversampled rate; the maximum block is brought up to
  // date after the set-up's hook, so the larger of the two.
  m_AGC.ReserveScratch(std::max({module.m_MaxBlockSize, module.m_PreferredMaxBlockSize, 1}) *
                       std::max(1, module.GetOversamplingFactor()));
  m_DCStates.assign(n, MFilterState{});
}

// Clears the histories but keeps the sizes Setup gave. The line lengths return to 0 here, and the
// next ProcessCrinklet sets them again from the current delay.
void MCrinkletPlugin::MVoice::Restart() {
  for (auto& line : m_Delays) line.SetCount(0);
  std::fill(m_LowPassStates.begin(), m_LowPassStates.end(), MFilterState{});
  std::fill(m_DCStates.begin(), m_DCStates.end(), MFilterState{});
  m_AGC.Restart();
}

// The voice owns the region and releases it here; the lines placed in it by ReserveLines merely
// use it.
MCrinkletPlugin::MVoice::~MVoice() {
  if (m_LineRegion) PlatformReleaseRegion(m_LineRegion, m_LineRegionSize);
}

// Lays the rings of all lines one after another in a single region, rounded up to whole pages. If
// a ring took 5000 bytes, two channels on 4096-byte pages would give (10000 + 4095) / 4096 = 3
// pages, 12288 bytes. Setup has to run first, because it creates the lines that are counted here.
void MCrinkletPlugin::MVoice::ReserveLines(int longestDelay) {
  const long long ringBytes = MEchotrailMod<float>::CarvedRingBytes(longestDelay);
  const long long page = PlatformPageSize();
  const long long size = (ringBytes * static_cast<long long>(m_Delays.size()) + page - 1) / page * page;
  void* region = m_LineRegion;
  // A region of the same size is used again. Otherwise the new one is reserved while the members
  // still describe the old one, so a throw leaves the voice owning a valid region that its
  // destructor can release. With no channels the size is 0 and no region is needed.
  if (size != m_LineRegionSize) {
    region = size > 0 ? PlatformReserveRegion(size) : nullptr;
    if (size > 0 && !region) throw MException("", "Out of memory.", 0);
  }
  long long index = 0;
  for (auto& line : m_Delays) {
    float* ringAt = reinterpret_cast<float*>(static_cast<char*>(region) + index++ * ringBytes);
    // Fresh from Setup, every line fits: one that did not would keep the allocator's, reserved.
    if (!line.ReserveIn(ringAt, longestDelay)) line.Reserve(longestDelay);
  }
  // The reused region must not reach the release below, which would pull the memory from under the
  // lines just placed in it.
  if (region == m_LineRegion) return;
  if (m_LineRegion) PlatformReleaseRegion(m_LineRegion, m_LineRegionSize);
  m_LineRegion = region;
  m_LineRegionSize = size;
}

// ---- Construction and parameters --------------------------------------------------------------

MCrinkletPlugin::MCrinkletPlugin(MPluginCreateParams& params) : MAudioPlugin(params) {
  InitializePluginID("MCrinklet", "Distortion");
  // The main input and the side-chain; ProcessCrinklet sets for each block how many of the two are
  // active.
  m_InputBusCount = 2;
  m_Features.m_MultiParameterCountOverride = 4;
  // The module carries its own gain compensation.
  m_Features.m_AGCOffered = false;
  m_Features.m_LimiterOffered = false;
}

MCrinkletPlugin::~MCrinkletPlugin() = default;

void MCrinkletPlugin::InitializePluginFeatures() {
  MAudioPlugin::InitializePluginFeatures();
  MModulationManager* manager = m_InstrumentSettings ? m_InstrumentSettings->m_ModulationManager : nullptr;
  // Modulation of the two gains and the mix needs both per-voice modulation and a manager, and
  // without instrument settings there is no manager.
  const bool voiced = m_Features.m_PerVoiceModulation && manager;

  SetRange(m_GainIn, -24, 24, 0);
  m_GainIn.SetD(this, "Input gain", "GainIn",
                "<name>Input gain</name> defines the power modification applied to the input signal.");
  m_GainIn.SetAlternativeNameOnly("Input");
  m_GainIn.SetFlag(MParameter::kAlternativeName, true);
  // Processing reads this value itself in each block, and AnyChangeNotify derives nothing from it,
  // so a change needs no notification. The same holds for the other parameters that clear this
  // flag.
  m_GainIn.SetFlag(MParameter::kAnyChangeNotification, false);
  if (voiced) m_GainIn.EnableModulation(manager);

  SetRange(m_GainOut, -24, 24, 0);
  m_GainOut.SetD(this, "Output gain", "GainOut",
                 "<name>Output gain</name> defines the power modification applied to the output signal.");
  m_GainOut.SetAlternativeNameOnly("Output");
  m_GainOut.SetFlag(MParameter::kAlternativeName, true);
  m_GainOut.SetFlag(MParameter::kAnyChangeNotification, false);
  if (voiced) m_GainOut.EnableModulation(manager);

  SetRange(m_DryWet, 0, 1, 1);
  m_DryWet.SetD(this, "Dry/Wet", "DryWet",
                "<name>Dry/Wet</name> defines ratio between dry and wet signals. 100% means fully processed, 0% means "
                "no processing at all.");
  m_DryWet.SetFlag(MParameter::kAnyChangeNotification, false);
  if (voiced) m_DryWet.EnableModulation(manager);

  m_Globals.SetG(this, "Globals", "Globals",
                 "<name>Globals panel</name> controls the global parameters of the bit processor.", 0);
  m_Globals.SetFlag(MParameter::kAnyChangeNotification, false);

  m_SideChain.SetB(this, "Side-chain", "SideChain",
                   "<name>Side-chain</name> activates the side-chain input, which then replaces the regular input as "
                   "the source of analysis. Each operation works on the main input and optionally on the control "
                   "signal, which differs from the input when the global delay is used, the side-chain is on or the "
                   "operation's shift is nonzero: the side-chain gives a different signal, the other two a delayed or "
                   "shifted version of the input.",
                   0, MParameterButtonType::kDefault, 0);
  m_SideChain.SetFlag(MParameter::kAnyChangeNotification, false);
  m_AGC.SetB(this, "AGC", "AGC",
             "<name>AGC</name> (automatic gain compensation) matches the output volume to the input volume. As a "
             "nonlinear operation it may add some distortion itself, and it needs some time to adjust after its "
             "setting changes.",
             0, MParameterButtonType::kDefault, 0);
  m_DCBlocker.SetB(this, "DC blocker", "DCBlocker",
                   "<name>DC blocker</name> activates the integrated DC blocker that should remove any signal offset "
                   "often caused by the bit-based processing.",
                   1, MParameterButtonType::kDefault, 0);

  SetIntRange(m_Bits, 1, 16);
  m_Bits.SetI(this, "Bits", "Bits",
              "<name>Bits</name> controls the number of bits in each sample that are processed. The lower the number, "
              "the lower the accuracy and more lo-fi the sound becomes.",
              8);
  m_Bits.SetFlag(MParameter::kAnyChangeNotification, false);
  m_Bits.m_OnEdited.Add(this, &MCrinkletPlugin::OnBitsChange);

  SetRange(m_Delay, 0, 10, 0);
  m_Delay.SetD(this, "Delay", "Delay",
               "<name>Delay</name> is the input delay of the modification signal, overridden by Sync when that is "
               "used. With a delay the samples are processed against the delayed signal (from the main input or the "
               "side-chain) instead of against themselves.");
  m_Delay.SetFlag(MParameter::kAnyChangeNotification, false);

  // Just the default and the value are set, so the range of the parameter's own type stays, unlike
  // with SetRange. The value is written only where it differs from 8000.
  m_LowPassFrequency.m_Value.m_Default = 8000.0;
  if (m_LowPassFrequency.m_Value.m_Storage.GetRaw() != 8000.0) m_LowPassFrequency.m_Value.m_Storage.Set(8000.0);
  m_LowPassFrequency.SetD(this, "Low-pass", "LP",
                          "<name>Low-pass</name> controls the low-pass filter cut-off frequency. The filter is "
                          "applied only to the processed signal.");
  m_LowPassFrequency.SetPresentationColor(0xff1b7f00);

  m_HostSync.m_Flags = MAudioPluginHostSync::kCountLater | MAudioPluginHostSync::kModify;
  m_HostSync.InitParameters(this);

  // One index serves for everything that belongs to an operation: its name, help, IDs, switches
  // and, during processing, its place in the order of work.
  for (int op = 0; op < kOperations; ++op) {
    const OperationTexts::Operation& texts = kOperationTexts.operations[op];
    m_Enable[op].SetG(this, OperationNames[op], texts.enable, kOperationHelp[op], (op == 1 || op == 3) ? 1 : 0,
                      op == 0 ? 1 : 0);
    m_Enable[op].SetFlag(MParameter::kAnyChangeNotification, false);
    // Few sessions ever open an operation's presets; their manager (some 1.7 KB) waits
    // until one does (MakeGroupPresetManager).
    m_Enable[op].OfferPresets();

    SetIntRange(m_Shift[op], -16, 16);
    m_Shift[op].SetI(this, "Shift", texts.shift,
                     op == 1 ? "<name>Shift</name> shifts the bits of the control signal right or left. In rotation "
                               "mode this shuffles the bits in some way, without it the control signal becomes "
                               "higher or lower."
                             : "<name>Shift</name> shifts the bits of the control signal right or left. In rotation "
                               "mode this somehow shuffles the bits, without it the control signal becomes higher "
                               "or lower.",
                     op == 3 ? 2 : 0);
    m_Shift[op].SetFlag(MParameter::kAnyChangeNotification, false);

    m_Rotate[op].SetB(this, "Rotate", texts.rotate,
                      op == 1 ? "<name>Rotate</name> switches the shift into rotation mode, adding those removed ones "
                                "back in from the left, and the other way round, instead of losing them."
                              : "<name>Rotate</name> switches the shift into rotation mode, getting the removed ones "
                                "back from the left, and the other way round, instead of losing them.",
                      1, MParameterButtonType::kDefault, 0);
    m_Rotate[op].SetFlag(MParameter::kAnyChangeNotification, false);

    RegisterSwitches(m_Switches[op], texts);
  }
}

// The group is matched by its address, so a group other than the four operations, such as
// m_Globals, gets no manager here. The new object is not kept in this function; it is handed the
// group it belongs to.
void MCrinkletPlugin::MakeGroupPresetManager(MParameterGroup& group) {
  for (MParameterGroup& operation : m_Enable)
    if (&group == &operation) new MPresetManagerPluginGroup(group, MStringT<60>("MCrinkletProcessor"), 0);
}

// All 16 switches are registered whatever "Bits" says; those beyond the current width are ignored
// later by MCrinkletBits::Mask. Array index 0 belongs to switch 1, so for XOR it gets the name
// "XOR 1" and the ID "Bit1X0".
void MCrinkletPlugin::RegisterSwitches(MArray<MParameterBool, 16, 0>& switches, const OperationTexts::Operation& texts) {
  for (int k = 0; k < 16; ++k) {
    switches[k].SetB(this, texts.switchName[k], texts.switchId[k], "", 0, MParameterButtonType::kDefault, 0);
    switches[k].SetFlag(MParameter::kAnyChangeNotification, false);
  }
}

// ---- Set-up and notification ------------------------------------------------------------------

void MCrinkletPlugin::PopulateProcessingRooms() {
  // The gain control measures in the own voice while its switch is on. Off, its windows
  // (some 150 KB in stereo) stay unwritten: a set-up or state load that switches it on
  // backs them then.
  if (m_AGC.IsOn()) m_Voice.m_AGC.PopulateWindows();
}

// Until the windows are backed, ProcessCrinklet leaves the own voice's gain control out of the
// block altogether, both the input and the output half.
void MCrinkletPlugin::BackRequestedRooms() {
  // Switched on while processing, the gain control measures once its windows are backed.
  m_Voice.m_AGC.BackWindowsIfWanted();
}

// Restarts the own voice only; voices made through CreateVoice are not touched here.
void MCrinkletPlugin::ResetBasicPlugin() {
  MAudioPlugin::ResetBasicPlugin();
  m_Voice.Restart();
}

// The order matters: existing voices were sized for the former channel count and rate, so they go
// first, and Setup has to create the lines before ReserveLines can give them memory.
void MCrinkletPlugin::SetupBasicPlugin() {
  DestroyVoices();
  // A high-pass at 10 Hz that depends on nothing but the sample rate, so it is designed here and
  // not in AnyChangeNotify. The 44100 stands in for a rate that is not yet known.
  m_DCBlock.Initialize(MFilterType::HighPass, 0.0, 10.0, m_SampleRate > 0 ? m_SampleRate : 44100.0, kQ);
  m_Voice.Setup(*this);
  // Room for the longest "Delay" now, so that no block grows a line.
  const double longest = std::nearbyint(m_SampleRate * static_cast<double>(m_Delay.m_Value.m_Maximum));
  // At 48000 Hz a maximum of 10 gives 480000 samples. The cap is 2^23 = 8388608 samples, and a
  // result that is not above 0 gives no delay room. ProcessCrinklet holds each block's delay to
  // this same figure.
  m_LongestDelay = longest > 0 ? static_cast<int>(std::min(longest, double(1 << 23))) : 0;
  m_Voice.ReserveLines(m_LongestDelay);
}

// Turns the parameters into what processing reads: the tempo settings, the on/off state of the
// low-pass and its coefficients. At the top of the range the old coefficients stay, as
// FilterChannels is not called with them then.
void MCrinkletPlugin::AnyChangeNotify() {
  m_HostSync.Update();
  const double f = m_LowPassFrequency.GetProcessing();
  m_LowPassActive = f < kLowPassOff;
  if (m_LowPassActive)
    m_LowPass.Initialize(MFilterType::LowPass, 0.0, f, m_SampleRate > 0 ? m_SampleRate : 44100.0, kQ);
}

// Gives the delay in samples, from the tempo when sync is enabled and from "Delay" in seconds
// otherwise. The result is not yet held to the reserved room; the caller does that. At 48000 Hz a
// "Delay" of 0.5 gives 24000.
int MCrinkletPlugin::ComputeControlDelay() {
  const double fs = m_SampleRate;
  if (m_HostSync.IsEnabled()) {
    // Half the synchronised length; no usable tempo (0) or a negative count gives none.
    const int d = m_HostSync.ProcessNoPhase(m_MIDIState, fs) / 2;
    return d > 0 ? d : 0;
  }
  const double samples = std::nearbyint(fs * m_Delay.GetProcessing());
  // Written as a negation so that NaN ends here too, since every comparison with it is false.
  if (!(samples > 0)) return 0;
  // Converting a double beyond the range of int is undefined in C++, so large values stop at the
  // greatest int.
  return samples < 2147483647.0 ? static_cast<int>(samples) : 2147483647;
}

// ---- Processing ---------------------------------------------------------------------------------

int MCrinkletPlugin::PieceLength(int left) {
  // The filter kernels run groups of four from eight samples on and the rest one by one: a
  // piece of fewer than eight after full ones would take one by one what the whole block
  // takes as a group, and round differently. So the piece before such a rest is eight shorter.
  if (left <= kPiece) return left;
  // If kPiece were 256, 260 samples left would give a piece of 248 and then one of 12, where a
  // full piece would leave 4. A rest of exactly 8 or more after a full piece needs no such cut.
  return left - kPiece < 8 ? kPiece - 8 : kPiece;
}

void MCrinkletPlugin::ProcessBasicPlugin(float** in, float** out, int count) {
  if (count <= 0) return;
  if (!in) {
    ZeroDestination(out, count);
    return;
  }
  // The gain writes its result to out, and the steps after it work on out in place. The input is
  // still needed later: ProcessCrinklet reads the control signal from it, and the mix takes it as
  // the dry signal.
  ProcessGain(m_GainIn, in, out, count, 1.0, false);
  ProcessCrinklet(m_Voice, in, out, count);
  ProcessGain(m_GainOut, out, count, 1.0);
  ProcessDryWet(m_DryWet, in, out, count, false);
}

// A pending change is taken once, before the voices run, because they all use the same m_LowPass
// and m_LowPassActive. A redesign between two voices would give them different filters within one
// block.
void MCrinkletPlugin::ProcessVoicesBefore(int) {
  if (TakePendingChange()) AnyChangeNotify();
  if (m_GainIn.m_ModulationProcessor) m_GainIn.PrepareVoicedBlock();
  if (m_GainOut.m_ModulationProcessor) m_GainOut.PrepareVoicedBlock();
  if (m_DryWet.m_ModulationProcessor) m_DryWet.PrepareVoicedBlock();
}

// The same four steps as ProcessBasicPlugin, with the gains and the mix in their per-voice forms
// and the histories in data. That must be an MVoice built by AllocateVoice and set up by
// CreateVoice, as the cast below checks nothing.
int MCrinkletPlugin::ProcessVoice(const MVoiceInfo& info, MVoiceData* data, float** in, float** out, int count, char) {
  if (count <= 0 || !data) return 0;
  if (!in) {
    ZeroDestination(out, count);
    return 0;
  }
  ProcessVoiceGain(info, m_GainIn, in, out, count, 1.0f, 2147483647);
  ProcessCrinklet(*static_cast<MVoice*>(data), in, out, count);
  ProcessVoiceGain(info, m_GainOut, out, out, count, 1.0f, 2147483647);
  ProcessVoiceDryWet(info, m_DryWet, in, out, count, false);
  return 0;
}

// With null memory this just reports the size needed. Otherwise it builds the voice in the
// caller's memory, which must be at least that large and aligned for an MVoice. The voice still
// has no channels until CreateVoice runs.
int MCrinkletPlugin::AllocateVoice(MVoiceData* memory) {
  if (memory) new (memory) MVoice();
  return static_cast<int>(sizeof(MVoice));
}

// Unlike SetupBasicPlugin this does not call ReserveLines, so the voice's lines get no region up
// front. Running out of memory for them is dealt with where ProcessCrinklet sets their length.
bool MCrinkletPlugin::CreateVoice(const MVoiceInfo&, MVoiceData* voice) {
  static_cast<MVoice*>(voice)->Setup(*this);
  return true;
}

// Works on out in place, which the caller has filled with the signal after the input gain, and
// takes the control signal from in. It settles the delay, the width and the settings for the whole
// block first, then converts channel by channel, and filters after that.
void MCrinkletPlugin::ProcessCrinklet(MVoice& voice, float** in, float** out, int count) {
  // Before the first set-up the voice has no lines and nothing is processed.
  if (count <= 0 || voice.m_Delays.empty()) return;
  // The smaller of the two counts keeps every index below within the voice's arrays, all of which
  // Setup sized alike.
  const int channels = std::min(m_MainChannels, static_cast<int>(voice.m_Delays.size()));
  // The own voice's gain control switched on while processing measures once the message
  // thread has backed its windows (an engine voice's measures at once).
  const bool agc = m_AGC.IsOn() && (&voice != &m_Voice || voice.m_AGC.AreWindowsBacked());
  // Measures in, which has not been through "Input gain". ProcessOut comes after the filters and
  // before "Output gain", so that gain lies outside the compensation.
  if (agc) voice.m_AGC.ProcessIn(in, count, channels);

  float** source = in;
  if (m_SideChain.IsOn()) {
    m_ActiveInputBusCount = 2;
    // The side-chain's channels follow the main ones in the same pointer array: with two channels
    // per bus, in[2] is the control of channel 0.
    source = in + m_ChannelsPerBus;
  } else {
    m_ActiveInputBusCount = 1;
  }

  // A synchronised length can exceed the longest "Delay", so it is cut to the room that
  // SetupBasicPlugin worked out.
  int delay = std::min(ComputeControlDelay(), m_LongestDelay);
  for (int c = 0; c < channels; ++c) {
    try {
      voice.m_Delays[static_cast<size_t>(c)].SetCount(delay);
    } catch (const MException&) {
      // No memory for the line: the control stays undelayed.
      voice.m_Delays[static_cast<size_t>(c)].SetCount(0);
      // Later channels get 0 as well, and if the side-chain is off the whole block then runs
      // without a control signal.
      delay = 0;
    }
  }
  // A nonzero shift alone does not need a control signal, as ApplySelf shifts the working words
  // themselves. When this is false, the delay lines are not fed.
  const bool control = delay > 0 || m_SideChain.IsOn();

  // Needed before the masks below, because a switch's bit position counts down from the top bit of
  // this width.
  const MCrinkletBits::Width width(static_cast<int>(m_Bits.m_Value.m_Storage.GetRaw()));
  Block block;
  block.control = control;
  for (int op = 0; op < kOperations; ++op) {
    block.on[op] = m_Enable[op].IsOn();
    // The settings of an operation that is off stay at their defaults; ProcessChannel tests the
    // same flag before it uses them.
    if (!block.on[op]) continue;
    bool switches[16];
    for (int k = 0; k < 16; ++k) switches[k] = m_Switches[op][k].IsOn();
    block.settings[op].operation = static_cast<MCrinkletBits::Operation>(op);
    block.settings[op].mask = MCrinkletBits::Mask(switches, width.bits);
    block.settings[op].shift = std::clamp(static_cast<int>(m_Shift[op].m_Value.m_Storage.GetRaw()), -16, 16);
    block.settings[op].rotate = m_Rotate[op].IsOn();
  }
  block.dcBlocker = m_DCBlocker.IsOn();

  // Each channel goes through the whole block before the next one starts. This works because a
  // channel touches only its own delay line and its own output, and the pieces keep the word
  // arrays at a fixed size on the stack.
  for (int c = 0; c < channels; ++c)
    for (int done = 0; done < count;) {
      const int n = PieceLength(count - done);
      ProcessChannel(voice, c, source[c] + done, out[c] + done, n, block, width);
      done += n;
    }
  // Both filters take the whole block after the last piece, low-pass first, so the DC blocker sees
  // what the low-pass leaves.
  if (m_LowPassActive) FilterChannels(m_LowPass, voice.m_LowPassStates.data(), out, channels, count);
  if (block.dcBlocker) FilterChannels(m_DCBlock, voice.m_DCStates.data(), out, channels, count);

  if (agc) voice.m_AGC.ProcessOut(out, count, channels);
}

// Needs 0 < n <= kPiece, the size of the arrays on the stack, which PieceLength ensures. w holds
// the working words and k the control words; k stays unwritten without a control signal and is not
// read then.
void MCrinkletPlugin::ProcessChannel(MVoice& voice, int c, const float* source, float* out, int n, const Block& block,
                                     const MCrinkletBits::Width& width) {
  alignas(64) uint32_t w[kPiece];
  alignas(64) uint32_t k[kPiece];
  const size_t ch = static_cast<size_t>(c);
  if (block.control) {
    alignas(64) float delayed[kPiece];
    // With the side-chain on and no delay, the samples still pass through the line, whose length
    // is then 0.
    voice.m_Delays[ch].ProcessSamples(source, delayed, n);
    MCrinkletBits::Encode(delayed, k, n, width);
  }
  MCrinkletBits::Encode(out, w, n, width);
  // The operations run in index order, each on the result of the one before, while k stays the
  // same and is shifted afresh for each. With 8 bits, w = 0x50 and k = 0x81, XOR on mask 0x80
  // gives 0xD0, and OR on mask 0x01 then gives 0xD1, both without a shift.
  for (int op = 0; op < kOperations; ++op) {
    if (!block.on[op]) continue;
    if (block.control) MCrinkletBits::ApplyVector(w, k, n, block.settings[op], width);
    else MCrinkletBits::ApplySelf(w, n, block.settings[op], width);
  }
  // Even with all four operations off, the trip through words reduces the signal to the chosen
  // width. With 8 bits a sample of 0 becomes 127 and returns as 127 × 2 / 255 - 1, about -0.0039,
  // an offset that the DC blocker can take out.
  MCrinkletBits::Decode(w, out, n, width);
}

// The coefficients in filter are shared, and the history is kept per channel in states, which must
// hold at least channels entries. Input and output are the same arrays.
void MCrinkletPlugin::FilterChannels(MFilter& filter, MFilterState* states, float** out, int channels, int count) {
  // Channels in pairs through the pair chain kernel, their recursions side by side: a chain of
  // this one section gives the bits of the section's own kernel, and the whole block those of
  // its pieces (every piece but the last a multiple of four samples, the last at least eight).
  MFilter* filters[1] = {&filter};
  int c = 0;
  // Five channels run as the pairs 0 with 1 and 2 with 3, and channel 4 is left for the
  // single-channel kernel below.
  for (; c + 1 < channels; c += 2) {
    MFilterState* a[1] = {&states[c]};
    MFilterState* b[1] = {&states[c + 1]};
    MFilterMultiProcessSamples_PointersPairPtr(filters, a, b, 1, out[c], out[c + 1], out[c], out[c + 1], count);
  }
  if (c < channels) MFilterProcessSamplesFloatPtr(filter, states[c], out[c], out[c], count);
}

// ---- Twins and factories -------------------------------------------------------------------------

MCrinkletPluginBasic::~MCrinkletPluginBasic() = default;

// The multiband twin has no bit processing of its own: it names MCrinkletPluginBasic as the module
// to build on, and that class inherits all the processing above.
MCrinkletMBPlugin::MCrinkletMBPlugin(MPluginCreateParams& params) : MAudioPluginMB(params) {
  MModuleMBTwinSettings settings;
  settings.identity = "MCrinkletMB";
  settings.category = "Distortion";
  settings.legacy = "MMultiBandCrinklet";
  // Matches m_InputBusCount of the module, so that the side-chain has a bus here as well.
  settings.inputBuses = 2;
  MInitializeMBTwin<MCrinkletPluginBasic>(*this, settings);
}

MCrinkletMBPlugin::~MCrinkletMBPlugin() = default;

MAudioPlugin& MCrinkletPluginBasicInterface(MPluginCreateParams& params) {
  return MCreateBasicTwin<MCrinkletPluginBasic>(params);
}

MAudioPlugin& MCrinkletMBPluginInterface(MPluginCreateParams& params) {
  return MCreateMBTwin<MCrinkletMBPlugin>(params);
}
