// The AAX GUI object in-process on a headless screen whose DPI factor the tests choose: the
// editor window in the host's view, its size in points, the editor's size requests to the
// host and the host's own mouse handling of a parameter's control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AAXProbe.h"
#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "hosts/aax/MAAXGUI.h"
#include "hosts/aax/MAudioPluginAAXAdapter.h"
#include "kernel/MEventProcessor.h"
#include "platform/appkit/Alert.h"
#include "platform/runloop/RunLoop.h"
#include "plugin/MMainThread.h"
#include "styles/MPlainStyle.h"

namespace {

int QuietAlert(const char*, const char*, int) { return 0; }

struct ScaledScreen : MWindowSystemHeadless {
  double GetDPIFactor(MControl&) override { return m_Factor; }
  double m_Factor = 1.0;
};

class AAXGUI : public ::testing::Test {
 protected:
  void SetUp() override {
    ProbeRecipe = AAXProbeRecipe();
    m_PreviousAlert = PlatformSetAlertHook(&QuietAlert);
    MWindows::AddReference();
    m_PreviousLoop = runloop::SetMainLoop(&m_Loop);
    MWindows::Instance->Finish();
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = {0, 0, 3840, 2160};
    screen.m_VisibleFrame = {0, 0, 3840, 2160};
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
    m_Module.SetDefaultStyle(&m_Style);

    adapter = dynamic_cast<MAudioPluginAAXAdapter*>(MAAXDispatchCreateInstance("Glarvex", ""));
    ASSERT_NE(adapter, nullptr);
    ASSERT_EQ(adapter->Initialize(&m_Controller), AAX_SUCCESS);
    probe = static_cast<AAXProbe*>(adapter->GetPlugin());
    probe->m_WindowsModule = &m_Module;
    probe->m_EditorWidth = 800;
    probe->m_EditorHeight = 600;
    gui = dynamic_cast<MAAXGUI*>(MAAXDispatchCreateGUI("Glarvex"));
    ASSERT_NE(gui, nullptr);
  }
  void TearDown() override {
    if (gui) gui->Release();
    if (adapter) adapter->Release();
    MEventProcessor::Global.ExecuteEvents();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_PreviousLoop);
    MWindows::ReleaseReference();
    PlatformSetAlertHook(m_PreviousAlert);
  }
  // The host binds the GUI to the instance (the contents follow) and gives it view.
  void Open(AAX_IViewContainer& view) {
    ASSERT_EQ(gui->Initialize(adapter), AAX_SUCCESS);
    ASSERT_EQ(gui->SetViewContainer(&view), AAX_SUCCESS);
  }
  // A control's press or release as the editor hands it on: on the main thread, under the
  // main lock, which keeps the message thread's timer out of the gestures.
  void Touch(int index, MSystemEventParams& event) {
    MMainLockGuard main;
    adapter->TouchAutomation(index, event);
  }
  MControl* Window() const { return probe->GetEditorWindow(); }
  void* SuperviewPointer() {
    appkit::View* view = Window() ? m_System.GetViewRecord(*Window()) : nullptr;
    return view ? view->superview : nullptr;
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_PreviousLoop = nullptr;
  ScaledScreen m_System;
  MPlainStyle m_Style;
  MWindowsModule m_Module;
  AAX_IController m_Controller;
  PlatformAlertHook m_PreviousAlert = nullptr;
  MAudioPluginAAXAdapter* adapter = nullptr;
  AAXProbe* probe = nullptr;
  MAAXGUI* gui = nullptr;
  int m_HostView = 0;
  AAX_IViewContainer m_View{AAX_eViewContainer_Type_NSView, &m_HostView};
};

TEST_F(AAXGUI, ContentsMakeTheWindowOnceAndItsSizeIsInPoints) {
  AAX_Point size{-1, -1};
  EXPECT_EQ(gui->GetViewSize(&size), -20004);
  EXPECT_EQ(size.vert, -1);
  EXPECT_EQ(gui->ParameterUpdated("0"), 0);
  EXPECT_EQ(gui->SetControlHighlightInfo("0", true, 2), 0);
  EXPECT_EQ(probe->m_WindowsMade, 0);

  ASSERT_EQ(gui->Initialize(adapter), AAX_SUCCESS);
  EXPECT_EQ(gui->GetAdapter(), adapter);
  EXPECT_EQ(adapter->GetGUI(), gui);
  ASSERT_NE(Window(), nullptr);
  MControl* window = Window();
  gui->CreateViewContents();
  EXPECT_EQ(probe->m_WindowsMade, 1);
  EXPECT_EQ(Window(), window);
  EXPECT_EQ(m_System.GetViewRecord(*window), nullptr) << "made, not yet in a view";

  m_System.m_Factor = 2.0;
  ASSERT_EQ(gui->GetViewSize(&size), 0);
  EXPECT_EQ(size.horz, 400);
  EXPECT_EQ(size.vert, 300);
  // Halves round to the nearest, away from zero.
  window->SetSize({801, 3});
  m_System.m_Factor = 2.0;
  ASSERT_EQ(gui->GetViewSize(&size), 0);
  EXPECT_EQ(size.horz, 401);
  EXPECT_EQ(size.vert, 2);
}

TEST_F(AAXGUI, TheHostsViewShowsTheWindowAndANewViewTakesTheSameWindow) {
  Open(m_View);
  MControl* window = Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SuperviewPointer(), &m_HostView);
  EXPECT_TRUE(window->HasControlFlag(MControlFlag::kVisible));
  EXPECT_EQ(probe->m_SharedWindow->m_WindowDisplayed, 1);

