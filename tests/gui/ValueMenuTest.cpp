// What value controls open: the value menu in its grid, pop-up list and sectioned forms,
// the default-value menu, text entry, the tempo tap and value cycling, on the headless
// window system with the modal driver standing in for the user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogFixture.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/dialogs/MEditTextDialog.h"
#include "gui/layout/MLayout.h"
#include "gui/lists/MMenu.h"
#include "gui/values/MControlValue.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MStatic.h"
#include "params/MValue.h"
#include "platform/corefoundation/AbsoluteTime.h"

namespace {

using Text = MStringT<60>;
using E = MSystemEventParams;

std::string Str(const Text& text) { return Utf8(text); }

// An integer value over a list of texts (an empty text shows nothing), with an optional
// column count for the grid, that records the intervals tapped into it.
struct ListValue : MValueInt {
  // The values are indices into the list, from 0 to its size minus 1, with 0 as the default. A
  // base class is initialised before the members, so entries.size() still sees the full list
  // although entries is moved from further down. An empty list would give a maximum of -1.
  explicit ListValue(std::vector<std::string> entries, int columns = 0)
      : MValueInt(MTypeStorage<int, int>(0), 0, static_cast<int>(entries.size()) - 1),
        texts(std::move(entries)),
        columnCount(columns) {}
  // The index is not checked, so callers have to keep it within the range given to the base class.
  MContent GetAvailableValueContent(int index) const override {
    return MContent(Text(texts[index].c_str()), MContent::kValueOptions);
  }
  // With 0 the tests get the pop-up list or the sections; with 4 they get a modal grid four
  // buttons wide.
  int GetOptimalColumnCount() const override { return columnCount; }
  // Records the seconds and leaves the selected index alone, so a test can tell a tap from a
  // choice.
  bool SetTime(double seconds) override {
    times.push_back(seconds);
    return true;
  }
  std::vector<std::string> texts;
  int columnCount;
  std::vector<double> times;
};

// A knob whose dialog and pop-up list are in reach.
struct OpenKnob : MKnob {
  using MKnob::MKnob;
  MEditTextDialog* Dialog() const { return m_TextEntryDialog; }
  // Stays null when the choice is offered in the modal grid, which is how the tests tell the two
  // forms apart.
  MMenu* Menu() const { return m_ValueMenu; }
};

// Counts the control's change notifications from the counter's construction on. A SetValue called
// directly on the value does not go through the control and is not counted, so a test may still
// prepare its values once the counter exists.
struct ChangeCounter : MEventTarget {
  explicit ChangeCounter(MControl& control) { control.m_OnChange.Add(this, &ChangeCounter::OnChange); }
  void OnChange(MOnNotifyParams&) { ++changes; }
  int changes = 0;
};

// The buttons of a window's layouts: one list of captions per layout of class L.
template <class L>
std::vector<std::vector<std::string>> Rows(MControl& window) {
  std::vector<std::vector<std::string>> rows;
  const MList<MLayout>& layouts = window.GetLayouts();
  for (int i = 0; i < layouts.GetCount(); ++i) {
    // Grid rows are MLayoutTop layouts and sections are MLayoutLeft ones, so the class L decides
    // which form is read from the window; layouts of other classes are passed over.
    if (!dynamic_cast<L*>(layouts[i])) continue;
    std::vector<std::string> row;
    for (int c = 0; c < layouts[i]->GetControlCount(); ++c) {
      MControl* control = layouts[i]->GetControl(c);
      // The brackets keep a heading apart from a button with the same text. A section without a
      // title shows up as "[]".
      if (auto* header = dynamic_cast<MStatic*>(control)) row.push_back("[" + Str(header->m_Content.GetText()) + "]");
      else if (auto* button = dynamic_cast<MButton*>(control)) row.push_back(Str(button->m_Content.GetText()));
    }
    // A layout holding neither headings nor buttons adds no row, so the row counts compared in the
    // tests stay those of the entries.
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

class ValueMenus : public DialogFixture {
 protected:
  // The name "Choice" matters, because RunModalMenu expects the window to be called "ChoiceMenu".
  // The tests keep their own pointer to the value and read the results from it.
  OpenKnob* NewKnob(ListValue* value) { return new OpenKnob(*m_Owner, Text("Choice"), value, 1); }
  // The value menu is expected to run modally: step inspects it and clicks the button named
  // by choose (nothing chosen for an empty name: the window is closed).
  void RunModalMenu(MControlValue& control, std::function<void(MControl&)> step, const char* choose) {
    // The step handed to the driver keeps its own copy of the name instead of the caller's
    // pointer.
    std::string name = choose;
    // The step has to be queued before ShowValueSetMenu is called: that call runs the window
    // modally, and nothing after it executes until the step has ended the run.
    m_Driver.Then([step, name](MControl& window) {
      EXPECT_EQ(Str(window.GetName()), "ChoiceMenu");
      step(window);
      // Buttons are looked up by name, which is the value's index as text: "7" is the entry of
      // index 7, whatever its caption or place in the window.
      if (name.empty()) window.EndModal(MModalValue::Cancel);
      else if (MButton* button = ModalDriver::Find<MButton>(window, name.c_str())) button->Click();
      else ADD_FAILURE() << "no entry " << name;
    });
    // Returns once the modal run is over, so callers can check the value and the change count
    // straight away.
    control.ShowValueSetMenu();
  }
};

// The indices run a=0, b=1, c=2, the empty text=3, d=4 up to j=10. Ten entries remain to be shown,
// which four columns split into rows of 4, 4 and 2. Skipping the empty entry closes the gap on
// screen but does not renumber what follows, so "7" is still "g" although it is the seventh
// button.
TEST_F(ValueMenus, TheGridHasRowsOfTheColumnCountWithoutEmptyEntriesAndSelectsByResult) {
  auto* value = new ListValue({"a", "b", "c", "", "d", "e", "f", "g", "h", "i", "j"}, 4);
  OpenKnob* knob = NewKnob(value);
  ChangeCounter counter(*knob);
  RunModalMenu(
      *knob,
      [](MControl& window) {
        EXPECT_EQ(Rows<MLayoutTop>(window), (std::vector<std::vector<std::string>>{
                                                {"a", "b", "c", "d"}, {"e", "f", "g", "h"}, {"i", "j"}}));
        EXPECT_EQ(ModalDriver::Find(window, "3"), nullptr) << "the empty entry is left out";
      },
      "7");
  // The modal result is the index plus 100, and the control has to take the 100 off again to get
  // 7.
  EXPECT_EQ(value->GetValue(), 7) << "the button of index 7 (result 107)";
  EXPECT_EQ(counter.changes, 1);
  EXPECT_EQ(knob->Menu(), nullptr) << "the grid is no kept pop-up list";

  // Closing the window with Cancel must neither alter the value nor notify.
  RunModalMenu(*knob, [](MControl&) {}, "");
  EXPECT_EQ(value->GetValue(), 7) << "closed without a choice";
  EXPECT_EQ(counter.changes, 1);

  knob->SetValueFlag(MControlValue::kValueMenu, false);
  knob->ShowValueSetMenu();  // would fail the test with a modal run that no step ends
  EXPECT_EQ(counter.changes, 1);
}

TEST_F(ValueMenus, ThePopUpListMarksTheCurrentEntryLeavesOutEmptyOnesAndSelectsLater) {
  auto* value = new ListValue({"Off", "", "Low", "High"});
  value->SetValue(2);
  OpenKnob* knob = NewKnob(value);
  ChangeCounter counter(*knob);
  // The pop-up list does not run modally: the call returns with the list still open, so no driver
  // step is queued here.
  knob->ShowValueSetMenu();
  MMenu* menu = knob->Menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->IsWindowVisible());
  ASSERT_EQ(menu->GetItemCount(), 3);
  std::vector<int64_t> ids;
  // Rows and identifiers part ways after the empty entry: row 0 is "Off" with 0, row 1 is "Low"
  // with 2 and row 2 is "High" with 3.
  for (int i = 0; i < 3; ++i) ids.push_back(menu->GetMenuItem(i).m_ID);
  EXPECT_EQ(ids, (std::vector<int64_t>{0, 2, 3})) << "identifiers are the value's indices";
  // Row 1 is "Low", the entry of index 2 that was set above, so it is the one shown bold and red.
  const MContentData* current = menu->GetMenuItem(1).m_Content.GetData();
  EXPECT_EQ(current->m_Font, MStdFont::Bold);
  EXPECT_EQ(current->m_TextColor, MStdColor::Red);
  EXPECT_NE(menu->GetMenuItem(0).m_Content.GetData()->m_TextColor, MStdColor::Red);

  // The argument 2 is a row, not an identifier: it picks "High", whose identifier 3 becomes the
  // new value.
  menu->SetSelectedOnly(2, false);
  menu->ExecuteSelected();
  EXPECT_EQ(value->GetValue(), 2) << "the choice arrives with the close event";
  // The choice is still queued at this point; without running the events the value would stay at
  // 2.
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(value->GetValue(), 3);
  EXPECT_EQ(counter.changes, 1);
}

TEST_F(ValueMenus, LongPopUpListsAskForAColumnPerThirtyTwoEntries) {
  // The division is an integer one: 33 entries ask for at least 1 column and 64 for at least 2. It
  // is a lower bound, so a list with more columns passes as well.
  for (int count : {33, 64}) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back("v" + std::to_string(i));
    OpenKnob* knob = NewKnob(new ListValue(texts));
    knob->ShowValueSetMenu();
    ASSERT_NE(knob->Menu(), nullptr);
    EXPECT_GE(knob->Menu()->m_ColumnCount, count / 32) << count;
    // The list is still open here, so the loop also runs the destruction of a control whose pop-up
    // list was never closed.
    delete knob;
  }
}

TEST_F(ValueMenus, OnlyGroupsOfFiveAmongTwentyEntriesOrGroupNamesGiveSections) {
  // All nineteen texts share the first word, so the group is large enough and only the total of
  // entries is one short of sections.
  std::vector<std::string> nineteen(19, "Reverb Hall");
  OpenKnob* knob = NewKnob(new ListValue(nineteen));
  knob->ShowValueSetMenu();
  EXPECT_NE(knob->Menu(), nullptr) << "nineteen entries: the pop-up list";

  // "Reverb" begins the five entries of indices 2 to 6, just enough for a section. "Plate" and
  // "Spring" come before them and belong to no group.
  std::vector<std::string> twenty = {"Plate",         "Spring",      "Reverb Hall", "Reverb Room",
                                     "Reverb Church", "Reverb ",     "Reverb Cave"};
  // Seven texts are there already, so this adds thirteen, x0 to x12, at the indices 7 to 19.
  for (int i = 0; twenty.size() < 20; ++i) twenty.push_back("x" + std::to_string(i));
  auto* value = new ListValue(twenty);
  value->SetValue(3);
  OpenKnob* sectioned = NewKnob(value);
  // The same twenty entries are shown first without and then with the flag, so the flag alone
  // accounts for the different form.
  sectioned->SetValueFlag(MControlValue::kSectionedMenu, false);
  sectioned->ShowValueSetMenu();
  EXPECT_NE(sectioned->Menu(), nullptr) << "without the sectioned flag: the pop-up list";

  sectioned->SetValueFlag(MControlValue::kSectionedMenu, true);
  ChangeCounter counter(*sectioned);
  RunModalMenu(
      *sectioned,
      [](MControl& window) {
        const auto rows = Rows<MLayoutLeft>(window);
        // A failed ASSERT leaves only this lambda. RunModalMenu then still clicks its button, so
        // the modal run ends in that case too.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"[]", "Plate", "Spring"}));
        // The shared word moves into the heading and is cut from the captions: "Reverb Hall"
        // becomes "Hall". Cutting it from "Reverb " would leave nothing to read.
        EXPECT_EQ(rows[1], (std::vector<std::string>{"[Reverb]", "Hall", "Room", "Church", "Reverb ", "Cave"}))
            << "a text that is only its key and a space keeps it";
        EXPECT_EQ(rows[2].front(), "[]");
        // Thirteen entries and the empty heading make 14.
        EXPECT_EQ(rows[2].size(), 14u);
        // Index 3 is "Reverb Room", the current value, which is marked red in this form as well.
        auto* current = ModalDriver::Find<MButton>(window, "3");
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->m_Content.GetData()->m_TextColor, MStdColor::Red);
      },
      "4");
  EXPECT_EQ(value->GetValue(), 4);
  EXPECT_EQ(counter.changes, 1);
}

