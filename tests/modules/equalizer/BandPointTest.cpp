// Band points of both equaliser forms: their stored form, the band lists' two stored forms
// and the band texts.
#include <gtest/gtest.h>

#include <cmath>

#include "EqualizerTestSupport.h"

namespace {

// Inverse of Q = 20 - 19.95 * ratio^(1/4): 20 gives 0, 0.05 gives 1, and 10 gives (-10 / 19.95)^4,
// about 0.0631. The even power drops the sign, so the result is meaningful only for q up to 20;
// above that it would climb again instead of staying at 0.
double RatioOfQ(double q) { return std::pow((q - 20) / 19.95, 4); }

template <class Band>
void LoadText(Band& band, const char* xml) {
  MXmlItem item = Parse(xml);
  Load(band, item);
}

TEST(EqualizerBandStore, DefaultBandWritesOnlyItsPosition) {
  StaticEq::BandPoint band;
  band.x = 2.5;
  band.y = -3;
  MXmlItem saved = Saved(band);
  EXPECT_EQ(AttributeNames(saved), "X Y");
  // With all harmonic switches on there is no child item to write.
  EXPECT_EQ(saved.GetSubItemCount(), 0);

  StaticEq::BandPoint origin;
  // Positions this close to zero count as the default on either side of it, so neither attribute
  // appears.
  origin.x = 5e-11;
  origin.y = -5e-11;
  MXmlItem empty = Saved(origin);
  EXPECT_EQ(empty.GetAttributeCount(), 0);

  // The dynamic form adds what its dynamics settings write: a cleared band compares in the
  // squared scale, which is not the store default.
  DynamicEq::BandPoint dynamic;
  dynamic.x = 2.5;
  dynamic.y = -3;
  MXmlItem dynamicSaved = Saved(dynamic);
  EXPECT_EQ(AttributeNames(dynamicSaved), "X Y Dynamics.Shape");
  EXPECT_EQ(dynamicSaved.GetSubItemCount(), 0);
}

TEST(EqualizerBandStore, QIsWrittenOnlyAwayFromOneOverRootTwo) {
  StaticEq::BandPoint band;
  // The store compares Q, not the ratio, with a tolerance: 0.70710 is about 7e-6 away from 1/sqrt
  // 2 and is left out, 0.7072 is about 9e-5 away and is written.
  band.qRatio = RatioOfQ(0.70710);
  MXmlItem near = Saved(band);
  EXPECT_FALSE(Has(near, "q"));
  band.qRatio = RatioOfQ(0.7072);
  MXmlItem away = Saved(band);
  ASSERT_TRUE(Has(away, "q"));
  EXPECT_NEAR(away.GetExistingAttribute(MStringT<60>("q")).GetDouble(), 0.7072, 1e-12);

  StaticEq::BandPoint back;
  Load(back, away);
  EXPECT_NEAR(back.qRatio, band.qRatio, 1e-12);
  // Loading must refresh the processing copy as well as the edited width.
  EXPECT_NEAR(back.processingQRatio, band.qRatio, 1e-12);
}

TEST(EqualizerBandStore, StoredQReadsIntoTheRatioRange) {
  struct Case {
    const char* xml;
    double ratio;
  };
  // Values outside 0.05 to 20 are held to the nearer end, NaN reads as the widest band, and a
  // missing attribute gives the default ratio.
  const Case cases[] = {
      {"<b q=\"20\"/>", 0},   {"<b q=\"35\"/>", 0},  {"<b q=\"0.05\"/>", 1},
      {"<b q=\"0\"/>", 1},    {"<b q=\"-4\"/>", 1},  {"<b q=\"nan\"/>", 1},
      {"<b/>", StaticEq::kDefaultQRatio},            {"<b q=\"10\"/>", RatioOfQ(10)},
  };
  for (const Case& c : cases) {
    StaticEq::BandPoint band;
    // A start value that no case expects shows that loading overwrites the width even when the
    // attribute is absent.
    band.qRatio = 0.3;
    LoadText(band, c.xml);
    EXPECT_NEAR(band.qRatio, c.ratio, 1e-12) << c.xml;
  }
}

TEST(EqualizerBandStore, TypeKeywordsFollowTheForm) {
  struct Case {
    const char* xml;
    int staticType;
    int dynamicType;
  };
  // Keywords match without regard to case, and each form looks them up in its own list: "lowshelf"
  // is 2 in the static form and 6 in the dynamic one. A keyword the form lacks, such as "AllPass"
  // in the static form, falls back to 0, as do empty, unknown and missing ones.
  const Case cases[] = {
      {"<b type=\"AllPass\"/>", 0, 14}, {"<b type=\"\"/>", 0, 0},       {"<b type=\"xyz\"/>", 0, 0},
      {"<b type=\"Peak\"/>", 0, 0},     {"<b type=\"lowshelf\"/>", 2, 6}, {"<b/>", 0, 0},
      {"<b type=\"HIGHSHELFHO\"/>", 0, 5},
  };
  for (const Case& c : cases) {
    StaticEq::BandPoint staticBand;
    // Starting at 7 makes the fallback to 0 visible; a type left untouched would fail.
    staticBand.type = 7;
    LoadText(staticBand, c.xml);
    EXPECT_EQ(staticBand.type, c.staticType) << c.xml;
    DynamicEq::BandPoint dynamicBand;
    dynamicBand.type = 7;
    LoadText(dynamicBand, c.xml);
    EXPECT_EQ(dynamicBand.type, c.dynamicType) << c.xml;
  }

  DynamicEq::BandPoint band;
  band.type = 9;
  MXmlItem saved = Saved(band);
  EXPECT_EQ(Attribute(saved, "type"), "HighSlope");
}

TEST(EqualizerBandStore, OrderDefaultDiffersBetweenTheForms) {
  StaticEq::BandPoint staticBand;
  EXPECT_EQ(staticBand.order, 0);
  MXmlItem staticSaved = Saved(staticBand);
  EXPECT_FALSE(Has(staticSaved, "Order"));

  DynamicEq::BandPoint dynamicBand;
  EXPECT_EQ(dynamicBand.order, 5);
  dynamicBand.order = 0;
  MXmlItem dynamicSaved = Saved(dynamicBand);
  // Zero has to be written here, because a missing attribute reads as 5 in this form.
  EXPECT_EQ(Attribute(dynamicSaved, "Order"), "0");

  DynamicEq::BandPoint loaded;
  loaded.order = 2;
  LoadText(loaded, "<b/>");
  EXPECT_EQ(loaded.order, 5);
  StaticEq::BandPoint staticLoaded;
  staticLoaded.order = 2;
  LoadText(staticLoaded, "<b/>");
  EXPECT_EQ(staticLoaded.order, 0);
}

TEST(EqualizerBandStore, HarmonicSwitchesKeepOnlyTheOnesOff) {
  StaticEq::BandPoint band;
  band.harmonicSwitches[3] = 0;
  MXmlItem saved = Saved(band);
  MXmlItem* harmonics = saved.GetExistingSubItem(MStringT<60>("Harmonics"));
  ASSERT_NE(harmonics, nullptr);
  // The attribute name carries the switch's index, so a single off switch is stored without its
  // neighbours.
  EXPECT_EQ(AttributeNames(*harmonics), "Item3");
  EXPECT_EQ(harmonics->GetExistingAttribute(MStringT<60>("Item3")).GetInt8(), 0);

  StaticEq::BandPoint back;
  Load(back, saved);
  // Switches without an attribute read as on, so only index 3 comes back off.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(back.harmonicSwitches[k] != 0, k != 3) << k;

  band.harmonicSwitches[3] = 1;
  MXmlItem allOn = Saved(band);
  EXPECT_EQ(allOn.GetSubItemCount(), 0);

  // A band loaded without the child has every switch on again.
  for (int k = 0; k < 16; ++k) back.harmonicSwitches[k] = 0;
  LoadText(back, "<b/>");
  for (int k = 0; k < 16; ++k) EXPECT_NE(back.harmonicSwitches[k], 0) << k;
}

TEST(EqualizerBandStore, EveryFieldSurvivesARoundTrip) {
  DynamicEq::BandPoint band;
  band.x = 3.1;
  band.y = 4.5;
  band.enabled = false;
  band.qRatio = 0.25;
  // Type 4 and order 8 are away from this form's defaults 0 and 5, so a store that left either out
  // would fail below.
  band.type = 4;
  band.order = 8;
  band.left = false;
  band.right = false;
  band.mute = true;
  band.harmonicsDepth = 0.5;
  band.harmonicsMaxCount = 3;
  band.harmonicsSemitones = 7;
  band.harmonicsLinear = true;
  band.harmonicSwitches[15] = 0;
  band.dynamics.Depth = -6;
  MXmlItem saved = Saved(band);

  DynamicEq::BandPoint back;
  Load(back, saved);
  EXPECT_EQ(back.x, 3.1);
  EXPECT_EQ(back.y, 4.5);
  EXPECT_FALSE(back.enabled);
  // The width is stored as a Q and passes through a fourth root and a fourth power, so it returns
  // only to within rounding; the position is compared exactly.
  EXPECT_NEAR(back.qRatio, 0.25, 1e-12);
  EXPECT_EQ(back.type, 4);
  EXPECT_EQ(back.order, 8);
  EXPECT_FALSE(back.left);
  EXPECT_FALSE(back.right);
  EXPECT_TRUE(back.mute);
  EXPECT_EQ(back.harmonicsDepth, 0.5);
  EXPECT_EQ(back.harmonicsMaxCount, 3);
  EXPECT_EQ(back.harmonicsSemitones, 7);
  EXPECT_TRUE(back.harmonicsLinear);
  EXPECT_EQ(back.harmonicSwitches[15], 0);
  EXPECT_EQ(back.dynamics.Depth, -6);
  // Loading takes the processing copies.
  EXPECT_EQ(back.processingX, 3.1);
  EXPECT_EQ(back.processingY, 4.5);
  EXPECT_NEAR(back.processingQRatio, 0.25, 1e-12);
  EXPECT_EQ(back.processingDepth, -6);

  // Clear keeps position, switch and image and resets the rest.
  back.Clear();
  EXPECT_EQ(back.x, 3.1);
  EXPECT_FALSE(back.enabled);
  EXPECT_EQ(back.type, 0);
  // Clear returns to the form's own default order, not to zero.
  EXPECT_EQ(back.order, 5);
  EXPECT_TRUE(back.left);
  EXPECT_FALSE(back.mute);
  EXPECT_EQ(back.harmonicSwitches[15], 1);
  EXPECT_EQ(back.dynamics.Depth, 0);
  EXPECT_EQ(back.processingDepth, 0);
  // The shape graph points back at its band, and that link has to survive the reset.
  EXPECT_EQ(back.shapeGraph.band, &back);
}

// ---- Band lists ----------------------------------------------------------------------------

template <class Eq>
void FillList(MPullPointList<typename Eq::BandPoint>& list, int count) {
  // The limits are log10 of 20 and 20000 Hz and -24 to 24 for the height. Loading holds positions
  // to them, so they are set before a list is loaded.
  list.xMin = 1.3010299956639813;
  list.xMax = 4.301029995663981;
  list.yMin = -24;
  list.yMax = 24;
  for (int i = 0; i < count; ++i) {
    auto* band = new typename Eq::BandPoint();
    band->x = 2 + 0.1 * i;
    band->y = i;
    // Type 3 and y = i mark the bands, so a test can tell a band that loading left alone from one
    // it reset.
    band->type = 3;
    list.Add(band);
  }
}

// n "point" children with y = 10 + i and type Peak.
MXmlItem Points(int n) {
  MXmlItem item(MStringT<60>("Graph"));
  for (int i = 0; i < n; ++i) {
    // The parent given to the constructor receives the point as a child. No type or enabled
    // attribute is set, so a load has to supply Peak and "on" itself.
    MXmlItem* point = new MXmlItem(MStringT<60>("point"), &item);
    point->SetAttribute("X", MVariant(2.0));
    point->SetAttribute("Y", MVariant(10.0 + i));
  }
  return item;
}

TEST(EqualizerBandLists, ConstantCountLoadSwitchesOffBandsTheTreeDoesNotReach) {
  MPullPointList<StaticEq::BandPoint> list;
  FillList<StaticEq>(list, 6);
  MXmlItem four = Points(4);
  MXmlStore load(0, &four);
  list.StoreConstantCount(load);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i]->y, 10 + i);
    EXPECT_EQ(list[i]->type, 0);
    EXPECT_TRUE(list[i]->enabled);
  }
  // Bands 4 and 5 have no point in the tree: they are only switched off and keep their height and
  // type.
  for (int i = 4; i < 6; ++i) {
    EXPECT_FALSE(list[i]->enabled) << i;
    EXPECT_EQ(list[i]->y, i) << i;
    EXPECT_EQ(list[i]->type, 3) << i;
  }

  MXmlItem eight = Points(8);
  MXmlStore loadEight(0, &eight);
  list.StoreConstantCount(loadEight);
  // The two surplus points are ignored, and bands 4 and 5, off since the previous load, are
  // switched on again.
  ASSERT_EQ(list.GetCount(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(list[i]->y, 10 + i);
    EXPECT_TRUE(list[i]->enabled);
  }

  // Saving replaces whatever the item held.
  MXmlStore save(MXmlStore::kSave, &eight);
  list.StoreConstantCount(save);
  EXPECT_EQ(eight.GetSubItemCount(), 6);
}

