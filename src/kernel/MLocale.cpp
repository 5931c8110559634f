/*
 * Turns single numbers into short display texts, and keywords and frequency texts back into
 * numbers. Most of the formatting functions pick a branch from the size of the input, then pass
 * the value to Fixed for decimals or Integer for whole numbers, and both append the unit. Texts
 * with an explicit plus sign or several parts go through MString::Format instead. The note
 * functions take their arithmetic from NearestNote and their spelling from NoteName and
 * NoteOctave. The floating-point tests for silence, centre and zero have the form !(x >= limit),
 * so NaN, which fails the comparison, takes the same branch as zero.
 */
#include "kernel/MLocale.h"

#include <climits>
#include <cmath>

#include "kernel/MKeywordResolver.h"
#include "kernel/MStringFormatter.h"

const char* const MNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The position of a string is its numeric value, so English must stay at 31 and German at 42 to
// match the enum. The array has a fixed size: an entry too many does not compile, but a dropped
// one does, shifting every later value and leaving a null pointer at the end.
const char* const MLocale::Language::Names[KeywordCount] = {
    "Default", "C", "Abkhazian", "Afan", "Afar", "Afrikaans", "Albanian", "Amharic", "Arabic", "Armenian",
    "Assamese", "Aymara", "Azerbaijani", "Bashkir", "Basque", "Bengali", "Bhutani", "Bihari", "Bislama",
    "Breton", "Bulgarian", "Burmese", "Byelorussian", "Cambodian", "Catalan", "Chinese", "Corsican",
    "Croatian", "Czech", "Danish", "Dutch", "English", "Esperanto", "Estonian", "Faroese", "Fiji", "Finnish",
    "French", "Frisian", "Gaelic", "Galician", "Georgian", "German", "Greek", "Greenlandic", "Guarani",
    "Gujarati", "Hausa", "Hebrew", "Hindi", "Hungarian", "Icelandic", "Indonesian", "Interlingua",
    "Interlingue", "Inuktitut", "Inupiak", "Irish", "Italian", "Japanese", "Javanese", "Kannada", "Kashmiri",
    "Kazakh", "Kinyarwanda", "Kirghiz", "Korean", "Kurdish", "Kurundi", "Laothian", "Latin", "Latvian",
    "Lingala", "Lithuanian", "Macedonian", "Malagasy", "Malay", "Malayalam", "Maltese", "Maori", "Marathi",
    "Moldavian", "Mongolian", "Nauru", "Nepali", "Norwegian", "Occitan", "Oriya", "Pashto", "Persian",
    "Polish", "Portuguese", "Punjabi", "Quechua", "RhaetoRomance", "Romanian", "Russian", "Samoan", "Sangho",
    "Sanskrit", "Serbian", "SerboCroatian", "Sesotho", "Setswana", "Shona", "Sindhi", "Singhalese", "Siswati",
    "Slovak", "Slovenian", "Somali", "Spanish", "Sundanese", "Swahili", "Swedish", "Tagalog", "Tajik", "Tamil",
    "Tatar", "Telugu", "Thai", "Tibetan", "Tigrinya", "Tonga", "Tsonga", "Turkish", "Turkmen", "Twi", "Uigur",
    "Ukrainian", "Urdu", "Uzbek", "Vietnamese", "Volapuk", "Welsh", "Wolof", "Xhosa", "Yiddish", "Yoruba",
    "Zhuang", "Zulu", "Nynorsk"};

// The table and the fallback are template arguments, so the lookup is bound to this struct. An
// unknown language gives English (31), not Default (0).
int MLocale::Language::ParseString(const MStringT<60>& text) { return MParseKeyword<Names, Fallback>(text); }

