#pragma once
// MEncoding: text codecs between strings and byte buffers. Here the UTF-8 codec, which
// every conversion of a string to and from the operating system, files and hosts uses.
#include "io/MBuffer.h"
#include "kernel/MString.h"

namespace MEncoding {

class UTF8Codec {
 public:
  // [any-thread] Decodes the buffer's bytes up to its count or a zero byte where a new
  // character would begin. Never throws on bad input: a sequence broken off by a byte
  // that is not a continuation byte (or by the end) gives U+0001 in its place; stray
  // continuation bytes and the bytes F8 to FF are skipped; every U+FEFF is dropped; code
  // points above U+FFFF become surrogate pairs.
  static MStringT<60> Decode(const MBuffer& buffer);
  // [any-thread] A new owned buffer of exactly the UTF-8 bytes, plus a zero byte when
  // terminate is non-zero. Surrogate pairs become 4-byte sequences (the pairs of U+10FE01
  // to U+10FEFF the one byte of the code point's low 8 bits); lone surrogates are left out.
  static MBuffer Encode(const MStringT<60>& text, char terminate);
};

}  // namespace MEncoding
