// The preset commands, the randomiser, the caption buttons, the root menu and the lister,
// on the headless window system with the in-memory pasteboard.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gui/widgets/MButton.h"
#include "gui/core/MCaptionButton.h"
#include "gui/core/MClipboard.h"
#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/layout/MLayout.h"
#include "gui/lists/MMenu.h"
#include "gui/dialogs/MShowEditTextAndInfo.h"
#include "gui/widgets/MStatic.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MBuffer.h"
#include "io/MFile.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MRand.h"
#include "platform/appkit/InputEvent.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/runloop/RunLoop.h"
#include "presets/MPresetBase.h"
#include "presets/MPresetManager.h"
#include "styles/MPlainStyle.h"
#include "styles/MTexturedStyle.h"
#include "gui/ModalDriver.h"

namespace {

using Random = MRandT<MRandBase, unsigned int>;

// The length comes from the buffer and not from a terminator, and the bytes are copied into the
// result before the buffer goes out of scope.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// The text as an own copy (a text made from a char pointer may refer to the characters).
MStringT<60> Str(const std::string& utf8) {
  MBuffer bytes;
  // The buffer holds exactly the characters, with no terminating zero; its size alone marks the
  // end of the text.
  bytes.Allocate(static_cast<long long>(utf8.size()));
  std::memcpy(bytes.m_Data, utf8.data(), utf8.size());
  MStringT<60> text;
  text.SetUTF8(bytes);
  return text;
}

// A missing attribute reads as "(none)", so an expectation can tell it from one that is present
// but empty.
std::string Attr(const MXmlItem& item, const char* key) {
  return Text(item.GetAttribute(MStringAndHashT<24>(MStringT<60>(key)), MStringT<60>("(none)")));
}

// Passing the parent to the constructor is what hangs the item into the tree. This changes the
// tree in memory only; a test that needs the file calls Save() afterwards.
MXmlItem* AddPreset(MXmlItem& parent, const std::string& name, const std::string& value) {
  auto* preset = new MXmlItem(MStringT<60>("preset"), &parent);
  preset->SetAttribute("name", MVariant(Str(name)));
  preset->SetAttribute("value", MVariant(Str(value)));
  return preset;
}

// The tag "Directory" and the key "Name" are capitalised, unlike "preset" and "name" above. The
// folder is returned so that presets or further folders can be put inside it.
MXmlItem* AddFolder(MXmlItem& parent, const char* name) {
  auto* folder = new MXmlItem(MStringT<60>("Directory"), &parent);
  folder->SetAttribute("Name", MVariant(name));
  return folder;
}

// A target whose state is one text, "value"; it records what reaches it.
class Target : public MPresetBase {
 public:
  // kRefuses makes LoadPreset return false and kThrows makes it throw; in both cases m_Value keeps
  // its old text.
  enum Mode { kLoads, kRefuses, kThrows };
  // The marks are noted before the base class runs, so they are known even if it fails. "value" is
  // added only after the base class has succeeded.
  bool SavePreset(MXmlItem& item, int index, MControl& control, char named, const MStringT<60>& name) override {
    m_SavedMarks = item.GetRoot()->m_Marks;
    if (!MPresetBase::SavePreset(item, index, control, named, name)) return false;
    item.SetAttribute("value", MVariant(Str(m_Value)));
    return true;
  }
  // The call is counted and the item recorded before the mode is looked at, so a test can tell a
  // load that was refused or thrown from one that never reached the target.
  bool LoadPreset(MXmlItem& item, MControl*) override {
    ++m_Loads;
    m_LoadedMarks = item.GetRoot()->m_Marks;
    // A copy, because the tests inspect the item after the load has returned.
    m_Loaded = item;
    if (m_Mode == kThrows) throw MException("", "Broken preset.");
    if (m_Mode == kRefuses) return false;
    m_Value = Attr(item, "value");
    return true;
  }
  // Only counts. The randomiser tests use the count to see whether the post-processing step was
  // run.
  void RandomizeUsingPresets() override { ++m_Randomized; }

