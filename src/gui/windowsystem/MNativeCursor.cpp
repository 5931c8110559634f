/*
 * Turns a framework cursor's image into a platform cursor once and keeps the result in the
 * cursor's tag set. Get looks there first and builds a new object only when the tag is missing;
 * the constructor leaves m_Cursor null whenever the image cannot be used.
 */
#include "gui/windowsystem/MNativeCursor.h"

#include <vector>

#include "graphics/MBitmap.h"
#include "styles/MCursor.h"

MNativeCursor::MNativeCursor(MCursor& cursor) {
  const MBitmap* image = cursor.m_Image;
  if (!image || image->IsEmpty()) return;
  // Read as signed, so a stored byte of 255 counts as -1 and is refused. A 64 x 64 image at
  // density 2 with hot spot (9, 9) gives 32 x 32 points and hot spot (4, 4).
  const int d = static_cast<signed char>(image->m_Density);
  if (d < 1) return;
  const int w = image->GetWidth(), h = image->GetHeight();
  // The pixels as bytes R, G, B, A; a palettised image through its palette.
  std::vector<MColor> palettised;
  const MColor* pixels = image->GetColors();
  if (image->IsPalletized()) {
    const MPalette* palette = image->GetPalette();
    const unsigned char* indices = image->GetIndices();
    if (!palette || !indices) return;
    palettised.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (size_t i = 0; i < palettised.size(); ++i) palettised[i] = palette->m_Colors[indices[i]];
    pixels = palettised.data();
  }
  if (!pixels) return;
  m_Cursor = appkit::NewImageCursor(reinterpret_cast<const uint8_t*>(pixels), w, h, w / d, h / d,
                                    cursor.m_HotSpot.x / d, cursor.m_HotSpot.y / d);
}

MNativeCursor::~MNativeCursor() { appkit::ReleaseCursor(m_Cursor); }

const appkit::Cursor* MNativeCursor::Get(MCursor& cursor) {
  // An object whose cursor could not be made stays tagged too, so later calls return its null
  // without another attempt.
  if (auto* made = static_cast<MNativeCursor*>(cursor.m_Tags.Get(kTag))) return made->m_Cursor;
  auto* made = new MNativeCursor(cursor);
  const appkit::Cursor* platform = made->m_Cursor;
  // A full tag set deletes the new object at once.
  if (!cursor.m_Tags.Set(kTag, made, true)) return nullptr;
  return platform;
}
