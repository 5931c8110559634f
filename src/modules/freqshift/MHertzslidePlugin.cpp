/*
 * Shifts each channel's spectrum by single-sideband modulation: a phase shifter splits the signal
 * into two parts, which are multiplied by two reads of the shape's table a quarter cycle apart and
 * summed. ProcessBasicPlugin and ProcessVoice turn the parameters into ring lengths and
 * BlockValues, then both hand the audio to ProcessChain. What must survive between blocks (phases,
 * filter states, feedback rings) lives in an MVoice, ownVoice serving the plain path. The scratch
 * lanes, value lanes and table are shared by all voices, so voices must be processed one after
 * another. SetupBasicPlugin sizes these buffers and has to run before any audio.
 */
#include "modules/freqshift/MHertzslidePlugin.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MFilterKernels.h"
#include "dsp/kernels/MOscKernels.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"

namespace {
// Smaller differences and levels count as none: it decides whether feedback and mix need a ramp,
// whether feedback runs at all, and whether the width is exactly 1.
constexpr double kChange = 1e-10;
constexpr double kPreFilterQ = 0.7;
// Samples of the declick after a shape rebuild.
constexpr double kShapeFadeSeconds = 0.005;
}  // namespace

// ---- Voice -----------------------------------------------------------------------------------

void MHertzslidePlugin::MVoice::Setup(MHertzslidePlugin& plugin) {
  // A negative channel count becomes zero; the lists are then empty and ProcessChain returns
  // before touching any of them.
  const size_t n = static_cast<size_t>(std::max(plugin.m_MainChannels, 0));
  phaseShifterStates.assign(n, MPhaseShifter::State{});
  phases.assign(n, 0.0);
  phaseIncrements.assign(n, 0.0);
  preHighPass.resize(n);
  preLowPass.resize(n);
  for (auto& list : preHighPassStates) list.assign(n, MFilterSVFState{});
  for (auto& list : preLowPassStates) list.assign(n, MFilterSVFState{});
  dcHighPassStates.assign(n, MFilterState{});
  // The rings stay while the channel count does, each left silent at one sample as a new
  // one starts: their room is made, and backed, once for the rate, not at every set-up.
  feedbackLines.resize(n);
  // Room for a second of signal in each ring, so the lengths that "Delay" can ask for
  // never allocate on the audio thread. The room is reserved, not cleared: every length
  // change clears what the new length adds before it is read, so a page of the room is
  // written (and becomes resident) only once a length reaches it.
  const int reserve = static_cast<int>(plugin.m_SampleRate > 0 ? plugin.m_SampleRate : 0);
  for (auto& line : feedbackLines) {
    if (reserve > 1) line.Reserve(reserve);
    line.Empty(1);
  }
  // Tells ComputeLineLength that the present length of one sample is only the reset state, not a
  // delay worth keeping.
  linesSet = false;
}

// Clears the signal memory but keeps the phase increments and filter coefficients, so processing
// can resume at the current shift without another UpdateShiftWidth.
void MHertzslidePlugin::MVoice::Restart() {
  std::fill(phaseShifterStates.begin(), phaseShifterStates.end(), MPhaseShifter::State{});
  std::fill(phases.begin(), phases.end(), 0.0);
  for (auto& list : preHighPassStates) std::fill(list.begin(), list.end(), MFilterSVFState{});
  for (auto& list : preLowPassStates) std::fill(list.begin(), list.end(), MFilterSVFState{});
  std::fill(dcHighPassStates.begin(), dcHighPassStates.end(), MFilterState{});
  for (auto& line : feedbackLines) line.Empty(1);
  linesSet = false;
}

