#pragma once
// MSTML: styled text in the framework's mark-up, held as a tree of layout items that
// measure and paint themselves through a drawer.
//
// The items: MSTMLItem (height, inversion, background fill), MSTMLContainer (items stacked
// vertically; the base of MSTML and of table cells), MSTMLParagraph (styled runs,
// MSTMLWord, laid out by the text layout engine), MSTMLTableRow and MSTMLTableCell (items
// side by side) and the objects MSTMLImage, MSTMLLine, MSTMLRectangle and MSTMLIndicator.
// The caller's order: Prepare on the root with the target's size, then Paint into that
// rectangle; the three Compute operations stand alone.
//
// The mark-up: fonts (b, i, s, l1-l4, normal), colours (cd, cred, cgreen, cblue, c with
// color attributes, ci for inverse), alpha, alignment paragraphs (left, center, right,
// justify), p, header1 and header2, table rows and cells (tr, td), bullets (li), objects
// (img, hline, rectangle, indicator), spacer, and tag sets: <tagset name="n">...</tagset>
// records tags that a later <n> replays and </n> closes again. Names ignore case and
// diacritics. Closing tags are not matched against opening ones: each pops its own stack,
// and no stack ever loses its bottom entry. Text keeps its white space as written; only
// the blanks that would open a paragraph are cut.
//
// Outside text: Load turns malformed mark-up into the parser's MException and keeps what
// it built before the error. Everything else is read leniently: unknown tags and
// attributes are ignored, numbers read as the digits they start with, unknown keywords
// take their defaults. A tag set that replays itself (directly or through other sets) is
// skipped while it is being replayed, replays nest at most kMaxReplayDepth deep, and one
// Load replays at most kReplayBudget tags; rows nest at most kMaxRowDepth deep, since
// measuring self-sizing cells costs twice per level. Sizes from mark-up are computed in 64
// bits and clamped to the int32 range.
//
// Threads: built and painted on the GUI thread; a copy is independent of its source.
#include <cstdint>
#include <memory>

#include "graphics/MColor.h"
#include "graphics/MRenderingDrawer.h"
#include "graphics/MStyleIndices.h"
#include "io/MMLParser.h"
#include "kernel/MList.h"
#include "kernel/MRect.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"

class MAlphaMask;
class MBitmap;
class MDrawer;
class MFont;
class MSTML;
class MSTMLObject;

// What measuring and painting pass along.
struct MSTMLState {
  MSTML* m_Root = nullptr;      // borrowed: the styled text (its image table)
  MDrawer* m_Drawer = nullptr;  // borrowed
  MStdFont::Enum m_Font = MStdFont::Normal;  // font of runs without one
  MColor m_Color;                            // colour of runs without a standard colour
};

// A requested size: pixels in standard units, a percentage or a style metric.
struct MSTMLSize {
  enum Kind : int32_t { Pixels = 0, Percent = 1, Metric = 2 };
  int32_t m_Kind = Pixels;
  int32_t m_Value = 0;
  MStyleMetrics::Enum m_Metric = MStyleMetrics::XSpaceInMContent;
  // Reads a size: "" pixels 0; leading digits are the value, percent when a "%" occurs
  // anywhere, else pixels; any other text (a leading minus sign too) names a style metric
  // (unknown names give metric 0) and keeps the value.
  void ParseString(const MStringT<60>& text);
  // Whether the size asks for anything: a value other than 0 or a metric.
  bool IsSet() const { return m_Value != 0 || m_Kind == Metric; }
};

// Placement of objects and cell contents, in the order of the object-layout keywords.
namespace MSTMLAlign {
enum Enum : int { Left = 0, Center = 1, Right = 2 };
}  // namespace MSTMLAlign
namespace MSTMLVAlign {
enum Enum : int { Top = 0, Center = 1, Bottom = 2 };
}  // namespace MSTMLVAlign

