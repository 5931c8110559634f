/*
 * Edits, repairs and stores a curve made of breakpoints kept in x order inside an X and a Y range.
 * Loading runs in a fixed order: settings and ranges first, then the points, then a rescale for
 * marked preset trees, then an optional repair, and last the removal of duplicates. Two pieces of
 * shared state follow the points: ParameterMirror, a copy of the first ones, and ChangeStamp,
 * which tells a computer to compile again. Moving, scaling, RepairFull and AddEnvelopePoints
 * update both, while Repair, AssignPoints, NormalizeY, DeleteDuplicities and the selection methods
 * leave the stamp to their caller.
 */
#include "dsp/MEnvelope.h"

#include <cmath>
#include <cstring>

#include "dsp/MEnvelopeComputer.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MKeywordResolver.h"
#include "kernel/MKeywordTables.h"
#include "kernel/MRand.h"
#include "kernel/MStringAndHash.h"
#include "kernel/MStringFormatter.h"

// ---- Enumerations ------------------------------------------------------------------------

const char* const (&MEnvelopeItemType::Names)[MEnvelopeItemType::Count] = MKeywords::MEnvelopeItemType::Names;
const char* const (&MEnvelopeSmoothingType::Names)[MEnvelopeSmoothingType::Count] =
    MKeywords::MEnvelopeSmoothingType::Names;

namespace {
const char kSmoothDescription[] = "Fast, no curvature, provides smooth connection between neighbouring segments.";
}

// Rows stand in enum order because GetInfoFlags indexes by type value. The numbers are sums of
// InfoFlags: 6 is UsesC with RelativeCurvature, 3 is UsesCX with UsesC, 2 is UsesC alone, and 4
// marks the smooth types, which read neither c nor cx.
const MEnvelopeItemType::Info MEnvelopeItemType::Infos[MEnvelopeItemType::Count] = {
    {6, "Fastest, minimal curvature freedom."},
    {6, "Fast, average curvature freedom."},
    {6, "Very slow, very high curvature freedom."},
    {3, "Normal speed, curvature adjustable in both axes."},
    {6, "Double curved shape."},
    {6, "Double curved shape with high curvature."},
    {4, kSmoothDescription},
    {4, kSmoothDescription},
    {2, "Stairs-like image, curvature controls the number of stairs."},
    {2, "Pulses, curvature controls the number of pulses."},
    {2, "Saw, curvature controls the number of saw teeth."},
    {2, "Triangles, curvature controls the number of triangles."},
    {2, "Sines, curvature controls the number of waves."},
};

// Item loading tests for a negative result and then falls back to Mode2. The resolver is built on
// the first call and reused afterwards.
int MEnvelopeItemType::ParseString(const MStringT<60>& text) {
  // Unlike the shared keyword parser, an unknown text is told apart from "Mode 1".
  static MKeywordResolver<Count, 2, int> resolver(MKeywords::MEnvelopeItemType::Names);
  return resolver.Get(text);
}

// An unknown text already arrives as 0 here, so loading assigns the result without a check.
int MEnvelopeSmoothingType::ParseString(const MStringT<60>& text) {
  return MKeywords::MEnvelopeSmoothingType::ParseString(text);
}

// ---- Helpers -----------------------------------------------------------------------------

