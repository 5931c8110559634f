#pragma once
// MBitmapOnDemand: an image kept compressed until it is first drawn. It knows where its
// image comes from (another on-demand bitmap to copy, embedded MIMG bytes, or a file) and
// its size, and decodes and colourises the image on the first GetBitmap.
//
// MBitmapRepository: images by name, each an MBitmapOnDemand the repository owns. The
// global repository (MGlobals) holds the product's embedded images for as long as the
// global state exists; each plug-in instance may own one more for images loaded from files
// and colourised variants. Names compare ignoring the case of A-Z and diacritics (the map's
// string keys). Add does not look for an existing entry: callers add a name after a
// look-up missed. What a repository's images keep is held to one budget (MPictureBudget),
// counted as each is registered, before anything is decoded: an image by the size its
// header gives (never decoded larger) and a quarter more for the half-size copy a set may
// make of it. An image beyond the budget is not registered: "The skin's images need more
// than 256 MB of memory.".
//
// MBitmapSet: the size variants of one image for one control, front first; it picks the
// variant that fits a width and derives half-size copies when asked.
//
// Threads: the GUI's main thread uses all three. The one exception is a repository's
// background decoding (DecodeInBackground): its worker threads read only the embedded bytes
// of the entries and decode into bitmaps of their own, which an entry's GetBitmap takes
// over on the main thread.
#include <algorithm>
#include <memory>

#include "graphics/MBitmap.h"
#include "graphics/MColorizationSettings.h"
#include "graphics/MPictureBudget.h"
#include "kernel/MHashMap.h"
#include "kernel/MList.h"
#include "kernel/MString.h"

class MStream;
struct MBitmapBackgroundJob;
class MBitmapBackgroundDecoding;

class MBitmapOnDemand {
 public:
  MBitmapOnDemand() = default;
  MBitmapOnDemand(const MBitmapOnDemand&) = delete;
  MBitmapOnDemand& operator=(const MBitmapOnDemand&) = delete;

  // From a file. A path with an extension other than mimg loads at once (MBitmap::Load,
  // within limit when given, then colourised). Without one, "<path>.mimg" is used when it
  // exists (only its header is read, the image is decoded later), else "<path>.png" loads
  // at once. The loader's exceptions pass.
  void Preload(const MStringT<60>& path, const MColorizationSettings& settings, char fixZeroAlpha,
               MBitmap::ReadLimit* limit = nullptr);
  // From embedded MIMG bytes, kept by the caller for this object's lifetime; reads the
  // header for the size.
  void Preload(const void* data, int size, const MColorizationSettings& settings, char fixZeroAlpha);

  // The finished image, produced on the first call from the source, the data or the path
  // (in that order), then colourised; data and files no larger than their header's size. An image a background decoding holds is taken from
  // it (waiting for the worker decoding it while decoding here the images no worker has
  // begun, or decoding it here if none has begun; one the worker could not decode is read
  // again here, to report it). A failed production throws
  // once ("Error loading image from a copy.", "... from a data storage.", "Error loading
  // image <path>."); later calls return the bitmap as the failure left it. An object with
  // no origin returns its bitmap as it stands. Never null.
  MBitmap* GetBitmap();

  bool m_Loaded = false;
  MBitmapOnDemand* m_Source = nullptr;  // not owned
  MStringT<60> m_Path;
  const void* m_Data = nullptr;  // not owned
  int32_t m_DataSize = 0;
  MColorizationSettings m_Settings;
  bool m_FixZeroAlpha = false;
  MBitmap m_Bitmap;  // before loading only its width and height are set
  // The repository's background decoding of this image, until GetBitmap takes it; not owned.
  MBitmapBackgroundJob* m_Background = nullptr;
  // The half-size copy sets make of this image: made once, then shared by every set (every
  // control drawing the image at half size), for as long as this object lives.
  std::unique_ptr<MBitmapOnDemand> m_Half;
};

class MBitmapRepository {
 public:
  MBitmapRepository();
  // Ends any background decoding (a worker finishes the image it is on), then deletes every
  // bitmap it holds.
  ~MBitmapRepository();
  MBitmapRepository(const MBitmapRepository&) = delete;
  MBitmapRepository& operator=(const MBitmapRepository&) = delete;

  // Takes ownership of bitmap under name.
  void Add(const MStringT<60>& name, MBitmapOnDemand* bitmap) { m_Bitmaps.Add(name, bitmap); }
  // The bitmap of name, or null; borrowed until it is removed.
  MBitmapOnDemand* Get(const MStringT<60>& name) const { return m_Bitmaps.Get(name); }
  // Ends any background decoding, then deletes every bitmap; the budget counts from nothing.
  void Clear();
  int GetCount() const { return m_Bitmaps.GetCount(); }

