#pragma once
// MStdCursor: the standard pointer shapes a control can ask for. The names are part of the
// GUI definition files: never change one.
//
// Threads: constant.
#include <cstdint>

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
// The names of the first 14 values, index = value.
constexpr int NamedCount = 14;
inline constexpr const char* Names[NamedCount] = {"arrow", "wait",      "cross", "ibeam",  "link",
                                                  "no",    "pen",       "eraser", "selection", "move",
                                                  "size",  "arrowud",   "arrowlr", "hollow"};
}  // namespace MStdCursor
