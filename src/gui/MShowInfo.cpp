/*
 * Sends an information box to the installed hook, or else to a platform alert as UTF-8 text.
 */
#include "gui/MShowInfo.h"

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
  // The alert gets raw pointers into these buffers, so both must live until it returns. An empty
  // caption is passed on unchanged.
  MBuffer title = caption.GetUTF8(1);
  MBuffer text = content.GetText().GetUTF8(1);
  PlatformShowAlert(reinterpret_cast<const char*>(title.m_Data), reinterpret_cast<const char*>(text.m_Data),
                    kPlatformAlertOK);
}
