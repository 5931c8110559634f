// The pointer side of the native window system without a display: image and standard
// cursors, pointer positions on the screen and in windows, pinning the pointer during
// endless drags, the tablet-mode cursor reset, the buttons held, and the control tree's
// cursor choice.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/MBitmap.h"
#include "gui/core/MControl.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MNativeCursor.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "platform/runloop/RunLoop.h"
#include "styles/MCursor.h"

namespace {

using Point = MVector2DT<int>;
using appkit::Button;
using appkit::EventKind;
using appkit::StandardCursor;

struct Window : MControl {
  explicit Window(const char* id = "Window", Point size = {300, 200}) : MControl(nullptr, MStringT<60>(id)) {
    m_Size = size;
    // Shown, it keeps its size although nothing in it could grow.
    SetControlFlag(MControlFlag::kFitFixedDimensions, false);
  }
  void Open() { CreateSystemWindow(MStringT<60>("Caption"), 0, {0, 0}, m_Size, nullptr, 0); }
};

// A control that answers a fixed cursor and records where it was asked.
struct Pointed : MControl {
  Pointed(MControl& parent, Point position, int answer, MCursor* object = nullptr)
      : MControl(parent, MStringT<60>("Pointed")), answer(answer), object(object) {
    m_Position = position;
    m_Size = {50, 50};
  }
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override {
    asked.push_back(position);
    if (object) *cursor = object;
    return answer;
  }
  int answer;
  MCursor* object;
  std::vector<Point> asked;
};

// A cursor image of w x h pixels at density d, pixel i holding (i, i + 1, i + 2, 255).
MBitmap* Image(int w, int h, int density) {
  auto* image = new MBitmap;
  if (w > 0 && h > 0) image->Create({w, h});
  image->m_Density = static_cast<unsigned char>(density);
  for (int i = 0; i < w * h; ++i)
    image->GetColors()[i] = MColor{static_cast<uint8_t>(i), static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 2), 255};
  return image;
}

class Pointer : public ::testing::Test {
 protected:
  // The root's own heartbeat stays on the real loop, which nothing runs here.
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
  }
  void TearDown() override {
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
    MWindows::EnableHDPI = 0;
    MWindows::EnableTabletMode = 0;
    MWindows::ForceEnableTabletMode = 0;
  }
  void Start(double scale = 1, bool hdpi = false) {
    MWindows::EnableHDPI = hdpi;
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    screen.m_BackingScale = scale;
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
  }
  appkit::HeadlessWindowServer& Server() { return m_System.GetServer(); }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
};

TEST_F(Pointer, AnImageCursorIsScaledByItsDensityMadeOnceAndGoesWithItsCursor) {
  Start();
  Window window;
  window.Open();
  const int before = appkit::GetImageCursorCount();
  auto cursor = std::make_unique<MCursor>(Image(64, 64, 2), MVector2DT<int16_t>(10, 31));
  m_System.SetMouseCursor(window, *cursor, MStdCursor::Arrow);
  const appkit::Cursor* shown = m_System.LastCursor(window);
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(shown->image);
  EXPECT_EQ((std::vector<int>{shown->width, shown->height, shown->hotX, shown->hotY}), (std::vector<int>{32, 32, 5, 15}));
  EXPECT_EQ(shown->pixelWidth, 64);
  EXPECT_EQ(shown->pixelHeight, 64);
  ASSERT_EQ(shown->pixels.size(), 64u * 64u * 4u);
  EXPECT_EQ((std::vector<uint8_t>(shown->pixels.begin() + 4 * 70, shown->pixels.begin() + 4 * 71)),
            (std::vector<uint8_t>{70, 71, 72, 255}));
  EXPECT_EQ(appkit::GetImageCursorCount(), before + 1);
  EXPECT_NE(cursor->m_Tags.Get(MCocoaCursor::kTag), nullptr);

  // Shown again, in another window too: the same platform cursor.
  Window other("Other");
  other.Open();
  m_System.SetMouseCursor(window, *cursor, MStdCursor::Arrow);
  m_System.SetMouseCursor(other, *cursor, MStdCursor::Arrow);
  EXPECT_EQ(m_System.LastCursor(window), shown);
  EXPECT_EQ(m_System.LastCursor(other), shown);
  EXPECT_EQ(appkit::GetImageCursorCount(), before + 1);

  // Clearing the cursor deletes its platform cursor; the next showing makes one anew.
  cursor->Clear();
  EXPECT_EQ(cursor->m_Tags.Get(MCocoaCursor::kTag), nullptr);
  EXPECT_EQ(appkit::GetImageCursorCount(), before);
  m_System.SetMouseCursor(window, *cursor, MStdCursor::Arrow);
  EXPECT_EQ(appkit::GetImageCursorCount(), before + 1);
  m_System.SetMouseCursor(window, MCursor::GetPlain(MStdCursor::Arrow), MStdCursor::Arrow);
  cursor.reset();
  EXPECT_EQ(appkit::GetImageCursorCount(), before);
  window.DestroySystemWindow();
  other.DestroySystemWindow();
}

