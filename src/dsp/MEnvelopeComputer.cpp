#include "dsp/MEnvelopeComputer.h"

#include <cmath>
#include <xmmintrin.h>

#include "kernel/MException.h"

using Vec2 = MVector2DT<double>;

namespace {
constexpr double kFar = 1.7e308;

Vec2 At(const MEnvelopeItem& item) { return Vec2(item.x, item.y); }

// The least float at or above v (+inf above the largest float, NaN for NaN): for a float x,
// x >= v exactly when x >= LeastFloatFrom(v), and x < v exactly when x < LeastFloatFrom(v).
float LeastFloatFrom(double v) {
  const float f = static_cast<float>(v);
  return static_cast<double>(f) < v ? std::nextafter(f, HUGE_VALF) : f;
}

// The first index from j on whose position is outside [low, high) (a test left out where
// the segment is open), or count.
template <bool Low, bool High>
int ScanInside(const float* xs, int j, int count, float low, float high) {
  const __m128 lows = _mm_set1_ps(low);
  const __m128 highs = _mm_set1_ps(high);
  const auto inside = [&](__m128 v) {
    if constexpr (Low && High) return _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(v, lows), _mm_cmplt_ps(v, highs)));
    else if constexpr (Low) return _mm_movemask_ps(_mm_cmpge_ps(v, lows));
    else return _mm_movemask_ps(_mm_cmplt_ps(v, highs));
  };
  for (; j + 4 <= count; j += 4) {
    const int mask = inside(_mm_loadu_ps(xs + j));
    if (mask != 0xF) return j + __builtin_ctz(static_cast<unsigned>(~mask));
  }
  for (; j < count; ++j) {
    const float x = xs[j];
    if ((Low && !(x >= low)) || (High && !(x < high))) return j;
  }
  return count;
}

[[noreturn]] void ThrowInvalidType() { throw MException("", "Invalid control point type.", 0); }

MEnvelopeComputer::Item::Waiting::Position Waiting(const Vec2& point) { return {point.x, point.y}; }
Vec2 At(const MEnvelopeComputer::Item::Waiting::Position& position) { return Vec2(position.x, position.y); }

// A placeholder for a smooth segment: no operations, an end below every position, and what
// its slopes are computed from once every segment exists.
MEnvelopeComputer::Item Placeholder(int type, const Vec2& previous, const Vec2& start, const Vec2& end,
                                    const Vec2& next) {
  MEnvelopeComputer::Item item;
  item.m_Operations = nullptr;
  item.m_Waiting.endX = -kFar;
  item.m_Waiting.type = type;
  item.m_Waiting.previous = Waiting(previous);
  item.m_Waiting.start = Waiting(start);
  item.m_Waiting.end = Waiting(end);
  item.m_Waiting.next = Waiting(next);
  return item;
}

// The inline room of the computer's lists (MStaticList<..., 8>).
constexpr int kInlineRoom = 8;

// The slots of lent room a list reserved for n elements takes: none while it fits inline.
int LentCapacity(int n) {
  const int fitted = MPrivate::FittedCapacity(n, kInlineRoom);
  return fitted > kInlineRoom ? fitted : 0;
}

// Where the lists of a computer reserved in lent room for a number of points live, in the
// order of the room: the same capacities Reserve makes.
struct RoomLayout {
  int points, segments;

  explicit RoomLayout(int pointCount) : points(LentCapacity(pointCount)), segments(LentCapacity(2 * pointCount + 1)) {}
  size_t Bytes() const {
    return static_cast<size_t>(points) * sizeof(MEnvelopeItem) +
           static_cast<size_t>(segments) * sizeof(MEnvelopeComputer::Item);
  }
};

// Moves a list off lent room to a block of the allocator's of the same capacity.
template <class List>
void TakeOwnStorage(List& list) {
  const int count = list.GetCount();
  const int capacity = list.GetCapacity();
  const auto* lent = list.GetData();
  list.ForgetStorage();
  list.AllocateUp(capacity);
  for (int i = 0; i < count; ++i) list.Add(lent[i]);
}

// Places a list in lent room (capacity 0: it stays in its own storage, reserved for n).
template <class List>
void PlaceInRoom(List& list, int capacity, int n, char*& next) {
  if (capacity == 0) {
    list.AllocateUp(n);
    return;
  }
  list.MoveToStorage(reinterpret_cast<typename List::Element*>(next), capacity);
  next += static_cast<size_t>(capacity) * sizeof(typename List::Element);
}
}  // namespace

