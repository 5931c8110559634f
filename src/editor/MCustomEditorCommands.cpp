// The custom editor's own commands: the context menu, the handlers of the skin's named
// targets, settings files and the switch between the skin's GUI variants.
#include <cmath>
#include <memory>

#include "editor/MCustomEditor.h"
#include "graphics/MBitmap.h"
#include "gui/core/MClipboard.h"
#include "gui/core/MWindows.h"
#include "gui/dialogs/MFileDialog.h"
#include "gui/dialogs/MShowError.h"
#include "gui/lists/MMenu.h"
#include "io/MFile.h"
#include "io/MFileStream.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "kernel/MLock.h"
#include "kernel/MPathFormat.h"
#include "modulation/MMultiParameter.h"
#include "plugin/MCustomPluginData.h"

namespace {

using Editor = MAudioPlugin::MCustomEditor;
using Text = MStringT<60>;

// Where the menu's web entries and the support mail go: the build's settings.
constexpr const char* kCompanySite = GLARVEX_COMPANY_SITE;
// WWWHelp and WWW read their addresses from the custom data, while this address is the fallback of
// Email. It is used only when the custom data has no "email" attribute at all; an attribute that
// is present but empty is passed on as it stands.
constexpr const char* kSupportEmail = GLARVEX_SUPPORT_EMAIL;

// The button-state bits of the two modifier keys.
constexpr int kCommandKey = 0x10;
// CopyAB tests the command bit first, so with both keys held the command key wins.
constexpr int kOptionKey = 0x20;

// Menu entry identifiers.
enum : int64_t {
  // The identifiers form ranges that must not overlap: zoom entries take 0 to 4, single commands
  // the 200s and 300s, macro entries 1000 to 1999 and oversampling entries 2000 upwards.
  // ExecuteContextMenuEntry gets an entry's index back by subtracting the base of its range, so a
  // new command needs a number outside these ranges.
  kZoomFirst = 0,
  kWebPage = 200,
  kDocumentation = 201,
  kSupport = 202,
  kPresetsFolder = 203,
  kVersionCheck = 204,
  kScreenshot = 210,
  kCopySettings = 220,
  kPasteSettings = 221,
  kGPU = 300,
  kSleep = 301,
  // A display-only entry: ExecuteContextMenuEntry has no case for it, so choosing it falls through
  // every range test and does nothing.
  kSleepStatus = 302,
  kTabletMode = 303,
  kMacroFirst = 1000,
  kOversamplingFirst = 2000,
};

// Indexed by a zoom entry's identifier minus kZoomFirst and parallel to kZoomIcons. The menu loop
// and the range test in ExecuteContextMenuEntry both use the literal 5, so a change in length has
// to be made in all of these places.
constexpr int kZoomPercent[5] = {50, 75, 100, 150, 200};
constexpr const char* kZoomIcons[5] = {"zoomout", "zoomout", "zoomdefault", "zoomin", "zoomin"};

MStdIcon::Enum Icon(const char* name) { return static_cast<MStdIcon::Enum>(MStdIcon::ParseString(Text(name))); }
MStdIcon::Enum CheckIcon(bool on) { return Icon(on ? "checkboxon" : "checkboxoff"); }

// Names of different lengths are told apart before any characters are compared.
bool SameName(const Text& a, const char* b) {
  const Text other(b);
  return a.GetLength() == other.GetLength() && Text::CompareStrings(a, 0, other, 0, 2147483647) == 0;
}

void ShowFailure(MControl& editor, const MException& failure) {
  MShowError(editor, MContent(failure.m_Message, MSet<char>()), Text());
}

// The macro control the j-th macro entry of the "menu" children names; null when that entry
// names none (a number outside the macro controls takes no entry, so the count stays).
MAudioPlugin::MMultiParameter* MenuMacro(MAudioPlugin& plugin, MXmlItem& definition, int64_t j) {
  // Counts only the children that FillContextMenu gives a macro identifier. With four macro
  // controls and targets that read as oversampling, 3, 99 and 1, the menu holds 1000 for control 3
  // and 1001 for control 1; j = 1 therefore passes over the first and third child and returns
  // m_MultiParameters[0].
  int64_t seen = 0;
  MXmlItem::IteratorName menus(definition, Text("menu"));
  while (++menus) {
    const Text target = menus.m_Current->GetAttribute("target", "");
    // This test and the range test below must stay the same as those in FillContextMenu. If one
    // side skipped a child that the other counts, every later macro entry would switch the wrong
    // control.
    if (SameName(target, "oversampling")) continue;
    const int number = Editor::ReadTargetNumber(target);
    if (number < 1 || number > plugin.m_MultiParameters.GetCount()) continue;
    // The comparison uses the count before it is raised, so j is zero-based, whereas the skin's
    // numbers start at 1.
    if (seen++ == j) return plugin.m_MultiParameters[number - 1];
  }
  return nullptr;
}

// The settings item of the main preset.
void FillSettings(MAudioPlugin& plugin, MXmlItem& item) {
  // CopySettings and the menu's clipboard entry both build their item here, so a settings file and
  // the clipboard carry the same content.
  item.m_Name = Text("settings");
  plugin.CustomSavePreset(item, Text());
}

}  // namespace

