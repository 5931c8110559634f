/*
 * Mixes a main input with a side-chain by one ratio: the main input, adjusted by volume, panorama
 * and gain where those exist, is first written to the output, and the side-chain is then blended
 * into it in place. A ratio that moves gets gains per sample, a steady one a single pair. Set-up
 * sizes the scratch that the block road needs, while the voice road uses fixed stack arrays.
 * ProcessVoicesBefore readies the parameters from which the voices take their values.
 */
#include "modules/ratio/MPortioxPlugin.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsp/kernels/MArrayKernels.h"
#include "modulation/MModulationProcessor.h"
#include "modules/MModuleTwins.h"
#include "plugin/MModuleFactories.h"

namespace {

// Smallest ratio move that starts a glide; below it the block is mixed with a single gain pair.
constexpr double kChange = 1e-10;

// The new limits are in place and announced before the default and the current value are stored,
// so the value is set against the range it belongs to.
template <class P>
void SetRange(P& parameter, double minimum, double maximum, double value) {
  parameter.m_Value.m_Minimum = minimum;
  parameter.m_Value.m_Maximum = maximum;
  parameter.m_Value.OnRangeChanged();
  parameter.m_Value.m_Default = value;
  parameter.m_Value.m_Storage.Set(value);
}

}  // namespace

MPortioxPlugin::MPortioxPlugin(MPluginCreateParams& params) : MAudioPlugin(params) {
  // The order of the names is the curve number: the raw value of m_Mode is cast straight to the
  // blender's type, so moving a name would change which curve it selects.
  m_Mode.m_Value.SetTable(MPortioxBlender::MCurveType::Names, MPortioxBlender::MCurveType::Count);
  InitializePluginID("MPortiox", "Tools");
  // Stand-alone, the module brings two macro controls and two LFOs of its own.
  m_Features.m_MultiParameterCountOverride = 2;
  m_Features.m_LFOCount = 2;
  // The main input and the side-chain.
  m_InputBusCount = 2;
  // Gives the scratch a length of at least 1 from the start. With length 0 the loops that work in
  // pieces would advance by 0 samples and not end.
  ReserveScratch(std::max(m_MaxBlockSize, 1));
}

MPortioxPlugin::~MPortioxPlugin() = default;

void MPortioxPlugin::InitializePluginFeatures() {
  MAudioPlugin::InitializePluginFeatures();
  // The settings may be absent, in which case a null manager is passed on.
  MModulationManager* manager = m_InstrumentSettings ? m_InstrumentSettings->m_ModulationManager : nullptr;
  const bool voiced = m_Features.m_PerVoiceModulation;

  SetRange(m_Ratio, 0, 1, 0.5);
  m_Ratio.SetD(this, "Ratio", "Ratio",
               "<name>Ratio</name> defines the ratio between the two inputs, the main input and the side-chain. "
               "This is the main feature of the module, handy to mix two different signals in a requested ratio.");
  m_Ratio.SetFlag(MParameter::kAnyChangeNotification, false);
  if (voiced) m_Ratio.EnableModulation(manager);

  // Derived modules that clear m_InputControls in their constructor get none of these three
  // parameters, and the processing methods test the same flag before using them.
  if (m_InputControls) {
    SetRange(m_Gain, -24, 24, 0);
    m_Gain.SetD(this, "Gain", "Gain",
                "<name>Gain</name> defines the input gain. It is applied to the main input only, not to the "
                "side-chain, and compensates level differences between the input and the side-chain.");
    m_Gain.SetAlternativeNameOnly("Input");
    m_Gain.SetFlag(MParameter::kAlternativeName, true);
    m_Gain.SetFlag(MParameter::kAnyChangeNotification, false);
    if (voiced) m_Gain.EnableModulation(manager);

    SetRange(m_Volume, 0, 1, 1);
    m_Volume.SetD(this, "Volume", "Volume",
                  "<name>Volume</name> is the same as <name>Gain</name>, an alternative with another range, applied "
                  "to the main input only.");
    m_Volume.SetFlag(MParameter::kAnyChangeNotification, false);
    if (voiced) m_Volume.EnableModulation(manager);

    SetRange(m_Panorama, -1, 1, 0);
    // Zero lies halfway between -1 and 1, hence the origin at 0.5 of the range.
    m_Panorama.m_Value.m_Origin = 0.5;
    m_Panorama.SetD(this, "Panorama", "panorama", "<name>Panorama</name> defines the panorama applied to the input.");
    m_Panorama.SetFlag(MParameter::kAnyChangeNotification, false);
    if (voiced) m_Panorama.EnableModulation(manager);
  }

  // Unlike the parameters above, Mode does not have its change notification switched off, and
  // modulation is not enabled for it.
  m_Mode.SetE(this, "Mode", "Mode",
              "<name>Mode</name> defines how the two signals are merged. The curve is shown at the bottom of the "
              "module's panel.",
              MPortioxBlender::MCurveType::kConstantPower);
}

