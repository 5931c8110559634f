// The preset name display of the skin and the preset window it opens: what the display
// shows, how clicks toggle the window or randomise a partial preset, the folder and preset
// lists the window reads from the preset folder, and what its buttons do to the files and
// to the current preset.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EditorKit.h"
#include "editor/MCustomPresetEditor.h"
#include "editor/MCustomPresetName.h"
#include "graphics/MDrawer.h"
#include "gui/dialogs/MEditTextDialog.h"
#include "gui/dialogs/MShowYesNo.h"
#include "io/MFile.h"
#include "kernel/MModule.h"
#include "graphics/MFont.h"

namespace {
using namespace editor_test;
namespace fs = std::filesystem;

// Records the texts drawn, with their rectangle and alignment flags.
class TextDrawer : public MDrawer {
 public:
  struct Drawn {
    std::string text;
    Rect rect;
    MSet<char> flags;
  };
  // The clip is only stored and handed back, so code that saves and restores it sees consistent
  // values. Nothing is cut off by it here.
  Rect GetClipRect() const override { return m_Clip; }
  void SetClipRect(const Rect& rect) override { m_Clip = rect; }
  // Pictures, fills and lines are dropped; a test that needs them has to use another drawer.
  void StretchBlt(Rect, MBitmap&, Rect, unsigned char, MColorOp::Enum) override {}
  void BitBlt(Rect, MBitmap&, MVector2DT<int>, unsigned char, MColorOp::Enum) override {}
  void StretchBltArc(Rect, MBitmap&, Rect, double, double, unsigned char, MColorOp::Enum) override {}
  void RotatedBlt(Rect, MBitmap&, Rect, float, unsigned char, MColorOp::Enum) override {}
  void AlignedTextOutCore(MFont&, Rect rect, const MStringT<60>& text, MSet<char> flags, MColor,
                          MColorOp::Enum) override {
    m_Texts.push_back({Text(text), rect, flags});
  }
  void FillRectangle(Rect, MColor, MColorOp::Enum) override {}
  void LineF(const MVector2DT<double>&, const MVector2DT<double>&, const MLineParams&) override {}
  void FillRoundRectangle(Rect, int, MColor, MColorOp::Enum) override {}
  void RoundRectangle(Rect, int, MColor, MColorOp::Enum) override {}
  Rect m_Clip{-10000, -10000, 10000, 10000};
  std::vector<Drawn> m_Texts;
};

// The answers of the name dialog and the yes/no question, and what they were asked.
struct Answers {
  // The dialog hooks are plain function pointers without a context argument, so their script lives
  // in one static object. It outlasts a test, which is why SetUp resets it.
  static Answers& Get() {
    static Answers answers;
    return answers;
  }
  std::vector<std::string> m_Names;  // next names typed; none left: Cancel
  bool m_Yes = true;
  std::vector<std::string> m_Asked;
  // Stands in for the name dialog. The caption is recorded even when the answer is Cancel (0);
  // otherwise the next scripted name is written to text and 1 is returned.
  static char Name(MControl&, const MStringT<60>& caption, MStringT<60>& text) {
    Answers& a = Get();
    a.m_Asked.push_back(Text(caption));
    if (a.m_Names.empty()) return 0;
    text = MStringT<60>(const_cast<char*>(a.m_Names.front().c_str()));
    text = MStringT<60>::Format("{0}").arg(text);  // a private copy of the characters
    // Names are used up front to back, one per dialog. The erase has to follow the copy above,
    // since it destroys the string the text was first built from.
    a.m_Names.erase(a.m_Names.begin());
    return 1;
  }
  // Unlike the names, m_Yes is not used up: it answers each question the same way until a test
  // changes it.
  static char YesNo(MControl&, const MContent& content, char, const MStringT<60>&) {
    Answers& a = Get();
    a.m_Asked.push_back(Text(content.GetText()));
    return a.m_Yes ? 1 : 0;
  }
};

// Formatting gives the result its own characters. Callers pass literals, so the std::string behind
// text is a temporary that is gone once the calling statement ends.
MStringT<60> Copy(const std::string& text) {
  return MStringT<60>::Format("{0}").arg(MStringT<60>(const_cast<char*>(text.c_str())));
}

// Runs the real window against real files in a preset folder under the home directory, with the
// modal dialogs answered by Answers. Handlers are called directly and the results read back from
// the lists, the files and the product.
class PresetWindow : public EditorKit {
 protected:
  void SetUp() override {
    EditorKit::SetUp();
    // The face the display's text falls back to is the only one the font system sees.
    m_Fonts = Text(MModule::GetDataPath_Global(MStringT<60>("Fonts")));
    fs::create_directories(m_Fonts);
    // copy_file throws when the source font is not installed, which fails the test already in
    // SetUp. Overwriting lets a copy left by an interrupted run be replaced.
    fs::copy_file("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
                  m_Fonts + "/Roboto-Regular.ttf", fs::copy_options::overwrite_existing);
    MFont::Init();
    // Clearing both the list and the scanned flag makes the font system look again, so faces found
    // by earlier tests do not linger.
    MFont::SystemFonts.Clear();
    MFont::SystemFontsScanned = 0;
    // The hooks are process-wide, so the previous ones are kept for TearDown to put back.
    m_PreviousName = MSetShowEditTextHook(&Answers::Name);
    m_PreviousYesNo = MSetShowYesNoHook(&Answers::YesNo);
    Answers::Get() = {};
  }
  void TearDown() override {
    // A test can end before it made a product. Otherwise the window is deleted while its product
    // and owner still exist, and exchange clears the product's pointer first so that it is never
    // left pointing at a deleted window.
    if (m_Product) {
      delete std::exchange(m_Product->m_CustomPresetWindow, nullptr);
    }
    MSetShowEditTextHook(m_PreviousName);
    MSetShowYesNoHook(m_PreviousYesNo);
    // The owner goes only after the window that was opened over it, and before the kit takes down
    // the rest.
    m_Owner.reset();
    EditorKit::TearDown();
    // The scan result is dropped again, since the folder it came from is removed below and later
    // tests must not find its entries.
    MFont::SystemFonts.Clear();
    MFont::SystemFontsScanned = 0;
    MFont::Close();
    fs::remove_all(m_Fonts);
  }

