// Decorated rectangles and the nine-slice blit on the software drawer allocate nothing: the
// triangle outlines stay in the point list's inline room, and no road takes memory for its
// pieces. This binary replaces the global allocation functions with counting ones.
#include <gtest/gtest.h>

#include <string>

#include "graphics/MBitmap.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "support/CountingAllocator.h"

namespace {

TEST(DecoratedAllocation, PaintRectangleOfEveryCornerTypeAllocatesNothing) {
  MBitmap target({64, 48});
  target.Fill(MColor(0, 0, 0, 255));
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  struct Shape {
    int border, corner;
  } shapes[] = {{0, 0}, {1, 5}, {3, 6}, {5, 5}, {8, 4}};
  for (int type = 0; type <= 10; ++type)
    for (const Shape& shape : shapes)
      for (bool gradient : {false, true}) {
        MRectangleDrawParams p;
        p.rect = MRectT<int>(2, 3, 60, 44);
        p.cornerType = type;
        p.borderWidth = shape.border;
        p.cornerSize = shape.corner;
        p.borderColor = MColor(200, 40, 40, 220);
        p.fillColor = MColor(30, 200, 90, 200);
        p.fillColor2 = gradient ? MColor(90, 30, 200, 120) : p.fillColor;
        p.gradientType = gradient ? type % 8 : 0;
        const MBitmap before(target);
        t_Allocations = 0;
        t_Armed = true;
        drawer.PaintRectangle(p);
        t_Armed = false;
        EXPECT_EQ(t_Allocations, 0) << "type " << type << " border " << shape.border << " corner " << shape.corner
                                    << (gradient ? " gradient" : "");
        // The call painted: a road that returned early would allocate nothing too.
        int changed = 0;
        for (int i = 0; i < 64 * 48; ++i) changed += !(target.GetColors()[i] == before.GetColors()[i]);
        EXPECT_GT(changed, 0) << "type " << type << " border " << shape.border << " corner " << shape.corner;
      }
}

TEST(DecoratedAllocation, NineSliceAllocatesNothing) {
  MBitmap skin({24, 24});
  for (int i = 0; i < 24 * 24; ++i) skin.GetColors()[i] = MColor(uint8_t(i), uint8_t(3 * i), 90, 200);
  MBitmap target({308, 68});
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  for (double scale : {1.0, 0.5, 2.0})
    for (int value = 0; value <= 3; ++value) {
      // Stretched, repeated across, repeated down, repeated both ways.
      MSet<char> layout;
      for (int bit = 0; bit < 2; ++bit)
        if (value & (1 << bit)) layout << bit;
      t_Allocations = 0;
      t_Armed = true;
      drawer.StretchBltWithCorners(MRectT<int>(4, 4, 303, 63), skin, MRectT<int>(0, 0, 23, 23), {8, 8},
                                   layout, layout, layout, 255,
                                   MColorOp::AlphaBlend, scale);
      t_Armed = false;
      EXPECT_EQ(t_Allocations, 0) << "scale " << scale << " layout " << value;
    }
}

}  // namespace
