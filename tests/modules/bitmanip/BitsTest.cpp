// The word arithmetic: encoding, decoding, shifts and the two forms of the operations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "modules/bitmanip/MCrinkletBits.h"

using namespace MCrinkletBits;

TEST(CrinkletBits, DecodingEndsAndSpecialValuesAtEveryWidth) {
  for (int b = 1; b <= 16; ++b) {
    const Width width(b);
    SCOPED_TRACE(b);
    EXPECT_EQ(DecodeWord(0, width), -1.0f);
    EXPECT_EQ(DecodeWord(width.full, width), 1.0f);
    // NaN has to give the full word, as +infinity does; values outside −1 to 1 are held at the end
    // words.
    EXPECT_EQ(EncodeWord(std::numeric_limits<float>::quiet_NaN(), width), width.full);
    EXPECT_EQ(EncodeWord(std::numeric_limits<float>::infinity(), width), width.full);
    EXPECT_EQ(EncodeWord(-std::numeric_limits<float>::infinity(), width), 0u);
    EXPECT_EQ(EncodeWord(-1.0f, width), 0u);
    EXPECT_EQ(EncodeWord(5.0f, width), width.full);
    // Silence falls just below the middle: word 127 of 0 to 255 at 8 bits, and word 0 at 1 bit.
    EXPECT_EQ(EncodeWord(0.0f, width), (1u << (b - 1)) - 1u);
  }
}

TEST(CrinkletBits, OneBitWordsSwitchAtOneHalf) {
  const Width width(1);
  EXPECT_EQ(EncodeWord(0.5f, width), 1u);
  EXPECT_EQ(EncodeWord(0.49999f, width), 0u);
  EXPECT_EQ(EncodeWord(0.0f, width), 0u);
  EXPECT_EQ(DecodeWord(EncodeWord(0.0f, width), width), -1.0f);
  EXPECT_EQ(DecodeWord(EncodeWord(0.7f, width), width), 1.0f);
}

TEST(CrinkletBits, EightBitSilenceAndMaskPositions) {
  const Width width(8);
  // Word 127 decodes to 2 × 127 / 255 − 1, about −0.0039216. Single-precision rounding before the
  // subtraction shifts the result in the eighth decimal.
  EXPECT_FLOAT_EQ(DecodeWord(EncodeWord(0.0f, width), width), -0.0039215088f);
  bool switches[16] = {};
  switches[0] = true;
  // Switch 0 stands for the top bit, so at 8 bits switch k sets bit 7 − k: the first gives 128 and
  // the eighth gives 1.
  EXPECT_EQ(Mask(switches, 8), 128u);
  switches[0] = false;
  switches[7] = true;
  EXPECT_EQ(Mask(switches, 8), 1u);
  switches[7] = false;
  for (int k = 8; k < 16; ++k) switches[k] = true;  // "9" to "16" lie beyond 8 bits
  EXPECT_EQ(Mask(switches, 8), 0u);
  EXPECT_EQ(Mask(switches, 16), 0xFFu);
}

TEST(CrinkletBits, ShiftsRotateWithinTheWidthAndGuardLargeCounts) {
  const Width width(8);
  // Positive counts go right. 1000 0001 moved right by one is 0100 0000, and the bit that fell out
  // returns at the top, giving 1100 0000.
  EXPECT_EQ(ShiftControl(0x81, 1, true, width), 0xC0u);
  EXPECT_EQ(ShiftControl(0x81, -1, true, width), 0x03u);
  EXPECT_EQ(ShiftControl(0x81, 1, false, width), 0x40u);
  // A plain left shift is not cut to the width: bit 8 stays set above the 8-bit word.
  EXPECT_EQ(ShiftControl(0x81, -1, false, width), 0x102u);
  EXPECT_EQ(ShiftControl(0xA5, 8, true, width), 0xA5u);   // a rotation by the width
  EXPECT_EQ(ShiftControl(0xA5, -8, true, width), 0xA5u);
  EXPECT_EQ(ShiftControl(0xA5, 12, true, width), 0u);     // by more than the width
  EXPECT_EQ(ShiftControl(0xA5, -12, true, width), 0u);
  EXPECT_EQ(ShiftControl(0xA5, 0, true, width), 0xA5u);
  // C++ leaves shifting a 32-bit value by 32 or more, or by a negative count, undefined, so the
  // helpers must return 0 themselves.
  EXPECT_EQ(ShiftLeft(1u, 32), 0u);
  EXPECT_EQ(ShiftRight(0xFFFFFFFFu, 32), 0u);
  EXPECT_EQ(ShiftLeft(1u, -1), 0u);
  EXPECT_EQ(ShiftRight(1u, -3), 0u);
}

