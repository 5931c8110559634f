// The OpenGL drawer's rectangles, round rectangles and circles, and the mask fills behind
// the small round shapes, read from the recorded GL calls and from the drawn frame.
#include <cmath>

#include "GLShapeRecorder.h"
#include "graphics/MAlphaMaskShapes.h"

namespace shapes {
namespace {

// Each drawer test sends shapes through m_Drawer and judges them twice: by the geometry kept in
// g_Recorder.primitives, and by the pixels read back from the off-screen context. NewFrame
// separates the cases inside a test: it starts painting again and empties the recorder, so pixels
// and primitives of one case must be checked before it is called. The expected numbers rest on
// inclusive rectangles and on pixel centres at whole coordinates, which puts the edges of filled
// shapes at halves. The MaskShapes tests need no context and check the coverage written into an
// MAlphaMask directly.
constexpr MColor kWhite(255, 255, 255, 255);
constexpr MColor kRed(255, 0, 0, 255);
constexpr MColor kBlue(0, 0, 255, 255);

using Shapes = ShapeTest;

// The recorded primitives of a kind.
std::vector<const Primitive*> OfMode(GLenum mode) {
  // The returned pointers point into g_Recorder.primitives. Another draw may reallocate that
  // vector and NewFrame replaces it, so the result must be used before either happens.
  std::vector<const Primitive*> out;
  for (const Primitive& p : g_Recorder.primitives)
    if (p.mode == mode) out.push_back(&p);
  return out;
}

TEST_F(Shapes, CopiedRectangleCoversExactlyItsPixels) {
  // The alpha of 128 matters: Copy has to store the colour word as it is, 0x801EC80A, where
  // blending would have mixed it with the black background.
  const MColor colour(10, 200, 30, 128);
  // The same rectangle is given with its corners in both orders, and both must cover columns 2 to
  // 11 and rows 3 to 7, which is 50 pixels.
  for (const MRectT<int>& rect : {MRectT<int>(2, 3, 11, 7), MRectT<int>(11, 7, 2, 3)}) {
    m_Drawer.FillRectangle(rect, colour, MColorOp::Copy);
    int wrong = 0;
    // Two values are allowed in the whole frame, background and exact colour, so a softened edge
    // pixel counts as wrong even when it lies in the right place.
    for (const uint32_t p : Frame()) wrong += p != kBlack && p != colour.GetWord();
    EXPECT_EQ(wrong, 0);
    std::set<std::pair<int, int>> expected;
    for (int y = 3; y <= 7; ++y)
      for (int x = 2; x <= 11; ++x) expected.emplace(x, y);
    EXPECT_EQ(Painted(), expected);
    // Without a fresh frame the second rectangle would pass on the pixels left by the first.
    NewFrame();
  }
}

TEST_F(Shapes, OutlineIsALineLoopThroughTheOrderedCorners) {
  // The corners come in reversed, as (60, 40) and (20, 20). The loop must still start at the
  // smaller corner, with the opposite one at index 2.
  m_Drawer.Rectangle({60, 40, 20, 20}, kWhite, MColorOp::AlphaBlend);
  ASSERT_EQ(g_Recorder.primitives.size(), 1u);
  const Primitive& p = g_Recorder.primitives[0];
  EXPECT_EQ(p.mode, GLenum(GL_LINE_LOOP));
  EXPECT_EQ(p.lineWidth, 1.f);
  ASSERT_EQ(p.vertices.size(), 4u);
  EXPECT_EQ(std::make_pair(p.vertices[0].x, p.vertices[0].y), std::make_pair(20.f, 20.f));
  EXPECT_EQ(std::make_pair(p.vertices[2].x, p.vertices[2].y), std::make_pair(60.f, 40.f));
  EXPECT_GT(Red(Pixel(40, 20)), 200);
  EXPECT_GT(Red(Pixel(60, 30)), 200);
  // One pixel in the middle and one two rows below the bottom edge show that the outline is
  // neither filled nor too thick.
  EXPECT_EQ(Pixel(40, 30), kBlack);
  EXPECT_EQ(Pixel(40, 42), kBlack);
}

TEST_F(Shapes, GradientRunsDownUnlessHorizontal) {
  // Unlike FillRectangle, the gradient does not put corners in order. A rectangle with left 50 and
  // right 10, or top 50 and bottom 10, is dropped before even a colour or blend call is recorded.
  m_Drawer.FillRectangleGradient({50, 10, 10, 59}, kRed, kBlue, MOrientation::Vertical, MColorOp::Copy);
  m_Drawer.FillRectangleGradient({10, 50, 59, 10}, kRed, kBlue, MOrientation::Vertical, MColorOp::Copy);
  EXPECT_TRUE(g_Recorder.calls.empty());
  EXPECT_TRUE(Painted().empty());
  // An orientation of zero, which has to be cast in, must act like Vertical; of the three cases
  // just Horizontal runs across.
  struct Case {
    MOrientation::Enum orientation;
    bool across;
  } cases[] = {{static_cast<MOrientation::Enum>(0), false}, {MOrientation::Vertical, false},
               {MOrientation::Horizontal, true}};
  for (const Case& c : cases) {
    m_Drawer.FillRectangleGradient({10, 10, 59, 59}, kRed, kBlue, c.orientation, MColorOp::Copy);
    // The first and last rows (columns) hold nearly the pure colours, the middle an even mix.
    const uint32_t start = c.across ? Pixel(10, 30) : Pixel(30, 10);
    const uint32_t end = c.across ? Pixel(59, 30) : Pixel(30, 59);
    // Position 35 is the 26th of 50 steps, so the mix there is 25.5 / 50 = 51 % blue and red is
    // about 125, inside the tolerance of 6 around 128.
    const uint32_t middle = c.across ? Pixel(35, 30) : Pixel(30, 35);
    // This pixel sits at the far end of the edge where the gradient starts, so it must match the
    // start pixel exactly.
    const uint32_t side = c.across ? Pixel(10, 59) : Pixel(59, 10);
    EXPECT_GT(Red(start), 245) << c.orientation;
    EXPECT_LT(Blue(start), 10) << c.orientation;
    EXPECT_GT(Blue(end), 245) << c.orientation;
    EXPECT_NEAR(Red(middle), 128, 6) << c.orientation;
    EXPECT_EQ(side, start) << c.orientation;  // constant along the other direction
    EXPECT_EQ(Pixel(9, 9), kBlack);
    EXPECT_EQ(Pixel(60, 60), kBlack);
    NewFrame();
  }
}

TEST_F(Shapes, RoundOutlineHasOneVertexPerPixelOfRadiusOnEachCorner) {
  // No radius: the plain outline.
  for (int radius : {0, -3}) {
    // Zero and negative radii take the same path and give the four-cornered loop of Rectangle.
    m_Drawer.RoundRectangle({20, 20, 60, 40}, radius, kWhite, MColorOp::AlphaBlend);
    ASSERT_EQ(g_Recorder.primitives.size(), 1u) << radius;
    EXPECT_EQ(g_Recorder.primitives[0].mode, GLenum(GL_LINE_LOOP));
    EXPECT_EQ(g_Recorder.primitives[0].vertices.size(), 4u);
    NewFrame();
  }
  m_Drawer.RoundRectangle({20, 20, 60, 40}, 3, kWhite, MColorOp::AlphaBlend);
  ASSERT_EQ(g_Recorder.primitives.size(), 1u);
  const Primitive& p = g_Recorder.primitives[0];
  EXPECT_EQ(p.mode, GLenum(GL_LINE_LOOP));
  // Each corner has radius + 2 points, both ends of the arc included, so radius 3 gives 4 x 5 =
  // 20. The quarter turn is cut into radius + 1 steps, here 90 / 4 = 22.5 degrees.
  ASSERT_EQ(p.vertices.size(), 20u);
  // Vertex 0 is the end of the top left arc at (20 + 3, 20). The top right arc starts at vertex 1
  // and ends at vertex 5, four steps later.
  EXPECT_EQ(std::make_pair(p.vertices[0].x, p.vertices[0].y), std::make_pair(23.f, 20.f));
  EXPECT_EQ(std::make_pair(p.vertices[1].x, p.vertices[1].y), std::make_pair(57.f, 20.f));
  // The top right arc at 22.5 degrees: (60 - 3 + 3 sin, 20 + 3 - 3 cos).
  EXPECT_NEAR(p.vertices[2].x, 57 + 3 * std::sin(M_PI / 8), 1e-5);
  EXPECT_NEAR(p.vertices[2].y, 23 - 3 * std::cos(M_PI / 8), 1e-5);
  EXPECT_EQ(std::make_pair(p.vertices[5].x, p.vertices[5].y), std::make_pair(60.f, 23.f));
  EXPECT_EQ(Pixel(20, 20), kBlack);
  EXPECT_GT(Red(Pixel(40, 20)), 200);
  EXPECT_GT(Red(Pixel(20, 30)), 200);
  NewFrame();

  // The radius is not limited to the rectangle: 10 on a 10 x 10 rectangle keeps 48 vertices.
  m_Drawer.RoundRectangle({0, 0, 9, 9}, 10, kWhite, MColorOp::AlphaBlend);
  // By the same count 4 x (10 + 2) = 48. The first vertex lies at left + radius = 10, already past
  // the right edge at 9, which shows that the outline does not shrink its radius as the filled
  // shape does.
  ASSERT_EQ(g_Recorder.primitives[0].vertices.size(), 48u);
  EXPECT_EQ(g_Recorder.primitives[0].vertices[0].x, 10.f);
}

TEST_F(Shapes, ThinRoundRectangleIsThePlainRectangle) {
  m_Drawer.FillRectangle({10, 10, 49, 12}, kWhite, MColorOp::AlphaBlend);
  // The plain rectangle is kept as a full copy of the frame because NewFrame comes before the
  // shape it is compared with.
  const std::vector<uint32_t> plain = Frame();
  NewFrame();
  m_Drawer.FillRoundRectangle({10, 10, 49, 12}, 10, kWhite, MColorOp::AlphaBlend);
  EXPECT_EQ(Frame(), plain);
  // The rectangle is 3 rows high, so the requested 10 is cut to (3 - 1) / 2 = 1. Corner masks are
  // kept at index radius - 1 and measure twice the radius, hence element 0 with 2 x 2 pixels. At
  // this radius the mask is solid, which is why both frames agree.
  const MAlphaMask& corner = m_Drawer.m_CornerMasks.m_Elements[0];
  ASSERT_EQ(corner.GetSize(), MVector2DT<int>(2, 2));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(corner.GetValue(i % 2, i / 2), 255);
}

TEST_F(Shapes, FilledRoundRectangleRadiusFollowsTheShorterSide) {
  // 10 x 20 with radius 8: the radius is (10 - 1) / 2 = 4.
  m_Drawer.FillRoundRectangle({20, 20, 29, 39}, 8, kWhite, MColorOp::AlphaBlend);
  EXPECT_EQ(m_Drawer.m_CornerMasks.m_Elements[3].GetSize(), MVector2DT<int>(8, 8));
  // The slot for the requested radius 8 stays empty: the radius is reduced before the cache is
  // consulted, so no mask is built for a size that is not drawn.
  EXPECT_EQ(m_Drawer.m_CornerMasks.m_Elements[7].GetWidth(), 0);
  // Four textured corner quads of 4 x 4 pixels, then three rectangles.
  const std::vector<const Primitive*> quads = OfMode(GL_QUADS);
  ASSERT_EQ(quads.size(), 7u);
  // A quad over pixels 20 to 23 runs from 19.5 to 23.5, half a pixel beyond the outer centres.
  EXPECT_EQ(quads[0]->vertices[0].x, 19.5f);
  EXPECT_EQ(quads[0]->vertices[2].x, 23.5f);
  EXPECT_EQ(quads[3]->vertices[2].y, 39.5f);
  // The band fills the rows between the corners: 4 rows above, 12 in the band and 4 below make up
  // the height of 20.
  EXPECT_EQ(quads[6]->vertices[0].y, 23.5f);  // the middle band from row 24
  EXPECT_EQ(quads[6]->vertices[2].y, 35.5f);  // to row 35

  // The shape is mirror symmetric, with transparent corners and full edges between them.
  NewFrame();
  // This one is 60 x 40 pixels, which allows a radius up to (40 - 1) / 2 = 19, so the requested 12
  // is used unchanged.
  const MRectT<int> r(30, 20, 89, 59);
  m_Drawer.FillRoundRectangle(r, 12, kWhite, MColorOp::AlphaBlend);
  SavePNG("round_rectangle");
  int asymmetric = 0;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) {
      const uint32_t p = Pixel(x, y);
      // Columns mirror as 119 - x and rows as 79 - y. Equality is exact, so a corner quad that is
      // off by one pixel or flipped the wrong way shows up at once.
      asymmetric += p != Pixel(r.left + r.right - x, y) || p != Pixel(x, r.top + r.bottom - y);
    }
  EXPECT_EQ(asymmetric, 0);
  EXPECT_EQ(Pixel(30, 20), kBlack);
  EXPECT_EQ(Pixel(31, 21), kBlack);
  EXPECT_EQ(Pixel(60, 20), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(30, 40), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(34, 24), 0xFFFFFFFFu);
  for (const auto& [x, y] : Painted()) ASSERT_TRUE(r.Contains({x, y})) << x << "," << y;
}

TEST_F(Shapes, LargeRoundRectangleLeavesTheMasksForATriangleStrip) {
  // Radius 64: the largest cached corner.
  m_Drawer.FillRoundRectangle({0, 0, 128, 128}, 64, kWhite, MColorOp::AlphaBlend);
  // The side of 129 allows (129 - 1) / 2 = 64, so the radius is not reduced and the last slot is
  // filled with a mask of 128 x 128.
  EXPECT_EQ(m_Drawer.m_CornerMasks.m_Elements[63].GetSize(), MVector2DT<int>(128, 128));
  EXPECT_TRUE(OfMode(GL_TRIANGLE_STRIP).empty());
  NewFrame();
  // Radius 65: vertical spans sweeping across, 4 x 65 + 4 vertices.
  m_Drawer.FillRoundRectangle({30, 10, 170, 150}, 65, kWhite, MColorOp::AlphaBlend);
  const std::vector<const Primitive*> strips = OfMode(GL_TRIANGLE_STRIP);
  ASSERT_EQ(g_Recorder.primitives.size(), 1u);
  ASSERT_EQ(strips.size(), 1u);
  ASSERT_EQ(strips[0]->vertices.size(), 264u);
  // The strip begins on the left edge where the top left arc starts, 9.5 + 65 = 74.5, and ends on
  // the right edge where the bottom right arc finishes, 150.5 - 65 = 85.5.
  EXPECT_EQ(std::make_pair(strips[0]->vertices[0].x, strips[0]->vertices[0].y), std::make_pair(29.5f, 74.5f));
  EXPECT_EQ(std::make_pair(strips[0]->vertices[263].x, strips[0]->vertices[263].y), std::make_pair(170.5f, 85.5f));
  SavePNG("round_rectangle_large");
  EXPECT_EQ(Pixel(100, 80), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(100, 10), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(30, 80), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(170, 80), 0xFFFFFFFFu);
  // The top left arc is centred on (94.5, 74.5). This pixel is 61.5 away in both directions, about
  // 87 in all, well outside the radius of 65. The pixel checked next mirrors it at the opposite
  // corner.
  EXPECT_EQ(Pixel(33, 13), kBlack);
  EXPECT_EQ(Pixel(167, 147), kBlack);
  EXPECT_EQ(Pixel(29, 80), kBlack);
}

TEST_F(Shapes, CircleOutlineAndItsDegenerateRadius) {
  m_Drawer.Circle({50, 50}, 1, kWhite, MColorOp::AlphaBlend);
  ASSERT_EQ(g_Recorder.primitives.size(), 1u);
  EXPECT_EQ(g_Recorder.primitives[0].mode, GLenum(GL_LINE_LOOP));
  // A circle has 4 x (radius + 1) vertices, one fewer per quarter than a rounded corner because
  // neighbouring quarters share their end points. Radius 1 gives 8 of them, 45 degrees apart,
  // starting at the top and going round by the right.
  ASSERT_EQ(g_Recorder.primitives[0].vertices.size(), 8u);
  EXPECT_NEAR(g_Recorder.primitives[0].vertices[1].x, 50 + std::sqrt(0.5), 1e-6);  // 45 degrees
  EXPECT_NEAR(g_Recorder.primitives[0].vertices[1].y, 50 - std::sqrt(0.5), 1e-6);
  NewFrame();
  for (int radius : {0, -2}) {
    // With no radius left, outline and filled circle both shrink to a point at the centre. The two
    // centres are 20 pixels apart so that each can be checked on its own.
    m_Drawer.Circle({50, 50}, radius, kRed, MColorOp::Copy);
    m_Drawer.FillCircle({70, 50}, radius, kRed, MColorOp::Copy);
  }
  for (const Primitive& p : g_Recorder.primitives) {
    EXPECT_EQ(p.mode, GLenum(GL_POINTS));
    EXPECT_EQ(p.vertices.size(), 1u);
  }
  // One point each (point smoothing may touch the neighbours faintly).
  EXPECT_GT(Red(Pixel(50, 50)), 100);
  EXPECT_GT(Red(Pixel(70, 50)), 100);
  for (const auto& [x, y] : Painted())
    EXPECT_TRUE(std::abs(y - 50) <= 1 && (std::abs(x - 50) <= 1 || std::abs(x - 70) <= 1)) << x << "," << y;
  NewFrame();

  m_Drawer.Circle({100, 80}, 40, kWhite, MColorOp::AlphaBlend);
  SavePNG("circle");
  EXPECT_EQ(g_Recorder.primitives[0].vertices.size(), 164u);
  EXPECT_GT(Red(Pixel(140, 80)), 150);
  EXPECT_GT(Red(Pixel(100, 40)), 150);
  // The rim crosses the diagonal at 40 x 0.707 = 28.3 from the centre, between pixel centres. The
  // light of the line may be split there, so three neighbours are added up instead of testing one.
  EXPECT_GT(Red(Pixel(128, 108)) + Red(Pixel(129, 109)) + Red(Pixel(128, 109)), 200);
  EXPECT_EQ(Pixel(100, 80), kBlack);
  EXPECT_EQ(Pixel(143, 80), kBlack);
}

TEST_F(Shapes, SmallFilledCirclesComeFromCachedMasks) {
  m_Drawer.FillCircle({100, 80}, 64, kWhite, MColorOp::AlphaBlend);
  // Circle masks also sit at index radius - 1, but they have a centre pixel, so the side is 2 x 64
  // + 1 = 129, where a corner mask of that radius has 128.
  EXPECT_EQ(m_Drawer.m_CircleMasks.m_Elements[63].GetSize(), MVector2DT<int>(129, 129));
  const std::vector<const Primitive*> quads = OfMode(GL_QUADS);
  ASSERT_EQ(quads.size(), 1u);
  // The quad reaches half a pixel past the radius on each side: 100 - 64 - 0.5 = 35.5 and 100 + 64
  // + 0.5 = 164.5.
  EXPECT_EQ(std::make_pair(quads[0]->vertices[0].x, quads[0]->vertices[0].y), std::make_pair(35.5f, 15.5f));
  EXPECT_EQ(std::make_pair(quads[0]->vertices[2].x, quads[0]->vertices[2].y), std::make_pair(164.5f, 144.5f));
  EXPECT_TRUE(OfMode(GL_POLYGON).empty());
  NewFrame();

  m_Drawer.FillCircle({40, 40}, 10, kWhite, MColorOp::AlphaBlend);
  SavePNG("circle_filled_small");
  const MAlphaMask& mask = m_Drawer.m_CircleMasks.m_Elements[9];
  // The size must be right before the loops index the mask. Its pixel (0, 0) lands at centre minus
  // radius, (30, 30).
  ASSERT_EQ(mask.GetSize(), MVector2DT<int>(21, 21));
  // Each pixel is the mask's coverage over black.
  int wrong = 0;
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x) wrong += std::abs(Red(Pixel(30 + x, 30 + y)) - mask.GetValue(x, y)) > 1;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Pixel(40, 40), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(30, 30), kBlack);
  EXPECT_EQ(Pixel(51, 40), kBlack);
}

