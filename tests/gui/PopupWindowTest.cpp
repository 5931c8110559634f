// Pop-up windows on the headless window system: a window placed at a screen point or over
// a control and fitted into the screen, a control shown as a window and put back where it
// was, and the menu window opened at the pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/layout/MLayout.h"
#include "gui/dialogs/MShowControlAsWindow.h"
#include "styles/MPlainStyle.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "platform/runloop/RunLoop.h"

namespace {

using Point = MVector2DT<int>;
using Rect = MRectT<int>;

MControl* NewControl(MControl* parent, const char* id, Point position, Point size) {
  auto* control = new MControl(parent, MStringT<60>(id));
  control->m_Position = position;
  control->m_Size = size;
  for (int flag : {MControlFlag::kDetectMinimalWidth, MControlFlag::kDetectMinimalHeight,
                   MControlFlag::kSizeFollowsMinimalSize, MControlFlag::kMoveToScreenCenter, MControlFlag::kAutoSaveState,
                   MControlFlag::kResizableX, MControlFlag::kResizableY, MControlFlag::kFitFixedDimensions})
    control->SetControlFlag(flag, false);
  return control;
}

class PopupWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen main, second;
    main.m_Frame = main.m_VisibleFrame = {0, 0, 1920, 1080};
    second.m_Frame = second.m_VisibleFrame = {1920, 0, 1920, 1080};
    m_System.SetScreens({main, second});
    MWindows::Instance->Initialize(&m_System);
    m_Module = std::make_unique<MWindowsModule>();
    m_Module->SetDefaultStyle(&m_Style);
  }
  void TearDown() override {
    m_Module.reset();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }
  MControl* NewWindow(Point size) { return NewControl(&m_Module->GetRootControl(), "Window", {0, 0}, size); }
  void Open(MControl& window, Point position) {
    window.m_Position = position;
    window.CreateSystemWindow(MStringT<60>("Window"), 0, position, window.m_Size, nullptr, 0);
    window.FirstInitialize();
    window.Show();
  }
  Rect OnScreen(MControl& window) { return m_System.GetPositionAndSize(window); }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  MPlainStyle m_Style;
  std::unique_ptr<MWindowsModule> m_Module;
};

TEST_F(PopupWindows, SetMenuPositionFitsTheWindowIntoTheScreenThatHoldsThePoint) {
  MControl* popup = NewWindow({100, 40});
  Open(*popup, {10, 10});
  popup->m_Position = {12, 34};
  struct Case {
    Point point, expected;
  };
  const Case cases[] = {
      {{500, 300}, {500, 300}},      // fits: the point is the top-left corner
      {{1900, 1070}, {1820, 1040}},  // near the bottom right corner: up and left to the edges
      {{1820, 1040}, {1820, 1040}},  // ends exactly at the edges
      {{1821, 500}, {1820, 500}},
      {{3800, 1060}, {3740, 1040}},  // the second screen's edges
      {{1900, 100}, {1820, 100}},    // on the main screen, near the second one
  };
  for (const Case& c : cases) {
    popup->SetMenuPosition(c.point);
    EXPECT_EQ(OnScreen(*popup), Rect::FromPositionAndSize(c.expected, {100, 40})) << c.point.x << "," << c.point.y;
  }
  EXPECT_EQ(popup->m_Position, Point(12, 34)) << "the stored position stays";
  delete popup;
}

