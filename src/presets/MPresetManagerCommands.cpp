// The commands the preset buttons and menus run: adding, stepping, random choice, the
// clipboard, and the randomiser that mixes new settings from the presets.
#include <algorithm>
#include <climits>
#include <cmath>

#include "gui/core/MClipboard.h"
#include "gui/core/MControl.h"
#include "gui/core/MSystemEventParams.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MRand.h"
#include "params/MParameter.h"
#include "presets/MPresetBase.h"
#include "presets/MPresetManager.h"

namespace {

using Random = MRandT<MRandBase, unsigned int>;

const char* const kDirectory = "Directory";

bool SameText(const MStringT<60>& a, const MStringT<60>& b) {
  return a.GetLength() == b.GetLength() && MStringT<60>::CompareStrings(a, 0, b, 0, INT_MAX) == 0;
}

// An optional integer setting of the randomiser on item.
int IntAttribute(MXmlItem& item, const char* key, int fallback) {
  const MAttribute* attribute = item.FindAttribute(MStringAndHashT<24>(MStringT<60>(key)));
  return attribute ? attribute->m_Value.GetInt32() : fallback;
}

// A uniform index below count (count > 0).
int UniformIndex(int count) { return static_cast<int>(Random::Global.Next() % static_cast<unsigned int>(count)); }

// The weighted pick over items by their "Probability" (default 100): one draw when the total
// is positive; the first item after which the remainder is not positive is taken.
int WeightedPick(MPointerList<MXmlItem, 0>& items) {
  long long total = 0;
  for (int i = 0; i < items.GetCount(); ++i) total += IntAttribute(*items[i], "Probability", 100);
  long long rest = total;
  if (total > 0) rest = static_cast<long long>(Random::Global.Next() % static_cast<unsigned long long>(total));
  for (int i = 0; i < items.GetCount(); ++i) {
    rest -= IntAttribute(*items[i], "Probability", 100);
    if (rest <= 0) return i;
  }
  // The remainder always ends at or below zero after the last item; kept for safety.
  return items.GetCount() - 1;
}

// How many presets are mixed into the base when the list folder does not say.
int ComputedPasses(int left, bool multi) {
  if (multi) return std::max(std::min(left / 2, 8), std::min(left, 3));
  const int passes = static_cast<int>(std::pow(static_cast<double>(left), 0.4));
  return std::clamp(passes, 1, 7);
}

}  // namespace

// ---- Commands ---------------------------------------------------------------------------------------

MPresetManagerState MPresetManager::StateOf(MPointerList<MXmlItem, 0>& list, int index) {
  MPresetManagerState state;
  state.m_Identifier = GetPresetID(*list[index], list);
  state.m_Name = list[index]->GetAttribute(MStringAndHashT<24>(MStringT<60>("name")), MStringT<60>());
  return state;
}

void MPresetManager::AddPreset(MControl& control, MStringT<60>& name) {
  if (!HasDatabase() || !m_Target) return;
  LoadXML();
  m_Database.m_Marks |= MXmlItem::kMarkPreset;
  auto* item = new MXmlItem(MStringT<60>("preset"), &m_Database);
  bool saved = false;
  try {
    saved = m_Target->SavePreset(*item, 0, control, 0, name);
  } catch (...) {
    item->Delete();
    throw;
  }
  if (!saved) {
    item->Delete();
    return;
  }
  SaveXML();
}

bool MPresetManager::LoadNextPreset(MControl* control, int step) {
  if (!HasDatabase()) return false;
  LoadXML();
  MPointerList<MXmlItem, 0> list;
  GetPresetList(m_Database, list, 1);
  const int count = list.GetCount();
  if (!count) return false;
  long long position =
      static_cast<long long>(GetPresetIndexByID(m_Database, list, m_CurrentState->m_Identifier)) + step;
  if (position < 0) {
    position += 100LL * count;
    if (position <= 0) position = 0;
  }
  const int index =
      static_cast<int>(static_cast<unsigned long long>(position) % static_cast<unsigned long long>(count));
  // The new identity is taken before the load (a handler of the load may read the file
  // again, which replaces the items the list points at) and recorded after it.
  const MPresetManagerState next = StateOf(list, index);
  LoadPreset(*list[index], control);
  *m_CurrentState = next;
  m_Modified = false;
  UpdatePresetName();
  CloseWindow();
  return true;
}

bool MPresetManager::SelectRandomPreset(MControl* control) {
  if (!HasDatabase()) return false;
  LoadXML();
  MPointerList<MXmlItem, 0> list;
  GetPresetList(m_Database, list, 1);
  const int count = list.GetCount();
  if (!count) return false;
  // Ten draws at most: a database of one preset reloads it.
  int index = 0;
  for (int draw = 0; draw < 10; ++draw) {
    index = UniformIndex(count);
    if (!SameText(GetPresetID(*list[index], list), m_CurrentState->m_Identifier)) break;
  }
  const MPresetManagerState next = StateOf(list, index);
  LoadPreset(*list[index], control);
  *m_CurrentState = next;
  m_Modified = false;
  UpdatePresetName();
  m_OnRandomPresetSelected.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
  CloseWindow();
  return true;
}

