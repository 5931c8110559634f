// Visibility, enabling and collapsing of controls, showing and hiding windows, sizes and
// their push to the native window within the screen, the minimal size detected anew, the
// plastic search, and shrinking the style until a window fits its screen. Everything runs
// on the headless window system with the screens each test sets.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/core/MControl.h"
#include "gui/layout/MLayout.h"
#include "styles/MPlainStyle.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MVariant.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/StringTestSupport.h"
#include "platform/runloop/RunLoop.h"

namespace {

using Rect = MRectT<int>;
using Size = MVector2DT<int>;
using Screen = MWindowSystemHeadless::Screen;
using Storage = MTypeStorage<char, char>;

// Attributes are found by hashed name, so the literal is wrapped in a string before it is hashed.
MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(MStringT<60>(name)); }

// The plain style with a collapsed size and a "Resize" factor taken from its
// configuration: standard units are scaled by it (a factor below 0.1 counts as 1), and by
// 0.5 in the "Neon" pack. Every
// configuration it is given is logged.
struct TestStyle : MPlainStyle {
  MVector2DT<int> GetCollapsedControlSize(MControl&) override { return collapsed; }
  // Adding 0.5 before the cast rounds positive sizes to the nearest unit: 5 at factor 1.3 is 6.5
  // and becomes 7.
  int ConvertStandardX(int value) override { return static_cast<int>(value * Scale() + 0.5); }
  int ConvertStandardY(int value) override { return static_cast<int>(value * Scale() + 0.5); }
  // This reports the raw factor, even one below 0.1 that Scale() replaces by 1. The code asking
  // for it therefore has to treat such a value by itself, which the "0.05" cases check.
  double GetResizeFactor() override { return resize; }
  // The copy starts with default settings and an empty log; nothing of this style is carried over.
  MStyle* Duplicate() override { return new TestStyle; }
  void Initialize(MWindowsModule&) override { ++initializations; }
  // A load replaces the whole state: a missing "Resize" resets the factor to 1 and a missing
  // "Style" clears the pack. The log then gains one entry, either the factor ("1.4") or the pack's
  // name, with " defaults" added when default colours were asked for.
  void LoadConfiguration(MXmlItem& item) override {
    const MAttribute* r = item.FindAttribute(Key("Resize"));
    hasResize = r != nullptr;
    resize = r ? r->m_Value.GetDouble() : 1.0;
    const MAttribute* s = item.FindAttribute(Key("Style"));
    pack = s ? Utf8(s->m_Value.GetString()) : std::string();
    const MAttribute* d = item.FindAttribute(Key("SetDefaultColors"));
    defaultColors = d && d->m_Value.GetInt32() != 0;
    char text[64];
    // %g drops trailing zeros, so a factor of 1.0 is logged as "1", the form the expected lists
    // use.
    std::snprintf(text, sizeof text, "%g", resize);
    log.push_back(pack.empty() ? std::string(text) : pack + (defaultColors ? " defaults" : ""));
  }
  void SaveConfiguration(MXmlItem& item) override {
    // "Resize" is written only if the last configuration had it, so saving keeps the difference
    // between an absent factor and a factor of 1.
    if (hasResize) item.SetAttribute(Key("Resize"), MVariant(resize));
    if (!pack.empty()) item.SetAttribute(Key("Style"), MVariant(MStringT<60>(pack.c_str())));
  }
  // The pack is tested first, so under "Neon" the resize factor has no effect on sizes.
  double Scale() const { return pack == "Neon" ? 0.5 : resize < 0.1 ? 1.0 : resize; }

  Size collapsed;
  bool hasResize = false;
  double resize = 1.0;
  std::string pack;
  bool defaultColors = false;
  int initializations = 0;
  std::vector<std::string> log;
};

// A control that records the events it performs and answers a chosen resizability and a
// plastic rule (client areas of at least area), logging what it is asked.
struct Probe : MControl {
  Probe(MControl& parent, const char* id) : MControl(parent, MStringT<60>(id)) {}
  // The pointer form accepts null, which makes a control without a parent, as several tests use
  // for their window.
  Probe(MControl* parent, const char* id) : MControl(parent, MStringT<60>(id)) {}
  int Event(const MSystemEventParams& e) override {
    if (e.m_Kind == MSystemEventParams::kHide) hides.push_back(Utf8(GetID()));
    return 0;
  }
  // The incoming width stays the least client width.
  void GetMinimalClientAreaSize(int&, int& height) override { height = 0; }
  // A negative value hands the question to the base class; anything else is the answer.
  int DetectResizability() override { return resizability < 0 ? MControl::DetectResizability() : resizability; }
  // This is a rounded-up division: the smallest other extent that reaches the area. For an area of
  // 10000 and a size of 1080 it gives 10. The size must not be zero. The plastic flag is sampled
  // here because the tests need its state during the search, not after it.
  int GetPlasticClientSize(char vertical, int size) override {
    asked.push_back({vertical, size});
    plasticWhileAsked = HasControlFlag(MControlFlag::kPlastic);
    return (area + size - 1) / size;
  }
  // With nestedMove set, this asks for a second push of position and size from inside the running
  // one, which is how the test reaches the re-entry guard. Without it the hook does nothing.
  void AfterChangeSize(Size, Size) override {
    if (!nestedMove) return;
    m_Position = *nestedMove;
    UpdateSystemWindowPositionAndSize();
  }
  int resizability = -1;
  int area = 10000;
  bool plasticWhileAsked = false;
  const Size* nestedMove = nullptr;
  std::vector<std::pair<int, int>> asked;
  // The list is shared by all probes so that the order of hide events across several controls can
  // be compared. SetUp empties it, because static data outlives a single test.
  static std::vector<std::string> hides;
};
std::vector<std::string> Probe::hides;

