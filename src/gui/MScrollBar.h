#pragma once
// MScrollBar: a horizontal or vertical scroll bar over an integer range. Its page is the
// part of the range that is seen at once; the position is where the seen part starts and is
// always kept so that the page fits into the range (minimum <= position <= maximum - page).
// A bar whose page covers the whole range has nothing to scroll and is disabled.
//
// The wheel moves the bar by an eighth of its page per notch (at least 1), away from the
// user towards the start. Every move the user makes, and SetAll with notify, raises the
// change event at once, so that what the bar scrolls follows before the next paint. The
// style handles the bar's mouse events.
//
// Threads: [main-thread] throughout.
#include "graphics/MStyleIndices.h"
#include "gui/MControl.h"

class MScrollBar : public MControl {
 public:
  // The bar's width across its direction, in standard units.
  static constexpr int kThickness = 16;

  MScrollBar(MControl& parent, const MStringT<60>& id, MOrientation::Enum orientation, int minimum, int maximum,
             int position, int page);

  // [main-thread] Sets the range, page and position: the page is clamped to the range and
  // to at least 1, the position so that the page fits. Repaints; with notify the change
  // event is raised at once when anything changed.
  void SetAll(int minimum, int maximum, int position, int page, char notify);
  // [main-thread] Range 0 .. 100, page 100, position 0: nothing to scroll.
  void SetFullSize(char notify);
  // [main-thread] Moves to position (clamped as in SetAll); with notify the change event is
  // raised at once when the position changed.
  void SetPosition(int position, char notify);

  int GetMinimum() const { return m_Minimum; }
  int GetMaximum() const { return m_Maximum; }
  int GetPosition() const { return m_BarPosition; }
  int GetPage() const { return m_Page; }
  MOrientation::Enum GetOrientation() const { return m_Orientation; }
  // Whether the range is larger than the page.
  bool CanScroll() const { return static_cast<long long>(m_Maximum) - m_Minimum > m_Page; }

  // The wheel moves the bar; handled (non-zero) when the bar has something to scroll. The
  // style takes the mouse events; the rest goes to MControl.
  int Event(const MSystemEventParams& params) override;

 private:
  MOrientation::Enum m_Orientation;
  int m_Minimum = 0;
  int m_Maximum = 100;
  int m_BarPosition = 0;
  int m_Page = 10;
};
