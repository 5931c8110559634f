#include "io/MEncoding.h"

#include <vector>

namespace MEncoding {

MStringT<60> UTF8Codec::Decode(const MBuffer& buffer) {
  const unsigned char* bytes = buffer.m_Data;
  long long size = bytes ? buffer.m_Size : 0;
  std::vector<MChar> units;
  units.reserve(static_cast<size_t>(size > 0 ? size : 0));
  long long i = 0;
  while (i < size) {
    unsigned b = bytes[i];
    if (b == 0) break;
    if (b < 0x80) {
      units.push_back(MChar(static_cast<unsigned short>(b)));
      ++i;
      continue;
    }
    int following;
    uint32_t code;
    if (b < 0xC0 || b >= 0xF8) {  // stray continuation byte, or no UTF-8 lead byte
      ++i;
      continue;
    } else if (b < 0xE0) {
      following = 1;
      code = b & 0x1F;
    } else if (b < 0xF0) {
      following = 2;
      code = b & 0x0F;
    } else {
      following = 3;
      code = b & 0x07;
    }
    ++i;
    bool broken = false;
    for (int k = 0; k < following; ++k, ++i) {
      if (i >= size || (bytes[i] & 0xC0) != 0x80) {
        broken = true;
        break;
      }
      code = (code << 6) | (bytes[i] & 0x3F);
    }
    if (broken) {
      // The byte that broke the sequence is read again as the start of a character.
      units.push_back(MChar(1));
      continue;
    }
    if (code == 0xFEFF) continue;
    if (code > 0xFFFF) {
      uint32_t offset = code - 0x10000;
      units.push_back(MChar(static_cast<unsigned short>(0xD800 + ((offset >> 10) & 0x3FF))));
      units.push_back(MChar(static_cast<unsigned short>(0xDC00 + (offset & 0x3FF))));
    } else {
      units.push_back(MChar(static_cast<unsigned short>(code)));
    }
  }
  MStringT<60> text;
  text.SetUnits(units.data(), static_cast<int>(units.size()));
  return text;
}

namespace {
// Visits the bytes of the encoding one at a time, so sizing and writing share one walk.
template <class Sink>
void EncodeUnits(MTextView text, Sink&& put) {
  for (int i = 0; i < text.m_Length; ++i) {
    unsigned u = text[i];
    if (u < 0x80) {
      put(u);
    } else if (u < 0x800) {
      put(0xC0 | (u >> 6));
      put(0x80 | (u & 0x3F));
    } else if (u < 0xD800 || u > 0xDFFF) {
      put(0xE0 | (u >> 12));
      put(0x80 | ((u >> 6) & 0x3F));
      put(0x80 | (u & 0x3F));
    } else if (u <= 0xDBFF && i + 1 < text.m_Length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      uint32_t code = 0x10000 + (((u - 0xD800) << 10) | (text[i + 1] - 0xDC00u));
      ++i;
      if (code >= 0x10FE01 && code <= 0x10FEFF) {
        // Private-use code points that carry one raw byte each.
        put(code & 0xFF);
      } else {
        put(0xF0 | (code >> 18));
        put(0x80 | ((code >> 12) & 0x3F));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
      }
    }
    // A lone surrogate is left out.
  }
}
}  // namespace

MBuffer UTF8Codec::Encode(const MStringT<60>& text, char terminate) {
  MTextView view = text.GetView();
  long long size = 0;
  EncodeUnits(view, [&size](unsigned) { ++size; });
  MBuffer buffer;
  buffer.Allocate(size + (terminate ? 1 : 0));
  unsigned char* out = buffer.m_Data;
  EncodeUnits(view, [&out](unsigned byte) { *out++ = static_cast<unsigned char>(byte); });
  if (terminate) *out = 0;
  return buffer;
}

}  // namespace MEncoding
