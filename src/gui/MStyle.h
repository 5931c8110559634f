#pragma once
// MStyle: the look of the GUI: how controls are painted, measured and decorated. A
// window's style slot, or else its module's default style, is the window's main style;
// the main style hands out the style object that serves one window (GetStyleForWindow),
// and every style call about a control goes to that object.
//
// Threads: [main-thread].
class MControl;

class MStyle {
 public:
  virtual ~MStyle() = default;
  // The style object that serves window (borrowed); the base serves every window itself.
  virtual MStyle* GetStyleForWindow(MControl& window) {
    (void)window;
    return this;
  }
  // Releases what the style made for control (its caption and caption-button controls);
  // harmless on a control it never initialised.
  virtual void DestroyControl(MControl& control) { (void)control; }
};
