#pragma once
// MWaitCursor: the scope of a long operation on the GUI thread. SetWait makes every control
// show the wait cursor (the GUI root's cursor override becomes MStdCursor::Wait); SetNormal
// and the destructor clear the override again, so that a scope left by an exception never
// leaves the pointer waiting. Each change refreshes the cursor of the active window. The
// scope keeps nothing of its own: scopes do not nest, the last one to end clears the
// override.
//
// Threads: [main-thread].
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

 private:
  // Sets the override and has the active window, when the window system names one, show
  // its cursor again.
  static void Apply(int cursor);
};
