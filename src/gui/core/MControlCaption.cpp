// The caption bar's side of MControl: caption text, type and content, the standard caption
// buttons' handlers, maximising, and the modal buttons dialogs put at their bottom.
#include "gui/core/MControl.h"
#include "gui/core/MWindows.h"
#include "gui/layout/MLayout.h"
#include "gui/widgets/MButton.h"

namespace {

MWindowSystem* System() { return MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr; }

// The window system when the window has its native window, else null.
MWindowSystem* NativeSystem(const MControl& window) {
  MWindowSystem* system = System();
  return system && window.HasControlFlag(MControlFlag::kSystemWindowCreated) ? system : nullptr;
}

bool ResizableEitherWay(const MControl& window) {
  return window.HasControlFlag(MControlFlag::kResizableX) || window.HasControlFlag(MControlFlag::kResizableY);
}

// A move or resize of the window by the mouse in progress ends.
void EndMoveAndResize(MControl& window) {
  window.m_ResizeMode = MSet<char>();
  window.SetControlFlag(MControlFlag::kResizeInProgress, false);
}

bool SameText(const MStringT<60>& a, const MStringT<60>& b) {
  if (a.GetLength() != b.GetLength()) return false;
  for (int i = 0; i < a.GetLength(); ++i)
    if (a[i].m_Code != b[i].m_Code) return false;
  return true;
}

// Whether content shows something: an image, a text or styled text.
bool HasSomething(const MContent& content) {
  const MContentData* data = content.GetData();
  if (!data) return false;
  return (data->m_ContentFlags & (MContentData::kHasImage | MContentData::kStyled)) != 0 || !data->m_Text.IsEmpty();
}

// A bottom layout with one modal button per entry, moved in front of the other layouts.
MButton* AddBottomButton(MControl& control, MLayout& layout, const char* text, int modalValue, char isDefault,
                         const MContent& replacement) {
  MButton* button = control.CreateModalButton(MContent(text, MSet<char>{3, 4}), modalValue, isDefault);
  if (button->m_PlacingLayout != &layout) {
    if (button->m_PlacingLayout) button->m_PlacingLayout->Delete(*button);
    layout.Add(*button);
  }
  if (HasSomething(replacement)) button->SetContentUnsafe(replacement);
  return button;
}

void MoveLayoutToFront(MControl& control, MLayout& layout) {
  MList<MLayout>& layouts = control.m_Layouts;
  for (int i = 0; i < layouts.GetCount(); ++i) {
    if (layouts[i] != &layout) continue;
    layouts.Delete(i, 1);
    layouts.Insert(0, &layout);
    return;
  }
}

}  // namespace

// ---- Caption ---------------------------------------------------------------------------------

MContent MControl::GetCaptionContent() const {
  if (m_CaptionContent) return *m_CaptionContent;
  return MContent(m_Caption, MContent::kValueOptions);
}

void MControl::SetCaption(const MStringT<60>& caption, MCaptionType::Enum type) {
  delete m_CaptionContent;
  m_CaptionContent = nullptr;
  if (type == m_CaptionType && SameText(caption, m_Caption)) return;
  m_Caption = caption;
  m_CaptionType = type;
  if (IsTopLevel())
    if (MWindowSystem* system = NativeSystem(*this)) system->SetCaption(*this);
  SetCaptionType(type);
}

void MControl::SetCaptionType(MCaptionType::Enum type) {
  m_CaptionType = type;
  if (!m_Window->HasControlFlag(MControlFlag::kWindowInitialized)) return;
  if (IsTopLevel()) {
    FirstInitialize();
  } else if (HasControlFlag(MControlFlag::kVisible)) {
    Invalidate();
    InitializeAllControls();
  }
}

// ---- Maximising --------------------------------------------------------------------------------

char MControl::IsMaximized() {
  MWindowSystem* system = NativeSystem(*m_Window);
  return system && system->IsMaximized(*m_Window) ? 1 : 0;
}