TEST_F(Pointer, ImagesMakeCursorsOfTheirSizeInPointsOrFallBackToTheStandardKind) {
  Start();
  Window window;
  window.Open();
  struct Case {
    int w, h, density;
    int16_t hotX, hotY;
    bool made;
    std::vector<int> expected;  // width, height, hot x, hot y
  };
  const Case cases[] = {
      {64, 64, 2, 10, 31, true, {32, 32, 5, 15}},
      {33, 17, 2, 33, 17, true, {16, 8, 16, 8}},
      {5, 7, 1, -3, 2, true, {5, 7, -3, 2}},
      {48, 48, 3, -5, 47, true, {16, 16, -1, 15}},
      // Below one point, no pixels, no density: the standard cursor shows instead.
      {1, 1, 2, 0, 0, false, {}},
      {3, 1, 2, 0, 0, false, {}},
      {0, 0, 1, 0, 0, false, {}},
      {16, 16, 0, 0, 0, false, {}},
      {16, 16, 200, 0, 0, false, {}},
  };
  for (const Case& c : cases) {
    MCursor cursor(Image(c.w, c.h, c.density), {c.hotX, c.hotY});
    m_System.SetMouseCursor(window, MCursor::GetPlain(MStdCursor::Arrow), MStdCursor::Arrow);
    m_System.SetMouseCursor(window, cursor, MStdCursor::Link);
    const appkit::Cursor* shown = m_System.LastCursor(window);
    const std::string label = std::to_string(c.w) + "x" + std::to_string(c.h) + "@" + std::to_string(c.density);
    if (!c.made) {
      EXPECT_EQ(shown, appkit::GetStandardCursor(StandardCursor::kPointingHand)) << label;
      // The failed one is kept: it is not tried again at every showing.
      EXPECT_NE(cursor.m_Tags.Get(MCocoaCursor::kTag), nullptr) << label;
      continue;
    }
    ASSERT_TRUE(shown->image) << label;
    EXPECT_EQ((std::vector<int>{shown->width, shown->height, shown->hotX, shown->hotY}), c.expected) << label;
  }
  // A cursor without an image stands for its kind.
  MCursor plain;
  m_System.SetMouseCursor(window, plain, MStdCursor::IBeam);
  EXPECT_EQ(m_System.LastCursor(window), appkit::GetStandardCursor(StandardCursor::kIBeam));
  window.DestroySystemWindow();
}

TEST_F(Pointer, APalettisedImageShowsItsPaletteColours) {
  Start();
  Window window;
  window.Open();
  auto* image = new MBitmap;
  MPalette palette;
  palette.m_Colors[0] = MColor{1, 2, 3, 0};
  palette.m_Colors[7] = MColor{9, 8, 7, 255};
  image->CreatePalletized({2, 2}, palette);
  image->GetIndices()[3] = 7;
  MCursor cursor(image, {1, 1});
  m_System.SetMouseCursor(window, cursor, MStdCursor::Arrow);
  const appkit::Cursor* shown = m_System.LastCursor(window);
  ASSERT_TRUE(shown && shown->image);
  EXPECT_EQ(shown->pixels, (std::vector<uint8_t>{1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 9, 8, 7, 255}));
  window.DestroySystemWindow();
}