// The text before " # " names the section and the text after it the item. Four entries are enough
// here, so the limit of twenty does not apply to named groups. Button names keep counting across
// sections: "1" is "Room", and "Tape" would be "2".
TEST_F(ValueMenus, GroupNamesBecomeSectionsOfTheirItems) {
  auto* value = new ListValue({"Reverbs # Hall", "Reverbs # Room", "Delays # Tape", "Plain"});
  OpenKnob* knob = NewKnob(value);
  RunModalMenu(
      *knob,
      [](MControl& window) {
        EXPECT_EQ(Rows<MLayoutLeft>(window), (std::vector<std::vector<std::string>>{
                                                   {"[Reverbs]", "Hall", "Room"}, {"[Delays]", "Tape"}, {"[]", "Plain"}}));
      },
      "1");
  EXPECT_EQ(value->GetValue(), 1);

  // Without the sectioned form the pop-up list shows every item by its name.
  knob->SetValueFlag(MControlValue::kSectionedMenu, false);
  knob->ShowValueSetMenu();
  ASSERT_NE(knob->Menu(), nullptr);
  std::vector<std::string> items;
  for (int i = 0; i < knob->Menu()->GetItemCount(); ++i) items.push_back(Str(knob->Menu()->GetMenuItem(i).m_Content.GetText()));
  EXPECT_EQ(items, (std::vector<std::string>{"Hall", "Room", "Tape", "Plain"}));
}