// Stacks its controls from the top, each at its minimal height (its collapsed height while
// collapsed) across the whole width; lets its owner grow both ways unless told otherwise,
// and counts how often that is asked.
struct StackLayout : MLayout {
  explicit StackLayout(MControl& owner) : MLayout(owner) {}
  static int Height(const MControl& c) { return c.IsCollapsed() ? c.m_CollapsedSize.y : c.m_MinimalSize.y; }
  // Heights add up and widths take the maximum. A header of 50 above a panel of 200 that is
  // collapsed to 20 needs 70; with the panel expanded it needs 250.
  void GetMinSize(MControl&, int&, int& usedY, int& remainingX, int&, int&, int&, int&, int&) override {
    for (int i = 0; i < GetControlCount(); ++i) {
      usedY += Height(*GetControl(i));
      remainingX = std::max(remainingX, GetControl(i)->m_MinimalSize.x);
    }
  }
  // A collapsed control still gets its full minimal height as m_Size, but the next one starts
  // after its collapsed height only. The rectangle returned is the space left below the stack.
  MRectT<int> ExecuteLayout(MControl&, MRectT<int> r) override {
    for (int i = 0; i < GetControlCount(); ++i) {
      MControl& c = *GetControl(i);
      c.m_Position = {r.left, r.top};
      c.m_Size = {r.GetWidth(), c.m_MinimalSize.y};
      r.top += Height(c);
    }
    return r;
  }
  char DetectResizability() override {
    ++asked;
    return resizability;
  }
  // The value combines two bits, one per direction, so 3 means both.
  char resizability = 3;
  int asked = 0;
};

class VisibilitySizing : public ::testing::Test {
 protected:
  // The reference is taken before anything touches MWindows::Instance, and the main loop is
  // swapped for a manual one whose predecessor TearDown puts back.
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    Probe::hides.clear();
  }
  // The window system with one screen of size points at the scale (1920 x 1080, the top 25
  // points not usable, unless given), the module with the test style.
  void Start(double scale = 1, Rect usable = Rect(0, 25, 1919, 1079)) {
    MWindows::EnableHDPI = scale != 1;
    Screen screen;
    screen.m_Frame = {0, 0, 1920, 1080};
    // The usable rectangle has inclusive edges and y counting down, while the screen's frame
    // counts y from the bottom. With the default bottom of 1079 the frame starts at 1080 - 1 -
    // 1079 = 0 and is 1079 - 25 + 1 = 1055 high.
    screen.m_VisibleFrame = {double(usable.left), double(1080 - 1 - usable.bottom), double(usable.GetWidth()),
                             double(usable.GetHeight())};
    screen.m_BackingScale = scale;
    m_System.SetScreens({screen});
    // The order matters: the screens are in place before the window system is handed over, and the
    // module is initialised last, on top of both.
    MWindows::Instance->Initialize(&m_System);
    m_Style = new TestStyle;
    m_Module.SetModuleName("FitTest");
    m_Module.InitMWindows(nullptr, m_Style, nullptr);
  }
  // This undoes SetUp and Start in reverse: module, window system, global switches, main loop,
  // reference. The switches are process-wide, so a value left behind would reach the next test. It
  // must also cope with a SetUp that no Start followed, because the resize test ends in that
  // state.
  void TearDown() override {
    m_Module.CloseMWindows();
    MWindows::Instance->Finish();
    MWindows::EnableHDPI = 0;
    MWindows::AllowWindowsBiggerThanScreen = false;
    MWindows::Instance->m_SizeStep = 1;
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }
  // A window of the module at (100, 100) with a size of its own (not its minimal size).
  Probe* NewWindow(const char* id, Size size = {300, 200}) {
    Probe* window = new Probe(m_Module.GetRootControl(), id);
    window->m_Position = {100, 100};
    window->m_Size = size;
    // Both flags are cleared so that the window keeps the position and size given here, without
    // centring and without state kept from another run.
    window->SetControlFlag(MControlFlag::kMoveToScreenCenter, false);
    window->SetControlFlag(MControlFlag::kAutoSaveState, false);
    return window;
  }
  Probe* Child(MControl& parent, const char* id, Size size) {
    Probe* child = new Probe(parent, id);
    // Assigning m_Size directly bypasses SetSize, so building a tree triggers no repaint or layout
    // through it.
    child->m_Size = size;
    return child;
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  TestStyle* m_Style = nullptr;  // owned by the style registry
  // Members are destroyed in reverse order, so the module goes before the window system and the
  // loop it was set up with.
  MWindowsModule m_Module;
};

