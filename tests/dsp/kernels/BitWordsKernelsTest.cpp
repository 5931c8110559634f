// The word kernels at every instruction-set level against the scalar word rules.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "KernelCrossCheck.h"
#include "dsp/kernels/MBitWordsKernels.h"

using kernel_test::CaseName;
using kernel_test::ForEachVariant;
using kernel_test::KernelCase;
using kernel_test::Kind;

namespace {

// ---- the scalar rules, one word at a time ----
uint32_t FullOf(int bits) { return (1u << bits) - 1u; }
// The same all-ones value serves as the encode scale and the decode mask. Every width used here is
// at most 16, so it converts to float exactly (65535 at 16 bits).
float ScaleOf(int bits) { return static_cast<float>(FullOf(bits)); }
// Divided in double and rounded to float once; the tests hand this exact value to both the kernel
// and DecodeOne, since another rounding would change the decoded bits.
float StepOf(int bits) { return static_cast<float>(2.0 / static_cast<double>(FullOf(bits))); }

// Maps -1..1 to 0..F, F being the scale. The sample is moved to 0..2, scaled to 0..2F, rounded to
// an integer and halved downwards. At 7 bits x = 0 gives 127, then 63, and x = 1 gives 254, then
// 127.
uint32_t EncodeOne(float x, float scale) {
  float t = x + 1.0f;
  // The comparison order matters: a NaN fails t < 2 and becomes 2, so it encodes as the full word.
  // Swapping the operands would let the NaN through to the integer conversion.
  t = t < 2.0f ? t : 2.0f;
  t = t > 0.0f ? t : 0.0f;
  // From 2^23 upwards neighbouring floats are 1 apart, so the addition rounds to an integer, ties
  // to even, and the subtraction gives it back. The product is at most 131070, well inside the
  // range where this works. With x = 0.5 at 7 bits, 190.5 becomes 190 and the word 95. Compiler
  // settings that fold the two constants away would remove the rounding.
  const float v = (t * scale + 8388608.0f) - 8388608.0f;
  return static_cast<uint32_t>(static_cast<int32_t>(v)) >> 1;
}
// Bits above the width are masked off first, so full + 1 decodes like 0, to -1. The masked word
// fits a signed int, so that cast keeps its value.
float DecodeOne(uint32_t w, uint32_t full, float step) {
  return static_cast<float>(static_cast<int32_t>(w & full)) * step - 1.0f;
}

// A C++ shift by a negative count or by 32 and more is undefined, so both helpers define such
// counts to give 0. ShiftedOne relies on this for its far shifts.
uint32_t Left(uint32_t x, long long n) { return n >= 0 && n < 32 ? x << n : 0u; }
uint32_t Right(uint32_t x, long long n) { return n >= 0 && n < 32 ? x >> n : 0u; }
// Positive shifts go right, negative ones left. The shift is a long long so that INT_MIN can be
// negated without overflow.
uint32_t ShiftedOne(uint32_t c, long long shift, bool rotate, int bits) {
  if (shift < 0) {
    const long long n = -shift;
    // The count is not reduced modulo the width: once n exceeds bits, the right half gets a
    // negative count and drops out. At 16 bits, 0x8001 turned left by 5 is 0x100020 | 0x10, masked
    // to 0x0030. Without rotate nothing is masked, so bits may move above the width.
    return rotate ? (Left(c, n) | Right(c, bits - n)) & FullOf(bits) : Left(c, n);
  }
  return rotate ? (Right(c, shift) | Left(c, bits - shift)) & FullOf(bits) : Right(c, shift);
}
// Bits outside the mask m keep their value in every operation. With w = 0x36, s = 0x5A and m =
// 0x0F the results for 0 to 3 are 0x3C, 0x3A, 0x32 and 0x3E. Any other operation returns w
// unchanged.
uint32_t CombineOne(uint32_t w, uint32_t s, int operation, uint32_t m) {
  switch (operation) {
    case 0: return w ^ (s & m);
    case 1: return (w & ~m) | (s & m);
    case 2: return w & (s | ~m);
    case 3: return w | (s & m);
  }
  return w;
}
// A word combined with its own shifted copy. With no shift the mask itself is the operand, because
// a word against itself would be unchanged by operations 1 to 3.
uint32_t SelfOne(uint32_t w, int operation, uint32_t m, int shift, bool rotate, int bits) {
  if (shift != 0) return CombineOne(w, ShiftedOne(w, shift, rotate, bits), operation, m);
  switch (operation) {
    case 0: return w ^ m;
    // Unlike operation 2 in CombineOne, this clears the bits outside the mask.
    case 2: return w & m;
    case 3: return w | m;
  }
  // Operation 1 ends here too: replacing masked bits with the same bits changes nothing.
  return w;
}

// Needs an array of pointers named p in scope, as the case lambdas have.
#define KT_U(k) static_cast<uint32_t*>(p[k])

// Element i of an array as bytes: the plain loops over words and floats that overlap at an
// offset read each element after the one stored over it, which typed accesses of the two
// types would not promise.
template <typename T>
T LoadAt(const void* array, int i) {
  T v;
  std::memcpy(&v, static_cast<const unsigned char*>(array) + sizeof(T) * static_cast<size_t>(i), sizeof(T));
  return v;
}
template <typename T>
void StoreAt(void* array, int i, T v) {
  std::memcpy(static_cast<unsigned char*>(array) + sizeof(T) * static_cast<size_t>(i), &v, sizeof(T));
}

// ---- every variant on unaligned, in-place and overlapping arrays (random data) ----
std::vector<KernelCase> WordCases() {
  constexpr Kind kF = Kind::Float, kI = Kind::Int;
  std::vector<KernelCase> cases;
  KernelCase encode{"Encode_Float 7 bits", {kF, kI}, {{1, 0}}, true,
                    KT_RUN(MBitWords_Encode_Float, fn(KT_F(0), KT_U(1), n, ScaleOf(7))),
                    [](bool, void** p, int n) {
                      for (int i = 0; i < n; ++i)
                        StoreAt<uint32_t>(p[1], i, EncodeOne(LoadAt<float>(p[0], i), ScaleOf(7)));
                    }};
  encode.low = -3.0f, encode.high = 3.0f;  // beyond both ends
  cases.push_back(encode);
  cases.push_back({"Decode_Float 11 bits", {kI, kF}, {{1, 0}}, true,
                   KT_RUN(MBitWords_Decode_Float, fn(KT_U(0), KT_F(1), n, FullOf(11), StepOf(11))),
                   [](bool, void** p, int n) {
                     for (int i = 0; i < n; ++i)
                       StoreAt<float>(p[1], i, DecodeOne(LoadAt<uint32_t>(p[0], i), FullOf(11), StepOf(11)));
                   }});
  // The lambdas capture op by value because the cases outlive this loop.
  for (int op = 0; op < 4; ++op) {
    const std::string name = " op " + std::to_string(op);
    cases.push_back({"Apply" + name, {kI, kI}, {{0, 1}}, true,
                     [op](int v, void** p, int n) { KT_VARIANT(MBitWords_Apply)(KT_U(0), KT_U(1), n, op, 0xA5C3u, -5, true, 16); },
                     [op](bool, void** p, int n) {
                       for (int i = 0; i < n; ++i)
                         KT_U(0)[i] = CombineOne(KT_U(0)[i], ShiftedOne(KT_U(1)[i], -5, true, 16), op, 0xA5C3u);
                     }});
    // The shift is not 0, so SelfOne goes through CombineOne here. For operation 0, 0xF8 shifts to
    // 0x1F, is masked to 0x1A and gives 0xE2.
    cases.push_back({"ApplySelf" + name, {kI}, {}, true,
                     [op](int v, void** p, int n) { KT_VARIANT(MBitWords_ApplySelf)(KT_U(0), n, op, 0x5Au, 3, false, 8); },
                     [op](bool, void** p, int n) {
                       for (int i = 0; i < n; ++i) KT_U(0)[i] = SelfOne(KT_U(0)[i], op, 0x5Au, 3, false, 8);
                     }});
  }
  return cases;
}

class BitWordsKernelVariants : public ::testing::TestWithParam<KernelCase> {};

TEST_P(BitWordsKernelVariants, MatchThePlainLoopBitForBit) {
  kernel_test::CrossChecker(GetParam()).Run(kernel_test::StandardCounts());
}
INSTANTIATE_TEST_SUITE_P(Words, BitWordsKernelVariants, ::testing::ValuesIn(WordCases()), CaseName);

// ---- special values, every width, every count up to a few hundred ----
constexpr int kLongest = 300;

// Samples with the values whose words are easiest to get wrong, spread over every lane
// position of every pack width, between random samples beyond both ends.
std::vector<float> HardSamples() {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // ±0.5 put t·F exactly half-way between two integers at every width (F/2 and 3F/2).
  const float specials[] = {nan, -nan, inf, -inf, -0.0f, 0.0f, -1.0f, 1.0f, -0.5f, 0.5f, 1.0000001f,
                            -1.0000001f, 2.0f, -2.0f, 1e-40f, -1e-40f, 0.99999994f, -0.99999994f, 1e30f, -1e30f};
  std::mt19937 random(99);
  std::uniform_real_distribution<float> spread(-1.5f, 1.5f);
  std::vector<float> x(kLongest + 1);
  // Every third sample is special. As 3 shares no factor with the pack widths, the specials move
  // through the lanes, and the 20 values come round five times in the 301 samples.
  for (size_t i = 0; i < x.size(); ++i) x[i] = i % 3 == 1 ? specials[(i / 3) % std::size(specials)] : spread(random);
  return x;
}

TEST(BitWordsKernels, ConversionsGiveTheScalarWordsAndSamplesAtEveryWidthAndCount) {
  // The variant number indexes both tables, so their entries must stay in the same order.
  const MBitWords_Encode_Float_Fn encodes[] = {&MBitWords_Encode_Float_Default, &MBitWords_Encode_Float_AVX2,
                                                &MBitWords_Encode_Float_AVX512};
  const MBitWords_Decode_Float_Fn decodes[] = {&MBitWords_Decode_Float_Default, &MBitWords_Decode_Float_AVX2,
                                                &MBitWords_Decode_Float_AVX512};
  const std::vector<float> x = HardSamples();
  std::mt19937 random(5);
  std::vector<uint32_t> words(kLongest + 1);
  // All 32 bits are random, so decoding also has to ignore what lies above the width.
  for (size_t i = 0; i < words.size(); ++i) words[i] = random();
  ForEachVariant([&](int variant, const char* name) {
    for (int bits = 1; bits <= 16; ++bits) {
      const uint32_t full = FullOf(bits);
      // The ends and the first word above them among the random ones.
      for (size_t i = 0; i + 4 < words.size(); i += 7) words[i] = (i / 7) % 4 == 0 ? 0u : (i / 7) % 4 == 1 ? full : full + 1;
      for (int count = 0; count <= kLongest; ++count) {
        // One guard element follows each output. Neither guard can be a proper result: words end
        // at 65535 and samples at about 1.
        std::vector<uint32_t> gotWords(static_cast<size_t>(count) + 1, 0xDEADBEEFu);
        encodes[variant](x.data(), gotWords.data(), count, ScaleOf(bits));
        std::vector<float> gotSamples(static_cast<size_t>(count) + 1, 7.0f);
        decodes[variant](words.data(), gotSamples.data(), count, full, StepOf(bits));
        for (int i = 0; i < count; ++i) {
          // ASSERT returns from the enclosing lambda only, so the first mismatch ends this
          // variant's pass and not the whole test.
          ASSERT_EQ(gotWords[i], EncodeOne(x[i], ScaleOf(bits)))
              << name << " encode, bits " << bits << ", count " << count << ", x " << x[i] << " at " << i;
          const float want = DecodeOne(words[i], full, StepOf(bits));
          // Compared as bytes, since == would accept zeros of opposite sign.
          ASSERT_EQ(std::memcmp(&gotSamples[i], &want, sizeof want), 0)
              << name << " decode, bits " << bits << ", count " << count << ", word " << words[i] << " at " << i;
        }
        ASSERT_EQ(gotWords[count], 0xDEADBEEFu) << name << " encode wrote past count " << count;
        ASSERT_EQ(gotSamples[count], 7.0f) << name << " decode wrote past count " << count;
      }
    }
  });
}

// Every operation (and one that does nothing), every shift of either side of the width and far
// beyond, both rotate states, every width, at the counts around the pack widths.
TEST(BitWordsKernels, OperationsGiveTheScalarWordsForEveryShiftAndWidth) {
  const MBitWords_Apply_Fn applies[] = {&MBitWords_Apply_Default, &MBitWords_Apply_AVX2, &MBitWords_Apply_AVX512};
  const MBitWords_ApplySelf_Fn selves[] = {&MBitWords_ApplySelf_Default, &MBitWords_ApplySelf_AVX2,
                                           &MBitWords_ApplySelf_AVX512};
  std::vector<int> shifts = {INT_MIN, -1000, 1000, INT_MAX};
  // Runs through 0, where SelfOne changes its rule, and past 32, where the plain shifts reach 0.
  for (int shift = -33; shift <= 33; ++shift) shifts.push_back(shift);
  std::mt19937 random(11);
  constexpr int kWords = 37;  // 4 packs of 8, one of 4 and one word
  // The extra word lets the check after the last one read index count even at 37.
  std::vector<uint32_t> w(kWords + 1), k(kWords + 1);
  for (auto& x : w) x = random();
  for (auto& x : k) x = random();
  ForEachVariant([&](int variant, const char* name) {
    for (int bits = 1; bits <= 16; ++bits)
      for (int op = 0; op <= 4; ++op)
        for (int shift : shifts)
          for (bool rotate : {false, true})
            for (int count : {0, 1, 3, 4, 5, 8, 12, 13, kWords}) {
              // A new full 32-bit mask for each combination, so bits above the width are combined
              // as well.
              const uint32_t mask = random();
              // The kernels write in place, so they get copies; w and k stay intact for working
              // out the expected words.
              std::vector<uint32_t> against = w, self = w;
              applies[variant](against.data(), k.data(), count, op, mask, shift, rotate, bits);
              selves[variant](self.data(), count, op, mask, shift, rotate, bits);
              for (int i = 0; i <= count; ++i) {
                // The word after the last stays as it was.
                const uint32_t wantAgainst =
                    i < count ? CombineOne(w[i], ShiftedOne(k[i], shift, rotate, bits), op, mask) : w[i];
                const uint32_t wantSelf = i < count ? SelfOne(w[i], op, mask, shift, rotate, bits) : w[i];
                // Called only when an assertion fails, which keeps the text building out of the
                // many passing checks.
                const auto where = [&] {
                  return ::testing::Message() << name << ", bits " << bits << ", op " << op << ", shift " << shift
                                              << ", rotate " << rotate << ", count " << count << ", word " << i;
                };
                ASSERT_EQ(against[i], wantAgainst) << where() << " against the control";
                ASSERT_EQ(self[i], wantSelf) << where() << " against itself";
              }
            }
  });
}

}  // namespace
