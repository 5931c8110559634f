// The breakpoint envelope: editing, repair, change stamp and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dsp/MEnvelope.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MStringAndHash.h"

namespace {

// Exercises the breakpoint envelope from direct edits through to its stored form. The helpers fill
// an envelope with unsorted points as given, then pass it through an MXmlStore onto an MXmlItem
// and back, so a test can inspect the attributes between the two steps or write them by hand.
// Editing tests compare exact doubles, because their inputs are chosen to come out exactly. The
// storage tests rely on both directions agreeing on which defaults are left out, and the last one
// watches the envelope's lock during a save and a load.
struct XY {
  double x, y;
};

// Each character is narrowed to one char, so comparisons hold only for text whose characters fit
// in a byte.
std::string Text(const MStringT<60>& text) {
  std::string bytes;
  for (int i = 0; i < text.GetLength(); ++i) bytes.push_back(static_cast<char>(text[i]));
  return bytes;
}

// Add keeps the given order and values, which lets tests feed unsorted or out-of-range points and
// then call Repair or Sort themselves. The items are allocated here and never deleted here; the
// envelope takes them over.
void SetPoints(MEnvelope& envelope, const std::vector<XY>& points) {
  envelope.Clear();
  for (const XY& p : points) envelope.Add(new MEnvelopeItem(p.x, p.y, 0));
}

std::vector<double> Xs(const MEnvelope& envelope) {
  std::vector<double> xs;
  for (int i = 0; i < envelope.GetCount(); ++i) xs.push_back(envelope.Point(i).x);
  return xs;
}

void Save(MEnvelope& envelope, MXmlItem& item) {
  MXmlStore store(MXmlStore::kSave, &item);
  envelope.Store(store, 0);
}

// A store built with mode 0 loads. The repair argument goes straight to Store, and its default of
// 1 means loaded points come out ordered and clamped.
void Load(MEnvelope& envelope, MXmlItem& item, char repair = 1) {
  MXmlStore store(0, &item);
  envelope.Store(store, repair);
}

// Looks the name up through FindAttribute, whose null result marks absence. Tests use this for
// attributes that should have been left out, while Attribute below is for ones expected to be
// there.
bool HasAttribute(MXmlItem& item, const char* name) { return item.FindAttribute(MStringAndHashT<24>(MStringT<60>(name))) != nullptr; }

MVariant& Attribute(MXmlItem& item, const char* name) {
  return item.GetExistingAttribute(MStringAndHashT<24>(MStringT<60>(name)));
}

void SetAttribute(MXmlItem& item, const char* name, const MVariant& value) {
  item.SetAttribute(MStringAndHashT<24>(MStringT<60>(name)), value);
}

}  // namespace

TEST(Envelope, StartsEmptyWithDefaultRangesAndAValidStamp) {
  MEnvelope envelope;
  EXPECT_EQ(envelope.GetCount(), 0);
  EXPECT_EQ(envelope.MinX, 0);
  EXPECT_EQ(envelope.MaxX, 1);
  EXPECT_EQ(envelope.MinY, 0);
  EXPECT_EQ(envelope.MaxY, 1);
  EXPECT_EQ(envelope.Assignable, 1);
  EXPECT_EQ(envelope.EnvelopeFlags, 0x0A);
  // NextChangeStamp avoids -1 as well, so a stamp of -1 can never match a live envelope's.
  EXPECT_NE(envelope.ChangeStamp, -1);
  // The mirror has at least 32 elements, and even with no points its element 31 already carries
  // the 0x8C flags of a freshly made item.
  EXPECT_EQ(envelope.ParameterMirror.m_Elements[31].Flags, 0x8C);
}

