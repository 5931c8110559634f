#include "platform/appkit/Cursor.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace appkit {

namespace {

int g_ImageCursors = 0;
// Never destroyed: a cursor may be released while the process ends.
std::vector<std::pair<CursorReleaseObserver, void*>>& Observers() {
  static auto* observers = new std::vector<std::pair<CursorReleaseObserver, void*>>;
  return *observers;
}

Cursor Standard(StandardCursor shape, const char* name) {
  Cursor cursor;
  cursor.shape = shape;
  cursor.name = name;
  return cursor;
}

}  // namespace

const Cursor* GetStandardCursor(StandardCursor shape) {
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
  cursor->pixels.assign(rgba, rgba + static_cast<size_t>(pixelWidth) * static_cast<size_t>(pixelHeight) * 4);
  ++g_ImageCursors;
  return cursor;
}

void ReleaseCursor(Cursor* cursor) {
  // Standard cursors belong to the process.
  if (!cursor || !cursor->image) return;
  --g_ImageCursors;
  const auto observers = Observers();
  for (const auto& [observer, context] : observers) observer(context, cursor);
  delete cursor;
}

int GetImageCursorCount() { return g_ImageCursors; }

void AddCursorReleaseObserver(CursorReleaseObserver observer, void* context) {
  Observers().emplace_back(observer, context);
}

void RemoveCursorReleaseObserver(CursorReleaseObserver observer, void* context) {
  auto& observers = Observers();
  observers.erase(std::remove(observers.begin(), observers.end(), std::make_pair(observer, context)), observers.end());
}

}  // namespace appkit
