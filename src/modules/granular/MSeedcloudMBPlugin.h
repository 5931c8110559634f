#pragma once
// The granular module's twins:
//   MSeedcloudPluginBasic   the module hosted inside another plug-in (a catalogue slot or a
//                           band of the multiband twin): the engine's band-instance flag set
//   MSeedcloudMBPlugin      the multiband twin "MSeedcloudMB" (legacy "MMultiBandSeedcloud",
//                           category "Time"): six bands of MSeedcloudPluginBasic on the
//                           multiband host, 4 LFOs, 64 macro controls, and the host's dry/wet
//                           also scaling its input and output gain
//
// Threads: as the module and the multiband host.
#include "modules/granular/MSeedcloudPlugin.h"
#include "plugin/MAudioPluginMB.h"

class MSeedcloudPluginBasic : public MSeedcloudPlugin {
 public:
  explicit MSeedcloudPluginBasic(MPluginCreateParams& params);
  ~MSeedcloudPluginBasic() override;
};

class MSeedcloudMBPlugin : public MAudioPluginMB {
 public:
  static constexpr const char* kLegacyIdentity = "MMultiBandSeedcloud";
  explicit MSeedcloudMBPlugin(MPluginCreateParams& params);
  ~MSeedcloudMBPlugin() override;
};

// The catalogue's factory of the multiband twin (MSeedcloudFactories.cpp): a new twin owned
// by the caller; a construction that throws frees the object.
MAudioPlugin& MSeedcloudMBPluginInterface(MPluginCreateParams& params);
