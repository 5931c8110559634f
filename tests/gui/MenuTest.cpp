// The pop-up menu on the headless window system: modal runs ended by keys, clicks and the
// loss of activation, cascading sub-menus, sizing against the screen, placement, rows
// loaded from a definition; and the list rows and item providers the menu is built on.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editors/MListBoxItemWithFeatures.h"
#include "graphics/MAlphaMask.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MSTML.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/lists/MListBox.h"
#include "gui/lists/MMenu.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/StringTestSupport.h"
#include "platform/runloop/RunLoop.h"
#include "styles/MPlainStyle.h"

namespace {

using Point = MVector2DT<int>;
using Rect = MRectT<int>;
using E = MSystemEventParams;

// A private copy: a text made from a char pointer refers to the characters, which a
// temporary std::string would take away.
MStringT<60> Str(const std::string& text) {
  // The length goes along with the pointer, so the result does not depend on a terminating zero.
  MStringT<60> s;
  s.SetText8(text.data(), static_cast<int>(text.size()));
  return s;
}
std::string Text(const MStringT<60>& text) { return Utf8(text); }

// Key codes as the menu reads them from m_KeyCode. They are passed unchanged by Key, so no
// keyboard layout takes part in the tests.
constexpr int kEnter = 13, kEscape = 27, kLeft = 28, kRight = 29, kUp = 30, kDown = 31, kSpace = 32;

// Constant metrics make every expected size computable by hand: "Paste" is 5 * 7 = 35 pixels wide
// in any style of text. GetGlyph is not overridden, and painting with this font leaves no masks,
// which the arrow test relies on when it counts them.
class FixedFont : public MFont {
 public:
  bool HasProcessor() const override { return true; }
  int GetCharacterWidth(MChar) const override { return 7; }
  int GetLineHeight() const override { return m_LineHeight; }
  int GetAscent() const override { return 9; }
  // Public and changeable, because tests vary it between two measurements of the same row (12,
  // then 20) or set it to 0.
  int m_LineHeight = 12;
};

// Texts 7 pixels per character in lines of 12, a "right" arrow 9 pixels wide, rows at
// least 16 high, standard units are pixels.
struct MenuStyle : MPlainStyle {
  // The width of 9 returns in the expected menu width: a sub-menu column takes 12 + 9 = 21 pixels.
  // The height of 7 is less than a row, so the arrow fits inside it.
  MenuStyle() { arrow.Create({9, 7}); }
  MFont* GetFont(MStdFont::Enum, MControl*, MControlState::Set) override { return &font; }
  MAlphaMask* GetIcon(MStdIcon::Enum icon, MControl*, MControlState::Set) override {
    // Icon 1 is the sub-menu arrow. The other icons have no mask here, so a row's own icon adds no
    // mask to what is painted or measured.
    return icon == 1 ? &arrow : nullptr;
  }
  // Metrics other than the row height are 0, so expected sizes consist of the row height, the
  // font's line height and the padding written in the row's mark-up.
  int GetMetrics(MStyleMetrics::Enum metric) override {
    return metric == MStyleMetrics::DefaultListBoxItemHeight ? rowHeight : 0;
  }
  FixedFont font;
  MAlphaMask arrow;
  int rowHeight = 16;
};

// Counts a row's click handler runs and whether the menu window was still up then.
struct ClickCounter : MEventTarget {
  // Samples the visibility at the moment the handler runs; looking at the menu after Tick could
  // not tell whether it closed before or after the handler. Without a menu to look at, the answer
  // is false.
  void OnClick(MOnNotifyParams& params) {
    ++count;
    sender = params.m_Sender;
    menuVisibleThen = menu && menu->IsWindowVisible();
  }
  int count = 0;
  void* sender = nullptr;
  MControl* menu = nullptr;
  // Starts as true so that an expectation of false fails if the handler never ran.
  bool menuVisibleThen = true;
};

// One headless window system, one module with the fixed style and one visible owner window per
// test. Tests queue their input with Then, run the menu with DoModal, which works off the queue,
// and call Tick to run the notifications that the menu has left in the global event processor.
class Menus : public ::testing::Test {
 protected:
  // The order matters: the reference comes before the first use of MWindows::Instance, the main
  // loop and the screens are in place before Initialize, and the module has its style before the
  // owner window is created under its root control. A test that changes the screens later runs
  // Finish and Initialize again.
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    UseScreens({Screen(0, 1920, 1080)});
    // Bounds a modal run that no queued step ends, so that a failing test does not hang.
    // GetModalLoopsCut tells whether a run was ended this way.
    m_System.SetModalPassCap(50);
    MWindows::Instance->Initialize(&m_System);
    m_Module.SetModuleName("MenuTest");
    m_Module.SetDefaultStyle(&m_Style);
    m_Owner = std::make_unique<MWindow>(&m_Module.GetRootControl(), MStringT<60>("Owner"));
    m_Owner->SetControlFlag(MControlFlag::kAutoSaveState, false);
    m_Owner->MakeWindow(nullptr, MStringT<60>("Owner"), 0, {100, 100}, {600, 300}, 0);
    m_Owner->Show();
    // The pointer needs a known place because a menu started with DoModal opens at it.
    PointerAt({200, 150});
  }
  // Steps and notifications still waiting are run first, while the owner window exists. The owner
  // then goes before Finish shuts the window system down, and the reference is released last
  // because Instance is used until then.
  void TearDown() override {
    while (m_System.GetServer().HandleNextEvent()) {
    }
    MEventProcessor::Global.ExecuteEvents();
    m_Owner.reset();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }

  // Frame and visible frame are equal, so no strip is reserved at any edge and menus may use the
  // whole height. Pixels run from x to x + width - 1: Screen(1920, 1920, 1080) covers columns 1920
  // to 3839.
  static MWindowSystemHeadless::Screen Screen(double x, double width, double height) {
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {x, 0, width, height};
    return screen;
  }
  void UseScreens(const std::vector<MWindowSystemHeadless::Screen>& screens) { m_System.SetScreens(screens); }

  // The pointer moves over the owner window so that it stands at the screen point.
  void PointerAt(Point screen) {
    // The event is delivered to the owner window, so tests that need a distant point move the
    // window there first. With the window at (100, 100) and 300 high, the screen point (200, 150)
    // becomes the local point (100, 50).
    const Rect own = m_System.GetPositionAndSize(*m_Owner);
    const Point local = screen - Point(own.left, own.top);
    // Injected positions count y upwards from the window's lower edge, hence the height minus the
    // local y: 300 - 50 = 250 in the example above.
    m_System.InjectMouse(*m_Owner, appkit::EventKind::kMoved, appkit::Button::kLeft, local.x,
                         own.GetHeight() - local.y);
  }
  // A mouse event at a pixel of window (window coordinates, y downwards).
  void Mouse(MControl& window, appkit::EventKind kind, Point pixel) {
    // The same turn of the y axis as in PointerAt, here with the window's own size, so that
    // callers can use row rectangles directly.
    m_System.InjectMouse(window, kind, appkit::Button::kLeft, pixel.x, window.GetEffectiveSize().y - pixel.y);
  }
  // The middle of row index of menu, in its window's pixels.
  static Point RowCentre(MListBox& menu, int index) {
    // GetItemRect needs a menu that has been laid out; the tests call this from inside a run, when
    // the menu is on the screen.
    const Rect row = menu.GetItemRect(index);
    return {(row.left + row.right) / 2, (row.top + row.bottom) / 2};
  }
  // Hands the event straight to the given control's dispatcher, past the window system. The caller
  // therefore decides which menu of a chain gets the key, whichever of them is active. The result
  // is the dispatcher's answer, 1 for a consumed key.
  static int Key(MControl& window, int code, bool down = true) {
    E params;
    params.m_Control = &window;
    params.m_Kind = down ? E::kKeyDown : E::kKeyUp;
    params.m_KeyCode = code;
    return window.EventDispatcher(params);
  }
  // A key pressed and released.
  static void Press(MControl& window, int code) {
    Key(window, code, true);
    // Enter and Escape can hide the menu on the press already. The release is then left out, since
    // a hidden window would not receive it.
    if (window.IsWindowVisible()) Key(window, code, false);
  }
  // Queues a step for the next pass of the modal loop.
  void Then(std::function<void()> step) { m_System.GetServer().PostEvent(std::move(step)); }
  // What the GUI timer does at its next tick.
  static void Tick() { MEventProcessor::Global.ExecuteEvents(); }

  // Icon -1 means no icon and the final false a caption that is not bold. The returned reference
  // is the row inside the menu, which tests keep to attach handlers or a sub-menu and to compare
  // with m_ChosenItem.
  static MMenuItem& Row(MMenu& menu, const char* caption, int64_t id) {
    return menu.AddItem(new MMenuItem(MStringT<60>(caption), static_cast<MStdIcon::Enum>(-1), id, false));
  }

  // Members are destroyed in reverse order. The style is declared before the module that points to
  // it and so outlives it; the window system outlives both.
  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  MenuStyle m_Style;
  MWindowsModule m_Module;
  std::unique_ptr<MWindow> m_Owner;
};

// ---- Modal runs ----------------------------------------------------------------------------

