#include "io/MVariant.h"

#include <cstring>

MVariant::MVariant(const void* bytes, long long size) : m_Type(kBuffer) {
  m_Buffer.Allocate(size);
  if (size > 0) std::memcpy(m_Buffer.m_Data, bytes, static_cast<size_t>(size));
}

MVariant::MVariant(const MVariant& other) { *this = other; }

MVariant& MVariant::operator=(const MVariant& other) {
  if (this == &other) return *this;
  m_Type = other.m_Type;
  m_Double = 0;
  m_Integer = 0;
  if (m_Type == kFloat) m_Float = other.m_Float;
  else if (m_Type == kDouble) m_Double = other.m_Double;
  else m_Integer = other.m_Integer;
  m_String = other.m_String;
  m_Buffer.Clear();
  if (other.m_Type == kBuffer) {
    m_Buffer.Allocate(other.m_Buffer.m_Size);
    if (other.m_Buffer.m_Size > 0)
      std::memcpy(m_Buffer.m_Data, other.m_Buffer.m_Data, static_cast<size_t>(other.m_Buffer.m_Size));
  }
  return *this;
}

namespace {
MStringT<60> Base64(const unsigned char* bytes, long long size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  MStringT<60> text;
  text.PrepareToModifyAndResize(static_cast<int>((size + 2) / 3 * 4));
  MChar* out = text.GetWritableUnits();
  int length = 0;
  for (long long i = 0; i < size; i += 3) {
    uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
    if (i + 1 < size) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (i + 2 < size) group |= bytes[i + 2];
    out[length++] = MChar(kDigits[(group >> 18) & 63]);
    out[length++] = MChar(kDigits[(group >> 12) & 63]);
    out[length++] = i + 1 < size ? MChar(kDigits[(group >> 6) & 63]) : MChar('=');
    out[length++] = i + 2 < size ? MChar(kDigits[group & 63]) : MChar('=');
  }
  out[length] = 0;
  text.SetLength(length);
  return text;
}
}  // namespace

MStringT<60> MVariant::GetString() const {
  MStringT<60> text;
  switch (m_Type) {
    case kInt8:
    case kInt16:
    case kInt32:
    case kInt64:
      text.Release();
      text.InitializeInt(m_Integer, 10, 0, MChar(' '));
      break;
    case kFloat:
      text.Release();
      text.InitializeFloat(m_Float, 6);
      break;
    case kDouble:
      text.Release();
      text.InitializeFloat(m_Double, 12);
      break;
    case kString:
      text = m_String;
      break;
    case kBuffer: {
      text = "$";
      MStringT<60> digits = Base64(m_Buffer.m_Data, m_Buffer.m_Size);
      text << digits;
      break;
    }
    case kEmpty:
      break;
  }
  return text;
}
