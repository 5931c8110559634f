// The style configuration dialog on the headless window system: how it opens over a
// configured textured style, what choosing another style, toggling a switch and changing a
// colour apply at once, and what Ok and Cancel leave behind.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "graphics/MFont.h"
#include "gui/ModalDriver.h"
#include "gui/core/MCaptionButton.h"
#include "gui/core/MControl.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/values/MSelector.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MColorEditor.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "kernel/MGlobals.h"
#include "platform/runloop/RunLoop.h"
#include "styles/MTexturedStyle.h"
#include "styles/MTexturedStyleConfiguration.h"
#include "styles/StylePackFixture.h"

namespace {

using stylepack::Key;
using Text = MStringT<60>;

// A text of its own (a const char* text is only referred to).
Text Copy(const std::string& text) {
  // The local copy matters for its type: data() on a non-const std::string yields char*, which
  // picks the constructor that copies. Passing the parameter's c_str() would leave the returned
  // Text referring to characters that are gone once a temporary argument dies.
  std::string buffer = text;
  return Text(buffer.data());
}
// The name is put together in a temporary string, so it goes through Copy; index 3 gives
// "MainColor3".
MStringAndHashT<24> MainColorKey(int index) { return MStringAndHashT<24>(Copy("MainColor" + std::to_string(index))); }

// The length comes from the buffer's size, so the result does not depend on a terminating zero.
std::string Utf8(const Text& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

MColor Colour(const char* text) {
  MColor colour;
  colour.ParseString(Text(text));
  return colour;
}

// Taking the array by reference fixes its length at kMainColorCount. The texts compare directly
// with the vectors of expected colours below, and a failure prints them readably.
std::vector<std::string> ColoursOf(const MColor (&colours)[MBaseStyle::kMainColorCount]) {
  std::vector<std::string> texts;
  for (const MColor& colour : colours) texts.push_back(Utf8(colour.GetString()));
  return texts;
}

// The five main colours each pack's definition gives, and the first colour scheme of each
// style's database (colours only, so that a scheme keeps the switches).
const std::vector<std::string> kNeonColours = {"102030FF", "405060FF", "E0E0E0FF", "00FF80FF", "00000080"};
const std::vector<std::string> kDuskScheme = {"503010FF", "201008FF", "F0D0A0FF", "FF8000FF", "10080480"};
// Differs from kNeonColours in every entry, so an expectation can tell the database's scheme from
// the colours of the pack itself.
const std::vector<std::string> kNeonScheme = {"112233FF", "445566FF", "DDDDDDFF", "00EE77FF", "01010180"};

// Replaces the whole database of the named style by one scheme. The name must be set before
// anything else, as it decides which database is meant, and Clear makes the new preset the first
// one whatever was there before. colours must hold at least kMainColorCount entries, since they
// are indexed without a check.
void WriteScheme(const char* style, const std::vector<std::string>& colours) {
  MBaseStylePresetManager manager;
  manager.SetStyleName(Text(style));
  manager.m_Database.Clear();
  auto* preset = new MXmlItem(Text("preset"), &manager.m_Database);
  for (int i = 0; i < MBaseStyle::kMainColorCount; ++i)
    preset->SetAttribute(MainColorKey(i), MVariant(Copy(colours[i])));
  // This manager ends with the function; the dialog has a manager of its own, which sees the
  // scheme only because it is saved here.
  manager.SaveXML();
}

// A control that counts its layouts: a window re-initialised by the style lays it out anew.
class LayoutProbe : public MControl {
 public:
  using MControl::MControl;
  // Counts before handing on to the base class, which still does the real work. Tests compare the
  // count before and after a change, so its absolute value means nothing.
  void InitializeControl() override {
    ++m_Layouts;
    MControl::InitializeControl();
  }
  int m_Layouts = 0;
};

// Gives each test a headless screen, a folder of three packs, a style configured from it and a
// visible owner window painted by that style. A test calls Open for the dialog and then either
// works on it directly or scripts m_Driver and runs DoModal.
class StyleDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::AddReference();
    MFont::Init();
    // The previous loop is kept so that TearDown can put it back; m_Loop dies with the fixture.
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    m_System.SetScreens({screen});
    m_System.SetModalPassCap(200);
    MWindows::Instance->Initialize(&m_System);

    // StyleFolder empties the folder first, so the list holds exactly these packs. The tests rely
    // on the positions Amber 0, Dusk 1 and Neon 2. All three packs define the same main colours,
    // so a colour that differs after a change of style must come from a scheme or a setting.
    m_Folder = stylepack::StyleFolder("StyleDialog");
    for (const char* name : {"Amber", "Dusk", "Neon"}) {
      stylepack::Pack pack = stylepack::WithFonts();
      for (int i = 0; i < MBaseStyle::kMainColorCount; ++i)
        pack.m_Definition.SetAttribute(MainColorKey(i), MVariant(Copy(kNeonColours[i])));
      stylepack::WritePack(pack, m_Folder, (std::string(name) + ".mstyle").c_str());
    }
    // Dusk and Neon get a scheme, Amber gets none here. The databases are written before a dialog
    // opens and looks for them.
    WriteScheme("Dusk", kDuskScheme);
    WriteScheme("Neon", kNeonScheme);

    // The path must be set before Configure, which loads the pack named by "Style" from it.
    m_Style.m_ResourcePath = Copy(m_Folder);
    m_Module.SetModuleName("StyleDialogTest");
    m_Module.SetDefaultStyle(&m_Style);
    // The switches start opposite to what a scheme without switches sets (inversion off, upper
    // case on), so loading such a scheme visibly changes both. The third colour is one that
    // neither the packs nor the schemes use.
    Configure({{"Style", "Neon"}, {"Resize", "1.2"}, {"ColorScheme", "0"}, {"InvertColors", "1"},
               {"EnableUpperCase", "0"}, {"MainColor2", "ABCDEFFF"}});

    m_Owner = new MWindow(&m_Module.GetRootControl(), Text("Owner"));
    m_Owner->SetControlFlag(MControlFlag::kAutoSaveState, false);
    // Created as a child of the owner, and not deleted separately in TearDown.
    m_Probe = new LayoutProbe(m_Owner, Text("Probe"));
    m_Owner->MakeWindow(nullptr, Text("Owner"), 0, {100, 100}, {400, 300}, 0);
    m_Owner->Show();
  }
  // Takes things down from the users to what they use: pending window events, the dialog, its
  // owner window, the queued notifications, and then the style's link to the module, the window
  // system and the fonts.
  void TearDown() override {
    while (m_System.GetServer().HandleNextEvent()) {
    }
    // The dialog goes before m_Owner, which is its owner window.
    m_Dialog.reset();
    delete m_Owner;
    MEventProcessor::Global.ExecuteEvents();
    m_Module.SetDefaultStyle(nullptr);
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    // m_Style is a member and outlives this function, so its fonts are cleared by hand while the
    // font library is still initialised. The loop after it closes the library as often as it was
    // opened, not just for the one Init in SetUp.
    for (MFont& font : m_Style.m_Fonts) font.Clear();
    while (MFont::GetInitCount() > 0) MFont::Close();
    MGlobalsInstance.m_ResourceLibrary.Clear();
    MWindows::ReleaseReference();
  }