const char* const MLocale::Country::Names[KeywordCount] = {
    "Default", "Afghanistan", "Albania", "Algeria", "AmericanSamoa", "Andorra", "Angola", "Anguilla",
    "Antarctica", "AntiguaAndBarbuda", "Argentina", "Armenia", "Aruba", "Australia", "Austria", "Azerbaijan",
    "Bahamas", "Bahrain", "Bangladesh", "Barbados", "Belarus", "Belgium", "Belize", "Benin", "Bermuda",
    "Bhutan", "Bolivia", "BosniaAndHerzegowina", "Botswana", "BouvetIsland", "Brazil",
    "BritishIndianOceanTerritory", "BruneiDarussalam", "Bulgaria", "BurkinaFaso", "Burundi", "Cambodia",
    "Cameroon", "Canada", "CapeVerde", "CaymanIslands", "CentralAfricanRepublic", "Chad", "Chile", "China",
    "ChristmasIsland", "CocosIslands", "Colombia", "Comoros", "DemocraticRepublicOfCongo",
    "PeoplesRepublicOfCongo", "CookIslands", "CostaRica", "IvoryCoast", "Croatia", "Cuba", "Cyprus",
    "CzechRepublic", "Denmark", "Djibouti", "Dominica", "DominicanRepublic", "EastTimor", "Ecuador", "Egypt",
    "ElSalvador", "EquatorialGuinea", "Eritrea", "Estonia", "Ethiopia", "FalklandIslands", "FaroeIslands",
    "Fiji", "Finland", "France", "MetropolitanFrance", "FrenchGuiana", "FrenchPolynesia",
    "FrenchSouthernTerritories", "Gabon", "Gambia", "Georgia", "Germany", "Ghana", "Gibraltar", "Greece",
    "Greenland", "Grenada", "Guadeloupe", "Guam", "Guatemala", "Guinea", "GuineaBissau", "Guyana", "Haiti",
    "HeardAndMcDonaldIslands", "Honduras", "HongKong", "Hungary", "Iceland", "India", "Indonesia", "Iran",
    "Iraq", "Ireland", "Israel", "Italy", "Jamaica", "Japan", "Jordan", "Kazakhstan", "Kenya", "Kiribati",
    "DemocraticRepublicOfKorea", "RepublicOfKorea", "Kuwait", "Kyrgyzstan", "Lao", "Latvia", "Lebanon",
    "Lesotho", "Liberia", "LibyanArabJamahiriya", "Liechtenstein", "Lithuania", "Luxembourg", "Macau",
    "Macedonia", "Madagascar", "Malawi", "Malaysia", "Maldives", "Mali", "Malta", "MarshallIslands",
    "Martinique", "Mauritania", "Mauritius", "Mayotte", "Mexico", "Micronesia", "Moldova", "Monaco",
    "Mongolia", "Montserrat", "Morocco", "Mozambique", "Myanmar", "Namibia", "Nauru", "Nepal", "Netherlands",
    "NetherlandsAntilles", "NewCaledonia", "NewZealand", "Nicaragua", "Niger", "Nigeria", "Niue",
    "NorfolkIsland", "NorthernMarianaIslands", "Norway", "Oman", "Pakistan", "Palau", "PalestinianTerritory",
    "Panama", "PapuaNewGuinea", "Paraguay", "Peru", "Philippines", "Pitcairn", "Poland", "Portugal",
    "PuertoRico", "Qatar", "Reunion", "Romania", "RussianFederation", "Rwanda", "SaintKittsAndNevis",
    "StLucia", "StVincentAndTheGrenadines", "Samoa", "SanMarino", "SaoTomeAndPrincipe", "SaudiArabia",
    "Senegal", "Seychelles", "SierraLeone", "Singapore", "Slovakia", "Slovenia", "SolomonIslands", "Somalia",
    "SouthAfrica", "SouthGeorgiaAndTheSouthSandwichIslands", "Spain", "SriLanka", "StHelena",
    "StPierreAndMiquelon", "Sudan", "Suriname", "SvalbardAndJanMayenIslands", "Swaziland", "Sweden",
    "Switzerland", "SyrianArabRepublic", "Taiwan", "Tajikistan", "Tanzania", "Thailand", "Togo", "Tokelau",
    "Tonga", "TrinidadAndTobago", "Tunisia", "Turkey", "Turkmenistan", "TurksAndCaicosIslands", "Tuvalu",
    "Uganda", "Ukraine", "UnitedArabEmirates", "UnitedKingdom", "UnitedStates",
    "UnitedStatesMinorOutlyingIslands", "Uruguay", "Uzbekistan", "Vanuatu", "VaticanCityState", "Venezuela",
    "VietNam", "BritishVirginIslands", "USVirginIslands", "WallisAndFutunaIslands", "WesternSahara", "Yemen",
    "Yugoslavia", "Zambia", "Zimbabwe"};

