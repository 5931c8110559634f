// Outside bytes as the per-user font cache: the tree reader and the walk that takes cached
// fonts must turn every input into an MException or a usable list, never crash. What the
// walk leaves must hold: every taken path left the file list, the tree keeps only entries
// it could not match or that are no font entries, and lookups over the sorted list work
// with whatever face names the bytes carried.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "graphics/MFont.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MStringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  // No scan: the list holds only what the cache gives.
  MFont::SystemFontsScanned = 1;
  MXmlItem cache{MStringT<60>("MSystemFontCacheAll")};
  MMemoryStream stream;
  stream.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  try {
    cache.Load(stream);
  } catch (MException&) {
    return 0;
  }
  MStringList files;
  for (const char* path : {"/f/a.ttf", "/f/B.otf", "/f/c.ttf", "/g/Sérif.ttf"}) files.Add(MStringT<60>(path));
  const int before = files.GetCount();
  try {
    MFont::TakeCachedFonts(cache, files);
    MFont::SortSystemFonts();
  } catch (MException&) {
  }
  if (MFont::SystemFonts.GetCount() + files.GetCount() != before) std::abort();
  for (int i = 1; i < MFont::SystemFonts.GetCount(); ++i)
    if (MStringT<60>::CompareStrings(MFont::SystemFonts[i - 1]->m_Face, 0, MFont::SystemFonts[i]->m_Face, 0,
                                     2147483647) > 0)
      std::abort();
  for (int i = 0; i < MFont::SystemFonts.GetCount(); ++i) {
    MFontDescriptor found;
    try {
      MFont::GetSystemFontDescriptor(MFont::SystemFonts[i]->m_Face, 1, 0, 1, found);
    } catch (MException&) {
      std::abort();  // a listed face is always found with any style allowed
    }
  }
  MMemoryStream saved;
  try {
    cache.SaveMBX(saved, 0);
  } catch (MException&) {
  }
  MFont::SystemFonts.Clear(0, 1);
  return 0;
}
