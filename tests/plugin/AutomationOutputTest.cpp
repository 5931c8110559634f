// Automation output: the report of every changed parameter after a load, the touch event,
// and right-clicks on a parameter's control.
#include <gtest/gtest.h>

#include "UndoFixture.h"
#include "gui/core/MControl.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"

using namespace undotest;

namespace {

class TouchRecorder : public MEventTarget {
 public:
  // Keeps index and value as a pair in order of arrival, so a touch of parameter 0 at 0.6 is
  // stored as {0, 0.6}.
  void On(MOnItemParams<double>& params) { m_Touches.push_back({static_cast<int>(params.m_Data), params.m_Item}); }
  std::vector<std::pair<int, double>> m_Touches;
};

}  // namespace

TEST(AutomationOutput, AfterALoadOnlyMovedParametersAreReportedThenGesturesClose) {
  HostedUndoPlugin hosted(0.2, 0.1, 0.3);
  UndoPlugin& plugin = *hosted.plugin;
  // A load sets values with the guard raised: nothing reaches the host yet.
  plugin.m_AutomationOutputGuard.fetch_add(1);
  hosted.Edit(0, 0.5);
  hosted.Edit(1, 0.1 + 1e-9);  // below the report threshold
  hosted.Edit(2, 0.8);
  plugin.m_AutomationOutputGuard.fetch_sub(1);
  // Parameter 2 moved from 0.3 to 0.8, but with this flag cleared the report leaves it out.
  hosted.parameters[2]->SetFlag(MParameter::kReportedToHost, false);
  EXPECT_TRUE(hosted.host.m_Calls.empty());

  hosted.Edit(1, 0.4);  // an edit in between opens a gesture that the report closes
  // Drops the calls made by the edit itself, so the next check sees only what the report sends.
  hosted.host.m_Calls.clear();
  plugin.SendAllAutomation();
  // Parameter 0 moved from 0.2 to 0.5 under the guard and goes out as a plain change. The value of
  // parameter 1 went out with its edit, so only its open gesture is finished, after the changes.
  EXPECT_EQ(hosted.host.m_Calls, (std::vector<std::string>{"Change 0 0.500000", "Finish 1"}));
  hosted.host.m_Calls.clear();
  plugin.SendAllAutomation();
  EXPECT_TRUE(hosted.host.m_Calls.empty());  // nothing moved, no gesture open
  EXPECT_EQ(plugin.m_AutomationOutputGuard.load(), 0);
  EXPECT_EQ(plugin.GetUndoCount(), 1);  // only the edit in between
}

// A composite plug-in whose registry holds its module's parameter.
class CompositePlugin : public UndoPlugin {
 public:
  // AddParameters takes automaton 0 from the module, so the module's own parameters must be
  // initialised before the composite collects its parameters.
  CompositePlugin() {
    m_Drive.SetD(&m_Module, "Drive", "Drive", "");
    m_Module.SetPluginFlag(MPlugin::kSubPlugin, true);
    m_Module.InitializeParameters(1);
  }
  void AddParameters() override {
    UndoPlugin::AddParameters();
    AddSubPluginParameter(*m_Module.GetAutomaton(0), "Module");
  }
  UndoPlugin m_Module;
  // Declared after m_Module, so it is constructed later and destroyed first, while the module it
  // is bound to still exists.
  Percent m_Drive{MTypeStorage<double, double>(0.0), 0.0, 1.0};
};

TEST(AutomationOutput, ASubPluginReportsThroughItsHost) {
  // The time source is global. It is put back only after the inner block has destroyed the host.
  PlatformSetAbsoluteTimeSource(&HandClock);
  {
    RecordingHost host;
    CompositePlugin* composite = new CompositePlugin();
    host.SetPlugin(*composite, "VST3");
    composite->SetLastBlockTime(0);
    ASSERT_EQ(composite->GetRegistryCount(), 1);
    ASSERT_EQ(composite->GetParameterCount(), 1);
    // The module has no host of its own, so the calls recorded below must have gone through the
    // composite.
    EXPECT_EQ(composite->m_Module.m_HostInterface, nullptr);
    composite->m_Drive.SetParameterEdited(0.6);  // loaded into the module
    composite->m_Module.SendAllAutomation();
    EXPECT_EQ(host.m_Calls, (std::vector<std::string>{"Start 0", "Perform 0 0.600000"}));
    host.m_Calls.clear();
    composite->m_Module.SendAllAutomation();
    EXPECT_TRUE(host.m_Calls.empty());
    EXPECT_EQ(composite->m_Module.m_AutomationOutputGuard.load(), 0);
    MEventProcessor::Global.ExecuteEvents();
  }
  PlatformSetAbsoluteTimeSource(nullptr);
}

