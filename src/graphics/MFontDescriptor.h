#pragma once
// MFontDescriptor: what names one font face: the file it lives in, its face name and its
// styles. The system font list (MFont::SystemFonts) holds one per usable font file, and
// the per-user font cache stores one "Font" item per file:
//   "Path"  the file's full path (text)
//   "Face"  the face name (text)
//   "I"     8-bit integer 1, only when italic
//   "B"     8-bit integer 1, only when bold
// The face name is the family name, followed by a blank and the style name for every
// style other than regular, italic and bold ("Roboto Light", "DejaVu Serif Bold Italic"),
// so the faces of one family that differ only by the two flags share one name.
//
// Threads: descriptors are made and read on the main thread, where fonts are loaded.
#include "kernel/MString.h"

struct FT_FaceRec_;
class MXmlStore;

class MFontDescriptor {
 public:
  MFontDescriptor() = default;
  MFontDescriptor(const MFontDescriptor&) = default;
  MFontDescriptor& operator=(const MFontDescriptor&) = default;
  // Virtual: font processors derive from descriptors and are deleted through them.
  virtual ~MFontDescriptor() = default;

  // Face name, italic and bold from an open FreeType face (family and style names taken
  // byte by byte); the path stays. Throws MException "Invalid font family name." (code 0)
  // for a face without family name.
  void SetFace(FT_FaceRec_* face);
  // Writes the attributes above on the store's current item, or reads them from it:
  // "Path" and "Face" only when present, "I" and "B" clear the flags when absent. Reading
  // accepts any attribute values (a number given as text is read as its value).
  void Store(MXmlStore& store);

  MStringT<60> m_Path;  // full path of the font file
  MStringT<60> m_Face;  // face name
  char m_Italic = 0;    // the face is italic (or, in a processor, made italic)
  char m_Bold = 0;      // the face is bold (or made bold)
};
