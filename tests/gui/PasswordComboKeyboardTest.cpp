// The password and combo edits and the on-screen keyboard on the headless window system:
// the masked text and its "Show" switch, the combo's menu opened by key and button, its
// choices and its definition, the keyboard's panels per filter, its capitals, its special
// keys, and the keyboard window of an edit closed by "Close" or by a click outside.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/MFont.h"
#include "gui/core/MControl.h"
#include "gui/core/MKeyCodes.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/dialogs/MEditTextDialog.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MComboEdit.h"
#include "gui/widgets/MEdit.h"
#include "gui/widgets/MOnScreenKeyboard.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "kernel/StringTestSupport.h"
#include "params/MValue.h"
#include "platform/runloop/RunLoop.h"
#include "styles/MPlainStyle.h"
#include "support/FixedFont.h"

namespace {

using E = MSystemEventParams;
using namespace MKeyCodes;

// Each byte becomes one UTF-16 unit, so only plain ASCII text comes out as written; the texts of
// these tests keep to that.
MStringT<60> Str(const std::string& text) { return Units(std::u16string(text.begin(), text.end())); }
MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(MStringT<60>(name)); }

// The same font answers each request, so measured text does not depend on the fonts installed on
// the platform. The style owns the font and hands out its address, so it has to outlive the
// controls drawn with it.
struct FixedFontStyle : MPlainStyle {
  // The requested font number is ignored, so two controls with different m_ControlFont values
  // still get the same object; a test about fonts has to compare m_ControlFont.
  MFont* GetFont(MStdFont::Enum, MControl*, MControlState::Set) override { return &font; }
  FixedFont font;
};

// Counts deliveries and ignores their parameters, so one handler serves change and enter events
// alike.
struct Counter : MEventTarget {
  void On(MOnNotifyParams&) { ++count; }
  int count = 0;
};

