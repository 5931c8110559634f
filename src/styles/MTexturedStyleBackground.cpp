// The textured style's backgrounds: which painter draws which control type in which state,
// the composed controls (check boxes, scroll bars, trackers, knobs, the window's resize
// grip), splitter grips, and the inversion a control takes from its painter before it paints.
#include <algorithm>

#include "graphics/MDrawer.h"
#include "gui/core/MContent.h"
#include "gui/core/MControlFlags.h"
#include "gui/values/MControlValue.h"
#include "gui/values/MTracker.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MScrollBar.h"
#include "gui/widgets/MStatic.h"
#include "params/MValue.h"
#include "styles/MTexturedStyle.h"

namespace {

using ControlPainter = MTexturedStyle::ControlPainter;
// Index of the clicked state within MControlState::Set. WithClicked replaces this member and
// carries the others over.
constexpr int kClickedBit = 3;

// The control's paint rectangle in its own coordinates (the collapsed size while collapsed).
MRectT<int> PaintRect(MControl& control) {
  // Right and bottom are inclusive: a 100 x 20 control gives (0, 0, 99, 19). Code below that needs
  // a height back therefore adds 1 to rect.bottom.
  const MVector2DT<int> size = control.GetEffectiveSize();
  return MRectT<int>(0, 0, size.x - 1, size.y - 1);
}

// The state with its clicked bit set or cleared.
MControlState::Set WithClicked(MControlState::Set state, bool clicked) {
  MControlState::Set result;
  // The set is rebuilt from members 0 to 7 without the clicked one, so the caller's clicked
  // argument alone decides that member.
  for (int i = 0; i < 8; ++i)
    if (i != kClickedBit && state.Has(i)) result << i;
  if (clicked) result << kClickedBit;
  return result;
}

// The state painter of part for state, drawn stretched into rect at the state's alpha.
void PaintState(ControlPainter& part, MControl& control, MDrawer& drawer, MRectT<int> rect, MControlState::Set state) {
  // Starts opaque and is handed to ChoosePainter first. Since C++17 the object expression is
  // evaluated before the arguments of Paint, so Paint gets the alpha that ChoosePainter wrote.
  uint8_t alpha = 255;
  part.ChoosePainter(state, alpha).Paint(control, drawer, rect, alpha, 1);
}

// 0 (control), 1 (display), 2 (editor) for a control inside one of those; -1 otherwise.
int ContainerIndex(MControl& control) {
  // The result is the second index of m_RotatorsForContainer, so this numbering and the way that
  // table is filled have to agree.
  switch (control.GetContainerType()) {
    case MControlType::Control: return 0;
    case MControlType::Display: return 1;
    case MControlType::Editor: return 2;
    default: return -1;
  }
}

}  // namespace

// Prefers a descriptor made for the container the control sits in and falls back to the general
// one. A knob inside an editor looks at m_RotatorsForContainer[1][2] and, if that is null, gets
// m_Rotators[1]. Inversion and painting both come here, so they work from the same descriptor.
MTexturedStyle::RotatorDescriptor& MTexturedStyle::GetRotatorDescriptor(MControl& control) {
  const int kind = control.m_ControlType == MControlType::Rotator ? 0 : 1;
  const int container = ContainerIndex(control);
  if (container >= 0 && m_RotatorsForContainer[kind][container]) return *m_RotatorsForContainer[kind][container];
  return m_Rotators[kind];
}

// Gives the tracker two ratios. Both stay kNoValue when the control is no MControlValue or has no
// value attached; with one value, first stays kNoValue and second holds the ratio.
void MTexturedStyle::GetTrackerValues(MControl& control, double& first, double& second) {
  first = second = TrackerDescriptor::kNoValue;
  auto* value = dynamic_cast<MControlValue*>(&control);
  MValue* v = value ? value->GetValue() : nullptr;
  if (!v) return;
  second = v->GetRatioVisual();
  // A second value turns the pair into a range. The comma keeps the order: first takes the lower
  // ratio before second is overwritten, so ratios 0.2 and 0.7 end as first 0.2 and second 0.7.
  if (MValue* max = value->GetMaxValue()) first = second, second = max->GetRatioVisual();
}

void MTexturedStyle::PreparePainting(MControl& control) { SetupControlInversion(control); }

// Lets the painter that will draw the control's background decide the inversion, chosen by the
// current state. The answer can differ between states, so it has to be asked again when the state
// changes.
void MTexturedStyle::SetupControlInversion(MControl& control) {
  // The style's own caption panels keep what their painting set.
  if (control.HasControlFlag(MControlFlag::kCaptionPanel)) return;
  const MControlType::Enum type = control.m_ControlType;
  ControlPainter* deciding = nullptr;
  if (type == MControlType::Rotator || type == MControlType::Knob) {
    deciding = &GetRotatorDescriptor(control).m_ValueButton;
  } else {
    deciding = GetControlTypeDescriptor(type).m_Painter;
  }
  // Without a painter of its own the control takes over its parent's flag, as the parent is what
  // shows behind it. The parent must therefore be prepared before its children. A control without
  // a parent gets the flag cleared.
  if (!deciding) {
    const MControl* parent = control.GetParent();
    control.SetControlFlag(MControlFlag::kColorInversion, parent && parent->HasControlFlag(MControlFlag::kColorInversion));
    return;
  }
  uint8_t alpha = 255;
  deciding->ChoosePainter(control.GetControlState(), alpha).SetupInversion(control);
}

