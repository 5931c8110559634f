#pragma once
// The base style's own pictures, drawn by the generator: the standard icons as coverage
// masks ("MASK") at a 13-pixel and a 26-pixel size, one per icon in the order of the icon
// names up to "stepsequencer", and the sixteen standard cursors as 32-bit TGA images of
// 48 x 48 pixels (drawn at twice the resolution of their 24-unit size) with their hot spots.
// The two drag-and-drop cursors share one picture. Every image is returned uncompressed.
#include <string>
#include <vector>

namespace styleimages {
constexpr int kIconCount = 138;
constexpr int kCursorCount = 16;

// The icon masks for an icon side of size pixels.
std::vector<std::string> Icons(int size);

struct Cursor {
  std::string tga;
  int hotX, hotY;
};
std::vector<Cursor> Cursors();
}  // namespace styleimages
