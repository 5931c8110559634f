#pragma once
// MWindows: the GUI root of the process. Every module with a GUI holds one reference on it
// (AddReference, ReleaseReference); the first makes it, the last deletes it, and Instance
// points at it in between. It holds the window system in use, the list of windows that
// have a native window, the registry of the styles in use, the cursor override, the
// controls whose invalidation waits for the next heartbeat, and it owns the heartbeat: a
// timer of the main loop that, every 1000 / FPS ms, runs the timer event's handlers, one
// pass of the global deferred-event queue, the waiting invalidations, and hands every
// window's accumulated invalid area to the window system.
//
// The static switches are the global GUI settings, kept in "GPU.xml" at the root of the
// user data folder (StoreGPUSettings); the constructor reads them.
//
// Threads: [main-thread] throughout, like the control tree, except where marked. The
// reference on the root and the style registry change only under the window-root lock of
// MGlobals; a whole heartbeat runs under the GUI timer lock (recursive, so a heartbeat that
// a modal loop starts inside a handler runs on).
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "graphics/MColor.h"
#include "gui/core/MTimer.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"

class MControl;
class MStyle;
class MWindowSystem;
class MWindowsModule;
class MStream;
class MXmlItem;
class MXmlStore;

class MWindows : public MEventTarget, public MTimer {
 public:
  // The single GUI root; null while no module holds a reference.
  static MWindows* Instance;

  // ---- Global GUI settings ("GPU.xml") ---------------------------------------------------
  // Windows paint through OpenGL when non-zero ("Enable"; 0 when no file was read: software
  // painting is the Linux default).
  static int EnableGPU;
  // High-resolution screens: windows draw at their screen's scale ("HDPI"; off when no file
  // was read).
  static char EnableHDPI;
  // Heartbeats per second ("FPS", 40). The stored value is kept as read; every period made
  // from it takes it clamped to 1..1000 (GetTimerPeriod).
  static int FPS;
  // Plug-in windows take keyboard input ("EnablePluginKeyboardInput", off when no file was
  // read).
  static char EnablePluginKeyboardInput;
  // [any-thread] Plug-ins may sleep while their input stays silent ("PluginSleepOnSilence",
  // on); off, every block reaches the module. Read by the audio thread at every block.
  static std::atomic<uint8_t> PluginSleepOnSilence;
  // "CheckForUpdates" (on); kept for the other products that share the file.
  static char CheckForUpdates;
  // Allows anti-aliased saturation everywhere ("SaturationAntialiasing", on). Read when a
  // saturation stage is set up.
  static bool SaturationAntialiasing;
  // Sample-loading limits, kept for the other products that share the file:
  // "SamplePreloadingLength" (1), "SampleMaxMemory" (10000 when no file was read, 4000 as the
  // file's default), "SampleMinimizeSize" (on), "ParallelLoadingThreads" (4) and the sample
  // folder "SampleRoot" (empty when no file was read).
  static int SamplePreloadingLength;
  static int SampleMaxMemory;
  static char SampleMinimizeSize;
  static int ParallelLoadingThreads;
  static MStringT<60> SampleRoot;
  // The "Samples" folder in the user's documents; filled when the settings are first read
  // or written.
  static MStringT<60> SampleRootDefault;
  // Dragged controls do not move the mouse pointer ("TabletMode", off).
  static char EnableTabletMode;
  // Set by the window system for hosts that need the tablet behaviour; any non-zero value
  // acts like EnableTabletMode.
  static char ForceEnableTabletMode;

  // ---- Other switches -------------------------------------------------------------------
  // Windows may be larger than their screen: no window is cut to its screen or adapted to
  // fit it (off by default).
  static bool AllowWindowsBiggerThanScreen;
  // Colourisation of widgets (the control types from "static" on) and of containers and
  // panels (the types up to "editor"); both on by default.
  static bool EnableColorize;
  static bool EnableColorizePanels;
  // A parameter's context menu opens on a right-click with a modifier key (command, option
  // or shift) when on, on a plain right-click when off (the default).
  static bool RightClickDefault;
  // The editor toolbar of a newly constructed plug-in starts collapsed (off by default).
  static bool DefaultCollapsePluginToolbar;
  // FlushMessages handles pending input only when non-zero (a counter, 1 by default).
  static int FlushMessagesEnabled;
  // Non-zero while a documentation run wants controls to document the windows they open
  // (their ForwardGenerateDoc) and caption buttons to raise their documentation events;
  // 0 by default.
  static int32_t EnableDocumentation;
  // The window a documentation run treats as the only relevant one (borrowed; null: none).
  static MControl* TheOnlyRelevantControl;
  // Fired at once by a documentation run when a window has been brought into its
  // documented shape, the control being documented as the sender.
  MEvent<MOnNotifyParams> m_OnDocumentation;

