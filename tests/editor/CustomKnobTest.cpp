// The skinnable knob: frames from "count", "height" or the strip's proportions and the
// loading errors; the frame drawn for a ratio (read from the pixels), cross-fading, the
// fillers, the arc, the rotation and the highlight bar with their angles and alphas; the
// follow chain and the text shown only while the followed knob is dragged; dragging.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "CustomKnobKit.h"
#include "graphics/MDrawerToMBitmap.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"

namespace {
using namespace knob_test;
constexpr double kPi = std::numbers::pi;

// The range is 0 to 1, so value and ratio are the same number. The caller gets a raw pointer and
// passes it to Load, whose knob then owns it; tests may use the pointer only while that knob
// lives.
MValue* Ratio(double ratio) { return new MValueDouble(MTypeStorage<double, double>(ratio), 0.0, 1.0); }

// Pixels lie row by row without padding. Nothing checks the range, so x and y must be inside the
// bitmap.
MColor PixelAt(const MBitmap& bitmap, int x, int y) { return bitmap.GetColors()[y * bitmap.m_Width + x]; }

// Differs from the frame colours used here, whose green part is well above 0, so a pixel the knob
// left alone can be told from a drawn one.
constexpr MColor kUndrawn(0, 0, 0, 255);

// An opaque black target of the knob's size and the knob painted into it.
MBitmap Painted(MCustomKnob& knob) {
  MBitmap target(knob.m_Size);
  for (int i = 0; i < knob.m_Size.x * knob.m_Size.y; ++i) target.GetColors()[i] = kUndrawn;
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  // Painting must also report false; Recorded ignores that result.
  EXPECT_FALSE(knob.PaintBackground(drawer));
  return target;
}

// Returning the drawer as its base Drawn copies just the recorded lists, so the result stays valid
// after the drawer is gone.
Drawn Recorded(MCustomKnob& knob) {
  RecordingDrawer drawer;
  knob.PaintBackground(drawer);
  return drawer;
}

MSystemEventParams Mouse(int kind, int x, int y, uint8_t keys = 0) {
  MSystemEventParams params;
  params.m_Kind = kind;
  params.m_X = x;
  params.m_Y = y;
  params.m_KeyState = keys;
  return params;
}

// ---- Frames and loading errors --------------------------------------------------------------------

TEST_F(CustomKnobKit, FramesComeFromTheCountTheHeightOrTheStripsProportions) {
  // No frame height is passed, so these strips have a size but no readable pixels. That is enough
  // here, as nothing is painted.
  AddStrip("s30", 30, 400);
  AddStrip("main", 342, 34542);
  AddStrip("b42", 42, 76);
  AddStrip("ring", 60, 60);
  struct Case {
    const char* attributes;
    int count, frameHeight;
    Size size;
  };
  // A count comes first: 400 / 4 = 100 rows, a count of 0 acts as 1, and with count 1 the height 7
  // is ignored although it does not divide 400. Next comes the height: 76 / 19 = 4 frames. With
  // neither, frames are as high as the strip is wide: 34542 / 342 = 101, and 400 / 30 gives 13
  // with 10 rows left over. With a picture, "size" sets only the width (50,9 becomes 50,30);
  // without one it also supplies the height.
  const Case cases[] = {
      {"image=\"s30\" count=\"4\"", 4, 100, {30, 100}},
      {"image=\"s30\" count=\"0\"", 1, 400, {30, 400}},
      {"image=\"s30\" count=\"1\" height=\"7\"", 1, 400, {30, 400}},
      {"image=\"main\"", 101, 342, {342, 342}},
      {"image=\"b42\" height=\"19\"", 4, 19, {42, 19}},
      // A height of 0 would divide by zero: it counts as absent (square frames).
      {"image=\"b42\" height=\"0\"", 1, 76, {42, 76}},
      {"imagearc=\"ring\"", 1, 60, {60, 60}},
      {"image=\"s30\" size=\"50,9\"", 13, 30, {50, 30}},
      {"unitsinside=\"1\" size=\"314,62\"", 2, 62, {314, 62}},
  };
  for (const Case& c : cases) {
    MCustomKnob& knob = Load(c.attributes);
    EXPECT_EQ(knob.m_FrameCount, c.count) << c.attributes;
    EXPECT_EQ(knob.m_FrameHeight, c.frameHeight) << c.attributes;
    EXPECT_EQ(knob.m_Size, c.size) << c.attributes;
  }
}

TEST_F(CustomKnobKit, AHeightThatDoesNotDivideTheStripOrNoHeightAtAllFails) {
  AddStrip("b42", 42, 100);
  // 100 rows leave a remainder of 10 when divided by 30, which is an error and not a shortened
  // last frame.
  EXPECT_EQ(LoadError("image=\"b42\" height=\"30\""), "Incorrect image size 42,100 not vertically divisible by ImageHeight 30.");
  EXPECT_EQ(LoadError("unitsinside=\"1\""), "Height not available.");
  EXPECT_EQ(LoadError("image=\"missing\""), "Height not available.") << "a missing picture is no picture";
  // 100 / 25 = 4 leaves nothing over, so no exception is thrown and LoadError returns the empty
  // text.
  EXPECT_EQ(LoadError("image=\"b42\" height=\"25\""), "");
}

// ---- The main picture -----------------------------------------------------------------------------

TEST_F(CustomKnobKit, TheRatioPicksTheFrameDrawn) {
  // The last argument fills the pixels, which Painted needs: rows 0 to 99 have frame 0's colour,
  // rows 100 to 199 frame 1's, and so on.
  AddStrip("s30", 30, 400, 100);
  MValue* value = Ratio(0);
  MCustomKnob& knob = Load("image=\"s30\" count=\"4\"", value);
  // Ratio 0.5 is frame 1.5, which rounds to even.
  const std::pair<double, int> cases[] = {{0.0, 0}, {1.0 / 3, 1}, {0.5, 2}, {1.0, 3}};
  for (const auto& [ratio, frame] : cases) {
    value->SetRatio(ratio);
    const MBitmap target = Painted(knob);
    // Two opposite corners are checked, so a source rectangle reaching into a neighbouring frame
    // would show the wrong colour in one of them.
    EXPECT_EQ(PixelAt(target, 0, 0), FrameColour(frame)) << ratio;
    EXPECT_EQ(PixelAt(target, 29, 99), FrameColour(frame)) << ratio;
  }
}

TEST_F(CustomKnobKit, TheProductsMainStripShowsOneOfItsHundredAndOneFrames) {
  AddStrip("main", 342, 34542);
  MValue* value = Ratio(0.5);
  MCustomKnob& knob = Load("image=\"main\"", value);
  knob.m_Size = Size(342, 342);
  // Ratio 0.5 of the 100 steps between 101 frames is frame 50, whose first row is 50 x 342 =
  // 17100. Right and bottom are inclusive, hence 341 and not 342.
  EXPECT_EQ(Recorded(knob).m_Blits, (std::vector<Blit>{{{0, 0, 341, 341}, {0, 50 * 342, 341, 50 * 342 + 341}, 255}}));
  value->SetRatio(1.0);
  EXPECT_EQ(Recorded(knob).m_Blits[0].source.top, 100 * 342);
}

TEST_F(CustomKnobKit, BlendingCrossFadesTwoFramesAtTheImagesAlpha) {
  AddStrip("s10", 10, 30, 10);
  AddStrip("off", 10, 30, 10);
  struct Case {
    const char* attributes;
    const char* root;
    bool enabled;
    int first, second;  // the alphas of frames 0 and 1
  };
  // With 3 frames, ratio 0.25 lies at 0.25 x 2 = 0.5, halfway from frame 0 to frame 1. The first
  // frame is drawn at the full image alpha and the second over it at half of that: 255 gives
  // 127.5, rounded to 128, and 100 gives 50. A separate disabled picture is drawn at full alpha,
  // so the root's 100 does not apply to it.
  const Case cases[] = {
      {"blend=\"1\"", "", true, 255, 128},
      {"blend=\"1\" bitmapalpha=\"128\"", "", true, 128, 64},
      // Disabled without its own picture: the image at the skin's disabled alpha.
      {"blend=\"1\"", "disabledalpha=\"100\"", false, 100, 50},
      {"blend=\"1\" imagedisabled=\"off\"", "disabledalpha=\"100\"", false, 255, 128},
  };
  for (const Case& c : cases) {
    // The Skin is built here because Load with an attribute text cannot set attributes on the
    // root. Storing it in m_Skins keeps it alive as long as the fixture.
    m_Skins.push_back(std::make_unique<Skin>(Element(std::string("image=\"s10\" count=\"3\" ") + c.attributes, c.root)));
    MCustomKnob& knob = Load(*m_Skins.back(), Ratio(0.25));
    knob.SetEnabled(c.enabled);
    const std::vector<Blit> expected = {{{0, 0, 9, 9}, {0, 0, 9, 9}, c.first}, {{0, 0, 9, 9}, {0, 10, 9, 19}, c.second}};
    EXPECT_EQ(Recorded(knob).m_Blits, expected) << c.attributes << " " << c.root;
  }
}

TEST_F(CustomKnobKit, FillersRevealThePictureAlongXOrY) {
  AddStrip("fill", 100, 20, 20);
  AddStrip("tall", 40, 100);
  MCustomKnob& across = Load("image=\"fill\" autofillerx=\"1\" count=\"2\"", Ratio(0.5));
  ASSERT_EQ(across.m_FillerX.GetCount(), 3);
  // A count of 2 means two steps and so three positions, both ends included.
  EXPECT_EQ(std::vector<int>(across.m_FillerX.GetData(), across.m_FillerX.GetData() + 3), (std::vector<int>{0, 50, 100}));
  EXPECT_EQ(across.m_Size, Size(100, 20));
  MBitmap half = Painted(across);
  EXPECT_EQ(PixelAt(half, 50, 10), FrameColour(0));
  // Position 50 is the last column drawn, so column 51 is the first that must still be black.
  EXPECT_EQ(PixelAt(half, 51, 10), kUndrawn) << "columns 0 to 50 only";
  // At the editor's half size the positions halve and the half-size picture is drawn.
  across.m_Scale[0] = across.m_Scale[1] = 0.5;
  // Nothing lays the knob out in this test, so its size has to be set by hand to match the scale.
  across.m_Size = Size(50, 10);
  MBitmap small = Painted(across);
  // Position 50 x 0.5 = 25 is again the last column drawn.
  EXPECT_EQ(PixelAt(small, 25, 5), FrameColour(0));
  EXPECT_EQ(PixelAt(small, 26, 5), kUndrawn);
  EXPECT_EQ(across.m_Image.GetCount(), 2) << "the half-size variant was derived";

  MCustomKnob& down = Load("image=\"tall\" autofillery=\"1\" count=\"4\"");
  // Vertical positions run downwards from the full height to 0, in steps of 100 / 4 = 25 rows.
  EXPECT_EQ(std::vector<int>(down.m_FillerY.GetData(), down.m_FillerY.GetData() + down.m_FillerY.GetCount()),
            (std::vector<int>{100, 75, 50, 25, 0}));
  // With a filler the count sets the number of steps, so the picture itself stays one frame of
  // full height.
  EXPECT_EQ(down.m_FrameCount, 1);
  EXPECT_EQ(down.m_FrameHeight, 100);
  // More frames than rows give one position per row, not one per frame.
  MCustomKnob& huge = Load("image=\"tall\" autofillery=\"1\" count=\"2147483647\" size=\"40,9\"");
  // 100 rows give 101 positions, one row apart, however large the count is.
  EXPECT_EQ(huge.m_FillerY.GetCount(), 101);
  EXPECT_EQ(huge.m_FillerY[1], 99);
  // Without a picture the height comes from "size", which may be as huge as the count.
  MCustomKnob& unpictured = Load("autofillery=\"1\" count=\"2147483647\" size=\"8,2147483647\"");
  // Here neither the count nor the rows keep the table small; it ends at 65536 steps, plus one for
  // the closing position. The first entry is still the full height, so that value must fit an int
  // without overflowing.
  EXPECT_EQ(unpictured.m_FillerY.GetCount(), 65537);
  EXPECT_EQ(unpictured.m_FillerY[0], 2147483647);

  MValue* value = Ratio(1.0);
  MCustomKnob& single = Load("image=\"fill\" autofillery=\"2\"", value);
  MBitmap whole = Painted(single);
  EXPECT_EQ(PixelAt(whole, 0, 0), FrameColour(0));
  value->SetRatio(0.0);
  MBitmap lastRow = Painted(single);
  // At ratio 0 the filler does not vanish: the bottom row, 19 of 0 to 19, is still drawn and row
  // 18 is not.
  EXPECT_EQ(PixelAt(lastRow, 0, 18), kUndrawn);
  EXPECT_EQ(PixelAt(lastRow, 0, 19), FrameColour(0));
}

// ---- Arc, rotation and highlight -----------------------------------------------------------------

TEST_F(CustomKnobKit, TheArcSweepsFromTheOriginAndThePictureTurnsWithTheRatio) {
  AddStrip("ring", 50, 50);
  AddStrip("needle", 50, 50);
  MCustomKnob& knob = Load("imagearc=\"ring\" imagerotated=\"needle\" baseangle=\"30\"", Ratio(0.5));
  Drawn drawn = Recorded(knob);
  ASSERT_EQ(drawn.m_Arcs.size(), 1u);
  // From base angle 30 the sweep reaches 180 degrees at ratio 0.5, which is 150 degrees of travel.
  EXPECT_NEAR(drawn.m_Arcs[0].from, kPi / 6, 1e-12);
  EXPECT_NEAR(drawn.m_Arcs[0].to, kPi, 1e-12);
  EXPECT_EQ(drawn.m_Arcs[0].alpha, 255);
  ASSERT_EQ(drawn.m_Rotations.size(), 1u);
  // The picture turns by those same 150 degrees with a negative sign. The tolerance is wider than
  // for the arc because this angle is a float.
  EXPECT_NEAR(drawn.m_Rotations[0].angle, -5 * kPi / 6, 1e-6);

  // At the origin with always show arc a sliver of a quarter turn over the width each way.
  MCustomKnob& shown = Load("imagearc=\"ring\" alwaysshowarc=\"1\" bitmapalpha=\"100\"", Ratio(0.0));
  drawn = Recorded(shown);
  ASSERT_EQ(drawn.m_Arcs.size(), 1u);
  // Without "baseangle" the sweep starts at 40 degrees. For the 50 pixel wide picture the sliver
  // is 90 / 50 = 1.8 degrees, so the arc runs from 38.2 to 41.8.
  const double base = 40 * kPi / 180, sliver = (kPi / 2) / 50;
  EXPECT_NEAR(drawn.m_Arcs[0].from, base - sliver, 1e-12);
  EXPECT_NEAR(drawn.m_Arcs[0].to, base + sliver, 1e-12);
  // The arc is drawn at the "bitmapalpha" of the element.
  EXPECT_EQ(drawn.m_Arcs[0].alpha, 100);
}

TEST_F(CustomKnobKit, TheHighlightCoversOriginToRatioAndVanishesAtTheOrigin) {
  AddStrip("bar", 200, 20);
  AddStrip("column", 20, 100);
  auto* value = new OriginValue(0.25, 0.5);
  MCustomKnob& knob = Load("imagehighlight=\"bar\"", value);
  // The value lies below its origin, so the bar runs from 0.25 x 200 = 50 up to 0.5 x 200 = 100,
  // both columns included. Source and destination are equal: the picture is uncovered in place,
  // not stretched.
  EXPECT_EQ(Recorded(knob).m_Blits, (std::vector<Blit>{{{50, 0, 100, 19}, {50, 0, 100, 19}, 255}}));
  // 0.0009 away from the origin still counts as being at it, so nothing is drawn.
  value->SetRatio(0.5009);
  EXPECT_TRUE(Recorded(knob).m_Blits.empty());

  // A bar higher than wide grows upwards from the bottom.
  auto* rising = new OriginValue(0.75, 0.0);
  MCustomKnob& column = Load("imagehighlight=\"column\" height=\"100\"", rising);
  // Ratio 0.75 covers 75 of 100 rows counted from the bottom, which leaves rows 25 to 99.
  EXPECT_EQ(Recorded(column).m_Blits, (std::vector<Blit>{{{0, 25, 19, 99}, {0, 25, 19, 99}, 255}}));
}

// ---- Following -----------------------------------------------------------------------------------

TEST_F(CustomKnobKit, InvalidatingAKnobRepaintsItsFollowersDownTheChain) {
  // "unitsinside" with a size lets a knob load without any picture, which is all this test needs.
  MCustomKnob& first = Load("unitsinside=\"1\" size=\"10,10\"");
  MCustomKnob& second = Load("unitsinside=\"1\" size=\"10,10\"");
  MCustomKnob& third = Load("unitsinside=\"1\" size=\"10,10\"");
  first.SetFollower(&second);
  second.SetFollower(&third);
  third.SetFollower(&first);  // would close a ring: refused
  EXPECT_EQ(third.GetFollower(), nullptr);
  // Loading and linking may already have invalidated the knobs, so the counts are taken here and
  // only growth is checked, not an exact number.
  const int before[3] = {first.GetInvalidateCount(), second.GetInvalidateCount(), third.GetInvalidateCount()};
  first.Invalidate();
  EXPECT_GT(first.GetInvalidateCount(), before[0]);
  EXPECT_GT(second.GetInvalidateCount(), before[1]);
  EXPECT_GT(third.GetInvalidateCount(), before[2]);
  const int now = first.GetInvalidateCount();
  third.Invalidate();
  EXPECT_EQ(first.GetInvalidateCount(), now) << "the links lead one way";
}

TEST_F(CustomKnobKit, AFollowerShowsItsTextOnlyWhileTheKnobItFollowsIsDragged) {
  AddStrip("s30", 30, 400);
  MValue* value = Ratio(0.5);
  MCustomKnob& leader = Load("image=\"s30\" count=\"4\"", value);
  // Both knobs show the same value. The leader owns it, so the follower is loaded with owns false;
  // otherwise it would be deleted twice.
  MCustomKnob& follower = Load("unitsinside=\"1\" unitsinsidewhendragging=\"1\" unitsinsidecolor=\"FFFFFF80\" "
                               "size=\"314,62\" fontshift=\"0,4\"",
                               value, false);
  leader.SetFollower(&follower);
  EXPECT_TRUE(Recorded(follower).m_Texts.empty());

  leader.PerformEvent(Mouse(MSystemEventParams::kButtonPress, 5, 50), 0);
  leader.PerformEvent(Mouse(MSystemEventParams::kPointerMove, 5, 40), 0);
  // The press and a 10 pixel move together start the drag the follower waits for.
  ASSERT_TRUE(leader.IsDragging());
  Drawn drawn = Recorded(follower);
  ASSERT_EQ(drawn.m_Texts.size(), 1u);
  // The text is read after the move, so the follower has to show the value already dragged, not
  // the one before the press.
  EXPECT_EQ(drawn.m_Texts[0].text, Utf8(value->GetText()));
  // The 314 x 62 knob spans 0,0 to 313,61, and "fontshift" 0,4 moves that whole rectangle down by
  // 4.
  EXPECT_EQ(drawn.m_Texts[0].rect, Rect(0, 4, 313, 65));
  EXPECT_EQ(drawn.m_Texts[0].colour, MColor(255, 255, 255, 128));
  EXPECT_TRUE(drawn.m_Fills.empty()) << "a transparent background is not filled";

  // Taken before the release, because the release itself is what has to raise the count.
  const int window = m_Window.GetInvalidateCount();
  leader.PerformEvent(Mouse(MSystemEventParams::kButtonRelease, 5, 40), 0);
  EXPECT_FALSE(leader.IsDragging());
  EXPECT_GT(m_Window.GetInvalidateCount(), window) << "the end of the drag repaints the whole window";
  EXPECT_TRUE(Recorded(follower).m_Texts.empty());
}

// ---- Dragging ------------------------------------------------------------------------------------

TEST_F(CustomKnobKit, DraggingMovesTheValueByTheMousesTravel) {
  AddStrip("s30", 30, 400);
  struct Case {
    const char* attributes;
    std::vector<Size> moves;  // after a press at (5, 50)
    uint8_t keys;
    double ratio;  // from 0.5
  };
  // With Command each quarter pixel is one increment, not four: 40 x 0.00025 = 0.01. With vertical
  // dragging off, 10 pixels right and 10 up together still give 0.04, not 0.08. With it on, a
  // sideways move changes nothing.
  const Case cases[] = {
      // 10 pixels up: 40 quarter pixels, 4 increments of 0.00025 each.
      {"", {{5, 45}, {5, 40}}, 0, 0.54},
      {"", {{5, 60}}, 0, 0.46},
      {"", {{5, 40}}, MSystemEventParams::kCommandKey, 0.51},
      {"verticaldragging=\"0\"", {{15, 40}}, 0, 0.54},
      {"verticaldragging=\"1\"", {{15, 50}}, 0, 0.5},
  };
  for (const Case& c : cases) {
    MValue* value = Ratio(0.5);
    MCustomKnob& knob = Load(std::string("image=\"s30\" count=\"4\" ") + c.attributes, value);
    knob.PerformEvent(Mouse(MSystemEventParams::kButtonPress, 5, 50), 0);
    // Separate moves add up: two of 5 pixels give the same 0.04 as one of 10.
    for (const Size& move : c.moves) knob.PerformEvent(Mouse(MSystemEventParams::kPointerMove, move.x, move.y, c.keys), 0);
    EXPECT_NEAR(value->GetRatio(), c.ratio, 1e-9) << c.attributes << " " << int(c.keys);
  }
}

TEST_F(CustomKnobKit, AStepOfADiscreteValueTakesItsShareOfAThousandQuarterPixels) {
  AddStrip("s30", 30, 400);
  auto* value = new MValueInt(MTypeStorage<int, int>(0), 0, 9);  // 10 values: 100 quarter pixels a step
  MCustomKnob& knob = Load("image=\"s30\" count=\"4\"", value);
  knob.PerformEvent(Mouse(MSystemEventParams::kButtonPress, 5, 100), 0);
  // 24 moves of one pixel make 96 quarter pixels, 4 short of a step. The remainder has to survive
  // from event to event, or slow dragging would never change a discrete value.
  for (int y = 99; y >= 76; --y) knob.PerformEvent(Mouse(MSystemEventParams::kPointerMove, 5, y), 0);
  EXPECT_EQ(Utf8(value->GetText()), "0") << "24 pixels carried over";
  // The 25th pixel brings the sum to 100 quarter pixels, exactly one step.
  knob.PerformEvent(Mouse(MSystemEventParams::kPointerMove, 5, 75), 0);
  EXPECT_EQ(Utf8(value->GetText()), "1");
  EXPECT_EQ(knob.GetCursor({5, 75}, nullptr), MStdCursor::Hollow);
  // Losing the pointer ends the drag without a button release, and the cursor goes back to the up
  // and down arrow.
  knob.PerformEvent(Mouse(MSystemEventParams::kPointerLeft, 5, 75), 0);
  EXPECT_FALSE(knob.IsDragging());
  EXPECT_EQ(knob.GetCursor({5, 75}, nullptr), MStdCursor::ArrowUD);
}

}  // namespace

