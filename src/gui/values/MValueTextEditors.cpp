/*
 * Builds the helper pages that some values add to their text dialog. A value's CustomizeTextEditor
 * hook creates the page, whose constructor places its controls in the dialog's client control and
 * attaches the handlers. The dialog's edit field is the meeting point: handlers write finished
 * text into it, and the two pianos read it back to choose the selected key. The values themselves
 * aren't changed here.
 */
#include "gui/values/MValueTextEditors.h"

#include <cmath>

#include "gui/dialogs/MEditTextDialog.h"
#include "gui/layout/MLayout.h"
#include "gui/values/MSelector.h"
#include "gui/values/MValueButton.h"
#include "gui/widgets/MPiano.h"
#include "gui/widgets/MStatic.h"
#include "kernel/MLocale.h"
#include "params/MTempoSyncFromShortest.h"
#include "params/MValueFrequency.h"
#include "params/MValueList.h"
#include "params/MValueMIDINote.h"
#include "params/MValueScale.h"
#include "params/MValueTimeMS.h"
#include "platform/corefoundation/AbsoluteTime.h"
#include "plugin/MMIDIState.h"

namespace {

using TuningValue = MValueScaleLogT<MValueFrequencyLinear>;

// One line, centred vertically.
const MSet<char> kRowText{3, 4};

// The shared number format of the frequency and sync handlers: key 60 at a tuning of 440 is
// written as 261.6256.
MStringT<60> FourDecimals(double value) {
  MStringT<60> text;
  text.InitializeFloat(value, 4);
  return text;
}

// The page's own layout in the dialog's client control, made initialised at once when the
// dialog already is.
void PlacePage(MEditTextDialog& dialog, MControl& page) {
  auto* layout = new MLayoutTop(dialog.GetClientControl());
  layout->Add(page);
}

// The constructors call this last, when child controls, handlers and layout are in place, because
// Initialize may run at once.
void InitializeIfShown(MEditTextDialog& dialog, MControl& control) {
  if (dialog.IsInitialized()) control.Initialize();
}

// Whether a frequency range in hertz gets the piano: it must reach into 20..20000 Hz.
bool WantsPiano(double minimum, double maximum) { return maximum > 20 && minimum < 20000; }

}  // namespace

// ---- Frequency piano ---------------------------------------------------------------------------

MValueFrequencyTextEditorPiano::MValueFrequencyTextEditorPiano(MEditTextDialog& dialog, double minimum, double maximum)
    : MControlContainer(dialog.GetClientControl(), MStringT<60>("NoteToFrequency")),
      m_Dialog(dialog),
      m_Minimum(minimum),
      m_Maximum(maximum) {
  m_ControlType = MControlType::Empty;
  MControl& client = dialog.GetClientControl();

  // The tuning (the frequency of note 69); its value button, made below, owns it.
  auto* tuning = new TuningValue(MTypeStorage<double, double>(kTuningDefault), kTuningMinimum, kTuningMaximum);
  // Must be set before the piano's first key is chosen: KeyOfFrequency reads the tuning through
  // this pointer.
  m_Tuning = tuning;
  m_Piano = new MPiano(*this, MStringT<60>("Piano"), MPianoScrollMode::Zoomable);
  SetClientLayout(m_Piano);
  m_Piano->m_OnChange.Add(this, &MValueFrequencyTextEditorPiano::OnNoteChange);
  m_Piano->SetSelected(MTypeStorage<int, int>(KeyOfFrequency(GetFrequency())), 0);
  m_Piano->SetOption(MPiano::kCentreSelection, true);
  PlacePage(dialog, *this);

  // The tuning row: label, value button, octave down, octave up.
  auto* row = new MControlContainer(client, MStringT<60>("Tuning"));
  row->m_ControlType = MControlType::Empty;
  (new MLayoutTop(client))->Add(*row);
  new MLayoutLeft(*row);
  auto* button = new MValueButton(*row, MStringT<60>("TuningValue"), tuning, 1);
  row->CreateLabelForControl<MLabel>(MContent(MStringT<60>("Tuning"), kRowText), *button);
  MLayout& rowLayout = row->GetLastLayoutOrGrid();
  // Both octave buttons share this handler, which tells them apart by the direction stored in the
  // sender.
  const auto handler = MButton::MakeClickHandler(this, &MValueFrequencyTextEditorPiano::OnOctaveChange);
  rowLayout.Add(*new OctaveButton(*row, MStringT<60>("OctaveDown"), MContent(MStringT<60>("Octave down"), kRowText), -1,
                                  handler));
  rowLayout.Add(*new OctaveButton(*row, MStringT<60>("OctaveUp"), MContent(MStringT<60>("Octave up"), kRowText), 1,
                                  handler));

  InitializeIfShown(dialog, *this);
  // The row is a child of the client control and not of this page, so initialising the page
  // doesn't cover it.
  InitializeIfShown(dialog, *row);
}

