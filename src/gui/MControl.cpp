/*
 * Keeps a tree of controls consistent while it is built, rearranged, shown and torn down. A
 * control normally shares its parent's m_Window, through which focus and renderer are reached.
 * Teardown therefore has an order: layout, renderer and style data go while the parent and window
 * pointers are still valid, then the sub-controls, then the link to the parent. A control that is
 * its own window gets a system window from Show and passes hiding and closing on to the windows it
 * owns.
 */
#include "gui/MControl.h"

#include "gui/MCaptionButton.h"
#include "gui/MLayout.h"
#include "gui/MRenderer.h"
#include "gui/MStyle.h"
#include "gui/MWindows.h"
#include "gui/MWindowsModule.h"
#include "kernel/MEventProcessor.h"

bool MControl::CloseModalWindowsOnDeactivation = false;

namespace {

const char* const kUndefinedID = "IDNotDefined";

// May be null; the callers test it, and the window flags and lists are kept up even then.
MWindowSystem* WindowSystem() { return MWindows::Instance.GetWindowSystem(); }

// Removes control from list, shrinking the storage; a control absent from the list is an
// index error, which the tree never makes.
void RemoveFromList(MPointerList<MControl>& list, MControl* control) {
  int index = list.GetCount() - 1;
  while (index >= 0 && list[index] != control) --index;
  list.Delete(index, 0, 1);
}

}  // namespace

MControl::MControl() : m_Window(this) { SetupStateDefaults(); }

// SetupStateDefaults runs first because it overwrites the id and colour set below. A control made
// under a module root becomes its own window and is not entered in the root's list.
MControl::MControl(MControl& parent, const MStringT<60>& id) {
  SetupStateDefaults();
  m_ID = id;
  m_Module = parent.m_Module;
  if (parent.m_Flags.Has(MControlFlag::kModuleRoot)) {
    m_Window = this;
  } else {
    m_Parent = &parent;
    m_Window = parent.m_Window;
    parent.m_SubControls.Add(this);
  }
  m_Colorize = parent.m_Colorize;
  m_Position = MVector2DT<int>();
  m_Size = MVector2DT<int>();
}

MControl::MControl(MControl* parent, const MStringT<60>& id) : MControl() {
  m_ID = id;
  if (!parent) return;
  // The reference constructor's placement, for a control made with the default one.
  m_Module = parent->m_Module;
  if (!parent->m_Flags.Has(MControlFlag::kModuleRoot)) {
    m_Parent = parent;
    m_Window = parent->m_Window;
    parent->m_SubControls.Add(this);
  }
  m_Colorize = parent->m_Colorize;
}

MControl::~MControl() {
  if (m_Flags.Has(MControlFlag::kModuleRoot)) return;
  MControl* window = m_Window;
  // Nothing may lay the window out again while parts of it disappear.
  const bool windowInitialized = window->m_Flags.Has(MControlFlag::kWindowInitialized);
  window->m_Flags.Set(MControlFlag::kWindowInitialized, false);

  m_OnDestroy.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
  if (m_Flags.Has(MControlFlag::kNotifyWindowsOnDestruction)) MWindows::Instance.NotifyDestroyControl(*this);
  for (int i = 0; i < m_SubControls.GetCount(); ++i) m_SubControls[i]->BeforeDestruction();
  ResetInteractionState();
  delete m_CaptionContent;
  m_CaptionContent = nullptr;
  if (IsTopLevel() && IsWindowVisible()) CloseWindow();

  LeaveLayout();
  m_Layouts.Clear();

  m_Flags.Set(MControlFlag::kStyleInitialized, false);
  if (window->m_Renderer) window->m_Renderer->DestroyControl(*this);
  if (MStyle* style = GetStyleForWindow()) style->DestroyControl(*this);

  m_CaptionButtons.Clear();
  // Each sub-control leaves this list in its own destructor.
  while (m_SubControls.GetCount() > 0) delete m_SubControls[0];
  if (m_Parent) RemoveFromList(m_Parent->m_SubControls, this);
  if (IsTopLevel()) {
    DestroySystemWindow();
    m_Flags.Set(MControlFlag::kAutoSaveState, false);
    for (int i = 0; i < m_OwnedWindows.GetCount(); ++i) {
      // Owned windows are closed, not deleted. Their owner pointer is cleared first, otherwise
      // CloseWindow would activate this half-destroyed window.
      MControl* owned = m_OwnedWindows[i];
      owned->m_OwnerWindow = nullptr;
      owned->Close();
    }
  }
  // The flag returns to its former value, which need not be true.
  window->m_Flags.Set(MControlFlag::kWindowInitialized, windowInitialized);
  // Comes last because the destructors of the sub-controls still call DestroyControl on their
  // window's renderer, which is this one when the control is the window.
  delete m_Renderer;
}

