#pragma once
// MWindows: the GUI root of the process. One instance (Instance) holds the window system
// in use, the list of windows that have a native window, and the switch that ends the
// application's loop when the last window closes; the static switches configure the GUI.
//
// Threads: [main-thread] throughout, like the control tree.
#include <atomic>
#include <cstdint>

#include <memory>

#include "kernel/MList.h"

class MControl;
class MWindowSystem;

class MWindows {
 public:
  // The single GUI root.
  static MWindows Instance;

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

  // High-resolution screens: windows draw at their screen's scale (off by default).
  static char EnableHDPI;
  // Windows paint through OpenGL when non-zero (0 by default).
  static int EnableGPU;
  // Frames per second of the GUI's periodic work (40 by default). The stored value is
  // kept as set; GetTimerPeriod reads it clamped to 1..1000.
  static int FPS;
  // FlushMessages handles pending input only when non-zero (on by default).
  static int FlushMessagesEnabled;
  static char EnableTabletMode;
  static char ForceEnableTabletMode;
  // The period of the GUI's periodic work in milliseconds: 1000 / FPS with FPS taken in
  // 1..1000 (25 ms at 40 frames per second).
  static int GetTimerPeriod();

  // Makes the window system Initialize attaches when it is given none (the caller owns the
  // result); null restores the default, the headless back end.
  using WindowSystemFactory = MWindowSystem* (*)();
  static void SetDefaultWindowSystemFactory(WindowSystemFactory factory);

  // [main-thread] Attaches system (borrowed), or with null a new one of the default
  // factory (owned), and runs its Initialize. Nothing happens while one is attached.
  void Initialize(MWindowSystem* system = nullptr);
  // [main-thread] Detaches the window system (deleting an owned one) and sets the integer
  // DPI factor back to 1, so that Initialize may run again.
  void Finish();
  // The integer DPI factor of the GUI (1 by default; the window system's Initialize sets
  // it); window sizes are multiples of it when it is above 1.
  int GetDPIFactor() const { return m_DPIFactor; }
  void SetDPIFactor(int factor) { m_DPIFactor = factor < 1 ? 1 : factor; }
  // The window system's DPI factor (1 without a window system that has one).
  double GetMainDPIFactor() const;
  // [main-thread] The GUI's periodic work, run by the timers of the loops: among it, each
  // window's pending repaint goes to the window system (PerformInvalidate).
  void OnTimer();
  // Runs OnTimer of Instance (the handler of timer events).
  static void OnTimerHandler() { Instance.OnTimer(); }
  // How often OnTimer ran.
  int64_t GetTimerTicks() const { return m_TimerTicks; }

  // The window system in use (borrowed; null before one is attached).
  MWindowSystem* GetWindowSystem() const { return m_WindowSystem; }
  // Attaches system (borrowed; it must outlive its use; null detaches).
  void SetWindowSystem(MWindowSystem* system) { m_WindowSystem = system; }

  // Forgets every reference the root keeps to control, which is being destroyed.
  void NotifyDestroyControl(MControl& control);
  // Whether some listed window has its native window and the window system shows it.
  bool IsThereVisibleWindow() const;

  // The windows with a native window, in the order they got it (borrowed).
  MPointerList<MControl> m_Windows;
  // Closing the last visible window ends the application's loop (off unless set; a plug-in
  // never sets it).
  bool m_EndLoopWhenLastWindowCloses = false;

 private:
  MWindowSystem* m_WindowSystem = nullptr;
  std::unique_ptr<MWindowSystem> m_OwnedWindowSystem;
  int m_DPIFactor = 1;
  int64_t m_TimerTicks = 0;
};
