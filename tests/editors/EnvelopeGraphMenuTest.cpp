// The envelope graph menu over a graph built in code, run with the modal driver: what the
// window offers for a point list, the editing switches and units menu, the point property
// handlers under the envelope's lock, the point operations (distribute, randomize, mirror,
// step sequencer) and the CSV exchange through the file panel script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <filesystem>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dsp/MEnvelope.h"
#include "editors/MEnvelopeGraph.h"
#include "editors/MCurvatureIcons.h"
#include "editors/MEnvelopeExpressionEvaluator.h"
#include "editors/MEnvelopeGraphMenu.h"
#include "editors/MSampleLevelAnalyzer.h"
#include "editors/MGraphEditor.h"
#include "gui/DialogFixture.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MButtonWithInfo.h"
#include "gui/core/MCaptionButton.h"
#include "gui/core/MDocumentationContext.h"
#include "gui/dialogs/MFileDialog.h"
#include "gui/lists/MMenu.h"
#include "gui/core/MSTML.h"
#include "gui/values/MSelector.h"
#include "gui/dialogs/MShowInfo.h"
#include "gui/widgets/MStatic.h"
#include "io/MStream.h"
#include "kernel/MEvent.h"
#include "kernel/MException.h"
#include "kernel/MLock.h"
#include "kernel/MRand.h"
#include "presets/MPresetManager.h"
#include "kernel/StringTestSupport.h"
#include "support/FilePanelScript.h"

namespace {

using Text = MStringT<60>;
using Item = MEnvelopeItem;
using Points = MPointerList<MEnvelopeItem, 0>;

// Records the mode of every outermost entry and the change events raised while held.
struct RecordingLock : MSynchronizer {
  bool Enter(bool, int mode, bool) override {
    // Only the entry from depth 0 is noted, so modes holds one number per outermost hold; nested
    // entries merely raise the depth. The tests take 1 as a write entry and 0 as a read entry.
    if (depth++ == 0) modes.push_back(mode);
    return true;
  }
  void Exit(int) override { --depth; }
  // Non-zero while the envelope is held; Announcements reads it to tell whether an event was
  // raised inside the lock.
  int depth = 0;
  std::vector<int> modes;
};

// Listens to the envelope's point changes. It keeps the item number of each event in order and
// counts apart those that arrive while the lock is still held, so a test can check both how often
// and when an operation announces itself.
struct Announcements : MEventTarget {
  void On(MOnItemParams<int>& params) {
    items.push_back(params.m_Item);
    // Without a lock attached nothing is counted, so underLock says something only after SetUp has
    // set the pointer.
    if (lock && lock->depth) ++underLock;
  }
  std::vector<int> items;
  RecordingLock* lock = nullptr;
  int underLock = 0;
};

// The text as an own copy (a text made from a char pointer may only refer to it).
Text Owned(const std::string& text) {
  Text owned;
  // The length is passed along, so the text does not depend on a terminating zero.
  owned.SetText8(text.data(), static_cast<int>(text.size()));
  return owned;
}

// What the GUI timer does in a running window: the queued clicks are delivered.
void DeliverClicks(MControl&) { MEventProcessor::Global.ExecuteEvents(); }

// SetUp seeds the global generator with this value, and the randomize test starts a second
// generator from it to predict the same draws.
constexpr uint64_t kSeed = 0x123456789ABCull;

// Holds a graph inside an editor, with the recording lock and the event listener attached to its
// envelope. A test adds points, calls Open to build the menu over m_Points, then either calls a
// handler directly or runs the menu with scripted clicks. The menu refills m_Points itself after
// many operations, so tests look at the list as well as at the envelope.
class EnvelopeGraphMenu : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    m_Editor = new MGraphEditor(*m_Owner, Text("Graph"));  // owned by the window
    m_Editor->m_ClientRect = MRectT<int>(0, 0, 400, 200);
    m_Editor->AddGraph(m_Graph, 1);
    Env().Lock = &m_Lock;
    m_Events.lock = &m_Lock;
    Env().OnPointsChange.Add(&m_Events, &Announcements::On);
    // Seeding again before each test keeps the random draws independent of which tests ran
    // earlier.
    MRandT<MRandBase, unsigned int>::Global.Seed(kSeed);
  }
  void TearDown() override {
    // The tools are static and several tests replace some of them; a fresh set keeps a replacement
    // from reaching the next test.
    MEnvelopeGraphMenu::s_Tools = MEnvelopeGraphMenu::Tools();
    // The menu was built with references to the editor, the graph and m_Points, so it goes first,
    // before the graph leaves the editor and the base fixture takes the windows down.
    m_Menu.reset();
    m_Editor->RemoveGraph(m_Graph);
    DialogFixture::TearDown();
  }

  MEnvelope& Env() { return m_Graph.GetEnvelope(); }
  // Appends a point and hands it to the envelope, which keeps the order of the calls rather than
  // sorting by x. The flags are assigned, not added, so a caller who wants the usual ones must
  // include DefaultFlags. The returned reference lasts only while the point stays in the envelope.
  Item& Add(double x, double y, uint8_t flags = Item::DefaultFlags) {
    auto* point = new Item(x, y, 0);
    point->Flags = flags;
    Env().Add(point);
    return *point;
  }
  // The menu over the listed envelope points (all when indices is empty).
  MEnvelopeGraphMenu& Open(std::vector<int> indices = {}, char allowInsert = 1) {
    m_Points.Clear(0, 0);
    // An empty argument stands for every point, so a menu with nothing listed is only possible
    // over an empty envelope.
    if (indices.empty())
      for (int i = 0; i < Env().GetCount(); ++i) indices.push_back(i);
    for (int i : indices) m_Points.Add(&Env().Point(i));
    // The new menu is built before the assignment destroys the former one, so a reference from an
    // earlier Open is no longer valid after this line.
    m_Menu = std::make_unique<MEnvelopeGraphMenu>(*m_Editor, m_Graph, MVector2DT<int>(200, 100), m_Points, allowInsert);
    // Entries made while the menu was being built are dropped, so that modes[0] is the first entry
    // of the operation under test.
    m_Lock.modes.clear();
    return *m_Menu;
  }
  // Gives null when the menu has no button with this text; the tests use that to check what is not
  // offered.
  MButton* Button(const char* text) { return ModalDriver::FindButtonByText(*m_Menu, text); }
  // The x values in the envelope's own order, unsorted, so a comparison also checks the order of
  // the points.
  std::vector<double> Xs() {
    std::vector<double> out;
    for (int i = 0; i < Env().GetCount(); ++i) out.push_back(Env().Point(i).x);
    return out;
  }
  std::vector<double> Ys() {
    std::vector<double> out;
    for (int i = 0; i < Env().GetCount(); ++i) out.push_back(Env().Point(i).y);
    return out;
  }
  // For handlers that serve several controls: OnUnitsOverride is shared by the X and the Y button
  // and picks the axis by the sender.
  static MOnNotifyParams From(MControl* sender) {
    MOnNotifyParams params;
    params.m_Sender = sender;
    return params;
  }
  std::string FilePath(const char* name) { return (m_Folder / name).string(); }

  MEnvelopeGraph m_Graph;
  MGraphEditor* m_Editor = nullptr;
  RecordingLock m_Lock;
  Announcements m_Events;
  // Refers to points that the envelope holds. Whatever deletes points must also take them out of
  // here, which several tests check by address.
  Points m_Points;
  std::unique_ptr<MEnvelopeGraphMenu> m_Menu;
};

