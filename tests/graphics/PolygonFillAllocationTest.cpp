// The software drawer's polygon fills and memory: large outlines filled again allocate
// nothing once the drawer's kept edge lists have grown, and a fill whose edge list cannot be
// had reports the failure under the polygon fill's one name, for integer and fractional
// corners alike. This binary replaces the global allocation functions with counting ones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "kernel/MException.h"
#include "kernel/StringTestSupport.h"
#include "support/CountingAllocator.h"

namespace {

std::vector<std::string> gFatalTexts;
void RecordFatal(const MStringT<60>& text) { gFatalTexts.push_back(Utf8(text)); }

// A saw-tooth outline of n corners closed along row 60: every tooth adds edges that are
// active on the same rows, so the working list grows past its room in the frame too.
template <class Polygon>
Polygon Teeth(int n) {
  Polygon polygon;
  for (int i = 0; i < n - 2; ++i) polygon.Add({2 * i, i % 2 ? 5 : 55});
  polygon.Add({2 * (n - 3), 60});
  polygon.Add({0, 60});
  return polygon;
}

TEST(PolygonFillMemory, RefillingLargeOutlinesAllocatesNothing) {
  MBitmap target({300, 64});
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  for (int corners : {31, 33, 64, 140}) {
    SCOPED_TRACE(corners);
    MDrawer::IntPolygon whole = Teeth<MDrawer::IntPolygon>(corners);
    MDrawer::FloatPolygon fractional;
    for (int i = 0; i < whole.GetCount(); ++i) fractional.Add({whole[i].x + 0.25, whole[i].y + 0.5});
    target.Fill(MColor(0, 0, 0, 255));
    drawer.FillPolygon(whole, MColor(9, 9, 9, 255), MColorOp::Copy, {1, 1});
    drawer.FillPolygonF(fractional, MColor(9, 9, 9, 255), MColorOp::Copy, {1, 1});
    ASSERT_EQ(target.GetPixel(2, 58), MColor(9, 9, 9, 255).GetWord()) << "the outline is filled";
    Counting counting;
    for (int round = 0; round < 3; ++round) {
      drawer.FillPolygon(whole, MColor(9, 9, 9, 255), MColorOp::Copy, {1, 1});
      drawer.FillPolygonF(fractional, MColor(9, 9, 9, 255), MColorOp::AlphaBlend, {1, 1});
    }
    EXPECT_EQ(counting.Stop(), 0);
  }
}

TEST(PolygonFillMemory, AFillWithoutMemoryReportsUnderThePolygonFillsName) {
  if (!GLARVEX_COUNT_MALLOC) GTEST_SKIP() << "the sanitizer owns malloc in this build";
  MBitmap target({300, 64});
  const MDrawer::IntPolygon whole = Teeth<MDrawer::IntPolygon>(64);
  MDrawer::FloatPolygon fractional;
  for (int i = 0; i < whole.GetCount(); ++i) fractional.Add({whole[i].x + 0.5, double(whole[i].y)});
  const MFatalExceptionObserver old = MSetFatalExceptionObserver(&RecordFatal);
  gFatalTexts.clear();
  for (bool fraction : {false, true}) {
    MDrawerToMBitmap drawer;  // a new one: no kept lists yet
    drawer.SetTarget(&target);
    MDrawer::IntPolygon corners = whole;
    FailingAllocations refuse(256);  // the edge list of 64 corners takes more
    if (fraction) drawer.FillPolygonF(fractional, MColor(9, 9, 9, 255), MColorOp::Copy, {0, 0});
    else drawer.FillPolygon(corners, MColor(9, 9, 9, 255), MColorOp::Copy, {0, 0});
  }
  MSetFatalExceptionObserver(old);
  EXPECT_EQ(gFatalTexts, (std::vector<std::string>(2, "SYSTEM EXCEPTION! MDrawerToMBitmap::FillPolygon")));
}

}  // namespace
