/*
 * Pins how a value v in -1..1 stands for a shift of 10000 * v^3 Hz. Display goes from the value,
 * or from its 0..1 ratio, to text; typing goes back through the cube root; XML storage keeps the
 * plain value. Every test builds its own parameter, so they share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "modules/freqshift/MValueFrequencyShift.h"

namespace {

std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// The "Shift" value as the module sets it up.
struct ShiftParameter : MParameterFrequencyShiftT<10000> {
  ShiftParameter() {
    m_Value.m_Minimum = -1;
    m_Value.m_Maximum = 1;
    m_Value.m_Step = 0.0005;
    m_Value.m_MaximumStep = 0.005;
    m_Value.m_Origin = 0.5;
    SetD(nullptr, "Shift", "Shift", "");
  }
};

// 0.3 cubed is 0.027, shown as 270.0 Hz; 0.0001 gives 1e-8 Hz, which is shown as plain 0 Hz. The
// ratio is (v + 1) / 2, so 0.3 is also asked for as 0.65.
TEST(FrequencyShiftValue, ShowsHertzOfTheCube) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{-0.5, "-1250 Hz"}, {0.3, "270.0 Hz"}, {0.05, "1.250 Hz"}, {0.9, "7290 Hz"},
               {-1, "-10.0 kHz"}, {1, "10.0 kHz"},  {-0.2, "-80.00 Hz"}, {0.01, "0.0100 Hz"}, {0.0001, "0 Hz"},
               {0, "0 Hz"}};
  ShiftParameter p;
  for (const Case& c : cases) {
    p.m_Value.SetValue(c.v);
    EXPECT_EQ(Text(p.GetParameterValueText()), c.text) << c.v;
    // The ratio form of the same value.
    EXPECT_EQ(Text(p.GetParameterValueTextFrom01(0.5 * c.v + 0.5)), c.text) << c.v;
  }
}

// 640 / 10000 = 0.064, whose cube root is 0.4. The rows share one parameter and their order
// matters: "abc" leaves the value alone, so its expected 0 comes from the row before.
TEST(FrequencyShiftValue, TypedHertzBecomeTheCubeRoot) {
  struct Case {
    const char* text;
    double v;
    bool moved;
  } cases[] = {{"640", 0.4, true},
               {"2,5 kHz", std::cbrt(0.25), true},
               {"-20000", -1, true},
               {"10.0 kHz", 1, true},
               {"1250", 0.5, true},
               {"0", 0, true},
               {"abc", 0, false}};
  ShiftParameter p;
  for (const Case& c : cases) {
    const bool moved = p.m_Value.SetText_(MStringT<60>(c.text));
    EXPECT_NEAR(p.m_Value.GetValue(), c.v, 1e-12) << c.text;
    EXPECT_EQ(moved, c.moved) << c.text;
  }
  // Parsing returns the ratio instead of setting the value: 0.4 becomes (0.4 + 1) / 2 = 0.7.
  EXPECT_NEAR(p.ParseParameterValueText(MStringT<60>("640")), 0.7, 1e-12);
  EXPECT_NEAR(p.ParseParameterValueText(MStringT<60>("-10000")), 0.0, 1e-12);
  EXPECT_NEAR(p.ParseParameterValueText(MStringT<60>("99999")), 1.0, 1e-12);
}

TEST(FrequencyShiftValue, StoresTheNumberNotHertzAndClampsOnLoad) {
  ShiftParameter p;
  p.m_Value.SetValue(0.5);
  MXmlItem item(MStringT<60>("Settings"));
  {
    MXmlStore save(MXmlStore::kSave | MXmlStore::kNewParameterIDs, &item);
    p.Store(save, 0);
  }
  ASSERT_EQ(item.GetAttributeCount(), 1);
  MAttribute* stored = item.GetFirstAttribute();
  EXPECT_DOUBLE_EQ(stored->m_Value.GetDouble(), 0.5);

  // Below the minimum of -1, so loading has to clamp it.
  stored->m_Value = MVariant(-2.0);
  MXmlStore load(MXmlStore::kNewParameterIDs, &item);
  p.Store(load, 0);
  EXPECT_DOUBLE_EQ(p.m_Value.GetValue(), -1.0);
}

}  // namespace
