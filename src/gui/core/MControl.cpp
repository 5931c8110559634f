/*
 * Keeps the control tree of the GUI: makes, copies, moves and destroys controls, sizes and places
 * them, and passes invalidation and painting through them. Sizes are gathered from the leaves
 * upwards by DetectMinimalSize, then places are handed downwards by InitializeAllControls, where
 * ExecuteLayout of a parent runs before its sub-controls are set up. The control that m_Window
 * points at holds what its tree shares: style, renderer, focus, owner window and the repaint mark.
 * Its kWindowInitialized flag is the switch: while it is clear, ApplyReInitializationRule does
 * nothing, so a half-built tree is not laid out.
 */
#include "gui/core/MControl.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "graphics/MDrawerOpenGL.h"
#include "gui/core/MCaptionButton.h"
#include "gui/layout/MLayout.h"
#include "gui/core/MRenderer.h"
#include "styles/MPlainStyle.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "kernel/MKeywordResolver.h"

// The array has Count places: fewer names would leave null pointers at its end, and more would not
// compile, so a new type needs its name and a larger Count together.
const char* const MControlType::Names[Count] = {
    "empty", "nobackground", "window", "panel", "control", "display", "editor", "static", "button",
    "captionbutton", "checkbox", "tracker", "vtracker", "rotator", "knob", "hscrollbar", "vscrollbar", "edit",
    "switcher", "value", "selector", "progressbar", "tabset", "menu", "menubar"};

int MControlType::ParseString(const MStringT<60>& text) { return MParseKeyword<Names, Fallback>(text); }

// Read by SetupStateDefaults while a control is constructed, so a change here reaches the controls
// made afterwards and not those that exist already.
bool MControl::CloseModalWindowsOnDeactivation = false;

namespace {

// The style of windows that have none: adds nothing and measures in pixels.
MPlainStyle PlainStyle;

// The ID SetupStateDefaults gives until a constructor writes another one. Controls without an ID
// of their own share it, so FindChild with this text gives the first of them it meets.
const char* const kUndefinedID = "IDNotDefined";

// Null until MWindows::Instance exists, which is why the callers test the result before using it;
// controls can thus be built and measured without a window system.
MWindowSystem* WindowSystem() { return MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr; }

// Removes control from list, shrinking the storage; a control absent from the list is an
// index error, which the tree never makes.
void RemoveFromList(MPointerList<MControl>& list, MControl* control) {
  int index = list.GetCount() - 1;
  while (index >= 0 && list[index] != control) --index;
  list.Delete(index, 0, 1);
}

// Removes control from list when it is there, shrinking the storage.
void RemoveIfListed(MPointerList<MControl>& list, MControl* control) {
  for (int i = list.GetCount() - 1; i >= 0; --i)
    if (list[i] == control) {
      // The search runs from the end and stops after one deletion: an entry listed twice would
      // keep its place nearer the front.
      list.Delete(i, 0, 1);
      return;
    }
}

}  // namespace

// Starts as a top-level control: its own window, with no parent.
MControl::MControl() : m_Window(this) { SetupStateDefaults(); }

// Under a normal parent the new control joins that parent's list and is deleted with it. Under a
// module root it becomes a window of its own, takes over module and colour, and is not entered in
// the root's list, so the root does not delete it.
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

// The delegated constructor has finished when this body starts, so by the language's rules an
// exception from here on runs the destructor. A null parent leaves a top-level control that has
// just the ID.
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

namespace {
// A sub-control leaves its parent: the pointer, capture and focus paths through it end there.
void ForgetChildInteraction(MControl& parent, const MControl& child) {
  if (parent.m_HoverChild == &child) parent.m_HoverChild = nullptr;
  if (parent.m_CaptureChild == &child) parent.m_CaptureChild = nullptr;
  if (parent.m_FocusPathChild == &child) parent.m_FocusPathChild = nullptr;
}
}  // namespace

// The copy points at the source's parent and window but does not enter the parent's list, so
// whoever makes it has to delete it. Sub-controls, owned windows, the renderer and the
// client-layout control are not copied; layouts, caption buttons and the caption content are made
// anew for the copy.
MControl::MControl(const MControl& other) : MPresetBase() {
  m_Flags = other.m_Flags;
  // Marks of places the copy does not take: the source's native window, its parent's
  // client-layout slot and the style's set-up of the source.
  m_Flags.Set(MControlFlag::kSystemWindowCreated, false);
  m_Flags.Set(MControlFlag::kIsClientLayoutControl, false);
  m_Flags.Set(MControlFlag::kStyleInitialized, false);
  m_SortIndex = other.m_SortIndex;
  // An owned object has one owner; only the plain entries can be shared.
  for (int i = 0; i < MTagSet<16>::GetSlotCount(); ++i) {
    const MTagSet<16>::Slot& slot = other.m_Tags.GetSlot(i);
    if (slot.m_Tag != -1 && slot.m_Kind != MTagSet<16>::kOwned) m_Tags.GetSlot(i) = slot;
  }
  m_ID = other.m_ID;
  m_Module = other.m_Module;
  m_Style = other.m_Style;
  // The copy of a window has to be its own window; with the source's pointer it would work on the
  // source's focus, renderer and flags.
  m_Window = other.IsTopLevel() ? this : other.m_Window;
  m_Parent = other.m_Parent;
  m_Position = other.m_Position;
  m_Size = other.m_Size;
  m_MinimalSize = other.m_MinimalSize;
  m_MaximalClientSize = other.m_MaximalClientSize;
  m_MinimalClientSize = other.m_MinimalClientSize;
  m_CollapsedSize = other.m_CollapsedSize;
  m_ScrollOffset = other.m_ScrollOffset;
  m_WindowPosition = other.m_WindowPosition;
  m_BorderRect = other.m_BorderRect;
  m_ClientRect = other.m_ClientRect;
  m_ClientLayoutRect = other.m_ClientLayoutRect;
  m_VisibleRect = other.m_VisibleRect;
  m_PlasticRatio = other.m_PlasticRatio;
  m_Collapsed = other.m_Collapsed;
  m_CollapsedChanged = other.m_CollapsedChanged;
  m_OwnCollapsed = other.m_OwnCollapsed;
  m_LayoutSpan = other.m_LayoutSpan;
  m_LayoutRatio = other.m_LayoutRatio;
  m_LayoutBorder = other.m_LayoutBorder;
  m_EffectiveLayoutBorder = other.m_EffectiveLayoutBorder;
  m_LayoutPlacement = other.m_LayoutPlacement;
  m_FillTheRest = other.m_FillTheRest;
  m_RepaintRect = other.m_RepaintRect;
  m_PaintingRect = other.m_PaintingRect;
  m_RepaintState[0] = other.m_RepaintState[0];
  m_RepaintState[1] = other.m_RepaintState[1];
  m_InvalidRect = other.m_InvalidRect;
  m_Caption = other.m_Caption;
  m_CaptionType = other.m_CaptionType;
  m_ControlType = other.m_ControlType;
  m_ControlFont = other.m_ControlFont;
  m_CaptionButtonsShown = other.m_CaptionButtonsShown;
  m_Colorize = other.m_Colorize;
  m_HelpText = other.m_HelpText;
  m_ModalResult = other.m_ModalResult;
  m_ResizingBorderSize = other.m_ResizingBorderSize;
  m_ResizeMode = other.m_ResizeMode;
  for (int i = 0; i < 4; ++i) m_ResizeTracking[i] = other.m_ResizeTracking[i];
  m_Checked = other.m_Checked;
  m_ActiveRect = other.m_ActiveRect;
  m_HitRect = other.m_HitRect;
  m_TotalPosition = other.m_TotalPosition;
  m_HelpRoot = other.m_HelpRoot;
  m_ShowHelp = other.m_ShowHelp;
  m_ListInParentHelp = other.m_ListInParentHelp;

  // Should a copy below fail, the lists delete what they hold already.
  for (int i = 0; i < other.m_Layouts.GetCount(); ++i) new MLayout(*this, *other.m_Layouts[i]);
  for (int i = 0; i < other.m_CaptionButtons.GetCount(); ++i) {
    auto button = std::make_unique<MCaptionButton>(*other.m_CaptionButtons[i]);
    button->m_Owner = this;
    m_CaptionButtons.Add(button.release());
  }
  // Each control deletes its own handle in its destructor, so the pointer itself cannot be shared.
  // The content data behind the two handles can, since MContent is copy-on-write.
  if (other.m_CaptionContent) m_CaptionContent = new MContent(*other.m_CaptionContent);
}

