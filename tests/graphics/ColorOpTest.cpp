// The 26 colour operations: their shape and blit rules on single pixels, the weights, and
// the ends of every rule.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/raster/MColorOp.h"

namespace {

using Mode = MColorOp::Enum;

// A rule applied through the functor that Dispatch builds for the mode, in both forms (on
// the bitmap by position and on the pixel itself); the two must agree.
struct Outcome {
  // byPosition is read back from the bitmap after the positional call, byReference from a loose
  // copy of the same pixel. The table test compares both with one expected value, so a difference
  // between the two forms shows up under its own label.
  MColor byPosition, byReference;
};

// The tested pixel sits at x = 1 of a 2 x 1 bitmap so that pixel 0 can act as a guard: a new
// bitmap starts opaque white, and an operation that ignored its x or wrote too far would disturb
// it.
Outcome Shape(Mode mode, MColor colour, unsigned char coverage, MColor pixel) {
  MBitmap bitmap({2, 1});
  bitmap.GetColors()[1] = pixel;
  MColor copy = pixel;
  const bool dispatched = MColorOp::Dispatch(mode, colour, [&](auto op) {
    op.ProcessShapePixel(bitmap, 1, 0, coverage, 0);
    op.ProcessShapePixel(copy, coverage);
  });
  EXPECT_TRUE(dispatched);
  EXPECT_EQ(bitmap.GetColors()[0], MColor(255, 255, 255, 255)) << "only the addressed pixel changes";
  return {bitmap.GetColors()[1], copy};
}

// The call's alpha travels in the operation colour made by BlitColor, while the source pixel is
// handed over separately. The colour under test is the source argument; sourceBitmap merely fills
// the parameter that the positional form takes.
Outcome Blit(Mode mode, MColor source, unsigned char alpha, MColor pixel) {
  MBitmap bitmap({1, 1});
  const MBitmap sourceBitmap({1, 1});
  bitmap.GetColors()[0] = pixel;
  MColor copy = pixel;
  MColorOp::Dispatch(mode, MColorOp::BlitColor(alpha), [&](auto op) {
    op.ProcessPixel(bitmap, 0, 0, source, sourceBitmap, 0.0f, 0.0f);
    op.ProcessPixel(copy, source);
  });
  return {bitmap.GetColors()[0], copy};
}

// std::to_string promotes the 8-bit channels to int, so a failure prints 200 and not a raw
// character. Comparing these strings puts the four channels into the message.
std::string Describe(MColor c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
         std::to_string(c.a) + ")";
}

struct RuleCase {
  Mode mode;
  bool blit;           // false: shape with the colour; true: blit of the colour as source
  MColor colour;       // the operation colour, or the source pixel
  // Held as int and cast to unsigned char at the call, so it must stay within 0 to 255. It is not
  // yet the weight: that is ((alpha + 1) x strength) >> 8, with the alpha of the colour or source
  // pixel.
  int strength;        // shape: coverage; blit: the call's alpha
  MColor pixel;        // the target pixel before
  MColor expected;     // and after
};

// The target alphas 50 and 77 differ from the operation alphas 255 and 200, so a rule that touches
// alpha shows in the fourth number. In the table below, the Copy and Overlay rows are the ones
// that change it.
const MColor kPixel(180, 40, 120, 50);
const MColor kGreen(30, 200, 90, 255);
const MColor kCheck(200, 100, 50, 255);
const MColor kCheckPixel(10, 128, 250, 77);
const MColor kSource(60, 220, 140, 200);

// Partial weights follow (pixel x (255 - w) + operand x w) >> 8, which truncates: AlphaBlend at
// 100 takes red 180 to (180 x 155 + 30 x 100) >> 8 = 120, and Min at 128 turns 100 into (100 x 127
// + 100 x 128) >> 8 = 99. Subtract is pixel minus colour and Difference colour minus pixel, both
// stopped at 0: pixel 10 and colour 200 give 0 and 190. Copy stores the weight as alpha; Overlay
// adds it, 50 + 100 = 150, with 255 as the ceiling.
const RuleCase kRules[] = {
    // Shapes at full coverage and alpha: the weight is 255.
    {MColorOp::Combine, false, kGreen, 255, kPixel, {122, 64, 84, 50}},
    {MColorOp::ColorMulSaturation, false, kGreen, 255, kPixel, {62, 180, 103, 50}},
    {MColorOp::CopyV, false, kGreen, 255, kPixel, {200, 44, 131, 50}},
    {MColorOp::Lighten, false, kGreen, 255, kPixel, {255, 56, 170, 50}},
    {MColorOp::Darken, false, kGreen, 255, kPixel, {125, 27, 83, 50}},
    {MColorOp::IncContrast, false, kGreen, 255, kPixel, {255, 0, 48, 50}},
    {MColorOp::LightenByContrast, false, kGreen, 255, kPixel, {204, 185, 185, 50}},
    {MColorOp::Copy, false, kGreen, 255, kPixel, {30, 200, 90, 255}},
    {MColorOp::Overlay, false, kGreen, 255, kPixel, {30, 200, 90, 255}},
    {MColorOp::AlphaBlend, false, kGreen, 100, kPixel, {120, 102, 107, 50}},
    {MColorOp::Copy, false, kGreen, 128, kPixel, {30, 200, 90, 128}},
    {MColorOp::Combine, false, kCheck, 255, kCheckPixel, {16, 100, 246, 77}},
    {MColorOp::Modulate, false, kCheck, 255, kCheckPixel, {8, 50, 49, 77}},
    {MColorOp::Screen, false, kCheck, 255, kCheckPixel, {203, 178, 251, 77}},
    {MColorOp::ModulateScreen, false, kCheck, 255, kCheckPixel, {15, 113, 246, 77}},
    {MColorOp::ModulateScreen, false, kCheck, 128, kCheckPixel, {12, 120, 247, 77}},
    {MColorOp::ScreenModulate, false, kCheck, 255, kCheckPixel, {194, 113, 52, 77}},
    {MColorOp::Color, false, kCheck, 255, kCheckPixel, {250, 90, 10, 77}},
    {MColorOp::Color, false, kCheck, 128, kCheckPixel, {129, 108, 129, 77}},
    {MColorOp::ColorWithSaturation, false, kCheck, 255, kCheckPixel, {250, 124, 62, 77}},
    {MColorOp::CopyS, false, kCheck, 255, kCheckPixel, {62, 152, 250, 77}},
    {MColorOp::CopyV, false, kCheck, 255, kCheckPixel, {8, 101, 200, 77}},
    {MColorOp::Invert, false, kCheck, 255, kCheckPixel, {245, 127, 5, 77}},
    {MColorOp::Add, false, kCheck, 255, kCheckPixel, {210, 228, 255, 77}},
    {MColorOp::Subtract, false, kCheck, 255, kCheckPixel, {0, 28, 200, 77}},
    {MColorOp::Average, false, kCheck, 255, kCheckPixel, {105, 114, 150, 77}},
    {MColorOp::Min, false, kCheck, 255, kCheckPixel, {10, 100, 50, 77}},
    {MColorOp::Max, false, kCheck, 255, kCheckPixel, {200, 128, 250, 77}},
    {MColorOp::Difference, false, kCheck, 255, kCheckPixel, {190, 0, 0, 77}},
    {MColorOp::IncContrast, false, kCheck, 255, kCheckPixel, {0, 137, 255, 77}},
    {MColorOp::DecContrast, false, kCheck, 255, kCheckPixel, {36, 127, 151, 77}},
    {MColorOp::Darken, false, kCheck, 255, kCheckPixel, {7, 99, 195, 77}},
    {MColorOp::LightenByContrast, false, kCheck, 255, kCheckPixel, {46, 210, 255, 77}},
    {MColorOp::DarkenByContrast, false, kCheck, 255, kCheckPixel, {0, 0, 229, 77}},
    // Ends of single rules.
    {MColorOp::AlphaBlend, false, {255, 255, 255, 255}, 128, {0, 0, 0, 9}, {127, 127, 127, 9}},
    {MColorOp::Screen, false, {0, 0, 0, 255}, 255, {0, 255, 0, 9}, {0, 255, 0, 9}},
    {MColorOp::Combine, false, {255, 0, 0, 255}, 255, {127, 128, 0, 9}, {254, 0, 0, 9}},
    {MColorOp::Difference, false, {50, 200, 0, 255}, 255, {200, 50, 0, 9}, {0, 150, 0, 9}},
    {MColorOp::IncContrast, false, {0, 0, 0, 255}, 255, {120, 140, 127, 9}, {8, 255, 127, 9}},
    {MColorOp::DecContrast, false, {0, 0, 0, 255}, 255, {0, 255, 200, 9}, {127, 127, 127, 9}},
    {MColorOp::DecContrast, false, {255, 255, 255, 255}, 255, {255, 0, 128, 9}, {255, 0, 128, 9}},
    {MColorOp::IncContrast, false, {255, 255, 255, 255}, 255, {255, 0, 60, 9}, {255, 0, 60, 9}},
    {MColorOp::Modulate, false, {255, 255, 255, 255}, 255, {10, 128, 255, 9}, {10, 128, 255, 9}},
    {MColorOp::Lighten, false, {0, 100, 0, 255}, 255, {0, 0, 0, 9}, {100, 100, 100, 9}},
    {MColorOp::Darken, false, {0, 100, 0, 255}, 255, {0, 0, 0, 9}, {0, 0, 0, 9}},
    {MColorOp::Min, false, {255, 255, 255, 255}, 128, {100, 100, 100, 9}, {99, 99, 99, 9}},
    {MColorOp::Color, false, kCheck, 255, {90, 90, 90, 9}, {90, 90, 90, 9}},
    {MColorOp::ColorWithSaturation, false, kCheck, 255, {0, 0, 0, 9}, {0, 0, 0, 9}},
    {MColorOp::LightenByContrast, false, {255, 255, 255, 255}, 255, {0, 1, 200, 9}, {255, 255, 255, 9}},
    {MColorOp::DarkenByContrast, false, {0, 0, 0, 255}, 255, {255, 254, 20, 9}, {0, 0, 0, 9}},
    {MColorOp::Add, false, {255, 255, 255, 255}, 255, {0, 1, 200, 9}, {255, 255, 255, 9}},
    {MColorOp::Overlay, false, {1, 2, 3, 200}, 255, {9, 9, 9, 100}, {2, 3, 4, 255}},
    // Blits: weight ((200 + 1) x 128) >> 8 = 100.
    {MColorOp::AlphaBlend, true, kSource, 128, kPixel, {132, 110, 127, 50}},
    {MColorOp::Copy, true, kSource, 128, kPixel, {60, 220, 140, 100}},
    {MColorOp::Overlay, true, kSource, 128, kPixel, {132, 110, 127, 150}},
    {MColorOp::Color, true, kSource, 128, kPixel, {124, 94, 114, 50}},
    {MColorOp::Subtract, true, kSource, 128, kPixel, {157, 0, 65, 50}},
    {MColorOp::DarkenByContrast, true, kSource, 128, kPixel, {148, 27, 91, 50}},
    {MColorOp::Copy, true, kSource, 255, kPixel, {60, 220, 140, 200}},
};

TEST(ColorOperations, RulesGiveTheTabledPixels) {
  for (const RuleCase& c : kRules) {
    // The colour field plays two parts: the source pixel in a blit row, the operation colour in a
    // shape row.
    const Outcome out = c.blit ? Blit(c.mode, c.colour, static_cast<unsigned char>(c.strength), c.pixel)
                               : Shape(c.mode, c.colour, static_cast<unsigned char>(c.strength), c.pixel);
    // Names is indexed by the enum value itself, so a failing row can be found by mode, form,
    // strength and target pixel.
    const std::string where = std::string(MColorOp::Names[c.mode]) + (c.blit ? " blit" : " shape") + " at " +
                              std::to_string(c.strength) + " onto " + Describe(c.pixel);
    EXPECT_EQ(Describe(out.byPosition), Describe(c.expected)) << where;
    EXPECT_EQ(Describe(out.byReference), Describe(c.expected)) << where << " (pixel form)";
  }
}

// At weight 0 Copy still writes its colour, with the weight as the new alpha. Overlay and Average
// do the same when the target's alpha is 0 and otherwise keep the pixel, so the modes run over a
// target of alpha 50 and one of alpha 0.
TEST(ColorOperations, WeightZeroLeavesEveryPixelButTheReplacingModes) {
  const MColor colour = kGreen;
  // The same colour channels as kPixel, so a different outcome between the two targets can come
  // from alpha alone.
  const MColor transparent(180, 40, 120, 0);
  // The bounds are the first and last mode numbers; a mode added to the enum is covered here once
  // the upper bound is raised.
  for (int mode = 1; mode <= 26; ++mode) {
    const Mode m = static_cast<Mode>(mode);
    const bool replaces = m == MColorOp::Copy;
    const bool replacesTransparent = replaces || m == MColorOp::Overlay || m == MColorOp::Average;
    const MColor replaced(30, 200, 90, 0);
    const std::string name = MColorOp::Names[mode];
    // The three ways to weight 0: no coverage, a colour of alpha 0, a source of alpha 0.
    for (const MColor& pixel : {kPixel, transparent}) {
      const bool replacing = pixel.a == 0 ? replacesTransparent : replaces;
      const MColor expected = replacing ? replaced : pixel;
      // The routes reach 0 by different factors: ((255 + 1) x 0) >> 8 for a coverage or call alpha
      // of 0, and ((0 + 1) x 255) >> 8 for a colour or source of alpha 0. The + 1 therefore does
      // not lift a transparent colour to weight 1.
      EXPECT_EQ(Describe(Shape(m, colour, 0, pixel).byPosition), Describe(expected)) << name << " coverage 0";
      EXPECT_EQ(Describe(Shape(m, MColor(30, 200, 90, 0), 255, pixel).byPosition), Describe(expected))
          << name << " alpha 0";
      EXPECT_EQ(Describe(Blit(m, MColor(30, 200, 90, 0), 255, pixel).byPosition), Describe(expected))
          << name << " source alpha 0";
      EXPECT_EQ(Describe(Blit(m, MColor(30, 200, 90, 255), 0, pixel).byPosition), Describe(expected))
          << name << " blit alpha 0";
    }
  }
}

// Full strength must be the identity: ((a + 1) x 255) >> 8 equals a from 0 to 255, for instance
// 101 x 255 = 25755, which shifts down to 100.
TEST(ColorOperations, WeightsFollowCoverageAndAlpha) {
  const MColorOp::AlphaBlendOp full{MColorOp::BlitColor(255)};
  for (int a = 0; a <= 255; ++a) {
    EXPECT_EQ(full.BlitWeight(static_cast<uint8_t>(a)), a) << "blit alpha 255 keeps the source alpha";
    const MColorOp::AlphaBlendOp shape{MColor(0, 0, 0, static_cast<uint8_t>(a))};
    EXPECT_EQ(shape.ShapeWeight(255), a) << "full coverage weighs by the colour's alpha";
  }
  // The + 1 belongs to the alpha and not to the coverage: (256 x 128) >> 8 = 128 and (128 x 128)
  // >> 8 = 64, while 127 x 129 would shift down to 63.
  EXPECT_EQ(MColorOp::AlphaBlendOp{MColor(0, 0, 0, 255)}.ShapeWeight(128), 128);
  EXPECT_EQ(MColorOp::AlphaBlendOp{MColor(0, 0, 0, 127)}.ShapeWeight(128), 64);
  EXPECT_EQ(MColorOp::AlphaBlendOp{MColorOp::BlitColor(128)}.BlitWeight(200), 100);
}

// AlphaBlend mixes all channels at once in 16-bit lanes, with its own weight pairs at 0 and
// 255 and for alpha; it must give the per-channel rule's pixels for every weight a blit
// (source alpha x call alpha) or a shape (coverage x colour alpha) reaches, on channels at
// and around the lanes' ends.
TEST(ColorOperations, AlphaBlendEqualsThePerChannelMixAtEveryWeight) {
  const uint8_t levels[] = {0, 1, 2, 77, 127, 128, 129, 200, 253, 254, 255};
  // sizeof gives the number of elements because uint8_t is one byte wide; a wider element type
  // would need a division.
  constexpr int kLevels = sizeof levels;
  std::vector<MColor> colours;
  // The factors 1, 3, 7 and 5 share no divisor with the 11 levels, so each channel runs through
  // all the levels, in its own order.
  for (int i = 0; i < 3 * kLevels; ++i)
    colours.emplace_back(levels[i % kLevels], levels[(3 * i + 1) % kLevels], levels[(7 * i + 2) % kLevels],
                         levels[(5 * i + 3) % kLevels]);
  // The operand function returns the colour's channel unchanged, which reduces MixChannels to the
  // plain mix. The pixel is taken by value, so the caller's entry stays as it was for the next
  // round.
  auto reference = [](MColor pixel, MColor operand, int w) {
    MColorOp::Detail::MixChannels(pixel, operand, w, [](int, int c) { return c; });
    return pixel;
  };
  // strength is the call's alpha for the blit and the colour's alpha for the shape; level is the
  // source alpha and the coverage. Together the two loops reach all 256 x 256 pairs.
  for (int strength = 0; strength <= 255; ++strength) {
    const MColorOp::AlphaBlendOp blit{MColorOp::BlitColor(static_cast<uint8_t>(strength))};
    for (const MColor& pixel : colours)
      for (const MColor& operand : colours)
        for (int level = 0; level <= 255; ++level) {
          // Both operations write into their argument, so they start from fresh copies of the
          // pixel. The operand's own alpha is overwritten below and plays no part.
          MColor source = operand, blitted = pixel, shaped = pixel;
          source.a = static_cast<uint8_t>(level);
          blit.ProcessPixel(blitted, source);
          MColor colour = operand;
          colour.a = static_cast<uint8_t>(strength);
          MColorOp::AlphaBlendOp{colour}.ProcessShapePixel(shaped, static_cast<unsigned char>(level));
          const MColor blitExpected = reference(pixel, source, blit.BlitWeight(source.a));
          const MColor shapeExpected = reference(pixel, colour, MColorOp::AlphaBlendOp{colour}.ShapeWeight(level));
          // About 71 million rounds pass here, so a plain comparison keeps the message from being
          // built each time, and FAIL leaves the test at the first mismatch.
          if (blitted != blitExpected || shaped != shapeExpected)
            FAIL() << "onto " << Describe(pixel) << " of " << Describe(operand) << ", strength " << strength
                   << ", level " << level << ": blit " << Describe(blitted) << " for " << Describe(blitExpected)
                   << ", shape " << Describe(shaped) << " for " << Describe(shapeExpected);
        }
  }
}

// Dividends up to 65535 include any product of two 8-bit values, the largest being 255 x 255 =
// 65025. Divisor 0 is left out: x / divisor is undefined there, and nothing is promised for it.
TEST(ColorOperations, DivisionByMultiplicationIsExactForEveryRuleOperand) {
  for (int divisor = 1; divisor <= 255; ++divisor)
    for (int x = 0; x < 65536; ++x)
      if (MColorOp::Detail::Divide(x, divisor) != x / divisor) FAIL() << x << " / " << divisor;
}

// Here the argument's alpha is the weight, and the pixel keeps its own alpha. The steps build on
// each other: CopyS at weight 0 must leave (10, 128, 250) intact for CopyV to reach the same
// result as the table's CopyV row.
TEST(ColorOperations, CopySAndCopyVMixByTheArgumentsAlpha) {
  MColor pixel(10, 128, 250, 77);
  pixel.CopyS(MColor(200, 100, 50, 0));
  EXPECT_EQ(pixel, MColor(10, 128, 250, 77)) << "weight 0 keeps the pixel";
  pixel.CopyV(MColor(200, 100, 50, 255));
  EXPECT_EQ(pixel, MColor(8, 101, 200, 77));
  // The value is the largest channel, so 90 survives as red, while full saturation takes the other
  // two channels down to 0.
  MColor grey(90, 90, 90, 5);
  grey.CopyS(MColor(255, 0, 0, 255));
  EXPECT_EQ(grey, MColor(90, 0, 0, 5)) << "a grey keeps hue 0 and value, takes full saturation";
}

}  // namespace