// Drives real controls without a screen or a running loop. Clicks and notifications are queued, so
// a test acts, calls Tick and only then checks; SendKey and TypeCharacter give the control's
// answer at once.
class EditVariants : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because the lines below go through MWindows::Instance; the matching
    // ReleaseReference is the last step of TearDown.
    MWindows::AddReference();
    // The loop that was set before is kept so that TearDown can put it back for tests outside this
    // fixture.
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindows::Instance->Initialize(&m_System);
    m_Module.SetModuleName("EditVariantsTest");
    // The style is set before the window is made, so the window and its children are laid out with
    // the fixed font from the start.
    m_Module.SetDefaultStyle(&m_Style);
    m_Window = std::make_unique<MWindow>(&m_Module.GetRootControl(), MStringT<60>("Owner"));
    m_Window->SetControlFlag(MControlFlag::kAutoSaveState, false);
    // At 600 pixels wide the window holds the point x 590 that ClickOutside presses, ten pixels
    // from the right edge.
    m_Window->MakeWindow(nullptr, MStringT<60>("Owner"), 0, {100, 100}, {600, 300}, 0);
    m_Window->Show();
  }
  // Undoes SetUp from the inside out. Pending events and handlers run first, while the window and
  // controls they may refer to still exist; then the window goes, then the window system, and the
  // loop and the reference last.
  void TearDown() override {
    // The call itself handles the event, so the body stays empty; the loop ends when no event is
    // left.
    while (m_System.GetServer().HandleNextEvent()) {
    }
    Tick();
    m_Window.reset();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }

  // What the GUI timer does at its next tick: the queued clicks and notifications run.
  static void Tick() { MEventProcessor::Global.ExecuteEvents(); }
  // A user's click on button, with the tick that runs its queued handlers.
  static void ClickAndTick(MButton& button) {
    button.Click();
    // Runs one round only. What a handler queues in its turn waits for another Tick, which the
    // caller adds where it matters.
    Tick();
  }
  // Every edit passed here adds to the same m_Changes, which is not reset within a test, so tests
  // compare with a count taken beforehand. Returning the edit lets the call wrap the new
  // expression.
  template <class T>
  T& Listen(T& edit) {
    edit.m_OnChange.Add(&m_Changes, &Counter::On);
    return edit;
  }
  // Goes straight to the control's dispatcher, past the window system and the focus. It sends one
  // half of a keystroke, down or up as kind says, and returns the dispatcher's answer, which is 1
  // for a key the control took.
  static int SendKey(MControl& control, int kind, int code) {
    E params;
    params.m_Control = &control;
    params.m_Kind = kind;
    params.m_KeyCode = code;
    return control.EventDispatcher(params);
  }
  // Typed text is an event kind of its own and carries no key code, so this does not stand in for
  // a key press, nor SendKey for typing.
  static int TypeCharacter(MControl& control, char16_t c) {
    E params;
    params.m_Control = &control;
    params.m_Kind = E::kCharacter;
    params.m_Character = c;
    return control.EventDispatcher(params);
  }
  // A left press on the owner window at a point no keyboard or menu covers.
  void ClickOutside() {
    // The y is counted back from the effective height: a height of 300 gives y 10. The release
    // follows at the same point so that no button stays down for the next step.
    m_System.InjectMouse(*m_Window, appkit::EventKind::kButtonDown, appkit::Button::kLeft, 590,
                         m_Window->GetEffectiveSize().y - 290);
    m_System.InjectMouse(*m_Window, appkit::EventKind::kButtonUp, appkit::Button::kLeft, 590,
                         m_Window->GetEffectiveSize().y - 290);
  }
  // The text of every row of a combo's menu.
  static std::vector<std::string> Rows(MComboEdit& combo) {
    std::vector<std::string> rows;
    // Rows come in menu order, so comparing the result checks the order as well as the texts.
    for (int i = 0; i < combo.GetMenu().GetItemCount(); ++i) rows.push_back(Utf8(combo.GetMenu().GetMenuItem(i).m_Text));
    return rows;
  }
  static MStringList List(std::initializer_list<const char*> texts) {
    MStringList list;
    for (const char* text : texts) list.Add(MStringT<60>(text));
    return list;
  }
  // A keyboard for a field with filter, below the owner window.
  MKeyboardControl& KeyboardFor(const MCharFilter::Interface& filter, char multiLine = 0) {
    MEdit* field = multiLine ? new MEditMultiLine(m_Window.get(), Str("Field")) : new MEdit(m_Window.get(), Str("Field"));
    // The filter has to be in place before the keyboard is created, because the panels and the
    // enabled keys follow from it.
    field->SetCharFilter(filter);
    return *field->CreateVirtualKeyboard(*m_Window);
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  // Declared before the module, which receives its address, and therefore destroyed after it.
  FixedFontStyle m_Style;
  MWindowsModule m_Module;
  std::unique_ptr<MWindow> m_Window;
  Counter m_Changes;
};

// ---- Password edit ----------------------------------------------------------------------------

TEST_F(EditVariants, APasswordShowsHashesUntilShowIsSwitchedOn) {
  auto* password = new MEditPassword(*m_Window, Str("Password"), Str("s3cret"));
  // The mask is for display only: six characters give six hashes, while GetText still returns the
  // real text.
  EXPECT_EQ(Utf8(password->GetDisplayedText()), "######");
  EXPECT_EQ(Utf8(password->GetText()), "s3cret");
  MButton* show = password->GetShowButton();
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(Utf8(show->GetID()), "Show");

  ClickAndTick(*show);
  EXPECT_EQ(password->m_ShowPassword, 1);
  EXPECT_TRUE(show->IsSwitched());
  EXPECT_EQ(Utf8(password->GetDisplayedText()), "s3cret");

  ClickAndTick(*show);
  EXPECT_EQ(password->m_ShowPassword, 0);
  EXPECT_EQ(Utf8(password->GetDisplayedText()), "######");

  // The switch is off again at this point, so the plain text below can only come from the
  // multi-line mode.
  password->SetMultiLine(1);
  EXPECT_EQ(Utf8(password->GetDisplayedText()), "s3cret") << "a multi-line password is not masked";
}

// ---- Combo edit -------------------------------------------------------------------------------