  std::string m_Value = "initial";
  Mode m_Mode = kLoads;
  int m_Loads = 0;
  int m_Randomized = 0;
  uint8_t m_SavedMarks = 0;
  uint8_t m_LoadedMarks = 0;
  MXmlItem m_Loaded;
};

// Records the manager's events and what the state held when each one fired.
struct Events : MEventTarget {
  // Subscribes to all three events, so the log shows their order relative to one another. The
  // manager must already exist and is held by reference.
  explicit Events(MPresetManager& manager) : m_Manager(manager) {
    manager.m_OnPresetLoaded.Add(this, &Events::OnLoaded);
    manager.m_OnRandomized.Add(this, &Events::OnRandomized);
    manager.m_OnRandomPresetSelected.Add(this, &Events::OnRandomSelected);
  }
  // Reads the identifier at the moment the event fires. The entry therefore shows which identity
  // the manager held then, which is not necessarily the preset being loaded.
  void OnLoaded(MOnNotifyParams& params) {
    m_Log.push_back("loaded:" + Text(m_Manager.m_State.m_Identifier));
    m_LoadedSender = params.m_Sender;
  }
  void OnRandomized(MOnNotifyParams& params) {
    m_Log.push_back("randomized");
    m_Sender = params.m_Sender;
  }
  void OnRandomSelected(MOnNotifyParams& params) {
    m_Log.push_back("random-selected");
    m_Sender = params.m_Sender;
  }
  MPresetManager& m_Manager;
  std::vector<std::string> m_Log;
  void* m_Sender = nullptr;
  // Kept apart from m_Sender because the senders differ: a load reports the control passed to the
  // command, the two random events report the manager. One field would let one event overwrite the
  // other.
  void* m_LoadedSender = nullptr;
};

std::vector<std::string> g_DialogAnswer;  // name, info; empty: Cancel
// Stands in for the modal dialog. A non-empty answer needs both entries, since the second is read
// without a check; on Cancel the text and the info stay as they came in.
char AnswerDialog(MControl&, const MStringT<60>&, MStringT<60>& text, const MStringT<60>&, MStringT<60>& info, char,
                  const MCharFilter::Interface&, char) {
  if (g_DialogAnswer.empty()) return 0;
  text = Str(g_DialogAnswer[0]);
  info = Str(g_DialogAnswer[1]);
  return 1;
}

// The fixture resets none of these globals between tests, so a test that reaches a dialog or a
// menu sets them first. -1 means that the menu was left without a choice.
int64_t g_MenuChoice = -1;
std::vector<std::string> g_MenuRows;
// Replaces running the menu. It stores each row as "text=id" and returns the preset choice without
// checking that a row with that id exists.
int ChooseRow(MMenu& menu, MControl*) {
  g_MenuRows.clear();
  for (int i = 0; i < menu.GetItemCount(); ++i)
    g_MenuRows.push_back(Text(menu.GetMenuItem(i).m_Text) + "=" + std::to_string(menu.GetMenuItem(i).m_ID));
  return static_cast<int>(g_MenuChoice);
}

// Each test gets a fresh headless screen, an owner window, a manager bound to m_Target and an
// event log. The dialog, menu, pasteboard and main loop are replaced for the length of the test,
// and what was there before is kept to be put back.
class PresetCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::AddReference();
    m_PreviousLoop = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    m_System.SetScreens({screen});
    m_System.SetModalPassCap(50);
    MWindows::Instance->Initialize(&m_System);
    m_Module.SetModuleName("PresetCommandsTest");
    m_Module.SetDefaultStyle(&m_Style);
    m_Owner = new MControl(&m_Module.GetRootControl(), MStringT<60>("Editor"));
    m_Owner->SetControlFlag(MControlFlag::kAutoSaveState, false);
    m_Owner->MakeWindow(nullptr, MStringT<60>("Editor"), 0, {100, 100}, {600, 300}, 0);
    m_PreviousPasteboard = pasteboard::SetServer(&m_Pasteboard);
    m_PreviousDialog = MSetShowEditTextAndInfoHook(&AnswerDialog);
    m_PreviousMenu = MMenu::SetRunHook(&ChooseRow);
    m_Manager = new MPresetManager();
    // The name "Cmd" gives the manager a database; the empty last argument leaves the file path to
    // the manager, and tests ask for it with GetPresetFilePath(0).
    m_Manager->Initialize(m_Target, "Cmd", m_Owner, MStringT<60>());
    // Comes last because the constructor subscribes to the manager's events.
    m_Events = new Events(*m_Manager);
  }
  void TearDown() override {
    // Taken down from the dependent end: the log refers to the manager and the manager to the
    // owner window. The hooks go back after that, and the window reference taken first in SetUp is
    // released last.
    delete m_Events;
    delete m_Manager;
    delete m_Owner;
    MMenu::SetRunHook(m_PreviousMenu);
    MSetShowEditTextAndInfoHook(m_PreviousDialog);
    pasteboard::SetServer(m_PreviousPasteboard);
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_PreviousLoop);
    MWindows::ReleaseReference();
  }
  // A database of the given top-level presets, written to its file, with the tree read back.
  void Write(const std::vector<std::string>& names) {
    // Adds to whatever the database already holds, so a second call extends it. Each value is "v-"
    // plus the name, which lets a test tell from the target's state which preset was loaded.
    for (const std::string& name : names) AddPreset(m_Manager->m_Database, name, "v-" + name);
    Save();
  }
  void Save() {
    // The tests fill the tree directly, so the root is given its name here before it is written.
    m_Manager->m_Database.m_Name = "Cmdpresets";
    m_Manager->SaveXML();
  }
  std::string Current() { return Text(m_Manager->m_State.m_Identifier); }
  // The flags stay held until the next call, so a test ends a held key with Hold(0).
  void Hold(uint32_t flags) { m_System.GetServer().SetModifierFlags(flags); }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_PreviousLoop = nullptr;
  MWindowSystemHeadless m_System;
  MPlainStyle m_Style;
  MWindowsModule m_Module;
  MControl* m_Owner = nullptr;
  pasteboard::Server m_Pasteboard;
  pasteboard::Server* m_PreviousPasteboard = nullptr;
  MShowEditTextAndInfoHook m_PreviousDialog = nullptr;
  MMenu::RunHook m_PreviousMenu = nullptr;
  // Like the loop, style and module above, the target is a plain member. It outlives the manager
  // and the owner, which TearDown deletes before the members are destroyed.
  Target m_Target;
  MPresetManager* m_Manager = nullptr;
  Events* m_Events = nullptr;
};