// The base of all items.
class MSTMLItem {
 public:
  virtual ~MSTMLItem() = default;
  // A new deep copy; null here.
  virtual MSTMLItem* Duplicate() const { return nullptr; }
  // Lays the item out for size; returns its height, also stored in m_Height.
  virtual int Prepare(MSTMLState& state, MVector2DT<int> size);
  // The height needed at width; the width then occupied to usedWidth.
  virtual int ComputeMinimalHeight(MSTMLState& state, int width, int& usedWidth);
  virtual int ComputeTotallyMinimalWidth(MSTMLState& state);
  virtual int ComputeTotallyMinimalHeight(MSTMLState& state);
  virtual void Paint(MSTMLState& state, MRectT<int> rect, char inverted);
  // Whether the height depends on the width given.
  virtual bool IsPlastic() const { return false; }
  // Reads the item's mark-up attributes in list order (a later one of a name wins); here
  // invert, fillalpha and fill.
  virtual void ProcessAttributes(MAttributeList& attributes);

  // Draws the border (borderWidth nested outlines) and background into rect; returns
  // whether the contents are painted inverted.
  char InvertRect(MSTMLState& state, MRectT<int> rect, char inverted, int borderWidth, unsigned char borderAlpha);

  // Black for colours with a channel of 128 or more, white for black, else brightened to
  // a largest channel of 255; alpha kept.
  static MColor ContrastColor(MColor colour);
  // A vertical gradient from colour at the edges to a slightly shifted middle.
  static void TwoToneFill(MDrawer& drawer, MRectT<int> rect, MColor colour);
  // The style's text colour, inverted when asked.
  static MColor TextColor(MSTMLState& state, char inverted);

  int32_t m_Height = 0;         // from the last Prepare
  bool m_Invert = false;        // background in the text colour, contents inverted
  uint8_t m_FillAlpha = 0;      // opacity of a background in the text colour; 0 none
  MColor m_Fill{255, 255, 255, 0};  // background colour; alpha 0 none
};

// Items stacked top to bottom.
class MSTMLContainer : public MSTMLItem {
 public:
  MSTMLContainer() = default;
  // Copies the fill fields and a duplicate of every item.
  MSTMLContainer(const MSTMLContainer& other);
  MSTMLContainer& operator=(const MSTMLContainer&) = delete;
  MSTMLItem* Duplicate() const override { return new MSTMLContainer(*this); }
  int Prepare(MSTMLState& state, MVector2DT<int> size) override;
  int ComputeMinimalHeight(MSTMLState& state, int width, int& usedWidth) override;
  int ComputeTotallyMinimalWidth(MSTMLState& state) override;
  int ComputeTotallyMinimalHeight(MSTMLState& state) override;
  void Paint(MSTMLState& state, MRectT<int> rect, char inverted) override;
  bool IsPlastic() const override;

  MList<MSTMLItem> m_Items;  // owned, top to bottom

 protected:
  // The items prepared within size one under the other; returns the sum of their heights.
  int PrepareItems(MSTMLState& state, MVector2DT<int> size);
  // Paints the items from (left, y) down, each at its prepared height.
  void PaintItems(MSTMLState& state, int left, int right, int y, char inverted);
};

// One styled run of a paragraph.
class MSTMLWord {
 public:
  MSTMLWord() = default;
  MSTMLWord(const MSTMLWord& other);
  MSTMLWord& operator=(const MSTMLWord&) = delete;
  ~MSTMLWord();

  MSTMLObject* m_Object = nullptr;  // owned, may be null: shown in place of the one character
  MStringT<60> m_Text;              // " " for an object run
  MStdFont::Enum m_Font = MStdFont::Default;
  MStdColor::Enum m_StdColor = MStdColor::None;
  MColor m_Color{255, 255, 255, 0};  // explicit colour; alpha 0 none
  uint8_t m_Alpha = 255;
  bool m_Inverse = false;
};

