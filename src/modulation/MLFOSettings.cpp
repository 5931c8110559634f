#include "modulation/MLFOSettings.h"

namespace {

// Names line and shows parameter's value on it; a drag's change event becomes an edit of
// the parameter (to processing, the host and its controls).
void BindLine(MLineGraphHorizontaldBLR1& line, MParameterGainT<MValueGain>& parameter, const char* name) {
  line.m_Name = MStringT<60>(name);
  line.m_Value = &parameter.m_Value;
  line.m_OnChange.Add(static_cast<MParameter*>(&parameter), &MParameter::OnParameterChangeHandler);
}

}  // namespace

MAudioPlugin::MLFOFollowerSettings::MLFOFollowerSettings() {
  BindLine(m_LevelMinLine, m_LevelMin, "Level Min");
  BindLine(m_LevelMaxLine, m_LevelMax, "Level Max");
}

MAudioPlugin::MLFOEnvelopeSettings::MLFOEnvelopeSettings() {
  BindLine(m_ThresholdOnLine, m_ThresholdOn, "On");
  BindLine(m_ThresholdOffLine, m_ThresholdOff, "Off");
}

MAudioPlugin::MLFOPitchSettings::~MLFOPitchSettings() {
  // The slot frees the detector.
  m_Detector = nullptr;
}
