// Moving and resizing windows with the mouse: a left press nobody took starts either on the
// window root (PostEvent), the root's PreEvent feeds the moves and the release to it.
#include <algorithm>
#include <climits>

#include "gui/core/MControl.h"
#include "styles/MStyle.h"
#include "gui/core/MWindows.h"

namespace {

// Lets the user drag a window or its edges, from the press through each pointer move to the
// release. PostEvent picks between resizing and moving; StartResize and StartMove then record the
// starting state and capture the pointer. From then on m_ResizeMode (the dragged edges) and
// kMoving say what is in progress, and m_ResizeTracking carries the numbers between calls. Without
// live resizing only a frame follows the pointer, and the window takes its new size in
// FinishResizeMove.
MWindowSystem* MoveWindowSystem() { return MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr; }

// For the resize in progress (one at a time): the pointer's distance to the right and
// bottom edges at the press; 0 in a direction whose edges are not dragged.
MVector2DT<int> MControlResizeAdd;

}  // namespace

// A non-zero argument asks for both directions, zero for at least one. A collapsed control is not
// resizable in either.
bool MControl::IsResizable(char both) const {
  if (IsCollapsed()) return false;
  const bool x = m_Flags.Has(MControlFlag::kResizableX), y = m_Flags.Has(MControlFlag::kResizableY);
  return both ? x && y : x || y;
}

// Returns 1 when the press was taken. Edges are tested before the move, so a press on a resizable
// edge resizes even where the window could also be moved.
int MControl::PostEvent(const MSystemEventParams& params) {
  if (!IsTopLevel() || params.m_Kind != MSystemEventParams::kButtonPress) return 0;
  const MVector2DT<int> position(params.m_X, params.m_Y);
  if (IsResizable(0))
    if (const char edges = IsResizePoint(position)) {
      MSet<char> set;
      // Each bit becomes an edge number: 0 left, 1 right, 2 top, 3 bottom. A value of 5 (binary
      // 101) gives the set {0, 2}, the top left corner.
      for (int edge = 0; edge < 4; ++edge)
        if (edges & (1 << edge)) set << edge;
      StartResize(position, set);
      return 1;
    }
  if (!m_Flags.Has(MControlFlag::kMovable) || m_Flags.Has(MControlFlag::kEmbedded)) return 0;
  if (m_Flags.Has(MControlFlag::kMoveByCaption) && !GetWindowStyle().IsInsideControlCaption(*this, position)) return 0;
  ReleaseCapture();
  StartMove(position);
  return 1;
}

void MControl::StartResize(MVector2DT<int> position, MSet<char> edges) {
  ReleaseCapture();
  // The hover path is frozen by kTrackingOff during the resize, so the hovered child must be told
  // now that the pointer has left; otherwise it would stay in its hovered state.
  if (m_HoverChild) {
    m_HoverChild->LetMouseLeave();
    m_HoverChild = nullptr;
  }
  const MVector2DT<int> size = GetEffectiveSize();
  MControlResizeAdd = {edges.Has(0) || edges.Has(1) ? size.x - position.x : 0,
                       edges.Has(2) || edges.Has(3) ? size.y - position.y : 0};
  MWindowSystem* system = MoveWindowSystem();
  const bool native = system && m_Flags.Has(MControlFlag::kSystemWindowCreated);
  // Returning before m_ResizeMode is set means no resize is in progress, so later pointer moves
  // are not taken for one.
  if (native && system->IsMaximized(*this)) return;
  // The near edges are computed from m_Position, so it is first brought in line with where the
  // native window really is.
  if (native) m_Position = system->GetPositionAndSize(*this).GetTopLeft();
  m_ResizeMode = edges;
  // Needs m_ResizeMode and MControlResizeAdd, so both are set before this call.
  ActualiseResizingPos(position);
  if (native && !(system->GetCapabilities() & MWindowSystem::kLiveResize)) {
    const MVector2DT<int> proposed = ModifyResize(GetResizeSize());
    m_ResizeTracking[2] = proposed.x;
    m_ResizeTracking[3] = proposed.y;
    system->DrawResizeRect(*this, m_ResizeTracking[0], m_ResizeTracking[1], proposed.x, proposed.y, 1);
  }
  m_Flags.Set(MControlFlag::kTrackingOff, true);
  SetCapture();
}

