// The VST2 editor in-process on a headless screen whose DPI factor the tests choose: the
// editor rectangle in points, opening into the host's window and closing, idle, and the
// editor's size requests to the host.
#include <gtest/gtest.h>

#include <vector>

#include "gui/core/MControlFlags.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "hosts/vst2/MAudioPluginVSTAdapter.h"
#include "kernel/MEventProcessor.h"
#include "platform/runloop/RunLoop.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MPluginWindow.h"
#include "styles/MPlainStyle.h"

namespace {

using namespace Vst2;
using Size = MVector2DT<int>;

// One audioMasterSizeWindow request as the adapter sends it: the width travels in the opcode's
// index argument and the height in its value argument.
struct SizeRequest {
  int32_t width, height;
};
// The host callback is a plain function without a context pointer, so it finds the running test's
// list through this global. SetUp points it at the fixture's vector and TearDown clears it again;
// while it is null, Callback drops the size but still answers 1.
std::vector<SizeRequest>* Requests = nullptr;

VstIntPtr Callback(AEffect*, int32_t opcode, int32_t index, VstIntPtr value, void*, float) {
  switch (opcode) {
    // 2400 is how a host announces VST 2.4.
    case audioMasterVersion: return 2400;
    case audioMasterSizeWindow:
      if (Requests) Requests->push_back({index, static_cast<int32_t>(value)});
      return 1;
    default: return 0;
  }
}

// The factor is handed out afresh at each query, so a test can change m_Factor after SetUp and the
// next size calculation that asks for it sees the new scale.
struct ScaledScreen : MWindowSystemHeadless {
  double GetDPIFactor(MControl&) override { return m_Factor; }
  double m_Factor = 1.0;
};

class EditorPlugin : public MAudioPlugin {
 public:
  EditorPlugin() : MAudioPlugin(MPluginCreateParams{nullptr, "Vst2Editor", ""}) {}
  void ProcessBasicPlugin(float**, float**, int) override {}
  // With m_HasGui off, effEditGetRect and effEditOpen both answer 0 and no editor window comes
  // into being.
  bool InitializeMWindows() override { return m_HasGui; }
  MPluginWindow* CreatePluginWindowObject(MControl& parent, const MStringT<60>& name) override {
    auto* window = new MPluginWindow(parent, name, *this);
    // A resizable editor, as one whose size the state keeps is.
    window->SetControlFlag(MControlFlag::kFitFixedDimensions, false);
    window->SetControlFlag(MControlFlag::kResizableX, true);
    window->SetControlFlag(MControlFlag::kResizableY, true);
    // Counts constructions, so a test can tell a reused window from a second one that looks the
    // same.
    ++m_Made;
    return window;
  }
  // Runs on effEditIdle, among others. With m_AskDuringUpdate set, the size request is made from
  // inside the idle call, and the adapter's answer is kept for the test to check afterwards.
  void ProcessUpdate() override {
    ++m_Updates;
    // The editor asks for a new size while idle: the host hears of it.
    if (m_AskDuringUpdate) m_Answers.push_back(m_HostInterface->ChangeEditorSize({1000, 700}));
  }
  bool m_HasGui = true;
  bool m_AskDuringUpdate = false;
  int m_Made = 0;
  int m_Updates = 0;
  std::vector<bool> m_Answers;
};

class Vst2Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    Requests = &m_Requests;
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    // The window system must be finished before it can be initialised again, here with the
    // fixture's headless screen.
    MWindows::Instance->Finish();
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = {0, 0, 3840, 2160};
    screen.m_VisibleFrame = {0, 0, 3840, 2160};
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
    m_Module.SetDefaultStyle(&m_Style);
    plugin = new EditorPlugin();
    adapter = new MAudioPluginVSTAdapter(&Callback, plugin, MAudioPluginVSTAdapter::kUniqueID);
    m_Effect = adapter->getAeffect();
    plugin->m_WindowsModule = &m_Module;
    // The stored editor size is in pixels: 800 by 600 is a 400 by 300 point rectangle at a factor
    // of 2.
    plugin->m_EditorWidth = 800;
    plugin->m_EditorHeight = 600;
  }
  // The order matters: the effect closes first, then the events still queued run while the window
  // system exists, and only then do the windows, the run loop and the reference go. The previous
  // loop has to be back before m_Loop is destroyed with the fixture.
  void TearDown() override {
    Dispatch(effClose);
    MEventProcessor::Global.ExecuteEvents();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
    Requests = nullptr;
  }
  // Goes through the AEffect's function pointer, the same way in as a host has.
  VstIntPtr Dispatch(int32_t opcode, int32_t index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
    return m_Effect->dispatcher(m_Effect, opcode, index, value, ptr, opt);
  }
  // The opcode takes the address of an ERect pointer and points it at a rectangle. The result is a
  // copy, and the -1 sides make later comparisons fail instead of reading through null.
  ERect Rect() {
    ERect* rect = nullptr;
    EXPECT_EQ(Dispatch(effEditGetRect, 0, 0, &rect), 1);
    return rect ? *rect : ERect{-1, -1, -1, -1};
  }
  // Needs an existing window, so a test calls Rect() or opens the editor first.
  MControl& Window() { return *plugin->GetEditorWindow(); }

  std::vector<SizeRequest> m_Requests;
  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  ScaledScreen m_System;
  MPlainStyle m_Style;
  MWindowsModule m_Module;
  EditorPlugin* plugin = nullptr;  // owned by the adapter
  MAudioPluginVSTAdapter* adapter = nullptr;
  AEffect* m_Effect = nullptr;
};

