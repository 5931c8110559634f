// The preset caption buttons, their click handlers, the root menu, the preset window and
// the lister of the top-level presets.
#include <climits>
#include <utility>

#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/dialogs/MShowError.h"
#include "gui/lists/MMenu.h"
#include "gui/widgets/MButton.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "presets/MPresetBase.h"
#include "presets/MPresetManager.h"
#include "presets/MPresetWindow.h"

namespace {

MStdIcon::Enum Icon(const char* keyword) {
  return static_cast<MStdIcon::Enum>(::MStdIcon::ParseString(MStringT<60>(keyword)));
}

MContent IconContent(const char* keyword) { return MContent(Icon(keyword), MSet<unsigned char>()); }

// GetContents and GetItemRaw both count rows with this test. They must skip the same items, or a
// row number taken from one would name a different preset in the other.
bool IsPresetItem(const MXmlItem& item) {
  const MStringT<60> tag("preset");
  return item.m_Name.GetLength() == tag.GetLength() &&
         MStringT<60>::CompareStrings(item.m_Name, 0, tag, 0, INT_MAX) == 0;
}

// Only the presence of the attribute counts. Its value is not read, so an item carrying it with
// any value is treated as packed.
bool IsPacked(const MXmlItem& preset) { return preset.FindAttribute("compressed") != nullptr; }

// Runs the command of a caption button's click. The commands pass their failures on (a
// preset write that fails in AddPreset, say), and the event dispatch that runs the click
// would drop an MException without a word: the user would believe a preset saved that was
// not. So the failure is shown over the button's owner here (with no owner, through the
// message box); anything else takes the catch-all under the handler's name.
template <class Command>
void RunButtonCommand(const char* handlerName, MControl* owner, Command&& command) {
  MEntryGuard(handlerName, std::forward<Command>(command), [owner](MException& failure) {
    if (owner) MShowError(*owner, MContent(failure.m_Message, MSet<char>()), MStringT<60>());
    else MShowMessageBox(failure.m_Message);
  });
}

// Menu numbers of the root menu's fixed rows.
constexpr int64_t kMenuAdd = 100000;
constexpr int64_t kMenuPresets = 100001;
// Opens the editor row's number. The preset rows use their list index as number, 0 to 99 under the
// cap below, so they stay under kMenuAdd and one comparison tells the two kinds apart.
constexpr int64_t kMenuEdit = 100002;
// The root menu shows at most this many presets.
constexpr int kRootMenuPresets = 100;

}  // namespace

// ---- The presets button and the window --------------------------------------------------------

MPresetManager::MPresetManagerCaptionButton::MPresetManagerCaptionButton(MPresetManager& manager,
                                                                         const MStringT<60>& name,
                                                                         const MContent& content)
    : MCaptionButton(name, content, 0, MTypeStorage<char, char>(char(0))), m_Manager(&manager) {}

// The notification runs at once, while the button still exists. CreateCaptionButton hooks
// OnPresetButtonDestroy to it, which makes the manager forget its pointers before they go stale.
MPresetManager::MPresetManagerCaptionButton::~MPresetManagerCaptionButton() {
  m_OnDestroy.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
}

// ---- Creating the buttons -----------------------------------------------------------------------

namespace {

// A plain manager button: named, with its icon, order and help text, on control's bar.
using ButtonHandler = void (MPresetManager::*)(MOnItemParams<MCaptionButton*>&);

// The button also enters the manager's m_Buttons, which is how UpdatePresetName reaches it to
// switch it on or off. It is returned so that the caller can mark the last one of a group.
MCaptionButton* AddPlainButton(MPresetManager& manager, MControl& control, const char* name, const char* icon,
                               uint8_t order, ButtonHandler handler, const char* help) {
  auto* button = new MCaptionButton(MStringT<60>(name), IconContent(icon), 0, MTypeStorage<char, char>(char(0)));
  manager.m_Buttons.Add(button);
  button->m_OnClick.Add(&manager, handler);
  control.AddUserCaptionButton(button);
  button->m_Order = order;
  button->m_HelpText = MStringT<60>(help);
  return button;
}

}  // namespace

