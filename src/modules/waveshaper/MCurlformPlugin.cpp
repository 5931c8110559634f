#include "modules/waveshaper/MCurlformPlugin.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MFilterKernels.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "kernel/MLock.h"
#include "modulation/MModulationProcessor.h"
#include "modules/MModuleTwins.h"
#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vForce.h"
#include "platform/ipp/ipps.h"
#include "plugin/MModuleFactories.h"

namespace {

constexpr double kQ = 0.7071067811865476;
constexpr float kLevelFloor = 1e-8f;
// Presentation numbers of the switches and the point parameters.
constexpr int kStampAGC = 62;
constexpr int kStampSwitches = 76;
constexpr int kStampShape = 61;

template <class P>
void SetRange(P& parameter, double minimum, double maximum, double value) {
  parameter.m_Value.m_Minimum = minimum;
  parameter.m_Value.m_Maximum = maximum;
  parameter.m_Value.OnRangeChanged();
  parameter.m_Value.m_Default = value;
  parameter.m_Value.m_Storage.Set(value);
}

// Whether text holds exactly these characters (case and diacritics count).
bool IsText(const MStringT<60>& text, const char* expected) {
  const int n = static_cast<int>(std::strlen(expected));
  if (text.GetLength() != n) return false;
  for (int i = 0; i < n; ++i)
    if (static_cast<int>(text[i]) != static_cast<unsigned char>(expected[i])) return false;
  return true;
}

void Scale(float* data, int n, float factor) { vDSP_vsmul(data, 1, &factor, data, 1, static_cast<vDSP_Length>(n)); }
void Offset(float* data, int n, float add) { vDSP_vsadd(data, 1, &add, data, 1, static_cast<vDSP_Length>(n)); }

// The forward map of a mode over magnitudes, in place.
void ForwardMap(int mode, float* data, int n) {
  switch (mode) {
    case MCurlformPlugin::kSquared:
      vvsqrtf(data, data, &n);
      break;
    case MCurlformPlugin::kCubic:
      ippsPowx_32f_A24(data, 0.33333334f, data, n);
      break;
    case MCurlformPlugin::kLogarithmic:
      // 2^a − 1.
      Scale(data, n, 0.6931472f);
      vvexpf(data, data, &n);
      Offset(data, n, -1.0f);
      break;
    default:
      break;
  }
}

// The inverse map of a mode over magnitudes, in place.
void InverseMap(int mode, float* data, int n) {
  switch (mode) {
    case MCurlformPlugin::kSquared:
      vDSP_vsq(data, 1, data, 1, static_cast<vDSP_Length>(n));
      break;
    case MCurlformPlugin::kCubic:
      MArray_Sqr3_FloatPtr(data, data, n);
      break;
    case MCurlformPlugin::kLogarithmic:
      // log2(g + 1).
      Offset(data, n, 1.0f);
      vvlogf(data, data, &n);
      Scale(data, n, 1.442695f);
      break;
    default:
      break;
  }
}

}  // namespace

const char* const MCurlformPlugin::ModeNames[4] = {"Linear", "Squared", "Cubic", "Logarithmic"};

// ---- Voice -------------------------------------------------------------------------------------

void MCurlformPlugin::MVoice::Setup(MCurlformPlugin& module) {
  const int channels = std::max(module.m_MainChannels, 0);
  m_AGC.Initialize(channels, module.m_SampleRate > 0 ? module.m_SampleRate : 44100.0);
  // The module's blocks run at the oversampled rate; the maximum block is brought up to
  // date after the set-up's hook, so the larger of the two.
  m_AGC.ReserveScratch(std::max({module.m_MaxBlockSize, module.m_PreferredMaxBlockSize, 1}) *
                       std::max(1, module.GetOversamplingFactor()));
  m_DCStates.assign(static_cast<size_t>(channels), MFilterState{});
}

