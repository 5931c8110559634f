#pragma once
// Fonts over FreeType.
//   MFont            the handle that controls, styles and drawers hold: a processor (shared
//                    from a style request, or private from a font file) and the
//                    presentation settings laid over its glyphs (letter spacing, baseline
//                    shift, line spacing, all capitals); also the start and end of the font
//                    system, the system font list and its scan, and the measuring of one
//                    line of text
//   MFontStyle       a request for a system font: face name, styles, any-style switch, size
//   MFontProcessor   one face opened at one size with the cache of its rendered glyphs;
//                    fonts asking for equal face, styles and size share one, counted
//   MFontCharacter   one cached glyph: advance, offsets and coverage mask
//
// The system font list: the first lookup scans the font files ("ttf", "otf") of the
// company's all-users "Fonts" folder, or, when that holds none, of the system's font
// folders ("/Library/Fonts", "/System/Library/Fonts", "~/Library/Fonts",
// "/usr/share/fonts", "/usr/local/share/fonts", "~/.local/share/fonts"; the absolute ones
// behind the system root). Files named in the per-user cache "SystemFonts11all.cache" are
// taken from it without being opened; only new files are opened, and then the cache is
// saved again. The cache is outside input: a missing, damaged or foreign cache counts as
// empty.
//
// Sizes: a positive height is a character size in pixels with its fraction (1/64 units), a
// negative one a whole pixel size; a width of 0 means the same as the height. A face that
// refuses a size is tried again at 0.9 times the height (see MFontProcessor::SetSize).
//
// Measuring: a character is trunc((advance x + letter spacing) / 64) pixels wide, each
// character rounded on its own; with all capitals a to z are measured as A to Z.
//
// Threads: the system font list, the scan, fonts and their settings belong to the main
// thread; Init and Close run where modules are made and released (under the registry
// lock). The shared processor list and the reference counts are guarded by the font cache
// lock of MGlobals; each processor's glyph cache by the processor's own lock.
#include <atomic>
#include <cstdint>

#include "graphics/MFontDescriptor.h"
#include "io/MStream.h"
#include "kernel/MArray.h"
#include "kernel/MChar.h"
#include "kernel/MHashMap.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"

class MAlphaMask;
class MStringList;
class MXmlItem;
struct FT_LibraryRec_;
struct FT_Bitmap_;

// One cached glyph. Owns its mask.
struct MFontCharacter {
  MFontCharacter() = default;
  MFontCharacter(const MFontCharacter&) = delete;
  MFontCharacter& operator=(const MFontCharacter&) = delete;
  ~MFontCharacter();
  // Deletes the mask; the entry becomes empty and not loaded.
  void Clear();

  char m_Loaded = 0;          // looked up (also when the font has no glyph for it)
  uint32_t m_GlyphIndex = 0;  // 0: the font has no glyph for the character
  int32_t m_AdvanceX = 0;     // 1/64 pixel
  int32_t m_AdvanceY = 0;     // whole pixels (0 for horizontal fonts)
  int32_t m_Left = 0;         // glyph image offset from the pen position, pixels
  int32_t m_Top = 0;          // baseline up to the image's top row, pixels
  MAlphaMask* m_Mask = nullptr;  // owned; null for glyphs without pixels (the blank)
};

class MFontProcessor : public MFontDescriptor {
 public:
  // Glyphs of the characters from 256 up, by code (32 buckets by the low 5 bits).
  using CharacterMap = MHashMapBaseT<MHashMapItemT<MStaticListItem<uint16_t>, MListItem<MFontCharacter>, 0>>;

  MFontProcessor() = default;
  MFontProcessor(const MFontProcessor&) = delete;
  MFontProcessor& operator=(const MFontProcessor&) = delete;
  // Deletes the glyphs, closes the face, then frees the file bytes. A face whose FreeType
  // library was already ended by the last MFont::Close went with that library.
  ~MFontProcessor() override;

