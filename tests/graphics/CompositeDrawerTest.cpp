// The drawer base's composite blits (centred, bottom-stretched, per-axis fill, nine-slice)
// and decorated rectangles: the virtual calls they make, in order, logged by a recording
// drawer, plus pixels on the software drawer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "kernel/MException.h"
#include "kernel/MKeywordTables.h"

namespace {

using Rect = MRectT<int>;
using Point = MVector2DT<int>;

// Rectangles include their right and bottom edges: a 9 x 5 bitmap has the source (0,0,8,4), and a
// width is right - left + 1. The expected strings in the tables depend on this exact format.
std::string Str(const Rect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}
std::string Str(Point p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }
// Logs the alpha alone; full colours are compared in the pixel tests on the software drawer.
std::string Str(MColor c) { return "a" + std::to_string(int(c.a)); }

// Logs every painting call as one line; the blits also note their alpha and op, which the
// composites must pass unchanged.
class CallLog : public MDrawer {
 public:
  // One entry per painting or clip call, in call order, so comparing the whole vector checks
  // number, order and logged arguments at once.
  std::vector<std::string> m_Calls;
  // Filled by the blits but not by fills, outlines or clip changes, so its indices do not line up
  // with those of m_Calls.
  std::vector<std::pair<int, int>> m_AlphaOps;
  // Wide enough to contain the rectangles used here, so the clip cuts nothing unless a test
  // narrows it.
  Rect m_Clip = Rect(-1000, -1000, 1000, 1000);
  // Turns false once a polygon's point list has outgrown 32 places and stays false for the life of
  // the drawer.
  bool m_PolygonsInline = true;

