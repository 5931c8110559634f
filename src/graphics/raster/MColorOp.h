#pragma once
// The colour operations behind MColorOp::Enum (graphics/MStyleIndices.h): one functor type
// per operation 1..26, the template argument of every raster primitive, so that each
// primitive exists once per operation with that operation's pixel rule inlined in its loop.
// MColorOp::Dispatch turns an Enum into its functor once per drawing call. The light modes
// also have row forms (graphics/raster/MPixelRows.h) that the block, mask, fill and
// stretched primitives use; they give exactly these rules' pixels.
//
// A functor is one MColor: red, green and blue are the operation colour, alpha is the
// operation's strength. Shapes, lines, masks and text carry the call's colour; blits carry
// white with the call's alpha byte (BlitColor), and no blit rule reads the white. Members:
//   kMode                                   the functor's Enum value
//   Blend(pixel, operand, w)                the rule: the operand's red, green and blue
//                                           combined into the pixel with weight w (0..255)
//   ProcessShapePixel(bitmap, x, y, k, 0)   shapes: the colour at coverage k, weight
//                                           w = (k x (alpha + 1)) >> 8; the last int is unread
//   ProcessPixel(bitmap, x, y, source, sourceBitmap, sx, sy)
//                                           blits: a source pixel, weight
//                                           w = ((source alpha + 1) x alpha) >> 8; the source
//                                           bitmap and position are unread
//   ProcessShapePixel(pixel, k), ProcessPixel(pixel, source)
//                                           the same on a pixel reference, for loops that walk
//                                           a row themselves
// At coverage 255 the shape weight is the colour's alpha; at alpha 255 the blit weight is
// the source's alpha. No member checks bounds: the caller passes pixels inside the clip
// rectangle of a bitmap of 32-bit pixels.
//
// The rules (d a channel of the pixel, c the operand's, r the result; "mix" is d at w = 0,
// r at w = 255, else (d x (255 - w) + r x w) >> 8; alpha stays unless a rule says so):
//   AlphaBlend          mix, r = c
//   Combine             mix, r = 2 (((d + 1) c) >> 8) below 128, else 255 - (((255 - c)(512 - 2d)) >> 8)
//   Modulate            mix, r = ((d + 1) c) >> 8
//   Screen              mix, r = 255 - (((256 - d)(255 - c)) >> 8)
//   ModulateScreen      mix, r = Modulate at d = 0, Screen at 255, else (M (255 - d) + S d) >> 8
//   ScreenModulate      mix, r = Screen at d = 0, Modulate at 255, else (M d + S (255 - d)) >> 8
//   Color               mix with SetHSV(operand hue, pixel saturation, pixel value)
//   ColorWithSaturation mix with SetHSV(operand hue, operand saturation, pixel value)
//   ColorMulSaturation  mix with SetHSV(operand hue, ((operand sat + 1) x pixel sat) >> 8, pixel value)
//   CopyS, CopyV        MColor::CopyS / CopyV with the operand at alpha w
//   Copy                the pixel becomes (operand, alpha w), unmixed
//   Overlay             alpha 0: the pixel becomes (operand, alpha w); else mix, r = c, and
//                       alpha min(alpha + w, 255)
//   Invert              mix, r = 255 - d (the operand unread)
//   Add, Subtract       d +/- (((c + 1) w) >> 8), saturating; unmixed
//   Average             alpha 0: the pixel becomes (operand, alpha w); else mix, r = (c + d) >> 1
//   Min, Max            mix, r = min / max(c, d)
//   Lighten, Darken     the pixel's largest channel V moves up by ((Vc + 1) w) >> 8, or down by
//                       ((256 - Vc) w) >> 8 (Vc the operand's largest), within 0..255, all
//                       three channels scaled by one factor (black becomes a grey); unmixed
//   Difference          mix, r = c - d, or 0 when c < d
//   IncContrast         mix, r = 127 + clamp(((4335 - 16c)(d - 127)) / 255, -127, 128)
//   DecContrast         mix, r = 127 + ((d - 127) c) / 255
//   LightenByContrast   t = (w (c + 1)) >> 8: 255 when t = 255, else min(255 d / (255 - t), 255)
//   DarkenByContrast    t = (w (256 - c)) >> 8: 0 when t = 255, else clamp((d - t) 255 / (255 - t))
// So weight 0 leaves a pixel whole, except Copy, and Overlay and Average on alpha 0.
//
// MCompoundProcessor chains a colour operation and an alpha operation (the MAlphaOp family
// of graphics/MAlphaMask.h): the colour step first, then the alpha byte of the same pixel.
//
// Threads: none of this keeps state; a bitmap is painted by one thread at a time.
#include <emmintrin.h>

