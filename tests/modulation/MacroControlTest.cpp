// Macro controls: the model's steps, bank names, groups and flags; the XY pad, bank blends,
// trigger transitions, curves and expressions in processing and in the meter read-back;
// Randomize, GetValueAt and the stepped-as-continuous switch; the audio thread's step
// that never waits for a lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "gui/values/MXYPad.h"
#include "io/MXmlItem.h"
#include "kernel/MAlgorithms.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MGlobals.h"
#include "modulation/MMultiParameter.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MProcessingSide.h"

namespace {

using Macro = MAudioPlugin::MMultiParameter;
using Item = MAudioPlugin::MMultiParameterItem;

std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

// A module with two continuous parameters, set up at 48 kHz.
class Module : public MAudioPlugin {
 public:
  explicit Module(int multis = 4)
      : MAudioPlugin(MPluginCreateParams{nullptr, "Module", ""}),
        m_Gain(MTypeStorage<double, double>(0.5), 0.0, 1.0),
        m_Mix(MTypeStorage<double, double>(0.25), 0.0, 1.0) {
    m_Gain.SetD(this, "Gain", "", "");
    m_Mix.SetD(this, "Mix", "", "");
    m_Features.m_MultiParameterCount = multis;
    m_Switches.m_SleepOnSilence = 0;
    InitializePlugin();
    m_HostSampleRate = 48000;
    m_FullChannels = 2;
    Setup();
  }
  ~Module() override { MEventProcessor::Global.ExecuteEvents(); }
  // One block of silence through the whole road.
  void Run(int n) {
    std::vector<float> a(n, 0.0f), b(n, 0.0f), c(n, 0.0f), d(n, 0.0f);
    float* in[] = {a.data(), b.data()};
    float* out[] = {c.data(), d.data()};
    MMIDIState transport;
    m_Asleep = 0;
    Full_Process(in, out, n, transport);
  }
  MParameterDoubleT<MValuePercents, double> m_Gain;
  MParameterDoubleT<MValuePercents, double> m_Mix;
};

Item* Target(MAudioPlugin& plugin, const char* id, double value = 0, double maxValue = 1) {
  Item* item = new Item(&plugin);
  item->m_ParameterName = MStringT<60>(id);
  item->UpdateParameterAssociation();
  item->SetRangeQuietly(MAudioPlugin::MParameterAccess::kValuePart, value);
  item->SetRangeQuietly(MAudioPlugin::MParameterAccess::kMaxValuePart, maxValue);
  return item;
}

// The curve (0, 0) - (0.4, 0.7) - (1, 1), straight between the points.
void AddKnee(Item& item) {
  item.GetShape().Insert(1, new MEnvelopeItem(0.4, 0.7, 0));
  item.GetShape().AdvanceChangeStamp();
  item.CompileShape();
  item.m_ShapeEnabled = true;
}
double Knee(double x) { return x < 0.4 ? x * 0.7 / 0.4 : 0.7 + (x - 0.4) * 0.3 / 0.6; }

void SetValueQuietly(Macro& macro, double v) {
  macro.m_Parameter.m_Value.m_Storage.SetQuietly(v);
  macro.m_Parameter.InitializeByEdited();
}

void SetSeconds(Macro::MTimeParameter& parameter, double seconds) {
  parameter.m_Value.m_Storage.SetQuietly(seconds);
  parameter.InitializeByEdited();
}

void SetStepCount(Macro& macro, int steps) { macro.GetStepCountParameter().m_Value.m_Storage.SetQuietly(steps); }

// A run the audio thread cannot make now: its host request for macro's value comes while
// another thread runs the macro control, and the run is kept for a block.
void KeepARun(Macro& macro) {
  macro.m_Busy.store(1);
  {
    MProcessingSide side;
    macro.m_Parameter.SetParameterProcessing(macro.m_Parameter.GetParameterProcessing());
  }
  macro.m_Busy.store(0);
}

TEST(MacroControlModel, StepsBankNamesGroupsAndUse) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  const auto& value = macro.m_Parameter.m_Value;
  EXPECT_DOUBLE_EQ(value.m_Step, 2.5e-4);
  EXPECT_DOUBLE_EQ(value.m_MaximumStep, 2.5e-3);
  EXPECT_EQ(value.m_ValueStepCount, 1);
  EXPECT_EQ(value.m_Owner, &macro);
  macro.m_GUIFineControl = true;
  SetStepCount(macro, 5);
  macro.Initialize();
  EXPECT_DOUBLE_EQ(value.m_Step, 2.5e-5);
  EXPECT_DOUBLE_EQ(value.m_MaximumStep, 2.5e-4);
  EXPECT_EQ(value.m_ValueStepCount, 5);
  macro.m_GUIAllowSteppedContinous = true;
  module.m_SteppedAsContinuous = 1;
  macro.UpdateSteps();
  EXPECT_EQ(value.m_ValueStepCount, 0) << "made continuous by the plug-in's switch";
  macro.SetUndefined();
  EXPECT_DOUBLE_EQ(value.m_Step, 2.5e-4);
  EXPECT_FALSE(macro.m_GUIAllowSteppedContinous);

