// The preset window's exchange commands: folder export and import through preset folder
// files, and the backup and restore of every preset database of the user data folder. The
// file panel, the questions and the message windows are answered and recorded by hooks.
#include <sys/resource.h>

#include <csignal>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/dialogs/MShowDetails.h"
#include "gui/dialogs/MShowInfo.h"
#include "gui/dialogs/MShowYesNo.h"
#include "io/MBuffer.h"
#include "io/MFile.h"
#include "io/MFileStream.h"
#include "io/MLargeResourceLibrary.h"
#include "io/MXmlItem.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringList.h"
#include "platform/appkit/Alert.h"
#include "presets/MPresetBase.h"
#include "presets/MPresetManager.h"
#include "presets/MPresetTree.h"
#include "presets/MPresetWindow.h"
#include "support/FilePanelScript.h"

namespace {

using Window = MPresetManager::MPresetWindow;
using Tree = MPresetManager::MPresetTree;

// The same helper as in the database tests; the unnamed namespace keeps the two from clashing when
// both are linked into one program.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// Goes through a buffer and SetUTF8, so the text is decoded as UTF-8 with a known length and needs
// no terminating zero.
MStringT<60> Str(const std::string& utf8) {
  MBuffer bytes;
  bytes.Allocate(static_cast<long long>(utf8.size()));
  std::memcpy(bytes.m_Data, utf8.data(), utf8.size());
  MStringT<60> text;
  text.SetUTF8(bytes);
  return text;
}

// A missing attribute reads as "-", so a preset without "ExchangeIndex" can be told from one whose
// index is "0" or empty.
std::string Attr(const MXmlItem& item, const char* key) {
  return Text(item.GetAttribute(MStringAndHashT<24>(MStringT<60>(key)), MStringT<60>("-")));
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The folder is created first, so a test can name a path such as "sub/b.presets" directly. The
// unnamed stream closes at the end of its statement, so the bytes are on disk when the function
// returns.
void WriteBytes(const std::string& path, const std::string& bytes) {
  MFile::CreatePath(MPathFormat<0>::ExtractPath(Str(path)));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

MXmlItem* AddPreset(MXmlItem& parent, const std::string& name, const std::string& info = "") {
  auto* preset = new MXmlItem(MStringT<60>("preset"), &parent);
  preset->SetAttribute("name", MVariant(Str(name)));
  // An empty information leaves the attribute out, so most presets here have none at all.
  if (!info.empty()) preset->SetAttribute("info", MVariant(Str(info)));
  return preset;
}

MXmlItem* AddFolder(MXmlItem& parent, const std::string& name) {
  auto* folder = new MXmlItem(MStringT<60>("Directory"), &parent);
  folder->SetAttribute("Name", MVariant(Str(name)));
  return folder;
}

// The tree in one line: a preset as its name, a folder as its name and its children in
// brackets.
std::string Shape(const MXmlItem& item) {
  // For the database of LeadsAndPads this gives "Leads[Saw Square Soft[Sine]] Pads[]". The
  // children keep their order, so one text comparison covers order, nesting and count; a nameless
  // preset would show as "-".
  std::string out;
  for (MXmlItem* c = item.GetFirstSubItem(); c; c = c->m_Next) {
    if (!out.empty()) out += " ";
    if (Text(c->m_Name) == "Directory") out += Attr(*c, "Name") + "[" + Shape(*c) + "]";
    else out += Attr(*c, "name");
  }
  return out;
}

// Looks at direct children only, so a deeper folder takes nested calls, such as "Deep" inside the
// result for "Target".
MXmlItem* Folder(MXmlItem& parent, const char* name) {
  return parent.GetExistingSubItem(MStringT<60>("Directory"), MStringT<60>("Name"), MVariant(name));
}

// The bytes of a database file that holds presets of these names.
std::string DatabaseBytes(const std::vector<std::string>& names) {
  // The same names give the same bytes each time, so a test can build the expected content again
  // instead of storing it. The presets are not packed, as this goes around the manager.
  MXmlItem root(MStringT<60>("Testpresets"));
  for (const std::string& name : names) AddPreset(root, name);
  MMemoryStream stream;
  root.SaveMBX(stream, 0);
  return std::string(reinterpret_cast<const char*>(stream.m_Data), static_cast<size_t>(stream.m_Size));
}

// What the hooks saw and how they answer.
struct Seen {
  // The hooks are plain function pointers without a context, so they reach this one shared object.
  // SetUp assigns a fresh value to it, which clears the records and restores the default answers.
  static Seen& Get() {
    static Seen seen;
    return seen;
  }
  std::vector<std::string> m_Infos;
  std::vector<std::string> m_Errors;
  std::vector<std::string> m_Texts;   // "title|text" of the read-only text windows
  std::vector<std::string> m_Questions;
  // Buttons are counted from one: for the import question 1 is "Add", 2 is "Replace" and 3 is
  // "Cancel".
  int m_ThreeButtonAnswer = 1;
  bool m_YesAnswer = true;
};

void RecordInfo(MControl&, const MContent& content, const MStringT<60>&) {
  Seen::Get().m_Infos.push_back(Text(content.GetText()));
}
void RecordText(const MModalText& shown) {
  Seen::Get().m_Texts.push_back(Text(shown.m_Title) + "|" + Text(shown.m_Text));
}
// Takes the place of the platform's alert, so errors end up in m_Errors and a test run never waits
// for someone to close a box.
int RecordAlert(const char*, const char* text, int) {
  Seen::Get().m_Errors.push_back(text);
  return 0;
}
// The scripted answer; kClosed stands for the user closing the box, which answers what the
// caller named for that.
constexpr int kClosed = -1;
int AnswerThreeButtons(MControl&, const MContent& content, const MContent& first, const MContent& second,
                       const MContent& third, int defaultButton, const MStringT<60>& caption, int closedAnswer) {
  // The record reads "question|first/second/third|default|caption". With default 0 and an empty
  // caption the text ends in "|0|".
  Seen::Get().m_Questions.push_back(Text(content.GetText()) + "|" + Text(first.GetText()) + "/" +
                                    Text(second.GetText()) + "/" + Text(third.GetText()) + "|" +
                                    std::to_string(defaultButton) + "|" + Text(caption));
  return Seen::Get().m_ThreeButtonAnswer == kClosed ? closedAnswer : Seen::Get().m_ThreeButtonAnswer;
}
char AnswerYesNo(MControl&, const MContent& content, char yesIsDefault, const MStringT<60>&) {
  // to_string turns the char into an int, so the default shows as "1" or "0" and not as a control
  // character.
  Seen::Get().m_Questions.push_back(Text(content.GetText()) + "|" + std::to_string(yesIsDefault));
  return Seen::Get().m_YesAnswer ? 1 : 0;
}

class PresetExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shared record is cleared and the hooks are set before a manager or window exists, so no
    // box can reach the platform. The previous hooks are kept for TearDown.
    Seen::Get() = Seen();
    m_PreviousInfo = SetShowInfoHook(&RecordInfo);
    m_PreviousText = MSetModalTextHook(&RecordText);
    m_PreviousAlert = PlatformSetAlertHook(&RecordAlert);
    m_PreviousThree = MSetShowWindowWith3ButtonsHook(&AnswerThreeButtons);
    m_PreviousYesNo = MSetShowYesNoHook(&AnswerYesNo);
    m_Data = Text(MFile::SystemPath::Get(MFile::SystemPath::UserData));
    // Every test starts from an empty user data folder.
    MStringList entries;
    // The names in the list are joined to the data folder again before they are deleted, so they
    // are relative to it. Backup and restore work on this whole folder, and a leftover database
    // would change their counts and lists.
    MFile::GetFileList(1, 1, Str(m_Data), Str(m_Data), 0, entries);
    for (int i = 0; i < entries.GetCount(); ++i) MFile::Delete(MPathFormat<0>::AppendPath(Str(m_Data), entries[i]));
    // Exported files and archives go to a folder of their own, so that a backup of the data folder
    // does not pick them up. HOME must be set.
    m_Outside = std::string(getenv("HOME")) + "/exchange";
    if (MFile::Exists(Str(m_Outside))) MFile::Delete(Str(m_Outside));
    MFile::CreatePath(Str(m_Outside));
    m_Owner = std::make_unique<MControl>(nullptr, MStringT<60>("Editor"));
    m_Manager.Initialize(m_Target, MStringT<60>("Test"), m_Owner.get(), MStringT<60>());
  }
  void TearDown() override {
    // The window refers to the manager and the owner, so it goes first, and while the recording
    // hooks are still in place.
    m_Window.reset();
    SetShowInfoHook(m_PreviousInfo);
    MSetModalTextHook(m_PreviousText);
    PlatformSetAlertHook(m_PreviousAlert);
    MSetShowWindowWith3ButtonsHook(m_PreviousThree);
    MSetShowYesNoHook(m_PreviousYesNo);
  }

  MXmlItem& Db() { return m_Manager.m_Database; }
  std::string DbPath() { return Text(m_Manager.GetPresetFilePath(0)); }
  Window& Open() {
    // The new window is built before the assignment destroys the old one, so both exist for a
    // moment when a test calls Open again. The returned reference is good until the next Open or
    // TearDown.
    m_Window = std::make_unique<Window>(m_Manager, *m_Owner);
    m_Window->InitializeControl();
    return *m_Window;
  }
  // Selects the folder of the tree that stands for item (the root for the database).
  void Select(MXmlItem& item) {
    // The node is found by the address of the item. An import or a reload rebuilds the tree and
    // can replace the items, so a test has to look the folder up and select it again afterwards.
    Tree* node = m_Window->m_Root->Search(&item);
    ASSERT_NE(node, nullptr);
    m_Window->m_Tree->SetSelectedItem(node, false);
  }
  // The preset database as its file holds it.
  std::string FileShape() {
    // Loads the file into an item of its own, so unsaved changes in the manager's tree cannot hide
    // a file that was not written.
    MXmlItem item;
    item.Load(Str(DbPath()));
    return Shape(item);
  }
  void Export() {
    // Calls the handler directly with empty parameters; which folder is meant comes only from the
    // selection in the tree, and the path from the scripted panel.
    MOnNotifyParams params;
    m_Window->OnExportDirectory(params);
  }
  void Import() {
    MOnNotifyParams params;
    m_Window->OnImportDirectory(params);
  }
  void Backup() {
    MOnNotifyParams params;
    m_Window->OnBackup(params);
  }
  void Restore() {
    MOnNotifyParams params;
    m_Window->OnBackupRestore(params);
  }

  // A database with a folder "Leads" (two presets and a sub-folder of one) and an empty
  // folder "Pads", written to its file.
  void LeadsAndPads() {
    MXmlItem* leads = AddFolder(Db(), "Leads");
    AddPreset(*leads, "Saw", "old");
    AddPreset(*leads, "Square");
    AddPreset(*AddFolder(*leads, "Soft"), "Sine");
    AddFolder(Db(), "Pads");
    // Saving gives the manager a recorded size and time, so from here on a plain LoadXML keeps the
    // tree in memory as long as the file is unchanged.
    m_Manager.SaveXML();
  }

  FilePanelScript m_Panels;
  MShowInfoHook m_PreviousInfo = nullptr;
  MModalTextHook m_PreviousText = nullptr;
  PlatformAlertHook m_PreviousAlert = nullptr;
  MShowWindowWith3ButtonsHook m_PreviousThree = nullptr;
  MShowYesNoHook m_PreviousYesNo = nullptr;
  std::string m_Data;
  std::string m_Outside;
  std::unique_ptr<MControl> m_Owner;
  MPresetBase m_Target;
  MPresetManager m_Manager;
  std::unique_ptr<Window> m_Window;
};

// ---- Export and import ----------------------------------------------------------------------

TEST_F(PresetExchange, ExportWritesTheFolderAsShownAndImportAddsItBack) {
  LeadsAndPads();
  Window& window = Open();
  // Shown but not written: the export takes the window's tree, not the file.
  AddPreset(*Folder(Db(), "Leads"), "Unsaved");
  // The bytes are taken after "Unsaved" was added in memory, so the later comparison shows that
  // the export did not save it on the way.
  const std::string before = ReadBytes(DbPath());
  Select(*Folder(Db(), "Leads"));
  // The answer has no extension. The file is read back as "leads.mpresets", so the export adds the
  // extension itself.
  FilePanelScript::Answer() = m_Outside + "/leads";
  Export();
  EXPECT_EQ(FilePanelScript::Asked(), (std::vector<std::string>{"save:Export a preset directory"}));
  const std::string file = ReadBytes(m_Outside + "/leads.mpresets");
  ASSERT_GE(file.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(file[0]), 0x78) << "a zlib stream";
  MXmlItem exported;
  exported.Load(Str(m_Outside + "/leads.mpresets"));
  EXPECT_EQ(Text(exported.m_Name), "Directory");
  EXPECT_EQ(Attr(exported, "Name"), "Leads");
  EXPECT_EQ(Shape(exported), "Saw Square Soft[Sine] Unsaved");
  EXPECT_EQ(ReadBytes(DbPath()), before) << "the database file is not touched";

  // Into the empty folder with "Add": the same presets and folders, every one counted.
  m_Manager.LoadXMLForced();
  window.ReloadTree();
  Select(*Folder(Db(), "Pads"));
  FilePanelScript::Answer() = m_Outside + "/leads.mpresets";
  Import();
  EXPECT_EQ(FilePanelScript::Asked().back(), "open:Import a preset directory");
  ASSERT_EQ(Seen::Get().m_Questions.size(), 1u);
  EXPECT_EQ(Seen::Get().m_Questions[0],
            "Do you want to replace the contents of the selected folder or add the imported presets next to existing "
            "presets?|Add/Replace/Cancel|0|");
  EXPECT_EQ(Seen::Get().m_Infos, (std::vector<std::string>{"4 new presets have been added."}));
  // The import adds the presets of a folder before its sub-folders, so "Unsaved" now stands before
  // "Soft". The four counted presets are "Saw", "Square", "Unsaved" and "Sine"; the folder itself
  // is not counted.
  EXPECT_EQ(FileShape(), "Leads[Saw Square Soft[Sine]] Pads[Saw Square Unsaved Soft[Sine]]");
  EXPECT_EQ(Shape(*window.m_Root->m_Item), FileShape()) << "the tree is rebuilt over the written database";
  EXPECT_TRUE(Seen::Get().m_Errors.empty());
}

TEST_F(PresetExchange, AddIntoTheSourceFolderDoublesReplaceKeepsTheFolderCancelChangesNothing) {
  LeadsAndPads();
  Open();
  Select(*Folder(Db(), "Leads"));
  FilePanelScript::Answer() = m_Outside + "/leads.mpresets";
  Export();

  // The panel answer and the selection are still those of the export, so the file goes back into
  // the folder it came from.
  Import();
  EXPECT_EQ(Seen::Get().m_Infos.back(), "3 new presets have been added.");
  // A sub-folder that exists already is merged and not doubled, so "Soft" gets a second "Sine".
  // Presets of the same name are not compared; "Saw" and "Square" are added once more at the end.
  EXPECT_EQ(FileShape(), "Leads[Saw Square Soft[Sine Sine] Saw Square] Pads[]");

  Select(*Folder(Db(), "Pads"));
  // Set in memory only and not saved. It survives because the import works on the tree in memory
  // and "Replace" exchanges the children of the folder but leaves its own attributes.
  Folder(Db(), "Pads")->SetAttribute("SharedAttribute0", MVariant("kept"));
  Seen::Get().m_ThreeButtonAnswer = 2;
  Import();
  EXPECT_EQ(Seen::Get().m_Infos.back(), "The contents have been replaced with 3 new presets.");
  EXPECT_EQ(FileShape(), "Leads[Saw Square Soft[Sine Sine] Saw Square] Pads[Saw Square Soft[Sine]]");
  EXPECT_EQ(Attr(*Folder(Db(), "Pads"), "SharedAttribute0"), "kept");

  // "Cancel", a closed box and any other answer leave database and file alone, without a
  // message.
  const std::string file = ReadBytes(DbPath());
  // 3 is "Cancel", kClosed returns whatever the caller named for a closed box, and 0 and 4 match
  // no button. None of them may be taken for "Add" or "Replace".
  for (int answer : {3, kClosed, 0, 4}) {
    Seen::Get().m_ThreeButtonAnswer = answer;
    Select(*Folder(Db(), "Pads"));
    Import();
  }
  // So does the box itself where no window system can show it.
  MSetShowWindowWith3ButtonsHook(nullptr);
  Select(*Folder(Db(), "Pads"));
  Import();
  // Six questions are the "Add", the "Replace" and the four refused answers; the seventh import
  // adds none.
  EXPECT_EQ(Seen::Get().m_Questions.size(), 6u) << "the unshown box is not answered by the hook";
  EXPECT_EQ(Seen::Get().m_Infos.size(), 2u);
  EXPECT_EQ(ReadBytes(DbPath()), file);
  EXPECT_EQ(Shape(Db()), FileShape());
}

TEST_F(PresetExchange, TheInformationTextGoesInFrontOfEachImportedInformation) {
  struct Case {
    const char* typed;
    const char* old;
    const char* result;
  };
  // The texts are joined first and then trimmed: three spaces and "  old " give "old", and "New "
  // with nothing gives "New". An empty text skips the step altogether, so " old " keeps its
  // spaces.
  const Case cases[] = {
      {"New: ", "old", "New: old"},
      {"New:", "old", "New:old"},  // nothing in between
      {"   ", "  old ", "old"},    // only spaces still applies: the result is trimmed
      {"New ", "", "New"},
      {"", " old ", " old "},  // no text: the information is left as it was
  };
  // The top folder of this file has no name, and the import still takes it, because its children
  // go into the given target. The preset sits one level down to show that the text reaches
  // sub-folders too.
  MXmlItem file(MStringT<60>("Directory"));
  MXmlItem* preset = AddPreset(*AddFolder(file, "Deep"), "P");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The cases share one database, so it is emptied first; otherwise "Deep" would already hold
    // the preset of the case before and the first child would be the wrong one.
    Db().Clear();
    MXmlItem* target = AddFolder(Db(), "Target");
    m_Manager.SaveXML();
    Window& window = Open();
    preset->SetAttribute("info", MVariant(c.old));
    file.SaveMBX(Str(m_Outside + "/info.mpresets"), 1);
    // Called directly, because the text is a parameter here and no panel or question is needed.
    window.ImportDirectory(*target, Str(m_Outside + "/info.mpresets"), MStringT<60>(c.typed));
    MXmlItem saved;
    // The information is checked in the file, so this also shows that the import saves and that
    // "info" can be read without unpacking the preset.
    saved.Load(Str(DbPath()));
    MXmlItem* deep = Folder(*Folder(saved, "Target"), "Deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(Attr(*deep->GetFirstSubItem(), "info"), c.result);
  }
}

TEST_F(PresetExchange, FailedImportsAndExportsAreShownAndTheDatabaseIsReadAgain) {
  LeadsAndPads();
  Window& window = Open();
  const std::string file = ReadBytes(DbPath());

  // A malformed file: shown, and what was only in memory goes.
  AddPreset(*Folder(Db(), "Pads"), "Unsaved");
  // The bytes begin like a zlib stream but do not go on as one. The length of 10 is two header
  // bytes, a space and the seven letters.
  WriteBytes(m_Outside + "/broken.mpresets", std::string("\x78\x9c garbage", 10));
  Select(*Folder(Db(), "Pads"));
  FilePanelScript::Answer() = m_Outside + "/broken.mpresets";
  Import();
  EXPECT_EQ(Seen::Get().m_Errors,
            (std::vector<std::string>{"File \"" + m_Outside + "/broken.mpresets\" does not contain presets."}));
  // The failed import reads the database again, so memory and file agree and the preset added only
  // in memory is gone.
  EXPECT_EQ(Shape(Db()), FileShape());
  EXPECT_EQ(Folder(Db(), "Pads")->GetSubItemCount(), 0);
  EXPECT_TRUE(Seen::Get().m_Questions.empty()) << "nothing is asked for a file that cannot be read";

  // A folder without a name would break every later tree of the window: refused whole.
  MXmlItem nameless(MStringT<60>("Directory"));
  AddPreset(nameless, "Fine");
  new MXmlItem(MStringT<60>("Directory"), &nameless);
  nameless.SaveMBX(Str(m_Outside + "/nameless.mpresets"), 1);
  Select(*Folder(Db(), "Pads"));
  FilePanelScript::Answer() = m_Outside + "/nameless.mpresets";
  Import();
  EXPECT_EQ(Seen::Get().m_Errors.size(), 2u);
  // The check covers the whole file before anything is kept: "Fine" alone would be valid, but it
  // is not imported either.
  EXPECT_EQ(Seen::Get().m_Errors.back(), "Could not find required attribute (Name).");
  EXPECT_EQ(ReadBytes(DbPath()), file);

  // An export that cannot be written: shown, the database stays.
  WriteBytes(m_Outside + "/blocker", "x");
  // "blocker" is a plain file, so no file can be created below it and the export fails when it
  // opens its target.
  Select(*Folder(Db(), "Leads"));
  FilePanelScript::Answer() = m_Outside + "/blocker/leads.mpresets";
  Export();
  EXPECT_EQ(Seen::Get().m_Errors.size(), 3u);
  EXPECT_EQ(ReadBytes(DbPath()), file);
  EXPECT_TRUE(Seen::Get().m_Infos.empty());

  // Cancelled panels and no selected folder do nothing at all.
  FilePanelScript::Answer() = "";
  Export();
  Import();
  window.m_Tree->SetSelectedItem(nullptr, false);
  FilePanelScript::Answer() = m_Outside + "/x.mpresets";
  // Counted after the two cancelled panels, which were asked for. With no folder selected the
  // commands must stop earlier, before a panel opens.
  const size_t asked = FilePanelScript::Asked().size();
  Export();
  Import();
  EXPECT_EQ(FilePanelScript::Asked().size(), asked);
  EXPECT_EQ(Seen::Get().m_Errors.size(), 3u);
  EXPECT_EQ(ReadBytes(DbPath()), file);
}

// ---- Backup and restore -----------------------------------------------------------------------

TEST_F(PresetExchange, BackupArchivesEveryDatabaseOfTheUserDataFolder) {
  // One database lies directly in the data folder and one in a sub-folder; the text file is there
  // to show that only preset files are collected.
  WriteBytes(m_Data + "/a.presets", DatabaseBytes({"A1", "A2"}));
  WriteBytes(m_Data + "/sub/b.presets", DatabaseBytes({"B1"}));
  WriteBytes(m_Data + "/notes.txt", "not a database");
  Open();
  FilePanelScript::Answer() = m_Outside + "/all";
  Backup();
  EXPECT_EQ(FilePanelScript::Asked(),
            (std::vector<std::string>{"save:Backup presets for all Tarnwickstudios software"}));
  // The list uses paths relative to the data folder with "/" between the parts, so the archive
  // does not depend on where that folder lies.
  EXPECT_EQ(Seen::Get().m_Texts, (std::vector<std::string>{"Backup|Backup has been successful, processed 2 preset "
                                                           "files:\n\na.presets, sub/b.presets"}));
  const std::string archive = ReadBytes(m_Outside + "/all.presetbackup");
  ASSERT_GE(archive.size(), 28u);
  int32_t flags = 0;
  // The last four bytes of the archive hold its flags. memcpy reads them without needing the
  // address to be aligned for an int32_t.
  std::memcpy(&flags, archive.data() + archive.size() - 4, 4);
  EXPECT_EQ(flags, 3);
  MLargeResourceLibrary library;
  library.Load(Str(m_Outside + "/all.presetbackup"));
  MXmlItem& definition = library.GetDefinition();
  EXPECT_EQ(Text(definition.m_Name), "PresetBackup");
  ASSERT_EQ(definition.GetSubItemCount(), 2);
  MXmlItem* second = definition.GetLastSubItem();
  EXPECT_EQ(Text(second->m_Name), "file");
  EXPECT_EQ(Attr(*second, "path"), "sub/b.presets");
  // The loader returned by GetFile belongs to the caller, so the unique_ptr deletes it.
  std::unique_ptr<MLargeResourceLibraryLoader> loader(library.GetFile(*second));
  MMemoryStream bytes;
  loader->GetOutput().CopyTo(bytes, 1 << 20);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size)),
            DatabaseBytes({"B1"}));

  // An empty data folder: an empty definition, count 0 and an empty list.
  MFile::Delete(Str(m_Data + "/a.presets"));
  MFile::Delete(Str(m_Data + "/sub"));
  FilePanelScript::Answer() = m_Outside + "/none.presetbackup";
  Backup();
  // "notes.txt" is still in the folder and does not count. An archive without files is a success
  // too: it is written and can be loaded.
  EXPECT_EQ(Seen::Get().m_Texts.back(), "Backup|Backup has been successful, processed 0 preset files:\n\n");
  MLargeResourceLibrary empty;
  empty.Load(Str(m_Outside + "/none.presetbackup"));
  EXPECT_EQ(Text(empty.GetDefinition().m_Name), "PresetBackup");
  EXPECT_EQ(empty.GetDefinition().GetSubItemCount(), 0);

  // A cancelled panel writes nothing; an archive that cannot be created is shown.
  FilePanelScript::Answer() = "";
  Backup();
  WriteBytes(m_Outside + "/blocker", "x");
  FilePanelScript::Answer() = m_Outside + "/blocker/x.presetbackup";
  Backup();
  // The two texts come from the two backups that worked. The cancelled panel adds neither a text
  // nor an error, and the blocked path adds the one error.
  EXPECT_EQ(Seen::Get().m_Texts.size(), 2u);
  EXPECT_EQ(Seen::Get().m_Errors.size(), 1u);
}