TEST_F(Menus, EscapeAndAClickOutsideCancelEnterChoosesTheSelectedRow) {
  // A menu on the stack goes at the end of the test body, before TearDown shuts the window system
  // down. SubMenus keeps its menu in a member and has to release it explicitly.
  MMenu menu(*m_Owner, Str("Menu"));
  Row(menu, "Cut", 5);
  MMenuItem& paste = Row(menu, "Paste", 7);
  ClickCounter counter;
  counter.menu = &menu;
  paste.m_OnClick.Add(&counter, &ClickCounter::OnClick);

  // DoModal does not return before the run has ended, so the input is queued beforehand. The step
  // may capture local variables by reference because it runs inside the DoModal call of the next
  // line.
  Then([&] { Press(menu, kEscape); });
  EXPECT_EQ(menu.DoModal(), MModalValue::Cancel);
  // -1 stands for no choice. 0 could not serve, as it is a valid row identifier.
  EXPECT_EQ(menu.m_ResultId, -1);
  EXPECT_FALSE(menu.IsWindowVisible());

  // The press goes to the owner window, not to the menu, which is what makes it a click outside.
  Then([&] { Mouse(*m_Owner, appkit::EventKind::kButtonDown, {20, 20}); });
  EXPECT_EQ(menu.DoModal(), MModalValue::Cancel) << "a click outside the menu";
  EXPECT_EQ(menu.m_ResultId, -1);

  Then([&] {
    EXPECT_TRUE(menu.IsWindowVisible());
    Press(menu, kDown);
    // One Down leads to index 1, which shows that the menu opens with its first row selected.
    EXPECT_EQ(menu.GetSelected(), 1);
    Press(menu, kEnter);
  });
  EXPECT_EQ(menu.DoModal(), MModalValue::Ok);
  EXPECT_EQ(menu.m_ResultId, 7);
  EXPECT_EQ(menu.m_ChosenItem, &paste);
  // Choosing a row only queues its click notification. DoModal has returned and the menu is hidden
  // before Tick runs the handler, so a handler finds the menu already closed.
  EXPECT_EQ(counter.count, 0) << "the handlers wait for the event queue";
  Tick();
  EXPECT_EQ(counter.count, 1);
  EXPECT_EQ(counter.sender, &paste);
  EXPECT_FALSE(counter.menuVisibleThen) << "they run after the menu closed";
  // A second pass over the event queue shows that the notification was taken out of it when it
  // ran.
  Tick();
  EXPECT_EQ(counter.count, 1) << "once per choice";
  // All three runs ended through the input and none through the cap on passes.
  EXPECT_EQ(m_System.GetModalLoopsCut(), 0);
}

TEST_F(Menus, SpaceChoosesAndTheMenuKeysAreConsumedWhenReleased) {
  MMenu menu(*m_Owner, Str("Menu"));
  Row(menu, "One", 1);
  Row(menu, "Two", 2);
  Then([&] {
    // The loop sends releases without a press before them. If Enter, Space or Escape acted on the
    // release, the menu would be gone before the Down below and the result would not be 2.
    for (int code : {kEnter, kEscape, kLeft, kRight, kSpace})
      EXPECT_EQ(Key(menu, code, false), 1) << "the release of " << code;
    EXPECT_TRUE(menu.IsWindowVisible()) << "releases do nothing else";
    Press(menu, kDown);
    // Just the press is sent: Space chooses when it goes down.
    Key(menu, kSpace);
  });
  EXPECT_EQ(menu.DoModal(), MModalValue::Ok);
  EXPECT_EQ(menu.m_ResultId, 2);
}

TEST_F(Menus, TheMouseSelectsByHoveringAndChoosesOnRelease) {
  MMenu menu(*m_Owner, Str("Menu"));
  Row(menu, "One", 0);
  // The disabled row stands between two enabled ones, so that neither hovering nor clicking can be
  // mistaken for an effect on a neighbour.
  Row(menu, "Two", 1).SetEnabled(false);
  Row(menu, "Three", 3);
  Then([&] {
    Mouse(menu, appkit::EventKind::kMoved, RowCentre(menu, 1));
    // The selection stays where it was when the menu opened; hovering over a disabled row does not
    // clear it.
    EXPECT_EQ(menu.GetSelected(), 0) << "a disabled row is not selected";
    // The cursor depends on whether a row lies under the point, not on whether that row is
    // enabled. Three pixels below the last row there is none, and the cursor changes to No.
    EXPECT_EQ(menu.GetCursor(RowCentre(menu, 1), nullptr), MStdCursor::Link);
    EXPECT_EQ(menu.GetCursor({menu.GetItemRect(0).left, menu.GetItemRect(2).bottom + 3}, nullptr), MStdCursor::No);
    // Press and release both fall on the disabled row, so the pair would be a complete choice on
    // an enabled one.
    Mouse(menu, appkit::EventKind::kButtonDown, RowCentre(menu, 1));
    Mouse(menu, appkit::EventKind::kButtonUp, RowCentre(menu, 1));
    EXPECT_TRUE(menu.IsWindowVisible()) << "a disabled row is not chosen";
    Mouse(menu, appkit::EventKind::kMoved, RowCentre(menu, 0));
    EXPECT_EQ(menu.GetSelected(), 0);
    Mouse(menu, appkit::EventKind::kButtonDown, RowCentre(menu, 0));
    Mouse(menu, appkit::EventKind::kButtonUp, RowCentre(menu, 0));
  });
  EXPECT_EQ(menu.DoModal(), MModalValue::Ok);
  EXPECT_EQ(menu.m_ResultId, 0) << "identifier 0 is a choice";
  // The row is compared by address, since the identifier 0 alone does not prove that a row was
  // chosen.
  EXPECT_EQ(&menu.GetMenuItem(0), menu.m_ChosenItem);
}

// ---- Sub-menus -----------------------------------------------------------------------------

class SubMenus : public Menus {
 protected:
  // The menus go while the window system is still up.
  void TearDown() override {
    // Destroying the root also destroys m_Sub, because its row owns it. m_Sub and m_B are dangling
    // from here on.
    m_Root.reset();
    Menus::TearDown();
  }
  // Root: "Open" (id 1), "Recent" with a sub-menu of "a" (11) and "b" (12), "Quit" (3).
  void Build() {
    // Called by each test rather than by SetUp, after which the test may still add rows or disable
    // one. The sub-menu is created under the root control but belongs to the row "Recent":
    // deleting the root deletes the row, and the row deletes the sub-menu.
    m_Root = std::make_unique<MMenu>(*m_Owner, Str("Root"));
    Row(*m_Root, "Open", 1);
    MMenuItem& recent = Row(*m_Root, "Recent", 2);
    Row(*m_Root, "Quit", 3);
    m_Sub = new MMenu(*m_Root, Str("Recent"));
    Row(*m_Sub, "a", 11);
    m_B = &Row(*m_Sub, "b", 12);
    recent.m_SubMenu = m_Sub;
    // Setting m_SubMenu alone only lends the menu to the row; without this flag m_Sub would not be
    // deleted with it.
    recent.m_OwnsSubMenu = true;
  }
  std::unique_ptr<MMenu> m_Root;
  MMenu* m_Sub = nullptr;  // owned by its row
  MMenuItem* m_B = nullptr;
};

TEST_F(SubMenus, HoveringARowOpensItsSubMenuAtTheNextTickBesideTheRow) {
  Build();
  Then([&] {
    // Moving the pointer selects the row at once, but the sub-menu is opened by a notification in
    // the global event queue, hence the check before and after Tick.
    Mouse(*m_Root, appkit::EventKind::kMoved, RowCentre(*m_Root, 1));
    EXPECT_FALSE(m_Sub->IsWindowVisible()) << "not before the tick";
    Tick();
    // ASSERT leaves just this lambda, not the test. The Escape at its end is then not sent, and
    // the cap on passes has to end the run.
    ASSERT_TRUE(m_Sub->IsWindowVisible());
    EXPECT_EQ(m_Root->m_OpenSubMenu, m_Sub);
    EXPECT_EQ(m_Sub->m_ParentMenu, m_Root.get());
    const Rect root = m_System.GetPositionAndSize(*m_Root), sub = m_System.GetPositionAndSize(*m_Sub);
    // Right edges are inclusive: root.right is the last pixel of the root, so the sub-menu begins
    // one pixel further and the two windows touch without overlapping.
    EXPECT_EQ(sub.left, root.right + 1) << "at the parent's right edge";
    // The row rectangle is in window pixels, so the root's top edge is added to compare it with a
    // screen position.
    EXPECT_EQ(sub.top, root.top + m_Root->GetItemRect(1).top) << "at the row's top";
    Mouse(*m_Root, appkit::EventKind::kMoved, RowCentre(*m_Root, 2));
    Tick();
    EXPECT_FALSE(m_Sub->IsWindowVisible()) << "a row without sub-menu closes it";
    // Both ends matter: the window is hidden and the root no longer points to it, so the next
    // hover can open a sub-menu afresh.
    EXPECT_EQ(m_Root->m_OpenSubMenu, nullptr);
    Press(*m_Root, kEscape);
  });
  EXPECT_EQ(m_Root->DoModal(), MModalValue::Cancel);
}

