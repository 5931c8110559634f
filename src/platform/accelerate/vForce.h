#pragma once
// Element-wise functions in the role of vForce, with the names and signatures the system
// calls. The C library computes each element, so results match the scalar functions.

// [any-thread] y[i] = exp(x[i]) for i < *n; y may equal x; *n of 0 or less does nothing.
void vvexp(double* y, const double* x, const int* n);
// [any-thread] The single precision form (expf per element).
void vvexpf(float* y, const float* x, const int* n);
// [any-thread] y[i] = ln(x[i]) (logf per element): -infinity for 0, NaN below 0; y may
// equal x; *n of 0 or less does nothing.
void vvlogf(float* y, const float* x, const int* n);
// [any-thread] z[i] = sin(x[i]) and y[i] = cos(x[i]) (sinf and cosf per element), x in
// radians; either output may equal x (each element is read before it is written), but z
// and y must differ; *n of 0 or less does nothing.
void vvsincosf(float* z, float* y, const float* x, const int* n);
