#pragma once
// MShowError: the modal error box of the dialogs, most often with the message of a caught
// MException. It shows the content under the title over parent's window with one "Close"
// button and returns when the user closes it. Without a window system (or for a parent
// outside a GUI module) the title and text go to the platform alert hook instead (tests
// record them there, else stderr).
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"

// [main-thread] parent is the control the box is shown over; an empty title shows the
// default title "Error". Exceptions from building or running the box propagate after the
// box and the cursor scope are cleaned up.
void MShowError(MControl& parent, const MContent& content, const MStringT<60>& title);