// ---- Default-value menu -------------------------------------------------------------------------

std::vector<std::pair<int64_t, std::string>> gRows;
int gChoice = -1;
// Stands in for running a menu: it copies the rows for the test to compare and returns gChoice as
// the identifier chosen, with -1 for a cancelled menu. A free function cannot reach the test's
// locals, hence the two globals.
int ChooseRow(MMenu& menu, MControl*) {
  // Without this the rows of an earlier run would stay in front of the new ones.
  gRows.clear();
  for (int i = 0; i < menu.GetItemCount(); ++i) gRows.push_back({menu.GetMenuItem(i).m_ID, Str(menu.GetMenuItem(i).m_Text)});
  return gChoice;
}

TEST_F(ValueMenus, TheDefaultMenuOffersHelpOnlyWithAHelpTextAndResetsBothValues) {
  // The hook is shared by every menu, so the previous one is put back at the end. The checks in
  // this test are EXPECTs, which do not return early; an ASSERT that failed would skip that last
  // step.
  MMenu::RunHook previous = MMenu::SetRunHook(&ChooseRow);
  auto* lower = new ListValue({"a", "b", "c"});
  auto* upper = new ListValue({"a", "b", "c"});
  auto* control = new MControlValue(*m_Owner, Text("Range"), lower, 1, upper, 1);
  ChangeCounter counter(*control);
  // Both values are moved off their default of 0, so that the reset further down can be seen.
  lower->SetValue(1);
  upper->SetValue(2);

  gChoice = -1;
  EXPECT_FALSE(control->DefaultMenu()) << "cancelled";
  EXPECT_EQ(gRows, (std::vector<std::pair<int64_t, std::string>>{{1, "Default value"}}));
  EXPECT_EQ(counter.changes, 0);

  control->SetHelpMessage(Text("The range."));
  gChoice = 1;
  EXPECT_TRUE(control->DefaultMenu());
  EXPECT_EQ(gRows, (std::vector<std::pair<int64_t, std::string>>{{1, "Default value"}, {2, "Help"}}));
  EXPECT_EQ(lower->GetValue(), 0);
  EXPECT_EQ(upper->GetValue(), 0);
  // Two values were reset, yet the control notifies once.
  EXPECT_EQ(counter.changes, 1);
  MMenu::SetRunHook(previous);
}