MPresetManager::MPresetManagerCaptionButton* MPresetManager::CreateCaptionButton(MControl& control, int showName,
                                                                                 char simpleMenu, char random,
                                                                                 char prevNext) {
  // UpdatePresetName reads this later to decide whether the caption follows the loaded preset.
  // Zero and negative values both mean an icon-only button.
  m_ShowPresetName = showName > 0;
  auto* button = new MPresetManagerCaptionButton(*this, MStringT<60>("Presets"), IconContent("presets"));
  m_PresetsButton = button;
  m_Buttons.Add(button);
  button->m_Order = kOrderPresets;
  // The complement is computed as an int, so the cast brings the mask back to the 16 bits of
  // m_Flags. All other flags keep their value.
  button->m_Flags &= static_cast<uint16_t>(~MCaptionButton::kControlFlag40);
  button->m_OnDestroy.Add(this, &MPresetManager::OnPresetButtonDestroy);
  if (showName > 0) {
    // The caption starts with the present name, and the adaptive flag goes with the width limits
    // of 100 and 320 because names differ in length.
    button->m_Content = PresetNameContent();
    button->m_Flags |= MCaptionButton::kUseAdaptiveContent;
    button->m_MinimalClientWidth = 100;
    button->m_MaximalClientWidth = 320;
  }
  // Each handler name has two overloads, one for caption buttons and one for plain notifications.
  // The cast picks the caption button one, and the conditional needs both branches to have the
  // same type.
  button->m_OnClick.Add(this, simpleMenu ? static_cast<ButtonHandler>(&MPresetManager::OnSelectPresetSimple)
                                         : static_cast<ButtonHandler>(&MPresetManager::OnSelectPreset));
  control.AddUserCaptionButton(button);
  button->m_HelpText = MStringT<60>(
      "<name><img icon=presets /> Presets</name> button displays a window where you can load and manage available "
      "presets. Hold <control>Ctrl</control> when clicking to load a random preset instead.");
  // Follows the button created last, since the end-of-group flag belongs on that one alone. With
  // prevNext set and random zero it ends on Next; with both zero it stays on the presets button.
  MCaptionButton* last = button;
  if (prevNext) {
    AddPlainButton(*this, control, "Previous", "lefttriangle", kOrderPrevious,
                   static_cast<ButtonHandler>(&MPresetManager::OnLoadPreviousPreset),
                   "<name><img icon=lefttriangle> Left arrow</name> button loads the previous preset.");
    last = AddPlainButton(*this, control, "Next", "righttriangle", kOrderNext,
                          static_cast<ButtonHandler>(&MPresetManager::OnLoadNextPreset),
                          "<name><img icon=righttriangle> Right arrow</name> button loads the next preset.");
  }
  if (random)
    last = AddPlainButton(*this, control, "Random", "randomize", kOrderRandomPreset,
                          static_cast<ButtonHandler>(&MPresetManager::OnSelectRandomPreset),
                          "<name><img icon=randomize> Randomize</name> button loads a random preset.");
  last->m_Flags |= kLastInGroup;
  return button;
}

void MPresetManager::CreateCaptionButtonsCopyPaste(MControl& control) {
  AddPlainButton(*this, control, "Copy", "clipboardcopy", kOrderClipboard,
                 static_cast<ButtonHandler>(&MPresetManager::OnClipboardCopy),
                 "<name><img icon=clipboardcopy> Copy</name> button copies the settings onto the system clipboard.");
  MCaptionButton* paste = AddPlainButton(
      *this, control, "Paste", "clipboardpaste", kOrderClipboard,
      static_cast<ButtonHandler>(&MPresetManager::OnClipboardPaste),
      "<name><img icon=clipboardpaste> Paste</name> button loads the settings from the system clipboard.");
  paste->m_Flags |= kLastInGroup;
}

