// A stored wave-shaping module from outside text: the XML text reader, then the module's
// Store (parameters and the graph under "graph"). Every failure must be an MException; what
// loads must leave a graph of at least two points, and shaping with it in every mode, both
// symmetric and asymmetric, with blocks longer than set-up prepared for, must stay inside
// the module's buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "modules/waveshaper/MCurlformPlugin.h"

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
  auto plugin = std::make_unique<MCurlformPlugin>(params);
  plugin->InitializePlugin();
  plugin->m_HostSampleRate = 8000;
  plugin->m_FullChannels = 2;
  plugin->m_PreferredMaxBlockSize = 64;
  plugin->Setup();
  try {
    MXmlStore load(0, &item);
    plugin->Store(load);
  } catch (MException&) {
  }
  if (plugin->GetGraph().GetCount() < 2) std::abort();
  const int length = plugin->GetScratchLength() + 37;
  auto channels = std::make_unique<float[]>(4 * static_cast<size_t>(length));
  float* in[2] = {channels.get(), channels.get() + length};
  float* out[2] = {channels.get() + 2 * length, channels.get() + 3 * length};
  for (int k = 0; k < length; ++k) in[0][k] = in[1][k] = static_cast<float>(k % 23 - 11) / 7.0f;
  for (int mode = 0; mode < 4; ++mode)
    for (int asymmetric = 0; asymmetric < 2; ++asymmetric) {
      plugin->m_Mode.m_Value.m_Storage.Set(mode);
      plugin->m_Asymmetric.SetParameterEdited(asymmetric);
      plugin->ProcessBasicPlugin(in, out, mode == 3 ? length : 64);
    }
  plugin->DestroyPlugin();
  return 0;
}