#include <bit>
#include <cstdint>

#include "graphics/MBitmap.h"
#include "graphics/MColor.h"
#include "graphics/MStyleIndices.h"

namespace MColorOp {

namespace Detail {
inline MColor& PixelAt(MBitmap& bitmap, int x, int y) {
  return reinterpret_cast<MColor*>(bitmap.m_Pixels)[static_cast<long long>(y) * bitmap.m_Width + x];
}
inline uint8_t Mix(int d, int r, int w) { return static_cast<uint8_t>((d * (255 - w) + r * w) >> 8); }
inline int Largest(MColor c) {
  const int rg = c.r > c.g ? c.r : c.g;
  return rg > c.b ? rg : c.b;
}

// x / divisor for x below 65536 and divisor 1..255, exact, by a multiplication: the rules
// that divide by a per-pixel amount do so three times a pixel, and a division costs many
// times a multiplication. With m = 2^24 / divisor rounded up, x m / 2^24 exceeds
// x / divisor by less than x / 2^24 < 1/256, short of the next whole quotient, which lies
// at least 1/divisor above a fractional one.
struct Reciprocals {
  uint32_t m_Factor[256];
  constexpr Reciprocals() : m_Factor() {
    m_Factor[0] = 0;
    for (uint32_t d = 1; d < 256; ++d) m_Factor[d] = ((1u << 24) + d - 1) / d;
  }
};
inline constexpr Reciprocals kReciprocals;
inline int Divide(int x, int divisor) {
  return static_cast<int>((static_cast<uint64_t>(static_cast<uint32_t>(x)) * kReciprocals.m_Factor[divisor]) >> 24);
}

// Each of red, green and blue becomes mix(d, target(d, c), w). Rules read the pixel once and
// store it as one word: byte stores into pixels that the next step reads whole would stall.
template <class Target>
inline void MixChannels(MColor& pixel, MColor operand, int w, Target target) {
  if (w == 0) return;
  const MColor p = pixel;
  const int r = target(p.r, operand.r), g = target(p.g, operand.g), b = target(p.b, operand.b);
  if (w == 255) pixel = MColor(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), p.a);
  else pixel = MColor(Mix(p.r, r, w), Mix(p.g, g, w), Mix(p.b, b, w), p.a);
}

// Each of red, green and blue becomes change(d, c, w), unmixed.
template <class Change>
inline void ChangeChannels(MColor& pixel, MColor operand, int w, Change change) {
  const MColor p = pixel;
  pixel = MColor(static_cast<uint8_t>(change(p.r, operand.r, w)), static_cast<uint8_t>(change(p.g, operand.g, w)),
                 static_cast<uint8_t>(change(p.b, operand.b, w)), p.a);
}

inline int ModulateTarget(int d, int c) { return ((d + 1) * c) >> 8; }
inline int ScreenTarget(int d, int c) { return 255 - (((256 - d) * (255 - c)) >> 8); }

// The members every functor shares, built on the functor's static Blend.
template <class Self>
struct Functor {
  MColor m_Color;

  int ShapeWeight(unsigned char coverage) const { return (coverage * (m_Color.a + 1)) >> 8; }
  int BlitWeight(uint8_t sourceAlpha) const { return ((sourceAlpha + 1) * m_Color.a) >> 8; }

