#pragma once
// A hosted engine with three stored percent parameters "A", "B" and "C" (ratio = value),
// a host face that records what the host would receive, and a hand-set clock.
#include <memory>
#include <string>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "params/MParameterDouble.h"
#include "params/MValueGain.h"
#include "platform/corefoundation/AbsoluteTime.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"

namespace undotest {

inline double g_NowMs = 5000000;
inline CFAbsoluteTime HandClock() { return g_NowMs / 1000.0; }

using Percent = MParameterDoubleT<MValuePercents, double>;

class UndoPlugin : public MAudioPlugin {
 public:
  UndoPlugin() : MAudioPlugin(MPluginCreateParams{nullptr, "UndoPlugin", ""}) {}
  // Only the module's own parameters: the engine's four stay out of the registry.
  void AddParameters() override { MAudioPluginBase::AddParameters(); }
  void LoadUpdateGUI() override { ++m_LoadUpdateGUIs; }
  bool ProcessParameterRClick(int index, MControl&) override {
    m_RightClicks.push_back(index);
    return m_HandleRightClick;
  }
  int m_LoadUpdateGUIs = 0;
  bool m_HandleRightClick = true;
  std::vector<int> m_RightClicks;
};

class RecordingHost : public MAudioPluginInterface {
 public:
  void StartAutomation(int index) override { m_Calls.push_back("Start " + std::to_string(index)); }
  void PerformAutomation(int index, double value) override {
    m_Calls.push_back("Perform " + std::to_string(index) + " " + std::to_string(value));
  }
  void ChangeParameterValue(int index, double value) override {
    m_Calls.push_back("Change " + std::to_string(index) + " " + std::to_string(value));
  }
  void FinishAutomation(int index) override { m_Calls.push_back("Finish " + std::to_string(index)); }
  void GenerateMIDIEvent(int, char*) override {}
  std::vector<std::string> m_Calls;
};

struct HostedUndoPlugin {
  explicit HostedUndoPlugin(double a = 0.2, double b = 0.1, double c = 0.3) {
    PlatformSetAbsoluteTimeSource(&HandClock);
    const double initial[] = {a, b, c};
    static const char* const kNames[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
      parameters[i] = std::make_unique<Percent>(MTypeStorage<double, double>(0.0), 0.0, 1.0);
      parameters[i]->SetD(plugin, kNames[i], kNames[i], "");
      parameters[i]->SetParameterEdited(initial[i]);
    }
    host.SetPlugin(*plugin, "VST3");
    // No audio runs: edits reach the processing values at once.
    plugin->SetLastBlockTime(0);
    host.m_Calls.clear();
  }
  ~HostedUndoPlugin() {
    MEventProcessor::Global.ExecuteEvents();
    PlatformSetAbsoluteTimeSource(nullptr);
  }
  // An edit from the editor: the value changes and the engine hears of it.
  void Edit(int index, double ratio) {
    parameters[index]->SetParameterEdited(ratio);
    parameters[index]->NotifyChanged(1, 0, 1);
  }
  double Value(int index) { return parameters[index]->GetParameterEdited(); }

  std::unique_ptr<Percent> parameters[3];
  RecordingHost host;
  // Owned by the host face.
  UndoPlugin* plugin = new UndoPlugin();
};

}  // namespace undotest
