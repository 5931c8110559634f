// The plug-in window and its life: what the base makes for an editor, the keyboard switch
// for hosts that take keystrokes from plug-in views, the GUI heartbeat, sizes reported to
// the host; the editor opened and closed in a host adapter's order, its size from the
// stored editor size, the GUI refresh, the destruction of the editor's contents; and the
// context menu of a parameter's control.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RoadFixture.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MSTML.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/dialogs/MShowDetails.h"
#include "gui/dialogs/MShowInfo.h"
#include "gui/lists/MMenu.h"
#include "gui/meters/MTuner.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MBuffer.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "modulation/MMultiParameter.h"
#include "platform/appkit/Alert.h"
#include "platform/mach/ThreadPort.h"
#include "platform/runloop/RunLoop.h"
#include "plugin/MCustomPluginData.h"
#include "plugin/MPluginWindow.h"
#include "styles/MPlainStyle.h"

namespace {
using namespace road_test;
using Size = MVector2DT<int>;

std::string Text(const MStringT<60>& s) {
  MBuffer b = s.GetUTF8(1);
  return reinterpret_cast<const char*>(b.m_Data);
}

// A host face that records the editor sizes it is told.
class SizeHost : public Host {
 public:
  bool ChangeEditorSize(MVector2DT<int> size) override {
    m_Sizes.push_back(size);
    return true;
  }
  std::vector<MVector2DT<int>> m_Sizes;
};

// A style whose resize factor the tests choose.
struct ScaledStyle : MPlainStyle {
  double GetResizeFactor() override { return m_Factor; }
  double m_Factor = 1.0;
};

// Counts the windows deleted.
int g_WindowsDeleted = 0;
struct CountedWindow : MAudioPlugin::MPluginWindow {
  using MPluginWindow::MPluginWindow;
  ~CountedWindow() override { ++g_WindowsDeleted; }
};

// A lock that is never granted.
struct RefusingLock : MSynchronizer {
  bool Enter(bool, int, bool) override { return false; }
  void Exit(int) override {}
};

// A plug-in with a GUI that may be switched off, an editor that may fail to build and a
// knob in it, counting the editor timer, the editor re-initialisations ProcessUpdate carries
// out, the pop-ups closed and what the GUI refresh sees of the window. Two more parameters
// beside the pass-through's one.
struct Editor : PassThrough {
  Editor() {
    m_Second.Initialize(this, "p1", "", "The second one.");
    m_Third.Initialize(this, "p2", "", "");
  }
  bool InitializeMWindows() override { return m_HasGui; }
  MPluginWindow* CreatePluginWindowObject(MControl& parent, const MStringT<60>& name) override {
    ++m_Made;
    auto* window = new CountedWindow(parent, name, *this);
    if (m_BuildFails) {
      delete window;
      throw MException(MStringT<60>(), MStringT<60>("Could not find required attribute (pos)."));
    }
    // A resizable editor, as one whose size the state keeps is.
    window->SetControlFlag(MControlFlag::kFitFixedDimensions, false);
    window->SetControlFlag(MControlFlag::kResizableX, true);
    window->SetControlFlag(MControlFlag::kResizableY, true);
    m_Knob = new MControl(*window, "Knob");
    m_Knob->m_Size = {40, 40};
    return window;
  }
  void OnTimer() override {
    ++m_Ticks;
    PassThrough::OnTimer();
  }
  void InitializeEditor() override { ++m_Initialised; }
  void CloseEditorPopups() override { ++m_PopupsClosed; }
  void PrepareGUI() override {
    MControl* knob = m_PluginWindow ? m_PluginWindow->FindChild(MStringT<60>("Knob")) : nullptr;
    if (!knob) return;
    knob->Invalidate();
    m_RefreshAskedRepaint = m_PluginWindow->m_InvalidationState != 0;
  }
  // The engine's own answer, which this plug-in overrides.
  bool BaseRClick(int index, MControl& control) { return MAudioPluginBase::ProcessParameterRClick(index, control); }
  RatioParameter m_Second;
  RatioParameter m_Third;
  bool m_HasGui = true;
  bool m_BuildFails = false;
  MControl* m_Knob = nullptr;  // borrowed: in the last window made
  int m_Made = 0;
  int m_Ticks = 0;
  int m_Initialised = 0;
  int m_PopupsClosed = 0;
  bool m_RefreshAskedRepaint = false;
};

// A plug-in behind a host face at 48 kHz, in a window module with a scaled style, on a
// headless screen of 1920 x 1080 points whose DPI factor a test may change. Nothing runs
// the real loop: the heartbeat is run by hand.
class PluginWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    StartScreen(1.0);
    keyboard = MWindows::EnablePluginKeyboardInput;
    m_Module.SetDefaultStyle(&m_Style);
    host->SetPlugin(*plugin, "VST3");
    host->SetSampleRate(48000);
    host->SetChannels(2, 2);
    host->Setup(false);
    plugin->m_WindowsModule = &m_Module;
    plugin->m_EditorWidth = 400;
    plugin->m_EditorHeight = 300;
    g_WindowsDeleted = 0;
  }
  void TearDown() override {
    if (plugin->m_PluginWindow == window.get()) plugin->m_PluginWindow = nullptr;
    window.reset();
    host.reset();  // the plug-in goes with its editor
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::EnablePluginKeyboardInput = keyboard;
    MWindows::ReleaseReference();
  }
  void StartScreen(double scale) {
    MWindows::Instance->Finish();
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = {0, 0, 1920, 1080};
    screen.m_VisibleFrame = {0, 0, 1920, 1080};
    screen.m_BackingScale = scale;
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
  }
  // A window the test owns, made as the base makes it.
  MAudioPlugin::MPluginWindow& Open() {
    window.reset(plugin->MAudioPlugin::CreatePluginWindowObject(parent, "Glarvex"));
    plugin->m_PluginWindow = window.get();
    return *window;
  }
  // What a VST3 view's attached does for a host view.
  void Attach(int& view) {
    ASSERT_TRUE(plugin->CreatePluginWindow());
    plugin->CreatePluginSystemWindow(0);
    plugin->m_PluginWindow->SetSystemParent(&view, &view);
    plugin->SetPluginWindowDisplayed(1);
    plugin->ActualisePluginWindowSize(1);
    plugin->m_PluginWindow->Show();
  }
  static void Tick() { MWindows::Instance->OnTimer(); }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  ScaledStyle m_Style;
  MWindowsModule m_Module;
  char keyboard = 0;
  MControl parent;
  std::unique_ptr<SizeHost> host = std::make_unique<SizeHost>();
  Editor* plugin = new Editor();  // owned by the host face
  std::unique_ptr<MAudioPlugin::MPluginWindow> window;
};

