// The dynamics settings of a band: defaults, stored form, the channel link grid.
#include <gtest/gtest.h>

#include "EqualizerTestSupport.h"
#include "modules/equalizer/MEqualizerBandPointDynamicSettings.h"

namespace {

// Given to both Clear and Store as the default of HighPassQ and LowPassQ. Because the two calls
// agree, untouched Qs are not written.
constexpr double kQ = 0.8746168546108438;

// Band settings that start cleared. Save and Load both run the one Store method, and only the
// store's mode decides whether fields are written to the item or read from it.
struct Settings {
  MEqualizerBandPointDynamicSettings s;
  Settings() { s.Clear(kQ); }
  MXmlItem Save() {
    MXmlItem item(MStringT<60>("band"));
    MXmlStore store(MXmlStore::kSave, &item);
    s.Store(store, kQ);
    return item;
  }
  void Load(MXmlItem& item) {
    MXmlStore store(0, &item);
    // Loading also writes fields whose attributes are absent, giving them their store defaults, so
    // what the object held before matters only for the parts that Store skips.
    s.Store(store, kQ);
  }
  void Load(const char* xml) {
    MXmlItem item = Parse(xml);
    Load(item);
  }
};

TEST(EqualizerDynamicSettings, ShapeKeepsLinearAsItsStoreDefault) {
  Settings cleared;
  // A cleared band is Squared, but a missing attribute means Linear. Squared therefore has to be
  // written even for untouched settings, or it would come back as Linear.
  EXPECT_EQ(cleared.s.Shape, MDynamicBandEqShape::Squared);
  MXmlItem squared = cleared.Save();
  EXPECT_EQ(AttributeNames(squared), "Dynamics.Shape");
  EXPECT_EQ(Attribute(squared, "Dynamics.Shape"), "Squared");

  Settings linear;
  linear.s.Shape = MDynamicBandEqShape::Linear;
  MXmlItem saved = linear.Save();
  EXPECT_EQ(saved.GetAttributeCount(), 0);
  Settings back;
  // The receiver starts as Squared from Clear, so Linear can only come from the load.
  back.Load(saved);
  EXPECT_EQ(back.s.Shape, MDynamicBandEqShape::Linear);
}

TEST(EqualizerDynamicSettings, ModeAndShapeTexts) {
  struct Case {
    const char* xml;
    int mode;
    int shape;
  };
  // Texts match whatever their case. A text that names no entry ends as mode 0 and shape 1, while
  // a missing attribute gives 0 for both.
  const Case cases[] = {
      {"<b Dynamics.Mode=\"cubic\" Dynamics.Shape=\"cubic\"/>", 0, 1},
      {"<b Dynamics.Mode=\"\" Dynamics.Shape=\"\"/>", 0, 1},
      {"<b Dynamics.Mode=\"ENTIRE SPECTRUM\" Dynamics.Shape=\"logarithmic\"/>", 2, 2},
      {"<b Dynamics.Mode=\"Filtered\" Dynamics.Shape=\"Linear\"/>", 1, 0},
      {"<b/>", 0, 0},
  };
  for (const Case& c : cases) {
    Settings settings;
    // Set to 1 beforehand, so that a mode of 0 shows the load replaced it.
    settings.s.Mode = MDynamicBandEqMode::Filtered;
    settings.Load(c.xml);
    EXPECT_EQ(settings.s.Mode, c.mode) << c.xml;
    EXPECT_EQ(settings.s.Shape, c.shape) << c.xml;
  }
}

TEST(EqualizerDynamicSettings, GainShapeKeysOnlyWhileEnabled) {
  Settings off;
  off.s.GainShapeShift = 0.25;
  off.s.GainShapeScale = 2;
  // The two arguments are the heights of the curve's two points, here a flat line at 0.5 that
  // differs from the default straight line.
  off.s.GainShape.AddEnvelopePoints(0.5, 0.5);
  MXmlItem saved = off.Save();
  // Saving with the shape disabled drops its shift, scale and curve, so they do not survive a
  // round trip.
  EXPECT_FALSE(Has(saved, "Dynamics.GainShapeShift"));
  EXPECT_FALSE(Has(saved, "Dynamics.GainShapeScale"));
  EXPECT_EQ(saved.GetExistingSubItem(MStringT<60>("DynamicGainShape")), nullptr);

  // Nor are they read: the fields keep their values.
  off.Load("<b Dynamics.GainShapeShift=\"3\" Dynamics.GainShapeScale=\"4\"><DynamicGainShape/></b>");
  EXPECT_EQ(off.s.GainShapeShift, 0.25);
  EXPECT_EQ(off.s.GainShapeScale, 2);
  EXPECT_EQ(off.s.GainShape.Point(0).y, 0.5);

  Settings on;
  on.s.GainShapeEnabled = true;
  on.s.GainShapeShift = 0.25;
  on.s.GainShapeScale = 2;
  on.s.GainShape.AddEnvelopePoints(0.2, 0.9);
  MXmlItem written = on.Save();
  EXPECT_EQ(Attribute(written, "Dynamics.GainShapeShift"), "0.25");
  EXPECT_EQ(Attribute(written, "Dynamics.GainShapeScale"), "2");
  ASSERT_NE(written.GetExistingSubItem(MStringT<60>("DynamicGainShape")), nullptr);
  Settings back;
  back.Load(written);
  EXPECT_TRUE(back.s.GainShapeEnabled);
  EXPECT_EQ(back.s.GainShapeShift, 0.25);
  ASSERT_EQ(back.s.GainShape.GetCount(), 2);
  EXPECT_NEAR(back.s.GainShape.Point(0).y, 0.2, 1e-9);
  EXPECT_NEAR(back.s.GainShape.Point(1).y, 0.9, 1e-9);

  // An enabled curve missing from the tree becomes the straight line.
  back.Load("<b Dynamics.GainShapeEnabled=\"1\"/>");
  ASSERT_EQ(back.s.GainShape.GetCount(), 2);
  EXPECT_EQ(back.s.GainShape.Point(0).y, 0);
  EXPECT_EQ(back.s.GainShape.Point(1).y, 1);
  // While the shape is enabled, missing keys do reset these two, from 0.25 and 2 to the neutral 0
  // and 1. The disabled case above kept them.
  EXPECT_EQ(back.s.GainShapeShift, 0);
  EXPECT_EQ(back.s.GainShapeScale, 1);
}

TEST(EqualizerDynamicSettings, DefaultsOnWriteAndOnLoad) {
  Settings tiny;
  // So close to the default of 0 that it counts as equal and is not written.
  tiny.s.Depth = 5e-11;
  // Linear is the one shape that writes no attribute, which lets the count below reach 0.
  tiny.s.Shape = MDynamicBandEqShape::Linear;
  EXPECT_EQ(tiny.Save().GetAttributeCount(), 0);

  Settings loaded;
  // Each field set here differs from its store default, so every value expected after the load
  // must have been put there by it.
  loaded.s.Enabled = false;
  loaded.s.RMSLength = 1;
  loaded.s.PeakHold = 1;
  loaded.s.LinkChannels = 0;
  loaded.s.HighPass = 3;
  loaded.s.LowPass = 3;
  loaded.s.HighPassQ = 0.1;
  loaded.s.LowPassQ = 0.1;
  loaded.s.Depth = 4;
  loaded.Load("<b/>");
  EXPECT_TRUE(loaded.s.Enabled);
  EXPECT_EQ(loaded.s.Depth, 0);
  EXPECT_EQ(loaded.s.RMSLength, 0.002);
  EXPECT_EQ(loaded.s.PeakHold, 0.002);
  EXPECT_EQ(loaded.s.LinkChannels, 1);
  // The cut-offs are stored as log10 of hertz: these are 20 Hz and 20 kHz, the detector's
  // band-pass fully open.
  EXPECT_EQ(loaded.s.HighPass, 1.3010299956639813);
  EXPECT_EQ(loaded.s.LowPass, 4.301029995663981);
  EXPECT_EQ(loaded.s.HighPassQ, kQ);
  EXPECT_EQ(loaded.s.LowPassQ, kQ);
  EXPECT_EQ(loaded.s.Shape, MDynamicBandEqShape::Linear);

  // Switches away from their defaults are written as 8-bit numbers and read back.
  Settings switches;
  switches.s.Enabled = false;
  switches.s.SideChain = true;
  switches.s.HarmonicsByFundamental = true;
  switches.s.Threshold = 0.5;
  MXmlItem saved = switches.Save();
  EXPECT_EQ(Attribute(saved, "Dynamics.Enabled"), "0");
  Settings back;
  back.Load(saved);
  EXPECT_FALSE(back.s.Enabled);
  EXPECT_TRUE(back.s.SideChain);
  EXPECT_TRUE(back.s.HarmonicsByFundamental);
  EXPECT_EQ(back.s.Threshold, 0.5);
}

// ---- Link grid -----------------------------------------------------------------------------

TEST(EqualizerLinkGrid, ResizeKeepsCellsAndFillsNewOnesWithOne) {
  Settings settings;
  MEqualizerLinkGrid& grid = settings.s.LinkGrid;
  // A cleared band starts with a grid for two channels.
  ASSERT_EQ(grid.GetCount(), 2);
  grid[1][0] = 0.3f;
  grid.SetCount(4, 4);
  ASSERT_EQ(grid.GetCount(), 4);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(grid[i].GetCount(), 4);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(grid[i][j], i == 1 && j == 0 ? 0.3f : 1.0f) << i << j;
  }
  // Shrinking cuts both the rows and the cells within each row, and keeps the values that still
  // fit.
  grid.SetCount(2, 2);
  EXPECT_EQ(grid[1][0], 0.3f);
  EXPECT_EQ(grid[1].GetCount(), 2);

