// The file list box on the headless window system: what a listing shows and in which
// order, the rows' icons and heights, the selected file, and deleting and renaming the
// selected file through the framework's dialogs, answered by the modal driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "gui/widgets/MButton.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/widgets/MEdit.h"
#include "gui/lists/MFileListBox.h"
#include "gui/layout/MLayout.h"
#include "gui/layout/MPanel.h"
#include "gui/core/MSTML.h"
#include "gui/widgets/MStatic.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/StringTestSupport.h"
#include "DialogFixture.h"

namespace {

namespace fs = std::filesystem;

// c_str() returns a const pointer, so the const is cast away to fit the string constructor.
MStringT<60> Str(const std::string& text) { return MStringT<60>(const_cast<char*>(text.c_str())); }

// The words of a styled text, paragraphs joined by "|".
void CollectText(const MSTMLItem& item, std::string& text) {
  // The bar is added only once text has been collected: an empty paragraph at the start leaves no
  // trace, while one between two filled paragraphs gives "first||second".
  if (auto* paragraph = dynamic_cast<const MSTMLParagraph*>(&item)) {
    if (!text.empty()) text += "|";
    for (int i = 0; i < paragraph->m_Runs.GetCount(); ++i) text += Utf8(paragraph->m_Runs[i]->m_Text);
  } else if (auto* container = dynamic_cast<const MSTMLContainer*>(&item)) {
    // The recursion hands the same string down, so paragraphs in nested containers are joined in
    // document order. Items that are neither paragraph nor container add nothing.
    for (int i = 0; i < container->m_Items.GetCount(); ++i) CollectText(*container->m_Items[i], text);
  }
}

// The text of the question on top.
std::string QuestionText(MControl& window) {
  auto* message = ModalDriver::Find<MStatic>(window, "Info");
  // A message without styled text gives a marker instead of a null access, so the caller's
  // comparison fails with a readable value.
  if (!message || !message->m_Content.GetData() || !message->m_Content.GetData()->m_STML) return "<no styled text>";
  std::string text;
  CollectText(*message->m_Content.GetData()->m_STML, text);
  return text;
}

// Gives each test an empty folder on disk, list boxes made under m_Owner, and helpers that queue
// dialog answers. Answers must be queued before the call that opens the dialog, because
// OnFileDelete and OnFileRename return only after their dialogs have been answered.
class FileListBoxTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    // The event queue is global, so events still waiting from earlier work run here and not in the
    // middle of the new test.
    MEventProcessor::Global.ExecuteEvents();
    // HOME must be set, because a path cannot be built from a null pointer. Whatever lies in this
    // subfolder is deleted by the next statement.
    m_Folder = fs::path(std::getenv("HOME")) / "file-list";
    fs::remove_all(m_Folder);
    fs::create_directories(m_Folder);
  }
  void TearDown() override {
    // Waiting events run before the base class tears down, while the fixture they may refer to
    // still exists.
    MEventProcessor::Global.ExecuteEvents();
    DialogFixture::TearDown();
  }

  // Files, and folders for names ending in "/", inside the test folder.
  void Make(std::initializer_list<const char*> names) {
    // Names are handled in the order given and must not be empty. A folder has to come before the
    // files in it, as in "Sub/", "Sub/deep.wav", because opening a file for writing does not
    // create its folder.
    for (std::string name : names) {
      if (name.back() == '/') fs::create_directories(m_Folder / name);
      else std::ofstream(m_Folder / name) << "x";
    }
  }
  // The list is allocated under m_Owner. Tests that build one list per case delete it at the end
  // of each pass, so the next pass starts without it.
  MFileListBox& List(char listFolders = 0, char showIcons = 0) {
    return *new MFileListBox(*m_Owner, MStringT<60>("Files"), listFolders, showIcons);
  }
  MStringT<60> Folder() const { return Str(m_Folder.string()); }
  // Reads the displayed names, which can differ from the names on disk: under a single-extension
  // filter "a 2.wav" is shown as "a 2".
  static std::vector<std::string> Shown(MFileListBox& list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list.GetCount(); ++i) rows.push_back(Utf8(list.GetFileItem(i)->m_ShowName));
    return rows;
  }
  // The text of the error box on top.
  static std::string ErrorText(MControl& window) {
    // The error box uses the same control ID as the question, but its message is read as plain
    // text and not through the styled paragraphs.
    auto* message = ModalDriver::Find<MStatic>(window, "Info");
    return message ? Utf8(message->m_Content.GetText()) : std::string("<no message>");
  }
  // Answers the rename dialog with text (Ok), checking its prompt and first text.
  void AnswerRename(const char* prompt, const char* initial, const char* text) {
    // The step below runs later, when the dialog opens and this function has already returned, so
    // it captures copies and not the caller's pointers.
    std::string wantedPrompt(prompt), wantedInitial(initial);
    MStringT<60> typed = Str(text);
    // Both steps act on the same dialog in the order queued, so the text is in the field before Ok
    // is clicked. The failing ASSERT_NE would leave only the lambda, not the test.
    m_Driver
        .Then([wantedPrompt, wantedInitial, typed](MControl& window) {
          EXPECT_EQ(Utf8(window.GetCaption()), wantedPrompt);
          auto* field = ModalDriver::Find<MEdit>(window, "Editor");
          ASSERT_NE(field, nullptr);
          EXPECT_EQ(Utf8(field->GetText()), wantedInitial);
          field->SetText(typed);
        })
        .Click("Ok");
  }
  // Closes the error box on top after recording its text.
  void CloseError(std::string& text) {
    // The string is captured by reference and must live until the box has been answered. If no
    // error box opens it stays empty, which the callers' comparisons then report.
    m_Driver.Then([&text](MControl& window) { text = ErrorText(window); }).Click("Button0");
  }

  fs::path m_Folder;
};

