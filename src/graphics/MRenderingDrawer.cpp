/*
 * Breaks characters and inline objects into lines, reading one rewindable source twice. The
 * constructor measures line after line for the block's size; InitNextLine then measures a wrapped
 * line again, sets the pen and seeks back, so that GetNext can replay the same items with their
 * positions. Both passes share the source's read position and the line fields, so a seek must come
 * before a measurement and again before items are handed out. The static measuring functions leave
 * the source wherever their last read ended.
 */
#include "graphics/MRenderingDrawer.h"

#include <algorithm>

#include <climits>

namespace {
constexpr int kSingleLine = 0x10;

template <class T>
T Larger(T a, T b) {
  return a > b ? a : b;
}

// Maxima over the items of one line. Fonts alone raise glyphHeight, so 0 at the end means that the
// line met no usable font.
struct LineMetrics {
  int width = 0, ascent = 0, lineHeight = 0, pitch = 0, glyphHeight = 0;

  void RaiseForFont(const MFont& font) {
    lineHeight = Larger(lineHeight, font.GetLineHeight());
    pitch = Larger(pitch, font.GetLineHeight() + font.GetLineSpacing());
    glyphHeight = Larger(glyphHeight, font.GetLineHeight());
    ascent = Larger(ascent, font.GetAscent());
  }
};

// A character whose font fails this test takes no room, but it still counts as an item and can
// still end a word.
bool Usable(const MFont* font) { return font && font->HasProcessor(); }

// A pen position worked out in 64 bits (rectangles may be as wide as the int32 range).
int PenPosition(long long x) { return static_cast<int>(x < INT_MIN ? INT_MIN : x > INT_MAX ? INT_MAX : x); }
}  // namespace

void MRenderingLineDrawer::Reset() {
  m_Ascent = m_Width = m_LineHeight = m_Pitch = m_GlyphHeight = 0;
  m_Count = m_Consumed = 0;
  m_LineFeed = m_Finished = 0;
  m_Blanks = m_Remainder = m_Extra = 0;
}

// Reads until an item overflows, then falls back to the last blank. With characters 10 wide and a
// limit of 45, "ab cd" reaches 50 at d; the blank left committed.width 20 and breakMark 3, so
// m_Consumed is 3, m_Count 2 and m_Width 20, and the next line starts at c.
void MRenderingLineDrawer::PreCompute(int maxWidth) {
  Reset();
  MRenderingSource& source = *m_Source;
  LineMetrics running, committed;
  long long width = 0;  // 64 bits: widths are compared against limits near 2^31
  // breakMark is 0 while there is no blank to break at, then the index after the last one, and -1
  // for a line feed.
  int n = 0, breakMark = 0;
  bool overflow = false;
  while (!source.IsFinished()) {
    if (source.IsCharacter()) {
      MChar c = 0;
      MFont* font = source.GetNextCharacter(&c);
      const bool usable = Usable(font);
      if (usable) running.RaiseForFont(*font);
      if (c <= 32) {
        // Taken before the blank's own width is added, so a line broken here is measured without
        // it.
        committed = running;
        committed.width = static_cast<int>(width);
        if (c == 10) {
          m_LineFeed = 1;
          m_Consumed = n + 1;
          m_Count = n;
          running = committed;
          breakMark = -1;
          break;
        }
        breakMark = n + 1;
        if (c == 32 || c == 9) {
          ++m_Blanks;
          if (usable) width += font->GetCharacterWidth(c);
        }
      } else {
        const int w = usable ? font->GetCharacterWidth(c) : 0;
        if (width + w > maxWidth) {
          overflow = true;
          break;
        }
        width += w;
      }
    } else {
      MVector2DT<int> size = source.GetNextObjectSize();
      if (width + size.x > maxWidth && width > 0) {
        overflow = true;
        break;
      }
      // Clamped so that a line without width yet accepts the object; refusing it as the first item
      // would take nothing and end the layout.
      if (width == 0 && size.x > maxWidth) size.x = maxWidth;
      width += size.x;
      running.lineHeight = Larger(running.lineHeight, size.y);
    }
    ++n;
  }
  LineMetrics taken = running;
  taken.width = static_cast<int>(width);
  if (breakMark == -1) {
    taken = committed;
  } else if (!overflow) {
    m_Finished = m_LineFeed = 1;
    m_Consumed = m_Count = n;
  } else if (breakMark == 0) {
    // The word is cut before the item that overflowed. If that was the first item, m_Consumed
    // stays 0 and the layout ends.
    m_Consumed = m_Count = n;
  } else {
    m_Consumed = breakMark;
    // The blank at the break is consumed but not handed out, so it takes no share of the
    // justification either.
    m_Count = breakMark - 1;
    taken = committed;
    --m_Blanks;
  }
  m_Width = taken.width;
  m_Ascent = taken.ascent;
  m_LineHeight = taken.lineHeight;
  m_Pitch = taken.pitch;
  m_GlyphHeight = taken.glyphHeight;
  if (m_GlyphHeight == 0) m_Ascent = m_LineHeight - 1;
}

