// Two copies of the built library in one host, as an installed plug-in is found: the VST2
// file and the VST3 bundle are two files, so the loader gives each its own globals, and each
// copy puts its X error handlers over whatever is there when its editor opens. Whatever the
// order in which the host opens and closes their editors and unloads them, an X error on the
// host's own connection reaches the host's handler at the end, and the process lives.
//
// A host's toolkit sets handlers of its own at times of its choosing, over ours or in place
// of everything (Xlib's defaults): errors and breaks of our connections still reach ours, and
// neither the toolkit's handlers nor Xlib's, which end the process, hear of them.
//
// Each order runs in a process of its own (a copy that has to stay loaded stays until its
// process ends): the host's side in it is plain Xlib and the test host's code.
#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "HostPlugin.h"
#include "support/XServer.h"

// Last: Xlib's macros (None, Bool, Status) would spoil the headers above.
#include <X11/Xlib.h>

using GlarvexHost::PluginInstance;
using GlarvexHost::PluginLibrary;

namespace {

// An id the server gave no client.
constexpr Window kNoWindow = 0x7fffff;

Display* g_Host = nullptr;
int g_HostErrors = 0;
int g_HostIOErrors = 0;
// Errors and breaks of connections other than the host's that the toolkit's handlers took.
int g_ToolkitTookOthers = 0;

// The toolkit's handlers take everything and pass nothing on, as toolkits do; a real one
// ends the process when a connection breaks, here the break is only noted.
int ToolkitError(Display* display, XErrorEvent*) {
  if (display != g_Host) ++g_ToolkitTookOthers;
  return 0;
}
int ToolkitIOError(Display* display) {
  if (display != g_Host) ++g_ToolkitTookOthers;
  return 0;
}

// Toolkits' IO error handlers that pass every break on to the one each replaced, as a
// well-behaved toolkit does, in the order the host set them: each notes that it was called.
constexpr int kChainingToolkits = 20;
XIOErrorHandler g_ChainedBelow[kChainingToolkits] = {};
int g_ChainingSet = 0;
std::vector<int> g_ChainingCalled;
template <int N>
int ChainingIOError(Display* display) {
  g_ChainingCalled.push_back(N);
  return g_ChainedBelow[N] ? g_ChainedBelow[N](display) : 0;
}
template <int... N>
constexpr std::array<XIOErrorHandler, sizeof...(N)> ChainingHandlers(std::integer_sequence<int, N...>) {
  return {ChainingIOError<N>...};
}
constexpr auto kChainingHandlers = ChainingHandlers(std::make_integer_sequence<int, kChainingToolkits>());

// What one copy is told to do, in turn; the toolkit's steps have no copy.
enum class Step {
  kOpen,
  kOpenWithoutDisplay,
  kClose,
  kUnload,
  kToolkitSetsItsOwn,
  kToolkitSetsXlibsDefault,
  kToolkitChainsItsOwn,  // the next of the chaining handlers over what is there
};
struct Action {
  int copy;  // 0: the VST2 file, 1: the VST3 bundle
  Step step;
};

// What ends an order: the host's own connection meets an error and breaks; or the VST2
// copy's editor opens (again, closed first where it is open) into a window that does not
// exist; or it opens (where it is not open) and our connections break.
enum class Ending { kHostConnection, kOurError, kOurConnectionBreaks };

std::string Describe(const std::vector<Action>& order) {
  static const char* const kCopies[] = {"vst2", "vst3"};
  std::string text;
  for (const Action& action : order) {
    if (!text.empty()) text += ", ";
    switch (action.step) {
      case Step::kToolkitSetsItsOwn: text += "toolkit sets its own"; continue;
      case Step::kToolkitSetsXlibsDefault: text += "toolkit sets Xlib's default"; continue;
      case Step::kToolkitChainsItsOwn: text += "toolkit chains its own"; continue;
      case Step::kOpen: text += "open "; break;
      case Step::kOpenWithoutDisplay: text += "open without display "; break;
      case Step::kClose: text += "close "; break;
      case Step::kUnload: text += "unload "; break;
    }
    text += kCopies[action.copy];
  }
  return text;
}

// Every order of two copies' open, close and unload, each copy's own steps in that order.
std::vector<std::vector<Action>> Interleavings() {
  std::vector<std::vector<Action>> orders;
  const Step steps[] = {Step::kOpen, Step::kClose, Step::kUnload};
  for (int mask = 0; mask < 64; ++mask) {
    if (__builtin_popcount(mask) != 3) continue;
    std::vector<Action> order;
    int next[2] = {0, 0};
    for (int i = 0; i < 6; ++i) {
      const int copy = (mask >> i) & 1;
      order.push_back({copy, steps[next[copy]++]});
    }
    orders.push_back(order);
  }
  return orders;
}

// The sockets of this process but the one of the connection keep: ours to the X server.
std::vector<int> SocketsBut(int keep) {
  std::vector<int> sockets;
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return sockets;
  while (const dirent* entry = readdir(folder)) {
    const int fd = std::atoi(entry->d_name);
    struct stat info{};
    if (fd > 2 && fd != keep && fd != dirfd(folder) && fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode))
      sockets.push_back(fd);
  }
  closedir(folder);
  return sockets;
}

