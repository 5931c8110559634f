#pragma once
// MMeters::MMeterBase: what every meter object and time graph of an MMeters shares: its
// owner, the source it shows, its name and channel count, the visible and available flags,
// the display-maximum option with its menu entry and stored setting, and the show-menu
// event its controls fire on a right click. MMeters::MMeter is the meter that builds and
// refreshes controls (the classic meter, gui/meters/MMeterClassic.h).
//
// Threads: [main-thread] and the owner's set-up; the visibility flags are read by the audio
// thread's feeders without a lock (a stale answer only affects one block).
#include <cstdint>

#include "gui/meters/MMeters.h"
#include "kernel/MEvent.h"
#include "kernel/MString.h"

class MMenu;

class MMeters::MMeterBase : public MEventTarget {
 public:
  explicit MMeterBase(const MStringT<60>& name = MStringT<60>()) : m_Name(name) {}
  ~MMeterBase() override = default;

  // Stores the channel count; the rate is not used here.
  virtual void Initialize(int channels, double rate);
  // [main-thread] Applies the settings to the controls or graphs the object made.
  virtual void InitializeGUI() = 0;
  // The source's Reset (nothing without a source).
  virtual void Reset();
  // The source's text of a reading (empty without a source).
  virtual MStringT<60> GetString(double value, char withUnit);
  // Both directions: a sub-item "Source" handed to the source when it needs storing, then
  // "DisplayMaximum" (written only when it differs from its default; missing = default).
  virtual void Store(MXmlStore& store);
  // [main-thread] With a source that has a maximum: the entry "Maximum value" (id 1000),
  // checked while the maximum is shown.
  virtual void AddMenuItems(MMenu& menu);
  // [main-thread] Id 1000 toggles the display-maximum option (true); any other id: false.
  virtual bool ProcessMenu(MMenu& menu, int id, MControl& control);
  // [main-thread] The click handler of the reset controls: with Command held on the
  // clicking control, or without an owner, only this meter's source is reset; otherwise
  // the whole meters object (MMeters::Reset, which may throw "Could not acquire lock.").
  void OnResetMeters(MOnNotifyParams& params);

  static constexpr int kMaximumValueId = 1000;

  MMeters* m_Owner = nullptr;   // set when it is added
  MSource* m_Source = nullptr;  // borrowed from the same MMeters
  MStringT<60> m_Name;
  int32_t m_Channels = 2;
  bool m_Available = true;
  bool m_Visible = true;
  bool m_DefaultVisible = true;
  bool m_DisplayMaximum = false;
  bool m_DefaultDisplayMaximum = false;
  MStringT<60> m_Groups;
  MStringT<60> m_GroupName;
  // Fired (sender: the control clicked) by a right click on the meter's controls.
  MEvent<MOnNotifyParams> m_OnShowMenu;
};

class MMeters::MMeter : public MMeterBase {
 public:
  using MMeterBase::MMeterBase;
  // [main-thread] Builds the meter's controls inside host; returns the control to lay out,
  // or null when the meter has none.
  virtual MControl* CreateMeter(MControl& host) = 0;
  // [main-thread] The GUI timer's refresh of the meter's controls.
  virtual void Update() = 0;
};