TEST_F(EditVariants, UpAndDownOpenTheComboMenuAndSpaceTypesASpace) {
  auto& combo = Listen(*new MComboEdit(*m_Window, Str("Combo"), Str("ab")));
  combo.SetList(List({"one", "two"}));
  // Between the two letters, so a cursor moved by Up or Down would show as 0 or 2, and the space
  // typed at the end lands in the middle.
  combo.SetTextCursorPos(1);
  for (int code : {kKeyUp, kKeyDown}) {
    EXPECT_EQ(SendKey(combo, E::kKeyDown, code), 1);
    EXPECT_TRUE(combo.GetMenu().IsWindowVisible()) << code;
    EXPECT_EQ(SendKey(combo, E::kKeyUp, code), 1);
    EXPECT_EQ(combo.GetTextCursorPos(), 1) << "the cursor stays";
    // Closes the menu without a choice, so the second key has to open it again by itself.
    combo.GetMenu().EndModal(MModalValue::Cancel);
    EXPECT_FALSE(combo.GetMenu().IsWindowVisible());
  }
  TypeCharacter(combo, u' ');
  EXPECT_EQ(Utf8(combo.GetText()), "a b");
  EXPECT_FALSE(combo.GetMenu().IsWindowVisible());
}

TEST_F(EditVariants, ChoosingARowSetsTheTextQuietlyAndClosingWithoutAChoiceKeepsIt) {
  auto& combo = Listen(*new MComboEdit(*m_Window, Str("Combo"), Str("a long text")));
  combo.SetList(List({"first", "two"}));
  // The end of the 11 characters, well past the three of "two", so the choice below has to pull
  // the cursor back.
  combo.SetTextCursorPos(11);
  // Delivers what the setup queued, so that the count taken next is a steady starting point.
  Tick();
  const int changes = m_Changes.count;

  ASSERT_NE(combo.GetMenuButton(), nullptr);
  ClickAndTick(*combo.GetMenuButton());
  MMenu& menu = combo.GetMenu();
  ASSERT_TRUE(menu.IsWindowVisible());
  // Rows count from zero, so 1 is "two". Selecting only marks the row; ExecuteSelected makes the
  // choice.
  menu.SetSelected(MTypeStorage<int, int>(1), false);
  menu.ExecuteSelected();
  Tick();
  EXPECT_FALSE(menu.IsWindowVisible());
  EXPECT_EQ(Utf8(combo.GetText()), "two");
  EXPECT_EQ(combo.GetTextCursorPos(), 3) << "the cursor is clamped to the new text";
  EXPECT_EQ(m_Changes.count, changes) << "a choice announces no change";

  for (const char* how : {"escape", "outside click"}) {
    // None of the rows has this text, so a row taken by mistake would show.
    combo.SetText(Str("typed"));
    ClickAndTick(*combo.GetMenuButton());
    ASSERT_TRUE(menu.IsWindowVisible()) << how;
    // Escape goes to the menu, the window that is open, and not to the combo.
    if (std::string(how) == "escape") SendKey(menu, E::kKeyDown, kKeyEscape);
    else ClickOutside();
    Tick();
    EXPECT_FALSE(menu.IsWindowVisible()) << how;
    EXPECT_EQ(Utf8(combo.GetText()), "typed") << how;
  }

  combo.SetList(MStringList());
  EXPECT_EQ(menu.GetItemCount(), 0);
}

