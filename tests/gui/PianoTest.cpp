// The piano keyboard: hits on the key geometry (upper and lower parts, gaps, the label
// row), the caller's selection storage, the fixed layout's floating-point scale, wheel
// scrolling and zooming within 1..16, the hover, and the key colours and octave labels read
// from the software drawer's pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetKit.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MPiano.h"
#include "gui/widgets/MZoomer.h"

namespace {

using namespace widget_kit;

// Counts the click events.
struct ClickCounter : MEventTarget {
  void OnClick(MOnNotifyParams&) { ++clicks; }
  int clicks = 0;
};

class Piano : public WidgetFixture {
 protected:
  // A keyboard of 800 x 70 pixels: the label row is y 56..69, the upper parts end at y 36,
  // the lower parts take y 37..55; octave 0 starts at x 0 (one unit is one pixel).
  Counted<MPiano>* Make(MPianoScrollMode::Enum mode = MPianoScrollMode::Buttons, Point size = {800, 70}) {
    auto* piano = new Counted<MPiano>(*m_Owner, MStringT<60>("Piano"), mode);
    Place(*piano, size);
    return piano;
  }
  // Paints the piano (which lays out its keys) and returns the pixels.
  MBitmap Painted(MPiano& piano, std::vector<std::string>* texts = nullptr) {
    MBitmap target = BlackBitmap(piano.m_Size);
    PixelDrawer drawer(piano, m_KitStyle, target);
    piano.Paint(drawer);
    if (texts) *texts = drawer.texts;
    return target;
  }
};

TEST_F(Piano, ClicksSelectTheKeyUnderThePointerAndAlwaysFireTheClickEvent) {
  auto* piano = Make();
  Painted(*piano);
  ChangeCounter changes(*piano);
  ClickCounter clicks;
  piano->m_OnClick.Add(&clicks, &ClickCounter::OnClick);
  EXPECT_EQ(piano->GetSelected(), 0);
  struct Case {
    const char* what;
    Point point;
    int selected;
    int changes;
  } cases[] = {
      {"lower part under D", {20, 45}, 2, 1},
      {"upper part at 15 units: C#", {15, 10}, 1, 2},
      {"C's upper part ends at 9", {9, 10}, 0, 3},
      {"the same key again", {5, 50}, 0, 3},
      {"gap between the lower parts of C and D", {15, 45}, 0, 3},
      {"gap after E's upper part", {46, 10}, 0, 3},
      {"the label row", {100, 60}, 0, 3},
      {"B of octave 1", {112 + 105, 50}, 23, 4},
  };
  int presses = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(Perform(*piano, E::kButtonPress, c.point), 1) << c.what;
    Perform(*piano, E::kButtonRelease, c.point);
    EXPECT_EQ(piano->GetSelected(), c.selected) << c.what;
    EXPECT_EQ(changes.Delivered(), c.changes) << c.what;
    EXPECT_EQ(clicks.clicks, ++presses) << c.what;
  }
}

TEST_F(Piano, TheSelectionCanLiveInTheCallersStorage) {
  auto* piano = Make();
  Painted(*piano);
  int note = 7;
  piano->SetSelected(MTypeStorage<int, int>(&note), 0);
  EXPECT_EQ(piano->GetSelected(), 7);
  Perform(*piano, E::kButtonPress, {20, 45});
  EXPECT_EQ(note, 2);
  note = 9;
  EXPECT_EQ(piano->GetSelected(), 9);
  // A storage that holds nothing gives the piano its own number back.
  MTypeStorage<int, int> nothing;
  nothing.SetChanged(false);
  piano->SetSelected(nothing, 0);
  Perform(*piano, E::kButtonRelease, {20, 45});
  Perform(*piano, E::kButtonPress, {15, 10});
  EXPECT_EQ(piano->GetSelected(), 1);
  EXPECT_EQ(note, 9);
}

