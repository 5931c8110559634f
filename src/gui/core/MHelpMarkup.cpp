/*
 * Rewrites help mark-up in two separate passes: ProcessDocumentationString runs the text through a
 * fixed table of replacements, and ReplaceImgWithThis cuts out icon tags one by one with the help
 * of FindHelpIconTag. The table has no entry for icon tags, so they come through the first pass
 * unchanged.
 */
#include "gui/core/MHelpMarkup.h"

#include <algorithm>

namespace {

using Text = MStringT<60>;

struct Translation {
  const char* markup;
  const char* html;
};

// Applied in this order, each to the result of the one before.
constexpr Translation kTranslations[] = {
    {"<name>", "<span class=\"name\">"},
    {"</name>", "</span>"},
    {"<shortcut>", "<span class=\"shortcut\">"},
    {"</shortcut>", "</span>"},
    {"<shortcutnop>", "<span class=\"shortcutnop\">"},
    {"</shortcutnop>", "</span>"},
    {"<control>", "<span class=\"control\">"},
    {"</control>", "</span>"},
    {"<value>", "<span class=\"value\">"},
    {"</value>", "</span>"},
    {"<range>", "<span class=\"range\">"},
    {"</range>", "</span>"},
    {"<reference>", "<span class=\"reference\">"},
    {"</reference>", "</span>"},
    {"<symbol>", "<span class=\"symbol\">"},
    {"</symbol>", "</span>"},
    {"<example>", "<span class=\"example\">"},
    {"</example>", "</span>"},
    {"<cred>", "<span class=\"cred\">"},
    {"</cred>", "</span>"},
    {"<cblue>", "<span class=\"cblue\">"},
    {"</cblue>", "</span>"},
    {"<cgreen>", "<span class=\"cgreen\">"},
    {"</cgreen>", "</span>"},
    {"<module>", "<span class=\"module\">"},
    {"</module>", "</span>"},
    {"<p>", "<br />"},
    {"</p>", ""},
    {"<l1>", "<h3>"},
    {"</l1>", "</h3>"},
    {"<l2>", "<h2>"},
    {"</l2>", "</h2>"},
    {"<l3>", "<h2>"},
    {"</l3>", "</h2>"},
    {"<header1>", "<h3>"},
    {"</header1>", "</h3>"},
    {"<header2>", "<h2>"},
    {"</header2>", "</h2>"},
};

constexpr const char kIconTag[] = "<img icon";
// sizeof counts the terminating zero too, so one is taken off: 9 characters.
constexpr int kIconTagLength = sizeof(kIconTag) - 1;

// Only A to Z and 0 to 9 count. With "<img icon=x> opens" the next character is "o", so the result
// is "This opens"; "<img icon=x> Open" becomes " Open".
bool KeepsNoThis(unsigned short c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

MStringT<60> ProcessDocumentationString(MStringT<60> text) {
  for (const Translation& t : kTranslations) text.ReplaceAllT(Text(t.markup), Text(t.html), 0);
  return text;
}

int FindHelpIconTag(const MStringT<60>& text, int start, int& end) {
  const int position = text.SearchT(Text(kIconTag), start);
  if (position < 0) return -1;
  // The search begins behind the 9 characters of the tag's start, and end is the index of the ">"
  // itself, hence the + 1 when the caller deletes.
  end = text.SearchCST(Text(">"), position + kIconTagLength);
  return end < 0 ? -1 : position;
}

void ReplaceImgWithThis(MStringT<60>& text) {
  int start = 0;
  for (;;) {
    int end = 0;
    const int position = FindHelpIconTag(text, start, end);
    if (position < 0) return;
    text.Delete(position, end - position + 1);
    int next = position;
    while (next < text.GetLength() && static_cast<unsigned short>(text[next]) <= 32) ++next;
    // The test looks past the blanks, but the word goes in at position, so those blanks still
    // separate it from what follows.
    if (next >= text.GetLength() || !KeepsNoThis(static_cast<unsigned short>(text[next]))) text.Insert(position, Text("This"));
    // What comes before the tag did not change; only a tag that begins there and reaches
    // into the joined text can be new.
    start = std::max(0, position - (kIconTagLength - 1));
  }
}
