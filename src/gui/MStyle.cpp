/*
 * Owns the style's resource library and supplies the frameless default for a control's rectangles.
 */
#include "gui/MStyle.h"

#include "gui/MControl.h"
#include "io/MResourceLibrary.h"

MStyle::~MStyle() { delete m_ResourceLibrary; }

void MStyle::SetResourceLibrary(MResourceLibrary& library) {
  // Without this return, passing the current library again would delete it and keep a dangling
  // pointer.
  if (&library == m_ResourceLibrary) return;
  delete m_ResourceLibrary;
  m_ResourceLibrary = &library;
}

void MStyle::SetupControlClientArea(MControl& control, MRectT<int>& active, MRectT<int>& client) {
  const MVector2DT<int> size = control.GetEffectiveSize();
  // The right and bottom edges are inclusive: a size of 100 x 20 gives 0, 0, 99, 19.
  client = MRectT<int>(0, 0, size.x - 1, size.y - 1);
  active = client;
}
