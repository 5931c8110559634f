// The framework's text-entry dialogs on the headless window system: the modal single-line,
// read-only and informed forms answered through the modal driver, and the non-blocking form
// that delivers its text to handlers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/dialogs/MEditTextDialog.h"
#include "gui/widgets/MOnScreenKeyboard.h"
#include "gui/dialogs/MShowDetails.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "kernel/StringTestSupport.h"
#include "DialogFixture.h"

namespace {

using TextEntry = DialogFixture;

// Digits, nothing else.
class DigitsOnly final : public MCharFilter::Interface {
 public:
  bool IsGoodCharacter(MChar c) const override { return c >= '0' && c <= '9'; }
  unsigned char GetCharacterMask() const override { return 2; }
};
// The filter is passed to the dialogs by reference, and at namespace scope it outlives them.
const DigitsOnly kDigits;

// The result of the search is dereferenced, so the window must contain an edit field with the ID
// "Editor".
MEdit& Field(MControl& window) { return *ModalDriver::Find<MEdit>(window, "Editor"); }

// Records the texts delivered to it; a thrower throws MException instead.
struct Receiver : MEventTarget {
  void OnString(MOnStringParams& params) {
    // The throw comes before the text is stored, so a thrower's list stays empty.
    if (throws) throw MException("", "refused", 0);
    texts.push_back(Utf8(params.m_String));
  }
  // The handler refers to this object, so a receiver is declared before the dialog that calls it
  // and is destroyed after it.
  MStringHandler Handler() {
    return MStringHandler::Make(this, &Receiver::OnString);
  }
  bool throws = false;
  std::vector<std::string> texts;
};

}  // namespace

TEST_F(TextEntry, OkReturnsTheTypedTextAndEverythingElseLeavesTheCallersText) {
  // Two answers accept the text, by button and by Enter, and three refuse it; "untouched, ok"
  // shows that accepting without typing returns the old text.
  struct Case {
    const char* what;
    std::function<void(ModalDriver&)> answer;
    bool ok;
    const char* text;
  } cases[] = {
      {"typed, ok", [](ModalDriver& d) { d.Type(u"new").Click("Ok"); }, true, "new"},
      {"typed, enter", [](ModalDriver& d) { d.Type(u"new").Enter(); }, true, "new"},
      {"untouched, ok", [](ModalDriver& d) { d.Click("Ok"); }, true, "old"},
      {"typed, cancel", [](ModalDriver& d) { d.Type(u"new").Click("Cancel"); }, false, "old"},
      {"typed, escape", [](ModalDriver& d) { d.Type(u"new").Escape(); }, false, "old"},
      {"typed, closed", [](ModalDriver& d) { d.Type(u"new").Close(); }, false, "old"},
  };
  for (const Case& c : cases) {
    MStringT<60> text("old");
    // The steps are queued before the dialog is opened, because MShowEditText does not return
    // until the dialog is closed. This check runs first, on the fresh window, and the case's own
    // answer follows it.
    m_Driver.Then([](MControl& window) {
      EXPECT_EQ(Utf8(window.GetID()), "EditDialog");
      EXPECT_EQ(Utf8(window.GetCaption()), "Name");
      EXPECT_EQ(window.GetFocusedControl(), &Field(window));
      EXPECT_NE(ModalDriver::Find(window, "Keyboard"), nullptr);
      EXPECT_TRUE(ModalDriver::Find<MButton>(window, "Ok")->IsDefault());
    });
    c.answer(m_Driver);
    // Typing "new" gives "new" and not "oldnew", since the initial text is selected when the
    // dialog opens and the first character replaces it.
    EXPECT_EQ(MShowEditText(*m_Owner, MStringT<60>("Name"), text), c.ok) << c.what;
    EXPECT_EQ(Utf8(text), c.text) << c.what;
    // A count of zero shows that the dialog was ended by its answer and not by the window system
    // cutting its loop short.
    EXPECT_EQ(m_System.GetModalLoopsCut(), 0) << c.what;
  }
}

