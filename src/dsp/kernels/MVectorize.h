#pragma once
// Vector types and loop templates of the kernel variants. Included only by the family
// sources (.cxx), which cmake/Kernels.cmake compiles once per variant; see MKernelDispatch.h
// for how a family is put together.
//
// Pack types, one per width, with the same operations so that a kernel's arithmetic is
// written once for every width:
//   float:  VF8 (AVX2 builds only), VF4, F1 (one element)
//   double: VD4 (AVX2 builds only), VD2, D1
// MFma(a, b, c) is a·b + c with one rounding in the AVX2 builds and two in the Default build;
// everything else rounds after each operation in every build, so results differ between
// the variants only where a kernel calls MFma. Min/Max follow the SSE rule: MMin(a, b) and
// MMax(a, b) return b when either is NaN. Masks are packs with all bits of a lane set.
//
// Loop templates walk an array in the widest packs, then (AVX2 builds) one half-width
// pack, then single elements. Loads and stores are unaligned. A destination may be the very
// array of a source (each step reads before it writes); where arrays overlap at an offset
// the templates fall back to single elements, which gives the plain loop's result.
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <math.h>

#if defined(GLARVEX_KERNEL_VARIANT_Default)
#define GLARVEX_KERNEL_NS glarvex_kernels_Default
#define GLARVEX_KERNEL_SUFFIX _Default
#define GLARVEX_KERNEL_WIDE 0
#if defined(__AVX__)
#error "The Default kernel variant must be built without AVX"
#endif
#elif defined(GLARVEX_KERNEL_VARIANT_AVX2)
#define GLARVEX_KERNEL_NS glarvex_kernels_AVX2
#define GLARVEX_KERNEL_SUFFIX _AVX2
#define GLARVEX_KERNEL_WIDE 1
#elif defined(GLARVEX_KERNEL_VARIANT_AVX512)
#define GLARVEX_KERNEL_NS glarvex_kernels_AVX512
#define GLARVEX_KERNEL_SUFFIX _AVX512
#define GLARVEX_KERNEL_WIDE 1
#else
#error "Kernel family sources are built through glarvex_add_kernel_family"
#endif
#if GLARVEX_KERNEL_WIDE && !(defined(__AVX2__) && defined(__FMA__) && defined(__BMI2__))
#error "The AVX2 kernel variants need -mavx2 -mfma -mbmi2"
#endif

#define GLARVEX_KERNEL_PASTE2(a, b) a##b
#define GLARVEX_KERNEL_PASTE(a, b) GLARVEX_KERNEL_PASTE2(a, b)
// The entry of this build: GLARVEX_KERNEL_ENTRY(MArray_Limit_Float) is MArray_Limit_Float_AVX2
// in the AVX2 build.
#define GLARVEX_KERNEL_ENTRY(name) GLARVEX_KERNEL_PASTE(name, GLARVEX_KERNEL_SUFFIX)
// A processor or helper named after its kernel and variant (MArray_Limit_Float_Processor_AVX2).
#define GLARVEX_KERNEL_PROCESSOR(name) GLARVEX_KERNEL_PASTE(name##_Processor, GLARVEX_KERNEL_SUFFIX)

