// The editors of text parameters: which editor each mode gets, how the editor's changes
// reach the text and how the text reaches the editor, drops, custom path and the
// favourites menu over the file selector; and the check mark of a group's switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/layout/MLayout.h"
#include "gui/lists/MMenu.h"
#include "gui/widgets/MButton.h"
#include "io/MBuffer.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MModule.h"
#include "params/MParameterBool.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MParameterText.h"
#include "support/AlertRecorder.h"

namespace {

// The const_cast picks the constructor that takes a plain char* and copies the text. With a const
// char* the string would keep the pointer, and the argument is often a temporary that is gone once
// the call ends.
MStringT<60> Str(const std::string& text) { return MStringT<60>(const_cast<char*>(text.c_str())); }

// Built from pointer and size, so it does not rely on a terminating zero. The buffer is held in a
// local because m_Data has to stay valid until the std::string has made its copy.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// Deriving from MEventTarget lets it be registered with m_OnEdited. The tests compare the running
// count, so an edit that is notified twice, or not at all, shows up as clearly as a wrong text.
struct EditCounter : MEventTarget {
  void On(MOnNotifyParams&) { ++count; }
  int count = 0;
};

class TextEditors : public ::testing::Test {
 protected:
  void SetUp() override {
    // The event processor is shared by the whole process. Running what an earlier test left queued
    // keeps it from firing halfway through this one and disturbing the counts.
    MEventProcessor::Global.ExecuteEvents();
    m_Root = std::filesystem::path(std::getenv("HOME")) / "text-editors";
    std::filesystem::remove_all(m_Root);
    // The set covers the cases the tests need: two files that pass the wav filter, one that does
    // not, one in a subfolder, and one outside the base folder "lib".
    for (const char* file : {"lib/kick1.wav", "lib/kick2.wav", "lib/readme.txt", "lib/deep/snare.wav",
                             "outside/hat.wav"}) {
      // An ofstream creates no folders, so the parent has to exist before the file is opened.
      std::filesystem::create_directories((m_Root / file).parent_path());
      std::ofstream(m_Root / file) << "x";
    }
    m_Base = (m_Root / "lib").string();
    m_Module.SetModuleName("Product");
  }
  // Runs before the members are destroyed, so changes still queued for the controls and the
  // parameter find them alive.
  void TearDown() override { MEventProcessor::Global.ExecuteEvents(); }

  // A file parameter over the library, with its selector made and initialised.
  ParameterEditCustomFileSelector& FileEditor(const char* text) {
    m_Sample.SetT(&m_Plugin, "Sample", "Sample", "Pick a sample", MStringT<60>(text), 2, &m_Wav);
    // Set before the editor is made and initialised, since the selector resolves a relative text
    // such as "kick2.wav" against this folder.
    m_Sample.m_BaseFolder = Str(m_Base);
    m_Sample.m_OnEdited.Add(&m_Edits, &EditCounter::On);
    MControl* label = nullptr;
    // Starts at a value other than the expected one, so the check below proves that the call wrote
    // it.
    MParameterControlType::Enum kind = MParameterControlType::kLabelled;
    MControl* editor = m_Sample.CreateParameterEditorNoLabel(m_Window, label, &kind);
    EXPECT_EQ(kind, MParameterControlType::kFileSelector);
    auto* selector = dynamic_cast<ParameterEditCustomFileSelector*>(editor);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a reference.
    EXPECT_NE(selector, nullptr);
    selector->Initialize();
    return *selector;
  }
  // Joins folder and file with a bar so that one comparison covers both: "|kick1.wav" is a file
  // directly in the base folder, "deep|snare.wav" one in a subfolder, and "deep|" a folder with no
  // file selected.
  std::string Selected(ParameterEditCustomFileSelector& selector) {
    return Text(selector.m_Tree->GetSubPath(selector.m_Tree->m_SelectedItem)) + "|" + Text(selector.m_Files->GetSelectedFileName());
  }

