// The textured style's side of a control's life: its client area and sizes, its caption
// instance, its inversion, and the single items that lists, menus, trees, tab sets and menu
// bars ask the style to paint.
#include <algorithm>

#include "graphics/MAlphaMask.h"
#include "graphics/MDrawer.h"
#include "gui/core/MCaptionButton.h"
#include "gui/core/MControlFlags.h"
#include "gui/values/MControlValue.h"
#include "gui/values/MTracker.h"
#include "styles/MTexturedStyle.h"

namespace {

using ControlPainter = MTexturedStyle::ControlPainter;
constexpr int kNormal = ControlPainter::kNormal;

// MControlState bits.
constexpr int kEnabledBit = 0;
// With these two positions a MControlState set is read by bit index through Has(), while the kItem
// constants below are masks tested against GetBits(), so the two kinds must not be swapped.
constexpr int kClickedBit = 3;
// MListItemState bits above the check state.
constexpr unsigned kItemEnabled = 0x04;
// The lowest two bits hold the check state, so 0x0D reads as check 1, enabled (0x04) and selected
// (0x08).
constexpr unsigned kItemSelected = 0x08;

// Builds a copy by testing bits 0 to 7 one at a time, so a state bit above 7 would be dropped as
// well. Clearing a bit that is not set returns an equal set.
MControlState::Set Without(MControlState::Set state, int bit) {
  MControlState::Set result;
  for (int i = 0; i < 8; ++i)
    if (i != bit && state.Has(i)) result << i;
  return result;
}

// The painters may set the inverted flag while a control paints; this gives the control the
// value its painting started with.
void RestoreSavedInversion(MControl& control) {
  // kColorInversionSpare holds the saved value. It is only read here, so calling this more than
  // once during a paint is harmless.
  control.SetControlFlag(MControlFlag::kColorInversion, control.HasControlFlag(MControlFlag::kColorInversionSpare));
}

// Weighted luminance in 16-bit fixed point. The weights add up to 65535, not 65536, so results
// round down: white gives 254, and a grey of 128 gives 127, which callers comparing with 128 treat
// as dark.
int Brightness(MColor colour) { return (colour.r * 19595 + colour.g * 38469 + colour.b * 7471) >> 16; }

// Shifts the rectangle in place; its width and height stay the same.
void Move(MRectT<int>& rect, MVector2DT<int> by) {
  rect.left += by.x;
  rect.right += by.x;
  rect.top += by.y;
  rect.bottom += by.y;
}

// One frame's side of a knob strip in use pixels (0 without images).
int FrameSide(const ControlPainter& image) {
  const MTexturedStyle::Painter& normal = image.m_Painters[kNormal];
  if (normal.m_Images.GetCount() == 0) return 0;
  // Image pixels are divided by the oversampling to get use pixels: a frame 96 wide at
  // oversampling 2 has a side of 48. The floor of 1 prevents a division by zero.
  return normal.m_ImageSize.x / std::max(1, normal.m_Images[0]->m_Oversampling);
}

}  // namespace

// ---- Inversion and borders ----------------------------------------------------------------------

bool MTexturedStyle::IsInverted(MControl& control, MControlState::Set state) {
  bool inverted = MBaseStyle::IsInverted(control, state);
  // For a clicked control this acts as an exclusive or: where the type has m_InvertClicked set,
  // the base answer is flipped, so an already inverted control becomes normal while pressed.
  if (state.Has(kClickedBit)) inverted = inverted != GetControlTypeDescriptor(control.m_ControlType).m_InvertClicked;
  return inverted;
}

// The border comes from the type's descriptor alone; the unnamed second argument has no effect,
// which is why callers here pass 0.
MVector2DT<int> MTexturedStyle::GetBorderSize(MControlType::Enum type, char) {
  const ControlTypeDescriptor& entry = GetControlTypeDescriptor(type);
  return MVector2DT<int>(entry.m_BorderX, entry.m_BorderY);
}

// ---- Client area and sizes ----------------------------------------------------------------------