// Unlike the Random button of CreateCaptionButton, which loads a stored preset through
// SelectRandomPreset, this one leads to Randomize. With wireFlag zero no click handler is
// connected here, and the caller can attach one through the returned pointer.
MCaptionButton* MPresetManager::CreateCaptionButtonRandom(MControl& control, char textFlag, char wireFlag) {
  const MContent content = textFlag ? MContent("Random", MSet<char>{3, 4}) : IconContent("randomize");
  auto* button = new MCaptionButton(MStringT<60>("Random"), content, 0, MTypeStorage<char, char>(char(0)));
  m_Buttons.Add(button);
  if (wireFlag) button->m_OnClick.Add(this, static_cast<ButtonHandler>(&MPresetManager::OnRandomizeHandler));
  control.AddUserCaptionButton(button);
  button->m_Order = kOrderRandomizer;
  button->m_HelpText = MStringT<60>(
      "<name><img icon=randomize> Random</name> button generates random settings using the existing presets.");
  button->m_Flags |= kLastInGroup;
  return button;
}

// ---- The shown name -------------------------------------------------------------------------------

MContent MPresetManager::PresetNameContent() const {
  const MStringT<60>& name = m_CurrentState->m_Name;
  // A modified state no longer matches the preset it came from, so its name is withheld. A state
  // named "Warm" shows "Warm" until m_Modified is set, then the default caption.
  if (name.IsEmpty() || m_Modified) return MContent(m_DefaultCaption, MSet<char>(), Icon("presets"));
  return MContent(name, MSet<char>{4}, Icon("presets"));
}

void MPresetManager::UpdatePresetName() {
  // Recorded before the early return, so the shown name stays current even when there is no
  // presets button or it shows only an icon.
  m_ShownName = m_Modified ? MStringT<60>() : m_CurrentState->m_Name;
  if (!m_PresetsButton || !m_ShowPresetName) return;
  const MContent content = PresetNameContent();
  m_PresetsButton->m_Content = content;
  // The loop covers every button still registered in m_Buttons, so without a database the
  // registered copy, paste and random buttons are disabled along with the presets button.
  const bool enabled = HasDatabase();
  for (int i = 0; i < m_Buttons.GetCount(); ++i) {
    MCaptionButton& button = *m_Buttons[i];
    if (enabled)
      button.m_Flags |= MCaptionButton::kEnabled;
    else
      button.m_Flags &= static_cast<uint16_t>(~MCaptionButton::kEnabled);
  }
  // The stored content and flags describe the button; a control already on screen has to be
  // refreshed separately. There may be none yet, and one that is not an MButton is still
  // initialized again, just without new content.
  if (MControl* shown = m_PresetsButton->m_ButtonControl) {
    if (auto* shownButton = dynamic_cast<MButton*>(shown)) shownButton->SetAdaptiveContent(content);
    shown->Initialize();
  }
}

// ---- Handlers ----------------------------------------------------------------------------------------

MOnNotifyParams MPresetManager::OwnerClick(const MOnItemParams<MCaptionButton*>& params) {
  // A click names the button, but the commands work on the control that owns it, so the owner
  // takes the item's place. A missing item gives a null control, which the commands below either
  // test for or pass on.
  return MOnNotifyParams{params.m_Processor, params.m_Item ? params.m_Item->m_Owner : nullptr, params.m_Data};
}

// The inner call passes an MOnNotifyParams, so it resolves to the other overload, which does the
// work, and does not recurse. The seven handlers that follow are built the same way.
void MPresetManager::OnSelectPreset(MOnItemParams<MCaptionButton*>& params) {
  MOnNotifyParams click = OwnerClick(params);
  RunButtonCommand("MPresetManager::OnSelectPreset", click.GetControl(), [&] { OnSelectPreset(click); });
}

void MPresetManager::OnSelectPresetSimple(MOnItemParams<MCaptionButton*>& params) {
  MOnNotifyParams click = OwnerClick(params);
  RunButtonCommand("MPresetManager::OnSelectPresetSimple", click.GetControl(), [&] { OnSelectPresetSimple(click); });
}

void MPresetManager::OnLoadPreviousPreset(MOnItemParams<MCaptionButton*>& params) {
  MOnNotifyParams click = OwnerClick(params);
  RunButtonCommand("MPresetManager::OnLoadPreviousPreset", click.GetControl(), [&] { OnLoadPreviousPreset(click); });
}

void MPresetManager::OnLoadNextPreset(MOnItemParams<MCaptionButton*>& params) {
  MOnNotifyParams click = OwnerClick(params);
  RunButtonCommand("MPresetManager::OnLoadNextPreset", click.GetControl(), [&] { OnLoadNextPreset(click); });
}

