#pragma once
// MEnvelope: the editable breakpoint curve that modules keep as shapes (modulator and step
// shapes, transfer and gain curves, ADSR shapes, dynamics and equaliser curves). It holds
// an ordered list of MEnvelopeItem points inside an X range and a Y range; each point also
// carries the shape of the segment that leaves it, the smoothing of its surroundings and
// its editing flags.
//
// The audio side never walks the points: it compiles the envelope into an
// MEnvelopeComputer (dsp/MEnvelopeComputer.h), which compiles again only when the change
// stamp differs from the one it compiled. So every change that must reach a computer
// advances ChangeStamp (AdvanceChangeStamp); editors then fire OnPointsChange.
//
// Threads: no internal locking apart from Store. An owner that shares the envelope with
// another thread (usually the audio thread compiling it) sets Lock and holds it around
// its edits; the computer enters it while it copies the points.
#include <cstdint>
#include <type_traits>

#include "kernel/MArray.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"

class MXmlStore;
class MEnvelopeComputer;

// The shape of the segment that leaves a point. The texts are part of the stored form.
struct MEnvelopeItemType {
  enum Enum : int32_t {
    Mode1 = 0,      // quadratic
    Mode2 = 1,      // fourth order
    Mode3 = 2,      // exponential
    Free1 = 3,      // quadratic Bezier, curvature in both axes
    Double1 = 4,    // two fourth-order halves
    Double2 = 5,    // two exponential halves
    Smooth1 = 6,    // cubic joining the slopes of the neighbouring segments
    Smooth2 = 7,    // cubic with slopes estimated from the neighbouring points
    Stairs = 8,     // repeating shapes from here on: c sets the repetition count
    Pulses = 9,
    Saw = 10,
    Triangles = 11,
    Sines = 12,
  };
  static constexpr int Count = 13;

  // Info flag values: what a type reads of a point's curve settings.
  enum InfoFlags : uint32_t {
    UsesCX = 1,            // the type uses cx
    UsesC = 2,             // the type uses c
    RelativeCurvature = 4  // the editor changes c relative to its value, handle on the curve
  };
  struct Info {
    uint32_t Flags;
    const char* Description;
  };

  // The texts in value order, "Mode 1" to "Sines".
  static const char* const (&Names)[Count];
  static const Info Infos[Count];

  // The value of a text, ignoring case; -1 for an unknown or empty text.
  static int ParseString(const MStringT<60>& text);
  // The info flags of a type; 0 for a value outside 0 to 12.
  static uint32_t GetInfoFlags(int type) { return type >= 0 && type < Count ? Infos[type].Flags : 0; }
};

// How a point's smoothing window is filled: "Mode 1" a quadratic Bezier through the
// tangents' intersection (falling back to the cubic), "Mode 2" ("Faster smoothing") the cubic.
struct MEnvelopeSmoothingType {
  enum Enum : int32_t { Mode1 = 0, Mode2 = 1 };
  static constexpr int Count = 2;
  static const char* const (&Names)[Count];
  // The value of a text, ignoring case; 0 for an unknown or empty text.
  static int ParseString(const MStringT<60>& text);
};

// One breakpoint: a plain value copied as bytes. The segment from point i to point i+1
// takes Type, c, cx and IntegralCurvature of point i; the curve settings of the last point
// are never used, its smoothing is.
struct MEnvelopeItem {
  enum FlagBits : uint8_t {
    FixedX = 0x01,        // repair never pushes x; DeleteSelection keeps the point; sorts first on a tie
    FixedY = 0x02,        // DeleteSelection keeps the point
    LockSides = 0x04,     // SmoothX2 follows SmoothX1
    Proportional = 0x08,  // symmetric smoothing window sized by the nearer neighbour
    Selected = 0x10,      // selected in the editor
    Locked = 0x40,        // the user locked it: repair never pushes it
    IntegralCurvature = 0x80,  // the repeating types use a whole number of repetitions
  };
  static constexpr uint8_t DefaultFlags = LockSides | Proportional | IntegralCurvature;  // 0x8C

