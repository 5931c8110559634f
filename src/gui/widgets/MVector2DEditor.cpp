/*
 * Keeps a direction in m_Storage and lets a definition, a saved state or the mouse change it.
 * SetVector serves the first two and Event the mouse; both pass the input through Normalised
 * before Store writes it. Paint and Event share GetCentre and the same kYUp flip, so the drawn
 * line points where the mouse was. Only the mouse path runs ExecuteOnChange, so loading stays
 * silent.
 */
#include "gui/widgets/MVector2DEditor.h"

#include <algorithm>
#include <cmath>

#include "graphics/MDrawer.h"
#include "gui/core/MHelpLines.h"
#include "gui/core/MSystemEventParams.h"
#include "io/MXmlItem.h"
#include "kernel/MStringScanner.h"
#include "styles/MStyle.h"

namespace {

using E = MSystemEventParams;

MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(MStringT<60>(name)); }

MVector2DT<double> Normalised(MVector2DT<double> vector) {
  const double length = std::sqrt(vector.x * vector.x + vector.y * vector.y);
  // Without this test a zero vector would divide 0 by 0 and store NaN. Any other input keeps its
  // direction: (3, 4) has length 5 and becomes (0.6, 0.8).
  if (length == 0) return {0.0, 0.0};
  return {vector.x / length, vector.y / length};
}

}  // namespace

MVector2DEditor::MVector2DEditor(MControl& parent, const MStringT<60>& id, const Storage& storage)
    : MControl(parent, id), m_Storage(storage) {
  // The copy re-points an own number at the editor's own; an unset own storage starts at
  // (0, 0), the direction-less vector, rather than at whatever the caller left in it.
  if (m_Storage.IsOwnNumber() && !storage.IsChanged()) *m_Storage.GetPointer() = MVector2DT<double>(0.0, 0.0);
  SetControlFlag(MControlFlag::kTabStop, true);
  m_ControlType = MControlType::Display;
  m_LayoutRatio = {0, 0};
}

// The length is not checked here, so callers must normalise first. The write goes through the
// storage's pointer, so a borrowed vector changes in the owner's variable at once.
void MVector2DEditor::Store(MVector2DT<double> vector) {
  *m_Storage.GetPointer() = vector;
  m_Storage.SetChanged(true);
}

void MVector2DEditor::SetVector(MVector2DT<double> vector) {
  // Set before the early return, so that giving the value already held, such as (0, 0) to a fresh
  // editor, still marks the storage as set.
  m_Storage.SetChanged(true);
  const MVector2DT<double> current = GetVector();
  if (std::fabs(vector.x - current.x) < 1e-10 && std::fabs(vector.y - current.y) < 1e-10) return;
  Store(Normalised(vector));
  Invalidate();
}

void MVector2DEditor::LoadDefinition(MXmlItem& item) {
  MControl::LoadDefinition(item);
  const MAttribute* attribute = item.FindAttribute(Key("value"));
  if (!attribute) return;
  const MStringT<60> text = attribute->m_Value.GetString();
  // Both start at 0 so that a number the text lacks counts as 0.
  double x = 0, y = 0;
  MStringScanner comma(MStringT<60>("{0},{1}"), text);
  // A text such as "1;0" does not get the comma pattern to its second placeholder, so it is
  // scanned again with the semicolon. "3,4" is taken here and ends up stored as (0.6, 0.8).
  if (comma.GetPlaceholdersReached() >= 2) {
    comma.arg(x).arg(y);
  } else {
    MStringScanner semicolon(MStringT<60>("{0};{1}"), text);
    semicolon.arg(x).arg(y);
  }
  SetVector({x, y});
}

void MVector2DEditor::GetMinimalClientAreaSize(int& width, int& height) {
  MStyle* style = GetStyleForWindow();
  // Without a style the 64 is used unscaled.
  width = style ? style->ConvertStandardX(64) : 64;
  height = style ? style->ConvertStandardY(64) : 64;
}

MVector2DT<int> MVector2DEditor::GetCentre() const {
  return {(m_ClientRect.left + m_ClientRect.right) / 2, (m_ClientRect.top + m_ClientRect.bottom) / 2};
}

