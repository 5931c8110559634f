#include "modules/delay/MEchotrailMBPlugin.h"

#include "modules/MModuleTwins.h"

MEchotrailMBPlugin::MEchotrailMBPlugin(MPluginCreateParams& params) : MAudioPluginMB(params) {
  MModuleMBTwinSettings settings;
  settings.identity = kIdentity;
  settings.category = "Delay";
  settings.legacy = kLegacyIdentity;
  MInitializeMBTwin<MEchotrailPluginBasic>(*this, settings);
  m_OutputGainVersion = 1;
  // A separate "Dry" beside "Wet", and the option the other twins with their own dry ask for.
  m_MBFeatures = static_cast<uint16_t>(m_MBFeatures | kDry | 0x1000u);
  m_Features.m_RegisterOversampling = false;
  m_Features.m_MIDIControllerCount = 32;
}

MEchotrailMBPlugin::~MEchotrailMBPlugin() = default;