TEST(EqualizerBandLists, LoadedPositionsStayInsideTheLimits) {
  // In log10 units 5 lies above the upper limit of about 4.301 and -1 below the lower one of about
  // 1.301; NaN ends at the lower limit.
  const char* xml = "<Graph><point X=\"5\" Y=\"-40\"/><point X=\"-1\" Y=\"40\"/><point X=\"nan\"/></Graph>";
  MPullPointList<DynamicEq::BandPoint> constant;
  FillList<DynamicEq>(constant, 3);
  MXmlItem tree = Parse(xml);
  MXmlStore load(0, &tree);
  constant.StoreConstantCount(load);

  MPullPointList<DynamicEq::BandPoint> variable;
  // One band at the start, so the variable list has to grow to three, while the constant one
  // already has a band for each point.
  FillList<DynamicEq>(variable, 1);
  MXmlStore loadVariable(0, &tree);
  variable.Store(loadVariable);
  ASSERT_EQ(variable.GetCount(), 3);

  for (auto* list : {&constant, &variable}) {
    EXPECT_DOUBLE_EQ((*list)[0]->x, std::log10(20000.0));
    EXPECT_EQ((*list)[0]->y, -24);
    EXPECT_DOUBLE_EQ((*list)[1]->x, std::log10(20.0));
    EXPECT_EQ((*list)[1]->y, 24);
    EXPECT_DOUBLE_EQ((*list)[2]->x, std::log10(20.0));
  }
}

