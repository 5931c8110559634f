#pragma once
// MWindowsModule: a module with a GUI. Besides the module's identity and data folders it
// holds the module root control, a parentless control that is never shown: a control made
// with it as parent becomes a window of its own. It also holds the module's default style,
// the style of every window that has none of its own. Every module holds one reference on
// the GUI root (MWindows::Instance) from its construction to its destruction.
//
// Threads: [main-thread] for the GUI members.
#include "kernel/MModule.h"

class MControl;
class MStyle;

class MWindowsModule : public MModule {
 public:
  // Makes the module root control and takes a reference on the GUI root (making it).
  MWindowsModule();
  // Deletes the module root control (windows made below it must be gone by then), then
  // gives back the reference on the GUI root (the last module deletes it).
  ~MWindowsModule() override;

  // The module root control (owned by the module).
  MControl& GetRootControl() const { return *m_RootControl; }
  // The default style (borrowed; null: none yet).
  MStyle* GetDefaultStyle() const { return m_DefaultStyle; }
  void SetDefaultStyle(MStyle* style) { m_DefaultStyle = style; }

 private:
  MControl* m_RootControl = nullptr;
  MStyle* m_DefaultStyle = nullptr;
};
