#pragma once
// MCurlformPlugin: the wave-shaping module. Every sample passes through a transfer curve the
// user draws as a graph (x and y from 0 to 1), with input and output gain, a dry/wet mix,
// four ways of mapping the signal onto the graph ("Mode"), an optional asymmetric curve, a
// 10 Hz DC blocker and automatic gain control.
//
//   MCurlformPlugin        the module
//   MCurlformPluginBasic   the basic twin: catalogue entry "WShaper" and the bands of
//   MCurlformMBPlugin      the multiband twin, catalogue entry "WShapMB"
//
// Shaping, for a sample u: a = |u| with a sign flag (set for u <= 0, so an exact 0 takes
// the negative branch); the mode's forward map M, the graph G, the inverse map M′, the sign:
//
//   Linear       M(a) = a               M′(g) = g
//   Squared      M(a) = √a              M′(g) = g²
//   Cubic        M(a) = a^0.33333334    M′(g) = g³
//   Logarithmic  M(a) = 2^a − 1         M′(g) = log2(g + 1)
//
// Symmetric, g = G(M(a)). "Asymmetric": the signed value v = ±M(a) is placed at
// p = (v + 1)/2, y = 2 G(p) − 1 gives the new sign and g = |y|. So the default graph, the line
// from (0, 0) to (1, 1), returns the input in every mode; positions beyond the graph's last
// point follow its last segment, and the module does not clip by itself.
//
// Block road (ProcessBasicPlugin): AGC measures the input; scratch = input × "Input gain";
// output = shaped scratch; dry/wet of scratch and output; the gain report; × "Output gain";
// DC blocker; AGC applies its gain. The gain report gives, per sample and channel, |output|
// over |input| × the input gain (each at least 1e-8; averaged over 0.1 s while "Asymmetric"
// is on), limited to 0 .. 1.
//
// Memory: the scratch signal, the sign array and the report arrays are per instance, sized
// at set-up for the engine's maximum block times the oversampling factor and the channel
// count; a longer block runs through the whole road in pieces of that size (a parameter
// glide then happens in the first piece). The curve compiles again only when the graph
// changed, into lists reserved at set-up for the most points the editor allows (32), so
// processing allocates nothing for any graph the editor can draw.
//
// State: the parameters, then the graph under the sub-item "graph"; a loaded graph of fewer
// than two points becomes the default line.
//
// Threads: the graph is guarded by the module's processing lock (installed at set-up as the
// graph's lock); whoever edits it takes that lock, so the audio thread, which compiles the
// curve inside that lock, never sees a half-edited graph.
#include <deque>
#include <vector>

#include "dsp/MAutoGainControl.h"
#include "dsp/MEnvelope.h"
#include "dsp/MEnvelopeComputer.h"
#include "dsp/MFilter.h"
#include "dsp/MRMS.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterEnum.h"
#include "params/MParameterExtEnvelope.h"
#include "params/MParameterGain.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPluginMB.h"
#include "plugin/MVoiceData.h"

class MCurlformPlugin : public MAudioPlugin {
 public:
  enum Mode : int { kLinear = 0, kSquared = 1, kCubic = 2, kLogarithmic = 3 };
  static const char* const ModeNames[4];

  // The per-voice state: the gain control and one DC-blocker state per channel.
  class MVoice : public MVoiceData {
   public:
    MVoice() = default;
    ~MVoice() override = default;
    // Sizes for the module's channel count and rate; every state zero, the control restarts.
    void Setup(MCurlformPlugin& module);
    // [audio-thread, lock-free] Every state zero, the control restarted; sizes kept.
    void Restart();

    MAutoGainControl m_AGC;
    std::vector<MFilterState> m_DCStates;
  };

  explicit MCurlformPlugin(MPluginCreateParams& params);
  ~MCurlformPlugin() override;

