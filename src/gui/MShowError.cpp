/*
 * Converts title and text to UTF-8 and raises a platform alert with an OK button; the parent
 * control is not used.
 */
#include "gui/MShowError.h"

#include "io/MBuffer.h"
#include "platform/appkit/Alert.h"

void MShowError(MControl&, const MContent& content, const MStringT<60>& title) {
  MBuffer caption = (title.IsEmpty() ? MStringT<60>("Error") : title).GetUTF8(1);
  MBuffer text = content.GetText().GetUTF8(1);
  PlatformShowAlert(reinterpret_cast<const char*>(caption.m_Data), reinterpret_cast<const char*>(text.m_Data),
                    kPlatformAlertOK);
}