  // The pixel forms are forced inline: a rasteriser calls them in its innermost loop, and a
  // call there costs more than the cheap rules themselves.
  __attribute__((always_inline)) void ProcessShapePixel(MColor& pixel, unsigned char coverage) const {
    Self::Blend(pixel, m_Color, ShapeWeight(coverage));
  }
  void ProcessShapePixel(MBitmap& bitmap, int x, int y, unsigned char coverage, int) const {
    ProcessShapePixel(PixelAt(bitmap, x, y), coverage);
  }
  __attribute__((always_inline)) void ProcessPixel(MColor& pixel, MColor source) const {
    Self::Blend(pixel, source, BlitWeight(source.a));
  }
  void ProcessPixel(MBitmap& bitmap, int x, int y, MColor source, const MBitmap&, float, float) const {
    ProcessPixel(PixelAt(bitmap, x, y), source);
  }
};

// AlphaBlend's mix of the operand into the pixel: the same bits as MixChannels with r = c,
// without a branch (the line and shape rasterisers meet the weights in an order no
// predictor follows), all four channels at once in the 16-bit lanes of one SSE2 register.
// At the weights 0 and 255 the mix's pair (255 - w, w) becomes (256, 0) and (0, 256), which
// give the pixel and the operand exactly, where the mix would lose one from every channel
// above 0; alpha takes the pair (256, 0) always. With pairs summing to at most 256 no lane
// exceeds 255 x 256 before the shift.
__attribute__((always_inline)) inline void MixOperand(MColor& pixel, MColor operand, int w) {
  const int keep = 255 - w + (w == 0), take = w + (w == 255);
  const __m128i zero = _mm_setzero_si128();
  const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(std::bit_cast<int>(pixel)), zero);
  const __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(std::bit_cast<int>(operand) & 0x00FFFFFF), zero);
  const __m128i keeps = _mm_insert_epi16(_mm_shufflelo_epi16(_mm_cvtsi32_si128(keep), 0), 256, 3);
  const __m128i takes = _mm_shufflelo_epi16(_mm_cvtsi32_si128(take), 0);
  const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(d, keeps), _mm_mullo_epi16(c, takes));
  const __m128i mixed = _mm_srli_epi16(sum, 8);
  pixel = std::bit_cast<MColor>(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, mixed)));
}
}  // namespace Detail

struct AlphaBlendOp : Detail::Functor<AlphaBlendOp> {
  static constexpr Enum kMode = AlphaBlend;
  __attribute__((always_inline)) static void Blend(MColor& p, MColor s, int w) { Detail::MixOperand(p, s, w); }
};

struct CombineOp : Detail::Functor<CombineOp> {
  static constexpr Enum kMode = Combine;
  static void Blend(MColor& p, MColor s, int w) {
    Detail::MixChannels(p, s, w, [](int d, int c) {
      return d < 128 ? 2 * (((d + 1) * c) >> 8) : 255 - (((255 - c) * (512 - 2 * d)) >> 8);
    });
  }
};

struct ModulateOp : Detail::Functor<ModulateOp> {
  static constexpr Enum kMode = Modulate;
  static void Blend(MColor& p, MColor s, int w) {
    Detail::MixChannels(p, s, w, [](int d, int c) { return Detail::ModulateTarget(d, c); });
  }
};

struct ScreenOp : Detail::Functor<ScreenOp> {
  static constexpr Enum kMode = Screen;
  static void Blend(MColor& p, MColor s, int w) {
    Detail::MixChannels(p, s, w, [](int d, int c) { return Detail::ScreenTarget(d, c); });
  }
};

struct ModulateScreenOp : Detail::Functor<ModulateScreenOp> {
  static constexpr Enum kMode = ModulateScreen;
  static void Blend(MColor& p, MColor s, int w) {
    Detail::MixChannels(p, s, w, [](int d, int c) {
      const int m = Detail::ModulateTarget(d, c), sc = Detail::ScreenTarget(d, c);
      return d == 0 ? m : d == 255 ? sc : (m * (255 - d) + sc * d) >> 8;
    });
  }
};

