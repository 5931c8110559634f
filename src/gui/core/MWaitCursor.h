#pragma once
// The two scopes of the global cursor override (MWindows::GetCursor: -1 none, otherwise the
// MStdCursor::Enum every control shows).
//
// MWaitCursor: the scope of a long operation on the GUI thread. SetWait makes every control
// show the wait cursor (the override becomes MStdCursor::Wait); SetNormal and the destructor
// clear the override again, so that a scope left by an exception never leaves the pointer
// waiting. The scope keeps nothing of its own: the last one to end clears the override.
//
// MNormalCursor: suspends the override while a modal box runs, so that a wait cursor in
// force does not hide the pointer from the user who must answer. It remembers the override
// it found and puts exactly that back, so nested scopes restore their values in stack
// order.
//
// Each change refreshes the cursor of the window system's active window.
//
// Threads: [main-thread].
class MControl;

class MWaitCursor {
 public:
  MWaitCursor() = default;
  // Clears the override (SetNormal).
  ~MWaitCursor();
  MWaitCursor(const MWaitCursor&) = delete;
  MWaitCursor& operator=(const MWaitCursor&) = delete;

  // The override becomes the wait cursor; nothing without a GUI root.
  void SetWait();
  // The override is cleared (-1); nothing without a GUI root.
  void SetNormal();

  // Sets the override and has the active window, when the window system names one, show
  // its cursor again; nothing without a GUI root.
  static void Apply(int cursor);
  // The override in force; -1 without a GUI root.
  static int Current();
};

class MNormalCursor {
 public:
  // Remembers the override in force and clears it. control is the control the scope is
  // made for (borrowed).
  explicit MNormalCursor(MControl& control);
  // Puts the remembered override back.
  ~MNormalCursor();
  MNormalCursor(const MNormalCursor&) = delete;
  MNormalCursor& operator=(const MNormalCursor&) = delete;

  MControl& GetControl() const { return m_Control; }
  // The override the scope puts back.
  int GetSaved() const { return m_Saved; }

 private:
  MControl& m_Control;
  int m_Saved;
};