  // Opens face index 0 from bytes that must stay valid while the face is open, then sets
  // the descriptor part from the face and the metrics to 0. Throws MException (code 256)
  // "Invalid file contents. Unknown font file format." for bytes FreeType does not know,
  // "Invalid file contents. Invalid font file format." for any other refusal, and the
  // descriptor's "Invalid font family name.".
  void Load(unsigned char* bytes, int size);
  // Copies the rest of the stream into the processor's own bytes and loads from them. On
  // failure the bytes are dropped and the exception passes on. Streams of 2 GiB or more
  // fail as bytes that are no font.
  void Load(MStream& stream);
  // Reads the whole file, loads it and records the path. The file stream's errors pass on.
  void Load(const MStringT<60>& path);
  // Gives the face its size (see the header comment): an attempt that FreeType refuses or
  // that gives a line height of 0 is repeated at 0.9 times the height; throws MException
  // "Unable to accept required font size." (code 0) when the height is no longer above 1.
  // Records the accepted height, the width, and ascent, descent and line height.
  void SetSize(double height, double width);
  // Renders one character into entry (any previous mask of the entry is deleted). A
  // character without glyph, or one FreeType fails to render, leaves the entry empty but
  // loaded.
  void GrabCharacter(MChar c, MFontCharacter& entry);
  // A new mask (owned by the caller) of a rendered FreeType bitmap, read row by row at the
  // bitmap's pitch (negative: bottom row first in memory): 8-bit grey as it is (fewer
  // grey levels stretched to 0..255), 1-bit as 0 or 255, colour by its alpha. Null for an
  // empty bitmap, another pixel mode, or a pitch too short for the width.
  static MAlphaMask* CreateGlyphMask(const FT_Bitmap_& bitmap);
  // [any-thread] The cache entry of a character, rendered on first use; valid for the
  // processor's life and never changed once loaded, so callers read it unlocked.
  const MFontCharacter& GetCharacter(MChar c);

  // A shared processor for the descriptor (face, styles, path) at a size, found by face
  // name, styles and a size within 1e-4 of the recorded one (its use count raised), or
  // loaded from the descriptor's path, with a missing italic or bold imitated by slanting
  // or widening the glyphs. The loading's errors pass on (nothing is then added). Throws
  // "Could not acquire lock." when the font cache lock cannot be had.
  static MFontProcessor* GetFontProcessor(MFontDescriptor& descriptor, double height, double width);
  // Gives up one use: a private processor is deleted at once; a shared one when its last
  // user goes (then also removed from the list). A shared processor missing from the list
  // throws "Index out of range.".
  void Release();

  // Slants the glyphs for italic (0.25) and widens them for bold (x 1.25), marking the
  // styles that the face lacks and the descriptor asks for.
  void ImitateStyles(const MFontDescriptor& wanted);

  std::atomic<int32_t> m_ReferenceCount{0};  // fonts using a shared processor
  char m_Shared = 0;                         // in the list of MGlobals
  FT_FaceRec_* m_FreeTypeFace = nullptr;     // the open face, or null
  uint32_t m_LibraryGeneration = 0;          // the FreeType library the face belongs to
  MLock m_Lock;                              // guards the glyph cache and the face
  MMemoryStream m_File;                      // the whole font file, read by the face
  double m_Height = 0;                       // accepted height
  double m_Width = 0;                        // width as asked
  MArray<MFontCharacter, 256> m_Characters;  // characters 0 to 255
  CharacterMap m_CharacterMap;               // characters from 256 up
  int32_t m_Ascent = 0;                      // line top to baseline, pixels
  int32_t m_Descent = 0;                     // baseline to line bottom, pixels
  int32_t m_LineHeight = 0;                  // one line's top to the next one's, pixels

 private:
  void CloseFace();
  void ClearGlyphs();
};

// A request for a system font.
struct MFontStyle {
  MStringT<60> m_Face;  // face name as in the system font list
  char m_Bold = 0;
  char m_Italic = 0;
  char m_AnyStyle = 1;  // another style of the family will do when the wanted one is missing
  double m_Height = 0;  // em size in pixels (negative: a whole pixel size)
  double m_Width = 0;   // the same units; 0 is the height
};

class MFont {
 public:
  MFont() = default;
  MFont(const MFont&) = delete;
  MFont& operator=(const MFont&) = delete;
  // Virtual: styles own their fonts through this class. Releases the processor.
  virtual ~MFont();

  // ---- Metrics (what the text layout reads) ----------------------------------------------

