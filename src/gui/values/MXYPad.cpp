/*
 * Turns mouse, wheel and key input into changes of two independent values, and paints those values
 * as a point on a field with weighted lines to its corners. Input handlers write to the values,
 * directly or through the base control. Painting and GetPointPos read them back through
 * GetPointRatios, so mirroring and the disc limit are applied in one place for display.
 * GetFieldRect gives hit testing, dragging and painting the same area, so a change to the margins
 * affects all three. A drag lives in a few bits of m_PadFlags plus the reference position and
 * start ratios, which the button press must set before moves or Escape can use them.
 */
#include "gui/values/MXYPad.h"

#include <algorithm>
#include <cmath>

#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MKeyCodes.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/dialogs/MEditTextDialog.h"
#include "gui/windowsystem/MWindowSystem.h"
#include "io/MXmlItem.h"
#include "params/MValue.h"
#include "styles/MStyle.h"

namespace {

using Text = MStringT<60>;
using E = MSystemEventParams;

// Key codes the pad reacts to.
using namespace MKeyCodes;

// A drag moves the full range over the field's size, but never over fewer pixels than this.
constexpr double kMinimalDragRange = 200.0;
// The share of a drag step Command (or the middle button) keeps: fine adjustment.
constexpr double kFineDragFactor = 0.2;
// A corner weight below this draws no line.
constexpr double kVisibleWeight = 1e-5;

// Clamping comes before the narrowing cast, since a plain cast of 256 would wrap to 0 and make the
// colour transparent.
MColor WithAlpha(MColor colour, int alpha) {
  colour.a = static_cast<uint8_t>(std::clamp(alpha, 0, 255));
  return colour;
}

// The pair pulled onto the inscribed disc when it lies outside.
MVector2DT<double> IntoDisc(MVector2DT<double> ratios) {
  // Ratios 0 to 1 are mapped to -1 to 1, so the disc becomes the unit circle and d is the squared
  // distance from its centre. Inside it, the factor 0.5 only undoes the mapping. Outside, it also
  // divides by the distance: (1, 1) gives d = 2 and factor 0.354, so the result is about (0.854,
  // 0.854). The root is taken only for d above 1, so the centre causes no division by zero.
  const double cx = 2 * ratios.x - 1, cy = 2 * ratios.y - 1;
  const double d = cx * cx + cy * cy;
  const double factor = d > 1 ? 0.5 / std::sqrt(d) : 0.5;
  return {factor * cx + 0.5, factor * cy + 0.5};
}

void AddHelpLine(MXmlItem& item, const Text& line) {
  auto* child = new MXmlItem(MControl::HelpInfoControlItemElement, &item);
  child->m_Value = MVariant(line);
}

}  // namespace

// The base control receives only the horizontal value; the vertical one is put into the max value
// slot by hand in the body, together with its ownership flag.
MXYPad::MXYPad(MControl& parent, const MStringT<60>& id, MStringT<60> horizontalName, MValue* horizontal,
               MStringT<60> verticalName, MValue* vertical, char ownsHorizontal, char ownsVertical, int cornerCount)
    : MControlValue(parent, id, horizontal, ownsHorizontal),
      m_HorizontalName(horizontalName),
      m_VerticalName(verticalName) {
  // Set before the second value goes in, because the two are separate coordinates and a horizontal
  // value above the vertical one is perfectly valid.
  SetValueFlag(kUnordered, true);
  // Whatever owned max value the base holds is released before its pointer is overwritten. The
  // comparison with vertical keeps the object that is about to be installed from being deleted.
  if (HasValueFlag(kOwnsMaxValue) && m_MaxValue != vertical) delete m_MaxValue;
  m_MaxValue = vertical;
  // This must follow the delete above, which still needs the flag as it described the old pointer.
  SetValueFlag(kOwnsMaxValue, ownsVertical != 0);
  Actualise();
  m_ControlType = MControlType::Display;
  m_LayoutPlacement = 0;  // centred both ways
  SetControlFlag(MControlFlag::kLayoutKeepsRatioX, true);
  SetControlFlag(MControlFlag::kLayoutKeepsRatioY, true);
  // SetCornerCount leaves an unchanged count alone, so the flag starts as the count says.
  SetPadFlag(kCircular, cornerCount != 4);
  SetCornerCount(cornerCount);
}

