#pragma once
// MEnvelopeComputer: an MEnvelope (dsp/MEnvelope.h) compiled into a list of segment items,
// evaluated quickly at one x, at a run of evenly spaced x or at an array of x. Modulators,
// shape renderers, wave shapers, dynamics and equaliser processors own one each and call
// Initialize at the start of every block: it compiles again only when the envelope's
// change stamp (or the envelope itself) differs from the last compile.
//
// A segment item is a fixed-size record copied as bytes: a table of its class's
// operations, the segment's end x and up to 13 doubles of parameters (the record below for
// the line and the repeating shapes, one MInterpolation record for the curves). Its batch
// operations run the vector kernels of dsp/kernels.
#include <cstdint>

// The compiled form of one envelope segment: six doubles, the first the segment's end
// position for every shape, the other five named per shape. The item that owns the record
// writes the member of its own shape once, when the envelope is compiled; the kernels only
// read that member. For a segment from (x0, y0) to (x1, y1) with repeat count n (at least
// 0.5) and, for saw, triangles and sines, base value b and other value o:
struct MEnvelopeComputerItemData {
  // The line in absolute position: y = slope·x + intercept.
  struct Linear {
    double intercept;  // y0 − slope·x0
    double slope;      // (y1 − y0)/(x1 − x0)
    double unused[3];
  };
  // n stairs from y0 towards y1; the end value itself is never reached inside the segment.
  struct Stairs {
    double startX;       // x0
    double startValue;   // y0
    double stairWidth;   // (x1 − x0)/n, for the item's own use
    double stairsPerX;   // 1/stairWidth
    double stairHeight;  // (y1 − y0)/n
  };
  // Two values alternating every half period, firstValue first.
  struct Pulses {
    double startX;           // x0
    double firstValue;       // y0 or y1, as the computer orders them
    double secondValue;      // the other one
    double halfPeriod;       // (x1 − x0)/(2n), for the item's own use
    double halfPeriodsPerX;  // 1/halfPeriod
  };
  // Saw teeth rising from baseValue by height and falling back at each period's end.
  struct Saw {
    double startX;     // x0
    double baseValue;  // b
    double height;     // o − b, signed
    double teethPerX;  // n/(x1 − x0)
    double unused;
  };
  // Triangles from baseValue up to baseValue + height at mid-period and back.
  struct Triangles {
    double startX;     // x0
    double baseValue;  // b
    double height;     // o − b, signed
    double unused;
    double periodsPerX;  // (n − 0.5)/(x1 − x0)
  };
  // A raised-cosine wave starting at b: midValue + halfAmplitude·sin((x − startX)·phaseRate − π/2).
  struct Sines {
    double startX;         // x0
    double midValue;       // b + (o − b)/2
    double halfAmplitude;  // (o − b)/2, signed
    double unused;
    double phaseRate;  // (2π·n − π)/(x1 − x0), radians per unit of position
  };

  double endX;  // x1; the computer's segment search reads it, no kernel does
  union {
    Linear linear;
    Stairs stairs;
    Pulses pulses;
    Saw saw;
    Triangles triangles;
    Sines sines;
  };
};
static_assert(sizeof(MEnvelopeComputerItemData) == 6 * sizeof(double));

// The kernel sources, compiled once per instruction set, see only the record above: any
// inline code of the framework they pulled in could be emitted with wide instructions and
// then be picked by the linker for the plain variant too.
#ifndef GLARVEX_KERNEL_NS

#include <cstddef>
#include <type_traits>

#include "dsp/MEnvelope.h"
#include "dsp/MInterpolation.h"
#include "kernel/MList.h"
#include "kernel/MVector2D.h"

class MEnvelopeComputer : public MEnvelopeT<MStaticList<MEnvelopeItem, 8>> {
 public:
  struct Item;

  // The operations of one segment class. Positions outside the segment continue its
  // formula; the computer asks each segment only for its own range.
  struct ItemOperations {
    double (*Get)(const Item& item, double x);
    void (*GetIncreasingDouble)(const Item& item, double* out, double start, double step, int count);
    void (*GetIncreasingFloat)(const Item& item, float* out, double start, double step, int count);
    void (*GetByIndicesDouble)(const Item& item, double* out, const double* xs, int count);
    // out may be xs itself.
    void (*GetByIndicesFloat)(const Item& item, float* out, const float* xs, int count);
    double (*GetDerivativeLeft)(const Item& item, double x);
    double (*GetDerivativeRight)(const Item& item, double x);
  };

  // One compiled segment. It covers x from the previous segment's end up to (not
  // including) its own end; segment 0 also serves every x below its end.
  // [any-thread, lock-free] Evaluation only reads the record.
  struct Item {
    // The curve area: the end, then one curve record or a constant.
    struct Curve {
      double endX;
      union {
        double value;  // ItemConstant
        MInterpolation::Quadratic quadratic;
        MInterpolation::BezierQuadratic bezier;
        MInterpolation::Cubic cubic;
        MInterpolation::FourthOrder fourthOrder;
        MInterpolation::DoubleFourthOrder doubleFourthOrder;
        MInterpolation::Exponential exponential;
        MInterpolation::DoubleExponential doubleExponential;
      };
    };

