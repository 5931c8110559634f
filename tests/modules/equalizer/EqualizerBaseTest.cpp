// The equaliser base in both forms: band layouts, the whole-equaliser high-pass and low-pass
// and the settings store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "EqualizerTestSupport.h"
#include "kernel/MModule.h"

namespace {

// The high-pass and low-pass parameters the dynamic form is given, attached the way the
// equaliser's activation attaches them.
void AttachHighPass(DynamicEq& eq, int type, double hz) {
  // The frequency parameter must exist before highPassLine is pointed at it, because the line
  // holds the address of the value inside that object.
  eq.highPassFrequency = new MParameterDoubleT<MValueMinOffT<MValueFrequencyLog>, double>();
  // The value is kept as log10 of the frequency, so 100 Hz goes in as 2.
  eq.highPassFrequency->m_Value.SetValue(std::log10(hz));
  eq.highPassLine.m_Value = &eq.highPassFrequency->m_Value;
  eq.highPassType = new MParameterEnumBaseT<MValueStaticStringList>();
  // The type is stored as a raw index into these 12 names: 0 is "Off", 1 "HP 6", 2 "HP 12", 4 "HP
  // 36".
  eq.highPassType->m_Value.SetTable(MKeywords::MHighPassType::Names, 12);
  eq.highPassType->m_Value.m_Storage.Set(type);
}
// Same wiring as the high-pass, but the low-pass turns off near the top of the frequency range,
// where the high-pass does so near the bottom.
void AttachLowPass(DynamicEq& eq, int type, double hz) {
  eq.lowPassFrequency = new MParameterDoubleT<MValueMaxOffT<MValueFrequencyLog>, double>();
  eq.lowPassFrequency->m_Value.SetValue(std::log10(hz));
  eq.lowPassLine.m_Value = &eq.lowPassFrequency->m_Value;
  eq.lowPassType = new MParameterEnumBaseT<MValueStaticStringList>();
  eq.lowPassType->m_Value.SetTable(MKeywords::MLowPassType::Names, 12);
  eq.lowPassType->m_Value.m_Storage.Set(type);
}

// Undoes the log10 scale of the band positions: x = 2 gives 100 Hz.
double Hz(double x) { return std::pow(10, x); }

template <class Eq>
struct Created {
  // Declared before eq, so the module is constructed first and destroyed last and outlives the
  // equaliser created with it.
  MModule module;
  Eq eq;
  explicit Created(int bands) { eq.Create(module, bands, 0); }
};

// N bands cut the three decades from 20 Hz to 20 kHz into N + 1 equal logarithmic steps. With 8
// bands, band j lies at 20 × 10^(3(j + 1) / 9): band 0 at 43.09 Hz, band 2 at 200 Hz.
TEST(EqualizerLayout, EightBandsShareTheRangeEvenly) {
  const double expected[8] = {43.09, 92.83, 200, 430.89, 928.32, 2000, 4308.87, 9283.18};
  Created<StaticEq> s(8);
  Created<DynamicEq> d(8);
  for (int j = 0; j < 8; ++j) {
    for (auto* band : {static_cast<MPullPoint*>(s.eq.GetBands()[j]), static_cast<MPullPoint*>(d.eq.GetBands()[j])}) {
      EXPECT_NEAR(Hz(band->x), expected[j], 0.01) << j;
      EXPECT_EQ(band->y, 0);
      // The enabled band has index count / 2 in integer division: 4 of 8 here, 2 of 4 and 0 of 1
      // in the tests below.
      EXPECT_EQ(band->enabled, j == 4) << j;
    }
    // The two forms number their filter types differently, so each needs its own table; only the
    // outermost bands are shelves.
    const int staticTypes[8] = {MFilterType::LowShelf, 0, 0, 0, 0, 0, 0, MFilterType::HighShelf};
    const int dynamicTypes[8] = {4, 0, 0, 0, 0, 0, 0, 5};  // LowShelfHO, HighShelfHO
    EXPECT_EQ(s.eq.GetBands()[j]->type, staticTypes[j]) << j;
    EXPECT_EQ(d.eq.GetBands()[j]->type, dynamicTypes[j]) << j;
    EXPECT_EQ(s.eq.GetBands()[j]->order, 0);
    EXPECT_EQ(d.eq.GetBands()[j]->order, 5);
    // The address is compared, not the picture: each band points into the equaliser's own image
    // array at its own index.
    EXPECT_EQ(s.eq.GetBands()[j]->image, &s.eq.bandImages.m_Elements[j]);
  }

  // A lone band is both first and last; the high shelf wins.
  Created<StaticEq> single(1);
  EXPECT_EQ(single.eq.GetBands()[0]->type, MFilterType::HighShelf);
  EXPECT_TRUE(single.eq.GetBands()[0]->enabled);
}

TEST(EqualizerLayout, ThreeBandsAreTwoShelvesAndAPeak) {
  Created<StaticEq> s(3);
  Created<DynamicEq> d(3);
  const double hz[3] = {200, 1414.2, 10000};
  const double gain[3] = {-3, 3, -3};
  const int staticTypes[3] = {2, 0, 3};
  const int dynamicTypes[3] = {4, 0, 5};
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(Hz(s.eq.GetBands()[j]->x), hz[j], 0.1);
    EXPECT_EQ(s.eq.GetBands()[j]->y, gain[j]);
    EXPECT_EQ(s.eq.GetBands()[j]->qRatio, 0.9);
    EXPECT_FALSE(s.eq.GetBands()[j]->enabled);
    EXPECT_EQ(s.eq.GetBands()[j]->type, staticTypes[j]);
    EXPECT_EQ(d.eq.GetBands()[j]->type, dynamicTypes[j]);
    // The gain has reached the processing copy right after Create, without Setup or Initialize.
    EXPECT_EQ(d.eq.GetBands()[j]->processingY, gain[j]);
  }
}

