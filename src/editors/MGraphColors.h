#pragma once
// MGraphColors: where a filled graph takes its colours. A drawer filling the area under a
// curve asks for the curve colour at each point's relative position along the graph (0 at
// the first point, approaching 1 at the last) and for the colour of the base line.
//
// MGraphColorsConstant: one curve colour and one base colour, whatever the position.
// MGraphColorsValueToColorT<N>: N colours spread evenly along the graph, blended between
// neighbours, and a base colour.
//
// Threads: [main-thread]; a colour set belongs to the graph that paints with it.
#include <cmath>
#include <cstdint>

#include "graphics/MColor.h"

class MGraphColors {
 public:
  virtual ~MGraphColors() = default;
  // True when the area keeps the curve colour down to its base line.
  virtual bool IsConstant() const = 0;
  // The curve colour at a relative position along the graph.
  virtual MColor GetColor(float position) const = 0;
  // The colour of the base line.
  virtual MColor GetColorBase(float position) const = 0;
  // Scales the set's alphas by factor, each product kept within 0 to 255 and truncated
  // (each set says which alphas it scales).
  virtual void SetAlpha(float factor) = 0;

 protected:
  static void ScaleAlpha(MColor& colour, float factor) {
    const float alpha = static_cast<float>(colour.a) * factor;
    // A NaN factor fails both tests and clears the alpha rather than reaching the cast.
    colour.a = static_cast<uint8_t>(alpha > 0 ? (alpha >= 255 ? 255 : static_cast<int>(alpha)) : 0);
  }
};

class MGraphColorsConstant : public MGraphColors {
 public:
  MGraphColorsConstant(MColor colour, MColor base) : m_Color(colour), m_ColorBase(base) {}
  explicit MGraphColorsConstant(MColor colour) : m_Color(colour), m_ColorBase(colour) {}

  // Only when both colours are the same.
  bool IsConstant() const override { return m_Color == m_ColorBase; }
  MColor GetColor(float) const override { return m_Color; }
  MColor GetColorBase(float) const override { return m_ColorBase; }
  // Both colours.
  void SetAlpha(float factor) override {
    ScaleAlpha(m_Color, factor);
    ScaleAlpha(m_ColorBase, factor);
  }

  MColor m_Color, m_ColorBase;
};

template <int N>
class MGraphColorsValueToColorT : public MGraphColors {
  static_assert(N >= 2, "a colour scale blends between at least two colours");

 public:
  MGraphColorsValueToColorT() = default;

  // Always: the area keeps each column's curve colour.
  bool IsConstant() const override { return true; }
  // a = N x position within 0 to N - 1, colour i = min(trunc(a), N - 2) blended towards
  // colour i + 1 by f = round(255 (a - i)): f = 0 and 255 give the two colours exactly,
  // any other f each byte as (next f + this (255 - f)) >> 8.
  MColor GetColor(float position) const override {
    float a = static_cast<float>(N) * position;
    a = a > static_cast<float>(N - 1) ? static_cast<float>(N - 1) : a;
    a = a < 0 || a != a ? 0 : a;
    int i = static_cast<int>(a);
    i = i > N - 2 ? N - 2 : i;
    const int f = static_cast<int>(std::nearbyint(255.0f * (a - static_cast<float>(i))));
    if (f <= 0) return m_Colors[i];
    if (f >= 255) return m_Colors[i + 1];
    const MColor& from = m_Colors[i];
    const MColor& to = m_Colors[i + 1];
    auto mix = [f](uint8_t a0, uint8_t a1) { return static_cast<uint8_t>((a1 * f + a0 * (255 - f)) >> 8); };
    return MColor(mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b), mix(from.a, to.a));
  }
  MColor GetColorBase(float) const override { return m_ColorBase; }
  // The stops only: the base colour keeps its alpha.
  void SetAlpha(float factor) override {
    for (MColor& colour : m_Colors) ScaleAlpha(colour, factor);
  }

  MColor m_Colors[N];
  MColor m_ColorBase;
};
