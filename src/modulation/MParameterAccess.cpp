#include "modulation/MParameterAccess.h"

#include <algorithm>
#include <cmath>

#include "io/MXmlItem.h"
#include "params/MParameter.h"

// ---- Range modes ---------------------------------------------------------------------------------

double MRangeMode::GetValue(double v, double b, double m, double d, int mode, bool invert) {
  if (invert) v = -v;
  const double h = (v + 1.0) * 0.5;
  double y;
  switch (static_cast<unsigned>(mode)) {
    case kAroundBase:
      y = b + v * std::min({b, 1.0 - b, d * 0.5});
      break;
    case kAroundCentre: {
      const double c = std::max(d * 0.5, std::min(1.0 - d * 0.5, b));
      y = c + v * d * 0.5;
      break;
    }
    case kUpward:
      y = b + h * std::min(d, 1.0 - b);
      break;
    case kDownward:
      y = b - h * std::min(d, b);
      break;
    case kBaseToMax:
      y = b + h * (m - b);
      break;
    default:
      y = b;
      break;
  }
  y = std::min(y, 1.0);
  return std::max(y, 0.0);
}

// ---- Store helpers ---------------------------------------------------------------------------------

void MStoreAttribute(MXmlStore& store, const char* key, bool& value, bool fallback) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    if (value != fallback) store.m_Item->SetAttribute(name, MVariant(static_cast<int8_t>(value ? 1 : 0)));
    return;
  }
  value = store.m_Item->HasAttribute(name) ? store.m_Item->GetAttribute().GetInt32() != 0 : fallback;
}

void MStoreAttribute(MXmlStore& store, const char* key, int32_t& value, int32_t fallback) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    if (value != fallback) store.m_Item->SetAttribute(name, MVariant(value));
    return;
  }
  value = store.m_Item->HasAttribute(name) ? store.m_Item->GetAttribute().GetInt32() : fallback;
}

void MStoreAttribute(MXmlStore& store, const char* key, double& value, double fallback) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    if (std::fabs(value - fallback) >= 1e-10) store.m_Item->SetAttribute(name, MVariant(value));
    return;
  }
  value = store.m_Item->HasAttribute(name) ? store.m_Item->GetAttribute().GetDouble() : fallback;
}

void MStoreAttribute(MXmlStore& store, const char* key, MStringT<60>& value, char always) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    if (always || !value.IsEmpty()) store.m_Item->SetAttribute(name, MVariant(value));
    return;
  }
  value = store.m_Item->HasAttribute(name) ? store.m_Item->GetAttribute().GetString() : MStringT<60>();
}

void MStoreEnumName(MXmlStore& store, const char* key, int32_t& value, const char* const* names, int count,
                    int32_t fallbackOnMissing, int32_t fallbackOnUnknown) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    const int index = value >= 0 && value < count ? value : 0;
    store.m_Item->SetAttribute(name, MVariant(names[index]));
    return;
  }
  if (!store.m_Item->HasAttribute(name)) {
    value = fallbackOnMissing;
    return;
  }
  const MStringT<60> text = store.m_Item->GetAttribute().GetString();
  value = fallbackOnUnknown;
  if (text.IsEmpty()) return;
  for (int i = 0; i < count; ++i) {
    const MStringT<60> candidate(names[i]);
    if (candidate.GetLength() == text.GetLength() && MStringT<60>::CompareStrings(candidate, 0, text, 0, 2147483647) == 0) {
      value = i;
      return;
    }
  }
}

// ---- The mapping item ------------------------------------------------------------------------------

int MFindParameterByID(MAudioPlugin& plugin, const MStringT<60>& identifier) {
  for (int i = 0; i < plugin.GetRegistryCount(); ++i) {
    const MStringT<60> id = plugin.GetParameterID(i);
    if (id.GetLength() == identifier.GetLength() && MStringT<60>::CompareStringsCS(id, 0, identifier, 0, 2147483647) == 0)
      return i;
  }
  return -1;
}

MAudioPlugin::MParameterAccess::MParameterAccess(MAudioPlugin* plugin)
    : m_Plugin(plugin),
      m_Value(plugin, &m_ParameterIndex),
      m_MaxValue(plugin, &m_ParameterIndex),
      m_Range(MTypeStorage<double, double>(1.0), 0.0, 1.0) {
  m_Value.SetUp(MStringT<60>("Value"), 0.0);
  m_MaxValue.SetUp(MStringT<60>("MaxValue"), 1.0);
  m_Range.SetD(nullptr, "Range", "~", "");
}