// Every shift, both rotate states, every operation and many counts: both forms agree.
TEST(CrinkletBits, VectorFormGivesTheWordsOfTheOneWordForm) {
  std::mt19937 random(7);
  std::vector<int> counts;
  for (int n = 0; n <= 33; ++n) counts.push_back(n);
  counts.push_back(1000);
  for (int bits : {1, 5, 8, 16}) {
    const Width width(bits);
    for (int n : counts) {
      // One element more than n: the whole vectors are compared below, so a form that writes past
      // its count is caught when the other does not.
      std::vector<uint32_t> w(static_cast<size_t>(n) + 1), k(static_cast<size_t>(n) + 1);
      for (auto& x : w) x = random() & width.full;
      // Control words keep all 32 random bits, so both forms must treat the bits above the width
      // alike.
      for (auto& x : k) x = random();
      for (int op = 0; op < 4; ++op)
        for (int shift = -16; shift <= 16; ++shift)
          for (bool rotate : {false, true}) {
            Settings s;
            s.operation = static_cast<Operation>(op);
            s.mask = random() & width.full;
            s.shift = shift;
            s.rotate = rotate;
            std::vector<uint32_t> a = w, b = w;
            ApplyScalar(a.data(), k.data(), n, s, width);
            ApplyVector(b.data(), k.data(), n, s, width);
            ASSERT_EQ(a, b) << "bits " << bits << " n " << n << " op " << op << " shift " << shift << " rotate "
                            << rotate;
          }
    }
  }
}

TEST(CrinkletBits, OperationsWithoutControlSignal) {
  const Width width(8);
  const std::vector<uint32_t> words = {0, 1, 0x5A, 0x80, 0xFF, 0x37};
  struct Case {
    Operation op;
    uint32_t mask;
    int shift;
    uint32_t (*expected)(uint32_t);
  };
  // With shift 0 the mask itself is the operand: Xor with 0x80 turns 0x5A into 0xDA, while Replace
  // leaves the word. With another shift the moved word is the control and the mask picks the bits
  // it acts on: And with mask 0xF0 and control 0 turns 0x37 into 0x07.
  const Case cases[] = {
      {kAnd, 0, 0, [](uint32_t) { return 0u; }},
      {kAnd, 0xFF, 0, [](uint32_t w) { return w; }},
      {kXor, 0x80, 0, [](uint32_t w) { return w ^ 0x80u; }},
      {kOr, 0x81, 0, [](uint32_t w) { return w | 0x81u; }},
      {kReplace, 0xFF, 0, [](uint32_t w) { return w; }},
      // Replace against the word rotated right by one, every bit chosen: the rotated word.
      {kReplace, 0xFF, 1, [](uint32_t w) { return ((w >> 1) | (w << 7)) & 0xFFu; }},
      // A rotation by more than the width gives control 0.
      {kXor, 0xFF, 12, [](uint32_t w) { return w; }},
      {kOr, 0xFF, 12, [](uint32_t w) { return w; }},
      {kAnd, 0xF0, 12, [](uint32_t w) { return w & 0x0Fu; }},
  };
  for (const Case& c : cases) {
    // ApplySelf works in place, so each case starts from a fresh copy.
    std::vector<uint32_t> w = words;
    Settings s;
    s.operation = c.op;
    s.mask = c.mask;
    s.shift = c.shift;
    s.rotate = true;
    ApplySelf(w.data(), static_cast<int>(w.size()), s, width);
    for (size_t i = 0; i < w.size(); ++i)
      EXPECT_EQ(w[i], c.expected(words[i])) << "op " << c.op << " mask " << c.mask << " shift " << c.shift;
  }
}
