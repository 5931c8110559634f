#pragma once
// MCurvatureIcons: the pictures of the 13 curve types that the envelope menus show beside
// the type names, one 48 x 48 coverage mask each, drawn at run time: a sample curve of the
// type from the lower left (3, 45) to the upper right (45, 3), stroked with
// MAlphaMask::LineF and marked with dots of radius 2 (MAlphaMask::FillCircle), both adding
// coverage, so crossing strokes darken instead of overwriting.
//
// The smooth types sample their curve at the 41 columns 4 .. 44 (s = (column - 3) / 42);
// "Stairs" and "Pulses" are fixed polylines. "Mode 1", "Mode 2", "Mode 3", "Double 1" and
// "Double 2" carry a dot where the curve crosses the middle column 24, "Free 1" one at its
// curvature handle (45, 37). "Smooth 1" and "Smooth 2" share one picture.
//
// Threads: [main-thread]; the masks belong to their owner (a menu draws its own set).
#include "dsp/MEnvelope.h"
#include "graphics/MAlphaMask.h"

class MCurvatureIcons {
 public:
  static constexpr int kSize = 48;
  static constexpr int kCount = MEnvelopeItemType::Count;

  // Thirteen empty masks; Create draws them.
  MCurvatureIcons() = default;
  MCurvatureIcons(const MCurvatureIcons&) = delete;
  MCurvatureIcons& operator=(const MCurvatureIcons&) = delete;

  // [main-thread] Draws every type's picture. Throws as MAlphaMask::Create.
  void Create();
  // [main-thread] mask becomes the 48 x 48 picture of the curve type (0 .. 12; another
  // value leaves it blank). Throws as MAlphaMask::Create.
  static void Draw(MAlphaMask& mask, int type);
  // The height 0 .. 1 at column (4 .. 44) of a sampled type's sample curve.
  static double SampleCurve(int type, int column);

  MAlphaMask& operator[](int type) { return m_Icons[type]; }

  MAlphaMask m_Icons[kCount];  // index: the curve type
};