// The negative inputs tried all give 0, so -2 does not step onto -1. The largest value wraps to
// the smallest, and the step after that lands on 0.
TEST(Envelope, ChangeStampNeverBecomesMinusOne) {
  EXPECT_EQ(MEnvelope::NextChangeStamp(5), 6);
  EXPECT_EQ(MEnvelope::NextChangeStamp(-1), 0);
  EXPECT_EQ(MEnvelope::NextChangeStamp(-2), 0);
  EXPECT_EQ(MEnvelope::NextChangeStamp(std::numeric_limits<int32_t>::min()), 0);
  EXPECT_EQ(MEnvelope::NextChangeStamp(std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::min());
}

TEST(Envelope, AddEnvelopePointsMakesFixedEndsAndAdvancesTheStamp) {
  MEnvelope envelope;
  envelope.MinX = -2;
  envelope.MaxX = 3;
  const int32_t before = envelope.ChangeStamp;
  envelope.AddEnvelopePoints(0.25, 0.75);
  ASSERT_EQ(envelope.GetCount(), 2);
  EXPECT_EQ(envelope.Point(0).x, -2);
  EXPECT_EQ(envelope.Point(0).y, 0.25);
  EXPECT_EQ(envelope.Point(1).x, 3);
  EXPECT_EQ(envelope.Point(1).y, 0.75);
  for (int i = 0; i < 2; ++i) {
    // 0x8D is the 0x8C of a fresh item plus bit 0, which AddEnvelopePoints sets on both ends.
    EXPECT_EQ(envelope.Point(i).Flags, 0x8D);
    EXPECT_EQ(envelope.Point(i).Type, 1);
  }
  EXPECT_NE(envelope.ChangeStamp, before);
  // The mirror must follow the edit at once, without a separate call: its element 1 already has
  // the new x of 3.
  EXPECT_EQ(envelope.ParameterMirror.m_Elements[1].x, 3);
}

TEST(Envelope, RepairPushesFreePointsIntoOrderAndClampsToTheRanges) {
  struct Case {
    std::vector<XY> in;
    std::vector<XY> out;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Repair keeps the list order and raises each free x to at least the one before it: 0.2, 0.1,
  // 0.5 becomes 0.2, 0.2, 0.5, and 0.9, 0.3, 0.1 becomes 0.9 three times with the y values still
  // in their original order. Coordinates outside 0..1 move to the nearer limit, and NaN becomes
  // the minimum, 0.
  const Case cases[] = {
      {{{0.2, 0.5}, {0.1, 0.5}, {0.5, 0.5}}, {{0.2, 0.5}, {0.2, 0.5}, {0.5, 0.5}}},
      {{{-0.5, 0}, {0.5, 3}}, {{0, 0}, {0.5, 1}}},
      {{{nan, nan}, {0.5, -1}}, {{0, 0}, {0.5, 0}}},
      {{{0.9, 0.1}, {0.3, 0.2}, {0.1, 0.3}}, {{0.9, 0.1}, {0.9, 0.2}, {0.9, 0.3}}},
  };
  for (const Case& c : cases) {
    MEnvelope envelope;
    SetPoints(envelope, c.in);
    envelope.Repair();
    ASSERT_EQ(envelope.GetCount(), int(c.out.size()));
    for (size_t i = 0; i < c.out.size(); ++i) {
      EXPECT_EQ(envelope.Point(int(i)).x, c.out[i].x) << i;
      EXPECT_EQ(envelope.Point(int(i)).y, c.out[i].y) << i;
    }
  }
}

TEST(Envelope, RepairLeavesPinnedPointsAndSortsThem) {
  MEnvelope envelope;
  SetPoints(envelope, {{0.2, 0}, {0.8, 0}, {0.5, 0}});
  envelope.Point(1).Flags |= MEnvelopeItem::FixedX;
  // A free point at 0.5 following 0.8 would be raised to 0.8. Locked keeps its x at 0.5, so order
  // can only be restored by moving it ahead of the FixedX point.
  envelope.Point(2).Flags |= MEnvelopeItem::Locked;
  envelope.Repair();
  EXPECT_EQ(Xs(envelope), (std::vector<double>{0.2, 0.5, 0.8}));
}

TEST(Envelope, SortPutsBothFixedPointsFirstOnATie) {
  MEnvelope envelope;
  SetPoints(envelope, {{0.5, 1}, {0.5, 2}, {0.1, 3}});
  // Both flags are set on the second of the two points at x 0.5. It moves ahead of the free one
  // although it was added later, giving y values 3, 2, 1.
  envelope.Point(1).Flags |= MEnvelopeItem::FixedX | MEnvelopeItem::FixedY;
  envelope.Sort();
  EXPECT_EQ(envelope.Point(0).y, 3);
  EXPECT_EQ(envelope.Point(1).y, 2);
  EXPECT_EQ(envelope.Point(2).y, 1);
}

TEST(Envelope, GetSegmentIndexCountsPointsAtOrBeforeX) {
  MEnvelope envelope;
  SetPoints(envelope, {{0, 0}, {0.5, 0}, {1, 0}});
  EXPECT_EQ(envelope.GetSegmentIndex(-0.1), -1);
  EXPECT_EQ(envelope.GetSegmentIndex(0.25), 0);
  EXPECT_EQ(envelope.GetSegmentIndex(0.5), 1);
  // At the last point the result is the point count, 3, rather than its index, 2, so callers must
  // check the result against both ends before using it as an index. Before the first point it is
  // -1, and an empty envelope gives 0.
  EXPECT_EQ(envelope.GetSegmentIndex(1), 3);
  MEnvelope empty;
  EXPECT_EQ(empty.GetSegmentIndex(0.5), 0);
}

// A flat envelope counts as undefined only for the value it is flat at: two points at 0.5 match
// 0.5 but not 0.4.
TEST(Envelope, UndefinedMeansEmptyOrFlatAtTheValue) {
  MEnvelope envelope;
  EXPECT_TRUE(envelope.IsUndefined(0.5));
  SetPoints(envelope, {{0, 0.5}, {1, 0.5}});
  EXPECT_TRUE(envelope.IsUndefined(0.5));
  EXPECT_FALSE(envelope.IsUndefined(0.4));
}

TEST(Envelope, NormalizeYStretchesOntoTheRange) {
  MEnvelope envelope;
  SetPoints(envelope, {{0, 2}, {0.5, 4}, {1, 6}});
  // The lowest y, 2, maps to MinY and the highest, 6, to MaxY, so 4 becomes (4 - 2) / (6 - 2) =
  // 0.5.
  envelope.NormalizeY(0);
  EXPECT_EQ(envelope.Point(0).y, 0);
  EXPECT_EQ(envelope.Point(1).y, 0.5);
  EXPECT_EQ(envelope.Point(2).y, 1);
}

TEST(Envelope, DeleteSelectionKeepsFixedPoints) {
  MEnvelope envelope;
  SetPoints(envelope, {{0, 0}, {0.5, 0}, {1, 0}});
  envelope.SelectAll();
  // Either axis flag alone is enough to survive deletion. The pinned points still count as
  // selected, so the selected count is 3 while only the middle one is removed.
  envelope.Point(0).Flags |= MEnvelopeItem::FixedX;
  envelope.Point(2).Flags |= MEnvelopeItem::FixedY;
  EXPECT_EQ(envelope.GetSelectedCount(), 3);
  envelope.DeleteSelection();
  EXPECT_EQ(Xs(envelope), (std::vector<double>{0, 1}));
}

TEST(Envelope, DeleteDuplicitiesDropsRepeatedPoints) {
  MEnvelope envelope;
  // A repeat needs both coordinates equal. The points at x 0.5 with y 1 and y 0 form a vertical
  // step and both stay, leaving three of the six.
  SetPoints(envelope, {{0, 0}, {0, 0}, {0, 0}, {0.5, 1}, {0.5, 0}, {0.5, 0}});
  envelope.DeleteDuplicities();
  ASSERT_EQ(envelope.GetCount(), 3);
  EXPECT_EQ(envelope.Point(1).y, 1);
  EXPECT_EQ(envelope.Point(2).y, 0);
}

TEST(Envelope, MoveAndMultiplyChangePointsRangesAndStamp) {
  MEnvelope envelope;
  envelope.AddEnvelopePoints(0, 1);
  const int32_t stamp = envelope.ChangeStamp;
  envelope.MultiplyX(2, 1);
  // MultiplyX has already taken the last point to x 2 and MaxX to 2. This Move shifts the points
  // by (1, 0.5) but not the ranges, so the last point ends at (3, 1.5), outside MaxX 2 and MaxY 1,
  // with no clamping.
  envelope.Move(MVector2DT<double>(1, 0.5), 0);
  EXPECT_EQ(envelope.Point(1).x, 3);
  EXPECT_EQ(envelope.Point(1).y, 1.5);
  EXPECT_EQ(envelope.MaxX, 2);
  EXPECT_EQ(envelope.MaxY, 1);
  EXPECT_NE(envelope.ChangeStamp, stamp);
  EXPECT_EQ(envelope.ParameterMirror.m_Elements[1].x, 3);
}

TEST(Envelope, AssignmentResetsWhatTheCopyConstructorKeeps) {
  // Envelopes hold plain pointers to these locks, so the locks are declared first and destroyed
  // last.
  MLock lockA, lockB;
  MEnvelope source;
  source.AddEnvelopePoints(0, 1);
  source.Lock = &lockA;
  source.Assignable = 0;
  source.EnvelopeFlags |= MEnvelope::ParametersAttached | MEnvelope::RangesStored;

  MEnvelope copy(source);
  EXPECT_EQ(copy.Lock, &lockA);
  EXPECT_EQ(copy.Assignable, 0);
  EXPECT_EQ(copy.EnvelopeFlags, source.EnvelopeFlags);
  EXPECT_EQ(copy.ChangeStamp, source.ChangeStamp);

  MEnvelope assigned;
  assigned.Lock = &lockB;
  assigned = source;
  EXPECT_EQ(assigned.Lock, &lockB);
  EXPECT_EQ(assigned.Assignable, 1);
  // Assignment does not take over the source's flags as they are: the result is the 0x0A of a
  // fresh envelope plus bit 0x04. The target also keeps its own lock, and Assignable returns to 1.
  EXPECT_EQ(assigned.EnvelopeFlags, 0x0E);
  ASSERT_EQ(assigned.GetCount(), 2);
  // Deep copies: changing the source leaves the copies alone.
  source.Point(1).y = 0.3;
  EXPECT_EQ(copy.Point(1).y, 1);
  EXPECT_EQ(assigned.Point(1).y, 1);
}

TEST(EnvelopeItem, DefaultsAndSettings) {
  MEnvelopeItem item(0.5, 0.25, 0.3);
  EXPECT_EQ(item.Flags, 0x8C);
  EXPECT_EQ(item.Type, 1);
  EXPECT_FALSE(item.IsDefault());  // curvature
  item.Flags |= MEnvelopeItem::FixedX | MEnvelopeItem::Selected | MEnvelopeItem::Locked;
  item.Type = 9;
  item.InitDefaults();
  EXPECT_TRUE(item.IsDefault());
  // InitDefaults clears Locked and restores the type and curvature, but leaves the position,
  // FixedX and Selected alone. IsDefault therefore ignores those two flags.
  EXPECT_EQ(item.Flags, 0x8C | MEnvelopeItem::FixedX | MEnvelopeItem::Selected);
  EXPECT_EQ(item.x, 0.5);

  MEnvelopeItem other(0, 0, 0);
  other.Type = 12;
  other.SmoothingType = 1;
  other.Flags = MEnvelopeItem::FixedY;
  item.CopySettings(other);
  EXPECT_EQ(item.Type, 12);
  EXPECT_EQ(item.SmoothingType, 1);
  // CopySettings replaces the setting bits, so 0x8C is cleared by the other item's zeros. Pinning
  // and selection belong to the point itself: FixedX and Selected stay, and the other's FixedY is
  // not taken.
  EXPECT_EQ(item.Flags, MEnvelopeItem::FixedX | MEnvelopeItem::Selected);
}

TEST(EnvelopeItem, CurvatureStrings) {
  struct Case {
    int type;
    double cx, c;
    uint8_t flags;
    const char* text;
  };
  // For the repeating shapes the count is 64 * c * c: 0.125 gives 1, 0.25 gives 4, 1 gives 64 and
  // 0.2 gives 2.56. Type 3 shows cx as well as c, and type 6 yields no text even with a curvature
  // set. The singular form appears when the shown count is 1.
  const Case cases[] = {
      {0, 0, -0.35, 0x8C, "-35%"},
      {4, 0, 0.125, 0x8C, "12%"},  // 12.5 rounds to even
      {3, 0.5, -0.25, 0x8C, "50% x -25%"},
      {8, 0, 0.125, 0x8C, "1 stair"},
      {8, 0, 0.25, 0x8C, "4 stairs"},
      {10, 0, 1, 0x8C, "64 teeth"},
      {12, 0, 0, 0x0C, "1 wave"},       // fractional count 0.5
      {11, 0, 0.2, 0x0C, "3 triangles"},  // 2.56 without whole repetitions
      {6, 0, 0.5, 0x8C, ""},
  };
  for (const Case& c : cases) {
    MEnvelopeItem item(0, 0, c.c);
    item.cx = c.cx;
    item.Type = c.type;
    item.Flags = c.flags;
    EXPECT_EQ(Text(item.GetCurvatureString()), c.text);
  }
}

TEST(EnvelopeItemType, TextsAndInfos) {
  EXPECT_STREQ(MEnvelopeItemType::Names[12], "Sines");
  EXPECT_EQ(MEnvelopeItemType::ParseString(MStringT<60>("tRiAnGlEs")), 11);
  // An unknown type name gives -1, while an unknown smoothing name gives 0, so only the type
  // parser lets a caller tell a failure from a real value.
  EXPECT_EQ(MEnvelopeItemType::ParseString(MStringT<60>("Mode 9")), -1);
  EXPECT_EQ(MEnvelopeItemType::Infos[3].Flags, 3u);
  EXPECT_STREQ(MEnvelopeItemType::Infos[7].Description, MEnvelopeItemType::Infos[6].Description);
  EXPECT_EQ(MEnvelopeSmoothingType::ParseString(MStringT<60>("mode 2")), 1);
  EXPECT_EQ(MEnvelopeSmoothingType::ParseString(MStringT<60>("nonsense")), 0);
}

TEST(EnvelopeStore, DefaultRampIsTheSingleAttributeEnvPreset) {
  MEnvelope envelope;
  envelope.AddEnvelopePoints(0, 1);
  MXmlItem item(MStringT<60>("Envelope"));
  Save(envelope, item);
  EXPECT_EQ(item.GetAttributeCount(), 1);
  EXPECT_EQ(item.GetSubItemCount(), 0);
  // The start code is in the low two bits and the end code in the next two, with 0 for minimum and
  // 2 for maximum. A ramp from minimum to maximum is 0 + 4 * 2 = 8.
  EXPECT_EQ(Attribute(item, "ENVPRESET").GetInt32(), 8);

  MEnvelope loaded;
  loaded.Add(new MEnvelopeItem(0.3, 0.3, 0));
  // The extra point and the changed mode must both vanish on loading: attributes missing from the
  // item reset to their defaults instead of keeping the old state.
  loaded.DrawingMode = 1;
  Load(loaded, item);
  ASSERT_EQ(loaded.GetCount(), 2);
  EXPECT_EQ(loaded.Point(0).x, 0);
  EXPECT_EQ(loaded.Point(0).y, 0);
  EXPECT_EQ(loaded.Point(1).x, 1);
  EXPECT_EQ(loaded.Point(1).y, 1);
  EXPECT_EQ(loaded.Point(1).Flags, 0x8D);
  EXPECT_EQ(loaded.DrawingMode, 0);
}

TEST(EnvelopeStore, EnvPresetCodesReadMinMiddleAndMax) {
  // Code 3 in either field is the middle, as damaged files have it.
  const struct {
    int code;
    double y0, y1;
  } cases[] = {{0, -1, -1}, {1, 0, -1}, {2, 1, -1}, {3, 0, -1}, {6, 1, 0}, {9, 0, 1}, {15, 0, 0}};
  for (const auto& c : cases) {
    MXmlItem item(MStringT<60>("Envelope"));
    SetAttribute(item, "ENVPRESET", MVariant(int32_t(c.code)));
    MEnvelope envelope;
    // With MinY at -1 and MaxY at its default 1, minimum, middle and maximum are -1, 0 and 1. Code
    // 6 is 2 + 4 * 1, so it starts at 1 and ends at 0.
    envelope.MinY = -1;
    Load(envelope, item);
    ASSERT_EQ(envelope.GetCount(), 2);
    EXPECT_EQ(envelope.Point(0).y, c.y0) << c.code;
    EXPECT_EQ(envelope.Point(1).y, c.y1) << c.code;
  }
}

TEST(EnvelopeStore, OtherShapesUseTheFullForm) {
  MEnvelope envelope;
  // An end value of 0.3 is neither minimum, middle nor maximum, so no preset code can express it
  // and the points are written as sub-items.
  envelope.AddEnvelopePoints(0, 0.3);
  envelope.Assignable = 0;
  MXmlItem item(MStringT<60>("Envelope"));
  Save(envelope, item);
  EXPECT_FALSE(HasAttribute(item, "ENVPRESET"));
  EXPECT_EQ(Attribute(item, "Assignable").GetInt32(), 0);
  ASSERT_EQ(item.GetSubItemCount(), 2);
  MXmlItem* second = item.GetLastSubItem();
  EXPECT_EQ(Attribute(*second, "x").GetDouble(), 1);
  EXPECT_EQ(Attribute(*second, "y").GetDouble(), 0.3);
  // The flags are stored as a signed byte, so 0x8D reads back as -115 until it is cast to
  // unsigned.
  EXPECT_EQ(uint8_t(Attribute(*second, "FlagsB").GetInt8()), 0x8D);
  EXPECT_EQ(second->GetAttributeCount(), 3);
  EXPECT_EQ(item.GetFirstSubItem()->GetAttributeCount(), 1);  // x and y are 0

  MEnvelope loaded;
  Load(loaded, item);
  EXPECT_EQ(loaded.Assignable, 0);
  ASSERT_EQ(loaded.GetCount(), 2);
  EXPECT_EQ(loaded.Point(1).y, 0.3);
  EXPECT_EQ(loaded.Point(0).Flags, 0x8D);
}

// Without a "Type" attribute the loader infers type 2 from a nonzero curvature and type 1 from
// zero. The name is written only where that inference would be wrong, as for type 2 with c 0 or
// type 1 with c 0.3.
TEST(EnvelopeStore, TypeIsSavedOnlyWhenItDiffersFromTheImpliedOne) {
  const struct {
    int type;
    double c;
    const char* saved;  // null: no "Type"
  } cases[] = {{2, 0.3, nullptr}, {2, 0, "Mode 3"}, {1, 0.3, "Mode 2"}, {1, 0, nullptr}, {9, 0.5, "Pulses"}};
  for (const auto& c : cases) {
    MEnvelopeItem point(0, 0, c.c);
    point.Type = c.type;
    MXmlItem item(MStringT<60>("Point"));
    MXmlStore save(MXmlStore::kSave, &item);
    point.Store(save);
    if (c.saved) {
      EXPECT_EQ(Text(Attribute(item, "Type").GetString()), c.saved);
    } else {
      EXPECT_FALSE(HasAttribute(item, "Type"));
    }
    MEnvelopeItem back;
    MXmlStore load(0, &item);
    back.Store(load);
    EXPECT_EQ(back.Type, c.type);
    EXPECT_EQ(back.c, c.c);
  }
}

TEST(EnvelopeStore, PointLoadingTakesOlderKeysAndClampsOddValues) {
  struct Case {
    const char* key;
    MVariant value;
    uint8_t flags;
    double c;
    int type;
  };
  // "Flags" keeps the low byte and gains 0x80, so 0x103 becomes 0x83, while "fixed" adds bit 0 to
  // the default 0x0C. The string "-116" wraps to 0x8C as a byte. Curvature is clamped to -1..1
  // before the type is inferred, NaN counts as 0, and an unrecognised or empty type name falls
  // back to type 1.
  const Case cases[] = {
      {"Flags", MVariant(int8_t(3)), 0x83, 0, 1},
      {"Flags", MVariant(int32_t(0x103)), 0x83, 0, 1},
      {"fixed", MVariant(int16_t(1)), 0x0D, 0, 1},
      {"FlagsB", MVariant("-116"), 0x8C, 0, 1},
      {"c", MVariant(2.5), 0x0C, 1, 2},
      {"c", MVariant(-7.0), 0x0C, -1, 2},
      {"c", MVariant(std::numeric_limits<double>::quiet_NaN()), 0x0C, 0, 1},
      {"Type", MVariant("Unknown"), 0x0C, 0, 1},
      {"Type", MVariant(""), 0x0C, 0, 1},
      {"Type", MVariant("saw"), 0x0C, 0, 10},
  };
  for (const Case& c : cases) {
    MXmlItem item(MStringT<60>("Point"));
    SetAttribute(item, c.key, c.value);
    MEnvelopeItem point;
    MXmlStore load(0, &item);
    point.Store(load);
    EXPECT_EQ(point.Flags, c.flags) << c.key;
    EXPECT_EQ(point.c, c.c) << c.key;
    EXPECT_EQ(point.Type, c.type) << c.key;
  }
}

TEST(EnvelopeStore, LockedSidesShareTheSmoothingWidth) {
  MXmlItem item(MStringT<60>("Point"));
  // With LockSides set, the first width wins: the stored 0.7 for the second side is replaced by
  // 0.2.
  SetAttribute(item, "FlagsB", MVariant(int8_t(MEnvelopeItem::LockSides)));
  SetAttribute(item, "SmoothX1", MVariant(0.2));
  SetAttribute(item, "SmoothX2", MVariant(0.7));
  SetAttribute(item, "SmoothingType", MVariant("Mode 2"));
  MEnvelopeItem point;
  MXmlStore load(0, &item);
  point.Store(load);
  EXPECT_EQ(point.SmoothX1, 0.2);
  EXPECT_EQ(point.SmoothX2, 0.2);
  EXPECT_EQ(point.SmoothingType, 1);

  // Clearing the flag makes the two widths independent again, so the second must be saved with its
  // own value.
  point.Flags = 0;
  point.SmoothX2 = 0.7;
  MXmlItem saved(MStringT<60>("Point"));
  MXmlStore save(MXmlStore::kSave, &saved);
  point.Store(save);
  EXPECT_EQ(Attribute(saved, "SmoothX2").GetDouble(), 0.7);
  EXPECT_EQ(Text(Attribute(saved, "SmoothingType").GetString()), "Mode 2");
}

TEST(EnvelopeStore, RangesAndModesRoundTrip) {
  MEnvelope envelope;
  envelope.EnvelopeFlags |= MEnvelope::RangesStored;
  envelope.MinX = -1;
  envelope.MaxX = 4;
  envelope.MaxY = 2;
  envelope.SnapToGridY = 1;
  envelope.OverrideUnitsX = 7;
  envelope.AddEnvelopePoints(0, 2);
  MXmlItem item(MStringT<60>("Envelope"));
  Save(envelope, item);
  EXPECT_FALSE(HasAttribute(item, "MinY"));

  MEnvelope loaded;
  loaded.EnvelopeFlags |= MEnvelope::RangesStored;
  Load(loaded, item);
  EXPECT_EQ(loaded.MinX, -1);
  EXPECT_EQ(loaded.MaxX, 4);
  EXPECT_EQ(loaded.MaxY, 2);
  EXPECT_EQ(loaded.SnapToGridY, 1);
  EXPECT_EQ(loaded.OverrideUnitsX, 7);
  ASSERT_EQ(loaded.GetCount(), 2);
  // The point (4, 2) fits only the loaded ranges. They have to be in place before points are
  // repaired, since the default 0..1 would pull it back to (1, 1).
  EXPECT_EQ(loaded.Point(1).x, 4);
  EXPECT_EQ(loaded.Point(1).y, 2);
}

TEST(EnvelopeStore, PresetsMapTheirRangesOntoTheEnvelopes) {
  MXmlItem root(MStringT<60>("Preset"));
  // The mark sits on the root, not on the envelope's own item, so the loader has to find it
  // through the parent.
  root.m_Marks = MXmlItem::kMarkPreset;
  MXmlItem* item = new MXmlItem(MStringT<60>("Envelope"), &root);
  SetAttribute(*item, "maxx", MVariant(10.0));
  SetAttribute(*item, "miny", MVariant(-1.0));
  MXmlItem* point = new MXmlItem(MStringT<60>("Point"), item);
  SetAttribute(*point, "x", MVariant(5.0));
  SetAttribute(*point, "y", MVariant(0.0));
  MEnvelope envelope;
  Load(envelope, *item);
  ASSERT_EQ(envelope.GetCount(), 1);
  // The item's ranges are x 0..10 and y -1..1, the envelope's are 0..1 on both axes. So x 5 maps
  // to 5 / 10 = 0.5, and y 0 to (0 + 1) / 2 = 0.5.
  EXPECT_EQ(envelope.Point(0).x, 0.5);
  EXPECT_EQ(envelope.Point(0).y, 0.5);
}

TEST(EnvelopeStore, LoadingDropsDuplicatesUnlessParametersAreAttached) {
  MXmlItem item(MStringT<60>("Envelope"));
  for (int i = 0; i < 3; ++i) {
    MXmlItem* point = new MXmlItem(MStringT<60>("Point"), &item);
    SetAttribute(*point, "x", MVariant(0.5));
  }
  MEnvelope envelope;
  Load(envelope, item);
  EXPECT_EQ(envelope.GetCount(), 1);
  MEnvelope attached;
  // With this flag set before loading, identical points are all kept, so each stored point retains
  // its index and its place in the mirror.
  attached.EnvelopeFlags |= MEnvelope::ParametersAttached;
  Load(attached, item);
  EXPECT_EQ(attached.GetCount(), 3);
  EXPECT_EQ(attached.ParameterMirror.m_Elements[2].x, 0.5);
}

TEST(EnvelopeStore, HostileEnvelopesLoadRepaired) {
  // Unsorted, out of range and NaN coordinates in a long list.
  MXmlItem item(MStringT<60>("Envelope"));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const int count = 20000;
  for (int i = 0; i < count; ++i) {
    MXmlItem* point = new MXmlItem(MStringT<60>("Point"), &item);
    // The multiplication scatters x over -5 to just under 15, so neighbours are out of order and
    // most values lie outside 0..1. The largest product, 19999 * 7919, still fits in an int.
    SetAttribute(*point, "x", MVariant(i % 7 == 0 ? nan : double((i * 7919) % count) / 1000 - 5));
    SetAttribute(*point, "y", MVariant(i % 5 == 0 ? nan : double(i % 13) - 6));
    SetAttribute(*point, "Type", MVariant(MEnvelopeItemType::Names[i % 13]));
    SetAttribute(*point, "c", MVariant(i % 3 == 0 ? nan : 0.5));
  }
  MEnvelope envelope;
  Load(envelope, item);
  // Duplicates are dropped during loading, so the exact count is not pinned down; two points are
  // enough for the order check below.
  ASSERT_GT(envelope.GetCount(), 1);
  for (int i = 0; i < envelope.GetCount(); ++i) {
    const MEnvelopeItem& point = envelope.Point(i);
    ASSERT_GE(point.x, 0);
    ASSERT_LE(point.x, 1);
    ASSERT_GE(point.y, 0);
    ASSERT_LE(point.y, 1);
    ASSERT_FALSE(std::isnan(point.c));
    if (i > 0) {
      ASSERT_GE(point.x, envelope.Point(i - 1).x);
    }
  }
  const double value = envelope.Get(0.5);
  // Interpolating between in-range points may round slightly past the limits, hence the small
  // tolerance.
  EXPECT_GE(value, -1e-9);
  EXPECT_LE(value, 1 + 1e-9);
}

namespace {
// Records the modes it is entered with; refuses entry when asked to.
class RecordingLock : public MSynchronizer {
 public:
  bool Enter(bool, int mode, bool) override {
    // The mode is recorded before a refusal, so failed attempts show up too. The depth rises only
    // on success, because a refused Enter must not be followed by Exit.
    m_Modes.push_back(mode);
    if (m_Refuse) return false;
    ++m_Depth;
    return true;
  }
  void Exit(int) override { --m_Depth; }
  std::vector<int> m_Modes;
  int m_Depth = 0;
  bool m_Refuse = false;
};
}  // namespace

TEST(EnvelopeStore, StoreHoldsTheEnvelopeLockSharedForSavingExclusiveForLoading) {
  RecordingLock lock;
  MEnvelope envelope;
  envelope.Lock = &lock;
  envelope.AddEnvelopePoints(0, 1);
  MXmlItem item(MStringT<60>("Envelope"));
  Save(envelope, item);
  Load(envelope, item);
  // Mode 0 is the save and 1 the load. AddEnvelopePoints ran with the lock already attached and
  // left no entry, so it does not take the lock itself. Depth 0 shows that every successful Enter
  // was matched by an Exit.
  EXPECT_EQ(lock.m_Modes, (std::vector<int>{0, 1}));
  EXPECT_EQ(lock.m_Depth, 0);

  lock.m_Refuse = true;
  try {
    // A refused lock must end in an exception rather than a load without the lock. The try block
    // is written out so that the message can be compared.
    Load(envelope, item);
    FAIL() << "no exception";
  } catch (MException& e) {
    EXPECT_EQ(Text(e.m_Message), "Could not acquire lock.");
  }
}
