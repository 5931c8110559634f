// The GUI module: starting and closing a module's GUI, where its style comes from (the
// embedded style pack, the module's own or the common style settings file, the given
// configuration) and how the style settings are saved.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gui/core/MControl.h"
#include "styles/MPlainStyle.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "io/MBuffer.h"
#include "io/MResourceLibrary.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "styles/MTexturedStyle.h"
#include "styles/StylePackFixture.h"
#include "support/AlertRecorder.h"

namespace {

using Text = MStringT<60>;

// The string is built from the buffer's byte count, so it does not depend on a terminating zero,
// and it is copied out before the buffer goes out of scope.
std::string Utf8(const Text& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

std::string Attribute(const MXmlItem& item, const char* name) {
  return Utf8(item.GetAttribute(MStringAndHashT<24>(Text(name)), Text("<none>")));
}

// A configuration item with the attributes given as name, value pairs.
MXmlItem Configuration(std::initializer_list<std::pair<const char*, const char*>> attributes) {
  // The same root name is expected of the file that SaveStyleSettings writes.
  MXmlItem item(Text("StyleConfiguration"));
  for (const auto& [name, value] : attributes) item.SetAttribute(MStringAndHashT<24>(Text(name)), MVariant(value));
  return item;
}

// Writes a settings file as a module would find it. Call it after NewModule, which deletes the
// module's own file.
void WriteSettings(const Text& path, std::initializer_list<std::pair<const char*, const char*>> attributes) {
  Configuration(attributes).SaveXML(path, 0);
}

// Gives a reference into the style, valid only while the style lives. A null pointer or a style of
// another class fails the test but still yields an empty item, so the calling check can go on.
const MXmlItem& ConfigurationOf(MStyle* style) {
  auto* textured = dynamic_cast<MTexturedStyle*>(style);
  if (textured) return textured->GetConfiguration();
  ADD_FAILURE() << "not a textured style";
  static const MXmlItem* none = new MXmlItem;  // never destroyed: it may outlive the item pools
  return *none;
}

// Compares addresses and does not look into the style, so only the list of styles has to be valid.
bool Registered(MStyle* style) {
  const MPointerList<MStyle>& styles = MWindows::Instance->GetStyles();
  for (int i = 0; i < styles.GetCount(); ++i)
    if (styles[i] == style) return true;
  return false;
}

// The style folder of the styles made from settings: the packs "Neon" and "Dusk".
std::string g_PackFolder;
// The factory is a plain function pointer and can carry no state, so the pack folder reaches it
// through g_PackFolder. SetUp fills that before a module can ask for a style.
MStyle* MakeTexturedStyle() {
  auto* style = new MTexturedStyle;
  style->m_ResourcePath = Text(g_PackFolder.c_str());
  return style;
}

// Holds a reference to MWindows for the length of a test and starts it with no settings file, no
// embedded pack and a known style factory. The tests delete their modules themselves, before
// TearDown finishes the window system.
class GuiModule : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::AddReference();
    g_PackFolder = stylepack::StyleFolder("GuiModule");
    stylepack::WritePack(stylepack::WithFonts(), g_PackFolder, "Neon.mstyle");
    stylepack::WritePack(stylepack::WithFonts(), g_PackFolder, "Dusk.mstyle");
    MWindows::SetStyleFactory(&MakeTexturedStyle);
    // An embedded pack takes precedence over the settings files, so one left in the global library
    // would make the file tests examine the wrong style.
    ASSERT_FALSE(MGlobalsInstance.m_ResourceLibrary.Exists(Text("mstyle"))) << "no pack embedded in the tests";
    // The common file is shared by the tests; one left by an earlier test would be read where a
    // test expects no file at all.
    RemoveSettings(CommonPath());
  }
  void TearDown() override {
    // Takes out the pack that EmbedStylePack loads into the global library, so the next SetUp
    // finds none.
    MGlobalsInstance.m_ResourceLibrary.Clear();
    MWindows::SetStyleFactory(nullptr);
    // Finish is reached through Instance, so it runs while the reference taken in SetUp is still
    // held.
    MWindows::Instance->Finish();
    MWindows::ReleaseReference();
  }
  static Text CommonPath() {
    // A throwaway module is enough to ask for the path: argument 0 selects the common file, 1 the
    // module's own.
    MWindowsModule probe;
    return probe.GetStyleSettingsPath(0);
  }
  // Removing a file that does not exist is no error for std::filesystem::remove, so callers need
  // not check first.
  static void RemoveSettings(const Text& path) { std::filesystem::remove(Utf8(path)); }
  // A module with a name of its own and no settings file of its own.
  static MWindowsModule* NewModule(const char* name) {
    auto* module = new MWindowsModule;
    // The name is set before the path is asked for, so the file removed is that of the named
    // module and not of an unnamed one.
    module->SetModuleName(Text(name));
    RemoveSettings(module->GetStyleSettingsPath(1));
    return module;
  }
};

