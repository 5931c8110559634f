#pragma once
// An in-memory window server for running the GUI without a display: screens, windows and
// views as records that tests read, and a queue of pending input events. Coordinates are
// points with y upwards and the origin at the bottom-left corner of the main screen (the
// first screen), as the native window server has them.
//
// Threads: [main-thread]; one server per window system, used by the GUI thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/Cursor.h"

namespace appkit {

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

struct Screen {
  Rect frame;
  Rect visibleFrame;
  double backingScale = 1.0;
};

struct View;

// A rectangle of a window's view in which the pointer shows a cursor.
struct CursorRect {
  Rect rect;
  const Cursor* cursor = nullptr;
};

// A borderless window; it starts hidden.
struct Window {
  Rect frame;
  std::string title;
  bool visible = false;
  bool key = false;
  bool miniaturized = false;
  // Shown as a sheet (an owned transient window) and not ended yet.
  bool sheet = false;
  View* contentView = nullptr;
  // How often the frame was set (tests see whether a window was touched).
  int frameChanges = 0;
  // The user drags the window by the mouse-down event given here (the last one), how often.
  int drags = 0;
  const void* dragEvent = nullptr;
  // The view that gets the keys, and the one that gets them when the window opens.
  View* firstResponder = nullptr;
  View* initialFirstResponder = nullptr;
  bool acceptsMouseMovedEvents = false;
  // The cursor rectangles of the window's views, valid until a view invalidates them.
  std::vector<CursorRect> cursorRects;
  bool cursorRectsValid = false;
};

// A drawing surface: the content of an own window or a subview of a host's view.
struct View {
  double width = 0, height = 0;
  // The host's view this view is a subview of, or null.
  void* superview = nullptr;
  Window* window = nullptr;
  bool acceptsFiles = false;
  // Set once the view was told to go (it stays a record until the server goes).
  bool destroyed = false;
  // Marked for redrawing: the whole view, or the union of the marked rectangles (empty:
  // width or height 0).
  bool needsDisplay = false;
  Rect dirtyRect;
  // The last drawing of a software picture into the view: its clip and the rectangle the
  // picture was stretched over; how many there were.
  Rect presentedClip;
  Rect presentedImage;
  int presentCount = 0;
};

class HeadlessWindowServer {
 public:
  HeadlessWindowServer();

  // The screens, the main one first; an empty list means no screen at all.
  void SetScreens(std::vector<Screen> screens) { m_Screens = std::move(screens); }
  const std::vector<Screen>& GetScreens() const { return m_Screens; }
  // The screen that holds the centre of rect (-1: none).
  int ScreenOf(const Rect& rect) const;

  Window* NewWindow(const Rect& frame);
  // The window record goes away; its content view stays.
  void DeleteWindow(Window* window);
  View* NewView(double width, double height);
  const std::vector<std::unique_ptr<Window>>& GetWindows() const { return m_Windows; }
  const std::vector<std::unique_ptr<View>>& GetViews() const { return m_Views; }
  // Only one window is key at a time.
  void MakeKey(Window* window);

  // The pointer: its cursor (the arrow at first), whether it is hidden, the buttons held
  // (PressedButton bits) and the modifier flags of the event being handled. Asking for the
  // buttons throws std::runtime_error while SetPressedButtonsFail is on, as the platform's
  // query can.
  void SetCursor(const Cursor* cursor) { m_Cursor = cursor; }
  const Cursor* GetCursor() const { return m_Cursor; }
  void SetCursorHidden(bool hidden) { m_CursorHidden = hidden; }
  bool IsCursorHidden() const { return m_CursorHidden; }
  void SetPressedButtons(uint32_t buttons) { m_PressedButtons = buttons; }
  uint32_t PressedButtons() const;
  uint32_t GetPressedButtonsState() const { return m_PressedButtons; }
  void SetPressedButtonsFail(bool fail) { m_PressedButtonsFail = fail; }
  void SetModifierFlags(uint32_t flags) { m_ModifierFlags = flags; }
  uint32_t GetModifierFlags() const { return m_ModifierFlags; }

  // Pending input: events wait here until taken.
  void PostEvent(std::function<void()> event) { m_Events.push_back(std::move(event)); }
  int GetPendingEventCount() const { return static_cast<int>(m_Events.size()); }
  // Takes the next pending event and handles it; false when none was waiting.
  bool HandleNextEvent();

 private:
  std::vector<Screen> m_Screens;
  std::vector<std::unique_ptr<Window>> m_Windows;
  std::vector<std::unique_ptr<View>> m_Views;
  std::deque<std::function<void()>> m_Events;
  const Cursor* m_Cursor = GetStandardCursor(StandardCursor::kArrow);
  bool m_CursorHidden = false;
  uint32_t m_PressedButtons = 0;
  bool m_PressedButtonsFail = false;
  uint32_t m_ModifierFlags = 0;
};

}  // namespace appkit