MXYPad::~MXYPad() {
  m_CornerColors.Clear();
  m_CornerLabels.Clear();
  m_VerticalNameImage.Clear();
}

// ---- Corners ------------------------------------------------------------------------------------

void MXYPad::SetCornerCount(int n) {
  // A negative count would size the lists negatively: it means no corners.
  n = std::clamp(n, 0, kMaxCorners);
  // An unchanged count returns early and so keeps the present corner colours, labels and
  // kCircular.
  if (n == GetCornerCount()) return;
  SetPadFlag(kCircular, n != 4);
  if (m_CornerLabels.GetCount() > n) m_CornerLabels.DeleteAllFrom(n);
  while (m_CornerLabels.GetCount() < n) m_CornerLabels.Add(new MContent());
  // All colours are rebuilt on a change of count, so one set through GetCornerColor is lost, while
  // the labels of corners below n survive.
  m_CornerColors.Clear();
  for (int i = 0; i < n; ++i) {
    MColor colour(0, 0, 0, 255);
    // Hues are spread evenly and stop short of 1, which would repeat the hue of 0: four corners
    // get 0, 0.25, 0.5 and 0.75. With n of 0 the loop body never runs, so nothing is divided by
    // zero.
    colour.SetHSV(static_cast<float>(i) / static_cast<float>(n), 0.5f, 0.5f);
    m_CornerColors.Add(colour);
  }
  Invalidate();
}

// kCircular is left to SetCornerCount, so asking for 4 corners does not by itself confine the
// point to the disc.
void MXYPad::ConfigureCircularPad(int n) {
  SetCornerCount(n);
  m_PadFlags &= static_cast<uint16_t>(~(kValueText | kValueTextNames | kAxisNames | kArrowAxes));
  m_PadFlags |= kCornerLabels;
  Invalidate();
}

void MXYPad::SetCircleRatioPower(const MTypeStorage<double, double>& power) {
  m_CircleRatioPower.Bind(power);
  Invalidate();
}

// ---- Geometry -----------------------------------------------------------------------------------

int MXYPad::ScaleX(int n) {
  // Without a style there is no scale to apply, so n is used as plain pixels.
  MStyle* style = GetStyleForWindow();
  return style ? style->ConvertStandardX(n) : n;
}

MRectT<int> MXYPad::GetFieldRect() {
  MRectT<int> field = m_ClientRect;
  // Both flags are needed: names painted inside the field, or not painted at all, take no space
  // from it.
  if (!HasPadFlag(kAxisNames) || !HasPadFlag(kNamesInMargins)) return field;
  int line = 0;
  if (MStyle* style = GetStyleForWindow())
    if (MFont* font = style->GetFont(m_ControlFont, this, GetControlState())) line = font->GetLineHeight();
  // Line stays 0 when there is no style or font, leaving only the scaled pixel. With a line height
  // of 14 and a scale of 1 the margin is 15, so a vertical name moves a left edge of 0 to 15 and a
  // horizontal name moves a bottom edge of 199 to 184.
  const int margin = line + ScaleX(1);
  if (!m_VerticalName.IsEmpty()) field.left += margin;
  if (!m_HorizontalName.IsEmpty()) field.bottom -= margin;
  return field;
}

bool MXYPad::MeansVertical(MVector2DT<int> position) {
  const MRectT<int> field = GetFieldRect();
  // Compares the distance from the top edge with the distance from the right edge, which draws a
  // 45 degree border through the top-right corner. On a field from 0 to 199, (50, 50) gives 50 <
  // 149 and means the vertical value, while (150, 150) gives 150 < 49 and means the horizontal
  // one. A position exactly on the border means the horizontal value.
  return position.y - field.top < field.right - position.x;
}

// Both values must exist; GetPointPos and PaintXYPad check that before calling.
MVector2DT<double> MXYPad::GetPointRatios() {
  MVector2DT<double> ratios(m_Value->GetRatio(), m_MaxValue->GetRatio());
  // Screen y grows downwards, so a vertical ratio of 0.25 becomes 0.75 and is painted three
  // quarters of the way down.
  if (HasPadFlag(kVerticalUpwards)) ratios.y = 1 - ratios.y;
  if (HasPadFlag(kCircular)) ratios = IntoDisc(ratios);
  return ratios;
}

