#include "gui/MControl.h"

#include <algorithm>

MControl::MControl(MControl* parent, const MStringT<60>& name) : m_Parent(parent), m_Name(name) {
  if (parent) parent->m_Children.push_back(this);
}

MControl::~MControl() {
  // Children must not unlink themselves from a list that is being walked.
  std::vector<MControl*> children;
  children.swap(m_Children);
  for (MControl* child : children) {
    child->m_Parent = nullptr;
    delete child;
  }
  if (m_Parent) {
    auto& siblings = m_Parent->m_Children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    if (m_Parent->m_ClientLayout == this) m_Parent->m_ClientLayout = nullptr;
  }
}

MControl* MControl::GetTopLevel() {
  MControl* control = this;
  while (control->m_Parent) control = control->m_Parent;
  return control;
}

MControl* MControl::FindChild(const MStringT<60>& name) const {
  for (MControl* child : m_Children) {
    if (child->m_Name.GetLength() == name.GetLength() &&
        MStringT<60>::CompareStringsCS(child->m_Name, 0, name, 0, name.GetLength()) == 0)
      return child;
    if (MControl* found = child->FindChild(name)) return found;
  }
  return nullptr;
}

void MControl::MoveChildToFront(MControl* child) {
  auto it = std::find(m_Children.begin(), m_Children.end(), child);
  if (it == m_Children.end()) return;
  std::rotate(m_Children.begin(), it, it + 1);
}

void MControl::MarkAcceptFiles() {
  for (MControl* control = this; control; control = control->m_Parent) control->SetControlFlag(DetectAcceptFiles, true);
}

void MControl::Initialize() {
  for (MControl* child : m_Children) child->Initialize();
  InitializeControl();
  ++m_InitializeCount;
  Invalidate();
}

void MControl::ExecuteOnChange() { m_OnChange.ExecuteOnce(MEventProcessor::Global, MOnNotifyParams{nullptr, this, 0}); }

void MControl::ExecuteOnChangeImmediately() { m_OnChange.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0}); }
