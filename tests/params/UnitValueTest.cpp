// Unit values: the texts they show, the texts they read, and their ratio texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "params/MParameterFrequency.h"
#include "params/MParameterGain.h"
#include "params/MValueFrequency.h"
#include "params/MValueGain.h"
#include "params/MValuePanorama.h"
#include "params/MValueTimeMS.h"

namespace {

std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// The display text of value v at number x (set without clamping).
template <class V>
std::string TextAt(V& value, double x) {
  value.m_Storage.SetQuietly(static_cast<decltype(value.m_Storage.GetRaw())>(x));
  return Text(value.GetText_());
}

// The number a typed text leaves in the value.
template <class V>
double Typed(V& value, const char* text) {
  value.SetText_(MStringT<60>(text));
  return static_cast<double>(value.m_Storage.GetRaw());
}

}  // namespace

TEST(GainValue, TextsAndEntry) {
  MValueGain gain(MTypeStorage<double, double>(0.0), -24, 24);
  EXPECT_EQ(TextAt(gain, 3), "+3.00 dB");
  EXPECT_EQ(TextAt(gain, 0), "0.00 dB");
  EXPECT_EQ(TextAt(gain, -6), "-6.00 dB");
  EXPECT_EQ(TextAt(gain, 1e-11), "0.00 dB");
  for (const char* typed : {"3", "3 dB", "+3.00 dB"}) {
    gain.m_Storage.SetQuietly(0);
    EXPECT_DOUBLE_EQ(Typed(gain, typed), 3) << typed;
  }
  EXPECT_DOUBLE_EQ(Typed(gain, "99"), 24);
  MValueGainCO bipolar(MTypeStorage<double, double>(0.0), -24, 24);
  EXPECT_DOUBLE_EQ(bipolar.GetOrigin(), 0.5);
}

TEST(VolumeValue, TextsEntryAndSilence) {
  MValueVolume volume;
  EXPECT_DOUBLE_EQ(volume.m_Storage.GetRaw(), 1);
  EXPECT_EQ(TextAt(volume, 1), "0.00 dB");
  EXPECT_EQ(TextAt(volume, 0.5), "-6.02 dB");
  EXPECT_EQ(TextAt(volume, 0.01), "-40.0 dB");
  EXPECT_EQ(TextAt(volume, 0), "silence");
  EXPECT_NEAR(Typed(volume, "-6"), 0.501187, 1e-6);
  // The word the value shows at zero gain reads back as zero gain, not as 0 dB.
  EXPECT_EQ(Typed(volume, "silence"), 0);
  EXPECT_EQ(volume.ParseRatioText("Silence"), 0);
  EXPECT_EQ(Text(volume.GetText_()), "silence");

  MValueVolumeSqr square;
  EXPECT_EQ(TextAt(square, 1), "0.00 dB");
  EXPECT_EQ(TextAt(square, 0.5), "-12.0 dB");
  EXPECT_NEAR(Typed(square, "-6"), 0.707946, 1e-6);
  EXPECT_EQ(Typed(square, "silence"), 0);
  EXPECT_EQ(Text(square.GetRatioText(0.5)), "-12.0 dB");
}

TEST(PercentValue, TextsAndEntry) {
  MValuePercents percent;
  EXPECT_EQ(TextAt(percent, 0.5), "50.0%");
  EXPECT_EQ(TextAt(percent, 0.005), "0.50%");
  EXPECT_EQ(TextAt(percent, 1), "100.0%");
  EXPECT_DOUBLE_EQ(Typed(percent, "25"), 0.25);
  EXPECT_DOUBLE_EQ(Typed(percent, "12,5"), 0.125);
  EXPECT_DOUBLE_EQ(Typed(percent, "250"), 1);
  EXPECT_DOUBLE_EQ(percent.ParseRatioText("40"), 0.4);
  MValuePercentsF single;
  EXPECT_FLOAT_EQ(static_cast<float>(Typed(single, "33.3")), 0.333f);
  EXPECT_EQ(Text(single.GetRatioText(0.005)), "0.50%");
}

TEST(RatioValue, TextsAndEntry) {
  MValueRatioT<20> ratio(MTypeStorage<double, double>(1.0), 0, 20);
  const struct {
    double x;
    const char* text;
  } shown[] = {{20, "Infinity"}, {20 - 5e-11, "Infinity"}, {4, "4.00 : 1"}, {1, "1.00 : 1"},
               {0.5, "1 : 1.50"},  {0, "1 : 2.00"}};
  for (const auto& c : shown) EXPECT_EQ(TextAt(ratio, c.x), c.text) << c.x;
  const struct {
    const char* text;
    double x;
  } typed[] = {{"1 : 1.5", 0.5}, {"3 : 1", 3}, {"4.00 : 1", 4}, {"1:1.5", 1}, {"Infinity", 20}};
  for (const auto& c : typed) EXPECT_NEAR(Typed(ratio, c.text), c.x, 1e-12) << c.text;
}