MVector2DT<double> MXYPad::GetPointPos() {
  if (!m_Value || !m_MaxValue) return {-1, -1};
  const MVector2DT<double> ratios = GetPointRatios();
  const MRectT<int> field = GetFieldRect();
  // Truncation gives the same whole pixel as the integer casts in PaintXYPad, so the reported
  // position matches the painted point.
  return {field.left + std::trunc(ratios.x * field.GetWidth()), field.top + std::trunc(ratios.y * field.GetHeight())};
}

MStringT<60> MXYPad::GetValueName(char second) { return second ? m_VerticalName : m_HorizontalName; }

// ---- Painting -----------------------------------------------------------------------------------

void MXYPad::PaintSubAxes(MDrawer& drawer, MColor colour, const MRectT<int>& field) {
  // An opaque colour gives 5 * 256 / 32 = 40. The colour's own alpha scales the result, so the
  // grid fades along with the rest of the pad.
  const MLineParams line{WithAlpha(colour, 5 * (colour.a + 1) / 32), 1, MColorOp::AlphaBlend};
  const int w = field.GetWidth(), h = field.GetHeight();
  // The quarters use integer division: a width of 200 gives offsets 0, 50, 100 and 150. The last
  // line lies one pixel beyond the right edge, just as the last horizontal line below lies one
  // pixel above the top.
  for (const int x : {field.left, field.left + w / 4, field.left + w / 2, field.left + 3 * w / 4, field.right + 1})
    drawer.Line({x, field.top}, {x, field.bottom}, line);
  for (const int y : {field.bottom, field.bottom - h / 4, field.bottom - h / 2, field.bottom - 3 * h / 4, field.top - 1})
    drawer.Line({field.left, y}, {field.right, y}, line);
}

