/*
 * Holds the modal results' keywords in value order and parses text against them.
 */
#include "gui/windowsystem/MWindowSystem.h"

#include "kernel/MKeywordResolver.h"

const char* const MModalValue::Names[Count] = {"none", "ok", "cancel", "yes", "no"};

int MModalValue::ParseString(const MStringT<60>& text) { return MParseKeyword<Names>(text); }
