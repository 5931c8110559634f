/*
 * Turns font names and styles into rendered glyphs and text measures on top of FreeType. A request
 * passes from MFont::Load through the sorted list of system fonts to a processor, which opens the
 * face, fakes missing styles, sets the size and then renders glyphs one at a time on first use.
 * Processors made from system fonts are shared between fonts by reference count, while one loaded
 * from a stream belongs to a single font. Init must come before any loading, and the Close that
 * matches the first Init drops the fonts and shared processors before it ends the library.
 */
#include "graphics/MFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "graphics/MAlphaMask.h"
#include "graphics/MRenderingDrawer.h"
#include "io/MBuffer.h"
#include "io/MFile.h"
#include "io/MFileStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "kernel/MModule.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringFormatter.h"
#include "kernel/MStringList.h"

FT_LibraryRec_* MFont::Library = nullptr;
// Counts Init calls not yet matched by Close; the library exists while this is above zero.
int32_t MFont::Initialized = 0;
MList<MFontDescriptor> MFont::SystemFonts;
// Set before the first scan starts, so lookups do not repeat a scan that found nothing or ended
// early. Close resets it.
char MFont::SystemFontsScanned = 0;
// Goes up each time the library really starts. A processor remembers the value under which its
// face was opened, so CloseFace can tell a live face from one that belonged to a library ended
// since, even when a new library is running.
uint32_t MFont::LibraryGeneration = 0;

namespace {
// The largest int, passed as the length so that comparisons cover the texts to their ends.
constexpr int kWholeText = 2147483647;
constexpr const char* kCacheFileName = "SystemFonts11all.cache";
constexpr const char* kCacheRootName = "MSystemFontCacheAll";
// The single-precision value of 0.9: each refused size is tried again this much smaller.
constexpr double kShrink = 0.8999999761581421;
// FreeType matrix values are 16.16 fixed point: 0x10000 is 1.0, 0x14000 is 1.25 and 0x4000 is
// 0.25.
constexpr FT_Fixed kOne = 0x10000;
constexpr FT_Fixed kWidened = 0x14000;  // 1.25
constexpr FT_Fixed kSlant = 0x4000;     // 0.25

int CompareTexts(const MStringT<60>& lhs, const MStringT<60>& rhs) {
  return MStringT<60>::CompareStrings(lhs, 0, rhs, 0, kWholeText);
}

// Style flags are chars used as truth values, so 1 and 2 count as the same style here.
bool SameTruth(char a, char b) { return (a != 0) == (b != 0); }

// A size converted toward zero, kept within what FreeType's 32-bit fields can take, so
// that absurd sizes from a style stay defined behaviour.
long Truncate(double value) {
  // NaN fails both range tests below, and converting it to an integer would be undefined.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return 2147483647L;
  if (value <= -2147483647.0) return -2147483647L;
  return static_cast<long>(value);
}

// The folders scanned when the company's "Fonts" folder holds no font: the system's, then
// the user's (MFile::SystemPath::GetFontFolders).
MStringList SystemFontFolders() {
  MStringList folders;
  MFile::SystemPath::GetFontFolders(folders);
  return folders;
}

// Opens one font file and records it in the system list and the cache tree; false when
// FreeType rejects the file or the face has no family name. FreeType gets the path's
// UTF-8 bytes, as the file system names it.
bool AddFontFile(const MStringT<60>& path, MXmlItem& cache) {
  // The buffer has to stay alive across FT_New_Face, which reads the name through a raw pointer.
  MBuffer name = path.GetUTF8(1);
  FT_Face face = nullptr;
  // Index 0 opens the first face, so a file that holds several faces adds one entry to the list.
  if (FT_New_Face(MFont::Library, reinterpret_cast<const char*>(name.m_Data), 0, &face) != 0) return false;
  std::unique_ptr<MFontDescriptor> descriptor(new MFontDescriptor);
  descriptor->m_Path = path;
  try {
    // SetFace reads names and styles out of the face. The face is needed just for this and is
    // closed on both paths; the descriptor keeps the path for opening it again later.
    descriptor->SetFace(face);
  } catch (MException&) {
    FT_Done_Face(face);
    return false;
  }
  FT_Done_Face(face);
  MXmlStore store(MXmlStore::kSave, new MXmlItem("Font", &cache));
  descriptor->Store(store);
  MFont::SystemFonts.Add(descriptor.release());
  return true;
}

// Coverage row y (top row first) of a FreeType bitmap: a negative pitch means the rows lie
// bottom row first in memory.
const unsigned char* BitmapRow(const FT_Bitmap& bitmap, int y) {
  const long pitch = bitmap.pitch;
  const long rows = static_cast<long>(bitmap.rows);
  // With 3 rows and a pitch of -4, row 0 starts at (3 - 1 - 0) * 4 = byte 8 and row 2 at byte 0.
  return bitmap.buffer + (pitch >= 0 ? y * pitch : (rows - 1 - y) * -pitch);
}
}  // namespace