// ---- Visibility and enabling -----------------------------------------------------------

TEST_F(VisibilitySizing, SetVisibleReactsOnlyToChangesItMayMake) {
  Start();
  std::unique_ptr<Probe> window(NewWindow("W"));
  Probe* shown = Child(*window, "Shown", {40, 20});
  Probe* inner = Child(*shown, "Inner", {10, 10});
  Probe* innerHidden = Child(*shown, "InnerHidden", {10, 10});
  // Hidden before the window is shown, this control must be missing from the hide events later, as
  // its own flag is already off.
  innerHidden->SetVisible(0);
  Probe* empty = Child(*window, "Empty", {0, 0});
  window->Show();
  ASSERT_TRUE(window->HasControlFlag(MControlFlag::kWindowInitialized));
  // Only events caused by the calls below may count, so whatever the set-up logged is dropped.
  Probe::hides.clear();

  const int initializations = window->GetInitializeCount();
  const int invalidations = shown->GetInvalidateCount();
  EXPECT_FALSE(shown->SetVisible(1)) << "the current value";
  EXPECT_EQ(window->GetInitializeCount(), initializations) << "no new layout";
  EXPECT_EQ(shown->GetInvalidateCount(), invalidations);
  EXPECT_TRUE(Probe::hides.empty());

  // The flag does change, hence the true result, but a control of 0 x 0 could not be seen, so no
  // hide event follows.
  EXPECT_TRUE(empty->SetVisible(0));
  EXPECT_TRUE(Probe::hides.empty()) << "a control of zero size was not visible before";

  EXPECT_TRUE(shown->SetVisible(0));
  EXPECT_EQ(Probe::hides, (std::vector<std::string>{"Shown", "Inner"})) << "the hidden branch hears of it";
  EXPECT_GT(window->GetInitializeCount(), initializations) << "the visible parent lays itself out anew";
  EXPECT_FALSE(inner->IsVisible()) << "hidden with its parent";
  // Hiding a parent leaves the child's own flag set. IsVisible() also depends on the ancestors, so
  // the child reappears with its parent without being touched.
  EXPECT_TRUE(inner->HasControlFlag(MControlFlag::kVisible));
  EXPECT_FALSE(empty->IsVisibleButMayBeEmpty());

  // While a control is not showable, a request to show it is refused and leaves the flag off, so
  // it has to be repeated once the control is showable again.
  shown->SetControlFlag(MControlFlag::kShowable, false);
  EXPECT_FALSE(shown->SetVisible(1)) << "not showable";
  EXPECT_FALSE(shown->HasControlFlag(MControlFlag::kVisible));
  shown->SetControlFlag(MControlFlag::kShowable, true);
  EXPECT_TRUE(shown->SetVisible(1));
  EXPECT_TRUE(shown->IsVisible());
}

TEST_F(VisibilitySizing, HidingOrDisablingTheFocusedBranchMovesTheFocusOn) {
  Start();
  std::unique_ptr<Probe> window(NewWindow("W"));
  Probe* a = Child(*window, "A", {40, 20});
  Probe* panel = Child(*window, "Panel", {100, 50});
  Probe* b = Child(*panel, "B", {40, 20});
  Probe* c = Child(*window, "C", {40, 20});
  Probe* d = Child(*window, "D", {40, 20});
  window->Show();
  ASSERT_TRUE(window->IsWindowVisible());

  // The focus starts inside Panel, so hiding Panel takes it away indirectly, through an ancestor
  // and not through the focused control itself.
  b->SetFocus();
  ASSERT_EQ(window->GetFocusedControl(), b);
  a->SetVisible(0);
  EXPECT_EQ(window->GetFocusedControl(), b) << "a control elsewhere leaves the focus alone";
  panel->SetVisible(0);
  EXPECT_EQ(window->GetFocusedControl(), c) << "the focus lay inside the hidden panel";

  // D is disabled while C has the focus, so nothing moves yet. When C follows, A and Panel are
  // hidden and D is disabled, which leaves the window itself to take the focus.
  d->SetEnabled(0);
  EXPECT_EQ(window->GetFocusedControl(), c);
  c->SetEnabled(0);
  EXPECT_EQ(window->GetFocusedControl(), window.get()) << "the next focusable control of the chain";
  (void)d;
}

