/*
 * Converts recolouring settings to XML attributes and back, and condenses them into a text key.
 * Store handles both directions field by field, so saving and loading use the same attribute names
 * and defaults. What counts as neutral is decided in one place, by Differs, which the writing of
 * numbers, HasEffect and GetID all rely on.
 */
#include "graphics/MColorizationSettings.h"

#include <cmath>

#include "io/MXmlStore.h"
#include "kernel/MKeywordTables.h"

namespace {
constexpr double kThreshold = 1e-10;
const MColor kDefaultColor(128, 0, 0, 255);

// The negated comparison makes NaN count as differing, since any comparison with NaN is false.
bool Differs(double value, double neutral) { return !(std::fabs(value - neutral) < kThreshold); }

MStringT<60> Decimal(double value, char decimals) {
  MStringT<60> text;
  text.InitializeFloat(value, decimals);
  return text;
}

MStringT<60> Integer(long long value) {
  MStringT<60> text;
  text.InitializeInt(value, 10, 0, ' ');
  return text;
}
}  // namespace

bool MColorizationSettings::HasNeutralAdjustments() const {
  return !Differs(m_Brightness, 0) && !Differs(m_Contrast, 1) && !Differs(m_Saturation, 0) && !Differs(m_Hue, 0);
}

// The default colour has alpha 255, so enabling alone is enough for an effect; with alpha 0 a
// contrast of 1.2 still gives one.
bool MColorizationSettings::HasEffect() const { return m_Enabled && (m_Color.a != 0 || !HasNeutralAdjustments()); }

void MColorizationSettings::Store(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  // Only a set flag is written, so a missing attribute has to load as false; any non-zero number
  // loads as true.
  auto flag = [&](const char* key, bool& field) {
    if (store.IsSaving()) {
      if (field) item.SetAttribute(MStringT<60>(key), MVariant(static_cast<int8_t>(1)));
    } else {
      MAttribute* attribute = item.FindAttribute(MStringT<60>(key));
      field = attribute && attribute->m_Value.GetInt8() != 0;
    }
  };
  // The neutral value serves both ways: a contrast of 1 is not written, and its missing attribute
  // reads back as 1.
  auto number = [&](const char* key, double& field, double neutral) {
    if (store.IsSaving()) {
      if (Differs(field, neutral)) item.SetAttribute(MStringT<60>(key), MVariant(field));
    } else {
      MAttribute* attribute = item.FindAttribute(MStringT<60>(key));
      field = attribute ? attribute->m_Value.GetDouble() : neutral;
    }
  };
  flag("ColorizeEnable", m_Enabled);
  if (store.IsSaving()) {
    if (m_Color != kDefaultColor) item.SetAttribute(MStringT<60>("Colorize"), MVariant(m_Color.GetString()));
  } else {
    // Assigned before the lookup so that an object loaded a second time does not keep its earlier
    // colour.
    m_Color = kDefaultColor;
    if (MAttribute* attribute = item.FindAttribute(MStringT<60>("Colorize"))) m_Color.ParseString(attribute->m_Value.GetString());
  }
  flag("ColorizeSaturation", m_ColorizeSaturation);
  flag("ColorizeBrightness", m_ColorizeBrightness);
  number("AdjustBrightness", m_Brightness, 0);
  number("AdjustContrast", m_Contrast, 1);
  number("AdjustSaturation", m_Saturation, 0);
  number("AdjustHue", m_Hue, 0);
  if (store.IsSaving()) {
    if (m_Algorithm != 0)
      item.SetAttribute(MStringT<60>("ColorizeAlgorithm"),
                        MVariant(MStringT<60>(MKeywords::MColorizationBrightnessAlgorithm::GetText(m_Algorithm))));
  } else {
    MAttribute* attribute = item.FindAttribute(MStringT<60>("ColorizeAlgorithm"));
    m_Algorithm = static_cast<MColorizationBrightnessAlgorithm::Enum>(
        attribute ? MKeywords::MColorizationBrightnessAlgorithm::ParseString(attribute->m_Value.GetString()) : 0);
  }
}

MStringT<60> MColorizationSettings::GetID() const {
  MStringT<60> id = m_Color.GetString();
  if (!m_Enabled) return id;
  // One adjustment off neutral writes all four, which keeps each at its place in the text.
  if (!HasNeutralAdjustments()) {
    for (double value : {m_Brightness, m_Contrast, m_Saturation, m_Hue}) id << Decimal(value, 4);
  }
  // Both flags are written as soon as one is set, so their order tells them apart: the default
  // colour gives "800000FF01" with brightness alone and "800000FF10" with saturation alone.
  if (m_ColorizeSaturation || m_ColorizeBrightness) {
    id << Integer(m_ColorizeSaturation ? 1 : 0);
    id << Integer(m_ColorizeBrightness ? 1 : 0);
  }
  if (m_Algorithm != 0) id << Integer(m_Algorithm);
  return id;
}