// ---- MFontCharacter ----------------------------------------------------------------------

MFontCharacter::~MFontCharacter() { delete m_Mask; }

// Also resets m_Loaded, so GetCharacter renders the entry again when it is next asked for.
void MFontCharacter::Clear() {
  delete m_Mask;
  m_Mask = nullptr;
  m_Loaded = 0;
  m_GlyphIndex = 0;
  m_AdvanceX = m_AdvanceY = m_Left = m_Top = 0;
}

// ---- MFontProcessor ------------------------------------------------------------------------

MFontProcessor::~MFontProcessor() {
  ClearGlyphs();
  CloseFace();
  m_File.Clear();
}

// Ends the life of every reference handed out by GetCharacter. Codes below 256 sit in the array,
// the others in the map.
void MFontProcessor::ClearGlyphs() {
  for (MFontCharacter& entry : m_Characters) entry.Clear();
  m_CharacterMap.Clear();
}

void MFontProcessor::CloseFace() {
  // Ending the library closed its faces already; closing one again would free it twice.
  if (m_FreeTypeFace && MFont::Library && m_LibraryGeneration == MFont::LibraryGeneration)
    FT_Done_Face(m_FreeTypeFace);
  m_FreeTypeFace = nullptr;
}

// FreeType does not copy the bytes, so they must stay in place and unchanged until CloseFace. The
// line metrics are zero after this call and get their values from SetSize.
void MFontProcessor::Load(unsigned char* bytes, int size) {
  CloseFace();
  FT_Face face = nullptr;
  const FT_Error error = FT_New_Memory_Face(MFont::Library, bytes, size, 0, &face);
  if (error != 0) {
    MStringT<60> message("Invalid file contents. ");
    message << (error == FT_Err_Unknown_File_Format ? "Unknown font file format." : "Invalid font file format.");
    throw MException("", message, kMExceptionStreamFailure);
  }
  // Stored before SetFace runs, so that if SetFace throws, the face is still reachable for
  // CloseFace.
  m_FreeTypeFace = face;
  m_LibraryGeneration = MFont::LibraryGeneration;
  SetFace(face);
  m_Ascent = m_Descent = m_LineHeight = 0;
}

void MFontProcessor::Load(MStream& stream) {
  // The face reads the bytes for its whole life: close it before they change.
  CloseFace();
  ClearGlyphs();
  m_File.Clear();
  try {
    stream.CopyTo(m_File, LLONG_MAX);
    // The memory overload takes an int size; a larger stream would be cut by the cast, so it is
    // refused first.
    if (m_File.m_Size > INT_MAX)
      throw MException("", "Invalid file contents. Unknown font file format.", kMExceptionStreamFailure);
    Load(m_File.m_Data, static_cast<int>(m_File.m_Size));
  } catch (MException&) {
    // The face goes before its bytes. After a failure the processor holds neither, and
    // GetCharacter then yields blank entries.
    CloseFace();
    m_File.Clear();
    throw;
  }
}

void MFontProcessor::Load(const MStringT<60>& path) {
  MFileStream file(path, MSet<unsigned char>{MFileStream::kRead});
  Load(file);
  // Set after loading has succeeded, so a failed load leaves the earlier path in place.
  m_Path = path;
  file.Close();
}

