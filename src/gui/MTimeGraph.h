#pragma once
// MMeters::MTimeGraph: the recent history of a meter source, one value per pixel column, as
// the meters' time-graph display shows it; stores its visibility, alpha and colour. The
// painting itself (its array graph in a graph editor) comes with the meters' GUI.
//
// Threads: [main-thread], as MMeterBase.
#include "graphics/MColor.h"
#include "gui/MMeterBase.h"

class MMeters::MTimeGraph : public MMeterBase {
 public:
  explicit MTimeGraph(const MStringT<60>& name = MStringT<60>()) : MMeterBase(name) {}

  // The source's history back to the rest value.
  void Reset() override;
  // Both directions: "Visible" (int8), "Alpha" (float) and, when the colour is adjustable,
  // "Color" (RRGGBBAA text); each written only when it differs from its default and read
  // as the default when missing.
  void Store(MXmlStore& store) override;
  // [main-thread] The source prepares width pixels of history.
  virtual void PreparePainting(int width);
  // [main-thread] The GUI timer's refresh; the history is read when painting.
  virtual void Update() {}
  // The visible flag, alpha and colour back to their defaults.
  void RestoreDefaults();

  MColor m_Color;
  MColor m_DefaultColor;
  bool m_ColorAdjustable = true;
  float m_Alpha = 0.5f;
  float m_DefaultAlpha = 0.5f;
  float m_FillAlpha = 0.5f;
  float m_LineAlpha = 1.0f;
  int32_t m_LineWidth = 1;
  int32_t m_MarkerSize = 0;
};