TEST_F(PresetExchange, RestoreWritesMissingDatabasesAndMergesIntoExistingOnes) {
  WriteBytes(m_Data + "/a.presets", DatabaseBytes({"Keep", "Both"}));
  WriteBytes(m_Data + "/sub/b.presets", DatabaseBytes({"B1"}));
  Open();
  FilePanelScript::Answer() = m_Outside + "/all.presetbackup";
  Backup();
  // The other machine: a.presets is missing, b.presets has presets of its own.
  MFile::Delete(Str(m_Data + "/a.presets"));
  // "b1" differs from the archived "B1" only in case, which decides below whether it is replaced
  // or kept beside it.
  const std::string ownB = DatabaseBytes({"Own", "b1"});
  WriteBytes(m_Data + "/sub/b.presets", ownB);

  Restore();
  EXPECT_EQ(FilePanelScript::Asked().back(), "open:Restore presets from backup for all Tarnwickstudios software");
  // The "1" at the end shows that "Yes" is the default button of this question.
  EXPECT_EQ(Seen::Get().m_Questions,
            (std::vector<std::string>{"Are you sure you want to replace all preset files for every Tarnwickstudios "
                                      "software with the contents of the backup?|1"}));
  EXPECT_EQ(Seen::Get().m_Texts.back(), "Restore from backup|Restore has been successful, processed 2 preset "
                                        "files:\n\na.presets, sub/b.presets");
  EXPECT_EQ(ReadBytes(m_Data + "/a.presets"), DatabaseBytes({"Keep", "Both"})) << "byte for byte";
  // The copy keeps its relative path below "PRESETBACKUP", so files of the same name from
  // different folders do not overwrite each other.
  EXPECT_EQ(ReadBytes(m_Data + "/PRESETBACKUP/sub/b.presets"), ownB) << "the previous version is kept";
  const std::string merged = ReadBytes(m_Data + "/sub/b.presets");
  EXPECT_EQ(merged.rfind("<?xml", 0), 0u) << "written as XML text";
  MXmlItem b;
  b.Load(Str(m_Data + "/sub/b.presets"));
  // Names are matched without regard to case, so the archived preset takes the place of "b1",
  // while "Own" is not in the archive and stays.
  EXPECT_EQ(Shape(b), "Own B1") << "the archived B1 replaced b1";
  // The merge numbers the presets that came from the archive, and "Own" gets no index. That is how
  // the two can be told apart afterwards.
  EXPECT_EQ(Attr(*b.GetLastSubItem(), "ExchangeIndex"), "0");
  EXPECT_EQ(Attr(*b.GetFirstSubItem(), "ExchangeIndex"), "-");
  EXPECT_FALSE(MFile::Exists(Str(m_Data + "/PRESETBACKUP/a.presets")));

  // The same archive again: every file listed, only the changed ones counted. a.presets
  // takes its exchange indices now; b.presets holds all of the archive already.
  const std::string mergedOnce = ReadBytes(m_Data + "/sub/b.presets");
  // On the first run "a.presets" was missing and was copied as it stood, without indices. Now it
  // exists and is merged, which adds them, so one file counts as changed. The third run finds
  // nothing left to change and counts 0.
  Restore();
  EXPECT_EQ(Seen::Get().m_Texts.back(), "Restore from backup|Restore has been successful, processed 1 preset "
                                        "files:\n\na.presets, sub/b.presets");
  EXPECT_EQ(ReadBytes(m_Data + "/sub/b.presets"), mergedOnce) << "an unchanged database is not written";
  Restore();
  EXPECT_EQ(Seen::Get().m_Texts.back(), "Restore from backup|Restore has been successful, processed 0 preset "
                                        "files:\n\na.presets, sub/b.presets");
}

