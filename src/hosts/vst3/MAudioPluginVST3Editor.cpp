// The VST3 editor: the view that places the plug-in window in the host's X window, the size
// negotiation in both directions (the host works in points, the window in pixels), the
// parameter under the mouse and the host's context menu of a parameter.
#include <cmath>
#include <cstring>

#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MWindowSystem.h"
#include "hosts/MHostResizeGuard.h"
#include "hosts/vst3/MAudioPluginVST3Adapter.h"
#include "kernel/MException.h"
#include "kernel/MList.h"
#include "params/MParameter.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MMainThread.h"
#if GLARVEX_X11
#include "gui/windowsystem/MWindowSystemX11.h"
#endif

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Case-sensitive substring search. The whole part must still fit at start: with 13 characters of
// text and a part of 6, start runs from 0 to 7. The cast through unsigned char keeps bytes of 0x80
// and above from being sign-extended.
bool Contains(const MStringT<60>& text, const char* part) {
  const int n = static_cast<int>(std::strlen(part));
  for (int start = 0; start + n <= text.GetLength(); ++start) {
    int i = 0;
    while (i < n && text[start + i] == static_cast<MChar>(static_cast<unsigned char>(part[i]))) ++i;
    if (i == n) return true;
  }
  return false;
}

bool IsX11Type(FIDString type) { return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0; }

MWindowSystem* WindowSystem() { return MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr; }

// Device pixels per host point of the window.
double DPIFactor(MControl& window) {
  MWindowSystem* system = WindowSystem();
  const double factor = system ? system->GetDPIFactor(window) : 1.0;
  // A factor that is zero, negative or NaN becomes 1.0, so ToPoints never divides by zero.
  return factor > 0 ? factor : 1.0;
}

// Halves round away from zero, so the two conversions do not always undo each other: 801 pixels at
// a factor of 2.0 make 401 points, and those make 802 pixels.
int ToPoints(int pixels, double factor) { return static_cast<int>(std::lround(pixels / factor)); }
int ToPixels(int points, double factor) { return static_cast<int>(std::lround(points * factor)); }

#if GLARVEX_X11
MWindowSystemX11* X11System() { return dynamic_cast<MWindowSystemX11*>(WindowSystem()); }
#endif

// Both callbacks of LoopHandler end here. They come from the host's loop, so the main lock is
// taken before the window system is touched.
void ProcessWindowEvents() {
#if GLARVEX_X11
  MMainLockGuard mainLock;
  if (MWindowSystemX11* x11 = X11System()) x11->ServeFromHostThread();
#endif
}

}  // namespace

// The descriptor and timer client the host's run loop holds. Reference counted on its own:
// a host may keep a reference past the unregistration, so the view lets go of it instead
// of deleting it, and a late call finds no view.
class MAudioPluginVST3Adapter::MEditor::LoopHandler final : public Linux::IEventHandler, public Linux::ITimerHandler {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    // Both base interfaces bring their own FUnknown, so the answer has to settle on one of them;
    // it is always the IEventHandler face.
    if (FUnknown::iid.Equals(iid) || Linux::IEventHandler::iid.Equals(iid)) {
      *obj = static_cast<Linux::IEventHandler*>(this);
    } else if (Linux::ITimerHandler::iid.Equals(iid)) {
      *obj = static_cast<Linux::ITimerHandler*>(this);
    } else {
      *obj = nullptr;
      return kNoInterface;
    }
    addRef();
    return kResultOk;
  }
  uint32 addRef() override { return m_Count.fetch_add(1) + 1; }
  uint32 release() override {
    const uint32 left = m_Count.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }
  void onFDIsSet(int) override {
    if (m_Active.load()) ProcessWindowEvents();
  }
  void onTimer() override {
    if (m_Active.load()) ProcessWindowEvents();
  }
  // UnregisterFromRunLoop clears this before it unregisters, so a callback that still arrives does
  // nothing.
  std::atomic<bool> m_Active{true};

 private:
  ~LoopHandler() = default;
  std::atomic<uint32> m_Count{1};
};

// ---- The adapter's editor entries -----------------------------------------------------------

IPlugView* MAudioPluginVST3Adapter::createView(FIDString name) {
  MMainLockGuard mainLock;
  if (!name || std::strcmp(name, "editor") != 0) return nullptr;
  auto* view = new MEditor(*this);
  // A plain pointer: the view's one reference goes to the host. The view's destructor clears the
  // pointer again.
  m_EditorView = view;
  return static_cast<IPlugView*>(view);
}