struct ScreenModulateOp : Detail::Functor<ScreenModulateOp> {
  static constexpr Enum kMode = ScreenModulate;
  static void Blend(MColor& p, MColor s, int w) {
    Detail::MixChannels(p, s, w, [](int d, int c) {
      const int m = Detail::ModulateTarget(d, c), sc = Detail::ScreenTarget(d, c);
      return d == 0 ? sc : d == 255 ? m : (m * d + sc * (255 - d)) >> 8;
    });
  }
};

struct ColorOp : Detail::Functor<ColorOp> {
  static constexpr Enum kMode = Color;
  static void Blend(MColor& p, MColor s, int w) {
    if (w == 0) return;
    unsigned char hue, saturation, value, pixelHue, pixelSaturation, pixelValue;
    s.GetHSV(hue, saturation, value);
    p.GetHSV(pixelHue, pixelSaturation, pixelValue);
    s.SetHSV(hue, pixelSaturation, pixelValue);
    p.LayOver(s, static_cast<uint8_t>(w));
  }
};

struct ColorWithSaturationOp : Detail::Functor<ColorWithSaturationOp> {
  static constexpr Enum kMode = ColorWithSaturation;
  static void Blend(MColor& p, MColor s, int w) {
    if (w == 0) return;
    unsigned char hue, saturation, value;
    s.GetHSV(hue, saturation, value);
    s.SetHSV(hue, saturation, static_cast<unsigned char>(Detail::Largest(p)));
    p.LayOver(s, static_cast<uint8_t>(w));
  }
};

struct ColorMulSaturationOp : Detail::Functor<ColorMulSaturationOp> {
  static constexpr Enum kMode = ColorMulSaturation;
  static void Blend(MColor& p, MColor s, int w) {
    if (w == 0) return;
    unsigned char hue, saturation, value, pixelHue, pixelSaturation, pixelValue;
    s.GetHSV(hue, saturation, value);
    p.GetHSV(pixelHue, pixelSaturation, pixelValue);
    s.SetHSV(hue, static_cast<unsigned char>(((saturation + 1) * pixelSaturation) >> 8), pixelValue);
    p.LayOver(s, static_cast<uint8_t>(w));
  }
};

struct CopySOp : Detail::Functor<CopySOp> {
  static constexpr Enum kMode = CopyS;
  static void Blend(MColor& p, MColor s, int w) {
    if (w != 0) p.CopyS(MColor(s.r, s.g, s.b, static_cast<uint8_t>(w)));
  }
};

struct CopyVOp : Detail::Functor<CopyVOp> {
  static constexpr Enum kMode = CopyV;
  static void Blend(MColor& p, MColor s, int w) {
    if (w != 0) p.CopyV(MColor(s.r, s.g, s.b, static_cast<uint8_t>(w)));
  }
};

// Also serves the shape primitives: a fully covered pixel receives the colour word itself.
struct CopyOp : Detail::Functor<CopyOp> {
  static constexpr Enum kMode = Copy;
  static void Blend(MColor& p, MColor s, int w) { p = MColor(s.r, s.g, s.b, static_cast<uint8_t>(w)); }
};

struct OverlayOp : Detail::Functor<OverlayOp> {
  static constexpr Enum kMode = Overlay;
  static void Blend(MColor& p, MColor s, int w) {
    if (p.a == 0) {
      p = MColor(s.r, s.g, s.b, static_cast<uint8_t>(w));
      return;
    }
    Detail::MixChannels(p, s, w, [](int, int c) { return c; });
    const int alpha = p.a + w;
    p.a = static_cast<uint8_t>(alpha > 255 ? 255 : alpha);
  }
};

struct InvertOp : Detail::Functor<InvertOp> {
  static constexpr Enum kMode = Invert;
  static void Blend(MColor& p, MColor s, int w) {
    Detail::MixChannels(p, s, w, [](int d, int) { return 255 - d; });
  }
};

