#include "dsp/MInterpolation.h"

#include <cmath>

void MInterpolation::BezierQuadratic::Initialize(const MVector2DT<double>& p0, const MVector2DT<double>& control,
                                                 const MVector2DT<double>& p2) {
  coeff2 = p0.y - 2 * control.y + p2.y;
  coeff1 = 2 * (control.y - p0.y);
  coeff0 = p0.y;
  const double l = p0.x - 2 * control.x + p2.x;
  if (std::fabs(l) >= 1e-10) {
    // x = x0 + 2·(x1 − x0)·t + l·t², solved for t.
    paramOffset = (p0.x - control.x) / l;
    rootBase = control.x * control.x - p2.x * p0.x;
    xCoeff2 = l;
    xCoeff2Inverse = 1 / l;
    isLinear = 0;
    return;
  }
  // x is linear in t: t = (x − x0)·e, so the curve is a quadratic in x directly.
  const double e = 1 / (p2.x - p0.x);
  const double a = e * e * coeff2;
  const double b = -2 * p0.x * a + coeff1 * e;
  const double c = coeff0 - (-p0.x * a + coeff1 * e) * p0.x;
  coeff2 = a;
  coeff1 = b;
  coeff0 = c;
  paramOffset = 0;
  rootBase = 0;
  xCoeff2 = 0;
  xCoeff2Inverse = 0;
  isLinear = 1;
}

double MInterpolation::BezierQuadratic::Get(double x) const {
  if (isLinear) return (coeff2 * x + coeff1) * x + coeff0;
  double radicand = xCoeff2 * x + rootBase;
  if (!(radicand > 0)) radicand = 0;
  const double t = std::sqrt(radicand) * xCoeff2Inverse + paramOffset;
  return (coeff2 * t + coeff1) * t + coeff0;
}

void MInterpolation::Cubic::InitializeByDerivatives(const MVector2DT<double>& p0, double d0,
                                                    const MVector2DT<double>& p1, double d1) {
  const double width = p1.x - p0.x;
  const double rise = p1.y - p0.y;
  // The Hermite cubic y0 + d0·t + b·t² + a·t³ in t = x − x0, then expanded in x.
  const double b = (3 * rise - (2 * d0 + d1) * width) / (width * width);
  const double a = (rise - (b * width * width + d0 * width)) / (width * width * width);
  const double x0 = p0.x;
  coeff3 = a;
  coeff2 = b - 3 * a * x0;
  coeff1 = 3 * a * x0 * x0 - 2 * b * x0 + d0;
  coeff0 = b * x0 * x0 + p0.y - (a * x0 * x0 + d0) * x0;
}

void MInterpolation::FourthOrder::MoveToRect(MVector2DT<double> p0, MVector2DT<double> p1) {
  const double rise = p1.y - p0.y;
  const double width = p1.x - p0.x;
  const double e = 1 / (width > 1e-5 ? width : 1e-5);
  offset = -p0.x;
  coeff4 *= rise * e * e * e * e;
  coeff3 *= rise * e * e * e;
  coeff2 *= rise * e * e;
  coeff1 *= rise * e;
  coeff0 = coeff0 * rise + p0.y;
}

double MInterpolation::Exponential::Get(double x) const {
  // As the kernels: positions before the start (and NaN) count as the start.
  double u = (x + offset) * scale;
  if (!(u > 0)) u = 0;
  double v = 1 - std::pow(u, exponent);
  if (!(v > 0)) v = 0;
  return (1 - std::pow(v, inverseExponent)) * range + base;
}
