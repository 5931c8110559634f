// The engine's standard plug-in window: what the base makes for an editor, the keyboard
// switch for hosts that take keystrokes from plug-in views, the GUI heartbeat reaching the
// plug-in's editor timer, and editor sizes reported to the host.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "RoadFixture.h"
#include "gui/MControlFlags.h"
#include "gui/MWindows.h"
#include "io/MBuffer.h"
#include "plugin/MPluginWindow.h"

namespace {
using namespace road_test;

// A host face that records the editor sizes it is told.
class SizeHost : public Host {
 public:
  bool ChangeEditorSize(MVector2DT<int> size) override {
    m_Sizes.push_back(size);
    return true;
  }
  std::vector<MVector2DT<int>> m_Sizes;
};

// Counts the editor timer and the editor re-initialisations ProcessUpdate carries out.
struct Timed : PassThrough {
  void OnTimer() override {
    ++m_Ticks;
    PassThrough::OnTimer();
  }
  void InitializeEditor() override { ++m_Initialised; }
  int m_Ticks = 0;
  int m_Initialised = 0;
};

// A plug-in behind a host face at 48 kHz, with a GUI root whose heartbeat the tests run
// by hand (nothing runs the real loop here).
struct PluginWindow : ::testing::Test {
  void SetUp() override {
    MWindows::AddReference();
    keyboard = MWindows::EnablePluginKeyboardInput;
    host.SetPlugin(*plugin, "VST3");
    host.SetSampleRate(48000);
    host.SetChannels(2, 2);
    host.Setup(false);
  }
  void TearDown() override {
    plugin->m_PluginWindow = nullptr;
    window.reset();
    MWindows::EnablePluginKeyboardInput = keyboard;
    MWindows::ReleaseReference();
  }
  MAudioPlugin::MPluginWindow& Open() {
    window.reset(plugin->CreatePluginWindowObject(parent, "Glarvex"));
    plugin->m_PluginWindow = window.get();
    return *window;
  }
  static void Tick() { MWindows::Instance->OnTimer(); }

  char keyboard = 0;
  MControl parent;
  SizeHost host;
  Timed* plugin = new Timed();  // owned by the host face
  std::unique_ptr<MAudioPlugin::MPluginWindow> window;
};

TEST_F(PluginWindow, BaseMakesAPlainWindowControlOnTheParent) {
  MAudioPlugin::MPluginWindow& w = Open();
  EXPECT_EQ(w.GetParent(), &parent);
  ASSERT_EQ(parent.GetChildCount(), 1);
  EXPECT_EQ(parent.GetChild(0), &w);
  MBuffer id = w.GetID().GetUTF8(1);
  EXPECT_STREQ(reinterpret_cast<const char*>(id.m_Data), "Glarvex");
  EXPECT_EQ(&w.GetPlugin(), plugin);
  EXPECT_EQ(w.m_ControlType, MControlType::Window);
  EXPECT_TRUE(w.HasControlFlag(MControlFlag::kModuleTitle));
  EXPECT_EQ(w.GetLastReportedSize(), (MVector2DT<int>{0, 0}));
  window.reset();
  EXPECT_EQ(parent.GetChildCount(), 0) << "the caller's delete takes it off the parent";
}

TEST_F(PluginWindow, HostsNamedLikeReasonSwitchKeyboardInputOff) {
  struct Case {
    const char* hostName;
    bool bound;  // the plug-in has a host face
    char keyboard;
  };
  const Case cases[] = {
      {"Reason", true, 0},      {"Reas", true, 0},         {"", true, 0},
      {"Reason 12", true, 0},   {"Other host", true, 1},   {"reason", true, 1},
      {"Reasox", true, 1},      {"Reason", false, 1},
  };
  for (const Case& c : cases) {
    MWindows::EnablePluginKeyboardInput = 1;
    host.m_HostInfo.m_HostName = c.hostName;
    MAudioPluginInterface* face = plugin->m_HostInterface;
    if (!c.bound) plugin->m_HostInterface = nullptr;
    Open();
    plugin->m_HostInterface = face;
    EXPECT_EQ(MWindows::EnablePluginKeyboardInput, c.keyboard) << '"' << c.hostName << '"' << c.bound;
  }
}

TEST_F(PluginWindow, ModuleWindowReadsTheRootsHostName) {
  Timed module;
  module.m_Parent = plugin;
  module.m_HostInterface = &host;  // only the host-face test; the name comes from the root
  MAudioPluginHostInfo own;
  own.m_HostName = "Other host";
  module.m_HostInfo = &own;
  host.m_HostInfo.m_HostName = "Reason";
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
  EXPECT_TRUE(host.m_Sizes.empty()) << "(0, 0) is what the window starts from";
  w.AfterChangeSize({0, 0}, {640, 480});
  w.AfterChangeSize({0, 0}, {640, 480});
  w.AfterChangeSize({640, 480}, {800, 480});
  ASSERT_EQ(host.m_Sizes.size(), 2u);
  EXPECT_EQ(host.m_Sizes[0], (MVector2DT<int>{640, 480}));
  EXPECT_EQ(host.m_Sizes[1], (MVector2DT<int>{800, 480}));

  // Without a host face the size is still recorded, so the host is not told it later.
  plugin->m_HostInterface = nullptr;
  w.AfterChangeSize({800, 480}, {320, 200});
  plugin->m_HostInterface = &host;
  EXPECT_EQ(w.GetLastReportedSize(), (MVector2DT<int>{320, 200}));
  w.AfterChangeSize({320, 200}, {320, 200});
  EXPECT_EQ(host.m_Sizes.size(), 2u);
}
}  // namespace
