/*
 * Implements registration, edits and storage for the switch, group and tab parameters. An edit
 * turns a ratio into an on/off state, which is in place before listeners hear of it. Switches and
 * group switches share one save and load helper, which leaves out a state equal to its fallback
 * and restores that fallback when the attribute is missing. A group also stores its collapsed
 * state and a child item for its presets, and makes its preset manager only on demand.
 */
#include "params/MParameterBool.h"

#include "plugin/MPlugin.h"

namespace {

// An exact one-character match: empty text, "0.0" and "Off" all fail it and so parse as on.
bool IsTextZero(const MStringT<60>& text) { return text.GetLength() == 1 && text[0] == '0'; }

// The 8-bit state attribute, shared by switches and group switches.
void StoreState(MXmlStore& store, const MStringAndHashT<24>& key, MTypeStorage<char, char>& state, char fallback,
                bool write, bool* setMarker) {
  if (store.IsSaving()) {
    if (write) store.m_Item->SetAttribute(key, MVariant(int8_t(state.GetRaw() != 0 ? 1 : 0)));
    return;
  }
  // GetAttribute takes no key and reads the attribute that HasAttribute has just found, so the two
  // calls must stay together.
  const bool on = store.m_Item->HasAttribute(key) ? store.m_Item->GetAttribute().GetInt32() != 0 : fallback != 0;
  state.Set(on ? 1 : 0);
  if (setMarker) *setMarker = true;
}

// The mark is looked up on the root, so an item nested anywhere in a preset counts as well; a
// store without an item does not.
bool IsPresetTree(const MXmlStore& store) {
  return store.m_Item && (store.m_Item->GetRoot()->m_Marks & MXmlItem::kMarkPreset);
}

}  // namespace

// ---- MParameterBool -----------------------------------------------------------------------

void MParameterBool::SetB(MPlugin* plugin, const MStringT<4>& name, const MStringT<4>& identifier,
                          const MStringT<4>& help, char value, MParameterButtonType::Enum type, char flag) {
  Initialize(plugin, name, identifier, MStringT<60>(help));
  SetFlag(kDiscrete, true);
  m_Default = value;
  m_Storage.Set(value);
  // The low four bits are rebuilt from nothing, so registering twice cannot leave both 0x1 and 0x4
  // set: they end as 0x9 with flag and 0xc without.
  uint8_t flags = static_cast<uint8_t>(m_SwitchFlags & 0xf0);
  if (flag) flags |= 0x1;
  else flags |= 0x4;
  flags |= 0x8;
  m_SwitchFlags = flags;
  m_ButtonType = type;
}

bool MParameterBool::SetParameterEdited(double ratio) {
  const bool on = ratio >= 0.5;
  // Going from 0.7 to 0.9 stays on, so it raises no event and returns false.
  if (on == IsOn()) return false;
  m_Storage.Set(on ? 1 : 0);
  m_ValueSet = true;
  MParameter::SetParameterEdited(ratio);
  MParameter::SetParameterProcessing(ratio);
  return true;
}

double MParameterBool::ParseParameterValueText(const MStringT<60>& text) { return IsTextZero(text) ? 0 : 1; }

void MParameterBool::Store(MXmlStore& store, char force) {
  if (!TakesPartInStore(store)) return;
  // force also shapes the key: with the default flags, identifier "Drive1" is stored as "#Drive"
  // when forced and "#Drive1" otherwise, so loading needs the same force as saving.
  const MStringAndHashT<24> key(GetStoreAttributeName(store, force));
  StoreState(store, key, m_Storage, m_Default, force || IsOn() != (m_Default != 0), &m_ValueSet);
}

void MParameterBool::StoreValue(MXmlStore& store, const MStringT<60>& name, char fallback) {
  // Save and load must pass the same fallback: an on state saved with fallback 1 writes nothing,
  // and loading that with fallback 0 would give off.
  StoreState(store, MStringAndHashT<24>(name), m_Storage, fallback, IsOn() != (fallback != 0), &m_ValueSet);
}

// ---- MParameterGroup ----------------------------------------------------------------------

void MParameterGroup::SetUpBeforeInitialize() {
  // Keeps only kOwnSwitch and kSetterFlag from before, so the collapsed flags and OfferPresets
  // must come after SetG or they are lost.
  m_GroupFlags = static_cast<uint16_t>(0x50 | (m_GroupFlags & 0x3000));
  SetFlag(kTouchForwarding, false);
  m_Collapsed = 0;
}

