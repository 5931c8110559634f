// Outside bytes as a folder's ".dirsettings": loaded in any form the XML loader reads and
// applied to a folder node's font and priority. Every failure must be an MException, and
// the node's row content builds from whatever was read.
#include <cstddef>
#include <cstdint>

#include "gui/lists/MDirectoryNode.h"
#include "io/MStream.h"
#include "kernel/MException.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MMemoryStream input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  MDirectoryTreeDynamic root(MStringT<60>("/"), 0, 0, 0);
  MFileDescriptor entry;
  entry.Name = MStringT<60>("Folder");
  entry.IsDirectory = 1;
  MDirectoryTreeDynamic* node = root.AddChild(new MDirectoryTreeDynamic(MStringT<60>("/"), 0, 0, entry));
  try {
    node->LoadDirectorySettings(input);
  } catch (MException&) {
    return 0;
  }
  if (node->m_Font < -1 || node->m_Font > 7) __builtin_trap();
  node->GetContent(nullptr, MListItemState::Set());
  return 0;
}
