// Outside trees kept packed, as a module keeps the banks of a stored state: the bytes are
// read as a tree (any form the tree reader knows), packed inside a parent as a bank is, then
// unpacked from a copy (as a save does) and in place (as a bank change does). Whatever the
// stored state says, a tree that packs must come back as the same stored form, in binary and
// as XML text, and nothing may crash or throw anything but MException.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "OutsideTree.h"
#include "SameBytes.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"

namespace {

bool SameStoredForm(const MXmlItem& a, const MXmlItem& b) {
  for (int xml = 0; xml < 2; ++xml) {
    MMemoryStream first, second;
    if (xml) {
      a.SaveXML(first, 0, 0);
      b.SaveXML(second, 0, 0);
    } else {
      a.SaveMBX(first, 0);
      b.SaveMBX(second, 0);
    }
    if (!SameBytes(first, second)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MXmlItem tree;
  if (!LoadOutsideTree(data, size, tree)) return 0;
  MXmlItem state("State");
  MXmlItem* bank = new MXmlItem("Bank", &state);
  new MXmlItem("Next", &state);
  *bank = tree;
  if (!bank->Pack()) return 0;
  if (!bank->IsPacked() || bank->GetAttributeCount() || bank->GetSubItemCount()) std::abort();

  MXmlItem* saved = new MXmlItem("Bank0", &state);
  *saved = *bank;
  saved->Unpack();
  bank->Unpack();
  if (bank->IsPacked() || saved->IsPacked() || bank->m_Parent != &state) std::abort();
  if (!SameStoredForm(*bank, tree) || !SameStoredForm(*saved, tree)) std::abort();
  // Packed again after the bank change, as the module keeps it.
  if (!bank->Pack()) std::abort();
  bank->Unpack();
  if (!SameStoredForm(*bank, tree)) std::abort();
  return 0;
}
