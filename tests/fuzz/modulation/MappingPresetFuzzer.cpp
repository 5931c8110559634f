// Mapping lists from presets and state chunks, and mapping expressions typed or stored as
// text. The first byte chooses what the rest is:
//   odd   an expression text (UTF-8), compiled as a mapping item's expression and
//         evaluated at a few x, with every reference value set;
//   even  an XML text, loaded as a preset of a macro control's mapping list (targets, base,
//         maximum, depth, curves, expressions, bank values), then mapped, saved and loaded
//         again.
// Every failure must be an MException (the preset load absorbs its own); nothing may crash,
// hang or read outside the input, and every mapped value stays within 0..1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "io/MBuffer.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "modulation/MMultiParameter.h"
#include "params/MValueGain.h"
#include "platform/appkit/Alert.h"
#include "plugin/MAudioPlugin.h"

namespace {

int QuietAlert(const char*, const char*, int) { return 0; }

class Module : public MAudioPlugin {
 public:
  Module()
      : MAudioPlugin(MPluginCreateParams{nullptr, "Mapping", ""}),
        m_Gain(MTypeStorage<double, double>(0.5), 0.0, 1.0),
        m_Mix(MTypeStorage<double, double>(0.25), 0.0, 1.0) {
    m_Gain.SetD(this, "Gain", "", "");
    m_Mix.SetD(this, "Mix", "", "");
    m_Features.m_MultiParameterCount = 3;
    InitializePlugin();
  }
  MParameterDoubleT<MValuePercents, double> m_Gain;
  MParameterDoubleT<MValuePercents, double> m_Mix;
};

void CheckRange(double y) {
  if (!(y >= 0.0 && y <= 1.0)) std::abort();
}

void Expression(const char* text, int length) {
  MStringT<60> formula;
  MBuffer bytes;
  bytes.Attach(const_cast<char*>(text), length);
  formula.SetUTF8(bytes);
  MAudioPlugin::MParameterAccess::MParameterExpression expression(formula);
  if (!expression.IsCompiled()) {
    if (expression.m_Variables.GetCount() != 0 || expression.m_References.GetCount() != 0) std::abort();
    return;
  }
  if (expression.m_Variables.GetCount() != expression.m_References.GetCount() + 1) std::abort();
  for (int i = 0; i < expression.m_References.GetCount(); ++i) expression.m_References[i].m_Value = 0.25 * i;
  for (double x : {0.0, 0.5, 1.0}) expression.Evaluate(x);
  expression.Parse(formula);
}

void Preset(const uint8_t* data, size_t size) {
  static Module* module = new Module();
  MMemoryStream input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  MXmlItem item;
  try {
    item.LoadXML(input);
  } catch (MException&) {
    return;
  }
  MAudioPlugin::MMultiParameter& macro = *module->m_MultiParameters[0];
  macro.m_Mode = data[0] & 2 ? MMultiParameterMode::Banks : MMultiParameterMode::Normal;
  macro.LoadPreset(item, nullptr);
  for (int i = 0; i < macro.GetCount(); ++i) {
    MAudioPlugin::MMultiParameterItem& mapped = macro.GetItem(i);
    mapped.ManageDependency(1, 1);
    mapped.ManageDependency(1, 0);
    const MAudioPlugin::MParameterAccess& range = i > 0 && mapped.m_UseFirstRange ? macro.GetItem(0) : mapped;
    for (double x : {0.0, 0.3, 1.0, 0.1}) CheckRange(mapped.MapMacroValue(x, range));
  }
  for (double x : {0.9, 0.0}) {
    macro.m_Parameter.SetParameterEdited(x);
    macro.m_Parameter.SetParameterProcessing(x);
  }
  try {
    MXmlItem saved(MStringT<60>("Preset"));
    MXmlStore save(MXmlStore::kSave, &saved);
    macro.StoreParameterList(save);
    MXmlStore load(0, &saved);
    macro.StoreParameterList(load);
  } catch (MException&) {
  }
  macro.SetUndefined();
  module->m_SharedProcessing->m_ReplacementLog = MStringT<60>();
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (PlatformSetAlertHook(&QuietAlert), true);
  (void)quiet;
  if (size == 0) return 0;
  if (data[0] & 1) Expression(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
  else Preset(data + 1, size - 1);
  return 0;
}