// ---- Text entry ---------------------------------------------------------------------------------

TEST_F(ValueMenus, TextEntryIsTitledByTheValuesNameAndAnUnreadableTextStillNotifies) {
  auto* value = new MValueDouble(MTypeStorage<double, double>(0.25), 0.0, 1.0);
  auto* knob = new OpenKnob(*m_Owner, Text("Cutoff"), value, 1);
  ChangeCounter counter(*knob);
  // The argument picks the value to edit: 0 is the control's value, 1 its max value. The dialog is
  // open when the call returns, and the test ends it by hand.
  knob->ShowEditText(0);
  ASSERT_NE(knob->Dialog(), nullptr);
  // Nothing labels the control yet, so the caption comes without a name.
  EXPECT_EQ(Str(knob->Dialog()->GetCaptionText()), "Enter new value");
  knob->Dialog()->EndModal(MModalValue::Cancel);

  knob->SetLabelContent(MContent(Text("Cutoff"), MContent::kValueOptions));
  knob->ShowEditText(0);
  MEditTextDialog* dialog = knob->Dialog();
  EXPECT_EQ(Str(dialog->GetCaptionText()), "Enter new value : Cutoff");
  EXPECT_EQ(Str(dialog->GetID()), "ValueByText");
  // The field starts with the value's current text, ready to be changed.
  EXPECT_EQ(Str(dialog->GetEdit().GetText()), Str(value->GetText()));
  dialog->GetEdit().SetText(Text("abc"));
  dialog->EndModal(MModalValue::Ok);
  // The count of 1 also shows that the dialog cancelled earlier did not notify.
  EXPECT_EQ(counter.changes, 1) << "an unreadable text notifies all the same";
  EXPECT_DOUBLE_EQ(value->GetValue(), 0.0) << "what the value reads of it";

  knob->ShowEditText(0);
  knob->Dialog()->GetEdit().SetText(Text("0.5"));
  knob->Dialog()->EndModal(MModalValue::Ok);
  EXPECT_DOUBLE_EQ(value->GetValue(), 0.5);
  EXPECT_EQ(counter.changes, 2);

  // The label made for the control names it before the knob's caption.
  m_Owner->CreateLabelForControl<MLabel>(MContent(Text("Brightness"), MContent::kValueOptions), *knob);
  knob->ShowEditText(0);
  EXPECT_EQ(Str(knob->Dialog()->GetCaptionText()), "Enter new value : Brightness");
  knob->Dialog()->EndModal(MModalValue::Cancel);
}