// How many lines of text start with start.
int LinesStarting(const std::string& text, const std::string& start) {
  int lines = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) ++lines;
  return lines;
}

// The device and inode of each mapping of path in this process.
std::set<std::pair<std::string, std::string>> MappedFiles(const std::string& path) {
  std::set<std::pair<std::string, std::string>> files;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, mode, offset, device, inode, file;
    fields >> range >> mode >> offset >> device >> inode;
    std::getline(fields >> std::ws, file);
    if (file == path) files.emplace(device, inode);
  }
  return files;
}

class ErrorHandlerChain : public ::testing::Test {
 protected:
  static constexpr int kHangMs = 120000;

  static void SetUpTestSuite() {
    testsupport::XServer& server = testsupport::XServer::Get();
    if (server.Ok()) setenv("DISPLAY", server.Display().c_str(), 1);
    // In the build tree the bundle's module is a second name of the VST2 file; installed,
    // it is a file of its own. It is installed here as make install does it: copied.
    char folder[] = "/tmp/glarvex-handlers-XXXXXX";
    if (!mkdtemp(folder)) return;
    s_Folder = folder;
    const std::string modules = s_Folder + "/Glarvex.vst3/Contents/x86_64-linux";
    std::filesystem::create_directories(modules);
    std::filesystem::create_directories(s_Folder + "/Glarvex.vst3/Contents/Resources");
    std::filesystem::copy_file(GlarvexHost::ResolveVst3Module(GLARVEX_VST3_BUNDLE), modules + "/Glarvex.so");
    s_Paths[0] = std::filesystem::canonical(GLARVEX_VST2_LIBRARY).string();
    s_Paths[1] = std::filesystem::canonical(modules + "/Glarvex.so").string();
  }
  static void TearDownTestSuite() {
    if (!s_Folder.empty()) std::filesystem::remove_all(s_Folder);
  }
  void SetUp() override {
    if (!testsupport::XServer::Get().Ok()) GTEST_SKIP() << testsupport::XServer::Get().Why();
    ASSERT_FALSE(s_Folder.empty()) << "no folder for the installed bundle";
  }