  MRectT<int> GetClipRect() const override { return m_Clip; }
  // Stores as well as logs, because the code under test reads the clip through GetClipRect and
  // puts it back later, and FillCircle reports the clip in force.
  void SetClipRect(const MRectT<int>& rect) override {
    m_Clip = rect;
    m_Calls.push_back("Clip " + Str(rect));
  }
  // Shared by the four blits that take a source rectangle. The name tells them apart in the log,
  // with the destination before the arrow and the source after it.
  void Blit(const char* name, Rect d, Rect s, unsigned char alpha, MColorOp::Enum op) {
    m_Calls.push_back(std::string(name) + " " + Str(d) + "<-" + Str(s));
    m_AlphaOps.push_back({alpha, op});
  }
  void PatBltFromRect(Rect d, MBitmap&, Rect s, unsigned char a, MColorOp::Enum op) override { Blit("Pat", d, s, a, op); }
  void StretchBlt(Rect d, MBitmap&, Rect s, unsigned char a, MColorOp::Enum op) override { Blit("Stretch", d, s, a, op); }
  void StretchBltH(Rect d, MBitmap&, Rect s, unsigned char a, MColorOp::Enum op) override { Blit("StretchH", d, s, a, op); }
  void StretchBltV(Rect d, MBitmap&, Rect s, unsigned char a, MColorOp::Enum op) override { Blit("StretchV", d, s, a, op); }
  // Takes a source point and not a rectangle, because a plain copy has the size of its
  // destination; that is why it does not go through Blit.
  void BitBlt(Rect d, MBitmap&, Point s, unsigned char alpha, MColorOp::Enum op) override {
    m_Calls.push_back("BitBlt " + Str(d) + "<-" + Str(s));
    m_AlphaOps.push_back({alpha, op});
  }
  void FillRectangle(Rect r, MColor c, MColorOp::Enum) override { m_Calls.push_back("Fill " + Str(r) + " " + Str(c)); }
  void Rectangle(Rect r, MColor c, MColorOp::Enum) override { m_Calls.push_back("Rect " + Str(r) + " " + Str(c)); }
  // Neither the colours nor the orientation reach the log; what the tests see is how the area is
  // split.
  void FillRectangleGradient(Rect r, MColor, MColor, MOrientation::Enum, MColorOp::Enum) override {
    m_Calls.push_back("Gradient " + Str(r));
  }
  void RoundRectangle(Rect r, int radius, MColor c, MColorOp::Enum) override {
    m_Calls.push_back("RoundRect " + Str(r) + " r" + std::to_string(radius) + " " + Str(c));
  }
  void FillRoundRectangle(Rect r, int radius, MColor c, MColorOp::Enum) override {
    m_Calls.push_back("FillRoundRect " + Str(r) + " r" + std::to_string(radius) + " " + Str(c));
  }
  // Adds the clip at the time of the call, which shows that SetClipRect came before the disc it is
  // meant for.
  void FillCircle(Point centre, int radius, MColor, MColorOp::Enum) override {
    m_Calls.push_back("FillCircle " + Str(centre) + " r" + std::to_string(radius) + " in " + Str(m_Clip));
  }
  // The count comes first, so a repeated closing point stands out: the same octagon reads 8 when
  // filled and 9 when drawn as a line.
  std::string Points(IntPolygon& polygon) {
    // The capacity, not the count, tells where the points live: a list with more than 32 places
    // has moved to the heap.
    if (polygon.m_Points.GetCapacity() > 32) m_PolygonsInline = false;
    std::string text = std::to_string(polygon.GetCount()) + ":";
    for (int i = 0; i < polygon.GetCount(); ++i) text += Str(polygon[i]);
    return text;
  }
  void FillPolygon(IntPolygon& polygon, MColor c, MColorOp::Enum, const Point& offset) override {
    m_Calls.push_back("FillPolygon " + Points(polygon) + " " + Str(c) + " at " + Str(offset));
  }
  void PolyLine(IntPolygon& polygon, const MLineParams& params, const Point& offset) override {
    m_Calls.push_back("PolyLine " + Points(polygon) + " " + Str(params.m_Color) + " w" +
                      std::to_string(params.m_Width) + " at " + Str(offset));
  }
};

using Calls = std::vector<std::string>;

// Builds the string from pointer and size, so it does not rely on a terminating zero, and copies
// the bytes before the buffer goes out of scope.
std::string Utf8(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// ---- Centred and bottom-stretched blits ---------------------------------------------------

TEST(CompositeBlits, CentredBlitStretchesTheWholeBitmap) {
  // left is centre - size / 2 and right is left + size - 1: 10 - 3 = 7 and 7 + 6 - 1 = 12. For
  // size -3 the division gives -1, so left is 1 and right is 1 - 3 - 1 = -3, an inverted rectangle
  // that is still passed on.
  struct Case {
    Point centre, size;
    const char* expected;
  } cases[] = {
      {{10, 10}, {6, 4}, "Stretch (7,8,12,11)<-(0,0,8,4)"},
      {{10, 10}, {5, 5}, "Stretch (8,8,12,12)<-(0,0,8,4)"},     // odd size: x 8 to 12
      {{0, 0}, {-3, -3}, "Stretch (1,1,-3,-3)<-(0,0,8,4)"},     // halves truncate toward zero; no test
  };
  MBitmap bitmap({9, 5});
  for (const Case& c : cases) {
    CallLog drawer;
    drawer.StretchBltCenter(c.centre, bitmap, c.size, 77, MColorOp::Add);
    EXPECT_EQ(drawer.m_Calls, Calls{c.expected});
    EXPECT_EQ(drawer.m_AlphaOps, (std::vector<std::pair<int, int>>{{77, MColorOp::Add}}));
  }
}

// The image keeps its proportions: 80 wide from 40 is a factor of 2, so its 20 rows become 40 and
// end at row 39. With rows 0 the rest is filled with the colour. With rows 5 the upper 15 source
// rows take 30 target rows, and the last 5 are stretched over rows 30 to 99.
TEST(CompositeBlits, BottomStretchSplitsImageAndArea) {
  struct Case {
    Point bitmapSize;
    // The inverted case has the width 5 - 10 + 1 = -4, which gives the image height 20 x -4 / 40 =
    // -2 and the bottom 0 - 2 - 1 = -3.
    Rect rect;
    int rows;
    // Painted when rows is 0, with its alpha reduced by the call's: 200 at a call alpha of 128 is
    // logged as a100. A colour of alpha 0 drops the Fill call.
    MColor colour;
    Calls expected;
  } cases[] = {
      {{40, 20}, Rect(0, 0, 79, 99), 0, MColor(1, 2, 3, 200),
       {"Stretch (0,0,79,39)<-(0,0,39,19)", "Fill (0,40,79,99) a100"}},
      {{40, 20}, Rect(0, 0, 79, 99), 5, MColor(1, 2, 3, 200),
       {"Stretch (0,0,79,29)<-(0,0,39,14)", "Stretch (0,30,79,99)<-(0,15,39,19)"}},
      {{40, 20}, Rect(0, 0, 79, 99), 0, MColor(1, 2, 3, 0), {"Stretch (0,0,79,39)<-(0,0,39,19)"}},
      {{100, 50}, Rect(0, 0, 199, 149), 10, MColor(1, 2, 3, 255),
       {"Stretch (0,0,199,79)<-(0,0,99,39)", "Stretch (0,80,199,149)<-(0,40,99,49)"}},
      // No room below the image: only the image.
      {{40, 20}, Rect(0, 0, 79, 39), 0, MColor(1, 2, 3, 255), {"Stretch (0,0,79,39)<-(0,0,39,19)"}},
      // Inverted across: the image call is made, nothing below.
      {{40, 20}, Rect(10, 0, 5, 99), 0, MColor(1, 2, 3, 255), {"Stretch (10,0,5,-3)<-(0,0,39,19)"}},
  };
  for (const Case& c : cases) {
    MBitmap bitmap(c.bitmapSize);
    CallLog drawer;
    drawer.StretchBltBottomStretch(c.rect, bitmap, c.rows, c.colour, 128, MColorOp::AlphaBlend);
    EXPECT_EQ(drawer.m_Calls, c.expected) << Str(c.rect) << " n " << c.rows;
  }
}

// Without a bitmap there is no scaled height: the width (and height) would be divisors.
TEST(CompositeBlits, BottomStretchOfEmptyBitmapPaintsNothing) {
  // The two values stand for the two ways to treat the lower part, colour and stretched rows. The
  // colour fill would need no bitmap, yet it is skipped as well.
  for (int rows : {0, 3}) {
    MBitmap empty;
    CallLog drawer;
    drawer.StretchBltBottomStretch(Rect(0, 0, 79, 99), empty, rows, MColor(1, 2, 3, 255), 255, MColorOp::AlphaBlend);
    EXPECT_TRUE(drawer.m_Calls.empty()) << rows;
  }
}

TEST(CompositeBlits, BottomStretchPixelsOnTheSoftwareDrawer) {
  MBitmap image({2, 1});
  image.GetColors()[0] = MColor(10, 20, 30, 255);
  image.GetColors()[1] = MColor(40, 50, 60, 255);
  MBitmap target({4, 4});
  // Starts black, a colour that neither the image nor the fill contains, so an unpainted pixel
  // cannot pass.
  for (int i = 0; i < 16; ++i) target.GetColors()[i] = MColor(0, 0, 0, 255);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  // Copy at alpha 255 replaces the target, so the result must equal the input colours exactly.
  drawer.StretchBltBottomStretch(Rect(0, 0, 3, 3), image, 0, MColor(200, 100, 50, 255), 255, MColorOp::Copy);
  // 4 wide: the 2 x 1 image takes rows 0 and 1, the colour rows 2 and 3.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // Columns 0 and 1 come from source column 0, columns 2 and 3 from source column 1, with no
      // blending between them.
      const MColor expected = y >= 2 ? MColor(200, 100, 50, 255) : x < 2 ? MColor(10, 20, 30, 255) : MColor(40, 50, 60, 255);
      EXPECT_EQ(target.GetColors()[y * 4 + x], expected) << x << "," << y;
    }
}

// ---- FillBlt --------------------------------------------------------------------------------

TEST(CompositeBlits, FillBltLayouts) {
  struct Case {
    // The set written as a number: member 0 counts 1, member 1 counts 2, member 2 counts 4. The
    // value 1 selects StretchV, 2 StretchH, both together the Pat blit, and an empty set the plain
    // stretch.
    int layout;
    Calls expected;
  } cases[] = {
      {0, {"Stretch (1,2,30,40)<-(3,4,5,6)"}}, {1, {"StretchV (1,2,30,40)<-(3,4,5,6)"}},
      {2, {"StretchH (1,2,30,40)<-(3,4,5,6)"}}, {3, {"Pat (1,2,30,40)<-(3,4,5,6)"}},
      {4, {}}, {5, {}}, {6, {}}, {255, {}},  // the bit of value 4: nothing
  };
  MBitmap bitmap({8, 8});
  for (const Case& c : cases) {
    CallLog drawer;
    MSet<char> layout;
    // Turns the number into set members bit by bit: 6 becomes {1, 2}, and 255 becomes the members
    // 0 to 7.
    for (int bit = 0; bit < 8; ++bit)
      if (c.layout & (1 << bit)) layout << bit;
    drawer.FillBlt(Rect(1, 2, 30, 40), bitmap, Rect(3, 4, 5, 6), layout, 99, MColorOp::Modulate);
    EXPECT_EQ(drawer.m_Calls, c.expected) << c.layout;
    // For layouts that paint nothing this loop has nothing to check; the comparison with an empty
    // call list covers them.
    for (auto alphaOp : drawer.m_AlphaOps) EXPECT_EQ(alphaOp, std::make_pair(99, int(MColorOp::Modulate)));
  }
}

TEST(CompositeBlits, FillBltRejectsUnknownLayouts) {
  MBitmap bitmap({8, 8});
  // These values have a bit of 8 or above and lack the bit of 4. That bit takes precedence: 255
  // contains 8 as well, yet the layout table has it returning quietly. 0x83 is 128 + 2 + 1, so
  // usable low bits do not make a layout valid.
  for (int value : {8, 9, 0x0B, 0x83}) {
    CallLog drawer;
    MSet<char> layout;
    for (int bit = 0; bit < 8; ++bit)
      if (value & (1 << bit)) layout << bit;
    try {
      drawer.FillBlt(Rect(0, 0, 9, 9), bitmap, Rect(0, 0, 7, 7), layout, 255, MColorOp::AlphaBlend);
      // Records the missing exception and lets the remaining values run.
      ADD_FAILURE() << value << " did not throw";
    } catch (MException& e) {
      EXPECT_EQ(Utf8(e.m_Message), "Invalid bitmap layout flags specified for processing.");
      EXPECT_EQ(e.m_Code, 0);
      EXPECT_TRUE(e.m_Caption.IsEmpty());
    }
    // The layout is refused before a blit is made, so nothing has been painted when the exception
    // arrives.
    EXPECT_TRUE(drawer.m_Calls.empty());
  }
}

// The bitmap is tested before the layout: the value 8 throws with a real bitmap but returns
// quietly here.
TEST(CompositeBlits, FillBltOfEmptyBitmapCallsNothing) {
  MBitmap empty;
  CallLog drawer;
  drawer.FillBlt(Rect(0, 0, 9, 9), empty, Rect(0, 0, 7, 7), MSet<char>{3}, 255, MColorOp::AlphaBlend);  // layout 8
  drawer.FillBlt(Rect(0, 0, 9, 9), empty, Rect(0, 0, 7, 7), MSet<char>(), 255, MColorOp::AlphaBlend);
  EXPECT_TRUE(drawer.m_Calls.empty());
}

// ---- Nine-slice -----------------------------------------------------------------------------

// Edges and centre through layouts that name them in the log: top/bottom 2 (StretchH),
// left/right 1 (StretchV), centre 3 (Pat).
double NineSlice(CallLog& drawer, MBitmap& bitmap, Rect dest, Rect source, Point corners, double scale) {
  // The centre's layout comes first, then that of the top and bottom edges, then that of the
  // sides. The result is the scale really used, which can differ from the one asked for.
  return drawer.StretchBltWithCorners(dest, bitmap, source, corners, MSet<char>{0, 1}, MSet<char>{1}, MSet<char>{0},
                                      150, MColorOp::Screen, scale);
}

// The order is top and bottom edge, the corners top left, bottom left, top right and bottom right,
// the left and right side, then the centre. Corners of 3 on a width of 30 split the columns into
// 0-2, 3-26 and 27-29. Corners go through BitBlt at scale 1 and through the plain stretch
// otherwise. Source and destination of equal size at scale 1, or without corners, collapse into a
// single BitBlt.
TEST(NineSlice, PiecesInOrder) {
  struct Case {
    const char* name;
    Point bitmapSize;
    Rect dest, source;
    // Zero or less means no corner on that axis, and the pieces that would have no width or height
    // are not called. The width 10 is cut to 4, so the target columns become 0-3, 4-25 and 26-29.
    Point corners;
    // Corners that are too wide shrink so that room remains for the centre: a target 6 wide with
    // corners of 4 gives (6 - 1) / (2 x 4) = 0.625. The scaled sizes truncate, 4 x 0.625 to 2 and
    // 2 x 0.625 to 1. Without corners on either axis the result is 1 even when 2 was asked for.
    double scale, result;
    Calls expected;
  } cases[] = {
      {"scale 1", {9, 9}, Rect(0, 0, 29, 19), Rect(0, 0, 8, 8), {3, 3}, 1, 1,
       {"StretchH (3,0,26,2)<-(3,0,5,2)", "StretchH (3,17,26,19)<-(3,6,5,8)", "BitBlt (0,0,2,2)<-(0,0)",
        "BitBlt (0,17,2,19)<-(0,6)", "BitBlt (27,0,29,2)<-(6,0)", "BitBlt (27,17,29,19)<-(6,6)",
        "StretchV (0,3,2,16)<-(0,3,2,5)", "StretchV (27,3,29,16)<-(6,3,8,5)", "Pat (3,3,26,16)<-(3,3,5,5)"}},
      {"equal sizes", {9, 9}, Rect(10, 10, 18, 18), Rect(0, 0, 8, 8), {3, 3}, 1, 1, {"BitBlt (10,10,18,18)<-(0,0)"}},
      {"equal sizes, no corners, scale 2", {9, 9}, Rect(10, 10, 18, 18), Rect(0, 0, 8, 8), {0, 0}, 2, 1,
       {"BitBlt (10,10,18,18)<-(0,0)"}},
      {"no corners", {9, 9}, Rect(0, 0, 29, 19), Rect(0, 0, 8, 8), {0, 0}, 1, 1, {"Pat (0,0,29,19)<-(0,0,8,8)"}},
      {"scale 2", {9, 9}, Rect(0, 0, 29, 19), Rect(0, 0, 8, 8), {3, 3}, 2, 2,
       {"StretchH (6,0,23,5)<-(3,0,5,2)", "StretchH (6,14,23,19)<-(3,6,5,8)", "Stretch (0,0,5,5)<-(0,0,2,2)",
        "Stretch (0,14,5,19)<-(0,6,2,8)", "Stretch (24,0,29,5)<-(6,0,8,2)", "Stretch (24,14,29,19)<-(6,6,8,8)",
        "StretchV (0,6,5,13)<-(0,3,2,5)", "StretchV (24,6,29,13)<-(6,3,8,5)", "Pat (6,6,23,13)<-(3,3,5,5)"}},
      {"shrunk corners", {9, 9}, Rect(0, 0, 5, 19), Rect(0, 0, 8, 8), {4, 2}, 1, 0.625,
       {"StretchH (2,0,3,0)<-(4,0,4,1)", "StretchH (2,19,3,19)<-(4,7,4,8)", "Stretch (0,0,1,0)<-(0,0,3,1)",
        "Stretch (0,19,1,19)<-(0,7,3,8)", "Stretch (4,0,5,0)<-(5,0,8,1)", "Stretch (4,19,5,19)<-(5,7,8,8)",
        "StretchV (0,1,1,18)<-(0,2,3,6)", "StretchV (4,1,5,18)<-(5,2,8,6)", "Pat (2,1,3,18)<-(4,2,4,6)"}},
      // A corner wider than half the bitmap is limited to (W - 1) >> 1 = 4.
      {"corner limited", {9, 9}, Rect(0, 0, 29, 19), Rect(0, 0, 8, 8), {10, 0}, 1, 1,
       {"StretchV (0,0,3,19)<-(0,0,3,8)", "StretchV (26,0,29,19)<-(5,0,8,8)", "Pat (4,0,25,19)<-(4,0,4,8)"}},
      // Corner width 0, height 4: full-width strips, no corners, no sides.
      {"rows only", {9, 9}, Rect(0, 0, 29, 19), Rect(0, 0, 8, 8), {0, 4}, 1, 1,
       {"StretchH (0,0,29,3)<-(0,0,8,3)", "StretchH (0,16,29,19)<-(0,5,8,8)", "Pat (0,4,29,15)<-(0,4,8,4)"}},
      // A negative corner counts as none, however large.
      {"negative width", {9, 9}, Rect(0, 0, 29, 19), Rect(0, 0, 8, 8), {-2147483647 - 1, 4}, 1, 1,
       {"StretchH (0,0,29,3)<-(0,0,8,3)", "StretchH (0,16,29,19)<-(0,5,8,8)", "Pat (0,4,29,15)<-(0,4,8,4)"}},
      {"negative both", {9, 9}, Rect(0, 0, 29, 19), Rect(0, 0, 8, 8), {-3, -1}, 2, 1, {"Pat (0,0,29,19)<-(0,0,8,8)"}},
      {"scale 0.75", {13, 13}, Rect(0, 0, 9, 29), Rect(0, 0, 12, 12), {6, 0}, 1, 0.75,
       {"StretchV (0,0,3,29)<-(0,0,5,12)", "StretchV (6,0,9,29)<-(7,0,12,12)", "Pat (4,0,5,29)<-(6,0,6,12)"}},
  };
  for (const Case& c : cases) {
    MBitmap bitmap(c.bitmapSize);
    CallLog drawer;
    // This comparison tolerates a few units in the last place, since a reduced scale comes from a
    // division.
    EXPECT_DOUBLE_EQ(NineSlice(drawer, bitmap, c.dest, c.source, c.corners, c.scale), c.result) << c.name;
    EXPECT_EQ(drawer.m_Calls, c.expected) << c.name;
    for (auto alphaOp : drawer.m_AlphaOps) EXPECT_EQ(alphaOp, std::make_pair(150, int(MColorOp::Screen))) << c.name;
  }
}

TEST(NineSlice, EmptyBitmapReturnsOneAndPaintsNothing) {
  MBitmap empty;
  CallLog drawer;
  // Scale 2 is requested so that the returned 1 can be told from a scale that is merely handed
  // back.
  EXPECT_EQ(NineSlice(drawer, empty, Rect(0, 0, 29, 19), Rect(0, 0, 8, 8), {3, 3}, 2), 1.0);
  EXPECT_TRUE(drawer.m_Calls.empty());
}

// Skins give the scale as text: NaN and the infinities paint as scale 1 instead of reaching
// an int conversion of corner size times scale.
TEST(NineSlice, NonFiniteScaleCountsAsOne) {
  MBitmap bitmap({9, 9});
  CallLog reference;
  // The expected calls come from a run at scale 1 and not from a list, so this test holds even if
  // the pieces change their order; PiecesInOrder fixes the order itself.
  NineSlice(reference, bitmap, Rect(0, 0, 29, 19), Rect(0, 0, 8, 8), {3, 3}, 1);
  // NaN fails any ordered comparison, so a range check such as scale <= 0 would let it through; it
  // is therefore tested beside both infinities.
  for (double scale : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    CallLog drawer;
    EXPECT_EQ(NineSlice(drawer, bitmap, Rect(0, 0, 29, 19), Rect(0, 0, 8, 8), {3, 3}, scale), 1.0) << scale;
    EXPECT_EQ(drawer.m_Calls, reference.m_Calls) << scale;
  }
}

// Layouts are checked when their piece is painted, not up front. The centre comes last, so its set
// {3}, the value 8, throws after two edges, four corners and two sides. A caller that catches the
// exception is left with a partly painted target.
TEST(NineSlice, InvalidLayoutThrowsAfterEarlierPieces) {
  MBitmap bitmap({9, 9});
  CallLog drawer;
  EXPECT_THROW(drawer.StretchBltWithCorners(Rect(0, 0, 29, 19), bitmap, Rect(0, 0, 8, 8), {3, 3}, MSet<char>{3},
                                            MSet<char>{1}, MSet<char>{0}, 255, MColorOp::AlphaBlend, 1),
               MException);
  // Edges, corners and sides were painted before the centre's layout was refused.
  EXPECT_EQ(drawer.m_Calls.size(), 8u);
}

TEST(NineSlice, PixelsOnTheSoftwareDrawer) {
  // A 3 x 3 skin of distinct pixels, corners 1 x 1, onto 5 x 4: corners copied, edges and
  // centre stretched from the middle row and column.
  MBitmap skin({3, 3});
  // Red runs from 0 to 80 in steps of 10 and green from 100 to 108, so the nine source pixels are
  // distinct and a wrong one cannot match by chance.
  for (int i = 0; i < 9; ++i) skin.GetColors()[i] = MColor(uint8_t(10 * i), uint8_t(100 + i), 7, 255);
  MBitmap target({5, 4});
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  // Empty layout sets select the plain stretch for the edges, the sides and the centre.
  EXPECT_EQ(drawer.StretchBltWithCorners(Rect(0, 0, 4, 3), skin, Rect(0, 0, 2, 2), {1, 1}, MSet<char>(), MSet<char>(),
                                         MSet<char>(), 255, MColorOp::Copy, 1),
            1.0);
  auto source = [&](int x, int y) { return skin.GetColors()[y * 3 + x]; };
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      // Maps a target position back to the skin: the outer columns and rows to 0 or 2, whatever
      // lies between to 1. Target (4, 1) must show skin (2, 1), which is pixel 5 with the colour
      // (50, 105, 7).
      const int sx = x == 0 ? 0 : x == 4 ? 2 : 1, sy = y == 0 ? 0 : y == 3 ? 2 : 1;
      EXPECT_EQ(target.GetColors()[y * 5 + x], source(sx, sy)) << x << "," << y;
    }
}