// ---- Named-target handlers ----------------------------------------------------------------------

void MAudioPlugin::MCustomEditor::OnAB(MOnClickParams&) { m_Plugin.CustomPerformAB(); }
// Goes through CopyAB, so the modifier keys turn this target into saving or loading a settings
// file.
void MAudioPlugin::MCustomEditor::OnCopyAB(MOnClickParams&) { CopyAB(); }
void MAudioPlugin::MCustomEditor::OnUndo(MOnClickParams&) { m_Plugin.Undo(); }
void MAudioPlugin::MCustomEditor::OnRedo(MOnClickParams&) { m_Plugin.Redo(); }
void MAudioPlugin::MCustomEditor::OnWWW(MOnClickParams&) { WWW(); }
void MAudioPlugin::MCustomEditor::OnWWWHelp(MOnClickParams&) { WWWHelp(); }
void MAudioPlugin::MCustomEditor::OnEmail(MOnClickParams&) { Email(); }
void MAudioPlugin::MCustomEditor::OnPanic(MOnClickParams&) { m_Plugin.Panic(); }

void MAudioPlugin::MCustomEditor::OnRandom(MOnClickParams&) {
  m_Plugin.CustomPerformRandom(Text(), (GetButtons() & kCommandKey) != 0);
}

void MAudioPlugin::MCustomEditor::OnPresetPrev(MOnClickParams& params) { m_Plugin.CustomLoadPresetPrevNext(-1, params); }
void MAudioPlugin::MCustomEditor::OnPresetNext(MOnClickParams& params) { m_Plugin.CustomLoadPresetPrevNext(1, params); }

void MAudioPlugin::MCustomEditor::OnOversamplingChange(MOnNotifyParams&) {
  MCustomPluginData& data = m_Plugin.GetOrCreateCustomData();
  // The storage holds an index, not a factor: Power converts it. The control has already changed
  // the storage when this runs, so only the plugin has to follow. The latency is updated after the
  // factor, since it has to reflect the new one.
  m_Plugin.SetOversamplingFactor(MValueIntPow2::Power(data.m_Oversampling.m_Storage.GetRaw()));
  m_Plugin.SetupAndUpdateLatency();
}

void MAudioPlugin::MCustomEditor::WWW() {
  const Text address = m_Plugin.GetOrCreateCustomData().GetAttribute("www", "");
  // A skin without a "www" address leaves the command without effect.
  if (!address.IsEmpty()) MFile::ExecuteWWW(address);
}

