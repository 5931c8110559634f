/*
 * Builds a folder-choosing window around a directory tree and carries the tree's root and chosen
 * folder in the window state. SaveState writes both paths, and LoadState applies them while the
 * tree's kEnableSaveState flag is set, clearing it once a folder has been applied.
 */
#include "gui/dialogs/MDirectoryDialog.h"

#include "gui/core/MContent.h"
#include "gui/dialogs/MMessageDialogWindow.h"
#include "gui/layout/MLayout.h"
#include "io/MXmlItem.h"

namespace {

using Text = MStringT<60>;

Text DialogId(const Text& id) {
  Text name("Directory_");
  name << id;
  return name;
}

}  // namespace

MDirectoryDialog::MDirectoryDialog(MControl& parent, const MStringT<60>& id, const MStringT<60>& caption,
                                   const MStringT<60>& rootPath, char okCancel)
    : MWindow(&MDialogRoot(parent), DialogId(id)) {
  // Where dialogs cannot show, only MakeWindow is skipped; the controls below are built either
  // way, so GetChosenPath can rely on m_Tree.
  if (MDialogsCanShow(parent)) MakeWindow(&parent, caption, 1, MVector2DT<int>(), MVector2DT<int>(1, 1), 0);
  else SetCaption(caption);
  m_Tree = new MDirectoryTreeControl(*this, Text("tree"), rootPath, 0, 1);
  m_Tree->m_MinimalClientSize = MVector2DT<int>(300, 300);
  m_Tree->CreateButtons(nullptr, 0);
  SetClientLayout(m_Tree);
  m_Custom = new MContainer(*this, Text("custom"));
  m_Custom->m_ControlType = MControlType::Empty;
  if (okCancel) CreateOkCancelButtons(0, nullptr, MContent(), MContent());
  (new MLayoutBottom(*this))->Add(*m_Custom);
}

MStringT<60> MDirectoryDialog::GetChosenPath() const { return m_Tree->GetPath(m_Tree->m_SelectedItem); }

bool MDirectoryDialog::SaveState(MXmlItem& item) {
  MWindow::SaveState(item);
  item.SetAttribute(MStringAndHashT<24>("Root"), MVariant(m_Tree->GetRootPath()));
  item.SetAttribute(MStringAndHashT<24>("Path"), MVariant(GetChosenPath()));
  return true;
}

void MDirectoryDialog::LoadState(MXmlItem& item) {
  MWindow::LoadState(item);
  if (!m_Tree->HasControlFlag(MControlFlag::kEnableSaveState)) return;
  // The root comes first because the folder is then selected in the tree under it. Each attribute
  // is optional: a state with "Root" but no "Path" changes the root and leaves the flag set, so a
  // later load still applies.
  if (item.HasAttribute(MStringAndHashT<24>("Root")))
    m_Tree->SetRootPath(item.GetAttribute(MStringAndHashT<24>("Root"), Text()), 0, 0);
  if (item.HasAttribute(MStringAndHashT<24>("Path"))) {
    m_Tree->SetSelectedPath(item.GetAttribute(MStringAndHashT<24>("Path"), Text()), 0);
    // The stored folder applies once; later loads leave the tree as it is.
    m_Tree->SetControlFlag(MControlFlag::kEnableSaveState, false);
  }
}