  ASSERT_EQ(gui->SetViewContainer(nullptr), AAX_SUCCESS);
  EXPECT_EQ(Window(), window) << "the window stays";
  EXPECT_EQ(m_System.GetViewRecord(*window), nullptr);
  EXPECT_EQ(probe->m_SharedWindow->m_WindowDisplayed, 0);

  int otherView = 0;
  AAX_IViewContainer other(AAX_eViewContainer_Type_NSView, &otherView);
  ASSERT_EQ(gui->SetViewContainer(&other), AAX_SUCCESS);
  EXPECT_EQ(Window(), window);
  EXPECT_EQ(probe->m_WindowsMade, 1);
  EXPECT_EQ(SuperviewPointer(), &otherView);
  EXPECT_EQ(probe->m_SharedWindow->m_WindowDisplayed, 1);

  // A view of another kind shows nothing.
  gui->SetViewContainer(nullptr);
  AAX_IViewContainer foreign(AAX_eViewContainer_Type_HWND, &otherView);
  gui->SetViewContainer(&foreign);
  EXPECT_EQ(m_System.GetViewRecord(*window), nullptr);
  EXPECT_EQ(probe->m_SharedWindow->m_WindowDisplayed, 0);
}

TEST_F(AAXGUI, TheGUIsEndTakesTheWindowAndAnInstanceGoingFirstLeavesItHarmless) {
  Open(m_View);
  ASSERT_NE(Window(), nullptr);
  gui->Release();
  gui = nullptr;
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(adapter->GetGUI(), nullptr);

  // The host lets go of the instance before its GUI: the GUI's later calls and its end
  // touch nothing of the instance.
  gui = dynamic_cast<MAAXGUI*>(MAAXDispatchCreateGUI("Glarvex"));
  ASSERT_NE(gui, nullptr);
  Open(m_View);
  ASSERT_NE(Window(), nullptr);
  adapter->Release();
  adapter = nullptr;
  EXPECT_EQ(gui->GetAdapter(), nullptr);
  AAX_Point size{};
  EXPECT_EQ(gui->GetViewSize(&size), -20004);
  gui->SetViewContainer(nullptr);
}

