#pragma once
// The help mark-up of controls, parameters and widgets, turned into HTML for the manual the
// control tree writes of itself. Help texts embed tags such as "<name>", "<control>",
// "<value>", "<p>", "<l1>" and icon tags ("<img icon" with attributes up to ">") in plain
// text; the help window shows the same texts as styled text.
//
// Threads: [any-thread]; the functions keep no state.
#include "kernel/MString.h"

// The text with its mark-up tags (found in any letter case) turned into HTML: the inline
// tags ("<name>", "<shortcut>", "<shortcutnop>", "<control>", "<value>", "<range>",
// "<reference>", "<symbol>", "<example>", "<cred>", "<cblue>", "<cgreen>", "<module>") into
// spans of their class, "<p>" into "<br />" with "</p>" dropped, "<l1>" and "<header1>" into
// level-3 headings, "<l2>", "<l3>" and "<header2>" into level-2 headings. Everything else,
// icon tags and tags with attributes included, stays as it is.
MStringT<60> ProcessDocumentationString(MStringT<60> text);

// Removes the icon tags of the text in place. A tag followed (after any characters of code
// 32 or less) by a capital letter or a digit goes without a trace; in place of any other,
// also one at the end of the text, "This" is put, before the skipped blanks. An icon tag
// without its closing ">" ends the work: it and the rest of the text stay as they are.
void ReplaceImgWithThis(MStringT<60>& text);

// The first icon tag of text at or after start: its first index, with end set to the index
// of its closing ">"; -1 when none follows, or when the first "<img icon" there has no
// closing ">".
int FindHelpIconTag(const MStringT<60>& text, int start, int& end);
