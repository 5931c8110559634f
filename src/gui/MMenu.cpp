#include "gui/MMenu.h"

namespace {
MMenu::RunHook gRunHook = nullptr;
}

MMenu::RunHook MMenu::SetRunHook(RunHook hook) {
  RunHook previous = gRunHook;
  gRunHook = hook;
  return previous;
}

int MMenu::Run(MControl* over) {
  if (!gRunHook) return -1;
  const int chosen = gRunHook(*this, over);
  if (chosen < 0) return -1;
  // A hook (or a stale window) may answer with a number no enabled row carries.
  for (int i = 0; i < GetItemCount(); ++i) {
    const MMenuItem& item = GetItem(i);
    if (!item.m_Separator && item.m_Enabled && item.m_Number == chosen) return chosen;
  }
  return -1;
}