namespace {

MSystemEventParams Key(int kind, int code, uint8_t keys = 0) {
  MSystemEventParams params;
  params.m_Kind = kind;
  params.m_KeyCode = code;
  params.m_KeyState = keys;
  return params;
}

// A delta of 120 is one notch; negative values turn the wheel back.
MSystemEventParams Wheel(int delta, uint8_t keys = 0) {
  MSystemEventParams params;
  params.m_Kind = MSystemEventParams::kWheel;
  params.m_WheelDelta = delta;
  params.m_KeyState = keys;
  return params;
}

TEST_F(CustomKnobKit, TheWheelTheKeysAndEscapeEditTheValue) {
  AddStrip("s30", 30, 400);
  using E = MSystemEventParams;
  constexpr int kHome = 1, kEnd = 4, kBackspace = 8, kEscape = 27, kDown = 31, kUp = 30;
  struct Case {
    const char* what;
    std::vector<MSystemEventParams> events;
    double ratio;  // from 0.5, increments of 0.00025
  };
  // A notch is 4 increments (0.001), and half a notch counts as a whole one. An arrow key moves 10
  // increments (0.0025), with Command just one. The 30 pixel drag would reach 0.62 before Escape
  // takes it back to 0.5. A press without a move is enough for Backspace to restore, while Escape
  // without a press leaves 0.5025 alone.
  const Case cases[] = {
      {"a fine wheel step is one notch", {Wheel(60)}, 0.501},
      {"two notches", {Wheel(240)}, 0.502},
      {"three back", {Wheel(-360)}, 0.497},
      {"the wheel with Shift is not the knob's", {Wheel(120, E::kShiftKey)}, 0.5},
      {"up", {Key(E::kKeyDown, kUp)}, 0.5025},
      {"down with Command", {Key(E::kKeyDown, kDown, E::kCommandKey)}, 0.49975},
      {"home", {Key(E::kKeyDown, kHome)}, 0.0},
      {"end", {Key(E::kKeyDown, kEnd)}, 1.0},
      {"escape restores the press's ratio",
       {Mouse(E::kButtonPress, 5, 50), Mouse(E::kPointerMove, 5, 20), Key(E::kKeyDown, kEscape)},
       0.5},
      {"backspace too, after the value moved by keys",
       {Mouse(E::kButtonPress, 5, 50), Key(E::kKeyDown, kUp), Key(E::kKeyDown, kBackspace)},
       0.5},
      {"escape without a drag is not the knob's", {Key(E::kKeyDown, kUp), Key(E::kKeyDown, kEscape)}, 0.5025},
      {"a right click with Command alone resets", {Wheel(120), Mouse(E::kRightButtonUp, 5, 5, E::kCommandKey)}, 0.5},
  };
  for (const Case& c : cases) {
    // Each case gets a new value and knob, since the expected ratios all count from 0.5 and some
    // cases leave a button pressed.
    MValue* value = Ratio(0.5);
    MCustomKnob& knob = Load("image=\"s30\" count=\"4\"", value);
    for (const MSystemEventParams& event : c.events) knob.PerformEvent(event, 0);
    EXPECT_NEAR(value->GetRatio(), c.ratio, 1e-9) << c.what;
  }
}

}  // namespace