  // Bank names: 4 empty ones after a reset; growing keeps them, shrinking cuts the tail.
  ASSERT_EQ(macro.m_BankName.GetCount(), 4);
  ASSERT_EQ(macro.m_BankNameCheck.GetCount(), 4);
  for (int i = 0; i < 4; ++i)
    macro.m_BankName[i] = MStringT<60>(MStringT<60>::Format("B{0}").arg(static_cast<long long>(i)));
  macro.m_BankCount = 6;
  macro.UpdateBankNames();
  ASSERT_EQ(macro.m_BankName.GetCount(), 6);
  EXPECT_EQ(macro.m_BankNameCheck.GetCount(), 6);
  EXPECT_EQ(Text(macro.m_BankName[3]), "B3");
  EXPECT_EQ(Text(macro.m_BankName[4]), "");
  EXPECT_EQ(Text(macro.m_BankName[5]), "");
  macro.m_BankCount = 2;
  macro.UpdateBankNames();
  ASSERT_EQ(macro.m_BankName.GetCount(), 2);
  EXPECT_EQ(Text(macro.m_BankName[1]), "B1");
  // The item's bank values bound the count.
  macro.m_BankCount = 500;
  macro.UpdateBankNames();
  EXPECT_EQ(macro.m_BankCount, 128);
  EXPECT_EQ(macro.m_BankName.GetCount(), 128);
  macro.m_BankCount = -3;
  macro.UpdateBankNames();
  EXPECT_EQ(macro.m_BankCount, 1);
  // A stored count brings the names along, within the same bounds.
  for (int stored : {6, 1000}) {
    MXmlItem settings(MStringT<60>("MultiParameter0"));
    settings.SetAttribute("Mode", MVariant("Banks"));
    settings.SetAttribute("BankCount", MVariant(int32_t(stored)));
    MXmlStore loading(0, &settings);
    macro.StoreSettings(loading);
    EXPECT_EQ(macro.m_BankName.GetCount(), std::min(stored, 128)) << stored;
    EXPECT_EQ(macro.m_BankNameCheck.GetCount(), std::min(stored, 128)) << stored;
  }
  macro.SetUndefinedBanks();
  EXPECT_EQ(macro.m_BankCount, 4);
  EXPECT_EQ(Text(macro.m_BankName[0]), "") << "emptied before they are made again";

  const struct {
    const char* group;
    const char* expected;
  } groups[] = {{"Tab#Grp#x", "Grp#x"}, {"#", ""}, {"Grp", "Grp"}, {"", ""}, {"#Grp", "Grp"}};
  for (const auto& c : groups) {
    macro.m_Group = MStringT<60>(c.group);
    EXPECT_EQ(Text(macro.GetGroupWithoutTabs()), c.expected) << c.group;
  }

