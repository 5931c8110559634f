#pragma once
// MException: the one exception type of the framework, thrown by value and caught by
// reference. Its message is the complete text a user may see; the caption is empty at
// every throw site (handlers that keep a failure for later may set it).
//
// The entry guard: every function through which control enters the system from outside
// (host entry points, timers, thread bodies, module set-up) runs its body under
// MEntryGuard: an MException abandons the operation (quietly or shown, as that function
// decides); any other exception becomes "SYSTEM EXCEPTION! <function name>" for
// MFATALEXCEPTION and is not rethrown. The function then returns its neutral result.
// Functions below the entry points do not catch.
#include <utility>

#include "kernel/MString.h"

class MStringFormatter;

// Failure classes carried in m_Code. No handler branches on them.
enum MExceptionCode : int {
  kMExceptionGeneral = 0,          // the default
  kMExceptionNotImplemented = 1,   // the operation is not available on this object
  kMExceptionInvalidArgument = 2,  // an argument is out of its domain
  kMExceptionStreamFailure = 256,  // reading, writing, seeking or decoding failed
  kMExceptionCannotOpen = 257,     // a file or stream could not be opened or created
  kMExceptionNoTarget = 258,       // the stream has no file or target behind it
};

class MException {
 public:
  MStringT<60> m_Caption;
  MStringT<60> m_Message;
  int m_Code;

  // Stores copies of both texts (copy-on-write: no characters are copied).
  MException(const MStringT<60>& caption, const MStringT<60>& message, int code = 0)
      : m_Caption(caption), m_Message(message), m_Code(code) {}
  // The message is the formatter's finished text (defined in MStringFormatter.cpp).
  MException(const MStringT<60>& caption, const MStringFormatter& formatter, int code);
  virtual ~MException() = default;
};

// [any-thread] The hook for unexpected exceptions: the text is discarded, nothing is
// logged or shown. Keeps no shared state, so any thread may call it at any time.
void MFATALEXCEPTION(const MStringT<60>& text);

// Test seam: an observer that MFATALEXCEPTION calls with each text; nullptr removes it.
// Returns the previous observer.
using MFatalExceptionObserver = void (*)(const MStringT<60>& text);
MFatalExceptionObserver MSetFatalExceptionObserver(MFatalExceptionObserver observer);

// [any-thread] Shows the text at once in a modal alert and returns when it is closed;
// for failures that must be seen although no editor may be open.
void MShowFatalError(const MStringT<60>& text);

// [any-thread] Shows the text as the message of a modal alert (the platform alert hook;
// without a display the text goes to stderr and the call returns).
void MShowMessageBox(const MStringT<60>& text);

// "SYSTEM EXCEPTION! " followed by the guarded function's name.
MStringT<60> MSystemExceptionText(const char* functionName);

// Runs body under the entry guard. onException receives a caught MException (to show
// it, or do nothing for a quiet guard). Returns true when the body completed.
template <class Body, class OnException>
bool MEntryGuard(const char* functionName, Body&& body, OnException&& onException) {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (MException& exception) {
    onException(exception);
  } catch (...) {
    MFATALEXCEPTION(MSystemExceptionText(functionName));
  }
  return false;
}

// The quiet guard: an MException abandons the operation without a word.
template <class Body>
bool MEntryGuard(const char* functionName, Body&& body) {
  return MEntryGuard(functionName, std::forward<Body>(body), [](MException&) {});
}

// The guard for a function with a result: the body's result, or neutral after a failure.
template <class Result, class Body>
Result MGuardedCall(const char* functionName, Result neutral, Body&& body) {
  Result result = neutral;
  if (!MEntryGuard(functionName, [&] { result = std::forward<Body>(body)(); })) return neutral;
  return result;
}