TEST_F(PresetExchange, RestoreRenamesOldDatabasesRefusesEscapingPathsAndReportsInArchiveOrder) {
  // An archive made by hand: the data come from elsewhere ("srcpath"), the names are the
  // archive's.
  WriteBytes(m_Outside + "/src/one", DatabaseBytes({"One"}));
  WriteBytes(m_Outside + "/src/nameless", DatabaseBytes({}));
  MXmlItem definition(MStringT<60>("PresetBackup"));
  // Three of the seven may be written. "Delaypresets.xml" becomes "Delay.presets", while a bare
  // "presets.xml" has no name in front and keeps its own. The others are refused: they climb out
  // with "..", also through backslashes and after a harmless first part, start at the root, or are
  // empty.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"x/Delaypresets.xml", "one"}, {"../escaped.presets", "one"}, {"presets.xml", "one"},
      {"y\\..\\..\\back.presets", "one"}, {"/abs.presets", "one"}, {"c.presets", "one"}, {"", "one"}};
  for (const auto& [path, source] : entries) {
    auto* item = new MXmlItem(MStringT<60>("file"), &definition);
    // "path" is the name stored in the archive and used on restoring; "srcpath" tells Compile
    // where to read the bytes, relative to the folder passed to it. Keeping them apart allows
    // names that could not exist as source files.
    item->SetAttribute("path", MVariant(Str(path)));
    item->SetAttribute("srcpath", MVariant(Str("src/" + source)));
  }
  {
    // The block ends the life of the stream, so the archive is complete and closed before Restore
    // opens it.
    MFileStream out(Str(m_Outside + "/hand.presetbackup"), {MVirtualFileStream::kWrite, MVirtualFileStream::kCreate});
    MLargeResourceLibrary::MItemResolver resolver;
    MLargeResourceLibrary::Compile(Str(m_Outside), definition, out, resolver, 3);
  }
  // c.presets exists with a nameless preset that has content: it cannot be merged and
  // the archived database replaces it.
  MXmlItem cRoot(MStringT<60>("Cpresets"));
  // The inner item is built first and linked to the root, then becomes the parent of "content". A
  // nameless preset with content stops packing, so this database cannot take part in a merge.
  new MXmlItem(MStringT<60>("content"), new MXmlItem(MStringT<60>("preset"), &cRoot));
  cRoot.SaveMBX(Str(m_Data + "/c.presets"), 0);

  Open();
  FilePanelScript::Answer() = m_Outside + "/hand.presetbackup";
  Restore();
  ASSERT_EQ(Seen::Get().m_Texts.size(), 1u);
  // A refused path does not end the restore. The errors come first and the written files after
  // them, both in the order of the archive, and the old name appears in its new form.
  EXPECT_EQ(Seen::Get().m_Texts[0],
            "Restore from backup|There have been errors:\n\n"
            "Invalid path in resource library (\"../escaped.presets\").\n"
            "Invalid path in resource library (\"y\\..\\..\\back.presets\").\n"
            "Invalid path in resource library (\"/abs.presets\").\n"
            "Invalid path in resource library (\"\").\n"
            "\nProcessed 3 preset files:\n\nx/Delay.presets, presets.xml, c.presets");
  EXPECT_EQ(ReadBytes(m_Data + "/x/Delay.presets"), DatabaseBytes({"One"}));
  EXPECT_EQ(ReadBytes(m_Data + "/presets.xml"), DatabaseBytes({"One"}));
  EXPECT_EQ(ReadBytes(m_Data + "/c.presets"), DatabaseBytes({"One"}));
  // The replaced database is still kept as a safety copy, so the user's own presets are not lost
  // when a merge is impossible.
  EXPECT_TRUE(MFile::Exists(Str(m_Data + "/PRESETBACKUP/c.presets")));
  const std::string home = getenv("HOME");
  // These are places where "../escaped.presets" and "/abs.presets" would end up if the paths were
  // followed, so the check goes beyond the error text.
  EXPECT_FALSE(MFile::Exists(Str(home + "/.local/share/escaped.presets")));
  EXPECT_FALSE(MFile::Exists(Str(m_Data + "/../escaped.presets")));
  EXPECT_FALSE(MFile::Exists(Str("/abs.presets")));
}

