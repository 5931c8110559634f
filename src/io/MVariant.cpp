/*
 * Holds one value at a time, as an integer, a float, a double, text or a byte block, and converts
 * it when it is read as something else. m_Type says which field counts: numbers live in m_Number
 * (every integer width in m_Int64), text in m_Text, and bytes in the owned m_Buffer, with
 * m_Number.m_Compressed telling whether those bytes are zlib data. Readers switch on m_Type and
 * leave the stored value as it is. Save writes one tag byte and a payload through a stream writer;
 * Load takes the same form from a memory buffer and returns the position behind it, so that values
 * can follow one another.
 */
#include "io/MVariant.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "io/MEncoding.h"
#include "io/MStream.h"
#include "io/MZLibStream.h"
#include "kernel/MException.h"
#include "kernel/MStringFormatter.h"

namespace {
constexpr long long kChunk = 65536;

// Copies up to maxBytes from source to target in chunks; stops at a short chunk.
long long DeliverInChunks(MStream& source, MStream& target, long long maxBytes) {
  // The chunk is on the heap, since 64 KiB is a lot for a stack frame.
  std::vector<unsigned char> chunk(static_cast<size_t>(kChunk));
  long long delivered = 0;
  while (delivered < maxBytes) {
    // The last request is cut to what is still allowed: with maxBytes 100000 the reads ask for
    // 65536 and then 34464 bytes.
    long long want = std::min(kChunk, maxBytes - delivered);
    long long got = source.Read(chunk.data(), want);
    if (got > 0) {
      target.Write(chunk.data(), got);
      delivered += got;
    }
    // A read comes short only at the end of the data, so no further read is tried. Source data of
    // exactly 65536 bytes fills the first chunk, and the next read, giving 0, ends the loop.
    if (got < want || got < kChunk) break;
  }
  return delivered;
}

// Copies through memcpy because p follows a one-byte tag and may not be aligned for T. The caller
// must have checked that sizeof(T) bytes are there.
template <class T>
T Load1(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);  // the binary form is little-endian, as we are
  return value;
}

[[noreturn]] void ThrowRange() { throw MException("", "Data range not available.", 0); }

// Decides between the two stored text forms: character codes up to 255 fit one byte each, while a
// single code such as 1046 sends the whole text to UTF-8.
bool Is8BitText(const MStringT<24>& text) {
  for (int i = 0; i < text.GetLength(); ++i)
    if (text[i] >= 256) return false;
  return true;
}
}  // namespace

// The precision of the pattern has no effect on integers.
MVariant::MVariant(const MVector2DT<int>& point)
    : m_Text(MStringT<60>::Format("{0.6},{1.6}").arg(static_cast<long long>(point.x)).arg(static_cast<long long>(point.y)).GetString()) {}

MVariant::MVariant(const void* bytes, long long size) : m_Type(kBuffer) {
  MBuffer copy;
  copy.Allocate(size);
  if (size > 0) std::memcpy(copy.m_Data, bytes, static_cast<size_t>(size));
  SetOwnedBuffer(std::move(copy));
}

MVariant::MVariant(const MVariant& other) { *this = other; }

MVariant& MVariant::operator=(const MVariant& other) {
  // Without this test, Clear would wipe the source of a self-assignment before it is copied.
  if (this == &other) return *this;
  Clear();
  m_Type = other.m_Type;
  // Copied whole for every type, because for a buffer it carries the compressed flag.
  m_Number = other.m_Number;
  if (m_Type == kString) m_Text = other.m_Text;
  if (m_Type == kBuffer && other.m_Buffer) SetOwnedBuffer(MBuffer(*other.m_Buffer));
  return *this;
}

// Takes over the bytes but leaves m_Type and the compressed flag to the caller. The new holder is
// allocated before the old one is deleted, so a failed allocation leaves the old buffer in place.
void MVariant::SetOwnedBuffer(MBuffer&& bytes) {
  MBuffer* held = new MBuffer(std::move(bytes));
  delete m_Buffer;
  m_Buffer = held;
}

// A number is never empty, not even zero; only text and buffers can be.
bool MVariant::IsEmpty() const {
  if (m_Type == kString) return m_Text.IsEmpty();
  if (m_Type == kBuffer) return !m_Buffer || m_Buffer->m_Size == 0;
  return false;
}

