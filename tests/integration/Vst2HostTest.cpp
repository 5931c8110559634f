// The built libraries as a VST2 host sees them: exported symbols, the record and the
// product's answers, rendering, state chunks between instances, sample-accurate automation
// from the command line, and many instances in one process. Everything goes through the
// test host's code (dlopen, VSTPluginMain, the dispatcher), never through internal calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RenderHelpers.h"
#include "Render.h"
#include "io/MBuffer.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MMultiParameter.h"
#include "product/MCustomPlugin.h"
#include "support/TestEnvironment.h"

namespace {

using namespace GlarvexHost;

std::shared_ptr<PluginLibrary> Library(const char* path) { return std::make_shared<PluginLibrary>(path); }

// Runs a command, returning its exit status and standard output.
int RunCommand(const std::string& command, std::string* output = nullptr) {
  const std::string file = glarvex_test::SandboxFolder() + "/command-output.txt";
  const int status = std::system((command + " > '" + file + "' 2>&1").c_str());
  if (output) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    *output = text.str();
  }
  return status;
}

std::string SandboxPath(const std::string& name) { return glarvex_test::SandboxFolder() + "/" + name; }

// The names the product gives its published parameters, asked in this process: a product
// over the same embedded data, initialised, and its host names as the VST2 adapter sends
// them (at most 24 characters).
std::vector<std::string> ProductParameterNames() {
  MPluginCreateParams params{nullptr, "Glarvex", ""};
  MCustomPlugin product(params);
  product.InitializePlugin();
  std::vector<std::string> names;
  for (int i = 0; i < product.GetParameterCount(); ++i) {
    // Published parameter i is macro control i + 1.
    EXPECT_EQ(product.GetAutomaton(i)->m_Parameter, &product.m_MultiParameters[i]->m_Parameter) << i;
    MBuffer bytes = product.GetParameterIDForHost(i, 0).GetSmartShortened(24).GetUTF8(0);
    names.emplace_back(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
  }
  product.DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
  return names;
}

// The first frame where two renders differ in any channel; -1 when identical.
int64_t FirstDifference(const AudioData& a, const AudioData& b) {
  if (a.m_Channels.size() != b.m_Channels.size() || a.GetFrames() != b.GetFrames()) return 0;
  for (int64_t i = 0; i < a.GetFrames(); ++i)
    for (size_t c = 0; c < a.m_Channels.size(); ++c)
      if (a.m_Channels[c][i] != b.m_Channels[c][i]) return i;
  return -1;
}

// Per stretch of `stretch` frames over every channel: finite, bounded, audible (mean
// energy above 1e-8) and not the untouched input (mean energy of the difference above 1e-6).
void ExpectASoundOfItsOwn(const AudioData& input, const AudioData& output, int64_t stretch) {
  ASSERT_EQ(output.GetFrames(), input.GetFrames());
  const size_t channels = output.m_Channels.size();
  for (int64_t start = 0; start + stretch <= output.GetFrames(); start += stretch) {
    double energy = 0, difference = 0;
    for (size_t c = 0; c < channels; ++c) {
      const std::vector<float>& x = input.m_Channels[std::min(c, input.m_Channels.size() - 1)];
      for (int64_t i = start; i < start + stretch; ++i) {
        const float y = output.m_Channels[c][i];
        ASSERT_TRUE(std::isfinite(y)) << i;
        EXPECT_LE(std::fabs(y), 1.0f) << i;
        energy += static_cast<double>(y) * y;
        const double d = static_cast<double>(y) - x[i];
        difference += d * d;
      }
    }
    const double n = static_cast<double>(channels * stretch);
    EXPECT_GT(energy / n, 1e-8) << "silent from " << start;
    EXPECT_GT(difference / n, 1e-6) << "the untouched input from " << start;
  }
}

TEST(Vst2Library, ExportsExactlyTheEntries) {
  // The names the version script allows at all.
  std::set<std::string> allowed;
  std::ifstream map(GLARVEX_EXPORTS_MAP);
  std::string line;
  bool global = false;
  while (std::getline(map, line)) {
    if (line.find("global:") != std::string::npos) global = true;
    else if (line.find("local:") != std::string::npos) global = false;
    else if (global && line.find(';') != std::string::npos) {
      const size_t start = line.find_first_not_of(" \t");
      allowed.insert(line.substr(start, line.find(';') - start));
    }
  }
  ASSERT_TRUE(allowed.count("VSTPluginMain"));
  std::string symbols;
  ASSERT_EQ(RunCommand(std::string(GLARVEX_NM) + " -D --defined-only '" GLARVEX_LIBRARY "'", &symbols), 0) << symbols;
  std::set<std::string> exported;
  std::istringstream lines(symbols);
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, kind, name;
    if (!(fields >> address >> kind >> name)) continue;
    exported.insert(name);
    EXPECT_TRUE(allowed.count(name)) << "exported but not an entry: " << name;
  }
  EXPECT_TRUE(exported.count("VSTPluginMain"));
  EXPECT_TRUE(exported.count("MVST2DispatchCreateInstance"));
#ifdef GLARVEX_AU
  for (const char* entry : {"MAudioPluginAUAdapterEntry", "MAudioPluginAUAdapterFactory", "MAUDispatchGetFactory",
                            "MAUDispatchComponentDispatch", "MAUDispatchCreateInstance", "MAUDispatchDestroyInstance"})
    EXPECT_TRUE(exported.count(entry)) << "missing entry: " << entry;
#endif
#ifdef GLARVEX_AAX
  for (const char* entry : {"MAAXDispatchCreateInstance", "MAAXDispatchCreateGUI", "MAAXProcessCallback",
                            "MAAXDispatchGetPluginInformation"})
    EXPECT_TRUE(exported.count(entry)) << entry;
#endif
}

