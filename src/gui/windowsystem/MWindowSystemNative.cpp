/*
 * Turns window requests, given in pixels with y downwards, into calls on platform hooks that take
 * points with y upwards, and turns the answers back. Per-window state sits in a
 * MCocoaWindowDescriptor tag that CreateWindowControl sets and DestroyWindowControl removes, so
 * most methods fetch it first and do little or nothing without it. Initialize has to run before
 * the conversions, because they rest on its main screen rectangle and m_DPIFactor. Positions are
 * scaled by m_DPIFactor, which all windows share, while window sizes mostly use the descriptor's
 * own m_Scale. Painting enters at PaintWindow, which fills a software buffer or drives the OpenGL
 * drawer.
 */
#include "gui/windowsystem/MWindowSystemNative.h"

#include <algorithm>
#include <cmath>

#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MTimer.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/GlarvexView.h"
#include "gui/windowsystem/MEventTranslator.h"
#include "gui/windowsystem/MNativeCursor.h"

// Read by PaintScale through PaintWindow. At 0 the paint scale stays 1.0; the value 2 counts as on
// only while the GPU setting is off.
char MWindowSystemNative::ResizeFixActive = 0;

namespace {

// Nearest integer, halves to even (the default rounding mode).
int Round(double value) { return static_cast<int>(std::nearbyint(value)); }
// Cuts towards zero, so -0.5 becomes 0 and 99.9 becomes 99. The conversions below cut point
// coordinates with this before they scale and round them.
int Trunc(double value) { return static_cast<int>(value); }

// Ticks the GUI root's periodic work while a modal loop runs.
class ModalTimer : public MTimer {
 public:
  // Stopping here ties the ticks to the timer's scope, so DoModal's local timer ends with its loop
  // even when an exception leaves it.
  ~ModalTimer() override { Stop(); }
  void OnTimer() override { MWindows::OnTimerHandler(); }
};

}  // namespace

MWindowSystemInfo MWindowSystemNative::GetInfo() const {
  MWindowSystemInfo info;
  info.m_Name = "Mac OS X native cocoa window-system";
  return info;
}

// Null when the control has no such tag. The cast is unchecked, so nothing but a
// MCocoaWindowDescriptor may be stored under kTag.
MCocoaWindowDescriptor* MWindowSystemNative::GetDescriptor(MControl& window) {
  return static_cast<MCocoaWindowDescriptor*>(window.m_Tags.Get(MCocoaWindowDescriptor::kTag));
}

void MWindowSystemNative::Initialize(MWindows& root) {
  m_Root = &root;
  m_EventFlags = 3;
  m_DPIFactor = 1.0;
  const std::vector<appkit::Screen>& screens = Screens();
  if (screens.empty()) {
    m_MainScreen = MRectT<int>(0, 0, 0, 0);
  } else {
    const appkit::Rect& f = screens[0].frame;
    // Both ends are inclusive: a 1920 x 1080 screen at the origin gives 0, 0, 1919, 1079. The y
    // flips therefore use bottom + 1 where they need the screen's height.
    m_MainScreen = MRectT<int>(Trunc(f.x), Trunc(f.y), Trunc(f.x + f.w - 1), Trunc(f.y + f.h - 1));
  }
  // With high DPI off the factor stays 1.0, whatever the screens report.
  if (!MWindows::EnableHDPI) return;
  double factor = screens.empty() ? 1.0 : screens[0].backingScale;
  // The largest scale of the screens wins, so screens at 1 and 2 give 2 for the whole coordinate
  // space.
  for (const appkit::Screen& screen : screens) factor = std::max(factor, screen.backingScale);
  m_DPIFactor = factor;
  // The root gets whole numbers only: a factor of 1.5 reaches it as 1, while m_DPIFactor keeps
  // 1.5.
  root.SetDPIFactor(Trunc(factor));
}

