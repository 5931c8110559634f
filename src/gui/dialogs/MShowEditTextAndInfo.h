#pragma once
// The hook that may stand for the text-and-information dialog (`MShowEditTextAndInfo`,
// gui/dialogs/MEditTextDialog.h): when one is set it answers for the user instead of the dialog's
// window (tests script it there).
//
// Threads: [main-thread] throughout.
#include "kernel/MChar.h"
#include "kernel/MString.h"

class MControl;

// The function that stands for the dialog: true for OK with the entered texts in text and
// info, false for Cancel. The last flag is the dialog's password flag.
using MShowEditTextAndInfoHook = char (*)(MControl& owner, const MStringT<60>& caption, MStringT<60>& text,
                                          const MStringT<60>& infoCaption, MStringT<60>& info, char cancel,
                                          const MCharFilter::Interface& filter, char flag);
// [main-thread] Sets the hook (null: none) and returns the previous one.
MShowEditTextAndInfoHook MSetShowEditTextAndInfoHook(MShowEditTextAndInfoHook hook);
// [main-thread] The hook in place, or null.
MShowEditTextAndInfoHook MGetShowEditTextAndInfoHook();
