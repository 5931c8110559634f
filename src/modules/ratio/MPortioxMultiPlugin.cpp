/*
 * Fades along a row of inputs: the ratio is multiplied by the number of stretches, the integer
 * part picks two neighbouring buses and the fraction, put through the curve, weights them.
 * ProcessRatioMultiConstant does this once for a whole block, MixRatios once per sample, and both
 * the block call and the voice call choose between the two. The block road works in the instance's
 * scratch and m_Blender, whereas the voice road keeps its blender and arrays on the stack because
 * voices may overlap in time.
 */
#include "modules/ratio/MPortioxMultiPlugin.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsp/kernels/MArrayKernels.h"
#include "modulation/MModulationProcessor.h"
#include "modules/MModuleTwins.h"
#include "plugin/MModuleFactories.h"

MPortioxMultiPlugin::MPortioxMultiPlugin(MPluginCreateParams& params) : MPortioxPlugin(params) {
  InitializePluginID("MPortioxMulti", "Tools");
  // Has to be off before InitializePluginFeatures runs, because the base class reads it there to
  // decide whether gain, volume and panorama are set up.
  m_InputControls = false;
}

MPortioxMultiPlugin::~MPortioxMultiPlugin() = default;

void MPortioxMultiPlugin::InitializePluginFeatures() {
  MPortioxPlugin::InitializePluginFeatures();
  m_Cyclic.SetB(this, "Cyclic mode", "Cyclic",
                "With <name>Cyclic mode</name> the top value of the ratio leads back to the first input. For "
                "example with three inputs, <value>0%</value>, <value>50%</value> and <value>100%</value> normally "
                "mean inputs 1, 2 and 3, while in cyclic mode <value>0%</value>, <value>33%</value>, "
                "<value>66%</value> and <value>100%</value> mean inputs 1, 2, 3 and 1.",
                0, MParameterButtonType::kDefault, 0);
}

// With three inputs and ratio 0.75, x is 1.5, so buses 1 and 2 are mixed at fraction 0.5. In
// cyclic mode x is 2.25, so bus 2 fades towards bus 0 at fraction 0.25.
void MPortioxMultiPlugin::ProcessRatioMultiConstant(float** in, float** out, int count, float ratio) {
  const int buses = m_InputBusCount;
  if (buses <= 0 || count <= 0) return;
  const int stride = m_ChannelsPerBus;
  const bool cyclic = m_Cyclic.IsOn();
  const int stretches = cyclic ? buses : buses - 1;
  const float x = static_cast<float>(stretches) * ratio;
  // Held to the stretches, so that a ratio outside 0..1 never names a bus that is not there.
  int e = static_cast<int>(std::min(std::max(x, 0.0f), static_cast<float>(stretches)));
  const float f = x - static_cast<float>(e);
  int a, b;
  if (cyclic) {
    // At ratio 1 e equals the bus count, which wraps to bus 0 with fraction 0.
    a = e % buses;
    b = (e + 1) % buses;
  } else {
    a = e;
    b = e + 1;
  }
  // The voice road calls this too, and voices may run side by side: a blender of its own.
  MPortioxBlender blender;
  blender.m_Type = static_cast<int32_t>(m_Mode.m_Value.m_Storage.GetRaw());
  // GetRatioValue writes nothing for a type outside its table; these values then pass the first
  // bus unchanged.
  float inGain = 0, outGain = 1;
  blender.GetRatioValue(f, inGain, outGain);
  for (int c = 0; c < m_MainChannels; ++c) {
    const float* first = in[a * stride + c];
    // Outside cyclic mode ratio 1 puts a on the last bus and b one past it. The fraction is then
    // 0, so the second bus has no share and its pointer must not be fetched.
    if (cyclic || b < buses)
      MArray_Combine_FloatPtr(out[c], first, in[b * stride + c], count, outGain, inGain);
    else
      MArray_MultiplyThenAdd_FloatPtr(out[c], first, count, outGain, 0.0f);
  }
}