// Negative sizes are whole pixels. Others are points in 1/64 units, and with a resolution of 0
// FreeType assumes 72 dpi: a height of 12 becomes 768 units, or 12 pixels. Needs an open face.
void MFontProcessor::SetSize(double height, double width) {
  FT_Face face = m_FreeTypeFace;
  for (;;) {
    FT_Error error;
    if (width < 0 || height < 0)
      error = FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(Truncate(-width)), static_cast<FT_UInt>(Truncate(-height)));
    else
      error = FT_Set_Char_Size(face, Truncate(64 * width), Truncate(64 * height), 0, 0);
    // A size can be accepted and still report no line height, which would be useless for layout,
    // so it counts as refused.
    if (error == 0 && face->size->metrics.height > 0) break;
    height *= kShrink;
    // Written as a negated test so that NaN ends the loop too. From 1.2 the next try is 1.08; the
    // one after would be 0.972, which throws instead.
    if (!(height > 1.0)) throw MException("", "Unable to accept required font size.", 0);
  }
  const FT_Size_Metrics& metrics = face->size->metrics;
  m_Ascent = static_cast<int32_t>(metrics.ascender / 64);
  // FreeType gives the descender as a negative number below the baseline; m_Descent is the
  // positive distance.
  m_Descent = -static_cast<int32_t>(metrics.descender / 64);
  const int32_t lineHeight = static_cast<int32_t>(metrics.height / 64);
  // The line must hold ascent and descent even if the font claims less: ascender 700, descender
  // -200 and height 800 give 10, 3 and 12, so the line becomes 13.
  m_LineHeight = m_Ascent + m_Descent > lineHeight ? m_Ascent + m_Descent : lineHeight;
  // The height that was accepted, which may be smaller than the one asked for. The width is not
  // shrunk.
  m_Height = height;
  m_Width = width;
}

// Copies a rendered bitmap into a new mask with one coverage byte per pixel, owned by the caller.
// Returns null for an empty bitmap, as a space gives, and for pixel modes not handled here.
MAlphaMask* MFontProcessor::CreateGlyphMask(const FT_Bitmap_& bitmap) {
  const int width = static_cast<int>(bitmap.width), height = static_cast<int>(bitmap.rows);
  if (width <= 0 || height <= 0 || !bitmap.buffer) return nullptr;
  long rowBytes;
  switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_GRAY: rowBytes = width; break;
    // One bit per pixel, rounded up to whole bytes: 10 pixels take 2 bytes.
    case FT_PIXEL_MODE_MONO: rowBytes = (width + 7) / 8; break;
    case FT_PIXEL_MODE_BGRA: rowBytes = 4L * width; break;
    default: return nullptr;
  }
  // A pitch shorter than a row of pixels would make the copy below read past the row.
  if (std::labs(static_cast<long>(bitmap.pitch)) < rowBytes) return nullptr;
  const int grays = bitmap.num_grays;
  std::unique_ptr<MAlphaMask> mask(new MAlphaMask(MVector2DT<int>(width, height)));
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = BitmapRow(bitmap, y);
    uint8_t* out = mask->m_Pixels + static_cast<long long>(y) * width;
    switch (bitmap.pixel_mode) {
      case FT_PIXEL_MODE_GRAY:
        // Fewer than 256 grey levels are stretched to 0..255: with 17 levels, 8 becomes 8 * 255 /
        // 16 = 127 and 16 becomes 255. Otherwise the bytes are coverage already and are copied.
        if (grays > 1 && grays < 256) {
          for (int x = 0; x < width; ++x) {
            const int value = row[x] * 255 / (grays - 1);
            out[x] = static_cast<uint8_t>(value > 255 ? 255 : value);
          }
        } else {
          std::memcpy(out, row, static_cast<size_t>(width));
        }
        break;
      case FT_PIXEL_MODE_MONO:
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 with mask 0x20.
        for (int x = 0; x < width; ++x) out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        break;
      default:  // BGRA: the alpha byte is the coverage
        for (int x = 0; x < width; ++x) out[x] = row[4 * x + 3];
        break;
    }
  }
  return mask.release();
}