MVector2DT<int> MXYPad::PaintXYPad(MDrawer& drawer, MColor colour, char colouredLines, char paintPoint) {
  const int n = GetCornerCount();
  // Fewer than three corners span no area. The check also guarantees that the search for the
  // largest weight below has elements to look at.
  if (!m_Value || !m_MaxValue || n < 3) return {0, 0};
  const MRectT<int> field = GetFieldRect();
  const MRectT<int> client = m_ClientRect;
  const int width = field.GetWidth(), height = field.GetHeight();
  const int alpha = colour.a;
  MStyle* style = GetStyleForWindow();
  MFont* font = style ? style->GetFont(m_ControlFont, this, GetControlState()) : nullptr;
  if (!font) font = drawer.GetFont(MStdFont::Normal);

  const MVector2DT<double> ratios = GetPointRatios();
  const MVector2DT<int> point(field.left + static_cast<int>(ratios.x * width),
                              field.top + static_cast<int>(ratios.y * height));

  // 1. Corners and their display weights, the strongest corner at 1.
  double weights[kMaxCorners];
  // Both arrays have room for kMaxCorners, the limit SetCornerCount clamps to, so n entries fit.
  // Raising the count by another route would break that.
  MVector2DT<double> positions[kMaxCorners];
  GetCornerWeights(n, ratios, weights, positions, m_CircleRatioPower.Get());
  // Dividing by the largest weight makes the strongest line fully visible however evenly the blend
  // is spread: 0.5, 0.25, 0.25, 0 become 1, 0.5, 0.5, 0. The threshold below avoids dividing by a
  // sum that is zero or nearly so.
  const double largest = *std::max_element(weights, weights + n);
  if (largest > static_cast<double>(1e-10f))
    for (int i = 0; i < n; ++i) weights[i] /= largest;

  // 2. Axes, grid and names.
  if (!HasPadFlag(kCircular)) {
    if (HasPadFlag(kArrowAxes)) {
      // Rectangle edges are inclusive, so equal left and right, or top and bottom, still give a
      // line one pixel thick. The vertical axis gets its arrow head at the top, the horizontal one
      // at the right.
      drawer.FillRectangle(MRectT<int>(field.left, field.top, field.left, field.bottom), colour, MColorOp::AlphaBlend);
      drawer.FillRectangle(MRectT<int>(field.left, field.bottom, field.right, field.bottom), colour, MColorOp::AlphaBlend);
      const int s = ScaleX(2);
      const MLineParams line{colour, 1, MColorOp::AlphaBlend};
      drawer.Line({field.left - s, field.top + s}, {field.left, field.top}, line);
      drawer.Line({field.left + s, field.top + s}, {field.left, field.top}, line);
      drawer.Line({field.right - s, field.bottom - s}, {field.right, field.bottom}, line);
      drawer.Line({field.right - s, field.bottom + s}, {field.right, field.bottom}, line);
    }
    PaintSubAxes(drawer, colour, field);
    if (HasPadFlag(kAxisNames) && font) {
      // The upward-reading name is rendered once and kept across paints. If the mask is still
      // empty afterwards, the blit below is skipped and the next paint tries again.
      if (!m_VerticalName.IsEmpty() && m_VerticalNameImage.IsEmpty())
        font->GetVerticalTextAlphaMask(m_VerticalName, m_VerticalNameImage, 1);
      MRectT<int> horizontalArea, verticalArea;
      if (HasPadFlag(kNamesInMargins)) {
        // The horizontal name starts at the field's left edge and the vertical one ends at its
        // bottom edge, so the bottom-left corner where the margins meet is not counted into the
        // width of one or the height of the other.
        horizontalArea = MRectT<int>(field.left, field.bottom, client.right, client.bottom);
        verticalArea = MRectT<int>(client.left, client.top, field.left, field.bottom);
      } else {
        // Without margins both names share the field, inset by two pixels to keep them off the
        // axes.
        horizontalArea = verticalArea = MRectT<int>(field.left + 2, field.top + 2, field.right - 2, field.bottom - 2);
      }
      if (!m_HorizontalName.IsEmpty())
        drawer.AlignedTextOut(*font, horizontalArea, m_HorizontalName, MSet<char>{1, 2, 4}, colour, MColorOp::AlphaBlend);
      if (!m_VerticalName.IsEmpty() && !m_VerticalNameImage.IsEmpty())
        drawer.AlignedBlt(verticalArea, m_VerticalNameImage,
                          MRectT<int>(0, 0, m_VerticalNameImage.GetWidth() - 1, m_VerticalNameImage.GetHeight() - 1),
                          MSet<unsigned char>{0, 3},
                          colour, MColorOp::AlphaBlend, MVector2DT<int>(-1, -1));
    }
  }

  // 3. The circle the corners lie on (an ellipse on a field that is not square).
  if (n != 4)
    drawer.Circle({(field.left + field.right) / 2, (field.top + field.bottom) / 2}, std::min(width, height) / 2,
                  WithAlpha(colour, 50 * (alpha + 1) / 256), MColorOp::AlphaBlend);

  // 4. Corners and the lines that show their weights.
  const int radius = ScaleX(6);
  for (int i = 0; i < n; ++i) {
    const MVector2DT<int> corner(static_cast<int>(std::rint(positions[i].x * width + field.left)),
                                 static_cast<int>(std::rint(positions[i].y * height + field.top)));
    MColor cornerColour = colouredLines ? m_CornerColors[i] : colour;
    // A corner colour with zero alpha stands for no colour of its own, so the pad's colour is used
    // instead.
    if (cornerColour.a == 0) cornerColour = colour;
    if (n != 4) drawer.FillCircle(corner, radius, cornerColour, MColorOp::AlphaBlend);
    if (weights[i] >= kVisibleWeight) {
      // The line's opacity is the corner's alpha times its weight: 200 at weight 0.5 gives 100. A
      // weight that passes the visibility test can still truncate to 0, as 255 * 0.001 does, which
      // is why the alpha is tested again before drawing.
      const int lineAlpha = static_cast<int>(std::min(255.0, std::max(0.0, cornerColour.a * weights[i])));
      if (lineAlpha > 0) drawer.Line(corner, point, MLineParams{WithAlpha(cornerColour, lineAlpha), 1, MColorOp::AlphaBlend});
    }
  }

  // 5. Corner labels in the field's corners.
  if (n == 4 && HasPadFlag(kCornerLabels)) {
    // The bits of the index pick the place: bit 0 means right and bit 1 means bottom, so 0 to 3
    // are top-left, top-right, bottom-left and bottom-right.
    for (int i = 0; i < 4; ++i) {
      MContent& label = *m_CornerLabels[i];
      int w = 0, h = 0;
      label.GetSize(drawer, w, h);
      // The 1 added here pairs with the 1 subtracted in the paint rectangle because edges are
      // inclusive: a label 30 wide against a right edge of 199 covers 170 to 199.
      const int left = (i & 1) ? field.right - w + 1 : field.left;
      const int top = (i & 2) ? field.bottom - h + 1 : field.top;
      label.Paint(drawer, MRectT<int>(left, top, left + w - 1, top + h - 1), nullptr, 255);
    }
  }

  // 6. The point.
  if (paintPoint) drawer.FillCircle(point, ScaleX(4), colour, MColorOp::AlphaBlend);

  // 7. The value text, on the half of the field away from the point.
  if (HasPadFlag(kValueText) && font) {
    Text text;
    if (HasPadFlag(kValueTextNames))
      text << m_HorizontalName << " = " << m_Value->GetText() << "\n" << m_VerticalName << " = " << m_MaxValue->GetText();
    else
      text << m_Value->GetText() << "\n" << m_MaxValue->GetText();
    const int textHeight = font->GetTextSize(text).y;
    const int middle = (field.top + field.bottom) / 2;
    const int gap = 4 * ScaleX(4);
    MRectT<int> area = field;
    MSet<char> flags{0};
    if (point.y < middle) {
      // Normally the text area starts a gap past the middle, but a short field must still leave
      // 1.25 text heights. On a field from 0 to 199 with text 30 high and a gap of 16, the smaller
      // of 115 and 162 is 115; on one from 0 to 59, the smaller of 45 and 22 is 22. The other
      // branch mirrors this upwards.
      area.top = std::min(middle + gap, field.bottom - 5 * textHeight / 4);
    } else {
      area.bottom = std::max(middle - gap, field.top + 5 * textHeight / 4);
      flags = MSet<char>{0, 2};
    }
    drawer.AlignedTextOut(*font, area, text, flags, WithAlpha(colour, 150 * (alpha + 1) / 256), MColorOp::AlphaBlend);
  }
  return point;
}