// ---- Decorated rectangles -------------------------------------------------------------------

MRectangleDrawParams Params(Rect rect, int type, int border, int corner, int borderAlpha = 255, int fillAlpha = 255) {
  MRectangleDrawParams p;
  p.rect = rect;
  p.cornerType = type;
  p.borderWidth = border;
  p.cornerSize = corner;
  // Opaque unless a case passes another alpha; with 0 the calls for that part disappear.
  p.borderColor = MColor(200, 0, 0, uint8_t(borderAlpha));
  p.fillColor = MColor(0, 200, 0, uint8_t(fillAlpha));
  // Equal fill colours ask for a plain fill. The gradient test replaces the second one itself.
  p.fillColor2 = p.fillColor;
  return p;
}

// For the normal type the fill is inset by the border width: 3 on 30 x 20 leaves (3,3,26,16). A
// border of 1 or 0 is drawn as one outline. A wider one becomes four strips, left and right over
// the full height with top and bottom between them, so no border pixel is painted twice. When the
// border is transparent, the fill takes the entire rectangle.
TEST(PaintRectangle, RoadsByCornerType) {
  const Rect r(0, 0, 29, 19);
  struct Case {
    const char* name;
    // The line types keep the inset on four sides but paint just the strips they name, without the
    // corner squares: a left line of 4 gives (0,4,3,15). On a rectangle 5 high the same sum yields
    // top 4 and bottom 4 - 4 = 0, hence the inverted strip.
    MRectangleDrawParams params;
    // A triangle border of width 1 is a filled octagon plus a line whose ninth point repeats the
    // first to close it. A wider border becomes four corner polygons and four strips. A border as
    // wide as the corner leaves just the fill, and corner 0 gives the same calls as the normal
    // type.
    Calls expected;
  } cases[] = {
      {"invisible", Params(r, 0, 3, 0, 0, 0), {}},
      {"normal 3", Params(r, 0, 3, 0),
       {"Fill (3,3,26,16) a255", "Fill (0,0,2,19) a255", "Fill (27,0,29,19) a255", "Fill (3,0,26,2) a255",
        "Fill (3,17,26,19) a255"}},
      {"normal 1", Params(r, 0, 1, 0), {"Fill (1,1,28,18) a255", "Rect (0,0,29,19) a255"}},
      {"normal 0", Params(r, 0, 0, 0), {"Fill (0,0,29,19) a255", "Rect (0,0,29,19) a255"}},
      {"normal, no border", Params(r, 0, 3, 0, 0, 255), {"Fill (0,0,29,19) a255"}},
      {"normal, no fill", Params(r, 0, 1, 0, 255, 0), {"Rect (0,0,29,19) a255"}},
      {"round", Params(r, 1, 3, 6), {"FillRoundRect (0,0,29,19) r6 a255", "RoundRect (0,0,29,19) r6 a255"}},
      {"round, corner 0", Params(r, 1, 1, 0), {"Fill (1,1,28,18) a255", "Rect (0,0,29,19) a255"}},
      {"round exterior 1", Params(r, 2, 1, 0), {"Fill (1,1,28,18) a255", "Rect (0,0,29,19) a255"}},
      {"left line 4", Params(r, 3, 4, 0), {"Fill (4,4,25,15) a255", "Fill (0,4,3,15) a255"}},
      {"right line", Params(r, 4, 2, 0), {"Fill (2,2,27,17) a255", "Fill (28,2,29,17) a255"}},
      {"left & right", Params(r, 5, 2, 0), {"Fill (2,2,27,17) a255", "Fill (0,2,1,17) a255", "Fill (28,2,29,17) a255"}},
      {"top line", Params(r, 6, 2, 0), {"Fill (2,2,27,17) a255", "Fill (2,0,27,1) a255"}},
      {"bottom line", Params(r, 7, 2, 0), {"Fill (2,2,27,17) a255", "Fill (2,18,27,19) a255"}},
      {"top & bottom", Params(r, 8, 2, 0), {"Fill (2,2,27,17) a255", "Fill (2,0,27,1) a255", "Fill (2,18,27,19) a255"}},
      // Line types with a one-pixel border take the plain road but keep their strips.
      {"left line 1", Params(r, 3, 1, 0), {"Fill (1,1,28,18) a255", "Fill (0,1,0,18) a255"}},
      // A rectangle 5 high: the strip comes out inverted and passes as computed.
      {"left line, low", Params(Rect(0, 0, 9, 4), 3, 4, 0), {"Fill (4,4,5,0) a255", "Fill (0,4,3,0) a255"}},
      {"triangle thin", Params(r, 9, 1, 5),
       {"FillPolygon 8:(0,5)(0,14)(5,19)(24,19)(29,14)(29,5)(24,0)(5,0) a255 at (0,0)",
        "PolyLine 9:(0,5)(0,14)(5,19)(24,19)(29,14)(29,5)(24,0)(5,0)(0,5) a255 w1 at (0,0)"}},
      {"triangle, border = corner", Params(r, 9, 5, 5), {"Fill (5,5,24,14) a255"}},
      {"triangle, corner 0", Params(r, 9, 1, 0), {"Fill (1,1,28,18) a255", "Rect (0,0,29,19) a255"}},
      {"triangle thick", Params(r, 9, 2, 5),
       {"FillPolygon 8:(2,5)(2,14)(5,17)(24,17)(28,14)(28,5)(24,1)(5,1) a255 at (0,0)",
        "FillPolygon 4:(0,5)(2,5)(6,2)(6,0) a255 at (0,0)", "FillPolygon 4:(0,13)(2,13)(6,17)(6,19) a255 at (0,0)",
        "FillPolygon 4:(29,13)(27,13)(24,17)(24,19) a255 at (0,0)",
        "FillPolygon 4:(29,5)(27,5)(24,2)(24,0) a255 at (0,0)", "Fill (0,6,1,13) a255", "Fill (28,6,29,13) a255",
        "Fill (6,0,23,1) a255", "Fill (6,18,23,19) a255"}},
      {"triangle exterior 1", Params(r, 10, 1, 0), {"Fill (1,1,28,18) a255", "Rect (0,0,29,19) a255"}},
      {"triangle exterior 3", Params(Rect(0, 0, 19, 9), 10, 3, 0, 255, 0),
       {"Fill (2,0,16,0) a255", "Fill (2,9,16,9) a255", "Fill (1,1,17,1) a255", "Fill (1,8,17,8) a255",
        "Fill (0,2,18,2) a255", "Fill (0,7,18,7) a255", "Fill (0,3,2,6) a255", "Fill (17,3,19,6) a255"}},
      // Not a corner type: painted as "Normal".
      {"type 11", Params(r, 11, 3, 4),
       {"Fill (3,3,26,16) a255", "Fill (0,0,2,19) a255", "Fill (27,0,29,19) a255", "Fill (3,0,26,2) a255",
        "Fill (3,17,26,19) a255"}},
      {"type -1", Params(r, -1, 1, 4), {"Fill (1,1,28,18) a255", "Rect (0,0,29,19) a255"}},
      {"type 1000", Params(r, 1000, 4, 4), {"Fill (4,4,25,15) a255", "Fill (0,0,3,19) a255", "Fill (26,0,29,19) a255",
                                           "Fill (4,0,25,3) a255", "Fill (4,16,25,19) a255"}},
  };
  for (const Case& c : cases) {
    CallLog drawer;
    drawer.PaintRectangle(c.params);
    EXPECT_EQ(drawer.m_Calls, c.expected) << c.name;
    // The longest polygon in the table has 9 points, so painting must get by with the 32 inline
    // places and no heap allocation for the points.
    EXPECT_TRUE(drawer.m_PolygonsInline) << c.name;
  }
}

