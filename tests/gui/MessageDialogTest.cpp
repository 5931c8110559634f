// The framework's message boxes and cursor scopes on the headless window system: the
// yes/no question, the three-button box, error and information boxes, how the message is
// laid out, and the cursor override around a box.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graphics/MDrawerUsingStyle.h"
#include "graphics/MFont.h"
#include "gui/widgets/MButton.h"
#include "gui/dialogs/MShowError.h"
#include "gui/dialogs/MShowInfo.h"
#include "gui/dialogs/MShowYesNo.h"
#include "gui/core/MWaitCursor.h"
#include "gui/dialogs/MMessageDialogWindow.h"
#include "kernel/StringTestSupport.h"
#include "DialogFixture.h"

namespace {

using MessageDialog = DialogFixture;

// A missing button yields "<missing>" rather than a null dereference, so a changed id shows up as
// a readable mismatch in the comparing test.
std::string ButtonText(MControl& window, const char* id) {
  MButton* button = ModalDriver::Find<MButton>(window, id);
  return button ? Utf8(button->m_Content.GetText()) : std::string("<missing>");
}

}  // namespace

TEST_F(MessageDialog, YesNoAnswersOnlyThroughItsButtonsAndTheCloseCommand) {
  // "No" is the default: Enter answers it; Escape does nothing; closing is "No".
  struct Case {
    const char* what;
    // Queues input on the driver before the box is opened. The queued steps run while the
    // MShowYesNo call is still in progress, because that call returns only with the answer.
    std::function<void(ModalDriver&)> answer;
    bool yes;
  } cases[] = {
      {"enter", [](ModalDriver& d) { d.Enter(); }, false},
      {"escape, then enter", [](ModalDriver& d) {
         // The step between the two keys proves the box is still up after Escape. The answer then
         // comes from the Enter that follows.
         d.Escape().Then([](MControl& window) { EXPECT_EQ(Utf8(window.GetCaption()), "Delete?"); }).Enter();
       }, false},
      {"close", [](ModalDriver& d) { d.Close(); }, false},
      {"yes", [](ModalDriver& d) { d.Click("Button0"); }, true},
      {"no", [](ModalDriver& d) { d.Click("Button1"); }, false},
  };
  for (const Case& c : cases) {
    // Counts how often the look runs. Without it, a call that returned false without showing a box
    // would satisfy every row that expects "no".
    int looks = 0;
    m_Driver.Then([&looks](MControl& window) {
      ++looks;
      EXPECT_EQ(Utf8(window.GetCaption()), "Delete?");
      EXPECT_EQ(ButtonText(window, "Button0"), "Yes");
      EXPECT_EQ(ButtonText(window, "Button1"), "No");
      auto* no = ModalDriver::Find<MButton>(window, "Button1");
      // The assertion leaves just this lambda, not the test. It has to stand before the
      // dereference of no below.
      ASSERT_NE(no, nullptr);
      EXPECT_TRUE(no->IsDefault());
      EXPECT_FALSE(ModalDriver::Find<MButton>(window, "Button0")->IsDefault());
      // Default flag and focus are checked separately; both have to sit on "No".
      EXPECT_EQ(window.GetFocusedControl(), no);
    });
    // Queued after the look, so the checks above see the box before any input has changed it.
    c.answer(m_Driver);
    // The 0 after the message makes "No" the default; the next test passes 1 to make it "Yes".
    EXPECT_EQ(MShowYesNo(*m_Owner, MContent(MStringT<60>("Really?"), MSet<char>()), 0, MStringT<60>("Delete?")), c.yes)
        << c.what;
    EXPECT_EQ(looks, 1) << c.what;
    EXPECT_EQ(m_System.GetModalLoopsCut(), 0) << c.what;
  }
}

TEST_F(MessageDialog, YesIsDefaultMakesEnterAnswerYes) {
  m_Driver.Then([](MControl& window) {
    // The buttons keep their places whichever is the default: "Yes" is Button0 here as well, and
    // the argument 1 moves just the default mark.
    EXPECT_TRUE(ModalDriver::Find<MButton>(window, "Button0")->IsDefault());
  }).Enter();
  EXPECT_TRUE(MShowYesNo(*m_Owner, MContent(MStringT<60>("Go?"), MSet<char>()), 1, MStringT<60>()));
}

