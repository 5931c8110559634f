/*
 * Stores a control's content and hands out copies of it, with m_ContentLock held for reading and
 * replacing; the constructors store it without calling InitContent.
 */
#include "gui/MControlContent.h"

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
  // Completes the stored content while the lock is still held, so GetContent cannot return it
  // half-finished.
  InitContent(m_Content);
}