TEST_F(EditVariants, AComboDefinitionFillsTheMenuInOrderOrThrowsWithoutApplyingAnything) {
  MXmlItem root(Str("window"));
  // An item constructed with a parent becomes its child, so the tree grows as window, comboedit,
  // items, item.
  MXmlItem* element = new MXmlItem(Str("comboedit"), &root);
  element->SetAttribute(Key("id"), MVariant(Str("Choice")));
  MXmlItem* items = new MXmlItem(Str("items"), element);
  for (const char* text : {"low", "mid", "high"}) {
    auto* row = new MXmlItem(Str("item"), items);
    row->SetAttribute(Key("text"), MVariant(Str(text)));
  }
  // The loader takes the parent element and makes a control for each child; the id attribute
  // becomes the name that FindChild looks for.
  MControlXmlLoader::Global().CreateChildren(*m_Window, root, 0);
  auto* combo = dynamic_cast<MComboEdit*>(m_Window->FindChild(Str("Choice")));
  ASSERT_NE(combo, nullptr) << "the tag makes a combo edit";
  EXPECT_EQ(Rows(*combo), (std::vector<std::string>{"low", "mid", "high"}));
  EXPECT_NE(combo->GetKeyButton(), nullptr);

  // LoadDefinition takes the combo's own element, one level lower than what CreateChildren takes.
  MXmlItem broken(Str("comboedit"));
  // The good row comes before the one without text. Were rows applied as they are read, "new"
  // would already be in the menu when the exception comes.
  MXmlItem* brokenItems = new MXmlItem(Str("items"), &broken);
  (new MXmlItem(Str("item"), brokenItems))->SetAttribute(Key("text"), MVariant(Str("new")));
  new MXmlItem(Str("item"), brokenItems);
  try {
    combo->LoadDefinition(broken);
    // Reached only when nothing was thrown.
    ADD_FAILURE() << "an item without text must throw";
  } catch (MException& e) {
    EXPECT_EQ(Utf8(e.m_Message), "Could not find required attribute (text).");
  }
  EXPECT_EQ(Rows(*combo), (std::vector<std::string>{"low", "mid", "high"})) << "no row of the broken list applied";

  MXmlItem empty(Str("comboedit"));
  combo->LoadDefinition(empty);
  EXPECT_EQ(combo->GetMenu().GetItemCount(), 0) << "a definition without items empties the menu";
}

TEST_F(EditVariants, TheComboHelpNamesItsKindAndAddsTheMenuLine) {
  auto* combo = new MComboEdit(*m_Window, Str("Combo"));
  EXPECT_TRUE(combo->HasHelpInfo());
  MXmlItem help(Str("help"));
  combo->GetHelpInfo(help);
  EXPECT_EQ(Utf8(help.GetAttribute(Key("controlname"), MStringT<60>())), "Combo-edit");
  // rfind with position 0 can match only at the start, so this checks the beginning of the text
  // and leaves the rest open.
  EXPECT_EQ(Utf8(help.GetAttribute(Key("control"), MStringT<60>())).rfind("Combo-edit control is editable", 0), 0u);
  std::vector<std::string> lines;
  for (MXmlItem* line = help.GetFirstSubItem(); line; line = line->m_Next) lines.push_back(Utf8(line->m_Value.GetString()));
  // Stops the test here if the count differs, since lines[5] below needs six entries; the combo's
  // own line is the last.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[5], "<control>Up, Down or Space key</control> or a click on the button shows the menu.");
}

// ---- On-screen keyboard -----------------------------------------------------------------------

TEST_F(EditVariants, TheKeyboardOffersThePanelsOfTheFilter) {
  struct Case {
    const char* what;
    const MCharFilter::Interface& filter;
    bool letters, numbers;
    // The number panel asks for 150 pixels when it stands alone and for no minimum when the
    // letters are beside it.
    int numbersWidth;
    std::string disabled;  // number keys the filter refuses
  } cases[] = {
      {"integer", MCharFilter::Integer, false, true, 150, "."},
      {"float", MCharFilter::Float, false, true, 150, ""},
      {"all", MCharFilter::All, true, true, 0, ""},
      {"letters and digits", MCharFilter::AlphaStrict, true, true, 0, ".-"},
  };
  for (const Case& c : cases) {
    // The keyboards of earlier cases stay in the window, so the searches below start from this
    // keyboard and not from the window.
    MKeyboardControl& keyboard = KeyboardFor(c.filter);
    EXPECT_EQ(keyboard.FindChild(Str("Letters")) != nullptr, c.letters) << c.what;
    EXPECT_EQ(keyboard.FindChild(Str("Spacebar")) != nullptr, c.letters) << c.what;
    MControl* numbers = keyboard.FindChild(Str("Numbers"));
    ASSERT_EQ(numbers != nullptr, c.numbers) << c.what;
    EXPECT_EQ(numbers->m_MinimalClientSize.x, c.numbersWidth) << c.what;
    std::string disabled;
    // Refused keys are collected in this order, so the expected strings must follow it: ".-" and
    // not "-.".
    for (char key : std::string("7894561230.-")) {
      MButton* button = keyboard.FindKey(key);
      ASSERT_NE(button, nullptr) << c.what << " " << key;
      EXPECT_FALSE(button->HasControlFlag(MControlFlag::kTabStop));
      if (!button->IsEnabled()) disabled += key;
    }
    EXPECT_EQ(disabled, c.disabled) << c.what;
    EXPECT_NE(keyboard.FindChild(Str("BackSpace")), nullptr) << c.what;
    EXPECT_NE(keyboard.FindChild(Str("Delete")), nullptr) << c.what;
    // Tab and Enter belong to multi-line fields, and KeyboardFor makes a single-line one here.
    EXPECT_EQ(keyboard.FindChild(Str("Tab")), nullptr) << c.what;
    EXPECT_EQ(keyboard.FindChild(Str("Enter")), nullptr) << c.what;
  }
}

