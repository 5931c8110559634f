// The built library as a Linux user meets it: what it leaves in an empty home folder and
// anywhere else on the machine when a host runs it, and the plug-in folders `make install`
// fills, which the test host then loads from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "HostPlugin.h"
#include "support/TestEnvironment.h"

namespace {
namespace fs = std::filesystem;
using namespace GlarvexHost;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh folder of the sandbox, removed afterwards.
std::string FreshFolder(const std::string& name) {
  const std::string folder = glarvex_test::SandboxFolder() + "/" + name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Every file and folder below base, relative to it, sorted.
std::vector<std::string> Listing(const std::string& base) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(base))
    names.push_back(fs::relative(entry.path(), base).string());
  std::sort(names.begin(), names.end());
  return names;
}

bool Below(const std::string& path, const std::string& folder) {
  return path == folder || path.rfind(folder + "/", 0) == 0;
}

// The first quoted argument of a strace line from `from` on, its escapes undone.
std::string QuotedAt(const std::string& line, size_t from) {
  const size_t open = line.find('"', from);
  if (open == std::string::npos) return std::string();
  std::string text;
  for (size_t i = open + 1; i < line.size() && line[i] != '"'; ++i) text += line[i] == '\\' ? line[++i] : line[i];
  return text;
}

// The paths that a traced run made: folders, files opened for creation, and the new names of
// renames and links (strace -z lists successful calls only).
std::vector<std::string> MadePaths(const std::string& trace, const std::string& workingFolder) {
  std::vector<std::string> made;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const size_t call = line.find_first_not_of("0123456789 ");
    if (call == std::string::npos) continue;
    const std::string name = line.substr(call, line.find('(', call) - call);
    std::string path;
    if (name == "mkdir" || name == "mkdirat" || name == "creat") {
      path = QuotedAt(line, call);
    } else if (name == "open" || name == "openat") {
      if (line.find("O_CREAT") == std::string::npos) continue;
      path = QuotedAt(line, call);
    } else if (name.rfind("rename", 0) == 0 || name.rfind("link", 0) == 0 || name.rfind("symlink", 0) == 0) {
      const size_t first = line.find('"', call);
      const size_t second = line.find('"', line.find('"', first + 1) + 1);
      path = QuotedAt(line, second == std::string::npos ? first : second);
    } else {
      continue;
    }
    if (path.empty()) continue;
    if (path[0] != '/') path = workingFolder + "/" + path;
    made.push_back(fs::path(path).lexically_normal().string());
  }
  return made;
}

bool StraceWorks() {
  return std::system("strace -f -qq -e trace=getpid true > /dev/null 2>&1") == 0;
}

}  // namespace

// A run of the real library through the test host, as a new user's first: HOME an empty
// folder, no XDG variable, nothing else in the environment. Everything the run makes is
// listed by strace, so a folder made at the real root (where the system root of a loaded
// library points) shows as well as one in the home folder.
TEST(LinuxFolders, AHostRunMakesNothingButTheCompanysDataAndStateFolders) {
  const std::string run = FreshFolder("first-run");
  const std::string home = run + "/home";
  fs::create_directories(home);
  const std::string trace = run + "/trace.txt", output = run + "/out.wav";
  const bool traced = StraceWorks();
  // LeakSanitizer cannot run under a tracer; the trace is what this run is for.
  std::string command = "cd " + Quoted(run) + " && env -i HOME=" + Quoted(home) +
                        " PATH=/usr/bin:/bin ASAN_OPTIONS=detect_leaks=0 ";
  if (traced)
    command += "strace -f -qq -z -o " + Quoted(trace) +
               " -e trace=mkdir,mkdirat,open,openat,creat,rename,renameat,renameat2,link,linkat,symlink,symlinkat ";
  command += std::string(GLARVEX_HOST_TOOL) + " --info --seconds 0.2 --output " + Quoted(output) + " " +
             GLARVEX_LIBRARY + " > " + Quoted(run + "/host.txt") + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(run + "/host.txt");

  const std::string data = home + "/.local/share/Ferndusk", state = home + "/.local/state/Ferndusk";
  // Folders the company's own ones need above them in an empty home.
  const std::vector<std::string> parents = {home + "/.local", home + "/.local/share", home + "/.local/state"};
  for (const std::string& entry : Listing(home)) {
    const std::string path = home + "/" + entry;
    EXPECT_TRUE(Below(path, data) || Below(path, state) || std::count(parents.begin(), parents.end(), path))
        << "made in the home folder: " << entry;
  }
  if (!traced) GTEST_SKIP() << "strace cannot trace here: only the home folder was looked at";
  for (const std::string& path : MadePaths(ReadText(trace), run)) {
    if (Below(path, trace) || Below(path, output) || Below(path, run + "/host.txt")) continue;
    EXPECT_TRUE(Below(path, data) || Below(path, state) || std::count(parents.begin(), parents.end(), path))
        << "made outside the company's folders: " << path;
  }
}