TEST(EqualizerLayout, FourDynamicBandsHaveTheThirdOnAndShelvesAtTheEnds) {
  Created<DynamicEq> d(4);
  const double hz[4] = {79.6, 317.0, 1262.0, 5024.0};
  const int types[4] = {4, 0, 0, 5};  // LowShelfHO, Peak, Peak, HighShelfHO
  for (int j = 0; j < 4; ++j) {
    const DynamicEq::BandPoint& band = *d.eq.GetBands()[j];
    // The expected values are rounded, so the tolerance is relative: 0.1 % is about 0.08 Hz for
    // the first band and 5 Hz for the last.
    EXPECT_NEAR(Hz(band.x), hz[j], hz[j] * 0.001) << j;
    EXPECT_EQ(band.enabled, j == 2) << j;
    EXPECT_EQ(band.type, types[j]) << j;
    // Compared exactly, so even a last-bit change in how this ratio is obtained fails here.
    EXPECT_EQ(band.qRatio, 0.8746168546108438) << j;
    EXPECT_EQ(band.order, 5) << j;
    EXPECT_EQ(band.y, 0) << j;
  }
  Created<DynamicEq> three(3);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(three.eq.GetBands()[j]->qRatio, 0.9) << j;
}

TEST(EqualizerLayout, BandCountChangesKeepOrDropBands) {
  Created<StaticEq> s(6);
  s.eq.GetBands()[0]->y = 5;
  s.eq.InitEqualizerGraph(0);  // same count: nothing is laid out again
  EXPECT_EQ(s.eq.GetBands()[0]->y, 5);
  // A different count replaces the whole layout. Band 0 exists in both layouts, yet its gain of 5
  // is lost.
  s.eq.bandCount = 4;
  s.eq.InitEqualizerGraph(0);
  EXPECT_EQ(s.eq.GetBands().GetCount(), 4);
  EXPECT_EQ(s.eq.GetBands()[0]->y, 0);
  // Setup leaves the flag set, and the filters are computed by the Initialize that follows, as in
  // the high-pass and low-pass tests.
  s.eq.Setup(4, 48000);
  EXPECT_TRUE(s.eq.needsInitialize);

  Created<DynamicEq> d(2);
  // The first argument of Setup sizes the link grid in both directions, here 5 rows with 5 entries
  // in the last one.
  d.eq.Setup(5, 44100);
  EXPECT_EQ(d.eq.GetBands()[1]->dynamics.LinkGrid.GetCount(), 5);
  EXPECT_EQ(d.eq.GetBands()[1]->dynamics.LinkGrid[4].GetCount(), 5);
}