void MControl::SetupStateDefaults() {
  // Assigning Defaults replaces the whole set, so flags 94 and 95 are read beforehand and put
  // back.
  const bool keep94 = m_Flags.Has(94);
  const bool keep95 = m_Flags.Has(95);
  m_Flags = MControlFlags::Defaults(CloseModalWindowsOnDeactivation);
  m_Flags.Set(94, keep94);
  m_Flags.Set(95, keep95);
  m_ID = MStringT<60>(kUndefinedID);
  m_Position = m_Size = m_MinimalSize = m_MinimalClientSize = m_CollapsedSize = MVector2DT<int>();
  m_ScrollOffset = m_WindowPosition = MVector2DT<int>();
  m_MaximalClientSize = MVector2DT<int>(2147483647, 2147483647);
  m_BorderRect = m_ClientRect = m_ClientLayoutRect = m_VisibleRect = MRectT<int>();
  m_PlasticRatio = 1.0f;
  m_LayoutSpan = MVector2DT<int16_t>();
  m_LayoutRatio = MVector2DT<int32_t>(100, 100);
  m_LayoutBorder = m_EffectiveLayoutBorder = MVector2DT<int32_t>();
  m_LayoutPlacement = 1;
  m_CaptionType = MCaptionType::None;
  m_ControlType = MControlType::Control;
  m_ControlFont = MStdFont::Normal;
  m_CaptionButtonsShown = 0x1F;
  m_Colorize = MColor::FromWord(0x808080);
  m_FocusedControl = m_FocusPathChild = m_HoverChild = m_CaptureChild = nullptr;
  m_ResizingBorderSize = 24;
  m_ResizeMode = MSet<char>();
  for (int32_t& value : m_ResizeTracking) value = 0;
}

// ---- Tree ------------------------------------------------------------------------------------

void MControl::LeaveLayout() {
  if (m_PlacingLayout) m_PlacingLayout->Delete(*this);
  // Also a control placed by a layout may be the client-layout control; its parent must
  // not keep pointing at it.
  if (m_Parent && m_Parent->m_ClientLayoutControl == this) {
    m_Flags.Set(MControlFlag::kIsClientLayoutControl, false);
    m_Parent->m_ClientLayoutControl = nullptr;
  }
}

int MControl::IndexOfSubControl(const MControl* child) const {
  for (int i = 0; i < m_SubControls.GetCount(); ++i)
    if (m_SubControls[i] == child) return i;
  return -1;
}

// Counts all descendants without the control itself: two sub-controls, one with three of its own,
// give 2 + 3 = 5.
int MControl::GetSubControlTotalCount() const {
  int count = m_SubControls.GetCount();
  for (int i = 0; i < m_SubControls.GetCount(); ++i) count += m_SubControls[i]->GetSubControlTotalCount();
  return count;
}