double MValueFrequencyTextEditorPiano::GetTuning() const {
  // The cast is valid because the constructor stores nothing but a TuningValue in m_Tuning. The
  // pointer lives only as long as the value button in the tuning row, which deletes it.
  return static_cast<TuningValue*>(m_Tuning)->m_Storage.GetRaw();
}

double MValueFrequencyTextEditorPiano::GetFrequency() const {
  // The lower limit also protects the logarithm in KeyOfFrequency: a text that reads as 0 becomes
  // 0.00001, so the argument stays above zero.
  const double frequency = MSTRINGTOFREQUENCY(m_Dialog.GetEdit().GetText());
  // NaN cannot come from a parsed number, but keep the limits total.
  if (!(frequency >= kLowestFrequency)) return kLowestFrequency;
  return frequency > kHighestFrequency ? kHighestFrequency : frequency;
}

int MValueFrequencyTextEditorPiano::KeyOfFrequency(double frequency) const {
  // Each doubling of the frequency adds 12 keys: with a tuning of 440, 880 Hz gives ln 2 * 17.3123
  // = 12, plus 69 is key 81, and 220 Hz gives 57.
  const double note = std::log(frequency / GetTuning()) * 17.31234049066756 + 69;
  const double key = std::round(note);
  // Clamped before the cast to int; the negated test also sends NaN to key 0. At a tuning of 440
  // the highest readable frequency, 20000 Hz, comes to about 135 and is held at 127.
  if (!(key >= 0)) return 0;
  return key > 127 ? 127 : static_cast<int>(key);
}

void MValueFrequencyTextEditorPiano::WriteFrequency(double frequency) { m_Dialog.GetEdit().SetText(FourDecimals(frequency)); }

void MValueFrequencyTextEditorPiano::OnNoteChange(MOnNotifyParams&) {
  const int note = m_Piano->GetSelected();
  // A negative selection means that no key is selected; the text is then left alone.
  if (note < 0) return;
  // The inverse of KeyOfFrequency: key 69 gives the tuning itself and key 81 twice that. Dividing
  // by 12.0 matters, since integer division would turn -9 / 12 into 0 and give key 60 the tuning's
  // frequency.
  WriteFrequency(std::pow(2.0, (note - 69) / 12.0) * GetTuning());
}

void MValueFrequencyTextEditorPiano::OnOctaveChange(MOnClickParams& params) {
  auto* button = dynamic_cast<OctaveButton*>(static_cast<MControl*>(params.m_Sender));
  const int direction = button ? button->m_Direction : 0;
  // Starts from the text and not from the selected key, so a frequency between two keys keeps its
  // offset: 450 goes up to 900. The result is plain hertz, so "1 kHz" taken down becomes 500.
  WriteFrequency(GetFrequency() * (direction > 0 ? 2.0 : 0.5));
}

void MValueFrequencyTextEditorPiano::LoadState(MXmlItem& item) {
  MControlContainer::LoadState(item);
  // Done after the base class has restored the child controls, so that the edit field and not a
  // restored selection decides the key.
  m_Piano->SetSelected(MTypeStorage<int, int>(KeyOfFrequency(GetFrequency())), 0);
}

// ---- Time page ---------------------------------------------------------------------------------

