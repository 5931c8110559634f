// The level follower's stored settings and its custom release shape.
#include <gtest/gtest.h>

#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "modules/dynamics/MDynamicsProcessorFollower.h"

namespace {

using Follower = MDynamicsProcessorFollower;

// Gives null when the item lacks the key, which the tests use to prove that a value was not
// written.
MAttribute* Find(const MXmlItem& item, const char* key) { return item.FindAttribute(MStringAndHashT<24>(key)); }

bool SameText(const MStringT<60>& a, const char* b) {
  return MStringT<60>::CompareStringsCS(a, 0, MStringT<60>(b), 0, 2147483647) == 0;
}

// Store works in both directions: the same call writes the attributes when the store is made with
// kSave and reads them when it is made with 0, as in Load.
void Save(Follower::Settings& settings, MXmlItem& item) {
  MXmlStore store(MXmlStore::kSave, &item);
  settings.Store(store);
}

void Load(Follower::Settings& settings, MXmlItem& item) {
  MXmlStore store(0, &item);
  settings.Store(store);
}

TEST(FollowerSettings, DefaultsSaveOnlyTrueHold) {
  Follower::Settings settings;
  settings.InitDefaults();
  MXmlItem item(MStringT<60>("Follower"));
  Save(settings, item);
  // A value equal to the store's own default is left out. InitDefaults turns true hold on while
  // the store's default for it is off, so this key alone is written.
  ASSERT_EQ(item.GetAttributeCount(), 1);
  ASSERT_TRUE(Find(item, "TrueHold"));
  EXPECT_EQ(Find(item, "TrueHold")->m_Value.GetInt8(), 1);
}

TEST(FollowerSettings, MissingKeysLoadTheStoreDefaults) {
  Follower::Settings settings;
  // The fields start away from the store's defaults, so a load that skipped one of them would
  // show.
  settings.attackTime = 0.5;
  settings.trueRMS = false;
  settings.trueHold = true;
  settings.limitLevel = true;
  settings.releaseTimeMode = 4;
  settings.attackMode = 0;
  settings.floorLevel = 0.25;
  settings.sampleRate = 44100;
  MXmlItem item(MStringT<60>("Follower"));
  Load(settings, item);
  EXPECT_EQ(settings.attackTime, 0.001);
  EXPECT_TRUE(settings.trueRMS);
  EXPECT_FALSE(settings.trueHold);  // unlike InitDefaults
  EXPECT_FALSE(settings.limitLevel);
  EXPECT_EQ(settings.releaseTimeMode, 0);
  EXPECT_EQ(settings.attackMode, 3);
  // Fields without a key are left alone.
  EXPECT_EQ(settings.floorLevel, 0.25);
  EXPECT_EQ(settings.sampleRate, 44100);
}

TEST(FollowerSettings, ChangedValuesRoundTripAsWrittenForms) {
  Follower::Settings settings;
  settings.InitDefaults();
  settings.attackTime = 0.02;
  settings.releaseTime = 0.3;
  settings.minimumReleaseTime = 0.005;
  settings.autoReleaseSpeed = 2;
  settings.threshold = 0.7;
  settings.rmsLength = 0.01;
  settings.peakHold = 0.004;
  settings.trueRMS = false;
  settings.trueHold = false;
  settings.limitLevel = true;
  settings.releaseTimeMode = 5;
  settings.attackMode = 7;
  settings.releaseMode = 4;
  MXmlItem item(MStringT<60>("Follower"));
  Save(settings, item);
  // The store's default for this switch is on, so off has to be written out as 0.
  EXPECT_EQ(Find(item, "TrueRMS")->m_Value.GetInt8(), 0);
  // Off is the store's default here, so it is saved as a missing key.
  EXPECT_FALSE(Find(item, "TrueHold"));
  EXPECT_TRUE(SameText(Find(item, "ReleaseTimeMode")->m_Value.GetString(), "Opto"));
  EXPECT_TRUE(SameText(Find(item, "AttackMode")->m_Value.GetString(), "Custom (logarithmic)"));
  EXPECT_TRUE(SameText(Find(item, "ReleaseMode")->m_Value.GetString(), "Fastest"));

  Follower::Settings loaded;
  // InitDefaults sets true hold to on, so finding it off after the load proves that the missing
  // key overwrote the field.
  loaded.InitDefaults();
  Load(loaded, item);
  EXPECT_EQ(loaded.attackTime, 0.02);
  EXPECT_EQ(loaded.releaseTime, 0.3);
  EXPECT_EQ(loaded.minimumReleaseTime, 0.005);
  EXPECT_EQ(loaded.autoReleaseSpeed, 2);
  EXPECT_EQ(loaded.threshold, 0.7);
  EXPECT_EQ(loaded.rmsLength, 0.01);
  EXPECT_EQ(loaded.peakHold, 0.004);
  EXPECT_FALSE(loaded.trueRMS);
  EXPECT_FALSE(loaded.trueHold);
  EXPECT_TRUE(loaded.limitLevel);
  EXPECT_EQ(loaded.releaseTimeMode, 5);
  EXPECT_EQ(loaded.attackMode, 7);
  EXPECT_EQ(loaded.releaseMode, 4);
}

TEST(FollowerSettings, ModeTexts) {
  struct Case {
    const char* text;
    int attack;       // what "AttackMode" and "ReleaseMode" load as
    int releaseTime;  // what "ReleaseTimeMode" loads as
  };
  // Names match whatever their case. A text from the other list, an unknown one, an empty one or a
  // digit falls back to the default, 3 for the curves and 0 for the release time: "Opto" loads as
  // 3, 3 and 5, and "4" is not taken as mode 4.
  const Case cases[] = {
      {"custom (LOGARITHMIC)", 7, 0}, {"Fastest", 4, 0}, {"slowest", 0, 0},  {"Opto", 3, 5},
      {"linear 2", 3, 4},             {"Nonsense", 3, 0}, {"", 3, 0},        {"4", 3, 0},
  };
  for (const Case& c : cases) {
    MXmlItem item(MStringT<60>("Follower"));
    for (const char* key : {"AttackMode", "ReleaseMode", "ReleaseTimeMode"}) {
      // One text goes under all three keys, so each case tries it against both lists of names.
      item.SetAttribute(MStringAndHashT<24>(key), MVariant(c.text));
    }
    Follower::Settings settings;
    Load(settings, item);
    EXPECT_EQ(settings.attackMode, c.attack) << c.text;
    EXPECT_EQ(settings.releaseMode, c.attack) << c.text;
    EXPECT_EQ(settings.releaseTimeMode, c.releaseTime) << c.text;
  }
}

TEST(FollowerSettings, SwitchesAndNumbersReadFromText) {
  MXmlItem item(MStringT<60>("Follower"));
  // Both switches get the opposite of their store default, so falling back to the default cannot
  // pass for reading the text.
  item.SetAttribute(MStringAndHashT<24>("TrueRMS"), MVariant("0"));
  item.SetAttribute(MStringAndHashT<24>("TrueHold"), MVariant("1"));
  // A decimal comma is accepted: "0,25" reads as 0.25.
  item.SetAttribute(MStringAndHashT<24>("Attack"), MVariant("0,25"));
  Follower::Settings settings;
  Load(settings, item);
  EXPECT_FALSE(settings.trueRMS);
  EXPECT_TRUE(settings.trueHold);
  EXPECT_EQ(settings.attackTime, 0.25);
}

// A release shape of three points with their own curve types, curvatures, smoothing and
// flags, so that nothing of a point may get lost on the way.
void MakeReleaseShape(MEnvelope& shape) {
  // A new follower's shape already holds two flat points; without clearing, the three added here
  // would join them.
  shape.Clear();
  MEnvelopeItem* first = new MEnvelopeItem(0.0, 0.5, 0.25);
  first->Type = MEnvelopeItemType::Smooth1;
  first->Flags = MEnvelopeItem::DefaultFlags | MEnvelopeItem::FixedX;
  MEnvelopeItem* middle = new MEnvelopeItem(0.4, 3.0, -0.5);
  middle->Type = MEnvelopeItemType::Mode3;
  middle->SmoothX1 = middle->SmoothX2 = 0.3;
  middle->Flags = MEnvelopeItem::Locked | MEnvelopeItem::Proportional;
  MEnvelopeItem* last = new MEnvelopeItem(1.0, 2.0, 0);
  last->Flags = MEnvelopeItem::DefaultFlags | MEnvelopeItem::FixedX | MEnvelopeItem::FixedY;
  // The points go in by rising x, so no sort is needed. They are handed over to the shape and not
  // deleted here.
  for (MEnvelopeItem* point : {first, middle, last}) shape.Add(point);
  shape.AdvanceChangeStamp();
}

TEST(FollowerSettings, CustomReleaseShapeIsStoredOnlyForCustomModes) {
  using Mode = Follower::MAttackReleaseProcessor::Mode;
  Follower source;
  MakeReleaseShape(source.m_ReleaseShape);
  for (Mode::Enum mode : {Mode::Fast, Mode::Extreme, Mode::Custom, Mode::CustomLogarithmic}) {
    // Relies on the order of the modes: Fast and Extreme stand before Custom, CustomLogarithmic
    // after it.
    const bool custom = mode >= Mode::Custom;
    MXmlItem item(MStringT<60>("Follower"));
    MXmlStore save(MXmlStore::kSave, &item);
    source.StoreCustomReleaseShape(save, mode);
    EXPECT_EQ(item.GetExistingSubItem(MStringT<60>("CustomReleaseShape")) != nullptr, custom) << mode;

    Follower target;
    MXmlStore load(0, &item);
    target.StoreCustomReleaseShape(load, mode);
    // One branch is a named object and the other part of a temporary, so the conditional yields a
    // copy that the reference keeps alive after the temporary follower is gone. For a plain mode
    // the target must still have its initial flat shape.
    const MEnvelope& expected = custom ? source.m_ReleaseShape : Follower().m_ReleaseShape;
    // Stops the test on a wrong count, as the loop below indexes both shapes by it.
    ASSERT_EQ(target.m_ReleaseShape.GetCount(), expected.GetCount()) << mode;
    for (int i = 0; i < expected.GetCount(); ++i) {
      const MEnvelopeItem& got = target.m_ReleaseShape.Point(i);
      const MEnvelopeItem& want = expected.Point(i);
      EXPECT_EQ(got.x, want.x) << mode << " " << i;
      EXPECT_EQ(got.y, want.y) << mode << " " << i;
      EXPECT_EQ(got.c, want.c) << mode << " " << i;
      EXPECT_EQ(got.Type, want.Type) << mode << " " << i;
      EXPECT_EQ(got.SmoothX1, want.SmoothX1) << mode << " " << i;
      // The Selected flag is masked out, so it may differ after a round trip; every other flag
      // must survive.
      EXPECT_EQ(got.Flags & ~MEnvelopeItem::Selected, want.Flags & ~MEnvelopeItem::Selected) << mode << " " << i;
    }
  }
}

TEST(FollowerSettings, BothCustomModesWriteTheSameElement) {
  using Mode = Follower::MAttackReleaseProcessor::Mode;
  Follower source;
  MakeReleaseShape(source.m_ReleaseShape);
  MXmlItem custom(MStringT<60>("Follower")), logarithmic(MStringT<60>("Follower"));
  MXmlStore saveCustom(MXmlStore::kSave, &custom);
  MXmlStore saveLogarithmic(MXmlStore::kSave, &logarithmic);
  source.StoreCustomReleaseShape(saveCustom, Mode::Custom);
  source.StoreCustomReleaseShape(saveLogarithmic, Mode::CustomLogarithmic);
  EXPECT_EQ(custom.GetSubItemCount(), 1);
  // Zero means that the two trees are equal, so the element does not tell which custom mode wrote
  // it; a shape saved under one can be loaded under the other.
  EXPECT_EQ(custom.CompareTheEntireXML(logarithmic), 0);
  // Each point of the shape becomes one child of the element.
  EXPECT_EQ(custom.GetExistingSubItem(MStringT<60>("CustomReleaseShape"))->GetSubItemCount(), 3);
}

TEST(FollowerSettings, LoadingWithoutTheChildCreatesItAndReadsNoPoints) {
  Follower target;
  MXmlItem item(MStringT<60>("Follower"));
  MXmlStore load(0, &item);
  // Loading is not read-only on the item: it adds the missing element, left empty.
  target.StoreCustomReleaseShape(load, Follower::MAttackReleaseProcessor::Mode::Custom);
  MXmlItem* child = item.GetExistingSubItem(MStringT<60>("CustomReleaseShape"));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetSubItemCount(), 0);
  // The two initial points are gone as well, so loading a custom mode from an item without the
  // element leaves an empty shape, not the flat one.
  EXPECT_EQ(target.m_ReleaseShape.GetCount(), 0);
}

TEST(FollowerSettings, NewFollowerHasFlatShapes) {
  Follower follower;
  // Both shapes are a constant 1.0 across x from 0 to 1, within a y range that leaves room up to
  // 4. The follower's own tests rely on this when they expect untouched custom curves to match the
  // plain ones.
  for (MEnvelope* shape : {&follower.m_AttackShape, &follower.m_ReleaseShape}) {
    EXPECT_EQ(shape->GetCount(), 2);
    EXPECT_EQ(shape->MinY, 0);
    EXPECT_EQ(shape->MaxY, 4);
    EXPECT_EQ(shape->MinX, 0);
    EXPECT_EQ(shape->MaxX, 1);
    EXPECT_DOUBLE_EQ(shape->Get(0.3), 1.0);
  }
}

}  // namespace