// Each sub-control is tested before its own descendants, and a whole branch before the next
// sibling. The lengths are compared first because the comparison covers just the length of id:
// otherwise looking for Gain would also find GainMax.
MControl* MControl::FindChild(const MStringT<60>& id) const {
  for (int i = 0; i < m_SubControls.GetCount(); ++i) {
    MControl* child = m_SubControls[i];
    if (child->m_ID.GetLength() == id.GetLength() &&
        MStringT<60>::CompareStringsCS(child->m_ID, 0, id, 0, id.GetLength()) == 0)
      return child;
    if (MControl* found = child->FindChild(id)) return found;
  }
  return nullptr;
}

void MControl::MoveChildToFront(MControl* child) {
  const int index = IndexOfSubControl(child);
  // Covers both -1, not a sub-control, and 0, already in front.
  if (index <= 0) return;
  m_SubControls.Delete(index, 0, 0);
  m_SubControls.Insert(0, child);
}

// Ascending by m_SortIndex. The control chain follows this list but is not rebuilt here;
// ActualiseControlChain has to run again to pick up the new order.
void MControl::SortBySortIndex() {
  m_SubControls.MergeSort([](MControl* const& lhs, MControl* const& rhs) {
    return static_cast<int>(lhs->m_SortIndex) - static_cast<int>(rhs->m_SortIndex);
  });
}

// Clears the focus of the whole window, even when called on a sub-control; a caller that still
// needs the focus must read it first, as DestroyControls does.
void MControl::ResetInteractionState() {
  m_Window->m_FocusedControl = nullptr;
  m_ScrollOffset = MVector2DT<int>();
  m_ChainNext = m_ChainPrevious = nullptr;
  m_FocusedControl = m_FocusPathChild = m_HoverChild = m_CaptureChild = nullptr;
  m_DefaultButtons.Clear();
}

void MControl::ReleaseCaptureOfTopAncestor() {
  MControl* top = this;
  while (top->m_Parent) top = top->m_Parent;
  if (top->m_Flags.Has(MControlFlag::kSystemWindowCreated))
    if (MWindowSystem* system = WindowSystem()) system->SetMouseCapture(*top, 0);
}

// Layout and style data are given up first, while m_Parent and m_Window still lead to the old
// tree; later, DestroyControl would go to the new window's renderer. A null parent makes the
// control its own window.
void MControl::SetParent(MControl* parent) {
  if (parent == m_Parent) return;
  LeaveLayout();
  DeInitializeStyle();
  if (m_Parent) RemoveFromList(m_Parent->m_SubControls, this);
  m_Parent = parent;
  if (parent) {
    m_Window = parent->m_Window;
    parent->m_SubControls.Add(this);
  } else {
    m_Window = this;
  }
  m_Window->PropagateWindowToSubControls();
  m_Window->ResetInteractionState();
  m_Window->DetectAcceptFiles();
}

