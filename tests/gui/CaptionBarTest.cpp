// The caption bar's data and handlers and the modal buttons of dialogs, on the headless
// window system: caption text, type and content, minimising modal chains, maximising,
// closing, collapsing, and Ok, Cancel and Close with the default button that Return presses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/MButton.h"
#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/layout/MLayout.h"
#include "styles/MPlainStyle.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MBuffer.h"
#include "kernel/MEventProcessor.h"
#include "platform/runloop/RunLoop.h"
#include "styles/MTexturedStyle.h"

namespace {

using Point = MVector2DT<int>;
using Rect = MRectT<int>;

// The string is built from pointer and length, so it does not depend on a terminating zero in the
// buffer. The buffer is a local because its bytes must stay alive until they are copied.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// The root control the tests open as a dialog. The flags that would let content, screen centre or
// saved state decide its geometry are cleared in the constructor, before Open creates the native
// window, because several tests compare exact rectangles.
struct Window : MControl {
  Window(MControl* parent, Point size) : MControl(parent, MStringT<60>("Dialog")) {
    m_Size = size;
    for (int flag : {MControlFlag::kDetectMinimalWidth, MControlFlag::kDetectMinimalHeight,
                     MControlFlag::kSizeFollowsMinimalSize, MControlFlag::kMoveToScreenCenter,
                     MControlFlag::kAutoSaveState, MControlFlag::kFitFixedDimensions})
      SetControlFlag(flag, false);
  }
  // Answers from a field, so one test can refuse and then allow closing on the same window.
  char CanClose() override { return mayClose; }
  char mayClose = 1;
};

// Asks the button for the content it would show now instead of reading a field, so the check also
// covers the built-in text that stays when an empty content was passed.
std::string ContentText(MButton& button) { return Text(button.GetContent(nullptr, {}).GetText()); }

// Windows made by a test hang below the root control of m_Module, so each test deletes its own
// before TearDown drops the module.
class CaptionBar : public ::testing::Test {
 protected:
  // The order matters: the reference comes before the first use of MWindows::Instance, the loop
  // and the screens are in place before Initialize, and the module is made on the initialised
  // system.
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen screen;
    // Frame and visible frame are equal, so no strip is reserved and a maximised window covers the
    // full 1920 by 1080.
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
    m_Module = std::make_unique<MWindowsModule>();
    m_Module->SetDefaultStyle(&m_Style);
  }
  // Undoes SetUp in reverse: the module goes while the window system is still initialised, and the
  // reference is released last because Finish still needs the instance.
  void TearDown() override {
    // A modal loop that no event ends is cut off by the headless system instead of hanging the
    // run. Tests therefore post an EndModal of their own, and this check catches one that was
    // never reached.
    EXPECT_EQ(m_System.GetModalLoopsCut(), 0) << "a modal loop ran into its pass cap";
    m_Module.reset();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }
  // The caller deletes the returned window.
  Window* NewWindow(Point size = {300, 200}) { return new Window(&m_Module->GetRootControl(), size); }
  // Creates the native window from m_Size as it is now, so a size has to be set before this call.
  // The window is not shown here; tests that check visibility call Show themselves. With embedded
  // set to 1 the window sits in a host view.
  void Open(MControl& window, Point position = {100, 100}, char embedded = 0) {
    window.m_Position = position;
    window.CreateSystemWindow(MStringT<60>("Dialog"), 0, position, window.m_Size, nullptr, embedded);
    window.FirstInitialize();
  }
  // Return pressed and released in the window, as the next events of the platform.
  void PostReturn(MControl& window) {
    // The keys are posted, not injected at once, because the modal loop that should receive them
    // starts only later in RunModal. Press and release share one event, so nothing else posted can
    // come between them. The closure keeps a reference to the window, which has to live until the
    // queue has run.
    m_System.GetServer().PostEvent([this, &window] {
      m_System.InjectAppKitKey(window, u"\r", 0x24, 0, true);
      m_System.InjectAppKitKey(window, u"\r", 0x24, 0, false);
    });
  }
  // Runs the window modally; the events posted for it that the loop left are dropped.
  MModalValue::Enum RunModal(MControl& window) {
    // The result is taken before the queue is drained. If Return already ended the dialog with Ok,
    // the EndModal(No) posted behind it may still be waiting; it then runs in the drain and cannot
    // change the returned value. Draining here also keeps closures that hold the dialog's pointer
    // from running after the test deletes it.
    const MModalValue::Enum result = window.DoModal();
    while (m_System.GetServer().HandleNextEvent()) {
    }
    return result;
  }
  bool Minimized(MControl& window) { return m_System.IsMinimized(window); }
  // A field that takes the focus when the dialog opens and leaves Return to the window.
  static MControl* AddField(MControl& dialog) {
    auto* field = new MControl(&dialog, MStringT<60>("Field"));
    field->m_Size = {100, 20};
    return field;
  }

