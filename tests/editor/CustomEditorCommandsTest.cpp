// The editor's own commands: its context menu and what each entry does, the settings files,
// the named targets' switches, the GUI variants, and the analyser and tuner elements.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "EditorKit.h"
#include "editor/MCustomSwitch.h"
#include "editors/MGraphEditor.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MSystemEventParams.h"
#include "io/MFile.h"
#include "platform/appkit/InputEvent.h"
#include "platform/launch/Launch.h"
#include "platform/pasteboard/Pasteboard.h"
#include "support/FilePanelScript.h"

namespace {
using namespace editor_test;

using Panels = FilePanelScript;

// Records what would be opened (the last argument of each start) instead of starting it.
struct Launches {
  // The list is a function-local static because the hook is a plain function without an object.
  // All Launches objects therefore share it, and making a second one while the first is alive
  // would empty the first one's record.
  static std::vector<std::string>& Opened() {
    static std::vector<std::string> opened;
    return opened;
  }
  // Walks the argument array up to its null end, so the last pointer seen is the address to open;
  // an array without arguments records an empty string.
  static int Record(const PlatformLaunchRequest& request, int* status) {
    const char* const* argument = request.arguments;
    std::string last;
    while (*argument) last = *argument++;
    Opened().push_back(last);
    if (status) *status = 0;
    return 0;
  }
  Launches() : m_Previous(PlatformSetLaunchHook(&Record)) { Opened().clear(); }
  ~Launches() { PlatformSetLaunchHook(m_Previous); }
  PlatformLaunchHook m_Previous;
};

// Binary mode keeps the bytes as they are on disk, which the newline and PNG checks depend on. A
// file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Adds to the kit what the commands reach outside the editor: a pasteboard server of its own and a
// folder for the files they write. The helpers drive the editor as a user would, through menus and
// mouse events.
class EditorCommands : public EditorKit {
 protected:
  void SetUp() override {
    EditorKit::SetUp();
    m_PreviousPasteboard = pasteboard::SetServer(&m_Pasteboard);
    m_Folder = std::string(std::getenv("HOME")) + "/editor-commands";
    MFile::CreatePath(MStringT<60>(m_Folder.c_str()));
  }
  // The pasteboard server is a member of the fixture, so the pointer to it has to be withdrawn
  // before the fixture goes. The steps run in the reverse order of SetUp.
  void TearDown() override {
    pasteboard::SetServer(m_PreviousPasteboard);
    EditorKit::TearDown();
  }
  // The product of four macro controls named "M1" to "M4" over the given root attributes
  // and children, loaded into an editor that has a window.
  Editor& Open(const std::string& attributes, const std::string& children) {
    // Both strings are pasted in as XML text. The count of 4 in multi is what the naming loop
    // below relies on when it indexes m_MultiParameters, so the two must change together.
    Make("<plugin multi=\"4\" Background=\"bg\" " + attributes + ">" + children + "</plugin>");
    AddPicture("bg", 400, 300);
    for (int i = 0; i < 4; ++i)
      m_Product->m_MultiParameters[i]->m_Name = MStringT<60>(MStringT<60>::Format("M{0}").arg(static_cast<long long>(i + 1)));
    Editor& editor = Load();
    editor.SetControlFlag(MControlFlag::kAutoSaveState, false);
    editor.CreateSystemWindow(MStringT<60>("Glarvex"), 0, {0, 0}, Size(400, 300), nullptr, 0);
    editor.Initialize();
    return editor;
  }
  // The rows of the editor's context menu, each "text|id".
  std::vector<std::string> MenuRows() {
    // No choice is queued, so the menu is recorded and no entry runs. A right click that shows no
    // menu gives an empty list, which fails the comparison.
    ScriptedUser user;
    MOnClickParams click{};
    m_Editor->OnRightClick(click);
    return user.Menus().empty() ? std::vector<std::string>() : user.Menus().back();
  }
  // The icon of the context menu's row id; -2 when there is no such row.
  int IconOf(int64_t id) {
    // The hook's lambda captures nothing, so the wanted id and the result travel through statics
    // that are set anew on each call. Its -1 picks no entry. The hook is static to MMenu, so it is
    // put back before returning; left in place it would answer -1 to later menus.
    static int64_t wanted;
    static int icon;
    wanted = id;
    icon = -2;
    MMenu::RunHook previous = MMenu::SetRunHook([](MMenu& menu, MControl*) {
      for (int i = 0; i < menu.GetItemCount(); ++i)
        if (menu.GetMenuItem(i).m_ID == wanted) icon = menu.GetMenuItem(i).m_Icon;
      return -1;
    });
    MOnClickParams click{};
    m_Editor->OnRightClick(click);
    MMenu::SetRunHook(previous);
    return icon;
  }
  void Choose(int64_t id) {
    ScriptedUser user;
    // The choice is queued before the right click because the menu asks for it while OnRightClick
    // runs. Tests check the command's effect right after this returns. An id of -1 stands for a
    // menu closed without a choice.
    user.ChooseInNextMenu(static_cast<int>(id));
    MOnClickParams click{};
    m_Editor->OnRightClick(click);
  }
  MControl* Child(const std::string& name) {
    for (int i = 0; i < m_Editor->GetChildCount(); ++i)
      if (Text(m_Editor->GetChild(i)->GetID()) == name) return m_Editor->GetChild(i);
    return nullptr;
  }
  // Presses and releases at one point, two pixels inside the control's top left corner, so the
  // control needs at least three pixels each way. Commands that go through the event queue have
  // not run yet on return; callers drain it with ExecuteEvents.
  void Click(MControl& control) {
    MSystemEventParams press{};
    press.m_Kind = MSystemEventParams::kButtonPress;
    press.m_X = control.m_TotalPosition.x + 2;
    press.m_Y = control.m_TotalPosition.y + 2;
    control.PerformEvent(press, 0);
    MSystemEventParams release = press;
    release.m_Kind = MSystemEventParams::kButtonRelease;
    control.PerformEvent(release, 0);
  }