void MCurlformPlugin::MVoice::Restart() {
  m_AGC.Restart();
  std::fill(m_DCStates.begin(), m_DCStates.end(), MFilterState{});
}

// ---- Construction, parameters, state ----------------------------------------------------------

MCurlformPlugin::MCurlformPlugin(MPluginCreateParams& params) : MAudioPlugin(params) {
  m_Mode.m_Value.SetTable(ModeNames, 4);
  InitializePluginID("MCurlform", "Distortion");
  // The module reports its gain ratios for the host's gain-reduction meter.
  m_Features.m_GainReport1 = true;
}

MCurlformPlugin::~MCurlformPlugin() = default;

void MCurlformPlugin::InitializePluginFeatures() {
  MAudioPlugin::InitializePluginFeatures();
  MModulationManager* manager = m_InstrumentSettings ? m_InstrumentSettings->m_ModulationManager : nullptr;
  const bool voiced = m_Features.m_PerVoiceModulation && manager;

  SetRange(m_DryWet, 0, 1, 0.5);
  m_DryWet.SetD(this, "Dry/Wet", "Depth",
                "<name>Dry/Wet</name> defines how powerful the effect is, thus this is the ratio between dry and wet "
                "signals.");
  if (voiced) m_DryWet.EnableModulation(manager);

  SetRange(m_InputGain, -24, 24, 0);
  m_InputGain.SetD(this, "Input gain", "gain",
                   "<name>Input gain</name> defines the power modification applied to the incoming signal.");
  m_InputGain.SetAlternativeNameOnly("Input");
  m_InputGain.SetFlag(MParameter::kAlternativeName, true);
  if (voiced) m_InputGain.EnableModulation(manager);

  SetRange(m_OutputGain, -24, 24, 0);
  m_OutputGain.SetD(this, "Output gain", "outputgain",
                    "<name>Output gain</name> defines the power modification applied to the output signal.");
  // The short name is for compact displays only: stored targets, the product's output
  // ceiling and the host know the parameter by its display name ("Output gain").
  m_OutputGain.SetAlternativeNameOnly("Output");
  if (voiced) m_OutputGain.EnableModulation(manager);

  m_Mode.SetE(this, "Mode", "shapingmode",
              "<name>Mode</name> defines how the graph is interpreted. The modes cannot be compared directly in "
              "sound: each gives another part of the signal range another share of the graph. The first modes cost "
              "less processing time than the later ones, and the units of the graph are correct only in the "
              "squared mode.",
              kLinear);
  m_Mode.m_RegistrationNumber = 1;

  m_AGC.SetB(this, "Automatic gain control", "AGC",
             "<name>Automatic gain control</name> keeps the output volume matched to the input volume. As a "
             "nonlinear operation it may add some distortion of its own, and it needs some time to settle after its "
             "setting changes.",
             0, MParameterButtonType::kDefault, 0);
  m_AGC.m_RegistrationNumber = kStampAGC;
  m_Asymmetric.SetB(this, "Asymmetric", "Asymmetric",
                    "<name>Asymmetric</name> lets you edit the whole curve, above and below 0. Symmetric shaping "
                    "produces only odd harmonics; the asymmetric form also produces even harmonics, which helps to "
                    "imitate analog devices.",
                    0, MParameterButtonType::kDefault, 0);
  m_Asymmetric.m_RegistrationNumber = kStampSwitches;
  m_DCBlocker.SetB(this, "DC blocker", "DCBlocker",
                   "<name>DC blocker</name> removes a signal offset, such as asymmetric shaping causes.", 0,
                   MParameterButtonType::kDefault, 0);
  m_DCBlocker.m_RegistrationNumber = kStampSwitches;

  // A band of the multiband twin withholds its point parameters from the host unless the
  // automation compatibility mode asks for every parameter.
  const bool bandOfTwin = m_Parent && IsText(m_Parent->GetPluginID(), "MCurlformMB");
  const bool compatible = MAudioPluginBase::AutomationCompatibilityMode.load(std::memory_order_relaxed) != 0;
  m_Shape.m_MaxPointCount = 32;
  m_Shape.m_PublishedPointCount = 5;
  m_Shape.m_Publish = !bandOfTwin || compatible;
  m_Shape.m_Version = kStampShape;
  m_Shape.Create(*this, m_Graph, "Shape", 1);
  InitGraph();
}