namespace {

// Rounded to the nearest integer, ties to even, kept inside a range that converts safely.
long long RoundToInteger(double value) {
  // Only NaN differs from itself. It has to leave before the cast, since converting NaN to an
  // integer is undefined.
  if (!(value == value)) return 0;
  // Infinities end at these limits too, far inside the range of long long.
  if (value > 1e15) value = 1e15;
  if (value < -1e15) value = -1e15;
  // nearbyint follows the current rounding mode; ties go to even under the default one, so 2.5
  // gives 2 and 3.5 gives 4.
  return static_cast<long long>(std::nearbyint(value));
}

// max(min(value, high), low); NaN lands on low.
double ClampToRange(double value, double low, double high) {
  if (value > high) value = high;
  // The negated test is what catches NaN, for which value < low would be false. As this step runs
  // last, low wins when the bounds are crossed: 5 in [3, 1] becomes 1 and then 3.
  if (!(value >= low)) value = low;
  return value;
}

// A loaded curvature in [-1, 1]; NaN is no curvature.
double ClampCurvature(double value) {
  // NaN would fail both comparisons below and pass through unchanged.
  if (!(value == value)) return 0;
  return value > 1 ? 1 : (value < -1 ? -1 : value);
}

// NaN compares false and so counts as below the limit: saving leaves such a value out, and it
// loads again as the default.
bool AtLeast(double value, double limit) { return std::fabs(value) >= limit; }

// The attribute's value when the item has it.
bool Read(MXmlItem& item, const MStringAndHashT<24>& key, MVariant*& value) {
  // GetAttribute takes no key and returns the attribute HasAttribute has just found, so the two
  // calls belong together in this order. On false, value stays untouched, and callers must not
  // read it.
  if (!item.HasAttribute(key)) return false;
  value = &item.GetAttribute();
  return true;
}

double ReadDouble(MXmlItem& item, const MStringAndHashT<24>& key, double absent) {
  MVariant* value;
  return Read(item, key, value) ? value->GetDouble() : absent;
}

// Bytes are saved as int8_t, so one above 127 is stored negative; the cast back restores it, as in
// 200 to -56 to 200.
uint8_t ReadByte(MXmlItem& item, const MStringAndHashT<24>& key, uint8_t absent) {
  MVariant* value;
  return Read(item, key, value) ? static_cast<uint8_t>(value->GetInt8()) : absent;
}

int32_t ReadInt32(MXmlItem& item, const MStringAndHashT<24>& key, int32_t absent) {
  MVariant* value;
  return Read(item, key, value) ? value->GetInt32() : absent;
}

// A stored range bound; a non-finite one keeps the default, so that clamping stays defined.
double ReadRange(MXmlItem& item, const MStringAndHashT<24>& key, double absent) {
  double value = ReadDouble(item, key, absent);
  return std::isfinite(value) ? value : absent;
}

// These texts are attribute names of the stored form, so changing one makes existing data read as
// absent. Flags and fixed are only read, for older forms; saving writes FlagsB.
const MStringAndHashT<24> kKeyX("x"), kKeyY("y"), kKeyC("c"), kKeyCX("cx"), kKeyType("Type"),
    kKeyFlagsB("FlagsB"), kKeyFlags("Flags"), kKeyFixed("fixed"), kKeySmoothingType("SmoothingType"),
    kKeySmoothX1("SmoothX1"), kKeySmoothX2("SmoothX2");
const MStringAndHashT<24> kKeyAssignable("Assignable"), kKeyPreset("ENVPRESET"), kKeyDrawingMode("DrawingMode"),
    kKeySnapX("SnapToGridX"), kKeySnapY("SnapToGridY"), kKeyUnitsX("OverrideUnitsX"),
    kKeyUnitsY("OverrideUnitsY"), kKeyMinX("MinX"), kKeyMinY("MinY"), kKeyMaxX("MaxX"), kKeyMaxY("MaxY");

}  // namespace

// ---- MEnvelopeItem -----------------------------------------------------------------------

void MEnvelopeItem::InitDefaults() {
  cx = 0;
  c = 0;
  SmoothX1 = 0;
  SmoothX2 = 0;
  Type = MEnvelopeItemType::Mode2;
  SmoothingType = MEnvelopeSmoothingType::Mode1;
  // Locked is cleared and not set again, as DefaultFlags lacks it. For example 0x51 (FixedX,
  // Selected, Locked) becomes 0x11 and then 0x9D.
  Flags = static_cast<uint8_t>((Flags & ~(LockSides | Proportional | Locked | IntegralCurvature)) | DefaultFlags);
}

bool MEnvelopeItem::IsDefault() const {
  // Has asks for both bits at once. LockSides can be ignored because both widths are already known
  // to be near 0. Store uses this result to decide whether the first point fits the short preset
  // form.
  return !AtLeast(cx, 1e-10) && !AtLeast(c, 1e-10) && !AtLeast(SmoothX1, 1e-10) && !AtLeast(SmoothX2, 1e-10) &&
         Type == MEnvelopeItemType::Mode2 && SmoothingType == MEnvelopeSmoothingType::Mode1 &&
         Has(Proportional | IntegralCurvature);
}

void MEnvelopeItem::CopySettings(const MEnvelopeItem& other) {
  // Only the settings travel: c, cx and both smoothing widths of the target stay. If LockSides
  // arrives while the widths differ, SmoothX2 is ignored by GetSmoothWidthPosition and brought
  // into line at the next save.
  constexpr uint8_t copied = LockSides | Proportional | IntegralCurvature;
  Type = other.Type;
  SmoothingType = other.SmoothingType;
  Flags = static_cast<uint8_t>((Flags & ~copied) | (other.Flags & copied));
}

double MEnvelopeItem::GetRepetitionCount(double curvature, bool integral) {
  // Squaring makes the sign irrelevant and gives at most 64 for curvatures in [-1, 1]. Curvature
  // 0.25 gives 4; 0.2 gives 2.56, which becomes 3 when integral and stays 2.56 otherwise.
  const double n = 64 * curvature * curvature;
  if (integral) {
    const double rounded = std::floor(n + 0.5);
    return rounded > 1 ? rounded : 1;
  }
  // The comparison is false for NaN, so NaN gives the minimum, here and in the integral branch.
  return n > 0.5 ? n : 0.5;
}

