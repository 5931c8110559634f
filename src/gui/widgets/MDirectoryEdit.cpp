#include "gui/widgets/MDirectoryEdit.h"

#include "gui/dialogs/MDirectoryDialog.h"
#include "gui/dialogs/MMessageDialogWindow.h"
#include "gui/layout/MLayout.h"
#include "kernel/MPathFormat.h"

MDirectoryEdit::MDirectoryEdit(MControl* parent, const MStringT<60>& name, const MStringT<60>& root)
    : MEdit(parent, name), m_Root(root) {
  m_SelectButton = new MButton(
      *this, MStringT<60>("select"),
      MContent(static_cast<MStdIcon::Enum>(MStdIcon::ParseString(MStringT<60>("search"))), MSet<unsigned char>()));
  m_SelectButton->m_MinimalClientSize.x = 50;
  m_SelectButton->m_LayoutRatio.x = 0;
  m_SelectButton->SetControlFlag(MControlFlag::kUseParentHelp, true);
  m_SelectButton->SetControlFlag(MControlFlag::kTabStop, false);
  m_SelectButton->m_OnClick.Add(this, &MDirectoryEdit::ClickSelect);
  (new MLayoutRight(*this))->Add(*m_SelectButton);
}

MStringT<60> MDirectoryEdit::GetSelectedPath() const {
  const MStringT<60>& text = GetText();
  // A path outside the root is shown whole (see SetSelectedPath).
  if (!text.IsEmpty() && text[0] == '/') return MPathFormat<0>::GetCorrectPath(text);
  // The text resolved against the root: each leading "../" climbs out of it; an empty root
  // gives the text as it stands.
  return MPathFormat<0>::AppendPath(m_Root, text);
}

void MDirectoryEdit::SetSelectedPath(const MStringT<60>& path) {
  MStringT<60> root = m_Root;
  if (root.IsEmpty() || root[root.GetLength() - 1] != '/') root << "/";
  const int n = root.GetLength();
  // Paths on this system are case-sensitive, so the root must match exactly.
  if (path.GetLength() >= n && MStringT<60>::CompareStringsCS(path, 0, root, 0, n) == 0)
    SetText(path.GetSubString(n, path.GetLength() - n));
  else if (path.GetLength() == n - 1 && MStringT<60>::CompareStringsCS(path, 0, root, 0, n - 1) == 0)
    SetText(MStringT<60>());
  else
    SetText(path);
}

void MDirectoryEdit::OnSelectClick(MOnNotifyParams&) {
  MDirectoryDialog dialog(*this, GetID(), MStringT<60>("Select path"), m_Root, 1);
  // The field's folder wins over the dialog's stored one.
  dialog.m_Tree->SetControlFlag(MControlFlag::kEnableSaveState, false);
  dialog.m_Tree->SetSelectedPath(GetSelectedPath(), 0);
  if (MRunDialogModally(dialog) != MModalValue::Ok) return;
  SetSelectedPath(dialog.GetChosenPath());
  ExecuteOnChange();
}

void MDirectoryEdit::LoadState(MXmlItem& item) {
  MEdit::LoadState(item);
  ExecuteOnChangeImmediately();
}