  // The product (two macro controls, the second a partial preset "delay fx") with a preset
  // display over a cleared preset folder; attributes go on the root, display on the
  // display's element.
  Product& MakeProduct(const std::string& attributes, const std::string& display = "") {
    // Both strings are pasted into the XML as they are, so they must be complete attributes, such
    // as presetfolders="0". The background picture is added before Load, which needs it to build
    // the editor.
    Product& product = Make("<plugin multi=\"2\" publicmulti=\"1\" company=\"Ferndusk\" name=\"WindowTest\" "
                            "Background=\"bg\" " + attributes + "><presetid name=\"delay fx\">2</presetid>"
                            "<control target=\"presets\" size=\"120;20\" " + display + "/></plugin>");
    AddPicture("bg", 400, 300);
    // The path has to agree with the company and name attributes above. It is emptied on each
    // call, so a test may make several products in a row without seeing earlier files.
    m_Root = Home() + "/Documents/Ferndusk/WindowTest";
    fs::remove_all(m_Root);
    // The window's state (its selected folder) an earlier round saved.
    std::error_code ignored;
    // With the error code passed in, a missing folder yields an empty loop instead of an
    // exception. Without this sweep, a folder selected in an earlier run could be preselected and
    // change which presets are listed.
    for (const auto& entry : fs::recursive_directory_iterator(Home() + "/Library/Application Support/Ferndusk", ignored))
      if (entry.path().extension() == ".winstate") fs::remove(entry.path(), ignored);
    Load();
    return product;
  }
  static std::string Home() { return std::getenv("HOME"); }
  // Creates the folders on the way, so "Bass/Deep/Hidden.preset" also makes Bass and Deep. The
  // default text sets the first macro control to 0.25; tests that only watch for overwriting pass
  // plain words instead.
  void Write(const std::string& relative, const std::string& text = "<preset 1=\"0.25\"/>") {
    const fs::path path = fs::path(m_Root) / relative;
    fs::create_directories(path.parent_path());
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the window reads it.
    std::ofstream(path) << text;
  }
  // A missing file reads as an empty string, so a check that the text has changed needs a second
  // check on what is there now.
  std::string Read(const std::string& relative) {
    std::ifstream in(fs::path(m_Root) / relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Looks through the editor's direct children on each call, so no reference to a display from an
  // earlier MakeProduct is kept.
  MAudioPlugin::MCustomPresetName& Display() {
    for (int i = 0; i < m_Editor->GetChildCount(); ++i)
      if (auto* display = dynamic_cast<MAudioPlugin::MCustomPresetName*>(m_Editor->GetChild(i))) return *display;
    // Throwing ends the test with a clear reason, where a null result would crash at the first
    // use.
    throw MException(MStringT<60>(), MStringT<60>("no display"), 0);
  }
  // Paints the display into a fresh drawer and returns the first text, or an empty string if none
  // was drawn.
  std::string Shown() {
    TextDrawer drawer;
    Display().PaintBackground(drawer);
    return drawer.m_Texts.empty() ? "" : drawer.m_Texts[0].text;
  }
  // Null once the window is closed, since the product's pointer is read anew on each call.
  // References obtained earlier from Open do not survive a close.
  MCustomPresetEditor* Window() { return dynamic_cast<MCustomPresetEditor*>(m_Product->m_CustomPresetWindow); }
  // The window opened over a control outside the window module, so that its message boxes
  // reach the alert hook.
  MCustomPresetEditor& Open(const char* id = "") {
    // The owner is made at the first Open and reused by later ones in the same test.
    if (!m_Owner) m_Owner = std::make_unique<MWindow>(nullptr, MStringT<60>("Owner"));
    m_Product->ShowCustomPresets(*m_Owner, MStringT<60>(id));
    if (!Window()) throw MException(MStringT<60>(), MStringT<60>("no window"), 0);
    return *Window();
  }
  // Accepts a null list, as the window has when folders are switched off, and returns no rows for
  // it.
  static std::vector<std::string> Rows(MCustomPresetEditor::List* list) {
    std::vector<std::string> rows;
    if (!list) return rows;
    for (int i = 0; i < list->GetList().GetCount(); ++i) rows.push_back(Text(list->GetList()[i]->m_Text));
    return rows;
  }
  // Gives "-" when no row is selected or the index lies outside the list. The list itself must
  // exist, unlike in Rows.
  static std::string Selected(MCustomPresetEditor::List* list) {
    const int row = list->GetSelected();
    return row >= 0 && row < list->GetList().GetCount() ? Text(list->GetList()[row]->m_Text) : "-";
  }
  // Entry 0 belongs to the main preset, the one that an empty preset id names in CurrentName.
  std::string CurrentFolder() { return Text(m_Product->m_CustomData->GetSelectedPresetFolders()[0]); }
  std::string CurrentName() { return Text(m_Product->GetCustomPresetName(MStringT<60>())); }
  // Calls the handler itself with default parameters, so the test does not depend on the button's
  // position or state.
  void Press(MCustomPresetEditor& window, void (MCustomPresetEditor::*handler)(MOnNotifyParams&)) {
    MOnNotifyParams params;
    (window.*handler)(params);
  }
  // The preset list is refreshed by hand after the selection, so that it shows the chosen folder.
  // A name that is not listed leaves the selection as it was, and the mistake shows only in a
  // later check.
  void SelectFolder(MCustomPresetEditor& window, const std::string& name) {
    auto rows = Rows(window.m_FolderList);
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == name) window.m_FolderList->SetSelectedOnly(static_cast<int>(i), false);
    window.ActualisePresetList();
  }
  // No refresh is needed here, because the handlers look up the selected row when they are
  // pressed.
  void SelectPreset(MCustomPresetEditor& window, const std::string& name) {
    auto rows = Rows(window.m_PresetList);
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == name) window.m_PresetList->SetSelectedOnly(static_cast<int>(i), false);
  }