int MVector2DEditor::GetRadius() const {
  // The right and bottom edges belong to the client area, hence the + 1: edges 0 and 63 give a
  // width of 64 and a radius of 32.
  const int width = m_ClientRect.right - m_ClientRect.left + 1;
  const int height = m_ClientRect.bottom - m_ClientRect.top + 1;
  return std::min(width, height) / 2;
}

void MVector2DEditor::Paint(MDrawer& drawer) {
  const MColor shape = drawer.GetColor(MStdColor::Shape);
  MColor faint = shape;
  // Scales the alpha by about 120/256 in integers: 255 gives 120 and 0 stays 0, so the result
  // always fits in 8 bits.
  faint.a = static_cast<uint8_t>(((shape.a + 1) * 120) >> 8);
  const MVector2DT<int> centre = GetCentre();
  const int radius = GetRadius();
  drawer.FillCircle(centre, 3, faint, MColorOp::AlphaBlend);
  drawer.Circle(centre, radius, faint, MColorOp::AlphaBlend);
  const MVector2DT<double> vector = GetVector();
  // Must flip in the same case as dy in Event. With kYUp, centre (50, 50) and radius 40, the
  // vector (0, 1) ends at (50, 10), above the centre. The zero vector leaves the line's two ends
  // on the centre.
  const double y = (m_VectorFlags & kYUp) ? -vector.y : vector.y;
  MLineParams line;
  line.m_Color = shape;
  line.m_Width = 1;
  line.m_Op = MColorOp::AlphaBlend;
  drawer.Line(centre,
              {static_cast<int>(centre.x + vector.x * radius), static_cast<int>(centre.y + y * radius)}, line);
}

void MVector2DEditor::GetHelpInfo(MXmlItem& item) {
  MControl::GetHelpInfo(item);
  item.SetAttribute(HelpInfoControlName, MVariant(MStringT<60>("Vector editor")));
  item.SetAttribute(HelpInfoControlAttribute,
                    MVariant(MStringT<60>("Vector editor is a simple control used to specify a 2D vector.")));
  MAddHelpLine(item, "<control>Click and drag using the left mouse button</control> to set the vector direction.");
}

int MVector2DEditor::Event(const MSystemEventParams& params) {
  if (params.m_Kind != E::kButtonPress && params.m_Kind != E::kPointerMove) return MControl::Event(params);
  Invalidate();
  if (!HasControlFlag(MControlFlag::kLeftPressed)) return 1;
  // Brings the mouse position into the control's own coordinates, the ones GetCentre uses.
  const MVector2DT<int> local = MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
  const MVector2DT<int> centre = GetCentre();
  const double dx = local.x - centre.x;
  // With the centre at y 31 and the mouse at y 11, dy is 20 under kYUp and -20 otherwise.
  const double dy = (m_VectorFlags & kYUp) ? centre.y - local.y : local.y - centre.y;
  // Goes to Store and not SetVector, so there is no comparison with the current value: each event
  // handled while the button is held notifies, even if the direction stays the same.
  Store(Normalised({dx, dy}));
  Invalidate();
  ExecuteOnChange();
  return 1;
}

bool MVector2DEditor::SaveState(MXmlItem& item) {
  MControl::SaveState(item);
  const MVector2DT<double> vector = GetVector();
  item.SetAttribute(Key("x"), MVariant(vector.x));
  item.SetAttribute(Key("y"), MVariant(vector.y));
  return true;
}

void MVector2DEditor::LoadState(MXmlItem& item) {
  MControl::LoadState(item);
  // Starting from the current vector lets a missing attribute keep its component, but the pair is
  // then normalised together: (0.6, 0.8) with only x = 0 loaded becomes (0, 0.8) and is stored as
  // (0, 1).
  MVector2DT<double> vector = GetVector();
  if (const MAttribute* x = item.FindAttribute(Key("x"))) vector.x = x->m_Value.GetDouble();
  if (const MAttribute* y = item.FindAttribute(Key("y"))) vector.y = y->m_Value.GetDouble();
  SetVector(vector);
}
