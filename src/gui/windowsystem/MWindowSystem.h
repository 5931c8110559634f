#pragma once
// MWindowSystem: what the GUI asks of the platform's windowing: native windows for
// window controls, screens and DPI factors, visibility and geometry, modal loops, painting,
// the pointer (capture, cursor, position, buttons) and the application's loop. A back end
// implements it; MWindows holds the one in use. The base does nothing, answers zero, null
// or false, and reports nothing visible, so a back end overrides what it offers.
//
// Geometry is in framework pixels: x to the right, y downwards, the origin at the top-left
// corner of the main screen; rectangles have inclusive corners.
//
// Threads: [main-thread] throughout; every call comes from the control tree or the GUI
// root on the GUI thread.
#include <cstdint>

#include "kernel/MRect.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"

class MBitmap;
class MControl;
class MCursor;
class MDrawer;
class MWindows;

// The standard pointer shapes (values and names in gui/core/MStdCursor.h).
namespace MStdCursor {
enum Enum : int32_t;
}  // namespace MStdCursor

// Results of modal windows.
namespace MModalValue {
enum Enum : int32_t { None = 0, Ok = 1, Cancel = 2, Yes = 3, No = 4 };
constexpr int Count = 5;
// The keywords of a button's "modalvalue", index = value.
extern const char* const Names[Count];
// None (0) for an empty or unknown keyword.
int ParseString(const MStringT<60>& text);
}  // namespace MModalValue

// What a window system says of itself.
struct MWindowSystemInfo {
  MStringT<60> m_Name;
};

class MWindowSystem {
 public:
  // Capability bits of GetCapabilities.
  enum Capability : int {
    // Controls need not test the pointer against their own rectangle when the hover
    // state is updated.
    kNoHoverRectTest = 1,
    // Moving and resizing apply live: no resize rectangle is drawn.
    kLiveResize = 2,
  };

  virtual ~MWindowSystem() = default;

