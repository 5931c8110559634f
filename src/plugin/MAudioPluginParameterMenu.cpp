// The context menu of a parameter's control: back to the default value, or the
// parameter's help. The entries come as a plain list, so that a host that shows its own
// context menu offers the same ones and hands the chosen id back.
#include <algorithm>
#include <memory>
#include <vector>

#include "graphics/MStyleIndices.h"
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/core/MSTML.h"
#include "gui/core/MWindowsModule.h"
#include "gui/dialogs/MShowInfo.h"
#include "gui/lists/MMenu.h"
#include "params/MParameter.h"
#include "plugin/MAudioPlugin.h"

namespace {

MAudioPlugin::MPluginMenuItem* NewEntry(const char* caption, const char* description, const char* icon, int id) {
  auto* entry = new MAudioPlugin::MPluginMenuItem;
  entry->m_Caption = MStringT<60>(caption);
  entry->m_Description = MStringT<60>(description);
  entry->m_Icon = MStdIcon::ParseString(MStringT<60>(icon));
  entry->m_ID = id;
  return entry;
}

}  // namespace

void MAudioPlugin::GetParameterRClickMenu(int index, MList<MPluginMenuItem, 0>& list) {
  list.Add(NewEntry("Default value", "Resets the parameter to its default value.", "reset", kParameterMenuDefault));
  if (index >= 0 && index < GetRegistryCount() && GetAutomaton(index)->m_Parameter->GetHelpMessage().IsEmpty()) return;
  list.Add(NewEntry("Help", "Displays information about the parameter.", "help", kParameterMenuHelp));
}

bool MAudioPlugin::ProcessParameterRClick(int index, MControl& control) {
  MList<MPluginMenuItem, 0> entries;
  GetParameterRClickMenu(index, entries);
  MMenu menu(control, MStringT<60>());
  for (int i = 0; i < entries.GetCount(); ++i) {
    const MPluginMenuItem& entry = *entries[i];
    if (entry.m_ID < 0) {
      menu.AddSeparator();
      continue;
    }
    menu.AddItem(new MMenuItem(entry.m_Caption, entry.m_Description, static_cast<MStdIcon::Enum>(entry.m_Icon),
                               entry.m_ID));
  }
  ProcessParameterRClickMenu(index, static_cast<int>(menu.Run(&control)), &menu);
  return true;
}

void MAudioPlugin::ProcessParameterRClickMenu(int index, int id, MMenu* menu) {
  (void)menu;
  const int count = GetRegistryCount();
  if (id == kParameterMenuHelp) {
    MStringT<60> text(MControl::HelpInfoTemplate);
    if (index >= 0 && index < count) text << GetAutomaton(index)->m_Parameter->GetHelpMessage();
    else text << "0";
    auto stml = std::make_unique<MSTML>();
    MWindowsModule::LoadHelpText(*stml, text);
    const MContent content(stml.release());
    if (MControl* owner = GetEditorWindow()) {
      MShowInfo(*owner, content, MStringT<60>("Help"));
      return;
    }
    // No editor open (a host's own menu): the box gets an owner of its own for its life.
    MControl owner;
    MShowInfo(owner, content, MStringT<60>("Help"));
    return;
  }
  if (id != kParameterMenuDefault || index < 0 || index >= count) return;

  const auto resetAt = [&](int k) {
    MParameter& parameter = *GetAutomaton(k)->m_Parameter;
    const double value = parameter.GetParameterDefaultValue();
    if (parameter.SetParameterEdited(value)) parameter.SetParameterProcessing(value);
  };
  MAutomaton& entry = *GetAutomaton(index);
  if (entry.m_Index >= 0 && entry.m_Index < count) resetAt(entry.m_Index);
  MParameter& first = *entry.m_Parameter;
  first.NotifyChanged(1, 0, 1);
  // A ring comes back to its first parameter; a chain that loops elsewhere ends at the
  // first parameter met twice.
  std::vector<MParameter*> met{&first};
  for (MParameter* linked = first.GetNextLinked(); linked && linked != &first; linked = linked->GetNextLinked()) {
    if (std::find(met.begin(), met.end(), linked) != met.end()) break;
    met.push_back(linked);
    const int k = GetParameterIndex(*linked);
    if (k >= 0 && k < count) resetAt(k);
    linked->NotifyChanged(1, 0, 1);
  }
}