MControl::~MControl() {
  // For a module root none of the teardown below runs, neither the notifications nor the deletion
  // of sub-controls; just the members' own destructors follow.
  if (m_Flags.Has(MControlFlag::kModuleRoot)) return;
  MControl* window = m_Window;
  // Nothing may lay the window out again while parts of it disappear.
  const bool windowInitialized = window->m_Flags.Has(MControlFlag::kWindowInitialized);
  // Sub-controls deleted further down run this same code: they save the cleared flag and put the
  // cleared flag back, so the original value returns when the outermost destructor ends.
  window->m_Flags.Set(MControlFlag::kWindowInitialized, false);

  // The handlers run first, while the sub-controls, layouts and caption content still exist and
  // can be asked.
  m_OnDestroy.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
  if (MWindows::Instance) MWindows::Instance->NotifyDestroyControl(*this);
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
  // A copy (see the copy constructor) is not in its parent's list.
  if (m_Parent) {
    ForgetChildInteraction(*m_Parent, *this);
    RemoveIfListed(m_Parent->m_SubControls, this);
  }
  if (IsTopLevel()) {
    DestroySystemWindow();
    // Also a window that never had a native window leaves its owner's list.
    if (m_OwnerWindow) {
      RemoveIfListed(m_OwnerWindow->m_OwnedWindows, this);
      m_OwnerWindow = nullptr;
    }
    m_Flags.Set(MControlFlag::kAutoSaveState, false);
    for (int i = 0; i < m_OwnedWindows.GetCount(); ++i) {
      MControl* owned = m_OwnedWindows[i];
      // Cleared before Close, because CloseWindow activates the owner, which here is the window
      // being destroyed. The owned windows are closed and left without an owner, not deleted.
      owned->m_OwnerWindow = nullptr;
      owned->Close();
    }
  }
  window->m_Flags.Set(MControlFlag::kWindowInitialized, windowInitialized);
  // Deleted last: the destructors of the sub-controls above still reach this renderer through
  // their window to call DestroyControl.
  delete m_Renderer;
}

// Flags 94 and 95 are carried across the reset; the others go back to the defaults.
void MControl::SetupStateDefaults() {
  const bool keep94 = m_Flags.Has(94);
  const bool keep95 = m_Flags.Has(95);
  m_Flags = MControlFlags::Defaults(CloseModalWindowsOnDeactivation);
  m_Flags.Set(94, keep94);
  m_Flags.Set(95, keep95);
  m_ID = MStringT<60>(kUndefinedID);
  m_Position = m_Size = m_MinimalSize = m_MinimalClientSize = m_CollapsedSize = MVector2DT<int>();
  m_ScrollOffset = m_WindowPosition = MVector2DT<int>();
  // The largest int stands for no limit. DetectMinimalSize compares with it and then leaves out
  // both the style's conversion and the cut.
  m_MaximalClientSize = MVector2DT<int>(2147483647, 2147483647);
  m_BorderRect = m_ClientRect = m_ClientLayoutRect = m_VisibleRect = MRectT<int>();
  m_PlasticRatio = 1.0f;
  m_LayoutSpan = MVector2DT<int16_t>();
  // A ratio other than 0 makes LayoutItself stretch the control over the granted rectangle on that
  // axis, so the placement bits set below matter on an axis once its ratio is 0.
  m_LayoutRatio = MVector2DT<int32_t>(100, 100);
  m_LayoutBorder = m_EffectiveLayoutBorder = MVector2DT<int32_t>();
  // With the ratios at 0 and no plastic flag, bit 1 puts the control at the left edge, and as
  // neither 4 nor 8 is set it is centred vertically.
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
  // Has to run while m_Parent still names the old parent, as SetParent and the destructor do it;
  // with the pointer already changed, the old parent would keep its client-layout pointer to this
  // control.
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

// Counts the descendants without the control itself: with two sub-controls, one of which has three
// of its own, the result is 2 + 3 + 0 = 5.
int MControl::GetSubControlTotalCount() const {
  int count = m_SubControls.GetCount();
  for (int i = 0; i < m_SubControls.GetCount(); ++i) count += m_SubControls[i]->GetSubControlTotalCount();
  return count;
}

// Searches depth first, a child before its own branch and that branch before the next child, so
// with duplicate IDs the first in this order wins. The control itself is not tested. Comparing the
// lengths first rejects an ID that merely begins with id.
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
  // Covers two cases: -1, when child is not in the list, and 0, when it is in front already.
  if (index <= 0) return;
  // The last argument leaves the storage unshrunk, because Insert needs the freed place at once.
  m_SubControls.Delete(index, 0, 0);
  m_SubControls.Insert(0, child);
}

void MControl::SortBySortIndex() {
  // The sign of the difference, computed without the overflow of a plain subtraction of
  // 32-bit indices far apart.
  m_SubControls.MergeSort([](MControl* const& lhs, MControl* const& rhs) {
    // For 2000000000 and -2000000000 the difference of 4000000000 does not fit into 32 bits, while
    // this gives 1 - 0 = 1. Equal indices give 0.
    return (lhs->m_SortIndex > rhs->m_SortIndex) - (lhs->m_SortIndex < rhs->m_SortIndex);
  });
}

// Drops the focus of the whole window, also when it lies in another branch. The chain links
// cleared here belong to this control; FirstInitialize of the window links the chain again through
// ActualiseControlChain.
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

