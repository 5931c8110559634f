#include "platform/appkit/Cursor.h"

namespace appkit {

const Cursor* GetStandardCursor(StandardCursor shape) {
  static const Cursor cursors[] = {{StandardCursor::kArrow},        {StandardCursor::kCrosshair},
                                   {StandardCursor::kIBeam},        {StandardCursor::kPointingHand},
                                   {StandardCursor::kClosedHand},   {StandardCursor::kResizeLeftRight},
                                   {StandardCursor::kResizeUpDown}};
  return &cursors[static_cast<int>(shape)];
}

}  // namespace appkit