  runloop::RunLoopManual m_Loop;
  // The loop that was the main one before SetUp, put back by TearDown so that other tests do not
  // see m_Loop after it is destroyed.
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  // Handed to the module by address, so it has to outlive m_Module; TearDown resets the module
  // while this member still exists.
  MPlainStyle m_Style;
  std::unique_ptr<MWindowsModule> m_Module;
};

TEST_F(CaptionBar, SetCaptionDropsTheCaptionContentButLaysOutOnlyOnAChange) {
  Window* window = NewWindow();
  auto* panel = new MControl(window, MStringT<60>("Panel"));
  panel->m_Size = {100, 50};
  Open(*window);
  window->SetCaption(MStringT<60>("Title"), MCaptionType::Normal);
  EXPECT_EQ(m_System.GetWindowRecord(*window)->title, "Title") << "the native title follows";
  // A marker written straight into the native record. If SetCaption pushed the title again for an
  // unchanged text, the marker would be overwritten.
  m_System.GetWindowRecord(*window)->title = "Unchanged";

  window->m_CaptionContent = new MContent("Rich", MSet<char>{});
  EXPECT_EQ(Text(window->GetCaptionContent().GetText()), "Rich");
  // The baseline for the counts below: the same text leaves it, the changed text makes it one
  // more, and the changed type two more.
  const int laidOut = window->GetInitializeCount();
  window->SetCaption(MStringT<60>("Title"), MCaptionType::Normal);
  EXPECT_EQ(window->m_CaptionContent, nullptr) << "the text rules again";
  EXPECT_EQ(window->GetInitializeCount(), laidOut) << "nothing changed: no new layout";
  EXPECT_EQ(m_System.GetWindowRecord(*window)->title, "Unchanged");

  // With the rich content gone, the content is made from the caption text.
  const MContent shown = window->GetCaptionContent();
  EXPECT_EQ(Text(shown.GetText()), "Title");
  EXPECT_TRUE(shown.GetOptions().Has(4)) << "one line, no word wrapping";

  window->SetCaption(MStringT<60>("title"), MCaptionType::Normal);
  EXPECT_EQ(m_System.GetWindowRecord(*window)->title, "title") << "letter case is a change";
  EXPECT_EQ(window->GetInitializeCount(), laidOut + 1);
  // The type alone is enough for a new layout, even though the text stays "title".
  window->SetCaptionType(MCaptionType::Small);
  EXPECT_EQ(window->m_CaptionType, MCaptionType::Small);
  EXPECT_EQ(window->GetInitializeCount(), laidOut + 2);

  // A visible panel repaints and initialises its branch again; the window is not laid out.
  const int panelInitialized = panel->GetInitializeCount(), windowInitialized = window->GetInitializeCount();
  panel->SetCaption(MStringT<60>("Group"), MCaptionType::Small);
  EXPECT_EQ(panel->GetInitializeCount(), panelInitialized + 1);
  EXPECT_EQ(window->GetInitializeCount(), windowInitialized);
  delete window;
}