TEST_F(PluginWindow, BaseMakesAPlainWindowControlOnTheParent) {
  MAudioPlugin::MPluginWindow& w = Open();
  EXPECT_EQ(w.GetParent(), &parent);
  ASSERT_EQ(parent.GetChildCount(), 1);
  EXPECT_EQ(parent.GetChild(0), &w);
  EXPECT_EQ(Text(w.GetID()), "Glarvex");
  EXPECT_EQ(&w.GetPlugin(), plugin);
  EXPECT_EQ(w.m_ControlType, MControlType::Window);
  EXPECT_TRUE(w.HasControlFlag(MControlFlag::kModuleTitle));
  EXPECT_EQ(w.GetLastReportedSize(), (MVector2DT<int>{0, 0}));
  plugin->m_PluginWindow = nullptr;
  window.reset();
  EXPECT_EQ(parent.GetChildCount(), 0) << "the caller's delete takes it off the parent";
}

TEST_F(PluginWindow, OnlyAHostWhoseFirstWordIsReasonSwitchesKeyboardInputOff) {
  struct Case {
    const char* hostName;
    bool bound;  // the plug-in has a host face
    char keyboard;
  };
  const Case cases[] = {
      {"Reason", true, 0},     {"Reason 12", true, 0},  {"Reason\t12", true, 0}, {"Rea", true, 1},
      {"Reas", true, 1},       {"", true, 1},           {"Reaper", true, 1},     {"Reasonable", true, 1},
      {"reason", true, 1},     {"Reasox", true, 1},     {"Other host", true, 1}, {"Reason", false, 1},
  };
  for (const Case& c : cases) {
    MWindows::EnablePluginKeyboardInput = 1;
    host->m_HostInfo.m_HostName = c.hostName;
    MAudioPluginInterface* face = plugin->m_HostInterface;
    if (!c.bound) plugin->m_HostInterface = nullptr;
    Open();
    plugin->m_HostInterface = face;
    EXPECT_EQ(MWindows::EnablePluginKeyboardInput, c.keyboard) << '"' << c.hostName << '"' << c.bound;
  }
}