MValueTimeMSTextEditor::MValueTimeMSTextEditor(MEditTextDialog& dialog)
    : MControlContainer(dialog.GetClientControl(), MStringT<60>("NoteToFrequency")),
      m_Dialog(dialog),
      m_Sync(new MValueStaticStringList()) {
  m_ControlType = MControlType::Empty;
  new MLayoutTop(*this);

  // Skipping the first name leaves out "Off", so entry 0 of the list is already a note length, as
  // SyncMilliseconds expects.
  m_Sync->SetTable(MTempoSyncFromShortest::Names + 1, kSyncCount);
  m_Sync->m_Default = kSyncDefault;
  m_Sync->SetDefault();
  // The selector only borrows the list; the page deletes it in its destructor.
  m_Selector = new MSelector(*this, MStringT<60>("Sync"), m_Sync, 0, 1);
  m_Selector->SetSelectorFlag(MSelector::kVertical, true);
  // Three columns put the three variants of one note length, which SyncMilliseconds tells apart by
  // index % 3, on the same row.
  m_Selector->m_Columns = 3;
  CreateLabelForControl<MLabel>(MContent(MStringT<60>("Sync"), kRowText), *m_Selector);
  m_Selector->m_OnChange.Add(this, &MValueTimeMSTextEditor::OnSyncChange);

  m_Tap = new MButton(*this, MStringT<60>("Tap"), MContent(MStringT<60>("Tap"), kRowText),
                      MButton::MakeClickHandler(this, &MValueTimeMSTextEditor::OnTap));
  m_Tap->SetFont(MStdFont::Large1);
  m_Tap->m_MinimalClientSize.x = 150;
  m_Tap->m_LayoutRatio.x = 0;
  GetLastLayoutOrGrid().Add(*m_Tap);

  PlacePage(dialog, *this);
  InitializeIfShown(dialog, *this);
}

// The base class destructor runs only after this body, so leaving the controls to it would let the
// selector outlive the list.
MValueTimeMSTextEditor::~MValueTimeMSTextEditor() {
  // The selector reads the list until it goes: destroy the page's controls first.
  DestroyControls(0);
  delete m_Sync;
}

double MValueTimeMSTextEditor::SyncMilliseconds(int index, double tempo) {
  // The negated test rejects a NaN tempo as well as zero and negative ones, which keeps the
  // division below valid.
  if (index < 0 || index >= kSyncCount || !(tempo > 0)) return 0;
  // Three entries in a row share one table value: indices 0 to 38 read Values[0] to Values[12].
  double divisor = MTempoSyncFromShortest::Values[index / 3];
  // A larger divisor means a shorter time. For a table value of 4 at tempo 120 the middle entry
  // gives 240000 / (4 * 120) = 500 ms, the first 333.33 ms (triplet) and the third 750 ms
  // (dotted).
  if (index % 3 == 0) divisor *= 1.5;
  else if (index % 3 == 2) divisor *= 2.0 / 3.0;
  return 240000 / (divisor * tempo);
}

void MValueTimeMSTextEditor::OnSyncChange(MOnNotifyParams&) {
  const int index = m_Selector->GetSelected();
  // Read once into a local, so the check and the calculation use the same tempo even if another
  // thread changes it in between. Relaxed order is enough, as no other data depends on it.
  const double tempo = MMIDIState::GlobalTempo.load(std::memory_order_relaxed);
  // A tempo of 0 (or below) has no note lengths: nothing is written.
  if (index < 0 || !(tempo > 0)) return;
  m_Dialog.GetEdit().SetText(FourDecimals(SyncMilliseconds(index, tempo)));
}

void MValueTimeMSTextEditor::OnTap(MOnClickParams&) {
  const auto now = static_cast<int64_t>(CFAbsoluteTimeGetCurrent() * 1000.0);
  // The system clock can be set back between two taps, so the distance is taken without its sign.
  const int64_t sinceLast = now >= m_LastTap ? now - m_LastTap : m_LastTap - now;
  // The very first tap lands here too: m_LastTap is still 0, far more than 2000 ms from the
  // current time. It only marks the start; no text is written before there is an interval.
  if (sinceLast > kSeriesGapMS) {
    m_FirstTap = m_LastTap = now;
    m_TapCount = 0;
    return;
  }
  // A tap within 10 ms of the last one, such as a bouncing click, adds no interval but still moves
  // m_LastTap.
  if (sinceLast >= kShortestTapMS) ++m_TapCount;
  m_LastTap = now;
  // Also keeps the division below from dividing by zero, when the second tap of a series came too
  // soon to count.
  if (m_TapCount < 1) return;
  MStringT<60> text;
  // The mean is the whole span divided by the number of intervals: taps at 0, 480 and 1000 ms give
  // 1000 / 2 = 500. Integer division drops fractions of a millisecond.
  text.InitializeInt((now - m_FirstTap) / m_TapCount, 10, 0, MChar(' '));
  text << " ms";
  m_Dialog.GetEdit().SetText(text);
}

// ---- MIDI-note piano ---------------------------------------------------------------------------