// ---- High-pass and low-pass ------------------------------------------------------------------

TEST(EqualizerPasses, HighPassSectionsFollowTheButterworthRows) {
  Created<DynamicEq> d(6);
  AttachHighPass(d.eq, 4, 100);  // "HP 36"
  d.eq.Setup(2, 48000);
  d.eq.Initialize();
  ASSERT_TRUE(d.eq.highPassActive);
  ASSERT_EQ(d.eq.highPassCount, 3);
  // 36 dB/oct takes six poles, hence three second-order sections. Their Butterworth Qs are 1 / (2
  // cos θ) for θ = 75°, 45° and 15°, highest first.
  const double q[3] = {1.9318516526, 0.7071067812, 0.5176380902};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(d.eq.highPassFilters[i].q, q[i], 1e-10);
    EXPECT_EQ(d.eq.highPassFilters[i].type, MFilterType::HighPass);
    EXPECT_NEAR(d.eq.highPassFilters[i].frequency, 100, 1e-9);
  }

  // 6 dB/oct is a single pole, which needs a filter type of its own instead of a second-order
  // section.
  d.eq.highPassType->m_Value.m_Storage.Set(1);  // "HP 6"
  d.eq.Initialize();
  ASSERT_EQ(d.eq.highPassCount, 1);
  EXPECT_EQ(d.eq.highPassFilters[0].type, MFilterType::HighPass6);

  d.eq.highPassType->m_Value.m_Storage.Set(0);  // "Off": the filter is off
  d.eq.Initialize();
  EXPECT_FALSE(d.eq.highPassActive);

  // A real type is chosen again so that the frequency alone decides. At 22050 Hz the limit is
  // 0.499 × 22050 = 11002.95 Hz, and 12000 Hz lies above it.
  d.eq.highPassType->m_Value.m_Storage.Set(3);
  d.eq.highPassFrequency->m_Value.SetValue(std::log10(12000.0));
  d.eq.Setup(2, 22050);  // above 0.499 × 22050
  d.eq.Initialize();
  EXPECT_FALSE(d.eq.highPassActive);
  d.eq.highPassFrequency->m_Value.SetValue(std::log10(20.5));  // below 21 Hz
  d.eq.Initialize();
  EXPECT_FALSE(d.eq.highPassActive);
}

TEST(EqualizerPasses, LowPassStopsJustBelowTwentyKilohertz) {
  Created<DynamicEq> d(6);
  // At 48 kHz the rate's own limit would be far higher, 23952 Hz, so the switch between 19999 and
  // 19999.5 Hz comes from the fixed end of the range.
  AttachLowPass(d.eq, 3, 19999);
  d.eq.Setup(2, 48000);
  d.eq.Initialize();
  EXPECT_TRUE(d.eq.lowPassActive);
  EXPECT_EQ(d.eq.lowPassCount, 2);
  EXPECT_EQ(d.eq.lowPassFilters[0].type, MFilterType::LowPass);
  d.eq.lowPassFrequency->m_Value.SetValue(std::log10(19999.5));
  d.eq.Initialize();
  EXPECT_FALSE(d.eq.lowPassActive);

  // Listening to a band switches both off.
  d.eq.lowPassFrequency->m_Value.SetValue(std::log10(5000.0));
  // 5000 Hz would leave the low-pass on, so the result below is due to listening alone. Both
  // fields are set before Initialize, which takes the decision.
  d.eq.autoListenActive = true;
  d.eq.autoListenBand = 1;
  d.eq.Initialize();
  EXPECT_FALSE(d.eq.lowPassActive);
}