TEST_F(ValueMenus, TheMaxValuesTextEntryHasItsOwnCaptionAndTarget) {
  struct Range : MControlValue {
    using MControlValue::MControlValue;
    MEditTextDialog* Dialog() const { return m_TextEntryDialog; }
  };
  auto* lower = new MValueDouble(MTypeStorage<double, double>(0.25), 0.0, 1.0);
  auto* upper = new MValueDouble(MTypeStorage<double, double>(0.75), 0.0, 1.0);
  auto* control = new Range(*m_Owner, Text("Range"), lower, 1, upper, 1);
  control->ShowEditText(1);
  ASSERT_NE(control->Dialog(), nullptr);
  EXPECT_EQ(Str(control->Dialog()->GetCaptionText()), "Enter new maximum value");
  control->Dialog()->GetEdit().SetText(Text("0.875"));
  control->Dialog()->EndModal(MModalValue::Ok);
  EXPECT_DOUBLE_EQ(upper->GetValue(), 0.875);
  // Entering a maximum must leave the lower value as it was.
  EXPECT_DOUBLE_EQ(lower->GetValue(), 0.25);

  // Built with one value only, so there is no second one for ShowEditText(1) to edit.
  auto* single = new Range(*m_Owner, Text("Single"), new MValueDouble(MTypeStorage<double, double>(0.5), 0.0, 1.0), 1);
  single->ShowEditText(1);
  EXPECT_EQ(single->Dialog(), nullptr) << "no max value, nothing to enter";
}

// ---- Tempo tap and cycling ----------------------------------------------------------------------

double gNow = 1000.0;
// Time stands still until a test adds to gNow. It is not reset between tests, so they rely on
// differences only. The clock starts away from 0, since a TempoTapLast of 0 means that no tap is
// under way.
CFAbsoluteTime VirtualNow() { return gNow; }

class TempoTap : public ValueMenus {
 protected:
  void SetUp() override {
    ValueMenus::SetUp();
    PlatformSetAbsoluteTimeSource(&VirtualNow);
    // The start of a tap is static and shared by all controls, so one left behind by another test
    // could be completed here.
    MControlValue::TempoTapLast = 0;
  }
  void TearDown() override {
    PlatformSetAbsoluteTimeSource(nullptr);
    MControlValue::TempoTapLast = 0;
    ValueMenus::TearDown();
  }
  // The point lies two units inside the control's top left corner, so that the event falls on the
  // control. The position is read at the time of the call.
  static E Alt(int32_t kind, MControl& control) {
    E event;
    event.m_Kind = kind;
    event.m_KeyState = E::kOptionKey;
    event.m_X = control.m_TotalPosition.x + 2;
    event.m_Y = control.m_TotalPosition.y + 2;
    return event;
  }
};

