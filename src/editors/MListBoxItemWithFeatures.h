#pragma once
// MListBoxItemWithFeatures: a list-box row that keeps its own state: the check state, an
// enabled flag, a selected flag (for lists with multiple selection), a flag of the row's
// own that the list box only reports (state bit 0x10), and whether it shows a check box.
// The setters only store; repainting and notifying are the list box's business.
//
// Threads: the owner of the list guards its rows.
#include "gui/lists/MListBox.h"

class MListBoxItemWithFeatures : public MListBoxItem {
 public:
  MListBoxItemWithFeatures() = default;

  // (check & 3), plus 0x04 enabled, 0x08 selected, 0x10 the own flag, 0x20 a check box.
  MListItemState::Set GetState() override {
    return MListItemState::FromBits((m_Check & MListItemState::kCheckMask) | (m_Enabled ? MListItemState::kEnabled : 0) |
                                    (m_Selected ? MListItemState::kSelected : 0) |
                                    (m_OwnFlag ? MListItemState::kOwnFlag : 0) |
                                    (m_HasCheckBox ? MListItemState::kHasCheckBox : 0));
  }
  bool HasCheckBox() override { return m_HasCheckBox; }
  void SetHasCheckBox(bool has) override { m_HasCheckBox = has; }
  int GetCheck() override { return m_Check; }
  // Keeps the low byte of check.
  void SetCheck(int check) override { m_Check = static_cast<char>(check); }
  bool IsEnabled() override { return m_Enabled; }
  void SetEnabled(bool enabled) override { m_Enabled = enabled; }
  bool IsSelected() override { return m_Selected; }
  void SetSelected(bool selected) override { m_Selected = selected; }

  char m_Check = 0;           // 0 off, 1 on, 2 the third state
  bool m_Enabled = true;      // the row can be chosen and toggled
  bool m_Selected = false;    // the row's own selected flag
  bool m_OwnFlag = false;     // reported as state bit 0x10
  bool m_HasCheckBox = true;  // the row shows a check box when its list shows them
};