// Passes a new window size in pixels on to the host as points. A call that arrives while
// resizeView is still running answers true at once, which keeps host and window from resizing each
// other in a circle. Without a window, a frame or the guard the answer is false.
bool MAudioPluginVST3Adapter::ChangeEditorSize(MVector2DT<int> size) {
  if (m_Resizing) return true;
  MAudioPlugin* plugin = GetPlugin();
  MControl* window = plugin ? plugin->GetEditorWindow() : nullptr;
  if (!window) return false;
  MHostResizeGuard guard(m_EditorResizeGuard);
  if (!guard.m_Taken) return false;
  if (!m_PlugFrame) return false;
  bool result = false;
  MEntryGuard("MAudioPluginVST3Adapter::ChangeEditorSize", [&] {
    const double factor = DPIFactor(*window);
    ViewRect rect{0, 0, ToPoints(size.x, factor), ToPoints(size.y, factor)};
    // The initializer sets m_Resizing and binds flag to it in one step; the destructor clears it
    // however the block is left, also by an exception.
    struct Resizing {
      bool& flag;
      ~Resizing() { flag = false; }
    } resizing{m_Resizing = true};
    // onSize clears m_ReportSizeChanges while it applies a size the host itself chose. The host is
    // then not asked again, yet the answer is still true.
    if (m_ReportSizeChanges) m_PlugFrame->resizeView(static_cast<IPlugView*>(m_EditorView), &rect);
    result = true;
  });
  return result;
}

// Opens the host's context menu for the parameter at index, filled with the plug-in's own entries.
// The event is marked consumed only once the host has made a menu; on each earlier return it keeps
// its kind.
void MAudioPluginVST3Adapter::TouchAutomation(int index, MSystemEventParams& event) {
  MAudioPlugin* plugin = GetPlugin();
  if (!plugin || !plugin->GetEditorWindow()) return;
  MEntryGuard("MAudioPluginVST3Adapter::TouchAutomation", [&] {
    int published = 0;
    {
      MLockerT<1> locker(plugin->m_ParameterLock, true, 1);
      published = plugin->GetParameterCount();
    }
    if (index < 0 || index >= published || !m_ComponentHandler || !m_EditorView) return;
    if (Contains(m_HostInfo.m_HostName, "Bitwig")) return;
    const bool modifier = (event.m_KeyState & 0x70) != 0;
    // The middle button asks for the host's menu with or without a modifier. For the right button
    // RightClickDefault decides: when it is true a modifier must be held, when it is false none
    // may be.
    const bool wanted =
        event.m_Kind == MSystemEventParams::kMiddleButtonDown ||
        (event.m_Kind == MSystemEventParams::kRightButtonDown && modifier == MWindows::RightClickDefault);
    if (!wanted) return;
    void* face = nullptr;
    if (m_ComponentHandler->queryInterface(IComponentHandler3::iid.Data(), &face) != kResultOk || !face) return;
    auto* handler = static_cast<IComponentHandler3*>(face);
    const ParamID id = static_cast<ParamID>(index);
    IContextMenu* menu = handler->createContextMenu(static_cast<IPlugView*>(m_EditorView), &id);
    if (!menu) {
      handler->release();
      return;
    }
    event.m_Kind = MSystemEventParams::kConsumed;
    auto* target = new MPluginContextMenuTarget(*this, index);
    MList<MAudioPlugin::MPluginMenuItem, 0> items;
    plugin->GetParameterRClickMenu(index, items);
    for (int i = 0; i < items.GetCount(); ++i) {
      const MAudioPlugin::MPluginMenuItem& entry = *items[i];
      IContextMenuItem item{};
      if (entry.m_ID < 0) {
        item.flags = IContextMenuItem::kIsSeparator;
      } else {
        const MStringT<60>& text = entry.m_Caption;
        // The last place of the name is for the zero: a caption of 200 characters keeps its first
        // 127, and the zero goes to name[127].
        const int n = text.GetLength() < 127 ? text.GetLength() : 127;
        for (int c = 0; c < n; ++c) item.name[c] = static_cast<char16>(text[c]);
        item.name[n] = 0;
        // The host hands this tag back to executeMenuItem, which passes it on to
        // ProcessHostMenuItem together with the parameter's index.
        item.tag = entry.m_ID;
        item.flags = 0;
      }
      menu->addItem(&item, target);
    }
    target->release();
    menu->popup(event.m_X, event.m_Y);
    menu->release();
    handler->release();
  });
}

