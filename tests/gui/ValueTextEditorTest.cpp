// The pages values add to their text dialog (frequency piano, time page with tempo sync and
// tap tempo, MIDI-note piano), the edit field they write into, the multi-line static and
// the directory field's selected path.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gui/dialogs/MEditTextDialog.h"
#include "gui/values/MSelector.h"
#include "gui/values/MValueTextEditors.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MDirectoryEdit.h"
#include "gui/widgets/MPiano.h"
#include "gui/widgets/MStaticMultiLine.h"
#include "io/MBuffer.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "params/MTempoSyncFromShortest.h"
#include "params/MValueFrequency.h"
#include "params/MValueList.h"
#include "params/MValueMIDINote.h"
#include "params/MValueScale.h"
#include "params/MValueTimeMS.h"
#include "platform/corefoundation/AbsoluteTime.h"
#include "plugin/MMIDIState.h"

namespace {

// Turns a std::string into the library's string, the reverse of the helper of this name in the
// menu tests. The constructor takes a char* without const, hence the cast.
MStringT<60> Str(const std::string& text) { return MStringT<60>(const_cast<char*>(text.c_str())); }

// The length comes from the buffer's size, so the result does not depend on a terminating zero.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// The pages the dialog's client control holds.
int PageCount(MEditTextDialog& dialog) {
  int pages = 0;
  MControl& client = dialog.GetClientControl();
  // The frequency, time and MIDI-note pages share this identifier, so the count tells how many
  // pages there are but not of which kind; FindPage tells the kind. The comparison adds 1 or 0.
  for (int i = 0; i < client.GetChildCount(); ++i) pages += Text(client.GetChild(i)->GetID()) == "NoteToFrequency";
  return pages;
}

template <class Page>
Page* FindPage(MEditTextDialog& dialog) {
  // Looks at direct children only and returns the first one of the class, or null if there is
  // none.
  MControl& client = dialog.GetClientControl();
  for (int i = 0; i < client.GetChildCount(); ++i)
    if (auto* page = dynamic_cast<Page*>(client.GetChild(i))) return page;
  return nullptr;
}

// Gives null for a child of another class as well, so a test that dereferences the result relies
// on the button being there.
MButton* FindButton(MControl& root, const char* id) { return dynamic_cast<MButton*>(root.FindChild(Str(id))); }

// A click of the user, with the queued click handlers run.
void ClickAndRun(MButton& button) {
  // Click only queues the handlers; without running the events the edit field would still hold its
  // old text.
  button.Click();
  MEventProcessor::Global.ExecuteEvents();
}

// A key picked on the piano, with its queued change notification delivered.
void Pick(MPiano& piano, int key) {
  // The page writes to the edit field when the notification arrives, not while the key is being
  // picked.
  piano.PickKey(key);
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace

TEST(EditField, SetTextOfTheSameTextDoesNothing) {
  MEdit edit(nullptr, Str("Edit"));
  EXPECT_FALSE(edit.IsChanged());
  edit.SetText(Str("440"));
  EXPECT_TRUE(edit.IsChanged());
  edit.ClearChanged();
  // The flag is cleared and the repaints are noted first, so whatever shows up afterwards comes
  // from the second SetText alone.
  const int repaints = edit.GetInvalidateCount();
  edit.SetText(Str("440"));
  EXPECT_EQ(edit.GetInvalidateCount(), repaints);
  EXPECT_FALSE(edit.IsChanged());
  edit.SetText(Str("440 HZ"));
  edit.SetText(Str("440 Hz"));  // letter case counts
  EXPECT_EQ(Text(edit.GetText()), "440 Hz");
  // Two repaints: one for "440 HZ" replacing "440", and one for "440 Hz", which differs from it in
  // a single letter's case.
  EXPECT_EQ(edit.GetInvalidateCount(), repaints + 2);
  EXPECT_TRUE(edit.IsChanged());
}

TEST(ValueTextEditors, ValuesAddTheirPageByRange) {
  using Storage = MTypeStorage<double, double>;
  struct Case {
    const char* what;
    std::unique_ptr<MValue> value;
    bool frequencyPiano;
    bool timePage;
    bool notePiano;
  };
  // The piano appears when the range reaches into the span between 20 Hz and 20 kHz. Touching an
  // end from outside is not enough: 10-20 Hz and 20-30 kHz get no page, while 20-21 Hz does.
  Case cases[] = {
      {"linear 10-20 Hz", std::make_unique<MValueFrequencyLinear>(Storage(15.0), 10.0, 20.0), false, false, false},
      {"linear 20-21 Hz", std::make_unique<MValueFrequencyLinear>(Storage(20.0), 20.0, 21.0), true, false, false},
      {"linear from 20 kHz", std::make_unique<MValueFrequencyLinear>(Storage(2e4), 20000.0, 30000.0), false, false, false},
      {"log knob 20-20k", std::make_unique<MValueScaleLogT<MValueFrequencyLinear>>(Storage(440.0), 20.0, 20000.0), true,
       false, false},
      // The logarithmic value is tested in hertz: 10-25 Hz reaches above 20 Hz...
      {"log 10^1-10^1.4", std::make_unique<MValueFrequencyLog>(Storage(1.2), 1.0, 1.4), true, false, false},
      // ... 10-19.95 Hz does not, nor does 25 kHz upwards.
      {"log 10^1-10^1.3", std::make_unique<MValueFrequencyLog>(Storage(1.2), 1.0, 1.3), false, false, false},
      {"log 10^4.4-10^5", std::make_unique<MValueFrequencyLog>(Storage(4.5), 4.4, 5.0), false, false, false},
      {"time", std::make_unique<MValueTimeMS>(Storage(0.1), 0.0, 1.0), false, true, false},
      {"time squared", std::make_unique<MValueScalePowerT<MValueTimeMS, 2>>(Storage(0.1), 0.0, 1.0), false, true, false},
      {"midi note", std::make_unique<MValueMIDINoteMinOff>(MTypeStorage<int, int>(60), -1, 127), false, false, true},
      {"percent", std::make_unique<MValueDouble>(Storage(0.5), 0.0, 1.0), false, false, false},
  };
  for (Case& c : cases) {
    MEditTextDialog dialog(nullptr, c.value->GetText());
    // The value adds its page to the dialog itself. Each pass has a fresh dialog, so pages of
    // different cases cannot mix.
    c.value->CustomizeTextEditor(dialog);
    EXPECT_EQ(FindPage<MValueFrequencyTextEditorPiano>(dialog) != nullptr, c.frequencyPiano) << c.what;
    EXPECT_EQ(FindPage<MValueTimeMSTextEditor>(dialog) != nullptr, c.timePage) << c.what;
    EXPECT_EQ(FindPage<MValueMIDINoteTextEditorPiano>(dialog) != nullptr, c.notePiano) << c.what;
    // The || binds tighter than the ?:, so this expects one page if any of the three flags is set
    // and otherwise none.
    EXPECT_EQ(PageCount(dialog), c.frequencyPiano || c.timePage || c.notePiano ? 1 : 0) << c.what;
    MControl& client = dialog.GetClientControl();
    for (int i = 0; i < client.GetChildCount(); ++i) {
      MControl* page = client.GetChild(i);
      if (Text(page->GetID()) == "NoteToFrequency") {
        EXPECT_EQ(page->m_ControlType, MControlType::Empty) << c.what;
      }
    }
  }
}

TEST(ValueTextEditors, FrequencyPianoPagePassesRangeAndBuildsItsRow) {
  MValueFrequencyLinear value(MTypeStorage<double, double>(1000.0), 20.0, 20000.0);
  MEditTextDialog dialog(nullptr, value.GetText());
  value.CustomizeTextEditor(dialog);
  auto* page = FindPage<MValueFrequencyTextEditorPiano>(dialog);
  ASSERT_NE(page, nullptr);
  EXPECT_DOUBLE_EQ(page->GetMinimum(), 20.0);
  EXPECT_DOUBLE_EQ(page->GetMaximum(), 20000.0);
  EXPECT_EQ(page->GetPiano()->GetScrollMode(), MPianoScrollMode::Zoomable);
  EXPECT_TRUE(page->GetPiano()->HasOption(MPiano::kCentreSelection));
  EXPECT_EQ(page->GetClientLayout(), page->GetPiano());
  // The key is 69 + 12 * log2(1000 / 440) = 83.2, rounded to 83.
  EXPECT_EQ(page->GetPiano()->GetSelected(), 83);  // "1000 Hz"
  // The tuning row: its label, the value button, the octave buttons.
  MControl& client = dialog.GetClientControl();
  ASSERT_NE(client.FindChild(Str("TuningValue")), nullptr);
  // The tuning value is expected to have a label attached to it.
  EXPECT_NE(client.FindChild(Str("TuningValue"))->m_LabelControl, nullptr);
  EXPECT_NE(FindButton(client, "OctaveDown"), nullptr);
  EXPECT_NE(FindButton(client, "OctaveUp"), nullptr);
}

class FrequencyPiano : public ::testing::Test {
 protected:
  void Make(const char* text) {
    // The pointer is cleared before the old dialog is replaced, so it does not refer to a page of
    // a dialog that is gone.
    m_Page = nullptr;
    m_Dialog = std::make_unique<MEditTextDialog>(nullptr, Str(text));
    // The page is built directly, without a value, so the range of 20 to 20000 Hz is fixed for
    // these tests.
    m_Page = new MValueFrequencyTextEditorPiano(*m_Dialog, 20.0, 20000.0);
  }
  std::string Edit() const { return Text(m_Dialog->GetEdit().GetText()); }

  std::unique_ptr<MEditTextDialog> m_Dialog;
  MValueFrequencyTextEditorPiano* m_Page = nullptr;
};

TEST_F(FrequencyPiano, TheTextSelectsTheNearestKey) {
  // The number may have a decimal comma and a kHz unit in any letter case, so "2,5 KHZ" is 2500.
  // 30000 is cut to the maximum of 20000, whose key of about 135 is cut to 127. Unreadable, empty
  // and negative texts give 0.00001 and not the minimum of 20, and end at key 0.
  struct Case {
    const char* text;
    double frequency;
    int key;
  } cases[] = {
      {"440", 440, 69},       {"2,5 KHZ", 2500, 99},  {"1 kHz", 1000, 83},     {"1 KHz", 1000, 83},
      {"30000", 20000, 127},  {"abc", 0.00001, 0},    {"", 0.00001, 0},        {"-50", 0.00001, 0},
      {"261.6256", 261.6256, 60},
  };
  for (const Case& c : cases) {
    Make(c.text);
    // The tolerance is far below 0.00001, so that small substitute is told apart from a plain 0.
    EXPECT_NEAR(m_Page->GetFrequency(), c.frequency, 1e-9) << c.text;
    EXPECT_EQ(m_Page->GetPiano()->GetSelected(), c.key) << c.text;
  }
}

TEST_F(FrequencyPiano, KeysAndOctaveButtonsWriteFourDecimals) {
  Make("440");
  // Key 60 lies nine semitones below 69: 440 * 2^(-9/12) = 261.6256.
  Pick(*m_Page->GetPiano(), 60);
  EXPECT_EQ(Edit(), "261.6256");
  Pick(*m_Page->GetPiano(), 69);
  EXPECT_EQ(Edit(), "440.0000");

  ClickAndRun(*FindButton(m_Dialog->GetClientControl(), "OctaveUp"));
  // The octave buttons double or halve the frequency in the field and do not move the piano's
  // selection, so the two may disagree afterwards.
  EXPECT_EQ(Edit(), "880.0000");
  EXPECT_EQ(m_Page->GetPiano()->GetSelected(), 69);  // the key stays
  // The field is set back by hand, since the button works on its current text: halving gives 220
  // rather than 440.
  m_Dialog->GetEdit().SetText(Str("440"));
  ClickAndRun(*FindButton(m_Dialog->GetClientControl(), "OctaveDown"));
  EXPECT_EQ(Edit(), "220.0000");
  EXPECT_EQ(m_Page->GetPiano()->GetSelected(), 69);
  // Octaves work on the limited frequency.
  m_Dialog->GetEdit().SetText(Str("30 kHz"));
  ClickAndRun(*FindButton(m_Dialog->GetClientControl(), "OctaveUp"));
  // 30 kHz is first limited to 20 kHz and then doubled. The result is not limited again, so it may
  // lie above the maximum.
  EXPECT_EQ(Edit(), "40000.0000");
}

TEST_F(FrequencyPiano, ANewTuningWaitsForTheNextKey) {
  Make("440");
  // Changes the reference pitch of key 69 from 440 to 432 Hz.
  ASSERT_TRUE(m_Page->GetTuningValue()->SetText_(Str("432")));
  EXPECT_DOUBLE_EQ(m_Page->GetTuning(), 432.0);
  EXPECT_EQ(Edit(), "440");
  // The key of the text is selected already: picking it again announces nothing.
  Pick(*m_Page->GetPiano(), 69);
  EXPECT_EQ(Edit(), "440");
  Pick(*m_Page->GetPiano(), 81);
  // Key 81 is an octave above 69, so it gives 2 * 432 = 864.
  EXPECT_EQ(Edit(), "864.0000");
  Pick(*m_Page->GetPiano(), 69);
  EXPECT_EQ(Edit(), "432.0000");
  // The tuning keeps to 400..480 Hz.
  m_Page->GetTuningValue()->SetText_(Str("1000"));
  EXPECT_DOUBLE_EQ(m_Page->GetTuning(), 480.0);
}

TEST_F(FrequencyPiano, LoadingStateSelectsTheKeyOfTheText) {
  Make("440");
  // Moves the piano away from the text's key first; otherwise the selection could be right without
  // LoadState doing anything.
  m_Page->GetPiano()->SetSelected(MTypeStorage<int, int>(10), 0);
  m_Dialog->GetEdit().SetText(Str("880"));
  MXmlItem item;
  m_Page->LoadState(item);
  // The item is empty, so the key can only come from the text: 880 Hz is one octave above 440, and
  // 69 + 12 = 81.
  EXPECT_EQ(m_Page->GetPiano()->GetSelected(), 81);
}

class TimePage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tempo is shared by the whole program, so it is saved here and put back in TearDown. At
    // 120 beats per minute a quarter note lasts 500 ms.
    m_SavedTempo = MMIDIState::GlobalTempo.load();
    MMIDIState::GlobalTempo.store(120.0);
    // A text the page would never write itself, so any write to the field shows.
    m_Dialog = std::make_unique<MEditTextDialog>(nullptr, Str("untouched"));
    m_Page = new MValueTimeMSTextEditor(*m_Dialog);
  }
  void TearDown() override {
    MMIDIState::GlobalTempo.store(m_SavedTempo);
    // Done here for each test of the fixture, so a clock set by the tap test is removed even if
    // that test stops early.
    PlatformSetAbsoluteTimeSource(nullptr);
  }
  std::string Edit() const { return Text(m_Dialog->GetEdit().GetText()); }