TEST_F(VisibilitySizing, ChildWindowsReturnWithTheirOwner) {
  Start();
  std::unique_ptr<Probe> owner(NewWindow("Owner"));
  std::unique_ptr<Probe> child(NewWindow("Child", {100, 80}));
  std::unique_ptr<Probe> closed(NewWindow("Closed", {100, 80}));
  child->SetOwnerWindow(owner.get());
  closed->SetOwnerWindow(owner.get());
  owner->Show();
  child->ShowModal();
  ASSERT_TRUE(child->HasControlFlag(MControlFlag::kRunningModally));
  ASSERT_TRUE(m_System.IsVisible(*child));

  // Hiding the owner ends the child's modal state but keeps its kWindowShown flag. That flag is
  // what brings the child back with its owner; the modal state does not return.
  owner->Hide();
  EXPECT_FALSE(m_System.IsVisible(*owner));
  EXPECT_FALSE(m_System.IsVisible(*child)) << "hidden with its owner";
  EXPECT_FALSE(child->HasControlFlag(MControlFlag::kRunningModally));
  EXPECT_TRUE(child->HasControlFlag(MControlFlag::kWindowShown));

  owner->Show();
  EXPECT_TRUE(m_System.IsVisible(*child)) << "shown again with its owner";
  EXPECT_FALSE(child->HasControlFlag(MControlFlag::kRunningModally));
  EXPECT_FALSE(m_System.IsVisible(*closed)) << "a window that was never shown stays hidden";

  // Sub has a parent that is not a root of windows, so it is an ordinary control. Show() and
  // Hide() act on windows and leave both of its flags as they were.
  Probe plain(nullptr, "Plain");
  plain.SetControlFlag(MControlFlag::kVisible, true);
  Probe* sub = Child(plain, "Sub", {10, 10});
  sub->Show();
  sub->Hide();
  EXPECT_TRUE(sub->HasControlFlag(MControlFlag::kVisible)) << "not a window: nothing happens";
  EXPECT_FALSE(sub->HasControlFlag(MControlFlag::kWindowShown));
}

TEST_F(VisibilitySizing, ColourisationSwitchesAndContainerTypes) {
  Start();
  Probe window(nullptr, "W");
  Probe* panel = Child(window, "Panel", {10, 10});
  Probe* knob = Child(*panel, "Knob", {10, 10});
  panel->m_ControlType = MControlType::Panel;
  knob->m_ControlType = MControlType::Knob;
  window.m_ControlType = MControlType::Button;
  panel->m_Colorize = knob->m_Colorize = MColor(10, 20, 30, 200);

  EXPECT_EQ(panel->GetColorizeValue().a, 200);
  // Turning a switch off zeroes the alpha that is reported and keeps the colour channels, so red
  // still reads 10. Panels and other widgets have separate switches.
  MWindows::EnableColorizePanels = false;
  EXPECT_EQ(panel->GetColorizeValue().a, 0);
  EXPECT_EQ(panel->GetColorizeValue().r, 10);
  EXPECT_EQ(knob->GetColorizeValue().a, 200) << "widgets follow the other switch";
  MWindows::EnableColorizePanels = true;
  MWindows::EnableColorize = false;
  EXPECT_EQ(knob->GetColorizeValue().a, 0);
  EXPECT_EQ(panel->GetColorizeValue().a, 200);
  // Both switches are global and TearDown does not reset them, so the test has to restore them
  // itself.
  MWindows::EnableColorize = true;

  // The search starts at the parent, not at the control: Knob finds Panel, while Panel finds only
  // a button and falls back to Window.
  EXPECT_EQ(knob->GetContainerType(), MControlType::Panel);
  EXPECT_EQ(panel->GetContainerType(), MControlType::Window) << "no container ancestor (a button is none)";
  EXPECT_EQ(window.GetContainerType(), MControlType::Window);
}

// ---- Collapsing ---------------------------------------------------------------------------

TEST_F(VisibilitySizing, SharedCollapsedBytesCollapseTogether) {
  Start();
  Probe window(nullptr, "W");
  Probe* a = Child(window, "A", {10, 10});
  Probe* b = Child(window, "B", {10, 10});
  char shared = 0;
  // Passing an address makes the control use the shared byte as its collapsed state.
  a->SetCollapsed(Storage(&shared));
  b->SetCollapsed(Storage(&shared));
  // Passing a value does not detach the control. It is written through the storage in use, so it
  // lands in the shared byte and B sees it too.
  a->SetCollapsed(Storage(char(1)));
  EXPECT_TRUE(a->IsCollapsed());
  EXPECT_TRUE(b->IsCollapsed()) << "through the shared byte";
  EXPECT_EQ(shared, 1);
  b->SetCollapsed(Storage(char(0)));
  EXPECT_FALSE(a->IsCollapsed());

  // Back to the own byte: its value is the one it had, and it is no assignment.
  a->m_CollapsedChanged = 0;
  Storage own{char(0)};
  // Clearing the changed mark turns this from an assignment into a switch of storage: the control
  // leaves the shared byte, and m_CollapsedChanged stays 0.
  own.SetChanged(false);
  a->SetCollapsed(own);
  EXPECT_EQ(a->m_CollapsedChanged, 0);
  shared = 1;
  EXPECT_FALSE(a->IsCollapsed()) << "no longer follows the shared byte";
  EXPECT_TRUE(b->IsCollapsed());

  // A ring of linked controls takes the same change.
  Probe* c = Child(window, "C", {10, 10});
  // The links have to form a closed ring, here A to C and back to A. B is not part of it and is
  // joined to no one but the shared byte.
  a->m_CollapseGroupNext = c;
  c->m_CollapseGroupNext = a;
  a->SetCollapsed(Storage(char(1)));
  EXPECT_TRUE(c->IsCollapsed());
  EXPECT_EQ(c->m_CollapsedChanged, 1);
}

