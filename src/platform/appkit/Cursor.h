#pragma once
// Platform cursors: the shapes the platform offers by name. A cursor is shown by handing
// its pointer to the back end; the standard ones live as long as the process.
//
// Threads: [main-thread].

namespace appkit {

enum class StandardCursor { kArrow, kCrosshair, kIBeam, kPointingHand, kClosedHand, kResizeLeftRight, kResizeUpDown };

struct Cursor {
  StandardCursor shape = StandardCursor::kArrow;
};

// The process-wide cursor of a standard shape; never null, never freed.
const Cursor* GetStandardCursor(StandardCursor shape);

}  // namespace appkit