TEST_F(PresetExchange, AMergedDatabaseThatCannotBeWrittenIsReportedAndLeftAsItWas) {
  // The archive holds far more than the file size limit below allows, the database on
  // this machine (and its safety copy) far less.
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) many.push_back("A preset with a long name, number " + std::to_string(i));
  WriteBytes(m_Data + "/big.presets", DatabaseBytes(many));
  Open();
  FilePanelScript::Answer() = m_Outside + "/big.presetbackup";
  // The archive is made while "big.presets" holds the forty presets and before the limit is set,
  // since the limit would stop the backup too.
  Backup();
  const std::string small = DatabaseBytes({"Own"});
  WriteBytes(m_Data + "/big.presets", small);

  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit limit = previous;
  // 1024 bytes are enough for the one-preset database and its safety copy but not for the merged
  // one, so the failure falls on the last write.
  limit.rlim_cur = 1024;
  // Ignoring the signal comes before the limit, since its default action would end the test
  // program on the first write that is too long.
  void (*previousSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  Restore();
  // The limit applies to the whole process and is lifted before the checks read files and report.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousSignal);

  ASSERT_EQ(Seen::Get().m_Texts.size(), 2u);
  // The file is named in the list because it was handled, but the count is 0 because nothing was
  // changed.
  EXPECT_EQ(Seen::Get().m_Texts[1], "Restore from backup|There have been errors:\n\nError writing to file \"" + m_Data +
                                        "/big.presets\". Probably the disk is full.\n\nProcessed 0 preset "
                                        "files:\n\nbig.presets");
  EXPECT_EQ(ReadBytes(m_Data + "/big.presets"), small) << "put back from its safety copy";
  EXPECT_EQ(ReadBytes(m_Data + "/PRESETBACKUP/big.presets"), small);
}

