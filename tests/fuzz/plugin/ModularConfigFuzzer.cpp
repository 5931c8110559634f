// Stored modular configurations from outside: the bytes are read as a settings tree (any
// form the tree reader knows) and loaded into the product's modular host through the state
// road; the host then processes a block and saves again. Nothing may crash, hang or write
// outside the grid, whatever the numbers in the tree say.
// One host lives for the whole run: before each input it loads the state it was made with,
// so an input starts from the same grid and costs its own loading.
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
#include "platform/appkit/Alert.h"
#include "plugin/MHivemeshPlugin.h"

namespace {

int QuietAlert(const char*, const char*, int) { return 0; }

MPluginCreateParams Params{nullptr, "MHivemesh", ""};

MHivemeshPlugin* TheHost = nullptr;
// The host's stored state right after it was made.
MXmlItem* TheDefaults = nullptr;

// At exit the host goes before the global pools its stored items live in: freed with the
// pools, the texts those items hold would count as leaked.
void DestroyHost() {
  if (!TheHost) return;
  TheHost->DestroyPlugin();
  delete TheHost;
  TheHost = nullptr;
  delete TheDefaults;
  TheDefaults = nullptr;
  MEventProcessor::Global.ExecuteEvents();
}

MHivemeshPlugin& Host() {
  if (!TheHost) {
    TheHost = new MHivemeshPlugin(Params, 6);
    TheHost->InitializePlugin();
    TheHost->m_HostSampleRate = 48000;
    TheHost->m_FullChannels = 2;
    TheHost->Setup();
    std::atexit(DestroyHost);
    MEventProcessor::Global.ExecuteEvents();
    MXmlStoreSave save("MHivemeshsettings");
    TheHost->PerformStoreAndUpdate(save, 0, 0);
    TheDefaults = new MXmlItem(save.GetRoot());
  }
  return *TheHost;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (PlatformSetAlertHook(&QuietAlert), true);
  (void)quiet;
  MHivemeshPlugin& host = Host();
  MXmlItem tree;
  if (!LoadOutsideTree(data, size, tree)) return 0;
  {
    MXmlItem defaults(*TheDefaults);
    MXmlStore reset(0, &defaults);
    host.PerformStoreAndUpdate(reset, 0, 1);
    MEventProcessor::Global.ExecuteEvents();
  }
  MXmlStore load(0, &tree);
  host.PerformStoreAndUpdate(load, 0, 1);
  MEventProcessor::Global.ExecuteEvents();

  std::vector<float> buffers(6 * 64, 0.25f);
  float* in[4] = {&buffers[0], &buffers[64], &buffers[128], &buffers[192]};
  float* out[2] = {&buffers[256], &buffers[320]};
  host.ProcessBasicPlugin(in, out, 64);

  MXmlStoreSave save("MHivemeshsettings");
  host.PerformStoreAndUpdate(save, 0, 0);
  return 0;
}