  // The period of the heartbeat in milliseconds: 1000 / FPS with FPS taken in 1..1000 (25 ms
  // at 40 frames per second).
  static int GetTimerPeriod();

  // [any-thread] Reads (store loading) or writes (store saving) every switch above as an
  // attribute of the store's item. Reading takes a missing key as its file default and a
  // "SampleRoot" that names no folder as SampleRootDefault; writing drops the attribute of
  // a switch at its file default. Unknown attributes and children stay.
  static void StoreGPUSettings(MXmlStore& store);
  // [any-thread] Reads the switches from a settings tree in any stored form (binary XML or
  // XML text, compressed or not, or a "$" line). Bytes that hold no tree throw MException
  // and change nothing.
  static void ReadGPUSettings(MStream& stream);
  // [main-thread] Writes the switches into "GPU.xml" as XML text (keeping what the file held
  // besides them), then restarts the heartbeat at the current rate. A failed write throws
  // its MException and the heartbeat keeps its period.
  static void StoreGPUSettings();
  // Where "GPU.xml" lives: the root of the user data folder.
  static MStringT<60> GetGPUSettingsPath();

  // ---- The root's lifetime -----------------------------------------------------------------
  // [any-thread] Under the window-root lock: one more reference on the root, making it (and
  // Instance) when there is none. Returns the root.
  static MWindows& AddReference();
  // [any-thread] Under the window-root lock: one reference less; the last clears Instance
  // and deletes the root.
  static void ReleaseReference();
  int GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }

  // Reads "GPU.xml" (a missing or unreadable file changes nothing) and starts the heartbeat.
  MWindows();
  // Stops the heartbeat, deletes a window system the root made, releases the OpenGL globals.
  ~MWindows() override;

  // ---- Window system ---------------------------------------------------------------------
  // Makes the window system Initialize attaches when it is given none (the caller owns the
  // result); null restores the default, the headless back end.
  using WindowSystemFactory = MWindowSystem* (*)();
  static void SetDefaultWindowSystemFactory(WindowSystemFactory factory);

  // [main-thread] Attaches system (borrowed), or with null a new one of the default
  // factory (owned), and runs its Initialize. Nothing happens while one is attached. When
  // Initialize throws, the system is detached (an owned one deleted) and the MException
  // goes on, so that the next call tries again.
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
  // The window system in use (borrowed; null before one is attached).
  MWindowSystem* GetWindowSystem() const { return m_WindowSystem; }
  // Attaches system (borrowed; it must outlive its use; null detaches).
  void SetWindowSystem(MWindowSystem* system) { m_WindowSystem = system; }

  // ---- Heartbeat ------------------------------------------------------------------------
  // [main-thread] One heartbeat, under the GUI timer lock: DAZ and FTZ on for this thread;
  // the timer event's handlers in registration order; one pass of
  // MEventProcessor::Global; Invalidate of each waiting control in the order they came;
  // PerformInvalidate of each window in list order. An MException ends the heartbeat
  // quietly, any other exception is reported; the next one starts afresh.
  void OnTimer() override;
  // Runs OnTimer of Instance, when there is one (the modal loops' timers).
  static void OnTimerHandler() {
    if (Instance) Instance->OnTimer();
  }
  // How often OnTimer ran.
  int64_t GetTimerTicks() const { return m_TimerTicks; }

  // ---- Controls and windows ----------------------------------------------------------------
  // [any-thread] The control's Invalidate runs at the next heartbeat, on the main thread.
  void InvalidateLater(MControl& control);
  // [any-thread] Whether the calling thread is the GUI thread: while the library's message
  // thread runs, the one that holds the library's main lock (the message thread's passes
  // and the host's main-thread entries), and only that one; otherwise also the one that made
  // the root. True while there is no root.
  static bool IsGuiThread();
  // [main-thread] The window system's EndModalLoopsElsewhere (owner null: every window):
  // first in a host's call that takes away what a menu or dialog of another thread stands
  // on. Nothing without a root or a window system.
  static void EndModalLoopsElsewhere(MControl* owner);
  // The control whose queued Invalidate the heartbeat is running now (null otherwise): that
  // call was counted when it was asked for.
  const MControl* GetQueuedInvalidateTarget() const { return m_QueuedTarget; }
  // Forgets every reference the root keeps to control, which is being destroyed: every
  // waiting invalidation of it, its place in the window list, and a drag it is the source
  // of (source and text cleared).
  void NotifyDestroyControl(MControl& control);
  // Whether control is in the window list.
  bool IsValidWindow(MControl& control) const;
  // Whether some listed window has its native window and the window system shows it.
  bool IsThereVisibleWindow() const;
  // The standard cursor every control shows while it is set (-1: none).
  int GetCursor() const { return m_Cursor; }
  void SetCursor(int cursor) { m_Cursor = cursor; }
  // Colour number index of a sequence of distinct colours: hue 255 - (index * 47 mod 256)
  // (a negative index counts as 0), the given saturation and value, opaque.
  static MColor GetColorList(int index, unsigned char saturation, unsigned char value);

  // ---- Styles -----------------------------------------------------------------------------
  // Under the window-root lock: one more reference on style, which joins the registry.
  void RegisterStyle(MStyle& style);
  // Under the window-root lock: one reference less; the last removes style from the
  // registry and deletes it.
  void ReleaseStyle(MStyle& style);
  // The style a caller may change: style itself while it is held once, else a registered
  // copy with the same configuration, initialised for style's module (the shared style
  // keeps one reference fewer). The windows of style first let go of it.
  MStyle* PrepareChangeStyle(MStyle& style);
  // Applies a changed style: with FlushMessagesEnabled lowered, each window of style is
  // re-initialised and every other window initialised, in list order; an exception ends
  // the walk (an MException quietly, any other reported).
  void UpdateStyle(MStyle& style);
  // The registered styles in registration order (borrowed).
  const MPointerList<MStyle>& GetStyles() const { return m_Styles; }
  // Under the window-root lock: a registered style whose configuration is configuration,
  // with one more reference; else a new style (CreateStyle) registered for module with the
  // configuration loaded and initialised. A new style that fails is released and its
  // MException goes on, shown first (outside the lock) when its pack's pictures were
  // refused (MBaseStyle::ReportRefusedPictures).
  MStyle* GetStyleBySettings(MWindowsModule& module, MXmlItem& configuration);
  // Makes the styles that modules build from a configuration or a style pack; null
  // restores the default, the textured style.
  using StyleFactory = MStyle* (*)();
  static void SetStyleFactory(StyleFactory factory);
  // A new, unconfigured style of the factory (owned by the caller).
  static MStyle* CreateStyle();

  // The windows with a native window, in the order they got it (borrowed).
  MPointerList<MControl> m_Windows;
  // Closing the last visible window ends the application's loop (off unless set; a plug-in
  // never sets it).
  bool m_EndLoopWhenLastWindowCloses = false;
  // The granularity in pixels of the window sizes that window creation makes.
  int m_SizeStep = 1;
  // The control that started a drag inside the GUI (borrowed) and the text it carries.
  MControl* m_DragSource = nullptr;
  MStringT<60> m_DragData;

 private:
  // A heartbeat's list of controls being invalidated; destroyed controls are nulled in it.
  struct InvalidationRun {
    MPointerList<MControl>* m_List;
    InvalidationRun* m_Outer;
  };
  void RunHeartbeat();

  std::atomic<int32_t> m_ReferenceCount{0};
  MWindowSystem* m_WindowSystem = nullptr;
  std::unique_ptr<MWindowSystem> m_OwnedWindowSystem;
  int m_Cursor = -1;
  MPointerList<MStyle> m_Styles;
  MPointerList<MControl> m_PendingInvalidations;
  InvalidationRun* m_InvalidationRuns = nullptr;
  MLock m_PendingLock;
  std::thread::id m_GuiThread = std::this_thread::get_id();
  const MControl* m_QueuedTarget = nullptr;
  int m_DPIFactor = 1;
  int64_t m_TimerTicks = 0;
};
