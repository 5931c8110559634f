// The skin images. Every picture is painted from signed-distance shapes (negative inside,
// in pixels) with one pixel of anti-aliasing, composited source-over in 8-bit RGBA. Frame
// strips hold their frames one below the other; knob strips keep one outline in every
// frame, so their alpha planes are frame-coded to almost nothing.
//
// The places of the keys, lights and the morph knob on the two centre panels follow the
// skin of the product definition (CustomPluginDefinition.xml.in): the panel stands at
// (614, 150) of the background.
#include "SkinImages.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "MimgWriter.h"

namespace {

// Components run from 0 to 1. Mix and Scale do not clamp, so a result may leave that range until
// Byte clamps it on storing.
struct Rgb {
  float r, g, b;
};
struct Rgba {
  Rgb c;
  float a;
};

Rgb Mix(Rgb x, Rgb y, float t) { return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t}; }
Rgb Scale(Rgb x, float k) { return {x.r * k, x.g * k, x.b * k}; }
Rgb Grey(float v) { return {v, v, v}; }
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
// Adding a half before the cut rounds to the nearest step: 0.5 becomes 127.5 + 0.5, stored as 128.
uint8_t Byte(float v) { return static_cast<uint8_t>(static_cast<int>(Clamp01(v) * 255.0f + 0.5f)); }

constexpr float kPi = 3.14159265358979f;
constexpr float kDegree = kPi / 180.0f;
const Rgb kWhite{1.0f, 1.0f, 1.0f};
const Rgb kAccentA{1.0f, 0.56f, 0.16f};     // chain A
const Rgb kAccentB{0.16f, 0.76f, 1.0f};     // chain B
const Rgb kAccentMorph{0.72f, 0.45f, 1.0f};  // the bit morph
const Rgb kAccentMaster{0.55f, 1.0f, 0.62f};

// A frame of a strip: rows top .. top + height - 1 of the image.
struct Frame {
  // Only borrowed: painting through a frame changes the caller's image, which must outlive it.
  MimgPixels& image;
  int top;
  int height;
};

// Blends one pixel source-over with colours that are not premultiplied by alpha. The coordinates
// are relative to the frame and are not checked here; Paint clips them first. Half-covering white
// over opaque black gives da 1, oa 1 and keep 0.5, so 128 in each colour. Over an empty pixel keep
// is 0, so the new colour is stored unchanged with its own alpha.
void Over(Frame& frame, int x, int y, Rgb c, float a) {
  if (a <= 0.0f) return;
  a = std::min(a, 1.0f);
  uint8_t* p = frame.image.Row(frame.top + y) + static_cast<size_t>(x) * 4;
  const float da = p[3] / 255.0f;
  // Above zero because a is, so the divisions below are defined even on an empty pixel.
  const float oa = a + da * (1.0f - a);
  const float keep = da * (1.0f - a);
  p[0] = Byte((c.r * a + p[0] / 255.0f * keep) / oa);
  p[1] = Byte((c.g * a + p[1] / 255.0f * keep) / oa);
  p[2] = Byte((c.b * a + p[2] / 255.0f * keep) / oa);
  p[3] = Byte(oa);
}

// Paints the shape sdf inside the box (x0, y0) - (x1, y1) of the frame, coloured by shade.
template <class Sdf, class Shade>
void Paint(Frame& frame, float x0, float y0, float x1, float y1, Sdf sdf, Shade shade) {
  // The box grows by a pixel on each side so that the soft edge is not cut off, then is clipped to
  // the frame. The clipping keeps a shape from spilling into the neighbouring frame of a strip.
  // right and bottom are inclusive.
  const int left = std::max(0, static_cast<int>(std::floor(x0)) - 1);
  const int top = std::max(0, static_cast<int>(std::floor(y0)) - 1);
  const int right = std::min(frame.image.width - 1, static_cast<int>(std::ceil(x1)) + 1);
  const int bottom = std::min(frame.height - 1, static_cast<int>(std::ceil(y1)) + 1);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      // Distances are measured at the pixel's centre. A centre on the outline is half covered, one
      // 0.25 pixels inside gets 0.75, and from half a pixel inside the coverage is full.
      const float px = x + 0.5f, py = y + 0.5f;
      const float coverage = Clamp01(0.5f - sdf(px, py));
      if (coverage <= 0.0f) continue;
      const Rgba s = shade(px, py);
      Over(frame, x, y, s.c, s.a * coverage);
    }
  }
}

