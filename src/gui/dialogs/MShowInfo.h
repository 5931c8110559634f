#pragma once
// MShowInfo: the modal information box of the dialogs. It shows the content under the
// caption over the owner's window with one "Close" button and returns when the user closes
// it. A hook installed with SetShowInfoHook takes the box instead (tests record it there);
// without a window system (or for an owner outside a GUI module) the caption and the
// content's text go to the platform alert hook.
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"

// [main-thread] owner is the control the box is shown over; an empty caption shows the
// default title "Information".
void MShowInfo(MControl& owner, const MContent& content, const MStringT<60>& caption);

using MShowInfoHook = void (*)(MControl& owner, const MContent& content, const MStringT<60>& caption);
// Installs the hook that answers information boxes (null: the box itself); returns the
// previous one. The hook receives the caption as the caller gave it.
MShowInfoHook SetShowInfoHook(MShowInfoHook hook);
