#pragma once
// MButton: a push button; a click is its change (m_OnChange runs at once).
// MCheckBox: a button with a check mark, optionally bound to an integer of its model: the
// mark shows whether the integer holds the check box's value, and the user's toggle writes
// the value (checked) or 0 (unchecked) there before the change runs.
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "gui/MControl.h"

class MButton : public MControl {
 public:
  MButton(MControl* parent, const MStringT<60>& name, const MStringT<60>& caption) : MControl(parent, name) {
    SetCaption(caption);
  }
  // [main-thread] What a click of the user does: the change event at once (nothing while
  // disabled).
  void Click() {
    if (IsEnabled()) ExecuteOnChangeImmediately();
  }
};

class MCheckBox : public MButton {
 public:
  // bound is borrowed and must outlive the check box; null keeps the mark in the control.
  MCheckBox(MControl* parent, const MStringT<60>& name, const MStringT<60>& caption, int32_t* bound = nullptr,
            int32_t value = 1)
      : MButton(parent, name, caption), m_Bound(bound), m_Value(value) {}

  void SetCheck(char checked) override {
    if (m_Bound) *m_Bound = checked ? m_Value : 0;
    MControl::SetCheck(checked);
  }
  bool GetCheck() const override { return m_Bound ? *m_Bound == m_Value : MControl::GetCheck(); }
  // The mark follows the bound integer, which the model may have changed meanwhile.
  void InitializeControl() override { MControl::SetCheck(GetCheck() ? 1 : 0); }
  // [main-thread] What a click of the user does: the mark flips, then the change runs.
  void Toggle() {
    if (!IsEnabled()) return;
    SetCheck(GetCheck() ? 0 : 1);
    ExecuteOnChangeImmediately();
  }

 private:
  int32_t* m_Bound;
  int32_t m_Value;
};
