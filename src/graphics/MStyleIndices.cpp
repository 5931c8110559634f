/*
 * Turns the names used for style colours, fonts, bitmaps, icons, metrics and colour operations
 * into indices, and holds the name tables behind most of them. A name's position in its table is
 * its index, so the order of a table is part of its meaning and parallel tables must keep step.
 * Parsing does not report an unknown name here: the functions that hold their own resolver replace
 * a negative result with a fixed index. Those resolvers are function statics, built on the first
 * call and kept for later ones.
 */
#include "graphics/MStyleIndices.h"

#include "kernel/MKeywordResolver.h"
#include "kernel/MKeywordTables.h"

namespace {
template <int N>
int Resolve(MKeywordResolver<N, 2, int>& resolver, const MStringT<60>& text) {
  // A negative value means that no name matched. It becomes 0, the first name of the table, so a
  // caller cannot tell an unknown text from that name.
  const int value = resolver.Get(text);
  return value < 0 ? 0 : value;
}
}  // namespace

// Reordering these names changes what ParseString returns for them. The language rejects more than
// Count entries but fills missing ones with null pointers, so a name and Count have to be added
// together.
const char* const MStdColor::Names[Count] = {"text", "shape", "red", "green", "blue"};

int MStdColor::ParseString(const MStringT<60>& text) { return MParseKeyword<Names, Fallback>(text); }

int MStdFont::ParseString(const MStringT<60>& text) { return MKeywords::MStdFont::ParseString(text); }

const char* const MStdBitmap::Names[Count] = {"yes", "no", "notice", "question", "exclamation"};

// A text that matches no name comes out as index 0, the same as "yes".
int MStdBitmap::ParseString(const MStringT<60>& text) {
  static MKeywordResolver<Count, 2, int> resolver(Names);
  return Resolve(resolver, text);
}

// Positions follow no strict pattern: "left" comes before "right", but "righttriangle" (8) before
// "lefttriangle" (9). Look an index up here instead of deriving it from a neighbouring pair.
const char* const MStdIcon::Names[Count] = {
    "left", "right", "up", "down", "leftthin", "rightthin", "upthin", "downthin", "righttriangle", "lefttriangle",
    "uptriangle", "downtriangle", "add", "delete", "duplicate", "report", "list", "eye", "rotate-left",
    "rotate-right", "reorder", "sort", "sortdown", "minus", "mul", "div", "close", "maximize", "unmaximize",
    "minimize", "help", "collapse", "collapseh", "fullscreen", "showpopup", "load", "save", "saveas", "download",
    "upload", "export", "import", "directory", "directoryup", "drive", "ok", "cancel", "enable", "pencil",
    "selector", "eraser", "hand", "aim", "arrow", "undo", "redo", "snaphorizontal", "snapvertical", "grid",
    "fadeout", "fadein", "lock", "unlock", "clipboardcopy", "clipboardpaste", "play", "mute", "pause", "record",
    "start", "stop", "repeat", "rewindleft", "rewindright", "nextsong", "prevsong", "input", "sidechain",
    "output", "invertphase", "panic", "sound", "zoomin", "zoomout", "zoomdefault", "parallel", "serial", "swap",
    "feedback", "bullet1", "bullet2", "bullet3", "checkboxoff", "checkboxon", "checkboxgrayed", "www", "mail",
    "message", "phone", "video", "audio", "midi", "facebook", "twitter", "youtube", "thumbup", "thumbdown",
    "starfull", "starempty", "heartfull", "heartempty", "presets", "randomize", "process", "settings", "menu",
    "reset", "meters", "metervu", "analyse", "normalize", "search", "dragndrop", "keyboard", "tap", "eq",
    "graph", "clock", "layout", "morphing", "network", "link", "bypass", "user", "signal", "pin", "bell",
    "stepsequencer", "controlitem"};

