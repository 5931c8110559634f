#pragma once
// MWindows: the process-wide window manager. So far only its global switches.
#include <atomic>
#include <cstdint>

class MWindows {
 public:
  // Allows anti-aliased saturation everywhere (true by default). Read when a saturation
  // stage is set up; set once at start-up from the GUI settings.
  static bool SaturationAntialiasing;
  // A parameter's context menu opens on a right-click with a modifier key (command, option
  // or shift) when on, on a plain right-click when off (the default).
  static bool RightClickDefault;
  // [any-thread] Plug-ins may sleep while their input stays silent (on by default); off,
  // every block reaches the module. Read by the audio thread at every block.
  static std::atomic<uint8_t> PluginSleepOnSilence;
  // The editor toolbar of a newly constructed plug-in starts collapsed (off by default).
  static bool DefaultCollapsePluginToolbar;
};