  double x;
  double y;
  uint8_t Flags;
  double cx;        // horizontal curvature, -1 to 1; only "Free 1" uses it
  double c;         // curvature, -1 to 1; the repetition count of the repeating types
  double SmoothX1;  // left smoothing width, a fraction of the left half of the window
  double SmoothX2;  // right smoothing width
  int32_t Type;           // MEnvelopeItemType
  int32_t SmoothingType;  // MEnvelopeSmoothingType

  MEnvelopeItem() : MEnvelopeItem(0, 0, 0) {}
  MEnvelopeItem(double xValue, double yValue, double curvature)
      : x(xValue), y(yValue), Flags(DefaultFlags), cx(0), c(curvature), SmoothX1(0), SmoothX2(0),
        Type(MEnvelopeItemType::Mode2), SmoothingType(MEnvelopeSmoothingType::Mode1) {}

  bool Has(uint8_t bits) const { return (Flags & bits) == bits; }
  bool HasAny(uint8_t bits) const { return (Flags & bits) != 0; }

  // Curve settings back to their defaults; position, FixedX, FixedY and Selected stay.
  void InitDefaults();
  // True when the curve settings are the defaults (FixedX, FixedY, LockSides, Selected
  // and Locked do not matter).
  bool IsDefault() const;
  // Copies Type, SmoothingType, LockSides, Proportional and IntegralCurvature.
  void CopySettings(const MEnvelopeItem& other);
  // The editor's text for the curve setting: "-35%", "50% x -25%", "4 stairs", "1 wave", or
  // empty for the smooth types.
  MStringT<60> GetCurvatureString() const;
  // Saves or loads one "Point" item. Loading clamps c and cx into [-1, 1] (NaN becomes 0),
  // maps unknown type texts to "Mode 2" and unknown smoothing texts to "Mode 1".
  void Store(MXmlStore& store);

  // The repetition count of the repeating types for curvature c: 64c², rounded and at
  // least 1 with integral, at least 0.5 (fractional) without.
  static double GetRepetitionCount(double c, bool integral);
};

// The point list wrapper shared by the envelope (owned heap points) and the computer's
// copy (points by value).
template <class L>
class MEnvelopeT : public L {
 public:
  MEnvelopeItem& Point(int index) {
    if constexpr (std::is_pointer_v<typename L::Element>) return *(*this)[index];
    else return (*this)[index];
  }
  const MEnvelopeItem& Point(int index) const {
    if constexpr (std::is_pointer_v<typename L::Element>) return *(*this)[index];
    else return (*this)[index];
  }

  // The smoothing window [left, right] of a point: the outer window shrunk by the point's
  // smoothing widths. Not asked for a lone point.
  void GetSmoothWidthPosition(int index, double& left, double& right) const;
  // The outer window [a, b] before the smoothing widths apply.
  void GetSmoothWidthExtremes(int index, double& a, double& b) const;

  // Stable sort by x; x within 1e-10 count as equal, and of two equal ones a point with
  // both FixedX and FixedY goes first.
  void SortPoints() { L::MergeSort(&ComparePoints); }
  static int ComparePoints(const typename L::Element& lhs, const typename L::Element& rhs);
};

class MEnvelope : public MEnvelopeT<MList<MEnvelopeItem, 8>> {
 public:
  enum EnvelopeFlagBits : uint8_t {
    ParametersAttached = 0x01,  // the parameter extension registered point parameters
    DefaultBit1 = 0x02,         // set by default and copied; read by no operation here
    RangesStored = 0x04,        // MinX, MaxX, MinY and MaxY belong to the stored form
    DeferredParameterEdits = 0x08,  // clear: a parameter edit reaches the mirror and the stamp at once
  };
  static constexpr int MirrorSize = 32;