  // A band takes its own copy of the grid.
  grid.SetCount(3, 3);
  MEqualizerLinkGrid copy;
  copy = grid;
  grid[2][2] = 0;
  EXPECT_EQ(copy[2][2], 1.0f);
  EXPECT_EQ(copy[1][0], 0.3f);
}

TEST(EqualizerLinkGrid, CellsAreStoredOnlyWhileTheGridIsEnabled) {
  Settings settings;
  // Keeps the shape out of the attributes, so that only the grid's own are counted.
  settings.s.Shape = MDynamicBandEqShape::Linear;
  settings.s.LinkGrid.SetCount(4, 4);
  settings.s.LinkGrid[2][3] = 0.5f;
  EXPECT_EQ(settings.Save().GetAttributeCount(), 0);

  settings.s.LinkGridEnabled = true;
  MXmlItem saved = settings.Save();
  // The name carries the row and then the column. Cells at 1 are left out, so one changed cell of
  // sixteen gives one attribute.
  EXPECT_EQ(AttributeNames(saved), "Dynamics.LinkGridEnabled LinkGrid23");

  settings.s.LinkGrid[2][3] = 1.0f;
  MXmlItem allOne = settings.Save();
  EXPECT_EQ(AttributeNames(allOne), "Dynamics.LinkGridEnabled");

  Settings back;
  // The saved attributes hold no grid size, so the receiver must have the right size before
  // loading; a 2 by 2 grid has no cell [2][3].
  back.s.LinkGrid.SetCount(4, 4);
  // A leftover weight whose attribute is missing: the load has to set it back to 1.
  back.s.LinkGrid[0][0] = 0.1f;
  back.Load(saved);
  EXPECT_EQ(back.s.LinkGrid[2][3], 0.5f);
  EXPECT_EQ(back.s.LinkGrid[0][0], 1.0f);
}

// From ten channels on, row 1 column 11 and row 11 column 1 would share a name without a
// separator; both weights must come back.
TEST(EqualizerLinkGrid, LargeGridsKeepEveryCellApart) {
  Settings settings;
  settings.s.LinkGridEnabled = true;
  settings.s.LinkGrid.SetCount(12, 12);
  // Two different weights, so if the names clashed one of the cells would come back with the
  // other's value.
  settings.s.LinkGrid[1][11] = 0.25f;
  settings.s.LinkGrid[11][1] = 0.75f;
  MXmlItem saved = settings.Save();
  EXPECT_TRUE(Has(saved, "LinkGrid1_11"));
  EXPECT_TRUE(Has(saved, "LinkGrid11_1"));

  Settings back;
  // As above, the size has to be set first, since it is not part of what was saved.
  back.s.LinkGrid.SetCount(12, 12);
  back.Load(saved);
  EXPECT_EQ(back.s.LinkGrid[1][11], 0.25f);
  EXPECT_EQ(back.s.LinkGrid[11][1], 0.75f);
  EXPECT_EQ(back.s.LinkGrid[1][1], 1.0f);
}

}  // namespace