TEST_F(EditVariants, LettersAreCapitalsAtTheStartOfTheTextAndOfASentence) {
  // The text before the insertion point decides. Nothing before it gives a capital, and so does a
  // sentence end, looking back over blanks and a closing bracket: in "what?)  " the search passes
  // two spaces and the bracket and meets the question mark. A letter or digit before the blank
  // gives a small letter. With a selection the point is its start: in "abc. def" with 5 to 8
  // selected, "abc. " is what counts, so Q replaces "def".
  struct Case {
    const char* text;
    int cursor;
    int anchor, end;  // the selection; end -1: none
    const char* typed;
  } cases[] = {
      {"", 0, 0, -1, "Q"},
      {"word ", 5, 5, -1, "word q"},
      {"word", 4, 4, -1, "wordq"},
      {"end. ", 5, 5, -1, "end. Q"},
      {"Hi!", 3, 3, -1, "Hi!Q"},
      {"what?)  ", 8, 8, -1, "what?)  Q"},
      {"abc", 0, 0, -1, "Qabc"},
      {"7 ", 2, 2, -1, "7 q"},
      {"abc. def", 8, 5, 8, "abc. Q"},
      {"ab cd", 5, 0, 5, "Q"},
  };
  for (const Case& c : cases) {
    auto* field = new MEdit(m_Window.get(), Str("Field"), Str(c.text));
    MKeyboardControl& keyboard = *field->CreateVirtualKeyboard(*m_Window);
    EXPECT_EQ(keyboard.GetTargetEdit(), field);
    field->SetTextCursorPos(c.cursor);
    field->SetSelection(c.anchor, c.end);
    // The key is looked up by its capital, whichever case it then types.
    ClickAndTick(*keyboard.FindKey('Q'));
    EXPECT_EQ(Utf8(field->GetText()), c.typed) << c.text << " at " << c.cursor;
    // The keyboard goes first because it refers to the field as its target.
    delete &keyboard;
    delete field;
  }
}

TEST_F(EditVariants, TheSpecialKeysOfAMultiLineKeyboardEditTheField) {
  MKeyboardControl& keyboard = KeyboardFor(MCharFilter::All, 1);
  MEdit& field = *keyboard.GetTargetEdit();
  field.SetText(Str("ab"));
  field.SetTextCursorPos(2);
  // Presses a key by its name and returns the field's text afterwards. Each call works on the text
  // the previous one left, so the order of the checks below matters. A missing key is reported and
  // not clicked.
  auto key = [&](const char* name) {
    auto* button = dynamic_cast<MButton*>(keyboard.FindChild(Str(name)));
    EXPECT_NE(button, nullptr) << name;
    if (button) ClickAndTick(*button);
    return Utf8(field.GetText());
  };
  EXPECT_EQ(key("Tab"), "ab\t") << "Tab types a tab";
  EXPECT_EQ(key("Enter"), "ab\t\n");
  EXPECT_EQ(key("BackSpace"), "ab\t");
  // At the start only Delete has something to remove, the "a" after the cursor.
  field.SetTextCursorPos(0);
  EXPECT_EQ(key("Delete"), "b\t");
  EXPECT_EQ(key("Spacebar"), " b\t");
}

