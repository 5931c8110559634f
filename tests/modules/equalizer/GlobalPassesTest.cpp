// The whole-equaliser high-pass and low-pass as a plug-in gets them: parameters, when the
// filters are on, their slopes, and how a change reaches the rebuild.
#include <gtest/gtest.h>

#include <cmath>

#include "EqualizerTestSupport.h"
#include "kernel/MModule.h"
#include "modules/equalizer/MDynamicEqProcessor.h"

namespace {

struct Passes {
  MModule module;
  MDynamicEqProcessor eq;
  explicit Passes(double rate) {
    eq.Create(module, 3, 0);
    eq.Setup(1, rate);
    eq.ActivateHP(nullptr, MStringT<60>("Eq"));
    eq.ActivateLP(nullptr, MStringT<60>("Eq"));
  }
  // Both passes at the given frequencies and slopes, then the rebuild.
  void Build(double highHz, int highSlope, double lowHz, int lowSlope) {
    eq.highPassFrequency->m_Value.SetValue(std::log10(highHz));
    eq.highPassType->m_Value.m_Storage.Set(highSlope);
    eq.lowPassFrequency->m_Value.SetValue(std::log10(lowHz));
    eq.lowPassType->m_Value.m_Storage.Set(lowSlope);
    eq.Initialize();
  }
};

}  // namespace

TEST(GlobalPasses, ActivationGivesTheParametersTheirIdentityAndRange) {
  Passes p(48000);
  auto& hp = *p.eq.highPassFrequency;
  auto& lp = *p.eq.lowPassFrequency;
  EXPECT_EQ(Text(MStringT<60>(hp.m_Identifier)), "High-passEq");
  EXPECT_EQ(Text(MStringT<60>(lp.m_Identifier)), "Low-passEq");
  EXPECT_EQ(Text(MStringT<60>(p.eq.highPassType->m_Identifier)), "HPTypeEq");
  EXPECT_EQ(Text(MStringT<60>(p.eq.lowPassType->m_Identifier)), "LPTypeEq");
  EXPECT_EQ(Text(MStringT<60>(p.eq.lowPassType->GetHelp())),
            "<name>Low-pass type</name> controls the slope of the low-pass filter.");
  // Defaults at the off ends, shown as "Off".
  EXPECT_DOUBLE_EQ(hp.m_Value.GetValue(), std::log10(20.0));
  EXPECT_DOUBLE_EQ(lp.m_Value.GetValue(), std::log10(20000.0));
  EXPECT_EQ(Text(hp.m_Value.GetText()), "Off");
  EXPECT_EQ(Text(lp.m_Value.GetText()), "Off");
  hp.m_Value.SetValue(std::log10(100.0));
  EXPECT_NE(Text(hp.m_Value.GetText()), "Off");
  EXPECT_EQ(lp.m_Value.m_Origin, 1);
  EXPECT_EQ(hp.m_Value.m_Origin, 0);
  // Slopes: "HP 12" and "LP 12", stored by the equaliser, not by themselves.
  EXPECT_EQ(p.eq.highPassType->m_Value.m_Storage.GetRaw(), 2);
  EXPECT_EQ(Text(p.eq.lowPassType->m_Value.GetText()), "LP 12");
  EXPECT_FALSE(p.eq.highPassType->HasFlag(MParameter::kStored));
  EXPECT_FALSE(p.eq.lowPassType->HasFlag(MParameter::kStored));
  EXPECT_EQ(p.eq.highPassType->m_RegistrationNumber, 140200);
  EXPECT_EQ(p.eq.lowPassType->m_RegistrationNumber, 140200);
  EXPECT_EQ(hp.m_RegistrationNumber, 0);
  EXPECT_TRUE(hp.HasFlag(MParameter::kStored));
  EXPECT_TRUE(hp.HasFlag(MParameter::kAutomationEvent));
  EXPECT_FALSE(hp.HasFlag(MParameter::kAnyChangeNotification));
  EXPECT_FALSE(hp.HasFlag(MParameter::kModuleFlag80));
  // The lines show the frequencies.
  EXPECT_EQ(p.eq.highPassLine.m_Value, &hp.m_Value);
  EXPECT_EQ(p.eq.lowPassLine.m_Value, &lp.m_Value);
}

