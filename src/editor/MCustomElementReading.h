#pragma once
// MCustomElementReading: the small readers every skinnable control's loader shares.
//
// Threads: [main-thread], as the loaders.
#include "graphics/MBitmapRepository.h"
#include "graphics/MColorizationSettings.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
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

// The colourisation settings element holds (its "colorize..." keys); null: the defaults.
inline MColorizationSettings ReadColorization(MXmlItem* element) {
  MColorizationSettings colours;
  MXmlStore store(0, element);
  colours.Store(store);
  return colours;
}

// Empties set, then loads into it, colourised, the repository's picture that the element's
// attribute name names (nothing when it is absent).
inline void LoadPicture(MBitmapSet& set, MXmlItem& element, const char* name, MBitmapRepository* repository,
                        const MColorizationSettings& colours) {
  const MStringT<60> none;
  set.Clear();
  set.LoadGlobal(element.GetAttribute(Key(name), none), repository, colours, none);
}

}  // namespace MCustomElementReading
