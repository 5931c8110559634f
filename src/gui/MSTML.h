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
// What the mark-up reads so far: paragraphs of plain text ("<p>" and "<br>" start a new
// paragraph, line feeds inside a paragraph break lines); other tags are read and ignored.
//
// Outside text: Load turns malformed mark-up into the parser's MException. Sizes from
// mark-up are computed in 64 bits and clamped to the int32 range.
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

  MColor m_Color{255, 0, 0, 255};
  MColor m_BorderColor{255, 255, 255, 0};
};

class MSTMLIndicator : public MSTMLObject {
 public:
  MSTMLItem* Duplicate() const override { return new MSTMLIndicator(*this); }
  void PaintObject(MSTMLState& state, MRectT<int> rect, char inverted) override;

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
  explicit MSTML(char singleLine = 0) : m_SingleLine(singleLine) {}
  // Duplicates the items.
  MSTML(const MSTML& other);
  MSTML& operator=(const MSTML&) = delete;
  // Duplicates as a plain container.
  MSTMLItem* Duplicate() const override { return new MSTMLContainer(*this); }

  // Resets the parsing state.
  void InitializeState();
  // Resets the state and reads the mark-up, appending items. Throws MException for
  // malformed mark-up.
  void Load(const MStringT<60>& text);
  // Prepares and paints the items into rect; font -1 is "normal"; a colour of alpha 0 is
  // the drawer's "text".
  void Paint(MDrawer& drawer, MRectT<int> rect, char invert, MStdFont::Enum font, MColor color);
  using MSTMLContainer::Paint;
  // The narrowest width at which the laid-out items fit height.
  int GetWidth(MDrawer& drawer, int height, MStdFont::Enum font);
  // The measuring state for drawer and font (-1 is "normal"), coloured in "text".
  MSTMLState MakeState(MDrawer& drawer, MStdFont::Enum font);
  // The table entry of key, or null.
  const MSTMLImageEntry* FindImage(int32_t key) const;

  bool ProcessTag(MStringT<60> name, MAttributeList& attributes, char closing) override;
  bool ProcessText(MStringT<60> text) override;

  char m_SingleLine = 0;
  MSTMLImageEntry m_Images[64];

 private:
  MSTMLParagraph& CurrentParagraph();
  MSTMLParagraph* m_CurrentParagraph = nullptr;  // borrowed: the open paragraph
};
