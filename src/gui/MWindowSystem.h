#pragma once
// MWindowSystem: what the GUI asks of the platform's windowing: native windows for
// window controls, their visibility and geometry, modal loops, the pointer (capture,
// position, buttons) and the end of the application's loop. A back end implements it; MWindows holds the one in use. The base
// does nothing and reports nothing visible, so a back end overrides what it offers.
//
// Threads: [main-thread] throughout; every call comes from the control tree or the GUI
// root on the GUI thread.
#include <cstdint>

#include "kernel/MRect.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"

class MControl;

// Results of modal windows.
namespace MModalValue {
enum Enum : int32_t { None = 0, Ok = 1, Cancel = 2, Yes = 3, No = 4 };
}  // namespace MModalValue

class MWindowSystem {
 public:
  virtual ~MWindowSystem() = default;

  // Creates the native window of a window control (at position, of size, in pixels);
  // embedded windows live inside a host's view.
  virtual void CreateWindowControl(MControl& window, const MStringT<60>& caption, char, const MVector2DT<int>& position,
                                   const MVector2DT<int>& size, char embedded) {
    (void)window, (void)caption, (void)position, (void)size, (void)embedded;
  }
  // Destroys the native window of a window control; nothing for a window without one.
  virtual void DestroyWindowControl(MControl& window) { (void)window; }
  // Whether the native window is on screen; false without one.
  virtual bool IsVisible(MControl& window) {
    (void)window;
    return false;
  }
  virtual void Show(MControl& window) { (void)window; }
  virtual void Hide(MControl& window) { (void)window; }
  // Brings the window to the front and makes it the active one.
  virtual void Activate(MControl& window) { (void)window; }
  // Runs the window's modal loop until EndModal; returns then.
  virtual void DoModal(MControl& window) { (void)window; }
  // Ends the window's modal loop with value; a second call keeps the first value.
  virtual void EndModal(MControl& window, MModalValue::Enum value) { (void)window, (void)value; }
  // Ends the application's loop (a framework application, never a plug-in).
  virtual void EndMWindows() {}
  // Takes (capture set) or releases the pointer for the window.
  virtual void SetMouseCapture(MControl& window, char capture) { (void)window, (void)capture; }

  // The window's native rectangle in screen pixels (inclusive corners); the base reports
  // the empty rectangle.
  virtual MRectT<int> GetPositionAndSize(MControl& window) {
    (void)window;
    return {};
  }
  // Lets the native side of window prepare for a change of style (the view's cursor).
  virtual void PrepareChangeStyle(MControl& window) { (void)window; }
  // The pointer position relative to window, in its pixels.
  virtual MVector2DT<int> GetWindowMouseCursorPos(MControl& window) {
    (void)window;
    return {};
  }
  // The buttons and modifier keys held now (the set of MSystemEventParams::m_KeyState).
  virtual uint8_t GetButtons() { return 0; }
  // Tells the native side that the pointer entered (enter set) or left window.
  virtual void ProcessMouseEnterLeave(MControl& window, char enter) { (void)window, (void)enter; }
};
