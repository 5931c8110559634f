#include "graphics/MBitmapRepository.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "graphics/MDecodingThreads.h"
#include "io/MFile.h"
#include "io/MStream.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringFormatter.h"

namespace {
using Text = MStringT<60>;

static_assert(MPictureBudget::kBytes == 256LL << 20, "the refusal names the budget");

// What an entry may keep: its image at its header's size, and a half-size copy.
long long EntryBytes(const MBitmap& sized) {
  const long long bytes = 4LL * sized.m_Width * sized.m_Height;
  return bytes + bytes / 4;
}

// A reader's limit of the size an entry was registered with, so that a JPEG larger than its
// MIMG header claims is refused before it is decoded.
MBitmap::ReadLimit RegisteredSize(long long pixels) {
  MBitmap::ReadLimit limit;
  limit.m_Pixels = pixels;
  limit.m_Refusal = Text(MBitmapRepository::kImagesRefused);
  return limit;
}

bool IsMimgOrEmpty(const Text& extension) {
  const Text mimg("mimg");
  return extension.IsEmpty() ||
         (extension.GetLength() == 4 && Text::CompareStrings(extension, 0, mimg, 0, 2147483647) == 0);
}
}  // namespace

// ---- Background decoding -----------------------------------------------------------------

// One embedded image to decode off the main thread. The worker that claims it (or the main
// thread, claiming it first) writes m_Result; m_State says when it is finished.
struct MBitmapBackgroundJob {
  enum State : int { kWaiting = 0, kDecoding = 1, kDecoded = 2, kFailed = 3 };
  MBitmapBackgroundDecoding* m_Owner = nullptr;
  const void* m_Data = nullptr;
  int32_t m_Size = 0;
  long long m_Pixels = 0;  // the decoding order: most first
  std::atomic<int> m_State{kWaiting};
  MBitmap m_Result;
};

class MBitmapBackgroundDecoding {
 public:
  // threads: the workers to start, and the threads one large image may be decoded on.
  MBitmapBackgroundDecoding(std::vector<std::unique_ptr<MBitmapBackgroundJob>> jobs, int threads)
      : m_Jobs(std::move(jobs)), m_BandThreads(threads) {
    for (auto& job : m_Jobs) job->m_Owner = this;
  }
  MBitmapBackgroundDecoding(const MBitmapBackgroundDecoding&) = delete;
  MBitmapBackgroundDecoding& operator=(const MBitmapBackgroundDecoding&) = delete;
  // Workers take no new image; each finishes the one it is on.
  ~MBitmapBackgroundDecoding() {
    m_Stop.store(true);
    for (std::thread& worker : m_Workers) worker.join();
  }

  // [main-thread] Starts the workers (no more than there are images, nor than the decoding
  // threads' places free). When the first image is decoded in bands, two of four places are
  // left to its band threads: the first paint waits for that image most. A thread the
  // system refuses leaves its share to the others, or to GetBitmap.
  void Start() {
    constexpr long long kBandedPixels = 1 << 20;  // as the banded reader's
    int workers = std::min<int>(m_BandThreads, static_cast<int>(m_Jobs.size()));
    if (workers >= 3 && m_Jobs.front()->m_Pixels >= kBandedPixels) workers -= 2;
    MDecodingThreads::Places places(workers);
    while (places.Start(m_Workers, [this] { Run(); })) {
    }
  }

  // [main-thread] Waits for job to be finished, decoding it on this thread when no worker
  // has claimed it yet (and meanwhile those no worker has claimed); true when it decoded.
  bool Finish(MBitmapBackgroundJob& job) {
    if (!Decode(job)) {
      // While a worker decodes it, this thread decodes the images no worker has begun.
      while (job.m_State.load() < MBitmapBackgroundJob::kDecoded) {
        const size_t next = m_Next.fetch_add(1);
        if (next >= m_Jobs.size()) break;
        Decode(*m_Jobs[next]);
      }
      std::unique_lock<std::mutex> lock(m_Mutex);
      m_Finished.wait(lock, [&job] { return job.m_State.load() >= MBitmapBackgroundJob::kDecoded; });
    }
    return job.m_State.load() == MBitmapBackgroundJob::kDecoded;
  }

