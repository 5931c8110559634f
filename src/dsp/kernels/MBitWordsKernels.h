#pragma once
// Word kernels of the bit-manipulation module: float samples to unsigned words of 1..16 bits
// and back, and the four bitwise operations of a word against a shifted control word.
//
// Call every kernel through its pointer (MBitWords_Encode_FloatPtr(...)).
// [any-thread, lock-free] Pure functions of their arguments; no allocation, no lock. A count
// of 0 or less reads and writes nothing. Arrays need no alignment; an output may be its input
// array (in place), and arrays overlapping at an offset give the plain loop's result.
// Every variant gives the same bits: each conversion is a chain of exact or singly rounded
// steps (no fused multiply-add), and the clamps keep the NaN rule of the scalar ternaries.
//
// Operations (the operation argument): 0 XOR, 1 Replace, 2 AND, 3 OR, as MCrinkletBits's
// Operation; with m the mask and s the shifted control word
//   XOR w ^ (s & m), Replace (w & ~m) | (s & m), AND w & (s | ~m), OR w | (s & m);
// any other operation leaves the words unchanged.
// Shifted control word of c for a width of B bits (bits outside 1..16 count as the nearest):
// shift > 0 moves c right, shift < 0 left, by |shift|; with rotate the bits shifted out of
// one side come back in at the other within B bits and the result keeps B bits. Each side's
// shift by a count outside 0..31 gives nothing, so |shift| of 32 or more (and a rotation
// by more than B) gives only what the other side leaves.
#include <cstdint>

#include "dsp/kernels/MKernelDispatch.h"

#define GLARVEX_MBITWORDS_KERNELS(X)                                                                      \
  /* out[i] = int32((t·scale + 2^23) − 2^23) >> 1 (logical), t = x + 1 clamped as                    \
     t = t < 2 ? t : 2, then t = t > 0 ? t : 0 (a NaN gives 2): the word of x rounded half to     \
     even; scale is the all-ones word F as float, at most 65535 */                                  \
  X(MBitWords_Encode_Float, void, (const float* in, uint32_t* out, int count, float scale),          \
    (in, out, count, scale))                                                                         \
  /* out[i] = float(int32(in[i] & full))·step − 1 (full below 2^24, step 2/F as float) */            \
  X(MBitWords_Decode_Float, void, (const uint32_t* in, float* out, int count, uint32_t full, float step), \
    (in, out, count, full, step))                                                                    \
  /* words[i] = operation(words[i], shifted control[i]); control may be words */                    \
  X(MBitWords_Apply, void,                                                                           \
    (uint32_t* words, const uint32_t* control, int count, int operation, uint32_t mask, int shift,   \
     bool rotate, int bits),                                                                         \
    (words, control, count, operation, mask, shift, rotate, bits))                                   \
  /* words[i] = operation(words[i], shifted words[i]); a shift of 0 takes the plain form instead:   \
     XOR w ^ m, Replace w, AND w & m, OR w | m */                                                    \
  X(MBitWords_ApplySelf, void,                                                                       \
    (uint32_t* words, int count, int operation, uint32_t mask, int shift, bool rotate, int bits),    \
    (words, count, operation, mask, shift, rotate, bits))

GLARVEX_MBITWORDS_KERNELS(GLARVEX_DECLARE_KERNEL)