TEST_F(PluginWindow, ModuleWindowReadsTheRootsHostName) {
  Editor module;
  module.m_Parent = plugin;
  module.m_HostInterface = host.get();  // only the host-face test; the name comes from the root
  MAudioPluginHostInfo own;
  own.m_HostName = "Other host";
  module.m_HostInfo = &own;
  host->m_HostInfo.m_HostName = "Reason";
  MWindows::EnablePluginKeyboardInput = 1;
  MAudioPlugin::MPluginWindow w(parent, "Module", module);
  EXPECT_EQ(MWindows::EnablePluginKeyboardInput, 0);
  module.m_HostInterface = nullptr;
}

TEST_F(PluginWindow, HeartbeatRunsThePluginsEditorTimer) {
  Open();
  plugin->m_EditorRequests = MAudioPlugin::kEditorReinitialise;
  Tick();
  EXPECT_EQ(plugin->m_Ticks, 1);
  EXPECT_EQ(plugin->m_Initialised, 0) << "not displayed: no update";
  plugin->m_SharedWindow->m_WindowDisplayed = 1;
  Tick();
  EXPECT_EQ(plugin->m_Ticks, 2);
  EXPECT_EQ(plugin->m_Initialised, 1);
  plugin->m_SharedWindow->m_WindowDisplayed = 0;

  // Deleted, the window has left the heartbeat: the next tick reaches nothing.
  plugin->m_PluginWindow = nullptr;
  window.reset();
  Tick();
  EXPECT_EQ(plugin->m_Ticks, 2);
}

TEST_F(PluginWindow, ChangedSizesReachTheHostOnce) {
  MAudioPlugin::MPluginWindow& w = Open();
  w.AfterChangeSize({0, 0}, {0, 0});
  EXPECT_TRUE(host->m_Sizes.empty()) << "(0, 0) is what the window starts from";
  w.AfterChangeSize({0, 0}, {640, 480});
  w.AfterChangeSize({0, 0}, {640, 480});
  w.AfterChangeSize({640, 480}, {800, 480});
  ASSERT_EQ(host->m_Sizes.size(), 2u);
  EXPECT_EQ(host->m_Sizes[0], (MVector2DT<int>{640, 480}));
  EXPECT_EQ(host->m_Sizes[1], (MVector2DT<int>{800, 480}));

  // Without a host face the size is still recorded, so the host is not told it later.
  plugin->m_HostInterface = nullptr;
  w.AfterChangeSize({800, 480}, {320, 200});
  plugin->m_HostInterface = host.get();
  EXPECT_EQ(w.GetLastReportedSize(), (MVector2DT<int>{320, 200}));
  w.AfterChangeSize({320, 200}, {320, 200});
  EXPECT_EQ(host->m_Sizes.size(), 2u);
}

// ---- The lifecycle in a host adapter's order ---------------------------------------------