  // Starts from an empty configuration at each call, so an attribute left out is absent rather
  // than carried over from the last call. LoadConfiguration takes the settings in, and Initialize
  // then puts them in force for m_Module.
  void Configure(std::initializer_list<std::pair<const char*, const char*>> attributes) {
    MXmlItem configuration(Text("StyleConfiguration"));
    for (const auto& [name, value] : attributes) configuration.SetAttribute(Key(name), MVariant(value));
    m_Style.LoadConfiguration(configuration);
    m_Style.Initialize(m_Module);
  }
  // The fixture owns the dialog, and the reference is good until the next Open or TearDown. On a
  // second call the new dialog is made before reset deletes the old one, so both exist for a
  // moment.
  MTexturedStyleConfiguration& Open() {
    MWindow* window = m_Style.ShowConfiguration(*m_Owner);
    m_Dialog.reset(window);
    auto* dialog = dynamic_cast<MTexturedStyleConfiguration*>(window);
    EXPECT_NE(dialog, nullptr);
    return *dialog;
  }
  // Looks through the caption of the "colors" panel by id; null if the panel or the button is not
  // there.
  static MCaptionButton* CaptionButton(MControl& dialog, const char* id) {
    MControl* panel = dialog.FindChild(Text("colors"));
    if (!panel) return nullptr;
    for (int i = 0; i < panel->m_CaptionButtons.GetCount(); ++i)
      if (Utf8(panel->m_CaptionButtons[i]->m_ID) == id) return panel->m_CaptionButtons[i];
    return nullptr;
  }
  // The user's click on a caption switch: the style's button control for it is clicked and
  // the queued notifications run.
  static void ClickCaptionButton(MControl& dialog, const char* id) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    MCaptionButton* button = CaptionButton(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    auto* shown = dynamic_cast<MButton*>(button->m_ButtonControl);
    ASSERT_NE(shown, nullptr) << "the style shows " << id << " in the panel's caption";
    shown->Click();
    // Click only queues the notification. Without this the dialog would not yet have reacted when
    // the caller checks it.
    MEventProcessor::Global.ExecuteEvents();
  }
  // The colours as configured, not those in force: m_MainColors also reflects the inversion, so
  // the two can differ while InvertColors is on.
  std::vector<std::string> StyleColours() { return ColoursOf(m_Style.m_ConfiguredMainColors); }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  std::string m_Folder;
  // Declared before m_Module, so it is destroyed after the module that used it.
  MTexturedStyle m_Style;
  MWindowsModule m_Module;
  MWindow* m_Owner = nullptr;  // owned
  LayoutProbe* m_Probe = nullptr;
  std::unique_ptr<MWindow> m_Dialog;
  // Refers to m_System and therefore has to be declared after it.
  ModalDriver m_Driver{m_System};
};