  double m_SavedTempo = 120;
  std::unique_ptr<MEditTextDialog> m_Dialog;
  MValueTimeMSTextEditor* m_Page = nullptr;
};

TEST_F(TimePage, TheSyncListRunsFromShortestToLongest) {
  MValueStaticStringList& sync = m_Page->GetSyncValue();
  // Thirteen lengths from 1/128 to 32, each as triplet, plain and dotted in that order, make 39.
  // An index is three times the length's place plus 0, 1 or 2: 1/4 is at place 5, so its plain
  // form is 5 * 3 + 1 = 16.
  EXPECT_EQ(sync.m_Count, 39);
  EXPECT_EQ(Text(sync.GetName(0)), "1/128 T");
  EXPECT_EQ(Text(sync.GetName(1)), "1/128");
  EXPECT_EQ(Text(sync.GetName(2)), "1/128 D");
  EXPECT_EQ(Text(sync.GetName(16)), "1/4");
  EXPECT_EQ(Text(sync.GetName(38)), "32 D");
  EXPECT_EQ(sync.m_Default, 16);
  EXPECT_EQ(sync.GetIndex(), 16);
  EXPECT_EQ(m_Page->GetSelector()->GetSelected(), 16);
  // Three columns put the triplet, plain and dotted forms of one length side by side.
  EXPECT_EQ(m_Page->GetSelector()->m_Columns, 3);
  EXPECT_EQ(m_Page->GetSelector()->GetItemCount(), 39);
  EXPECT_NE(m_Page->GetSelector()->m_LabelControl, nullptr);
  // One more than the page's list, because this table starts with "Off", which the page leaves
  // out.
  EXPECT_EQ(MTempoSyncFromShortest::Count, 40);
  EXPECT_EQ(Text(MStringT<60>(MTempoSyncFromShortest::Names[0])), "Off");
  // The values are the number of notes per whole note: 128 stands for 1/128, and 0.03125 for a
  // length of 32 whole notes.
  EXPECT_DOUBLE_EQ(MTempoSyncFromShortest::Values[0], 128);
  EXPECT_DOUBLE_EQ(MTempoSyncFromShortest::Values[12], 0.03125);
  // The tap button keeps its width and takes no spare room.
  MButton* tap = m_Page->GetTapButton();
  EXPECT_EQ(tap->m_LayoutRatio.x, 0);
  EXPECT_EQ(tap->m_MinimalClientSize.x, 150);
  EXPECT_EQ(tap->m_ControlFont, MStdFont::Large1);
}