TEST_F(PluginWindow, OpeningMakesTheWindowOnceAndClosingOnlyTakesItsSystemWindow) {
  int firstView = 0, secondView = 0;
  Attach(firstView);
  MAudioPlugin::MPluginWindow* w = plugin->m_PluginWindow;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(plugin->m_Made, 1);
  EXPECT_TRUE(w->IsTopLevel()) << "below the module's root control: a window of its own";
  EXPECT_TRUE(w->HasControlFlag(MControlFlag::kSystemWindowCreated));
  EXPECT_TRUE(w->HasControlFlag(MControlFlag::kViewOnly)) << "a view for the host's view";
  EXPECT_TRUE(w->HasControlFlag(MControlFlag::kEmbedded));
  ASSERT_NE(m_System.GetViewRecord(*w), nullptr);
  EXPECT_EQ(m_System.GetViewRecord(*w)->superview, &firstView);
  EXPECT_TRUE(w->HasControlFlag(MControlFlag::kVisible));
  EXPECT_EQ(plugin->m_SharedWindow->m_WindowDisplayed, 1);
  // The set-up: no closing by Escape, no centring, no state file; help of its own; focus.
  EXPECT_FALSE(w->HasControlFlag(MControlFlag::kCloseOnEscape));
  EXPECT_FALSE(w->HasControlFlag(MControlFlag::kMoveToScreenCenter));
  EXPECT_FALSE(w->HasControlFlag(MControlFlag::kAutoSaveState));
  EXPECT_TRUE(w->m_ShowHelp);
  EXPECT_EQ(m_Module.GetStyleSettingsSource(), 1) << "the module keeps its own style settings";
  EXPECT_EQ(w->GetEffectiveSize(), Size(400, 300)) << "the stored editor size";

  // A second request (a host's getSize) changes nothing.
  const int initialised = w->GetInitializeCount();
  EXPECT_TRUE(plugin->CreatePluginWindow());
  EXPECT_EQ(plugin->m_PluginWindow, w);
  EXPECT_EQ(plugin->m_Made, 1);
  EXPECT_EQ(w->GetInitializeCount(), initialised);

  // removed: hidden, without its system window; the window and its controls stay.
  plugin->SetPluginWindowDisplayed(0);
  EXPECT_EQ(plugin->m_PluginWindow, w);
  EXPECT_EQ(plugin->m_SharedWindow->m_WindowDisplayed, 0);
  EXPECT_EQ(plugin->m_PopupsClosed, 1);
  EXPECT_FALSE(w->HasControlFlag(MControlFlag::kSystemWindowCreated));
  EXPECT_FALSE(w->HasControlFlag(MControlFlag::kVisible));
  EXPECT_EQ(m_System.GetViewRecord(*w), nullptr);
  EXPECT_EQ(w->GetChildCount(), 1);
  EXPECT_EQ(g_WindowsDeleted, 0);

  // attached again: the same window in a new system window.
  Attach(secondView);
  EXPECT_EQ(plugin->m_PluginWindow, w);
  EXPECT_EQ(plugin->m_Made, 1);
  EXPECT_EQ(w->GetChildCount(), 1);
  ASSERT_NE(m_System.GetViewRecord(*w), nullptr);
  EXPECT_EQ(m_System.GetViewRecord(*w)->superview, &secondView);
  EXPECT_EQ(plugin->m_SharedWindow->m_WindowDisplayed, 1);

  // A second system window request leaves the one it has.
  appkit::View* view = m_System.GetViewRecord(*w);
  plugin->CreatePluginSystemWindow(0);
  EXPECT_EQ(m_System.GetViewRecord(*w), view);

  // The plug-in's destruction deletes the window.
  plugin->DestroyPluginWindow();
  EXPECT_EQ(plugin->m_PluginWindow, nullptr);
  EXPECT_EQ(g_WindowsDeleted, 1);
}

TEST_F(PluginWindow, FailuresLeaveNoWindowAndShowNothing) {
  static int boxes;
  boxes = 0;
  const PlatformAlertHook previousAlert = PlatformSetAlertHook([](const char*, const char*, int) {
    ++boxes;
    return 0;
  });
  const MShowInfoHook previousInfo = SetShowInfoHook([](MControl&, const MContent&, const MStringT<60>&) { ++boxes; });
  const MModalTextHook previousText = MSetModalTextHook([](const MModalText&) { ++boxes; });

  plugin->m_HasGui = false;
  EXPECT_FALSE(plugin->CreatePluginWindow()) << "no GUI";
  EXPECT_EQ(plugin->m_Made, 0);
  plugin->m_HasGui = true;
  plugin->m_BuildFails = true;
  EXPECT_FALSE(plugin->CreatePluginWindow()) << "the editor could not be built";
  EXPECT_EQ(plugin->m_Made, 1);
  EXPECT_EQ(plugin->m_PluginWindow, nullptr);

  // A plug-in lock that is refused takes the half-made window away again.
  plugin->m_BuildFails = false;
  RefusingLock refusing;
  plugin->m_PluginLock = &refusing;
  EXPECT_FALSE(plugin->CreatePluginWindow());
  EXPECT_EQ(plugin->m_PluginWindow, nullptr);
  EXPECT_EQ(g_WindowsDeleted, 2) << "the editor that failed to build, then the one left without the lock";
  plugin->m_PluginLock = &plugin->m_ParameterLock;
  ASSERT_TRUE(plugin->CreatePluginWindow()) << "the next request builds the window afresh";
  EXPECT_EQ(plugin->m_Made, 3);
  EXPECT_GT(plugin->m_PluginWindow->GetInitializeCount(), 0);

  EXPECT_EQ(boxes, 0);
  PlatformSetAlertHook(previousAlert);
  SetShowInfoHook(previousInfo);
  MSetModalTextHook(previousText);
}

