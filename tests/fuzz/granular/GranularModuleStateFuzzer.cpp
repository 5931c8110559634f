// A stored granular module from outside text: the XML text reader, then the module's
// Store (parameters, pitch sequencers, curves). Every failure must be an MException; what
// loads must render a few blocks through all four voice groups without leaving the
// module's buffers.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "modules/granular/MSeedcloudPlugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MMemoryStream input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  MXmlItem item;
  try {
    item.LoadXML(input);
  } catch (MException&) {
    return 0;
  }
  MPluginCreateParams params;
  params.m_Identity = "Glarvex";
  auto plugin = std::make_unique<MSeedcloudPlugin>(params);
  plugin->m_OutputRoutingOffered = true;
  plugin->m_OutputBusCount = 2;
  plugin->InitializePlugin();
  plugin->m_HostSampleRate = 8000;
  plugin->m_PreferredMaxBlockSize = 64;
  plugin->Setup();
  try {
    MXmlStore load(0, &item);
    plugin->Store(load);
  } catch (MException&) {
  }
  for (auto& group : plugin->voiceParameters) group.enable.m_Storage.Set(1);
  plugin->Setup();
  plugin->AnyChangeNotify();
  float channels[8][64] = {};
  float* in[4] = {channels[0], channels[1], channels[2], channels[3]};
  float* out[4] = {channels[4], channels[5], channels[6], channels[7]};
  for (int block = 0; block < 8; ++block) {
    for (int k = 0; k < 64; ++k) channels[0][k] = channels[1][k] = static_cast<float>((block * 64 + k) % 17) / 17.0f;
    plugin->ProcessBasicPlugin(in, out, 64);
  }
  plugin->DestroyPlugin();
  return 0;
}
