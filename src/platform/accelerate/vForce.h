#pragma once
// Element-wise functions in the role of vForce, with the names and signatures the system
// calls. The C library computes each element, so results match the scalar functions,
// except for vvexpf and vvlogf: they run branch-free polynomials four elements at a time and
// stay within a few units in the last place of the C library (see their comments).

// [any-thread] y[i] = exp(x[i]) for i < *n; y may equal x; *n of 0 or less does nothing.
void vvexp(double* y, const double* x, const int* n);
// [any-thread] y[i] = 1 / x[i] in double (infinity for 0, 0 for infinity); y may equal x;
// *n of 0 or less does nothing.
void vvrec(double* y, const double* x, const int* n);
// [any-thread] The single precision form: within 2e-7 relative of expf (3 units in the last
// place), infinity above ln(FLT_MAX), 0 below about -103.9, NaN for NaN; subnormal results
// within 2e-7 relative plus 2e-45.
void vvexpf(float* y, const float* x, const int* n);
// [any-thread] y[i] = ln(x[i]): within 2 units in the last place of logf (1.5e-7 absolute
// near 1), -infinity for 0, NaN below 0 and for NaN, infinity for infinity, subnormal
// inputs exact as normal ones; y may equal x; *n of 0 or less does nothing.
void vvlogf(float* y, const float* x, const int* n);
// [any-thread] y[i] = log(x[i]) in double, as libm gives it; y may equal x; *n of 0 or less
// does nothing.
void vvlog(double* y, const double* x, const int* n);
// [any-thread] y[i] = sqrtf(x[i]): exact (correctly rounded), NaN below 0 except that -0
// gives -0; y may equal x; *n of 0 or less does nothing.
void vvsqrtf(float* y, const float* x, const int* n);
// [any-thread] z[i] = y[i] / x[i] (IEEE division: x of 0 gives an infinity or NaN); z may
// equal y or x; *n of 0 or less does nothing.
void vvdivf(float* z, const float* y, const float* x, const int* n);
// [any-thread] y[i] = |x[i]|; y may equal x; *n of 0 or less does nothing.
void vvfabsf(float* y, const float* x, const int* n);
// [any-thread] z[i] = sin(x[i]) and y[i] = cos(x[i]) (sinf and cosf per element), x in
// radians; either output may equal x (each element is read before it is written), but z
// and y must differ; *n of 0 or less does nothing.
void vvsincosf(float* z, float* y, const float* x, const int* n);
// [any-thread] The double precision form: z[i] = sin(x[i]) and y[i] = cos(x[i]) per
// element, with the same aliasing rules.
void vvsincos(double* z, double* y, const double* x, const int* n);