TEST_F(FileListBoxTest, ListsFilesBeforeFoldersInNaturalOrderThroughTheFilter) {
  struct Case {
    const char* what;
    std::initializer_list<const char*> entries;
    const char* extensions;  // null: no filter
    char listFolders;
    std::vector<std::string> shown;
  } cases[] = {
      {"two extensions: shown with them; hidden files kept, hidden folders skipped",
       {"a.wav", "b.aif", ".h.wav", "notes.txt", "Beta/", ".cache/"}, "wav;aif", 1,
       {".h.wav", "a.wav", "b.aif", "Beta"}},
      {"one extension: shown without it, numbers by value",
       {"b.wav", "a 10.wav", "a 2.wav", "Alpha/", "x.aif"}, "wav", 1, {"a 2", "a 10", "b", "Alpha"}},
      {"numbers inside a name by value too",
       {"b.wav", "a10.wav", "a2.wav", "Alpha/", "Take10/", "take9/"}, "wav", 1,
       {"a2", "a10", "b", "Alpha", "take9", "Take10"}},
      {"no folders asked for", {"b.wav", "a.wav", "Sub/"}, "wav", 0, {"a", "b"}},
      {"no filter: every file with its extension", {"n.txt", "m.wav", "Sub/"}, nullptr, 0, {"m.wav", "n.txt"}},
  };
  // The folder is rebuilt for each case so that entries of the previous one cannot appear in its
  // listing.
  for (const Case& c : cases) {
    fs::remove_all(m_Folder);
    fs::create_directories(m_Folder);
    Make(c.entries);
    // The filter is declared outside the list's construction and outlives it, since the list is
    // deleted at the end of the pass. Without extensions it is built but not passed on.
    MFileFilter filter(MStringT<60>(c.extensions ? c.extensions : ""));
    MFileListBox& list = List(c.listFolders);
    list.SetPath(Folder(), c.extensions ? &filter : nullptr);
    // Digits compare by value, so "a 2" precedes "a 10" although '1' sorts before '2'. Case is
    // ignored too: "take9" precedes "Take10", where a plain comparison would put the capital T
    // first.
    EXPECT_EQ(Shown(list), c.shown) << c.what;
    // m_Name keeps the real name with its extension even when the row shows it without, so it can
    // be joined to the folder and checked against the disk.
    for (int i = 0; i < list.GetCount(); ++i)
      EXPECT_EQ(list.GetFileItem(i)->IsFolder(), fs::is_directory(m_Folder / Utf8(list.GetFileItem(i)->m_Name)))
          << c.what << ": " << Utf8(list.GetFileItem(i)->m_Name);
    EXPECT_EQ(list.GetSelectedIndex(), -1) << c.what << ": a fresh listing selects nothing";
    delete &list;
  }
}

