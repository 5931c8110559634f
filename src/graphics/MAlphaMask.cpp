#include "graphics/MAlphaMask.h"

#include <climits>
#include <cstring>
#include <new>

#include "kernel/MException.h"

MAlphaMask::~MAlphaMask() { Clear(); }

void MAlphaMask::Clear() {
  DeleteTexture();
  delete[] m_Pixels;
  m_Pixels = nullptr;
  SetEmptyShape();
}

void MAlphaMask::Create(const MVector2DT<int>& size) {
  Clear();
  if (size.x < 1 || size.y < 1) return;
  const long long bytes = static_cast<long long>(size.x) * size.y;
  if (bytes > INT32_MAX) throw MException("", MStringT<60>("Out of memory."), 0);
  m_Pixels = new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
  if (!m_Pixels) throw MException("", MStringT<60>("Out of memory."), 0);
  std::memset(m_Pixels, 0, static_cast<size_t>(bytes));
  m_Width = size.x;
  m_Height = size.y;
  ResetClipRect();
  SetModified();
}

void MAlphaMask::CreateScaled(const MAlphaMask& source, const MVector2DT<int>& size) {
  Create(source.m_Pixels ? size : MVector2DT<int>());
  for (int y = 0; y < m_Height; ++y) {
    const int sy = static_cast<int>(static_cast<long long>(y) * source.m_Height / m_Height);
    for (int x = 0; x < m_Width; ++x) {
      const int sx = static_cast<int>(static_cast<long long>(x) * source.m_Width / m_Width);
      m_Pixels[static_cast<long long>(y) * m_Width + x] = source.GetValue(sx, sy);
    }
  }
}
