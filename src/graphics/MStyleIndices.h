#pragma once
// The standard indices through which controls ask a drawer for the style's resources:
// colours, fonts, icons, bitmaps and metrics. A content or a control stores these indices
// instead of resolved values, so the style and the control's state decide what is drawn.
//
// The name tables are part of the GUI definition files: never change a name, only append.
// Parsers never fail: an empty or unknown name gives the table's fallback, value 0 unless
// noted.
//
// Threads: constant; any thread may call the parsers.
#include <cstdint>

#include "kernel/MSet.h"
#include "kernel/MString.h"

namespace MStdColor {
// Colour indices; further entries come with the styles.
enum Enum : int { None = -1, Text = 0, Shape = 1, Red = 2, Green = 3, Blue = 4 };
constexpr int Count = 5;
// "shape": a line drawn in a colour a definition misspelt stays visible.
constexpr int Fallback = Shape;
extern const char* const Names[Count];
int ParseString(const MStringT<60>& text);
}  // namespace MStdColor

namespace MStdFont {
// -1 asks for the drawer's default font (a control's own font).
enum Enum : int { Default = -1, Normal = 0, Bold, Italic, Small, Large1, Large2, Large3, Large4 };
int ParseString(const MStringT<60>& text);
}  // namespace MStdFont

namespace MStdBitmap {
enum Enum : int { Yes = 0, No, Notice, Question, Exclamation };
constexpr int Count = 5;
extern const char* const Names[Count];
int ParseString(const MStringT<60>& text);
}  // namespace MStdBitmap

namespace MStdIcon {
enum Enum : int { Left = 0 };
// 139 names, index = value; the name parser knows the first 138 ("controlitem" is only
// ever set in code).
constexpr int Count = 139;
constexpr int ParsedCount = 138;
extern const char* const Names[Count];
int ParseString(const MStringT<60>& text);
}  // namespace MStdIcon

namespace MStyleMetrics {
// The sizes, alphas and switches a style answers through GetMetrics; the styled-text
// mark-up names them for sizes given as a style metric.
enum Enum : int {
  XSpaceInMContent = 0,
  YSpaceInMContent = 1,
  XBorderInMContent = 2,
  YBorderInMContent = 3,
  DefLayoutSpace = 4,
  DefGridLayoutSpace = 5,
  ScrollerLayoutSpace = 6,
  LabelSpace = 7,
  DefaultListBoxItemHeight = 8,
  ListBoxItemCheckBoxSize = 9,
  DefaultTreeItemHeight = 10,
  TreeItemCheckBoxSize = 11,
  TabSetLeftSize = 12,
  TabSetRightSize = 13,
  TabSetOverlapSize = 14,
  MenuBarLeftSize = 15,
  MenuBarRightSize = 16,
  MenuBarOverlapSize = 17,
  MaxStdIconSizeX = 18,
  MaxStdIconSizeY = 19,
  MaxStdBitmapSizeX = 20,
  MaxStdBitmapSizeY = 21,
  HSplitterSize = 22,
  VSplitterSize = 23,
  WindowBorderSizeX = 24,
  WindowBorderSizeY = 25,
  NoColor2ForTextAndShapes = 26,
  AutoColorInvertLimit = 27,
  AutoColorInvertPhysical = 28,
  BarMeterLineSize = 29,
  BarMeterAlpha = 30,
  BarMeterBackgroundAlpha = 31,
  BarMeterColorize = 32,
  BarMeterMinLightness = 33,
  SelectorGradient = 34,
  SelectorAlpha = 35,
  ValueButtonAlpha = 36,
  ValueButtonColorize = 37,
  GraphGridAlpha = 38,
  GraphGridSmallAlpha = 39,
  GraphUnitsAlpha = 40,
  PointGraphAlpha = 41,
  PointGraphAxisAlpha = 42,
  UnitAlphaValueButton = 43,
  UnitAlphaSwitcher = 44,
  UnitAlphaTracker = 45,
  UnitAlphaProgressBar = 46,
  UnitColorizeValueButton = 47,
  UnitColorizeSwitcher = 48,
  UnitColorizeTracker = 49
};
constexpr int Count = 50;
extern const char* const Names[Count];
// The value of each metric a style definition leaves out, and how a style scales the value
// it reads: 0 not at all, 1 by its horizontal, 2 by its vertical standard-unit conversion.
extern const int Defaults[Count];
extern const unsigned char ConvertStandard[Count];
int ParseString(const MStringT<60>& text);
}  // namespace MStyleMetrics

namespace MControlState {
// The state a control is painted in (one byte of state bits, read by the style).
using Set = MSet<unsigned char>;
}  // namespace MControlState

// The state of a list, tree or menu row: bits 0 and 1 the check state (0, 1, 2), bit 2
// enabled, bit 3 selected, bit 4 the row's own state (open, for tree items), bit 5 has a
// check box.
namespace MListItemState {
using Set = MSet<unsigned char>;
}  // namespace MListItemState

namespace MOrientation {
// The direction of a two-colour gradient: the first colour at the left (1) or at the top
// (2); a gradient treats every value but 1 as top to bottom.
enum Enum : int { Horizontal = 1, Vertical = 2 };
// A set of directions: the values above as bits (1 horizontal, 2 vertical).
using Set = int;
}  // namespace MOrientation

namespace MBitmapFill {
// How a nine-slice blit fills a band or the centre (MDrawer::StretchBltWithCorners takes
// the value as its layout bits); stored by the names of MKeywords::MBitmapFill.
enum Enum : uint8_t { Stretch = 0, HPattern = 1, VPattern = 2, Pattern = 3, Disabled = 4 };
}  // namespace MBitmapFill

namespace MColorOp {
// How a drawn colour combines with the surface under it; Names[value], then a null entry.
enum Enum : int {
  None = 0, AlphaBlend, Combine, Modulate, Screen, ModulateScreen, ScreenModulate, Color, ColorWithSaturation,
  ColorMulSaturation, CopyS, CopyV, Copy, Overlay, Invert, Add, Subtract, Average, Min, Max, Lighten, Darken,
  Difference, IncContrast, DecContrast, LightenByContrast, DarkenByContrast
};
constexpr int Count = 27;
extern const char* const Names[Count + 1];
// The operation a style definition's word names (the whole word, case ignored); AlphaBlend
// for any other word.
Enum ParseString(const MStringT<60>& text);
}  // namespace MColorOp