// Two modules read separate files with equal content and must end up with one style object,
// counted once per module. Closing the first takes the count from 2 to 1, and deleting the second
// empties the list of styles.
TEST_F(GuiModule, ModulesWithTheSameSettingsShareOneStyleThatOutlivesTheFirstClose) {
  MWindowsModule* first = NewModule("ShareA");
  MWindowsModule* second = NewModule("ShareB");
  WriteSettings(first->GetStyleSettingsPath(1), {{"Style", "Neon"}, {"Resize", "1.2"}});
  // The same two attributes in reverse order: the comparison of configurations must not depend on
  // how they are written.
  WriteSettings(second->GetStyleSettingsPath(1), {{"Resize", "1.2"}, {"Style", "Neon"}});
  first->InitMWindows(nullptr, nullptr, nullptr);
  second->InitMWindows(nullptr, nullptr, nullptr);
  MStyle* style = first->GetDefaultStyle();
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(second->GetDefaultStyle(), style) << "attribute order does not make another configuration";
  EXPECT_EQ(style->m_ReferenceCount.load(), 2);
  EXPECT_EQ(first->GetStyleSettingsSource(), 1) << "each read its own file";
  EXPECT_EQ(Attribute(ConfigurationOf(style), "Resize"), "1.2");
  EXPECT_NE(first->FindRootControl(), nullptr);
  EXPECT_TRUE(first->FindRootControl()->HasControlFlag(MControlFlag::kModuleRoot));

  first->CloseMWindows();
  EXPECT_EQ(first->FindRootControl(), nullptr);
  EXPECT_EQ(first->GetDefaultStyle(), nullptr);
  EXPECT_TRUE(Registered(style)) << "the second module still holds it";
  EXPECT_EQ(style->m_ReferenceCount.load(), 1);
  delete first;
  delete second;
  // After the last release the style pointer must not be followed any more, so the list of styles
  // is checked instead.
  EXPECT_EQ(MWindows::Instance->GetStyles().GetCount(), 0) << "the last holder deletes it";
}

// The counterpart of the sharing test: the files differ in one attribute value, which is enough
// for two style objects.
TEST_F(GuiModule, DifferentSettingsGiveDifferentStyles) {
  MWindowsModule* first = NewModule("DiffA");
  MWindowsModule* second = NewModule("DiffB");
  WriteSettings(first->GetStyleSettingsPath(1), {{"Style", "Neon"}});
  WriteSettings(second->GetStyleSettingsPath(1), {{"Style", "Dusk"}});
  first->InitMWindows(nullptr, nullptr, nullptr);
  second->InitMWindows(nullptr, nullptr, nullptr);
  EXPECT_NE(first->GetDefaultStyle(), second->GetDefaultStyle());
  EXPECT_EQ(MWindows::Instance->GetStyles().GetCount(), 2);
  delete first;
  delete second;
}