// ---- Conversions --------------------------------------------------------------------------

template <class T>
T MVariant::ParseInteger() const {
  using U = std::make_unsigned_t<T>;
  // Reads an optional minus and then digits up to the first other character, so "12abc" gives 12,
  // and text without leading digits, a leading blank or a plus sign gives 0.
  int length = m_Text.GetLength();
  int i = 0;
  bool negative = length > 0 && m_Text[0] == '-';
  if (negative) i = 1;
  U value = 0;  // wraps in the getter's width
  for (; i < length; ++i) {
    unsigned c = m_Text[i];
    if (c < '0' || c > '9') break;
    // Overflow wraps instead of failing: for int8_t, "300" runs through 3 and 30 to 300 - 256 =
    // 44. The unsigned type keeps this wrapping defined.
    value = static_cast<U>(value * 10u + (c - '0'));
  }
  // Negation stays unsigned too, so the lowest value of T can be parsed: "-128" as int8_t holds
  // 128, and 0 - 128 wraps to 128 again, which is -128 when signed.
  if (negative) value = static_cast<U>(0u - value);
  return static_cast<T>(value);
}

// Gives the nearest integer, with halves going to the even neighbour in the default rounding mode
// (2.5 gives 2, 3.5 gives 4). NaN gives 0, and values outside the 64-bit range stop at its ends.
int64_t MVariant::RoundedNumber() const {
  double value = m_Type == kFloat ? static_cast<double>(m_Number.m_Float) : m_Number.m_Double;
  if (std::isnan(value)) return 0;
  // 2^63 is the first double beyond the range; converting it would be undefined.
  if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  // The comparison is strict because -2^63 itself is a valid int64_t and exact as a double.
  if (value < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(std::nearbyint(value));
}

// Unlike the wider getters, this one treats other numeric types as a truth value: a kInt32 of 300
// gives 1, and so does a double of 0.5, which GetInt16 would round to 0. Only a kInt8 and text
// keep their number.
int8_t MVariant::GetInt8() const {
  switch (m_Type) {
    case kInt8: return static_cast<int8_t>(m_Number.m_Int64);
    case kInt64:
    case kInt32:
    case kInt16: return m_Number.m_Int64 != 0 ? 1 : 0;
    case kFloat: return std::fabs(m_Number.m_Float) >= 1e-10 ? 1 : 0;
    case kDouble: return std::fabs(m_Number.m_Double) >= 1e-10 ? 1 : 0;
    case kString: return ParseInteger<int8_t>();
    case kBuffer: return 0;
  }
  return 0;
}

int16_t MVariant::GetInt16() const {
  switch (m_Type) {
    case kInt64:
    case kInt32:
    case kInt16:
    // A wider value keeps its low 16 bits: 70000 gives 70000 - 65536 = 4464.
    case kInt8: return static_cast<int16_t>(m_Number.m_Int64);
    case kFloat:
    case kDouble: return static_cast<int16_t>(RoundedNumber());
    case kString: return ParseInteger<int16_t>();
    case kBuffer: return 0;
  }
  return 0;
}

int32_t MVariant::GetInt32() const {
  switch (m_Type) {
    case kInt64:
    case kInt32:
    case kInt16:
    case kInt8: return static_cast<int32_t>(m_Number.m_Int64);
    case kFloat:
    case kDouble: return static_cast<int32_t>(RoundedNumber());
    case kString: return ParseInteger<int32_t>();
    case kBuffer: return 0;
  }
  return 0;
}

int64_t MVariant::GetInt64() const {
  switch (m_Type) {
    case kInt64:
    case kInt32:
    case kInt16:
    case kInt8: return m_Number.m_Int64;
    case kFloat:
    case kDouble: return RoundedNumber();
    case kString: return ParseInteger<int64_t>();
    case kBuffer: return 0;
  }
  return 0;
}

double MVariant::GetDouble() const {
  switch (m_Type) {
    case kInt64:
    case kInt32:
    case kInt16:
    case kInt8: return static_cast<double>(m_Number.m_Int64);
    case kFloat: return m_Number.m_Float;
    case kDouble: return m_Number.m_Double;
    case kString: return m_Text.GetDouble();
    case kBuffer: return 0;
  }
  return 0;
}

float MVariant::GetFloat() const {
  // A stored float is returned directly; everything else goes through double and is then narrowed,
  // so large integers lose low digits.
  if (m_Type == kFloat) return m_Number.m_Float;
  return static_cast<float>(GetDouble());
}

MStringT<60> MVariant::GetString() const {
  MStringT<60> text;
  switch (m_Type) {
    case kInt64:
    case kInt32:
    case kInt16:
    case kInt8:
      text.Release();
      text.InitializeInt(m_Number.m_Int64, 10, 0, MChar(' '));
      break;
    case kFloat:
      text.Release();
      text.InitializeFloat(m_Number.m_Float, 6);
      break;
    case kDouble:
      text.Release();
      text.InitializeFloat(m_Number.m_Double, 12);
      break;
    case kString:
      text = m_Text;
      break;
    case kBuffer: {
      MMemoryStream stream;
      if (m_Buffer && m_Buffer->m_Size > 0) stream.Attach(*m_Buffer);
      // The leading "$" marks the text as Base64, so GetBuffer can decode it again in either form;
      // the bytes 1, 2, 3 give "$AQID". Compressed bytes are encoded as stored, without inflating
      // them, and the text does not carry the flag.
      text = stream.GetBASE64String(1, 1);
      break;
    }
  }
  return text;
}

// ---- Buffers ------------------------------------------------------------------------------

void MVariant::SetBuffer(const void* data, long long size, char compress) {
  Clear();
  // With nothing to store, the variant stays as Clear left it and does not become a kBuffer.
  if (size <= 0) return;
  MMemoryStream stream;
  if (compress) {
    MZLibStream zlib;
    zlib.Reset(&stream, 1, 100);
    zlib.Write(data, size);
    // The compressor must be finalized and closed before the memory is taken from the stream
    // below, or the end of the compressed data would be missing.
    zlib.Finalize();
    zlib.Close();
  } else {
    stream.Write(data, size);
  }
  SetOwnedBuffer(stream.GetMBufferAndDetach());
  m_Type = kBuffer;
  // The whole number field is zeroed before the flag is set, so nothing of an earlier number
  // remains beside it.
  m_Number.m_Int64 = 0;
  m_Number.m_Compressed = compress ? 1 : 0;
}

// Delivers the plain bytes to target and returns how many. maxBytes counts delivered bytes, so for
// compressed data it limits the inflated size, not the stored one.
long long MVariant::GetBuffer(MStream& target, char inflateText, char dollarForm, long long maxBytes) const {
  if (m_Type != kString && m_Type != kBuffer) throw MException("", "Not a buffer variant.", 0);
  if (maxBytes <= 0) return 0;
  if (m_Type == kBuffer) {
    if (!m_Buffer || m_Buffer->m_Size == 0) return 0;
    MMemoryStream source;
    source.Attach(*m_Buffer);
    if (!m_Number.m_Compressed) {
      long long n = std::min(m_Buffer->m_Size, maxBytes);
      target.Write(m_Buffer->m_Data, n);
      return n;
    }
    MZLibStream zlib;
    zlib.Reset(&source, 0, 100);
    return DeliverInChunks(zlib, target, maxBytes);
  }
  MMemoryStream decoded;
  decoded.WriteBinarizedBASE64String(MStringT<60>(m_Text), dollarForm);
  // Decoding leaves the position at the end of the written bytes, so reading needs a rewind.
  decoded.Seek(0, MStream::kSeekFromBeginning);
  if (inflateText) {
    // Inflating goes to memory first: if the data fails halfway, target has received nothing yet
    // and the fallback below can still deliver the decoded bytes from their start.
    MMemoryStream inflated;
    bool isZlib = true;
    try {
      MZLibStream zlib;
      zlib.Reset(&decoded, 0, 100);
      DeliverInChunks(zlib, inflated, maxBytes);
    } catch (MException&) {
      isZlib = false;  // not a zlib stream: the decoded bytes are the data
    }
    if (isZlib) {
      inflated.Seek(0, MStream::kSeekFromBeginning);
      return inflated.CopyTo(target, inflated.GetSize());
    }
    // The failed attempt has already consumed part of the decoded bytes.
    decoded.Seek(0, MStream::kSeekFromBeginning);
  }
  return DeliverInChunks(decoded, target, maxBytes);
}

void MVariant::AppendString(const MStringT<60>& text) {
  // A number or buffer is dropped, not converted: appending "a" to 5 gives "a". The append relies
  // on Clear leaving an empty text variant, as do the text cases of Load.
  if (m_Type != kString) Clear();
  m_Text << text;
}

int MVariant::Compare(const MVariant& other) const {
  // The tolerance is absolute, so two values closer than 1e-10 count as equal however small they
  // are.
  auto byTolerance = [](double d) { return d < -1e-10 ? -1 : (d > 1e-10 ? 1 : 0); };
  if (m_Type == other.m_Type) {
    switch (m_Type) {
      case kInt64:
      case kInt32:
      case kInt16:
      case kInt8: {
        int64_t a = m_Number.m_Int64, b = other.m_Number.m_Int64;
        return a < b ? -1 : (a > b ? 1 : 0);
      }
      case kFloat: return byTolerance(static_cast<double>(m_Number.m_Float - other.m_Number.m_Float));
      case kDouble: return byTolerance(m_Number.m_Double - other.m_Number.m_Double);
      case kString: {
        // One more than the longer length, so the count cuts off neither text.
        int count = std::max(m_Text.GetLength(), other.m_Text.GetLength()) + 1;
        return MStringT<24>::CompareStringsCS(m_Text, 0, other.m_Text, 0, count);
      }
      case kBuffer: {
        long long a = m_Buffer ? m_Buffer->m_Size : 0, b = other.m_Buffer ? other.m_Buffer->m_Size : 0;
        // Buffers are ordered by size first and by content only when the sizes match. Compressed
        // buffers are compared by their stored bytes.
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) return 0;
        // Only the sign of the result has a meaning here; memcmp need not return -1 or 1.
        return std::memcmp(m_Buffer->m_Data, other.m_Buffer->m_Data, static_cast<size_t>(a));
      }
    }
  }
  // When the types differ and one side is text or a buffer, both are compared as text; two
  // different numeric types are compared as doubles further down, where integers beyond 2^53 are
  // no longer exact.
  if (m_Type == kString || m_Type == kBuffer || other.m_Type == kString || other.m_Type == kBuffer) {
    MStringT<60> a = GetString(), b = other.GetString();
    int count = std::max(a.GetLength(), b.GetLength()) + 1;
    return MStringT<60>::CompareStringsCS(a, 0, b, 0, count);
  }
  return byTolerance(GetDouble() - other.GetDouble());
}

