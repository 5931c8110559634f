// The editors of MParameterText and the parameter's editor-side handlers.
#include "gui/layout/MLayout.h"
#include "gui/lists/MMenu.h"
#include "gui/widgets/MButton.h"
#include "io/MFile.h"
#include "plugin/MParameterText.h"

namespace {

// Gives a text parameter its on-screen editors and carries the value both ways between them.
// CreateParameterEditorNoLabel picks a file selector, a directory edit or a plain edit, subscribes
// the matching change handler and records the control in m_Editor. User changes then reach the
// parameter through SetTextFromEditor, while OnChangeUpdateEditorHandler, hooked to m_OnActualise,
// refreshes the recorded control. An editor's destructor still reads its parameter, so the
// parameter must exist until then.
const char* const kFavouritesHelp =
    "<name>Favourites</name> button lets you manage your personal favourites. Since you may have several file "
    "libraries installed on your system, it may be clumsy to search for them every time. Instead you can simply "
    "store them in favourites and then quickly go to the particular location without exploring the whole system.";

// The favourites rows as the pop-up menu over the selector (context); a row's number is
// its position, the empty row is the separator.
int RunFavoritesMenu(const MStringList& rows, void* context) {
  // The context must have been an MControl pointer before it became void, because the cast back is
  // only valid for that same type.
  MMenu menu(*static_cast<MControl*>(context), MStringT<60>("FavoriteDirectoriesMenu"));
  for (int i = 0; i < rows.GetCount(); ++i) {
    // Separators use up a number too: with rows "A", "" and "B", the item "B" gets 2, so the
    // result still indexes the caller's list.
    if (rows[i].IsEmpty()) menu.AddSeparator();
    else menu.AddItem(rows[i], i);
  }
  return static_cast<int>(menu.Run());
}

// An editor going away before its parameter leaves no dangling reference there.
void ForgetEditor(MParameterText& parameter, MControl* editor) {
  // The comparison matters when a newer editor has taken over m_Editor: destroying the older one
  // must not detach the newer.
  if (parameter.m_Editor == editor) parameter.RemoveEditorReferences();
}

}  // namespace

// ---- Editors -------------------------------------------------------------------------------

ParameterEditCustomEdit::ParameterEditCustomEdit(MControl* parent, MParameterText& parameter)
    : MEdit(parent, MStringT<60>(parameter.m_Identifier)), m_Parameter(parameter) {}

ParameterEditCustomEdit::~ParameterEditCustomEdit() { ForgetEditor(m_Parameter, this); }

void ParameterEditCustomEdit::InitializeControl() {
  SetText(m_Parameter.GetText());
  MEdit::InitializeControl();
}

ParameterEditCustomDirectoryEdit::ParameterEditCustomDirectoryEdit(MControl* parent, MParameterText& parameter)
    : MDirectoryEdit(parent, MStringT<60>(parameter.m_Identifier), MStringT<60>("/")), m_Parameter(parameter) {
  SetSelectedPath(parameter.GetText());
}

ParameterEditCustomDirectoryEdit::~ParameterEditCustomDirectoryEdit() { ForgetEditor(m_Parameter, this); }

void ParameterEditCustomDirectoryEdit::InitializeControl() {
  SetSelectedPath(m_Parameter.GetText());
  MDirectoryEdit::InitializeControl();
}

ParameterEditCustomFileSelector::ParameterEditCustomFileSelector(MControl* parent, MParameterText& parameter)
    : MFileSelector(parent, MStringT<60>(parameter.m_Identifier), parameter.m_BaseFolder, parameter.m_Filter, kOptions),
      m_Parameter(parameter) {
  // A default only: CreateParameterEditorNoLabel replaces it when m_EditorWidth is above 0.
  SetWidth(400);
  SetMinVisibleRows(parameter.m_MinimumRows);
  MarkAcceptFiles();
  auto* bottom = new MLayoutBottom(*this);
  // The check box works on the address of this cell, so the cell holds the parameter's state
  // before the box is built. InitializeControl copies the flag in again and OnCustomPathChange
  // copies it back.
  m_CustomPathCell = parameter.m_CustomPath ? 1 : 0;
  auto* customPath = new MCheckBox(this, MStringT<60>("CustomPath"), MContent("Custom path", MContent::kValueOptions),
                                   MTypeStorage<char, char>(&m_CustomPathCell));
  customPath->SetCaption(MStringT<60>("Custom path"));
  customPath->m_OnChange.Add(this, &ParameterEditCustomFileSelector::OnCustomPathChange);
  bottom->Add(*customPath);
  auto* favourites = new MButton(this, MStringT<60>("Favourites"), MStringT<60>("Favourites"));
  favourites->SetHelpMessage(MStringT<60>(kFavouritesHelp));
  favourites->m_OnChange.Add(this, &ParameterEditCustomFileSelector::OnFileFavorites);
  bottom->Add(*favourites);
}

ParameterEditCustomFileSelector::~ParameterEditCustomFileSelector() { ForgetEditor(m_Parameter, this); }