void MParameterGroup::SetG(MPlugin* plugin, const MStringT<4>& name, const MStringT<4>& identifier,
                           const MStringT<4>& help, char flag, char value) {
  SetUpBeforeInitialize();
  Initialize(plugin, name, identifier, MStringT<60>(help));
  SetFlag(kDiscrete, true);
  m_GroupFlags = static_cast<uint16_t>((m_GroupFlags | kOwnSwitch) & ~kSetterFlag);
  if (flag) m_GroupFlags |= kSetterFlag;
  m_Default = value;
  m_Storage.Set(value);
}

void MParameterGroup::SetG(MPlugin* plugin, const MStringT<4>& name, const MStringT<4>& identifier,
                           const MStringT<4>& help, char flag) {
  SetUpBeforeInitialize();
  Initialize(plugin, name, identifier, MStringT<60>(help));
  SetFlag(kDiscrete, true);
  m_GroupFlags = static_cast<uint16_t>(m_GroupFlags & ~(kOwnSwitch | kSetterFlag));
  if (flag) m_GroupFlags |= kSetterFlag;
  m_Default = 0;
  m_Storage.Set(0);
  SetFlag(kUnlisted, true);
}

bool MParameterGroup::SetParameterEdited(double ratio) {
  const bool on = ratio >= 0.5;
  if (on == IsOn()) return false;
  m_Storage.Set(on ? 1 : 0);
  m_ValueSet = true;
  // Unlike the plain switch, a group fires no processing event here; m_ValueSet and the deferred
  // actualise event carry the change.
  MParameter::SetParameterEdited(ratio);
  return true;
}

double MParameterGroup::ParseParameterValueText(const MStringT<60>& text) { return IsTextZero(text) ? 0 : 1; }

void MParameterGroup::Store(MXmlStore& store, char force) {
  if (!TakesPartInStore(store)) return;
  if (!HasGroupFlag(kOwnSwitch) && !HasGroupFlag(kCollapsedStored) && !HasPresets()) return;
  const MStringT<60> identifier = GetStoreAttributeName(store, force);
  if (HasGroupFlag(kOwnSwitch))
    StoreState(store, MStringAndHashT<24>(identifier), m_Storage, m_Default, force || IsOn() != (m_Default != 0),
               &m_ValueSet);
  if (HasGroupFlag(kCollapsedStored)) {
    MStringT<60> name(identifier);
    name << "Collapsed";
    const MStringAndHashT<24> key(name);
    if (store.IsSaving()) {
      // With kCollapsedDefault an expanded group must write its 0, because a missing attribute
      // loads as collapsed.
      if (m_Collapsed || HasGroupFlag(kCollapsedDefault)) store.m_Item->SetAttribute(key, MVariant(int8_t(m_Collapsed)));
    } else if (!IsPresetTree(store)) {
      if (store.m_Item->HasAttribute(key)) m_Collapsed = store.m_Item->GetAttribute().GetInt32() != 0 ? 1 : 0;
      else m_Collapsed = HasGroupFlag(kCollapsedDefault) ? 1 : 0;
    }
  }
  if (!HasPresets()) return;
  MStringT<60> name(identifier);
  name << "PresetManager";
  // A manager not made yet has no current preset, so it writes nothing and loading what a
  // state without its sub-item holds changes nothing; a stored current preset makes it.
  if (!m_PresetManager && (store.IsSaving() || !store.m_Item->HasSubItem(name))) return;
  MPresetManager* manager = GetPresetManager();
  if (!manager) return;
  MXmlItem* item = store.m_Item->GetSubItem(name);
  MXmlStore child(store, item);
  manager->Store(child);
  // A manager that stored nothing leaves no empty child item behind.
  if (item->GetAttributeCount() == 0 && item->GetSubItemCount() == 0) item->Delete();
}

MPresetManager* MParameterGroup::GetPresetManager() {
  // The plug-in fills m_PresetManager through the reference, hence the fresh read below; if it
  // stays null, the next call asks again.
  if (!m_PresetManager && HasGroupFlag(kPresetsOffered) && m_Plugin) m_Plugin->MakeGroupPresetManager(*this);
  return m_PresetManager;
}

// ---- MParameterTab ------------------------------------------------------------------------

void MParameterTab::Store(MXmlStore& store, char force) {
  if (!TakesPartInStore(store)) return;
  // Without an identifier of their own, such tabs would all share one attribute name.
  if (m_Identifier.IsEmpty() || (m_Identifier.GetLength() == 1 && m_Identifier[0] == '~')) return;
  MStringT<60> name(GetStoreAttributeName(store, force));
  name << "Tab";
  const MStringAndHashT<24> key(name);
  if (store.IsSaving()) {
    if (force || m_SelectedPage >= 1) store.m_Item->SetAttribute(key, MVariant(int32_t(m_SelectedPage)));
    return;
  }
  m_SelectedPage = store.m_Item->HasAttribute(key) ? store.m_Item->GetAttribute().GetInt32() : 0;
}