namespace GLARVEX_KERNEL_NS {

constexpr bool kWide = GLARVEX_KERNEL_WIDE != 0;
constexpr int kFloatWidth = kWide ? 8 : 4;
constexpr int kDoubleWidth = kWide ? 4 : 2;

inline uint32_t FloatBits(float v) { uint32_t b; std::memcpy(&b, &v, 4); return b; }
inline float BitsFloat(uint32_t b) { float v; std::memcpy(&v, &b, 4); return v; }
inline uint64_t DoubleBits(double v) { uint64_t b; std::memcpy(&b, &v, 8); return b; }
inline double BitsDouble(uint64_t b) { double v; std::memcpy(&v, &b, 8); return v; }

// ---- one float ----
struct F1 {
  float v;
  static constexpr int kWidth = 1;
  static F1 Load(const float* p) { return {*p}; }
  static F1 Set(float x) { return {x}; }
  static F1 Mask(bool on) { return {BitsFloat(on ? 0xFFFFFFFFu : 0u)}; }
  void Store(float* p) const { *p = v; }
  float Lane(int) const { return v; }
};
inline F1 operator+(F1 a, F1 b) { return {a.v + b.v}; }
inline F1 operator-(F1 a, F1 b) { return {a.v - b.v}; }
inline F1 operator*(F1 a, F1 b) { return {a.v * b.v}; }
inline F1 operator/(F1 a, F1 b) { return {a.v / b.v}; }
inline F1 MFma(F1 a, F1 b, F1 c) {
#if GLARVEX_KERNEL_WIDE
  return {_mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(a.v), _mm_set_ss(b.v), _mm_set_ss(c.v)))};
#else
  return {a.v * b.v + c.v};
#endif
}
inline F1 MMin(F1 a, F1 b) { return {a.v < b.v ? a.v : b.v}; }
inline F1 MMax(F1 a, F1 b) { return {a.v > b.v ? a.v : b.v}; }
inline F1 MAbs(F1 a) { return {BitsFloat(FloatBits(a.v) & 0x7FFFFFFFu)}; }
inline F1 MNeg(F1 a) { return {BitsFloat(FloatBits(a.v) ^ 0x80000000u)}; }
inline F1 MXor(F1 a, F1 b) { return {BitsFloat(FloatBits(a.v) ^ FloatBits(b.v))}; }
inline F1 MSelect(F1 mask, F1 a, F1 b) { return FloatBits(mask.v) ? a : b; }
inline F1 MCmpGE(F1 a, F1 b) { return F1::Mask(a.v >= b.v); }
inline F1 MCmpLT(F1 a, F1 b) { return F1::Mask(a.v < b.v); }
inline F1 MCmpLE(F1 a, F1 b) { return F1::Mask(a.v <= b.v); }
inline int MMaskBits(F1 m) { return FloatBits(m.v) ? 1 : 0; }
inline F1 MFloor(F1 a) {
#if GLARVEX_KERNEL_WIDE
  return {_mm_cvtss_f32(_mm_floor_ss(_mm_setzero_ps(), _mm_set_ss(a.v)))};
#else
  return {floorf(a.v)};
#endif
}
inline F1 MSqrt(F1 a) { return {_mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(a.v)))}; }
// Truncation toward zero as the processor does it (out of range gives INT32_MIN).
inline int32_t MTruncInt(F1 a) { return _mm_cvttss_si32(_mm_set_ss(a.v)); }

// ---- one double ----
struct D1 {
  double v;
  static constexpr int kWidth = 1;
  static D1 Load(const double* p) { return {*p}; }
  static D1 LoadFloat(const float* p) { return {double(*p)}; }
  static D1 Set(double x) { return {x}; }
  static D1 Index(int first) { return {double(first)}; }
  static D1 Mask(bool on) { return {BitsDouble(on ? ~uint64_t(0) : 0)}; }
  void Store(double* p) const { *p = v; }
};
inline D1 operator+(D1 a, D1 b) { return {a.v + b.v}; }
inline D1 operator-(D1 a, D1 b) { return {a.v - b.v}; }
inline D1 operator*(D1 a, D1 b) { return {a.v * b.v}; }
inline D1 operator/(D1 a, D1 b) { return {a.v / b.v}; }
inline D1 MFma(D1 a, D1 b, D1 c) {
#if GLARVEX_KERNEL_WIDE
  return {_mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(a.v), _mm_set_sd(b.v), _mm_set_sd(c.v)))};
#else
  return {a.v * b.v + c.v};
