#pragma once
// MShowYesNo: the modal question with the buttons Yes and No over a control's window. The
// dialogs answer it through a hook; without one nobody can answer and the question counts
// as answered "No", so that nothing irreversible follows.
#include "gui/MContent.h"
#include "kernel/MString.h"

class MControl;

// [main-thread] True for Yes. The char argument and the text are handed to the hook.
char MShowYesNo(MControl& parent, const MContent& content, char, const MStringT<60>& text);

// The function that asks the question; returns the previous one (null: none).
using MShowYesNoHook = char (*)(MControl& parent, const MContent& content, char, const MStringT<60>& text);
MShowYesNoHook MSetShowYesNoHook(MShowYesNoHook hook);