TEST_F(TextEntry, TheFilterKeepsRefusedCharactersOutOfFieldAndKeyboard) {
  MStringT<60> text("7");
  // The first accepted character replaces the selected "7". Of "a1b2" the filter lets 1 and 2
  // through, and the on-screen key adds 3, which makes "123".
  m_Driver.Type(u"a1b2").Then([](MControl& window) {
    auto* keyboard = ModalDriver::Find<MKeyboardControl>(window, "Keyboard");
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->FindKey('x'), nullptr) << "no letter keys for a filter of digits";
    ASSERT_NE(keyboard->FindKey('3'), nullptr);
    keyboard->FindKey('3')->Click();
    // The key's click reaches the field through the event queue, so the queue is run before Ok is
    // pressed.
    MEventProcessor::Global.ExecuteEvents();
  }).Click("Ok");
  // The argument after the text decides whether Cancel is offered, then comes the filter, and the
  // last one turns the password display on.
  EXPECT_TRUE(MShowEditText(*m_Owner, MStringT<60>("Number"), text, 1, kDigits, 0));
  EXPECT_EQ(Utf8(text), "123");
}

TEST_F(TextEntry, APasswordFieldShowsHashesButReturnsTheTypedText) {
  MStringT<60> text;
  m_Driver.Type(u"s3cret").Then([](MControl& window) {
    // Masking affects the displayed text alone: six hashes for six characters, while GetText keeps
    // what was typed.
    EXPECT_EQ(Utf8(Field(window).GetDisplayedText()), "######");
    EXPECT_EQ(Utf8(Field(window).GetText()), "s3cret");
  }).Click("Ok");
  EXPECT_TRUE(MShowEditText(*m_Owner, MStringT<60>("Password"), text, 1, MCharFilter::All, 1));
  EXPECT_EQ(Utf8(text), "s3cret");
}

TEST_F(TextEntry, WithoutCancelOnlyOkIsOffered) {
  MStringT<60> text("x");
  m_Driver.Then([](MControl& window) {
    EXPECT_EQ(ModalDriver::Find(window, "Cancel"), nullptr);
    EXPECT_NE(ModalDriver::Find(window, "Ok"), nullptr);
  }).Click("Ok");
  EXPECT_TRUE(MShowEditText(*m_Owner, MStringT<60>("T"), text, 0, MCharFilter::All, 0));
}

TEST_F(TextEntry, AnEmptyCaptionShowsNoCaption) {
  // The dialog is built directly and never shown, as the caption type and the flags are already
  // settled by the constructor.
  MEditTextDialog dialog(*m_Owner, MStringT<60>("EditDialog"), MStringT<60>(), MStringT<60>("t"), 1,
                         MCharFilter::All, 0, MEditTextDialog::kSingleLine, 0);
  EXPECT_EQ(dialog.m_CaptionType, MCaptionType::None);
  EXPECT_FALSE(dialog.HasControlFlag(MControlFlag::kSaveWindowSize));
  EXPECT_FALSE(dialog.HasControlFlag(MControlFlag::kSaveSubControlState));
}

TEST_F(TextEntry, AReadOnlyTextHasNoKeyboardNoCancelAndAQuarterOfTheScreen) {
  // The read-only form has no result to check, so this flag proves that the dialog really opened
  // and the steps ran.
  bool looked = false;
  m_Driver.Then([&looked](MControl& window) {
    looked = true;
    EXPECT_EQ(Utf8(window.GetID()), "EditDialogMultiLine");
    EXPECT_EQ(ModalDriver::Find(window, "Keyboard"), nullptr);
    EXPECT_EQ(ModalDriver::Find(window, "Cancel"), nullptr);
    MEdit& field = Field(window);
    EXPECT_TRUE(field.IsMultiLine());
    EXPECT_TRUE(field.IsReadOnly());
    // 480 is a quarter of a screen width of 1920.
    EXPECT_GE(window.m_MinimalClientSize.x, 480);
  }).Type(u"x").Then([](MControl& window) {
    // The "x" typed in the step before must have left the text as it was.
    EXPECT_EQ(Utf8(Field(window).GetText()), "line 1\nline 2");
  }).Click("Ok");
  MShowEditTextMultiLineReadOnly(*m_Owner, MStringT<60>("Log"), MStringT<60>("line 1\nline 2"));
  EXPECT_TRUE(looked);
}

