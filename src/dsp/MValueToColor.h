#pragma once
// MValueToColor<N>: a colour map over levels 0 .. 1, N colours from the lowest level to the
// highest. The sonogram, the analyser's colour strips and the spectrum images of audio
// buffers all colour their levels through it, so one level gives one colour everywhere.
//
// Stored form: one attribute per colour, "Color0" .. "Color<N-1>", each the colour's text
// (eight hexadecimal digits RRGGBBAA). Stored texts are outside input: a missing attribute
// keeps its colour and any text parses (MColor::ParseString never fails).
//
// Threads: a plain value; the GUI thread that paints owns it, and the spectrum image tasks
// only read it while their owner waits for them.
#include <cmath>
#include <cstdint>

#include "graphics/MColor.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MStringAndHash.h"

template <int N>
class MValueToColor {
  static_assert(N >= 2, "a colour map blends between at least two colours");

 public:
  // The colour of a level: u = N x value within 0 .. N - 1, k = min(trunc(u), N - 2),
  // f = round((u - k) x 255) (a tie to even); colour k at f = 0, colour k + 1 at f = 255,
  // else each byte (c(k+1) f + c(k) (255 - f)) / 256. So with five colours every level from
  // 0.8 up is the last colour. A NaN level is level 0.
  MColor GetColor(double value) const {
    double u = value * N;
    if (!(u > 0)) u = 0;
    if (u > N - 1) u = N - 1;
    int k = static_cast<int>(u);
    if (k > N - 2) k = N - 2;
    // Adding and taking away 1.5 x 2^52 rounds to the nearest integer, a tie to even, as
    // nearbyint does in the default rounding mode, without a call per pixel.
    const int f = static_cast<int>(((u - k) * 255 + 6755399441055744.0) - 6755399441055744.0);
    if (f <= 0) return m_Colors[k];
    if (f >= 255) return m_Colors[k + 1];
    const MColor& low = m_Colors[k];
    const MColor& high = m_Colors[k + 1];
    auto mix = [f](int a, int b) { return static_cast<uint8_t>((b * f + a * (255 - f)) / 256); };
    return MColor(mix(low.r, high.r), mix(low.g, high.g), mix(low.b, high.b), mix(low.a, high.a));
  }

  // Saves the colours into the store's item, or loads those whose attribute exists. The
  // owner decides whether the item is written at all.
  void Store(MXmlStore& store) {
    MXmlItem& item = *store.m_Item;
    for (int i = 0; i < N; ++i) {
      const MStringAndHashT<24> key(MXmlStore::ElementKey(MStringT<60>("Color"), i));
      if (store.IsSaving()) {
        item.SetAttribute(key, MVariant(m_Colors[i].GetString()));
      } else if (MAttribute* attribute = item.FindAttribute(key)) {
        m_Colors[i].ParseString(attribute->m_Value.GetString());
      }
    }
  }

  bool operator==(const MValueToColor& other) const {
    for (int i = 0; i < N; ++i)
      if (m_Colors[i] != other.m_Colors[i]) return false;
    return true;
  }
  bool operator!=(const MValueToColor& other) const { return !(*this == other); }

  MColor m_Colors[N];
};