// Runs laid out by the text layout engine.
class MSTMLParagraph : public MSTMLItem {
 public:
  // Layout flags: 1 centre, 2 right, both justify, 16 single line.
  enum : uint8_t { Centre = 1, Right = 2, Justify = 3, SingleLine = 16 };

  // The runs as one character sequence (an object run is one character).
  class MSTMLParagraphDataSource : public MRenderingSource {
   public:
    MSTMLParagraphDataSource(MSTMLState& state, MSTMLParagraph& paragraph);
    bool IsFinished() override;
    bool IsCharacter() override;
    MFont* GetNextCharacter(MChar* c) override;
    MVector2DT<int> GetNextObjectSize() override;
    void SeekToCharacter(int index) override;

    MSTMLState* m_State;          // borrowed
    MSTMLParagraph* m_Paragraph;  // borrowed
    int m_Position = 0;           // next character in the current run
    int m_Run = 0;
    MFont* m_FontPointer = nullptr;  // borrowed
    MColor m_ResolvedColor{255, 255, 255, 255};
    bool m_Inverse = false;

   private:
    void Resolve();
  };

  MSTMLParagraph() = default;
  MSTMLParagraph(const MSTMLParagraph& other);
  MSTMLParagraph& operator=(const MSTMLParagraph&) = delete;
  MSTMLItem* Duplicate() const override { return new MSTMLParagraph(*this); }
  int Prepare(MSTMLState& state, MVector2DT<int> size) override;
  int ComputeMinimalHeight(MSTMLState& state, int width, int& usedWidth) override;
  int ComputeTotallyMinimalWidth(MSTMLState& state) override;
  int ComputeTotallyMinimalHeight(MSTMLState& state) override;
  void Paint(MSTMLState& state, MRectT<int> rect, char inverted) override;
  bool IsPlastic() const override { return (m_Flags & SingleLine) == 0; }

  // singleline, then the fill attributes.
  void ProcessAttributes(MAttributeList& attributes) override;
  // Appends a run and returns it.
  MSTMLWord& AddRun();

  MList<MSTMLWord> m_Runs;  // owned, never empty once built
  uint8_t m_Flags = 0;

 private:
  MSet<char> Flags() const;
  int LineHeightOf(MSTMLState& state, const MSTMLWord& run) const;
  int FirstLineHeight(MSTMLState& state) const;
};

class MSTMLTableCell;

// Cells side by side.
class MSTMLTableRow : public MSTMLItem {
 public:
  MSTMLTableRow() = default;
  MSTMLTableRow(const MSTMLTableRow& other);
  MSTMLTableRow& operator=(const MSTMLTableRow&) = delete;
  MSTMLItem* Duplicate() const override { return new MSTMLTableRow(*this); }
  int Prepare(MSTMLState& state, MVector2DT<int> size) override;
  int ComputeMinimalHeight(MSTMLState& state, int width, int& usedWidth) override;
  int ComputeTotallyMinimalWidth(MSTMLState& state) override;
  int ComputeTotallyMinimalHeight(MSTMLState& state) override;
  void Paint(MSTMLState& state, MRectT<int> rect, char inverted) override;
  bool IsPlastic() const override;

  // height, padding, cellspaces, border, borderalpha; no fill.
  void ProcessAttributes(MAttributeList& attributes) override;
  // Sets the widths of the autosize, pixel and metric cells and returns their sum; shares
  // what 100 % leaves among the percentage cells without a value and writes it into them.
  int GetConstantWidthCellSum(MSTMLState& state);

  MList<MSTMLTableCell> m_Cells;  // owned, left to right
  MSTMLSize m_HeightSize;         // least height
  int16_t m_Padding = 0;
  uint8_t m_BorderAlpha = 255;
  int16_t m_Border = 0;
  int16_t m_CellSpaces = 0;

 private:
  int Inset(MSTMLState& state) const;
  // Gives the percentage cells their share of width (the row's whole width).
  void SetPercentageWidths(MSTMLState& state, int width, int constantSum);
  bool HasFixedHeight() const;
  int FixedHeight(MSTMLState& state) const;
};