// Derives the oscillator increments and both input filters from shift and width. The phases run on
// from where they are, so a change of shift bends the modulators without a jump. Without a valid
// sample rate the old values stay.
void MHertzslidePlugin::MVoice::UpdateShiftWidth(MHertzslidePlugin& plugin, double shift, double width) {
  const double fs = plugin.m_SampleRate;
  const int channels = GetChannelCount();
  if (!(fs > 0)) return;
  // The cube gives fine control near zero and keeps the sign: 0.1 is 10 Hz, 0.5 is 1250 Hz, -1 is
  // -10000 Hz.
  double s = shift * shift * 10000.0 * shift;
  for (int c = 0; c < channels; ++c) {
    // In cycles per sample. A negative increment is raised by whole cycles, which lands on the
    // same table positions: -4800 Hz at 48000 gives -0.1, and stepping by 0.9 reads the same
    // points.
    double increment = s / fs;
    while (increment < 0) increment += 1.0;
    phaseIncrements[c] = increment;
    preHighPass[c].Initialize(MFilterSVFType::HighPass, 0.0, PreHighPassFrequency(s, fs), fs, kPreFilterQ);
    preLowPass[c].Initialize(MFilterSVFType::LowPass, 0.0, PreLowPassFrequency(s, fs), fs, kPreFilterQ);
    // Each further channel takes the previous shift times the width: 100 Hz with width -1 gives
    // 100, -100, 100 and so on.
    s *= width;
  }
  // Channels with equal shifts must also share a phase; otherwise the offset gathered while their
  // widths differed would remain for good.
  if (std::fabs(width - 1.0) < kChange && channels >= 2)
    for (int c = 1; c < channels; ++c) phases[c] = phases[0];
}

// A downward shift would push frequencies below its own size past zero, so they are cut: -100 Hz
// gives a cutoff of 100 Hz. An upward shift needs no cut and lands on the tiny floor, which keeps
// the frequency positive for the filter design.
double MHertzslidePlugin::PreHighPassFrequency(double shift, double fs) {
  return std::min(0.499 * fs, std::max(-shift, 1e-10));
}

// An upward shift would push the top of the band past half the sample rate: 1250 Hz at 48000 gives
// a cutoff of 22750 Hz. For downward shifts the limit of 0.499 times the rate holds, here 23952
// Hz. The floor covers shifts beyond half the rate.
double MHertzslidePlugin::PreLowPassFrequency(double shift, double fs) {
  return std::max(std::min(0.499 * fs, 0.5 * fs - shift), 1e-10);
}

// ---- Construction and parameters ------------------------------------------------------------

MHertzslidePlugin::MHertzslidePlugin(MPluginCreateParams& params) : MAudioPlugin(params) {
  InitializePluginID("MHertzslide", "Modulation");
  // No oversampling setting for this module.
  m_Features.m_RegisterOversampling = false;
  // The shift's range is set here, not through SetRange as for the other parameters;
  // InitializePluginFeatures later stores only its value and origin.
  m_Shift.m_Value.m_Minimum = -1;
  m_Shift.m_Value.m_Maximum = 1;
  m_Shift.m_Value.m_Default = 0;
  m_Shift.m_Value.m_Step = 0.0005;
  m_Shift.m_Value.m_MaximumStep = 0.005;
  shapeParameters.Bind(shape);
}

MHertzslidePlugin::~MHertzslidePlugin() = default;

bool MHertzslidePlugin::IsParameterModulationOn() const {
  return m_InstrumentSettings && m_InstrumentSettings->m_ModulationManager;
}

namespace {
// The limits are written before OnRangeChanged, which has to see both, and the value is stored
// last, once the range stands.
template <class P>
void SetRange(P& parameter, double minimum, double maximum, double value) {
  parameter.m_Value.m_Minimum = minimum;
  parameter.m_Value.m_Maximum = maximum;
  parameter.m_Value.OnRangeChanged();
  parameter.m_Value.m_Default = value;
  parameter.m_Value.m_Storage.Set(value);
}
}  // namespace