MStringT<60> MEnvelopeItem::GetCurvatureString() const {
  switch (Type) {
    case MEnvelopeItemType::Mode1:
    case MEnvelopeItemType::Mode2:
    case MEnvelopeItemType::Mode3:
    case MEnvelopeItemType::Double1:
    case MEnvelopeItemType::Double2:
      return MStringT<60>::Format("{0}%").arg(RoundToInteger(c * 100));
    case MEnvelopeItemType::Free1:
      return MStringT<60>::Format("{0}% x {1}%").arg(RoundToInteger(cx * 100)).arg(RoundToInteger(c * 100));
    case MEnvelopeItemType::Stairs:
    case MEnvelopeItemType::Pulses:
    case MEnvelopeItemType::Saw:
    case MEnvelopeItemType::Triangles:
    case MEnvelopeItemType::Sines: {
      static const char* const one[] = {"1 stair", "1 pulse", "1 tooth", "1 triangle", "1 wave"};
      static const char* const many[] = {"{0} stairs", "{0} pulses", "{0} teeth", "{0} triangles", "{0} waves"};
      // Relies on Stairs to Sines being consecutive: values 8 to 12 become indexes 0 to 4, and
      // both text tables must keep that order.
      const int kind = Type - MEnvelopeItemType::Stairs;
      const long long k = RoundToInteger(GetRepetitionCount(c, Has(IntegralCurvature)));
      // Below 2 also covers 0: a fractional count of 0.5 rounds to even, giving 0, and still shows
      // the singular text.
      if (k < 2) return MStringT<60>(one[kind]);
      return MStringT<60>::Format(many[kind]).arg(k);
    }
    default:
      return MStringT<60>();
  }
}

void MEnvelopeItem::Store(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    // Saving changes the point itself here, so that memory agrees with what a later load will
    // produce.
    if (Has(LockSides)) SmoothX2 = SmoothX1;
    if (AtLeast(x, 1e-10)) item.SetAttribute(kKeyX, MVariant(x));
    if (AtLeast(y, 1e-10)) item.SetAttribute(kKeyY, MVariant(y));
    if (AtLeast(c, 1e-10)) item.SetAttribute(kKeyC, MVariant(c));
    if (AtLeast(cx, 1e-10)) item.SetAttribute(kKeyCX, MVariant(cx));
    // Loading applies the same rule when Type is absent, so the two must change together. With c
    // at 0.5, Mode3 is left out and Mode2 is written; with c at 0 it is the other way round.
    const int implied = AtLeast(c, 1e-10) ? MEnvelopeItemType::Mode3 : MEnvelopeItemType::Mode2;
    if (Type != implied) item.SetAttribute(kKeyType, MVariant(MKeywordText(MKeywords::MEnvelopeItemType::Names, Type)));
    // Written even for default flags, because a missing FlagsB makes loading take the item for an
    // older form. The default 0x8C is stored as -116.
    item.SetAttribute(kKeyFlagsB, MVariant(static_cast<int8_t>(Flags)));
    if (SmoothingType != 0)
      item.SetAttribute(kKeySmoothingType,
                        MVariant(MKeywordText(MKeywords::MEnvelopeSmoothingType::Names, SmoothingType)));
    if (AtLeast(SmoothX1, 1e-10)) item.SetAttribute(kKeySmoothX1, MVariant(SmoothX1));
    // Left out under LockSides, where loading takes SmoothX2 from SmoothX1.
    if (!Has(LockSides) && AtLeast(SmoothX2, 1e-10)) item.SetAttribute(kKeySmoothX2, MVariant(SmoothX2));
    return;
  }

  MVariant* value;
  x = ReadDouble(item, kKeyX, 0);
  y = ReadDouble(item, kKeyY, 0);
  // c has to be read before the type, which is derived from it when no Type is stored.
  c = ClampCurvature(ReadDouble(item, kKeyC, 0));
  cx = ClampCurvature(ReadDouble(item, kKeyCX, 0));
  if (Read(item, kKeyType, value)) {
    const int parsed = MEnvelopeItemType::ParseString(value->GetString());
    Type = parsed >= 0 ? parsed : MEnvelopeItemType::Mode2;
  } else {
    Type = AtLeast(c, 1e-10) ? MEnvelopeItemType::Mode3 : MEnvelopeItemType::Mode2;
  }
  // Flags of any integer width keep their low byte.
  if (Read(item, kKeyFlagsB, value)) {
    // Taking the low byte undoes the signed form: -116 is 0xFFFFFF8C, which gives 0x8C.
    Flags = static_cast<uint8_t>(value->GetInt32());
  } else if (Read(item, kKeyFlags, value)) {
    Flags = static_cast<uint8_t>(value->GetInt32() | IntegralCurvature);
  } else {
    // The oldest form had no whole-number repetitions: old shapes keep fractional counts.
    const int fixed = Read(item, kKeyFixed, value) ? value->GetInt16() : 0;
    // A stored fixed of 1 gives 0x0D: FixedX, LockSides and Proportional, without
    // IntegralCurvature.
    Flags = static_cast<uint8_t>((fixed | LockSides | Proportional) & ~IntegralCurvature);
  }
  SmoothingType = Read(item, kKeySmoothingType, value) ? MEnvelopeSmoothingType::ParseString(value->GetString()) : 0;
  SmoothX1 = ReadDouble(item, kKeySmoothX1, 0);
  // Flags must be loaded by now, since LockSides decides where this width comes from.
  SmoothX2 = Has(LockSides) ? SmoothX1 : ReadDouble(item, kKeySmoothX2, 0);
}