#endif
}
inline D1 MMin(D1 a, D1 b) { return {a.v < b.v ? a.v : b.v}; }
inline D1 MMax(D1 a, D1 b) { return {a.v > b.v ? a.v : b.v}; }
inline D1 MNeg(D1 a) { return {BitsDouble(DoubleBits(a.v) ^ (uint64_t(1) << 63))}; }
inline D1 MSelect(D1 mask, D1 a, D1 b) { return DoubleBits(mask.v) ? a : b; }
inline D1 MCmpLT(D1 a, D1 b) { return D1::Mask(a.v < b.v); }
inline D1 MFloor(D1 a) {
#if GLARVEX_KERNEL_WIDE
  return {_mm_cvtsd_f64(_mm_floor_sd(_mm_setzero_pd(), _mm_set_sd(a.v)))};
#else
  return {floor(a.v)};
#endif
}
inline D1 MSqrt(D1 a) { return {_mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(a.v)))}; }
inline F1 MToFloat(D1 a) { return {float(a.v)}; }

// ---- 4 floats ----
struct VF4 {
  __m128 v;
  static constexpr int kWidth = 4;
  static VF4 Load(const float* p) { return {_mm_loadu_ps(p)}; }
  static VF4 Set(float x) { return {_mm_set1_ps(x)}; }
  static VF4 Index(int first) {
    const float f = float(first);
    return {_mm_add_ps(_mm_set1_ps(f), _mm_setr_ps(0, 1, 2, 3))};
  }
  void Store(float* p) const { _mm_storeu_ps(p, v); }
};
inline VF4 operator+(VF4 a, VF4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline VF4 operator-(VF4 a, VF4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline VF4 operator*(VF4 a, VF4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline VF4 operator/(VF4 a, VF4 b) { return {_mm_div_ps(a.v, b.v)}; }
inline VF4 MFma(VF4 a, VF4 b, VF4 c) {
#if GLARVEX_KERNEL_WIDE
  return {_mm_fmadd_ps(a.v, b.v, c.v)};
#else
  return {_mm_add_ps(_mm_mul_ps(a.v, b.v), c.v)};
#endif
}
inline VF4 MMin(VF4 a, VF4 b) { return {_mm_min_ps(a.v, b.v)}; }
inline VF4 MMax(VF4 a, VF4 b) { return {_mm_max_ps(a.v, b.v)}; }
inline VF4 MAbs(VF4 a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
inline VF4 MNeg(VF4 a) { return {_mm_xor_ps(_mm_set1_ps(-0.0f), a.v)}; }
inline VF4 MXor(VF4 a, VF4 b) { return {_mm_xor_ps(a.v, b.v)}; }
inline VF4 MSelect(VF4 m, VF4 a, VF4 b) {
  return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))};
}
inline VF4 MCmpGE(VF4 a, VF4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline VF4 MCmpLT(VF4 a, VF4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline VF4 MCmpLE(VF4 a, VF4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline int MMaskBits(VF4 m) { return _mm_movemask_ps(m.v); }
inline VF4 MFloor(VF4 a) {
#if GLARVEX_KERNEL_WIDE
  return {_mm_floor_ps(a.v)};
#else
  // The baseline has no rounding instruction: the library's floor per lane, as the
  // single-element step does, so both give the same bits.
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, a.v);
  for (float& lane : lanes) lane = floorf(lane);
  return {_mm_load_ps(lanes)};
#endif
}
inline VF4 MSqrt(VF4 a) { return {_mm_sqrt_ps(a.v)}; }
inline void MStoreTruncInt(int32_t* p, VF4 a) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_cvttps_epi32(a.v));
}
inline VF4 MTruncToFloat(VF4 a) { return {_mm_cvtepi32_ps(_mm_cvttps_epi32(a.v))}; }

// ---- 2 doubles ----
struct VD2 {
  __m128d v;
  static constexpr int kWidth = 2;
  static VD2 Load(const double* p) { return {_mm_loadu_pd(p)}; }
  static VD2 LoadFloat(const float* p) {
    return {_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))))};
  }
  static VD2 Set(double x) { return {_mm_set1_pd(x)}; }
  static VD2 Index(int first) {
    return {_mm_add_pd(_mm_set1_pd(double(first)), _mm_setr_pd(0, 1))};
  }
  void Store(double* p) const { _mm_storeu_pd(p, v); }
};
inline VD2 operator+(VD2 a, VD2 b) { return {_mm_add_pd(a.v, b.v)}; }
inline VD2 operator-(VD2 a, VD2 b) { return {_mm_sub_pd(a.v, b.v)}; }
inline VD2 operator*(VD2 a, VD2 b) { return {_mm_mul_pd(a.v, b.v)}; }
inline VD2 operator/(VD2 a, VD2 b) { return {_mm_div_pd(a.v, b.v)}; }
inline VD2 MFma(VD2 a, VD2 b, VD2 c) {
#if GLARVEX_KERNEL_WIDE
  return {_mm_fmadd_pd(a.v, b.v, c.v)};
#else
  return {_mm_add_pd(_mm_mul_pd(a.v, b.v), c.v)};
#endif
}
inline VD2 MMin(VD2 a, VD2 b) { return {_mm_min_pd(a.v, b.v)}; }
inline VD2 MMax(VD2 a, VD2 b) { return {_mm_max_pd(a.v, b.v)}; }
inline VD2 MNeg(VD2 a) { return {_mm_xor_pd(_mm_set1_pd(-0.0), a.v)}; }
inline VD2 MSelect(VD2 m, VD2 a, VD2 b) {
  return {_mm_or_pd(_mm_and_pd(m.v, a.v), _mm_andnot_pd(m.v, b.v))};
}
inline VD2 MCmpLT(VD2 a, VD2 b) { return {_mm_cmplt_pd(a.v, b.v)}; }
inline VD2 MFloor(VD2 a) {
#if GLARVEX_KERNEL_WIDE
  return {_mm_floor_pd(a.v)};
#else
  alignas(16) double lanes[2];
  _mm_store_pd(lanes, a.v);
  for (double& lane : lanes) lane = floor(lane);
  return {_mm_load_pd(lanes)};
#endif
}
inline VD2 MSqrt(VD2 a) { return {_mm_sqrt_pd(a.v)}; }

