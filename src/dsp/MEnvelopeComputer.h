#pragma once
// The envelope computer compiles a breakpoint envelope into one segment item per segment.
// This header holds, so far, the record each item hands to its segment kernels
// (dsp/kernels/MEnvelopeKernels.h); the computer itself joins it here.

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