// ---- MEnvelope ---------------------------------------------------------------------------

int32_t MEnvelope::DrawChangeStamp() {
  const int32_t stamp = static_cast<int32_t>(MRandT<MRandBase, unsigned int>::Global.Next());
  return stamp == -1 ? 0 : stamp;
}

MEnvelope::MEnvelope() : ChangeStamp(DrawChangeStamp()) {}

// The stamp is copied because the copy has the same content as the source. Assignment draws a
// fresh one instead, as the target may already have been compiled with other points. Lock is a
// borrowed pointer, so both envelopes then use the same lock.
MEnvelope::MEnvelope(const MEnvelope& other)
    : ChangeStamp(other.ChangeStamp),
      Lock(other.Lock),
      ParameterMirror(other.ParameterMirror),
      MinX(other.MinX),
      MaxX(other.MaxX),
      MinY(other.MinY),
      MaxY(other.MaxY),
      OffsetX(other.OffsetX),
      Baseline(other.Baseline),
      DefaultY(other.DefaultY),
      OverrideUnitsX(other.OverrideUnitsX),
      OverrideUnitsY(other.OverrideUnitsY),
      SnapToGridX(other.SnapToGridX),
      SnapToGridY(other.SnapToGridY),
      DrawingMode(other.DrawingMode),
      Assignable(other.Assignable),
      EnvelopeFlags(other.EnvelopeFlags) {
  CopyPointsFrom(other);
}

MEnvelope& MEnvelope::operator=(const MEnvelope& other) {
  // Self-assignment leaves everything as it was, the stamp, Assignable and ParametersAttached
  // included.
  if (&other == this) return *this;
  CopyPointsFrom(other);
  MinX = other.MinX;
  MaxX = other.MaxX;
  MinY = other.MinY;
  MaxY = other.MaxY;
  OffsetX = other.OffsetX;
  Baseline = other.Baseline;
  DefaultY = other.DefaultY;
  OverrideUnitsX = other.OverrideUnitsX;
  OverrideUnitsY = other.OverrideUnitsY;
  SnapToGridX = other.SnapToGridX;
  SnapToGridY = other.SnapToGridY;
  DrawingMode = other.DrawingMode;
  // The high four bits stay with the target, bits 0x0E come from the source, and
  // ParametersAttached is taken from neither: target 0x0B with source 0x0F gives 0x0E.
  EnvelopeFlags = static_cast<uint8_t>((EnvelopeFlags & 0xF0) | (other.EnvelopeFlags & 0x0E));
  Assignable = 1;
  ParameterMirror = other.ParameterMirror;
  ChangeStamp = DrawChangeStamp();
  return *this;
}

// Overwrites the points both lists have, then either cuts the surplus or allocates the missing
// ones. Going from 5 points to 3 overwrites 3 and deletes 2; from 2 to 5 it overwrites 2 and
// allocates 3.
void MEnvelope::CopyPointsFrom(const MEnvelope& other) {
  const int count = other.GetCount();
  const int kept = GetCount() < count ? GetCount() : count;
  for (int i = 0; i < kept; ++i) Point(i) = other.Point(i);
  if (GetCount() > count) {
    DeleteAllFrom(count);
    return;
  }
  AllocateUp(count);
  for (int i = kept; i < count; ++i) Add(new MEnvelopeItem(other.Point(i)));
}

void MEnvelope::AssignPoints(const MEnvelopeItem* points, int count) {
  // A negative count acts as 0 and empties the list; points is then never read.
  if (count < 0) count = 0;
  const int kept = GetCount() < count ? GetCount() : count;
  for (int i = 0; i < kept; ++i) Point(i) = points[i];
  if (GetCount() > count) {
    DeleteAllFrom(count);
    return;
  }
  AllocateUp(count);
  for (int i = kept; i < count; ++i) Add(new MEnvelopeItem(points[i]));
}

