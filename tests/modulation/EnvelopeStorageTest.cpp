// The envelope's store and its presets: defaults that write nothing, the two branches of the
// custom shape, tempo-sync names, values brought into range, and the state after a load.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "gui/core/MControl.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MADSR.h"

namespace {

// Each character goes through int and keeps only its low byte, so the result is exact for ASCII
// text such as "1/4 T" and nothing wider.
std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

// Saving and loading run the same MADSR::Store; only the flag given to the MXmlStore, kSave here
// and 0 in Load, sets the direction.
void Save(MADSR& envelope, MXmlItem& item) {
  MXmlStore store(MXmlStore::kSave, &item);
  envelope.Store(store);
}

void Load(MADSR& envelope, MXmlItem& item) {
  MXmlStore store(0, &item);
  envelope.Store(store);
}

bool Has(MXmlItem& item, const char* key) { return item.HasAttribute(MStringAndHashT<24>(MStringT<60>(key))); }
// GetAttribute() takes no key: it returns the attribute that the HasAttribute call inside Has has
// just found, so Has must run first. A missing key is a non-fatal failure, and the test goes on.
MVariant Get(MXmlItem& item, const char* key) {
  EXPECT_TRUE(Has(item, key)) << key;
  return item.GetAttribute();
}
void Put(MXmlItem& item, const char* key, const MVariant& value) {
  item.SetAttribute(MStringAndHashT<24>(MStringT<60>(key)), value);
}

struct Envelope {
  Envelope() {
    // Set before Initialize; the tests below turn seconds into samples with this rate.
    adsr.m_SampleRate = 48000;
    adsr.Initialize();
  }
  // The destructor body runs before the members are destroyed, so queued events are executed while
  // adsr still exists.
  ~Envelope() { MEventProcessor::Global.ExecuteEvents(); }
  MADSR adsr;
};

TEST(EnvelopeStorage, DefaultsWriteNothing) {
  Envelope e;
  MXmlItem item(MStringT<60>("Envelope"));
  Save(e.adsr, item);
  EXPECT_EQ(item.GetAttributeCount(), 0);
  // No child items at all is fine too. If there is one, it has to be the tremolo shape and must
  // hold something; an empty item left behind fails.
  for (MXmlItem* child = item.GetFirstSubItem(); child; child = child->m_Next) {
    EXPECT_TRUE(child->GetAttributeCount() > 0 || child->GetSubItemCount() > 0) << Text(child->m_Name);
    EXPECT_EQ(Text(child->m_Name), "TremoloShape");
  }
  // Only false is written for immediate release, and a missing key turns it on.
  e.adsr.m_ImmediateRelease = false;
  MXmlItem off(MStringT<60>("Envelope"));
  Save(e.adsr, off);
  EXPECT_EQ(Get(off, "ImmediateRelease").GetInt8(), 0);
  MXmlItem empty(MStringT<60>("Envelope"));
  Load(e.adsr, empty);
  EXPECT_TRUE(e.adsr.m_ImmediateRelease);
}

TEST(EnvelopeStorage, ValuesRoundTripAndReachTheProcessingSide) {
  Envelope source;
  MADSR& a = source.adsr;
  a.m_Edited[MADSR::kAttack] = 0.3;
  a.m_Edited[MADSR::kDecay] = 0.25;
  a.m_Edited[MADSR::kSustain] = 0.7;
  a.m_Edited[MADSR::kTremoloRate] = 1.5;
  a.m_TremoloBySustain = true;
  a.m_TimeSync = 3;
  a.m_TremoloTempoSync = 16;
  MXmlItem item(MStringT<60>("Envelope"));
  Save(a, item);
  EXPECT_EQ(Get(item, "Attack").GetDouble(), 0.3);
  EXPECT_EQ(Text(Get(item, "TempoSync").GetString()), "1/4 T");
  EXPECT_FALSE(Has(item, "Release")) << "at its default";
  Envelope target;
  MADSR& b = target.adsr;
  // A value unlike the loaded 0.3, so the comparison below passes only if Load overwrites the
  // processing set as well as the edited one.
  b.m_Processing[MADSR::kAttack] = 2;
  Load(b, item);
  for (int i = 0; i < MADSR::kValueCount; ++i) {
    EXPECT_EQ(b.m_Edited[i], a.m_Edited[i]) << i;
    EXPECT_EQ(b.m_Processing[i], b.m_Edited[i]) << i;
  }
  EXPECT_TRUE(b.m_TremoloBySustain);
  EXPECT_EQ(b.m_TimeSync, 3);
  EXPECT_EQ(b.m_TremoloTempoSync, 16);
  // Prepared at once: the attack ends 0.3 s in, locked to the loaded time sync.
  EXPECT_NEAR(b.m_Shared.m_AttackEnd, b.Quantize(0.3) * 48000, 1);
  // Guards the check above: if Quantize left 0.3 alone, that check would pass without any time
  // sync.
  EXPECT_NE(b.Quantize(0.3), 0.3);
  // Also an item without any attribute prepares the defaults.
  MXmlItem empty(MStringT<60>("Envelope"));
  Load(b, empty);
  EXPECT_EQ(b.m_Processing[MADSR::kAttack], 0.01);
  // 0.01 s at 48 kHz is sample 480, with no Quantize in the expectation although time sync 3 was
  // loaded before.
  EXPECT_NEAR(b.m_Shared.m_AttackEnd, 0.01 * 48000, 1);
}

TEST(EnvelopeStorage, CustomShapeBranches) {
  Envelope e;
  MADSR& a = e.adsr;
  a.m_Edited[MADSR::kDelay] = 0.2;
  // With the custom shape: "Delay" is not read, the drawn shapes come from their items.
  MXmlItem custom(MStringT<60>("Envelope"));
  Put(custom, "CustomShape", MVariant(int8_t(1)));
  Put(custom, "Delay", MVariant(0.9));
  a.m_CustomAttackShape.AddEnvelopePoints(0.25, 0.75);
  {
    MXmlStore shape(MXmlStore::kSave, custom.GetSubItem(MStringT<60>("EnvelopeAttack")));
    a.m_CustomAttackShape.Store(shape, 0);
  }
  // Clears the points just added, so the two found after Load can only have come from the item.
  a.ResetCustomShapes();
  Load(a, custom);
  EXPECT_TRUE(a.m_CustomShape);
  EXPECT_EQ(a.m_Edited[MADSR::kDelay], 0.2);
  ASSERT_EQ(a.m_CustomAttackShape.GetCount(), 2);
  EXPECT_EQ(a.m_CustomAttackShape.Point(0).y, 0.25);
  EXPECT_EQ(a.m_CustomAttackShape.Point(1).y, 0.75);
  // Saving with the custom shape writes the drawn shapes and none of the fixed values.
  MXmlItem saved(MStringT<60>("Envelope"));
  Save(a, saved);
  EXPECT_TRUE(saved.HasSubItem(MStringT<60>("EnvelopeAttack")));
  EXPECT_TRUE(saved.HasSubItem(MStringT<60>("EnvelopeRelease")));
  // Absent even though the edited delay still holds 0.2.
  EXPECT_FALSE(Has(saved, "Delay"));
  // Without it: the fixed values are read and the drawn shapes return to their defaults.
  MXmlItem fixed(MStringT<60>("Envelope"));
  Put(fixed, "Delay", MVariant(0.4));
  Load(a, fixed);
  EXPECT_FALSE(a.m_CustomShape);
  EXPECT_EQ(a.m_Edited[MADSR::kDelay], 0.4);
  EXPECT_EQ(a.m_Edited[MADSR::kSustain], 0.5);
  const MEnvelope& attack = a.m_CustomAttackShape;
  // Fatal on a wrong count, because the loop below indexes three points.
  ASSERT_EQ(attack.GetCount(), 3);
  const double expected[3][2] = {{0, 0}, {0.5, 1}, {1, 0.5}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(attack.Point(i).x, expected[i][0]);
    EXPECT_EQ(attack.Point(i).y, expected[i][1]);
  }
  const MEnvelope& release = a.m_CustomReleaseShape;
  ASSERT_EQ(release.GetCount(), 2);
  EXPECT_EQ(release.Point(0).y, 1);
  EXPECT_EQ(release.Point(1).x, 1);
  EXPECT_EQ(release.Point(1).y, 0);
}

TEST(EnvelopeStorage, TempoSyncNames) {
  struct Case {
    const char* key;
    const char* text;
    int expected;
  };
  // The two keys have separate numberings: "1/4 T" is 16 for one, "1/4" is 7 for the other. The
  // lower-case "2 t" is matched as well, and unknown or empty names give 0.
  const Case cases[] = {{"TempoSync", "2 t", 10},      {"TempoSync", "1/4 T", 16},     {"TempoSync", "nonsense", 0},
                        {"TempoSync", "", 0},          {"ADSRTempoSync", "Straight", 1}, {"ADSRTempoSync", "1/4", 7},
                        {"ADSRTempoSync", "1/5", 0}};
  for (const Case& c : cases) {
    Envelope e;
    // Both start at 5, which no case expects, so a result of 0 shows that Load wrote it rather
    // than skipped an unknown name.
    e.adsr.m_TremoloTempoSync = 5;
    e.adsr.m_TimeSync = 5;
    MXmlItem item(MStringT<60>("Envelope"));
    Put(item, c.key, MVariant(MStringT<60>(c.text)));
    Load(e.adsr, item);
    const int loaded = std::string(c.key) == "TempoSync" ? e.adsr.m_TremoloTempoSync : e.adsr.m_TimeSync;
    EXPECT_EQ(loaded, c.expected) << c.key << " " << c.text;
  }
}

TEST(EnvelopeStorage, LoadedValuesAreBroughtIntoRange) {
  Envelope e;
  MXmlItem item(MStringT<60>("Envelope"));
  Put(item, "Attack", MVariant(-3.0));
  // NaN compares false with both limits, so limiting by comparison can't be relied on to catch it;
  // it takes the default, while the infinity below ends at the upper limit.
  Put(item, "Release", MVariant(std::numeric_limits<double>::quiet_NaN()));
  Put(item, "Decay", MVariant(1e9));
  Put(item, "Sustain", MVariant(7.0));
  Put(item, "AttackShape", MVariant(-4.0));
  Put(item, "TremoloRate", MVariant(1e6));
  Put(item, "Tremolo", MVariant(std::numeric_limits<double>::infinity()));
  Load(e.adsr, item);
  const MADSR::ParameterSet& v = e.adsr.m_Processing;
  EXPECT_EQ(v[MADSR::kAttack], 0);
  EXPECT_EQ(v[MADSR::kRelease], 0.05) << "NaN loads the default";
  EXPECT_EQ(v[MADSR::kDecay], 10);
  EXPECT_EQ(v[MADSR::kSustain], 1);
  EXPECT_EQ(v[MADSR::kAttackShape], -1);
  EXPECT_EQ(v[MADSR::kTremoloRate], MADSR::MaxTremoloRate);
  EXPECT_EQ(v[MADSR::kTremoloDepth], 1);
  // The release end is derived from the loaded values, so a NaN that slipped through would show up
  // here too.
  EXPECT_TRUE(std::isfinite(e.adsr.m_Shared.m_ReleaseEnd));
}

TEST(EnvelopeStorage, PresetsRunTheStore) {
  Envelope e;
  e.adsr.m_Edited[MADSR::kHold] = 0.125;
  MXmlItem preset(MStringT<60>("Preset"));
  MControl owner;
  // The preset's name is stored as an attribute of the same item that holds the envelope's values.
  EXPECT_TRUE(e.adsr.SavePreset(preset, 0, owner, 0, MStringT<60>("Mine")));
  EXPECT_EQ(Text(Get(preset, "name").GetString()), "Mine");
  EXPECT_EQ(Get(preset, "Hold").GetDouble(), 0.125);
  Envelope other;
  EXPECT_TRUE(other.adsr.LoadPreset(preset, nullptr));
  EXPECT_EQ(other.adsr.m_Processing[MADSR::kHold], 0.125);
  MXmlItem empty(MStringT<60>("Preset"));
  // An item without attributes still loads successfully, and the hold of 0.125 from the previous
  // preset falls back to 0 instead of staying.
  EXPECT_TRUE(other.adsr.LoadPreset(empty, nullptr));
  EXPECT_EQ(other.adsr.m_Processing[MADSR::kHold], 0);
  EXPECT_EQ(Text(e.adsr.m_PresetManager.m_Name), "MADSR");
}

}  // namespace
