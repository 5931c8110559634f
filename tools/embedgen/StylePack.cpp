/*
 * Builds the product's resource buffer as one pack inside another. BuildResourceBuffer paints the
 * style's parts with Body and CheckIcon, wraps them with Tga or Mask, deflates each and appends it
 * to a data block while recording its offset and size in a "resources" index. Pack then joins the
 * definition and the data, and the finished style pack becomes the data of the outer product pack.
 */
#include "StylePack.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "MimgWriter.h"

namespace stylepack {
namespace {

void PutInt32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutInt16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Distance to a rounded box spanning the whole picture minus inset (negative inside).
float BoxDistance(float x, float y, float w, float h, float inset, float radius) {
  // qx and qy measure from an inner box whose corners are the centres of the corner arcs. At 32 x
  // 32 with inset 0.5 and radius 6 that box reaches 9.5 from the middle, so the middle gives -9.5
  // - 6 = -15.5. A radius of half the side minus inset shrinks it to a point and gives a circle,
  // as for "dial".
  const float qx = std::fabs(x - w / 2) - (w / 2 - inset - radius), qy = std::fabs(y - h / 2) - (h / 2 - inset - radius);
  return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// A white picture whose alpha and brightness the painters colourise: a rounded body with
// a gradient from top to bottom and a brighter rim.
std::string Body(int w, int h, float radius, float top, float bottom, bool rimOnly) {
  std::string rgba(static_cast<size_t>(w) * h * 4, '\0');
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      const float d = BoxDistance(px, py, static_cast<float>(w), static_cast<float>(h), 0.5f, radius);
      // Alpha fades over one pixel around the edge. With the inset of 0.5 the edge runs through
      // the centres of the outermost pixels, so along the straight sides these get 0.5, stored as
      // 128.
      float a = Clamp01(0.5f - d);
      // Full from 1.5 pixels inside the edge outwards and zero from 2.5 inwards, which leaves the
      // middle transparent.
      if (rimOnly) a *= Clamp01(d + 2.5f);
      const float v = top + (bottom - top) * py / h;
      const float rim = Clamp01(d + 2.0f) * 0.25f;
      const uint8_t c = static_cast<uint8_t>(Clamp01(v + rim) * 255.0f + 0.5f);
      uint8_t* p = reinterpret_cast<uint8_t*>(rgba.data()) + (static_cast<size_t>(y) * w + x) * 4;
      p[0] = p[1] = p[2] = c;
      p[3] = static_cast<uint8_t>(a * 255.0f + 0.5f);
    }
  return rgba;
}

// A 13 x 13 coverage icon: a box outline, with a tick (on) or a bar (grayed) inside.
std::string CheckIcon(int kind) {
  const int s = 13;
  std::string coverage(static_cast<size_t>(s) * s, '\0');
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      float a = Clamp01(1.0f - std::fabs(BoxDistance(px, py, s, s, 1.0f, 2.0f)));
      const auto segment = [&](float ax, float ay, float bx, float by) {
        // Divides by the squared length, so a segment's two ends must differ.
        const float dx = bx - ax, dy = by - ay, t = Clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
        return Clamp01(1.6f - std::hypot(px - ax - t * dx, py - ay - t * dy));
      };
      // The maximum, not the sum, keeps a within 1 where the strokes meet.
      if (kind == 1) a = std::max({a, segment(3.5f, 6.5f, 5.5f, 9.0f), segment(5.5f, 9.0f, 9.5f, 3.5f)});
      if (kind == 2) a = std::max(a, segment(3.5f, 6.5f, 9.5f, 6.5f));
      coverage[static_cast<size_t>(y) * s + x] = static_cast<char>(static_cast<uint8_t>(a * 255.0f + 0.5f));
    }
  return coverage;
}

}  // namespace

