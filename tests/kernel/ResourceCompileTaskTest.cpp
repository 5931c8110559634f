#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "io/MStream.h"
#include "io/MVariant.h"
#include "io/MXmlItem.h"
#include "io/MZLibStream.h"
#include "kernel/MLargeResourceLibraryCompileTask.h"
#include "kernel/MLock.h"
#include "kernel/MThreadPool.h"
#include "StringTestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A memory source; reads is an optional log of what each Read returned (owned by the test,
// since the task deletes its source).
class SourceStream : public MMemoryStream {
 public:
  std::vector<long long>* m_Reads;
  explicit SourceStream(const Bytes& bytes, std::vector<long long>* reads = nullptr) : m_Reads(reads) {
    if (!bytes.empty()) Write(bytes.data(), static_cast<long long>(bytes.size()));
    Seek(0, kSeekFromBeginning);
  }
  long long Read(void* data, long long count) override {
    long long got = MMemoryStream::Read(data, count);
    if (m_Reads) m_Reads->push_back(got);
    return got;
  }
};

// The output of a build: records each Write with the thread that made it, and yields in
// the middle of each so that unserialised writers would interleave.
class RecordingOutput : public MMemoryStream {
 public:
  std::mutex m_Guard;
  std::vector<std::pair<std::thread::id, long long>> m_Writes;  // writer and byte count
  void Write(const void* data, long long count) override {
    std::this_thread::yield();
    MMemoryStream::Write(data, count);
    std::lock_guard<std::mutex> guard(m_Guard);
    m_Writes.emplace_back(std::this_thread::get_id(), count);
  }
};

Bytes Pattern(size_t size, unsigned seed) {
  Bytes bytes(size);
  unsigned x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    // Runs of repeated bytes, so the compressors have something to do.
    bytes[i] = static_cast<unsigned char>((x >> 24) & (i % 7 == 0 ? 0xFF : 0x0F));
  }
  return bytes;
}

long long Attribute(MXmlItem& item, const char* name) {
  return MStringT<60>(item.GetAttribute(MStringAndHashT<24>(MStringT<60>(name)), "-1")).GetDouble();
}

Bytes Decompress(const Bytes& stored, int flags) {
  MMemoryStream packed;
  if (!stored.empty()) packed.Write(stored.data(), static_cast<long long>(stored.size()));
  packed.Seek(0, MStream::kSeekFromBeginning);
  Bytes out;
  unsigned char block[4096];
  auto drain = [&](MStream& reader) {
    for (long long got; (got = reader.Read(block, sizeof block)) > 0;) out.insert(out.end(), block, block + got);
  };
  if (!(flags & MLargeResourceLibraryCompileTask::kCompress)) return stored;
  if (flags & MLargeResourceLibraryCompileTask::kBZip2) {
    MBZIPStream reader;
    reader.Reset(&packed, 0, 100);
    drain(reader);
  } else {
    MZLibStream reader;
    reader.m_Scrambled = (flags & MLargeResourceLibraryCompileTask::kScramble) ? 1 : 0;
    reader.Reset(&packed, 0, 100);
    drain(reader);
  }
  return out;
}

// Builds the sources in parallel on a pool and checks that every file lies whole at its
// "filestart" and reads back to its source.
void BuildAndCheck(int flags, const std::vector<size_t>& sizes) {
  RecordingOutput output;
  const Bytes prefix = {'M', 'L', 'R', 'L', 0, 1, 2};
  output.Write(prefix.data(), static_cast<long long>(prefix.size()));
  const long long libraryStart = 3;  // the library began inside the prefix
  MLock outputLock;
  MXmlItem definition("library");
  std::vector<std::unique_ptr<MLargeResourceLibraryCompileTask>> tasks;
  std::vector<Bytes> sources;
  std::vector<MXmlItem*> items;
  for (size_t i = 0; i < sizes.size(); ++i) {
    sources.push_back(Pattern(sizes[i], static_cast<unsigned>(i)));
    items.push_back(new MXmlItem("file", &definition));
    tasks.emplace_back(new MLargeResourceLibraryCompileTask(items.back(), new SourceStream(sources.back()), flags,
                                                            &output, &outputLock, libraryStart));
  }
  {
    MThreadPool pool;
    pool.Initialize(4);
    for (auto& task : tasks) ASSERT_TRUE(pool.AddTask(task.get(), 2, true));
    for (auto& task : tasks) task->TaskWait(false);
    pool.DestroyThreads();
  }
  for (auto& task : tasks) EXPECT_TRUE(task->GetErrorText().IsEmpty()) << Utf8(task->GetErrorText());

  // The files tile the output after the prefix, in the order the tasks stored them. Only
  // an uncompressed empty file stores nothing; it shares its start with the next file.
  const bool compressed = (flags & MLargeResourceLibraryCompileTask::kCompress) != 0;
  std::map<long long, size_t> byStart;  // files that stored bytes
  std::vector<size_t> storedNothing;
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(Attribute(*items[i], "filesize"), static_cast<long long>(sizes[i]));
    long long start = Attribute(*items[i], "filestart") + libraryStart;
    if (!compressed && sizes[i] == 0) storedNothing.push_back(i);
    else EXPECT_TRUE(byStart.emplace(start, i).second) << "two files share a start";
  }
  const Bytes all(output.m_Data, output.m_Data + output.m_Size);
  long long expectedStart = static_cast<long long>(prefix.size());
  for (auto it = byStart.begin(); it != byStart.end(); ++it) {
    auto next = std::next(it);
    long long end = next == byStart.end() ? static_cast<long long>(all.size()) : next->first;
    ASSERT_EQ(it->first, expectedStart);
    Bytes stored(all.begin() + it->first, all.begin() + end);
    EXPECT_EQ(Decompress(stored, flags), sources[it->second]) << "file " << it->second;
    if (!compressed) {
      EXPECT_EQ(stored, sources[it->second]);
    }
    expectedStart = end;
  }
  EXPECT_EQ(expectedStart, static_cast<long long>(all.size()));
  for (size_t i : storedNothing) {
    long long start = Attribute(*items[i], "filestart") + libraryStart;
    EXPECT_TRUE(start == static_cast<long long>(all.size()) || byStart.count(start)) << "empty file " << i;
  }
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), all.begin()));

  // No write crosses from one file into the next, and all writes of one file come from one
  // thread: files are written whole, one at a time.
  long long position = static_cast<long long>(prefix.size());
  std::map<long long, std::thread::id> writerOfFile;
  for (size_t w = 1; w < output.m_Writes.size(); ++w) {  // write 0 is the prefix
    auto file = std::prev(byStart.upper_bound(position));
    auto next = std::next(file);
    long long end = next == byStart.end() ? static_cast<long long>(all.size()) : next->first;
    EXPECT_LE(position + output.m_Writes[w].second, end) << "a write crosses into the next file";
    auto known = writerOfFile.emplace(file->first, output.m_Writes[w].first).first;
    EXPECT_EQ(known->second, output.m_Writes[w].first) << "two threads wrote one file";
    position += output.m_Writes[w].second;
  }
}

