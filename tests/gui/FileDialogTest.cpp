// The file selector, the framework's file dialog, the directory dialog and the directory
// edit on the headless window system, over folders under the test HOME, with the modal
// driver answering the dialogs and their questions. Window states land in the test
// module's user data folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "dsp/MAudioBuffer.h"
#include "gui/dialogs/MDirectoryDialog.h"
#include "gui/widgets/MDirectoryEdit.h"
#include "gui/widgets/MEdit.h"
#include "gui/dialogs/MFileDialog.h"
#include "gui/dialogs/MFileSelector.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/lists/MMenu.h"
#include "gui/core/MSTML.h"
#include "gui/widgets/MStatic.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MRand.h"
#include "kernel/StringTestSupport.h"
#include "platform/launch/Launch.h"
#include "DialogFixture.h"

namespace {

namespace fs = std::filesystem;
using Text = MStringT<60>;

// The cast selects the char* constructor. The const char* form would keep pointing into the
// caller's buffer, and Base() and Path() supply temporary strings that are gone at the end of the
// expression.
Text Str(const std::string& text) { return Text(const_cast<char*>(text.c_str())); }

struct Counter : MEventTarget {
  // Rises when the notification is delivered. A count read without running the queue therefore
  // tells whether an event was delivered at once or is still waiting.
  void On(MOnNotifyParams&) { ++count; }
  int count = 0;
};

// The words of a styled text, paragraphs joined by "|".
void CollectText(const MSTMLItem& item, std::string& text) {
  if (auto* paragraph = dynamic_cast<const MSTMLParagraph*>(&item)) {
    // The bar is put in front of each paragraph once there is text. An empty paragraph in between
    // thus leaves two bars in a row, as in "rewrite the file?||" followed by the path, while empty
    // paragraphs at the start leave none.
    if (!text.empty()) text += "|";
    for (int i = 0; i < paragraph->m_Runs.GetCount(); ++i) text += Utf8(paragraph->m_Runs[i]->m_Text);
  } else if (auto* container = dynamic_cast<const MSTMLContainer*>(&item)) {
    for (int i = 0; i < container->m_Items.GetCount(); ++i) CollectText(*container->m_Items[i], text);
  }
}

// The message of the box on top: its styled text, or its plain text.
std::string MessageText(MControl& window) {
  auto* message = ModalDriver::Find<MStatic>(window, "Info");
  // The marker text lets a comparison fail readably when the box on top has no message, instead of
  // following a null pointer.
  if (!message || !message->m_Content.GetData()) return "<no message>";
  if (!message->m_Content.GetData()->m_STML) return Utf8(message->m_Content.GetText());
  std::string text;
  CollectText(*message->m_Content.GetData()->m_STML, text);
  return text;
}

// The menu run hook: records the rows of the menu and chooses `answer`.
struct MenuUser {
  // Stands in for running the menu: the return value is the index of the chosen row, or -1 for
  // none. Name and rows are copied because the test looks at them after the call. The members are
  // static and keep their values between calls, so a test sets answer before opening the menu.
  static int Choose(MMenu& menu, MControl*) {
    name = Utf8(menu.GetName());
    rows.clear();
    for (int i = 0; i < menu.GetItemCount(); ++i) rows.push_back(Utf8(menu.GetMenuItem(i).m_Text));
    return answer;
  }
  static inline int answer = -1;
  static inline std::string name;
  static inline std::vector<std::string> rows;
};

// Fixture for the selectors and dialogs over a fresh folder tree below m_Base. Steps are handed to
// m_Driver before DoModal and carried out while its loop runs, one after another, on whichever
// window is then on top. A question box opened by one step is therefore answered by the next.
class FileDialogTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    // Events left in the global queue are run before the folders are prepared, so they cannot
    // interfere with the test.
    MEventProcessor::Global.ExecuteEvents();
    m_Base = fs::path(std::getenv("HOME")) / "file-dialog";
    fs::remove_all(m_Base);
    fs::create_directories(m_Base);
    // A dialog restores what the last confirmed one of the same id stored. Files from an earlier
    // run would change the starting folder, so the ids used below are cleared; a test that uses
    // another id has to remove its own file.
    for (const char* name : {"ImportCSV", "Types", "Audio", "Root"}) fs::remove(StateFile(std::string("File_") + name));
    fs::remove(StateFile("Directory_ImportAllFiles"));
    fs::remove(StateFile("Directory_Dir"));
  }
  void TearDown() override {
    // Pending events are run while the owner window of the base fixture still exists.
    MEventProcessor::Global.ExecuteEvents();
    DialogFixture::TearDown();
  }

  // Files, and folders for names ending in "/", below the base folder.
  void Make(std::initializer_list<const char*> names) {
    for (std::string name : names) {
      if (name.back() == '/') {
        fs::create_directories(m_Base / name);
      } else {
        // The folders above the file are created too, so "one/only.wav" needs no separate entry
        // for "one/".
        fs::create_directories((m_Base / name).parent_path());
        // The content is a single letter whatever the extension, so a .wav made here is not a
        // readable audio file.
        std::ofstream(m_Base / name) << "x";
      }
    }
  }
  Text Base() const { return Str(m_Base.string()); }
  std::string Path(const char* name) const { return (m_Base / name).string(); }
  // The id includes the kind of dialog: "File_Types" is stored as Window_File_Types.winstate.
  fs::path StateFile(const std::string& id) const { return m_Folder / ("Window_" + id + ".winstate"); }
  MXmlItem ReadState(const std::string& id) const {
    MXmlItem item;
    item.Load(Str(StateFile(id).string()));
    return item;
  }
  static std::string Attribute(const MXmlItem& item, const char* name) {
    // The default makes an attribute that is absent distinguishable from one stored as an empty
    // text.
    return Utf8(item.GetAttribute(MStringAndHashT<24>(name), Text("<none>")));
  }
  static std::vector<std::string> Names(MFileListBox& list) {
    std::vector<std::string> names;
    // Takes the real file name with its extension, not m_ShowName, from which the list may have
    // dropped it.
    for (int i = 0; i < list.GetCount(); ++i) names.push_back(Utf8(list.GetFileItem(i)->m_Name));
    return names;
  }
  static void Click(MControl& within, const char* id) {
    auto* button = ModalDriver::Find<MButton>(within, id);
    ASSERT_NE(button, nullptr) << id;
    // The click is queued like a user's; its handlers run when the event queue is next executed.
    // PressNow is the variant for steps that need the effect at once.
    button->Click();
  }
  // A button's click handlers run at once, as the queue would run them: a box they open
  // runs its loop inside the step, and the steps after it answer that box.
  static void PressNow(MControl& within, const char* id) {
    auto* button = ModalDriver::Find<MButton>(within, id);
    ASSERT_NE(button, nullptr) << id;
    MOnClickParams params;
    params.m_Sender = button;
    button->m_OnClick.ExecuteImmediately(params);
  }
  // "Ok" of the file dialog on top, its handlers at once.
  ModalDriver& PressOk() {
    // Returns the driver so that the answers to a following question box can be chained. The
    // button is looked up when the step runs, not when it is queued.
    return m_Driver.Then([](MControl& window) { PressNow(window, "ok"); });
  }

  fs::path m_Base;
};

