// Outside bytes as two preset trees, as an import or a restore meets them: the first byte
// chooses the mode and the exchange index, the rest splits in half into the destination
// and the source. Every failure must be an MException; the source never changes (its
// binary form stays byte for byte) and the count is never negative.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "OutsideTree.h"
#include "SameBytes.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "presets/MPresetManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int mode = (data[0] & 1) ? 2 : 1;
  const int exchangeIndex = (data[0] & 2) ? data[0] >> 2 : -1;
  const size_t half = (size - 1) / 2;
  MXmlItem destination;
  MXmlItem source;
  if (!LoadOutsideTree(data + 1, half, destination)) return 0;
  if (!LoadOutsideTree(data + 1 + half, size - 1 - half, source)) return 0;
  MMemoryStream before;
  source.SaveMBX(before, 0);
  try {
    if (MPresetManager::Merge(destination, source, exchangeIndex, mode) < 0) std::abort();
  } catch (MException&) {
  }
  MMemoryStream after;
  source.SaveMBX(after, 0);
  if (!SameBytes(before, after)) std::abort();
  return 0;
}