TEST_F(PluginWindow, StoredEditorSizeIsScaledRaisedAndKeptOnTheScreen) {
  struct Case {
    int width, height;
    double factor;
    char atLeastMinimal;
    Size expected;  // (-1, -1): the size stays; a component of 2147483647: the screen's
  };
  const int kScreen = 2147483647;
  const Case cases[] = {
      {200, 100, 1.0, 0, {200, 100}},   // below the minimum, as stored
      {200, 100, 1.0, 1, {300, 200}},   // raised to the minimum
      {1000, 700, 1.5, 1, {1500, 1050}},
      {3, 5, 1.5, 0, {4, 8}},           // 4.5 and 7.5: halves to even
      {2000000000, 700, 1.0, 0, {kScreen, 700}},
      {2000000000, 2000000000, 1.5, 1, {kScreen, kScreen}},
      {0, 700, 1.0, 1, {-1, -1}},       // none stored
      {700, -5, 1.0, 1, {-1, -1}},
  };
  for (double scale : {1.0, 2.0}) {
    StartScreen(scale);
    const MRectT<int> screen = m_System.GetScreenRect(nullptr);
    plugin->m_EditorWidth = 400;
    plugin->m_EditorHeight = 300;
    ASSERT_TRUE(plugin->CreatePluginWindow());
    MAudioPlugin::MPluginWindow& w = *plugin->m_PluginWindow;
    for (const Case& c : cases) {
      w.m_Size = {10, 10};
      w.m_MinimalSize = {300, 200};
      w.SetControlFlag(MControlFlag::kMinimalSizeValid, true);
      m_Style.m_Factor = c.factor;
      plugin->m_EditorWidth = c.width;
      plugin->m_EditorHeight = c.height;
      plugin->m_EditorSizePending = true;
      plugin->ActualisePluginWindowSize(c.atLeastMinimal);
      const bool applies = c.expected.x >= 0;
      Size expected = applies ? c.expected : Size(10, 10);
      if (expected.x == kScreen) expected.x = screen.right - screen.left + 1;
      if (expected.y == kScreen) expected.y = screen.bottom - screen.top + 1;
      SCOPED_TRACE(testing::Message() << scale << ": " << c.width << " x " << c.height << " at " << c.factor);
      EXPECT_EQ(w.m_Size, expected);
      EXPECT_EQ(plugin->m_EditorSizePending, !applies);
      EXPECT_EQ(w.HasControlFlag(MControlFlag::kMinimalSizeValid), !applies) << "the minimal size is due again";
    }
    m_Style.m_Factor = 1.0;
    plugin->DestroyPluginWindow();
  }
  // No window: nothing to size, the size stays pending.
  plugin->m_EditorSizePending = true;
  plugin->ActualisePluginWindowSize(1);
  EXPECT_TRUE(plugin->m_EditorSizePending);
}

TEST_F(PluginWindow, LoadedStateSizesADisplayedWindowOnce) {
  // A state load of the plug-in's own state, with a new editor size pending meanwhile.
  const auto load = [this] {
    MXmlItem tree(MStringT<60>("state"));
    MXmlStore saving(MXmlStore::kSave, &tree);
    plugin->PerformStoreAndUpdate(saving, 1, 1);
    plugin->m_EditorSizePending = true;
    MXmlStore loading(0, &tree);
    plugin->PerformStoreAndUpdate(loading, 1, 1);
  };
  ASSERT_TRUE(plugin->CreatePluginWindow());
  MAudioPlugin::MPluginWindow& w = *plugin->m_PluginWindow;
  plugin->m_EditorWidth = 320;
  plugin->m_EditorHeight = 240;

  // Hidden: the size waits.
  load();
  EXPECT_EQ(w.m_Size, Size(400, 300));
  EXPECT_TRUE(plugin->m_EditorSizePending);

  plugin->m_SharedWindow->m_WindowDisplayed = 1;
  load();
  w.m_MinimalSize = {500, 500};
  EXPECT_EQ(w.m_Size, Size(320, 240));
  EXPECT_FALSE(plugin->m_EditorSizePending);
  w.m_Size = {10, 10};
  plugin->LoadUpdateGUI();
  EXPECT_EQ(w.m_Size, Size(10, 10)) << "taken once";
  // Below the minimum the size is applied as stored.
  plugin->m_EditorSizePending = true;
  plugin->LoadUpdateGUI();
  EXPECT_EQ(w.m_Size, Size(320, 240));

  // Without a window nothing happens either.
  plugin->DestroyPluginWindow();
  load();
  EXPECT_TRUE(plugin->m_EditorSizePending);
  plugin->m_SharedWindow->m_WindowDisplayed = 0;
}

