#include "gui/MWindowsModule.h"

#include "gui/MControl.h"

MWindowsModule::MWindowsModule() : m_RootControl(new MControl()) {
  m_RootControl->m_Flags.Set(MControlFlag::kModuleRoot, true);
  m_RootControl->m_Module = this;
}

MWindowsModule::~MWindowsModule() { delete m_RootControl; }