// Deletes the sub-controls from index first on and returns whether the focus was on or below one
// of them. With first 0 all of them go, and the control's own renderer and style data too;
// otherwise those flagged kKeptOnPartialDestruction stay.
bool MControl::DestroyControls(int first) {
  if (m_CaptureChild && !IsTopLevel()) {
    for (MControl* control = this; control; control = control->m_Parent) control->m_CaptureChild = nullptr;
    ReleaseCaptureOfTopAncestor();
  }
  if (m_ClientLayoutControl) {
    m_ClientLayoutControl->m_Flags.Set(MControlFlag::kIsClientLayoutControl, false);
    m_ClientLayoutControl = nullptr;
  }
  m_Layouts.Clear();
  if (first == 0) {
    m_Flags.Set(MControlFlag::kStyleInitialized, false);
    if (m_Window->m_Renderer) m_Window->m_Renderer->DestroyControl(*this);
    if (MStyle* style = GetStyleForWindow()) style->DestroyControl(*this);
  }
  // Each sub-control's own pass forgets the window's focus, so the focus is taken once
  // here and looked for in every branch before it goes.
  MControl* focused = m_Window->m_FocusedControl;
  bool focusDestroyed = false;
  while (m_SubControls.GetCount() > first) {
    MControl* sub = m_SubControls[first];
    // A kept control is stepped over by raising first. With A, B, C, D, first 1 and C kept: B
    // goes, C moves to index 1, first becomes 2, D goes, and the count of 2 ends the loop with A
    // and C left.
    if (first != 0 && sub->m_Flags.Has(MControlFlag::kKeptOnPartialDestruction)) {
      ++first;
      continue;
    }
    // Handles a capture path that ends at sub; if it leads deeper, sub's own DestroyControls call
    // clears it upwards.
    if (m_CaptureChild == sub && !sub->m_CaptureChild) {
      for (MControl* control = this; control; control = control->m_Parent) control->m_CaptureChild = nullptr;
      ReleaseCaptureOfTopAncestor();
    }
    bool hadFocus = false;
    // Climbs from the focused control; meeting sub means the focus lies in its branch. focused is
    // then cleared, since the next round would otherwise climb from a deleted control.
    for (MControl* control = focused; control && !hadFocus; control = control->m_Parent) hadFocus = control == sub;
    if (hadFocus) focused = nullptr;
    if (sub->DestroyControls(0) || hadFocus) focusDestroyed = true;
    delete sub;
  }
  m_Window->m_FocusedControl = nullptr;
  ResetInteractionState();
  return focusDestroyed;
}

void MControl::PropagateWindowToSubControls() {
  for (int i = 0; i < m_SubControls.GetCount(); ++i) {
    m_SubControls[i]->m_Window = m_Window;
    m_SubControls[i]->PropagateWindowToSubControls();
  }
}

// Closes the chain into a ring. A root with A, which has A1, and B gives root, A, A1, B and back
// to root; a control without sub-controls links to itself.
void MControl::ActualiseControlChain() {
  MControl* last = ActualiseControlChain(this);
  m_ChainPrevious = last;
  last->m_ChainNext = this;
}

// Links this control behind previous, then its branch depth first, and returns the last control of
// the branch so that the next sibling can be linked to it.
MControl* MControl::ActualiseControlChain(MControl* previous) {
  m_ChainPrevious = previous;
  previous->m_ChainNext = this;
  MControl* last = this;
  for (int i = 0; i < m_SubControls.GetCount(); ++i) last = m_SubControls[i]->ActualiseControlChain(last);
  return last;
}

// ---- Presentation ----------------------------------------------------------------------------

void MControl::SetClientLayout(MControl* client) {
  // The old client loses the flag before the new one gets it, so passing the same control again
  // leaves it flagged.
  if (m_ClientLayoutControl) m_ClientLayoutControl->m_Flags.Set(MControlFlag::kIsClientLayoutControl, false);
  m_ClientLayoutControl = client;
  if (client) client->m_Flags.Set(MControlFlag::kIsClientLayoutControl, true);
}

// ---- Styles ----------------------------------------------------------------------------------

MStyle* MControl::GetMainStyle() const {
  if (m_Window->m_Style) return m_Window->m_Style;
  return m_Module ? m_Module->GetDefaultStyle() : nullptr;
}

MStyle* MControl::GetStyleForWindow() const {
  MStyle* main = GetMainStyle();
  return main ? main->GetStyleForWindow(*m_Window) : nullptr;
}

// The flag keeps the renderer and style from being told twice; a control without it is skipped
// together with its whole branch.
void MControl::DeInitializeStyle() {
  if (!m_Flags.Has(MControlFlag::kStyleInitialized)) return;
  m_Flags.Set(MControlFlag::kStyleInitialized, false);
  if (m_Window->m_Renderer) m_Window->m_Renderer->DestroyControl(*this);
  if (MStyle* style = GetStyleForWindow()) style->DestroyControl(*this);
  for (int i = 0; i < m_SubControls.GetCount(); ++i) m_SubControls[i]->DeInitializeStyle();
}