// ---- File selector -------------------------------------------------------------------------

TEST_F(FileDialogTest, SelectorStepsThroughTheListedFilesAndAnnouncesEachChoice) {
  // Three files lie in the root and one in a subfolder, so the steps below move among indices 0 to
  // 2 and the subfolder later serves as the list with a single entry.
  Make({"a.wav", "b.wav", "c.wav", "one/only.wav"});
  auto* selector = new MFileSelector(m_Owner.get(), Str("Selector"), Base(), nullptr,
                                     62 | MFileSelector::kBrowseButtons);
  selector->Initialize();
  Counter chosen, changed;
  selector->m_OnFileChosen.Add(&chosen, &Counter::On);
  selector->m_OnChange.Add(&changed, &Counter::On);
  // The click runs from the queue and queues the selector's events in turn.
  const auto press = [&](const char* id) {
    Click(*selector, id);
    // One round runs the click, and further rounds run the events that it queued in turn.
    for (int i = 0; i < 3; ++i) MEventProcessor::Global.ExecuteEvents();
  };

  press("Previous");
  // From no selection the index goes to 0, and three times "Next" gives 1, 2 and 2. Staying on the
  // last entry still announces a choice, hence four in total.
  EXPECT_EQ(selector->m_Files->GetSelectedIndex(), 0) << "\"Previous\" without a selection takes the first entry";
  EXPECT_EQ(chosen.count, 1);
  EXPECT_GE(changed.count, 1);
  press("Next");
  press("Next");
  press("Next");
  EXPECT_EQ(Utf8(selector->m_Files->GetSelectedFileName()), "c.wav") << "the last entry stays";
  EXPECT_EQ(chosen.count, 4) << "and is chosen again";

  for (uint64_t seed : {0ull, 12345ull, 0xfedcba987654ull}) {
    // The global generator is seeded and the same step is computed separately, so the expected
    // index is known: bits from 16 upwards, modulo the three files.
    MRandT<MRandBase, unsigned int>::Global.Seed(seed);
    const uint64_t next = MRandT<MRandBase, unsigned int>::Step(seed);
    press("Random");
    EXPECT_EQ(selector->m_Files->GetSelectedIndex(), static_cast<int>((next >> 16) % 3)) << seed;
  }
  EXPECT_EQ(chosen.count, 7);

  // One entry: the three buttons do nothing.
  selector->SetSubPath(Str("one"), Text());
  // Changing the folder has dropped the selection. The total is taken here because that change may
  // itself have been announced.
  const int before = changed.count;
  for (const char* id : {"Previous", "Next", "Random"}) press(id);
  EXPECT_EQ(selector->m_Files->GetSelectedIndex(), -1);
  EXPECT_EQ(chosen.count, 7);
  EXPECT_EQ(changed.count, before);
}