TEST_F(MessageDialog, ThreeButtonsAnswerTheirNumberAndClosingAnswersTwoOrTheCallersChoice) {
  struct Case {
    const char* action;
    // The last argument of the call. It decides the answer for close and Escape but not for a
    // button: with 3, Button1 still answers 2, and with 0, Button2 still answers 3.
    int closedAnswer;
    // A button answers its zero-based id plus one, so Button0 gives 1 and Button2 gives 3.
    int result;
  } cases[] = {{"Button0", 2, 1}, {"Button1", 2, 2}, {"Button2", 2, 3}, {"close", 2, 2},   {"escape", 2, 2},
               {"Button1", 3, 2}, {"close", 3, 3},   {"escape", 3, 3},  {"Button2", 0, 3}, {"close", 0, 0}};
  for (const Case& c : cases) {
    m_Driver.Then([](MControl& window) {
      EXPECT_EQ(ButtonText(window, "Button0"), "Save");
      EXPECT_EQ(ButtonText(window, "Button2"), "Discard");
      // The default is named by a zero-based index: the 2 passed below marks Button2, although
      // clicking that same button answers 3.
      EXPECT_TRUE(ModalDriver::Find<MButton>(window, "Button2")->IsDefault());
    });
    const std::string action = c.action;
    // Escape counts as closing here, unlike in the yes/no box, where it leaves the box open.
    if (action == "close") m_Driver.Close();
    else if (action == "escape") m_Driver.Escape();
    else m_Driver.Click(c.action);
    EXPECT_EQ(MShowWindowWith3Buttons(*m_Owner, MContent(MStringT<60>("Unsaved"), MSet<char>()),
                                      MContent(MStringT<60>("Save"), MSet<char>{3, 4}),
                                      MContent(MStringT<60>("Cancel"), MSet<char>{3, 4}),
                                      MContent(MStringT<60>("Discard"), MSet<char>{3, 4}), 2, MStringT<60>(),
                                      c.closedAnswer),
              c.result)
        << c.action << " " << c.closedAnswer;
  }
}

TEST_F(MessageDialog, AnEmptyCaptionGivesTheDefaultTitles) {
  std::vector<std::string> titles;
  // Runs inside each open box and appends its caption, so the single comparison at the end also
  // checks the order of the four calls.
  auto record = [&titles](MControl& window) { titles.push_back(Utf8(window.GetCaption())); };
  const MContent message(MStringT<60>("m"), MSet<char>());
  // Button0 exists in all four boxes, so the same click ends each of them. The answers do not
  // matter here.
  m_Driver.Then(record).Click("Button0");
  MShowError(*m_Owner, message, MStringT<60>());
  m_Driver.Then(record).Click("Button0");
  MShowInfo(*m_Owner, message, MStringT<60>());
  m_Driver.Then(record).Click("Button0");
  MShowYesNo(*m_Owner, message, 1, MStringT<60>());
  m_Driver.Then(record).Click("Button0");
  MShowWindowWith3Buttons(*m_Owner, message, message, message, message, 0, MStringT<60>());
  EXPECT_EQ(titles, (std::vector<std::string>{"Error", "Information", "Question", "Question"}));
}

TEST_F(MessageDialog, TheErrorBoxHasOneCloseButtonWithItsIcon) {
  m_Driver.Then([](MControl& window) {
    auto* close = ModalDriver::Find<MButton>(window, "Button0");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(Utf8(close->m_Content.GetText()), "Close");
    EXPECT_EQ(close->m_Content.GetIcon(), 26);
    // Options are a bit mask of 1 << member, so 0x08 is the set {3}, and {3, 4} in the tests below
    // is 0x18.
    EXPECT_EQ(close->m_Content.GetOptions().GetBits(), 0x08);
    EXPECT_EQ(ModalDriver::Find(window, "Button1"), nullptr);
    EXPECT_EQ(Utf8(ModalDriver::Find<MStatic>(window, "Info")->m_Content.GetText()), "It failed.");
  }).Enter();
  MShowError(*m_Owner, MContent(MStringT<60>("It failed."), MSet<char>()), MStringT<60>("Load"));
  EXPECT_EQ(m_System.GetModalLoopsCut(), 0);
}