TEST(StyleSizes, AFactorShowsTheFirstSizeItReachesAndBeyondTheLargestNinetyPercent) {
  const std::pair<double, const char*> cases[] = {
      {1.0, "100%"}, {0.95, "100%"}, {0.9, "90%"}, {0.905, "100%"}, {3.5, "90%"}, {3.0, "300%"},
      {0.6, "60%"},  {0.61, "80%"},  {0.0, "60%"}, {-2.0, "60%"},   {2.5, "250%"}, {1e300, "90%"},
  };
  for (const auto& [resize, text] : cases)
    EXPECT_STREQ(MTexturedStyleSizes::Names[MTexturedStyleSizes::EntryOfResize(resize)], text) << resize;
}

TEST_F(StyleDialog, OpensOverTheStyleShowingItsSettingsWithoutApplyingAnything) {
  // The style's pack was renamed in the folder since it was loaded: the list finds it all the
  // same, ignoring case.
  const std::string renamed = stylepack::StyleFolder("StyleDialogRenamed");
  stylepack::WritePack(stylepack::WithFonts(), renamed, "dusk.mstyle");
  // The style is loaded while the path points to the folder with "dusk.mstyle", and the path is
  // set back before Open. The dialog thus lists "Dusk" while the style in force is still named
  // "dusk".
  m_Style.m_ResourcePath = Copy(renamed);
  Configure({{"Style", "dusk"}, {"Resize", "0.9"}, {"InvertColors", "1"}, {"EnableUpperCase", "0"}});
  m_Style.m_ResourcePath = Copy(m_Folder);
  // Read after Configure, since that call replaced the configuration made in SetUp.
  const std::vector<std::string> before = StyleColours();

  MTexturedStyleConfiguration& dialog = Open();
  EXPECT_EQ(Utf8(dialog.GetCaption()), "Style configuration");
  EXPECT_FALSE(dialog.HasControlFlag(MControlFlag::kLayoutKeepsRatioY)) << "flag bit 0x80000";
  EXPECT_TRUE(dialog.IsTopLevel());
  EXPECT_EQ(dialog.GetOwnerWindow(), m_Owner);
  EXPECT_EQ(dialog.GetMainStyle(), &m_Style);

  MSelector* list = dialog.m_StyleSelector;
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->m_Columns, 1) << "three styles make one column";
  EXPECT_EQ(list->GetSelected(), 1);
  EXPECT_EQ(Utf8(dialog.GetSelectedStyleName()), "Dusk");
  // The database is named by the list's spelling, not by the "dusk" of the configuration.
  EXPECT_EQ(Utf8(dialog.m_PresetManager.m_Name), "StyleSettings_Dusk");

  auto* size = ModalDriver::Find<MSelector>(dialog, "Resize");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->GetSelected(), 2) << "90%";
  EXPECT_TRUE(dialog.m_InvertColors);
  EXPECT_FALSE(dialog.m_EnableUpperCase);
  EXPECT_EQ(ColoursOf(dialog.m_MainColors), before);
  for (int i = 0; i < MBaseStyle::kMainColorCount; ++i) {
    auto* button = ModalDriver::Find<MColorSelectButton>(dialog, ("maincoloreditor" + std::to_string(i)).c_str());
    ASSERT_NE(button, nullptr) << i;
    EXPECT_EQ(Utf8(button->GetColor().GetString()), before[i]) << i;
  }

  EXPECT_FALSE(dialog.m_ChangeApplied) << "selecting the current style announced nothing";
  // The lower-case name is the proof that nothing was applied: choosing the list's entry would
  // have made it "Dusk".
  EXPECT_EQ(Utf8(m_Style.GetStyleName()), "dusk");
  EXPECT_EQ(StyleColours(), before);
  // The configuration as it was on opening, in its own spelling.
  EXPECT_EQ(Utf8(dialog.m_SavedConfiguration.GetAttribute(Key("Style"), Text())), "dusk");
}