TEST_F(FileDialogTest, SelectorOptionsRootsAndDroppedFiles) {
  Make({"take.csv", "mix.wav", "sub/deep.csv", "sub/x.csv", "other/y.csv"});
  // An empty root and "/" let the user move the root; a particular folder pins it, even one that
  // could not be created.
  struct { const char* root; bool changeable; } roots[] = {{"", true}, {"/", true}, {"/file-dialog-none", false}};
  for (auto c : roots) {
    // A root that cannot be made is passed over quietly.
    MFileSelector probe(nullptr, Str("Probe"), Str(c.root), nullptr, 0);
    EXPECT_EQ(probe.IsRootChangeable(), c.changeable) << c.root;
  }
  MFileSelector rooted(nullptr, Str("Probe"), Base(), nullptr, 0);
  EXPECT_FALSE(rooted.IsRootChangeable());

  // With a single extension the list shows names without it, "take" for take.csv, and needs no
  // icons. The filter also leaves mix.wav out, hence a count of 1.
  MFileFilter csv(Str("CSV files"), Str("csv"));
  auto* selector = new MFileSelector(m_Owner.get(), Str("Selector"), Base(), &csv, 62);
  selector->Initialize();
  EXPECT_FALSE(selector->m_Files->m_ShowIcons) << "one extension: no icons";
  ASSERT_EQ(selector->m_Files->GetCount(), 1);
  EXPECT_EQ(Utf8(selector->m_Files->GetFileItem(0)->m_ShowName), "take");
  MFileSelector withIcons(nullptr, Str("Probe"), Base(), nullptr, 62);
  EXPECT_TRUE(withIcons.m_Files->m_ShowIcons);
  EXPECT_NE(ModalDriver::Find(withIcons, "rename"), nullptr) << "the list's buttons";
  EXPECT_NE(ModalDriver::Find(withIcons, "create"), nullptr) << "the tree's buttons";
  // The step buttons need kBrowseButtons, which is not part of the options given here.
  EXPECT_EQ(ModalDriver::Find(withIcons, "Next"), nullptr);
  // With the caption option alone the headings appear but the list's file buttons do not.
  MFileSelector captioned(nullptr, Str("Probe"), Base(), nullptr, MFileSelector::kCaptions);
  EXPECT_EQ(Utf8(captioned.m_Tree->GetCaption()), "Directory tree");
  EXPECT_EQ(Utf8(captioned.m_Files->GetCaption()), "Available files");
  EXPECT_EQ(ModalDriver::Find(captioned, "rename"), nullptr);

  MStringList files;
  // The first file decides the folder. The other two lie elsewhere and are ignored, so the
  // multiple selection comes back with the one path below "sub".
  for (const char* name : {"sub/x.csv", "other/y.csv", "take.csv"}) files.Add(Str(Path(name)));
  EXPECT_TRUE(selector->AcceptFiles(files));
  EXPECT_EQ(Utf8(selector->GetSubPath()), "sub");
  EXPECT_EQ(Utf8(selector->m_Files->GetSelectedFileName()), "x.csv");
  MStringList paths;
  selector->GetFilePathMultiSelect(paths);
  ASSERT_EQ(paths.GetCount(), 1);
  EXPECT_EQ(Utf8(paths[0]), Path("sub/x.csv"));

  MStringList none;
  EXPECT_FALSE(selector->AcceptFiles(none));
  selector->SetEnabled(0);
  MStringList later;
  later.Add(Str(Path("take.csv")));
  EXPECT_FALSE(selector->AcceptFiles(later));
  EXPECT_EQ(Utf8(selector->GetSubPath()), "sub") << "a disabled selector takes no drop";
}

TEST_F(FileDialogTest, SelectorFromTheDefinitionElementAndPicksOfNamesNotListed) {
  MXmlItem definition(Str("controls"));
  // The element is created with the definition as its parent, which is why the pointer is not
  // kept.
  new MXmlItem(Str("fileselector"), &definition);
  const int before = m_Owner->GetChildCount();
  MControlXmlLoader::Global().CreateChildren(*m_Owner, definition, 0);
  ASSERT_EQ(m_Owner->GetChildCount(), before + 1);
  // New children are appended, so the control made by the loader sits at the former count.
  auto* made = dynamic_cast<MFileSelector*>(m_Owner->GetChild(before));
  ASSERT_NE(made, nullptr);
  // An element without attributes gets the file system root, options 62 and no filter.
  EXPECT_EQ(Utf8(made->GetRootPath()), "/");
  EXPECT_EQ(made->GetOptions(), 62);
  EXPECT_EQ(made->GetFilter(), nullptr);
  EXPECT_TRUE(made->IsRootChangeable());

  Make({"sub/a.wav", "sub/b.wav"});
  auto* selector = new MFileSelector(m_Owner.get(), Str("Selector"), Base(), nullptr, 62);
  selector->SetSubPath(Str("sub"), Str("b.wav"));
  EXPECT_EQ(Utf8(selector->m_Files->GetSelectedFileName()), "b.wav");
  // The folder name is matched without regard to case: "SUB" still lists the files of "sub".
  selector->SetSubPath(Str("SUB"), Str("missing.wav"));
  EXPECT_EQ(Names(*selector->m_Files), (std::vector<std::string>{"a.wav", "b.wav"}));
  EXPECT_EQ(Utf8(selector->m_Files->GetSelectedFileName()), "b.wav") << "a name not listed keeps the selection";
}