 private:
  // [worker-thread] The next unclaimed images, in order, until none is left or the owner ends.
  void Run() {
    while (!m_Stop.load()) {
      const size_t next = m_Next.fetch_add(1);
      if (next >= m_Jobs.size()) return;
      Decode(*m_Jobs[next]);
    }
  }

  // [any-thread] Decodes job when it is still waiting (false when another thread has it).
  // Failures leave an empty result: the main thread decodes the image again to report them.
  bool Decode(MBitmapBackgroundJob& job) {
    int waiting = MBitmapBackgroundJob::kWaiting;
    if (!job.m_State.compare_exchange_strong(waiting, MBitmapBackgroundJob::kDecoding)) return false;
    int state = MBitmapBackgroundJob::kDecoded;
    try {
      MBitmap::ReadLimit limit = RegisteredSize(job.m_Pixels);
      job.m_Result.LoadMIMG(job.m_Data, job.m_Size, m_BandThreads, &limit);
    } catch (...) {
      job.m_Result.Clear();
      state = MBitmapBackgroundJob::kFailed;
    }
    {
      // Under the lock, so a main thread between its test and its wait cannot miss it.
      std::lock_guard<std::mutex> lock(m_Mutex);
      job.m_State.store(state);
    }
    m_Finished.notify_all();
    return true;
  }

  std::vector<std::unique_ptr<MBitmapBackgroundJob>> m_Jobs;  // most pixels first
  const int m_BandThreads;
  std::atomic<size_t> m_Next{0};
  std::atomic<bool> m_Stop{false};
  std::mutex m_Mutex;
  std::condition_variable m_Finished;
  std::vector<std::thread> m_Workers;
};

// ---- MBitmapOnDemand ---------------------------------------------------------------------

void MBitmapOnDemand::Preload(const MStringT<60>& path, const MColorizationSettings& settings, char fixZeroAlpha,
                              MBitmap::ReadLimit* limit) {
  const Text extension = MPathFormat<0>::ExtractExtension(path);
  if (!IsMimgOrEmpty(extension)) {
    m_Bitmap.Load(path, limit);
    m_Bitmap.Colorize(settings);
    m_Loaded = true;
    return;
  }
  m_Loaded = false;
  m_Background = nullptr;
  m_Settings = settings;
  m_FixZeroAlpha = fixZeroAlpha != 0;
  m_Path = extension.IsEmpty() ? MPathFormat<0>::ChangeExtension(path, "mimg") : path;
  if (MFile::Exists(m_Path)) {
    m_Bitmap.LoadMIMGSize(m_Path);
    return;
  }
  m_Bitmap.Load(MPathFormat<0>::ChangeExtension(m_Path, "png"), limit);
  m_Bitmap.Colorize(settings);
  m_Loaded = true;
}

