// The skinnable switch: its frames and size, the one-state toggle, stepping by clicks and
// arrows, the position mode, click items at the editor's scale (and a press beside every
// item, which leaves the value alone), clickable pixels, the right button's step back and
// reset, and the segments drawn instead of the strip.
#include <string>
#include <vector>

#include "CustomKnobKit.h"
#include "editor/MCustomSwitch.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/lists/MMenu.h"

namespace {
using namespace knob_test;
using E = MSystemEventParams;

// A double value over 0 to 1, so its value and its ratio are the same number. The ratio it is
// built with also serves as its default: the reset test builds it at 1/3, moves it to 1 and
// expects 1/3 back. No test here deletes the result.
MValue* Ratio(double ratio) { return new MValueDouble(MTypeStorage<double, double>(ratio), 0.0, 1.0); }

MSystemEventParams Mouse(int kind, int x, int y, uint8_t keys = 0) {
  MSystemEventParams params;
  params.m_Kind = kind;
  params.m_X = x;
  params.m_Y = y;
  params.m_KeyState = keys;
  return params;
}

// Counts the notifications of one switch: its change notification and OnSwitchedOn.
struct Listener : MEventTarget {
  // Attached after the switch is loaded, so the counts cover just the events that the test sends
  // itself.
  explicit Listener(MCustomSwitch& control) {
    control.m_OnChange.Add(this, &Listener::OnChange);
    control.m_OnSwitchedOn.Add(this, &Listener::OnSwitchedOn);
  }
  void OnChange(MOnNotifyParams&) { ++changes; }
  void OnSwitchedOn(MOnNotifyParams& params) {
    ++switchedOn;
    // Keeps the control named by the latest notification, so a test can check that the switch
    // announced itself and not some other control.
    sender = params.GetControl();
  }
  int changes = 0;
  int switchedOn = 0;
  MControl* sender = nullptr;
};

// A control that takes every event that reaches it.
struct Below : MControl {
  // Rect holds its last column and row, so the hit rectangle of a 100 x 100 control ends at 99. It
  // covers the spot where the switch under test is pressed.
  explicit Below(MControl& parent) : MControl(&parent, Text("Below")) {
    m_Size = Size(100, 100);
    m_HitRect = Rect(0, 0, 99, 99);
  }
  // Returning 1 marks the event as taken, and PerformEvent on the switch above hands that 1 back
  // to the test. Events past the button kinds are taken too but leave no trace in kinds, so a test
  // can compare the list with the exact presses it sent.
  int Event(const MSystemEventParams& params) override {
    if (params.m_Kind <= E::kMiddleDoubleClick) kinds.push_back(params.m_Kind);  // the buttons only
    return 1;
  }
  std::vector<int> kinds;
};

// The user of the help menu: counts the menus shown and chooses nothing.
int g_Menus = 0;
// Installed through MMenu::SetRunHook, so a right release that opens the help menu comes back at
// once instead of waiting for a user.
int NoChoice(MMenu&, MControl*) {
  ++g_Menus;
  return -1;
}

class CustomSwitch : public CustomKnobKit {
 protected:
  // The items are child elements placed inside the switch's own element. The last argument is 1
  // just when there is a value, whereas the slider tests pass 0 along with a value that is a
  // member of their fixture. A null value gives a stateless switch.
  MCustomSwitch& Switch(const std::string& attributes, MValue* value, const std::string& items = "") {
    return LoadAs<MCustomSwitch>(attributes, items, value, static_cast<char>(value != nullptr));
  }
  // A picture of two frames of 10 x 10: each frame's left half at alpha 127, its right
  // half opaque.
  void AddHalfTransparent(const char* name) {
    auto* picture = new MBitmapOnDemand;
    picture->m_Bitmap.Create(Size(10, 20));
    // Pixels are written row after row at y * 10 + x, which relies on rows of exactly 10 colours.
    // Alpha 127 is one below the minclickalpha of 128 used with this picture, so the left half
    // tests the limit itself.
    MColor* colours = picture->m_Bitmap.GetColors();
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 10; ++x) colours[y * 10 + x] = MColor(200, 100, 50, x < 5 ? 127 : 255);
    // The pixels were made here, so the picture has to count as loaded before the repository hands
    // it out.
    picture->m_Loaded = true;
    m_Repository.Add(Text(name), picture);
  }
};