TEST_F(Piano, TheFixedLayoutStretchesTheKeyboardInFloatingPoint) {
  // 1195 pixels over 1194.67 units: G9's upper part ends at lrint(1193 x 1195 / 1194.67) =
  // 1193; an integer unit count (1194) would stretch it to 1194.
  auto* piano = Make(MPianoScrollMode::Fixed, {1195, 70});
  Painted(*piano);
  Perform(*piano, E::kButtonPress, {1194, 10});
  EXPECT_EQ(piano->GetSelected(), 0);
  Perform(*piano, E::kButtonRelease, {1194, 10});
  Perform(*piano, E::kButtonPress, {1193, 10});
  EXPECT_EQ(piano->GetSelected(), 127);
  // The fixed layout does not scroll.
  piano->SetScrollBarPosition(300);
  EXPECT_EQ(piano->GetScrollPosition(), 0);
}

TEST_F(Piano, TheWheelScrollsByTwentyPositionsPerNotchWithinTheKeyboard) {
  auto* piano = Make();
  piano->SetScrollBarPosition(100);
  struct Case {
    int delta;
    int position;
  } cases[] = {{240, 140}, {30, 160}, {-30, 140}, {-120, 120}};
  for (const Case& c : cases) {
    E wheel = Mouse(E::kWheel, *piano, {10, 10});
    wheel.m_WheelDelta = c.delta;
    EXPECT_EQ(piano->PerformEvent(wheel, 0), 1);
    EXPECT_EQ(piano->GetScrollPosition(), c.position) << c.delta;
  }
  // 1194 pixels of keyboard in 800: the last start is 394.
  piano->SetScrollBarPosition(10000);
  EXPECT_EQ(piano->GetScrollPosition(), 394);
  piano->SetScrollBarPosition(-5);
  EXPECT_EQ(piano->GetScrollPosition(), 0);
  // The edge buttons scroll by 55 units.
  ASSERT_NE(piano->m_RightButton, nullptr);
  piano->m_RightButton->Click();
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(piano->GetScrollPosition(), 55);
  piano->m_LeftButton->Click();
  piano->m_LeftButton->Click();
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(piano->GetScrollPosition(), 0);
  // A scrolled keyboard hits the keys where they are drawn.
  piano->SetScrollBarPosition(112);
  Painted(*piano);
  Perform(*piano, E::kButtonPress, {20, 45});
  EXPECT_EQ(piano->GetSelected(), 14);
}

TEST_F(Piano, TheZoomStaysWithinOneAndSixteenAndTheCommandWheelZooms) {
  auto* piano = Make(MPianoScrollMode::Zoomable);
  ASSERT_NE(piano->m_Zoomer, nullptr);
  MOnNotifyParams params;
  for (int i = 0; i < 20; ++i) piano->OnZoomIn(params);
  EXPECT_EQ(piano->GetZoom(), 16);
  for (int i = 0; i < 20; ++i) piano->OnZoomOut(params);
  EXPECT_EQ(piano->GetZoom(), 1);

  E wheel = Mouse(E::kWheel, *piano, {10, 10}, E::kCommandKey);
  wheel.m_WheelDelta = 120;
  EXPECT_EQ(piano->PerformEvent(wheel, 0), 1);
  EXPECT_EQ(piano->GetZoom(), 2);
  // The zoom bar's range is the keyboard, its visible part the client width at this zoom.
  EXPECT_DOUBLE_EQ(piano->m_Zoomer->GetVisibleSize(), 400.0);
  wheel.m_WheelDelta = -120;
  piano->PerformEvent(wheel, 0);
  EXPECT_EQ(piano->GetZoom(), 1);
  // The zoom bar's own buttons zoom the piano too.
  ASSERT_NE(piano->m_Zoomer->m_ZoomInButton, nullptr);
  piano->m_Zoomer->m_ZoomInButton->Click();
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(piano->GetZoom(), 2);
  // With Option the wheel is not the piano's; without Command it scrolls the zoom bar.
  wheel.m_KeyState = E::kOptionKey;
  piano->PerformEvent(wheel, 0);
  EXPECT_EQ(piano->GetZoom(), 2);
  wheel.m_KeyState = 0;
  wheel.m_WheelDelta = 120;
  const int start = piano->GetScrollPosition();  // zooming in kept the centre in place
  EXPECT_GT(start, 0);
  piano->PerformEvent(wheel, 0);
  EXPECT_EQ(piano->GetScrollPosition(), start + 20);
}