TEST_F(Pointer, StandardKindsShowTheirPlatformCursorAndOthersChangeNothing) {
  Start();
  Window window;
  window.Open();
  MControl child(window, MStringT<60>("Child"));
  struct Case {
    int kind;
    const char* name;
  };
  const Case cases[] = {
      {0, "arrowCursor"},         {1, "arrowCursor"},          {2, "crosshairCursor"},
      {3, "IBeamCursor"},         {4, "pointingHandCursor"},   {5, "closedHandCursor"},
      {9, "arrowCursor"},         {10, "resizeLeftRightCursor"}, {11, "resizeUpDownCursor"},
      {12, "resizeLeftRightCursor"}, {13, "arrowCursor"},      {15, "arrowCursor"},
  };
  for (const Case& c : cases) {
    m_System.SetMouseCursor(window, MCursor::GetPlain(MStdCursor::IBeam), MStdCursor::IBeam);
    // A control shows its cursor in its window's view.
    m_System.SetMouseCursor(child, MCursor::GetPlain(c.kind), static_cast<MStdCursor::Enum>(c.kind));
    const appkit::Cursor* shown = m_System.LastCursor(window);
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->image);
    EXPECT_STREQ(shown->name, c.name) << c.kind;
    EXPECT_EQ(shown, appkit::GetCursorOfKind(c.kind));
  }
  // Kinds outside the table leave the cursor as it is.
  const appkit::Cursor* hand = appkit::GetStandardCursor(StandardCursor::kPointingHand);
  for (int kind : {16, 100, -1}) {
    m_System.SetMouseCursor(window, MCursor::GetPlain(MStdCursor::Link), MStdCursor::Link);
    MCursor plain;
    m_System.SetMouseCursor(window, plain, static_cast<MStdCursor::Enum>(kind));
    EXPECT_EQ(m_System.LastCursor(window), hand) << kind;
  }

  // A control whose window has no descriptor: nothing happens, nothing is made.
  Window closed("Closed");
  const int before = appkit::GetImageCursorCount();
  MCursor cursor(Image(8, 8, 1), {0, 0});
  m_System.SetMouseCursor(closed, cursor, MStdCursor::No);
  EXPECT_EQ(cursor.m_Tags.Get(MCocoaCursor::kTag), nullptr);
  EXPECT_EQ(appkit::GetImageCursorCount(), before);
  EXPECT_EQ(m_System.LastCursor(closed), nullptr);
  EXPECT_EQ(m_System.LastCursor(window), hand);
  window.DestroySystemWindow();
}

TEST_F(Pointer, TheScreenPositionIsInFrameworkPixelsFromTheTopOfTheMainScreen) {
  struct Case {
    double scale;
    bool hdpi;
    appkit::Point pointer;
    Point expected;
  };
  // The pointer's y is an edge counted upwards, as event positions are: the screen's top
  // edge (1080) is row 0.
  const Case cases[] = {
      {2, true, {100.4, 500}, {201, 1160}},
      {2, true, {0, 1080}, {0, 0}},
      {2, true, {0, 1079}, {0, 2}},
      {2, false, {100.4, 500}, {100, 580}},
      {1, false, {-30.5, 1200}, {-30, -120}},
  };
  for (const Case& c : cases) {
    Start(c.scale, c.hdpi);
    Server().SetPointer(c.pointer);
    EXPECT_EQ(m_System.GetMouseCursorPos(), c.expected) << c.pointer.x << ", " << c.pointer.y;
    MWindows::Instance->Finish();
  }
}

