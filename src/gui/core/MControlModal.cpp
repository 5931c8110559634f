// Controls as windows: making a window, hanging it in a host's view, modal loops and modal
// looks, the close confirmation, and control presets built on the saved state.
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/core/MRenderer.h"
#include "gui/dialogs/MShowYesNo.h"
#include "styles/MStyle.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/core/MScopedControlFlag.h"
#include "io/MXmlItem.h"

namespace {

// Turns a control into a native window, links it to an owner window and runs it modally, with or
// without a loop of its own. The owner link is kept on both sides, in m_OwnerWindow and in the
// owner's m_OwnedWindows, and the modal searches climb that chain. DoModal and ShowModal both
// start in ShowRunningModally; the flag it sets there later tells EndModal whether to end a loop
// or just close the window. Presets reuse the saved-state code with some flags switched for a
// limited scope, so the order in which those scopes end matters.
MWindowSystem* ModalWindowSystem() { return MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr; }

}  // namespace

// ---- Making windows ------------------------------------------------------------------------

void MControl::MakeWindow(MControl* owner, const MStringT<60>& caption, char option, const MVector2DT<int>& position,
                          const MVector2DT<int>& size, char viewOnly) {
  // Any control may be passed as owner, since its window is looked up here. A module root or a
  // window that is not top-level does not qualify, and the new window is then created without an
  // owner.
  MControl* ownerWindow = nullptr;
  if (owner) {
    MControl* root = owner->m_Window;
    if (root && root->IsTopLevel() && !root->m_Flags.Has(MControlFlag::kModuleRoot)) ownerWindow = root;
  }
  if (m_Parent) SetParent(nullptr);
  if (ownerWindow && ownerWindow->m_Style)
    if (MStyle* style = ownerWindow->m_Style->GetStyleForWindow(*ownerWindow)) SetStyle(style);

  m_Flags.Set(MControlFlag::kTabStop, false);
  m_Flags.Set(MControlFlag::kRunningModally, false);
  m_Flags.Set(MControlFlag::kMovable, true);
  if (m_Flags.Has(MControlFlag::kFitFixedDimensions)) {
    m_Flags.Set(MControlFlag::kResizableX, true);
    m_Flags.Set(MControlFlag::kResizableY, true);
  }
  if (m_ControlType != MControlType::Empty && m_ControlType != MControlType::NoBackground &&
      m_ControlType != MControlType::Menu)
    m_ControlType = MControlType::Window;
  if (m_CaptionType == MCaptionType::None) m_CaptionType = MCaptionType::Large;

  // One positive coordinate is enough for the position to count. With (0, 0) the control keeps its
  // stored position, and the size argument is ignored too; (-5, 10) is taken as given.
  if (position.x > 0 || position.y > 0) {
    m_Position = position;
    // Only the width decides whether a size was given. The conversion applies the style's scale,
    // and an extent that comes out below 2 becomes 1, so it is never zero or negative.
    if (size.x >= 2) {
      MStyle& style = GetWindowStyle();
      const int width = style.ConvertStandardX(size.x), height = style.ConvertStandardY(size.y);
      m_Size = {width < 2 ? 1 : width, height < 2 ? 1 : height};
    }
  }
  CreateSystemWindow(caption, option, m_Position, m_Size, ownerWindow, viewOnly);
  m_Flags.Set(MControlFlag::kViewOnly, viewOnly != 0);
}

// Creates the native window from the stored caption, position and size, without the owner, style
// and caption type steps of MakeWindow. A result of 0 means a native window already existed and
// nothing was changed.
char MControl::RestoreSystemWindow(char option, char viewOnly) {
  if (m_Flags.Has(MControlFlag::kSystemWindowCreated)) return 0;
  if (m_ControlType != MControlType::Empty && m_ControlType != MControlType::NoBackground &&
      m_ControlType != MControlType::Menu)
    m_ControlType = MControlType::Window;
  m_Flags.Set(MControlFlag::kTabStop, false);
  m_Flags.Set(MControlFlag::kRunningModally, false);
  m_Flags.Set(MControlFlag::kMovable, true);
  if (m_Flags.Has(MControlFlag::kFitFixedDimensions)) {
    m_Flags.Set(MControlFlag::kResizableX, true);
    m_Flags.Set(MControlFlag::kResizableY, true);
  }
  const int step = MWindows::Instance ? MWindows::Instance->m_SizeStep : 1;
  // Raises the extent to at least 16, then rounds it up to a multiple of the step: with step 8,
  // 100 becomes 107 / 8 * 8 = 104, and 10 becomes 16. A step below 2 skips the rounding, which
  // also keeps a step of 0 out of the division.
  const auto fit = [step](int extent) {
    extent = extent < 16 ? 16 : extent;
    return step >= 2 ? (extent + step - 1) / step * step : extent;
  };
  m_Size = {fit(m_Size.x), fit(m_Size.y)};
  if (MWindowSystem* system = ModalWindowSystem())
    system->CreateWindowControl(*this, m_Caption, option, m_Position, m_Size, viewOnly);
  m_Flags.Set(MControlFlag::kViewOnly, viewOnly != 0);
  if (!m_Renderer) m_Renderer = new MRenderer_ToWindow;
  m_Flags.Set(MControlFlag::kSystemWindowCreated, true);
  m_Flags.Set(MControlFlag::kVisible, false);
  if (MWindows::Instance) MWindows::Instance->m_Windows.Add(this);
  return 1;
}