TEST(TimeValue, TextsAndEntry) {
  MValueTimeMS time(MTypeStorage<double, double>(0.0), -1, 2);
  const struct {
    double seconds;
    const char* text;
  } shown[] = {{0, "0 ms"},         {0.00005, "0.050 ms"}, {0.0005, "0.50 ms"}, {0.005, "5.0 ms"},
               {0.25, "250 ms"},    {1.5, "1500 ms"},      {-0.25, "-250 ms"}};
  for (const auto& c : shown) EXPECT_EQ(TextAt(time, c.seconds), c.text) << c.seconds;
  EXPECT_DOUBLE_EQ(Typed(time, "250"), 0.25);
  EXPECT_DOUBLE_EQ(Typed(time, "1,5"), 0.0015);
  EXPECT_DOUBLE_EQ(Typed(time, "0.5 s"), 0.0005);
  time.m_Storage.SetQuietly(0.3);
  EXPECT_FALSE(time.SetText_("300"));
  EXPECT_TRUE(time.SetTime(5));
  EXPECT_DOUBLE_EQ(time.m_Storage.GetRaw(), 2);

  MValueScalePowerT<MValueTimeMS, 4> curved(MTypeStorage<double, double>(0.0), 0, 1);
  EXPECT_EQ(Text(curved.GetRatioText(0.25)), "3.9 ms");
  EXPECT_EQ(Text(curved.GetRatioText(1)), "1000 ms");
  MValueMinAutoT<MValueScalePowerT<MValueTimeMS, 4>> automatic(MTypeStorage<double, double>(0.0));
  EXPECT_EQ(Text(automatic.GetRatioText(0)), "Auto");
  EXPECT_EQ(TextAt(automatic, 5e-11), "Auto");
  MParameterRMS_4 rms;
  EXPECT_EQ(Text(rms.GetParameterValueText()), "Peak");
}

TEST(FrequencyValue, LinearTextsEntryAndTap) {
  MValueFrequencyLinear hz(MTypeStorage<double, double>(440.0), 0, 30000);
  const struct {
    double f;
    const char* text;
  } shown[] = {{0, "0 Hz"},         {440, "440.0 Hz"}, {1000, "1000 Hz"}, {9999.4, "9999 Hz"},
               {12000, "12.0 kHz"}, {2.5, "2.500 Hz"}, {0.5, "0.5000 Hz"}, {55.5, "55.50 Hz"}};
  for (const auto& c : shown) EXPECT_EQ(TextAt(hz, c.f), c.text) << c.f;
  EXPECT_DOUBLE_EQ(Typed(hz, "12 kHz"), 12000);
  EXPECT_DOUBLE_EQ(Typed(hz, "12k"), 12);
  EXPECT_DOUBLE_EQ(Typed(hz, "1,5 kHz"), 1500);
  EXPECT_TRUE(hz.SetTime(0.5));
  EXPECT_DOUBLE_EQ(hz.m_Storage.GetRaw(), 2);
  EXPECT_FALSE(hz.SetTime(0));
  EXPECT_DOUBLE_EQ(hz.m_Storage.GetRaw(), 2);

  MValueScaleLogT<MValueFrequencyLinear> knob(MTypeStorage<double, double>(1000.0), 20.0, 20000.0);
  EXPECT_EQ(Text(knob.GetRatioText(0.5)), "632.5 Hz");
  MValueMinOffT<MValueScaleLogT<MValueFrequencyLinear>> low(MTypeStorage<double, double>(20.0), 20.0, 20000.0);
  EXPECT_EQ(Text(low.GetRatioText(1e-10)), "Off");
  EXPECT_EQ(Text(low.GetRatioText(2e-10)), "20.00 Hz");
  MValueMaxOffT<MValueScaleLogT<MValueFrequencyLinear>> high(MTypeStorage<double, double>(20.0), 20.0, 20000.0);
  EXPECT_EQ(Text(high.GetRatioText(1)), "Off");
  EXPECT_EQ(Text(high.GetRatioText(0.9993)), "19.9 kHz");
}