TEST_F(PresetCommands, SteppingWrapsAroundAndSkipsTheRandomizerFolders) {
  Write({"A", "B", "C"});
  // Both special folders get a preset, so a step that entered one would show up as R1 or R2 in the
  // sequence below.
  AddPreset(*AddFolder(m_Manager->m_Database, "Randomizer"), "R1", "r");
  AddPreset(*AddFolder(m_Manager->m_Database, "Randomizer Multi"), "R2", "r");
  Save();
  struct Step {
    int step;
    const char* expected;
  };
  // No current preset: +1 the first; -1 then wraps from the first to the last.
  const Step steps[] = {{1, "A"}, {-1, "C"}, {1, "A"}, {1, "B"}, {1, "C"}, {1, "A"}, {-1, "C"}, {-1, "B"}};
  for (const Step& s : steps) {
    // The steps build on each other: every one starts from the preset the previous one left
    // current. A failed load therefore ends the test at once.
    ASSERT_TRUE(m_Manager->LoadNextPreset(m_Owner, s.step));
    EXPECT_EQ(Current(), s.expected) << s.step;
    EXPECT_EQ(m_Target.m_Value, std::string("v-") + s.expected);
    EXPECT_EQ(Text(m_Manager->m_State.m_Name), s.expected);
  }
  // Without a current preset -1 lands on count - 2.
  m_Manager->m_State = MPresetManagerState();
  // With three presets that is 3 - 2 = 1, the zero-based place of B, and not the last preset C.
  ASSERT_TRUE(m_Manager->LoadNextPreset(m_Owner, -1));
  EXPECT_EQ(Current(), "B");
}

TEST_F(PresetCommands, ALoadSeesThePreviousIdentityThenTheNameIsShownAndTheWindowClosed) {
  Write({"Pad 1", "Pad 3"});
  MPresetManager::MPresetManagerCaptionButton* button = m_Manager->CreateCaptionButton(*m_Owner, 1, 0, 0, 0);
  EXPECT_EQ(Text(button->m_Content.GetText()), "Presets");
  m_Manager->m_State.m_Identifier = "Pad 1";
  // The window is opened only so that the load below has something to close.
  m_Manager->ShowPresetWindow(*m_Owner, 0);
  ASSERT_NE(m_Manager->m_Window, nullptr);
  ASSERT_TRUE(m_Manager->LoadNextPreset(m_Owner, 1));
  // Pad 3 is being loaded, yet the log says Pad 1: the event fires before the manager takes over
  // the new identity. Handlers that compare old and new depend on this order.
  EXPECT_EQ(m_Events->m_Log, std::vector<std::string>{"loaded:Pad 1"});
  EXPECT_EQ(m_Events->m_LoadedSender, m_Owner);
  EXPECT_EQ(Current(), "Pad 3");
  EXPECT_EQ(Text(button->m_Content.GetText()), "Pad 3");
  EXPECT_EQ(m_Manager->m_Window, nullptr);
}

TEST_F(PresetCommands, ARandomPresetIsTheNextDrawAndAvoidsTheCurrentOne) {
  Write({"P0", "P1", "P2", "P3", "P4", "P5", "P6"});
  Random::Global.Seed(12345);
  Random copy(12345);
  // A second generator with the same seed predicts the draw. The index is the draw modulo the
  // number of presets, here 7; with no current preset the first draw is taken as it is.
  const unsigned first = copy.Next() % 7;
  ASSERT_TRUE(m_Manager->SelectRandomPreset(m_Owner));
  EXPECT_EQ(Current(), "P" + std::to_string(first));
  EXPECT_EQ(m_Events->m_Sender, m_Manager);
  EXPECT_EQ(m_Events->m_Log.back(), "random-selected");

  // Draws hitting the current preset draw again.
  Random::Global.Seed(777);
  Random probe(777);
  std::vector<unsigned> draws;
  for (int i = 0; i < 10; ++i) draws.push_back(probe.Next() % 7);
  m_Manager->m_State.m_Identifier = Str("P" + std::to_string(draws[0]));
  // The preset of the first draw is made current, so the command has to reject it and go on to the
  // first draw that differs. Draws of 3, 3, 5 would give P5. If all ten agreed, the current preset
  // would be expected again.
  unsigned expected = draws[0];
  for (unsigned d : draws)
    if (d != draws[0]) {
      expected = d;
      break;
    }
  ASSERT_TRUE(m_Manager->SelectRandomPreset(m_Owner));
  EXPECT_EQ(Current(), "P" + std::to_string(expected));
}

TEST_F(PresetCommands, ASinglePresetReloadsItselfAfterTenDraws) {
  Write({"Only"});
  m_Manager->m_State.m_Identifier = "Only";
  Random::Global.Seed(99);
  Random probe(99);
  // With one preset every draw modulo 1 is 0, the current preset, so all ten attempts are used up
  // before it is loaded anyway.
  for (int i = 0; i < 10; ++i) probe.Next();
  ASSERT_TRUE(m_Manager->SelectRandomPreset(m_Owner));
  EXPECT_EQ(Current(), "Only");
  // Compares the next value of both generators. One draw more or fewer inside the command would
  // leave the two sequences out of step.
  EXPECT_EQ(Random::Global.Next(), probe.Next()) << "exactly ten draws";
}