TEST_F(TimePage, ASyncLengthWritesItsMillisecondsAtTheGlobalTempo) {
  // At 120 a quarter is 500 ms. Index 14 is the dotted eighth, 250 * 1.5 = 375; 15 is the quarter
  // triplet, 500 * 2 / 3 = 333.3333; 38 is 32 whole notes dotted, 32 * 2000 * 1.5 = 96000; and 0
  // is the 1/128 triplet, 15.625 * 2 / 3 = 10.4167.
  struct Case {
    int index;
    const char* text;
  } cases[] = {
      {16, "500.0000"}, {14, "375.0000"}, {15, "333.3333"}, {38, "96000.0000"}, {0, "10.4167"}, {17, "750.0000"},
  };
  for (const Case& c : cases) {
    // Here the field is written during the call, so no events need to be run.
    m_Page->GetSelector()->PickItem(c.index);
    EXPECT_EQ(Edit(), c.text) << c.index;
    EXPECT_EQ(m_Page->GetSyncValue().GetIndex(), c.index);
  }
}

TEST_F(TimePage, NoSelectionOrNoTempoWritesNothing) {
  m_Page->GetSelector()->PickItem(-1);
  EXPECT_EQ(Edit(), "untouched");
  // A tempo of exactly 0 would divide by zero.
  for (double tempo : {0.0, -0.0, -120.0, std::nan("")}) {
    MMIDIState::GlobalTempo.store(tempo);
    m_Page->GetSelector()->PickItem(16);
    // Negative and NaN tempos count as no tempo too, so neither a negative length nor "nan"
    // reaches the field.
    EXPECT_EQ(Edit(), "untouched") << tempo;
  }
  EXPECT_EQ(MValueTimeMSTextEditor::SyncMilliseconds(16, 0.0), 0.0);
  // The tempo is read at each pick, so the page built at 120 now gives 1000 ms for a quarter. Item
  // 16 was picked before as well, and picking it again still writes.
  MMIDIState::GlobalTempo.store(60.0);
  m_Page->GetSelector()->PickItem(16);
  EXPECT_EQ(Edit(), "1000.0000");
}

