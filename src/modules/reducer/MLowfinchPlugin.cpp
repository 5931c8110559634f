/*
 * Lowers bit depth and sample rate on the main channels, either once for the module or once per
 * voice. Both roads write the gained input to out, reduce it there in place, then apply output
 * gain and the dry/wet mix against in. ReducePiece does the work and takes two value pairs, bits
 * with width and rate with width, each pair holding one value for the block or one per sample. The
 * sample-rate history lives in an MVoice, which needs Setup first: with an empty state list
 * ReducePiece returns before either stage.
 */
#include "modules/reducer/MLowfinchPlugin.h"

#include <algorithm>
#include <cmath>

#include "dsp/kernels/MArrayKernels.h"
#include "gui/core/MControl.h"
#include "modules/MModuleTwins.h"
#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vForce.h"
#include "platform/ipp/ipps.h"
#include "plugin/MModuleFactories.h"

namespace {

// Powers of two are computed as 2^x = exp(x·ln 2) with the vector exp. The vDSP scalar multiply
// takes its factor by address, so both signs exist as named constants.
constexpr double kLn2 = 0.6931471805599453;
constexpr double kMinusLn2 = -0.6931471805599453;

// The limits go in first, each followed by its own range notification, so the default and the
// stored value are set against the final range.
template <class P>
void SetRange(P& parameter, double minimum, double maximum, double value) {
  parameter.m_Value.m_Minimum = minimum;
  parameter.m_Value.OnRangeChanged();
  parameter.m_Value.m_Maximum = maximum;
  parameter.m_Value.OnRangeChanged();
  parameter.m_Value.m_Default = value;
  parameter.m_Value.m_Storage.Set(value);
}

// The step m = 2^bits (bits raised to at least 1) and r = 1/m of n positions, the width
// added (sign +1) or subtracted (-1).
void BitSteps(const float* bits, const float* width, int n, int sign, double* m, double* r) {
  // With bits 8 and width 2, sign +1 gives m = 2^10 = 1024 and sign -1 gives m = 2^6 = 64.
  vDSP_vspdp(bits, 1, m, 1, static_cast<vDSP_Length>(n));
  if (sign > 0) MArray_AddAndConvertDouble_FloatPtr(m, width, n);
  else MArray_SubtractAndConvertDouble_FloatPtr(m, width, n);
  // The floor acts on the exponent after the width is applied: bits 1 with width -4 would be -3
  // and is raised to 1, so m never falls below 2. There is no upper limit here, and bits 16 with
  // width 4 gives 2^20.
  ippsThreshold_LT_64f_I(m, n, 1.0);
  vDSP_vsmulD(m, 1, &kLn2, m, 1, static_cast<vDSP_Length>(n));
  vvexp(m, m, &n);
  vvrec(r, m, &n);
}

// A length of 0 writes nothing, which ProcessVoice relies on when it fills the n - 1 entries after
// the first in a piece of one sample.
void Fill(float* out, int n, float value) { vDSP_vfill(&value, out, 1, static_cast<vDSP_Length>(n)); }
void Fill(double* out, int n, double value) { vDSP_vfillD(&value, out, 1, static_cast<vDSP_Length>(n)); }

}  // namespace

// ---- Voice ---------------------------------------------------------------------------------------

void MLowfinchPlugin::MVoice::Setup(MLowfinchPlugin& module) {
  // Clearing first lets the same record be set up again for another channel count; a negative
  // count gives an empty list.
  m_States.Clear(0, 0);
  m_States.AddMultiple(std::max(module.m_MainChannels, 0), MPrevState{});
}

void MLowfinchPlugin::MVoice::Restart() {
  for (int c = 0; c < m_States.GetCount(); ++c) m_States[c] = MPrevState{};
}

// ---- Construction and parameters -----------------------------------------------------------------

MLowfinchPlugin::MLowfinchPlugin(MPluginCreateParams& params) : MZQV_ModuleWithPitchPanelPlugin(params) {
  InitializePluginID("MLowfinch", "Distortion");
  m_Features.m_MultiParameterCount = 4;
  m_Features.m_AGCOffered = true;
  m_Features.m_LimiterOffered = false;
}

MLowfinchPlugin::~MLowfinchPlugin() = default;

