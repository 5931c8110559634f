#pragma once
// The general clipboard on an X display: the CLIPBOARD selection, owned by a hidden window
// of a connection of its own. Every other pasteboard name stays in memory, as in the base
// server.
//
// Writing (Clear, then PutItemFlavor) takes the selection and keeps the flavors here; other
// clients asking for them are answered from the run loop: TARGETS lists UTF8_STRING and
// "text/plain;charset=utf-8" when the item holds the UTF-16 text flavor (which they carry
// as UTF-8), TIMESTAMP, and one private target per other flavor, named by its type.
//
// Reading while another client owns the selection asks that owner: its TARGETS become the
// one item's flavors (UTF8_STRING, "text/plain;charset=utf-8" or STRING as the UTF-16 text
// flavor, targets named like type identifiers as those types), the data of a flavor is
// converted when it is read. Each answer is waited for on the run loop (timers and other
// descriptors keep running) for at most the reply timeout, one second; a selection without
// an owner is an empty clipboard, an owner that does not answer fails the read. Transfers
// in steps (INCR) are read; data too large for one request is refused to other clients.
//
// Built only with the X libraries (GLARVEX_X11).
//
// Threads: [main-thread]; the connection is used by the thread of the run loop.
#include <string>
#include <utility>
#include <vector>

#include "platform/pasteboard/Pasteboard.h"

struct _XDisplay;
union _XEvent;

namespace runloop {
class RunLoop;
}

namespace pasteboard {

class X11Server : public Server {
 public:
  // The client that owns the pasteboard while another X client holds the selection.
  static constexpr int kOtherClient = 2;

  // Opens a connection to the display (null or empty: $DISPLAY) and the hidden window,
  // and watches the connection on loop (null: none; reads then wait on the descriptor).
  // IsOpen tells whether that worked.
  X11Server(const char* displayName, runloop::RunLoop* loop);
  ~X11Server() override;
  // Opened, and the connection not lost since (a lost one answers from memory only).
  bool IsOpen() const;
  int GetFd() const;
  // The hidden window that owns the selection for this process.
  unsigned long GetWindow() const { return m_Window; }
  // Watches the connection on loop instead (null: on none).
  void SetLoop(runloop::RunLoop* loop);
  // Handles the events the connection holds (requests for our selection, its loss); how
  // many.
  int ProcessPendingEvents();
  // How long a read waits for the owner (ms).
  void SetReplyTimeout(int ms) { m_TimeoutMs = ms; }
  // Whether this process owns the selection now.
  bool OwnsSelection();

  Status Clear(PasteboardRef board) override;
  uint32_t Synchronize(PasteboardRef board) override;
  Status GetItemCount(PasteboardRef board, size_t* count) override;
  Status GetItemIdentifier(PasteboardRef board, size_t index, ItemID* item) override;
  Status CopyItemFlavors(PasteboardRef board, ItemID item, std::vector<std::string>* flavors) override;
  Status CopyItemFlavorData(PasteboardRef board, ItemID item, const std::string& flavor, Bytes* data) override;

 private:
  static void OnReadable(void* self, int fd, short events);
  static bool IsClipboard(PasteboardRef board);
  void Handle(_XEvent& event);
  void AnswerRequest(_XEvent& event);
  // This process's own flavors, in the order they were put.
  std::vector<std::pair<std::string, Bytes>> OwnFlavors();
  // The selection went to another client (or to none).
  void Lost();
  // Notes the selection's owner now; false when another client owns it and told us what it
  // offers (the remote flavors are set), or when there is no owner (remote flavors empty).
  // kFailed: an owner that does not answer.
  Status LoadRemote();
  // Converts the selection to target into data; false on a refusal or when the time ran
  // out.
  bool Convert(unsigned long target, Bytes& data, unsigned long& type, int& format);
  bool ReadProperty(Bytes& data, unsigned long& type, int& format);
  // Runs the loop (or waits on the connection) until done or the timeout passed.
  template <typename Done>
  bool WaitFor(Done done);
  unsigned long InternAtom(const char* name);
  unsigned long ServerTime();

  _XDisplay* m_Display = nullptr;
  unsigned long m_Window = 0;
  runloop::RunLoop* m_Loop = nullptr;
  int m_TimeoutMs = 1000;
  bool m_Owned = false;
  unsigned long m_OwnTime = 0;
  bool m_Waiting = false;
  // The last SelectionNotify for our window, and property changes seen on it.
  bool m_Notified = false;
  unsigned long m_NotifyProperty = 0;
  int m_NewValues = 0;
  // The owner last seen and what it offers: flavor and target.
  unsigned long m_RemoteOwner = 0;
  bool m_RemoteKnown = false;
  std::vector<std::pair<std::string, unsigned long>> m_Remote;
  // Atoms.
  unsigned long m_Clipboard = 0, m_Targets = 0, m_Utf8 = 0, m_TextPlainUtf8 = 0, m_String = 0, m_Incr = 0,
                m_Timestamp = 0, m_Property = 0, m_TimeProperty = 0;
};

// UTF-16 units (machine order) to UTF-8 and back; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const char16_t* units, size_t count);
std::u16string Utf8ToUtf16(const char* bytes, size_t count);

}  // namespace pasteboard
