// Outside bytes through the decompressing streams: the first byte chooses zlib or bzip2,
// the rest is the compressed source. Reads in uneven pieces up to a limit; every failure
// must be an MException, and the counted position must match what was delivered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "io/MStream.h"
#include "io/MZLibStream.h"
#include "kernel/MException.h"

namespace {
template <class Stream>
void ReadAll(Stream& stream, MMemoryStream& source) {
  stream.Reset(&source, 0, 100);
  std::vector<unsigned char> piece(5000);
  long long total = 0;
  const long long sizes[] = {1, 7, 4096, 5000};
  try {
    for (int i = 0; total < (4 << 20); ++i) {
      long long want = sizes[i % 4];
      long long got = stream.Read(piece.data(), want);
      if (got < 0 || got > want) std::abort();
      total += got;
      if (stream.GetPosition() != total) std::abort();
      if (got < want) {
        if (!stream.Eof() || stream.Read(piece.data(), 1) != 0) std::abort();
        break;
      }
    }
  } catch (MException&) {
  }
  stream.Close();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  MMemoryStream source;
  source.Attach(const_cast<uint8_t*>(data + 1), static_cast<long long>(size - 1));
  if (data[0] & 1) {
    MBZIPStream bzip;
    ReadAll(bzip, source);
  } else {
    MZLibStream zlib;
    ReadAll(zlib, source);
  }
  return 0;
}