void MLowfinchPlugin::InitializePluginFeatures() {
  MAudioPlugin::InitializePluginFeatures();
  MModulationManager* manager = m_InstrumentSettings ? m_InstrumentSettings->m_ModulationManager : nullptr;
  // Modulation is enabled on the parameters, and the pitch panel created, in the per-voice mode
  // only. In the other mode the parameters keep their plain values and IsPitchFollow stays false.
  const bool voiced = m_Features.m_PerVoiceModulation;

  SetRange(m_GainIn, -24, 24, 0);
  m_GainIn.SetD(this, "Input gain", "GainIn",
                "<name>Input gain</name> defines the power modification applied to the input signal.");
  m_GainIn.SetAlternativeNameOnly("Input");
  m_GainIn.SetFlag(MParameter::kAlternativeName, true);
  if (voiced) m_GainIn.EnableModulation(manager);

  SetRange(m_GainOut, -24, 24, 0);
  m_GainOut.SetD(this, "Output gain", "GainOut",
                 "<name>Output gain</name> defines the power modification applied to the output signal.");
  m_GainOut.SetAlternativeNameOnly("Output");
  m_GainOut.SetFlag(MParameter::kAlternativeName, true);
  if (voiced) m_GainOut.EnableModulation(manager);

  SetRange(m_DryWet, 0, 1, 1);
  m_DryWet.SetD(this, "Dry/Wet", "DryWet",
                "<name>Dry/Wet</name> defines ratio between dry and wet signals. 100% means fully processed, 0% means "
                "no processing at all.");
  if (voiced) m_DryWet.EnableModulation(manager);

  m_BitReduction.SetG(this, "Bit reduction", "BitReduction", "", 0, 1);

  SetRange(m_Bits, 1, 16, 16);
  m_Bits.SetD(this, "Bits", "Bits",
              "<name>Bits</name> defines the number of bits represented in each sample. The fewer bits, the more "
              "lo-fi the sound becomes.");
  if (voiced) m_Bits.EnableModulation(manager);

  SetRange(m_BitsWidth, -4, 4, 0);
  m_BitsWidth.SetD(this, "Width", "BitsWidth",
                   "<name>Width</name> lets you apply different bit reduction to different channels, producing a "
                   "stereo expansion effect.");
  if (voiced) m_BitsWidth.EnableModulation(manager);

  m_RateReduction.SetG(this, "Sample rate reduction", "SampleRateReduction", "", 0, 1);

  SetRange(m_Rate, 20, 48000, 48000);
  m_Rate.SetD(this, "Sample rate", "SampleRate",
              "<name>Sample rate</name> defines the sampling rate to which the audio is converted. The lower the "
              "rate, the more lo-fi the sound becomes.");
  if (voiced) m_Rate.EnableModulation(manager);

  SetRange(m_RateWidth, -1, 1, 0);
  m_RateWidth.SetD(this, "Width", "SampleRateWidth",
                   "<name>Width</name> lets you apply different reduction to different channels, producing a stereo "
                   "expansion effect.");
  if (voiced) m_RateWidth.EnableModulation(manager);

  if (voiced) {
    // Comes after the module's own parameters are registered, so the panel's parameters follow
    // them. The lines below then override what the panel set up, so they must stay after this
    // call.
    CreatePitchPanel();
    // The panel's switch is pitch follow, off by default.
    m_PitchGroup.m_GroupFlags = static_cast<uint16_t>(m_PitchGroup.m_GroupFlags | MParameterGroup::kOwnSwitch);
    m_PitchGroup.SetFlag(MParameter::kDiscrete, true);
    m_PitchGroup.m_Default = 0;
    m_PitchGroup.m_Storage.Set(0);
    m_PitchGroup.m_OnActualise.Add(this, &MLowfinchPlugin::OnEnablePitchFollow);
    m_Octaves.m_Value.m_Default = 2;
    m_Octaves.m_Value.m_Storage.Set(std::clamp(2, static_cast<int>(m_Octaves.m_Value.m_Minimum),
                                               static_cast<int>(m_Octaves.m_Value.m_Maximum)));
  }
  SetAnyChangeNotifyToAll(false);
}

