/*
 * Builds the window in which a value is typed, with the edit field placed along the top edge and
 * the client control filling the rest.
 */
#include "gui/MEditTextDialog.h"

#include "gui/MLayout.h"

MEditTextDialog::MEditTextDialog(MControl* parent, const MStringT<60>& text) : MControl(parent, MStringT<60>("ValueByText")) {
  SetCaption(MStringT<60>("Enter new value"));
  // MLayout's constructor registers the layout with the dialog, which deletes it.
  auto* layout = new MLayoutTop(*this);
  m_Edit = new MEdit(this, MStringT<60>("Edit"));
  m_Edit->SetText(text);
  layout->Add(*m_Edit);
  m_Client = new MControlContainer(this, MStringT<60>("Client"));
  m_Client->m_ControlType = MControlType::Empty;
  SetClientLayout(m_Client);
}

bool MEditTextDialog::IsInitialized() const {
  const MControl* window = GetWindow();
  return window && window->HasControlFlag(MControlFlag::kWindowInitialized);
}
