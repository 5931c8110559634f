/*
 * Draws a piano keyboard, lets the user pick one key with the mouse, and scrolls or zooms the
 * view. Paint works out the rectangles of the keys and stores them; HitTest looks points up in
 * them, so clicks and hovering follow the last painted picture. Scroll positions count pixels at
 * zoom 1 and are multiplied by the zoom when drawing. With a zoomer its start is the position,
 * otherwise m_ScrollPosition is, and GetScrollPosition hides the difference. Event leads clicks to
 * PickKey and wheel turns to SetScrollBarPosition or the zoomer, and changes of state end in
 * Invalidate.
 */
#include "gui/widgets/MPiano.h"

#include <algorithm>
#include <cmath>

#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/widgets/MButton.h"
#include "gui/core/MHelpLines.h"
#include "gui/layout/MLayout.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/widgets/MZoomer.h"
#include "kernel/MStringFormatter.h"
#include "io/MXmlItem.h"
#include "styles/MStyle.h"

namespace {

using E = MSystemEventParams;

// Width of twelve keys in standard units at zoom 1; the edges in PianoKeys are measured within it.
constexpr int kOctaveUnits = 112;
constexpr int kKeyAreaUnits = 56;     // the control's height
constexpr int kLabelRowUnits = 14;    // the octave label row
constexpr int kButtonStepUnits = 55;  // one click of a repeater button
constexpr int kWheelStep = 20;        // positions per wheel notch

const MColor kBlackKey(20, 20, 20, 255);
const MColor kWhiteKey(240, 240, 240, 255);
const MColor kCKey(180, 180, 180, 255);

// Red, green and blue scaled so that the largest channel becomes largest + amount (within 0
// .. 255); hue and alpha stay. A black colour brightened becomes the grey of amount.
MColor Shifted(MColor colour, int amount) {
  // The largest channel sets the scale for all three, which keeps their proportions. Zero has its
  // own branch because the scaling divides by it.
  const int largest = std::max({colour.r, colour.g, colour.b});
  if (largest == 0) {
    if (amount <= 0) return colour;
    const uint8_t grey = static_cast<uint8_t>(std::min(amount, 255));
    return MColor(grey, grey, grey, colour.a);
  }
  // A grey of 240 raised by 20 is clamped to 255, and lowered by 40 becomes 200. No channel
  // exceeds largest, so no scaled channel exceeds target and the result fits a byte.
  const int target = std::clamp(largest + amount, 0, 255);
  auto scale = [&](uint8_t channel) { return static_cast<uint8_t>(channel * target / largest); };
  return MColor(scale(colour.r), scale(colour.g), scale(colour.b), colour.a);
}

MColor WithAlpha(MColor colour, int alpha) {
  colour.a = static_cast<uint8_t>(alpha);
  return colour;
}

}  // namespace

// One octave from C to B: right edge of the upper part, right edge of the lower part, and whether
// the key is black. A black key has no lower part and repeats the lower edge of the white key
// before it, such as 15 for the first two entries.
const MPiano::Key MPiano::PianoKeys[12] = {
    {9, 15, false},  {19, 15, true},  {27, 31, false}, {37, 31, true},  {46, 46, false},  {55, 62, false},
    {65, 62, true},  {73, 78, false}, {83, 78, true},  {91, 94, false}, {101, 94, true}, {110, 110, false},
};

