#pragma once
// The system's open and save panels. A Linux host gives us no panel of its own, so the
// panel goes through one replaceable hook, like the alerts: tests script the answer;
// without a hook there is no display and every panel is cancelled.
#include <string>

// save is true for a save panel, false for an open panel (one existing file); title is
// UTF-8. Returns the chosen path as UTF-8, or "" when the panel is cancelled.
using PlatformFilePanelHook = std::string (*)(bool save, const char* title);

// [main-thread] Runs the panel through the hook; "" without one.
std::string PlatformShowFilePanel(bool save, const char* title);

// [main-thread] Installs a hook; nullptr restores the answer "". Returns the old hook.
PlatformFilePanelHook PlatformSetFilePanelHook(PlatformFilePanelHook hook);

// Whether a hook answers the panels (a host's own panel, or a test's script).
bool PlatformHasFilePanelHook();
