#pragma once
// A font of fixed metrics for painting tests and benchmarks: every character 7 pixels wide,
// lines 12 pixels high with an ascent of 9, and no glyphs drawn.
#include "graphics/MFont.h"

class FixedFont : public MFont {
 public:
  bool HasProcessor() const override { return true; }
  int GetCharacterWidth(MChar) const override { return 7; }
  int GetLineHeight() const override { return 12; }
  int GetAscent() const override { return 9; }
};