// The shade and shape makers here capture by value, so the functions they return stay usable after
// the arguments are gone.
auto Solid(Rgb c, float a = 1.0f) {
  return [c, a](float, float) { return Rgba{c, a}; };
}
// From top to bottom of the rows y0 .. y1.
auto Vertical(Rgb top, Rgb bottom, float y0, float y1, float a = 1.0f) {
  // The divisor is at least 1, so a range of no height cannot divide by zero. Rows outside the
  // range keep the nearer end colour.
  return [=](float, float y) { return Rgba{Mix(top, bottom, Clamp01((y - y0) / std::max(1.0f, y1 - y0))), a}; };
}

auto Circle(float cx, float cy, float r) {
  return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}
// half is half the band's thickness: Ring(44, 29.5, 9, 3) covers the radii from 6 to 12.
auto Ring(float cx, float cy, float r, float half) {
  return [=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - half; };
}
// A box centred at (cx, cy) with half sizes hw, hh and corner radius.
auto RoundBox(float cx, float cy, float hw, float hh, float radius) {
  return [=](float x, float y) {
    // Measures from the box shrunk by the radius, then moves the edge back out by it, which rounds
    // the corners. With half sizes 10 and radius 4, the point 10 to the right of the centre has qx
    // 4 and qy -6, giving 4 + 0 - 4 = 0, on the edge; the centre gives 0 - 6 - 4 = -10. The radius
    // should not exceed the smaller half size.
    const float qx = std::fabs(x - cx) - (hw - radius), qy = std::fabs(y - cy) - (hh - radius);
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
  };
}
// The box from (x0, y0) to (x1, y1).
auto RectBox(float x0, float y0, float x1, float y1, float radius) {
  return RoundBox((x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2, radius);
}
auto Segment(float ax, float ay, float bx, float by, float half) {
  return [=](float x, float y) {
    const float dx = bx - ax, dy = by - ay;
    const float length2 = dx * dx + dy * dy;
    // Projects the point onto the line and holds it between the two ends, which makes the ends
    // round. A segment of no length takes t = 0 and becomes a dot.
    const float t = length2 > 0.0f ? Clamp01(((x - ax) * dx + (y - ay) * dy) / length2) : 0.0f;
    return std::hypot(x - ax - t * dx, y - ay - t * dy) - half;
  };
}
// A line with round ends, painted over its own bounding box only.
void PaintSegment(Frame& f, float ax, float ay, float bx, float by, float half, Rgb c, float a) {
  Paint(f, std::min(ax, bx) - half, std::min(ay, by) - half, std::max(ax, bx) + half, std::max(ay, by) + half,
        Segment(ax, ay, bx, by, half), Solid(c, a));
}

// A ring piece with round ends from angle a0 to a1 (radians, clockwise from the top).
auto Arc(float cx, float cy, float r, float half, float a0, float a1) {
  return [=](float x, float y) {
    const float dx = x - cx, dy = y - cy;
    const float radial = std::fabs(std::hypot(dx, dy) - r) - half;
    // Farther out than half a pixel there is no coverage, so the radial distance is good enough
    // there and the angle need not be worked out.
    if (radial > 1.5f) return radial;
    // Swapping the arguments puts 0 at the top and makes angles grow clockwise with y pointing
    // down: a point straight to the right gives pi / 2. The angle jumps from pi to -pi at the
    // bottom, so a0 to a1 must stay inside that range and not cross the bottom.
    const float angle = std::atan2(dx, -dy);
    if (angle >= a0 && angle <= a1) return radial;
    // The distances to the middles of the two end caps; angle a lies at (cx + r sin a, cy - r cos
    // a).
    const float e0 = std::hypot(x - cx - r * std::sin(a0), y - cy + r * std::cos(a0));
    const float e1 = std::hypot(x - cx - r * std::sin(a1), y - cy + r * std::cos(a1));
    return std::min(e0, e1) - half;
  };
}

// ---- Knobs ---------------------------------------------------------------------------------

constexpr float kSweepStart = -140.0f * kDegree, kSweepEnd = 140.0f * kDegree;

// Paints one knob position from back to front: body, dark track, lit arc, ticks, cap, rim and
// pointer. Only the body reaches the outline, and the later layers lie on its opaque part, so
// alpha does not depend on value. The frame coding of the strips relies on that; a layer reaching
// past the body would make the planes grow.
void DrawKnobFrame(Frame& f, float value, Rgb accent, bool ticks) {
  // The one-pixel margin leaves room for the soft edge inside the frame.
  const float s = static_cast<float>(f.image.width), c = s / 2, R = s / 2 - 1;
  Paint(f, 0, 0, s, s, Circle(c, c, R), [=](float x, float y) {
    return Rgba{Mix(Grey(0.115f), Grey(0.045f), Clamp01(std::hypot(x - c, y - c) / R)), 1.0f};
  });
  Paint(f, 0, 0, s, s, Arc(c, c, 0.86f * R, 0.045f * R, kSweepStart, kSweepEnd), Solid(Grey(0.17f)));
  // Value 0 points to -140 degrees, 0.5 straight up and 1 to 140 degrees.
  const float angle = kSweepStart + (kSweepEnd - kSweepStart) * value;
  // Skipped at 0, since an arc of no length would still paint a dot through its round ends.
  if (value > 0.0f)
    Paint(f, 0, 0, s, s, Arc(c, c, 0.86f * R, 0.045f * R, kSweepStart, angle), [=](float x, float y) {
      // The colour follows the place on the whole sweep, not on the lit part, so a given angle
      // keeps its colour as the arc grows. Clamping covers the round cap that reaches back before
      // the start.
      const float t = Clamp01((std::atan2(x - c, c - y) - kSweepStart) / (kSweepEnd - kSweepStart));
      return Rgba{Mix(Scale(accent, 0.55f), Mix(accent, kWhite, 0.25f), t), 1.0f};
    });
  if (ticks) {
    for (int i = 0; i <= 10; ++i) {
      // Eleven ticks, 28 degrees apart, with i = 5 at the top.
      const float a = kSweepStart + (kSweepEnd - kSweepStart) * i / 10.0f;
      const float ux = std::sin(a), uy = -std::cos(a);
      PaintSegment(f, c + ux * 0.75f * R, c + uy * 0.75f * R, c + ux * 0.79f * R, c + uy * 0.79f * R, 0.006f * R + 0.4f,
                   Grey(0.55f), 1.0f);
    }
  }
  // With ticks the cap shrinks a little, leaving a gap before they begin at 0.75 R; they end at
  // 0.79 R, short of the track's inner edge at 0.815 R.
  const float cap = ticks ? 0.68f * R : 0.70f * R;
  Paint(f, c - cap, c - cap, c + cap, c + cap, Circle(c, c, cap), [=](float x, float y) {
    // A highlight centred up and to the left of the middle; squaring it below makes it fall off
    // softly.
    const float shine = Clamp01(1.0f - std::hypot(x - (c - 0.3f * cap), y - (c - 0.4f * cap)) / (1.3f * cap));
    return Rgba{Mix(Mix(Grey(0.56f), Grey(0.20f), Clamp01((y - (c - cap)) / (2 * cap))), Grey(0.85f), 0.35f * shine * shine),
                1.0f};
  });
  // The rim straddles the cap's edge, hence the box two pixels larger than the cap.
  Paint(f, c - cap - 2, c - cap - 2, c + cap + 2, c + cap + 2, Ring(c, c, cap, 0.012f * R + 0.5f), Solid(Grey(0.78f), 0.55f));
  const float ux = std::sin(angle), uy = -std::cos(angle);
  PaintSegment(f, c + ux * 0.28f * cap, c + uy * 0.28f * cap, c + ux * 0.88f * cap, c + uy * 0.88f * cap, 0.05f * cap + 0.6f,
               Mix(accent, kWhite, 0.6f), 1.0f);
}

// Frame i shows the value i / 100, so both ends and the exact middle have a frame. The strip is
// 101 times as high as wide: size 342 gives 34542 rows. Sizes above 648 would pass the JPEG side
// limit of 65500.
MimgPixels Knob(int size, Rgb accent, bool ticks) {
  MimgPixels image(size, size * 101);
  for (int i = 0; i < 101; ++i) {
    Frame f{image, i * size, size};
    DrawKnobFrame(f, i / 100.0f, accent, ticks);
  }
  return image;
}

// ---- Lights: 17 frames from dark to fully lit ------------------------------------------------

MimgPixels Light(int width, int frameRows, Rgb accent) {
  MimgPixels image(width, frameRows * 17);
  for (int k = 0; k < 17; ++k) {
    Frame f{image, k * frameRows, frameRows};
    const float level = k / 16.0f, cx = width / 2.0f, cy = frameRows / 2.0f;
    // For a 28 x 36 frame the lamp has radius 8.4 and the glow 13.5, which keeps the glow within
    // the frame's narrower side.
    const float r = 0.30f * std::min(width, frameRows), glow = std::min(cx, cy) - 0.5f;
    if (level > 0.0f)
      Paint(f, 0, 0, width, frameRows, Circle(cx, cy, glow), [=](float x, float y) {
        // Falls to zero at the glow's edge, so no rim shows. At the centre of the last frame the
        // alpha is 0.6.
        const float t = 1.0f - Clamp01(std::hypot(x - cx, y - cy) / glow);
        return Rgba{accent, 0.6f * level * t * t};
      });
    // A dark surround, 1.5 pixels wider than the lamp, painted over the glow so that the lamp
    // stands out from it.
    Paint(f, 0, 0, width, frameRows, Circle(cx, cy, r + 1.5f), Solid(Grey(0.06f)));
    Paint(f, 0, 0, width, frameRows, Circle(cx, cy, r), Solid(Mix(Scale(accent, 0.16f), Mix(accent, kWhite, 0.35f), level)));
    Paint(f, 0, 0, width, frameRows, Circle(cx - 0.35f * r, cy - 0.35f * r, 0.35f * r), Solid(kWhite, 0.12f + 0.25f * level));
  }
  return image;
}

// ---- Buttons, keys, switches and faders (lossless) ------------------------------------------

// A key: frame 0 released, frame 1 lit.
void DrawKey(Frame& f, bool lit, Rgb accent, float radius) {
  const float w = static_cast<float>(f.image.width), h = static_cast<float>(f.height);
  Paint(f, 0, 0, w, h, RectBox(0.5f, 0.5f, w - 0.5f, h - 0.5f, radius), Solid(Grey(0.03f)));
  // The inner box lies 1.5 pixels further in than the outer one, and its radius is smaller by the
  // same 1.5, which keeps the corners concentric.
  Paint(f, 0, 0, w, h, RectBox(2, 2, w - 2, h - 2, radius - 1.5f),
        Vertical(lit ? Grey(0.34f) : Grey(0.30f), lit ? Grey(0.20f) : Grey(0.13f), 2, h - 2));
  Paint(f, 0, 0, w, h, RectBox(2, 2, w - 2, 2 + (h - 4) * 0.45f, radius - 1.5f), Solid(kWhite, 0.06f));
  // A share of the height with a floor: 38 rows give 1.9, 80 rows give 4, and a key below 30 rows
  // would stay at 1.5.
  const float barHalf = std::max(1.5f, h * 0.05f);
  Paint(f, 0, 0, w, h, Segment(w * 0.3f, h - 4 - barHalf * 1.5f, w * 0.7f, h - 4 - barHalf * 1.5f, barHalf),
        Solid(lit ? Mix(accent, kWhite, 0.2f) : Scale(accent, 0.22f)));
}

MimgPixels Button(int width, int frameRows, int frames, Rgb accent) {
  MimgPixels image(width, frameRows * frames);
  for (int i = 0; i < frames; ++i) {
    Frame f{image, i * frameRows, frameRows};
    // A button with a single frame shows the lit look; otherwise only frame 1 does.
    DrawKey(f, frames == 1 || i == 1, accent, 6.0f);
  }
  return image;
}

// Seven segments a to g of the decimal digits.
const unsigned char kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// digit indexes the table directly and must be 0 to 9. Bit s of its entry switches on row s of
// ends.
void DrawDigit(Frame& f, int digit, float x, float y, float w, float h, Rgb c, float a) {
  const float t = w * 0.11f;
  // Start and end of each segment as fractions of the digit's width and height, with y pointing
  // down.
  const float ends[7][4] = {{0, 0, 1, 0}, {1, 0, 1, 0.5f}, {1, 0.5f, 1, 1}, {0, 1, 1, 1},
                            {0, 0.5f, 0, 1}, {0, 0, 0, 0.5f}, {0, 0.5f, 1, 0.5f}};
  for (int s = 0; s < 7; ++s) {
    if (!(kSegments[digit] & (1 << s))) continue;
    const float* e = ends[s];
    const float inset = 0.16f;  // the segments do not touch
    // Both ends move in by 16 percent of the segment's length: a horizontal one 16 pixels wide
    // runs from x + 2.56 to x + 13.44.
    const float ax = x + w * (e[0] + (e[2] - e[0]) * inset), ay = y + h * (e[1] + (e[3] - e[1]) * inset);
    const float bx = x + w * (e[2] - (e[2] - e[0]) * inset), by = y + h * (e[3] - (e[3] - e[1]) * inset);
    Paint(f, x - t, y - t, x + w + t, y + h + t, Segment(ax, ay, bx, by, t), Solid(c, a));
  }
}

MimgPixels BitKey(int bit) {
  MimgPixels image(80, 160);
  for (int i = 0; i < 2; ++i) {
    Frame f{image, i * 80, 80};
    DrawKey(f, i == 1, kAccentMorph, 8.0f);
    const Rgb digits = i == 1 ? Mix(kAccentMorph, kWhite, 0.45f) : Grey(0.42f);
    // Always two digits, so 7 shows as 07. They span 21 to 37 and 43 to 59, which centres the pair
    // on the 80-pixel key; bit must be 0 to 99.
    DrawDigit(f, bit / 10, 21, 20, 16, 30, digits, 1.0f);
    DrawDigit(f, bit % 10, 43, 20, 16, 30, digits, 1.0f);
  }
  return image;
}

MimgPixels Fader(Rgb accent) {
  MimgPixels image(32, 130);
  Frame f{image, 0, 130};
  Paint(f, 0, 0, 32, 130, RectBox(0.5f, 0.5f, 31.5f, 129.5f, 5), Solid(Grey(0.03f)));
  Paint(f, 0, 0, 32, 130, RectBox(2, 2, 30, 128, 4), [](float x, float) {
    // Brightest at x = 13, left of the middle, and darker towards both sides like a rounded cap.
    return Rgba{Mix(Grey(0.62f), Grey(0.28f), std::fabs(x - 13.0f) / 16.0f), 1.0f};
  });
  for (int i = 0; i < 7; ++i) {
    // Two sets of grooves mirrored about the middle row 65: y1 runs from 14 to 50 and y2 from 116
    // to 80, leaving the space between for the accent line.
    const float y1 = 14.0f + i * 6.0f, y2 = 116.0f - i * 6.0f;
    Paint(f, 0, 0, 32, 130, Segment(6, y1, 26, y1, 0.8f), Solid(Grey(0.12f), 0.8f));
    Paint(f, 0, 0, 32, 130, Segment(6, y2, 26, y2, 0.8f), Solid(Grey(0.12f), 0.8f));
  }
  Paint(f, 0, 0, 32, 130, Segment(4, 65, 28, 65, 1.8f), Solid(Mix(accent, kWhite, 0.3f)));
  return image;
}

// The source choice: four rows, frame k lights row k.
MimgPixels SourceSwitch() {
  MimgPixels image(180, 448);
  for (int k = 0; k < 4; ++k) {
    Frame f{image, k * 112, 112};
    Paint(f, 0, 0, 180, 112, RectBox(0.5f, 0.5f, 179.5f, 111.5f, 8), Solid(Grey(0.07f), 0.92f));
    for (int row = 0; row < 4; ++row) {
      // Row centres at 14, 42, 70 and 98, which fill the 112 rows of a frame evenly.
      const float cy = row * 28.0f + 14.0f;
      const bool on = row == k;
      Paint(f, 0, 0, 180, 112, Circle(16, cy, 5), Solid(on ? Mix(kAccentB, kWhite, 0.3f) : Scale(kAccentB, 0.2f)));
      Paint(f, 0, 0, 180, 112, RectBox(32, cy - 7, 168, cy + 7, 4),
            Solid(on ? Mix(kAccentB, Grey(0.2f), 0.45f) : Grey(0.16f), on ? 0.9f : 0.7f));
    }
  }
  return image;
}

// A lever: up in frame 0, down in frame 1.
MimgPixels SwapSwitch() {
  MimgPixels image(40, 128);
  for (int i = 0; i < 2; ++i) {
    Frame f{image, i * 64, 64};
    Paint(f, 0, 0, 40, 64, RectBox(0.5f, 0.5f, 39.5f, 63.5f, 10), Solid(Grey(0.05f)));
    Paint(f, 0, 0, 40, 64, RectBox(16, 8, 24, 56, 4), Solid(Grey(0.01f)));
    // The two lever places lie 12 pixels above and below the frame's middle row 32.
    const float cy = i == 0 ? 20.0f : 44.0f;
    Paint(f, 0, 0, 40, 64, Circle(20, cy, 11), Vertical(Grey(0.7f), Grey(0.3f), cy - 11, cy + 11));
    Paint(f, 0, 0, 40, 64, Circle(20, cy, 4), Solid(i == 0 ? kAccentMorph : kAccentMaster));
  }
  return image;
}

// Glass over a display: clear in the middle, a rim and a soft reflection at the top.
MimgPixels Glass(int width, int height) {
  MimgPixels image(width, height);
  Frame f{image, 0, height};
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  Paint(f, 0, 0, w, h, RectBox(0.5f, 0.5f, w - 0.5f, h - 0.5f, 9), Solid(Grey(0.55f), 0.05f));
  // The absolute value of a box's distance is the distance to its outline, so subtracting 1 leaves
  // a line two pixels wide with nothing inside it.
  Paint(f, 0, 0, w, h, [=](float x, float y) { return std::fabs(RectBox(1.5f, 1.5f, w - 1.5f, h - 1.5f, 8)(x, y)) - 1.0f; },
        Solid(Grey(0.8f), 0.5f));
  // The reflection starts at alpha 0.2 near the top and has almost faded where its box ends, so no
  // lower edge is visible.
  Paint(f, 0, 0, w, h * 0.5f, RectBox(4, 3, w - 4, h * 0.48f, 6),
        [=](float, float y) { return Rgba{kWhite, 0.2f * (1.0f - Clamp01((y - 3) / (h * 0.45f)))}; });
  return image;
}

MimgPixels ActivateButton() {
  MimgPixels image(360, 59);
  Frame f{image, 0, 59};
  Paint(f, 0, 0, 360, 59, RectBox(0.5f, 0.5f, 359.5f, 58.5f, 28), Solid(Mix(kAccentA, Grey(0.1f), 0.35f)));
  // Inset by a further 2.5 pixels with the radius reduced from 28 to 25.5, so the accent rim keeps
  // an even width around the ends.
  Paint(f, 0, 0, 360, 59, RectBox(3, 3, 357, 56, 25.5f), Vertical(Grey(0.22f), Grey(0.08f), 3, 56));
  // A key: its ring and its shaft with two teeth.
  Paint(f, 0, 0, 360, 59, Ring(44, 29.5f, 9, 3), Solid(kAccentA));
  Paint(f, 0, 0, 360, 59, Segment(56, 29.5f, 92, 29.5f, 3), Solid(kAccentA));
  Paint(f, 0, 0, 360, 59, Segment(80, 29.5f, 80, 38, 3), Solid(kAccentA));
  Paint(f, 0, 0, 360, 59, Segment(90, 29.5f, 90, 36, 3), Solid(kAccentA));
  // Eight pale bars, each 18 wide at a pitch of 28; the last runs from 314 to 332.
  for (int i = 0; i < 8; ++i)
    Paint(f, 0, 0, 360, 59, RectBox(118.0f + i * 28, 24, 136.0f + i * 28, 35, 5.5f), Solid(Grey(0.55f), 0.8f));
  return image;
}

// ---- Panels (alpha: rounded corners, a slightly clear body) -----------------------------------

constexpr float kPanelX = 614, kPanelY = 150;  // the panels' place on the background

// Shared by both centre panels and painted first, because it gives them their outline and the base
// for the sockets. The body's alpha of 0.94 lets a little of the background through.
void DrawPanelBody(Frame& f) {
  const float w = static_cast<float>(f.image.width), h = static_cast<float>(f.height);
  Paint(f, 0, 0, w, h, RectBox(0.5f, 0.5f, w - 0.5f, h - 0.5f, 22), Vertical(Grey(0.11f), Grey(0.06f), 0, h, 0.94f));
  Paint(f, 0, 0, w, h, [=](float x, float y) { return std::fabs(RectBox(2, 2, w - 2, h - 2, 20)(x, y)) - 0.8f; },
        Solid(Grey(0.35f), 0.7f));
}

MimgPixels PanelGrid() {
  MimgPixels image(733, 660);
  Frame f{image, 0, 660};
  DrawPanelBody(f);
  for (int k = 0; k < 16; ++k) {
    // Sockets behind the sixteen keys (640 + 86 k, 250 + 110 row on the background).
    const float x = 640.0f + (k % 8) * 86 - kPanelX, y = 250.0f + (k / 8) * 110 - kPanelY;
    // The socket extends 4 pixels beyond the 80-pixel key on each side. Key 0 starts at (26, 100)
    // on the panel and key 15 at (628, 210).
    Paint(f, x - 6, y - 6, x + 86, y + 86, RectBox(x - 4, y - 4, x + 84, y + 84, 11), Solid(Grey(0.02f), 0.6f));
  }
  for (int i = 1; i < 8; ++i) {
    // The keys stand 86 apart and are 80 wide, so 3 pixels before a key is the middle of the gap:
    // at i = 1 the line is at 109, between 106 and 112. Painted after the sockets, which would
    // otherwise darken it.
    const float x = 640.0f + i * 86 - 3 - kPanelX;
    Paint(f, x - 2, 60, x + 2, 480, Segment(x, 70, x, 470, 0.6f), Solid(Grey(0.4f), 0.35f));
  }
  return image;
}

MimgPixels PanelMorph() {
  MimgPixels image(733, 660);
  Frame f{image, 0, 660};
  DrawPanelBody(f);
  // The morph knob (342 pixels at (809, 190)) sits in a recessed ring.
  const float cx = 809 + 171 - kPanelX, cy = 190 + 171 - kPanelY;
  Paint(f, cx - 190, cy - 190, cx + 190, cy + 190, Circle(cx, cy, 182), Solid(Grey(0.02f), 0.5f));
  Paint(f, cx - 192, cy - 192, cx + 192, cy + 192, Ring(cx, cy, 184, 1.2f), Solid(kAccentMorph, 0.45f));
  // Sockets of the sixteen lights (22 x 30 at 652 + 42 k, 600).
  for (int k = 0; k < 16; ++k) {
    // Adding 11 and 15 goes from a light's corner to its centre; the first is at (49, 465). The
    // socket then reaches 3 pixels beyond the light sideways and 2 up and down.
    const float x = 652.0f + k * 42 + 11 - kPanelX, y = 600.0f + 15 - kPanelY;
    Paint(f, x - 16, y - 18, x + 16, y + 18, RectBox(x - 14, y - 17, x + 14, y + 17, 7), Solid(Grey(0.02f), 0.55f));
  }
  return image;
}

// ---- The background --------------------------------------------------------------------------

MimgPixels Background() {
  MimgPixels image(1962, 1280);
  Frame f{image, 0, 1280};
  // A constant distance of -1 gives full coverage everywhere. The whole picture is therefore
  // opaque from the start, and storing it as a JPEG without alpha loses nothing.
  Paint(f, 0, 0, 1962, 1280, [](float, float) { return -1.0f; }, [](float x, float y) {
    // 0 in the middle, 1 at the middle of each side and about 1.41 in the corners, where the mix
    // below reaches its darkest end.
    const float vignette = std::hypot((x - 981) / 981, (y - 640) / 640);
    return Rgba{Mix(Grey(0.16f), Grey(0.07f), Clamp01(0.25f + 0.55f * vignette)), 1.0f};
  });
  // A half-plane instead of a box, so the band has no edge at the left, right or top of the
  // picture.
  Paint(f, 0, 0, 1962, 112, [](float, float y) { return y - 112.0f; }, Vertical(Grey(0.07f), Grey(0.04f), 0, 112));
  Paint(f, 0, 110, 1962, 114, Segment(0, 112, 1962, 112, 1), Solid(Grey(0.3f), 0.6f));
  struct Region {
    float x0, y0, x1, y1;
    Rgb accent;
  };
  const Region regions[] = {
      {24, 140, 584, 1000, kAccentA},        // chain A
      {1378, 140, 1938, 1000, kAccentB},     // chain B
      {600, 820, 1362, 1256, kAccentMaster},  // master section below the centre panels
  };
  for (const Region& r : regions) {
    Paint(f, r.x0, r.y0, r.x1, r.y1, RectBox(r.x0, r.y0, r.x1, r.y1, 18), Vertical(Grey(0.20f), Grey(0.12f), r.y0, r.y1));
    // Starts and ends 24 pixels inside the region to stay clear of the rounded corners and the
    // screws.
    Paint(f, r.x0, r.y0, r.x1, r.y0 + 12, Segment(r.x0 + 24, r.y0 + 5, r.x1 - 24, r.y0 + 5, 1.5f), Solid(r.accent, 0.8f));
    const float screws[4][2] = {{r.x0 + 14, r.y0 + 14}, {r.x1 - 14, r.y0 + 14}, {r.x0 + 14, r.y1 - 14}, {r.x1 - 14, r.y1 - 14}};
    for (const auto& s : screws) {
      Paint(f, s[0] - 6, s[1] - 6, s[0] + 6, s[1] + 6, Circle(s[0], s[1], 4.5f), Vertical(Grey(0.6f), Grey(0.25f), s[1] - 4, s[1] + 4));
      Paint(f, s[0] - 6, s[1] - 6, s[0] + 6, s[1] + 6, Segment(s[0] - 3, s[1] - 3, s[0] + 3, s[1] + 3, 0.7f), Solid(Grey(0.1f)));
    }
  }
  // The centre panels' shadow.
  Paint(f, kPanelX - 12, kPanelY - 8, kPanelX + 745, kPanelY + 676, RectBox(kPanelX - 6, kPanelY - 2, kPanelX + 739, kPanelY + 668, 26),
        Solid(Grey(0.0f), 0.35f));
  // Slider tracks of the eight faders (the thumbs travel 416 pixels).
  const float tracks[8] = {430, 500, 1784, 1854, 760, 860, 960, 1060};
  // Parallel to tracks: entry i of both describes one fader, so they must be changed together.
  const float tops[8] = {520, 520, 520, 520, 830, 830, 830, 830};
  for (int i = 0; i < 8; ++i) {
    // The fader pictures are 32 wide, so 16 leads from the left edge to the middle: 430 gives a
    // track at 446. Each track is 376 pixels long.
    const float x = tracks[i] + 16, y0 = tops[i] + 20, y1 = tops[i] + 396;
    Paint(f, x - 5, y0 - 5, x + 5, y1 + 5, Segment(x, y0, x, y1, 3), Solid(Grey(0.02f)));
  }
  return image;
}

// Records the size of the whole picture, so a strip is entered with the height of all its frames
// together.
SkinImage Make(const char* name, const MimgPixels& pixels, const std::string& mimg) {
  return SkinImage{name, pixels.width, pixels.height, mimg};
}

}  // namespace