  // Parameters, then the graph under the sub-item "graph" (see State above). Throws
  // MException only for what the XML tree or the graph's lock throws.
  void Store(MXmlStore& store) override;
  // [audio-thread, lock-free] The block road above. count <= 0 does nothing; null inputs give
  // silence.
  void ProcessBasicPlugin(float** in, float** out, int count) override;
  int GetTailSamples() override { return 0; }
  void InitializePluginFeatures() override;
  void SetupBasicPlugin() override;
  // [audio-thread] The own voice's Restart and the gain report's level windows emptied.
  void ResetBasicPlugin() override;
  void PopulateProcessingRooms() override;
  void BackRequestedRooms() override;
  int AllocateVoice(MVoiceData* memory) override;
  bool CreateVoice(const MVoiceInfo& info, MVoiceData* voice) override;
  void ProcessVoicesBefore(int count) override;
  int ProcessVoice(const MVoiceInfo& info, MVoiceData* voice, float** in, float** out, int count, char) override;

  // [audio-thread] The shaping transform of every channel: out = shaped in, count at most
  // the scratch length.
  void ProcessWaveShaper(MVoice& voice, float** in, float** out, int count);
  // [main-thread] The graph becomes the line from (0, 0) to (1, 1), under the graph's lock.
  void InitGraph();

  // Samples per scratch array (0 before the first set-up).
  int GetScratchLength() const { return m_ScratchLength; }
  MEnvelope& GetGraph() { return m_Graph; }
  MParameterExtEnvelope& GetShape() { return m_Shape; }
  MVoice& GetOwnVoice() { return m_Voice; }
  // Whether the gain report runs (declared, and not in the per-voice modulation mode).
  bool ReportsGainRatios() const { return m_Features.m_GainReport1 && !m_Features.m_PerVoiceModulation; }

  MParameterDoubleT<MValuePercents, double> m_DryWet;
  MParameterGainT<MValueGainCO> m_InputGain;
  MParameterGainT<MValueGainCO> m_OutputGain;
  MParameterStringList m_Mode;
  MParameterBool m_AGC;
  MParameterBool m_Asymmetric;
  MParameterBool m_DCBlocker;

 private:
  // One piece of at most m_ScratchLength samples from offset, through the whole road.
  void ProcessPiece(float** in, float** out, int offset, int n);
  void ProcessVoicePiece(const MVoiceInfo& info, MVoice& voice, float** in, float** out, int offset, int n);
  // The gain report of one piece: in is the host input, out the mixed output.
  void ReportGain(float** in, float** out, int n);
  // data[i] = G(data[i]) for n positions, the last segment continued beyond the last point.
  void EvaluateGraph(float* data, int n);
  // Compiles the curve when the graph changed, only trying the graph's lock (while another
  // thread holds it the last compile stays); false when the curve cannot be used.
  bool UpdateCurve();
  // Points the piece arrays at offset of the given buffers.
  void PointAt(std::vector<float*>& pointers, float** buffers, int offset);

  MEnvelope m_Graph;
  MEnvelopeComputer m_Curve;
  bool m_CurveUsable = false;
  MParameterExtEnvelope m_Shape;
  // One averager per channel, used only by the gain report.
  std::deque<MRMS> m_InputLevels;
  std::deque<MRMS> m_OutputLevels;
  MFilter m_DCBlock;
  MVoice m_Voice;

  int m_ScratchLength = 0;
  int m_ScratchChannels = 0;
  // m_ScratchChannels arrays of m_ScratchLength floats: the signal after the input gain.
  std::vector<float> m_Scratch;
  // One sign flag per sample.
  std::vector<char> m_Signs;
  // The report: one ratio array and one input-level array per channel.
  std::vector<float> m_Ratios;
  std::vector<float> m_Levels;
  // The positions of one channel while the graph is evaluated.
  std::vector<float> m_Positions;
  // Pointer arrays of one piece (m_ScratchChannels entries each).
  std::vector<float*> m_ScratchPointers;
  std::vector<float*> m_RatioPointers;
  std::vector<float*> m_InPointers;
  std::vector<float*> m_OutPointers;
};

// The basic twin: the module hosted inside another plug-in.
class MCurlformPluginBasic : public MCurlformPlugin {
 public:
  using MCurlformPlugin::MCurlformPlugin;
  ~MCurlformPluginBasic() override;
};

// The multiband twin: six bands of MCurlformPluginBasic.
class MCurlformMBPlugin : public MAudioPluginMB {
 public:
  explicit MCurlformMBPlugin(MPluginCreateParams& params);
  ~MCurlformMBPlugin() override;
};
