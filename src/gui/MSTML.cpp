/*
 * Turns mark-up into a list of paragraphs and measures and paints them stacked from top to bottom.
 * Loading runs the parser, whose text callback fills the last paragraph and whose tag callback
 * closes it. Painting builds a state from drawer and font, stores each paragraph's height for the
 * target width, then draws with those heights, so measuring has to come first. The width search
 * measures too, but leaves the stored heights alone.
 */
#include "gui/MSTML.h"

#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "graphics/MRenderingDrawer.h"

namespace {
MSet<char> LayoutFlags(const MSTMLState& state) {
  return state.m_STML && state.m_STML->m_SingleLine ? MSet<char>{4} : MSet<char>();
}

MFont* FontOf(MSTMLState& state) { return state.m_Drawer ? state.m_Drawer->GetFont(state.m_Font) : nullptr; }

bool NameIs(const MStringT<60>& name, const char* what) {
  return MStringT<60>::CompareStrings(name, 0, MStringT<60>(what), 0, 2147483647) == 0;
}
}  // namespace

bool MSTMLItem::InvertRect(MSTMLState&, MRectT<int>, char invert, int, unsigned char) { return invert != 0; }

int MSTMLParagraph::ComputeMinimalHeight(MSTMLState& state, int width, int& usedWidth) {
  MRenderingStringSource source(m_Text, FontOf(state));
  return MRenderingDrawer::ComputeMinimalHeight(source, width, &usedWidth, LayoutFlags(state));
}

int MSTMLParagraph::ComputeTotallyMinimalWidth(MSTMLState& state) {
  MRenderingStringSource source(m_Text, FontOf(state));
  return MRenderingDrawer::ComputeTotallyMinimalWidth(source, LayoutFlags(state));
}

// Measures without a width limit, so this is the height of the text when nothing wraps for lack of
// room.
int MSTMLParagraph::ComputeTotallyMinimalHeight(MSTMLState& state) {
  MRenderingStringSource source(m_Text, FontOf(state));
  return MRenderingDrawer(MRenderingDrawer::kUnbounded, source, LayoutFlags(state)).m_TotalHeight;
}

void MSTMLParagraph::Paint(MSTMLState& state, MRectT<int> rect, char) {
  MFont* font = FontOf(state);
  if (font && state.m_Drawer) state.m_Drawer->AlignedTextOut(*font, rect, m_Text, LayoutFlags(state), state.m_Color, MColorOp::AlphaBlend);
}

void MSTMLContainer::Prepare(MSTMLState& state, MVector2DT<int> size) {
  for (auto& paragraph : m_Paragraphs) {
    int used = 0;
    paragraph->m_PreparedHeight = paragraph->ComputeMinimalHeight(state, size.x, used);
  }
}

MSTML::MSTML(const MSTML& other)
    : MSTMLContainer(),
      MMLParser<MAttribute, MAttributeList>(),
      m_SingleLine(other.m_SingleLine),
      m_StateFont(other.m_StateFont),
      m_StateColor(other.m_StateColor),
      m_StateAlpha(other.m_StateAlpha) {
  // Each paragraph is copied into a new object, so changing or destroying one text leaves the
  // other intact.
  for (const auto& paragraph : other.m_Paragraphs) m_Paragraphs.push_back(std::make_unique<MSTMLParagraph>(*paragraph));
}

void MSTML::InitializeState() {
  m_StateFont = -1;
  m_StateColor = -1;
  m_StateAlpha = 255;
  m_ParagraphOpen = false;
}

void MSTML::Load(const MStringT<60>& text) {
  // Closes the open paragraph but keeps those already read, so a second load adds its text after
  // them in a paragraph of its own.
  InitializeState();
  MWordParser parser(nullptr, nullptr, text);
  Process(parser);
}

MSTMLParagraph& MSTML::CurrentParagraph() {
  if (!m_ParagraphOpen || m_Paragraphs.empty()) {
    m_Paragraphs.push_back(std::make_unique<MSTMLParagraph>());
    m_ParagraphOpen = true;
  }
  return *m_Paragraphs.back();
}

bool MSTML::ProcessTag(MStringT<60> name, MAttributeList&, char closing) {
  // Opening and closing tags alike only mark the paragraph as ended; the next one is made when
  // text arrives. Hence "a<br><br>b" gives two paragraphs, with no empty one between.
  if (NameIs(name, "p") || NameIs(name, "br")) m_ParagraphOpen = false;
  (void)closing;
  return false;
}

bool MSTML::ProcessText(MStringT<60> text) {
  CurrentParagraph().m_Text << text;
  return false;
}

MSTMLState MSTML::MakeState(MDrawer& drawer, MStdFont::Enum font) {
  MSTMLState state;
  state.m_STML = this;
  state.m_Drawer = &drawer;
  state.m_Font = font == MStdFont::Default ? MStdFont::Normal : font;
  state.m_Color = drawer.GetColor(MStdColor::Text);
  return state;
}

void MSTML::Paint(MDrawer& drawer, MRectT<int> rect, char invert, MStdFont::Enum font, MColor color) {
  MSTMLState state = MakeState(drawer, font);
  if (color.a != 0) state.m_Color = color;
  Prepare(state, rect.GetSize());
  const char inverted = MSTMLItem::InvertRect(state, rect, invert, 0, 255) ? 1 : 0;
  int y = rect.top;
  for (auto& paragraph : m_Paragraphs) {
    // The bottom edge is inclusive: a height of 10 at y 20 covers rows 20 to 29, and the next
    // paragraph starts at 30.
    paragraph->Paint(state, MRectT<int>(rect.left, y, rect.right, y + paragraph->m_PreparedHeight - 1), inverted);
    y += paragraph->m_PreparedHeight;
  }
}

int MSTML::GetWidth(MDrawer& drawer, int height, MStdFont::Enum font) {
  MSTMLState state = MakeState(drawer, font);
  int lo = 0, hi = 0;
  for (auto& paragraph : m_Paragraphs) {
    const int minimal = paragraph->ComputeTotallyMinimalWidth(state);
    if (minimal > lo) lo = minimal;
    int used = 0;
    // With practically unlimited width, the width used is that of the unwrapped text, the most the
    // search ever needs.
    paragraph->ComputeMinimalHeight(state, 2147483647, used);
    if (used > hi) hi = used;
  }
  // Halves the gap between the bounds: from 40 and 100 it tries 70, and if the text fits, 70
  // becomes the upper bound. If no tried width fits, the unwrapped width is returned; without
  // paragraphs the result is 0.
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    long long sum = 0;
    for (auto& paragraph : m_Paragraphs) {
      int used = 0;
      sum += paragraph->ComputeMinimalHeight(state, mid, used);
    }
    if (sum <= height) hi = mid;
    else lo = mid;
  }
  return hi;
}