void ParameterEditCustomFileSelector::InitializeControl() {
  m_CustomPathCell = m_Parameter.m_CustomPath ? 1 : 0;
  // The parameter's text is read relative to this root. With base folder "/data/samples" and text
  // "drums", the folder tested is "/data/samples/drums"; with a custom path it is "/drums".
  const MStringT<60> root = m_Parameter.m_CustomPath ? MStringT<60>("/") : m_Parameter.m_BaseFolder;
  SetRootPath(root);
  const MStringT<60> text = m_Parameter.GetText();
  // A directory is opened as a folder; other text, such as "drums/kick.wav", is taken as a file
  // within its folder.
  if (MFile::IsDirectory(MPathFormat<0>::GetCorrectPath(MPathFormat<0>::AppendPath(root, text)))) SetSubPath(text);
  else SetFileSubPath(text);
  MFileSelector::InitializeControl();
}

int ParameterEditCustomFileSelector::AcceptFiles(MStringList& files) {
  // The selector is rebuilt only when the parameter took a file, since otherwise its text has not
  // changed.
  if (m_Parameter.TakeDroppedFile(files)) Initialize();
  return 0;
}

void ParameterEditCustomFileSelector::OnCustomPathChange(MOnNotifyParams&) {
  m_Parameter.m_CustomPath = m_CustomPathCell ? 1 : 0;
  // The order counts: the flag selects the root, Initialize rebuilds the selector, and only then
  // does the change notification let OnChangeFilePath read the selection back.
  Initialize();
  ExecuteOnChangeImmediately();
}

void ParameterEditCustomFileSelector::OnFileFavorites(MOnNotifyParams&) {
  // The cast to MControl happens before the conversion to void, matching the cast in
  // RunFavoritesMenu.
  if (m_Parameter.OnFileFavorites(&RunFavoritesMenu, static_cast<MControl*>(this))) Initialize();
}

// ---- The parameter's editor side -------------------------------------------------------------

MControl* MParameterText::CreateParameterEditorNoLabel(MControl& parent, MControl*&, MParameterControlType::Enum* kind) {
  // A first answer that the file mode and the caption edit replace below; a directory edit keeps
  // it. The caller may pass null for kind.
  if (kind) *kind = HasFlag(kEditorFlag100) ? MParameterControlType::kLabelled : MParameterControlType::kOwnCaption;
  MControl* editor = nullptr;
  MControl* result = nullptr;
  if (IsFileMode()) {
    auto* selector = new ParameterEditCustomFileSelector(&parent, *this);
    if (kind) *kind = MParameterControlType::kFileSelector;
    selector->m_OnChange.Add(this, &MParameterText::OnChangeFilePath);
    editor = result = selector;
  } else if (IsDirectoryMode()) {
    auto* edit = new ParameterEditCustomDirectoryEdit(&parent, *this);
    edit->m_OnChange.Add(this, &MParameterText::OnChangeDirectoryPath);
    editor = result = edit;
  } else {
    auto* edit = new ParameterEditCustomEdit(&parent, *this);
    // The text goes in before the handler is subscribed, so this first fill cannot come back as a
    // user edit.
    edit->SetText(GetText());
    edit->m_OnChange.Add(this, &MParameterText::OnChangeNormal);
    editor = result = edit;
    if (m_Mode & kCaptionEdit) {
      edit->SetCaption(GetAlternativeName().IsEmpty() ? MStringT<60>(m_Name) : MStringT<60>(GetAlternativeName()));
      parent.SetClientLayout(edit);
      if (kind) *kind = MParameterControlType::kOwnCaption;
      // The edit shows its own caption and is already the parent's client layout, so the caller
      // gets null; editor still points to it for the shared set-up below.
      result = nullptr;
    }
  }
  if (m_EditorWidth > 0) editor->SetWidth(m_EditorWidth);
  editor->SetHelpMessage(GetHelpMessage());
  m_Editor = editor;
  // This runs for every editor created, hence the duplicate check: one actualisation should
  // refresh the editor once.
  m_OnActualise.AddAvoidDuplicates(this, &MParameterText::OnChangeUpdateEditorHandler);
  return result;
}

void MParameterText::OnChangeFilePath(MOnNotifyParams& params) {
  auto* selector = dynamic_cast<MFileSelector*>(params.GetControl());
  if (!selector) return;
  const MStringT<60> folder = selector->m_Tree->GetSubPath(selector->m_Tree->m_SelectedItem);
  const MStringT<60> file = selector->m_Files->GetSelectedFileName();
  // With no file selected the folder alone becomes the text, which InitializeControl later
  // recognises as a directory.
  SetTextFromEditor(file.IsEmpty() ? folder : MPathFormat<0>::AppendPath(folder, file));
}

void MParameterText::OnChangeDirectoryPath(MOnNotifyParams& params) {
  if (auto* edit = dynamic_cast<MDirectoryEdit*>(params.GetControl())) SetTextFromEditor(edit->GetSelectedPath());
}

void MParameterText::OnChangeNormal(MOnNotifyParams& params) {
  if (auto* edit = dynamic_cast<MEdit*>(params.GetControl())) SetTextFromEditor(edit->GetText());
}

void MParameterText::OnChangeUpdateEditorHandler(MOnNotifyParams&) {
  // The subscription belongs to the parameter, so the handler can run while no editor is open.
  if (!m_Editor) return;
  // A file selector needs the full reload because its root depends on m_CustomPath; the other
  // editors only take the new text.
  if (IsFileMode()) m_Editor->Initialize();
  else if (auto* directory = dynamic_cast<MDirectoryEdit*>(m_Editor)) directory->SetSelectedPath(GetText());
  else if (auto* edit = dynamic_cast<MEdit*>(m_Editor)) edit->SetText(GetText());
}
