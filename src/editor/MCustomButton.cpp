/*
 * Turns the press and release events of a knob control into queued clicks and derives the button's
 * height from its picture. LoadCustomDefinition lets the knob load first, because it measures a
 * picture that this loading puts in m_Image. Event hands a release to Click, which passes the
 * click on to the handlers' queue.
 */
#include "editor/MCustomButton.h"

#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"

MCustomButton::MCustomButton(MControl& parent, const MStringT<60>& name, MValue* value, char ownsValue)
    : MCustomKnob(parent, name, value, ownsValue) {
  m_SquareFrames = 0;
}

MCustomButton::~MCustomButton() = default;

void MCustomButton::LoadCustomDefinition(MXmlItem& element, MBitmapRepository* repository) {
  MCustomKnob::LoadCustomDefinition(element, repository);
  const int count = m_Image.GetCount();
  if (count == 0) return;
  const int h = m_Image.GetMember(count - 1)->m_Bitmap.m_Height;
  const MStringAndHashT<24> height(MStringT<60>("height"));
  const int given = element.HasAttribute(height) ? element.GetAttribute().GetInt32() : 0;
  // Without a height the picture counts as two frames stacked vertically: a picture 120 high gives
  // frames of 60.
  m_FrameHeight = given != 0 ? given : h / 2;
  m_Size.y = m_FrameHeight;
}

int MCustomButton::Event(const MSystemEventParams& params) {
  switch (params.m_Kind) {
    case MSystemEventParams::kButtonPress:
      return 1;
    case MSystemEventParams::kButtonRelease:
      // Subtracting m_TotalPosition makes the pointer position relative to the button.
      Click(MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition);
      return 1;
    default:
      return MControl::Event(params);
  }
}

int MCustomButton::GetCursor(MVector2DT<int> point, MCursor** cursor) {
  (void)point, (void)cursor;
  return MStdCursor::Link;
}

void MCustomButton::Click(MVector2DT<int> position) {
  MOnClickParams click;
  click.m_Sender = static_cast<MControl*>(this);
  click.m_Position = position;
  // Execute takes the event lock and stores nothing without handlers.
  m_OnClick.Execute(MEventProcessor::Global, click);
}
