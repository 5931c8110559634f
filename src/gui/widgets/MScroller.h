#pragma once
// Content larger than the space it gets:
//   MScroller        one inner panel, the container "ScrollerContainer" (callers put their
//                    controls inside it), and two scroll bars; the container is shifted
//                    under the scroller's area by minus the bars' positions
//   MViewer          a vertical scroller for one content (usually long text) with a margin
//                    of 10 pixels and an optional starting size chosen from the content and
//                    the screen; the wheel always scrolls it
//   MViewerWindow    a top-level window filled by a viewer, with "Close" or "Ok" and
//                    "Cancel"
//
// Layout: a bar is shown exactly when scrolling is enabled and its direction is among the
// scroller's orientations. Along a shown bar the container gets the larger of the area and
// its minimal extent, and the bar the range 0 .. minimal extent - 1 with the area as page (or
// its full size when the content fits); along a hidden bar the container gets the area.
// The area is the client area less the shown bars.
//
// Threads: [main-thread] throughout.
#include "graphics/MStyleIndices.h"
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/widgets/MScrollBar.h"
#include "gui/widgets/MStaticMultiLine.h"

class MXmlItem;

class MScroller : public MControl {
 public:
  // Flags of the scroller.
  enum Flag : int {
    kScrollingEnabled = 1,  // set at first
    kRewrap = 2,            // after the width is set, the container's controls are initialised
                            // again and its minimal size recomputed before the height
    kWheelAlways = 4,       // the wheel scrolls without a modifier key
  };

  // A scroller below parent scrolling in orientations (MOrientation bits), painted as type.
  MScroller(MControl& parent, const MStringT<60>& id, MOrientation::Set orientations, MControlType::Enum type);
  ~MScroller() override = default;

  MControl& GetContainer() const { return *m_Container; }
  MScrollBar& GetVerticalBar() const { return *m_VerticalBar; }
  MScrollBar& GetHorizontalBar() const { return *m_HorizontalBar; }
  MOrientation::Set GetOrientations() const { return m_Orientations; }
  void SetScrollerFlag(Flag flag, bool on) { m_ScrollerFlags = on ? (m_ScrollerFlags | flag) : (m_ScrollerFlags & ~flag); }
  bool HasScrollerFlag(Flag flag) const { return (m_ScrollerFlags & flag) != 0; }

  // A bar moved: the scroller is laid out again and repainted at once.
  void OnScrollBarMove(MOnNotifyParams& params);

  // The definition attributes "hscrollbar" and "vscrollbar" (8-bit integers) show or hide
  // the bars until the next layout decides again.
  void LoadDefinition(MXmlItem& item) override;
  // A direction that can scroll keeps the value passed in; the other takes the container's
  // minimal extent.
  void GetMinimalClientAreaSize(int& width, int& height) override;
  // Resizable both ways.
  int DetectResizability() override { return 3; }
  // The layout described in the header comment.
  void InitializeControl() override;
  // The container's minimal size anew, then the layout.
  void Actualise() override;
  // The wheel, with scrolling enabled and a modifier held (or kWheelAlways), goes to the
  // vertical bar, then to the horizontal one; what they leave goes to MControl.
  int Event(const MSystemEventParams& params) override;

  // The inner area of the last layout: the client area less the shown bars (pixels).
  MVector2DT<int> GetArea() const { return m_Area; }

 private:
  // One direction of the layout: the bar's range and page, the container's extent and offset.
  void LayoutDirection(MScrollBar& bar, int area, int minimal, int& extent, int& offset);

  MOrientation::Set m_Orientations;
  MScrollBar* m_VerticalBar = nullptr;    // owned by the tree
  MScrollBar* m_HorizontalBar = nullptr;  // owned by the tree
  MControl* m_Container = nullptr;        // owned by the tree
  int m_ScrollerFlags = kScrollingEnabled;
  MVector2DT<int> m_Area;
};

class MViewer : public MScroller {
 public:
  // A viewer below parent showing content (its single-line flag cleared so that it wraps)
  // in the static "static"; with autoSize it chooses its starting size from the content
  // and the screen that shows its window.
  MViewer(MControl& parent, const MStringT<60>& id, MContent content, char autoSize);
  ~MViewer() override = default;

  MStaticMultiLine& GetStatic() const { return *m_Static; }

 private:
  void ChooseStartingSize();

  MStaticMultiLine* m_Static = nullptr;  // owned by the tree
};

class MViewerWindow : public MWindow {
 public:
  // A window over parent's window titled caption ("Information" when empty) whose client
  // is the viewer "viewer" over content; with okCancel it has "Ok" (okContent) and
  // "Cancel" (cancelContent) buttons, else a "Close" button (okContent). Empty contents
  // keep the buttons' own captions.
  MViewerWindow(MControl& parent, const MStringT<60>& id, const MContent& content, const MStringT<60>& caption,
                char okCancel, const MContent& okContent, const MContent& cancelContent);
  ~MViewerWindow() override = default;

  MViewer& GetViewer() const { return *m_Viewer; }

 private:
  MViewer* m_Viewer = nullptr;  // owned by the tree
};
