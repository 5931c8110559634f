#pragma once
// MHertzslideMBPlugin: the frequency shifter's multiband twin "MHertzslideMB" (legacy
// "MMultiBandHertzslide", category "Modulation"): six bands of MHertzslidePluginBasic on the
// multiband host, with the settings every twin takes (4 LFOs, 32 MIDI controllers, 64
// macro controls).
//
// Threads: as the module and the multiband host.
#include "modules/freqshift/MHertzslidePlugin.h"
#include "plugin/MAudioPluginMB.h"

class MHertzslideMBPlugin : public MAudioPluginMB {
 public:
  static constexpr const char* kIdentity = "MHertzslideMB";
  static constexpr const char* kLegacyIdentity = "MMultiBandHertzslide";
  explicit MHertzslideMBPlugin(MPluginCreateParams& params);
  ~MHertzslideMBPlugin() override;
};

// The catalogue's factory of the twin (MHertzslideFactories.cpp): a new twin owned by the
// caller; a construction that throws frees the object.
MAudioPlugin& MHertzslideMBPluginInterface(MPluginCreateParams& params);