// Returns just the Drawn part of the drawer, a copy of what was recorded. Each call starts with an
// empty drawer, so two paintings never mix.
Drawn Recorded(MCustomSwitch& control) {
  RecordingDrawer drawer;
  control.PaintBackground(drawer);
  return drawer;
}

// ---- Loading ----------------------------------------------------------------------------------------

TEST_F(CustomSwitch, FramesAndSizeComeFromCountHeightAndSizeNeverFromTheProportions) {
  AddStrip("s30", 30, 90);
  struct Case {
    const char* attributes;
    int count, frameHeight;
    Size size;
  };
  // The strip has 90 rows. Without count it is cut into 2 frames of 45; count 3 gives 90 / 3 = 30
  // rows, and height 15 gives 90 / 15 = 6 frames. An explicit size changes the control but not the
  // frame height.
  const Case cases[] = {
      // A knob would cut this strip into three square frames.
      {"image=\"s30\"", 2, 45, {30, 45}},
      {"image=\"s30\" count=\"3\"", 3, 30, {30, 30}},
      {"image=\"s30\" height=\"15\"", 6, 15, {30, 15}},
      {"image=\"s30\" count=\"3\" size=\"60,20\"", 3, 30, {60, 20}},
      // Without a picture the frame height is 0 and "size" alone sizes the switch.
      {"size=\"100,20\" count=\"4\"", 4, 0, {100, 20}},
  };
  for (const Case& c : cases) {
    MCustomSwitch& control = Switch(c.attributes, Ratio(0));
    EXPECT_EQ(control.m_FrameCount, c.count) << c.attributes;
    EXPECT_EQ(control.m_FrameHeight, c.frameHeight) << c.attributes;
    EXPECT_EQ(control.m_Size, c.size) << c.attributes;
  }
}

TEST_F(CustomSwitch, AnItemWithoutValuePosOrSizeFails) {
  const std::pair<const char*, const char*> cases[] = {
      {"<item pos=\"0,0\" size=\"5,5\"/>", "value"},
      {"<item value=\"1\" size=\"5,5\"/>", "pos"},
      {"<item value=\"1\" pos=\"0,0\"/>", "size"},
  };
  for (const auto& [item, missing] : cases) {
    std::string message;
    try {
      // Expected to throw. If it does not, message stays empty and the comparison below fails, so
      // a load that wrongly succeeds is caught as well.
      Switch("size=\"100,20\" count=\"4\"", Ratio(0), item);
    } catch (const MException& e) {
      message = Utf8(e.m_Message);
    }
    EXPECT_EQ(message, std::string("Could not find required attribute (") + missing + ").") << item;
  }
  // A complete item loads, and the unknown element beside it is passed over without an error. The
  // area includes its last column and row: 3 + 5 - 1 = 7 and 4 + 6 - 1 = 9.
  MCustomSwitch& loaded =
      Switch("size=\"100,20\" count=\"4\"", Ratio(0), "<item value=\"2\" pos=\"3,4\" size=\"5,6\"/><other/>");
  ASSERT_EQ(loaded.m_Items.GetCount(), 1);
  EXPECT_EQ(loaded.m_Items[0].m_Area, Rect(3, 4, 7, 9));
}

// ---- Clicks ----------------------------------------------------------------------------------------

TEST_F(CustomSwitch, AOneStateSwitchTogglesAndAnnouncesOnlyTurningOn) {
  struct Case {
    double ratio, result;
    int switchedOn;
  };
  // Exactly 0.5 already counts as on and toggles to 0, while 0.49 is off and toggles to 1. Both
  // directions send one change notification; only the way to 1 sends the switched-on one.
  const Case cases[] = {{0.5, 0.0, 0}, {0.49, 1.0, 1}, {1.0, 0.0, 0}, {0.0, 1.0, 1}};
  for (const Case& c : cases) {
    MValue* value = Ratio(c.ratio);
    MCustomSwitch& control = Switch("size=\"40,20\" count=\"1\"", value);
    Listener listener(control);
    EXPECT_EQ(control.PerformEvent(Mouse(E::kButtonPress, 5, 5), 0), 1);
    EXPECT_EQ(value->GetRatio(), c.result) << c.ratio;
    EXPECT_EQ(listener.switchedOn, c.switchedOn) << c.ratio;
    EXPECT_EQ(listener.changes, 1) << c.ratio;
    if (c.switchedOn) {
      EXPECT_EQ(listener.sender, &control);
    }
  }
}