  macro.SetUndefined();
  EXPECT_FALSE(macro.IsDefined());
  macro.m_GUIEditorMode2 = Macro::MMultiParameterEditorMode::Spacer;
  EXPECT_TRUE(macro.IsDefined()) << "a spacer alone is in use";
  EXPECT_STREQ(Macro::MMultiParameterEditorMode::Names[macro.m_GUIEditorMode2], "Spacer");
  EXPECT_STREQ(Macro::MMultiParameterPanelType::Names[Macro::MMultiParameterPanelType::None], "None");
  macro.m_GUIEditorMode2 = Macro::MMultiParameterEditorMode::Delimiter;
  EXPECT_FALSE(macro.IsDefined());
}

TEST(MacroControlModel, PrepareParametersTakesTheTargetsFlags) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  constexpr uint32_t kBit0 = MParameter::kAutomationEvent, kBit1 = MParameter::kDiscrete;
  const uint32_t others = macro.m_Parameter.m_Flags & ~(kBit0 | kBit1);
  module.m_Gain.SetFlag(kBit0, true);
  module.m_Gain.SetFlag(kBit1, false);
  module.m_Mix.SetFlag(kBit0, false);
  module.m_Mix.SetFlag(kBit1, true);
  auto flags = [&] { return macro.m_Parameter.m_Flags & (kBit0 | kBit1); };

  macro.PrepareParameters();
  EXPECT_EQ(flags(), 0u) << "no items: both clear";
  Item* gain = Target(module, "Gain");
  macro.AddItem(gain);
  macro.PrepareParameters();
  EXPECT_EQ(flags(), kBit0);
  Item* mix = Target(module, "Mix");
  macro.AddItem(mix);
  macro.PrepareParameters();
  EXPECT_EQ(flags(), kBit0 | kBit1);
  gain->m_ParameterEnabled = false;
  macro.PrepareParameters();
  EXPECT_EQ(flags(), kBit1) << "disabled items do not count";
  mix->m_ParameterIndex = -1;
  macro.PrepareParameters();
  EXPECT_EQ(flags(), 0u) << "nor items without a valid target";
  gain->m_ParameterEnabled = true;
  macro.m_Mode = MMultiParameterMode::Trigger;
  macro.m_Randomizer = true;
  macro.PrepareParameters();
  EXPECT_EQ(flags(), kBit1) << "a randomizer acts at once, whatever the targets";
  EXPECT_EQ(macro.m_Parameter.m_Flags & ~(kBit0 | kBit1), others);
  EXPECT_EQ(gain->GetValueParameter().m_ProxyLock, &macro.m_ListLock) << "the items are bound as the set binds them";
}

TEST(MacroControlXYPad, CornerWeights) {
  double w[8];
  MVector2DT<double> corners[8];
  // Four corners: bilinear, whatever the power.
  MXYPad::GetCornerWeights(4, {0.25, 0.8}, w, corners, 7.0);
  EXPECT_DOUBLE_EQ(w[0], 0.75 * 0.2);
  EXPECT_DOUBLE_EQ(w[1], 0.25 * 0.2);
  EXPECT_DOUBLE_EQ(w[2], 0.75 * 0.8);
  EXPECT_DOUBLE_EQ(w[3], 0.25 * 0.8);
  EXPECT_EQ(corners[2], MVector2DT<double>(0, 1));
  // Circles: the triangle starts at the top centre; weights add up to 1; a point on a
  // corner takes (nearly) all of it; the centre weighs every corner alike.
  for (int n : {3, 5, 8}) {
    MXYPad::GetCornerWeights(n, {0.5, 0.5}, w, corners, 3.0);
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      sum += w[i];
      EXPECT_NEAR(w[i], 1.0 / n, 1e-12) << n;
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    MXYPad::GetCornerWeights(n, corners[1], w, nullptr, 2.0);
    EXPECT_NEAR(w[1], 1.0, 1e-6) << n;
  }
  MXYPad::GetCornerPositions(3, corners);
  EXPECT_NEAR(corners[0].x, 0.5, 1e-12);
  EXPECT_NEAR(corners[0].y, 0.0, 1e-12);
  // Powers: the nearer corner gains with the power.
  double w1[3], w3[3];
  MXYPad::GetCornerWeights(3, {0.5, 0.2}, w1, nullptr, 1.0);
  MXYPad::GetCornerWeights(3, {0.5, 0.2}, w3, nullptr, 3.0);
  EXPECT_GT(w3[0], w1[0]);
  EXPECT_NEAR(w1[0] + w1[1] + w1[2], 1.0, 1e-12);
}

