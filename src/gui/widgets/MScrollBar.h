#pragma once
// MScrollBar: a horizontal or vertical scroll bar over an integer range. The range holds
// the units minimum .. maximum (both included); the page is the number of units seen at
// once and the position the first unit seen. Positions are kept between minimum and
// maximum - page + 1 (clamping, see Clamp). A bar whose page covers the whole range has
// nothing to scroll and is disabled.
//
// The bar answers keys and the wheel itself. Presses, releases and drags go to the style
// (MStyle::ProcessScrollBarMouseEvent), which calls DefaultProcessScrollBarMouseEvent with
// the size of its end buttons; the style also asks CalculateLocatorPosition before it
// paints the locator (the thumb). Every move the user makes raises the change event at
// once, so that what the bar scrolls follows before the next paint; a move that leaves the
// position where it was raises nothing.
//
// The orientation is the control type: "hscrollbar" or "vscrollbar".
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "graphics/MStyleIndices.h"
#include "gui/core/MControl.h"

class MCursor;
class MXmlItem;

class MScrollBar : public MControl {
 public:
  // The bar's width across its direction, in standard units.
  static constexpr int kThickness = 16;

  // A bar below parent: orientation 1 horizontal (layout ratios 100 and 0), anything else
  // vertical (0 and 100); placed "center,center", no tab stop, repainted on hover, its help
  // its parent's. The values are stored as given, the position clamped.
  MScrollBar(MControl& parent, const MStringT<60>& id, MOrientation::Enum orientation, int minimum, int maximum,
             int position, int page);

  // [main-thread] Stores the range; the page becomes min(page, units of the range) and at
  // least 1, the position max(minimum, min(position, maximum - page + 1)). Enabled exactly
  // when there is something to scroll (maximum >= minimum + page); with auto-hide on it
  // stays enabled and is shown exactly then instead. Repaints; with notify the change event
  // runs at once, changed or not.
  void SetAll(int minimum, int maximum, int position, int page, char notify);
  // [main-thread] Range 0 .. 100, page 100, position 0, and disabled; with notify the change
  // event runs at once (while the bar is still enabled).
  void SetFullSize(char notify);
  // The auto-hide switch (off for a new bar): the bar hides rather than disables itself while
  // there is nothing to scroll, from the next SetAll on.
  void SetAutoHide(bool autoHide) { m_AutoHide = autoHide; }
  bool GetAutoHide() const { return m_AutoHide; }
  // [main-thread] Moves to Clamp(position). False when the position stayed; otherwise a
  // repaint and, with notify, the change event at once, and true.
  bool SetPosition(int position, char notify);
  // [main-thread] A page back or forward, to the first or the last position; as SetPosition.
  bool PageUp(char notify);
  bool PageDown(char notify);
  bool ScrollHome(char notify);
  bool ScrollEnd(char notify);
  // [main-thread] Makes the units first .. end - 1 visible: nothing when they are; a span
  // shorter than the page that starts at or after the position scrolls forward just far
  // enough (end - page), any other span starts at first. As SetPosition.
  bool EnsureVisible(int first, int end, char notify);

  int GetMinimum() const { return m_Minimum; }
  int GetMaximum() const { return m_Maximum; }
  int GetPosition() const { return m_BarPosition; }
  int GetPage() const { return m_Page; }
  MOrientation::Enum GetOrientation() const {
    return m_ControlType == MControlType::HScrollBar ? MOrientation::Horizontal : MOrientation::Vertical;
  }
  // Whether the bar has something to scroll (its own enabled flag, which SetAll sets).
  bool CanScroll() const { return HasControlFlag(MControlFlag::kEnabled); }
  // The distance one arrow key or wheel notch moves: a sixteenth of the page, at least 1.
  int GetStep() const { return m_Page / 16 > 1 ? m_Page / 16 : 1; }
  // v moved into the valid positions: minimum when below it, maximum - page + 1 when the
  // page would pass the maximum. Computed in 64 bits and limited to the 32-bit range, so
  // unclamped values of a definition cannot overflow.
  int Clamp(long long v) const;

  // The locator's extent along the bar (pixels from the control's origin) for end buttons of
  // endButtonSize and a locator at least minimalLength long; kept in GetLocatorStart and
  // GetLocatorEnd.
  void CalculateLocatorPosition(int endButtonSize, int minimalLength);
  int GetLocatorStart() const { return m_LocatorStart; }
  int GetLocatorEnd() const { return m_LocatorEnd; }
  bool IsDragging() const { return m_Dragging != 0; }
  // The style's default handling of a press, release or drag (window coordinates) with end
  // buttons of endButtonSize: a step on an end button, a page on the track, and the
  // locator follows a drag. Non-zero: handled. A bar whose track has no length ignores
  // drags.
  int DefaultProcessScrollBarMouseEvent(int endButtonSize, const MSystemEventParams& params);
  // The style's default cursor at point (control coordinates): "move" while dragging and on
  // the locator, "link" on the end buttons, "arrow" on the rest of the track.
  int DefaultGetScrollBarCursor(int endButtonSize, const MVector2DT<int>& point, MCursor** cursor);

  // Presses and releases, and moves while the left button is held on the bar, go to the
  // style (handled); the wheel and the keys Home, End, Page Up, Page Down and the arrows
  // move the bar (Left and Down forward, Right and Up back, whatever the orientation). A
  // bar with nothing to scroll leaves the wheel to others (0), so that a scroller can offer
  // it to its other bar. The rest goes to MControl.
  int Event(const MSystemEventParams& params) override;
  // Nothing: a bar keeps its range and enabled state while the manual pictures its window
  // (the base would enable it even with nothing to scroll).
  void PrepareGenerateDoc() override {}
  // The style's cursor (MStyle::GetScrollBarCursor).
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;
  // The control's attributes, then "vertical" (8-bit; absent or non-zero: vertical), "mmin",
  // "mmax", "pagesize" and "position" (32-bit), stored as read.
  void LoadDefinition(MXmlItem& item) override;
  // The control's state, then "mmin", "mmax", "pos" and "pagesize"; true.
  bool SaveState(MXmlItem& item) override;
  // The control's state, then the four attributes (an absent one keeps the current value)
  // applied as SetAll without notification.
  void LoadState(MXmlItem& item) override;

 private:
  // The bar's length along its direction (pixels).
  int GetLength() const;
  // The orientation's type and layout ratios.
  void SetOrientation(MOrientation::Enum orientation);
  // A user's move: a repaint and the change event at once when the position changed.
  bool MoveTo(long long position);

  int m_BarPosition = 0;
  int m_Page = 10;
  int m_Minimum = 0;
  int m_Maximum = 100;
  int m_LocatorStart = 0;
  int m_LocatorEnd = 0;
  // While dragging, the grabbed point's distance from the locator's start; -1 otherwise.
  int m_DragOffset = -1;
  int m_Dragging = 0;
  bool m_AutoHide = false;
};