  pasteboard::Server m_Pasteboard;
  pasteboard::Server* m_PreviousPasteboard = nullptr;
  std::string m_Folder;
};

// The order counts, since whole lists are compared. Separators appear as rows with no text and id
// 0, and "50%" has id 0 too, so an id alone does not identify a row.
const std::vector<std::string> kCommonRows = {
    "50%|0", "75%|1", "100%|2", "150%|3", "200%|4", "Copy settings|220", "Paste settings|221", "Save screenshot|210",
    "|0", "WWW|200", "Documentation|201", "Contact support|202", "Open presets folder|203", "Version: 1.2|204", "|0",
    "GPU acceleration|300"};

TEST_F(EditorCommands, TheMenuListsZoomSettingsLinksAndSwitchesAfterTheDefinitionsEntries) {
  struct Case {
    const char* attributes;
    const char* children;
    bool sleepAvailable;
    std::vector<std::string> first;  // the rows before the common ones
    std::vector<std::string> last;   // the rows after them
  };
  // The oversampling rows stop at the definition's maximum: 1 gives just OFF, 8 gives ids 2000 to
  // 2003. Target 99 matches none of the four macro controls; it makes no row and uses up no id, so
  // target 2 still gets 1000. The separator follows these entries and is absent when there are
  // none.
  const Case cases[] = {
      {"", "", false, {}, {"Tablet mode|303"}},
      {"", "", true, {}, {"Intelligent sleep on silence|301", "Current status: Active|302", "Tablet mode|303"}},
      {"maxoversampling=\"1\"", "<menu target=\"oversampling\"/>", false, {"Oversampling OFF|2000", "|0"}, {"Tablet mode|303"}},
      {"maxoversampling=\"8\"", "<menu target=\"oversampling\"/><menu target=\"99\"/><menu target=\"2\"/>", false,
       {"Oversampling OFF|2000", "Oversampling 2x|2001", "Oversampling 4x|2002", "Oversampling 8x|2003", "M2|1000", "|0"},
       {"Tablet mode|303"}},
  };
  for (const Case& c : cases) {
    Open(c.attributes, c.children);
    // The switch is global while the feature flag belongs to the product, so the flag is set after
    // Open. The switch's own row needs the feature; the status row needs the feature and the
    // switch.
    MWindows::PluginSleepOnSilence.store(1);
    m_Product->m_Features.m_SleepOnSilence = c.sleepAvailable;
    std::vector<std::string> expected = c.first;
    expected.insert(expected.end(), kCommonRows.begin(), kCommonRows.end());
    expected.insert(expected.end(), c.last.begin(), c.last.end());
    EXPECT_EQ(MenuRows(), expected) << c.attributes << c.children;
  }
  // While the plug-in sleeps the status says so; with the switch off there is no status.
  m_Product->m_Features.m_SleepOnSilence = true;
  // Goes on with the product of the last case. "Tablet mode" is the last row, so size() - 2 is the
  // status row while the switch is on, and the switch's own row once the status is gone.
  m_Product->m_Asleep = 1;
  std::vector<std::string> rows = MenuRows();
  EXPECT_EQ(rows[rows.size() - 2], "Current status: Disabled|302");
  MWindows::PluginSleepOnSilence.store(0);
  rows = MenuRows();
  EXPECT_EQ(rows[rows.size() - 2], "Intelligent sleep on silence|301");
  MWindows::PluginSleepOnSilence.store(1);
}

TEST_F(EditorCommands, ChoicesSwitchMacroControlsOversamplingGPUAndZoom) {
  Open("maxoversampling=\"8\"", "<menu target=\"oversampling\"/><menu target=\"3\"/>");
  // Targets count from 1, so target 3 is index 2. Its menu id is still 1000, because ids follow
  // the order of the entries and not the target numbers.
  MAudioPlugin::MMultiParameter& macro = *m_Product->m_MultiParameters[2];
  macro.m_Parameter.LoadValue(0.5);
  // Exactly 0.5 is on: the entry carries the check mark and choosing it turns it off.
  EXPECT_EQ(IconOf(1000), MStdIcon::ParseString(MStringT<60>("checkboxon")));
  EXPECT_EQ(IconOf(2000), MStdIcon::ParseString(MStringT<60>("checkboxon")));
  EXPECT_EQ(IconOf(2001), MStdIcon::ParseString(MStringT<60>("checkboxoff")));
  // Switching writes the ends of the range and does not remember the earlier value: 0.5 becomes 0,
  // and the next choice makes it 1, not 0.5 again.
  Choose(1000);
  EXPECT_EQ(macro.m_Parameter.GetEdited(), 0.0);
  Choose(1000);
  EXPECT_EQ(macro.m_Parameter.GetEdited(), 1.0);

  // The id less 2000 is the stored index, and the factor is two to that power: 2003 gives index 3
  // and factor 8.
  Choose(2003);
  EXPECT_EQ(m_Product->m_CustomData->m_Oversampling.m_Storage.GetRaw(), 3);
  EXPECT_EQ(m_Product->GetOversamplingFactor(), 8);

  const std::string gpu = Text(MWindows::GetGPUSettingsPath());
  // EnableGPU is global and each choice also writes it to the settings file, so the variable and
  // the file are both put back at the end. Starting from 1 shows that switching on writes another
  // value: 1 goes to 0, then 0 goes to 2.
  const int before = MWindows::EnableGPU;
  MWindows::EnableGPU = 1;
  Choose(300);
  EXPECT_EQ(MWindows::EnableGPU, 0);
  EXPECT_NE(ReadFile(gpu).find("Enable=\"0\""), std::string::npos) << ReadFile(gpu);
  Choose(300);
  EXPECT_EQ(MWindows::EnableGPU, 2);
  EXPECT_NE(ReadFile(gpu).find("Enable=\"2\""), std::string::npos) << ReadFile(gpu);
  MWindows::EnableGPU = before;
  MWindows::StoreGPUSettings();

  // 100 % at DPI factor 1 is half the base picture; 200 % all of it.
  Choose(2);
  EXPECT_EQ(m_Editor->m_Size, Size(200, 150));
  Choose(4);
  EXPECT_EQ(m_Editor->m_Size, Size(400, 300));
  // No choice changes nothing.
  Choose(-1);
  EXPECT_EQ(macro.m_Parameter.GetEdited(), 1.0);
}

TEST_F(EditorCommands, SettingsFilesAreOneDollarLineAndAnyTreeFormReadsBack) {
  Open("publicmulti=\"4\"", "");
  Panels panels;
  MAudioPlugin::MMultiParameter& macro = *m_Product->m_MultiParameters[0];
  macro.m_Parameter.LoadValue(0.25);
  const std::string path = m_Folder + "/mine";
  Panels::Answer() = path;
  m_Editor->CopySettings();
  const std::string written = ReadFile(path + ".settings");
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written[0], '$');
  // find returns the first newline, so a match at the last position means there is exactly one and
  // it ends the file. With no newline at all the comparison fails too.
  EXPECT_EQ(written.find('\n'), written.size() - 1) << "one line";

