// Outside bytes through the binary XML reader and the whole load dispatch. Every failure
// must be an MException; a tree that loads from MBX must save to MBX that loads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SameBytes.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MMemoryStream input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  MXmlItem item;
  bool loaded = true;
  try {
    item.LoadMBX(input);
  } catch (MException&) {
    loaded = false;
  }
  if (loaded) {
    // Once saved, a tree must save to the same bytes again after loading (odd names settle
    // on the first save; NaN values make a tree comparison useless, the bytes are not).
    MMemoryStream first;
    item.SaveMBX(first, 0);
    first.Seek(0, MStream::kSeekFromBeginning);
    MXmlItem back;
    back.Load(first);
    MMemoryStream second;
    back.SaveMBX(second, 1);
    second.Seek(0, MStream::kSeekFromBeginning);
    MXmlItem again;
    again.Load(second);
    MMemoryStream third, fourth;
    back.SaveMBX(third, 0);
    again.SaveMBX(fourth, 0);
    if (!SameBytes(third, fourth)) std::abort();
  }
  input.Seek(0, MStream::kSeekFromBeginning);
  try {
    MXmlItem any;
    any.Load(input);
  } catch (MException&) {
  }
  return 0;
}