void MTexturedStyle::SetupControlClientArea(MControl& control, MRectT<int>& client, MRectT<int>& content) {
  const MControlType::Enum type = control.m_ControlType;
  const ControlTypeDescriptor& entry = GetControlTypeDescriptor(type);
  // Collected first and applied once at the end, so the type's content offset also reaches the
  // tracker and knob rectangles, not just the base layout.
  MVector2DT<int> offset(entry.m_ContentOffsetX, entry.m_ContentOffsetY);
  bool done = false;
  if (type == MControlType::Tracker || type == MControlType::VTracker) {
    const bool vertical = type == MControlType::VTracker;
    auto* value = dynamic_cast<MControlValue*>(&control);
    // The value button area is used only if the descriptor enables it, the control really is a
    // MControlValue and its text area flag is set. Otherwise the tracker gets the base layout.
    if (m_Trackers[vertical ? 1 : 0].m_EnableValueButton && value &&
        value->HasValueFlag(MControlValue::kTrackerTextArea)) {
      MRectT<int> area;
      if (!vertical) {
        if (auto* tracker = dynamic_cast<MTracker*>(&control)) area = GetTrackerButtonArea(*tracker);
      } else if (auto* tracker = dynamic_cast<MVTracker*>(&control)) {
        area = GetVTrackerButtonArea(*tracker);
      }
      // An empty button area leaves done false, so the control falls back to the base style's
      // layout instead of getting an empty client area.
      if (!area.IsEmpty()) {
        client = content = area;
        done = true;
      }
    }
  } else if (type == MControlType::Rotator || type == MControlType::Knob) {
    client = content = m_Rotators[type == MControlType::Rotator ? 0 : 1].GetClientRect(*this, control);
    done = true;
  }
  if (!done) {
    MBaseStyle::SetupControlClientArea(control, client, content);
    if ((type == MControlType::Button || type == MControlType::CaptionButton) &&
        control.GetControlState().Has(kClickedBit)) {
      // A pressed button's content shift adds to the type's offset: an offset of (1, 1) with a
      // move of (1, 2) shifts both rectangles by (2, 3).
      const ButtonDescriptor& button = m_Buttons[type == MControlType::Button ? 0 : 1];
      offset.x += button.m_ContentMoveX;
      offset.y += button.m_ContentMoveY;
    }
  }
  Move(client, offset);
  Move(content, offset);
}

// The height is what remains visible when only the caption shows. With a caption height of 18 and
// a vertical border of 2 it is 20, or 18 if the background runs under the caption. Without a
// caption descriptor just the two borders remain and the width is 0.
MVector2DT<int> MTexturedStyle::GetCollapsedControlSize(MControl& control) {
  const int by = GetBorderSize(control.m_ControlType, 0).y;
  CaptionDescriptor* caption = GetCaptionDescriptor(control.m_ControlType, control.m_CaptionType);
  if (!caption) return MVector2DT<int>(0, 2 * by);
  const int captionHeight = GetControlCaptionHeight(control);
  const int height = caption->m_BackgroundUnderCaption ? captionHeight : captionHeight + by;
  int width = 0;
  if (ControlCaptionInstance* instance = ControlCaptionInstance::Get(control)) {
    if (MControl* panel = instance->GetPanel()) {
      // Detection runs right before m_MinimalSize is read, so the width reflects the panel's
      // current contents. Without an instance or panel the width stays 0.
      panel->DetectMinimalSize();
      width = panel->m_MinimalSize.x;
    }
  }
  return MVector2DT<int>(width, height);
}

MVector2DT<int> MTexturedStyle::ClientAreaSizeToSize(MControl& control, MVector2DT<int> clientSize, int flags) {
  const MControlType::Enum type = control.m_ControlType;
  const int cw = clientSize.x, ch = clientSize.y;
  if (type == MControlType::Rotator || type == MControlType::Knob) {
    RotatorDescriptor& descriptor = m_Rotators[type == MControlType::Rotator ? 0 : 1];
    const MVector2DT<int> border = GetBorderSize(type, 0);
    const int bx = ConvertStandardX(border.x), by = ConvertStandardY(border.y);
    // One converted side serves both axes, which keeps the knob's space square.
    const int s = ConvertStandardY(FrameSide(descriptor.m_Image));
    const int w = cw + 2 * bx, h = ch + 2 * by;
    // With a value button, knob and text lie side by side, so widths add; otherwise they share the
    // space and the larger wins. Client 40 by 14, borders of 2 and a side of 32, all after
    // conversion, give 76 by 32 with the button and 44 by 32 without.
    if (descriptor.m_EnableValueButton) return MVector2DT<int>(s + w, std::max(s, h));
    return MVector2DT<int>(std::max(s, w), std::max(s, h));
  }
  if (type == MControlType::HScrollBar || type == MControlType::VScrollBar) {
    const ScrollBarDescriptor& bar = m_ScrollBars[type == MControlType::HScrollBar ? 0 : 1];
    const Painter& normal = bar.m_Bar.m_Painters[kNormal];
    // Scroll bars take no border here: each axis is the largest of the requested size, the bar
    // image's size and the thickness.
    return MVector2DT<int>(std::max({cw, normal.m_Width, bar.m_Thickness}),
                           std::max({ch, normal.m_Height, bar.m_Thickness}));
  }
  // The frame of a control shown as a window is the window border; the textured border
  // ignores the base style's inner-frame argument.
  MVector2DT<int> size = MBaseStyle::ClientAreaSizeToSize(control, clientSize, flags);
  if (type == MControlType::ProgressBar) {
    // Entry 2 of m_Trackers belongs to the progress bar; 0 and 1 are the horizontal and vertical
    // trackers. The track image only sets a lower limit on the size.
    const Painter& normal = m_Trackers[2].m_Track.m_Painters[kNormal];
    size.x = std::max(size.x, normal.m_Width);
    size.y = std::max(size.y, normal.m_Height);
  }
  return size;
}