TEST(Vst2Library, ProductInfoAndTheWholeChain) {
  auto plugin = OpenPlugin("vst2", Library(GLARVEX_LIBRARY));
  const PluginInfo info = plugin->GetInfo();
  EXPECT_EQ(info.m_Name, "Glarvex");
  EXPECT_EQ(info.m_Vendor, "Ferndusk");
  EXPECT_EQ(info.m_Product, "Glarvex");
  EXPECT_EQ(info.m_Version, 1);
  EXPECT_EQ(info.m_VendorVersion, 66048);
  // Main input and side chain, two channels each.
  EXPECT_EQ(info.m_Inputs, 4);
  EXPECT_EQ(info.m_Outputs, 2);
  EXPECT_EQ(info.m_Latency, 0);
  // The host sees the 52 public macro controls of the stored configuration, in order,
  // under the names the product gives them.
  const std::vector<std::string> names = ProductParameterNames();
  ASSERT_EQ(names.size(), 52u);
  ASSERT_EQ(info.m_Parameters.size(), 52u);
  // The names are the macro controls' own, with their groups, never the value parameters'
  // identifiers ("Param 1").
  EXPECT_EQ(info.m_Parameters[0].m_Name, "Morph (SWAP)");
  EXPECT_EQ(info.m_Parameters[1].m_Name, "Bit Pattern (SWAP)");
  EXPECT_EQ(info.m_Parameters[45].m_Name, "Heat (Master)");
  EXPECT_EQ(info.m_Parameters[50].m_Name, "Out (Master)");
  EXPECT_EQ(info.m_Parameters[51].m_Name, "Random (Master)");
  for (size_t i = 0; i < info.m_Parameters.size(); ++i) {
    EXPECT_EQ(info.m_Parameters[i].m_Name, names[i]) << i;
    EXPECT_FALSE(info.m_Parameters[i].m_Display.empty()) << names[i];
  }
  // The test host's listing says the same.
  std::string listing;
  ASSERT_EQ(RunCommand(std::string(GLARVEX_HOST_TOOL) + " --info " + GLARVEX_LIBRARY, &listing), 0) << listing;
  EXPECT_NE(listing.find("Parameters: 52\n"), std::string::npos) << listing;
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_NE(listing.find("  " + std::to_string(i) + ": " + names[i] + " = "), std::string::npos) << names[i];
  EXPECT_EQ(listing.find("  52: "), std::string::npos);

  // The whole chain renders the test signal into a sound of its own: finite, bounded,
  // audible and, in every tenth of a second, not the input (one differing sample would not
  // tell a working chain from one that passes the input with a click).
  const AudioData input = GenerateTestSignal(44100, 0.5, 2);
  RenderOptions options;
  options.m_Settings.m_BlockSize = 300;
  const AudioData output = Render(*plugin, input, options);
  ASSERT_EQ(output.m_Channels.size(), 2u);
  ExpectASoundOfItsOwn(input, output, 4410);
}