TEST_F(FileListBoxTest, AnotherListingReplacesTheRowsAndAMissingFolderListsNothing) {
  Make({"a.wav", "Sub/", "Sub/deep.wav"});
  MFileListBox& list = List(1);
  list.SetPath(Folder(), nullptr);
  ASSERT_EQ(Shown(list), (std::vector<std::string>{"a.wav", "Sub"}));
  // A row is selected first, so that the -1 below shows that a new listing clears the selection.
  list.SelectName(MStringT<60>("a.wav"));
  list.SetPath(Str((m_Folder / "Sub").string()), nullptr);
  EXPECT_EQ(Shown(list), (std::vector<std::string>{"deep.wav"}));
  EXPECT_EQ(list.GetSelectedIndex(), -1);
  // Neither path is a folder: one does not exist and the other is an ordinary file. Both must
  // empty the rows left by the listing before.
  for (const fs::path& path : {m_Folder / "missing", m_Folder / "a.wav"}) {
    list.SetPath(Str(path.string()), nullptr);
    EXPECT_TRUE(Shown(list).empty()) << path;
    EXPECT_EQ(Utf8(list.GetSelectedFilePath()), "") << path;
  }
}

TEST_F(FileListBoxTest, RowsWithIconsAreAtLeastEighteenPixelsHigh) {
  Make({"a.wav", "Sub/"});
  // The minimum applies only with icons: 17 is raised to 18 and 20 stays 20, but without icons 17
  // stays 17.
  struct Case {
    char icons;
    int definitionHeight;  // 0: none in the definition
    int rowHeight;
  } cases[] = {{1, 0, 18}, {1, 17, 18}, {1, 20, 20}, {0, 17, 17}, {0, 0, 16}};  // 16: the text row's own
  for (const Case& c : cases) {
    MFileListBox& list = List(1, c.icons);
    // With 0 no definition is loaded at all, so these cases show the default height and not the
    // effect of an explicit zero.
    if (c.definitionHeight) {
      MXmlItem definition(MStringT<60>("filelistbox"));
      definition.SetAttribute(MStringAndHashT<24>{MStringT<60>("itemheight")}, MVariant(int32_t(c.definitionHeight)));
      list.LoadDefinition(definition);
    }
    // Files come before folders, so row 0 is a.wav and row 1 is Sub in the checks below.
    list.SetPath(Folder(), nullptr);
    EXPECT_EQ(list.m_ItemHeight, c.rowHeight) << int(c.icons) << " " << c.definitionHeight;
    // Folders get their icon whatever the switch says; files only with it.
    EXPECT_NE(list.GetFileItem(1)->m_Icon, nullptr);
    EXPECT_EQ(list.GetFileItem(0)->m_Icon != nullptr, c.icons != 0);
    delete &list;
  }
}

TEST_F(FileListBoxTest, ARowShowsItsIconOrTheFolderIcon) {
  // Ties the number expected in the folder case below to its entry in the icon table, so a
  // reordered table fails here first.
  EXPECT_STREQ(MStdIcon::Names[42], "directory");
  MFileListBox& list = List();
  // The item only gets a pointer to this bitmap, so it is declared outside the loop and outlives
  // every item.
  MBitmap icon(MVector2DT<int>(16, 16));
  struct Case {
    const char* what;
    uint8_t flags;
    MBitmap* icon;
    bool ownPixels;
    int stdIcon;          // -1: none
    bool bitmap;          // shows a bitmap, aligned left and centred
  } cases[] = {
      {"the file service's icon", 0, &icon, false, -1, true},
      {"the own bitmap with pixels", 0, nullptr, true, -1, true},
      {"a folder without either", MFileListBoxItem::kFolder, nullptr, false, 42, false},
      {"a file without either", 0, nullptr, false, -1, false},
  };
  for (const Case& c : cases) {
    // The item is filled by hand and never added to the list, which serves only as the argument
    // GetContent needs. No folder is read.
    MFileListBoxItem item;
    item.m_ShowName = MStringT<60>("Row");
    item.m_Flags = c.flags;
    item.m_Icon = c.icon;
    // In the other cases the item's own bitmap stays without pixels and so must not be chosen as
    // the image.
    if (c.ownPixels) item.m_OwnBitmap.Create(MVector2DT<int>(8, 8));
    MContent content = item.GetContent(list, MListItemState::Set());
    EXPECT_EQ(Utf8(content.GetText()), "Row") << c.what;
    EXPECT_EQ(content.GetOptions().GetBits(), 0x18) << c.what;
    EXPECT_EQ(content.GetIcon(), c.stdIcon) << c.what;
    const MContentData* data = content.GetData();
    // An image counts as a bitmap only if the content has one and its kind says so. The folder
    // case must fail this test, since it shows a standard icon.
    const bool bitmap = (data->m_ContentFlags & MContentData::kHasImage) && data->m_ImageKind == MContentData::kBitmap;
    EXPECT_EQ(bitmap, c.bitmap) << c.what;
    if (c.bitmap) {
      EXPECT_EQ(data->m_Alignment, 0x01) << c.what;
    }
  }
  EXPECT_EQ(Utf8(MFileListBoxItem().GetItemID()), "");
  delete &list;
}

