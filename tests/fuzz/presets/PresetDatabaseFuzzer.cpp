// Outside bytes as a preset database file: read through the manager (read, pack, write
// back), then every listed preset's identity resolved and its content loaded into a target.
// Every failure must be an MException; an identity resolves to a list position or -1.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "presets/MPresetBase.h"
#include "presets/MPresetManager.h"

namespace {

class Target : public MPresetBase {
 public:
  bool LoadPreset(MXmlItem& item, MControl*) override {
    if (!(item.GetRoot()->m_Marks & MXmlItem::kMarkPreset)) std::abort();
    return item.GetAttributeCount() % 2 == 0;
  }
};

std::string gFolder;

// The database file lies in a folder of this run, removed when the run ends.
const std::string& FilePath() {
  static std::string path = [] {
    char folder[] = "/tmp/glarvex_fuzz_presets_XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    gFolder = folder;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(gFolder, ignored);
    });
    return gFolder + "/Fuzz.presets";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Target target;
  MPresetManager manager;
  manager.Initialize(target, "Fuzz", nullptr, MStringT<60>(FilePath().c_str()));
  manager.LoadXMLForced();
  MPointerList<MXmlItem, 0> list;
  MPresetManager::GetPresetList(manager.m_Database, list, 1);
  for (int i = 0; i < list.GetCount() && i < 64; ++i) {
    MXmlItem& preset = *list[i];
    const MStringT<60> id = MPresetManager::GetPresetID(preset, list);
    const int found = MPresetManager::GetPresetIndexByID(manager.m_Database, list, id);
    if (found < -1 || found >= list.GetCount()) std::abort();
    try {
      manager.LoadPreset(preset, nullptr);
      MXmlItem full;
      manager.LoadPresetXML(preset, full);
      MPresetManager::GetPresetName(preset);
    } catch (MException&) {
    }
  }
  return 0;
}
