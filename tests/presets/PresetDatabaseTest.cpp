// The preset database: its file, packing, identities, the load road into a target, and the
// naming dialog of the targets.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/dialogs/MShowEditTextAndInfo.h"
#include "io/MBuffer.h"
#include "io/MFile.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "kernel/MPathFormat.h"
#include "presets/MPresetBaseWithStore.h"
#include "presets/MPresetManager.h"

namespace {

// The length comes from m_Size, so the copy does not depend on a terminating zero.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// A missing attribute reads as "(none)" and an attribute set to an empty text reads as "". Several
// checks rest on that difference, such as the one for a preset that must not get an empty "info".
std::string Attr(const MXmlItem& item, const char* key) {
  return Text(item.GetAttribute(MStringAndHashT<24>(MStringT<60>(key)), MStringT<60>("(none)")));
}

// A file that cannot be opened gives an empty string and no error, so comparing with non-empty
// bytes also proves that the file exists.
std::string ReadBytes(const MStringT<60>& path) {
  std::ifstream in(Text(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream closes when the function returns, so the bytes are in the file before the caller lets
// a manager read it. The folder must exist already, since an ofstream does not create one.
void WriteBytes(const MStringT<60>& path, const std::string& bytes) {
  std::ofstream out(Text(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Passing the parent to the constructor links the new item into the tree, which is why the raw
// pointer is never deleted here. A null name leaves the attribute out, which is the nameless case
// and not the same as an empty name. The text can refer to the caller's bytes, so a name built at
// run time has to outlive the tree.
MXmlItem* AddPreset(MXmlItem& parent, const char* name) {
  MXmlItem* preset = new MXmlItem("preset", &parent);
  if (name) preset->SetAttribute("name", MVariant(name));
  return preset;
}

// Folders carry "Name" with a capital letter, presets "name". Names() and the checks must ask for
// the right one, or they get "(none)".
MXmlItem* AddFolder(MXmlItem& parent, const char* name) {
  MXmlItem* folder = new MXmlItem("Directory", &parent);
  folder->SetAttribute("Name", MVariant(name));
  return folder;
}

// Keeps the order of the list, and a nameless preset takes its place as "(none)", so one
// comparison covers order, count and missing names.
std::vector<std::string> Names(const MPointerList<MXmlItem, 0>& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetCount(); ++i) names.push_back(Attr(*list[i], "name"));
  return names;
}

// Reaches the packed content without the manager, so a test can check the stored form itself. The
// value of the preset goes into a memory stream and a new item is loaded from that stream; the
// preset stays packed.
MXmlItem Unpacked(const MXmlItem& preset) {
  MMemoryStream content;
  preset.GetValue(content, 1);
  MXmlItem item;
  item.Load(content);
  return item;
}

// A target whose state is one text ("value"); it records what it was handed.
class Target : public MPresetBaseWithStore {
 public:
  // kLoads goes on to the base class, kRefuses returns false and kThrows throws an MException. The
  // manager answers 0 for the last two alike.
  enum Mode { kLoads, kRefuses, kThrows };
  // One method serves both directions. Saving writes "value" and returns early; the lines after
  // that run only on reading, and they also record what the manager added around the stored
  // content.
  void Store(MXmlStore& store) override {
    MXmlItem& item = *store.m_Item;
    if (store.IsSaving()) {
      item.SetAttribute("value", MVariant(m_Value));
      return;
    }
    // The empty default matters: a preset without "value" overwrites the text of an earlier load
    // instead of leaving it in place.
    m_Value = item.GetAttribute("value", MStringT<60>());
    m_Shared0 = Attr(item, "SharedAttribute0");
    m_Shared1 = Attr(item, "SharedAttribute1");
    m_Shared2 = Attr(item, "SharedAttribute2");
    // The mark has to be copied during the call, because the manager takes it off the tree again
    // before its LoadPreset returns.
    m_MarksSeen = item.GetRoot()->m_Marks;
  }
  // Counting and recording come before the mode is looked at, so a refused or throwing load is
  // counted as well. An unchanged m_Loads therefore proves that the target was not called at all.
  // m_Item is kept for comparing addresses, as an unpacked item need not outlive the call.
  bool LoadPreset(MXmlItem& item, MControl* control) override {
    ++m_Loads;
    m_Item = &item;
    m_MarksSeen = item.GetRoot()->m_Marks;
    if (m_Mode == kThrows) throw MException("", "Broken preset.");
    if (m_Mode == kRefuses) return false;
    return MPresetBaseWithStore::LoadPreset(item, control);
  }
  MStringT<60> m_Value;
  std::string m_Shared0, m_Shared1, m_Shared2;
  uint8_t m_MarksSeen = 0;
  int m_Loads = 0;
  MXmlItem* m_Item = nullptr;
  Mode m_Mode = kLoads;
};

// Records, in order, the loaded-event and the owner's relayout.
std::vector<std::string> g_Log;

// Each override logs first and then calls the base class, so the control still behaves like a
// plain MControl while the order of the calls can be read from g_Log.
class RecordingControl : public MControl {
 public:
  void GetMinimalClientAreaSize(int& width, int& height) override {
    g_Log.push_back("size");
    MControl::GetMinimalClientAreaSize(width, height);
  }
  void InitializeControl() override {
    g_Log.push_back("initialize");
    MControl::InitializeControl();
  }
};

// Deriving from MEventTarget is what lets OnLoaded be added to the manager's event. The sender is
// kept as an untyped pointer and is only compared with the address of the owner.
class Listener : public MEventTarget {
 public:
  void OnLoaded(MOnNotifyParams& params) {
    g_Log.push_back("loaded");
    m_Sender = params.m_Sender;
  }
  void* m_Sender = nullptr;
};

// Googletest builds a new fixture for each test, so the manager starts with an empty tree and the
// target in its loading mode. Files and the globals g_Log and g_Script outlive a test: Bind
// removes the files, and the tests reset the globals before they use them.
class PresetDatabase : public ::testing::Test {
 protected:
  // A manager for a database of its own per test, starting without files: a test run again
  // in the same sandbox (--gtest_repeat) finds none of the files its last run wrote.
  void Bind(const char* name, const MStringT<60>& path = MStringT<60>()) {
    // The owner is null here, so a test that needs the relayout calls Initialize itself. An empty
    // path selects the usual places derived from the name.
    m_Manager.Initialize(m_Target, name, nullptr, path);
    // This has to follow Initialize, because the paths to delete come from the name and path just
    // set. It removes files only; a tree that Initialize kept in memory stays.
    Forget(m_Manager);
  }
  // Static, so that a test can clean up for a second manager too. The all-users file and the
  // previous file must go as well, since LoadXML falls back to them when the current file is
  // missing. A path can be empty, as the previous one is after an explicit path was given, and is
  // then skipped.
  static void Forget(MPresetManager& manager) {
    MStringT<60> kept = manager.GetPresetFilePath(0);
    kept << ".unreadable";
    for (const MStringT<60>& file :
         {manager.GetPresetFilePath(0), manager.GetPresetFilePath(1), manager.GetPresetFilePathPrev(), kept})
      if (!file.IsEmpty() && MFile::Exists(file)) MFile::DeleteFile(file);
  }
  MPresetManager m_Manager;
  Target m_Target;
};

// ---- File, packing and the cache --------------------------------------------------------------

TEST_F(PresetDatabase, FileNamesAndPlaces) {
  // The current name gets ".presets" with a dot, the previous one "presets.xml" without: "Tones"
  // gives "Tones.presets" and "Tonespresets.xml".
  Bind("Tones");
  EXPECT_EQ(Text(m_Manager.GetPresetFileName()), "Tones.presets");
  EXPECT_EQ(Text(m_Manager.GetPresetFileNamePrev()), "Tonespresets.xml");
  EXPECT_EQ(Text(m_Manager.GetPresetFilePath(0)),
            Text(MModule::GetDataPath_File_User_RootLevel("Tones.presets", 0)));
  EXPECT_EQ(Text(m_Manager.GetPresetFilePath(1)), Text(MModule::GetDataPath_File_Global_RootLevel("Tones.presets")));
  EXPECT_EQ(Text(m_Manager.GetPresetFilePathPrev()),
            Text(MModule::GetDataPath_File_User_RootLevel("Tonespresets.xml", 0)));

  // With an explicit path the name of the file comes from the path and not from "Tones". The
  // all-users path becomes that same path, and there is no previous file to fall back to.
  const MStringT<60> path = MModule::GetDataPath_File_User_RootLevel("elsewhere/x.presets", 0);
  Bind("Tones", path);
  EXPECT_EQ(Text(m_Manager.GetPresetFileName()), "x.presets");
  EXPECT_EQ(Text(m_Manager.GetPresetFilePath(1)), Text(path));
  EXPECT_EQ(Text(m_Manager.GetPresetFilePathPrev()), "");
}

TEST_F(PresetDatabase, FirstLoadPacksAndWritesBackLaterLoadsReadOnlyChangedFiles) {
  Bind("Packing");
  const MStringT<60> path = m_Manager.GetPresetFilePath(0);
  MXmlItem file("Packingpresets");
  MXmlItem* lead = AddPreset(file, "Lead 1");
  lead->SetAttribute("info", MVariant("warm"));
  lead->SetAttribute("Favourite", MVariant(int8_t(1)));
  lead->SetAttribute("value", MVariant("bright"));
  (new MXmlItem("curve", lead))->SetAttribute("x", MVariant(int32_t(3)));
  new MXmlItem("curve", lead);
  AddPreset(file, "Pad")->SetAttribute("value", MVariant("soft"));
  // The copy is taken before anything is packed and is the reference for the comparison after
  // unpacking.
  const MXmlItem leadBefore(*lead);
  file.SaveMBX(path, 0);

  m_Manager.LoadXML();
  EXPECT_TRUE(m_Manager.m_Database.m_Marks & MXmlItem::kMarkPreset);
  MXmlItem written;
  written.Load(path);
  ASSERT_EQ(written.GetSubItemCount(), 2);
  const MXmlItem& packedLead = *written.GetFirstSubItem();
  const MXmlItem& packedPad = *packedLead.m_Next;
  EXPECT_EQ(packedLead.GetSubItemCount(), 0);
  // The four are "name", "info", "Favourite" and "compressed". "value" and both "curve" children
  // are found only inside the packed value, so a list can show a preset without unpacking it.
  EXPECT_EQ(packedLead.GetAttributeCount(), 4);
  EXPECT_EQ(Attr(packedLead, "name"), "Lead 1");
  EXPECT_EQ(Attr(packedLead, "info"), "warm");
  for (const char* flag : {"compressed", "Favourite"}) {
    const MAttribute* a = packedLead.FindAttribute(MStringT<60>(flag));
    ASSERT_NE(a, nullptr) << flag;
    EXPECT_EQ(a->m_Value.GetType(), MVariant::kInt8) << flag;
    EXPECT_EQ(a->m_Value.GetInt32(), 1) << flag;
  }
  // "Pad" had no information, so just "name" and "compressed" remain outside the packed value.
  EXPECT_EQ(packedPad.GetAttributeCount(), 2) << "no empty info";
  EXPECT_EQ(Attr(packedPad, "info"), "(none)");
  MXmlItem leadAfter = Unpacked(packedLead);
  EXPECT_EQ(leadAfter.CompareTheEntireXML(leadBefore), 0) << "the item as it stood, children included";

  // Same size and time: not read again, even though the content differs.
  struct stat before;
  ASSERT_EQ(stat(Text(path).c_str(), &before), 0);
  // "Pad" and "Pud" have the same length, so the size of the file does not change. Only the time
  // could give the edit away, and that is set back below.
  written.GetFirstSubItem()->m_Next->SetAttribute("name", MVariant("Pud"));
  written.SaveMBX(path, 0);
  // utimensat takes the access time first and the modification time second, both with nanoseconds,
  // so the old time is restored exactly.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, Text(path).c_str(), times, 0), 0);
  m_Manager.LoadXML();
  // The old name is still in memory, which proves that the file was not read: reading it would
  // have given "Pud".
  EXPECT_EQ(Attr(*m_Manager.m_Database.GetLastSubItem(), "name"), "Pad");

  // The longer name changes the size while the time is set back again, so the size alone has to
  // trigger the reading.
  written.GetFirstSubItem()->m_Next->SetAttribute("name", MVariant("Padded"));
  written.SaveMBX(path, 0);
  ASSERT_EQ(utimensat(AT_FDCWD, Text(path).c_str(), times, 0), 0);
  m_Manager.LoadXML();
  EXPECT_EQ(Attr(*m_Manager.m_Database.GetLastSubItem(), "name"), "Padded") << "a new size re-reads";
}

TEST_F(PresetDatabase, FallbacksAreReadAndTheFirstWriteCreatesTheCurrentFile) {
  Bind("Fallback");
  const MStringT<60> current = m_Manager.GetPresetFilePath(0);
  MXmlItem previous("Fallbackpresets");
  AddPreset(previous, "Old")->SetAttribute("value", MVariant("1"));
  // The previous file is written as XML text, while the current one is MBX. No current file exists
  // at this point, so LoadXML has to take this one.
  previous.SaveXML(m_Manager.GetPresetFilePathPrev(), 0);

  m_Manager.LoadXML();
  ASSERT_EQ(m_Manager.m_Database.GetSubItemCount(), 1);
  EXPECT_EQ(Attr(*m_Manager.m_Database.GetFirstSubItem(), "name"), "Old");
  EXPECT_FALSE(MFile::Exists(current)) << "not written back";
  m_Manager.SaveXML();
  ASSERT_TRUE(MFile::Exists(current));
  MXmlItem written;
  written.Load(current);
  // The preset came unpacked from the old file, so this shows that SaveXML packs before it writes.
  EXPECT_EQ(Attr(*written.GetFirstSubItem(), "compressed"), "1");

  // This name has neither a current nor a previous file, so the all-users file is the only place
  // left to read from.
  MPresetManager global;
  global.Initialize(m_Target, "GlobalOnly", nullptr, MStringT<60>());
  Forget(global);
  MXmlItem shipped("GlobalOnlypresets");
  AddPreset(shipped, "Shipped");
  // Installed with the system's package: the plug-in itself never makes the all-users folder.
  MFile::CreatePath(MPathFormat<0>::ExtractPath(global.GetPresetFilePath(1)));
  shipped.SaveMBX(global.GetPresetFilePath(1), 0);
  global.LoadXML();
  ASSERT_EQ(global.m_Database.GetSubItemCount(), 1);
  EXPECT_EQ(Attr(*global.m_Database.GetFirstSubItem(), "name"), "Shipped");
  EXPECT_FALSE(MFile::Exists(global.GetPresetFilePath(0)));
}

TEST_F(PresetDatabase, TheWriteProtocolPacksWritesAndRecordsTheFile) {
  Bind("Protocol");
  m_Manager.LoadXML();
  AddPreset(m_Manager.m_Database, "added")->SetAttribute("value", MVariant("v"));
  m_Manager.SaveXML();
  const MStringT<60> path = m_Manager.GetPresetFilePath(0);
  EXPECT_EQ(m_Manager.m_FileSize, MFile::GetFileSize(path));
  EXPECT_EQ(Attr(*m_Manager.m_Database.GetFirstSubItem(), "compressed"), "1");
  // The attribute is a probe that exists only in memory. A new reading would replace the tree and
  // drop it, so its presence shows that the manager took the recorded size and time as its own
  // write.
  m_Manager.m_Database.SetAttribute("unsaved", MVariant(int8_t(1)));
  m_Manager.LoadXML();
  EXPECT_TRUE(m_Manager.m_Database.FindAttribute(MStringT<60>("unsaved"))) << "own write: nothing to read";

  // The switch is static and affects whatever is saved while it is on, so it goes back to false
  // straight after this one write.
  MXmlItem::DisableMBX = true;
  AddPreset(m_Manager.m_Database, "as text");
  m_Manager.SaveXML();
  MXmlItem::DisableMBX = false;
  // rfind with position 0 can match only at the start, so 0 means that the file begins with the
  // XML declaration.
  EXPECT_EQ(ReadBytes(path).rfind("<?xml", 0), 0u);
  // A second manager has no size or time recorded and therefore has to read the file, so the
  // packed value really passes through the text form.
  MPresetManager other;
  other.Initialize(m_Target, "Protocol", nullptr, MStringT<60>());
  other.LoadXML();
  MPointerList<MXmlItem, 0> list;
  MPresetManager::GetPresetList(other.m_Database, list, 0);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"added", "as text"}));
  EXPECT_EQ(other.LoadPreset(*list[0], nullptr), 1);
  EXPECT_EQ(Text(m_Target.m_Value), "v") << "a packed value read back from text";
}

TEST_F(PresetDatabase, CompressFlattensTheExchangeFolderAndDropsEmptyNamelessPresets) {
  MXmlItem root("root");
  MXmlItem* exchange = AddFolder(root, "ONLINE EXCHANGE");
  AddPreset(*exchange, "e1");
  MXmlItem* a = AddFolder(*exchange, "A");
  AddPreset(*a, "a1");
  AddPreset(*AddFolder(*a, "B"), "b1");
  AddPreset(*exchange, "e2");
  AddPreset(root, nullptr);
  AddPreset(root, "top");
  // Six presets went in, the nameless one among them, and the count is 6 although only five
  // remain: four in the exchange folder and "top".
  EXPECT_EQ(MPresetManager::Compress(root), 6);
  MPointerList<MXmlItem, 0> list;
  MPresetManager::GetPresetList(*exchange, list, 0);
  // The presets directly in the exchange folder come first, then those lifted out of "A", then
  // those of "B". So "e2" stands before "a1" although it was added after it.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"e1", "e2", "a1", "b1"}));
  EXPECT_EQ(exchange->GetSubItemCount(), 4) << "no folder left";
  EXPECT_EQ(root.GetSubItemCount(), 2) << "the empty nameless preset is gone";
  EXPECT_EQ(MPresetManager::Compress(root), 0) << "packed presets stay as they are";
}

TEST_F(PresetDatabase, ANamelessPresetWithContentStopsPackingAndTheFileStays) {
  MXmlItem root("root");
  AddPreset(root, "first");
  AddPreset(root, nullptr)->SetAttribute("value", MVariant("x"));
  AddPreset(root, "after");
  // The result is 0 even though "first" has been packed by then, so 0 does not mean that the tree
  // is unchanged. A caller has to expect a partly packed tree.
  EXPECT_EQ(MPresetManager::Compress(root), 0);
  EXPECT_EQ(Attr(*root.GetFirstSubItem(), "compressed"), "1") << "packed before it";
  EXPECT_EQ(Attr(*root.GetLastSubItem(), "compressed"), "(none)");

  Bind("Nameless");
  MXmlItem file("Namelesspresets");
  AddPreset(file, "first");
  AddPreset(file, nullptr)->SetAttribute("value", MVariant("x"));
  const MStringT<60> path = m_Manager.GetPresetFilePath(0);
  file.SaveMBX(path, 0);
  const std::string bytes = ReadBytes(path);
  m_Manager.LoadXML();
  // The same stop seen through LoadXML: packing does not finish, so nothing is written back and
  // the file keeps its bytes, even though "first" could be packed.
  EXPECT_EQ(ReadBytes(path), bytes);
}

TEST_F(PresetDatabase, AnUnreadableFileIsKeptBeforeTheFirstWrite) {
  MXmlItem file("x");
  for (int i = 0; i < 20; ++i) AddPreset(file, "p");
  MMemoryStream good;
  file.SaveMBX(good, 1);
  // Cut short, the compressed form reads as no known form at all; a damaged plain form fails.
  const std::string truncated(reinterpret_cast<const char*>(good.m_Data), static_cast<size_t>(good.m_Size / 2));
  // The explicit length is needed because the text begins with a zero byte; built from the pointer
  // alone, the string would be empty.
  const std::string damaged("\0MBX\xff\xff\xff", 7);
  // One way into the failure: the name of the database, which load call reads it, and the bytes in
  // its file. The strings are only pointed to and live longer than the loop.
  struct Road {
    const char* name;
    bool forced;
    const std::string* bytes;
  };
  for (const Road road : {Road{"BrokenA", false, &truncated}, Road{"BrokenB", true, &truncated},
                          Road{"BrokenC", false, &damaged}}) {
    Bind(road.name);
    const MStringT<60> path = m_Manager.GetPresetFilePath(0);
    const std::string& broken = *road.bytes;
    WriteBytes(path, broken);
    if (road.forced) m_Manager.LoadXMLForced();
    else m_Manager.LoadXML();
    // Reading failed, yet the manager stays usable: a preset can be added and saved, and only that
    // write has to put the broken bytes aside first.
    AddPreset(m_Manager.m_Database, "new");
    m_Manager.SaveXML();
    MStringT<60> kept = path;
    kept << ".unreadable";
    EXPECT_EQ(ReadBytes(kept), broken) << road.name;
    MXmlItem written;
    written.Load(path);
    EXPECT_EQ(Attr(*written.GetLastSubItem(), "name"), "new") << road.name;

    // Other bytes are put into the copy so that a second copying would show. The file now holds a
    // good database, and copying that over the kept one would lose the user's only remains of the
    // broken file.
    WriteBytes(kept, "stale");
    m_Manager.SaveXML();
    EXPECT_EQ(ReadBytes(kept), "stale") << "kept once: " << road.name;
  }
}

// A write that the disk cuts short (here a file size limit) must not cost the database:
// the old file stays whole, the failure reaches the caller, and the size and time recorded
// for the old file stay, so that the next read still knows it as the manager's own.
TEST_F(PresetDatabase, AWriteThatFailsMidwayLeavesTheOldDatabaseAndItsRecord) {
  Bind("Interrupted");
  m_Manager.LoadXML();
  AddPreset(m_Manager.m_Database, "kept");
  m_Manager.SaveXML();
  const MStringT<60> path = m_Manager.GetPresetFilePath(0);
  const std::string before = ReadBytes(path);
  // Size and time are noted before the failing write, because SaveXML must update them only after
  // it has succeeded.
  const long long size = m_Manager.m_FileSize;
  const MDateTime time = m_Manager.m_FileTime;

  std::vector<std::string> names;  // the texts refer to these bytes
  for (int i = 0; i < 100; ++i) names.push_back("a preset with a long name " + std::to_string(i));
  for (int i = 0; i < 100; ++i)
    AddPreset(m_Manager.m_Database, names[i].c_str())->SetAttribute("value", MVariant(static_cast<long long>(i) * 7919));
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit limit = previous;
  // The limit leaves 64 bytes more than the old file needs. A write can therefore begin, but a
  // hundred more presets do not fit, so it breaks off in the middle and not at the start.
  limit.rlim_cur = static_cast<rlim_t>(before.size()) + 64;
  // Writing past the limit raises SIGXFSZ, which ends the process by default. It is ignored before
  // the limit is set, so that the write returns an error instead.
  void (*previousSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit was lowered. The hard limit stays, which is what allows the process to
  // raise the soft one again without special rights.
  setrlimit(RLIMIT_FSIZE, &limit);
  std::string failure;
  try {
    m_Manager.SaveXML();
  } catch (const MException& e) {
    failure = Text(e.m_Message);
  }
  // The limit covers the whole process, so it is lifted before the checks, which could themselves
  // lead to output to a file.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousSignal);

  EXPECT_EQ(failure, "Error writing to file \"" + Text(path) + "\". Probably the disk is full.");
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(m_Manager.m_FileSize, size);
  EXPECT_EQ(m_Manager.m_FileTime.Compare(time), 0);
  // A manager without a record reads the disk and finds "kept" alone, so none of the hundred new
  // presets reached the file.
  MPresetManager other;
  other.Initialize(m_Target, "Interrupted", nullptr, MStringT<60>());
  other.LoadXML();
  MPointerList<MXmlItem, 0> list;
  MPresetManager::GetPresetList(other.m_Database, list, 0);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"kept"}));

  // Once the disk takes it, the same write goes through and is recorded.
  m_Manager.SaveXML();
  // The first manager still holds the new presets in memory after the failure, so saving again is
  // enough and nothing has to be added a second time.
  EXPECT_EQ(m_Manager.m_FileSize, MFile::GetFileSize(path));
  EXPECT_GT(m_Manager.m_FileSize, size);
}

TEST_F(PresetDatabase, WithoutANameNothingIsReadOrWritten) {
  // This manager was never initialised, so it has no name, path or target. The calls must return
  // quietly, and LoadPreset answers 0.
  MPresetManager none;
  none.LoadXML();
  none.SaveXML();
  none.LoadXMLForced();
  EXPECT_EQ(Text(none.m_FilePath), "");
  MXmlItem preset("preset");
  EXPECT_EQ(none.LoadPreset(preset, static_cast<MControl*>(nullptr)), 0);
}

// ---- Identity --------------------------------------------------------------------------------

TEST_F(PresetDatabase, IdentitiesResolveToListPositions) {
  MXmlItem root("root");
  AddPreset(root, "p1");
  AddPreset(root, nullptr);
  MXmlItem* lead = AddPreset(*AddFolder(*AddFolder(root, "Factory"), "Synth"), "Lead 1");
  AddPreset(*AddFolder(root, "b"), "q");
  AddPreset(*AddFolder(root, "A"), "twin");
  // The last child of the root is the folder "A" added just before, so both presets named "twin"
  // share one folder and one identity.
  AddPreset(*root.GetLastSubItem(), "twin");
  MPointerList<MXmlItem, 0> list;
  MPresetManager::GetPresetList(root, list, 0);
  // Presets directly in a folder come first and in their own order, then the folders by name
  // without regard to case: "A", "b", "Factory". Comparing plain character codes would put
  // "Factory" before "b".
  EXPECT_EQ(Names(list), (std::vector<std::string>{"p1", "(none)", "twin", "twin", "q", "Lead 1"}));
  EXPECT_EQ(Text(MPresetManager::GetPresetID(*lead, list)), "Factory~Synth~Lead 1");
  // A nameless preset is known by its place in the list passed in, so the identity holds only for
  // a list built the same way. A preset that is not in the list gets "~-1", which no lookup
  // resolves.
  EXPECT_EQ(Text(MPresetManager::GetPresetID(*list[1], list)), "~1");
  MPointerList<MXmlItem, 0> empty;
  EXPECT_EQ(Text(MPresetManager::GetPresetID(*list[1], empty)), "~-1");

  struct Case {
    const char* id;
    int index;
  };
  // A path must name each folder, so "Factory~Lead 1" finds nothing, and of two equal names the
  // first wins. A number works for named presets too: "~5" is "Lead 1". With six entries "~6" is
  // one past the end, "~abc" reads as 0, and a number too large to hold gives -1.
  const Case cases[] = {
      {"Factory~Synth~Lead 1", 5}, {"Factory~Lead 1", -1}, {"p1", 0},
      {"A~twin", 2},               {"G~p1", -1},                {"", -1},               {"~5", 5},
      {"~6", -1},                  {"~-2", -1},                 {"~abc", 0},            {"~99999999999999999999999", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(MPresetManager::GetPresetIndexByID(root, list, c.id), c.index) << c.id;
  MPointerList<MXmlItem, 0> three;
  // The short list holds "p1", the nameless preset and the first "twin". Positions are checked
  // against this list and not the tree, so "~2" is its last valid one, and a preset found in the
  // tree still gives -1 if the list lacks it.
  for (int i = 0; i < 3; ++i) three.Add(list[i]);
  EXPECT_EQ(MPresetManager::GetPresetIndexByID(root, three, "~2"), 2);
  EXPECT_EQ(MPresetManager::GetPresetIndexByID(root, three, "~3"), -1);
  EXPECT_EQ(MPresetManager::GetPresetIndexByID(root, three, "Factory~Synth~Lead 1"), -1) << "not in that list";
}

TEST_F(PresetDatabase, StoredNamelessIdentitiesKeepThePlainOrderOfFolderNames) {
  // Folders whose plain and natural orders differ, each holding one nameless preset: the
  // identities "~0" to "~2" a host kept must name the presets they named when written.
  MXmlItem root("root");
  // By character code the space comes before "1" and "1" before "9", which gives "Take 2",
  // "Take10", "Take9"; a natural order would put 9 before 10. Adding "Take9" first keeps the order
  // of insertion from passing the test by chance.
  for (const char* folder : {"Take9", "Take 2", "Take10"}) {
    MXmlItem* preset = AddPreset(*AddFolder(root, folder), nullptr);
    // The presets have no name, so this attribute is the only way to tell which of them a position
    // led to.
    preset->SetAttribute("Folder", MVariant(folder));
  }
  MPointerList<MXmlItem, 0> list;
  MPresetManager::GetPresetList(root, list, 0);
  const char* const expected[] = {"Take 2", "Take10", "Take9"};
  ASSERT_EQ(list.GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const std::string id = "~" + std::to_string(i);
    EXPECT_EQ(Text(MPresetManager::GetPresetID(*list[i], list)), id);
    const int index = MPresetManager::GetPresetIndexByID(root, list, id.c_str());
    ASSERT_GE(index, 0) << id;
    EXPECT_EQ(Attr(*list[index], "Folder"), expected[i]) << id;
  }
}

TEST_F(PresetDatabase, SpecialFoldersAreSkippedOnlyDirectlyBelowTheFolder) {
  MXmlItem root("root");
  AddPreset(*AddFolder(root, "Randomizer"), "r");
  AddPreset(*AddFolder(root, "Randomizer Multi"), "rm");
  MXmlItem* deeper = AddFolder(root, "Sub");
  AddPreset(*AddFolder(*deeper, "Randomizer"), "deep r");
  AddPreset(*AddFolder(*deeper, "Randomizer Multi"), "deep rm");
  MPointerList<MXmlItem, 0> skipped, all;
  MPresetManager::GetPresetList(root, skipped, 1);
  MPresetManager::GetPresetList(root, all, 0);
  // With the argument 1 both folders below the root are left out, while folders of the same names
  // inside "Sub" are listed. With 0 the four presets all appear.
  EXPECT_EQ(Names(skipped), (std::vector<std::string>{"deep r", "deep rm"}));
  EXPECT_EQ(all.GetCount(), 4);
}

TEST_F(PresetDatabase, AttributeIdentitiesAndExchangeIndices) {
  MXmlItem root("root");
  MXmlItem* plain = AddPreset(root, nullptr);
  plain->SetAttribute("a", MVariant(int32_t(3)));
  plain->SetAttribute("ExchangeIndex", MVariant("7"));
  plain->SetAttribute("b", MVariant("x"));
  // The identity joins the attributes in their order as key=value; and leaves "ExchangeIndex" out,
  // so numbering a preset for the exchange does not change its identity.
  EXPECT_EQ(Text(MPresetManager::GetPresetIDFromAttributes(*plain)), "a=3;b=x;");
  EXPECT_EQ(Text(MPresetManager::GetPresetName(*plain)), "a=3;b=x;");
  new MXmlItem("child", plain);
  // Attributes alone cannot describe a preset with children, so the call throws instead of
  // returning an identity that ignores them.
  EXPECT_THROW(MPresetManager::GetPresetIDFromAttributes(*plain), MException);

  AddPreset(root, "n");
  AddPreset(*AddFolder(root, "F"), "m")->SetAttribute("ExchangeIndex", MVariant("old"));
  // Of the three presets, the nameless one holds "7" and "m" holds "old", so only "n" is filled
  // in. With the argument 1 existing values are replaced as well, and the count becomes 3.
  EXPECT_EQ(MPresetManager::SetExchangeIndex(root, 0, "9"), 1) << "only the one without";
  EXPECT_EQ(MPresetManager::SetExchangeIndex(root, 1, "9"), 3);
}

// ---- Loading -----------------------------------------------------------------------------------

TEST_F(PresetDatabase, LoadingUnpacksWithSharedAttributesAndRelaysTheOwner) {
  RecordingControl owner;
  m_Manager.Initialize(m_Target, "Loading", &owner, MStringT<60>());
  Listener listener;
  m_Manager.m_OnPresetLoaded.Add(&listener, &Listener::OnLoaded);
  MXmlItem& root = m_Manager.m_Database;
  MXmlItem* folder = AddFolder(root, "F");
  folder->SetAttribute("SharedAttribute0", MVariant("f"));
  folder->SetAttribute("SharedAttribute1", MVariant("g"));
  folder->SetAttribute("SharedAttribute3", MVariant("beyond a gap"));
  MXmlItem* preset = AddPreset(*folder, "P");
  preset->SetAttribute("value", MVariant("stored"));
  ASSERT_EQ(MPresetManager::Compress(root), 1);
  // Set after packing, so the attribute sits on the outer item and not in the packed value. The
  // target can see it only if the manager carries it over to the unpacked item.
  preset->SetAttribute("SharedAttribute0", MVariant("p"));

  g_Log.clear();
  EXPECT_EQ(m_Manager.LoadPreset(*preset, &owner), 1);
  EXPECT_EQ(Text(m_Target.m_Value), "stored");
  // The preset's own value wins over the folder's "f", and the folder supplies "g" where the
  // preset has nothing.
  EXPECT_EQ(m_Target.m_Shared0, "p");
  EXPECT_EQ(m_Target.m_Shared1, "g");
  EXPECT_EQ(m_Target.m_Shared2, "(none)");
  EXPECT_TRUE(m_Target.m_MarksSeen & MXmlItem::kMarkPreset);
  ASSERT_FALSE(g_Log.empty());
  EXPECT_EQ(g_Log.front(), "loaded");
  EXPECT_EQ(std::count(g_Log.begin(), g_Log.end(), "loaded"), 1);
  EXPECT_NE(std::find(g_Log.begin(), g_Log.end(), "size"), g_Log.end());
  EXPECT_EQ(g_Log.back(), "initialize") << "minimal size, then initialise";
  EXPECT_EQ(listener.m_Sender, &owner);

  // An unpacked preset is handed over itself; its tree's mark is set for the call only.
  MXmlItem* plain = AddPreset(root, "Plain");
  plain->SetAttribute("value", MVariant("direct"));
  // Clearing the marks first makes sure that the mark seen by the target was set by this call and
  // is not left over from the earlier packing.
  root.m_Marks = 0;
  EXPECT_EQ(m_Manager.LoadPreset(*plain, nullptr), 1);
  EXPECT_EQ(m_Target.m_Item, plain);
  EXPECT_TRUE(m_Target.m_MarksSeen & MXmlItem::kMarkPreset);
  EXPECT_EQ(root.m_Marks & MXmlItem::kMarkPreset, 0);

  // An MException from the target does not reach the caller; it counts as a refusal. The mark must
  // come off the tree on this way out too, or later readers would take the tree for a preset in
  // use.
  for (Target::Mode mode : {Target::kRefuses, Target::kThrows}) {
    g_Log.clear();
    m_Target.m_Mode = mode;
    EXPECT_EQ(m_Manager.LoadPreset(*plain, &owner), 0);
    EXPECT_TRUE(g_Log.empty()) << "no event, no relayout";
    EXPECT_EQ(root.m_Marks & MXmlItem::kMarkPreset, 0);
  }

  MXmlItem full;
  m_Manager.LoadPresetXML(*preset, full);
  EXPECT_EQ(Attr(full, "value"), "stored");
  EXPECT_EQ(Attr(full, "SharedAttribute0"), "(none)") << "no shared attributes here";
  MXmlItem* broken = AddPreset(root, "Broken");
  broken->SetAttribute("compressed", MVariant(int8_t(1)));
  // The item claims to be packed, but its eight bytes cannot be unpacked.
  broken->SetValue("not zlib", 8, 0);
  // The target is set to load again, so that an exception below cannot come from its throwing
  // mode.
  m_Target.m_Mode = Target::kLoads;
  const int loads = m_Target.m_Loads;
  // Unlike an exception from the target, a failure to unpack leaves LoadPreset as an exception. It
  // happens before the target is called, so the target's state stays whole.
  EXPECT_THROW(m_Manager.LoadPreset(*broken, nullptr), MException);
  EXPECT_EQ(m_Target.m_Loads, loads) << "the target is not called";
}

// ---- Targets and set-up ---------------------------------------------------------------------------

struct DialogScript {
  std::vector<std::pair<std::string, std::string>> answers;  // typed name and info; "" name + "cancel" cancels
  std::vector<std::pair<std::string, std::string>> shown;
  int calls = 0;
};
DialogScript g_Script;

char ScriptedDialog(MControl&, const MStringT<60>& caption, MStringT<60>& text, const MStringT<60>& infoCaption,
                    MStringT<60>& info, char cancel, const MCharFilter::Interface&, char) {
  EXPECT_EQ(Text(caption), "Enter the name of the new preset");
  EXPECT_EQ(Text(infoCaption), "Information");
  EXPECT_TRUE(cancel);
  // Recorded before the answer is applied, so shown holds what the caller proposed in each round.
  g_Script.shown.emplace_back(Text(text), Text(info));
  // at() throws when the dialog opens more often than the script has answers, which ends a loop
  // that would otherwise keep asking for a name.
  const auto& answer = g_Script.answers.at(static_cast<size_t>(g_Script.calls++));
  if (answer.second == "cancel") return 0;
  text = MStringT<60>(answer.first.c_str());
  info = MStringT<60>(answer.second.c_str());
  return 1;
}

TEST_F(PresetDatabase, SavingAsksForTheNameUntilOneIsGiven) {
  MShowEditTextAndInfoHook previous = MSetShowEditTextAndInfoHook(&ScriptedDialog);
  MControl control;
  MPresetBase base;

  g_Script = DialogScript{};
  MXmlItem named("preset");
  // With a name given and the fourth argument 1 there is no dialog, and the item gets no attribute
  // either: the base class does not store the name itself.
  EXPECT_TRUE(base.SavePreset(named, 4, control, 1, "Given"));
  EXPECT_EQ(named.GetAttributeCount(), 0);
  EXPECT_EQ(g_Script.calls, 0);

  g_Script = DialogScript{{{"", "cancel"}}, {}, 0};
  MXmlItem cancelled("preset");
  EXPECT_FALSE(base.SavePreset(cancelled, 4, control, 0, MStringT<60>()));
  // Without a proposed name the dialog offers one built from the index, counted from one: index 4
  // gives "Preset 5".
  EXPECT_EQ(g_Script.shown.at(0).first, "Preset 5");
  EXPECT_EQ(cancelled.GetAttributeCount(), 0);

  // The first answer has no name and so cannot end the dialog. The second round has to start from
  // the typed information "typed", not from "old info".
  g_Script = DialogScript{{{"", "typed"}, {"Mine", ""}}, {}, 0};
  MXmlItem item("preset");
  item.SetAttribute("info", MVariant("old info"));
  EXPECT_TRUE(base.SavePreset(item, 0, control, 0, "Proposed"));
  ASSERT_EQ(g_Script.shown.size(), 2u);
  EXPECT_EQ(g_Script.shown[0], std::make_pair(std::string("Proposed"), std::string("old info")));
  EXPECT_EQ(g_Script.shown[1], std::make_pair(std::string(""), std::string("typed"))) << "what was typed so far";
  EXPECT_EQ(Attr(item, "name"), "Mine");
  EXPECT_EQ(Attr(item, "info"), "") << "set also when empty";

  // The store target adds its content only after a confirmed name.
  g_Script = DialogScript{{{"", "cancel"}}, {}, 0};
  MXmlItem none("preset");
  EXPECT_FALSE(m_Target.SavePreset(none, 0, control, 0, MStringT<60>()));
  EXPECT_EQ(none.GetAttributeCount(), 0);
  MSetShowEditTextAndInfoHook(previous);
}

TEST_F(PresetDatabase, PresetContentShowsTheName) {
  MPresetBase base;
  MControl control;
  MContent content("kept", MSet<char>());
  MXmlItem item("preset");
  // A missing name and an empty one differ: without the attribute the call returns false and
  // leaves the content alone, with an empty one it shows "Unnamed preset".
  EXPECT_FALSE(base.GetPresetContent(item, content, control));
  EXPECT_EQ(Text(content.GetText()), "kept");
  item.SetAttribute("name", MVariant(""));
  EXPECT_TRUE(base.GetPresetContent(item, content, control));
  EXPECT_EQ(Text(content.GetText()), "Unnamed preset");
  EXPECT_TRUE(content.GetOptions().Has(3) && content.GetOptions().Has(4));
  item.SetAttribute("name", MVariant("Lead"));
  EXPECT_TRUE(base.GetPresetContent(item, content, control));
  EXPECT_EQ(Text(content.GetText()), "Lead");
}

TEST_F(PresetDatabase, InitializeKeepsTheTreeForTheSameNameInAnyCase) {
  Bind("Keep");
  AddPreset(m_Manager.m_Database, "x");
  MControl* window = new MControl();
  m_Manager.m_Window = window;
  // The name differs only in case and the path is the same, so this counts as the same database:
  // tree, window and even the first spelling "Keep" stay.
  Bind("KEEP");
  EXPECT_EQ(m_Manager.m_Database.GetSubItemCount(), 1);
  EXPECT_EQ(m_Manager.m_Window, window);
  EXPECT_EQ(Text(m_Manager.m_Name), "Keep");
  // The name is the same but the file is another one, so the tree and the window of the old
  // database must not be kept.
  Bind("Keep", MModule::GetDataPath_File_User_RootLevel("other.presets", 0));
  EXPECT_EQ(m_Manager.m_Database.GetSubItemCount(), 0);
  EXPECT_EQ(m_Manager.m_Window, nullptr);
}

}  // namespace
