/*
 * Turns a cursor keyword into its enum value by looking it up in Names.
 */
#include "gui/core/MStdCursor.h"

#include "kernel/MKeywordResolver.h"

int MStdCursor::ParseString(const MStringT<60>& text) { return MParseKeyword<Names>(text); }