// The line feed that stops this line is in neither m_Consumed nor m_Count, so a text starting with
// one yields no items.
void MRenderingLineDrawer::PreCompute() {
  Reset();
  MRenderingSource& source = *m_Source;
  LineMetrics running;
  long long width = 0;
  int n = 0;
  MChar last = 0;
  while (!source.IsFinished()) {
    if (source.IsCharacter()) {
      MChar c = 0;
      MFont* font = source.GetNextCharacter(&c);
      if (c == 10) {
        m_LineFeed = 1;
        break;
      }
      last = c;
      if (Usable(font)) {
        running.RaiseForFont(*font);
        if (c >= 32 || c == 9) width += font->GetCharacterWidth(c);
      }
    } else {
      const MVector2DT<int> size = source.GetNextObjectSize();
      // Above 32, so that an object at the end is not dropped like a trailing blank.
      last = 33;
      width += size.x;
      running.lineHeight = Larger(running.lineHeight, size.y);
      running.pitch = Larger(running.pitch, size.y);
    }
    ++n;
  }
  m_Consumed = m_Count = n;
  if (!m_LineFeed) {
    m_Finished = m_LineFeed = 1;
    // A trailing blank or control character is not drawn, but keeps its width.
    if (n > 0 && last >= 1 && last <= 32) --m_Count;
  }
  m_Width = static_cast<int>(width);
  m_Ascent = running.ascent;
  m_LineHeight = running.lineHeight;
  m_Pitch = running.pitch;
  m_GlyphHeight = running.glyphHeight;
  if (m_GlyphHeight == 0) m_Ascent = m_LineHeight - 1;
}

bool MRenderingLineDrawer::GetNext(MRenderingNextParams& params) {
  MRenderingSource& source = *m_Source;
  for (;;) {
    if (source.IsFinished() || m_Count <= 0) return false;
    --m_Count;
    params.m_Object = 0;
    params.m_Glyph = nullptr;
    long long advance = 0;
    int rise = 0;
    if (source.IsCharacter()) {
      MChar c = 0;
      MFont* font = source.GetNextCharacter(&c);
      // Control characters take no room and are not handed out (a line feed never reaches
      // here: it ends its line).
      if (c < 32 && c != 9) continue;
      if (Usable(font)) {
        const MFontCharacter* glyph = font->GetGlyph(c);
        m_CurrentGlyph = glyph;
        if (glyph && glyph->m_Mask) {
          params.m_Glyph = glyph->m_Mask;
          params.m_GlyphX = m_PenX + glyph->m_Left;
          params.m_GlyphY = m_PenY + m_Ascent - glyph->m_Top - font->m_BaselineShift;
        }
        if (glyph) rise = glyph->m_AdvanceY;
        advance = font->GetCharacterWidth(c);
      }
      if ((c == 32 || c == 9) && m_Blanks > 0) {
        // Dividing by the blanks still to come spends the remainder exactly: 3 pixels over 2
        // blanks give 1, then 2.
        const int share = m_Remainder / m_Blanks;
        advance += share;
        m_Remainder -= share;
        --m_Blanks;
      }
    } else {
      params.m_Object = 1;
      advance = source.GetNextObjectSize().x;
    }
    const long long left = m_PenX;
    // The right edge is inclusive and leaves out m_Extra: from pen 10, an advance of 8 covers 10
    // to 17, and an m_Extra of 2 puts the next pen at 20.
    params.m_Cell = MRectT<int>(m_PenX, m_PenY, static_cast<int>(left + advance - 1), m_PenY + m_LineHeight - 1);
    m_PenX = static_cast<int>(left + advance + m_Extra);
    m_PenY += rise;
    return true;
  }
}