void MAudioPlugin::MParameterAccess::Bind(MAudioPlugin* plugin) {
  m_Plugin = plugin;
  m_Value.m_Plugin = plugin;
  m_MaxValue.m_Plugin = plugin;
}

bool MAudioPlugin::MParameterAccess::UpdateParameterAssociation() {
  if (m_ParameterName.IsEmpty()) {
    m_ParameterEnabled = false;
    m_ParameterIndex = 0;
    return false;
  }
  m_ParameterIndex = m_Plugin ? MFindParameterByID(*m_Plugin, m_ParameterName) : -1;
  return true;
}

void MAudioPlugin::MParameterAccess::Store(MXmlStore& store, void*) {
  MStoreAttribute(store, "ParameterEnabled", m_ParameterEnabled, true);
  MStoreAttribute(store, "ParameterName", m_ParameterName, 1);
  if (!store.IsSaving() && !UpdateParameterAssociation()) return;
  MStoreAttribute(store, "Name", m_Name, 0);
  // Normalised values without transformation, loaded clamped into 0..1 (a missing key
  // gives the key's default, which differs from the constructed base value 0).
  m_Value.StoreValue(store, MStringT<60>("Value"), 0.5);
  m_MaxValue.StoreValue(store, MStringT<60>("MaxValue"), 1.0);
  m_Range.StoreValue(store, MStringT<60>("Range"), 1.0);
  // "FullRange" is written in any case; a missing key reads as mode 0.
  const MStringAndHashT<24> fullRange{MStringT<60>("FullRange")};
  if (store.IsSaving()) store.m_Item->SetAttribute(fullRange, MVariant(m_FullRange));
  else m_FullRange = store.m_Item->HasAttribute(fullRange) ? store.m_Item->GetAttribute().GetInt32() : 0;
  MStoreAttribute(store, "Invert", m_Invert, false);
  MStoreAttribute(store, "UseFirstRange", m_UseFirstRange, false);
  MStoreAttribute(store, "ParameterExpressionEnabled", m_ParameterExpressionEnabled, false);
  MStoreAttribute(store, "ParameterExpressionPostProcess", m_ParameterExpressionPostProcess, false);
  const MStringAndHashT<24> expression{MStringT<60>("ParameterExpression")};
  const MStringT<60> identity("x");
  if (store.IsSaving()) {
    if (MStringT<60>::CompareStrings(m_ParameterExpression, 0, identity, 0, 2147483647) != 0)
      store.m_Item->SetAttribute(expression, MVariant(m_ParameterExpression));
  } else {
    m_ParameterExpression = store.m_Item->HasAttribute(expression) ? store.m_Item->GetAttribute().GetString() : identity;
  }
  // "ShapeEnabled" stands with its curve: without a "Shape" item a load leaves the switch.
  if (store.IsSaving()) {
    MStoreAttribute(store, "ShapeEnabled", m_ShapeEnabled, false);
  } else if (store.m_Item->HasSubItem(MStringT<60>("Shape"))) {
    MStoreAttribute(store, "ShapeEnabled", m_ShapeEnabled, false);
  }
}

void MAudioPlugin::MParameterAccess::ManageDependency(int, char) {}

MParameter* MAudioPlugin::MParameterAccess::GetTarget() const {
  if (!m_Plugin || m_ParameterIndex < 0) return nullptr;
  MAutomaton* automaton = m_Plugin->GetAutomaton(m_ParameterIndex);
  return automaton ? automaton->m_Parameter : nullptr;
}

bool MAudioPlugin::MParameterAccess::HasValidTarget() const { return GetTarget() != nullptr; }

void MAudioPlugin::MParameterAccess::DriveTarget(double y) {
  MParameter* target = GetTarget();
  if (!target) return;
  if (target->SetParameterEdited(y)) target->SetParameterProcessing(y);
}

double MAudioPlugin::MParameterAccess::MapBipolar(double x, const MParameterAccess& range) {
  const double y = MRangeMode::GetValue(x, range.m_Value.GetEdited(), range.m_MaxValue.GetEdited(),
                                        range.m_Range.GetEdited(), range.m_FullRange, m_Invert);
  DriveTarget(y);
  return y;
}

void MAudioPlugin::MLFOParameter::Store(MXmlStore& store, MParameterAccessSetT<MLFOParameter>&) {
  MParameterAccess::Store(store, nullptr);
  MStoreAttribute(store, "ValueBackup", m_ValueBackup, -1.0);
}