TEST_F(PresetCommands, AddingAPresetAppendsAndWritesWhileCancelWritesNothing) {
  Write({"First"});
  m_Manager->m_State.m_Identifier = "First";
  const MStringT<60> path = m_Manager->GetPresetFilePath(0);
  m_Target.m_Value = "new";
  g_DialogAnswer = {"Lead 1", "warm"};
  MStringT<60> name;
  m_Manager->AddPreset(*m_Owner, name);
  ASSERT_EQ(m_Manager->m_Database.GetSubItemCount(), 2);
  // The new preset is the neighbour of "First", which shows that it was appended and not inserted
  // in front.
  MXmlItem& added = *m_Manager->m_Database.GetFirstSubItem()->m_Next;
  EXPECT_EQ(Attr(added, "name"), "Lead 1");
  EXPECT_EQ(Attr(added, "info"), "warm");
  EXPECT_EQ(Attr(added, "compressed"), "1");
  // While a preset is saved for the database, the root carries the preset mark. The clipboard test
  // below expects no mark at all.
  EXPECT_TRUE(m_Target.m_SavedMarks & MXmlItem::kMarkPreset);
  std::ifstream in(Text(path), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 4u);
  // The length is given explicitly because the signature begins with a zero byte, which would
  // otherwise end the literal at once.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\0MBX", 4));
  // Adding a preset neither makes it current nor reports a load.
  EXPECT_EQ(Current(), "First");
  EXPECT_TRUE(m_Events->m_Log.empty());

  // An empty answer is Cancel. The sub-item count and the file size are then compared with those
  // from before.
  g_DialogAnswer.clear();
  long long size = -1;
  MDateTime time;
  ASSERT_TRUE(MFile::GetFileSizeAndTime(path, size, time));
  m_Manager->AddPreset(*m_Owner, name);
  EXPECT_EQ(m_Manager->m_Database.GetSubItemCount(), 2);
  long long after = -1;
  ASSERT_TRUE(MFile::GetFileSizeAndTime(path, after, time));
  EXPECT_EQ(after, size);
  EXPECT_TRUE(m_Events->m_Log.empty());
}

TEST_F(PresetCommands, ClipboardCopiesBothFormsWithoutThePresetMarkAndPastesThemBack) {
  m_Manager->m_State.m_Identifier = "Kept";
  // Without a modifier the copy is the compact form starting with '$'; with Option held it is XML
  // text. Pasting takes either without being told which.
  for (const bool alt : {false, true}) {
    // The long value gives a compact text that would need several lines if it were wrapped. The
    // alphabet checked below holds no line break, so any wrapping fails the test.
    m_Target.m_Value = alt ? "text form" : std::string(200, '?');
    Hold(alt ? uint32_t(appkit::kOptionKeyMask) : 0u);
    ASSERT_TRUE(m_Manager->ClipboardCopy(*m_Owner));
    Hold(0);
    EXPECT_EQ(m_Target.m_SavedMarks, 0);
    const std::string text = Text(MClipboard::Get());
    if (alt) {
      // rfind with start position 0 can match only at the very beginning, which makes this a
      // prefix test.
      EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << text;
    } else {
      ASSERT_EQ(text[0], '$');
      // The 64 digits and the padding sign. The last digit is '-' where standard Base64 has '/'.
      // The search starts at 1 to pass over the leading '$'.
      const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-=";
      EXPECT_EQ(text.find_first_not_of(alphabet, 1), std::string::npos) << "one line of the alphabet: " << text;
    }
    const std::string copied = m_Target.m_Value;
    // Overwritten so that only the paste can bring the copied value back.
    m_Target.m_Value = "changed";
    m_Events->m_Log.clear();
    ASSERT_TRUE(m_Manager->ClipboardPaste(*m_Owner));
    EXPECT_EQ(m_Target.m_Value, copied);
    EXPECT_EQ(m_Target.m_LoadedMarks, 0);
    EXPECT_EQ(Text(m_Target.m_Loaded.m_Name), "Cmd");
    // A paste reports a load but does not touch the current identity, before or after the event.
    EXPECT_EQ(m_Events->m_Log, std::vector<std::string>{"loaded:Kept"});
    EXPECT_EQ(Current(), "Kept");
  }
}

TEST_F(PresetCommands, TheBase64AlphabetEndsInAMinus) {
  // Bytes whose Base64 groups reach the 64th letter: "\xff\xff\xff" is "____" in the index 63.
  MXmlItem item(MStringT<60>("Cmd"));
  item.SetAttribute("v", MVariant(Str(std::string(300, '\xff'))));
  bool sawMinus = false;
  // Changing "n" changes the encoded bytes from pass to pass. The loop stops at the first '-',
  // while '/' must be absent from every text produced up to then.
  for (int n = 0; n < 64 && !sawMinus; ++n) {
    item.SetAttribute("n", MVariant(int32_t(n * 7919)));
    const std::string text = Text(item.SaveBASE64());
    EXPECT_EQ(text.find('/'), std::string::npos);
    sawMinus = text.find('-') != std::string::npos;
  }
  EXPECT_TRUE(sawMinus);
}