// ---- Store -----------------------------------------------------------------------------------

TEST(EqualizerStore, FewerStoredBandsLeaveTheRestAtTheirDefaultsAndOff) {
  Created<StaticEq> s(6);
  // Every band is moved and enabled first, so a band that loading skipped would show.
  for (int j = 0; j < 6; ++j) {
    s.eq.GetBands()[j]->x = 3;
    s.eq.GetBands()[j]->enabled = true;
  }
  MXmlItem tree = Parse("<eq><Graph><point X=\"2\" Y=\"3\"/><point X=\"2.5\" Enabled=\"0\"/></Graph></eq>");
  Load(s.eq, tree);
  EXPECT_EQ(s.eq.GetBands()[0]->x, 2);
  EXPECT_EQ(s.eq.GetBands()[0]->processingY, 3);
  EXPECT_TRUE(s.eq.GetBands()[0]->enabled);
  EXPECT_FALSE(s.eq.GetBands()[1]->enabled);
  Created<StaticEq> fresh(6);
  // Enabled is checked against false and not against the fresh bands, because a new layout can
  // have a band switched on.
  for (int j = 2; j < 6; ++j) {
    EXPECT_EQ(s.eq.GetBands()[j]->x, fresh.eq.GetBands()[j]->x) << j;
    EXPECT_FALSE(s.eq.GetBands()[j]->enabled) << j;
  }
}

TEST(EqualizerStore, PassKeysOnlyOnceGiven) {
  Created<DynamicEq> d(4);
  // 20 Hz and 20000 Hz are the resting ends of the two ranges, so neither frequency is written,
  // while the types are written by name.
  AttachHighPass(d.eq, 2, 20);
  AttachLowPass(d.eq, 2, 20000);
  MXmlItem saved = Saved(d.eq);
  EXPECT_FALSE(Has(saved, "HighPassF"));
  EXPECT_EQ(Attribute(saved, "HighPassType"), "HP 12");
  EXPECT_FALSE(Has(saved, "LowPassF"));
  EXPECT_EQ(Attribute(saved, "LowPassType"), "LP 12");
  EXPECT_FALSE(Has(saved, "AutoListenEnabled"));
  EXPECT_NE(saved.GetExistingSubItem(MStringT<60>("Graph")), nullptr);

  // The store keeps the logarithm as well: "2" stands for 100 Hz.
  d.eq.highPassFrequency->m_Value.SetValue(2);
  d.eq.highPassType->m_Value.m_Storage.Set(5);
  d.eq.autoListenEnabled = true;
  MXmlItem changed = Saved(d.eq);
  EXPECT_EQ(Attribute(changed, "HighPassF"), "2");
  EXPECT_EQ(Attribute(changed, "HighPassType"), "HP 48");
  EXPECT_EQ(Attribute(changed, "AutoListenEnabled"), "1");

  struct Case {
    const char* xml;
    int type;
  };
  const Case cases[] = {
      {"<eq/>", 7},                            // missing: kept
      {"<eq HighPassType=\"hp 96\"/>", 9},     // case ignored
      {"<eq HighPassType=\"HP 1000\"/>", 2},   // unknown: 12 dB/oct
      {"<eq HighPassType=\"\"/>", 2},
  };
  for (const Case& c : cases) {
    // Starting each case from 7 tells the outcomes apart: 7 means kept, 2 means the fallback, 9
    // means the name was found.
    d.eq.highPassType->m_Value.m_Storage.Set(7);
    d.eq.autoListenEnabled = true;
    MXmlItem tree = Parse(c.xml);
    Load(d.eq, tree);
    EXPECT_EQ(d.eq.highPassType->m_Value.m_Storage.GetRaw(), c.type) << c.xml;
    // Unlike the type, a missing listen flag or frequency is not kept: the flag goes to false and
    // the frequency to the bottom of its range.
    EXPECT_FALSE(d.eq.autoListenEnabled);
    EXPECT_DOUBLE_EQ(d.eq.highPassFrequency->m_Value.GetValue(), StaticEq::MINEQFREQUENCYLOG);
  }

  // The static form has no high-pass or low-pass to store.
  Created<StaticEq> s(4);
  // Only attributes are counted here; the bands go into a sub-item.
  MXmlItem staticSaved = Saved(s.eq);
  EXPECT_EQ(staticSaved.GetAttributeCount(), 0);
  MXmlItem tree = Parse("<eq HighPassF=\"3\" HighPassType=\"HP 24\" LowPassF=\"3\"/>");
  Load(s.eq, tree);
  EXPECT_EQ(s.eq.highPassFrequency, nullptr);
}