// ---- The view -------------------------------------------------------------------------------

MAudioPluginVST3Adapter::MEditor::MEditor(MAudioPluginVST3Adapter& adapter) : m_Adapter(&adapter) {}

MAudioPluginVST3Adapter::MEditor::~MEditor() {
  MMainLockGuard mainLock;
  ForgetFrame();
  // A later createView may have put a newer view into m_EditorView; the comparison leaves that one
  // in place.
  if (m_Adapter && m_Adapter->m_EditorView == this) m_Adapter->m_EditorView = nullptr;
}

// Cuts the view loose from its adapter while the host may still hold the view. ForgetFrame has to
// run first, since it reaches the adapter's m_PlugFrame through m_Adapter. Afterwards the entries
// that need the adapter find null and skip their work.
void MAudioPluginVST3Adapter::MEditor::ForgetAdapter() {
  ForgetFrame();
  m_Adapter = nullptr;
}

tresult MAudioPluginVST3Adapter::MEditor::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (IParameterFinder::iid.Equals(iid)) {
    addRef();
    *obj = static_cast<IParameterFinder*>(this);
    return kResultOk;
  }
  if (IPlugView::iid.Equals(iid)) {
    addRef();
    *obj = static_cast<IPlugView*>(this);
    return kResultOk;
  }
  return CPluginView::queryInterface(iid, obj);
}

bool MAudioPluginVST3Adapter::MEditor::isTypeOf(const char* name, bool askBase) const {
  if (name && std::strcmp(name, "MEditor") == 0) return true;
  return askBase && CPluginView::isTypeOf(name, true);
}

tresult MAudioPluginVST3Adapter::MEditor::isPlatformTypeSupported(FIDString type) {
  return IsX11Type(type) ? kResultTrue : kResultFalse;
}

// Puts the plug-in window into the host's parent, shows it and joins the host's run loop. result
// turns to kResultOk only as the last step, so a window that cannot be made, another platform type
// or an exception leaves kResultFalse.
tresult MAudioPluginVST3Adapter::MEditor::attached(void* parent, FIDString type) {
  MMainLockGuard mainLock;
  if (!m_Adapter) return kResultFalse;
  MAudioPlugin& plugin = *m_Adapter->GetPlugin();
  tresult result = kResultFalse;
  MEntryGuard("MAudioPluginVST3Adapter::MEditor::attached", [&] {
    if (!plugin.CreatePluginWindow()) return;
    if (!IsX11Type(type)) return;
    {
      // Held while the window gets its parent and size: ChangeEditorSize wants the same guard and,
      // when it does not get it, returns before resizeView.
      MHostResizeGuard guard(m_Adapter->m_EditorResizeGuard);
      plugin.CreatePluginSystemWindow(0);
      MControl& window = *plugin.GetEditorWindow();
      window.SetSystemParent(parent, nullptr);
      plugin.SetPluginWindowDisplayed(1);
      plugin.ActualisePluginWindowSize(1);
      window.Show();
    }
    CPluginView::attached(parent, type);
    RegisterWithRunLoop();
    result = kResultOk;
  });
  return result;
}

// The frame is forgotten as well, so a view that is attached again joins a run loop only after
// another setFrame.
tresult MAudioPluginVST3Adapter::MEditor::removed() {
  MMainLockGuard mainLock;
  // Before anything else: the host may take its loop down once removed returns.
  ForgetFrame();
  if (m_Adapter) {
    MAudioPlugin& plugin = *m_Adapter->GetPlugin();
    MEntryGuard("MAudioPluginVST3Adapter::MEditor::removed", [&] {
      if (plugin.GetEditorWindow()) plugin.SetPluginWindowDisplayed(0);
    });
  }
  CPluginView::removed();
  return kResultFalse;
}