void MPresetManager::OnSelectRandomPreset(MOnItemParams<MCaptionButton*>& params) {
  MOnNotifyParams click = OwnerClick(params);
  RunButtonCommand("MPresetManager::OnSelectRandomPreset", click.GetControl(), [&] { OnSelectRandomPreset(click); });
}

void MPresetManager::OnClipboardCopy(MOnItemParams<MCaptionButton*>& params) {
  MOnNotifyParams click = OwnerClick(params);
  RunButtonCommand("MPresetManager::OnClipboardCopy", click.GetControl(), [&] { OnClipboardCopy(click); });
}

void MPresetManager::OnClipboardPaste(MOnItemParams<MCaptionButton*>& params) {
  MOnNotifyParams click = OwnerClick(params);
  RunButtonCommand("MPresetManager::OnClipboardPaste", click.GetControl(), [&] { OnClipboardPaste(click); });
}

void MPresetManager::OnRandomizeHandler(MOnItemParams<MCaptionButton*>& params) {
  MOnNotifyParams click = OwnerClick(params);
  RunButtonCommand("MPresetManager::OnRandomizeHandler", click.GetControl(), [&] { OnRandomizeHandler(click); });
}

void MPresetManager::OnSelectPreset(MOnNotifyParams& params) {
  MControl* control = params.GetControl();
  if (!HasDatabase() || !control) return;
  if (control->GetButtons() & MSystemEventParams::kCommandKey)
    SelectRandomPreset(control);
  else
    ShowPresetWindow(*control, 0);
}

void MPresetManager::OnSelectPresetSimple(MOnNotifyParams& params) {
  MControl* control = params.GetControl();
  if (!control) return;
  // Nonzero asks for the full window. Edit is not offered here because withEdit is 0, so the only
  // such answer is 1, from the Presets row.
  if (ShowRootMenu(*control, 0)) ShowPresetWindow(*control, 0);
}

void MPresetManager::OnLoadPreviousPreset(MOnNotifyParams& params) { LoadNextPreset(params.GetControl(), -1); }

void MPresetManager::OnLoadNextPreset(MOnNotifyParams& params) { LoadNextPreset(params.GetControl(), 1); }

void MPresetManager::OnSelectRandomPreset(MOnNotifyParams& params) { SelectRandomPreset(params.GetControl()); }

void MPresetManager::OnClipboardCopy(MOnNotifyParams& params) {
  if (MControl* control = params.GetControl()) ClipboardCopy(*control);
}

void MPresetManager::OnClipboardPaste(MOnNotifyParams& params) {
  if (MControl* control = params.GetControl()) ClipboardPaste(*control);
}

void MPresetManager::OnRandomizeHandler(MOnNotifyParams&) { Randomize(); }

// Once the pointer is null, UpdatePresetName stops at its first test and touches no button. The
// whole list is dropped, not just the presets button's entry.
void MPresetManager::OnPresetButtonDestroy(MOnNotifyParams&) {
  m_PresetsButton = nullptr;
  m_Buttons.Clear();
}

// ---- Root menu and window --------------------------------------------------------------------------