TEST(PaintRectangle, FillColoursDifferingInAnyByteGiveAGradient) {
  struct Case {
    // Compared with the first fill colour (0, 200, 0, 255): one step in green or in alpha is
    // enough to leave the plain fill.
    MColor second;
    // Matters when the colours differ; equal ones give a plain fill even for type 6. That type
    // cuts the inner columns 1 to 28 into 1-14 and 15-28, 14 columns each.
    int gradientType;
    Calls expected;
  } cases[] = {
      {MColor(0, 200, 0, 254), 0, {"Gradient (1,1,28,18)", "Rect (0,0,29,19) a255"}},  // alpha only
      // 6 "Horizontal double": two halves across.
      {MColor(0, 201, 0, 255), 6, {"Gradient (1,1,14,18)", "Gradient (15,1,28,18)", "Rect (0,0,29,19) a255"}},
      {MColor(0, 200, 0, 255), 6, {"Fill (1,1,28,18) a255", "Rect (0,0,29,19) a255"}},  // equal: plain
  };
  for (const Case& c : cases) {
    MRectangleDrawParams p = Params(Rect(0, 0, 29, 19), 0, 1, 0);
    p.fillColor2 = c.second;
    p.gradientType = c.gradientType;
    CallLog drawer;
    drawer.PaintRectangle(p);
    EXPECT_EQ(drawer.m_Calls, c.expected) << c.gradientType;
  }
}

