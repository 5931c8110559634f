#pragma once
// The modal questions of the dialogs, over a control's window:
//   MShowYesNo               "Yes" and "No"; Escape does not answer it, closing it is "No"
//   MShowWindowWith3Buttons  three caller-given buttons answering 1, 2 and 3; closing it
//                            answers 2, like the second button, unless the caller names
//                            another answer for a closed box
// A hook installed with MSetShowYesNoHook answers the yes/no question instead, and one
// installed with MSetShowWindowWith3ButtonsHook the three-button box (tests answer there).
// Without a window system (or for a parent outside a GUI module) nobody can answer:
// the question counts as answered "No" and the three-button box as closed (2), so that
// nothing irreversible follows.
#include "gui/core/MContent.h"
#include "kernel/MString.h"

class MControl;

// [main-thread] True only for "Yes". yesIsDefault non-zero makes "Yes" the default
// (focused) button, else "No"; an empty caption shows "Question".
bool MShowYesNo(MControl& parent, const MContent& content, char yesIsDefault, const MStringT<60>& caption);

// [main-thread] The modal value the box ended with: 1, 2 or 3 for its buttons in order,
// closedAnswer when it was closed (Escape, the close box) or could not be shown.
// defaultButton (0 .. 2) is the default button; an empty caption shows "Question". A
// caller whose second button does something irreversible passes the answer of its
// harmless button as closedAnswer, so that closing the box never means that step.
int MShowWindowWith3Buttons(MControl& parent, const MContent& content, const MContent& button1,
                            const MContent& button2, const MContent& button3, int defaultButton,
                            const MStringT<60>& caption, int closedAnswer = 2);

// The function that answers the yes/no question (non-zero: "Yes"); returns the previous
// one (null: the box itself).
using MShowYesNoHook = char (*)(MControl& parent, const MContent& content, char, const MStringT<60>& text);
MShowYesNoHook MSetShowYesNoHook(MShowYesNoHook hook);

// The function that answers the three-button box instead (with what the box would return:
// 1, 2 or 3, or closedAnswer for closed); returns the previous one (null: the box itself).
using MShowWindowWith3ButtonsHook = int (*)(MControl& parent, const MContent& content, const MContent& button1,
                                            const MContent& button2, const MContent& button3, int defaultButton,
                                            const MStringT<60>& caption, int closedAnswer);
MShowWindowWith3ButtonsHook MSetShowWindowWith3ButtonsHook(MShowWindowWith3ButtonsHook hook);
