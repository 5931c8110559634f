/*
 * Builds the message box and holds the helpers that modal dialogs share. The constructor makes the
 * window first, measures the message against it, then adds the message control and the button row;
 * the box is not shown until a caller runs it, for instance with MRunDialogModally.
 * MDialogsCanShow relies on MDialogRoot, which also supplies the box's parent.
 */
#include "gui/dialogs/MMessageDialogWindow.h"

#include <algorithm>

#include "graphics/MDrawerUsingStyle.h"
#include "gui/core/MRenderer.h"
#include "gui/core/MWaitCursor.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/layout/MLayout.h"
#include "styles/MStyle.h"

namespace {

// Single line, centred vertically: the captions of buttons.
const MSet<char> kCaptionFlags{3, 4};

// The natural size of content as window measures it: with its renderer's drawer when it
// has one, else with a drawer over its style that only measures.
void MeasureContent(MControl& window, MContent& content, int& width, int& height) {
  width = height = 0;
  if (window.m_Renderer) {
    // A drawer obtained here must go back to the renderer before returning; when there is none,
    // the measuring drawer below takes over.
    if (MDrawer* drawer = window.m_Renderer->GetControlDrawer(window)) {
      content.GetSize(*drawer, width, height);
      window.m_Renderer->ReleaseControlDrawer(window, *drawer);
      return;
    }
  }
  MDrawerUsingStyle<MDrawer> drawer;
  drawer.m_Control = &window;
  drawer.m_Style = window.GetStyleForWindow();
  content.GetSize(drawer, width, height);
}

}  // namespace

MControl& MDialogRoot(MControl& parent) {
  MControl* top = &parent;
  while (top->GetParent()) top = top->GetParent();
  // Without a module, or when the top already is the module's root, the top of the tree is the
  // answer.
  if (top->HasControlFlag(MControlFlag::kModuleRoot) || !top->m_Module) return *top;
  return top->m_Module->GetRootControl();
}

bool MDialogsCanShow(MControl& parent) {
  if (!MWindows::Instance || !MWindows::Instance->GetWindowSystem()) return false;
  return MDialogRoot(parent).HasControlFlag(MControlFlag::kModuleRoot);
}

int MRunDialogModally(MControl& window) {
  // Has to outlive DoModal: its destructor runs after the modal loop has returned.
  MNormalCursor cursor(window);
  return window.DoModal();
}

MMessageDialogWindow::MMessageDialogWindow(MControl& parent, const MStringT<60>& caption, MContent message,
                                           int buttonCount, int defaultButton)
    : MWindow(&MDialogRoot(parent), MStringT<60>()) {
  // Comes before the measuring, which asks this window for its renderer and style. The 1 by 1 size
  // is only a start.
  MakeWindow(&parent, caption, 1, MVector2DT<int>(), MVector2DT<int>(1, 1), 0);
  // Keeps the loop below inside m_Buttons: 0 becomes 1 and 12 becomes 8.
  m_ButtonCount = std::clamp(buttonCount, 1, kMaxButtons);

  int width = 0, height = 0;
  MeasureContent(*this, message, width, height);
  MStyle* style = GetStyleForWindow();
  const int widest = style ? style->ConvertStandardX(800) : 800;
  // With no style the limit is 800: a message 300 wide gives 300, one 1200 wide gives 800.
  m_Size.x = std::min(width, widest);

  m_Flags.Set(MControlFlag::kResizableX, false);
  m_Flags.Set(MControlFlag::kResizableY, false);
  m_Flags.Set(MControlFlag::kFitFixedDimensions, false);
  m_Flags.Set(MControlFlag::kCancelWhenOutside, false);
  m_Flags.Set(MControlFlag::kAutoSaveState, false);

  MContentData& data = message.GetWritable();
  data.m_Alignment = 0;
  // A caption-style message would stay on one line however long it is.
  if (data.m_TextFlags.GetBits() == 0x18) data.m_TextFlags = MSet<char>{3};

  m_Message = new MStatic(*this, MStringT<60>("Info"), message, 1);
  m_Message->SetControlFlag(MControlFlag::kUpperCase, false);
  m_Message->SetControlFlag(MControlFlag::kPlasticAdaptsSize, true);
  m_Message->m_LayoutRatio = MVector2DT<int32_t>(100, 100);
  m_Message->m_LayoutBorder = MVector2DT<int32_t>(10, 10);
  m_Message->m_MinimalClientSize.x = 150;
  SetClientLayout(m_Message);

  auto* buttons = new MLayoutBottom(*this);
  for (int i = 0; i < m_ButtonCount; ++i) {
    MStringT<60> number;
    number.InitializeInt(i, 10, 1, ' ');
    MStringT<60> id("Button");
    id << number;
    auto* button = new MButton(*this, id, MContent(MStringT<60>(), kCaptionFlags));
    button->m_ModalValue = MModalValue::Ok;
    button->m_MinimalClientSize.y = 24;
    buttons->Add(*button);
    m_Buttons[i] = button;
  }
  // An index outside the row, such as -1, leaves the box without a default button and sets no
  // focus.
  if (defaultButton >= 0 && defaultButton < m_ButtonCount) {
    m_Buttons[defaultButton]->SetDefault();
    m_Buttons[defaultButton]->SetFocus();
  }
  m_CaptionButtonsShown = 0;
}