// ---- File dialog: confirming ---------------------------------------------------------------

TEST_F(FileDialogTest, SavingOverAnExistingFileAsksFirstAndNoKeepsTheDialogAsItWas) {
  Make({"take.csv"});
  MFileFilter csv(Str("CSV files"), Str("csv"));
  // The third argument is 1 for saving and 0 for opening. Only in saving is a name typed and an
  // existing file asked about.
  MFileDialog dialog(*m_Owner, Str("ImportCSV"), 1, Str("Export a CSV file"), csv, Base(), MSet<short>({1, 2, 3, 4, 5}));
  std::vector<std::string> questions;
  const auto record = [&questions](MControl& box) { questions.push_back(MessageText(box)); };
  // An empty name is no file, although the extension would make one of it.
  PressOk().Then(record).Click("Button0");
  // The filter has one extension, so "take" is completed to take.csv, which exists. The question
  // is therefore about the completed name and not the typed one.
  m_Driver.Then([&](MControl&) { dialog.m_FileNameEdit->SetText(Str("take")); });
  PressOk()
      .Then(record)
      .Enter()  // "No" is the default answer
      .Then([&](MControl& window) {
        EXPECT_EQ(&window, &dialog) << "the dialog stays open";
        EXPECT_EQ(Utf8(dialog.m_FileNameEdit->GetText()), "take");
      });
  PressOk().Then(record).ClickText("Yes");
  // The steps queued above run inside this call: the refused empty name, the question answered
  // with "No", then the question answered with "Yes".
  EXPECT_EQ(dialog.DoModal(), MModalValue::Ok);
  // The two bars come from an empty paragraph between the sentence and the path.
  const std::string question = "Are you sure you want to rewrite the file?||" + Path("take.csv");
  EXPECT_EQ(questions, (std::vector<std::string>{"You have to select a file.", question, question}));
  EXPECT_EQ(Utf8(dialog.GetFullPath()), Path("take.csv"));

  // A double click on the existing file asks the same.
  MFileDialog again(*m_Owner, Str("ImportCSV"), 1, Str("Export a CSV file"), csv, Base(), MSet<short>({1, 2, 3, 4, 5}));
  questions.clear();
  m_Driver
      .Then([&](MControl&) {
        // The file is selected first, since the double-click handler works on the list's
        // selection.
        again.GetSelector().m_Files->SelectName(Str("take.csv"));
        MOnNotifyParams params;
        again.OnFileDblClick(params);
      })
      .Then(record)
      .ClickText("Yes");
  EXPECT_EQ(again.DoModal(), MModalValue::Ok);
  EXPECT_EQ(questions, (std::vector<std::string>{question}));
  EXPECT_EQ(Utf8(again.GetFileName()), "take.csv");
}

TEST_F(FileDialogTest, CancellingEndsWithCancelWithoutAQuestionAndKeepsTheStoredState) {
  Make({"take.csv"});
  MFileFilter csv(Str("CSV files"), Str("csv"));
  struct Case {
    const char* how;
    // A plain function pointer is enough because the lambdas capture nothing and receive the
    // driver as an argument.
    void (*step)(ModalDriver&);
  } cases[] = {
      {"Cancel", [](ModalDriver& driver) { driver.Click("cancel"); }},
      {"Escape", [](ModalDriver& driver) { driver.Escape(); }},
      {"close box", [](ModalDriver& driver) { driver.Close(); }},
  };
  for (const Case& c : cases) {
    MFileDialog dialog(*m_Owner, Str("ImportCSV"), 1, Str("Export"), csv, Base(), MSet<short>({1, 2, 3, 4, 5}));
    // The name is that of an existing file. If cancelling took the confirming path, the rewrite
    // question would open and no step would answer it.
    m_Driver.Then([&](MControl&) { dialog.m_FileNameEdit->SetText(Str("take")); });
    c.step(m_Driver);
    EXPECT_EQ(dialog.DoModal(), MModalValue::Cancel) << c.how;
    EXPECT_FALSE(fs::exists(StateFile("File_ImportCSV"))) << c.how << ": a cancelled dialog stores nothing";
  }
}

