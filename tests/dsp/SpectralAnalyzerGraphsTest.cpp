// The analyser's graphs as the software drawer paints them: display values and read-out,
// the zoom mapping, bars, peak labels, colour strips and the curve; the sonogram's queue,
// ring, strips and blits.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "dsp/MSpectralAnalyzerAdvanced.h"
#include "editors/MGraphEditor.h"
#include "graphics/MDrawerToMBitmap.h"
#include "graphics/MFont.h"
#include "kernel/MGlobals.h"
#include "support/CountingAllocator.h"
#include "support/FixedFont.h"

namespace {

using Analyzer = MSpectralAnalyzerAdvanced;
using FunctionGraph = Analyzer::GraphStateConstantT<Analyzer::GraphFunctionBase>;
using Sonogram = Analyzer::GraphStateConstantT<Analyzer::GraphSonogramBase>;

// Paints into its own bitmap (opaque black at first) with an opaque white style colour, and
// records the calls the graphs' shapes are made of.
struct Surface : MDrawerToMBitmap {
  struct Blit {
    MRectT<int> dst;
    MBitmap* source;
    MVector2DT<int> from;
    unsigned char alpha;
  };
  explicit Surface(int width = 300, int height = 140) : target(MVector2DT<int>(width, height)) {
    target.Fill(MColor(0, 0, 0, 255));
    SetTarget(&target);
  }
  MColor GetColor(MStdColor::Enum) override { return MColor(255, 255, 255, 255); }
  MFont* GetFont(MStdFont::Enum) override { return &font; }
  void FillRectangleGradient(MRectT<int> rect, MColor first, MColor second, MOrientation::Enum orientation,
                             MColorOp::Enum op) override {
    ++gradients;
    MDrawerToMBitmap::FillRectangleGradient(rect, first, second, orientation, op);
  }
  void FillCircle(MVector2DT<int> centre, int radius, MColor colour, MColorOp::Enum op) override {
    circles.push_back(centre);
    circleColours.push_back(colour);
    MDrawerToMBitmap::FillCircle(centre, radius, colour, op);
  }
  void BitBlt(MRectT<int> dst, MBitmap& bitmap, MVector2DT<int> src, unsigned char alpha, MColorOp::Enum op) override {
    blits.push_back({dst, &bitmap, src, alpha});
    MDrawerToMBitmap::BitBlt(dst, bitmap, src, alpha, op);
  }
  MColor Pixel(int x, int y) const { return target.GetColors()[y * target.m_Width + x]; }