MRenderingDrawer::MRenderingDrawer(MRectT<int> rect, MRenderingSource& source, MSet<char> flags)
    : m_Rect(rect), m_Flags(static_cast<uint8_t>(flags.GetBits())) {
  m_Source = &source;
  m_RectWidth = rect.GetWidth();
  m_RectHeight = rect.GetHeight();
  // Measured once only; InitNextLine reuses these results instead of calling PreCompute again.
  if (m_Flags & kSingleLine) {
    source.SeekToCharacter(0);
    PreCompute();
    m_LineCount = 1;
    m_TotalHeight = m_LineHeight;
    m_TotalWidth = m_Width;
  } else {
    int start = 0, lastPitch = 0;
    long long height = 0;
    for (;;) {
      source.SeekToCharacter(start);
      PreCompute(m_RectWidth);
      // Also reached at the end of the source, so a final line feed adds no empty line.
      if (m_Consumed == 0) break;
      ++m_LineCount;
      m_TotalWidth = Larger(m_TotalWidth, m_Width);
      height += m_Pitch;
      lastPitch = m_Pitch;
      // The last line counts with its height instead of its pitch: three lines of height 12 and
      // pitch 14 give 42 - 14 + 12 = 40.
      m_TotalHeight = static_cast<int>(height - lastPitch + m_LineHeight);
      start += m_Consumed;
    }
  }
  int offset = 0;
  // A block taller than the rectangle starts at its top, not above it.
  if (m_Flags & 0x08) offset = Larger(0, (m_RectHeight - m_TotalHeight) / 2);
  else if (m_Flags & 0x04) offset = Larger(0, m_RectHeight - m_TotalHeight);
  m_NextLineTop = rect.top + offset;
  m_LineIndex = 0;
  InitNextLine();
}

bool MRenderingDrawer::InitNextLine() {
  const bool singleLine = m_Flags & kSingleLine;
  m_Source->SeekToCharacter(m_LineStart);
  if (!singleLine) PreCompute(m_RectWidth);
  if (m_Consumed == 0) return false;
  const int first = m_LineStart;
  m_LineStart += m_Consumed;
  m_Extra = m_Remainder = 0;
  const bool justify = (m_Flags & 0x03) == 0x03;
  if (!justify) {
    // An odd spare pixel goes to the left: width 4 in 11 gives (11 - 4 + 1) >> 1 = 4. A line that
    // is too wide sticks out on both sides.
    if (m_Flags & 0x01) m_PenX = PenPosition(m_Rect.left + ((static_cast<long long>(m_RectWidth) - m_Width + 1) >> 1));
    else if (m_Flags & 0x02) m_PenX = PenPosition(static_cast<long long>(m_Rect.left) + m_RectWidth - m_Width);
    else m_PenX = m_Rect.left;
  } else {
    m_PenX = m_Rect.left;
    // Only a line ended by wrapping is spread; the last line and those ended by a line feed stay
    // at the left.
    if (!singleLine && !m_Finished && !m_LineFeed) {
      // A line wider than the rectangle (a word cut at a narrow width) is not squeezed:
      // negative spacing would move items back over each other.
      const int gap = Larger(0, m_RectWidth - m_Width), k = m_Consumed - 1;
      // With a gap of 13 and 6 items consumed, k is 5, m_Extra 2 and m_Remainder 3, which GetNext
      // deals out over the blanks.
      if (k >= 1) {
        m_Extra = gap / k;
        m_Remainder = gap - k * m_Extra;
      } else {
        m_Remainder = gap;
      }
    }
  }
  m_PenY = m_NextLineTop;
  m_Source->SeekToCharacter(first);
  m_NextLineTop += m_Pitch;
  return true;
}