TEST_F(SubMenus, EnterOpensTheSubMenuAndAChoiceThereClosesTheChain) {
  Build();
  ClickCounter counter;
  m_B->m_OnClick.Add(&counter, &ClickCounter::OnClick);
  Then([&] {
    Press(*m_Root, kDown);
    Tick();  // the selection's notification
    Press(*m_Root, kEnter);
    EXPECT_TRUE(m_Sub->IsWindowVisible());
    EXPECT_TRUE(m_Root->IsWindowVisible()) << "Enter on a sub-menu row executes nothing";
    // The identifier 2 of "Recent" is not reported: Enter on a row with a sub-menu opens it, and
    // the run goes on without a result.
    EXPECT_EQ(m_Root->m_ResultId, -1);
    Press(*m_Root, kRight);  // the keyboard goes to the sub-menu
    // The sub-menu, too, starts on its first row, so one Down reaches "b".
    Press(*m_Sub, kDown);
    Press(*m_Sub, kEnter);
    // The sub-menu is hidden during the key event itself; the modal run of the root ends after
    // this step.
    EXPECT_FALSE(m_Sub->IsWindowVisible());
  });
  EXPECT_EQ(m_Root->DoModal(), MModalValue::Ok);
  // The result travels up the chain: the caller asks only the root and gets the identifier and row
  // of the sub-menu, while the root's own selection is still "Recent".
  EXPECT_EQ(m_Root->m_ResultId, 12);
  EXPECT_EQ(m_Root->m_ChosenItem, m_B) << "the root reports the sub-menu's row";
  EXPECT_EQ(m_Root->m_OpenSubMenu, nullptr);
  Tick();
  // Although two menus report the choice, the row's handlers are run once.
  EXPECT_EQ(counter.count, 1);
}

TEST_F(SubMenus, ADisabledRowKeepsItsSubMenuShut) {
  // The sub-menu is tried by hovering, by index and by keyboard in turn, because each of these
  // ways has to respect the disabled row.
  Build();
  m_Root->GetMenuItem(1).SetEnabled(false);
  Then([&] {
    Mouse(*m_Root, appkit::EventKind::kMoved, RowCentre(*m_Root, 1));
    Tick();
    EXPECT_EQ(m_Root->GetSelected(), 0) << "not selected";
    EXPECT_FALSE(m_Sub->IsWindowVisible()) << "not opened by hovering";
    // A direct call skips the selection, so the check for a disabled row cannot rest on the row
    // being unselectable.
    m_Root->ShowSubMenuByIndex(1);
    EXPECT_FALSE(m_Sub->IsWindowVisible()) << "not opened by its index";
    // Down goes from index 0 past the disabled index 1 to "Quit" at index 2. Right finds no
    // sub-menu there, and Enter ends the run with identifier 3.
    Press(*m_Root, kDown);  // the selection passes over it
    Tick();
    Press(*m_Root, kRight);
    EXPECT_FALSE(m_Sub->IsWindowVisible());
    EXPECT_EQ(m_Root->m_OpenSubMenu, nullptr);
    Press(*m_Root, kEnter);
  });
  EXPECT_EQ(m_Root->DoModal(), MModalValue::Ok);
  EXPECT_EQ(m_Root->m_ResultId, 3) << "Down went on to the next enabled row";
}

TEST_F(SubMenus, LeftInAMiddleMenuHidesItAndEveryMenuBelow) {
  Build();
  // Builds a chain of three menus. Each sub-menu hangs on a row of the menu above, and the
  // ownership flags pass the deletion down from the root to the deepest one.
  MMenuItem& more = Row(*m_Sub, "more", 13);
  auto* deepest = new MMenu(*m_Sub, Str("Deepest"));
  Row(*deepest, "deep", 131);
  more.m_SubMenu = deepest;
  more.m_OwnsSubMenu = true;
  Then([&] {
    Press(*m_Root, kDown);
    // No Tick is needed here, unlike with hovering: Right opens the sub-menu of the selected row
    // during the key event.
    Press(*m_Root, kRight);
    ASSERT_TRUE(m_Sub->IsWindowVisible());
    EXPECT_TRUE(m_Sub->HasControlFlag(MControlFlag::kActive)) << "Right activates the sub-menu";
    // Two steps lead from "a" over "b" to "more" at index 2.
    Press(*m_Sub, kDown);
    Press(*m_Sub, kDown);
    Press(*m_Sub, kRight);
    ASSERT_TRUE(deepest->IsWindowVisible());
    EXPECT_EQ(deepest->m_ParentMenu, m_Sub);
    // The key is sent to the middle menu although a deeper one is open. That one has to close
    // along with it, otherwise it would stay on the screen without a parent.
    Press(*m_Sub, kLeft);
    EXPECT_FALSE(m_Sub->IsWindowVisible());
    EXPECT_FALSE(deepest->IsWindowVisible()) << "the menus below go too";
    EXPECT_EQ(m_Sub->m_OpenSubMenu, nullptr);
    // The links are cleared on both sides, upwards and downwards, so that no closed menu counts as
    // part of the chain any more.
    EXPECT_EQ(deepest->m_ParentMenu, nullptr);
    EXPECT_EQ(m_Root->m_OpenSubMenu, nullptr);
    EXPECT_TRUE(m_Root->HasControlFlag(MControlFlag::kActive)) << "the keyboard is the root's";
    Press(*m_Root, kEscape);
  });
  EXPECT_EQ(m_Root->DoModal(), MModalValue::Cancel);
}

TEST_F(SubMenus, LeftHandsTheKeyboardBackAndActivationKeepsOrCancelsTheChain) {
  Build();
  // Imitates the message that a window is no longer active: m_Active is 0 and m_Extra carries the
  // address of the newly activated window as an integer. The menu decides from this address
  // whether the activation stays within its chain.
  const auto activationLost = [](MControl& menu, MControl* activated) {
    E params;
    params.m_Control = &menu;
    params.m_Kind = E::kActivation;
    params.m_Active = 0;
    params.m_Extra = static_cast<int64_t>(reinterpret_cast<intptr_t>(activated));
    menu.EventDispatcher(params);
  };
  Then([&] {
    // The root has neither a parent menu nor an owner to go back to, so Left must not end the run.
    Press(*m_Root, kLeft);
    EXPECT_TRUE(m_Root->IsWindowVisible()) << "Left in a root without owner does nothing";
    Press(*m_Root, kDown);
    Press(*m_Root, kRight);
    ASSERT_TRUE(m_Sub->IsWindowVisible());
    Press(*m_Sub, kLeft);
    EXPECT_FALSE(m_Sub->IsWindowVisible());
    EXPECT_EQ(m_Root->m_OpenSubMenu, nullptr);
    EXPECT_EQ(m_Sub->m_ParentMenu, nullptr);
    // The selection in the root stayed on "Recent" at index 1 while the sub-menu was open, so Down
    // leads to 2 and the Up after it back to 1, ready to open the sub-menu again.
    Press(*m_Root, kDown);  // the keyboard is the root's again
    EXPECT_EQ(m_Root->GetSelected(), 2);
    Press(*m_Root, kUp);
    Press(*m_Root, kRight);
    ASSERT_TRUE(m_Sub->IsWindowVisible());
    // Activation passes between the two menus whenever the keyboard changes over. Treating that as
    // a loss would close the chain as soon as a sub-menu opened.
    activationLost(*m_Root, m_Sub);
    activationLost(*m_Sub, m_Root.get());
    EXPECT_TRUE(m_Root->IsWindowVisible()) << "the chain's own windows keep it open";
    EXPECT_TRUE(m_Sub->IsWindowVisible());
    // The owner window is not part of the chain, so this loss cancels all of it, even though it is
    // reported to the sub-menu and not to the root.
    activationLost(*m_Sub, m_Owner.get());
  });
  EXPECT_EQ(m_Root->DoModal(), MModalValue::Cancel);
  EXPECT_EQ(m_Root->m_ResultId, -1);
  EXPECT_FALSE(m_Sub->IsWindowVisible());
}

TEST_F(SubMenus, AMenuUnderAnOwnerTellsTheOwnerInsteadOfEndingALoop) {
  Build();
  struct Owner : MControl {
    int Event(const MSystemEventParams& params) override {
      // Keys and the end message share one list so that their order can be compared. The end is
      // stored as 1000 plus the modal value in m_Extra, which keeps it apart from the key codes,
      // all far below 1000.
      kinds.push_back(params.m_Kind == E::kPopupEnd ? 1000 + static_cast<int>(params.m_Extra) : params.m_KeyCode);
      // Overwritten by every event; the end message comes last, so the window it names remains.
      ended = params.m_EndedWindow;
      return 1;
    }
    std::vector<int> kinds;
    MControl* ended = nullptr;
  } owner;
  // ShowMenu returns at once, with the menu up at the given point. No loop runs, so the input
  // below is sent directly and not queued with Then.
  m_Root->ShowMenu(300, 200, &owner);
  EXPECT_TRUE(m_Root->IsWindowVisible());
  E lost;
  lost.m_Control = m_Root.get();
  lost.m_Kind = E::kActivation;
  // Names the owner window, which cancels a chain without an owner. Here the menu stays open.
  lost.m_Extra = static_cast<int64_t>(reinterpret_cast<intptr_t>(m_Owner.get()));
  m_Root->EventDispatcher(lost);
  EXPECT_TRUE(m_Root->IsWindowVisible()) << "the owner decides about a loss of activation";
  EXPECT_TRUE(owner.kinds.empty());
  // Left, ignored by a root without an owner, is passed on here, as is Right on a row that has
  // nothing to open. Down or Up would not belong in this list, as the menu needs them itself.
  Press(*m_Root, kLeft);
  Press(*m_Root, kRight);  // "Open" has nothing to open
  Press(*m_Root, kEnter);
  EXPECT_EQ(owner.kinds, (std::vector<int>{kLeft, kRight, 1000 + MModalValue::Ok}));
  EXPECT_EQ(owner.ended, m_Root.get());
  EXPECT_EQ(m_Root->m_ResultId, 1);
  // Hidden explicitly while the local owner, to which the menu reports, still exists; the menu
  // itself lives until TearDown.
  m_Root->Hide();
}