void MLowfinchPlugin::Store(MXmlStore& store) {
  MAudioPlugin::Store(store);
  // The switch has just been read, so the enabled flag is derived from it again here; saving
  // changes no flag.
  if (!store.IsSaving() && m_Features.m_PerVoiceModulation && HasPitchPanel())
    m_Rate.SetFlag(MParameter::kEnabled, !m_PitchGroup.IsOn());
}

void MLowfinchPlugin::OnEnablePitchFollow(MOnNotifyParams&) {
  if (m_Features.m_PerVoiceModulation) m_Rate.SetFlag(MParameter::kEnabled, !m_PitchGroup.IsOn());
  // With no editor open there is nothing to rebuild, and the flag alone carries the change.
  if (MControl* editor = GetEditorWindow()) editor->Initialize();
}

// ---- Set-up and voices -----------------------------------------------------------------------------

void MLowfinchPlugin::SetupBasicPlugin() {
  // Existing voices hold one state per channel of the earlier set-up, so they go before the own
  // voice is rebuilt. New ones get their states from CreateVoice, using the channel count of that
  // moment.
  DestroyVoices();
  m_Voice.Setup(*this);
}

void MLowfinchPlugin::ResetBasicPlugin() {
  MAudioPlugin::ResetBasicPlugin();
  m_Voice.Restart();
}

// At 48000 Hz this is 2400 samples, the same length as one period of the lowest "Sample rate", 20
// Hz, with the width at 0.
int MLowfinchPlugin::GetTailSamples() { return static_cast<int>(std::lround(m_SampleRate * 0.05)); }

int MLowfinchPlugin::AllocateVoice(MVoiceData* memory) {
  // A null pointer asks for the size only. With memory, the voice is constructed in place but has
  // no states yet; CreateVoice adds them through Setup.
  if (memory) new (memory) MVoice();
  return static_cast<int>(sizeof(MVoice));
}

bool MLowfinchPlugin::CreateVoice(const MVoiceInfo&, MVoiceData* voice) {
  static_cast<MVoice*>(voice)->Setup(*this);
  return true;
}

void MLowfinchPlugin::ProcessVoicesBefore(int count) {
  // The base handles a pending change and prepares Semitones and Cents; the module's seven own
  // parameters follow.
  MZQV_ModuleWithPitchPanelPlugin::ProcessVoicesBefore(count);
  m_GainIn.PrepareVoicedBlock();
  m_GainOut.PrepareVoicedBlock();
  m_DryWet.PrepareVoicedBlock();
  m_Bits.PrepareVoicedBlock();
  m_BitsWidth.PrepareVoicedBlock();
  m_Rate.PrepareVoicedBlock();
  m_RateWidth.PrepareVoicedBlock();
}

// ---- Processing -------------------------------------------------------------------------------------

void MLowfinchPlugin::ProcessBasicPlugin(float** in, float** out, int count) {
  if (count <= 0) return;
  // Without input the output is silenced instead of keeping old buffer contents. The own voice's
  // state does not advance in that case.
  if (!in) {
    ZeroDestination(out, count);
    return;
  }
  // This step moves the signal from in to out; the reducer and the output gain then work on out
  // alone. The dry/wet step at the end takes in as its dry side, so the dry signal does not carry
  // the input gain.
  ProcessGain(m_GainIn, in, out, count, 1.0, 0);
  const float bits = static_cast<float>(m_Bits.GetProcessing());
  const float bitsWidth = static_cast<float>(m_BitsWidth.GetProcessing());
  const double rate = m_Rate.GetProcessing();
  const double rateWidth = m_RateWidth.GetProcessing();
  ProcessReducer(m_Voice, out, count, &bits, &bitsWidth, kSingle, &rate, &rateWidth, kSingle);
  ProcessGain(m_GainOut, out, count, 1.0);
  ProcessDryWet(m_DryWet, in, out, count, 0);
}