TEST_F(TextEntry, TheInformedFormReturnsBothTextsOnlyForOk) {
  for (bool ok : {true, false}) {
    MStringT<60> text("name"), info("about");
    m_Driver.Type(u"N").Then([](MControl& window) {
      // Casting to a reference throws when the window is of another type, so a wrong dialog fails
      // here at once.
      auto& dialog = dynamic_cast<MEditTextDialog&>(window);
      ASSERT_NE(dialog.GetInfoEdit(), nullptr);
      EXPECT_EQ(Utf8(dialog.GetInfoEdit()->GetText()), "about");
      EXPECT_EQ(Utf8(dialog.GetInfoEdit()->GetCaption()), "Notes");
      EXPECT_EQ(dialog.GetInfoEdit()->m_CaptionType, MCaptionType::Small);
      // The caret goes behind the five characters of "about", so the "!" is appended. Without this
      // it could replace a selection.
      dialog.GetInfoEdit()->SetSelection(5, 5);
      EXPECT_TRUE(dialog.GetInfoEdit()->TypeCharacter('!'));
    }).Click(ok ? "Ok" : "Cancel");
    // Both texts are written back together or not at all: Cancel leaves "name" and "about"
    // although both fields were edited.
    EXPECT_EQ(MShowEditTextAndInfo(*m_Owner, MStringT<60>("Preset"), text, MStringT<60>("Notes"), info), ok);
    EXPECT_EQ(Utf8(text), ok ? "N" : "name");
    EXPECT_EQ(Utf8(info), ok ? "about!" : "about");
  }
}

TEST_F(TextEntry, BeforeTheWrapperSetsItTheInformationFieldStartsWithTheText) {
  // The constructor takes one text and puts it into both fields; MShowEditTextAndInfo fills in the
  // separate information text afterwards.
  MEditTextDialog dialog(*m_Owner, MStringT<60>("EditDialogWithInfo"), MStringT<60>("C"), MStringT<60>("same"), 1,
                         MCharFilter::All, 0, MEditTextDialog::kWithInfo, 0);
  ASSERT_NE(dialog.GetInfoEdit(), nullptr);
  EXPECT_EQ(Utf8(dialog.GetInfoEdit()->GetText()), "same");
  EXPECT_EQ(Utf8(dialog.GetEdit().GetText()), "same");
}

TEST_F(TextEntry, TheNonBlockingFormDeliversTheTextOnlyForOk) {
  struct Case {
    const char* what;
    std::function<void(MEditTextDialog&)> close;
    bool delivered;
  } cases[] = {
      {"ok", [](MEditTextDialog& d) { d.m_OkButton->Click(); }, true},
      {"cancel", [](MEditTextDialog& d) { d.m_CancelButton->Click(); }, false},
      {"escape", [this](MEditTextDialog& d) { m_System.InjectAppKitKey(d, u"\x1b", 53, 0); }, false},
      {"close", [](MEditTextDialog& d) {
         MOnNotifyParams params;
         d.OnCloseHandler(params);
       }, false},
  };
  for (const Case& c : cases) {
    Receiver receiver;
    // This form returns while the dialog is still open and leaves the dialog to the caller, who
    // has to delete it.
    std::unique_ptr<MEditTextDialog> dialog(
        MShowEditText(*m_Owner, MStringT<60>("Rename"), MStringT<60>("old"), receiver.Handler()));
    ASSERT_NE(dialog, nullptr) << c.what;
    EXPECT_TRUE(dialog->IsWindowVisible()) << c.what;
    // The flag marks a dialog that is modal to the user without a modal loop running in the call.
    EXPECT_TRUE(dialog->HasControlFlag(MControlFlag::kShownModallyWithoutLoop)) << c.what;
    dialog->GetEdit().TypeCharacter('n');
    // The checks follow directly, so the window must be hidden and the text delivered by the time
    // the closing action returns.
    c.close(*dialog);
    EXPECT_FALSE(dialog->IsWindowVisible()) << c.what;
    EXPECT_EQ(receiver.texts, c.delivered ? std::vector<std::string>{"n"} : std::vector<std::string>{}) << c.what;
  }
}

