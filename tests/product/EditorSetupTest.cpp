// The product's way to its editor: the window system's start with the definition's main
// colours (and the box when it fails), and the editor built from the product's own skin,
// on the headless window system.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/MCustomEditor.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "graphics/ImageFileTestSupport.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MBuffer.h"
#include "io/MFileStream.h"
#include "io/MResourceLibrary.h"
#include "io/MStream.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "kernel/MModule.h"
#include "modulation/MMultiParameter.h"
#include "platform/runloop/RunLoop.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/MCustomPluginData.h"
#include "product/MCustomPlugin.h"
#include "styles/MBaseStyle.h"
#include "styles/MTexturedStyle.h"
#include "StyleFonts.h"
#include "support/AlertRecorder.h"
#include "support/TestEnvironment.h"

namespace {

std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

std::vector<std::string> Attributes(MXmlItem& item) {
  std::vector<std::string> out;
  for (const char* key : {"MainColor0", "MainColor1", "MainColor2", "MainColor3"})
    if (item.HasAttribute(MStringAndHashT<24>(MStringT<60>(key))))
      out.push_back(std::string(key) + "=" + Text(item.GetAttribute().GetString()));
  return out;
}

TEST(EditorSetup, TheWindowSystemsItemCopiesTheDefinitionsMainColours) {
  struct Case {
    const char* definition;
    std::vector<std::string> attributes;
  };
  const Case cases[] = {
      {"<plugin color0=\"666666FF\" color1=\"CCCCCCFF\" color2=\"333333FF\" color3=\"999999FF\"/>",
       {"MainColor0=666666FF", "MainColor1=CCCCCCFF", "MainColor2=333333FF", "MainColor3=999999FF"}},
      {"<plugin color2=\"12345678\" color4=\"FFFFFFFF\"/>", {"MainColor2=12345678"}},
      {"<plugin name=\"x\"/>", {}},
  };
  for (const Case& c : cases) {
    MXmlItem definition;
    MMemoryStream text;
    text.Attach(const_cast<char*>(c.definition), static_cast<long long>(std::string(c.definition).size()));
    definition.LoadXML(text);
    MXmlItem item;
    MCustomPlugin::WindowsConfiguration(definition, item);
    EXPECT_EQ(Text(item.m_Name), "D");
    EXPECT_EQ(Attributes(item), c.attributes) << c.definition;
  }
}

// The embedded product behind a host face at 48 kHz, with its GUI module on the headless
// window system; the style comes from the product's own pack, as in a host.
class ProductEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library's global state, with the product's resource buffer loaded as a host's
    // first instance loads it.
    m_Product = MCreateModule("Glarvex");
    MModuleAddRef(*m_Product);
    product_test::ProvideStyleFonts();
    MWindows::AddReference();
    m_PreviousLoop = runloop::SetMainLoop(&m_Loop);
    MWindows::Instance->Initialize(&m_System);
    m_Module.SetModuleName(MStringT<60>("GlarvexEditorSetup"));
    m_Plugin = new MCustomPlugin(m_Params);
    m_Host = std::make_unique<Host>();
    m_Host->SetPlugin(*m_Plugin, "VST3");
    m_Host->SetSampleRate(48000);
    m_Host->SetChannels(2, 2);
    m_Host->Setup(false);
    m_Plugin->m_WindowsModule = &m_Module;
  }
  void TearDown() override {
    m_Editor.reset();
    m_Host.reset();
    MEventProcessor::Global.ExecuteEvents();
    m_Module.CloseMWindows();
    MWindows::SetStyleFactory(nullptr);
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_PreviousLoop);
    MWindows::ReleaseReference();
    MModuleDecRef(*m_Product);
  }
  // The product's editor made and shown in a window of its own, as a host opens it; false
  // (the test failed) when it could not be made.
  bool OpenEditor() {
    try {
      m_Editor.reset(static_cast<MAudioPlugin::MCustomEditor*>(
          m_Plugin->CreatePluginWindowObject(m_Module.GetRootControl(), MStringT<60>("Glarvex"))));
    } catch (const MException& e) {
      ADD_FAILURE() << Text(e.m_Message);
      return false;
    }
    m_Editor->SetControlFlag(MControlFlag::kAutoSaveState, false);
    m_Editor->CreateSystemWindow(MStringT<60>("Glarvex"), 0, {0, 0}, m_Editor->m_Size, nullptr, 0);
    m_Editor->Initialize();
    return true;
  }
  struct Host : MAudioPluginInterface {
    void StartAutomation(int) override {}
    void PerformAutomation(int, double) override {}
    void FinishAutomation(int) override {}
    void GenerateMIDIEvent(int, char*) override {}
  };

  MModule* m_Product = nullptr;
  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_PreviousLoop = nullptr;
  MWindowSystemHeadless m_System;
  MWindowsModule m_Module;
  MPluginCreateParams m_Params{nullptr, "Glarvex", ""};
  std::unique_ptr<Host> m_Host;
  MCustomPlugin* m_Plugin = nullptr;  // owned by the host face
  std::unique_ptr<MAudioPlugin::MCustomEditor> m_Editor;
};