  // Runs order in a new process and answers what went wrong there (empty: nothing), with
  // what the process wrote to stderr (the library's log, and a sanitizer's report).
  static std::string RunInOwnProcess(const std::vector<Action>& order, Ending ending = Ending::kHostConnection) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "no pipe";
    const int log = memfd_create("log", 0);
    if (log < 0) return "no log";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return "no fork";
    if (child == 0) {
      // Xlib's handlers end the process with exit: the destructors of this process's statics
      // (the X server of all the tests among them) are the parent's, not the child's to run.
      on_exit([](int status, void*) { _exit(status); }, nullptr);
      close(pipeFds[0]);
      dup2(log, 2);
      const std::string failure = Run(order, ending, log);
      if (!failure.empty()) (void)!write(pipeFds[1], failure.data(), failure.size());
      _exit(failure.empty() ? 0 : 1);
    }
    close(pipeFds[1]);
    // An order takes a second or so; one that takes minutes waits for ever.
    std::string report;
    bool hung = false;
    pollfd ready{pipeFds[0], POLLIN, 0};
    char buffer[256];
    while (!(hung = poll(&ready, 1, kHangMs) == 0)) {
      const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      report.append(buffer, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    if (hung) kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string logged = Logged(log);
    close(log);
    if (hung) return "the process hung " + report + "; its log: " + logged;
    if (WIFSIGNALED(status))
      return "the process ended by signal " + std::to_string(WTERMSIG(status)) + " " + report + "; its log: " + logged;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return (report.empty() ? "the process ended with status " + std::to_string(WEXITSTATUS(status)) : report) +
             "; its log: " + logged;
    return {};
  }

  // The host's side of one order, in the process of its own.
  // log: what the process writes to stderr, the library's log among it.
  static std::string Run(const std::vector<Action>& order, Ending ending, int log) {
    Display* host = XOpenDisplay(nullptr);
    if (!host) return "no display for the host";
    g_Host = host;
    XSetErrorHandler([](Display*, XErrorEvent*) {
      ++g_HostErrors;
      return 0;
    });
    XSetIOErrorHandler([](Display*) {
      ++g_HostIOErrors;
      return 0;
    });
    // The host keeps going when its own connection breaks.
    XSetIOErrorExitHandler(host, [](Display*, void*) {}, nullptr);
    const Window parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 1200, 900, 0, 0, 0);
    XMapWindow(host, parent);
    XSync(host, False);

    std::shared_ptr<PluginLibrary> libraries[2];
    std::unique_ptr<PluginInstance> plugins[2];
    bool open[2] = {false, false};
    try {
      for (int copy = 0; copy < 2; ++copy) {
        libraries[copy] = std::make_shared<PluginLibrary>(s_Paths[copy]);
        plugins[copy] = GlarvexHost::OpenPlugin(copy == 0 ? "vst2" : "vst3", libraries[copy]);
      }
      const auto first = MappedFiles(s_Paths[0]), second = MappedFiles(s_Paths[1]);
      if (first.size() != 1 || second.size() != 1 || *first.begin() == *second.begin())
        return "the two files are not two copies in the process";
      const std::string display = std::getenv("DISPLAY");
      for (const Action& action : order) {
        PluginInstance* plugin = plugins[action.copy].get();
        int width = 0, height = 0;
        switch (action.step) {
          case Step::kOpen:
            if (!plugin->OpenEditor(parent, width, height)) return "an editor did not open";
            Idle(*plugin);
            open[action.copy] = true;
            break;
          case Step::kOpenWithoutDisplay:
            setenv("DISPLAY", ":999999", 1);
            if (plugin->OpenEditor(parent, width, height)) return "an editor opened without a display";
            setenv("DISPLAY", display.c_str(), 1);
            break;
          case Step::kClose:
            plugin->CloseEditor();
            open[action.copy] = false;
            break;
          case Step::kUnload:
            plugins[action.copy].reset();
            libraries[action.copy].reset();
            break;
          case Step::kToolkitSetsItsOwn:
            XSetErrorHandler(ToolkitError);
            XSetIOErrorHandler(ToolkitIOError);
            break;
          case Step::kToolkitSetsXlibsDefault:
            XSetErrorHandler(nullptr);
            XSetIOErrorHandler(nullptr);
            break;
          case Step::kToolkitChainsItsOwn:
            if (g_ChainingSet == kChainingToolkits) return "no chaining handler left";
            g_ChainedBelow[g_ChainingSet] = XSetIOErrorHandler(kChainingHandlers[g_ChainingSet]);
            ++g_ChainingSet;
            break;
        }
      }

      int width = 0, height = 0;
      if (ending == Ending::kOurError) {
        PluginInstance& ours = *plugins[0];
        if (open[0]) ours.CloseEditor();
        const int errors = LinesStarting(Logged(log), "X error:");
        ours.OpenEditor(kNoWindow, width, height);
        Idle(ours);
        const std::string logged = Logged(log);
        if (LinesStarting(logged, "X error:") == errors) return "no error of ours was counted";
        if (g_ToolkitTookOthers != 0) return "the toolkit's handler took an error of ours";
        return {};
      }
      if (ending == Ending::kOurConnectionBreaks) {
        PluginInstance& ours = *plugins[0];
        if (!open[0] && !ours.OpenEditor(parent, width, height)) return "the editor did not open again";
        for (const int fd : SocketsBut(ConnectionNumber(host))) shutdown(fd, SHUT_RDWR);
        // The editor's loop meets the break (on whichever thread), then the host closes the
        // editor and unloads the copy, which closes the broken connections.
        Idle(ours);
        ours.CloseEditor();
        plugins[0].reset();
        libraries[0].reset();
        const std::string logged = Logged(log);
        if (LinesStarting(logged, "X connection lost") == 0) return "no connection of ours was lost";
        if (g_ToolkitTookOthers != 0) return "the toolkit's IO error handler took a break of ours";
        return {};
      }
    } catch (const std::exception& error) {
      return error.what();
    }

    // A window that does not exist, then the host's connection broken under it.
    g_HostErrors = 0;
    XMapWindow(host, kNoWindow);
    XSync(host, False);
    if (g_HostErrors != 1) return "the host's error handler saw " + std::to_string(g_HostErrors) + " errors";
    shutdown(ConnectionNumber(host), SHUT_RDWR);
    XSync(host, False);
    if (g_HostIOErrors != 1) return "the host's IO error handler saw " + std::to_string(g_HostIOErrors) + " errors";
    // Every chaining handler heard of the break once, the one set last first.
    std::vector<int> expected;
    for (int n = g_ChainingSet - 1; n >= 0; --n) expected.push_back(n);
    if (g_ChainingCalled != expected) {
      std::string called;
      for (const int n : g_ChainingCalled) called += " " + std::to_string(n);
      return "the chaining handlers heard of the break in the order" + called;
    }
    return {};
  }