// A container inside a row.
class MSTMLTableCell : public MSTMLContainer {
 public:
  MSTMLTableCell() { m_WidthSize.m_Kind = MSTMLSize::Percent; }
  MSTMLTableCell(const MSTMLTableCell& other) = default;
  MSTMLItem* Duplicate() const override { return new MSTMLTableCell(*this); }
  int Prepare(MSTMLState& state, MVector2DT<int> size) override;
  int ComputeMinimalHeight(MSTMLState& state, int width, int& usedWidth) override;
  int ComputeTotallyMinimalWidth(MSTMLState& state) override;
  int ComputeTotallyMinimalHeight(MSTMLState& state) override;
  void Paint(MSTMLState& state, MRectT<int> rect, char inverted) override;

  // width, valign, padding, autosize, border, borderalpha, then the fill attributes.
  void ProcessAttributes(MAttributeList& attributes) override;
  // CX(padding) + CX(border).
  int Inset(MSTMLState& state) const;

  int32_t m_CellWidth = 0;  // with the insets, set by the row
  MSTMLSize m_WidthSize;    // percent 0 by default
  int16_t m_Padding = 2;
  uint8_t m_BorderAlpha = 255;
  int16_t m_Border = 0;
  int m_VAlign = MSTMLVAlign::Top;
  bool m_Autosize = false;
};

// A non-text item: inline in a run or a block in a container.
class MSTMLObject : public MSTMLItem {
 public:
  int Prepare(MSTMLState& state, MVector2DT<int> size) override;
  int ComputeMinimalHeight(MSTMLState& state, int width, int& usedWidth) override;
  int ComputeTotallyMinimalWidth(MSTMLState& state) override;
  int ComputeTotallyMinimalHeight(MSTMLState& state) override;
  void Paint(MSTMLState& state, MRectT<int> rect, char inverted) override;
  // The size of the object's own content.
  virtual MVector2DT<int> GetObjectSize(MSTMLState&) { return {1, 1}; }
  // Draws the content into the rectangle Paint placed.
  virtual void PaintObject(MSTMLState&, MRectT<int>, char) {}
  // width, height, align, valign (no fill); the kinds add their own after these.
  void ProcessAttributes(MAttributeList& attributes) override;

  MSTMLSize m_WidthSize;
  MSTMLSize m_HeightSize;
  int m_Align = MSTMLAlign::Left;
  int m_VAlign = MSTMLVAlign::Center;
};

class MSTMLImage : public MSTMLObject {
 public:
  enum Source : int32_t { Table = 0, StdIcon = 1, StdBitmap = 2 };
  MSTMLItem* Duplicate() const override { return new MSTMLImage(*this); }
  MVector2DT<int> GetObjectSize(MSTMLState& state) override;
  void PaintObject(MSTMLState& state, MRectT<int> rect, char inverted) override;
  // id (four characters as the key), number (the key), icon or bitmap (a keyword).
  void ProcessAttributes(MAttributeList& attributes) override;

  int32_t m_Source = Table;
  int32_t m_Id = 0;

 private:
  // What the image shows: a bitmap, else a mask, else nothing.
  void Find(MSTMLState& state, MBitmap*& bitmap, MAlphaMask*& mask) const;
};

class MSTMLLine : public MSTMLObject {
 public:
  MSTMLLine() {
    m_WidthSize.m_Kind = MSTMLSize::Percent;
    m_WidthSize.m_Value = 100;
  }
  MSTMLItem* Duplicate() const override { return new MSTMLLine(*this); }
  MVector2DT<int> GetObjectSize(MSTMLState&) override { return {2 * m_HSpace + 1, 2 * m_VSpace + m_Size}; }
  void PaintObject(MSTMLState& state, MRectT<int> rect, char inverted) override;
  // size, color (a standard colour), alpha, hspace, vspace.
  void ProcessAttributes(MAttributeList& attributes) override;