TEST_F(Vst2Editor, RectangleIsTheWindowInPoints) {
  EXPECT_TRUE(m_Effect->flags & effFlagsHasEditor);
  m_System.m_Factor = 2.0;
  ERect rect = Rect();
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.bottom, 300);
  EXPECT_EQ(rect.right, 400);
  // Asking for the rectangle is enough to make the window; the editor was never opened here.
  EXPECT_EQ(plugin->m_Made, 1);

  // A scaled side of 4 points or less is 0; 5 stands.
  Window().SetSize({8, 10});
  rect = Rect();
  // At the factor of 2 the width is 8 / 2 = 4, which falls to 0, while the height is 10 / 2 = 5
  // and is kept.
  EXPECT_EQ(rect.right, 0);
  EXPECT_EQ(rect.bottom, 5);

  // A null out pointer is left alone; the answer stands.
  EXPECT_EQ(Dispatch(effEditGetRect, 0, 0, nullptr), 1);
}

TEST_F(Vst2Editor, WithoutAWindowTheOpcodesAnswerNothing) {
  plugin->m_HasGui = false;
  ERect* rect = nullptr;
  EXPECT_EQ(Dispatch(effEditGetRect, 0, 0, &rect), 0);
  EXPECT_EQ(rect, nullptr);
  int parent = 0;
  EXPECT_EQ(Dispatch(effEditOpen, 0, 0, &parent), 0);
  // A close without a preceding open must pass quietly and must not create a window.
  Dispatch(effEditClose);
  EXPECT_EQ(plugin->GetEditorWindow(), nullptr);
}