// Passing null detaches the window from its owner. The early return for an unchanged owner also
// keeps a second entry for this window out of the owner's list.
void MControl::SetParentWindow(MControl* owner) {
  MControl* window = owner ? owner->m_Window : nullptr;
  if (window == m_OwnerWindow) return;
  if (m_OwnerWindow) {
    MPointerList<MControl>& owned = m_OwnerWindow->m_OwnedWindows;
    for (int i = owned.GetCount() - 1; i >= 0; --i)
      if (owned[i] == this) {
        owned.Delete(i, 0, 1);
        break;
      }
  }
  m_OwnerWindow = window;
  // The owner lists this window only if MWindows knows the owner as valid, while m_OwnerWindow is
  // set either way. The removal loop above therefore has to cope with finding no entry.
  if (window && MWindows::Instance && MWindows::Instance->IsValidWindow(*window)) window->m_OwnedWindows.Add(this);
  SetStyle(window);
  if (m_Flags.Has(MControlFlag::kSystemWindowCreated))
    if (MWindowSystem* system = ModalWindowSystem())
      system->SetParent(*this, window, m_Flags.Has(MControlFlag::kViewOnly) ? 1 : 0);
}

void MControl::SetSystemParent(void* parentView, void* second) {
  if (!m_Flags.Has(MControlFlag::kSystemWindowCreated)) return;
  if (MWindowSystem* system = ModalWindowSystem()) system->SetSystemParent(*this, parentView, second);
  // A null view ends the embedding. The flag matters elsewhere: PostEvent starts no move for an
  // embedded window, and IsMinimizable answers 0 for it.
  m_Flags.Set(MControlFlag::kEmbedded, parentView != nullptr);
}

// Climbs from one modal window to its owner until a window decides. An embedded window gives 0;
// one that is not modal or has no owner gives 1. A modal dialog owned by an embedded main window
// therefore yields 0.
char MControl::IsMinimizable() const {
  for (const MControl* window = m_Window; window;) {
    if (window->m_Flags.Has(MControlFlag::kEmbedded)) return 0;
    if (!window->m_Flags.Has(MControlFlag::kRunningModally) || !window->m_OwnerWindow) return 1;
    window = window->m_OwnerWindow->m_Window;
  }
  return 1;
}

char MControl::CanClose() {
  if (!m_Flags.Has(MControlFlag::kConfirmClose)) return 1;
  const MContent question(MStringT<60>("Are you sure you want to close the application?"), MSet<char>{3, 4});
  return MShowYesNo(*this, question, 1, MStringT<60>());
}

// ---- Modal loops ---------------------------------------------------------------------------

MModalValue::Enum MControl::DoModal() {
  if (!m_Flags.Has(MControlFlag::kSystemWindowCreated)) return MModalValue::Cancel;
  // The module's current modal window is none while the loop runs, and back afterwards.
  struct CurrentModal {
    MWindowsModule* module;
    MControl* saved;
    // GetTopLevelModalChild returns this field before searching, so clearing it makes that search
    // follow the owner chain during the loop. The destructor puts the old value back on return,
    // which keeps nested DoModal calls in order.
    explicit CurrentModal(MWindowsModule* m) : module(m), saved(m ? m->m_CurrentModalWindow : nullptr) {
      if (module) module->m_CurrentModalWindow = nullptr;
    }
    ~CurrentModal() {
      if (module) module->m_CurrentModalWindow = saved;
    }
  } current(m_Module);

  ShowRunningModally(false);
  if (MWindowSystem* system = ModalWindowSystem()) system->DoModal(*this);
  m_Flags.Set(MControlFlag::kRunningModally, false);
  m_Flags.Set(MControlFlag::kWindowShown, false);
  Hide();
  if (m_OwnerWindow) {
    m_OwnerWindow->m_ModalResult = MModalValue::None;
    m_OwnerWindow->Activate();
  }
  // ShowRunningModally reset this to None, so the caller gets what was stored since then.
  return m_ModalResult;
}

