#pragma once
// MShowInfo: the modal information box of the dialogs. It shows the content under the
// caption over the owner's window and returns when the user closes it. Until a dialog of
// its own shows styled text, it goes through the platform alert hook with the content's
// text; a hook installed with SetShowInfoHook takes the box instead (tests record it).
#include "gui/MContent.h"
#include "gui/MControl.h"

// [main-thread] owner is the control the box belongs to.
void MShowInfo(MControl& owner, const MContent& content, const MStringT<60>& caption);

using MShowInfoHook = void (*)(MControl& owner, const MContent& content, const MStringT<60>& caption);
// Installs the hook that shows information boxes (null: the default); returns the previous.
MShowInfoHook SetShowInfoHook(MShowInfoHook hook);