// The corner is scaled by m_DPIFactor and the extent by the window's own scale. With a main screen
// 1080 high and both scales 2, the frame (100, 200, 300, 400) has its top row at o = 599, so top
// is (1079 - 599) * 2 = 960 and left is 200; bottom is 960 - 1 + 800 = 1759 and right is 200 - 1 +
// 600 = 799. SetPositionAndSize goes the other way.
MRectT<int> MWindowSystemNative::FrameToPixels(const appkit::Rect& frame, double scale) const {
  const int sb = m_MainScreen.bottom;
  const int yi = Trunc(frame.y);
  const int o = Trunc(frame.y - 1 + frame.h);
  MRectT<int> rect;
  rect.top = Round((sb - o) * m_DPIFactor);
  rect.left = Round(Trunc(frame.x) * m_DPIFactor);
  rect.bottom = rect.top - 1 + Round((o - yi + 1) * scale);
  rect.right = rect.left - 1 + Round((Trunc(frame.x - 1 + frame.w) - Trunc(frame.x) + 1) * scale);
  return rect;
}

MRectT<int> MWindowSystemNative::VisibleFrameToPixels(const appkit::Rect& v) const {
  // The first usable row counted from the top: on a screen 1080 high, a usable area at y 0 with
  // height 1055 gives 1080 - 1055 = 25.
  const int t = Trunc(m_MainScreen.bottom + 1 - (v.y + v.h));
  return MRectT<int>(Round(Trunc(v.x) * m_DPIFactor), Round(t * m_DPIFactor), Round(Trunc(v.x + v.w - 1) * m_DPIFactor),
                     Round(Trunc(v.h - 1 + t) * m_DPIFactor));
}

MRectT<int> MWindowSystemNative::GetControlScreenRect(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  const double scale = descriptor ? descriptor->m_Scale : m_DPIFactor;
  int screen = -1;
  // The own window decides the screen before the view does. With neither, or with an index outside
  // the list, the main screen is used further down.
  if (descriptor && descriptor->m_OwnWindow) screen = WindowScreen(descriptor->m_OwnWindow);
  else if (descriptor && descriptor->m_View) screen = ViewScreen(descriptor->m_View);
  const std::vector<appkit::Screen>& screens = Screens();
  if (screen >= 0 && screen < static_cast<int>(screens.size())) {
    const appkit::Rect& v = screens[screen].visibleFrame;
    const int t = Trunc(m_MainScreen.bottom + 1 - (v.y + v.h));
    MRectT<int> rect;
    rect.top = Round(t * m_DPIFactor);
    rect.left = Round(Trunc(v.x) * m_DPIFactor);
    // The extent takes the window's scale and the corner the shared factor. With factor 2 and a
    // window at scale 1, a screen 1920 points wide at x 1920 runs from 3840 to 3840 - 1 + 1920 =
    // 5759.
    rect.right = rect.left - 1 + Round((Trunc(v.x - 1 + v.w) - Trunc(v.x) + 1) * scale);
    rect.bottom = rect.top - 1 + Round((Trunc(v.h - 1 + t) - t + 1) * scale);
    return rect;
  }
  // No screen: the main screen's usable area, its rows starting where that area starts.
  appkit::Rect v;
  if (!screens.empty()) v = screens[0].visibleFrame;
  MRectT<int> rect;
  rect.left = Round(Trunc(v.x) * m_DPIFactor);
  rect.right = rect.left - 1 + Round((Trunc(v.x + v.w - 1) - Trunc(v.x) + 1) * scale);
  rect.top = Round(Trunc(m_MainScreen.bottom + 1 - (v.y + v.h)) * m_DPIFactor);
  rect.bottom = rect.top - 1 + Round((Trunc(v.y + v.h - 1) - Trunc(v.y) + 1) * scale);
  return rect;
}

MRectT<int> MWindowSystemNative::GetScreenRect(const MVector2DT<int>* point) {
  const std::vector<appkit::Screen>& screens = Screens();
  if (point)
    for (const appkit::Screen& screen : screens) {
      const MRectT<int> rect = VisibleFrameToPixels(screen.visibleFrame);
      // The bounds are inclusive and the first match wins. A point over a menu bar lies outside
      // the usable area, so it can match no screen at all.
      if (rect.left <= point->x && point->x <= rect.right && rect.top <= point->y && point->y <= rect.bottom) return rect;
    }
  // No point or no screen holds it: the main screen's usable area.
  return VisibleFrameToPixels(screens.empty() ? appkit::Rect() : screens[0].visibleFrame);
}

// Besides window creation, SetSystemParent and GetSystemViewHandle come here when the descriptor
// has lost its view, so a control can get a second view during its life.
void MWindowSystemNative::CreateView(MCocoaWindowDescriptor& descriptor, MControl& window) {
  const MVector2DT<int> size = window.GetEffectiveSize();
  descriptor.m_View = NewView(size.x, size.y);
  AttachView(descriptor.m_View, window);
}

void MWindowSystemNative::CreateWindowControl(MControl& window, const MStringT<60>& caption, char,
                                              const MVector2DT<int>& position, const MVector2DT<int>& size,
                                              char embedded) {
  auto* descriptor = new MCocoaWindowDescriptor;
  // The tag is set before the view and the window are made, so a lookup of the descriptor made
  // during their creation already succeeds.
  window.m_Tags.Set(MCocoaWindowDescriptor::kTag, descriptor, true);
  const std::vector<appkit::Screen>& screens = Screens();
  const double mainScale = screens.empty() ? 1.0 : screens[0].backingScale;
  // The flag picks the first screen's scale instead of the shared factor: with screens at 1 and 2,
  // a flagged window starts at 1 and the others at 2.
  descriptor->m_Scale = window.HasControlFlag(MControlFlag::kUsesMainScreenScale) ? mainScale : m_DPIFactor;
  const double s = descriptor->m_Scale;
  CreateView(*descriptor, window);
  if (!embedded) {
    // Positions round and sizes are cut: at scale 2 a size of 801 x 601 pixels becomes 400 x 300
    // points.
    const appkit::Rect content{static_cast<double>(Round(position.x / s)), static_cast<double>(Round(position.y / s)),
                               static_cast<double>(Trunc(size.x / s)), static_cast<double>(Trunc(size.y / s))};
    // An embedded control never gets here, so its m_OwnWindow stays null. The methods below test
    // for that to tell the two kinds apart.
    descriptor->m_OwnWindow = NewWindow(content, caption);
    SetContentView(descriptor->m_OwnWindow, descriptor->m_View);
  }
  descriptor->m_Control = &window;
  if (descriptor->m_OwnWindow) AttachWindow(descriptor->m_OwnWindow, window);
  window.m_Flags.Set(MControlFlag::kActive, true);
}

// The tag goes last because every step before it reads the descriptor. A second call finds no
// descriptor and returns.
void MWindowSystemNative::DestroyWindowControl(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (!descriptor) return;
  if (descriptor->m_OwnWindow) {
    // Its notices must not reach the control once the descriptor is gone.
    DetachWindow(descriptor->m_OwnWindow);
    SetContentView(descriptor->m_OwnWindow, nullptr);
    DeleteWindow(descriptor->m_OwnWindow);
    descriptor->m_OwnWindow = nullptr;
  }
  // The drawer is emptied while the view still exists, before DestroyView takes it away.
  descriptor->m_OpenGLDrawer.Clear();
  if (void* view = descriptor->m_View) {
    // Cleared before the call, so whatever DestroyView reaches through the descriptor finds no
    // view.
    descriptor->m_View = nullptr;
    DestroyView(view);
    RemoveFromSuperview(view);
  }
  window.m_Tags.Remove(MCocoaWindowDescriptor::kTag);
}

void MWindowSystemNative::PrepareChangeStyle(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (!descriptor || !descriptor->m_View) return;
  if (GlarvexView* view = ViewObject(descriptor->m_View)) view->PrepareChangeStyle();
}

// Handles a view that went away by itself. The descriptor stays, so a later SetSystemParent or
// GetSystemViewHandle can make a new view; a null window is accepted.
void MWindowSystemNative::ViewDestroyed(MControl* window) {
  MCocoaWindowDescriptor* descriptor = window ? GetDescriptor(*window) : nullptr;
  if (!descriptor) return;
  descriptor->m_View = nullptr;
  descriptor->m_OpenGLDrawer.Clear();
  if (descriptor->m_OwnWindow) DetachWindow(descriptor->m_OwnWindow);
}

// A non-null context selects the software path, null the OpenGL path. The count and the last-paint
// fields are updated even when there is no descriptor to paint with.
void MWindowSystemNative::PaintWindow(MControl& window, MRectT<int> rect, void* context) {
  ++m_PaintCount;
  m_LastPaintRect = rect;
  m_LastPaintSoftware = context != nullptr;
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (!descriptor) return;
  const MVector2DT<int> size = window.GetEffectiveSize();
  const int w = size.x, h = size.y;
  if (context) {
    MBitmap& buffer = descriptor->m_PixelBuffer;
    // A buffer of a new size holds no earlier picture, so the whole control is invalidated and
    // rect grows to cover it. At an unchanged size the buffer is kept.
    if (buffer.GetWidth() != w || buffer.GetHeight() != h) {
      buffer.Create(size);
      descriptor->m_SoftwareDrawer.SetTarget(&buffer);
      window.InvalidateControl();
      rect = MRectT<int>(0, 0, w - 1, h - 1);
    }
    window.PerformPaintDispatch();
    // Checked only after the dispatch: the controls have painted by then, but an empty or
    // palettized buffer is not sent to the view.
    if (buffer.IsEmpty() || buffer.IsPalletized()) return;
    const appkit::Rect clip{static_cast<double>(rect.left), static_cast<double>(h - rect.bottom),
                            static_cast<double>(rect.right - rect.left + 1),
                            static_cast<double>(rect.bottom - rect.top + 1)};
    const double s = descriptor->m_Scale;
    // The buffer is in pixels and the target size in points, so 800 pixels at scale 2 fill 400
    // points.
    DrawBuffer(context, buffer, clip, w / s, h / s);
    return;
  }
  window.InvalidateControl(rect);
  if (!descriptor->m_OpenGLInitialized) {
    // Setup waits for the first OpenGL paint. The flag is set before the call, so a paint nested
    // inside InitializeOpenGL does not start it again.
    descriptor->m_OpenGLInitialized = true;
    window.InitializeOpenGL(descriptor->m_OpenGLDrawer);
  }
  // Without a view the shared factor stands in, which makes PaintScale treat both scales as equal.
  const double v = descriptor->m_View ? ViewPaintScale(descriptor->m_View) : m_DPIFactor;
  const double k = PaintScale(MWindows::EnableGPU, v, m_DPIFactor, descriptor->m_ScaleCompensationPending,
                              ResizeFixActive);
  MDrawerOpenGL& drawer = descriptor->m_OpenGLDrawer;
  drawer.StartPainting(size, MVector2DT<double>(k, k));
  window.PerformPaintDispatch();
  drawer.FinishPainting();
}

// Chooses the drawing scale and updates the pending flag that Hide sets. With the GPU on, equal
// scales clear the flag and give 1.0; with factor 2, view scale 1, the flag set and a resize fix
// of 1, the result is 2 / 1 = 2, and the flag stays set until the scales agree. With the GPU off
// the flag just records equality, and equal scales of 2 with a fix on give 0.5.
double MWindowSystemNative::PaintScale(int enableGPU, double viewScale, double dpiFactor, bool& compensationPending,
                                       char resizeFix) {
  const bool equal = std::fabs(viewScale - dpiFactor) < 1e-10;
  if (enableGPU != 0) {
    if (equal) {
      compensationPending = false;
      return 1.0;
    }
    if (compensationPending && resizeFix != 0 && resizeFix != 2) return dpiFactor / viewScale;
    return 1.0;
  }
  compensationPending = equal;
  if (equal && resizeFix != 0) return 1.0 / dpiFactor;
  return 1.0;
}

void MWindowSystemNative::Invalidate(MControl& window, MRectT<int> r) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (!descriptor || !descriptor->m_View) return;
  if (window.HasControlFlag(MControlFlag::kRepaintWholeWindow)) {
    SetNeedsDisplay(descriptor->m_View);
    return;
  }
  // At least 1, so a factor below 1 cannot cause a division by zero. A factor of 1.5 divides by 1.
  const int d = std::max(1, Trunc(m_DPIFactor));
  const int h = descriptor->m_Control ? descriptor->m_Control->GetEffectiveSize().y : window.GetEffectiveSize().y;
  const appkit::Rect rect{static_cast<double>(r.left / d), static_cast<double>((h - r.bottom) / d),
                          static_cast<double>((r.right - r.left + 1) / d),
                          static_cast<double>((r.bottom - r.top + 1) / d)};
  SetNeedsDisplayInRect(descriptor->m_View, rect);
}

void MWindowSystemNative::Update(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (descriptor && descriptor->m_View) DisplayIfNeeded(descriptor->m_View);
}

MDrawer* MWindowSystemNative::GetDrawer(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (!descriptor) return nullptr;
  MDrawer* drawer = &descriptor->m_SoftwareDrawer;
  if (descriptor->m_View && ViewHasOpenGL(descriptor->m_View)) drawer = &descriptor->m_OpenGLDrawer;
  // Each caller starts with the whole target as its clip, whatever an earlier user of the shared
  // drawer left behind.
  drawer->SetClipRect(MRectT<int>(0, 0, drawer->GetWidth() - 1, drawer->GetHeight() - 1));
  return drawer;
}

bool MWindowSystemNative::GetScreenshot(MControl& window, MBitmap& image) {
  for (int i = 0; i < 2; ++i) {
    window.Invalidate();
    window.Update();
  }
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (!descriptor) return false;
  if (!descriptor->m_View || !ViewHasOpenGL(descriptor->m_View)) {
    image = descriptor->m_PixelBuffer;
    // Sets full opacity, so alpha values left by painting do not show in the screenshot.
    image.SetAlpha(255);
    return true;
  }
  // The OpenGL frame is read directly: no detour through an image file, which would lose
  // detail and colour.
  return ReadViewPicture(descriptor->m_View, image);
}

double MWindowSystemNative::GetDPIFactor(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  // With high DPI off the shared factor is the answer, even if the descriptor was created with
  // another scale.
  return MWindows::EnableHDPI && descriptor ? descriptor->m_Scale : m_DPIFactor;
}

// Answers for the first screen in the list, wherever the windows are, and 1.0 when there is none.
double MWindowSystemNative::GetDPIFactorOfCurrentScreen() {
  const std::vector<appkit::Screen>& screens = Screens();
  return screens.empty() ? 1.0 : screens[0].backingScale;
}

void MWindowSystemNative::UpdateDPIFactor(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (!MWindows::EnableHDPI || !descriptor || !descriptor->m_View) return;
  const double old = descriptor->m_Scale;
  const double scale = ViewScale(descriptor->m_View);
  // An unchanged scale ends here, so the control hears DPIChanged only on a real change.
  if (std::fabs(scale - old) < 1e-10) return;
  // Stored before the call, so code run by DPIChanged already reads the new scale from
  // GetDPIFactor. m_DPIFactor is left alone.
  descriptor->m_Scale = scale;
  window.DPIChanged(old, scale);
}

void MWindowSystemNative::SetSystemParent(MControl& window, void* parentView, void*) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (!descriptor) return;
  if (parentView) {
    if (!descriptor->m_View) CreateView(*descriptor, window);
    AddSubview(parentView, descriptor->m_View);
  } else if (descriptor->m_View) {
    // The view stays ours: it leaves the host's view without going away.
    RemoveFromSuperview(descriptor->m_View);
  }
}

void* MWindowSystemNative::GetSystemHandle(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  return descriptor ? descriptor->m_OwnWindow : nullptr;
}

// Makes a missing view on demand, so a null answer means the control has no descriptor.
void* MWindowSystemNative::GetSystemViewHandle(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (!descriptor) return nullptr;
  if (!descriptor->m_View) CreateView(*descriptor, window);
  return descriptor->m_View;
}

bool MWindowSystemNative::IsVisible(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  return descriptor && descriptor->m_OwnWindow && WindowVisible(descriptor->m_OwnWindow);
}

void MWindowSystemNative::SetCaption(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (descriptor && descriptor->m_OwnWindow) SetWindowTitle(descriptor->m_OwnWindow, window.GetCaption());
}

// With a main screen 1080 high and factor 2, position (200, 960) becomes the point (100, 1080 -
// 480 = 600), which is the top edge of a frame at y 200 with height 400.
void MWindowSystemNative::SetPosition(MControl& window, const MVector2DT<int>& position) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  // The top-left point is an edge: SB + 1 - y, so that GetPositionAndSize reads the same
  // row back.
  if (descriptor && descriptor->m_OwnWindow)
    SetWindowTopLeft(descriptor->m_OwnWindow, Round(position.x / m_DPIFactor),
                     m_MainScreen.bottom + 1 - Round(position.y / m_DPIFactor));
  // Kept even without an own window: Show applies it again to a sheet, and GetWindowMouseCursorPos
  // measures from it when the view is in no window.
  window.m_WindowPosition = position;
}

void MWindowSystemNative::SetPositionAndSize(MControl& window, const MRectT<int>& r) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (!descriptor) return;
  const double s = descriptor->m_Scale;
  const int l = Round(r.left / m_DPIFactor);
  const int t = Round(r.top / m_DPIFactor);
  const int w = Round((r.right - r.left + 1) / s);
  const int h = Round((r.bottom - r.top + 1) / s);
  if (descriptor->m_OwnWindow) {
    // The y is the bottom edge. With both scales 2, the rectangle 200, 960, 799, 1759 gives t 480
    // and h 400, so y is 1079 - 879 = 200, the frame that FrameToPixels started from.
    const appkit::Rect frame{static_cast<double>(l), static_cast<double>(m_MainScreen.bottom - (t + h - 1)),
                             static_cast<double>(w), static_cast<double>(h)};
    // An identical frame is not set again, which spares the platform a resize that changes
    // nothing.
    if (!(frame == WindowFrame(descriptor->m_OwnWindow))) SetWindowFrame(descriptor->m_OwnWindow, frame);
  } else if (descriptor->m_View) {
    // An embedded view takes only the size; its place is left as it is.
    SetViewSize(descriptor->m_View, w, h);
  }
}

MRectT<int> MWindowSystemNative::GetPositionAndSize(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (!descriptor || !descriptor->m_OwnWindow) {
    const MVector2DT<int> size = window.GetEffectiveSize();
    return MRectT<int>(0, 0, size.x - 1, size.y - 1);
  }
  return FrameToPixels(WindowFrame(descriptor->m_OwnWindow), descriptor->m_Scale);
}

void MWindowSystemNative::Maximize(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  // Returning when already maximized protects m_SavedRect, which would otherwise be overwritten
  // with the maximized rectangle.
  if (!descriptor || !descriptor->m_OwnWindow || descriptor->m_Maximized) return;
  descriptor->m_Maximized = true;
  descriptor->m_SavedRect = GetPositionAndSize(window);
  MControl* top = window.GetWindow();
  const MRectT<int> target = top ? GetControlScreenRect(*top) : GetScreenRect(nullptr);
  window.SetWindowPositionAndSize(target);
}

void MWindowSystemNative::UnMaximize(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (!descriptor || !descriptor->m_OwnWindow) return;
  // A minimized window comes first: it is brought back and marked as not maximized, but does not
  // return to m_SavedRect.
  if (IsMinimized(window)) {
    SetMiniaturized(descriptor->m_OwnWindow, false);
    OrderFront(descriptor->m_OwnWindow);
    descriptor->m_Maximized = false;
    return;
  }
  if (!descriptor->m_Maximized) return;
  descriptor->m_Maximized = false;
  if (!descriptor->m_SavedRect.IsEmpty()) window.SetWindowPositionAndSize(descriptor->m_SavedRect);
}

void MWindowSystemNative::Minimize(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (descriptor && descriptor->m_OwnWindow) SetMiniaturized(descriptor->m_OwnWindow, true);
}

bool MWindowSystemNative::IsMaximized(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  return descriptor && descriptor->m_Maximized;
}

bool MWindowSystemNative::IsMinimized(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  return descriptor && descriptor->m_OwnWindow && WindowMiniaturized(descriptor->m_OwnWindow);
}

void MWindowSystemNative::Show(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (!descriptor) return;
  // Done before the own-window test, so embedded views accept dropped files too.
  if (window.HasControlFlag(MControlFlag::kAcceptsDroppedFiles) && descriptor->m_View)
    SetViewAcceptsFiles(descriptor->m_View);
  if (!descriptor->m_OwnWindow) return;
  if (window.HasControlFlag(MControlFlag::kRunningModally)) {
    BeginSheet(descriptor->m_OwnWindow);
    // Remembered for Hide, which must end the sheet before it orders the window out.
    descriptor->m_ShownAsSheet = true;
    window.SetWindowPosition(window.m_WindowPosition);
  } else {
    descriptor->m_ShownAsSheet = false;
  }
  OrderFront(descriptor->m_OwnWindow);
}

void MWindowSystemNative::Hide(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (!descriptor) return;
  if (descriptor->m_OwnWindow) {
    if (descriptor->m_ShownAsSheet) {
      EndSheet(descriptor->m_OwnWindow);
      descriptor->m_ShownAsSheet = false;
    }
    OrderOut(descriptor->m_OwnWindow);
  }
  // Set for embedded controls as well. PaintScale reads it at the next OpenGL paint.
  descriptor->m_ScaleCompensationPending = true;
}

// The activation event goes to the control even when there is no own window to bring forward, and
// its answer is returned.
int MWindowSystemNative::Activate(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (descriptor && descriptor->m_OwnWindow) OrderFront(descriptor->m_OwnWindow);
  MSystemEventParams event;
  event.m_Control = &window;
  event.m_Kind = MSystemEventParams::kActivation;
  event.m_Active = 1;
  return window.EventDispatcher(event);
}

int MWindowSystemNative::FlushMessages(MControl& window) {
  (void)window;
  if (!MWindows::FlushMessagesEnabled) return 0;
  // Counting up to kFlushLimit keeps handlers that queue further events from holding the caller
  // here forever.
  int handled = 0;
  while (handled < kFlushLimit && HandleNextEvent()) ++handled;
  return handled;
}

void MWindowSystemNative::DoModal(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  ModalTimer timer;
  timer.Start(MWindows::GetTimerPeriod());
  RunModal(window, descriptor ? descriptor->m_OwnWindow : nullptr);
}

void MWindowSystemNative::EndModal(MControl& window, MModalValue::Enum value) {
  // The first result wins and later calls are ignored, so the result has to be None again before
  // another modal run can be ended.
  if (window.m_ModalResult != MModalValue::None) return;
  window.m_ModalResult = value;
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  // Orders the window out directly, not through Hide, so m_ShownAsSheet stays set and a later Hide
  // still ends the sheet.
  if (descriptor && descriptor->m_OwnWindow) OrderOut(descriptor->m_OwnWindow);
  StopModal(value);
}

bool MWindowSystemNative::StartWindowMoving(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (!descriptor) return false;
  // An embedded control has no window to drag, yet the answer is still true; false means there is
  // no descriptor.
  if (descriptor->m_OwnWindow) DragWindow(descriptor->m_OwnWindow, descriptor->m_MouseDownEvent);
  return true;
}

