#pragma once
// Group presets: the presets of one section of a plug-in's parameters (a parameter group
// and the parameters that follow it up to the next section start), saved, loaded and
// randomised apart from the plug-in's own presets.
//
//   MPresetManagerPluginGroupBase  the preset target: stores and loads the group's section
//                                  through the plug-in's StoreGroup
//   MPresetManagerPluginGroup      the preset manager bound to that target; the group owns it
//
// Threads: [main-thread] throughout (the preset menus and dialogs).
#include "params/MParameterBool.h"
#include "presets/MPresetBase.h"
#include "presets/MPresetManager.h"

class MPresetManagerPluginGroupBase : public MPresetBase {
 public:
  // group borrowed (it owns the manager that contains this target); option is the
  // creator's integer, kept for the preset manager's use.
  MPresetManagerPluginGroupBase(MParameterGroup& group, int option) : m_Group(group), m_Option(option) {}

  // Refused (false) when the group has no plug-in. Otherwise the base's naming (false when
  // cancelled), then the group's section written into item; the result is StoreGroup's.
  bool SavePreset(MXmlItem& item, int flags, MControl& owner, char randomize, const MStringT<60>& name) override;
  // False when the group has no plug-in. Otherwise the group's section read from item;
  // then, whatever happened, the plug-in's LoadUpdate and LoadUpdateGUI. An MException
  // gives false; any other exception goes to the catch-all hook and gives false.
  bool LoadPreset(MXmlItem& item, MControl* owner) override;

  MParameterGroup& m_Group;
  int m_Option;
};

class MPresetManagerPluginGroup : public MPresetManager {
 public:
  // Binds the manager to the group's target under name (no owner control, the default
  // preset folder), deletes the group's previous manager and becomes the group's manager:
  // the group owns and deletes it from then on.
  MPresetManagerPluginGroup(MParameterGroup& group, const MStringT<60>& name, int option);

  MPresetManagerPluginGroupBase m_GroupTarget;
};
