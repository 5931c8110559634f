/*
 * Shows content larger than its space by shifting a container under a visible area, and builds a
 * text viewer and a viewer window on that. InitializeControl does the main work: it decides which
 * bars show, measures the container, then has LayoutDirection turn each bar's position into the
 * container's extent and offset. The scroll state lives in the bars, so a bar movement just runs
 * the layout again. MViewer puts a wrapping static into the container and can choose a starting
 * size from the text, which MViewerWindow asks for.
 */
#include "gui/widgets/MScroller.h"

#include <algorithm>
#include <cmath>

#include "graphics/MDrawerUsingStyle.h"
#include "gui/layout/MLayout.h"
#include "gui/dialogs/MMessageDialogWindow.h"
#include "gui/core/MScopedControlFlag.h"
#include "io/MXmlItem.h"
#include "styles/MStyle.h"

namespace {

MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(MStringT<60>(name)); }

// The container's minimal size, computed without the layout runs that Initialize calls
// would start meanwhile.
void DetectContainerMinimalSize(MControl& scroller, MControl& container) {
  // The scroller must already belong to a window, because the flag is cleared on that window for
  // the length of the measuring.
  MControl* window = scroller.GetWindow();
  MScopedControlFlag quiet(*window, MControlFlag::kWindowInitialized, false);
  container.DetectMinimalSize();
}

// The flag is written only on a change, so a layout that decides the same again makes no
// SetControlFlag call.
void SetBarVisible(MScrollBar& bar, bool visible) {
  if (bar.HasControlFlag(MControlFlag::kVisible) != visible) bar.SetControlFlag(MControlFlag::kVisible, visible);
}

}  // namespace

// ---- Scroller ----------------------------------------------------------------------------------

MScroller::MScroller(MControl& parent, const MStringT<60>& id, MOrientation::Set orientations, MControlType::Enum type)
    : MControl(parent, id), m_Orientations(orientations) {
  m_ControlType = type;
  m_Flags.Set(MControlFlag::kTabStop, false);
  m_Flags.Set(MControlFlag::kPassive, true);
  auto* corner = new MLayoutCorner(*this);
  m_HorizontalBar = new MScrollBar(*this, MStringT<60>("hscrollbar"), MOrientation::Horizontal, 0, 100, 0, 10);
  corner->GetBottomBand().Add(*m_HorizontalBar);
  m_VerticalBar = new MScrollBar(*this, MStringT<60>("vscrollbar"), MOrientation::Vertical, 0, 100, 0, 10);
  corner->GetRightBand().Add(*m_VerticalBar);
  // InitializeControl places the bars over the area's edges itself: stretching both ways,
  // they take no band of the corner layout, whatever size the last layout gave them.
  m_HorizontalBar->m_LayoutRatio = MVector2DT<int32_t>(100, 100);
  m_VerticalBar->m_LayoutRatio = MVector2DT<int32_t>(100, 100);
  MStyle* style = GetStyleForWindow();
  corner->m_LayoutSpace = style ? style->GetMetrics(MStyleMetrics::ScrollerLayoutSpace) : 0;
  m_Container = new MContainer(*this, MStringT<60>("ScrollerContainer"));
  // Both bars share one handler. It need not know which of them moved, since the layout reads both
  // positions.
  m_HorizontalBar->m_OnChange.Add(this, &MScroller::OnScrollBarMove);
  m_VerticalBar->m_OnChange.Add(this, &MScroller::OnScrollBarMove);
}

void MScroller::OnScrollBarMove(MOnNotifyParams&) {
  // The layout comes first so that the container has its new offset before the repaint.
  Initialize();
  Invalidate();
  Update();
}

void MScroller::LoadDefinition(MXmlItem& item) {
  MControl::LoadDefinition(item);
  // GetAttribute takes no name: it reads the attribute that the HasAttribute call before it found,
  // so the two must stay paired.
  if (item.HasAttribute(Key("hscrollbar"))) SetBarVisible(*m_HorizontalBar, item.GetAttribute().GetInt8() != 0);
  if (item.HasAttribute(Key("vscrollbar"))) SetBarVisible(*m_VerticalBar, item.GetAttribute().GetInt8() != 0);
}

// A viewer scrolls vertically, so it takes its width from the container but leaves the height as
// passed in, which lets it be lower than its text.
void MScroller::GetMinimalClientAreaSize(int& width, int& height) {
  const bool scrolling = HasScrollerFlag(kScrollingEnabled);
  if (!(scrolling && (m_Orientations & MOrientation::Horizontal))) width = m_Container->m_MinimalSize.x;
  if (!(scrolling && (m_Orientations & MOrientation::Vertical))) height = m_Container->m_MinimalSize.y;
}

void MScroller::Actualise() {
  m_Container->DetectMinimalSize();
  Initialize();
}

