/*
 * Sets the twin up entirely in its constructor: identity first, then the six bands, the feature
 * counts and the legacy ID.
 */
#include "modules/freqshift/MHertzslideMBPlugin.h"

MHertzslideMBPlugin::MHertzslideMBPlugin(MPluginCreateParams& params) : MAudioPluginMB(params) {
  InitializePluginID(MStringT<60>(kIdentity), MStringT<60>("Modulation"));
  CreateBandPlugins<MHertzslidePluginBasic>(6, 0);
  m_Features.m_LFOCount = 4;
  m_Features.m_MIDIControllerCount = 32;
  m_Features.m_MultiParameterCountOverride = 64;
  SetLegacyID(MStringT<60>(kLegacyIdentity));
}

MHertzslideMBPlugin::~MHertzslideMBPlugin() = default;
