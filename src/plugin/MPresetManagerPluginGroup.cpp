/*
 * Saves and loads one parameter group through the plug-in's StoreGroup, which serves both
 * directions: the mode given to MXmlStore decides whether it writes or reads.
 */
#include "plugin/MPresetManagerPluginGroup.h"

#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "plugin/MPlugin.h"

bool MPresetManagerPluginGroupBase::SavePreset(MXmlItem& item, int flags, MControl& owner, char randomize,
                                                 const MStringT<60>& name) {
  MPlugin* plugin = m_Group.m_Plugin;
  if (!plugin) return false;
  // Runs before the store is opened, so a cancelled naming writes no group data.
  if (!MPresetBase::SavePreset(item, flags, owner, randomize, name)) return false;
  MXmlStore store(MXmlStore::kSave, &item);
  return plugin->StoreGroup(m_Group, store);
}

bool MPresetManagerPluginGroupBase::LoadPreset(MXmlItem& item, MControl*) {
  MPlugin* plugin = m_Group.m_Plugin;
  if (!plugin) return false;
  bool result = false;
  try {
    MXmlStore store(0, &item);
    result = plugin->StoreGroup(m_Group, store);
  } catch (MException&) {
    result = false;
  } catch (...) {
    MFATALEXCEPTION(MSystemExceptionText("MPresetManagerPluginGroupBase::LoadPreset"));
    result = false;
  }
  // Reached after a failure too, because StoreGroup may have changed some parameters before it
  // threw.
  plugin->LoadUpdate();
  plugin->LoadUpdateGUI();
  return result;
}

MPresetManagerPluginGroup::MPresetManagerPluginGroup(MParameterGroup& group, const MStringT<60>& name, int option)
    : m_GroupTarget(group, option) {
  Initialize(m_GroupTarget, name, nullptr, MStringT<60>());
  // The group is changed last: if Initialize throws, it still holds its previous manager.
  if (group.m_PresetManager != this) delete group.m_PresetManager;
  group.m_PresetManager = this;
}
