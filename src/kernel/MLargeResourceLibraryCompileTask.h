#pragma once
// MLargeResourceLibraryCompileTask: one file of a large resource library being built with
// compression. The build (MLargeResourceLibrary::Compile) makes one task per file and
// queues them on the general thread pool: each task compresses its file into memory on a
// worker, then appends the result to the one output stream under the build's output lock
// and records where it landed in the file's definition item ("filestart", relative to the
// library's start, and "filesize", the uncompressed size). Files compress in parallel and
// are written whole, one at a time, in the order their tasks finish; readers find them by
// "filestart", never by order.
//
// Flags (the library's build flags): 1 compress; 4 bzip2 instead of zlib; 0x10 pass the
// zlib output through the stream byte scrambler.
//
// Ownership: the task owns its source stream (deleted once stored, or with the task when
// storing failed). Item, output and lock are borrowed from the build and must outlive the
// task's run.
//
// Failures: an MException of reading, compressing or writing ends ProcessTask; the pool
// keeps its message in the task's error text and the item gets no attributes.
#include <cstdint>

#include "io/MStream.h"
#include "kernel/MLock.h"
#include "kernel/MThreadPool.h"

class MXmlItem;

class MLargeResourceLibraryCompileTask : public MThreadPool::Task {
 public:
  enum Flag : int32_t { kCompress = 1, kBZip2 = 4, kScramble = 0x10 };
  // Reads and copies go in blocks of this size.
  static constexpr int kBlockSize = 65536;

  MXmlItem* m_Item;
  MStream* m_Source;
  MMemoryStream m_Buffer;
  int32_t m_Flags;
  MStream* m_Output;
  MSynchronizer* m_OutputLock;
  int64_t m_LibraryStart;

  // source is taken over; the others are borrowed.
  MLargeResourceLibraryCompileTask(MXmlItem* item, MStream* source, int32_t flags, MStream* output,
                                   MSynchronizer* outputLock, int64_t libraryStart)
      : m_Item(item), m_Source(source), m_Flags(flags), m_Output(output), m_OutputLock(outputLock),
        m_LibraryStart(libraryStart) {}
  // Deletes a source that was not stored.
  ~MLargeResourceLibraryCompileTask() override;

  // [worker-thread] Compresses (or copies) the source into the buffer, then, under the
  // output lock, appends the buffer to the output and sets the item's attributes. Throws
  // "Could not acquire lock." when the lock cannot be had, and whatever the streams throw.
  void ProcessTask() override;

 private:
  // Step one: the source's bytes, as they will be stored, into m_Buffer.
  void FillBuffer();
};
