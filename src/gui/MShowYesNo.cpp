/*
 * Forwards a question to the installed hook and returns its answer unchanged, or 0 when no hook is
 * set.
 */
#include "gui/MShowYesNo.h"

namespace {
MShowYesNoHook g_Hook = nullptr;
}  // namespace

char MShowYesNo(MControl& parent, const MContent& content, char flag, const MStringT<60>& text) {
  return g_Hook ? g_Hook(parent, content, flag, text) : 0;
}

MShowYesNoHook MSetShowYesNoHook(MShowYesNoHook hook) {
  const MShowYesNoHook previous = g_Hook;
  g_Hook = hook;
  return previous;
}