// Turns a pointer position, relative to the window's top left corner, into the proposed origin
// (m_ResizeTracking 0 and 1) and size (2 and 3). The window itself is not changed here.
void MControl::ActualiseResizingPos(MVector2DT<int> position) {
  MStyle& style = GetWindowStyle();
  // INT_MAX stands for no limit and is passed on unscaled, as scaling it up would not fit an int.
  const MVector2DT<int> maximal(
      m_MaximalClientSize.x == INT_MAX ? INT_MAX : style.ConvertStandardX(m_MaximalClientSize.x),
      m_MaximalClientSize.y == INT_MAX ? INT_MAX : style.ConvertStandardY(m_MaximalClientSize.y));
  MVector2DT<int> start = m_Position;
  // One direction: the near edge (bit low) or the far edge (bit high) follows the pointer.
  const auto extent = [&](int low, int high, int& origin, int p, int size, int minimal, int add, int maximum,
                          bool resizable) {
    int e;
    if (m_ResizeMode.Has(low)) {
      origin += p;
      e = size - p;
      // At the minimal size the far edge has to stay put, so the origin is worked out again. With
      // size 400, minimum 300 and the pointer at 150, the extent of 250 becomes 300 and the origin
      // moves by 100 instead of 150, leaving the far edge at 400.
      if (e < minimal) {
        e = minimal;
        origin = origin - p + size - minimal;
      }
    } else if (m_ResizeMode.Has(high)) {
      // The distance kept from the press stops the edge from jumping to the pointer: a press at
      // 397 in a width of 400 gives 3, so a pointer at 450 makes the width 453.
      e = add + p;
    } else {
      e = size;
    }
    // std::clamp needs a lower bound no greater than the upper one, so a maximum below the minimum
    // is raised to it: 200 and 150 give 200.
    return resizable ? std::clamp(e, minimal, std::max(minimal, maximum)) : minimal;
  };
  const int w = extent(0, 1, start.x, position.x, m_Size.x, m_MinimalSize.x, MControlResizeAdd.x, maximal.x,
                       m_Flags.Has(MControlFlag::kResizableX));
  const int h = extent(2, 3, start.y, position.y, m_Size.y, m_MinimalSize.y, MControlResizeAdd.y, maximal.y,
                       m_Flags.Has(MControlFlag::kResizableY));
  m_ResizeTracking[0] = start.x;
  m_ResizeTracking[1] = start.y;
  m_ResizeTracking[2] = w;
  m_ResizeTracking[3] = h;
}

void MControl::StartMove(MVector2DT<int> position) {
  MWindowSystem* system = MoveWindowSystem();
  const bool native = system && m_Flags.Has(MControlFlag::kSystemWindowCreated);
  if (native && system->IsMaximized(*this)) return;
  if (native) m_Position = system->GetPositionAndSize(*this).GetTopLeft();
  // If the platform runs the move itself, no state is set and no pointer captured, so the code
  // below stays out of it.
  if (system && system->StartWindowMoving(*this)) return;
  // Here the tracking array holds the pressed point inside the window, not an origin as it does
  // for a resize.
  m_ResizeTracking[0] = position.x;
  m_ResizeTracking[1] = position.y;
  m_Flags.Set(MControlFlag::kMoving, true);
  m_Flags.Set(MControlFlag::kTrackingOff, true);
  SetCapture();
}