TEST_F(FileListBoxTest, OnlyAFileRowGivesASelectedFile) {
  Make({"a.wav", "Beta/"});
  MFileListBox& list = List(1);
  list.SetPath(Folder(), nullptr);
  EXPECT_EQ(Utf8(list.GetSelectedFileName()), "") << "nothing selected";
  // The lookup ignores case, so "beta" finds Beta. The row is then selected, yet the file name and
  // path stay empty because it is a folder.
  ASSERT_TRUE(list.SelectName(MStringT<60>("beta")));
  EXPECT_EQ(Utf8(list.GetSelectedFileName()), "");
  EXPECT_EQ(Utf8(list.GetSelectedFilePath()), "");
  ASSERT_TRUE(list.SelectName(MStringT<60>("A.WAV")));
  // The name comes back in the spelling of the row, not in that of the search.
  EXPECT_EQ(Utf8(list.GetSelectedFileName()), "a.wav");
  EXPECT_EQ(Utf8(list.GetSelectedFilePath()), (m_Folder / "a.wav").string());
  // A failed lookup also drops the selection of a.wav made just before.
  EXPECT_FALSE(list.SelectName(MStringT<60>("gone.wav")));
  EXPECT_EQ(list.GetSelectedIndex(), -1);
}

TEST_F(FileListBoxTest, DeleteAsksAndRemovesOnlyOnYes) {
  Make({"a.wav", "b.wav", "Sub/"});
  MFileListBox& list = List(1);
  list.SetPath(Folder(), nullptr);
  list.SelectName(MStringT<60>("a.wav"));

  int asked = 0;
  m_Driver
      .Then([&asked](MControl& window) {
        // The count proves that the dialog opened; otherwise the checks in this lambda would be
        // skipped without a failure.
        ++asked;
        EXPECT_EQ(Utf8(window.GetCaption()), "Question");
        auto* no = ModalDriver::Find<MButton>(window, "Button1");
        ASSERT_NE(no, nullptr);
        EXPECT_TRUE(no->IsDefault());
        // The double bar stands for an empty paragraph between the question and the file name.
        EXPECT_EQ(QuestionText(window), "Are you sure you want to delete the file?||a.wav");
      })
      .Click("Button1");
  list.OnFileDelete();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(fs::exists(m_Folder / "a.wav"));
  EXPECT_EQ(Shown(list), (std::vector<std::string>{"a.wav", "b.wav", "Sub"}));

  // Nothing is selected anew, so this deletion also relies on a.wav staying selected after the
  // refusal.
  m_Driver.Click("Button0");
  list.OnFileDelete();
  EXPECT_FALSE(fs::exists(m_Folder / "a.wav"));
  EXPECT_EQ(Shown(list), (std::vector<std::string>{"b.wav", "Sub"}));

  // The Delete key asks the same question.
  list.SelectName(MStringT<60>("b.wav"));
  m_Driver.Click("Button0");
  EXPECT_TRUE(list.OnDeleteKey());
  EXPECT_FALSE(fs::exists(m_Folder / "b.wav"));
  EXPECT_EQ(Shown(list), (std::vector<std::string>{"Sub"}));
  EXPECT_EQ(m_System.GetModalLoopsCut(), 0);
}