// Four states lie 1 / (4 - 1) apart, at 0, 1/3, 2/3 and 1, and the fourth click wraps to 0. Silent
// refers to OnSwitchedOn alone: the steps back land on 1 and 2/3, both above one half, without
// announcing it, yet each still counts as a change.
TEST_F(CustomSwitch, ClicksCycleForwardAndARightReleaseStepsBackSilently) {
  MValue* value = Ratio(0);
  MCustomSwitch& control = Switch("size=\"100,20\" count=\"4\"", value);
  Listener listener(control);
  std::vector<double> ratios;
  for (int i = 0; i < 4; ++i) {
    control.PerformEvent(Mouse(E::kButtonPress, 5, 5), 0);
    control.PerformEvent(Mouse(E::kButtonRelease, 5, 5), 0);
    ratios.push_back(value->GetRatio());
  }
  EXPECT_EQ(ratios, (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0, 0.0}));
  EXPECT_EQ(listener.switchedOn, 2) << "2/3 and 1 are above one half";

  const int switchedOn = listener.switchedOn, changes = listener.changes;
  control.PerformEvent(Mouse(E::kRightButtonUp, 5, 5), 0);
  EXPECT_EQ(value->GetRatio(), 1.0) << "from the first state back to the last";
  control.PerformEvent(Mouse(E::kRightButtonUp, 5, 5), 0);
  EXPECT_DOUBLE_EQ(value->GetRatio(), 2.0 / 3);
  EXPECT_EQ(listener.switchedOn, switchedOn);
  EXPECT_EQ(listener.changes, changes + 2);
}

TEST_F(CustomSwitch, ArrowsStepBackOnTheLeftHalfAndForwardFromTheMiddle) {
  // The control is 100 wide, so 49 is the last column that steps back and 50 the first that steps
  // forward. Starting from the second of four states leaves room both ways, so neither step wraps.
  const std::pair<int, double> cases[] = {{0, 0.0}, {49, 0.0}, {50, 2.0 / 3}, {99, 2.0 / 3}};
  for (const auto& [x, ratio] : cases) {
    MValue* value = Ratio(1.0 / 3);
    MCustomSwitch& control = Switch("size=\"100,20\" count=\"4\" arrows=\"1\"", value);
    control.PerformEvent(Mouse(E::kButtonPress, x, 5), 0);
    EXPECT_DOUBLE_EQ(value->GetRatio(), ratio) << x;
  }
}

TEST_F(CustomSwitch, WithoutClickSwitchThePressPositionPicksTheState) {
  struct Case {
    const char* attributes;
    Size press;
    double ratio;
  };
  // Four states over 100 columns get 25 each: 24 / 25 gives state 0 and 25 / 25 state 1, while 100
  // and beyond stay at the last state. Vertically 20 rows give 5 per state and x plays no part.
  // The switch starts at 2/3, a ratio no case expects, so a press that did nothing would fail.
  const Case cases[] = {
      {"", {0, 5}, 0.0},          {"", {24, 5}, 0.0},        {"", {25, 5}, 1.0 / 3},
      {"", {100, 5}, 1.0},        {"", {250, 5}, 1.0},       {"vertical=\"1\"", {90, 4}, 0.0},
      {"vertical=\"1\"", {0, 5}, 1.0 / 3}, {"vertical=\"1\"", {0, 19}, 1.0},
  };
  for (const Case& c : cases) {
    MValue* value = Ratio(2.0 / 3);
    MCustomSwitch& control = Switch(std::string("size=\"100,20\" count=\"4\" clickswitch=\"0\" ") + c.attributes, value);
    control.PerformEvent(Mouse(E::kButtonPress, c.press.x, c.press.y), 0);
    EXPECT_DOUBLE_EQ(value->GetRatio(), c.ratio) << c.attributes << " " << c.press.x << "," << c.press.y;
  }
}

