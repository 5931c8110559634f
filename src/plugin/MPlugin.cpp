#include "plugin/MPlugin.h"

#include <memory>

#include "params/MParameter.h"

MPlugin::MPlugin(const MPluginCreateParams& params) : m_CreateParams(params) {
  m_ProcessingLock.reset(new MLock());
  m_BusyLock.reset(new MLock());
  InitializePluginID(params.m_Identity, MStringT<60>());
  m_SecondID = params.m_Identity2;
}

MPlugin::~MPlugin() {
  m_BusyLock.reset();
  m_ProcessingLock.reset();
}

void MPlugin::DestroyPlugin() { m_Parameters.Clear(0, 1); }

void MPlugin::Store(MXmlStore& store) {
  store.StoreNewParameterIDs();
  for (int i = 0; i < m_Parameters.GetCount(); ++i) {
    MParameterWithGUI& parameter = *m_Parameters[i];
    if (parameter.HasFlag(MParameter::kStored)) parameter.Store(store, 0);
  }
}

bool MPlugin::StoreGroup(MParameterWithGUI& group, MXmlStore& store) {
  store.StoreNewParameterIDs();
  int position = -1;
  for (int i = 0; i < m_Parameters.GetCount(); ++i) {
    if (m_Parameters[i] == &group) {
      position = i;
      break;
    }
  }
  if (position < 0) return false;
  const bool ownFlags = group.HasFlag(MParameter::kAlwaysWritten);
  group.Store(store, ownFlags ? 1 : 0);
  for (int i = position + 1; i < m_Parameters.GetCount(); ++i) {
    MParameterWithGUI& parameter = *m_Parameters[i];
    if (parameter.HasGuiFlag(MParameterWithGUI::kGuiSectionStart)) {
      const int type = parameter.GetParameterType();
      if (type == 8) break;
      if (type == 7 && !(parameter.GetGroupFlags() & MParameterWithGUI::kGroupNested)) break;
    }
    parameter.Store(store, ownFlags && parameter.HasFlag(MParameter::kAlwaysWritten) ? 1 : 0);
  }
  return true;
}

void MPlugin::SetAnyChangeNotifyToAll(char on) {
  for (int i = 0; i < m_Parameters.GetCount(); ++i) m_Parameters[i]->SetFlag(MParameter::kAnyChangeNotification, on != 0);
}

bool MPlugin::IsMKolvrane() const { return m_CreateParams.m_Identity.SearchT(MStringT<60>("MKolvrane"), 0) >= 0; }

void MPlugin::InitializePluginID(MStringT<60> identity, MStringT<60> second) {
  m_PluginID = identity;
  m_NameShort = identity;
  m_NameLong = identity;
  m_NameVisual = identity;
  m_NameModule = identity;
  m_SecondID = second;
}
