/*
 * Runs a one-button error box, or raises a platform alert when MDialogsCanShow refuses the parent.
 * The default title is settled first, so both routes show the same caption.
 */
#include "gui/dialogs/MShowError.h"

#include "gui/dialogs/MMessageDialogWindow.h"
#include "io/MBuffer.h"
#include "platform/appkit/Alert.h"

namespace {
// The standard icon "close".
constexpr int kCloseIcon = 26;
}  // namespace

void MShowError(MControl& parent, const MContent& content, const MStringT<60>& title) {
  const MStringT<60> caption = title.IsEmpty() ? MStringT<60>("Error") : title;
  if (!MDialogsCanShow(parent)) {
    // Named buffers keep the UTF-8 bytes alive until PlatformShowAlert returns.
    MBuffer utf8Caption = caption.GetUTF8(1);
    MBuffer text = content.GetText().GetUTF8(1);
    PlatformShowAlert(reinterpret_cast<const char*>(utf8Caption.m_Data), reinterpret_cast<const char*>(text.m_Data),
                      kPlatformAlertOK);
    return;
  }
  MMessageDialogWindow box(parent, caption, content, 1, 0);
  box.m_Buttons[0]->SetContent(MContent(MStringT<60>("Close"), MSet<char>{3}, kCloseIcon));
  box.m_Buttons[0]->m_ModalValue = MModalValue::Ok;
  MRunDialogModally(box);
}
