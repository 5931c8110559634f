#pragma once
// The graphs of the spectrum analyser, as a graph editor shows them:
//   GraphBaseC         the common base: a graph editor layer and a post-processor over the
//                      graph's own copy of a result (the curve), with decay and
//                      normalisation;
//   GraphFunctionBase  a curve (or bars) of one result, with its look (MFunctionGraphT);
//   GraphSonogramBase  the recent history of results; as an analysis state's listener it
//                      queues results on the audio thread for the GUI thread to draw.
// Where the input comes from is left to holders (GraphStateT and GraphStateConstantT of the
// advanced analyser), which implement ProcessInput.
//
// What is here so far: the data the analyser sets, the refresh of the curve, its
// normalisation and the sonogram's queue. Painting comes with the graphics subsystems, as
// overrides of MGraph::Paint.
//
// Threads: [main-thread] except GraphSonogramBase::BlockProcessed, which runs on the audio
// thread under the analysis state's lock and takes the sonogram's own lock.
#include <memory>
#include <vector>

#include "dsp/MSpectralAnalyzer.h"
#include "editors/MFunctionGraph.h"
#include "editors/MGraph.h"
#include "kernel/MLock.h"

class MSpectralAnalyzerT<float, 1024>::GraphBaseC : public MGraph, public PostProcessor {
 public:
  // Which interpolator operation reads the display values.
  enum ReadOut : int { ReadInterpolated = 0, ReadMax = 1, ReadArrayMax = 2 };

  GraphBaseC() : m_Peaks(&m_NoPeaks) {}

  // [main-thread] Fills out with the newest input (the holder decides from where).
  virtual void ProcessInput(MFFTState1024& out) = 0;
  // [main-thread] Slope, gain, smoothing and bars on the curve.
  virtual void ProcessBeforeMax() { ProcessResultPre(m_Curve); }
  // [main-thread] Normalises the curve: by the shared peak maximum when it is set and in
  // use, else by the curve's own maximum; with normalise off only curves above 1 (0 dB)
  // when normalise-above-0 is on.
  virtual void ProcessBeforePainting();
  // [main-thread] Refreshes the curve from the input, through the analyser's
  // PostProcessResults and, with a decay, the held curve (falling by sqrt(decay) per
  // refresh); then ProcessBeforeMax. Returns the curve's largest value.
  virtual float ProcessSource();
  // Points the peak marking at flag (borrowed); null: never mark peaks.
  void SetPeaks(const char* flag) { m_Peaks = flag ? flag : &m_NoPeaks; }

  const char* m_NormalizeAbove0 = nullptr;  // null counts as on
  const float* m_PeakMax = nullptr;         // the analyser's shared peak maximum
  const char* m_UsePeakMax = nullptr;       // null counts as on when m_PeakMax is set
  MFFTState1024 m_Curve;                    // linear magnitudes
  Interpolator m_Display;
  int m_ReadOut = ReadInterpolated;
  MSpectralAnalyzerT<float, 1024>* m_Analyzer = nullptr;  // borrowed; null without analyser
  const char* m_Peaks;                      // never null: SetPeaks
  char m_ShowColorValues = 0;
  char m_ShowColorValuesFill = 0;
  int m_LegendIndex = 0;                    // row of the colour strip
  MFFTState1024 m_Held;                     // decay's memory
  const double* m_Decay = nullptr;          // null: no decay

 private:
  char m_NoPeaks = 0;
};

class MSpectralAnalyzerT<float, 1024>::GraphFunctionBase : public MFunctionGraphT<GraphBaseC> {};

class MSpectralAnalyzerT<float, 1024>::GraphSonogramBase : public GraphBaseC, public Listener {
 public:
  static constexpr int kMaxPending = 256;

  GraphSonogramBase();
  ~GraphSonogramBase() override;

  // The sonogram draws its history itself: no curve of its own.
  void ProcessInput(MFFTState1024&) override {}
  void ProcessBeforeMax() override {}
  void ProcessBeforePainting() override {}
  float ProcessSource() override { return 0; }

  // [audio-thread] After each block of stage 0, under the state's lock: nothing until a
  // paint has laid the history out (ring length 0, read under the sonogram's lock); else the newest result joins the
  // pending list, unless 256 are already pending. Allocates only while that list grows.
  void BlockProcessed(State& state) override;
  // [main-thread] Forgets the history and the pending results.
  void Clear();
  int GetPendingCount() const { return m_PendingCount; }

  // The history: one spectrum per pixel row of the plot, as a ring.
  std::vector<MFFTState1024> m_History;
  int m_RingLength = 0;    // the plot's height in rows when last laid out
  int m_WriteIndex = 0;    // the ring row the next result goes to
  int m_RenderCursor = 0;  // the next ring row to turn into pixels

 private:
  MLock m_Lock;  // guards the pending list and count
  std::vector<std::unique_ptr<MFFTState1024>> m_Pending;  // reserved for 256 at construction
  int m_PendingCount = 0;
};