// A one-channel host: the product accepts mono in and mono out, and runs a thousand
// blocks of one channel each way (its side-chain bus unconnected, read as silence) into
// finite, bounded sound. The host's arrays hold exactly one channel each.
TEST(Vst2Library, MonoInAndOutForAThousandBlocks) {
  auto plugin = OpenPlugin("vst2", Library(GLARVEX_LIBRARY));
  AudioData input = GenerateTestSignal(48000, 1000 * 256 / 48000.0, 1);
  input.m_Channels[0].resize(1000 * 256);
  RenderOptions options;
  options.m_Settings.m_BlockSize = 256;
  options.m_Settings.m_InputChannels = 1;
  options.m_Settings.m_OutputChannels = 1;
  const AudioData output = Render(*plugin, input, options);
  ASSERT_EQ(output.m_Channels.size(), 1u);
  ExpectASoundOfItsOwn(input, output, 48000);
}

// A host's change of one macro control moves that macro control's targets only: the chain
// keeps processing (the output never becomes the untouched input) before, during and after
// the glide. The first change drives every macro control; a module's "Enabled" switch among
// their targets makes the host analyse its grid again on the message thread, holding its
// locks for some milliseconds. An offline render, far faster than real time, hands over the
// rest of these two seconds within them: its blocks wait for the analysis instead of
// passing the input as a real-time block does.
TEST(Vst2Library, TheChainKeepsProcessingAfterAMacroControlChange) {
  auto plugin = OpenPlugin("vst2", Library(GLARVEX_LIBRARY));
  // As a host does, the instance is opened a moment before it processes: the library's
  // message thread has handled what opening queued.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const AudioData input = GenerateTestSignal(48000, 2.0, 2);
  struct Change {
    int index;
    float value;
  };
  // "Heat", "Out" and "Morph".
  for (const Change& change : {Change{45, 0.6f}, Change{50, 0.45f}, Change{0, 0.5f}}) {
    SCOPED_TRACE(change.index);
    RenderOptions options;
    options.m_Settings.m_Offline = true;
    options.m_Automation.push_back({0, change.index, change.value});
    const AudioData output = Render(*plugin, input, options);
    ASSERT_EQ(output.m_Channels.size(), 2u);
    // Per tenth of a second: finite, bounded, audible and not the input.
    ExpectASoundOfItsOwn(input, output, 4800);
  }
}

