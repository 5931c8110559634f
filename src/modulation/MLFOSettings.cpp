#include "modulation/MLFOSettings.h"

MAudioPlugin::MLFOPitchSettings::~MLFOPitchSettings() {
  // The slot frees the detector.
  m_Detector = nullptr;
}