// ---- What the window offers ------------------------------------------------------------------------------

TEST_F(EnvelopeGraphMenu, AnEmptyEnvelopeOffersNoPointOperationsAndNoPanels) {
  MEnvelopeGraphMenu& menu = Open();
  EXPECT_EQ(Utf8(menu.GetCaption()), "Properties of all points");
  // With no point listed there is no unlocked one either, so the box shows as checked.
  EXPECT_TRUE(menu.m_LockedBox->GetCheck());
  for (const char* text : {"Clear points", "Distribute points", "Randomize", "Mirror X", "Mirror Y"})
    EXPECT_EQ(Button(text), nullptr) << text;
  for (const char* text : {"Insert points", "Step sequencer", "Export CSV", "Import CSV", "Expression evaluator",
                           "Analyse audio"})
    EXPECT_NE(Button(text), nullptr) << text;
  // The curve and smoothing controls are not created for an empty list, and their pointers stay
  // null.
  EXPECT_EQ(menu.m_CurvatureSelector, nullptr);
  EXPECT_EQ(menu.m_FasterSmoothingButton, nullptr);
  EXPECT_EQ(ModalDriver::Find(menu, "Curvature"), nullptr);
}

TEST_F(EnvelopeGraphMenu, CaptionAndButtonsFollowTheListedPointsAndTheCountLimits) {
  // Ten points at x = i / 9, of which only the points 0 and 1 are locked.
  for (int i = 0; i < 10; ++i) Add(i / 9.0, 0.5, Item::DefaultFlags | (i < 2 ? Item::Locked : 0));
  struct Case {
    std::vector<int> listed;
    char allowInsert;
    const char* caption;
    // The box is checked only when all listed points are locked: 0 and 1 give true, while 1, 4 and
    // 7 give false because only point 1 is. Distributing is offered for three points but not for
    // one or two.
    bool locked, distribute, insert;
  } cases[] = {
      {{}, 1, "Properties of all points", false, true, true},
      {{4}, 1, "Point properties", false, false, true},
      {{1, 4, 7}, 0, "Properties of 3 points", false, true, false},
      {{0, 1}, 1, "Properties of 2 points", true, false, true},
  };
  for (const Case& c : cases) {
    MEnvelopeGraphMenu& menu = Open(c.listed, c.allowInsert);
    EXPECT_EQ(Utf8(menu.GetCaption()), c.caption);
    EXPECT_EQ(menu.m_LockedBox->GetCheck(), c.locked) << c.caption;
    EXPECT_EQ(Button("Distribute points") != nullptr, c.distribute) << c.caption;
    EXPECT_EQ(Button("Insert points") != nullptr, c.insert) << c.caption;
  }
  // A one-point envelope listing its point is "all points".
  Env().Clear(0, 0);
  Add(0.5, 0.5);
  EXPECT_EQ(Utf8(Open().GetCaption()), "Properties of all points");

  // At the graph's maximum count nothing may be inserted; at its minimum nothing cleared.
  m_Graph.m_MaximumPointCount = 1;
  // One point is present: a maximum of 1 is reached, so inserting is disabled, while a minimum of
  // 0 still leaves one point to clear.
  m_Graph.m_MinimumPointCount = 0;
  Open();
  // A limit only disables the button, whereas allowInsert = 0 leaves it out altogether, so the
  // pointer is valid here.
  EXPECT_FALSE(Button("Insert points")->IsEnabled());
  EXPECT_TRUE(Button("Clear points")->IsEnabled());
  // Now the other way round: one point is below the maximum of 2, but already at the minimum of 1.
  m_Graph.m_MaximumPointCount = 2;
  m_Graph.m_MinimumPointCount = 1;
  Open();
  EXPECT_TRUE(Button("Insert points")->IsEnabled());
  EXPECT_FALSE(Button("Clear points")->IsEnabled());
}

// The menu's check boxes and buttons with information: a bold title over the explanation,
// as styled text kept in its case, left-aligned and centred vertically.
TEST_F(EnvelopeGraphMenu, InformationCaptionsAreStyledTextAndBoxesWriteTheCallersFlag) {
  // The box works on this variable through its storage, so it is declared first and outlives the
  // box.
  char flag = 1;
  MCheckBoxWithInfo box(*m_Owner, Text("Box"), Text("Title"), Text("Some <i>info</i>"), MTypeStorage<char, char>(&flag));
  MButtonWithInfo button(*m_Owner, Text("Button"), Text("Title"), Text("Info"));
  // Both are cast to their common base so that one loop can check the same content settings.
  for (MControlContent* control : {static_cast<MControlContent*>(&box), static_cast<MControlContent*>(&button)}) {
    const MContentData& data = *control->m_Content.Get();
    ASSERT_NE(data.m_STML, nullptr);
    EXPECT_EQ(data.m_STML->m_Items.GetCount(), 2);  // the title's paragraph and the information's
    EXPECT_EQ(data.m_Alignment, 1);
    EXPECT_FALSE(control->HasControlFlag(MControlFlag::kUpperCase));
  }
  EXPECT_TRUE(box.GetCheck());
  // The box was checked because the flag held 1; one click must put 0 into the caller's variable.
  box.Click({});
  EXPECT_EQ(flag, 0);
}

// ---- Editing switches ------------------------------------------------------------------------------------

struct UnitsMenuRecord {
  std::vector<std::string> texts;
  std::vector<int64_t> checked;
  // The item ID that the hook returns as the user's choice; -1 stands for leaving the menu without
  // one.
  int choice = -1;
};
UnitsMenuRecord g_Units;
// Takes the place of running the menu: it notes the entries and which of them carry the checked
// icon, then returns the prepared choice at once, so no click is needed.
int RecordUnitsMenu(MMenu& menu, MControl*) {
  const MStdIcon::Enum on = static_cast<MStdIcon::Enum>(MStdIcon::ParseString(Text("checkboxon")));
  g_Units.texts.clear();
  g_Units.checked.clear();
  for (int i = 0; i < menu.GetItemCount(); ++i) {
    g_Units.texts.push_back(Utf8(menu.GetMenuItem(i).m_Text));
    // The ID is kept, not the position: an override of 5 is recorded as 5 although that entry
    // stands at index 3, after "Disable", "3" and "4".
    if (menu.GetMenuItem(i).m_Icon == on) g_Units.checked.push_back(menu.GetMenuItem(i).m_ID);
  }
  return g_Units.choice;
}

