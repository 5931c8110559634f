/*
 * Exercises string lists, the paged string store, and the string operations that trim, split,
 * extract words and shorten. Two helpers convert between lists and vectors of standard strings, so
 * most tests are tables of inputs and expected pieces. Several tests also check the storage form,
 * because constant text is kept by pointer while private text is a copy. The store tests count
 * pages to show when a new one is opened and that earlier copies stay where they are.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/MStringList.h"
#include "kernel/StringTestSupport.h"

namespace {

using Classes = MStringT<60>::CutOffClassificators;

MStringList ListOf(const std::vector<std::string>& words) {
  MStringList list;
  for (const std::string& word : words) {
    MStringT<60> text;
    // SetText8 gives the list its own characters. A string constructed from a char pointer would
    // go on referring to word, which may be gone before the list is read.
    text.SetText8(word.data(), static_cast<int>(word.size()));
    list.Add(text);
  }
  return list;
}

std::vector<std::string> Words(const MStringList& list) {
  std::vector<std::string> words;
  for (int i = 0; i < list.GetCount(); ++i) words.push_back(Utf8(list[i]));
  return words;
}

TEST(StringList, JoinsWithAndWithoutSeparator) {
  EXPECT_EQ(Utf8(ListOf({"Low", "Cut"}).GetString()), "LowCut");
  EXPECT_EQ(Utf8(ListOf({"a", "b", "c"}).GetString(MStringT<60>(", "))), "a, b, c");
  // With one element no separator is added, yet the result is still a new text and not the
  // element's own storage. An empty list gives an empty constant text instead.
  MStringT<60> single = ListOf({"a"}).GetString(MStringT<60>(", "));
  EXPECT_EQ(Utf8(single), "a");
  EXPECT_NE(single.GetStorageMode(), MStringT<60>::kConstant) << "a new private text";
  MStringT<60> empty = MStringList().GetString(MStringT<60>(", "));
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.GetStorageMode(), MStringT<60>::kConstant);
  // More than one builder batch.
  MStringList many;
  for (int i = 0; i < 100; ++i) many.Add(MStringT<60>("abcdef"));
  EXPECT_EQ(many.GetString().GetLength(), 600);
}

TEST(StringList, WordSimilarityScores) {
  const struct {
    std::vector<std::string> a, b;
    int score;
  } cases[] = {
      {{"gain", "left"}, {"Gain", "Left"}, 81920},
      {{"gain"}, {"gain", "left"}, 2147483646},
      {{}, {"a", "b", "c"}, 2147483644},
      {{}, {}, 2147483647},
      {{"freq", "x"}, {"frequency", "y"}, 4},  // common prefixes only
  };
  // A full match scores 2147483647, less one for each word by which the counts differ: nothing
  // against three words gives 2147483644. Words equal except for case score far lower, at 81920.
  // With prefixes alone the shared characters count: "freq" and "frequency" share 4, "x" and "y"
  // none, giving 4.
  for (const auto& c : cases) EXPECT_EQ(ListOf(c.a).GetSimilarity_Words(ListOf(c.b)), c.score);
  // Diacritics do not count for an exact match, case does.
  EXPECT_EQ(ListOf({"x"}).GetSimilarity_Words(MStringList()), 2147483646);
  MStringList accented;
  accented.Add(Units(u"caf\u00e9"));
  EXPECT_EQ(ListOf({"cafe"}).GetSimilarity_Words(accented), 2147483647);
}

// Each case sorts its input and must give exactly the expected order; equal neighbours
// ("7" and "007", names differing only in case) must keep the order they came in.
TEST(StringList, NaturalSortsAreStable) {
  using Sort = void (MStringList::*)();
  // The sort is a member pointer, so one table serves both the plain order and the file order. The
  // file order puts names without a folder first, then goes folder by folder, each in natural
  // order.
  const struct {
    Sort sort;
    std::vector<std::string> in, out;
  } cases[] = {
      {&MStringList::SortAlphaNum, {}, {}},
      {&MStringList::SortAlphaNum, {"only"}, {"only"}},
      {&MStringList::SortAlphaNum, {"Item 10", "Item 2"}, {"Item 2", "Item 10"}},
      {&MStringList::SortAlphaNum, {"10", "9"}, {"9", "10"}},
      // Numbers inside a word compare by value too.
      {&MStringList::SortAlphaNum, {"Preset10", "Preset9"}, {"Preset9", "Preset10"}},
      {&MStringList::SortAlphaNum, {"b", "a10", "a2"}, {"a2", "a10", "b"}},
      {&MStringList::SortAlphaNum, {"Preset 10", "Preset 9"}, {"Preset 9", "Preset 10"}},
      {&MStringList::SortAlphaNum, {"7", "b", "007", "a"}, {"7", "007", "a", "b"}},
      {&MStringList::SortAlphaNum, {"007", "b", "7", "a"}, {"007", "7", "a", "b"}},
      {&MStringList::SortAlphaNum, {"beta", "Alpha", "alpha"}, {"Alpha", "alpha", "beta"}},
      {&MStringList::SortAlphaNumFileList, {"Sub/a.preset", "b.preset"}, {"b.preset", "Sub/a.preset"}},
      {&MStringList::SortAlphaNumFileList, {"Sub/x", "Other/y"}, {"Other/y", "Sub/x"}},
      {&MStringList::SortAlphaNumFileList, {"x/Take 10", "z", "x/Take 9", "a"}, {"a", "z", "x/Take 9", "x/Take 10"}},
      {&MStringList::SortAlphaNumFileList, {"Sub/A", "top", "sub/a"}, {"top", "Sub/A", "sub/a"}},
      {&MStringList::SortAlphaNumFileList, {"sub/a", "top", "Sub/A"}, {"top", "sub/a", "Sub/A"}},
  };
  for (const auto& c : cases) {
    MStringList list = ListOf(c.in);
    (list.*c.sort)();
    EXPECT_EQ(Words(list), c.out);
  }
  // Constant and private texts of one list compare by their characters alike.
  MStringList mixed;
  mixed.Add(MStringT<60>("Take 10"));
  mixed.Add(Units(u"Take 9"));
  mixed.Add(MStringT<60>("Take 1"));
  mixed.SortAlphaNum();
  EXPECT_EQ(Words(mixed), (std::vector<std::string>{"Take 1", "Take 9", "Take 10"}));
}

TEST(StringList, ListOfStringListsReleasesItsLists) {
  MStringListList lists;
  lists.AllocateUp(3);
  for (int i = 0; i < 3; ++i) lists.Add(ListOf({"a", std::string(80, 'x')}));
  // The lists at 1 and 2 go, and the list at 0 must keep its texts.
  lists.DeleteAllFrom(1);
  EXPECT_EQ(lists.GetCount(), 1);
  EXPECT_EQ(Words(lists[0])[0], "a");
}

TEST(StringSet, StoresCopiesInPages) {
  MStringSet set;
  const char* literal = "constant";
  // Constant text comes back as the same pointer and takes no page, so it must itself live as long
  // as the result is used.
  EXPECT_EQ(set.Add(MStringT<60>(literal)), literal);
  EXPECT_EQ(set.GetPageCount(), 0);
  const char* first = set.Add(Units(u"0123456789"));
  const char* second = set.Add(Units(u"abcdefghij"));
  EXPECT_EQ(set.GetPageCount(), 1);
  // Ten characters and a terminating zero take 11 bytes, and the next copy follows directly.
  EXPECT_EQ(second, first + 11);
  EXPECT_STREQ(first, "0123456789");
  // U+0107 is stored as its base letter; U+00E9 as its own byte.
  const char* accents = set.Add(Units(u"\u0107\u00e9"));
  EXPECT_EQ(accents[0], 'c');
  EXPECT_EQ(static_cast<unsigned char>(accents[1]), 0xE9);
  // With its terminator this text is 8192 bytes, exactly the largest page, so it cannot share the
  // page already begun. One character more cannot be stored and throws below.
  const char* full = set.Add(Repeat('z', 8191));
  EXPECT_EQ(set.GetPageCount(), 2);
  EXPECT_EQ(std::string(full).size(), 8191u);
  EXPECT_STREQ(first, "0123456789") << "earlier copies never move";
  try {
    set.Add(Repeat('z', 8192));
    ADD_FAILURE();
  } catch (MException& e) {
    EXPECT_EQ(Utf8(e.m_Message), "MStringSet failure");
  }
  // The failed Add must not leave a page behind.
  EXPECT_EQ(set.GetPageCount(), 2);
  for (int i = 0; i < 20; ++i) set.Add(Repeat('q', 5000));
  // Each text takes 5001 bytes and two do not fit into 8192, so the 20 texts open 20 pages on top
  // of the 2.
  EXPECT_EQ(set.GetPageCount(), 22);
}

// Pages grow from 512 bytes, doubling up to 8192: a set of a few texts keeps a small page,
// and a text that a page cannot hold opens a page of its own size.
TEST(StringSet, PagesGrowFromSmallOnesAndCopiesNeverMove) {
  MStringSet set;
  std::vector<const char*> copies;
  const struct {
    int texts, pages;  // texts of 100 characters (101 bytes) added so far
  } steps[] = {{5, 1}, {6, 2}, {15, 2}, {16, 3}, {35, 3}, {36, 4}, {75, 4}, {76, 5}, {156, 5}, {157, 6}, {237, 6}, {238, 7}};
  // The steps sit on both sides of each page change. 512 bytes hold 5 texts (505), 1024 hold 10,
  // 2048 hold 20, 4096 hold 40 and 8192 hold 81 (8181), so pages are full at 5, 15, 35, 75, 156
  // and 237 texts.
  for (const auto& step : steps) {
    while (static_cast<int>(copies.size()) < step.texts)
      copies.push_back(set.Add(Repeat(static_cast<char>('a' + copies.size() % 26), 100)));
    EXPECT_EQ(set.GetPageCount(), step.pages) << step.texts;
  }
  // The old pointers are read again after all pages were opened; a page that had been reallocated
  // would show up here.
  for (size_t i = 0; i < copies.size(); ++i)
    EXPECT_EQ(std::string(copies[i]), std::string(100, static_cast<char>('a' + i % 26))) << i;

  MStringSet large;
  large.Add(Repeat('x', 3000));
  EXPECT_EQ(large.GetPageCount(), 1) << "the first page holds the text that opens it";
  large.Add(Repeat('y', 2999));
  EXPECT_EQ(large.GetPageCount(), 2);
}

// ---- Trimming and removing ------------------------------------------------------------------

TEST(Trimming, CutsClassesFromEitherEndOrInside) {
  Classes::Whitespace whitespace;
  Classes::WhitespaceAndNumber numbers;
  Classes::AllExceptAlpha alpha;
  Classes::BadCharacter bad;

  MStringT<60> s("Gain 12 ");
  // The class takes blanks and digits alike, so the cut runs from the last blank through "12" and
  // stops at the "n".
  s.CutOffFromEndT(numbers);
  EXPECT_EQ(Utf8(s), "Gain");
  s = " 2 Gain";
  s.CutOffFromBeginningT(numbers);
  EXPECT_EQ(Utf8(s), "Gain");
  s = "\t  \n";
  // Nothing in the text stops the cut, so it has to end at the end of the text and leave it empty.
  s.CutOffFromBeginningT(whitespace);
  EXPECT_TRUE(s.IsEmpty());
  s = "   ";
  s.CutOffFromEndT(whitespace);
  EXPECT_TRUE(s.IsEmpty());
  s = "";
  s.CutOffInsideT(whitespace);
  EXPECT_TRUE(s.IsEmpty());
  s = "a b\tc";
  s.CutOffInsideT(whitespace);
  EXPECT_EQ(Utf8(s), "abc");

  MStringT<60> preset = Units(u"My Preset #1! \u00e9");
  preset.CutOffInsideT(alpha);
  // Digits survive this class despite its name: the "1" stays, while blanks, "#", "!" and the
  // accented letter go.
  EXPECT_EQ(Utf8(preset), "MyPreset1");

  s = "a\tb\r\nc\x01";
  s.CutOffInsideT(bad);
  // Tab and line feed are kept; the carriage return and the control character 1 are removed.
  EXPECT_EQ(Utf8(s), "a\tb\nc");

  Classes::Filter integers{MCharFilter::Integer};
  s = "-12ab3";
  s.CutOffInsideT(integers);
  // The integer filter lets the minus through as well as the digits.
  EXPECT_EQ(Utf8(s), "-123");
}

TEST(Trimming, ConstantTextBecomesPrivateEvenWhenNothingGoes) {
  Classes::Whitespace whitespace;
  MStringT<60> s("kept");
  s.CutOffFromEndT(whitespace);
  EXPECT_NE(s.GetStorageMode(), MStringT<60>::kConstant);
  EXPECT_EQ(Utf8(s), "kept");
}

// ---- Splitting ------------------------------------------------------------------------------

TEST(Splitting, EmptyPiecesAndFinalSeparator) {
  const struct {
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a,b", {"a", "b"}}, {",a", {"", "a"}}, {"a,,b", {"a", "", "b"}}, {"a,", {"a"}},
      {",", {""}},         {"a,,", {"a", ""}}, {"", {}},
  };
  for (const auto& c : cases) {
    MStringList list;
    // A separator closes a piece even if it is empty, but the rest after the last separator is
    // added only when it has characters. So "a,," gives "a" and "", and an empty text gives no
    // piece.
    MStringT<60>(c.text).Split(',', list);
    EXPECT_EQ(Words(list), c.pieces) << c.text;
  }
}

TEST(Splitting, AppendsToWhatTheListHolds) {
  MStringList list = ListOf({"x"});
  // Split does not clear the list, so a caller who wants just the new pieces must pass an empty
  // one.
  MStringT<60>("a b").Split(' ', list);
  EXPECT_EQ(Words(list), (std::vector<std::string>{"x", "a", "b"}));
}

TEST(Splitting, WhitespaceCountsEachCharacter) {
  Classes::Whitespace whitespace;
  MStringList list;
  MStringT<60>("a  b").SplitT(whitespace, list, MStringT<60>());
  EXPECT_EQ(Words(list), (std::vector<std::string>{"a", "", "b"}));
}

TEST(Splitting, IntoIntegers) {
  Classes::SpecificCharacter comma{','};
  MStaticList<int, 32> numbers;
  // A piece that does not start with a digit or a minus reads as 0, which covers the empty piece,
  // "x", " 5" with its blank and "+5".
  MStringT<60>("3,,-7,x, 5,+5").SplitT(comma, numbers, 0);
  ASSERT_EQ(numbers.GetCount(), 6);
  const int expected[] = {3, 0, -7, 0, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(numbers[i], expected[i]) << i;
  MStaticList<int, 32> many;
  MStringT<60> text;
  // 40 numbers exceed the 32 inline places, so the list must move its elements out and lose none.
  for (int i = 0; i < 40; ++i) text << (i ? ",1" : "1");
  text.SplitT(comma, many, 0);
  EXPECT_EQ(many.GetCount(), 40);
  EXPECT_FALSE(many.IsInline());
}

// ---- Words ----------------------------------------------------------------------------------

TEST(Words, ExtractionWithAndWithoutJoinedNumbers) {
  const struct {
    const char* text;
    char join;
    std::vector<std::string> words;
  } cases[] = {
      {"Gain (dB)", 0, {"Gain", "dB", ""}},
      {"Band 1 Gain", 1, {"Band 1", "Gain"}},
      {"Delay 2 3", 1, {"Delay 2 3"}},
      {"Mode 2nd Band", 1, {"Mode", "2nd", "Band"}},
      {"Gain (dB)", 1, {"Gain", "dB"}},
      {" - ", 0, {""}},
      {" - ", 1, {""}},
      {"", 1, {}},
  };
  // With join set, a number is attached to the word before it, so "Band 1 Gain" gives "Band 1" and
  // "Gain", but "2nd" is not a number and stands alone. Without it, a text ending in a separator
  // yields a final empty word. Text with no word characters gives one empty word, and empty text
  // gives none.
  for (const auto& c : cases) {
    MStringList constant, units;
    MStringT<60>(c.text).ExtractWords(constant, c.join);
    MStringT<60> wide;
    // SetText8 stores the same characters as private text, so both storage forms go through the
    // extraction.
    wide.SetText8(c.text, static_cast<int>(std::string(c.text).size()));
    wide.ExtractWords(units, c.join);
    EXPECT_EQ(Words(constant), c.words) << c.text;
    EXPECT_EQ(Words(units), c.words) << c.text;
  }
  MStringList list;
  Repeat('w', 400).ExtractWords(list, 1);
  EXPECT_EQ(list[0].GetLength(), 400);
}

// ---- Shortening -----------------------------------------------------------------------------

TEST(Shortening, FitsNamesToTheMaximum) {
  const struct {
    const char* text;
    int maximum;
    const char* result;
  } cases[] = {
      {"Low cut frequency", 10, "LowCutFreq"},
      {"Low cut", 6, "LowCut"},
      {"a b c d e", 3, "ABC"},
      {" Gain", 4, "Gain"},
      {"low Cut", 7, "low Cut"},
      {"Long name", 20, "Long name"},
      {"Frequency", 4, "Freq"},
      {"abc", -1, ""},
  };
  // A text that already fits is returned unchanged, such as "low Cut" at 7. Otherwise blanks go,
  // words are capitalised and letters are dropped: "Low cut frequency" at 10 becomes 3 + 3 + 4
  // characters, "LowCutFreq". A negative maximum gives an empty text.
  for (const auto& c : cases) EXPECT_EQ(Utf8(MStringT<60>(c.text).GetSmartShortened(c.maximum)), c.result) << c.text;
}

}  // namespace