  std::string m_Root;
  std::string m_Fonts;
  // Must outlive the preset window opened over it; TearDown keeps that order.
  std::unique_ptr<MWindow> m_Owner;
  MShowEditTextHook m_PreviousName = nullptr;
  MShowYesNoHook m_PreviousYesNo = nullptr;
};

using Strings = std::vector<std::string>;

TEST_F(PresetWindow, TheDisplayShowsTheCurrentNameWithTheFolderWhenAskedOnOneCentredLine) {
  struct Case {
    const char* root;
    const char* display;
    const char* shown;
  } cases[] = {
      {"presetfoldersshow=\"1\"", "", "Bass / Warm"},
      {"", "", "Warm"},
      {"presetfoldersshow=\"1\"", "uppercase=\"1\" fontlayout=\"left\"", "BASS / WARM"},
  };
  for (const Case& c : cases) {
    // Each case gets a new product and an emptied folder, which is why the display is back at
    // "INIT" every time.
    MakeProduct(c.root, c.display);
    EXPECT_EQ(Shown(), "INIT");
    Write("Bass/Warm.preset");
    // Folder and name are set first, because the load that follows takes its file from them: here
    // Bass/Warm.preset.
    m_Product->m_CustomData->GetSelectedPresetFolders()[0] = Copy("Bass");
    m_Product->GetCustomPresetName(MStringT<60>()) = Copy("Warm");
    m_Product->CustomLoadPreset(MStringT<60>());
    TextDrawer drawer;
    Display().PaintBackground(drawer);
    ASSERT_EQ(drawer.m_Texts.size(), 1u) << c.root;
    EXPECT_EQ(drawer.m_Texts[0].text, c.shown);
    // The flags are the same for all three cases, so fontlayout="left" in the last one does not
    // move the text.
    EXPECT_EQ(drawer.m_Texts[0].flags.GetBits(), 25) << "centred both ways, one line";
    const MVector2DT<int> size = Display().GetEffectiveSize();
    // Rectangles include their last pixel: a display of 120 by 20 gives 0, 0, 119, 19.
    EXPECT_EQ(drawer.m_Texts[0].rect, Rect(0, 0, size.x - 1, size.y - 1));
  }
}

TEST_F(PresetWindow, AClickOpensTheWindowAndASecondClosesIt) {
  MakeProduct("");
  Display().ClickWithButtons(0);
  // Valid only until the next click, which destroys the window; from there on only the product's
  // own pointer is checked.
  MCustomPresetEditor* window = Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsVisibleButMayBeEmpty());
  EXPECT_EQ(Text(window->GetCaption()), "Presets");
  Display().ClickWithButtons(0);
  EXPECT_EQ(m_Product->m_CustomPresetWindow, nullptr);