// Save from one instance, load into a fresh one: both then render the same samples for the
// same input and automation; a fresh instance without the state does not.
TEST(Vst2Library, StateLoadsIntoAFreshInstanceAndRendersIdentically) {
  struct Case {
    const char* path;
    // Whether parameter 0 changes the sound (the stand-in's output level).
    bool audible;
    // Whether two instances render the same samples from the same state: the product's
    // glitch stages draw random numbers, so it is compared by its restored state instead.
    bool deterministic;
  };
  for (const Case& c : {Case{GLARVEX_LIBRARY, false, false}, Case{GLARVEX_TEST_PRODUCT, true, true}}) {
    const char* path = c.path;
    auto library = Library(path);
    auto first = OpenPlugin("vst2", library);
    const bool hasParameter = !first->GetInfo().m_Parameters.empty();
    const AudioData input = GenerateTestSignal(48000, 0.25, 2);
    RenderOptions options;
    if (hasParameter) options.m_Automation.push_back({0, 0, 0.3f});
    Render(*first, input, options);
    const std::vector<uint8_t> state = first->SaveState();

    auto second = OpenPlugin("vst2", library);
    second->LoadState(state);
    auto fresh = OpenPlugin("vst2", library);
    RenderOptions later;
    if (hasParameter) later.m_Automation.push_back({5000, 0, 0.8f});
    const AudioData a = Render(*first, input, later);
    const AudioData b = Render(*second, input, later);
    if (c.deterministic) {
      EXPECT_EQ(FirstDifference(a, b), -1) << path;
    } else {
      // Automation reaches a macro control's targets through the library's message thread,
      // which may still be passing it on when the render returns; and a host change that met
      // the loaded instance busy (its message thread sets up the loaded grid) waits for the
      // next block. As a host keeps processing, both render a short stretch and their states
      // are read again until they agree or a second has passed.
      std::vector<uint8_t> restored = second->SaveState(), original = first->SaveState();
      const AudioData stretch = GenerateTestSignal(48000, 0.005, 2);
      for (int i = 0; i < 50 && restored != original; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Render(*first, stretch, RenderOptions());
        Render(*second, stretch, RenderOptions());
        restored = second->SaveState();
        original = first->SaveState();
      }
      EXPECT_EQ(restored, original) << path;
    }
    if (c.audible) {
      EXPECT_EQ(FirstDifference(a, Render(*fresh, input, later)), 0) << path;
    }
    EXPECT_THROW(second->LoadState(std::vector<uint8_t>(16, 0xEE)), HostError);
  }
}

// The command line's --param: the same change at two positions gives renders that agree
// up to the earlier position and differ from exactly that sample on. The audio thread only
// tries the processing lock: a point that arrives while the message thread holds it runs at
// the start of a later block, so a render that met such a moment is made again (at most
// three times); a point that is late every time still fails.
TEST(Vst2Host, ParameterAutomationIsSampleAccurate) {
  const std::string tool = GLARVEX_HOST_TOOL;
  const std::string library = GLARVEX_TEST_PRODUCT;
  for (int position : {1000, 1537}) {
    const std::string early = SandboxPath("early.wav"), late = SandboxPath("late.wav");
    const std::string common = tool + " --seconds 0.2 --rate 48000 --block 256 --output ";
    int64_t first = -1;
    for (int attempt = 0; attempt < 3 && first != position; ++attempt) {
      std::string output;
      ASSERT_EQ(RunCommand(common + early + " --param 0=0.2@" + std::to_string(position) + " " + library, &output), 0)
          << output;
      ASSERT_EQ(RunCommand(common + late + " --param 0=0.2@" + std::to_string(position + 2000) + " " + library, &output),
                0)
          << output;
      first = FirstDifference(ReadAudioFile(early), ReadAudioFile(late));
    }
    EXPECT_EQ(first, position);
  }
}

TEST(Vst2Host, CommandLineInfoStateAndErrors) {
  const std::string tool = GLARVEX_HOST_TOOL;
  std::string output;
  ASSERT_EQ(RunCommand(tool + " --info " + GLARVEX_TEST_PRODUCT, &output), 0) << output;
  for (const char* line : {"Name:       Glarvex Test", "Vendor:     Ferndusk", "Version:    1 (vendor version 66048)",
                           "Inputs:     2", "Outputs:    2", "Latency:    0 samples",
                           "  0: Output gain = "})
    EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;

  // A state saved on the command line restores the parameter in the next run.
  const std::string state = SandboxPath("state.bin");
  ASSERT_EQ(RunCommand(tool + " --param 0=0.9 --output " + SandboxPath("s.wav") + " --seconds 0.05 --save-state " + state +
                    " " + GLARVEX_TEST_PRODUCT, &output), 0) << output;
  ASSERT_EQ(RunCommand(tool + " --load-state " + state + " --info " + GLARVEX_TEST_PRODUCT, &output), 0) << output;
  EXPECT_NE(output.find("(0.9)"), std::string::npos) << output;

  // Long renders report progress; bad arguments and libraries fail with a message.
  ASSERT_EQ(RunCommand(tool + " --rate 8000 --seconds 31 --output " + SandboxPath("long.wav") + " " + GLARVEX_LIBRARY, &output), 0);
  EXPECT_NE(output.find("rendering: 50%"), std::string::npos) << output;
  EXPECT_NE(RunCommand(tool + " --param 0=x " + GLARVEX_LIBRARY, &output), 0);
  EXPECT_NE(output.find("bad parameter value"), std::string::npos) << output;
  EXPECT_NE(RunCommand(tool + " --info /nonexistent/libNothing.so", &output), 0);
  EXPECT_NE(output.find("cannot load"), std::string::npos) << output;
}