#if GLARVEX_KERNEL_WIDE
// ---- 8 floats ----
struct VF8 {
  __m256 v;
  static constexpr int kWidth = 8;
  static VF8 Load(const float* p) { return {_mm256_loadu_ps(p)}; }
  static VF8 Set(float x) { return {_mm256_set1_ps(x)}; }
  static VF8 Index(int first) {
    return {_mm256_add_ps(_mm256_set1_ps(float(first)), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7))};
  }
  void Store(float* p) const { _mm256_storeu_ps(p, v); }
};
inline VF8 operator+(VF8 a, VF8 b) { return {_mm256_add_ps(a.v, b.v)}; }
inline VF8 operator-(VF8 a, VF8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
inline VF8 operator*(VF8 a, VF8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
inline VF8 operator/(VF8 a, VF8 b) { return {_mm256_div_ps(a.v, b.v)}; }
inline VF8 MFma(VF8 a, VF8 b, VF8 c) { return {_mm256_fmadd_ps(a.v, b.v, c.v)}; }
inline VF8 MMin(VF8 a, VF8 b) { return {_mm256_min_ps(a.v, b.v)}; }
inline VF8 MMax(VF8 a, VF8 b) { return {_mm256_max_ps(a.v, b.v)}; }
inline VF8 MAbs(VF8 a) { return {_mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v)}; }
inline VF8 MNeg(VF8 a) { return {_mm256_xor_ps(_mm256_set1_ps(-0.0f), a.v)}; }
inline VF8 MXor(VF8 a, VF8 b) { return {_mm256_xor_ps(a.v, b.v)}; }
inline VF8 MSelect(VF8 m, VF8 a, VF8 b) { return {_mm256_blendv_ps(b.v, a.v, m.v)}; }
inline VF8 MCmpGE(VF8 a, VF8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OS)}; }
inline VF8 MCmpLT(VF8 a, VF8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OS)}; }
inline VF8 MCmpLE(VF8 a, VF8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LE_OS)}; }
inline int MMaskBits(VF8 m) { return _mm256_movemask_ps(m.v); }
inline VF8 MFloor(VF8 a) { return {_mm256_floor_ps(a.v)}; }
inline VF8 MSqrt(VF8 a) { return {_mm256_sqrt_ps(a.v)}; }
inline void MStoreTruncInt(int32_t* p, VF8 a) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_cvttps_epi32(a.v));
}
inline VF8 MTruncToFloat(VF8 a) { return {_mm256_cvtepi32_ps(_mm256_cvttps_epi32(a.v))}; }