// The loops only bring the number of objects into line, and at most one of them runs; the final
// call writes the values. It allocates only when spares ran out before count was reached. spares
// must be another envelope, because with this one the first loop would never shrink the list.
void MEnvelope::AssignPoints(const MEnvelopeItem* points, int count, MEnvelope& spares) {
  if (count < 0) count = 0;
  while (GetCount() > count) {
    const int last = GetCount() - 1;
    MEnvelopeItem* point = &Point(last);
    // The second argument takes the pointer out without destroying the point, which is used again
    // on the next line. Removing it before adding it keeps a single owner for each object.
    Delete(last, 1);
    spares.Add(point);
  }
  while (GetCount() < count && spares.GetCount() > 0) {
    const int last = spares.GetCount() - 1;
    MEnvelopeItem* point = &spares.Point(last);
    spares.Delete(last, 1);
    Add(point);
  }
  AssignPoints(points, count);
}

void MEnvelope::RefreshMirror() {
  const int count = GetCount() < MirrorSize ? GetCount() : MirrorSize;
  // Entries past the point count keep their former contents: with 3 points, only entries 0 to 2
  // are rewritten.
  for (int i = 0; i < count; ++i) ParameterMirror.m_Elements[i] = Point(i);
}

void MEnvelope::AddEnvelopePoints(double yStart, double yEnd) {
  Clear();
  // The stamp moves once for the emptied list and again for the finished pair, so a computer that
  // compiled in between compiles again.
  AdvanceChangeStamp();
  for (const MVector2DT<double>& at : {MVector2DT<double>(MinX, yStart), MVector2DT<double>(MaxX, yEnd)}) {
    MEnvelopeItem* point = new MEnvelopeItem(at.x, at.y, 0);
    // FixedX holds both ends in place: Repair does not push them and DeleteSelection keeps them.
    point->Flags = MEnvelopeItem::DefaultFlags | MEnvelopeItem::FixedX;
    Add(point);
  }
  RefreshMirror();
  AdvanceChangeStamp();
}

namespace {
// Changes whenever any one x changes: a polynomial over the bit patterns with an odd base.
uint64_t PositionChecksum(const MEnvelope& envelope) {
  uint64_t sum = 0;
  for (int i = 0; i < envelope.GetCount(); ++i) {
    uint64_t bits;
    // Reads the bit pattern without breaking aliasing rules. 0.0 and -0.0 count as different,
    // which costs no more than an extra mirror refresh.
    std::memcpy(&bits, &envelope.Point(i).x, sizeof bits);
    sum = sum * 1099511628211ull + bits;
  }
  return sum;
}
}  // namespace

// Works in passes: clamp, push free points up behind their predecessor, pull free points down
// before their successor, then sort if needed. Points with FixedX or Locked are clamped but never
// pushed, so their free neighbours give way.
void MEnvelope::Repair() {
  const int count = GetCount();
  const bool watchMirror = (EnvelopeFlags & ParametersAttached) != 0 && count > 0;
  // Taken before clamping, so that a move by any of the passes shows up in the comparison at the
  // end.
  const uint64_t before = watchMirror ? PositionChecksum(*this) : 0;

  // A point below its predecessor after clamping asks for a sort at the end.
  bool disordered = false;
  // Starting at MinX never flags the first point, which clamping has put at or above it.
  double previous = MinX;
  for (int i = 0; i < count; ++i) {
    MEnvelopeItem& point = Point(i);
    point.x = ClampToRange(point.x, MinX, MaxX);
    point.y = ClampToRange(point.y, MinY, MaxY);
    if (point.x < previous) disordered = true;
    previous = point.x;
  }

  constexpr uint8_t pinned = MEnvelopeItem::FixedX | MEnvelopeItem::Locked;
  if (count >= 2) {
    for (int i = 1; i < count; ++i) {
      MEnvelopeItem& point = Point(i);
      if (point.HasAny(pinned)) continue;
      const MEnvelopeItem& before = Point(i - 1);
      // Free points may share an x, but a pinned predecessor is kept apart by 1e-10: after a
      // pinned 0.5, a free 0.3 moves to 0.5000000001.
      const double bound = before.x + (before.HasAny(pinned) ? 1e-10 : 0);
      if (point.x < bound) point.x = bound;
    }
  }
  // Runs from the end so that a pull carries on to earlier points. It handles what the upward pass
  // cannot: a free 0.7 before a pinned 0.5 drops to 0.4999999999.
  for (int i = count - 2; i >= 0; --i) {
    MEnvelopeItem& point = Point(i);
    if (point.HasAny(pinned)) continue;
    const MEnvelopeItem& after = Point(i + 1);
    const double bound = after.x - (after.HasAny(pinned) ? 1e-10 : 0);
    if (point.x > bound) point.x = bound;
  }
  // After the two passes only pinned points can still be out of order.
  if (disordered) Sort();

  // The checksum depends on order, so a sort alone also refreshes the mirror. A change of y alone
  // does not.
  if (watchMirror && PositionChecksum(*this) != before) RefreshMirror();
}