// ---- Dropped files ---------------------------------------------------------------------------

void MControl::MarkAcceptFiles() {
  for (MControl* control = this; control; control = control->m_Parent)
    control->m_Flags.Set(MControlFlag::kAcceptsDroppedFiles, true);
}

// Looks at the sub-controls, not at the control itself, and marks the window at the first hit. A
// miss leaves an existing mark in place.
bool MControl::DetectAcceptFiles() {
  for (int i = 0; i < m_SubControls.GetCount(); ++i) {
    MControl* sub = m_SubControls[i];
    if (sub->m_Flags.Has(MControlFlag::kAcceptsDroppedFiles) || sub->DetectAcceptFiles()) {
      m_Window->m_Flags.Set(MControlFlag::kAcceptsDroppedFiles, true);
      return true;
    }
  }
  return false;
}

// ---- State -----------------------------------------------------------------------------------

void MControl::Initialize() {
  for (int i = 0; i < m_SubControls.GetCount(); ++i) m_SubControls[i]->Initialize();
  InitializeControl();
  m_Flags.Set(MControlFlag::kStyleInitialized, true);
  ++m_InitializeCount;
  Invalidate();
}

void MControl::ExecuteOnChange() { m_OnChange.ExecuteOnce(MEventProcessor::Global, MOnNotifyParams{nullptr, this, 0}); }

void MControl::ExecuteOnChangeImmediately() { m_OnChange.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0}); }

// ---- Windows ---------------------------------------------------------------------------------

void MControl::CreateSystemWindow(const MStringT<60>& caption, char flag, const MVector2DT<int>& position,
                                  const MVector2DT<int>& size, MControl* parentWindow, char embedded) {
  (void)parentWindow;
  // Each side is raised to at least 16, so a control still at size 0 by 0 gets a 16 by 16 window.
  const MVector2DT<int> clamped(size.x < 16 ? 16 : size.x, size.y < 16 ? 16 : size.y);
  if (MWindowSystem* system = WindowSystem()) system->CreateWindowControl(*this, caption, flag, position, clamped, embedded);
  m_Flags.Set(MControlFlag::kSystemWindowCreated, true);
  m_Flags.Set(MControlFlag::kEmbedded, embedded != 0);
  MWindows::Instance.m_Windows.Add(this);
}

// The flag makes a second call do nothing. Absence from a list is tolerated here, unlike in
// RemoveFromList, and the window system is told last, when neither list names the window any more.
void MControl::DestroySystemWindow() {
  if (!m_Flags.Has(MControlFlag::kSystemWindowCreated)) return;
  m_Flags.Set(MControlFlag::kSystemWindowCreated, false);
  MPointerList<MControl>& windows = MWindows::Instance.m_Windows;
  for (int i = windows.GetCount() - 1; i >= 0; --i)
    if (windows[i] == this) {
      windows.Delete(i, 0, 1);
      break;
    }
  if (m_OwnerWindow) {
    MPointerList<MControl>& owned = m_OwnerWindow->m_OwnedWindows;
    for (int i = owned.GetCount() - 1; i >= 0; --i)
      if (owned[i] == this) {
        owned.Delete(i, 0, 1);
        break;
      }
  }
  if (MWindowSystem* system = WindowSystem()) system->DestroyWindowControl(*this);
}

void MControl::SetOwnerWindow(MControl* owner) {
  if (owner == m_OwnerWindow) return;
  if (m_OwnerWindow) RemoveFromList(m_OwnerWindow->m_OwnedWindows, this);
  m_OwnerWindow = owner;
  if (owner) owner->m_OwnedWindows.Add(this);
}

bool MControl::IsWindowVisible() const {
  if (!m_Window->m_Flags.Has(MControlFlag::kSystemWindowCreated)) return false;
  MWindowSystem* system = WindowSystem();
  return system && system->IsVisible(*m_Window);
}

