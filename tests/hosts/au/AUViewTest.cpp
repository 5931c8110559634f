// The Audio Unit editor view on a headless screen: the view information, the view factory,
// the editor window made, displayed and shown as the window system's native view, and the
// two process-wide switches that Logic and GarageBand need.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string>

#include "AUProbe.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "kernel/MEventProcessor.h"
#include "platform/runloop/RunLoop.h"
#include "plugin/MPluginWindow.h"
#include "styles/MPlainStyle.h"

namespace {

using namespace autest;

// A probe whose editor can be refused and whose windows are counted. The count tells the tests
// whether a later view request reuses the window or makes another.
class ViewPlugin : public Probe {
 public:
  bool InitializeMWindows() override { return m_HasGui; }
  MPluginWindow* CreatePluginWindowObject(MControl& parent, const MStringT<60>& name) override {
    ++m_Made;
    auto* window = new MPluginWindow(parent, name, *this);
    // A resizable editor, as one whose size the state keeps is.
    window->SetControlFlag(MControlFlag::kFitFixedDimensions, false);
    window->SetControlFlag(MControlFlag::kResizableX, true);
    window->SetControlFlag(MControlFlag::kResizableY, true);
    return window;
  }
  bool m_HasGui = true;
  int m_Made = 0;
};

// The platform probe is a plain function without a context argument, so the facts reach it through
// this global. TestFacts reads it at each call, and a change takes effect at the next one.
// TearDown does not reset it, so a test that depends on the facts sets them itself.
MAUPlatformFacts g_Facts{0, 0};
MAUPlatformFacts TestFacts() { return g_Facts; }

// A made-up handle that must not be read through, as it points at nothing. It serves to match the
// number given to the unit in SetUp.
AudioComponentInstance FakeInstance(uintptr_t n) { return reinterpret_cast<AudioComponentInstance>(n); }

class AUView : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    // Ends whatever set-up the windows module already has, so that Initialize attaches it to the
    // headless system. The reference taken first keeps Instance available for both calls.
    MWindows::Instance->Finish();
    MWindowSystemHeadless::Screen screen;
    // Far larger than the 800 by 600 editor, so the screen gives no reason to shrink the window.
    screen.m_Frame = {0, 0, 3840, 2160};
    screen.m_VisibleFrame = {0, 0, 3840, 2160};
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
    m_Module.SetDefaultStyle(&m_Style);
    plugin = new ViewPlugin();
    // The adapter takes the plug-in over; the raw pointer is valid until the unit is reset. Tests
    // reach this unit by asking for the view of handle 0xA0F1.
    unit = std::make_unique<Unit>(plugin, FakeInstance(0xA0F1));
    plugin->m_WindowsModule = &m_Module;
    plugin->m_EditorWidth = 800;
    plugin->m_EditorHeight = 600;
    // The probe, the resize switch and the tablet switch are process-wide, so their old values are
    // kept here and written back in TearDown. Otherwise one test's host would show in the next.
    m_PreviousProbe = MAUSetPlatformProbe(&TestFacts);
    m_ResizeFix = MWindowSystemCocoa::ResizeFixActive;
    m_Tablet = MWindows::ForceEnableTabletMode;
  }
  void TearDown() override {
    // The order matters: the unit goes first, with its plug-in and editor, while the window system
    // and the run loop still stand. Events left in the queue then run before Finish, and the
    // module's reference is let go last, after the final use of Instance.
    unit.reset();
    MEventProcessor::Global.ExecuteEvents();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
    MAUSetPlatformProbe(m_PreviousProbe);
    MWindowSystemCocoa::ResizeFixActive = m_ResizeFix;
    MWindows::ForceEnableTabletMode = m_Tablet;
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  MPlainStyle m_Style;
  MWindowsModule m_Module;
  ViewPlugin* plugin = nullptr;  // owned by the adapter
  std::unique_ptr<Unit> unit;
  MAUPlatformProbe m_PreviousProbe = nullptr;
  char m_ResizeFix = 0;
  char m_Tablet = 0;
};

