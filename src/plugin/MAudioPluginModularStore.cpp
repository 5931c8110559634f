// The modular host's stored configuration: the lane outputs, one element per module, the
// older forms it still reads, and the checks that keep hostile numbers inside the grid.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "kernel/MKeywordTables.h"
#include "plugin/MAudioPluginModular.h"

using MModularSubPlugin = MAudioPluginModular::MModularSubPlugin;

namespace {

// Lengths are checked first, so CompareStrings only sees strings of equal length; the largest int
// as its limit keeps the comparison from stopping early.
bool SameText(const MStringT<60>& a, const MStringT<60>& b) {
  return a.GetLength() == b.GetLength() && MStringT<60>::CompareStrings(a, 0, b, 0, 2147483647) == 0;
}

MStringT<60> Key(const char* name, int index) { return MXmlStore::ElementKey(MStringT<60>(name), index); }

// Attributes written only when they differ from the value a missing one reads as.
void StoreInt8(MXmlStore& store, const MStringAndHashT<24>& key, uint8_t& value, uint8_t fallback) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    // A value equal to the fallback leaves the item untouched, so changing a fallback also changes
    // what existing settings mean.
    if (value != fallback) item.SetAttribute(key, MVariant(static_cast<int8_t>(value)));
  } else {
    // GetAttribute takes no key: it returns what the HasAttribute just before it found, so no
    // other lookup may come between them. Reading also normalises the flag: a stored 5 becomes 1.
    value = item.HasAttribute(key) ? static_cast<uint8_t>(item.GetAttribute().GetInt8() != 0) : fallback;
  }
}

void StoreInt32(MXmlStore& store, const MStringAndHashT<24>& key, int32_t& value, int32_t fallback) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    if (value != fallback) item.SetAttribute(key, MVariant(value));
  } else {
    value = item.HasAttribute(key) ? item.GetAttribute().GetInt32() : fallback;
  }
}

void StoreMask(MXmlStore& store, const MStringAndHashT<24>& key, uint64_t& value, uint64_t fallback) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    // The mask travels as a signed number. With bit 63 set it is stored as negative, and the cast
    // back on loading restores the same 64 bits.
    if (value != fallback) item.SetAttribute(key, MVariant(static_cast<long long>(value)));
  } else {
    value = item.HasAttribute(key) ? static_cast<uint64_t>(item.GetAttribute().GetInt64()) : fallback;
  }
}

void StoreDouble(MXmlStore& store, const MStringAndHashT<24>& key, double& value, double fallback) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    // The test is negated so that a NaN, which fails every comparison, is still written. A
    // difference below 1e-10 is dropped and reads back as exactly the fallback.
    if (!(std::fabs(value - fallback) < 1e-10)) item.SetAttribute(key, MVariant(value));
  } else {
    value = item.HasAttribute(key) ? item.GetAttribute().GetDouble() : fallback;
  }
}

void StoreText(MXmlStore& store, const MStringAndHashT<24>& key, MStringT<60>& value) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    if (!value.IsEmpty()) item.SetAttribute(key, MVariant(value));
  } else {
    value = item.HasAttribute(key) ? item.GetAttribute().GetString() : MStringT<60>();
  }
}

// A stored lane: -1 (the module's own lane) or 0 .. lanes - 1; anything else is -1.
int32_t CheckedLane(int32_t lane, int lanes) { return lane >= -1 && lane < lanes ? lane : -1; }

// Shifting a 64-bit value by 64 is undefined, so that case is answered separately. Three lanes
// give (1 << 3) - 1 = 7, the lowest three bits.
uint64_t LaneMask(int lanes) { return lanes >= 64 ? ~uint64_t(0) : (uint64_t(1) << lanes) - 1; }

}  // namespace

// ---- Lane output ----------------------------------------------------------------------------------

void MAudioPluginModular::OutputSettings::Store(MXmlStore& store) { StoreInt8(store, "Enabled", Enabled, 1); }

// ---- Module element --------------------------------------------------------------------------------