void MFontProcessor::GrabCharacter(MChar c, MFontCharacter& entry) {
  entry.Clear();
  // Set before anything can fail, so a character the font lacks is remembered as blank and not
  // looked up again.
  entry.m_Loaded = 1;
  FT_Face face = m_FreeTypeFace;
  if (!face) return;
  // Going through unsigned short keeps a code from 0x8000 up from being sign-extended into a huge
  // character code.
  entry.m_GlyphIndex = FT_Get_Char_Index(face, static_cast<FT_ULong>(static_cast<unsigned short>(c)));
  // Glyph 0 is the font's "missing" glyph. It is not drawn; the entry stays without mask and
  // advance.
  if (entry.m_GlyphIndex == 0) return;
  if (FT_Load_Glyph(face, entry.m_GlyphIndex, FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT) != 0) return;
  // The slot belongs to the face and is overwritten by the next FT_Load_Glyph, so all that is
  // needed is copied out here.
  const FT_GlyphSlot slot = face->glyph;
  entry.m_Mask = CreateGlyphMask(slot->bitmap);
  // Kept in 1/64 pixel so that GetCharacterWidth can add the letter spacing before rounding; the
  // vertical advance is cut to whole pixels at once.
  entry.m_AdvanceX = static_cast<int32_t>(slot->advance.x);
  entry.m_AdvanceY = static_cast<int32_t>(slot->advance.y / 64);
  entry.m_Left = slot->bitmap_left;
  entry.m_Top = slot->bitmap_top;
}

// Renders a character on first use and returns the stored entry afterwards. The lock covers the
// lookup and the rendering, because fonts sharing this processor also share its face and glyph
// slot. The reference stays valid until ClearGlyphs or the end of the processor.
const MFontCharacter& MFontProcessor::GetCharacter(MChar c) {
  MLockerT<1> locker(m_Lock);
  const unsigned short code = c;
  if (code < 256) {
    MFontCharacter& entry = m_Characters[code];
    if (!entry.m_Loaded) GrabCharacter(c, entry);
    return entry;
  }
  if (MFontCharacter* found = m_CharacterMap.Get(code)) return *found;
  // Held by the smart pointer while rendering, so an exception there leaves no half-made entry in
  // the map.
  std::unique_ptr<MFontCharacter> entry(new MFontCharacter);
  GrabCharacter(c, *entry);
  MFontCharacter* added = entry.release();
  m_CharacterMap.Add(code, added);  // the map owns it from here, also when Add fails
  return *added;
}

// Fakes the styles that are wanted but absent from the face, and marks them as present so that
// GetFontProcessor finds this processor by the wanted styles. It has to run after Load, which
// reads the real styles, and before glyphs are rendered, since stored masks are not transformed
// again.
void MFontProcessor::ImitateStyles(const MFontDescriptor& wanted) {
  FT_Matrix matrix{kOne, 0, 0, kOne};
  if (wanted.m_Italic && !m_Italic) {
    m_Italic = 1;
    bool widen = false;
    if (wanted.m_Bold && !m_Bold) {
      m_Bold = 1;
      widen = true;
    }
    // The slant adds a quarter of the height to x: a point 20 above the baseline moves 5 to the
    // right. Missing bold is imitated by drawing 1.25 times as wide.
    matrix = FT_Matrix{widen ? kWidened : kOne, kSlant, 0, kOne};
  } else if (wanted.m_Bold && !m_Bold) {
    m_Bold = 1;
    matrix = FT_Matrix{kWidened, 0, 0, kOne};
  } else {
    return;
  }
  if (m_FreeTypeFace) FT_Set_Transform(m_FreeTypeFace, &matrix, nullptr);
}

