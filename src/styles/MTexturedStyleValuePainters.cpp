// The textured style's value controls: knobs and rotators painted by their descriptor
// (frames, arc, pointer, value button and texts) and trackers by theirs (track, selected
// interval, value button and pointers), with the geometry the controls ask the style for.
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "graphics/MDrawer.h"
#include "gui/core/MControlContent.h"
#include "gui/core/MControlFlags.h"
#include "gui/values/MControlValue.h"
#include "gui/values/MTracker.h"
#include "params/MValue.h"
#include "styles/MTexturedStyle.h"

namespace {

using ControlPainter = MTexturedStyle::ControlPainter;
using Painter = MTexturedStyle::Painter;
constexpr int kNormal = ControlPainter::kNormal;

// Text layout flags: one line, centred vertically, and centred horizontally or not.
const MSet<char> kCentredText{0, 3, 4};  // 0x19
const MSet<char> kLeftText{3, 4};        // 0x18

int Saturate(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

// The size the GUI uses for control: while collapsed the wider of size and collapsed size
// with the collapsed height.
MVector2DT<int> ControlSize(const MControl& control) { return control.GetEffectiveSize(); }

// The knob square of a rotary control: its side and top-left corner.
struct KnobSquare {
  int side = 0;
  int left = 0;
  int top = 0;
  int frame = 0;  // one frame's side in the strip, in use pixels
  int CentreX() const { return left + (side - 1) / 2; }
  int CentreY() const { return top + (side - 1) / 2; }
};

KnobSquare SquareOf(MTexturedStyle& style, const ControlPainter& image, MVector2DT<int> size, bool valueButton) {
  KnobSquare square;
  const Painter& normal = image.m_Painters[kNormal];
  if (normal.m_Images.GetCount() > 0) {
    const int k = std::max(1, normal.m_Images[0]->m_Oversampling);
    square.frame = normal.m_ImageSize.x / k;
  }
  square.side = style.ConvertStandardY(square.frame);
  square.top = (size.y - square.side) / 2;
  square.left = valueButton ? 0 : (size.x - square.side) / 2;
  return square;
}

// Rectangles from style packs may be absurd; no screen is this many pixels wide or high,
// and the drawers' arithmetic is not made for more.
constexpr long long kLargestExtent = 1 << 24;

// Paints part into rect with its stretch, unless rect reaches beyond kLargestExtent.
void PaintPart(ControlPainter& part, MControl& control, MDrawer& drawer, const MRectT<int>& rect,
               MControlState::Set state) {
  const auto fits = [](long long low, long long high) {
    return low > -kLargestExtent && low < kLargestExtent && high > -kLargestExtent && high < kLargestExtent;
  };
  if (!fits(rect.left, rect.right) || !fits(rect.top, rect.bottom)) return;
  part.Paint(control, drawer, rect, state, 1);
}

// Restores a control flag when it goes out of scope.
class FlagScope {
 public:
  FlagScope(MControl& control, MControlFlag::Enum flag, bool value)
      : m_Control(control), m_Flag(flag), m_Saved(control.HasControlFlag(flag)) {
    control.SetControlFlag(flag, value);
  }
  ~FlagScope() { m_Control.SetControlFlag(m_Flag, m_Saved); }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  MControl& m_Control;
  MControlFlag::Enum m_Flag;
  bool m_Saved;
};

// A text colour tinted by settings: towards the control's colourise colour when the fill
// colourise amount and that colour say so, else towards the main colours.
MColor TintText(MColor color, const MTexturedStyle::ColorizationSettings& settings, MColor colorize,
                MTexturedStyle& style) {
  if (settings.m_ChangeColorByColorize > 0 && colorize.a != 0) return settings.ColorizeTowards(color, colorize, 0);
  return settings.Colorize(color, style, 0);
}

// The font for a text of knob: the drawer's, else the base style's fonts (for the knob's
// capitals), which the textured style has whether it answers font requests yet or not.
MFont* TextFont(MDrawer& drawer, MTexturedStyle& style, MKnob& knob, MStdFont::Enum font, MControlState::Set state) {
  if (MFont* found = drawer.GetFont(font)) return found;
  return style.MBaseStyle::GetFont(font, &knob, state);
}

}  // namespace

// ---- Rotator descriptor -----------------------------------------------------------------------

MRectT<int> MTexturedStyle::RotatorDescriptor::GetClientRect(MTexturedStyle& style, MControl& control) {
  const MVector2DT<int> size = ControlSize(control);
  const KnobSquare square = SquareOf(style, m_Image, size, m_EnableValueButton);
  const MVector2DT<int> border = style.GetBorderSize(control.m_ControlType, 0);
  const int bx = style.ConvertStandardX(border.x), by = style.ConvertStandardY(border.y);
  const int x0 = m_EnableValueButton ? square.side - 1 : 0;
  return MRectT<int>(x0 + bx, square.top + by, size.x - 1 - bx, square.top + square.side - 1 - by);
}

void MTexturedStyle::RotatorDescriptor::Paint(MTexturedStyle& style, MDrawer& drawer, MKnob& knob, char,
                                              MControlState::Set state) {
  MValue* value = knob.GetValue();
  const double v = value ? value->GetRatioVisual() : 0.0;
  const MVector2DT<int> size = ControlSize(knob);
  const KnobSquare square = SquareOf(style, m_Image, size, m_EnableValueButton);
  const int s = square.side;
  const int cx = square.CentreX(), cy = square.CentreY();
  const MRectT<int> squareRect(square.left, square.top, square.left + s - 1, square.top + s - 1);

  if (m_EnableValueButton) {
    const long long b = style.ConvertStandardY(m_ValueButton.m_Painters[kNormal].m_Height);
    const long long top = cy - b / 2 + m_ValueButtonOffsetY;
    PaintPart(m_ValueButton, knob, drawer,
                        MRectT<int>(Saturate(s - 1LL + m_ValueButtonOffsetX), Saturate(top), size.x - 1,
                                    Saturate(top + b - 1)),
                        state);
  }
  if (m_HasBackground) PaintPart(m_Background, knob, drawer, squareRect, state);

  // The frame on screen: fitted into the square. A square under one pixel (a tiny style
  // factor rounds it to 0) has no room for a frame, and the scale would divide by it.
  const bool frameShown = square.frame != 0 && s >= 1;
  int fw = square.frame, fh = square.frame;
  if (frameShown) {
    const double scale = 1.0 / std::max(static_cast<double>(fw) / s, static_cast<double>(fh) / s);
    fw = static_cast<int>(fw * scale);
    fh = static_cast<int>(fh * scale);
  }
  const int knobTop = std::max(cy - fh / 2, squareRect.top);
  const MRectT<int> knobRect(squareRect.left, knobTop, squareRect.right, knobTop + fh - 1);

  m_Value = v;
  m_Start = value ? value->GetOrigin() : 0.0;
  if (frameShown) {
    const bool centre = m_HasCenterImage && std::fabs(m_Start - 0.5) < 0.00001;
    PaintPart(centre ? m_CenterImage : m_Image, knob, drawer, knobRect, state);
    if (m_HasArc) PaintPart(m_Arc, knob, drawer, knobRect, state);
  }

  if (m_EnablePointer) {
    const double a = m_BaseAngle - std::numbers::pi / 2 + (2 * std::numbers::pi - 2 * m_BaseAngle) * v;
    // A pack's angle or ratio may be anything: an offset beyond any screen is dropped.
    const auto offset = [this](double extent) {
      const double moved = std::round(std::trunc(extent) * m_SelectorRatio);
      return std::isfinite(moved) ? static_cast<long long>(std::clamp<double>(moved, -kLargestExtent, kLargestExtent))
                                  : 0LL;
    };
    const long long dx = offset(-std::cos(a) * (fw / 2)), dy = offset(-std::sin(a) * (fh / 2));
    const Painter& normal = m_Pointer.m_Painters[kNormal];
    const MVector2DT<int> pointer = normal.m_Images.GetCount() > 0 ? normal.m_ImageSize : MVector2DT<int>(0, 0);
    const long long left = cx - pointer.x / 2 + dx, top = cy - pointer.y / 2 + dy;
    PaintPart(m_Pointer, knob, drawer,
              MRectT<int>(Saturate(left), Saturate(top), Saturate(left + pointer.x - 1), Saturate(top + pointer.y - 1)),
              state);
  }

  // The texts: the label above the middle of the client area, the value below it.
  knob.ActualiseContent();
  MLockerT<1> locker(knob.GetContentLock());
  const MRectT<int> client = knob.m_ClientRect;
  MContent& label = knob.GetLabelContentRef();
  const int b = label.GetData() ? label.GetData()->GetBorderSizeX(drawer) : 0;
  const int ym = (client.top + client.bottom) / 2;
  const MSet<char> alignment = m_CenterText ? kCentredText : kLeftText;
  const MColor colorize = knob.GetColorizeValue();
  const MColor shape = drawer.GetColor(MStdColor::Shape);
  {
    FlagScope capitals(knob, MControlFlag::kUpperCase, m_UpperCaseName && knob.HasControlFlag(MControlFlag::kUpperCase));
    if (MFont* font = TextFont(drawer, style, knob, m_FontLabel, state))
      drawer.AlignedTextOut(*font, MRectT<int>(client.left + b, client.top, client.right - b, ym), label.GetText(),
                            alignment, TintText(shape, m_LabelColorization, colorize, style), MColorOp::AlphaBlend);
  }
  FlagScope capitals(knob, MControlFlag::kUpperCase, false);
  MColor color = shape;
  color.a = static_cast<uint8_t>(((color.a + 1) * m_ValueAlpha) >> 8);
  if (m_ValueLightness != 0) {
    unsigned char hue = 0, saturation = 0, brightness = 0;
    color.GetHSV(hue, saturation, brightness);
    const int lighter = std::clamp<long long>(static_cast<long long>(brightness) + m_ValueLightness, 0, 255);
    color.SetHSV(hue, saturation, static_cast<unsigned char>(lighter));
  }
  color.a = static_cast<uint8_t>((color.a * 180 + 180) >> 8);
  color = TintText(color, m_UnitsColorization, colorize, style);
  MFont* font = TextFont(drawer, style, knob, m_FontUnits, state);
  if (!font) return;
  const MRectT<int> valueRect(client.left + b, ym, client.right - b, client.bottom);
  const MStringT<60> text = knob.GetContentRef().GetText();
  if (knob.m_KnobFlags & MKnob::kShowsValueText) {
    drawer.AlignedTextOut(*font, valueRect, text, alignment, color, MColorOp::AlphaBlend);
    return;
  }
  MClipRect clip(drawer, valueRect, true);
  if (!clip.IsEmpty()) drawer.AlignedTextOut(*font, valueRect, text, alignment, color, MColorOp::AlphaBlend);
}

void MTexturedStyle::RotatorDescriptor::GetKnobMinimalClientAreaSize(MKnob& knob, int& width, int& height) {
  MLockerT<1> locker(knob.GetContentLock());
  if (knob.m_KnobFlags & MKnob::kShowsValueText) {
    knob.SetFont(m_FontUnits);
    knob.MControlValue::GetMinimalClientAreaSize(width, height);
  }
  knob.SetFont(m_FontLabel);
  FlagScope capitals(knob, MControlFlag::kUpperCase, m_UpperCaseName && knob.HasControlFlag(MControlFlag::kUpperCase));
  MControlMeasuringDrawer measure(knob);
  MContent label = knob.GetLabelContent();
  int labelWidth = 0, labelHeight = 0;
  label.GetSize(measure.Get(), labelWidth, labelHeight);
  width = std::max(width, labelWidth);
  height = std::max(height, labelHeight);
}

void MTexturedStyle::GetKnobMinimalClientAreaSize(MKnob& knob, int& width, int& height) {
  // The panel variants paint; measuring always takes the main descriptors.
  m_Rotators[knob.m_ControlType == MControlType::Rotator ? 0 : 1].GetKnobMinimalClientAreaSize(knob, width, height);
}

// ---- Tracker descriptor -----------------------------------------------------------------------

void MTexturedStyle::TrackerDescriptor::GetValuePositionRange(MControl& control, MRectT<int>& track,
                                                              MVector2DT<int>& pointerSize, MRectT<int>& buttonRect,
                                                              int& start, int& end, char withValueButton) {
  // Borders and painter sizes come from style packs: worked in 64 bits and held to int.
  long long left = track.left, top = track.top, right = track.right, bottom = track.bottom;
  buttonRect = MRectT<int>(0, 0, -1, -1);
  if (withValueButton && m_EnableValueButton) {
    const Painter& button = m_ValueButton.m_Painters[kNormal];
    if (m_Vertical) {
      MStyle* style = control.GetStyleForWindow();
      const long long b = std::max<long long>(button.m_Height, style ? style->ConvertStandardY(16) : 16);
      buttonRect = MRectT<int>(track.left, Saturate(bottom - b), track.right, track.bottom);
      bottom = bottom - b - 1;
    } else if (static_cast<long long>(button.m_Width) * 13 / 10 <= right - left + 1) {
      // 1.3 times the button, in whole pixels: a 77-pixel button fits a 100-pixel track.
      buttonRect = MRectT<int>(Saturate(right - button.m_Width), track.top, track.right, track.bottom);
      right = right - button.m_Width - 1;
    }
  }
  long long first = 0, last = 0;  // the pixels of value 0 and 1
  if (m_Vertical) {
    top += m_BorderSize;
    bottom -= m_BorderSize;
    first = bottom;
    last = top;
  } else {
    left += m_BorderSize;
    right -= m_BorderSize;
    first = left;
    last = right;
  }
  // Towards the inside of the range: up for a vertical track, right for a horizontal one.
  const long long inwards = m_Vertical ? -1 : 1;
  long long pw = 0, ph = 0;
  if (m_EnablePointer) {
    const Painter& pointer = m_Pointer.m_Painters[kNormal];
    pw = pointer.m_Width;
    ph = pointer.m_Height;
    // A pointer painter without images has no size to keep the aspect of: its other side
    // stays.
    if (m_Vertical) {
      const long long across = right - left;
      if (m_ResizePointerX && pw <= across) {
        if (m_ResizePointerY && pw != 0) ph = ((ph + 1) * (across + 1) - 1) / pw;
        pw = across + 1;
      }
    } else {
      const long long across = bottom - top;
      if (m_ResizePointerY && ph <= across) {
        if (m_ResizePointerX && ph != 0) pw = ((pw + 1) * (across + 1) - 1) / ph;
        ph = across + 1;
      }
    }
    const long long half = (m_Vertical ? ph : pw) / 2;
    first += inwards * half;
    last -= inwards * half;
  }
  first += inwards * m_ValueBorderSize;
  last -= inwards * m_ValueBorderSize;
  track = MRectT<int>(Saturate(left), Saturate(top), Saturate(right), Saturate(bottom));
  pointerSize = MVector2DT<int>(Saturate(pw), Saturate(ph));
  start = Saturate(first);
  end = Saturate(last);
}

bool MTexturedStyle::TrackerDescriptor::Paint(MControl& control, MDrawer& drawer, double value1, double value2,
                                              MRectT<int> rect, MControlState::Set state, char withValueButton) {
  MClipRect saved(drawer, drawer.GetClipRect(), false);
  MRectT<int> track = rect;
  MVector2DT<int> pointer;
  MRectT<int> button;
  int start = 0, end = 0;
  GetValuePositionRange(control, track, pointer, button, start, end, withValueButton);
  int lo = m_Vertical ? track.top : track.left;
  int hi = m_Vertical ? track.bottom : track.right;
  if (!button.IsEmpty()) PaintPart(m_ValueButton, control, drawer, button, state);

  const double d = static_cast<double>(end) - start - 1;
  // Ratios outside 0..1 (or not numbers) are held to the scale.
  const auto position = [start, d](double x) {
    const double held = x >= 0.0 ? std::min(x, 1.0) : 0.0;
    return Saturate(start + static_cast<long long>(std::trunc(d * held)));
  };
  if (m_Vertical) {
    if (value1 != kNoValue) hi = position(value1);
    if (value2 != kNoValue) lo = position(value2);
  } else {
    if (value1 != kNoValue) lo = position(value1);
    if (value2 != kNoValue) hi = position(value2);
  }

  if (m_EnablePointer && !m_ResizePointerY) {
    const Painter& normal = m_Track.m_Painters[kNormal];
    if (m_Vertical) {
      track.left = Saturate((static_cast<long long>(track.left) + track.right - normal.m_Width + 1) / 2);
      track.right = Saturate(static_cast<long long>(track.left) + normal.m_Width - 1);
    } else {
      track.top = Saturate((static_cast<long long>(track.top) + track.bottom - normal.m_Height + 1) / 2);
      track.bottom = Saturate(static_cast<long long>(track.top) + normal.m_Height - 1);
    }
  }

  // The part of the track from a to b along its axis, the whole width across it.
  const auto along = [this, &track](int a, int b) {
    return m_Vertical ? MRectT<int>(track.left, a, track.right, b) : MRectT<int>(a, track.top, b, track.bottom);
  };
  const int first = m_Vertical ? track.top : track.left;
  const int last = m_Vertical ? track.bottom : track.right;
  if (m_SelectorOverlay) {
    PaintPart(m_Track, control, drawer, track, state);
  } else {
    for (const MRectT<int>& part : {along(first, Saturate(lo - 1LL)), along(Saturate(hi + 1LL), last)}) {
      if (part.IsEmpty()) continue;
      MClipRect clip(drawer, part, true);
      if (!clip.IsEmpty()) PaintPart(m_Track, control, drawer, track, state);
    }
  }
  if (lo <= hi) {
    MClipRect clip(drawer, along(lo, hi), true);
    if (!clip.IsEmpty()) PaintPart(m_Selected, control, drawer, track, state);
  }
  saved.Restore();

  if (!m_EnablePointer || control.m_ControlType == MControlType::ProgressBar) return true;
  control.Paint(drawer);
  auto* valueControl = dynamic_cast<MControlValue*>(&control);
  const auto paintPointer = [&](int edge) {
    long long left = 0, top = 0;
    if (m_Vertical) {
      left = (static_cast<long long>(track.left) + track.right - pointer.x + 1) / 2;
      top = static_cast<long long>(edge) - pointer.y / 2;
    } else {
      left = static_cast<long long>(edge) - pointer.x / 2;
      top = (static_cast<long long>(track.top) + track.bottom - pointer.y + 1) / 2;
    }
    const MRectT<int> at(Saturate(left), Saturate(top), Saturate(left + pointer.x - 1), Saturate(top + pointer.y - 1));
    PaintPart(m_Pointer, control, drawer, at, state);
  };
  if (valueControl && valueControl->GetValue()) paintPointer(m_Vertical ? lo : hi);
  if (valueControl && valueControl->GetMaxValue()) paintPointer(m_Vertical ? hi : lo);
  return false;
}

namespace {

// The track of the style operations: the control's whole size.
MRectT<int> WholeTrack(const MControl& control) {
  const MVector2DT<int> size = ControlSize(control);
  return MRectT<int>(0, 0, size.x - 1, size.y - 1);
}

}  // namespace

double MTexturedStyle::GetTrackerRatio(MTracker& tracker, int position) {
  MRectT<int> track = WholeTrack(tracker);
  MVector2DT<int> pointer;
  MRectT<int> button;
  int start = 0, end = 0;
  m_Trackers[0].GetValuePositionRange(tracker, track, pointer, button, start, end,
                                      tracker.HasValueFlag(MControlValue::kTrackerTextArea));
  // A track too short for its borders and pointer has no range to divide.
  if (end == start) return 0.0;
  return (static_cast<double>(position) - start) / (static_cast<double>(end) - start);
}

MRectT<int> MTexturedStyle::GetTrackerButtonArea(MTracker& tracker) {
  MRectT<int> track = WholeTrack(tracker);
  MVector2DT<int> pointer;
  MRectT<int> button;
  int start = 0, end = 0;
  m_Trackers[0].GetValuePositionRange(tracker, track, pointer, button, start, end,
                                      tracker.HasValueFlag(MControlValue::kTrackerTextArea));
  return button;
}

MRectT<int> MTexturedStyle::GetVTrackerButtonArea(MVTracker& tracker) {
  MRectT<int> track = WholeTrack(tracker);
  MVector2DT<int> pointer;
  MRectT<int> button;
  int start = 0, end = 0;
  m_Trackers[1].GetValuePositionRange(tracker, track, pointer, button, start, end,
                                      tracker.HasValueFlag(MControlValue::kTrackerTextArea));
  return button;
}
