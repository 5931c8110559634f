// Undo and redo: parameter steps joined by time windows, whole-state steps, the limit of 32
// steps, suppression, and the audio thread's records deferred to the main thread.
#include <gtest/gtest.h>

#include "UndoFixture.h"
#include "gui/core/MSystemEventParams.h"
#include "io/MBuffer.h"
#include "io/MStream.h"
#include "modulation/MController.h"

using namespace undotest;

namespace {

struct Position {
  int position, count;
  bool operator==(const Position&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Position& p) { return out << p.position << " of " << p.count; }
Position Where(MAudioPluginBase& plugin) { return {plugin.GetUndoPosition(), plugin.GetUndoCount()}; }

void Press(MAudioPluginBase& plugin, int index, int kind) {
  MSystemEventParams event;
  event.m_Kind = kind;
  plugin.TouchAutomation(index, event);
}

}  // namespace

// Steps of the list alone: a number, and whether it stands for a state to compare.
struct NumberStep {
  int m_Number;
  bool IsSameState(const NumberStep& other) const { return m_Number == other.m_Number; }
};

TEST(UndoList, KeepsTheNewest32StepsAndDropsRedoOnANewStep) {
  MUndoListT<NumberStep> list;
  for (int i = 1; i <= 33; ++i) EXPECT_TRUE(list.AddUndo(*new NumberStep{i}, 0, 32));
  ASSERT_EQ(list.GetCount(), 32);
  EXPECT_EQ(list[0]->m_Number, 2);
  EXPECT_EQ(list.GetPosition(), 32);
  EXPECT_FALSE(list.AddUndo(*new NumberStep{33}, 1, 32));  // the same state again
  EXPECT_EQ(list.GetCount(), 32);
  EXPECT_EQ(list.Undo().m_Number, 32);
  EXPECT_EQ(list.Undo().m_Number, 31);
  EXPECT_EQ(list.GetPosition(), 30);
  // The step holding the state being left (31) and all after it make way for the new one.
  EXPECT_TRUE(list.AddUndo(*new NumberStep{99}, 0, 32));
  EXPECT_EQ(list.GetCount(), 30);
  EXPECT_EQ(list[29]->m_Number, 99);
  EXPECT_EQ(list.Redo(), nullptr);
  list.Reset();
  EXPECT_THROW(list.Undo(), MException);
}

TEST(Undo, OneChangeUndoneRedoneAndUndoneAgain) {
  HostedUndoPlugin hosted(0.2);
  UndoPlugin& plugin = *hosted.plugin;
  EXPECT_FALSE(plugin.IsUndoAvailable());
  hosted.Edit(0, 0.5);
  EXPECT_TRUE(plugin.IsUndoAvailable());
  EXPECT_EQ(Where(plugin), (Position{1, 1}));

  hosted.host.m_Calls.clear();
  plugin.Undo();
  EXPECT_DOUBLE_EQ(hosted.Value(0), 0.2);
  EXPECT_DOUBLE_EQ(hosted.parameters[0]->GetParameterProcessing(), 0.2);
  EXPECT_EQ(Where(plugin), (Position{1, 2}));
  // The host records the restored value; the undo itself records nothing.
  EXPECT_EQ(hosted.host.m_Calls, (std::vector<std::string>{"Perform 0 0.200000"}));
  EXPECT_TRUE(plugin.IsRedoAvailable());

  plugin.Redo();
  EXPECT_DOUBLE_EQ(hosted.Value(0), 0.5);
  EXPECT_EQ(Where(plugin), (Position{2, 2}));
  EXPECT_FALSE(plugin.IsRedoAvailable());

  // Nothing undone any more: the current state is recorded again before stepping back.
  plugin.Undo();
  EXPECT_DOUBLE_EQ(hosted.Value(0), 0.5);
  EXPECT_EQ(Where(plugin), (Position{2, 3}));
  plugin.Undo();
  EXPECT_DOUBLE_EQ(hosted.Value(0), 0.2);
  EXPECT_EQ(Where(plugin), (Position{1, 3}));
  plugin.Undo();  // position 1 of 3: not available
  EXPECT_EQ(Where(plugin), (Position{1, 3}));
}

TEST(Undo, TimeWindowsDecideWhichChangesJoinAStep) {
  struct Change {
    int parameter;
    double afterMs;
    int stepsAfter;
  };
  const Change changes[] = {
      {0, 0, 1},
      {1, 150, 1},   // another parameter within 200 ms joins
      {2, 500, 2},   // 500 ms later: a new step (with A and B, which moved in the first)
      {2, 1500, 2},  // the open step holds it: joins up to 2000 ms after the last change
      {2, 1999, 2},
      {2, 2000, 3},  // 2000 ms have passed: a new step, holding only C
      {0, 300, 4},   // not in the open step and 200 ms or more later
      {1, 199, 4},   // within 200 ms anything joins
  };
  HostedUndoPlugin hosted;
  double value = 0.5;
  for (const Change& c : changes) {
    g_NowMs += c.afterMs;
    value += 0.01;
    hosted.Edit(c.parameter, value);
    EXPECT_EQ(hosted.plugin->GetUndoCount(), c.stepsAfter) << c.parameter << " after " << c.afterMs;
  }
}

TEST(Undo, ADragIsOneStepHoldingTheValueFromBeforeIt) {
  HostedUndoPlugin hosted(0.2);
  for (int i = 1; i <= 10; ++i) {
    g_NowMs += 1000;
    hosted.Edit(0, 0.2 + i * 0.05);
  }
  EXPECT_EQ(hosted.plugin->GetUndoCount(), 1);
  hosted.plugin->Undo();
  EXPECT_DOUBLE_EQ(hosted.Value(0), 0.2);
}

TEST(Undo, ReleasingTheControlClosesTheStep) {
  HostedUndoPlugin hosted;
  Press(*hosted.plugin, 0, MSystemEventParams::kButtonPress);
  hosted.Edit(0, 0.6);
  Press(*hosted.plugin, 0, MSystemEventParams::kButtonRelease);
  g_NowMs += 100;
  Press(*hosted.plugin, 0, MSystemEventParams::kButtonPress);
  hosted.Edit(0, 0.7);
  EXPECT_EQ(hosted.plugin->GetUndoCount(), 2);
  hosted.plugin->Undo();
  EXPECT_DOUBLE_EQ(hosted.Value(0), 0.6);
}

TEST(Undo, ANewStepAlsoRestoresWhatMovedInTheStepBefore) {
  HostedUndoPlugin hosted(0.2, 0.1);
  hosted.Edit(0, 0.5);
  hosted.Edit(1, 0.4);  // joins: the first step holds A = 0.2 and B = 0.1
  g_NowMs += 3000;
  hosted.Edit(2, 0.9);  // the new step holds C = 0.3 and A, B as they are now
  hosted.Edit(0, 0.8);  // joins the second step (A is kept at 0.5)
  hosted.plugin->Undo();
  EXPECT_DOUBLE_EQ(hosted.Value(0), 0.5);
  EXPECT_DOUBLE_EQ(hosted.Value(1), 0.4);
  EXPECT_DOUBLE_EQ(hosted.Value(2), 0.3);
  hosted.plugin->Undo();
  EXPECT_DOUBLE_EQ(hosted.Value(0), 0.2);
  EXPECT_DOUBLE_EQ(hosted.Value(1), 0.1);
}

TEST(Undo, AChangeAfterUndoDropsTheRedoHistory) {
  HostedUndoPlugin hosted(0.2);
  hosted.Edit(0, 0.5);
  g_NowMs += 3000;
  hosted.Edit(0, 0.6);
  hosted.plugin->Undo();
  ASSERT_DOUBLE_EQ(hosted.Value(0), 0.5);
  g_NowMs += 3000;
  hosted.Edit(0, 0.9);
  EXPECT_FALSE(hosted.plugin->IsRedoAvailable());
  EXPECT_EQ(Where(*hosted.plugin), (Position{2, 2}));
  hosted.plugin->Undo();
  EXPECT_DOUBLE_EQ(hosted.Value(0), 0.5);
  hosted.plugin->Undo();
  EXPECT_DOUBLE_EQ(hosted.Value(0), 0.2);
}

TEST(Undo, The33rdStepDropsTheOldest) {
  HostedUndoPlugin hosted(0.0);
  for (int i = 1; i <= 33; ++i) {
    g_NowMs += 2500;
    hosted.Edit(0, i / 100.0);
  }
  EXPECT_EQ(Where(*hosted.plugin), (Position{32, 32}));
  int undone = 0;
  while (hosted.plugin->IsUndoAvailable() && undone < 40) {
    hosted.plugin->Undo();
    ++undone;
  }
  // The step that held 0 went with the 33rd change, and the first Undo recorded the
  // current state as a 33rd step, which pushed out the step holding 0.01 as well.
  EXPECT_EQ(undone, 31);
  EXPECT_DOUBLE_EQ(hosted.Value(0), 0.02);
  EXPECT_EQ(hosted.plugin->GetUndoCount(), 32);
}

TEST(Undo, WholeStateStepsAreNotDuplicatedAndLoadLikePresets) {
  HostedUndoPlugin hosted(0.2, 0.1);
  UndoPlugin& plugin = *hosted.plugin;
  // What a load does around the values it sets.
  auto silently = [&](int index, double value) {
    plugin.m_UndoSuppression.fetch_add(1);
    plugin.m_AutomationOutputGuard.fetch_add(1);
    hosted.Edit(index, value);
    plugin.m_AutomationOutputGuard.fetch_sub(1);
    plugin.m_UndoSuppression.fetch_sub(1);
  };
  // A preset that sets A, loaded three times: each load records the state before it.
  for (int load = 0; load < 3; ++load) {
    plugin.UndoStoreSettings(0);
    silently(0, 0.7);
  }
  EXPECT_EQ(Where(plugin), (Position{2, 2}));
  EXPECT_TRUE(hosted.host.m_Calls.empty());

  // B is kept out of presets: a whole-state step loads like a preset and leaves it alone.
  hosted.parameters[1]->SetFlag(MParameter::kStoredInPresets, false);
  silently(1, 0.9);
  // The first step back records the current state and loads the preset's state, the
  // second the state from before the first load.
  plugin.Undo();
  EXPECT_DOUBLE_EQ(hosted.Value(0), 0.7);
  EXPECT_EQ(Where(plugin), (Position{2, 3}));
  plugin.Undo();
  EXPECT_DOUBLE_EQ(hosted.Value(0), 0.2);
  EXPECT_DOUBLE_EQ(hosted.Value(1), 0.9);
  EXPECT_EQ(plugin.m_LoadUpdateGUIs, 2);
  EXPECT_EQ(Where(plugin), (Position{1, 3}));
  plugin.Redo();
  EXPECT_DOUBLE_EQ(hosted.Value(0), 0.7);
  EXPECT_EQ(plugin.m_UndoSuppression.load(), 0);
  EXPECT_EQ(MAudioPluginBase::UndoInProgress.load(), 0);

  // Forced, an unchanged state is recorded all the same (after the step being left).
  plugin.UndoStoreSettings(1);
  plugin.UndoStoreSettings(1);
  EXPECT_EQ(Where(plugin), (Position{3, 3}));
}

TEST(Undo, NothingIsRecordedWhileSuppressedOrInASubPlugin) {
  HostedUndoPlugin hosted;
  hosted.plugin->m_UndoSuppression.store(1);
  hosted.Edit(0, 0.9);
  hosted.plugin->UndoStoreSettings(1);
  EXPECT_EQ(hosted.plugin->GetUndoCount(), 0);
  hosted.plugin->m_UndoSuppression.store(0);

  MAudioPluginBase::UndoInProgress.store(1);
  hosted.Edit(0, 0.8);
  MAudioPluginBase::UndoInProgress.store(0);
  EXPECT_EQ(hosted.plugin->GetUndoCount(), 0);

  // A sub-plug-in stays suppressed for good; only its root keeps a history.
  UndoPlugin root, sub;
  root.PrepareSubPlugin(sub, 0);
  EXPECT_GT(sub.m_UndoSuppression.load(), 0);
  sub.UndoStore(0, 0.5);
  EXPECT_EQ(sub.GetUndoCount(), 0);
}

TEST(Undo, AHostLoadEmptiesTheHistory) {
  HostedUndoPlugin hosted;
  hosted.Edit(0, 0.9);
  hosted.plugin->SendAutomationToHost(1, 0.4);  // still in the audio thread's queue
  hosted.plugin->UndoClear();
  EXPECT_FALSE(hosted.plugin->IsUndoAvailable());
  EXPECT_EQ(hosted.plugin->GetUndoCount(), 0);
}

TEST(UndoLoads, AHostLoadLeavesNothingToUndoAndReportsWhatItChanged) {
  HostedUndoPlugin hosted(0.2, 0.1, 0.3);
  MMemoryStream saved;
  hosted.host.SaveSettings(saved);
  hosted.Edit(0, 0.6);
  hosted.Edit(2, 0.9);
  ASSERT_TRUE(hosted.plugin->IsUndoAvailable());
  ASSERT_EQ(hosted.host.GetOpenGestureCount(), 2);
  hosted.host.m_Calls.clear();

  MBuffer chunk;
  chunk.Attach(saved.m_Data, saved.m_Size);
  ASSERT_TRUE(hosted.host.LoadSettings(chunk));
  EXPECT_DOUBLE_EQ(hosted.Value(0), 0.2);
  EXPECT_DOUBLE_EQ(hosted.Value(2), 0.3);
  EXPECT_FALSE(hosted.plugin->IsUndoAvailable());
  EXPECT_EQ(hosted.plugin->GetUndoCount(), 0);
  // The load's report to the host closes the edits' gestures. (The registry was rebuilt by
  // the load, so its last values are the loaded ones already and no value is sent.)
  EXPECT_EQ(hosted.host.m_Calls, (std::vector<std::string>{"Finish 0", "Finish 2"}));
  EXPECT_EQ(hosted.plugin->m_AutomationOutputGuard.load(), 0);
}

TEST(UndoLoads, ALoadThatKeepsTheHistoryIsOneStep) {
  HostedUndoPlugin hosted(0.2, 0.1, 0.3);
  MXmlStoreSave preset("settings");
  hosted.plugin->PerformStoreAndUpdate(preset, 1, 1);
  hosted.Edit(0, 0.6);
  g_NowMs += 3000;
  hosted.Edit(1, 0.7);
  ASSERT_EQ(hosted.plugin->GetUndoCount(), 2);

  MXmlStore load(0, &preset.GetRoot());
  hosted.plugin->PerformStoreAndUpdate(load, 0, 1);
  EXPECT_DOUBLE_EQ(hosted.Value(0), 0.2);
  EXPECT_DOUBLE_EQ(hosted.Value(1), 0.1);
  // The state before the load is the one new step; the values the load set are not steps.
  EXPECT_EQ(Where(*hosted.plugin), (Position{3, 3}));
  EXPECT_EQ(hosted.plugin->m_UndoSuppression.load(), 0);
  hosted.plugin->Undo();
  EXPECT_DOUBLE_EQ(hosted.Value(0), 0.6);
  EXPECT_DOUBLE_EQ(hosted.Value(1), 0.7);
  hosted.plugin->Redo();
  EXPECT_DOUBLE_EQ(hosted.Value(1), 0.1);
}

// The audio thread never writes into the history: its records wait in a queue until the
// main thread folds them in, with the time of the change.
TEST(UndoThreads, AudioThreadRecordsWaitForTheMainThread) {
  HostedUndoPlugin hosted(0.2, 0.1);
  UndoPlugin& plugin = *hosted.plugin;
  plugin.SendAutomationToHost(1, 0.6);
  EXPECT_EQ(plugin.GetUndoCount(), 0);
  // The host hears of it from the main thread too.
  EXPECT_TRUE(hosted.host.m_Calls.empty());
  g_NowMs += 150;
  hosted.Edit(0, 0.5);  // 150 ms after the controller's change: joins its step
  EXPECT_EQ(plugin.GetUndoCount(), 1);
  g_NowMs += 500;
  plugin.SendAutomationToHost(2, 0.7);
  EXPECT_EQ(plugin.GetUndoCount(), 1);
  hosted.host.m_Calls.clear();
  hosted.host.OnTimer();  // the interface's timer folds it in: C is not in the open step
  EXPECT_EQ(plugin.GetUndoCount(), 2);
  EXPECT_EQ(hosted.host.m_Calls,
            (std::vector<std::string>{"Start 1", "Perform 1 0.600000", "Start 2", "Perform 2 0.700000"}));

  plugin.UndoClear();
  for (int i = 0; i < MAudioPluginBase::kDeferredUndoCapacity + 10; ++i) plugin.SendAutomationToHost(1, (i % 2) * 0.5 + 0.1);
  EXPECT_EQ(plugin.GetDroppedUndoRecords(), 10);
  plugin.UndoFlushDeferred();
  EXPECT_EQ(plugin.GetUndoCount(), 1);  // all within 2000 ms of each other on one parameter
}

// A MIDI-learned controller moves a parameter from the audio thread.
class ControlledPlugin : public MAudioPlugin {
 public:
  ControlledPlugin() : MAudioPlugin(MPluginCreateParams{nullptr, "Controlled", ""}) {
    m_Gain.SetD(this, "Gain", "", "");
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_MIDIControllerCount = 1;
  }
  Percent m_Gain{MTypeStorage<double, double>(0.5), 0.0, 1.0};
};

TEST(UndoThreads, MIDIControlledChangesAreDeferredAndUndoable) {
  PlatformSetAbsoluteTimeSource(&HandClock);
  {
    RecordingHost host;
    ControlledPlugin* plugin = new ControlledPlugin();
    host.SetPlugin(*plugin, "VST3");
    plugin->m_Switches.m_ControllersEnabled = 1;
    MAudioPlugin::MController& wheel = *plugin->m_Controllers[0];
    wheel.m_ParameterName = MStringT<60>("Gain");
    wheel.m_Enabled.m_Storage.SetQuietly(1);
    wheel.m_Controller.m_Value.m_Storage.SetQuietly(7);
    wheel.m_Interpolated = false;
    plugin->UpdatePluginParameterAssociations();
    ASSERT_GE(wheel.m_ParameterIndex, 0);

    plugin->DriveControllers(0, 7, 0.8);
    EXPECT_NEAR(plugin->m_Gain.GetParameterEdited(), 0.8, 1e-12);
    EXPECT_EQ(plugin->GetUndoCount(), 0);  // waiting for the main thread
    host.OnTimer();
    EXPECT_EQ(plugin->GetUndoCount(), 1);
    plugin->Undo();
    EXPECT_NEAR(plugin->m_Gain.GetParameterEdited(), 0.5, 1e-12);
    MEventProcessor::Global.ExecuteEvents();
  }
  PlatformSetAbsoluteTimeSource(nullptr);
}