  int32_t ChangeStamp;                // never -1: the computer's "never compiled"
  MSynchronizer* Lock = nullptr;      // borrowed; Store and the computer enter it
  MEvent<MOnItemParams<int>, MHandlerNoAdditionals> OnPointsChange;
  MEvent<MOnNotifyParams, MHandlerNoAdditionals> OnParameterEdit;
  MPrivate::MArrayBase<MEnvelopeItem, MirrorSize> ParameterMirror;  // copy of the first points
  double MinX = 0;
  double MaxX = 1;
  double MinY = 0;
  double MaxY = 1;
  double OffsetX = 0;         // display offset the graph adds; copied, never stored
  double Baseline = 0;        // the value a graph fills the area under the curve down to; copied, never stored
  double DefaultY = 0;        // the level editors start new steps at; copied, never stored
  int32_t OverrideUnitsX = 0;  // the editor's unit code for the X axis (0: none)
  int32_t OverrideUnitsY = 0;
  uint8_t SnapToGridX = 0;
  uint8_t SnapToGridY = 0;
  uint8_t DrawingMode = 0;
  uint8_t Assignable = 1;
  uint8_t EnvelopeFlags = DefaultBit1 | DeferredParameterEdits;  // 0x0A

  // No points, ranges [0, 1], a random stamp.
  MEnvelope();
  // Copies every field (stamp and Lock included) and deep-copies the points; the events
  // start without handlers.
  MEnvelope(const MEnvelope& other);
  // Deep-copies the points and the settings; keeps Lock and the events, sets Assignable,
  // clears ParametersAttached and draws a fresh stamp. The point objects already held are
  // reused, so a copy of the same size allocates nothing.
  MEnvelope& operator=(const MEnvelope& other);
  ~MEnvelope() = default;

  int GetCount() const { return MEnvelopeT::GetCount(); }

  // ---- Stamp ---------------------------------------------------------------------------
  // A value from the global generator, never -1.
  static int32_t DrawChangeStamp();
  // stamp + 1 with wrap-around; 0 after -2 and below, so never -1.
  static int32_t NextChangeStamp(int32_t stamp) {
    return stamp >= -1 ? static_cast<int32_t>(static_cast<uint32_t>(stamp) + 1u) : 0;
  }
  void AdvanceChangeStamp() { ChangeStamp = NextChangeStamp(ChangeStamp); }
  // Copies the first min(count, 32) points into ParameterMirror.
  void RefreshMirror();

  // ---- Editing -------------------------------------------------------------------------
  // Replaces the points by (MinX, yStart) and (MaxX, yEnd), both with FixedX (flags 0x8D).
  void AddEnvelopePoints(double yStart, double yEnd);
  // Replaces the points by copies of points[0, count), reusing the point objects already
  // held: nothing is allocated unless the count grows. The mirror and the stamp stay.
  void AssignPoints(const MEnvelopeItem* points, int count);
  // The same, trading point objects with spares instead of allocating and freeing them: a
  // surplus object moves to spares, a missing one comes from there while it has any. An
  // owner that rebuilds a curve on the audio thread keeps the spares it filled at set-up.
  void AssignPoints(const MEnvelopeItem* points, int count, MEnvelope& spares);
  void Sort() { SortPoints(); }
  // Clamps into the ranges and pushes free points into x order (see the .cpp); NaN
  // coordinates land on the lower bounds. Sorts when a point was out of order. Neither
  // refreshes the mirror (unless parameters are attached and an x changed) nor advances
  // the stamp.
  void Repair();
  // Repair, refresh the mirror, advance the stamp.
  void RepairFull();
  // Deletes every point equal (within 1e-10 in x and y) to the point before it.
  void DeleteDuplicities();
  // Stretches y onto [MinY, MaxY]; with keepFirst the first point keeps its y.
  void NormalizeY(char keepFirst);
  // The value at x through a temporary computer: for occasional reads only.
  double Get(double x);
  // -1 before the first point, the index of the point at or before x, the count at or
  // beyond the last point; 0 without points.
  int GetSegmentIndex(double x) const;
  void MultiplyX(double factor, char alsoRange);
  void MultiplyY(double factor, char alsoRange);
  void Move(const MVector2DT<double>& offset, char alsoRange);
  int GetSelectedCount() const;
  void SelectAll();
  void ClearSelection();
  // Deletes the selected points that have neither FixedX nor FixedY.
  void DeleteSelection();
  // True without points or when every y lies within 1e-10 of value.
  bool IsUndefined(double value) const;