TEST_F(EnvelopeGraphMenu, TheUnitsMenuOffersDisableAndThreeToSixteen) {
  MMenu::RunHook previous = MMenu::SetRunHook(RecordUnitsMenu);
  MEnvelopeGraphMenu& menu = Open();
  MControl* snapX = ModalDriver::Find(menu, "SnapX");
  MControl* snapY = ModalDriver::Find(menu, "SnapY");
  ASSERT_NE(snapX, nullptr);
  ASSERT_NE(snapY, nullptr);
  std::vector<std::string> texts = {"Disable"};
  // Fifteen entries in all: "Disable" and the fourteen numbers from 3 to 16.
  for (int n = 3; n <= 16; ++n) texts.push_back(std::to_string(n));

  struct Case {
    MControl* button;
    // The override before the menu runs, the ID picked in it, and the override expected
    // afterwards.
    int before, choice, after;
    std::vector<int64_t> checked;
  } cases[] = {
      {snapX, 0, 8, 8, {0}},    // "Disable" checked at 0; "8" stores 8
      {snapX, 40, 0, 0, {}},    // nothing checked outside 3 .. 16; "Disable" stores 0
      {snapY, 5, -1, 5, {5}},   // no choice leaves the override
  };
  for (const Case& c : cases) {
    // A reference into the envelope, so each case sets its own starting value and does not depend
    // on the case before.
    int32_t& units = c.button == snapX ? Env().OverrideUnitsX : Env().OverrideUnitsY;
    units = c.before;
    g_Units.choice = c.choice;
    MOnNotifyParams params = From(c.button);
    menu.OnUnitsOverride(params);
    EXPECT_EQ(g_Units.texts, texts);
    EXPECT_EQ(g_Units.checked, c.checked) << c.before;
    EXPECT_EQ(units, c.after) << c.before;
  }
  // The 8-unit override gave the X axis a grid of 1 .. 8.
  Env().OverrideUnitsX = 0;
  // The start value is put back to 0 first, so the grid checked below comes from this change.
  g_Units.choice = 8;
  MOnNotifyParams params = From(snapX);
  menu.OnUnitsOverride(params);
  // The handler also updates the editor at once: its X axis is now drawn by the graph's own units.
  ASSERT_EQ(m_Editor->m_XUnitRenderer, &m_Graph.m_UnitsX);
  EXPECT_EQ(m_Graph.m_UnitsX.GetLabels().GetCount(), 8);
  // Open emptied the record, so this covers all four menu runs: an override is written without
  // entering the lock in either mode, and no point change is announced.
  EXPECT_TRUE(m_Lock.modes.empty());
  EXPECT_TRUE(m_Events.items.empty());
  MMenu::SetRunHook(previous);
}

TEST_F(EnvelopeGraphMenu, DrawingModeAndSnappingWriteWithoutLockOrEvent) {
  Add(0, 0), Add(1, 1);
  MEnvelopeGraphMenu& menu = Open({1});
  // The boxes are looked up by their ID, not by their caption.
  for (const char* id : {"DrawingMode", "SnaptogridX", "SnaptogridY"}) ModalDriver::Find<MCheckBox>(menu, id)->Click({});
  EXPECT_EQ(Env().DrawingMode, 1);
  EXPECT_EQ(Env().SnapToGridX, 1);
  EXPECT_EQ(Env().SnapToGridY, 1);
  // Only write entries are counted; a read entry, for instance while the list is refilled, would
  // be allowed.
  EXPECT_EQ(std::count(m_Lock.modes.begin(), m_Lock.modes.end(), 1), 0);
  EXPECT_TRUE(m_Events.items.empty());
  // The change refilled the list: no point is selected, so it holds all of them.
  EXPECT_EQ(m_Points.GetCount(), 2);
}

// ---- Point properties ------------------------------------------------------------------------------------

TEST_F(EnvelopeGraphMenu, LockingWritesEveryListedPointUnderOneWriteLockWithOneEvent) {
  Add(0, 0), Add(0.5, 0.5, Item::DefaultFlags | Item::Locked), Add(1, 1);
  MEnvelopeGraphMenu& menu = Open({0, 1});
  EXPECT_FALSE(menu.m_LockedBox->GetCheck());  // some but not all are locked
  // From the mixed state the first click locks: point 0 gains the flag, point 1 keeps it, and
  // point 2 stays free because it is not listed.
  menu.m_LockedBox->Click({});
  EXPECT_TRUE(Env().Point(0).HasAny(Item::Locked));
  EXPECT_TRUE(Env().Point(1).HasAny(Item::Locked));
  EXPECT_FALSE(Env().Point(2).HasAny(Item::Locked));
  ASSERT_FALSE(m_Lock.modes.empty());
  EXPECT_EQ(m_Lock.modes[0], 1);
  // Two points were written, yet one event is raised, with -1 as its item rather than the index of
  // a point.
  EXPECT_EQ(m_Events.items, std::vector<int>({-1}));
  // The event comes after the lock has been left, so listeners do not run while the envelope is
  // held.
  EXPECT_EQ(m_Events.underLock, 0);
  // Now both listed points are locked, so the same click unlocks both, including the one that was
  // locked from the start.
  menu.m_LockedBox->Click({});
  EXPECT_FALSE(Env().Point(0).HasAny(Item::Locked));
  EXPECT_FALSE(Env().Point(1).HasAny(Item::Locked));
}

TEST_F(EnvelopeGraphMenu, TheCurveAndSmoothingControlsShowTheFirstPointAndWriteAllListed) {
  Item& first = Add(0, 0);
  first.Type = 15;
  first.SmoothingType = 1;
  // Assigning rather than adding clears the other bits, so the switches for LockSides and
  // IntegralCurvature must start off.
  first.Flags = Item::FixedX;
  Add(0.5, 0.5), Add(1, 1);
  MEnvelopeGraphMenu& menu = Open({0, 1});
  EXPECT_EQ(menu.m_CurvatureSelector->GetItemCount(), 13);
  // The position in the selector is not the type number in general: type 15 is the last of the 13
  // items, at index 12, while index 10 further down does store type 10.
  EXPECT_EQ(menu.m_CurvatureSelector->GetSelected(), 12);  // "Sines"
  EXPECT_EQ(Utf8(menu.m_CurvatureSelector->m_Items[12]->m_Content.GetText()), "Sines");
  EXPECT_TRUE(menu.m_FasterSmoothingButton->IsSwitched());
  EXPECT_FALSE(menu.m_LockSidesButton->IsSwitched());
  EXPECT_FALSE(menu.m_IntegralCurvatureButton->IsSwitched());

  menu.m_CurvatureSelector->PickItem(10);  // "Saw"
  EXPECT_EQ(Env().Point(0).Type, 10);
  EXPECT_EQ(Env().Point(1).Type, 10);
  // The third point is not listed and keeps Mode2, the type a new point starts with.
  EXPECT_EQ(Env().Point(2).Type, MEnvelopeItemType::Mode2);

  // The caption toggles: the new state reaches every listed point.
  struct Toggle {
    MCaptionButton* button;
    uint8_t bit;
  } toggles[] = {{menu.m_IntegralCurvatureButton, Item::IntegralCurvature},
                 {menu.m_LockSidesButton, Item::LockSides},
                 {menu.m_ProportionalButton, Item::Proportional}};
  for (const Toggle& t : toggles) {
    // Only the click event is run here, not a real click, so the test sets the switch itself
    // first; the handler carries that state to the points.
    t.button->m_SwitchState.Set(1);
    MOnItemParams<MCaptionButton*> click;
    click.m_Item = t.button;
    // Runs the handler within this call instead of queuing it, so the flags can be checked on the
    // next lines.
    t.button->m_OnClick.ExecuteImmediately(click);
    EXPECT_TRUE(Env().Point(0).HasAny(t.bit));
    EXPECT_TRUE(Env().Point(1).HasAny(t.bit));
  }
  menu.m_FasterSmoothingButton->m_SwitchState.Set(0);
  MOnItemParams<MCaptionButton*> click;
  click.m_Item = menu.m_FasterSmoothingButton;
  menu.m_FasterSmoothingButton->m_OnClick.ExecuteImmediately(click);
  EXPECT_EQ(Env().Point(0).SmoothingType, 0);

  // Point 2 gets a curvature too, although it is not listed, to show that clearing leaves it
  // alone.
  Env().Point(1).c = 0.5, Env().Point(1).cx = 0.2, Env().Point(1).SmoothX1 = 0.3, Env().Point(2).c = 0.7;
  MOnNotifyParams params;
  menu.OnClearCurvature(params);
  menu.OnClearSmoothing(params);
  EXPECT_EQ(Env().Point(1).c, 0);
  EXPECT_EQ(Env().Point(1).cx, 0);
  EXPECT_EQ(Env().Point(1).SmoothX1, 0);
  EXPECT_EQ(Env().Point(2).c, 0.7);
  // One event for each action: the curve selection, three toggles, the smoothing switch and the
  // two clear commands make 7.
  EXPECT_EQ(m_Events.items.size(), 7u);
  EXPECT_EQ(m_Events.underLock, 0);
}

