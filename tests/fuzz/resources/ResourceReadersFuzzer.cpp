// Outside bytes through the two archive readers: resource packs (in place and copied) and
// the large resource library (from a plain stream and from a mapped file), with every
// resource and every file block read back. The first byte picks the reader. Every
// failure must be an MException; nothing may be read outside the input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "io/MLargeResourceLibrary.h"
#include "io/MResourceLibrary.h"
#include "kernel/MException.h"

namespace {
// Reads at most a bounded amount: a damaged size may promise far more than is there.
void Drain(MStream& stream) {
  std::vector<char> buffer(65536);
  for (int rounds = 0; rounds < 16; ++rounds)
    if (stream.Read(buffer.data(), static_cast<long long>(buffer.size())) < static_cast<long long>(buffer.size()))
      return;
}

void ReadPack(MResourceLibrary& library) {
  for (int i = 0; i < library.GetCount(); ++i) {
    MResourceLibrary::Item& item = library.GetItem(i);
    try {
      Drain(library.Get(item.m_Name).GetStream());
      Drain(item.GetMemoryStream());
    } catch (MException&) {
    }
  }
}

void ReadLarge(MLargeResourceLibrary& library) {
  MXmlItem::IteratorRecursive items(library.m_Definition);
  while (items++) {
    try {
      std::unique_ptr<MLargeResourceLibraryLoader> loader(library.GetFile(*items.m_Current));
      Drain(loader->GetOutput());
    } catch (MException&) {
    }
  }
}

const std::string& ScratchFile() {
  static const std::string path = "/tmp/glarvex-fuzz-large-" + std::to_string(getpid());
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] % 4;
  std::vector<unsigned char> bytes(data + 1, data + size);
  MMemoryStream stream;
  stream.Attach(bytes.data(), static_cast<long long>(bytes.size()));
  try {
    if (mode == 0) {
      MResourceLibrary library;
      library.Load(stream);
      ReadPack(library);
    } else if (mode == 1) {
      MResourceLibrary library;
      library.Load(static_cast<MStream&>(stream));
      ReadPack(library);
    } else if (mode == 2) {
      MLargeResourceLibrary library;
      library.Load(static_cast<MStream&>(stream));
      ReadLarge(library);
    } else {
      if (std::FILE* file = std::fopen(ScratchFile().c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
      }
      MLargeResourceLibrary library;
      library.Load(MStringT<60>(ScratchFile().c_str()));
      ReadLarge(library);
    }
  } catch (MException&) {
  }
  // The mapping, if any, is gone with the library; the scratch file goes too.
  if (mode == 3) std::remove(ScratchFile().c_str());
  return 0;
}