  // 1. The Capability bits.
  virtual int GetCapabilities() const { return 0; }
  // 2. The description of the window system.
  virtual MWindowSystemInfo GetInfo() const { return {}; }
  // 3. Runs once when the GUI root attaches the window system, before any window exists.
  virtual void Initialize(MWindows& root) { (void)root; }
  // 4. The usable rectangle of the screen that shows the window.
  virtual MRectT<int> GetControlScreenRect(MControl& window) {
    (void)window;
    return {};
  }
  // 5. The usable rectangle of the screen that holds point (null: the main screen).
  virtual MRectT<int> GetScreenRect(const MVector2DT<int>* point) {
    (void)point;
    return {};
  }
  // 6. Whether the back end generates the two kinds of events (stored only).
  virtual void SetGenerateEvents(char first, char second) { (void)first, (void)second; }
  // 7. Creates the native window of a window control (at position, of size, in pixels);
  // embedded windows live inside a host's view.
  virtual void CreateWindowControl(MControl& window, const MStringT<60>& caption, char, const MVector2DT<int>& position,
                                   const MVector2DT<int>& size, char embedded) {
    (void)window, (void)caption, (void)position, (void)size, (void)embedded;
  }
  // 8. Destroys the native window of a window control; nothing for a window without one.
  virtual void DestroyWindowControl(MControl& window) { (void)window; }
  // 9. Second step of a window's creation.
  virtual void InitializeWindowControl(MControl& window) { (void)window; }
  // 10. The scale of the window's pixels against the platform's points.
  virtual double GetDPIFactor(MControl& window) {
    (void)window;
    return 1.0;
  }
  // 11. The scale of the main screen.
  virtual double GetDPIFactorOfCurrentScreen() { return 1.0; }
  // 12. The window's surface changed its scale; the window hears of it (DPIChanged).
  virtual void UpdateDPIFactor(MControl& window) { (void)window; }
  // 13. Lets the native side of window prepare for a change of style (the view's cursor).
  virtual void PrepareChangeStyle(MControl& window) { (void)window; }
  // 14. Gives window a parent window.
  virtual void SetParent(MControl& window, MControl* parent, char) { (void)window, (void)parent; }
  // 15. Puts the window's surface into a host's view (null: takes it out, keeping it).
  virtual void SetSystemParent(MControl& window, void* parentView, void*) { (void)window, (void)parentView; }
  // 16. The window's own native window (null when embedded).
  virtual void* GetSystemHandle(MControl& window) {
    (void)window;
    return nullptr;
  }
  // 17. The window's drawing surface, made when missing.
  virtual void* GetSystemViewHandle(MControl& window) {
    (void)window;
    return nullptr;
  }
  // 18. Whether the native window is on screen; false without one.
  virtual bool IsVisible(MControl& window) {
    (void)window;
    return false;
  }
  // 19. The native window's title becomes the window's caption.
  virtual void SetCaption(MControl& window) { (void)window; }
  // 20. Moves the window's top-left corner to position.
  virtual void SetPosition(MControl& window, const MVector2DT<int>& position) { (void)window, (void)position; }
  // 21. Moves and sizes the window.
  virtual void SetPositionAndSize(MControl& window, const MRectT<int>& rect) { (void)window, (void)rect; }
  // 22. The window's native rectangle in screen pixels; the base reports the empty rectangle.
  virtual MRectT<int> GetPositionAndSize(MControl& window) {
    (void)window;
    return {};
  }
  // 23. Lets the user drag the window while a button is down; false when it cannot.
  virtual bool StartWindowMoving(MControl& window) {
    (void)window;
    return false;
  }
  // 24 to 28. The window's states.
  virtual void Maximize(MControl& window) { (void)window; }
  virtual void UnMaximize(MControl& window) { (void)window; }
  virtual void Minimize(MControl& window) { (void)window; }
  virtual bool IsMaximized(MControl& window) {
    (void)window;
    return false;
  }
  virtual bool IsMinimized(MControl& window) {
    (void)window;
    return false;
  }
  // 29, 30.
  virtual void Show(MControl& window) { (void)window; }
  virtual void Hide(MControl& window) { (void)window; }
  // 31. Brings the window to the front, makes it the active one and tells its tree;
  // non-zero when the tree handled the activation.
  virtual int Activate(MControl& window) {
    (void)window;
    return 0;
  }
  // 32. The active window as the platform knows it, or null.
  virtual MControl* GetActiveWindow() { return nullptr; }
  // 33. Handles pending input now; the number of events handled.
  virtual int FlushMessages(MControl& window) {
    (void)window;
    return 0;
  }
  // 34. Runs the window's modal loop until EndModal; returns then.
  virtual void DoModal(MControl& window) { (void)window; }
  // 35. Ends the window's modal loop with value; a second call keeps the first value.
  virtual void EndModal(MControl& window, MModalValue::Enum value) { (void)window, (void)value; }
  // 36. Runs the application's loop (a framework application, never a plug-in).
  virtual void DoMWindows() {}
  // 37. Ends the application's loop.
  virtual void EndMWindows() {}
  // 38. Draws the outline of a resize in progress.
  virtual void DrawResizeRect(MControl& window, int left, int top, int right, int bottom, char) {
    (void)window, (void)left, (void)top, (void)right, (void)bottom;
  }
  // 39 to 42. Painting.
  virtual void Invalidate(MControl& window, MRectT<int> rect) { (void)window, (void)rect; }
  virtual void Update(MControl& window) { (void)window; }
  virtual MDrawer* GetDrawer(MControl& window) {
    (void)window;
    return nullptr;
  }
  virtual bool GetScreenshot(MControl& window, MBitmap& target) {
    (void)window, (void)target;
    return false;
  }
  // 43. Takes (capture set) or releases the pointer for the window.
  virtual void SetMouseCapture(MControl& window, char capture) { (void)window, (void)capture; }
  // 44, 45. The pointer's shape over the window.
  virtual void SetMouseCursor(MControl& window, MCursor& cursor, MStdCursor::Enum standard) {
    (void)window, (void)cursor, (void)standard;
  }
  virtual void SetDefaultMouseCursor(MControl& window) { (void)window; }
  // 46. The pointer position on the screen.
  virtual MVector2DT<int> GetMouseCursorPos() { return {}; }
  // 47. The pointer position relative to window, in its pixels.
  virtual MVector2DT<int> GetWindowMouseCursorPos(MControl& window) {
    (void)window;
    return {};
  }
  // 48. Moves the pointer to position in the window; true when it is there.
  virtual bool SetWindowMouseCursorPos(MControl& window, MVector2DT<int> position) {
    (void)window, (void)position;
    return false;
  }
  // 49. Tells the native side that the pointer entered (enter set) or left window.
  virtual void ProcessMouseEnterLeave(MControl& window, char enter) { (void)window, (void)enter; }
  // 50. The buttons and modifier keys held now (the set of MSystemEventParams::m_KeyState).
  virtual uint8_t GetButtons() { return 0; }

  // [main-thread] Before main-thread state goes away under them (an editor closing, a state
  // loading, an instance torn down): ends, with cancel, every modal loop that runs on a
  // thread other than the caller's for a window owned by owner at any depth (null: every
  // window), and returns once none of them runs: what their callers do after the loop is
  // done by then. A window system whose loops let go of the main lock while they wait gives
  // the caller's holds up meanwhile; the others run no loops beside the caller.
  virtual void EndModalLoopsElsewhere(MControl* owner) { (void)owner; }
};
