#pragma once
// MSTML: styled text in the framework's mark-up: a list of paragraphs that measure and
// paint themselves through a drawer. What is here so far: paragraphs of plain text
// ("<p>" and "<br>" start a new paragraph, line feeds inside a paragraph break lines),
// set in the state's font and colour; the styling tags are read and ignored until the
// styled items come.
//
// Outside text: Load turns malformed mark-up into the parser's MException.
//
// Threads: built and painted on the GUI thread; a copy is independent of its source.
#include <memory>
#include <vector>

#include "graphics/MColor.h"
#include "graphics/MStyleIndices.h"
#include "io/MMLParser.h"
#include "kernel/MRect.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"

class MDrawer;
class MSTML;

// What measuring and painting pass along: the styled text, the drawer (borrowed), the font
// index and the colour.
struct MSTMLState {
  MSTML* m_STML = nullptr;
  MDrawer* m_Drawer = nullptr;
  MStdFont::Enum m_Font = MStdFont::Normal;
  MColor m_Color;
};

// An item of styled text.
class MSTMLItem {
 public:
  virtual ~MSTMLItem() = default;
  // Whether the rectangle's styled text is painted inverted: as asked by invert.
  static bool InvertRect(MSTMLState& state, MRectT<int> rect, char invert, int, unsigned char);
};

class MSTMLParagraph : public MSTMLItem {
 public:
  // Height at width (lines wrapped unless the text is single-line); the widest line to
  // usedWidth.
  int ComputeMinimalHeight(MSTMLState& state, int width, int& usedWidth);
  // The longest word (the whole line for single-line text).
  int ComputeTotallyMinimalWidth(MSTMLState& state);
  // Height of the explicit lines without wrapping.
  int ComputeTotallyMinimalHeight(MSTMLState& state);
  void Paint(MSTMLState& state, MRectT<int> rect, char inverted);

  MStringT<60> m_Text;
  int m_PreparedHeight = 0;  // set by MSTMLContainer::Prepare
};

class MSTMLContainer {
 public:
  // Lays the paragraphs out for size: each gets its height at that width.
  void Prepare(MSTMLState& state, MVector2DT<int> size);

  std::vector<std::unique_ptr<MSTMLParagraph>> m_Paragraphs;
};

class MSTML : public MSTMLContainer, public MMLParser<MAttribute, MAttributeList> {
 public:
  explicit MSTML(char singleLine = 0) : m_SingleLine(singleLine) {}
  // Duplicates the paragraphs.
  MSTML(const MSTML& other);
  MSTML& operator=(const MSTML&) = delete;

  // Resets the parsing state: font -1, colour -1, alpha 255.
  void InitializeState();
  // Resets the state and reads the mark-up, appending paragraphs. Throws MException for
  // malformed mark-up.
  void Load(const MStringT<60>& text);
  // Paints the paragraphs top to bottom into rect; font -1 is "normal"; a colour of alpha
  // 0 is the drawer's "text".
  void Paint(MDrawer& drawer, MRectT<int> rect, char invert, MStdFont::Enum font, MColor color);
  // The narrowest width at which the laid-out paragraphs fit height.
  int GetWidth(MDrawer& drawer, int height, MStdFont::Enum font);
  // The measuring state for drawer and font (-1 is "normal"), coloured in "text".
  MSTMLState MakeState(MDrawer& drawer, MStdFont::Enum font);

  bool ProcessTag(MStringT<60> name, MAttributeList& attributes, char closing) override;
  bool ProcessText(MStringT<60> text) override;

  char m_SingleLine = 0;
  int m_StateFont = -1;
  int m_StateColor = -1;
  int m_StateAlpha = 255;

 private:
  MSTMLParagraph& CurrentParagraph();
  bool m_ParagraphOpen = false;
};
