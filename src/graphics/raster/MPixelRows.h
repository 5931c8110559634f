#pragma once
// Row kernels of the light colour operations: a whole row of pixels through one rule of
// graphics/raster/MColorOp.h, bit for bit the functor's result at every weight, with no
// branch per pixel (weights 0 and 255 are picked by select). They are vector kernels of the
// dsp kernel scheme (dsp/kernels/MKernelDispatch.h): one pointer each, bound on first use to
// the SSE2, the AVX2 or, on a level-9 processor with AVX-512BW (ProcessorRunsAVX512), the
// AVX-512 build; a level-9 processor without it gets the AVX2 build.
//
// The modes with a row form: AlphaBlend, Copy, Add, Subtract, Min, Max, Average, Modulate,
// Screen, Invert, Lighten and Darken (MPixelRows::HasRowForm). A mode without one leaves
// the row untouched; callers test HasRowForm first and keep the functor's loop otherwise.
//
// Pixels are 32-bit words in memory order red, green, blue, alpha (MColor's word). Rows
// need no alignment; a count of 0 or less touches nothing. The destination row must not
// overlap a source row unless it is that row exactly.
//
// [any-thread, lock-free] Pure functions of their arguments; no allocation, no lock.
#include <cstdint>

#include "dsp/kernels/MKernelDispatch.h"
#include "graphics/MColor.h"
#include "graphics/MStyleIndices.h"

#define GLARVEX_MPIXELROWS_KERNELS(X)                                                                  \
  /* blit rule: dst[i] combined with the source pixel src[i] at weight                                \
     ((src[i] alpha + 1) x alpha) >> 8, as the functor's ProcessPixel(dst[i], src[i]) */               \
  X(MPixelRows_Blit, void, (uint32_t* dst, const uint32_t* src, int count, int mode, int alpha),      \
    (dst, src, count, mode, alpha))                                                                    \
  /* shape rule through a coverage row: dst[i] combined with colour at weight                         \
     ((coverage[i] ^ flip) x (colour alpha + 1)) >> 8, as ProcessShapePixel(dst[i], coverage) */       \
  X(MPixelRows_Mask, void,                                                                             \
    (uint32_t* dst, const uint8_t* coverage, int count, int mode, uint32_t colour, int flip),         \
    (dst, coverage, count, mode, colour, flip))                                                        \
  /* shape rule at one weight (0..255) for the whole row: dst[i] combined with colour */               \
  X(MPixelRows_Fill, void, (uint32_t* dst, int count, int mode, uint32_t colour, int weight),         \
    (dst, count, mode, colour, weight))                                                                \
  /* dst[i] = left[i] at weight 0, right[i] at 255, else per channel, alpha included,                \
     (right x w + left x (255 - w)) >> 8 (MBitmapSampling::MixColors); w is weights[i], or weight      \
     for the whole row when weights is null. dst may be left or right itself. */                       \
  X(MPixelRows_Mix, void,                                                                              \
    (uint32_t* dst, const uint32_t* left, const uint32_t* right, const uint8_t* weights, int weight,   \
     int count),                                                                                       \
    (dst, left, right, weights, weight, count))                                                        \
  /* dst[i] = the bilinear sample of the 2 x 2 pixels at p = source + offsets[i]: the pairs               \
     p[0], p[1] and p[stride], p[stride + 1] each mixed by columnWeights[i], then the upper mix and       \
     the lower by rowWeights[i] (rowWeight for the whole row when rowWeights is null), every mix as       \
     Mix's: MBitmapSampling::Bilinear at a cell inside a source of at least 2 x 2 pixels. All four         \
     pixels of every cell must be readable; dst must not overlap the source. */                           \
  X(MPixelRows_Bilinear, void,                                                                         \
    (uint32_t* dst, const uint32_t* source, int stride, const int32_t* offsets,                          \
     const uint8_t* columnWeights, const uint8_t* rowWeights, int rowWeight, int count),                \
    (dst, source, stride, offsets, columnWeights, rowWeights, rowWeight, count))                         \
  /* dst[i] = src[i], the rows in any overlap (as memmove) */                                          \
  X(MPixelRows_Copy, void, (uint32_t* dst, const uint32_t* src, int count), (dst, src, count))

GLARVEX_MPIXELROWS_KERNELS(GLARVEX_DECLARE_KERNEL)

namespace MPixelRows {
// [any-thread] True when the processor and the system run the AVX-512 build (AVX-512F and
// BW, the vector state saved). Executes CPUID and XGETBV on every call.
bool ProcessorRunsAVX512();

// True for the modes the row kernels serve.
constexpr bool HasRowForm(MColorOp::Enum mode) {
  switch (mode) {
    case MColorOp::AlphaBlend:
    case MColorOp::Copy:
    case MColorOp::Add:
    case MColorOp::Subtract:
    case MColorOp::Min:
    case MColorOp::Max:
    case MColorOp::Average:
    case MColorOp::Modulate:
    case MColorOp::Screen:
    case MColorOp::Invert:
    case MColorOp::Lighten:
    case MColorOp::Darken: return true;
    default: return false;
  }
}

// The mode of a colour-operation functor with a row form, else None (any other processor:
// compound processors, recorders).
template <class Op>
constexpr MColorOp::Enum RowMode() {
  if constexpr (requires { Op::kMode; }) return HasRowForm(Op::kMode) ? Op::kMode : MColorOp::None;
  else return MColorOp::None;
}

// The colour a row kernel takes for op: the functor's colour for a mode with a row form,
// else unused.
template <class Op>
MColor RowColour(const Op& op) {
  if constexpr (RowMode<Op>() != MColorOp::None) return op.m_Color;
  else return MColor();
}

// The kernels on rows of MColor (whose word is the kernels' pixel).
inline void Blit(MColorOp::Enum mode, MColor* dst, const MColor* src, int count, int alpha) {
  MPixelRows_BlitPtr(reinterpret_cast<uint32_t*>(dst), reinterpret_cast<const uint32_t*>(src), count, mode, alpha);
}
inline void Mask(MColorOp::Enum mode, MColor* dst, const uint8_t* coverage, int count, MColor colour, int flip) {
  MPixelRows_MaskPtr(reinterpret_cast<uint32_t*>(dst), coverage, count, mode, colour.GetWord(), flip);
}
inline void Mix(MColor* dst, const MColor* left, const MColor* right, const uint8_t* weights, int weight, int count) {
  MPixelRows_MixPtr(reinterpret_cast<uint32_t*>(dst), reinterpret_cast<const uint32_t*>(left),
                    reinterpret_cast<const uint32_t*>(right), weights, weight, count);
}
inline void Bilinear(MColor* dst, const MColor* source, int stride, const int32_t* offsets, const uint8_t* columnWeights,
                     const uint8_t* rowWeights, int rowWeight, int count) {
  MPixelRows_BilinearPtr(reinterpret_cast<uint32_t*>(dst), reinterpret_cast<const uint32_t*>(source), stride, offsets,
                         columnWeights, rowWeights, rowWeight, count);
}
inline void Fill(MColorOp::Enum mode, MColor* dst, int count, MColor colour, int weight) {
  MPixelRows_FillPtr(reinterpret_cast<uint32_t*>(dst), count, mode, colour.GetWord(), weight);
}
}  // namespace MPixelRows