void MModularSubPlugin::Store(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  const bool saving = store.IsSaving();
  // Held to at least 1 because LaneMask shifts by it and the lane checks below use it as their
  // upper limit.
  const int lanes = std::clamp(m_Host->m_LaneCount, 1, kMaxLanes);
  const uint64_t laneMask = LaneMask(lanes);
  // A block's bank take writes the current bank meanwhile: read and written once here.
  int32_t currentBank = std::clamp(MRelaxedLoad(CurrentBank), 0, std::clamp(BankCount, 1, 64) - 1);

  if (saving) {
    item.SetAttribute("Name", MVariant(m_Name));
    item.SetAttribute("FullName", MVariant(m_FullName));
  } else {
    m_Name = item.GetExistingAttribute("Name").GetString();
    if (item.HasAttribute("FullName")) m_FullName = item.GetAttribute().GetString();
  }
  // Set in both directions, so the ID follows the name even when the module is only being saved.
  m_ID = m_Name;
  m_Enabled.StoreValue(store, "Enabled", 1);
  StoreInt8(store, "Mute", Mute, 0);
  StoreInt8(store, "DWB", DWB, 0);
  StoreInt32(store, "BankCount", BankCount, 1);
  StoreInt32(store, "CurrentBank", currentBank, 0);
  if (!saving) {
    MRelaxedStore(CurrentBank, currentBank);
    // New banks, and a module about to be loaded anew: the hand-overs are made again, and
    // a bank move asked for before the load is the load's.
    ++m_BankGeneration;
    m_BankDue.store(0, std::memory_order_release);
  }
  StoreText(store, "BankUpdateMP", BankUpdateMP);
  StoreInt32(store, "BankUpdateLevel", BankUpdateLevel, 0);
  if (!saving) {
    // A stored count of 0 becomes 1 and 1000 becomes 64. This has to happen before UpdateBanks and
    // the bank loop, which both come after it and rely on the final count.
    BankCount = std::clamp(BankCount, 1, 64);
    // An older form that is read but not written here. When present it overrides BankUpdateLevel:
    // nonzero becomes the largest int, zero becomes 0.
    if (item.HasAttribute("BankUpdateRoot")) BankUpdateLevel = item.GetAttribute().GetInt8() ? 2147483647 : 0;
  }
  UpdateBanks(true);
  m_Bank.StoreValue(store, "Bank", 0);

  for (int i = 0; i < BankCount; ++i) {
    const MStringT<60> key = Key("Bank", i);
    if (saving) {
      MXmlItem* bank = new MXmlItem(key, &item);
      *bank = *m_Banks[i];
      // The banks are held packed, so the copy is unpacked before it goes into the saved tree;
      // m_Banks[i] itself stays packed.
      bank->Unpack();
      // Named again because the assignment above copies a whole stored bank over the new element,
      // and loading looks the bank up by this key.
      bank->m_Name = key;
    } else {
      // Read again only by a bank change and a save, both on the main thread: kept packed.
      *m_Banks[i] = *item.GetSubItem(key);
      m_Banks[i]->Pack();
    }
  }

  // Inputs.
  if (m_Descriptor->InputCount < 0) {
    // A negative count in the descriptor marks a module whose number of inputs can vary. Only then
    // is the count stored; otherwise the slot keeps the one it already has.
    StoreInt32(store, "InputCount", InputCount, 2);
    if (!saving) InputCount = std::clamp(InputCount, 0, lanes);
  }
  StoreMask(store, "MaskIn", MaskIn, 1);
  StoreMask(store, "MaskInSteal", MaskInSteal, 0);
  if (!saving) {
    // Bits for lanes this host does not have are dropped. With 4 lanes the mask is 15, so a stored
    // 19 (binary 10011) becomes 3.
    MaskIn &= laneMask;
    MaskInSteal &= laneMask;
  }
  // Bounded by the array as well as by InputCount, so the loop cannot index past InputIndex
  // whatever the count says.
  const int inputs = std::clamp(InputCount, 0, InputIndex.GetCount());
  for (int k = 0; k < inputs; ++k) {
    StoreInt32(store, Key("InputIndex", k), InputIndex[k], -1);
    // With 8 lanes a stored 7 is kept, while 8 or -2 becomes -1.
    if (!saving) InputIndex[k] = CheckedLane(InputIndex[k], lanes);
    StoreInt8(store, Key("InputSteal", k), InputSteal[k], 0);
  }

  // Outputs.
  if (m_Descriptor->OutputCount < 0) {
    StoreInt32(store, "OutputCount", OutputCount, 2);
    if (!saving) OutputCount = std::clamp(OutputCount, 0, lanes);
  }
  StoreMask(store, "MaskOut", MaskOut, 1);
  if (!saving) MaskOut &= laneMask;
  const int outputs = std::clamp(OutputCount, 0, OutputIndex.GetCount());
  for (int k = 0; k < outputs; ++k) {
    // A missing output index reads as lane 0, unlike a missing input index, which reads as -1.
    StoreInt32(store, Key("OutputIndex", k), OutputIndex[k], 0);
    if (!saving) OutputIndex[k] = CheckedLane(OutputIndex[k], lanes);
  }

  StoreInt32(store, "FeedbackChannel", FeedbackChannel, -1);
  StoreDouble(store, "FeedbackGain", FeedbackGain, 1.0);
  StoreInt8(store, "EnableMIDIInput", EnableMIDIInput, 0);
  StoreInt32(store, "MIDIChannel", MIDIChannel, 0);
  // IsVoiceEnabledForModule takes 0 as every channel and otherwise compares with the voice's
  // channel plus one, so a number outside 0 to 16 falls back to every channel.
  if (!saving && (MIDIChannel < 0 || MIDIChannel > 16)) MIDIChannel = 0;
  // Both ends are inclusive: a voice whose note equals NoteMin or NoteMax still starts.
  StoreInt32(store, "NoteMin", NoteMin, 0);
  StoreInt32(store, "NoteMax", NoteMax, 127);
  StoreInt32(store, "SynchronizePhaseIndex", SynchronizePhaseIndex, -1);
  StoreText(store, "Notes", Notes);
  StoreInt8(store, "TNoteOn", TNoteOn, 1);
  StoreInt8(store, "TNoteOff", TNoteOff, 0);
  StoreInt8(store, "TSustainOn", TSustainOn, 0);
  StoreInt8(store, "TSustainOff", TSustainOff, 0);
  StoreInt8(store, "TCCOn", TCCOn, 0);
  StoreInt8(store, "TCCOff", TCCOff, 0);
  StoreInt32(store, "TCC", TCC, 66);
  StoreDouble(store, "TProbability", TProbability, 1.0);
  StoreDouble(store, "TVOIncPerSec", TVOIncPerSec, -0.1);
  StoreInt8(store, "TVOOverride", TVOOverride, 0);
  if (saving) {
    // Kept as keyword text, so the saved form does not depend on the numbers behind the choices.
    if (TVOBy != kVelocityNoteOn)
      item.SetAttribute("TVOBy", MVariant(MKeywords::MVelocityOffBy::GetText(TVOBy)));
  } else {
    TVOBy = item.HasAttribute("TVOBy") ? MKeywords::MVelocityOffBy::ParseString(item.GetAttribute().GetString()) : 0;
  }

  MSubPlugin::Store(store);
  // Applied after the base store so that it has the last word on the bypass state; the slot may
  // have no plugin, hence the check.
  if (!saving && item.HasAttribute("Bypass") && m_Plugin) m_Plugin->SetBypass(item.GetAttribute().GetInt8());
}

