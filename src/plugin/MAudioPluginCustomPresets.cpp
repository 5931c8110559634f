// Custom presets: the preset folders of a product's preset identifiers, the preset files in
// them, and loading, stepping and randomising what each identifier covers.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "editor/MCustomEditor.h"
#include "gui/dialogs/MShowError.h"
#include "io/MFile.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "kernel/MLock.h"
#include "kernel/MPathFormat.h"
#include "modulation/MMultiParameter.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/MCustomPluginData.h"
#include "plugin/MPluginWindow.h"

namespace {

using Text = MStringT<60>;

// What one preset identifier covers: macro control indices and the modules to store.
struct Coverage {
  // Indices into the plug-in's m_MultiParameters. CoverageOf fills them only with values it has
  // range-checked or counted up from zero, so users index without a further test.
  std::vector<int> m_Macros;
  // Borrowed from the custom data, which keeps ownership. The pointer must not outlive that data
  // or a resize of its m_PresetModules.
  std::vector<std::unique_ptr<MAudioPlugin::MModuleToStore>>* m_Modules = nullptr;
};

// Both slashes split a path, so "..\x" is taken apart in the same way as "../x".
bool IsSeparator(MChar c) { return c == '/' || c == '\\'; }

bool Holds(const Text& text, MChar c) {
  for (int i = 0; i < text.GetLength(); ++i)
    if (text[i] == c) return true;
  return false;
}

// The text with every character other than the ASCII letters and digits left out: the
// name of a partial preset's child under "Presets".
Text LettersAndDigits(const Text& text) {
  // For example, "Osc 1/A" becomes "Osc1A". The result is empty when nothing qualifies, and
  // callers test for that before using it as a child name.
  Text kept;
  for (int i = 0; i < text.GetLength(); ++i) {
    const MChar c = text[i];
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) kept.AppendCharacters(c, 1);
  }
  return kept;
}

Text WithExtension(const Text& name) {
  // Works on a copy and appends without looking for an existing extension: "Bass.v2" becomes
  // "Bass.v2.preset".
  Text file = name;
  file << ".preset";
  return file;
}

}  // namespace

// ---- Holder --------------------------------------------------------------------------------

bool MAudioPlugin::MCustomPluginData::IsInsidePresetFolder(const MStringT<60>& path) {
  // A purely textual test that never touches the disk. An empty path passes, because it means the
  // preset folder itself.
  const int n = path.GetLength();
  if (n == 0) return true;
  // A leading separator would make the path absolute, and a leading '~' can stand for a home
  // folder.
  if (IsSeparator(path[0]) || path[0] == '~') return false;
  // Each pass takes one component. Running while start <= n lets a trailing separator end cleanly:
  // for "a/" the last pass has start = end = 2, an empty component, which is accepted.
  for (int start = 0; start <= n;) {
    int end = start;
    while (end < n && !IsSeparator(path[end])) {
      // A zero character would end the name early for a C-string file call, so the path opened
      // could differ from the one tested here.
      if (path[end] == 0) return false;
      ++end;
    }
    // Only a component of exactly two dots is refused. In "a/../b" the second pass has start 2 and
    // end 4 and fails, while "a..b" is one component of four characters and passes.
    if (end - start == 2 && path[start] == '.' && path[start + 1] == '.') return false;
    start = end + 1;
  }
  return true;
}

// Offending entries are replaced in place, never removed, because folders and names are matched to
// identifiers by index. Both the A and the B selection are treated. A refused folder becomes the
// preset folder itself, and a refused name becomes "INIT".
void MAudioPlugin::MCustomPluginData::KeepPresetPathsInside() {
  for (MStringList* folders : {&m_PresetFoldersA, &m_PresetFoldersB})
    for (int i = 0; i < folders->GetCount(); ++i)
      if (!IsInsidePresetFolder((*folders)[i])) (*folders)[i] = MStringT<60>();
  for (MStringList* names : {&m_PresetNamesA, &m_PresetNamesB})
    for (int i = 0; i < names->GetCount(); ++i)
      if (!IsInsidePresetFolder((*names)[i])) (*names)[i] = MStringT<60>("INIT");
}

// ---- Engine operations -----------------------------------------------------------------------