    // A smooth segment waiting for its slopes during a compile: its neighbours' points, so
    // that a compile needs no list of waiting segments beside the segments themselves.
    struct Waiting {
      struct Position {
        double x, y;
      };
      double endX;   // below every position
      int32_t type;  // 6 or 7
      Position previous, start, end, next;
    };

    const ItemOperations* m_Operations;  // null for a placeholder still waiting for its slopes
    union {
      MEnvelopeComputerItemData m_Data;  // the line and the repeating shapes
      Curve m_Curve;                     // the constant and the curves
      Waiting m_Waiting;                 // a placeholder
    };

    double GetEnd() const { return m_Data.endX; }
    void SetEnd(double end) { m_Data.endX = end; }
    bool IsPlaceholder() const { return m_Operations == nullptr; }

    double Get(double x) const { return m_Operations->Get(*this, x); }
    void GetIncreasing(double* out, double start, double step, int count) const {
      m_Operations->GetIncreasingDouble(*this, out, start, step, count);
    }
    void GetIncreasing(float* out, double start, double step, int count) const {
      m_Operations->GetIncreasingFloat(*this, out, start, step, count);
    }
    void GetByIndices(double* out, const double* xs, int count) const {
      m_Operations->GetByIndicesDouble(*this, out, xs, count);
    }
    void GetByIndices(float* out, const float* xs, int count) const {
      m_Operations->GetByIndicesFloat(*this, out, xs, count);
    }
    // The slope approached from the left or the right; numeric ((Get(x) − Get(x − 1e-10))·1e10
    // and its mirror) for the classes without an exact one.
    double GetDerivativeLeft(double x) const { return m_Operations->GetDerivativeLeft(*this, x); }
    double GetDerivativeRight(double x) const { return m_Operations->GetDerivativeRight(*this, x); }
  };

  // The segment classes: each builds an Item from the segment's points (P0 = start,
  // P1 = end, the end's x becoming the item's end), its curvatures and its repetition count.
  struct ItemConstant : Item {
    ItemConstant(double end, double value);
  };
  struct ItemLinear : Item {
    ItemLinear(const MVector2DT<double>& p0, const MVector2DT<double>& p1);
  };
  // y0 + h·trunc((x − x0)/w), w = dx/n, h = dy/n: the computer uses a constant for n <= 1.
  struct ItemStairs : Item {
    ItemStairs(const MVector2DT<double>& p0, const MVector2DT<double>& p1, double n);
  };
  // Two levels alternating every dx/(2n); y1 first for c > 1e-10, else y0 first.
  struct ItemPulses : Item {
    ItemPulses(const MVector2DT<double>& p0, const MVector2DT<double>& p1, double c, double n);
  };
  // Saw, triangles and sines run from y0 to y1, or from y1 to y0 for c below -1e-10.
  struct ItemSaw : Item {
    ItemSaw(const MVector2DT<double>& p0, const MVector2DT<double>& p1, double c, double n);
  };
  struct ItemTriangles : Item {
    ItemTriangles(const MVector2DT<double>& p0, const MVector2DT<double>& p1, double c, double n);
  };
  struct ItemSines : Item {
    ItemSines(const MVector2DT<double>& p0, const MVector2DT<double>& p1, double c, double n);
  };
  // Slope (1 − c)·dy/dx at P0 and (1 + c)·dy/dx at P1.
  struct ItemQuadratic : Item {
    ItemQuadratic(const MVector2DT<double>& p0, const MVector2DT<double>& p1, double c);
  };
  // y0 + dy·((1 − c)·t + c·t⁴) for c > 0, its mirror for c <= 0 (t = (x − x0)/dx).
  struct ItemFourthOrder : Item {
    ItemFourthOrder(const MVector2DT<double>& p0, const MVector2DT<double>& p1, double c);
    // The record alone, shared with the double curve.
    static MInterpolation::FourthOrder MakeCurve(const MVector2DT<double>& p0, const MVector2DT<double>& p1,
                                                 double c);
  };
  // base + range·(1 − (1 − u^e^(3c))^e^(−3c)).
  struct ItemExponencial : Item {
    ItemExponencial(const MVector2DT<double>& p0, const MVector2DT<double>& p1, double c);
  };
  // The quadratic Bezier with its control point moved across the segment by cx and c.
  struct ItemBezier : Item {
    ItemBezier(const MVector2DT<double>& p0, const MVector2DT<double>& p1, double cx, double c);
    // Through an explicit control point (the smoothing windows).
    ItemBezier(const MVector2DT<double>& p0, const MVector2DT<double>& control, const MVector2DT<double>& p1);
  };
  // Two fourth-order halves meeting in the segment's middle point.
  struct ItemDoubleFourthOrder : Item {
    ItemDoubleFourthOrder(const MVector2DT<double>& p0, const MVector2DT<double>& p1, double c);
  };
  // Two power-law halves meeting in the segment's middle point.
  struct ItemDoubleExponential : Item {
    ItemDoubleExponential(const MVector2DT<double>& p0, const MVector2DT<double>& p1, double c);
  };
  // The cubic through P0 with slope d0 and P1 with slope d1.
  struct ItemCubic : Item {
    ItemCubic(const MVector2DT<double>& p0, double d0, const MVector2DT<double>& p1, double d1);
  };