TEST_F(PresetExchange, RestoreReReadsTheDatabaseUnlessTheConfirmationIsDeclined) {
  // The file must exist and be empty, so that each later reading gives an empty tree.
  m_Manager.SaveXML();
  Window& window = Open();
  // Only in memory: a re-read drops it.
  AddFolder(Db(), "Unsaved");
  Seen::Get().m_YesAnswer = false;
  FilePanelScript::Answer() = m_Outside + "/none.presetbackup";
  // The archive named here does not exist, yet no error follows: the question comes before the
  // file is opened, and declining it ends the command without reading the database again.
  Restore();
  EXPECT_EQ(Shape(Db()), "Unsaved[]") << "declined: nothing at all";

  FilePanelScript::Answer() = "";
  // The answer to the question is still "No", yet the database is read again. So the panel comes
  // before the question, and cancelling it takes a different way out than declining.
  Restore();
  EXPECT_EQ(Shape(Db()), "") << "cancelled: read again";
  EXPECT_EQ(window.m_Root->m_Children.GetCount(), 0) << "and the tree rebuilt";

  // An archive that cannot be read is shown, and the database is read again as well.
  AddFolder(Db(), "Unsaved");
  // Puts the unsaved folder into the window's tree as well. Without this the tree would have no
  // children anyway, and the last check could not show that it was rebuilt.
  window.ReloadTree();
  WriteBytes(m_Outside + "/broken.presetbackup", std::string(64, 'x'));
  Seen::Get().m_YesAnswer = true;
  FilePanelScript::Answer() = m_Outside + "/broken.presetbackup";
  Restore();
  EXPECT_EQ(Seen::Get().m_Errors.size(), 1u);
  // An archive that fails to load gives an alert and no result text; the result window, with its
  // list of errors, is for archives that could be opened.
  EXPECT_TRUE(Seen::Get().m_Texts.empty());
  EXPECT_EQ(Shape(Db()), "");
  EXPECT_EQ(window.m_Root->m_Children.GetCount(), 0);
}

}  // namespace