  // Whether characters of this font take room and are drawn.
  virtual bool HasProcessor() const { return m_Processor != nullptr; }
  // The advance of one character in whole pixels (letter spacing included); 0 without
  // processor.
  virtual int GetCharacterWidth(MChar c) const;
  // The height of one line, the extra space between lines and the baseline's distance from
  // the line's top, in pixels.
  virtual int GetLineHeight() const;
  virtual int GetLineSpacing() const { return m_LineSpacing; }
  virtual int GetAscent() const;
  // The cached glyph of a character (A to Z for a to z with all capitals), rendered on
  // first use; null without processor.
  virtual const MFontCharacter* GetGlyph(MChar c);
  // The size of the text laid out without wrapping (lines break only at line feeds): the
  // widest line by the sum of the line pitches. (0, 0) for an empty text.
  MVector2DT<int> GetTextSize(const MStringT<60>& text);
  // Renders the text on one line turned a quarter: reading upwards when up is non-zero,
  // else downwards; result gets the text's height x width.
  void GetVerticalTextAlphaMask(const MStringT<60>& text, MAlphaMask& result, char up);
  // The sum of the widths of all characters, control characters and line feeds included.
  int GetTextWidth(const MStringT<60>& text) const;
  // How many characters fit into maxWidth as one line, breaking after blanks and control
  // characters: a line that overflows ends after its last break character (counted, but
  // not in the width); a word wider than the whole width is cut where it overflows; a line
  // feed ends the line and is counted. usedWidth (when not null) gets the width taken.
  int GetTextLengthToFit(const MStringT<60>& text, int maxWidth, int* usedWidth) const;
  // As GetTextLengthToFit without word breaks: the index of the first character that
  // overflows, or of the first line feed, else the text's length.
  int GetTextLengthToFitNWA(const MStringT<60>& text, int maxWidth, int* usedWidth) const;

  // ---- Loading --------------------------------------------------------------------------

  // Uses the system font the style asks for; nothing happens when the font already has a
  // processor for an equal request. The lookup's errors ("Font {0} was not found in the
  // system." and "... with correct styles.") pass on and the font keeps its processor;
  // a failure of the processor leaves the font without one.
  void Load(const MFontStyle& style);
  // Uses a private processor loaded from the rest of the stream, with bold and italic
  // imitated when the face lacks them. Errors pass on; the font keeps the private
  // processor, loaded or not, until the next Clear.
  void LoadFile(MStream& stream, char bold, char italic, double height, double width);
  // Releases the processor. A failing release is swallowed (the font then keeps it).
  void Clear();

  // ---- The font system ------------------------------------------------------------------

  // Counts its calls; the first starts FreeType. Throws MException "Could not initialize
  // the font library." when FreeType cannot start (the count stays unchanged).
  static void Init();
  // Counts down; the call that balances the first Init empties the system font list,
  // clears the scanned flag, deletes every shared processor (under the font cache lock)
  // and ends FreeType. An unbalanced Close does nothing.
  static void Close();
  // The number of Init calls not yet balanced.
  static int GetInitCount();
  // Runs the scan once while the font system is up; later calls do nothing.
  static void ScanSystemFonts();
  // The scan itself: adds the fonts of the font folders to SystemFonts (see the header
  // comment) and sorts it. Never throws.
  static void ReScanSystemFonts();
  // The font file for a face name (case and diacritics ignored) with the wanted styles,
  // or with anyStyle the family's plainest face when those are missing; scans first when
  // no scan ran. Copies path, face and flags into result. Throws MException "Font {0} was
  // not found in the system." or "Font {0} was not found in the system with correct
  // styles." (code 0).
  static void GetSystemFontDescriptor(const MStringT<60>& name, char bold, char italic, char anyStyle,
                                      MFontDescriptor& result);
  // Step of the scan over the loaded cache tree: each "Font" child whose "Path" is in the
  // sorted list files becomes a descriptor of SystemFonts and its path leaves files; the
  // other children are deleted from the tree. The tree is outside input.
  static void TakeCachedFonts(MXmlItem& cache, MStringList& files);
  // Orders SystemFonts: face name (case and diacritics ignored), non-italic first, then
  // non-bold first, otherwise as added.
  static void SortSystemFonts();

  static FT_LibraryRec_* Library;                // the FreeType library while the system is up
  static int32_t Initialized;                    // Init calls not yet balanced by Close
  static MList<MFontDescriptor> SystemFonts;     // owned; one per usable font file
  static char SystemFontsScanned;                // the scan was started
  static uint32_t LibraryGeneration;             // counts the starts of FreeType

  // ---- Fields ---------------------------------------------------------------------------

  MFontProcessor* m_Processor = nullptr;  // shared (from Load) or private (from LoadFile)
  int32_t m_LetterSpacing = 0;            // added to every advance, 1/64 pixel
  int32_t m_BaselineShift = 0;            // pixels glyphs are drawn above the baseline
  int32_t m_LineSpacing = 0;              // pixels added between two lines
  char m_AllCapitals = 0;                 // a to z measured and drawn as A to Z
  MStringT<60> m_Face;                    // of the last Load request
  char m_Bold = 0;
  char m_Italic = 0;
  char m_AnyStyle = 1;
  double m_Height = 0;
  double m_Width = 0;
};