TEST(FrequencyValue, LogarithmicTextsEntryAndTap) {
  MValueFrequencyLog log;
  EXPECT_EQ(Text(log.GetText_()), "440.0 Hz");
  EXPECT_EQ(TextAt(log, log.m_Minimum), "20.00 Hz");
  EXPECT_EQ(TextAt(log, log.m_Maximum), "20.0 kHz");
  EXPECT_EQ(TextAt(log, 3), "1000 Hz");
  EXPECT_EQ(Text(log.GetRatioText(0.25)), "112.5 Hz");
  EXPECT_EQ(Text(log.GetRatioText(0.75)), "3557 Hz");
  EXPECT_NEAR(log.ParseRatioText("1 kHz"), 0.56632, 1e-5);
  log.m_Storage.SetQuietly(MValueFrequencyLog::kLog440);
  EXPECT_TRUE(log.SetText_("1 kHz"));
  EXPECT_DOUBLE_EQ(log.m_Storage.GetRaw(), 3);
  for (const char* refused : {"0", "-5", "abc"}) {
    EXPECT_FALSE(log.SetText_(refused)) << refused;
    EXPECT_DOUBLE_EQ(log.m_Storage.GetRaw(), 3);
    EXPECT_EQ(log.ParseRatioText(refused), 0) << refused;
  }
  EXPECT_TRUE(log.SetText_("5 Hz"));
  EXPECT_DOUBLE_EQ(log.m_Storage.GetRaw(), MValueFrequencyLog::kLog20);
  EXPECT_TRUE(log.SetTime(0.001));
  EXPECT_DOUBLE_EQ(log.m_Storage.GetRaw(), 3);
  EXPECT_FALSE(log.SetTime(0));
  log.m_Storage.SetQuietly(log.m_Minimum);
  log.Increase(1);
  EXPECT_EQ(Text(log.GetText_()), "20.03 Hz");
}

TEST(PitchValue, TextsAndEntry) {
  MValuePitch pitch;
  EXPECT_DOUBLE_EQ(pitch.GetOrigin(), 0.5);
  const struct {
    double ratio;
    const char* text;
  } ratios[] = {{0.5, "0"}, {0.75, "+6.00"}, {0, "-12.00"}, {1, "+12.00"}};
  for (const auto& c : ratios) EXPECT_EQ(Text(pitch.GetRatioText(c.ratio)), c.text) << c.ratio;
  const struct {
    double x;
    const char* text;
  } shown[] = {{7, "+7.00"}, {-0.5, "-0.50"}, {0.001, "+0.00"}, {-0.001, "-0.00"}, {5e-11, "0"}};
  for (const auto& c : shown) EXPECT_EQ(TextAt(pitch, c.x), c.text) << c.x;
  EXPECT_DOUBLE_EQ(Typed(pitch, "+3"), 3);
  EXPECT_DOUBLE_EQ(Typed(pitch, "3,5"), 3.5);
  EXPECT_DOUBLE_EQ(Typed(pitch, "20"), 12);
  EXPECT_FALSE(pitch.SetText_(""));
  EXPECT_DOUBLE_EQ(pitch.m_Storage.GetRaw(), 12);
}

TEST(PanoramaValue, TextsAndEntry) {
  MValuePanorama pan;
  EXPECT_DOUBLE_EQ(pan.GetOrigin(), 0.5);
  const struct {
    double x;
    const char* text;
  } shown[] = {{0, "center"}, {5e-11, "center"}, {0.25, "25% right"}, {-1, "100% left"}, {0.015, "2% right"}};
  for (const auto& c : shown) EXPECT_EQ(TextAt(pan, c.x), c.text) << c.x;
  // The ratio text goes through single precision: the half percent rounds the other way.
  EXPECT_EQ(Text(pan.GetRatioText(pan.ValueToRatio(0.015))), "1% right");
  EXPECT_EQ(Text(pan.GetRatioText(0.75)), "50% right");
  const struct {
    const char* text;
    double x;
  } typed[] = {{"-25", -0.25}, {"50", 0.5}, {"0", 0}, {"50% left", -0.5}, {"50% right", 0.5},
               {"-30% right", 0.3}, {"center", 0}, {"400", 1}};
  for (const auto& c : typed) EXPECT_DOUBLE_EQ(Typed(pan, c.text), c.x) << c.text;
  EXPECT_DOUBLE_EQ(pan.ParseRatioText("100% left"), 0);
  Typed(pan, "-25");
  EXPECT_EQ(Text(pan.GetText_()), "25% left");
}

