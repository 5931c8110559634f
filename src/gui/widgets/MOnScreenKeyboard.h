#pragma once
// MKeyboardControl: a keyboard drawn with buttons, for typing with the mouse or a touch
// screen. It never edits text itself: a key turns into the character event, or the key
// press and release, that a real keyboard would send, and goes to the target edit's Event,
// which applies its own filter, length and read-only rules.
//
// The panels follow the character classes of the filter (MCharFilter::GetCharacterMask;
// no filter counts as 0x17): letters (class 1 or 8) give the panel "Letters" with three
// rows and the space bar, digits (class 2) the panel "Numbers" ("789", "456", "123",
// ".0-"), and the panel "SpecKeys2" always holds "BackSpace" and "Delete", in a multi-line
// keyboard also "Tab" and "Enter". A character key the filter refuses is disabled.
//
// Letters typed at the start of the text, or after '.', '!' or '?' (whatever else lies
// between), stay capitals; after any other letter or digit they become lower case.
//
// Every key is a button that is no tab stop and keeps its character or key code in the
// control's tag slot kKeyTag (GetKeyCode reads it back). A key's click is queued like
// every button click; the key reaches the edit when the global event queue runs.
//
// An edit opens the keyboard as a window over itself (MEdit::OnShowKeyboard); then the
// keyboard's edit layout holds a field of its own and its button layout the "Close"
// button. The text-entry dialog instead places a keyboard below its field
// (MEdit::CreateVirtualKeyboard).
//
// Threads: [main-thread] throughout.
#include "graphics/MAlphaMask.h"
#include "gui/core/MControl.h"
#include "kernel/MChar.h"

class MButton;
class MEdit;
class MLayout;

class MKeyboardControl : public MControl {
 public:
  // The tag slot under which a key keeps its character or key code.
  static constexpr int32_t kKeyTag = 0;

  // A keyboard below parent whose keys follow filter (borrowed, may be null: every key);
  // multiLine adds "Tab" and "Enter" and puts the text field of a keyboard window above the
  // keys instead of on top of them. Control type "empty".
  MKeyboardControl(MControl& parent, const MStringT<60>& name, const MCharFilter::Interface* filter, char multiLine);
  MKeyboardControl(const MKeyboardControl&) = delete;
  MKeyboardControl& operator=(const MKeyboardControl&) = delete;
  ~MKeyboardControl() override = default;

  // [main-thread] Adds one row of character keys, in the order of keys, to panel's last
  // layout: a container "ButtonLine" indented by leftIndent and rightIndent (standard
  // units). Keys that filter (may be null) refuses are disabled.
  void CreateButtonLine(MControl& panel, const MStringT<60>& keys, const MCharFilter::Interface* filter,
                        int leftIndent, int rightIndent);
  // [main-thread] The click of a character key: the character, made lower case after a
  // letter or digit of the text (see the header comment), goes to the target edit as a
  // character event. Nothing without a target.
  void OnPressCharacter(MOnClickParams& params);
  // [main-thread] The click of a special key: a key press and a key release of its code go
  // to the target edit, with Ctrl for Tab so that the edit types a tab instead of moving
  // the focus. Nothing without a target.
  void OnPressKey(MOnClickParams& params);

  // The character or key code a key carries; -1 for a control that is no key.
  static int GetKeyCode(const MControl& key);
  // The first key (depth first) that carries c, a character or a key code; null when the
  // keyboard has none. Borrowed.
  MButton* FindKey(MChar c) const;

  // The edit the keys type into (borrowed; it must outlive the keyboard's use), or null.
  void SetTargetEdit(MEdit* edit) { m_TargetEdit = edit; }
  MEdit* GetTargetEdit() const { return m_TargetEdit; }
  // The layouts a keyboard window puts its field and its "Close" button into (owned by the
  // keyboard).
  MLayout& GetEditLayout() const { return *m_EditLayout; }
  MLayout& GetButtonLayout() const { return *m_ButtonLayout; }

  // Set by the constructor in every case: see the header comment.
  bool m_AutoCapitals = true;
  MAlphaMask m_EnterIcon;
  MAlphaMask m_BackspaceIcon;

 private:
  // A special key name in panel's last layout showing content and sending keyCode.
  MButton& AddSpecialKey(MControl& panel, const char* name, const MContent& content, int keyCode);

  MLayout* m_EditLayout = nullptr;    // owned by the keyboard's layout list
  MLayout* m_ButtonLayout = nullptr;  // owned by the keyboard's layout list
  MEdit* m_TargetEdit = nullptr;      // borrowed
};
