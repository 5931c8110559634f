#pragma once
// MSpectralAnalyzerT<float, 1024>: turns streams of samples into magnitude spectra on a
// logarithmic axis of 1024 points. Each observed signal has one State: five octave-spaced
// stages of sample buffers, each with up to four block processors (moving average, running
// average, falling maximum, held maximum) that accumulate successive FFT magnitude spectra.
// The audio thread feeds samples (ProcessSamples); the GUI reads results (GetResults),
// which maps the processors' bins onto the display axis and, in multi-stage mode, joins the
// stages by cross-fading.
//
// MFFTState<1024, float, -200> is one spectrum on that axis, the unit results travel in.
//
// Threads: ProcessSamples only tries the state's MLock and drops its samples when another
// thread holds it, so the audio thread never waits; every analysed block, every state
// (re)initialisation and every GetResults holds that lock, so the GUI reads while the audio
// thread feeds. Initialize and InitializeState must not run concurrently
// with ProcessSamples (the owner serialises them). Lock order: a state's lock, then the
// scale lock inside GetResults.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dsp/MFFT.h"
#include "dsp/MFilter.h"
#include "dsp/MLogScaleConvertor.h"
#include "dsp/MSignalWindow.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"

class MXmlStore;
template <typename T>
class MSmoothingGaussVariable;

// One spectrum of N points (linear magnitudes until converted).
template <int N, typename T, int FloorDb>
struct MFFTState {
  T m_Values[N] = {};

  // Floor below which a magnitude counts as silence (1e-10, -200 dB).
  static constexpr T noiselevelln = T(1e-10);

  // In place: v -> 20 log10(max(v, 1e-10)), so never below -200 dB.
  void ConvertTodB() {
    for (T& v : m_Values) v = std::log(v < noiselevelln ? noiselevelln : v) * T(8.685889);
  }
  // In place: v -> ln(max(v, 1e-10)).
  void ConvertToLog() {
    for (T& v : m_Values) v = std::log(v < noiselevelln ? noiselevelln : v);
  }
  // Saves or loads the spectrum as the value of the store's item: a buffer of 4 N bytes
  // (little-endian floats). Loading: exactly 4 N bytes are read as they are; fewer than 4
  // bytes leave the spectrum unchanged; any other length is read as length/4 values and
  // resampled to N points. A value that is no buffer counts as empty.
  void Store(MXmlStore& store);

  T& operator[](int i) { return m_Values[i]; }
  const T& operator[](int i) const { return m_Values[i]; }
};

using MFFTState1024 = MFFTState<1024, float, -200>;

struct MSpectralAnalyzerBlockProcessorType {
  enum Enum : int { Average = 0, AverageInfinite = 1, Maximum = 2, MaximumInfinite = 3 };
  static constexpr int Count = 4;
};

struct MSpectralAnalyzerChannelMode {
  enum Enum : int { Left = 0, Right = 1, Mix = 2, LeftAndRight = 3 };
  static constexpr int Count = 4;
  static const char* const Names[Count];
  // The mode of a stored name (case ignored), -1 for an unknown one.
  static int ParseString(const MStringT<60>& text);
};

template <typename T, int N>
class MSpectralAnalyzerT;

template <>
class MSpectralAnalyzerT<float, 1024> : public MEventTarget {
 public:
  static constexpr int kPoints = 1024;
  static constexpr int kStages = 5;
  // The value an empty average reads: ln(1e-10).
  static constexpr float kEmptyValue = -23.02585f;
  // The stages' shared boundaries on the display axis (stage k spans B[k+2] .. B[k]).
  static const int kStageBoundaries[6];
  static int StageFirstPoint(int stage) { return stage >= 3 ? 0 : kStageBoundaries[stage + 2]; }
  static int StageLastPoint(int stage) { return kStageBoundaries[stage]; }

  using Spectrum = MStaticList<float>;

  // Accumulates successive spectra of bins = fftSize/2 values. Buffers are sized in
  // Initialize; Process and Get never allocate.
  class BlockProcessor {
   public:
    virtual ~BlockProcessor() = default;
    virtual void Initialize(int blockCount, int fftSize, double blocksPerSecond) = 0;
    virtual void Reset(char logarithmic) = 0;
    virtual void Process(Spectrum& spectrum) = 0;
    virtual void Get(Spectrum& out) = 0;
    int GetBins() const { return m_Bins; }

   protected:
    int m_Bins = 0;
  };
  class BlockProcessorAverage : public BlockProcessor {
   public:
    void Initialize(int blockCount, int fftSize, double blocksPerSecond) override;
    void Reset(char logarithmic) override;
    void Process(Spectrum& spectrum) override;
    void Get(Spectrum& out) override;