  MBitmap target;
  FixedFont font;
  int gradients = 0;
  std::vector<MVector2DT<int>> circles;
  std::vector<MColor> circleColours;
  std::vector<Blit> blits;
};

// An editor whose field is left .. left + width, top .. top + height - 1.
void Field(MGraphEditor& editor, int width, int height, int left = 10, int top = 5) {
  editor.m_FieldLeft = left, editor.m_FieldRight = left + width;
  editor.m_FieldTop = top, editor.m_FieldBottom = top + height - 1;
}

float Magnitude(double dB) { return static_cast<float>(std::pow(10.0, dB / 20)); }

// A function graph over a fixed spectrum and a core analyser with a -60 dB floor.
struct GraphFixture : testing::Test {
  GraphFixture() {
    analyzer.m_DisplayFloor = -60;
    for (float& v : source.m_Values) v = Magnitude(-100);
    graph.m_Source = &source;
    graph.m_Analyzer = &analyzer;
    graph.m_LineOpacity = 0;
    graph.m_FillOpacity = 0;
    graph.m_RainbowOn = 0;
    Field(editor, 256, 100);
  }
  void Paint() {
    graph.Zoomed(editor);
    graph.ProcessSource();
    graph.Paint(editor, surface);
  }
  MSpectralAnalyzer analyzer;
  MFFTState1024 source;
  FunctionGraph graph;
  MGraphEditor editor;
  Surface surface;
};

TEST_F(GraphFixture, DisplayValuesMapTheFloorToZeroAndZeroDecibelsToOne) {
  struct Case {
    double dB;
    float display;
  } cases[] = {{-30, 0.5f}, {-70, 0}, {0, 1}, {6, 1}, {-60, 0}, {-15, 0.75f}};
  for (const Case& c : cases) {
    source.m_Values[0] = Magnitude(c.dB);
    graph.MakeDisplayValues(source);
    EXPECT_NEAR(graph.m_Display.m_Values[0], c.display, 1e-5) << c.dB;
  }
  graph.m_Analyzer = nullptr;  // without analyser the floor is -80 dB
  source.m_Values[0] = Magnitude(-40);
  graph.MakeDisplayValues(source);
  EXPECT_NEAR(graph.m_Display.m_Values[0], 0.5f, 1e-5);
}

TEST_F(GraphFixture, ReadOutFollowsPointsPerPixel) {
  using G = Analyzer::GraphBaseC;
  struct Case {
    int width;
    int readOut, halfWidth;
  } cases[] = {{256, G::ReadArrayMax, 2}, {128, G::ReadArrayMax, 4}, {512, G::ReadMax, 0},
               {1024, G::ReadInterpolated, -1}, {2048, G::ReadInterpolated, -1}};
  for (const Case& c : cases) {
    Field(editor, c.width, 100);
    Paint();
    EXPECT_EQ(graph.m_ReadOut, c.readOut) << c.width;
    EXPECT_EQ(graph.m_Display.m_HalfWidth, c.halfWidth) << c.width;
  }
  // A plot of no width paints nothing (and divides by nothing).
  graph.m_LineOpacity = 1;
  graph.m_ReadOut = -7;
  Field(editor, 0, 100);
  Paint();
  EXPECT_EQ(graph.m_ReadOut, -7);
  for (int y = 0; y < 140; ++y) ASSERT_EQ(surface.Pixel(10, y), MColor(0, 0, 0, 255));
}

TEST_F(GraphFixture, HorizontalMappingFollowsTheZoomOnlyWithItsFlag) {
  editor.m_MinX.Set(0.25);
  editor.m_MaxX.Set(0.5);
  graph.Zoomed(editor);
  EXPECT_EQ(graph.ValueToPixelX(0.25), 10);
  EXPECT_EQ(graph.ValueToPixelX(0.5), 266);
  graph.m_Flags &= ~MGraph::kZoomX;
  graph.Zoomed(editor);
  EXPECT_EQ(graph.ValueToPixelX(0), 10);
  EXPECT_EQ(graph.ValueToPixelX(1), 266);
  // Vertically the bottom pixel is 0, the top 1.
  EXPECT_EQ(graph.ValueToPixelY(0), 104);
  EXPECT_EQ(graph.ValueToPixelY(1), 5);
}

TEST_F(GraphFixture, BarsComeFromTheBarCountOrTheViewType) {
  char peaks = 1;
  graph.SetPeaks(&peaks);
  source.m_Values[500] = Magnitude(-10);  // a peak that a curve would label
  int viewType = 1, barCount = 0;
  graph.m_ViewType = &viewType;
  Paint();
  EXPECT_EQ(surface.gradients, 30);
  EXPECT_TRUE(surface.circles.empty());  // bars have no peak labels
  viewType = 2;
  surface.gradients = 0;
  Paint();
  EXPECT_EQ(surface.gradients, 10);
  // A positive bar count wins over any view type.
  graph.PostProcessor::m_BarCount = &barCount;
  barCount = 8;
  for (int type : {0, 1, 2}) {
    viewType = type;
    surface.gradients = 0;
    Paint();
    EXPECT_EQ(surface.gradients, 8) << type;
  }
  // A view type from outside the table is a curve.
  barCount = 0;
  viewType = 9;
  surface.gradients = 0;
  surface.circles.clear();
  Paint();
  EXPECT_EQ(surface.gradients, 0);
  EXPECT_EQ(surface.circles.size(), 1u);
}

TEST_F(GraphFixture, TheFourHighestPeaksAreLabelledHighestLast) {
  char peaks = 1;
  graph.SetPeaks(&peaks);
  const int at[5] = {200, 350, 500, 650, 800};
  const double dB[5] = {-24, -6, -18, 0, -12};  // display values 0.6, 0.9, 0.7, 1, 0.8
  for (int i = 0; i < 5; ++i) source.m_Values[at[i]] = Magnitude(dB[i]);
  Paint();
  ASSERT_EQ(surface.circles.size(), 4u);
  const int alphas[4] = {162, 193, 224, 255};
  const int order[4] = {500, 800, 350, 650};  // fourth highest first
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(surface.circleColours[k].a, alphas[k]) << k;
    EXPECT_NEAR(surface.circles[k].x, 10 + 256.0 * order[k] / 1023, 1.0) << k;
  }
  // The highest at 0 dB sits on the plot's top row; its label box is painted above it.
  EXPECT_EQ(surface.circles[3].y, 5);