MPiano::MPiano(MControl& parent, const MStringT<60>& id, MPianoScrollMode::Enum mode)
    : MControl(parent, id), m_ScrollMode(mode) {
  m_ControlType = MControlType::NoBackground;
  switch (mode) {
    case MPianoScrollMode::Fixed:
      m_Options |= kFixed;
      break;
    case MPianoScrollMode::Buttons: {
      // Both buttons share one handler; OnButtonClick finds the direction from the sender.
      const auto handler = MButton::MakeClickHandler(this, &MPiano::OnButtonClick);
      m_LeftButton = new MRepeaterButton(*this, MStringT<60>("ScrollLeft"),
                                         MContent(static_cast<MStdIcon::Enum>(9), MSet<unsigned char>()), handler);
      m_RightButton = new MRepeaterButton(*this, MStringT<60>("ScrollRight"),
                                          MContent(static_cast<MStdIcon::Enum>(8), MSet<unsigned char>()), handler);
      for (MRepeaterButton* button : {m_LeftButton, m_RightButton}) {
        button->m_RepeatDelay = button->m_InitialDelay = 500;
        button->m_MinimalDelay = 40;
      }
      (new MLayoutLeft(*this))->Add(*m_LeftButton);
      (new MLayoutRight(*this))->Add(*m_RightButton);
      break;
    }
    case MPianoScrollMode::Zoomable:
    case MPianoScrollMode::ZoomableAlt: {
      m_Options |= kZoomed;
      MSet<char> buttons{0, 1};
      if (mode == MPianoScrollMode::ZoomableAlt) buttons << 3;
      // The range 0 to 1 is temporary: InitializeControl replaces it with the extent of the
      // keyboard through SetZoomerRange.
      m_Zoomer = new MZoomer(*this, MStringT<60>("Zoomer"), MOrientation::Horizontal, 0.0, 1.0, buttons, 1e-6);
      m_Zoomer->m_DelegatedZoom = true;
      // Moving the zoomer just requests a repaint; Paint then reads the new start from it.
      m_Zoomer->m_OnChange.Add(static_cast<MControl*>(this), &MControl::OnPerformInvalidate);
      // The piano owns the zoom factor: these handlers change m_Zoom and then give the zoomer a
      // matching range.
      m_Zoomer->m_OnZoomIn.Add(this, &MPiano::OnZoomIn);
      m_Zoomer->m_OnZoomOut.Add(this, &MPiano::OnZoomOut);
      (new MLayoutBottom(*this))->Add(*m_Zoomer);
      break;
    }
  }
}

MPiano::~MPiano() = default;

int MPiano::ConvertX(int units) const {
  MStyle* style = GetStyleForWindow();
  // Without a style, one standard unit counts as one pixel.
  return style ? style->ConvertStandardX(units) : units;
}

int MPiano::ConvertY(int units) const {
  MStyle* style = GetStyleForWindow();
  return style ? style->ConvertStandardY(units) : units;
}

// The width at zoom 1, whatever m_Zoom is. Multiplying before dividing keeps partial octaves: 128
// keys at 112 pixels per octave give 1194.
int MPiano::GetKeyboardExtent() { return ConvertX(kOctaveUnits) * m_KeyCount / 12; }

// Takes over a selection without calling ExecuteOnChange, unlike PickKey. Pointer and value are
// noted first, because the assignments below replace them and the comparison after them decides
// whether to repaint.
void MPiano::SetSelected(const MTypeStorage<int, int>& selection, char ensureVisible) {
  const int* before = m_SelectedKey.GetPointer();
  const int previous = m_SelectedKey.Get();
  // Three cases: storage that refers to an outside number is adopted as it is; an own number
  // marked as changed is written through the present storage; an own number not marked replaces
  // the storage by one that holds the current value.
  if (!selection.IsOwnNumber()) m_SelectedKey = selection;
  else if (selection.IsChanged()) m_SelectedKey.Set(selection.Get());
  else m_SelectedKey = MTypeStorage<int, int>(m_SelectedKey.Get());
  if (m_SelectedKey.GetPointer() == before && m_SelectedKey.Get() == previous) return;
  Invalidate();
  if (ensureVisible) EnsureVisible(m_SelectedKey.Get());
}

void MPiano::PickKey(int key) {
  // Set before the comparison, so picking the key that is already selected still marks the
  // selection as changed, though it sends no notification.
  m_SelectedKey.SetChanged(true);
  if (key == m_SelectedKey.Get()) return;
  m_SelectedKey.Set(key);
  ExecuteOnChange();
  Invalidate();
}

int MPiano::HitTest(MVector2DT<int> point) const {
  // Paint gives both lists one entry per key; the smaller size keeps the index valid for both.
  // When several keys contain the point, the lowest one wins.
  const int count = static_cast<int>(std::min(m_UpperRects.size(), m_LowerRects.size()));
  for (int key = 0; key < count; ++key)
    if (m_UpperRects[key].Contains(point) || m_LowerRects[key].Contains(point)) return key;
  return -1;
}

void MPiano::ProcessClick(MVector2DT<int> point) {
  const int key = HitTest(point);
  // The selection changes before m_OnClick runs, so its listeners see the new key. They are also
  // called for a click beside the keys, with -1 as data.
  if (key >= 0) PickKey(key);
  MOnNotifyParams params;
  params.m_Sender = static_cast<MControl*>(this);
  params.m_Data = key;
  m_OnClick.ExecuteImmediately(params);
}