// An older release's data folder under a sandboxed host (its XDG_DATA_HOME in
// ~/.var/app/<id>) stays where every host sees it; the next run of an unboxed host moves it
// into the user's own data folder, where the sandboxed host finds it after.
TEST(LinuxFolders, AnOldDataFolderNeverMovesIntoASandboxedHostsFolder) {
  const std::string run = FreshFolder("sandboxed-run");
  const std::string home = run + "/home";
  const std::string old = home + "/Library/Application Support/Ferndusk";
  const std::string box = home + "/.var/app/org.example.Host/data";
  fs::create_directories(old + "/Glarvex");
  std::ofstream(old + "/Glarvex/GlobalConfiguration.xml") << "<settings/>";
  auto hostRun = [&](const std::string& variables) {
    const std::string command = "cd " + Quoted(run) + " && env -i HOME=" + Quoted(home) + " " + variables +
                                " PATH=/usr/bin:/bin " + GLARVEX_HOST_TOOL + " --info --seconds 0.1 --output " +
                                Quoted(run + "/out.wav") + " " + GLARVEX_LIBRARY + " > " + Quoted(run + "/host.txt") +
                                " 2>&1";
    return std::system(command.c_str());
  };
  ASSERT_EQ(hostRun("XDG_DATA_HOME=" + Quoted(box)), 0) << ReadText(run + "/host.txt");
  EXPECT_EQ(ReadText(old + "/Glarvex/GlobalConfiguration.xml"), "<settings/>");
  EXPECT_FALSE(fs::exists(box + "/Ferndusk/Glarvex/GlobalConfiguration.xml"));

  ASSERT_EQ(hostRun(""), 0) << ReadText(run + "/host.txt");
  EXPECT_FALSE(fs::exists(old));
  EXPECT_EQ(ReadText(home + "/.local/share/Ferndusk/Glarvex/GlobalConfiguration.xml"), "<settings/>");

  // The sandboxed host's next run finds the data where the other host moved it: nothing is
  // made in its box, and the old folder is not made again.
  ASSERT_EQ(hostRun("XDG_DATA_HOME=" + Quoted(box)), 0) << ReadText(run + "/host.txt");
  EXPECT_FALSE(fs::exists(box + "/Ferndusk"));
  EXPECT_FALSE(fs::exists(home + "/Library"));
  EXPECT_EQ(ReadText(home + "/.local/share/Ferndusk/Glarvex/GlobalConfiguration.xml"), "<settings/>");
}

