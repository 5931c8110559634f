/*
 * Packs files into one stream and gets them back. Compile asks the resolver for each item's data,
 * writes the blocks directly or through pool tasks, and calls WriteTail once the items know their
 * places. Load works backwards from the fixed tail to the definition, checks its digest and keeps
 * source, flags and tree in the members that GetFile reads, so it has to come before GetFile and
 * ExtractAll. GetFile checks a block's place and sets up a loader, whose chain of window,
 * decompressor and size limiter yields the bytes. ExtractAll does this for every file item.
 */
#include "io/MLargeResourceLibrary.h"

#include <cstring>
#include <limits>
#include <string>

#include "io/MFile.h"
#include "io/MHashStream.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "kernel/MLargeResourceLibraryCompileTask.h"
#include "kernel/MList.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringFormatter.h"

namespace {
using Text = MStringT<60>;
constexpr long long kCopyBlock = 65536;
// Blocks wait in memory until their batch is written; this bounds how many.
constexpr int kBatchSize = 65;

bool NamesEqual(const Text& a, const char* b) {
  Text other(b);
  return a.GetLength() == other.GetLength() && Text::CompareStrings(a, 0, other, 0, 2147483647) == 0;
}

// Copies the rest of source to target in 64 KiB steps until a read comes short.
void CopyAll(MStream& source, MStream& target) {
  std::string block(kCopyBlock, '\0');
  for (;;) {
    // A short read counts as the end, so source must fill the block whenever it has enough left. A
    // source of exactly 65536 bytes takes a second read, which returns 0.
    long long count = source.Read(block.data(), kCopyBlock);
    if (count > 0) target.Write(block.data(), count);
    if (count < kCopyBlock) return;
  }
}

// Writes source to output as the flags say: unchanged, or through a finished zlib or bzip2
// stream that leaves output open.
void WriteBlock(MStream& source, MStream& output, int flags, bool compress) {
  if (!compress) {
    CopyAll(source, output);
  } else if (flags & MLargeResourceLibrary::kFlagBZip2) {
    MBZIPStream bzip;
    bzip.Reset(&output, 1, 100);
    CopyAll(source, bzip);
    bzip.Finalize();
    bzip.Close();
  } else {
    MZLibStream zlib;
    zlib.m_Scrambled = (flags & MLargeResourceLibrary::kFlagScrambled) ? 1 : 0;
    zlib.Reset(&output, 1, 100);
    CopyAll(source, zlib);
    zlib.Finalize();
    zlib.Close();
  }
}

void SetPlace(MXmlItem& item, long long start, long long size) {
  item.SetAttribute("filestart", MVariant(start));
  item.SetAttribute("filesize", MVariant(size));
}

void PutLE(unsigned char* out, uint64_t value, int bytes) {
  // Shifting makes the layout independent of the host's byte order: 300 in 2 bytes becomes 0x2C,
  // 0x01.
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t GetLE(const unsigned char* in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint64_t(in[i]) << (8 * i);
  return value;
}

[[noreturn]] void ThrowCorrupt() { throw MException("", Text("Resource library file is corrupt."), 0); }

// The stream's size when it can tell, else the largest value.
long long SizeOf(const MStream& stream) {
  try {
    return stream.GetSize();
  } catch (MException&) {
    // Callers compare against this value as an upper limit, so an unknown size must not reject a
    // valid archive.
    return std::numeric_limits<long long>::max();
  }
}
}  // namespace

// ---- Definition --------------------------------------------------------------------------

void MLargeResourceLibrary::AddToDefinition(MStringT<60> path, MXmlItem& definition) {
  MXmlItem* item = new MXmlItem(MFile::IsDirectory(path) ? DirItemName : FileItemName, &definition);
  item->SetAttribute(Text(AttributePath), MVariant(path));
}

void MLargeResourceLibrary::CreateDefinitionFromPath(const MStringList& paths, MXmlItem& definition) {
  for (int i = 0; i < paths.GetCount(); ++i) AddToDefinition(paths[i], definition);
}

MStream* MLargeResourceLibrary::MItemResolver::IsFile(const MStringT<60>& root, MXmlItem& item) {
  if (!item.m_Parent || !NamesEqual(item.m_Name, FileItemName)) return nullptr;
  MAttribute* source = item.FindAttribute(Text(AttributeSourcePath));
  Text path = source ? source->m_Value.GetString() : item.GetExistingAttribute(Text(AttributePath)).GetString();
  return new MFileStream(MPathFormat<0>::AppendPath(root, path), {MVirtualFileStream::kRead});
}

// ---- Writing -----------------------------------------------------------------------------

void MLargeResourceLibrary::Compile(const MStringT<60>& root, MXmlItem& definition, MStream& output,
                                    MItemResolver& resolver, int flags) {
  // Places are stored relative to this position: with output at 100, a block written at 150 gets
  // "filestart" 50.
  const long long base = output.GetPosition();
  const bool parallel = (flags & kFlagCompressFiles) && !(flags & kFlagSerial);
  MThreadPool& pool = MGlobalsInstance.m_ThreadPool;
  MLock outputLock;
  MList<MLargeResourceLibraryCompileTask> tasks;
  int pending = 0;
  // Runs the collected batch and waits for all of it; a block that failed is reported.
  auto runBatch = [&] {
    // The waiting tasks are the last pending entries; with 70 tasks and 5 pending these are 65 to
    // 69. Earlier ones have already been waited for.
    for (int i = tasks.GetCount() - pending; i < tasks.GetCount(); ++i) pool.AddTask(tasks[i], 2, true);
    Text errors;
    for (int i = tasks.GetCount() - pending; i < tasks.GetCount(); ++i) {
      // Every task is waited for even after an error, because the tasks hold pointers to output
      // and to the lock in this call's frame; throwing early would destroy the lock under them.
      tasks[i]->TaskWait(false);
      if (errors.IsEmpty()) errors = tasks[i]->GetErrorText();
    }
    pending = 0;
    if (!errors.IsEmpty()) throw MException("", errors, kMExceptionStreamFailure);
  };
  if (parallel) pool.Initialize(-1);

  MXmlItem::IteratorRecursive items(definition);
  items++;  // the definition itself holds no file
  while (items++) {
    MXmlItem* item = items.m_Current;
    MStream* source = resolver.IsFile(root, *item);
    if (!source) continue;
    if (parallel) {
      // This path neither deletes source nor calls SetPlace; both are left to the task, which is
      // why it receives item and base.
      tasks.Add(new MLargeResourceLibraryCompileTask(item, source, flags, &output, &outputLock, base));
      if (++pending >= kBatchSize) runBatch();
      continue;
    }
    try {
      const long long start = output.GetPosition();
      WriteBlock(*source, output, flags, (flags & kFlagCompressFiles) != 0);
      // The size is that of the source, not of the written block, so with compression "filesize"
      // says how many bytes to read out, not how many are stored.
      SetPlace(*item, start - base, source->GetSize());
    } catch (...) {
      delete source;
      throw;
    }
    delete source;
  }
  // The last partial batch has to finish before WriteTail, which saves the places the tasks record
  // in the items.
  if (pending > 0) runBatch();
  tasks.Clear();
  WriteTail(definition, output, flags);
}

void MLargeResourceLibrary::WriteTail(MXmlItem& definition, MStream& output, int flags) {
  MMemoryStream binary;
  definition.SaveMBX(binary, 0);
  const long long start = output.GetPosition();
  // CopyAll reads from the current position, so the saved bytes need rewinding first.
  binary.Seek(0, MStream::kSeekFromBeginning);
  WriteBlock(binary, output, flags, (flags & kFlagCompressDefinition) != 0);
  // This is the stored, possibly compressed length, which Load needs to find the definition's
  // start; the digest covers the uncompressed bytes.
  const long long size = output.GetPosition() - start;
  MMD5Stream md5;
  md5.Write(binary.m_Data, binary.m_Size);
  md5.Finalize();
  md5.WriteHash(output);
  // With the 16 digest bytes before them these 12 make up kTailSize, 28; Load reads them in the
  // same order.
  unsigned char rest[12];
  PutLE(rest, static_cast<uint64_t>(size), 8);
  PutLE(rest + 8, static_cast<uint32_t>(flags), 4);
  output.Write(rest, 12);
}

// ---- Reading -----------------------------------------------------------------------------

MLargeResourceLibrary::~MLargeResourceLibrary() {
  m_Mapping.Clear();
  m_Definition.Clear();
}

void MLargeResourceLibrary::Load(MStream& source) {
  m_Source = &source;
  source.Seek(-kTailSize, MStream::kSeekFromEnd);
  unsigned char digest[16], size[8], flags[4];
  source.Read(digest, 16);
  if (source.Read(size, 8) != 8) MStream::ThrowOperatorError();
  if (source.Read(flags, 4) != 4) MStream::ThrowOperatorError();
  m_Flags = static_cast<int32_t>(GetLE(flags, 4));
  const uint64_t stored = GetLE(size, 8);
  // Comparing unsigned also catches negative sizes: a stored -1 becomes 2^64 - 1.
  if (stored > static_cast<uint64_t>(kMaxDefinitionSize))
    throw MException("", Text::Format("Invalid large resource library format (incorrect definition size {0}).")
                             .arg(static_cast<long long>(stored)),
                     0);
  const long long definitionSize = static_cast<long long>(stored);
  // A definition that would begin before the archive cannot be the one the digest names.
  if (definitionSize + kTailSize > SizeOf(source)) ThrowCorrupt();
  source.Seek(-(kTailSize + definitionSize), MStream::kSeekFromEnd);
  // The definition is copied out so that a decompressor sees just these bytes and cannot run on
  // into the tail.
  MMemoryStream stored_bytes;
  if (source.CopyTo(stored_bytes, definitionSize) != definitionSize) MStream::ThrowOperatorError();
  stored_bytes.Seek(0, MStream::kSeekFromBeginning);

  MMemoryStream plain;
  MMemoryStream* definition = &stored_bytes;
  if (m_Flags & kFlagCompressDefinition) {
    if (m_Flags & kFlagBZip2) {
      MBZIPStream bzip;
      bzip.Reset(&stored_bytes, 0, 100);
      CopyAll(bzip, plain);
    } else {
      MZLibStream zlib;
      zlib.m_Scrambled = (m_Flags & kFlagScrambled) ? 1 : 0;
      zlib.Reset(&stored_bytes, 0, 100);
      CopyAll(zlib, plain);
    }
    plain.Seek(0, MStream::kSeekFromBeginning);
    definition = &plain;
  }
  MMD5Stream md5;
  md5.Write(definition->m_Data, definition->m_Size);
  md5.Finalize();
  MMemoryStream computed;
  md5.WriteHash(computed);
  // The parser gets the bytes only after this comparison, so a mismatch leaves m_Definition as it
  // was.
  if (std::memcmp(computed.m_Data, digest, 16) != 0) ThrowCorrupt();
  m_Definition.Load(*definition);
}

void MLargeResourceLibrary::Load(const MStringT<60>& path) {
  m_Mapping.Clear();
  m_Mapping.Open(path);
  Load(static_cast<MStream&>(m_Mapping));
}

MLargeResourceLibraryLoader* MLargeResourceLibrary::GetFile(MXmlItem& item, char) {
  const long long start = item.GetExistingAttribute(Text("filestart")).GetInt64();
  const long long size = item.GetExistingAttribute(Text("filesize")).GetInt64();
  // A library loaded from a stream after a path can still have the old mapping open, so m_Source
  // decides whether the mapping is the archive in use.
  const bool mapped = m_Mapping.IsOpen() && m_Source == &m_Mapping;
  const long long end = mapped ? m_Mapping.GetSize() : (m_Source ? SizeOf(*m_Source) : 0);
  // Flags 0x01 give 1, 0x05 give 2, and 0x04 alone gives 0, since the bzip2 bit matters for
  // compressed blocks only.
  const int kind = !(m_Flags & kFlagCompressFiles) ? 0 : (m_Flags & kFlagBZip2) ? 2 : 1;
  // A stored block is the file itself, so all of it must lie within the archive; a
  // compressed one must at least begin there.
  bool inside = m_Source && start >= 0 && size >= 0 && start <= end;
  // Subtracting avoids the overflow that start + size could have. In an archive of 1000 bytes a
  // block at 900 may have 100 bytes; a compressed block is exempt because its "filesize" is the
  // unpacked size.
  if (inside && kind == 0) inside = size <= end - start;
  if (!inside)
    throw MException("", Text("Invalid large resource library format (file block outside the archive)."),
                     kMExceptionStreamFailure);
  MLargeResourceLibraryLoader* loader = new MLargeResourceLibraryLoader;
  try {
    loader->Initialize(mapped ? const_cast<unsigned char*>(m_Mapping.GetData()) : nullptr, *m_Source, start, size,
                       mapped ? end : std::numeric_limits<long long>::max(), kind,
                       (m_Flags & kFlagScrambled) ? 1 : 0);
  } catch (...) {
    delete loader;
    throw;
  }
  return loader;
}

MStringT<60> MLargeResourceLibrary::GetRestorePath(const MStringT<60>& folder, MXmlItem& item) {
  Text path = item.GetExistingAttribute(Text(AttributePath)).GetString();
  Text relative = path;
  relative.ReplaceAll(MChar('\\'), MChar('/'));
  bool safe = !relative.IsEmpty() && relative[0] != '/' && relative[0] != '~';
  // No part may climb: "..", also as the whole path or between separators.
  for (int i = 0; safe && i < relative.GetLength(); ++i) {
    // In "a/../b" the dots at index 2 follow one separator and precede another, so the path is
    // refused; in "a..b" they follow a letter and it passes.
    bool partStart = i == 0 || relative[i - 1] == '/';
    bool partEnd = i + 2 >= relative.GetLength() || relative[i + 2] == '/';
    if (partStart && i + 1 < relative.GetLength() && relative[i] == '.' && relative[i + 1] == '.' && partEnd)
      safe = false;
  }
  if (!safe)
    throw MException("", Text::Format("Invalid path in resource library (\"{0}\").").arg(path), kMExceptionStreamFailure);
  return MPathFormat<0>::AppendPath(folder, relative);
}

void MLargeResourceLibrary::ExtractAll(const MStringT<60>& folder) {
  MXmlItem::IteratorRecursive items(m_Definition);
  items++;
  while (items++) {
    MXmlItem* item = items.m_Current;
    const bool isFile = NamesEqual(item->m_Name, FileItemName);
    if (!isFile && !NamesEqual(item->m_Name, DirItemName)) continue;
    Text target = GetRestorePath(folder, *item);
    if (!isFile) {
      MFile::CreatePath(target);
      continue;
    }
    MFile::CreatePath(MPathFormat<0>::ExtractPath(target));
    // Each loader is drained and deleted before the next is made, as loaders over a plain stream
    // move one shared position.
    MLargeResourceLibraryLoader* loader = GetFile(*item);
    try {
      MFileStream out(target, {MVirtualFileStream::kWrite, MVirtualFileStream::kCreate});
      CopyAll(loader->GetOutput(), out);
      out.Close();
    } catch (...) {
      delete loader;
      throw;
    }
    delete loader;
  }
}

// ---- One file ----------------------------------------------------------------------------

void MLargeResourceLibraryLoader::Initialize(unsigned char* mapped, MStream& source, long long start, long long size,
                                             long long end, int kind, char scrambled) {
  Clear();
  m_Source = &source;
  m_Start = m_StartAgain = start;
  m_Size = size;
  MStream* input;
  if (mapped) {
    // The window reaches to the archive's end because a compressed block's stored length is not
    // recorded; the decompressor finds the end itself.
    m_Window.Attach(mapped + start, end - start);
    input = &m_Window;
  } else {
    source.Seek(start, MStream::kSeekFromBeginning);
    input = &source;
  }
  MStream* reader = nullptr;
  if (kind == 0) {
    reader = input;
  } else if (kind == 1) {
    m_ZLib.m_Scrambled = scrambled;
    m_ZLib.Reset(input, 0, 100);
    reader = &m_ZLib;
  } else if (kind == 2) {
    m_BZip.Reset(input, 0, 100);
    reader = &m_BZip;
  }
  // The limiter cuts a stored file off at size bytes, where the input would run on into the next
  // block. Without a reader the size is 0.
  m_Output.Open(reader, reader ? size : 0, 0, 0);
}

void MLargeResourceLibraryLoader::Clear() {
  // The window goes last because the readers above it take their bytes from it.
  m_ZLib.Close();
  m_BZip.Close();
  m_Output.Close();
  m_Window.Clear();
}