TEST_F(EditVariants, ClosingTheKeyboardWindowCopiesTheTextBackAndQueuesChangeAndEnter) {
  auto& edit = Listen(*new MEdit(m_Window.get(), Str("Name"), Str("x"), 1));
  Counter enters;
  edit.m_OnEnter.Add(&enters, &Counter::On);
  // The edit inside the keyboard uses Large1, so this shows that closing brings back the text and
  // cursor but not the font.
  const MStdFont::Enum font = edit.m_ControlFont;
  ASSERT_NE(edit.GetKeyButton(), nullptr);

  for (const char* how : {"Close", "outside click"}) {
    // Both ways of closing start from the same text and cursor, and the Tick below delivers this
    // change before the counts are taken.
    edit.SetText(Str("x"));
    edit.SetTextCursorPos(1);
    Tick();
    const int changes = m_Changes.count, entered = enters.count;
    ClickAndTick(*edit.GetKeyButton());
    // Fetched again in each round, because each opening makes a new keyboard.
    MKeyboardControl* keyboard = edit.GetKeyboard();
    ASSERT_NE(keyboard, nullptr) << how;
    EXPECT_TRUE(keyboard->IsWindowVisible()) << how;
    EXPECT_TRUE(keyboard->HasControlFlag(MControlFlag::kRunningModally)) << how;
    MEdit* inner = edit.GetKeyboardEdit();
    ASSERT_NE(inner, nullptr) << how;
    EXPECT_EQ(inner->GetParent(), keyboard);
    EXPECT_EQ(keyboard->GetTargetEdit(), inner);
    EXPECT_EQ(inner->m_ControlFont, MStdFont::Large1);
    EXPECT_EQ(keyboard->GetFocusedControl(), inner);
    EXPECT_EQ(Utf8(inner->GetText()), "x");
    EXPECT_EQ(inner->GetTextCursorPos(), 1);

    // Types a small "y", since the "x" before it is not the end of a sentence.
    ClickAndTick(*keyboard->FindKey('Y'));
    EXPECT_EQ(Utf8(inner->GetText()), "xy");
    EXPECT_EQ(Utf8(edit.GetText()), "x") << "the field waits for the keyboard to close";

    if (std::string(how) == "Close") ClickAndTick(*dynamic_cast<MButton*>(keyboard->FindChild(Str("Close"))));
    else ClickOutside();
    // One tick runs the close notification, the next what it queued.
    Tick();
    Tick();
    EXPECT_FALSE(keyboard->IsWindowVisible()) << how;
    EXPECT_EQ(Utf8(edit.GetText()), "xy") << how;
    EXPECT_EQ(edit.GetTextCursorPos(), 2) << how;
    EXPECT_EQ(edit.m_ControlFont, font) << how << ": the field keeps its font";
    // Exactly one more: typing in the inner edit does not count as a change of the field, only the
    // copy at closing does.
    EXPECT_EQ(m_Changes.count, changes + 1) << how;
    EXPECT_EQ(enters.count, entered + 1) << how;
  }

  // Opening it again replaces the keyboard (the sanitizer build shows the old one freed).
  // The new one may take the old one's memory, so the old one is told apart by a name.
  edit.GetKeyboard()->SetName(Str("The first keyboard"));
  ClickAndTick(*edit.GetKeyButton());
  // The keyboard from the click above is still open here, so this replaces an open one as well as
  // the closed one before it.
  ClickAndTick(*edit.GetKeyButton());
  ASSERT_NE(edit.GetKeyboard(), nullptr);
  EXPECT_NE(Utf8(edit.GetKeyboard()->GetName()), "The first keyboard");
  EXPECT_EQ(edit.GetKeyboardEdit()->GetParent(), edit.GetKeyboard());
}

