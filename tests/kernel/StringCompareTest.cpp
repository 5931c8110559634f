/*
 * Pins down the order, equality and hashes of strings across their two storage forms, constant
 * 8-bit text and 16-bit units. Small wrappers fix the start and count arguments, and Wide moves a
 * text into the 16-bit form so that the same pair can be compared in several combinations. Plain
 * comparison comes first, then natural order with numbers taken by value, then the case-folding
 * hash that goes with a string.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kernel/MString.h"
#include "kernel/MStringAndHash.h"
#include "StringTestSupport.h"

namespace {
// The default count is the largest int, so without it the texts are compared to their ends.
int Compare(const MStringT<60>& a, const MStringT<60>& b, int count = 2147483647) {
  return MStringT<60>::CompareStrings(a, 0, b, 0, count);
}
int CompareCS(const MStringT<60>& a, const MStringT<60>& b) {
  return MStringT<60>::CompareStringsCS(a, 0, b, 0, 2147483647);
}
int Natural(const MStringT<60>& a, const MStringT<60>& b) { return MStringT<60>::CompareStringsAlphaNum(a, b); }
// Resizing to the present length keeps the characters but moves them from constant 8-bit storage
// to private 16-bit units.
MStringT<60> Wide(const char* text) {
  MStringT<60> s(text);
  s.PrepareToModifyAndResize(s.GetLength());
  return s;
}
}  // namespace

TEST(StringCompare, IgnoresCaseAndDiacritics) {
  EXPECT_EQ(Compare("abc", "ABC"), 0);
  EXPECT_EQ(Compare("abc", "abd"), -1);
  // A text that ends first gives -100, whereas a differing character gives -1, so the result tells
  // a prefix from a real difference.
  EXPECT_EQ(Compare("abc", "abcd"), -100);
  EXPECT_EQ(Compare("abcX", "ABCy", 3), 0);
  EXPECT_EQ(Compare("abc", "xyz", 0), 0);
  EXPECT_EQ(Compare(Units(u"\u00e9"), "e"), 0);
  EXPECT_EQ(Compare(Units(u"\u00c9cho"), "echo"), 0);
  EXPECT_EQ(CompareCS(Units(u"\u00e9"), "e"), 0);
  EXPECT_EQ(CompareCS(Units(u"\u00c9"), "E"), 0);
  // The CS form still drops accents, as the two lines above show, but keeps case apart.
  EXPECT_NE(CompareCS("E", "e"), 0);
  // An 8-bit byte from 192 up is the Latin-1 character and loses its accent too.
  EXPECT_EQ(Compare("caf\xE9", "CAFE"), 0);
  EXPECT_EQ(MStringT<60>::CompareStrings(MStringT<60>("xxHello"), 2, Units(u"hello"), 0, 5), 0);
}

TEST(StringCompare, AllOperandPairsAgree) {
  const char* pairs[][2] = {{"Alpha", "alpha"}, {"abc", "abd"}, {"Item 2", "Item 10"}, {"", "a"}, {"b", ""}};
  for (auto& pair : pairs) {
    // The pair in constant storage sets the expected value. The other combinations must return the
    // same number, not merely the same sign.
    int expected = Compare(pair[0], pair[1]);
    EXPECT_EQ(Compare(Wide(pair[0]), pair[1]), expected) << pair[0];
    EXPECT_EQ(Compare(pair[0], Wide(pair[1])), expected) << pair[0];
    EXPECT_EQ(Compare(Wide(pair[0]), Wide(pair[1])), expected) << pair[0];
    int natural = Natural(pair[0], pair[1]);
    EXPECT_EQ(Natural(Wide(pair[0]), Wide(pair[1])), natural) << pair[0];
    EXPECT_EQ(Natural(pair[0], Wide(pair[1])), natural) << pair[0];
  }
}

// Texts of one storage kind skip their identical leading units in blocks of 8 bytes; the
// mixed pairs compare character by character, so both must agree at every block edge,
// count limit and start.
TEST(StringCompare, BlockBoundariesAgreeWithCharacterOrder) {
  const char* pairs[][2] = {
      {"Parameter12", "Parameter200"}, {"Parameter", "PARAMETER"}, {"ParameteR", "Parameter1"},
      {"abcdefgh", "abcdefgh"},        {"abcdefgh", "abcdefgi"},   {"abcdefghijklmnopq", "abcdefghijklmnopQ"},
      {"abcdefghijklmnop", "abcdefghijklmnopx"}, {"abcd", "abcde"}, {"abcDefgh", "abcdEfgh"}, {"caf\xE9" "caf\xE9", "cafecafe"}};
  for (auto& pair : pairs)
    for (int start : {0, 1, 4})
      for (int count : {3, 4, 5, 8, 9, 16, 17, 2147483647}) {
        MStringT<60> a(pair[0]), b(pair[1]);
        // A start equal to the length is allowed and compares an empty rest, as with "abcd" at 4.
        // The shortest text here has 4 characters, so the skip matters once shorter texts or later
        // starts are added.
        if (start > a.GetLength() || start > b.GetLength()) continue;
        // One constant and one 16-bit operand take the character-by-character path, which makes
        // this result the reference for the block path.
        const int expected = MStringT<60>::CompareStrings(a, start, Wide(pair[1]), start, count);
        const int expectedCS = MStringT<60>::CompareStringsCS(a, start, Wide(pair[1]), start, count);
        SCOPED_TRACE(::testing::Message() << pair[0] << " " << pair[1] << " " << start << " " << count);
        EXPECT_EQ(MStringT<60>::CompareStrings(a, start, b, start, count), expected);
        EXPECT_EQ(MStringT<60>::CompareStrings(Wide(pair[0]), start, Wide(pair[1]), start, count), expected);
        EXPECT_EQ(MStringT<60>::CompareStringsCS(a, start, b, start, count), expectedCS);
        EXPECT_EQ(MStringT<60>::CompareStringsCS(Wide(pair[0]), start, Wide(pair[1]), start, count), expectedCS);
      }
  // The loop shows that the paths agree with each other; these checks also fix the result itself.
  // In the second one '1' against '2' decides, by character and not by number.
  EXPECT_EQ(Compare(Wide("Parameter12"), Wide("parameter12")), 0);
  EXPECT_LT(Compare(Wide("Parameter12"), Wide("Parameter200")), 0);
  EXPECT_EQ(Compare(Wide("abcdefghXYZ"), Wide("abcdefghxyz"), 8), 0);
}

TEST(StringCompare, NaturalOrderComparesNumbersWhereverDigitsMeet) {
  EXPECT_LT(Natural("Preset 9", "Preset 10"), 0);
  EXPECT_LT(Natural("Preset9", "Preset10"), 0);  // inside a word as well
  EXPECT_LT(Natural("a2", "a10"), 0);
  EXPECT_LT(Natural("a10", "b"), 0);
  EXPECT_LT(Natural("file2.wav", "file10.wav"), 0);
  EXPECT_EQ(Natural("Take007", "take7"), 0);  // leading zeros and case do not count
  EXPECT_LT(Natural("v1.9", "v1.10"), 0);
  EXPECT_LT(Natural("x9y2", "x9y10"), 0);
  EXPECT_LT(Natural("a-9", "a-10"), 0);  // a sign inside a word is a character
  EXPECT_LT(Natural("a5", "ab"), 0);     // a digit against a letter: characters
  EXPECT_LT(Natural("Item 2", "Item 10"), 0);
  EXPECT_GT(Natural("10", "9"), 0);
  EXPECT_EQ(Natural("007", "7"), 0);
  // The point is not a decimal point here: after the equal "1." the numbers 5 and 10 are compared,
  // so "1.5" comes first.
  EXPECT_LT(Natural("1.5", "1.10"), 0);
  EXPECT_LT(Natural("-5", "5"), 0);
  // A leading plus is not read as a sign, otherwise 5 would sort after -5.
  EXPECT_LT(Natural("+5", "-5"), 0);
  EXPECT_GT(Natural("a", ""), 0);
  EXPECT_EQ(Natural("", ""), 0);
  EXPECT_LT(Natural("2 b", "2 c"), 0);
  EXPECT_EQ(Natural("Track 2 Take", "track 2 take"), 0);
  // Runs too long for 64 bits wrap instead of overflowing.
  EXPECT_NE(Natural(Repeat('9', 40), Repeat('8', 40)), 0);

  std::vector<MStringT<60>> names = {"Preset 10", "Preset 9", "preset 1", "Bass 2"};
  // The comparator must be strict, so it returns true for a negative result and false for equal
  // names. "preset 1" sorts among the capitalised names because case is ignored.
  std::stable_sort(names.begin(), names.end(),
                   [](const MStringT<60>& a, const MStringT<60>& b) { return Natural(a, b) < 0; });
  std::vector<std::string> texts;
  for (auto& n : names) texts.push_back(Utf8(n));
  EXPECT_EQ(texts, (std::vector<std::string>{"Bass 2", "preset 1", "Preset 9", "Preset 10"}));
}

TEST(StringHash, FoldsCaseOverSixteenBitCharacters) {
  EXPECT_EQ(MStringAndHashT<24>("aBc").GetHash(), 0xED131F5Bu);
  EXPECT_EQ(MStringAndHashT<24>("ABC").GetHash(), 0xED131F5Bu);
  EXPECT_EQ(MStringAndHashT<24>("#").GetHash(), 0x7F1EFE34u);
  // The empty text hashes to 0, so a hash of 0 is a valid result and not an error.
  EXPECT_EQ(MStringAndHashT<24>("").GetHash(), 0u);
  static_assert(MStringHashCharacters("abc", 3) == 0xED131F5Bu, "literal hashes are built at compile time");

  MStringAndHashT<24> literal("Value");
  MStringAndHashT<24> read(Units(u"value"));
  EXPECT_EQ(literal.GetHash(), read.GetHash());
  EXPECT_EQ(literal.Compare(read), 0);
  // Hashing leaves the literal in constant storage; no private lower-case copy replaces it.
  EXPECT_EQ(literal.GetString().GetStorageMode(), MStringT<24>::kConstant);

  MStringAndHashT<24> accented(Units(u"\u00e9"));
  // Accents count here, unlike in CompareStrings, where U+00E9 equals "e".
  EXPECT_NE(accented.Compare(MStringAndHashT<24>("e")), 0);

  MStringAndHashT<24> longName(Repeat('n', 30));
  EXPECT_EQ(longName.GetString().GetStorageMode(), MStringT<24>::kHeap);
  // The text has outgrown the inline room, yet the hash must still cover all 30 characters and
  // match the one computed from plain 8-bit text.
  EXPECT_EQ(longName.GetHash(), MStringHashCharacters(std::string(30, 'n').c_str(), 30));
  MStringAndHashT<24> other;
  // The source string has a different inline size, and SetString has to bring the hash up to date
  // along with the text.
  other.SetString(MStringT<4>("abc"));
  EXPECT_EQ(other.GetHash(), 0xED131F5Bu);
}