TEST_F(ProductEditor, TheStylesDefinitionTakesTheProductsColours) {
  ASSERT_TRUE(m_Plugin->InitializeMWindows());
  auto* style = dynamic_cast<MBaseStyle*>(m_Module.GetDefaultStyle());
  ASSERT_NE(style, nullptr);
  ASSERT_TRUE(style->HasResources());
  MXmlItem& definition = style->GetResources().m_Definition;
  EXPECT_EQ(Attributes(definition), (std::vector<std::string>{"MainColor0=666666FF", "MainColor1=CCCCCCFF",
                                                              "MainColor2=333333FF", "MainColor3=999999FF"}));
  EXPECT_TRUE(m_Plugin->InitializeMWindows()) << "started once";
}

TEST_F(ProductEditor, AGUIThatCannotStartShowsTheResourcesBoxAndOpensNoWindow) {
  AlertRecorder alerts;
  MWindows::SetStyleFactory([]() -> MStyle* { throw MException(MStringT<60>(), MStringT<60>("no style"), 0); });
  EXPECT_FALSE(m_Plugin->InitializeMWindows());
  ASSERT_FALSE(AlertRecorder::Alerts().empty());
  EXPECT_EQ(AlertRecorder::Alerts().back(), MCustomPlugin::kResourcesMissing);
  EXPECT_FALSE(m_Plugin->CreatePluginWindow());
  EXPECT_EQ(m_Plugin->GetEditorWindow(), nullptr);
}

TEST_F(ProductEditor, TheEditorIsBuiltFromTheProductsSkinAndItsControlsWork) {
  ASSERT_TRUE(m_Plugin->InitializeMWindows());
  ASSERT_TRUE(OpenEditor());
  MAudioPlugin::MCustomEditor& editor = *m_Editor;
  EXPECT_EQ(editor.GetPlacements().size(), 111u);
  auto child = [&](const char* name) -> MControl* {
    for (int i = 0; i < editor.GetChildCount(); ++i)
      if (Text(editor.GetChild(i)->GetID()) == name) return editor.GetChild(i);
    return nullptr;
  };
  auto send = [](MControl& control, int kind, int x, int y) {
    MSystemEventParams event{};
    event.m_Kind = kind;
    event.m_X = x;
    event.m_Y = y;
    control.PerformEvent(event, 0);
  };

  // Dragging macro control 1's knob upwards raises it.
  MControl* knob = child("1");
  ASSERT_NE(knob, nullptr);
  MAudioPlugin::MMultiParameter& first = *m_Plugin->m_MultiParameters[0];
  const double before = first.m_Parameter.GetEdited();
  const int x = knob->m_TotalPosition.x + knob->m_Size.x / 2, y = knob->m_TotalPosition.y + knob->m_Size.y / 2;
  send(*knob, MSystemEventParams::kButtonPress, x, y);
  for (int step = 1; step <= 10; ++step) send(*knob, MSystemEventParams::kPointerMove, x, y - 4 * step);
  send(*knob, MSystemEventParams::kButtonRelease, x, y - 40);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_GT(first.m_Parameter.GetEdited(), before);

  // "b" switches to state B, "a" back.
  MAudioPlugin::MCustomPluginData& data = *m_Plugin->m_CustomData;
  for (const char* name : {"b", "a"}) {
    MControl* button = child(name);
    ASSERT_NE(button, nullptr) << name;
    const int bx = button->m_TotalPosition.x + 2, by = button->m_TotalPosition.y + 2;
    send(*button, MSystemEventParams::kButtonPress, bx, by);
    send(*button, MSystemEventParams::kButtonRelease, bx, by);
    MEventProcessor::Global.ExecuteEvents();
    EXPECT_EQ(data.m_AB, name[0] == 'b' ? 1 : 0) << name;
  }
}