namespace {
// The clock source is a lambda without captures, so the time it returns has to be a global.
double g_TapSeconds = 0;
}

TEST_F(TimePage, TapsWriteTheMeanIntervalOfTheirSeries) {
  PlatformSetAbsoluteTimeSource([] { return g_TapSeconds; });
  struct Tap {
    double ms;
    const char* text;  // after the tap
  };
  // The result is the time since the series began divided by its intervals: taps at 0, 400, 1000
  // and 1300 give 1300 / 3 = 433 ms. A pause of 2500 ms starts a new series and leaves the text
  // alone until the next tap. A tap 5 ms after the last one adds no interval but moves its end, so
  // the text becomes 505 ms and not half of that.
  struct Series {
    const char* what;
    std::vector<Tap> taps;
  } series[] = {
      {"steady", {{0, "untouched"}, {500, "500 ms"}, {1000, "500 ms"}, {3500, "500 ms"}, {4300, "800 ms"}}},
      {"close tap", {{0, "untouched"}, {500, "500 ms"}, {505, "505 ms"}}},
      {"uneven", {{0, "untouched"}, {400, "400 ms"}, {1000, "500 ms"}, {1300, "433 ms"}}},
      {"just within", {{0, "untouched"}, {2000, "2000 ms"}, {4001, "2000 ms"}}},
  };
  for (const Series& s : series) {
    MEditTextDialog dialog(nullptr, Str("untouched"));
    // Each series gets a new page, so no taps carry over from the one before.
    auto* page = new MValueTimeMSTextEditor(dialog);
    for (const Tap& tap : s.taps) {
      // The clock starts at 1000 seconds, so the first tap does not fall on time 0.
      g_TapSeconds = 1000.0 + tap.ms / 1000.0;
      ClickAndRun(*page->GetTapButton());
      EXPECT_EQ(Text(dialog.GetEdit().GetText()), tap.text) << s.what << " at " << tap.ms;
    }
  }
}

