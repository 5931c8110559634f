#include "graphics/MBitmapRepository.h"

#include <cstring>

#include "io/MFile.h"
#include "io/MStream.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringFormatter.h"

namespace {
using Text = MStringT<60>;

bool IsMimgOrEmpty(const Text& extension) {
  const Text mimg("mimg");
  return extension.IsEmpty() ||
         (extension.GetLength() == 4 && Text::CompareStrings(extension, 0, mimg, 0, 2147483647) == 0);
}
}  // namespace

// ---- MBitmapOnDemand ---------------------------------------------------------------------

void MBitmapOnDemand::Preload(const MStringT<60>& path, const MColorizationSettings& settings, char fixZeroAlpha) {
  const Text extension = MPathFormat<0>::ExtractExtension(path);
  if (!IsMimgOrEmpty(extension)) {
    m_Bitmap.Load(path);
    m_Bitmap.Colorize(settings);
    m_Loaded = true;
    return;
  }
  m_Loaded = false;
  m_Settings = settings;
  m_FixZeroAlpha = fixZeroAlpha != 0;
  m_Path = extension.IsEmpty() ? MPathFormat<0>::ChangeExtension(path, "mimg") : path;
  if (MFile::Exists(m_Path)) {
    m_Bitmap.LoadMIMGSize(m_Path);
    return;
  }
  m_Bitmap.Load(MPathFormat<0>::ChangeExtension(m_Path, "png"));
  m_Bitmap.Colorize(settings);
  m_Loaded = true;
}

void MBitmapOnDemand::Preload(const void* data, int size, const MColorizationSettings& settings, char fixZeroAlpha) {
  m_Loaded = false;
  m_Data = data;
  m_DataSize = size;
  m_Settings = settings;
  m_FixZeroAlpha = fixZeroAlpha != 0;
  MMemoryStream stream;
  stream.Attach(const_cast<void*>(data), size);
  m_Bitmap.LoadMIMGSize(stream);
}

MBitmap* MBitmapOnDemand::GetBitmap() {
  if (m_Loaded) return &m_Bitmap;
  m_Loaded = true;
  if (!m_Source && !m_Data && m_Path.IsEmpty()) return &m_Bitmap;  // nothing to produce it from
  m_Bitmap.m_Width = 0;
  m_Bitmap.m_Height = 0;
  try {
    if (m_Source) {
      MBitmap* finished = m_Source->GetBitmap();
      m_Bitmap.Clear();
      m_Bitmap.Duplicate(*finished);
    } else if (m_Data) {
      MMemoryStream stream;
      stream.Attach(const_cast<void*>(m_Data), m_DataSize);
      m_Bitmap.LoadMIMG(stream);
    } else {
      m_Bitmap.LoadMIMG(m_Path);
    }
    if (m_FixZeroAlpha) m_Bitmap.FixZeroAlpha();
    m_Bitmap.Colorize(m_Settings);
  } catch (MException&) {
    if (m_Source) throw MException("", Text("Error loading image from a copy."), 0);
    if (m_Data) throw MException("", Text("Error loading image from a data storage."), 0);
    throw MException("", MStringT<60>::Format("Error loading image {0}.").arg(m_Path), 0);
  }
  return &m_Bitmap;
}

// ---- MBitmapRepository -------------------------------------------------------------------

void MBitmapRepository::LoadBitmapMIMG(const MStringT<60>& name, const void* data, int size) {
  MBitmapOnDemand* bitmap = new MBitmapOnDemand;
  try {
    bitmap->Preload(data, size, MColorizationSettings(), 0);
  } catch (...) {
    delete bitmap;
    throw;
  }
  Add(name, bitmap);
}

void MBitmapRepository::DecompressKnobImage1(MBitmap& bitmap, int frameRows) {
  if (frameRows < 1) return;
  bitmap.MakeNonpalletized();
  if (!bitmap.m_Pixels) return;
  const long long width = bitmap.m_Width, height = bitmap.m_Height;
  if (frameRows >= height) return;
  const long long frame = frameRows * width * 4, total = width * height * 4;
  unsigned char* bytes = bitmap.m_Pixels;
  for (long long k = 0; k + frame < total; ++k)
    bytes[k + frame] = static_cast<unsigned char>(static_cast<unsigned char>(bytes[k + frame] + bytes[k]) ^ 0x80);
  bitmap.SetModified();
}