// The count is rounded down: 8 styles have a root of about 2.8 and get 2 columns, 15 have about
// 3.9 and get 3. For 25 the root is 5, which the limit cuts to 4.
TEST_F(StyleDialog, TheStyleListTakesAColumnPerWholeSquareRootOfItsStylesUpToFour) {
  const std::pair<int, int> cases[] = {{1, 1}, {4, 2}, {8, 2}, {9, 3}, {15, 3}, {16, 4}, {25, 4}};
  for (const auto& [count, columns] : cases) {
    const std::string folder = stylepack::StyleFolder(("StyleList" + std::to_string(count)).c_str());
    // This pack has to be a real one because Configure loads it. The others are empty files,
    // created by a temporary stream that closes at once, and with this one they make up count.
    stylepack::WritePack(stylepack::WithFonts(), folder, "Neon.mstyle");
    // The list only names the other packs.
    for (int i = 1; i < count; ++i) std::ofstream(folder + "/Style" + std::to_string(i) + ".mstyle");
    m_Style.m_ResourcePath = Copy(folder);
    Configure({{"Style", "Neon"}});
    MTexturedStyleConfiguration& dialog = Open();
    EXPECT_EQ(dialog.m_StyleSelector->GetItemCount(), count);
    EXPECT_EQ(dialog.m_StyleSelector->m_Columns, columns) << count << " styles";
  }
}

