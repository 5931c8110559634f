/*
 * Turns an open FreeType face into the name and two style flags that identify it, and carries
 * these with the path to and from the attributes of an XML item. Store serves both directions,
 * chosen by the store's mode; SetFace leaves the path alone.
 */
#include "graphics/MFontDescriptor.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

#include "io/MVariant.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"

namespace {
bool EqualsIgnoringCase(const MStringT<60>& text, const char* word) {
  return MStringT<60>::CompareStrings(text, 0, MStringT<60>(word), 0, 2147483647) == 0;
}

// A flag read from an attribute that may be missing.
char ReadFlag(MXmlItem& item, const MStringAndHashT<24>& name) {
  // GetAttribute takes no name: it yields what the HasAttribute call before it found, so the two
  // calls must stay paired.
  if (!item.HasAttribute(name)) return 0;
  return static_cast<char>(item.GetAttribute().GetInt8());
}
}  // namespace

void MFontDescriptor::SetFace(FT_FaceRec_* face) {
  // Checked before any field changes, so a refused face leaves the descriptor as it was.
  if (!face->family_name) throw MException("", "Invalid font family name.", 0);
  m_Face.SetText8(face->family_name, static_cast<int>(std::strlen(face->family_name)));
  if (face->style_name && face->style_name[0] != 0) {
    MStringT<60> style;
    style.SetText8(face->style_name, static_cast<int>(std::strlen(face->style_name)));
    // Only a style equal to one of these words is dropped. "Bold Italic" equals none, so it stays
    // in the name although the flags are set too.
    if (!EqualsIgnoringCase(style, "regular") && !EqualsIgnoringCase(style, "italic") &&
        !EqualsIgnoringCase(style, "bold"))
      m_Face << " " << style;
  }
  m_Italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) ? 1 : 0;
  m_Bold = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 1 : 0;
}

void MFontDescriptor::Store(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    item.SetAttribute("Path", MVariant(m_Path));
    item.SetAttribute("Face", MVariant(m_Face));
    if (m_Italic) item.SetAttribute("I", MVariant(static_cast<int8_t>(1)));
    if (m_Bold) item.SetAttribute("B", MVariant(static_cast<int8_t>(1)));
    return;
  }
  if (item.HasAttribute("Path")) m_Path = item.GetAttribute().GetString();
  if (item.HasAttribute("Face")) m_Face = item.GetAttribute().GetString();
  m_Italic = ReadFlag(item, "I");
  m_Bold = ReadFlag(item, "B");
}