struct AddOp : Detail::Functor<AddOp> {
  static constexpr Enum kMode = Add;
  static void Blend(MColor& p, MColor s, int w) {
    Detail::ChangeChannels(p, s, w, [](int d, int c, int weight) {
      const int sum = d + (((c + 1) * weight) >> 8);
      return sum > 255 ? 255 : sum;
    });
  }
};

struct SubtractOp : Detail::Functor<SubtractOp> {
  static constexpr Enum kMode = Subtract;
  static void Blend(MColor& p, MColor s, int w) {
    Detail::ChangeChannels(p, s, w, [](int d, int c, int weight) {
      const int difference = d - (((c + 1) * weight) >> 8);
      return difference < 0 ? 0 : difference;
    });
  }
};

struct AverageOp : Detail::Functor<AverageOp> {
  static constexpr Enum kMode = Average;
  static void Blend(MColor& p, MColor s, int w) {
    if (p.a == 0) {
      p = MColor(s.r, s.g, s.b, static_cast<uint8_t>(w));
      return;
    }
    Detail::MixChannels(p, s, w, [](int d, int c) { return (c + d) >> 1; });
  }
};

struct MinOp : Detail::Functor<MinOp> {
  static constexpr Enum kMode = Min;
  static void Blend(MColor& p, MColor s, int w) {
    Detail::MixChannels(p, s, w, [](int d, int c) { return c < d ? c : d; });
  }
};

struct MaxOp : Detail::Functor<MaxOp> {
  static constexpr Enum kMode = Max;
  static void Blend(MColor& p, MColor s, int w) {
    Detail::MixChannels(p, s, w, [](int d, int c) { return c > d ? c : d; });
  }
};

namespace Detail {
// Scales red, green and blue so that the largest channel, largest, becomes target; black
// becomes a grey of target.
inline void ScaleValue(MColor& pixel, int largest, int target) {
  const MColor p = pixel;
  if (largest == 0) {
    pixel = MColor(static_cast<uint8_t>(target), static_cast<uint8_t>(target), static_cast<uint8_t>(target), p.a);
    return;
  }
  // d x target / largest for each channel, by one factor (see Divide).
  const uint64_t factor = static_cast<uint64_t>(target) * kReciprocals.m_Factor[largest];
  pixel = MColor(static_cast<uint8_t>((p.r * factor) >> 24), static_cast<uint8_t>((p.g * factor) >> 24),
                 static_cast<uint8_t>((p.b * factor) >> 24), p.a);
}
}  // namespace Detail

struct LightenOp : Detail::Functor<LightenOp> {
  static constexpr Enum kMode = Lighten;
  static void Blend(MColor& p, MColor s, int w) {
    const int largest = Detail::Largest(p);
    const int target = largest + (((Detail::Largest(s) + 1) * w) >> 8);
    Detail::ScaleValue(p, largest, target > 255 ? 255 : target);
  }
};

struct DarkenOp : Detail::Functor<DarkenOp> {
  static constexpr Enum kMode = Darken;
  static void Blend(MColor& p, MColor s, int w) {
    const int largest = Detail::Largest(p);
    const int target = largest - (((256 - Detail::Largest(s)) * w) >> 8);
    Detail::ScaleValue(p, largest, target < 0 ? 0 : target);
  }
};

struct DifferenceOp : Detail::Functor<DifferenceOp> {
  static constexpr Enum kMode = Difference;
  static void Blend(MColor& p, MColor s, int w) {
    Detail::MixChannels(p, s, w, [](int d, int c) { return c >= d ? c - d : 0; });
  }
};

struct IncContrastOp : Detail::Functor<IncContrastOp> {
  static constexpr Enum kMode = IncContrast;
  static void Blend(MColor& p, MColor s, int w) {
    Detail::MixChannels(p, s, w, [](int d, int c) {
      const int spread = ((4335 - 16 * c) * (d - 127)) / 255;
      return 127 + (spread < -127 ? -127 : spread > 128 ? 128 : spread);
    });
  }
};

struct DecContrastOp : Detail::Functor<DecContrastOp> {
  static constexpr Enum kMode = DecContrast;
  static void Blend(MColor& p, MColor s, int w) {
    Detail::MixChannels(p, s, w, [](int d, int c) { return 127 + ((d - 127) * c) / 255; });
  }
};