  // Peaks outside 20 Hz .. 20 kHz get no label: an axis widened down to 10 Hz puts one at
  // 15 Hz.
  struct WideAnalyzer : MSpectralAnalyzer {
    void Widen() { m_MainScale.Initialize(4096, 1024, 48000, 10, 20000); }
  } wide;
  wide.Widen();
  wide.m_DisplayFloor = -60;
  graph.m_Analyzer = &wide;
  for (float& v : source.m_Values) v = Magnitude(-100);
  const float* frequencies = wide.GetMainScale().GetFrequencies().GetFrequencies();
  int low = 0;
  while (frequencies[low] < 15) ++low;
  source.m_Values[low] = Magnitude(0);
  source.m_Values[300] = Magnitude(-3);
  surface.circles.clear();
  Paint();
  ASSERT_EQ(surface.circles.size(), 1u);
  EXPECT_NEAR(surface.circles[0].x, 10 + 256.0 * (std::log10(frequencies[300] / 20.0) / 3), 1.0);
}

TEST_F(GraphFixture, ColourStripsShowTheLevelInTheColourMap) {
  // 0 dB up to the middle of the axis, silence beyond: white, then the map's first colour.
  for (int i = 0; i < 512; ++i) source.m_Values[i] = 1;
  MValueToColor<5> map;
  map.m_Colors[4] = MColor(255, 255, 255, 255);
  map.m_Colors[0] = MColor(0, 0, 255, 255);
  graph.m_ColorMap = &map;
  graph.m_ShowColorValues = 1;
  graph.m_LegendIndex = 1;  // the second strip from the bottom: rows 104 - 20 .. 104 - 10
  Paint();
  EXPECT_EQ(surface.Pixel(40, 90), MColor(255, 255, 255, 255));
  EXPECT_EQ(surface.Pixel(240, 90), MColor(0, 0, 255, 255));
  EXPECT_EQ(surface.Pixel(40, 100), MColor(0, 0, 0, 255));  // the first strip's rows stay
  EXPECT_EQ(surface.Pixel(40, 80), MColor(0, 0, 0, 255));
  // Filled: from above the plot down to the strip's lower edge, at half the alpha (white at
  // 127 over black).
  graph.m_ShowColorValuesFill = 1;
  Surface filled;
  graph.Paint(editor, filled);
  EXPECT_EQ(filled.Pixel(40, 4), MColor(126, 126, 126, 255));
  EXPECT_EQ(filled.Pixel(40, 94), MColor(126, 126, 126, 255));
  EXPECT_EQ(filled.Pixel(40, 95), MColor(0, 0, 0, 255));
}

TEST_F(GraphFixture, TheCurveRunsThroughEveryColumnAtItsValue) {
  // -30 dB everywhere: display 0.5, half way up the plot (rows 5 .. 104).
  for (float& v : source.m_Values) v = Magnitude(-30);
  graph.m_LineOpacity = 1;
  Paint();
  for (int x = 10; x <= 266; x += 16) {
    EXPECT_GT(surface.Pixel(x, 54).r + surface.Pixel(x, 55).r, 200) << x;
    EXPECT_EQ(surface.Pixel(x, 30), MColor(0, 0, 0, 255)) << x;
  }
  EXPECT_EQ(surface.Pixel(5, 54), MColor(0, 0, 0, 255));  // clipped to the plot
  // Filled down to the baseline.
  graph.m_LineOpacity = 0;
  graph.m_FillOpacity = 1;
  Surface filled;
  graph.Paint(editor, filled);
  EXPECT_EQ(filled.Pixel(100, 90), MColor(255, 255, 255, 255));
  EXPECT_EQ(filled.Pixel(100, 30), MColor(0, 0, 0, 255));
}