int MPiano::GetScrollPosition() const {
  return m_Zoomer ? static_cast<int>(m_Zoomer->GetStart()) : m_ScrollPosition.Get();
}

// Needs a zoomer; the callers test for it. The visible length is in zoom-1 pixels, so a client 600
// wide shows 300 positions at zoom 2.
void MPiano::SetZoomerRange(double start) {
  const int zoom = std::max(1, m_Zoom.Get());
  m_Zoomer->SetAll(0.0, GetKeyboardExtent(), start, static_cast<double>(m_ClientRect.GetWidth()) / zoom, 0);
}

void MPiano::EnsureVisible(int note) {
  if (HasOption(kFixed)) return;
  const int width = m_ClientRect.right - m_ClientRect.left;
  if (width < 0) return;
  const long long zoom = std::max(1, m_Zoom.Get());
  const long long position = GetScrollPosition();
  // The place of the note in zoomed pixels, with the octave split into twelve equal steps instead
  // of the real key edges. At 112 pixels per octave, note 60 lies at 560 for zoom 1 and at 1120
  // for zoom 2.
  const long long g = static_cast<long long>(static_cast<double>(ConvertX(static_cast<int>(zoom) * kOctaveUnits)) *
                                             note / 12);
  // Scrolls only when the note lies outside the view, and then centres it. With width 300 and
  // position 0, note 60 at 560 is out of view, so the new position is 560 - 150 = 410.
  if (g < position * zoom || g >= position * zoom + width + 1)
    SetScrollBarPosition(static_cast<int>((g - (width + 1) / 2) / zoom));
}

void MPiano::SetScrollBarPosition(int position) {
  if (HasOption(kFixed)) return;
  if (m_Zoomer) {
    SetZoomerRange(position);
  } else {
    // The last position that still fills the view: an extent of 1194 and a right-left difference
    // of 299 give 894. A keyboard narrower than the view makes end negative, and the outer max
    // turns that into 0.
    const int end = GetKeyboardExtent() - (m_ClientRect.right - m_ClientRect.left) - 1;
    m_ScrollPosition.Set(std::max(0, std::min(position, end)));
  }
  Invalidate();
}

void MPiano::OnZoomIn(MOnNotifyParams&) {
  m_Zoom.Set(std::min(kMaxZoom, m_Zoom.Get() + 1));
  // The start is kept, so the left edge stays in place while the visible length shrinks: 600
  // pixels show 300 positions at zoom 2 and 200 at zoom 3.
  if (m_Zoomer) SetZoomerRange(m_Zoomer->GetStart());
  Invalidate();
}

void MPiano::OnZoomOut(MOnNotifyParams&) {
  m_Zoom.Set(std::max(1, m_Zoom.Get() - 1));
  if (m_Zoomer) SetZoomerRange(m_Zoomer->GetStart());
  Invalidate();
}

void MPiano::OnButtonClick(MOnClickParams& params) {
  const int step = ConvertX(kButtonStepUnits);
  // The sender is compared with both base-class views of the button, since converting a pointer to
  // another base can change its address.
  const bool left = params.m_Sender == static_cast<MControl*>(m_LeftButton) ||
                    params.m_Sender == static_cast<MButton*>(m_LeftButton);
  SetScrollBarPosition(GetScrollPosition() + (left ? -step : step));
}

void MPiano::GetMinimalClientAreaSize(int& width, int& height) {
  height = ConvertY(kKeyAreaUnits);
  // With a zoomer any width will do, as the rest can be scrolled into view; otherwise the whole
  // keyboard is asked for.
  width = HasOption(kZoomed) ? 1 : m_KeyCount * ConvertX(m_Zoom.Get() * kOctaveUnits) / 12;
}

void MPiano::InitializeControl() {
  MControl::InitializeControl();
  // The range comes before EnsureVisible, which reads the scroll position from the zoomer.
  if (m_Zoomer) SetZoomerRange(m_Zoomer->GetStart());
  if (HasOption(kCentreSelection)) EnsureVisible(m_SelectedKey.Get());
}