// Three levels: the module's parameter sits in the registries of a nested composite (which
// faces no host) and of the composite facing the host.
class NestedCompositePlugin : public UndoPlugin {
 public:
  NestedCompositePlugin() {
    m_Middle.SetPluginFlag(MPlugin::kSubPlugin, true);
    m_Middle.InitializeParameters(1);
  }
  // Automaton 0 of the middle level is the one it took over from its own module, so one parameter
  // is reachable from three levels.
  void AddParameters() override {
    UndoPlugin::AddParameters();
    AddSubPluginParameter(*m_Middle.GetAutomaton(0), "Middle");
  }
  CompositePlugin m_Middle;
};

TEST(AutomationOutput, ANestedSubPluginReportsOnceThroughThePluginFacingTheHost) {
  PlatformSetAbsoluteTimeSource(&HandClock);
  {
    RecordingHost host;
    NestedCompositePlugin* top = new NestedCompositePlugin();
    host.SetPlugin(*top, "VST3");
    top->SetLastBlockTime(0);
    ASSERT_EQ(top->GetRegistryCount(), 1);
    EXPECT_EQ(top->m_Middle.m_HostInterface, nullptr);
    top->m_Middle.m_Drive.SetParameterEdited(0.4);
    top->m_Middle.m_Module.SendAllAutomation();
    // Two levels above the module hold the parameter, yet the host gets a single start and a
    // single value.
    EXPECT_EQ(host.m_Calls, (std::vector<std::string>{"Start 0", "Perform 0 0.400000"}));
    host.m_Calls.clear();
    // The middle level's report finds the change reported already.
    top->m_Middle.SendAllAutomation();
    EXPECT_TRUE(host.m_Calls.empty());
    MEventProcessor::Global.ExecuteEvents();
  }
  PlatformSetAbsoluteTimeSource(nullptr);
}

TEST(AutomationOutput, EveryEditTouchesEvenWhenNothingIsReported) {
  HostedUndoPlugin hosted(0.2);
  TouchRecorder recorder;
  hosted.plugin->m_OnParameterTouch.Add(&recorder, &TouchRecorder::On);
  hosted.Edit(0, 0.6);
  // The raised guard holds back the host calls of the next edit but not its touch: {0, 0.7} is
  // recorded while no 0.700000 reaches the host.
  hosted.plugin->m_AutomationOutputGuard.fetch_add(1);
  hosted.Edit(0, 0.7);
  hosted.plugin->m_AutomationOutputGuard.fetch_sub(1);
  MSystemEventParams press;
  hosted.plugin->TouchAutomation(2, press);
  MSystemEventParams outside;
  // An index outside the parameters still raises the touch, with value 0.0, and still starts a
  // gesture at the host.
  hosted.plugin->TouchAutomation(7, outside);
  EXPECT_EQ(recorder.m_Touches, (std::vector<std::pair<int, double>>{{0, 0.6}, {0, 0.7}, {2, 0.3}, {7, 0.0}}));
  EXPECT_EQ(hosted.host.m_Calls,
            (std::vector<std::string>{"Start 0", "Perform 0 0.600000", "Start 2", "Start 7"}));
}

TEST(AutomationOutput, RightClicksFollowTheRightClickDefaultSwitch) {
  // The field handled is the answer the plug-in's right-click handler will give; opens tells
  // whether that handler is expected to be called.
  struct Case {
    bool rightClickDefault;
    uint32_t keys;
    bool handled;
    bool opens;
  };
  // Without the default a plain click opens and Shift suppresses it; with the default a plain
  // click does not open and a modifier key does. In the last row the handler is called but
  // declines.
  const Case cases[] = {
      {false, 0, true, true},
      {false, MSystemEventParams::kShiftKey, true, false},
      {true, 0, true, false},
      {true, MSystemEventParams::kShiftKey, true, true},
      {true, MSystemEventParams::kCommandKey, true, true},
      {true, MSystemEventParams::kOptionKey, false, true},
  };
  HostedUndoPlugin hosted;
  MControl control;
  for (const Case& c : cases) {
    MWindows::RightClickDefault = c.rightClickDefault;
    hosted.plugin->m_HandleRightClick = c.handled;
    // One plug-in serves all the cases, so the clicks of the previous case must go first.
    hosted.plugin->m_RightClicks.clear();
    MSystemEventParams event;
    event.m_Kind = MSystemEventParams::kRightButtonUp;
    event.m_KeyState = c.keys;
    event.m_Control = &control;
    hosted.plugin->TouchAutomation(1, event);
    EXPECT_EQ(hosted.plugin->m_RightClicks.size(), c.opens ? 1u : 0u) << c.rightClickDefault << " " << c.keys;
    // The event is consumed only if the handler was called and accepted it. In the Option row it
    // was called but declined, so the kind stays as it was.
    EXPECT_EQ(event.m_Kind, c.opens && c.handled ? MSystemEventParams::kConsumed : MSystemEventParams::kRightButtonUp);
  }
  // The switch is static and would otherwise carry over into later tests.
  MWindows::RightClickDefault = false;
  EXPECT_TRUE(hosted.host.m_Calls.empty());
}