// ---- Point operations ------------------------------------------------------------------------------------

TEST_F(EnvelopeGraphMenu, DistributeSpacesTheListedPointsEquallyAndKeepsY) {
  // y is half of x, so the levels 0, 0.05, 0.1 and 0.45 show that each point keeps its own y while
  // its x changes.
  for (double x : {0.0, 0.1, 0.2, 0.9}) Add(x, x / 2);
  MOnNotifyParams params;
  Open().OnDistribute(params);
  const std::vector<double> xs = Xs();
  ASSERT_EQ(xs.size(), 4u);
  // The first and last point stay where they are, and the gap between them is shared out: (0.9 -
  // 0) / 3 = 0.3 per step.
  const double expected[] = {0, 0.3, 0.6, 0.9};
  // The new positions are computed and may differ in the last bits; the levels are not touched and
  // are compared exactly.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(xs[i], expected[i], 1e-15);
  EXPECT_EQ(Ys(), std::vector<double>({0, 0.05, 0.1, 0.45}));
  EXPECT_EQ(m_Lock.modes[0], 1);
  EXPECT_EQ(m_Events.items, std::vector<int>({-1}));
}

TEST_F(EnvelopeGraphMenu, RandomizeMovesEveryFreePointByTheDrawnFractionOfTheRange) {
  Env().MinY = -1, Env().MaxY = 1;
  Add(0, 0.2), Add(0.3, 0.5, Item::DefaultFlags | Item::FixedY), Add(0.6, -0.4), Add(0.9, 0.9);
  MEnvelopeGraphMenu& menu = Open({1});  // one listed point: the whole envelope still moves
  // A second generator with the same seed yields the numbers that the menu will draw, as long as
  // both draw equally often and in point order.
  MRandT<MRandBase, unsigned int> expected(kSeed);
  std::vector<double> ys = {0.2, 0.5, -0.4, 0.9};
  for (double& y : ys) {
    if (y == 0.5) continue;  // Y fixed: no draw
    uint32_t u = expected.Next();
    // The factor below is 2 / (2^32 - 1), so the largest draw would give exactly +1; taking it as
    // 0 keeps the fraction from -1 up to, but not including, 1.
    if (u == 4294967295u) u = 0;
    // A tenth of the range of 2 times the fraction: a point moves by at most 0.2. The one at 0.9
    // could land at up to 1.1 and is then held at 1. The results are compared exactly, so the
    // order of the arithmetic matters.
    y = y + 2 * 0.1 * (u * 4.656612874161595e-10 - 1);
    if (y > 1) y = 1;
    if (y < -1) y = -1;
  }
  MOnNotifyParams params;
  menu.OnRandomize(params);
  EXPECT_EQ(Ys(), ys);
  // The generator advanced exactly three times.
  using Rand = MRandT<MRandBase, unsigned int>;
  // An extra draw, such as one for the point with fixed Y, would put the two generators out of
  // step and show here.
  EXPECT_EQ(Rand::Global.Next(), expected.Next());
}

TEST_F(EnvelopeGraphMenu, MirrorYFlipsFreePointsWithoutSorting) {
  Env().MinY = -1, Env().MaxY = 1;
  Add(0, 0.25), Add(0.5, 0.7, Item::DefaultFlags | Item::FixedY), Add(0.2, -0.5);  // out of x order on purpose
  MOnNotifyParams params;
  Open().OnInvertY(params);
  // In a range from -1 to 1 the mirror changes the sign: 0.25 becomes -0.25 and -0.5 becomes 0.5,
  // while the point with fixed Y keeps 0.7.
  EXPECT_EQ(Ys(), std::vector<double>({-0.25, 0.7, 0.5}));
  EXPECT_EQ(Xs(), std::vector<double>({0, 0.5, 0.2}));
  EXPECT_EQ(m_Events.items, std::vector<int>({-1}));
}

TEST_F(EnvelopeGraphMenu, MirrorXFlipsFreePointsAndSwapsTheLevelsOfFixedEnds) {
  Add(0, 0.1, Item::DefaultFlags | Item::FixedX), Add(0.2, 0.2), Add(0.9, 0.9), Add(1, 0.7, Item::DefaultFlags | Item::FixedX);
  MOnNotifyParams params;
  MEnvelopeGraphMenu& menu = Open();
  // The free points go to 1 - x: 0.2 becomes 0.8 and 0.9 becomes 0.1, so they change places in the
  // x order. The fixed ends cannot move and exchange their levels instead.
  menu.OnInvertX(params);
  const std::vector<double> xs = Xs();
  ASSERT_EQ(xs.size(), 4u);
  EXPECT_EQ(xs[0], 0);
  EXPECT_NEAR(xs[1], 0.1, 1e-15);
  EXPECT_NEAR(xs[2], 0.8, 1e-15);
  EXPECT_EQ(xs[3], 1);
  // Read in the new order: the left end takes 0.7 from the right one, the point now at 0.1 brought
  // its 0.9, the one at 0.8 its 0.2, and the right end takes 0.1.
  EXPECT_EQ(Ys(), std::vector<double>({0.7, 0.9, 0.2, 0.1}));
  // The list was refilled in the new order.
  EXPECT_EQ(m_Points[1], &Env().Point(1));
  EXPECT_EQ(m_Events.items, std::vector<int>({-1}));
}

// A stand-in for the step-sequencer window: Ok and Cancel, and what it was shown.
struct StepWindowRecord {
  int count = 0;
  std::vector<double> values;
  double minimum = 0, maximum = 0, defaultValue = 0;
  // Points at the count that the menu passed to the window, so a script step can edit it as the
  // real window would; liveValues does the same for the steps. Both are for use while the step
  // window is open.
  int* liveCount = nullptr;
  MEnvelopeGraphMenu::StepValues* liveValues = nullptr;
};
StepWindowRecord g_Steps;
// The menu passes count and values by reference and reads them back after Ok. The function copies
// what it was shown and also keeps the addresses, because the script changes the originals later.
MControl* CreateStepWindow(MControl& owner, int& count, MEnvelopeGraphMenu::StepValues& values, double minimum,
                           double maximum, double defaultValue) {
  g_Steps.count = count;
  g_Steps.values.assign(&values[0], &values[0] + 32);
  g_Steps.minimum = minimum, g_Steps.maximum = maximum, g_Steps.defaultValue = defaultValue;
  g_Steps.liveCount = &count;
  g_Steps.liveValues = &values;
  auto* window = new MWindow(&owner.m_Module->GetRootControl(), Text("EnvelopeStepSequencerEditor"));
  window->SetControlFlag(MControlFlag::kAutoSaveState, false);
  window->MakeWindow(&owner, Text("Step sequencer"), 1, {0, 0}, {1, 1}, 0);
  // Gives the script its "Ok" and "Cancel" buttons, which it finds by their text.
  window->CreateOkCancelButtons(0, nullptr, MContent(), MContent());
  return window;
}