TEST_F(Piano, MovingWithinOneKeyRepaintsNothingAndLeavingClearsTheHover) {
  auto* piano = Make();
  Painted(*piano);
  const int start = piano->invalidations;
  Perform(*piano, E::kPointerMove, {20, 45});
  EXPECT_EQ(piano->m_HoveredKey, 2);
  EXPECT_EQ(piano->invalidations, start + 1);
  Perform(*piano, E::kPointerMove, {25, 50});
  EXPECT_EQ(piano->invalidations, start + 1);
  Perform(*piano, E::kPointerMove, {15, 10});
  EXPECT_EQ(piano->m_HoveredKey, 1);
  EXPECT_EQ(piano->invalidations, start + 2);
  Perform(*piano, E::kPointerLeft, {900, 10});
  EXPECT_EQ(piano->m_HoveredKey, -1);
  EXPECT_EQ(piano->invalidations, start + 3);
  Perform(*piano, E::kPointerLeft, {900, 10});
  EXPECT_EQ(piano->invalidations, start + 3);
}

TEST_F(Piano, KeysArePaintedInTheirColoursAndOctavesAreLabelled) {
  auto* piano = Make();
  std::vector<std::string> texts;
  MBitmap keys = Painted(*piano, &texts);
  // The bottom row of each gradient is the base colour: the upper parts end at y 36, the
  // lower parts start there with the base.
  EXPECT_EQ(PixelAt(keys, 15, 36), MColor(20, 20, 20, 255));     // C#, black
  EXPECT_EQ(PixelAt(keys, 5, 37), MColor(255, 0, 0, 255));       // C, selected
  EXPECT_EQ(PixelAt(keys, 20, 37), MColor(240, 240, 240, 255));  // D, white
  EXPECT_EQ(PixelAt(keys, 112 + 5, 37), MColor(180, 180, 180, 255));  // C1: the C keys are darker
  // The label row: dark, with C-1 ... C9 for the 128 keys (seven octaves fit in 800).
  EXPECT_EQ(PixelAt(keys, 50, 62), MColor(20, 20, 20, 255));
  ASSERT_GE(texts.size(), 8u);
  EXPECT_EQ(texts[0], "C-1");
  EXPECT_EQ(texts[7], "C6");
  EXPECT_EQ(texts.back(), "C9");

  // A selected black key is the selected colour at 0.6; a hovered white key is brighter.
  int selected = 1;
  piano->SetSelected(MTypeStorage<int, int>(selected), 0);
  piano->m_HoveredKey = 2;
  MBitmap marked = Painted(*piano);
  EXPECT_EQ(PixelAt(marked, 15, 36), MColor(153, 0, 0, 255));
  EXPECT_EQ(PixelAt(marked, 20, 37), MColor(255, 255, 255, 255));
  EXPECT_EQ(PixelAt(marked, 5, 37), MColor(180, 180, 180, 255));

  // One octave alone has no darker C.
  auto* octave = Make(MPianoScrollMode::Buttons, {112, 70});
  octave->m_KeyCount = 12;
  octave->SetSelected(MTypeStorage<int, int>(11), 0);
  MBitmap single = Painted(*octave);
  EXPECT_EQ(PixelAt(single, 5, 37), MColor(240, 240, 240, 255));
}

TEST_F(Piano, EnsureVisibleCentresAKeyOutsideTheView) {
  auto* piano = Make();
  piano->EnsureVisible(60);  // at 560 pixels, inside 0..799: no scrolling
  EXPECT_EQ(piano->GetScrollPosition(), 0);
  piano->EnsureVisible(100);  // at 933: centred, 933 - 400
  EXPECT_EQ(piano->GetScrollPosition(), 394);  // held at the keyboard's end
  piano->EnsureVisible(12);   // at 112, left of 394: back to 0 (112 - 400 held at 0)
  EXPECT_EQ(piano->GetScrollPosition(), 0);
}

}  // namespace
