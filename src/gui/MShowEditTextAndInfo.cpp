/*
 * Asks the installed hook for two texts and commits them only when it confirms; without a hook the
 * call returns 1 at once.
 */
#include "gui/MShowEditTextAndInfo.h"

namespace {
MShowEditTextAndInfoHook g_Hook = nullptr;
}  // namespace

char MShowEditTextAndInfo(MControl& owner, const MStringT<60>& caption, MStringT<60>& text,
                          const MStringT<60>& infoCaption, MStringT<60>& info, char cancel,
                          const MCharFilter::Interface& filter, char flag) {
  if (!g_Hook) return 1;
  // The hook edits copies, so one that changes a text and then returns 0 leaves the caller's
  // strings untouched.
  MStringT<60> enteredText = text;
  MStringT<60> enteredInfo = info;
  if (!g_Hook(owner, caption, enteredText, infoCaption, enteredInfo, cancel, filter, flag)) return 0;
  text = enteredText;
  info = enteredInfo;
  return 1;
}

MShowEditTextAndInfoHook MSetShowEditTextAndInfoHook(MShowEditTextAndInfoHook hook) {
  const MShowEditTextAndInfoHook previous = g_Hook;
  g_Hook = hook;
  return previous;
}