bool MRenderingDrawer::GetNext(MRenderingNextParams& params) {
  while (m_LineIndex < m_LineCount) {
    if (MRenderingLineDrawer::GetNext(params)) return true;
    // Tests later lines only, as the constructor has already prepared the first.
    if (m_NextLineTop > m_Rect.bottom) return false;
    if (!InitNextLine()) return false;
    ++m_LineIndex;
  }
  return false;
}

int MRenderingDrawer::ComputeLongestWordWidth(MRenderingSource& source) {
  source.SeekToCharacter(0);
  long long word = 0, longest = 0;
  while (!source.IsFinished()) {
    if (source.IsCharacter()) {
      MChar c = 0;
      MFont* font = source.GetNextCharacter(&c);
      if (c <= 32) {
        longest = Larger(longest, word);
        word = 0;
      } else if (Usable(font)) {
        word += font->GetCharacterWidth(c);
      }
    } else {
      // An object does not end a word; text touching it adds to the same width.
      word += source.GetNextObjectSize().x;
    }
  }
  return static_cast<int>(Larger(longest, word));
}

int MRenderingDrawer::ComputeTotallyMinimalWidth(MRenderingSource& source, MSet<char> flags) {
  if (flags.Has(4)) return MRenderingDrawer(kUnbounded, source, flags).m_TotalWidth;
  return ComputeLongestWordWidth(source);
}

int MRenderingDrawer::ComputeMinimalHeight(MRenderingSource& source, int width, int* usedWidth, MSet<char> flags) {
  // A width at or below zero (a table cell its insets or percentages left no room) lays out
  // in no room at all; the right edge is not taken below -1.
  MRenderingDrawer layout(MRectT<int>(0, 0, std::max(width, 0) - 1, 2147483646), source, flags);
  if (usedWidth) *usedWidth = layout.m_TotalWidth;
  return layout.m_TotalHeight;
}

int MRenderingDrawer::ComputeMinimalWidth(MRenderingSource& source, int height, MSet<char> flags) {
  // Empty flags let line feeds still break the text, so this is the widest of its lines, while
  // ComputeTotallyMinimalWidth stops at the first line feed.
  if (flags.Has(4)) return MRenderingDrawer(kUnbounded, source, MSet<char>()).m_TotalWidth;
  int lo = ComputeLongestWordWidth(source);
  int hi = MRenderingDrawer(MRectT<int>(0, 0, 2147483645, 2147483646), source, MSet<char>()).m_TotalWidth;
  // lo is a lower bound that is not tried itself; hi only drops to widths that stayed within
  // height. From 30 and 100, mid is 65; if that fits with a widest line of 58, hi becomes 58 and
  // the next mid is 44. When no tried width fits, hi comes back unchanged.
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    MRenderingDrawer layout(MRectT<int>(0, 0, mid - 1, 2147483646), source, MSet<char>());
    if (layout.m_TotalHeight > height) lo = mid;
    // Blanks widen a line without a width check, so a layout can come out wider than mid;
    // mid itself fits, and taking it keeps the search narrowing (no endless loop).
    else hi = layout.m_TotalWidth < mid ? layout.m_TotalWidth : mid;
  }
  return hi;
}

void MAlphaMask::AlignedTextOut(MRectT<int> rect, const MStringT<60>& text, MFont& font, MSet<char> flags,
                                MAlphaOp::Add op) {
  if (!font.HasProcessor()) return;
  MRenderingStringSource source(text, &font);
  TextOut(MRenderingDrawer(rect, source, flags), op);
}