void MCurlformPlugin::InitGraph() {
  MLockerT<0> lock(m_Graph.Lock);
  m_Graph.AddEnvelopePoints(0, 1);
}

void MCurlformPlugin::Store(MXmlStore& store) {
  MAudioPlugin::Store(store);
  MXmlStore graph(store, store.m_Item->GetSubItem("graph"));
  m_Graph.Store(graph, 1);
  if (!store.IsSaving() && m_Graph.GetCount() < 2) InitGraph();
}

// ---- Set-up --------------------------------------------------------------------------------------

void MCurlformPlugin::PopulateProcessingRooms() {
  // The gain control measures in the own voice while its switch is on. Off, its windows
  // (some 150 KB in stereo) stay unwritten: a set-up or state load that switches it on
  // backs them then.
  if (m_AGC.IsOn()) m_Voice.m_AGC.PopulateWindows();
}

void MCurlformPlugin::BackRequestedRooms() {
  // Switched on while processing, the gain control measures once its windows are backed.
  m_Voice.m_AGC.BackWindowsIfWanted();
}

void MCurlformPlugin::ResetBasicPlugin() {
  MAudioPlugin::ResetBasicPlugin();
  m_Voice.Restart();
  for (MRMS& level : m_InputLevels) level.Reset();
  for (MRMS& level : m_OutputLevels) level.Reset();
}

void MCurlformPlugin::SetupBasicPlugin() {
  DestroyVoices();
  m_Graph.Lock = &GetProcessingLock();
  // Room for the most points the editor allows (or a loaded graph's, when more): a changed
  // graph compiles again inside a block without allocating.
  m_Curve.Reserve(std::max(m_Shape.m_MaxPointCount, m_Graph.GetCount()));
  const double fs = m_SampleRate > 0 ? m_SampleRate : 44100.0;
  m_DCBlock.Initialize(MFilterType::HighPass, 0.0, 10.0, fs, kQ);
  m_Voice.Setup(*this);
  const int channels = std::max(m_MainChannels, 0);
  if (ReportsGainRatios()) {
    m_InputLevels.clear();
    m_OutputLevels.clear();
    m_InputLevels.resize(static_cast<size_t>(channels));
    m_OutputLevels.resize(static_cast<size_t>(channels));
    for (MRMS& level : m_InputLevels) level.SetWindowSize(0.1 * fs);
    for (MRMS& level : m_OutputLevels) level.SetWindowSize(0.1 * fs);
  }
  // The maximum block is brought up to date after this hook; take the larger of the two.
  const int block = std::max({m_MaxBlockSize, m_PreferredMaxBlockSize, 1}) * std::max(1, GetOversamplingFactor());
  if (block > m_ScratchLength || channels != m_ScratchChannels) {
    const int length = std::max(block, m_ScratchLength);
    const size_t total = static_cast<size_t>(length) * static_cast<size_t>(channels);
    m_Scratch.assign(total, 0.0f);
    m_Ratios.assign(total, 0.0f);
    m_Signs.assign(static_cast<size_t>(length), 0);
    m_Levels.assign(total, 0.0f);
    m_Positions.assign(static_cast<size_t>(length), 0.0f);
    m_ScratchPointers.assign(static_cast<size_t>(channels), nullptr);
    m_RatioPointers.assign(static_cast<size_t>(channels), nullptr);
    m_InPointers.assign(static_cast<size_t>(channels), nullptr);
    m_OutPointers.assign(static_cast<size_t>(channels), nullptr);
    for (int c = 0; c < channels; ++c) {
      m_ScratchPointers[static_cast<size_t>(c)] = m_Scratch.data() + static_cast<size_t>(c) * length;
      m_RatioPointers[static_cast<size_t>(c)] = m_Ratios.data() + static_cast<size_t>(c) * length;
    }
    m_ScratchLength = length;
    m_ScratchChannels = channels;
  }
}