// The order matters. The style and renderer to be told are found through m_Window, so
// DeInitializeStyle comes before the pointers change. The new window is then written into the
// branch, and its focus and dropped-file mark are settled last, when the tree has its new shape. A
// null parent makes the control its own window.
void MControl::SetParent(MControl* parent) {
  if (parent == m_Parent) return;
  LeaveLayout();
  DeInitializeStyle();
  if (m_Parent) {
    ForgetChildInteraction(*m_Parent, *this);
    RemoveIfListed(m_Parent->m_SubControls, this);
  }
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

// Deletes the sub-controls from index first on and tells whether the focus was among them. With
// first = 0 the control is also withdrawn from renderer and style, and kKeptOnPartialDestruction
// has no effect. With first = 1 and the list A, B (kept), C: B moves first to 2, C is deleted, the
// count becomes 2 and the loop ends with A and B left.
bool MControl::DestroyControls(int first) {
  if (m_CaptureChild && !IsTopLevel()) {
    // Ancestors hold the capture path as a chain of m_CaptureChild pointers, so it is cleared up
    // to the top and not just here.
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
    if (first != 0 && sub->m_Flags.Has(MControlFlag::kKeptOnPartialDestruction)) {
      ++first;
      continue;
    }
    // Still met in a top-level control, since the block at the start has cleared the path for the
    // others. A sub-control without a capture child of its own is the end of the path; if the path
    // goes deeper, the sub-control's own DestroyControls clears it upwards.
    if (m_CaptureChild == sub && !sub->m_CaptureChild) {
      for (MControl* control = this; control; control = control->m_Parent) control->m_CaptureChild = nullptr;
      ReleaseCaptureOfTopAncestor();
    }
    bool hadFocus = false;
    // Walks from the focused control up through its parents, which has to happen before the
    // deletion while those pointers are valid.
    for (MControl* control = focused; control && !hadFocus; control = control->m_Parent) hadFocus = control == sub;
    if (hadFocus) focused = nullptr;
    // The call stands left of the || on purpose: with hadFocus first, a true value would skip the
    // call and with it the teardown of the branch.
    if (sub->DestroyControls(0) || hadFocus) focusDestroyed = true;
    // The destructor takes sub out of m_SubControls, so the next control moves to index first and
    // the loop goes on without counting up.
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

// Links the tree into a ring in depth-first order. For a window W with sub-controls A (holding A1)
// and B, the forward links run W, A, A1, B and back to W, and m_ChainPrevious runs the other way.
// A window without sub-controls is linked to itself.
void MControl::ActualiseControlChain() {
  MControl* last = ActualiseControlChain(this);
  m_ChainPrevious = last;
  last->m_ChainNext = this;
}

// Hooks itself behind previous and returns the last control of its branch, to which the next
// sibling is hooked.
MControl* MControl::ActualiseControlChain(MControl* previous) {
  m_ChainPrevious = previous;
  previous->m_ChainNext = this;
  MControl* last = this;
  for (int i = 0; i < m_SubControls.GetCount(); ++i) last = m_SubControls[i]->ActualiseControlChain(last);
  return last;
}

// ---- Presentation ----------------------------------------------------------------------------

void MControl::SetClientLayout(MControl* client) {
  // The pointer here and the flag on the client say the same thing and have to change together:
  // ExecuteLayout follows the pointer, GetPlacementOrigin reads the flag. Null leaves no
  // client-layout control.
  if (client == m_ClientLayoutControl) return;
  if (m_ClientLayoutControl) m_ClientLayoutControl->m_Flags.Set(MControlFlag::kIsClientLayoutControl, false);
  m_ClientLayoutControl = client;
  if (client) client->m_Flags.Set(MControlFlag::kIsClientLayoutControl, true);
}

// ---- Styles ----------------------------------------------------------------------------------

MStyle* MControl::GetMainStyle() const {
  // The style is looked up at the window, so an m_Style stored in a control that is not its own
  // window has no say here. Null when neither the window nor a module supplies one.
  if (m_Window->m_Style) return m_Window->m_Style;
  return m_Module ? m_Module->GetDefaultStyle() : nullptr;
}

MStyle* MControl::GetStyleForWindow() const {
  MStyle* main = GetMainStyle();
  return main ? main->GetStyleForWindow(*m_Window) : nullptr;
}

MStyle& MControl::GetWindowStyle() const {
  // Gives callers a style in any case, while code that tells a style to set up or drop a control
  // uses GetStyleForWindow and skips the step on null.
  MStyle* style = GetStyleForWindow();
  return style ? *style : PlainStyle;
}

void MControl::SetStyle(MStyle* style) {
  if (GetStyleForWindow() == style) return;
  // Runs before m_Style changes, because DestroyControl has to reach the old style, which is found
  // through the window's current one.
  DeInitializeStyle();
  m_Style = style;
  GetStyleForWindow();  // a style serving windows one by one makes this window's now
  ReInitialize();
}

void MControl::SetStyle(MControl* other) {
  if (!other || m_Window->m_Style == other->m_Window->m_Style) return;
  DeInitializeStyle();
  m_Style = other->m_Window->m_Style;
  GetStyleForWindow();
  ReInitialize();
}

void MControl::PrepareChangeStyle() {
  PrepareStructuralChange();
  if (MWindowSystem* system = WindowSystem()) system->PrepareChangeStyle(*this);
  DeInitializeStyle();
  SetupDefaultSize();
  // Makes the next RunFirstInitializeSteps measure again; with the flag left set the window would
  // keep the minimal size of the old style.
  m_Flags.Set(MControlFlag::kMinimalSizeValid, false);
}

void MControl::DeInitializeStyle() {
  // The flag pairs each set-up by a style with one DestroyControl. A control without it also ends
  // the walk here, so its sub-controls are not visited.
  if (!m_Flags.Has(MControlFlag::kStyleInitialized)) return;
  m_Flags.Set(MControlFlag::kStyleInitialized, false);
  if (m_Window->m_Renderer) m_Window->m_Renderer->DestroyControl(*this);
  if (MStyle* style = GetStyleForWindow()) style->DestroyControl(*this);
  for (int i = 0; i < m_SubControls.GetCount(); ++i) m_SubControls[i]->DeInitializeStyle();
}

// ---- Dropped files ---------------------------------------------------------------------------

void MControl::MarkAcceptFiles() {
  // Marks the ancestors too, so a window can be asked with one flag and PerformAcceptFiles finds a
  // marked control by climbing from the one under the pointer.
  for (MControl* control = this; control; control = control->m_Parent)
    control->m_Flags.Set(MControlFlag::kAcceptsDroppedFiles, true);
}

// Stops at the first marked descendant and marks the window. It sets the flag but does not clear
// it: a window that loses its last such control stays marked.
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

bool MControl::PerformAcceptFiles(MStringList& files) {
  // While a modal window is open over this one's owner chain, the drop is refused.
  const MControl* window = this;
  while (!window->m_Flags.Has(MControlFlag::kRunningModally) && window->m_OwnerWindow) window = window->m_OwnerWindow;
  while (MControl* modal = window->GetModalChild()) window = modal;
  // Example: a main window owns a dialog that runs modally. A drop on the main window ends the
  // walk at the dialog, which is another window and modal, so it is refused. A drop on the dialog
  // stops the climb at the dialog itself; without a further modal child the walk ends at this
  // window and the drop goes on.
  if (window != this && window->m_Flags.Has(MControlFlag::kRunningModally)) return false;

  MVector2DT<int> position;
  MWindowSystem* system = WindowSystem();
  if (system && m_Window->m_Flags.Has(MControlFlag::kSystemWindowCreated))
    position = system->GetWindowMouseCursorPos(*m_Window);
  MControl* target = ControlDirectlyAtPos(position, 1);
  while (target && !target->m_Flags.Has(MControlFlag::kAcceptsDroppedFiles)) target = target->m_Parent;
  return target && target->AcceptFiles(files) != 0;
}

// Passes the files to the parent; at the top the answer is 0, which PerformAcceptFiles reports as
// false.
int MControl::AcceptFiles(MStringList& files) { return m_Parent ? m_Parent->AcceptFiles(files) : 0; }

// ---- State -----------------------------------------------------------------------------------

void MControl::InitializeSelf() {
  InitializeControl();
  m_Flags.Set(MControlFlag::kStyleInitialized, true);
  ++m_InitializeCount;
}

void MControl::Initialize() {
  if (m_Window->m_Flags.Has(MControlFlag::kWindowInitialized)) {
    ApplyReInitializationRule();
    return;
  }
  // Not laid out yet: the branch reads its model, which is all a control needs before its
  // window is first shown.
  for (int i = 0; i < m_SubControls.GetCount(); ++i) m_SubControls[i]->Initialize();
  // Comes after the sub-controls here, whereas InitializeAllControls takes the parent first.
  InitializeSelf();
  Invalidate();
}

// A window repeats its whole first initialisation, a visible control repeats its own branch, and a
// hidden one does nothing. This is the common end of a change of size, style or scale.
void MControl::ApplyReInitializationRule() {
  if (!m_Window->m_Flags.Has(MControlFlag::kWindowInitialized)) return;
  if (IsTopLevel()) {
    FirstInitialize();
  } else if (m_Flags.Has(MControlFlag::kVisible)) {
    Invalidate();
    InitializeAllControls();
  }
}

void MControl::InitializeAllControls() {
  if (!m_Window->m_Flags.Has(MControlFlag::kWindowInitialized)) return;
  // The parent goes first: its ExecuteLayout writes the places of the sub-controls, and each of
  // them cuts its hit rectangle by the parent's. Hidden sub-controls are left out with their whole
  // branch.
  InitializeSelf();
  for (int i = 0; i < m_SubControls.GetCount(); ++i)
    if (m_SubControls[i]->m_Flags.Has(MControlFlag::kVisible)) m_SubControls[i]->InitializeAllControls();
  m_Flags.Set(MControlFlag::kInitialized, true);
}

void MControl::InitializeControl() {
  // Comes first, since LayoutItself and the layouts' measuring need the effective border to be
  // current.
  InitializeState();
  for (int i = 0; i < m_CaptionButtons.GetCount(); ++i) m_CaptionButtons[i]->InitializeControl();
  GetWindowStyle().InitControl(*this);
  if (m_Window->m_Renderer) m_Window->m_Renderer->InitControl(*this);
  m_Flags.Set(MControlFlag::kStyleInitialized, true);
  ExecuteLayout();

  if (!m_Parent) {
    const MVector2DT<int> size = GetEffectiveSize();
    m_HitRect = MRectT<int>(0, 0, size.x - 1, size.y - 1);
  } else {
    const MControl& parent = *m_Parent;
    MRectT<int> hit = GetRect();
    // The parent's client rectangle is what its layouts left over, and a layout places its
    // controls in the part it took: a side layout in its band, a switch layout over all of
    // it (leaving nothing). What a layout places is therefore clipped, like a border-placed
    // control, to the layout area the layouts shared out.
    const bool inLayoutArea = m_Flags.Has(MControlFlag::kBorderPlaced) || m_PlacingLayout;
    if (!m_Flags.Has(MControlFlag::kOverlayControl))
      hit = hit.Intersect(inLayoutArea ? parent.m_ClientLayoutRect : parent.m_ClientRect);
    hit = hit.Intersect(parent.m_HitRect);
    // The cutting is done in the parent's coordinates and the result moved into the control's own.
    // Example: a control of 40 by 20 at (80, 10) covers 80..119 across; a parent area of 0..99
    // cuts this to 80..99, and subtracting the origin gives 0..19 by 0..19.
    m_HitRect = hit - GetPlacementOrigin();
  }
  m_VisibleRect = m_HitRect;
}

// Prepares the window up to the point where its controls can be initialised, and returns true when
// the style in force changed on the way, which makes FirstInitialize start again.
bool MControl::RunFirstInitializeSteps() {
  MWindowSystem* system = WindowSystem();
  if (m_Flags.Has(MControlFlag::kSystemWindowCreated) && system) system->InitializeWindowControl(*this);
  if (m_ControlType != MControlType::NoBackground && m_ControlType != MControlType::Window &&
      m_ControlType != MControlType::Menu)
    m_ControlType = MControlType::Window;
  if (m_Flags.Has(MControlFlag::kAutoSaveState) && !m_Flags.Has(MControlFlag::kStateFileRead)) {
    LoadState();
    m_Flags.Set(MControlFlag::kStateFileRead, true);
  }
  // Taken after LoadState, so a style brought in by the loaded state does not count as a change in
  // the comparison at the end.
  MStyle* style = GetStyleForWindow();
  if (IsCollapsed()) m_CollapsedSize = GetWindowStyle().GetCollapsedControlSize(*this);
  ActualiseControlChain();
  if ((m_Flags.Has(MControlFlag::kDetectMinimalWidth) || m_Flags.Has(MControlFlag::kDetectMinimalHeight)) &&
      !m_Flags.Has(MControlFlag::kMinimalSizeValid)) {
    // Clears sizes that follow the minimal size. DetectMinimalSize takes the larger of the old and
    // the needed size, so a leftover size would keep the client area from getting smaller.
    SetupDefaultSize();
    DetectMinimalSize();
    m_Flags.Set(MControlFlag::kMinimalSizeValid, true);
    if (m_Flags.Has(MControlFlag::kFitFixedDimensions)) {
      // Bit 1 stands for the width, bit 2 for the height: 2 gives a window that can be resized in
      // height alone.
      const int resizable = DetectResizability();
      m_Flags.Set(MControlFlag::kResizableX, (resizable & 1) != 0);
      m_Flags.Set(MControlFlag::kResizableY, (resizable & 2) != 0);
    }
  }
  // Has to be set before FirstInitialize calls InitializeAllControls, which returns at once
  // without it.
  m_Flags.Set(MControlFlag::kWindowInitialized, true);

  const bool resizableX = m_Flags.Has(MControlFlag::kResizableX), resizableY = m_Flags.Has(MControlFlag::kResizableY);
  if (system && (resizableX || resizableY) && system->IsMaximized(*this)) {
    // A window stays maximised if its button bits include 0x02, both directions can be resized and
    // it is not collapsed. One that can be resized in width alone is brought back to its normal
    // size.
    const bool keepsMaximized = (m_CaptionButtonsShown & 0x02) && resizableX && resizableY && !IsCollapsed();
    if (!keepsMaximized) {
      system->SetMouseCapture(*this, 0);
      system->UnMaximize(*this);
      m_ResizeMode = MSet<char>();
      m_Flags.Set(MControlFlag::kResizeInProgress, false);
    }
  }

  if (m_Flags.Has(MControlFlag::kMoveToScreenCenter)) {
    if (!m_Flags.Has(MControlFlag::kStateLoaded) && system) {
      const MRectT<int> screen =
          m_OwnerWindow ? system->GetControlScreenRect(*m_OwnerWindow) : system->GetScreenRect(nullptr);
      const MVector2DT<int> size = GetEffectiveSize();
      // For a screen of 0..1919 by 0..1079 and a window of 800 by 600 this gives 1919 / 2 - 400 =
      // 559 and 1079 / 2 - 300 = 239. A window larger than the area begins at 0 instead of a
      // negative place.
      const MVector2DT<int> centred(std::max(0, (screen.left + screen.right) / 2 - size.x / 2),
                                    std::max(0, (screen.top + screen.bottom) / 2 - size.y / 2));
      m_Position = centred;
      if (m_Flags.Has(MControlFlag::kSystemWindowCreated)) SetWindowPosition(centred);
    }
    // Cleared also when a loaded state kept its own position, so centring is considered once and
    // later runs leave the window where it is.
    m_Flags.Set(MControlFlag::kMoveToScreenCenter, false);
  }
  return GetStyleForWindow() != style;
}

void MControl::FirstInitialize() {
  // Steps below can lead back here through ApplyReInitializationRule; the nested call returns and
  // the running one finishes the work.
  if (m_FirstInitializeRunning) return;
  // A style that keeps changing while the window is set up would restart the steps for
  // ever: after a bounded number of runs the window goes on with the style it has.
  for (int run = 1;; ++run) {
    // While this is clear, size changes made by the steps store their values without starting a
    // layout.
    m_Flags.Set(MControlFlag::kWindowInitialized, false);
    m_FirstInitializeRunning = true;
    bool styleChanged = false;
    try {
      styleChanged = RunFirstInitializeSteps();
    } catch (...) {
      // Without this reset after an exception, later calls would return at the first line and the
      // window could not be initialised again.
      m_FirstInitializeRunning = false;
      throw;
    }
    m_FirstInitializeRunning = false;
    if (!styleChanged || run >= kMaxFirstInitializeRuns) break;
  }
  m_FirstInitializeRunning = true;
  try {
    InitializeAllControls();
  } catch (...) {
    m_FirstInitializeRunning = false;
    throw;
  }
  m_FirstInitializeRunning = false;
  Invalidate();
  if (m_Flags.Has(MControlFlag::kSystemWindowCreated)) UpdateSystemWindowPositionAndSize();
  UpdateCursor();
}

// ---- Layout ----------------------------------------------------------------------------------

MVector2DT<int> MControl::GetPlacementOrigin() const {
  // The order of the cases decides: an overlay control ignores scrolling even if it is
  // border-placed as well.
  if (m_Flags.Has(MControlFlag::kOverlayControl)) return m_Position;
  if (m_Flags.Has(MControlFlag::kBorderPlaced)) {
    if (m_Flags.Has(MControlFlag::kBorderPlacedOffsetFree)) return m_Position;
    return m_Position + m_ScrollOffset;
  }
  // LayoutItself writes the position in the coordinates of the rectangle the parent's
  // layouts or client area grant, which are the parent's own: the client area's corner is
  // in it already.
  if (m_PlacingLayout || m_Flags.Has(MControlFlag::kIsClientLayoutControl)) return m_Position + m_ScrollOffset;
  // Example: position (10, 5), scroll offset (0, -8) and a parent client corner at (4, 20) give
  // (14, 17). Without a parent the corner is (0, 0).
  const MVector2DT<int> client = m_Parent ? m_Parent->m_ClientRect.GetTopLeft() : MVector2DT<int>();
  return m_Position + m_ScrollOffset + client;
}

MRectT<int> MControl::GetRect() const {
  return MRectT<int>::FromPositionAndSize(GetPlacementOrigin(), GetEffectiveSize());
}

// The style grants the client area, then each layout takes its part and hands on the rest, so the
// order of m_Layouts decides who gets the outer places. What remains becomes m_ClientRect and goes
// to the client-layout control.
void MControl::ExecuteLayout() {
  if (!m_Flags.Has(MControlFlag::kVisible)) return;
  MStyle& style = GetWindowStyle();
  style.SetupControlClientArea(*this, m_ActiveRect, m_ClientRect);
  // Kept before the layouts shrink the client rectangle; InitializeControl needs the full area to
  // clip what the layouts placed.
  m_ClientLayoutRect = m_ClientRect;
  // Builds on the parent's total position, which is therefore computed earlier, as the walk from
  // parent to sub-control ensures.
  m_TotalPosition = m_Parent ? m_Parent->m_TotalPosition + GetPlacementOrigin() : MVector2DT<int>();
  for (int i = 0; i < m_SubControls.GetCount(); ++i) {
    MControl& sub = *m_SubControls[i];
    // Refreshed before the layouts run, because GetEffectiveSize takes the height of a collapsed
    // control from it.
    if (sub.IsCollapsed()) sub.m_CollapsedSize = style.GetCollapsedControlSize(sub);
  }
  MRectT<int> remaining = m_ClientRect;
  for (int i = 0; i < m_Layouts.GetCount(); ++i) remaining = m_Layouts[i]->ExecuteLayout(*this, remaining);
  m_ClientRect = remaining;
  m_ActiveRect = m_ActiveRect.Intersect(m_ClientRect);
  if (m_ClientLayoutControl) m_ClientLayoutControl->LayoutItself(m_ClientRect);
}

void MControl::LayoutItself(const MRectT<int>& r) {
  const MVector2DT<int32_t> b = m_EffectiveLayoutBorder;
  const bool ratioX = m_Flags.Has(MControlFlag::kLayoutKeepsRatioX);
  const bool ratioY = m_Flags.Has(MControlFlag::kLayoutKeepsRatioY);
  if (ratioX && ratioY && m_MinimalSize.x > 0 && m_MinimalSize.y > 0) {
    // Computed in 64 bits, since the products below multiply two pixel sizes.
    const long long available = static_cast<long long>(r.right) - r.left - 2LL * b.x + 1;
    const long long availableY = static_cast<long long>(r.bottom) - r.top - 2LL * b.y + 1;
    const long long m = std::min(available * m_MinimalSize.y, availableY * m_MinimalSize.x);
    // Example: minimal size 40 by 30 in a rectangle of 200 by 120 without border. m is the smaller
    // of 200 * 30 = 6000 and 120 * 40 = 4800, so the size becomes 4800 / 30 = 160 by 4800 / 40 =
    // 120, the largest that keeps 4 to 3.
    m_Size = MVector2DT<int>(static_cast<int>(m / m_MinimalSize.y), static_cast<int>(m / m_MinimalSize.x));
    // The rounding can fall one pixel outside: 120 rows in 0..119 give 59 - 60 = -1, which the
    // maximum lifts back to the edge.
    m_Position = MVector2DT<int>(std::max(r.left + b.x, (r.left + r.right) / 2 - (m_Size.x + 1) / 2),
                                 std::max(r.top + b.y, (r.top + r.bottom) / 2 - (m_Size.y + 1) / 2));
  } else if (ratioX || ratioY || m_LayoutPlacement == 16) {
    m_Position = MVector2DT<int>(r.left + b.x, r.top + b.y);
    m_Size = MVector2DT<int>(r.right - r.left + 1 - 2 * b.x, r.bottom - r.top + 1 - 2 * b.y);
  } else {
    const MVector2DT<int> size = GetEffectiveSize();
    const bool plastic = m_Flags.Has(MControlFlag::kPlastic);
    if (m_LayoutRatio.x != 0 || plastic) {
      m_Position.x = r.left + b.x;
      m_Size.x = r.right - r.left + 1 - 2 * b.x;
    } else if (m_LayoutPlacement & 1) {
      m_Position.x = r.left + b.x;
    } else if (m_LayoutPlacement & 2) {
      // The 1 is there because right is inclusive: with right = 99, a width of 30 and a border of
      // 5 the control starts at 65 and ends at 94, leaving 95..99 free.
      m_Position.x = r.right - size.x - b.x + 1;
    } else {
      // Centred without regard to the border: a width of 30 in 0..99 starts at (99 - 30 + 1) / 2 =
      // 35 and ends at 64.
      m_Position.x = r.left + (r.right - r.left - size.x + 1) / 2;
    }
    if (m_LayoutRatio.y != 0 || plastic) {
      m_Position.y = r.top + b.y;
      // A collapsed control keeps its stored height, which it needs again when it is expanded.
      if (!IsCollapsed()) m_Size.y = r.bottom - r.top + 1 - 2 * b.y;
    } else if (m_LayoutPlacement & 4) {
      m_Position.y = r.top + b.y;
    } else if (m_LayoutPlacement & 8) {
      m_Position.y = r.bottom - size.y - b.y + 1;
    } else {
      m_Position.y = r.top + (r.bottom - r.top - size.y + 1) / 2;
    }
  }
  m_TotalPosition = m_Parent ? m_Parent->m_TotalPosition + GetPlacementOrigin() : MVector2DT<int>();
}

void MControl::ClearLayouts() { m_Layouts.Clear(); }

// A disabled ancestor disables the whole branch. An ancestor with kSubControlsEnabled off does so
// except through a direct child that is a caption panel or has kStaysEnabled; controls inside such
// a child stay enabled too, as the exemption is tested link by link on the way up.
bool MControl::IsEnabled() const {
  if (!m_Flags.Has(MControlFlag::kEnabled)) return false;
  for (const MControl* child = this; child->m_Parent; child = child->m_Parent) {
    const MControl& parent = *child->m_Parent;
    if (!parent.m_Flags.Has(MControlFlag::kEnabled)) return false;
    if (!child->m_Flags.Has(MControlFlag::kCaptionPanel) && !parent.m_Flags.Has(MControlFlag::kSubControlsEnabled) &&
        !child->m_Flags.Has(MControlFlag::kStaysEnabled))
      return false;
  }
  return true;
}

void MControl::ExecuteOnChange() { m_OnChange.Execute(MEventProcessor::Global, MOnNotifyParams{nullptr, this, 0}); }

void MControl::ExecuteOnChangeImmediately() {
  m_OnChange.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0}, "ExecuteOnChange");
}

// ---- Sizes -----------------------------------------------------------------------------------

MVector2DT<int> MControl::GetEffectiveSize() const {
  if (!IsCollapsed()) return m_Size;
  // Example: size 200 by 150 and collapsed size 80 by 24 give 200 by 24. m_Size is left alone, so
  // expanding restores the old height.
  return {std::max(m_Size.x, m_CollapsedSize.x), m_CollapsedSize.y};
}

void MControl::InitializeState() {
  // Starts again from the control's own border each time, so a wide border from a former style
  // does not stay behind in the maximum.
  m_EffectiveLayoutBorder = m_LayoutBorder;
  const MVector2DT<int32_t> border = GetWindowStyle().GetDefaultLayoutBorder(*this);
  m_EffectiveLayoutBorder.x = std::max(m_EffectiveLayoutBorder.x, border.x);
  m_EffectiveLayoutBorder.y = std::max(m_EffectiveLayoutBorder.y, border.y);
}

int MControl::DetectResizability() {
  InitializeState();
  int result = 0;
  if (m_ClientLayoutControl && m_ClientLayoutControl->m_Flags.Has(MControlFlag::kVisible)) {
    result = m_ClientLayoutControl->DetectResizability();
    // Both bits are set, so the layouts could add nothing.
    if (result == 3) return 3;
  }
  for (int i = 0; i < m_Layouts.GetCount(); ++i) result |= m_Layouts[i]->DetectResizability();
  return result;
}

int MControl::GetPlasticClientSize(char vertical, int size) {
  (void)vertical, (void)size;
  // DetectMinimalSize asks a visible client-layout control with kPlastic for this in both
  // directions; a plastic control without an answer of its own ends the measuring with this
  // exception.
  throw MException("", "Service \"compute plastic control size\" is not implemented.", 1);
}

// Adds what the layouts use to what the client area needs, lets the style turn that into a full
// size and stores it as m_MinimalSize on the axes that are detected. Depending on the flags, the
// current size follows.
void MControl::DetectMinimalSize() {
  MStyle& style = GetWindowStyle();
  // Used size, remaining size and the layouts' outer margins.
  int usedX = 0, usedY = 0, restX = 0, restY = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  bool clientFound = false;

  InitializeState();
  style.InitControl(*this);
  // The sub-controls come first, because the layouts and the client-layout control are measured by
  // the m_MinimalSize found here.
  for (int i = 0; i < m_SubControls.GetCount(); ++i) m_SubControls[i]->DetectMinimalSize();

  const bool layoutsSize = m_Flags.Has(MControlFlag::kLayoutsSizeControl);
  if (layoutsSize)
    for (int i = 0; i < m_Layouts.GetCount(); ++i)
      m_Layouts[i]->GetMinSize(*this, usedX, usedY, restX, restY, left, top, right, bottom);

  // The wanted size covers the whole client area, so the layouts' share is taken off: 300 pixels
  // wanted with 120 used leave a rest of at least 180.
  if (m_MinimalClientSize.x != 0) restX = std::max({0, restX, style.ConvertStandardX(m_MinimalClientSize.x) - usedX});
  if (m_MinimalClientSize.y != 0) restY = std::max({0, restY, style.ConvertStandardY(m_MinimalClientSize.y) - usedY});

  MControl* client = m_ClientLayoutControl;
  if (layoutsSize && client && client->m_Flags.Has(MControlFlag::kVisible)) {
    MVector2DT<int> need;
    if (client->m_Flags.Has(MControlFlag::kPlastic)) {
      // Two candidates: the height fixed first and the width derived, or the other way
      // round; the one that exceeds the remaining size less wins.
      MStyle& clientStyle = client->GetWindowStyle();
      const int h1 = std::max(restY, client->m_MinimalSize.y);
      const int w1 = std::max(
          restX, clientStyle.GetSizeFromClientSize(
                     *client, 0, client->GetPlasticClientSize(1, clientStyle.GetClientSizeFromSize(*client, 1, h1))));
      const int w2 = std::max(restX, client->m_MinimalSize.x);
      const int h2 = std::max(
          restY, clientStyle.GetSizeFromClientSize(
                     *client, 1, client->GetPlasticClientSize(0, clientStyle.GetClientSizeFromSize(*client, 0, w2))));
      const long long excess1 = std::max(0LL, static_cast<long long>(w1) - restX) + std::max(0LL, static_cast<long long>(h1) - restY);
      const long long excess2 = std::max(0LL, static_cast<long long>(w2) - restX) + std::max(0LL, static_cast<long long>(h2) - restY);
      // Example: with a rest of 100 by 50, candidates of 160 by 50 and 100 by 90 exceed it by 60
      // and 40, so the second is taken. It is also taken on a tie.
      need = excess1 < excess2 ? MVector2DT<int>(w1, h1) : MVector2DT<int>(w2, h2);
    } else if (client->IsCollapsed()) {
      need = {std::max(restX, client->m_CollapsedSize.x), std::max(restY, client->m_CollapsedSize.y)};
    } else {
      need = {std::max(restX, client->m_MinimalSize.x), std::max(restY, client->m_MinimalSize.y)};
    }
    restX = need.x + 2 * client->m_EffectiveLayoutBorder.x;
    restY = need.y + 2 * client->m_EffectiveLayoutBorder.y;
    clientFound = true;
  }

  // The last visible caption panel bounds the size from below.
  MVector2DT<int> panel;
  for (int i = 0; i < m_SubControls.GetCount(); ++i) {
    const MControl* sub = m_SubControls[i];
    if (sub->m_Flags.Has(MControlFlag::kVisible) && sub->m_Flags.Has(MControlFlag::kCaptionPanel)) panel = sub->m_MinimalSize;
  }

  if (m_Flags.Has(MControlFlag::kMinimalSizeCoversPlacedChildren)) {
    for (int i = 0; i < m_SubControls.GetCount(); ++i) {
      const MControl* sub = m_SubControls[i];
      if (!sub->m_Flags.Has(MControlFlag::kVisible) || sub->m_Flags.Has(MControlFlag::kIsClientLayoutControl) ||
          sub->m_Flags.Has(MControlFlag::kOverlayControl))
        continue;
      // A layout that sizes this control counted what it places already.
      if (layoutsSize && sub->m_PlacingLayout) continue;
      // The far corner seen from the control's origin: position (10, 5) and size 30 by 20 ask for
      // at least 40 by 25. Scrolling does not enter into it.
      const MVector2DT<int> end = sub->m_Position + sub->GetEffectiveSize();
      restX = std::max(restX, end.x);
      restY = std::max(restY, end.y);
      clientFound = true;
    }
  }

  bool dropMargins = true;
  if (m_Flags.Has(MControlFlag::kPlasticAdaptsSize)) {
    // Works on copies, and the maximum afterwards lets PlasticAdaptSize enlarge the rest but not
    // reduce it.
    int width = restX, height = restY;
    PlasticAdaptSize(width, height);
    restX = std::max(restX, width);
    restY = std::max(restY, height);
  } else {
    int clientWidth = 0, clientHeight = 0;
    GetMinimalClientAreaSize(clientWidth, clientHeight);
    restX = std::max(restX, clientWidth);
    restY = std::max(restY, clientHeight);
    // A control that fills its client area by itself keeps the layouts' margins.
    if (clientWidth != 0 && clientHeight != 0) dropMargins = false;
  }
  if (dropMargins && !clientFound) {
    // With neither a client control nor a placed child found there is nothing the margins would
    // separate: 108 used with margins of 4 on both sides becomes 100.
    usedX -= left + right;
    usedY -= top + bottom;
  }

  const MVector2DT<int> styleClient = style.GetMinimalClientSize(*this);
  const MVector2DT<int> minimalClient(std::max(usedX + restX, styleClient.x), std::max(usedY + restY, styleClient.y));
  MVector2DT<int> size = style.ClientAreaSizeToSize(*this, minimalClient, 0);
  if (IsCollapsed()) {
    m_CollapsedSize = style.GetCollapsedControlSize(*this);
    size = {std::max(size.x, m_CollapsedSize.x), std::max(size.y, m_CollapsedSize.y)};
  }
  size = {std::max(size.x, panel.x), std::max(size.y, panel.y)};
  PostProcessMinimalSize(size);
  // Applied after the caption panel and PostProcessMinimalSize, so the maximum wins over both.
  if (m_MaximalClientSize.x != INT_MAX) size.x = std::min(size.x, style.ConvertStandardX(m_MaximalClientSize.x));
  if (m_MaximalClientSize.y != INT_MAX) size.y = std::min(size.y, style.ConvertStandardY(m_MaximalClientSize.y));

  const bool constant = m_Flags.Has(MControlFlag::kConstantSize);
  // An axis that is not detected, or a control of constant size, keeps the minimal size set from
  // outside, and the local size is turned back to it for the steps below.
  if (m_Flags.Has(MControlFlag::kDetectMinimalWidth) && !constant) m_MinimalSize.x = size.x;
  else size.x = m_MinimalSize.x;
  if (m_Flags.Has(MControlFlag::kDetectMinimalHeight) && !constant) m_MinimalSize.y = size.y;
  else size.y = m_MinimalSize.y;
  if (m_Flags.Has(MControlFlag::kLayoutRatioFollowsMinimalSize)) m_LayoutRatio = m_MinimalSize;

  if (!m_Flags.Has(MControlFlag::kSizeFollowsMinimalSize)) return;
  // Without this flag the size grows to the minimum but does not shrink to it; with the flag it
  // equals the minimum.
  if (!m_Flags.Has(MControlFlag::kSizeEqualsMinimalWidth)) size.x = std::max(size.x, m_Size.x);
  if (!m_Flags.Has(MControlFlag::kSizeEqualsMinimalHeight)) size.y = std::max(size.y, m_Size.y);
  if (IsTopLevel() && m_Flags.Has(MControlFlag::kFitFixedDimensions) && !m_Flags.Has(MControlFlag::kKeepWindowSize)) {
    const int resizable = DetectResizability();
    if (!(resizable & 1)) size.x = m_MinimalSize.x;
    if (!(resizable & 2)) size.y = m_MinimalSize.y;
  }
  SetSize(size);
}

// A size that is not positive asks for the minimal size, and this path lays out again even if
// nothing changed. Otherwise each axis is raised to its minimum: 50 by 200 with a minimum of 100
// by 80 becomes 100 by 200. A collapsed control keeps its stored size.
void MControl::AcceptResize(MVector2DT<int> size) {
  if (size.x <= 0 || size.y <= 0) {
    size = m_MinimalSize;
  } else {
    if (size == m_Size) return;
    if (IsCollapsed()) size = m_Size;
    else size = {std::max(size.x, m_MinimalSize.x), std::max(size.y, m_MinimalSize.y)};
  }
  m_Size = size;
  ApplyReInitializationRule();
}

void MControl::SetupDefaultSize() {
  if (m_Flags.Has(MControlFlag::kIsClientLayoutControl) && m_Flags.Has(MControlFlag::kSizeFollowsMinimalSize))
    m_Size = MVector2DT<int>();
  for (int i = 0; i < m_SubControls.GetCount(); ++i) m_SubControls[i]->SetupDefaultSize();
}

void MControl::ReInitialize() {
  // Forgotten first, since measuring takes the maximum with the old size and the control could
  // otherwise grow but not shrink.
  if (m_Flags.Has(MControlFlag::kSizeFollowsMinimalSize)) m_Size = MVector2DT<int>();
  if (m_Window->m_Flags.Has(MControlFlag::kWindowInitialized)) {
    m_Flags.Set(MControlFlag::kMinimalSizeValid, false);
    ApplyReInitializationRule();
  } else {
    DetectMinimalSize();
  }
}

void MControl::DPIChanged(double oldScale, double newScale) {
  PrepareStructuralChange();
  DeInitializeStyle();
  const MVector2DT<int> before = GetEffectiveSize();
  // oldScale must not be 0. A change from 1.0 to 1.5 turns 300 by 200 into 450 by 300; fractions
  // are cut off, so 301 at a ratio of 1.25 becomes 376.
  const double ratio = newScale / oldScale;
  const MVector2DT<int> scaled(static_cast<int>(before.x * ratio), static_cast<int>(ratio * before.y));
  if (m_Flags.Has(MControlFlag::kSystemWindowCreated))
    if (MWindowSystem* system = WindowSystem()) m_Position = system->GetPositionAndSize(*this).GetTopLeft();
  m_Size = scaled;
  m_Flags.Set(MControlFlag::kMinimalSizeValid, false);
  ApplyReInitializationRule();
  AfterChangeSize(before, GetEffectiveSize());
}

// Takes over what the native window reports. With takeSize 0 only the position is read; otherwise
// the size goes to m_CollapsedSize or, raised to the minimum, to m_Size, depending on the state,
// and the layout follows.
void MControl::UpdateWindowPositionAndSize(char takeSize) {
  if (!m_Flags.Has(MControlFlag::kSystemWindowCreated)) return;
  MWindowSystem* system = WindowSystem();
  const MRectT<int> rect = system ? system->GetPositionAndSize(*this) : MRectT<int>();
  m_Position = rect.GetTopLeft();
  if (!takeSize) return;
  const MVector2DT<int> native = rect.GetSize();
  if (IsCollapsed()) {
    if (m_CollapsedSize == native) return;
    m_CollapsedSize = native;
  } else {
    SetSize({std::max(m_MinimalSize.x, native.x), std::max(m_MinimalSize.y, native.y)});
  }
  ApplyReInitializationRule();
}

// ---- Events ----------------------------------------------------------------------------------

void MControl::PrepareStructuralChange() {
  LetMouseLeave();
  if (m_HoverChild) {
    m_HoverChild->LetMouseLeave();
    m_HoverChild = nullptr;
  }
  m_FocusedControl = nullptr;
  m_FocusPathChild = nullptr;
}

// Unwinds the hover path from its inner end: the recursion comes before this control's own event,
// so the innermost control is told first that the pointer has left. The links are cleared before
// EventDispatcher runs, so handlers no longer find the old path.
void MControl::LetMouseLeave() {
  MWindowSystem* system = WindowSystem();
  if (IsTopLevel() && m_Flags.Has(MControlFlag::kSystemWindowCreated) && system)
    system->ProcessMouseEnterLeave(*this, 0);
  if (m_HoverChild) {
    m_HoverChild->LetMouseLeave();
    m_HoverChild = nullptr;
  }
  m_Flags.Set(MControlFlag::kPointerInside, false);
  m_CaptureChild = nullptr;
  if (m_Parent) m_Parent->m_HoverChild = nullptr;

  MSystemEventParams event;
  event.m_Control = m_Window;
  event.m_Kind = MSystemEventParams::kPointerLeft;
  if (m_Window->m_Flags.Has(MControlFlag::kSystemWindowCreated) && system) {
    const MVector2DT<int> position = system->GetWindowMouseCursorPos(*m_Window);
    event.m_X = position.x;
    event.m_Y = position.y;
    event.m_KeyState = system->GetButtons();
  }
  EventDispatcher(event);
}

// ---- The pointer's cursor and position ------------------------------------------------------

// ---- Windows ---------------------------------------------------------------------------------

void MControl::CreateSystemWindow(const MStringT<60>& caption, char flag, const MVector2DT<int>& position,
                                  const MVector2DT<int>& size, MControl* parentWindow, char embedded) {
  m_Caption = caption;
  MVector2DT<int> clamped(size.x < 16 ? 16 : size.x, size.y < 16 ? 16 : size.y);
  const int factor = MWindows::Instance ? MWindows::Instance->GetDPIFactor() : 1;
  if (factor > 1) {
    // Rounds up to a multiple of the factor: 101 with a factor of 2 becomes (101 + 1) / 2 * 2 =
    // 102.
    clamped.x = (clamped.x + factor - 1) / factor * factor;
    clamped.y = (clamped.y + factor - 1) / factor * factor;
  }
  if (MWindowSystem* system = WindowSystem()) system->CreateWindowControl(*this, caption, flag, position, clamped, embedded);
  if (!m_Renderer) m_Renderer = new MRenderer_ToWindow;
  m_Flags.Set(MControlFlag::kSystemWindowCreated, true);
  m_Flags.Set(MControlFlag::kEmbedded, embedded != 0);
  if (MWindows::Instance) MWindows::Instance->m_Windows.Add(this);
  if (parentWindow) SetOwnerWindow(parentWindow->m_Window);
}

void MControl::DestroySystemWindow() {
  if (!m_Flags.Has(MControlFlag::kSystemWindowCreated)) return;
  // Cleared first, so a second call returns at once, and code that runs during the teardown no
  // longer addresses the native window.
  m_Flags.Set(MControlFlag::kSystemWindowCreated, false);
  if (MWindows::Instance) RemoveIfListed(MWindows::Instance->m_Windows, this);
  if (m_OwnerWindow) RemoveIfListed(m_OwnerWindow->m_OwnedWindows, this);
  if (MWindowSystem* system = WindowSystem()) system->DestroyWindowControl(*this);
}

void MControl::SetWindowPosition(const MVector2DT<int>& position) {
  MWindowSystem* system = WindowSystem();
  if (system && m_Flags.Has(MControlFlag::kSystemWindowCreated)) system->SetPosition(*this, position);
  m_WindowPosition = position;
}

// Keeps both directions of the link in step. Owners must not form a circle, because Close,
// CloseWindow and GetModalChild follow the owned windows recursively.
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

void MControl::ExecuteOnClose() { m_OnClose.Execute(MEventProcessor::Global, MOnNotifyParams{nullptr, this, 0}); }

// Returns the first visible modal window in depth-first order without looking below it;
// PerformAcceptFiles repeats the call to reach a dialog opened over a dialog.
MControl* MControl::GetModalChild() const {
  for (int i = 0; i < m_OwnedWindows.GetCount(); ++i) {
    MControl* child = m_OwnedWindows[i];
    if (child->m_Flags.Has(MControlFlag::kRunningModally) && child->IsVisible()) return child;
    if (MControl* found = child->GetModalChild()) return found;
  }
  return nullptr;
}

void MControl::Close() {
  for (int i = 0; i < m_OwnedWindows.GetCount(); ++i) m_OwnedWindows[i]->Close();
  if (!m_Flags.Has(MControlFlag::kRunningModally)) {
    CloseWindow();
    return;
  }
  if (!m_Flags.Has(MControlFlag::kSystemWindowCreated)) return;
  if (m_Flags.Has(MControlFlag::kShownModallyWithoutLoop)) {
    // Set before CloseWindow, which triggers the on-close event, so the result is in place for its
    // handlers.
    m_ModalResult = MModalValue::Cancel;
    CloseWindow();
  } else if (MWindowSystem* system = WindowSystem()) {
    system->EndModal(*this, MModalValue::Cancel);
  }
}

void MControl::CloseWindow() {
  for (int i = 0; i < m_OwnedWindows.GetCount(); ++i) m_OwnedWindows[i]->CloseWindow();
  // A window that is hidden already neither activates its owner nor reports a close again, though
  // its owned windows have been closed.
  if (!m_Flags.Has(MControlFlag::kVisible)) return;
  Hide();
  m_Flags.Set(MControlFlag::kWindowShown, false);
  if (m_OwnerWindow) m_OwnerWindow->Activate();
  // Asked after Hide, so that this window does not count as a visible one.
  if (MWindows::Instance && MWindows::Instance->m_EndLoopWhenLastWindowCloses && !MWindows::Instance->IsThereVisibleWindow())
    if (MWindowSystem* system = WindowSystem()) system->EndMWindows();
  ExecuteOnClose();
}

// ---- Painting ------------------------------------------------------------------------------

MLock MControl::MPaintingInfo::Lock;

bool MControl::QueueInvalidateFromOtherThread() {
  if (MWindows::IsGuiThread()) return false;
  // Another thread reads nothing of the tree (the GUI thread changes its flags and sizes
  // without a lock): the control waits for the next heartbeat, which invalidates it on the
  // GUI thread. One entry in the queue is enough however many threads ask meanwhile.
  if (!m_InvalidateQueued.exchange(true, std::memory_order_acq_rel))
    if (MWindows* root = MWindows::Instance) root->InvalidateLater(*this);
  return true;
}

void MControl::Invalidate() {
  MWindows* root = MWindows::Instance;
  // The heartbeat running a queued request: counted when it was asked for.
  const bool queued = root && MWindows::IsGuiThread() && root->GetQueuedInvalidateTarget() == this;
  if (!queued) m_InvalidateCount.fetch_add(1, std::memory_order_relaxed);
  if (QueueInvalidateFromOtherThread()) return;
  // Cleared before the marking below: a request from another thread that arrives from here on is
  // queued anew instead of being taken for one already served.
  m_InvalidateQueued.store(false, std::memory_order_release);
  // The overload called next takes the same lock again on the same thread, so the lock has to be
  // one that a thread can enter twice.
  MLockerT<1> locker(MPaintingInfo::Lock);
  Invalidate(m_VisibleRect);
}

// The rectangle is not used: the whole window is marked, so many requests merge into one mark
// until PerformInvalidate clears it. Nothing is marked if the control or one of its ancestors is
// hidden.
void MControl::Invalidate(MRectT<int> rect) {
  (void)rect;
  if (QueueInvalidateFromOtherThread()) return;
  // The flags and sizes below belong to the GUI thread; the mark is set under the painting
  // lock, which painting takes to read and clear it.
  MLockerT<1> locker(MPaintingInfo::Lock);
  MControl* window = m_Window;
  if (!window || !window->m_Flags.Has(MControlFlag::kSystemWindowCreated) ||
      !window->m_Flags.Has(MControlFlag::kWindowInitialized))
    return;
  const MVector2DT<int> size = GetEffectiveSize();
  if (size.x <= 0 || size.y <= 0) return;
  for (const MControl* c = this; c; c = c->m_Parent)
    if (!c->m_Flags.Has(MControlFlag::kVisible)) return;
  window->m_InvalidationState = 1;
}

bool MControl::PerformInvalidate() {
  MLockerT<1> locker(MPaintingInfo::Lock);
  if (!m_InvalidationState) return false;
  // Cleared under the lock together with the test, so a mark set by a later Invalidate stays for
  // the next round.
  m_InvalidationState = 0;
  if (MWindowSystem* system = WindowSystem()) {
    const MVector2DT<int> size = GetEffectiveSize();
    system->Invalidate(*this, MRectT<int>(0, 0, size.x - 1, size.y - 1));
  }
  return true;
}

void MControl::Update() {
  MControl* window = m_Window;
  if (!window || !window->m_Flags.Has(MControlFlag::kSystemWindowCreated) ||
      !window->m_Flags.Has(MControlFlag::kWindowInitialized))
    return;
  // Hands a waiting mark to the window system first; otherwise Update would not know of the area
  // still to be painted.
  window->PerformInvalidate();
  if (MWindowSystem* system = WindowSystem()) system->Update(*window);
}

void MControl::PaintDispatch() {
  const MVector2DT<int> size = GetEffectiveSize();
  // An empty or hidden control also leaves out its sub-controls. One whose visible rectangle alone
  // is empty is not painted itself, but its sub-controls are still visited.
  if (size.x <= 0 || size.y <= 0) return;
  for (const MControl* c = this; c; c = c->m_Parent)
    if (!c->m_Flags.Has(MControlFlag::kVisible)) return;
  if (MStyle* style = GetStyleForWindow()) style->PreparePainting(*this);
  // Painters may invert the control's colours while it paints; the flag comes back after.
  m_Flags.Set(MControlFlag::kColorInversionSpare, m_Flags.Has(MControlFlag::kColorInversion));
  if (!m_VisibleRect.IsEmpty() && m_Window->m_Renderer) m_Window->m_Renderer->PaintControl(*this, m_VisibleRect);
  m_Flags.Set(MControlFlag::kColorInversion, m_Flags.Has(MControlFlag::kColorInversionSpare));
  // Sub-controls are painted after their parent, so they appear on top of it, and later ones lie
  // over earlier ones.
  for (int i = 0; i < m_SubControls.GetCount(); ++i) m_SubControls[i]->PaintDispatch();
}

void MControl::PerformPaintDispatch() {
  MEntryGuard("MControl::PerformPaintDispatch", [this] { PaintDispatch(); });
}

void MControl::InitializeOpenGL(MDrawerOpenGL& drawer) {
  // Made before the old one is deleted: if the allocation throws, m_Renderer still points at a
  // living object.
  MRenderer* renderer = new MRenderer_ToWindow;
  delete m_Renderer;
  m_Renderer = renderer;
  drawer.m_Window = this;
  MDrawerOpenGL::ReleaseTextures();
  MDrawerOpenGL::ReadContextLimits();
}
