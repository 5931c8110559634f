// A stand-in product for the integration tests: the same adapters and exports as
// libGlarvex.so, with a product whose first parameter changes the sound (an output level),
// so automation and state can be seen in rendered audio. The real product's parameters are
// macro controls that drive nothing until its modules exist. This unit's CreatePlugin takes the
// place of the product's own: the linker then never pulls the product's factory object out
// of the framework library.
#include "params/MParameterGain.h"
#include "plugin/MAudioPlugin.h"

namespace {

class TestProduct : public MAudioPlugin {
 public:
  explicit TestProduct(MPluginCreateParams& params) : MAudioPlugin(params) {
    InitializePluginID(MStringT<60>("Glarvex Test"), MStringT<60>());
    m_Gain.SetD(this, "Output gain", "Gain", "");
    // Stepped: a host change applies at once instead of as an automation ramp, so a render
    // shows exactly where the host put it.
    m_Gain.SetFlag(MParameter::kDiscrete, true);
  }
  void InitializePluginFeatures() override {
    MAudioPlugin::InitializePluginFeatures();
    m_Features.m_MinChannels = 1;
    m_Features.m_MaxChannels = 2;
  }
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override {
    // The level is the parameter's processing ratio, constant over each sub-block: the
    // engine's gain stage would ramp in from the previous value instead.
    const float level = static_cast<float>(m_Gain.GetParameterProcessing());
    for (int c = 0; c < m_MainChannels; ++c)
      for (int i = 0; i < n; ++i) outputs[c][i] = inputs ? inputs[c][i] * level : 0.0f;
  }

 private:
  MParameterGain m_Gain;
};

}  // namespace

MAudioPlugin* MAudioPlugin::CreatePlugin(MPluginCreateParams& params) { return new TestProduct(params); }