TEST_F(PopupWindows, PlaceWindowOverControlCentresOnTheTargetAndStaysOnTheScreen) {
  struct Case {
    Point windowAt, targetAt, targetSize;
    char below;
    Point expected;
  };
  // Expected places before the window is moved onto the screen, for a window at windowAt.
  const Case cases[] = {
      {{300, 200}, {100, 50}, {80, 20}, 1, {390, 270}},    // top edge at the target's bottom edge
      {{300, 200}, {100, 50}, {80, 20}, 0, {390, 250}},    // over the target
      {{300, 200}, {100, 50}, {81, 21}, 1, {390, 271}},    // halves truncate
      {{1700, 900}, {180, 150}, {40, 20}, 1, {1850, 1070}},  // past the right and bottom edges
      {{0, 0}, {0, 0}, {20, 20}, 0, {-40, 0}},               // past the left edge
  };
  const Rect screen(0, 0, 1919, 1079);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windowAt.x + c.targetAt.x);
    MControl* window = NewWindow({220, 180});
    MControl* target = NewControl(window, "Target", c.targetAt, c.targetSize);
    Open(*window, c.windowAt);
    ASSERT_EQ(target->m_TotalPosition, c.targetAt);
    // The pointer anywhere: the window's place on the screen comes from it.
    m_System.InjectMouse(*window, appkit::EventKind::kMoved, appkit::Button::kLeft, 7, 9);
    MControl* popup = NewWindow({100, 40});
    popup->SetControlFlag(MControlFlag::kMoveToScreenCenter, true);
    Open(*popup, {10, 10});
    // Where the window system says the window lies: the pointer on the screen less the
    // pointer in the window, the same place read twice.
    // (7, 9) upwards in the view is the pixel (7, 171) of the window, 180 rows high.
    EXPECT_EQ(m_System.GetWindowMouseCursorPos(*window), Point(7, 171));
    EXPECT_EQ(m_System.GetMouseCursorPos(), c.windowAt + Point(7, 171));
    const Point expected = {std::max(screen.left, std::min(c.expected.x, screen.right - 99)),
                            std::max(screen.top, std::min(c.expected.y, screen.bottom - 39))};
    popup->PlaceWindowOverControl(*target, c.below);
    EXPECT_EQ(popup->m_Position, expected);
    EXPECT_EQ(OnScreen(*popup), Rect::FromPositionAndSize(expected, {100, 40}));
    EXPECT_FALSE(popup->HasControlFlag(MControlFlag::kMoveToScreenCenter));
    EXPECT_TRUE(popup->HasControlFlag(MControlFlag::kMinimalSizeValid));
    delete popup;
    delete window;
  }
}

TEST_F(PopupWindows, AControlShownAsAWindowComesBackToItsPlaceCaptionAndType) {
  MControl* window = NewWindow({400, 300});
  auto* layout = new MLayoutTop(*window);
  MControl* a = NewControl(window, "A", {0, 0}, {80, 30});
  MControl* b = NewControl(window, "B", {0, 0}, {80, 30});
  MControl* c = NewControl(window, "C", {0, 0}, {80, 30});
  // Controls that may not grow keep their minimal size in the band: as constant-size
  // controls, their size.
  for (MControl* control : {a, b, c}) {
    control->m_MinimalSize = control->m_Size;
    layout->Add(*control);
  }
  b->SetCaption(MStringT<60>("Own caption"));
  b->m_CaptionType = MCaptionType::None;
  Open(*window, {100, 100});

  MShowControlAsWindow shown;
  shown.Show(*b, *window, MStringT<60>());
  EXPECT_EQ(b->GetParent(), nullptr);
  EXPECT_TRUE(b->IsTopLevel());
  EXPECT_TRUE(b->IsWindowVisible());
  EXPECT_EQ(b->GetOwnerWindow(), window);
  EXPECT_EQ(m_System.GetWindowRecord(*b)->title, "Own caption") << "the control's own caption by default";
  EXPECT_EQ(b->m_CaptionType, MCaptionType::Large);
  EXPECT_EQ(b->m_ControlType, MControlType::Window);
  EXPECT_TRUE(b->m_HelpRoot);
  ASSERT_EQ(layout->GetControlCount(), 2);
  EXPECT_EQ(window->GetChildCount(), 2);

  b->SetWindowPositionAndSize(Rect(500, 300, 659, 419));
  shown.Hide();
  EXPECT_EQ(shown.GetControl(), nullptr);
  EXPECT_EQ(b->GetParent(), window);
  EXPECT_FALSE(b->IsTopLevel());
  EXPECT_FALSE(b->HasControlFlag(MControlFlag::kSystemWindowCreated));
  EXPECT_EQ(b->m_CaptionType, MCaptionType::None);
  EXPECT_EQ(b->m_ControlType, MControlType::Control);
  ASSERT_EQ(layout->GetControlCount(), 3);
  EXPECT_EQ(layout->GetControl(1), b) << "back at its index";
  EXPECT_EQ(b->m_PlacingLayout, layout);
  EXPECT_TRUE(b->IsVisible());
  EXPECT_EQ(shown.GetSavedRect(), Rect(500, 300, 659, 419));

  // The next Show takes the rectangle the window had; a caption given is the title.
  shown.Show(*b, *window, MStringT<60>("Floating"));
  EXPECT_EQ(OnScreen(*b), Rect(500, 300, 659, 419));
  EXPECT_EQ(b->m_Size, Point(160, 120));
  EXPECT_EQ(m_System.GetWindowRecord(*b)->title, "Floating");
  shown.Hide();
  EXPECT_EQ(layout->GetControl(1), b);
  shown.Hide();  // nothing shown: nothing happens
  EXPECT_EQ(b->GetParent(), window);
  delete window;
}

