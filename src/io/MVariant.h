#pragma once
// MVariant: the tagged value every XML item and attribute holds: a signed integer of 64,
// 32, 16 or 8 bits, a single or double precision number, a text, or a byte block
// (optionally a zlib stream of the real contents). It converts between the kinds, orders
// two values, and has a compact binary form (one tag character and a little-endian payload)
// that stored settings depend on byte for byte.
//
// Threads: a variant is used by one thread at a time; the pool of buffer headers locks
// itself, so variants may be created and destroyed on any thread.
#include <cstdint>

#include "io/MBuffer.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"

class MStream;
class MStreamWriter;

class MVariant {
 public:
  // The kinds, in the order of the enumeration (the binary form does not store them).
  enum Type : int { kInt64 = 0, kInt32, kInt16, kInt8, kFloat, kDouble, kString, kBuffer };
  // A default or cleared variant is the empty String.
  static constexpr Type kEmpty = kString;

  MVariant() = default;
  MVariant(int8_t value) : m_Type(kInt8) { m_Number.m_Int64 = value; }
  MVariant(bool value) : m_Type(kInt8) { m_Number.m_Int64 = value ? 1 : 0; }
  MVariant(int16_t value) : m_Type(kInt16) { m_Number.m_Int64 = value; }
  MVariant(int32_t value) : m_Type(kInt32) { m_Number.m_Int64 = value; }
  MVariant(long value) : m_Type(kInt64) { m_Number.m_Int64 = value; }
  MVariant(long long value) : m_Type(kInt64) { m_Number.m_Int64 = value; }
  MVariant(float value) : m_Type(kFloat) { m_Number.m_Float = value; }
  MVariant(double value) : m_Type(kDouble) { m_Number.m_Double = value; }
  MVariant(const MStringT<60>& value) : m_Text(value) {}
  MVariant(const MStringT<24>& value) : m_Text(value) {}
  MVariant(const char* value) : m_Text(value) {}
  // A String of the point as "x,y" in plain decimals ("-3,12"), the form window states
  // store positions and sizes in.
  explicit MVariant(const MVector2DT<int>& point);
  // A Buffer holding a copy of the bytes, not compressed.
  MVariant(const void* bytes, long long size);
  // Shares the text, deep-copies a buffer.
  MVariant(const MVariant& other);
  MVariant& operator=(const MVariant& other);
  // Numbers and texts that are constant or inline free nothing: only a heap text's share
  // and a held buffer go.
  ~MVariant() {
    if (m_Buffer) delete m_Buffer;
  }

  Type GetType() const { return m_Type; }
  // One of the integer kinds, Float or Double. A number never holds a text or a buffer, so
  // destroying it frees nothing.
  bool IsNumber() const { return m_Type < kString; }
  // A String with no characters or a Buffer of size 0; numbers are never empty.
  bool IsEmpty() const;
  // Releases text and buffer; the variant becomes the empty String.
  void Clear() {
    m_Text.Release();
    if (m_Buffer) {
      delete m_Buffer;
      m_Buffer = nullptr;
    }
    m_Type = kString;
    m_Number.m_Int64 = 0;
  }

  // ---- Conversions; they never fail ----------------------------------------------------

  // The boolean view of the wider kinds (non-zero, or a magnitude of at least 1e-10, gives
  // 1); an Int8 as it is; a String parsed and cut to 8 bits; a Buffer 0.
  int8_t GetInt8() const;
  // Integers: the low bits. Float, Double: rounded to nearest (ties to even), then the low
  // bits; NaN gives 0. String: "-" and decimal digits, wrapping in the width.
  int16_t GetInt16() const;
  int32_t GetInt32() const;
  // Float and Double are rounded and saturated to the 64-bit range (NaN gives 0).
  int64_t GetInt64() const;
  // Strings read like atof in the "C" locale, a decimal comma accepted.
  float GetFloat() const;
  double GetDouble() const;
  // Integers in decimal, a Float with 6 decimals, a Double with 12 significant digits, a
  // String itself (shared), a Buffer "$" and the Base64 text of its bytes as held.
  MStringT<60> GetString() const;
  // The value as T; for MStringT<60> the text form of GetString.
  template <class T>
  void Get(T& out) const;

  // ---- Buffers -------------------------------------------------------------------------

  // Makes the variant a Buffer holding the bytes, zlib-compressed when compress is set. A
  // size of 0 or less leaves the empty String.
  void SetBuffer(const void* data, long long size, char compress);
  // Writes the variant's bytes to target, at most maxBytes; returns how many. A Buffer is
  // delivered uncompressed. A String is decoded: Base64, or with dollarForm set Base64
  // after a "$" and hexadecimal otherwise; with inflateText set the decoded bytes are
  // inflated when they are a zlib stream and delivered raw when not. Throws "Not a buffer
  // variant." for numbers; damaged compressed buffers throw the zlib stream's errors.
  long long GetBuffer(MStream& target, char inflateText, char dollarForm, long long maxBytes) const;
  // The held buffer (null unless a Buffer) and its compressed flag.
  const MBuffer* GetBufferObject() const { return m_Buffer; }
  bool IsCompressed() const { return m_Type == kBuffer && m_Number.m_Compressed; }

  // A String gets the text appended; any other variant becomes a String of the text.
  void AppendString(const MStringT<60>& text);
  // Negative, 0 or positive as this value orders before, equal to or after other. Numbers
  // of different kinds compare as doubles within 1e-10; a text or buffer on either side
  // compares the texts of both (case-sensitive, accents ignored).
  int Compare(const MVariant& other) const;

  // ---- Binary form ---------------------------------------------------------------------

  // One tag byte and the payload: integers in the narrowest of "1", "2", "4", "8" that
  // holds the value, "f", "d", "s" (8-bit text and a zero byte), "u" (count and UTF-8),
  // "b"/"z" (32-bit size) or "B"/"Z" (64-bit size) for buffers, "z"/"Z" when compressed.
  void Save(MStreamWriter& writer) const;
  // Reads the value at position and returns the position just past it. Outside bytes: any
  // damage throws MException ("Unknown variant type.", "Data range not available.", "Not a
  // terminated string for GetStringLength.", "Invalid buffer GetStringLength call.") and
  // nothing outside the buffer is read.
  long long Load(MBuffer& buffer, long long position);

 private:
  template <class T>
  T ParseInteger() const;
  int64_t RoundedNumber() const;
  // Clear, then the number kind with the value in m_Int64.
  void SetNumber(Type type, int64_t value) {
    Clear();
    m_Type = type;
    m_Number.m_Int64 = value;
  }
  void SetOwnedBuffer(MBuffer&& bytes);

  Type m_Type = kString;
  union Number {
    int64_t m_Int64;
    float m_Float;
    double m_Double;
    char m_Compressed;  // Buffer kind: the bytes are a zlib stream
  } m_Number = {0};
  MStringT<24> m_Text;
  MBuffer* m_Buffer = nullptr;  // owned, from the buffer pool; its memory is always owned
};

template <>
inline void MVariant::Get<MStringT<60>>(MStringT<60>& out) const {
  out = GetString();
}
