#pragma once
// The two modal text windows of the dialogs: MShowDetails (a long text in a scrolled
// viewer window under a title, with "Close" or "Ok" and "Cancel") and
// MShowEditTextMultiLineReadOnly (a read-only multi-line text window). Both return when the
// user closes them.
//
// A hook installed with MSetModalTextHook stands for both windows: it receives everything
// the window would show (tests record it there). Without a hook and without a window system
// (or for a parent outside a GUI module) the title and text go to the platform alert hook.
//
// Threads: [main-thread] throughout.
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"

// What one of the windows shows.
struct MModalText {
  enum Kind { kDetails = 0, kTextReadOnly = 1 };
  Kind m_Kind = kDetails;
  // The control the window is shown over.
  MControl* m_Parent = nullptr;
  MStringT<60> m_Title;
  MStringT<60> m_Text;
  // MShowDetails only: whether "Ok" and "Cancel" are offered (else "Close"), and their
  // contents.
  char m_Details = 0;
  MContent m_Item;
  MContent m_Extra;
};

// [main-thread] Shows the content in a viewer window "help" of at least 500 x 250 under the
// title ("Information" when empty) over parent. okCancel gives "Ok" and "Cancel" buttons
// labelled by okContent and cancelContent (empty contents keep the captions), otherwise a
// "Close" button labelled by okContent. True only when the window ended with "Ok"; the hook
// and the alert answer false.
bool MShowDetails(MControl& parent, const MContent& content, const MStringT<60>& title, char okCancel,
                  const MContent& okContent, const MContent& cancelContent);
// [main-thread] Shows text, not editable, under the title over parent.
void MShowEditTextMultiLineReadOnly(MControl& parent, const MStringT<60>& title, MStringT<60> text);

// [main-thread] Installs the hook that stands for the windows; null: the alert fallback.
// Returns the previous hook.
using MModalTextHook = void (*)(const MModalText& shown);
MModalTextHook MSetModalTextHook(MModalTextHook hook);