MEnvelopeComputer::MEnvelopeComputer(MEnvelope& envelope) { Initialize(envelope, 0, 0); }

MEnvelopeComputer::~MEnvelopeComputer() { ForgetLentRoom(); }

MEnvelopeComputer& MEnvelopeComputer::operator=(const MEnvelopeComputer& other) {
  if (&other == this) return *this;
  // Assigning fits the segments' capacity to the copy, which lent room cannot do.
  LeaveLentRoom();
  LastX = other.LastX;
  Cursor = other.Cursor;
  MinX = other.MinX;
  MaxX = other.MaxX;
  ZeroFromX = other.ZeroFromX;
  Segments = other.Segments;
  SourceStamp = -1;
  SourceEnvelope = nullptr;
  return *this;
}

void MEnvelopeComputer::Reserve(int points) {
  if (points < 1) return;
  if (m_LentPoints) {
    if (points <= m_LentPoints) return;
    LeaveLentRoom();
  }
  MStaticList<MEnvelopeItem, 8>::AllocateUp(points);
  // A segment per pair of neighbours, the two ends, and a blending segment per smoothed point.
  Segments.AllocateUp(2 * points + 1);
}

size_t MEnvelopeComputer::RoomSize(int points) { return points < 1 ? 0 : RoomLayout(points).Bytes(); }

bool MEnvelopeComputer::ReserveIn(void* room, int points) {
  if (points < 1 || !room) return false;
  const RoomLayout layout(points);
  MStaticList<MEnvelopeItem, 8>& pointList = *this;
  auto fits = [](int count, int capacity) { return capacity == 0 || count <= capacity; };
  if (!fits(pointList.GetCount(), layout.points) || !fits(Segments.GetCount(), layout.segments)) return false;
  // Lent room is never freed, so earlier lent room is left for blocks of the lists' own first.
  LeaveLentRoom();
  char* next = static_cast<char*>(room);
  PlaceInRoom(pointList, layout.points, points, next);
  PlaceInRoom(Segments, layout.segments, 2 * points + 1, next);
  m_LentPoints = points;
  return true;
}

void MEnvelopeComputer::LeaveLentRoom() {
  if (m_LentPoints == 0) return;
  const RoomLayout layout(m_LentPoints);
  if (layout.points) TakeOwnStorage(static_cast<MStaticList<MEnvelopeItem, 8>&>(*this));
  if (layout.segments) TakeOwnStorage(Segments);
  m_LentPoints = 0;
}

void MEnvelopeComputer::ForgetLentRoom() {
  if (m_LentPoints == 0) return;
  const RoomLayout layout(m_LentPoints);
  if (layout.points) MStaticList<MEnvelopeItem, 8>::ForgetStorage();
  if (layout.segments) Segments.ForgetStorage();
  m_LentPoints = 0;
}

void MEnvelopeComputer::Clear() {
  SourceEnvelope = nullptr;
  ForgetLentRoom();
  MStaticList<MEnvelopeItem, 8>::Clear(0, 1);
  Segments.Clear(0, 1);
}

bool MEnvelopeComputer::Initialize(MEnvelope& envelope, char ignoreMirror, char force) {
  MLockerT<0> locker(envelope.Lock, true, 0);
  return InitializeLocked(envelope, ignoreMirror, force);
}

int MEnvelopeComputer::TryInitialize(MEnvelope& envelope, char ignoreMirror, char force) {
  MSynchronizer* lock = envelope.Lock;
  if (lock && !lock->Enter(false, 0, false)) {
    Cursor = 0;
    LastX = MinX;
    return -1;
  }
  struct Leave {
    MSynchronizer* lock;
    ~Leave() {
      if (lock) lock->Exit(0);
    }
  } leave{lock};
  return InitializeLocked(envelope, ignoreMirror, force) ? 1 : 0;
}

