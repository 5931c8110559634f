#pragma once
// The bytes a fuzz target is handed, read as a settings tree in any form the tree reader
// knows (the load dispatch: binary, compressed, XML text, the "$" line).
#include <cstddef>
#include <cstdint>

#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"

// False when the reader refuses the bytes with its MException; the tree then holds whatever
// the reader left in it.
inline bool LoadOutsideTree(const uint8_t* data, size_t size, MXmlItem& tree) {
  MMemoryStream stream;
  stream.Write(data, static_cast<long long>(size));
  stream.Seek(0, MStream::kSeekFromBeginning);
  try {
    tree.Load(stream);
    return true;
  } catch (const MException&) {
    return false;
  }
}
