#pragma once
// MShowError: the modal error box of the dialogs. It shows the content's text under the
// title over a control and returns when the user closes it; without a display it goes
// through the platform alert hook (tests record it there, else stderr).
#include "gui/MContent.h"
#include "gui/MControl.h"

// [main-thread] parent is the control the box belongs to (the window it is shown over); an
// empty title shows the default title "Error".
void MShowError(MControl& parent, const MContent& content, const MStringT<60>& title);