TEST_F(TextEntry, AHandlerThatThrowsIsSkippedAndTheNextStillRuns) {
  Receiver thrower, receiver;
  thrower.throws = true;
  std::unique_ptr<MEditTextDialog> dialog(
      MShowEditText(*m_Owner, MStringT<60>("Rename"), MStringT<60>("kept"), thrower.Handler()));
  ASSERT_NE(dialog, nullptr);
  // The thrower was registered first, so the second handler is reached only if its exception is
  // caught between the two calls.
  dialog->m_OnString.AddHandler(receiver.Handler());
  dialog->m_OkButton->Click();
  EXPECT_EQ(receiver.texts, std::vector<std::string>{"kept"});
}

TEST(TextEntryHeadless, WithoutAWindowSystemNothingIsEnteredOrDelivered) {
  // Runs without the fixture, so there is no window system. The blocking forms answer false and
  // leave the texts alone, and the non-blocking form returns null instead of a dialog.
  MControl parent;
  MStringT<60> text("kept"), info("info");
  EXPECT_FALSE(MShowEditText(parent, MStringT<60>("T"), text));
  EXPECT_FALSE(MShowEditTextAndInfo(parent, MStringT<60>("T"), text, MStringT<60>(), info));
  EXPECT_EQ(Utf8(text), "kept");
  EXPECT_EQ(Utf8(info), "info");
  Receiver receiver;
  EXPECT_EQ(MShowEditText(parent, MStringT<60>("T"), MStringT<60>("x"), receiver.Handler()), nullptr);
}

TEST(EditField, TypingReplacesTheSelectionAndBackspaceRemovesBeforeTheCaret) {
  MEdit edit(nullptr, MStringT<60>("Edit"), MStringT<60>("hello"));
  int changes = 0;
  struct Counter : MEventTarget {
    void OnChange(MOnNotifyParams&) { ++*count; }
    int* count;
  } counter;
  counter.count = &changes;
  edit.m_OnChange.Add(&counter, &Counter::OnChange);
  // The range from 1 to 4 covers "ell", so typing E turns "hello" into "hEo" and leaves the caret
  // behind the E, where Backspace removes it again.
  edit.SetSelection(4, 1);  // either order
  EXPECT_TRUE(edit.TypeCharacter('E'));
  EXPECT_EQ(Utf8(edit.GetText()), "hEo");
  EXPECT_TRUE(edit.DeleteBackwards());
  EXPECT_EQ(Utf8(edit.GetText()), "ho");
  EXPECT_EQ(changes, 0) << "the user's changes are queued";
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(changes, 2);
  edit.SetSelection(0, 0);
  // With the caret at the start there is nothing to remove, so the answer is false.
  EXPECT_FALSE(edit.DeleteBackwards());
  edit.SetReadOnly(1);
  EXPECT_FALSE(edit.TypeCharacter('x'));
  EXPECT_EQ(Utf8(edit.GetText()), "ho");
  MEventProcessor::Global.ExecuteEvents();
  // The total is the two earlier changes plus this Backspace; the character refused by the
  // read-only field adds none.
  EXPECT_EQ(changes, 3) << "a Backspace that removes nothing still announces";
}