// Both runs collapse, expand and collapse again. A window starting at height 0 takes its needed
// height: 50 + 20 = 70, then 50 + 200 = 250, then 70 again. One of 400 has room for either state,
// so it stays at 400 and no growth is recorded on the panel.
TEST_F(VisibilitySizing, CollapsingGivesBackOnlyTheSpaceExpansionTook) {
  Start();
  m_Style->collapsed = {60, 20};
  for (const bool roomy : {false, true}) {
    SCOPED_TRACE(roomy ? "the window had room" : "the window grew");
    std::unique_ptr<Probe> window(NewWindow("W", {200, roomy ? 400 : 0}));
    window->SetControlFlag(MControlFlag::kSizeFollowsMinimalSize, true);
    StackLayout* stack = new StackLayout(*window);
    Probe* header = Child(*window, "Header", {0, 0});
    header->m_MinimalClientSize = {100, 50};
    Probe* panel = Child(*window, "Panel", {0, 0});
    panel->m_MinimalClientSize = {100, 200};
    panel->SetControlFlag(MControlFlag::kCollapsable, true);
    stack->Add(*header);
    stack->Add(*panel);
    window->SetControlFlag(MControlFlag::kMinimalSizeCoversPlacedChildren, false);
    // The panel is collapsed before the window is first shown, so the first layout already uses
    // the collapsed height.
    panel->SetCollapsed(Storage(char(1)));
    window->Show();
    const int collapsedHeight = window->GetEffectiveSize().y;
    EXPECT_EQ(collapsedHeight, roomy ? 400 : 70);

    panel->SetCollapsed(Storage(char(0)));
    EXPECT_EQ(window->GetEffectiveSize().y, roomy ? 400 : 250);
    // The growth is remembered per direction on the panel, so that collapsing gives back height
    // only if expanding had taken it.
    EXPECT_EQ(panel->HasControlFlag(MControlFlag::kGrewVertically), !roomy);
    EXPECT_FALSE(panel->HasControlFlag(MControlFlag::kGrewHorizontally));

    panel->SetCollapsed(Storage(char(1)));
    EXPECT_EQ(window->GetEffectiveSize().y, roomy ? 400 : 250 - (200 - 20)) << "by height minus collapsed height";
    // The native window has to follow the control's size, not just the stored value.
    EXPECT_EQ(m_System.GetPositionAndSize(*window).GetHeight(), window->GetEffectiveSize().y);
  }
}

// ---- Window placement on the screen ------------------------------------------------------

class WindowPlacement : public VisibilitySizing {
 protected:
  // A window that needs client standard units at the style's scale.
  std::unique_ptr<Probe> Needing(Size client) {
    // With a size of zero the window has no extent of its own to get in the way, so its need comes
    // from the minimal client size, which the style scales.
    std::unique_ptr<Probe> window(NewWindow("Fit", {0, 0}));
    window->m_MinimalClientSize = client;
    return window;
  }
  std::filesystem::path SettingsFile() { return std::filesystem::path(Utf8(m_Module.GetStyleSettingsPath(1))); }
};

// The usable height is 1055 rows and the margin is added to the window's need: 1000 + 50 and 1005
// + 50 still fit, 1006 + 50 does not. The factor is already at its floor of 1 on this screen, so
// the next thing tried is the "Neon" pack, at half size.
TEST_F(WindowPlacement, AWindowThatFitsLeavesTheStyleAlone) {
  Start();
  std::unique_ptr<Probe> window = Needing({1800, 1000});
  EXPECT_TRUE(m_Module.EnsureWindowFitsTheScreen(*window, 1, {0, 50}));
  EXPECT_TRUE(m_Style->log.empty());
  EXPECT_EQ(m_Module.GetDefaultStyle(), m_Style);
  EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
  // The temporary window lives until the end of the full expression, so it is still there for the
  // whole call.
  EXPECT_TRUE(m_Module.EnsureWindowFitsTheScreen(*Needing({1000, 1005}), 0, {0, 50}));
  EXPECT_TRUE(m_Style->log.empty()) << "1005 + 50 fills the 1055 usable rows exactly";
  EXPECT_TRUE(m_Module.EnsureWindowFitsTheScreen(*Needing({1000, 1006}), 0, {0, 50}));
  EXPECT_EQ(m_Style->log, std::vector<std::string>{"Neon defaults"}) << "the margin counts";
}

