/*
 * Ties an image to what was made from it: replacing or destroying the image first empties the tag
 * slots. Lookups scan the slots in order, with tag -1 marking a free one, and the kind tells
 * whether the pointer field holds an object or a plain number.
 */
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
  // The image already held may be passed again, so it must survive to be stored below.
  if (image != m_Image) delete m_Image;
  m_Image = image;
  m_HotSpot = hotSpot;
}

bool MCursor::SetTagValue(int32_t tag, int64_t value) {
  MTagSet<8>::Slot* target = nullptr;
  for (int i = 0; i < MTagSet<8>::GetSlotCount() && !target; ++i)
    if (m_Tags.GetSlot(i).m_Tag == tag) target = &m_Tags.GetSlot(i);
  if (!target) {
    for (int i = 0; i < MTagSet<8>::GetSlotCount() && !target; ++i)
      if (m_Tags.GetSlot(i).m_Tag == -1) target = &m_Tags.GetSlot(i);
    if (!target) return false;
  } else if (target->m_Kind != kValueKind) {
    m_Tags.Remove(tag);  // an object under the tag goes first
  }
  target->m_Tag = tag;
  target->m_Kind = kValueKind;
  target->m_Object = reinterpret_cast<MTaggedObject*>(static_cast<intptr_t>(value));
  return true;
}

bool MCursor::GetTagValue(int32_t tag, int64_t& value) const {
  for (int i = 0; i < MTagSet<8>::GetSlotCount(); ++i) {
    const MTagSet<8>::Slot& slot = m_Tags.GetSlot(i);
    if (slot.m_Tag == tag && slot.m_Kind == kValueKind) {
      value = static_cast<int64_t>(reinterpret_cast<intptr_t>(slot.m_Object));
      return true;
    }
  }
  return false;
}

MCursor& MCursor::GetPlain(int kind) {
  static MCursor cursors[17];
  // Kind 15 gets its own cursor, while 16 and -1 both land on the shared index 16.
  return cursors[kind >= 0 && kind < 16 ? kind : 16];
}
