// A level view's time graph painted through the software drawer into a bitmap, as a window
// paints it: once it has painted at a width, preparing and painting again at that width
// allocates nothing, the drawer's graph fill and polygon fill included. The widths sit on
// both sides of the 32 points a polygon keeps inline and of a power of two of its heap
// block. This binary replaces the global allocation functions with counting ones.
#include <gtest/gtest.h>

#include <vector>

#include "editors/MGraphEditor.h"
#include "graphics/MBitmap.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "gui/meters/MMeterClassic.h"
#include "gui/meters/MMeters.h"
#include "gui/meters/MTimeGraph.h"
#include "support/CountingAllocator.h"

namespace {

struct Block {
  Block(int n, float v) : data(2, std::vector<float>(static_cast<size_t>(n), v)) {
    for (auto& d : data) pointers.push_back(d.data());
  }
  float** Channels() { return pointers.data(); }
  std::vector<std::vector<float>> data;
  std::vector<float*> pointers;
};

// The software drawer over a bitmap, with the standard colours a style would give.
struct BitmapDrawer : MDrawerToMBitmap {
  MColor GetColor(MStdColor::Enum) override { return MColor(200, 200, 200, 255); }
};

struct Case {
  int width;
  bool band;  // the graph fills between two curves
};

class TimeGraphPainting : public testing::TestWithParam<Case> {};

TEST_P(TimeGraphPainting, RepaintingAtAnUnchangedWidthAllocatesNothing) {
  const int width = GetParam().width;
  MMeters meters;
  meters.m_Attached = true;
  MMetersPeakViewLog level;
  level.CreateObjects(MStringT<60>("Level"), MStringT<60>("Level"));
  level.AddObjects(meters);
  meters.Initialize(2, 48000);
  MMeters::MTimeGraphSingle& timeGraph = *level.m_TimeGraph;
  timeGraph.m_MarkerSize = 1;
  timeGraph.CreateTimeGraphs(nullptr);
  timeGraph.InitializeGUI();
  auto& graph = timeGraph.m_Graph;
  if (GetParam().band) {
    graph.m_PaintFlags |= MFunctionGraphT<MArrayGraphFromListWithCopy>::kIntervalGraph;
    graph.m_Sources[1] = graph.m_Sources[0];
  }
  MGraphEditor editor;
  editor.m_FieldLeft = 2, editor.m_FieldTop = 1, editor.m_FieldRight = 1 + width, editor.m_FieldBottom = 48;
  graph.Actualise(editor);
  MBitmap target({width + 4, 50});
  target.Fill(MColor(0, 0, 0, 255));
  BitmapDrawer drawer;
  drawer.SetTarget(&target);

  Block loud(480, 0.5f), quiet(480, 0.01f);
  timeGraph.PreparePainting(width);
  for (int round = 0; round < 3 * width; ++round) level.ProcessChannels((round % 3 ? loud : quiet).Channels(), 480, 2);
  timeGraph.PreparePainting(width);
  graph.Paint(editor, drawer);
  ASSERT_EQ(graph.m_Points.GetCount(), width);
  ASSERT_FALSE(graph.m_MarkerPoints.empty());
  EXPECT_NE(target.GetPixel(2 + width / 2, 47), MColor(0, 0, 0, 255).GetWord()) << "the area is filled";

  Counting counting;
  for (int round = 0; round < 5; ++round) {
    level.ProcessChannels((round % 2 ? loud : quiet).Channels(), 480, 2);
    timeGraph.PreparePainting(width);
    graph.Paint(editor, drawer);
  }
  EXPECT_EQ(counting.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Widths, TimeGraphPainting,
                         testing::Values(Case{31, false}, Case{32, false}, Case{127, false}, Case{128, false},
                                         Case{32, true}, Case{128, true}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::to_string(info.param.width) + (info.param.band ? "Band" : "");
                         });

}  // namespace