TEST_F(CustomSwitch, ItemsAreHitInSkinPixelsFirstInSkinOrderWithTheirLastRowAndColumn) {
  // The first item's bottom-right corner is the second item's top-left one.
  const std::string items =
      "<item value=\"2\" pos=\"30,10\" size=\"13,9\"/>"
      "<item value=\"1\" pos=\"42,18\" size=\"11,11\"/>";
  struct Case {
    Size press;  // screen pixels at scale 0.5
    double ratio;
    int changes;
  };
  // A press is divided by the scale to reach skin pixels, so screen 21 becomes 42. The first item
  // covers 30..42 by 10..18 and the second 42..52 by 18..28, sharing the single pixel (42, 18).
  const Case cases[] = {
      {{21, 9}, 2.0 / 3, 1},  // skin (42, 18): in both, the first wins
      {{22, 9}, 1.0 / 3, 1},  // skin (44, 18): the second only
      {{26, 14}, 1.0 / 3, 1}, // skin (52, 28): the second's last column and row
      {{27, 9}, 1.0, 0},      // skin (54, 18): beside every item
      {{0, 0}, 1.0, 0},
  };
  for (const Case& c : cases) {
    MValue* value = Ratio(1.0);
    MCustomSwitch& control = Switch("size=\"100,40\" count=\"4\"", value, items);
    control.m_Scale[0] = control.m_Scale[1] = 0.5;
    Listener listener(control);
    EXPECT_EQ(control.PerformEvent(Mouse(E::kButtonPress, c.press.x, c.press.y), 0), 1);
    // A miss must leave the value untouched, hence the exact comparison; a hit computes a ratio
    // such as 2/3 and is compared with tolerance for rounding. The press itself is taken either
    // way.
    if (c.changes == 0) {
      EXPECT_EQ(value->GetRatio(), 1.0) << c.press.x << "," << c.press.y;
    } else {
      EXPECT_DOUBLE_EQ(value->GetRatio(), c.ratio) << c.press.x << "," << c.press.y;
    }
    EXPECT_EQ(listener.changes, c.changes) << c.press.x << "," << c.press.y;
    EXPECT_EQ(control.GetCursor({c.press.x, c.press.y}, nullptr),
              c.changes ? MStdCursor::Link : MStdCursor::Arrow);
  }
}

// Column 2 lies in the half at alpha 127 and column 7 in the opaque half. Both counts are run
// because one state toggles and two states step, and from 0 either way ends at 1.
TEST_F(CustomSwitch, APressOnAPixelBelowTheClickAlphaReachesTheControlBelow) {
  AddHalfTransparent("half");
  for (const char* count : {"count=\"1\"", "count=\"2\""}) {
    MValue* value = Ratio(0);
    MCustomSwitch& control = Switch(std::string("image=\"half\" minclickalpha=\"128\" ") + count, value);
    control.m_HitRect = Rect(0, 0, control.m_Size.x - 1, control.m_Size.y - 1);
    auto* below = new Below(m_Window);
    // The cursor follows the same rule as the press: -1 where the pixel does not belong to the
    // switch, Link where it does.
    EXPECT_EQ(control.GetCursor({2, 5}, nullptr), -1) << count;
    EXPECT_EQ(control.GetCursor({7, 5}, nullptr), MStdCursor::Link) << count;
    EXPECT_EQ(control.PerformEvent(Mouse(E::kButtonPress, 2, 5), 0), 1);
    EXPECT_EQ(below->kinds, std::vector<int>{E::kButtonPress}) << count;
    EXPECT_EQ(value->GetRatio(), 0.0) << count;
    control.PerformEvent(Mouse(E::kButtonPress, 7, 5), 0);
    EXPECT_EQ(below->kinds.size(), 1u) << count;
    EXPECT_EQ(value->GetRatio(), 1.0) << count;
    below->kinds.clear();
  }
  // Segments make every point clickable.
  MValue* value = Ratio(0);
  // Same picture and same point as the refused press above, now with rectenable, so the alpha of
  // the picture no longer decides.
  MCustomSwitch& segments = Switch("image=\"half\" minclickalpha=\"128\" rectenable=\"1\" count=\"2\"", value);
  EXPECT_TRUE(segments.IsClickable({2, 5}));
  segments.PerformEvent(Mouse(E::kButtonPress, 2, 5), 0);
  EXPECT_EQ(value->GetRatio(), 1.0);
}