// ---- 4 doubles ----
struct VD4 {
  __m256d v;
  static constexpr int kWidth = 4;
  static VD4 Load(const double* p) { return {_mm256_loadu_pd(p)}; }
  static VD4 LoadFloat(const float* p) { return {_mm256_cvtps_pd(_mm_loadu_ps(p))}; }
  static VD4 Set(double x) { return {_mm256_set1_pd(x)}; }
  static VD4 Index(int first) {
    return {_mm256_add_pd(_mm256_set1_pd(double(first)), _mm256_setr_pd(0, 1, 2, 3))};
  }
  void Store(double* p) const { _mm256_storeu_pd(p, v); }
};
inline VD4 operator+(VD4 a, VD4 b) { return {_mm256_add_pd(a.v, b.v)}; }
inline VD4 operator-(VD4 a, VD4 b) { return {_mm256_sub_pd(a.v, b.v)}; }
inline VD4 operator*(VD4 a, VD4 b) { return {_mm256_mul_pd(a.v, b.v)}; }
inline VD4 operator/(VD4 a, VD4 b) { return {_mm256_div_pd(a.v, b.v)}; }
inline VD4 MFma(VD4 a, VD4 b, VD4 c) { return {_mm256_fmadd_pd(a.v, b.v, c.v)}; }
inline VD4 MMin(VD4 a, VD4 b) { return {_mm256_min_pd(a.v, b.v)}; }
inline VD4 MMax(VD4 a, VD4 b) { return {_mm256_max_pd(a.v, b.v)}; }
inline VD4 MNeg(VD4 a) { return {_mm256_xor_pd(_mm256_set1_pd(-0.0), a.v)}; }
inline VD4 MSelect(VD4 m, VD4 a, VD4 b) { return {_mm256_blendv_pd(b.v, a.v, m.v)}; }
inline VD4 MCmpLT(VD4 a, VD4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OS)}; }
inline VD4 MFloor(VD4 a) { return {_mm256_floor_pd(a.v)}; }
inline VD4 MSqrt(VD4 a) { return {_mm256_sqrt_pd(a.v)}; }
#endif

// Pack types by width.
template <int W> struct FloatPackOf;
template <> struct FloatPackOf<1> { using type = F1; };
template <> struct FloatPackOf<4> { using type = VF4; };
template <int W> struct DoublePackOf;
template <> struct DoublePackOf<1> { using type = D1; };
template <> struct DoublePackOf<2> { using type = VD2; };
#if GLARVEX_KERNEL_WIDE
template <> struct FloatPackOf<8> { using type = VF8; };
template <> struct DoublePackOf<4> { using type = VD4; };
using MVec8F = VF8;
#else
// The Default build has no 8-float vectors; template steps that need one are compiled out.
using MVec8F = void;
#endif
using MVec4F = VF4;
template <int W> using FloatPack = typename FloatPackOf<W>::type;
template <int W> using DoublePack = typename DoublePackOf<W>::type;

// A width tag handed to loop bodies: `using P = typename decltype(tag)::Pack;`.
template <typename P> struct MPackTag { using Pack = P; };

