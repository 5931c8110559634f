#pragma once
// Curve records of the envelope's curved segments. Each record describes one segment's
// curve over the envelope's positions x; the segment items fill it once and the curve
// kernels (dsp/kernels/MInterpolationKernels.h) evaluate it at whole blocks of positions.
// All records are plain values, fields in memory order; the kernels only read them.
#include <cstdint>

struct MInterpolation {
  // y = (coeff2·x + coeff1)·x + coeff0 over the absolute position.
  struct Quadratic {
    double coeff2;
    double coeff1;
    double coeff0;
  };

  // A quadratic Bezier curve through (x0, y0) and (x2, y2) with control point (x1, y1),
  // evaluated at the curve parameter t whose x(t) is the position:
  // t = paramOffset + sqrt(xCoeff2·x + rootBase)·xCoeff2Inverse, y = (coeff2·t + coeff1)·t + coeff0.
  struct BezierQuadratic {
    double coeff2;  // y0 − 2·y1 + y2
    double coeff1;  // 2·(y1 − y0)
    double coeff0;  // y0
    // 1 when |x0 − 2·x1 + x2| < 1e-10: the coefficients then hold the curve as a Quadratic
    // in x, the fields below are unset, and the caller uses the Quadratic kernels.
    int32_t isLinear;
    double paramOffset;     // (x0 − x1)/l, with l = x0 − 2·x1 + x2
    double rootBase;        // x1² − x0·x2
    double xCoeff2;         // l
    double xCoeff2Inverse;  // 1/l
  };

  // y = ((coeff3·x + coeff2)·x + coeff1)·x + coeff0 over the absolute position.
  struct Cubic {
    double coeff3;
    double coeff2;
    double coeff1;
    double coeff0;
  };

  // A fourth-order polynomial in u = x + offset (offset is minus the segment's start).
  struct FourthOrder {
    double offset;
    double coeff4;
    double coeff3;
    double coeff2;
    double coeff1;
    double coeff0;
  };

  // Two fourth-order pieces: positions below split use first, all others second.
  struct DoubleFourthOrder {
    FourthOrder first;
    FourthOrder second;
    double split;
  };

  // The power-law curve y = base + range·(1 − max(1 − u^exponent, 0)^inverseExponent) with
  // u = (x + offset)·scale, so u runs from 0 at the segment's start to 1 at its end. u below
  // 0 counts as 0 (the start value) and u at or above 1 gives base + range.
  struct Exponential {
    double offset;           // minus the segment's start
    double scale;            // 1/width
    double base;             // start value
    double range;            // end value minus start value
    double exponent;         // P, positive
    double inverseExponent;  // Q, 1/P as the items set it
  };

  // Two power-law pieces: positions below split use first, all others second.
  struct DoubleExponential {
    Exponential first;
    Exponential second;
    double split;
  };
};
