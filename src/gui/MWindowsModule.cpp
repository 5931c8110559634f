/*
 * Pairs a module's root control with a reference on the GUI root, released only after that
 * control's deletion.
 */
#include "gui/MWindowsModule.h"

#include "gui/MControl.h"
#include "gui/MWindows.h"

MWindowsModule::MWindowsModule() : m_RootControl(new MControl()) {
  m_RootControl->m_Flags.Set(MControlFlag::kModuleRoot, true);
  m_RootControl->m_Module = this;
  MWindows::AddReference();
}

MWindowsModule::~MWindowsModule() {
  delete m_RootControl;
  MWindows::ReleaseReference();
}