// With area 100, minimal 250 and the bar at 40, the bar gets the range 0 .. 249 with page 100, the
// extent is 250 and the offset -40. With area 300 the content fits and the extent is 300.
void MScroller::LayoutDirection(MScrollBar& bar, int area, int minimal, int& extent, int& offset) {
  if (!bar.HasControlFlag(MControlFlag::kVisible)) {
    extent = area;
    // A hidden bar may still hold a position from earlier; it must not shift the container.
    offset = 0;
    return;
  }
  // The range holds the content's minimal pixels 0 .. minimal - 1.
  if (area < minimal) bar.SetAll(0, minimal - 1, bar.GetPosition(), area, 0);
  else bar.SetFullSize(0);
  // Read back after SetAll or SetFullSize, so that the offset follows the position the bar really
  // ended with.
  offset = -bar.GetPosition();
  extent = std::max(area, minimal);
}

void MScroller::InitializeControl() {
  const bool scrolling = HasScrollerFlag(kScrollingEnabled);
  SetBarVisible(*m_HorizontalBar, scrolling && (m_Orientations & MOrientation::Horizontal));
  SetBarVisible(*m_VerticalBar, scrolling && (m_Orientations & MOrientation::Vertical));
  // Without scrolling the container is the client layout and the base class places it. With
  // scrolling that link is removed, because the code below sets its position and size itself.
  SetClientLayout(scrolling ? nullptr : m_Container);
  DetectContainerMinimalSize(*this, *m_Container);
  MControl::InitializeControl();
  if (!scrolling) {
    // An offset left from a time when scrolling was enabled would keep the content shifted.
    m_Container->m_ScrollOffset = MVector2DT<int>();
    m_Area = m_ClientRect.GetSize();
    return;
  }

  // The bars lie along the right and bottom edges of the client area.
  MStyle* style = GetStyleForWindow();
  // The thickness constant is in the style's standard units and is converted separately for x and
  // y; without a style it is taken as pixels.
  const int thicknessX = style ? style->ConvertStandardX(MScrollBar::kThickness) : MScrollBar::kThickness;
  const int thicknessY = style ? style->ConvertStandardY(MScrollBar::kThickness) : MScrollBar::kThickness;
  const bool vertical = m_VerticalBar->HasControlFlag(MControlFlag::kVisible);
  const bool horizontal = m_HorizontalBar->HasControlFlag(MControlFlag::kVisible);
  const MVector2DT<int> client = m_ClientRect.GetSize();
  // For a client of 200 by 100 and two bars 16 pixels thick, the area is 184 by 84. The vertical
  // bar then starts at x 184 and the horizontal one at y 84, and neither covers the 16 by 16
  // corner. A client thinner than a bar gives 0, not a negative size.
  m_Area = MVector2DT<int>(std::max(0, client.x - (vertical ? thicknessX : 0)),
                           std::max(0, client.y - (horizontal ? thicknessY : 0)));
  m_VerticalBar->m_Position = MVector2DT<int>(m_Area.x, 0);
  m_VerticalBar->m_Size = MVector2DT<int>(thicknessX, m_Area.y);
  m_HorizontalBar->m_Position = MVector2DT<int>(0, m_Area.y);
  m_HorizontalBar->m_Size = MVector2DT<int>(m_Area.x, thicknessY);

  MVector2DT<int> size, offset;
  m_Container->m_Position = MVector2DT<int>();
  // The width is settled before the height, because the height of wrapped text depends on it.
  LayoutDirection(*m_HorizontalBar, m_Area.x, m_Container->m_MinimalSize.x, size.x, offset.x);
  m_Container->m_Size.x = size.x;
  if (HasScrollerFlag(kRewrap)) {
    // Text wrapped to the new width reports its new height.
    m_Container->InitializeAllControls();
    DetectContainerMinimalSize(*this, *m_Container);
    // Set again so that the container keeps the width chosen above, whatever the second pass did
    // to it.
    m_Container->m_Size.x = size.x;
  }
  LayoutDirection(*m_VerticalBar, m_Area.y, m_Container->m_MinimalSize.y, size.y, offset.y);
  m_Container->m_Size.y = size.y;
  m_Container->m_ScrollOffset = offset;
}

int MScroller::Event(const MSystemEventParams& params) {
  if (params.m_Kind == MSystemEventParams::kWheel && HasScrollerFlag(kScrollingEnabled)) {
    constexpr uint8_t kModifiers =
        MSystemEventParams::kCommandKey | MSystemEventParams::kOptionKey | MSystemEventParams::kShiftKey;
    if (HasScrollerFlag(kWheelAlways) || (params.m_KeyState & kModifiers)) {
      // The horizontal bar gets the wheel when the vertical one returns 0, so one event is
      // consumed by at most one bar.
      if ((m_Orientations & MOrientation::Vertical) && m_VerticalBar->Event(params)) return 1;
      if ((m_Orientations & MOrientation::Horizontal) && m_HorizontalBar->Event(params)) return 1;
    }
  }
  return MControl::Event(params);
}

