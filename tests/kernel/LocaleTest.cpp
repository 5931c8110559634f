/*
 * Checks the texts the kernel writes for notes, levels, frequencies, pan, phase, times and
 * percentages, and the reading of frequencies back from text. Most tests run a table of inputs and
 * expected texts, chosen around the points where the number of decimals, the unit or the wording
 * changes. The last test repeats some of them under a process locale with a decimal comma, which
 * must change nothing. It alters state shared by the whole process and has to put it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "kernel/MLocale.h"
#include "StringTestSupport.h"

namespace {

// NaN is false in every ordered comparison, so these cases show which branch a formatter falls
// into when no range matches.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct NumberCase {
  double value;
  const char* expected;
};

void ExpectTexts(MStringT<60> (*function)(double), std::initializer_list<NumberCase> cases, const char* name) {
  for (const NumberCase& c : cases) EXPECT_EQ(Utf8(function(c.value)), c.expected) << name << "(" << c.value << ")";
}

TEST(UnitTexts, NoteNamesAndOctaves) {
  struct Case {
    int note;
    // The octave is the note divided by 12, rounded down, minus 1: 60 gives 5 - 1 = 4. Rounding
    // down matters below zero, where -1 gives -1 - 1 = -2; cutting towards zero would give B-1.
    const char* expected;
  } cases[] = {{0, "C-1"}, {60, "C4"}, {61, "C#4"}, {69, "A4"}, {127, "G9"}, {-1, "B-2"}, {-12, "C-2"}, {-13, "B-3"}};
  for (const Case& c : cases) EXPECT_EQ(Utf8(MNoteToString(c.note)), c.expected) << c.note;
  // INT_MIN leaves 4 when reduced to 0..11, which is E. Only the name and the sign are compared,
  // not the octave's digits.
  EXPECT_EQ(Utf8(MNoteToString(INT_MIN)).substr(0, 2), "E-");  // no overflow at the range's end
}

TEST(UnitTexts, Volume) {
  // The level is 20 * log10(value), with two decimals below 10 dB in size and one from there on.
  // The choice is made before rounding: 0.3163 is about -9.999 and prints as -10.00, while 0.3162
  // is just past -10 and prints as -10.0. 1e-10 still gets a number; anything smaller, negative or
  // NaN is silence.
  ExpectTexts(MVOLUMETOSTRING,
              {{1, "0.00 dB"}, {0.5, "-6.02 dB"}, {0.1, "-20.0 dB"}, {2, "6.02 dB"}, {1e-10, "-200.0 dB"},
               {9.9e-11, "silence"}, {0, "silence"}, {-1, "silence"}, {kNaN, "silence"}, {0.3163, "-10.00 dB"},
               {0.3162, "-10.0 dB"}},
              "MVOLUMETOSTRING");
  ExpectTexts(MVOLUMETOSTRING_NODB, {{0.5, "-6.02"}, {0.1, "-20.0"}, {0, "-inf"}, {kNaN, "-inf"}}, "MVOLUMETOSTRING_NODB");
}

TEST(UnitTexts, Frequency) {
  // Decimals fall as the value grows, from four at 0.5 Hz to none at 1000 Hz, and 12345 switches
  // to kHz. The range is picked before rounding, so 999.99 prints as 1000.0 Hz but 1000 as 1000
  // Hz.
  ExpectTexts(MFREQUENCYTOSTRING,
              {{0.5, "0.5000 Hz"}, {5, "5.000 Hz"}, {50, "50.00 Hz"}, {440, "440.0 Hz"}, {999.99, "1000.0 Hz"},
               {1000, "1000 Hz"}, {9999.99, "10000 Hz"}, {12345, "12.3 kHz"}, {-440, "-440.0 Hz"},
               {0.000001, "0 Hz"}, {kNaN, "0 Hz"}, {-12345, "-12.3 kHz"}},
              "MFREQUENCYTOSTRING");
  // The unit is matched in either case, a comma works as the decimal point, and text without a
  // number reads as 0.
  struct Case {
    const char* text;
    double expected;
  } cases[] = {{"12.5 kHz", 12500}, {"440 Hz", 440}, {"2KHZ", 2000}, {"abc", 0}, {"1.5khz", 1500}, {"1,5 kHz", 1500}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(MSTRINGTOFREQUENCY(c.text), c.expected) << c.text;
}

TEST(UnitTexts, FrequencyAsNoteAndCents) {
  // The nearest note is named and the cents are the distance to it: 445 Hz is 1200 * log2(445 /
  // 440), about 20 cents above A4. Zero, negative and NaN inputs have no logarithm and give empty
  // texts.
  struct Case {
    double frequency;
    const char* note;
    const char* cents;
    const char* both;
  } cases[] = {
      {440, "A4", "0 cents", "A4 (0 cents)"},
      {445, "A4", "+20 cents", "A4 (+20 cents)"},
      {30, "B0", "-49 cents", "B0 (-49 cents)"},
      {8.1758, "C-1", "0 cents", "C-1 (0 cents)"},
      {0, "", "", ""},
      {-440, "", "", ""},
      {kNaN, "", "", ""},
      {1e-300, "", "", ""},  // far below note -1200
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8(MFREQUENCYTOSTRINGASNOTE(c.frequency)), c.note) << c.frequency;
    EXPECT_EQ(Utf8(MFREQUENCYTOSTRINGASCENTS(c.frequency)), c.cents) << c.frequency;
    EXPECT_EQ(Utf8(MFREQUENCYTOSTRINGASNOTEWITHCENTS(c.frequency)), c.both) << c.frequency;
  }
  // Infinite and huge frequencies stay defined.
  EXPECT_FALSE(MFREQUENCYTOSTRINGASNOTE(std::numeric_limits<double>::infinity()).IsEmpty());
}

TEST(UnitTexts, PanoramaAndPhase) {
  // Ties round to the even number, so 0.005 gives 0% and 0.015 gives 2%. A small value that rounds
  // to 0 still names its side; only one as tiny as 1e-11 counts as center.
  ExpectTexts(MPANTOSTRING,
              {{0.25, "25% right"}, {-1, "100% left"}, {0.004, "0% right"}, {0.005, "0% right"}, {0.015, "2% right"},
               {0, "center"}, {1e-11, "center"}, {-0.5, "50% left"}},
              "MPANTOSTRING");
  ExpectTexts(MPHASETOSTRING,
              {{0.25, "90\u00B0 (25.0%)"}, {1, "360\u00B0 (100.0%)"}, {0, "0\u00B0 (0%)"}, {0.5, "180\u00B0 (50.0%)"}},
              "MPHASETOSTRING");
}

TEST(LocaleTexts, Milliseconds) {
  // Decimals shrink from three to none as the time grows. 12.5 ms is a tie and rounds to the even
  // 12.
  struct Case {
    double seconds;
    const char* expected;
  } cases[] = {{0.00005, "0.050 ms"}, {0.0005, "0.50 ms"}, {0.005, "5.0 ms"}, {1.5, "1500 ms"},
               {-0.002, "-2.0 ms"},   {0, "0 ms"},         {1e-11, "0 ms"},   {0.0125, "12 ms"}};
  for (const Case& c : cases) EXPECT_EQ(Utf8(Locale.TimeToStringMS(c.seconds)), c.expected) << c.seconds;
}

TEST(LocaleTexts, TimeAxisLabels) {
  // Whole seconds get the unit "s" in either mode. Otherwise mode 0 writes seconds with a comma,
  // no unit and no trailing zeros (1250 becomes 1,25), and mode 1 writes milliseconds. INT_MIN has
  // no positive counterpart in an int, so it checks that the sign is split off without overflow.
  struct Case {
    int milliseconds;
    char prefer;
    const char* expected;
  } cases[] = {{0, 0, "0 s"},      {0, 1, "0 s"},       {2000, 0, "2 s"},     {1500, 0, "1,5"},
               {1250, 0, "1,25"},  {1005, 0, "1,005"},  {500, 0, "0,5"},      {10, 0, "0,01"},
               {10, 1, "10ms"},    {1500, 1, "1500ms"}, {3000, 1, "3 s"},     {-1500, 0, "-1,5"},
               {-2000, 0, "-2 s"}, {-10, 1, "-10ms"},   {INT_MIN, 0, "-2147483,648"}};
  for (const Case& c : cases)
    EXPECT_EQ(Utf8(Locale.TimeToStringMSInt(c.milliseconds, c.prefer)), c.expected) << c.milliseconds;
}

TEST(LocaleTexts, Percentages) {
  // Ratios under 1% get two decimals, the others one. The plus sign is for positive values only,
  // so zero stays bare.
  struct Case {
    double ratio;
    const char* plain;
    const char* plus;
  } cases[] = {{0.5, "50.0%", "+50.0%"},  {0.005, "0.50%", "+0.50%"}, {0, "0.00%", "0.00%"},
               {-0.25, "-25.0%", "-25.0%"}, {0.0099, "0.99%", "+0.99%"}, {0.01, "1.0%", "+1.0%"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8(Locale.PercentsToString(c.ratio)), c.plain) << c.ratio;
    EXPECT_EQ(Utf8(LocaleC.PercentsToStringPlus(c.ratio)), c.plus) << c.ratio;
  }
}

// A locale whose decimal point is a comma: an installed one, else one compiled into the
// test's temporary home with localedef. Null when neither works.
const char* SetCommaLocale() {
  // A successful setlocale leaves that locale in force, so the caller need not set it again.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_ALL, name)) return name;
  const char* home = std::getenv("HOME");
  if (!home) return nullptr;
  std::string folder = std::string(home) + "/locales";
  std::string command = "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder +
                        "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return nullptr;
  // Must come before the next setlocale, which looks in this folder for the compiled locale. The
  // variable stays set for the rest of the process.
  setenv("LOCPATH", folder.c_str(), 1);
  return std::setlocale(LC_ALL, "de_DE.UTF-8") ? "de_DE.UTF-8" : nullptr;
}

// The process locale belongs to the host: a host that sets a comma locale must not change
// the texts the plug-in writes or the numbers it reads.
TEST(LocaleTexts, ProcessLocaleDoesNotChangeTheDecimalPoint) {
  // A null name only asks for the current locale. The text is copied because later setlocale calls
  // may overwrite it.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  std::string saved = previous ? previous : "C";
  if (!SetCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma could be made";
  char probe[16];
  // Without this probe the checks below could pass just because the locale never took effect.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5");  // the locale is really in force
  EXPECT_EQ(Utf8(MVOLUMETOSTRING(0.5)), "-6.02 dB");
  EXPECT_EQ(Utf8(MFREQUENCYTOSTRING(440)), "440.0 Hz");
  EXPECT_EQ(Utf8(MPHASETOSTRING(0.25)), "90\u00B0 (25.0%)");
  EXPECT_EQ(Utf8(Locale.PercentsToString(0.5)), "50.0%");
  EXPECT_EQ(Utf8(Locale.TimeToStringMS(0.005)), "5.0 ms");
  EXPECT_DOUBLE_EQ(MSTRINGTOFREQUENCY("12.5 kHz"), 12500);
  // The checks above are EXPECTs, which carry on after a failure, so this line is reached and
  // later tests get their locale back.
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