TEST_F(PresetCommands, FailedPastesDoNothing) {
  // An empty pasteboard.
  EXPECT_FALSE(m_Manager->ClipboardPaste(*m_Owner));
  // Zero loads: an empty pasteboard is turned down before the target is asked.
  EXPECT_EQ(m_Target.m_Loads, 0);
  // A paste the target refuses.
  ASSERT_TRUE(m_Manager->ClipboardCopy(*m_Owner));
  m_Target.m_Mode = Target::kRefuses;
  EXPECT_FALSE(m_Manager->ClipboardPaste(*m_Owner));
  EXPECT_EQ(m_Target.m_Loads, 1);
  m_Target.m_Mode = Target::kThrows;
  // An exception thrown by the target ends inside the command and comes back as false, just like a
  // refusal. Neither may report a load.
  EXPECT_FALSE(m_Manager->ClipboardPaste(*m_Owner));
  EXPECT_TRUE(m_Events->m_Log.empty());
  // Without a database nothing at all.
  MPresetManager none;
  // An empty name means no database, and then copying, stepping and random selection all return
  // false.
  none.Initialize(m_Target, MStringT<60>(), m_Owner, MStringT<60>());
  EXPECT_FALSE(none.ClipboardCopy(*m_Owner));
  EXPECT_FALSE(none.LoadNextPreset(m_Owner, 1));
  EXPECT_FALSE(none.SelectRandomPreset(m_Owner));
}

// ---- Randomiser ---------------------------------------------------------------------------------------

TEST_F(PresetCommands, RandomizeMixesTheWholeDatabaseWithoutRandomizerFolders) {
  Write({"A", "B", "C", "D"});
  m_Manager->m_State.m_Identifier = "A";
  m_Manager->m_State.m_Name = "A";
  const MStringT<60> path = m_Manager->GetPresetFilePath(0);
  long long size = -1;
  MDateTime before;
  ASSERT_TRUE(MFile::GetFileSizeAndTime(path, size, before));
  // The result is the number of candidates. The mixed state reaches the target in one single load,
  // however many presets went into it.
  EXPECT_EQ(m_Manager->Randomize(), 4);
  EXPECT_EQ(m_Target.m_Loads, 1);
  // The second mark lets a target tell a random mix from an ordinary preset load, which carries
  // only the preset mark.
  EXPECT_EQ(m_Target.m_LoadedMarks, MXmlItem::kMarkPreset | MXmlItem::kMarkRandomize);
  MXmlItem* active = m_Target.m_Loaded.GetExistingSubItem(MStringT<60>("ActivePreset"));
  ASSERT_NE(active, nullptr);
  ASSERT_TRUE(active->HasAttribute("Edit"));
  // GetAttribute() without a key reads the attribute HasAttribute has just found, so the two calls
  // must stay together. The type is checked as well as the value.
  EXPECT_EQ(active->GetAttribute().GetType(), MVariant::kInt8);
  EXPECT_EQ(active->GetAttribute().GetInt32(), 1);
  // A mix is no stored preset, so identifier and name are cleared. This happens before the load
  // event, which is why its log entry ends right after the colon.
  EXPECT_EQ(Current(), "");
  EXPECT_EQ(Text(m_Manager->m_State.m_Name), "");
  EXPECT_EQ(m_Target.m_Randomized, 1);
  EXPECT_EQ(m_Events->m_Log, (std::vector<std::string>{"randomized", "loaded:"}));
  long long after = -1;
  MDateTime time;
  ASSERT_TRUE(MFile::GetFileSizeAndTime(path, after, time));
  EXPECT_EQ(after, size);
  // An equal size alone would not reveal a rewrite with the same content; the unchanged time shows
  // that randomising leaves the file alone.
  EXPECT_EQ(time.DateTimeToNanoSeconds(), before.DateTimeToNanoSeconds());
}

TEST_F(PresetCommands, RandomizerFolderSettings) {
  MXmlItem& root = m_Manager->m_Database;
  MXmlItem* randomizer = AddFolder(root, "Randomizer");
  MXmlItem* first = AddFolder(*randomizer, "First");
  // First is always chosen and Second never. With no iterations the base preset is not mixed with
  // another, so the value must be exactly f1 or f2.
  first->SetAttribute("Probability", MVariant(int32_t(100)));
  first->SetAttribute("Iterations", MVariant(int32_t(0)));
  first->SetAttribute("AllowPostProcessing", MVariant(int32_t(0)));
  AddPreset(*first, "F1", "f1");
  AddPreset(*first, "F2", "f2");
  MXmlItem* second = AddFolder(*randomizer, "Second");
  second->SetAttribute("Probability", MVariant(int32_t(0)));
  AddPreset(*second, "S1", "s1");
  AddPreset(*second, "S2", "s2");
  AddPreset(*second, "S3", "s3");
  Save();
  // The choice is random, so several seeds are tried. The result 2 counts the presets of the
  // chosen sub-folder, not all 5.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    Random::Global.Seed(seed);
    EXPECT_EQ(m_Manager->Randomize(), 2) << "the second sub-folder is never picked";
    const std::string value = m_Target.m_Value;
    EXPECT_TRUE(value == "f1" || value == "f2") << value << ": the base alone";
  }
  EXPECT_EQ(m_Target.m_Randomized, 0) << "no post-processing from that sub-folder";
}

