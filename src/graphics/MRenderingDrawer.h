#pragma once
// The text layout engine: MRenderingDrawer breaks a source of characters (each with its
// font) and inline objects into lines inside a rectangle, aligns the lines and the block,
// and measures text: the size of a block, the height of a text wrapped to a width and the
// narrowest width at which a text stays within a height.
//
// Layout flags (MSet<char> bits): 0x01 centre lines, 0x02 right-align (both: justify),
// 0x04 block at the bottom, 0x08 block centred vertically (before 0x04), 0x10 single line
// (no wrapping; the text ends at its first line feed).
//
// After construction GetNext hands out every character and object of the lines whose top
// lies inside the rectangle (the first line always), with its glyph mask and position;
// justified lines (0x03) spread their spare pixels after every item and over the blanks.
//
// Threads: a layout and its source belong to one thread. Nothing here allocates.
#include <climits>
#include <cstdint>

#include "graphics/MAlphaMask.h"
#include "graphics/MFont.h"
#include "kernel/MRect.h"
#include "kernel/MSet.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"

// What the engine reads: characters (each with its font) and inline objects, one index
// sequence for both.
class MRenderingSource {
 public:
  virtual bool IsFinished() = 0;
  virtual bool IsCharacter() { return true; }
  // Writes the next character, steps past it and returns its font (may be null: no room).
  virtual MFont* GetNextCharacter(MChar* c) = 0;
  // Steps past the next item, an object, and returns its size.
  virtual MVector2DT<int> GetNextObjectSize() { return {0, 0}; }
  virtual void SeekToCharacter(int index) = 0;

 protected:
  ~MRenderingSource() = default;
};

// One text in one font (borrowed; it must outlive the source).
class MRenderingStringSource : public MRenderingSource {
 public:
  MRenderingStringSource(const MStringT<60>& text, MFont* font) : m_Text(text), m_Font(font) {}
  bool IsFinished() override { return m_Index >= m_Text.GetLength(); }
  MFont* GetNextCharacter(MChar* c) override {
    *c = m_Text[m_Index++];
    return m_Font;
  }
  void SeekToCharacter(int index) override { m_Index = index; }

  MStringT<60> m_Text;
  MFont* m_Font;
  int m_Index = 0;
};

// One item handed out by the layout.
struct MRenderingNextParams {
  char m_Object = 0;  // an inline object (the caller draws it in the cell)
  int m_GlyphX = 0, m_GlyphY = 0;  // top-left pixel of the glyph's mask
  MAlphaMask* m_Glyph = nullptr;   // borrowed from the font's cache; null for objects and blanks
  MRectT<int> m_Cell;              // pen .. pen + advance - 1 across, the line's height down
};

// Lays out one line from the source's current item.
class MRenderingLineDrawer {
 public:
  // Hands out the line's next item (control characters other than the tab are passed
  // over); false when the line or the source is done.
  bool GetNext(MRenderingNextParams& params);

  // With a width limit: breaks after the last blank that fits, or cuts a word that does
  // not fit at all; ends at a line feed.
  void PreCompute(int maxWidth);
  // Without a limit: ends at the first line feed or the end of the source.
  void PreCompute();

  int m_PenX = 0, m_PenY = 0;
  int m_Ascent = 0;
  int m_Width = 0;
  int m_LineHeight = 0;
  int m_Pitch = 0;
  int m_GlyphHeight = 0;
  int m_Count = 0;     // items the line hands out
  int m_Consumed = 0;  // items the line takes from the source
  char m_LineFeed = 0;
  const MFontCharacter* m_CurrentGlyph = nullptr;  // the last character handed out
  char m_Finished = 0;
  MRenderingSource* m_Source = nullptr;  // borrowed
  int m_Blanks = 0;
  int m_Remainder = 0;
  int m_Extra = 0;

 private:
  void Reset();
};

class MRenderingDrawer : public MRenderingLineDrawer {
 public:
  using Params = MRenderingNextParams;

  // The rectangle of measuring without bounds: 2^31 - 3 pixels both ways.
  static constexpr MRectT<int> kUnbounded{0, 0, 2147483645, 2147483645};

  // Lays the whole source out in rect (inclusive) and prepares the first line. The source
  // is borrowed and moved; it must outlive the drawer.
  MRenderingDrawer(MRectT<int> rect, MRenderingSource& source, MSet<char> flags);

  // Positions the next line; false when it takes nothing from the source.
  bool InitNextLine();
  // Hands out the next item of the block; false when the block is done or the next line's
  // top lies below the rectangle.
  bool GetNext(MRenderingNextParams& params);

  // Width of the widest word (characters up to 32 end words); 0 for an empty source.
  static int ComputeLongestWordWidth(MRenderingSource& source);
  // The smallest width the text can take: the whole line with flag 0x10, else the longest
  // word.
  static int ComputeTotallyMinimalWidth(MRenderingSource& source, MSet<char> flags);
  // Height of the text wrapped to width; the widest line to usedWidth when not null.
  static int ComputeMinimalHeight(MRenderingSource& source, int width, int* usedWidth, MSet<char> flags);
  // Narrowest width at which the wrapped text stays within height (the unwrapped width
  // with flag 0x10).
  static int ComputeMinimalWidth(MRenderingSource& source, int height, MSet<char> flags);

  MRectT<int> m_Rect;
  int m_NextLineTop = 0;
  int m_RectWidth = 0, m_RectHeight = 0;
  int m_LineStart = 0;
  int m_TotalHeight = 0;
  int m_TotalWidth = 0;
  int m_LineCount = 0;
  int m_LineIndex = 0;
  uint8_t m_Flags = 0;
};

// Lays text out in rect (inclusive) with font and hands each glyph with its placed
// rectangle to emit(MAlphaMask&, MRectT<int>) in drawing order. A glyph whose far edge would
// pass the end of the coordinate range is skipped instead of wrapping around.
template <class Emit>
void MForEachPlacedGlyph(MFont& font, MRectT<int> rect, const MStringT<60>& text, MSet<char> flags, Emit emit) {
  MRenderingStringSource source(text, &font);
  MRenderingDrawer layout(rect, source, flags);
  MRenderingNextParams item;
  item.m_Cell = MRectT<int>(0, 0, -1, -1);
  while (layout.GetNext(item)) {
    if (!item.m_Glyph) continue;
    MAlphaMask& glyph = *item.m_Glyph;
    const long long right = static_cast<long long>(item.m_GlyphX) + glyph.m_Width - 1;
    const long long bottom = static_cast<long long>(item.m_GlyphY) + glyph.m_Height - 1;
    if (right > INT_MAX || bottom > INT_MAX) continue;
    emit(glyph, MRectT<int>(item.m_GlyphX, item.m_GlyphY, static_cast<int>(right), static_cast<int>(bottom)));
  }
}
