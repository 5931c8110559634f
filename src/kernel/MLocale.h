#pragma once
// The display texts of musical and physical units: note names, gains in decibels,
// frequencies, cents, panorama, phase, times and percentages, each one number turned into
// one short text with fixed thresholds, decimals and unit words. Value types, meters, graph
// editors, tuners and analysers call these for every value they show.
//
// Numbers are written by InitializeInt, InitializeFloat and MStringFormatter, so "." is
// the decimal point whatever the process locale is (only TimeToStringMSInt writes a
// decimal comma, by design). Rounding to an integer is to the nearest, halves to even;
// values beyond the 32-bit range are held at its ends, NaN counts as 0 where a text has
// no special word for it.
//
// Threads: every function is pure; any thread may call them. None throws.
#include <cstdint>

#include "kernel/MString.h"

// The twelve note names by note number modulo 12, sharps only.
extern const char* const MNoteNames[12];

// The note name and octave of a MIDI note: 60 is "C4", 0 is "C-1", -1 is "B-2".
MStringT<60> MNoteToString(int note);
// Decibels of a linear gain with " dB" (1 decimal from 10 dB in magnitude, else 2);
// "silence" below 1e-10 (also 0, negative gains and NaN).
MStringT<60> MVOLUMETOSTRING(double gain);
// The same without the unit; "-inf" below 1e-10.
MStringT<60> MVOLUMETOSTRING_NODB(double gain);
// "0.5000 Hz", "440.0 Hz", "1000 Hz", "12.3 kHz"; "0 Hz" below 1e-5 in magnitude and NaN.
MStringT<60> MFREQUENCYTOSTRING(double frequency);
// The leading number of text, times 1000 when the text contains "kHz" in any case; 0 for
// a text without a number.
double MSTRINGTOFREQUENCY(const MStringT<60>& text);
// The nearest note ("A4"); the empty text for frequencies not above 0 (NaN included) and
// notes below -1200.
MStringT<60> MFREQUENCYTOSTRINGASNOTE(double frequency);
// The deviation from the nearest note, "-49 cents", "0 cents", "+20 cents".
MStringT<60> MFREQUENCYTOSTRINGASCENTS(double frequency);
// Both: "A4 (+20 cents)".
MStringT<60> MFREQUENCYTOSTRINGASNOTEWITHCENTS(double frequency);
// Panorama -1 (left) to 1 (right): "center", "25% right", "100% left".
MStringT<60> MPANTOSTRING(double pan);
// Phase 0 to 1: "90° (25.0%)"; "0° (0%)" below 1e-10 in magnitude.
MStringT<60> MPHASETOSTRING(double phase);

// The number texts that depend on the user's conventions. Two instances exist, Locale
// (used by every caller) and LocaleC; both hold 1 from load on and the texts read nothing
// of them.
class MLocale {
 public:
  // Languages and countries as GUI definitions name them: English names written as one
  // word with inner words capitalised ("RhaetoRomance", "AntiguaAndBarbuda"), not codes.
  // Names[value] is the keyword, index = value; the tables are part of the definition
  // files: never change or reorder a keyword, only append (which is why "Nynorsk" follows
  // "Zulu"). ParseString ignores ASCII case and gives Fallback for an empty or unknown text.
  // Threads: constant after the first lookup; any thread may call them.
  struct Language {
    enum Enum : int32_t { Default = 0, C = 1, English = 31, German = 42, Nynorsk = 141 };
    static constexpr int KeywordCount = 142;
    static constexpr int Fallback = English;
    static const char* const Names[KeywordCount];
    static int ParseString(const MStringT<60>& text);
  };
  struct Country {
    enum Enum : int32_t { Default = 0, UnitedStates = 225, Zimbabwe = 240 };
    static constexpr int KeywordCount = 241;
    static constexpr int Fallback = Default;
    static const char* const Names[KeywordCount];
    static int ParseString(const MStringT<60>& text);
  };

  int64_t m_Value = 1;

  // Seconds as milliseconds: "0.050 ms", "0.50 ms", "5.0 ms", "1500 ms"; "0 ms" below
  // 1e-10 s in magnitude.
  MStringT<60> TimeToStringMS(double seconds) const;
  // The label of a time axis: "0 s", "2 s", "1,5" (seconds with a decimal comma and no
  // unit) or, with preferMilliseconds and a part of a second, "1500ms". A negative time
  // gets "-" in front of the text of its magnitude.
  MStringT<60> TimeToStringMSInt(int milliseconds, char preferMilliseconds) const;
  // A ratio as a percentage: 2 decimals below 0.01 in magnitude, else 1: "0.50%", "50.0%".
  MStringT<60> PercentsToString(double ratio) const;
  // The same with "+" when 100 * ratio exceeds 1e-10: "+0.50%".
  MStringT<60> PercentsToStringPlus(double ratio) const;
};

extern MLocale Locale;
extern MLocale LocaleC;
