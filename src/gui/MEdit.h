#pragma once
// MEdit: a single-line text edit. The text is the control's model: SetText shows a text
// without announcing anything; what the user types is announced through the change event.
//
// Threads: [main-thread] throughout.
#include "gui/MControl.h"

class MEdit : public MControl {
 public:
  MEdit(MControl* parent, const MStringT<60>& name) : MControl(parent, name) {}

  const MStringT<60>& GetText() const { return m_Text; }
  // [main-thread] Shows the text; no change is announced.
  void SetText(const MStringT<60>& text) {
    m_Text = text;
    Invalidate();
  }
  // [main-thread] What the user's typing ends in: the text, then the change at once.
  void EnterText(const MStringT<60>& text) {
    SetText(text);
    ExecuteOnChangeImmediately();
  }

 private:
  MStringT<60> m_Text;
};