  macro.m_Parameter.LoadValue(0.75);
  Panels::Answer() = path + ".settings";
  m_Editor->PasteSettings();
  EXPECT_NEAR(macro.m_Parameter.GetEdited(), 0.25, 1e-9);

  // Cancelled: nothing changes.
  macro.m_Parameter.LoadValue(0.75);
  Panels::Answer() = "";
  m_Editor->PasteSettings();
  EXPECT_NEAR(macro.m_Parameter.GetEdited(), 0.75, 1e-9);
  // The cancelled paste is in the list as well: the panel was asked, and the empty answer ended
  // the command.
  EXPECT_EQ(Panels::Asked(), (std::vector<std::string>{"save:Save settings", "open:Load settings", "open:Load settings"}));

  // The same settings as plain XML.
  MXmlItem item;
  // MXmlItem reads the dollar form and writes the same tree out as XML text. The macro control is
  // still at 0.75 from the cancelled paste, so the 0.25 at the end can come only from this second
  // file.
  item.Load(MStringT<60>((path + ".settings").c_str()));
  const std::string plain = m_Folder + "/plain.settings";
  item.SaveXML(MStringT<60>(plain.c_str()), 0);
  ASSERT_EQ(ReadFile(plain).rfind("<", 0), 0u) << ReadFile(plain);
  Panels::Answer() = plain;
  m_Editor->PasteSettings();
  EXPECT_NEAR(macro.m_Parameter.GetEdited(), 0.25, 1e-9);
}