// ---- Caption set-up -----------------------------------------------------------------------------

void MTexturedStyle::InitControl(MControl& control) { ControlCaptionInstance::Attach(*this, control); }

// Undoes InitControl. The order matters: caption buttons are detached first, then the panel is
// deleted, and the instance tag goes last because the panel is reached through the instance. A
// control without an instance is left untouched.
void MTexturedStyle::DestroyControl(MControl& control) {
  ControlCaptionInstance* instance = ControlCaptionInstance::Get(control);
  if (!instance) return;
  for (int i = control.m_CaptionButtons.GetCount() - 1; i >= 0; --i) {
    MCaptionButton& button = *control.m_CaptionButtons[i];
    button.m_Tags.Remove(ControlCaptionInstance::kSpecialTag);
    button.m_ButtonControl = nullptr;
  }
  // The panel's destruction tells the instance, which then has nothing left to delete.
  delete instance->GetPanel();
  control.m_Tags.Remove(ControlCaptionInstance::kInstanceTag);
}

// ---- Items --------------------------------------------------------------------------------------

void MTexturedStyle::PaintControlCheck(MControl& control, MDrawer& drawer, MListItemState::Set state,
                                       const MRectT<int>& rect) {
  (void)control;
  // The low two bits choose the mask: 0 is off, 2 is grayed, and both 1 and 3 are drawn as on.
  const int check = state.GetBits() & 3;
  MAlphaMask& mask = check == 2   ? m_ControlCheckBox.m_Grayed
                     : check != 0 ? m_ControlCheckBox.m_On
                                  : m_ControlCheckBox.m_Off;
  const MControlState::Set drawn = drawer.GetControlState();
  // The state factor is 1 for a plain enabled state, the disabled alpha without enabled.
  const double scaled = static_cast<double>(m_ControlCheckBox.m_Alpha) * GetStateAlphaFactor(drawn);
  const int a = static_cast<int>(std::clamp(scaled, 0.0, 255.0));
  MColor colour = drawer.GetColor(MStdColor::Shape);
  // Adding 1 before the shift keeps full opacity exact: 255 with a = 255 stays 255, and 255 with a
  // = 128 gives 128.
  colour.a = static_cast<uint8_t>(((colour.a + 1) * a) >> 8);
  // Rectangle corners are inclusive, hence the minus 1 to cover the whole mask.
  const MRectT<int> whole(0, 0, mask.GetWidth() - 1, mask.GetHeight() - 1);
  drawer.AlignedBlt(rect, mask, whole, MSet<unsigned char>(), colour, MColorOp::AlphaBlend, MVector2DT<int>(-1, -1));
}

void MTexturedStyle::PaintControlItem(MControl& control, MDrawer& drawer, const MRectT<int>& rect,
                                      MListItemState::Set state, char focused) {
  MControlState::Set s = drawer.GetControlState();
  // An item can only take the enabled bit away; an enabled item in a disabled control still paints
  // as disabled.
  if (!(state.GetBits() & kItemEnabled)) s = Without(s, kEnabledBit);
  const bool menu = control.m_ControlType == MControlType::Menu;
  ControlPainter& selector = menu ? m_MenuSelector : m_ListSelector;
  ControlPainter& selectedItem = menu ? m_MenuSelectedItem : m_ListSelectedItem;
  const bool selected = (state.GetBits() & kItemSelected) != 0;
  // The selection goes down first so that the focus selector lies over it when an item has both.
  if (selected) selectedItem.Paint(control, drawer, rect, s, 1);
  if (focused) selector.Paint(control, drawer, rect, s, 1);
  // Nothing was painted for this item, so the control simply gets its saved inversion back.
  if (!selected && !focused) {
    RestoreSavedInversion(control);
    return;
  }
  // ChoosePainter needs somewhere to put an alpha; painting is already finished, and only the
  // chosen painter's inversion matters here.
  uint8_t alpha = 255;
  if (selectedItem.ChoosePainter(control.GetControlState(), alpha).SetupInversion(control))
    RestoreSavedInversion(control);
}

