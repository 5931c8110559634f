#pragma once
// The two modal text windows of the dialogs: MShowDetails (a text under a title, with an
// optional details part and an extra button item) and MShowEditTextMultiLineReadOnly (a
// read-only multi-line text window). Both return when the user closes them.
//
// Without a window system nobody sees them: both go through one replaceable hook, which
// receives everything the window would show (tests record it there); without a hook the
// title and text go to the platform alert hook, as MShowError does.
//
// Threads: [main-thread] throughout.
#include "gui/MContent.h"
#include "gui/MControl.h"

// What one of the windows shows.
struct MModalText {
  enum Kind { kDetails = 0, kTextReadOnly = 1 };
  Kind m_Kind = kDetails;
  // The control the window is shown over.
  MControl* m_Parent = nullptr;
  MStringT<60> m_Title;
  MStringT<60> m_Text;
  // MShowDetails only: the details part is open, the button item and the extra content.
  char m_Details = 0;
  MContent m_Item;
  MContent m_Extra;
};

// [main-thread] Shows the content's text under the title over parent.
void MShowDetails(MControl& parent, const MContent& content, const MStringT<60>& title, char details,
                  const MContent& item, const MContent& extra);
// [main-thread] Shows text, not editable, under the title over parent.
void MShowEditTextMultiLineReadOnly(MControl& parent, const MStringT<60>& title, MStringT<60> text);

// [main-thread] Installs the hook that stands for the windows; null: the alert fallback.
// Returns the previous hook.
using MModalTextHook = void (*)(const MModalText& shown);
MModalTextHook MSetModalTextHook(MModalTextHook hook);