void MXYPad::Paint(MDrawer& drawer) { PaintXYPad(drawer, drawer.GetColor(MStdColor::Shape), 1, 1); }

void MXYPad::DeInitializeStyle() {
  MControlValue::DeInitializeStyle();
  m_VerticalNameImage.Clear();
}

// ---- Mouse and keys -----------------------------------------------------------------------------

void MXYPad::Drag(MVector2DT<int> position, uint8_t keyState) {
  const MRectT<int> field = GetFieldRect();
  // The differences run from the new position back to the previous one, so moving right gives a
  // negative dx and the subtraction below raises the ratio.
  double dx = m_DragReference.x - position.x, dy = m_DragReference.y - position.y;
  // The lower limit keeps small pads controllable: on a field 80 pixels wide, a move of 40 pixels
  // changes the ratio by 0.2 instead of 0.5.
  const double rangeX = std::max<double>(field.GetWidth(), kMinimalDragRange);
  const double rangeY = std::max<double>(field.GetHeight(), kMinimalDragRange);
  if (keyState & (E::kCommandKey | E::kMiddleButton)) {
    dx *= kFineDragFactor;
    dy *= kFineDragFactor;
  }
  // Each step starts from the current ratios and covers only the movement since the last one, so
  // pressing or releasing Command in mid-drag changes the speed without making the point jump.
  double x = m_Value->GetRatio(), y = m_MaxValue->GetRatio();
  if (!HasPadFlag(kKeepHorizontal)) x -= dx / rangeX;
  // For a pad that grows upwards the sign is turned: moving up 50 pixels gives dy = 50 and, over a
  // range of 200, adds 0.25.
  if (!HasPadFlag(kKeepVertical)) y -= (HasPadFlag(kVerticalUpwards) ? -dy : dy) / rangeY;
  if (HasPadFlag(kCircular)) {
    // The limit is applied to the unmirrored ratios here and to the mirrored ones when painting;
    // the disc is symmetric, so both agree.
    const MVector2DT<double> inside = IntoDisc({x, y});
    x = inside.x;
    y = inside.y;
  }
  SetRatio(x, 0);
  SetRatio(y, 1);
  if (position != m_DragReference) m_DragReference = position;
}