std::string Tga(int width, int height, const std::string& rgba) {
  // The header stores each side in 16 bits, and the loop below reads whole groups of four bytes.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535 ||
      rgba.size() != static_cast<size_t>(width) * height * 4)
    throw std::invalid_argument("TGA: size does not match the pixels");
  std::string out;
  out += '\0';  // no identification field
  out += '\0';  // no colour map
  out += '\2';  // uncompressed true colour
  out.append(5, '\0');
  PutInt16(out, 0);
  PutInt16(out, 0);
  PutInt16(out, static_cast<uint32_t>(width));
  PutInt16(out, static_cast<uint32_t>(height));
  out += static_cast<char>(32);
  out += static_cast<char>(0x28);  // eight alpha bits, top row first
  // TGA stores blue first, so red and blue trade places.
  for (size_t i = 0; i < rgba.size(); i += 4) {
    out += rgba[i + 2];
    out += rgba[i + 1];
    out += rgba[i];
    out += rgba[i + 3];
  }
  return out;
}

std::string Mask(int width, int height, const std::string& coverage) {
  if (coverage.size() != static_cast<size_t>(width) * height) throw std::invalid_argument("MASK: size does not match");
  std::string out("MASK", 4);
  PutInt32(out, static_cast<uint32_t>(width));
  PutInt32(out, static_cast<uint32_t>(height));
  PutInt32(out, 0);
  PutInt32(out, 0);
  return out + coverage;
}

std::string Pack(const EmbedElement& definition, const std::string& data) {
  const std::string tree = EmbedBinaryXml(definition);
  std::string out;
  // The header takes 12 bytes, so the data starts at 12 + D. Offsets in an index count from the
  // start of the data, which lets the index be written before the definition's packed length is
  // known.
  PutInt32(out, 0);
  PutInt32(out, static_cast<uint32_t>(tree.size()));
  PutInt32(out, static_cast<uint32_t>(data.size()));
  return out + tree + data;
}

}  // namespace stylepack

std::string BuildResourceBuffer(const EmbedElement& styleDefinition) {
  if (styleDefinition.name != "mstyle") throw std::runtime_error("the style definition's root must be \"mstyle\"");
  struct Picture {
    const char* id;
    std::string bytes;
  };
  const std::vector<Picture> pictures = {
      {"panel", stylepack::Tga(32, 32, stylepack::Body(32, 32, 6, 0.92f, 0.78f, false))},
      {"frame", stylepack::Tga(32, 32, stylepack::Body(32, 32, 6, 0.95f, 0.95f, true))},
      {"button", stylepack::Tga(32, 24, stylepack::Body(32, 24, 5, 1.0f, 0.70f, false))},
      {"field", stylepack::Tga(24, 24, stylepack::Body(24, 24, 4, 0.70f, 0.85f, false))},
      {"track", stylepack::Tga(16, 8, stylepack::Body(16, 8, 3.5f, 0.60f, 0.80f, false))},
      {"thumb", stylepack::Tga(12, 18, stylepack::Body(12, 18, 4, 1.0f, 0.75f, false))},
      {"dial", stylepack::Tga(32, 32, stylepack::Body(32, 32, 15.5f, 1.0f, 0.65f, false))},
      {"checkon", stylepack::Mask(13, 13, stylepack::CheckIcon(1))},
      {"checkoff", stylepack::Mask(13, 13, stylepack::CheckIcon(0))},
      {"checkgrayed", stylepack::Mask(13, 13, stylepack::CheckIcon(2))},
  };
  EmbedElement definition(styleDefinition.name);
  definition.attributes = styleDefinition.attributes;
  EmbedElement& index = definition.Add("resources");
  std::string data;
  for (const Picture& picture : pictures) {
    const std::string packed = mimg::Deflate(picture.bytes, 9);
    // The offset is read before the append: if the first picture packs to 500 bytes, the second
    // gets offset 500.
    index.Add("resource")
        .Text("id", picture.id)
        .Int("offset", static_cast<int64_t>(data.size()))
        .Int("size", static_cast<int64_t>(packed.size()))
        .Int("compressed", 1);
    data += packed;
  }
  for (const EmbedElement& child : styleDefinition.children) {
    // An authored index would stand beside the generated one, so it stops the build.
    if (child.name == "resources") throw std::runtime_error("the style's index is made by the generator");
    definition.Add(child);
  }
  const std::string style = stylepack::Pack(definition, data);

  EmbedElement product("product");
  // The style is the whole data block, hence offset 0 and its full size. It carries no
  // "compressed" mark, unlike the pictures, because its bytes go in as they are.
  product.Add("resources").Add("resource").Text("id", "mstyle").Int("offset", 0).Int("size", static_cast<int64_t>(style.size()));
  return stylepack::Pack(product, style);
}