TEST_F(SubMenus, ASubMenuThatWouldLeaveTheScreenIsPushedLeft) {
  Build();
  // The window is moved first, so that the pointer event that follows refers to its new position.
  m_Owner->SetWindowPosition({1300, 300});
  PointerAt({1900, 400});
  Then([&] {
    const Rect root = m_System.GetPositionAndSize(*m_Root);
    // The screen is 1920 pixels wide, its last column being 1919. The menu is wider than the 20
    // columns from the pointer to the edge and is pushed left.
    EXPECT_EQ(root.right, 1919) << "the root ends at the screen's edge";
    Press(*m_Root, kDown);
    Press(*m_Root, kRight);
    ASSERT_TRUE(m_Sub->IsWindowVisible());
    const Rect sub = m_System.GetPositionAndSize(*m_Sub);
    // Beside its parent the sub-menu would start at column 1920, off the screen. It is moved left
    // until its last column is 1919 and thereby covers part of the root.
    EXPECT_EQ(sub.right, 1919);
    EXPECT_LT(sub.left, root.right) << "over its parent";
    Press(*m_Sub, kEscape);
  });
  EXPECT_EQ(m_Root->DoModal(), MModalValue::Cancel);
  EXPECT_FALSE(m_Sub->IsWindowVisible()) << "Escape in a sub-menu cancels the chain";
}

TEST_F(Menus, AMenuShownWithoutALoopReportsThroughItsCloseEvent) {
  MMenu menu(*m_Owner, Str("Menu"));
  Row(menu, "One", 1);
  // The value 2^40 does not fit into 32 bits; cut down to them it would be 0, which is itself a
  // valid identifier and would go unnoticed without this comparison.
  Row(menu, "Two", int64_t(1) << 40);
  struct Reader : MEventTarget {
    // The result is read inside the handler, so it must still be in the menu when the close
    // notification runs.
    void OnClose(MOnNotifyParams&) { results.push_back(menu->m_ResultId); }
    MMenu* menu = nullptr;
    std::vector<int64_t> results;
  } reader;
  reader.menu = &menu;
  menu.m_OnClose.Add(&reader, &Reader::OnClose);
  // Shows the menu without running a loop: the call returns with the menu visible, and the choice
  // arrives later through m_OnClose.
  menu.ShowModal();
  EXPECT_TRUE(menu.IsWindowVisible());
  Press(menu, kDown);
  Press(menu, kEnter);
  EXPECT_FALSE(menu.IsWindowVisible());
  // The close notification waits in the event queue like the click of a row, so the list of
  // results stays empty until this call.
  Tick();
  EXPECT_EQ(reader.results, (std::vector<int64_t>{int64_t(1) << 40})) << "64-bit identifiers are kept";
}

TEST(MenuItems, ExecutingQueuesTheClickOnlyWithHandlersAndSubMenusGoWithTheirOwners) {
  MControl caller;
  MMenuItem item(Str("Row"), static_cast<MStdIcon::Enum>(-1), 42, false);
  // The queue is global and may hold events of others, so the test compares with its starting
  // count and not with 0.
  const int queued = MEventProcessor::Global.GetCount();
  EXPECT_EQ(item.ExecuteMenuItem(nullptr), 42);
  EXPECT_EQ(MEventProcessor::Global.GetCount(), queued) << "nothing to run, nothing queued";
  ClickCounter counter;
  item.m_OnClick.Add(&counter, &ClickCounter::OnClick);
  // The row is executed twice before the queue is worked off. Both notifications must survive;
  // merging equal ones would give a count of 1.
  item.ExecuteMenuItem(nullptr);
  item.ExecuteMenuItem(nullptr);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(counter.count, 2) << "every choice runs the handlers";
  EXPECT_EQ(counter.sender, &item);

  // Belongs to the test: the row below gets the pointer without m_OwnsSubMenu, so its destruction
  // at the end of the block must leave the menu for the delete further down.
  auto* kept = new MMenu(caller, Str("Kept"));
  {
    MMenuItem borrowing(Str("Row"), static_cast<MStdIcon::Enum>(-1), 1, false);
    borrowing.m_SubMenu = kept;
  }
  EXPECT_EQ(kept->GetItemCount(), 0) << "a sub-menu the row does not own stays alive";
  delete kept;
}

TEST(MenuItems, AnOwnedSubMenuGoesWithItsRowAndEverythingItOwns) {
  // Reports its destruction through a counter outside the objects, the one thing that can still be
  // read once the whole tree is gone.
  struct Tagged : MTaggedObject {
    explicit Tagged(int& deaths) : deaths(deaths) {}
    ~Tagged() override { ++deaths; }
    int& deaths;
  };
  MControl caller;
  int deaths = 0;
  {
    MMenuItem owning(Str("Row"), static_cast<MStdIcon::Enum>(-1), 1, false);
    auto* sub = new MMenu(caller, Str("Owned"));
    // The final true gives the tag to the row. The chain is then row, sub-menu, inner row, tag,
    // and the counter moves only if every link deletes the next. The expected 1 also excludes a
    // second deletion.
    sub->AddItem(Str("inner"), 2).m_Tags.Set(0x54616731, new Tagged(deaths), true);
    owning.m_SubMenu = sub;
    owning.m_OwnsSubMenu = true;
  }
  EXPECT_EQ(deaths, 1) << "the sub-menu, its rows and what they own";
}

TEST_F(Menus, AComboEntryShowsItsPlainTextAndIsChosenWithIdentifierZero) {
  MComboEditMenuItem entry(Str("a<b & c"));
  EXPECT_EQ(Text(entry.m_Text), "a<b & c");
  EXPECT_EQ(entry.m_ID, 0);
  EXPECT_EQ(entry.m_SubMenu, nullptr);
  // 0x24 is 0x20 for the check box plus 4 for an enabled row, the same starting state as that of
  // the other rows in these tests.
  EXPECT_EQ(entry.GetState().GetBits(), 0x24);
  const MContentData* data = entry.m_Content.GetData();
  ASSERT_NE(data, nullptr);
  // The characters < and & reach the screen without escaping because no mark-up is parsed for this
  // entry.
  EXPECT_EQ(data->m_STML, nullptr) << "plain text, no mark-up";
  EXPECT_EQ(Text(data->m_Text), "a<b & c");
  EXPECT_EQ(entry.m_Content.GetOptions().GetBits(), 0x18);

  // The same menu code over another row type: the list type given as the template argument
  // determines what m_ChosenItem points to.
  MMenuT<MList<MComboEditMenuItem, 0>> dropDown(*m_Owner, Str("Choices"));
  dropDown.AddItem(new MComboEditMenuItem(Str("first")));
  dropDown.AddItem(new MComboEditMenuItem(Str("second")));
  Then([&] {
    Press(dropDown, kDown);
    Press(dropDown, kEnter);
  });
  EXPECT_EQ(dropDown.DoModal(), MModalValue::Ok);
  // Both entries have identifier 0, so the result cannot tell them apart. Callers have to look at
  // m_ChosenItem.
  EXPECT_EQ(dropDown.m_ResultId, 0);
  ASSERT_NE(dropDown.m_ChosenItem, nullptr);
  EXPECT_EQ(Text(dropDown.m_ChosenItem->m_Text), "second");
}

// ---- Row mark-up and row contents ----------------------------------------------------------

TEST(MenuRows, TheMarkUpIsOneTableRowWithAnIconCellAndTheCaptions) {
  const auto reset = static_cast<MStdIcon::Enum>(MStdIcon::ParseString(Str("reset")));
  // An unknown name would end the test here instead of producing a misleading difference in the
  // mark-up.
  ASSERT_GE(reset, 0);
  // The form with two texts always sets the caption in bold, closes the tag and puts the second
  // text in a new paragraph at half strength. Its text cell carries autosize=1, which the form
  // with one text does not.
  EXPECT_EQ(Text(MSTML::GetMenuSTML(Str("Default value"), Str("Resets the parameter to its default value."), reset, 0)),
            "<tr padding=0 cellspaces=0 height=100%><td valign=center width=MaxStdIconSizeX fillalpha=50 padding=3>"
            "<center><img icon=reset align=center valign=center></center></td><td valign=center autosize=1><left>"
            "<b>Default value</b><p><alpha value=128>Resets the parameter to its default value.</td></tr>");
  // The final 1 asks for bold. The cell end closes the open tag, and the icon cell is kept
  // although it is empty, so that captions of rows with and without icons line up.
  EXPECT_EQ(Text(MSTML::GetMenuSTML(Str("A<B & \"C\""), static_cast<MStdIcon::Enum>(-1), 1)),
            "<tr padding=0 cellspaces=0 height=100%><td valign=center width=MaxStdIconSizeX fillalpha=50 padding=3>"
            "<center></center></td><td valign=center><left><b>A&lt;B &amp; &quot;C&quot;</td></tr>")
      << "escaped, bold without a closing tag, an empty icon cell";
  // Two rules meet here: the bold flag adds another pair of tags around a caption that is bold
  // anyway, and only the caption is escaped, so <i> in the second text survives as a tag.
  const std::string boldTwoTexts = Text(MSTML::GetMenuSTML(Str("a&b"), Str("<i>x</i>"), reset, 1));
  EXPECT_NE(boldTwoTexts.find("<left><b><b>a&amp;b</b></b><p><alpha value=128><i>x</i></td></tr>"), std::string::npos)
      << boldTwoTexts << ": the caption escaped and wrapped once more, the second text taken as mark-up";
}