TEST_F(CustomSwitch, ARightReleaseResetsOrShowsTheHelpMenuAsTheSettingSays) {
  // The setting and the menu hook are shared by the whole program, so both are put back at the
  // end. The checks in between are EXPECTs, which carry on after a failure, so a failed one does
  // not skip the restore.
  const bool saved = MWindows::RightClickDefault;
  const MMenu::RunHook previous = MMenu::SetRunHook(&NoChoice);
  struct Case {
    bool setting;
    uint8_t keys;
    bool resets;
  };
  // Ctrl held alone inverts the setting: a right release resets when exactly one of the two is
  // true, otherwise the menu is shown. Ctrl with Shift counts as no Ctrl, so with the setting off
  // it shows the menu.
  const Case cases[] = {
      {true, 0, true},
      {true, E::kCommandKey, false},
      {false, 0, false},
      {false, E::kCommandKey, true},
      {false, E::kCommandKey | E::kShiftKey, false},  // not Ctrl alone
  };
  for (const Case& c : cases) {
    MWindows::RightClickDefault = c.setting;
    MValue* value = Ratio(1.0 / 3);
    // clickswitch is off because a right release on a switch that steps by clicks goes one state
    // back instead.
    MCustomSwitch& control = Switch("size=\"100,20\" count=\"4\" clickswitch=\"0\"", value);
    control.SetHelpMessage(Text("A switch."));
    value->SetRatio(1.0);
    g_Menus = 0;
    control.PerformEvent(Mouse(E::kRightButtonUp, 5, 5, c.keys), 0);
    EXPECT_DOUBLE_EQ(value->GetRatio(), c.resets ? 1.0 / 3 : 1.0) << c.setting << " " << int(c.keys);
    EXPECT_EQ(g_Menus, c.resets ? 0 : 1) << c.setting << " " << int(c.keys);
  }
  MMenu::SetRunHook(previous);
  MWindows::RightClickDefault = saved;
}

TEST_F(CustomSwitch, ASwitchWithoutValueTakesThePressesAndLeavesTheRestToTheControl) {
  // With no value there is no state to change, yet left and right presses still return 1; the
  // pointer move returns 0.
  MCustomSwitch& control = Switch("size=\"40,20\" count=\"1\"", nullptr);
  EXPECT_EQ(control.PerformEvent(Mouse(E::kButtonPress, 5, 5), 0), 1);
  EXPECT_EQ(control.PerformEvent(Mouse(E::kRightButtonDown, 5, 5), 0), 1);
  EXPECT_EQ(control.PerformEvent(Mouse(E::kPointerMove, 6, 5), 0), 0);
}

// ---- Painting --------------------------------------------------------------------------------------