void MAudioPlugin::MCustomEditor::WWWHelp() {
  MCustomPluginData& data = m_Plugin.GetOrCreateCustomData();
  // The test is for presence, not content: an empty "wwwhelp" hides "www" and the command then
  // does nothing, while a missing one falls back to "www".
  const Text address = data.HasAttribute("wwwhelp") ? data.GetAttribute("wwwhelp", "") : data.GetAttribute("www", "");
  if (!address.IsEmpty()) MFile::ExecuteWWW(address);
}

void MAudioPlugin::MCustomEditor::Email() {
  MCustomPluginData& data = m_Plugin.GetOrCreateCustomData();
  const Text address = data.HasAttribute("email") ? data.GetAttribute("email", "") : Text(kSupportEmail);
  MFile::ExecuteMail(address, m_Plugin.GetPluginID());
}

void MAudioPlugin::MCustomEditor::CopyAB() {
  try {
    const int buttons = GetButtons();
    // The modifiers choose between three actions: command saves a settings file, option loads one,
    // and neither copies between the A and B settings. CopySettings and PasteSettings catch
    // nothing themselves, so an MException thrown by their file work is shown by the handler
    // below.
    if (buttons & kCommandKey)
      CopySettings();
    else if (buttons & kOptionKey)
      PasteSettings();
    else
      m_Plugin.CustomPerformCopyAB();
  } catch (MException& failure) {
    ShowFailure(*this, failure);
  }
}

// ---- Settings files ----------------------------------------------------------------------------

void MAudioPlugin::MCustomEditor::CopySettings() {
  MFileFilter filter(Text("Settings files"), Text("settings"));
  MFileDialog dialog(*this, Text("SaveSettings"), 1, Text("Save settings"), filter, Text("/"), MSet<short>({1, 2, 3, 4, 5}));
  // Any result but 1 ends the command here, before a file is opened or created.
  if (dialog.DoModal() != 1) return;
  const Text path = MPathFormat<0>::AppendPath(dialog.GetPath(), dialog.GetFileName());
  MFileStream file(path, MSet<unsigned char>({MFileStream::kWrite, MFileStream::kCreate}));
  MXmlItem item;
  FillSettings(m_Plugin, item);
  MMemoryStream memory;
  // The item is first serialised into memory, because the file receives it as one Base64 text line
  // and not as the raw bytes.
  item.SaveMBX(memory, 1);
  file.WriteLine(memory.GetBASE64String(1, 1));
  file.Close();
}

void MAudioPlugin::MCustomEditor::PasteSettings() {
  MFileFilter filter(Text("Settings files"), Text("settings"));
  MFileDialog dialog(*this, Text("SaveSettings"), 0, Text("Load settings"), filter, Text("/"), MSet<short>({1, 2, 3, 4, 5}));
  if (dialog.DoModal() != 1) return;
  MXmlItem item;
  // The item is loaded completely before the plugin is touched, so a Load that throws leaves the
  // current settings in place.
  item.Load(MPathFormat<0>::AppendPath(dialog.GetPath(), dialog.GetFileName()));
  m_Plugin.CustomLoadPreset(item, Text());
}

// ---- Context menu ----------------------------------------------------------------------------------

