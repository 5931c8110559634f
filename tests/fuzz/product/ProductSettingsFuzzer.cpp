// The product's stored settings from outside: the bytes go in once as a host state chunk
// (the state road and the product's Store) and once as pasted plug-in settings (a tree in
// any form the reader knows, loaded through the state road, then applied as a custom
// preset's content); the product then processes a block and saves its whole configuration
// (StoreCustomPluginBaseSettings) and its own state.
// Nothing may crash, hang or leak, whatever the tree says.
// One product lives for the whole run: before each input it loads its own default state
// chunk, as a host resets an instance, so an input starts from the same state and costs
// its own loading, not the making of a whole product.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "OutsideTree.h"
#include "io/MBuffer.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "modulation/MMultiParameter.h"
#include "platform/appkit/Alert.h"
#include "plugin/MAudioPluginInterface.h"
#include "product/MCustomPlugin.h"

namespace {

int QuietAlert(const char*, const char*, int) { return 0; }

class FuzzHost : public MAudioPluginInterface {
 public:
  FuzzHost() {
    static MPluginCreateParams params{nullptr, "Glarvex", ""};
    SetPlugin(*new MCustomPlugin(params), "VST3");
    SetSampleRate(48000);
    SetChannels(2, 2);
    Setup(0);
  }
  void StartAutomation(int) override {}
  void PerformAutomation(int, double) override {}
  void FinishAutomation(int) override {}
  void GenerateMIDIEvent(int, char*) override {}
};

FuzzHost* TheHost = nullptr;
// The product's state chunk right after it was made.
std::vector<uint8_t>* TheDefaults = nullptr;

// At exit the product goes before the global pools its stored items live in.
void DestroyHost() {
  delete TheHost;
  TheHost = nullptr;
  delete TheDefaults;
  TheDefaults = nullptr;
  MEventProcessor::Global.ExecuteEvents();
}

FuzzHost& Host() {
  if (!TheHost) {
    TheHost = new FuzzHost();
    std::atexit(DestroyHost);
    MEventProcessor::Global.ExecuteEvents();
    MMemoryStream chunk;
    TheHost->SaveSettings(chunk);
    MBuffer bytes = chunk.GetMBufferAndDetach();
    TheDefaults = new std::vector<uint8_t>(bytes.GetData(), bytes.GetData() + bytes.GetSize());
  }
  return *TheHost;
}

// Back to the state the product was made with.
void LoadDefaults(FuzzHost& host) {
  MBuffer chunk;
  chunk.Attach(TheDefaults->data(), static_cast<long long>(TheDefaults->size()));
  if (!host.LoadSettings(chunk)) std::abort();
  MEventProcessor::Global.ExecuteEvents();
}

void ProcessBlock(FuzzHost& host) {
  std::vector<float> buffers(6 * 64, 0.25f);
  float* in[4] = {&buffers[0], &buffers[64], &buffers[128], &buffers[192]};
  float* out[2] = {&buffers[256], &buffers[320]};
  host.ProcessAudio(in, out, 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (PlatformSetAlertHook(&QuietAlert), true);
  (void)quiet;
  FuzzHost& host = Host();
  MAudioPlugin& product = *host.GetPlugin();
  LoadDefaults(host);

  MBuffer chunk;
  chunk.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  host.LoadSettings(chunk);
  MEventProcessor::Global.ExecuteEvents();
  ProcessBlock(host);

  MXmlItem tree;
  try {
    if (LoadOutsideTree(data, size, tree)) {
      MXmlStore load(0, &tree);
      product.PerformStoreAndUpdate(load, 0, 1);
    }
  } catch (const MException&) {
  }
  MEventProcessor::Global.ExecuteEvents();
  ProcessBlock(host);

  // The same tree as the content of a main custom preset (what a preset file or pasted
  // settings give): its module children and macro values.
  try {
    tree.m_Marks |= MXmlItem::kMarkPreset;
    product.CustomLoadPreset(tree, MStringT<60>());
  } catch (const MException&) {
  }
  MEventProcessor::Global.ExecuteEvents();
  ProcessBlock(host);

  MXmlStoreSave save("Glarvexsettings");
  product.StoreCustomPluginBaseSettings(save);
  // The product's own state from whatever was loaded: the choices stay within what the
  // definition offers and no macro control holds a NaN.
  MXmlStoreSave state("Glarvexstate");
  product.Store(state);
  if (product.GetOversamplingFactor() > 8) std::abort();
  for (int i = 0; i < product.m_MultiParameters.GetCount(); ++i)
    if (std::isnan(product.m_MultiParameters[i]->m_Parameter.GetEdited())) std::abort();
  if (product.m_AutomationOutputGuard.load() != 0 || product.m_LoadDepth != 0) std::abort();
  return 0;
}