namespace {

// Index 0 is the main preset and covers the public macros and the full module list. An index of 1
// or more with its own entry in m_PresetMultiParameters gets just that entry's macros and modules;
// an index past the table falls back to the main coverage.
Coverage CoverageOf(MAudioPlugin& plugin, MAudioPlugin::MCustomPluginData& data, int index) {
  Coverage coverage;
  const int count = plugin.m_MultiParameters.GetCount();
  if (index >= 1 && index < static_cast<int>(data.m_PresetMultiParameters.size())) {
    // Entries outside the existing macro controls are dropped here, since the callers index
    // m_MultiParameters directly.
    for (int m : data.m_PresetMultiParameters[static_cast<size_t>(index)])
      if (m >= 0 && m < count) coverage.m_Macros.push_back(m);
    coverage.m_Modules = &data.m_PresetModules[static_cast<size_t>(index)];
  } else {
    for (int m = 0; m < plugin.CustomPublicMultiCount(); ++m) coverage.m_Macros.push_back(m);
    coverage.m_Modules = &data.m_ModulesToStore;
  }
  return coverage;
}

void ShowPresetError(MAudioPlugin& plugin, const MException& failure) {
  if (plugin.m_PluginWindow) MShowError(*plugin.m_PluginWindow, MContent(failure.m_Message, MSet<char>()), Text());
  else MShowMessageBox(failure.m_Message);
}

}  // namespace

MStringT<60> MAudioPlugin::GetCustomPresetsPath(const MStringT<60>& id, char global) {
  MCustomPluginData& data = GetOrCreateCustomData();
  // The registered spelling names the folder, whatever the case of the caller's.
  const Text registered = data.m_PresetIDs[data.GetPresetIDIndex(id)];
  const Text company = data.GetAttribute(MStringAndHashT<24>("company"), Text(MCompany));
  Text folder;
  // Spaces and control characters (codes up to 32) are left out of the company folder, so "Blue
  // Fish" gives "BlueFish". The product name keeps its spaces.
  for (int i = 0; i < company.GetLength(); ++i)
    if (company[i] > 32) folder.AppendCharacters(company[i], 1);
  const Text product = data.GetAttribute(MStringAndHashT<24>("name"), GetPluginNameVisual());
  const Text below = MPathFormat<0>::AppendPath(folder, product);
  const Text shared = MPathFormat<0>::AppendPath(MFile::SystemPath::Get(MFile::SystemPath::SharedDocuments), below);
  // Older releases kept the user's presets below ~/Documents, whatever the documents folder
  // is called now: where that folder is, the user's presets stay in it.
  Text path = global ? shared : MFile::SystemPath::GetInDocuments(below, shared, true);
  // An empty identifier uses the product folder itself. Any other gets a subfolder marked with
  // '@', such as "@Filter", and CustomLoadPresetPrevNext relies on that mark to tell partial
  // presets from main ones.
  if (!registered.IsEmpty()) {
    Text leaf("@");
    leaf << registered;
    path = MPathFormat<0>::AppendPath(path, leaf);
  }
  // The shared folder belongs to the system (a package installs presets there): it is only
  // read, and a missing one stays missing.
  if (global) return path;
  if (!MFile::IsDirectory(path)) {
    // The first use of the user's folder seeds it with the presets shared by all users.
    try {
      // This recursion is one level deep, because a call with global set returns before reaching
      // the seeding step.
      const Text shared = GetCustomPresetsPath(id, 1);
      MFile::CreatePath(path);
      if (MFile::IsDirectory(shared)) MFile::Copy(shared, path);
    } catch (MException& failure) {
      ShowPresetError(*this, failure);
    }
  }
  // Standing outside the try, this still attempts to create the folder after a failed seeding. An
  // exception raised here goes to the caller.
  MFile::CreatePath(path);
  return path;
}

// Returns a reference into the currently selected name list, so assigning through it changes the
// current preset's name.
MStringT<60>& MAudioPlugin::GetCustomPresetName(const MStringT<60>& id) {
  MCustomPluginData& data = GetOrCreateCustomData();
  const int index = data.GetPresetIDIndex(id);
  MStringList& names = data.GetSelectedPresetNames();
  if (index >= names.GetCount()) throw MException(Text(), Text("Internal preset system failure."), 0);
  return names[index];
}

MStringT<60> MAudioPlugin::GetCustomPresetFileName(MStringT<60> folder, MStringT<60> name, const MStringT<60>& id) {
  // Asks for the user's folder, never the shared one, so merely building a file name can create
  // and seed that folder.
  Text path = GetCustomPresetsPath(id, 0);
  if (!folder.IsEmpty()) path = MPathFormat<0>::AppendPath(path, folder);
  return MPathFormat<0>::AppendPath(path, WithExtension(name));
}