void MAudioPlugin::MCustomEditor::FillContextMenu(MMenu& menu) {
  MCustomPluginData& data = m_Plugin.GetOrCreateCustomData();
  bool anyMenuChild = false;
  int64_t macroEntries = 0;
  MXmlItem::IteratorName menus(data, Text("menu"));
  while (++menus) {
    anyMenuChild = true;
    const Text target = menus.m_Current->GetExistingAttribute("target").GetString();
    if (SameName(target, "oversampling")) {
      // Entry k stands for storage index k and gets identifier kOversamplingFirst + k. The maximum
      // is included: with m_Maximum 3 the menu shows OFF and three factors, with identifiers 2000
      // to 2003, and the entry equal to the current index is ticked.
      const int index = data.m_Oversampling.m_Storage.GetRaw();
      menu.AddItem(new MMenuItem(Text("Oversampling OFF"), CheckIcon(index == 0), kOversamplingFirst, false));
      for (int k = 1; k <= static_cast<int>(data.m_Oversampling.m_Maximum); ++k)
        menu.AddItem(new MMenuItem(Text::Format("Oversampling {0}x").arg(static_cast<long long>(MValueIntPow2::Power(k))),
                                   CheckIcon(index == k), kOversamplingFirst + k, false));
      continue;
    }
    // A number that names no macro control is skipped: it takes no entry and no identifier.
    const int number = ReadTargetNumber(target);
    if (number < 1 || number > m_Plugin.m_MultiParameters.GetCount()) continue;
    MMultiParameter& macro = *m_Plugin.m_MultiParameters[number - 1];
    // The tick uses the same 0.5 threshold as the toggle in ExecuteContextMenuEntry, so choosing
    // an entry always reverses the tick shown. The identifier counter rises only here, after the
    // skips, which is the numbering MenuMacro relies on.
    menu.AddItem(new MMenuItem(macro.m_Name, CheckIcon(macro.m_Parameter.GetEdited() >= 0.5), kMacroFirst + macroEntries++,
                               false));
  }
  if (anyMenuChild) menu.AddSeparator();
  for (int z = 0; z < 5; ++z)
    menu.AddItem(new MMenuItem(Text::Format("{0}%").arg(static_cast<long long>(kZoomPercent[z])), Icon(kZoomIcons[z]),
                               kZoomFirst + z, false));
  menu.AddItem(new MMenuItem(Text("Copy settings"), Icon("clipboardcopy"), kCopySettings, false));
  menu.AddItem(new MMenuItem(Text("Paste settings"), Icon("clipboardpaste"), kPasteSettings, false));
  menu.AddItem(new MMenuItem(Text("Save screenshot"), Icon("save"), kScreenshot, false));
  menu.AddSeparator();
  menu.AddItem(new MMenuItem(Text("WWW"), Icon("www"), kWebPage, false));
  menu.AddItem(new MMenuItem(Text("Documentation"), Icon("help"), kDocumentation, false));
  menu.AddItem(new MMenuItem(Text("Contact support"), Icon("mail"), kSupport, false));
  menu.AddItem(new MMenuItem(Text("Open presets folder"), Icon("directory"), kPresetsFolder, false));
  menu.AddItem(new MMenuItem(Text("Version: ") << MVersion, Icon("www"), kVersionCheck, false));
  menu.AddSeparator();
  menu.AddItem(new MMenuItem(Text("GPU acceleration"), CheckIcon(MWindows::EnableGPU != 0), kGPU, false));
  // The sleep entries exist only for a plugin that has the feature; the status line also needs the
  // global setting to be on.
  if (MRelaxedLoad(m_Plugin.m_Features.m_SleepOnSilence)) {
    const bool sleepOn = MWindows::PluginSleepOnSilence.load() != 0;
    menu.AddItem(new MMenuItem(Text("Intelligent sleep on silence"), CheckIcon(sleepOn), kSleep, false));
    if (sleepOn) {
      // The plugin counts as asleep only if its own switch, the sleep flag and the feature are all
      // set and it has no parent. "Disabled" thus describes processing that is asleep, not the
      // setting, which is on whenever this line is shown.
      const bool asleep = m_Plugin.m_Switches.m_SleepOnSilence && MRelaxedLoad(m_Plugin.m_Asleep) &&
                          MRelaxedLoad(m_Plugin.m_Features.m_SleepOnSilence) && !m_Plugin.m_Parent;
      menu.AddItem(new MMenuItem(Text("Current status: ") << (asleep ? "Disabled" : "Active"), Icon("signal"),
                                 kSleepStatus, false));
    }
  }
  menu.AddItem(new MMenuItem(Text("Tablet mode"), CheckIcon(MWindows::EnableTabletMode != 0), kTabletMode, false));
}