TEST_F(AAXGUI, SizeRequestsGoToTheHostsViewAndAnswerFalse) {
  m_System.m_Factor = 2.0;
  EXPECT_FALSE(adapter->ChangeEditorSize({1000, 700})) << "no GUI";
  // The window alone (another editor road made it) is no GUI either.
  ASSERT_TRUE(probe->CreatePluginWindow());
  EXPECT_FALSE(adapter->ChangeEditorSize({1000, 700}));
  EXPECT_TRUE(m_View.m_Sizes.empty());

  Open(m_View);
  m_View.m_Sizes.clear();
  EXPECT_FALSE(adapter->ChangeEditorSize({1000, 701}));
  ASSERT_EQ(m_View.m_Sizes.size(), 1u);
  EXPECT_EQ(m_View.m_Sizes[0].horz, 500);
  EXPECT_EQ(m_View.m_Sizes[0].vert, 351);
  EXPECT_EQ(adapter->m_EditorResizeGuard.load(), 0);

  // A resize under way drops the request.
  adapter->m_EditorResizeGuard.store(1);
  EXPECT_FALSE(adapter->ChangeEditorSize({600, 400}));
  EXPECT_EQ(m_View.m_Sizes.size(), 1u);
  EXPECT_EQ(adapter->m_EditorResizeGuard.load(), 1);
  adapter->m_EditorResizeGuard.store(0);
}

TEST_F(AAXGUI, ParameterClicksReachTheHostsMouseHandling) {
  const int index = adapter->GetPlugin()->GetParameterIndex(probe->m_Level);
  const std::string id = std::to_string(index);
  MSystemEventParams event;
  // Without the GUI only the gesture follows the clicks.
  event.m_Kind = MSystemEventParams::kButtonPress;
  Touch(index, event);
  EXPECT_EQ(adapter->GetOpenGestureCount(), 1);
  event.m_Kind = MSystemEventParams::kButtonRelease;
  Touch(index, event);

  Open(m_View);
  m_View.m_Modifiers = AAX_eModifiers_Shift;
  struct Case {
    int m_Kind;
    bool m_Down;
    uint32_t m_Modifiers;
    int m_GesturesAfter;
  };
  const uint32_t shift = AAX_eModifiers_Shift, other = AAX_eModifiers_SecondaryButton;
  const Case cases[] = {
      {MSystemEventParams::kButtonPress, true, shift, 1},
      {MSystemEventParams::kButtonRelease, false, shift, 0},
      {MSystemEventParams::kRightButtonDown, true, shift | other, 0},
      {MSystemEventParams::kRightButtonUp, false, shift | other, 0},
      {MSystemEventParams::kMiddleButtonDown, true, shift | other, 0},
      {MSystemEventParams::kMiddleButtonUp, false, shift | other, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Kind);
    m_View.m_MouseCalls.clear();
    event.m_Kind = c.m_Kind;
    Touch(index, event);
    ASSERT_EQ(m_View.m_MouseCalls.size(), 1u);
    EXPECT_EQ(m_View.m_MouseCalls[0].m_Down, c.m_Down);
    EXPECT_EQ(m_View.m_MouseCalls[0].m_Identifier, id);
    EXPECT_EQ(m_View.m_MouseCalls[0].m_Modifiers, c.m_Modifiers);
    EXPECT_EQ(adapter->GetOpenGestureCount(), c.m_GesturesAfter);
  }
  const std::vector<std::pair<std::string, bool>> touches = {{id, true}, {id, false}, {id, true}, {id, false}};
  EXPECT_EQ(m_Controller.m_Touches, touches);

  // Other kinds of event and indices outside the published ones stay with the gesture.
  m_View.m_MouseCalls.clear();
  event.m_Kind = MSystemEventParams::kLeftDoubleClick;
  Touch(index, event);
  event.m_Kind = MSystemEventParams::kButtonPress;
  Touch(adapter->GetPlugin()->GetParameterCount(), event);
  Touch(-1, event);
  EXPECT_TRUE(m_View.m_MouseCalls.empty());
}

}  // namespace
