#include "presets/MPresetTree.h"

#include <climits>

#include "io/MXmlItem.h"

namespace {

bool SameName(const MStringT<60>& a, const MStringT<60>& b) {
  return a.GetLength() == b.GetLength() && MStringT<60>::CompareStrings(a, 0, b, 0, INT_MAX) == 0;
}

// The folders the randomiser keeps for itself; the tree does not show them.
bool IsRandomizerFolder(const MStringT<60>& name) {
  return SameName(name, MStringT<60>("Randomizer")) || SameName(name, MStringT<60>("Randomizer Multi"));
}

}  // namespace

MPresetManager::MPresetTree::MPresetTree() : m_State(MListItemState::FromBits(0x34)) {}

void MPresetManager::MPresetTree::Load(MXmlItem& folder) {
  m_Item = &folder;
  const MStringT<60> directory("Directory");
  const MStringAndHashT<24> nameKey(MStringT<60>("Name"));
  for (MXmlItem* child = folder.GetFirstSubItem(); child; child = child->m_Next) {
    if (!SameName(child->m_Name, directory)) continue;
    const MStringT<60> name = child->GetExistingAttribute(nameKey).GetString();
    if (IsRandomizerFolder(name)) continue;
    auto* node = new MPresetTree();
    node->m_Name = name;
    AddChild(node);
    node->Load(*child);
  }
  // The order of file lists and folder trees: "Pads 9" before "Pads 10", "Pads9" before
  // "Pads10". Preset browsing walks the folders in the same order.
  m_Children.MergeSort([](MPresetTree* const& a, MPresetTree* const& b) {
    return MStringT<60>::CompareStringsAlphaNum(a->m_Name, b->m_Name);
  });
  const int count = m_Children.GetCount();
  for (int i = 0; i < count; ++i) {
    m_Children[i]->m_Previous = i > 0 ? m_Children[i - 1] : nullptr;
    m_Children[i]->m_Next = i + 1 < count ? m_Children[i + 1] : nullptr;
  }
}

MPresetManager::MPresetTree* MPresetManager::MPresetTree::Search(const MXmlItem* item) {
  if (m_Item == item) return this;
  for (int i = 0; i < m_Children.GetCount(); ++i)
    if (MPresetTree* found = m_Children[i]->Search(item)) return found;
  return nullptr;
}
