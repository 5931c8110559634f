/*
 * Offers an information text to the hook first, then to a platform alert if the owner cannot carry
 * a dialog, and otherwise to a one-button modal box. The hook is called before the default title
 * is filled in, so it can see an empty caption that the other two routes replace.
 */
#include "gui/dialogs/MShowInfo.h"

#include "gui/dialogs/MMessageDialogWindow.h"
#include "io/MBuffer.h"
#include "platform/appkit/Alert.h"

namespace {
MShowInfoHook g_ShowInfoHook = nullptr;
}  // namespace

MShowInfoHook SetShowInfoHook(MShowInfoHook hook) {
  const MShowInfoHook previous = g_ShowInfoHook;
  g_ShowInfoHook = hook;
  return previous;
}

void MShowInfo(MControl& owner, const MContent& content, const MStringT<60>& caption) {
  if (g_ShowInfoHook) {
    g_ShowInfoHook(owner, content, caption);
    return;
  }
  const MStringT<60> title = caption.IsEmpty() ? MStringT<60>("Information") : caption;
  if (!MDialogsCanShow(owner)) {
    // The pointers passed below are valid only while these two buffers live.
    MBuffer utf8Title = title.GetUTF8(1);
    MBuffer text = content.GetText().GetUTF8(1);
    PlatformShowAlert(reinterpret_cast<const char*>(utf8Title.m_Data), reinterpret_cast<const char*>(text.m_Data),
                      kPlatformAlertOK);
    return;
  }
  MMessageDialogWindow box(owner, title, content, 1, 0);
  box.m_Buttons[0]->SetContent(MContent(MStringT<60>("Close"), MSet<char>{3, 4}));
  box.m_Buttons[0]->m_ModalValue = MModalValue::Ok;
  MRunDialogModally(box);
}
