#pragma once
// Whether two memory streams hold the same bytes: the fuzz targets' check that a stored form
// came back unchanged. An empty stream may hold no buffer at all.
#include <cstddef>
#include <cstring>

#include "io/MStream.h"

inline bool SameBytes(const MMemoryStream& a, const MMemoryStream& b) {
  if (a.m_Size != b.m_Size) return false;
  return a.m_Size == 0 || std::memcmp(a.m_Data, b.m_Data, static_cast<size_t>(a.m_Size)) == 0;
}