  // A hidden window is replaced by a fresh one; the Option key on the main preset opens it.
  Display().ClickWithButtons(0x20);
  ASSERT_NE(Window(), nullptr);
  // Hiding leaves the product's pointer set. The next click must therefore go by visibility, not
  // by the pointer, or it would close the window instead of opening one.
  Window()->Hide();
  Display().ClickWithButtons(0);
  ASSERT_NE(Window(), nullptr);
  EXPECT_TRUE(Window()->IsVisibleButMayBeEmpty());
}

TEST_F(PresetWindow, AnOptionClickOnAPartialPresetRandomisesItAndOpensNothing) {
  MakeProduct("", "presetid=\"delay fx\"");
  // Index 1 is the second macro control, the one that the preset id "delay fx" lists as 2.
  auto& macro = *m_Product->m_MultiParameters[1];
  const double before = macro.m_Parameter.GetEdited();
  bool changed = false;
  // One random draw may leave the value where it was, so up to eight clicks are allowed and the
  // first change ends the loop.
  for (int i = 0; i < 8 && !changed; ++i) {
    Display().ClickWithButtons(0x20);
    changed = macro.m_Parameter.GetEdited() != before;
  }
  EXPECT_TRUE(changed);
  EXPECT_EQ(m_Product->m_CustomPresetWindow, nullptr);
  const double start = macro.m_Parameter.GetEdited();
  Display().ClickWithButtons(0x30);
  // The click with the extra modifier bit moves the value by at most 0.1 from where it stood; 1e-9
  // absorbs rounding.
  EXPECT_LE(std::abs(macro.m_Parameter.GetEdited() - start), 0.1 + 1e-9) << "small steps";
  EXPECT_EQ(m_Product->m_CustomPresetWindow, nullptr);
  Display().ClickWithButtons(0);
  ASSERT_NE(Window(), nullptr);
  // The partial preset's id appears in upper case in the caption, while the main preset's window
  // is plainly "Presets".
  EXPECT_EQ(Text(Window()->GetCaption()), "Presets for DELAY FX");
}