TEST_F(Pointer, TheWindowPositionIsInWindowPixelsAndFarOutsideIsZero) {
  Start(2, true);
  Window window;
  window.Open();
  const appkit::Rect frame = m_System.GetWindowRecord(window)->frame;
  ASSERT_EQ(frame.w, 150);  // 300 pixels at scale 2
  struct Case {
    double dx, dy;  // points from the window's bottom-left corner
    Point expected;
  };
  const Case cases[] = {
      {10.7, 20.2, {20, 160}},
      {0, 0, {0, 200}},
      {149.9, 99.9, {298, 2}},
      // Outside, but within 10000 pixels: still reported (points truncate towards zero).
      {-5000.5, 50, {-10000, 100}},
      {5000, 300, {10000, -400}},
      {-5001, 50, {0, 0}},
      {5001, 50, {0, 0}},
  };
  for (const Case& c : cases) {
    Server().SetPointer({frame.x + c.dx, frame.y + c.dy});
    EXPECT_EQ(m_System.GetWindowMouseCursorPos(window), c.expected) << c.dx << ", " << c.dy;
  }
  window.DestroySystemWindow();
}

TEST_F(Pointer, AMouseEventMovesThePointerWhereTheViewReportsIt) {
  Start();
  Window window;
  window.Open();
  m_System.InjectMouse(window, EventKind::kMoved, Button::kLeft, 40, 30);
  const appkit::Rect frame = m_System.GetWindowRecord(window)->frame;
  EXPECT_EQ(Server().GetPointer(), (appkit::Point{frame.x + 40, frame.y + 30}));
  EXPECT_EQ(m_System.GetWindowMouseCursorPos(window), (Point{40, 170}));
  // The screen read of the same place: the window's top row plus the window read.
  EXPECT_EQ(m_System.GetMouseCursorPos(), (Point{static_cast<int>(frame.x) + 40, 1080 - static_cast<int>(frame.y) - 30}));
  EXPECT_EQ(m_System.GetMouseCursorPos() - m_System.GetWindowMouseCursorPos(window),
            m_System.GetPositionAndSize(window).GetTopLeft());
  window.DestroySystemWindow();
}

TEST_F(Pointer, PinningHoldsThePointerAtItsFirstPlaceUntilTheCaptureEnds) {
  Start();
  Window window;
  window.Open();
  appkit::HeadlessWindowServer& server = Server();
  auto hold = [&] { return m_System.SetWindowMouseCursorPos(window, {7, 7}); };
  using Points = std::vector<appkit::Point>;

  // The first call takes the anchor (global coordinates, y down) and hides the cursor.
  server.SetPointer({500, 400});
  EXPECT_FALSE(hold());
  EXPECT_TRUE(m_System.GetPointerPin().IsPinned());
  EXPECT_EQ(m_System.GetPointerPin().GetAnchor(), (appkit::Point{500, 680}));
  EXPECT_TRUE(server.IsCursorHidden());
  EXPECT_TRUE(server.GetWarps().empty());

  // The pointer moved: it goes back, and the moves still queued are dropped.
  int ran = 0;
  server.SetPointer({520, 390});
  server.PostEvent([&] { ++ran; }, true);
  server.PostEvent([&] { ran += 10; });
  server.PostEvent([&] { ++ran; }, true);
  EXPECT_TRUE(hold());
  EXPECT_EQ(server.GetPointer(), (appkit::Point{500, 400}));
  EXPECT_EQ(server.GetWarps(), (Points{{500, 680}}));
  EXPECT_EQ(server.GetPendingEventCount(), 1);
  while (server.HandleNextEvent()) {
  }
  EXPECT_EQ(ran, 10);

  // At the anchor nothing moves.
  EXPECT_FALSE(hold());
  EXPECT_EQ(server.GetWarps().size(), 1u);

  // A failed warp answers false and keeps the anchor; the next one puts the pointer back.
  server.SetPointer({480, 420});
  server.SetNextWarpFails(true);
  server.PostEvent([] {}, true);
  EXPECT_FALSE(hold());
  EXPECT_EQ(server.GetPointer(), (appkit::Point{480, 420}));
  EXPECT_EQ(server.GetPendingEventCount(), 1);
  EXPECT_EQ(m_System.GetPointerPin().GetAnchor(), (appkit::Point{500, 680}));
  EXPECT_TRUE(hold());
  EXPECT_EQ(server.GetPointer(), (appkit::Point{500, 400}));
  EXPECT_EQ(server.GetPendingEventCount(), 0);

  // The capture ends: the cursor shows, the anchor goes, the next pinning starts anew.
  m_System.SetMouseCapture(window, 0);
  EXPECT_FALSE(server.IsCursorHidden());
  EXPECT_FALSE(m_System.GetPointerPin().IsPinned());
  EXPECT_EQ(m_System.GetPointerPin().GetAnchor(), (appkit::Point{0, 0}));
  server.SetPointer({600, 300});
  EXPECT_FALSE(hold());
  EXPECT_EQ(m_System.GetPointerPin().GetAnchor(), (appkit::Point{600, 780}));
  EXPECT_TRUE(server.IsCursorHidden());
  m_System.SetMouseCapture(window, 0);
  window.DestroySystemWindow();
}