void MControl::Show() {
  // The system window is made on the first showing; Hide keeps it, so later calls reuse it.
  if (!m_Flags.Has(MControlFlag::kSystemWindowCreated)) CreateSystemWindow(m_Caption, 0, m_Position, m_Size, nullptr, 0);
  m_Flags.Set(MControlFlag::kVisible, true);
  m_Flags.Set(MControlFlag::kWindowShown, true);
  if (MWindowSystem* system = WindowSystem()) system->Show(*this);
}

void MControl::Activate() {
  if (!m_Flags.Has(MControlFlag::kSystemWindowCreated)) return;
  if (MWindowSystem* system = WindowSystem()) system->Activate(*this);
}

void MControl::Hide() {
  for (int i = 0; i < m_OwnedWindows.GetCount(); ++i) m_OwnedWindows[i]->Hide();
  MWindowSystem* system = WindowSystem();
  if (system && m_Flags.Has(MControlFlag::kSystemWindowCreated)) {
    if (m_CaptureChild) system->SetMouseCapture(*this, 0);
    system->Hide(*this);
  }
  m_CaptureChild = nullptr;
  m_Flags.Set(MControlFlag::kVisible, false);
}

void MControl::ExecuteOnClose() { m_OnClose.Execute(MEventProcessor::Global, MOnNotifyParams{nullptr, this, 0}); }

void MControl::ShowModal() {
  m_ModalResult = MModalValue::None;
  m_Flags.Set(MControlFlag::kRunningModally, true);
  // No loop runs for this window, so Close stores Cancel and closes it directly instead of ending
  // a loop.
  m_Flags.Set(MControlFlag::kShownModallyWithoutLoop, true);
  Show();
}

// The flags are set before Show so that a Close from then on takes the modal path. Without a
// window system no loop runs and the result stays None.
MModalValue::Enum MControl::DoModal() {
  m_ModalResult = MModalValue::None;
  m_Flags.Set(MControlFlag::kRunningModally, true);
  m_Flags.Set(MControlFlag::kShownModallyWithoutLoop, false);
  Show();
  if (MWindowSystem* system = WindowSystem()) system->DoModal(*this);
  m_Flags.Set(MControlFlag::kRunningModally, false);
  m_Flags.Set(MControlFlag::kWindowShown, false);
  return m_ModalResult;
}

void MControl::Close() {
  // Owned windows go through Close, not CloseWindow, so that each takes its own modal or plain
  // path.
  for (int i = 0; i < m_OwnedWindows.GetCount(); ++i) m_OwnedWindows[i]->Close();
  if (!m_Flags.Has(MControlFlag::kRunningModally)) {
    CloseWindow();
    return;
  }
  if (!m_Flags.Has(MControlFlag::kSystemWindowCreated)) return;
  if (m_Flags.Has(MControlFlag::kShownModallyWithoutLoop)) {
    m_ModalResult = MModalValue::Cancel;
    CloseWindow();
  } else if (MWindowSystem* system = WindowSystem()) {
    system->EndModal(*this, MModalValue::Cancel);
  }
}

void MControl::CloseWindow() {
  // Owned windows are closed even when this one is already hidden. The visible test then stops
  // repeated calls, so m_OnClose is not announced again for a window already closed.
  for (int i = 0; i < m_OwnedWindows.GetCount(); ++i) m_OwnedWindows[i]->CloseWindow();
  if (!m_Flags.Has(MControlFlag::kVisible)) return;
  Hide();
  m_Flags.Set(MControlFlag::kWindowShown, false);
  if (m_OwnerWindow) m_OwnerWindow->Activate();
  // Asked after Hide, so that this window no longer counts as visible.
  if (MWindows::Instance.m_EndLoopWhenLastWindowCloses && !MWindows::Instance.IsThereVisibleWindow())
    if (MWindowSystem* system = WindowSystem()) system->EndMWindows();
  ExecuteOnClose();
}