// Unlike languages, an unknown country gives Default (0).
int MLocale::Country::ParseString(const MStringT<60>& text) { return MParseKeyword<Names, Fallback>(text); }

MLocale Locale;
MLocale LocaleC;

namespace {
// Nearest integer, halves to even, held within the 32-bit range (NaN gives 0): a cast of
// an out-of-range double would be undefined.
int RoundToInt(double x) {
  if (!(x == x)) return 0;
  // Both limits are tested before the cast, which also catches the infinities.
  if (x >= 2147483647.0) return INT_MAX;
  if (x <= -2147483648.0) return INT_MIN;
  // Rounding works on the distance from the floor, so it holds for negative values too: 2.5 has
  // the even floor 2 and stays 2, 3.5 has the odd floor 3 and becomes 4, and -2.5 has the odd
  // floor -3 and becomes -2.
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
  // The negated test also keeps zero and negative gains away from the logarithm.
  if (!(gain >= 1e-10)) return silence;
  // The factor is 20 / ln(10), which turns a natural logarithm into decibels: a gain of 0.1 gives
  // -20 and reads "-20.0", a gain of 0.5 gives about -6.02 and keeps two decimals.
  double decibels = 8.685889638065037 * std::log(gain);
  return Fixed(decibels, std::fabs(decibels) >= 10 ? 1 : 2, unit);
}

// The nearest note and the deviation in cents; false when there is no note to show.
bool NearestNote(double frequency, long long& note, int& cents) {
  // On a false return cents is not written, and note may not be either, so callers must test the
  // result before using them.
  if (!(frequency > 0)) return false;
  // x is a fractional note number with 440 Hz at 69 and 12 steps to the octave: 880 Hz doubles the
  // ratio, the logarithm term becomes 12 and x is 81.
  double x = std::log(frequency * 0.0022727272727272726) * 17.31234049066756 + 69;
  note = RoundToInt(x);
  if (note < -1200) return false;
  // The difference from the nearest note lies within half a step, so cents runs from -50 to 50.
  // For 445 Hz, x is about 69.196, which gives note 69 and 20 cents.
  cents = RoundToInt((x - static_cast<double>(note)) * 100);
  return true;
}

// Division and remainder that round down, also for negative notes.
long long NoteOctave(long long note) { return (note >= 0 ? note / 12 : -((-note + 11) / 12)) - 1; }
// In C++ the remainder of a negative number is negative or zero, so 12 is added before the second
// modulo: -1 becomes 11 and reads "B". NoteOctave has to round the same way, giving (1 + 11) / 12
// = 1 and so octave -2 for that note.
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
  // Branches compare the magnitude, so negative frequencies get the same decimals as positive
  // ones. The limits sit a little below the powers of ten, so a value that misses 10 or 100 only
  // by a tiny calculation error is formatted like the round number.
  double magnitude = std::fabs(frequency);
  if (!(magnitude >= 9.9999e-6)) return "0 Hz";
  if (magnitude < 0.9999999999) return Fixed(frequency, 4, " Hz");
  if (magnitude < 9.9999999999) return Fixed(frequency, 3, " Hz");
  if (magnitude < 99.9999999999) return Fixed(frequency, 2, " Hz");
  if (magnitude < 999.9999999999) return Fixed(frequency, 1, " Hz");
  if (magnitude < 9999.9999999999) return Integer(RoundToInt(frequency), " Hz");
  // The value is scaled before formatting: 12345 becomes 12.345 and is shown as "12.3 kHz".
  return Fixed(frequency * 0.001, 1, " kHz");
}

double MSTRINGTOFREQUENCY(const MStringT<60>& text) {
  double value = text.GetDouble();
  // A search result of 0 or more is a match position, so "12.3 kHz" gives 12300. The digits
  // dropped when the text was made do not come back.
  if (text.SearchT(MStringT<60>("kHz"), 0) >= 0) value *= 1000;
  return value;
}

MStringT<60> MFREQUENCYTOSTRINGASNOTE(double frequency) {
  long long note;
  int cents;
  if (!NearestNote(frequency, note, cents)) return MStringT<60>();
  MStringT<60> text(NoteName(note));
  // For 440 Hz the note is 69: 69 % 12 = 9 selects "A" and 69 / 12 - 1 = 4 is the octave.
  text << Integer(NoteOctave(note), "");
  return text;
}

