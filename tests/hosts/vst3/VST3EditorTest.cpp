// The VST3 editor view in-process on a headless screen whose DPI factor the tests choose:
// creation and embedding, sizes in points both ways, size requests towards the frame, the
// host's run loop, the parameter under the mouse and the host's context menu.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "VST3HostObjects.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/dialogs/MShowInfo.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "hosts/vst3/MAudioPluginVST3Adapter.h"
#include "kernel/MEventProcessor.h"
#include "params/MParameterDouble.h"
#include "params/MValueNumberTypes.h"
#include "platform/runloop/RunLoop.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MMainThread.h"
#include "plugin/MPluginWindow.h"
#include "styles/MPlainStyle.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace GlarvexHost::Vst3Host;
using Size = MVector2DT<int>;

namespace {

// A headless screen with a DPI factor of the test's choice.
struct ScaledScreen : MWindowSystemHeadless {
  double GetDPIFactor(MControl&) override { return m_Factor; }
  double GetDPIFactorOfCurrentScreen() override { return m_ScreenFactor; }
  // Pixels for each point: at 2.0 a window of 800 pixels is 400 points wide for the host. The
  // tests change this factor only; the one for the current screen stays at 1.
  double m_Factor = 1.0;
  double m_ScreenFactor = 1.0;
};

// One published parameter; its editor has a knob bound to it and a label bound to nothing.
// The window asks its host for a new size while it is being shown when told to.
class EditorPlugin : public MAudioPlugin {
 public:
  EditorPlugin() : MAudioPlugin(MPluginCreateParams{nullptr, "VST3Editor", ""}) {
    // Gain has to remain the only published parameter: the tests address it as index 0 and id 0,
    // and use index 1 as one just outside the list.
    m_Gain.SetD(this, "Gain", "gain", "");
    m_Features.m_MaxChannels = 2;
    m_Features.m_MultiParameterCount = 0;
  }
  void ProcessBasicPlugin(float**, float**, int) override {}
  // The fixture has already started MWindows on its headless screen, so there is nothing left to
  // do here.
  bool InitializeMWindows() override { return true; }
  // Runs when a view is first attached; until then m_Knob and m_Label are null. The knob covers 10
  // to 50 and the label 100 to 140 horizontally, both 10 to 50 vertically, and the hit tests
  // depend on these places.
  MPluginWindow* CreatePluginWindowObject(MControl& parent, const MStringT<60>& name) override {
    auto* window = new MPluginWindow(parent, name, *this);
    // A resizable editor, as one whose size the state keeps is.
    window->SetControlFlag(MControlFlag::kFitFixedDimensions, false);
    window->SetControlFlag(MControlFlag::kResizableX, true);
    window->SetControlFlag(MControlFlag::kResizableY, true);
    m_Knob = new MControl(*window, "Knob");
    m_Knob->m_Position = {10, 10};
    m_Knob->m_Size = {40, 40};
    // This binding is what lets the parameter finder get from a point on the knob to Gain. The
    // label gets none on purpose.
    m_Gain.RegisterEditor(*m_Knob);
    m_Label = new MControl(*window, "Label");
    m_Label->m_Position = {100, 10};
    m_Label->m_Size = {40, 40};
    return window;
  }
  // With m_ExtraEntries a separator and an entry of 200 characters follow the engine's.
  void GetParameterRClickMenu(int index, MList<MPluginMenuItem, 0>& list) override {
    // The engine's entries are added first, so the two extra ones are always the last two, which
    // is where the test looks for them.
    MAudioPlugin::GetParameterRClickMenu(index, list);
    if (!m_ExtraEntries) return;
    auto* separator = new MPluginMenuItem();
    // The separator has a caption although none may reach the host, so the test can tell that the
    // text is dropped.
    separator->m_Caption = MStringT<60>("not shown");
    list.Add(separator);
    auto* longOne = new MPluginMenuItem();
    static const std::string kLong(200, 'x');
    longOne->m_Caption = MStringT<60>(kLong.c_str());
    longOne->m_ID = 77;
    list.Add(longOne);
  }
  // Starts in the middle of its range, so the 0.9 set by the menu test is clearly away from the
  // default it is reset to.
  MParameterDoubleT<MValuePercents, double> m_Gain{MTypeStorage<double, double>(0.5), 0.0, 1.0};
  MControl* m_Knob = nullptr;
  MControl* m_Label = nullptr;
  bool m_ExtraEntries = false;
};

class VST3Editor : public ::testing::Test {
 protected:
  // A fatal failure in here skips the test's body, but gtest still runs TearDown, which is why the
  // view and adapter are checked for null there.
  void SetUp() override {
    MWindows::AddReference();
    // The loop in place before is kept and put back in TearDown, because m_Loop goes away with the
    // fixture.
    m_Previous = runloop::SetMainLoop(&m_Loop);
    // MWindows is finished first so that Initialize below starts it anew on the test's own screen.
    MWindows::Instance->Finish();
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = {0, 0, 3840, 2160};
    screen.m_VisibleFrame = {0, 0, 3840, 2160};
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
    m_Module.SetDefaultStyle(&m_Style);
    plugin = new EditorPlugin();
    adapter = new MAudioPluginVST3Adapter(*plugin);
    ASSERT_EQ(adapter->initialize(&m_Application), kResultOk);
    plugin->m_WindowsModule = &m_Module;
    // The size is in pixels and is set before any view is attached, because the window is made
    // with it. At factor 2 the host is told 400 by 300.
    plugin->m_EditorWidth = 800;
    plugin->m_EditorHeight = 600;
    adapter->setComponentHandler(&m_Handler);
  }
  // Goes from the outside in: view, adapter (which takes the plug-in with it), window system, main
  // loop, and the MWindows reference last. A test that releases the view or adapter itself must
  // set the pointer to null, or it would be released twice here.
  void TearDown() override {
    if (view) view->release();
    if (adapter) {
      adapter->terminate();
      adapter->release();
    }
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }
  // Remembers the view so TearDown can release it. A second call would overwrite the pointer and
  // lose the first view's reference, so a test with two views makes the other one directly through
  // the adapter.
  IPlugView* Create() {
    view = adapter->createView("editor");
    return view;
  }
  // Valid only once attached has been called, since that is what makes the window.
  MControl& Window() { return *plugin->GetEditorWindow(); }
  // A control's click as the editor hands it on: on the main thread, under the main lock,
  // which keeps the message thread's timer out of the gestures.
  void Touch(int index, MSystemEventParams& event) {
    MMainLockGuard main;
    adapter->TouchAutomation(index, event);
  }
  // The view attached to a parent of the test's, in a frame of the test's.
  void Attach() {
    ASSERT_NE(Create(), nullptr);
    // setFrame answers kResultFalse although it does take the frame; the adapter returns it from
    // GetPlugFrame afterwards.
    ASSERT_EQ(view->setFrame(&m_Frame), kResultFalse);
    ASSERT_EQ(view->attached(&m_Parent, kPlatformTypeX11EmbedWindowID), kResultOk);
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  ScaledScreen m_System;
  MPlainStyle m_Style;
  MWindowsModule m_Module;
  HostApplication m_Application;
  MenuComponentHandler m_Handler;
  PlugFrame m_Frame;
  // Only the address matters: it is passed as the host's window handle and looked for again as the
  // superview.
  int m_Parent = 0;
  EditorPlugin* plugin = nullptr;  // owned by the adapter
  MAudioPluginVST3Adapter* adapter = nullptr;
  IPlugView* view = nullptr;
};

TEST_F(VST3Editor, OnlyTheEditorNameMakesAViewWithBothFaces) {
  // The name is compared whole and with case: null, a different capital and a longer word that
  // merely begins like "editor" all give no view.
  EXPECT_EQ(adapter->createView(nullptr), nullptr);
  EXPECT_EQ(adapter->createView("Editor"), nullptr);
  EXPECT_EQ(adapter->createView("editorial"), nullptr);
  ASSERT_NE(Create(), nullptr);
  EXPECT_EQ(adapter->GetEditorView(), static_cast<MAudioPluginVST3Adapter::MEditor*>(view));
  IParameterFinder* finder = Query<IParameterFinder>(view);
  ASSERT_NE(finder, nullptr);
  // Both Query calls add a reference, so with the one from Create there are three. The two
  // releases below leave one, which keeps the editor pointer valid for the type checks.
  EXPECT_EQ(Query<IPlugView>(finder), view);
  view->release();
  finder->release();
  auto* editor = static_cast<MAudioPluginVST3Adapter::MEditor*>(view);
  EXPECT_STREQ(editor->isA(), "MEditor");
  // The second argument decides whether base classes are asked too, so the same name is true with
  // it and false without.
  EXPECT_TRUE(editor->isTypeOf("CPluginView", true));
  EXPECT_FALSE(editor->isTypeOf("CPluginView", false));
  // The view's last release takes it off the adapter.
  view->release();
  view = nullptr;
  EXPECT_EQ(adapter->GetEditorView(), nullptr);
}

TEST_F(VST3Editor, OnlyAnX11WindowIdIsEmbedded) {
  ASSERT_NE(Create(), nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  // "X11EmbedWindowId" differs from the supported name only in its last letter's case, so the
  // comparison has to be exact.
  for (const char* type : {"NSView", "HWND", "X11EmbedWindowId", ""})
    EXPECT_EQ(view->isPlatformTypeSupported(type), kResultFalse) << type;
  EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kResultFalse);

  EXPECT_EQ(view->attached(&m_Parent, "NSView"), kResultFalse);
  ASSERT_NE(plugin->GetEditorWindow(), nullptr) << "the window is made before the type is read";
  // The refused attach leaves a window object that has no system window and is not counted as
  // displayed, so the next attach with the right type can still use it.
  EXPECT_FALSE(Window().HasControlFlag(MControlFlag::kSystemWindowCreated));
  EXPECT_EQ(plugin->m_SharedWindow->m_WindowDisplayed, 0);

  ASSERT_EQ(view->attached(&m_Parent, kPlatformTypeX11EmbedWindowID), kResultOk);
  ASSERT_NE(m_System.GetViewRecord(Window()), nullptr);
  EXPECT_EQ(m_System.GetViewRecord(Window())->superview, &m_Parent) << "the host's handle is the parent";
  EXPECT_TRUE(Window().HasControlFlag(MControlFlag::kEmbedded));
  EXPECT_TRUE(Window().HasControlFlag(MControlFlag::kVisible));
  EXPECT_EQ(plugin->m_SharedWindow->m_WindowDisplayed, 1);
}

TEST_F(VST3Editor, RemovedHidesAndKeepsTheWindowForTheNextAttach) {
  Attach();
  MControl* window = &Window();
  // The answer is kResultFalse even though the work is done: the system view is gone and the
  // display count is back at 0, while the window object stays.
  EXPECT_EQ(view->removed(), kResultFalse);
  EXPECT_EQ(plugin->GetEditorWindow(), window);
  EXPECT_EQ(m_System.GetViewRecord(*window), nullptr);
  EXPECT_FALSE(window->HasControlFlag(MControlFlag::kVisible));
  EXPECT_EQ(plugin->m_SharedWindow->m_WindowDisplayed, 0);

  // A second address shows that the kept window gets the new parent and not the one from the first
  // attach.
  int second = 0;
  ASSERT_EQ(view->attached(&second, kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(plugin->GetEditorWindow(), window);
  ASSERT_NE(m_System.GetViewRecord(*window), nullptr);
  EXPECT_EQ(m_System.GetViewRecord(*window)->superview, &second);
}

TEST_F(VST3Editor, SizesGoToPointsAndBackAtFactorTwo) {
  m_System.m_Factor = 2.0;
  Attach();
  ASSERT_EQ(Window().GetEffectiveSize(), Size(800, 600));
  // The sevens show that getSize writes all four sides, including the zeros at left and top.
  ViewRect rect{7, 7, 7, 7};
  EXPECT_EQ(view->getSize(&rect), kResultOk);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 400);
  EXPECT_EQ(rect.bottom, 300);

  ViewRect host{0, 0, 500, 400};
  // The size is applied despite the kResultFalse: 500 by 400 points times 2 are 1000 by 800
  // pixels.
  EXPECT_EQ(view->onSize(&host), kResultFalse);
  EXPECT_EQ(Window().GetEffectiveSize(), Size(1000, 800));
  EXPECT_TRUE(m_Frame.m_Resizes.empty()) << "the host's own size is not sent back";

  // A side below 5 points is reported as 0: 8 pixels are 4 points.
  Window().SetSize({1000, 8});
  EXPECT_EQ(view->getSize(&rect), kResultOk);
  EXPECT_EQ(rect.right, 500);
  EXPECT_EQ(rect.bottom, 0);

  // Not displayed: the host's size is not applied.
  view->removed();
  ViewRect later{0, 0, 100, 100};
  EXPECT_EQ(view->onSize(&later), kResultFalse);
  EXPECT_EQ(Window().GetEffectiveSize(), Size(1000, 8));
}

TEST_F(VST3Editor, SizeConstraintRaisesTheRequestToTheMinimumInPoints) {
  m_System.m_Factor = 2.0;
  ASSERT_NE(Create(), nullptr);
  ViewRect rect{0, 0, 10, 10};
  ASSERT_EQ(view->checkSizeConstraint(&rect), kResultFalse) << "no window yet";
  ASSERT_EQ(view->attached(&m_Parent, kPlatformTypeX11EmbedWindowID), kResultOk);
  // In pixels, so at factor 2 the host has to allow at least 150 by 100 points.
  Window().m_MinimalSize = {300, 200};
  // The request is 30 by 30 points and too small both ways. Only right and bottom are moved, so
  // the rectangle keeps its origin at 20, 30.
  rect = {20, 30, 50, 60};
  EXPECT_EQ(view->checkSizeConstraint(&rect), kResultOk);
  EXPECT_EQ(rect.left, 20);
  EXPECT_EQ(rect.top, 30);
  EXPECT_EQ(rect.right, 20 + 150);
  EXPECT_EQ(rect.bottom, 30 + 100);
  rect = {0, 0, 640, 480};
  EXPECT_EQ(view->checkSizeConstraint(&rect), kResultOk);
  EXPECT_EQ(rect.right, 640) << "a larger request stands";
  EXPECT_EQ(rect.bottom, 480);
  // The view answers no here even though the window itself carries both resizable flags.
  EXPECT_EQ(view->canResize(), kResultFalse);
}

TEST_F(VST3Editor, SizeRequestsReachTheFrameOnlyWhenItCanTakeThem) {
  m_System.m_Factor = 2.0;
  ASSERT_NE(Create(), nullptr);
  EXPECT_FALSE(adapter->ChangeEditorSize({640, 480})) << "no window";
  ASSERT_EQ(view->attached(&m_Parent, kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_FALSE(adapter->ChangeEditorSize({640, 480})) << "no frame";

  view->setFrame(&m_Frame);
  // During attached the guard is held: nothing goes to the host.
  adapter->m_EditorResizeGuard.store(1);
  EXPECT_FALSE(adapter->ChangeEditorSize({640, 480}));
  adapter->m_EditorResizeGuard.store(0);
  EXPECT_TRUE(m_Frame.m_Resizes.empty());

  // The frame applies the size at once through onSize: the window's reaction to its new size
  // (a second request inside resizeView) is answered true and not sent again.
  EXPECT_TRUE(adapter->ChangeEditorSize({640, 480}));
  ASSERT_EQ(m_Frame.m_Resizes.size(), 1u);
  EXPECT_EQ(m_Frame.m_Resizes[0].right, 320);
  EXPECT_EQ(m_Frame.m_Resizes[0].bottom, 240);
  // The full way round: 640 by 480 pixels go to the frame as 320 by 240 points, and onSize turns
  // them back into the same pixels.
  EXPECT_EQ(Window().GetEffectiveSize(), Size(640, 480));
  // The guard has to be free again after the exchange, otherwise each later request would be held
  // back.
  EXPECT_EQ(adapter->m_EditorResizeGuard.load(), 0);
}

TEST_F(VST3Editor, TheWindowsOwnSizeChangeInsideTheFramesResizeIsNotSentTwice) {
  Attach();
  // The frame's resizeView asks the adapter again, as the window's reaction to onSize would.
  int inner = 0;
  bool innerAnswer = false;
  m_Frame.m_ApplyResize = false;
  struct Frame final : IPlugFrame {
    tresult queryInterface(const TUID, void** obj) override {
      *obj = nullptr;
      return kNoInterface;
    }
    // The frame lives on the test's stack, so references are not counted and release must never
    // delete it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult resizeView(IPlugView*, ViewRect*) override {
      // If the inner request reached the frame, resizeView would be entered again and the count
      // would go past 1. The inner size differs from the outer one, so it is not held back merely
      // for being equal.
      ++*calls;
      *answer = adapter->ChangeEditorSize({123, 45});
      return kResultOk;
    }
    // Handed in as pointers, because a local class cannot use the local variables or the members
    // of the test around it.
    MAudioPluginVST3Adapter* adapter;
    int* calls;
    bool* answer;
  } frame;
  frame.adapter = adapter;
  frame.calls = &inner;
  frame.answer = &innerAnswer;
  view->setFrame(&frame);
  EXPECT_TRUE(adapter->ChangeEditorSize({640, 480}));
  EXPECT_EQ(inner, 1) << "no second request";
  EXPECT_TRUE(innerAnswer);
  // The frame ends with this test's body, but the view lives until TearDown, so the pointer is
  // taken away first.
  view->setFrame(nullptr);
}

TEST_F(VST3Editor, TheFrameAndItsRunLoopAreLetGoOfWhenRemovedOrGone) {
  Attach();
  EXPECT_EQ(adapter->GetPlugFrame(), &m_Frame);
  EXPECT_EQ(view->removed(), kResultFalse);
  EXPECT_EQ(adapter->GetPlugFrame(), nullptr);
  EXPECT_TRUE(m_Frame.m_Handlers.empty());
  EXPECT_TRUE(m_Frame.m_Timers.empty());
  // From here on the frame counts each call it gets, as if the host had destroyed it. The count
  // must stay 0 even when a size request is made.
  m_Frame.m_Dead = true;
  EXPECT_FALSE(adapter->ChangeEditorSize({640, 480}));
  EXPECT_EQ(m_Frame.m_CallsAfterDeath, 0);

  // The same once the view goes while attached.
  m_Frame.m_Dead = false;
  // removed let go of the frame, so it has to be set again before the second attach.
  view->setFrame(&m_Frame);
  ASSERT_EQ(view->attached(&m_Parent, kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(adapter->GetPlugFrame(), &m_Frame);
  // Released without a call to removed first: the view's end alone must unregister the handlers
  // and timers and take the frame off the adapter.
  view->release();
  view = nullptr;
  m_Frame.m_Dead = true;
  EXPECT_EQ(adapter->GetPlugFrame(), nullptr);
  EXPECT_FALSE(adapter->ChangeEditorSize({640, 480}));
  EXPECT_EQ(m_Frame.m_CallsAfterDeath, 0);
  EXPECT_TRUE(m_Frame.m_Handlers.empty());
  EXPECT_TRUE(m_Frame.m_Timers.empty());
}

TEST_F(VST3Editor, AnOlderViewGoingLeavesTheNewerViewsFrame) {
  IPlugView* older = adapter->createView("editor");
  ASSERT_NE(Create(), nullptr);
  PlugFrame olderFrame;
  older->setFrame(&olderFrame);
  view->setFrame(&m_Frame);
  // The adapter refers to the newest view. The older one's end may clear the frame and view only
  // if they are its own, which they no longer are.
  older->release();
  EXPECT_EQ(adapter->GetPlugFrame(), &m_Frame);
  EXPECT_EQ(adapter->GetEditorView(), static_cast<MAudioPluginVST3Adapter::MEditor*>(view));
}

TEST_F(VST3Editor, AViewThatOutlivesItsAdapterAnswersNothing) {
  Attach();
  // Adding one reference and releasing one leaves the count at 1; in effect the reference moves
  // from the fixture to kept, so TearDown does not touch the view.
  view->addRef();
  IPlugView* kept = view;
  view->release();
  view = nullptr;
  adapter->terminate();
  adapter->release();
  adapter = nullptr;
  EXPECT_TRUE(m_Frame.m_Handlers.empty());
  ViewRect rect{1, 2, 3, 4};
  // Without an adapter getSize still answers kResultOk but leaves the rectangle as it was, so
  // right is still 3.
  EXPECT_EQ(kept->getSize(&rect), kResultOk);
  EXPECT_EQ(rect.right, 3);
  EXPECT_EQ(kept->attached(&m_Parent, kPlatformTypeX11EmbedWindowID), kResultFalse);
  EXPECT_EQ(kept->removed(), kResultFalse);
  kept->release();
}

TEST_F(VST3Editor, FindParameterAnswersTheBoundControlsParameterOnly) {
  Attach();
  IParameterFinder* finder = Query<IParameterFinder>(view);
  ASSERT_NE(finder, nullptr);
  // 99 is no parameter's id. Reset before the misses, it shows that a failed search leaves the
  // caller's value alone.
  ParamID id = 99;
  EXPECT_EQ(finder->findParameter(20, 20, &id), kResultOk);
  EXPECT_EQ(id, 0u);
  id = 99;
  EXPECT_EQ(finder->findParameter(110, 20, &id), kResultFalse) << "a control without a parameter";
  EXPECT_EQ(finder->findParameter(400, 400, &id), kResultFalse) << "the window itself";
  EXPECT_EQ(id, 99u);
  // The point is on the knob, so only the null result pointer can be the reason for the refusal.
  EXPECT_EQ(finder->findParameter(20, 20, nullptr), kResultFalse);
  finder->release();
}

// ---- The host's context menu ---------------------------------------------------------------

struct MenuCase {
  int32_t kind;
  uint8_t keys;
  // The value MWindows::RightClickDefault has during the case. With it off, a plain right click
  // opens the host's menu and Command keeps it closed; with it on, a plain right click does not
  // open it and Shift does.
  bool rightClickDefault;
  bool opens;
};

class VST3EditorMenu : public VST3Editor, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(VST3EditorMenu, OpensForTheClicksTheSettingChooses) {
  const MenuCase c = GetParam();
  const bool saved = MWindows::RightClickDefault;
  MWindows::RightClickDefault = c.rightClickDefault;
  Attach();
  MSystemEventParams event;
  event.m_Kind = c.kind;
  event.m_KeyState = c.keys;
  event.m_X = 12;
  event.m_Y = 34;
  Touch(0, event);
  // The setting is shared by the whole process, so it is put back right after the click, before a
  // failing check could leave the test early.
  MWindows::RightClickDefault = saved;
  EXPECT_EQ(m_Handler.m_Requests.size(), c.opens ? 1u : 0u);
  // An event that opened the menu is marked consumed; any other keeps its kind, so the editor can
  // still handle it.
  EXPECT_EQ(event.m_Kind, c.opens ? MSystemEventParams::kConsumed : c.kind);
  if (!c.opens) return;
  EXPECT_EQ(m_Handler.m_Requests[0].first, view);
  EXPECT_EQ(m_Handler.m_Requests[0].second, 0u);
  ASSERT_EQ(m_Handler.m_Menu.m_Popups.size(), 1u);
  EXPECT_EQ(m_Handler.m_Menu.m_Popups[0], std::make_pair(12, 34));
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, VST3EditorMenu,
    ::testing::Values(MenuCase{MSystemEventParams::kMiddleButtonDown, 0, false, true},
                      MenuCase{MSystemEventParams::kRightButtonDown, 0, false, true},
                      MenuCase{MSystemEventParams::kRightButtonDown, MSystemEventParams::kCommandKey, false, false},
                      MenuCase{MSystemEventParams::kRightButtonDown, MSystemEventParams::kShiftKey, true, true},
                      MenuCase{MSystemEventParams::kRightButtonDown, 0, true, false},
                      MenuCase{MSystemEventParams::kButtonPress, 0, false, false},
                      MenuCase{MSystemEventParams::kButtonRelease, 0, false, false}));

TEST_F(VST3Editor, MenuHoldsThePluginsEntriesAndChoosingCarriesThemOut) {
  Attach();
  MSystemEventParams event;
  event.m_Kind = MSystemEventParams::kMiddleButtonDown;
  Touch(0, event);
  const ContextMenu& menu = m_Handler.m_Menu;
  // The expected entries come from the plug-in's own list, so the test compares counts without
  // fixing how many entries the engine adds.
  MList<MAudioPlugin::MPluginMenuItem, 0> expected;
  plugin->GetParameterRClickMenu(0, expected);
  ASSERT_EQ(menu.m_Items.size(), static_cast<size_t>(expected.GetCount()));
  ASSERT_GE(menu.m_Items.size(), 1u);
  EXPECT_EQ(menu.Name(0), u"Default value");
  EXPECT_EQ(menu.m_Items[0].item.tag, MAudioPlugin::kParameterMenuDefault);
  EXPECT_EQ(menu.m_Items[0].item.flags, 0);
  ASSERT_NE(menu.m_Items[0].target, nullptr);

  // Choosing the default entry resets the parameter.
  plugin->m_Gain.SetParameterEdited(0.9);
  // The click is long over when the entry is chosen, so the target has to do its work without the
  // event that opened the menu.
  EXPECT_EQ(m_Handler.m_Menu.Choose(0), kResultOk);
  EXPECT_NEAR(plugin->m_Gain.GetParameterEdited(), plugin->m_Gain.GetParameterDefaultValue(), 1e-9);
  auto* target = static_cast<MAudioPluginVST3Adapter::MPluginContextMenuTarget*>(menu.m_Items[0].target);
  EXPECT_STREQ(target->isA(), "MPluginContextMenuTarget");
  EXPECT_TRUE(target->isTypeOf("FObject", true));
  IContextMenuTarget* face = Query<IContextMenuTarget>(menu.m_Items[0].target);
  EXPECT_EQ(face, target);
  face->release();
}

// The help box runs a modal loop: chosen from the host's own menu it opens once the host's
// call has returned (at the message thread's next pass), so the host's thread never waits in
// it.
TEST_F(VST3Editor, HelpChosenFromTheHostsMenuOpensAfterTheHostsCallReturns) {
  // Static because the hook's lambda captures nothing and can only reach a static variable. It is
  // set to 0 again for runs that repeat the test in one process.
  static int shown = 0;
  shown = 0;
  // The hook takes the place of the real box, so no modal loop runs and the count tells when it
  // would have opened.
  const MShowInfoHook previous = SetShowInfoHook([](MControl&, const MContent&, const MStringT<60>&) { ++shown; });
  // The help text has to be there before the click: it is what adds the second entry to the menu.
  plugin->m_Gain.SetHelp(MStringT<60>("How loud it is."));
  Attach();
  MSystemEventParams event;
  event.m_Kind = MSystemEventParams::kMiddleButtonDown;
  Touch(0, event);
  const ContextMenu& menu = m_Handler.m_Menu;
  ASSERT_EQ(menu.m_Items.size(), 2u);
  EXPECT_EQ(menu.Name(1), u"Help");
  EXPECT_EQ(m_Handler.m_Menu.Choose(1), kResultOk);
  EXPECT_EQ(shown, 0) << "the box opened inside the host's call";
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(shown, 1);
  // A second pass shows that the queued request was carried out once and then dropped.
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(shown, 1);
  SetShowInfoHook(previous);
}

TEST_F(VST3Editor, SeparatorsAndLongTextsAreShapedForTheHost) {
  // Set before the click, since the menu's entries are gathered when it opens.
  plugin->m_ExtraEntries = true;
  Attach();
  MSystemEventParams event;
  event.m_Kind = MSystemEventParams::kMiddleButtonDown;
  Touch(0, event);
  const ContextMenu& menu = m_Handler.m_Menu;
  ASSERT_GE(menu.m_Items.size(), 3u);
  const auto& separator = menu.m_Items[menu.m_Items.size() - 2].item;
  EXPECT_EQ(separator.flags, IContextMenuItem::kIsSeparator);
  EXPECT_EQ(separator.name[0], 0);
  const auto& longOne = menu.m_Items.back().item;
  EXPECT_EQ(longOne.flags, 0);
  EXPECT_EQ(longOne.tag, 77);
  // A VST3 String128 has room for 128 units, one of them the terminator, so 127 of the 200
  // characters remain.
  EXPECT_EQ(std::u16string(longOne.name), std::u16string(127, u'x'));
}

TEST_F(VST3Editor, NoHostMenuUnderBitwigWithoutHandler3OrOutsideThePublishedParameters) {
  Attach();
  // Returns the event's kind after the click. If it is still the middle button, the adapter opened
  // no menu and left the event to the editor.
  auto click = [&](int index) {
    MSystemEventParams event;
    event.m_Kind = MSystemEventParams::kMiddleButtonDown;
    Touch(index, event);
    return event.m_Kind;
  };
  EXPECT_EQ(click(1), MSystemEventParams::kMiddleButtonDown);
  EXPECT_EQ(click(-1), MSystemEventParams::kMiddleButtonDown);
  m_Handler.m_GivesMenu = false;
  EXPECT_EQ(click(0), MSystemEventParams::kMiddleButtonDown) << "the host gave no menu";
  m_Handler.m_GivesMenu = true;
  // Emptied so that the checks below count only requests made from here on.
  m_Handler.m_Requests.clear();

  adapter->m_HostInfo.m_HostName = MStringT<60>("Bitwig Studio");
  EXPECT_EQ(click(0), MSystemEventParams::kMiddleButtonDown);
  EXPECT_TRUE(m_Handler.m_Requests.empty());
  // The name is changed back so that the next refusal can only come from the handler and not from
  // the host's name.
  adapter->m_HostInfo.m_HostName = MStringT<60>("Glarvex Test Host");

  // A handler without IComponentHandler3.
  ComponentHandler plain;
  adapter->setComponentHandler(&plain);
  EXPECT_EQ(click(0), MSystemEventParams::kMiddleButtonDown);
  // The plain handler is a local of this test, while the adapter lives until TearDown, so the
  // adapter must let go of it here.
  adapter->setComponentHandler(nullptr);
  EXPECT_TRUE(m_Handler.m_Requests.empty());
}

}  // namespace
