#pragma once
// MCustomPlugin: the product's only plug-in class, the object every host adapter gets from
// MAudioPlugin::CreatePlugin. It carries the product's identity ("Glarvex") and the engine
// with the product's channel range (one or two channels per bus). The modular host with the
// product's modules and its definition of the macro controls join it later; until then its
// chain is empty, so the signal passes unchanged, and hosts see the engine's default macro
// controls, which drive nothing.
//
// Threads: construction and InitializePlugin run on the adapter's creating thread before
// any audio; ProcessBasicPlugin on the audio thread inside the engine's processing lock.
#include "plugin/MAudioPlugin.h"

class MCustomPlugin : public MAudioPlugin {
 public:
  // The product's identities: the first "Glarvex", the second empty.
  static constexpr const char* kIdentity = "Glarvex";

  explicit MCustomPlugin(MPluginCreateParams& params);
  ~MCustomPlugin() override;

  // The engine's feature set-up, then the product's channel range of 1 to 2.
  void InitializePluginFeatures() override;
  // [audio-thread] The empty chain: every processed channel passes unchanged.
  void ProcessBasicPlugin(float** inputs, float** outputs, int samples) override;
};