// ---- conversions between float and double packs (same lane count) ----
// W doubles computed by f(DoublePack tag, first index) for every lane of a float pack,
// rounded to float lane by lane. f is called once per double pack, in index order.
template <typename P, typename Fn>
inline P MFloatFromDoubles(int first, Fn&& f) {
  if constexpr (P::kWidth == 1) {
    return MToFloat(f(MPackTag<D1>{}, first));
  }
#if GLARVEX_KERNEL_WIDE
  else if constexpr (P::kWidth == 4) {
    const VD4 d = f(MPackTag<VD4>{}, first);
    return {_mm256_cvtpd_ps(d.v)};
  } else {
    const VD4 lo = f(MPackTag<VD4>{}, first);
    const VD4 hi = f(MPackTag<VD4>{}, first + 4);
    return {_mm256_set_m128(_mm256_cvtpd_ps(hi.v), _mm256_cvtpd_ps(lo.v))};
  }
#else
  else {
    const VD2 lo = f(MPackTag<VD2>{}, first);
    const VD2 hi = f(MPackTag<VD2>{}, first + 2);
    return {_mm_movelh_ps(_mm_cvtpd_ps(lo.v), _mm_cvtpd_ps(hi.v))};
  }
#endif
}

// ---- aliasing ----
// True when two arrays are the same array (same start, same element size) or do not
// overlap at all: then stepping a whole pack at a time gives the plain loop's result.
inline bool MSameOrApart(const void* a, long aBytes, const void* b, long bBytes, bool sameElementSize = true) {
  const auto pa = reinterpret_cast<uintptr_t>(a);
  const auto pb = reinterpret_cast<uintptr_t>(b);
  if (pa == pb) return sameElementSize;
  return pa + static_cast<uintptr_t>(aBytes) <= pb || pb + static_cast<uintptr_t>(bBytes) <= pa;
}

// ---- loop templates ----
// Calls body(MPackTag<P>, index) over [0, count): the widest float packs, then one half
// width pack (AVX2 builds), then single elements. With vectors false every element is
// handled alone (arrays overlapping at an offset).
template <typename Body>
inline void MVectorizeFloatBlocks(int count, bool vectors, Body&& body) {
  int i = 0;
  if (vectors) {
    for (; count - i >= kFloatWidth; i += kFloatWidth) body(MPackTag<FloatPack<kFloatWidth>>{}, i);
    if constexpr (kWide) {
      if (count - i >= 4) { body(MPackTag<VF4>{}, i); i += 4; }
    }
  }
  for (; i < count; ++i) body(MPackTag<F1>{}, i);
}

// The same over doubles: 4, 2, 1 in AVX2 builds; 2, 1 in the Default build.
template <typename Body>
inline void MVectorizeDoubleBlocks(int count, bool vectors, Body&& body) {
  int i = 0;
  if (vectors) {
    for (; count - i >= kDoubleWidth; i += kDoubleWidth) body(MPackTag<DoublePack<kDoubleWidth>>{}, i);
    if constexpr (kWide) {
      if (count - i >= 2) { body(MPackTag<VD2>{}, i); i += 2; }
    }
  }
  for (; i < count; ++i) body(MPackTag<D1>{}, i);
}

template <typename T> struct MElementBlocks;
template <> struct MElementBlocks<float> {
  template <int W> using Pack = FloatPack<W>;
  template <typename Body> static void Run(int n, bool v, Body&& b) { MVectorizeFloatBlocks(n, v, b); }
};
template <> struct MElementBlocks<double> {
  template <int W> using Pack = DoublePack<W>;
  template <typename Body> static void Run(int n, bool v, Body&& b) { MVectorizeDoubleBlocks(n, v, b); }
};

