// The GUI root: its heartbeat on a virtual clock and on the real loop, failures inside a
// heartbeat, sharing the root between modules, attaching the window system, waiting
// invalidations of destroyed controls, the style registry, and the global settings file.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gui/core/MControl.h"
#include "styles/MPlainStyle.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/windowsystem/MWindowSystem.h"
#include "io/MFile.h"
#include "io/MFileStream.h"
#include "io/MXmlItem.h"
#include "kernel/MEvent.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "platform/appkit/Alert.h"
#include "platform/runloop/RunLoop.h"
#include "plugin/MMainThread.h"
#include "support/DocumentsElsewhere.h"
#include "support/GlobalStateUp.h"

namespace {

using Text = MStringT<60>;
using Log = std::vector<std::string>;

// Copies element by element, one char for each, so that texts can be compared and printed as
// std::string.
std::string Utf8(const Text& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(text[i]);
  return out;
}

// A control that logs its invalidations and its window's hand-over to the window system.
struct Probe : MControl {
  // The log is held by reference and must outlive the control, which is why tests declare it
  // first.
  Probe(Log& log, const char* id) : MControl(nullptr, Text(id)), m_Log(log), m_Name(id) {}
  // Does not call the base, so an invalidation leaves just its log entry and whatever the hook
  // does. Hooks throw or delete another control to disturb a running heartbeat.
  void Invalidate() override {
    m_Log.push_back("invalidate " + m_Name);
    if (m_OnInvalidate) m_OnInvalidate();
  }
  bool PerformInvalidate() override {
    m_Log.push_back("perform " + m_Name);
    return MControl::PerformInvalidate();
  }
  void InitializeControl() override {
    m_Log.push_back("initialize " + m_Name);
    // Throws after logging, so the failed attempt still shows in the log.
    if (m_ThrowOnInitialize) throw MException("", "cannot initialise", 0);
  }
  Log& m_Log;
  std::string m_Name;
  std::function<void()> m_OnInvalidate;
  bool m_ThrowOnInitialize = false;
};

struct Handlers : MEventTarget {
  explicit Handlers(Log& log) : m_Log(log) {}
  void First(MOnNotifyParams&) { m_Log.push_back("timer 1"); }
  void Second(MOnNotifyParams&) { m_Log.push_back("timer 2"); }
  void Deferred(MOnNotifyParams&) { m_Log.push_back("deferred"); }
  void Throw(MOnNotifyParams&) { throw MException("", "handler failed", 0); }
  // The outer heartbeat arrives with depth 0, raises it to 1 and starts an inner heartbeat. That
  // one calls this handler again, finds 1 and starts nothing, so there is exactly one level of
  // nesting. Both calls count back down to 0.
  void Nested(MOnNotifyParams&) {
    if (m_Depth++ == 0) MWindows::OnTimerHandler();  // what a modal loop's timer does
    --m_Depth;
  }
  Log& m_Log;
  int m_Depth = 0;
};

// Every switch of the settings file, to compare and to restore.
struct Switches {
  // A new switch has to be added in three places: as a field, in Now and in Apply. Otherwise a
  // test could leak its value into the next one.
  int gpu, fps, preload, memory, threads;
  char hdpi, keyboard, updates, minimize, tablet, disableMBX;
  uint8_t sleep;
  bool antialias;
  std::string sampleRoot;

