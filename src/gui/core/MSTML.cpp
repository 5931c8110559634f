/*
 * Builds a tree of items from tagged text, then measures and paints that tree through an MDrawer.
 * Load resets the parse state and starts the parser; ProcessText and ProcessTag append paragraphs,
 * rows, cells and objects to m_CurrentContainer. Painting needs two passes in order: Prepare
 * stores each item's m_Height for a given size, and Paint stacks and aligns the items by those
 * heights. The ComputeMinimal and ComputeTotallyMinimal methods answer size questions without
 * touching m_Height, though rows do store cell widths while measuring. What one pass shares
 * (drawer, default font and colour, root) travels in an MSTMLState.
 */
#include "gui/core/MSTML.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <type_traits>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "kernel/MKeywordResolver.h"
#include "kernel/MKeywordTables.h"

namespace {
bool NameIs(const MStringT<60>& name, const char* what) {
  return MStringT<60>::CompareStrings(name, 0, MStringT<60>(what), 0, 2147483647) == 0;
}

// Bit n of the byte becomes element n of the set, so 3 gives the set of 0 and 1.
MSet<char> SetOf(uint8_t bits) {
  MSet<char> set;
  for (int bit = 0; bit < 8; ++bit)
    if (bits & (1u << bit)) set << bit;
  return set;
}

// Saturates instead of wrapping. Widths of INT_MAX are passed for "unlimited", and adding insets
// to one must stay INT_MAX rather than turn negative.
int Clamp32(long long value) {
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// alpha scaled by an opacity: ((a + 1) * opacity) >> 8.
uint8_t Scaled(uint8_t alpha, uint8_t opacity) { return static_cast<uint8_t>(((alpha + 1) * opacity) >> 8); }

// The alpha stays, so a translucent colour is as translucent after inverting.
MColor Inverted(MColor c) { return MColor(255 - c.r, 255 - c.g, 255 - c.b, c.a); }

int Largest(MColor c) { return std::max({c.r, c.g, c.b}); }

// Each channel scaled by to / from (all to when from is 0); alpha kept.
MColor Rescaled(MColor c, int to, int from) {
  if (from == 0) return MColor(uint8_t(to), uint8_t(to), uint8_t(to), c.a);
  // When from is the largest channel of c, no result exceeds to and the hue stays: (100, 50, 0)
  // from 100 to 255 becomes (255, 127, 0).
  return MColor(uint8_t(c.r * to / from), uint8_t(c.g * to / from), uint8_t(c.b * to / from), c.a);
}

// Appends a copy of each of source's items to target. An item that cannot be copied (a
// bare MSTMLItem, whose Duplicate is null) is left out rather than leaving a null slot that
// measuring and painting would step on.
template <class List, class Copy>
void CopyOwned(List& target, const List& source, Copy copy) {
  for (int i = 0; i < source.GetCount(); ++i) {
    if (!source[i]) continue;
    std::unique_ptr<std::remove_pointer_t<decltype(copy(*source[i]))>> item(copy(*source[i]));
    if (!item) continue;
    // The guard owns the copy until Add has returned, so it is freed if Add throws; release then
    // leaves the list as its only owner.
    target.Add(item.get());
    item.release();
  }
}
}  // namespace

// ---- Item -----------------------------------------------------------------------------------

int MSTMLItem::Prepare(MSTMLState&, MVector2DT<int>) {
  // A bare item takes no room, so a container's stacking position does not move past it.
  m_Height = 0;
  return 0;
}
int MSTMLItem::ComputeMinimalHeight(MSTMLState&, int, int& usedWidth) {
  usedWidth = 0;
  return 0;
}
int MSTMLItem::ComputeTotallyMinimalWidth(MSTMLState&) { return 0; }
int MSTMLItem::ComputeTotallyMinimalHeight(MSTMLState&) { return 0; }
void MSTMLItem::Paint(MSTMLState&, MRectT<int>, char) {}

// A colour to be read against c's opposite: bright colours (largest channel 128 or more) turn
// black, black turns white, and dark ones are brightened with their hue kept, as (64, 32, 0) to
// (255, 127, 0).
MColor MSTMLItem::ContrastColor(MColor c) {
  const int m = Largest(c);
  if (m >= 128) return MColor(0, 0, 0, c.a);
  if (m == 0) return MColor(255, 255, 255, c.a);
  return Rescaled(c, 255, m);
}

// Shades from c at the top to a slightly different tone in the middle and back to c at the bottom.
// The tone differs by 16 in the largest channel: (200, 100, 0) goes to (184, 92, 0). Black goes to
// (16, 16, 16), because Rescaled sets every channel when there is nothing to scale.
void MSTMLItem::TwoToneFill(MDrawer& drawer, MRectT<int> rect, MColor c) {
  const int m = Largest(c);
  const int t = m >= 128 ? m - 16 : m + 16;
  const MColor c2 = Rescaled(c, t, m);
  // Rectangles include their right and bottom edges, so the second half begins at mid + 1: rows 0
  // to 9 split into 0 to 4 and 5 to 9. The sum is made in 64 bits because two large coordinates
  // could overflow an int.
  const int mid = static_cast<int>((static_cast<long long>(rect.top) + rect.bottom) / 2);
  drawer.FillRectangleGradient(MRectT<int>(rect.left, rect.top, rect.right, mid), c, c2, MOrientation::Vertical,
                               MColorOp::AlphaBlend);
  drawer.FillRectangleGradient(MRectT<int>(rect.left, mid + 1, rect.right, rect.bottom), c2, c, MOrientation::Vertical,
                               MColorOp::AlphaBlend);
}

// Reads the drawer's text colour, not the m_Color of the state, so a colour given to MSTML::Paint
// does not change the fills and borders derived from here.
MColor MSTMLItem::TextColor(MSTMLState& state, char inverted) {
  const MColor text = state.m_Drawer->GetColor(MStdColor::Text);
  return inverted ? Inverted(text) : text;
}

// Paints an item's background and returns the inverted flag its content must be painted with. The
// callers pass that result on to their children, so the flag is handed down the tree. The kinds of
// fill exclude one another: m_Invert wins over m_FillAlpha, which wins over m_Fill.
char MSTMLItem::InvertRect(MSTMLState& state, MRectT<int> rect, char inverted, int borderWidth,
                           unsigned char borderAlpha) {
  MDrawer& drawer = *state.m_Drawer;
  const MColor text = TextColor(state, inverted);
  // An inverting item flips the flag, so one inside another shows its content the normal way
  // again. It returns before the border and the other fills, which therefore never appear together
  // with it.
  if (m_Invert) {
    MColor fill = text;
    fill.a = Scaled(text.a, 255);
    TwoToneFill(drawer, rect, fill);
    return inverted ? 0 : 1;
  }
  if (borderWidth > 0) {
    MColor border = text;
    border.a = Scaled(text.a, borderAlpha);
    for (int i = 0; i < borderWidth; ++i) {
      drawer.Rectangle(rect, border, MColorOp::AlphaBlend);
      // rect itself shrinks with each line, so the fills further down cover only the inside: a
      // border of 2 around 0 to 9 leaves 2 to 7. This keeps a translucent border from being
      // blended twice.
      rect = MRectT<int>(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1);
    }
  }
  // A tint of the text colour changes the background only by degree, so the content keeps the flag
  // it came with.
  if (m_FillAlpha != 0) {
    MColor fill = text;
    fill.a = Scaled(text.a, m_FillAlpha);
    TwoToneFill(drawer, rect, fill);
    return inverted;
  }
  if (m_Fill.a != 0) {
    // The inversion is spent here: the fill takes the contrast colour, and the content goes on as
    // not inverted.
    TwoToneFill(drawer, rect, inverted ? ContrastColor(m_Fill) : m_Fill);
    return 0;
  }
  return inverted;
}

// ---- Container ------------------------------------------------------------------------------

MSTMLContainer::MSTMLContainer(const MSTMLContainer& other) : MSTMLItem(other) {
  // Duplicate is virtual, so each copy keeps the real type of its item, and the two trees share no
  // items.
  CopyOwned(m_Items, other.m_Items, [](const MSTMLItem& item) { return item.Duplicate(); });
}

// Each item is offered the height the ones before it left, which can drop below zero. The sum is
// not limited: with 100 available and items of 60 and 70, the second is offered 40 and the result
// is 130. Callers cut it to what they have.
int MSTMLContainer::PrepareItems(MSTMLState& state, MVector2DT<int> size) {
  long long used = 0;
  for (int i = 0; i < m_Items.GetCount(); ++i)
    used += m_Items[i]->Prepare(state, MVector2DT<int>(size.x, Clamp32(size.y - used)));
  return Clamp32(used);
}

int MSTMLContainer::Prepare(MSTMLState& state, MVector2DT<int> size) {
  // Limits only the container's own height. The items keep theirs, so PaintItems can run past the
  // bottom of the container.
  m_Height = std::min(PrepareItems(state, size), size.y);
  return m_Height;
}

// Items are stacked, so heights add up while the width needed is that of the widest item.
int MSTMLContainer::ComputeMinimalHeight(MSTMLState& state, int width, int& usedWidth) {
  long long sum = 0;
  usedWidth = 0;
  for (int i = 0; i < m_Items.GetCount(); ++i) {
    int used = 0;
    sum += m_Items[i]->ComputeMinimalHeight(state, width, used);
    usedWidth = std::max(usedWidth, used);
  }
  return Clamp32(sum);
}

int MSTMLContainer::ComputeTotallyMinimalWidth(MSTMLState& state) {
  int width = 0;
  for (int i = 0; i < m_Items.GetCount(); ++i) width = std::max(width, m_Items[i]->ComputeTotallyMinimalWidth(state));
  return width;
}

int MSTMLContainer::ComputeTotallyMinimalHeight(MSTMLState& state) {
  long long sum = 0;
  for (int i = 0; i < m_Items.GetCount(); ++i) sum += m_Items[i]->ComputeTotallyMinimalHeight(state);
  return Clamp32(sum);
}

// Relies on the m_Height values of a Prepare before it. Bottom edges are inclusive: an item of
// height 20 at y 10 covers 10 to 29 and the next begins at 30. Items beyond the container's
// rectangle are painted as well; only the drawer's clipping can hide them.
void MSTMLContainer::PaintItems(MSTMLState& state, int left, int right, int y, char inverted) {
  for (int i = 0; i < m_Items.GetCount(); ++i) {
    MSTMLItem& item = *m_Items[i];
    const int bottom = Clamp32(static_cast<long long>(y) + item.m_Height - 1);
    item.Paint(state, MRectT<int>(left, y, right, bottom), inverted);
    y = Clamp32(static_cast<long long>(y) + item.m_Height);
  }
}

void MSTMLContainer::Paint(MSTMLState& state, MRectT<int> rect, char inverted) {
  // The background has to be painted before the items, and its result decides whether they are
  // inverted.
  const char e = InvertRect(state, rect, inverted, 0, 255);
  PaintItems(state, rect.left, rect.right, rect.top, e);
}

// One plastic item at any depth is enough, since nested containers and rows ask their own items;
// an empty container answers false.
bool MSTMLContainer::IsPlastic() const {
  for (int i = 0; i < m_Items.GetCount(); ++i)
    if (m_Items[i]->IsPlastic()) return true;
  return false;
}

// ---- Runs and paragraphs --------------------------------------------------------------------

MSTMLWord::MSTMLWord(const MSTMLWord& other)
    : m_Object(other.m_Object ? static_cast<MSTMLObject*>(other.m_Object->Duplicate()) : nullptr),
      m_Text(other.m_Text),
      m_Font(other.m_Font),
      m_StdColor(other.m_StdColor),
      m_Color(other.m_Color),
      m_Alpha(other.m_Alpha),
      m_Inverse(other.m_Inverse) {}

// A run owns its object, which is why the copy constructor duplicates the object instead of
// sharing the pointer.
MSTMLWord::~MSTMLWord() { delete m_Object; }

MSTMLParagraph::MSTMLParagraph(const MSTMLParagraph& other) : MSTMLItem(other), m_Flags(other.m_Flags) {
  CopyOwned(m_Runs, other.m_Runs, [](const MSTMLWord& run) { return new MSTMLWord(run); });
}

MSTMLWord& MSTMLParagraph::AddRun() { return *m_Runs.Add(new MSTMLWord()); }

MSTMLParagraph::MSTMLParagraphDataSource::MSTMLParagraphDataSource(MSTMLState& state, MSTMLParagraph& paragraph)
    : m_State(&state), m_Paragraph(&paragraph) {
  Resolve();
}

// Caches colour, font and inversion of the run the source stands on, so it must be called again
// whenever m_Run changes. A run with an object returns early and leaves the colour and font of the
// run before it in place.
void MSTMLParagraph::MSTMLParagraphDataSource::Resolve() {
  if (m_Run >= m_Paragraph->m_Runs.GetCount()) return;
  const MSTMLWord& run = *m_Paragraph->m_Runs[m_Run];
  m_Inverse = run.m_Inverse;
  if (run.m_Object) return;
  MDrawer& drawer = *m_State->m_Drawer;
  // A run without a colour of its own takes the one of the state, which is how a colour passed to
  // MSTML::Paint reaches the text.
  const MColor base = run.m_StdColor == MStdColor::None ? m_State->m_Color : drawer.GetColor(run.m_StdColor);
  m_ResolvedColor = base;
  m_ResolvedColor.a = Scaled(base.a, run.m_Alpha);
  if (run.m_Color.a != 0) {
    MColor explicitColor = run.m_Color;
    explicitColor.a = Scaled(run.m_Color.a, run.m_Alpha);
    const MColor adjusted = drawer.AdjustColor(explicitColor);
    // An explicit colour gives only the hue; its brightness is matched to the standard colour. If
    // the base is (200, 200, 200) and the adjusted colour (100, 50, 0), the text becomes (200,
    // 100, 0).
    MColor brought = Rescaled(adjusted, Largest(m_ResolvedColor), Largest(adjusted));
    brought.a = adjusted.a;
    m_ResolvedColor = brought;
  }
  m_FontPointer = drawer.GetFont(run.m_Font == MStdFont::Default ? m_State->m_Font : run.m_Font);
}

// Not a pure question: at the end of a run it moves on to the next run that has text, skipping
// empty ones. It has to answer false before GetNextCharacter or GetNextObjectSize is called,
// because those read the current run and position without checking them.
bool MSTMLParagraph::MSTMLParagraphDataSource::IsFinished() {
  const int count = m_Paragraph->m_Runs.GetCount();
  if (m_Run < count && m_Position < m_Paragraph->m_Runs[m_Run]->m_Text.GetLength()) return false;
  for (int next = m_Run + 1; next < count; ++next) {
    if (m_Paragraph->m_Runs[next]->m_Text.GetLength() > 0) {
      m_Run = next;
      m_Position = 0;
      Resolve();
      return false;
    }
  }
  // The largest position keeps later calls answering true. m_Run stays on a run that exists, so it
  // can still be used as an index.
  m_Position = 2147483647;
  return true;
}

bool MSTMLParagraph::MSTMLParagraphDataSource::IsCharacter() {
  // Past the last run the answer is true, which keeps a caller from asking for the size of an
  // object that is not there.
  return m_Run >= m_Paragraph->m_Runs.GetCount() || m_Paragraph->m_Runs[m_Run]->m_Object == nullptr;
}

MFont* MSTMLParagraph::MSTMLParagraphDataSource::GetNextCharacter(MChar* c) {
  *c = m_Paragraph->m_Runs[m_Run]->m_Text[m_Position++];
  return m_FontPointer;
}

MVector2DT<int> MSTMLParagraph::MSTMLParagraphDataSource::GetNextObjectSize() {
  // An object's run holds a single blank as its text, so one step of the position passes the whole
  // object.
  ++m_Position;
  return m_Paragraph->m_Runs[m_Run]->m_Object->GetObjectSize(*m_State);
}

// index counts characters over all runs, an object counting as one. With runs "abc" and "de", 4
// leads to run 1, position 1. An index of 3 stays at the end of run 0, from where IsFinished moves
// on. The last run takes whatever remains.
void MSTMLParagraph::MSTMLParagraphDataSource::SeekToCharacter(int index) {
  const int count = m_Paragraph->m_Runs.GetCount();
  m_Run = 0;
  while (m_Run < count - 1 && index > m_Paragraph->m_Runs[m_Run]->m_Text.GetLength()) {
    index -= m_Paragraph->m_Runs[m_Run]->m_Text.GetLength();
    ++m_Run;
  }
  m_Position = index;
  Resolve();
}

int MSTMLParagraph::LineHeightOf(MSTMLState& state, const MSTMLWord& run) const {
  MFont* font = state.m_Drawer->GetFont(run.m_Font);
  return font ? font->GetLineHeight() : 0;
}

// Used where the layout comes out with height 0, so that an empty paragraph still takes up a line.
// ProcessHeader depends on this for its blank lines.
int MSTMLParagraph::FirstLineHeight(MSTMLState& state) const {
  return m_Runs.GetCount() > 0 ? LineHeightOf(state, *m_Runs[0]) : 0;
}

int MSTMLParagraph::Prepare(MSTMLState& state, MVector2DT<int> size) {
  MSTMLParagraphDataSource source(state, *this);
  // The edges are inclusive, so a width of 100 becomes 0 to 99. A negative size, which
  // PrepareItems can offer when the room is used up, is treated as 0 and gives an empty rectangle.
  MRenderingDrawer layout(MRectT<int>(0, 0, std::max(size.x, 0) - 1, std::max(size.y, 0) - 1), source, Flags());
  m_Height = layout.m_TotalHeight != 0 ? layout.m_TotalHeight : FirstLineHeight(state);
  return m_Height;
}

int MSTMLParagraph::ComputeMinimalHeight(MSTMLState& state, int width, int& usedWidth) {
  MSTMLParagraphDataSource source(state, *this);
  usedWidth = 0;
  const int height = MRenderingDrawer::ComputeMinimalHeight(source, width, &usedWidth, Flags());
  return height != 0 ? height : FirstLineHeight(state);
}

int MSTMLParagraph::ComputeTotallyMinimalWidth(MSTMLState& state) {
  MSTMLParagraphDataSource source(state, *this);
  return MRenderingDrawer::ComputeTotallyMinimalWidth(source, Flags());
}

// Wrapping plays no part here: the least height is one line in the tallest font of the paragraph.
int MSTMLParagraph::ComputeTotallyMinimalHeight(MSTMLState& state) {
  int height = 0;
  for (int i = 0; i < m_Runs.GetCount(); ++i) height = std::max(height, LineHeightOf(state, *m_Runs[i]));
  return height != 0 ? height : FirstLineHeight(state);
}

void MSTMLParagraph::Paint(MSTMLState& state, MRectT<int> rect, char inverted) {
  MDrawer& drawer = *state.m_Drawer;
  MSTMLParagraphDataSource source(state, *this);
  // The text is laid out anew for the given rectangle. Lines break as they did in Prepare only if
  // the width and the flags are the same, which is why containers must pass the same width to
  // both.
  MRenderingDrawer layout(rect, source, Flags());
  // Taken with the incoming flag, before InvertRect can change it; it serves as the background of
  // inverse runs.
  const MColor text = TextColor(state, inverted);
  const char e = InvertRect(state, rect, inverted, 0, 255);
  MRenderingNextParams item;
  while (layout.GetNext(item)) {
    // The source is shared with the layout, so its m_Run tells which run the item just delivered
    // came from.
    const MSTMLWord& run = *m_Runs[source.m_Run];
    if (run.m_Inverse) drawer.FillRectangle(item.m_Cell, text, MColorOp::AlphaBlend);
    if (item.m_Object) {
      // Two inversions cancel out: an inverse run inside an inverted block is painted the normal
      // way. The glyph colour below follows the same rule.
      if (run.m_Object) run.m_Object->Paint(state, item.m_Cell, static_cast<char>((e != 0) != run.m_Inverse));
      continue;
    }
    if (!item.m_Glyph) continue;
    MAlphaMask& glyph = *item.m_Glyph;
    const long long right = static_cast<long long>(item.m_GlyphX) + glyph.m_Width - 1;
    const long long bottom = static_cast<long long>(item.m_GlyphY) + glyph.m_Height - 1;
    // A glyph whose edge would not fit in an int is left out, since the narrowing below would fold
    // it to a wrong place.
    if (right > INT_MAX || bottom > INT_MAX) continue;
    const MColor colour = (run.m_Inverse != (e != 0)) ? ContrastColor(source.m_ResolvedColor) : source.m_ResolvedColor;
    drawer.AlphaMask(MRectT<int>(item.m_GlyphX, item.m_GlyphY, static_cast<int>(right), static_cast<int>(bottom)), glyph,
                     MVector2DT<int>(0, 0), colour, MColorOp::AlphaBlend);
  }
}

MSet<char> MSTMLParagraph::Flags() const { return SetOf(m_Flags); }

// ---- Tables ---------------------------------------------------------------------------------

namespace {
// Autosize takes precedence: such a cell is measured by its content even if a width in percent was
// given.
bool IsPercentageCell(const MSTMLTableCell& cell) { return !cell.m_Autosize && cell.m_WidthSize.m_Kind == MSTMLSize::Percent; }

// ceil(used * 100 / percent) for percent > 0.
long long Demand(int used, int percent) { return (static_cast<long long>(used) * 100 + percent - 1) / percent; }
}  // namespace

MSTMLTableRow::MSTMLTableRow(const MSTMLTableRow& other)
    : MSTMLItem(other),
      m_HeightSize(other.m_HeightSize),
      m_Padding(other.m_Padding),
      m_BorderAlpha(other.m_BorderAlpha),
      m_Border(other.m_Border),
      m_CellSpaces(other.m_CellSpaces) {
  CopyOwned(m_Cells, other.m_Cells, [](const MSTMLTableCell& cell) { return new MSTMLTableCell(cell); });
}

// The room on one side of the row, padding plus border. Callers double it, and it is used for the
// vertical sides too.
int MSTMLTableRow::Inset(MSTMLState& state) const {
  return Clamp32(static_cast<long long>(state.m_Drawer->ConvertStandardX(m_Padding)) +
                 state.m_Drawer->ConvertStandardX(m_Border));
}

// Does more than sum up: it stores m_CellWidth in the cells whose width does not depend on the
// row, and spreads the free percentage over the cells without a value. SetPercentageWidths needs
// both, so this has to run first.
int MSTMLTableRow::GetConstantWidthCellSum(MSTMLState& state) {
  MDrawer& drawer = *state.m_Drawer;
  long long sum = 0, percent = 0;
  int unset = 0;
  for (int k = 0; k < m_Cells.GetCount(); ++k) {
    MSTMLTableCell& cell = *m_Cells[k];
    const long long insets = 2LL * cell.Inset(state);
    if (cell.m_Autosize) {
      int used = 0;
      // With an unlimited width nothing has to wrap, so the cell becomes as wide as its longest
      // line.
      cell.ComputeMinimalHeight(state, INT_MAX, used);
      cell.m_CellWidth = Clamp32(used + insets);
    } else if (cell.m_WidthSize.m_Kind == MSTMLSize::Pixels) {
      cell.m_CellWidth = Clamp32(drawer.ConvertStandardX(cell.m_WidthSize.m_Value) + insets);
    } else if (cell.m_WidthSize.m_Kind == MSTMLSize::Metric) {
      cell.m_CellWidth = Clamp32(drawer.GetMetrics(cell.m_WidthSize.m_Metric) + insets);
    } else {
      percent += cell.m_WidthSize.m_Value;
      // A width of "0%" counts as not given.
      if (cell.m_WidthSize.m_Value == 0) ++unset;
      continue;
    }
    sum += cell.m_CellWidth;
  }
  // What 100 % leaves (nothing when the percentages reach it) goes to the cells without a
  // value, in order.
  long long rest = std::max(0LL, 100 - percent);
  for (int k = 0; k < m_Cells.GetCount() && unset > 0; ++k) {
    MSTMLTableCell& cell = *m_Cells[k];
    if (!IsPercentageCell(cell) || cell.m_WidthSize.m_Value != 0) continue;
    // Dividing what is left by the cells still waiting loses nothing to rounding: 100 over three
    // cells gives 33, 33 and 34.
    const long long share = rest / unset;
    // The share is written into the cell for good, so later calls find 100 % given out and change
    // nothing.
    cell.m_WidthSize.m_Value = static_cast<int>(share);
    rest -= share;
    --unset;
  }
  return Clamp32(sum);
}

// Percentages refer to what insets, gaps and fixed cells leave over, not to the whole row. With
// width 200, no insets, one gap of 10 and fixed cells of 50 the rest is 140, and a cell of 50 %
// gets 70.
void MSTMLTableRow::SetPercentageWidths(MSTMLState& state, int width, int constantSum) {
  const long long spaces = static_cast<long long>(std::max(m_Cells.GetCount() - 1, 0)) * m_CellSpaces;
  const long long rest = static_cast<long long>(width) - 2LL * Inset(state) - spaces - constantSum;
  for (int k = 0; k < m_Cells.GetCount(); ++k) {
    MSTMLTableCell& cell = *m_Cells[k];
    if (IsPercentageCell(cell)) cell.m_CellWidth = Clamp32(rest * cell.m_WidthSize.m_Value / 100);
  }
}

// A height in percent is not fixed, as it depends on the height offered; 0 pixels stands for no
// height given.
bool MSTMLTableRow::HasFixedHeight() const {
  return m_HeightSize.m_Kind == MSTMLSize::Metric || (m_HeightSize.m_Kind == MSTMLSize::Pixels && m_HeightSize.m_Value != 0);
}

// Only for rows whose height is not in percent, which callers check first; a percentage would be
// taken for a length here.
int MSTMLTableRow::FixedHeight(MSTMLState& state) const {
  return m_HeightSize.m_Kind == MSTMLSize::Metric ? state.m_Drawer->GetMetrics(m_HeightSize.m_Metric)
                                                  : state.m_Drawer->ConvertStandardY(m_HeightSize.m_Value);
}

int MSTMLTableRow::Prepare(MSTMLState& state, MVector2DT<int> size) {
  MDrawer& drawer = *state.m_Drawer;
  // The inner call is evaluated first, so fixed widths and shares are in place before the
  // percentages are worked out. The cells below are then prepared with their final widths, on
  // which their line breaks depend.
  SetPercentageWidths(state, size.x, GetConstantWidthCellSum(state));
  const long long insets = 2LL * Inset(state);
  int tallest = 0;
  for (int k = 0; k < m_Cells.GetCount(); ++k) {
    MSTMLTableCell& cell = *m_Cells[k];
    tallest = std::max(tallest, cell.Prepare(state, MVector2DT<int>(cell.m_CellWidth, Clamp32(size.y - insets))));
  }
  long long height = insets + tallest;
  if (m_HeightSize.IsSet()) {
    long long candidate;
    if (m_HeightSize.m_Kind == MSTMLSize::Metric) candidate = std::min(drawer.GetMetrics(m_HeightSize.m_Metric), size.y);
    else if (m_HeightSize.m_Kind == MSTMLSize::Percent) candidate = static_cast<long long>(size.y) * m_HeightSize.m_Value / 100;
    else candidate = std::min(drawer.ConvertStandardY(m_HeightSize.m_Value), size.y);
    // A given height is a minimum. "50%" of 300 asks for 150, but content of 180 keeps the row at
    // 180.
    height = std::max(height, candidate);
  }
  m_Height = Clamp32(height);
  return m_Height;
}

int MSTMLTableRow::ComputeMinimalHeight(MSTMLState& state, int width, int& usedWidth) {
  if (HasFixedHeight()) {
    // With a fixed height the content need not be measured, and the width reported is the least
    // one whatever width was asked about.
    usedWidth = ComputeTotallyMinimalWidth(state);
    return FixedHeight(state);
  }
  const long long insets = 2LL * Inset(state);
  long long used = static_cast<long long>(std::max(m_Cells.GetCount() - 1, 0)) * m_CellSpaces + insets;
  SetPercentageWidths(state, width, GetConstantWidthCellSum(state));
  int tallest = 0;
  long long demand = 0;
  for (int k = 0; k < m_Cells.GetCount(); ++k) {
    MSTMLTableCell& cell = *m_Cells[k];
    int cellUsed = 0;
    tallest = std::max(tallest, cell.ComputeMinimalHeight(state, cell.m_CellWidth, cellUsed));
    if (!IsPercentageCell(cell)) used += cell.m_CellWidth;
    else if (cell.m_WidthSize.m_Value > 0) demand = std::max(demand, Demand(cellUsed, cell.m_WidthSize.m_Value));
  }
  // The percentage cells share one remainder, so the most demanding one decides. A cell of 25 %
  // that needs 30 asks for a remainder of 120, one of 75 % that needs 60 asks for 80; the row
  // needs 120 plus its fixed parts.
  usedWidth = Clamp32(used + demand);
  return Clamp32(tallest + insets);
}

// Same reckoning as ComputeMinimalHeight, but from the narrowest width each percentage cell can
// take instead of the width its text uses.
int MSTMLTableRow::ComputeTotallyMinimalWidth(MSTMLState& state) {
  const long long constant = GetConstantWidthCellSum(state);
  long long demand = 0;
  for (int k = 0; k < m_Cells.GetCount(); ++k) {
    MSTMLTableCell& cell = *m_Cells[k];
    if (IsPercentageCell(cell) && cell.m_WidthSize.m_Value > 0)
      demand = std::max(demand, Demand(cell.ComputeTotallyMinimalWidth(state), cell.m_WidthSize.m_Value));
  }
  const long long spaces = static_cast<long long>(std::max(m_Cells.GetCount() - 1, 0)) * m_CellSpaces;
  return Clamp32(constant + demand + 2LL * Inset(state) + spaces);
}

int MSTMLTableRow::ComputeTotallyMinimalHeight(MSTMLState& state) {
  if (m_HeightSize.m_Value != 0 && m_HeightSize.m_Kind != MSTMLSize::Percent) return FixedHeight(state);
  // A metric height may come with any m_Value, because MSTMLSize::ParseString leaves that field
  // alone for metrics. This second test catches the metric rows that hold 0 there; heights in
  // percent go on to the content.
  if (m_HeightSize.m_Value == 0 && m_HeightSize.m_Kind == MSTMLSize::Metric)
    return state.m_Drawer->GetMetrics(m_HeightSize.m_Metric);
  int tallest = 0;
  for (int k = 0; k < m_Cells.GetCount(); ++k) tallest = std::max(tallest, m_Cells[k]->ComputeTotallyMinimalHeight(state));
  return Clamp32(tallest + 2LL * Inset(state));
}

void MSTMLTableRow::Paint(MSTMLState& state, MRectT<int> rect, char inverted) {
  const char e = InvertRect(state, rect, inverted, state.m_Drawer->ConvertStandardX(m_Border), m_BorderAlpha);
  // Widths are worked out again for the painted rectangle, because a measuring call with another
  // width may have stored its own in the cells since. The + 1 is for the inclusive right edge.
  SetPercentageWidths(state, Clamp32(static_cast<long long>(rect.right) - rect.left + 1), GetConstantWidthCellSum(state));
  const int inset = Inset(state);
  long long x = static_cast<long long>(rect.left) + inset;
  for (int k = 0; k < m_Cells.GetCount(); ++k) {
    MSTMLTableCell& cell = *m_Cells[k];
    // Every cell gets the full inner height of the row, not its own height, so that backgrounds
    // line up and the cell can align its content vertically.
    cell.Paint(state, MRectT<int>(Clamp32(x), Clamp32(static_cast<long long>(rect.top) + inset), Clamp32(x + cell.m_CellWidth - 1),
                                  Clamp32(static_cast<long long>(rect.bottom) - inset)),
               e);
    x += static_cast<long long>(cell.m_CellWidth) + m_CellSpaces;
  }
}

bool MSTMLTableRow::IsPlastic() const {
  for (int k = 0; k < m_Cells.GetCount(); ++k)
    if (m_Cells[k]->IsPlastic()) return true;
  return false;
}

int MSTMLTableCell::Inset(MSTMLState& state) const {
  return Clamp32(static_cast<long long>(state.m_Drawer->ConvertStandardX(m_Padding)) +
                 state.m_Drawer->ConvertStandardX(m_Border));
}

int MSTMLTableCell::Prepare(MSTMLState& state, MVector2DT<int> size) {
  const long long insets = 2LL * Inset(state);
  const int innerHeight = Clamp32(size.y - insets);
  const int used = PrepareItems(state, MVector2DT<int>(Clamp32(size.x - insets), innerHeight));
  // Content higher than the inner room is cut to it: with insets of 5 on each side and 50 offered,
  // content of 60 gives 10 + 40 = 50.
  m_Height = Clamp32(insets + std::min(used, innerHeight));
  return m_Height;
}

int MSTMLTableCell::ComputeMinimalHeight(MSTMLState& state, int width, int& usedWidth) {
  const long long insets = 2LL * Inset(state);
  // An empty cell consists of its insets only, which are the same in both directions.
  if (m_Items.GetCount() == 0) {
    usedWidth = Clamp32(insets);
    return usedWidth;
  }
  int used = 0;
  const int height = MSTMLContainer::ComputeMinimalHeight(state, Clamp32(width - insets), used);
  usedWidth = Clamp32(used + insets);
  return Clamp32(height + insets);
}

// A width in pixels or by metric is a lower bound next to the content. A percentage adds nothing
// here, because the row turns it into a demand itself.
int MSTMLTableCell::ComputeTotallyMinimalWidth(MSTMLState& state) {
  int width = MSTMLContainer::ComputeTotallyMinimalWidth(state);
  if (m_WidthSize.m_Kind == MSTMLSize::Pixels) width = std::max(width, state.m_Drawer->ConvertStandardX(m_WidthSize.m_Value));
  else if (m_WidthSize.m_Kind == MSTMLSize::Metric) width = std::max(width, state.m_Drawer->GetMetrics(m_WidthSize.m_Metric));
  return Clamp32(width + 2LL * Inset(state));
}

int MSTMLTableCell::ComputeTotallyMinimalHeight(MSTMLState& state) {
  return Clamp32(MSTMLContainer::ComputeTotallyMinimalHeight(state) + 2LL * Inset(state));
}

void MSTMLTableCell::Paint(MSTMLState& state, MRectT<int> rect, char inverted) {
  const char e = InvertRect(state, rect, inverted, state.m_Drawer->ConvertStandardX(m_Border), m_BorderAlpha);
  // m_Height, set by Prepare, includes the insets at top and bottom, which is why o is added back
  // in the alignment below. For rows 0 to 99, an inset of 5 and m_Height 40 the 30 rows of content
  // start at 65 at the bottom and at 35 in the centre. Content too tall for the cell starts at
  // top, so its beginning stays visible.
  const long long o = Inset(state), top = rect.top + o;
  long long y = top;
  if (m_VAlign == MSTMLVAlign::Bottom) y = std::max(top, rect.bottom + o - m_Height + 1);
  else if (m_VAlign == MSTMLVAlign::Center) y = std::max(top, (static_cast<long long>(rect.top) + rect.bottom + 2 * o - m_Height + 2) / 2);
  PaintItems(state, Clamp32(rect.left + o), Clamp32(rect.right - o), Clamp32(y), e);
}

// ---- Objects --------------------------------------------------------------------------------

namespace {
// Where an extent of size goes in [low, high] by alignment (0 start, 1 middle, 2 end).
long long Place(int low, int high, long long size, int alignment) {
  // What does not fit starts at the low end whatever the alignment. Otherwise, for 0 to 9 and a
  // size of 4, the end alignment gives 6 and the middle 3.
  if (size > static_cast<long long>(high) - low) return low;
  if (alignment == 2) return high - size + 1;
  if (alignment == 1) return (static_cast<long long>(low) + high - size + 1) / 2;
  return low;
}

// The requested extent against the available span (span = pixels available - 1).
long long Requested(MSTMLState& state, const MSTMLSize& size, int span, bool horizontal) {
  MDrawer& drawer = *state.m_Drawer;
  const long long room = static_cast<long long>(span) + 1;
  // A percentage is taken of the whole room and may exceed it above 100, while the other kinds are
  // limited to the room here. The caller cuts the final rectangle in any case.
  if (size.m_Kind == MSTMLSize::Percent) return size.m_Value * room / 100;
  if (size.m_Kind == MSTMLSize::Metric) return std::min<long long>(drawer.GetMetrics(size.m_Metric), room);
  return std::min<long long>(horizontal ? drawer.ConvertStandardX(size.m_Value) : drawer.ConvertStandardY(size.m_Value), room);
}
}  // namespace

// The offered size is ignored. A height in percent does not count here either; it takes effect in
// Paint, measured against the rectangle given there.
int MSTMLObject::Prepare(MSTMLState& state, MVector2DT<int> /*size*/) {
  int height = GetObjectSize(state).y;
  if (m_HeightSize.m_Kind == MSTMLSize::Metric) height = std::max(height, state.m_Drawer->GetMetrics(m_HeightSize.m_Metric));
  else if (m_HeightSize.m_Kind == MSTMLSize::Pixels) height = std::max(height, state.m_Drawer->ConvertStandardY(m_HeightSize.m_Value));
  m_Height = height;
  return m_Height;
}

// An object cannot wrap, so the width offered makes no difference.
int MSTMLObject::ComputeMinimalHeight(MSTMLState& state, int, int& usedWidth) {
  const MVector2DT<int> size = GetObjectSize(state);
  usedWidth = size.x;
  return size.y;
}

int MSTMLObject::ComputeTotallyMinimalWidth(MSTMLState& state) { return GetObjectSize(state).x; }
int MSTMLObject::ComputeTotallyMinimalHeight(MSTMLState& state) { return GetObjectSize(state).y; }

void MSTMLObject::Paint(MSTMLState& state, MRectT<int> rect, char inverted) {
  const int spanX = Clamp32(static_cast<long long>(rect.right) - rect.left);
  const int spanY = Clamp32(static_cast<long long>(rect.bottom) - rect.top);
  const MVector2DT<int> own = GetObjectSize(state);
  // The object's own size is the minimum; width and height attributes can only enlarge it.
  long long w = own.x, h = own.y;
  if (m_WidthSize.IsSet()) w = std::max(w, Requested(state, m_WidthSize, spanX, true));
  if (m_HeightSize.IsSet()) h = std::max(h, Requested(state, m_HeightSize, spanY, false));
  const long long x = Place(rect.left, rect.right, w, m_Align);
  const long long y = Place(rect.top, rect.bottom, h, m_VAlign);
  // The rectangle is cut to the room available. An image that is too large is therefore squeezed
  // into it and not cropped, since MSTMLImage stretches the whole picture over what it gets.
  PaintObject(state,
              MRectT<int>(Clamp32(std::max<long long>(x, rect.left)), Clamp32(std::max<long long>(y, rect.top)),
                          Clamp32(std::min<long long>(x + w - 1, rect.right)), Clamp32(std::min<long long>(y + h - 1, rect.bottom))),
              inverted);
}

// Sets at most one of the two results. An entry's bitmap is preferred to its mask, and both stay
// null for an unknown key or without a root to look it up in.
void MSTMLImage::Find(MSTMLState& state, MBitmap*& bitmap, MAlphaMask*& mask) const {
  bitmap = nullptr;
  mask = nullptr;
  if (m_Source == StdBitmap) {
    bitmap = state.m_Drawer->GetBitmap(static_cast<MStdBitmap::Enum>(m_Id));
  } else if (m_Source == StdIcon) {
    mask = state.m_Drawer->GetIcon(static_cast<MStdIcon::Enum>(m_Id));
  } else if (m_Source == Table && state.m_Root) {
    if (const MSTMLImageEntry* entry = state.m_Root->FindImage(m_Id)) {
      bitmap = entry->m_Bitmap;
      if (!bitmap) mask = entry->m_Mask;
    }
  }
}

MVector2DT<int> MSTMLImage::GetObjectSize(MSTMLState& state) {
  MBitmap* bitmap;
  MAlphaMask* mask;
  Find(state, bitmap, mask);
  if (bitmap) return bitmap->GetSize();
  if (mask) return {mask->m_Width, mask->m_Height};
  // An image that is not found takes no room and does not disturb the layout.
  return {0, 0};
}

void MSTMLImage::PaintObject(MSTMLState& state, MRectT<int> rect, char inverted) {
  MBitmap* bitmap;
  MAlphaMask* mask;
  Find(state, bitmap, mask);
  MDrawer& drawer = *state.m_Drawer;
  if (bitmap) {
    // An empty bitmap would give a source rectangle ending at -1.
    if (bitmap->IsEmpty()) return;
    // The alpha of the drawer's Shape colour serves as the opacity of the picture.
    drawer.StretchBlt(rect, *bitmap, MRectT<int>(0, 0, bitmap->GetWidth() - 1, bitmap->GetSize().y - 1),
                      drawer.GetColor(MStdColor::Shape).a, MColorOp::AlphaBlend);
  } else if (mask) {
    if (mask->m_Width < 1 || mask->m_Height < 1) return;
    // A mask has no colours of its own, so it is painted in the state's colour. Colour tags around
    // the image do not reach it, as they are kept in the run.
    drawer.AlignedBlt(rect, *mask, MRectT<int>(0, 0, mask->m_Width - 1, mask->m_Height - 1), MSet<unsigned char>(),
                      inverted ? ContrastColor(state.m_Color) : state.m_Color, MColorOp::AlphaBlend, MVector2DT<int>(-1, -1));
  }
}

void MSTMLLine::PaintObject(MSTMLState& state, MRectT<int> rect, char inverted) {
  MColor colour = m_Color == MStdColor::None ? state.m_Color : state.m_Drawer->GetColor(m_Color);
  colour.a = Scaled(colour.a, m_Alpha);
  if (colour.a == 0) return;
  if (inverted) colour = Inverted(colour);
  // Centres m_Size rows in the rectangle: for rows 0 to 9 and a size of 2 the line covers 4 and 5.
  const long long y = (static_cast<long long>(rect.top) + rect.bottom - m_Size + 1) / 2;
  state.m_Drawer->FillRectangle(MRectT<int>(Clamp32(static_cast<long long>(rect.left) + m_HSpace), Clamp32(y),
                                            Clamp32(static_cast<long long>(rect.right) - m_HSpace), Clamp32(y + m_Size - 1)),
                                colour, MColorOp::AlphaBlend);
}

void MSTMLRectangle::PaintObject(MSTMLState& state, MRectT<int> rect, char) {
  MDrawer& drawer = *state.m_Drawer;
  if (m_BorderColor.a != 0) {
    drawer.Rectangle(rect, drawer.AdjustColor(m_BorderColor), MColorOp::AlphaBlend);
    // The fill is kept inside the border, so with translucent colours the two do not mix.
    rect = MRectT<int>(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1);
  }
  if (m_Color.a != 0) drawer.FillRectangle(rect, drawer.AdjustColor(m_Color), MColorOp::AlphaBlend);
}

// Draws a bar from the position of m_Middle to that of m_Value. With a range of 0 to 100, middle
// 50 and value 75 on a rectangle from 0 to 200, it runs from 100 to 150.
void MSTMLIndicator::PaintObject(MSTMLState& state, MRectT<int> rect, char) {
  MDrawer& drawer = *state.m_Drawer;
  const double width = static_cast<double>(rect.right) - rect.left;
  const double range = m_Max - m_Min;
  // A range too small or not finite gives ratio 0; the pixel stays inside the rectangle.
  auto pixel = [&](double v) {
    double offset = 0;
    if (std::isfinite(range) && std::fabs(range) > 1e-10) offset = std::trunc((v - m_Min) * width / range);
    if (!std::isfinite(offset)) offset = 0;
    // m_Middle is not limited to the range beforehand, so this clamp is what keeps its mark within
    // the rectangle.
    offset = std::clamp(offset, 0.0, std::max(width, 0.0));
    return Clamp32(rect.left + static_cast<long long>(offset));
  };
  const int mid = pixel(m_Middle);
  if (m_Color.a != 0) {
    // The order of the calls matters for a value that is not a number: it comes out as m_Min.
    const double v = std::max(m_Min, std::min(m_Value, m_Max));
    const int x = pixel(v);
    // A value below the middle puts x to the left of mid, hence the sorting.
    TwoToneFill(drawer, MRectT<int>(std::min(x, mid), rect.top + 1, std::max(x, mid), rect.bottom - 1), m_Color);
  }
  if (m_BorderColor.a != 0) {
    const MColor border = drawer.AdjustColor(m_BorderColor);
    drawer.Rectangle(MRectT<int>(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1), border, MColorOp::AlphaBlend);
    // The mark at the middle is three pixels wide and painted last, so it stays visible on top of
    // the bar.
    drawer.FillRectangle(MRectT<int>(mid - 1, rect.top + 2, mid + 1, rect.bottom - 2), border, MColorOp::AlphaBlend);
  }
}

// ---- Attributes ---------------------------------------------------------------------------

namespace {
bool NamesMatch(const MStringT<60>& a, const MStringT<60>& b) {
  return MStringT<60>::CompareStrings(a, 0, b, 0, 2147483647) == 0;
}

bool Is(const MAttribute& attribute, const char* name) { return NameIs(MStringT<60>(attribute.m_Name.GetString()), name); }

// Optional minus sign and decimal digits up to the first other character, wrapping in 32
// bits; no digits read 0.
int32_t Decimal(const MVariant& value) { return value.GetInt32(); }

// Optional minus sign and hexadecimal digits of either case; the low byte.
uint8_t HexadecimalByte(const MVariant& value) { return static_cast<uint8_t>(value.GetString().GetInt32(16, nullptr)); }

MColor Colour(const MVariant& value) {
  MColor colour;
  colour.ParseString(value.GetString());
  return colour;
}

// An object-layout keyword; an empty or unknown one is the middle.
int ObjectAlign(const MVariant& value) {
  return MParseKeywordOr<MKeywords::MHorizontalObjectLayout::Names>(value.GetString(),
                                                                   MKeywords::kDefinitionObjectLayoutFallback);
}
int ObjectVAlign(const MVariant& value) {
  return MParseKeywordOr<MKeywords::MVerticalObjectLayout::Names>(value.GetString(),
                                                                 MKeywords::kDefinitionObjectLayoutFallback);
}

MStdIcon::Enum BulletIcon(int size) {
  // Looked up by name once, at the first bullet, and kept.
  static const int bullets[3] = {MStdIcon::ParseString(MStringT<60>("bullet1")), MStdIcon::ParseString(MStringT<60>("bullet2")),
                                 MStdIcon::ParseString(MStringT<60>("bullet3"))};
  // Sizes other than 1 and 2, including 0 and negative ones, get the third icon.
  return static_cast<MStdIcon::Enum>(bullets[size == 1 ? 0 : size == 2 ? 1 : 2]);
}

// Attributes are linked through their own m_Next, so one cannot be in two lists; the target needs
// new ones.
void CopyAttributes(MAttributeList& target, const MAttributeList& source) {
  for (MAttribute* attribute = source.GetHead(); attribute; attribute = attribute->m_Next)
    target.Append(new MAttribute(attribute->m_Name, attribute->m_Value));
}
}  // namespace

// Reads three forms: empty text is 0 pixels, text beginning with a digit is a number, and anything
// else is the name of a metric. "12" gives 12 pixels and "50%" gives 50 percent. A minus sign is
// not a digit, so "-5" is looked up as a name.
void MSTMLSize::ParseString(const MStringT<60>& text) {
  if (text.IsEmpty()) {
    m_Kind = Pixels;
    m_Value = 0;
    return;
  }
  if (text[0] >= '0' && text[0] <= '9') {
    m_Value = text.GetInt32(10, nullptr);
    bool percent = false;
    for (int i = 0; i < text.GetLength() && !percent; ++i) percent = text[i] == '%';
    m_Kind = percent ? Percent : Pixels;
    return;
  }
  m_Metric = static_cast<MStyleMetrics::Enum>(MStyleMetrics::ParseString(text));
  m_Kind = Metric;
}

void MSTMLItem::ProcessAttributes(MAttributeList& attributes) {
  // The list is read in order, so the last of several attributes with the same name counts.
  // "invert" is decimal but "fillalpha" hexadecimal: "80" there means 128.
  for (MAttribute* a = attributes.GetHead(); a; a = a->m_Next) {
    if (Is(*a, "invert")) m_Invert = Decimal(a->m_Value) != 0;
    else if (Is(*a, "fillalpha")) m_FillAlpha = HexadecimalByte(a->m_Value);
    else if (Is(*a, "fill")) m_Fill = Colour(a->m_Value);
  }
}

void MSTMLParagraph::ProcessAttributes(MAttributeList& attributes) {
  for (MAttribute* a = attributes.GetHead(); a; a = a->m_Next) {
    if (!Is(*a, "singleline")) continue;
    // A value of 0 removes the flag, so a paragraph can opt out of the single-line mode
    // CreateParagraph gave it.
    if (Decimal(a->m_Value) != 0) m_Flags |= SingleLine;
    else m_Flags &= static_cast<uint8_t>(~SingleLine);
  }
  MSTMLItem::ProcessAttributes(attributes);
}

void MSTMLTableRow::ProcessAttributes(MAttributeList& attributes) {
  for (MAttribute* a = attributes.GetHead(); a; a = a->m_Next) {
    if (Is(*a, "height")) m_HeightSize.ParseString(a->m_Value.GetString());
    else if (Is(*a, "padding")) m_Padding = static_cast<int16_t>(Decimal(a->m_Value));
    else if (Is(*a, "cellspaces")) m_CellSpaces = static_cast<int16_t>(Decimal(a->m_Value));
    else if (Is(*a, "border")) m_Border = static_cast<int16_t>(Decimal(a->m_Value));
    else if (Is(*a, "borderalpha")) m_BorderAlpha = HexadecimalByte(a->m_Value);
  }
}

void MSTMLTableCell::ProcessAttributes(MAttributeList& attributes) {
  for (MAttribute* a = attributes.GetHead(); a; a = a->m_Next) {
    if (Is(*a, "width")) m_WidthSize.ParseString(a->m_Value.GetString());
    else if (Is(*a, "valign")) m_VAlign = ObjectVAlign(a->m_Value);
    else if (Is(*a, "padding")) m_Padding = static_cast<int16_t>(Decimal(a->m_Value));
    else if (Is(*a, "autosize")) m_Autosize = static_cast<uint8_t>(Decimal(a->m_Value)) != 0;
    else if (Is(*a, "border")) m_Border = static_cast<int16_t>(Decimal(a->m_Value));
    else if (Is(*a, "borderalpha")) m_BorderAlpha = HexadecimalByte(a->m_Value);
  }
  // The names known to MSTMLItem are handled there, which is how a cell gets its fills and
  // inversion.
  MSTMLItem::ProcessAttributes(attributes);
}

void MSTMLObject::ProcessAttributes(MAttributeList& attributes) {
  for (MAttribute* a = attributes.GetHead(); a; a = a->m_Next) {
    if (Is(*a, "width")) m_WidthSize.ParseString(a->m_Value.GetString());
    else if (Is(*a, "height")) m_HeightSize.ParseString(a->m_Value.GetString());
    else if (Is(*a, "align")) m_Align = ObjectAlign(a->m_Value);
    else if (Is(*a, "valign")) m_VAlign = ObjectVAlign(a->m_Value);
  }
}

void MSTMLImage::ProcessAttributes(MAttributeList& attributes) {
  // The base class reads size and alignment from the same list; the loop below adds only what is
  // special to images.
  MSTMLObject::ProcessAttributes(attributes);
  for (MAttribute* a = attributes.GetHead(); a; a = a->m_Next) {
    if (Is(*a, "id")) {
      const MStringT<60> text = a->m_Value.GetString();
      uint32_t key = 0;
      // Packs up to four characters into the key, the first in the lowest byte: "AB" gives 65 + 66
      // * 256 = 16961. Further characters are ignored.
      for (int i = 0; i < 4 && i < text.GetLength(); ++i) key |= static_cast<uint32_t>(text[i] & 0xFF) << (8 * i);
      m_Source = Table;
      m_Id = static_cast<int32_t>(key);
    } else if (Is(*a, "number")) {
      m_Source = Table;
      m_Id = Decimal(a->m_Value);
    } else if (Is(*a, "icon")) {
      m_Source = StdIcon;
      m_Id = MStdIcon::ParseString(a->m_Value.GetString());
    } else if (Is(*a, "bitmap")) {
      m_Source = StdBitmap;
      m_Id = MStdBitmap::ParseString(a->m_Value.GetString());
    }
  }
}

void MSTMLLine::ProcessAttributes(MAttributeList& attributes) {
  MSTMLObject::ProcessAttributes(attributes);
  for (MAttribute* a = attributes.GetHead(); a; a = a->m_Next) {
    // The size is a count of pixels and "alpha" is decimal here, unlike the hexadecimal alphas of
    // cells and rows.
    if (Is(*a, "size")) m_Size = Decimal(a->m_Value);
    else if (Is(*a, "color")) m_Color = static_cast<MStdColor::Enum>(MStdColor::ParseString(a->m_Value.GetString()));
    else if (Is(*a, "alpha")) m_Alpha = static_cast<uint8_t>(Decimal(a->m_Value));
    else if (Is(*a, "hspace")) m_HSpace = Decimal(a->m_Value);
    else if (Is(*a, "vspace")) m_VSpace = Decimal(a->m_Value);
  }
}

void MSTMLRectangle::ProcessAttributes(MAttributeList& attributes) {
  MSTMLObject::ProcessAttributes(attributes);
  for (MAttribute* a = attributes.GetHead(); a; a = a->m_Next) {
    if (Is(*a, "color")) m_Color = Colour(a->m_Value);
    else if (Is(*a, "bordercolor")) m_BorderColor = Colour(a->m_Value);
  }
}

void MSTMLIndicator::ProcessAttributes(MAttributeList& attributes) {
  MSTMLObject::ProcessAttributes(attributes);
  for (MAttribute* a = attributes.GetHead(); a; a = a->m_Next) {
    if (Is(*a, "color")) m_Color = Colour(a->m_Value);
    else if (Is(*a, "bordercolor")) m_BorderColor = Colour(a->m_Value);
    else if (Is(*a, "value")) m_Value = a->m_Value.GetDouble();
    else if (Is(*a, "min")) m_Min = a->m_Value.GetDouble();
    else if (Is(*a, "max")) m_Max = a->m_Value.GetDouble();
    else if (Is(*a, "middle")) m_Middle = a->m_Value.GetDouble();
  }
}

// ---- The styled text ------------------------------------------------------------------------

MSTML::MSTML(char singleLine) : m_SingleLine(singleLine) { InitializeState(); }

// The parse state is not copied: InitializeState points m_CurrentContainer at this object, where a
// copied pointer would still lead into other.
MSTML::MSTML(const MSTML& other)
    : MSTMLContainer(other), MMLParser<MAttribute, MAttributeList>(), m_SingleLine(other.m_SingleLine) {
  std::copy(std::begin(other.m_Images), std::end(other.m_Images), std::begin(m_Images));
  InitializeState();
}

const MSTMLImageEntry* MSTML::FindImage(int32_t key) const {
  const uint32_t k = static_cast<uint32_t>(key);
  // Folds the four bytes of the key into a start slot from 0 to 63: key 65 starts at 65 & 63 = 1,
  // key 16961 at 3. The search wraps around and does not stop at free slots, so an entry is found
  // in whichever slot it lies, and a missing key costs 64 steps.
  const uint32_t start = (k ^ (k >> 24) ^ (k >> 16) ^ (k >> 8)) & 63;
  for (uint32_t probe = 0; probe < 64; ++probe) {
    const MSTMLImageEntry& entry = m_Images[(start + probe) & 63];
    if (entry.m_Key == key) return &entry;
  }
  return nullptr;
}

// Each style stack begins with one entry standing for "no tag open". The closing code never
// removes it, so ApplyStyle can read the top of every stack without a check.
void MSTML::InitializeState() {
  m_FontStack.Clear();
  m_FontStack.Add(MStdFont::Default);
  m_StdColorStack.Clear();
  m_StdColorStack.Add(MStdColor::None);
  m_ColorStack.Clear();
  m_ColorStack.Add(MColor(0, 0, 0, 0));
  m_AlphaStack.Clear();
  m_AlphaStack.Add(255);
  m_InverseDepth = 0;
  m_CurrentContainer = this;
  m_CurrentParagraph = nullptr;
  // Rows of an earlier text are closed: the items may have changed since.
  m_RowStack.Clear();
  m_HorizontalLayout = 0;
  // This pointer leads into m_TagSets, so it must not outlive the sets cleared next.
  m_DefinedTagSet = nullptr;
  m_TagSets.Clear();
  m_ReplayDepth = 0;
  m_ReplayBudget = kReplayBudget;
}

// Neither this nor InitializeState empties m_Items, so the new content is added behind what is
// there already.
void MSTML::Load(const MStringT<60>& text) {
  InitializeState();
  MWordParser parser(nullptr, nullptr, text);
  parser.m_KeepWhiteSpace = 1;
  Process(parser);
}

// Copies the current tops into the run. Tags that follow change the stacks but not the runs
// already made.
void MSTML::ApplyStyle(MSTMLWord& run) const {
  run.m_Font = m_FontStack[m_FontStack.GetCount() - 1];
  run.m_StdColor = m_StdColorStack[m_StdColorStack.GetCount() - 1];
  run.m_Color = m_ColorStack[m_ColorStack.GetCount() - 1];
  run.m_Alpha = m_AlphaStack[m_AlphaStack.GetCount() - 1];
  run.m_Inverse = m_InverseDepth > 0;
}

// Without a container nothing is made. That is the case between the start of a row and its first
// cell, and after a cell is closed.
void MSTML::CreateParagraph() {
  if (!m_CurrentContainer) return;
  auto paragraph = std::make_unique<MSTMLParagraph>();
  // The alignment of the last layout tag is combined with the text's own single-line setting.
  paragraph->m_Flags = static_cast<uint8_t>((m_HorizontalLayout & ~MSTMLParagraph::SingleLine) |
                                            (m_SingleLine ? MSTMLParagraph::SingleLine : 0));
  // A paragraph gets its first run at once, so code that takes the last run always finds one.
  ApplyStyle(paragraph->AddRun());
  m_CurrentParagraph = paragraph.get();
  m_CurrentContainer->m_Items.Add(paragraph.release());
}

// Makes the last run carry the current style, and is called after each change of style.
void MSTML::CreateParagraphWord() {
  if (!m_CurrentContainer) return;
  if (!m_CurrentParagraph) {
    CreateParagraph();
    return;
  }
  MSTMLParagraph& paragraph = *m_CurrentParagraph;
  // A last run that is still empty is styled again instead of being followed by another, so
  // "<b><i>x" produces one run and not three.
  if (paragraph.m_Runs.GetCount() == 0 || !paragraph.m_Runs[paragraph.m_Runs.GetCount() - 1]->m_Text.IsEmpty())
    paragraph.AddRun();
  ApplyStyle(*paragraph.m_Runs[paragraph.m_Runs.GetCount() - 1]);
}

void MSTML::CreateParagraphWord(MSTMLObject* object) {
  // Takes ownership at once, so the object is deleted if there is no container to put it in.
  std::unique_ptr<MSTMLObject> owned(object);
  if (!m_CurrentContainer) return;
  CreateParagraphWord();
  MSTMLWord& run = *m_CurrentParagraph->m_Runs[m_CurrentParagraph->m_Runs.GetCount() - 1];
  // The blank gives the object exactly one position in the text, which the data source needs to
  // step over it.
  run.m_Text = MStringT<60>(" ");
  run.m_Object = owned.release();
  // Starts a fresh run, so that text after the object is not appended to the object's own run.
  CreateParagraphWord();
}

bool MSTML::ProcessText(MStringT<60> text) {
  if (!m_CurrentContainer) return false;
  if (!m_CurrentParagraph) CreateParagraph();
  MSTMLParagraph& paragraph = *m_CurrentParagraph;
  MSTMLWord& run = *paragraph.m_Runs[paragraph.m_Runs.GetCount() - 1];
  // Blanks at the start of a paragraph are dropped: "  ab" becomes "ab". Once there is text, or a
  // second run, blanks are kept because they separate words.
  if (paragraph.m_Runs.GetCount() == 1 && run.m_Text.IsEmpty()) {
    int start = 0;
    while (start < text.GetLength() && text[start] <= 32) ++start;
    if (start == text.GetLength()) return false;
    if (start > 0) text = text.GetSubString(start, text.GetLength() - start);
  }
  run.m_Text << text;
  return false;
}

void MSTML::ProcessParagraph(MAttributeList& attributes, char closing) {
  if (closing) {
    // Closing only forgets the paragraph; the next text or style tag opens a new one.
    m_CurrentParagraph = nullptr;
    return;
  }
  if (!m_CurrentContainer) return;
  CreateParagraph();
  m_CurrentParagraph->ProcessAttributes(attributes);
}

// A closing tag takes off the latest font, whichever tag opened it, and a surplus one is ignored.
// The new run is needed because a run has only one style.
void MSTML::ProcessTextStyle(MStdFont::Enum font, char closing) {
  if (!closing) m_FontStack.Add(font);
  else if (m_FontStack.GetCount() > 1) m_FontStack.Delete(m_FontStack.GetCount() - 1);
  CreateParagraphWord();
}

void MSTML::ProcessTextColor(MStdColor::Enum color, char closing, MColor explicitColor) {
  if (!closing) {
    m_StdColorStack.Add(color);
    // The two colour stacks grow and shrink together, so the standard colour and the explicit
    // colour on top belong to the same tag.
    m_ColorStack.Add(explicitColor);
  } else if (m_StdColorStack.GetCount() > 1) {
    m_StdColorStack.Delete(m_StdColorStack.GetCount() - 1);
    if (m_ColorStack.GetCount() > 1) m_ColorStack.Delete(m_ColorStack.GetCount() - 1);
  }
  CreateParagraphWord();
}

void MSTML::ProcessTextAlpha(MAttributeList& attributes, char closing) {
  if (!closing) {
    uint8_t alpha = 255;
    for (MAttribute* a = attributes.GetHead(); a; a = a->m_Next) {
      if (Is(*a, "value")) {
        // Decimal and cut to the low byte. Nested values replace one another and are not
        // multiplied, as only the top of the stack is read.
        alpha = static_cast<uint8_t>(Decimal(a->m_Value));
        break;
      }
    }
    m_AlphaStack.Add(alpha);
  } else if (m_AlphaStack.GetCount() > 1) {
    m_AlphaStack.Delete(m_AlphaStack.GetCount() - 1);
  }
  CreateParagraphWord();
}

void MSTML::ProcessTextHorizontalLayout(MSet<char> layout, MAttributeList& attributes, char closing) {
  // Set before the paragraph is made, because CreateParagraph reads it. The closing tag leaves it
  // alone, so later paragraphs keep this alignment until another layout tag comes.
  if (!closing) m_HorizontalLayout = static_cast<uint8_t>(layout.GetBits());
  ProcessParagraph(attributes, closing);
}

void MSTML::ProcessHeader(MStdFont::Enum font, MAttributeList& attributes, char closing) {
  if (!closing) {
    // The first new paragraph stays empty and shows as a blank line; the second receives the
    // heading. At the very start no paragraph is open and the blank line is left out.
    if (m_CurrentParagraph) {
      ProcessParagraph(attributes, 0);
      ProcessParagraph(attributes, 0);
    }
    ProcessTextStyle(font, 0);
  } else {
    // The font goes first, so that the blank line and the text after the heading are in the former
    // font.
    ProcessTextStyle(font, 1);
    ProcessParagraph(attributes, 0);
    ProcessParagraph(attributes, 0);
  }
}

MSTMLTableRow* MSTML::OpenRow() {
  // The depth limit also bounds the recursion when the tree is measured and painted.
  if (!m_CurrentContainer || m_RowStack.GetCount() >= kMaxRowDepth) return nullptr;
  MSTMLTableRow* row = new MSTMLTableRow();
  m_CurrentContainer->m_Items.Add(row);
  m_RowStack.Add(row);
  // A row takes no content itself; until a cell is opened, text and objects have no place to go
  // and are dropped.
  m_CurrentContainer = nullptr;
  m_CurrentParagraph = nullptr;
  return row;
}

void MSTML::CloseRow() {
  if (m_RowStack.GetCount() == 0) return;
  // Takes the row off the stack only; the row itself stays in the items of its container.
  m_RowStack.Delete(m_RowStack.GetCount() - 1);
  if (m_RowStack.GetCount() == 0) {
    m_CurrentContainer = this;
  } else {
    // After an inner row, content continues in the cell that holds it, which is the last cell of
    // the row now on top.
    MSTMLTableRow& row = *m_RowStack[m_RowStack.GetCount() - 1];
    m_CurrentContainer = row.m_Cells.GetCount() > 0 ? row.m_Cells[row.m_Cells.GetCount() - 1] : nullptr;
  }
  m_CurrentParagraph = nullptr;
}

void MSTML::ProcessTableRow(MAttributeList& attributes, char closing) {
  if (closing) {
    CloseRow();
  } else if (MSTMLTableRow* row = OpenRow()) {
    row->ProcessAttributes(attributes);
  }
}

void MSTML::ProcessTableCell(MAttributeList& attributes, char closing) {
  // A cell outside a row is ignored. Otherwise it goes to the innermost open row, and a new cell
  // needs no closing tag of the one before.
  if (m_RowStack.GetCount() == 0) return;
  MSTMLTableRow& row = *m_RowStack[m_RowStack.GetCount() - 1];
  if (closing) {
    if (row.m_Cells.GetCount() == 0) return;
    m_CurrentContainer = nullptr;
    m_CurrentParagraph = nullptr;
    return;
  }
  MSTMLTableCell* cell = new MSTMLTableCell();
  row.m_Cells.Add(cell);
  cell->ProcessAttributes(attributes);
  m_CurrentContainer = cell;
  m_CurrentParagraph = nullptr;
}

// Builds a list entry as a row of two cells: the first sized to the icon, the second for the text
// up to the closing tag. Bullets therefore nest and count towards the row depth like table rows.
void MSTML::ProcessBullet(MAttributeList& attributes, char closing) {
  if (closing) {
    CloseRow();
    return;
  }
  int size = 2;
  for (MAttribute* a = attributes.GetHead(); a; a = a->m_Next)
    if (Is(*a, "size")) size = Decimal(a->m_Value);
  MSTMLTableRow* row = OpenRow();
  if (!row) return;
  auto* bullet = new MSTMLTableCell();
  row->m_Cells.Add(bullet);
  bullet->m_Autosize = true;
  bullet->m_VAlign = MSTMLVAlign::Center;
  auto* icon = new MSTMLImage();
  bullet->m_Items.Add(icon);
  icon->m_Source = MSTMLImage::StdIcon;
  icon->m_Id = BulletIcon(size);
  auto* body = new MSTMLTableCell();
  row->m_Cells.Add(body);
  // OpenRow has already cleared the current paragraph, so the text of the entry begins a new one
  // in this cell.
  m_CurrentContainer = body;
}

void MSTML::AddBlockObject(MSTMLObject* object, MAttributeList& attributes) {
  std::unique_ptr<MSTMLObject> owned(object);
  if (!m_CurrentContainer) return;
  // The container owns the object from here on, so the plain pointer stays valid for reading the
  // attributes.
  m_CurrentContainer->m_Items.Add(owned.release());
  object->ProcessAttributes(attributes);
  // The object stands on a line of its own; text after it begins a new paragraph.
  m_CurrentParagraph = nullptr;
}

// Runs the tags recorded under name as if they stood in the text. For a set of "b" and "i", the
// opening tag opens b, then i, and the closing tag closes i, then b. Recorded closing tags are
// played when opening and left out when closing.
void MSTML::ReplayTagSets(const MStringT<60>& name, char closing) {
  if (m_ReplayDepth >= kMaxReplayDepth) return;
  ++m_ReplayDepth;
  for (int s = 0; s < m_TagSets.GetCount() && m_ReplayBudget > 0; ++s) {
    TagSet& set = *m_TagSets[s];
    // A set that is being played is skipped, so one that names itself, directly or through
    // another, does not recurse without end.
    if (set.m_Replaying || !NamesMatch(set.m_Name, name)) continue;
    set.m_Replaying = true;
    const int count = set.m_Tags.GetCount();
    for (int k = 0; k < count && m_ReplayBudget > 0; ++k) {
      TagSet::Tag& tag = *set.m_Tags[closing ? count - 1 - k : k];
      if (closing && tag.m_Closing) continue;
      // The budget is shared by all sets during one Load. The depth limit alone would not do,
      // because sets that each name others several times multiply the work at every level.
      --m_ReplayBudget;
      ProcessTag(tag.m_Name, tag.m_Attributes, closing ? 1 : tag.m_Closing);
    }
    set.m_Replaying = false;
  }
  --m_ReplayDepth;
}

namespace {
// The tags in the order they are tested.
enum class Tag {
  Bold, Italic, Small, Large1, Large2, Large3, Large4, Normal, ColorDefault, ColorRed, ColorGreen, ColorBlue,
  Inverse, Color, Alpha, Left, Center, Right, Justify, Paragraph, Header1, Header2, Row, Cell, Image, Line,
  Rectangle, Indicator, Bullet, Spacer, None
};
// Must be in the order of Tag, since TagOf turns the index into the enumerator. The assertion
// below checks only the number of names, not their order.
constexpr const char* kTagNames[] = {"b", "i", "s", "l1", "l2", "l3", "l4", "normal", "cd", "cred", "cgreen", "cblue",
                                     "ci", "c", "alpha", "left", "center", "right", "justify", "p", "header1",
                                     "header2", "tr", "td", "img", "hline", "rectangle", "indicator", "li", "spacer"};
static_assert(sizeof(kTagNames) / sizeof(kTagNames[0]) == static_cast<int>(Tag::None));

Tag TagOf(const MStringT<60>& name) {
  for (int k = 0; k < static_cast<int>(Tag::None); ++k)
    if (NameIs(name, kTagNames[k])) return static_cast<Tag>(k);
  return Tag::None;
}
}  // namespace

bool MSTML::ProcessTag(MStringT<60> name, MAttributeList& attributes, char closing) {
  // Tested before recording, so a "tagset" tag is never stored in a set and playing a set cannot
  // change m_TagSets.
  if (NameIs(name, "tagset")) {
    if (closing) {
      m_DefinedTagSet = nullptr;
      return false;
    }
    auto* set = new TagSet();
    for (MAttribute* a = attributes.GetHead(); a; a = a->m_Next)
      if (Is(*a, "name")) set->m_Name = a->m_Value.GetString();
    m_TagSets.Add(set);
    m_DefinedTagSet = set;
    return false;
  }
  // While a set is being defined, tags are only recorded with copies of their attributes; none
  // takes effect until the set is played.
  if (m_DefinedTagSet) {
    auto* tag = new TagSet::Tag();
    tag->m_Name = name;
    CopyAttributes(tag->m_Attributes, attributes);
    tag->m_Closing = closing;
    m_DefinedTagSet->m_Tags.Add(tag);
    return false;
  }
  switch (TagOf(name)) {
    case Tag::Bold: ProcessTextStyle(MStdFont::Bold, closing); break;
    case Tag::Italic: ProcessTextStyle(MStdFont::Italic, closing); break;
    case Tag::Small: ProcessTextStyle(MStdFont::Small, closing); break;
    case Tag::Large1: ProcessTextStyle(MStdFont::Large1, closing); break;
    case Tag::Large2: ProcessTextStyle(MStdFont::Large2, closing); break;
    case Tag::Large3: ProcessTextStyle(MStdFont::Large3, closing); break;
    case Tag::Large4: ProcessTextStyle(MStdFont::Large4, closing); break;
    case Tag::Normal: ProcessTextStyle(MStdFont::Normal, closing); break;
    case Tag::ColorDefault: ProcessTextColor(MStdColor::Text, closing, MColor(0, 0, 0, 0)); break;
    case Tag::ColorRed: ProcessTextColor(MStdColor::Red, closing, MColor(0, 0, 0, 0)); break;
    case Tag::ColorGreen: ProcessTextColor(MStdColor::Green, closing, MColor(0, 0, 0, 0)); break;
    case Tag::ColorBlue: ProcessTextColor(MStdColor::Blue, closing, MColor(0, 0, 0, 0)); break;
    // Counts nesting, so two open tags are still inverse and both must be closed.
    case Tag::Inverse:
      // Wraps rather than overflows; only the sign is read.
      m_InverseDepth = static_cast<int32_t>(static_cast<uint32_t>(m_InverseDepth) + (closing ? 0xFFFFFFFFu : 1u));
      CreateParagraphWord();
      break;
    case Tag::Color:
      for (MAttribute* a = attributes.GetHead(); a; a = a->m_Next)
        if (Is(*a, "color")) ProcessTextColor(MStdColor::Text, closing, Colour(a->m_Value));
      break;
    case Tag::Alpha: ProcessTextAlpha(attributes, closing); break;
    case Tag::Left: ProcessTextHorizontalLayout(MSet<char>(), attributes, closing); break;
    case Tag::Center: ProcessTextHorizontalLayout(MSet<char>{0}, attributes, closing); break;
    case Tag::Right: ProcessTextHorizontalLayout(MSet<char>{1}, attributes, closing); break;
    case Tag::Justify: ProcessTextHorizontalLayout(MSet<char>{0, 1}, attributes, closing); break;
    case Tag::Paragraph: ProcessParagraph(attributes, closing); break;
    case Tag::Header1: ProcessHeader(MStdFont::Large1, attributes, closing); break;
    case Tag::Header2: ProcessHeader(MStdFont::Large2, attributes, closing); break;
    case Tag::Row: ProcessTableRow(attributes, closing); break;
    case Tag::Cell: ProcessTableCell(attributes, closing); break;
    case Tag::Image:
      // The container is tested beforehand because CreateParagraphWord deletes the image when
      // there is none, and its attributes are read afterwards.
      if (!closing && m_CurrentContainer) {
        auto* image = new MSTMLImage();
        CreateParagraphWord(image);
        image->ProcessAttributes(attributes);
      }
      break;
    case Tag::Line:
      if (!closing) AddBlockObject(new MSTMLLine(), attributes);
      break;
    case Tag::Rectangle:
      if (!closing) AddBlockObject(new MSTMLRectangle(), attributes);
      break;
    case Tag::Indicator:
      if (!closing) AddBlockObject(new MSTMLIndicator(), attributes);
      break;
    case Tag::Bullet: ProcessBullet(attributes, closing); break;
    case Tag::Spacer: ProcessText(MStringT<60>(" ")); break;
    // Tag sets come last, so a set named like a built-in tag is never played.
    case Tag::None: ReplayTagSets(name, closing); break;
  }
  return false;
}

MSTMLState MSTML::MakeState(MDrawer& drawer, MStdFont::Enum font) {
  MSTMLState state;
  state.m_Root = this;
  state.m_Drawer = &drawer;
  // Default is resolved here, so runs without a font of their own always find a definite one in
  // the state.
  state.m_Font = font == MStdFont::Default ? MStdFont::Normal : font;
  state.m_Color = drawer.GetColor(MStdColor::Text);
  return state;
}

void MSTML::Paint(MDrawer& drawer, MRectT<int> rect, char invert, MStdFont::Enum font, MColor color) {
  MSTMLState state = MakeState(drawer, font);
  // An alpha of 0 means no colour was given, and the drawer's text colour stays.
  if (color.a != 0) state.m_Color = color;
  // Must come right before painting with the same size, as painting places everything by the
  // heights stored here.
  Prepare(state, rect.GetSize());
  MSTMLContainer::Paint(state, rect, invert);
}

// Searches by halving for the least width at which the text is no higher than height, between the
// narrowest possible width and the width without wrapping. This relies on the height not growing
// as the width does. From 40 and 100, if 63 is the least that fits, it tries 70, 55, 62, 66, 64
// and 63.
int MSTML::GetWidth(MDrawer& drawer, int height, MStdFont::Enum font) {
  MSTMLState state = MakeState(drawer, font);
  int lo = ComputeTotallyMinimalWidth(state), hi = 0;
  ComputeMinimalHeight(state, INT_MAX, hi);
  if (hi < lo) hi = lo;
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    int used = 0;
    if (ComputeMinimalHeight(state, mid, used) <= height) hi = mid;
    else lo = mid;
  }
  // If no tried width fits, this is still the unwrapped width, even when the text is higher than
  // height there.
  return hi;
}