// The key button is clicked again before the previous keyboard's close has run: the new
// keyboard replaces the old one, whose queued close goes with it, so what was typed on the
// old one is taken back first; the later close of nothing copies nothing again.
TEST_F(EditVariants, ReopeningTheKeyboardBeforeItsCloseRanKeepsWhatWasTyped) {
  auto& edit = Listen(*new MEdit(m_Window.get(), Str("Name"), Str("x"), 1));
  edit.SetTextCursorPos(1);
  ClickAndTick(*edit.GetKeyButton());
  MKeyboardControl* first = edit.GetKeyboard();
  ASSERT_NE(first, nullptr);
  ClickAndTick(*first->FindKey('Y'));
  // Delivers everything still pending, so that the count below covers only the reopening.
  Tick();
  const int changes = m_Changes.count;

  edit.GetKeyButton()->Click();  // queued ahead of the close
  // Queued second, so the next Tick opens the new keyboard before it gets to this close.
  ClickOutside();
  Tick();
  Tick();
  EXPECT_EQ(Utf8(edit.GetText()), "xy");
  // The text is taken back once, by the reopening; a second copy by the late close would make this
  // two.
  EXPECT_EQ(m_Changes.count, changes + 1);
  ASSERT_NE(edit.GetKeyboardEdit(), nullptr);
  EXPECT_EQ(Utf8(edit.GetKeyboardEdit()->GetText()), "xy") << "the new keyboard starts from it";

  ClickAndTick(*edit.GetKeyboard()->FindKey('Z'));
  ClickOutside();
  Tick();
  Tick();
  EXPECT_EQ(Utf8(edit.GetText()), "xyz");
  // Differs from what the keyboard held: if the finished close were applied once more, "xyz" would
  // overwrite this text.
  edit.SetText(Str("typed later"));
  ClickAndTick(*edit.GetKeyButton());
  EXPECT_EQ(Utf8(edit.GetKeyboardEdit()->GetText()), "typed later") << "a handled close is not taken back again";
}

TEST_F(EditVariants, AMultiLineKeyboardWindowPutsItsFieldAboveTheKeys) {
  auto& edit = *new MEditMultiLine(m_Window.get(), Str("Notes"), Str("line"), 1);
  ClickAndTick(*edit.GetKeyButton());
  MKeyboardControl* keyboard = edit.GetKeyboard();
  ASSERT_NE(keyboard, nullptr);
  MEdit* inner = edit.GetKeyboardEdit();
  EXPECT_TRUE(inner->IsMultiLine());
  EXPECT_EQ(inner->m_LayoutRatio.y, 100);
  EXPECT_NE(keyboard->FindChild(Str("Tab")), nullptr);
  EXPECT_NE(keyboard->FindChild(Str("Enter")), nullptr);
  // The end of "line", so Enter appends the line break.
  inner->SetTextCursorPos(4);
  ClickAndTick(*dynamic_cast<MButton*>(keyboard->FindChild(Str("Enter"))));
  ClickAndTick(*dynamic_cast<MButton*>(keyboard->FindChild(Str("Close"))));
  // The tick inside ClickAndTick runs the button's handler; this one runs the close notification,
  // which copies the text back.
  Tick();
  EXPECT_EQ(Utf8(edit.GetText()), "line\n");
}

TEST_F(EditVariants, TheValueEntryDialogOffersTheKeysOfTheValuesFilter) {
  // Declared before the dialog, which works with this value's filter, and so destroyed after it.
  MValueInt value;
  MEditTextDialog dialog(*m_Window, Str("ValueByText"), Str("Enter new value"), Str("5"), 1, *value.GetCharFilter(), 0,
                         MEditTextDialog::kSingleLine, 0);
  auto* keyboard = dynamic_cast<MKeyboardControl*>(dialog.FindChild(Str("Keyboard")));
  ASSERT_NE(keyboard, nullptr);
  EXPECT_EQ(keyboard->GetTargetEdit(), &dialog.GetEdit());
  EXPECT_EQ(keyboard->FindChild(Str("Letters")), nullptr);
  EXPECT_NE(keyboard->FindChild(Str("Numbers")), nullptr);
  // The dialog opens with "5" selected; without that selection the key would add to the text and
  // leave two digits.
  ClickAndTick(*keyboard->FindKey('7'));
  EXPECT_EQ(Utf8(dialog.GetEdit().GetText()), "7") << "the key replaced the selected text";

  dialog.Show();
  // The edit needs the focus first, so that Tab has a place to move on from.
  dialog.GetEdit().SetFocus();
  SendKey(dialog.GetEdit(), E::kKeyDown, kKeyTab);
  const MControl* focused = dialog.GetFocusedControl();
  ASSERT_NE(focused, &dialog.GetEdit()) << "Tab moves the focus on";
  // Walks from the focused control up through its parents, so focus on a single key inside the
  // keyboard is caught as well as focus on the keyboard itself.
  for (const MControl* c = focused; c; c = c->GetParent()) EXPECT_NE(c, keyboard) << "the keyboard takes no focus";
}

}  // namespace