int MStdIcon::ParseString(const MStringT<60>& text) {
  // The resolver is sized by ParsedCount, a constant apart from the Count that sizes Names, so
  // both need a look when the table grows.
  static MKeywordResolver<ParsedCount, 2, int> resolver(Names);
  return Resolve(resolver, text);
}

// Names, Defaults and ConvertStandard are parallel: index 18 is "MaxStdIconSizeX" with default 16
// and conversion 1, index 19 "MaxStdIconSizeY" with 16 and 2. An entry inserted in one table but
// not in the others shifts the meaning of those after it.
const char* const MStyleMetrics::Names[Count] = {
    "XSpaceInMContent", "YSpaceInMContent", "XBorderInMContent", "YBorderInMContent", "DefLayoutSpace",
    "DefGridLayoutSpace", "ScrollerLayoutSpace", "LabelSpace", "DefaultListBoxItemHeight",
    "ListBoxItemCheckBoxSize", "DefaultTreeItemHeight", "TreeItemCheckBoxSize", "TabSetLeftSize",
    "TabSetRightSize", "TabSetOverlapSize", "MenuBarLeftSize", "MenuBarRightSize", "MenuBarOverlapSize",
    "MaxStdIconSizeX", "MaxStdIconSizeY", "MaxStdBitmapSizeX", "MaxStdBitmapSizeY", "HSplitterSize",
    "VSplitterSize", "WindowBorderSizeX", "WindowBorderSizeY", "NoColor2ForTextAndShapes",
    "AutoColorInvertLimit", "AutoColorInvertPhysical", "BarMeterLineSize", "BarMeterAlpha",
    "BarMeterBackgroundAlpha", "BarMeterColorize", "BarMeterMinLightness", "SelectorGradient", "SelectorAlpha",
    "ValueButtonAlpha", "ValueButtonColorize", "GraphGridAlpha", "GraphGridSmallAlpha", "GraphUnitsAlpha",
    "PointGraphAlpha", "PointGraphAxisAlpha", "UnitAlphaValueButton", "UnitAlphaSwitcher", "UnitAlphaTracker",
    "UnitAlphaProgressBar", "UnitColorizeValueButton", "UnitColorizeSwitcher", "UnitColorizeTracker"};

// Values missing at the end would silently become 0, which is also a genuine default here, so a
// short list does not show up by itself.
const int MStyleMetrics::Defaults[Count] = {
    4, 2, 2, 0, 1, 8, 1, 0, 14, 8, 14, 8, 12, 12, 0, 4, 4,
    0, 16, 16, 48, 48, 6, 6, 3, 3, 255, 128, 255, 0, 0, 0, 0, 32,
    40, 200, 50, 0, 70, 35, 140, 230, 25, 255, 255, 255, 255, 0, 0, 0};

// The window border's height converts horizontally too: both sides of a frame scale alike.
const unsigned char MStyleMetrics::ConvertStandard[Count] = {1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                             0, 1, 2, 1, 2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

int MStyleMetrics::ParseString(const MStringT<60>& text) { return MParseKeyword<Names>(text); }

// The extra null pointer ends the list for code that walks it without a count; ParseString's
// resolver is sized by Count, which leaves it out.
const char* const MColorOp::Names[Count + 1] = {
    "None", "AlphaBlend", "Combine", "Modulate", "Screen", "ModulateScreen", "ScreenModulate", "Color",
    "ColorWithSaturation", "ColorMulSaturation", "CopyS", "CopyV", "Copy", "Overlay", "Invert", "Add", "Subtract",
    "Average", "Min", "Max", "Lighten", "Darken", "Difference", "IncContrast", "DecContrast", "LightenByContrast",
    "DarkenByContrast", nullptr};

MColorOp::Enum MColorOp::ParseString(const MStringT<60>& text) {
  static MKeywordResolver<Count, 2, int> resolver(Names);
  const int value = resolver.Get(text);
  // Does not go through Resolve, because an unknown name has to become AlphaBlend here and not
  // index 0, which is "None".
  return value < 0 ? AlphaBlend : static_cast<Enum>(value);
}