TEST_F(CustomSwitch, SegmentsFillOutlineOrBothByTheirFillOpacity) {
  struct Case {
    const char* fill;
    size_t fills, outlines;
    int fillAlpha;
  };
  // 255 fills only, 0 outlines only, and anything between does both. At 128 the fill alphas are
  // (65 * 128) >> 8 = 32 for the off segment and (256 * 128) >> 8 = 128 for the on one.
  const Case cases[] = {{"255", 2, 0, 255}, {"0", 0, 2, 0}, {"128", 2, 2, 128}};
  for (const Case& c : cases) {
    const std::string fill = c.fill;
    MCustomSwitch& control = Switch("size=\"100,20\" count=\"2\" spacing=\"4\" rectenable=\"1\" rectround=\"6\" "
                                    "rectcolor0=\"10203040\" rectcolor1=\"506070FF\" rectfilled0=\"" + fill +
                                        "\" rectfilled1=\"" + fill + "\"",
                                    Ratio(1));
    const Drawn drawn = Recorded(control);
    // ASSERT rather than EXPECT, because the loops below index these lists up to the expected
    // counts.
    ASSERT_EQ(drawn.m_RoundFills.size(), c.fills) << c.fill;
    ASSERT_EQ(drawn.m_RoundOutlines.size(), c.outlines) << c.fill;
    EXPECT_TRUE(drawn.m_Blits.empty());
    // One gap of 4 leaves 96 columns, 48 for each segment. Ratio 1 turns on the second, which
    // therefore takes rectcolor1.
    const std::vector<Rect> segments = {{0, 0, 47, 19}, {52, 0, 99, 19}};
    // The off segment's outline alpha is ((0x40 + 1) x 255) >> 8 = 64.
    const int outline[2] = {64, 255};
    for (size_t i = 0; i < c.fills; ++i) {
      EXPECT_EQ(drawn.m_RoundFills[i].rect, segments[i]);
      EXPECT_EQ(drawn.m_RoundFills[i].radius, 6);
      EXPECT_EQ(drawn.m_RoundFills[i].colour.a, ((outline[i] + 1) * c.fillAlpha) >> 8) << c.fill << " " << i;
    }
    for (size_t i = 0; i < c.outlines; ++i) {
      EXPECT_EQ(drawn.m_RoundOutlines[i].rect, segments[i]);
      EXPECT_EQ(drawn.m_RoundOutlines[i].colour, i == 0 ? MColor(0x10, 0x20, 0x30, 64) : MColor(0x50, 0x60, 0x70, 255));
    }
  }
}

TEST_F(CustomSwitch, SegmentsFollowTheScaleAndAStatelessSwitchShowsItsPress) {
  MCustomSwitch& control = Switch("size=\"100,20\" count=\"2\" spacing=\"4\" rectenable=\"1\" rectround=\"6\" "
                                  "vertical=\"1\" alpha1=\"128\"",
                                  nullptr);
  control.m_Scale[0] = control.m_Scale[1] = 0.5;
  control.m_Size = Size(50, 40);
  Drawn drawn = Recorded(control);
  ASSERT_EQ(drawn.m_RoundFills.size(), 2u);
  // Spacing 2 and radius 3 at half size: the column of 40 rows and one gap, 42 rows, is cut
  // into 0..18 and 21..39. At rest the first segment is on (alpha1).
  EXPECT_EQ(drawn.m_RoundFills[0], (RoundRect{{0, 0, 49, 18}, 3, MColor(0, 0, 0, 128)}));
  EXPECT_EQ(drawn.m_RoundFills[1], (RoundRect{{0, 21, 49, 39}, 3, MColor(0, 0, 0, 255)}));
  // The button is not released before the next painting: without a value, the press being held is
  // what moves the on state to the second segment.
  control.PerformEvent(Mouse(E::kButtonPress, 5, 30), 0);
  drawn = Recorded(control);
  ASSERT_EQ(drawn.m_RoundFills.size(), 2u);
  EXPECT_EQ(drawn.m_RoundFills[1].colour.a, 128) << "held down, the second segment is on";
}

TEST_F(CustomSwitch, WithoutSegmentsTheStripShowsTheStatesFrame) {
  AddStrip("s10", 10, 40, 10);
  MValue* value = Ratio(2.0 / 3);
  MCustomSwitch& control = Switch("image=\"s10\" count=\"4\"", value);
  // Ratio 2/3 of four states is the third frame, rows 20 to 29 of the 40-row strip, drawn opaque
  // at the control's own size.
  EXPECT_EQ(Recorded(control).m_Blits, (std::vector<Blit>{{{0, 0, 9, 9}, {0, 20, 9, 29}, 255}}));
  const int before = control.GetInvalidateCount();
  // The timer asks for a repaint even though the value has not moved since the painting above.
  control.OnTimer();
  EXPECT_GT(control.GetInvalidateCount(), before);
}

}  // namespace