std::string PathOf(CFURLRef url) {
  UInt8 buffer[4096];
  // A failed conversion gives a text that no real path equals, so the comparison fails instead of
  // reading an unset buffer.
  return CFURLGetFileSystemRepresentation(url, true, buffer, sizeof(buffer)) ? reinterpret_cast<char*>(buffer) : "<none>";
}

TEST_F(AUView, TheViewInformationNamesTheBundleAndTheFactoryClass) {
  const long before = CFLiveObjectCount();
  AudioUnitCocoaViewInfo info{};
  MCreateAudioUnitCocoaViewInfo(info);
  Dl_info library{};
  // Finds the binary that holds the function, as the expected location must be worked out from
  // where the code was loaded. dladdr answers 0 on failure.
  ASSERT_NE(dladdr(reinterpret_cast<const void*>(&MCreateAudioUnitCocoaViewInfo), &library), 0);
  const std::filesystem::path file(library.dli_fname);
  ASSERT_NE(info.mCocoaAUViewBundleLocation, nullptr);
  EXPECT_EQ(CFGetTypeID(info.mCocoaAUViewBundleLocation), CFURLGetTypeID());
  auto url = static_cast<CFURLRef>(info.mCocoaAUViewBundleLocation);
  // Three steps up from the binary: X.component/Contents/MacOS/X leads to X.component.
  EXPECT_EQ(PathOf(url), file.parent_path().parent_path().parent_path().string());
  EXPECT_TRUE(CFURLHasDirectoryPath(url));
  EXPECT_EQ(Text(info.mCocoaAUViewClass[0]), "GlarvexCocoaView");
  // Both objects were created for the caller, so the count returns to its start after these two
  // releases.
  CFRelease(info.mCocoaAUViewBundleLocation);
  CFRelease(info.mCocoaAUViewClass[0]);
  EXPECT_EQ(CFLiveObjectCount(), before) << "the host owns both objects, and nothing else stays";

  GlarvexCocoaView factory;
  EXPECT_EQ(factory.init(), &factory);
  EXPECT_EQ(factory.Adapter, nullptr);
  EXPECT_EQ(factory.interfaceVersion(), 0u);
  EXPECT_STREQ(factory.description(), " Cocoa View");
}

TEST_F(AUView, NoAdapterAddressOrNoWindowGivesNoView) {
  // A handle of no unit of ours does not answer the address property.
  EXPECT_EQ(MAUDispatchCreateCocoaGUI(FakeInstance(0xBAD)), nullptr);
  EXPECT_EQ(MAUDispatchCreateCocoaGUI(nullptr), nullptr);
  EXPECT_EQ(MAUCreateCocoaGUIImplementation(nullptr), nullptr);
  // Here the unit is found but its plug-in refuses the windows module. The request must end
  // without a view and without leaving an editor window behind.
  plugin->m_HasGui = false;
  EXPECT_EQ(MAUDispatchCreateCocoaGUI(FakeInstance(0xA0F1)), nullptr);
  EXPECT_EQ(plugin->GetEditorWindow(), nullptr);
}

TEST_F(AUView, TheViewIsTheShownEditorWindowOfThePlugin) {
  // The factory is a temporary and is gone after this statement, so the view must not depend on
  // it. The 10 by 10 is the host's preferred size.
  void* view = GlarvexCocoaView().init()->uiViewForAudioUnit(FakeInstance(0xA0F1), 10, 10);
  ASSERT_NE(view, nullptr);
  MControl* window = plugin->GetEditorWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(plugin->m_Made, 1);
  EXPECT_EQ(view, m_System.GetSystemViewHandle(*window));
  EXPECT_TRUE(window->HasControlFlag(MControlFlag::kVisible));
  EXPECT_EQ(plugin->m_SharedWindow->m_WindowDisplayed, 1);
  // The preferred size is not used: the editor has its stored size.
  EXPECT_EQ(window->GetEffectiveSize(), MVector2DT<int>(800, 600));
  // The native view keeps a pointer to its plug-in, which is the link the release test below
  // expects to be cut.
  GlarvexView* object = m_System.GetView(*window);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Plugin, plugin);

  // A second request (the exported road) shows the same window again.
  EXPECT_EQ(MAUDispatchCreateCocoaGUI(FakeInstance(0xA0F1)), view);
  EXPECT_EQ(plugin->m_Made, 1);
}