TEST(MacroControlXYPad, TheYAxisProcessesTheXAxisBlend) {
  Module module;
  Macro& x = *module.m_MultiParameters[0];
  Macro& y = *module.m_MultiParameters[1];
  x.m_Mode = MMultiParameterMode::Banks;
  x.m_XYPad4Banks = true;
  Item* gain = Target(module, "Gain");
  const double b[4] = {0.1, 0.3, 0.6, 0.9};
  for (int i = 0; i < 4; ++i) gain->EditBankValues()[i] = b[i];
  x.AddItem(gain);
  y.AddItem(Target(module, "Mix"));
  SetValueQuietly(x, 0.25);

  y.m_Parameter.SetParameterEdited(0.2);
  y.m_Parameter.SetParameterProcessing(0.2);
  // The point (0.25, 1 - 0.2), bilinear over the four banks.
  const double expected = b[0] * 0.75 * 0.2 + b[1] * 0.25 * 0.2 + b[2] * 0.75 * 0.8 + b[3] * 0.25 * 0.8;
  EXPECT_NEAR(module.m_Gain.GetProcessing(), expected, 1e-12);
  EXPECT_EQ(module.m_Mix.GetProcessing(), 0.25) << "the Y axis drives no targets of its own";
  EXPECT_EQ(y.m_CurrentValue, 0.2);
  // A run kept for the Y axis is done by the block step that runs the X axis.
  KeepARun(y);
  ASSERT_TRUE(y.HasKeptRun());
  y.ProcessBeforeAudioProcessing(480);
  EXPECT_FALSE(y.HasKeptRun());
  // The X axis by itself gives the same blend.
  x.m_Parameter.SetParameterProcessing(0.5);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), (b[0] + b[1]) * 0.5 * 0.2 + (b[2] + b[3]) * 0.5 * 0.8, 1e-12);

  // Two banks: no pad; the Y axis drives its own target and X blends as plain banks.
  x.m_BankCount = 2;
  y.m_Parameter.SetParameterProcessing(0.4);
  EXPECT_NEAR(module.m_Mix.GetProcessing(), 0.4, 1e-12);
  x.m_Parameter.SetParameterProcessing(0.25);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), b[0] + (b[1] - b[0]) * 0.25, 1e-12);
  // The last macro control has no Y axis.
  Macro& last = *module.m_MultiParameters[3];
  last.m_Mode = MMultiParameterMode::Banks;
  last.m_XYPad4Banks = true;
  Item* lone = Target(module, "Gain");
  lone->EditBankValues()[0] = 0.0;
  lone->EditBankValues()[1] = 1.0 / 3;
  last.AddItem(lone);
  last.m_Parameter.SetParameterProcessing(0.25);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.25, 1e-12);
}