// ---- Binary form --------------------------------------------------------------------------

void MVariant::Save(MStreamWriter& writer) const {
  switch (m_Type) {
    case kInt64:
    case kInt32:
    case kInt16:
    case kInt8: {
      int64_t value = m_Number.m_Int64;
      // The value, not m_Type, picks the width: 300 is stored as '2', 44, 1. A kInt32 holding 5 is
      // therefore written with tag '1' and comes back from Load as kInt8.
      if (value >= INT8_MIN && value <= INT8_MAX) {
        int8_t v = static_cast<int8_t>(value);
        writer.PutByte('1');
        writer.Put(&v, 1);
      } else if (value >= INT16_MIN && value <= INT16_MAX) {
        int16_t v = static_cast<int16_t>(value);
        writer.PutByte('2');
        writer.Put(&v, 2);
      } else if (value >= INT32_MIN && value <= INT32_MAX) {
        int32_t v = static_cast<int32_t>(value);
        writer.PutByte('4');
        writer.Put(&v, 4);
      } else {
        writer.PutByte('8');
        writer.Put(&value, 8);
      }
      break;
    }
    case kFloat:
      writer.PutByte('f');
      writer.Put(&m_Number.m_Float, 4);
      break;
    case kDouble:
      writer.PutByte('d');
      writer.Put(&m_Number.m_Double, 8);
      break;
    case kString:
      if (Is8BitText(m_Text)) {
        writer.PutByte('s');
        for (int i = 0; i < m_Text.GetLength(); ++i) writer.PutByte(static_cast<unsigned char>(m_Text[i]));
        // The 8-bit form has no length field; this zero is how Load finds the end.
        writer.PutByte(0);
      } else {
        MBuffer utf8 = MEncoding::GetCodec("utf8")->Encode(MStringT<60>(m_Text), 0);
        // The length counts UTF-8 bytes, not characters, and no zero follows the text.
        int32_t count = static_cast<int32_t>(utf8.m_Size);
        writer.PutByte('u');
        writer.Put(&count, 4);
        writer.PutBlock(utf8.m_Data, utf8.m_Size);
      }
      break;
    case kBuffer: {
      long long size = m_Buffer ? m_Buffer->m_Size : 0;
      bool compressed = m_Number.m_Compressed != 0;
      // Lower-case tags have a 4-byte size and upper-case ones an 8-byte size; the letter also
      // carries the compressed flag. Load derives both from the tag, so the two methods must
      // change together.
      if (size <= INT32_MAX) {
        int32_t size32 = static_cast<int32_t>(size);
        writer.PutByte(compressed ? 'z' : 'b');
        writer.Put(&size32, 4);
      } else {
        writer.PutByte(compressed ? 'Z' : 'B');
        writer.Put(&size, 8);
      }
      if (size > 0) writer.PutBlock(m_Buffer->m_Data, size);
      break;
    }
  }
}

