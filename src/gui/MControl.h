#pragma once
// MControl: a node of the GUI control tree. What is here so far is what parameters meet
// of a control: its enabled and visible states, the events through which it reports
// changes and touches, the refresh it runs when its value changed elsewhere, and the
// tag set in which other code attaches objects to it (the parameter it edits, under "PARA"),
// and the request to repaint it.
//
// Threads: [main-thread] throughout; parameters reach controls only through their deferred
// actualise event, which the global event queue runs on the main thread.
#include <cstdint>

#include "kernel/MEvent.h"

// The kinds of editor a parameter may create for itself; the editors add their kinds.
struct MParameterControlType {
  enum Enum : int {};
};

class MControl : public MEventTarget {
 public:
  // The tag of the slot that holds the parameter a control edits: "PARA" read as a
  // little-endian 32-bit code.
  static constexpr int32_t kParameterTag = 'P' | ('A' << 8) | ('R' << 16) | ('A' << 24);

  MControl() = default;
  ~MControl() override = default;

  // [main-thread] Changes the enabled state.
  void SetEnabled(char enabled) { m_Enabled = enabled != 0; }
  bool IsEnabled() const { return m_Enabled; }
  // [main-thread] Changes the visibility; true when it changed.
  bool SetVisible(char visible) {
    const bool changed = m_Visible != (visible != 0);
    m_Visible = visible != 0;
    return changed;
  }
  bool IsVisible() const { return m_Visible; }

  // [main-thread] The refresh after the value shown changed elsewhere: the control draws
  // anew on the next paint.
  void OnPerformActualise(MOnNotifyParams&) { ++m_ActualiseCount; }
  int GetActualiseCount() const { return m_ActualiseCount; }

  // [main-thread] Marks the whole control for repainting; the window system repaints marked
  // controls on its next paint and overrides this to post the request to the system window.
  virtual void Invalidate() { ++m_InvalidateCount; }
  // The number of Invalidate calls so far (what tests and the headless back end read).
  int GetInvalidateCount() const { return m_InvalidateCount; }

  // Raised on every change the user makes.
  MEvent<MOnNotifyParams> m_OnChange;
  // Raised when the user starts and ends touching the control (gestures).
  MEvent<MOnSystemEventParams> m_OnTouch;
  // Sixteen slots of objects other code attaches to the control.
  MTagSet<16> m_Tags;

 private:
  bool m_Enabled = true;
  bool m_Visible = true;
  int m_ActualiseCount = 0;
  int m_InvalidateCount = 0;
};