// ---- Host ---------------------------------------------------------------------------------------------

void MAudioPluginModular::LoadMessage(const MStringT<60>& text) {
  // Inside the state road (possibly on a host thread) the report is shown once when the
  // load ends; only a load outside it (the built-in configuration) shows a box at once.
  if (GetRootPlugin()->m_LoadDepth == 0) MShowMessageBox(text);
  AddLoadErrorMessage(text, MStringT<60>());
}

// Saving writes lanes, then modules, then the base settings. Loading empties the grid, fills it
// from the module elements or an import, makes full names unique, processes the grid and only then
// runs the base store. An MException while modules load is reported and leaves an empty grid, but
// the rest of the load continues.
void MAudioPluginModular::Store(MXmlStore& store) {
  StorePrepare(store);
  MXmlItem& root = *store.m_Item;
  const int lanes = m_OutputSettings.GetCount();

  if (store.IsSaving()) {
    for (int j = 0; j < lanes; ++j) {
      MXmlItem* lane = root.GetSubItem(Key("Output", j));
      MXmlStore child(store, lane);
      m_OutputSettings[j].Store(child);
      // A lane at its default writes no attribute, so its element would be empty. Removing it
      // loses nothing, since LoadPlugins reads a missing lane as enabled.
      if (lane->GetAttributeCount() == 0 && lane->GetSubItemCount() == 0) lane->Delete();
    }
    MXmlItem* plugins = root.GetSubItem("Plugins");
    // Emptied first, so that saving into an item that already holds modules does not add them a
    // second time.
    plugins->Clear();
    for (int y = 0; y < GridHeight; ++y) {
      for (int x = 0; x < Grid.GetCount(); ++x) {
        MModularSubPlugin* slot = GetPluginAt(x, y);
        if (!slot) continue;
        MXmlItem* element = new MXmlItem(MStringT<60>("Plugin"), plugins);
        element->SetAttribute("X", MVariant(int32_t(x)));
        element->SetAttribute("Y", MVariant(int32_t(y)));
        MXmlStore child(store, element);
        slot->Store(child);
      }
    }
    MAudioPlugin::Store(store);
    return;
  }

  int depth = 0;
  // Counts the hosts above this one. The throw comes before the grid is cleared and outside the
  // try below, so it reaches the caller with the present modules untouched.
  for (MAudioPlugin* above = m_Parent; above; above = above->m_Parent) ++depth;
  if (depth > kMaxNesting)
    throw MException(MStringT<60>(), MStringT<60>("Modular settings nested too deeply."), 0);

  // Settings a multiband host wrapped around ours.
  MXmlItem* item = &root;
  // band0 is used only when the root has no Plugins of its own and band0 does. Just the modules
  // and lanes come from it; the base store at the end still gets the original store.
  if (!root.GetExistingSubItem("Plugins")) {
    if (MXmlItem* band = root.GetExistingSubItem("band0"); band && band->GetExistingSubItem("Plugins")) item = band;
  }
  m_OnParameterSetChange.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
  ClearPluginsUnsafe();
  // The engine's store below ends the load by clearing every module's registry and building
  // them all again with the host's (a basic host's store leaves the registries alone).
  struct RebuildPending {
    int& pending;
    bool set;
    ~RebuildPending() {
      if (set) --pending;
    }
  } rebuildPending{m_RegistryRebuildPending, !m_Features.m_BandInstance};
  if (rebuildPending.set) ++m_RegistryRebuildPending;

  // Import covers settings without a module list, and those named MThumplanesettings when this
  // host has another ID.
  const bool import = !item->GetExistingSubItem("Plugins") ||
                      (SameText(item->m_Name, MStringT<60>("MThumplanesettings")) &&
                       !SameText(GetPluginID(), MStringT<60>("MThumplane")));
  try {
    if (import) {
      LoadMessage("Modular with incorrect settings.");
      // The import path reads no lane settings, so every lane is switched on rather than keeping
      // its previous state.
      for (int j = 0; j < lanes; ++j) m_OutputSettings[j].Enabled = 1;
      MXmlStore whole(store, item);
      ImportSingleModule(whole, *item);
    } else {
      LoadPlugins(*item);
    }
  } catch (const MException& e) {
    if (GetRootPlugin()->m_LoadDepth == 0) MShowMessageBox(e.m_Message);
    AddLoadErrorMessage(e.m_Message, e.m_Caption);
    // Modules placed before the failure are removed too, so a load never ends with half a grid.
    ClearPluginsUnsafe();
  }

  // Repeated full names: the later module takes the next free name of its entry.
  for (int i = 0; i < m_SubPlugins.GetCount(); ++i) {
    // Starting at i + 1 lets the earliest holder keep its name: of three modules with the same
    // full name, the second and third are renamed.
    for (int j = i + 1; j < m_SubPlugins.GetCount(); ++j) {
      auto* later = static_cast<MModularSubPlugin*>(m_SubPlugins[j]);
      if (SameText(m_SubPlugins[i]->m_FullName, later->m_FullName))
        later->m_FullName = GetUniqueSubPluginFullName(later->m_Descriptor->FullName);
    }
  }

  m_OnParameterSetChangeAfter.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
  ProcessGrid(1);
  if (rebuildPending.set) {
    // Disarmed before the manual decrement so that the destructor does not count down twice; the
    // destructor serves exits by an exception.
    rebuildPending.set = false;
    --m_RegistryRebuildPending;
  }
  MAudioPlugin::Store(store);
}