// The border width 4 sets both the 4 x 4 corner squares and the disc radius, with the top left
// centre at (4,4), just past the inner corner of its square. The clip cuts the disc down to the
// part inside the square, and the former clip must be back before the strips are filled.
TEST(PaintRectangle, RoundExteriorClipsEachCornerDisc) {
  CallLog drawer;
  // Differs from the default clip, so the restoring call in the log can be traced to this value.
  drawer.m_Clip = Rect(-50, -50, 100, 100);
  drawer.PaintRectangle(Params(Rect(0, 0, 29, 19), 2, 4, 0, 255, 0));
  EXPECT_EQ(drawer.m_Calls,
            (Calls{"Clip (0,0,3,3)", "FillCircle (4,4) r4 in (0,0,3,3)", "Clip (0,16,3,19)",
                   "FillCircle (4,15) r4 in (0,16,3,19)", "Clip (26,16,29,19)", "FillCircle (25,15) r4 in (26,16,29,19)",
                   "Clip (26,0,29,3)", "FillCircle (25,4) r4 in (26,0,29,3)", "Clip (-50,-50,100,100)",
                   "Fill (0,4,3,15) a255", "Fill (26,4,29,15) a255", "Fill (4,0,25,3) a255", "Fill (4,16,25,19) a255"}));

  // Corner squares are intersected with the drawer's clip; one outside it gets no disc.
  CallLog clipped;
  // The corner square (0,0,3,3) cut by this clip leaves (2,2,3,3). The strips are passed on uncut;
  // clipping them is left to the drawer's own fill.
  clipped.m_Clip = Rect(2, 2, 100, 17);
  clipped.PaintRectangle(Params(Rect(0, 0, 29, 19), 2, 4, 0, 255, 0));
  EXPECT_EQ(clipped.m_Calls,
            (Calls{"Clip (2,2,3,3)", "FillCircle (4,4) r4 in (2,2,3,3)", "Clip (2,16,3,17)",
                   "FillCircle (4,15) r4 in (2,16,3,17)", "Clip (26,16,29,17)", "FillCircle (25,15) r4 in (26,16,29,17)",
                   "Clip (26,2,29,3)", "FillCircle (25,4) r4 in (26,2,29,3)", "Clip (2,2,100,17)",
                   "Fill (0,4,3,15) a255", "Fill (26,4,29,15) a255", "Fill (4,0,25,3) a255", "Fill (4,16,25,19) a255"}));
  CallLog outside;
  // The four corner squares lie outside 10 to 20, so no disc is painted and the clip is not
  // touched at all, while the strips are still requested.
  outside.m_Clip = Rect(10, 10, 20, 20);
  outside.PaintRectangle(Params(Rect(0, 0, 29, 19), 2, 4, 0, 255, 0));
  EXPECT_EQ(outside.m_Calls, (Calls{"Fill (0,4,3,15) a255", "Fill (26,4,29,15) a255", "Fill (4,0,25,3) a255",
                                    "Fill (4,16,25,19) a255"}));
  EXPECT_EQ(outside.m_Clip, Rect(10, 10, 20, 20));
}