TEST_F(PresetWindow, TheListsShowTheFoldersAndThePresetsDirectlyInTheSelectedOne) {
  MakeProduct("");
  // The files are laid down before Open, since the window reads the folder when it opens.
  Write("Init Sound.preset");
  Write("Bass/Warm.preset");
  Write("Bass/Deep/Hidden.preset");
  Write("10/Ten.preset");
  Write("@Delay/Echo.preset");
  MCustomPresetEditor& window = Open();
  // Root stands first, followed by the folders in order. "@Delay" is left out because of its first
  // character, and "Deep" because it lies inside Bass.
  EXPECT_EQ(Rows(window.m_FolderList), (Strings{"Root", "10", "Bass"}));
  EXPECT_EQ(Selected(window.m_FolderList), "Root");
  EXPECT_EQ(Rows(window.m_PresetList), (Strings{"Init Sound"}));
  SelectFolder(window, "Bass");
  EXPECT_EQ(Rows(window.m_PresetList), (Strings{"Warm"})) << "sub-folders of Bass are in no list";
}

TEST_F(PresetWindow, NewWritesTheFileSelectsItAndMakesItCurrentOverwritingWithoutAsking) {
  MakeProduct("presetfoldersshow=\"1\"");
  // The text "old" is no preset, so any real save over it is visible.
  Write("Bass/Warm.preset", "old");
  MCustomPresetEditor& window = Open();
  SelectFolder(window, "Bass");
  Answers::Get().m_Names = {"Warm"};
  Press(window, &MCustomPresetEditor::OnNewPreset);
  EXPECT_NE(Read("Bass/Warm.preset"), "old");
  // Completes the check above, which a missing file would pass as well.
  EXPECT_NE(Read("Bass/Warm.preset").find("<preset"), std::string::npos);
  EXPECT_EQ(Selected(window.m_PresetList), "Warm");
  EXPECT_EQ(Shown(), "Bass / Warm");
  // Questions and captions land in the same list, so a yes/no question would show up as a second
  // entry.
  EXPECT_EQ(Answers::Get().m_Asked, (Strings{"Create new preset"})) << "no question before overwriting";

  // A folder that exists already: no message, the lists refreshed.
  Answers::Get().m_Names = {"Bass", "Pads"};
  // Collects the message boxes from here on; the two folder presses must add none. The first takes
  // the name "Bass", which exists, the second "Pads", which does not.
  ScriptedUser user;
  Press(window, &MCustomPresetEditor::OnNewFolder);
  Press(window, &MCustomPresetEditor::OnNewFolder);
  EXPECT_TRUE(user.Dialogs().empty());
  EXPECT_EQ(Rows(window.m_FolderList), (Strings{"Root", "Bass", "Pads"}));
  EXPECT_EQ(Selected(window.m_FolderList), "Bass") << "the selection follows the current folder";

  // Cancel does nothing.
  Press(window, &MCustomPresetEditor::OnNewPreset);
  // Both scripted names are used up by now, so the last press met a Cancel.
  EXPECT_EQ(Rows(window.m_PresetList), (Strings{"Warm"}));
}

TEST_F(PresetWindow, NamesThatAreNoSinglePathElementAreRefusedAndTouchNoFile) {
  MakeProduct("");
  Write("Keep.preset");
  MCustomPresetEditor& window = Open();
  // Where "../x" would end up if it were joined to the preset folder; the folder of the same name
  // is checked below.
  const fs::path outside = fs::path(m_Root).parent_path() / "x.preset";
  // The list covers the empty name, the two dot names and both kinds of slash, each tried as a
  // preset and as a folder.
  for (const char* name : {"", ".", "..", "../x", "/x", "a\\b", "../../x"}) {
    for (auto handler : {&MCustomPresetEditor::OnNewPreset, &MCustomPresetEditor::OnNewFolder}) {
      // A new user per round, so that Dialogs holds the message of this press alone.
      ScriptedUser user;
      // Set again for each handler, because every dialog uses up its name.
      Answers::Get().m_Names = {name};
      Press(window, handler);
      EXPECT_EQ(user.Dialogs(), (std::vector<std::string>{"Invalid name."})) << name;
    }
  }
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(fs::path(m_Root).parent_path() / "x"));
  EXPECT_EQ(Rows(window.m_FolderList), (Strings{"Root"}));
  EXPECT_EQ(Rows(window.m_PresetList), (Strings{"Keep"}));
  // A refused name must not become the current one either.
  EXPECT_EQ(CurrentName(), "INIT");
}