// A font in which every character but the blank has a glyph of its own, so that a painted
// glyph names its character.
class GlyphFont : public MFont {
 public:
  explicit GlyphFont(char name) : m_Name(name) {}
  bool HasProcessor() const override { return true; }
  int GetCharacterWidth(MChar) const override { return 7; }
  int GetLineHeight() const override { return 12; }
  int GetAscent() const override { return 9; }
  const MFontCharacter* GetGlyph(MChar c) override {
    // The blank has no mask and so leaves no trace in the recording: "Fish & <Chips>" is recorded
    // as "Fish&<Chips>".
    if (c == ' ') return &m_Blank;
    // References into a std::map stay valid when further characters are added, so the glyph
    // pointers handed out earlier can still be used.
    MFontCharacter& glyph = m_Glyphs[c];
    // The mask is made once per character. Its address identifies the character in m_Characters,
    // so repeated letters must give the same mask.
    if (!glyph.m_Mask) {
      glyph.m_Mask = new MAlphaMask(MVector2DT<int>(5, 8));
      glyph.m_Top = 8;
      m_Characters[glyph.m_Mask] = c;
    }
    return &glyph;
  }
  char m_Name;
  std::map<MChar, MFontCharacter> m_Glyphs;
  std::map<const MAlphaMask*, MChar> m_Characters;
  MFontCharacter m_Blank;
};

// Records every glyph and icon painted: which font (n normal, b bold, i italic; I the
// icon), which character and where.
struct GlyphRecorder : MDrawer {
  struct Painted {
    char font;
    char character;
    int x;
  };
  // One mask serves for all icons; the recording shows that and where an icon was painted, not
  // which.
  GlyphRecorder() { icon.Create({6, 4}); }
  // Large enough that nothing is left out by clipping.
  MRectT<int> GetClipRect() const override { return {0, 0, 9999, 9999}; }
  MFont* GetFont(MStdFont::Enum font) override {
    return font == MStdFont::Bold ? &bold : font == MStdFont::Italic ? &italic : &normal;
  }
  MAlphaMask* GetIcon(MStdIcon::Enum) override { return &icon; }
  // The width of the icon cell, which the mark-up names as MaxStdIconSizeX. At 0 the caption would
  // have no cell to line up behind.
  int GetMetrics(MStyleMetrics::Enum metric) override { return metric == MStyleMetrics::MaxStdIconSizeX ? 16 : 0; }
  // Both ways of painting a mask lead to Record, so the tests do not depend on which of them the
  // text or the icon uses.
  void AlphaMask(MRectT<int> rect, ::MAlphaMask& mask, MVector2DT<int>, MColor, MColorOp::Enum) override {
    Record(rect, mask);
  }
  void BitBltImage(MRectT<int> rect, ::MAlphaMask& mask, MVector2DT<int>, MColor, MColorOp::Enum) override {
    Record(rect, mask);
  }
  // Recognises a mask by its address, first the icon, then the glyphs of the three fonts. A mask
  // that belongs to none of them is not recorded.
  void Record(MRectT<int> rect, const ::MAlphaMask& mask) {
    if (&mask == &icon) {
      painted.push_back({'I', 0, rect.left});
      return;
    }
    for (GlyphFont* font : {&normal, &bold, &italic}) {
      auto found = font->m_Characters.find(&mask);
      if (found != font->m_Characters.end()) painted.push_back({font->m_Name, static_cast<char>(found->second), rect.left});
    }
  }
  // The characters painted in one font, in order.
  std::string In(char font) const {
    std::string text;
    for (const Painted& p : painted)
      if (p.font == font) text += p.character;
    return text;
  }
  // -1 means that nothing was painted in this font, which keeps a missing caption from passing for
  // one at column 0.
  int FirstX(char font) const {
    for (const Painted& p : painted)
      if (p.font == font) return p.x;
    return -1;
  }
  void Paint(MMenuItem& item) {
    // Each row is recorded on its own; otherwise FirstX would return the position from the row
    // before.
    painted.clear();
    item.m_Content.Paint(*this, MRectT<int>(0, 0, 399, 29));
  }

  GlyphFont normal{'n'}, bold{'b'}, italic{'i'};
  ::MAlphaMask icon;
  std::vector<Painted> painted;
};

TEST(MenuRows, CaptionsPaintAsTypedAndLineUpWithOrWithoutAnIcon) {
  const auto none = static_cast<MStdIcon::Enum>(-1);
  const auto reset = static_cast<MStdIcon::Enum>(MStdIcon::ParseString(Str("reset")));
  GlyphRecorder drawer;
  MMenuItem plain(Str("Fish & <Chips>"), none, 1, false);
  drawer.Paint(plain);
  EXPECT_EQ(drawer.In('n'), "Fish&<Chips>") << "special characters show as typed";
  EXPECT_EQ(drawer.In('I'), "");
  // The row without an icon sets the reference. The rows below must start at the same column, with
  // an icon or in bold.
  const int captionX = drawer.FirstX('n');

  MMenuItem withIcon(Str("Fish & <Chips>"), reset, 2, false);
  drawer.Paint(withIcon);
  EXPECT_EQ(drawer.In('n'), "Fish&<Chips>");
  ASSERT_EQ(drawer.In('I').size(), 1u);
  EXPECT_LT(drawer.FirstX('I'), captionX) << "the icon in the cell before the caption";
  EXPECT_EQ(drawer.FirstX('n'), captionX) << "both captions start where the icon cell ends";

  MMenuItem bold(Str("Bold"), none, 3, true);
  drawer.Paint(bold);
  EXPECT_EQ(drawer.In('b'), "Bold");
  EXPECT_EQ(drawer.FirstX('b'), captionX);

  // Three fonts separate the parts: the caption goes to bold, the text inside <i> to italic and
  // the rest to normal, so each part can be compared by itself.
  MMenuItem twoTexts(Str("Default & value"), Str("<i>slanted</i> plain"), reset, 4);
  drawer.Paint(twoTexts);
  EXPECT_EQ(drawer.In('b'), "Default&value") << "the caption in bold, escaped";
  EXPECT_EQ(drawer.In('i'), "slanted") << "the second text's mark-up applies";
  EXPECT_EQ(drawer.In('n'), "plain");
}

TEST_F(Menus, ARowIsStyledTextWithoutBorderAsHighAsItsContentForTheList) {
  MMenu menu(*m_Owner, Str("Menu"));
  const auto reset = static_cast<MStdIcon::Enum>(MStdIcon::ParseString(Str("reset")));
  MMenuItem& one = menu.AddItem(new MMenuItem(Str("Row"), reset, int64_t(1) << 40, false));
  MMenuItem& two = menu.AddItem(new MMenuItem(Str("Row"), Str("second line"), reset, 2));
  for (MMenuItem* row : {&one, &two}) {
    const MContentData* data = row->m_Content.GetData();
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data->m_STML, nullptr);
    EXPECT_TRUE(data->m_ContentFlags & MContentData::kStyled);
    EXPECT_EQ(data->m_BorderSize[0], 0);
    EXPECT_EQ(data->m_BorderSize[1], 0);
    EXPECT_EQ(data->m_ContentFlags & (MContentData::kBorderX | MContentData::kBorderY),
              MContentData::kBorderX | MContentData::kBorderY)
        << "set, so that no style border applies";
    // The same data pointer proves that no second copy of the content is built for a request by
    // the list.
    EXPECT_EQ(row->GetContent(menu, row->GetState()).GetData(), data) << "a handle to the row's own content";
  }
  // Measured in the list's font: one line and the icon cell's padding of 3 above and
  // below; two lines (and the paragraph's gap) in the text cell. The width does not count.
  int twoLines[2] = {0, 0};
  for (int lineHeight : {12, 20}) {
    m_Style.font.m_LineHeight = lineHeight;
    for (int width : {0, 1000}) {
      // For a line height of 12 this gives 18, for 20 it gives 26. The widths 0 and 1000 must
      // agree, since the row is not wrapped for this measurement.
      EXPECT_EQ(one.GetItemHeight(menu, width, one.GetState()), lineHeight + 6) << lineHeight << " " << width;
      // The comparison serves as the index: 0 for the line height 12, 1 for 20. The value is
      // stored for both widths, and the later one remains.
      twoLines[lineHeight == 20] = two.GetItemHeight(menu, width, two.GetState());
    }
  }
  // The paragraph's gap is not known here, but it is the same in both measurements and drops out
  // of the difference, leaving 2 * 8 = 16 for the two lines.
  EXPECT_EQ(twoLines[1] - twoLines[0], 2 * (20 - 12));
  EXPECT_GE(twoLines[0], 2 * 12);
  m_Style.font.m_LineHeight = 12;
  EXPECT_EQ(one.ExecuteMenuItem(&menu), int64_t(1) << 40);
}