TEST_F(EnvelopeGraphMenu, TheStepSequencerRebuildsTheEnvelopeAsStairsAndEndsTheMenu) {
  MEnvelopeGraphMenu::s_Tools.CreateStepSequencerEditor = CreateStepWindow;
  Env().DefaultY = 0.3;
  Add(0, 0.5, Item::DefaultFlags | Item::FixedX), Add(1, 0.5);
  Open();
  // The script is prepared in advance because ExecuteMenu returns only once the window has ended.
  // A click is merely queued, so a DeliverClicks step must follow before the next window can open.
  m_Driver.ClickText("Step sequencer")
      .Then(DeliverClicks)
      .Then([](MControl& window) {
        EXPECT_EQ(Utf8(window.GetCaption()), "Step sequencer");
        *g_Steps.liveCount = 4;
        for (int i = 0; i < 4; ++i) (*g_Steps.liveValues)[i] = 0.1 * (i + 1);
      })
      .ClickText("Ok");
  // The script has no closing step for the menu itself: Ok in the step window ends it too, with 1.
  EXPECT_EQ(m_Menu->ExecuteMenu(), 1);
  // Noted when the window was created, before the script set 4, so this is the count the menu
  // starts with.
  EXPECT_EQ(g_Steps.count, 8);
  // The steps start at the envelope's DefaultY but pass through a float, hence 0.3f widened to
  // double; the default value itself is handed over as the unrounded 0.3.
  EXPECT_EQ(g_Steps.values, std::vector<double>(32, static_cast<double>(0.3f)));
  EXPECT_EQ(g_Steps.minimum, 0);
  EXPECT_EQ(g_Steps.maximum, 1);
  EXPECT_EQ(g_Steps.defaultValue, 0.3);
  // Four steps give the starts 0, 0.25, 0.5 and 0.75, and a fifth point closes the envelope at 1
  // with the level of the last step, 0.4.
  EXPECT_EQ(Xs(), std::vector<double>({0, 0.25, 0.5, 0.75, 1}));
  EXPECT_EQ(Ys(), std::vector<double>({0.1, 0.2, 0.30000000000000004, 0.4, 0.4}));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Env().Point(i).Type, MEnvelopeItemType::Stairs);
  // The first point still has FixedX, as the old first point had, and the last one has the plain
  // flags of the old last point.
  EXPECT_EQ(Env().Point(0).Flags, Item::DefaultFlags | Item::FixedX);
  EXPECT_EQ(Env().Point(4).Flags, Item::DefaultFlags);
  EXPECT_EQ(m_Events.items, std::vector<int>({-1}));

  // Cancel changes nothing; the steps stay as the window left them.
  const std::vector<double> xs = Xs(), ys = Ys();
  // The change counter would also reveal a rewrite that puts back equal points, which comparing
  // the coordinates cannot.
  const int32_t stamp = Env().ChangeStamp;
  Open();
  // Unlike Ok, Cancel leaves the menu open, so it needs a Close of its own.
  m_Driver.ClickText("Step sequencer").Then(DeliverClicks).ClickText("Cancel").Close();
  m_Menu->ExecuteMenu();
  // The menu object is a new one, yet it shows the count of 4 set earlier: the steps outlive a
  // single menu.
  EXPECT_EQ(g_Steps.count, 4);
  EXPECT_EQ(Xs(), xs);
  EXPECT_EQ(Ys(), ys);
  EXPECT_EQ(Env().ChangeStamp, stamp);
}

// ---- CSV exchange ----------------------------------------------------------------------------------------

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the line ends as they are in the file, so that CR LF can be checked on each
  // platform.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // anything reads it.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> g_Infos;
// Used as the information hook: it keeps the message instead of showing a box that would wait for
// an answer.
void RecordInfo(MControl&, const MContent& content, const Text&) { g_Infos.push_back(Utf8(content.GetText())); }

TEST_F(EnvelopeGraphMenu, ExportWritesSixDecimalsAndCrLfUnderTheReadLock) {
  FilePanelScript panel;
  Env().MinY = -1, Env().MaxY = 1;
  Add(0.275, 0.2), Add(1, -0.25);
  MOnNotifyParams params;
  // The answer has to be set before the export, which asks for the path and gets it at once.
  FilePanelScript::Answer() = FilePath("points.csv");
  Open().OnExportCSV(params);
  EXPECT_EQ(ReadFile(FilePath("points.csv")), "0.275000;0.200000\r\n1.000000;-0.250000\r\n");
  // Exactly one entry, with mode 0: all points are written under a single read hold, so they
  // belong to one state of the envelope.
  EXPECT_EQ(m_Lock.modes, std::vector<int>({0}));
  EXPECT_EQ(FilePanelScript::Asked(), std::vector<std::string>({"save:Export a CSV file"}));
  EXPECT_TRUE(m_Events.items.empty());

  // Tiny magnitudes print as zero without a sign; a typed name gets ".csv".
  Env().Point(0).x = 0.0000004, Env().Point(0).y = -0.0000004;
  FilePanelScript::Answer() = FilePath("tiny");
  Open().OnExportCSV(params);
  EXPECT_EQ(ReadFile(FilePath("tiny.csv")), "0.000000;0.000000\r\n1.000000;-0.250000\r\n");

  Env().Clear(0, 0);
  FilePanelScript::Answer() = FilePath("empty.csv");
  Open().OnExportCSV(params);
  EXPECT_EQ(ReadFile(FilePath("empty.csv")), "");
}

