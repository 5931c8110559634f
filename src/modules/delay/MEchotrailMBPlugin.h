#pragma once
// MEchotrailMBPlugin: the delay's multiband twin "MEchotrailMB" (legacy "MMultiBandEchotrail",
// category "Delay"): six bands of MEchotrailPluginBasic on the multiband host, each a whole
// delay with its own taps and voices. The twin offers "Wet" and a separate "Dry" in place of
// "Dry/Wet", no "Temporary gain" and no oversampling parameters.
//
// Threads: as the module and the multiband host.
#include "modules/delay/MEchotrailPlugin.h"
#include "plugin/MAudioPluginMB.h"

class MEchotrailMBPlugin : public MAudioPluginMB {
 public:
  static constexpr const char* kIdentity = "MEchotrailMB";
  static constexpr const char* kLegacyIdentity = "MMultiBandEchotrail";
  explicit MEchotrailMBPlugin(MPluginCreateParams& params);
  ~MEchotrailMBPlugin() override;
};

// The catalogue's factory of the twin: a new twin owned by the caller; a construction that
// throws frees the object.
MAudioPlugin& MEchotrailMBPluginInterface(MPluginCreateParams& params);
