#include "kernel/MLargeResourceLibraryCompileTask.h"

#include <memory>

#include "io/MVariant.h"
#include "io/MXmlItem.h"
#include "io/MZLibStream.h"

namespace {
// Reads the source in full blocks into target until a read comes back empty or short.
void CopyBlocks(MStream& source, MStream& target, unsigned char* block) {
  for (;;) {
    long long got = source.Read(block, MLargeResourceLibraryCompileTask::kBlockSize);
    if (got <= 0) return;
    target.Write(block, got);
    if (got < MLargeResourceLibraryCompileTask::kBlockSize) return;
  }
}
}  // namespace

MLargeResourceLibraryCompileTask::~MLargeResourceLibraryCompileTask() { delete m_Source; }

void MLargeResourceLibraryCompileTask::FillBuffer() {
  // 64 KiB would crowd a worker's stack; one block per task on the heap.
  std::unique_ptr<unsigned char[]> block(new unsigned char[kBlockSize]);
  if (!(m_Flags & kCompress)) {
    CopyBlocks(*m_Source, m_Buffer, block.get());
  } else if (m_Flags & kBZip2) {
    MBZIPStream compressor;
    compressor.Reset(&m_Buffer, 1, 100);
    CopyBlocks(*m_Source, compressor, block.get());
    compressor.Finalize();
    compressor.Close();
  } else {
    MZLibStream compressor;
    compressor.m_Scrambled = (m_Flags & kScramble) ? 1 : 0;
    compressor.Reset(&m_Buffer, 1, 100);
    CopyBlocks(*m_Source, compressor, block.get());
    compressor.Finalize();
    compressor.Close();
  }
}

void MLargeResourceLibraryCompileTask::ProcessTask() {
  FillBuffer();
  {
    MLockerT<1> locker(m_OutputLock);
    long long position = m_Output->GetPosition();
    m_Buffer.Seek(0, MStream::kSeekFromBeginning);
    std::unique_ptr<unsigned char[]> block(new unsigned char[kBlockSize]);
    CopyBlocks(m_Buffer, *m_Output, block.get());
    m_Item->SetAttribute("filestart", MVariant(static_cast<long long>(position - m_LibraryStart)));
    m_Item->SetAttribute("filesize", MVariant(static_cast<long long>(m_Source->GetSize())));
  }
  delete m_Source;
  m_Source = nullptr;
  m_Buffer.Clear();
}