int MLowfinchPlugin::ProcessVoice(const MVoiceInfo& info, MVoiceData* data, float** in, float** out, int count, char) {
  if (count <= 0 || !data) return 0;
  if (!in) {
    ZeroDestination(out, count);
    return 0;
  }
  MVoice& voice = *static_cast<MVoice*>(data);
  ProcessVoiceGain(info, m_GainIn, in, out, count, 1.0f, 2147483647);

  using Instrument = MAudioPluginInstrument;
  const bool bitsVary = Instrument::IsVoiceModulated(m_Bits);
  const bool bitsWidthVary = Instrument::IsVoiceModulated(m_BitsWidth);
  // Bits and width share one form, so as soon as one of them is modulated both need a value per
  // sample. The rate pair below follows the same rule.
  const bool bitsPerSample = bitsVary || bitsWidthVary;
  const bool follow = m_Features.m_PerVoiceModulation && IsPitchFollow();
  // While the rate follows the pitch, modulation of "Sample rate" itself is ignored; modulation of
  // its width still counts.
  const bool rateVary = !follow && Instrument::IsVoiceModulated(m_Rate);
  const bool rateWidthVary = Instrument::IsVoiceModulated(m_RateWidth);
  const bool pitchVary =
      follow && Instrument::GeneratePitchArrayInterpolated(info, m_PitchMode, m_Octaves, m_Semitones, m_Cents);
  const bool ratePerSample = rateVary || rateWidthVary || pitchVary;

  // The single values: a modulated one mapped through its processor for this voice.
  const float bits0 = static_cast<float>(m_Bits.GetDVoicedConstant(info, 0));
  const float bitsWidth0 = static_cast<float>(m_BitsWidth.GetDVoicedConstant(info, 0));
  // Stays 0 only when the pitch varies within the block; the piece loop then takes the rates from
  // the pitch array and rate0 is not used.
  double rate0 = 0;
  if (follow && !pitchVary)
    Instrument::GeneratePitchArray(info, &rate0, 0, 1, 1, m_PitchMode, m_Octaves, m_Semitones, m_Cents, 1);
  else if (!follow)
    rate0 = m_Rate.GetDVoicedConstant(info, 0);
  const double rateWidth0 = m_RateWidth.GetDVoicedConstant(info, 0);

  // Nothing varies within the block, so one call with single values covers its whole length.
  if (!bitsPerSample && !ratePerSample) {
    ProcessReducer(voice, out, count, &bits0, &bitsWidth0, kSingle, &rate0, &rateWidth0, kSingle);
  } else {
    float bits[kPiece], bitsWidth[kPiece];
    double rate[kPiece], rateWidth[kPiece];
    // A pair that stays single is read at element 0 in every piece and is never refilled in the
    // loop, so it has to be seeded here.
    bits[0] = bits0;
    bitsWidth[0] = bitsWidth0;
    rate[0] = rate0;
    rateWidth[0] = rateWidth0;
    for (int done = 0; done < count;) {
      // A block of 600 samples runs as pieces of 256, 256 and 88. The modulation calls get the
      // piece's start and the full block length along with its size.
      const int n = std::min(count - done, kPiece);
      if (bitsPerSample) {
        if (bitsVary) m_Bits.GetDVoicedModulated(info, done, n, count, bits);
        else Fill(bits, n, bits0);
        if (bitsWidthVary) m_BitsWidth.GetDVoicedModulated(info, done, n, count, bitsWidth);
        else Fill(bitsWidth, n, bitsWidth0);
      }
      if (ratePerSample) {
        if (pitchVary) {
          // On false only the first entry is used, and it is spread over the rest of the piece.
          if (!Instrument::GeneratePitchArray(info, rate, done, n, count, m_PitchMode, m_Octaves, m_Semitones, m_Cents,
                                              1))
            Fill(rate + 1, n - 1, rate[0]);
        } else if (rateVary) {
          m_Rate.GetDVoicedModulated(info, done, n, count, rate);
        } else {
          // Reached when only the width is modulated. rate0 is then either the "Sample rate" value
          // or the voice's constant pitch.
          Fill(rate, n, rate0);
        }
        if (rateWidthVary) m_RateWidth.GetDVoicedModulated(info, done, n, count, rateWidth);
        else Fill(rateWidth, n, rateWidth0);
      }
      // The arrays hold this piece alone, so ReducePiece is called directly; ProcessReducer would
      // index them by position in the block.
      ReducePiece(voice, out, done, n, bits, bitsWidth, bitsPerSample ? kPerSample : kSingle, rate, rateWidth,
                  ratePerSample ? kPerSample : kSingle);
      done += n;
    }
  }

  ProcessVoiceGain(info, m_GainOut, out, out, count, 1.0f, 2147483647);
  ProcessVoiceDryWet(info, m_DryWet, in, out, count, 0);
  return 0;
}

