#pragma once
// MMessageDialogWindow: the framework's own message box, a top-level window with a message
// above a row of up to eight buttons. The message functions (MShowError, MShowInfo,
// MShowYesNo, MShowWindowWith3Buttons) build one on their stack frame, run it modally and
// destroy it; a button with a modal value ends the box with that value, Escape and the
// close command end it with "cancel" (2).
//
// The helpers below are shared by every framework dialog that runs modally (message boxes,
// text entry, the details viewer): where the box's window is built, whether windows can be
// shown at all, and the modal run inside a normal-cursor scope.
//
// Threads: [main-thread] throughout.
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MStatic.h"

class MMessageDialogWindow : public MWindow {
 public:
  static constexpr int kMaxButtons = 8;

  // Builds the box over parent's window titled caption, but does not show it. The window
  // starts as wide as the message, at most the style's 800 standard units, is not
  // resizable, has no caption buttons and keeps no state file. buttonCount (clamped to 1 ..
  // 8) buttons "Button0" ... are made with empty single-line captions and the modal value
  // "ok"; the caller then sets their contents and values. A defaultButton below the count
  // becomes the default button and takes the focus.
  MMessageDialogWindow(MControl& parent, const MStringT<60>& caption, MContent message, int buttonCount,
                       int defaultButton);
  ~MMessageDialogWindow() override = default;

  // The message control "Info" (owned by the window's tree).
  MStatic* m_Message = nullptr;
  // The buttons in index order; entries from GetButtonCount() on are null (owned by the tree).
  MButton* m_Buttons[kMaxButtons] = {};
  int GetButtonCount() const { return m_ButtonCount; }

 private:
  int m_ButtonCount = 0;
};

// The control a dialog over parent is built under: the root control of parent's GUI module
// (a child of it becomes a window of its own), or the top of parent's tree without a module.
MControl& MDialogRoot(MControl& parent);
// Whether a framework dialog over parent can be shown: a window system runs and parent
// belongs to a GUI module. Without, the dialogs give their headless answers.
bool MDialogsCanShow(MControl& parent);
// Runs window modally inside a normal-cursor scope (a wait cursor in force is suspended
// and comes back afterwards) and returns the modal value it ended with.
int MRunDialogModally(MControl& window);