bool MEnvelopeComputer::InitializeLocked(MEnvelope& envelope, char ignoreMirror, char force) {
  Cursor = 0;
  LastX = envelope.MinX;
  MinX = envelope.MinX;
  MaxX = envelope.MaxX;
  if (!force && envelope.ChangeStamp != 0 && envelope.ChangeStamp == SourceStamp && &envelope == SourceEnvelope)
    return false;

  // A bad type is refused before anything changes, so the previous segments stay usable
  // and the next call tries again. The last point's curve settings are never used.
  const int count = envelope.GetCount();
  for (int i = 0; i + 1 < count; ++i) {
    const int type = envelope.Point(i).Type;
    if (type < 0 || type >= MEnvelopeItemType::Count) ThrowInvalidType();
  }
  // Lent room cannot grow: a longer envelope compiles into blocks of the lists' own.
  if (count > m_LentPoints) LeaveLentRoom();

  SourceStamp = envelope.ChangeStamp;
  SourceEnvelope = &envelope;
  Segments.Clear(0, 0);

  if (count == 0) {
    Segments.Add(ItemConstant(kFar, (envelope.MaxY + envelope.MinY) / 2));
    return true;
  }
  if (count == 1) {
    Segments.Add(ItemConstant(kFar, envelope.Point(0).y));
    return true;
  }
  CompileSegments(envelope, ignoreMirror);
  return true;
}

void MEnvelopeComputer::CompileSegments(const MEnvelope& envelope, char ignoreMirror) {
  const int count = envelope.GetCount();
  MStaticList<MEnvelopeItem, 8>& points = *this;
  points.Clear(0, 0);
  points.AllocateUp(count);
  for (int i = 0; i < count; ++i) points.Add(envelope.Point(i));

  if (!ignoreMirror && (envelope.EnvelopeFlags & MEnvelope::ParametersAttached)) {
    // Parameter values may have moved the mirrored points past each other.
    const int mirrored = count < MEnvelope::MirrorSize ? count : MEnvelope::MirrorSize;
    bool disordered = false;
    for (int i = 0; i < mirrored; ++i) {
      const MEnvelopeItem& mirror = envelope.ParameterMirror.m_Elements[i];
      MEnvelopeItem& point = Point(i);
      point.x = mirror.x;
      point.y = mirror.y;
      point.c = mirror.c;
      point.SmoothX1 = mirror.SmoothX1;
      point.SmoothX2 = mirror.SmoothX2;
      if (i > 0 && point.x < Point(i - 1).x) disordered = true;
    }
    if (count > MEnvelope::MirrorSize && Point(MEnvelope::MirrorSize).x < Point(MEnvelope::MirrorSize - 1).x)
      disordered = true;
    if (disordered) SortPoints();
  }

  Segments.AllocateUp(count + 1);
  Segments.Add(ItemConstant(Point(0).x, Point(0).y));
  for (int k = 1; k < count; ++k) AddSegment(Point(k - 1), Point(k), k);
  Segments.Add(ItemConstant(kFar, Point(count - 1).y));

  CompletePendingSmooth();
  ApplySmoothing();
}

void MEnvelopeComputer::AddSegment(const MEnvelopeItem& left, const MEnvelopeItem& right, int k) {
  const Vec2 p0 = At(left);
  const Vec2 p1 = At(right);
  if (std::fabs(p1.x - p0.x) <= 1e-8) {
    // A vertical jump.
    Segments.Add(ItemConstant(p1.x, p0.y));
    return;
  }
  const int type = left.Type;
  if (type < 0 || type >= MEnvelopeItemType::Count) ThrowInvalidType();
  const double c = left.c;
  if (type >= MEnvelopeItemType::Stairs) {
    const double n = MEnvelopeItem::GetRepetitionCount(c, left.HasAny(MEnvelopeItem::IntegralCurvature));
    switch (type) {
      case MEnvelopeItemType::Stairs:
        if (n <= 1) Segments.Add(ItemConstant(p1.x, p0.y));
        else Segments.Add(ItemStairs(p0, p1, n));
        return;
      case MEnvelopeItemType::Pulses: Segments.Add(ItemPulses(p0, p1, c, n)); return;
      case MEnvelopeItemType::Saw: Segments.Add(ItemSaw(p0, p1, c, n)); return;
      case MEnvelopeItemType::Triangles: Segments.Add(ItemTriangles(p0, p1, c, n)); return;
      default: Segments.Add(ItemSines(p0, p1, c, n)); return;
    }
  }
  const uint32_t info = MEnvelopeItemType::GetInfoFlags(type);
  if ((info & (MEnvelopeItemType::UsesC | MEnvelopeItemType::UsesCX)) == 0) {
    // The smooth types take their slopes from the neighbours once every segment exists.
    const int last = GetCount() - 1;
    Segments.Add(Placeholder(type, At(Point(k - 2 > 0 ? k - 2 : 0)), p0, p1, At(Point(k + 1 < last ? k + 1 : last))));
    return;
  }
  if (std::fabs(p0.y - p1.y) < 1e-10) {
    Segments.Add(ItemConstant(p1.x, p0.y));
    return;
  }
  const bool curved = ((info & MEnvelopeItemType::UsesCX) && std::fabs(left.cx) >= 1e-10) ||
                      ((info & MEnvelopeItemType::UsesC) && std::fabs(c) >= 1e-10);
  if (!curved) {
    Segments.Add(ItemLinear(p0, p1));
    return;
  }
  switch (type) {
    case MEnvelopeItemType::Mode1: Segments.Add(ItemQuadratic(p0, p1, c)); break;
    case MEnvelopeItemType::Mode2: Segments.Add(ItemFourthOrder(p0, p1, c)); break;
    case MEnvelopeItemType::Mode3: Segments.Add(ItemExponencial(p0, p1, c)); break;
    case MEnvelopeItemType::Free1: Segments.Add(ItemBezier(p0, p1, left.cx, c)); break;
    case MEnvelopeItemType::Double1: Segments.Add(ItemDoubleFourthOrder(p0, p1, c)); break;
    default: Segments.Add(ItemDoubleExponential(p0, p1, c)); break;
  }
}

