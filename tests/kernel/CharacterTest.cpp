/*
 * Checks character conversion, character classes and text search against small tables of inputs
 * and expected results. Single characters come first, then whole texts changed in place, then a
 * search object that is initialized once with a pattern and reused for several texts. Expected
 * texts are compared as UTF-8 bytes.
 */
#include <gtest/gtest.h>

#include "kernel/MChar.h"
#include "kernel/MException.h"
#include "kernel/MStringSearch.h"
#include "StringTestSupport.h"

TEST(Characters, DiacriticsTableIsSortedAndMapsToBaseLetters) {
  // A fatal check, because the lines below index the table up to 987.
  ASSERT_EQ(MChar::kDiacriticsCount, 988);
  EXPECT_EQ(MChar::RemoveDiacriticsTab[0].m_Character, 0x00C0);
  EXPECT_EQ(MChar::RemoveDiacriticsTab[987].m_Character, 0xFB4E);
  // Strictly rising order also rules out duplicate characters.
  for (int i = 1; i < MChar::kDiacriticsCount; ++i)
    ASSERT_LT(MChar::RemoveDiacriticsTab[i - 1].m_Character, MChar::RemoveDiacriticsTab[i].m_Character) << i;
  struct Case {
    unsigned short in, out;
  };
  // The table's ends, 0x00C0 and 0xFB4E, are tried together with 0x00BF and 0xFFFF outside them. A
  // character without an entry comes back unchanged, and a result need not be a letter: 0x0385
  // gives 0x00A8. Two marks go in one step, as 0x1E08 gives C.
  const Case cases[] = {{0x00C7, 'C'},     {0x0107, 'c'},    {0x00DF, 0x00DF}, {0x00C6, 0x00C6},
                        {0x212B, 0x212B},  {0x00C0, 'A'},    {0x00C5, 'A'},    {0x1E08, 'C'},
                        {0x01D5, 'U'},     {0x0385, 0x00A8}, {0x09CB, 0x09C7}, {0x1F71, 0x1F71},
                        {0x0344, 0x0344},  {0xAC00, 0xAC00}, {0xFB4E, 0x05E4}, {'z', 'z'},
                        {0x00BF, 0x00BF},  {0xFFFF, 0xFFFF}};
  for (const Case& c : cases) EXPECT_EQ(MChar(c.in).GetWithoutDiacritics(), c.out) << std::hex << c.in;
}

TEST(Characters, HexadecimalDigits) {
  EXPECT_EQ(MChar('f').ConvertHexaToNumber(), 15);
  EXPECT_EQ(MChar('A').ConvertHexaToNumber(), 10);
  EXPECT_EQ(MChar('7').ConvertHexaToNumber(), 7);
  // In ASCII, G and g follow the last hexadecimal letters and the slash comes right before 0, so a
  // range check that is off by one fails here.
  for (char bad : {'G', 'g', ' ', '/'}) {
    try {
      MChar(bad).ConvertHexaToNumber();
      ADD_FAILURE() << bad << " was accepted";
    } catch (const MException& e) {
      EXPECT_EQ(Utf8(e.m_Message), "Invalid character to be converted to a number.");
      EXPECT_TRUE(e.m_Caption.IsEmpty());
      EXPECT_EQ(e.m_Code, 0);
    }
  }
  EXPECT_STREQ(MChar::HexaCharacters, "0123456789ABCDEF");
}

TEST(Characters, LowerCaseAndRemoveDiacriticsOfTexts) {
  MStringT<60> text = Units(u"\u00c0BC \u0393");
  text.LowerCase();
  // The literal is split after \x80 because b and c are hexadecimal digits and would be read as
  // part of the escape.
  EXPECT_EQ(Utf8(text), "\xC3\x80" "bc \xCE\x93");  // only A-Z change
  text.RemoveDiacritics();
  // The first letter becomes a capital A, since LowerCase had left the accented capital alone.
  EXPECT_EQ(Utf8(text), "Abc \xCE\x93");
  MStringT<60> constant("MiXeD");
  MStringT<60> copy(constant);
  constant.LowerCase();
  EXPECT_EQ(Utf8(constant), "mixed");
  EXPECT_EQ(Utf8(copy), "MiXeD");
}

TEST(Characters, FiltersAcceptTheirClasses) {
  const MCharFilter::Interface* filters[] = {&MCharFilter::All, &MCharFilter::AlphaStrict, &MCharFilter::Integer,
                                             &MCharFilter::Float};
  const int masks[] = {23, 3, 2, 6};
  //                         All  Alpha Integer Float
  struct Case {
    char c;
    bool accepted[4];
  };
  // AlphaStrict takes digits as well as letters. Integer takes a minus but no plus, and Float
  // takes both comma and point but no exponent letter.
  const Case cases[] = {{'5', {true, true, true, true}},    {'a', {true, true, false, false}},
                        {'-', {true, false, true, true}},   {',', {true, false, false, true}},
                        {'.', {true, false, false, true}},  {'+', {true, false, false, false}},
                        {'e', {true, true, false, false}},  {' ', {true, false, false, false}}};
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(filters[f]->GetCharacterMask(), masks[f]);
    for (const Case& c : cases) EXPECT_EQ(filters[f]->IsGoodCharacter(MChar(c.c)), c.accepted[f]) << f << c.c;
  }
  EXPECT_FALSE(MCharFilter::AlphaStrict.IsGoodCharacter(MChar(0xE9)));
}

TEST(PreparedSearch, IgnoresDiacriticsAndCase) {
  MStringSearch search;
  search.Initialize(MStringT<60>("Equalizer"), 0);
  EXPECT_EQ(search.Search(Units(u"Dynamic \u00c9QUALIZER"), 0), 8);
  EXPECT_EQ(search.Search(MStringT<60>("dynamic equalizer"), 0), 8);  // constant text
  // The match starts at 8, so a search from 9 has passed it.
  EXPECT_EQ(search.Search(Units(u"Dynamic \u00c9QUALIZER"), 9), -1);
  EXPECT_EQ(search.Search(MStringT<60>("Equalize"), 0), -1);  // the shift reads the terminator

  MStringSearch exact;
  // With 1 the case must match, while diacritics are still ignored, as the next two searches show.
  exact.Initialize(MStringT<60>("Gain"), 1);
  EXPECT_EQ(exact.Search(MStringT<60>("gain"), 0), -1);
  EXPECT_EQ(exact.Search(Units(u"G\u00e4in"), 0), 0);
  EXPECT_EQ(exact.Search(Units(u"Output Gain"), 0), 7);  // ends at the last character
  // A negative start counts as the beginning of the text.
  EXPECT_EQ(exact.Search(Units(u"Output Gain"), -3), 7);

  MStringSearch empty;
  empty.Initialize(MStringT<60>(), 0);
  // An empty pattern matches where the search starts, even at the end of the text (3), but not
  // beyond it (4).
  EXPECT_EQ(empty.Search(MStringT<60>("abc"), 3), 3);
  EXPECT_EQ(empty.Search(MStringT<60>("abc"), 4), -1);

  // Repeated pattern letters keep the shift of their last occurrence.
  MStringSearch repeated;
  repeated.Initialize(MStringT<60>("abab"), 0);
  // At 0 the text reads aaba, so the pattern must move by one to match at 1. A shift of three,
  // taken from the pattern's first b, would jump over that match and return 3.
  EXPECT_EQ(repeated.Search(MStringT<60>("aabababab"), 0), 1);
}