TEST_F(EnvelopeGraphMenu, ImportReadsEachSeparatorAndSkipsWhatHoldsNoPoint) {
  // A semicolon or tab goes before a comma as the separator: "0,5;0,25" is the point 0.5 / 0.25
  // with decimal commas, while "0.5,0.25" is split at the comma. A third column is ignored, text
  // that is no number reads as 0, and a line with only one column gives no point. Values are held
  // within the ranges, so "1.5;-2" becomes 1 / 0, and a byte order mark spoils only the first x.
  struct Case {
    std::string bytes;
    std::vector<double> xs, ys;
  } cases[] = {
      {"0.1;0.2;0.3\n", {0.1}, {0.2}},
      {"0.5,0.25\r\n", {0.5}, {0.25}},
      {"0.3\t0.7", {0.3}, {0.7}},
      {"0,5;0,25", {0.5}, {0.25}},
      {"x;y\n", {0}, {0}},
      {"0.3\n\n\r\n", {}, {}},
      {"1.5;-2\n", {1}, {0}},
      {"\xEF\xBB\xBF" "0.4;0.6\n", {0}, {0.6}},
      {"0.2;0.1\r0.4;0.3\r", {0.2}, {0.1}},  // CR alone runs on in the first line's y
      {"0.9;0.1\n0.2;0.8\n", {0.2, 0.9}, {0.8, 0.1}},
  };
  for (const Case& c : cases) {
    MEnvelope envelope;
    MMemoryStream stream;
    stream.Write(c.bytes.data(), static_cast<long long>(c.bytes.size()));
    // Writing leaves the position at the end, so the stream is set back before it is read.
    stream.Seek(0, MStream::kSeekFromBeginning);
    const int count = MEnvelopeGraphMenu::ImportCSV(envelope, stream, true);
    // The return value counts the points made, not the lines read: "0.3" followed by blank lines
    // gives 0.
    EXPECT_EQ(count, static_cast<int>(c.xs.size())) << c.bytes;
    std::vector<double> xs, ys;
    for (int i = 0; i < envelope.GetCount(); ++i) xs.push_back(envelope.Point(i).x), ys.push_back(envelope.Point(i).y);
    EXPECT_EQ(xs, c.xs) << c.bytes;
    EXPECT_EQ(ys, c.ys) << c.bytes;
    for (int i = 0; i < envelope.GetCount(); ++i) {
      EXPECT_EQ(envelope.Point(i).Flags, Item::DefaultFlags);
      EXPECT_EQ(envelope.Point(i).Type, MEnvelopeItemType::Mode2);
    }
  }
}

// Compares with exact equality on purpose, since both forms of the import must arrive at the same
// bits, not just at close values.
bool SamePoint(const Item& a, const Item& b) {
  return a.x == b.x && a.y == b.y && a.Flags == b.Flags && a.cx == b.cx && a.c == b.c && a.SmoothX1 == b.SmoothX1 &&
         a.SmoothX2 == b.SmoothX2 && a.Type == b.Type && a.SmoothingType == b.SmoothingType;
}

// The import applies its lines with one sort where that gives the same result: the points
// (every field, in order), the mirror and the change counter must equal the line-by-line
// form's, also where pinned points, near ties and old points outside the ranges make it
// fall back.
TEST_F(EnvelopeGraphMenu, TheImportMatchesTheLineByLineFormExactly) {
  struct Case {
    const char* name;
    std::string bytes;
    // The points present before the import; with replace false the new ones join them.
    std::vector<Item> old;
    bool replace;
  } cases[] = {
      {"plain", "0.9;0.1\n0.2;0.8\nskip\n0.2;0.3\n0.5;0.5\n", {}, true},
      {"join unsorted", "0.4;0.1\n0.1;0.2\n", {Item(0.7, 0.1, 0), Item(0.3, 0.2, 0)}, false},
      {"pinned", "0;0.1\n0;0.2\n1;0.3\n", {Item(0, 0.5, 0), Item(1, 0.5, 0)}, false},
      {"near ties", "0.5;0.1\n0.50000000000005;0.2\n0.5;0.3\n", {}, true},
      {"old outside", "0.5;0.1\n", {Item(1.5, 2, 0), Item(-1, 0.5, 0)}, false},
      {"no lines", "", {Item(0.5, 0.5, 0)}, false},
  };
  // Flags cannot be given in the table's constructor calls, so they are added here by index: 2
  // must remain the case named "pinned".
  cases[2].old[0].Flags |= Item::FixedX;
  cases[2].old[1].Flags |= Item::Locked;
  for (const Case& c : cases) {
    MEnvelope fast, reference;
    for (MEnvelope* envelope : {&fast, &reference}) {
      // Each envelope gets its own copies, because both imports change the points they work on.
      for (const Item& point : c.old) envelope->Add(new Item(point));
      // Equal starting values make the counters comparable: the fast form must advance as often as
      // the slow one.
      envelope->ChangeStamp = 100;
    }
    // Runs either form on a fresh stream, as a run uses up the one it reads.
    auto run = [&](MEnvelope& envelope, int (*import)(MEnvelope&, MStream&, bool)) {
      MMemoryStream stream;
      stream.Write(c.bytes.data(), static_cast<long long>(c.bytes.size()));
      stream.Seek(0, MStream::kSeekFromBeginning);
      return import(envelope, stream, c.replace);
    };
    EXPECT_EQ(run(fast, &MEnvelopeGraphMenu::ImportCSV), run(reference, &MEnvelopeGraphMenu::ImportCSVLineByLine))
        << c.name;
    ASSERT_EQ(fast.GetCount(), reference.GetCount()) << c.name;
    for (int i = 0; i < fast.GetCount(); ++i)
      EXPECT_TRUE(SamePoint(fast.Point(i), reference.Point(i))) << c.name << " point " << i;
    EXPECT_EQ(fast.ChangeStamp, reference.ChangeStamp) << c.name;
    // The mirror is compared over its whole fixed size, not only up to the number of points.
    for (int i = 0; i < MEnvelope::MirrorSize; ++i)
      EXPECT_TRUE(SamePoint(fast.ParameterMirror.m_Elements[i], reference.ParameterMirror.m_Elements[i])) << c.name;
  }
}

TEST_F(EnvelopeGraphMenu, ImportThroughTheMenuReplacesOrJoinsAndCountsInTheInfoBox) {
  FilePanelScript panel;
  MShowInfoHook previous = SetShowInfoHook(RecordInfo);
  g_Infos.clear();
  // Three lines, of which the middle one holds no point, so 2 is the count to be reported.
  WriteFile(FilePath("in.csv"), "0.3;0.7\nnothing\n0.6;0.2\n");
  FilePanelScript::Answer() = FilePath("in.csv");
  Add(0, 0.5), Add(0.5, 0.5), Add(1, 0.5);
  const int32_t stamp = Env().ChangeStamp;
  MOnNotifyParams params;
  // Only one point is listed, but replacing deletes all three: the import works on the whole
  // envelope.
  MEnvelopeGraphMenu& menu = Open({1});
  menu.OnImportCSV(params);
  EXPECT_EQ(Xs(), std::vector<double>({0.3, 0.6}));
  EXPECT_EQ(g_Infos, std::vector<std::string>({"2 points have been imported."}));
  EXPECT_EQ(m_Lock.modes[0], 1);
  EXPECT_EQ(m_Events.items, std::vector<int>({-1}));
  // The replaced points left the list: it holds the new ones.
  EXPECT_EQ(m_Points.GetCount(), 2);
  EXPECT_EQ(m_Points[0], &Env().Point(0));
  // One step for the deletion, two per line (repair and the import's own), one announced.
  int32_t expected = stamp;
  // That is 1 + 2 * 3 + 1 = 8 steps; the line "nothing" adds its two although it gives no point.
  for (int i = 0; i < 1 + 2 * 3 + 1; ++i) expected = MEnvelope::NextChangeStamp(expected);
  EXPECT_EQ(Env().ChangeStamp, expected);

  EXPECT_EQ(FilePanelScript::Asked()[0], "open:Import a CSV file");
  SetShowInfoHook(previous);
}

