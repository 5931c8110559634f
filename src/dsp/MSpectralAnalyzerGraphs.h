#pragma once
// The graphs of the spectrum analyser, as a graph editor shows them:
//   GraphBaseC         the common base: a graph editor layer and a post-processor over the
//                      graph's own copy of a result (the curve), with decay and
//                      normalisation;
//   GraphFunctionBase  a curve (or bars) of one result, with its look (MFunctionGraphT over
//                      the mapping of MGraphWithRanges), peak labels and colour strips;
//   GraphSonogramBase  the recent history of results as a scrolling image; as an analysis
//                      state's listener it queues results on the audio thread for the GUI
//                      thread to turn into pixel rows.
// Where the input comes from is left to holders (GraphStateT and GraphStateConstantT of the
// advanced analyser), which implement ProcessInput.
//
// Display values: the curve in dB mapped from the display floor F (the analyser's, -80 dB
// without analyser) to 0 dB onto 0 .. 1. They are read per pixel column by one of the
// interpolator's operations, chosen by points per pixel p = zoom width x 1024 / plot width:
// up to 1 interpolated, up to 3 the larger neighbour, beyond that the largest value within
// trunc(p) / 2 points. A plot of no width paints nothing.
//
// Threads: [main-thread] except GraphSonogramBase::BlockProcessed, which runs on the audio
// thread under the analysis state's lock and only tries the sonogram's own lock.
#include <memory>
#include <vector>

#include "dsp/MSpectralAnalyzer.h"
#include "dsp/MValueToColor.h"
#include "editors/MFunctionGraph.h"
#include "editors/MGraph.h"
#include "editors/MGraphWithRanges.h"
#include "graphics/MBitmap.h"
#include "kernel/MLock.h"

class MDrawer;
class MGraphEditor;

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

  // The display floor in dB: the analyser's, -80 without analyser.
  double GetDisplayFloor() const;
  // [main-thread] m_Display from curve: dB, then (dB - F) / -F within 0 .. 1 (a floor of
  // 0 dB or above gives 1 from 0 dB up and 0 below).
  void MakeDisplayValues(const MFFTState1024& curve);
  // Chooses the read-out for zoomWidth of the axis (0 .. 1) over pixels columns; false
  // (read-out unchanged) when pixels is not positive.
  bool ChooseReadOut(double zoomWidth, int pixels);
  // The display value at position (0 .. 1 of the axis) by the chosen read-out.
  float ReadDisplay(double position) const;
  // The colour map the strips and the sonogram use: the analyser's, else the defaults.
  const MValueToColor<5>& GetColorMap() const;

  // The graph's own value ranges: 0 .. 1 on both axes (the editor maps them).
  double m_MinX = 0, m_MaxX = 1, m_MinY = 0, m_MaxY = 1;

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
  const MValueToColor<5>* m_ColorMap = nullptr;  // borrowed: the analyser's sonogram colours
  // As one of an analyser's additional graphs: refreshed before each paint only while
  // active, and its largest value raises the analyser's peak maximum only when it reports
  // into it.
  char m_Active = 1;
  char m_ReportsPeak = 0;

 private:
  char m_NoPeaks = 0;
};

// The curve and bar painting of the analyser's function graphs (declared before any use
// instantiates the member).
template <>
void MFunctionGraphT<MGraphWithRanges<MSpectralAnalyzerT<float, 1024>::GraphBaseC>>::Paint(MGraphEditor& editor,
                                                                                          MDrawer& drawer);

class MSpectralAnalyzerT<float, 1024>::GraphFunctionBase
    : public MFunctionGraphT<MGraphWithRanges<GraphBaseC>> {
 public:
  // At most this many peaks get a label.
  static constexpr int kMaxPeakLabels = 4;

  // [main-thread] Normalises, makes the display values, chooses the read-out and the bars;
  // without bars and with an analyser also the peak labels (when the peaks flag is on) and
  // the colour strip (when either colour-value flag is on); then the curve or the bars.
  void Paint(MGraphEditor& editor, MDrawer& drawer) override;

  // A peak of the display values: its point and value.
  struct TrackPeak {
    int index;
    float value;
  };
  // The peaks of m_Display, highest first: points 2 .. 1021 standing above 10 % of the
  // largest value and above both neighbours on either side.
  int FindPeaks(TrackPeak* peaks, int capacity) const;

 private:
  void PaintPeaks(MGraphEditor& editor, MDrawer& drawer, MColor colour);
  void PaintColorStrip(MGraphEditor& editor, MDrawer& drawer, MColor colour);
};

class MSpectralAnalyzerT<float, 1024>::GraphSonogramBase : public GraphBaseC, public Listener {
 public:
  static constexpr int kMaxPending = 256;
  // Rows per strip bitmap.
  static constexpr int kStripRows = 64;

  GraphSonogramBase();
  ~GraphSonogramBase() override;

  // The sonogram draws its history itself: no curve of its own.
  void ProcessInput(MFFTState1024&) override {}
  void ProcessBeforeMax() override {}
  void ProcessBeforePainting() override {}
  float ProcessSource() override { return 0; }

  // [audio-thread, lock-free] After each block of stage 0, under the state's lock: only
  // tries the sonogram's lock (a busy lock drops the result, as a full queue does);
  // nothing until a paint has laid the history out; else the newest result goes into the
  // next of the 256 pending arrays, which the layout made. Never allocates or waits.
  void BlockProcessed(State& state) override;
  // [main-thread] Moves the pending results into the history, renders the new rows, lays
  // the history out again when the plot's height changed (which forgets it) and re-renders
  // it all when the width, zoom, slope, gain, smoothing, floor or colours changed; then
  // blits the rows, the oldest at the plot's top.
  void Paint(MGraphEditor& editor, MDrawer& drawer) override;
  // [main-thread] Renders history row row into its strip with the cached layout.
  void CreateBitmap(MGraphEditor& editor, int row);
  // [main-thread] Forgets the history and the pending results.
  void Clear();
  int GetPendingCount() const { return m_PendingCount; }
  MBitmap* GetStrip(int index) const { return m_Strips[static_cast<size_t>(index)].get(); }
  int GetStripCount() const { return static_cast<int>(m_Strips.size()); }

  // The history: one spectrum per pixel row of the plot, as a ring.
  std::vector<MFFTState1024> m_History;
  int m_RingLength = 0;    // the plot's height in rows when last laid out
  int m_WriteIndex = 0;    // the ring row the next result goes to
  int m_RenderCursor = 0;  // the next ring row to turn into pixels

  // The layout the rows were rendered with.
  struct Layout {
    double slope = 0, gain = 0, smoothMin = 0, smoothMax = 0, zoomStart = 0, zoomEnd = 0;
    int width = 0;
    double floor = 0;
  };
  Layout m_Layout;
  MValueToColor<5> m_CachedColors;

 private:
  // [main-thread] Under the lock: the ring of height rows (cleared), its strips and the
  // pending arrays.
  void LayOut(int height);

  std::vector<std::unique_ptr<MBitmap>> m_Strips;  // row r in strip r / 64, row r mod 64
  MLock m_Lock;  // guards the pending list and count and the ring length the audio side reads
  std::vector<std::unique_ptr<MFFTState1024>> m_Pending;  // made on the GUI thread at layout
  int m_PendingCount = 0;
};