// Picks the painter by control type and hands it the inclusive rectangle and the current state.
// Where a painter pointer is null nothing is drawn, so such a control stays transparent.
void MTexturedStyle::PaintBackground(MControl& control, MDrawer& drawer) {
  const MControlType::Enum type = control.m_ControlType;
  const MControlState::Set state = control.GetControlState();
  const MRectT<int> rect = PaintRect(control);
  switch (type) {
    case MControlType::Window:
      if (ControlWithCaptionPainter* painter = GetCaptionedPainter(type)) painter->Paint(control, drawer, *this, rect, state);
      // Painted after the window's background so that it lies on top, and also when the window has
      // no painter.
      PaintResizeGrip(control, drawer, rect);
      break;
    case MControlType::Panel:
    case MControlType::Control:
    case MControlType::Edit:
    case MControlType::Menu:
      if (ControlWithCaptionPainter* painter = GetCaptionedPainter(type)) painter->Paint(control, drawer, *this, rect, state);
      break;
    case MControlType::Display:
    case MControlType::Editor: {
      ControlWithCaptionPainter* painter = type == MControlType::Display ? m_DisplayPainter : m_EditorPainter;
      if (painter) painter->Paint(control, drawer, *this, rect, state);
      break;
    }
    case MControlType::Button:
    case MControlType::CaptionButton:
      PaintState(m_Buttons[type == MControlType::Button ? 0 : 1].m_Painter, control, drawer, rect, state);
      break;
    case MControlType::CheckBox:
      PaintCheckBox(control, drawer, rect, state);
      break;
    case MControlType::Tracker:
    case MControlType::VTracker: {
      double first, second;
      GetTrackerValues(control, first, second);
      auto* value = dynamic_cast<MControlValue*>(&control);
      // Tells the tracker painter whether the value has a text area of its own.
      const char withButton = value && value->HasValueFlag(MControlValue::kTrackerTextArea) ? 1 : 0;
      m_Trackers[type == MControlType::Tracker ? 0 : 1].Paint(control, drawer, first, second, rect, state, withButton);
      break;
    }
    case MControlType::ProgressBar: {
      // Here the pair is 0 and the ratio, not kNoValue and the ratio as for a tracker with one
      // value. A control that is no MProgressBar is painted with 0 and 0.
      double ratio = 0;
      if (auto* bar = dynamic_cast<MProgressBar*>(&control)) ratio = bar->GetRatio(bar->m_Value);
      m_Trackers[2].Paint(control, drawer, 0, ratio, rect, state, 0);
      break;
    }
    case MControlType::Rotator:
    case MControlType::Knob:
      if (auto* knob = dynamic_cast<MKnob*>(&control)) GetRotatorDescriptor(control).Paint(*this, drawer, *knob, 0, state);
      break;
    case MControlType::HScrollBar:
    case MControlType::VScrollBar:
      PaintScrollBar(control, drawer, rect, state);
      break;
    case MControlType::Switcher:
    case MControlType::Value:
      if (m_ValuePainter) PaintState(*m_ValuePainter, control, drawer, rect, state);
      break;
    case MControlType::Selector:
      if (m_SelectorPainter) PaintState(*m_SelectorPainter, control, drawer, rect, state);
      break;
    case MControlType::TabSet:
    case MControlType::MenuBar:
      PaintState(m_TabSets[type == MControlType::TabSet ? 0 : 1].m_Strip, control, drawer, rect, state);
      break;
    default:  // empty, nobackground, static and anything outside the types
      break;
  }
}

// Draws a filled triangle in the bottom right corner, for top level controls that can be resized
// in at least one direction and currently have a resizing border.
void MTexturedStyle::PaintResizeGrip(MControl& control, MDrawer& drawer, const MRectT<int>& rect) {
  if (!control.IsTopLevel()) return;
  const bool resizable =
      control.HasControlFlag(MControlFlag::kResizableX) || control.HasControlFlag(MControlFlag::kResizableY);
  if (!resizable || control.GetCurrentResizingBorderSize() <= 0) return;
  // Line width of the window's frame in its normal state, at least 1. The grip is moved in by this
  // much so that it does not cover the frame.
  int t = 1;
  if (ControlWithCaptionPainter* window = GetCaptionedPainter(MControlType::Window))
    t = window->m_Body.m_Painters[ControlPainter::kNormal].m_LineWidth;
  if (t < 2) t = 1;
  const ControlTypeDescriptor& entry = GetControlTypeDescriptor(MControlType::Window);
  // One and a half times the thinner border, but at least t + 5. With t = 1, borders of 8 and 10
  // give 12; borders of 2 give 3, which is raised to 6.
  int s = std::min(entry.m_BorderX, entry.m_BorderY) * 15 / 10;
  if (s < t + 5) s = t + 5;
  drawer.FillTriangle(MVector2DT<int>(rect.right - s, rect.bottom - t - 1),
                      MVector2DT<int>(rect.right - t - 1, rect.bottom - t - 1),
                      MVector2DT<int>(rect.right - t - 1, rect.bottom - s), MColor(0, 0, 0, 255), MColorOp::AlphaBlend);
}