TEST_F(FileDialogTest, NamesUnderSeveralExtensionsStayAsTypedAndFoldersAreRefused) {
  Make({"sub/", "a.txt"});
  // With two extensions it is not clear which one to add, so a typed name is taken as it is, even
  // "notes.log", which matches neither.
  MFileFilter text(Str("Text files"), Str("txt;csv"));
  MFileDialog dialog(*m_Owner, Str("Types"), 1, Str("Save"), text, Base(), MSet<short>({1, 2, 3, 4, 5}));
  std::string refusal;
  // "sub" exists but is a folder, so it is refused with the same message as an empty name.
  m_Driver.Then([&](MControl&) { dialog.m_FileNameEdit->SetText(Str("sub")); });
  PressOk()
      .Then([&](MControl& box) { refusal = MessageText(box); })
      .Click("Button0")
      .Then([&](MControl& window) {
        EXPECT_EQ(&window, &dialog) << "the dialog stays open";
        dialog.m_FileNameEdit->SetText(Str("notes.log"));
      })
      .Click("ok");
  EXPECT_EQ(dialog.DoModal(), MModalValue::Ok);
  EXPECT_EQ(refusal, "You have to select a file.");
  EXPECT_EQ(Utf8(dialog.GetFileName()), "notes.log");

  // Open mode with nothing selected is refused the same way.
  MFileDialog open(*m_Owner, Str("Types"), 0, Str("Open"), text, Base(), MSet<short>({1, 2, 3, 4, 5}));
  refusal.clear();
  PressOk().Then([&](MControl& box) { refusal = MessageText(box); }).Click("Button0").Click("cancel");
  EXPECT_EQ(open.DoModal(), MModalValue::Cancel);
  EXPECT_EQ(refusal, "You have to select a file.");
}

namespace launches {
std::vector<std::string> seen;
// Replaces the real launch: it notes the arguments in one line and reports success through both
// the status and the return value, without starting a program. The status pointer may be null, and
// the argument list ends with a null pointer.
int Record(const PlatformLaunchRequest& request, int* status) {
  if (status) *status = 0;
  std::string line;
  for (const char* const* argument = request.arguments; *argument; ++argument) line += std::string(*argument) + " ";
  seen.push_back(line);
  return 0;
}
}  // namespace launches

TEST_F(FileDialogTest, ThePathRowJumpsToTypedFoldersAndLocateShowsTheCurrentOne) {
  Make({"sub/deep/", "other/"});
  MFileFilter csv(Str("CSV files"), Str("csv"));
  MFileDialog dialog(*m_Owner, Str("Types"), 0, Str("Open"), csv, Base(), MSet<short>({1, 2, 3, 4, 5}));
  MOnNotifyParams params;
  // The doubled and the trailing slash are removed, and the edit shows the cleaned form
  // afterwards.
  dialog.m_PathEdit->SetText(Str("sub//deep/"));
  dialog.OnChangeDir(params);
  EXPECT_EQ(Utf8(dialog.GetSubPath()), "sub/deep");
  EXPECT_EQ(Utf8(dialog.m_PathEdit->GetText()), "sub/deep");
  dialog.m_PathEdit->SetText(Str("missing"));
  dialog.OnChangeDir(params);
  EXPECT_EQ(Utf8(dialog.GetSubPath()), "sub/deep") << "a folder that is not there changes nothing";

  launches::seen.clear();
  // The former hook is kept and put back right after the call, before the results are checked.
  PlatformLaunchHook previous = PlatformSetLaunchHook(&launches::Record);
  dialog.OnShowInExplorer(params);
  PlatformSetLaunchHook(previous);
  ASSERT_EQ(launches::seen.size(), 1u);
  EXPECT_NE(launches::seen[0].find(Path("sub/deep")), std::string::npos) << launches::seen[0];

  // With the list alone there is no path row to use and no Locate button.
  MFileDialog listOnly(*m_Owner, Str("Types"), 0, Str("Open"), csv, Base(), MSet<short>({1, 2, 3, 4, 5, 6}));
  // The 6 in the set is what differs from the dialogs above. The path edit still exists and is
  // merely hidden, so it may be used through its pointer, while the splitter is not created at
  // all.
  EXPECT_FALSE(listOnly.m_PathEdit->IsVisible());
  EXPECT_EQ(listOnly.GetSelector().m_Splitter, nullptr);
}

// ---- File dialog: filter -------------------------------------------------------------------