// The factors tried are multiples of 0.2 below the current one. From 1.6 the need of 1800 x 2000
// is still too high at 1.4, 1.2 and 1, and "Neon" then gives 900 x 1000. At scale 2 the screen is
// 3840 pixels wide: a need of 7000 is 5600 at 0.8 and 4200 at 0.6, so only 3500 under "Neon" fits.
// A need of 5000 x 5000 at scale 1 fails even at 2500 x 2500, and the call returns 0.
TEST_F(WindowPlacement, TheResizeFactorShrinksInStepsDownToTheScreensFloor) {
  struct Case {
    double scale;          // the screen's DPI factor
    const char* resize;    // the style's "Resize" (null: absent)
    Size client;           // what the window needs at factor 1
    std::vector<std::string> tried;
    bool fits;
  };
  const Case cases[] = {
      {1, "1.6", {1800, 2000}, {"1.4", "1.2", "1", "Neon defaults"}, true},
      {1, "1.3", {1800, 2000}, {"1", "Neon defaults"}, true},
      {1, "1.3", {1500, 900}, {"1"}, true},  // 6.5 rounds to 6: 1.0 comes first and fits
      {1, "0.05", {1800, 2000}, {"Neon defaults"}, true},
      {2, "0.05", {7000, 3000}, {"0.8", "0.6", "Neon defaults"}, true},  // below 0.1 counts as 1.0
      {1, nullptr, {1800, 2000}, {"Neon defaults"}, true},
      {1, nullptr, {5000, 5000}, {"Neon defaults"}, false},
      {2, nullptr, {7000, 3000}, {"0.8", "0.6", "Neon defaults"}, true},
      {2, nullptr, {4000, 2000}, {"0.8"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.scale) + " " + (c.resize ? c.resize : "-") + " " + std::to_string(c.client.x));
    Start(c.scale);
    if (c.resize) {
      MXmlItem configuration;
      configuration.SetAttribute(Key("Resize"), MVariant(std::stod(c.resize)));
      m_Style->LoadConfiguration(configuration);
      // Setting up the factor logs an entry of its own, which must go so that the log holds just
      // the configurations the search tried.
      m_Style->log.clear();
    }
    std::unique_ptr<Probe> window = Needing(c.client);
    EXPECT_EQ(m_Module.EnsureWindowFitsTheScreen(*window, 0, {0, 0}), c.fits ? 1 : 0);
    EXPECT_EQ(m_Style->log, c.tried);
    EXPECT_FALSE(std::filesystem::exists(SettingsFile())) << "saveSettings false writes nothing";
    // The window has to go before TearDown closes the module and the window system it lives in.
    window.reset();
    TearDown();
    // Each case needs a fresh module and screen, so the fixture is restarted by hand. The last
    // SetUp here is matched by the TearDown that the test framework runs itself.
    SetUp();
  }
}

TEST_F(WindowPlacement, TheFittingConfigurationIsSavedWhenAsked) {
  Start();
  std::unique_ptr<Probe> window = Needing({1800, 2000});
  // A file left from an earlier run would make the existence check below pass without anything
  // being saved.
  std::filesystem::remove(SettingsFile());
  EXPECT_TRUE(m_Module.EnsureWindowFitsTheScreen(*window, 1, {0, 50}));
  ASSERT_TRUE(std::filesystem::exists(SettingsFile()));
  EXPECT_EQ(SettingsFile().filename().string(), "StyleSettingsV13.cfg");
  MXmlItem saved;
  saved.Load(m_Module.GetStyleSettingsPath(1));
  EXPECT_EQ(Utf8(saved.m_Name), "StyleConfiguration");
  const MAttribute* pack = saved.FindAttribute(Key("Style"));
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(Utf8(pack->m_Value.GetString()), "Neon");
  std::filesystem::remove(SettingsFile());

  // With this switch on, even a need of 9000 x 9000 counts as fitting, and the style is given no
  // configuration.
  MWindows::AllowWindowsBiggerThanScreen = true;
  m_Style->log.clear();
  EXPECT_TRUE(m_Module.EnsureWindowFitsTheScreen(*Needing({9000, 9000}), 1, {0, 50}));
  EXPECT_TRUE(m_Style->log.empty()) << "nothing is adapted while windows may be bigger than the screen";
}

// ---- Sizes ---------------------------------------------------------------------------------