TEST_F(MessageDialog, TheMessageWrapsCentredAndTheWindowStartsAtItsWidthUpToALimit) {
  // Pinned to 200 so that the rows fall on both sides of the limit: "Short" fits, the sixty-letter
  // text does not.
  const int limit = m_Style.ConvertStandardX(800);
  ASSERT_EQ(limit, 200);
  struct Case {
    const char* what;
    std::string text;
    int flags;
    // Bit 4 is dropped from 0x18, leaving 0x08, but stays in 0x14, where bit 2 is set and bit 3 is
    // not.
    int shownFlags;
  } cases[] = {
      {"caption flags", "Short", 0x18, 0x08},
      {"long", std::string(60, 'x'), 0x18, 0x08},
      {"plain", "Plain", 0x00, 0x00},
      {"bottom", "Bottom", 0x14, 0x14},
  };
  for (const Case& c : cases) {
    MSet<char> flags;
    // Turns the mask into set members: 0x14 adds 2 and 4.
    for (int bit = 0; bit < 8; ++bit)
      if (c.flags & (1 << bit)) flags << bit;
    MContent message(MStringT<60>(c.text.c_str()), flags);
    MDrawerUsingStyle<MDrawer> measure;
    // Measuring with the style of the fixture gives the natural text width that the box is
    // compared with below.
    measure.m_Style = &m_Style;
    int width = 0, height = 0;
    message.GetSize(measure, width, height);
    MMessageDialogWindow box(*m_Owner, MStringT<60>("T"), message, 1, 0);
    const MContentData* shown = box.m_Message->m_Content.GetData();
    EXPECT_EQ(shown->m_TextFlags.GetBits(), c.shownFlags) << c.what;
    EXPECT_EQ(shown->m_Alignment, 0) << c.what;
    // A short message keeps its own width; the long one is held to 200 pixels.
    EXPECT_EQ(box.GetWidth(), std::min(width, limit)) << c.what;
    EXPECT_FALSE(box.HasControlFlag(MControlFlag::kResizableX)) << c.what;
    EXPECT_FALSE(box.HasControlFlag(MControlFlag::kResizableY)) << c.what;
    // With this flag off the box leaves no saved state behind, which ABoxWritesNoWindowStateFile
    // checks on disk.
    EXPECT_FALSE(box.HasControlFlag(MControlFlag::kAutoSaveState)) << c.what;
    EXPECT_EQ(box.m_CaptionButtonsShown, 0) << c.what;
  }
  // The caller's content keeps its flags.
  MContent caller(MStringT<60>("Mine"), MSet<char>{3, 4});
  MMessageDialogWindow box(*m_Owner, MStringT<60>("T"), caller, 1, 0);
  // Still 0x18 after the box was built, although the first row above shows the box displaying
  // 0x08. The box must therefore adjust its own copy of the content.
  EXPECT_EQ(caller.GetOptions().GetBits(), 0x18);
  // Keeps the "long" row meaningful: 60 letters at 7 pixels are 420, well over 200.
  ASSERT_GT(std::string(60, 'x').size() * 7, size_t(limit));
}

TEST_F(MessageDialog, ABoxWritesNoWindowStateFile) {
  m_Driver.Click("Button0");
  MShowInfo(*m_Owner, MContent(MStringT<60>("Saved."), MSet<char>()), MStringT<60>("Done"));
  EXPECT_EQ(m_System.GetModalLoopsCut(), 0);
  int stateFiles = 0;
  // The folder may not exist when nothing was written, and directory_iterator throws on a missing
  // path.
  if (std::filesystem::exists(m_Folder))
    for (const auto& entry : std::filesystem::directory_iterator(m_Folder))
      stateFiles += entry.path().extension() == ".winstate";
  EXPECT_EQ(stateFiles, 0);
}

TEST_F(MessageDialog, AWaitCursorIsSuspendedWhileABoxIsOpen) {
  MWaitCursor wait;
  wait.SetWait();
  ASSERT_EQ(MWindows::Instance->GetCursor(), 1);
  // Starts at 0, which is neither the expected -1 nor the wait cursor's 1, so a look that did not
  // run fails the test.
  int during = 0;
  m_Driver.Then([&during](MControl&) { during = MWindows::Instance->GetCursor(); }).Click("Button0");
  MShowError(*m_Owner, MContent(MStringT<60>("e"), MSet<char>()), MStringT<60>());
  EXPECT_EQ(during, -1);
  // The override comes back once the box has closed, without another SetWait.
  EXPECT_EQ(MWindows::Instance->GetCursor(), 1);
}

TEST_F(MessageDialog, NormalCursorScopesRestoreInStackOrder) {
  MWaitCursor::Apply(1);
  {
    MNormalCursor outer(*m_Owner);
    EXPECT_EQ(MWindows::Instance->GetCursor(), -1);
    // An override set inside the outer scope. It differs from 1, so the checks below can tell
    // which scope restored what: inner brings back 9, outer brings back 1.
    MWaitCursor::Apply(9);
    {
      MNormalCursor inner(*m_Owner);
      EXPECT_EQ(MWindows::Instance->GetCursor(), -1);
    }
    EXPECT_EQ(MWindows::Instance->GetCursor(), 9);
  }
  EXPECT_EQ(MWindows::Instance->GetCursor(), 1);
  // The Apply(1) at the top lies outside both scopes, so nothing else undoes it.
  MWaitCursor::Apply(-1);
}

// Uses TEST instead of the fixture, so the window system that the fixture provides is absent.
TEST(MessageDialogHeadless, WithoutAWindowSystemTheBoxesGiveSafeAnswers) {
  MControl parent;
  // The answer is "no" even though the argument 1 makes "Yes" the default.
  EXPECT_FALSE(MShowYesNo(parent, MContent(MStringT<60>("q"), MSet<char>()), 1, MStringT<60>()));
  // 2 is also what closing this box answers when the caller names no other value.
  EXPECT_EQ(MShowWindowWith3Buttons(parent, MContent(), MContent(), MContent(), MContent(), 0, MStringT<60>()), 2);
}