TEST(EqualizerBandLists, VariableListRebuildsEveryBand) {
  MPullPointList<StaticEq::BandPoint> list;
  FillList<StaticEq>(list, 2);
  // Type 8 differs from the 3 that FillList gives the target list too, so finding it after the
  // load proves the band came from the saved tree.
  list[1]->type = 8;
  MXmlItem saved = Saved(list);
  EXPECT_EQ(saved.GetSubItemCount(), 2);

  MPullPointList<StaticEq::BandPoint> back;
  FillList<StaticEq>(back, 5);
  Load(back, saved);
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(back[1]->type, 8);
  EXPECT_EQ(back[1]->x, list[1]->x);

  MXmlItem none = Parse("<Graph><other/></Graph>");
  Load(back, none);
  // Without a "point" child the variable list ends up empty, whereas a constant count load keeps
  // its bands and switches them off.
  EXPECT_EQ(back.GetCount(), 0);
}

// ---- Texts ---------------------------------------------------------------------------------

TEST(EqualizerBandTexts, WidthAndDepth) {
  DynamicEq::BandPoint shelf;
  shelf.type = MDynamicEqProcessorFilters::FilterType::LowShelfHO;
  ASSERT_EQ(std::string(DynamicEq::GetTypeText(shelf.type)), "LowShelfHO");
  shelf.qRatio = 0.25;
  EXPECT_EQ(Text(shelf.GetWidthText()), "Q 25.0%");
  shelf.qRatio = 0.004;
  // Small percentages get a second decimal: 0.004 shows as 0.40%, while 0.25 shows as 25.0%.
  EXPECT_EQ(Text(shelf.GetWidthText()), "Q 0.40%");
  shelf.type = 6;  // the single-section LowShelf shows a Q
  // The same ratio read as a Q: 20 - 19.95 * 0.004^(1/4) is about 14.98.
  EXPECT_EQ(Text(shelf.GetWidthText()), "Q 14.98");

  StaticEq::BandPoint band;
  EXPECT_EQ(Text(band.GetWidthText()), "Q 0.71");
  band.qRatio = 0.5;
  EXPECT_EQ(Text(band.GetWidthText()), "Q 3.22");

  DynamicEq::BandPoint dynamic;
  dynamic.dynamics.Depth = 6;
  // Positive depths carry an explicit plus sign.
  EXPECT_EQ(Text(dynamic.GetHeightText()), "Dynamic gain +6.00 dB");
  dynamic.dynamics.Depth = -2.5;
  EXPECT_EQ(Text(dynamic.GetHeightText()), "Dynamic gain -2.50 dB");
}

TEST(EqualizerBandTexts, PercentWidthsAreTheHigherOrderShelves) {
  // The loop runs one step past both ends of the dynamic form's types 0 to 14, so a number outside
  // the list must also answer false. The numbering is that form's own: 2 is LowShelf in the static
  // form, not a higher order shelf.
  for (int type = -1; type <= 15; ++type) {
    const bool percent = type >= 2 && type <= 5;
    EXPECT_EQ(MDynamicEqProcessorFilters::FilterType::IsQPercentual(type), percent) << type;
  }
}

}  // namespace
