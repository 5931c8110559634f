#pragma once
// Pages that values add to their text dialog (MEditTextDialog) to help produce the text.
// Each writes its result into the dialog's edit field only; the dialog and the value parse
// it as usual.
//
//   MValueFrequencyTextEditorPiano  a piano whose keys write their frequency for a tuning
//                                   (the frequency of note 69), and octave buttons
//   MValueTimeMSTextEditor          tempo-synced note lengths and a tap button, written as
//                                   milliseconds
//   MValueMIDINoteTextEditorPiano   a piano whose keys write "60 (C4)"
//
// The two pages of frequencies and times are both named "NoteToFrequency" and paint no
// background (control type empty).
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "gui/core/MControl.h"
#include "gui/widgets/MButton.h"

class MEditTextDialog;
class MPiano;
class MSelector;
class MValue;
class MValueStaticStringList;
class MXmlItem;

class MValueFrequencyTextEditorPiano : public MControlContainer {
 public:
  // Tuning value range and start, in hertz.
  static constexpr double kTuningMinimum = 400;
  static constexpr double kTuningMaximum = 480;
  static constexpr double kTuningDefault = 440;
  // Limits of what the edit field is read as.
  static constexpr double kHighestFrequency = 20000;
  static constexpr double kLowestFrequency = 0.00001;

  // Builds the page in dialog's client control: the piano (with the key of the current
  // text selected), then a row with the tuning value button, "Octave down" and "Octave up".
  MValueFrequencyTextEditorPiano(MEditTextDialog& dialog, double minimum, double maximum);

  // The frequency the edit field holds: its leading number (a comma is a decimal point),
  // times 1000 when it says "kHz" in any letter case, held within 0.00001..20000.
  double GetFrequency() const;
  // The piano key nearest a frequency for the tuning, held within 0..127.
  int KeyOfFrequency(double frequency) const;
  double GetTuning() const;

  // Handlers: a key writes its frequency with four decimals; an octave button doubles or
  // halves the frequency of the text, the piano keeping its key.
  void OnNoteChange(MOnNotifyParams& params);
  void OnOctaveChange(MOnClickParams& params);
  // The control states as every control restores them, then the key of the current text.
  void LoadState(MXmlItem& item) override;

  MPiano* GetPiano() const { return m_Piano; }
  MValue* GetTuningValue() const { return m_Tuning; }
  double GetMinimum() const { return m_Minimum; }
  double GetMaximum() const { return m_Maximum; }

 private:
  // A button that moves the frequency by an octave in its direction.
  class OctaveButton : public MButton {
   public:
    OctaveButton(MControl& parent, const MStringT<60>& id, const MContent& content, int direction,
                 const ClickHandler& handler)
        : MButton(parent, id, content, handler), m_Direction(direction) {}
    int m_Direction;
  };

  void WriteFrequency(double frequency);

  MEditTextDialog& m_Dialog;
  double m_Minimum;
  double m_Maximum;
  MPiano* m_Piano = nullptr;
  MValue* m_Tuning = nullptr;  // owned by its value button
};

class MValueTimeMSTextEditor : public MControlContainer {
 public:
  // The sync list: the note lengths of MTempoSyncFromShortest without "Off", "1/4" first.
  static constexpr int kSyncCount = 39;
  static constexpr int kSyncDefault = 16;
  // Taps further apart start a new series; closer ones are no interval of their own.
  static constexpr int64_t kSeriesGapMS = 2000;
  static constexpr int64_t kShortestTapMS = 10;

  // Builds the page in dialog's client control: the "Sync" selector, three items to a row,
  // and the "Tap" button.
  explicit MValueTimeMSTextEditor(MEditTextDialog& dialog);
  ~MValueTimeMSTextEditor() override;

  // The milliseconds of sync entry index at tempo (beats per minute); 0 for no entry or a
  // tempo not above 0.
  static double SyncMilliseconds(int index, double tempo);

  // Handlers: a sync entry writes its length at the global tempo with four decimals (nothing
  // without a selection or a tempo above 0); a tap writes the mean interval of its series.
  void OnSyncChange(MOnNotifyParams& params);
  void OnTap(MOnClickParams& params);

  MSelector* GetSelector() const { return m_Selector; }
  MButton* GetTapButton() const { return m_Tap; }
  MValueStaticStringList& GetSyncValue() const { return *m_Sync; }

 private:
  MEditTextDialog& m_Dialog;
  MValueStaticStringList* m_Sync;  // owned
  MSelector* m_Selector = nullptr;
  MButton* m_Tap = nullptr;
  int64_t m_LastTap = 0;
  int64_t m_FirstTap = 0;
  int32_t m_TapCount = 0;
};

class MValueMIDINoteTextEditorPiano : public MControlContainer {
 public:
  // Builds a piano in dialog's client control with the key of the text selected (see
  // KeyOfText). The page is no tab stop and shows its parent's help.
  explicit MValueMIDINoteTextEditorPiano(MEditTextDialog& dialog);

  // The key a text names: an optional leading "-", then the decimal digits up to the first
  // other character (none: 0), held within 0..127. "64abc" is 64, "1e3" is 1, "-5" is 0.
  // Any length of digits is safe: reading stops once the number is past the highest key.
  static int KeyOfText(const MStringT<60>& text);
  // [main-thread] Selects the key of the edit field's text and scrolls it into view.
  void SelectPianoKey();

  // A key writes "{0} ({1})": its number and name.
  void OnNoteChange(MOnNotifyParams& params);
  // The control states as every control restores them, then the key of the current text:
  // a restored dialog shows the note of its field, not a key kept from before.
  void LoadState(MXmlItem& item) override;
  MPiano* GetPiano() const { return m_Piano; }

 private:
  MEditTextDialog& m_Dialog;
  MPiano* m_Piano = nullptr;
};