TEST(MacroControlBanks, BlendsNearestPowerAndCurve) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  macro.m_Mode = MMultiParameterMode::Banks;
  Item* item = Target(module, "Gain");
  const double b[4] = {0.2, 0.4, 0.5, 0.8};
  for (int i = 0; i < 4; ++i) item->EditBankValues()[i] = b[i];
  macro.AddItem(item);
  struct Case {
    bool cyclic, interpolate;
    double power, value, expected;
  };
  const Case cases[] = {
      {true, true, 1, 0.9, b[3] + (b[0] - b[3]) * 0.6},  // the last bank runs into the first
      {true, true, 1, 0.5, b[2]},
      {false, true, 1, 0.5, b[1] + (b[2] - b[1]) * 0.5},
      {false, true, 1, 1.0, b[3]},
      {false, false, 1, 0.6, b[2]},                      // 1.8 banks: the nearest is 2
      {true, false, 1, 0.9, b[0]},                       // 3.6: 4 wraps to 0
      {false, true, 2, 0.5, std::pow(b[1] + (b[2] - b[1]) * 0.5, 2)},
  };
  for (const Case& c : cases) {
    macro.m_CyclicMode = c.cyclic;
    item->m_Interpolate = c.interpolate;
    macro.m_BankValuePower = c.power;
    macro.m_Parameter.SetParameterProcessing(c.value);
    EXPECT_NEAR(module.m_Gain.GetProcessing(), c.expected, 1e-12) << c.cyclic << c.interpolate << " " << c.value;
    EXPECT_NEAR(macro.GetValueInBanksMode(*item, c.value), c.expected, 1e-12);
  }
  // The power squares the blend before the curve shapes it.
  AddKnee(*item);
  macro.m_CyclicMode = false;
  item->m_Interpolate = true;
  macro.m_BankValuePower = 2;
  macro.m_Parameter.SetParameterProcessing(0.5);
  const double blend = b[1] + (b[2] - b[1]) * 0.5;
  EXPECT_NEAR(module.m_Gain.GetProcessing(), Knee(blend * blend), 1e-12);
  EXPECT_GT(std::fabs(Knee(blend * blend) - Knee(blend) * Knee(blend)), 1e-3);
  // The item's interpolation is off for a stepped macro control that may become
  // continuous while the switch is off and no steps are set.
  macro.m_BankValuePower = 1;
  item->m_ShapeEnabled = false;
  macro.m_GUIAllowSteppedContinous = true;
  macro.m_Parameter.SetParameterProcessing(0.6);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), b[2], 1e-12);
  module.m_SteppedAsContinuous = 1;
  macro.m_Parameter.SetParameterProcessing(0.6);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), b[1] + (b[2] - b[1]) * 0.8, 1e-12);
}

TEST(MacroControlTrigger, GoesUpTurnsRoundAndRunsBack) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  macro.m_Mode = MMultiParameterMode::Trigger;
  SetSeconds(macro.GetSwitchTimeParameter(), 0.1);  // 4800 samples each way
  macro.AddItem(Target(module, "Gain"));
  SetValueQuietly(macro, 0);
  module.Setup();
  ASSERT_TRUE(module.m_AnyMultiParameterProcessing);
  macro.m_Parameter.SetParameterEdited(1.0);
  macro.m_Parameter.SetParameterProcessing(1.0);
  std::vector<double> gains;
  std::vector<double> values;
  for (int block = 0; block < 24; ++block) {
    module.Run(480);
    gains.push_back(module.m_Gain.GetProcessing());
    values.push_back(macro.m_Parameter.GetEdited());
  }
  EXPECT_NEAR(gains[4], 0.5, 1e-9) << "half way up after 2400 samples";
  size_t peak = 0;
  for (size_t i = 1; i < gains.size(); ++i)
    if (gains[i] > gains[peak]) peak = i;
  EXPECT_GE(peak, 8u);
  EXPECT_LE(peak, 10u);
  EXPECT_NEAR(gains[peak], 1.0, 1e-9);
  for (size_t i = 0; i < peak; ++i) EXPECT_EQ(values[i], 1.0) << "held while rising, block " << i;
  for (size_t i = peak + 1; i < gains.size(); ++i) {
    EXPECT_LE(gains[i], gains[i - 1]) << i;
    EXPECT_EQ(values[i], 0.0) << "the button released itself, block " << i;
  }
  EXPECT_NEAR(gains[peak + 5], 0.5, 0.1);
  EXPECT_EQ(gains.back(), 0.0);
  EXPECT_FALSE(macro.m_TransitionRunning);
}

