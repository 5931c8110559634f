#pragma once
// MVariant: one value of several kinds (integers of every width, floats, doubles, texts,
// byte buffers) as settings, attributes and parameters store them. This holds the kinds
// and their text form; comparisons and the other conversions join as their users come.
#include <cstdint>

#include "io/MBuffer.h"
#include "kernel/MString.h"

class MVariant {
 public:
  enum Type : int { kEmpty = 0, kInt8, kInt16, kInt32, kInt64, kFloat, kDouble, kString, kBuffer };

  MVariant() = default;
  MVariant(int8_t value) : m_Type(kInt8), m_Integer(value) {}
  MVariant(int16_t value) : m_Type(kInt16), m_Integer(value) {}
  MVariant(int32_t value) : m_Type(kInt32), m_Integer(value) {}
  MVariant(int64_t value) : m_Type(kInt64), m_Integer(value) {}
  MVariant(float value) : m_Type(kFloat), m_Float(value) {}
  MVariant(double value) : m_Type(kDouble), m_Double(value) {}
  MVariant(const MStringT<60>& value) : m_Type(kString), m_String(value) {}
  // Copies the bytes.
  MVariant(const void* bytes, long long size);
  MVariant(const MVariant& other);
  MVariant& operator=(const MVariant& other);
  ~MVariant() = default;

  Type GetType() const { return m_Type; }

  // [any-thread] The value as text: integers in decimal, a float with 6 decimals, a double
  // with 12 significant digits, a text unchanged (shared), a buffer as "$" and the Base64
  // text of its bytes, an empty variant the empty text. Does not throw except on lack of
  // memory.
  MStringT<60> GetString() const;

 private:
  Type m_Type = kEmpty;
  union {
    long long m_Integer = 0;
    float m_Float;
    double m_Double;
  };
  MStringT<60> m_String;
  MBuffer m_Buffer;
};
