#include "product/MCustomPlugin.h"

MCustomPlugin::MCustomPlugin(MPluginCreateParams& params) : MAudioPlugin(params) {
  InitializePluginID(MStringT<60>(kIdentity), MStringT<60>());
}

MCustomPlugin::~MCustomPlugin() = default;

void MCustomPlugin::InitializePluginFeatures() {
  MAudioPlugin::InitializePluginFeatures();
  m_Features.m_MinChannels = 1;
  m_Features.m_MaxChannels = 2;
  m_Features.m_SurroundCapable = false;
}

void MCustomPlugin::ProcessBasicPlugin(float** inputs, float** outputs, int samples) {
  if (inputs) CopySourceToDestination(inputs, outputs, samples);
  else ZeroDestination(outputs, samples);
}
