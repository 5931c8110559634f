#pragma once
// The product the AAX tests build instances of: a recipe decides its busses, channel
// range, MIDI and failures, and its parameters show what the adapter handed them.
#include <string>

#include "params/MParameter.h"
#include "params/MParameterDouble.h"
#include "params/MValueNumberTypes.h"
#include "plugin/MAudioPlugin.h"

struct AAXProbeRecipe {
  int m_InputBusses = 1;
  int m_OutputBusses = 1;
  int m_MinimumChannels = 1;
  int m_MaximumChannels = 2;
  bool m_ReceivesMIDI = false;
  bool m_SendsMIDI = false;
  // 0 builds; 1 the constructor throws an MException; 2 it throws something else;
  // 3 the initialisation throws something else.
  int m_Failure = 0;
};
extern AAXProbeRecipe ProbeRecipe;

// A parameter whose name is set by the test and whose edited value is recorded.
class NamedParameter : public MParameterWithGUI {
 public:
  MStringT<60> m_Name;
  double m_Value = 0.25;
  double m_Default = 0.75;
  int m_Edits = 0;
  bool SetParameterEdited(double ratio) override {
    ++m_Edits;
    const bool changed = ratio != m_Value;
    m_Value = ratio;
    MParameter::SetParameterEdited(ratio);
    return changed;
  }
  double GetParameterEdited() override { return m_Value; }
  double GetParameterDefaultValue() override { return m_Default; }
  MStringT<60> GetParameterName(char) override { return m_Name; }
  MStringT<60> GetParameterValueTextFrom01(double value) override {
    MStringT<60> text("value ");
    text << std::to_string(value).c_str();
    return text;
  }
};

class AAXProbe : public MAudioPlugin {
 public:
  explicit AAXProbe(MPluginCreateParams& params);
  void InitializePluginFeatures() override;
  void HostInfoChanged() override { ++m_HostInfoChanges; }

  NamedParameter m_Long;
  NamedParameter m_Accented;
  MParameterDoubleT<MValuePercents, double> m_Level{MTypeStorage<double, double>(0.5), 0.0, 1.0};
  MParameterDoubleT<MValuePercents, double> m_Mix{MTypeStorage<double, double>(0.1), 0.0, 1.0};
  int m_HostInfoChanges = 0;
};