// ---- Viewer ------------------------------------------------------------------------------------

MViewer::MViewer(MControl& parent, const MStringT<60>& id, MContent content, char autoSize)
    : MScroller(parent, id, MOrientation::Vertical, MControlType::Panel) {
  new MLayoutOccupyBorder(*this, 10, 10, 10, 10);
  MContentData& data = content.GetWritable();
  MSet<char> wrapping;
  // The set is rebuilt without member 4, the single-line flag: {1, 4} becomes {1}. It has to
  // happen here, because the static's constructor filters just the flags passed to it, and this
  // content arrives later through SetContentUnsafe.
  for (int member = 0; member < 8; ++member)
    if (member != 4 && data.m_TextFlags.Has(member)) wrapping << member;
  data.m_TextFlags = wrapping;
  MControl& container = GetContainer();
  m_Static = new MStaticMultiLine(container, MStringT<60>("static"), MStringT<60>(), MSet<char>());
  m_Static->SetContentUnsafe(content);
  m_Static->m_LayoutRatio = MVector2DT<int32_t>(100, 100);
  m_Static->m_MinimalClientSize.x = 200;
  m_Static->SetControlFlag(MControlFlag::kPlastic, true);
  container.SetClientLayout(m_Static);
  SetScrollerFlag(kWheelAlways, true);
  // Comes last, since it measures the static's content and replaces the minimal width of 200 set
  // above.
  if (autoSize) ChooseStartingSize();
}

void MViewer::ChooseStartingSize() {
  MDrawerUsingStyle<MDrawer> measure;
  measure.m_Control = m_Static;
  MStyle* style = GetStyleForWindow();
  measure.m_Style = style;
  MContent& content = m_Static->m_Content;

  const MRectT<int> screen = GetControlScreenRect();
  // The height is at least 1 because it is a divisor below.
  const int hw = screen.GetWidth() / 2, hh = std::max(1, screen.GetHeight() / 2);
  int tw = 0, th = 0;
  content.GetSize(measure, tw, th);
  MVector2DT<int> size;
  bool decided = false;
  if (tw > hw) {
    int w = hw;
    const int h = content.GetHeight(measure, hw, &w);
    // Too tall even at half the screen's width: the height stops at half the screen and the rest
    // is reached by scrolling.
    if (h > hh) {
      size = MVector2DT<int>(w, hh);
      decided = true;
    } else {
      tw = w;
      th = h;
    }
  }
  if (!decided) {
    // The width that gives the text the half screen's proportions.
    const double balanced = std::sqrt(static_cast<double>(hw) * tw * th / hh);
    // The balanced width may exceed the half screen for tall text, hence the limit. The height is
    // then measured anew, as the wrapping changes with the width.
    int w2 = std::min(hw, static_cast<int>(balanced));
    const int h2 = content.GetHeight(measure, w2, &w2);
    size = MVector2DT<int>(w2, h2);
  }
  // The measured pixels are divided by the style's factor to get units: 320 by 200 at factor 1.25
  // is stored as 256 by 160.
  const double factor = style ? style->GetResizeFactor() : 1.0;
  const MVector2DT<int> units(static_cast<int>(std::lround(size.x / factor)), static_cast<int>(std::lround(size.y / factor)));
  m_Static->m_MinimalClientSize = units;
  m_MinimalClientSize = units;
}

// ---- Viewer window -----------------------------------------------------------------------------

MViewerWindow::MViewerWindow(MControl& parent, const MStringT<60>& id, const MContent& content,
                             const MStringT<60>& caption, char okCancel, const MContent& okContent,
                             const MContent& cancelContent)
    : MWindow(&MDialogRoot(parent), id) {
  // The window is made before the viewer, whose constructor asks for the window's style and the
  // screen while choosing its size.
  MakeWindow(&parent, caption.IsEmpty() ? MStringT<60>("Information") : caption, 1, MVector2DT<int>(),
             MVector2DT<int>(1, 1), 0);
  m_Viewer = new MViewer(*this, MStringT<60>("viewer"), content, 1);
  // Replaces the Panel type that the viewer's constructor passes to MScroller.
  m_Viewer->m_ControlType = MControlType::NoBackground;
  SetClientLayout(m_Viewer);
  // okContent labels whichever confirming button is made; cancelContent has no effect without
  // okCancel.
  if (okCancel) CreateOkCancelButtons(0, nullptr, okContent, cancelContent);
  else CreateCloseButton(okContent);
}
