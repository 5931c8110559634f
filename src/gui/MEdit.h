#pragma once
// MEdit: a single-line text field; MEditMultiLine: the same field over several lines. The
// text is the control's model: SetText shows a text without announcing anything; what the
// user types is announced through the change event at once.
//
// Typing arrives as character events: a printable character the field's filter accepts
// replaces the selection (the caret is an empty selection) and the caret follows it; one
// the filter refuses is swallowed. Backspace removes the selection or the character before
// the caret. Control characters (Enter, Escape, Tab) are left to the window, so that its
// default button and its Escape handling still answer them; a single-line field also
// queues its Enter event on Enter. A read-only field takes no typing at all.
//
// A show-character, when set, is what the field displays for every character of its text
// (password fields); the text itself is kept as typed.
//
// Threads: [main-thread] throughout.
#include "gui/MControl.h"
#include "kernel/MChar.h"

class MVirtualKeyboard;

class MEdit : public MControl {
 public:
  // A field below parent (null: a window of its own). onScreenKeyboard non-zero would give
  // the field a button of its own that opens an on-screen keyboard; fields made with it are
  // not built yet, the dialogs place their keyboard themselves (CreateVirtualKeyboard).
  MEdit(MControl* parent, const MStringT<60>& name, const MStringT<60>& text = MStringT<60>(),
        char onScreenKeyboard = 0);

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

  // The filter typed characters must pass (borrowed; MCharFilter::All at first).
  void SetCharFilter(const MCharFilter::Interface& filter) { m_Filter = &filter; }
  const MCharFilter::Interface& GetCharFilter() const { return *m_Filter; }
  void SetReadOnly(char readOnly) { m_ReadOnly = readOnly != 0; }
  bool IsReadOnly() const { return m_ReadOnly; }
  // The selection from start to end (either order; both are clamped to the text when
  // used, so 0 .. 0x7fffffff selects everything).
  void SetSelection(int start, int end) {
    m_SelectionStart = start;
    m_SelectionEnd = end;
  }
  // The selection clamped to the text, start first.
  void GetSelection(int& start, int& end) const;
  // The character shown for every character of the text; 0: the text itself.
  void SetShowChar(MChar c) {
    m_ShowChar = c;
    Invalidate();
  }
  MChar GetShowChar() const { return m_ShowChar; }
  // What the field displays: the text, or one show-character per character.
  MStringT<60> GetDisplayText() const;
  virtual bool IsMultiLine() const { return false; }

  // [main-thread] Types one character as the keyboard would: the filter, the selection and
  // the change as described above; false when the character was refused or the field is
  // read-only.
  bool TypeCharacter(MChar c);
  // [main-thread] Removes the selection or the character before the caret; false when
  // nothing was removed.
  bool DeleteBackwards();

  // [main-thread] An on-screen keyboard "Keyboard" below parent that types into this field
  // through its filter (owned by parent's tree).
  MVirtualKeyboard* CreateVirtualKeyboard(MControl& parent);

  // Character events type; Backspace deletes; Enter queues the Enter event of a single-line
  // field and is then left to the window.
  int Event(const MSystemEventParams& params) override;

  // Queued when Enter is pressed in an editable single-line field.
  MEvent<MOnNotifyParams> m_OnEnter;

 private:
  MStringT<60> m_Text;
  bool m_Changed = false;
  bool m_ReadOnly = false;
  int m_SelectionStart = 0;
  int m_SelectionEnd = 0;
  MChar m_ShowChar = 0;
  const MCharFilter::Interface* m_Filter = &MCharFilter::All;
};

class MEditMultiLine : public MEdit {
 public:
  using MEdit::MEdit;
  bool IsMultiLine() const override { return true; }
  // Enter starts a new line in an editable field; the rest as MEdit.
  int Event(const MSystemEventParams& params) override;
};

// MVirtualKeyboard: the on-screen keyboard of a text field: each key it offers types its
// character into the field, through the field's filter. The keys a filter refuses are
// not offered.
class MVirtualKeyboard : public MControl {
 public:
  // A keyboard "Keyboard" below parent for field (borrowed; it must outlive the keyboard).
  MVirtualKeyboard(MControl& parent, MEdit& field);
  MEdit& GetField() const { return m_Field; }
  // Whether the key of c is offered: the field's filter accepts it.
  bool HasKey(MChar c) const { return m_Field.GetCharFilter().IsGoodCharacter(c); }
  // [main-thread] The key of c pressed: the field types it; false when it has no such key.
  bool Press(MChar c);

 private:
  MEdit& m_Field;
};