   private:
    std::vector<float> m_Sum;
    std::vector<std::vector<float>> m_History;
    int m_Present = 0;
    int m_Next = 0;
  };
  class BlockProcessorAverageInfinite : public BlockProcessor {
   public:
    void Initialize(int blockCount, int fftSize, double blocksPerSecond) override;
    void Reset(char logarithmic) override;
    void Process(Spectrum& spectrum) override;
    void Get(Spectrum& out) override;

   private:
    std::vector<float> m_Sum;
    int m_Count = 0;
  };
  class BlockProcessorMaximum : public BlockProcessor {
   public:
    void Initialize(int blockCount, int fftSize, double blocksPerSecond) override;
    void Reset(char logarithmic) override;
    void Process(Spectrum& spectrum) override;
    void Get(Spectrum& out) override;
    float GetFall() const { return m_Fall; }

   private:
    std::vector<float> m_Held;
    float m_Fall = 0;
  };
  class BlockProcessorMaximumInfinite : public BlockProcessor {
   public:
    void Initialize(int blockCount, int fftSize, double blocksPerSecond) override;
    void Reset(char logarithmic) override;
    void Process(Spectrum& spectrum) override;
    void Get(Spectrum& out) override;

   private:
    std::vector<float> m_Held;
  };

  // Creates the processor of a kind (owned by the caller).
  static BlockProcessor* CreateBlockProcessor(MSpectralAnalyzerBlockProcessorType::Enum kind);

  struct StateSettings {
    double averagingTime = 0;
    double overlap = 0;
    bool multiStage = true;
    bool logarithmic = true;
    bool enabled[MSpectralAnalyzerBlockProcessorType::Count] = {true, true, true, true};
  };

  struct Stage {
    BlockProcessor* processors[MSpectralAnalyzerBlockProcessorType::Count] = {};  // owned
  };

  struct StageBuffer {
    std::vector<float> samples;  // fftSize values once initialised
    int fill = 0;
    MFilterState filterMemory[4] = {};
  };

  class State;

  // Told after every analysed block of stage 0 (under the state's lock; must not block).
  // Neither side owns the other; each unregisters from the other when destroyed.
  class Listener {
   public:
    Listener() = default;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    virtual ~Listener();
    virtual void BlockProcessed(State& /*state*/) {}

   private:
    friend class State;
    MPointerList<State> m_States;
  };

  class State {
   public:
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // Unregisters the listeners, deletes the processors and frees the buffers.
    ~State();

    // [set-up] Sizes the stage's buffer to fftSize, empties it, clears its filter memory and
    // initialises its existing processors. Under the lock.
    void InitializeStage(int stage, int blockCount, int fftSize, double blocksPerSecond);
    // [set-up] Frees the stage's buffer and deletes its processors. Under the lock.
    void ClearStage(int stage);
    // Appends the listener (no duplicate check).
    void RegisterListener(Listener& listener);
    void UnregisterListener(Listener& listener);
    // A state is ready once stage 0 has a sample buffer.
    bool IsInitialized() const { return !m_Buffers[0].samples.empty(); }
    bool HasProcessor(int stage, MSpectralAnalyzerBlockProcessorType::Enum kind) const {
      return m_Stages[stage].processors[kind] != nullptr;
    }
    BlockProcessor* GetProcessor(int stage, MSpectralAnalyzerBlockProcessorType::Enum kind) const {
      return m_Stages[stage].processors[kind];
    }

    MLock m_Lock;
    double m_AveragingTime = 0;
    int m_OverlapSamples = 0;
    bool m_MultiStage = false;
    bool m_Logarithmic = false;
    StageBuffer m_Buffers[kStages];
    Stage m_Stages[kStages];
    MPointerList<Listener> m_Listeners;
    MFilterState m_InputFilterMemory[4] = {};
    // GetResults' copy of a processor, sized by InitializeState. Per state, under its lock:
    // a sonogram reads results of its state on the audio thread while graphs read the other.
    Spectrum m_ResultScratch;
  };

  // The post-processing settings of one graph, as pointers into the owner's settings (null:
  // the step is off or the value 0).
  class PostProcessor {
   public:
    virtual ~PostProcessor() = default;
    virtual double GetSlope() const { return m_Slope ? *m_Slope : 0; }
    virtual double GetGain() const { return m_Gain ? *m_Gain : 0; }
    virtual double GetDeharmonize() const { return m_Deharmonize ? *m_Deharmonize : 0; }
    virtual bool IsNormalize() const { return m_Normalize && *m_Normalize; }
    // [GUI thread] Slope, gain, smoothing and bars, in this order, on the graph's copy.
    void ProcessResultPre(MFFTState1024& curve);

    static const int BarGraphTypeCount[3];

