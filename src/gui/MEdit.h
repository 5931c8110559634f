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
  // [main-thread] Shows the text: nothing happens for the text shown already (compared
  // with letter case); another text replaces it, marks the field as changed and repaints.
  // No change is announced.
  void SetText(const MStringT<60>& text) {
    if (text.GetLength() == m_Text.GetLength() &&
        MStringT<60>::CompareStringsCS(text, 0, m_Text, 0, text.GetLength()) == 0)
      return;
    m_Text = text;
    m_Changed = true;
    Invalidate();
  }
  // Whether SetText or typing replaced the text since the field was made or last cleared.
  bool IsChanged() const { return m_Changed; }
  void ClearChanged() { m_Changed = false; }
  // [main-thread] What the user's typing ends in: the text, then the change at once.
  void EnterText(const MStringT<60>& text) {
    SetText(text);
    ExecuteOnChangeImmediately();
  }

 private:
  MStringT<60> m_Text;
  bool m_Changed = false;
};