TEST_F(EditorCommands, ModifiedClicksOnCopyABOpenTheSettingsDialogsInsteadOfCopying) {
  Open("publicmulti=\"4\"", "<control target=\"copyab\" size=\"20;20\"/>");
  Panels panels;
  auto* copy = dynamic_cast<MCustomSwitch*>(Child("copyab"));
  ASSERT_NE(copy, nullptr);
  MAudioPlugin::MCustomPluginData& data = *m_Product->m_CustomData;
  data.m_ABValues[1].Clear();
  // The command key turns the copy into saving and the option key turns it into loading, which the
  // order of the two panels proves. The server keeps the flags between calls, so they are cleared
  // before the plain click below.
  m_System.GetServer().SetModifierFlags(appkit::kCommandKeyMask);
  m_Editor->CopyAB();
  m_System.GetServer().SetModifierFlags(appkit::kOptionKeyMask);
  m_Editor->CopyAB();
  m_System.GetServer().SetModifierFlags(0);
  EXPECT_EQ(Panels::Asked(), (std::vector<std::string>{"save:Save settings", "open:Load settings"}));
  EXPECT_EQ(data.m_ABFilled, 0) << "no A/B copy";
  // A plain click copies the A/B state through the switch's click.
  Click(*copy);
  // The queue is drained first; otherwise the count of 2 could hold merely because the click's
  // handler had not run yet.
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(Panels::Asked().size(), 2u);
}

