/*
 * Both scopes change the cursor override through Apply, which stores it in the GUI root first and
 * then refreshes the active window.
 */
#include "gui/core/MWaitCursor.h"

#include "gui/core/MControl.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MWindows.h"

MWaitCursor::~MWaitCursor() { SetNormal(); }

void MWaitCursor::SetWait() { Apply(MStdCursor::Wait); }

void MWaitCursor::SetNormal() { Apply(-1); }

void MWaitCursor::Apply(int cursor) {
  MWindows* root = MWindows::Instance;
  if (!root) return;
  root->SetCursor(cursor);
  MWindowSystem* system = root->GetWindowSystem();
  if (MControl* active = system ? system->GetActiveWindow() : nullptr) active->UpdateCursor();
}

int MWaitCursor::Current() { return MWindows::Instance ? MWindows::Instance->GetCursor() : -1; }

MNormalCursor::MNormalCursor(MControl& control) : m_Control(control), m_Saved(MWaitCursor::Current()) {
  // Runs after m_Saved has read the override; cleared any earlier, the destructor would put back
  // -1 instead of the wait cursor.
  MWaitCursor::Apply(-1);
}

MNormalCursor::~MNormalCursor() { MWaitCursor::Apply(m_Saved); }
