#pragma once
// MCursor: a pointer image a style offers: the image, its hot spot in image pixels and
// eight tag slots in which window systems keep what they made of it (kind-2 slots are
// owned and go with the cursor). A cursor without an image stands for a standard shape:
// the window system shows the standard cursor it is asked for alongside.
//
// Threads: [main-thread].
#include <cstdint>

#include "kernel/MEvent.h"
#include "kernel/MVector2D.h"

class MBitmap;

class MCursor {
 public:
  MCursor() = default;
  // Takes image (owned; null: none) with its hot spot in image pixels.
  MCursor(MBitmap* image, MVector2DT<int16_t> hotSpot) : m_Image(image), m_HotSpot(hotSpot) {}
  MCursor(const MCursor&) = delete;
  MCursor& operator=(const MCursor&) = delete;
  // The tagged objects go first, then the image.
  ~MCursor();

  // Deletes the tagged objects (what window systems made of the cursor); the image stays.
  void Clear();
  // Replaces the image (owned) and the hot spot; what was made of the old image goes.
  void SetImage(MBitmap* image, MVector2DT<int16_t> hotSpot);

  // Records a plain value under tag (kind 1) in the first free slot, or in the tag's slot
  // when it has one; false when every slot is taken.
  bool SetTagValue(int32_t tag, int64_t value);
  // The plain value under tag; false when the tag holds none.
  bool GetTagValue(int32_t tag, int64_t& value) const;

  // A cursor without an image for each standard kind (0 to 15; any other kind shares one
  // more), alive as long as the process: what a style without cursor images hands out.
  static MCursor& GetPlain(int kind);

  MBitmap* m_Image = nullptr;  // owned
  MVector2DT<int16_t> m_HotSpot;
  MTagSet<8> m_Tags;
  // Kind-1 slots keep their value in the slot's object pointer, which nothing deletes.
  static constexpr int32_t kValueKind = 1;
};