TEST_F(Vst2Editor, OpenEmbedsCloseHidesAndReopeningReusesTheWindow) {
  // The addresses of these two ints serve as the host's parent windows. They only have to differ,
  // so that the recorded superview shows which open is in force.
  int first = 0, second = 0;
  ASSERT_EQ(Dispatch(effEditOpen, 0, 0, &first), 1);
  MControl* window = &Window();
  ASSERT_NE(m_System.GetViewRecord(*window), nullptr);
  EXPECT_EQ(m_System.GetViewRecord(*window)->superview, &first);
  EXPECT_TRUE(window->HasControlFlag(MControlFlag::kEmbedded));
  EXPECT_TRUE(window->HasControlFlag(MControlFlag::kVisible));
  EXPECT_EQ(plugin->m_SharedWindow->m_WindowDisplayed, 1);
  EXPECT_EQ(window->GetEffectiveSize(), Size(800, 600));

  Dispatch(effEditClose);
  EXPECT_EQ(plugin->GetEditorWindow(), window);
  // Closing takes away the native view while the MControl lives on, which is why the same pointer
  // is valid for the next open.
  EXPECT_EQ(m_System.GetViewRecord(*window), nullptr);
  EXPECT_EQ(plugin->m_SharedWindow->m_WindowDisplayed, 0);

  ASSERT_EQ(Dispatch(effEditOpen, 0, 0, &second), 1);
  EXPECT_EQ(plugin->GetEditorWindow(), window);
  EXPECT_EQ(plugin->m_Made, 1);
  ASSERT_NE(m_System.GetViewRecord(*window), nullptr);
  EXPECT_EQ(m_System.GetViewRecord(*window)->superview, &second);
}

TEST_F(Vst2Editor, KeysAreNotTakenAndIdleRefreshesOnce) {
  int parent = 0;
  ASSERT_EQ(Dispatch(effEditOpen, 0, 0, &parent), 1);
  EXPECT_EQ(Dispatch(effEditKeyDown, 'a', 0, nullptr, 0), 0);
  EXPECT_EQ(Dispatch(effEditKeyUp, 'a', 0, nullptr, 0), 0);
  // The starting count is read after opening, so updates that opening itself may cause do not
  // count; each idle call must add exactly one.
  const int before = plugin->m_Updates;
  Dispatch(effEditIdle);
  EXPECT_EQ(plugin->m_Updates, before + 1);
  Dispatch(effEditIdle);
  EXPECT_EQ(plugin->m_Updates, before + 2);
}

TEST_F(Vst2Editor, SizeRequestsReachTheHostOnlyWhileOpen) {
  m_System.m_Factor = 2.0;
  EXPECT_FALSE(adapter->ChangeEditorSize({1000, 700})) << "no window";
  // Makes the window without opening it, so the next refusal is due to the closed editor and not
  // to a missing window.
  Rect();
  EXPECT_FALSE(adapter->ChangeEditorSize({1000, 700})) << "closed";
  EXPECT_TRUE(m_Requests.empty());

  // Inside open the guard is held: opening's own size changes never reach the host.
  adapter->m_EditorResizeGuard.store(1);
  EXPECT_FALSE(adapter->ChangeEditorSize({1000, 700}));
  adapter->m_EditorResizeGuard.store(0);
  int parent = 0;
  ASSERT_EQ(Dispatch(effEditOpen, 0, 0, &parent), 1);
  EXPECT_TRUE(m_Requests.empty()) << "opening sized the window without asking the host";
  EXPECT_EQ(adapter->m_EditorResizeGuard.load(), 0);

  plugin->m_AskDuringUpdate = true;
  Dispatch(effEditIdle);
  // The request made inside idle is answered with true, so idle itself must not hold the resize
  // guard.
  ASSERT_EQ(plugin->m_Answers, std::vector<bool>{true});
  ASSERT_EQ(m_Requests.size(), 1u);
  // The plug-in asks in pixels and the host is told points: 1000 / 2 = 500 and 700 / 2 = 350.
  EXPECT_EQ(m_Requests[0].width, 500);
  EXPECT_EQ(m_Requests[0].height, 350);
  EXPECT_EQ(adapter->m_EditorResizeGuard.load(), 0);

  Dispatch(effEditClose);
  EXPECT_FALSE(adapter->ChangeEditorSize({1000, 700}));
  // Still the one request from the idle call: the refused one after closing never reached
  // Callback.
  EXPECT_EQ(m_Requests.size(), 1u);
}

}  // namespace
