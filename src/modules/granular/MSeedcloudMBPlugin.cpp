#include "modules/granular/MSeedcloudMBPlugin.h"

MSeedcloudPluginBasic::MSeedcloudPluginBasic(MPluginCreateParams& params) : MSeedcloudPlugin(params) {
  m_Features.m_BandInstance = true;
}

MSeedcloudPluginBasic::~MSeedcloudPluginBasic() = default;

MSeedcloudMBPlugin::MSeedcloudMBPlugin(MPluginCreateParams& params) : MAudioPluginMB(params) {
  // The identity comes first: a band knows it is one by its parent's identity.
  InitializePluginID(MStringT<60>(MSeedcloudPlugin::kMultiBandIdentity), MStringT<60>(MSeedcloudPlugin::kCategory));
  CreateBandPlugins<MSeedcloudPluginBasic>(6, 0);
  m_Features.m_LFOCount = 4;
  m_Features.m_MultiParameterCountOverride = 64;
  // The host's dry/wet also scales its input and output gain; a stored setting without the
  // keys reads them as on.
  m_MBFeatures |= kMBDryWetAffectsInputGainDefault | kMBDryWetAffectsOutputGainDefault;
  m_MBDryWetAffectsInputGain = true;
  m_MBDryWetAffectsOutputGain = true;
  m_OutputGainVersion = 1;
  SetLegacyID(MStringT<60>(kLegacyIdentity));
}

MSeedcloudMBPlugin::~MSeedcloudMBPlugin() = default;