  // Registers embedded MIMG bytes under name; reads only their header. The header's
  // exceptions, and the budget's refusal, pass (nothing is added then).
  void LoadBitmapMIMG(const MStringT<60>& name, const void* data, int size);
  // Adds bitmap under name as Add does, once what it keeps (its size, and a quarter more for
  // a half-size copy) fits the budget; else deletes it and throws the budget's refusal.
  void AddWithinBudget(const MStringT<60>& name, MBitmapOnDemand* bitmap);
  // The room left in the budget, for an image loaded at once: what it keeps with its
  // half-size copy (5 bytes a pixel) must fit.
  MBitmap::ReadLimit GetRoom() const {
    MBitmap::ReadLimit room = m_Budget.GetRoom();
    room.m_Pixels = std::min(room.m_Pixels, (MPictureBudget::kBytes - m_Budget.GetKept()) / 5);
    return room;
  }
  long long GetKeptBytes() const { return m_Budget.GetKept(); }
  static constexpr const char* kImagesRefused = "The skin's images need more than 256 MB of memory.";

  // Frame strips of frameRows rows each (frames below the first coded against another):
  // 1 decodes every byte of a frame as ((byte + the byte above it a frame earlier) mod 256)
  // XOR 0x80; 2 reads width x height alpha bytes from stream and adds to each later frame's
  // alpha the first frame's alpha + 128 (mod 256), up to the last pixel. A palettised
  // bitmap is made 32-bit first; frame rows below 1 change nothing and read nothing.
  static void DecompressKnobImage1(MBitmap& bitmap, int frameRows);
  static void DecompressKnobImage2(MBitmap& bitmap, int frameRows, MStream& stream);

  // [main-thread] Starts decoding, on up to `threads` worker threads (no more than the
  // decoding threads' places free, see MDecodingThreads), the embedded images of
  // every entry not produced yet, those of most pixels first, so that a first paint finds
  // them decoded or waits only for what is still under way. Entries from files or copies
  // are left to GetBitmap. Only one decoding per repository: a later call (or one with
  // threads below 1, or nothing to decode) does nothing. Costs the memory of every image
  // decoded, drawn or not.
  void DecodeInBackground(int threads);

  MHashMapStringT<MBitmapOnDemand, 2> m_Bitmaps;  // owned values

 private:
  std::unique_ptr<MBitmapBackgroundDecoding> m_Background;
  MPictureBudget m_Budget;
};

class MBitmapSet {
 public:
  MBitmapSet() = default;
  MBitmapSet(const MBitmapSet&) = delete;
  MBitmapSet& operator=(const MBitmapSet&) = delete;

  // The image name and its numbered variants name2 .. name63 that exist (stopping at the
  // first missing one), the last found at the front. Names are looked up in repository
  // (may be null), then the global repository, then as files in folder (when repository
  // and folder are given); colourising settings give each a variant "<name>#<ID>" in
  // repository.
  void LoadGlobal(MStringT<60> name, MBitmapRepository* repository, const MColorizationSettings& settings,
                  const MStringT<60>& folder);
  // One image by its exact name into the front; false when it cannot be found or loaded.
  bool LoadGlobalOne(MStringT<60> name, MBitmapRepository* repository, const MColorizationSettings& settings,
                     const MStringT<60>& folder);
  // Inserts at index (clamped); with own set the set deletes bitmap when it is destroyed.
  void Insert(int index, MBitmapOnDemand& bitmap, char own);
  // The image for a width: the first member from the front at least 8 pixels wide whose
  // width + 2 reaches width (else the last member); with allowHalf, a front choice that is
  // even in both sides and whose half + 2 still reaches width gains a half-size front
  // member (the choice's shared half-size copy, made on first need, a large one on a few
  // threads), which is returned. Null for an empty set.
  MBitmap* GetBitmap(int width, char allowHalf);

  // Forgets every member and deletes those it owns; the set is empty.
  void Clear() {
    m_Members.Clear();
    m_Owned.Clear();
  }
  int GetCount() const { return m_Members.GetCount(); }
  MBitmapOnDemand* GetMember(int index) const { return m_Members[index]; }

  MPointerList<MBitmapOnDemand, 4> m_Members;  // front first; not owned
  MList<MBitmapOnDemand, 4> m_Owned;           // members inserted as owned
};