TEST_F(PluginWindow, RefreshAsksForNoRepaintsAndThenInitialisesADisplayedWindow) {
  int view = 0;
  Attach(view);
  MAudioPlugin::MPluginWindow& w = *plugin->m_PluginWindow;
  w.PerformInvalidate();
  plugin->m_Knob->Invalidate();
  ASSERT_NE(w.m_InvalidationState, 0) << "outside the refresh the knob asks for a repaint";
  w.PerformInvalidate();

  const int initialised = w.GetInitializeCount();
  plugin->SetupGUI();
  EXPECT_FALSE(plugin->m_RefreshAskedRepaint);
  EXPECT_TRUE(w.HasControlFlag(MControlFlag::kWindowInitialized)) << "the bit comes back";
  EXPECT_EQ(w.GetInitializeCount(), initialised + 1);

  plugin->SetPluginWindowDisplayed(0);
  plugin->SetupGUI();
  EXPECT_EQ(w.GetInitializeCount(), initialised + 1) << "hidden: not initialised";
}

// Runs a check when the control it listens to is destroyed.
struct DestroyProbe : MEventTarget {
  void OnDestroy(MOnNotifyParams&) {
    ++m_Calls;
    m_PluginLocked = m_Plugin->m_ParameterLock.GetOwner() == PlatformCurrentThreadPort();
    MAudioPlugin::MCustomPluginData& data = *m_Plugin->m_CustomData;
    m_AnalyserLocked = data.m_Lock.GetOwner() == PlatformCurrentThreadPort();
    m_Requested = data.m_AnalyzersRequested;
  }
  MAudioPlugin* m_Plugin = nullptr;
  int m_Calls = 0;
  bool m_PluginLocked = false;
  bool m_AnalyserLocked = false;
  bool m_Requested = true;
};

TEST_F(PluginWindow, DestroyingWithoutAWindowStillDestroysTheEditorsContents) {
  MAudioPlugin::MCustomPluginData& data = plugin->GetOrCreateCustomData();
  data.m_Analyzers[2] = std::make_unique<MSpectralAnalyzerAdvanced>();
  data.m_Tuners[5] = std::make_unique<MPolyTunerViewWithProcessors>();
  data.m_AnalyzersRequested = true;
  DestroyProbe tuner, presets;
  tuner.m_Plugin = presets.m_Plugin = plugin;
  data.m_Tuners[5]->m_OnDestroy.Add(&tuner, &DestroyProbe::OnDestroy);
  plugin->m_CustomPresetWindow = new MWindow(nullptr, "Presets");
  plugin->m_CustomPresetWindow->m_OnDestroy.Add(&presets, &DestroyProbe::OnDestroy);
  ASSERT_GT(plugin->m_MultiParameters.GetCount(), 0);
  MControl knob;
  for (int i = 0; i < plugin->m_MultiParameters.GetCount(); ++i)
    plugin->m_MultiParameters[i]->m_ActiveControls.m_Controls.Add(&knob);

  // Hiding a window that has no system window only clears the flag.
  plugin->m_SharedWindow->m_WindowDisplayed = 1;
  plugin->SetPluginWindowDisplayed(0);
  EXPECT_EQ(plugin->m_SharedWindow->m_WindowDisplayed, 0);
  EXPECT_EQ(plugin->m_PopupsClosed, 0);

  plugin->DestroyPluginWindow();
  EXPECT_EQ(plugin->m_PopupsClosed, 1);
  EXPECT_FALSE(data.m_AnalyzersRequested);
  EXPECT_EQ(data.m_Analyzers[2], nullptr);
  EXPECT_EQ(data.m_Tuners[5], nullptr);
  ASSERT_EQ(tuner.m_Calls, 1);
  EXPECT_TRUE(tuner.m_PluginLocked);
  EXPECT_TRUE(tuner.m_AnalyserLocked) << "the audio thread reads the slots under this lock";
  EXPECT_FALSE(tuner.m_Requested) << "switched off before the slots go";
  EXPECT_EQ(plugin->m_CustomPresetWindow, nullptr);
  ASSERT_EQ(presets.m_Calls, 1);
  EXPECT_TRUE(presets.m_PluginLocked);
  for (int i = 0; i < plugin->m_MultiParameters.GetCount(); ++i)
    EXPECT_EQ(plugin->m_MultiParameters[i]->m_ActiveControls.m_Controls.GetCount(), 0) << i;
  EXPECT_EQ(plugin->m_ParameterLock.GetRecursionCount(), 0) << "every lock is given back";
  EXPECT_EQ(data.m_Lock.GetRecursionCount(), 0);

  // A refused plug-in lock leaves everything where it is.
  data.m_Tuners[5] = std::make_unique<MPolyTunerViewWithProcessors>();
  RefusingLock refusing;
  plugin->m_PluginLock = &refusing;
  plugin->DestroyPluginWindow();
  EXPECT_NE(data.m_Tuners[5], nullptr);
  plugin->m_PluginLock = &plugin->m_ParameterLock;
}