TEST_F(EditorCommands, AScreenshotGetsAPNGExtensionOnlyWhenItHasNone) {
  Open("", "");
  Panels panels;
  struct Case {
    std::string answer;
    std::string written;
  };
  const Case cases[] = {{m_Folder + "/shot", m_Folder + "/shot.png"}, {m_Folder + "/shot.PNG", m_Folder + "/shot.PNG"}};
  for (const Case& c : cases) {
    // A file left by an earlier run would satisfy the checks even if nothing were saved. Where
    // file names ignore case, this also removes the first case's "shot.png" before "shot.PNG" is
    // tried.
    std::remove(c.written.c_str());
    Panels::Answer() = c.answer;
    m_System.RequestRedraw(*m_Editor, 0, 0, 400, 300);
    Choose(210);
    const std::string png = ReadFile(c.written);
    // A PNG starts with an eight-byte signature whose bytes 1 to 3 are the letters "PNG", so a
    // longer file holds more than the signature.
    ASSERT_GT(png.size(), 8u) << c.written;
    EXPECT_EQ(png.substr(1, 3), "PNG");
  }
  EXPECT_EQ(Panels::Asked().back(), "save:Save screenshot");
}

TEST_F(EditorCommands, TheGUISwitchRunsAtTheNextQueueDrainAndCyclesTheVariants) {
  // The variants have switches of different sizes, and one has an analyser where the other has a
  // tuner, so the checks can tell which is loaded. Sources count from 1: source 3 is
  // m_Analyzers[2] and source 4 is m_Tuners[3].
  Make("<plugin multi=\"2\" Background=\"bg\" GUICount=\"2\">"
       "<GUI0 Background=\"bg\"><control target=\"gui\" size=\"20;20\"/><control type=\"analyzer\" source=\"3\" size=\"50;50\"/></GUI0>"
       "<GUI1 Background=\"bg\"><control target=\"gui\" size=\"30;30\"/><control type=\"tuner\" source=\"4\" size=\"50;50\"/></GUI1>"
       "</plugin>");
  AddPicture("bg", 400, 300);
  Load();
  MAudioPlugin::MCustomPluginData& data = *m_Product->m_CustomData;
  ASSERT_NE(data.m_Analyzers[2], nullptr);
  MControl* first = Child("gui");
  ASSERT_NE(first, nullptr);
  MOnClickParams click{};
  click.m_Sender = first;
  // The handler just queues the switch. Running it at once would destroy the control whose click
  // is still being handled, so the index stays 0 until the queue is drained.
  m_Editor->OnSwitchGUIHandler(click);
  EXPECT_EQ(data.m_GUIIndex, 0) << "not inside the click";
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(data.m_GUIIndex, 1);
  EXPECT_EQ(m_Editor->GetPlacements().size(), 2u);
  // Rectangles include their right edge: a width of 30 at position 0 ends at 29, and GUI0's width
  // of 20 ends at 19.
  EXPECT_EQ(m_Editor->GetPlacements()[0].m_Rect.right, 29) << "GUI1's switch";
  EXPECT_EQ(data.m_Analyzers[2], nullptr);
  EXPECT_NE(data.m_Tuners[3], nullptr);

  m_Editor->OnSwitchGUIHandler(click);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(data.m_GUIIndex, 0) << "back to the first variant";
  EXPECT_EQ(m_Editor->GetPlacements()[0].m_Rect.right, 19);
  EXPECT_EQ(data.m_Tuners[3], nullptr);
  EXPECT_NE(data.m_Analyzers[2], nullptr);
  MXmlItem configuration;
  m_Product->LoadGlobalConfiguration(configuration, 0);
  // GetAttribute takes no name and reads the attribute HasAttribute has just found, so these two
  // calls belong together. The stored number counts on, 0, 1, 2, while the index in use is reduced
  // by the variant count: 2 modulo 2 is 0.
  ASSERT_TRUE(configuration.HasAttribute("GUI"));
  EXPECT_EQ(configuration.GetAttribute().GetInt32(), 2);
}