namespace {
// The slope that "Smooth 2" gives a point between two neighbours: the mean of the two
// chords when the point stands above the lower neighbour, else flat.
double EstimatedSlope(const Vec2& before, const Vec2& at, const Vec2& after) {
  if (std::fabs(before.x - at.x) < 1e-6 || std::fabs(at.x - after.x) < 1e-6) return 0;
  const double lower = before.y < after.y ? before.y : after.y;
  if (!(at.y - 1e-10 > lower)) return 0;
  return ((at.y - before.y) / (at.x - before.x) + (after.y - at.y) / (after.x - at.x)) / 2;
}
}  // namespace

void MEnvelopeComputer::CompletePendingSmooth() {
  for (int index = 0; index < Segments.GetCount(); ++index) {
    if (!Segments[index].IsPlaceholder()) continue;
    // Copied out: the cubic overwrites the placeholder.
    const Item::Waiting waiting = Segments[index].m_Waiting;
    const Vec2 previous = At(waiting.previous), start = At(waiting.start), end = At(waiting.end),
               next = At(waiting.next);
    double slopeStart, slopeEnd;
    if (waiting.type == MEnvelopeItemType::Smooth2) {
      slopeStart = EstimatedSlope(previous, start, end);
      slopeEnd = EstimatedSlope(start, end, next);
    } else if (waiting.type == MEnvelopeItemType::Smooth1) {
      // Placeholders complete in order, so the segment before is never one.
      slopeStart = Segments[index - 1].GetDerivativeLeft(start.x);
      const Item& after = Segments[index + 1];
      slopeEnd = after.IsPlaceholder() ? 0 : after.GetDerivativeRight(end.x);
    } else {
      ThrowInvalidType();
    }
    Segments[index] = ItemCubic(start, slopeStart, end, slopeEnd);
  }
}