// ---- The parameter context menu -----------------------------------------------------------

std::vector<std::string> g_Rows;
int g_Choice = -1;
int ChooseRow(MMenu& menu, MControl*) {
  g_Rows.clear();
  for (int i = 0; i < menu.GetItemCount(); ++i) {
    const MMenuItem& row = menu.GetMenuItem(i);
    g_Rows.push_back(Text(row.m_Text) + "|" + Text(row.m_Description) + "|" + std::to_string(row.m_Icon) + "|" +
                     std::to_string(row.m_ID));
  }
  return g_Choice;
}

struct Shown {
  MControl* owner;
  std::string caption;
};
std::vector<Shown> g_Shown;
std::vector<std::string> g_HelpTexts;

// Counts the change notifications of a parameter.
struct Notified : MEventTarget {
  void OnEdited(MOnNotifyParams&) { ++m_Count; }
  int m_Count = 0;
};

class ParameterMenu : public PluginWindow {
 protected:
  void SetUp() override {
    PluginWindow::SetUp();
    m_PreviousRun = MMenu::SetRunHook(ChooseRow);
    m_PreviousInfo = SetShowInfoHook([](MControl& owner, const MContent&, const MStringT<60>& caption) {
      g_Shown.push_back({&owner, Text(caption)});
    });
    m_PreviousText = MWindowsModule::SetHelpTextHook(
        [](MSTML&, const MStringT<60>& text) { g_HelpTexts.push_back(Text(text)); });
    g_Shown.clear();
    g_HelpTexts.clear();
    g_Choice = -1;
    for (RatioParameter* p : Ring()) {
      p->m_Edited = p->m_Processing = 0.9;
      p->m_OnEdited.Add(&m_Notified[Position(p)], &Notified::OnEdited);
    }
  }
  void TearDown() override {
    MMenu::SetRunHook(m_PreviousRun);
    SetShowInfoHook(m_PreviousInfo);
    MWindowsModule::SetHelpTextHook(m_PreviousText);
    PluginWindow::TearDown();
  }
  std::vector<RatioParameter*> Ring() { return {&plugin->m_Ratio, &plugin->m_Second, &plugin->m_Third}; }
  int Position(RatioParameter* p) {
    const std::vector<RatioParameter*> ring = Ring();
    return int(std::find(ring.begin(), ring.end(), p) - ring.begin());
  }
  int Index(RatioParameter& p) { return plugin->GetParameterIndex(p); }
  void Link() {
    plugin->m_Ratio.SetNextLinked(&plugin->m_Second);
    plugin->m_Second.SetNextLinked(&plugin->m_Third);
    plugin->m_Third.SetNextLinked(&plugin->m_Ratio);
  }

  MMenu::RunHook m_PreviousRun = nullptr;
  MShowInfoHook m_PreviousInfo = nullptr;
  MWindowsModule::HelpTextHook m_PreviousText = nullptr;
  Notified m_Notified[3];
};

TEST_F(ParameterMenu, EntriesOfferHelpOnlyWhereThereIsAHelpText) {
  const std::string reset = std::to_string(MStdIcon::ParseString(MStringT<60>("reset")));
  const std::string help = std::to_string(MStdIcon::ParseString(MStringT<60>("help")));
  const std::string resetRow = "Default value|Resets the parameter to its default value.|" + reset + "|1";
  const std::string helpRow = "Help|Displays information about the parameter.|" + help + "|4";
  struct Case {
    int index;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {Index(plugin->m_Second), {resetRow, helpRow}},
      {Index(plugin->m_Third), {resetRow}},  // no help text
      {-1, {resetRow, helpRow}},
      {plugin->GetRegistryCount(), {resetRow, helpRow}},
  };
  MControl knob;
  for (const Case& c : cases) {
    MList<MAudioPlugin::MPluginMenuItem, 0> list;
    plugin->GetParameterRClickMenu(c.index, list);
    ASSERT_EQ(list.GetCount(), int(c.rows.size())) << c.index;
    EXPECT_TRUE(plugin->ProcessParameterRClick(c.index, knob)) << "consumed even without a choice";
    EXPECT_EQ(g_Rows, c.rows) << c.index;
  }
  EXPECT_TRUE(g_Shown.empty());
  EXPECT_EQ(plugin->m_Second.m_Edited, 0.9);
}