TEST_F(EditorCommands, AnalyserAndTunerElementsCheckTheirSourceAndMakePlainViews) {
  struct Failure {
    const char* element;
    const char* message;
  };
  // Valid sources run from 1 to 16, so 0 and 17 are refused, and the type name matches in capitals
  // too. A missing source has its own message, distinct from an invalid one.
  for (const Failure& f : {Failure{"<control type=\"analyzer\" source=\"17\"/>", "Analyzer has invalid source."},
                           Failure{"<control type=\"ANALYZER\" source=\"0\"/>", "Analyzer has invalid source."},
                           Failure{"<control type=\"tuner\" source=\"0\"/>", "Tuner has invalid source."},
                           Failure{"<control type=\"tuner\"/>", "Could not find required attribute (source)."}}) {
    Make(std::string("<plugin multi=\"1\" Background=\"bg\">") + f.element + "</plugin>");
    AddPicture("bg", 400, 300);
    EXPECT_NE(LoadError().find(f.message), std::string::npos) << f.element << ": " << LoadError();
  }

  Make("<plugin multi=\"1\" Background=\"bg\"><control type=\"analyzer\" source=\"16\" pos=\"10;10\" size=\"100;50\"/>"
       "<control type=\"tuner\" source=\"1\" notes=\"40, 45,50\" polytuner=\"0\" size=\"60;40\"/></plugin>");
  AddPicture("bg", 400, 300);
  Load();
  MAudioPlugin::MCustomPluginData& data = *m_Product->m_CustomData;
  MSpectralAnalyzerAdvanced* analyzer = data.m_Analyzers[15].get();
  ASSERT_NE(analyzer, nullptr);
  EXPECT_EQ(analyzer->m_Source, 2);
  ASSERT_EQ(analyzer->GetGraphEditorCount(), 1);
  MGraphEditor& view = *analyzer->m_GraphEditors[0];
  EXPECT_EQ(Text(view.GetID()), "Graph");
  EXPECT_EQ(view.m_Parent, m_Editor.get());
  EXPECT_TRUE(view.HasControlFlag(MControlFlag::kStatic));
  // The axis holds base-ten logarithms: these two are the logarithms of 20 and 20000.
  EXPECT_DOUBLE_EQ(view.m_XMin, 1.3010299956639813);
  EXPECT_DOUBLE_EQ(view.m_XMax, 4.301029995663981);
  EXPECT_EQ(view.m_Options & (MGraphEditor::kCursorText | MGraphEditor::kCursorLineX), 0u) << "no note names";
  // The second dB axis follows the zoom only while the analyser's display option says so.
  EXPECT_EQ((view.m_Options & MGraphEditor::kLabelsY2FollowZoom) != 0,
            (analyzer->m_Capabilities & MSpectralAnalyzerAdvanced::CapabilityGainAxis2Zoom) != 0);
  for (int k = 0; k < 4; ++k) analyzer->m_ProcessorEnabled[k] = 0;
  analyzer->InitializeSubSystems(1);
  EXPECT_EQ(analyzer->ComputePeakMax(), 0.0f);

  MPolyTunerViewWithProcessors* tuner = data.m_Tuners[0].get();
  ASSERT_NE(tuner, nullptr);
  EXPECT_EQ(Text(tuner->GetID()), "");
  // The notes are stored from index 1 and the blank after a comma is skipped, so "40, 45,50" puts
  // 40 at 1 and 50 at 3. The attribute polytuner="0" accounts for kPolyTunerOff in the flags
  // below.
  EXPECT_EQ(tuner->m_PolyTuner.Settings().Notes[1], 40);
  EXPECT_EQ(tuner->m_PolyTuner.Settings().Notes[3], 50);
  EXPECT_EQ(tuner->m_ViewFlags, MPolyTunerViewWithProcessors::kPolyTunerOff | 2);
  EXPECT_EQ(tuner->m_ControlType, MControlType::NoBackground);
}