TEST(ValueTextEditors, MIDINotePianoWritesNumberAndName) {
  MValueMIDINoteMinOff value(MTypeStorage<int, int>(60), -1, 127);
  EXPECT_EQ(Text(value.GetText()), "60 (C4)");
  value.SetText_(Str("-1"));
  EXPECT_EQ(Text(value.GetText()), "Off");
  // The range from -1 to 127 has 129 values, so the indices run from 0 to 128, and "Off" is listed
  // last although it is the lowest value.
  EXPECT_EQ(Text(value.GetAvailableValueContent(128).GetData()->m_Text), "Off");
  // The dialog's text says 72 while the value itself is at -1, so the key checked below can only
  // come from the text.
  MEditTextDialog dialog(nullptr, Str("72 (C5)"));
  value.CustomizeTextEditor(dialog);
  auto* page = FindPage<MValueMIDINoteTextEditorPiano>(dialog);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetPiano()->GetSelected(), 72);
  Pick(*page->GetPiano(), 69);
  EXPECT_EQ(Text(dialog.GetEdit().GetText()), "69 (A4)");
}

TEST(ValueTextEditors, MIDINotePianoSelectsTheLeadingNumberOfTheText) {
  // Only digits at the very start count: "1e3" is 1, and a leading space or plus sign already
  // gives 0. Larger numbers end at 127 and negative ones at 0. 4294967360 is 2^32 + 64, so
  // arithmetic that wrapped at 32 bits would wrongly give 64.
  struct Case {
    const char* text;
    int key;
  } cases[] = {
      {"64abc", 64}, {"1e3", 1},   {"61 (C#4)", 61}, {"0064", 64}, {"127", 127}, {"128", 127}, {"200", 127},
      {"-5", 0},     {"-", 0},     {"-0", 0},        {"abc", 0},   {"", 0},      {" 64", 0},   {"+64", 0},
      // Far more digits than an int holds.
      {"99999999999999999999999999", 127}, {"-99999999999999999999999999", 0}, {"4294967360", 127},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MValueMIDINoteTextEditorPiano::KeyOfText(Str(c.text)), c.key) << c.text;
    // The dialog opens with 30 and its field is changed before the page exists, so the page has to
    // read the field's current text.
    MEditTextDialog dialog(nullptr, Str("30"));
    dialog.GetEdit().SetText(Str(c.text));
    auto* page = new MValueMIDINoteTextEditorPiano(dialog);
    EXPECT_EQ(page->GetPiano()->GetSelected(), c.key) << c.text;
  }
}

