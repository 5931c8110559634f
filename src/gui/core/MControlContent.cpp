#include "gui/core/MControlContent.h"

#include <algorithm>
#include <optional>

#include "graphics/MDrawer.h"
#include "graphics/MDrawerUsingStyle.h"
#include "graphics/MFont.h"
#include "gui/core/MRenderer.h"
#include "styles/MStyle.h"

MControlMeasuringDrawer::MControlMeasuringDrawer(MControl& control) : m_Control(control) {
  MControl* window = control.GetWindow();
  m_Renderer = window ? window->m_Renderer : nullptr;
  if (m_Renderer) m_Lent = m_Renderer->GetControlDrawer(control);
  if (m_Lent) return;
  MDrawerUsingStyle<MDrawer>& own = m_Own.emplace();
  own.m_Control = &control;
  own.m_ControlState = control.GetControlState();
  own.m_Style = control.GetStyleForWindow();
  if (own.m_Style && control.HasControlFlag(MControlFlag::kTextShadow))
    own.m_TextShadowAlpha = own.m_Style->GetTextShadowAlpha(control);
}

MControlMeasuringDrawer::~MControlMeasuringDrawer() {
  if (m_Lent) m_Renderer->ReleaseControlDrawer(m_Control, *m_Lent);
}

MControlContent::MControlContent(MControl& parent, const MStringT<60>& id, const MContent& content)
    : MControl(parent, id), m_Content(content) {}

MControlContent::MControlContent(MControl* parent, const MStringT<60>& id, const MContent& content)
    : MControl(parent, id), m_Content(content) {}

MContent MControlContent::GetContent(MDrawer* drawer, const MVector2DT<int>& size) {
  (void)drawer, (void)size;
  MLockerT<1> locker(m_ContentLock);
  return m_Content;
}

void MControlContent::SetContent(const MContent& content) {
  SetContentUnsafe(content);
  Invalidate();
}

void MControlContent::SetContentUnsafe(const MContent& content) {
  MLockerT<1> locker(m_ContentLock);
  m_Content = content;
  InitContent(m_Content);
}

void MControlContent::SetCenteredLabel() {
  m_LayoutRatio.x = 100;
  m_LayoutPlacement = static_cast<MAlignment::Set>(MAlignment::ParseString(MStringT<60>("center,center")));
  m_Content.GetWritable().m_TextFlags = MSet<char>{0, 3, 4};
}

void MControlContent::SetVerticalText(MStringT<60> text, char rotateLeft) {
  MLockerT<1> locker(m_ContentLock);
  m_VerticalText = text;
  m_VerticalTextMask.Clear();
  m_RotateLeft = rotateLeft;
}

void MControlContent::PreparePainting() {
  MLockerT<1> locker(m_ContentLock);
  if (m_VerticalText.IsEmpty() || !m_VerticalTextMask.IsEmpty()) return;
  MStyle* style = GetStyleForWindow();
  MFont* font = style ? style->GetFont(m_ControlFont, this, GetControlState()) : nullptr;
  if (!font) return;
  font->GetVerticalTextAlphaMask(m_VerticalText, m_VerticalTextMask, m_RotateLeft);
  m_Content = MContent(m_VerticalTextMask, MStdColor::Shape);
}

void MControlContent::LoadDefinition(MXmlItem& item) {
  MControl::LoadDefinition(item);
  m_Content.LoadDefinition(item);
}

void MControlContent::DeInitializeStyle() {
  MControl::DeInitializeStyle();
  MLockerT<1> locker(m_ContentLock);
  m_VerticalTextMask.Clear();
}

void MControlContent::GetMinimalClientAreaSize(int& width, int& height) {
  MLockerT<1> locker(m_ContentLock);
  MControlMeasuringDrawer measure(*this);
  PreparePainting();
  MContent content = GetContent(nullptr, MVector2DT<int>());
  if (HasControlFlag(MControlFlag::kPlastic)) {
    width = content.GetMinimalWidth(measure.Get());
    height = content.GetMinimalHeight(measure.Get());
  } else {
    content.GetSize(measure.Get(), width, height);
  }
}

int MControlContent::GetPlasticClientSize(char vertical, int size) {
  MLockerT<1> locker(m_ContentLock);
  MControlMeasuringDrawer measure(*this);
  MContent content = GetContent(nullptr, MVector2DT<int>());
  return vertical ? content.GetWidth(measure.Get(), size) : content.GetHeight(measure.Get(), size);
}

MColor MControlContent::BrightenedShape(MColor shape) {
  const int brightest = std::max({shape.r, shape.g, shape.b});
  if (brightest == 0) return MColor(255, 255, 255, shape.a);
  if (brightest >= 128) return MColor(0, 0, 0, shape.a);
  auto stretch = [brightest](int component) { return static_cast<unsigned char>(component * 255 / brightest); };
  return MColor(stretch(shape.r), stretch(shape.g), stretch(shape.b), shape.a);
}

bool MControlContent::PaintBackground(MDrawer& drawer) {
  if (m_ControlType > MControlType::NoBackground) return MControl::PaintBackground(drawer);
  if (!HasControlFlag(MControlFlag::kColorInversion)) return true;
  const MVector2DT<int> size = GetEffectiveSize();
  drawer.FillRectangle(MRectT<int>(0, 0, size.x - 1, size.y - 1), BrightenedShape(drawer.GetColor(MStdColor::Shape)),
                       MColorOp::AlphaBlend);
  return true;
}

void MControlContent::Paint(MDrawer& drawer) {
  const MRectT<int> client = m_ClientRect;
  MClipRect clip(drawer, client, true);
  if (clip.IsEmpty()) return;
  MLockerT<1> locker(m_ContentLock);
  PreparePainting();
  MContent content = GetContent(&drawer, client.GetSize());
  content.Paint(drawer, client, nullptr, m_ContentAlpha);
}
