// MFile::GetFileIcon: the small icon the file widgets show for a path.
#include "io/MFileIcon.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>

#include "graphics/MBitmap.h"
#include "io/MFile.h"
#include "kernel/MException.h"
#include "kernel/MPathFormat.h"

namespace {
using Text = MStringT<60>;

bool SamePath(const Text& a, const Text& b) {
  return a.GetLength() == b.GetLength() && Text::CompareStrings(a, 0, b, 0, 2147483647) == 0;
}

std::string Key(const Text& path) {
  MBuffer bytes = path.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// A built-in icon, decoded on first use and kept for the life of the program.
MBitmap* BuiltIn(const unsigned char* data, int size) {
  static std::unordered_map<const unsigned char*, MBitmap*>* fileImages = new std::unordered_map<const unsigned char*, MBitmap*>;
  auto found = fileImages->find(data);
  if (found != fileImages->end()) return found->second;
  MBitmap* bitmap = new MBitmap;
  bitmap->LoadMIMG(data, size);
  bitmap->m_Density = 2;
  (*fileImages)[data] = bitmap;
  return bitmap;
}

// A folder icon is drawn 16 to 20 units wide: a file of more than 256 x 256 pixels is
// refused before it is decoded (its header read, nothing more), so that one costs at most
// its 256 KiB of pixels, and a palette one as much again while it is widened.
constexpr int kMaxFolderIconSide = 256;
// What the folder icons kept for the life of the program may hold: sixteen of the largest,
// some thousand of 32 x 32. An icon beyond it is not loaded, as one that cannot be read.
constexpr long long kMaxFolderIconBytes = 4LL << 20;

// The folder icon file read within the icon limits and the room left in the cache; null for
// one that cannot be read or is refused.
MBitmap* LoadFolderIcon(const Text& iconFile, long long cachedBytes) {
  MBitmap::ReadLimit limit;
  limit.m_Pixels = std::min<long long>(kMaxFolderIconSide * kMaxFolderIconSide, (kMaxFolderIconBytes - cachedBytes) / 4);
  limit.m_Refusal = Text("The folder icon is too large.");
  auto bitmap = std::make_unique<MBitmap>();
  try {
    bitmap->LoadPNG(iconFile, &limit);
  } catch (MException&) {
    return nullptr;
  }
  if (bitmap->GetWidth() > kMaxFolderIconSide || bitmap->GetHeight() > kMaxFolderIconSide) return nullptr;
  try {
    bitmap->MakeNonpalletized();  // grey and palette files read palettised; drawers take 32-bit pixels
  } catch (MException&) {
    return nullptr;
  }
  return bitmap.release();
}

template <size_t N>
MBitmap* BuiltIn(const unsigned char (&data)[N]) {
  return BuiltIn(data, static_cast<int>(N));
}

bool Lists(const MFileFilter& filter, const Text& extension) {
  for (int t = 0; t < filter.GetTypeCount(); ++t) {
    const MStringList& extensions = filter.GetType(t)->m_Extensions;
    for (int i = 0; i < extensions.GetCount(); ++i)
      if (SamePath(extensions[i], extension)) return true;
  }
  return false;
}
}  // namespace

MBitmap* MFile::GetFileIcon(MStringT<60> path, MBitmap&) {
  if (IsDirectory(path)) {
    // A folder's own icon file, or the nearest one above it.
    static std::unordered_map<std::string, MBitmap*>* directoryIcons = new std::unordered_map<std::string, MBitmap*>;
    static long long directoryIconBytes = 0;  // the pixels of directoryIcons
    Text folder = MPathFormat<0>::GetCorrectPath(path);
    while (!folder.IsEmpty() && !(folder.GetLength() == 1 && folder[0] == '/')) {
      Text iconFile = MPathFormat<0>::AppendPath(folder, Text(DirectoryIconFileName));
      if (Exists(iconFile)) {
        auto found = directoryIcons->find(Key(iconFile));
        if (found != directoryIcons->end()) return found->second;
        MBitmap* bitmap = LoadFolderIcon(iconFile, directoryIconBytes);
        if (!bitmap) return nullptr;  // nothing is kept: the next call tries again
        if (bitmap->GetWidth() >= 20) bitmap->m_Density = 2;
        directoryIconBytes += 4LL * bitmap->GetWidth() * bitmap->GetHeight();
        (*directoryIcons)[Key(iconFile)] = bitmap;
        return bitmap;
      }
      Text parent = MPathFormat<0>::ExtractPath(folder);
      if (SamePath(parent, folder)) break;
      folder = parent;
    }
    const Text corrected = MPathFormat<0>::GetCorrectPath(path);
    if (SamePath(corrected, SystemPath::Get(SystemPath::Home))) return BuiltIn(MFileIcon_home);
    if (SamePath(corrected, SystemPath::Get(SystemPath::Documents))) return BuiltIn(MFileIcon_documents);
    if (SamePath(corrected, SystemPath::Get(SystemPath::Downloads))) return BuiltIn(MFileIcon_downloads);
    if (SamePath(corrected, SystemPath::Get(SystemPath::Desktop))) return BuiltIn(MFileIcon_desktop);
    return BuiltIn(MFileIcon_folder);
  }
  const Text extension = MPathFormat<0>::ExtractExtension(path);
  if (Lists(MFileFilter::Audio, extension)) return BuiltIn(MFileIcon_fileaudio);
  if (Lists(MFileFilter::Images, extension)) return BuiltIn(MFileIcon_fileimage);
  if (Lists(MFileFilter::Text, extension)) return BuiltIn(MFileIcon_filetext);
  return BuiltIn(MFileIcon_file);
}
