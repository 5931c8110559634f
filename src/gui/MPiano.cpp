/*
 * Keeps one selected key within range; a pick passes through the same setter first, so listeners
 * get the clamped key, even when nothing changed.
 */
#include "gui/MPiano.h"

MPiano::MPiano(MControl& parent, const MStringT<60>& name, MPianoScrollMode::Enum scrollMode)
    : MControl(parent, name), m_ScrollMode(scrollMode) {}

void MPiano::SetSelected(int key) {
  if (key < 0) key = 0;
  if (key > kKeyCount - 1) key = kKeyCount - 1;
  if (key == m_Selected) return;
  m_Selected = key;
  Invalidate();
}

void MPiano::PickKey(int key) {
  SetSelected(key);
  m_OnChange.ExecuteImmediately(MOnNotifyParams{nullptr, static_cast<MControl*>(this), m_Selected});
}