TEST_F(EditorCommands, NamedTargetsGetTheirValuesAndTheirClicksRunTheCommands) {
  Open("publicmulti=\"4\" www=\"https://example.test/p\" email=\"help@example.test\"",
       "<control target=\"a\" size=\"10;10\"/><control target=\"B\" size=\"10;10\"/>"
       "<control target=\"bypass\" size=\"10;10\"/><control target=\"oversampling\" size=\"10;10\"/>"
       "<control target=\"presetnext\" size=\"10;10\"/><control target=\"panic\" size=\"10;10\"/>"
       "<control target=\"www\" size=\"10;10\"/><control target=\"help\" size=\"10;10\"/>"
       "<control target=\"email\" size=\"10;10\"/><control target=\"nothing\" size=\"10;10\"/>");
  MAudioPlugin::MCustomPluginData& data = *m_Product->m_CustomData;
  auto sw = [&](const char* name) { return dynamic_cast<MCustomSwitch*>(Child(name)); };
  ASSERT_TRUE(sw("a") && sw("B") && sw("bypass") && sw("oversampling") && sw("presetnext") && sw("nothing"));
  // Addresses are compared, so the switch has to work on the product's own value and not on a
  // copy. The letter may be in either case: "a" is slot 0 and "B" is slot 1. An unknown target
  // still makes a switch, but one without a value or a click handler.
  EXPECT_EQ(sw("a")->GetValue(), &data.m_SelectedValues[0]);
  EXPECT_EQ(sw("B")->GetValue(), &data.m_SelectedValues[1]);
  EXPECT_EQ(sw("oversampling")->GetValue(), &data.m_Oversampling);
  EXPECT_EQ(sw("nothing")->GetValue(), nullptr);
  EXPECT_EQ(sw("nothing")->m_OnLeftUp.GetHandlerCount(), 0);
  auto* tag = dynamic_cast<Editor::MTaggedInteger*>(sw("presetnext")->m_Tags.Get(0));
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->m_Value, 0) << "the main preset's index";

  // The bypass switch edits the plug-in's own bypass byte.
  auto* bypass = dynamic_cast<MValueNumber<char, char, 1, 0>*>(sw("bypass")->GetValue());
  ASSERT_NE(bypass, nullptr);
  // The switch has a value object of its own over the product's byte, so the storage pointers are
  // compared and not the objects. That is why the click below changes what IsBypassed reads.
  EXPECT_EQ(bypass->m_Storage.GetPointer(), m_Product->m_Bypass->m_Storage.GetPointer());
  Click(*sw("bypass"));
  EXPECT_TRUE(m_Product->IsBypassed());

  // The oversampling switch's change applies its index.
  data.m_Oversampling.m_Storage.Set(2);
  sw("oversampling")->m_OnChange.ExecuteImmediately(MOnNotifyParams{nullptr, sw("oversampling"), 0});
  EXPECT_EQ(m_Product->GetOversamplingFactor(), 4);

  // Made before the clicks so that no browser or mail program starts. Four switches are clicked
  // but three openings are expected, because panic sets a request flag instead. The definition
  // gives no separate help address, and the help switch opens the www one.
  Launches launches;
  for (const char* name : {"www", "help", "email", "panic"}) Click(*Child(name));
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(Launches::Opened(), (std::vector<std::string>{"https://example.test/p", "https://example.test/p",
                                                          "mailto:help@example.test?subject=Glarvex"}));
  EXPECT_NE(m_Product->m_RequestFlags & MAudioPluginBase::kRequestPanic, 0);
  // The menu's web entries go below the firm's site.
  Launches::Opened().clear();
  Choose(200);
  Choose(204);
  ASSERT_EQ(Launches::Opened().size(), 2u);
  // "/Glarvex/" has 9 characters, so a last match at size minus 9 means that the address ends with
  // it.
  EXPECT_EQ(Launches::Opened()[0].rfind("/Glarvex/"), Launches::Opened()[0].size() - 9) << Launches::Opened()[0];
  EXPECT_NE(Launches::Opened()[1].find("/Glarvex/version-check?v=1.2"), std::string::npos) << Launches::Opened()[1];
}