int MCurlformPlugin::AllocateVoice(MVoiceData* memory) {
  if (memory) new (memory) MVoice();
  return static_cast<int>(sizeof(MVoice));
}

bool MCurlformPlugin::CreateVoice(const MVoiceInfo&, MVoiceData* voice) {
  static_cast<MVoice*>(voice)->Setup(*this);
  return true;
}

// ---- Processing ---------------------------------------------------------------------------------

bool MCurlformPlugin::UpdateCurve() {
  try {
    // A block never waits for the graph's lock: while an editor holds it, the last compile
    // stays in use and the next block tries again.
    if (m_Curve.TryInitialize(m_Graph, 0, 0) < 0) return m_CurveUsable;
    m_CurveUsable = m_Curve.Segments.GetCount() > 0;
  } catch (const MException&) {
    // A failed compile leaves the segments unusable until one succeeds.
    m_CurveUsable = false;
  }
  return m_CurveUsable;
}

void MCurlformPlugin::PointAt(std::vector<float*>& pointers, float** buffers, int offset) {
  const int channels = std::min(m_MainChannels, m_ScratchChannels);
  for (int c = 0; c < channels; ++c) pointers[static_cast<size_t>(c)] = buffers[c] + offset;
}

void MCurlformPlugin::ProcessWaveShaper(MVoice&, float** in, float** out, int count) {
  assert(count <= m_ScratchLength);
  const int n = std::min(count, m_ScratchLength);
  if (n <= 0) return;
  const int channels = std::min(m_MainChannels, m_ScratchChannels);
  if (!m_CurveUsable) {
    for (int c = 0; c < channels; ++c)
      if (in[c] != out[c]) std::copy(in[c], in[c] + n, out[c]);
    return;
  }
  const int mode = static_cast<int>(m_Mode.m_Value.m_Storage.GetRaw());
  const bool asymmetric = m_Asymmetric.IsOn();
  char* signs = m_Signs.data();
  for (int c = 0; c < channels; ++c) {
    float* x = out[c];
    MArray_IsNegAndAbs_FloatPtr(signs, x, in[c], n);
    ForwardMap(mode, x, n);
    if (asymmetric) {
      MArray_ApplyNeg_FloatPtr(x, x, signs, n);
      MArray_AddThenMultiply_FloatPtr(x, x, n, 1.0f, 0.5f);
      EvaluateGraph(x, n);
      MArray_MultiplyThenAdd_FloatPtr(x, x, n, 2.0f, -1.0f);
      MArray_IsNegAndAbs_FloatPtr(signs, x, x, n);
    } else {
      EvaluateGraph(x, n);
    }
    InverseMap(mode, x, n);
    MArray_ApplyNeg_FloatPtr(x, x, signs, n);
  }
}

void MCurlformPlugin::EvaluateGraph(float* data, int n) {
  float* positions = m_Positions.data();
  std::copy(data, data + n, positions);
  m_Curve.GetByIndices(data, positions, n);
  // The compiled curve holds the last point's value beyond it; the shaper continues the
  // last segment there instead, so that it never clips by itself.
  const int segments = m_Curve.Segments.GetCount();
  if (segments < 2) return;
  const MEnvelopeComputer::Item& last = m_Curve.Segments[segments - 2];
  const double end = last.GetEnd();
  for (int i = 0; i < n; ++i)
    if (positions[i] > end) data[i] = static_cast<float>(last.Get(positions[i]));
}

