// Merging one preset tree into a folder of the database: presets and folders are matched
// by name through hash maps, so that importing into a folder of thousands of presets stays
// linear in the number of presets.
#include <climits>

#include "io/MXmlItem.h"
#include "kernel/MHashMap.h"
#include "kernel/MStringFormatter.h"
#include "presets/MPresetManager.h"

namespace {

using Text = MStringT<60>;

bool SameName(const Text& a, const Text& b) {
  return a.GetLength() == b.GetLength() && Text::CompareStrings(a, 0, b, 0, INT_MAX) == 0;
}

bool IsPreset(const MXmlItem& item) { return SameName(item.m_Name, Text("preset")); }
bool IsDirectory(const MXmlItem& item) { return SameName(item.m_Name, Text("Directory")); }

// A deep copy of source appended as the last child of parent.
MXmlItem* AppendCopy(MXmlItem& parent, const MXmlItem& source) {
  auto* copy = new MXmlItem(Text(), &parent);
  *copy = source;
  return copy;
}

void StampExchangeIndex(MXmlItem& preset, int exchangeIndex) {
  if (exchangeIndex >= 0) preset.SetAttribute("ExchangeIndex", MVariant(static_cast<int32_t>(exchangeIndex)));
}

}  // namespace

int MPresetManager::Merge(MXmlItem& destination, MXmlItem& source, int exchangeIndex, int mode) {
  // Merging a folder into itself would walk the copies it appends: it merges a copy.
  if (&source == &destination) {
    MXmlItem copy(source);
    return Merge(destination, copy, exchangeIndex, mode);
  }
  int count = 0;

  // Both maps hold the destination as it stood before the walk: two new source items of
  // one name are both added.
  MXmlItemMap presets;
  for (MXmlItem* child = destination.GetFirstSubItem(); child; child = child->m_Next)
    if (IsPreset(*child)) presets.Add(GetPresetName(*child), child);
  for (MXmlItem* item = source.GetFirstSubItem(); item; item = item->m_Next) {
    if (!IsPreset(*item)) continue;
    const Text key = GetPresetName(*item);
    MXmlItem* match = mode == 2 ? nullptr : presets.Get(key);
    if (!match) {
      StampExchangeIndex(*AppendCopy(destination, *item), exchangeIndex);
    } else if (item->FindAttribute("compressed")) {
      // Only the packed content travels: the destination keeps its own name, information
      // and favourite mark.
      match->DeleteAllSubItems();
      match->SetAttribute("compressed", MVariant(static_cast<int8_t>(1)));
      match->m_Value = item->m_Value;
      StampExchangeIndex(*match, exchangeIndex);
    } else {
      *match = *item;
      StampExchangeIndex(*match, exchangeIndex);
    }
    ++count;
  }

  MXmlItemMap folders;
  for (MXmlItem* child = destination.GetFirstSubItem(); child; child = child->m_Next)
    if (IsDirectory(*child)) folders.Add(child->GetAttribute("Name", Text()), child);
  for (MXmlItem* item = source.GetFirstSubItem(); item; item = item->m_Next) {
    if (!IsDirectory(*item)) continue;
    if (MXmlItem* match = folders.Get(item->GetAttribute("Name", Text()))) {
      count += Merge(*match, *item, exchangeIndex, mode);
      continue;
    }
    MXmlItem* copy = AppendCopy(destination, *item);
    if (exchangeIndex < 0) count += copy->GetSubItemCountRecursive(Text("preset"));
    else count += SetExchangeIndex(*copy, 1, Text(Text::Format("{0}").arg(static_cast<long long>(exchangeIndex))));
  }
  return count;
}
