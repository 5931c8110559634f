// Outside bytes through the binary XML reader and the whole load dispatch. Every failure
// must be an MException; a tree that loads from MBX must save to MBX that loads equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
    MMemoryStream saved;
    item.SaveMBX(saved, 1);
    saved.Seek(0, MStream::kSeekFromBeginning);
    MXmlItem back;
    back.Load(saved);
    if (back.CompareTheEntireXML(item) != 0) std::abort();
  }
  input.Seek(0, MStream::kSeekFromBeginning);
  try {
    MXmlItem any;
    any.Load(input);
  } catch (MException&) {
  }
  return 0;
}