void MEnvelope::RepairFull() {
  Repair();
  RefreshMirror();
  AdvanceChangeStamp();
}

namespace {
// Drops, in one pass, every point for which drop(last kept point, point) holds: the same
// result as deleting them one by one while comparing with the point before, without the
// quadratic cost of closing the gap each time.
template <class Drop>
void CompactPoints(MEnvelope& envelope, const Drop& drop) {
  const int count = envelope.GetCount();
  if (count < 2) return;
  MEnvelopeItem** points = envelope.GetData();
  // The first point has nothing before it to compare with and always stays.
  int kept = 1;
  for (int i = 1; i < count; ++i) {
    if (drop(*points[kept - 1], *points[i])) {
      delete points[i];
    } else {
      points[kept++] = points[i];
    }
  }
  // Slots past kept hold pointers to points that were deleted or moved forward, so the list must
  // drop them without freeing. With A, its duplicate and B, B moves to slot 1 while slot 2 still
  // points to it.
  envelope.DeleteAllFrom(kept, 1);
}
}  // namespace

// Compares with the last kept point, so small steps add up: with equal y and x at 0, 0.6e-10 and
// 1.2e-10, the second goes and the third stays. Only neighbours are compared, so the points should
// be in x order.
void MEnvelope::DeleteDuplicities() {
  CompactPoints(*this, [](const MEnvelopeItem& kept, const MEnvelopeItem& point) {
    return std::fabs(point.x - kept.x) < 1e-10 && std::fabs(point.y - kept.y) < 1e-10;
  });
}

void MEnvelope::DeleteDuplicatesAfterLoad() {
  constexpr uint8_t fixedBits = MEnvelopeItem::FixedX | MEnvelopeItem::FixedY;
  CompactPoints(*this, [](const MEnvelopeItem& kept, const MEnvelopeItem& point) {
    // Points that differ in FixedX or FixedY both survive, even at the same position.
    return std::fabs(point.x - kept.x) < 1e-10 && std::fabs(point.y - kept.y) < 1e-10 &&
           (point.Flags & fixedBits) == (kept.Flags & fixedBits);
  });
}

void MEnvelope::NormalizeY(char keepFirst) {
  const int count = GetCount();
  if (count < 2) return;
  double lo = Point(0).y, hi = Point(0).y;
  for (int i = 1; i < count; ++i) {
    const double y = Point(i).y;
    if (y < lo) lo = y;
    if (y > hi) hi = y;
  }
  // A flat curve stops here, before the division by hi - lo. Otherwise the full stretch maps lo to
  // MinY and hi to MaxY: y from 2 to 6 onto [0, 1] has scale 0.25, so 3 becomes 0.25.
  if (!(hi - 1e-10 > lo)) return;
  const double scale = (MaxY - MinY) / (hi - lo);
  if (keepFirst) {
    for (int i = 1; i < count; ++i) Point(i).y = (Point(i).y + MinY - lo) * scale;
  } else {
    for (int i = 0; i < count; ++i) Point(i).y = (Point(i).y - lo) * scale + MinY;
  }
}

double MEnvelope::Get(double x) {
  MEnvelopeComputer computer(*this);
  return computer.Get(x);
}

// Needs points in x order, as it stops at the first one beyond x. For points at 0, 0.5 and 1, x of
// 0.5 gives 1, -0.1 gives -1 and 1 gives 3, so callers must check the result before using it as an
// index.
int MEnvelope::GetSegmentIndex(double x) const {
  const int count = GetCount();
  if (count == 0) return 0;
  for (int i = 0; i < count; ++i) {
    if (Point(i).x > x) return i - 1;
  }
  return count;
}

// Nothing here sorts or clamps: the x order holds for a positive factor, and without alsoRange
// points can end up outside the range.
void MEnvelope::MultiplyX(double factor, char alsoRange) {
  for (int i = 0; i < GetCount(); ++i) Point(i).x *= factor;
  if (alsoRange) {
    MinX *= factor;
    MaxX *= factor;
  }
  RefreshMirror();
  AdvanceChangeStamp();
}

void MEnvelope::MultiplyY(double factor, char alsoRange) {
  for (int i = 0; i < GetCount(); ++i) Point(i).y *= factor;
  if (alsoRange) {
    MinY *= factor;
    MaxY *= factor;
  }
  RefreshMirror();
  AdvanceChangeStamp();
}