TEST_F(Shapes, LargeFilledCircleIsADiscWithAFadingRim) {
  m_Drawer.FillCircle({100, 80}, 65, kWhite, MColorOp::AlphaBlend);
  SavePNG("circle_filled_large");
  const std::vector<const Primitive*> discs = OfMode(GL_POLYGON), rims = OfMode(GL_TRIANGLE_STRIP);
  ASSERT_EQ(discs.size(), 1u);
  ASSERT_EQ(rims.size(), 1u);
  // Radius 65 is the first beyond the masks. The disc has 4 x (65 + 1) = 264 vertices, and the rim
  // has two for each of them plus the closing pair, 2 x 264 + 2 = 530.
  ASSERT_EQ(discs[0]->vertices.size(), 264u);
  ASSERT_EQ(rims[0]->vertices.size(), 530u);
  EXPECT_FALSE(discs[0]->colourArray);
  EXPECT_TRUE(rims[0]->colourArray);
  const std::vector<Vertex>& rim = rims[0]->vertices;
  // Inner ring at even positions (radius 64.5, full colour), outer at odd (65.5,
  // transparent), the first pair repeated at the end.
  EXPECT_EQ(std::make_pair(rim[0].x, rim[0].y), std::make_pair(100.f, 15.5f));
  EXPECT_EQ(std::make_pair(rim[1].x, rim[1].y), std::make_pair(100.f, 14.5f));
  EXPECT_EQ(std::make_pair(rim[528].x, rim[528].y), std::make_pair(rim[0].x, rim[0].y));
  EXPECT_EQ(std::make_pair(rim[529].x, rim[529].y), std::make_pair(rim[1].x, rim[1].y));
  EXPECT_NEAR(rim[132].x, 100 + 64.5, 1e-4);  // a quarter further round: the right side
  EXPECT_NEAR(rim[133].x, 100 + 65.5, 1e-4);
  // The outer vertices keep white in their colour bytes and lose just the alpha. The rim therefore
  // fades in opacity alone and does not darken towards its edge.
  for (size_t i = 0; i < rim.size(); ++i) ASSERT_EQ(rim[i].colour, i % 2 ? 0x00FFFFFFu : 0xFFFFFFFFu) << i;
  // The disc and the inner ring use identical positions, compared exactly, so that no seam can
  // open between the polygon and the strip.
  for (size_t i = 0; i < 264; ++i) {
    EXPECT_EQ(discs[0]->vertices[i].x, rim[2 * i].x);
    EXPECT_EQ(discs[0]->vertices[i].y, rim[2 * i].y);
  }
  EXPECT_EQ(Pixel(100, 80), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(164, 80), 0xFFFFFFFFu);
  // Pixel 165 lies halfway between the inner ring at 164.5 and the outer one at 165.5, so about
  // half the colour is left.
  EXPECT_NEAR(Red(Pixel(165, 80)), 128, 10);
  EXPECT_EQ(Pixel(167, 80), kBlack);
  EXPECT_EQ(Pixel(100, 13), kBlack);
}

