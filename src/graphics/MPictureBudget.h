#pragma once
// MPictureBudget: the pixel memory one load of many pictures may keep. A style pack keeps its
// standard bitmaps, its painters' images and their copies resized to the style's size and
// recoloured for controls; a skin (a bitmap repository) keeps its images, their half-size
// copies and their recoloured variants. Each picture is weighed before it is made: a reader
// gets the room left as its limit (GetRoom), a resize or copy asks for its bytes first
// (Keep). A pack of a few kilobytes whose headers claim huge pictures is so refused before
// anything is decoded: Linux lends memory it does not have, so an allocation that succeeds
// proves nothing, and the pages it touches later end the host.
//
// kBytes, 256 MiB: the product's skin keeps 75 MB decoded (47 MB of it the morph knob's
// strip) and its style pack well under a megabyte; the budget is three times the skin, and
// twice the largest picture a reader makes, while a host on a small machine keeps running.
//
// Threads: one at a time, the owner's.
#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "kernel/MException.h"
#include "kernel/MString.h"

class MPictureBudget {
 public:
  static constexpr long long kBytes = 1LL << 28;

  // Counts from nothing again (a new load); refusals throw refusal.
  void Start(const MStringT<60>& refusal) {
    m_Kept = 0;
    m_Refusal = refusal;
    m_Refused = false;
  }
  // The room left as a reader's limit: the pixels of 4 bytes that still fit (at most the
  // readers' own limit), refused with this budget's refusal.
  MBitmap::ReadLimit GetRoom() const {
    MBitmap::ReadLimit room;
    room.m_Pixels = (kBytes - m_Kept) / 4;
    if (room.m_Pixels > MBitmap::kMaxPicturePixels) room.m_Pixels = MBitmap::kMaxPicturePixels;
    room.m_Refusal = m_Refusal;
    return room;
  }
  // Counts bytes more as kept (fewer, when negative: a picture let go); throws
  // MException(refusal), counting nothing, when the total would pass kBytes.
  void Keep(long long bytes) {
    if (bytes > kBytes - m_Kept) {
      m_Refused = true;
      throw MException(MStringT<60>(), m_Refusal, 0);
    }
    m_Kept += bytes;
  }
  long long GetKept() const { return m_Kept; }
  // Whether Keep refused bytes since Start.
  bool WasRefused() const { return m_Refused; }

  // What a picture keeps: its pixel block.
  static long long BytesOf(const MBitmap& bitmap) {
    if (bitmap.IsEmpty()) return 0;
    const long long pixels = static_cast<long long>(bitmap.GetWidth()) * bitmap.GetHeight();
    return bitmap.IsPalletized() ? 1032 + pixels : 4 * pixels;
  }
  static long long BytesOf(const MAlphaMask& mask) {
    return mask.IsEmpty() ? 0 : static_cast<long long>(mask.GetWidth()) * mask.GetHeight();
  }

 private:
  long long m_Kept = 0;
  MStringT<60> m_Refusal;
  bool m_Refused = false;
};