TEST(MacroControlTrigger, RandomizerRestsWhileAnUndoIsApplied) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  macro.m_Mode = MMultiParameterMode::Trigger;
  macro.m_Randomizer = true;
  macro.AddItem(Target(module, "Gain"));
  macro.AddItem(Target(module, "Mix"));
  macro.m_SwitchPosition = 1;  // pushed
  MAudioPluginBase::UndoInProgress.fetch_add(1);
  EXPECT_TRUE(macro.Process(0, 0));
  MAudioPluginBase::UndoInProgress.fetch_sub(1);
  EXPECT_EQ(module.m_Gain.GetProcessing(), 0.5);
  EXPECT_EQ(module.m_Mix.GetProcessing(), 0.25);
  EXPECT_EQ(macro.m_LastTriggerValue, 1.0) << "the push is seen, so holding it does nothing later";
  macro.Process(0, 0);
  EXPECT_EQ(module.m_Gain.GetProcessing(), 0.5);
  // A new push outside an undo gives each target its own value.
  macro.m_SwitchPosition = 0;
  macro.Process(0, 0);
  macro.m_SwitchPosition = 1;
  macro.Process(0, 0);
  EXPECT_NE(module.m_Gain.GetProcessing(), 0.5);
  EXPECT_NE(module.m_Gain.GetProcessing(), module.m_Mix.GetProcessing());
}

TEST(MacroControlMapping, CurveAndExpressionsInProcessingAndMeter) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  Item* item = Target(module, "Gain", 0.2, 0.6);
  AddKnee(*item);
  item->m_ParameterExpression = MStringT<60>("x*x");
  item->m_ParameterExpressionEnabled = true;
  item->ParseParameterExpression(MStringT<60>(), 0);
  macro.AddItem(item);
  macro.m_Parameter.SetParameterProcessing(0.5);
  const double s = Knee(0.5);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.2 + 0.4 * s * s, 1e-12);
  EXPECT_NEAR(macro.GetValueAt(0.5), 0.2 + 0.4 * s, 1e-12) << "no expression in GetValueAt";

  // Meter mode: the target's place in the window, through the item's expression.
  Macro& meter = *module.m_MultiParameters[1];
  meter.m_Mode = MMultiParameterMode::Meter;
  Item* read = Target(module, "Mix", 0.0, 0.5);
  read->m_ParameterExpressionEnabled = true;
  meter.AddItem(read);
  struct Case {
    const char* expression;
    bool post;
    double shown;
  };
  const Case cases[] = {
      {"1-x", true, 1 - 0.4},      // Mix 0.2 lies at 0.4 of 0..0.5
      {"x*x", false, 0.04 / 0.5},  // the expression first, then the window
      {"x", true, 0.4},
  };
  MSetParameterQuietly(module.m_Mix, 0.2);
  for (const Case& c : cases) {
    read->m_ParameterExpression = MStringT<60>(c.expression);
    read->m_ParameterExpressionPostProcess = c.post;
    read->ParseParameterExpression(MStringT<60>(), 0);
    meter.ProcessMetersBeforeAudioProcessing(64);
    EXPECT_NEAR(meter.m_Parameter.GetProcessing(), c.shown, 1e-12) << c.expression;
    EXPECT_NEAR(meter.m_Parameter.GetEdited(), c.shown, 1e-12) << c.expression;
  }
}

