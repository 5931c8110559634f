// The borrowed-text frequency parameter, and the LFO's band-pass Q and frequency set-ups.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "params/MParameterDouble.h"
#include "params/MParameterFrequency.h"
#include "params/MParameterTextByValue.h"
#include "params/MValueNumberTypes.h"
#include "params/MValuePanorama.h"
#include "params/MValueScale.h"

namespace {

std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

using MCrossoverParameter = MParameterTextByValueT<MValueFrequencyLog>;

}  // namespace

TEST(TextByValue, WithoutProxyReadsAndParsesFrequencies) {
  MCrossoverParameter crossover;
  EXPECT_EQ(Text(crossover.GetParameterValueText()), Text(MFREQUENCYTOSTRING(440.0)));
  EXPECT_NEAR(crossover.ParseParameterValueText("1 kHz"), crossover.m_Value.ValueToRatio(3.0), 1e-12);
  for (const char* bad : {"0 Hz", "-5", "abc", ""}) EXPECT_EQ(crossover.ParseParameterValueText(bad), 0) << bad;
  // A failed parse through the value stores the bottom of the range (20 Hz).
  EXPECT_TRUE(crossover.m_Value.SetText_("none"));
  EXPECT_DOUBLE_EQ(crossover.m_Value.m_Storage.GetRaw(), MValueFrequencyLog::kLog20);
  EXPECT_FALSE(crossover.m_Value.SetText_("none"));
}

TEST(TextByValue, ProxyLendsOnlyTheTexts) {
  MCrossoverParameter crossover;
  MValuePanorama panorama;
  const double stored = crossover.m_Value.m_Storage.GetRaw();
  const double ratio = crossover.m_Value.StoredRatio();
  crossover.SetProxy(&panorama);
  EXPECT_EQ(Text(crossover.GetParameterValueText()), Text(panorama.GetRatioText(ratio)));
  EXPECT_EQ(Text(crossover.m_Value.GetText_()), Text(panorama.GetRatioText(ratio)));
  EXPECT_EQ(Text(crossover.GetParameterValueTextFrom01(0.25)), Text(panorama.GetRatioText(0.25)));
  EXPECT_NEAR(crossover.ParseParameterValueText(panorama.GetRatioText(0.75)), 0.75, 1e-3);
  EXPECT_DOUBLE_EQ(crossover.m_Value.m_Storage.GetRaw(), stored);
  EXPECT_DOUBLE_EQ(crossover.GetParameterEdited(), ratio);

  // Typing through the value stores the proxy's position as a frequency.
  EXPECT_TRUE(crossover.m_Value.SetText_(panorama.GetRatioText(1.0)));
  EXPECT_NEAR(crossover.m_Value.m_Storage.GetRaw(), MValueFrequencyLog::kLog20000, 1e-9);

  crossover.SetProxy(nullptr);
  EXPECT_EQ(Text(crossover.GetParameterValueText()), Text(MFREQUENCYTOSTRING(MValueFrequencyLog::ToHertz(crossover.m_Value.m_Storage.GetRaw()))));
  EXPECT_EQ(crossover.m_Lock.GetRecursionCount(), 0);
}

TEST(TextByValue, EmptyRangeReadsPositionZero) {
  MCrossoverParameter crossover;
  MValuePanorama panorama;
  crossover.m_Value.m_Minimum = crossover.m_Value.m_Maximum = 3.0;
  crossover.m_Value.m_Storage.Set(3.0);
  crossover.SetProxy(&panorama);
  EXPECT_EQ(Text(crossover.GetParameterValueText()), Text(panorama.GetRatioText(0)));
}

TEST(LfoSetups, BandpassQShowsFourDecimalsOnAFourthPowerScale) {
  MParameterDoubleT<MValueScalePowerT<MValueDouble4, 4>, double> q(MTypeStorage<double, double>(0.0), 0.0, 1.0);
  q.m_Value.m_Minimum = 0.05;
  q.m_Value.m_Maximum = 10;
  q.m_Value.m_Default = 0.7071067811865476;
  q.m_Value.m_Storage.Set(q.m_Value.m_Default);
  EXPECT_EQ(Text(q.GetParameterValueText()), "0.7071");
  EXPECT_DOUBLE_EQ(q.m_Value.RatioToValue(0.5), 0.671875);
  EXPECT_EQ(Text(q.GetParameterValueTextFrom01(0.5)), "0.6719");
  const double before = q.m_Value.GetRatio();
  EXPECT_TRUE(q.m_Value.Increase(1));
  EXPECT_NEAR(q.m_Value.GetRatio() - before, 2.5e-4, 1e-12);
}

TEST(LfoSetups, FrequencyRunsOnAFourthPowerScale) {
  MParameterFrequency_GetSetT<MParameterDoubleT<MValueScalePowerT<MValueFrequencyLinear, 4>, double> > rate;
  rate.m_Value.m_Minimum = 0.001;
  rate.m_Value.m_Maximum = 100;
  rate.m_Value.m_Default = 1;
  rate.m_Value.m_Storage.Set(1);
  const struct {
    double ratio, hertz;
  } cases[] = {{0, 0.001}, {0.5, 6.2509375}, {1, 100}};
  for (const auto& c : cases) {
    EXPECT_NEAR(rate.m_Value.RatioToValue(c.ratio), c.hertz, 1e-12);
    EXPECT_EQ(Text(rate.GetParameterValueTextFrom01(c.ratio)), Text(MFREQUENCYTOSTRING(c.hertz)));
  }
  EXPECT_NEAR(rate.ParseParameterValueText("6.2509375 Hz"), 0.5, 1e-9);
  EXPECT_EQ(Text(rate.GetParameterValueText()), Text(MFREQUENCYTOSTRING(1.0)));
}