void MEnvelopeComputer::ApplySmoothing() {
  const int count = GetCount();
  ZeroFromX = kFar;
  bool tailOpen = true;
  // From the end, so that the indices of the points not yet visited stay valid: segment k
  // ends at point k and segment k + 1 starts there.
  for (int k = count - 1; k >= 0; --k) {
    const MEnvelopeItem& point = Point(k);
    if ((k + 1 < count && std::fabs(Point(k + 1).x - point.x) <= 1e-8) ||
        (k > 0 && std::fabs(Point(k - 1).x - point.x) <= 1e-8))
      continue;

    bool zeroHere = false;
    if (tailOpen) {
      if (std::fabs(point.y) < 1e-10) {
        ZeroFromX = point.x;
        zeroHere = true;
      } else {
        tailOpen = false;
      }
    }
    if (!(std::fabs(point.SmoothX2) >= 1e-5 || std::fabs(point.SmoothX1) >= 1e-5)) continue;

    double a = 0, b = 0;
    GetSmoothWidthPosition(k, a, b);
    const Item& before = Segments[k];
    const Item& after = Segments[k + 1];
    const double valueA = before.Get(a);
    const double valueB = after.Get(b);
    if (std::fabs(valueA - valueB) < 1e-10 && std::fabs(valueA - point.y) < 1e-10) continue;
    const double slopeA = before.GetDerivativeLeft(a);
    const double slopeB = after.GetDerivativeRight(b);

    const Vec2 start(a, valueA);
    const Vec2 end(b, valueB);
    if (point.SmoothingType == MEnvelopeSmoothingType::Mode1) {
      // The Bezier through the tangents' intersection when it lies inside the window.
      bool inserted = false;
      if (std::fabs(slopeA - slopeB) >= 1e-10) {
        const double t = (valueA - valueB + (b - a) * slopeB) / (slopeB - slopeA);
        if (t >= 1e-10 && t <= b - 1e-10 - a) {
          Segments.Insert(k + 1, ItemBezier(start, Vec2(a + t, valueA + slopeA * t), end));
          inserted = true;
        }
      }
      if (!inserted) Segments.Insert(k + 1, ItemCubic(start, slopeA, end, slopeB));
    } else if (point.SmoothingType == MEnvelopeSmoothingType::Mode2) {
      Segments.Insert(k + 1, ItemCubic(start, slopeA, end, slopeB));
    }
    Segments[k].SetEnd(a);

    if (zeroHere && std::fabs(valueB) < 1e-10) ZeroFromX = b;
    else tailOpen = false;
  }
}

double MEnvelopeComputer::Get(double x) {
  const int last = Segments.GetCount() - 1;
  if (last < 0) return 0;
  int segment = Cursor;
  while (segment < last && x >= Segments[segment].GetEnd()) ++segment;
  Cursor = segment;
  LastX = x;
  return Segments[segment].Get(x);
}

void MEnvelopeComputer::GetIncreasing(float* out, double start, double step, int count) {
  const int last = Segments.GetCount() - 1;
  if (count <= 0) return;
  if (last < 0) {
    for (int i = 0; i < count; ++i) out[i] = 0;
    return;
  }
  int segment = 0;
  while (segment < last && !(Segments[segment].GetEnd() > start)) ++segment;
  double x = start;
  int done = 0;
  while (done < count) {
    const int wanted = count - done;
    int k = wanted;
    if (segment < last) {
      // Counted in double and clamped before converting: a zero step or NaN counts as 0.
      const double samples = std::ceil((Segments[segment].GetEnd() - x) / step);
      k = !(samples > 0) ? 0 : (samples >= wanted ? wanted : int(samples));
    }
    if (k > 0) {
      Segments[segment].GetIncreasing(out + done, x, step, k);
      x += k * step;
      done += k;
    }
    if (segment < last) ++segment;
  }
  LastX = x;
}

void MEnvelopeComputer::GetByIndices(float* out, const float* xs, int count) {
  const int last = Segments.GetCount() - 1;
  if (count <= 0) return;
  if (last < 0) {
    for (int i = 0; i < count; ++i) out[i] = 0;
    return;
  }
  int segment = 0;
  int i = 0;
  while (i < count) {
    const double x = xs[i];
    while (segment > 0 && x < Segments[segment - 1].GetEnd()) --segment;
    while (segment < last && x >= Segments[segment].GetEnd()) ++segment;
    // The run: following positions inside the same segment (the first and the last
    // segments are open towards their outer side). A float position is at or above a bound
    // exactly when it is at or above the least float not below the bound, so the scan
    // compares floats, four at a time, with the tests of the bounds the segment has chosen
    // before the loop (a lone segment takes the whole rest).
    const bool below = segment > 0;
    const bool above = segment < last;
    int j = i + 1;
    if (below || above) {
      const float low = below ? LeastFloatFrom(Segments[segment - 1].GetEnd()) : 0.0f;
      const float high = above ? LeastFloatFrom(Segments[segment].GetEnd()) : 0.0f;
      if (below && above) j = ScanInside<true, true>(xs, j, count, low, high);
      else if (below) j = ScanInside<true, false>(xs, j, count, low, high);
      else j = ScanInside<false, true>(xs, j, count, low, high);
    } else {
      j = count;
    }
    Segments[segment].GetByIndices(out + i, xs + i, j - i);
    i = j;
  }
}