// ---- Sonogram -------------------------------------------------------------------------------

struct SonogramFixture : testing::Test {
  SonogramFixture() {
    for (float& v : source.m_Values) v = 1;  // 0 dB: the map's last colour
    sonogram.m_Source = &source;
    map.m_Colors[0] = MColor(0, 0, 0, 0);
    map.m_Colors[4] = MColor(255, 255, 255, 255);
    sonogram.m_ColorMap = &map;
    Field(editor, 64, 100, 0, 0);
  }
  void Blocks(int count) {
    for (int i = 0; i < count; ++i) sonogram.BlockProcessed(state);
  }
  // The colour of history row row, column x.
  MColor Row(int row, int x = 0) const {
    const MBitmap& strip = *sonogram.GetStrip(row / 64);
    return strip.GetColors()[(row % 64) * strip.m_Width + x];
  }
  MFFTState1024 source;
  MValueToColor<5> map;
  Sonogram sonogram;
  MSpectralAnalyzer::State state;
  MGraphEditor editor;
  Surface surface{80, 320};
};

TEST_F(SonogramFixture, ResultsQueueOnlyOnceLaidOutAndAtMost256BetweenPaints) {
  Blocks(5);
  EXPECT_EQ(sonogram.GetPendingCount(), 0);
  Field(editor, 64, 300, 0, 0);
  sonogram.Paint(editor, surface);
  EXPECT_EQ(sonogram.m_RingLength, 300);
  Blocks(300);
  EXPECT_EQ(sonogram.GetPendingCount(), 256);
  sonogram.Paint(editor, surface);
  EXPECT_EQ(sonogram.m_WriteIndex, 256);
  EXPECT_EQ(sonogram.GetPendingCount(), 0);
  EXPECT_EQ(Row(0), MColor(255, 255, 255, 255));
  EXPECT_EQ(Row(255, 63), MColor(255, 255, 255, 255));
  EXPECT_EQ(Row(256), MColor(0, 0, 0, 0));
  EXPECT_EQ(Row(299), MColor(0, 0, 0, 0));
}

TEST_F(SonogramFixture, QueueingOnTheAudioThreadNeitherAllocatesNorWaits) {
  sonogram.Paint(editor, surface);  // the layout makes the 256 arrays
  AudioThreadGuard::Reset();
  {
    Counting counting;
    AudioThreadScope audio;
    Blocks(300);
    EXPECT_EQ(counting.Stop(), 0);
  }
  EXPECT_EQ(AudioThreadGuard::Waits(), 0);
  EXPECT_EQ(sonogram.GetPendingCount(), 256);

  // Painting meanwhile on another thread: the audio side only drops results.
  const char previous = MGlobalsInitialized.exchange(1);
  std::atomic<bool> done{false};
  std::atomic<int> paints{0};
  std::thread gui([&] {
    Surface own(80, 120);
    while (!done) {
      sonogram.Paint(editor, own);
      ++paints;
    }
  });
  {
    AudioThreadScope audio;
    for (int i = 0; i < 20000 || paints < 50; ++i) sonogram.BlockProcessed(state);
  }
  done = true;
  gui.join();
  MGlobalsInitialized = previous;
  EXPECT_EQ(AudioThreadGuard::Waits(), 0);
  EXPECT_EQ(AudioThreadGuard::Allocations(), 0);
}

