/*
 * Pins the pointer to one spot for a drag, with m_Pinned pairing each hide with one unhide.
 */
#include "gui/windowsystem/MPointerPin.h"

#include "gui/windowsystem/MWindowSystemNative.h"

bool MPointerPin::Hold(MWindowSystemNative& system) {
  if (!m_Pinned) {
    m_Anchor = system.GlobalPointerLocation();
    m_Pinned = true;
    system.HideCursor();
  }
  if (system.GlobalPointerLocation() == m_Anchor) return false;
  if (!system.WarpPointer(m_Anchor)) return false;
  // Moves queued before the warp carry old places and would count as drag motion.
  system.DropPendingPointerMoves();
  return true;
}

void MPointerPin::Release(MWindowSystemNative& system) {
  if (!m_Pinned) return;
  m_Pinned = false;
  m_Anchor = {};
  system.UnhideCursor();
}