// ---- Sizing, painting and placement --------------------------------------------------------

TEST_F(Menus, RowsKeepOneArrowColumnOnlyWhenASubMenuRowExists) {
  MMenu plain(*m_Owner, Str("Plain"));
  Row(plain, "Copy", 1);
  Row(plain, "Paste", 2);
  int width = 0, height = 0;
  // Measuring also brings m_HasSubMenuRows, m_ItemHeight and m_ColumnCount up to date, so these
  // are checked after the call and not after adding rows.
  plain.GetMinimalClientAreaSize(width, height);
  EXPECT_FALSE(plain.m_HasSubMenuRows);
  const int plainWidth = width;

  // The same captions as in the plain menu, so the difference in width comes from the arrow column
  // alone.
  MMenu nested(*m_Owner, Str("Nested"));
  Row(nested, "Copy", 1);
  MMenuItem& paste = Row(nested, "Paste", 2);
  paste.m_SubMenu = new MMenu(nested, Str("Sub"));
  paste.m_OwnsSubMenu = true;
  nested.GetMinimalClientAreaSize(width, height);
  EXPECT_TRUE(nested.m_HasSubMenuRows);
  EXPECT_EQ(width, plainWidth + 12 + 9) << "12 pixels and the arrow's width";
  EXPECT_EQ(height, 2 * nested.m_ItemHeight);

  // Painting: the arrow only on the sub-menu row, inside the column every row gives up.
  struct Recorder : MDrawer {
    MRectT<int> GetClipRect() const override { return {0, 0, 9999, 9999}; }
    MAlphaMask* GetIcon(MStdIcon::Enum icon) override { return icon == 1 ? arrow : nullptr; }
    void AlphaMask(MRectT<int> rect, ::MAlphaMask&, MVector2DT<int>, MColor, MColorOp::Enum) override {
      masks.push_back(rect);
    }
    void BitBltImage(MRectT<int> rect, ::MAlphaMask&, MVector2DT<int>, MColor, MColorOp::Enum) override {
      masks.push_back(rect);
    }
    ::MAlphaMask* arrow = nullptr;
    std::vector<MRectT<int>> masks;
  } drawer;
  drawer.arrow = &m_Style.arrow;
  // The menu is never shown, so it gets its client area by hand before the layout. Edges are
  // inclusive, hence width - 1 and height - 1.
  nested.m_ClientRect = Rect(0, 0, width - 1, height - 1);
  nested.Actualise();
  nested.Paint(drawer);
  ASSERT_EQ(drawer.masks.size(), 1u) << "one arrow; the font draws no glyphs";
  const Rect second = nested.GetItemRect(1);
  // The column takes the last 21 pixels of the row. If the row ended at 99, the column would run
  // from 79 to 99, and 99 - 21 + 1 = 79 is the leftmost place for the arrow.
  EXPECT_GE(drawer.masks[0].left, second.right - 21 + 1);
  EXPECT_LE(drawer.masks[0].right, second.right);
  EXPECT_GE(drawer.masks[0].top, second.top);
  EXPECT_LE(drawer.masks[0].bottom, second.bottom);
  drawer.masks.clear();
  plain.m_ClientRect = Rect(0, 0, plainWidth - 1, height - 1);
  plain.Actualise();
  plain.Paint(drawer);
  EXPECT_TRUE(drawer.masks.empty());
}