// Reads the value at position and returns the position after it: tag '2' at 10 has its payload at
// 11 and gives 13. Each number case checks its length before changing the variant, so data that
// ends too early leaves the old value.
long long MVariant::Load(MBuffer& buffer, long long position) {
  const long long end = buffer.m_Size;
  if (position < 0 || position >= end) ThrowRange();
  const unsigned char tag = buffer.m_Data[position];
  const long long payload = position + 1;
  const long long left = end - payload;
  const unsigned char* p = buffer.m_Data + payload;
  // Numbers, the common values of stored settings, straight from their bytes.
  switch (tag) {
    case '1':
      if (left < 1) ThrowRange();
      SetNumber(kInt8, static_cast<int8_t>(p[0]));
      return payload + 1;
    case '2':
      if (left < 2) ThrowRange();
      SetNumber(kInt16, Load1<int16_t>(p));
      return payload + 2;
    case '4':
      if (left < 4) ThrowRange();
      SetNumber(kInt32, Load1<int32_t>(p));
      return payload + 4;
    case '8':
      if (left < 8) ThrowRange();
      SetNumber(kInt64, Load1<int64_t>(p));
      return payload + 8;
    case 'f':
      if (left < 4) ThrowRange();
      // Sets the type first with a zero number; the real value is then put into the float field.
      SetNumber(kFloat, 0);
      m_Number.m_Float = Load1<float>(p);
      return payload + 4;
    case 'd':
      if (left < 8) ThrowRange();
      SetNumber(kDouble, 0);
      m_Number.m_Double = Load1<double>(p);
      return payload + 8;
    case 's': {
      long long length = buffer.GetStringLength(payload);
      Clear();
      m_Text.SetText8(reinterpret_cast<const char*>(buffer.m_Data + payload), static_cast<int>(length));
      // The extra 1 steps over the terminating zero.
      return payload + length + 1;
    }
    case 'u': {
      buffer.EnsureAvailable(payload, 4);
      long long count = Load1<int32_t>(buffer.m_Data + payload);
      buffer.EnsureAvailable(payload + 4, count);
      MBuffer bytes;
      bytes.Attach(buffer.m_Data + payload + 4, count);
      // Decoded completely before Clear, so an exception from the codec leaves the old value in
      // place.
      MStringT<60> text = MEncoding::GetCodec("utf8")->Decode(bytes);
      Clear();
      m_Text = text;
      return payload + 4 + count;
    }
    case 'b':
    case 'z':
    case 'B':
    case 'Z': {
      int field = (tag == 'b' || tag == 'z') ? 4 : 8;
      buffer.EnsureAvailable(payload, field);
      long long size = field == 4 ? Load1<int32_t>(buffer.m_Data + payload) : Load1<int64_t>(buffer.m_Data + payload);
      buffer.EnsureAvailable(payload + field, size);
      // The bytes are copied into memory of the variant's own, so the source buffer need not
      // outlive it, and Clear runs only once the copy is complete.
      MBuffer bytes;
      bytes.Allocate(size);
      if (size > 0) std::memcpy(bytes.m_Data, buffer.m_Data + payload + field, static_cast<size_t>(size));
      Clear();
      SetOwnedBuffer(std::move(bytes));
      m_Type = kBuffer;
      m_Number.m_Compressed = (tag == 'z' || tag == 'Z') ? 1 : 0;
      return payload + field + size;
    }
    default: throw MException("", "Unknown variant type.", 0);
  }
}