void MHertzslidePlugin::InitializePluginFeatures() {
  MAudioPlugin::InitializePluginFeatures();

  SetRange(m_DryWet, 0, 1, 1);
  m_DryWet.SetD(this, "Dry/Wet", "DryWet",
                "<name>Depth</name> determines how powerful the effect is, thus this is the ratio between dry and "
                "wet signals.");
  m_DryWet.SetFlag(MParameter::kAnyChangeNotification, false);

  m_Shift.m_Value.m_Storage.Set(0.0);
  m_Shift.m_Value.m_Origin = 0.5;
  m_Shift.SetD(this, "Shift", "Shift",
               "<name>Shift</name> defines the amount by which each frequency is shifted. The more you move each "
               "frequency, the more they will lose harmonic relationship and start sounding dirty and distorted.");

  SetRange(m_Width, -2, 2, 1);
  m_Width.m_Value.m_Origin = 0.5;
  m_Width.SetD(this, "Width", "Width",
               "<name>Width</name> controls the frequency shift between channels. It is applied as multiplicative "
               "coefficient, which means that if first channel is shifted by S, then second channel is shifted by "
               "S*Width. If you are using a multichannel setup, then the next channel will be S*Width*Width etc. For "
               "example, if you set shift to 100Hz and width to -100% in stereo setup, then left channel is shifted "
               "by +100Hz and right one by -100Hz. Any value other than 100% makes each channel shifted by a "
               "different amount, which can provide more sound width.");
  m_Width.SetPresentationColor(0xff7d7f00u);

  SetRange(m_Feedback, 0, 0.99, 0);
  m_Feedback.SetD(this, "Feedback", "Feedback",
                  "<name>Feedback</name> controls how much of the output signal is sent back with some delay. As a "
                  "result such signal is shifted every time it is fed back. This results in sequences with a "
                  "constantly changing spectrum.");
  m_Feedback.SetFlag(MParameter::kAnyChangeNotification, false);
  m_Feedback.SetPresentationColor(0xff00007fu);

  SetRange(m_Delay, 0, 1, 0.01);
  m_Delay.SetD(this, "Delay", "FeedbackDelay",
               "<name>Delay</name> determines the feedback delay. You can also use synchronization below to make "
               "the delay adjust dynamically to the song's tempo.");
  m_Delay.SetPresentationColor(0xff00007fu);

  m_Character.SetE(this, "Character", "Character",
                   "<name>Character</name> controls a filtering system used in the plugin and determines the output "
                   "sound character. There is no comparison in sound quality, you have to choose the one you like "
                   "for any particular audio.",
                   MPhaseShifterCharacter::Clean);
  m_Character.m_OnProcessing.Add(this, &MHertzslidePlugin::OnUpdateCharacter);
  m_Character.m_OnActualise.Add(this, &MHertzslidePlugin::OnUpdateCharacter);

  m_Prefiltering.SetB(this, "Prefiltering", "Prefiltering",
                      "<name>Prefiltering</name> enables the input filter, which removes those frequencies which "
                      "cannot be shifted, because they are too high or too low to be represented and reproducted. If "
                      "these frequencies are not removed using this filter, they will present themselves as "
                      "aliasing, which may or may not be desired. For cleaner results you should keep the filter "
                      "enabled.",
                      1, MParameterButtonType::kDefault, 0);
  m_Prefiltering.SetFlag(MParameter::kAnyChangeNotification, false);

  hostSync.m_Flags = MAudioPluginHostSync::kCountLater;
  hostSync.InitParameters(this);

  // Modulation is enabled only where the instrument settings supply a manager. Without one,
  // m_Reserved is set up instead, so the two cases differ in their parameters.
  if (IsParameterModulationOn()) {
    MModulationManager* manager = m_InstrumentSettings->m_ModulationManager;
    m_DryWet.EnableModulation(manager);
    m_Shift.EnableModulation(manager);
    m_Width.EnableModulation(manager);
    m_Feedback.EnableModulation(manager);
    m_Delay.EnableModulation(manager);
  } else {
    SetRange(m_Reserved, 0, 1, 0);
    m_Reserved.SetD(this, "Reserved", "Reserved", "Reserved");
  }

  // The shape's parameters come last, registered through the extension list; the shape
  // stores their values itself.
  shapeParameters.Create(*this, shape, MStringT<60>("Shape"), 1);
}

// Only leaves a mark; ApplyCharacter does the work when AnyChangeNotify next runs, in the voice
// path at the start of ProcessVoicesBefore.
void MHertzslidePlugin::OnUpdateCharacter(MOnNotifyParams&) { MarkPendingChange(); }

void MHertzslidePlugin::ApplyCharacter() {
  const int character = static_cast<int>(m_Character.m_Value.m_Storage.GetRaw());
  // AnyChangeNotify comes here for changes of other parameters too, so the phase shifter is
  // initialized again only when the character differs.
  if (character == m_AppliedCharacter) return;
  phaseShifter.Initialize(static_cast<MPhaseShifterCharacter::Enum>(character));
  m_AppliedCharacter = character;
}

// ---- Set-up and notifications ---------------------------------------------------------------

void MHertzslidePlugin::ResetBasicPlugin() {
  MAudioPlugin::ResetBasicPlugin();
  ownVoice.Restart();
  // The ramps' starting points are moved to the current values, so the first block after a reset
  // does not glide from an old setting.
  m_LastFeedback = m_Feedback.GetProcessing();
  m_LastDryWet = m_DryWet.GetProcessing();
}