TEST(PaintRectangle, NormalPixelsOnTheSoftwareDrawer) {
  MBitmap target({6, 5});
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  MRectangleDrawParams p = Params(Rect(0, 0, 5, 4), 0, 1, 0);
  // With opaque colours, Copy makes the written pixels equal to them whatever the target held, so
  // the bitmap needs no prior fill.
  p.borderOp = p.fillOp = MColorOp::Copy;
  drawer.PaintRectangle(p);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      // A border of 1 on 6 x 5 leaves columns 1 to 4 and rows 1 to 3 to the fill.
      const bool edge = x == 0 || x == 5 || y == 0 || y == 4;
      EXPECT_EQ(target.GetColors()[y * 6 + x], edge ? p.borderColor : p.fillColor) << x << "," << y;
    }
}

// ---- The point list and the corner names ---------------------------------------------------

TEST(PointList, StaysInlineUpTo32ThenDoublesOnTheHeap) {
  MDrawer::IntPolygon list;
  // The inline places are part of the list object itself, so points kept there have an address
  // between this one and the end of the object.
  const void* inside = &list.m_Points;
  struct Step {
    // Counts are cumulative, as one list grows from step to step: the 33rd point forces the move
    // out of the object to a capacity of 64, and the 65th the next doubling to 128.
    int count, capacity;
    bool inline_;
  } steps[] = {{1, 1, true}, {2, 2, true}, {32, 32, true}, {33, 64, false}, {64, 64, false}, {65, 128, false}};
  int added = 0;
  for (const Step& s : steps) {
    while (added < s.count) {
      list.Add(Point(added, -added));
      ++added;
    }
    EXPECT_EQ(list.m_Points.GetCapacity(), s.capacity) << s.count;
    const char* data = reinterpret_cast<const char*>(list.m_Points.GetData());
    const bool inObject = data >= static_cast<const char*>(inside) &&
                          data < static_cast<const char*>(inside) + sizeof(list.m_Points);
    EXPECT_EQ(inObject, s.inline_) << s.count;
  }
  // Checked after both moves, so the points must have been carried along complete and in order.
  for (int i = 0; i < added; ++i) EXPECT_EQ(list[i], Point(i, -i));
}

TEST(CornerTypeNames, ParseAndText) {
  // The position of a name is the corner type number that PaintRectangle takes: 1 is round, 3 the
  // left line, 9 the triangle. A name inserted in the middle would shift the numbers after it.
  const char* names[] = {"Normal", "Round", "Round exterior", "Round left line", "Round right line",
                         "Round left & right line", "Round top line", "Round bottom line", "Round top & bottom line",
                         "Triangle", "Triangle exterior"};
  EXPECT_EQ(MKeywords::MCornerType::KeywordCount, 11);
  // Runs both directions, number to text and text back to the same number, so the two lookups
  // cannot drift apart.
  for (int i = 0; i < 11; ++i) {
    EXPECT_STREQ(MKeywords::MCornerType::GetText(i), names[i]);
    EXPECT_EQ(MKeywords::MCornerType::ParseString(MStringT<60>(names[i])), i) << names[i];
  }
}

}  // namespace