  // ---- Stored form ---------------------------------------------------------------------
  // Saves or loads by the store's direction, under Lock (MLockerT<1>, mode 1 loading, 0
  // saving; throws "Could not acquire lock." when it cannot be had). Two-point default
  // shapes save as the single attribute "ENVPRESET". Loading never fails on missing or
  // odd keys; with repair the loaded points are repaired. Throws MException only for what
  // the XML tree itself throws.
  void Store(MXmlStore& store, char repair);

 private:
  void CopyPointsFrom(const MEnvelope& other);
  void DeleteDuplicatesAfterLoad();
  void RescaleFromPreset(MXmlStore& store);
};

// ---- Template members ------------------------------------------------------------------

template <class L>
void MEnvelopeT<L>::GetSmoothWidthExtremes(int index, double& a, double& b) const {
  const int count = this->GetCount();
  const MEnvelopeItem& point = Point(index);
  const double x = point.x;
  const bool hasLeft = index > 0;
  const bool hasRight = index + 1 < count;
  if (point.HasAny(MEnvelopeItem::Proportional)) {
    double h = 1.7e308;
    if (hasLeft) h = (x - Point(index - 1).x) / 2;
    if (hasRight) {
      double right = (Point(index + 1).x - x) / 2;
      if (!hasLeft || right < h) h = right;
    }
    a = x - h;
    b = x + h;
    return;
  }
  if (hasLeft) a = (Point(index - 1).x + x) / 2;
  if (hasRight) b = (x + Point(index + 1).x) / 2;
  if (!hasLeft) a = hasRight ? 2 * x - b : x;
  if (!hasRight) b = hasLeft ? 2 * x - a : x;
}

template <class L>
void MEnvelopeT<L>::GetSmoothWidthPosition(int index, double& left, double& right) const {
  double a = 0, b = 0;
  GetSmoothWidthExtremes(index, a, b);
  const MEnvelopeItem& point = Point(index);
  const double s1 = point.SmoothX1;
  const double s2 = point.HasAny(MEnvelopeItem::LockSides) ? point.SmoothX1 : point.SmoothX2;
  left = (a - point.x) * s1 + point.x;
  right = (b - point.x) * s2 + point.x;
}

template <class L>
int MEnvelopeT<L>::ComparePoints(const typename L::Element& lhsElement, const typename L::Element& rhsElement) {
  const MEnvelopeItem* lhs;
  const MEnvelopeItem* rhs;
  if constexpr (std::is_pointer_v<typename L::Element>) {
    lhs = lhsElement;
    rhs = rhsElement;
  } else {
    lhs = &lhsElement;
    rhs = &rhsElement;
  }
  const double dx = lhs->x - rhs->x;
  if (dx < 1e-10 && dx > -1e-10) {
    constexpr uint8_t bothFixed = MEnvelopeItem::FixedX | MEnvelopeItem::FixedY;
    const bool lhsFixed = lhs->Has(bothFixed);
    const bool rhsFixed = rhs->Has(bothFixed);
    if (lhsFixed == rhsFixed) return 0;
    return lhsFixed ? -1 : 1;
  }
  return lhs->x < rhs->x ? -1 : 1;
}
