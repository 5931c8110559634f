/*
 * Routes failure texts: those of unexpected exceptions to an optional process-wide observer, user
 * messages as UTF-8 to the platform alert.
 */
#include "kernel/MException.h"

#include <atomic>

#include "platform/appkit/Alert.h"

namespace {
std::atomic<MFatalExceptionObserver> gFatalExceptionObserver{nullptr};
}

void MFATALEXCEPTION(const MStringT<60>& text) {
  // One load serves both test and call, so another thread clearing the observer in between cannot
  // cause a null call.
  if (MFatalExceptionObserver observer = gFatalExceptionObserver.load(std::memory_order_acquire)) observer(text);
}

MFatalExceptionObserver MSetFatalExceptionObserver(MFatalExceptionObserver observer) {
  return gFatalExceptionObserver.exchange(observer, std::memory_order_acq_rel);
}

void MShowMessageBox(const MStringT<60>& text) {
  // Must outlive the alert call, which gets a bare pointer into it.
  MBuffer utf8 = text.GetUTF8(1);
  PlatformShowAlert("", reinterpret_cast<const char*>(utf8.m_Data), kPlatformAlertOK);
}

void MShowFatalError(const MStringT<60>& text) { MShowMessageBox(text); }

MStringT<60> MSystemExceptionText(const char* functionName) {
  MStringT<60> text("SYSTEM EXCEPTION! ");
  text << functionName;
  return text;
}