TEST_F(Pointer, ControlsHoldThePointerOnlyOutsideTabletModeAndWithANativeWindow) {
  Start();
  Window window;
  window.Open();
  MControl child(window, MStringT<60>("Child"));
  child.m_Position = {20, 30};
  appkit::HeadlessWindowServer& server = Server();
  const Point target{5, 6}, fallback{-1, -1};
  server.SetPointer({500, 400});
  EXPECT_EQ(child.SetCursorPos(target, fallback, 0), fallback);  // already at the anchor
  server.SetPointer({510, 400});
  EXPECT_EQ(child.SetCursorPos(target, fallback, 0), target);
  server.SetPointer({520, 400});
  EXPECT_EQ(child.SetCursorPos(target, fallback, 1), fallback);
  MWindows::EnableTabletMode = 1;
  EXPECT_EQ(child.SetCursorPos(target, fallback, 0), fallback);
  MWindows::EnableTabletMode = 0;
  MWindows::ForceEnableTabletMode = 1;
  EXPECT_EQ(child.SetCursorPos(target, fallback, 0), fallback);
  MWindows::ForceEnableTabletMode = 0;
  EXPECT_EQ(server.GetWarps().size(), 1u);
  EXPECT_EQ(server.GetPointer(), (appkit::Point{520, 400}));

  Window closed("Closed");
  EXPECT_EQ(closed.SetCursorPos(target, fallback, 0), fallback);
  EXPECT_EQ(server.GetWarps().size(), 1u);
  m_System.SetMouseCapture(window, 0);
  window.DestroySystemWindow();
}

TEST_F(Pointer, ForcedTabletModeResetsTheCursorAtTheFirstMoveAfterACapture) {
  Start();
  Window window;
  window.Open();
  appkit::HeadlessWindowServer& server = Server();
  const appkit::Cursor* arrow = appkit::GetStandardCursor(StandardCursor::kArrow);
  const appkit::Cursor* hand = appkit::GetStandardCursor(StandardCursor::kPointingHand);
  for (char mode : {0, 1}) {
    MWindows::ForceEnableTabletMode = mode;
    m_System.SetMouseCapture(window, 1);
    EXPECT_EQ(MWindows::ForceEnableTabletMode, mode ? 2 : 0);
    server.SetCursor(hand);
    server.SetCursorHidden(true);
    // Dragging does not finish the reset; a plain move does.
    m_System.InjectMouse(window, EventKind::kDragged, Button::kLeft, 5, 5);
    EXPECT_EQ(MWindows::ForceEnableTabletMode, mode ? 2 : 0);
    m_System.InjectMouse(window, EventKind::kMoved, Button::kLeft, 6, 6);
    EXPECT_EQ(MWindows::ForceEnableTabletMode, mode);
    EXPECT_EQ(server.GetCursor(), mode ? arrow : hand) << int(mode);
    EXPECT_EQ(server.IsCursorHidden(), !mode) << int(mode);
  }
  window.DestroySystemWindow();
}

