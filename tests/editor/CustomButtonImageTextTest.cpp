// The skinnable button (its two frames, clicks queued with the release position, the link
// cursor, the plain handling of the right button), the static picture (its size, opacity
// and disabled image, clicks falling through) and the fixed text (shift at the editor's
// scale, the disabled alpha, the missing size).
#include <string>
#include <vector>

#include "CustomKnobKit.h"
#include "editor/MCustomButton.h"
#include "editor/MCustomImage.h"
#include "editor/MCustomText.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/lists/MMenu.h"
#include "kernel/MEventProcessor.h"

namespace {
using namespace knob_test;
using E = MSystemEventParams;

// Positions are in the coordinates that contain the control, not its own: the click test below
// sees its m_TotalPosition subtracted.
MSystemEventParams Mouse(int kind, int x, int y, uint8_t keys = 0) {
  MSystemEventParams params;
  params.m_Kind = kind;
  params.m_X = x;
  params.m_Y = y;
  params.m_KeyState = keys;
  return params;
}

// Keeps one entry per click in each of three parallel vectors. An entry in deferred is true when
// the handler was given an event processor, which tells a queued call from a direct one.
struct Clicks : MEventTarget {
  void OnClick(MOnClickParams& params) {
    senders.push_back(params.GetControl());
    positions.push_back(params.m_Position);
    deferred.push_back(params.m_Processor != nullptr);
  }
  std::vector<MControl*> senders;
  std::vector<Size> positions;
  std::vector<bool> deferred;
};

// Shared by the whole file, so a test sets it to 0 before counting.
int g_Menus = 0;
// Stands in for running a menu: it counts the call and returns -1 at once, so no test waits for a
// user.
int NoChoice(MMenu&, MControl*) {
  ++g_Menus;
  return -1;
}

// Paints into a local drawer and returns the recording by value, so each call starts empty and
// shows one paint only.
Drawn Recorded(MControl& control) {
  RecordingDrawer drawer;
  control.PaintBackground(drawer);
  return drawer;
}

// ---- Button -----------------------------------------------------------------------------------------

TEST_F(CustomKnobKit, AButtonCutsItsPictureInTwoUnlessTheSkinGivesAHeight) {
  AddStrip("b30", 30, 60, 30);
  AddStrip("b42", 42, 76);
  struct Case {
    const char* attributes;
    int count, frameHeight;
    Size size;
  };
  // Without a height the strip is halved: 60 rows give two frames of 30, 76 give two of 38. A
  // height sets the frame instead, so 76 / 19 makes 4 frames.
  const Case cases[] = {
      {"image=\"b30\"", 2, 30, {30, 30}},
      {"image=\"b30\" height=\"15\"", 4, 15, {30, 15}},
      {"image=\"b42\"", 2, 38, {42, 38}},
      {"image=\"b42\" height=\"19\"", 4, 19, {42, 19}},
  };
  for (const Case& c : cases) {
    auto& button = LoadAs<MCustomButton>(c.attributes, "", nullptr, char(0));
    EXPECT_EQ(button.m_FrameCount, c.count) << c.attributes;
    EXPECT_EQ(button.m_FrameHeight, c.frameHeight) << c.attributes;
    EXPECT_EQ(button.m_Size, c.size) << c.attributes;
  }
  // 76 rows do not divide into frames of 20 (3 frames leave 16 rows over), so loading must throw.
  EXPECT_THROW((LoadAs<MCustomButton>("image=\"b42\" height=\"20\"", "", nullptr, char(0))), MException);

  // Without a value the first frame is the released state and the second the pressed one.
  auto& button = LoadAs<MCustomButton>("image=\"b30\"", "", nullptr, char(0));
  // Rectangles include their last pixel, so a 30-pixel frame runs from 0 to 29.
  EXPECT_EQ(Recorded(button).m_Blits, (std::vector<Blit>{{{0, 0, 29, 29}, {0, 0, 29, 29}, 255}}));
}

TEST_F(CustomKnobKit, AButtonReleaseQueuesAClickAtTheReleasePosition) {
  AddStrip("b30", 30, 60, 30);
  auto* value = new MValueDouble(MTypeStorage<double, double>(0.5), 0.0, 1.0);
  auto& button = LoadAs<MCustomButton>("image=\"b30\"", "", value, char(1));
  // With this offset the press at 15,25 is 5,5 inside the button and the release at 17,29 is 7,9,
  // the position the click must carry.
  button.m_TotalPosition = Size(10, 20);
  Clicks clicks;
  button.m_OnClick.Add(&clicks, &Clicks::OnClick);

  EXPECT_EQ(button.PerformEvent(Mouse(E::kButtonPress, 15, 25), 0), 1);
  // Moves 20 pixels up, above the button's top edge, while it is held. The value must stay at 0.5,
  // and the release must still make a click.
  button.PerformEvent(Mouse(E::kPointerMove, 15, 5), 0);
  EXPECT_EQ(button.PerformEvent(Mouse(E::kButtonRelease, 17, 29), 0), 1);
  EXPECT_EQ(value->GetRatio(), 0.5) << "a button never drags";
  EXPECT_TRUE(clicks.senders.empty()) << "the click waits for the queue";
  // Delivers the queued click. The empty check has to come before this call, or it could not show
  // that the release itself ran no handler.
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(clicks.senders, std::vector<MControl*>{&button});
  EXPECT_EQ(clicks.positions, std::vector<Size>{Size(7, 9)});
  EXPECT_EQ(clicks.deferred, std::vector<bool>{true});

  EXPECT_EQ(button.GetCursor({0, 0}, nullptr), MStdCursor::Link);
  EXPECT_EQ(button.GetCursor({29, 29}, nullptr), MStdCursor::Link);

  // Without handlers a click is dropped.
  button.m_OnClick.Delete(&clicks);
  // Calls Click directly, without mouse events; a pending count of 0 shows that nothing was left
  // for a later ExecuteEvents.
  button.Click({1, 1});
  EXPECT_EQ(button.m_OnClick.GetPendingCount(), 0);
}

TEST_F(CustomKnobKit, AButtonLeavesTheRightButtonToThePlainControl) {
  AddStrip("b30", 30, 60, 30);
  // The hook is static state of MMenu, so the previous one is kept and put back at the end for the
  // tests that follow.
  const MMenu::RunHook previous = MMenu::SetRunHook(&NoChoice);
  auto* value = new MValueDouble(MTypeStorage<double, double>(0.25), 0.0, 1.0);
  auto& button = LoadAs<MCustomButton>("image=\"b30\"", "", value, char(1));
  button.SetHelpMessage(Text("A button."));
  // Moves the value away from the 0.25 it was built with, so that a reset would show.
  value->SetRatio(0.75);
  g_Menus = 0;
  button.PerformEvent(Mouse(E::kRightButtonDown, 5, 5), 0);
  // One release with the command key and one without: a count of 2 means both opened the menu.
  button.PerformEvent(Mouse(E::kRightButtonUp, 5, 5, E::kCommandKey), 0);
  button.PerformEvent(Mouse(E::kRightButtonUp, 5, 5), 0);
  EXPECT_EQ(g_Menus, 2) << "the help menu, whatever the keys";
  EXPECT_EQ(value->GetRatio(), 0.75) << "never the knob's reset";
  MMenu::SetRunHook(previous);
}

// ---- Image ------------------------------------------------------------------------------------------

TEST_F(CustomKnobKit, APictureTakesItsImagesSizeAndAlphaAndTheDisabledImage) {
  AddStrip("pic", 40, 30, 30);
  AddStrip("off", 20, 10, 10);
  struct Case {
    const char* attributes;
    const char* root;
    bool enabled;
    Size size;
    std::vector<int> alphas;  // the blits made
  };
  // A disabled picture without its own disabled image is drawn at alpha 30, or at the root's
  // disabledalpha. With a disabled image the picture's own alpha of 128 applies instead. A lone
  // disabled image still sets the size while enabled, though nothing is drawn, and an unknown
  // image gives size 0,0 without an exception.
  const Case cases[] = {
      {"image=\"pic\"", "", true, {40, 30}, {255}},
      {"image=\"pic\" alpha=\"128\"", "", true, {40, 30}, {128}},
      {"image=\"pic\"", "", false, {40, 30}, {30}},
      {"image=\"pic\"", "disabledalpha=\"100\"", false, {40, 30}, {100}},
      {"image=\"pic\" imagedisabled=\"off\" alpha=\"128\"", "", false, {40, 30}, {128}},
      {"imagedisabled=\"off\"", "", true, {20, 10}, {}},
      {"imagedisabled=\"off\"", "", false, {20, 10}, {255}},
      {"image=\"missing\"", "", true, {0, 0}, {}},
  };
  for (const Case& c : cases) {
    // The kit holds on to the skin, so the element handed to the picture outlives this pass of the
    // loop.
    m_Skins.push_back(std::make_unique<Skin>(Element(c.attributes, c.root)));
    auto* picture = new MCustomImage(m_Window, Text("Picture"));
    picture->LoadCustomDefinition(m_Skins.back()->Control(), &m_Repository);
    EXPECT_EQ(picture->m_Size, c.size) << c.attributes;
    picture->SetEnabled(c.enabled);
    std::vector<int> alphas;
    for (const Blit& blit : Recorded(*picture).m_Blits) {
      alphas.push_back(blit.alpha);
      // The blit must cover the whole control: 40 by 30 gives 0,0 to 39,29. Cases that expect no
      // blit never get here.
      EXPECT_EQ(blit.destination, Rect(0, 0, c.size.x - 1, c.size.y - 1)) << c.attributes;
    }
    EXPECT_EQ(alphas, c.alphas) << c.attributes << " " << c.enabled;
  }
}

TEST_F(CustomKnobKit, APictureIsStretchedOverTheEditorsSizeAndClicksFallThrough) {
  AddStrip("pic", 40, 30, 30);
  auto& picture = LoadAs<MCustomImage>("image=\"pic\"", "");
  picture.m_Size = Size(20, 15);
  EXPECT_EQ(Recorded(picture).m_Blits, (std::vector<Blit>{{{0, 0, 19, 14}, {0, 0, 19, 14}, 255}}))
      << "the half-size variant";
  // Both controls cover the same area, so the hit test at 5,5 has two candidates and must pass
  // over the picture.
  picture.m_HitRect = Rect(0, 0, 19, 14);
  auto* beneath = new MControl(m_Window, Text("Beneath"));
  beneath->m_Size = Size(20, 15);
  beneath->m_HitRect = Rect(0, 0, 19, 14);
  EXPECT_EQ(m_Window.ControlAtPos({5, 5}, 1), beneath);
  EXPECT_FALSE(picture.HasControlFlag(MControlFlag::kTabStop));
  EXPECT_FALSE(picture.HasControlFlag(MControlFlag::kMouseReactive));
}

// ---- Text -------------------------------------------------------------------------------------------

TEST_F(CustomKnobKit, ATextIsShiftedAtTheEditorsScaleAndFadedWhileDisabled) {
  // The lone # goes together with one of the spaces around it, and the colour is read as red,
  // green, blue, alpha.
  auto& text = LoadAs<MCustomText>("text=\"Gain # dB\" size=\"200,40\" fontshift=\"0,4\" color=\"204060C0\"", "");
  EXPECT_EQ(Utf8(text.m_Text), "Gain dB");
  EXPECT_EQ(text.m_Size, Size(200, 40));
  // Scale and size are set by hand, as an editor at half size would have them. The shift of 4
  // becomes 4 * 0.5 = 2, so the text covers rows 2 to 21: still 20 high, and 2 rows past the
  // control's last row, 19.
  text.m_Scale[0] = text.m_Scale[1] = 0.5;
  text.m_Size = Size(100, 20);
  Drawn drawn = Recorded(text);
  ASSERT_EQ(drawn.m_Texts.size(), 1u);
  EXPECT_EQ(drawn.m_Texts[0].rect, Rect(0, 2, 99, 21)) << "two pixels down, as high as before";
  EXPECT_EQ(drawn.m_Texts[0].colour, MColor(0x20, 0x40, 0x60, 0xC0));
  EXPECT_NEAR(text.m_FontBlock.m_Font.m_Height, 10.0, 1e-9) << "the font at half size";

  text.SetEnabled(0);
  drawn = Recorded(text);
  ASSERT_EQ(drawn.m_Texts.size(), 1u);
  // 193 * 30 = 5790, and shifted right by 8 that is 22. The + 1 lets a fully opaque colour come
  // out at exactly 30.
  EXPECT_EQ(drawn.m_Texts[0].colour.a, ((0xC0 + 1) * 30) >> 8);
}

TEST_F(CustomKnobKit, ATextWithoutTextPaintsNothingAndOneWithoutSizeFails) {
  // A missing text is allowed, unlike a missing size: the control loads and simply draws no text.
  auto& empty = LoadAs<MCustomText>("size=\"200,40\"", "");
  EXPECT_TRUE(Recorded(empty).m_Texts.empty());
  EXPECT_TRUE(empty.HasControlFlag(MControlFlag::kStatic));
  std::string message;
  try {
    LoadAs<MCustomText>("text=\"Gain\"", "");
  } catch (const MException& e) {
    message = Utf8(e.m_Message);
  }
  // message stays empty if nothing was thrown, so this also fails when the load succeeds.
  EXPECT_EQ(message, "Could not find required attribute (size).");
}

}  // namespace
