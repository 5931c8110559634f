// The keyword tables of GUI definitions kept beside their enumerations: colours, style
// metrics, cursors, control types and modal values (with icons, bitmaps and alignments for
// their builds): every keyword in any case, the fallbacks, and the texts a value shows.
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/MStyleIndices.h"
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/core/MStdCursor.h"
#include "gui/windowsystem/MWindowSystem.h"
#include "kernel/MKeywordResolver.h"
#include "kernel/StringTestSupport.h"

namespace {

// One row for a keyword table: its names, its length, its parse function and the results expected
// of them. A name's index in the array is the value the parser must give, so the tests can loop
// over rows without knowing the enumeration types.
struct Table {
  const char* name;
  const char* const* names;
  int count;
  int (*parse)(const MStringT<60>&);
  // What the parser gives for a text that is not in the table. It need not be 0: colours fall back
  // to 1 (Shape) and control types to 2 (Window).
  int fallback;
  int hashLength;    // of the built resolver; 0: not checked
  int longestChain;  // likewise
};

// The icon row takes ParsedCount as its length, so the loops below stop at the names that the
// parser is expected to find.
const Table kTables[] = {
    {"MStdColor", MStdColor::Names, MStdColor::Count, &MStdColor::ParseString, 1, 0, 0},
    {"MStyleMetrics", MStyleMetrics::Names, MStyleMetrics::Count, &MStyleMetrics::ParseString, 0, 10, 3},
    {"MStdCursor", MStdCursor::Names, MStdCursor::Count, &MStdCursor::ParseString, 0, 0, 0},
    {"MControlType", MControlType::Names, MControlType::Count, &MControlType::ParseString, 2, 6, 3},
    {"MModalValue", MModalValue::Names, MModalValue::Count, &MModalValue::ParseString, 0, 0, 0},
    {"MStdIcon", MStdIcon::Names, MStdIcon::ParsedCount, &MStdIcon::ParseString, 0, 8, 4},
    {"MAlignment", MAlignment::Names, MAlignment::Count, &MAlignment::ParseString, 0, 8, 2},
};

// A keyword in lower case, upper case and alternating case.
std::vector<MStringT<60>> Cases(const char* keyword) {
  std::vector<MStringT<60>> cases;
  // Mode 0 gives lower case, mode 1 upper case, and mode 2 raises the letters at odd positions:
  // "shape" becomes "shape", "SHAPE" and "sHaPe".
  for (int mode = 0; mode < 3; ++mode) {
    std::string text = keyword;
    for (size_t i = 0; i < text.size(); ++i) {
      // The cast keeps the argument in the range toupper and tolower accept; a negative char would
      // be undefined behaviour.
      const unsigned char c = static_cast<unsigned char>(text[i]);
      const bool upper = mode == 1 || (mode == 2 && i % 2 == 1);
      text[i] = static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
    }
    MStringT<60> units;
    units.SetText8(text.data(), static_cast<int>(text.size()));
    cases.push_back(units);
  }
  return cases;
}

TEST(GuiKeywordTables, EveryKeywordIsFoundInAnyCase) {
  for (const Table& table : kTables) {
    for (int i = 0; i < table.count; ++i) {
      // An empty name cannot be looked up: parsing "" gives the table's fallback, not i.
      if (!*table.names[i]) continue;  // the cursors without keyword
      // Because the index itself is expected, two names in one table that differ only in letter
      // case could not both pass.
      for (const MStringT<60>& text : Cases(table.names[i]))
        EXPECT_EQ(table.parse(text), i) << table.name << " " << Utf8(text);
    }
    EXPECT_EQ(table.parse(""), table.fallback) << table.name;
    EXPECT_EQ(table.parse("no such keyword"), table.fallback) << table.name;
  }
}

// N has to be a compile-time constant while Table::count is a run-time value, so the caller picks
// the instantiation with a switch.
template <int N>
void CheckBuild(const Table& table) {
  MKeywordResolver<N> resolver(table.names);
  EXPECT_EQ(resolver.GetHashLength(), table.hashLength) << table.name;
  EXPECT_EQ(resolver.GetLongestChain(), table.longestChain) << table.name;
}

TEST(GuiKeywordTables, TablesBuildWithShortChains) {
  for (const Table& table : kTables) {
    // Rows with a hash length of 0 carry no expected build figures, which leaves style metrics,
    // control types, icons and alignments.
    if (table.hashLength == 0) continue;
    switch (table.count) {
      case 11: CheckBuild<11>(table); break;
      case 25: CheckBuild<25>(table); break;
      case 50: CheckBuild<50>(table); break;
      case 138: CheckBuild<138>(table); break;
      // Adding a keyword to a checked table changes its count and ends here, until a case for the
      // new size and new expected figures are entered.
      default: ADD_FAILURE() << table.name << " has an unexpected count " << table.count;
    }
  }
}

TEST(GuiKeywordTables, FallbacksAndListedTexts) {
  struct Case {
    int (*parse)(const MStringT<60>&);
    const char* text;
    int value;
  };
  // Near misses matter here as much as hits: "menu" and "menubar" must stay apart, and
  // "LabelSpaces", one letter longer than a real keyword, must give the fallback XSpaceInMContent
  // instead of LabelSpace.
  const Case cases[] = {
      {&MStdColor::ParseString, "purple", MStdColor::Shape},  {&MStdColor::ParseString, "", MStdColor::Shape},
      {&MStdColor::ParseString, "TEXT", MStdColor::Text},     {&MStdColor::ParseString, "Blue", MStdColor::Blue},
      {&MControlType::ParseString, "widget", MControlType::Window},
      {&MControlType::ParseString, "", MControlType::Window},
      {&MControlType::ParseString, "Empty", MControlType::Empty},
      {&MControlType::ParseString, "menu", MControlType::Menu},
      {&MControlType::ParseString, "menubar", MControlType::MenuBar},
      {&MModalValue::ParseString, "Cancel", MModalValue::Cancel},
      {&MModalValue::ParseString, "maybe", MModalValue::None},
      {&MStyleMetrics::ParseString, "labelspace", MStyleMetrics::LabelSpace},
      {&MStyleMetrics::ParseString, "UnitColorizeTracker", MStyleMetrics::UnitColorizeTracker},
      {&MStyleMetrics::ParseString, "LabelSpaces", MStyleMetrics::XSpaceInMContent},
      {&MStdCursor::ParseString, "ArrowLR", MStdCursor::ArrowLR},
      {&MStdCursor::ParseString, "dropaccepted", MStdCursor::Arrow},
  };
  for (const Case& c : cases) EXPECT_EQ(c.parse(c.text), c.value) << c.text;
  // Pins the number itself together with the name at that index, so inserting or reordering a
  // metric in the enumeration or in the names shows up here.
  EXPECT_EQ(MStyleMetrics::LabelSpace, 7);
  EXPECT_STREQ(MStyleMetrics::Names[7], "LabelSpace");
  EXPECT_STREQ(MStyleMetrics::Names[26], "NoColor2ForTextAndShapes");
  EXPECT_STREQ(MControlType::Names[MControlType::CaptionButton], "captionbutton");
  EXPECT_STREQ(MStdColor::Names[MStdColor::Shape], "shape");
}

// Every cursor value has an entry, so the text of a value and the resolver's build never
// read past the table; the two drag-and-drop cursors show an empty text that no parse
// gives back.
TEST(GuiKeywordTables, EveryCursorValueHasAText) {
  // An assertion, because the loop below indexes the table up to Count and would read past the end
  // of a shorter one.
  ASSERT_EQ(std::size(MStdCursor::Names), static_cast<size_t>(MStdCursor::Count));
  // DropRefused has to stay the last value; a cursor added after it without an update here fails.
  EXPECT_EQ(MStdCursor::Count, MStdCursor::DropRefused + 1);
  for (int value = 0; value < MStdCursor::Count; ++value) {
    const char* text = MKeywordText(MStdCursor::Names, value);
    ASSERT_NE(text, nullptr) << value;
    // Values before DropAccepted survive the trip from value to text and back. From DropAccepted
    // on the text is empty, and parsing that gives Arrow, so only the text is compared.
    if (value < MStdCursor::DropAccepted) EXPECT_EQ(MStdCursor::ParseString(text), value) << text;
    else EXPECT_STREQ(text, "") << value;
  }
  EXPECT_STREQ(MStdCursor::Names[MStdCursor::Hollow], "hollow");
  EXPECT_EQ(MStdCursor::ParseString(""), MStdCursor::Arrow);
  MKeywordResolver<MStdCursor::Count> resolver(MStdCursor::Names);
  EXPECT_EQ(resolver.Get("hollow"), MStdCursor::Hollow);
  // The resolver itself reports a miss as -1; the fallback to Arrow seen two checks earlier
  // belongs to ParseString.
  EXPECT_EQ(resolver.Get("x"), -1);
}

}  // namespace