  int32_t m_Size = 1;
  MStdColor::Enum m_Color = MStdColor::Shape;
  uint8_t m_Alpha = 200;
  int32_t m_HSpace = 6;
  int32_t m_VSpace = 6;
};

class MSTMLRectangle : public MSTMLObject {
 public:
  MSTMLItem* Duplicate() const override { return new MSTMLRectangle(*this); }
  void PaintObject(MSTMLState& state, MRectT<int> rect, char inverted) override;
  // color, bordercolor.
  void ProcessAttributes(MAttributeList& attributes) override;

  MColor m_Color{255, 0, 0, 255};
  MColor m_BorderColor{255, 255, 255, 0};
};

class MSTMLIndicator : public MSTMLObject {
 public:
  MSTMLItem* Duplicate() const override { return new MSTMLIndicator(*this); }
  void PaintObject(MSTMLState& state, MRectT<int> rect, char inverted) override;
  // color, bordercolor, value, min, max, middle.
  void ProcessAttributes(MAttributeList& attributes) override;

  MColor m_Color{255, 0, 0, 255};
  MColor m_BorderColor{0, 0, 0, 255};
  double m_Value = 0, m_Min = 0, m_Max = 1, m_Middle = 0;
};

// One entry of the image table.
struct MSTMLImageEntry {
  int32_t m_Key = -1;  // -1 free
  MBitmap* m_Bitmap = nullptr;  // borrowed
  MAlphaMask* m_Mask = nullptr;  // borrowed
};

class MSTML : public MSTMLContainer, public MMLParser<MAttribute, MAttributeList> {
 public:
  // Tags recorded under a name, replayed where the name is used as a tag.
  struct TagSet {
    struct Tag {
      MStringT<60> m_Name;           // as written
      MAttributeList m_Attributes;   // an own copy of the tag's attributes
      char m_Closing = 0;
    };
    MStringT<60> m_Name;
    MList<Tag> m_Tags;  // owned, in recorded order
    bool m_Replaying = false;
  };

  // Replays nested deeper than this are skipped.
  static constexpr int kMaxReplayDepth = 16;
  // Tags one Load replays at most; replaying stops there for the rest of the text.
  static constexpr int kReplayBudget = 100000;
  // Rows (tr, li) nested deeper than this are ignored with their cells.
  static constexpr int kMaxRowDepth = 8;

  // singleLine: new paragraphs start single-line.
  explicit MSTML(char singleLine = 0);
  // Duplicates the items and the image table; the building state starts afresh.
  MSTML(const MSTML& other);
  MSTML& operator=(const MSTML&) = delete;
  // Duplicates as a plain container.
  MSTMLItem* Duplicate() const override { return new MSTMLContainer(*this); }

  // Resets the building state: each stack to its bottom entry, no inversion, the text
  // itself as the current container, no open paragraph, row or tag set, left alignment,
  // and no tag sets. Keeps the items, the image table and m_SingleLine.
  void InitializeState();
  // Resets the state and reads the mark-up, appending items after those already held.
  // Throws the parser's MException for malformed mark-up; the items built before the error
  // stay.
  void Load(const MStringT<60>& text);
  // The mark-up of a menu row: a full-height one-row table whose first cell, as wide as the
  // style's largest standard icon, holds the icon (none for -1) and whose second holds the
  // caption, escaped for XML and after "<b>" when bold. The two-text form puts the caption
  // in bold and the second text, taken as mark-up, half-transparent on a paragraph below.
  static MStringT<60> GetMenuSTML(const MStringT<60>& caption, MStdIcon::Enum icon, char bold);
  static MStringT<60> GetMenuSTML(const MStringT<60>& caption, const MStringT<60>& secondText, MStdIcon::Enum icon,
                                  char bold);
  // Prepares and paints the items into rect; font -1 is "normal"; a colour of alpha 0 is
  // the drawer's "text".
  void Paint(MDrawer& drawer, MRectT<int> rect, char invert, MStdFont::Enum font, MColor color);
  using MSTMLContainer::Paint;
  // The narrowest width at which the laid-out items fit height.
  int GetWidth(MDrawer& drawer, int height, MStdFont::Enum font);
  // The measuring state for drawer and font (-1 is "normal"), coloured in "text".
  MSTMLState MakeState(MDrawer& drawer, MStdFont::Enum font);
  // The table entry of key, or null. Nothing in the framework fills the table: images
  // named by id or number show nothing.
  const MSTMLImageEntry* FindImage(int32_t key) const;

