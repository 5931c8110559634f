#pragma once
// MStdCursor: the standard pointer shapes a control can ask for. The names are part of the
// GUI definition files: never change one.
//
// Threads: constant.
#include <cstdint>

#include "kernel/MString.h"

namespace MStdCursor {
enum Enum : int32_t {
  Arrow = 0,
  Wait = 1,
  Cross = 2,
  IBeam = 3,
  Link = 4,
  No = 5,
  Pen = 6,
  Eraser = 7,
  Selection = 8,
  Move = 9,
  Size = 10,
  ArrowUD = 11,
  ArrowLR = 12,
  Hollow = 13,
  // While a drag and drop goes on: a drop is possible (14), refused (15).
  DropAccepted = 14,
  DropRefused = 15,
};
constexpr int Count = 16;
// The keywords, index = value. The two drag-and-drop cursors are only ever set in code
// and have no keyword, but the table still has an entry for every value: the resolver's
// build reads the text of each of its Count entries, and a value's text is Names[value],
// so a table of only the 14 named cursors would be read past its end. Their entries are
// empty texts, which no lookup reaches (ParseString never looks an empty text up) and
// which a value shows as "".
inline constexpr const char* Names[Count] = {
    "arrow", "wait", "cross", "ibeam", "link", "no", "pen", "eraser", "selection", "move", "size", "arrowud",
    "arrowlr", "hollow", "", ""};
// Arrow (0) for an empty or unknown text.
int ParseString(const MStringT<60>& text);
}  // namespace MStdCursor