int MXYPad::Event(const MSystemEventParams& params) {
  // Every case below uses both values without further checks, so this test has to stay first.
  if (!m_Value || !m_MaxValue) return MControl::Event(params);
  // Event coordinates are made relative to the control, the system that GetFieldRect and
  // m_DragReference use.
  const MVector2DT<int> position = MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
  // Worked out for every kind of event, so Home, End and the wheel also act on the value whose
  // half contains the event's position.
  const char vertical = MeansVertical(position) ? 1 : 0;
  const bool textEntry = HasValueFlag(kTextEntry);
  const bool shift = (params.m_KeyState & E::kShiftKey) != 0;
  const bool command = (params.m_KeyState & E::kCommandKey) != 0;
  const bool alt = (params.m_KeyState & E::kOptionKey) != 0;
  switch (params.m_Kind) {
    case E::kButtonPress:
      // Clears keep flags left by an earlier press, so that Alt is judged afresh for the new drag.
      EndDrag();
      if (textEntry && shift) return 1;  // the text entry opens on the release
      m_PadFlags |= kDragging;
      m_DragReference = position;
      m_StartRatioX = m_Value->GetRatio();
      m_StartRatioY = m_MaxValue->GetRatio();
      // The value that is not meant is the one held still: Alt in the vertical half keeps the
      // horizontal value.
      if (alt) m_PadFlags |= vertical ? kKeepHorizontal : kKeepVertical;
      return 1;
    case E::kPointerMove:
      if (HasPadFlag(kDragging)) Drag(position, params.m_KeyState);
      return 1;
    case E::kButtonRelease: {
      if (!HasControlFlag(MControlFlag::kLeftPressed)) return 1;
      MWindowSystem* system = MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr;
      MControl* window = GetWindow();
      if (!MWindows::EnableTabletMode && !MWindows::ForceEnableTabletMode && params.m_NoCapture <= 0 && system &&
          window && window->HasControlFlag(MControlFlag::kSystemWindowCreated))
        system->SetWindowMouseCursorPos(*window, {params.m_X, params.m_Y});
      // A Shift press never set kDragging, so only that kind of press reaches the text entry.
      // Pressing Shift during a running drag just ends the drag on release.
      if (HasPadFlag(kDragging)) EndDrag();
      else if (textEntry && shift) ShowEditText(vertical);
      return 1;
    }
    case E::kLeftDoubleClick:
      // The clicks leading up to a double click may have started a drag, which must not go on
      // behind the text entry.
      EndDrag();
      if (!textEntry) return MControl::Event(params);
      ShowEditText(vertical);
      return 1;
    case E::kRightButtonDown:
    case E::kRightDoubleClick:
      return 1;
    case E::kRightButtonUp: {
      EndDrag();
      // Command inverts the setting: the reset happens when exactly one of the two is on.
      if (MWindows::RightClickDefault != command) {
        bool changed = false;
        // Without Alt both values are reset, with Alt only the one meant by the position.
        // SetDefault stands left of the || so that it runs whatever changed already holds.
        if (!alt || !vertical) changed = m_Value->SetDefault() || changed;
        if (!alt || vertical) changed = m_MaxValue->SetDefault() || changed;
        (void)changed;
        // Runs after both values are set, so change handlers see the final pair and not a
        // half-reset one.
        ExecuteOnChangeImmediately();
        Actualise();
      }
      return 1;
    }
    case E::kWheel: {
      if (params.m_KeyState & (E::kCommandKey | E::kOptionKey | E::kShiftKey)) return MControl::Event(params);
      const int delta = params.m_WheelDelta;
      // Division truncates, so a movement smaller than one notch would be lost; the next line
      // turns it into one step in its direction. Two notches give 2, half a notch gives 1, and a
      // delta of 0 stays 0.
      int steps = delta / E::kWheelNotch;
      if (std::abs(delta) < E::kWheelNotch) steps = (delta > 0) - (delta < 0);
      IncreaseMouseWheel(4 * steps, vertical);
      return 1;
    }
    case E::kKeyDown: {
      const int step = command ? 1 : 10;
      switch (params.m_KeyCode) {
        case kKeyHome:
        case kKeyEnd:
          SetRatio(params.m_KeyCode == kKeyHome ? 0.0 : 1.0, vertical);
          return 1;
        case kKeyBackspace:
        case kKeyEscape:
          // Outside a drag there are no start ratios worth restoring, so the base control gets the
          // key.
          if (!HasPadFlag(kDragging)) return MControl::Event(params);
          // Both ratios are written before a single notification follows. The drag reference stays
          // at the last pointer position, so the next move adds only its own step to the restored
          // ratios.
          m_Value->SetRatio(m_StartRatioX);
          m_MaxValue->SetRatio(m_StartRatioY);
          ExecuteOnChangeImmediately();
          Actualise();
          return 1;
        // Arrows name their axis themselves, so unlike Home and End they ignore where the pointer
        // is.
        case kKeyLeft: Increase(-step, 0); return 1;
        case kKeyRight: Increase(step, 0); return 1;
        case kKeyUp: Increase(step, 1); return 1;
        case kKeyDown: Increase(-step, 1); return 1;
        default: return MControl::Event(params);
      }
    }
    // Releases are claimed for the same keys as presses, so the base control does not see a
    // release whose press was handled here. For Escape and Backspace this depends on whether the
    // drag is still running at the release.
    case E::kKeyUp:
      switch (params.m_KeyCode) {
        case kKeyHome:
        case kKeyEnd:
        case kKeyLeft:
        case kKeyRight:
        case kKeyUp:
        case kKeyDown:
          return 1;
        case kKeyBackspace:
        case kKeyEscape:
          if (HasPadFlag(kDragging)) return 1;
          return MControl::Event(params);
        default:
          return MControl::Event(params);
      }
    case E::kFocusLost:
      // Ends the drag without restoring anything: the values stay where the last move left them.
      EndDrag();
      return MControl::Event(params);
    default:
      return MControl::Event(params);
  }
}

