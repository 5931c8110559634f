// The product's custom presets: the preset folders below the user's and the shared
// documents folders, preset files, loading (locks, undo, host), stepping through the files
// and randomising; and how the A/B states set the macro controls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "editor/MCustomEditor.h"
#include "gui/core/MControl.h"
#include "io/MBuffer.h"
#include "io/MFile.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "kernel/MPathFormat.h"
#include "modulation/MMultiParameter.h"
#include "platform/mach/ThreadPort.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/MCustomPluginData.h"
#include "plugin/ModularTestModules.h"
#include "product/MCustomPlugin.h"
#include "support/AlertRecorder.h"
#include "support/DocumentsElsewhere.h"
#include "support/OtherFileSystem.h"

namespace {

using Text = MStringT<60>;

// The single module is a Gain plugin whose full name is Clip. The tests refer to it by that full
// name, both in storemodule elements and in the parameter name "Clip - Gain".
const char* const kClipSettings =
    "<MHivemeshsettings><Plugins><Plugin X=\"0\" Y=\"0\" Name=\"Gain\" FullName=\"Clip\"/></Plugins>"
    "</MHivemeshsettings>";

// A copy of a run-time text (a char literal's text is referred to, never copied).
Text Path(const std::string& text) { return Text(const_cast<char*>(text.c_str())); }

// The length is taken from the buffer's m_Size and not from a terminator, so a zero character
// inside the text would be kept.
std::string Str(const Text& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// A host face that records what the plug-in tells it.
class Host : public MAudioPluginInterface {
 public:
  void StartAutomation(int) override {}
  void PerformAutomation(int, double) override {}
  // Only the index is kept, in the order of the calls and with repeats, so a test can compare the
  // exact sequence of reported controls.
  void ChangeParameterValue(int index, double) override { m_Changed.push_back(index); }
  void FinishAutomation(int) override {}
  void GenerateMIDIEvent(int, char*) override {}
  void NotifyPresetChanged() override { ++m_PresetChanges; }
  std::vector<int> m_Changed;
  int m_PresetChanges = 0;
};

// The product over a definition (root attributes and children) and the one-module
// configuration, initialised through a host face that owns it.
struct Product {
  // A failed assumption about XML would show here first: attributes and children are pasted in as
  // they are, so the caller has to pass text that is already valid markup.
  explicit Product(const std::string& attributes, const std::string& children = "")
      : definition("<plugin " + attributes + ">" + children + "</plugin>"), settings(kClipSettings) {
    // The sources hold bare pointers into definition and settings. Both strings must stay
    // unchanged and in place while the plug-in may read them, so a Product must not be copied or
    // moved.
    sources = {definition.data(), definition.size(), settings.data(), settings.size()};
    plugin = new MCustomPlugin(params, sources);
    // Registered before the host face sets the plug-in up, because the settings ask for a plugin
    // named Gain.
    plugin->Descriptors.Add(modular_test::NewGainDescriptor());
    host = std::make_unique<Host>();
    host->SetPlugin(*plugin, "VST3");
    host->SetSampleRate(48000);
    host->SetChannels(2, 2);
    host->Setup(false);
  }
  // Dropping the host face destroys the plug-in while the strings behind its sources still exist.
  // The events left in the process-wide queue are run afterwards, so that none of them waits into
  // the next test.
  ~Product() {
    host.reset();
    MEventProcessor::Global.ExecuteEvents();
  }
  MCustomPlugin* operator->() { return plugin; }
  MAudioPlugin::MCustomPluginData& Data() { return *plugin->m_CustomData; }
  // The index counts from zero, while preset files and presetid lists count from one: Macro(0) is
  // the attribute 1 in a file.
  MAudioPlugin::MMultiParameter& Macro(int i) { return *plugin->m_MultiParameters[i]; }
  double Value(int i) { return Macro(i).m_Parameter.GetEdited(); }
  // Writes the edited value straight into the parameter's storage and then lets the parameter set
  // itself up from it, in place of going through an editor or host call.
  void Move(int i, double v) {
    auto& parameter = Macro(i).m_Parameter;
    parameter.m_Value.m_Storage.Set(v);
    parameter.InitializeByEdited();
  }
  // An empty identifier asks for the main preset's folder. The call does more than build a path:
  // the first use can create or seed the folder, and an identifier the definition doesn't list
  // throws an MException.
  std::string Folder(const char* id = "") { return Str(plugin->GetCustomPresetsPath(Text(id), 0)); }

  std::string definition;
  std::string settings;
  MCustomPluginSources sources;
  MPluginCreateParams params{nullptr, "Glarvex", ""};
  MCustomPlugin* plugin = nullptr;  // owned by the host face
  std::unique_ptr<Host> host;
};

void WriteFile(const std::string& path, const std::string& text) {
  // An output stream doesn't create folders, and a failed open would go unnoticed here, so the
  // path is made first.
  MFile::CreatePath(MPathFormat<0>::ExtractPath(Path(path)));
  std::ofstream(path, std::ios::binary) << text;
}

// A file that is missing gives an empty string, just like an empty file, so use Exists where the
// difference matters.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) { return MFile::IsFile(Path(path)); }

// A preset file whose macro control 1 stands at value.
std::string PresetText(const std::string& value, const std::string& children = "") {
  // The value is inserted as text, so a test controls its exact spelling. PresetText("0.4") loaded
  // as the main preset makes Value(0) read 0.4.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preset 1=\"" + value + "\">" + children + "</preset>\n";
}

// A missing attribute reads as "-", which lets a test tell an absent value from an empty one.
std::string Attribute(MXmlItem& item, const char* key) { return Str(item.GetAttribute(MStringAndHashT<24>(key), Text("-"))); }

// ---- Folders ---------------------------------------------------------------------------------

TEST(CustomPresetFolders, TheFirstUseSeedsTheUsersFolderFromTheSharedOneOnce) {
  // Both folders are real ones that outlast the process, so whatever an earlier run left in them
  // is deleted before the first product is made.
  const std::string user = Str(MFile::SystemPath::Get(MFile::SystemPath::Documents)) + "/Ferndusk/GLARVEX";
  const std::string shared = Str(MFile::SystemPath::Get(MFile::SystemPath::SharedDocuments)) + "/Ferndusk/GLARVEX";
  for (const std::string& folder : {user, shared})
    if (MFile::Exists(Path(folder))) MFile::Delete(Path(folder));
  {
    // Without shared presets the user's folder starts empty, and the system's stays as it is.
    Product bare("multi=\"1\" publicmulti=\"1\" company=\"Ferndusk\" name=\"GLARVEX\"");
    EXPECT_EQ(bare.Folder(), user);
    EXPECT_EQ(Str(bare->GetCustomPresetsPath(Text(), 1)), shared);
    EXPECT_FALSE(MFile::Exists(Path(shared)));
    // Asking for the folder above created it. If it stayed, the second product would find a folder
    // already in use and would not seed it from the shared one.
    MFile::Delete(Path(user));
  }
  // One preset lies at the top and one in a sub-folder, so the checks below also show that seeding
  // copies the folder tree and not just its first level.
  WriteFile(shared + "/Top.preset", PresetText("0.1"));
  WriteFile(shared + "/Factory/Wide.preset", PresetText("0.2"));
  Product product("multi=\"1\" publicmulti=\"1\" company=\"Ferndusk\" name=\"GLARVEX\"");
  EXPECT_EQ(product.Folder(), user);
  EXPECT_EQ(ReadFile(user + "/Top.preset"), PresetText("0.1"));
  EXPECT_TRUE(Exists(user + "/Factory/Wide.preset"));

  // Seeded once: later shared presets stay where they are, and a preset the user deleted
  // does not come back.
  WriteFile(shared + "/Late.preset", PresetText("0.3"));
  // The folder itself stays, only a seeded file goes. A seeding that compared file by file would
  // bring Top back at the next call, together with Late.
  MFile::DeleteFile(Path(user + "/Top.preset"));
  EXPECT_EQ(product.Folder(), user);
  EXPECT_EQ(Str(product->GetCustomPresetsPath(Text(), 1)), shared);
  EXPECT_FALSE(Exists(user + "/Late.preset"));
  EXPECT_FALSE(Exists(user + "/Top.preset"));
}

TEST(CustomPresetFolders, CompanyLosesBlanksProductKeepsThemPartialPresetsTakeTheIdentifier) {
  // The company holds a tab and a space, and both vanish to give Ferndusk, while the space in the
  // product name stays in the path.
  Product product("multi=\"2\" publicmulti=\"1\" company=\"Fern\tdu sk\" name=\"Folder Test\" presetfoldersshow=\"1\"",
                  "<presetid name=\"Delay FX\">2</presetid>");
  const std::string main = Str(MFile::SystemPath::Get(MFile::SystemPath::Documents)) + "/Ferndusk/Folder Test";
  EXPECT_EQ(product.Folder(), main);
  EXPECT_EQ(product.Folder("delay fx"), main + "/@Delay FX") << "identifiers compare ignoring case";
  EXPECT_TRUE(MFile::IsDirectory(Path(main + "/@Delay FX")));
  EXPECT_EQ(product.Data().IsShowPresetFolders(), 1);
  // The arguments are sub-folder, preset name and identifier. The partial preset's folder, marked
  // with @, comes before the sub-folder, and the extension is added by the call.
  EXPECT_EQ(Str(product->GetCustomPresetFileName(Text("Sub/Deep"), Text("Hot"), Text("Delay FX"))),
            main + "/@Delay FX/Sub/Deep/Hot.preset");
  EXPECT_EQ(Str(product->GetCustomPresetFileName(Text(), Text("Hot"), Text())), main + "/Hot.preset");

  // The main preset names the partial one by its letters and digits.
  product.Data().m_PresetFoldersA[1] = Text("Tape");
  product.Data().m_PresetNamesA[1] = Text("Slap");
  MXmlItem item(Text("preset"));
  // This overload fills an XML item and writes no file, so the result can be checked directly.
  product->CustomSavePreset(item, Text());
  // The child's value carries the partial preset's folder and its name attribute the preset's
  // name. Delay FX becomes DelayFX because an element name can't hold a blank.
  MXmlItem* child = item.GetSubItem(Text("Presets"))->GetExistingSubItem(Text("DelayFX"));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(Str(child->m_Value.GetString()), "Tape");
  EXPECT_EQ(Attribute(*child, "name"), "Slap");

  // Three near misses: a mere beginning, the spelling used as an element name, and a trailing
  // blank. Only case is ignored when identifiers are compared, so each of them has to throw.
  for (const char* unknown : {"Delay", "DelayFX", "Delay FX "}) {
    try {
      product.Folder(unknown);
      ADD_FAILURE() << unknown;
    } catch (const MException& e) {
      EXPECT_EQ(Str(e.m_Message), "Unknown preset ID.") << unknown;
    }
  }
}

// The names of the presets that stepping through the main preset's folder visits.
std::set<std::string> SteppedThrough(Product& product) {
  // A set drops order and repeats, which suits a walk that starts over after the last file. Eight
  // steps reach each file only while there are at most eight, and two files of the same name in
  // different folders count as one.
  std::set<std::string> names;
  for (int step = 0; step < 8; ++step) {
    product->CustomLoadPresetPrevNext(1, Text());
    // Reads the A state's name, so the product has to be in state A, as it is after construction.
    names.insert(Str(product.Data().m_PresetNamesA[0]));
  }
  return names;
}

// Presets an older release kept below ~/Documents stay in use wherever the documents folder
// is now: the home folder itself, another folder of it, another file system. What a release
// that missed the old folder seeded and saved in the new place joins them.
TEST(CustomPresetFolders, PresetsBelowTheOldDocumentsFolderStayInEveryList) {
  // A product of its own at every run: the folders are settled once a process.
  static int runs = 0;
  const std::string name = "Old Docs " + std::to_string(++runs);
  const std::string definition = "multi=\"1\" publicmulti=\"1\" company=\"Ferndusk\" name=\"" + name + "\"";
  const std::string home = Str(MFile::SystemPath::Get(MFile::SystemPath::Home));
  // The old place is spelled out from the home folder, because the system's own answer for the
  // documents folder is what this test changes.
  const std::string old = home + "/Documents/Ferndusk/" + name;
  const std::string shared = Str(MFile::SystemPath::Get(MFile::SystemPath::SharedDocuments)) + "/Ferndusk/" + name;
  const glarvex_test::OtherFileSystem other;
  // Each text is the content of the user's directory settings. The empty one names no documents
  // folder, which stands for the case where it is the home folder itself.
  std::vector<std::string> userDirs = {"", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"};
  // The third case runs only where a second file system was found. There a folder can't simply be
  // renamed into its new place, so the presets have to be carried over another way.
  if (!other.Folder().empty()) userDirs.push_back("XDG_DOCUMENTS_DIR=\"" + other.Folder() + "/Dokumente\"\n");
  for (const std::string& userDir : userDirs) {
    glarvex_test::DocumentsElsewhere elsewhere(userDir);
    // Asked for while elsewhere is in force, so this is the redirected folder. If it matched the
    // old one, the remaining checks would prove nothing.
    const std::string current = Str(MFile::SystemPath::Get(MFile::SystemPath::Documents)) + "/Ferndusk/" + name;
    ASSERT_NE(current, old) << userDir;
    WriteFile(old + "/Kept.preset", PresetText("0.4"));
    WriteFile(shared + "/Top.preset", PresetText("0.1"));
    {
      // Each product lives in a block of its own, so the first is gone before files are added and
      // the second decides about the folders afresh.
      Product product(definition);
      EXPECT_EQ(product.Folder(), old) << userDir;
      // The current name INIT is no file here, so one step loads the first preset. Kept is the
      // only one in the list, hence the value 0.4.
      product->CustomLoadPresetPrevNext(1, Text());
      EXPECT_EQ(Str(product.Data().m_PresetNamesA[0]), "Kept") << userDir;
      EXPECT_EQ(product.Value(0), 0.4) << userDir;
      EXPECT_FALSE(MFile::Exists(Path(current))) << "no fresh folder beside the user's: " << userDir;
      EXPECT_FALSE(Exists(old + "/Top.preset")) << "a folder in use is not seeded again: " << userDir;
    }
    // A release that missed the old folder seeded the new place and saved there: those
    // presets join the old folder, the shared one it never had too.
    WriteFile(current + "/Top.preset", PresetText("0.1"));
    // Saved exists only in the new place, so finding it in the old folder afterwards, with its
    // content, shows that it was really brought over.
    WriteFile(current + "/Saved.preset", PresetText("0.6"));
    {
      Product product(definition);
      EXPECT_EQ(product.Folder(), old) << userDir;
      EXPECT_EQ(SteppedThrough(product), (std::set<std::string>{"Kept", "Saved", "Top"})) << userDir;
      EXPECT_EQ(ReadFile(old + "/Saved.preset"), PresetText("0.6")) << userDir;
      EXPECT_FALSE(MFile::Exists(Path(current))) << userDir;
    }
    // The old and shared folders are the same in each round. A Top.preset left in the old one
    // would make the next round's check against seeding fail.
    for (const std::string& folder : {old, shared, current}) std::filesystem::remove_all(folder);
  }
  // Skipping comes last so that the first two cases have already been checked. The result then
  // only reports that the third one could not run.
  if (other.Folder().empty()) GTEST_SKIP() << glarvex_test::kNoSecondFileSystem;
}

// ---- Files -----------------------------------------------------------------------------------

TEST(CustomPresetFiles, SavingWritesTheCoveredMacrosModulesAndAnEmptyPresetsChild) {
  Product product("multi=\"5\" publicmulti=\"4\" name=\"Save Test\"",
                  "<storemodule>Clip</storemodule><storemodule id=\"Level\" presets=\"0\">Clip</storemodule>");
  product.Move(0, 0.5);
  product.Move(1, 1.0 / 3.0);
  // Five steps put the allowed values at 0, 0.25, 0.5, 0.75 and 1. The 0.3 set next lies nearest
  // to 0.25, which is what the file must hold.
  product.Macro(2).GetStepCountParameter().m_Value.m_Storage.Set(5);
  product.Move(2, 0.3);
  product.Macro(3).m_StorableInPresets = false;
  // State B is chosen, so saving has to update B's current folder and name and leave A's at INIT.
  product.Data().m_AB = 1;
  const std::string folder = product.Folder() + "/Bass";
  // Saving doesn't create the sub-folder, as the last check of this test shows, so it has to exist
  // beforehand.
  MFile::CreatePath(Path(folder));
  product->CustomSavePreset(Text("Bass"), Text("Warm"), Text());

  const std::string text = ReadFile(folder + "/Warm.preset");
  EXPECT_EQ(text.rfind("<?xml", 0), 0u) << text;
  EXPECT_NE(text.find("\n\t<"), std::string::npos) << text;
  // The item starts with another name, so finding "preset" afterwards proves that the root's name
  // came from the file.
  MXmlItem root(Text("other"));
  root.Load(Path(folder + "/Warm.preset"));
  EXPECT_EQ(Str(root.m_Name), "preset");
  EXPECT_EQ(Attribute(root, "1"), "0.5");
  // A third has no finite decimal form. The file keeps ten decimals of it.
  EXPECT_EQ(Attribute(root, "2"), "0.3333333333");
  EXPECT_EQ(Attribute(root, "3"), "0.25") << "rounded to the nearest of five steps";
  EXPECT_EQ(Attribute(root, "4"), "-") << "not storable in presets";
  EXPECT_EQ(Attribute(root, "5"), "-") << "not public";
  // Both storemodule elements refer to the same module. The one without an id is stored under the
  // module's name, the one with presets="0" is missing from the file.
  EXPECT_NE(root.GetExistingSubItem(Text("Clip")), nullptr);
  EXPECT_EQ(root.GetExistingSubItem(Text("Level")), nullptr) << "left out of presets";
  MXmlItem* presets = root.GetExistingSubItem(Text("Presets"));
  ASSERT_NE(presets, nullptr);
  EXPECT_EQ(presets->GetFirstSubItem(), nullptr);
  // The chosen state's current preset; the other keeps its own.
  EXPECT_EQ(Str(product.Data().m_PresetFoldersB[0]), "Bass");
  EXPECT_EQ(Str(product->GetCustomPresetName(Text())), "Warm");
  EXPECT_EQ(Str(product.Data().m_PresetNamesA[0]), "INIT");

  // A missing sub-folder is not made here.
  EXPECT_THROW(product->CustomSavePreset(Text("Nowhere"), Text("Warm"), Text()), MException);
}

// A module that notes whether its state was read under its host's busy lock.
class LockProbe : public modular_test::TestModule {
 public:
  LockProbe(const MPluginCreateParams& params, MAudioPlugin& host) : TestModule(params, "Probe"), m_Host(host) {}
  void Store(MXmlStore& store) override {
    // Store serves saving and loading alike, and only loading is recorded. Comparing the owner
    // with this thread also catches a lock that is held, but by another thread.
    if (!store.IsSaving()) m_Loads.push_back(m_Host.GetBusyLock().GetOwner() == PlatformCurrentThreadPort());
  }
  MAudioPlugin& m_Host;
  std::vector<bool> m_Loads;
};

TEST(CustomPresetLoading, DefaultsForMissingValuesLockedControlsStayOneUndoStepOneHostNotice) {
  for (int reset : {0, 1}) {
    SCOPED_TRACE(reset);
    Product product("multi=\"4\" publicmulti=\"3\" name=\"Load Test\" resetonpreset=\"" + std::to_string(reset) + "\"");
    MPluginCreateParams params{nullptr, "Probe", ""};
    LockProbe probe(params, *product.plugin);
    auto record = std::make_unique<MAudioPlugin::MModuleToStore>();
    record->m_ID = Text("Probe");
    record->m_Plugin = &probe;
    // The record makes the probe one of the modules a preset covers. The file's Probe child is
    // what leads the load to it.
    product.Data().m_ModulesToStore.push_back(std::move(record));
    // The starting value 0.9 differs from each value the load may set, so an untouched control can
    // be told from one that was set.
    for (int i = 0; i < 4; ++i) product.Move(i, 0.9);
    product.Macro(1).m_DefaultValue = 0.4;
    // Macro control 4 heads a lock switch that holds macro control 3.
    product.Macro(2).m_LockLink = &product.Macro(3).m_Lock;
    product.Macro(3).m_Lock = 1;
    // The changes made by the moves above are reported first and then cleared, so that the list
    // holds only what the load itself sends.
    product->SendAllAutomation();
    product.host->m_Changed.clear();
    WriteFile(product.Folder() + "/Half.preset", "<preset 1=\"0.2\" 3=\"0.6\"><Probe/></preset>");
    product.Data().m_PresetNamesA[0] = Text("Half");
    // The bit may already be set from setting up. Clearing it makes the check below show whether
    // this load requested the panic, which depends on resetonpreset.
    product->m_RequestFlags &= static_cast<uint8_t>(~MAudioPluginBase::kRequestPanic);
    const int undo = product->GetUndoCount();

    product->CustomLoadPreset(Text());
    EXPECT_DOUBLE_EQ(product.Value(0), 0.2);
    EXPECT_DOUBLE_EQ(product.Value(1), 0.4) << "missing: the default";
    EXPECT_DOUBLE_EQ(product.Value(2), 0.9) << "locked";
    // The load also updates the value table of the chosen state, here A. Otherwise a switch to B
    // and back would bring the old values back.
    EXPECT_DOUBLE_EQ(product.Data().m_ABValues[0][0], 0.2);
    EXPECT_DOUBLE_EQ(product.Data().m_ABValues[0][1], 0.4);
    EXPECT_EQ(product->GetUndoCount(), undo + 1);
    // Index 2 is missing because its control is locked, and index 3 because it is not public.
    EXPECT_EQ(product.host->m_Changed, (std::vector<int>{0, 1}));
    EXPECT_EQ(product.host->m_PresetChanges, 1);
    EXPECT_EQ(probe.m_Loads, std::vector<bool>{true}) << "modules load under the busy lock";
    EXPECT_EQ((product->m_RequestFlags & MAudioPluginBase::kRequestPanic) != 0, reset == 1);
    // An owner of 0 means that the lock is free again, so the load has released it.
    EXPECT_EQ(product->GetBusyLock().GetOwner(), 0u);

    // Unlocked, the control takes the file's value.
    product.Macro(3).m_Lock = 0;
    product->CustomLoadPreset(Text());
    EXPECT_DOUBLE_EQ(product.Value(2), 0.6);
    // The probe is declared after the product and so is destroyed before it. The record must go
    // first, or the product would hold a pointer to a dead module while it is torn down.
    product.Data().m_ModulesToStore.pop_back();
    probe.DestroyPlugin();
  }
}

TEST(CustomPresetLoading, AFileThatCannotBeReadChangesNothing) {
  Product product("multi=\"1\" publicmulti=\"1\" name=\"Missing Test\"");
  WriteFile(product.Folder() + "/Text.preset", "just some words");
  WriteFile(product.Folder() + "/Empty.preset", "");
  product.Move(0, 0.7);
  const int undo = product->GetUndoCount();
  // Gone was not written at all, Text holds no XML and Empty has no bytes. Each way of failing
  // must throw before a value, the undo history or the host is touched.
  for (const char* name : {"Gone", "Text", "Empty"}) {
    product.Data().m_PresetNamesA[0] = Text(name);
    EXPECT_THROW(product->CustomLoadPreset(Text()), MException) << name;
    EXPECT_EQ(product.Value(0), 0.7) << name;
    EXPECT_EQ(product->GetUndoCount(), undo) << name;
    EXPECT_EQ(product.host->m_PresetChanges, 0) << name;
  }
}

TEST(CustomPresetLoading, AMainPresetSetsThePartialPresetsCurrentPresetsWithoutReadingThem) {
  Product product("multi=\"3\" publicmulti=\"1\" name=\"Partial Test\"",
                  "<presetid name=\"Drums\">3</presetid><presetid name=\"Bass Line\">2</presetid>");
  const std::string main = product.Folder();
  // These two files are bait. If loading the main preset read either of them, macro control 3
  // would move from 0.5 to 0.95 or 0.85.
  WriteFile(main + "/@Drums/INIT.preset", "<preset 3=\"0.95\"/>");
  WriteFile(main + "/@Drums/Kit/Kick.preset", "<preset 3=\"0.85\"/>");
  WriteFile(main + "/Plain.preset", PresetText("0.1"));
  WriteFile(main + "/Named.preset",
            PresetText("0.2", "<Presets><Drums name=\"Kick\">Kit</Drums><BassLine name=\"/etc/passwd\">../..</BassLine></Presets>"));
  product.Move(2, 0.5);
  // Slot 1 is Drums and slot 2 is Bass Line, as in the definition. Old values are put in so that a
  // reset to the empty folder and INIT can be seen; Plain has no Presets child and causes just
  // that.
  for (int i : {1, 2}) {
    product.Data().m_PresetFoldersA[i] = Text("Old");
    product.Data().m_PresetNamesA[i] = Text("Older");
  }
  product.Data().m_PresetNamesA[0] = Text("Plain");
  product->CustomLoadPreset(Text());
  EXPECT_EQ(product.Value(0), 0.1);
  for (int i : {1, 2}) {
    EXPECT_EQ(Str(product.Data().m_PresetFoldersA[i]), "") << i;
    EXPECT_EQ(Str(product.Data().m_PresetNamesA[i]), "INIT") << i;
  }
  EXPECT_EQ(product.Value(2), 0.5) << "the partial preset's own file is not read";

  // Named partial presets become current, but never a path out of their preset folder.
  product.Data().m_PresetNamesA[0] = Text("Named");
  product->CustomLoadPreset(Text());
  EXPECT_EQ(Str(product.Data().m_PresetFoldersA[1]), "Kit");
  EXPECT_EQ(Str(product->GetCustomPresetName(Text("Drums"))), "Kick");
  // The file names ../.. as the folder and an absolute path as the name. Neither is taken over,
  // and the slot falls back to the empty folder and INIT.
  EXPECT_EQ(Str(product.Data().m_PresetFoldersA[2]), "");
  EXPECT_EQ(Str(product.Data().m_PresetNamesA[2]), "INIT");
  EXPECT_EQ(product.Value(2), 0.5);
  // The partial preset then loads its own file: only its macro control moves.
  product->CustomLoadPreset(Text("Drums"));
  // The file read is @Drums/Kit/Kick.preset, found through the folder and name that the main
  // preset has just set.
  EXPECT_EQ(product.Value(2), 0.85);
  EXPECT_EQ(product.Value(0), 0.2);
}

TEST(CustomPresetLoading, FoldersAndNamesFromOutsideNeverLeaveThePresetFolder) {
  struct Case {
    const char* path;
    bool inside;
  };
  // Two dots are refused only as a whole path part, so a..b passes. A backslash separates parts
  // just like a slash, and a leading slash, backslash or tilde is refused because it starts from
  // another place.
  for (const Case& c : {Case{"", true}, Case{"Pads", true}, Case{"Pads/Soft", true}, Case{"a..b", true},
                        Case{"..", false}, Case{"../x", false}, Case{"Pads/../..", false}, Case{"x\\..\\y", false},
                        Case{"/etc", false}, Case{"\\x", false}, Case{"~/x", false}}) {
    EXPECT_EQ(MAudioPlugin::MCustomPluginData::IsInsidePresetFolder(Text(c.path)), c.inside) << c.path;
  }
  // The zero character is appended by count, because a literal would end at it and the text would
  // be just "a".
  Text zero("a");
  zero.AppendCharacters(MChar(0), 1);
  zero << "b";
  EXPECT_FALSE(MAudioPlugin::MCustomPluginData::IsInsidePresetFolder(zero));

  // A state chunk's folders and names.
  Product product("multi=\"1\" publicmulti=\"1\" name=\"Chunk Test\"");
  MXmlItem root(Text("state"));
  root.SetAttribute(MStringAndHashT<24>("PresetFolderA"), MVariant(Text("../../..")));
  root.SetAttribute(MStringAndHashT<24>("PresetNameA"), MVariant(Text("/tmp/x")));
  root.SetAttribute(MStringAndHashT<24>("PresetFolderB"), MVariant(Text("Keys")));
  root.SetAttribute(MStringAndHashT<24>("PresetNameB"), MVariant(Text("Soft")));
  // The store is given an item to read from, so the Store call below loads the state and does not
  // save it.
  MXmlStore load(0, &root);
  product->Store(load);
  EXPECT_EQ(Str(product.Data().m_PresetFoldersA[0]), "");
  EXPECT_EQ(Str(product.Data().m_PresetNamesA[0]), "INIT");
  // Each state is judged by itself: A's bad folder and name are replaced, while B's are taken from
  // the same chunk.
  EXPECT_EQ(Str(product.Data().m_PresetFoldersB[0]), "Keys");
  EXPECT_EQ(Str(product.Data().m_PresetNamesB[0]), "Soft");
}

// ---- Stepping --------------------------------------------------------------------------------

TEST(CustomPresetStepping, FilesInTheFolderFirstThenNaturalOrderCyclically) {
  Product product("multi=\"2\" publicmulti=\"1\" name=\"Step Test\"", "<presetid name=\"Drums\">2</presetid>");
  const std::string main = product.Folder();
  WriteFile(main + "/Bright.preset", PresetText("0.1"));
  WriteFile(main + "/dark.preset", PresetText("0.2"));
  WriteFile(main + "/Pads/Soft.preset", PresetText("0.3"));
  WriteFile(main + "/Pads/notes.txt", "not a preset");
  WriteFile(main + "/@Drums/Kick.preset", "<preset 1=\"0.7\" 2=\"0.9\"/>");
  auto& folders = product.Data().m_PresetFoldersA;
  auto& names = product.Data().m_PresetNamesA;
  // The file is called dark, so the first step also shows that the current preset is found
  // ignoring case.
  names[0] = Text("DARK");
  struct Step {
    int step;
    const char* folder;
    const char* name;
    double value;
  };
  // The order is Bright, dark, Pads/Soft, numbered 0 to 2. From dark, 1 leads to 2, then 3 wraps
  // to 0, -1 wraps to 2, -2 leads to 0, and 4 wraps to 1, which is dark again. The text file and
  // the @Drums folder don't count.
  for (const Step& s : {Step{1, "Pads", "Soft", 0.3}, Step{1, "", "Bright", 0.1}, Step{-1, "Pads", "Soft", 0.3},
                        Step{-2, "", "Bright", 0.1}, Step{4, "", "dark", 0.2}}) {
    product->CustomLoadPresetPrevNext(s.step, Text());
    EXPECT_EQ(Str(folders[0]), s.folder) << s.step;
    EXPECT_EQ(Str(names[0]), s.name) << s.step;
    EXPECT_EQ(product.Value(0), s.value) << s.step;
  }
  // From a name that is no file, both directions load the first.
  for (int step : {-1, 1}) {
    names[0] = Text("INIT");
    folders[0] = Text();
    product->CustomLoadPresetPrevNext(step, Text());
    EXPECT_EQ(Str(names[0]), "Bright") << step;
  }
  // The partial preset steps through its own folder only: a previous or next button of the
  // skin carries its preset index.
  MControl button;
  // The tag in slot 0 holds the preset index, and 1 is Drums. The step then takes its target from
  // the control that sent the notification.
  button.m_Tags.Set(0, new MAudioPlugin::MCustomEditor::MTaggedInteger(1), true);
  MOnNotifyParams pressed{nullptr, &button, 0};
  product->CustomLoadPresetPrevNext(1, pressed);
  EXPECT_EQ(Str(names[1]), "Kick");
  EXPECT_EQ(product.Value(1), 0.9);
  EXPECT_EQ(product.Value(0), 0.1) << "the partial preset covers macro control 2 only";
  EXPECT_EQ(Str(names[0]), "Bright");
}

TEST(CustomPresetStepping, NumbersSortByValue) {
  Product product("multi=\"1\" publicmulti=\"1\" name=\"Number Test\"");
  const std::string main = product.Folder();
  // Compared as text, 10 would come before 9. The files are also written in that order, so neither
  // text order nor order of creation gives the expected result.
  for (const char* name : {"10", "9", "A/x"}) WriteFile(main + "/" + name + ".preset", PresetText("0.5"));
  std::vector<std::string> order;
  // INIT is no file, so the first step lands on 9. Four steps over three files end on 9 again.
  for (int i = 0; i < 4; ++i) {
    product->CustomLoadPresetPrevNext(1, Text());
    order.push_back(Str(product.Data().m_PresetFoldersA[0]) + "|" + Str(product.Data().m_PresetNamesA[0]));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"|9", "|10", "A|x", "|9"}));
  // One step back from the first file wraps to the last, A/x.
  product->CustomLoadPresetPrevNext(-1, Text());
  EXPECT_EQ(Str(product.Data().m_PresetFoldersA[0]), "A");
}

TEST(CustomPresetStepping, WithoutPresetFilesNothingChanges) {
  Product product("multi=\"2\" publicmulti=\"1\" name=\"Empty Step Test\"", "<presetid name=\"Drums\">2</presetid>");
  // The preset folder is kept between runs, so without this the first round could already find the
  // files that the test writes later.
  std::filesystem::remove_all(product.Folder());  // the files an earlier round wrote below
  product.Move(0, 0.6);
  const int undo = product->GetUndoCount();
  for (int round = 0; round < 2; ++round) {
    product->CustomLoadPresetPrevNext(1, Text());
    product->CustomLoadPresetPrevNext(-1, Text("Drums"));
    EXPECT_EQ(product.Value(0), 0.6) << round;
    EXPECT_EQ(Str(product.Data().m_PresetNamesA[0]), "INIT") << round;
    EXPECT_EQ(product->GetUndoCount(), undo) << round;
    EXPECT_EQ(product.host->m_PresetChanges, 0) << round;
    // Second round: the main folder holds only the partial preset's files.
    WriteFile(product.Folder() + "/@Drums/Sub/Snare.txt", "");
    // The name contains .preset but doesn't end in it, so it must not be counted as a preset file.
    WriteFile(product.Folder() + "/@Drums/Sub/Snare.preset.txt", "");
    product.Data().m_PresetNamesA[1] = Text("INIT");
  }
  WriteFile(product.Folder() + "/@Drums/Kick.preset", "<preset 2=\"0.1\"/>");
  product->CustomLoadPresetPrevNext(1, Text());
  EXPECT_EQ(Str(product.Data().m_PresetNamesA[0]), "INIT") << "a partial preset's file is no main preset";
  EXPECT_EQ(product->GetUndoCount(), undo);
  // A control's notification steps the main preset when it names none.
  MOnNotifyParams params;
  product->CustomLoadPresetPrevNext(1, params);
  EXPECT_EQ(Str(product.Data().m_PresetNamesA[0]), "INIT");
}

// ---- Randomising -----------------------------------------------------------------------------

TEST(CustomPresetRandom, APartialPresetMovesOnlyItsRandomisableMacrosWithinATenth) {
  // The list has uneven blanks on purpose. It covers macro controls 2, 3 and 4, which are the
  // indexes 1, 2 and 3 used below.
  Product product("multi=\"5\" publicmulti=\"5\" name=\"Random Test\"", "<presetid name=\"Mix\">2, 3,4</presetid>");
  for (int i = 0; i < 5; ++i) product.Move(i, 0.5);
  product.Macro(3).m_GUIRandomizable = false;
  const int undo = product->GetUndoCount();
  bool moved = false;
  for (int round = 0; round < 8; ++round) {
    // The tenth is measured from the value before each call and not from 0.5, since the changes of
    // eight rounds can add up. The small addition in the check allows for rounding.
    const double before[2] = {product.Value(1), product.Value(2)};
    product->CustomPerformRandom(Text("mix"), 1);
    for (int k = 0; k < 2; ++k) {
      EXPECT_LE(std::abs(product.Value(k + 1) - before[k]), 0.1 + 1e-12) << round;
      // A draw may happen to leave a value where it was, so a change is required only once over
      // all the rounds.
      moved = moved || product.Value(k + 1) != before[k];
    }
    // Indexes 0 and 4 are outside the partial preset. Index 3 belongs to it but is marked as not
    // randomisable.
    for (int i : {0, 3, 4}) EXPECT_EQ(product.Value(i), 0.5) << i;
  }
  EXPECT_TRUE(moved);
  EXPECT_GT(product->GetUndoCount(), undo);
  // The main preset covers every public macro control.
  product->CustomPerformRandom(Text(), 0);
  EXPECT_NE(product.Value(4), 0.5);
  EXPECT_EQ(product.Value(3), 0.5);

  // The identifier has to be checked before an undo step is stored, so a refused call leaves the
  // count as it is.
  const int before = product->GetUndoCount();
  try {
    product->CustomPerformRandom(Text("Drums"), 0);
    ADD_FAILURE();
  } catch (const MException& e) {
    EXPECT_EQ(Str(e.m_Message), "Unknown preset ID.");
  }
  EXPECT_EQ(product->GetUndoCount(), before);
}

// ---- A/B states ------------------------------------------------------------------------------

// Counts what a macro control's value parameter raises.
class Listener : public MEventTarget {
 public:
  int m_Edited = 0;
  int m_StartAutomation = 0;
  void OnEdited(MOnNotifyParams&) { ++m_Edited; }
  void OnStartAutomation(MOnNotifyParams&) { ++m_StartAutomation; }
  // Counting begins with this call, so attach the listener right before the step to be measured.
  void Listen(MParameter& parameter) {
    parameter.m_OnEdited.Add(this, &Listener::OnEdited);
    parameter.m_OnStartAutomation.Add(this, &Listener::OnStartAutomation);
  }
};

void SetArray(MXmlItem& root, const char* name, const std::vector<double>& values) {
  // The length is given in bytes, eight for each double, and the values are stored as raw binary
  // data and not as text.
  root.GetSubItem(Text(name))->SetValue(values.data(), static_cast<long long>(values.size() * 8), 1);
}

TEST(CustomAB, AStateLoadSetsTheChosenStateWithoutAnnouncingIt) {
  Product product("multi=\"2\" publicmulti=\"2\" name=\"AB Test\"");
  Listener listener;
  listener.Listen(product.Macro(0).m_Parameter);
  MXmlItem root(Text("state"));
  // 1 chooses state B, so the controls must take 0.25 and 0.75 from b and not the 0.1 held in a.
  root.SetAttribute(MStringAndHashT<24>("AB"), MVariant(int32_t(1)));
  SetArray(root, "a", {0.1, 0.1});
  SetArray(root, "b", {0.25, 0.75});
  MXmlStore load(0, &root);
  product->Store(load);
  EXPECT_EQ(product.Value(0), 0.25);
  EXPECT_EQ(product.Value(1), 0.75);
  EXPECT_EQ(product.Macro(0).m_CurrentValue, 0.25) << "recomputed after loading";
  EXPECT_EQ(listener.m_StartAutomation, 0);

  // The editor's switch announces every control, also one whose value stays.
  product.Move(0, 0.1);
  product->CustomPerformAB();
  EXPECT_EQ(product.Data().m_AB, 0);
  EXPECT_EQ(product.Value(0), 0.1);
  EXPECT_GE(listener.m_StartAutomation, 1);
}

TEST(CustomAB, AControlThatDrivesMacroControlsTakesItsValueSilently) {
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent);
    Product product("multi=\"2\" publicmulti=\"2\" name=\"AB Silent Test\"");
    MAudioPlugin::MMultiParameter& macro = product.Macro(0);
    auto* item = new MAudioPlugin::MMultiParameterItem(product.plugin);
    item->m_ParameterName = Text("Clip - Gain");
    // Resolves the name, made of the module's full name and its parameter, to the actual
    // parameter. Without a target the macro control would drive nothing.
    item->UpdateParameterAssociation();
    macro.AddItem(item);
    ASSERT_NE(item->GetTarget(), nullptr);
    macro.m_ControlsMPs = silent;
    MParameter& gain = *item->GetTarget();
    product.Move(0, 0.0);
    // Carries the macro control's value on to the gain, so that low and high record what the gain
    // reads at 0 and at 1.
    macro.Process(0, 1);
    const double low = gain.GetParameterEdited();
    product->CustomPerformAB();  // B: a copy of A
    product.Move(0, 1.0);
    macro.Process(0, 1);
    const double high = gain.GetParameterEdited();
    // If both ends gave the same gain, the check after the switch could not tell a silent switch
    // from an announced one.
    ASSERT_NE(low, high);
    Listener listener;
    listener.Listen(macro.m_Parameter);
    product->CustomPerformAB();  // back to A
    EXPECT_EQ(product.Value(0), 0.0);
    // The macro control is back at 0 in both cases. In the silent one nothing passes this on, so
    // the gain still has the value it got in state B.
    EXPECT_EQ(gain.GetParameterEdited(), silent ? high : low);
    EXPECT_EQ(listener.m_Edited == 0, silent);
  }
}

}  // namespace