TEST_F(PresetCommands, RandomizeWithOneCandidateOrARefusingTarget) {
  Write({"Only"});
  // One candidate leaves nothing to mix: the target gets no load, yet the post-processing runs and
  // both events fire.
  EXPECT_EQ(m_Manager->Randomize(), 1);
  EXPECT_EQ(m_Target.m_Loads, 0);
  EXPECT_EQ(m_Target.m_Randomized, 1);
  EXPECT_EQ(m_Events->m_Log, (std::vector<std::string>{"randomized", "loaded:"}));

  // Added to "Only", this makes two candidates, so a mix is really loaded and the target can turn
  // it down.
  Write({"Second"});
  for (const Target::Mode mode : {Target::kRefuses, Target::kThrows}) {
    m_Target.m_Mode = mode;
    m_Events->m_Log.clear();
    // A failed mix returns 0 and reports "randomized" but no load.
    EXPECT_EQ(m_Manager->Randomize(), 0) << "a thrown mix is not applied either";
    EXPECT_EQ(m_Events->m_Log, std::vector<std::string>{"randomized"});
  }
  EXPECT_EQ(m_Events->m_Sender, m_Manager);
}

TEST_F(PresetCommands, RandomizerMultiSquaresTheCount) {
  MXmlItem* multi = AddFolder(m_Manager->m_Database, "Randomizer Multi");
  for (int i = 0; i < 10; ++i) AddPreset(*multi, "M" + std::to_string(i), "m");
  Save();
  // Ten presets in this folder count as 10 * 10 = 100, whereas the plain randomiser returns the
  // number itself.
  EXPECT_EQ(m_Manager->Randomize(), 100);
}

// ---- Buttons, menu and lister -------------------------------------------------------------------------

TEST_F(PresetCommands, CaptionButtonsComeInTheirOrderWithTheirFlags) {
  // With the last two arguments on, this makes four buttons: Presets, Previous, Next and Random.
  // Copy, Paste and the randomiser bring the total to seven.
  MPresetManager::MPresetManagerCaptionButton* presets = m_Manager->CreateCaptionButton(*m_Owner, 1, 0, 1, 1);
  m_Manager->CreateCaptionButtonsCopyPaste(*m_Owner);
  MCaptionButton* randomizer = m_Manager->CreateCaptionButtonRandom(*m_Owner, 1, 0);
  struct Expected {
    const char* id;
    int order;
    bool last;
  };
  // Two buttons are called Random: 159 picks a stored preset, 166 is the randomiser. Copy and
  // Paste share the order 165, so only their position in the list tells them apart.
  const Expected expected[] = {{"Presets", 156, false}, {"Previous", 157, false}, {"Next", 158, false},
                               {"Random", 159, true},   {"Copy", 165, false},     {"Paste", 165, true},
                               {"Random", 166, true}};
  ASSERT_EQ(m_Owner->m_CaptionButtons.GetCount(), 7);
  for (int i = 0; i < 7; ++i) {
    MCaptionButton& button = *m_Owner->m_CaptionButtons[i];
    EXPECT_EQ(Text(button.m_ID), expected[i].id) << i;
    EXPECT_EQ(button.m_Order, expected[i].order) << i;
    EXPECT_EQ((button.m_Flags & MPresetManager::kLastInGroup) != 0, expected[i].last) << i;
    EXPECT_EQ(button.m_Owner, m_Owner);
    EXPECT_FALSE(button.m_HelpText.IsEmpty());
  }
  EXPECT_EQ(m_Owner->m_CaptionButtons[0], presets);
  EXPECT_TRUE(presets->m_Flags & MCaptionButton::kUseAdaptiveContent);
  EXPECT_FALSE(presets->m_Flags & MCaptionButton::kControlFlag40);
  EXPECT_EQ(presets->m_MinimalClientWidth, 100);
  EXPECT_EQ(presets->m_MaximalClientWidth, 320);
  EXPECT_EQ(Text(randomizer->m_Content.GetText()), "Random");
  // Created with 1, 0 the button has a caption but no click handler. The click test below passes
  // 0, 1 and gets one that works.
  EXPECT_EQ(randomizer->m_OnClick.GetHandlerCount(), 0) << "not wired";
  EXPECT_EQ(m_Manager->m_Buttons.GetCount(), 7);

  // Only the icon: no name shown, UpdatePresetName leaves the button.
  MPresetManager plain;
  plain.Initialize(m_Target, "Cmd", m_Owner, MStringT<60>());
  // Declared after the manager, so it is destroyed first, while the manager that tracks its button
  // still exists.
  MControl other(m_Owner, MStringT<60>("Other"));
  MPresetManager::MPresetManagerCaptionButton* icon = plain.CreateCaptionButton(other, 0, 0, 0, 0);
  EXPECT_EQ(other.m_CaptionButtons.GetCount(), 1);
  EXPECT_TRUE(icon->m_Flags & MPresetManager::kLastInGroup);
  EXPECT_FALSE(icon->m_Flags & MCaptionButton::kUseAdaptiveContent);
  plain.m_State.m_Name = "Pad 3";
  plain.UpdatePresetName();
  EXPECT_EQ(Text(icon->m_Content.GetText()), "");
}