tresult MAudioPluginVST3Adapter::MEditor::getSize(ViewRect* size) {
  MMainLockGuard mainLock;
  if (!size || !m_Adapter) return kResultOk;
  MAudioPluginVST3Adapter& adapter = *m_Adapter;
  MAudioPlugin& plugin = *adapter.GetPlugin();
  MEntryGuard("MAudioPluginVST3Adapter::MEditor::getSize", [&] {
    if (!plugin.CreatePluginWindow()) return;
    MControl& window = *plugin.GetEditorWindow();
    size->left = 0;
    size->top = 0;
    MWindowSystem* system = WindowSystem();
    const double d = DPIFactor(window);
    const double s = system ? system->GetDPIFactorOfCurrentScreen() : 1.0;
    const double m = MWindows::Instance ? MWindows::Instance->GetMainDPIFactor() : 1.0;
    const MVector2DT<int> pixels = window.GetEffectiveSize();
    const bool mainScale = window.HasControlFlag(MControlFlag::kUsesMainScreenScale);
    const MStringT<60>& host = adapter.m_HostInfo.m_HostName;
    MVector2DT<int> chosen;
    // The hosts named here get pixels, but only when the window uses the main screen's scale and
    // the compared factors differ. Otherwise the size goes out in points: 900 by 600 pixels at a
    // factor of 1.5 are 600 by 400.
    if ((Contains(host, "Ableton") && mainScale && d != s) || (Contains(host, "Presonus") && mainScale && m != s))
      chosen = pixels;
    else
      chosen = MVector2DT<int>(ToPoints(pixels.x, d), ToPoints(pixels.y, d));
    // Each direction below 5 is reported as 0 on its own: 4 by 300 becomes 0 by 300.
    size->right = chosen.x < 5 ? 0 : chosen.x;
    size->bottom = chosen.y < 5 ? 0 : chosen.y;
  });
  return kResultOk;
}

tresult MAudioPluginVST3Adapter::MEditor::onSize(ViewRect* newSize) {
  MMainLockGuard mainLock;
  if (!newSize || !m_Adapter) return kResultFalse;
  MAudioPluginVST3Adapter& adapter = *m_Adapter;
  MAudioPlugin& plugin = *adapter.GetPlugin();
  MControl* window = plugin.GetEditorWindow();
  if (!window || !plugin.m_SharedWindow->m_WindowDisplayed) return kResultFalse;
  MEntryGuard("MAudioPluginVST3Adapter::MEditor::onSize", [&] {
    const double d = DPIFactor(*window);
    // Sets the flag back to true on every way out, also when SetSize throws. Left at false, it
    // would keep ChangeEditorSize from calling resizeView.
    struct Reporting {
      bool& flag;
      ~Reporting() { flag = true; }
    } reporting{adapter.m_ReportSizeChanges};
    adapter.m_ReportSizeChanges = false;
    // Only the differences count, so an offset rectangle works too: left 10 and right 410 at a
    // factor of 1.5 give a width of 600 pixels.
    window->SetSize(MVector2DT<int>(ToPixels(newSize->right - newSize->left, d), ToPixels(newSize->bottom - newSize->top, d)));
    plugin.StoreGUISettings();
  });
  window->Invalidate();
  return kResultFalse;
}

tresult MAudioPluginVST3Adapter::MEditor::setFrame(IPlugFrame* frame) {
  MMainLockGuard mainLock;
  // The old registration has to end while the view still knows the old run loop, so this comes
  // before the new frame is stored. When the same frame is given again, an existing registration
  // stays.
  if (frame != m_OwnFrame) ForgetFrame();
  m_OwnFrame = frame;
  CPluginView::setFrame(frame);
  if (m_Adapter) m_Adapter->m_PlugFrame = frame;
  // A frame given while attached brings its run loop along.
  if (frame && isAttached()) RegisterWithRunLoop();
  return kResultFalse;
}

// Corrects the host's proposal in place: left and top stay, right and bottom move. At a factor of
// 2.0 a minimum of 300 by 200 pixels is 150 by 100 points, so a proposal of 100 by 120 is raised
// to 150 by 120 before ModifyResize sees it.
tresult MAudioPluginVST3Adapter::MEditor::checkSizeConstraint(ViewRect* rect) {
  MMainLockGuard mainLock;
  if (!rect || !m_Adapter) return kResultFalse;
  MAudioPlugin& plugin = *m_Adapter->GetPlugin();
  MControl* window = plugin.GetEditorWindow();
  if (!window) return kResultFalse;
  tresult result = kResultFalse;
  MEntryGuard("MAudioPluginVST3Adapter::MEditor::checkSizeConstraint", [&] {
    const double d = DPIFactor(*window);
    const MVector2DT<int> minimal(ToPoints(window->m_MinimalSize.x, d), ToPoints(window->m_MinimalSize.y, d));
    MVector2DT<int> proposed(std::max(rect->right - rect->left, minimal.x), std::max(rect->bottom - rect->top, minimal.y));
    proposed = window->ModifyResize(proposed);
    rect->right = rect->left + proposed.x;
    rect->bottom = rect->top + proposed.y;
    plugin.ActualisePluginWindowSize(0);
    result = kResultOk;
  });
  return result;
}