TEST_F(FileDialogTest, SeveralFileTypesGetAFilterButtonWhoseMenuListsThemAll) {
  Make({"take.csv", "notes.txt", "raw.dat"});
  MFileFilter three;
  three.Add(Str("CSV files"), Str("csv;txt"));
  three.Add(Str("Data files"), Str("dat"));
  // A type without extensions admits every file, and its label has no extension list in brackets.
  three.Add(Str("All files"), Text());
  MFileDialog dialog(*m_Owner, Str("Types"), 0, Str("Open"), three, Base(), MSet<short>({1, 2, 3, 4, 5}));
  ASSERT_NE(dialog.m_FilterButton, nullptr);
  EXPECT_EQ(Utf8(dialog.m_FilterButton->m_Content.GetText()), "CSV files (csv;txt)");
  EXPECT_EQ(Names(*dialog.GetSelector().m_Files), (std::vector<std::string>{"notes.txt", "take.csv"}));
  dialog.GetSelector().m_Files->SelectName(Str("take.csv"));

  // With the hook in place, OnFilterButton returns with the prepared answer instead of waiting in
  // a menu.
  MMenu::RunHook previous = MMenu::SetRunHook(&MenuUser::Choose);
  MOnNotifyParams params;
  // The answer is a row index. Rows follow the order in which the types were added, so 2 is "All
  // files" and 1 the data files.
  MenuUser::answer = 2;
  dialog.OnFilterButton(params);
  EXPECT_EQ(MenuUser::name, "FilterMenu");
  EXPECT_EQ(MenuUser::rows, (std::vector<std::string>{"CSV files (csv;txt)", "Data files (dat)", "All files"}));
  EXPECT_EQ(Utf8(dialog.m_FilterButton->m_Content.GetText()), "All files");
  EXPECT_EQ(Names(*dialog.GetSelector().m_Files), (std::vector<std::string>{"notes.txt", "raw.dat", "take.csv"}));
  EXPECT_EQ(Utf8(dialog.GetFileName()), "take.csv") << "the new type admits the selected file";
  MenuUser::answer = 1;
  dialog.OnFilterButton(params);
  // The selected take.csv is not admitted by this type, so it leaves the list and the file name
  // becomes empty.
  EXPECT_EQ(Names(*dialog.GetSelector().m_Files), (std::vector<std::string>{"raw.dat"}));
  EXPECT_EQ(Utf8(dialog.GetFileName()), "");
  MenuUser::answer = -1;
  dialog.OnFilterButton(params);
  EXPECT_EQ(dialog.GetFilterIndex(), 1) << "nothing chosen changes nothing";
  MMenu::SetRunHook(previous);

  // With one type there is nothing to choose, so the button is not created and its pointer stays
  // null.
  MFileFilter one(Str("CSV files"), Str("csv"));
  MFileDialog single(*m_Owner, Str("Types"), 0, Str("Open"), one, Base(), MSet<short>({1, 2, 3, 4, 5}));
  EXPECT_EQ(single.m_FilterButton, nullptr);
  EXPECT_EQ(ModalDriver::Find(single, "filter"), nullptr);
}

// ---- File dialog: state --------------------------------------------------------------------

TEST_F(FileDialogTest, AConfirmedDialogStoresFolderNameAndFilterForTheNextOneOfItsId) {
  Make({"sub/take.csv", "sub/raw.dat", "other/"});
  MFileFilter two;
  two.Add(Str("CSV files"), Str("csv"));
  two.Add(Str("Data files"), Str("dat"));
  {
    MFileDialog dialog(*m_Owner, Str("Types"), 1, Str("Save"), two, Base(), MSet<short>({1, 2, 3, 4, 5}));
    m_Driver
        .Then([&](MControl&) {
          // Assigning the index changes nothing by itself; SetupFilter applies it. The new type
          // must be in force before the name is confirmed, since its extension completes "new" to
          // new.dat.
          dialog.m_FilterIndex = 1;
          dialog.SetupFilter();
          dialog.SetSubPath(Str("sub"), 0);
          dialog.m_FileNameEdit->SetText(Str("new"));
        })
        .Click("ok");
    EXPECT_EQ(dialog.DoModal(), MModalValue::Ok);
    EXPECT_EQ(Utf8(dialog.GetFullPath()), Path("sub/new.dat"));
  }
  MXmlItem state = ReadState("File_Types");
  EXPECT_EQ(Attribute(state, "Path"), "sub");
  // The file stores the full name. The next dialog shows "new" in its edit because the extension
  // follows from the restored filter.
  EXPECT_EQ(Attribute(state, "FileName"), "new.dat");
  EXPECT_EQ(Attribute(state, "filterindex"), "1");
  EXPECT_EQ(Attribute(state, "RootPath"), "<none>") << "a fixed root is not stored";
  EXPECT_NE(state.GetExistingSubItem(Str("Selector")), nullptr);
  EXPECT_NE(state.GetExistingSubItem(Str("Custom")), nullptr);

  {
    MFileDialog next(*m_Owner, Str("Types"), 1, Str("Save"), two, Base(), MSet<short>({1, 2, 3, 4, 5}));
    m_Driver
        .Then([&](MControl&) {
          EXPECT_EQ(Utf8(next.GetSubPath()), "sub");
          EXPECT_EQ(Utf8(next.m_PathEdit->GetText()), "sub");
          EXPECT_EQ(next.GetFilterIndex(), 1);
          EXPECT_EQ(Utf8(next.m_FileNameEdit->GetText()), "new");
          // Moves to another folder before cancelling, so a dialog that stored its state anyway
          // would leave "other" in the file.
          next.SetSubPath(Str("other"), 0);
        })
        .Click("cancel");
    EXPECT_EQ(next.DoModal(), MModalValue::Cancel);
  }
  EXPECT_EQ(Attribute(ReadState("File_Types"), "Path"), "sub") << "a cancelled dialog leaves the state as it was";

  // A stored index that the caller's filter no longer has is ignored.
  state.SetAttribute(MStringAndHashT<24>("filterindex"), MVariant(Text("7")));
  state.SaveMBX(Str(StateFile("File_Types").string()), 1);
  MFileDialog narrowed(*m_Owner, Str("Types"), 1, Str("Save"), two, Base(), MSet<short>({1, 2, 3, 4, 5}));
  m_Driver
      .Then([&](MControl&) {
        EXPECT_EQ(narrowed.GetFilterIndex(), 0);
        EXPECT_EQ(Utf8(narrowed.m_FilterButton->m_Content.GetText()), "CSV files (csv)");
      })
      .Click("cancel");
  narrowed.DoModal();
}