TEST_F(StyleDialog, ChoosingAnotherStyleTakesItsColourSchemeAndKeepsSizeAndSwitches) {
  MTexturedStyleConfiguration& dialog = Open();
  dialog.Show();
  ASSERT_EQ(Utf8(dialog.GetSelectedStyleName()), "Neon");
  // A colour of the dialog that was never applied does not reach the new style.
  dialog.m_MainColors[0] = Colour("FF00FFFF");

  // Entry 1 is Dusk. Its pack defines kNeonColours like the others, so kDuskScheme below can only
  // come from the database.
  dialog.m_StyleSelector->PickItem(1);
  EXPECT_TRUE(dialog.m_ChangeApplied);
  EXPECT_EQ(Utf8(m_Style.GetStyleName()), "Dusk");
  // An absent attribute gives the empty default, so this checks that the attribute is there with
  // some text and leaves its value open.
  EXPECT_EQ(m_Style.GetConfiguration().GetAttribute(Key("SetDefaultColors"), Text()).IsEmpty(), false);
  EXPECT_EQ(StyleColours(), kDuskScheme) << "the first scheme of the new style's database";
  EXPECT_DOUBLE_EQ(m_Style.m_Resize, 1.2);
  // Loading a scheme through the preset manager resets switches the scheme lacks, but a change of
  // style takes the scheme's colours alone and leaves the switches as they were.
  EXPECT_TRUE(m_Style.m_InvertColors);
  EXPECT_FALSE(m_Style.m_UpperCase);

  EXPECT_EQ(ColoursOf(dialog.m_MainColors), kDuskScheme);
  for (int i = 0; i < MBaseStyle::kMainColorCount; ++i) {
    auto* button = ModalDriver::Find<MColorButton>(dialog, ("maincoloreditor" + std::to_string(i)).c_str());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Utf8(button->GetColor().GetString()), kDuskScheme[i]) << i;
  }
  EXPECT_EQ(Utf8(dialog.m_PresetManager.m_Name), "StyleSettings_Dusk") << "the schemes follow the style";
}

TEST_F(StyleDialog, ALoadedSchemeIsAppliedToTheStyleAndShownByTheDialog) {
  MTexturedStyleConfiguration& dialog = Open();
  dialog.Show();
  ASSERT_EQ(Utf8(dialog.m_PresetManager.m_Name), "StyleSettings_Neon");
  // Counts the dialog's change notifications. The handler's class derives from MEventTarget so
  // that it can be added to the event.
  int announced = 0;
  struct Counter : MEventTarget {
    int* count;
    void OnChange(MOnNotifyParams&) { ++*count; }
  } counter;
  counter.count = &announced;
  dialog.m_OnChange.Add(&counter, &Counter::OnChange);

  ASSERT_TRUE(dialog.m_PresetManager.LoadNextPreset(&dialog, 1));
  EXPECT_TRUE(dialog.m_ChangeApplied);
  EXPECT_EQ(StyleColours(), kNeonScheme);
  EXPECT_EQ(ColoursOf(dialog.m_MainColors), kNeonScheme);
  EXPECT_FALSE(dialog.m_InvertColors) << "a scheme without the switch turns inversion off";
  EXPECT_TRUE(dialog.m_EnableUpperCase) << "and upper case on";
  EXPECT_TRUE(m_Style.m_UpperCase);
  // Configured colour and colour in force can be compared here because the load has turned
  // inversion off.
  EXPECT_EQ(m_Style.m_MainColors[1], Colour(kNeonScheme[1].c_str())) << "the style was initialised with the scheme";
  EXPECT_EQ(Utf8(m_Style.GetStyleName()), "Neon");
  // The notifications are queued, so they must run before the count is read; a second announcement
  // would make it 2.
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(announced, 1) << "the load is the dialog's own change";
}

