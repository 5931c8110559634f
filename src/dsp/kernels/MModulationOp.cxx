// Modulation operation kernels; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MModulationOpKernels.h"

namespace GLARVEX_KERNEL_NS {
namespace {

// dst[i] = op(dst[i]) over the whole block.
template <typename Op>
void InPlace(float* dst, int count, const Op& op) {
  if (count <= 0) return;
  MVectorizeFloatBlocks(count, true, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    op(P::Load(dst + i)).Store(dst + i);
  });
}

// dst[i] = op(dst[i], src[i]); the source may be the destination.
template <typename Op>
void WithSource(float* dst, const float* src, int count, const Op& op) {
  if (count <= 0) return;
  const long bytes = long(sizeof(float)) * count;
  MVectorizeFloatBlocks(count, MSameOrApart(dst, bytes, src, bytes), [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    op(P::Load(dst + i), P::Load(src + i)).Store(dst + i);
  });
}

// The way from x to the candidate c, depth of it: (c − x)·depth + x.
template <typename P>
P Towards(P x, P c, float depth) {
  return MFma(c - x, P::Set(depth), x);
}

// The per-sample candidates. MMax(a, b) is a > b ? a : b, so the operand order decides
// which side a NaN source falls to: the Default variant keeps x, the AVX2 one the source.
template <typename P>
P VarMaxCandidate(P x, P s) {
  if constexpr (kWide) return MMax(x, s);
  else return MMax(s, x);
}
template <typename P>
P VarMinCandidate(P x, P s) {
  if constexpr (kWide) return MMin(x, s);
  else return MMin(s, x);
}

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

void GLARVEX_KERNEL_ENTRY(MModulationOp_Add_Float)(float* dst, int count, float value, float depth) {
  const float amount = depth * value;
  InPlace(dst, count, [&](auto x) { return x + decltype(x)::Set(amount); });
}

void GLARVEX_KERNEL_ENTRY(MModulationOp_Sub_Float)(float* dst, int count, float value, float depth) {
  const float amount = depth * value;
  InPlace(dst, count, [&](auto x) { return x - decltype(x)::Set(amount); });
}

void GLARVEX_KERNEL_ENTRY(MModulationOp_Max_Float)(float* dst, int count, float value, float depth) {
  // value > x ? value : x: a NaN value never wins.
  InPlace(dst, count, [&](auto x) { return Towards(x, MMax(decltype(x)::Set(value), x), depth); });
}

void GLARVEX_KERNEL_ENTRY(MModulationOp_Min_Float)(float* dst, int count, float value, float depth) {
  InPlace(dst, count, [&](auto x) { return Towards(x, MMin(decltype(x)::Set(value), x), depth); });
}

void GLARVEX_KERNEL_ENTRY(MModulationOp_Var_Mul_Float)(float* dst, const float* src, int count, float depth) {
  WithSource(dst, src, count, [&](auto x, auto s) {
    using P = decltype(x);
    // The AVX2 form x − depth·(x − s·x) fuses both steps; written unfused it would differ
    // from the plain formula only in the sign of some zeros.
    if constexpr (kWide) return MFma(P::Set(-depth), MFma(MNeg(s), x, x), x);
    else return ((s * x - x) * P::Set(depth)) + x;
  });
}

void GLARVEX_KERNEL_ENTRY(MModulationOp_Var_Add_Float)(float* dst, const float* src, int count, float depth) {
  WithSource(dst, src, count, [&](auto x, auto s) { return MFma(s, decltype(x)::Set(depth), x); });
}

void GLARVEX_KERNEL_ENTRY(MModulationOp_Var_Sub_Float)(float* dst, const float* src, int count, float depth) {
  WithSource(dst, src, count, [&](auto x, auto s) { return MFma(s, decltype(x)::Set(-depth), x); });
}

void GLARVEX_KERNEL_ENTRY(MModulationOp_Var_Max_Float)(float* dst, const float* src, int count, float depth) {
  WithSource(dst, src, count, [&](auto x, auto s) { return Towards(x, VarMaxCandidate(x, s), depth); });
}

void GLARVEX_KERNEL_ENTRY(MModulationOp_Var_Min_Float)(float* dst, const float* src, int count, float depth) {
  WithSource(dst, src, count, [&](auto x, auto s) { return Towards(x, VarMinCandidate(x, s), depth); });
}