TEST(Vst2Host, AutomationPointsParse) {
  const AutomationPoint point = ParseAutomationPoint("3=0.25@480");
  EXPECT_EQ(point.m_Index, 3);
  EXPECT_FLOAT_EQ(point.m_Value, 0.25f);
  EXPECT_EQ(point.m_Position, 480);
  EXPECT_EQ(ParseAutomationPoint("0=1").m_Position, 0);
  for (const char* bad : {"", "=1", "a=1", "1=", "1=0.5@", "1=0.5@-3", "-1=0.5", "1=0.5@12x"})
    EXPECT_THROW(ParseAutomationPoint(bad), HostError) << bad;
}

// The energy of a's difference from b over frames [from, to), all channels, in dB of b's
// own energy there.
double DifferenceDecibels(const AudioData& a, const AudioData& b, int64_t from, int64_t to) {
  double difference = 0, energy = 0;
  for (size_t c = 0; c < a.m_Channels.size() && c < b.m_Channels.size(); ++c)
    for (int64_t i = from; i < to; ++i) {
      const double d = static_cast<double>(a.m_Channels[c][i]) - b.m_Channels[c][i];
      difference += d * d;
      energy += static_cast<double>(b.m_Channels[c][i]) * b.m_Channels[c][i];
    }
  return 10 * std::log10((difference + 1e-30) / (energy + 1e-30));
}

// "Bit Pattern" selects a bank of the nested grid "Bit Blend", whose load runs on the main
// thread. An offline render hears each move from its block on, whenever the message thread
// would have come to the load: the same render, each time in a fresh process (the product's
// glitch stages draw from one generator per process), gives the same samples every time, in
// both formats. Up to the first move it is the render of the first pattern alone; from the
// move on it becomes the render of the other pattern alone (within the 0.4 s the effect's
// own state takes to forget where it came from) and is no longer the first one's, and the
// move back is heard the same way. "Morph" halfway makes the patterns sound apart.
TEST(Vst2Host, OfflineBankMovesAreHeardFromTheirBlockTheSameEveryTime) {
  const std::string tool = GLARVEX_HOST_TOOL;
  constexpr int64_t kRate = 48000, kFirstMove = kRate, kMoveBack = 2 * kRate, kEnd = 3 * kRate, kSettle = kRate * 2 / 5;
  const std::string common = " --offline --seconds 3 --rate 48000 --block 512 --param 0=0.5@0";
  const std::string six = "0.666667", four = "0.444444";
  struct Format {
    const char* name;
    std::string library;
  };
  for (const Format& format : {Format{"vst2", GLARVEX_LIBRARY}, Format{"vst3", GLARVEX_VST3_BUNDLE}}) {
    SCOPED_TRACE(format.name);
    auto render = [&](const std::string& name, const std::string& moves) {
      const std::string path = SandboxPath(name + ".wav");
      std::string output;
      EXPECT_EQ(RunCommand(tool + " --format " + format.name + common + moves + " --output " + path + " " +
                               format.library, &output), 0) << output;
      return ReadAudioFile(path);
    };
    const AudioData first = render("first", "");
    const AudioData other = render("other", " --param 1=" + six + "@0");
    const std::string moves = " --param 1=" + six + "@" + std::to_string(kFirstMove) + " --param 1=" + four + "@" +
                              std::to_string(kMoveBack);
    const AudioData moved = render("moved", moves);
    ASSERT_EQ(moved.GetFrames(), kEnd);
    ASSERT_EQ(first.GetFrames(), kEnd);
    ASSERT_EQ(other.GetFrames(), kEnd);
    for (int again = 1; again < 6; ++again)
      EXPECT_EQ(FirstDifference(render("again", moves), moved), -1) << "render " << again;
    EXPECT_GE(FirstDifference(moved, first), kFirstMove) << "the first pattern's render up to the move";
    EXPECT_LT(DifferenceDecibels(moved, other, kFirstMove + kSettle, kMoveBack), -30) << "the other pattern";
    EXPECT_GT(DifferenceDecibels(moved, first, kFirstMove + kSettle, kMoveBack), -3) << "no longer the first";
    EXPECT_LT(DifferenceDecibels(moved, first, kMoveBack + kSettle, kEnd), -30) << "the move back";
    EXPECT_GT(DifferenceDecibels(moved, other, kMoveBack + kSettle, kEnd), -3) << "no longer the other";
    // No stretch of any of them is the untouched input.
    const AudioData input = GenerateTestSignal(48000, 3, 2);
    for (const AudioData* output : {&first, &other, &moved}) ExpectASoundOfItsOwn(input, *output, 4800);
  }
}