  MStaticList<Item, 8> Segments;     // in order of x
  int32_t SourceStamp = -1;           // -1: never compiled
  const MEnvelope* SourceEnvelope = nullptr;  // identity only, never dereferenced
  double LastX = 0;
  int32_t Cursor = 0;
  double MinX = 0;
  double MaxX = 1;
  double ZeroFromX = 1.7e308;  // from here to the end the curve stays at 0

  // Compiles the envelope (Initialize(envelope, 0, 0)).
  explicit MEnvelopeComputer(MEnvelope& envelope);
  // An empty computer; its first Initialize compiles.
  MEnvelopeComputer() = default;
  // Copies the segments and the evaluation state; the copy compiles at its next Initialize.
  MEnvelopeComputer& operator=(const MEnvelopeComputer& other);
  MEnvelopeComputer(const MEnvelopeComputer& other) { *this = other; }
  // Lets go of lent room (ReserveIn) without freeing it; frees its own lists.
  ~MEnvelopeComputer();

  // [audio-thread] Rewinds the cursor and compiles when the envelope's stamp is 0, differs
  // from the last compile, the envelope is another object, or force is set; true when it
  // compiled. ignoreMirror reads the points only from the list (the editor), otherwise the
  // first 32 come from the parameter mirror while parameters are attached. Enters the
  // envelope's Lock (shared, waiting). Allocates only when a list outgrows its room.
  // Throws MException "Invalid control point type." for a type outside 0 to 12 and "Could
  // not acquire lock." from the lock; the segments are then not usable until a compile
  // succeeds.
  bool Initialize(MEnvelope& envelope, char ignoreMirror, char force);
  // [audio-thread] As Initialize, but only tries the envelope's Lock: while another thread
  // holds it, the last compile stays in use (the cursor rewound) and the result is -1, for
  // the caller to try again later; otherwise 1 when it compiled, 0 when it did not need to.
  int TryInitialize(MEnvelope& envelope, char ignoreMirror, char force);
  // Forgets the envelope and frees the lists; the next Initialize compiles.
  void Clear();
  // [set-up] Makes room in the lists for envelopes of up to `points` points, smoothing
  // windows included, so that a compile of such an envelope allocates nothing.
  void Reserve(int points);
  // The bytes of room ReserveIn takes for envelopes of up to `points` points (0 when every
  // list fits its inline room).
  static size_t RoomSize(int points);
  // [set-up] As Reserve, but the lists that outgrow their inline room live in room (lent:
  // RoomSize(points) bytes aligned to 8, kept by the caller and never freed by the computer,
  // which lets go of it at Clear, at destruction and when assigned). The points come first,
  // then the segments, so that a short envelope writes only the room's first bytes: room
  // from a region of the system's takes memory only where a compile has written. The lists'
  // own blocks are freed and what they hold moves to room. A compile of more points, or a
  // Reserve of more, moves the lists to blocks of the allocator's first, keeping what they
  // hold (allocating as a reserved computer does when it outgrows its room). False,
  // changing nothing, for points below 1, a null room, or lists holding more than room takes.
  bool ReserveIn(void* room, int points);
  // Whether the lists live in lent room (ReserveIn).
  bool IsOnLentRoom() const { return m_LentPoints > 0; }

  // [audio-thread, lock-free] The value at x, for x that do not decrease between two
  // Initialize calls: the search resumes at Cursor and never moves back (a smaller x is
  // extrapolated from the cursor's segment).
  double Get(double x);
  // [audio-thread, lock-free] out[i] = value at start + i·step; a count of 0 or less
  // writes nothing.
  void GetIncreasing(float* out, double start, double step, int count);
  // [audio-thread, lock-free] out[i] = value at xs[i], positions in any order; out may be
  // xs itself.
  void GetByIndices(float* out, const float* xs, int count);

 private:
  // The points the lent room was made for; 0: the lists own their storage.
  int32_t m_LentPoints = 0;

  // Moves the lists off lent room to blocks of their own, keeping their items and capacities.
  void LeaveLentRoom();
  // Lets go of lent room: the lists end empty, without storage.
  void ForgetLentRoom();
  bool InitializeLocked(MEnvelope& envelope, char ignoreMirror, char force);
  void CompileSegments(const MEnvelope& envelope, char ignoreMirror);
  void AddSegment(const MEnvelopeItem& left, const MEnvelopeItem& right, int k);
  void CompletePendingSmooth();
  void ApplySmoothing();
};

static_assert(std::is_trivially_copyable_v<MEnvelopeComputer::Item>, "segments move as bytes");
static_assert(sizeof(MEnvelopeComputer::Item) == 15 * sizeof(double), "operations, end and 13 parameters");

#endif  // GLARVEX_KERNEL_NS