MValueMIDINoteTextEditorPiano::MValueMIDINoteTextEditorPiano(MEditTextDialog& dialog)
    : MControlContainer(dialog.GetClientControl(), MStringT<60>("NoteToFrequency")), m_Dialog(dialog) {
  m_ControlType = MControlType::Empty;
  m_Flags.Set(MControlFlag::kTabStop, false);
  m_Flags.Set(MControlFlag::kUseParentHelp, true);
  m_Piano = new MPiano(*this, MStringT<60>("Piano"), MPianoScrollMode::Zoomable);
  SetClientLayout(m_Piano);
  m_Piano->m_OnChange.Add(this, &MValueMIDINoteTextEditorPiano::OnNoteChange);
  // Needs the piano made above; m_Dialog is already set by the initialiser list.
  SelectPianoKey();
  PlacePage(dialog, *this);
  InitializeIfShown(dialog, *this);
}

int MValueMIDINoteTextEditorPiano::KeyOfText(const MStringT<60>& text) {
  constexpr int kHighestKey = 127;
  const int length = text.GetLength();
  int index = 0;
  const bool negative = length > 0 && text[0] == '-';
  if (negative) ++index;
  // Once past the highest key the number only grows: stop there, before int could overflow.
  int value = 0;
  for (; index < length && value <= kHighestKey; ++index) {
    const MChar c = text[index];
    // Stopping at the first non-digit lets the page read its own output: "60 (C4)" gives 60. "Off"
    // has no digits and gives 0.
    if (c < '0' || c > '9') break;
    // The loop test holds value at 127 or less before this step, so it can reach 1279 at most. For
    // "1280" it runs 1, 12, 128 and stops, and the result is 127.
    value = value * 10 + (c - '0');
  }
  if (negative) return 0;
  return value > kHighestKey ? kHighestKey : value;
}

void MValueMIDINoteTextEditorPiano::SelectPianoKey() {
  m_Piano->SetSelected(MTypeStorage<int, int>(KeyOfText(m_Dialog.GetEdit().GetText())), 1);
  // A page built before its dialog is laid out scrolls the key into view when initialised.
  m_Piano->SetOption(MPiano::kCentreSelection, true);
}

void MValueMIDINoteTextEditorPiano::LoadState(MXmlItem& item) {
  MControlContainer::LoadState(item);
  SelectPianoKey();
}

void MValueMIDINoteTextEditorPiano::OnNoteChange(MOnNotifyParams&) {
  const int note = m_Piano->GetSelected();
  // NoteText puts the number first, so KeyOfText gets the same key back from the text written
  // here.
  if (note >= 0) m_Dialog.GetEdit().SetText(MValueMIDINoteMinOff::NoteText(note));
}

// ---- The values' hooks -------------------------------------------------------------------------

void MValueFrequencyLinear::CustomizeTextEditor(MEditTextDialog& dialog) {
  // The limits of this value are already in hertz. The bounds in WantsPiano are strict, so a range
  // of 0 to 20 gets no piano while 0 to 21 does.
  const double minimum = m_Minimum, maximum = m_Maximum;
  if (WantsPiano(minimum, maximum)) new MValueFrequencyTextEditorPiano(dialog, minimum, maximum);
}

void MValueFrequencyLog::CustomizeTextEditor(MEditTextDialog& dialog) {
  // Here the limits are stored as powers of ten and must be converted first: 2 and 4 stand for 100
  // and 10000 Hz. Passed on as they are, they would fail the test in WantsPiano.
  const double minimum = std::pow(10.0, m_Minimum), maximum = std::pow(10.0, m_Maximum);
  if (WantsPiano(minimum, maximum)) new MValueFrequencyTextEditorPiano(dialog, minimum, maximum);
}

void MValueTimeMS::CustomizeTextEditor(MEditTextDialog& dialog) { new MValueTimeMSTextEditor(dialog); }

void MValueMIDINoteMinOff::CustomizeTextEditor(MEditTextDialog& dialog) { new MValueMIDINoteTextEditorPiano(dialog); }

MStringT<60> MValueMIDINoteMinOff::NoteText(long long note) {
  // Handled before the name lookup, so MNoteToString isn't called with a negative note.
  if (note < 0) return MStringT<60>("Off");
  return MStringT<60>::Format(MStringT<60>("{0} ({1})")).arg(note).arg(MNoteToString(static_cast<int>(note))).GetString();
}

MContent MValueMIDINoteMinOff::GetAvailableValueContent(int index) const {
  // Indices on both sides of 0..127 read "Off"; NoteText covers only the negative side, so the
  // upper bound is tested here.
  return MContent(index < 0 || index > 127 ? MStringT<60>("Off") : NoteText(index), MContent::kValueOptions);
}