void MHertzslidePlugin::SetupBasicPlugin() {
  // Existing voices were sized for the earlier channel count and rate; they go first, and
  // CreateVoice sets up new ones.
  DestroyVoices();
  shape.m_Synchronizer = &GetProcessingLock();
  shape.PrepareSmoothing();  // the room and transform its renders in a block use
  dcHighPass.Initialize(MFilterType::HighPass, 0.0, 10.0, m_SampleRate > 0 ? m_SampleRate : 44100.0,
                        0.7071067811865476);
  ownVoice.Setup(*this);
  // At 48000 this is 240 samples; without a valid rate the fade is one sample, never zero.
  const int fade = std::max(1, static_cast<int>(std::lrint(kShapeFadeSeconds * (m_SampleRate > 0 ? m_SampleRate : 0))));
  ownVoice.shapeCrossFade.SetChannelCount(ownVoice.GetChannelCount(), fade);
  // No character has the value -1 as its applied state, so the following call initializes the
  // phase shifter even if the setting has not changed.
  m_AppliedCharacter = -1;
  ApplyCharacter();
  // The engine brings the maximum block up to date only after this hook: a set-up that
  // lowers the channel count may raise it, so the larger of the two serves (oversampled).
  m_ScratchLength = std::max({m_MaxBlockSize, m_PreferredMaxBlockSize, 1}) * std::max(1, GetOversamplingFactor());
  // Four lanes of m_ScratchLength floats, which ProcessChain splits into delayed, cosine, sine and
  // dry.
  m_Scratch.assign(static_cast<size_t>(m_ScratchLength) * 4, 0.0f);
  // Byte size of the three double lanes (mix, shift, width) and so the offset of the two float
  // lanes behind them (feedback, delay). A length of 512 gives 12288 bytes of doubles and 4096 of
  // floats. With the doubles first, both parts stay aligned.
  const long long doubles = static_cast<long long>(m_ScratchLength) * 3 * static_cast<long long>(sizeof(double));
  m_VoiceValueRoom.Reserve(doubles + static_cast<long long>(m_ScratchLength) * 2 * static_cast<long long>(sizeof(float)));
  m_VoiceValues = reinterpret_cast<double*>(m_VoiceValueRoom.Get());
  m_VoiceValuesF = reinterpret_cast<float*>(m_VoiceValueRoom.Get() + doubles);
  m_LastFeedback = m_Feedback.GetProcessing();
  m_LastDryWet = m_DryWet.GetProcessing();
}

void MHertzslidePlugin::PopulateProcessingRooms() {
  // "Delay" reaches every length of the rings' room, and any shape change renders.
  for (const auto& line : ownVoice.feedbackLines) line.Populate();
  shape.PopulateRenderRoom();
}

void MHertzslidePlugin::AnyChangeNotify() {
  ApplyCharacter();
  ownVoice.UpdateShiftWidth(*this, m_Shift.GetProcessing(), m_Width.GetProcessing());
  hostSync.Update();
}

void MHertzslidePlugin::Store(MXmlStore& store) {
  MAudioPlugin::Store(store);
  MXmlItem* sub = store.m_Item->GetSubItem(MStringT<60>("Shape"));
  MXmlStore shapeStore(store, sub);
  shape.Store(shapeStore);
}

// After the input stops, the next repeat can lie a whole ring behind it, so silence shorter than
// the ring does not prove that the sound has ended.
int MHertzslidePlugin::GetSilenceDetectionSamples() {
  if (ownVoice.feedbackLines.empty()) return 0;
  return ownVoice.feedbackLines[0].GetCount();
}

// Returns the ring length in samples for one voice. Synchronized, it is half of what hostSync
// reports. If that is 1 or less, the voice keeps its current length, or starts with 10 ms if none
// was set since the reset.
int MHertzslidePlugin::ComputeLineLength(const MVoice& voice, double delay) {
  const double fs = m_SampleRate;
  if (hostSync.IsEnabled()) {
    const int n = hostSync.ProcessNoPhase(m_MIDIState, fs);
    if (n > 1) return n / 2;
    const int current = voice.linesSet && !voice.feedbackLines.empty() ? voice.feedbackLines[0].GetCount() : 0;
    return current > 0 ? current : static_cast<int>(0.01 * fs);
  }
  const double samples = fs * delay;
  // 0.01 s at 48000 gives 480. Anything below one sample, and NaN, which fails the comparison,
  // gives 1; the upper bound keeps the conversion to int defined.
  return samples >= 1 ? static_cast<int>(std::min(samples, 2147483647.0)) : 1;
}