void MAudioPlugin::MCustomEditor::OnRightClick(MOnClickParams&) {
  try {
    // The menu is built anew for each click, so its ticks and status show the current state. The
    // try block also spans the chosen command, so an MException from pasting or from the
    // screenshot ends in a message box instead of leaving the handler.
    MMenu menu(*this, Text());
    FillContextMenu(menu);
    ExecuteContextMenuEntry(menu.Run());
  } catch (MException& failure) {
    ShowFailure(*this, failure);
  }
}

void MAudioPlugin::MCustomEditor::ExecuteContextMenuEntry(int64_t id) {
  // A negative identifier stands for no choice.
  if (id < 0) return;
  MCustomPluginData& data = m_Plugin.GetOrCreateCustomData();
  if (id >= kZoomFirst && id < kZoomFirst + 5) {
    MWindowSystem* system = MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr;
    // The factor is DPI factor x percent / 200, so at a DPI factor of 1 the 200% entry gives the
    // base size itself. A base width of 800 becomes 400 at 100% and 800 at 200%; with a DPI factor
    // of 1.5, 100% gives 600. Without a window system the DPI factor counts as 1.
    const double factor = (system ? system->GetDPIFactor(*this) : 1.0) * 0.005 * kZoomPercent[id - kZoomFirst];
    const MVector2DT<int> base = GetBaseSize();
    SetSize(MVector2DT<int>(static_cast<int>(std::lround(base.x * factor)), static_cast<int>(std::lround(base.y * factor))));
    return;
  }
  switch (id) {
    case kWebPage:
      MFile::ExecuteWWW(Text::Format("{0}/{1}/").arg(Text(kCompanySite)).arg(m_Plugin.GetPluginID()));
      return;
    case kDocumentation:
      WWWHelp();
      return;
    case kSupport:
      Email();
      return;
    case kPresetsFolder:
      MFile::ExecuteFile(m_Plugin.GetCustomPresetsPath(Text(), 0), nullptr, Text(), 0);
      return;
    case kVersionCheck:
      MFile::ExecuteWWW(Text::Format("{0}/{1}/version-check?v={2}")
                            .arg(Text(kCompanySite))
                            .arg(m_Plugin.GetPluginID())
                            .arg(Text(MVersion)));
      return;
    case kScreenshot: {
      MBitmap shot;
      // The picture is taken before the file dialog opens, so it shows the editor as it was when
      // the command was chosen.
      GenerateScreenshot(shot);
      MFileFilter filter(Text("PNG files"), Text("png"));
      Text path = MFileDialog::ShowSystemFileDialog(*this, 1, Text("Save screenshot"), filter);
      if (path.IsEmpty()) return;
      // Only a name without an extension is completed: "shot" becomes "shot.png", while any
      // extension the user typed is kept.
      if (MPathFormat<0>::ExtractExtension(path).IsEmpty()) path << ".png";
      shot.SavePNG(path);
      return;
    }
    case kCopySettings: {
      MXmlItem item;
      FillSettings(m_Plugin, item);
      MClipboard::Set(item, 1);
      return;
    }
    case kPasteSettings: {
      MXmlItem item;
      // As in PasteSettings, the item is read in full first, so an exception from the clipboard
      // leaves the plugin unchanged.
      MClipboard::Get(item);
      m_Plugin.CustomLoadPreset(item, Text());
      return;
    }
    case kGPU:
      // Any non-zero value counts as on, as in the menu's tick, but switching on writes 2: a
      // stored 1 goes to 0 and then to 2.
      MWindows::EnableGPU = MWindows::EnableGPU == 0 ? 2 : 0;
      MWindows::StoreGPUSettings();
      return;
    case kSleep:
      MWindows::PluginSleepOnSilence.store(MWindows::PluginSleepOnSilence.load() ? 0 : 1);
      // Despite its name, this call also follows changes to the sleep and tablet settings.
      MWindows::StoreGPUSettings();
      return;
    case kTabletMode:
      MWindows::EnableTabletMode = MWindows::EnableTabletMode ? 0 : 1;
      MWindows::StoreGPUSettings();
      return;
    default:
      break;
  }
  if (id >= kMacroFirst && id < kOversamplingFirst) {
    // Null when the number of usable "menu" children does not reach this index; nothing is
    // switched then.
    MMultiParameter* macro = MenuMacro(m_Plugin, data, id - kMacroFirst);
    if (!macro) return;
    MMultiParameter::MParameterMultiParameter& parameter = macro->m_Parameter;
    // Macros are treated as two-state here: a value of 0.3 goes to 1.0, and 0.5 or more goes to
    // 0.0. The notification comes after the new value is in place, so that listeners read the new
    // one.
    parameter.LoadValue(parameter.GetEdited() < 0.5 ? 1.0 : 0.0);
    parameter.NotifyChanged(1, 1, 1);
    return;
  }
  if (id >= kOversamplingFirst && id <= kOversamplingFirst + data.m_Oversampling.m_Maximum) {
    const int index = static_cast<int>(id - kOversamplingFirst);
    // The storage is marked as changed even when the same index is chosen again; only the write is
    // skipped. The factor and the latency are applied in both cases, in the same order as in
    // OnOversamplingChange.
    data.m_Oversampling.m_Storage.SetChanged(true);
    if (data.m_Oversampling.m_Storage.GetRaw() != index) data.m_Oversampling.m_Storage.Set(index);
    m_Plugin.SetOversamplingFactor(MValueIntPow2::Power(index));
    m_Plugin.SetupAndUpdateLatency();
  }
}

