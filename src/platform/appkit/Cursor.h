#pragma once
// Platform cursors: the shapes the platform offers by name, and cursors made from an
// image. A cursor is shown by handing its pointer to the back end; the standard ones live
// as long as the process, an image cursor until ReleaseCursor.
//
// Threads: [main-thread].
#include <cstdint>
#include <vector>

namespace appkit {

enum class StandardCursor { kArrow, kCrosshair, kIBeam, kPointingHand, kClosedHand, kResizeLeftRight, kResizeUpDown };

struct Cursor {
  StandardCursor shape = StandardCursor::kArrow;
  // The platform's name of a standard cursor ("arrowCursor", ...); null for an image.
  const char* name = nullptr;
  // An image cursor: its size and hot spot in points, and its pixels (pixelWidth x
  // pixelHeight, bytes R, G, B, A, not premultiplied, rows from the top), a copy of the
  // image it was made from.
  bool image = false;
  int width = 0, height = 0;
  int hotX = 0, hotY = 0;
  int pixelWidth = 0, pixelHeight = 0;
  std::vector<uint8_t> pixels;
};

// The process-wide cursor of a standard shape; never null, never freed.
const Cursor* GetStandardCursor(StandardCursor shape);

// The framework's standard cursor kinds (0 to 15) as the platform shows them: 0, 1 and 6
// to 9, 13 to 15 the arrow, 2 the crosshair, 3 the I-beam, 4 the pointing hand, 5 the
// closed hand, 10 and 12 the left-right resize cursor, 11 the up-down one. Null for any
// other kind.
const Cursor* GetCursorOfKind(int kind);

// A cursor showing rgba (pixelWidth x pixelHeight pixels, 4 bytes each, copied) at
// width x height points with the hot spot (hotX, hotY) in points; null when it cannot be
// made (no pixels, or a side of the image or of its size in points below 1). The caller
// releases it with ReleaseCursor.
Cursor* NewImageCursor(const uint8_t* rgba, int pixelWidth, int pixelHeight, int width, int height, int hotX,
                       int hotY);
// Frees an image cursor (null or a standard cursor: nothing).
void ReleaseCursor(Cursor* cursor);
// How many image cursors are made and not released yet.
int GetImageCursorCount();

// Told just before an image cursor is freed (a back end drops what it made for it).
using CursorReleaseObserver = void (*)(void* context, const Cursor* cursor);
void AddCursorReleaseObserver(CursorReleaseObserver observer, void* context);
void RemoveCursorReleaseObserver(CursorReleaseObserver observer, void* context);

}  // namespace appkit
