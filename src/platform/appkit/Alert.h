#pragma once
// Modal alerts. A Linux host gives us no alert panel of its own, so alerts go through
// one replaceable hook: tests record the texts; without a hook the text goes to stderr
// and the call returns at once.

// Button sets an alert offers; the answer is the index of the pressed button.
enum PlatformAlertButtons { kPlatformAlertOK = 0, kPlatformAlertOKCancel = 1, kPlatformAlertYesNo = 2,
                            kPlatformAlertYesNoCancel = 3 };

// caption and text are UTF-8. Returns the index of the chosen button (0 without a display).
using PlatformAlertHook = int (*)(const char* caption, const char* text, int buttons);

// [any-thread] Shows an alert through the hook, or prints it to stderr.
int PlatformShowAlert(const char* caption, const char* text, int buttons);

// [main-thread] Installs a hook; nullptr restores the stderr fallback. Returns the old hook.
PlatformAlertHook PlatformSetAlertHook(PlatformAlertHook hook);