TEST_F(GuiModule, WithoutAFileOfItsOwnTheCommonFileIsReadAndTheGivenConfigurationAddedOnTop) {
  WriteSettings(CommonPath(), {{"Style", "Neon"}, {"Colour", "FF0000FF"}});
  MWindowsModule* module = NewModule("Common");
  // One attribute clashes with the common file and one is new, so the merged result shows all
  // three cases: Style kept from the file, Colour replaced, Main added.
  MXmlItem given = Configuration({{"Colour", "00FF00FF"}, {"Main", "123"}});
  // 7 is none of the values the tests expect as a source (-1, 0, 1), so the 0 found afterwards
  // must have been set by InitMWindows.
  module->SetStyleSettingsSource(7);
  module->InitMWindows(&given, nullptr, nullptr);
  EXPECT_EQ(module->GetStyleSettingsSource(), 0);
  const MXmlItem& configuration = ConfigurationOf(module->GetDefaultStyle());
  EXPECT_EQ(Attribute(configuration, "Style"), "Neon");
  EXPECT_EQ(Attribute(configuration, "Colour"), "00FF00FF") << "the given configuration wins";
  EXPECT_EQ(Attribute(configuration, "Main"), "123");
  delete module;

  // Without the per-module flag the common file is read as it is.
  module = NewModule("CommonOnly");
  module->m_PerModuleStyleSettings = false;
  // The same configuration is passed again, but with the flag off its Colour must not reach the
  // style.
  module->InitMWindows(&given, nullptr, nullptr);
  EXPECT_EQ(module->GetStyleSettingsSource(), 0);
  EXPECT_EQ(Attribute(ConfigurationOf(module->GetDefaultStyle()), "Colour"), "FF0000FF");
  delete module;
}

TEST_F(GuiModule, WithoutAnySettingsFileTheGivenConfigurationMakesTheStyle) {
  MWindowsModule* module = NewModule("NoFile");
  MXmlItem given = Configuration({{"Colour", "0000FFFF"}});
  module->InitMWindows(&given, nullptr, nullptr);
  // -1 stands for no settings file; the style was then made from the given configuration alone.
  EXPECT_EQ(module->GetStyleSettingsSource(), -1);
  EXPECT_EQ(Attribute(ConfigurationOf(module->GetDefaultStyle()), "Colour"), "0000FFFF");
  delete module;
}

TEST_F(GuiModule, SaveWritesTheModulesOwnFileWhileTheFlagIsSetAndTheCommonOneOtherwise) {
  MWindowsModule* module = NewModule("Saver");
  MXmlItem given = Configuration({{"Resize", "1.4"}});
  module->InitMWindows(&given, nullptr, nullptr);
  // Both paths must differ, or the checks below on which file exists would contradict each other.
  const std::string own = Utf8(module->GetStyleSettingsPath(1)), common = Utf8(CommonPath());
  ASSERT_NE(own, common);

  // -1 leaves the choice of file to m_PerModuleStyleSettings, which a new module is expected to
  // have set.
  module->SaveStyleSettings(-1);
  ASSERT_TRUE(std::filesystem::exists(own));
  EXPECT_FALSE(std::filesystem::exists(common));
  // Reads the file back into a fresh item, so the check covers what is on disk and not what the
  // module holds in memory.
  MXmlItem written;
  written.Load(Text(own.c_str()));
  EXPECT_EQ(Utf8(written.m_Name), "StyleConfiguration");
  EXPECT_EQ(Attribute(written, "Resize"), "1.4");

  // Without this the file of the first save would still be there, and the check that the second
  // save leaves it alone would fail.
  std::filesystem::remove(own);
  module->m_PerModuleStyleSettings = false;
  module->SaveStyleSettings(-1);
  EXPECT_TRUE(std::filesystem::exists(common));
  EXPECT_FALSE(std::filesystem::exists(own));
  module->SaveStyleSettings(1);
  EXPECT_TRUE(std::filesystem::exists(own)) << "an explicit choice overrides the flag";
  delete module;
}

