#include "styles/MCursor.h"

#include "graphics/MBitmap.h"

MCursor::~MCursor() {
  Clear();
  delete m_Image;
}

void MCursor::Clear() {
  for (int i = 0; i < MTagSet<8>::GetSlotCount(); ++i)
    if (m_Tags.GetSlot(i).m_Tag != -1) m_Tags.Remove(m_Tags.GetSlot(i).m_Tag);
}

void MCursor::SetImage(MBitmap* image, MVector2DT<int16_t> hotSpot) {
  Clear();
  if (image != m_Image) delete m_Image;
  m_Image = image;
  m_HotSpot = hotSpot;
}

MCursor& MCursor::GetPlain(int kind) {
  static MCursor cursors[17];
  return cursors[kind >= 0 && kind < 16 ? kind : 16];
}
