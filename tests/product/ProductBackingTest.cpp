// The product's rooms that the audio thread writes: what a host's switch-on backs, once for
// each room, and what the message thread's tick backs for a feature switched on while blocks
// run, down to the modules of the nested grids.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "hosts/vst3/MAudioPluginVST3Adapter.h"
#include "kernel/MEventProcessor.h"
#include "modules/bitmanip/MCrinkletPlugin.h"
#include "platform/vm/VirtualMemory.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/MAudioPluginModular.h"
#include "product/MCustomPlugin.h"
#include "support/GlobalStateUp.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

class Host : public MAudioPluginInterface {
 public:
  void StartAutomation(int) override {}
  void PerformAutomation(int, double) override {}
  void FinishAutomation(int) override {}
  void GenerateMIDIEvent(int, char*) override {}
};

// Whether a module runs in its grid (the default configuration leaves some out).
bool Runs(MAudioPlugin& module) {
  auto* host = dynamic_cast<MAudioPluginModular*>(module.m_Parent);
  for (int p = 0; host && p < host->GetProcessorCount(); ++p)
    if (host->GetProcessor(p)->m_Plugin == &module) return true;
  return false;
}

// Every bit-manipulation module of the tree that runs, at any depth.
void CollectRunningBitModules(MAudioPlugin& plugin, std::vector<MCrinkletPlugin*>& modules) {
  if (auto* module = dynamic_cast<MCrinkletPlugin*>(&plugin); module && Runs(*module)) modules.push_back(module);
  if (auto* host = dynamic_cast<MAudioPluginWithFX*>(&plugin))
    for (int i = 0; i < host->GetSubPluginCount(); ++i)
      if (MAudioPlugin* sub = host->GetSubPlugin(i)->m_Plugin) CollectRunningBitModules(*sub, modules);
}

int PublishedIndex(MAudioPlugin& plugin, const char* name) {
  for (int i = 0; i < plugin.GetParameterCount(); ++i)
    if (MStringT<60>::CompareStrings(plugin.GetParameterIDForHost(i, 0), 0, MStringT<60>(name), 0,
                                     2147483647) == 0)
      return i;
  return -1;
}

// "Auto Bit Gain" switched on by the host's automation while blocks run, after a set-up with
// it off: the gain control of every bit-manipulation module that runs (the 16 that "Bit
// Blend" nests two levels down) asks for its windows, the message thread's next tick backs
// them, and from the blocks after it every one of them measures.
TEST(ProductBacking, AutoBitGainSwitchedOnWhileBlocksRunMeasuresInEveryModuleAfterTheNextTick) {
  GlobalStateUp globals;
  Host host;
  MPluginCreateParams params{nullptr, MCustomPlugin::kIdentity, ""};
  auto* product = new MCustomPlugin(params);  // owned by the host face
  host.SetPlugin(*product, "VST3");
  host.SetSampleRate(48000);
  host.SetChannels(2, 2);
  product->m_Switches.m_SleepOnSilence = 0;
  const int agc = PublishedIndex(*product, "Auto Bit Gain (Master)");
  ASSERT_GE(agc, 0);
  product->GetAutomaton(agc)->m_Parameter->SetParameterEdited(0.0);
  product->GetAutomaton(agc)->m_Parameter->SetParameterProcessing(0.0);
  host.Setup(false);
  std::vector<MCrinkletPlugin*> modules;
  CollectRunningBitModules(*product, modules);
  ASSERT_EQ(modules.size(), 16u) << "the modules of \"Bit Blend\"";
  for (MCrinkletPlugin* module : modules) ASSERT_NE(module->m_Parent, product);

  constexpr int kBlock = 64;
  std::vector<float> left(kBlock), right(kBlock), side(kBlock, 0.0f), out0(kBlock), out1(kBlock);
  float* ins[] = {left.data(), right.data(), side.data(), side.data()};
  float* outs[] = {out0.data(), out1.data()};
  long position = 0;
  auto render = [&](int blocks) {
    for (int b = 0; b < blocks; ++b, position += kBlock) {
      for (int i = 0; i < kBlock; ++i)
        left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] =
            0.3f * std::sin(0.03f * static_cast<float>(position + i));
      host.ProcessAudio(ins, outs, kBlock);
    }
  };
  render(20);
  for (MCrinkletPlugin* module : modules) ASSERT_FALSE(module->m_AGC.IsOn());
  ASSERT_TRUE(product->ProcessHostAutomationRequest(0, agc, 1.0));
  render(20);
  // The message thread's passes drain the main-thread queue, which carries the macro
  // control's switch to its targets; the blocks after it run with the gain controls on.
  MEventProcessor::Global.ExecuteEvents();
  render(20);
  int on = 0, measuring = 0;
  for (MCrinkletPlugin* module : modules) {
    on += module->m_AGC.IsOn() ? 1 : 0;
    measuring += module->GetOwnVoice().m_AGC.GetPreviousGain() > 0 ? 1 : 0;
  }
  EXPECT_EQ(on, 16);
  EXPECT_EQ(measuring, 0) << "no window is written before it is backed";

  host.OnTimer();
  render(20);
  for (size_t m = 0; m < modules.size(); ++m) {
    MAutoGainControl& control = modules[m]->GetOwnVoice().m_AGC;
    EXPECT_TRUE(control.AreWindowsBacked()) << "module " << m;
    EXPECT_GT(control.GetPreviousGain(), 0.0) << "module " << m;
  }
}

