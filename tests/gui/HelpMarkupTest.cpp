// The help mark-up turned into HTML: the tag table in its order and letter cases, and the
// icon tags replaced by "This" or removed.
#include <gtest/gtest.h>

#include <string>

#include "gui/core/MHelpMarkup.h"
#include "kernel/StringTestSupport.h"

namespace {

MStringT<60> Str(const std::string& text) {
  MStringT<60> s;
  s.SetText8(text.data(), static_cast<int>(text.size()));
  return s;
}

std::string Html(const std::string& markup) { return Utf8(ProcessDocumentationString(Str(markup))); }

std::string WithoutIcons(const std::string& text) {
  MStringT<60> s = Str(text);
  ReplaceImgWithThis(s);
  return Utf8(s);
}

TEST(HelpMarkup, TagsBecomeSpansBreaksAndHeadingsInAnyLetterCase) {
  struct Case {
    const char *markup, *html;
  };
  for (const Case& c : {
           Case{"<NAME>Gain</Name>", "<span class=\"name\">Gain</span>"},
           Case{"a<p>b</p>", "a<br />b"},
           Case{"<shortcutnop>x</shortcutnop>", "<span class=\"shortcutnop\">x</span>"},
           Case{"<Shortcut>Ctrl</SHORTCUT>", "<span class=\"shortcut\">Ctrl</span>"},
           Case{"<control>Knob</control> <value>3</value> <range>0-1</range>",
                "<span class=\"control\">Knob</span> <span class=\"value\">3</span> <span class=\"range\">0-1</span>"},
           Case{"<reference>r</reference><symbol>s</symbol><example>e</example>",
                "<span class=\"reference\">r</span><span class=\"symbol\">s</span><span class=\"example\">e</span>"},
           Case{"<cred>r</cred><cBlue>b</cblue><cgreen>g</cgreen><module>M</module>",
                "<span class=\"cred\">r</span><span class=\"cblue\">b</span><span class=\"cgreen\">g</span>"
                "<span class=\"module\">M</span>"},
           Case{"<l1>A</l1><header1>B</header1>", "<h3>A</h3><h3>B</h3>"},
           Case{"<l2>A</l2><L3>B</l3><header2>C</HEADER2>", "<h2>A</h2><h2>B</h2><h2>C</h2>"},
           // Not in the table: unchanged.
           Case{"<b>x</b><center>y</center><l4>z</l4>", "<b>x</b><center>y</center><l4>z</l4>"},
           Case{"<p singleline=1>x", "<p singleline=1>x"},
           Case{"<img icon=\"knob\"> turns", "<img icon=\"knob\"> turns"},
           Case{"", ""},
           Case{"<name", "<name"},
       }) {
    EXPECT_EQ(Html(c.markup), c.html) << c.markup;
  }
}

TEST(HelpMarkup, ReplacementsRunInOrderAndNeverRescanWhatTheyInserted) {
  // "<p>" comes after the spans: a span class that happens to read "p" is not touched, and
  // the break a "<p>" gives is not translated again.
  EXPECT_EQ(Html("<p><p>"), "<br /><br />");
  // A closing tag split by an earlier replacement is not joined into a new one.
  EXPECT_EQ(Html("</<p>p>"), "</<br />p>");
  // Text around tags is kept, with its own letter case.
  EXPECT_EQ(Html("Turn <NaMe>Mix</nAmE> UP"), "Turn <span class=\"name\">Mix</span> UP");
}

TEST(HelpMarkup, IconTagsGiveThisUnlessACapitalOrADigitFollows) {
  struct Case {
    const char *text, *result;
  };
  for (const Case& c : {
           Case{"<img icon=\"knob\"> turns", "This turns"},
           Case{"<IMG ICON x> Gain", " Gain"},
           Case{"<img icon a>x", "Thisx"},
           Case{"<img icon a>7 steps", "7 steps"},
           Case{"Press <img icon a>", "Press This"},
           Case{"<img icon a>", "This"},
           Case{"<img icon a> \n\t ", "This \n\t "},
           Case{"<img icon a>\n Zoom", "\n Zoom"},
           Case{"<img icon a>(x)", "This(x)"},
           Case{"<img icon a><img icon b> Low", "This Low"},
           Case{"<img icon a> and <img icon b> then", "This and This then"},
           Case{"<img src=x> stays", "<img src=x> stays"},
       }) {
    EXPECT_EQ(WithoutIcons(c.text), c.result) << c.text;
  }
}

TEST(HelpMarkup, AnUnterminatedIconTagStopsTheWorkAndStaysWithTheRest) {
  // Each of these once ran forever; now the text from the unterminated tag on is kept.
  EXPECT_EQ(WithoutIcons("<img icon"), "<img icon");
  EXPECT_EQ(WithoutIcons("Turn <img icon x turns"), "Turn <img icon x turns");
  EXPECT_EQ(WithoutIcons("<img icon a> and <img icon b then"), "This and <img icon b then");
  // The next ">" closes a tag, wherever it stands.
  EXPECT_EQ(WithoutIcons("<img icon a> and <img icon b then <img icon c>"), "This and This");
}

TEST(HelpMarkup, ATagJoinedFromTheRestOfTheTextIsRemovedAsWell) {
  // Removing the inner tag joins "<img" and " ICON z>" into a new tag, which goes too.
  EXPECT_EQ(WithoutIcons("<img<img icon a> ICON z> Gain"), " Gain");
}

TEST(HelpMarkup, FindingIconTagsReportsTheirEndsAndRefusesAnUnterminatedOne) {
  int end = -1;
  EXPECT_EQ(FindHelpIconTag(Str("ab<Img Icon x>c"), 0, end), 2);
  EXPECT_EQ(end, 13);
  EXPECT_EQ(FindHelpIconTag(Str("ab<img icon x>c<img icon y>"), 3, end), 15);
  EXPECT_EQ(end, 26);
  EXPECT_EQ(FindHelpIconTag(Str("ab<img icon x"), 0, end), -1);
  EXPECT_EQ(FindHelpIconTag(Str("no tags"), 0, end), -1);
}

}  // namespace