// A user whose new data folder's preset folder is a link to a folder on a data disk, and whose
// old data folder links a skin kept elsewhere by a relative link: after a host's run, and
// after the next one, the old presets are in the folder the link names, each once, and the
// skin is read through its link where the data folder is now.
TEST(LinuxFolders, LinkedFoldersKeepTheirFilesInViewAfterAHostRun) {
  const std::string run = FreshFolder("linked-run");
  const std::string home = run + "/home";
  const std::string old = home + "/Library/Application Support/Ferndusk", data = home + "/.local/share/Ferndusk";
  const std::string disk = run + "/disk/Presets";
  auto write = [](const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
  };
  write(old + "/Glarvex/Presets/Old.preset", "old");
  write(home + "/Projects/MySkin/skin.xml", "<skin/>");
  fs::create_directories(old + "/Skins");
  fs::create_directory_symlink("../../../../Projects/MySkin", old + "/Skins/Mine");
  write(disk + "/New.preset", "new");
  fs::create_directories(data + "/Glarvex");
  fs::create_directory_symlink(disk, data + "/Glarvex/Presets");
  // An XDG data folder at another depth than the old one: the skin's link text fits no more.
  const std::string moved = run + "/data/Ferndusk";
  fs::create_directories(run + "/data");
  fs::rename(data, moved);
  for (int start = 0; start < 2; ++start) {
    const std::string command = "cd " + Quoted(run) + " && env -i HOME=" + Quoted(home) + " XDG_DATA_HOME=" +
                                Quoted(run + "/data") + " PATH=/usr/bin:/bin " + GLARVEX_HOST_TOOL +
                                " --info --seconds 0.1 --output " + Quoted(run + "/out.wav") + " " + GLARVEX_LIBRARY +
                                " > " + Quoted(run + "/host.txt") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(run + "/host.txt");
    EXPECT_EQ(Listing(disk), (std::vector<std::string>{"New.preset", "Old.preset"})) << start;
    EXPECT_EQ(ReadText(disk + "/Old.preset"), "old") << start;
    EXPECT_EQ(ReadText(moved + "/Skins/Mine/skin.xml"), "<skin/>") << start;
    EXPECT_FALSE(fs::exists(moved + "/Glarvex/Presets (other copy)")) << start;
    EXPECT_FALSE(fs::exists(home + "/Library")) << start;
  }
}

// `make install` with a prefix lays out both plug-in folders, the test host loads the
// plug-in from each as a host scanning them would, and `make uninstall` takes all back.
TEST(LinuxFolders, MakeInstallFillsThePluginFoldersAndUninstallEmptiesThem) {
  const std::string prefix = FreshFolder("prefix");
  // A make above this test (make test) must not hand its job server down.
  const std::string make = "env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -C " +
                           Quoted(GLARVEX_SOURCE_DIR) + " BUILD=" + Quoted(GLARVEX_BINARY_DIR) +
                           " JOBS=1 PREFIX=" + Quoted(prefix);
  const std::string log = glarvex_test::SandboxFolder() + "/make.txt";
  ASSERT_EQ(std::system((make + " install > " + Quoted(log) + " 2>&1").c_str()), 0) << ReadText(log);
  EXPECT_EQ(Listing(prefix),
            (std::vector<std::string>{"lib", "lib/vst", "lib/vst/libGlarvex.so", "lib/vst3", "lib/vst3/Glarvex.vst3",
                                      "lib/vst3/Glarvex.vst3/Contents", "lib/vst3/Glarvex.vst3/Contents/Resources",
                                      "lib/vst3/Glarvex.vst3/Contents/x86_64-linux",
                                      "lib/vst3/Glarvex.vst3/Contents/x86_64-linux/Glarvex.so"}));

  const struct {
    const char* format;
    std::string path;
  } installed[] = {{"vst2", prefix + "/lib/vst/libGlarvex.so"},
                   {"vst3", prefix + "/lib/vst3/Glarvex.vst3/Contents/x86_64-linux/Glarvex.so"}};
  for (const auto& plugin : installed) {
    auto library = std::make_shared<PluginLibrary>(plugin.path);
    auto instance = OpenPlugin(plugin.format, library);
    const PluginInfo info = instance->GetInfo();
    EXPECT_EQ(info.m_Name, "Glarvex") << plugin.format;
    EXPECT_EQ(info.m_Outputs, 2) << plugin.format;
  }

  ASSERT_EQ(std::system((make + " uninstall > " + Quoted(log) + " 2>&1").c_str()), 0) << ReadText(log);
  EXPECT_TRUE(Listing(prefix).empty()) << ReadText(log);
}