TEST(WideningValue, TextsAndEntry) {
  MValueWidening widening;
  EXPECT_NEAR(widening.GetOrigin(), 1.0 / 3, 1e-15);
  EXPECT_EQ(TextAt(widening, -1), "Mono");
  EXPECT_EQ(Text(widening.GetRatioText(0)), "Mono");
  EXPECT_EQ(Text(widening.GetRatioText(1e-10)), "Mono");
  EXPECT_EQ(Text(widening.GetRatioText(2e-10)), "-100.0%");
  EXPECT_EQ(TextAt(widening, 0), "0.00%");
  EXPECT_EQ(TextAt(widening, 2), "200.0%");
  EXPECT_DOUBLE_EQ(Typed(widening, "150"), 1.5);
  EXPECT_DOUBLE_EQ(widening.m_Step, 0.00075);
}

TEST(DegreesValue, TextsAndEntry) {
  MValueDegrees01 phase;
  EXPECT_EQ(TextAt(phase, 0), "0\xC2\xB0 (0%)");
  EXPECT_EQ(TextAt(phase, 0.5), "180\xC2\xB0 (50.0%)");
  EXPECT_EQ(TextAt(phase, 1.0 / 3), "120\xC2\xB0 (33.3%)");
  EXPECT_DOUBLE_EQ(Typed(phase, "90"), 0.25);
  EXPECT_DOUBLE_EQ(Typed(phase, "-90"), 0);
  EXPECT_DOUBLE_EQ(Typed(phase, "720"), 1);
}

TEST(Double2AndShapeValues, TextsEntryAndQuantum) {
  MValueDouble2 number(MTypeStorage<double, double>(0.0), -1, 2);
  const struct {
    double x;
    const char* text;
  } shown[] = {{0.5, "0.50"}, {2, "2.00"}, {-0.25, "-0.25"}, {1e-7, "0.00"}};
  for (const auto& c : shown) EXPECT_EQ(TextAt(number, c.x), c.text) << c.x;
  EXPECT_DOUBLE_EQ(Typed(number, "0,25"), 0.25);

  MValueSignalGeneratorShape shape;
  EXPECT_DOUBLE_EQ(shape.m_Storage.GetRaw(), 5);
  EXPECT_EQ(Text(shape.GetText_()), "Sine");
  EXPECT_NEAR(Typed(shape, "2.254"), 2.25, 1e-12);
  EXPECT_EQ(Text(shape.GetText_()), "75% Sine power 8, 25% Sine power 4");
  EXPECT_DOUBLE_EQ(Typed(shape, "20"), 15);
  EXPECT_EQ(TextAt(shape, 3), "Sine power 4");
  EXPECT_EQ(TextAt(shape, 2.999), "Sine power 4");
  EXPECT_EQ(Text(shape.GetRatioText(1)), "Mess");
  EXPECT_EQ(Text(MOscillator::GetText(-1)), "Exponential");
}

TEST(StepValue, DefinitionStepAppliesFromTheNextRangeCheck) {
  const struct {
    const char* minimum;  // null: the start range 0..1
    double step;
    double number;
    double loaded;   // after the definition: snapped with the old hundredths
    double checked;  // after the next EnsureRange
  } cases[] = {
      {nullptr, 0.25, 0.37, 0.37, 0.25},
      {nullptr, 0.25, 0.375, 0.38, 0.5},  // halves snap upwards
      {"0.1", 0.25, 0.12, 0.12, 0.1},     // snapped to 0, then held at the minimum
      {"0.2", 0, 0.5, 0.5, 0.2},          // no grid: every later number is the minimum
  };
  for (const auto& c : cases) {
    MXmlItem item("value");
    if (c.minimum) item.SetAttribute("min", MVariant(c.minimum));
    item.SetAttribute("step", MVariant(c.step));
    item.SetAttribute("value", MVariant(c.number));
    MValueStepDouble value;
    value.LoadDefinition(item);
    EXPECT_EQ(value.m_Quantum, c.step) << c.number;
    EXPECT_NEAR(value.m_Storage.GetRaw(), c.loaded, 1e-12) << c.number;
    value.EnsureRange();
    EXPECT_NEAR(value.m_Storage.GetRaw(), c.checked, 1e-12) << c.number;
    value.m_Storage.SetChanged(false);
    value.EnsureRange();
    EXPECT_TRUE(value.m_Storage.IsChanged()) << "every range check assigns";
  }
  MXmlItem bare("value");
  MValueStepDouble value;
  value.LoadDefinition(bare);
  EXPECT_EQ(value.m_Quantum, 0.01);
  EXPECT_EQ(value.m_QuantumReciprocal, 100);
}