// The whole pages the system was asked to back, one range a request; the message thread's
// tick may ask too.
struct BackedRanges {
  std::mutex mutex;
  std::vector<std::pair<uintptr_t, long long>> ranges;
};
BackedRanges* g_Backed = nullptr;

int RecordBacking(void* pages, long long size) {
  {
    std::lock_guard<std::mutex> lock(g_Backed->mutex);
    g_Backed->ranges.emplace_back(reinterpret_cast<uintptr_t>(pages), size);
  }
  return madvise(pages, static_cast<size_t>(size), MADV_POPULATE_WRITE) == 0 ? 0 : errno;
}

// The product behind the VST3 adapter, made and switched on as a host's main thread does
// it: initialize, setupProcessing (48 kHz, 64 samples), setActive, setProcessing.
struct StartedProduct {
  explicit StartedProduct(BackedRanges* backed = nullptr) {
    MPluginCreateParams params{nullptr, MCustomPlugin::kIdentity, ""};
    product = new MCustomPlugin(params);
    adapter = new MAudioPluginVST3Adapter(*product);
    if (backed) {
      g_Backed = backed;
      PlatformSetPopulateHook(&RecordBacking);
    }
    EXPECT_EQ(adapter->initialize(nullptr), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
    EXPECT_EQ(adapter->setupProcessing(&setup), kResultOk);
    EXPECT_EQ(adapter->setActive(true), kResultOk);
    EXPECT_EQ(adapter->setProcessing(true), kResultOk);
    if (backed) PlatformSetPopulateHook(nullptr);
  }
  ~StartedProduct() {
    adapter->setProcessing(false);
    adapter->setActive(false);
    adapter->terminate();
    adapter->release();
    g_Backed = nullptr;
  }
  // Up before the adapter starts the message thread and down after it has joined it.
  GlobalStateUp globals;
  MCustomPlugin* product;  // owned by the adapter
  MAudioPluginVST3Adapter* adapter;
};

// A start sequence sets the product up three times over (and walks its tree after each):
// every room the audio thread writes is asked of the system once, however many set-ups find
// it. Two heap blocks may share a page, which each of them asks for: only a range's first
// and last page may be asked for twice.
TEST(ProductBacking, AVST3StartSequenceBacksEachRoomOnce) {
  BackedRanges backed;
  { StartedProduct started(&backed); }
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  std::map<uintptr_t, int> asked;
  for (const auto& [start, size] : backed.ranges)
    for (uintptr_t at = start; at < start + static_cast<uintptr_t>(size); at += page) ++asked[at];
  int again = 0;
  for (const auto& [start, size] : backed.ranges)
    for (uintptr_t at = start + page; at + page < start + static_cast<uintptr_t>(size); at += page)
      again += asked[at] > 1 ? 1 : 0;
  std::printf("%zu backings of %zu pages\n", backed.ranges.size(), asked.size());
  EXPECT_GT(asked.size(), 100u);
  EXPECT_EQ(again, 0) << "pages inside a room backed more than once";
}

// The pages of [begin, begin + bytes) that are resident, and all of them.
std::pair<int, int> Resident(const void* begin, long long bytes) {
  const long long page = sysconf(_SC_PAGESIZE);
  const int pages = static_cast<int>((bytes + page - 1) / page);
  std::vector<unsigned char> flags(static_cast<size_t>(pages));
  if (mincore(const_cast<void*>(begin), static_cast<size_t>(bytes), flags.data()) != 0) return {-1, pages};
  int resident = 0;
  for (unsigned char f : flags) resident += f & 1;
  return {resident, pages};
}

// After a switch on, the first message a host sends writes no fresh page: the queue of the
// adapter's object, and the note rows of every processor a note reaches from there (the
// product's, and the module whose MIDI input is on), are resident. The modules no message
// reaches keep their rows and queues unwritten.
TEST(ProductBacking, TheMIDIRoomsMessagesReachAreResidentAfterASwitchOn) {
  StartedProduct started;
  MCustomPlugin& product = *started.product;
  const auto [queued, queuePages] =
      Resident(product.m_MIDIEvents.data(),
               static_cast<long long>(product.m_MIDIEvents.capacity() * sizeof(MAudioPluginBase::MIDIEvent)));
  EXPECT_EQ(queued, queuePages) << "the MIDI queue";
  std::vector<const MMIDIProcessorBase*> reached{&product};
  for (size_t i = 0; i < reached.size(); ++i)
    for (int k = 0; k < reached[i]->m_MIDIChildren.GetCount(); ++k)
      if (const MMIDIProcessorBase* child = reached[i]->m_MIDIChildren[k]; child && child->IsMIDIEnabled())
        reached.push_back(child);
  ASSERT_GE(reached.size(), 2u);
  for (size_t i = 0; i < reached.size(); ++i) {
    const MFreshPages& rows = reached[i]->GetNoteRowRoom();
    const auto [resident, pages] = Resident(rows.Get(), rows.GetBytes());
    EXPECT_EQ(resident, pages) << "the note rows of processor " << i;
  }
  std::vector<MCrinkletPlugin*> unreached;
  CollectRunningBitModules(product, unreached);
  ASSERT_FALSE(unreached.empty());
  for (MCrinkletPlugin* module : unreached) {
    ASSERT_FALSE(module->IsMIDIEnabled());
    const MFreshPages& rows = module->GetNoteRowRoom();
    EXPECT_EQ(Resident(rows.Get(), rows.GetBytes()).first, 0);
    EXPECT_EQ(Resident(module->m_MIDIEvents.data(), 8192).first, 0);
  }
}

}  // namespace