void MControl::ShowModal() { ShowRunningModally(true); }

void MControl::ShowRunningModally(bool withoutLoop) {
  // The flag is off while Show runs, so code that tests it during showing does not find it set. It
  // comes back only if it was on before.
  const bool closeOnDeactivation = m_Flags.Has(MControlFlag::kCancelWhenOutside);
  m_Flags.Set(MControlFlag::kCancelWhenOutside, false);
  m_Flags.Set(MControlFlag::kShownModallyWithoutLoop, withoutLoop);
  m_Flags.Set(MControlFlag::kRunningModally, true);
  // Reset before Show, because a result stored while the window is being shown would otherwise be
  // lost.
  m_ModalResult = MModalValue::None;
  Show();
  if (closeOnDeactivation) m_Flags.Set(MControlFlag::kCancelWhenOutside, true);
}

// With a loop running, the value goes to the window system and DoModal does the hiding once the
// loop returns. Otherwise no one is waiting, so the result is stored and the window closed here.
// Without a native window the call does nothing.
void MControl::EndModal(MModalValue::Enum value) {
  if (!m_Flags.Has(MControlFlag::kSystemWindowCreated)) return;
  if (m_Flags.Has(MControlFlag::kRunningModally) && !m_Flags.Has(MControlFlag::kShownModallyWithoutLoop)) {
    if (MWindowSystem* system = ModalWindowSystem()) system->EndModal(*this, value);
    return;
  }
  m_ModalResult = value;
  CloseWindow();
}

// Climbs to the nearest modal window, or to the last owner, then follows GetModalChild down to the
// innermost one. If main window M has modal child A and A has B, the search gives B from M or A,
// and null from B, since the starting window itself is not a result.
MControl* MControl::GetTopLevelModalChild() const {
  if (m_Module && m_Module->m_CurrentModalWindow) return m_Module->m_CurrentModalWindow;
  const MControl* window = this;
  while (!window->m_Flags.Has(MControlFlag::kRunningModally) && window->m_OwnerWindow) window = window->m_OwnerWindow;
  MControl* found = nullptr;
  while (MControl* child = window->GetModalChild()) {
    found = child;
    window = child;
  }
  return found;
}

// ---- Presets -------------------------------------------------------------------------------

bool MControl::SavePreset(MXmlItem& item, int flags, MControl& owner, char quiet, const MStringT<60>& name) {
  // The base class writes first; if it fails, no state is added to the item.
  if (!MPresetBase::SavePreset(item, flags, owner, quiet, name)) return false;
  MScopedControlFlag subControls(*this, MControlFlag::kSaveSubControlState, true);
  SaveState(*item.GetSubItem(MStringT<60>("state")));
  return true;
}

bool MControl::LoadPreset(MXmlItem& item, MControl* control) {
  (void)control;
  {
    // No layout while the state applies; a preset never moves, resizes, collapses or
    // expands the control.
    MScopedControlFlag notInitialized(*m_Window, MControlFlag::kWindowInitialized, false);
    // LoadState may change the collapsed state, so it is remembered here and put back once the
    // state has been applied.
    const char collapsed = m_Collapsed.Get();
    {
      MScopedControlFlag subControls(*this, MControlFlag::kSaveSubControlState, true);
      MScopedControlFlag position(*this, MControlFlag::kSaveWindowPosition, false);
      MScopedControlFlag size(*this, MControlFlag::kSaveWindowSize, false);
      LoadState(*item.GetSubItem(MStringT<60>("state")));
    }
    // The position, size and sub-control flags have their old values again here, but
    // kWindowInitialized is still held clear, so this change is covered by the layout suspension
    // as well.
    SetCollapsed(MTypeStorage<char, char>(collapsed));
    Actualise();
  }
  // The scope above must have ended, since this test needs the window's real flag. A window that
  // was never initialised is left to its own first initialisation, and an invisible child control
  // gets no work here.
  if (IsTopLevel()) {
    if (m_Flags.Has(MControlFlag::kWindowInitialized)) FirstInitialize();
  } else if (IsVisible()) {
    Invalidate();
    InitializeAllControls();
  }
  return true;
}