TEST(EqualizerStore, WithoutAGraphEveryDynamicBandIsAtItsDefaultsAndOff) {
  Created<DynamicEq> d(5);
  for (int j = 0; j < 5; ++j) {
    d.eq.GetBands()[j]->y = 7;
    d.eq.GetBands()[j]->enabled = true;
    d.eq.GetBands()[j]->dynamics.Depth = -3;
  }
  // The pass keys are present but Graph is not, so the bands must be reset and the keys ignored.
  MXmlItem tree = Parse("<eq HighPassF=\"3\" HighPassType=\"HP 24\" LowPassType=\"LP 48\"/>");
  Load(d.eq, tree);
  Created<DynamicEq> fresh(5);
  for (int j = 0; j < 5; ++j) {
    const DynamicEq::BandPoint& band = *d.eq.GetBands()[j];
    EXPECT_EQ(band.x, fresh.eq.GetBands()[j]->x) << j;
    EXPECT_EQ(band.y, 0) << j;
    EXPECT_EQ(band.type, fresh.eq.GetBands()[j]->type) << j;
    EXPECT_EQ(band.dynamics.Depth, 0) << j;
    EXPECT_EQ(band.processingDepth, 0) << j;
    EXPECT_FALSE(band.enabled) << j;
  }
  // Loading changes the tree it reads: the missing Graph item is added to it.
  EXPECT_NE(tree.GetExistingSubItem(MStringT<60>("Graph")), nullptr);
  // Never given a high-pass or low-pass: their keys are neither read nor written.
  EXPECT_EQ(d.eq.highPassFrequency, nullptr);
  EXPECT_EQ(d.eq.lowPassType, nullptr);
  MXmlItem saved = Saved(d.eq);
  EXPECT_FALSE(Has(saved, "HighPassF") || Has(saved, "HighPassType") || Has(saved, "LowPassF") ||
               Has(saved, "LowPassType"));
}