// ---- Processing ------------------------------------------------------------------------------

void MHertzslidePlugin::ProcessBasicPlugin(float** in, float** out, int count) {
  if (count <= 0) return;
  // The shape renders in its own room, and only when its lock is free: a block never waits
  // for an editor's preview, and a busy lock keeps the request for the next block.
  m_ShapeRebuilt = shape.RenderIfRequested();
  const int length = ComputeLineLength(ownVoice, m_Delay.GetProcessing());
  // Every ring gets the same length, which lets ProcessChain take the first one's count for all
  // channels.
  for (auto& line : ownVoice.feedbackLines) line.SetCount(length);
  ownVoice.linesSet = true;

  BlockValues values;
  const double f = m_Feedback.GetProcessing();
  bool feedbackChanges = false;
  // A changed feedback glides from the last block's value: 0.2 to 0.6 over 400 samples steps by
  // 0.001 and ends at 0.599, and the next block starts at 0.6.
  if (std::fabs(f - m_LastFeedback) >= kChange) {
    values.feedbackStart = static_cast<float>(m_LastFeedback);
    values.feedbackStep = static_cast<float>((f - m_LastFeedback) / count);
    m_LastFeedback = f;
    feedbackChanges = true;
  } else {
    values.feedbackStart = static_cast<float>(f);
    values.feedbackStep = 0.0f;
  }
  const double mix = m_DryWet.GetProcessing();
  if (std::fabs(mix - m_LastDryWet) >= kChange) {
    values.mixStart = m_LastDryWet;
    values.mixStep = (mix - m_LastDryWet) / count;
    m_LastDryWet = mix;
  } else {
    values.mixStart = mix;
    values.mixStep = 0;
  }
  // A ramp counts as active even when it starts at zero, or a feedback being turned up would be
  // missed for a whole block.
  values.feedbackActive = feedbackChanges || std::fabs(values.feedbackStart) >= kChange;
  if (m_ShapeRebuilt) ownVoice.shapeCrossFade.Trigger();
  ProcessChain(ownVoice, in, out, count, values, [](int) {});
  if (shape.m_InterpolateShapeChanges) ownVoice.shapeCrossFade.Process(out, count);
}