void MPiano::Paint(MDrawer& drawer) {
  const MRectT<int> client = m_ClientRect;
  // Reset before the early returns, so that a Paint that draws nothing leaves no old key positions
  // for HitTest. The sizes also make index n valid in the loop.
  m_UpperRects.assign(std::max(0, m_KeyCount), MRectT<int>());
  m_LowerRects.assign(std::max(0, m_KeyCount), MRectT<int>());
  if (client.IsEmpty() || m_KeyCount <= 0) return;
  MClipRect clip(drawer, client, true);
  if (clip.IsEmpty()) return;

  const int x0 = client.left, y0 = client.top, x1 = client.right, y1 = client.bottom;
  const bool labels = HasOption(kLabels);
  const int labelHeight = labels ? ConvertY(kLabelRowUnits) : 0;
  const int yb = y1 - labelHeight;
  // The upper part takes two thirds of the key height. With y from 0 to 55 and a label row of 14,
  // yb is 41 and ym is 27; the labels fill 42 to 55.
  const int ym = y0 + (2 * (yb - y0)) / 3;
  const bool fixed = HasOption(kFixed);
  const int zoom = std::max(1, m_Zoom.Get());
  // Copied so that the painting below reads one position in every mode.
  if (m_Zoomer) m_ScrollPosition.Set(static_cast<int>(m_Zoomer->GetStart()));
  const int scroll = m_ScrollPosition.Get();
  const int octaveWidth = ConvertX(zoom * kOctaveUnits);
  // The fixed layout stretches the whole keyboard over the client width, in floating point
  // so that 128 keys at 1194.67 units still end at the right edge.
  const double scale = static_cast<double>(x1 - x0 + 1) / (m_KeyCount * static_cast<double>(kOctaveUnits) / 12.0);

  const MColor shape = drawer.GetColor(MStdColor::Shape);
  const int shapeAlpha = shape.a;
  const MColor selected = drawer.GetColor(m_SelectedColor);
  MFont* font = GetFontObject();
  if (!font) font = drawer.GetFont(MStdFont::Normal);

  int upperStart = 0, lowerStart = 0, octaveStart = 0;
  int previousU = 0, previousV = 0;
  for (int n = 0; n < m_KeyCount; ++n) {
    const int note = n % 12, octave = n / 12;
    const Key& key = PianoKeys[note];
    int u, v;
    if (fixed) {
      octaveStart = x0 + static_cast<int>(std::lrint(octave * kOctaveUnits * scale));
      u = x0 + static_cast<int>(std::lrint((octave * kOctaveUnits + key.upperRight) * scale));
      v = x0 + static_cast<int>(std::lrint((octave * kOctaveUnits + key.lowerRight) * scale)) - 1;
    } else {
      // Position 30 at zoom 2 moves the keyboard 60 pixels to the left; octaves outside the client
      // simply get coordinates beyond it.
      octaveStart = x0 - scroll * zoom + octave * octaveWidth;
      u = octaveStart + ConvertX(key.upperRight) * zoom;
      v = octaveStart + ConvertX(key.lowerRight) * zoom - 1;
    }
    // Each octave starts afresh at its own left edge; the other keys continue from the previous
    // ones. At one pixel per unit C is 0 to 9 above and 0 to 14 below, and D is 20 to 27 above and
    // 16 to 30 below, which leaves column 15 as the gap between the white keys.
    upperStart = note == 0 ? octaveStart : previousU + 1;
    lowerStart = note == 0 ? octaveStart : previousV + 2;
    // These two have a white key as their right neighbour, so their upper part also ends a pixel
    // early: E stops at 45 and F starts at 47.
    const bool gapAfter = note == 4 || note == 11;  // E and B
    const MRectT<int> upper(upperStart, y0, gapAfter ? u - 1 : u, ym);
    const MRectT<int> lower = key.black ? MRectT<int>() : MRectT<int>(lowerStart, ym + 1, v, yb);
    m_UpperRects[n] = upper;
    m_LowerRects[n] = lower;
    previousU = u;
    // A black key has no lower part, so the next white key measures from the last white one.
    if (!key.black) previousV = v;

    MColor base;
    if (n == m_SelectedKey.Get()) {
      base = selected;
      if (key.black) {
        // A selected black key shows the selection colour at 60 percent, so 200 becomes 120 and it
        // still differs from a selected white key.
        auto dim = [](uint8_t c) { return static_cast<uint8_t>(std::min(255.0, c * 0.6)); };
        base = MColor(dim(base.r), dim(base.g), dim(base.b), base.a);
      }
    } else if (key.black) {
      base = WithAlpha(kBlackKey, shapeAlpha);
    } else {
      // The grey C marks where octaves begin, which a keyboard of twelve keys or fewer does not
      // need.
      base = WithAlpha(note == 0 && m_KeyCount > 12 ? kCKey : kWhiteKey, shapeAlpha);
    }
    // Applied after the selection colour, so a key that is both selected and hovered shows both.
    // The alpha is capped before the addition could pass 255.
    if (n == m_HoveredKey) {
      const int alpha = base.a >= 235 ? 255 : base.a + 20;
      base = WithAlpha(Shifted(base, 20), alpha);
    }
    // Scales by the alpha of the shape colour; the added 1 makes a base alpha of 255 give exactly
    // shapeAlpha.
    const int alpha = ((base.a + 1) * shapeAlpha) >> 8;
    // The two gradients meet in the base colour at ym, so a white key shows no step there: 255
    // down to 240 above, 240 down to 200 below.
    drawer.FillRectangleGradient(upper, WithAlpha(Shifted(base, 20), alpha), WithAlpha(base, alpha),
                                 MOrientation::Vertical, MColorOp::AlphaBlend);
    if (!key.black)
      drawer.FillRectangleGradient(lower, WithAlpha(base, alpha), WithAlpha(Shifted(base, -40), alpha),
                                   MOrientation::Vertical, MColorOp::AlphaBlend);

    // Drawn at the last key of an octave, when its right edge is known; the second condition
    // covers an incomplete last octave.
    if (labels && (note == 11 || n == m_KeyCount - 1)) {
      // v of the octave's last key; a black last key shares the white key's edge.
      const MRectT<int> row(octaveStart, y1 - labelHeight + 1, key.black ? previousV : v, y1);
      drawer.FillRectangle(row, WithAlpha(kBlackKey, shapeAlpha), MColorOp::AlphaBlend);
      const MStringT<60> text = MStringT<60>::Format(MStringT<60>("C{0}")).arg(static_cast<long long>(octave + m_FirstOctave)).GetString();
      // Without a font the dark row is still drawn, just without its text.
      if (font)
        drawer.AlignedTextOut(*font, row, text, MSet<char>{3}, WithAlpha(kWhiteKey, shapeAlpha), MColorOp::AlphaBlend);
    }
  }
}

