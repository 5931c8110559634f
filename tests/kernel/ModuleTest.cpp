/*
 * Runs the module registry and the global state behind it through their whole life: creating a
 * module, using what the globals own, and tearing it down when the last reference goes. Later
 * tests cover the documentation texts and the user and all-users data folders. Modules, globals,
 * environment variables and the sandbox folder are shared by the whole process, so the tests
 * release their modules and remove the folders they fill. A new module has no references, so a
 * test that needs no more than its end takes one and drops it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "graphics/MFont.h"
#include "graphics/MOpenGLTexture.h"
#include "io/MEncoding.h"
#include "io/MFile.h"
#include "kernel/MGlobals.h"
#include "kernel/MModule.h"
#include "kernel/MPathFormat.h"
#include "kernel/MTranslator.h"
#include "kernel/ResourcePackSupport.h"
#include "platform/paths/Folders.h"
#include "kernel/StringTestSupport.h"
#include "support/TestEnvironment.h"

namespace {

class IdleTask : public MThreadPool::Task {
 public:
  void ProcessTask() override {}
};

MStringT<60> Text(const std::string& bytes) {
  MStringT<60> text;
  text.SetText8(bytes.data(), static_cast<int>(bytes.size()));
  return text;
}

// Reads until Read returns zero or less, so content longer than the 64-byte block is gathered in
// pieces and an empty stream gives an empty string.
std::string ReadAll(MStream& stream) {
  std::string bytes;
  char block[64];
  for (long long n; (n = stream.Read(block, sizeof block)) > 0;) bytes.append(block, static_cast<size_t>(n));
  return bytes;
}

// A bundle folder in the sandbox whose resources folder holds the pack "Bundle.mrf".
std::string BundleWithPack(const std::string& id, const std::string& data) {
  const std::string bundle = glarvex_test::SandboxFolder() + "/bundles/Bundle.vst3";
  std::filesystem::create_directories(bundle + "/Contents/Resources");
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // caller can look for the pack. Opening it also truncates the pack left by an earlier cycle.
  std::ofstream(bundle + "/Contents/Resources/Bundle.mrf", std::ios::binary) << glarvex_test::OneResourcePack(id, data);
  return bundle;
}

// One complete cycle of the runtime: two entries, one reference, the last release.
void EnterAndReleaseOnce() {
  // The two spellings differ in case only and must reach one module, so the second entry adds
  // nothing to the registry.
  MDLLEXPORTENTER("Glarvex");
  MDLLEXPORTENTER("GLARVEX");
  ASSERT_EQ(ModuleInstances.GetCount(), 1);
  MModule* module = MGetModuleByID("glarvex");
  // An ASSERT in a helper leaves the helper only; the calling test would go on with its next step.
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module, MCreateModule("Glarvex"));
  EXPECT_EQ(module->GetReferenceCount(), 0) << "entries count no references";
  EXPECT_EQ(MGlobalsInitialized.load(), 1);
  EXPECT_EQ(MFont::GetInitCount(), 1);

  // Background work and textures the release must tear down.
  MGlobalsInstance.m_ThreadPool.Initialize(2);
  IdleTask task;
  MGlobalsInstance.m_ThreadPool.AddTask(&task, 2, false);
  // The task lives on this function's stack, so it must have finished before the function can
  // return.
  task.TaskWait(false);
  MGlobalsInstance.CreateControlXmlLoader();
  { MOpenGLTexture texture(17); }

  // Nothing embedded and no pack beside the test program: the library starts empty, and
  // the pack of the module's bundle fills it.
  EXPECT_TRUE(MGlobalsInstance.m_ResourceLibrary.IsEmpty());
  // The path has to be set before Initialize, which looks for the pack in the resources of the
  // bundle at that path.
  module->SetModulePath(Text(BundleWithPack("skin", "pixels")));
  module->Initialize();
  EXPECT_EQ(ReadAll(MGlobalsInstance.m_ResourceLibrary.Get("skin").GetStream()), "pixels");
  // Pools, codecs and the translator in use when the last release comes.
  MXmlItem tree("root");
  // The tree is a local, so it is destroyed when this function returns, after the last release has
  // torn the globals down. The item and attribute pools must therefore still take slots back at
  // that point.
  for (int i = 0; i < 100; ++i) (new MXmlItem("child", &tree))->SetAttribute("index", MVariant(i));
  // KOI8-U has a single byte for this Cyrillic letter, so one UTF-16 unit encodes to a size of 1.
  MBuffer encoded = MEncoding::GetCodec("koi8-u")->Encode(Units(u"\u0416"), 0);
  EXPECT_EQ(encoded.m_Size, 1);
  EXPECT_GT(MGlobalsInstance.m_Codecs.m_Names.GetCount(), 28);
  // The translator is handed over through the static pointer and not deleted here; the last
  // release must clear it.
  MTranslator::Translator = new MTranslator;
  MTranslator::Translator->Add(7, new MTranslator::Item{"Gain", "Verstaerkung", ""});

  // The count goes 0, 1, 2, 1, 0. The first drop must leave the module registered, and the second
  // one removes it and takes the globals down. After that the test asks for the module by ID and
  // no longer uses the pointer.
  MModuleAddRef(*module);
  MModuleAddRef(*module);
  MModuleDecRef(*module);
  EXPECT_EQ(ModuleInstances.GetCount(), 1);
  MModuleDecRef(*module);
  EXPECT_EQ(ModuleInstances.GetCount(), 0);
  EXPECT_EQ(MGetModuleByID("Glarvex"), nullptr);
  EXPECT_EQ(MGlobalsInitialized.load(), 0);
  EXPECT_EQ(MFont::GetInitCount(), 0);
  EXPECT_EQ(MGlobalsInstance.m_ThreadPool.GetThreadCount(), 0);
  EXPECT_EQ(MGlobalsInstance.m_ControlLoader, nullptr);
  EXPECT_EQ(MGlobalsInstance.m_TexturesToRelease.GetCount(), 0);
  EXPECT_TRUE(MGlobalsInstance.m_ResourceLibrary.IsEmpty());
  EXPECT_EQ(MGlobalsInstance.m_ResourceLibrary.GetCount(), 0);
  EXPECT_EQ(MGlobalsInstance.m_ResourceLibrary.m_Data.m_Data, nullptr);
  EXPECT_EQ(MGlobalsInstance.m_Codecs.m_Names.GetCount(), 0);
  // The flag must fall together with the names: the second cycle again expects more than 28 of
  // them and needs them registered anew.
  EXPECT_FALSE(MGlobalsInstance.m_Codecs.m_NamesRegistered);
  EXPECT_EQ(MTranslator::Translator, nullptr);
}

TEST(Registry, EntriesShareOneModuleAndTheLastReleaseTearsDownRepeatedly) {
  EnterAndReleaseOnce();
  // Counted once the first cycle has returned and its tree is gone. A slot that had not come back
  // would show as growth after the second cycle.
  const int itemBlocks = MGlobalsInstance.m_XmlItemPool.GetBlockCount();
  const int attributeBlocks = MGlobalsInstance.m_AttributePool.GetBlockCount();
  EnterAndReleaseOnce();
  // The second cycle lives on the slots the first gave back.
  EXPECT_EQ(MGlobalsInstance.m_XmlItemPool.GetBlockCount(), itemBlocks);
  EXPECT_EQ(MGlobalsInstance.m_AttributePool.GetBlockCount(), attributeBlocks);
}

TEST(Registry, WithoutEmbeddedDataTheLibraryHoldsNoPackOrTranslation) {
  EXPECT_EQ(MModuleResourceBuffer, nullptr);
  EXPECT_EQ(MModuleResourceBufferSize, 0);
  MModule* module = MCreateModule("Glarvex");
  EXPECT_TRUE(MGlobalsInstance.m_ResourceLibrary.IsEmpty()) << "no pack beside the test program";
  EXPECT_EQ(MGlobalsInstance.m_TranslationBuffer.m_Size, 0);
  // A bundle without a pack anywhere leaves it empty, quietly.
  module->SetModulePath(Text(glarvex_test::SandboxFolder() + "/bundles/Empty.vst3"));
  module->Initialize();
  EXPECT_TRUE(MGlobalsInstance.m_ResourceLibrary.IsEmpty());
  // A fresh module has a count of 0, so nothing would release it by itself. Taking one reference
  // and dropping it makes this the last release, which leaves no module behind for the next test.
  MModuleAddRef(*module);
  MModuleDecRef(*module);
}

TEST(Registry, GlobalStateLastsUntilEveryModuleIsReleased) {
  MModule* a = MCreateModule("ProductA");
  MModule* b = MCreateModule("ProductB");
  EXPECT_NE(a, b);
  MModuleAddRef(*a);
  MModuleAddRef(*b);
  // Releasing one of two modules must leave the globals and the other registry entry alone; the
  // drop of the second one ends both.
  MModuleDecRef(*a);
  EXPECT_EQ(MGlobalsInitialized.load(), 1);
  EXPECT_EQ(MGetModuleByID("ProductB"), b);
  MModuleDecRef(*b);
  EXPECT_EQ(MGlobalsInitialized.load(), 0);
  EXPECT_EQ(ModuleInstances.GetCount(), 0);
}

// The module is the file that holds the framework's code: here the tests' shared framework.
TEST(Registry, InitializeFindsThePathAndName) {
  MModule* module = MCreateModule("Glarvex");
  // Checked before the explicit Initialize below, so MCreateModule must already have filled in the
  // path and the name.
  EXPECT_EQ(Utf8(module->GetModuleName()), std::filesystem::path(GLARVEX_FRAMEWORK_FILE).stem().string());
  EXPECT_EQ(Utf8(MPathFormat<0>::ExtractFileName(module->GetModulePath())), GLARVEX_FRAMEWORK_FILE);
  // A name set by hand wins: running Initialize again must not replace it with the one taken from
  // the file.
  module->SetModuleName("Kept");
  module->Initialize();
  EXPECT_EQ(Utf8(module->GetModuleName()), "Kept");
  MModuleAddRef(*module);
  MModuleDecRef(*module);
}

// ---- Documentation --------------------------------------------------------------------------

const char* const kDocumentation[] = {
    "intro", "Use {{{Gain}}} here.",  //
    "gain", "the gain [{{{unit}}}]",  //
    "unit", "dB",                     //
    "open", "a {{{unit and more",     //
    "lost", "x{{{nothing}}}y",        //
    "self", "<{{{self}}}>",           //
    "ping", "p{{{pong}}}",            //
    "pong", "q{{{ping}}}",            //
    nullptr, nullptr};

// A reference in triple braces is replaced by the expanded text of the entry it names. "intro"
// pulls in "gain", which pulls in "unit": "dB", then "the gain [dB]", then the full sentence. An
// entry already being expanded yields nothing, so "ping" gives "p" plus "q" plus an empty text.
// Unknown names also vanish, while an unclosed reference stays as written.
TEST(Documentation, ReferencesExpandAndCyclesEnd) {
  // Initialize does nothing on globals that are already up, so they are taken down first;
  // otherwise the table set next would not be loaded.
  MGlobalsInstance.Destroy();
  MModuleDocumentation = kDocumentation;
  MGlobalsInstance.Initialize();
  const struct {
    const char *key, *text;
  } cases[] = {{"intro", "Use the gain [dB] here."},
               {"INTRO", "Use the gain [dB] here."},
               {"open", "a {{{unit and more"},
               {"lost", "xy"},
               {"missing", ""},
               {"self", "<>"},
               {"ping", "pq"}};
  for (const auto& c : cases) EXPECT_EQ(Utf8(MGlobalsInstance.LoadDocumentation(c.key)), c.text) << c.key;
  MGlobalsInstance.Initialize();  // already up: nothing changes
  EXPECT_EQ(MGlobalsInstance.m_Documentation.GetCount(), 8);
  MGlobalsInstance.Destroy();
  EXPECT_EQ(MGlobalsInstance.m_Documentation.GetCount(), 0);
  EXPECT_EQ(Utf8(MGlobalsInstance.LoadDocumentation("unit")), "");
  MGlobalsInstance.Initialize();
  EXPECT_EQ(Utf8(MGlobalsInstance.LoadDocumentation("unit")), "dB") << "loaded again after Destroy";
  MGlobalsInstance.Destroy();
  MGlobalsInstance.Destroy();
  // Cleared so that a later start of the globals does not load this table again.
  MModuleDocumentation = nullptr;
}

// ---- Data folders ---------------------------------------------------------------------------

TEST(DataFolders, UserAndGlobalFoldersUnderHomeAndSystemRoot) {
  namespace fs = std::filesystem;
  const std::string sandbox = glarvex_test::SandboxFolder();
  const std::string user = sandbox + "/home/.local/share/Ferndusk";
  const std::string global = sandbox + "/root/usr/local/share/Ferndusk";
  // The folders start as in a fresh sandbox: an earlier round made them.
  fs::remove_all(user);
  fs::remove_all(global);
  MModule* module = MCreateModule("Glarvex");
  module->SetModuleName("Product");

  // With 1 the per-user folder is used if it exists, and here it does not, so the all-users path
  // comes back although that folder is absent too. This check has to precede the call with 0,
  // which creates the per-user folder.
  EXPECT_EQ(Utf8(MModule::GetDataPath_User("Presets", 1)), global + "/Presets");
  EXPECT_FALSE(fs::exists(user + "/Presets")) << "the fall-back creates no per-user folder";
  EXPECT_EQ(Utf8(MModule::GetDataPath_User("Presets", 0)), user + "/Presets");
  EXPECT_TRUE(fs::is_directory(user + "/Presets"));
  EXPECT_EQ(Utf8(MModule::GetDataPath_Global("Shared")), global + "/Shared");
  EXPECT_FALSE(fs::exists(global)) << "the all-users folders are the system's to make";

  EXPECT_EQ(Utf8(MModule::GetDataPath_File_Global_RootLevel("GPU.cfg")), global + "/GPU.cfg");
  EXPECT_EQ(Utf8(module->GetDataPath_File_Global("Config.xml")), global + "/Product/Config.xml");
  fs::create_directories(global + "/Product");
  std::ofstream(global + "/Product/Config.xml") << "default";
  // With 1 and no per-user file yet, the all-users file is copied into the user's product folder
  // and the path of the copy is returned. Where there is nothing to copy, as for Missing.xml
  // below, the per-user path still comes back but no file is made.
  EXPECT_EQ(Utf8(module->GetDataPath_File_User("Config.xml", 1)), user + "/Product/Config.xml");
  std::ifstream copied(user + "/Product/Config.xml");
  std::string content;
  copied >> content;
  EXPECT_EQ(content, "default");
  EXPECT_EQ(Utf8(module->GetDataPath_File_User("Missing.xml", 1)), user + "/Product/Missing.xml");
  EXPECT_FALSE(fs::exists(user + "/Product/Missing.xml"));
  EXPECT_EQ(Utf8(MModule::GetDataPath_File_User_RootLevel("Fav.xml", 0)), user + "/Fav.xml");

  MModuleAddRef(*module);
  MModuleDecRef(*module);
  fs::remove_all(global);
  fs::remove_all(user);
}

// A sandboxed host uses an old data folder where it is; a host outside the box moves it into
// the user's own data folder meanwhile. The sandboxed host's next folder then lies there:
// never in its own box, and the old folder is not made again.
TEST(DataFolders, ASandboxedHostFollowsTheMoveOfTheOldFolderAndNeverMakesItAgain) {
  namespace fs = std::filesystem;
  const std::string home = glarvex_test::SandboxFolder() + "/home";
  const std::string old = home + "/Library/Application Support/Ferndusk";
  const std::string own = home + "/.local/share/Ferndusk";
  const std::string box = home + "/.var/app/org.example.Host/data";
  fs::remove_all(own);
  fs::create_directories(old + "/Product");
  std::ofstream(old + "/Product/Config.xml") << "settings";
  setenv("XDG_DATA_HOME", box.c_str(), 1);
  // The system paths must be read again after the variable changes, here and in the clean-up at
  // the end.
  MFile::SystemPath::Reread();
  EXPECT_EQ(Utf8(MModule::GetDataPath_User("Product", 0)), old + "/Product");

  // Plays the outside host: it moves the old folder to the user's own place and returns where the
  // data now lies. No Reread follows, so the next lookups must notice the move themselves.
  ASSERT_EQ(PlatformSettleUserData(old, own, home), own) << "the host outside the box";
  EXPECT_EQ(Utf8(MModule::GetDataPath_User("Product", 0)), own + "/Product");
  EXPECT_EQ(Utf8(MFile::SystemPath::Get(MFile::SystemPath::UserData)), own);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_FALSE(fs::exists(box + "/Ferndusk"));

  // The variables are cleared before the reread; the other way round, later tests would still be
  // given the boxed folder.
  glarvex_test::ClearFolderVariables();
  MFile::SystemPath::Reread();
  fs::remove_all(home + "/Library");
  fs::remove_all(home + "/.var");
  fs::remove_all(own);
}

}  // namespace