  std::filesystem::path m_Root;
  std::string m_Base;
  // Declared before m_Sample, which is given its address, so the filter is destroyed after the
  // parameter.
  MFileFilter m_Wav{MStringT<60>("wav")};
  MModule m_Module;
  // Takes the address of m_Module, which therefore has to be declared above it.
  MAudioPlugin m_Plugin{MPluginCreateParams{&m_Module, "Product", ""}};
  MParameterText m_Sample;
  EditCounter m_Edits;
  // Last on purpose: members are destroyed in reverse order, so the window takes its editors down
  // while m_Sample and m_Edits still exist. Moving it above the parameter would turn that round.
  MControl m_Window;
};

TEST_F(TextEditors, TheFileSelectorIsBuiltAroundTheParameter) {
  // On the heap, because the test deletes the panel itself to see what happens to the editor
  // inside it.
  MControl* panel = new MControl(&m_Window, Str("Panel"));
  // Name and ID differ here, unlike in FileEditor, so that the check of GetName shows the control
  // is named after the ID.
  m_Sample.SetT(&m_Plugin, "Sample", "SampleID", "Pick a sample", MStringT<60>(), 2, &m_Wav);
  m_Sample.m_MinimumRows = 12;
  MControl* label = nullptr;
  MControl* editor = m_Sample.CreateParameterEditorNoLabel(*panel, label, nullptr);
  auto* selector = dynamic_cast<ParameterEditCustomFileSelector*>(editor);
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(m_Sample.m_Editor, editor);
  EXPECT_EQ(label, nullptr);
  EXPECT_EQ(Text(selector->GetName()), "SampleID");
  EXPECT_EQ(Text(selector->GetHelpMessage()), "Pick a sample");
  EXPECT_EQ(selector->GetWidth(), 400);
  EXPECT_EQ(selector->m_Files->m_MinVisibleRows, 12);
  EXPECT_EQ(selector->GetOptions(), 56);
  // Making the editor has to mark its ancestors too, so the loop checks the editor, the panel
  // around it and the window around that.
  for (MControl* control : {editor, panel, &m_Window})
    EXPECT_TRUE(control->HasControlFlag(MControlFlag::kAcceptsDroppedFiles));

  // An ASSERT, since the next line indexes the list and a missing layout must end the test there.
  ASSERT_EQ(selector->GetLayouts().GetCount(), 1);
  auto* bottom = dynamic_cast<MLayoutBottom*>(selector->GetLayouts()[0]);
  ASSERT_NE(bottom, nullptr);
  ASSERT_EQ(bottom->GetControlCount(), 2);
  auto* custom = dynamic_cast<MCheckBox*>(bottom->GetControl(0));
  auto* favourites = dynamic_cast<MButton*>(bottom->GetControl(1));
  ASSERT_TRUE(custom && favourites);
  EXPECT_EQ(custom, selector->FindChild(Str("CustomPath")));
  EXPECT_EQ(favourites, selector->FindChild(Str("Favourites")));
  EXPECT_EQ(Text(custom->GetCaption()), "Custom path");
  EXPECT_EQ(Text(favourites->GetCaption()), "Favourites");
  // rfind with position 0 tries a match at the start only, so this is a "starts with" test and the
  // rest of the help text may change freely.
  EXPECT_EQ(Text(favourites->GetHelpMessage()).rfind("<name>Favourites</name> button lets you manage", 0), 0u);

  // Deleting the parent destroys the editor as its child, and the parameter must then hold no
  // dangling pointer to it.
  delete panel;
  EXPECT_EQ(m_Sample.m_Editor, nullptr) << "a destroyed editor is forgotten";
}

TEST_F(TextEditors, SelectionsBecomeTheTextAndTheTextTheSelection) {
  ParameterEditCustomFileSelector& selector = FileEditor("kick2.wav");
  EXPECT_EQ(Selected(selector), "|kick2.wav");

  // A click in the file list reaches the text within the call: the checks below pass without
  // running the queue, unlike the folder choice further down.
  selector.m_Files->ClickName(Str("kick1.wav"));
  EXPECT_EQ(Text(m_Sample.GetText()), "kick1.wav");
  EXPECT_EQ(m_Edits.count, 1);
  // The filter leaves kick1.wav and kick2.wav, so kick1.wav is index 0 and the value is 0.
  EXPECT_EQ(m_Sample.GetParameterEdited(), 0);

  // A folder chosen in the tree (after the GUI timer has run what the click queued)
  // reaches the text through the event queue.
  MEventProcessor::Global.ExecuteEvents();
  selector.m_Tree->SetSelectedSubPath(Str("deep"), 1);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(Text(m_Sample.GetText()), "deep") << "a folder without a selected file";
  selector.m_Files->ClickName(Str("snare.wav"));
  EXPECT_EQ(Text(m_Sample.GetText()), "deep/snare.wav");

  // Text from elsewhere (a host step, a preset) shows once the deferred change has run.
  m_Sample.SetText(Str("kick2.wav"));
  // The list holds kick1.wav at 0 and kick2.wav at 1. Starting from kick2.wav, the value 0 is a
  // real step, to kick1.wav.
  m_Sample.SetParameterEdited(0);
  EXPECT_EQ(Text(m_Sample.GetText()), "kick1.wav");
  // Taken after the text has changed but before the queue runs, so the difference of one shows
  // that the selector is initialised by the deferred change, and just once.
  const int before = selector.GetInitializeCount();
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(selector.GetInitializeCount(), before + 1);
  EXPECT_EQ(Selected(selector), "|kick1.wav");

  m_Sample.SetText(Str("deep"));
  // Called directly, so the selector takes up the new text without waiting for the queue.
  selector.Initialize();
  EXPECT_EQ(Selected(selector), "deep|") << "a text naming a folder opens it with nothing selected";
}

TEST_F(TextEditors, CustomPathListsFromTheTopAndTheTextFollows) {
  ParameterEditCustomFileSelector& selector = FileEditor("kick2.wav");
  auto* custom = dynamic_cast<MCheckBox*>(selector.FindChild(Str("CustomPath")));
  ASSERT_NE(custom, nullptr);
  EXPECT_FALSE(custom->GetCheck());

  // With custom path on, the selector lists from "/", so the text has to be a full path for the
  // file to be found after the click.
  m_Sample.SetText(Str(m_Base + "/kick2.wav"));
  custom->Click(MVector2DT<int>());
  EXPECT_EQ(m_Sample.m_CustomPath, 1);
  EXPECT_EQ(Text(selector.GetRootPath()), "/");
  EXPECT_EQ(Text(selector.m_Files->GetSelectedFileName()), "kick2.wav");
  EXPECT_EQ(Text(m_Sample.GetFullPath()), m_Base + "/kick2.wav");
  // Setting the text and clicking the box add up to a single edit.
  EXPECT_EQ(m_Edits.count, 1);

  custom->Click(MVector2DT<int>());
  EXPECT_EQ(m_Sample.m_CustomPath, 0);
  EXPECT_EQ(Text(selector.GetRootPath()), m_Base);
  EXPECT_EQ(Text(selector.m_Tree->GetSubPath(selector.m_Tree->m_SelectedItem)), "")
      << "the absolute text names no folder below the base: the tree stays at the base";
}

TEST_F(TextEditors, DropsOnTheSelector) {
  ParameterEditCustomFileSelector& selector = FileEditor("kick1.wav");
  // Wraps one path in a list, as a drop of a single file would deliver it, and hands back what
  // AcceptFiles returned.
  auto drop = [&](const std::string& path) {
    MStringList files;
    files.Add(Str(path));
    return selector.AcceptFiles(files);
  };
  const std::string outside = (m_Root / "outside/hat.wav").string();
  // The result is 0 for accepted and refused drops alike, so it cannot tell them apart. The text,
  // the custom path and the edit count have to be checked instead.
  EXPECT_EQ(drop(outside), 0);
  EXPECT_EQ(Text(m_Sample.GetText()), outside);
  EXPECT_EQ(m_Sample.m_CustomPath, 1);
  EXPECT_EQ(Text(selector.GetRootPath()), "/");
  EXPECT_EQ(Text(selector.m_Files->GetSelectedFileName()), "hat.wav");

  // A file below the base folder turns custom path off again and loses the base part:
  // lib/deep/snare.wav becomes "deep/snare.wav".
  drop(m_Base + "/deep/snare.wav");
  EXPECT_EQ(Text(m_Sample.GetText()), "deep/snare.wav");
  EXPECT_EQ(m_Sample.m_CustomPath, 0);
  EXPECT_EQ(Selected(selector), "deep|snare.wav");

  const int initialised = selector.GetInitializeCount();
  // Each of the two is refused for its own reason: readme.txt exists but does not pass the filter,
  // while absent.wav would pass it but does not exist.
  EXPECT_EQ(drop(m_Base + "/readme.txt"), 0);
  EXPECT_EQ(drop(m_Base + "/absent.wav"), 0);
  EXPECT_EQ(Text(m_Sample.GetText()), "deep/snare.wav");
  EXPECT_EQ(selector.GetInitializeCount(), initialised) << "a refused drop leaves the selector alone";
  // One edit for each of the two accepted drops, none for the refused ones.
  EXPECT_EQ(m_Edits.count, 2);
}

// Stands for the user of the favourites menu: picks the row with the text the test names.
struct FavouritesUser {
  // Static, because the run hook is a plain function without a context; what it sees goes into the
  // static members below. Returning -1 means that nothing was chosen.
  static int Choose(MMenu& menu, MControl* over) {
    name = Text(menu.GetName());
    shownOver = over;
    rows.clear();
    int chosen = -1;
    for (int i = 0; i < menu.GetItemCount(); ++i) {
      MMenuItem& item = menu.GetMenuItem(i);
      // A disabled row without text counts as a separator. It is recorded as "-" and is excluded
      // from the match below, so no pick can choose it.
      const bool separator = !item.IsEnabled() && item.m_Text.IsEmpty();
      rows.push_back(separator ? "-" : Text(item.m_Text));
      // Returns the ID of the item, not its row number. The loop goes on after a match so that all
      // rows are recorded; of two rows with equal text the later one wins.
      if (!separator && rows.back() == pick) chosen = static_cast<int>(item.m_ID);
    }
    return chosen;
  }
  // Keeps its value between menu runs, so a test has to set it before each click.
  static inline std::string pick;
  static inline std::string name;
  static inline MControl* shownOver = nullptr;
  static inline std::vector<std::string> rows;
};

// Refers to the recorder's own list, which the tests read after the AlertRecorder that filled it
// has gone out of scope.
std::vector<std::string>& g_Alerts = AlertRecorder::Alerts();

TEST_F(TextEditors, TheFavouritesButtonRunsTheMenuOverTheSelector) {
  ParameterEditCustomFileSelector& selector = FileEditor("kick2.wav");
  // A favourites file left by an earlier test would add rows to the menu and break the exact
  // comparisons below.
  std::filesystem::remove(Text(m_Sample.GetFavoritesPath()));
  auto* favourites = dynamic_cast<MButton*>(selector.FindChild(Str("Favourites")));
  ASSERT_NE(favourites, nullptr);
  // The hook is global. The previous one is kept so that it can be put back and later tests do not
  // end up in FavouritesUser.
  MMenu::RunHook previous = MMenu::SetRunHook(&FavouritesUser::Choose);

  FavouritesUser::pick = "Create new favorite";
  favourites->Click();  // the change runs from the event queue
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(FavouritesUser::name, "FavoriteDirectoriesMenu");
  EXPECT_EQ(FavouritesUser::shownOver, &selector);
  // A separator leads no menu: the empty list of favourites gives the one row.
  EXPECT_EQ(FavouritesUser::rows, (std::vector<std::string>{"Create new favorite"}));

  // Moving away from the stored favourite does two things: choosing "kick2.wav" becomes a visible
  // change, and the last row offers to create a favourite because the current text is not in the
  // list.
  m_Sample.SetText(Str("deep/snare.wav"));
  selector.Initialize();
  FavouritesUser::pick = "kick2.wav";
  favourites->Click();  // the change runs from the event queue
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(FavouritesUser::rows, (std::vector<std::string>{"kick2.wav", "-", "Create new favorite"}));
  EXPECT_EQ(Text(m_Sample.GetText()), "kick2.wav");
  EXPECT_EQ(Selected(selector), "|kick2.wav") << "the chosen entry shows at once";

  // Matches no row, so the menu is only listed. The text is now a stored favourite, which is why
  // the last row offers deletion.
  FavouritesUser::pick = "";
  favourites->Click();  // the change runs from the event queue
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(FavouritesUser::rows, (std::vector<std::string>{"kick2.wav", "-", "Delete this favorite"}));
  MMenu::SetRunHook(previous);

  // Errors are shown over the selector and change nothing.
  std::filesystem::remove(Text(m_Sample.GetFavoritesPath()));
  // A folder standing where the file belongs makes the write fail, even for a user whom file
  // permissions would not stop.
  std::filesystem::create_directories(Text(m_Sample.GetFavoritesPath()));
  previous = MMenu::SetRunHook(&FavouritesUser::Choose);
  {
    // The queue has to run inside this scope: the click only queues the menu, and an alert raised
    // after the block would not be recorded.
    AlertRecorder alerts;
    FavouritesUser::pick = "Create new favorite";
    favourites->Click();  // the change runs from the event queue
    MEventProcessor::Global.ExecuteEvents();
  }
  MMenu::SetRunHook(previous);
  EXPECT_EQ(g_Alerts.size(), 1u);
  EXPECT_EQ(Text(m_Sample.GetText()), "kick2.wav");
  // Clears the folder away so that later tests can write a favourites file at the same path.
  std::filesystem::remove_all(Text(m_Sample.GetFavoritesPath()));
}

TEST_F(TextEditors, FreeTextEdits) {
  MParameterText expression;
  MControl window;  // after the parameter: editors go before their parameters
  expression.SetT(nullptr, "Expression", "Expression", "Type a formula", MStringT<60>("x*2"), 0, nullptr);
  expression.m_EditorWidth = 250;
  expression.m_OnEdited.Add(&m_Edits, &EditCounter::On);
  MControl* label = nullptr;
  MParameterControlType::Enum kind = MParameterControlType::kFileSelector;
  expression.SetFlag(MParameter::kEditorFlag100, true);
  auto* edit = dynamic_cast<ParameterEditCustomEdit*>(expression.CreateParameterEditorNoLabel(window, label, &kind));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(kind, MParameterControlType::kLabelled);
  EXPECT_EQ(Text(edit->GetText()), "x*2");
  EXPECT_EQ(edit->GetWidth(), 250);
  EXPECT_EQ(Text(edit->GetHelpMessage()), "Type a formula");
  // A plain edit is not made the client layout of its parent, in contrast to the caption edit
  // below.
  EXPECT_EQ(window.GetClientLayout(), nullptr);

  edit->EnterText(Str("x+1"));
  EXPECT_EQ(Text(expression.GetText()), "x+1");
  EXPECT_EQ(m_Edits.count, 1);

  expression.SetText(Str("loaded"));
  // The edit keeps showing "x+1" until the queue has run, so the notification alone must not touch
  // the control.
  expression.NotifyChanged(0, 0, 1);
  EXPECT_EQ(Text(edit->GetText()), "x+1");
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(Text(edit->GetText()), "loaded");
  expression.SetText(Str("again"));
  edit->Initialize();
  EXPECT_EQ(Text(edit->GetText()), "again");

  // The caption edit carries the name itself and fills the parent.
  MParameterText caption;
  MControl captionWindow;  // after the parameter: editors go before their parameters
  caption.SetT(nullptr, "Title", "Title", "", MStringT<60>("Main"), 0, nullptr);
  caption.InsertSectionName(Str("Display"));
  // Added after SetT, which is given the mode, and before the editor is made, since the mode
  // decides which editor that is.
  caption.m_Mode |= MParameterText::kCaptionEdit;
  // The result is null although an editor is made, so the edit has to be fetched from m_Editor.
  EXPECT_EQ(caption.CreateParameterEditorNoLabel(captionWindow, label, &kind), nullptr);
  EXPECT_EQ(kind, MParameterControlType::kOwnCaption);
  auto* captionEdit = dynamic_cast<ParameterEditCustomEdit*>(caption.m_Editor);
  ASSERT_NE(captionEdit, nullptr);
  EXPECT_EQ(captionWindow.GetClientLayout(), captionEdit);
  EXPECT_EQ(Text(captionEdit->GetCaption()), "Title") << "the name without its section";
}

TEST_F(TextEditors, FolderEditsShowThePathBelowTheTop) {
  MParameterText folder;
  MControl window;
  folder.SetT(nullptr, "Folder", "Folder", "", Str(m_Base), 1, nullptr);
  MControl* label = nullptr;
  auto* edit =
      dynamic_cast<ParameterEditCustomDirectoryEdit*>(folder.CreateParameterEditorNoLabel(window, label, nullptr));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(Text(edit->GetRootPath()), "/");
  // The root "/" is not part of the shown text, so the first character of the path is dropped.
  EXPECT_EQ(Text(edit->GetText()), m_Base.substr(1));

  // The way back adds the slash again: "tmp/other" typed in the edit is stored as "/tmp/other".
  edit->EnterText(Str("tmp/other"));
  EXPECT_EQ(Text(folder.GetText()), "/tmp/other");

  folder.SetText(Str("/data/x"));
  folder.NotifyChanged(0, 0, 1);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(Text(edit->GetText()), "data/x");
}

TEST(GroupEditor, TheCheckMarkShowsTheSwitch) {
  MControl editor;
  MParameterGroup withSwitch;
  // The last argument gives the group its switch, initially on; the plain group below leaves it
  // out.
  withSwitch.SetG(nullptr, "Drive", "Drive", "", 0, 1);
  // Attached by hand, so UpdateEditorState can be tested without building a real editor.
  withSwitch.m_Editor = &editor;
  withSwitch.UpdateEditorState();
  EXPECT_TRUE(editor.GetCheck());
  withSwitch.SetParameterEdited(0);
  withSwitch.UpdateEditorState();
  EXPECT_FALSE(editor.GetCheck());

  MParameterGroup plain;
  plain.SetG(nullptr, "Section", "Section", "", 0);
  // Set beforehand, so that a group which wrongly wrote its own state into the mark could be
  // noticed. The enabled state, by contrast, must still reach the control.
  editor.SetCheck(1);
  plain.m_Editor = &editor;
  plain.SetFlag(MParameter::kEnabled, false);
  plain.UpdateEditorState();
  EXPECT_TRUE(editor.GetCheck()) << "a group without a switch leaves the mark alone";
  EXPECT_FALSE(editor.IsEnabled());
  // Runs what the changes above may have queued while the editor and both groups still exist.
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace
