// Sizes of controls: taking a new size, fixing it, detecting the minimal size anew, the
// plastic adaptation to the screen's proportions, and pushing a window's geometry to its
// native window within its screen.
#include <algorithm>
#include <cmath>

#include "gui/core/MControl.h"
#include "styles/MStyle.h"
#include "gui/core/MWindows.h"

namespace {

// Holds a control's size and carries it to the layout and the native window. SetSize stores the
// size first, then repeats the layout that depends on it: the parent's for a sub-control that asks
// for it, the window's own for a top-level window. Top-level geometry ends in
// UpdateSystemWindowPositionAndSize, which fits it to the screen and hands it to the window
// system. Two flags steer this: kWindowInitialized lets layout and native updates run, and
// kSystemWindowCreated says there is a native window to update.
MWindowSystem* SizingWindowSystem() { return MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr; }

// Rounds to the nearest integer, halves to even.
int RoundEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// Clears a flag of a control for a scope and puts its former value back on every exit.
class SuspendedFlag {
 public:
  // m_Was is read in the initializer list, before the body clears the flag; nested scopes
  // therefore unwind to the right value.
  SuspendedFlag(MControl& control, int flag) : m_Control(control), m_Flag(flag), m_Was(control.HasControlFlag(flag)) {
    control.SetControlFlag(flag, false);
  }
  ~SuspendedFlag() { m_Control.SetControlFlag(m_Flag, m_Was); }
  SuspendedFlag(const SuspendedFlag&) = delete;
  SuspendedFlag& operator=(const SuspendedFlag&) = delete;

 private:
  MControl& m_Control;
  int m_Flag;
  bool m_Was;
};

}  // namespace

// Without a window system the rectangle is a default one, so callers test width and height for
// being positive before they bound anything by it.
MRectT<int> MControl::GetControlScreenRect() const {
  MWindowSystem* system = SizingWindowSystem();
  if (!system) return MRectT<int>();
  return m_Window ? system->GetControlScreenRect(*m_Window) : system->GetScreenRect(nullptr);
}

// Divides the pixel size by the DPI factor: 2880 pixels at a factor of 1.5 give 1920.
MVector2DT<int> MControl::GetScreenSizeDPI() const {
  const MRectT<int> screen = GetControlScreenRect();
  MWindowSystem* system = SizingWindowSystem();
  const double factor = system ? system->GetDPIFactor(*m_Window) : 1.0;
  return {RoundEven(screen.GetWidth() * (1.0 / factor)), RoundEven(screen.GetHeight() * (1.0 / factor))};
}

void MControl::SetSize(MVector2DT<int> size) {
  if (size == m_Size) return;
  m_Size = size;
  const bool initialized = m_Window->m_Flags.Has(MControlFlag::kWindowInitialized);
  if (!IsTopLevel()) {
    if (!initialized) return;
    // A control whose size matters to its siblings has the parent lay out all its controls again;
    // otherwise repainting the control itself is enough.
    if (m_Flags.Has(MControlFlag::kRelayoutParent) && m_Parent) {
      m_Parent->InitializeAllControls();
      m_Parent->Invalidate();
    } else {
      Invalidate();
    }
    return;
  }
  if (initialized) FirstInitialize();
  if (!m_Flags.Has(MControlFlag::kSystemWindowCreated)) return;
  // A window system that knows no screen bounds nothing.
  const MRectT<int> screen = GetControlScreenRect();
  if (!MWindows::AllowWindowsBiggerThanScreen && screen.GetWidth() > 0 && screen.GetHeight() > 0) {
    m_Size.x = std::min(m_Size.x, screen.GetWidth());
    m_Size.y = std::min(m_Size.y, screen.GetHeight());
  }
  // The flag is read again instead of using initialized, because FirstInitialize ran in between.
  if (m_Window->m_Flags.Has(MControlFlag::kWindowInitialized)) UpdateSystemWindowPositionAndSize();
}

// The flags change before SetSize, so the layout it starts already treats the size as fixed.
// m_MinimalSize is set last and so also when SetSize returns early for an unchanged size.
void MControl::SetConstantSize(MVector2DT<int> size) {
  m_Flags.Set(MControlFlag::kDetectMinimalWidth, false);
  m_Flags.Set(MControlFlag::kDetectMinimalHeight, false);
  m_Flags.Set(MControlFlag::kConstantSize, true);
  m_Flags.Set(MControlFlag::kResizableX, false);
  m_Flags.Set(MControlFlag::kResizableY, false);
  m_Flags.Set(MControlFlag::kFitFixedDimensions, false);
  SetSize(size);
  m_MinimalSize = size;
}

void MControl::RedetectMinimalSizeAndSetSizeToMinimum(char apply) {
  // Must be read before m_Size is emptied below, or the old size would be lost for the comparison
  // at the end.
  const MVector2DT<int> before = GetEffectiveSize();
  if (m_Flags.Has(MControlFlag::kSizeFollowsMinimalSize)) m_Size = MVector2DT<int>();
  m_Flags.Set(MControlFlag::kMinimalSizeValid, false);
  // No layout and no native update until the new size stands.
  SuspendedFlag suspended(*m_Window, MControlFlag::kWindowInitialized);
  DetectMinimalSize();
  if (apply) {
    const MVector2DT<int> now = GetEffectiveSize();
    // The control never gets smaller here, on either axis: 300x200 before and 250x260 now give
    // 300x260.
    SetSize({std::max(before.x, now.x), std::max(before.y, now.y)});
  }
}

// Looks for the client size whose proportion comes closest to the target t. Two candidates, one
// from the minimal width and one from the shorter screen side, are narrowed by replacing the worse
// with a midpoint. kPlastic is on for the whole search, and the scope object clears it at the end.
void MControl::PlasticAdaptSize(int& width, int& height) {
  struct Candidate {
    int h, w;
  };
  struct PlasticScope {
    MControl& control;
    explicit PlasticScope(MControl& c) : control(c) { control.m_Flags.Set(MControlFlag::kPlastic, true); }
    ~PlasticScope() { control.m_Flags.Set(MControlFlag::kPlastic, false); }
  } scope(*this);

  const auto take = [this](int clientWidth) {
    const int h = GetPlasticClientSize(0, clientWidth);
    // Asks for the height that goes with the width, then for the width that goes with that height,
    // so w may differ from clientWidth.
    return Candidate{h, GetPlasticClientSize(1, h)};
  };
  int a = width, b = 0;
  GetMinimalClientAreaSize(a, b);
  Candidate e0{GetPlasticClientSize(0, a), a};

  MWindowSystem* system = SizingWindowSystem();
  const double factor = system ? system->GetDPIFactor(*m_Window) : 1.0;
  const MRectT<int> screen = GetControlScreenRect();
  const int sw = RoundEven(screen.GetWidth() * (1.0 / factor));
  // At least 1, because the height divides below even when no screen is known.
  const int sh = std::max(1, RoundEven(screen.GetHeight() * (1.0 / factor)));
  const int m = std::min(sw, sh);
  // On a 1920x1080 screen m equals sh and t is m_PlasticRatio; on 1080x1920 it is 0.5625 times
  // that.
  const double t = m * static_cast<double>(m_PlasticRatio) / sh;
  // The error of a candidate: its proportion against the target, folded above 1.
  const auto error = [t](const Candidate& c) {
    // With t = 1.5, 400 high and 600 wide gives 1, the best value; widths of 300 and 1200 give 2
    // and 0.5, which both count as 2.
    const double e = c.h * t / std::max(c.w, 1);
    return e < 1 ? 1 / e : e;
  };
  const int c = GetWindowStyle().GetClientSizeFromSize(*this, 0, m);
  Candidate e1 = take(c);
  const auto midpoint = [&] {
    // The width that suits the mean height: heights 200 and 400 with t = 1.5 give 450. If this
    // lands on an end's width the search would stall, so the middle of both widths is tried
    // instead.
    Candidate middle = take(RoundEven((e0.h + e1.h) * t) / 2);
    if (middle.w == e0.w || middle.w == e1.w) middle = take((e0.w + e1.w) / 2);
    return middle;
  };
  for (int i = 0; i < 3; ++i) {
    const Candidate middle = midpoint();
    if (error(e0) <= error(e1)) e1 = middle;
    else e0 = middle;
  }
  const Candidate middle = midpoint();
  const Candidate result = error(e1) < error(e0) ? e1 : middle;
  // The caller's values are lower bounds and can only grow.
  width = std::max(width, result.w);
  height = std::max(height, result.h);
}

void MControl::UpdateSystemWindowPositionAndSize() {
  int idle = 0;
  // A call that arrives while another is still running on this control returns at once.
  // GuardRelease frees the guard on every exit.
  if (!m_PositionUpdateGuard.compare_exchange_strong(idle, 1)) return;
  struct GuardRelease {
    std::atomic<int32_t>& guard;
    ~GuardRelease() {
      int busy = 1;
      guard.compare_exchange_strong(busy, 0);
    }
  } release{m_PositionUpdateGuard};

  MWindowSystem* system = SizingWindowSystem();
  if (!m_Flags.Has(MControlFlag::kSystemWindowCreated) || !system) return;
  const MVector2DT<int> before = m_Size;
  MRectT<int> r = MRectT<int>::FromPositionAndSize(m_Position, GetEffectiveSize());
  const MRectT<int> screen = GetControlScreenRect();
  if (!MWindows::AllowWindowsBiggerThanScreen && screen.GetWidth() > 0 && screen.GetHeight() > 0) {
    if (r.GetWidth() > screen.GetWidth() || r.GetHeight() > screen.GetHeight()) {
      // FitAxis moves without shortening. On a screen of 0 to 1919, 100 to 2299 becomes 0 to 2199,
      // and the minimum below cuts it to 1919.
      FitAxis(r.left, r.right, screen.left, screen.right);
      FitAxis(r.top, r.bottom, screen.top, screen.bottom);
      r.right = std::min(r.right, screen.right);
      r.bottom = std::min(r.bottom, screen.bottom);
    }
  }
  const int n = MWindows::Instance ? MWindows::Instance->m_SizeStep : 1;
  // Rounds up to a multiple of the step: with n = 8, 801 becomes 808 and 800 stays. Steps below 2
  // leave the extent alone, which also avoids a remainder by zero.
  const auto snap = [n](int extent) {
    if (n < 2) return extent;
    const int sum = extent - 1 + n;
    return sum - sum % n;
  };
  const MVector2DT<int> size(snap(r.GetWidth()), snap(r.GetHeight()));
  r.right = r.left + size.x - 1;
  r.bottom = r.top + size.y - 1;
  if (size != GetEffectiveSize()) m_Size = size;
  system->SetPositionAndSize(*this, r);

  AfterChangeSize(size, size);
  if (m_Size != before) {
    if (IsTopLevel()) {
      // The guard is still held, so a native update requested by this layout does nothing instead
      // of recursing.
      if (m_Flags.Has(MControlFlag::kWindowInitialized)) FirstInitialize();
    } else if (IsVisible()) {
      Invalidate();
      InitializeAllControls();
    }
  }
}

void MControl::SetWindowPositionAndSize(const MRectT<int>& rect) {
  m_Position = rect.GetTopLeft();
  m_WindowPosition = m_Position;
  AcceptResize(rect.GetSize());
  UpdateSystemWindowPositionAndSize();
}