TEST_F(Shapes, RadiiBeyondTheScratchBuffersDrawNothing) {
  // Their vertex counts do not fit: the operation is dropped before anything is computed.
  const int huge = 2147483647;
  m_Drawer.RoundRectangle({10, 10, 50, 50}, huge, kWhite, MColorOp::AlphaBlend);
  m_Drawer.Circle({100, 80}, huge, kWhite, MColorOp::AlphaBlend);
  m_Drawer.FillCircle({100, 80}, huge, kWhite, MColorOp::AlphaBlend);
  // The value is chosen for the rim: 4 x (2^28 + 1) = 1073741828 still fits an int, but twice that
  // plus 2 is 2147483658, just above the largest int. A check of the disc's count alone would let
  // it through.
  m_Drawer.FillCircle({100, 80}, 1 << 28, kWhite, MColorOp::AlphaBlend);
  // The width overflows as well here, since right - left is twice the largest int.
  m_Drawer.FillRoundRectangle({-huge, -huge, huge, huge}, huge, kWhite, MColorOp::AlphaBlend);
  EXPECT_TRUE(g_Recorder.primitives.empty());
  EXPECT_TRUE(Painted().empty());
  // A small capacity shows that the refused shapes did not make the vertex buffer grow first.
  EXPECT_LT(m_Drawer.m_Vertices.m_Capacity, 1 << 20);
  // The drawer goes on drawing.
  m_Drawer.FillCircle({100, 80}, 70, kWhite, MColorOp::AlphaBlend);
  EXPECT_EQ(Pixel(100, 80), 0xFFFFFFFFu);
}

