#pragma once
// MPointerPin: holds the pointer in place during an endless drag. The first Hold keeps the
// pointer's place (global display coordinates) as the anchor and hides the cursor; every
// Hold after the pointer moved puts it back on the anchor and drops the pointer moves
// still queued, so the drag measures every move from the same place while the hidden
// pointer stays still. Release ends the pinning and shows the cursor again. The platform
// side is the window system's: where the pointer is, hiding, warping, the queue.
//
// Threads: [main-thread].
#include "platform/appkit/HeadlessWindowServer.h"

class MWindowSystemNative;

class MPointerPin {
 public:
  // True when the pointer was put back on the anchor; false when it already was there or
  // the warp failed (the anchor then stays).
  bool Hold(MWindowSystemNative& system);
  // Without pinning nothing happens.
  void Release(MWindowSystemNative& system);

  bool IsPinned() const { return m_Pinned; }
  // (0, 0) while not pinned.
  appkit::Point GetAnchor() const { return m_Anchor; }

 private:
  appkit::Point m_Anchor;
  bool m_Pinned = false;
};