void MPiano::GetHelpInfo(MXmlItem& item) {
  MControl::GetHelpInfo(item);
  item.SetAttribute(HelpInfoControlName, MVariant(MStringT<60>("Piano")));
  item.SetAttribute(HelpInfoControlAttribute,
                    MVariant(MStringT<60>("Piano provides an easy way to mark a set of keys for some purpose.")));
  MAddHelpLine(item, "<control>Left mouse button</control> marks or unmarks a particular key.");
  MAddHelpLine(item,
               "<control>Mouse-wheel</control> or <control>border buttons</control> scroll the piano if the display "
               "does not fit in the available space.");
}

int MPiano::Event(const MSystemEventParams& params) {
  const MVector2DT<int> local = MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
  switch (params.m_Kind) {
    case E::kButtonPress:
      ProcessClick(local);
      return 1;
    case E::kPointerMove: {
      const int key = HitTest(local);
      // Repaints only when the pointer reaches another key or leaves the keys, not on every move.
      if (key != m_HoveredKey) {
        m_HoveredKey = key;
        Invalidate();
      }
      return 1;
    }
    case E::kWheel: {
      if (params.m_KeyState & E::kOptionKey) return MControl::Event(params);
      const int delta = params.m_WheelDelta;
      // The modifier may come from the control's button state or from the event itself. Without a
      // zoomer the turn scrolls instead.
      if (((GetButtons() | params.m_KeyState) & E::kCommandKey) && m_Zoomer) {
        if (delta > 0) m_Zoomer->ZoomIn(1, 0);
        else m_Zoomer->ZoomOut(1, 0);
        Invalidate();
        return 1;
      }
      // Small deltas, as fine wheels send, count as one whole step by their sign: 30 moves by +20
      // positions, -30 by -20, and 0 by nothing.
      const int steps = std::abs(delta) > 119 ? delta / E::kWheelNotch : (delta > 0) - (delta < 0);
      SetScrollBarPosition(GetScrollPosition() + kWheelStep * steps);
      return 1;
    }
    case E::kPointerLeft:
      if (m_HoveredKey != -1) {
        m_HoveredKey = -1;
        Invalidate();
      }
      return 1;
    default:
      return MControl::Event(params);
  }
}
