/*
 * Checks how a search text is split into alternatives and terms, and how the resulting filter
 * counts items in an XML tree. The first test runs pairs of search and text through a fresh filter
 * per case; the second reuses one filter, calling Initialize again before each new count. Matching
 * is by substring, ignoring case and accents. A text passes when all terms of at least one
 * alternative occur in it, or when the search is empty.
 */
#include <gtest/gtest.h>

#include "IoTestSupport.h"
#include "io/MKeywordFilter.h"
#include "io/MXmlItem.h"

TEST(KeywordFilter, AlternativesTermsAndSeparators) {
  struct Case {
    std::u16string search, text;
    bool passes;
  } cases[] = {
      {u"", u"anything", true},
      {u"bass&warm", u"Warm BASS pad", true},
      {u"bass&warm", u"bass lead", false},
      {u"bass|warm", u"a warm pad", true},
      {u"bass|warm", u"lead", false},
      {u"bass||warm", u"bass", true},     // a double "|" adds no alternative
      {u"bass&&warm", u"warm bass", true},  // a double "&" adds an empty term
      {u"bass&&warm", u"bass", false},
      {u"bass|", u"lead", false},          // a final "|" adds nothing (no empty alternative)
      {u"bass&", u"bass", true},
      {u"caf\u00e9", u"CAFE au lait", true},  // accents ignored both ways
      {u"cafe", u"Caf\u00e9", true},
      {u"ass", u"bass", true},  // substrings, not words
      {u"warm pad", u"warm  pad", false},  // the blank belongs to the term
  };
  for (const Case& c : cases) {
    MKeywordFilter filter;
    filter.Initialize(TextOf(c.search));
    EXPECT_EQ(filter.Is(TextOf(c.text)), c.passes) << Ascii(TextOf(c.search)) << " / " << Ascii(TextOf(c.text));
  }
  MKeywordFilter filter;
  // Only "a" and "b" remain: the empty piece between the bars and the one after the last bar are
  // dropped.
  filter.Initialize("a||b|");
  EXPECT_EQ(filter.GetAlternativeCount(), 2);
  filter.Initialize("");
  EXPECT_EQ(filter.GetAlternativeCount(), 0);
}

TEST(KeywordFilter, CountsMatchingItemsAtAnyDepth) {
  MXmlItem root("presets");
  auto preset = [](MXmlItem* parent, const char* name, const char* info) {
    MXmlItem* item = new MXmlItem("preset", parent);
    if (name) item->SetAttribute("name", MVariant(name));
    if (info) item->SetAttribute("info", MVariant(info));
    return item;
  };
  MXmlItem* folder = new MXmlItem("folder", &root);
  preset(&root, "Warm Pad", "soft");
  MXmlItem* outer = preset(folder, "Bass", "warm and deep");
  preset(outer, "Nested bass", "inside another preset");  // counted too
  preset(folder, nullptr, nullptr);                        // tested as " "
  new MXmlItem("PRESET", folder);                          // names compare ignoring case

  MKeywordFilter filter;
  // A filter that was never initialized passes everything, so this is the plain number of presets
  // at all depths.
  EXPECT_EQ(root.GetSubItemCountRecursiveSearch("preset", "name", "info", filter), 5);
  filter.Initialize("warm");
  EXPECT_EQ(root.GetSubItemCountRecursiveSearch("preset", "name", "info", filter), 2);
  // "Bass" passes through both terms of the first alternative; "Nested bass" lacks "deep" and
  // passes through "inside" in its info.
  filter.Initialize("bass&deep|inside");
  EXPECT_EQ(root.GetSubItemCountRecursiveSearch("preset", "name", "info", filter), 2);
  filter.Initialize(" ");
  EXPECT_EQ(root.GetSubItemCountRecursiveSearch("preset", "name", "info", filter), 5);
  // The two presets without attributes hold no "a", which leaves Warm Pad, Bass and Nested bass.
  filter.Initialize("a");
  EXPECT_EQ(root.GetSubItemCountRecursiveSearch("preset", "name", "info", filter), 3);
}