int MXYPad::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  (void)position, (void)cursor;
  MWindowSystem* system = MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr;
  MControl* window = GetWindow();
  // No event is passed in here, so the Shift state is asked from the window system, which requires
  // both the system and a created window.
  if (HasValueFlag(kTextEntry) && system && window && window->HasControlFlag(MControlFlag::kSystemWindowCreated) &&
      (system->GetButtons() & E::kShiftKey))
    return MStdCursor::Link;
  return HasPadFlag(kDragging) ? MStdCursor::Hollow : MStdCursor::Move;
}

// ---- Help ---------------------------------------------------------------------------------------

void MXYPad::GetHelpInfo(MXmlItem& item) {
  MControlValue::GetHelpInfo(item);
  item.SetAttribute(MStringAndHashT<24>(HelpInfoControlAttribute),
                    MVariant(Text("XY pad lets you edit 2 values at once using the 2 dimensions of the screen.")));
  const Text halves(
      "If the mouse cursor is in the lower/right half of the XY pad, only X value will be edited. If it is in the "
      "upper/left half, only Y value will be edited.");
  // Holds halves by reference, which is fine while it is called only inside this function. The
  // lines passed in end with a space so that the shared sentence joins on cleanly.
  const auto withHalves = [&halves](const char* line) {
    Text text(line);
    text << halves;
    return text;
  };
  AddHelpLine(item, Text("<control>Click and drag using the left mouse button</control> to change the values."));
  AddHelpLine(item, withHalves("<control>Hold Alt and click and drag using the left mouse button</control> to change "
                               "only one of the values. "));
  AddHelpLine(item, Text("<control>Hold Ctrl and click and drag using the left mouse button</control>, or use "
                         "<control>arrow keys</control> or <control>mouse wheel</control> to modify the values more "
                         "precisely."));
  AddHelpLine(item, Text("<control>Click using the right mouse button</control> the select the default values."));
  AddHelpLine(item, withHalves("<control>Hold Alt and click using the right mouse button</control> the select the "
                               "default value for one of the coordinates. "));
  AddHelpLine(item, withHalves("<control>Home key</control> sets the minimal possible value, conversely <control>end "
                               "key</control> sets the maximal one. "));
  AddHelpLine(item, Text("<control>Esc or Backspace keys</control> restore the original value when either one is "
                         "pressed during dragging."));
  // The line is added only when text entry is allowed, matching the condition under which Event
  // opens it.
  if (HasValueFlag(kTextEntry))
    AddHelpLine(item, withHalves("<control>Shift + left mouse button</control> or <control>double-click using left "
                                 "mouse button</control> lets you edit the values as text. You can use the virtual "
                                 "keyboard or type on your computer keyboard. "));
}