// Finds or creates the shared processor for a face, style and size, and counts one reference that
// the caller gives back through Release. The lock is held during loading too, so two threads
// asking for the same font cannot both create it.
MFontProcessor* MFontProcessor::GetFontProcessor(MFontDescriptor& descriptor, double height, double width) {
  MLockerT<1> locker(MGlobalsInstance.m_FontCacheLock);
  MList<MFontProcessor>& list = MGlobalsInstance.m_FontProcessors;
  for (int i = 0; i < list.GetCount(); ++i) {
    MFontProcessor* processor = list[i];
    // Sizes are compared with a tolerance because they are doubles that may come from different
    // calculations.
    if (CompareTexts(processor->m_Face, descriptor.m_Face) == 0 && SameTruth(processor->m_Italic, descriptor.m_Italic) &&
        SameTruth(processor->m_Bold, descriptor.m_Bold) && std::fabs(processor->m_Height - height) < 1e-4 &&
        std::fabs(processor->m_Width - width) < 1e-4) {
      processor->m_ReferenceCount.fetch_add(1, std::memory_order_acq_rel);
      return processor;
    }
  }
  std::unique_ptr<MFontProcessor> processor(new MFontProcessor);
  // The processor joins the list after all three steps, so when one of them throws, it is deleted
  // and no other font can have seen it.
  processor->Load(descriptor.m_Path);
  processor->ImitateStyles(descriptor);
  processor->SetSize(height, width);
  processor->m_ReferenceCount.store(1, std::memory_order_release);
  processor->m_Shared = 1;
  list.Add(processor.get());
  return processor.release();
}

void MFontProcessor::Release() {
  // A processor from MFont::LoadFile is in no list and has one owner, so it goes at once.
  if (!m_Shared) {
    delete this;
    return;
  }
  MLockerT<1> locker(MGlobalsInstance.m_FontCacheLock);
  // Counting down under the list's lock keeps GetFontProcessor from handing out a processor whose
  // count has just reached zero.
  if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  MList<MFontProcessor>& list = MGlobalsInstance.m_FontProcessors;
  int index = -1;
  for (int i = 0; i < list.GetCount() && index < 0; ++i)
    if (list[i] == this) index = i;
  // No member may be touched after this line.
  list.Delete(index);  // deletes this processor
}

// ---- MFont: loading -------------------------------------------------------------------------

MFont::~MFont() { Clear(); }

void MFont::Load(const MFontStyle& style) {
  // Loading the same style again is cheap: the processor and its rendered glyphs are kept.
  if (m_Processor && style.m_Bold == m_Bold && style.m_Italic == m_Italic && std::fabs(style.m_Height - m_Height) < 1e-10 &&
      std::fabs(style.m_Width - m_Width) < 1e-10 && CompareTexts(style.m_Face, m_Face) == 0 &&
      SameTruth(style.m_AnyStyle, m_AnyStyle))
    return;
  m_Face = style.m_Face;
  m_Bold = style.m_Bold;
  m_Italic = style.m_Italic;
  m_AnyStyle = style.m_AnyStyle;
  m_Height = style.m_Height;
  m_Width = style.m_Width;
  MFontDescriptor descriptor;
  GetSystemFontDescriptor(style.m_Face, style.m_Bold, style.m_Italic, style.m_AnyStyle, descriptor);
  // The wanted styles, so that the processor imitates what the file lacks.
  descriptor.m_Bold = style.m_Bold;
  descriptor.m_Italic = style.m_Italic;
  // From here until the assignment the font has no processor; should GetFontProcessor throw, the
  // font measures as zero.
  Clear();
  m_Processor = MFontProcessor::GetFontProcessor(descriptor, style.m_Height, style.m_Width);
}

// Loads a font from a stream for this object alone, outside the shared list. The stream is read
// completely into the processor, so it is not needed afterwards.
void MFont::LoadFile(MStream& stream, char bold, char italic, double height, double width) {
  Clear();
  // Stored in the member before loading, so that Clear or the destructor frees it if a later step
  // throws.
  m_Processor = new MFontProcessor;
  m_Processor->Load(stream);
  MFontDescriptor wanted;
  wanted.m_Bold = bold;
  wanted.m_Italic = italic;
  m_Processor->ImitateStyles(wanted);
  m_Processor->SetSize(height, width);
}

void MFont::Clear() {
  if (!m_Processor) return;
  MEntryGuard("MFont::Clear", [this] {
    m_Processor->Release();
    m_Processor = nullptr;
  });
}

// ---- MFont: measuring -----------------------------------------------------------------------