// Adds its bit atomically and keeps other requests that are still waiting.
void MPortioxPlugin::AnyChangeNotify() { m_EditorRequests.fetch_or(kEditorInvalidate); }

// Grows the buffers but does not shrink them. Growing may allocate and wipes the old contents, so
// it belongs to set-up and not to processing.
void MPortioxPlugin::ReserveScratch(int count) {
  count = std::max(count, 1);
  if (count <= m_ScratchLength) return;
  // Three runs of count floats, for the ratios, the in gains and the out gains.
  m_Scratch.assign(3 * static_cast<size_t>(count), 0.0f);
  m_ScratchIndices.assign(static_cast<size_t>(count), 0);
  m_ScratchLength = count;
}

void MPortioxPlugin::SetupBasicPlugin() {
  MAudioPlugin::SetupBasicPlugin();
  // The maximum block is brought up to date after this hook; take the larger of the two.
  const int block = std::max({m_MaxBlockSize, m_PreferredMaxBlockSize, 1});
  // Oversampling multiplies the samples per call: a block of 512 at factor 4 needs a length of
  // 2048, which is 6144 floats and 2048 indices.
  ReserveScratch(block * std::max(1, GetOversamplingFactor()));
}

// Expects the adjusted main input in out already, and weights it by outGain while adding the
// side-chain weighted by inGain. The offset applies to the audio buffers alone; the gain arrays
// start at 0 for each piece.
void MPortioxPlugin::MixArrays(float** in, float** out, int offset, int count, const float* inGain,
                               const float* outGain) {
  const int side = m_ChannelsPerBus;
  for (int c = 0; c < m_MainChannels; ++c)
    MArray_CombineByArraysI_FloatPtr(out[c] + offset, in[side + c] + offset, count, outGain, inGain);
}

void MPortioxPlugin::ProcessBasicPlugin(float** in, float** out, int count) {
  if (count <= 0) return;
  // A host that hands over no inputs gets silence.
  if (!in) {
    ZeroDestination(out, count);
    return;
  }
  if (m_InputControls) {
    ProcessGainPan(m_Volume, m_Panorama, in, out, count, 1.0, 0.0, 0);
    // Works in place on what the volume and panorama step has just written, so the two calls
    // cannot change places.
    ProcessGain(m_Gain, out, out, count, 1.0, 0);
  } else {
    CopySourceToDestination(in, out, count);
  }
  const int side = m_ChannelsPerBus;
  // Without a side-chain, or with the main buffers as side-chain, the adjusted main input
  // is the output.
  if (m_InputBusCount < 2 || in[0] == in[side]) return;
  TakeMode();
  const double r = m_Ratio.GetProcessing(), r0 = m_Ratio.GetPrevious();
  if (std::fabs(r - r0) >= kChange) {
    m_Ratio.SetPrevious(r);
    // The glide starts on the old ratio and stops one step short of the new one, with which the
    // next block begins. From 0.2 to 0.6 over 4 samples the step is 0.1 and the ratios are 0.2,
    // 0.3, 0.4 and 0.5.
    const double step = (r - r0) / count;
    assert(count <= m_ScratchLength);
    // Longer blocks than set-up prepared for run in pieces along the same glide.
    for (int done = 0; done < count;) {
      const int n = std::min(count - done, m_ScratchLength);
      m_Blender.GetRatioValues(r0 + done * step, step, n, ScratchIn(), ScratchOut());
      MixArrays(in, out, done, n, ScratchIn(), ScratchOut());
      done += n;
    }
    return;
  }
  float inGain = 0, outGain = 1;
  m_Blender.GetRatioValue(r, inGain, outGain);
  // For constant power at ratio 0.5 both gains are about 0.707; at ratio 0 the main input passes
  // alone.
  for (int c = 0; c < m_MainChannels; ++c) MArray_CombineI_FloatPtr(out[c], in[side + c], count, outGain, inGain);
}

