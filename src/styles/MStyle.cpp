/*
 * Gives styles an inherited resource folder and a throwing Duplicate, and the plain style its
 * whole-control rectangles and library ownership.
 */
#include "styles/MStyle.h"

#include "gui/core/MControl.h"
#include "io/MResourceLibrary.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "styles/MPlainStyle.h"

MStringT<60> MStyle::GetResourcePath() {
  if (!m_ResourcePath.IsEmpty()) return m_ResourcePath;
  return MModule::GetDataPath_Global(MStringT<60>("MStyles"));
}

MStyle* MStyle::Duplicate() { throw MException(MStringT<60>(), MStringT<60>("Service \"Clone style\" is not implemented."), 1); }

void MPlainClientArea(MControl& control, MRectT<int>& active, MRectT<int>& client) {
  const MVector2DT<int> size = control.GetEffectiveSize();
  // A 100 by 20 control gives 0, 0, 99, 19.
  client = MRectT<int>(0, 0, size.x - 1, size.y - 1);
  active = client;
}

void MPlainStyle::SetResourceLibrary(MResourceLibrary& library) {
  // Without this return, the delete would free the very library being stored.
  if (&library == m_ResourceLibrary) return;
  delete m_ResourceLibrary;
  m_ResourceLibrary = &library;
}