// Paints and encodes the pictures one after another and returns them in the order of the calls
// below. Shapes with small flat details go through raw, which is lossless; knobs, lights and
// panels go through strip, as JPEG colour with lossless alpha. An exception from an encoder ends
// the build of the whole set.
std::vector<SkinImage> BuildSkinImages() {
  // Baseline scans: a progressive JPEG holds the same coefficients (so the same pixels) in
  // a few percent fewer bytes, but decodes at about half the speed, and the editor's first
  // opening waits for these decodes.
  MimgOptions jpeg;
  // Applies to the JPEG pictures only; raw calls its writer with the default options.
  jpeg.jpegQuality = 84;
  jpeg.progressive = false;
  std::vector<SkinImage> images;
  auto raw = [&](const char* name, const MimgPixels& p) { images.push_back(Make(name, p, mimg::WriteRaw(p))); };
  auto strip = [&](const char* name, const MimgPixels& p, int frameRows) {
    images.push_back(Make(name, p, mimg::WriteJpegWithAlpha(p, frameRows, jpeg)));
  };
  raw("Activate", ActivateButton());
  for (int bit = 1; bit <= 16; ++bit) {
    // The leading zero gives names of equal length, Bit01X to Bit16X.
    const std::string name = std::string("Bit") + (bit < 10 ? "0" : "") + std::to_string(bit) + "X";
    const MimgPixels key = BitKey(bit);
    images.push_back(Make(name.c_str(), key, mimg::WriteRaw(key)));
  }
  raw("ButtonBig", Button(100, 38, 2, kAccentMaster));
  raw("ButtonSingle", Button(42, 38, 1, kAccentMaster));
  raw("ButtonSmall", Button(42, 38, 2, kAccentMaster));
  raw("FaderA", Fader(kAccentA));
  raw("FaderB", Fader(kAccentB));
  raw("GlassA", Glass(210, 64));
  raw("GlassB", Glass(212, 64));
  raw("GlassPattern", Glass(314, 64));
  raw("GlassPreset", Glass(314, 62));
  // The last argument must equal the knob's size, which is its frame height. Another value would
  // compare each alpha byte with a different place of the first frame, and the differences would
  // no longer vanish.
  strip("KnobA", Knob(102, kAccentA, false), 102);
  strip("KnobB", Knob(102, kAccentB, false), 102);
  strip("KnobFeed", Knob(54, Mix(kAccentA, kAccentB, 0.5f), false), 54);
  strip("KnobMaster", Knob(72, kAccentMaster, false), 72);
  strip("KnobMorph", Knob(342, kAccentMorph, true), 342);
  // Frame rows of 0 store plain alpha: the glow changes alpha from frame to frame, so it would not
  // cancel against the first frame. The panels below are single pictures and have no frames to
  // compare.
  strip("LEDA", Light(28, 36, kAccentA), 0);
  strip("LEDB", Light(28, 36, kAccentB), 0);
  strip("LEDMorph", Light(22, 30, kAccentMorph), 0);
  strip("PanelGrid", PanelGrid(), 0);
  strip("PanelMorph", PanelMorph(), 0);
  const MimgPixels background = Background();
  images.push_back(Make("plugin", background, mimg::WriteJpeg(background, jpeg)));
  raw("SwitchSource", SourceSwitch());
  raw("SwitchSwap", SwapSwitch());
  return images;
}