void MBitmapRepository::DecompressKnobImage2(MBitmap& bitmap, int frameRows, MStream& stream) {
  if (frameRows < 1) return;
  bitmap.MakeNonpalletized();
  if (!bitmap.m_Pixels) return;
  const long long width = bitmap.m_Width, height = bitmap.m_Height, count = width * height;
  unsigned char* pixels = bitmap.m_Pixels;
  unsigned char chunk[4096];
  for (long long at = 0; at < count;) {
    const long long n = count - at < 4096 ? count - at : 4096;
    if (stream.Read(chunk, n) != n) MStream::ThrowOperatorError();
    for (long long i = 0; i < n; ++i) pixels[(at + i) * 4 + 3] = chunk[i];
    at += n;
  }
  bitmap.SetModified();
  const long long frame = frameRows * width;
  if (frameRows >= height || frame <= 0) return;
  for (long long start = frame; start < count; start += frame)
    for (long long j = 0; j < frame && start + j < count; ++j) {
      unsigned char& alpha = pixels[(start + j) * 4 + 3];
      alpha = static_cast<unsigned char>(alpha + pixels[j * 4 + 3] + 128);
    }
}

// ---- MBitmapSet --------------------------------------------------------------------------

void MBitmapSet::Insert(int index, MBitmapOnDemand& bitmap, char own) {
  m_Members.Insert(index, &bitmap);
  if (own) m_Owned.Add(&bitmap);
}

bool MBitmapSet::LoadGlobalOne(MStringT<60> name, MBitmapRepository* repository, const MColorizationSettings& settings,
                               const MStringT<60>& folder) {
  MBitmapRepository& global = MGlobalsInstance.m_BitmapRepository;
  MBitmapOnDemand* base = repository ? repository->Get(name) : nullptr;
  if (!base) base = global.Get(name);
  if (!base) {
    if (!repository || folder.IsEmpty()) return false;
    MBitmapOnDemand* created = new MBitmapOnDemand;
    try {
      created->Preload(MPathFormat<0>::AppendPath(folder, name), MColorizationSettings(), 0);
    } catch (MException&) {
      delete created;
      return false;
    }
    repository->Add(name, created);
    base = created;
  }
  MBitmapOnDemand* member = base;
  if (repository && settings.HasEffect()) {
    Text key = name;
    key << "#" << settings.GetID();
    member = repository->Get(key);
    if (!member) member = global.Get(key);
    if (!member) {
      member = new MBitmapOnDemand;
      member->m_Source = base;
      member->m_Settings = settings;
      member->m_Bitmap.m_Width = base->m_Bitmap.m_Width;
      member->m_Bitmap.m_Height = base->m_Bitmap.m_Height;
      repository->Add(key, member);
    }
  }
  Insert(0, *member, 0);
  return true;
}

void MBitmapSet::LoadGlobal(MStringT<60> name, MBitmapRepository* repository, const MColorizationSettings& settings,
                            const MStringT<60>& folder) {
  if (name.IsEmpty()) return;
  if (!LoadGlobalOne(name, repository, settings, folder)) return;
  // A name ending in digits numbers on from them (a single digit goes on with 2).
  int end = name.GetLength();
  while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
  int start = 2;
  if (name.GetLength() - end >= 2) {
    long long value = 0;
    for (int i = end + 1; i < name.GetLength() && value < 64; ++i) value = value * 10 + (name[i] - '0');
    start = static_cast<int>(value) + 1;
  }
  const Text stem = name.GetSubString(0, end);
  for (int i = start; i <= 63; ++i) {
    Text numbered = stem;
    numbered << MStringT<60>(MStringT<60>::Format("{0}").arg(static_cast<long long>(i)));
    if (!LoadGlobalOne(numbered, repository, settings, folder)) break;
  }
}

MBitmap* MBitmapSet::GetBitmap(int width, char allowHalf) {
  const int count = m_Members.GetCount();
  if (count == 0) return nullptr;
  int choice = -1;
  for (int i = 0; i < count; ++i) {
    const int memberWidth = m_Members[i]->m_Bitmap.m_Width;
    if (memberWidth < 8) continue;
    if (memberWidth + 2 < width && i != count - 1) continue;
    choice = i;
    break;
  }
  if (choice < 0) return m_Members[count - 1]->GetBitmap();
  MBitmapOnDemand* chosen = m_Members[choice];
  const int w = chosen->m_Bitmap.m_Width, h = chosen->m_Bitmap.m_Height;
  if (allowHalf && choice == 0 && w / 2 + 2 >= width && w % 2 == 0 && h % 2 == 0) {
    MBitmap* finished = chosen->GetBitmap();
    MBitmapOnDemand* half = new MBitmapOnDemand;
    try {
      half->m_Bitmap.CreateHalfSized(*finished);
    } catch (...) {
      delete half;
      throw;
    }
    half->m_Loaded = true;
    Insert(0, *half, 1);
    return &half->m_Bitmap;
  }
  return chosen->GetBitmap();
}
