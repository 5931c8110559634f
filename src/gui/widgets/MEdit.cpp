/*
 * Holds a text and turns keys, pointer, clipboard and menu actions into edits of it. Event routes
 * input to helpers that change the text, cursor and selection, then remake the line list, scroll
 * to the cursor, repaint and announce the change; SetText changes the text without announcing it.
 * In multi-line mode m_Lines maps text indices to rows for painting, hit testing and line moves,
 * so it must be remade after a change of text, field size, font or wrapping. In one-line mode it
 * is empty, and m_ScrollX counts hidden characters instead of pixels.
 */
#include "gui/widgets/MEdit.h"
#include "gui/core/MKeyCodes.h"

#include <algorithm>

#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "graphics/MStyleIndices.h"
#include "gui/core/MClipboard.h"
#include "gui/core/MContent.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MWindowsModule.h"
#include "gui/dialogs/MShowError.h"
#include "gui/layout/MLayout.h"
#include "gui/lists/MMenu.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MOnScreenKeyboard.h"
#include "gui/widgets/MScrollBar.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"

namespace {

using E = MSystemEventParams;

using namespace MKeyCodes;
constexpr MChar kLineFeed = 10;
constexpr MChar kTabCharacter = 9;
// Layout flags of the painted text: one line, vertically centred; 1 adds horizontal centring.
constexpr char kSingleLine = 0x10, kVerticalCentre = 0x08, kHorizontalCentre = 0x01;
// Passed to the inverting fills and lines that show the selection and the caret.
const MColor kWhite(255, 255, 255, 255);

MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(MStringT<60>(name)); }

// A set of text-layout flags from their bits.
MSet<char> Flags(int bits) {
  // The set holds bit positions, not bit values: kSingleLine | kVerticalCentre is 0x18 and gives
  // the members 3 and 4.
  MSet<char> flags;
  for (int member = 0; member < 8; ++member)
    if (bits & (1 << member)) flags << member;
  return flags;
}