TEST_F(TempoTap, AnAltClickAppliesTheTimeBetweenPressAndRelease) {
  auto* value = new ListValue({"a", "b"});
  OpenKnob* knob = NewKnob(value);
  ChangeCounter counter(*knob);
  knob->PerformEvent(Alt(E::kButtonPress, *knob), 0);
  EXPECT_FALSE(knob->IsDragging()) << "an Alt press taps instead of dragging";
  gNow += 0.5;
  knob->PerformEvent(Alt(E::kButtonRelease, *knob), 0);
  // Exact comparison works because 1000, 0.5 and their sum have exact binary forms; an interval
  // such as 0.1 would need a tolerance.
  EXPECT_EQ(value->times, std::vector<double>{0.5});
  EXPECT_EQ(counter.changes, 1);
  EXPECT_EQ(MControlValue::TempoTapLast.load(), 0) << "the tap is used up";

  knob->PerformEvent(Alt(E::kButtonPress, *knob), 0);
  // Clearing the start between press and release gives a release for which no tap is under way.
  MControlValue::TempoTapLast = 0;
  knob->PerformEvent(Alt(E::kButtonRelease, *knob), 0);
  EXPECT_EQ(value->times.size(), 1u) << "a release without a started tap does nothing";
  EXPECT_EQ(counter.changes, 1);
}

TEST_F(TempoTap, ATapStartedOnOneControlCompletesOnAnother) {
  auto* first = new ListValue({"a", "b"});
  auto* lower = new ListValue({"a", "b"});
  auto* upper = new ListValue({"a", "b"});
  OpenKnob* knob = NewKnob(first);
  auto* range = new MControlValue(*m_Owner, Text("Range"), lower, 1, upper, 1);
  knob->PerformEvent(Alt(E::kButtonPress, *knob), 0);
  gNow += 0.25;
  // The start comes from the knob's press, but the interval goes to the control that completes the
  // tap; the knob's own value gets nothing.
  range->ProcessTempoTap(0, 0);
  EXPECT_EQ(lower->times, std::vector<double>{0.25});
  EXPECT_TRUE(first->times.empty());

  // The right button taps a knob's max value; without one it only consumes the press.
  struct Interval : MControlValueVerticalDragging {
    // The base constructor is given the lower value only, so the max value is put in afterwards,
    // along with the flag marking it as the control's own.
    Interval(MControl& parent, MValue* lower, MValue* upper)
        : MControlValueVerticalDragging(parent, Text("Interval"), lower, 1) {
      m_MaxValue = upper;
      SetValueFlag(kOwnsMaxValue, true);
    }
  };
  auto* upperOfKnob = new ListValue({"a", "b"});
  auto* interval = new Interval(*m_Owner, new ListValue({"a", "b"}), upperOfKnob);
  EXPECT_EQ(interval->Event(Alt(E::kRightButtonDown, *interval)), 1);
  gNow += 2.0;
  EXPECT_EQ(interval->Event(Alt(E::kRightButtonUp, *interval)), 1);
  EXPECT_EQ(upperOfKnob->times, std::vector<double>{2.0});
  // The result is still 1, so the press counts as handled although no tap begins.
  EXPECT_EQ(knob->Event(Alt(E::kRightButtonDown, *knob)), 1);
  EXPECT_EQ(MControlValue::TempoTapLast.load(), 0) << "no max value: no tap";
}

TEST_F(ValueMenus, CyclingWrapsAroundTheAvailableValues) {
  auto* value = new ListValue({"a", "b", "c", "d", "e"});
  OpenKnob* knob = NewKnob(value);
  ChangeCounter counter(*knob);
  // From 0 a step of -1 goes to the last index, 4, and the next step of 1 leads from 4 back to 0.
  knob->CycleValue(-1);
  EXPECT_EQ(value->GetValue(), 4);
  knob->CycleValue(1);
  EXPECT_EQ(value->GetValue(), 0);
  knob->CycleValue(1);
  EXPECT_EQ(value->GetValue(), 1);
  EXPECT_EQ(counter.changes, 3);

  // With listing switched off, CycleValue must leave the value alone and not notify either.
  value->m_AvailableValues = false;
  knob->CycleValue(1);
  EXPECT_EQ(value->GetValue(), 1) << "a value that is not listable does not cycle";
  EXPECT_EQ(counter.changes, 3);
}

}  // namespace
