#pragma once
// MNativeCursor: the platform cursor made from a framework cursor's image. It lives in
// the framework cursor's tag set under kTag as an owned object, so it is made the first
// time the cursor is shown and goes with the cursor (or when the cursor is cleared).
//
// The image of w x h pixels at density d (pixels per point) becomes a cursor of
// (w / d) x (h / d) points with the hot spot (x / d, y / d), all integer divisions. A
// palettised image shows its palette's colours. When the cursor cannot be made (no image,
// an empty one, a density below 1, or a size below one point) the platform cursor is null
// and the window system shows the standard cursor instead.
//
// Threads: [main-thread].
#include <cstdint>

#include "kernel/MEvent.h"
#include "platform/appkit/Cursor.h"

class MCursor;

class MNativeCursor : public MTaggedObject {
 public:
  // The bytes "W3CD" in memory order.
  static constexpr int32_t kTag = 0x44433357;

  explicit MNativeCursor(MCursor& cursor);
  ~MNativeCursor() override;
  MNativeCursor(const MNativeCursor&) = delete;
  MNativeCursor& operator=(const MNativeCursor&) = delete;

  // Borrowed: the platform cursor, null when it could not be made.
  const appkit::Cursor* GetPlatformCursor() const { return m_Cursor; }

  // The cursor's platform cursor, made and kept in its tag set on first use (null when
  // it cannot be made, or when every tag slot is taken).
  static const appkit::Cursor* Get(MCursor& cursor);

 private:
  appkit::Cursor* m_Cursor = nullptr;  // owned
};

// The platform cursor under the name its callers know.
using MCocoaCursor = MNativeCursor;