TEST(ValueTextEditors, MIDINotePianoRestoredSelectsTheKeyOfItsTextAndTakesNoTab) {
  MEditTextDialog dialog(nullptr, Str("60 (C4)"));
  auto* page = new MValueMIDINoteTextEditorPiano(dialog);
  EXPECT_FALSE(page->HasControlFlag(MControlFlag::kTabStop));
  EXPECT_TRUE(page->HasControlFlag(MControlFlag::kUseParentHelp));
  EXPECT_TRUE(page->GetPiano()->HasOption(MPiano::kCentreSelection));
  // Both flags are set so that the piano's own selection can be part of the saved state; otherwise
  // there would be no stored key for the text to win against.
  page->SetControlFlag(MControlFlag::kSaveSubControlState, true);
  page->GetPiano()->SetControlFlag(MControlFlag::kEnableSaveState, true);
  MXmlItem state(Str("NoteToFrequency"));
  page->SaveState(state);

  // The piano moved on since, and the field now holds another note.
  Pick(*page->GetPiano(), 10);
  // This comes after the pick, which wrote its own note into the field. Three keys now compete: 60
  // from the saved state, 10 on the piano and 64 in the text; the text has to win.
  dialog.GetEdit().SetText(Str("64abc"));
  page->LoadState(state);
  EXPECT_EQ(page->GetPiano()->GetSelected(), 64);
  EXPECT_EQ(Text(dialog.GetEdit().GetText()), "64abc") << "restoring writes nothing into the field";
  dialog.GetEdit().SetText(Str("1e3"));
  // The same state is loaded again with another text, so the key follows the field and not the
  // state.
  page->LoadState(state);
  EXPECT_EQ(page->GetPiano()->GetSelected(), 1);
}

