#pragma once
// MTracker: the horizontal slider. A left click sets the value to the clicked position at
// once and a drag moves it there; a Command-left (or middle) drag is the fine mode, moving
// the value by one increment per quarter pixel of vertical travel (upwards increasing) at
// scale 1. With a max value it edits an interval: the left button works on the lower
// limit, the right button on the upper one, and Alt makes the wheel-free operations (keys,
// fine drags, Escape) act on the upper limit. The style paints it and maps positions to
// ratios (MStyle::GetTrackerRatio) and says where its value text sits
// (MStyle::GetTrackerButtonArea); a click there, or with Shift, means text entry.
//
// MVTracker: the vertical slider, a dragging control (MControlValueVerticalDragging) whose
// text area is the style's vertical button area. Built with the divisor 1, it drags like a
// continuous knob whatever its value.
//
// Threads: [main-thread].
#include <cstdint>

#include "gui/values/MControlValue.h"

class MTracker : public MControlValue {
 public:
  // The tracker state bits (m_TrackerState).
  enum TrackerState : uint8_t {
    kFineDrag = 1 << 0,      // vertical, relative travel steps the value
    kPositionDrag = 1 << 1,  // the value follows the pointer's x
  };

  // A control below parent over value and maxValue (either may be null; each deleted with
  // the control when its owns flag is set): type "tracker", repainted when pressed, layout
  // ratio y 0, its value text coloured by the tracker metrics.
  MTracker(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue, MValue* maxValue = nullptr,
           char ownsMaxValue = 0);

  // The mouse, wheel and keys as the file comment says; a drag is not ended by the pointer
  // leaving or the focus going. Events it leaves go to MControl::Event. Non-zero when
  // consumed.
  int Event(const MSystemEventParams& params) override;
  // With text entry allowed: "link" while Shift is held or over the button area. Else
  // "hollow" during a fine drag, "arrow" during a position drag, otherwise the base's.
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;
  bool HasHelpInfo() const override { return true; }
  // "Interval tracker" with a max value, else "Tracker"; the text-entry lines only while
  // text entry is allowed.
  void GetHelpInfo(MXmlItem& item) override;
  // Resizable horizontally only.
  int DetectResizability() override { return 1; }

  bool HasTrackerState(TrackerState bit) const { return (m_TrackerState & bit) != 0; }

  // Control coordinates where a fine drag started (or where the last move left the pointer
  // when it could not be held in place).
  MVector2DT<int> m_StartPoint;
  uint8_t m_TrackerState = 0;
  // The value's ratio at the last left press: what Escape during a drag goes back to.
  double m_SavedRatio = 0.0;

 private:
  // point (control coordinates) inside the style's button area, edges included.
  bool InButtonArea(const MVector2DT<int>& point);
  // The ratio the style gives x (control coordinates) into the value or, with max, the max
  // value (the user-edit protocol).
  void FollowPointer(int x, char max);
  // The left press from the saved ratio on (shared by a double click without text entry).
  int LeftPress(const MSystemEventParams& params, const MVector2DT<int>& point, bool textEntry, bool inArea);
  // The right press from the button-area check on.
  int RightPress(const MSystemEventParams& params, const MVector2DT<int>& point, bool textEntry, bool inArea);
};

class MVTracker : public MControlValueVerticalDragging {
 public:
  // Type "vtracker", repainted when pressed, layout ratio x 0, at least 80 rows of client
  // area; the drag divisor comes from value as for every dragging control (1 without one).
  MVTracker(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue);

  // Inside the style's vertical button area, edges included.
  bool IsTextArea(const MVector2DT<int>& point) override;
  // The dragging help, then "Vertical tracker" and its description.
  void GetHelpInfo(MXmlItem& item) override;
  // Resizable horizontally only.
  int DetectResizability() override { return 1; }
};
