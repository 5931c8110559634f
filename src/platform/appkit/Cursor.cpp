/*
 * Hands out shared standard cursors from a static table and heap-allocated image cursors that the
 * caller releases. The image flag tells the two apart, so ReleaseCursor accepts either. Releasing
 * an image cursor lowers the live count, tells the registered observers while the cursor is still
 * intact, and then deletes it. The count and the observer list are plain globals without locking.
 */
#include "platform/appkit/Cursor.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace appkit {

namespace {

int g_ImageCursors = 0;
using ObserverList = std::vector<std::pair<CursorReleaseObserver, void*>>;
// A plain pointer, valid before any static constructor and after every static destructor:
// a cursor may be released while the process ends (or the library is unloaded), after the
// list went with the statics; then nobody is told. The list itself goes with the statics,
// so unloading the library leaves nothing behind.
ObserverList* g_Observers = nullptr;
struct ObserverListRelease {
  ~ObserverListRelease() { delete std::exchange(g_Observers, nullptr); }
} g_ObserverListRelease;
// Makes the list on first use; release and removal test g_Observers directly and so never create
// one.
ObserverList& Observers() {
  if (!g_Observers) g_Observers = new ObserverList;
  return *g_Observers;
}

Cursor Standard(StandardCursor shape, const char* name) {
  Cursor cursor;
  cursor.shape = shape;
  cursor.name = name;
  return cursor;
}

}  // namespace

const Cursor* GetStandardCursor(StandardCursor shape) {
  // The entries must follow the order of StandardCursor, whose value is the index: kIBeam is 2 and
  // picks the third one.
  static const Cursor cursors[] = {Standard(StandardCursor::kArrow, "arrowCursor"),
                                   Standard(StandardCursor::kCrosshair, "crosshairCursor"),
                                   Standard(StandardCursor::kIBeam, "IBeamCursor"),
                                   Standard(StandardCursor::kPointingHand, "pointingHandCursor"),
                                   Standard(StandardCursor::kClosedHand, "closedHandCursor"),
                                   Standard(StandardCursor::kResizeLeftRight, "resizeLeftRightCursor"),
                                   Standard(StandardCursor::kResizeUpDown, "resizeUpDownCursor")};
  return &cursors[static_cast<int>(shape)];
}

const Cursor* GetCursorOfKind(int kind) {
  using S = StandardCursor;
  // Indexed by kind; 10 and 12 yield the same pointer.
  static const S shapes[16] = {S::kArrow,        S::kArrow,        S::kCrosshair,       S::kIBeam,
                               S::kPointingHand, S::kClosedHand,   S::kArrow,           S::kArrow,
                               S::kArrow,        S::kArrow,        S::kResizeLeftRight, S::kResizeUpDown,
                               S::kResizeLeftRight, S::kArrow,     S::kArrow,           S::kArrow};
  if (kind < 0 || kind > 15) return nullptr;
  return GetStandardCursor(shapes[kind]);
}

Cursor* NewImageCursor(const uint8_t* rgba, int pixelWidth, int pixelHeight, int width, int height, int hotX,
                       int hotY) {
  if (!rgba || pixelWidth < 1 || pixelHeight < 1 || width < 1 || height < 1) return nullptr;
  Cursor* cursor = new Cursor;
  cursor->image = true;
  cursor->width = width;
  cursor->height = height;
  cursor->hotX = hotX;
  cursor->hotY = hotY;
  cursor->pixelWidth = pixelWidth;
  cursor->pixelHeight = pixelHeight;
  // Widened before multiplying, because 32768 x 32768 pixels at 4 bytes come to 2^32, too much for
  // a 32-bit int.
  cursor->pixels.assign(rgba, rgba + static_cast<size_t>(pixelWidth) * static_cast<size_t>(pixelHeight) * 4);
  ++g_ImageCursors;
  return cursor;
}

void ReleaseCursor(Cursor* cursor) {
  // Standard cursors belong to the process.
  if (!cursor || !cursor->image) return;
  --g_ImageCursors;
  if (g_Observers) {
    // The loop runs over a copy, so an observer may add or remove observers while it is called;
    // one removed meanwhile is still told this time.
    const ObserverList observers = *g_Observers;
    for (const auto& [observer, context] : observers) observer(context, cursor);
  }
  delete cursor;
}

int GetImageCursorCount() { return g_ImageCursors; }

void AddCursorReleaseObserver(CursorReleaseObserver observer, void* context) {
  Observers().emplace_back(observer, context);
}

void RemoveCursorReleaseObserver(CursorReleaseObserver observer, void* context) {
  if (!g_Observers) return;
  ObserverList& observers = *g_Observers;
  // Removes every entry equal in both function and context, so a pair added twice is gone after
  // one call.
  observers.erase(std::remove(observers.begin(), observers.end(), std::make_pair(observer, context)), observers.end());
}

}  // namespace appkit