// Runs the whole signal path for one voice in sub-blocks. onSubBlock is called with each start
// position before the ring length and increments are read, so it may change them. in and out may
// be the same buffers.
template <class OnSubBlock>
void MHertzslidePlugin::ProcessChain(MVoice& voice, float** in, float** out, int count, const BlockValues& values,
                                     OnSubBlock&& onSubBlock) {
  const int channels = std::min(voice.GetChannelCount(), m_MainChannels);
  assert(m_ScratchLength > 0 && count <= m_ScratchLength);
  if (m_ScratchLength <= 0 || channels <= 0) return;
  float* delayed = m_Scratch.data();
  float* cosine = delayed + m_ScratchLength;
  float* sine = cosine + m_ScratchLength;
  float* dry = sine + m_ScratchLength;
  const bool prefilter = m_Prefiltering.IsOn();
  const MOscillatorInterpolator& table = shape.m_Interpolator;
  m_LastSubBlocks = 0;

  for (int p = 0; p < count;) {
    onSubBlock(p);
    const int lineLength = voice.feedbackLines.empty() ? 1 : std::max(voice.feedbackLines[0].GetCount(), 1);
    int n = count - p;
    // Feedback reads a sub-block from the ring before its own output is written there, so it can't
    // be longer than the ring: 1024 samples with a ring of 480 run as 480, 480 and 64. Without
    // feedback nothing is read back and the limit falls away.
    if (values.feedbackActive) n = std::min(n, std::min(lineLength, std::max(values.maxSubBlock, 1)));
    n = std::min(n, m_ScratchLength);
    // The ramp is counted from the start of the block, not of the sub-block, so it continues
    // unbroken across the splits.
    const float gainStart = values.feedbackStart + static_cast<float>(p) * values.feedbackStep;
    for (int c = 0; c < channels; ++c) {
      const float* x = in[c] + p;
      float* y = out[c] + p;
      // The dry signal is kept aside before anything writes the output, which may be the input.
      std::memcpy(dry, x, sizeof(float) * static_cast<size_t>(n));
      if (y != x) std::memcpy(y, x, sizeof(float) * static_cast<size_t>(n));
      MEchotrail<float>& line = voice.feedbackLines[c];
      if (values.feedbackActive) {
        // Only copies from the ring; its position moves later, in ProcessSamples. As n is at most
        // the ring size, no sample is read twice.
        const float* ring = line.GetData();
        const int size = line.GetCount();
        int position = line.GetPosition();
        for (int i = 0; i < n; ++i) {
          delayed[i] = ring[position];
          if (++position == size) position = 0;
        }
        // Per-sample gains of a modulated voice come first, then a constant gain, then the ramp.
        // The echo joins ahead of the filters and the shifter, so each round shifts it again: 1000
        // Hz shifted by 100 returns as 1100, 1200, 1300.
        if (values.feedback) {
          const float* gain = values.feedback + p;
          for (int i = 0; i < n; ++i) y[i] += delayed[i] * gain[i];
        } else if (std::fabs(values.feedbackStep) < kChange) {
          if (std::fabs(values.feedbackStart) >= kChange) MArray_MultiplyAdd_FloatPtr(y, delayed, n, gainStart);
        } else {
          MArray_MultiplyAddIncreasing_FloatPtr(y, delayed, n, gainStart, values.feedbackStep);
        }
      }
      // Four passes in a row share one set of coefficients per channel, but each pass needs its
      // own state, or the passes would corrupt each other's memory.
      if (prefilter) {
        for (int k = 0; k < 4; ++k)
          MFilterSVFProcessSamplesFloatPtr(voice.preHighPass[c], voice.preHighPassStates[k][c], y, y, n);
        for (int k = 0; k < 4; ++k)
          MFilterSVFProcessSamplesFloatPtr(voice.preLowPass[c], voice.preLowPassStates[k][c], y, y, n);
        MFilterProcessSamplesFloatPtr(dcHighPass, voice.dcHighPassStates[c], y, y, n);
      }
      // The echo has already been added to y, so its lane is free to take the second of the two
      // signals.
      phaseShifter.Process(voice.phaseShifterStates[c], y, delayed, n);
      const double increment = voice.phaseIncrements[c];
      // The result is dropped on purpose: both reads must start from the same phase, and only the
      // second one moves it on. Storing both would advance the oscillator twice per sub-block.
      MOsc_GetFrom01Ptr(table, cosine, voice.phases[c] + 0.25, increment, n);
      voice.phases[c] = MOsc_GetFrom01Ptr(table, sine, voice.phases[c], increment, n);
      for (int i = 0; i < n; ++i) {
        const float wet = y[i] * cosine[i] + delayed[i] * sine[i];
        // The blend is dry plus the difference times m: dry 0.5, wet -0.1 and m 0.25 give 0.35.
        const double m = values.mix ? values.mix[p + i] : values.mixStart + static_cast<double>(p + i) * values.mixStep;
        y[i] = static_cast<float>((static_cast<double>(wet) - dry[i]) * m + dry[i]);
        // The ring receives the wet signal before the dry/wet blend, so the mix does not alter the
        // repeats. The cosine lane can be reused because its sample was read just above.
        cosine[i] = ClampForLine(wet);
      }
      // Runs even with feedback off, so the ring holds recent signal when feedback is turned up.
      // What lands in sine is not used; the next channel overwrites it.
      line.ProcessSamples(cosine, sine, n);
    }
    p += n;
    ++m_LastSubBlocks;
  }
}

// ---- Voices ------------------------------------------------------------------------------------

int MHertzslidePlugin::AllocateVoice(MVoiceData* memory) {
  if (memory) new (memory) MVoice();
  return static_cast<int>(sizeof(MVoice));
}

bool MHertzslidePlugin::CreateVoice(const MVoiceInfo&, MVoiceData* voice) {
  MVoice& v = *static_cast<MVoice*>(voice);
  v.Setup(*this);
  return true;
}