bool MPresetManager::ClipboardCopy(MControl& control) {
  if (!HasDatabase() || !m_Target) return false;
  return MGuardedCall("MPresetManager::ClipboardCopy", false, [&] {
    // No preset mark: the target writes its whole state, also what presets leave out.
    MXmlItem item(m_Name);
    m_Target->SavePreset(item, 0, control, 1, MStringT<60>());
    const bool asText = (control.GetButtons() & MSystemEventParams::kOptionKey) != 0;
    MClipboard::Set(item, asText ? 0 : 1);
    return true;
  });
}

bool MPresetManager::ClipboardPaste(MControl& control) {
  if (!HasDatabase() || !m_Target) return false;
  return MGuardedCall("MPresetManager::ClipboardPaste", false, [&] {
    MXmlItem item;
    MClipboard::Get(item);
    if (!m_Target->LoadPreset(item, &control)) return false;
    m_OnPresetLoaded.ExecuteImmediately(MOnNotifyParams{nullptr, m_Owner, 0});
    if (m_Owner) {
      m_Owner->DetectMinimalSize();
      m_Owner->Initialize();
    }
    return true;
  });
}

// ---- Randomiser -----------------------------------------------------------------------------------------

int MPresetManager::Randomize() {
  bool multi = false;
  bool postProcessing = true;
  bool applied = true;
  int candidates = 0;
  if (HasDatabase() && m_Target) {
    LoadXML();
    MXmlItem* folder = m_Database.GetExistingSubItem(kDirectory, "Name", MVariant("Randomizer"));
    const bool lookForMulti = !folder || (Random::Global.Next() & 1) != 0;
    if (lookForMulti)
      if (MXmlItem* folderMulti = m_Database.GetExistingSubItem(kDirectory, "Name", MVariant("Randomizer Multi"))) {
        folder = folderMulti;
        multi = true;
      }
    MXmlItem* listFolder = folder ? folder : &m_Database;
    if (folder) {
      MPointerList<MXmlItem, 0> subFolders;
      for (MXmlItem* c = folder->GetFirstSubItem(); c; c = c->m_Next)
        if (SameText(c->m_Name, MStringT<60>(kDirectory))) subFolders.Add(c);
      if (subFolders.GetCount()) {
        listFolder = subFolders[WeightedPick(subFolders)];
        postProcessing = IntAttribute(*listFolder, "AllowPostProcessing", 1) != 0;
      }
    }
    MPointerList<MXmlItem, 0> list;
    GetPresetList(*listFolder, list, 0);
    candidates = list.GetCount();
    if (candidates >= 2) {
      const int base = list[0]->FindAttribute("Probability") ? WeightedPick(list) : UniformIndex(candidates);
      MXmlItem mix;
      LoadPresetXML(*list[base], mix);
      list.Delete(base);
      if (IntAttribute(*listFolder, "Merge", 1) != 0) {
        const int passes = listFolder->FindAttribute("Iterations") ? IntAttribute(*listFolder, "Iterations", 0)
                                                                   : ComputedPasses(list.GetCount(), multi);
        for (int pass = 0; pass < passes && list.GetCount(); ++pass) {
          const int index = UniformIndex(list.GetCount());
          MXmlItem mixed;
          LoadPresetXML(*list[index], mixed);
          list.Delete(index);
          mix.RandomMerge(mixed, 1);
          CopySharedAttributes(mixed, mix);
        }
      }
      CopySharedAttributes(*listFolder, mix);
      mix.GetSubItem(MStringT<60>("ActivePreset"))->SetAttribute("Edit", MVariant(int8_t(1)));
      // The randomiser's mark tells the target a mix from an ordinary preset, for the
      // target's call only.
      mix.m_Marks |= MXmlItem::kMarkPreset | MXmlItem::kMarkRandomize;
      try {
        applied = m_Target->LoadPreset(mix, m_Owner);
      } catch (MException&) {
        // A mix the target could not take is not applied: callers must not see success.
        applied = false;
      }
      mix.m_Marks &= static_cast<uint8_t>(~MXmlItem::kMarkRandomize);
    }
  }
  // The target holds no database preset any more.
  m_CurrentState->m_Name = MStringT<60>();
  m_CurrentState->m_Identifier = MStringT<60>();
  m_Modified = true;
  UpdatePresetName();
  if (postProcessing) {
    if (m_Target) m_Target->RandomizeUsingPresets();
    // Managed parameters randomise with the target's own variation.
    for (int i = 0; i < m_Parameters.GetCount(); ++i) m_Parameters[i]->GenerateRandomSettings();
  }
  m_OnRandomized.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
  if (!applied) return 0;
  m_OnPresetLoaded.ExecuteImmediately(MOnNotifyParams{nullptr, m_Owner, 0});
  if (m_Owner) {
    m_Owner->DetectMinimalSize();
    m_Owner->Initialize();
  }
  return multi ? candidates * candidates : candidates;
}