uint32_t MWindowSystemNative::GetPressedMouseButtons() {
  try {
    return PressedMouseButtons();
  } catch (...) {
    // A platform exception reads as no button held, so callers need no handler of their own.
    return 0;
  }
}

uint8_t MWindowSystemNative::GetButtons() {
  return MEventTranslator::ButtonSet(GetPressedMouseButtons(), CurrentModifierFlags());
}

void MWindowSystemNative::ShowArrowCursor() {
  SetCursor(appkit::GetStandardCursor(appkit::StandardCursor::kArrow));
  UnhideCursor();
}

// ---- The pointer ---------------------------------------------------------------------------

void MWindowSystemNative::SetMouseCursor(MControl& control, MCursor& cursor, MStdCursor::Enum standard) {
  MControl* window = control.GetWindow() ? control.GetWindow() : &control;
  MCocoaWindowDescriptor* descriptor = GetDescriptor(*window);
  if (!descriptor) return;
  const appkit::Cursor* platform = MNativeCursor::Get(cursor);
  // A platform cursor held by the cursor object comes before the standard kind. If neither exists,
  // the view keeps the one it shows.
  if (!platform) platform = appkit::GetCursorOfKind(static_cast<int>(standard));
  if (!platform) return;
  if (GlarvexView* view = ViewObject(descriptor->m_View)) view->setCursor(platform);
}

// With a main screen 1080 high and factor 2, a pointer at (100, 600) gives (200, 960).
MVector2DT<int> MWindowSystemNative::GetMouseCursorPos() {
  const appkit::Point pointer = PointerLocation();
  // The pointer's y is an edge, as an event's is (the pixel row r from the top lies at the
  // main screen's height minus r): turned over around the bottom edge, not the last row, so
  // that the screen read and the window read of one place agree with its events.
  return {Round(pointer.x * m_DPIFactor), Round((m_MainScreen.bottom + 1 - pointer.y) * m_DPIFactor)};
}

MVector2DT<int> MWindowSystemNative::GetWindowMouseCursorPos(MControl& window) {
  const appkit::Point pointer = PointerLocation();
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  const double scale = descriptor ? descriptor->m_Scale : m_DPIFactor;
  void* nativeWindow = descriptor && descriptor->m_View ? ViewWindow(descriptor->m_View) : nullptr;
  // In the view's coordinates (points, y up); a view outside a window measures from the
  // window's stored position.
  double x, y;
  if (nativeWindow) {
    const appkit::Rect frame = WindowFrame(nativeWindow);
    x = pointer.x - frame.x;
    y = pointer.y - frame.y;
  } else {
    x = pointer.x - window.m_WindowPosition.x;
    y = pointer.y - window.m_WindowPosition.y;
  }
  // Cut to whole points before scaling, so 10.7 points at scale 2 give 20 pixels, not 21.
  const int px = Round(Trunc(x) * scale), py = Round(Trunc(y) * scale);
  if (px < -10000 || px > 10000) return {0, 0};
  // Turns y over within the control: 100 points above the bottom at scale 2, in a control 800
  // pixels high, give 800 - 200 = 600.
  return {px, window.GetEffectiveSize().y - py};
}

// The position is not used: m_PointerPin takes hold of the pointer and its answer is returned.
// SetMouseCapture releases it.
bool MWindowSystemNative::SetWindowMouseCursorPos(MControl& window, MVector2DT<int> position) {
  (void)window, (void)position;
  return m_PointerPin.Hold(*this);
}

void MWindowSystemNative::SetMouseCapture(MControl& window, char capture) {
  (void)window, (void)capture;
  // Any nonzero mode becomes 2, while 0 stays 0.
  if (MWindows::ForceEnableTabletMode != 0) MWindows::ForceEnableTabletMode = 2;
  // Releases the pin whether capture is being switched on or off.
  m_PointerPin.Release(*this);
}