TEST_F(CaptionBar, OkAndCancelTakeTheBottomStripAndTheDefaultButtonEndsTheModalWindowOnReturn) {
  // One value of the default button index with what it should lead to. No serves as the marker for
  // "Return had no effect" because neither button carries that value.
  struct Case {
    int defaultButton;
    bool okDefault, cancelDefault;
    MModalValue::Enum result;  // No: Return did nothing, the loop was ended by the test
  };
  // Index 0 marks Ok and index 1 marks Cancel. Both 2 and -1 name no button, so Return finds no
  // default and only the test's own EndModal ends the loop.
  const Case cases[] = {{0, true, false, MModalValue::Ok},
                        {1, false, true, MModalValue::Cancel},
                        {2, false, false, MModalValue::No},
                        {-1, false, false, MModalValue::No}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defaultButton);
    Window* owner = NewWindow({600, 400});
    Open(*owner);
    Window* dialog = NewWindow();
    dialog->SetOwnerWindow(owner);
    MControl* field = AddField(*dialog);
    // Created before the buttons on purpose: a strip that was simply appended would land at index
    // 1, behind the grid, and the checks on the layout order below would fail.
    auto* grid = new MLayoutGrid(*dialog, 2, 0);
    MButton* ok = nullptr;
    MButton* cancel = dialog->CreateOkCancelButtons(c.defaultButton, &ok, MContent(), MContent());
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ContentText(*ok), "Ok") << "an empty content keeps the text";
    EXPECT_EQ(ContentText(*cancel), "Cancel");
    EXPECT_EQ(ok->m_ModalValue, MModalValue::Ok);
    EXPECT_EQ(cancel->m_ModalValue, MModalValue::Cancel);
    EXPECT_EQ(ok->m_MinimalClientSize.y, 24);
    EXPECT_EQ(ok->IsDefault(), c.okDefault);
    EXPECT_EQ(cancel->IsDefault(), c.cancelDefault);
    EXPECT_EQ(dialog->m_DefaultButtons.GetCount(), c.okDefault || c.cancelDefault ? 1 : 0);
    ASSERT_EQ(dialog->GetLayouts().GetCount(), 2);
    // The cast gives null for any other kind of layout, so the assertion checks the type as well
    // as the position.
    auto* bottom = dynamic_cast<MLayoutBottom*>(dialog->GetLayouts()[0]);
    ASSERT_NE(bottom, nullptr) << "the bottom strip goes first";
    EXPECT_EQ(dialog->GetLayouts()[1], grid);
    ASSERT_EQ(bottom->GetControlCount(), 2);
    EXPECT_EQ(bottom->GetControl(0), ok);
    EXPECT_EQ(bottom->GetControl(1), cancel);

    Open(*dialog, {150, 150});
    // With the focus on the field, Return is left to the window and its default button; a focused
    // button could take the key itself and hide the difference between the cases.
    field->SetFocus();
    PostReturn(*dialog);
    // Posted after Return, so a default button gets its chance first. Without this event the two
    // cases with no default would run into the pass cap.
    m_System.GetServer().PostEvent([dialog] { dialog->EndModal(MModalValue::No); });
    EXPECT_EQ(RunModal(*dialog), c.result);
    // The dialog goes before the window that owns it.
    delete dialog;
    delete owner;
  }
}

TEST_F(CaptionBar, ContentsThatShowSomethingReplaceTheButtonTexts) {
  Window* dialog = NewWindow();
  MButton* ok = nullptr;
  MButton* cancel = dialog->CreateOkCancelButtons(0, &ok, MContent("Apply", MSet<char>{}), MContent("", MSet<char>{}));
  EXPECT_EQ(ContentText(*ok), "Apply");
  EXPECT_EQ(ContentText(*cancel), "Cancel") << "an empty text is no content";
  // The second call adds another pair to the same dialog. It passes no place for the Ok button,
  // makes neither button the default, and gives Cancel a content that has an icon but no text.
  MButton* withIcon = dialog->CreateOkCancelButtons(2, nullptr, MContent(), MContent(MStdIcon::Enum(3), MSet<unsigned char>{}));
  EXPECT_NE(withIcon->GetContent(nullptr, {}).GetIcon(), -1) << "an image is content";
  delete dialog;
}

TEST_F(CaptionBar, TheCloseButtonIsTheDefaultAndEndsWithOk) {
  Window* dialog = NewWindow();
  MControl* field = AddField(*dialog);
  MButton* close = dialog->CreateCloseButton(MContent());
  EXPECT_EQ(ContentText(*close), "Close");
  EXPECT_TRUE(close->IsDefault());
  EXPECT_EQ(close->m_ModalValue, MModalValue::Ok);
  ASSERT_EQ(dialog->GetLayouts().GetCount(), 1);
  EXPECT_NE(dynamic_cast<MLayoutBottom*>(dialog->GetLayouts()[0]), nullptr);
  Open(*dialog);
  field->SetFocus();
  PostReturn(*dialog);
  // The fallback in case Return does nothing; a result of Ok below proves that the button was
  // faster.
  m_System.GetServer().PostEvent([dialog] { dialog->EndModal(MModalValue::No); });
  EXPECT_EQ(RunModal(*dialog), MModalValue::Ok);
  ASSERT_EQ(dialog->GetFocusedControl(), field) << "Return reached the window, not the button";

  // A disabled default button is not pressed; a destroyed one leaves the list.
  close->SetEnabled(0);
  // The same open dialog is run modally again, so the result of the first run must not leak into
  // this one.
  PostReturn(*dialog);
  m_System.GetServer().PostEvent([dialog] { dialog->EndModal(MModalValue::No); });
  EXPECT_EQ(RunModal(*dialog), MModalValue::No);
  // The list holds plain pointers. If the button stayed in it, the Return posted next would follow
  // a pointer to a deleted control.
  delete close;
  EXPECT_EQ(dialog->m_DefaultButtons.GetCount(), 0);
  PostReturn(*dialog);
  m_System.GetServer().PostEvent([dialog] { dialog->EndModal(MModalValue::No); });
  EXPECT_EQ(RunModal(*dialog), MModalValue::No);
  delete dialog;
}