  // The values are matched to the fields by position, so their order must follow the declarations
  // above.
  static Switches Now() {
    return {MWindows::EnableGPU,
            MWindows::FPS,
            MWindows::SamplePreloadingLength,
            MWindows::SampleMaxMemory,
            MWindows::ParallelLoadingThreads,
            MWindows::EnableHDPI,
            MWindows::EnablePluginKeyboardInput,
            MWindows::CheckForUpdates,
            MWindows::SampleMinimizeSize,
            MWindows::EnableTabletMode,
            static_cast<char>(MXmlItem::DisableMBX),
            MWindows::PluginSleepOnSilence.load(),
            MWindows::SaturationAntialiasing,
            Utf8(MWindows::SampleRoot)};
  }
  void Apply() const {
    MWindows::EnableGPU = gpu;
    MWindows::FPS = fps;
    MWindows::SamplePreloadingLength = preload;
    MWindows::SampleMaxMemory = memory;
    MWindows::ParallelLoadingThreads = threads;
    MWindows::EnableHDPI = hdpi;
    MWindows::EnablePluginKeyboardInput = keyboard;
    MWindows::CheckForUpdates = updates;
    MWindows::SampleMinimizeSize = minimize;
    MWindows::EnableTabletMode = tablet;
    MXmlItem::DisableMBX = disableMBX != 0;
    MWindows::PluginSleepOnSilence = sleep;
    MWindows::SaturationAntialiasing = antialias;
    MWindows::SampleRoot = Text(sampleRoot.c_str());
  }
  // Compares member by member, the sample root included, so one check covers all the switches.
  bool operator==(const Switches&) const = default;
};

// The two bits of the SSE control register: 0x8000 flushes denormal results to zero and 0x0040
// reads denormal inputs as zero.
const unsigned kDazFtz = 0x8040;

class GuiRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before any root exists, because making one loads the settings file and may overwrite
    // the switches.
    m_Switches = Switches::Now();
    // Unlike the setup of a shared root, this makes none: each test calls AddReference or creates
    // a module itself, after the manual loop is in place, so the heartbeat follows the virtual
    // clock.
    m_Previous = runloop::SetMainLoop(&m_Loop);
    // Every test starts without a settings file and writes its own where it needs one.
    std::remove(Path().c_str());
  }
  void TearDown() override {
    while (MWindows::Instance) MWindows::ReleaseReference();
    // The root is released before this, so its timer leaves the loop it was started on.
    runloop::SetMainLoop(m_Previous);
    if (MFile::Exists(MWindows::GetGPUSettingsPath())) MFile::Delete(MWindows::GetGPUSettingsPath());
    // Comes after the last root is gone, since loading and the tests themselves change the
    // switches.
    m_Switches.Apply();
  }
  static std::string Path() { return Utf8(MWindows::GetGPUSettingsPath()); }
  // Binary mode keeps the bytes as given, which matters for the damaged contents used below. A
  // failed ASSERT leaves only this helper, not the test that called it.
  static void WriteFile(const std::string& bytes) {
    FILE* file = std::fopen(Path().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  // A file that cannot be opened gives an empty string.
  static std::string ReadFile() {
    std::string bytes;
    if (FILE* file = std::fopen(Path().c_str(), "rb")) {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
      std::fclose(file);
    }
    return bytes;
  }
  // The attributes of the saved file's root as "name=value", in file order.
  static std::vector<std::string> SavedAttributes() {
    // Goes through MXmlItem instead of comparing text, so the checks depend on names, values and
    // order but not on the layout of the file.
    MXmlItem item;
    item.Load(MWindows::GetGPUSettingsPath());
    std::vector<std::string> out;
    for (MAttribute* a = item.GetFirstAttribute(); a; a = a->m_Next)
      out.push_back(Utf8(a->m_Name.GetString()) + "=" + Utf8(a->m_Value.GetString()));
    return out;
  }

  Switches m_Switches;
  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
};

// ---- Heartbeat ----------------------------------------------------------------------------------

TEST_F(GuiRoot, HeartbeatComesEvery25msAndRunsItsStepsInOrder) {
  Log log;
  MWindows& root = MWindows::AddReference();
  Handlers handlers(log);
  root.m_OnTimer.Add(&handlers, &Handlers::First);
  root.m_OnTimer.Add(&handlers, &Handlers::Second);
  // An event executed with MEventProcessor::Global does not call its handler at once; it waits for
  // the next heartbeat.
  MEvent<MOnNotifyParams> later;
  later.Add(&handlers, &Handlers::Deferred);
  Probe w1(log, "W1"), w2(log, "W2"), pending(log, "P");
  root.m_Windows.Add(&w1);
  root.m_Windows.Add(&w2);

  // Clears both bits first, so finding them set afterwards proves that the heartbeat set them.
  _mm_setcsr(_mm_getcsr() & ~kDazFtz);
  // Stops one millisecond short of the first period of 25 ms: no tick yet, and what is queued now
  // must come with the tick at 25.
  m_Loop.RunFor(24);
  EXPECT_EQ(root.GetTimerTicks(), 0);
  later.Execute(MEventProcessor::Global, MOnNotifyParams{});
  root.InvalidateLater(pending);
  m_Loop.RunFor(1);
  EXPECT_EQ(root.GetTimerTicks(), 1);
  // The order is fixed: timer handlers in the order they were added, deferred events, waiting
  // invalidations, then the windows.
  EXPECT_EQ(log, (Log{"timer 1", "timer 2", "deferred", "invalidate P", "perform W1", "perform W2"}));
  EXPECT_EQ(_mm_getcsr() & kDazFtz, kDazFtz) << "denormals are zero and flushed to zero";

  log.clear();
  m_Loop.RunFor(50);
  // The clock is at 75 ms, so the ticks at 50 and 75 have been added to the first.
  EXPECT_EQ(root.GetTimerTicks(), 3);
  EXPECT_EQ(log, (Log{"timer 1", "timer 2", "perform W1", "perform W2", "timer 1", "timer 2", "perform W1", "perform W2"}))
      << "the deferred call and the invalidation ran once";
}

TEST_F(GuiRoot, OnTheRealLoopTenTicksTakeAtLeast250msAndStartReplacesTheTimer) {
  runloop::RunLoop real;
  // Set before the root is made, because the root puts its timer on the loop that is current at
  // that moment.
  runloop::SetMainLoop(&real);
  const int64_t start = real.NowMs();
  MWindows& root = MWindows::AddReference();
  EXPECT_EQ(real.GetTimerCount(), 1);
  // Ten ticks need about 250 ms; the limit of 5000 leaves room for a slow machine and still ends a
  // loop whose timer never fires.
  ASSERT_TRUE(real.RunUntil([&root] { return root.GetTimerTicks() >= 10; }, 5000));
  EXPECT_GE(real.NowMs() - start, 250) << "on the loop's monotonic clock";

  root.Start(10);
  EXPECT_EQ(real.GetTimerCount(), 1) << "the old timer is gone";
  EXPECT_EQ(root.GetPeriod(), 10);
  // Releases the root while the local loop still exists, so its timer can be taken off that loop.
  MWindows::ReleaseReference();
  EXPECT_EQ(real.GetTimerCount(), 0);
}

TEST_F(GuiRoot, FailuresEndTheTickQuietlyAndFreeTheTimerLock) {
  // The observer is a lambda without captures, so what it collects has to be static and is cleared
  // for repeated runs.
  static std::vector<std::string> fatal;
  fatal.clear();
  MFatalExceptionObserver previous = MSetFatalExceptionObserver([](const Text& text) { fatal.push_back(Utf8(text)); });
  Log log;
  MWindows& root = MWindows::AddReference();
  Handlers handlers(log);
  root.m_OnTimer.Add(&handlers, &Handlers::First);
  Probe window(log, "W"), bad(log, "B");
  root.m_Windows.Add(&window);
  // Asks from a thread of its own, because the thread that ran the heartbeat might be let in again
  // even if it still held the lock. The join makes the plain bool ready to read.
  auto timerLockIsFree = [] {
    bool free = false;
    std::thread([&free] {
      MLock& lock = MGlobalsInstance.m_GuiTimerLock;
      free = lock.Enter(false, 1, false);
      if (free) lock.Exit(1);
    }).join();
    return free;
  };

  struct Case {
    std::function<void()> fail;
    // Whether the fatal observer hears of the failure: the lock MException ends the tick in
    // silence, while an exception of another kind is reported.
    bool reported;
  };
  for (const Case& c : {Case{[] { throw MException("", "Could not acquire lock.", 0); }, false},
                        Case{[] { throw std::runtime_error("broken"); }, true}}) {
    log.clear();
    fatal.clear();
    bad.m_OnInvalidate = c.fail;
    root.InvalidateLater(bad);
    // Ticks by a direct call, so no clock is involved and the exception would reach the test if
    // the heartbeat let it out.
    root.OnTimer();
    EXPECT_EQ(log, (Log{"timer 1", "invalidate B"})) << "the windows' step did not run";
    EXPECT_TRUE(timerLockIsFree());
    EXPECT_EQ(fatal, c.reported ? Log{"SYSTEM EXCEPTION! MWindows::OnTimer"} : Log{});
    log.clear();
    // B is missing here: its invalidation left the queue although it threw, so one bad control
    // does not stop each following tick.
    root.OnTimer();
    EXPECT_EQ(log, (Log{"timer 1", "perform W"})) << "the next tick runs every step";
  }

  // A timer handler's MException stays inside that handler: the others and the later steps
  // still run.
  root.m_OnTimer.Delete(&handlers);
  // Added ahead of First, so that the entry of First proves the handlers after a failing one are
  // still called. Throw itself logs nothing.
  root.m_OnTimer.Add(&handlers, &Handlers::Throw);
  root.m_OnTimer.Add(&handlers, &Handlers::First);
  log.clear();
  fatal.clear();
  root.OnTimer();
  EXPECT_EQ(log, (Log{"timer 1", "perform W"}));
  EXPECT_TRUE(fatal.empty());
  // The observer is global; the one found at the start goes back in place.
  MSetFatalExceptionObserver(previous);
}

TEST_F(GuiRoot, AHeartbeatStartedInsideAHandlerRunsOnTheSameThread) {
  Log log;
  MWindows& root = MWindows::AddReference();
  Handlers handlers(log);
  root.m_OnTimer.Add(&handlers, &Handlers::Nested);
  root.m_OnTimer.Add(&handlers, &Handlers::First);
  Probe window(log, "W");
  root.m_Windows.Add(&window);
  root.OnTimer();
  // The outer heartbeat counts one tick and the inner one another. The inner run logs its timer
  // and window steps while the outer is still in its first handler, and the outer then repeats
  // both.
  EXPECT_EQ(root.GetTimerTicks(), 2);
  EXPECT_EQ(log, (Log{"timer 1", "perform W", "timer 1", "perform W"})) << "the inner heartbeat ran whole first";
}

// ---- The root's lifetime and its window system --------------------------------------------------

TEST_F(GuiRoot, ModulesShareOneRootAndTheLastDeletesIt) {
  Log log;
  Handlers watcher(log);
  // The modules are created with new so that the test picks the order in which they go: the one
  // that brought the root into being leaves first.
  auto* first = new MWindowsModule;
  MWindows* root = MWindows::Instance;
  ASSERT_NE(root, nullptr);
  root->m_OnTimer.Add(&watcher, &Handlers::First);
  auto* second = new MWindowsModule;
  EXPECT_EQ(MWindows::Instance, root);
  EXPECT_EQ(root->GetReferenceCount(), 2);
  delete first;
  EXPECT_EQ(MWindows::Instance, root);
  EXPECT_EQ(root->GetReferenceCount(), 1);
  // The target's own count of the events it is connected to; it shows from outside whether the
  // root's timer event still exists.
  EXPECT_EQ(watcher.GetEventCount(), 1);
  delete second;
  EXPECT_EQ(MWindows::Instance, nullptr);
  EXPECT_EQ(watcher.GetEventCount(), 0) << "the root and its timer event are gone";
  EXPECT_EQ(m_Loop.GetTimerCount(), 0) << "so is its heartbeat";
}

// Plain globals, as the factory is a function pointer and the systems are deleted by the root, out
// of the test's reach.
int g_SystemsMade = 0;
int g_SystemsDeleted = 0;
bool g_FailInitialize = false;
struct CountedSystem : MWindowSystem {
  CountedSystem() { ++g_SystemsMade; }
  ~CountedSystem() override { ++g_SystemsDeleted; }
  // Fails on request after construction is complete, so a failed attachment still has an object
  // that must be deleted.
  void Initialize(MWindows&) override {
    if (g_FailInitialize) throw MException("", "no display", 0);
  }
};
MWindowSystem* MakeCounted() { return new CountedSystem; }

TEST_F(GuiRoot, InitializeAttachesOneWindowSystemAndRetriesAfterAFailure) {
  // The counters are global and would keep their values if the test ran again.
  g_SystemsMade = g_SystemsDeleted = 0;
  MWindows::SetDefaultWindowSystemFactory(&MakeCounted);
  MWindows& root = MWindows::AddReference();

  g_FailInitialize = true;
  // The exception reaches the caller and the root stays without a system, which is what allows the
  // retry below.
  EXPECT_THROW(root.Initialize(nullptr), MException);
  EXPECT_EQ(root.GetWindowSystem(), nullptr);
  EXPECT_EQ(g_SystemsDeleted, 1) << "the failed system is deleted";

  g_FailInitialize = false;
  root.Initialize(nullptr);
  MWindowSystem* made = root.GetWindowSystem();
  ASSERT_NE(made, nullptr);
  // A second call with a system attached makes nothing, as the count of three below confirms.
  root.Initialize(nullptr);
  CountedSystem other;
  root.Initialize(&other);
  EXPECT_EQ(root.GetWindowSystem(), made) << "later systems are ignored";
  // The three are the one that failed, the one in use and the local one.
  EXPECT_EQ(g_SystemsMade, 3);
  MWindows::SetDefaultWindowSystemFactory(nullptr);
  MWindows::ReleaseReference();
  // The failed system and the root's own one are deleted; the local one is still alive at this
  // point.
  EXPECT_EQ(g_SystemsDeleted, 2) << "the root deletes the system it made";
}

TEST_F(GuiRoot, DestroyedControlsAreNeverInvalidated) {
  Log log;
  MWindows& root = MWindows::AddReference();
  auto* twice = new Probe(log, "T");
  auto* victim = new Probe(log, "V");
  Probe keeper(log, "K");
  // K's invalidation destroys V, which waits behind it in the same heartbeat.
  keeper.m_OnInvalidate = [&victim] {
    delete victim;
    victim = nullptr;
  };
  // The queue asks for T, K, T and V. Deleting T must take out both of its requests before the
  // heartbeat, and K's hook takes out V while the heartbeat is working through the queue. What
  // remains is K alone.
  root.InvalidateLater(*twice);
  root.InvalidateLater(keeper);
  root.InvalidateLater(*twice);
  root.InvalidateLater(*victim);
  delete twice;
  root.OnTimer();
  EXPECT_EQ(log, (Log{"invalidate K"}));
  EXPECT_EQ(victim, nullptr);
}

// ---- The GUI thread ------------------------------------------------------------------------------

// Where a posted event ran, and whether it counted as the GUI thread there.
struct GuiThreadProbe : MEventTarget {
  void OnPosted(MOnNotifyParams&) {
    m_OnMessageThread.store(MMainThread::IsMessageThread());
    m_Gui.store(MWindows::IsGuiThread());
    // Stored last: a thread that sees m_Ran set can rely on the two results before it.
    m_Ran.store(true);
  }
  std::atomic<bool> m_Ran{false}, m_OnMessageThread{false}, m_Gui{false};
};

// Whether another thread counts, with the main lock held or not.
bool GuiOnAnotherThread(bool holdingTheMainLock) {
  bool gui = false;
  // A fresh thread has not made the root, so nothing but the main lock can make it count. The join
  // comes before the result is read.
  std::thread([&] {
    if (!holdingTheMainLock) {
      gui = MWindows::IsGuiThread();
      return;
    }
    MMainLockGuard lock;
    gui = MWindows::IsGuiThread();
  }).join();
  return gui;
}

// The root's maker counts until the library's message thread runs; from then on, until it
// ended again, only the holder of the main lock does, so that no thread touches the tree
// beside a pass. The message thread's own passes count.
TEST(GuiThread, WhileTheMessageThreadRunsOnlyTheMainLocksHolderCounts) {
  // The expectations of the first round hold only if no earlier test left the message thread
  // running.
  ASSERT_FALSE(MMainThread::IsAlive());
  GlobalStateUp state;
  MWindowsModule module;  // the root, made on this thread without the main lock
  // On the heap, so that it can be deleted by hand at the end, while the main lock is held.
  auto* control = new MControl(nullptr, Text("C"));
  // The third round repeats the first after the thread has come and gone, which shows that the
  // root's maker gets its standing back.
  for (const bool running : {false, true, false}) {
    if (running) MMainThread::Acquire();
    SCOPED_TRACE(running ? "message thread running" : "no message thread");
    EXPECT_EQ(MWindows::IsGuiThread(), !running) << "the root's maker without the main lock";
    // The call returns true when it has queued the invalidation. On a thread that counts as the
    // GUI thread it returns false and queues nothing.
    EXPECT_EQ(control->QueueInvalidateFromOtherThread(), running) << "an invalidation from it waits for a pass";
    {
      // The inner block gives the lock back before another thread asks for it below; holding it on
      // would leave that thread waiting and this one stuck in the join.
      MMainLockGuard lock;
      EXPECT_TRUE(MWindows::IsGuiThread()) << "the root's maker holding the main lock";
    }
    EXPECT_FALSE(GuiOnAnotherThread(false));
    EXPECT_TRUE(GuiOnAnotherThread(true));
    if (!running) continue;
    GuiThreadProbe probe;
    MEvent<MOnNotifyParams> posted;
    posted.Add(&probe, &GuiThreadProbe::OnPosted);
    posted.Execute(MEventProcessor::Global, MOnNotifyParams{nullptr, &probe, 0});
    // The event arrives on another thread at a time of its own, so the test polls, and gives up
    // after 30 seconds so that it cannot hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!probe.m_Ran.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(probe.m_Ran.load()) << "the post ran";
    EXPECT_TRUE(probe.m_OnMessageThread.load());
    EXPECT_TRUE(probe.m_Gui.load()) << "a pass of the message thread";
    // Joins the thread before probe and posted go out of scope, so no handler can run on them
    // afterwards.
    MMainThread::Release();
    EXPECT_FALSE(MMainThread::IsAlive()) << "the last Release joined the thread";
  }
  // No pass may run while the control goes (none runs any more), and the invalidation it
  // queued goes with it.
  MMainLockGuard lock;
  delete control;
}

// ---- Styles -------------------------------------------------------------------------------------

struct TestStyle : MPlainStyle {
  TestStyle(Log& log, std::string colour) : m_Log(log), m_Colour(std::move(colour)) {}
  ~TestStyle() override { m_Log.push_back("deleted " + m_Colour); }
  // The copy starts out with a colour of its own, so finding \"red\" in it later proves that the
  // configuration was carried over by SaveConfiguration and LoadConfiguration.
  MStyle* Duplicate() override { return new TestStyle(m_Log, "copy"); }
  void SaveConfiguration(MXmlItem& item) override { item.SetAttribute("Colour", MVariant(m_Colour.c_str())); }
  void LoadConfiguration(MXmlItem& item) override { m_Colour = Utf8(item.GetAttribute("Colour", Text())); }
  void Initialize(MWindowsModule& module) override {
    m_Log.push_back("initialised " + m_Colour);
    m_Initialized = &module;
  }
  // Logs the flush switch as it stands during the call, which shows whether pending input was held
  // off while the control was being set up.
  void InitControl(MControl& control) override {
    m_Log.push_back("reinitialize " + Utf8(control.GetID()) + " flush " + std::to_string(MWindows::FlushMessagesEnabled));
  }
  Log& m_Log;
  std::string m_Colour;
  MWindowsModule* m_Initialized = nullptr;
};

TEST_F(GuiRoot, AStyleHeldTwiceIsCopiedBeforeItChanges) {
  Log log;
  MWindowsModule module;
  MWindows& root = *MWindows::Instance;
  // Made with new because ReleaseStyle deletes a style when its last reference goes.
  auto* style = new TestStyle(log, "red");
  style->m_Module = &module;
  root.RegisterStyle(*style);
  EXPECT_EQ(root.PrepareChangeStyle(*style), style) << "held once, the style itself";

  root.RegisterStyle(*style);
  // With two references, changing the style itself would also change it for the other holder. One
  // reference moves to a copy instead, leaving one on each.
  auto* copy = static_cast<TestStyle*>(root.PrepareChangeStyle(*style));
  ASSERT_NE(copy, style);
  EXPECT_EQ(copy->m_Colour, "red") << "the copy carries the configuration";
  EXPECT_EQ(copy->m_Initialized, &module);
  EXPECT_EQ(copy->m_Module, &module);
  EXPECT_EQ(copy->m_ReferenceCount.load(), 1);
  EXPECT_EQ(style->m_ReferenceCount.load(), 1);
  // The style has an entry for each of its two registrations and the copy adds a third; moving the
  // reference removed no entry.
  ASSERT_EQ(root.GetStyles().GetCount(), 3) << "registered once per registration";
  EXPECT_EQ(root.GetStyles()[2], copy);
  // The single entry belongs to the copy. That it says \"red\" shows that the configuration was
  // loaded before Initialize ran.
  EXPECT_EQ(log, (Log{"initialised red"}));

  root.RegisterStyle(*copy);
  root.ReleaseStyle(*copy);
  EXPECT_EQ(copy->m_ReferenceCount.load(), 1) << "two references: only counted down";
  EXPECT_EQ(log.size(), 1u);
  root.ReleaseStyle(*copy);
  EXPECT_EQ(log.back(), "deleted red");
  // The last reference clears both entries of the style, so the list ends up empty.
  root.ReleaseStyle(*style);
  EXPECT_EQ(log.back(), "deleted red");
  EXPECT_EQ(root.GetStyles().GetCount(), 0);
}

TEST_F(GuiRoot, UpdateStyleReinitialisesItsWindowsInitialisesTheOthersAndStopsAtAFailure) {
  Log log;
  MWindowsModule module;
  MWindows& root = *MWindows::Instance;
  TestStyle changed(log, "changed"), other(log, "other");
  // B and D get no style of their own, so they fall under this default and not under the changed
  // style.
  module.SetDefaultStyle(&other);
  Probe a(log, "A"), b(log, "B"), c(log, "C"), d(log, "D");
  a.m_Module = b.m_Module = c.m_Module = d.m_Module = &module;
  a.SetStyle(&changed);
  c.SetStyle(&changed);
  for (Probe* w : {&a, &b, &c, &d}) root.m_Windows.Add(w);
  // Drops what the setup logged, so the comparison starts with UpdateStyle.
  log.clear();

  root.UpdateStyle(changed);
  // The windows are taken in list order. Those using the changed style go through its InitControl
  // with flushing off; the others are initialised and invalidated by themselves.
  EXPECT_EQ(log, (Log{"reinitialize A flush 0", "initialize B", "invalidate B", "reinitialize C flush 0", "initialize D",
                      "invalidate D"}));
  EXPECT_EQ(MWindows::FlushMessagesEnabled, 1);

  log.clear();
  // B fails between two windows that use the style: A is done, C and D are not reached, the
  // exception does not come out of UpdateStyle, and the flush switch is still put back.
  b.m_ThrowOnInitialize = true;
  root.UpdateStyle(changed);
  EXPECT_EQ(log, (Log{"reinitialize A flush 0", "initialize B"})) << "later windows are skipped";
  EXPECT_EQ(MWindows::FlushMessagesEnabled, 1);
  // Takes the default style away from the module, which outlives the local style.
  module.SetDefaultStyle(nullptr);
  log.clear();
}

TEST(GuiRootColours, ColourListStepsTheHueBy47) {
  struct Case {
    int index;
    unsigned char hue;
  };
  // The hue starts at 255 and drops by 47 per index within one byte: 255 - 47 = 208, and 255 - 6 *
  // 47 = -27 wraps to 229. A negative index gives the same as 0.
  for (const Case& c : {Case{0, 255}, Case{1, 208}, Case{6, 229}, Case{-3, 255}}) {
    MColor expected(0, 0, 0, 255);
    expected.SetHSV(c.hue, 200, 180);
    const MColor got = MWindows::GetColorList(c.index, 200, 180);
    EXPECT_TRUE(got.r == expected.r && got.g == expected.g && got.b == expected.b && got.a == 255) << c.index;
  }
}

// ---- "GPU.xml" ----------------------------------------------------------------------------------

TEST_F(GuiRoot, SettingsFileGivesRateAndTabletModeAndASaveKeepsWhatItDoesNotKnow) {
  WriteFile("<GPU FPS=\"50\" TabletMode=\"1\" Other=\"kept\"><Child a=\"1\"/></GPU>");
  MWindows& root = MWindows::AddReference();
  // 50 frames per second make 1000 / 50 = 20 ms.
  EXPECT_EQ(root.GetPeriod(), 20);
  EXPECT_EQ(MWindows::EnableTabletMode, 1);
  // Keys the file lacks take their file defaults, not the values in force without a file.
  EXPECT_EQ(MWindows::EnableGPU, 1);
  EXPECT_EQ(MWindows::EnablePluginKeyboardInput, 1);
  EXPECT_EQ(MWindows::SampleMaxMemory, 4000);
  EXPECT_EQ(Utf8(MWindows::SampleRoot), Utf8(MWindows::SampleRootDefault));

  MWindows::EnableGPU = 0;
  MWindows::StoreGPUSettings();
  // Attributes that were read keep their places and unknown ones stay. Enable is new, because 0
  // differs from its file default 1, and goes to the end.
  EXPECT_EQ(SavedAttributes(), (std::vector<std::string>{"FPS=50", "TabletMode=1", "Other=kept", "Enable=0"}));
  MXmlItem saved;
  saved.Load(MWindows::GetGPUSettingsPath());
  EXPECT_NE(saved.GetExistingSubItem(Text("Child")), nullptr) << "unknown children survive";
  EXPECT_EQ(ReadFile().substr(0, 5), "<?xml");
}

TEST_F(GuiRoot, EveryStoredFormReadsAndTheSaveIsAlwaysText) {
  MXmlItem item(Text("GPU"));
  // Stored as a number, not as text, so the binary forms have to carry a typed value that still
  // reads as 50.
  item.SetAttribute("FPS", MVariant(static_cast<int32_t>(50)));
  struct Case {
    const char* form;
    std::function<void()> write;
  };
  for (const Case& c : {Case{"compressed binary", [&] { item.SaveMBX(MWindows::GetGPUSettingsPath(), 1); }},
                        Case{"binary", [&] { item.SaveMBX(MWindows::GetGPUSettingsPath(), 0); }},
                        Case{"compressed text", [&] { item.SaveXML(MWindows::GetGPUSettingsPath(), 1); }},
                        Case{"base64 line", [&] { WriteFile(Utf8(item.SaveBASE64())); }}}) {
    SCOPED_TRACE(c.form);
    c.write();
    // Puts the rate back, so that 50 can only have come from the file of this round.
    MWindows::FPS = 40;
    MWindows::AddReference();
    EXPECT_EQ(MWindows::FPS, 50);
    MWindows::StoreGPUSettings();
    EXPECT_EQ(ReadFile()[0], '<');
    EXPECT_EQ(SavedAttributes(), (std::vector<std::string>{"FPS=50"}));
    // The settings are loaded when a root is made, so the old one has to go before the next form
    // can be tried.
    MWindows::ReleaseReference();
  }
}

TEST_F(GuiRoot, KeysAtTheirFileDefaultsAreDroppedAndTheRestWritten) {
  struct Case {
    const char* file;
    std::vector<std::string> saved;
  };
  // The first file holds nothing but file defaults and saves empty. The second has another root
  // name, is read all the same and keeps its three differing values. The third names a missing
  // folder, which turns into the default and is dropped.
  for (const Case& c : {Case{"<GPU FPS=\"40\" HDPI=\"1\" DisableMBX=\"0\"/>", {}},
                        Case{"<Settings Enable=\"2\" SampleMaxMemory=\"10000\" PluginSleepOnSilence=\"0\"/>",
                             {"Enable=2", "SampleMaxMemory=10000", "PluginSleepOnSilence=0"}},
                        Case{"<GPU SampleRoot=\"/no/such/folder\"/>", {}}}) {
    SCOPED_TRACE(c.file);
    WriteFile(c.file);
    MWindows::AddReference();
    MWindows::StoreGPUSettings();
    EXPECT_EQ(SavedAttributes(), c.saved);
    MWindows::ReleaseReference();
  }
  EXPECT_EQ(Utf8(MWindows::SampleRoot), Utf8(MWindows::SampleRootDefault)) << "a missing folder reads as the default";

  // An existing folder is kept in its corrected form.
  const std::string existing = Utf8(MFile::SystemPath::Get(MFile::SystemPath::Home));
  // The trailing slash is the part to be corrected: both the value in force and the saved one lack
  // it.
  WriteFile("<GPU SampleRoot=\"" + existing + "/\"/>");
  MWindows::AddReference();
  EXPECT_EQ(Utf8(MWindows::SampleRoot), existing);
  MWindows::StoreGPUSettings();
  EXPECT_EQ(SavedAttributes(), (std::vector<std::string>{"SampleRoot=" + existing}));
}

// Older releases pointed the sample folder at ~/Documents/Samples: where that folder is and
// the documents folder is another now, it stays the default, and nothing moves between the
// user's sample folders.
TEST_F(GuiRoot, TheDefaultSampleFolderIsTheOneOlderReleasesUsedBelowTheHomeDocuments) {
  namespace fs = std::filesystem;
  const std::string home = Utf8(MFile::SystemPath::Get(MFile::SystemPath::Home));
  {
    // Holds for the inner block only: there the documents folder is ~/Dokumente instead of
    // ~/Documents.
    glarvex_test::DocumentsElsewhere elsewhere("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    // The Kit folder inside shows in both rounds that the samples were left where they are.
    fs::create_directories(home + "/Dokumente/Samples/Kit");
    for (const bool oldExists : {false, true}) {
      if (oldExists) fs::create_directories(home + "/Documents/Samples");
      // Cleared so that the default is worked out anew in each round; the expected folder changes
      // once the old one exists.
      MWindows::SampleRootDefault = Text();
      WriteFile("<GPU/>");
      MWindows::AddReference();
      EXPECT_EQ(Utf8(MWindows::SampleRootDefault), home + (oldExists ? "/Documents/Samples" : "/Dokumente/Samples"));
      EXPECT_TRUE(fs::is_directory(home + "/Dokumente/Samples/Kit"));
      MWindows::ReleaseReference();
    }
  }
  // Removes the folders again after the redirection has ended, so later tests find neither.
  fs::remove_all(home + "/Documents/Samples");
  fs::remove_all(home + "/Dokumente");
  MWindows::SampleRootDefault = Text();
}

TEST_F(GuiRoot, ASaveWithoutAFileWritesTheValuesInForceThatDifferFromTheFileDefaults) {
  MWindows::AddReference();
  MWindows::StoreGPUSettings();
  // Without a file the values in force differ from the file defaults in these five places. The
  // frame rate of 40 equals its default and is left out.
  EXPECT_EQ(SavedAttributes(), (std::vector<std::string>{"Enable=0", "HDPI=0", "EnablePluginKeyboardInput=0",
                                                         "SampleMaxMemory=10000", "SampleRoot="}));
  MWindows::EnableGPU = 1;
  MWindows::EnableHDPI = 1;
  MWindows::EnablePluginKeyboardInput = 1;
  MWindows::SampleMaxMemory = 4000;
  MWindows::SampleRoot = MWindows::SampleRootDefault;
  // Saves over the file just written: attributes that have returned to their defaults must be
  // taken out, not merely skipped.
  MWindows::StoreGPUSettings();
  EXPECT_TRUE(SavedAttributes().empty()) << "every switch at its file default";
}

TEST_F(GuiRoot, AnyStoredRateGivesAPeriodAndIsSavedAsRead) {
  struct Case {
    const char* fps;
    int period;
  };
  for (const Case& c : {Case{"60", 16}, Case{"0", 1000}, Case{"-7", 1000}, Case{"1000", 1}, Case{"5000", 1}}) {
    SCOPED_TRACE(c.fps);
    WriteFile(std::string("<GPU FPS=\"") + c.fps + "\"/>");
    MWindows& root = MWindows::AddReference();
    // The bounds apply to the period alone: 0 and -7 count as 1 per second, 5000 as 1000. The rate
    // keeps its value and is saved as it was read.
    EXPECT_EQ(root.GetPeriod(), c.period);
    MWindows::StoreGPUSettings();
    EXPECT_EQ(root.GetPeriod(), c.period);
    EXPECT_EQ(SavedAttributes(), (std::vector<std::string>{std::string("FPS=") + c.fps}));
    MWindows::ReleaseReference();
  }
}

TEST_F(GuiRoot, WithoutAReadableFileEverySwitchKeepsItsValueAndNothingIsShown) {
  // Static because the alert hook takes no captures; any message shown while loading would be
  // collected here.
  static Log alerts;
  alerts.clear();
  PlatformAlertHook previous = PlatformSetAlertHook([](const char*, const char* text, int) {
    alerts.push_back(text);
    return 0;
  });
  // Values unlike the file defaults, and unlike those in the cut-off file below, so a partly
  // applied file would show.
  MWindows::FPS = 60;
  MWindows::EnableTabletMode = 1;
  MWindows::SampleMaxMemory = 123;
  const Switches before = Switches::Now();
  // An empty file, bytes that are no document, a tag that is never closed and a malformed line.
  // Each must be rejected as a whole, although the third has readable attributes.
  for (const char* bytes : {"", "\x01\x02\x03 garbage", "<GPU FPS=\"50\" TabletMode=\"0\"", "$!!!!"}) {
    SCOPED_TRACE(bytes);
    WriteFile(bytes);
    MWindows& root = MWindows::AddReference();
    EXPECT_TRUE(Switches::Now() == before);
    EXPECT_EQ(root.GetPeriod(), 16);
    MWindows::ReleaseReference();
  }
  // The last round left its file behind; having none is a case of its own.
  std::remove(Path().c_str());
  MWindows::AddReference();
  EXPECT_TRUE(Switches::Now() == before) << "no file at all";
  EXPECT_TRUE(alerts.empty());
  PlatformSetAlertHook(previous);
}

TEST_F(GuiRoot, AFailedWriteReachesTheCallerAndKeepsTheHeartbeat) {
  MWindows& root = MWindows::AddReference();
  ASSERT_EQ(root.GetPeriod(), 25);
  // A folder at the file's path makes the write fail.
  MFile::CreateDir(MWindows::GetGPUSettingsPath());
  MWindows::FPS = 50;
  EXPECT_THROW(MWindows::StoreGPUSettings(), MException);
  // The new rate reaches the heartbeat only after a successful write, so the failed save leaves 25
  // ms although FPS is already 50.
  EXPECT_EQ(root.GetPeriod(), 25);
  MFile::Delete(MWindows::GetGPUSettingsPath());
  MWindows::StoreGPUSettings();
  // With the folder gone the same call succeeds and restarts the heartbeat at 1000 / 50 = 20 ms.
  EXPECT_EQ(root.GetPeriod(), 20);
}

}  // namespace
