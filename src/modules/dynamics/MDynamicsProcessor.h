#pragma once
// MDynamicsProcessor: turns a detector signal into a gain, one value per sample. It follows
// the level (its MDynamicsProcessorFollower part), looks the level up in a static transfer
// curve (an MEnvelope mapping input level to output level in linear amplitude, usually
// built by CreateShape), divides the curve's output by its input and blends that gain with
// unity by the amount A:
//   gain = (curve(v) / v) · A·K + (1 − A),   K = B·D·C'
// with B the detector gain, D the second output gain and C' the output gain after makeup.
// The curve is interpolated in one of three domains (the shape mode): linear, square-root
// (points stored as (√x, √y)) or logarithmic (points stored as (ln x, ln y)).
//
// One processor holds the settings-derived constants and the compiled curves and serves
// every channel; each channel keeps a State (the follower's running values plus optional
// per-sample reports of level and gain for meters and graphs).
//
// Life cycle: fill Settings (the shape from CreateShape) -> Initialize -> ResetState (at
// start) or InitializeState (after every Initialize) on each state -> blocks. Initialize
// converts the points of the settings' envelopes in place, so a Settings object is filled
// anew before every Initialize.
//
// Threads: no locks inside; set-up and processing run under the owner's processing lock,
// usually on the audio thread. Processing allocates only when an enabled report list has
// to grow; scratch comes from the stack up to 1024 samples and from MTemp beyond.
#include <cstdint>

#include "dsp/MEnvelope.h"
#include "dsp/MEnvelopeComputer.h"
#include "kernel/MList.h"
#include "modules/dynamics/MDynamicsProcessorFollower.h"

class MDynamicsProcessor : public MDynamicsProcessorFollower {
 public:
  class MShapeProcessor {
   public:
    // The domain in which the transfer curve is interpolated.
    struct Mode {
      enum Enum { Linear, Squared, Logarithmic };
      static constexpr int Count = 3;
      static const char* const Names[Count];
    };
    // The compiled curves: the one the block path reads and the one graphs read.
    struct Params {
      MEnvelopeComputer shape;
      MEnvelopeComputer display;
    };
    // The gain at one level (output over input), for single lookups outside the block
    // path; each steps from the segment it used last, in either direction. The display
    // forms read the display curve, or the shape when there is no separate display curve.
    using Function = double (*)(Params& params, double level);
    static double Linear(Params& params, double level);
    static double LinearShow(Params& params, double level);
    static double Squared(Params& params, double level);
    static double SquaredShow(Params& params, double level);
    // 1.0 at levels of 1e-10 or less.
    static double Logarithmic(Params& params, double level);
    static double LogarithmicShow(Params& params, double level);
  };

  struct Settings : MDynamicsProcessorFollower::Settings {
    double amount = 1.0;            // A: share of the curve's gain; 1 - A passes at unity
    double detectorGain = 1.0;      // B: scales the detector (B² on squared values) and the output
    double outputGain = 1.0;        // C: output factor, corrected by the makeup
    double secondOutputGain = 1.0;  // D: further output factor
    double makeupAmount = 0;        // E: 0..1 blend towards the automatic makeup gain
    bool invert = false;            // negates the curve's part of the gain
    int32_t shapeMode = MShapeProcessor::Mode::Squared;
    bool separateDisplayShape = false;  // the display lookup reads displayShape
    MEnvelope shape;                    // input level -> output level, linear amplitude
    MEnvelope displayShape;             // curve of the display lookup

    // The follower's defaults, then the values above.
    Settings() { InitDefaults(); }
  };

  // One channel: the follower's running values and the reports of the last block.
  struct State : MDynamicsProcessorFollower::State {
    MStaticList<float> levelReport;  // levels, when the level report is on
    MStaticList<float> gainReport;   // gains blended by the amount, when the gain report is on

    // Releases the channel's memory: levels as after ResetState, the RMS and hold windows
    // back to one value, both reports freed.
    void Clear();
  };

