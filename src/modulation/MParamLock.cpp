/*
 * Carries the values of locked parameters over a load in two passes that share the items' value
 * part and a nesting counter, with MParamLockProcess tying the pair to a scope.
 */
#include "modulation/MParamLock.h"

#include <algorithm>

#include "io/MXmlItem.h"
#include "params/MParameter.h"

void MAudioPlugin::MParamLock::SetUndefined() {
  MParameterAccessSetT::SetUndefined();
  m_Enabled = false;
}

void MAudioPlugin::MParamLock::Store(MXmlStore& store) {
  MStoreAttribute(store, "Enabled", m_Enabled, false);
  StoreParameterList(store);
}

void MAudioPlugin::MParamLock::ProcessBefore() {
  // ProcessAfter tests this copy, because the load in between may change m_Enabled.
  m_Active = m_Enabled;
  if (!m_Active) return;
  if (m_NestingCount == 0) {
    MLockerT<1> locker(m_ListLock, true, 1);
    for (int i = 0; i < m_Items.GetCount(); ++i) {
      MParamLockParameter& item = *m_Items[i];
      MParameter* target = item.GetTarget();
      item.SetRangeQuietly(MParamLockParameter::kValuePart, target ? target->GetParameterEdited() : 0.0);
    }
  }
  ++m_NestingCount;
}

void MAudioPlugin::MParamLock::ProcessAfter() {
  if (!m_Active) return;
  // Two nested loads count 0, 1, 2 and back; the call that finds 1 is the outermost.
  if (m_NestingCount == 1) {
    MLockerT<1> locker(m_ListLock, true, 1);
    for (int i = 0; i < m_Items.GetCount(); ++i) {
      MParamLockParameter& item = *m_Items[i];
      // Disabled items were remembered too, but are not written back.
      if (item.m_ParameterEnabled) item.DriveTarget(item.GetRangeEdited(MParamLockParameter::kValuePart));
    }
  }
  --m_NestingCount;
}

// A plug-in that is its own root fills one slot, so its lock is entered once.
MParamLockProcess::MParamLockProcess(MAudioPlugin* plugin, MAudioPlugin* root) : m_Plugins{plugin, root != plugin ? root : nullptr} {
  for (MAudioPlugin* p : m_Plugins)
    if (p && p->m_ParamLock) p->m_ParamLock->ProcessBefore();
}

MParamLockProcess::~MParamLockProcess() {
  for (MAudioPlugin* p : m_Plugins)
    if (p && p->m_ParamLock) p->m_ParamLock->ProcessAfter();
}