char MPresetManager::ShowRootMenu(MControl& control, char withEdit) {
  // The result tells the caller what is left to do: 0 for nothing, 1 to open the preset window, -1
  // to open the editor. Preset loading and adding are finished in here.
  if (!HasDatabase()) return 0;
  LoadXML();
  MStaticListC<MContent, 0> contents;
  Lister(*this).GetContents(control, contents, kRootMenuPresets);
  MMenu menu(control, MStringT<60>());
  for (int i = 0; i < contents.GetCount(); ++i) {
    const MContent& content = contents[i];
    // The row's number is its index in contents, which is also the preset's position for
    // GetItemRaw.
    auto* row = new MMenuItem(content.GetText(), static_cast<MStdIcon::Enum>(content.GetIcon()), i, false);
    menu.AddItem(row);
  }
  menu.AddItem(new MMenuItem(MStringT<60>("Add"), MStringT<60>("Creates a new preset using current settings."),
                             Icon("add"), kMenuAdd));
  menu.AddItem(new MMenuItem(MStringT<60>("Presets"), MStringT<60>("Displays a full presets window."), Icon("presets"),
                             kMenuPresets));
  if (withEdit)
    menu.AddItem(new MMenuItem(MStringT<60>("Edit"), MStringT<60>("Displays an editor for current settings."),
                               Icon("pencil"), kMenuEdit));
  const int64_t chosen = menu.Run(&control);
  // A negative number matches no row, so nothing was chosen.
  if (chosen < 0) return 0;
  if (chosen < kMenuAdd) {
    // The preset is looked up again by position: choice 7 loads the eighth preset item. GetItemRaw
    // throws when it finds none, so the dereference never meets a null pointer.
    LoadPreset(*Lister(*this).GetItemRaw(static_cast<int>(chosen)), &control);
    return 0;
  }
  if (chosen == kMenuAdd) {
    MStringT<60> name;
    AddPreset(control, name);
    return 0;
  }
  if (chosen == kMenuPresets) return 1;
  if (chosen == kMenuEdit) return -1;
  return 0;
}

void MPresetManager::ShowPresetWindow(MControl& control, char modal) {
  if (m_Window && m_Window->IsVisible()) {
    // A second click closes the window.
    CloseWindow();
    return;
  }
  // Built while m_Window still refers to the previous window, so a constructor that throws leaves
  // that one in place. CloseWindow must come before the assignment, since it works on m_Window and
  // would otherwise hit the new window.
  auto* window = new MPresetWindow(*this, control);
  CloseWindow();
  m_Window = window;
  const MControl* root = control.GetWindow();
  // A preset window opened from a window that is itself running modally must be modal too, or the
  // modal one would keep input from it.
  if (modal || (root && root->HasControlFlag(MControlFlag::kRunningModally)))
    window->ShowModal();
  else
    window->Show();
}

// ---- Lister ---------------------------------------------------------------------------------------------

void MPresetManager::Lister::GetContents(MControl& control, MStaticListC<MContent, 0>& contents, int maximum) {
  MPresetBase* target = m_Manager->m_Target;
  // The limit applies to collected rows, not scanned items, and entries already in contents count
  // towards it. Only direct children of the database are visited, so presets nested deeper are not
  // listed.
  for (MXmlItem* item = m_Manager->m_Database.GetFirstSubItem(); item && contents.GetCount() < maximum;
       item = item->m_Next) {
    if (!IsPresetItem(*item)) continue;
    MContent content;
    if (target) {
      // Unpacking is done only if the target needs the preset's data to describe it. The unpacked
      // copy lives for this one call and the database item stays packed.
      if (target->IsPresetContentNeedData() && IsPacked(*item)) {
        MXmlItem unpacked;
        m_Manager->LoadPresetXML(*item, unpacked);
        target->GetPresetContent(unpacked, content, control);
      } else {
        target->GetPresetContent(*item, content, control);
      }
    }
    // Added even when there is no target and the content is empty, because a skipped row would
    // shift the index of every later preset.
    contents.Add(content);
  }
}

MXmlItem* MPresetManager::Lister::GetItemRaw(int n) {
  if (n >= 0) {
    int seen = 0;
    // The counter moves only for preset items, as the left test fails first for others. For preset
    // A, another item, preset B and n = 1: A compares 0 and raises seen to 1, the other is passed
    // over, and B matches.
    for (MXmlItem* item = m_Manager->m_Database.GetFirstSubItem(); item; item = item->m_Next)
      if (IsPresetItem(*item) && seen++ == n) return item;
  }
  // Reached for a negative n or one past the last preset, so callers never receive null.
  throw MException("", "Preset hasn't been found.");
}

// Gives the caller the preset's full data whichever way it is stored. For a packed one, the
// attributes held on the stored item are then carried over to the unpacked result.
void MPresetManager::Lister::GetItemExtracted(int n, MXmlItem& out) {
  MXmlItem* item = GetItemRaw(n);
  if (IsPacked(*item)) {
    m_Manager->LoadPresetXML(*item, out);
    CopySharedAttributes(*item, out);
  } else {
    out = *item;
  }
}