TEST_F(FileDialogTest, AMovedFileSystemRootIsStoredAndComesBack) {
  Make({"sub/take.csv"});
  MFileFilter csv(Str("CSV files"), Str("csv"));
  const std::string home = std::getenv("HOME");
  {
    // Opened at "/", the root may be moved, and in that case it becomes part of the stored state.
    MFileDialog dialog(*m_Owner, Str("Root"), 0, Str("Open"), csv, Str("/"), MSet<short>({1, 2, 3, 4, 5}));
    m_Driver
        .Then([&](MControl&) {
          PressNow(dialog, "Home");
          // The button's handler has run at once, but what it queued is still waiting; the root is
          // checked after that has run too.
          MEventProcessor::Global.ExecuteEvents();
          ASSERT_EQ(Utf8(dialog.GetSelector().GetRootPath()), home);
          // The path is relative to the root just chosen, so it begins with the test folder's name
          // below HOME.
          dialog.SetSubPath(Str("file-dialog/sub"), 0);
          dialog.SetFileName(Str("take.csv"), 0);
        })
        .Click("ok");
    EXPECT_EQ(dialog.DoModal(), MModalValue::Ok);
    EXPECT_EQ(Utf8(dialog.GetFullPath()), Path("sub/take.csv"));
  }
  EXPECT_EQ(Attribute(ReadState("File_Root"), "RootPath"), home);
  EXPECT_EQ(Attribute(ReadState("File_Root"), "Path"), "file-dialog/sub");
  EXPECT_EQ(Attribute(ReadState("File_Root"), "FileName"), "take.csv");
  MFileDialog next(*m_Owner, Str("Root"), 0, Str("Open"), csv, Str("/"), MSet<short>({1, 2, 3, 4, 5}));
  m_Driver
      .Then([&](MControl&) {
        // The caller passes "/" again, yet the stored root takes precedence, and folder and file
        // are resolved against it.
        EXPECT_EQ(Utf8(next.GetSelector().GetRootPath()), home);
        EXPECT_EQ(Utf8(next.GetFullPath()), Path("sub/take.csv"));
      })
      .Click("cancel");
  next.DoModal();
}

// ---- Loading an audio file -----------------------------------------------------------------

TEST_F(FileDialogTest, BrowsingForAnAudioFileLoadsItOrShowsWhyNot) {
  Make({"broken.wav"});
  {
    // The inner block closes the stream, so the file is complete on disk before a dialog loads it.
    std::ofstream out(m_Base / "good.wav", std::ios::binary);
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size counts what follows it: 36 bytes of headers and 8 bytes of samples. The format
    // is PCM, mono, 8000 Hz, 16 bits, which gives 8000 * 2 = 16000 bytes per second and 2 bytes
    // per frame.
    out.write("RIFF", 4), u32(36 + 8), out.write("WAVE", 4);
    out.write("fmt ", 4), u32(16), u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
    // Eight bytes are four samples of two bytes, which is the length expected of the buffer below.
    out.write("data", 4), u32(8);
    for (int i = 0; i < 4; ++i) u16(1000);
  }
  const auto choose = [this](const char* name) {
    // The name is turned into a text and captured by value, because the step runs long after this
    // lambda has returned.
    Text file = Str(name);
    m_Driver
        .Then([file](MControl& window) {
          auto* dialog = dynamic_cast<MFileDialog*>(&window);
          ASSERT_NE(dialog, nullptr);
          EXPECT_EQ(Utf8(dialog->GetCaption()), "Load audio file");
          EXPECT_EQ(Utf8(dialog->GetID()), "File_LoadAudio");
          dialog->SetFileName(file, 0);
        });
    PressOk();
  };
  MAudioBuffer buffer;
  std::string error;
  // The steps must be queued in the order in which the windows appear: first the file dialog, then
  // the error box, whose message is read before its button closes it.
  choose("broken.wav");
  m_Driver.Then([&](MControl& box) { error = MessageText(box); }).Click("Button0");
  EXPECT_FALSE(MFileDialog::BrowseForAudioFile(*m_Owner, buffer, Text(), Text(), nullptr, Base()));
  EXPECT_EQ(error, "Error loading file \"" + Path("broken.wav") + "\".");

  Text path;
  choose("good.wav");
  EXPECT_TRUE(MFileDialog::BrowseForAudioFile(*m_Owner, buffer, Text(), Text(), &path, Base()));
  EXPECT_EQ(buffer.GetLength(), 4);
  EXPECT_EQ(Utf8(buffer.m_FilePath), Path("good.wav"));
  EXPECT_EQ(Utf8(path), Path("good.wav"));
  // This id is not among those that SetUp clears, so the test removes the stored state itself.
  fs::remove(StateFile("File_LoadAudio"));
}

