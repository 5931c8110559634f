// A stored delay module from outside text: the XML text reader, then the module's Store
// (parameters, tempo syncs and the legacy mode attributes). Every failure must be an
// MException; what loads must render blocks through the own-voice road and an engine voice
// without leaving the module's lines and buffers.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "modules/delay/MEchotrailPlugin.h"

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
  auto plugin = std::make_unique<MEchotrailPlugin>(params);
  plugin->InitializePlugin();
  plugin->m_HostSampleRate = 8000;
  plugin->m_FullChannels = 2;
  plugin->m_ChannelMode = MChannelMode::kLeftRight;
  plugin->m_PreferredMaxBlockSize = 64;
  plugin->Setup();
  try {
    MXmlStore load(0, &item);
    plugin->Store(load);
  } catch (MException&) {
  }
  plugin->m_MIDIState.m_Tempo = 120;
  float channels[4][64] = {};
  float* in[2] = {channels[0], channels[1]};
  float* out[2] = {channels[2], channels[3]};
  try {
    plugin->AnyChangeNotify();
    MEchotrailPlugin::MVoice voice;
    voice.Setup(*plugin);
    MVoiceInfo info;
    for (int block = 0; block < 6; ++block) {
      for (int k = 0; k < 64; ++k) channels[0][k] = channels[1][k] = static_cast<float>((block * 64 + k) % 17) / 17.0f;
      plugin->ProcessBasicPlugin(in, out, 64);
      plugin->ProcessVoicesBefore(64);
      plugin->ProcessVoice(info, &voice, in, out, 64, 0);
    }
  } catch (MException&) {
    // A ring that cannot grow ("Out of memory.") is the only failure of the roads.
  }
  plugin->DestroyPlugin();
  plugin.reset();
  MEventProcessor::Global.ExecuteEvents();
  return 0;
}