  // One tag of the parser; never stops the parse.
  bool ProcessTag(MStringT<60> name, MAttributeList& attributes, char closing) override;
  // Text between tags, appended to the current run; dropped where text has no place.
  bool ProcessText(MStringT<60> text) override;

  // A new paragraph in the current container (nothing without one) with the current
  // alignment and one empty run in the current style; it becomes the current paragraph.
  void CreateParagraph();
  // Restyles the current run: opens a paragraph when none is current, appends a run when
  // the last one holds text, and gives the last run the tops of the stacks.
  void CreateParagraphWord();
  // object (taken over) as one character of the current paragraph, in a run of its own;
  // deleted when there is no current container.
  void CreateParagraphWord(MSTMLObject* object);

  char m_SingleLine = 0;  // new paragraphs start single-line
  MSTMLImageEntry m_Images[64];

  // The building state; read only while loading.
  MStaticList<MStdFont::Enum> m_FontStack;
  MStaticList<MStdColor::Enum> m_StdColorStack;
  MStaticList<MColor> m_ColorStack;  // parallel to m_StdColorStack; alpha 0 none
  MStaticList<uint8_t> m_AlphaStack;
  int32_t m_InverseDepth = 0;                       // ci nesting; inverse above 0
  MSTMLContainer* m_CurrentContainer = nullptr;     // borrowed; null inside a row outside cells
  MSTMLParagraph* m_CurrentParagraph = nullptr;     // borrowed; null: text opens a paragraph
  MPointerList<MSTMLTableRow> m_RowStack;           // borrowed: open rows, innermost last
  uint8_t m_HorizontalLayout = 0;                   // 0 left, 1 centre, 2 right, 3 justify
  MList<TagSet> m_TagSets;                          // owned, in definition order
  TagSet* m_DefinedTagSet = nullptr;                // borrowed: the set being recorded

 private:
  void ProcessParagraph(MAttributeList& attributes, char closing);
  void ProcessTextStyle(MStdFont::Enum font, char closing);
  void ProcessTextColor(MStdColor::Enum color, char closing, MColor explicitColor);
  void ProcessTextAlpha(MAttributeList& attributes, char closing);
  void ProcessTextHorizontalLayout(MSet<char> layout, MAttributeList& attributes, char closing);
  void ProcessHeader(MStdFont::Enum font, MAttributeList& attributes, char closing);
  void ProcessTableRow(MAttributeList& attributes, char closing);
  void ProcessTableCell(MAttributeList& attributes, char closing);
  void ProcessBullet(MAttributeList& attributes, char closing);
  // A block object (taken over) appended to the current container; deleted without one.
  void AddBlockObject(MSTMLObject* object, MAttributeList& attributes);
  // Appends a row to the current container and opens it; null where no row has a place.
  MSTMLTableRow* OpenRow();
  void CloseRow();
  // Replays the sets of name: their tags, or for a closing tag their opening tags closed
  // in reverse order.
  void ReplayTagSets(const MStringT<60>& name, char closing);
  // The style of the current stack tops given to run.
  void ApplyStyle(MSTMLWord& run) const;

  int m_ReplayDepth = 0;
  int m_ReplayBudget = kReplayBudget;
};