TEST_F(Menus, LongMenusBreakIntoColumnsAndHugeRowsWrapOrStandAlone) {
  // A height of 200 holds ten rows of 20. The new screens are followed by Finish and Initialize,
  // so that the window system is set up again with them.
  UseScreens({Screen(0, 400, 200)});
  MWindows::Instance->Finish();
  MWindows::Instance->Initialize(&m_System);
  // A row of one line is 20 high: the line of 12, the icon cell's padding of 3 above and
  // below, and 2.
  struct Case {
    const char* what;
    int rows;
    int defaultRowHeight;  // the style's
    int rowHeight, columns;
  };
  const Case cases[] = {
      {"ten rows on a screen for ten: one column", 10, 16, 20, 1},
      {"eleven rows: two columns", 11, 16, 20, 2},
      {"forty rows on a screen for ten: four columns", 40, 16, 20, 4},
      {"rows taller than the screen: one per column", 3, 500, 500, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_Style.rowHeight = c.defaultRowHeight;
    MMenu menu(*m_Owner, Str("Menu"));
    for (int i = 0; i < c.rows; ++i) Row(menu, "Item", i);
    int width = 0, height = 0;
    menu.GetMinimalClientAreaSize(width, height);
    EXPECT_EQ(menu.m_ColumnCount, c.columns);
    EXPECT_EQ(menu.m_ItemHeight, c.rowHeight);
    // The row count is divided by the columns and rounded up: eleven rows in two columns give (11
    // + 2 - 1) / 2 = 6 rows, so a height of 120. Three rows of 500 in three columns give 1 row and
    // 500.
    EXPECT_EQ(height, (c.rows + c.columns - 1) / c.columns * c.rowHeight);
    // A later measure keeps the columns the menu has.
    while (menu.GetItemCount() > 1) menu.GetList().Delete(menu.GetItemCount() - 1);
    // A single row is left, which would fit into one column. The count found before stays, so
    // removing rows does not take columns away.
    menu.GetMinimalClientAreaSize(width, height);
    EXPECT_EQ(menu.m_ColumnCount, c.columns);
  }
  // A screen for fifteen rows of 20.
  UseScreens({Screen(0, 400, 300)});
  MWindows::Instance->Finish();
  MWindows::Instance->Initialize(&m_System);
  m_Style.rowHeight = 16;
  // Here 300 / 20 = 15 rows fit. Forty rows need three columns, and spread evenly they are 14 rows
  // high, 280 pixels, not 15 with a shorter last column.
  for (const Case& c : {Case{"ten rows: one column ten rows high", 10, 16, 20, 1},
                        Case{"forty rows: three columns 14 rows high", 40, 16, 20, 3}}) {
    SCOPED_TRACE(c.what);
    MMenu menu(*m_Owner, Str("Menu"));
    for (int i = 0; i < c.rows; ++i) Row(menu, "Item", i);
    int width = 0, height = 0;
    menu.GetMinimalClientAreaSize(width, height);
    EXPECT_EQ(menu.m_ColumnCount, c.columns);
    EXPECT_EQ(height, (c.rows + c.columns - 1) / c.columns * c.rowHeight);
  }
  UseScreens({Screen(0, 400, 200)});
  MWindows::Instance->Finish();
  MWindows::Instance->Initialize(&m_System);
  // A caption wider than the screen: the menu takes the screen's width and the row wraps.
  MMenu wide(*m_Owner, Str("Wide"));
  // 81 characters of 7 pixels are 567 pixels, more than the 400 of the screen. The blank in the
  // middle is the one place to wrap, so the width cannot fall below one word of 280.
  Row(wide, (std::string(40, 'w') + " " + std::string(40, 'w')).c_str(), 1);
  int width = 0, height = 0;
  wide.GetMinimalClientAreaSize(width, height);
  EXPECT_LE(width, 400 + 4);
  EXPECT_GE(width, 40 * 7);
  EXPECT_GT(wide.m_ItemHeight, 20) << "more than the one line of a row";
  EXPECT_EQ(wide.m_ColumnCount, 1);
}

TEST_F(Menus, AStylePackWithoutRowHeightsStillGivesRowsOfAPixel) {
  // With both heights at 0 nothing in the style gives a row any height, and the menu has to supply
  // the least value of 1 itself.
  m_Style.rowHeight = 0;
  m_Style.font.m_LineHeight = 0;
  MMenu menu(*m_Owner, Str("Menu"));
  int width = 0, height = 0;
  menu.GetMinimalClientAreaSize(width, height);  // no rows to measure: the rows per screen divide by 1
  EXPECT_GE(menu.m_ItemHeight, 1);
  EXPECT_EQ(menu.m_ColumnCount, 1);
  Row(menu, "", 1);
  menu.GetMinimalClientAreaSize(width, height);
  EXPECT_GE(menu.m_ItemHeight, 1);
  m_Style.font.m_LineHeight = 12;
  m_Style.rowHeight = 16;
}

TEST_F(Menus, AMenuLargerThanItsScreenStartsAtTheScreensTopLeft) {
  UseScreens({Screen(0, 1920, 1080), Screen(1920, 1920, 1080)});
  MWindows::Instance->Finish();
  MWindows::Instance->Initialize(&m_System);
  MMenu menu(*m_Owner, Str("Menu"));
  Row(menu, "One", 1);
  // Set directly, instead of adding rows, to ask for a client area larger than 1920 by 1080 in
  // both directions.
  menu.m_MinimalClientSize = MVector2DT<int>(2500, 1500);
  for (const Point pointer : {Point(500, 400), Point(2600, 300)}) {
    m_Owner->SetWindowPosition({pointer.x - 50, pointer.y - 50});
    PointerAt(pointer);
    Rect placed;
    Then([&] {
      // Read during the run, while the menu is on the screen; after DoModal it is hidden.
      placed = m_System.GetPositionAndSize(menu);
      Press(menu, kEscape);
    });
    menu.DoModal();
    // The left edge of the screen that holds the pointer: 500 lies on the first screen, 2600 on
    // the second, which starts at 1920.
    const int left = pointer.x < 1920 ? 0 : 1920;
    EXPECT_EQ(placed, Rect(left, 0, left + 1919, 1079)) << "the window the screen holds, on the pointer's screen";
  }
}

TEST_F(Menus, AMenuOpensAtThePointerInsideItsScreen) {
  UseScreens({Screen(0, 1920, 1080), Screen(1920, 1920, 1080)});
  MWindows::Instance->Finish();
  MWindows::Instance->Initialize(&m_System);
  MMenu menu(*m_Owner, Str("Menu"));
  Row(menu, "One", 1);
  Row(menu, "Two", 2);
  struct Case {
    Point pointer;
    bool atRightBottom;
  };
  // The first two points lie 20 and 10 columns from the right edge of their screens and a few
  // lines from the bottom, too little for two rows, so the menu is pushed back in both directions.
  // From (500, 400) there is room, and its top left corner stands exactly at the pointer.
  for (const Case& c : {Case{{1900, 1070}, true}, Case{{3830, 1075}, true}, Case{{500, 400}, false}}) {
    // The pointer moves with the owner window, so that it may stand on either screen.
    m_Owner->SetWindowPosition({c.pointer.x - 50, c.pointer.y - 50});
    PointerAt(c.pointer);
    Rect placed;
    Then([&] {
      placed = m_System.GetPositionAndSize(menu);
      Press(menu, kEscape);
    });
    menu.DoModal();
    // The second screen ends at 1920 + 1920 - 1 = 3839. Pushing the menu to the first screen's
    // edge would fail here.
    const int screenRight = c.pointer.x < 1920 ? 1919 : 3839;
    if (c.atRightBottom) {
      EXPECT_EQ(placed.right, screenRight) << c.pointer.x;
      EXPECT_EQ(placed.bottom, 1079);
    } else {
      EXPECT_EQ(Point(placed.left, placed.top), c.pointer);
    }
  }
}

// ---- Rows from a definition and separators -------------------------------------------------

MXmlItem* Element(const char* tag, std::vector<std::pair<const char*, const char*>> attributes,
                  MXmlItem* parent = nullptr) {
  // An element created with a parent becomes its child and is released with it, so callers hold
  // just the outermost one in a unique_ptr.
  auto* item = new MXmlItem(MStringT<60>(tag), parent);
  for (auto& [name, value] : attributes)
    item->SetAttribute(MStringAndHashT<24>{MStringT<60>(name)}, MVariant(MStringT<60>(value)));
  return item;
}

TEST_F(Menus, ADefinitionGivesRowsAndOwnedSubMenusRecursively) {
  std::unique_ptr<MXmlItem> definition(Element("menu", {}));
  Element("item", {{"text", "Plain"}, {"id", "4"}, {"icon", "help"}}, definition.get());
  // An item with child items becomes a row with a sub-menu. This one nests twice, and it has no id
  // and an empty icon name, to show the defaults for both.
  MXmlItem* nested = Element("item", {{"text", "More"}, {"icon", ""}}, definition.get());
  Element("item", {{"text", "Deep"}, {"icon", "nonsense"}}, nested);
  MXmlItem* deeper = Element("item", {{"text", "Deeper"}}, nested);
  Element("item", {{"text", "Deepest"}, {"id", "9"}}, deeper);

  MMenu menu(*m_Owner, Str("Menu"));
  menu.LoadDefinition(*definition);
  ASSERT_EQ(menu.GetItemCount(), 2);
  EXPECT_EQ(menu.GetMenuItem(0).m_ID, 4);
  EXPECT_EQ(menu.GetMenuItem(0).m_SubMenu, nullptr);
  EXPECT_EQ(menu.GetMenuItem(1).m_ID, 0) << "a missing id";
  MMenu* sub = menu.GetMenuItem(1).m_SubMenu;
  ASSERT_NE(sub, nullptr);
  // Menus built from a definition have no other holder, so the flag is what gets them deleted with
  // their rows.
  EXPECT_TRUE(menu.GetMenuItem(1).m_OwnsSubMenu);
  ASSERT_EQ(sub->GetItemCount(), 2);
  ASSERT_NE(sub->GetMenuItem(1).m_SubMenu, nullptr);
  EXPECT_EQ(sub->GetMenuItem(1).m_SubMenu->GetMenuItem(0).m_ID, 9);

  // Icons: a name, the first icon for an empty or unknown name, none when absent.
  EXPECT_EQ(menu.GetMenuItem(0).m_Icon, MStdIcon::ParseString(Str("help")));
  // An empty or unknown name falls back to index 0, an icon that is really drawn. Only a missing
  // attribute gives -1 and an empty icon cell.
  EXPECT_EQ(menu.GetMenuItem(1).m_Icon, 0) << "empty";
  EXPECT_EQ(sub->GetMenuItem(0).m_Icon, 0) << "unknown";
  EXPECT_EQ(sub->GetMenuItem(1).m_Icon, -1) << "absent";
  // Shows what the stored numbers mean for painting: -1 leaves out the <img> tag, while 0 names
  // the first entry of MStdIcon::Names.
  const auto markup = [&](int icon) {
    return Text(MSTML::GetMenuSTML(Str("x"), static_cast<MStdIcon::Enum>(icon), 0));
  };
  const std::string help = markup(MStdIcon::ParseString(Str("help")));
  EXPECT_NE(help.find("<img icon=help "), std::string::npos);
  EXPECT_EQ(markup(-1).find("<img"), std::string::npos);
  EXPECT_NE(markup(0).find(std::string("<img icon=") + MStdIcon::Names[0] + " "), std::string::npos);
}

TEST_F(Menus, SeparatorsFollowRowsOnlyAndAreNeverChosen) {
  MMenu menu(*m_Owner, Str("Menu"));
  menu.AddSeparator();
  EXPECT_EQ(menu.GetItemCount(), 0) << "nothing on an empty menu";
  Row(menu, "One", 1);
  menu.AddSeparator();
  ASSERT_EQ(menu.GetItemCount(), 2);
  MMenuItem& line = menu.GetMenuItem(1);
  // Being disabled is what keeps the line out of every choice: hovering, clicking and the arrow
  // keys pass over disabled rows. Its identifier 0 does not set it apart from ordinary rows.
  EXPECT_FALSE(line.IsEnabled());
  EXPECT_EQ(line.m_ID, 0);
  EXPECT_EQ(line.m_SubMenu, nullptr);
  const MContentData* data = line.m_Content.GetData();
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->m_STML, nullptr);
  ASSERT_EQ(data->m_STML->m_Items.GetCount(), 1);
  EXPECT_NE(dynamic_cast<MSTMLLine*>(data->m_STML->m_Items[0]), nullptr) << "a horizontal line";
  EXPECT_EQ(data->m_Alignment, 0x01) << "left, centred vertically";
  Then([&] {
    Press(menu, kDown);
    // Nothing enabled follows the line, so Down leaves the selection on index 0.
    EXPECT_EQ(menu.GetSelected(), 0) << "the line is skipped";
    Press(menu, kEscape);
  });
  EXPECT_EQ(menu.DoModal(), MModalValue::Cancel);
}

TEST_F(Menus, EveryShowStartsWithoutAResult) {
  MMenu menu(*m_Owner, Str("Menu"));
  Row(menu, "One", 1);
  Then([&] { Press(menu, kEnter); });
  EXPECT_EQ(menu.DoModal(), MModalValue::Ok);
  EXPECT_EQ(menu.m_ResultId, 1);
  Then([&] {
    // Checked inside the second run: the result of the first one stays readable after DoModal and
    // is cleared when the menu is shown again. Without that, a cancelled run could report the
    // previous choice.
    EXPECT_EQ(menu.m_ResultId, -1);
    EXPECT_EQ(menu.m_ChosenItem, nullptr);
    Press(menu, kEscape);
  });
  EXPECT_EQ(menu.DoModal(), MModalValue::Cancel);
}

// ---- Rows and providers --------------------------------------------------------------------

struct PlainRow : MListBoxItem {
  explicit PlainRow(const char* name, int* deaths = nullptr) : text(name), deaths(deaths) {}
  ~PlainRow() override {
    if (deaths) ++*deaths;
  }
  // The text is made from the characters of the member, which live as long as the row, and not
  // from a temporary string.
  MContent GetContent(MListBox&, MListItemState::Set) override { return MContent(MStringT<60>(text.c_str()), {}); }
  std::string text;
  int* deaths;
};

using PlainList = MList<PlainRow, 0>;
using PlainProvider = MListBoxItemProvider_FromList<PlainList>;

std::string Order(PlainProvider& provider) {
  std::string order;
  // The cast relies on the provider's list holding PlainRow objects only, as its type demands.
  for (int i = 0; i < provider.GetCount(); ++i) order += static_cast<PlainRow*>(provider.GetItem(i))->text;
  return order;
}