void MLowfinchPlugin::ProcessReducer(MVoice& voice, float** data, int count, const float* bits, const float* bitsWidth,
                                     int bitsForm, const double* rate, const double* rateWidth, int rateForm) {
  if (count <= 0 || !data) return;
  // With both pairs single only element 0 of the arrays in ReducePiece is used, so the count may
  // exceed kPiece. A per-sample pair must be cut into pieces to fit those arrays.
  if (bitsForm != kPerSample && rateForm != kPerSample) {
    ReducePiece(voice, data, 0, count, bits, bitsWidth, bitsForm, rate, rateWidth, rateForm);
    return;
  }
  for (int done = 0; done < count;) {
    const int n = std::min(count - done, kPiece);
    // A single value sits at element 0 whatever the position, so its pointer must not advance with
    // the pieces.
    const int b = bitsForm == kPerSample ? done : 0;
    const int r = rateForm == kPerSample ? done : 0;
    ReducePiece(voice, data, done, n, bits + b, bitsWidth + b, bitsForm, rate + r, rateWidth + r, rateForm);
    done += n;
  }
}

void MLowfinchPlugin::ReducePiece(MVoice& voice, float** data, int offset, int count, const float* bits,
                                  const float* bitsWidth, int bitsForm, const double* rate, const double* rateWidth,
                                  int rateForm) {
  // A voice set up for fewer channels than the module has now limits the work to the states it
  // owns; further channels pass unreduced.
  const int channels = std::min(m_MainChannels, voice.m_States.GetCount());
  if (channels <= 0 || count <= 0) return;

  if (m_BitReduction.IsOn()) {
    const int n = bitsForm == kPerSample ? count : 1;
    // Row 0 serves the even channels and row 1 the odd ones. With one channel row 1 stays unset,
    // and it is not read because k & 1 is then always 0.
    double m[2][kPiece], r[2][kPiece];
    BitSteps(bits, bitsWidth, n, +1, m[0], r[0]);
    if (channels > 1) BitSteps(bits, bitsWidth, n, -1, m[1], r[1]);
    for (int k = 0; k < channels; ++k) {
      const int side = k & 1;
      float* x = data[k] + offset;
      if (n == 1) MLowfinchStages::Quantise(x, count, m[side][0], r[side][0]);
      else MLowfinchStages::Quantise(x, count, m[side], r[side]);
    }
  }

  // Runs after the bit stage, so it interpolates between already rounded samples and its output
  // can lie between the grid steps.
  if (m_RateReduction.IsOn()) {
    const int n = rateForm == kPerSample ? count : 1;
    const vDSP_Length length = static_cast<vDSP_Length>(n);
    // a = 2^width / rate for odd channels, b = 2^-width / rate for even ones.
    double a[kPiece], b[kPiece], e[kPiece];
    // The factors are periods in seconds. For rate 12000 and width 1, a = 2/12000 and b =
    // 0.5/12000, which at 48000 Hz makes 8 samples per period on odd channels and 2 on even ones.
    vvrec(b, rate, &n);
    vDSP_vsmulD(rateWidth, 1, &kLn2, e, 1, length);
    vvexp(e, e, &n);
    vDSP_vmulD(e, 1, b, 1, a, 1, length);
    vDSP_vsmulD(rateWidth, 1, &kMinusLn2, e, 1, length);
    vvexp(e, e, &n);
    // Overwrites the plain 1/rate in b, so a has to be finished before this.
    vDSP_vmulD(e, 1, b, 1, b, 1, length);
    const int form = rateForm == kPerSample ? 0 : 31;
    for (int k = 0; k < channels; ++k)
      MLowfinchStages::Resample(voice.m_States[k], data[k] + offset, count, (k & 1) ? a : b, form, m_SampleRate);
  }
}

// ---- Twins and factories -------------------------------------------------------------------------

MLowfinchPluginBasic::~MLowfinchPluginBasic() = default;

MAudioPlugin& MLowfinchPluginBasicInterface(MPluginCreateParams& params) {
  return MCreateBasicTwin<MLowfinchPluginBasic>(params);
}
