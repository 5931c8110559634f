// The saved state of windows and controls: the state tree both ways, screen fitting on a
// headless screen, the state file and the compound identifier.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gui/core/MCaptionButton.h"
#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "styles/MPlainStyle.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MFileStream.h"
#include "io/MVariant.h"
#include "io/MXmlItem.h"
#include "kernel/StringTestSupport.h"
#include "platform/runloop/RunLoop.h"

namespace {

using Rect = MRectT<int>;
using Point = MVector2DT<int>;
using Screen = MWindowSystemHeadless::Screen;

// The factor is read on each call, so a test can change m_Factor at any time; at 1.0 stored sizes
// and window sizes are the same numbers.
struct ScaledStyle : MPlainStyle {
  double GetResizeFactor() override { return m_Factor; }
  double m_Factor = 1.0;
};

// A window (or control) that counts SetDefaultState and may keep a state of its own.
struct Control : MControl {
  Control(MControl* parent, const char* id) : MControl(parent, MStringT<60>(id)) {}
  void SetDefaultState() override {
    // Counts before forwarding to the real reset, so a test can tell a sub-control that was reset
    // from one that was loaded or skipped.
    ++defaults;
    MControl::SetDefaultState();
  }
  int defaults = 0;
};

// Gives the attribute's value as UTF-8, or "<missing>" when the item has no such attribute, so an
// absent attribute is not confused with one holding an empty string.
std::string Text(MXmlItem& item, const char* name) {
  MAttribute* attribute = item.FindAttribute(MStringAndHashT<24>(MStringT<60>(name)));
  return attribute ? Utf8(attribute->m_Value.GetString()) : std::string("<missing>");
}

// Gives each test one headless 1920 by 1080 screen and a style shared by the windows it opens.
// Windows are locals of the test body, so they are gone before TearDown runs and before m_Style,
// to which they keep a plain pointer, is destroyed.
class WindowState : public ::testing::Test {
 protected:
  // The root's own heartbeat stays on the real loop, which nothing runs here.
  void SetUp() override {
    // The reference comes before the first use of MWindows::Instance and is given back last in
    // TearDown.
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    Screen screen;
    screen.m_Frame = {0, 0, 1920, 1080};
    // The frame counts y upwards from the bottom, so a height of 1055 from 0 leaves out the top
    // rows: 1080 - 1055 = 25, the first usable row when counted from the top.
    screen.m_VisibleFrame = {0, 0, 1920, 1055};  // usable area (0, 25, 1919, 1079)
    screen.m_BackingScale = 1;
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the root finishes while the manual loop is still the main one, and
    // the previous loop returns before the reference is released.
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }
  // A window with the style, its native window open at position with size; its size is
  // its own (it does not follow its minimal size).
  void Open(MControl& window, Point position, Point size) {
    window.m_Style = &m_Style;
    // With this flag on, the size would follow the minimal size and the sizes the tests compare
    // would not hold.
    window.SetControlFlag(MControlFlag::kSizeFollowsMinimalSize, false);
    window.m_Size = size;
    window.CreateSystemWindow(MStringT<60>("Caption"), 0, position, size, nullptr, 0);
    // The rectangle includes its last column and row: position (40, 35) with size (450, 300)
    // becomes (40, 35, 489, 334).
    window.SetWindowPositionAndSize(Rect::FromPositionAndSize(position, size));
    window.m_Position = position;
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  ScaledStyle m_Style;
};

TEST_F(WindowState, PositionAndSizeRoundTripUnderTheResizeFactor) {
  m_Style.m_Factor = 1.5;
  Control saved(nullptr, "Main");
  Open(saved, {40, 35}, {450, 300});
  MXmlItem item(MStringT<60>("ControlState"));
  EXPECT_TRUE(saved.SaveState(item));
  // The position is stored as it is; only the size is divided by the resize factor: 450 / 1.5 =
  // 300 and 300 / 1.5 = 200. Loading multiplies it back.
  EXPECT_EQ(Text(item, "WindowPos"), "40,35");
  EXPECT_EQ(Text(item, "WindowSize"), "300,200");
  EXPECT_EQ(Text(item, "maximized"), "<missing>");

  Control restored(nullptr, "Main");
  // Opened at another place and size, so the values checked below can only come from the loaded
  // item.
  Open(restored, {500, 500}, {100, 80});
  restored.LoadState(item);
  EXPECT_EQ(restored.m_Position, Point(40, 35));
  EXPECT_EQ(restored.GetEffectiveSize(), Point(450, 300));
  EXPECT_EQ(m_System.GetPositionAndSize(restored), Rect(40, 35, 489, 334)) << "the native window follows";
  EXPECT_TRUE(restored.HasControlFlag(MControlFlag::kStateLoaded));

  // Nothing is written without flags 88 and 89, and nothing is read then.
  Control plain(nullptr, "Plain");
  plain.SetControlFlag(MControlFlag::kSaveWindowPosition, false);
  plain.SetControlFlag(MControlFlag::kSaveWindowSize, false);
  MXmlItem empty(MStringT<60>("ControlState"));
  // This overload returns whether there was anything to save: true for the window above, false
  // here.
  EXPECT_FALSE(plain.SaveState(empty));
  EXPECT_EQ(empty.GetAttributeCount(), 0);
  // The item still holds the position and size of the first window, so it is the cleared flags
  // that stop the reading, not a lack of data.
  plain.LoadState(item);
  EXPECT_FALSE(plain.HasControlFlag(MControlFlag::kStateLoaded));
}

TEST_F(WindowState, MaximizedIsWrittenAndAppliedOnlyWithTheMaximizeButton) {
  Control saved(nullptr, "Main");
  Open(saved, {40, 35}, {450, 300});
  m_System.Maximize(saved);
  MXmlItem item(MStringT<60>("ControlState"));
  saved.SaveState(item);
  EXPECT_EQ(Text(item, "maximized"), "1");

  Control restored(nullptr, "Main");
  Open(restored, {300, 300}, {200, 100});
  restored.LoadState(item);
  EXPECT_TRUE(m_System.IsMaximized(restored));
  EXPECT_TRUE(restored.HasControlFlag(MControlFlag::kStateLoaded));
  EXPECT_NE(restored.m_Position, Point(40, 35)) << "a maximised window takes no stored position";
  EXPECT_EQ(m_System.GetPositionAndSize(restored).GetTopLeft(), Point(0, 25)) << "it fills the screen";

  Control noButton(nullptr, "Main");
  noButton.m_CaptionButtonsShown = 0x1D;
  Open(noButton, {300, 300}, {200, 100});
  // The maximised window stored the screen's rectangle: the one it had before serves here.
  item.SetAttribute(MStringAndHashT<24>(MStringT<60>("WindowPos")), MVariant(MStringT<60>("40,35")));
  item.SetAttribute(MStringAndHashT<24>(MStringT<60>("WindowSize")), MVariant(MStringT<60>("450,300")));
  // The item still says maximized = 1; the caption buttons set before opening are what make this
  // window ignore it and take the position instead.
  noButton.LoadState(item);
  EXPECT_FALSE(m_System.IsMaximized(noButton));
  EXPECT_EQ(noButton.m_Position, Point(40, 35)) << "the stored position applies instead";

  // Unmaximised again, the next save deletes the attribute.
  m_System.UnMaximize(saved);
  // Saves into the same item, which still holds the "1" from the first save. With a fresh item the
  // check below would pass even if nothing were deleted.
  saved.SaveState(item);
  EXPECT_EQ(Text(item, "maximized"), "<missing>");
}

TEST_F(WindowState, StoredRectangleIsFittedToTheScreen) {
  // An oversized rectangle is cut to the usable area, and one that sticks out is moved back
  // inside. For "100,1000" with height 200 the last row is 1000 + 200 - 1 = 1199, which is 120
  // below row 1079, so the top moves to 880. For "2147483647,5" the right edge would not fit an
  // int if simply added up, yet the result must still be 1920 - 350 = 1570.
  struct Case {
    const char* position;
    const char* size;  // null: no "WindowSize"
    Point expectedPosition;
    Point expectedSize;
  } cases[] = {
      {"1600,100", "350,200", {1570, 100}, {350, 200}},     // right edge 30 beyond: 30 left
      {"-40,0", "350,200", {0, 25}, {350, 200}},            // before the left and top edges
      {"100,1000", "350,200", {100, 880}, {350, 200}},      // below the bottom edge
      {"10,3000", "3000,2000", {0, 25}, {1920, 1055}},      // larger than the screen: cut
      {"100,100", nullptr, {100, 100}, {321, 123}},         // the current size exactly
      {"10;40", "300,200", {10, 40}, {300, 200}},           // semicolon separator
      {"garbage", nullptr, {0, 25}, {321, 123}},            // unreadable: 0 each, on screen
      {"2147483647,5", "350,200", {1570, 25}, {350, 200}},  // huge numbers stay in range
      {"-2147483648,0", "2147483647,2147483647", {0, 25}, {1920, 1055}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    Control window(nullptr, "Main");
    // No case expects position (500, 500), and no stored size is 321 by 123. So (321, 123) in a
    // result means the current size was kept, while "garbage" ending at (0, 25) shows that it was
    // read as 0,0 and then fitted, not ignored.
    Open(window, {500, 500}, {321, 123});
    MXmlItem item(MStringT<60>("ControlState"));
    item.SetAttribute(MStringAndHashT<24>("WindowPos"), MVariant(c.position));
    // A null size leaves the attribute out altogether, which differs from storing an empty one.
    if (c.size) item.SetAttribute(MStringAndHashT<24>("WindowSize"), MVariant(c.size));
    window.LoadState(item);
    EXPECT_EQ(window.m_Position, c.expectedPosition);
    EXPECT_EQ(window.GetEffectiveSize(), c.expectedSize);
  }
}

TEST_F(WindowState, SubControlsCollapseAndCaptionButtons) {
  Control window(nullptr, "Main");
  // Without position and size, what the window saves comes from its buttons and sub-controls, and
  // it needs no native window.
  window.SetControlFlag(MControlFlag::kSaveWindowPosition, false);
  window.SetControlFlag(MControlFlag::kSaveWindowSize, false);
  auto* pin = new MCaptionButton(MStringT<60>("Pin"), MContent(), 1, MTypeStorage<char, char>(char(1)));
  window.AddUserCaptionButton(pin);
  window.AddUserCaptionButton(new MCaptionButton(MStringT<60>("Help"), MContent(), 0, MTypeStorage<char, char>()));
  auto* panel = new Control(&window, "Panel");  // keeps nothing of its own
  // The button is switchable and on, just like Pin, yet it does not earn the panel a sub-item of
  // its own.
  panel->AddUserCaptionButton(
      new MCaptionButton(MStringT<60>("Lock"), MContent(), 1, MTypeStorage<char, char>(char(1))));
  auto* group = new Control(&window, "Group");
  group->SetControlFlag(MControlFlag::kCollapsable, true);
  // The storage holds the value itself here, not the address of a variable elsewhere.
  group->SetCollapsed(MTypeStorage<char, char>(char(1)));
  auto* unsaved = new Control(&window, "Unsaved");
  unsaved->SetControlFlag(MControlFlag::kEnableSaveState, false);
  // Being collapsable would give this control something to save, so its absence from the item is
  // due to the cleared kEnableSaveState.
  unsaved->SetControlFlag(MControlFlag::kCollapsable, true);

  MXmlItem item(MStringT<60>("ControlState"));
  EXPECT_TRUE(window.SaveState(item));
  EXPECT_EQ(Text(item, "Pin"), "1");
  EXPECT_EQ(Text(item, "Help"), "<missing>") << "only switchable buttons are saved";
  EXPECT_EQ(item.GetExistingSubItem(MStringT<60>("Panel")), nullptr) << "its Lock attribute went with it";
  EXPECT_EQ(item.GetExistingSubItem(MStringT<60>("Unsaved")), nullptr);
  ASSERT_NE(item.GetExistingSubItem(MStringT<60>("Group")), nullptr);
  EXPECT_EQ(Text(*item.GetExistingSubItem(MStringT<60>("Group")), "collapsed"), "1");
  EXPECT_EQ(item.GetSubItemCount(), 1);

  // Reading: the stored switch applies; a collapsable control without "collapsed" is
  // expanded; a missing sub-item resets the sub-control; a missing attribute keeps a switch.
  item.SetAttribute(MStringAndHashT<24>("Pin"), MVariant(int8_t(0)));
  // Only the attribute goes; the Group sub-item stays. The group is therefore loaded, and expanded
  // for want of "collapsed", instead of being reset, which is why its defaults count remains 0.
  item.GetExistingSubItem(MStringT<60>("Group"))->DeleteAttribute(MStringAndHashT<24>("collapsed"));
  panel->m_CaptionButtons[0]->m_SwitchState.Set(1);
  window.LoadState(item);
  EXPECT_FALSE(pin->IsSwitched());
  EXPECT_FALSE(group->IsCollapsed());
  EXPECT_EQ(panel->defaults, 1);
  EXPECT_EQ(group->defaults, 0);
  // A control that does not save its state is passed over on loading too: its missing sub-item
  // causes no reset.
  EXPECT_EQ(unsaved->defaults, 0);
  EXPECT_TRUE(panel->m_CaptionButtons[0]->IsSwitched());

  MXmlItem bare(MStringT<60>("ControlState"));
  // Pin started at 1 and was loaded as 0 above, so staying at 0 shows that the switch is kept and
  // not put back to its initial value.
  window.LoadState(bare);
  EXPECT_FALSE(pin->IsSwitched()) << "a missing attribute keeps the switch as it was";
}

TEST_F(WindowState, CollapsedStateHeldElsewhereFollowsTheFile) {
  char outside = 0;
  Control window(nullptr, "Main");
  window.SetControlFlag(MControlFlag::kCollapsable, true);
  // Given an address, the storage reads and writes the outside variable, which must live as long
  // as the window uses it; it is declared first and so destroyed last.
  window.SetCollapsed(MTypeStorage<char, char>(&outside));
  MXmlItem item(MStringT<60>("ControlState"));
  item.SetAttribute(MStringAndHashT<24>("collapsed"), MVariant(int8_t(1)));
  window.LoadState(item);
  EXPECT_EQ(outside, 1);
  EXPECT_TRUE(window.IsCollapsed());
}

class WindowStateFile : public WindowState {
 protected:
  void SetUp() override {
    WindowState::SetUp();
    // The same name is passed to GetDataPath_User below; the two must agree for m_Folder to be the
    // folder in which the windows' state files are expected.
    m_Module.SetModuleName("StateTest");
    m_Folder = std::filesystem::path(Utf8(MModule::GetDataPath_User(MStringT<60>("StateTest"), 0)));
  }
  MWindowsModule m_Module;
  std::filesystem::path m_Folder;
};

TEST_F(WindowStateFile, SaveWritesCompressedBinaryXmlIntoTheUserFolder) {
  Control window(nullptr, "Main");
  window.m_Module = &m_Module;
  Open(window, {40, 35}, {450, 300});
  EXPECT_EQ(Utf8(window.GetStateFileName()), (m_Folder / "Window_Main.winstate").string());
  // The overloads without an item return false on success and true on failure, the opposite sense
  // of SaveState(item).
  EXPECT_FALSE(window.SaveState());

  MXmlItem item;
  MFileStream file(window.GetStateFileName(), MSet<unsigned char>{MFileStream::kRead});
  // Reads the file directly instead of through a window, so the format on disk is checked apart
  // from LoadState.
  item.LoadMBXCompressed(file);
  EXPECT_EQ(Utf8(item.m_Name), "ControlState");
  EXPECT_EQ(Text(item, "WindowPos"), "40,35");

  Control restored(nullptr, "Main");
  restored.m_Module = &m_Module;
  Open(restored, {300, 300}, {200, 100});
  EXPECT_FALSE(restored.LoadState());
  EXPECT_EQ(restored.m_Position, Point(40, 35));
  EXPECT_EQ(restored.GetEffectiveSize(), Point(450, 300));
}

TEST_F(WindowStateFile, MissingOrDamagedFileLeavesTheWindowAndXmlTextIsRead) {
  Control window(nullptr, "Main");
  window.m_Module = &m_Module;
  Open(window, {300, 300}, {200, 100});
  const std::string path = Utf8(window.GetStateFileName());
  // Another test saves a window with the same identifier to this same path, so a file may be left
  // from it.
  std::filesystem::remove(path);
  EXPECT_TRUE(window.LoadState());

  // One window takes all the damaged contents in turn, so anything applied from a half-read file
  // would show in the checks. The readable file comes last because it sets kStateLoaded.
  for (const std::string& damaged : {std::string("\x78\x9c\x01\x02garbage", 11), std::string("<ControlState Window"),
                                    std::string("MBX\x01\xff\xff\xff\xff", 8)}) {
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before LoadState opens the file.
    std::ofstream(path, std::ios::binary) << damaged;
    EXPECT_TRUE(window.LoadState());
    EXPECT_EQ(window.m_Position, Point(300, 300));
    EXPECT_EQ(window.GetEffectiveSize(), Point(200, 100));
    EXPECT_FALSE(window.HasControlFlag(MControlFlag::kStateLoaded));
  }

  std::ofstream(path, std::ios::binary) << "<ControlState WindowPos=\"70,80\" WindowSize=\"250,150\"/>";
  EXPECT_FALSE(window.LoadState());
  EXPECT_EQ(window.m_Position, Point(70, 80));
  EXPECT_EQ(window.GetEffectiveSize(), Point(250, 150));
}

TEST_F(WindowStateFile, IdentifierCannotLeadTheFileOutOfItsFolder) {
  Control window(nullptr, "../../evil/x");
  window.m_Module = &m_Module;
  const std::filesystem::path file(Utf8(window.GetStateFileName()));
  EXPECT_EQ(file.parent_path(), m_Folder);
  // Each slash becomes an underscore while the dots stay: with no separator left, ".." is only
  // part of one file name.
  EXPECT_EQ(file.filename().string(), "Window_.._.._evil_x.winstate");
  EXPECT_EQ(Utf8(window.GetID()), "../../evil/x") << "the identifier itself stays";

  MStringT<60> withNul;
  const MChar units[] = {'a', 0, 'b'};
  // The length is passed explicitly because the middle unit is 0, which would end a terminated
  // string after "a".
  withNul.SetUnits(units, 3);
  window.SetName(withNul);
  EXPECT_EQ(std::filesystem::path(Utf8(window.GetStateFileName())).filename().string(), "Window_a_b.winstate");
  EXPECT_FALSE(window.SaveState());
  EXPECT_TRUE(std::filesystem::exists(m_Folder / "Window_a_b.winstate"));
}

// The length limits each identifier, not the joined text: 2 gives "Ma_Pa_Kn", and 4 shortens only
// "Panel". An empty identifier is left out along with its underscore, so 0, which empties them
// all, gives an empty string. With -1 nothing is cut.
TEST(CompoundID, JoinsTheIdentifiersUpToTheWindow) {
  struct Case {
    const char* panelID;
    int length;
    const char* expected;
  } cases[] = {
      {"Panel", 56, "Main_Panel_Knob"}, {"Panel", 2, "Ma_Pa_Kn"}, {"", 56, "Main_Knob"},
      {"Panel", -1, "Main_Panel_Knob"}, {"Panel", 4, "Main_Pane_Knob"}, {"Panel", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    MControl window(nullptr, MStringT<60>("Main"));
    auto* panel = new MControl(window, MStringT<60>(c.panelID));
    auto* knob = new MControl(*panel, MStringT<60>("Knob"));
    EXPECT_EQ(Utf8(knob->GetCompoundID(c.length)), c.expected);
  }
}

}  // namespace
