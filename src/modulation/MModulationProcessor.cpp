#include "modulation/MModulationProcessor.h"

void MModulationProcessor::Store(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    if (m_Enabled) item.SetAttribute("Enabled", MVariant(true));
    if (m_Circular) item.SetAttribute("Circular", MVariant(true));
    if (m_Domain != 0) item.SetAttribute("Domain", MVariant(int32_t(m_Domain)));
    if (m_Count != 0) item.SetAttribute("Count", MVariant(int32_t(m_Count)));
    return;
  }
  m_Enabled = item.HasAttribute("Enabled") && item.GetAttribute().GetInt32() != 0;
  m_Circular = item.HasAttribute("Circular") && item.GetAttribute().GetInt32() != 0;
  m_Domain = item.HasAttribute("Domain") ? item.GetAttribute().GetInt32() : 0;
  const int count = item.HasAttribute("Count") ? item.GetAttribute().GetInt32() : 0;
  m_Count = count < 0 ? 0 : (count > 4 ? 4 : count);
}