TEST(StaticMultiLine, AlwaysWrapsAndSharesSpareRoomBothWays) {
  MControl parent;
  auto* text = new MStaticMultiLine(parent, Str("Help"), Str("Some longer text"), MSet<char>{3, 4});
  // The flags are bits numbered by the set's members: 3 is 0x08 and 4 is 0x10. Both were passed
  // in, but only 3 remains, so the constructor removes 4.
  EXPECT_EQ(text->m_Content.GetData()->m_TextFlags.GetBits(), 0x08);
  EXPECT_EQ(text->m_LayoutRatio.x, 100);
  EXPECT_EQ(text->m_LayoutRatio.y, 100);
  EXPECT_EQ(text->m_ControlType, MControlType::Static);
  EXPECT_EQ(Text(text->m_Content.GetData()->m_Text), "Some longer text");
  auto* plain = new MStaticMultiLine(parent, Str("Plain"), Str("x"), MSet<char>{0});
  // A set without 4 is taken over unchanged: member 0 is bit 0x01.
  EXPECT_EQ(plain->m_Content.GetData()->m_TextFlags.GetBits(), 0x01);
}

TEST(DirectoryEdit, SelectedPathJoinsBaseAndText) {
  // A relative text is appended to the base and ".." is resolved, so "/base" with "../x" gives
  // "/x". An absolute text replaces the base. With an empty base nothing is resolved, and "../x"
  // stays as it is.
  struct Case {
    const char* base;
    const char* text;
    const char* selected;
  } cases[] = {
      {"/base", "../x", "/x"},
      {"/base", "sub/dir", "/base/sub/dir"},
      {"", "../x", "../x"},
      {"", "rel/dir", "rel/dir"},
      {"/base", "/elsewhere", "/elsewhere"},
  };
  for (const Case& c : cases) {
    MDirectoryEdit edit(nullptr, Str("Dir"), Str(c.base));
    edit.SetText(Str(c.text));
    EXPECT_EQ(Text(edit.GetSelectedPath()), c.selected) << c.base << " + " << c.text;
  }
}