void MCurlformPlugin::ReportGain(float** in, float** out, int n) {
  const int channels = std::min(m_MainChannels, m_ScratchChannels);
  const bool averaged = m_Asymmetric.IsOn();
  const float gain = static_cast<float>(std::exp(m_InputGain.GetProcessing() * 0.11512925464970228));
  const size_t length = static_cast<size_t>(m_ScratchLength);
  for (int c = 0; c < channels; ++c) {
    float* a = m_Levels.data() + length * static_cast<size_t>(c);
    float* b = m_RatioPointers[static_cast<size_t>(c)];
    for (int i = 0; i < n; ++i) a[i] = std::fabs(in[c][i]) * gain;
    for (int i = 0; i < n; ++i) b[i] = std::fabs(out[c][i]);
  }
  if (averaged) {
    // Every average of the piece in one call, so that the windows' running sums advance side
    // by side (the results are those of one call per window). The pointer tables live on the
    // stack, for 8 channels at a time.
    constexpr int kMostChannels = 8;
    MRMS* windows[2 * kMostChannels];
    float* levels[2 * kMostChannels];
    const int averagedChannels = std::min(channels, static_cast<int>(m_InputLevels.size()));
    for (int first = 0; first < averagedChannels; first += kMostChannels) {
      const int group = std::min(averagedChannels - first, kMostChannels);
      for (int j = 0; j < group; ++j) {
        const size_t c = static_cast<size_t>(first + j);
        windows[2 * j] = &m_InputLevels[c];
        levels[2 * j] = m_Levels.data() + length * c;
        windows[2 * j + 1] = &m_OutputLevels[c];
        levels[2 * j + 1] = m_RatioPointers[c];
      }
      MRMS::ProcessSamplesLinear(windows, levels, levels, 2 * group, n);
    }
  }
  for (int c = 0; c < channels; ++c) {
    float* a = m_Levels.data() + length * static_cast<size_t>(c);
    float* b = m_RatioPointers[static_cast<size_t>(c)];
    ippsThreshold_LT_32f_I(a, n, kLevelFloor);
    ippsThreshold_LT_32f_I(b, n, kLevelFloor);
    for (int i = 0; i < n; ++i) b[i] /= a[i];
    // NaN levels report 1: no reduction shown for a broken signal.
    MArray_Limit_FloatPtr(b, b, n, 0.0f, 1.0f);
  }
  ProcessGainReport(*this, m_RatioPointers.data(), n, channels);
}

void MCurlformPlugin::ProcessPiece(float** in, float** out, int offset, int n) {
  PointAt(m_InPointers, in, offset);
  PointAt(m_OutPointers, out, offset);
  float** input = m_InPointers.data();
  float** output = m_OutPointers.data();
  float** dry = m_ScratchPointers.data();
  const int channels = std::min(m_MainChannels, m_ScratchChannels);
  // Switched on while processing, the gain control measures once the message thread has
  // backed its windows.
  const bool agc = m_AGC.IsOn() && m_Voice.m_AGC.AreWindowsBacked();
  if (agc) m_Voice.m_AGC.ProcessIn(input, n, channels);
  ProcessGain(m_InputGain, input, dry, n, 1.0, 0);
  ProcessWaveShaper(m_Voice, dry, output, n);
  ProcessDryWet(m_DryWet, dry, output, n, 0);
  if (ReportsGainRatios()) ReportGain(input, output, n);
  ProcessGain(m_OutputGain, output, n, 1.0);
  if (m_DCBlocker.IsOn())
    for (int c = 0; c < channels && c < static_cast<int>(m_Voice.m_DCStates.size()); ++c)
      MFilterProcessSamplesFloatPtr(m_DCBlock, m_Voice.m_DCStates[static_cast<size_t>(c)], output[c], output[c], n);
  if (agc) m_Voice.m_AGC.ProcessOut(output, n, channels);
}