namespace {

// The window takes the size a resize gives: an embedded window only its size, another one
// also the position, pushed to its native window.
void ApplyResize(MControl& window, MVector2DT<int> start, MVector2DT<int> size) {
  if (window.HasControlFlag(MControlFlag::kEmbedded)) {
    window.SetSize(size);
    return;
  }
  window.m_Position = start;
  window.AcceptResize(size);
  window.UpdateSystemWindowPositionAndSize();
}

}  // namespace

// Returns 0 when neither a move nor a resize is in progress, so the event can go on to others.
char MControl::ProcessMouseMoveForResizeMove(MVector2DT<int> position) {
  MWindowSystem* system = MoveWindowSystem();
  const bool native = system && m_Flags.Has(MControlFlag::kSystemWindowCreated);
  if (m_Flags.Has(MControlFlag::kMoving)) {
    const MVector2DT<int> pointer = native ? system->GetMouseCursorPos() : MVector2DT<int>();
    // Uses the pointer on the screen, because a position relative to the window shifts as the
    // window moves. Pointer (900, 500) minus pressed point (20, 10) puts the window at (880, 490),
    // with the same point under the pointer.
    const MVector2DT<int> moved = pointer - GetResizeStartPosition();
    // The platform reports no move of its own here: the window keeps its place in step.
    m_Position = moved;
    if (native) system->SetPosition(*this, moved);
    return 1;
  }
  if (m_ResizeMode.GetBits() == 0) return 0;
  const bool live = !system || (system->GetCapabilities() & MWindowSystem::kLiveResize);
  if (live) {
    ActualiseResizingPos(position);
    ApplyResize(*this, GetResizeStartPosition(), ModifyResize(GetResizeSize()));
    return 1;
  }
  // The old frame is taken away while m_ResizeTracking still describes it; the next call
  // overwrites those numbers.
  if (native) {
    const MVector2DT<int> old = ModifyResize(GetResizeSize());
    system->DrawResizeRect(*this, m_ResizeTracking[0], m_ResizeTracking[1], old.x, old.y, 0);
  }
  ActualiseResizingPos(position);
  if (native) {
    const MVector2DT<int> now = ModifyResize(GetResizeSize());
    system->DrawResizeRect(*this, m_ResizeTracking[0], m_ResizeTracking[1], now.x, now.y, 1);
  }
  return 1;
}

char MControl::FinishResizeMove(MVector2DT<int> position) {
  MWindowSystem* system = MoveWindowSystem();
  const bool native = system && m_Flags.Has(MControlFlag::kSystemWindowCreated);
  if (m_Flags.Has(MControlFlag::kMoving)) {
    // Cleared before the capture is released, so anything the release sets off finds the move
    // already over.
    m_Flags.Set(MControlFlag::kMoving, false);
    m_Flags.Set(MControlFlag::kTrackingOff, false);
    ReleaseCapture();
    if (m_ResizeMode.GetBits() == 0) return 1;
  } else if (m_ResizeMode.GetBits() == 0) {
    return 0;
  }
  const bool live = !system || (system->GetCapabilities() & MWindowSystem::kLiveResize);
  if (!live && native) {
    const MVector2DT<int> old = ModifyResize(GetResizeSize());
    system->DrawResizeRect(*this, m_ResizeTracking[0], m_ResizeTracking[1], old.x, old.y, 0);
  }
  // The release position counts as a last move. Without live resizing, this is where the window
  // first takes its new size.
  ActualiseResizingPos(position);
  ApplyResize(*this, GetResizeStartPosition(), ModifyResize(GetResizeSize()));
  Invalidate();
  if (native && m_Window->m_Flags.Has(MControlFlag::kWindowInitialized)) {
    m_Window->PerformInvalidate();
    system->Update(*m_Window);
  }
  // Cleared only now, because ActualiseResizingPos above still needs to know which edges follow
  // the pointer.
  m_ResizeMode = MSet<char>();
  m_Flags.Set(MControlFlag::kTrackingOff, false);
  ReleaseCapture();
  return 1;
}