void MEnvelope::Move(const MVector2DT<double>& offset, char alsoRange) {
  for (int i = 0; i < GetCount(); ++i) {
    Point(i).x += offset.x;
    Point(i).y += offset.y;
  }
  if (alsoRange) {
    MinX += offset.x;
    MaxX += offset.x;
    MinY += offset.y;
    MaxY += offset.y;
  }
  RefreshMirror();
  AdvanceChangeStamp();
}

int MEnvelope::GetSelectedCount() const {
  int selected = 0;
  for (int i = 0; i < GetCount(); ++i) selected += Point(i).HasAny(MEnvelopeItem::Selected) ? 1 : 0;
  return selected;
}

void MEnvelope::SelectAll() {
  for (int i = 0; i < GetCount(); ++i) Point(i).Flags |= MEnvelopeItem::Selected;
}

void MEnvelope::ClearSelection() {
  for (int i = 0; i < GetCount(); ++i) Point(i).Flags &= static_cast<uint8_t>(~MEnvelopeItem::Selected);
}

void MEnvelope::DeleteSelection() {
  // Goes backwards so that a deletion shifts only points already visited.
  for (int i = GetCount() - 1; i >= 0; --i) {
    const MEnvelopeItem& point = Point(i);
    // Locked alone does not keep a selected point from being deleted.
    if (point.HasAny(MEnvelopeItem::Selected) && !point.HasAny(MEnvelopeItem::FixedX | MEnvelopeItem::FixedY))
      Delete(i);
  }
}

bool MEnvelope::IsUndefined(double value) const {
  for (int i = 0; i < GetCount(); ++i) {
    // The negated test makes a NaN y count as different from value.
    if (!(std::fabs(Point(i).y - value) < 1e-10)) return false;
  }
  return true;
}

// ---- Stored form -------------------------------------------------------------------------

namespace {
// 0 for MinY, 2 for MaxY, 1 for the middle, tested in that order; -1 for anything else.
int PresetCode(double y, double minY, double maxY) {
  // With equal bounds all three tests would match, and this first one decides. NaN matches none
  // and gives -1, which rules out the preset form.
  if (std::fabs(y - minY) < 1e-8) return 0;
  if (std::fabs(y - maxY) < 1e-8) return 2;
  if (std::fabs(y - (minY + maxY) / 2) < 1e-8) return 1;
  return -1;
}

double PresetValue(int code, double minY, double maxY) {
  // Only the low two bits count, so the caller can pass the combined code unmasked: 6 gives MaxY
  // for the start, and 6 >> 2 is 1, the middle, for the end.
  switch (code & 3) {
    case 0: return minY;
    case 2: return maxY;
    default: return (minY + maxY) / 2;  // 1, and 3 as found in damaged files
  }
}
}  // namespace

