#pragma once
// MCustomElementReading: the small readers every skinnable control's loader shares.
//
// Threads: [main-thread], as the loaders.
#include "graphics/MBitmapRepository.h"
#include "io/MXmlItem.h"
#include "kernel/MString.h"

namespace MCustomElementReading {

// The attribute key of name.
inline MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(MStringT<60>(name)); }

// The size of a set's largest picture (its last member); (0, 0) for an empty set.
inline MVector2DT<int> PictureSize(const MBitmapSet& set) {
  const int count = set.GetCount();
  if (count == 0) return {0, 0};
  const MBitmap& picture = set.GetMember(count - 1)->m_Bitmap;
  return {picture.m_Width, picture.m_Height};
}

// The element's attribute name as a 32-bit number; fallback when it is absent.
inline int ReadInt(MXmlItem& element, const char* name, int fallback) {
  return element.HasAttribute(Key(name)) ? element.GetAttribute().GetInt32() : fallback;
}

}  // namespace MCustomElementReading