void MPortioxMultiPlugin::MixRatios(float** in, float** out, int offset, int count, float* ratios, int* indices,
                                    float* inGain, float* outGain, const MPortioxBlender& blender) {
  const int buses = m_InputBusCount;
  const int stride = m_ChannelsPerBus;
  const bool cyclic = m_Cyclic.IsOn();
  const int stretches = cyclic ? buses : buses - 1;
  // Scaled to the stretches and held just below the top, so the integer part stays at most
  // stretches - 1 and the second bus of a pair exists.
  const float top = static_cast<float>(stretches + 1) - 1.0000009536743164f;
  // With three inputs outside cyclic mode, ratio 1 becomes 2 and is held to about 1.999999: index
  // 1 and a fraction just under 1, so the third input carries practically the whole weight.
  MArray_AddThenMultiplyAndLimit_FloatPtr(ratios, ratios, count, 0.0f, static_cast<float>(stretches), 0.0f, top);
  MArray_GetIntAndFrac_FloatPtr(indices, ratios, ratios, count);
  // By now ratios holds the fractions, and this call may use it as scratch, so the indices have to
  // be taken before it.
  blender.GetRatioValues(ratios, count, inGain, outGain);
  for (int c = 0; c < m_MainChannels; ++c) {
    float* o = out[c] + offset;
    for (int i = 0; i < count; ++i) {
      int h = indices[i];
      int next = h + 1;
      if (cyclic) {
        h %= buses;
        // The pair after the last bus closes the circle: with three buses, index 2 mixes bus 2
        // with bus 0.
        next %= buses;
      }
      // Both inputs are read before the output sample is stored, so within this channel the output
      // may share a buffer with either of them.
      const float x = in[h * stride + c][offset + i];
      const float y = in[next * stride + c][offset + i];
      o[i] = inGain[i] * y + outGain[i] * x;
    }
  }
}

void MPortioxMultiPlugin::ProcessRatioMulti(float** in, float** out, int count, float* ratios) {
  if (count <= 0 || m_InputBusCount <= 0) return;
  assert(count <= m_ScratchLength);
  TakeMode();
  for (int done = 0; done < count;) {
    const int n = std::min(count - done, m_ScratchLength);
    MixRatios(in, out, done, n, ratios + done, ScratchIndices(), ScratchIn(), ScratchOut(), m_Blender);
    done += n;
  }
}

void MPortioxMultiPlugin::ProcessBasicPlugin(float** in, float** out, int count) {
  if (count <= 0) return;
  // A host that hands over no inputs gets silence, as with no input connected.
  const int buses = in ? m_InputBusCount : 0;
  // A single bus skips the curve. In cyclic mode it would be mixed with itself, and constant power
  // at fraction 0.5 would raise it by 0.707 + 0.707, about 1.41 times.
  if (buses == 1) {
    CopySourceToDestination(in, out, count);
    return;
  }
  if (buses <= 0) {
    ZeroDestination(out, count);
    return;
  }
  const double r = m_Ratio.GetProcessing(), r0 = m_Ratio.GetPrevious();
  if (std::fabs(r - r0) < 1e-10) {
    ProcessRatioMultiConstant(in, out, count, static_cast<float>(r));
    return;
  }
  m_Ratio.SetPrevious(r);
  const double step = (r - r0) / count;
  assert(count <= m_ScratchLength);
  TakeMode();
  for (int done = 0; done < count;) {
    const int n = std::min(count - done, m_ScratchLength);
    // Each piece starts from r0 plus the steps already done, so the glide has no seam between
    // pieces.
    MArray_CopyIncreasing_FloatPtr(ScratchRatios(), n, r0 + done * step, step);
    MixRatios(in, out, done, n, ScratchRatios(), ScratchIndices(), ScratchIn(), ScratchOut(), m_Blender);
    done += n;
  }
}

int MPortioxMultiPlugin::ProcessVoice(const MVoiceInfo& voice, MVoiceData*, float** in, float** out, int count, char) {
  if (count <= 0) return 0;
  // A host that hands over no inputs gets silence, as with no input connected.
  const int buses = in ? m_InputBusCount : 0;
  if (buses == 1) {
    CopySourceToDestination(in, out, count);
    return 0;
  }
  if (buses <= 0) {
    ZeroDestination(out, count);
    return 0;
  }
  // A ratio that moves within the block needs gains per sample; otherwise one ratio serves the
  // whole voice block below.
  if (m_Ratio.m_ModulationProcessor && !m_Ratio.m_BlockConstant) {
    MPortioxBlender blender;
    blender.m_Type = static_cast<int32_t>(m_Mode.m_Value.m_Storage.GetRaw());
    float ratios[kVoicePiece], inGain[kVoicePiece], outGain[kVoicePiece];
    int indices[kVoicePiece];
    for (int done = 0; done < count;) {
      const int n = std::min(count - done, kVoicePiece);
      m_Ratio.GetDVoicedModulated(voice, done, n, count, ratios);
      MixRatios(in, out, done, n, ratios, indices, inGain, outGain, blender);
      done += n;
    }
    return 0;
  }
  ProcessRatioMultiConstant(in, out, count, static_cast<float>(VoiceRatio(voice, count)));
  return 0;
}

MPortioxMultiPluginBasic::~MPortioxMultiPluginBasic() = default;

MAudioPlugin& MPortioxMultiPluginBasicInterface(MPluginCreateParams& params) {
  return MCreateBasicTwin<MPortioxMultiPluginBasic>(params);
}