// ---- Directory dialog and directory edit ---------------------------------------------------

TEST_F(FileDialogTest, ADirectoryDialogStartsWhereTheLastOneOfItsIdEnded) {
  Make({"a/b/", "c/"});
  {
    MDirectoryDialog dialog(*m_Owner, Str("ImportAllFiles"), Str("Import"), Base(), 1);
    m_Driver.Then([&](MControl&) { dialog.m_Tree->SetSelectedSubPath(Str("a/b"), 0); }).ClickText("Ok");
    EXPECT_EQ(dialog.DoModal(), MModalValue::Ok);
    EXPECT_EQ(Utf8(dialog.GetChosenPath()), Path("a/b"));
  }
  MXmlItem state = ReadState("Directory_ImportAllFiles");
  // The directory dialog stores both entries as absolute paths, unlike the file dialog, whose path
  // is relative to its root.
  EXPECT_EQ(Attribute(state, "Root"), m_Base.string());
  EXPECT_EQ(Attribute(state, "Path"), Path("a/b"));
  // The caller asks for "c", but the stored state of this id wins, for the root as well as for the
  // chosen folder.
  MDirectoryDialog next(*m_Owner, Str("ImportAllFiles"), Str("Import"), Str(Path("c")), 1);
  m_Driver
      .Then([&](MControl&) {
        EXPECT_EQ(Utf8(next.m_Tree->GetRootPath()), m_Base.string());
        EXPECT_EQ(Utf8(next.GetChosenPath()), Path("a/b"));
      })
      .ClickText("Cancel");
  EXPECT_EQ(next.DoModal(), MModalValue::Cancel);
}

TEST_F(FileDialogTest, ADirectoryEditOpensAtItsFolderAndTakesTheChosenOneRelativeToItsRoot) {
  Make({"a/b/", "c/"});
  // A stored state that names another folder must not win over the field.
  {
    // The dialog uses the same id, "Dir", as the edit created below, so its confirmed choice "c"
    // is what the edit's dialog finds stored.
    MDirectoryDialog earlier(*m_Owner, Str("Dir"), Str("Select path"), Base(), 1);
    m_Driver.Then([&](MControl&) { earlier.m_Tree->SetSelectedSubPath(Str("c"), 0); }).ClickText("Ok");
    earlier.DoModal();
  }
  auto* edit = new MDirectoryEdit(m_Owner.get(), Str("Dir"), Base());
  Counter changed;
  edit->m_OnChange.Add(&changed, &Counter::On);
  // Setting the text in code is not announced: the count is still 1 after the first choice further
  // down.
  edit->SetText(Str("a"));
  MOnNotifyParams params;

  m_Driver
      .Then([&](MControl& window) {
        auto* dialog = dynamic_cast<MDirectoryDialog*>(&window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Utf8(dialog->GetCaption()), "Select path");
        EXPECT_EQ(Utf8(dialog->GetChosenPath()), Path("a"));
        dialog->m_Tree->SetSelectedSubPath(Str("a/b"), 0);
      })
      .ClickText("Ok");
  // The call returns after the dialog has closed, so its steps have to be queued beforehand. The
  // change notification is queued and needs the run that follows.
  edit->OnSelectClick(params);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(Utf8(edit->GetText()), "a/b");
  EXPECT_EQ(changed.count, 1);

  m_Driver
      .Then([&](MControl& window) {
        auto* dialog = dynamic_cast<MDirectoryDialog*>(&window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Utf8(dialog->GetChosenPath()), Path("a/b"));
        dialog->m_Tree->SetSelectedSubPath(Str("c"), 0);
      })
      .ClickText("Cancel");
  edit->OnSelectClick(params);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(Utf8(edit->GetText()), "a/b") << "Cancel changes nothing";
  EXPECT_EQ(changed.count, 1);

  // The root itself is written as the empty relative path.
  m_Driver.Then([&](MControl& window) { dynamic_cast<MDirectoryDialog&>(window).m_Tree->m_SelectedItem = nullptr; })
      .ClickText("Ok");
  edit->OnSelectClick(params);
  MEventProcessor::Global.ExecuteEvents();
  // The selected path is absolute even when the text is empty, as the root is put in front of it.
  EXPECT_EQ(Utf8(edit->GetSelectedPath()), m_Base.string());
  EXPECT_EQ(changed.count, 2);

  MXmlItem item(Str("Dir"));
  // The item holds no attributes, yet loading it still notifies, and the count rises without the
  // queue being run.
  edit->LoadState(item);
  EXPECT_EQ(changed.count, 3) << "a loaded state is announced at once";
}

}  // namespace
