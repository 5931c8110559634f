#pragma once
// The product's resource buffer: a resource pack whose only resource, "mstyle", is the
// product's GUI style pack, stored uncompressed at offset 0 so that the window module can
// load it in place. The style pack holds the authored style definition (root "mstyle") with
// the index of the style's own pictures added, and the pictures: nine-sliced parts as
// 32-bit TGA and the check-box icons as "MASK" coverage masks, each a zlib stream.
//
// Pack layout (little-endian): a reserved 0, the definition's length D and the data's
// length N (32-bit each), D bytes of definition (compressed binary XML), N bytes of data.
#include <string>

#include "EmbedTree.h"

std::string BuildResourceBuffer(const EmbedElement& styleDefinition);

namespace stylepack {
// One 32-bit TGA, rows top first (descriptor 0x28), of RGBA pixels.
std::string Tga(int width, int height, const std::string& rgba);
// One coverage mask: "MASK", width, height, two zero words, one byte per pixel.
std::string Mask(int width, int height, const std::string& coverage);
// The pack bytes of a definition and its data.
std::string Pack(const EmbedElement& definition, const std::string& data);
}  // namespace stylepack
