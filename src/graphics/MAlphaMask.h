#pragma once
// MAlphaMask: an 8-bit coverage image (0 transparent, 255 full) that the drawers paint in a
// colour: standard icons, glyphs and text renderings. What is here so far: the coverage
// block, creating it and resampling it to another size.
//
// Threads: a mask is used by one thread at a time.
#include <cstdint>

#include "graphics/MBitmap.h"

class MAlphaMask : public MBaseBitmap {
 public:
  MAlphaMask() = default;
  // Throws as Create.
  explicit MAlphaMask(MVector2DT<int> size) { Create(size); }
  ~MAlphaMask() override;

  // Zero coverage of size, clip the whole mask, marked modified; a side below 1 leaves the
  // mask empty. Throws MException "Out of memory." when width x height exceeds a signed
  // 32-bit integer (the mask then empty).
  void Create(const MVector2DT<int>& size);
  // Deletes texture and coverage; the mask becomes empty.
  void Clear();
  // This mask becomes source resampled to size by nearest neighbour. Throws as Create.
  void CreateScaled(const MAlphaMask& source, const MVector2DT<int>& size);

  // The coverage at (x, y); the caller keeps inside the mask.
  uint8_t GetValue(int x, int y) const { return m_Pixels[static_cast<long long>(y) * m_Width + x]; }

  uint8_t* m_Pixels = nullptr;  // owned (new[]), width x height bytes; null while empty
};