MStringT<60> MFREQUENCYTOSTRINGASCENTS(double frequency) {
  long long note;
  int cents;
  if (!NearestNote(frequency, note, cents)) return MStringT<60>();
  // The plus in the placeholder asks for an explicit sign, so sharp and flat deviations can be
  // told apart.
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
  // NaN also reads as "center".
  if (!(std::fabs(pan) >= 1e-10)) return "center";
  if (pan > 0) return Integer(RoundToInt(100 * pan), "% right");
  // The sign is turned before rounding because the word "left" already carries it: -0.25 reads
  // "25% left".
  return Integer(RoundToInt(-100 * pan), "% left");
}

MStringT<60> MPHASETOSTRING(double phase) {
  // The degree sign as a constant 8-bit text: byte 0xB0 is U+00B0.
  static const char kDegree[] = "\xB0";
  // The first 0 is literal text and {0} is the place of the degree sign, which is passed as an
  // argument here and below.
  if (!(std::fabs(phase) >= 1e-10)) return MString::Format("0{0} (0%)").arg(kDegree);
  // The phase is not wrapped into one turn: 0.25 gives 90 degrees and 25.0%, 1.5 gives 540 degrees
  // and 150.0%.
  return MString::Format("{0}{1} ({2.1}%)")
      .arg(static_cast<long long>(RoundToInt(360 * phase)))
      .arg(kDegree)
      .arg(100 * phase);
}

MStringT<60> MLocale::TimeToStringMS(double seconds) const {
  double magnitude = std::fabs(seconds);
  double milliseconds = 1000 * seconds;
  if (!(magnitude >= 1e-10)) return "0 ms";
  // The limits are in seconds but the printed value is in milliseconds: 0.00005 s is below 0.0001
  // and prints as "0.050 ms".
  if (magnitude < 0.0001) return Fixed(milliseconds, 3, " ms");
  if (magnitude < 0.001) return Fixed(milliseconds, 2, " ms");
  if (magnitude < 0.01) return Fixed(milliseconds, 1, " ms");
  return Integer(RoundToInt(milliseconds), " ms");
}

MStringT<60> MLocale::TimeToStringMSInt(int milliseconds, char preferMilliseconds) const {
  if (milliseconds == 0) return "0 s";
  // Widened before the sign is turned, because the magnitude of the smallest int does not fit in
  // an int.
  long long ms = milliseconds;
  MStringT<60> text;
  if (ms < 0) {
    text = "-";
    ms = -ms;
  }
  long long rest = ms % 1000;
  // Whole seconds skip this branch even when milliseconds are preferred, so 2000 still reads "2
  // s".
  if (preferMilliseconds && rest != 0) {
    text << Integer(ms, "ms");
    return text;
  }
  text << Integer(ms / 1000, "");
  if (rest == 0) {
    text << " s";
    return text;
  }
  // The three digits keep their leading zeros, so 1050 ms has a rest of 50 and becomes "1,05", not
  // "1,5".
  char digits[5] = {',', static_cast<char>('0' + rest / 100), static_cast<char>('0' + rest / 10 % 10),
                    static_cast<char>('0' + rest % 10), 0};
  // Trailing zeros are cut by shortening the length: for 1500 ms it drops from 4 to 2 and leaves
  // ",5". The loop stops before the comma because rest is not 0 here, so at least one digit
  // differs from '0'.
  int length = 4;
  while (digits[length - 1] == '0') --length;
  text.AppendString(digits, length);
  return text;
}

MStringT<60> MLocale::PercentsToString(double ratio) const {
  // The limit applies to the ratio, not the percentage: 0.005 reads "0.50%", while 0.01 already
  // reads "1.0%".
  return MString::Format(std::fabs(ratio) < 0.01 ? "{0.2}%" : "{0.1}%").arg(100 * ratio);
}

MStringT<60> MLocale::PercentsToStringPlus(double ratio) const {
  // Uses the same limit as PercentsToString, so both texts show the same number of decimals for a
  // value.
  return MString::Format(std::fabs(ratio) < 0.01 ? "{0+.2}%" : "{0+.1}%").arg(100 * ratio);
}
