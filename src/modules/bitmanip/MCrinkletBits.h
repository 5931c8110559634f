#pragma once
// The word arithmetic of the bit-manipulation module. A float sample becomes an unsigned word
// of B bits (1..16), four bitwise operations change chosen bits of it against a control word,
// and the word becomes a float sample again.
//
//   Encode     x -> word: t = clamp(x + 1, 0, 2) (NaN as 2), round(t·F) / 2 with F = 2^B - 1;
//              -1 and below give 0, +1 and above (and NaN) give F
//   Decode     word -> (word AND F)·(2/F) - 1: 0 gives -1, F gives +1
//   Shift      the control word of one operation, shifted (or rotated within B bits) right by
//              a positive count, left by a negative one; shifts by a negative count or by 32
//              or more give 0, so a rotation by more than B bits gives 0
//   Apply      one operation over a block, against a separate control array; the word form
//              and the vector form (the word kernels, a vector of words at a time) give
//              identical words
//   ApplySelf  one operation against the working words themselves (no control signal)
//
// Everything here is plain arithmetic on caller-owned arrays: it allocates nothing and may
// run on any thread.
#include <cstdint>

namespace MCrinkletBits {

enum Operation : int { kXor = 0, kReplace = 1, kAnd = 2, kOr = 3 };

// The scales and the all-ones word of one width.
struct Width {
  explicit Width(int bits);
  int bits;
  uint32_t full;  // F
  float encode;   // E = F
  float decode;   // Q = 2 / F, rounded to float
};

// One operation's block settings.
struct Settings {
  Operation operation = kXor;
  uint32_t mask = 0;
  int shift = 0;
  bool rotate = true;
};

// x << n and x >> n, 0 for n < 0 or n >= 32.
inline uint32_t ShiftLeft(uint32_t x, int n) { return (n >= 0 && n < 32) ? x << n : 0u; }
inline uint32_t ShiftRight(uint32_t x, int n) { return (n >= 0 && n < 32) ? x >> n : 0u; }

// The mask of the switches on[0..15] (switch k stands for bit B - k); switches above B count
// for nothing.
uint32_t Mask(const bool* on, int bits);

uint32_t EncodeWord(float x, const Width& width);
inline float DecodeWord(uint32_t w, const Width& width) {
  // Below 2^16: exact through a signed conversion, which vector units have.
  return static_cast<float>(static_cast<int32_t>(w & width.full)) * width.decode - 1.0f;
}
// The block forms: the words (samples) of EncodeWord (DecodeWord), through the word kernels.
void Encode(const float* in, uint32_t* out, int n, const Width& width);
void Decode(const uint32_t* in, float* out, int n, const Width& width);

// The shifted control word c'.
uint32_t ShiftControl(uint32_t c, int shift, bool rotate, const Width& width);
// The operation on one word w against the shifted control word.
uint32_t ApplyWord(uint32_t w, uint32_t shifted, Operation operation, uint32_t mask);

// One operation over n words of w against the control words k (a separate array), one word
// at a time.
void ApplyScalar(uint32_t* w, const uint32_t* k, int n, const Settings& settings, const Width& width);
// The same result through the word kernel, a vector of words at a time.
void ApplyVector(uint32_t* w, const uint32_t* k, int n, const Settings& settings, const Width& width);
// One operation without a control signal: a shift of 0 takes the plain form (XOR inverts,
// AND keeps, OR sets the chosen bits, Replace changes nothing); any other shift works
// against each word itself as it stands before the operation.
void ApplySelf(uint32_t* w, int n, const Settings& settings, const Width& width);

}  // namespace MCrinkletBits