// At real-time pace (64-sample blocks, each at its time on the clock) the bank load of a
// "Bit Pattern" move holds the whole chain for some milliseconds, longer than a block. The
// blocks it holds out play silence, never the untouched input (some 10 dB louder than either
// pattern), and the bits' gain controls that the load's macro controls switch on measure
// from the first block after it: no block of a render with moves there and back is the
// input, and no 256 samples of it are louder than the loudest 256 of the two patterns' own
// renders (each with its bank loaded before its first block).
TEST(Vst2Library, ABankMoveInRealTimePassesNoBlockOfTheInput) {
  auto plugin = OpenPlugin("vst2", Library(GLARVEX_LIBRARY));
  constexpr int kBlock = 64, kLevelWindow = 256;
  const AudioData input = GenerateTestSignal(48000, 2.0, 2);
  auto render = [&](std::vector<AutomationPoint> moves, bool offline) {
    RenderOptions options;
    options.m_Settings.m_BlockSize = kBlock;
    options.m_Settings.m_Offline = offline;
    options.m_Automation = std::move(moves);
    if (!offline) PaceInRealTime(options, 48000);
    return Render(*plugin, input, options);
  };
  const double four = LoudestBlockDecibels(render({{0, 1, 4 / 9.0f}}, true), kLevelWindow);
  const double six = LoudestBlockDecibels(render({{0, 1, 6 / 9.0f}}, true), kLevelWindow);
  std::vector<AutomationPoint> moves{{0, 1, 4 / 9.0f}};
  for (int k = 1; k <= 4; ++k) moves.push_back({k * 19200, 1, k % 2 ? 6 / 9.0f : 4 / 9.0f});
  const AudioData moved = render(moves, false);
  ASSERT_EQ(moved.GetFrames(), input.GetFrames());
  int untouched = 0;
  for (int64_t start = 0; start + kBlock <= moved.GetFrames(); start += kBlock) {
    bool same = true;
    for (size_t c = 0; c < moved.m_Channels.size() && same; ++c)
      for (int64_t i = start; i < start + kBlock && same; ++i) same = moved.m_Channels[c][i] == input.m_Channels[c][i];
    if (same) ++untouched;
  }
  EXPECT_EQ(untouched, 0) << "blocks that are the untouched input";
  EXPECT_LE(LoudestBlockDecibels(moved, kLevelWindow), std::max(four, six) + 1) << four << " and " << six << " dB alone";
}

// Many instances opened and closed in one process, each set up, rendering and saving its
// state; the sanitizer build's leak check runs over this at exit.
TEST(Vst2Library, HundredOpenCloseCyclesInOneProcess) {
  auto library = Library(GLARVEX_LIBRARY);
  const AudioData input = GenerateTestSignal(48000, 0.02, 2);
  RenderOptions options;
  options.m_Settings.m_BlockSize = 128;
  for (int cycle = 0; cycle < 100; ++cycle) {
    auto plugin = OpenPlugin("vst2", library);
    const AudioData output = Render(*plugin, input, options);
    ASSERT_EQ(output.GetFrames(), input.GetFrames());
    plugin->LoadState(plugin->SaveState());
  }
}

}  // namespace
