// Macro-control value texts from outside text: the expression template and its inverse
// (stored settings), the bank names (stored settings) and typed text (the user, the host).
// The first byte chooses the value mode (low nibble), Banks mode (bit 4) and cycling
// (bit 5); the rest is split at line feeds into template, inverse, typed text and bank
// names. Every ratio must give a text and every text a ratio in every value mode; a
// template fault shows as its message. Nothing may crash, hang or read outside the input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "io/MBuffer.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MMultiParameter.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"

namespace {

class Module : public MAudioPlugin {
 public:
  Module() : MAudioPlugin(MPluginCreateParams{nullptr, "Texts", ""}), m_Gain(MTypeStorage<double, double>(0.5), 0.0, 1.0) {
    m_Gain.SetD(this, "Gain", "", "");
    m_Features.m_MultiParameterCount = 2;
    InitializePlugin();
    m_SampleRate = 44100;
  }
  MParameterDoubleT<MValuePercents, double> m_Gain;
};

MStringT<60> Line(const uint8_t*& data, const uint8_t* end) {
  const uint8_t* start = data;
  while (data < end && *data != '\n') ++data;
  MStringT<60> text;
  MBuffer bytes;
  bytes.Attach(const_cast<uint8_t*>(start), static_cast<long long>(data - start));
  text.SetUTF8(bytes);
  if (data < end) ++data;
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Module* module = [] {
    auto* m = new Module();
    auto* item = new MAudioPlugin::MMultiParameterItem(m);
    item->m_ParameterName = MStringT<60>("Gain");
    item->UpdateParameterAssociation();
    m->m_MultiParameters[0]->AddItem(item);
    return m;
  }();
  if (size == 0) return 0;
  MAudioPlugin::MMultiParameter& macro = *module->m_MultiParameters[0];
  const uint8_t* end = data + size;
  const uint8_t flags = *data++;
  macro.m_ValueMode = (flags & 15) % MMultiParameterValueMode::Count;
  macro.m_Mode = flags & 16 ? MMultiParameterMode::Banks : MMultiParameterMode::Normal;
  macro.m_CyclicMode = (flags & 32) != 0;
  macro.m_VMExpression = Line(data, end);
  macro.m_VMExpressionToValue = Line(data, end);
  const MStringT<60> typed = Line(data, end);
  macro.m_BankCount = 0;
  macro.m_BankName.Clear();
  while (data < end && macro.m_BankCount < 8) {
    macro.m_BankName.Add(Line(data, end));
    ++macro.m_BankCount;
  }
  macro.UpdateBankNames();
  for (double r : {0.0, 1.0 / 3, 0.5, 0.999, 1.0, -0.5, 1.5, 1e300, std::nan("")}) (void)macro.GetRatioText(r);
  const double ratio = macro.ParseRatioText(typed);
  // The bank forms of names and numbers stay within 0..1 (a single bank included).
  const int mode = macro.m_ValueMode;
  if (macro.m_Mode == MMultiParameterMode::Banks && (mode == 3 || mode == 4 || mode == 7 || mode == 8) &&
      !(ratio >= 0.0 && ratio <= 1.0))
    std::abort();
  macro.m_Parameter.m_Value.SetText_(typed);
  const double v = macro.m_Parameter.GetEdited();
  if (!(v >= 0.0 && v <= 1.0)) std::abort();
  MEventProcessor::Global.ExecuteEvents();
  return 0;
}