// A product pack holding one resource, "mstyle": a style pack whose definition names it,
// with the fonts and check marks a textured style initialises with.
void EmbedStylePack() {
  // The pack is built in two layers: a complete style library is saved to bytes, and those bytes
  // become the single resource of an outer library, which is then loaded into the global one.
  stylepack::Pack pack = stylepack::WithFonts();
  pack.m_Definition += Configuration({{"name", "EmbeddedPack"}, {"Colour", "111111FF"}});
  std::unique_ptr<MResourceLibrary> style(pack.Build());
  MMemoryStream styleBytes;
  style->Save(styleBytes);

  MResourceLibrary product;
  product.m_Definition.m_Name = Text("product");
  MXmlItem* index = product.m_Definition.GetSubItem(Text(MResourceLibrary::RootName));
  // The entry is created with the index as its parent, which links it into the outer definition;
  // it is not deleted here.
  auto* entry = new MXmlItem(Text("resource"), index);
  entry->SetAttribute(MStringAndHashT<24>(Text("id")), MVariant("mstyle"));
  // Offset and size give the range of the resource within m_Data. With a single resource it starts
  // at 0 and spans the whole block, so the size here, the allocation and the copy below must
  // agree.
  entry->SetAttribute(MStringAndHashT<24>(Text("offset")), MVariant(int32_t(0)));
  entry->SetAttribute(MStringAndHashT<24>(Text("size")), MVariant(int32_t(styleBytes.GetSize())));
  product.m_Data.Allocate(styleBytes.GetSize());
  std::memcpy(product.m_Data.m_Data, styleBytes.m_Data, static_cast<size_t>(styleBytes.GetSize()));
  MMemoryStream productBytes;
  product.Save(productBytes);
  // Saving leaves the stream positioned after the data, so it is rewound before loading.
  productBytes.Seek(0, MStream::kSeekFromBeginning);
  MGlobalsInstance.m_ResourceLibrary.Load(static_cast<MStream&>(productBytes));
}

TEST_F(GuiModule, AnEmbeddedPackMakesTheStyleWithoutReadingTheSettingsFile) {
  EmbedStylePack();
  ASSERT_TRUE(MGlobalsInstance.m_ResourceLibrary.Exists(Text("mstyle")));
  MWindowsModule* module = NewModule("Packed");
  // Both settings files get a marker attribute found nowhere else; if either were read, FromFile
  // would turn up in the configuration checked at the end.
  WriteSettings(module->GetStyleSettingsPath(1), {{"FromFile", "1"}});
  WriteSettings(CommonPath(), {{"FromFile", "1"}});
  // Colour also occurs in the pack as 111111FF and must be replaced, Main is new, and the pack's
  // name must survive.
  MXmlItem given = Configuration({{"Colour", "222222FF"}, {"Main", "7"}});
  module->InitMWindows(&given, nullptr, nullptr);

  MStyle* style = module->GetDefaultStyle();
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->m_Module, module);
  EXPECT_EQ(style->m_ReferenceCount.load(), 1);
  EXPECT_EQ(module->GetStyleSettingsSource(), 0) << "no file was read";
  // The merged attributes are checked in two places: the definition of the resources the style
  // holds, and its configuration.
  auto* based = dynamic_cast<MBaseStyle*>(style);
  ASSERT_NE(based, nullptr);
  ASSERT_TRUE(based->HasResources());
  const MXmlItem& definition = based->GetResources().m_Definition;
  EXPECT_EQ(Attribute(definition, "name"), "EmbeddedPack");
  EXPECT_EQ(Attribute(definition, "Colour"), "222222FF") << "the given configuration carried by the pack";
  EXPECT_EQ(Attribute(definition, "Main"), "7");
  const MXmlItem& configuration = ConfigurationOf(style);
  EXPECT_EQ(Attribute(configuration, "Colour"), "222222FF");
  EXPECT_EQ(Attribute(configuration, "FromFile"), "<none>") << "the settings files were never read";
  delete module;
}

// Styles of the factory that fail to initialise, as a style does without fonts.
struct FailingStyle : MPlainStyle {
  // Throws for whatever source InitMWindows tries, so no attempt can produce a style.
  void Initialize(MWindowsModule&) override { throw MException(Text(), Text("no fonts"), 0); }
};
MStyle* MakeFailing() { return new FailingStyle; }

