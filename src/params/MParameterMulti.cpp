#include "params/MParameterMulti.h"

bool MParameterMulti::SetParameterProcessing(double v) {
  m_Host->SetParameterProcessing(m_Index, v);
  return MParameter::SetParameterProcessing(v);
}

bool MParameterMulti::SetParameterEdited(double v) {
  const bool result = m_Host->SetParameterEdited(m_Index, v);
  MParameter::SetParameterEdited(v);
  return result;
}