TEST(EqualizerStore, DynamicSaveLoadSaveGivesTheSameBytes) {
  Created<DynamicEq> d(5);
  AttachHighPass(d.eq, 6, 80);
  AttachLowPass(d.eq, 3, 12000);
  d.eq.autoListenEnabled = true;
  DynamicEq::BandPoint& band = *d.eq.GetBands()[1];
  band.enabled = true;
  band.type = 9;
  band.qRatio = 0.3;
  band.harmonicsDepth = 0.4;
  band.harmonicSwitches[3] = 0;
  band.left = false;
  band.dynamics.Depth = -7.5;
  band.dynamics.Attack = 0.02;
  band.dynamics.Threshold = 0.1;
  band.dynamics.Transient = 0.25;
  d.eq.GetBands()[3]->x = 1.9;
  d.eq.areas.m_Areas.Add(new MAreasGraphT<MValueFrequencyLog>::Item());

  // The binary form may contain zero bytes, so the string is built from the stream's size and not
  // as a C string.
  auto bytes = [](MXmlItem& item) {
    MMemoryStream stream;
    item.SaveMBX(stream, 0);
    return std::string(reinterpret_cast<const char*>(stream.m_Data), static_cast<size_t>(stream.m_Size));
  };
  MXmlItem first = Saved(d.eq);
  Created<DynamicEq> back(5);
  // The parameters are attached before loading, since their keys are read only where they exist.
  // They start from other values than the saved ones, so equal bytes prove that loading carried
  // them over.
  AttachHighPass(back.eq, 2, 20);
  AttachLowPass(back.eq, 2, 20000);
  Load(back.eq, first);
  MXmlItem second = Saved(back.eq);
  EXPECT_EQ(bytes(first), bytes(second));
  // Equal bytes cannot reveal a value that both saves left out, so some are also read directly.
  EXPECT_EQ(Attribute(second, "AutoListenEnabled"), "1");
  EXPECT_EQ(Attribute(second, "HighPassType"), "HP 60");
  EXPECT_EQ(back.eq.GetBands()[1]->dynamics.Transient, 0.25);
}

TEST(EqualizerStore, AreasAndBandsRoundTrip) {
  Created<DynamicEq> d(5);
  d.eq.GetBands()[2]->dynamics.Depth = -4;
  d.eq.GetBands()[4]->type = 12;
  d.eq.areas.m_Areas.Add(new MAreasGraphT<MValueFrequencyLog>::Item());
  MXmlItem saved = Saved(d.eq);
  ASSERT_NE(saved.GetExistingSubItem(MStringT<60>("Areas")), nullptr);

  Created<DynamicEq> back(5);
  Load(back.eq, saved);
  EXPECT_EQ(back.eq.GetBands()[2]->dynamics.Depth, -4);
  // Loading has to refresh the processing copy along with the stored depth.
  EXPECT_EQ(back.eq.GetBands()[2]->processingDepth, -4);
  EXPECT_EQ(back.eq.GetBands()[4]->type, 12);
  EXPECT_EQ(back.eq.areas.m_Areas.GetCount(), 1);
}

}  // namespace

namespace {

TEST(EqualizerBase, BandColoursAreOpaqueAndRepeat) {
  for (int i = 0; i < 10; ++i) {
    const MColor color = StaticEq::MEqualizerBandColors[i];
    EXPECT_EQ(color.a, 255) << i;
    // Even entries peak at 120 and odd ones at 60. The hues repeat after eight entries, so 0
    // equals 8 but differs from 2, although both are bright.
    EXPECT_EQ(std::max({color.r, color.g, color.b}), i % 2 ? 60 : 120) << i;
  }
  EXPECT_EQ(StaticEq::MEqualizerBandColors[0], StaticEq::MEqualizerBandColors[8]);
  EXPECT_NE(StaticEq::MEqualizerBandColors[0], StaticEq::MEqualizerBandColors[2]);
}

TEST(EqualizerBase, EditorIsRepaintedOnceAfterARebuild) {
  MModule module;
  MEqualizerProcessor<(char)0> eq;
  eq.Create(module, 6, 0);
  eq.Setup(1, 48000);
  MControl editor;
  eq.attachedEditor = &editor;
  // Counted from here, so repaints requested earlier do not matter.
  const int before = editor.GetInvalidateCount();
  eq.ProcessUpdate();
  EXPECT_EQ(editor.GetInvalidateCount(), before);
  // Initialize requests the repaint, the next ProcessUpdate carries it out and clears the request,
  // and the second call finds nothing to do.
  eq.Initialize();
  eq.ProcessUpdate();
  eq.ProcessUpdate();
  EXPECT_EQ(editor.GetInvalidateCount(), before + 1);
}

}  // namespace