int MFont::GetCharacterWidth(MChar c) const {
  if (!m_Processor) return 0;
  // Just the letters a to z are raised; accented and other letters keep their case. GetGlyph does
  // the same, so widths match the glyphs drawn.
  if (m_AllCapitals && c >= 'a' && c <= 'z') c = static_cast<unsigned short>(c - ('a' - 'A'));
  const MFontCharacter& entry = m_Processor->GetCharacter(c);
  // Letter spacing is in 1/64 pixel like the advance: 650 + 32 = 682 gives 10 pixels. The fraction
  // is dropped for each character, not carried to the next.
  return static_cast<int>((static_cast<long long>(entry.m_AdvanceX) + m_LetterSpacing) / 64);
}

// Null without a loaded font. The glyph belongs to the processor, so the pointer must not be kept
// past a Clear or a new Load.
const MFontCharacter* MFont::GetGlyph(MChar c) {
  if (!m_Processor) return nullptr;
  if (m_AllCapitals && c >= 'a' && c <= 'z') c = static_cast<unsigned short>(c - ('a' - 'A'));
  return &m_Processor->GetCharacter(c);
}

int MFont::GetLineHeight() const { return m_Processor ? m_Processor->m_LineHeight : 0; }

int MFont::GetAscent() const { return m_Processor ? m_Processor->m_Ascent : 0; }

MVector2DT<int> MFont::GetTextSize(const MStringT<60>& text) {
  // The size comes from the layout class used for rendering, not from adding up widths as
  // GetTextWidth does.
  MRenderingStringSource source(text, this);
  MRenderingDrawer layout(MRenderingDrawer::kUnbounded, source, MSet<char>());
  return {layout.m_TotalWidth, layout.m_TotalHeight};
}

void MFont::GetVerticalTextAlphaMask(const MStringT<60>& text, MAlphaMask& result, char up) {
  const MVector2DT<int> size = GetTextSize(text);
  MAlphaMask mask(size);
  MAlphaOp::Add op;
  // The rectangle includes its last column and row, hence the - 1: a text of 40 by 12 uses 0..39
  // and 0..11.
  mask.AlignedTextOut(MRectT<int>(0, 0, size.x - 1, size.y - 1), text, *this, MSet<char>{0, 3, 4}, op);
  if (up) mask.GetRotatedL(result);
  else mask.GetRotatedR(result);
}

int MFont::GetTextWidth(const MStringT<60>& text) const {
  // Added up in 64 bits and then limited to the int range, so a very long text cannot overflow.
  long long width = 0;
  for (int i = 0; i < text.GetLength(); ++i) width += GetCharacterWidth(text[i]);
  return width > INT_MAX ? INT_MAX : (width < INT_MIN ? INT_MIN : static_cast<int>(width));
}

// Tells how many characters go on a line of maxWidth, breaking after white space where possible.
// With characters 10 wide and a limit of 35, "ab cd" gives 3 with a used width of 20, and "abcd",
// having no break, is cut after 3 with 30. The result is 0 when even the first character is too
// wide, so a caller looping over lines must handle that.
int MFont::GetTextLengthToFit(const MStringT<60>& text, int maxWidth, int* usedWidth) const {
  const int length = text.GetLength();
  long long width = 0, breakWidth = 0;
  int breakCount = 0, taken = 0;
  for (; taken < length; ++taken) {
    const MChar c = text[taken];
    if (c == 10) {
      // The line feed ends the line and counts as taken, so the next line starts behind it.
      breakCount = taken + 1;
      breakWidth = width;
      break;
    }
    if (c <= 32) {
      // Noted before the width test, so a space that no longer fits is still taken by this line.
      // The break width leaves the space out.
      breakCount = taken + 1;
      breakWidth = width;
      if (c != 32 && c != 9) continue;  // control characters take no room
    }
    const int characterWidth = GetCharacterWidth(c);
    if (width + characterWidth > maxWidth) break;
    width += characterWidth;
  }
  // The full count applies when the text ran out or there was no place to break; otherwise the
  // line goes back to the last break.
  const bool whole = taken == length || breakCount == 0;
  if (usedWidth) *usedWidth = static_cast<int>(whole ? width : breakWidth);
  return whole ? taken : breakCount;
}