    const double* m_Slope = nullptr;
    const double* m_Gain = nullptr;
    const double* m_Deharmonize = nullptr;
    MSmoothingGaussVariable<float>* m_Smoother = nullptr;  // borrowed
    const int* m_BarCount = nullptr;
    const int* m_ViewType = nullptr;
    const char* m_MaximizedSmoothing = nullptr;
    const char* m_Normalize = nullptr;
  };

  // The graphs that show results in a graph editor (dsp/MSpectralAnalyzerGraphs.h).
  class GraphBaseC;
  class GraphFunctionBase;
  class GraphSonogramBase;

  // Reads a 1024-point display curve (values 0..1) at horizontal positions 0..1.
  struct Interpolator {
    float m_Values[kPoints] = {};
    int m_HalfWidth = 0;
    float GetValue_Interpolated(double x) const;
    float GetValue_Max(double x) const;
    float GetValue_ArrayMax(double x) const;
  };

  MSpectralAnalyzerT();
  ~MSpectralAnalyzerT() override;

  // [set-up] Decimation for rates above 100 kHz, FFT size, window length from
  // timeResolution (0: the whole FFT, 1: 20 ms), buffers, the main and stage scales and the
  // decimation filters. A rate below 1 does nothing. fftSize: a power of two, 16 .. 65536.
  void Initialize(double sampleRate, int fftSize, int maxFrequency, double timeResolution);
  // [set-up] Applies settings to a state under its lock; processors of disabled kinds go,
  // those of enabled kinds are created (empty) or kept.
  void InitializeState(State& state, const StateSettings& settings);
  // [set-up] Empties every processor of the state.
  void ResetState(State& state);

  // [audio-thread] Feeds one channel's block into a state; analyses every completed block.
  // Initialises the state with the defaults when it is not yet (which allocates: owners that
  // feed from the audio thread initialise their states at set-up); otherwise allocates
  // nothing, for blocks of any length. Nothing before Initialize.
  void ProcessSamples(State& state, const float* samples, int count);
  // Analyses stage's full buffer (and feeds the next stage). Holds the state's lock.
  void ProcessBuffer(State& state, int stage);
  // Turns a packed spectrum into magnitudes and feeds the stage's processors.
  void ProcessBuffer(State& state, float* spectrum, int stage);

  // [GUI thread; audio thread for listeners] The current linear magnitude curve of one
  // processor kind on the display axis; zeros when the state has no processor of that kind.
  // Holds the state's lock; allocates nothing once the state is initialised.
  virtual void GetResults(State& state, MFFTState1024& out, MSpectralAnalyzerBlockProcessorType::Enum kind,
                          double deharmonize);
  // Hook the graphs apply after GetResults (nothing here).
  virtual void PostProcessResults(MFFTState1024& /*result*/) {}

  // Weights stage's share of a multi-stage result over its fade zones.
  static void PerformStageCrossFade(int stage, MFFTState1024& values);
  // Suppresses harmonics by a harmonic product of strength amount (0..1), keeping the maximum.
  static void PerformDeharmonize(float* magnitudes, int count, double amount);

  double GetSampleRate() const { return m_SampleRate; }
  double GetAnalysisRate() const { return m_AnalysisRate; }
  int GetDecimationFactor() const { return m_Decimation; }
  int GetFFTSize() const { return m_FFT.GetSize(); }
  int GetWindowLength() const { return m_Window.GetLength(); }
  float GetWindowGain() const { return m_WindowGain; }
  const MLogScaleConvertor<float>& GetMainScale() const { return m_MainScale; }
  // The lock GetResults holds while it converts with the shared scales; the audio thread's
  // readers only try it (a busy one skips its read).
  MLock& GetScaleLock() { return m_ScaleLock; }

  // Peak emphasis amount 0..1 (0 off) and its threshold in dB below the largest bin.
  double m_PeakDetection = 0;
  double m_PeakDetectionThreshold = -40;
  // Lower end of the graphs' dB range.
  double m_DisplayFloor = -120;
  // Window type of the next Initialize.
  MSignalWindowType::Enum m_WindowType = MSignalWindowType::Hann;

 protected:
  void EnsureStateInitialized(State& state);

  double m_SampleRate = 0;
  int m_Decimation = 1;
  MFilter m_InputFilters[4];
  double m_AnalysisRate = 0;
  MFFT<float> m_FFT;
  MSignalWindow<float> m_Window;
  float m_WindowGain = 1;
  std::vector<float> m_Work;
  Spectrum m_Magnitudes;
  MLogScaleConvertor<float> m_MainScale;
  MLogScaleConvertorArray m_StageScales;
  MLock m_ScaleLock;  // GetResults' use of the scales; taken after a state's lock, never before
  MFilter m_StageFilters[4];
  std::vector<float> m_Scratch;       // decimated input (audio thread; made by Initialize)
  std::vector<float> m_StageScratch;  // filtered samples between stages (ditto)
};

using MSpectralAnalyzer = MSpectralAnalyzerT<float, 1024>;