TEST_F(VisibilitySizing, SetSizeStoresAndReactsOnlyToANewSize) {
  Start();
  std::unique_ptr<Probe> window(NewWindow("W"));
  Probe* child = Child(*window, "Child", {40, 20});
  window->Show();
  const int invalidations = child->GetInvalidateCount();
  child->SetSize({40, 20});
  EXPECT_EQ(child->GetInvalidateCount(), invalidations) << "the same size does nothing";
  child->SetSize({50, 20});
  EXPECT_GT(child->GetInvalidateCount(), invalidations);

  // A window root is kept within its screen (1920 x 1055 usable).
  window->SetSize({3000, 2000});
  // The clamped size is written back to the control, so m_Size and the native window agree
  // afterwards.
  EXPECT_EQ(window->m_Size, Size(1920, 1055));
  EXPECT_EQ(m_System.GetPositionAndSize(*window).GetSize(), Size(1920, 1055));
  MWindows::AllowWindowsBiggerThanScreen = true;
  window->SetSize({3000, 2000});
  EXPECT_EQ(window->m_Size, Size(3000, 2000));
}

// A window larger than the usable area in one direction is moved and cut. At y 900 with height
// 1200 the bottom edge is pulled up to 1079, then the top is held at 25, leaving 1055 rows; its
// left edge also moves from -50 to 0. A window that is small enough keeps its place, even with its
// right edge at 2099.
TEST_F(VisibilitySizing, TheNativeWindowIsMovedOntoItsScreenOnlyWhenLarger) {
  Start();
  struct Case {
    Size position, size;
    Rect expected;
  };
  const Case cases[] = {
      {{100, 30}, {2000, 300}, Rect(0, 30, 1919, 329)},        // wider: onto the screen, cut at the right
      {{-50, 900}, {300, 1200}, Rect(0, 25, 299, 1079)},       // taller: bottom edge first, then top
      {{1800, 30}, {300, 200}, Rect(1800, 30, 2099, 229)},     // smaller, hanging off: stays
  };
  for (const Case& c : cases) {
    std::unique_ptr<Probe> window(NewWindow("W", c.size));
    window->CreateSystemWindow(MStringT<60>("W"), 0, c.position, c.size, nullptr, 0);
    // Position and size are set as plain fields, so the fitting seen below comes from the push
    // itself and not from SetSize.
    window->m_Position = c.position;
    window->m_Size = c.size;
    window->UpdateSystemWindowPositionAndSize();
    EXPECT_EQ(m_System.GetPositionAndSize(*window), c.expected) << c.position.x << "," << c.position.y;
    EXPECT_EQ(window->m_Size, c.expected.GetSize());
  }

  // The size step rounds each extent up.
  MWindows::Instance->m_SizeStep = 4;
  for (const auto& [width, expected] : {std::pair{101, 104}, std::pair{100, 100}}) {
    std::unique_ptr<Probe> window(NewWindow("W", {width, 50}));
    window->CreateSystemWindow(MStringT<60>("W"), 0, {10, 40}, {width, 50}, nullptr, 0);
    window->UpdateSystemWindowPositionAndSize();
    EXPECT_EQ(window->m_Size, Size(expected, 52));
  }
  MWindows::Instance->m_SizeStep = 1;

  // A push asked for while one runs does nothing; the guard is free again afterwards.
  std::unique_ptr<Probe> window(NewWindow("W", {300, 200}));
  window->CreateSystemWindow(MStringT<60>("W"), 0, {10, 40}, {300, 200}, nullptr, 0);
  window->m_Position = {10, 40};
  const Size elsewhere(500, 500);
  // During the push, the probe moves itself to (500, 500) and asks for another push. That inner
  // call returns without effect, so the native window stays at (10, 40) although m_Position has
  // changed.
  window->nestedMove = &elsewhere;
  window->UpdateSystemWindowPositionAndSize();
  EXPECT_EQ(m_System.GetPositionAndSize(*window).GetTopLeft(), Size(10, 40));
  window->nestedMove = nullptr;
  // The second push has no nested request and carries the stored (500, 500) to the native window.
  // It would do nothing if the guard had stayed set.
  window->UpdateSystemWindowPositionAndSize();
  EXPECT_EQ(m_System.GetPositionAndSize(*window).GetTopLeft(), elsewhere);
}

TEST_F(VisibilitySizing, RedetectingTheMinimalSizeNeverShrinks) {
  Start();
  std::unique_ptr<Probe> window(NewWindow("W"));
  Probe* big = Child(*window, "Big", {200, 100});
  Probe* small = Child(*window, "Small", {10, 10});
  big->m_MinimalClientSize = {50, 40};
  window->Show();
  small->m_MinimalClientSize = {50, 40};
  const int initializations = window->GetInitializeCount();
  // Big is 200 x 100 with a minimum of 50 x 40 and keeps its size; Small is 10 x 10 and grows to
  // that minimum. The window's initialised flag must be set again afterwards, and no layout may
  // run in between.
  big->RedetectMinimalSizeAndSetSizeToMinimum(1);
  small->RedetectMinimalSizeAndSetSizeToMinimum(1);
  EXPECT_EQ(big->m_Size, Size(200, 100));
  EXPECT_EQ(small->m_Size, Size(50, 40));
  EXPECT_EQ(small->m_MinimalSize, Size(50, 40));
  EXPECT_TRUE(window->HasControlFlag(MControlFlag::kWindowInitialized)) << "restored afterwards";
  EXPECT_EQ(window->GetInitializeCount(), initializations) << "no layout meanwhile";

  // A constant size is the minimal size and stays it.
  big->SetConstantSize({70, 30});
  EXPECT_EQ(big->m_MinimalSize, Size(70, 30));
  EXPECT_EQ(big->m_Size, Size(70, 30));
  EXPECT_FALSE(big->HasControlFlag(MControlFlag::kResizableX));
  EXPECT_FALSE(big->HasControlFlag(MControlFlag::kResizableY));
  big->DetectMinimalSize();
  EXPECT_EQ(big->m_MinimalSize, Size(70, 30)) << "not detected again";
}