// An audio thread renders 256-frame blocks at 48 kHz at the pace of real time and, before
// every 30th, schedules "Out" (the master's output level, gliding 0.2 s across its range)
// to the other end of its range, so that a glide is always under way; meanwhile the editor
// opens and closes five times. After each block the glide is where its steps put it with no
// editor, and no block of the tree passed through for a lock the openings held.
TEST_F(ProductEditor, OpeningTheEditorWhileAGlideRunsLeavesItsPathAndItsBlocksAlone) {
  const char globals = MGlobalsInitialized.exchange(1);
  ASSERT_TRUE(m_Plugin->InitializeMWindows());
  m_Plugin->m_Switches.m_SleepOnSilence = 0;
  m_Host->m_HostInputChannels = 2;
  m_Host->m_HostOutputChannels = 2;
  MAudioPlugin::MMultiParameter& out = *m_Plugin->m_MultiParameters[50];
  ASSERT_EQ(Text(out.m_Name), "Out");
  ASSERT_EQ(out.m_Mode, MMultiParameterMode::Normal);
  int entry = -1;
  for (int i = 0; i < m_Plugin->GetRegistryCount() && entry < 0; ++i)
    if (m_Plugin->GetAutomaton(i)->m_Parameter == &out.m_Parameter) entry = i;
  ASSERT_GE(entry, 0);
  // The glide's step a block: the whole range in Speed seconds.
  const double step = 256 / (out.GetSpeed() * 48000);
  ASSERT_GT(step, 0.01);

  constexpr long kMaxBlocks = 200000;
  std::vector<double> path(kMaxBlocks), expected(kMaxBlocks);
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    // The main input and the side chain's (silent).
    std::vector<float> in0(256), in1(256), side0(256), side1(256), out0(256), out1(256);
    float* ins[] = {in0.data(), in1.data(), side0.data(), side1.data()};
    float* outs[] = {out0.data(), out1.data()};
    double target = out.m_Parameter.GetProcessing(), at = out.GetCurrentValue();
    const auto period = std::chrono::nanoseconds(1000000000LL * 256 / 48000);
    auto next = std::chrono::steady_clock::now();
    for (long b = 0; !stop.load() && b < kMaxBlocks; ++b) {
      for (int i = 0; i < 256; ++i) in0[static_cast<size_t>(i)] = in1[static_cast<size_t>(i)] =
          0.1f * std::sin(0.06f * static_cast<float>(b * 256 + i));
      if (b % 30 == 0) {
        target = (b / 30) % 2 ? 1.0 : 0.0;
        m_Plugin->ScheduleAutomationEvent(0, entry, target);
      }
      m_Host->ProcessAudio(ins, outs, 256);
      at = at < target ? std::min(target, at + step) : std::max(target, at - step);
      expected[static_cast<size_t>(b)] = at;
      path[static_cast<size_t>(b)] = out.GetCurrentValue();
      blocks.fetch_add(1);
      next += period;
      const auto now = std::chrono::steady_clock::now();
      if (next > now) std::this_thread::sleep_until(next);
      else next = now;
    }
  });
  auto runOn = [&](long count) {
    const long until = blocks.load() + count;
    while (blocks.load() < until) {
      MEventProcessor::Global.ExecuteEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  runOn(75);
  for (int opening = 0; opening < 5; ++opening) {
    try {
      m_Editor.reset(static_cast<MAudioPlugin::MCustomEditor*>(
          m_Plugin->CreatePluginWindowObject(m_Module.GetRootControl(), MStringT<60>("Glarvex"))));
    } catch (const MException& e) {
      ADD_FAILURE() << Text(e.m_Message);
    }
    runOn(10);
    m_Editor.reset();
    MEventProcessor::Global.ExecuteEvents();
    runOn(17);
  }
  stop.store(true);
  audio.join();
  MEventProcessor::Global.ExecuteEvents();

  const long n = blocks.load();
  long away = 0, first = -1;
  for (long b = 0; b < n; ++b)
    if (std::fabs(path[static_cast<size_t>(b)] - expected[static_cast<size_t>(b)]) > 1e-9) {
      ++away;
      if (first < 0) first = b;
    }
  EXPECT_EQ(away, 0) << "blocks whose glide position is not the one its steps give, the first " << first << " of " << n;
  EXPECT_EQ(m_Plugin->m_LockedOutBlocks.load(), 0) << "blocks passed through for a held lock, of " << n;
  MGlobalsInitialized = globals;
}

// A block holds the processing lock (here a thread of the test, as long as it takes) while
// the editor opens after audio ran: the opening waits for no lock a block holds and asks
// the blocks for nothing (no macro control's run is kept for them).
TEST_F(ProductEditor, TheEditorOpensWhileABlockHoldsTheProcessingLock) {
  const char globals = MGlobalsInitialized.exchange(1);
  ASSERT_TRUE(m_Plugin->InitializeMWindows());
  m_Plugin->m_Switches.m_SleepOnSilence = 0;
  m_Host->m_HostInputChannels = 2;
  m_Host->m_HostOutputChannels = 2;
  std::vector<float> in0(256), in1(256), side0(256), side1(256), out0(256), out1(256);
  float* ins[] = {in0.data(), in1.data(), side0.data(), side1.data()};
  float* outs[] = {out0.data(), out1.data()};
  m_Host->ProcessAudio(ins, outs, 256);

  std::atomic<int> stage{0};
  std::atomic<bool> opened{false};
  std::thread block([&] {
    MLockerT<1> lock(m_Plugin->GetProcessingLock(), true, 1);
    stage = 1;
    // Bounded, so that an opening that waits for the lock fails instead of hanging.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!opened.load() && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stage = 2;
  });
  while (stage.load() != 1) std::this_thread::yield();
  try {
    m_Editor.reset(static_cast<MAudioPlugin::MCustomEditor*>(
        m_Plugin->CreatePluginWindowObject(m_Module.GetRootControl(), MStringT<60>("Glarvex"))));
  } catch (const MException& e) {
    ADD_FAILURE() << Text(e.m_Message);
  }
  const bool heldThroughout = stage.load() == 1;
  opened = true;
  block.join();
  EXPECT_TRUE(heldThroughout) << "the opening waited for the block's lock";
  int kept = 0;
  for (int i = 0; i < m_Plugin->m_MultiParameters.GetCount(); ++i) kept += m_Plugin->m_MultiParameters[i]->HasKeptRun();
  EXPECT_EQ(kept, 0) << "runs left to the blocks";
  m_Editor.reset();
  MEventProcessor::Global.ExecuteEvents();
  MGlobalsInitialized = globals;
}

// The style folder of the styles a module makes from its settings, when the product's own
// pack gives none.
std::string g_StyleFolder;
MStyle* StyleInFolder() {
  auto* style = new MTexturedStyle;
  style->m_ResourcePath = MStringT<60>(g_StyleFolder.c_str());
  return style;
}

// A pack saved as the bytes of a resource "mstyle" of the product's resource buffer.
MResourceLibrary* ProductBufferHolding(MResourceLibrary& pack) {
  MMemoryStream bytes;
  pack.Save(bytes);
  auto* product = new MResourceLibrary;
  product->m_Definition.m_Name = MStringT<60>("product");
  auto* entry = new MXmlItem(MStringT<60>("resource"), product->m_Definition.GetSubItem(MStringT<60>(MResourceLibrary::RootName)));
  entry->SetAttribute(MStringAndHashT<24>(MStringT<60>("id")), MVariant("mstyle"));
  entry->SetAttribute(MStringAndHashT<24>(MStringT<60>("offset")), MVariant(int32_t(0)));
  entry->SetAttribute(MStringAndHashT<24>(MStringT<60>("size")), MVariant(int32_t(bytes.GetSize())));
  product->m_Data.Allocate(bytes.GetSize());
  std::memcpy(product->m_Data.m_Data, bytes.m_Data, static_cast<size_t>(bytes.GetSize()));
  product->DetectResources();
  return product;
}

// The product's pack with its five standard bitmaps each a flat arithmetic-coded JPEG of a
// few hundred bytes claiming 23170 x 23170 pixels (2 GiB decoded), as the product's editor
// meets it when it opens: the pack is refused at its first picture, with the reason shown,
// and the editor opens with the default style of the style folder.
TEST_F(ProductEditor, AStylePackOfHugePicturesIsRefusedAndTheEditorOpensWithTheDefaultStyle) {
  MResourceLibrary& global = MGlobalsInstance.m_ResourceLibrary;
  MResourceLibrary own;
  own.Load(global.Get(MStringT<60>("mstyle")).GetStream());
  g_StyleFolder = glarvex_test::SandboxFolder() + "/ProductStyleRefused/MStyles";
  std::filesystem::create_directories(g_StyleFolder);
  {
    MFileStream neon(MStringT<60>((g_StyleFolder + "/Neon.mstyle").c_str()),
                     MSet<unsigned char>{MFileStream::kWrite, MFileStream::kCreate});
    own.Save(neon);
  }

  glarvex_test::Bytes jpeg = glarvex_test::MakeJpeg(64, 64, glarvex_test::Bytes(64 * 64 * 3, 90), 3, 90, true, false);
  for (size_t at = 2; at + 8 < jpeg.size(); ++at)
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC9) jpeg[at + 5] = jpeg[at + 7] = 0x5A, jpeg[at + 6] = jpeg[at + 8] = 0x82;
  const long long data = own.m_Data.m_Size;
  MBuffer grown;
  grown.Allocate(data + static_cast<long long>(jpeg.size()));
  std::memcpy(grown.m_Data, own.m_Data.m_Data, static_cast<size_t>(data));
  std::memcpy(grown.m_Data + data, jpeg.data(), jpeg.size());
  MResourceLibrary bombs;
  bombs.m_Definition = own.m_Definition;
  bombs.m_Data.Allocate(grown.m_Size);
  std::memcpy(bombs.m_Data.m_Data, grown.m_Data, static_cast<size_t>(grown.m_Size));
  MXmlItem* index = bombs.m_Definition.GetSubItem(MStringT<60>(MResourceLibrary::RootName));
  for (const char* name : {"bitmapyes", "bitmapno", "bitmapnotice", "bitmapquestion", "bitmapexclamation"}) {
    ASSERT_FALSE(own.Exists(MStringT<60>(name))) << name;
    auto* entry = new MXmlItem(MStringT<60>("resource"), index);
    entry->SetAttribute(MStringAndHashT<24>(MStringT<60>("id")), MVariant(name));
    entry->SetAttribute(MStringAndHashT<24>(MStringT<60>("offset")), MVariant(static_cast<int32_t>(data)));
    entry->SetAttribute(MStringAndHashT<24>(MStringT<60>("size")), MVariant(static_cast<int32_t>(jpeg.size())));
  }
  bombs.DetectResources();
  std::unique_ptr<MResourceLibrary> buffer(ProductBufferHolding(bombs));
  MMemoryStream bufferBytes;
  buffer->Save(bufferBytes);
  bufferBytes.Seek(0, MStream::kSeekFromBeginning);
  global.Load(static_cast<MStream&>(bufferBytes));
  MWindows::SetStyleFactory(&StyleInFolder);

  AlertRecorder alerts;
  const bool started = m_Plugin->InitializeMWindows();
  global.Clear();
  global.LoadEmbedded(MModuleResourceBuffer, MModuleResourceBufferSize);
  ASSERT_TRUE(started);
  EXPECT_EQ(AlertRecorder::Alerts(),
            (std::vector<std::string>{
                "The style could not be loaded.\n\nError loading JPEG file - Image of more than 33554432 pixels"}));
  auto* style = dynamic_cast<MTexturedStyle*>(m_Module.GetDefaultStyle());
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(Text(style->GetStyleName()), "Neon");
  EXPECT_FALSE(style->WerePicturesRefused());
  ASSERT_TRUE(OpenEditor());
  EXPECT_EQ(m_Editor->GetPlacements().size(), 111u);
}

}  // namespace
