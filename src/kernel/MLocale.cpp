#include "kernel/MLocale.h"

#include <climits>
#include <cmath>

#include "kernel/MStringFormatter.h"

const char* const MNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

MLocale Locale;
MLocale LocaleC;

namespace {
// Nearest integer, halves to even, held within the 32-bit range (NaN gives 0): a cast of
// an out-of-range double would be undefined.
int RoundToInt(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return INT_MAX;
  if (x <= -2147483648.0) return INT_MIN;
  double lower = std::floor(x);
  double fraction = x - lower;
  double rounded = lower;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0)) rounded = lower + 1.0;
  return static_cast<int>(rounded);
}

MStringT<60> Fixed(double value, int decimals, const char* unit) {
  MStringT<60> text;
  text.InitializeFloat(value, static_cast<char>(decimals));
  text << unit;
  return text;
}

MStringT<60> Integer(long long value, const char* unit) {
  MStringT<60> text;
  text.InitializeInt(value, 10, 0, MChar(' '));
  text << unit;
  return text;
}

MStringT<60> VolumeText(double gain, const char* unit, const char* silence) {
  if (!(gain >= 1e-10)) return silence;
  double decibels = 8.685889638065037 * std::log(gain);
  return Fixed(decibels, std::fabs(decibels) >= 10 ? 1 : 2, unit);
}

// The nearest note and the deviation in cents; false when there is no note to show.
bool NearestNote(double frequency, long long& note, int& cents) {
  if (!(frequency > 0)) return false;
  double x = std::log(frequency * 0.0022727272727272726) * 17.31234049066756 + 69;
  note = RoundToInt(x);
  if (note < -1200) return false;
  cents = RoundToInt((x - static_cast<double>(note)) * 100);
  return true;
}

// Division and remainder that round down, also for negative notes.
long long NoteOctave(long long note) { return (note >= 0 ? note / 12 : -((-note + 11) / 12)) - 1; }
const char* NoteName(long long note) { return MNoteNames[((note % 12) + 12) % 12]; }
}  // namespace

MStringT<60> MNoteToString(int note) {
  MStringT<60> text(NoteName(note));
  text << Integer(NoteOctave(note), "");
  return text;
}

MStringT<60> MVOLUMETOSTRING(double gain) { return VolumeText(gain, " dB", "silence"); }

MStringT<60> MVOLUMETOSTRING_NODB(double gain) { return VolumeText(gain, "", "-inf"); }

MStringT<60> MFREQUENCYTOSTRING(double frequency) {
  double magnitude = std::fabs(frequency);
  if (!(magnitude >= 9.9999e-6)) return "0 Hz";
  if (magnitude < 0.9999999999) return Fixed(frequency, 4, " Hz");
  if (magnitude < 9.9999999999) return Fixed(frequency, 3, " Hz");
  if (magnitude < 99.9999999999) return Fixed(frequency, 2, " Hz");
  if (magnitude < 999.9999999999) return Fixed(frequency, 1, " Hz");
  if (magnitude < 9999.9999999999) return Integer(RoundToInt(frequency), " Hz");
  return Fixed(frequency * 0.001, 1, " kHz");
}

double MSTRINGTOFREQUENCY(const MStringT<60>& text) {
  double value = text.GetDouble();
  if (text.SearchT(MStringT<60>("kHz"), 0) >= 0) value *= 1000;
  return value;
}

MStringT<60> MFREQUENCYTOSTRINGASNOTE(double frequency) {
  long long note;
  int cents;
  if (!NearestNote(frequency, note, cents)) return MStringT<60>();
  MStringT<60> text(NoteName(note));
  text << Integer(NoteOctave(note), "");
  return text;
}

MStringT<60> MFREQUENCYTOSTRINGASCENTS(double frequency) {
  long long note;
  int cents;
  if (!NearestNote(frequency, note, cents)) return MStringT<60>();
  return MString::Format("{0+} cents").arg(static_cast<long long>(cents));
}

MStringT<60> MFREQUENCYTOSTRINGASNOTEWITHCENTS(double frequency) {
  long long note;
  int cents;
  if (!NearestNote(frequency, note, cents)) return MStringT<60>();
  return MString::Format("{0}{1} ({2+} cents)")
      .arg(NoteName(note))
      .arg(NoteOctave(note))
      .arg(static_cast<long long>(cents));
}

MStringT<60> MPANTOSTRING(double pan) {
  if (!(std::fabs(pan) >= 1e-10)) return "center";
  if (pan > 0) return Integer(RoundToInt(100 * pan), "% right");
  return Integer(RoundToInt(-100 * pan), "% left");
}

MStringT<60> MPHASETOSTRING(double phase) {
  // The degree sign as a constant 8-bit text: byte 0xB0 is U+00B0.
  static const char kDegree[] = "\xB0";
  if (!(std::fabs(phase) >= 1e-10)) return MString::Format("0{0} (0%)").arg(kDegree);
  return MString::Format("{0}{1} ({2.1}%)")
      .arg(static_cast<long long>(RoundToInt(360 * phase)))
      .arg(kDegree)
      .arg(100 * phase);
}

MStringT<60> MLocale::TimeToStringMS(double seconds) const {
  double magnitude = std::fabs(seconds);
  double milliseconds = 1000 * seconds;
  if (!(magnitude >= 1e-10)) return "0 ms";
  if (magnitude < 0.0001) return Fixed(milliseconds, 3, " ms");
  if (magnitude < 0.001) return Fixed(milliseconds, 2, " ms");
  if (magnitude < 0.01) return Fixed(milliseconds, 1, " ms");
  return Integer(RoundToInt(milliseconds), " ms");
}

MStringT<60> MLocale::TimeToStringMSInt(int milliseconds, char preferMilliseconds) const {
  if (milliseconds == 0) return "0 s";
  long long ms = milliseconds;
  MStringT<60> text;
  if (ms < 0) {
    text = "-";
    ms = -ms;
  }
  long long rest = ms % 1000;
  if (preferMilliseconds && rest != 0) {
    text << Integer(ms, "ms");
    return text;
  }
  text << Integer(ms / 1000, "");
  if (rest == 0) {
    text << " s";
    return text;
  }
  char digits[5] = {',', static_cast<char>('0' + rest / 100), static_cast<char>('0' + rest / 10 % 10),
                    static_cast<char>('0' + rest % 10), 0};
  int length = 4;
  while (digits[length - 1] == '0') --length;
  text.AppendString(digits, length);
  return text;
}

MStringT<60> MLocale::PercentsToString(double ratio) const {
  return MString::Format(std::fabs(ratio) < 0.01 ? "{0.2}%" : "{0.1}%").arg(100 * ratio);
}

MStringT<60> MLocale::PercentsToStringPlus(double ratio) const {
  return MString::Format(std::fabs(ratio) < 0.01 ? "{0+.2}%" : "{0+.1}%").arg(100 * ratio);
}