void MControl::Maximize() {
  MWindowSystem* system = NativeSystem(*m_Window);
  if (!system || !ResizableEitherWay(*m_Window)) return;
  system->SetMouseCapture(*m_Window, 0);
  system->Maximize(*m_Window);
  EndMoveAndResize(*m_Window);
}

void MControl::UnMaximize() {
  MWindowSystem* system = NativeSystem(*m_Window);
  if (!system || !ResizableEitherWay(*m_Window)) return;
  system->SetMouseCapture(*m_Window, 0);
  system->UnMaximize(*m_Window);
  EndMoveAndResize(*m_Window);
}

// ---- The standard caption buttons --------------------------------------------------------------

void MControl::OnCollapseHandler(MOnNotifyParams&) { SetCollapsed(MTypeStorage<char, char>(IsCollapsed() ? 0 : 1)); }

void MControl::OnMinimizeHandler(MOnNotifyParams&) {
  MControl& root = *m_Window;
  MWindowSystem* system = NativeSystem(root);
  if (!system) return;
  // A window in a host's view, or one whose modal chain leads to such a window, stays.
  if (!root.IsMinimizable()) return;
  for (MControl* window = &root; window; window = window->m_OwnerWindow) {
    if (MWindowSystem* own = NativeSystem(*window)) {
      own->SetMouseCapture(*window, 0);
      own->Minimize(*window);
    }
    if (!window->HasControlFlag(MControlFlag::kRunningModally)) break;
  }
  EndMoveAndResize(root);
}

void MControl::OnMaximizeHandler(MOnNotifyParams&) {
  MControl& root = *m_Window;
  MWindowSystem* system = NativeSystem(root);
  if (!system || !ResizableEitherWay(root)) return;
  system->SetMouseCapture(root, 0);
  if (system->IsMaximized(root)) system->UnMaximize(root);
  else system->Maximize(root);
  EndMoveAndResize(root);
}

void MControl::OnCloseHandler(MOnNotifyParams&) {
  MControl& root = *m_Window;
  if (root.CanClose()) root.Close();
}

void MControl::OnControlCaptionRHandler(MOnNotifyParams&) {
  if (!IsTopLevel() && !m_Window->IsTopLevel()) return;
  if (!NativeSystem(*m_Window)) return;
  const uint8_t held = GetButtons();
  const uint8_t chord = MSystemEventParams::kCommandKey | MSystemEventParams::kShiftKey;
  if ((held & chord) != chord) return;
  if (held & MSystemEventParams::kOptionKey)
    GenerateControlStructure();
  else
    GenerateScreenshot();
}

// ---- Modal buttons -----------------------------------------------------------------------------

MButton* MControl::CreateModalButton(const MContent& content, int modalValue, char isDefault) {
  auto* button = new MButton(*this, MStringT<60>(), content);
  button->m_MinimalClientSize.y = 24;
  button->m_ModalValue = static_cast<MModalValue::Enum>(modalValue);
  if (isDefault) button->SetDefault();
  GetLastLayoutOrGrid().Add(*button);
  return button;
}

MButton* MControl::CreateOkCancelButtons(int defaultButton, MButton** ok, const MContent& okContent,
                                         const MContent& cancelContent) {
  auto* layout = new MLayoutBottom(*this);
  MButton* okButton = AddBottomButton(*this, *layout, "Ok", MModalValue::Ok, defaultButton == 0 ? 1 : 0, okContent);
  if (ok) *ok = okButton;
  MButton* cancel =
      AddBottomButton(*this, *layout, "Cancel", MModalValue::Cancel, defaultButton == 1 ? 1 : 0, cancelContent);
  MoveLayoutToFront(*this, *layout);
  return cancel;
}

MButton* MControl::CreateCloseButton(const MContent& content) {
  auto* layout = new MLayoutBottom(*this);
  MButton* close = AddBottomButton(*this, *layout, "Close", MModalValue::Ok, 1, content);
  MoveLayoutToFront(*this, *layout);
  return close;
}