TEST(GlobalPasses, EachPassIsOnOnlyInsideItsRangeAndWithASlope) {
  struct Case {
    double rate, highHz;
    int highSlope;
    double lowHz;
    int lowSlope;
    bool highOn, lowOn;
  };
  const Case cases[] = {
      {44100, 30, 2, 20000, 2, true, false},
      {22050, 12000, 2, 20000, 2, false, false},
      {32000, 20, 2, 15000, 2, false, true},
      {30000, 20, 2, 15000, 2, false, false},
      {48000, 100, 0, 5000, 0, false, false},  // slope "Off"
      {48000, 20, 3, 19999, 3, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " " << c.highHz << " " << c.lowHz);
    Passes p(c.rate);
    p.Build(c.highHz, c.highSlope, c.lowHz, c.lowSlope);
    EXPECT_EQ(p.eq.highPassActive, c.highOn);
    EXPECT_EQ(p.eq.lowPassActive, c.lowOn);
  }
}

TEST(GlobalPasses, FortyEightDecibelSlopeBuildsFourButterworthSections) {
  Passes p(48000);
  p.Build(100, 5, 20000, 0);
  ASSERT_TRUE(p.eq.highPassActive);
  ASSERT_EQ(p.eq.highPassCount, 4);
  const double q[] = {2.5629, 0.9000, 0.6013, 0.5098};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(p.eq.highPassFilters[i].q, q[i], 5e-5) << i;
}

TEST(GlobalPasses, ProcessingChangesAndLineDragsMarkTheEqualiserForRebuilding) {
  Passes p(48000);
  p.eq.needsInitialize = false;
  p.eq.highPassType->SetParameterProcessing(4.0 / 11);
  EXPECT_TRUE(p.eq.needsInitialize);

  // The line writes the value and fires its change; the parameter carries it to processing.
  p.eq.needsInitialize = false;
  p.eq.highPassLine.m_Value->SetValue(std::log10(250.0));
  MOnNotifyParams params;
  p.eq.OnHPChange(params);
  EXPECT_NEAR(p.eq.highPassFrequency->GetProcessing(), std::log10(250.0), 1e-12);
  EXPECT_TRUE(p.eq.needsInitialize);
  p.eq.needsInitialize = false;
  p.eq.lowPassLine.m_Value->SetValue(std::log10(8000.0));
  p.eq.OnLPChange(params);
  EXPECT_NEAR(p.eq.lowPassFrequency->GetProcessing(), std::log10(8000.0), 1e-12);
  EXPECT_TRUE(p.eq.needsInitialize);
}

// Activating a pass again binds its line to the new parameter with one handler, so a drag
// reaches the new parameter once and the deleted one never.
TEST(GlobalPasses, ActivatingAgainMovesTheLineToTheNewParameter) {
  Passes p(48000);
  p.eq.ActivateHP(nullptr, MStringT<60>("Eq"));
  p.eq.ActivateLP(nullptr, MStringT<60>("Eq"));
  EXPECT_EQ(p.eq.highPassLine.m_Value, &p.eq.highPassFrequency->m_Value);
  EXPECT_EQ(p.eq.lowPassLine.m_Value, &p.eq.lowPassFrequency->m_Value);
  EXPECT_EQ(p.eq.highPassLine.m_OnChange.GetHandlerCount(), 1);
  EXPECT_EQ(p.eq.lowPassLine.m_OnChange.GetHandlerCount(), 1);
  p.eq.highPassLine.m_Value->SetValue(std::log10(300.0));
  p.eq.highPassLine.m_OnChange.ExecuteImmediately(MOnNotifyParams{nullptr, &p.eq.highPassLine, 0});
  EXPECT_NEAR(p.eq.highPassFrequency->GetProcessing(), std::log10(300.0), 1e-12);
}
