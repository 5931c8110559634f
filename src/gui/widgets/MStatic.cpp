/*
 * Sets up statics and labels, and draws a colour swatch and a progress percentage. Statics and
 * labels share SetupStatic and leave their painting to MControlContent. The colour box asks
 * HasSomethingToShow, under the content lock, both when it measures and when it paints, so the two
 * follow the same rule. The progress bar keeps its range and value as plain doubles and limits
 * them just when it makes its text. Both drawn controls dim their colour through ScaleAlpha.
 */
#include "gui/widgets/MStatic.h"

#include <cmath>
#include <cstdio>

#include "graphics/MDrawer.h"
#include "graphics/MDrawerUsingStyle.h"
#include "graphics/MFont.h"
#include "io/MXmlItem.h"
#include "platform/corefoundation/AbsoluteTime.h"
#include "styles/MStyle.h"

namespace {

MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(MStringT<60>(name)); }

// Called from the constructor bodies, after MControlContent is built, so these settings replace
// those of the base class. The alpha of 180 out of 255 paints the content at about 71 percent.
void SetupStatic(MControlContent& control) {
  control.SetControlFlag(MControlFlag::kTabStop, false);
  control.SetControlFlag(MControlFlag::kUpperCase, false);
  control.SetControlFlag(MControlFlag::kPassive, true);
  control.m_ControlType = MControlType::Static;
  control.m_ContentAlpha = 180;
}

// (alpha + 1) x scale >> 8: 255 keeps an alpha, 0 clears it.
uint8_t ScaleAlpha(int alpha, int scale) { return static_cast<uint8_t>(((alpha + 1) * scale) >> 8); }

}  // namespace

// ---- Static and label ----------------------------------------------------------------------

MStatic::MStatic(MControl& parent, const MStringT<60>& id, const MContent& content, char stretch)
    : MControlContent(parent, id, content) {
  SetupStatic(*this);
  if (!stretch) m_LayoutRatio.x = 0;
}

MLabel::MLabel(MControl& parent, const MStringT<60>& id, const MContent& content, char)
    : MControlContent(parent, id, content) {
  SetupStatic(*this);
  m_LayoutPlacement = 1;
  m_LayoutRatio = MVector2DT<int32_t>(0, 0);
}

void MLabel::GetMinimalClientAreaSize(int& width, int& height) {
  // The base class has to store its width first, as the gap is added to it; without a style there
  // is no gap.
  MControlContent::GetMinimalClientAreaSize(width, height);
  if (MStyle* style = GetStyleForWindow()) width += style->GetMetrics(MStyleMetrics::LabelSpace);
}

// ---- Colour box ----------------------------------------------------------------------------

MColorBox::MColorBox(MControl& parent, const MStringT<60>& id)
    : MControlContent(parent, id, MContent("", MContent::kValueOptions)) {
  // SetupStatic is not used here: the type differs, and the content alpha and the capitals flag
  // stay as the base class leaves them.
  SetControlFlag(MControlFlag::kTabStop, false);
  SetControlFlag(MControlFlag::kPassive, true);
  m_ControlType = MControlType::NoBackground;
}

// Takes no lock itself; the callers here hold m_ContentLock around it. Styled text or an image
// counts without a look at the plain text, while the text flag alone is not enough: the string
// must also have characters.
bool MColorBox::HasSomethingToShow(const MContent& content) {
  const MContentData* data = content.GetData();
  if (!data) return false;
  if (data->m_STML || (data->m_ContentFlags & MContentData::kHasImage)) return true;
  return (data->m_ContentFlags & MContentData::kHasText) && !data->m_Text.IsEmpty();
}

void MColorBox::GetMinimalClientAreaSize(int& width, int& height) {
  bool something;
  {
    // The lock covers just the test. The block ends before the base class's method is called, so
    // that method is not entered with this lock held.
    MLockerT<1> locker(m_ContentLock);
    something = HasSomethingToShow(m_Content);
  }
  if (something) {
    MControlContent::GetMinimalClientAreaSize(width, height);
  } else {
    width = height = 1;
  }
}

void MColorBox::Paint(MDrawer& drawer) {
  // The style's inversion of this painting is undone: a swatch shows its colour as it is.
  SetControlFlag(MControlFlag::kColorInversion, HasControlFlag(MControlFlag::kColorInversionSpare));
  // Alpha 0 is the mark for "not set", so such an m_Color gives the standard colour and not an
  // invisible swatch.
  const MColor chosen = m_Color.a != 0 ? m_Color : drawer.GetColor(m_StdColor);
  // The two scalings follow each other. A colour of alpha 255 with m_BoxAlpha 128 gives 128, and a
  // "shape" alpha of 180 then brings it to (129 * 180) >> 8 = 90.
  const int boxed = ScaleAlpha(chosen.a, m_BoxAlpha);
  MColor swatch = chosen;
  swatch.a = ScaleAlpha(boxed, drawer.GetColor(MStdColor::Shape).a);
  const MRectT<int> rect(m_ClientRect.left + m_Inset, m_ClientRect.top + m_Inset, m_ClientRect.right - m_Inset,
                         m_ClientRect.bottom - m_Inset);
  if (m_CornerRadius != 0)
    drawer.FillRoundRectangle(rect, m_CornerRadius, swatch, MColorOp::AlphaBlend);
  else
    drawer.FillRectangle(rect, swatch, MColorOp::AlphaBlend);
  bool something;
  {
    MLockerT<1> locker(m_ContentLock);
    something = HasSomethingToShow(m_Content);
  }
  // Painted after the swatch, so that the content lies on top of it.
  if (something) MControlContent::Paint(drawer);
}