TEST(MacroControlValue, RandomizeGetValueAtAndSteppedAsContinuous) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  macro.AddItem(Target(module, "Gain"));
  SetSeconds(macro.GetSpeedParameter(), 1.0);  // only an immediate run reaches the target at once
  macro.Initialize();
  for (int i = 0; i < 20; ++i) {
    const double before = macro.m_Parameter.GetProcessing();
    macro.Randomize(1);
    const double after = macro.m_Parameter.GetProcessing();
    EXPECT_LE(std::fabs(after - before), 0.1 + 1e-12);
    EXPECT_EQ(macro.m_Parameter.GetEdited(), after);
    EXPECT_EQ(macro.m_CurrentValue, after);
    EXPECT_NEAR(module.m_Gain.GetProcessing(), after, 1e-12) << "Process(1, 1) drove the target";
  }
  macro.m_GUIRandomizable = false;
  const double kept = macro.m_Parameter.GetProcessing();
  macro.Randomize(0);
  EXPECT_EQ(macro.m_Parameter.GetProcessing(), kept);

  // The first item's curve and range: mode 4 over 0.2..0.6 gives 0.4 at the middle.
  Macro& other = *module.m_MultiParameters[1];
  other.AddItem(Target(module, "Mix", 0.2, 0.6));
  other.AddItem(Target(module, "Gain", 0.0, 0.1));
  EXPECT_NEAR(other.GetValueAt(0.5), 0.4, 1e-12);
  other.m_Mode = MMultiParameterMode::Banks;
  EXPECT_EQ(other.GetValueAt(0.3), 0.3);

  // Five steps quantise 0.3 to 0.25, unless the stepped value may be made continuous and
  // the plug-in's switch is on.
  Macro& stepped = *module.m_MultiParameters[2];
  stepped.AddItem(Target(module, "Mix"));
  SetStepCount(stepped, 5);
  stepped.m_GUIAllowSteppedContinous = true;
  stepped.m_Parameter.SetParameterProcessing(0.3);
  EXPECT_NEAR(module.m_Mix.GetProcessing(), 0.25, 1e-12);
  module.m_SteppedAsContinuous = 1;
  stepped.m_Parameter.SetParameterProcessing(0.3);
  EXPECT_NEAR(module.m_Mix.GetProcessing(), 0.3, 1e-12);
  stepped.m_GUIAllowSteppedContinous = false;
  stepped.m_Parameter.SetParameterProcessing(0.3);
  EXPECT_NEAR(module.m_Mix.GetProcessing(), 0.25, 1e-12) << "the switch alone changes nothing";
}

TEST(MacroControlValue, BinarySearchInvertsACurve) {
  Item item(nullptr);
  AddKnee(item);
  for (double target : {0.0, 0.35, 0.7, 0.85, 1.0}) {
    const double x = MAlgorithms::BinarySearchFunction(target, 0.0, 1.0, item.GetShapeComputer(), 1e-9, 1e-12);
    EXPECT_NEAR(Knee(x), target, 1e-8) << target;
  }
  // A falling curve, and a target outside the curve's values ends at an end.
  Item falling(nullptr);
  falling.GetShape().AddEnvelopePoints(1, 0);
  falling.CompileShape();
  EXPECT_NEAR(MAlgorithms::BinarySearchFunction(0.25, 0.0, 1.0, falling.GetShapeComputer(), 1e-9, 1e-12), 0.75, 1e-8);
  EXPECT_NEAR(MAlgorithms::BinarySearchFunction(2.0, 0.0, 1.0, item.GetShapeComputer(), 1e-9, 1e-6), 1.0, 1e-5);
  EXPECT_EQ(MAlgorithms::BinarySearchFunction(0.5, 0.3, 0.3, item.GetShapeComputer(), 1e-9, 1e-6), 0.3);
}