// Runs once per block ahead of the voices: pending changes and a new shape are taken here, so all
// voices of the block use the same table and character, and the parameters are prepared before
// VoiceValues reads them.
void MHertzslidePlugin::ProcessVoicesBefore(int) {
  if (TakePendingChange()) AnyChangeNotify();
  shape.RenderIfRequested();
  m_DryWet.PrepareVoicedBlock();
  m_Shift.PrepareVoicedBlock();
  m_Width.PrepareVoicedBlock();
  m_Feedback.PrepareVoicedBlock();
  m_Delay.PrepareVoicedBlock();
}

namespace {
// A parameter of the voice path: per-sample values when it is modulated and not constant
// for the block, else one value (the modulated one when it is modulated).
template <class P, class T>
const T* VoiceValues(const P& parameter, const MVoiceInfo& info, int count, T* block, double& single) {
  // A null result tells the caller to use single throughout; otherwise single is the block's first
  // value and serves the setup at position 0.
  if (parameter.m_ModulationProcessor && !parameter.m_BlockConstant) {
    parameter.GetDVoicedModulated(info, count, block);
    single = static_cast<double>(block[0]);
    return block;
  }
  single = parameter.GetDVoicedConstant(info, 0);
  return nullptr;
}
}  // namespace

int MHertzslidePlugin::ProcessVoice(const MVoiceInfo& info, MVoiceData* data, float** in, float** out, int count,
                                    char) {
  if (count <= 0 || !data || m_ScratchLength <= 0) return 0;
  assert(count <= m_ScratchLength);
  count = std::min(count, m_ScratchLength);
  MVoice& voice = *static_cast<MVoice*>(data);
  const size_t stride = static_cast<size_t>(m_ScratchLength);
  double mix, shift, width, feedback, delay;
  // Each parameter has its own lane, since all five arrays are still being read while ProcessChain
  // runs.
  const double* mixValues = VoiceValues(m_DryWet, info, count, m_VoiceValues, mix);
  const double* shiftValues = VoiceValues(m_Shift, info, count, m_VoiceValues + stride, shift);
  const double* widthValues = VoiceValues(m_Width, info, count, m_VoiceValues + 2 * stride, width);
  const float* feedbackValues = VoiceValues(m_Feedback, info, count, m_VoiceValuesF, feedback);
  const float* delayValues = VoiceValues(m_Delay, info, count, m_VoiceValuesF + stride, delay);

  auto setLines = [&](double seconds) {
    // Passing through float makes a constant delay give the same length as an equal value in the
    // float lane. Float 0.01 lies just under 0.01, so at 48000 it gives 479 samples.
    const int length = ComputeLineLength(voice, static_cast<float>(seconds));
    for (auto& line : voice.feedbackLines) line.SetCount(length);
    voice.linesSet = true;
  };
  setLines(delay);
  voice.UpdateShiftWidth(*this, shift, width);

  BlockValues values;
  values.mixStart = mix;
  values.mix = mixValues;
  values.feedbackStart = static_cast<float>(feedback);
  values.feedback = feedbackValues;
  // Modulated gains may rise from zero at any sample, so their presence alone keeps the feedback
  // running.
  values.feedbackActive = feedbackValues || std::fabs(values.feedbackStart) >= kChange;
  // A modulated delay moves in steps of the modulation's update interval (at least one sample).
  if (delayValues) values.maxSubBlock = std::max(m_InstrumentSettings ? m_InstrumentSettings->m_VoiceStep : 1, 1);
  const bool followShift = shiftValues || widthValues;
  // Position 0 is skipped because the calls above already applied the first values. Later shift
  // and width values are picked up where a sub-block starts, so the sub-block length sets how
  // finely they follow.
  ProcessChain(voice, in, out, count, values, [&](int p) {
    if (p == 0) return;
    if (delayValues) setLines(delayValues[p]);
    if (followShift)
      voice.UpdateShiftWidth(*this, shiftValues ? shiftValues[p] : shift, widthValues ? widthValues[p] : width);
  });
  return 0;
}

// ---- Band instance ---------------------------------------------------------------------------

MHertzslidePluginBasic::MHertzslidePluginBasic(MPluginCreateParams& params) : MHertzslidePlugin(params) {
  // Set after the base constructor, so the flag is not yet there while MHertzslidePlugin is being
  // constructed.
  m_Features.m_BandInstance = true;
}

MHertzslidePluginBasic::~MHertzslidePluginBasic() = default;

MAudioPlugin& MHertzslidePluginBasicInterface(MPluginCreateParams& params) {
  return *new MHertzslidePluginBasic(params);
}
