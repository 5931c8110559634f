#include "modulation/MLFOSettings.h"

MAudioPlugin::MLFOPitchSettings::~MLFOPitchSettings() {
  delete m_Detector;
  m_Detector = nullptr;
}