TEST(MaskShapes, CircleAndRoundRectangleCoverage) {
  MAlphaMask circle({3, 3});
  circle.FillCircle({1, 1}, 1, MAlphaOp::Set{255});
  // The straight neighbours, at distance 1, are fully covered. The diagonal ones, at about 1.41,
  // lie beyond the radius and still get a partial value of 149.
  const int expected[3][3] = {{149, 255, 149}, {255, 255, 255}, {149, 255, 149}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(circle.GetValue(x, y), expected[y][x]) << x << "," << y;

  MAlphaMask round({4, 4});
  round.FillRoundRectangle({0, 0, 3, 3}, 2, MAlphaOp::Set{255});
  const int rows[4][4] = {{149, 255, 255, 149}, {255, 255, 255, 255}, {255, 255, 255, 255}, {149, 255, 255, 149}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(round.GetValue(x, y), rows[y][x]) << x << "," << y;

  // The value scales full coverage to ((v + 1) 255) >> 8; no radius fills the rectangle.
  MAlphaMask half({5, 5});
  // For 128 the formula gives (129 x 255) >> 8 = 128, and for 255 it gives 255, so the usual
  // values survive unchanged. The rectangle leaves a border of one pixel in the 5 x 5 mask, which
  // must stay zero.
  half.FillRoundRectangle({1, 1, 3, 3}, 0, MAlphaOp::Set{128});
  EXPECT_EQ(half.GetValue(1, 1), 128);
  EXPECT_EQ(half.GetValue(3, 3), 128);
  EXPECT_EQ(half.GetValue(0, 0), 0);
  EXPECT_EQ(half.GetValue(4, 2), 0);
}

TEST(MaskShapes, FillsStayInsideTheClipAndWriteEachPixelOnce) {
  // Add shows a pixel written twice (full coverage adds 100); the clip keeps the border out.
  for (int radius : {1, 5, 12, 40}) {
    const int side = 2 * radius + 1;
    MAlphaMask circle({side, side});
    // For radius 5 the side is 11 and the clip covers 2 to 8. For radius 1 the side is 3 and the
    // clip becomes 2 to 0, which is empty; that is why the centre is expected to be 0 for that
    // radius further down.
    circle.SetClipRect({2, 2, side - 3, side - 3});
    circle.FillCircle({radius, radius}, radius, MAlphaOp::Add{100});
    MAlphaMask whole({side, side});
    whole.FillCircle({radius, radius}, radius, MAlphaOp::Add{100});
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const bool inside = x >= 2 && y >= 2 && x <= side - 3 && y <= side - 3;
        if (!inside) {
          ASSERT_EQ(circle.GetValue(x, y), 0) << radius << ": " << x << "," << y;
        }
        ASSERT_LE(whole.GetValue(x, y), 100) << radius << ": " << x << "," << y;
      }
    EXPECT_EQ(circle.GetValue(radius, radius), radius > 1 ? 100 : 0);
    EXPECT_EQ(whole.GetValue(radius, radius), 100);
    MAlphaMask round({30, 2 * radius + 4});
    // Radius 40 is more than half the width of 30, so this also covers a radius too large for its
    // rectangle.
    round.FillRoundRectangle({0, 0, 29, 2 * radius + 3}, radius, MAlphaOp::Add{100});
    for (int y = 0; y < round.GetHeight(); ++y)
      for (int x = 0; x < 30; ++x) ASSERT_LE(round.GetValue(x, y), 100) << radius << ": " << x << "," << y;
    EXPECT_EQ(round.GetValue(15, radius), 100);
    // Radius 1 is left out because such a corner is solid, as the thin round rectangle shows, and
    // its corner pixel would not be 0.
    if (radius > 1) {
      EXPECT_EQ(round.GetValue(0, 0), 0);
    }
  }
  // A circle wholly outside the clip writes nothing.
  MAlphaMask mask({10, 10});
  // The circle spans columns -8 to -2, entirely left of the mask, though its rows are in range.
  mask.FillCircle({-5, 4}, 3, MAlphaOp::Set{255});
  int written = 0;
  for (int i = 0; i < 100; ++i) written += mask.GetValue(i % 10, i / 10) != 0;
  EXPECT_EQ(written, 0);
}

TEST_F(Shapes, SceneOfEveryShape) {
  // Not a check of its own: a picture to look at with GLARVEX_SHAPES_PNG set, drawn with
  // every shape operation once; the frame must at least be painted in each shape's place.
  m_Drawer.FillRectangleGradient({0, 0, 199, 159}, MColor(30, 30, 60, 255), MColor(10, 10, 20, 255),
                                 MOrientation::Vertical, MColorOp::Copy);
  m_Drawer.FillRoundRectangle({10, 10, 70, 50}, 10, MColor(200, 120, 40, 255), MColorOp::AlphaBlend);
  m_Drawer.RoundRectangle({80, 10, 140, 50}, 8, MColor(255, 255, 255, 255), MColorOp::AlphaBlend);
  m_Drawer.FillCircle({170, 30}, 20, MColor(40, 200, 90, 200), MColorOp::AlphaBlend);
  m_Drawer.Circle({170, 30}, 24, MColor(255, 255, 0, 255), MColorOp::AlphaBlend);
  m_Drawer.FillTriangle({10, 70}, {60, 70}, {35, 110}, MColor(220, 40, 40, 255), MColorOp::AlphaBlend);
  MDrawer::FloatPolygon curve;
  // The curve is a bell over columns 70 to 189. Its peak is at x = 60, which is column 130 and row
  // 130 - 30 = 100, the pixel tested for blue at the end.
  for (int x = 0; x < 120; ++x) curve.Add({70.0 + x, 130 - 30 * std::exp(-std::pow((x - 60) / 20.0, 2))});
  MLineParams line;
  line.m_Color = MColor(120, 200, 255, 255);
  line.m_Width = 3;
  m_Drawer.PaintHorizontalPolyLine(curve, line, {0, 0});
  MDrawer::FloatPolygon zigzag{{10, 150}, {30, 120}, {50, 150}, {70, 125}};
  line.m_Width = 2;
  m_Drawer.PolyLineF(zigzag, line, {0, 0});
  SavePNG("scene");
  EXPECT_GT(Red(Pixel(40, 30)), 150);
  // The disc is drawn with alpha 200, so its green is about 200 x 200 / 255 = 157 plus a little of
  // the dark background, which leaves a small margin over 150.
  EXPECT_GT(Green(Pixel(170, 30)), 150);
  EXPECT_GT(Red(Pixel(35, 80)), 150);
  EXPECT_GT(Blue(Pixel(130, 100)), 200);
}

}  // namespace
}  // namespace shapes