TEST_F(PresetCommands, ButtonClicksRunTheirCommands) {
  Write({"A", "B", "C"});
  m_Manager->CreateCaptionButton(*m_Owner, 1, 0, 1, 1);
  MCaptionButton* randomizer = m_Manager->CreateCaptionButtonRandom(*m_Owner, 0, 1);
  // Calls the click handlers directly with the button as sender and item, so no mouse position,
  // layout or event queue is involved.
  auto click = [](MCaptionButton& button) {
    MOnItemParams<MCaptionButton*> params;
    params.m_Sender = &button;
    params.m_Item = &button;
    button.m_OnClick.ExecuteImmediately(params);
  };
  // Nothing is current yet, so Next gives the first preset; Previous then wraps from A to the last
  // one, C.
  click(*m_Owner->m_CaptionButtons[2]);  // Next
  EXPECT_EQ(Current(), "A");
  click(*m_Owner->m_CaptionButtons[1]);  // Previous
  EXPECT_EQ(Current(), "C");
  m_Events->m_Log.clear();
  click(*m_Owner->m_CaptionButtons[3]);  // Random preset
  // The last entry is compared because the load behind the selection is logged before it. For the
  // randomiser it is the first entry, since its load event comes second.
  EXPECT_EQ(m_Events->m_Log.back(), "random-selected");
  m_Events->m_Log.clear();
  click(*randomizer);
  EXPECT_EQ(m_Events->m_Log.front(), "randomized");

  // Ctrl-click on Presets loads a random preset instead of opening the window.
  m_Events->m_Log.clear();
  // The modifier is the Command key mask, which plays the part of Ctrl on this platform.
  Hold(appkit::kCommandKeyMask);
  click(*m_Owner->m_CaptionButtons[0]);
  Hold(0);
  EXPECT_EQ(m_Events->m_Log.back(), "random-selected");
  EXPECT_EQ(m_Manager->m_Window, nullptr);
  click(*m_Owner->m_CaptionButtons[0]);
  ASSERT_NE(m_Manager->m_Window, nullptr);
  EXPECT_EQ(Text(m_Manager->m_Window->GetID()), "Presets_Cmd");
  click(*m_Owner->m_CaptionButtons[0]);
  EXPECT_EQ(m_Manager->m_Window, nullptr) << "a second click closes the window";
}

TEST_F(PresetCommands, AFailedPresetWriteFromAButtonClickIsShownAndTheEditorGoesOn) {
  // The database's folder cannot be made: a file stands where it would be.
  const std::string blocked = std::string(std::getenv("HOME")) + "/blocked-presets";
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // manager is given a path beneath it.
  std::ofstream(blocked) << "not a folder";
  m_Manager->Initialize(m_Target, "Cmd", m_Owner, Str(blocked + "/Cmd.presets"));
  // The presets button with the root menu on a window's bar, drawn by a textured style.
  MTexturedStyle textured;
  MWindow window(&m_Module.GetRootControl(), MStringT<60>("Bar"));
  for (int flag : {MControlFlag::kAutoSaveState, MControlFlag::kDetectMinimalWidth, MControlFlag::kDetectMinimalHeight,
                   MControlFlag::kSizeFollowsMinimalSize, MControlFlag::kFitFixedDimensions})
    window.SetControlFlag(flag, false);
  window.m_Style = &textured;
  window.MakeWindow(nullptr, MStringT<60>("Bar"), 0, {100, 100}, {400, 200}, 0);
  m_Manager->CreateCaptionButton(window, 0, 1, 0, 0);
  MTexturedStyle::ControlCaptionInstance caption(window);
  MControl* shown = window.m_CaptionButtons[0]->m_ButtonControl;
  ASSERT_NE(shown, nullptr);
  // The test style has no pictures to measure: the bar gets a size of its own, and the
  // button is put where a skin's layout would put it, the bar's first 20 by 20 pixels.
  MControl& bar = *caption.GetPanel();
  bar.SetControlFlag(MControlFlag::kDetectMinimalWidth, false);
  bar.SetControlFlag(MControlFlag::kDetectMinimalHeight, false);
  bar.m_MinimalClientSize = bar.m_Size = {400, 60};
  (new MLayoutTop(window))->Add(bar);
  window.Show();
  shown->m_Size = {20, 20};
  // The far edges are inclusive: 0 to 19 covers 20 pixels.
  shown->m_HitRect = shown->m_VisibleRect = {0, 0, 19, 19};
  ASSERT_TRUE(shown->IsVisible());
  // Checks the way a click takes, from window to bar and from bar to button, so that a wrong
  // position fails here and not as a menu that never ran.
  ASSERT_EQ(window.ControlAtPos(shown->m_TotalPosition + MVector2DT<int>(5, 5), 1), &bar);
  ASSERT_EQ(bar.ControlAtPos(shown->m_TotalPosition + MVector2DT<int>(5, 5), 1), shown);

  g_MenuRows.clear();
  g_MenuChoice = 100000;  // "Add"
  g_DialogAnswer = {"Lost", ""};
  std::string error;
  ModalDriver driver(m_System);
  // The steps are queued before the click, because the error box is modal and holds up the test
  // while it is open. They read its text and then close it through its button.
  driver.Then([&error](MControl& box) {
    if (auto* info = ModalDriver::Find<MStatic>(box, "Info")) error = Text(info->m_Content.GetText());
  }).Click("Button0");
  // The user's click, as the window system delivers it; the click runs from the queue.
  const double height = window.GetEffectiveSize().y;
  const double x = shown->m_TotalPosition.x + 5;
  const double y = shown->m_TotalPosition.y + 5;
  // Injected positions count y from the bottom edge, the controls from the top, hence height - y:
  // in a window 200 high, a y of 5 becomes 195.
  m_System.InjectMouse(window, appkit::EventKind::kButtonDown, appkit::Button::kLeft, x, height - y);
  m_System.InjectMouse(window, appkit::EventKind::kButtonUp, appkit::Button::kLeft, x, height - y);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(g_MenuRows.empty(), false) << "the root menu ran";
  EXPECT_NE(error.find("could not be created"), std::string::npos) << error;
  EXPECT_TRUE(window.IsVisible()) << "the editor goes on";
  // Puts the globals back to "no choice" and Cancel, which TearDown does not do.
  g_MenuChoice = -1;
  g_DialogAnswer.clear();
  std::remove(blocked.c_str());
}