TEST_F(VisibilitySizing, AVisibleClientLayoutResizableBothWaysDecidesAlone) {
  Start();
  Probe window(nullptr, "W");
  StackLayout* layout = new StackLayout(window);
  layout->resizability = 1;
  Probe* client = Child(window, "Client", {10, 10});
  window.SetClientLayout(client);
  // When the client already answers 3, the layout cannot add a direction and is not asked. With 2
  // it is asked, and its 1 is combined to 2 | 1 = 3.
  client->resizability = 3;
  EXPECT_EQ(window.DetectResizability(), 3);
  EXPECT_EQ(layout->asked, 0);
  client->resizability = 2;
  EXPECT_EQ(window.DetectResizability(), 3) << "2 from the client, 1 from the layout";
  EXPECT_EQ(layout->asked, 1);
  // The client goes back to 3 before it is hidden, so the result of 1 can come from the layout
  // alone.
  client->resizability = 3;
  client->SetVisible(0);
  EXPECT_EQ(window.DetectResizability(), 1) << "a hidden client-layout control is not asked";
}

// ---- Plastic adaptation ------------------------------------------------------------------

TEST_F(VisibilitySizing, PlasticControlWithoutItsRuleFails) {
  Start();
  // This is a bare MControl because Probe supplies the rule whose absence is tested here.
  MControl window(nullptr, MStringT<60>("W"));
  window.SetControlFlag(MControlFlag::kPlasticAdaptsSize, true);
  try {
    window.DetectMinimalSize();
    FAIL() << "no exception";
  } catch (const MException& e) {
    EXPECT_EQ(Utf8(e.m_Message), "Service \"compute plastic control size\" is not implemented.");
  }
  // The plastic flag must be cleared even when the search ends in an exception.
  EXPECT_FALSE(window.HasControlFlag(MControlFlag::kPlastic));
}

TEST_F(VisibilitySizing, PlasticSearchAimsAtTheScreensProportions) {
  // A full 1920 x 1080 screen: with plastic factor 1 the target proportion is 1 (a square
  // client area), with 2 twice as tall as wide. The widths asked and the result follow the
  // search by hand for client areas of at least 10000.
  struct Case {
    float factor;
    std::vector<std::pair<int, int>> asked;
    Size result;
  };
  // The last two questions of each list confirm one another: 11 gives 10000 / 11 rounded up = 910,
  // and 910 gives 11 again. In the second case 21 gives 477 and 477 gives 21.
  const Case cases[] = {
      {1.0f, {{0, 1}, {0, 1080}, {1, 10}, {0, 5005}, {1, 2}, {0, 6}, {1, 1667}, {0, 838}, {1, 12}, {0, 11}, {1, 910}},
       {11, 910}},
      {2.0f, {{0, 1}, {0, 1080}, {1, 10}, {0, 10010}, {1, 1}, {0, 11}, {1, 910}, {0, 920}, {1, 11}, {0, 21}, {1, 477}},
       {21, 477}},
  };
  // The whole screen is made usable here, because the extents asked for, such as 1080, depend on
  // the usable area.
  Start(1, Rect(0, 0, 1919, 1079));
  for (const Case& c : cases) {
    Probe window(nullptr, "W");
    window.m_PlasticRatio = c.factor;
    // Both values go in as lower bounds and come back as the result, so each case has to set them
    // anew.
    int width = 1, height = 0;
    window.PlasticAdaptSize(width, height);
    EXPECT_EQ(window.asked, c.asked) << c.factor;
    EXPECT_EQ(Size(width, height), c.result);
    EXPECT_TRUE(window.plasticWhileAsked);
    EXPECT_FALSE(window.HasControlFlag(MControlFlag::kPlastic)) << "clear afterwards";
  }
  Probe window(nullptr, "W");
  // The area rule would accept far less than 2000 x 3000, so the incoming values are what decides
  // here.
  int width = 2000, height = 3000;
  window.PlasticAdaptSize(width, height);
  EXPECT_GE(width, 2000);
  EXPECT_GE(height, 3000) << "never below what came in";
}

}  // namespace