TEST_F(AUView, ReleasingTheViewHidesTheEditor) {
  ASSERT_NE(MAUDispatchCreateCocoaGUI(FakeInstance(0xA0F1)), nullptr);
  MControl* window = plugin->GetEditorWindow();
  GlarvexView* object = m_System.GetView(*window);
  ASSERT_NE(object, nullptr);
  // Called directly, in place of the host's last release. The object is read again just below, so
  // in this headless system dealloc must not free its memory.
  object->dealloc();
  EXPECT_EQ(plugin->m_SharedWindow->m_WindowDisplayed, 0);
  EXPECT_EQ(object->Plugin, nullptr);
  // The window stays for the next view.
  EXPECT_EQ(plugin->GetEditorWindow(), window);
  ASSERT_NE(MAUDispatchCreateCocoaGUI(FakeInstance(0xA0F1)), nullptr);
  // The kept window is displayed again, and the count of 1 shows that no second one was made.
  EXPECT_EQ(plugin->m_SharedWindow->m_WindowDisplayed, 1);
  EXPECT_EQ(plugin->m_Made, 1);
}

TEST_F(AUView, HostSwitchesForLogicAndGarageBand) {
  struct Case {
    const char* host;
    MAUPlatformFacts facts;
    // A 5 here means the switch was not written, which differs from being set to 0. With a Logic
    // host, major version 14 and m_Translated 0 give 2, m_Translated -1 gives 0, and major version
    // 12 leaves the 5.
    char resizeFix;
    // In these rows a Logic name turns tablet mode on whatever the facts are, also in capitals,
    // while GarageBand gets it with m_Translated 0 and not with 1.
    char tablet;
  };
  // Before each case: resize switch 5 and tablet mode off, so "unchanged" shows.
  const Case cases[] = {
      {"GarageBand 10", {0, 13}, 1, 1},
      {"GarageBand 10", {1, 13}, 0, 0},
      {"Logic 10", {0, 14}, 2, 1},
      {"LOGIC 10", {0, 14}, 2, 1},
      {"Logic", {-1, 14}, 0, 1},
      {"Logic", {0, 12}, 5, 1},
      {"Logic", {0, 0}, 5, 1},
      {"Ableton Live 11", {0, 13}, 5, 0},
      {"", {0, 13}, 5, 0},
  };
  // All rows share one unit, whose window is made for the first and shown again for the others.
  // The switches must therefore be worked out at each request and not just when a window is made.
  for (const Case& c : cases) {
    MWindowSystemCocoa::ResizeFixActive = 5;
    MWindows::ForceEnableTabletMode = 0;
    g_Facts = c.facts;
    (*unit)->m_HostInfo.m_HostName = MStringT<60>(c.host);
    ASSERT_NE(MAUDispatchCreateCocoaGUI(FakeInstance(0xA0F1)), nullptr) << c.host;
    EXPECT_EQ(MWindowSystemCocoa::ResizeFixActive, c.resizeFix) << c.host << " " << c.facts.m_Translated << " "
                                                                << c.facts.m_MajorVersion;
    EXPECT_EQ(MWindows::ForceEnableTabletMode, c.tablet) << c.host << " " << c.facts.m_Translated;
  }
}

// The built-in probe of this platform: native, no version; a Logic host then only gets
// tablet mode.
TEST_F(AUView, TheBuiltInPlatformIsNative) {
  // Null brings back the built-in probe in place of TestFacts, so g_Facts has no say here.
  // TearDown still restores the probe that stood before the test.
  MAUSetPlatformProbe(nullptr);
  MWindowSystemCocoa::ResizeFixActive = 5;
  MWindows::ForceEnableTabletMode = 0;
  (*unit)->m_HostInfo.m_HostName = MStringT<60>("Logic 10");
  ASSERT_NE(MAUDispatchCreateCocoaGUI(FakeInstance(0xA0F1)), nullptr);
  EXPECT_EQ(MWindowSystemCocoa::ResizeFixActive, 5);
  EXPECT_EQ(MWindows::ForceEnableTabletMode, 1);
}

}  // namespace
