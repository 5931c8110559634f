#pragma once
// MMeters::MMeterBase: what every meter object and time graph of an MMeters shares: its
// owner, the source it shows, its name and channel count, the visible and available flags
// and the display-maximum option with its stored setting. MMeters::MMeter is the meter that
// builds the bar-meter controls (none yet: those come with the classic meter's GUI).
//
// Threads: [main-thread] and the owner's set-up; the visibility flags are read by the audio
// thread's feeders without a lock (a stale answer only affects one block).
#include <cstdint>

#include "gui/MMeters.h"
#include "kernel/MString.h"

class MMeters::MMeterBase : public MEventTarget {
 public:
  explicit MMeterBase(const MStringT<60>& name = MStringT<60>()) : m_Name(name) {}
  ~MMeterBase() override = default;

  // Stores the channel count; the rate is not used here.
  virtual void Initialize(int channels, double rate);
  // The source's Reset (nothing without a source).
  virtual void Reset();
  // The source's text of a reading (empty without a source).
  virtual MStringT<60> GetString(double value, char withUnit);
  // Both directions: a sub-item "Source" handed to the source when it needs storing, then
  // "DisplayMaximum" (written only when it differs from its default; missing = default).
  virtual void Store(MXmlStore& store);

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
};

class MMeters::MMeter : public MMeterBase {
 public:
  using MMeterBase::MMeterBase;
  // [main-thread] Builds the meter's controls inside host; returns the control to lay out,
  // or null when the meter has none (this one has none).
  virtual MControl* CreateMeter(MControl& host);
  // [main-thread] The GUI timer's refresh of the meter's controls.
  virtual void Update() {}
};