TEST_F(PresetWindow, ReplaceAsksFirstAndDeleteRemovesTheFileButNotTheCurrentName) {
  MakeProduct("");
  Write("Lead.preset", "original");
  Write("Pad.preset", "pad");
  MCustomPresetEditor& window = Open();
  SelectPreset(window, "Lead");
  // The first round answers No: the question has been asked but the file keeps its text. The same
  // press with Yes then writes it.
  Answers::Get().m_Yes = false;
  Press(window, &MCustomPresetEditor::OnReplacePreset);
  EXPECT_EQ(Read("Lead.preset"), "original");
  EXPECT_EQ(Answers::Get().m_Asked, (Strings{"Are you sure you want to replace preset 'Lead'?"}));
  Answers::Get().m_Yes = true;
  Press(window, &MCustomPresetEditor::OnReplacePreset);
  EXPECT_NE(Read("Lead.preset").find("<preset"), std::string::npos);
  EXPECT_EQ(CurrentName(), "Lead");

  // Selected again so that the delete does not depend on what the replace left selected. m_Yes is
  // still true, so a question would be confirmed.
  SelectPreset(window, "Lead");
  Press(window, &MCustomPresetEditor::OnDeletePreset);
  EXPECT_FALSE(fs::exists(fs::path(m_Root) / "Lead.preset"));
  EXPECT_EQ(Rows(window.m_PresetList), (Strings{"Pad"}));
  EXPECT_EQ(Shown(), "Lead") << "the display keeps the deleted preset's name";
}

TEST_F(PresetWindow, LoadAndADoubleClickLoadTheSelectedRowAndDoNothingOnAnEmptyList) {
  MakeProduct("");
  MCustomPresetEditor& empty = Open();
  // With Yes as the answer, a handler that asked and went on would leave traces; the empty list of
  // questions shows that none got that far.
  Answers::Get().m_Yes = true;
  for (auto handler : {&MCustomPresetEditor::OnLoadPreset, &MCustomPresetEditor::OnReplacePreset,
                       &MCustomPresetEditor::OnDeletePreset})
    Press(empty, handler);
  EXPECT_TRUE(Answers::Get().m_Asked.empty());
  EXPECT_EQ(CurrentName(), "INIT");
  // The iterator throws if the folder is absent, so this also relies on the folder existing by
  // now. Subfolders are allowed, files are not.
  for (const auto& entry : fs::recursive_directory_iterator(m_Root))
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();

  // The two files differ in the first control's value, so the parameter tells which one was really
  // loaded, not just which name was set.
  Write("Bass/Warm.preset", "<preset 1=\"0.75\"/>");
  Write("Bass/Cold.preset", "<preset 1=\"0.25\"/>");
  Display().ClickWithButtons(0);  // closes
  MCustomPresetEditor& window = Open();
  SelectFolder(window, "Bass");
  SelectPreset(window, "Warm");
  // Fires the list's own event, which tests that the window has connected it to loading.
  window.m_PresetList->m_OnDoubleClick.ExecuteImmediately(MOnNotifyParams());
  EXPECT_EQ(CurrentFolder(), "Bass");
  EXPECT_EQ(CurrentName(), "Warm");
  // Attribute 1 of the preset file is the control at index 0.
  EXPECT_NEAR(m_Product->m_MultiParameters[0]->m_Parameter.GetEdited(), 0.75, 1e-6);
  SelectPreset(window, "Cold");
  Press(window, &MCustomPresetEditor::OnLoadPreset);
  EXPECT_EQ(CurrentName(), "Cold");
  EXPECT_NEAR(m_Product->m_MultiParameters[0]->m_Parameter.GetEdited(), 0.25, 1e-6);
  EXPECT_EQ(Selected(window.m_PresetList), "Cold");
}

TEST_F(PresetWindow, WithoutFoldersOnlyThePresetListOfTheRootUncaptioned) {
  MakeProduct("presetfolders=\"0\"");
  Write("Top.preset");
  // Lies in a subfolder and must stay out of the list, which shows the root only.
  Write("Bass/Warm.preset");
  MCustomPresetEditor& window = Open();
  // Without folders these controls are not created at all, so code that uses them has to check for
  // null.
  EXPECT_EQ(window.m_FolderList, nullptr);
  EXPECT_EQ(window.m_NewFolderButton, nullptr);
  EXPECT_EQ(Text(window.m_PresetList->GetCaption()), "");
  EXPECT_EQ(Rows(window.m_PresetList), (Strings{"Top"}));
}

}  // namespace
