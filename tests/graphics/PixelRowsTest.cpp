// The row kernels of the light colour operations against the single-pixel functors, at
// every weight, in every variant this processor runs; also run under emulated processors
// without AVX and without AVX-512, where the pointers bind the SSE2 and the AVX2 builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MBitmapSampling.h"
#include "graphics/raster/MBitmapAlphaMask.h"
#include "graphics/raster/MBitmapBitBlt.h"
#include "graphics/raster/MBitmapPatBlt.h"
#include "graphics/raster/MBitmapStretchBlt.h"
#include "graphics/raster/MColorOp.h"
#include "graphics/raster/MRectangleRaster.h"
#include "graphics/raster/MRoundRectangleRaster.h"
#include "graphics/raster/MPixelRows.h"
#include "kernel/MSystemInformation.h"
#include "platform/cpu/CpuLevel.h"

namespace {

using Mode = MColorOp::Enum;

// One build of the six row kernels under a printable name. The tests loop over these records and
// call through the members, so a kernel is reached directly and not through the dispatching
// pointers, and a mismatch can name the build it came from.
struct Variant {
  const char* name;
  MPixelRows_Blit_Fn blit;
  MPixelRows_Mask_Fn mask;
  MPixelRows_Fill_Fn fill;
  MPixelRows_Copy_Fn copy;
  MPixelRows_Mix_Fn mix;
  MPixelRows_Bilinear_Fn bilinear;
};

// The builds this processor can run, narrowest first. The order matters:
// PointersBindTheProcessorsVariant takes back() as the build the dispatcher is expected to choose,
// so a new build belongs at the place its preference gives it.
std::vector<Variant> Variants() {
  std::vector<Variant> variants = {{"Default", MPixelRows_Blit_Default, MPixelRows_Mask_Default, MPixelRows_Fill_Default, MPixelRows_Copy_Default,
                                    MPixelRows_Mix_Default, MPixelRows_Bilinear_Default}};
  if (MSystemInformationBase::GetInstructionSet() >= 8) {
    variants.push_back({"AVX2", MPixelRows_Blit_AVX2, MPixelRows_Mask_AVX2, MPixelRows_Fill_AVX2, MPixelRows_Copy_AVX2, MPixelRows_Mix_AVX2,
                        MPixelRows_Bilinear_AVX2});
  }
  // The level alone does not admit the AVX-512 build; ProcessorRunsAVX512 has to agree as well.
  // PointersBindTheProcessorsVariant repeats this pair of conditions, and the two must stay alike.
  if (MSystemInformationBase::GetInstructionSet() > 8 && MPixelRows::ProcessorRunsAVX512())
    variants.push_back({"AVX512", MPixelRows_Blit_AVX512, MPixelRows_Mask_AVX512, MPixelRows_Fill_AVX512,
                        MPixelRows_Copy_AVX512, MPixelRows_Mix_AVX512, MPixelRows_Bilinear_AVX512});
  return variants;
}

// The modes the comparisons below run through. A mode with a row form that is absent here would go
// uncompared, which is why the first test counts the modes with a form and checks this list
// against HasRowForm.
const Mode kRowModes[] = {MColorOp::AlphaBlend, MColorOp::Copy,    MColorOp::Add,      MColorOp::Subtract,
                          MColorOp::Min,        MColorOp::Max,     MColorOp::Average,  MColorOp::Modulate,
                          MColorOp::Screen,     MColorOp::Invert,  MColorOp::Lighten,  MColorOp::Darken};

// Random pixels with the channel ends and alpha 0 (Average's replacing case) mixed in.
std::vector<uint32_t> Pixels(int count, uint32_t seed) {
  // The seed fixes the sequence, and the standard fixes mt19937's output, so equal count and seed
  // give equal rows on each run. FillBitmap rests on that when two targets have to start out
  // alike.
  std::mt19937 random(seed);
  std::vector<uint32_t> pixels(static_cast<size_t>(count));
  const uint32_t ends[] = {0x00000000u, 0xFFFFFFFFu, 0x00FFFFFFu, 0xFF000000u, 0x80FF0080u, 0x01010101u};
  // Two draws go into a pixel: the first sends about one in five to the ends table, the second is
  // the table index or the pixel itself. The condition is evaluated before the branch, so the
  // draws keep their order under each compiler.
  for (int i = 0; i < count; ++i) pixels[i] = random() % 5 == 0 ? ends[random() % 6] : static_cast<uint32_t>(random());
  return pixels;
}

std::string Where(const Variant& v, Mode mode, const char* form, int i) {
  return std::string(v.name) + " " + MColorOp::Names[mode] + " " + form + " pixel " + std::to_string(i);
}

// 256 pixels and more with row lengths that leave every tail length of both vector widths;
// 47 also takes Add's four-vector steps, single vectors and a tail in one row at both widths.
const int kCounts[] = {0, 1, 3, 7, 8, 9, 15, 17, 47, 256, 263};

TEST(PixelRows, ModesWithRowFormsAreTheTwelveLightModes) {
  int count = 0;
  for (int mode = 0; mode < MColorOp::Count; ++mode) count += MPixelRows::HasRowForm(static_cast<Mode>(mode)) ? 1 : 0;
  EXPECT_EQ(count, 12);
  // Twelve modes in total and a form for each listed one make kRowModes the full set, provided it
  // names no mode twice.
  for (Mode mode : kRowModes) EXPECT_TRUE(MPixelRows::HasRowForm(mode)) << MColorOp::Names[mode];
  // RowMode maps a functor type to its mode. A functor without a row form and a type that is no
  // functor at all both give None, the value PerPixel below carries to keep a primitive on its
  // per-pixel loop.
  EXPECT_EQ(MPixelRows::RowMode<MColorOp::AlphaBlendOp>(), MColorOp::AlphaBlend);
  EXPECT_EQ(MPixelRows::RowMode<MColorOp::ColorOp>(), MColorOp::None);
  EXPECT_EQ(MPixelRows::RowMode<int>(), MColorOp::None);
}

// The reference is the functor applied pixel by pixel; the kernel has to give the same words, bit
// for bit. The constant alpha of the blit and the alpha of the source pixels both vary, so their
// combinations are compared as well.
TEST(PixelRows, BlitRowsEqualTheFunctorForEverySourceAlpha) {
  for (const Variant& v : Variants())
    for (Mode mode : kRowModes)
      for (int alpha : {0, 1, 127, 200, 255})
        for (int count : kCounts) {
          std::vector<uint32_t> source = Pixels(count, 7 + count), target = Pixels(count, 99 + count);
          // Every source alpha byte appears in the longer rows.
          for (int i = 0; i < count; ++i) source[i] = (source[i] & 0x00FFFFFFu) | static_cast<uint32_t>(i & 255) << 24;
          std::vector<uint32_t> expected = target;
          // Dispatch hands the lambda the functor of the mode, built on a colour that carries the
          // blit's alpha. ProcessPixel changes its first argument in place, so the target pixel
          // goes in as a copy and its word is written back.
          MColorOp::Dispatch(mode, MColorOp::BlitColor(static_cast<unsigned char>(alpha)), [&](auto op) {
            for (int i = 0; i < count; ++i) {
              MColor pixel = MColor::FromWord(expected[i]);
              op.ProcessPixel(pixel, MColor::FromWord(source[i]));
              expected[i] = pixel.GetWord();
            }
          });
          // A guard word after the row: a kernel that rounds its tail up to a full vector would
          // overwrite it. At count 0 the guard is the whole buffer, so an empty row must write
          // nothing. The append may move the storage, so data() is taken after it.
          target.push_back(0xDEADBEEFu);
          v.blit(target.data(), source.data(), count, mode, alpha);
          for (int i = 0; i < count; ++i)
            if (target[i] != expected[i]) {
              ADD_FAILURE() << Where(v, mode, "blit", i) << " alpha " << alpha << ": " << std::hex << target[i]
                            << " instead of " << expected[i];
              break;
            }
          EXPECT_EQ(target[count], 0xDEADBEEFu) << Where(v, mode, "blit", count) << ": nothing past the row";
        }
}

TEST(PixelRows, MaskRowsEqualTheFunctorForEveryCoverage) {
  const uint32_t colours[] = {0xFF5AC81Eu, 0x7F0080FFu, 0x00C0C0C0u, 0xC8000000u};
  for (const Variant& v : Variants())
    for (Mode mode : kRowModes)
      for (uint32_t colour : colours)
        for (int flip : {0, 255})
          for (int count : kCounts) {
            std::vector<uint32_t> target = Pixels(count, 5 + count);
            std::vector<uint8_t> coverage(static_cast<size_t>(count) + 1);
            // 97 is odd, so the bytes do not repeat within 256 pixels, and short rows still get
            // scattered weights: 3, 100, 197, then 294 wrapped to 38.
            for (int i = 0; i < count; ++i) coverage[i] = static_cast<uint8_t>(i * 97 + 3);
            if (count >= 256)
              for (int i = 0; i < 256; ++i) coverage[i] = static_cast<uint8_t>(i);
            std::vector<uint32_t> expected = target;
            MColorOp::Dispatch(mode, MColor::FromWord(colour), [&](auto op) {
              for (int i = 0; i < count; ++i) {
                MColor pixel = MColor::FromWord(expected[i]);
                // A flip of 255 turns coverage c into 255 - c, so 3 becomes 252. The reference
                // inverts here by hand, while the kernel gets the plain coverage and applies flip
                // itself.
                op.ProcessShapePixel(pixel, static_cast<unsigned char>(coverage[i] ^ flip));
                expected[i] = pixel.GetWord();
              }
            });
            v.mask(target.data(), coverage.data(), count, mode, colour, flip);
            for (int i = 0; i < count; ++i)
              if (target[i] != expected[i]) {
                ADD_FAILURE() << Where(v, mode, "mask", i) << " colour " << std::hex << colour << ": " << target[i]
                              << " instead of " << expected[i];
                break;
              }
          }
}

TEST(PixelRows, FillRowsEqualTheRuleAtEveryWeight) {
  for (const Variant& v : Variants())
    for (Mode mode : kRowModes)
      for (int weight = 0; weight <= 255; ++weight) {
        // 67 pixels are four 16-pixel vectors or eight 8-pixel ones with three pixels left over,
        // so there is work for full vectors and for a tail at each weight.
        const int count = 67;
        std::vector<uint32_t> target = Pixels(count, 300 + weight);
        const uint32_t colour = 0x9030C864u ^ static_cast<uint32_t>(weight * 0x010305);
        std::vector<uint32_t> expected = target;
        MColorOp::Dispatch(mode, MColor::FromWord(colour), [&](auto op) {
          for (int i = 0; i < count; ++i) {
            MColor pixel = MColor::FromWord(expected[i]);
            // Blend is static, so the weight goes in as it stands and nothing held in the functor
            // can change it. The fill kernel takes the same ready weight.
            decltype(op)::Blend(pixel, MColor::FromWord(colour), weight);
            expected[i] = pixel.GetWord();
          }
        });
        v.fill(target.data(), count, mode, colour, weight);
        for (int i = 0; i < count; ++i)
          if (target[i] != expected[i]) {
            ADD_FAILURE() << Where(v, mode, "fill", i) << " weight " << weight << ": " << std::hex << target[i]
                          << " instead of " << expected[i];
            break;
          }
      }
}

TEST(PixelRows, CopiesMoveRowsAsMemmoveInEveryOverlap) {
  for (const Variant& v : Variants())
    for (int count : {0, 1, 5, 16, 17, 40, 71})
      for (int shift = -20; shift <= 20; ++shift) {
        // The copy starts at pixel 30, so the furthest writes cover pixels 10 to 120 of the 140.
        // The margins on both sides are part of the comparison, which shows a write outside the
        // moved row.
        std::vector<uint32_t> row = Pixels(140, 9), expected = row;
        std::memmove(expected.data() + 30 + shift, expected.data() + 30, static_cast<size_t>(count) * 4);
        v.copy(row.data() + 30 + shift, row.data() + 30, count);
        ASSERT_EQ(row, expected) << v.name << " count " << count << " shift " << shift;
      }
}

TEST(PixelRows, MixesAreTheSamplersMixAtEveryWeightAndInPlace) {
  for (const Variant& v : Variants())
    for (int count : kCounts) {
      const std::vector<uint32_t> left = Pixels(count, 31), right = Pixels(count, 32);
      std::vector<uint8_t> weights(static_cast<size_t>(count) + 1);
      // Each third pixel gets 255 added, which in a byte takes one off: pixel 0 has weight 255,
      // and pixel 3 has 123 + 255 = 378, stored as 122.
      for (int i = 0; i < count; ++i) weights[i] = static_cast<uint8_t>(i * 41 + 255 * (i % 3 == 0));
      if (count >= 256)
        for (int i = 0; i < 256; ++i) weights[i] = static_cast<uint8_t>(i);
      // The ends are exact: weight 0 gives left and 255 gives right, without a pass through
      // MixColors. A kernel that reaches the ends by its general formula must land on the same
      // words.
      auto mix = [&](int i, int w) {
        if (w == 0) return left[i];
        if (w == 255) return right[i];
        return MBitmapSampling::MixColors(MColor::FromWord(left[i]), MColor::FromWord(right[i]), w).GetWord();
      };
      std::vector<uint32_t> out(static_cast<size_t>(count) + 1, 0xDEADBEEFu);
      // With a weights array the row weight, 0 here, must not matter; the calls below pass a null
      // array, and then the one weight holds for the whole row. There the output is also the left
      // row, so a kernel must have loaded a pixel before it stores over it.
      v.mix(out.data(), left.data(), right.data(), weights.data(), 0, count);
      for (int i = 0; i < count; ++i) ASSERT_EQ(out[i], mix(i, weights[i])) << v.name << " per-pixel weight " << i;
      EXPECT_EQ(out[count], 0xDEADBEEFu) << "nothing past the row";
      for (int weight : {0, 1, 128, 254, 255}) {
        std::vector<uint32_t> inPlace = left;
        v.mix(inPlace.data(), inPlace.data(), right.data(), nullptr, weight, count);
        for (int i = 0; i < count; ++i) ASSERT_EQ(inPlace[i], mix(i, weight)) << v.name << " row weight " << weight;
      }
    }
}

// Cells anywhere in a small source, the last column and row pair included, at the end
// weights and between, with one row weight per sample and one for the whole row.
TEST(PixelRows, BilinearSamplesAreTheSamplersColourAtEveryCell) {
  constexpr int kWidth = 23, kHeight = 9;
  const std::vector<uint32_t> source = Pixels(kWidth * kHeight, 41);
  std::mt19937 random(43);
  const uint8_t ends[] = {0, 1, 127, 128, 254, 255};
  auto weight = [&] { return static_cast<uint8_t>(random() % 3 == 0 ? ends[random() % 6] : random() % 256); };
  for (const Variant& v : Variants())
    for (int count : kCounts) {
      std::vector<int32_t> cells(static_cast<size_t>(count) + 1);
      std::vector<uint8_t> columnWeights(static_cast<size_t>(count) + 1), rowWeights(static_cast<size_t>(count) + 1);
      for (int i = 0; i < count; ++i) {
        // x stops at 21 and y at 7, because a sample also takes the pixel to the right and the row
        // below. The largest cell, 7 * 23 + 21 = 182, has its far corner at 206, the last of the
        // 207 source pixels.
        const int x = i % 7 == 0 ? kWidth - 2 : static_cast<int>(random() % (kWidth - 1));
        const int y = i % 5 == 0 ? kHeight - 2 : static_cast<int>(random() % (kHeight - 1));
        cells[i] = y * kWidth + x;
        columnWeights[i] = weight();
        rowWeights[i] = weight();
      }
      // The upper and lower rows are mixed across first, and their results then down by fy.
      // Rounding follows that order, and the kernels have to agree with it to match to the bit.
      auto sample = [&](int i, int fy) {
        const MColor* upper = reinterpret_cast<const MColor*>(source.data()) + cells[i];
        const int fx = columnWeights[i];
        return MBitmapSampling::ColumnMix(MBitmapSampling::RowSample(upper, 0, fx), MBitmapSampling::RowSample(upper + kWidth, 0, fx), fy)
            .GetWord();
      };
      std::vector<uint32_t> out(static_cast<size_t>(count) + 1, 0xDEADBEEFu);
      v.bilinear(out.data(), source.data(), kWidth, cells.data(), columnWeights.data(), rowWeights.data(), 0, count);
      for (int i = 0; i < count; ++i) ASSERT_EQ(out[i], sample(i, rowWeights[i])) << v.name << " per-sample row weight " << i;
      EXPECT_EQ(out[count], 0xDEADBEEFu) << "nothing past the row";
      for (int fy : {0, 1, 128, 254, 255}) {
        v.bilinear(out.data(), source.data(), kWidth, cells.data(), columnWeights.data(), nullptr, fy, count);
        for (int i = 0; i < count; ++i) ASSERT_EQ(out[i], sample(i, fy)) << v.name << " row weight " << fy << " sample " << i;
      }
    }
}

TEST(PixelRows, ModesWithoutRowFormLeaveTheRow) {
  std::vector<uint32_t> target = Pixels(20, 1), before = target, source = Pixels(20, 2);
  const std::vector<uint8_t> coverage(20, 200);
  for (const Variant& v : Variants())
    for (int mode : {0, int(MColorOp::Color), int(MColorOp::Combine), int(MColorOp::Overlay), 27, -3}) {
      // The high alpha, coverage and weight make a stray write visible. target is not renewed
      // between calls, so a change by one kernel also fails the later comparisons.
      v.blit(target.data(), source.data(), 20, mode, 255);
      v.mask(target.data(), coverage.data(), 20, mode, 0xFFFFFFFFu, 0);
      v.fill(target.data(), 20, mode, 0xFFFFFFFFu, 255);
      EXPECT_EQ(target, before) << v.name << " mode " << mode;
    }
}

TEST(PixelRows, PointersBindTheProcessorsVariant) {
  std::vector<uint32_t> viaPointer = Pixels(50, 3), direct = viaPointer;
  const std::vector<uint32_t> source = Pixels(50, 4);
  // This call has to come before the load below: the pointer may still hold the dispatcher, which
  // binds the chosen build when it is first called.
  MPixelRows_BlitPtr(viaPointer.data(), source.data(), 50, MColorOp::Screen, 180);
  Variants().back().blit(direct.data(), source.data(), 50, MColorOp::Screen, 180);
  EXPECT_EQ(viaPointer, direct);
  const auto bound = MPixelRows_BlitPtr.load();
  const int level = MSystemInformationBase::GetInstructionSet();
  EXPECT_EQ(bound, level > 8 && MPixelRows::ProcessorRunsAVX512() ? &MPixelRows_Blit_AVX512
                   : level >= 8                                    ? &MPixelRows_Blit_AVX2
                                                                   : &MPixelRows_Blit_Default);
}

// Level 9 promises the AVX-512 register state, not the byte and word instructions the AVX-512
// build runs: without them (the emulated AVX2 processor, forced to level 9) the pointers bind
// the AVX2 build, which paints the same pixels.
TEST(PixelRows, ALevelNineProcessorWithoutAVX512BWGetsTheAVX2Build) {
  if (MSystemInformationBase::GetInstructionSet() < 8) GTEST_SKIP() << "the AVX2 build needs AVX2";
  std::vector<uint32_t> target = Pixels(40, 5), expected = target;
  const std::vector<uint32_t> source = Pixels(40, 6);
  MPixelRows_Blit_Default(expected.data(), source.data(), 40, MColorOp::Add, 255);
  // The forced level is saved and put back whatever it was, so a run that is itself forced to a
  // level goes on at that level.
  const int forced = PlatformForcedInstructionSet();
  PlatformForceInstructionSet(9);
  // Called by name, since the pointer may already be bound and would then skip the choice. The
  // dispatcher chooses at level 9, stores its choice in the pointer and paints the row.
  MPixelRows_Blit_Dispatch(target.data(), source.data(), 40, MColorOp::Add, 255);
  const auto bound = MPixelRows_BlitPtr.load();
  PlatformForceInstructionSet(forced);
  // Bound again at the run's level for the tests after this one.
  MPixelRows_BlitPtr.store(&MPixelRows_Blit_Dispatch);
  EXPECT_EQ(bound, MPixelRows::ProcessorRunsAVX512() ? &MPixelRows_Blit_AVX512 : &MPixelRows_Blit_AVX2);
  EXPECT_EQ(target, expected);
}

// The functor's rules behind a processor without a row form, so a primitive takes its
// per-pixel loop: the reference every row form must match.
template <class Op>
struct PerPixel {
  static constexpr Mode kMode = MColorOp::None;
  Op m_Op;
  int ShapeWeight(unsigned char coverage) const { return m_Op.ShapeWeight(coverage); }
  void ProcessShapePixel(MColor& pixel, unsigned char coverage) const { m_Op.ProcessShapePixel(pixel, coverage); }
  void ProcessShapePixel(MBitmap& bitmap, int x, int y, unsigned char coverage, int flags) const {
    m_Op.ProcessShapePixel(bitmap, x, y, coverage, flags);
  }
  void ProcessPixel(MColor& pixel, MColor source) const { m_Op.ProcessPixel(pixel, source); }
};

void FillBitmap(MBitmap& bitmap, uint32_t seed) {
  const std::vector<uint32_t> pixels = Pixels(bitmap.GetWidth() * bitmap.GetHeight(), seed);
  for (size_t i = 0; i < pixels.size(); ++i) bitmap.GetColors()[i] = MColor::FromWord(pixels[i]);
}

// Runs paint(target, op) once with the mode's functor and once with it behind PerPixel, on
// equal targets, and reports the first pixel where they part.
template <class Paint>
void ExpectSameAsPerPixel(Mode mode, MColor colour, const char* what, Paint paint) {
  // The clip takes in columns 2 to 50 and rows 1 to 19 of 53 by 21, which leaves a margin on each
  // side. The comparison at the end covers the margins too, where a row form that runs past the
  // clip would differ from the loop.
  MBitmap rows({53, 21}), plain({53, 21});
  FillBitmap(rows, 11);
  FillBitmap(plain, 11);
  rows.SetClipRect(MRectT<int>(2, 1, 50, 19));
  plain.SetClipRect(MRectT<int>(2, 1, 50, 19));
  MColorOp::Dispatch(mode, colour, [&](auto op) {
    paint(rows, op);
    paint(plain, PerPixel<decltype(op)>{op});
  });
  for (int i = 0; i < 53 * 21; ++i)
    if (rows.GetColors()[i] != plain.GetColors()[i]) {
      ADD_FAILURE() << MColorOp::Names[mode] << " " << what << ": pixel " << i % 53 << ", " << i / 53 << " is "
                    << std::hex << rows.GetColors()[i].GetWord() << " instead of " << plain.GetColors()[i].GetWord();
      return;
    }
}

TEST(PixelRowsInPrimitives, EveryLightModePaintsAsItsPerPixelLoop) {
  MBitmap source({40, 30}), strip({40, 1});
  FillBitmap(source, 21);
  FillBitmap(strip, 22);
  MAlphaMask mask({40, 30});
  for (int i = 0; i < 40 * 30; ++i) mask.m_Pixels[i] = static_cast<uint8_t>(i * 37 + i / 40);
  for (Mode mode : kRowModes) {
    const MColor blit = MColorOp::BlitColor(180), shape(200, 60, 20, 170);
    // Columns -3 to 44 are 48, while the source has 39 from column 1 on: the left end lies outside
    // the clip and the right end asks for more than the source holds.
    ExpectSameAsPerPixel(mode, blit, "BitBlt", [&](MBitmap& t, auto op) {
      t.BitBlt(MRectT<int>(-3, 0, 44, 25), source, {1, 2}, op);
    });
    ExpectSameAsPerPixel(mode, blit, "PatBltFromRect", [&](MBitmap& t, auto op) {
      t.PatBltFromRect(MRectT<int>(0, 0, 52, 20), source, MRectT<int>(3, 4, 13, 9), op, 1, 2);
    });
    ExpectSameAsPerPixel(mode, shape, "AlphaMask", [&](MBitmap& t, auto op) {
      t.AlphaMask(MRectT<int>(1, 1, 45, 18), mask, {0, 3}, op, 0);
    });
    ExpectSameAsPerPixel(mode, shape, "inverted AlphaMask", [&](MBitmap& t, auto op) {
      t.AlphaMask(MRectT<int>(1, 1, 45, 18), mask, {0, 3}, op, 1);
    });
    ExpectSameAsPerPixel(mode, shape, "FillRectangle", [&](MBitmap& t, auto op) {
      t.FillRectangle(MRectT<int>(0, 3, 30, 40), op);
    });
    for (int interpolation : {0, 1}) {
      ExpectSameAsPerPixel(mode, blit, interpolation ? "bilinear StretchBlt" : "nearest StretchBlt",
                           [&](MBitmap& t, auto op) {
                             t.StretchBlt(MRectT<int>(0, 0, 52, 20), source, 1.5f, 0, 30, 28.25f, op, interpolation);
                           });
    }
    ExpectSameAsPerPixel(mode, blit, "StretchBltH", [&](MBitmap& t, auto op) {
      t.StretchBltH(MRectT<int>(0, 2, 52, 20), source, 2.0f, 3, 20.0f, 9, op);
    });
    // Repeated columns that wrap inside the row, the source's last column among them, and
    // a one-row source, which samples nearest.
    ExpectSameAsPerPixel(mode, blit, "StretchBltV", [&](MBitmap& t, auto op) {
      t.StretchBltV(MRectT<int>(-4, 0, 52, 20), source, 27, 1.5f, 45, 28.25f, op);
    });
    ExpectSameAsPerPixel(mode, blit, "nearest StretchBltV", [&](MBitmap& t, auto op) {
      t.StretchBltV(MRectT<int>(0, 0, 52, 20), strip, 3, 0.0f, 30, 0.0f, op);
    });
  }
}

// Outlines and lines in every light mode: every pixel gets the rule once, at its own
// coverage, inside and across the clip's edges, as the per-pixel loop gives it.
TEST(PixelRowsInPrimitives, EveryLightModeDrawsOutlinesAndLinesAsItsPerPixelLoop) {
  const MColor shape(200, 60, 20, 170), opaque(10, 220, 90, 255);
  const MRectT<int> outlines[] = {{4, 3, 13, 12}, {0, 0, 52, 20}, {-6, -4, 30, 15}, {20, 2, 60, 30}, {8, 5, 9, 6}};
  // Radius 40 exceeds half of even the widest outline, 53 pixels, so it stands for a radius that
  // cannot fit.
  const int radii[] = {0, 1, 2, 5, 40};
  // Both directions along each axis, steep and flat slopes, ends outside the bitmap, a horizontal,
  // a vertical and a line of one point.
  const MVector2DT<int> ends[][2] = {{{0, 0}, {52, 20}},  {{51, 3}, {2, 18}},  {{5, 20}, {9, 0}},  {{-10, 25}, {60, -7}},
                                     {{3, 10}, {49, 10}}, {{30, 1}, {30, 19}}, {{7, 7}, {7, 7}},    {{40, 2}, {20, 12}}};
  for (Mode mode : kRowModes)
    for (const MColor& colour : {shape, opaque}) {
      for (const MRectT<int>& rect : outlines)
        for (int radius : radii)
          ExpectSameAsPerPixel(mode, colour, ("RoundRectangle radius " + std::to_string(radius)).c_str(),
                               [&](MBitmap& t, auto op) { t.RoundRectangle(rect, radius, op); });
      for (const auto& line : ends)
        ExpectSameAsPerPixel(mode, colour, "Line", [&](MBitmap& t, auto op) { t.Line(line[0], line[1], op); });
    }
}

TEST(PixelRowsInPrimitives, ABlitOntoItsOwnOverlappingRowsKeepsThePixelOrder) {
  for (Mode mode : {MColorOp::AlphaBlend, MColorOp::Add, MColorOp::Average}) {
    // Shifted right by one within the same rows: each pixel reads its already painted left
    // neighbour in the plain loop.
    ExpectSameAsPerPixel(mode, MColorOp::BlitColor(200), "BitBlt onto itself", [&](MBitmap& t, auto op) {
      t.BitBlt(MRectT<int>(5, 2, 40, 15), t, {4, 2}, op);
    });
    // Here a pixel is its own source, so no result depends on a neighbour painted before it.
    ExpectSameAsPerPixel(mode, MColorOp::BlitColor(200), "BitBlt onto itself in place", [&](MBitmap& t, auto op) {
      t.BitBlt(MRectT<int>(5, 2, 40, 15), t, {5, 2}, op);
    });
    // Each row mixes itself, a pixel or more to the left, with the row above.
    ExpectSameAsPerPixel(mode, MColorOp::BlitColor(200), "StretchBltV onto itself", [&](MBitmap& t, auto op) {
      t.StretchBltV(MRectT<int>(3, 2, 40, 18), t, 1, 1.5f, 30, 17.5f, op);
    });
  }
}

}  // namespace
