#pragma once
// MRenderer: the per-window painter through which a window's controls are painted. A window
// owns its renderer, made with its native window (and anew when the window starts painting
// through OpenGL); the control tree tells it when controls are initialised, hidden or go
// away, so that nothing it keeps outlives them.
//
// MRenderer_ToWindow is the renderer of every window: each control paints itself, parents
// before children, through a style drawer over the window's drawer (the window system's
// GetDrawer), moved to the control's place in the window and clipped to the part of it that
// its ancestors leave visible. It keeps nothing per control.
//
// Threads: [main-thread].
#include "kernel/MRect.h"

class MControl;
class MDrawer;
class MWindowsModule;

class MRenderer {
 public:
  virtual ~MRenderer() = default;
  // Takes the module the renderer serves.
  virtual void Initialize(MWindowsModule& module) { (void)module; }
  // control was initialised.
  virtual void InitControl(MControl& control) { (void)control; }
  // A repaint request for rect (control coordinates); false when nothing was recorded.
  virtual bool InvalidateControl(MControl& control, const MRectT<int>& rect) {
    (void)control, (void)rect;
    return false;
  }
  // Paints control alone; rect is its visible rectangle (control coordinates).
  virtual void PaintControl(MControl& control, const MRectT<int>& rect) { (void)control, (void)rect; }
  // A drawer without target for measuring and style lookups of control (owned by the
  // caller, given back with ReleaseControlDrawer); null when the renderer has none.
  virtual MDrawer* GetControlDrawer(MControl& control) {
    (void)control;
    return nullptr;
  }
  virtual void ReleaseControlDrawer(MControl& control, MDrawer& drawer) { (void)control, (void)drawer; }
  // control was hidden.
  virtual void HideControl(MControl& control) { (void)control; }
  // Forgets what it keeps for control, which is being destroyed or leaves the style.
  virtual void DestroyControl(MControl& control) { (void)control; }
};

class MRenderer_ToWindow : public MRenderer {
 public:
  // Returns at once for a control of type "empty"; otherwise sets the window drawer's clip
  // to rect in window coordinates and calls the control's PaintBackground and, when that
  // answers true and the control is not collapsed, its Paint, both through a style drawer
  // at the control's origin with its visible size.
  void PaintControl(MControl& control, const MRectT<int>& rect) override;
  // A new MDrawerUsingStyle<MDrawer> without parent, offset or size, carrying control, its
  // state, the style serving its window and its text-shadow strength.
  MDrawer* GetControlDrawer(MControl& control) override;
  // Deletes drawer.
  void ReleaseControlDrawer(MControl& control, MDrawer& drawer) override;
};