TEST(ResourceCompileTask, StoredFilesEqualTheirSourcesWithoutCompression) {
  BuildAndCheck(0, {0, 1, 65535, 65536, 65537, 200000, 300001, 17, 131072, 5000});
}

TEST(ResourceCompileTask, ZlibFilesReadBack) {
  BuildAndCheck(MLargeResourceLibraryCompileTask::kCompress, {0, 65536, 200000, 12345, 300001, 3});
}

TEST(ResourceCompileTask, ScrambledZlibFilesReadBackThroughTheScrambler) {
  BuildAndCheck(MLargeResourceLibraryCompileTask::kCompress | MLargeResourceLibraryCompileTask::kScramble,
                {100000, 0, 70000, 1});
}

TEST(ResourceCompileTask, BZip2FilesReadBack) {
  BuildAndCheck(MLargeResourceLibraryCompileTask::kCompress | MLargeResourceLibraryCompileTask::kBZip2,
                {150000, 0, 65537, 9});
}

TEST(ResourceCompileTask, SourceIsReadInFullBlocksUntilAShortOne) {
  struct Case {
    size_t size;
    std::vector<long long> reads;
  } cases[] = {{0, {0}}, {65536, {65536, 0}}, {65537, {65536, 1}}, {10, {10}}, {131072, {65536, 65536, 0}}};
  for (const Case& c : cases) {
    MMemoryStream output;
    output.WriteSpace(5);
    MLock lock;
    MXmlItem item("file");
    std::vector<long long> reads;
    MLargeResourceLibraryCompileTask task(&item, new SourceStream(Pattern(c.size, 1), &reads), 0, &output, &lock, 2);
    task.ProcessTask();
    EXPECT_EQ(reads, c.reads) << c.size;
    EXPECT_EQ(output.m_Size, static_cast<long long>(c.size) + 5);
    EXPECT_EQ(Attribute(item, "filestart"), 3);
    EXPECT_EQ(Attribute(item, "filesize"), static_cast<long long>(c.size));
    EXPECT_EQ(task.m_Source, nullptr);
    EXPECT_EQ(task.m_Buffer.m_Data, nullptr);
  }
}

TEST(ResourceCompileTask, AFailedWriteLeavesTheItemAloneAndTheSourceWithTheTask) {
  MLock lock;
  MXmlItem item("file");
  struct Broken : MStream {
    long long GetPosition() const override { return 0; }
  } broken;  // Write throws "write to stream" not implemented
  MLargeResourceLibraryCompileTask task(&item, new SourceStream(Pattern(10, 2)), 0, &broken, &lock, 0);
  MThreadPool pool;
  pool.Initialize(1);
  pool.AddTask(&task, 2, true);
  task.TaskWait(false);
  pool.DestroyThreads();
  EXPECT_EQ(Utf8(task.GetErrorText()).find("Service \"write to stream\" is not implemented."), 0u);
  EXPECT_EQ(Attribute(item, "filestart"), -1);
  EXPECT_NE(task.m_Source, nullptr);  // deleted by the task's destructor
  // The lock was released: another holder can take it at once.
  MLockerT<1> again(lock, false);
}

}  // namespace
