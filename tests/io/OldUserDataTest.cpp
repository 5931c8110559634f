// Its own binary: a user of an older release has a preset database and settings in
// ~/Library/Application Support/Ferndusk when this process first asks for a folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "IoTestSupport.h"
#include "io/MFile.h"
#include "io/MXmlItem.h"
#include "kernel/MModule.h"
#include "plugin/MAudioPlugin.h"
#include "support/TestEnvironment.h"

namespace {
namespace fs = std::filesystem;

std::string Home() { return glarvex_test::SandboxFolder() + "/home"; }
std::string OldPlace() { return Home() + "/Library/Application Support/Ferndusk"; }

// The fallback "(none)" keeps a missing attribute apart from an empty one.
std::string Attribute(const MXmlItem& item, const char* key) {
  return Ascii(item.GetAttribute(MStringAndHashT<24>(MStringT<60>(key)), MStringT<60>("(none)")));
}

// Written through the framework's own writers, as the older release wrote them.
class OlderRelease : public ::testing::Environment {
 public:
  void SetUp() override {
    // googletest can set up its environments again when the tests repeat. By then the first lookup
    // has moved the data, and writing it again would bring the old folder back beside the new one.
    static bool written = false;  // once per process, also when the tests repeat
    if (written) return;
    written = true;
    // Creates the old folder too, as the parent; the files written below need both.
    fs::create_directories(OldPlace() + "/Glarvex");
    MXmlItem database(MStringT<60>("Presets"));
    MXmlItem* preset = new MXmlItem(MStringT<60>("preset"), &database);
    preset->SetAttribute(MStringAndHashT<24>(MStringT<60>("name")), MVariant("Warm Tape"));
    database.SaveMBX(MStringT<60>((OldPlace() + "/Glarvex.presets").c_str()), 0);
    MXmlItem settings(MStringT<60>("Configuration"));
    settings.SetAttribute(MStringAndHashT<24>(MStringT<60>("ConfirmationEnabled")), MVariant(static_cast<int32_t>(0)));
    settings.SaveXML(MStringT<60>((OldPlace() + "/MPluginConfiguration.xml").c_str()), 0);
    std::ofstream(OldPlace() + "/Glarvex/GlobalConfiguration.xml") << "<GlobalConfiguration Zoom=\"2\"/>";
  }
};
// Registered while globals are initialized, before main runs the tests. googletest takes ownership
// of the object, so nothing here deletes it.
const ::testing::Environment* const g_Older = ::testing::AddGlobalTestEnvironment(new OlderRelease);

}  // namespace

TEST(OldUserData, ThePresetDatabaseAndTheSettingsAreFoundWithTheirContents) {
  // The old data lies under Library, but the folder reported must be the one under .local/share,
  // which is where the files are then expected.
  const std::string now = Home() + "/.local/share/Ferndusk";
  EXPECT_EQ(Ascii(MFile::SystemPath::Get(MFile::SystemPath::UserData)), now);

  MXmlItem database;
  database.Load(MModule::GetDataPath_File_User_RootLevel(MStringT<60>("Glarvex.presets"), 0));
  ASSERT_EQ(database.GetSubItemCount(), 1);
  EXPECT_EQ(Attribute(*database.GetFirstSubItem(), "name"), "Warm Tape");

  MXmlItem settings;
  MAudioPlugin::LoadGlobalConfigurationForAll(settings);
  EXPECT_EQ(Attribute(settings, "ConfirmationEnabled"), "0");

  MModule* module = MCreateModule(MStringT<60>("Glarvex"));
  module->SetModuleName(MStringT<60>("Glarvex"));
  MXmlItem product;
  // This file is looked up through the module: it was written to the "Glarvex" subfolder, not
  // beside the preset database.
  product.Load(module->GetDataPath_File_User(MStringT<60>("GlobalConfiguration.xml"), 0));
  EXPECT_EQ(Attribute(product, "Zoom"), "2");
  MModuleAddRef(*module);
  MModuleDecRef(*module);

  // The whole Library folder must be gone, including the parents that the move left empty.
  EXPECT_FALSE(fs::exists(Home() + "/Library")) << "moved, not copied: one place holds the data";
}