TEST_F(StyleDialog, InvertingAppliesAtOnceToEveryWindowOfTheStyleAndKeepsTheSchemeWindowsSize) {
  MTexturedStyleConfiguration& dialog = Open();
  dialog.Show();
  // The scheme window has to exist before the switch is clicked, as its size is what the change
  // might lose.
  dialog.m_PresetManager.ShowPresetWindow(dialog, 0);
  MControl* schemes = dialog.m_PresetManager.m_Window;
  ASSERT_NE(schemes, nullptr);
  ASSERT_TRUE(schemes->IsWindowVisible());
  // A window that keeps to its contents' size drops a size of its own when it is
  // initialised again: the user's larger size is to survive the change.
  schemes->SetControlFlag(MControlFlag::kSizeFollowsMinimalSize, true);
  const MVector2DT<int> grown(schemes->m_Size.x + 150, schemes->m_Size.y + 120);
  schemes->SetSize(grown);
  ASSERT_EQ(schemes->m_Size, grown);
  // Both values are taken after the windows are shown, so what differs later is due to the click.
  // The colour is the inverted one, as SetUp turns inversion on.
  const int layouts = m_Probe->m_Layouts;
  const MColor painted = m_Style.m_MainColors[0];

  ClickCaptionButton(dialog, "InvertColors");
  EXPECT_FALSE(dialog.m_InvertColors);
  EXPECT_FALSE(m_Style.m_InvertColors) << "applied at once";
  EXPECT_TRUE(dialog.m_ChangeApplied);
  EXPECT_NE(m_Style.m_MainColors[0], painted) << "the style was initialised again without the inversion";
  EXPECT_GT(m_Probe->m_Layouts, layouts) << "the owner, painted by the style, was re-initialised";
  // At least the grown size, not exactly: the new layout is allowed to need more room.
  EXPECT_GE(schemes->m_Size.x, grown.x);
  EXPECT_GE(schemes->m_Size.y, grown.y);

  // Upper case starts off, so this click turns it on. Had the dialog written back an old value for
  // the other switch, the inversion would return here.
  ClickCaptionButton(dialog, "EnableUpperCase");
  EXPECT_TRUE(m_Style.m_UpperCase);
  EXPECT_FALSE(m_Style.m_InvertColors) << "each change writes every current value";
}

// Two plug-in instances share one registered style: a change in one instance's dialog
// makes that instance's style private and leaves the other's as it was.
TEST_F(StyleDialog, AChangeToASharedStyleGoesToAPrivateCopyOfTheDialogsModule) {
  auto* shared = new MTexturedStyle;
  shared->m_ResourcePath = Copy(m_Folder);
  MXmlItem configuration(Text("StyleConfiguration"));
  configuration.SetAttribute(Key("Style"), MVariant("Neon"));
  configuration.SetAttribute(Key("InvertColors"), MVariant("1"));
  shared->LoadConfiguration(configuration);
  // InitMWindows initialises the shared style for each module in turn, so no separate Initialize
  // call is needed. The order makes second the last one.
  MWindowsModule first, second;
  first.InitMWindows(nullptr, shared, nullptr);
  second.InitMWindows(nullptr, shared, nullptr);
  ASSERT_EQ(shared->m_Module, &second) << "the style remembers the module that initialised it last";
  auto* owner = new MWindow(&first.GetRootControl(), Text("FirstEditor"));
  owner->SetControlFlag(MControlFlag::kAutoSaveState, false);
  owner->MakeWindow(nullptr, Text("FirstEditor"), 0, {100, 100}, {400, 300}, 0);
  owner->Show();

  // The style's own m_Module points to second, but the owner belongs to first. The expectations
  // below hold only if the dialog finds its module through the owner. The window is held locally
  // because it must go before owner and first do.
  std::unique_ptr<MWindow> window(shared->ShowConfiguration(*owner));
  auto& dialog = dynamic_cast<MTexturedStyleConfiguration&>(*window);
  dialog.Show();
  ClickCaptionButton(dialog, "InvertColors");

  EXPECT_EQ(second.GetDefaultStyle(), shared);
  EXPECT_TRUE(shared->m_InvertColors) << "the other instance's style is untouched";
  // Read after the click, as the private copy comes into being with the first change.
  MStyle* own = first.GetDefaultStyle();
  ASSERT_NE(own, shared);
  EXPECT_EQ(&dialog.GetConfiguredStyle(), own);
  EXPECT_EQ(dialog.GetMainStyle(), own) << "the dialog is painted by the style it changes";
  EXPECT_EQ(owner->GetMainStyle(), own);
  EXPECT_EQ(own->m_Module, &first);
  EXPECT_FALSE(dialog.GetConfiguredStyle().m_InvertColors);
  // The preset manager must follow to the copy as well, or loading a scheme would still change the
  // shared style.
  EXPECT_EQ(dialog.m_PresetManager.m_StyleTarget.m_PresetStyle, own);
  // The dialog goes before its owner, and the queued events run while both modules still exist.
  window.reset();
  delete owner;
  MEventProcessor::Global.ExecuteEvents();
}