void MCurlformPlugin::ProcessBasicPlugin(float** in, float** out, int count) {
  if (count <= 0) return;
  if (!in) {
    ZeroDestination(out, count);
    return;
  }
  // Not set up for this channel count: the signal passes unshaped.
  if (m_ScratchLength <= 0 || m_MainChannels > m_ScratchChannels) {
    CopySourceToDestination(in, out, count);
    return;
  }
  UpdateCurve();
  // Longer blocks than set-up prepared for run in pieces.
  for (int done = 0; done < count;) {
    const int n = std::min(count - done, m_ScratchLength);
    ProcessPiece(in, out, done, n);
    done += n;
  }
}

void MCurlformPlugin::ProcessVoicesBefore(int) {
  if (TakePendingChange()) AnyChangeNotify();
  if (m_DryWet.m_ModulationProcessor) m_DryWet.PrepareVoicedBlock();
  if (m_InputGain.m_ModulationProcessor) m_InputGain.PrepareVoicedBlock();
  if (m_OutputGain.m_ModulationProcessor) m_OutputGain.PrepareVoicedBlock();
  UpdateCurve();
}

void MCurlformPlugin::ProcessVoicePiece(const MVoiceInfo& info, MVoice& voice, float** in, float** out, int offset,
                                        int n) {
  PointAt(m_InPointers, in, offset);
  PointAt(m_OutPointers, out, offset);
  float** input = m_InPointers.data();
  float** output = m_OutPointers.data();
  float** dry = m_ScratchPointers.data();
  const int channels = std::min(m_MainChannels, m_ScratchChannels);
  const bool agc = m_AGC.IsOn();
  if (agc) voice.m_AGC.ProcessIn(input, n, channels);
  ProcessVoiceGain(info, m_InputGain, input, dry, n, 1.0f, 2147483647);
  ProcessWaveShaper(voice, dry, output, n);
  ProcessVoiceDryWet(info, m_DryWet, dry, output, n, 0);
  ProcessVoiceGain(info, m_OutputGain, output, output, n, 1.0f, 2147483647);
  if (m_DCBlocker.IsOn())
    for (int c = 0; c < channels && c < static_cast<int>(voice.m_DCStates.size()); ++c)
      MFilterProcessSamplesFloatPtr(m_DCBlock, voice.m_DCStates[static_cast<size_t>(c)], output[c], output[c], n);
  if (agc) voice.m_AGC.ProcessOut(output, n, channels);
}

int MCurlformPlugin::ProcessVoice(const MVoiceInfo& info, MVoiceData* data, float** in, float** out, int count, char) {
  if (count <= 0 || !data) return 0;
  if (!in) {
    ZeroDestination(out, count);
    return 0;
  }
  if (m_ScratchLength <= 0 || m_MainChannels > m_ScratchChannels) {
    CopySourceToDestination(in, out, count);
    return 0;
  }
  MVoice& voice = *static_cast<MVoice*>(data);
  for (int done = 0; done < count;) {
    const int n = std::min(count - done, m_ScratchLength);
    ProcessVoicePiece(info, voice, in, out, done, n);
    done += n;
  }
  return 0;
}

// ---- Twins and factories -------------------------------------------------------------------------

MCurlformPluginBasic::~MCurlformPluginBasic() = default;

MCurlformMBPlugin::MCurlformMBPlugin(MPluginCreateParams& params) : MAudioPluginMB(params) {
  MModuleMBTwinSettings settings;
  settings.identity = "MCurlformMB";
  settings.category = "Distortion";
  settings.legacy = "MMultiBandCurlform";
  MInitializeMBTwin<MCurlformPluginBasic>(*this, settings);
}

MCurlformMBPlugin::~MCurlformMBPlugin() = default;

MAudioPlugin& MCurlformPluginBasicInterface(MPluginCreateParams& params) {
  return MCreateBasicTwin<MCurlformPluginBasic>(params);
}

MAudioPlugin& MCurlformMBPluginInterface(MPluginCreateParams& params) { return MCreateMBTwin<MCurlformMBPlugin>(params); }