TEST_F(EnvelopeGraphMenu, UntickingReplaceInTheImportDialogJoinsTheNewPointsToTheOld) {
  // The framework's own dialog (no panel hook), which keeps its state under its id.
  const std::filesystem::path state = m_Folder / "Window_File_ImportCSV.winstate";
  // A stored state could bring back an earlier choice for the box, so it is deleted to see the
  // default, and again at the end for the tests that follow.
  std::filesystem::remove(state);
  MShowInfoHook previous = SetShowInfoHook(RecordInfo);
  g_Infos.clear();
  // The file's folder below the home folder, where the dialog's "Home" button moves its root
  // (the user's data folder is a hidden one there, which the dialog does not list).
  const std::string home = std::getenv("HOME");
  const std::string folder = "ImportCSV";
  std::filesystem::create_directories(std::filesystem::path(home) / folder);
  WriteFile((std::filesystem::path(home) / folder / "in.csv").string(), "0.3;0.7\n0.6;0.2\n");
  Add(0, 0.5), Add(1, 0.5);
  std::string help;
  bool checkedAtFirst = false;
  m_Driver
      .Then([&](MControl& window) {
        // The cast to a reference throws if some other window has opened, instead of going on with
        // the wrong one.
        auto& dialog = dynamic_cast<MFileDialog&>(window);
        auto* box = ModalDriver::Find<MCheckBox>(dialog.GetCustomPanel(), "Replace");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(Utf8(box->m_Content.GetText()), "Replace existing points");
        help = Utf8(box->GetHelpMessage());
        checkedAtFirst = box->GetCheck();
        box->Click(MVector2DT<int>(0, 0));
        MOnClickParams click;
        click.m_Sender = ModalDriver::Find<MButton>(dialog, "Home");
        ASSERT_NE(click.m_Sender, nullptr);
        static_cast<MButton*>(click.m_Sender)->m_OnClick.ExecuteImmediately(click);
        // The move to the home folder must have taken effect before the sub path is set, since
        // that is looked up below the dialog's root.
        MEventProcessor::Global.ExecuteEvents();
        dialog.SetSubPath(Owned(folder), 0);
        dialog.SetFileName(Text("in.csv"), 0);
      })
      .Click("ok");
  MOnNotifyParams params;
  Open().OnImportCSV(params);
  // Noted inside the script before the click; replacing is thus the default, and joining needs the
  // box unticked.
  EXPECT_TRUE(checkedAtFirst);
  // Searching backwards from position 0 finds only a match at the very start, so this tests how
  // the help begins.
  EXPECT_EQ(help.rfind("<name>Replace existing points</name> option makes the import replace", 0), 0u) << help;
  // 0.3 and 0.6 fall between the old ends 0 and 1, which stay because the box is off.
  EXPECT_EQ(Xs(), std::vector<double>({0, 0.3, 0.6, 1})) << "the new points in x order among the old ones";
  EXPECT_EQ(g_Infos, std::vector<std::string>({"2 points have been imported."}));
  SetShowInfoHook(previous);
  std::filesystem::remove(state);
  std::filesystem::remove_all(std::filesystem::path(home) / folder);
}

TEST_F(EnvelopeGraphMenu, AMissingFileShowsTheStreamErrorAndKeepsThePoints) {
  FilePanelScript panel;
  Add(0, 0.5), Add(1, 0.5);
  FilePanelScript::Answer() = FilePath("missing.csv");
  std::string message;
  // The error box is modal and opens inside OnImportCSV, so the step that reads it and the Enter
  // that closes it are prepared beforehand.
  m_Driver.Then([&message](MControl& window) {
    message = Utf8(ModalDriver::Find<MStatic>(window, "Info")->m_Content.GetText());
    EXPECT_EQ(Utf8(window.GetCaption()), "Error");
  }).Enter();
  MOnNotifyParams params;
  Open().OnImportCSV(params);
  EXPECT_EQ(message, "File \"" + FilePath("missing.csv") + "\" could not be opened. Make sure that it exists.");
  // The file is missing, so the import stops before it deletes anything, although replacing is the
  // default.
  EXPECT_EQ(Xs(), std::vector<double>({0, 1}));
  EXPECT_TRUE(m_Events.items.empty());
}

// ---- Documentation -----------------------------------------------------------------------------------------

// Notes the windows a documentation run prepares, and what an envelope menu among them lists.
struct DocumentedWindows : MEventTarget {
  void On(MOnNotifyParams& params) {
    // Other windows may be documented as well; the cast lets only an envelope menu through.
    auto* menu = dynamic_cast<MEnvelopeGraphMenu*>(params.GetControl());
    if (!menu) return;
    ++menus;
    listed = menu->m_Points->GetCount();
    offersInsert = ModalDriver::FindButtonByText(*menu, "Insert points") != nullptr;
  }
  int menus = 0;
  // Starts at -1 so that "no menu seen" differs from a menu with an empty list.
  int listed = -1;
  bool offersInsert = false;
};

TEST_F(EnvelopeGraphMenu, TheGraphDocumentsItsMenuOverTheSelectionUnlessDocumentationIsOff) {
  Add(0, 0.5), Add(0.5, 0.2, Item::DefaultFlags | Item::Selected), Add(1, 0.5);
  const std::filesystem::path images = m_Folder / "manual";
  std::filesystem::remove_all(images);
  std::filesystem::create_directories(images);
  DocumentedWindows seen;
  MWindows::Instance->m_OnDocumentation.Add(&seen, &DocumentedWindows::On);
  // The count before the runs; the menu made for the manual must be gone after each of them.
  const int windows = MWindows::Instance->m_Windows.GetCount();
  struct Case {
    int32_t switchValue;
    // A running total over both cases, so their order counts: the value 2 documents no menu, and 1
    // then documents the first.
    int menus;  // documented so far
  } cases[] = {{2, 0}, {1, 1}};
  for (const Case& c : cases) {
    MMemoryStream page;
    // A new context for each case starts without registered windows, which the check of the ID
    // below relies on.
    MDocumentationContext context;
    context.m_Output = &page;
    context.m_ImagesFolder = Owned(images.string());
    MWindows::EnableDocumentation = c.switchValue;
    try {
      m_Graph.ForwardGenerateDoc(*m_Editor, context);
    } catch (const MException&) {
      // The test style draws some controls empty, and the manual refuses empty pictures;
      // what was documented before that stays.
    }
    MWindows::EnableDocumentation = 0;
    EXPECT_EQ(seen.menus, c.menus) << c.switchValue;
    // A window documented once is registered: registering it again says so.
    EXPECT_EQ(context.AddWindowID(Text("EnvelopeMenu")), c.menus > 0) << c.switchValue;
    EXPECT_EQ(MWindows::Instance->m_Windows.GetCount(), windows) << "the menu is gone again";
  }
  // Of the three points only the middle one is selected, and the menu made for the manual lists
  // just that one.
  EXPECT_EQ(seen.listed, 1) << "the selection";
  EXPECT_TRUE(seen.offersInsert);
  // The listener is a local object, so it is detached before it goes out of scope.
  MWindows::Instance->m_OnDocumentation.Delete(&seen);
}

// ---- Tool windows and presets ----------------------------------------------------------------------------