void MAudioPlugin::CustomSavePreset(MXmlItem& item, const MStringT<60>& id) {
  MCustomPluginData& data = GetOrCreateCustomData();
  const int index = data.GetPresetIDIndex(id);
  Coverage coverage = CoverageOf(*this, data, index);
  // Values and module state go into the same item, and CustomLoadPreset reads them back using the
  // same coverage.
  for (int m : coverage.m_Macros) m_MultiParameters[m]->SaveValue(item, 1);
  MXmlStore store(MXmlStore::kSave, &item);
  CustomStoreModules(store, *coverage.m_Modules);
  // Only the main preset records which partial presets are current; a partial preset ends here.
  if (index != 0) return;
  MXmlItem* presets = item.GetSubItem(Text("Presets"));
  MStringList& folders = data.GetSelectedPresetFolders();
  MStringList& names = data.GetSelectedPresetNames();
  for (int i = 1; i < data.m_PresetIDs.GetCount(); ++i) {
    const Text key = LettersAndDigits(data.m_PresetIDs[i]);
    // An identifier without letters or digits has no child: loading gives it "INIT".
    if (key.IsEmpty()) continue;
    MXmlItem* child = presets->GetSubItem(key);
    // The child's value holds the folder and its "name" attribute the preset name. An identifier
    // with no list entry is written as an empty folder and "INIT".
    child->m_Value = MVariant(i < folders.GetCount() ? folders[i] : Text());
    child->SetAttribute(MStringAndHashT<24>("name"), MVariant(i < names.GetCount() ? names[i] : Text("INIT")));
  }
}

void MAudioPlugin::CustomLoadPreset(MXmlItem& item, const MStringT<60>& id) {
  MCustomPluginData& data = GetOrCreateCustomData();
  const int index = data.GetPresetIDIndex(id);
  Coverage coverage = CoverageOf(*this, data, index);
  // The undo state has to be stored before anything below overwrites the current settings.
  UndoStoreSettings(0);
  {
    // The modules' state is rewritten under the busy lock, which the audio thread only
    // tries: blocks arriving meanwhile pass through.
    MLockerT<1> busy(GetBusyLock(), true, 1);
    MXmlStore store(0, &item);
    CustomStoreModules(store, *coverage.m_Modules);
    // The A or B value list in use. A macro whose index lies beyond that list is loaded with a
    // null list instead.
    MStaticList<double, 0>& values = data.m_ABValues[data.m_AB ? 1 : 0];
    for (int m : coverage.m_Macros)
      m_MultiParameters[m]->LoadValue(item, m < values.GetCount() ? &values : nullptr, 1);
    if (m_Features.m_ResetOnPreset) Panic();
  }
  // Runs after the block above has released the busy lock, so the lock is not held while the new
  // values are sent out.
  SendAllAutomation();
  if (!m_Parent && m_HostInterface) m_HostInterface->NotifyPresetChanged();
}

void MAudioPlugin::CustomSavePreset(MStringT<60> folder, MStringT<60> name, const MStringT<60>& id) {
  MCustomPluginData& data = GetOrCreateCustomData();
  const int index = data.GetPresetIDIndex(id);
  const Text path = GetCustomPresetFileName(folder, name, id);
  MXmlItem root(Text("preset"));
  root.m_Marks |= MXmlItem::kMarkPreset;
  CustomSavePreset(root, id);
  // The file is written before the selection changes, so an exception while saving leaves the
  // current folder and name as they were.
  root.SaveXML(path, 0);
  MStringList& folders = data.GetSelectedPresetFolders();
  MStringList& names = data.GetSelectedPresetNames();
  if (index < folders.GetCount()) folders[index] = folder;
  if (index < names.GetCount()) names[index] = name;
}

void MAudioPlugin::CustomLoadPreset(const MStringT<60>& id) {
  MCustomPluginData& data = GetOrCreateCustomData();
  const int index = data.GetPresetIDIndex(id);
  MStringList& folders = data.GetSelectedPresetFolders();
  // A missing entry counts as the top of the preset folder, whereas a missing name makes
  // GetCustomPresetName throw.
  const Text folder = index < folders.GetCount() ? folders[index] : Text();
  const Text path = GetCustomPresetFileName(folder, GetCustomPresetName(id), id);
  MXmlItem root;
  root.Load(path);
  // Bytes of no form the reader knows load nothing; applied, they would reset everything.
  if (root.m_Name.IsEmpty())
    throw MException(Text(), Text("Could not read the required data from stream."), kMExceptionStreamFailure);
  root.m_Marks |= MXmlItem::kMarkPreset;
  CustomLoadPreset(root, id);
  if (index != 0) return;
  // The main preset names the partial presets' current presets; their files are not read.
  MXmlItem* presets = root.GetSubItem(Text("Presets"));
  MStringList& names = data.GetSelectedPresetNames();
  // Starts at 1 because entry 0 is the main preset just loaded, and stops at the shortest of the
  // three lists.
  for (int i = 1; i < data.m_PresetIDs.GetCount() && i < folders.GetCount() && i < names.GetCount(); ++i) {
    const Text key = LettersAndDigits(data.m_PresetIDs[i]);
    Text childFolder;
    Text childName;
    if (!key.IsEmpty()) {
      MXmlItem* child = presets->GetSubItem(key);
      childFolder = child->m_Value.GetString();
      childName = child->GetAttribute(MStringAndHashT<24>("name"), Text());
    }
    // These texts come from the file, so they are checked before they can become part of a path.
    // An empty key leaves childName empty, which also ends up as "INIT".
    if (childName.IsEmpty() || !MCustomPluginData::IsInsidePresetFolder(childName)) childName = Text("INIT");
    if (!MCustomPluginData::IsInsidePresetFolder(childFolder)) childFolder = Text();
    folders[i] = childFolder;
    names[i] = childName;
  }
}