// The result is read through the analyser's shared scales, which a GUI read holds while it
// converts: the audio side drops that block instead of waiting for them.
TEST_F(SonogramFixture, ABlockThatFindsTheScalesInUseIsDroppedWithoutWaiting) {
  MSpectralAnalyzer analyzer;
  sonogram.m_Analyzer = &analyzer;
  sonogram.Paint(editor, surface);
  const char previous = MGlobalsInitialized.exchange(1);
  std::atomic<int> step{0};
  std::thread gui([&] {
    MLockerT<1> scales(analyzer.GetScaleLock());
    step = 1;
    while (step.load() != 2) std::this_thread::yield();
  });
  while (step.load() != 1) std::this_thread::yield();
  AudioThreadGuard::Reset();
  {
    AudioThreadScope audio;
    Blocks(10);
  }
  EXPECT_EQ(AudioThreadGuard::Waits(), 0);
  EXPECT_EQ(sonogram.GetPendingCount(), 0);
  step = 2;
  gui.join();
  MGlobalsInitialized = previous;
  Blocks(3);
  EXPECT_EQ(sonogram.GetPendingCount(), 3) << "queued again once the scales are free";
  sonogram.m_Analyzer = nullptr;
}

TEST_F(SonogramFixture, AHundredRowsUseTwoStripsBlittedOldestFirst) {
  sonogram.Paint(editor, surface);
  ASSERT_EQ(sonogram.GetStripCount(), 2);
  EXPECT_EQ(sonogram.GetStrip(0)->GetSize(), MVector2DT<int>(64, 64));
  // 130 results: the write index wraps to 30, rows 30 .. 99 above rows 0 .. 29.
  Blocks(130);
  surface.blits.clear();
  sonogram.Paint(editor, surface);
  EXPECT_EQ(sonogram.m_WriteIndex, 30);
  ASSERT_EQ(surface.blits.size(), 3u);
  struct Piece {
    int strip, sourceRow, top, bottom;
  } pieces[3] = {{0, 30, 0, 33}, {1, 0, 34, 69}, {0, 0, 70, 99}};
  for (int i = 0; i < 3; ++i) {
    const Surface::Blit& blit = surface.blits[static_cast<size_t>(i)];
    EXPECT_EQ(blit.source, sonogram.GetStrip(pieces[i].strip)) << i;
    EXPECT_EQ(blit.from, MVector2DT<int>(0, pieces[i].sourceRow)) << i;
    EXPECT_EQ(blit.dst, MRectT<int>(0, pieces[i].top, 63, pieces[i].bottom)) << i;
    EXPECT_EQ(blit.alpha, 255) << i;
  }
  EXPECT_EQ(surface.Pixel(10, 50), MColor(255, 255, 255, 255));
}

TEST_F(SonogramFixture, ColoursAndZoomReRenderTheHistoryAndAHeightChangeClearsIt) {
  // Silence in the lower half of the axis, 0 dB in the upper half.
  for (int i = 0; i < 512; ++i) source.m_Values[i] = 0;
  sonogram.Paint(editor, surface);
  Blocks(40);
  sonogram.Paint(editor, surface);
  EXPECT_EQ(Row(39, 10), MColor(0, 0, 0, 0));
  EXPECT_EQ(Row(39, 50), MColor(255, 255, 255, 255));
  EXPECT_EQ(Row(40, 50), MColor(0, 0, 0, 0));  // not recorded

  // One colour changed: every recorded row in the new colour.
  map.m_Colors[4] = MColor(255, 0, 0, 255);
  sonogram.Paint(editor, surface);
  for (int row : {0, 20, 39}) EXPECT_EQ(Row(row, 50), MColor(255, 0, 0, 255)) << row;

  // Zoomed into the upper half: the history stays and is shown for the new range.
  editor.m_MinX.Set(0.5);
  sonogram.Paint(editor, surface);
  EXPECT_EQ(sonogram.m_WriteIndex, 40);
  EXPECT_EQ(Row(39, 10), MColor(255, 0, 0, 255));
  EXPECT_EQ(Row(0, 1), MColor(255, 0, 0, 255));

  // A new height forgets everything.
  Field(editor, 64, 80, 0, 0);
  sonogram.Paint(editor, surface);
  EXPECT_EQ(sonogram.m_RingLength, 80);
  EXPECT_EQ(sonogram.m_WriteIndex, 0);
  for (int row : {0, 39, 79}) EXPECT_EQ(Row(row, 50), MColor(0, 0, 0, 0)) << row;

  // Clearing forgets the layout too: nothing is queued until the next paint.
  sonogram.Clear();
  Blocks(3);
  EXPECT_EQ(sonogram.GetPendingCount(), 0);
}

}  // namespace