void MEnvelope::Store(MXmlStore& store, char repair) {
  const bool saving = store.IsSaving();
  MLockerT<1> locker(Lock, true, saving ? 0 : 1);
  MXmlItem& item = *store.m_Item;

  if (saving) {
    // Comes before the preset shortcut because loading reads Assignable for both forms.
    if (Assignable == 0) item.SetAttribute(kKeyAssignable, MVariant(static_cast<int8_t>(0)));
    // The preset holds only positions relative to the range, so stored ranges or any setting other
    // than 0 need the full form.
    if ((EnvelopeFlags & RangesStored) == 0 && GetCount() == 2 && DrawingMode == 0 && SnapToGridX == 0 &&
        SnapToGridY == 0 && OverrideUnitsX == 0 && OverrideUnitsY == 0) {
      const MEnvelopeItem& first = Point(0);
      const MEnvelopeItem& last = Point(1);
      const int code0 = PresetCode(first.y, MinY, MaxY);
      const int code1 = PresetCode(last.y, MinY, MaxY);
      // The type and curvature of the last point are not tested, since no segment leaves it; its
      // smoothing does matter and is.
      if (std::fabs(first.x - MinX) < 1e-8 && std::fabs(last.x - MaxX) < 1e-8 && first.IsDefault() &&
          !AtLeast(last.SmoothX1, 1e-10) && !AtLeast(last.SmoothX2, 1e-10) && last.SmoothingType == 0 &&
          last.HasAny(MEnvelopeItem::Proportional) && code0 >= 0 && code1 >= 0) {
        // Two bits per end: a rise from MinY (0) to MaxY (2) is stored as 8.
        item.SetAttribute(kKeyPreset, MVariant(static_cast<int32_t>(code0 + 4 * code1)));
        return;
      }
    }
    if (DrawingMode) item.SetAttribute(kKeyDrawingMode, MVariant(static_cast<int8_t>(DrawingMode)));
    if (SnapToGridX) item.SetAttribute(kKeySnapX, MVariant(static_cast<int8_t>(SnapToGridX)));
    if (SnapToGridY) item.SetAttribute(kKeySnapY, MVariant(static_cast<int8_t>(SnapToGridY)));
    if (OverrideUnitsX) item.SetAttribute(kKeyUnitsX, MVariant(OverrideUnitsX));
    if (OverrideUnitsY) item.SetAttribute(kKeyUnitsY, MVariant(OverrideUnitsY));
    if (EnvelopeFlags & RangesStored) {
      if (AtLeast(MinX, 1e-10)) item.SetAttribute(kKeyMinX, MVariant(MinX));
      if (AtLeast(MinY, 1e-10)) item.SetAttribute(kKeyMinY, MVariant(MinY));
      // Compared with 1 rather than 0, because loading assumes 1 for a missing upper bound.
      if (AtLeast(MaxX - 1, 1e-10)) item.SetAttribute(kKeyMaxX, MVariant(MaxX));
      if (AtLeast(MaxY - 1, 1e-10)) item.SetAttribute(kKeyMaxY, MVariant(MaxY));
    }
    store.StoreList(*this, MStringT<60>("Point"), 0);
    return;
  }

  Assignable = ReadByte(item, kKeyAssignable, 1);
  MVariant* value;
  if (Read(item, kKeyPreset, value)) {
    const int32_t code = value->GetInt32();
    // The codes are resolved against the ranges this envelope has now, so the same preset fits any
    // range.
    const double yStart = PresetValue(code, MinY, MaxY);
    const double yEnd = PresetValue(code >> 2, MinY, MaxY);
    Clear();
    AdvanceChangeStamp();
    AddEnvelopePoints(yStart, yEnd);
    // The preset form is saved only when these settings are all 0, so they are reset to match.
    OverrideUnitsX = 0;
    OverrideUnitsY = 0;
    SnapToGridX = 0;
    SnapToGridY = 0;
    DrawingMode = 0;
  } else {
    DrawingMode = ReadByte(item, kKeyDrawingMode, 0);
    SnapToGridX = ReadByte(item, kKeySnapX, 0);
    SnapToGridY = ReadByte(item, kKeySnapY, 0);
    OverrideUnitsX = ReadInt32(item, kKeyUnitsX, 0);
    OverrideUnitsY = ReadInt32(item, kKeyUnitsY, 0);
    if (EnvelopeFlags & RangesStored) {
      MinX = ReadRange(item, kKeyMinX, 0);
      MinY = ReadRange(item, kKeyMinY, 0);
      MaxX = ReadRange(item, kKeyMaxX, 1);
      MaxY = ReadRange(item, kKeyMaxY, 1);
    }
    store.StoreList(*this, MStringT<60>("Point"), 1);
    // Must follow the loading of the points, which it maps in place, and precede the repair, which
    // would clamp coordinates still in the source range.
    if ((EnvelopeFlags & RangesStored) == 0) RescaleFromPreset(store);
  }

  if (repair) {
    Repair();
    RefreshMirror();
    AdvanceChangeStamp();
  }
  // Deleting a point shifts the index of those after it, so the list stays whole while point
  // parameters are attached.
  if ((EnvelopeFlags & ParametersAttached) == 0) DeleteDuplicatesAfterLoad();
  AdvanceChangeStamp();
}

void MEnvelope::RescaleFromPreset(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  MXmlItem* root = item.GetRoot();
  if (!root || (root->m_Marks & MXmlItem::kMarkPreset) == 0) return;
  // A bound missing from the item falls back to the envelope's own; with both missing, that axis
  // maps onto itself.
  const double fromMinX = ReadDouble(item, kKeyMinX, MinX);
  const double fromMaxX = ReadDouble(item, kKeyMaxX, MaxX);
  const double fromMinY = ReadDouble(item, kKeyMinY, MinY);
  const double fromMaxY = ReadDouble(item, kKeyMaxY, MaxY);
  // A preset with an empty or broken source range cannot be mapped; that axis stays as
  // loaded instead of turning into infinities.
  const double widthX = fromMaxX - fromMinX;
  const double widthY = fromMaxY - fromMinY;
  // isfinite also rejects NaN, which would pass the comparison with 0.
  const bool mapX = std::isfinite(widthX) && widthX != 0;
  const bool mapY = std::isfinite(widthY) && widthY != 0;
  for (int i = 0; i < GetCount(); ++i) {
    MEnvelopeItem& point = Point(i);
    // A point at 25 in a source range of 0 to 100 lands at 0.25 in [0, 1].
    if (mapX) point.x = (point.x - fromMinX) * (MaxX - MinX) / widthX + MinX;
    if (mapY) point.y = (point.y - fromMinY) * (MaxY - MinY) / widthY + MinY;
  }
}