// ---- GUI variants ------------------------------------------------------------------------------------

void MAudioPlugin::MCustomEditor::OnSwitchGUIHandler(MOnClickParams&) {
  if (m_OnSwitchGUI.GetHandlerCount() == 0) return;
  // The click raises the event through the global processor and does not rebuild anything itself.
  // OnSwitchGUIPerform destroys the editor's controls, which may include the one whose click is
  // being handled.
  m_OnSwitchGUI.Execute(MEventProcessor::Global, MOnNotifyParams{nullptr, this, 0});
}

void MAudioPlugin::MCustomEditor::OnSwitchGUIPerform(MOnNotifyParams&) {
  MCustomPluginData& data = m_Plugin.GetOrCreateCustomData();
  // Raised before the configuration is written, so that the stored "GUI" value is the variant
  // being switched to.
  ++data.m_GUIIndex;
  {
    MXmlItem configuration;
    // The configuration is loaded, changed in one attribute and saved again, which keeps its other
    // settings.
    m_Plugin.LoadGlobalConfiguration(configuration, 0);
    configuration.SetAttribute("GUI", MVariant(static_cast<int32_t>(data.m_GUIIndex)));
    m_Plugin.SaveGlobalConfiguration(configuration);
  }
  // From here on the old variant is taken down before the new one is loaded: placements first,
  // then what the macro controls and the shared data hold for it, and the controls themselves
  // last.
  ClearPlacements();
  for (int i = 0; i < m_Plugin.m_MultiParameters.GetCount(); ++i) m_Plugin.m_MultiParameters[i]->DestroyActiveControlsCustom();
  {
    // The analyzer and tuner slots and the request flag change together under the data's lock, so
    // no other holder of the lock sees the flag cleared while old objects remain. The block ends
    // the lock before the slower work of destroying and loading controls.
    MLockerT<1> lock(&data.m_Lock, true, 1);
    data.m_AnalyzersRequested = false;
    for (int i = 0; i < MCustomPluginData::kSlots; ++i) {
      data.m_Analyzers[i].reset();
      data.m_Tuners[i].reset();
    }
  }
  DestroyControls(0);
  // Load has to follow DestroyControls, or the new variant's controls would join the old ones;
  // Initialize then works on the freshly loaded set.
  Load(nullptr);
  Initialize();
}
