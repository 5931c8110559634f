#pragma once
// MColorizationSettings: how a skinned control recolours its images: a colour whose hue
// (and, with the flags, saturation and brightness) is given to every pixel, laid over it
// by the colour's alpha, then contrast, brightness, saturation and hue adjustments. The
// settings come from skin definitions (outside input: any attribute text reads without
// failing) and name the recoloured variants of images in the image cache.
//
// Threads: a plain value.
#include "graphics/MColor.h"
#include "kernel/MString.h"

class MXmlStore;

struct MColorizationSettings {
  bool m_Enabled = false;
  MColor m_Color{128, 0, 0, 255};
  double m_Brightness = 0;
  double m_Contrast = 1;
  double m_Saturation = 0;
  double m_Hue = 0;
  bool m_ColorizeSaturation = false;
  bool m_ColorizeBrightness = false;
  MColorizationBrightnessAlgorithm::Enum m_Algorithm = MColorizationBrightnessAlgorithm::FullBrightness;

  // Whether brightness, contrast, saturation and hue are all neutral (within 1e-10).
  bool HasNeutralAdjustments() const;
  // Enabled, and a colour of alpha above 0 or an adjustment that is not neutral.
  bool HasEffect() const;
  // Saves ("ColorizeEnable", "Colorize", "ColorizeSaturation", "ColorizeBrightness",
  // "AdjustBrightness", "AdjustContrast", "AdjustSaturation", "AdjustHue",
  // "ColorizeAlgorithm"; only values that differ from the defaults) or loads the settings
  // (a missing attribute gives the default; an unknown algorithm name gives 0).
  void Store(MXmlStore& store);
  // The colour's eight hexadecimal digits; when enabled followed by the four adjustments
  // with four decimals (unless neutral), the two flags (when either is set) and the
  // algorithm (when not 0), without separators.
  MStringT<60> GetID() const;
};