void MTexturedStyle::PaintCheckBox(MControl& control, MDrawer& drawer, const MRectT<int>& rect,
                                   MControlState::Set state) {
  auto* box = dynamic_cast<MCheckBox*>(&control);
  // A check box in a group counts as a radio button even if it is not marked as one.
  const bool radio = box && (box->m_Group != nullptr || box->m_RadioButton);
  CheckBoxDescriptor& descriptor = m_CheckBoxes[radio ? 1 : 0];
  PaintState(descriptor.m_Box, control, drawer, rect, state);
  if (!box) return;
  // The mark is centred on the check box's "on" mark, radio buttons included.
  const int w = m_CheckBoxes[0].m_Checked.m_Painters[ControlPainter::kNormal].m_Width;
  const int bx = descriptor.m_Box.m_BorderX;
  const int k = box->GetState();
  // An image set for the state replaces the painted mark. Its area is at least as wide as the
  // usual mark, so a narrow image takes the same room; a wider one extends to the right.
  if (MContent* image = box->GetImage(k)) {
    int cw = 0, ch = 0;
    image->GetSize(drawer, cw, ch);
    image->Paint(drawer, MRectT<int>(bx, 0, bx + std::max(cw, w), rect.bottom), nullptr, 255);
    return;
  }
  // State 1 is checked and 2 is the third state; any other value shows the unchecked mark.
  ControlPainter& part = k == 1 ? descriptor.m_Checked : (k == 2 ? descriptor.m_ThirdState : descriptor.m_Unchecked);
  const int pw = part.m_Painters[ControlPainter::kNormal].m_Width;
  const int ph = part.m_Painters[ControlPainter::kNormal].m_Height;
  const int h = rect.bottom + 1;
  // Centres the mark in a column of width w that starts at bx. With w = 16, pw = 12, bx = 4, h =
  // 20 and ph = 12, left is 13 / 2 = 6 and top is 4, so the mark covers 6 to 17 across and 4 to 15
  // down.
  const int left = (w - pw + 2 * bx + 1) / 2, top = (h - ph) / 2;
  part.Paint(control, drawer, MRectT<int>(left, top, left + pw - 1, top + ph - 1), state, 0);
}

void MTexturedStyle::PaintScrollBar(MControl& control, MDrawer& drawer, const MRectT<int>& rect,
                                    MControlState::Set state) {
  const bool horizontal = control.m_ControlType == MControlType::HScrollBar;
  ScrollBarDescriptor& descriptor = m_ScrollBars[horizontal ? 0 : 1];
  bool dark = false;
  if (MControl* parent = control.GetParent()) {
    const MColor shape = parent->GetColor(MStdColor::Shape);
    // The brightest channel decides: (100, 127, 90) counts as dark, (0, 0, 200) does not. Without
    // a parent the normal parts are used.
    dark = std::max({shape.r, shape.g, shape.b}) < 128;
  }
  PaintState(dark ? descriptor.m_DarkBar : descriptor.m_Bar, control, drawer, rect, state);
  auto* bar = dynamic_cast<MScrollBar*>(&control);
  if (!bar) return;
  // Has to run before the two reads below, which fetch the locator's ends for this style's arrow
  // and minimal locator sizes along the bar's direction.
  bar->CalculateLocatorPosition(horizontal ? descriptor.m_ArrowSize.x : descriptor.m_ArrowSize.y,
                                horizontal ? descriptor.m_MinimalLocatorSize.x : descriptor.m_MinimalLocatorSize.y);
  const int first = bar->GetLocatorStart(), last = bar->GetLocatorEnd();
  const MRectT<int> locator = horizontal ? MRectT<int>(first, 0, last, rect.bottom) : MRectT<int>(0, first, rect.right, last);
  PaintState(dark ? descriptor.m_DarkLocator : descriptor.m_Locator, control, drawer, locator, state);
}

void MTexturedStyle::PaintSplitter(MControl& control, MDrawer& drawer, MRectT<int> rect, MOrientation::Enum orientation,
                                   char pressed) {
  ControlPainter& part = orientation == MOrientation::Vertical ? m_SplitterVImage : m_SplitterHImage;
  // The state comes from the drawer, and its clicked member is replaced by pressed. A click
  // elsewhere in the control thus does not show the grip as pressed.
  PaintState(part, control, drawer, rect, WithClicked(drawer.GetControlState(), pressed != 0));
}
