#pragma once
// What a framework view asks of the platform view behind it and of that view's window.
// The back end that makes a view supplies one surface per view and keeps it as long as
// the view.
//
// Threads: [main-thread].
#include "platform/appkit/Cursor.h"

namespace appkit {

class ViewSurface {
 public:
  virtual ~ViewSurface() = default;
  // The view's window sends keys to the view, starts with it as the key view and
  // delivers pointer moves. Only called while the view is in a window.
  virtual void BecomeFirstResponder() = 0;
  // The window forgets the view's cursor rectangles and asks the view for them again.
  virtual void InvalidateCursorRects() = 0;
  // While the window asks: the pointer shows cursor over the view's whole bounds.
  virtual void AddCursorRect(const Cursor* cursor) = 0;
  // The cursor shown now, wherever the pointer is.
  virtual void SetCursor(const Cursor* cursor) = 0;
};

}  // namespace appkit
