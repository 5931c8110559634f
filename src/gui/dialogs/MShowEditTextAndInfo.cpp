/*
 * Holds the one hook pointer for the dialog; the setter returns the old one so callers can restore
 * it.
 */
#include "gui/dialogs/MShowEditTextAndInfo.h"

namespace {
MShowEditTextAndInfoHook g_Hook = nullptr;
}  // namespace

MShowEditTextAndInfoHook MSetShowEditTextAndInfoHook(MShowEditTextAndInfoHook hook) {
  const MShowEditTextAndInfoHook previous = g_Hook;
  g_Hook = hook;
  return previous;
}

MShowEditTextAndInfoHook MGetShowEditTextAndInfoHook() { return g_Hook; }