TEST_F(CaptionBar, MinimizingAModalDialogMinimizesTheWindowsItWasOpenedFrom) {
  MOnNotifyParams click{};
  Window* main = NewWindow({600, 400});
  Open(*main);
  Window* settings = NewWindow({400, 300});
  settings->SetOwnerWindow(main);
  Open(*settings, {120, 120});
  Window* dialog = NewWindow();
  dialog->SetOwnerWindow(settings);
  Open(*dialog, {150, 150});
  // The dialog is left out because ShowModal shows it further down.
  for (MControl* window : {static_cast<MControl*>(main), static_cast<MControl*>(settings)}) window->Show();

  // A window that is not modal minimises alone.
  settings->OnMinimizeHandler(click);
  EXPECT_TRUE(Minimized(*settings));
  EXPECT_FALSE(Minimized(*main));
  // Needed before the next part: if settings were still minimised, the later check on it would
  // pass without the dialog having done anything.
  settings->UnMaximize();  // restores a minimised window
  ASSERT_FALSE(Minimized(*settings));

  // A modal dialog over a modal window: both and the first window that is not modal.
  settings->ShowModal();
  dialog->ShowModal();
  // The walk goes from the dialog to settings, which is modal too, and on to main, which is not
  // modal and so is the last one minimised.
  dialog->OnMinimizeHandler(click);
  EXPECT_TRUE(Minimized(*dialog));
  EXPECT_TRUE(Minimized(*settings));
  EXPECT_TRUE(Minimized(*main));
  delete dialog;
  delete settings;
  delete main;
}

TEST_F(CaptionBar, AModalDialogOfAWindowInAHostViewIsNotMinimized) {
  MOnNotifyParams click{};
  Window* editor = NewWindow({600, 400});
  // Position 0, 0 and embedded 1: this owner lives in a host view and is not a top-level window
  // that could be minimised along with its dialog.
  Open(*editor, {0, 0}, 1);
  Window* dialog = NewWindow();
  dialog->SetOwnerWindow(editor);
  Open(*dialog, {150, 150});
  dialog->ShowModal();
  dialog->OnMinimizeHandler(click);
  EXPECT_FALSE(Minimized(*dialog));
  // Only the flag is cleared; the owner stays the same. The different outcome of the second click
  // therefore comes from the modal state alone.
  dialog->SetControlFlag(MControlFlag::kRunningModally, false);
  dialog->OnMinimizeHandler(click);
  EXPECT_TRUE(Minimized(*dialog)) << "a window that is not modal is not held by its owner";
  Window* plain = NewWindow();
  plain->OnMinimizeHandler(click);  // no native window: nothing
  delete plain;
  delete dialog;
  delete editor;
}