TEST_F(StyleDialog, CancelAfterChangesRestoresTheOpeningConfigurationAndEndsWithCancel) {
  const std::vector<std::string> before = StyleColours();
  MTexturedStyleConfiguration& dialog = Open();
  // The steps are only recorded here and run in order inside DoModal. Each Then receives the
  // window that is modal at that moment: first the dialog, then the colour editor opened by the
  // click, and the dialog again once the editor's Ok has closed it.
  m_Driver
      .Then([](MControl& window) {
        auto* shown = dynamic_cast<MTexturedStyleConfiguration*>(&window);
        ASSERT_NE(shown, nullptr);
        // Entry 0 is Amber. Style, one colour and a switch are all changed, so that Cancel has
        // something of each kind to undo.
        shown->m_StyleSelector->PickItem(0);
      })
      .Click("maincoloreditor1")
      .Then([](MControl& window) {
        auto* editor = dynamic_cast<MColorEditor*>(&window);
        ASSERT_NE(editor, nullptr) << "the colour editor runs over the dialog";
        editor->SetColorEdited(MColorStorage(Colour("123456FF")), 1, 0);
      })
      .ClickText("Ok")
      .Then([this](MControl& window) {
        MEventProcessor::Global.ExecuteEvents();  // the colour button's notification
        EXPECT_EQ(Utf8(m_Style.GetStyleName()), "Amber");
        EXPECT_EQ(Utf8(m_Style.m_ConfiguredMainColors[1].GetString()), "123456FF") << "applied while open";
        ClickCaptionButton(window, "EnableUpperCase");
        EXPECT_TRUE(m_Style.m_UpperCase);
      })
      .Click("cancel");
  // Returns once the last step has clicked "cancel". The checks above ran while the dialog was
  // open and saw the changes in force; those below see the opening state again.
  EXPECT_EQ(dialog.DoModal(), MModalValue::Cancel);
  EXPECT_EQ(Utf8(m_Style.GetStyleName()), "Neon");
  EXPECT_EQ(StyleColours(), before);
  EXPECT_DOUBLE_EQ(m_Style.m_Resize, 1.2);
  EXPECT_TRUE(m_Style.m_InvertColors);
  EXPECT_FALSE(m_Style.m_UpperCase);
}

TEST_F(StyleDialog, OkAfterChangesEndsWithOkAndKeepsThem) {
  MTexturedStyleConfiguration& dialog = Open();
  m_Driver
      .Then([](MControl& window) {
        auto* size = ModalDriver::Find<MSelector>(window, "Resize");
        ASSERT_NE(size, nullptr);
        // The pick is applied as a factor: 250% becomes 2.5 both in m_Resize and in the
        // configuration's text.
        size->PickItem(9);  // 250%
      })
      .Then([](MControl& window) { ClickCaptionButton(window, "InvertColors"); })
      .Click("ok");
  EXPECT_EQ(dialog.DoModal(), MModalValue::Ok);
  EXPECT_DOUBLE_EQ(m_Style.m_Resize, 2.5);
  EXPECT_EQ(Utf8(m_Style.GetConfiguration().GetAttribute(Key("Resize"), Text())), "2.5");
  // SetUp starts with inversion on, so a single click leaves it off.
  EXPECT_FALSE(m_Style.m_InvertColors);
  EXPECT_EQ(Utf8(m_Style.GetStyleName()), "Neon");
}

}  // namespace