void MAudioPlugin::CustomLoadPresetPrevNext(int step, const MStringT<60>& id) {
  MCustomPluginData& data = GetOrCreateCustomData();
  const int index = data.GetPresetIDIndex(id);
  const Text folder = GetCustomPresetsPath(id, 0);
  MStringList listed;
  MFileFilter filter{Text("preset")};
  MFile::GetFileList(0, 1, folder, folder, 1, listed, &filter);
  std::vector<Text> paths;
  for (int i = 0; i < listed.GetCount(); ++i) {
    // The main preset's folder holds the partial presets' folders ("@" + identifier).
    if (index == 0 && Holds(listed[i], '@')) continue;
    paths.push_back(listed[i]);
  }
  if (paths.empty()) return;
  const auto nested = [](const Text& path) { return Holds(path, '/'); };
  // Presets at the top level come before those in subfolders, and each group is in alphanumeric
  // order.
  std::stable_sort(paths.begin(), paths.end(), [&nested](const Text& a, const Text& b) {
    const bool na = nested(a);
    const bool nb = nested(b);
    if (na != nb) return !na;
    return MStringT<60>::CompareStringsAlphaNum(a, b) < 0;
  });
  MStringList& folders = data.GetSelectedPresetFolders();
  MStringList& names = data.GetSelectedPresetNames();
  if (index >= folders.GetCount() || index >= names.GetCount())
    throw MException(Text(), Text("Internal preset system failure."), 0);
  const Text file = WithExtension(names[index]);
  const Text current = folders[index].IsEmpty() ? file : MPathFormat<0>::AppendPath(folders[index], file);
  const int n = static_cast<int>(paths.size());
  // If the current preset is not in the list, the first one is loaded whatever the step.
  int position = 0;
  for (int i = 0; i < n; ++i) {
    if (MStringT<60>::CompareStrings(paths[static_cast<size_t>(i)], 0, current, 0, 2147483647) == 0) {
      // Adding n before the second remainder keeps negative steps in range. With n = 5 and i = 0,
      // a step of -1 gives (-1 + 5) % 5 = 4, the last preset; from i = 4 a step of 1 gives 0.
      position = ((i + step) % n + n) % n;
      break;
    }
  }
  const Text& chosen = paths[static_cast<size_t>(position)];
  Text chosenFolder = MPathFormat<0>::ExtractPath(chosen);
  if (!nested(chosen)) chosenFolder = Text();
  // The selection must be set first, because CustomLoadPreset(id) builds its file name from it. If
  // that load throws, the selection stays on the chosen file and the next step continues from
  // there.
  folders[index] = chosenFolder;
  names[index] = MPathFormat<0>::ExtractFileNameNoExt(chosen);
  CustomLoadPreset(id);
}

void MAudioPlugin::CustomLoadPresetPrevNext(int step, MOnNotifyParams& params) {
  MCustomPluginData& data = GetOrCreateCustomData();
  // A control without an integer as its first tag steps the main preset.
  int index = 0;
  if (MControl* control = params.GetControl())
    if (auto* tag = dynamic_cast<MCustomEditor::MTaggedInteger*>(control->m_Tags.Get(0))) index = tag->m_Value;
  if (index < 0 || index >= data.m_PresetIDs.GetCount()) return;
  const Text id = data.m_PresetIDs[index];
  CustomLoadPresetPrevNext(step, id);
}

void MAudioPlugin::CustomPerformRandom(const MStringT<60>& id, char small) {
  MCustomPluginData& data = GetOrCreateCustomData();
  const Coverage coverage = CoverageOf(*this, data, data.GetPresetIDIndex(id));
  // Stored before the first macro changes, so undo has the values from before the randomising.
  // Only macros are randomised; the covered modules are not touched.
  UndoStoreSettings(0);
  for (int m : coverage.m_Macros) m_MultiParameters[m]->Randomize(small);
}
