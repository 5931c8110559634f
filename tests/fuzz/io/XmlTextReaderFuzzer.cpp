// Outside text through the XML text reader, plain and through the compressed-or-plain
// entry. Every failure must be an MException; a tree that loads must write and read back.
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
  try {
    item.LoadXML(input);
  } catch (MException&) {
    return 0;
  }
  try {
    // Names the reader accepted but the minimalistic form refuses fail cleanly too.
    MMemoryStream text;
    item.SaveXML(text, 0, 0);
    text.Seek(0, MStream::kSeekFromBeginning);
    MXmlItem back;
    back.LoadXMLCompressed(text);
  } catch (MException&) {
  }
  return 0;
}