TEST_F(PopupWindows, TheClientLayoutControlAndAHiddenControlComeBackAsTheyWere) {
  MControl* window = NewWindow({400, 300});
  MControl* client = NewControl(window, "Client", {0, 0}, {80, 30});
  window->SetClientLayout(client);
  Open(*window, {100, 100});
  client->SetControlFlag(MControlFlag::kVisible, false);
  MShowControlAsWindow shown;
  shown.Show(*client, m_Module->GetRootControl(), MStringT<60>("Client"));
  EXPECT_EQ(window->GetClientLayout(), nullptr);
  EXPECT_FALSE(client->HasControlFlag(MControlFlag::kIsClientLayoutControl));
  EXPECT_EQ(client->GetOwnerWindow(), nullptr) << "a window of the module's root has no owner";
  EXPECT_TRUE(client->IsWindowVisible());
  shown.Hide();
  EXPECT_EQ(window->GetClientLayout(), client);
  EXPECT_TRUE(client->HasControlFlag(MControlFlag::kIsClientLayoutControl));
  EXPECT_FALSE(client->IsVisible()) << "its visibility as it was";
  delete window;
}

TEST_F(PopupWindows, AControlOrParentDestroyedWhileShownIsForgotten) {
  MControl* window = NewWindow({400, 300});
  auto* layout = new MLayoutTop(*window);
  MControl* panel = NewControl(window, "Panel", {0, 0}, {80, 30});
  layout->Add(*panel);
  Open(*window, {100, 100});
  MShowControlAsWindow shown;
  shown.Show(*panel, *window, MStringT<60>("Panel"));
  delete panel;
  EXPECT_EQ(shown.GetControl(), nullptr);
  shown.Hide();
  EXPECT_EQ(layout->GetControlCount(), 0);

  MControl* other = NewControl(window, "Other", {0, 0}, {80, 30});
  layout->Add(*other);
  shown.Show(*other, *window, MStringT<60>("Other"));
  delete window;  // the former parent goes; the shown control is a window of its own
  shown.Hide();
  EXPECT_EQ(other->GetParent(), nullptr);
  EXPECT_FALSE(other->HasControlFlag(MControlFlag::kSystemWindowCreated));
  delete other;
}

TEST_F(PopupWindows, TheMenuWindowOpensAtThePointerFittedIntoItsScreen) {
  MControl* window = NewWindow({300, 200});
  Open(*window, {1500, 800});
  MWindowMenu menu(*window, MStringT<60>("Menu"));
  EXPECT_EQ(menu.GetOwnerWindow(), window);
  EXPECT_EQ(menu.m_ControlType, MControlType::Menu);
  EXPECT_EQ(menu.m_CaptionType, MCaptionType::None);
  EXPECT_TRUE(menu.HasControlFlag(MControlFlag::kCancelWhenOutside));
  EXPECT_FALSE(menu.HasControlFlag(MControlFlag::kMoveByCaption));
  for (int flag : {MControlFlag::kDetectMinimalWidth, MControlFlag::kDetectMinimalHeight,
                   MControlFlag::kSizeFollowsMinimalSize, MControlFlag::kFitFixedDimensions})
    menu.SetControlFlag(flag, false);  // the size stays as set
  menu.m_Size = {200, 150};
  menu.SetWindowPositionAndSize(Rect(0, 0, 199, 149));
  // The pointer near the bottom right corner of the screen; the next event ends the loop.
  m_System.InjectMouse(*window, appkit::EventKind::kMoved, appkit::Button::kLeft, 290, 10);
  const Point pointer = m_System.GetMouseCursorPos();
  ASSERT_GT(pointer.x + 200, 1920);
  ASSERT_GT(pointer.y + 150, 1080);
  m_System.GetServer().PostEvent([&] { menu.EndModal(MModalValue::Ok); });
  EXPECT_EQ(menu.ExecuteModal(), MModalValue::Ok);
  EXPECT_EQ(OnScreen(menu), Rect(1720, 930, 1919, 1079));

  // Where it fits, the pointer is its top-left corner.
  m_System.InjectMouse(*window, appkit::EventKind::kMoved, appkit::Button::kLeft, 10, 190);
  const Point fits = m_System.GetMouseCursorPos();
  m_System.GetServer().PostEvent([&] { menu.EndModal(MModalValue::Cancel); });
  EXPECT_EQ(menu.ExecuteModal(), MModalValue::Cancel);
  EXPECT_EQ(OnScreen(menu), Rect::FromPositionAndSize(fits, {200, 150}));
  delete window;
}

}  // namespace
