#include "plugin/MPlugin.h"

#include "params/MParameter.h"

void MPlugin::Store(MXmlStore& store) {
  store.StoreNewParameterIDs();
  for (int i = 0; i < m_Parameters.GetCount(); ++i) {
    MParameterWithGUI& parameter = *m_Parameters[i];
    if (parameter.HasFlag(MParameter::kStored)) parameter.Store(store, 0);
  }
}

void MPlugin::SetAnyChangeNotifyToAll(char on) {
  for (int i = 0; i < m_Parameters.GetCount(); ++i) m_Parameters[i]->SetFlag(MParameter::kAnyChangeNotification, on != 0);
}