// The answer is the parameter's index used as its ParamID, the same mapping TouchAutomation uses.
// id is written only on success.
tresult MAudioPluginVST3Adapter::MEditor::findParameter(int32 x, int32 y, ParamID* id) {
  MMainLockGuard mainLock;
  if (!id || !m_Adapter) return kResultFalse;
  MAudioPlugin& plugin = *m_Adapter->GetPlugin();
  MControl* window = plugin.GetEditorWindow();
  if (!window) return kResultFalse;
  tresult result = kResultFalse;
  MEntryGuard("MAudioPluginVST3Adapter::MEditor::findParameter", [&] {
    MControl* control = window->ControlDirectlyAtPos(MVector2DT<int>(x, y), 0);
    MParameter* parameter = control ? MParameter::GetParameterByControl(*control) : nullptr;
    if (!parameter) return;
    const int index = plugin.GetParameterIndex(*parameter);
    MLockerT<1> locker(plugin.m_ParameterLock, true, 1);
    if (index < 0 || index >= plugin.GetParameterCount()) return;
    *id = static_cast<ParamID>(index);
    result = kResultOk;
  });
  return result;
}

// ---- The host's run loop -------------------------------------------------------------------

void MAudioPluginVST3Adapter::MEditor::RegisterWithRunLoop() {
#if GLARVEX_X11
  // m_RunLoop doubles as the mark of a registration. attached and setFrame both call this, so the
  // two may come in either order: the earlier call lacks a frame or an attached view, the later
  // one registers.
  if (m_RunLoop || !m_OwnFrame) return;
  MWindowSystemX11* x11 = X11System();
  if (!x11 || x11->GetConnectionFd() < 0) return;
  void* face = nullptr;
  if (m_OwnFrame->queryInterface(Linux::IRunLoop::iid.Data(), &face) != kResultOk || !face) return;
  m_RunLoop = static_cast<Linux::IRunLoop*>(face);
  m_LoopHandler = new LoopHandler();
  m_RunLoop->registerEventHandler(m_LoopHandler, x11->GetConnectionFd());
  m_RunLoop->registerTimer(m_LoopHandler, static_cast<Linux::TimerInterval>(MWindows::GetTimerPeriod()));
#endif
}

void MAudioPluginVST3Adapter::MEditor::UnregisterFromRunLoop() {
  if (!m_RunLoop) return;
  // The order matters: first the callbacks go quiet, then the loop drops its entries, and the
  // references are released last because the calls before still use both objects.
  m_LoopHandler->m_Active.store(false);
  m_RunLoop->unregisterTimer(m_LoopHandler);
  m_RunLoop->unregisterEventHandler(m_LoopHandler);
  m_RunLoop->release();
  m_RunLoop = nullptr;
  m_LoopHandler->release();
  m_LoopHandler = nullptr;
}

void MAudioPluginVST3Adapter::MEditor::ForgetFrame() {
  UnregisterFromRunLoop();
  // The adapter's frame is cleared only if it is this view's own; another view may have stored a
  // different one since.
  if (m_Adapter && m_OwnFrame && m_Adapter->m_PlugFrame == m_OwnFrame) m_Adapter->m_PlugFrame = nullptr;
  m_OwnFrame = nullptr;
  m_PlugFrame = nullptr;
}

// ---- The context menu's target -------------------------------------------------------------

tresult MAudioPluginVST3Adapter::MPluginContextMenuTarget::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (IContextMenuTarget::iid.Equals(iid)) {
    addRef();
    *obj = static_cast<IContextMenuTarget*>(this);
    return kResultOk;
  }
  return FObject::queryInterface(iid, obj);
}

tresult MAudioPluginVST3Adapter::MPluginContextMenuTarget::executeMenuItem(int32 tag) {
  MMainLockGuard mainLock;
  MEntryGuard("MPluginContextMenuTarget::executeMenuItem",
              [&] { m_Adapter.ProcessHostMenuItem(m_Index, tag); });
  return kResultOk;
}

bool MAudioPluginVST3Adapter::MPluginContextMenuTarget::isTypeOf(const char* name, bool askBase) const {
  if (name && std::strcmp(name, "MPluginContextMenuTarget") == 0) return true;
  return askBase && FObject::isTypeOf(name, true);
}
