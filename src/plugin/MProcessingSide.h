#pragma once
// The processing side of this thread: above 0 while the thread is inside a host's process
// call (the road of any plug-in, sub-plug-ins included) or a host automation request. Code
// that both the main thread and the audio thread reach (an event handler, a parameter's
// processing event) only tries its locks there, and keeps its work for the next block when
// a lock is held elsewhere; on other threads it may wait.
inline thread_local int MProcessingSideDepth = 0;

// Raises the depth for its lifetime.
class MProcessingSide {
 public:
  MProcessingSide() { ++MProcessingSideDepth; }
  ~MProcessingSide() { --MProcessingSideDepth; }
  MProcessingSide(const MProcessingSide&) = delete;
  MProcessingSide& operator=(const MProcessingSide&) = delete;
  // [any-thread, lock-free]
  static bool IsHere() { return MProcessingSideDepth > 0; }
};