TEST_F(PresetCommands, WithoutADatabaseTheButtonsAreDisabledAndDestroyingTheBarForgetsThem) {
  m_Manager->Initialize(m_Target, MStringT<60>(), m_Owner, MStringT<60>());
  // On the heap so that it can be deleted in the middle of the test, with the manager still alive.
  MControl* bar = new MControl(m_Owner, MStringT<60>("Bar"));
  m_Manager->CreateCaptionButton(*bar, 1, 0, 1, 1);
  m_Manager->UpdatePresetName();
  for (int i = 0; i < bar->m_CaptionButtons.GetCount(); ++i)
    EXPECT_FALSE(bar->m_CaptionButtons[i]->m_Flags & MCaptionButton::kEnabled) << i;
  EXPECT_EQ(m_Manager->ShowRootMenu(*bar, 1), 0);
  m_Manager->Initialize(m_Target, "Cmd", m_Owner, MStringT<60>());
  // Initialising again with a name gives the manager a database, and this call is what carries the
  // change over to the buttons that already exist.
  m_Manager->UpdatePresetName();
  for (int i = 0; i < bar->m_CaptionButtons.GetCount(); ++i)
    EXPECT_TRUE(bar->m_CaptionButtons[i]->m_Flags & MCaptionButton::kEnabled) << i;
  delete bar;
  EXPECT_EQ(m_Manager->m_PresetsButton, nullptr);
  EXPECT_EQ(m_Manager->m_Buttons.GetCount(), 0);
  // Runs once more after the bar is gone: the manager must have dropped its pointers to the
  // deleted buttons for this to work.
  m_Manager->UpdatePresetName();
}

TEST_F(PresetCommands, TheRootMenuShowsAHundredPresetsAndCarriesOutTheChoice) {
  std::vector<std::string> names;
  for (int i = 0; i < 150; ++i) names.push_back("N" + std::to_string(i));
  Write(names);
  AddPreset(*AddFolder(m_Manager->m_Database, "Folder"), "Inside", "x");
  Save();
  m_Manager->m_State.m_Identifier = "N0";
  struct Choice {
    int64_t id;
    char withEdit;
    int result;
  };
  // Leaving the menu gives 0, "Presets" 1 and "Edit" -1. A preset row also gives 0, but loads its
  // preset; it stands last so that its value can be checked after the loop.
  const Choice choices[] = {{-1, 0, 0}, {100001, 0, 1}, {100002, 1, -1}, {4, 0, 0}};
  for (const Choice& c : choices) {
    g_MenuChoice = c.id;
    EXPECT_EQ(m_Manager->ShowRootMenu(*m_Owner, c.withEdit), c.result) << c.id;
    // 100 of the 150 presets plus Add and Presets make 102 rows; Edit is the 103rd.
    ASSERT_EQ(g_MenuRows.size(), c.withEdit ? 103u : 102u);
    EXPECT_EQ(g_MenuRows[4], "N4=4");
    EXPECT_EQ(g_MenuRows[100], "Add=100000");
    EXPECT_EQ(g_MenuRows[101], "Presets=100001");
    if (c.withEdit) {
      EXPECT_EQ(g_MenuRows[102], "Edit=100002");
    }
  }
  EXPECT_EQ(m_Target.m_Value, "v-N4");
  // Choosing a row loads the value into the target but leaves the current identity as it was.
  EXPECT_EQ(Current(), "N0");

  g_MenuChoice = 100000;
  g_DialogAnswer = {"Added", ""};
  EXPECT_EQ(m_Manager->ShowRootMenu(*m_Owner, 0), 0);
  EXPECT_EQ(Attr(*m_Manager->m_Database.GetSubItem(MStringT<60>("preset"))->GetRoot()->GetFirstSubItem(), "name"),
            "N0");
  MPresetManager::Lister lister(*m_Manager);
  // The presets N0 to N149 take the places 0 to 149. The folder between them and the new preset is
  // passed over, so "Added" is at 150 and 151 is the first place out of range.
  EXPECT_EQ(Attr(*lister.GetItemRaw(150), "name"), "Added") << "folders are not listed";
  // Caught by hand because the message is checked too, which EXPECT_THROW cannot do.
  try {
    lister.GetItemRaw(151);
    ADD_FAILURE() << "no exception";
  } catch (MException& e) {
    EXPECT_EQ(Text(e.m_Message), "Preset hasn't been found.");
  }
  EXPECT_THROW(lister.GetItemRaw(-1), MException);
  MXmlItem full;
  lister.GetItemExtracted(3, full);
  EXPECT_EQ(Attr(full, "value"), "v-N3");
}

}  // namespace