// Output i = processor(source element i). The processor has a template operator() over the
// pack types of T.
template <typename T, typename Processor, typename TDst = T, typename TSrc = T>
inline void MVectorize1to1(const Processor& processor, TDst* dst, const TSrc* src, int count) {
  if (count <= 0) return;
  const bool vectors = MSameOrApart(dst, long(sizeof(TDst)) * count, src, long(sizeof(TSrc)) * count);
  MElementBlocks<T>::Run(count, vectors, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    processor(P::Load(src + i)).Store(dst + i);
  });
}

// Output i = processor(first source element i, second source element i).
template <typename T, typename Processor>
inline void MVectorize2to1(const Processor& processor, T* dst, const T* src0, const T* src1, int count) {
  if (count <= 0) return;
  const long bytes = long(sizeof(T)) * count;
  const bool vectors = MSameOrApart(dst, bytes, src0, bytes) && MSameOrApart(dst, bytes, src1, bytes);
  MElementBlocks<T>::Run(count, vectors, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    processor(P::Load(src0 + i), P::Load(src1 + i)).Store(dst + i);
  });
}

// One width step of MVectorize2Sto1 with pack P: while a whole pack fits before end, output
// i = processor(src0[i], src1[(offset + i) >> shift]); position is advanced past the packs done.
template <typename P, typename Processor>
inline void MVectorize2Sto1_(const Processor& processor, float* dst, const float* src0, const float* src1,
                             int offset, int shift, int& position, int end) {
  for (; end - position >= P::kWidth; position += P::kWidth) {
    alignas(32) float control[P::kWidth];
    for (int k = 0; k < P::kWidth; ++k) control[k] = src1[(offset + position + k) >> shift];
    processor(P::Load(src0 + position), P::Load(control)).Store(dst + position);
  }
}

// Output i = processor(src0[i], src1[(offset + i) >> shift]): with shift s > 0 one value of
// the second source serves 2^s outputs (a control array decimated by 2^s) and offset is
// output 0's place on the undecimated time line; with shift 0 src1 is read at offset + i.
template <typename Processor>
inline void MVectorize2Sto1(const Processor& processor, float* dst, const float* src0, const float* src1,
                            int offset, int shift, int count) {
  if (count <= 0) return;
  if (shift == 0) {
    MVectorize2to1<float>(processor, dst, src0, src1 + offset, count);
    return;
  }
  int position = 0;
  const long bytes = long(sizeof(float)) * count;
  if (MSameOrApart(dst, bytes, src0, bytes)) {
    if constexpr (kWide) MVectorize2Sto1_<FloatPack<kFloatWidth>>(processor, dst, src0, src1, offset, shift, position, count);
    MVectorize2Sto1_<VF4>(processor, dst, src0, src1, offset, shift, position, count);
  }
  MVectorize2Sto1_<F1>(processor, dst, src0, src1, offset, shift, position, count);
}

// The processor reads its own inputs: output block at position i of width P::kWidth is
// processor(MPackTag<P>, i, index), stored to dst + i. index is the processor's input array
// (for example two 32-bit integers per output element).
template <typename Processor, typename Index>
inline void MVectorizeManualto1(const Processor& processor, float* dst, const Index* index, int count) {
  if (count <= 0) return;
  MVectorizeFloatBlocks(count, true, [&](auto tag, int i) { processor(tag, i, index).Store(dst + i); });
}

// The largest lane of a running maximum of the widest float pack: its lanes folded four at a
// time, then the four pairwise (max is exact, so any order gives the plain loop's bits).
inline F1 MLargestLane(FloatPack<kFloatWidth> wide) {
  float lanes[kFloatWidth];
  wide.Store(lanes);
  VF4 four = VF4::Load(lanes);
  for (int k = 4; k < kFloatWidth; k += 4) four = MMax(VF4::Load(lanes + k), four);
  four.Store(lanes);
  return MMax(MMax(F1::Set(lanes[0]), F1::Set(lanes[2])), MMax(F1::Set(lanes[1]), F1::Set(lanes[3])));
}

}  // namespace GLARVEX_KERNEL_NS