TEST(ListRows, ARowWithOnlyContentIsAnEnabledUncheckedRowWithACheckBox) {
  PlainRow row("a");
  // 36 is 0x24: 32 for the check box and 4 for enabled, with a check value of 0.
  EXPECT_EQ(row.GetState().GetBits(), 36);
  EXPECT_TRUE(row.HasCheckBox());
  row.SetCheck(1);
  row.SetEnabled(false);
  row.SetSelected(true);
  EXPECT_EQ(row.GetState().GetBits(), 36) << "the setters of the interface store nothing";
  EXPECT_FALSE(row.CanGenerateID());
  // A comparison result of 0 for a different text means that the default gives rows no order.
  EXPECT_EQ(row.Compare(Str("zzz")), 0);

  struct FeatureRow : MListBoxItemWithFeatures {
    MContent GetContent(MListBox&, MListItemState::Set) override { return MContent(); }
  } features;
  EXPECT_EQ(features.GetState().GetBits(), 0x24);
  features.SetCheck(1);
  features.SetSelected(true);
  // Checking adds 1 and selecting adds 8 to 0x24, which makes 0x2D. Unlike the plain row, this one
  // stores what its setters are given.
  EXPECT_EQ(features.GetState().GetBits(), 0x2D);
  features.m_OwnFlag = true;
  EXPECT_EQ(features.GetState().GetBits(), 0x3D);
  features.SetEnabled(false);
  features.SetHasCheckBox(false);
  features.SetCheck(2);
  // Starting from 0x3D, disabling removes 4, giving up the check box removes 0x20, and check value
  // 2 replaces 1 in the two lowest bits. What remains is 0x10 + 8 + 2 = 0x1A.
  EXPECT_EQ(features.GetState().GetBits(), 0x1A);
}

TEST(ListProviders, MovesClampIntoTheListAndAnEmptyListMovesNothing) {
  struct Case {
    int from, to;
    const char* order;
    bool moved;
  };
  // Both indices are clamped to 0 to 2 first. From 5 to 0 means C to the front, CAB; from -4 to 7
  // means A to the end, BCA. A move onto the same place changes nothing but still counts as done.
  const Case cases[] = {
      {2, 2, "ABC", true}, {5, 0, "CAB", true}, {-4, 7, "BCA", true}, {0, 5, "BCA", true}, {1, 0, "BAC", true},
  };
  for (const Case& c : cases) {
    PlainProvider provider(new PlainList(), true);
    for (const char* name : {"A", "B", "C"}) provider.m_List->Add(new PlainRow(name));
    EXPECT_EQ(provider.Move(c.from, c.to), c.moved) << c.from << " " << c.to;
    EXPECT_EQ(Order(provider), c.order) << c.from << " " << c.to;
  }
  // An empty list has no index to clamp to, so Move must refuse instead of reaching for a row.
  PlainProvider empty(new PlainList(), true);
  EXPECT_FALSE(empty.Move(3, 0));
  EXPECT_EQ(empty.GetItem(0), nullptr);
  // A provider without any list answers like one with an empty list.
  PlainProvider none;
  EXPECT_EQ(none.GetCount(), 0);
  EXPECT_FALSE(none.Move(0, 1));
}

TEST(ListProviders, IndexOfAnotherListsRowIsMinusOneAndOutOfRangeRowsAreNull) {
  PlainProvider first(new PlainList(), true), second(new PlainList(), true);
  PlainRow* a = new PlainRow("A");
  first.m_List->Add(a);
  PlainRow* b = new PlainRow("B");
  second.m_List->Add(b);
  EXPECT_EQ(first.GetIndexOf(*a), 0);
  // Rows are found by their address; a row of the same type in another list is not a match.
  EXPECT_EQ(first.GetIndexOf(*b), -1);
  EXPECT_EQ(first.GetItem(1), nullptr);
  EXPECT_EQ(first.GetItem(-1), nullptr);
}

TEST(ListProviders, AListBoxWhoseProviderOwnsTheListDeletesEachRowOnce) {
  int deaths = 0;
  {
    // Ownership runs in one line from the list box over the provider and the list to the rows.
    // Three deaths for three rows show that no two of these owners delete the same row.
    MListBoxWithListT<PlainProvider> list(nullptr, Str("List"));
    for (const char* name : {"A", "B", "C"}) list.GetListProvider().m_List->Add(new PlainRow(name, &deaths));
    EXPECT_EQ(list.GetCount(), 3);
  }
  EXPECT_EQ(deaths, 3);
  // A provider that does not own its list leaves the rows alone.
  PlainList kept;
  // The list deletes this row at the end of the test, after the last check. The counter is
  // declared earlier and therefore still exists at that time.
  kept.Add(new PlainRow("A", &deaths));
  {
    MListBox list(nullptr, Str("List"));
    list.SetProvider(new PlainProvider(&kept, false));
  }
  EXPECT_EQ(deaths, 3);
}

TEST(ListBoxInput, PressesSelectOrToggleTheCheckBoxAndEnterTogglesTheCurrentRow) {
  struct FeatureRow : MListBoxItemWithFeatures {
    MContent GetContent(MListBox&, MListItemState::Set) override { return MContent(); }
  };
  using Rows = MList<FeatureRow, 0>;
  MListBoxWithListT<MListBoxItemProvider_FromList<Rows>> list(nullptr, Str("List"));
  for (int i = 0; i < 3; ++i) list.GetListProvider().m_List->Add(new FeatureRow());
  list.GetListProvider().m_List->GetData()[2]->SetEnabled(false);
  list.m_Switches = MListBoxBase::kItemChecks | MListBoxBase::kItemHeightInPixels;
  list.m_FixedItemHeight = 20;
  list.m_ClientRect = Rect(0, 0, 99, 59);
  list.Actualise();
  // The box lies at the left of the row: presses at x = 7 hit it, presses at x = 50 fall beside
  // it.
  list.m_CheckBoxSize = 8;
  struct Checks : MEventTarget {
    void OnCheck(MOnItemParams<MListBoxItem*>& params) { items.push_back(params.m_Item); }
    std::vector<MListBoxItem*> items;
  } checks;
  list.m_OnItemCheck.Add(&checks, &Checks::OnCheck);
  const auto press = [&](Point at) {
    E params;
    params.m_Kind = E::kButtonPress;
    params.m_X = at.x;
    params.m_Y = at.y;
    return list.Event(params);
  };
  EXPECT_EQ(list.GetItemAtPos({50, 30}), 1);
  EXPECT_EQ(list.GetItemAtPos({50, 70}), -1);
  EXPECT_EQ(press({7, 10}), 1);
  // The two lowest bits of the state hold the check value, so the mask 3 leaves out the selection
  // and the other flags.
  EXPECT_EQ(list.GetItemState(0).GetBits() & 3, 1) << "a press on the box checks the row";
  EXPECT_EQ(list.GetSelected(), 0);
  press({50, 30});
  EXPECT_EQ(list.GetSelected(), 1) << "a press beside it selects";
  EXPECT_EQ(list.GetItemState(1).GetBits() & 3, 0);
  E enter;
  enter.m_Kind = E::kKeyDown;
  enter.m_KeyCode = kEnter;
  // The press beside the box made row 1 the current one without checking it, so Enter has a
  // definite row to toggle.
  EXPECT_EQ(list.Event(enter), 1);
  EXPECT_EQ(list.GetItemState(1).GetBits() & 3, 1);
  press({7, 50});
  EXPECT_EQ(list.GetItemState(2).GetBits() & 3, 0) << "a disabled row is not toggled";
  MEventProcessor::Global.ExecuteEvents();
  // The notifications are queued and arrive with ExecuteEvents: one for the press on row 0 and one
  // for Enter on row 1. Selecting and the press on the disabled row send none.
  EXPECT_EQ(checks.items.size(), 2u);
  EXPECT_EQ(list.GetItemState(7).GetBits(), MListItemState::kEnabled) << "a row out of range";
}

TEST(ListBoxDefinition, ItemChecksKeepsOnlyItsLowestBitAndMissingAttributesKeepTheMembers) {
  MListBox list(nullptr, Str("List"));
  list.m_Switches = MListBoxBase::kItemChecks | MListBoxBase::kItemHeightInPixels;
  list.m_FixedItemHeight = 21;
  // Of the value 2 only the lowest bit counts, and that is 0, so check boxes go off although the
  // number is not zero. The other switch and the height, for which there is no attribute, keep
  // their values.
  std::unique_ptr<MXmlItem> definition(Element("listbox", {{"itemchecks", "2"}}));
  list.LoadDefinition(*definition);
  EXPECT_EQ(list.m_Switches, MListBoxBase::kItemHeightInPixels) << "2 switches check boxes off";
  EXPECT_EQ(list.m_FixedItemHeight, 21);
  std::unique_ptr<MXmlItem> more(Element("listbox", {{"itemchecks", "1"}, {"itemheight", "30"}, {"minvisiblerows", "5"}}));
  list.LoadDefinition(*more);
  // The second definition is applied on top of the first: 1 sets the switch again, and the
  // attributes that are present replace the members.
  EXPECT_EQ(list.m_Switches & MListBoxBase::kItemChecks, MListBoxBase::kItemChecks);
  EXPECT_EQ(list.m_FixedItemHeight, 30);
  EXPECT_EQ(list.m_MinVisibleRows, 5);
}

}  // namespace