// A stand-in for a tool window that replaces the envelope's points: Ok ends it.
MControl* CreateReplacingTool(MEnvelopeGraphMenu& menu, MEnvelopeGraph& graph) {
  {
    // Held in write mode only within this block: the lock is free again before the window is built
    // and run.
    MLockerT<1> lock(graph.GetEnvelope().Lock, true, 1);
    graph.GetEnvelope().Clear(0, 0);
    graph.GetEnvelope().Add(new Item(0.5, 0.5, 0));
  }
  auto* window = new MWindow(&menu.m_Module->GetRootControl(), Text("Tool"));
  window->SetControlFlag(MControlFlag::kAutoSaveState, false);
  window->MakeWindow(&menu, Text("Tool"), 1, {0, 0}, {1, 1}, 0);
  window->CreateOkCancelButtons(0, nullptr, MContent(), MContent());
  return window;
}
MControl* CreateFailingTool(MEnvelopeGraphMenu&, MEnvelopeGraph&) {
  // Stands for a tool that cannot open; the menu's handler has to catch this and show the text.
  throw MException(Text(), Text("The tool failed."));
}

TEST_F(EnvelopeGraphMenu, ToolWindowsRunModallyAndTheListFollowsThePointsTheyLeave) {
  Add(0, 0), Add(1, 1);
  MEnvelopeGraphMenu::s_Tools.CreateExpressionEvaluator = CreateReplacingTool;
  MEnvelopeGraphMenu::s_Tools.CreateLevelAnalyzer = CreateFailingTool;
  MEnvelopeGraphMenu& menu = Open();
  MOnNotifyParams params;
  // Prepared before OnExpression, which runs the tool modally and returns only when it has ended.
  m_Driver.ClickText("Ok");
  menu.OnExpression(params);
  ASSERT_EQ(m_Points.GetCount(), 1);
  // The address is compared, since the tool deleted both listed points: the list must hold the new
  // object and none of the old.
  EXPECT_EQ(m_Points[0], &Env().Point(0));
  std::string message;
  m_Driver.Then([&message](MControl& window) {
    message = Utf8(ModalDriver::Find<MStatic>(window, "Info")->m_Content.GetText());
  }).Enter();
  // The exception does not leave the handler; its text appears in a message box that the script
  // closes with Enter.
  menu.OnAnalyseAudio(params);
  EXPECT_EQ(message, "The tool failed.");
}

MPresetManager* CreatePresets(MEnvelopeGraph&, MControl&) { return new MPresetManager(); }

TEST_F(EnvelopeGraphMenu, ThePresetManagersButtonsSitInTheCaptionAndALoadRefillsTheList) {
  Add(0, 0), Add(1, 1);
  MEnvelopeGraphMenu::s_Tools.CreatePresetManager = CreatePresets;
  MEnvelopeGraphMenu& menu = Open({0});
  ASSERT_NE(menu.m_PresetManager, nullptr);
  std::vector<std::string> ids;
  for (int i = 0; i < menu.m_CaptionButtons.GetCount(); ++i) ids.push_back(Utf8(menu.m_CaptionButtons[i]->m_ID));
  // "Random" occurs twice, so an ID alone does not single out a caption button here; the order is
  // part of what is checked.
  EXPECT_EQ(ids, std::vector<std::string>({"Random", "Presets", "Previous", "Next", "Random", "Copy", "Paste"}));
  // Point 0 is listed while point 1 is selected, so the refill after the load must swap one for
  // the other.
  Env().Point(1).Flags |= Item::Selected;
  MOnNotifyParams params;
  menu.m_PresetManager->m_OnPresetLoaded.ExecuteImmediately(params);
  ASSERT_EQ(m_Points.GetCount(), 1);
  EXPECT_EQ(m_Points[0], &Env().Point(1));
}

// ---- Wiring ----------------------------------------------------------------------------------------------

TEST_F(EnvelopeGraphMenu, AButtonClickedInTheRunningWindowActsAndTheCloseBoxEndsIt) {
  Env().MinY = -1, Env().MaxY = 1;
  Add(0, 0.25), Add(1, -0.5);
  Open();
  // Goes the whole way from the button through the event queue to the handler, where other tests
  // call OnInvertY directly. The click has to be delivered before the close box ends the window.
  m_Driver.ClickText("Mirror Y").Then(DeliverClicks).Close();
  EXPECT_EQ(m_Menu->ExecuteMenu(), MModalValue::Cancel);
  EXPECT_EQ(Ys(), std::vector<double>({-0.25, 0.5}));
}

TEST_F(EnvelopeGraphMenu, ClearPointsEndsTheWindowWithItsResultForTheCaller) {
  // One point for each kind: fixed in X, locked, fixed in Y, and free.
  Add(0, 0.5, Item::DefaultFlags | Item::FixedX), Add(0.25, 0.5, Item::DefaultFlags | Item::Locked);
  Add(0.5, 0.5, Item::DefaultFlags | Item::FixedY), Add(1, 0.5);
  int seen = -1;
  // The lambda below captures nothing, so it reaches the local variable through a static pointer,
  // which is set anew on each run.
  static int* s_Seen;
  s_Seen = &seen;
  MEnvelopeGraphMenu::s_Tools.CarryOutResult = [](MEnvelopeGraphMenu& menu, int result) {
    *s_Seen = result;
    // The replacement passes the result on to the menu, which then deletes the points; recording
    // alone would leave them in place.
    menu.CarryOutResult(result);
  };
  Open();
  // No Close follows: this button itself ends the window, with kClearPoints as the result.
  m_Driver.ClickText("Clear points");
  EXPECT_EQ(m_Menu->ExecuteMenu(), MEnvelopeGraphMenu::kClearPoints);
  EXPECT_EQ(seen, MEnvelopeGraphMenu::kClearPoints);
  // Fixed points stay, a locked one goes; the list no longer holds deleted points.
  EXPECT_EQ(Xs(), std::vector<double>({0, 0.5}));
  // Two points remain in the envelope, but the list is left empty rather than refilled with them.
  EXPECT_EQ(m_Points.GetCount(), 0);
  EXPECT_EQ(m_Lock.modes[0], 1);
  EXPECT_EQ(m_Events.items, std::vector<int>({-1}));
  EXPECT_EQ(m_Events.underLock, 0);
}

// Without replacements the menu draws the editors' curve icons and opens their expression
// evaluator and level analyser.
TEST_F(EnvelopeGraphMenu, ByDefaultTheToolsAreTheEditorsOwn) {
  Add(0, 0.25), Add(1, 0.5);
  MEnvelopeGraphMenu& menu = Open();
  MAlphaMask expected;
  MCurvatureIcons::Draw(expected, 3);
  // Checked with ASSERT because the comparison below reads as many bytes as the expected mask has
  // pixels.
  ASSERT_EQ(menu.m_CurvatureIcons[3].GetSize(), expected.GetSize());
  EXPECT_EQ(std::memcmp(menu.m_CurvatureIcons[3].m_Pixels, expected.m_Pixels,
                        static_cast<size_t>(expected.GetSize().x) * expected.GetSize().y), 0);
  // The caller owns the window that a tool function returns, hence the unique_ptr.
  std::unique_ptr<MControl> evaluator(MEnvelopeGraphMenu::s_Tools.CreateExpressionEvaluator(menu, m_Graph));
  EXPECT_NE(dynamic_cast<MEnvelopeExpressionEvaluator*>(evaluator.get()), nullptr);
  // The first tool is destroyed before the second is created over the same menu and graph.
  evaluator.reset();
  std::unique_ptr<MControl> analyser(MEnvelopeGraphMenu::s_Tools.CreateLevelAnalyzer(menu, m_Graph));
  EXPECT_NE(dynamic_cast<MSampleLevelAnalyzer*>(analyser.get()), nullptr);
}

}  // namespace