TEST_F(ParameterMenu, DefaultValueResetsTheWholeRingAndNotifiesEachMember) {
  Link();
  MControl knob;
  for (RatioParameter* clicked : Ring()) {
    for (RatioParameter* p : Ring()) p->m_Edited = p->m_Processing = 0.9;
    for (Notified& n : m_Notified) n.m_Count = 0;
    g_Choice = MAudioPlugin::kParameterMenuDefault;
    plugin->ProcessParameterRClick(Index(*clicked), knob);
    for (RatioParameter* p : Ring()) {
      EXPECT_EQ(p->m_Edited, 0.5) << Position(clicked) << " " << Position(p);
      EXPECT_EQ(p->m_Processing, 0.5) << Position(clicked) << " " << Position(p);
      EXPECT_EQ(m_Notified[Position(p)].m_Count, 1) << Position(clicked) << " " << Position(p);
    }
  }
  // Already at their defaults: no value changes, the notifications still run.
  for (Notified& n : m_Notified) n.m_Count = 0;
  plugin->ProcessParameterRClickMenu(Index(plugin->m_Third), MAudioPlugin::kParameterMenuDefault, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m_Notified[i].m_Count, 1) << i;
}

TEST_F(ParameterMenu, OtherIdsAndIndexesOutsideTheRegistryDoNothing) {
  Link();
  for (int id : {0, 2, 3, 5, -1})
    plugin->ProcessParameterRClickMenu(Index(plugin->m_Ratio), id, nullptr);
  for (int index : {-1, plugin->GetRegistryCount()})
    plugin->ProcessParameterRClickMenu(index, MAudioPlugin::kParameterMenuDefault, nullptr);
  for (RatioParameter* p : Ring()) EXPECT_EQ(p->m_Edited, 0.9) << Position(p);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m_Notified[i].m_Count, 0) << i;
  EXPECT_TRUE(g_Shown.empty());
}

TEST_F(ParameterMenu, ChainThatLoopsBesideItsFirstParameterEnds) {
  // p0 -> p1 -> p2 -> p1: never back to p0.
  plugin->m_Ratio.SetNextLinked(&plugin->m_Second);
  plugin->m_Second.SetNextLinked(&plugin->m_Third);
  plugin->m_Third.SetNextLinked(&plugin->m_Second);
  plugin->ProcessParameterRClickMenu(Index(plugin->m_Ratio), MAudioPlugin::kParameterMenuDefault, nullptr);
  for (RatioParameter* p : Ring()) EXPECT_EQ(p->m_Edited, 0.5) << Position(p);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m_Notified[i].m_Count, 1) << i;
}

TEST_F(ParameterMenu, HelpShowsTheTemplateAndTheParametersText) {
  const std::string prologue = MControl::HelpInfoTemplate;
  MControl knob;
  g_Choice = MAudioPlugin::kParameterMenuHelp;
  plugin->ProcessParameterRClick(Index(plugin->m_Second), knob);
  ASSERT_EQ(g_HelpTexts.size(), 1u);
  EXPECT_EQ(g_HelpTexts[0], prologue + "The second one.");
  ASSERT_EQ(g_Shown.size(), 1u);
  EXPECT_EQ(g_Shown[0].caption, "Help");
  EXPECT_NE(g_Shown[0].owner, nullptr) << "no editor open: an owner of its own";

  // Outside the registry the text is "0"; over the open editor window.
  ASSERT_TRUE(plugin->CreatePluginWindow());
  plugin->ProcessParameterRClickMenu(plugin->GetRegistryCount() + 3, MAudioPlugin::kParameterMenuHelp, nullptr);
  ASSERT_EQ(g_HelpTexts.size(), 2u);
  EXPECT_EQ(g_HelpTexts[1], prologue + "0");
  ASSERT_EQ(g_Shown.size(), 2u);
  EXPECT_EQ(g_Shown[1].owner, plugin->m_PluginWindow);
  EXPECT_EQ(g_Shown[1].caption, "Help");
}

TEST_F(ParameterMenu, EngineBaseLeavesTheRightClickToTheControl) {
  MControl knob;
  g_Choice = MAudioPlugin::kParameterMenuDefault;
  EXPECT_FALSE(plugin->BaseRClick(Index(plugin->m_Ratio), knob));
  EXPECT_EQ(plugin->m_Ratio.m_Edited, 0.9);
}

}  // namespace