void MBitmapOnDemand::Preload(const void* data, int size, const MColorizationSettings& settings, char fixZeroAlpha) {
  m_Loaded = false;
  m_Background = nullptr;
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
  MBitmapBackgroundJob* background = m_Background;
  m_Background = nullptr;
  // A failed background decode is done again below, which reports it as any other.
  const bool decoded = background && background->m_Owner->Finish(*background);
  MBitmap::ReadLimit registered = RegisteredSize(static_cast<long long>(m_Bitmap.m_Width) * m_Bitmap.m_Height);
  m_Bitmap.m_Width = 0;
  m_Bitmap.m_Height = 0;
  try {
    if (decoded) {
      m_Bitmap.TakePixelsOf(background->m_Result);
    } else if (m_Source) {
      MBitmap* finished = m_Source->GetBitmap();
      m_Bitmap.Clear();
      m_Bitmap.Duplicate(*finished);
    } else if (m_Data) {
      MMemoryStream stream;
      stream.Attach(const_cast<void*>(m_Data), m_DataSize);
      m_Bitmap.LoadMIMG(stream, &registered);
    } else {
      m_Bitmap.LoadMIMG(m_Path, &registered);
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

MBitmapRepository::MBitmapRepository() { m_Budget.Start(Text(kImagesRefused)); }

// The workers first: they read the entries' embedded bytes until they stop.
MBitmapRepository::~MBitmapRepository() { m_Background.reset(); }

void MBitmapRepository::Clear() {
  m_Background.reset();
  m_Bitmaps.Clear();
  m_Budget.Start(Text(kImagesRefused));
}

void MBitmapRepository::DecodeInBackground(int threads) {
  if (m_Background || threads < 1) return;
  std::vector<std::pair<MBitmapOnDemand*, std::unique_ptr<MBitmapBackgroundJob>>> found;
  for (int b = 0; b < m_Bitmaps.GetBucketCount(); ++b) {
    const auto& bucket = m_Bitmaps.GetBucket(b);
    for (int i = 0; i < bucket.GetCount(); ++i) {
      MBitmapOnDemand* entry = bucket[i].m_Value.m_Item;
      if (!entry || entry->m_Loaded || entry->m_Source || !entry->m_Data || entry->m_Background) continue;
      auto job = std::make_unique<MBitmapBackgroundJob>();
      job->m_Data = entry->m_Data;
      job->m_Size = entry->m_DataSize;
      job->m_Pixels = static_cast<long long>(entry->m_Bitmap.m_Width) * entry->m_Bitmap.m_Height;
      found.emplace_back(entry, std::move(job));
    }
  }
  if (found.empty()) return;
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.second->m_Pixels > b.second->m_Pixels; });
  std::vector<std::unique_ptr<MBitmapBackgroundJob>> jobs;
  jobs.reserve(found.size());
  for (auto& [entry, job] : found) {
    entry->m_Background = job.get();
    jobs.push_back(std::move(job));
  }
  m_Background = std::make_unique<MBitmapBackgroundDecoding>(std::move(jobs), threads);
  m_Background->Start();
}

void MBitmapRepository::LoadBitmapMIMG(const MStringT<60>& name, const void* data, int size) {
  MBitmapOnDemand* bitmap = new MBitmapOnDemand;
  try {
    bitmap->Preload(data, size, MColorizationSettings(), 0);
  } catch (...) {
    delete bitmap;
    throw;
  }
  AddWithinBudget(name, bitmap);
}

void MBitmapRepository::AddWithinBudget(const MStringT<60>& name, MBitmapOnDemand* bitmap) {
  try {
    m_Budget.Keep(EntryBytes(bitmap->m_Bitmap));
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
    MBitmap::ReadLimit room = repository->GetRoom();
    try {
      created->Preload(MPathFormat<0>::AppendPath(folder, name), MColorizationSettings(), 0, &room);
    } catch (MException&) {
      delete created;
      return false;
    }
    try {
      repository->AddWithinBudget(name, created);
    } catch (MException&) {
      return false;
    }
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
      try {
        repository->AddWithinBudget(key, member);
      } catch (MException&) {
        return false;
      }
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
    if (!chosen->m_Half) {
      MBitmap* finished = chosen->GetBitmap();
      auto half = std::make_unique<MBitmapOnDemand>();
      // A knob's strip of frames is millions of pixels, halved while the editor first paints
      // (on this thread and the decoding threads' free places).
      half->m_Bitmap.CreateHalfSized(*finished, 1 + MDecodingThreads::GetLimit());
      half->m_Loaded = true;
      chosen->m_Half = std::move(half);
    }
    Insert(0, *chosen->m_Half, 0);
    return &chosen->m_Half->m_Bitmap;
  }
  return chosen->GetBitmap();
}