TEST_F(GuiModule, WhenNoSourceGivesAStyleTheFailureIsShownAndThrown) {
  MWindows::SetStyleFactory(&MakeFailing);
  MWindowsModule* module = NewModule("NoStyle");
  MXmlItem given = Configuration({{"Colour", "0000FFFF"}});
  AlertRecorder alerts;
  // The message expected is the general one; the "no fonts" thrown by the style itself does not
  // come through.
  const std::string noStyle =
      "No style couldn't be created. Ensure you have any fonts installed in your operating system. Consider "
      "reinstalling the software and/or operating system.";
  // Written as try and catch instead of EXPECT_THROW because the message of the exception is
  // checked too.
  try {
    module->InitMWindows(&given, nullptr, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (MException& exception) {
    EXPECT_EQ(Utf8(exception.m_Message), noStyle);
  }
  EXPECT_EQ(AlertRecorder::Alerts(),
            (std::vector<std::string>{"Could not initialize the GUI subsystem.\n\nError: " + noStyle}));
  EXPECT_EQ(module->FindRootControl(), nullptr) << "the root control is deleted";
  EXPECT_EQ(module->GetDefaultStyle(), nullptr);
  EXPECT_EQ(module->GetStyleSettingsSource(), -1);
  EXPECT_EQ(MWindows::Instance->GetStyles().GetCount(), 0) << "the failed styles were released";

  // A later start tries again.
  MWindows::SetStyleFactory(&MakeTexturedStyle);
  // The same module object is started again, so a failed start must leave nothing behind that
  // makes the next call return early.
  module->InitMWindows(&given, nullptr, nullptr);
  EXPECT_NE(module->GetDefaultStyle(), nullptr);
  EXPECT_NE(module->FindRootControl(), nullptr);
  delete module;
}

// Counts before it may throw, so a failed attempt is counted as well. The flag has to be set
// before the style is handed to a module.
struct CountingStyle : MPlainStyle {
  void Initialize(MWindowsModule& module) override {
    ++initialized;
    if (fail) throw MException(Text(), Text("broken style"), 0);
    (void)module;
  }
  int initialized = 0;
  bool fail = false;
};

TEST_F(GuiModule, AGivenStyleIsTakenOnceAndAFailingOneIsReleased) {
  MWindowsModule* module = NewModule("Given");
  // The module takes the style over through its reference count. The test deletes neither this one
  // nor the broken one below.
  auto* style = new CountingStyle;
  module->InitMWindows(nullptr, style, nullptr);
  EXPECT_EQ(module->GetDefaultStyle(), style);
  EXPECT_EQ(style->m_Module, module);
  EXPECT_EQ(style->m_ReferenceCount.load(), 1);
  EXPECT_TRUE(Registered(style));
  // Can live on the stack only because the module already has a style and leaves this one alone; a
  // style that is taken would be deleted with its last reference.
  CountingStyle ignored;
  module->InitMWindows(nullptr, &ignored, nullptr);
  EXPECT_EQ(ignored.initialized, 0) << "ignored: the module has its style";
  EXPECT_EQ(module->GetDefaultStyle(), style);
  EXPECT_EQ(style->initialized, 1);
  delete module;

  module = NewModule("GivenBroken");
  auto* broken = new CountingStyle;
  broken->fail = true;
  AlertRecorder alerts;
  // For a style given by the caller the original message, "broken style", reaches the alert,
  // unlike the general text shown when no source gives a style.
  EXPECT_THROW(module->InitMWindows(nullptr, broken, nullptr), MException);
  EXPECT_EQ(AlertRecorder::Alerts(),
            (std::vector<std::string>{"Could not initialize the GUI subsystem.\n\nError: broken style"}));
  // The broken style is gone by now, so the list is checked instead of the pointer.
  EXPECT_EQ(MWindows::Instance->GetStyles().GetCount(), 0) << "released and deleted";
  EXPECT_EQ(module->GetDefaultStyle(), nullptr);
  delete module;
}

}  // namespace