// Exact equality, unit by unit: SetText must tell "e" from an accented "e".
bool SameText(const MStringT<60>& a, const MStringT<60>& b) {
  if (a.GetLength() != b.GetLength()) return false;
  for (int i = 0; i < a.GetLength(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Only text is folded, so keyword must be given in lower case. "INT" matches "int"; "in" fails
// inside the loop and "integer" at the final length test.
bool EqualsIgnoringAsciiCase(const MStringT<60>& text, const char* keyword) {
  int i = 0;
  for (; keyword[i]; ++i) {
    if (i >= text.GetLength()) return false;
    uint16_t c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<uint16_t>(c - 'A' + 'a');
    if (c != static_cast<unsigned char>(keyword[i])) return false;
  }
  return i == text.GetLength();
}

// Diacritics are removed before the test, so an accented Latin letter counts as part of a word; a
// character such as '_' ends it.
bool IsWordCharacter(MChar c) {
  const MChar plain = c.GetWithoutDiacritics();
  return (plain >= 'A' && plain <= 'Z') || (plain >= 'a' && plain <= 'z') || (plain >= '0' && plain <= '9');
}

// Measuring that still answers without a font (a field outside any styled window): no
// width, everything up to a line feed fits.
int Width(MFont* font, const MStringT<60>& text) { return font ? font->GetTextWidth(text) : 0; }

// For "ab", a line feed and "cd" this gives 3 when the line feed is counted and 2 when it is not;
// a text without a line feed counts whole.
int UpToLineFeed(const MStringT<60>& text, bool countLineFeed) {
  for (int i = 0; i < text.GetLength(); ++i)
    if (text[i] == kLineFeed) return countLineFeed ? i + 1 : i;
  return text.GetLength();
}

// The count may include a closing line feed: ActualiseLineList looks for it at the last character
// taken and then leaves it out of the line's length.
int FitWrapping(MFont* font, const MStringT<60>& text, int width) {
  return font ? font->GetTextLengthToFit(text, width, nullptr) : UpToLineFeed(text, true);
}

// Used to turn a horizontal position into a character index. A position at or left of the text's
// start gives 0 without measuring.
int FitNoWrap(MFont* font, const MStringT<60>& text, int width) {
  if (width <= 0) return 0;
  return font ? font->GetTextLengthToFitNWA(text, width, nullptr) : UpToLineFeed(text, false);
}

// The keyboard symbol of the key button: a key cap outline with two rows of keys and a
// space bar, as 8-bit coverage.
void DrawKeyboardIcon(MAlphaMask& mask) {
  // The keys lie on the even columns 2 to 12 of rows 2 and 4, the space bar on columns 4 to 10 of
  // row 6, so an empty pixel stays between them and the outline.
  constexpr int kWidth = 15, kHeight = 9;
  mask.Create({kWidth, kHeight});
  auto set = [&mask](int x, int y) { mask.m_Pixels[y * kWidth + x] = 255; };
  for (int x = 0; x < kWidth; ++x) set(x, 0), set(x, kHeight - 1);
  for (int y = 0; y < kHeight; ++y) set(0, y), set(kWidth - 1, y);
  for (int x = 2; x < kWidth - 2; x += 2) set(x, 2), set(x, 4);
  for (int x = 4; x < kWidth - 4; ++x) set(x, 6);
}

}  // namespace

// ---- Construction ------------------------------------------------------------------------

MEdit::MEdit(MControl* parent, const MStringT<60>& name, const MStringT<60>& text, char withKeyButton)
    : MControl(parent, name), m_Text(text) {
  m_ControlType = MControlType::Edit;
  m_LayoutRatio.y = 0;
  // Both bars start hidden with an empty range; ActualiseScrollBars shows and sizes them once the
  // field is multi-line. They share one handler, which reads both positions.
  m_VScrollBar = new MScrollBar(*this, MStringT<60>("VScrollBar"), MOrientation::Vertical, 0, 0, 0, 1);
  m_VScrollBar->SetVisible(0);
  m_VScrollBar->m_OnChange.Add(this, &MEdit::OnScrollBarMove);
  (new MLayoutRight(*this))->Add(*m_VScrollBar);
  m_HScrollBar = new MScrollBar(*this, MStringT<60>("HScrollBar"), MOrientation::Horizontal, 0, 0, 0, 1);
  m_HScrollBar->SetVisible(0);
  m_HScrollBar->m_OnChange.Add(this, &MEdit::OnScrollBarMove);
  (new MLayoutBottom(*this))->Add(*m_HScrollBar);
  // The button is optional, so code using m_KeyButton must test it for null. The field inside the
  // on-screen keyboard is made without it and so offers no second keyboard.
  if (withKeyButton) {
    DrawKeyboardIcon(m_KeyboardIcon);
    m_KeyButton = new MButton(*this, MStringT<60>("Key"), MContent(m_KeyboardIcon, MStdColor::Shape));
    m_KeyButton->m_ControlType = MControlType::NoBackground;
    m_KeyButton->SetControlFlag(MControlFlag::kTabStop, false);
    m_KeyButton->m_OnClick.Add(this, &MEdit::OnShowKeyboard);
    (new MLayoutRight(*this))->Add(*m_KeyButton);
  }
}

MEdit::~MEdit() {
  // The blink timer is stopped before anything is taken down. m_KeyboardEdit belongs to the
  // keyboard and is cleared before the keyboard is deleted, so that a close notification arriving
  // during the deletion returns at once in OnShowKeyboardClose instead of copying from a dying
  // field.
  Stop();
  m_KeyboardEdit = nullptr;
  delete m_Keyboard;
  m_Keyboard = nullptr;
  delete m_ContextMenu;
  m_ContextMenu = nullptr;
}

MEditMultiLine::MEditMultiLine(MControl* parent, const MStringT<60>& name, const MStringT<60>& text,
                               char withKeyButton)
    : MEdit(parent, name, text, withKeyButton) {
  // The base constructor sets the height ratio to 0 for a one-line field. SetMultiLine comes last
  // because it makes the line list.
  m_LayoutRatio.y = 100;
  SetRows(5);
  SetMultiLine(1);
}

// ---- Text, cursor and selection -------------------------------------------------------------

void MEdit::SetText(const MStringT<60>& text) {
  // An equal text returns before anything is touched, so cursor and selection survive setting the
  // same text again.
  if (SameText(text, m_Text)) return;
  m_Text = text;
  m_Changed = true;
  // The clamp uses the length of the new text, so the text must be stored first: a cursor at 8
  // moves to 5 when the new text has five characters. The selection is then dropped with its
  // anchor at the corrected cursor.
  SetTextCursorPos(m_CursorPos);
  ActualiseLineList();
  m_SelEnd = -1;
  m_SelAnchor = m_CursorPos;
  Invalidate();
}

// Stores the text and nothing else. The caller must bring cursor and selection back inside the new
// text, remake the lines, repaint and announce the change.
void MEdit::StoreUserText(const MStringT<60>& text) {
  m_Text = text;
  m_Changed = true;
}

// The masked text has as many characters as the real one, so cursor and selection indices fit
// both. A multi-line field ignores the mask character.
MStringT<60> MEdit::GetDisplayedText() const {
  if (m_ShowChar == 0 || m_MultiLine) return m_Text;
  MStringT<60> shown;
  shown.AppendCharacters(m_ShowChar, m_Text.GetLength());
  return shown;
}

// Clamps pos to 0 up to the text length, so callers may pass -1 or a position past the end. It
// neither changes the selection nor scrolls; callers do that where needed.
void MEdit::SetTextCursorPos(int pos) {
  pos = std::clamp(pos, 0, m_Text.GetLength());
  if (pos == m_CursorPos) return;
  m_CursorPos = pos;
  Invalidate();
}

// The values are stored unclamped and may lie beyond the text; GetSelectedRange limits them when
// they are used. An end of -1 stands for no selection.
void MEdit::SetSelection(int anchor, int end) {
  if (anchor == m_SelAnchor && end == m_SelEnd) return;
  m_SelAnchor = anchor;
  m_SelEnd = end;
  Invalidate();
}

// Gives the first and last selected character, both inclusive: anchor 2 and end 5 give 2 and 4. In
// an empty text both are -1. Editing code uses GetSelectedRange instead.
void MEdit::GetSelection(int& first, int& last) const {
  const int length = m_Text.GetLength();
  first = std::min(std::min(m_SelAnchor, m_SelEnd), length - 1);
  last = std::min(std::max(m_SelAnchor, m_SelEnd) - 1, length - 1);
}

void MEdit::GetSelectedRange(int& begin, int& count) const {
  // The selection is [min, max) of anchor and end; clamped to the text here, so that a
  // selection starting at or beyond the end selects nothing instead of the last character.
  const int length = m_Text.GetLength();
  begin = std::clamp(std::min(m_SelAnchor, m_SelEnd), 0, length);
  const int end = std::clamp(std::max(m_SelAnchor, m_SelEnd), 0, length);
  // In a five-character text, anchor 7 and end 3 give begin 3 and count 2. Without the
  // HasSelection test an end of -1 would clamp to 0 and everything before the anchor would count
  // as selected.
  count = HasSelection() ? end - begin : 0;
}

// The anchor follows the cursor even when nothing was selected: a later move with Shift sets only
// the end and relies on the anchor being where the cursor was.
void MEdit::ClearSelection() {
  if (m_SelEnd != -1) Invalidate();
  m_SelEnd = -1;
  m_SelAnchor = m_CursorPos;
}

// ---- Settings -------------------------------------------------------------------------------

void MEdit::SetReadOnly(char readOnly) {
  m_ReadOnly = readOnly != 0;
  if (m_KeyButton) m_KeyButton->SetVisible(!m_ReadOnly);
}

// A negative limit counts as 0. A text that is now too long is cut through SetText, so cursor and
// lines follow and no change is announced.
void MEdit::SetMaxLength(int n) {
  if (n < 0) n = 0;
  if (n == m_MaxLength) return;
  m_MaxLength = n;
  if (m_Text.GetLength() > n) SetText(m_Text.GetSubString(0, n));
}

void MEdit::SetCharFilter(const MCharFilter::Interface& filter) {
  if (&filter == m_Filter) return;
  // Only the address is kept, so the filter must outlive its use by this field. The text already
  // present is not tested against the new filter.
  m_Filter = &filter;
  MControl* window = GetWindow();
  if (!window || !window->HasControlFlag(MControlFlag::kWindowInitialized)) return;
  if (window == this) {
    FirstInitialize();
  } else if (HasControlFlag(MControlFlag::kInitialized)) {
    Invalidate();
    InitializeAllControls();
  }
}

void MEdit::SetMultiLine(char multiLine) {
  m_MultiLine = multiLine != 0;
  ActualiseLineList();
}

void MEdit::SetWrapLines(char wrap) {
  if (m_WrapLines == (wrap != 0)) return;
  m_WrapLines = wrap != 0;
  ActualiseLineList();
  Invalidate();
}

// Used in both directions between this field and the one in the on-screen keyboard. SetText runs
// first because the cursor is clamped to the target's new text. The font is copied too, so
// OnShowKeyboard sets its own afterwards and OnShowKeyboardClose puts the old one back. The
// target's lines may still follow its former settings and need remaking by the caller.
void MEdit::CloneEditState(MEdit& target) {
  target.SetText(m_Text);
  target.m_ControlFont = m_ControlFont;
  target.m_CursorPos = std::clamp(m_CursorPos, 0, target.m_Text.GetLength());
  target.m_SelAnchor = m_SelAnchor;
  target.m_SelEnd = m_SelEnd;
  target.m_MaxLength = m_MaxLength;
  target.m_Filter = m_Filter;
  target.m_ShowChar = m_ShowChar;
  target.m_Rows = m_Rows;
  target.m_MultiLine = m_MultiLine;
  if (target.m_WrapLines != m_WrapLines) {
    target.m_WrapLines = m_WrapLines;
    MControl* window = target.GetWindow();
    // Before its window is initialized the target needs no lines yet: InitializeControl makes
    // them.
    if (window && window->HasControlFlag(MControlFlag::kWindowInitialized)) {
      target.ActualiseLineList();
      target.Invalidate();
    }
  }
  target.m_CenterText = m_CenterText;
  target.m_MinimalClientSize = m_MinimalClientSize;
}

// ---- Lines and scrolling --------------------------------------------------------------------

MFont* MEdit::GetMeasureFont() { return GetFontObject(); }

// At least 1 even without a font, since the result is used as a divisor for visible lines and for
// hit testing.
int MEdit::LineHeight() {
  MFont* font = GetMeasureFont();
  const int height = font ? font->GetLineHeight() : 1;
  return height < 1 ? 1 : height;
}

// Remakes m_Lines as start and length pairs, with line feeds left out of the lengths. With a field
// width of 0 or more, a multi-line field ends up with at least one line, so an empty text still
// has a place for the cursor.
void MEdit::ActualiseLineList() {
  if (!m_MultiLine) {
    m_Lines.Clear();
    ActualiseScrollBars();
    return;
  }
  m_Lines.Clear();
  const MRectT<int> field = GetField();
  const int width = field.right - field.left;
  // Remembered so that Paint can tell when the field was resized after the lines were made.
  m_LinesFieldSize = MVector2DT<int>(width, field.bottom - field.top);
  // The list stays empty here. Its readers allow for that: GetTextCursorLine gives -1 and
  // GetXYIndex gives 0.
  if (width < 0) return;
  MFont* font = GetMeasureFont();
  const int length = m_Text.GetLength();
  if (m_WrapLines) {
    int start = 0, remaining = length;
    while (remaining > 0) {
      // A field narrower than the next character fits none: take it anyway, so that the
      // wrapping ends.
      const int n = std::clamp(FitWrapping(font, m_Text.GetSubString(start, remaining), width), 1, remaining);
      MEditLine line{start, n};
      const bool endsWithLineFeed = m_Text[start + n - 1] == kLineFeed;
      if (endsWithLineFeed) line.length = n - 1;
      m_Lines.Add(line);
      // A line feed at the very end opens an empty last line where the cursor can stand: "ab" plus
      // a line feed gives the lines {0, 2} and {3, 0}.
      if (endsWithLineFeed && start + n == length) {
        m_Lines.Add(MEditLine{length, 0});
        break;
      }
      start += n;
      remaining -= n;
    }
  } else {
    m_MaxLineWidth = 0;
    int start = 0;
    // The loop runs one step past the last character to close the final line, which no line feed
    // ends. "ab" plus a line feed gives {0, 2} and {3, 0}, just as with wrapping.
    for (int i = 0; i <= length; ++i) {
      if (i < length && m_Text[i] != kLineFeed) continue;
      m_Lines.Add(MEditLine{start, i - start});
      m_MaxLineWidth = std::max(m_MaxLineWidth, Width(font, m_Text.GetSubString(start, i - start)));
      start = i + 1;
    }
  }
  // Reached only for an empty text with wrapping on; the other branch adds a line even then.
  if (m_Lines.GetCount() == 0) m_Lines.Add(MEditLine{0, 0});
  // The text may have lost lines since the last call, so the scroll position is brought back into
  // the list before the bars are set from it.
  m_FirstVisibleLine = std::clamp(m_FirstVisibleLine, 0, m_Lines.GetCount() - 1);
  // A field lower than one line still shows one, so that scrolling to the cursor's line
  // never passes the last line.
  m_VisibleLines = std::max((field.bottom - field.top + 1) / LineHeight(), 1);
  ActualiseScrollBars();
}

void MEdit::ActualiseScrollBars() {
  // The constructor makes the bars one after the other; until both exist there is nothing to set.
  if (!m_VScrollBar || !m_HScrollBar) return;
  if (!m_MultiLine) {
    m_VScrollBar->SetVisible(0);
    m_HScrollBar->SetVisible(0);
    return;
  }
  const MRectT<int> field = GetField();
  const int fieldWidth = field.right - field.left;
  m_HScrollBar->SetVisible(!m_WrapLines);
  // Positions run from 0 to m_MaxLineWidth, one more than the width, which leaves a place for the
  // cursor after the widest line. A widest line of 300 in a field of width 100 gives page 100 and
  // a position of at most 201.
  const int hPage = std::max(std::min(m_MaxLineWidth + 1, fieldWidth), 1);
  const int hPosition = std::clamp(m_ScrollX, 0, std::max(m_MaxLineWidth + 1 - hPage, 0));
  m_HScrollBar->SetAll(0, m_MaxLineWidth, hPosition, hPage, 0);
  // Read back from the bar, so that the field and the bar agree on the position.
  m_ScrollX = m_HScrollBar->GetPosition();

  m_VScrollBar->SetVisible(1);
  const int count = m_Lines.GetCount();
  // With 20 lines of which 5 are visible, the range is 0 to 19, the page 5 and the first visible
  // line at most 15, so the last page stays full.
  const int vPage = std::max(std::min(m_VisibleLines, count), 1);
  const int vPosition = std::clamp(m_FirstVisibleLine, 0, std::max(count - vPage, 0));
  m_VScrollBar->SetAll(0, std::max(count - 1, 0), vPosition, vPage, 0);
  m_FirstVisibleLine = m_VScrollBar->GetPosition();
}

// Where a wrapped line ends, one index belongs to two lines: with {0, 5} and {5, 4} a cursor at 5
// is found on the first. A cursor outside all lines counts as on the last one, and an empty list
// gives -1.
int MEdit::GetTextCursorLine() const {
  const int count = m_Lines.GetCount();
  for (int i = 0; i < count; ++i) {
    const MEditLine& line = m_Lines[i];
    if (line.start <= m_CursorPos && m_CursorPos <= line.start + line.length) return i;
  }
  return count - 1;
}

void MEdit::EnsureTextCursorVisible() {
  // A one-line field is scrolled by Paint instead, which measures the text anyway.
  if (!m_MultiLine) return;
  const int line = GetTextCursorLine();
  if (line < 0) return;
  if (line < m_FirstVisibleLine || line >= m_FirstVisibleLine + m_VisibleLines) {
    m_FirstVisibleLine = line < m_FirstVisibleLine ? line : line - m_VisibleLines + 1;
    ActualiseScrollBars();
    Invalidate();
  }
  if (m_WrapLines) return;
  const MEditLine current = m_Lines[line];
  const int column = std::clamp(m_CursorPos - current.start, 0, current.length);
  const int x = Width(GetMeasureFont(), m_Text.GetSubString(current.start, column));
  const MRectT<int> field = GetField();
  const int fieldWidth = field.right - field.left + 1;
  const int before = m_ScrollX;
  // m_ScrollX is in pixels here. A cursor at x 250 in a field 100 columns wide scrolls to 151,
  // which puts it on the last column, 99.
  if (x < m_ScrollX) m_ScrollX = std::max(x, 0);
  else if (x >= m_ScrollX + fieldWidth) m_ScrollX = std::max(x - fieldWidth + 1, 0);
  if (m_ScrollX != before) {
    ActualiseScrollBars();
    Invalidate();
  }
}

int MEdit::GetXYIndex(int x, int y) {
  // Positions in centred text are not worked out: the cursor stays where it is, so a click does
  // not move it.
  if (m_CenterText) return m_CursorPos;
  const MStringT<60> shown = GetDisplayedText();
  const MRectT<int> field = GetField();
  MFont* font = GetMeasureFont();
  x -= field.left;
  if (m_MultiLine) {
    const int count = m_Lines.GetCount();
    if (count == 0) return 0;
    const int lineHeight = LineHeight();
    const int line = std::clamp((y + lineHeight * m_FirstVisibleLine - field.top) / lineHeight, 0, count - 1);
    const MEditLine& at = m_Lines[line];
    return std::max(at.start + FitNoWrap(font, shown.GetSubString(at.start, at.length), x + m_ScrollX), 0);
  }
  const int length = shown.GetLength();
  const int scroll = std::clamp(m_ScrollX, 0, length);
  if (x < 0) {
    // The pointer is left of the field, so the index walks back over hidden characters until their
    // widths cover the distance. With 5 characters hidden, each 10 pixels wide, x = -15 becomes
    // -5, then 5, and gives index 3. The result may be -1; SetTextCursorPos clamps it.
    for (int i = scroll;; --i) {
      if (i <= 1) return i - 1;
      x += Width(font, shown.GetSubString(i - 1, 1));
      if (x >= 0) return i - 1;
    }
  }
  return scroll + FitNoWrap(font, shown.GetSubString(scroll, length - scroll), x);
}

void MEdit::OnScrollBarMove(MOnNotifyParams&) {
  m_FirstVisibleLine = m_VScrollBar->GetPosition();
  m_ScrollX = m_HScrollBar->GetPosition();
  Invalidate();
}

// ---- Painting and sizing --------------------------------------------------------------------

void MEdit::Paint(MDrawer& drawer) {
  const MStringT<60> shown = GetDisplayedText();
  if (shown.IsEmpty()) ClearSelection();
  MFont* font = drawer.GetFont(m_ControlFont);
  if (!font) return;
  const MColor colour = drawer.GetColor(MStdColor::Text);
  const MRectT<int> field = GetField();
  const MRectT<int> saved = drawer.GetClipRect();
  const MRectT<int> clip = field.Intersect(saved);
  if (clip.IsEmpty()) return;
  const bool focused = GetWindow() && GetWindow()->m_FocusedControl == this;
  // An empty field still goes on when it has the focus, because its caret must be drawn.
  if (shown.IsEmpty() && !focused) return;
  // Lines are drawn wider than the field and rely on this clipping. The old rectangle is put back
  // at the end, so no return may be added in between.
  drawer.SetClipRect(clip);

  int selBegin = 0, selCount = 0;
  GetSelectedRange(selBegin, selCount);
  const int selEnd = selBegin + selCount;
  const bool caret = m_CaretVisible != 0 && !m_ReadOnly;
  const char centre = m_CenterText ? kHorizontalCentre : 0;
  // Marks [from, to) of a piece of text drawn from index first at left, over top .. bottom.
  auto mark = [&](const MStringT<60>& text, int first, int left, int top, int bottom, int from, int to) {
    from = std::max(from, first);
    to = std::min(to, first + text.GetLength());
    if (from >= to) return;
    const int x0 = left + Width(font, text.GetSubString(0, from - first));
    // Rectangles include their right column, hence the -1. With characters 8 pixels wide and a
    // piece starting at index 10 and x 0, marking 12 to 14 fills columns 16 to 31.
    const int x1 = left + Width(font, text.GetSubString(0, to - first)) - 1;
    drawer.FillRectangle(MRectT<int>(x0, top, x1, bottom), kWhite, MColorOp::Invert);
  };
  auto cursor = [&](const MStringT<60>& text, int first, int left, int top, int bottom) {
    // Requires a cursor at or after first; the callers test that before drawing.
    const int x = left + Width(font, text.GetSubString(0, m_CursorPos - first));
    drawer.Line(MVector2DT<int>(x, top), MVector2DT<int>(x, bottom), MLineParams{kWhite, 1, MColorOp::Invert});
  };
  // The left edge of a text of width w drawn into the field's columns left .. right.
  auto origin = [&](int left, int right, int w) { return m_CenterText ? left + (right - left + 1 - w) / 2 : left; };

  if (!m_MultiLine) {
    const int length = shown.GetLength();
    const int fieldWidth = field.right - field.left;
    const int before = m_ScrollX;
    m_ScrollX = std::clamp(m_ScrollX, 0, length);
    // A text that fits is shown from its start. Otherwise a cursor before the first shown
    // character becomes that character, and one too far right hides leading characters until it
    // fits: with 10-pixel characters, width 100 and the cursor at 15, m_ScrollX becomes 5.
    if (Width(font, shown) < fieldWidth) {
      m_ScrollX = 0;
    } else if (m_CursorPos < m_ScrollX) {
      m_ScrollX = std::max(m_CursorPos, 0);
    } else {
      while (m_ScrollX < length && Width(font, shown.GetSubString(m_ScrollX, m_CursorPos - m_ScrollX)) > fieldWidth)
        ++m_ScrollX;
    }
    if (m_ScrollX != before) ActualiseScrollBars();
    const MStringT<60> visible = shown.GetSubString(m_ScrollX, length - m_ScrollX);
    drawer.AlignedTextOut(*font, field, visible, Flags(kSingleLine | kVerticalCentre | centre), colour,
                          MColorOp::AlphaBlend);
    // Repeats the centring of the drawn text, so that selection and caret fall on its characters.
    // Both invert what is already there and therefore come after the text.
    const int left = origin(field.left, field.right, Width(font, visible));
    mark(visible, m_ScrollX, left, field.top, field.bottom, selBegin, selEnd);
    if (caret && m_CursorPos >= m_ScrollX) cursor(visible, m_ScrollX, left, field.top, field.bottom);
  } else {
    // The layout may have resized the field (a scroll bar shown, the window resized) since
    // the lines were made for it.
    if (m_LinesFieldSize != MVector2DT<int>(field.right - field.left, field.bottom - field.top)) ActualiseLineList();
    const int lineHeight = font->GetLineHeight() > 0 ? font->GetLineHeight() : 1;
    const int count = m_Lines.GetCount();
    // Goes on while a line's top is inside the field, so a last line that fits only in part is
    // drawn too and cut by the clipping.
    for (int i = m_FirstVisibleLine, top = field.top; i < count && top <= field.bottom; ++i, top += lineHeight) {
      const MEditLine& line = m_Lines[i];
      const MStringT<60> text = m_Text.GetSubString(line.start, line.length);
      // The line starts m_ScrollX pixels left of the field, which moves its scrolled-off part out
      // of the clip rectangle.
      const MRectT<int> rect(field.left - m_ScrollX, top, field.right, top + lineHeight - 1);
      drawer.AlignedTextOut(*font, rect, text, Flags(kSingleLine | centre), colour,
                            MColorOp::AlphaBlend);
      const int left = origin(rect.left, rect.right, Width(font, text));
      mark(text, line.start, left, rect.top, rect.bottom, selBegin, selEnd);
      const bool onLine = line.start <= m_CursorPos && m_CursorPos <= line.start + line.length;
      const bool pastLast = i == count - 1 && m_CursorPos >= line.start;
      if (caret && (onLine || pastLast)) cursor(text, line.start, left, rect.top, rect.bottom);
    }
  }
  drawer.SetClipRect(saved);
}

void MEdit::GetMinimalClientAreaSize(int& width, int& height) {
  (void)width;
  height = m_Rows * LineHeight();
}

int MEdit::DetectResizability() { return m_MultiLine ? 3 : 1; }

void MEdit::InitializeControl() {
  MControl::InitializeControl();
  // Lines made earlier used the font and field size of that moment, possibly no font at all, so
  // they are made again.
  ActualiseLineList();
}

int MEdit::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  (void)position, (void)cursor;
  return MStdCursor::IBeam;
}

void MEdit::GetHelpInfo(MXmlItem& item) {
  MControl::GetHelpInfo(item);
  item.SetAttribute(HelpInfoControlName, MVariant(MStringT<60>("Edit")));
  item.SetAttribute(HelpInfoControlAttribute,
                    MVariant(MStringT<60>("Edit control provides a standard way to specify any kind of text or numeric "
                                          "string. It can have a limited length or a limited set of allowed characters.")));
  static const char* const kItems[] = {
      "<control>Shift+arrows/Home/End</control> modifies selection.",
      "<control>Ctrl+C</control> copies the selected text to the system clipboard.",
      "<control>Ctrl+V</control> pastes text from the system clipboard replacing the selected text or inserting it at "
      "the current cursor position.",
      "<control>Ctrl+A</control> selects the whole text.",
      "<control>Ctrl+Tab</control> inserts a tabulation character. This combination is provided because the Tab key "
      "alone moves the keyboard focus to the next control.",
  };
  for (const char* text : kItems) {
    auto* child = new MXmlItem(HelpInfoControlItemElement, &item);
    child->m_Value = MVariant(MStringT<60>(text));
  }
}

// ---- Definition and state -------------------------------------------------------------------

void MEdit::LoadDefinition(MXmlItem& item) {
  MControl::LoadDefinition(item);
  if (item.HasAttribute(Key("wraplines"))) {
    // Only the lowest bit of the number counts, here and for the other switches below.
    const bool wrap = (item.GetAttribute().GetInt8() & 1) != 0;
    if (wrap != m_WrapLines) {
      m_WrapLines = wrap;
      if (GetWindow() && GetWindow()->HasControlFlag(MControlFlag::kWindowInitialized)) {
        ActualiseLineList();
        Invalidate();
      }
    }
  }
  if (item.HasAttribute(Key("readonly"))) SetReadOnly(item.GetAttribute().GetInt8() & 1);
  // Set directly instead of through SetMultiLine, as the lines are remade once at the end, when
  // all settings are known.
  if (item.HasAttribute(Key("multiline"))) m_MultiLine = (item.GetAttribute().GetInt8() & 1) != 0;
  if (item.HasAttribute(Key("centertext"))) m_CenterText = (item.GetAttribute().GetInt8() & 1) != 0;
  if (item.HasAttribute(Key("maxlength"))) SetMaxLength(item.GetAttribute().GetInt32());
  if (item.HasAttribute(Key("text"))) SetText(item.GetAttribute().GetString());
  // Must follow "text": the position is clamped to the current text, so in a still empty field 5
  // would become 0.
  if (item.HasAttribute(Key("cursorpos"))) SetTextCursorPos(item.GetAttribute().GetInt32());
  if (item.HasAttribute(Key("showchar"))) {
    const MStringT<60> shown = item.GetAttribute().GetString();
    if (!shown.IsEmpty()) m_ShowChar = shown[0];
  }
  const bool hasStart = item.HasAttribute(Key("selectionstart"));
  const bool hasEnd = item.HasAttribute(Key("selectionend"));
  if (hasStart || hasEnd) {
    int first = 0, last = 0;
    GetSelection(first, last);
    // GetAttribute reads the attribute the last HasAttribute found.
    int anchor = first, end = last;
    if (item.HasAttribute(Key("selectionstart"))) anchor = item.GetAttribute().GetInt32();
    if (item.HasAttribute(Key("selectionend"))) end = item.GetAttribute().GetInt32();
    SetSelection(anchor, end);
  }
  if (item.HasAttribute(Key("filter"))) {
    const MStringT<60> name = item.GetAttribute().GetString();
    // A name other than "int" or "float" selects the filter that takes all characters.
    const MCharFilter::Interface* filter = &MCharFilter::All;
    if (EqualsIgnoringAsciiCase(name, "int")) filter = &MCharFilter::Integer;
    else if (EqualsIgnoringAsciiCase(name, "float")) filter = &MCharFilter::Float;
    SetCharFilter(*filter);
  }
  ActualiseLineList();
}

bool MEdit::SaveState(MXmlItem& item) {
  MControl::SaveState(item);
  item.SetAttribute(Key("text"), MVariant(m_Text));
  return true;
}

void MEdit::LoadState(MXmlItem& item) {
  MControl::LoadState(item);
  if (item.HasAttribute(Key("text"))) {
    m_Text = item.GetAttribute().GetString();
    // The stored text may be shorter than the one shown: cursor and selection must stay
    // inside it and the lines must describe it, or painting would read past its end.
    m_CursorPos = std::clamp(m_CursorPos, 0, m_Text.GetLength());
    m_SelAnchor = std::clamp(m_SelAnchor, 0, m_Text.GetLength());
    if (m_SelEnd != -1) m_SelEnd = std::clamp(m_SelEnd, 0, m_Text.GetLength());
    ActualiseLineList();
    Invalidate();
  }
  // The state-restored notification, as the value controls raise it.
  m_OnNotify.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
}

// ---- Editing --------------------------------------------------------------------------------

void MEdit::DeleteSelection() {
  // Leaves the cursor at the start of the removed range and announces nothing; the callers do that
  // after their own part of the edit.
  if (!HasSelection()) return;
  int begin = 0, count = 0;
  GetSelectedRange(begin, count);
  if (count > 0) {
    MStringT<60> text = m_Text;
    text.Delete(begin, count);
    StoreUserText(text);
  }
  // Comes after the text is stored, because the position is clamped to the current length.
  SetTextCursorPos(begin);
  ClearSelection();
  ActualiseLineList();
}

// Tests neither the read-only state, the maximum length nor the filter: TypeCharacter and Event do
// so before they call it for a typed character. A selection is replaced by the character.
void MEdit::InsertCharacter(MChar c) {
  DeleteSelection();
  const int at = std::min(m_CursorPos, m_Text.GetLength());
  MStringT<60> text = m_Text;
  MStringT<60> typed;
  typed.AppendCharacters(c, 1);
  text.Insert(at, typed);
  StoreUserText(text);
  m_CursorPos = at + 1;
  m_SelAnchor = m_CursorPos;
  ActualiseLineList();
  EnsureTextCursorVisible();
  Invalidate();
  ExecuteOnChange();
}

// Runs operation and shows the message of an MException at this field instead of letting it reach
// the event loop. What operation did before the exception stays done.
template <class F>
void MEdit::WithClipboard(F operation) {
  try {
    operation();
  } catch (MException& e) {
    MShowError(*this, MContent(e.m_Message, Flags(kSingleLine | kVerticalCentre)), MStringT<60>());
  }
}

void MEdit::CopySelection() {
  if (!HasSelection()) return;
  int begin = 0, count = 0;
  GetSelectedRange(begin, count);
  const MStringT<60> selected = m_Text.GetSubString(begin, count);
  WithClipboard([&] { MClipboard::Set(selected); });
}

void MEdit::PasteSelection() {
  WithClipboard([&] {
    // Read before anything is changed, so a clipboard that cannot be read leaves text and
    // selection as they were.
    MStringT<60> pasted = MClipboard::Get();
    if (pasted.GetLength() > kMaxPasteLength) pasted = pasted.GetSubString(0, kMaxPasteLength);
    DeleteSelection();
    if (m_Text.GetLength() >= m_MaxLength) return;
    MStringT<60> accepted;
    for (int i = 0; i < pasted.GetLength(); ++i) {
      MChar c = pasted[i];
      // In a one-line field, line feeds and tabs become spaces, so two lines "a" and "b" arrive as
      // "a b". The filter runs afterwards and may still reject the space.
      if (!m_MultiLine && c <= 32) c = ' ';
      if (m_Filter->IsGoodCharacter(c)) accepted.AppendCharacters(c, 1);
    }
    // Measured after the selection has gone, so its length is available again. With a limit of 10
    // and 8 characters left, the first 2 accepted characters are inserted.
    const int room = m_MaxLength - m_Text.GetLength();
    if (accepted.GetLength() > room) accepted = accepted.GetSubString(0, room);
    const int at = std::min(m_CursorPos, m_Text.GetLength());
    MStringT<60> text = m_Text;
    text.Insert(at, accepted);
    StoreUserText(text);
    if (m_CursorPos != at + accepted.GetLength()) Invalidate();
    m_CursorPos = at + accepted.GetLength();
    m_SelAnchor = m_CursorPos;
    ActualiseLineList();
    EnsureTextCursorVisible();
    Invalidate();
    ExecuteOnChange();
  });
}

// The result tells whether c was inserted; on false the field is untouched and nothing is
// announced.
bool MEdit::TypeCharacter(MChar c) {
  if (m_ReadOnly || c < 32 || m_Text.GetLength() >= m_MaxLength || !m_Filter->IsGoodCharacter(c)) return false;
  InsertCharacter(c);
  return true;
}

bool MEdit::DeleteBackwards() {
  if (m_ReadOnly) return false;
  const int before = m_Text.GetLength();
  if (HasSelection()) {
    DeleteSelection();
  } else if (m_CursorPos > 0) {
    // Moving the cursor first makes it the index of the character to remove: in "abc" with the
    // cursor at 2 it becomes 1 and "b" goes.
    SetTextCursorPos(m_CursorPos - 1);
    MStringT<60> text = m_Text;
    text.Delete(m_CursorPos, 1);
    StoreUserText(text);
  }
  AfterChange();
  return m_Text.GetLength() != before;
}

// The order matters: scrolling to the cursor looks up its line, so the lines must describe the new
// text before that, and handlers are told once the field is consistent.
void MEdit::AfterChange() {
  ClearSelection();
  ActualiseLineList();
  EnsureTextCursorVisible();
  Invalidate();
  ExecuteOnChange();
}

// ---- Context menu ---------------------------------------------------------------------------

void MEdit::ShowContextMenu() {
  // The previous menu is deleted here and not when it closes, because OnEditMenu is called from
  // that menu's own notification and still reads its result.
  delete m_ContextMenu;
  m_ContextMenu = nullptr;
  auto* menu = new MMenu(*this, MStringT<60>());
  m_ContextMenu = menu;
  auto add = [menu](const char* text, const char* icon, int64_t id, bool enabled) {
    auto* row = new MMenuItem(MStringT<60>(text), static_cast<MStdIcon::Enum>(::MStdIcon::ParseString(MStringT<60>(icon))),
                              id, false);
    row->SetEnabled(enabled);
    menu->AddItem(row);
  };
  add("Copy", "clipboardcopy", kMenuCopy, HasSelection());
  // A read-only field offers only the rows that do not change the text.
  if (!m_ReadOnly) {
    add("Paste", "clipboardpaste", kMenuPaste, true);
    add("Cut", "delete", kMenuCut, HasSelection());
    add("Clear", "eraser", kMenuClear, !m_Text.IsEmpty());
  }
  add("Select all", "selector", kMenuSelectAll, true);
  // The handler is attached before the menu is shown, since the chosen command is carried out only
  // there.
  menu->m_OnClose.Add(this, &MEdit::OnEditMenu);
  menu->ShowModal();
}

void MEdit::OnEditMenu(MOnNotifyParams&) {
  if (!m_ContextMenu) return;
  switch (m_ContextMenu->m_ResultId) {
    case kMenuCopy:
      CopySelection();
      break;
    case kMenuPaste:
      PasteSelection();
      break;
    case kMenuCut:
      // Copying comes first because the deletion below removes the range it reads.
      CopySelection();
      if (HasSelection()) {
        int begin = 0, count = 0;
        GetSelectedRange(begin, count);
        MStringT<60> text = m_Text;
        text.Delete(begin, count);
        StoreUserText(text);
        SetTextCursorPos(begin);
        ActualiseLineList();
      }
      ClearSelection();
      Invalidate();
      ExecuteOnChange();
      break;
    case kMenuClear:
      SetText(MStringT<60>());
      Invalidate();
      // SetText announces nothing by itself, so a user's command has to do it here.
      ExecuteOnChange();
      break;
    case kMenuSelectAll:
      // The end is stored as given and limited to the text when the range is used. The cursor
      // stays in place, unlike with Ctrl+A, which moves it to the end.
      SetSelection(0, kWholeText);
      Invalidate();
      break;
    default:
      break;
  }
}

// ---- Input ----------------------------------------------------------------------------------

void MEdit::StartBlinking() {
  // Starts with the caret shown and a fresh period, so it is visible right after a press or a
  // focus change.
  m_CaretVisible = 1;
  Invalidate();
  Start(kBlinkPeriod);
}

void MEdit::OnTimer() {
  m_CaretVisible = !m_CaretVisible;
  Invalidate(m_ClientRect);
  MControl* window = GetWindow();
  if (window && window->HasControlFlag(MControlFlag::kWindowInitialized)) window->Update();
}

// The end of the selection takes the cursor after clamping, while the anchor stays. With the
// cursor at 3 in an eight-character text, Shift+End gives anchor 3 and end 8; without Shift the
// anchor comes along.
void MEdit::MoveTo(int pos, bool extend) {
  SetTextCursorPos(pos);
  if (extend) {
    if (m_SelEnd != m_CursorPos) Invalidate();
    m_SelEnd = m_CursorPos;
  } else {
    ClearSelection();
  }
  EnsureTextCursorVisible();
}

void MEdit::MoveHorizontally(int target, bool extend, bool toEnd) {
  SetTextCursorPos(target);
  if (extend) {
    if (m_SelEnd != m_CursorPos) Invalidate();
    m_SelEnd = m_CursorPos;
  } else if (HasSelection()) {
    // Without Shift an existing selection collapses to one of its edges and target is ignored:
    // with 2 to 6 selected, Left puts the cursor at 2 and Right at 6.
    SetTextCursorPos(toEnd ? std::max(m_SelAnchor, m_SelEnd) : std::min(m_SelAnchor, m_SelEnd));
    ClearSelection();
  } else {
    ClearSelection();
  }
  EnsureTextCursorVisible();
}

void MEdit::MoveLines(int lines, bool extend) {
  const int count = m_Lines.GetCount();
  const int current = GetTextCursorLine();
  if (current < 0) return;
  const int target = std::clamp(current + lines, 0, count - 1);
  if (target == current) return;
  MFont* font = GetMeasureFont();
  const MEditLine& from = m_Lines[current];
  // The place in the line is kept as a pixel distance, not as a character count, so with a
  // proportional font the cursor moves straight up or down.
  const int x = Width(font, m_Text.GetSubString(from.start, std::clamp(m_CursorPos - from.start, 0, from.length)));
  const MEditLine& to = m_Lines[target];
  MoveTo(to.start + FitNoWrap(font, m_Text.GetSubString(to.start, to.length), x), extend);
}

// Returns 1 for a key the field takes; the others go to MControl. Typed text does not come through
// here but as separate character events.
int MEdit::KeyDown(const MSystemEventParams& params) {
  const bool ctrl = (params.m_KeyState & E::kCommandKey) != 0;
  const bool shift = (params.m_KeyState & E::kShiftKey) != 0;
  const int length = m_Text.GetLength();
  switch (params.m_KeyCode) {
    case kKeyHome: {
      const int line = GetTextCursorLine();
      // A one-line field has an empty line list, so the line is -1 there and the key goes to the
      // start of the whole text.
      MoveTo(m_MultiLine && line >= 0 ? m_Lines[line].start : 0, shift);
      return 1;
    }
    case kKeyEnd: {
      const int line = GetTextCursorLine();
      MoveTo(m_MultiLine && line >= 0 ? m_Lines[line].start + m_Lines[line].length : length, shift);
      return 1;
    }
    case kKeyLeft: {
      int target = m_CursorPos - 1;
      if (ctrl) {
        target = 0;
        // Looks for the nearest position with a space or control character just before it, which
        // is the start of a word: in "one two" the cursor goes from 7 to 4. Without one it goes to
        // 0.
        for (int q = m_CursorPos - 1; q >= 1; --q)
          if (m_Text[q - 1] <= 32) {
            target = q;
            break;
          }
      }
      MoveHorizontally(target, shift, false);
      return 1;
    }
    case kKeyRight: {
      int target = m_CursorPos + 1;
      if (ctrl) {
        target = length;
        // Stops in front of the next space or control character, the end of a word: in "one two"
        // the cursor goes from 0 to 3, and from there to the end at 7.
        for (int q = m_CursorPos + 1; q < length; ++q)
          if (m_Text[q] <= 32) {
            target = q;
            break;
          }
      }
      MoveHorizontally(target, shift, true);
      return 1;
    }
    case kKeyUp:
    case kKeyDown:
      // One line has nowhere to go up or down, so the key is left to MControl.
      if (!m_MultiLine) return MControl::Event(params);
      MoveLines(params.m_KeyCode == kKeyUp ? -1 : 1, shift);
      return 1;
    case kKeyPageUp:
    case kKeyPageDown:
      if (!m_MultiLine) return MControl::Event(params);
      MoveLines(params.m_KeyCode == kKeyPageUp ? -m_VisibleLines : m_VisibleLines, shift);
      return 1;
    case kKeyBackspace:
      if (m_ReadOnly) return MControl::Event(params);
      DeleteBackwards();
      return 1;
    case kKeyDelete:
      if (m_ReadOnly) return MControl::Event(params);
      if (HasSelection()) {
        DeleteSelection();
      } else if (m_CursorPos < length) {
        MStringT<60> text = m_Text;
        text.Delete(m_CursorPos, 1);
        StoreUserText(text);
      }
      AfterChange();
      return 1;
    case kKeyEnter:
      if (m_ReadOnly) return MControl::Event(params);
      if (m_MultiLine) {
        InsertCharacter(kLineFeed);
        return 1;
      }
      // Enter is taken only if the notification reports success; otherwise it goes on like any key
      // the field does not use.
      if (m_OnEnter.Execute(MEventProcessor::Global, MOnNotifyParams{nullptr, this, 0})) return 1;
      return MControl::Event(params);
    case kKeyTab:
      if (m_ReadOnly || !ctrl) return MControl::Event(params);
      InsertCharacter(kTabCharacter);
      return 1;
    case 'A':
      if (ctrl) {
        // Sets the anchor directly and puts the end at the cursor, so a following Shift+arrow
        // changes the selection from the text's end.
        m_SelAnchor = 0;
        SetTextCursorPos(length);
        if (m_SelEnd != m_CursorPos) Invalidate();
        m_SelEnd = m_CursorPos;
        Invalidate();
      }
      return 1;
    case 'C':
      if (ctrl) CopySelection();
      return 1;
    case 'V':
      if (ctrl && !m_ReadOnly) PasteSelection();
      return 1;
    case kKeyEscape:
      return MControl::Event(params);
    default:
      // An editable field takes the presses of other keys, since their text follows as a character
      // event; a read-only field has no use for them and passes them on.
      return m_ReadOnly ? MControl::Event(params) : 1;
  }
}

int MEdit::KeyUp(const MSystemEventParams& params) {
  if (m_ReadOnly) return MControl::Event(params);
  switch (params.m_KeyCode) {
    case kKeyEnter:
      // Matches KeyDown: where the field takes the press of Enter it also takes the release, so
      // MControl does not get a release without its press.
      if (m_MultiLine || m_OnEnter.GetHandlerCount() > 0) return 1;
      return MControl::Event(params);
    case kKeyEscape:
      return MControl::Event(params);
    case kKeyUp:
    case kKeyDown:
      return m_MultiLine ? 1 : MControl::Event(params);
    case kKeyF1:
      DoHelp(MHelpReason::Key, this);
      return 1;
    default:
      return 1;
  }
}

int MEdit::Event(const MSystemEventParams& params) {
  // Pointer positions are converted to the control's own coordinates, the ones GetField and
  // GetXYIndex work in.
  const MVector2DT<int> at(params.m_X - m_TotalPosition.x, params.m_Y - m_TotalPosition.y);
  switch (params.m_Kind) {
    case E::kButtonPress:
      StartBlinking();
      MoveTo(GetXYIndex(at.x, at.y), (params.m_KeyState & E::kShiftKey) != 0);
      return 1;
    case E::kRightButtonDown:
      return 1;
    case E::kRightButtonUp:
      ShowContextMenu();
      return 1;
    case E::kLeftDoubleClick: {
      SetTextCursorPos(GetXYIndex(at.x, at.y));
      // Both ends grow from the cursor while they meet letters or digits: in "ab cd" a cursor at 4
      // gives anchor 3 and end 5. Between two other characters they stay equal.
      int anchor = m_CursorPos, end = m_CursorPos;
      while (anchor > 0 && IsWordCharacter(m_Text[anchor - 1])) --anchor;
      while (end < m_Text.GetLength() && IsWordCharacter(m_Text[end])) ++end;
      m_SelAnchor = anchor;
      m_SelEnd = end;
      EnsureTextCursorVisible();
      Invalidate();
      return 1;
    }
    case E::kPointerMove:
      // Dragging moves only the end of the selection; the anchor was set by the press that began
      // it.
      if (!HasControlFlag(MControlFlag::kLeftPressed)) return MControl::Event(params);
      SetTextCursorPos(GetXYIndex(at.x, at.y));
      if (m_SelEnd != m_CursorPos) Invalidate();
      m_SelEnd = m_CursorPos;
      EnsureTextCursorVisible();
      return 1;
    case E::kWheel:
      // A plain wheel turn is handed to the vertical bar, whose change notification comes back to
      // OnScrollBarMove; with a modifier key held it is left to MControl.
      if (m_MultiLine && (params.m_KeyState & (E::kCommandKey | E::kOptionKey | E::kShiftKey)) == 0 && m_VScrollBar)
        return m_VScrollBar->EventDispatcher(params);
      return MControl::Event(params);
    case E::kKeyDown:
      return KeyDown(params);
    case E::kKeyUp:
      return KeyUp(params);
    case E::kCharacter:
      // Control characters (Tab, Enter) go on: a character taken here keeps its key event
      // from being sent, and that is what focus navigation and default buttons answer.
      if (params.m_Character < 32) return MControl::Event(params);
      if (!m_ReadOnly && m_Text.GetLength() < m_MaxLength &&
          m_Filter->IsGoodCharacter(MChar(params.m_Character)))
        InsertCharacter(MChar(params.m_Character));
      // The character is taken even when the filter, the length or the read-only state refuses it,
      // so it does not act elsewhere.
      return 1;
    case E::kFocusGained:
      StartBlinking();
      return MControl::Event(params);
    case E::kFocusLost:
      m_CaretVisible = 0;
      Invalidate();
      Stop();
      return MControl::Event(params);
    default:
      return MControl::Event(params);
  }
}

// ---- On-screen keyboard ---------------------------------------------------------------------

MKeyboardControl* MEdit::CreateVirtualKeyboard(MControl& parent) {
  // This keyboard types straight into this field, unlike the pop-up one from OnShowKeyboard, which
  // edits a copy until it closes.
  auto* keyboard = new MKeyboardControl(parent, MStringT<60>("Keyboard"), m_Filter, m_MultiLine ? 1 : 0);
  keyboard->SetTargetEdit(this);
  return keyboard;
}

void MEdit::OnShowKeyboard(MOnClickParams&) {
  if (!m_Module) return;
  // A keyboard that is still open is finished as if it had been closed, so the text typed there is
  // taken over before it is deleted below.
  if (m_KeyboardEdit) {
    MOnNotifyParams closed{nullptr, m_Keyboard, 0};
    OnShowKeyboardClose(closed);
  }
  m_KeyboardEdit = nullptr;
  const char multiLine = m_MultiLine ? 1 : 0;
  auto* keyboard = new MKeyboardControl(m_Module->GetRootControl(), MStringT<60>("Keyboard"), m_Filter, multiLine);
  delete m_Keyboard;
  m_Keyboard = keyboard;
  keyboard->m_ControlType = MControlType::Window;

  auto* field = new MEdit(keyboard, MStringT<60>("Edit"), m_Text, 0);
  CloneEditState(*field);
  // After the copy, which takes this field's font along.
  field->SetFont(MStdFont::Large1);
  field->m_LayoutRatio.y = multiLine ? 100 : 0;
  keyboard->GetEditLayout().Add(*field);
  keyboard->SetTargetEdit(field);
  // Borrowed from the keyboard, which owns it as a child. While it is set, a copy is being edited
  // and has yet to be brought back.
  m_KeyboardEdit = field;

  auto* close = new MButton(*keyboard, MStringT<60>("Close"), MButton::Preset::Close);
  close->SetControlFlag(MControlFlag::kTabStop, false);
  keyboard->GetButtonLayout().Add(*close);

  keyboard->MakeWindow(this, MStringT<60>("Keyboard"), 1, MVector2DT<int>(), MVector2DT<int>(1, 1), 0);
  keyboard->SetCaptionType(MCaptionType::None);
  keyboard->SetControlFlag(MControlFlag::kAutoSaveState, false);
  keyboard->Initialize();
  keyboard->SetControlFlag(MControlFlag::kCancelWhenOutside, true);
  keyboard->PlaceWindowOverControl(*this, 0);
  keyboard->m_OnClose.Add(this, &MEdit::OnShowKeyboardClose);
  field->SetFocus();
  keyboard->ShowModal();
}

void MEdit::OnShowKeyboardClose(MOnNotifyParams&) {
  // A second call for the same keyboard finds null and does nothing, so the text is copied back
  // and announced once.
  if (!m_KeyboardEdit) return;
  // The keyboard's field shows a larger font; this field keeps its own.
  const MStdFont::Enum font = m_ControlFont;
  m_KeyboardEdit->CloneEditState(*this);
  // Cleared before the notifications, so that a handler that opens the keyboard again does not
  // copy the old field a second time.
  m_KeyboardEdit = nullptr;
  m_ControlFont = font;
  ActualiseLineList();
  Invalidate();
  // Closing the keyboard ends the input: the change is announced, then Enter too if anyone listens
  // for it.
  ExecuteOnChange();
  if (m_OnEnter.GetHandlerCount() > 0) m_OnEnter.Execute(MEventProcessor::Global, MOnNotifyParams{nullptr, this, 0});
}

// ---- Password field -------------------------------------------------------------------------

MEditPassword::MEditPassword(MControl& parent, const MStringT<60>& name, const MStringT<60>& text,
                             char withKeyButton)
    : MEdit(&parent, name, text, withKeyButton) {
  // Only the display is masked; m_Text keeps the real characters.
  SetShowChar('#');
  // The button is given the address of m_ShowPassword as its state, and OnChangeShowPassword reads
  // that member after a click.
  m_ShowButton = new MButton(*this, MStringT<60>("Show"), MContent(MStringT<60>("Show"), Flags(kSingleLine | kVerticalCentre)),
                             &m_ShowPassword);
  m_ShowButton->m_OnClick.Add(this, &MEditPassword::OnChangeShowPassword);
  (new MLayoutRight(*this))->Add(*m_ShowButton);
}

// A mask character of 0 makes GetDisplayedText return the text itself. The text, cursor and
// selection are the same in both modes.
void MEditPassword::OnChangeShowPassword(MOnClickParams&) { SetShowChar(m_ShowPassword ? 0 : '#'); }