namespace {

// The colour of tree lines and crosses: the control's shape colour, or with invertLines
// black on a light and white on a dark one, its alpha kept.
MColor TreeLineColour(MColor shape, bool invertLines) {
  if (!invertLines) return shape;
  // A white shape colour (brightness 254) gives black lines, and a dark blue one gives white
  // lines.
  return Brightness(shape) >= 128 ? MColor(0, 0, 0, shape.a) : MColor(255, 255, 255, shape.a);
}

}  // namespace

void MTexturedStyle::PaintTreeControlLine(MControl& control, MDrawer& drawer, int x1, int y1, int x2, int y2) {
  // The style's own colour answer is still the plain one; the base style holds the colours.
  const MColor c =
      TreeLineColour(MBaseStyle::GetColor(MStdColor::Shape, &control, control.GetControlState()), m_TreeInvertLineColor);
  MLineParams line;
  line.m_Color = c;
  line.m_Width = 1;
  line.m_Op = MColorOp::AlphaBlend;
  drawer.Line(MVector2DT<int>(x1, y1), MVector2DT<int>(x2, y2), line);
}

void MTexturedStyle::PaintTreeControlParentCross(MControl& control, MDrawer& drawer, const MRectT<int>& rect, int x,
                                                 int y, char plain) {
  const MVector2DT<int> centre((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  // The radius stays two pixels inside half the width: a rectangle from 0 to 12 is 13 wide and
  // gives 13 / 2 - 2 = 4.
  const int radius = (rect.right - rect.left + 1) / 2 - 2;
  const MColor c =
      TreeLineColour(MBaseStyle::GetColor(MStdColor::Shape, &control, control.GetControlState()), m_TreeInvertLineColor);
  // k is the contrast to c, black or white with the same alpha, so whatever is drawn in one stays
  // readable on the other.
  const MColor k = Brightness(c) < 128 ? MColor(255, 255, 255, c.a) : MColor(0, 0, 0, c.a);
  // The plain form is a disc in k with a ring in c and no cross; the full form is a disc in c with
  // the cross in k.
  if (plain) {
    drawer.FillCircle(centre, radius, k, MColorOp::AlphaBlend);
    drawer.Circle(centre, radius, c, MColorOp::AlphaBlend);
    return;
  }
  drawer.FillCircle(centre, radius, c, MColorOp::AlphaBlend);
  drawer.Circle(centre, radius, c, MColorOp::AlphaBlend);
  const int offset = m_TreeParentCrossOffset;
  MLineParams line;
  line.m_Color = k;
  line.m_Width = 1;
  line.m_Op = MColorOp::AlphaBlend;
  // The arms cross at the caller's x and y, not at the computed centre, and the offset shortens
  // them at both ends.
  drawer.Line(MVector2DT<int>(rect.left + offset, y), MVector2DT<int>(rect.right - offset, y), line);
  drawer.Line(MVector2DT<int>(x, rect.top + offset), MVector2DT<int>(x, rect.bottom - offset), line);
}

namespace {

// Shared by tab sets and menu bars. One painter is chosen for the state and used for both the
// drawing and the inversion, so the two cannot disagree.
void PaintStripItem(MTexturedStyle::TabSetDescriptor& descriptor, MControl& control, MDrawer& drawer,
                    MRectT<int> rect, bool selected, MControlState::Set state) {
  ControlPainter& part = selected ? descriptor.m_SelectedItem : descriptor.m_Item;
  uint8_t alpha = 255;
  MTexturedStyle::Painter& painter = part.ChoosePainter(state, alpha);
  painter.Paint(control, drawer, rect, alpha, 1);
  if (painter.SetupInversion(control)) RestoreSavedInversion(control);
}

}  // namespace

void MTexturedStyle::PaintTabSetButton(MControl& control, MDrawer& drawer, MRectT<int> rect, char selected) {
  // Entry 0 of m_TabSets serves tab sets and entry 1 menu bars.
  PaintStripItem(m_TabSets[0], control, drawer, rect, selected != 0, drawer.GetControlState());
}

void MTexturedStyle::PaintMenuBarItem(MControl& control, MDrawer& drawer, MRectT<int> rect, char selected,
                                      char enabled) {
  MControlState::Set state = drawer.GetControlState();
  // Dropping the enabled bit lets ChoosePainter pick the look for a disabled item even though the
  // menu bar itself is enabled.
  if (!enabled) state = Without(state, kEnabledBit);
  PaintStripItem(m_TabSets[1], control, drawer, rect, selected != 0, state);
}