// Cuts at the last character that fits, ignoring words: "ab cd" at 10 per character and a limit of
// 35 gives 3 with a used width of 30. A line feed stops the count but is not included, so "ab",
// line feed, "cd" gives 2 where GetTextLengthToFit gives 3.
int MFont::GetTextLengthToFitNWA(const MStringT<60>& text, int maxWidth, int* usedWidth) const {
  const int length = text.GetLength();
  long long width = 0;
  int result = length;
  for (int i = 0; i < length; ++i) {
    const MChar c = text[i];
    if (c == 10) {
      result = i;
      break;
    }
    if (c < 32 && c != 9) continue;
    const int characterWidth = GetCharacterWidth(c);
    if (width + characterWidth > maxWidth) {
      result = i;
      break;
    }
    width += characterWidth;
  }
  if (usedWidth) *usedWidth = static_cast<int>(width);
  return result;
}

// ---- The font system ------------------------------------------------------------------------

void MFont::Init() {
  // Just the first call starts FreeType; later ones add to the count. A failed start throws before
  // counting, so it needs no Close.
  if (Initialized == 0) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) throw MException("", "Could not initialize the font library.", 0);
    Library = library;
    ++LibraryGeneration;
  }
  ++Initialized;
}

void MFont::Close() {
  // Calls beyond the number of Init calls do nothing.
  if (Initialized <= 0) return;
  if (--Initialized > 0) return;
  SystemFonts.Clear(0, 1);
  SystemFontsScanned = 0;
  {
    MLockerT<1> locker(MGlobalsInstance.m_FontCacheLock);
    // Shared processors close their faces while the library still exists; FT_Done_FreeType would
    // otherwise free those faces first.
    MGlobalsInstance.m_FontProcessors.Clear(0, 1);
  }
  if (Library) FT_Done_FreeType(Library);
  // Tells CloseFace that faces still held by processors of single fonts are gone already.
  Library = nullptr;
}

int MFont::GetInitCount() { return Initialized; }

void MFont::ScanSystemFonts() {
  if (SystemFontsScanned) return;
  SystemFontsScanned = 1;
  ReScanSystemFonts();
}

// Matches the cache tree with the files found on disk. Known files become descriptors and leave
// the list, and items whose file is gone are deleted: files a, b, c and cached b, d leave a and c
// to be opened and drop d. The list must be sorted, as it is searched by halves.
void MFont::TakeCachedFonts(MXmlItem& cache, MStringList& files) {
  const MStringT<60> fontName("Font");
  auto comparator = [&files](int index, const MStringT<60>& key) { return CompareTexts(files[index], key); };
  MXmlItem* child = cache.GetFirstSubItem();
  while (child) {
    // Read first, because the child may be deleted below.
    MXmlItem* next = child->m_Next;
    if (CompareTexts(child->m_Name, fontName) == 0) {
      const MStringT<60> path = child->GetAttribute("Path", MStringT<60>());
      const int index = MAlgorithms::BinarySearch<1>(0, files.GetCount() - 1, comparator, path, 0);
      if (index >= 0) {
        std::unique_ptr<MFontDescriptor> descriptor(new MFontDescriptor);
        // The same Store method that writes a descriptor in AddFontFile reads it back here; the
        // mode of the store decides the direction.
        MXmlStore store(0, child);
        descriptor->Store(store);
        SystemFonts.Add(descriptor.release());
        // Removing an entry keeps the rest in order, so the next search still works.
        files.Delete(index);
      } else {
        child->Delete();
      }
    }
    child = next;
  }
}

// Orders by face, then upright before italic, then normal before bold. The first entry of a face
// is therefore its plainest, which GetSystemFontDescriptor uses when any style will do.
void MFont::SortSystemFonts() {
  SystemFonts.MergeSort([](MFontDescriptor* const& lhs, MFontDescriptor* const& rhs) {
    if (int order = CompareTexts(lhs->m_Face, rhs->m_Face)) return order;
    if (!SameTruth(lhs->m_Italic, rhs->m_Italic)) return lhs->m_Italic ? 1 : -1;
    if (!SameTruth(lhs->m_Bold, rhs->m_Bold)) return lhs->m_Bold ? 1 : -1;
    return 0;
  });
}