TEST_F(FileListBoxTest, DeletingWithoutAFileEndsInTheFileServicesErrorAndChangesNothing) {
  Make({"a.wav", "Sub/"});
  MFileListBox& list = List(1);
  list.SetPath(Folder(), nullptr);
  // First nothing is selected, then a folder row. Both give an empty selected file name, which is
  // why the error quotes an empty name each time.
  for (const char* selected : {"", "Sub"}) {
    if (*selected) list.SelectName(MStringT<60>(selected));
    std::string error;
    // Two dialogs follow each other: the question, answered with yes, and then the error box. The
    // answers are queued in that order.
    m_Driver.Click("Button0");
    CloseError(error);
    list.OnFileDelete();
    EXPECT_EQ(error, "There is no file \"\".") << selected;
    EXPECT_TRUE(fs::exists(m_Folder / "a.wav"));
    EXPECT_TRUE(fs::is_directory(m_Folder / "Sub"));
    EXPECT_EQ(Shown(list), (std::vector<std::string>{"a.wav", "Sub"})) << selected;
  }
}

TEST_F(FileListBoxTest, ANameWithMarkUpCharactersIsAskedAboutAndDeleted) {
  // Such a name put into the question unescaped would break its mark-up.
  Make({"a<b>&c.wav"});
  MFileListBox& list = List();
  list.SetPath(Folder(), nullptr);
  list.SelectName(MStringT<60>("a<b>&c.wav"));
  std::string question;
  m_Driver.Then([&question](MControl& window) { question = QuestionText(window); }).Click("Button0");
  list.OnFileDelete();
  // The question is read after its mark-up was parsed, so finding the name unchanged shows that
  // its special characters came through as text.
  EXPECT_NE(question.find("a<b>&c.wav"), std::string::npos) << question;
  EXPECT_FALSE(fs::exists(m_Folder / "a<b>&c.wav"));
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(FileListBoxTest, RenameUnderOneExtensionKeepsItAndSelectsTheEntryInItsPlace) {
  Make({"Take 1.wav", "Take 10.wav", "Take 3.wav"});
  MFileFilter wav(MStringT<60>("wav"));
  MFileListBox& list = List();
  list.SetPath(Folder(), &wav);
  ASSERT_EQ(Shown(list), (std::vector<std::string>{"Take 1", "Take 3", "Take 10"}));
  // Selection goes by the full file name, although the row shows only "Take 1".
  list.SelectName(MStringT<60>("Take 1.wav"));

  // The typed text loses its trailing space and gains the extension hidden from the user: "Take 2
  // " becomes "Take 2.wav".
  AnswerRename("Rename file \"Take 1\" to", "Take 1", "Take 2 ");
  MOnNotifyParams params;
  list.OnFileRename(params);
  EXPECT_FALSE(fs::exists(m_Folder / "Take 1.wav"));
  EXPECT_TRUE(fs::exists(m_Folder / "Take 2.wav"));
  EXPECT_EQ(Shown(list), (std::vector<std::string>{"Take 2", "Take 3", "Take 10"}));
  // Take 2 sorts before Take 3 and Take 10, so the renamed entry is again at index 0.
  EXPECT_EQ(list.GetSelectedIndex(), 0);
  EXPECT_EQ(Utf8(list.GetSelectedFileName()), "Take 2.wav");

  // Cancelled: nothing happens.
  m_Driver.Click("Cancel");
  list.OnFileRename(params);
  EXPECT_TRUE(fs::exists(m_Folder / "Take 2.wav"));
  EXPECT_EQ(m_System.GetModalLoopsCut(), 0);
}

TEST_F(FileListBoxTest, RenamingOntoAnExistingNameShowsTheErrorAndKeepsBothFiles) {
  Make({"a.wav", "b.wav"});
  // Replaces the single byte written by Make with five, so the size check below can tell this file
  // from a.wav if the rename had overwritten it.
  std::ofstream(m_Folder / "b.wav") << "other";
  // With two extensions the rows and the dialog show full names, so "b.wav" is typed with its
  // extension and nothing is appended.
  MFileFilter two(MStringT<60>("wav;aif"));
  MFileListBox& list = List();
  list.SetPath(Folder(), &two);
  list.SelectName(MStringT<60>("a.wav"));
  AnswerRename("Rename file \"a.wav\" to", "a.wav", "b.wav");
  std::string error;
  CloseError(error);
  MOnNotifyParams params;
  list.OnFileRename(params);
  const std::string a = (m_Folder / "a.wav").string(), b = (m_Folder / "b.wav").string();
  EXPECT_EQ(error, "Could not rename file \"" + a + "\" to \"" + b + "\".");
  EXPECT_TRUE(fs::exists(a));
  EXPECT_EQ(fs::file_size(b), 5u);
  EXPECT_EQ(Shown(list), (std::vector<std::string>{"a.wav", "b.wav"}));
  EXPECT_EQ(Utf8(list.GetSelectedFileName()), "a.wav");
}

TEST_F(FileListBoxTest, RenameRefusesNamesThatLeaveTheFolder) {
  Make({"a.wav", "Sub/"});
  MFileListBox& list = List();
  list.SetPath(Folder(), nullptr);
  list.SelectName(MStringT<60>("a.wav"));
  // Covers both kinds of separator, an absolute path, the two dot names, and blanks that leave
  // nothing after trimming.
  for (const char* typed : {"../x.wav", "Sub/x.wav", "..\\x.wav", "  ", ".", "..", "/x.wav"}) {
    // The prompt names a.wav on every pass, so a refused name must also leave the selection in
    // place.
    AnswerRename("Rename file \"a.wav\" to", "a.wav", typed);
    std::string error;
    CloseError(error);
    MOnNotifyParams params;
    list.OnFileRename(params);
    EXPECT_EQ(error, "Invalid name.") << typed;
    EXPECT_TRUE(fs::exists(m_Folder / "a.wav")) << typed;
  }
  // Only a.wav and Sub may be in the folder, so the count shows that no refused name created an
  // entry here.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_Folder), fs::directory_iterator()), 2);
  EXPECT_FALSE(fs::exists(m_Folder.parent_path() / "x.wav"));
  EXPECT_EQ(Shown(list), (std::vector<std::string>{"a.wav"}));
}

TEST_F(FileListBoxTest, RenameWithoutAFileTouchesNothing) {
  Make({"a.wav"});
  MFileListBox& list = List();
  list.SetPath(Folder(), nullptr);
  // The dialog opens even without a selection, with an empty name in its prompt and field. The
  // error comes only after Ok.
  AnswerRename("Rename file \"\" to", "", "x.wav");
  std::string error;
  CloseError(error);
  MOnNotifyParams params;
  list.OnFileRename(params);
  EXPECT_EQ(error, "There is no file \"\".");
  EXPECT_TRUE(fs::exists(m_Folder / "a.wav"));
  // With no selected file the source path is empty, and a target built from it could end up in the
  // root folder.
  EXPECT_FALSE(fs::exists(fs::path("/x.wav")));
}

TEST_F(FileListBoxTest, AListingWhileADialogIsOpenLeavesTheRightRows) {
  // The dialogs' loops run queued events, and one of them may list the folder anew.
  Make({"a.wav", "b.wav", "c.wav"});
  MFileListBox& list = List();
  list.SetPath(Folder(), nullptr);
  list.SelectName(MStringT<60>("b.wav"));
  // The listing runs inside OnFileDelete, before yes is clicked. It replaces the rows and clears
  // the selection, so the deletion has to work from the name it had before the dialog opened.
  m_Driver.Then([&](MControl&) { list.SetPath(Folder(), nullptr); }).Click("Button0");
  list.OnFileDelete();
  EXPECT_FALSE(fs::exists(m_Folder / "b.wav"));
  EXPECT_EQ(Shown(list), (std::vector<std::string>{"a.wav", "c.wav"}));

  list.SelectName(MStringT<60>("c.wav"));
  // This step clicks nothing, so the steps queued by AnswerRename act on the same dialog after it.
  // The added 0.wav moves c.wav from row 1 to row 2, and an index remembered from before the
  // dialog would now point at a.wav.
  m_Driver.Then([&](MControl&) {
    std::ofstream(m_Folder / "0.wav") << "x";
    list.SetPath(Folder(), nullptr);
  });
  AnswerRename("Rename file \"c.wav\" to", "c.wav", "d.wav");
  MOnNotifyParams params;
  list.OnFileRename(params);
  EXPECT_TRUE(fs::exists(m_Folder / "d.wav"));
  EXPECT_EQ(Shown(list), (std::vector<std::string>{"0.wav", "a.wav", "d.wav"}));
  EXPECT_EQ(Utf8(list.GetSelectedFileName()), "d.wav");
}

TEST_F(FileListBoxTest, TheButtonsRunRenameAndDelete) {
  Make({"a.wav"});
  // The first pass lets the list create a layout for its buttons; the second supplies one. The
  // second argument of CreateButtons changes along with it, so the expected button type belongs to
  // the pair.
  for (bool ownLayout : {false, true}) {
    auto* panel = new MPanel(*m_Owner, MStringT<60>("Panel"), 0);
    MLayout* layout = ownLayout ? new MLayoutBottom(*panel) : nullptr;
    auto* list = new MFileListBox(*panel, MStringT<60>("Files"), 0, 0);
    // Taken before the buttons are made: a layout added by the list then sits at exactly this
    // index.
    const int layoutsBefore = list->GetLayouts().GetCount();
    list->CreateButtons(layout, ownLayout ? 1 : 0);
    EXPECT_EQ(list->GetLayouts().GetCount(), layoutsBefore + (ownLayout ? 0 : 1));
    MLayout* holder = ownLayout ? layout : list->GetLayouts()[layoutsBefore];
    ASSERT_EQ(holder->GetControlCount(), 2);
    auto* rename = dynamic_cast<MButton*>(holder->GetControl(0));
    auto* remove = dynamic_cast<MButton*>(holder->GetControl(1));
    ASSERT_TRUE(rename && remove);
    EXPECT_EQ(Utf8(rename->GetID()), "rename");
    EXPECT_EQ(Utf8(rename->m_Content.GetText()), "Rename");
    EXPECT_EQ(Utf8(remove->GetID()), "delete");
    EXPECT_EQ(Utf8(remove->m_Content.GetText()), "Delete");
    for (MButton* button : {rename, remove}) {
      EXPECT_FALSE(button->HasControlFlag(MControlFlag::kTabStop));
      EXPECT_EQ(button->m_ControlType, ownLayout ? MControlType::NoBackground : MControlType::Button);
    }
    list->SetPath(Folder(), nullptr);
    list->SelectName(MStringT<60>("a.wav"));
    int asked = 0;
    // Both dialogs are declined, rename by Cancel and delete by no, so a.wav is still there for
    // the second pass.
    m_Driver.Then([&asked](MControl&) { ++asked; }).Click("Cancel");
    rename->Click(MVector2DT<int>(1, 1));
    // Running the queue handles whatever the click posted, dialog included, before the next
    // answers are queued.
    MEventProcessor::Global.ExecuteEvents();
    m_Driver.Then([&asked](MControl&) { ++asked; }).Click("Button1");
    remove->Click(MVector2DT<int>(1, 1));
    MEventProcessor::Global.ExecuteEvents();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(fs::exists(m_Folder / "a.wav"));
    // The panel goes before the next pass builds another one with the same ID under the same
    // owner.
    delete panel;
  }
}

TEST_F(FileListBoxTest, TheDefinitionElementMakesAListOfFilesWithIcons) {
  MXmlItem root(MStringT<60>("root"));
  // The element is created as a child of root, which is why the test does not delete it.
  auto* element = new MXmlItem(MStringT<60>("filelistbox"), &root);
  element->SetAttribute(MStringAndHashT<24>{MStringT<60>("id")}, MVariant(MStringT<60>("Browse")));
  MControlXmlLoader::Global().CreateChildren(*m_Owner, root, 0);
  // The control is found by the id attribute set above, so this also shows that the loader passed
  // it on.
  auto* list = dynamic_cast<MFileListBox*>(m_Owner->FindChild(MStringT<60>("Browse")));
  ASSERT_NE(list, nullptr);
  // A list made from a definition without further attributes shows files only, with their icons,
  // whereas the helper List() leaves icons off.
  EXPECT_EQ(list->m_ListFolders, 0);
  EXPECT_EQ(list->m_ShowIcons, 1);
  EXPECT_TRUE(list->m_Options & MListBox::kComputeColumnCount);
  delete list;
}

}  // namespace