struct LightenByContrastOp : Detail::Functor<LightenByContrastOp> {
  static constexpr Enum kMode = LightenByContrast;
  static void Blend(MColor& p, MColor s, int w) {
    Detail::ChangeChannels(p, s, w, [](int d, int c, int weight) {
      const int t = (weight * (c + 1)) >> 8;
      if (d + t >= 255) return 255;  // also t = 255, where the division would fail
      return Detail::Divide(d * 255, 255 - t);
    });
  }
};

struct DarkenByContrastOp : Detail::Functor<DarkenByContrastOp> {
  static constexpr Enum kMode = DarkenByContrast;
  static void Blend(MColor& p, MColor s, int w) {
    Detail::ChangeChannels(p, s, w, [](int d, int c, int weight) {
      const int t = (weight * (256 - c)) >> 8;
      if (d <= t) return 0;  // also t = 255
      return Detail::Divide((d - t) * 255, 255 - t);
    });
  }
};

// The functor colour of a blit: white, the blit's alpha byte as the strength.
constexpr MColor BlitColor(unsigned char alpha) { return MColor(255, 255, 255, alpha); }

// Calls body(functor) once with the functor of mode, holding colour, and returns true; a
// mode outside 1..26 (None, negative, too large) calls nothing and returns false. body is
// a generic callable: each mode gets its own instance of it, so the mode is resolved here
// and never inside a pixel loop. A primitive that replaces one mode's instance tests
// decltype(functor)::kMode with if constexpr.
template <class Body>
bool Dispatch(Enum mode, MColor colour, Body&& body) {
  switch (mode) {
    case AlphaBlend: body(AlphaBlendOp{colour}); return true;
    case Combine: body(CombineOp{colour}); return true;
    case Modulate: body(ModulateOp{colour}); return true;
    case Screen: body(ScreenOp{colour}); return true;
    case ModulateScreen: body(ModulateScreenOp{colour}); return true;
    case ScreenModulate: body(ScreenModulateOp{colour}); return true;
    case Color: body(ColorOp{colour}); return true;
    case ColorWithSaturation: body(ColorWithSaturationOp{colour}); return true;
    case ColorMulSaturation: body(ColorMulSaturationOp{colour}); return true;
    case CopyS: body(CopySOp{colour}); return true;
    case CopyV: body(CopyVOp{colour}); return true;
    case Copy: body(CopyOp{colour}); return true;
    case Overlay: body(OverlayOp{colour}); return true;
    case Invert: body(InvertOp{colour}); return true;
    case Add: body(AddOp{colour}); return true;
    case Subtract: body(SubtractOp{colour}); return true;
    case Average: body(AverageOp{colour}); return true;
    case Min: body(MinOp{colour}); return true;
    case Max: body(MaxOp{colour}); return true;
    case Lighten: body(LightenOp{colour}); return true;
    case Darken: body(DarkenOp{colour}); return true;
    case Difference: body(DifferenceOp{colour}); return true;
    case IncContrast: body(IncContrastOp{colour}); return true;
    case DecContrast: body(DecContrastOp{colour}); return true;
    case LightenByContrast: body(LightenByContrastOp{colour}); return true;
    case DarkenByContrast: body(DarkenByContrastOp{colour}); return true;
    default: return false;
  }
}

}  // namespace MColorOp

// A colour operation followed by an alpha operation on the pixel's alpha byte, both with
// the same coverage.
template <class ColorOp, class AlphaOp>
struct MCompoundProcessor {
  ColorOp m_ColorOp;
  AlphaOp m_AlphaOp;
  void ProcessShapePixel(MBitmap& bitmap, int x, int y, unsigned char coverage, int flags) const {
    m_ColorOp.ProcessShapePixel(bitmap, x, y, coverage, flags);
    m_AlphaOp.Process(MColorOp::Detail::PixelAt(bitmap, x, y).a, coverage);
  }
};