int MColorBox::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  // This path does not touch *cursor; the standard cursor's number is the whole answer.
  if (m_Clickable) return MStdCursor::Link;
  return MControlContent::GetCursor(position, cursor);
}

// ---- Progress bar --------------------------------------------------------------------------

MProgressBar::MProgressBar(MControl& parent, const MStringT<60>& id, double minimum, double maximum, double value)
    : MControl(parent, id),
      m_Minimum(minimum),
      m_Maximum(maximum),
      m_Value(value),
      m_StartTime(static_cast<int64_t>(CFAbsoluteTimeGetCurrent() * 1000.0)) {
  m_ControlType = MControlType::ProgressBar;
  // A bar only shows progress: it keeps its height, takes no focus and never reacts to a
  // press or focus change.
  m_LayoutRatio.y = 0;
  m_Flags.Set(MControlFlag::kTabStop, false);
  m_Flags.Set(MControlFlag::kPassive, true);
}

void MProgressBar::LoadDefinition(MXmlItem& item) {
  MControl::LoadDefinition(item);
  // As no name is given to GetAttribute, each call depends on the HasAttribute before it. An
  // absent attribute keeps the constructor's value.
  if (item.HasAttribute(Key("min"))) m_Minimum = item.GetAttribute().GetDouble();
  if (item.HasAttribute(Key("max"))) m_Maximum = item.GetAttribute().GetDouble();
  if (item.HasAttribute(Key("value"))) m_Value = item.GetAttribute().GetDouble();
}

void MProgressBar::SetValue(double value) {
  m_Value = value;
  Invalidate();
}

// For a range 20 .. 70, x = 45 gives 25 / 50 = 0.5. A reversed range works too: from 100 down to
// 0, x = 25 gives -75 / -100 = 0.75. The width test prevents a division by zero and shows an empty
// range as complete.
double MProgressBar::GetRatio(double x) const {
  const double range = m_Maximum - m_Minimum;
  if (std::fabs(range) < 1e-10) return 1.0;
  return (x - m_Minimum) / range;
}

MStringT<60> MProgressBar::GetPercentText() const {
  const double range = m_Maximum - m_Minimum;
  // Halves go to the even neighbour: in a range 0 .. 8 the value 1 is 12.5 percent and gives 12,
  // the value 3 is 37.5 and gives 38.
  double percent = std::fabs(range) < 1e-10 ? 100.0 : std::nearbyint((m_Value - m_Minimum) * 100.0 / range);
  // A value far outside the range, or a range of infinities, would not convert to int.
  if (!std::isfinite(percent)) percent = 0;
  percent = std::fmin(std::fmax(percent, -2147483648.0), 2147483647.0);
  // The longest text, "-2147483648%", needs 13 bytes with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", static_cast<int>(percent));
  return MStringT<60>(text);
}

void MProgressBar::GetMinimalClientAreaSize(int& width, int& height) {
  width = height = 0;
  MStyle* style = GetStyleForWindow();
  MFont* font = style ? style->GetFont(m_ControlFont, this, GetControlState()) : nullptr;
  if (!font) return;
  // Measured with a fixed text and not the current one, so the minimal size stays the same while
  // the value changes.
  const MVector2DT<int> size = font->GetTextSize(MStringT<60>("100%"));
  width = size.x;
  height = size.y;
}

void MProgressBar::Paint(MDrawer& drawer) {
  MStyle* style = GetStyleForWindow();
  MFont* font = style ? style->GetFont(m_ControlFont, this, GetControlState()) : nullptr;
  // While painting there is a drawer to ask for a font when the style has none; with neither, no
  // text is drawn.
  if (!font) font = drawer.GetFont(m_ControlFont);
  if (!font) return;
  MColor color = drawer.GetColor(MStdColor::Shape);
  color.a = ScaleAlpha(color.a, drawer.GetMetrics(MStyleMetrics::UnitAlphaProgressBar));
  drawer.AlignedTextOut(*font, m_ClientRect, GetPercentText(), MSet<char>{0, 3, 4}, color, MColorOp::AlphaBlend);
}

void MProgressBar::GetHelpInfo(MXmlItem& item) {
  MControl::GetHelpInfo(item);
  item.SetAttribute(HelpInfoControlName, MVariant(MStringT<60>("Progress-bar")));
  item.SetAttribute(HelpInfoControlAttribute,
                    MVariant(MStringT<60>("Progress bar shows the state during a time-consuming operation. The "
                                          "operation is finished when the progress percentage reaches 100%.")));
}