void MPortioxPlugin::ProcessVoicesBefore(int) {
  if (TakePendingChange()) AnyChangeNotify();
  // Done once here and not in ProcessVoice, where voices running side by side would repeat it on
  // shared parameters.
  m_Ratio.PrepareVoicedBlock();
  if (m_InputControls) {
    m_Gain.PrepareVoicedBlock();
    m_Volume.PrepareVoicedBlock();
    m_Panorama.PrepareVoicedBlock();
  }
}

double MPortioxPlugin::VoiceRatio(const MVoiceInfo& voice, int) const { return m_Ratio.GetDVoicedConstant(voice, 0); }

int MPortioxPlugin::ProcessVoice(const MVoiceInfo& voice, MVoiceData*, float** in, float** out, int count, char) {
  if (count <= 0) return 0;
  if (!in) {
    ZeroDestination(out, count);
    return 0;
  }
  if (m_InputControls) {
    ProcessVoiceVolumePanorama(voice, m_Volume, m_Panorama, in, out, count, 0);
    ProcessVoiceGain(voice, m_Gain, out, out, count, 1.0f, m_MainChannels);
  } else {
    CopySourceToDestination(in, out, count);
  }
  const int side = m_ChannelsPerBus;
  if (m_InputBusCount < 2 || in[0] == in[side]) return 0;
  // Voices may run side by side: the blender and the scratch are this call's own.
  MPortioxBlender blender;
  blender.m_Type = static_cast<int32_t>(m_Mode.m_Value.m_Storage.GetRaw());
  if (m_Ratio.m_ModulationProcessor && !m_Ratio.m_BlockConstant) {
    float ratios[kVoicePiece], inGain[kVoicePiece], outGain[kVoicePiece];
    for (int done = 0; done < count;) {
      const int n = std::min(count - done, kVoicePiece);
      // Receives the position of the piece as well as the full block length, and refills ratios on
      // each turn because the blender may have overwritten it.
      m_Ratio.GetDVoicedModulated(voice, done, n, count, ratios);
      blender.GetRatioValues(ratios, n, inGain, outGain);
      MixArrays(in, out, done, n, inGain, outGain);
      done += n;
    }
    return 0;
  }
  float inGain = 0, outGain = 1;
  blender.GetRatioValue(static_cast<float>(VoiceRatio(voice, count)), inGain, outGain);
  for (int c = 0; c < m_MainChannels; ++c) MArray_CombineI_FloatPtr(out[c], in[side + c], count, outGain, inGain);
  return 0;
}

// ---- Twins and factories -------------------------------------------------------------------------

MPortioxPluginBasic::~MPortioxPluginBasic() = default;

MPortioxMBPlugin::MPortioxMBPlugin(MPluginCreateParams& params) : MAudioPluginMB(params) {
  MModuleMBTwinSettings settings;
  settings.identity = "MPortioxMB";
  settings.category = "Tools";
  settings.legacy = "MPortioxMB";
  // Matches the main input and side-chain that the single-band module sets up in its constructor.
  settings.inputBuses = 2;
  MInitializeMBTwin<MPortioxPluginBasic>(*this, settings);
}

MPortioxMBPlugin::~MPortioxMBPlugin() = default;

MAudioPlugin& MPortioxPluginBasicInterface(MPluginCreateParams& params) {
  return MCreateBasicTwin<MPortioxPluginBasic>(params);
}

MAudioPlugin& MPortioxMBPluginInterface(MPluginCreateParams& params) { return MCreateMBTwin<MPortioxMBPlugin>(params); }