TEST_F(Pointer, TheButtonsHeldAndTheModifiersMakeTheButtonSet) {
  Start();
  struct Case {
    uint32_t pressed;
    uint32_t modifiers;
    int expected;
  };
  const Case cases[] = {
      {0, 0, 0},
      {appkit::kPressedLeft, appkit::kShiftKeyMask, 0x41},
      {appkit::kPressedOther, appkit::kCommandKeyMask, 0x12},
      {appkit::kPressedRight, appkit::kOptionKeyMask, 0x24},
      {appkit::kPressedLeft | appkit::kPressedOther, 0, 0x03},
      // The Control key has no bit; with the left button it reports the right one.
      {appkit::kPressedLeft, appkit::kControlKeyMask, 0x04},
      {appkit::kPressedLeft | appkit::kPressedOther, appkit::kControlKeyMask | appkit::kShiftKeyMask, 0x46},
      {0, appkit::kControlKeyMask | appkit::kCommandKeyMask, 0x10},
  };
  for (const Case& c : cases) {
    Server().SetPressedButtons(c.pressed);
    Server().SetModifierFlags(c.modifiers);
    EXPECT_EQ(m_System.GetButtons(), c.expected) << c.pressed << " " << c.modifiers;
  }
  Server().SetPressedButtons(0);
  Server().SetModifierFlags(0);
}

TEST_F(Pointer, TheControlUnderThePointerChoosesTheCursorWhenThePointerEntersTheView) {
  Start();
  Window window;
  window.Open();
  GlarvexView* view = m_System.GetView(window);
  ASSERT_NE(view, nullptr);
  const appkit::Rect frame = m_System.GetWindowRecord(window)->frame;
  MCursor image(Image(16, 16, 1), {2, 3});
  // Three controls in the same place; the one visible is under the pointer. The window
  // is active and laid out by hand.
  Pointed link(window, {100, 50}, MStdCursor::Link);
  Pointed none(window, {100, 50}, -1);
  Pointed own(window, {100, 50}, -1, &image);
  window.m_HitRect = MRectT<int>(0, 0, 299, 199);
  for (Pointed* control : {&link, &none, &own}) {
    control->m_TotalPosition = control->m_Position;
    control->m_HitRect = MRectT<int>(0, 0, 49, 49);
  }
  window.SetControlFlag(MControlFlag::kActive, true);
  auto only = [&](Pointed* shown) {
    for (Pointed* control : {&link, &none, &own}) control->SetControlFlag(MControlFlag::kVisible, control == shown);
  };
  // The pointer at window pixel (110, 80): (10, 30) in the control at (100, 50).
  Server().SetPointer({frame.x + 110, frame.y + 200 - 80});

  only(&link);
  view->mouseEntered();
  EXPECT_EQ(m_System.LastCursor(window), appkit::GetStandardCursor(StandardCursor::kPointingHand));
  EXPECT_EQ(link.asked, (std::vector<Point>{{10, 30}}));
  only(&none);
  view->mouseEntered();
  EXPECT_EQ(m_System.LastCursor(window), appkit::GetStandardCursor(StandardCursor::kArrow));
  only(&own);
  view->mouseEntered();
  ASSERT_NE(m_System.LastCursor(window), nullptr);
  EXPECT_TRUE(m_System.LastCursor(window)->image);
  // Nothing under the pointer: the window itself answers, the arrow away from its border.
  only(nullptr);
  m_System.SetMouseCursor(window, MCursor::GetPlain(MStdCursor::Link), MStdCursor::Link);
  window.UpdateCursor();
  EXPECT_EQ(m_System.LastCursor(window), appkit::GetStandardCursor(StandardCursor::kArrow));

  // While a modal window runs over it, entering the view changes nothing.
  only(&link);
  Window modal("Modal");
  modal.SetOwnerWindow(&window);
  modal.ShowModal();
  ASSERT_EQ(window.GetTopLevelModalChild(), &modal);
  // (Showing the modal window activates it, which sets the cursors anew.)
  m_System.SetMouseCursor(window, MCursor::GetPlain(MStdCursor::Cross), MStdCursor::Cross);
  view->mouseEntered();
  EXPECT_EQ(m_System.LastCursor(window), appkit::GetStandardCursor(StandardCursor::kCrosshair));
  EXPECT_EQ(link.asked.size(), 1u);
  modal.Close();
  modal.DestroySystemWindow();
  window.DestroySystemWindow();
}

}  // namespace
