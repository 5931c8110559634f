/*
 * Pins the results of searching, replacing and similarity scoring on strings. Search methods with
 * CS in their name tell upper from lower case, while the others treat A-Z and a-z as equal;
 * ReplaceAllT for texts takes that choice as its last argument, where 1 means exact case.
 * Replacing edits the string itself and returns the number of matches, so the checks look at the
 * count and then at the text.
 */
#include <gtest/gtest.h>

#include "kernel/MString.h"
#include "StringTestSupport.h"

TEST(StringSearch, ForwardAndBackwardWithAndWithoutCase) {
  MStringT<60> text("xABCx");
  EXPECT_EQ(text.SearchT(MStringT<60>("abc"), 0), 1);
  EXPECT_EQ(text.SearchCST(MStringT<60>("abc"), 0), -1);
  EXPECT_EQ(text.SearchCST(MStringT<60>("ABC"), 0), 1);
  // The only match starts at 1, before the start index 2.
  EXPECT_EQ(text.SearchT(MStringT<60>("abc"), 2), -1);
  EXPECT_EQ(text.SearchT(MStringT<60>("x"), 6), -1);
  EXPECT_EQ(text.SearchT(MStringT<60>("abcxyz"), 0), -1);
  EXPECT_EQ(text.SearchT(MStringT<60>("abc"), -4), 1);  // a negative start counts as 0
  EXPECT_EQ(Units(u"\u00c9t\u00e9").SearchT(Units(u"\u00e9"), 0), 2);  // only A-Z fold
  EXPECT_EQ(Units(u"\u00c9").SearchT(Units(u"\u00e9"), 0), -1);

  MStringT<60> path("a/b/c");
  EXPECT_EQ(path.SearchFromEndT(MStringT<60>("/"), 1000), 3);
  // The start is the highest index a match may have: the slashes stand at 1 and 3, so starting
  // from 2 finds 1, and a start of 1000 finds 3.
  EXPECT_EQ(path.SearchFromEndCST(MStringT<60>("/"), 2), 1);
  EXPECT_EQ(path.SearchFromEndT(MStringT<60>("/"), -1), -1);
  EXPECT_EQ(path.SearchFromEndT(MStringT<60>("A/B"), 100), 0);
  EXPECT_EQ(path.SearchFromEndCST(MStringT<60>("A/B"), 100), -1);
}

TEST(StringReplace, CharactersAndTexts) {
  MStringT<60> empty;
  EXPECT_EQ(empty.ReplaceAll(MChar('a'), MChar('b')), 0);
  // Replacing in an empty string must not turn it into a private copy.
  EXPECT_EQ(empty.GetStorageMode(), MStringT<60>::kConstant);
  MStringT<60> number("1,5,0");
  EXPECT_EQ(number.ReplaceAll(MChar(','), MChar('.')), 2);
  EXPECT_EQ(Utf8(number), "1.5.0");
  MStringT<60> untouched("abc");
  EXPECT_EQ(untouched.ReplaceAll(MChar('z'), MChar('y')), 0);
  EXPECT_EQ(Utf8(untouched), "abc");

  MStringT<60> letters("Aa");
  // The character form ignores case too, so both "A" and "a" are replaced.
  EXPECT_EQ(letters.ReplaceAllT(MChar('a'), MStringT<60>("x")), 2);
  EXPECT_EQ(Utf8(letters), "xx");
  MStringT<60> removed("Aa");
  EXPECT_EQ(removed.ReplaceAllT(MChar('a'), MStringT<60>()), 2);
  EXPECT_TRUE(removed.IsEmpty());

  MStringT<60> grow("ab");
  // The search goes on behind the inserted text. Looking at "abab" again would find the pattern in
  // its own replacement and never end.
  EXPECT_EQ(grow.ReplaceAllT(MStringT<60>("ab"), MStringT<60>("abab"), 1), 1);
  EXPECT_EQ(Utf8(grow), "abab");
  MStringT<60> mixed("One one ONE");
  EXPECT_EQ(mixed.ReplaceAllT(MStringT<60>("one"), MStringT<60>("2"), 0), 3);
  EXPECT_EQ(Utf8(mixed), "2 2 2");
  MStringT<60> exact("One one ONE");
  EXPECT_EQ(exact.ReplaceAllT(MStringT<60>("one"), MStringT<24>("2"), 1), 1);
  EXPECT_EQ(Utf8(exact), "One 2 ONE");
  MStringT<60> nothing("abc");
  // An empty pattern matches nowhere.
  EXPECT_EQ(nothing.ReplaceAllT(MStringT<60>(), MStringT<60>("x"), 0), 0);
  EXPECT_EQ(Utf8(nothing), "abc");
  MStringT<60> self("ab");
  // One object is target, pattern and replacement at once, so the arguments must stay readable
  // while the target is rewritten.
  EXPECT_EQ(self.ReplaceAllT(self, self, 1), 1);
  EXPECT_EQ(Utf8(self), "ab");
  MStringT<60> longer = Repeat('a', 100);
  // The text doubles to 200 characters, more than its first heap block can hold.
  EXPECT_EQ(longer.ReplaceAllT(MStringT<60>("a"), MStringT<60>("bb"), 1), 100);
  EXPECT_EQ(Utf8(longer), std::string(200, 'b'));
}

TEST(StringSimilarity, ScoresSharedTextsAndWordPrefixes) {
  struct Case {
    const char* a;
    const char* b;
    int score;
  };
  const Case cases[] = {
      {"Low Cut", "low cut", 13986}, {"Gain", "Output Gain", 3985}, {"Output Gain", "Gain", 3985},
      {"aa", "aaaa", 5994},          {"Hi Cut", "High cut frequency", 5}, {"Mix", "Dry/Wet", 0},
      {"Reverb", "Reverb", 11988},
  };
  // Texts equal but for case score 1998 per character here: 6 give 11988 and 7 give 13986.
  // Swapping "Gain" and "Output Gain" leaves the score at 3985.
  for (const Case& c : cases)
    EXPECT_EQ(MStringT<60>(c.a).GetSimilarity_SubStringsT(MStringT<60>(c.b)), c.score) << c.a << " / " << c.b;
  // The longest shared run is "cut", found regardless of case. An empty text or a length of 0
  // gives 0.
  EXPECT_EQ(MStringT<60>::MaxSubString(MStringT<60>("Cutoff"), 0, MStringT<60>("low CUT"), 6), 3);
  EXPECT_EQ(MStringT<60>::MaxSubString(MStringT<60>("abc"), 0, MStringT<60>(), 3), 0);
  EXPECT_EQ(MStringT<60>::MaxSubString(MStringT<60>("abc"), 0, MStringT<60>("abc"), 0), 0);
  EXPECT_EQ(MStringT<60>().GetSimilarity_SubStringsT(MStringT<60>("x")), 0);
}
