// Outside bytes as a preset folder file brought in by the preset window's import: the first
// byte answers the question (add or replace) and chooses whether a text goes in front of
// each imported information, the rest is the file. The import must end in its own report
// or its shown error, never anything else, and leave a database file that reads back.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/dialogs/MShowDetails.h"
#include "gui/dialogs/MShowInfo.h"
#include "gui/dialogs/MShowYesNo.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "platform/appkit/Alert.h"
#include "platform/paths/SystemRoot.h"
#include "presets/MPresetBase.h"
#include "presets/MPresetManager.h"
#include "presets/MPresetTree.h"
#include "presets/MPresetWindow.h"

namespace {

// The import question's answer: 1 adds, 2 replaces.
int gAnswer = 1;

int Quiet(const char*, const char*, int) { return 0; }
void QuietInfo(MControl&, const MContent&, const MStringT<60>&) {}
void QuietText(const MModalText&) {}
int Answer(MControl&, const MContent&, const MContent&, const MContent&, const MContent&, int, const MStringT<60>&,
           int) {
  return gAnswer;
}

struct Sandbox {
  std::string m_Folder;
  std::string m_File;
  MPresetBase m_Target;
  MPresetManager m_Manager;
  std::unique_ptr<MControl> m_Owner;
};

// The user data folder, the hooks and the manager, made once: HOME and the system root
// point into a folder of this run, so no import touches a real preset database; the folder
// is removed when the run ends.
Sandbox& TheSandbox() {
  static Sandbox* sandbox = [] {
    char folder[] = "/tmp/glarvex_fuzz_import_XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    auto* made = new Sandbox;
    made->m_Folder = folder;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(TheSandbox().m_Folder, ignored);
    });
    made->m_File = made->m_Folder + "/import.mpresets";
    const std::string home = made->m_Folder + "/home", root = made->m_Folder + "/root";
    if (mkdir(home.c_str(), 0700) != 0 || mkdir(root.c_str(), 0700) != 0) std::abort();
    setenv("HOME", home.c_str(), 1);
    // The XDG variables would move the data folders out of the run's own.
    for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS"})
      unsetenv(name);
    PlatformSetSystemRoot(root.c_str());
    PlatformSetAlertHook(&Quiet);
    SetShowInfoHook(&QuietInfo);
    MSetModalTextHook(&QuietText);
    MSetShowWindowWith3ButtonsHook(&Answer);
    made->m_Owner = std::make_unique<MControl>(nullptr, MStringT<60>("Editor"));
    made->m_Manager.Initialize(made->m_Target, MStringT<60>("Fuzz"), made->m_Owner.get(), MStringT<60>());
    return made;
  }();
  return *sandbox;
}

MXmlItem* AddFolder(MXmlItem& parent, const char* name) {
  auto* folder = new MXmlItem(MStringT<60>("Directory"), &parent);
  folder->SetAttribute("Name", MVariant(name));
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Sandbox& sandbox = TheSandbox();
  gAnswer = (data[0] & 1) ? 2 : 1;
  const MStringT<60> info((data[0] & 2) ? "Imported: " : "");
  {
    std::ofstream file(sandbox.m_File, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }

  MXmlItem& database = sandbox.m_Manager.m_Database;
  database.Clear();
  MXmlItem* target = AddFolder(database, "Target");
  auto* kept = new MXmlItem(MStringT<60>("preset"), target);
  kept->SetAttribute("name", MVariant("Kept"));
  AddFolder(database, "Other");
  sandbox.m_Manager.SaveXML();
  {
    MPresetManager::MPresetWindow window(sandbox.m_Manager, *sandbox.m_Owner);
    window.InitializeControl();
    window.ImportDirectory(*target, MStringT<60>(sandbox.m_File.c_str()), info);
  }
  MXmlItem written;
  written.Load(sandbox.m_Manager.GetPresetFilePath(0));
  return 0;
}