  // One item of the transfer curve: a threshold with a ratio acting above it (compressor,
  // limiter) or below it (expander).
  struct ItemSettings {
    double threshold;  // linear; below 1e-7 (and NaN) taken as 1e-7, the -140 dB floor
    double ratio;      // 20 (within 1e-10) means infinite
    double knee;       // smoothing width of the item's points, in the shape mode's domain
    double range;      // dB: span above the threshold (ratio above) or largest attenuation; 96 unlimited
    bool ratioAbove;
  };
  struct GateSettings {
    double threshold;  // linear level where the gate is fully open (below 1e-7 taken as 1e-7)
    double knee;       // smoothing width of both gate points
    double width;      // dB below the threshold where the gate reaches its floor
    double floor;      // linear output at the bottom of the gate (at least 1e-40)
  };
  // A breakpoint of the builder's working list, in dB.
  struct ShapePoint {
    double x;
    double ratioBelow;  // 0 or less: none
    double ratioAbove;  // the segment to the next point rises by 1/ratioAbove dB per dB
    double knee;
    double range;
    double y;
  };

  // [audio-thread] (settings changes) Makes envelope's points the transfer curve of the
  // items, the optional gate (null: none) and a breakpoint at anchor dB input (output 0 dB);
  // extend adds a point at +64 dB input continuing the last segment. Returns the smallest
  // item threshold (linear), 1.7e308 without items. The working list lives on the stack
  // and the envelope's point objects are reused: nothing is allocated unless the envelope
  // needs more points than it holds (or a gate and four items outgrow the stack list);
  // with spares (not null) the envelope trades point objects with them instead (see
  // MEnvelope::AssignPoints).
  static double CreateShape(ItemSettings* items, int count, GateSettings* gate, MEnvelope& envelope, double anchor,
                            char extend, MEnvelope* spares = nullptr);

  MDynamicsProcessor() = default;

  // [audio-thread] (settings changes, under the owner's lock) The follower's Initialize,
  // then the constants, the domain conversion of the settings' envelopes (in place) and
  // the lookups. Throws what compiling a curve throws.
  void Initialize(Settings& settings);

  // [audio-thread, lock-free] In place: squared detector samples (follower on) or levels
  // (follower off) become gains. A count of 0 or less does nothing.
  void ProcessSamples(State& s, float* buffer, int count);
  // [audio-thread, lock-free] Gains from the detector channels with linking (1: one gain
  // from the channels' mix for all; 0 or one channel: each alone; between: each channel's
  // own detector weighted 1 - link + link/C plus the others' link/C), written to the
  // outputs (gainOnly) or multiplied into them. The outputs may be the detector buffers:
  // every detector sample is read before any output is written. Partial link borrows
  // MTemp scratch for all channels.
  void ProcessChannels(float** detector, float** output, int count, int channels, State** states, double link,
                       char gainOnly);
  // [audio-thread, lock-free] Advances a channel through a silent block: the level
  // releases (follower on) or becomes 0; the gain report reads 1.0.
  void ProcessSamplesSilence(State& s, int count);
  // [audio-thread, lock-free] Reports of an idle block: levels 0, gains 1.0; the report
  // channel count becomes 1.
  void GenerateNullReports(State& s, int count);

  // ---- Derived by Initialize (the defaults are what owners start with) ------------------
  double m_Amount = 1.0;
  double m_OneMinusAmount = 0;
  double m_DetectorGain = 1.0;
  double m_OutputGain = 1.0;   // C' = C corrected by the makeup
  double m_OutputScale = 1.0;  // A·B·D·C', negated by invert
  bool m_LevelReport = false;  // the owner's switches
  bool m_GainReport = false;
  int32_t m_ReportChannels = 0;  // channel states holding this block's reports
  int32_t m_ShapeMode = MShapeProcessor::Mode::Squared;
  MShapeProcessor::Params m_ShapeParams;
  MShapeProcessor::Function m_LevelFunction = &MShapeProcessor::Linear;
  MShapeProcessor::Function m_DisplayFunction = &MShapeProcessor::LinearShow;
  bool m_FollowerOn = true;  // off: the input already is the level

 private:
  MEnvelopeComputer m_FullScaleCurve;  // Initialize's reading of the shape at 0 dBFS
  void Gains(State& s, float* buffer, float* scratch, int count);
};
