// Stored states of the dynamics module from outside: the bytes are read as a settings tree
// (any form the tree reader knows) and loaded into the module through the state road, with
// its followers' settings, custom shapes, pre-processors, transformation curves, equaliser
// and meters; the module then processes a block with every follower on and saves again.
// Nothing may crash, hang or read outside its buffers, whatever the tree says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "OutsideTree.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "modules/dynamics/MSquashforgePlugin.h"
#include "platform/appkit/Alert.h"
#include "plugin/MMIDIState.h"

namespace {

int QuietAlert(const char*, const char*, int) { return 0; }

MModule* TheModule = nullptr;
MSquashforgePlugin* ThePlugin = nullptr;

// At exit the module goes before the global pools its stored items live in.
void Destroy() {
  if (!ThePlugin) return;
  ThePlugin->DestroyPlugin();
  delete ThePlugin;
  ThePlugin = nullptr;
  delete TheModule;
  TheModule = nullptr;
  MEventProcessor::Global.ExecuteEvents();
}

MSquashforgePlugin& Plugin() {
  if (!ThePlugin) {
    TheModule = new MModule();
    MPluginCreateParams params{TheModule, "MSquashforge", ""};
    ThePlugin = static_cast<MSquashforgePlugin*>(&MSquashforgePluginInterface(params));
    ThePlugin->InitializePlugin();
    ThePlugin->m_Switches.m_SleepOnSilence = 0;
    ThePlugin->m_HostSampleRate = 48000;
    ThePlugin->m_FullChannels = 2;
    ThePlugin->Setup();
    std::atexit(Destroy);
  }
  return *ThePlugin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (PlatformSetAlertHook(&QuietAlert), true);
  (void)quiet;
  MSquashforgePlugin& plugin = Plugin();
  MXmlItem tree;
  if (!LoadOutsideTree(data, size, tree)) return 0;
  MXmlStore load(0, &tree);
  plugin.PerformStoreAndUpdate(load, 0, 1);
  MEventProcessor::Global.ExecuteEvents();

  // Every follower takes part, whatever the state switched on.
  for (auto& follower : plugin.m_FollowerParameters) {
    follower.group.SetParameterEdited(1.0);
    follower.group.SetParameterProcessing(1.0);
  }
  std::vector<float> buffers(6 * 64);
  for (size_t i = 0; i < buffers.size(); ++i) buffers[i] = static_cast<float>((i % 17) * 0.05 - 0.4);
  float* in[4] = {&buffers[0], &buffers[64], &buffers[128], &buffers[192]};
  float* out[2] = {&buffers[256], &buffers[320]};
  MMIDIState transport;
  plugin.Full_Process(in, out, 64, transport);

  MXmlStoreSave save("MSquashforgesettings");
  plugin.PerformStoreAndUpdate(save, 0, 0);
  return 0;
}
