#pragma once
// MModulationProcessor: the modulation of one parameter (its sources, amounts and
// transformations). What is here so far: the settings the double parameters read when
// they apply modulation to their ratios.
class MModulationProcessor {
 public:
  MModulationProcessor() = default;
  MModulationProcessor(const MModulationProcessor&) = delete;
  MModulationProcessor& operator=(const MModulationProcessor&) = delete;
  virtual ~MModulationProcessor() = default;

  // Modulation applies at all.
  bool m_Enabled = false;
  // Modulation items in use, up to 4.
  int m_Count = 0;
  // The modulated ratio wraps into [0, 1) instead of being clamped.
  bool m_Circular = false;
  // 0: the ratio itself; 1: frequency on the 20 Hz to 20 kHz logarithmic scale.
  int m_Domain = 0;
};
