#pragma once
// Curve records of the envelope's curved segments. Each record describes one segment's
// curve over the envelope's positions x; the segment items fill it once and the curve
// kernels (dsp/kernels/MInterpolationKernels.h) evaluate it at whole blocks of positions.
// All records are plain values, fields in memory order; the kernels only read them.
// Get evaluates a record at one position with the kernels' formula (so a point and a run
// agree); the builders fill a record from points and slopes.
#include <cstdint>

#include "kernel/MVector2D.h"

struct MInterpolation {
  // [any-thread] Stretches or squeezes count values in place to newCount by linear
  // interpolation, keeping the first and the last value; the buffer holds
  // max(oldCount, newCount) values. newCount below 2 or equal counts do nothing; growing
  // from 1 repeats the value, from 0 does nothing. (dsp/MInterpolationResize.cpp)
  template <typename T>
  static void ResizeBuffer(T* buffer, int oldCount, int newCount);
  // [any-thread] The same into another array. Squeezing resizes the source in place first
  // (its contents change) and copies; growing copies and resizes the destination. The same
  // array for both is ResizeBuffer.
  template <typename T>
  static void ResizeBufferOutPlace(T* source, int sourceCount, T* destination, int destinationCount);
  // [any-thread] Reads a cycle of length values periodically at the positions i·step,
  // i = 0 .. outCount - 1, into out with the four-point Catmull-Rom cubic (in double):
  // with e = floor(i·step) and c the fraction it leaves, the points e - 1 .. e + 2 taken
  // modulo length (a floor modulo: point -1 is point length - 1). flag is reserved and has no
  // effect. Nothing is written for a length below 1. (dsp/MInterpolationResize.cpp)
  template <typename T>
  static void ResizeBufferPeriodic(const T* source, int length, T* out, int outCount, double step, char flag);

  // The low-pass impulse response of the windowed-sinc resampler (MAudioBuffer::
  // ResampleToLength): h(d) at d = index/128 samples of distance, for d from 0 to 19.242
  // (the last entry 0). A Kaiser-windowed sinc c·sinc(c·d) with cut-off c = 0.8314723729548406
  // of the Nyquist frequency (entry 0 is c), window half-length 19.25 samples, beta 10.1.
  // Callers read between entries by linear interpolation. (dsp/MInterpolationSinc.cpp)
  static constexpr int kSincPointsPerSample = 128;
  static constexpr int kSincCoefficientCount = 2464;
  static const double SincCoefficients[kSincCoefficientCount];

  // y = (coeff2·x + coeff1)·x + coeff0 over the absolute position.
  struct Quadratic {
    double coeff2;
    double coeff1;
    double coeff0;

    double Get(double x) const { return (coeff2 * x + coeff1) * x + coeff0; }
    double GetDerivative(double x) const { return 2 * coeff2 * x + coeff1; }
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

    // The curve from p0 over control to p2 as a function of x. When x is linear in t
    // (|l| < 1e-10) the coefficients are rewritten as a quadratic in x and isLinear set;
    // p0 and p2 must then differ in x.
    void Initialize(const MVector2DT<double>& p0, const MVector2DT<double>& control, const MVector2DT<double>& p2);
    // The value at x; a position beyond the curve's reach takes the parameter of the
    // turning point, as the kernels do.
    double Get(double x) const;
  };

  // y = ((coeff3·x + coeff2)·x + coeff1)·x + coeff0 over the absolute position.
  struct Cubic {
    double coeff3;
    double coeff2;
    double coeff1;
    double coeff0;

    // The Hermite cubic through p0 with slope d0 and p1 with slope d1 (p0.x != p1.x).
    void InitializeByDerivatives(const MVector2DT<double>& p0, double d0, const MVector2DT<double>& p1, double d1);
    double Get(double x) const { return ((coeff3 * x + coeff2) * x + coeff1) * x + coeff0; }
    double GetDerivative(double x) const { return (3 * coeff3 * x + 2 * coeff2) * x + coeff1; }
  };

  // A fourth-order polynomial in u = x + offset (offset is minus the segment's start).
  struct FourthOrder {
    double offset;
    double coeff4;
    double coeff3;
    double coeff2;
    double coeff1;
    double coeff0;

    // A quartic given on the unit square (t from 0 to 1 onto 0 to 1, offset 0) mapped onto
    // the rectangle from p0 to p1; a width below 1e-5 counts as 1e-5.
    void MoveToRect(MVector2DT<double> p0, MVector2DT<double> p1);
    double Get(double x) const {
      const double u = x + offset;
      return (coeff1 * u + coeff0) + u * u * ((coeff3 * u + coeff2) + coeff4 * u * u);
    }
    double GetDerivative(double x) const {
      const double u = x + offset;
      return ((4 * coeff4 * u + 3 * coeff3) * u + 2 * coeff2) * u + coeff1;
    }
  };

  // Two fourth-order pieces: positions below split use first, all others second.
  struct DoubleFourthOrder {
    FourthOrder first;
    FourthOrder second;
    double split;

    double Get(double x) const { return x < split ? first.Get(x) : second.Get(x); }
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

    double Get(double x) const;
  };

  // Two power-law pieces: positions below split use first, all others second.
  struct DoubleExponential {
    Exponential first;
    Exponential second;
    double split;

    double Get(double x) const { return x < split ? first.Get(x) : second.Get(x); }
  };
};