TEST_F(CaptionBar, TheMaximizeButtonTogglesOnlyAResizableWindow) {
  MOnNotifyParams click{};
  Window* window = NewWindow();
  window->SetControlFlag(MControlFlag::kResizableX, false);
  window->SetControlFlag(MControlFlag::kResizableY, false);
  Open(*window);
  window->Show();
  const Rect before = m_System.GetPositionAndSize(*window);
  window->OnMaximizeHandler(click);
  EXPECT_FALSE(window->IsMaximized()) << "a window that cannot be resized";
  // The direct call is refused as well, so the rule does not rest on the button's handler alone.
  window->Maximize();
  EXPECT_FALSE(window->IsMaximized());
  EXPECT_EQ(m_System.GetPositionAndSize(*window), before);

  // Resizable both ways: a window laid out again stays maximised only then.
  window->SetControlFlag(MControlFlag::kResizableX, true);
  window->SetControlFlag(MControlFlag::kResizableY, true);
  // A non-empty resize mode stands for a drag that is still going on when the button is clicked.
  window->m_ResizeMode = MSet<char>{1};
  window->OnMaximizeHandler(click);
  EXPECT_TRUE(window->IsMaximized());
  // Right and bottom are inclusive: a width of 1920 from 0 ends at 1919, a height of 1080 at 1079.
  EXPECT_EQ(m_System.GetPositionAndSize(*window), Rect(0, 0, 1919, 1079));
  EXPECT_EQ(window->m_ResizeMode.GetBits(), 0) << "a resize in progress ends";
  window->OnMaximizeHandler(click);
  EXPECT_FALSE(window->IsMaximized());
  // The rectangle from before maximising comes back in full, position as well as size.
  EXPECT_EQ(m_System.GetPositionAndSize(*window), before);
  Window* plain = NewWindow();
  EXPECT_FALSE(plain->IsMaximized()) << "no native window";
  delete plain;
  delete window;
}

TEST_F(CaptionBar, CloseAsksCanCloseAndCollapseFlipsTheCollapsedState) {
  MOnNotifyParams click{};
  Window* window = NewWindow();
  auto* panel = new MControl(window, MStringT<60>("Panel"));
  Open(*window);
  window->Show();
  window->mayClose = 0;
  // The handler is called on the panel, which has no native window of its own, yet the question
  // goes to the window above it.
  panel->OnCloseHandler(click);
  EXPECT_TRUE(window->IsWindowVisible()) << "CanClose said no";
  window->mayClose = 1;
  panel->OnCloseHandler(click);
  EXPECT_FALSE(window->IsWindowVisible()) << "the close button acts on the window root";

  // Closing only hid the window, so the panel is still there to use. Unlike closing, collapsing
  // acts on the very control whose handler is called.
  panel->OnCollapseHandler(click);
  EXPECT_TRUE(panel->IsCollapsed());
  panel->OnCollapseHandler(click);
  EXPECT_FALSE(panel->IsCollapsed());
  delete window;
}

TEST_F(CaptionBar, TheStyleBuildsTheStandardButtonsAndTheirClicksReachTheHandlers) {
  Window* window = NewWindow();
  auto* panel = new MControl(window, MStringT<60>("Panel"));
  panel->SetControlFlag(MControlFlag::kCollapsable, true);
  auto* plain = new MControl(window, MStringT<60>("Plain"));
  // 0x1F without 0x02 leaves 0x1D: one bit is cleared and the other four stay set.
  window->m_CaptionButtonsShown = 0x1F & ~0x02;  // no maximize button
  Open(*window);
  window->Show();
  // Reads the IDs in child order, so the comparisons below check the order of the buttons as well
  // as which ones exist.
  auto ids = [](MControl& caption) {
    std::vector<std::string> names;
    for (int i = 0; i < caption.GetChildCount(); ++i) names.push_back(Text(caption.GetChild(i)->GetID()));
    return names;
  };
  {
    // The instances live in an inner block so that their button controls are gone before the
    // window is deleted.
    MTexturedStyle::ControlCaptionInstance windowCaption(*window);
    MTexturedStyle::ControlCaptionInstance panelCaption(*panel);
    MTexturedStyle::ControlCaptionInstance plainCaption(*plain);
    EXPECT_EQ(ids(*windowCaption.GetPanel()), (std::vector<std::string>{"Minimize", "Close"}));
    EXPECT_EQ(ids(*panelCaption.GetPanel()), std::vector<std::string>{"Collapse"});
    EXPECT_TRUE(ids(*plainCaption.GetPanel()).empty());

    // Click only queues the handlers, so the queue has to run before a result can be checked. The
    // static_cast relies on the children of a caption panel being MButtons.
    auto click = [](MControl& caption, int index) {
      static_cast<MButton*>(caption.GetChild(index))->Click();
      MEventProcessor::Global.ExecuteEvents();
    };
    click(*panelCaption.GetPanel(), 0);
    EXPECT_TRUE(panel->IsCollapsed());
    click(*windowCaption.GetPanel(), 0);
    EXPECT_TRUE(Minimized(*window));
    // Index 1 is Close because the maximize button was left out. It comes last since it hides the
    // window the other clicks work on.
    click(*windowCaption.GetPanel(), 1);
    EXPECT_FALSE(window->IsWindowVisible());
  }
  delete window;
}

}  // namespace