TEST(TunerView, TheSwitchesChooseWhichTunersAreFed) {
  struct Case {
    bool mono;
    bool poly;
    bool polyTunerOff;
    bool monoFed;
    bool polyFed;
  };
  // The mono tuner is fed exactly when its own switch is on. The polyphonic one is fed when its
  // switch is on, and also when kPolyTunerOff is set while the mono switch is on, as the third
  // case shows; the flag alone, in the second, feeds neither.
  const Case cases[] = {
      {false, true, false, false, true}, {false, false, true, false, false}, {true, false, true, true, true},
      {true, false, false, true, false}, {true, true, false, true, true},
  };
  std::vector<float> block(256, 0.25f);
  for (const Case& c : cases) {
    MPolyTunerViewWithProcessors view;
    view.m_Tuner.Initialize(48000);
    view.m_PolyTuner.Initialize(48000);
    view.Settings().TunerEnabled = c.mono;
    view.Settings().PolyTunerEnabled = c.poly;
    view.m_ViewFlags = c.polyTunerOff ? MPolyTunerViewWithProcessors::kPolyTunerOff : 0;
    const int mono = view.m_Tuner.GetFillPosition(), poly = view.m_PolyTuner.GetFillPosition();
    view.Process(block.data(), 256);
    EXPECT_EQ(view.m_Tuner.GetFillPosition() != mono, c.monoFed) << c.mono << c.poly << c.polyTunerOff;
    EXPECT_EQ(view.m_PolyTuner.GetFillPosition() != poly, c.polyFed) << c.mono << c.poly << c.polyTunerOff;
  }
}

TEST(TunerView, ABusyTunerSkipsTheBlockInsteadOfWaiting) {
  MPolyTunerViewWithProcessors view;
  view.m_Tuner.Initialize(48000);
  view.m_PolyTuner.Initialize(48000);
  std::vector<float> block(256, 0.25f);
  const int mono = view.m_Tuner.GetFillPosition(), poly = view.m_PolyTuner.GetFillPosition();
  {
    // The set-up and the painting hold the locks on another thread.
    std::atomic<int> step{0};
    // The step counter orders the two threads: 1 says that both locks are held, 2 lets the owner
    // release them. Process is called between the two, so it meets both locks taken.
    std::thread owner([&] {
      MLockerT<1> a(view.m_Tuner.m_Lock);
      MLockerT<1> b(view.m_PolyLock);
      step = 1;
      while (step.load() != 2) std::this_thread::yield();
    });
    while (step.load() != 1) std::this_thread::yield();
    // The owner releases the locks only after this call has returned, so a Process that waited for
    // them would hang the test instead of failing an expectation.
    view.Process(block.data(), 256);
    EXPECT_EQ(view.m_Tuner.GetFillPosition(), mono);
    EXPECT_EQ(view.m_PolyTuner.GetFillPosition(), poly);
    step = 2;
    // The thread reads step by reference, so it has to end before the block does.
    owner.join();
  }
  // With the locks free the same block is taken by both tuners, so a skipped block leaves nothing
  // behind that stops the next one.
  view.Process(block.data(), 256);
  EXPECT_NE(view.m_Tuner.GetFillPosition(), mono);
  EXPECT_NE(view.m_PolyTuner.GetFillPosition(), poly);
}

}  // namespace
