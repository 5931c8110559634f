#pragma once
// MShowEditTextAndInfo: the modal dialog with one text field and one information field
// under their captions, over a control's window, with "Ok" and (when asked) "Cancel".
//
// Until the dialog has a window of its own it goes through one replaceable hook, which
// receives the texts and answers for the user (tests script it there). Without a hook
// nobody can change the texts: the dialog counts as confirmed with the texts as proposed.
//
// Threads: [main-thread] throughout.
#include "kernel/MChar.h"
#include "kernel/MString.h"

class MControl;

// [main-thread] True on OK, with the entered texts written back to text and info; false
// when cancelled (text and info keep what they held). filter limits the characters of the
// text field; cancel adds the Cancel button; the last flag is handed to the hook.
char MShowEditTextAndInfo(MControl& owner, const MStringT<60>& caption, MStringT<60>& text,
                          const MStringT<60>& infoCaption, MStringT<60>& info, char cancel,
                          const MCharFilter::Interface& filter, char flag);

// The function that stands for the dialog; returns the previous one (null: none).
using MShowEditTextAndInfoHook = char (*)(MControl& owner, const MStringT<60>& caption, MStringT<60>& text,
                                          const MStringT<60>& infoCaption, MStringT<60>& info, char cancel,
                                          const MCharFilter::Interface& filter, char flag);
MShowEditTextAndInfoHook MSetShowEditTextAndInfoHook(MShowEditTextAndInfoHook hook);