// The audio thread's step leaves the glide where it is while another thread holds the
// list lock, and goes on once it is free.
TEST(MacroControlThreads, TheBlockStepNeverWaitsForTheListLock) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  macro.AddItem(Target(module, "Gain"));
  SetSeconds(macro.GetSpeedParameter(), 1.0);
  macro.Initialize();
  macro.m_Parameter.SetParameterProcessing(1.0);
  ASSERT_EQ(macro.m_CurrentValue, 0.5);
  std::atomic<int> stage{0};
  std::thread editor([&] {
    MLockerT<1> locker(macro.m_ListLock, true, 1);
    stage = 1;
    while (stage.load() != 2) std::this_thread::yield();
  });
  while (stage.load() != 1) std::this_thread::yield();
  macro.ProcessBeforeAudioProcessing(480);
  EXPECT_EQ(macro.m_CurrentValue, 0.5) << "kept for the next block";
  EXPECT_EQ(module.m_Gain.GetProcessing(), 0.5);
  stage = 2;
  editor.join();
  macro.ProcessBeforeAudioProcessing(480);
  EXPECT_NEAR(macro.m_CurrentValue, 0.51, 1e-12);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.51, 1e-12);

  // Nor for the dependents' lock: the own targets move, the dependents wait for a later run.
  Macro& dependent = *module.m_MultiParameters[1];
  dependent.AddItem(Target(module, "Mix"));
  SetValueQuietly(dependent, 0.9);
  macro.AddDependent(1);
  stage = 0;
  std::thread loader([&] {
    OSSpinLockLock(&macro.m_DependentsLock);
    stage = 1;
    while (stage.load() != 2) std::this_thread::yield();
    OSSpinLockUnlock(&macro.m_DependentsLock);
  });
  while (stage.load() != 1) std::this_thread::yield();
  macro.ProcessBeforeAudioProcessing(480);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.52, 1e-12);
  EXPECT_EQ(module.m_Mix.GetProcessing(), 0.25);
  stage = 2;
  loader.join();
  macro.ProcessBeforeAudioProcessing(480);
  EXPECT_NEAR(module.m_Mix.GetProcessing(), 0.9, 1e-12) << "processed after the source";
}

// A block steps every macro control once one has work; each of those without any would
// queue its editors' news again, so the main thread's queue (room for 28 a drain) would
// take only the first ones' news every block. A later control's kept run (its host request
// met a held lock) then reaches its target's edited value after the next drain.
TEST(MacroControlThreads, AKeptRunOfALateControlIsNotCrowdedOutByTheSteadyOnes) {
  const char globals = MGlobalsInitialized.exchange(1);
  {
    Module module(40);
    Macro& late = *module.m_MultiParameters[39];
    late.AddItem(Target(module, "Gain"));
    SetValueQuietly(late, 0.8);
    late.Initialize();
    ASSERT_EQ(module.m_Gain.GetEdited(), 0.5);
    MEventProcessor::Global.ExecuteEvents();
    KeepARun(late);
    EXPECT_TRUE(late.HasKeptRun());
    EXPECT_EQ(module.m_Gain.GetEdited(), 0.5) << "left to a block";
    for (int block = 0; block < 4; ++block) {
      module.Run(480);
      MEventProcessor::Global.ExecuteEvents();
    }
    EXPECT_FALSE(late.HasKeptRun());
    EXPECT_EQ(module.m_Gain.GetProcessing(), 0.8);
    EXPECT_EQ(module.m_Gain.GetEdited(), 0.8);
  }
  MGlobalsInitialized = globals;
}

// A run kept for a block while a macro control glides drives the targets at the glide's
// position when the block makes it, and the glide goes on from there.
TEST(MacroControlThreads, AKeptRunLeavesAGlideWhereItIs) {
  Module module;
  Macro& macro = *module.m_MultiParameters[0];
  macro.AddItem(Target(module, "Gain"));
  SetSeconds(macro.GetSpeedParameter(), 1.0);
  macro.Initialize();
  macro.m_Parameter.SetParameterProcessing(1.0);
  macro.ProcessBeforeAudioProcessing(480);
  ASSERT_NEAR(macro.m_CurrentValue, 0.51, 1e-12);
  KeepARun(macro);
  EXPECT_TRUE(macro.HasKeptRun());
  EXPECT_NEAR(macro.m_CurrentValue, 0.51, 1e-12);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.51, 1e-12);
  macro.ProcessBeforeAudioProcessing(480);
  EXPECT_NEAR(macro.m_CurrentValue, 0.52, 1e-12) << "the glide goes on from where it was";
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.52, 1e-12);
  EXPECT_FALSE(macro.HasKeptRun());
}

}  // namespace
