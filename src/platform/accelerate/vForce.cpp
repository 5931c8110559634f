#include "platform/accelerate/vForce.h"

#include <cmath>

void vvexp(double* y, const double* x, const int* n) {
  for (int i = 0; i < *n; ++i) y[i] = std::exp(x[i]);
}

void vvexpf(float* y, const float* x, const int* n) {
  for (int i = 0; i < *n; ++i) y[i] = std::exp(x[i]);
}

void vvlogf(float* y, const float* x, const int* n) {
  for (int i = 0; i < *n; ++i) y[i] = std::log(x[i]);
}

void vvsincosf(float* z, float* y, const float* x, const int* n) {
  for (int i = 0; i < *n; ++i) {
    const float angle = x[i];
    z[i] = std::sin(angle);
    y[i] = std::cos(angle);
  }
}