// A faulty element costs only itself: it is reported and the loop goes on. A position outside the
// grid goes straight to the report, while an unknown module passes through LoadMessage, which may
// also show a box.
void MAudioPluginModular::LoadPlugins(MXmlItem& item) {
  const int lanes = m_OutputSettings.GetCount();
  for (int j = 0; j < lanes; ++j) {
    MXmlStore lane(0, item.GetSubItem(Key("Output", j)));
    m_OutputSettings[j].Store(lane);
  }
  MXmlItem& plugins = *item.GetExistingSubItem("Plugins");
  MXmlItem::IteratorName it(plugins, "Plugin");
  while (it++) {
    MXmlItem& element = *it.m_Current;
    const int x = element.GetExistingAttribute("X").GetInt32();
    const int y = element.GetExistingAttribute("Y").GetInt32();
    // Read before the position check so that the skip message can name the module.
    const MStringT<60> name = element.GetExistingAttribute("Name").GetString();
    if (x < 0 || x >= Grid.GetCount() || y < 0 || y >= GridHeight) {
      MStringT<60> line("Module outside the grid skipped: ");
      line << name;
      AddLoadErrorMessage(line, MStringT<60>());
      continue;
    }
    MPluginDescriptor* descriptor = GetPluginDescriptorByID(name);
    if (!descriptor) {
      MStringT<60> line("Module not found: ");
      line << name;
      LoadMessage(line);
      continue;
    }
    // The module is placed first because the slot's Store reads its descriptor to decide whether
    // the input and output counts are stored.
    MModularSubPlugin* slot = PutPlugin(MVector2DT<int>(x, y), *descriptor, 0);
    MXmlStore child(0, &element);
    slot->Store(child);
  }
}