void MFont::ReScanSystemFonts() {
  MEntryGuard("MFont::ReScanSystemFonts", [] {
    MFileFilter filter(MStringT<60>(""), MStringT<60>("ttf;otf"));
    MStringList files;
    MFile::GetFileList(0, 1, MStringT<60>(), MModule::GetDataPath_Global(MStringT<60>("Fonts")), 1, files, &filter);
    if (files.GetCount() == 0) {
      const MStringList folders = SystemFontFolders();
      for (int i = 0; i < folders.GetCount(); ++i)
        MFile::GetFileList(0, 1, MStringT<60>(), folders[i], 1, files, &filter);
    }
    // TakeCachedFonts needs this order.
    files.MergeSort([](const MStringT<60>& lhs, const MStringT<60>& rhs) { return CompareTexts(lhs, rhs); });

    // Known files come from the cache without being opened.
    const MStringT<60> cachePath = MModule::GetDataPath_File_User_RootLevel(MStringT<60>(kCacheFileName), 0);
    MXmlItem cache{MStringT<60>(kCacheRootName)};
    MEntryGuard("Load font cache", [&] {
      try {
        cache.Load(cachePath);
      } catch (MException&) {
        // Missing or damaged: an empty cache, without what a broken read left behind.
        cache.Clear();
        // The root name is set again after clearing, so the tree can still be filled and saved as
        // a new cache.
        cache.m_Name = kCacheRootName;
        throw;
      }
      TakeCachedFonts(cache, files);
    });

    bool changed = false;
    // What remains in the list was not in the cache, so these files are opened. A rejected file
    // gets no item and is tried again at the next scan.
    for (int i = 0; i < files.GetCount(); ++i)
      if (AddFontFile(files[i], cache)) changed = true;
    // Written when a font was added; items that were merely dropped do not cause a save.
    if (changed) MEntryGuard("Save font cache", [&] { cache.SaveMBX(cachePath, 0); });
  });
  // Lookups rely on the order, also after a scan that ended early.
  MEntryGuard("MFont::ReScanSystemFonts", [] { SortSystemFonts(); });
}

// Looks up a face by name and style and copies the entry's path and real styles into the result.
// MFont::Load then replaces the styles with the wanted ones, so that the difference can be
// imitated.
void MFont::GetSystemFontDescriptor(const MStringT<60>& name, char bold, char italic, char anyStyle,
                                    MFontDescriptor& result) {
  if (!SystemFontsScanned) {
    SystemFontsScanned = 1;
    ReScanSystemFonts();
  }
  auto comparator = [](int index, const MStringT<60>& key) { return CompareTexts(SystemFonts[index]->m_Face, key); };
  // The search may land on any entry of the face. With entries 5 to 8 and a hit at 7, the loop
  // below steps back to 5, so that all its styles get checked.
  int first = MAlgorithms::BinarySearch<1>(0, SystemFonts.GetCount() - 1, comparator, name, 0);
  if (first < 0) throw MException("", MStringFormatter("Font {0} was not found in the system.").arg(name), 0);
  while (first > 0 && comparator(first - 1, name) == 0) --first;
  const MFontDescriptor* found = nullptr;
  for (int i = first; i < SystemFonts.GetCount() && comparator(i, name) == 0 && !found; ++i) {
    const MFontDescriptor* entry = SystemFonts[i];
    if (SameTruth(entry->m_Italic, italic) && SameTruth(entry->m_Bold, bold)) found = entry;
  }
  if (!found) {
    if (!anyStyle)
      throw MException("", MStringFormatter("Font {0} was not found in the system with correct styles.").arg(name), 0);
    // No exact style, but any will do: the first entry of the face stands in.
    found = SystemFonts[first];
  }
  result.m_Path = found->m_Path;
  result.m_Face = found->m_Face;
  result.m_Italic = found->m_Italic;
  result.m_Bold = found->m_Bold;
}