  static void Idle(PluginInstance& plugin) {
    for (int i = 0; i < 5; ++i) {
      plugin.IdleEditor();
      usleep(10000);
    }
  }

  static std::string Logged(int log) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = pread(log, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;)
      text.append(buffer, static_cast<size_t>(got));
    return text;
  }

  static std::string s_Folder;
  static std::string s_Paths[2];
};

std::string ErrorHandlerChain::s_Folder;
std::string ErrorHandlerChain::s_Paths[2];

TEST_F(ErrorHandlerChain, EveryOrderOfTwoCopiesOpeningClosingAndUnloadingLeavesTheHostItsHandlers) {
  const std::vector<std::vector<Action>> orders = Interleavings();
  ASSERT_EQ(orders.size(), 20u);
  for (const std::vector<Action>& order : orders) EXPECT_EQ(RunInOwnProcess(order), "") << Describe(order);
}

// An editor asked for where no display can be reached opens none, and the copy hands back
// what it took meanwhile; the other copy's editor comes and goes around it.
TEST_F(ErrorHandlerChain, AnEditorWithoutADisplayLeavesTheHostItsHandlers) {
  const std::vector<std::vector<Action>> orders = {
      {{0, Step::kOpenWithoutDisplay}, {0, Step::kUnload}, {1, Step::kOpen}, {1, Step::kClose}, {1, Step::kUnload}},
      {{1, Step::kOpen}, {0, Step::kOpenWithoutDisplay}, {1, Step::kClose}, {0, Step::kUnload}, {1, Step::kUnload}},
      {{1, Step::kOpenWithoutDisplay}, {0, Step::kOpen}, {0, Step::kClose}, {0, Step::kUnload}, {1, Step::kUnload}},
  };
  for (const std::vector<Action>& order : orders) EXPECT_EQ(RunInOwnProcess(order), "") << Describe(order);
}

// The host's toolkit sets its handlers over ours while an editor is open, and later puts
// Xlib's defaults back or its own again, with the editor closed or still open, with one copy
// or two. Then the editor opens again and a request of ours meets a window that does not
// exist, or our connections break: ours hear of it, and the process lives. (Where the
// editor stays open, a break goes to whatever handler is on top: ours go back on top only
// with a display or a window of ours made.)
TEST_F(ErrorHandlerChain, ErrorsAndBreaksOfOurConnectionsReachOursWhateverTheHostsToolkitSetMeanwhile) {
  const Step own = Step::kToolkitSetsItsOwn, xlibs = Step::kToolkitSetsXlibsDefault;
  const Action open = {0, Step::kOpen}, close = {0, Step::kClose};
  const std::vector<Action> closedThenXlibs = {open, {0, own}, close, {0, xlibs}};
  const std::vector<Action> closedThenOwn = {open, {0, own}, close, {0, own}};
  const struct {
    std::vector<Action> order;
    Ending ending;
  } cases[] = {
      {closedThenXlibs, Ending::kOurError},
      {closedThenXlibs, Ending::kOurConnectionBreaks},
      {closedThenOwn, Ending::kOurError},
      {closedThenOwn, Ending::kOurConnectionBreaks},
      {{open, {0, own}, {0, xlibs}}, Ending::kOurError},
      {{open, {1, Step::kOpen}, {0, own}, close, {0, xlibs}}, Ending::kOurError},
  };
  for (const auto& one : cases)
    EXPECT_EQ(RunInOwnProcess(one.order, one.ending), "")
        << Describe(one.order) << (one.ending == Ending::kOurError ? ", opened into no window" : ", opened, ours break");
}

// A toolkit sets a handler of its own over ours, passing breaks on, each time the editor is
// open, and the editor closes and opens again: twenty times. Ours goes back on top at each
// opening and the chain grows by one; a break of the host's connection then reaches every
// handler once, in order, and the host's own at the end.
TEST_F(ErrorHandlerChain, AChainOfMoreHandlersThanSixteenPassesABreakThroughEveryOneInOrder) {
  std::vector<Action> order = {{0, Step::kOpen}};
  for (int n = 0; n < kChainingToolkits; ++n) {
    order.push_back({0, Step::kToolkitChainsItsOwn});
    order.push_back({0, Step::kClose});
    order.push_back({0, Step::kOpen});
  }
  order.push_back({0, Step::kClose});
  EXPECT_EQ(RunInOwnProcess(order), "");
}

}  // namespace
