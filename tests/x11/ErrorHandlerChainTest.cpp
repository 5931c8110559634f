// Two copies of the built library in one host, as an installed plug-in is found: the VST2
// file and the VST3 bundle are two files, so the loader gives each its own globals, and each
// copy puts its X error handlers over whatever is there when its editor opens. Whatever the
// order in which the host opens and closes their editors and unloads them, an X error on the
// host's own connection reaches the host's handler at the end, and the process lives.
//
// Each order runs in a process of its own (a copy that has to stay loaded stays until its
// process ends): the host's side in it is plain Xlib and the test host's code.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

int g_HostErrors = 0;
int g_HostIOErrors = 0;

// What one copy is told to do, in turn.
enum class Step { kOpen, kOpenWithoutDisplay, kClose, kUnload };
struct Action {
  int copy;  // 0: the VST2 file, 1: the VST3 bundle
  Step step;
};

std::string Describe(const std::vector<Action>& order) {
  static const char* const kCopies[] = {"vst2", "vst3"};
  std::string text;
  for (const Action& action : order) {
    if (!text.empty()) text += ", ";
    text += std::string(action.step == Step::kOpen                 ? "open "
                        : action.step == Step::kOpenWithoutDisplay ? "open without display "
                        : action.step == Step::kClose              ? "close "
                                                                   : "unload ") +
            kCopies[action.copy];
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

  // Runs order in a new process and answers what went wrong there (empty: nothing).
  static std::string RunInOwnProcess(const std::vector<Action>& order) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "no pipe";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return "no fork";
    if (child == 0) {
      close(pipeFds[0]);
      const std::string failure = Run(order);
      if (!failure.empty()) (void)!write(pipeFds[1], failure.data(), failure.size());
      _exit(failure.empty() ? 0 : 1);
    }
    close(pipeFds[1]);
    std::string report;
    char buffer[256];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return "the process ended by signal " + std::to_string(WTERMSIG(status)) + " " + report;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return report.empty() ? "the process failed" : report;
    return {};
  }

  // The host's side of one order, in the process of its own.
  static std::string Run(const std::vector<Action>& order) {
    Display* host = XOpenDisplay(nullptr);
    if (!host) return "no display for the host";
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
            for (int i = 0; i < 5; ++i) {
              plugin->IdleEditor();
              usleep(10000);
            }
            break;
          case Step::kOpenWithoutDisplay:
            setenv("DISPLAY", ":999999", 1);
            if (plugin->OpenEditor(parent, width, height)) return "an editor opened without a display";
            setenv("DISPLAY", display.c_str(), 1);
            break;
          case Step::kClose: plugin->CloseEditor(); break;
          case Step::kUnload:
            plugins[action.copy].reset();
            libraries[action.copy].reset();
            break;
        }
      }
    } catch (const std::exception& error) {
      return error.what();
    }

    // A window that does not exist, then the host's connection broken under it.
    g_HostErrors = 0;
    XMapWindow(host, 0x7fffff);
    XSync(host, False);
    if (g_HostErrors != 1) return "the host's error handler saw " + std::to_string(g_HostErrors) + " errors";
    shutdown(ConnectionNumber(host), SHUT_RDWR);
    XSync(host, False);
    if (g_HostIOErrors != 1) return "the host's IO error handler saw " + std::to_string(g_HostIOErrors) + " errors";
    return {};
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

}  // namespace
