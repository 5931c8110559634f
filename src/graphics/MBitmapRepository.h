#pragma once
// MBitmapRepository: images by name, each an MBitmapOnDemand the repository owns. The
// global repository (MGlobals) holds the product's embedded images for as long as the
// global state exists; each plug-in instance may own one more for its own images.
//
// Names compare ignoring the case of A-Z and diacritics (the map's string keys). Add does
// not look for an existing entry: callers add a name after a look-up missed.
//
// What is here so far: the on-demand bitmap as the holder of its finished image, and the
// map with adding, look-up and emptying. Decoding on first use comes with the skin images.
//
// Threads: none inside; the GUI's main thread uses the repositories.
#include "graphics/MBitmap.h"
#include "kernel/MHashMap.h"
#include "kernel/MString.h"

class MBitmapOnDemand {
 public:
  MBitmapOnDemand() = default;
  MBitmapOnDemand(const MBitmapOnDemand&) = delete;
  MBitmapOnDemand& operator=(const MBitmapOnDemand&) = delete;

  // The object's own image; never null.
  MBitmap* GetBitmap() { return &m_Bitmap; }

  MBitmap m_Bitmap;
};

class MBitmapRepository {
 public:
  MBitmapRepository() = default;
  // Deletes every bitmap it holds.
  ~MBitmapRepository() = default;
  MBitmapRepository(const MBitmapRepository&) = delete;
  MBitmapRepository& operator=(const MBitmapRepository&) = delete;

  // Takes ownership of bitmap under name.
  void Add(const MStringT<60>& name, MBitmapOnDemand* bitmap) { m_Bitmaps.Add(name, bitmap); }
  // The bitmap of name, or null; borrowed until it is removed.
  MBitmapOnDemand* Get(const MStringT<60>& name) const { return m_Bitmaps.Get(name); }
  // Deletes every bitmap.
  void Clear() { m_Bitmaps.Clear(); }
  int GetCount() const { return m_Bitmaps.GetCount(); }

  MHashMapStringT<MBitmapOnDemand, 2> m_Bitmaps;  // owned values
};
