#pragma once
// MRenderer: a window's painter state (textures, caches per control). A window owns its
// renderer, made with its native window; the control tree tells it when controls go away
// so that nothing it keeps outlives them.
//
// Threads: [main-thread].
class MControl;

class MRenderer {
 public:
  virtual ~MRenderer() = default;
  // Forgets what it keeps for control, which is being destroyed or leaves the style.
  virtual void DestroyControl(MControl& control) { (void)control; }
};
