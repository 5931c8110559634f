/*
 * Reads three points from a skin element and draws a line from the centre towards a point between
 * the other two, chosen by the value's ratio. Loading makes the points relative to the control,
 * and painting scales them before any length is measured, so the needle's length is constant in
 * screen pixels.
 */
#include "editor/MNeedle.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "editor/MCustomControlWithFollow.h"
#include "graphics/MDrawer.h"
#include "gui/core/MControlFlags.h"
#include "io/MXmlItem.h"
#include "kernel/MStringScanner.h"
#include "params/MValue.h"

namespace {

MVector2DT<int> RequiredPair(MXmlItem& item, const char* name) {
  return MParseIntPair(item.GetExistingAttribute(MStringAndHashT<24>(MStringT<60>(name))).GetString());
}

double Length(double x, double y) { return std::sqrt(x * x + y * y); }

}  // namespace

MNeedle::MNeedle(MControl& parent, const MStringT<60>& name, MValue& value) : MControl(&parent, name), m_Value(&value) {
  m_ControlType = MControlType::NoBackground;
  SetControlFlag(MControlFlag::kStatic, true);
}

MNeedle::~MNeedle() = default;

void MNeedle::LoadCustomDefinition(MXmlItem& item, MBitmapRepository* repository) {
  (void)repository;
  m_Size = RequiredPair(item, "size");
  // A later change of m_Position does not recompute the stored points; they move along with the
  // control.
  const MVector2DT<int> position = m_Position;
  auto relative = [&](const char* name) {
    const MVector2DT<int> point = RequiredPair(item, name);
    // In 64 bits, kept within int: a skin may write any number.
    auto less = [](int a, int b) {
      return static_cast<int>(std::clamp<long long>(static_cast<long long>(a) - b, INT_MIN, INT_MAX));
    };
    return MVector2DT<int>(less(point.x, position.x), less(point.y, position.y));
  };
  m_Center = relative("center");
  m_Minimum = relative("min");
  m_Maximum = relative("max");
  m_Color = MColor(0, 0, 0, 255);
  if (item.HasAttribute(MStringAndHashT<24>(MStringT<60>("color")))) m_Color.ParseString(item.GetAttribute().GetString());
  m_LineWidth = item.HasAttribute(MStringAndHashT<24>(MStringT<60>("linewidth"))) ? item.GetAttribute().GetInt32() : 4;
  m_DisabledAlpha = static_cast<uint8_t>(MLoadDisabledAlpha(item));
}

bool MNeedle::PaintBackground(MDrawer& drawer) {
  // Without a value the needle rests on the minimum point.
  const double v = m_Value ? m_Value->GetRatio() : 0.0;
  const double sx = m_Scale[0], sy = m_Scale[1];
  const MVector2DT<double> c(m_Center.x * sx, m_Center.y * sy);
  const double ox = m_Minimum.x * sx - c.x, oy = m_Minimum.y * sy - c.y;
  const double mx = m_Maximum.x * sx - c.x, my = m_Maximum.y * sy - c.y;
  const double rx = v * mx + (1 - v) * ox, ry = v * my + (1 - v) * oy;
  // Only the minimum point sets the length; the maximum's distance merely affects the direction.
  // With minimum (-30, 0), maximum (0, -30) and v 0.5, the direction (-15, -15) is 21.2 long and
  // is stretched by 1.41 to 30. The 1e-10 floor prevents a division by zero.
  const double stretch = Length(ox, oy) / std::max(Length(rx, ry), 1e-10);
  const MVector2DT<double> tip(c.x + rx * stretch, c.y + ry * stretch);
  MLineParams line;
  line.m_Color = m_Color;
  if (!IsEnabled()) line.m_Color.a = static_cast<uint8_t>(((m_Color.a + 1) * m_DisabledAlpha) >> 8);
  line.m_Width = std::max(1, MSkinRound(static_cast<double>(m_LineWidth) * sx));
  line.m_Op = MColorOp::AlphaBlend;
  drawer.LineF(c, tip, line);
  return false;
}