// Finds the module from the name of the topmost element. For example, MFooMBsettings loses its M,
// then "settings", then the MB ending, leaving Foo to look up. With no match it returns and the
// grid stays empty.
void MAudioPluginModular::ImportSingleModule(MXmlStore& store, MXmlItem& item) {
  // The item may be a band inside a wrapper, whose own name says nothing about the module, so the
  // walk goes up to the root.
  MXmlItem* top = &item;
  while (top->m_Parent) top = top->m_Parent;
  MStringT<60> name = top->m_Name;
  if (name.IsEmpty()) return;
  if (name[0] == 'M') name.Delete(0, 1);
  const MStringT<60>& identity = GetPluginID();
  if (identity.GetLength() > 0 && SameText(name, identity.GetSubString(1, identity.GetLength() - 1))) return;
  name.ReplaceAllT(MStringT<60>("MultiBand"), MStringT<60>(), 1);
  name.ReplaceAllT(MStringT<60>("settings"), MStringT<60>(), 1);
  // Tested after "settings" is gone, since only then is MB at the end. The length check keeps a
  // name that is just MB from becoming empty.
  if (name.GetLength() >= 3 && name[name.GetLength() - 2] == 'M' && name[name.GetLength() - 1] == 'B')
    name.Delete(name.GetLength() - 2, 2);
  // The aliases are looked up with the shortened name, so their keys must be in that form.
  if (const MStringT<60>* replacement = LegacyModuleAliases.Get(name)) name = *replacement;
  MPluginDescriptor* descriptor = GetPluginDescriptorByID(name);
  if (!descriptor) return;
  MModularSubPlugin* slot = PutPlugin(MVector2DT<int>(0, 1), *descriptor, 0);
  MXmlStore whole(0, &item);
  (void)store;
  // The item holds a plugin's own settings, not a module element with Name and banks, so they go
  // directly to the plugin instead of through the slot's Store.
  slot->m_Plugin->StorePluginSettings(whole);
  // A module with two inputs takes its second from the last lane: with 8 columns, index 7.
  if (descriptor->InputCount == 2 && slot->InputIndex.GetCount() > 1) slot->InputIndex[1] = Grid.GetCount() - 1;
}
