/*
 * Bridges the in-memory pasteboard of the base Server to the X CLIPBOARD selection. Other clients'
 * requests arrive as events: ProcessPendingEvents drains them into Handle, which answers from the
 * base server's memory or notes a loss. A read of another owner's contents goes the other way:
 * GetItemCount runs LoadRemote, which fills m_Remote, and the identifier, flavor and data calls
 * after it rely on that list. Convert sends one request and WaitFor keeps handling events until
 * Handle sets m_Notified or counts in m_NewValues. All conversions share one window property and
 * these flags, so only one can run at a time.
 */
#include "platform/pasteboard/X11Pasteboard.h"

#if GLARVEX_X11

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#include "platform/runloop/RunLoop.h"
#include "platform/x11/Connection.h"

// Last: Xlib's macros (None, Status, Bool) would clash above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status

namespace pasteboard {

namespace {

// Text has a path of its own: it is held as UTF-16 under this flavor but exchanged with other
// clients in byte encodings, so the loops over the other flavors skip it.
constexpr const char* kTextFlavor = "public.utf16-plain-text";

std::string Lower(std::string text) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char above 0x7F can be.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A target another client offers that names a type identifier ("public.png",
// "com.example.preset"): dotted, no spaces, no MIME slash.
bool IsTypeName(const std::string& name) {
  // "public.png" passes; "TARGETS" (no dot), "image/png" (slash) and ".png" (leading dot) do not,
  // which keeps protocol targets and MIME types out of the flavor list.
  return !name.empty() && name.find('.') != std::string::npos && name.find('/') == std::string::npos &&
         name.find(' ') == std::string::npos && name.front() != '.';
}

// Picks the length by the size of c: U+20AC is below 0x10000, so it becomes E2 82 AC. Does not
// check for surrogates or values above 0x10FFFF; callers replace those first.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Above 0xFFFF, c is split into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits
// 0x3D give D83D and whose lower ten bits 0x200 give DE00.
void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// The flavor's bytes of UTF-16 text (machine order, one NUL unit at the end) from text.
Bytes TextBytes(const std::u16string& text) {
  // Zero-filled with one unit to spare, so the terminator is there without being written: "Hi"
  // gives 6 bytes, empty text 2.
  Bytes bytes((text.size() + 1) * 2, 0);
  if (!text.empty()) std::memcpy(bytes.data(), text.data(), text.size() * 2);
  return bytes;
}

// The UTF-8 form of the UTF-16 text flavor's bytes, up to its first NUL unit.
std::string TextUtf8(const Bytes& bytes) {
  // Copied into real units rather than cast, since a byte buffer promises no char16_t alignment.
  // An odd last byte is dropped by the division.
  std::u16string units(bytes.size() / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * 2);
  const size_t end = units.find(u'\0');
  if (end != std::u16string::npos) units.resize(end);
  return Utf16ToUtf8(units.data(), units.size());
}

// One flavor's name compared without letter case.
bool SameType(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

}  // namespace

std::string Utf16ToUtf8(const char16_t* units, size_t count) {
  // The reserve is only a first guess: one unit can need three bytes, and the string then grows.
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    char32_t c = units[i];
    // A high surrogate counts as a pair only if a low one follows within count. D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and the extra step of i consumes the second unit.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Decodes strictly: a malformed sequence yields U+FFFD and moves on by a single byte, so valid
// text after it is not swallowed. E2 82 41 gives U+FFFD for E2, U+FFFD for the stray 82, then "A".
std::u16string Utf8ToUtf16(const char* bytes, size_t count) {
  std::u16string out;
  out.reserve(count);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0;
  while (i < count) {
    const unsigned char b = p[i];
    int extra = 0;
    char32_t c = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      c = b & 0x07;
    } else {
      // A continuation byte without a lead, or a byte from F8 up, which starts no sequence.
      AppendUtf16(out, 0xFFFD);
      ++i;
      continue;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end of the
    // input is not read past count.
    bool good = i + static_cast<size_t>(extra) < count;
    for (int k = 1; good && k <= extra; ++k) {
      if ((p[i + static_cast<size_t>(k)] & 0xC0) != 0x80) good = false;
      else c = (c << 6) | (p[i + static_cast<size_t>(k)] & 0x3F);
    }
    // The smallest value each length may encode, indexed by the number of continuation bytes. C0
    // 80 decodes to 0, below 0x80, and is rejected as an overlong form.
    const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (!good || c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      AppendUtf16(out, 0xFFFD);
      ++i;
      continue;
    }
    AppendUtf16(out, c);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// ---- Connection -------------------------------------------------------------------------------

X11Server::X11Server(const char* displayName, runloop::RunLoop* loop) {
  // If this fails, m_Display stays null, IsOpen is false and the overrides fall back to the base
  // server's memory.
  m_Display = XOpenDisplay(displayName && *displayName ? displayName : nullptr);
  if (!m_Display) return;
  // A requestor that goes away before it is answered must not end the process.
  x11::Connection::AdoptDisplay(m_Display);
  const ::Window root = DefaultRootWindow(m_Display);
  m_Window = XCreateSimpleWindow(m_Display, root, -10, -10, 1, 1, 0, 0, 0);
  // ServerTime and the stepwise transfer in Convert both wait for PropertyNotify, which the server
  // sends only to clients that selected this mask. Selection events need no mask.
  XSelectInput(m_Display, m_Window, PropertyChangeMask);
  m_Clipboard = InternAtom("CLIPBOARD");
  m_Targets = InternAtom("TARGETS");
  m_Utf8 = InternAtom("UTF8_STRING");
  m_TextPlainUtf8 = InternAtom("text/plain;charset=utf-8");
  m_String = XA_STRING;
  m_Incr = InternAtom("INCR");
  m_Timestamp = InternAtom("TIMESTAMP");
  // Property on our own window where owners put their answers. The time property is a separate
  // one, so that ServerTime's writes are not counted in m_NewValues.
  m_Property = InternAtom("GLARVEX_SELECTION");
  m_TimeProperty = InternAtom("GLARVEX_TIME");
  XFlush(m_Display);
  SetLoop(loop);
}

X11Server::~X11Server() {
  // First, while the display is still open: the loop holds this object and the descriptor, and
  // removing the descriptor needs m_Display.
  SetLoop(nullptr);
  if (!m_Display) return;
  // A lost connection is only freed.
  if (IsOpen()) {
    XDestroyWindow(m_Display, m_Window);
    XSync(m_Display, False);
  }
  XCloseDisplay(m_Display);
  x11::Connection::ForgetDisplay(m_Display);
}

bool X11Server::IsOpen() const { return m_Display != nullptr && !x11::Connection::IsLost(m_Display); }

int X11Server::GetFd() const { return m_Display ? ConnectionNumber(m_Display) : -1; }

unsigned long X11Server::InternAtom(const char* name) { return XInternAtom(m_Display, name, False); }

void X11Server::SetLoop(runloop::RunLoop* loop) {
  // The old loop may have ended before this object, so it is asked only if it still runs. Calling
  // this again with another loop moves the watch over.
  if (m_Loop && !runloop::RunLoop::HasEnded(m_Loop)) m_Loop->RemoveFd(GetFd());
  m_Loop = nullptr;
  if (!loop || !m_Display) return;
  m_Loop = loop;
  m_Loop->AddFd(GetFd(), POLLIN, &X11Server::OnReadable, this);
}

void X11Server::OnReadable(void* self, int fd, short events) {
  (void)fd, (void)events;
  static_cast<X11Server*>(self)->ProcessPendingEvents();
}

// The count includes events that Handle ignores. Runs from the loop's callback and also directly
// from Clear, OwnsSelection, WaitFor and Convert.
int X11Server::ProcessPendingEvents() {
  int handled = 0;
  // A lost connection has nothing more to read (and XNextEvent would wait on nothing).
  while (IsOpen() && XPending(m_Display) > 0) {
    XEvent event;
    XNextEvent(m_Display, &event);
    Handle(event);
    ++handled;
  }
  return handled;
}

void X11Server::Handle(XEvent& event) {
  switch (event.type) {
    case SelectionRequest: AnswerRequest(event); return;
    // The window and selection are compared so that an event about another selection does not drop
    // the clipboard.
    case SelectionClear:
      if (event.xselectionclear.selection == m_Clipboard && event.xselectionclear.window == m_Window) Lost();
      return;
    case SelectionNotify:
      if (event.xselection.requestor == m_Window && event.xselection.selection == m_Clipboard) {
        m_Notified = true;
        // None here means the owner refused the conversion; Convert tests for it.
        m_NotifyProperty = event.xselection.property;
      }
      return;
    case PropertyNotify:
      // Only new values count. Our own XDeleteProperty also brings a PropertyNotify, with the
      // deleted state, which must not pass for a piece of data.
      if (event.xproperty.window == m_Window && event.xproperty.atom == m_Property &&
          event.xproperty.state == PropertyNewValue)
        ++m_NewValues;
      return;
    default: return;
  }
}

void X11Server::Lost() {
  // The loss can be noticed twice, by SelectionClear and by OwnsSelection; this lets only the
  // first one empty the pasteboard.
  if (!m_Owned) return;
  m_Owned = false;
  // What this process put is gone: the pasteboard belongs to another client now.
  PutFromClient(kClipboardName, kOtherClient, {});
}

bool X11Server::OwnsSelection() {
  if (!IsOpen()) return false;
  ProcessPendingEvents();
  // Asks the server as well, since the SelectionClear of a loss may not have arrived yet.
  if (m_Owned && XGetSelectionOwner(m_Display, m_Clipboard) != m_Window) Lost();
  return m_Owned;
}

// Returns a real server timestamp to take the selection with, which later lets AnswerRequest
// compare request times against m_OwnTime. CurrentTime is returned only when the connection is not
// open.
unsigned long X11Server::ServerTime() {
  if (!IsOpen()) return CurrentTime;
  // A zero-length append changes nothing but brings a PropertyNotify with the server's time.
  unsigned char nothing = 0;
  XChangeProperty(m_Display, m_Window, m_TimeProperty, XA_INTEGER, 8, PropModeAppend, &nothing, 0);
  XEvent event;
  const ::Window window = m_Window;
  const unsigned long atom = m_TimeProperty;
  struct Match {
    ::Window window;
    unsigned long atom;
  } match{window, atom};
  // Blocks until the matching event comes. Other events stay queued in their order for
  // ProcessPendingEvents, so no request is lost here.
  XIfEvent(
      m_Display, &event,
      [](Display*, XEvent* e, XPointer arg) -> int {
        const auto* m = reinterpret_cast<const Match*>(arg);
        return e->type == PropertyNotify && e->xproperty.window == m->window && e->xproperty.atom == m->atom;
      },
      reinterpret_cast<XPointer>(&match));
  return event.xproperty.time;
}

// ---- Answering other clients ------------------------------------------------------------------

std::vector<std::pair<std::string, Bytes>> X11Server::OwnFlavors() {
  // The qualified Server:: calls read the memory directly. The GetItemCount override would process
  // events again from inside the event handler that called this. Only the first item is offered to
  // other clients, and a flavor whose data cannot be read is left out.
  std::vector<std::pair<std::string, Bytes>> flavors;
  PasteboardRef reference = nullptr;
  if (Server::Create(kClipboardName, kThisProcess, &reference) != kNoErr) return flavors;
  size_t count = 0;
  ItemID item = 0;
  std::vector<std::string> types;
  if (Server::GetItemCount(reference, &count) == kNoErr && count > 0 &&
      Server::GetItemIdentifier(reference, 1, &item) == kNoErr &&
      Server::CopyItemFlavors(reference, item, &types) == kNoErr) {
    for (const std::string& type : types) {
      Bytes data;
      if (Server::CopyItemFlavorData(reference, item, type, &data) == kNoErr) flavors.emplace_back(type, std::move(data));
    }
  }
  Server::Release(reference);
  return flavors;
}

void X11Server::AnswerRequest(XEvent& event) {
  const XSelectionRequestEvent& request = event.xselectionrequest;
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = m_Display;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  // None tells the requestor it was refused. Each branch sets the property only once it has
  // written the data, so an unknown target, oversized data or a stale request ends as a refusal.
  reply.xselection.property = None;
  // Clients of old times name no property: the target serves as one.
  const unsigned long property = request.property != None ? request.property : request.target;
  // A request with a time before m_OwnTime is about an earlier ownership and is refused;
  // CurrentTime means now and is accepted.
  const bool ours = request.selection == m_Clipboard && request.owner == m_Window && m_Owned &&
                    (request.time == CurrentTime || request.time >= m_OwnTime);
  if (ours) {
    const std::vector<std::pair<std::string, Bytes>> flavors = OwnFlavors();
    const auto text = std::find_if(flavors.begin(), flavors.end(),
                                   [](const auto& f) { return SameType(f.first, kTextFlavor); });
    // The largest property one request carries, with room for the request's own fields.
    const long limit = std::max(XExtendedMaxRequestSize(m_Display), XMaxRequestSize(m_Display)) * 4 - 64;
    if (request.target == m_Targets) {
      std::vector<unsigned long> targets{m_Targets, m_Timestamp};
      if (text != flavors.end()) {
        targets.push_back(m_Utf8);
        targets.push_back(m_TextPlainUtf8);
      }
      for (const auto& [type, data] : flavors)
        if (!SameType(type, kTextFlavor)) targets.push_back(InternAtom(type.c_str()));
      // Format 32 properties are handed to Xlib as longs.
      std::vector<long> values(targets.begin(), targets.end());
      XChangeProperty(m_Display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
      reply.xselection.property = property;
    } else if (request.target == m_Timestamp) {
      const long time = static_cast<long>(m_OwnTime);
      XChangeProperty(m_Display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&time), 1);
      reply.xselection.property = property;
    } else if (request.target == m_Utf8 || request.target == m_TextPlainUtf8) {
      if (text != flavors.end()) {
        // Converted at each request from the stored UTF-16, without the terminating NUL.
        const std::string utf8 = TextUtf8(text->second);
        if (static_cast<long>(utf8.size()) <= limit) {
          XChangeProperty(m_Display, request.requestor, property, request.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
          reply.xselection.property = property;
        }
      }
    } else if (char* name = XGetAtomName(m_Display, request.target)) {
      const std::string type = name;
      XFree(name);
      for (const auto& [flavor, data] : flavors) {
        // The text flavor is not handed out raw under its own name, in step with TARGETS, which
        // leaves it out.
        if (SameType(flavor, kTextFlavor) || !SameType(flavor, type)) continue;
        if (static_cast<long>(data.size()) > limit) break;
        XChangeProperty(m_Display, request.requestor, property, request.target, 8, PropModeReplace, data.data(),
                        static_cast<int>(data.size()));
        reply.xselection.property = property;
        break;
      }
    }
  }
  // Sent in every case, refusals included, since the requestor waits for this event.
  XSendEvent(m_Display, request.requestor, False, NoEventMask, &reply);
  XFlush(m_Display);
}

// ---- Asking the owner -------------------------------------------------------------------------

template <typename Done>
bool X11Server::WaitFor(Done done) {
  // The deadline is fixed once, on a clock that does not jump, so unrelated events that wake the
  // loop do not extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_TimeoutMs);
  XFlush(m_Display);
  for (;;) {
    // Before any sleep: events that Xlib has already read into its queue no longer make the
    // descriptor readable, and waiting on it first could sleep through the answer.
    ProcessPendingEvents();
    if (done()) return true;
    // No answer comes over a lost connection.
    if (!IsOpen()) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    if (m_Loop) {
      // This can run other handlers of the program, which may call back into the pasteboard;
      // m_Waiting in Convert guards against that.
      m_Loop->RunOnce(static_cast<int>(left));
    } else {
      pollfd ready{GetFd(), POLLIN, 0};
      poll(&ready, 1, static_cast<int>(left));
    }
  }
}

// Reads the whole property in chunks, then deletes it. False means it does not exist or could not
// be read; an existing property of no length gives true with empty data, which Convert takes as
// the end of a stepwise transfer.
bool X11Server::ReadProperty(Bytes& data, unsigned long& type, int& format) {
  data.clear();
  long offset = 0;
  for (;;) {
    ::Atom actual = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* values = nullptr;
    // Offset and length count 4-byte units, so a chunk is up to 4 MiB. Of 5000000 bytes the first
    // call returns 4194304, the offset becomes 1048576, and the second call returns the other
    // 805696.
    if (XGetWindowProperty(m_Display, m_Window, m_Property, offset, 1 << 20, False, AnyPropertyType, &actual,
                           &actualFormat, &count, &after, &values) != Success) {
      if (values) XFree(values);
      return false;
    }
    type = actual;
    format = actualFormat;
    // Xlib hands format 32 items as longs.
    const size_t unit = actualFormat == 32 ? sizeof(long) : static_cast<size_t>(actualFormat / 8);
    if (values && count > 0 && unit > 0) data.insert(data.end(), values, values + count * unit);
    if (values) XFree(values);
    if (actual == None) return false;
    // Size as the server counts it, not as Xlib stores it: three format 32 items are 12 bytes here
    // and move the offset by 3, though they fill 24 bytes of data where long has 8.
    const long read = static_cast<long>(count * static_cast<unsigned long>(actualFormat / 8));
    offset += read / 4;
    if (after == 0 || read == 0) break;
  }
  // Only after the last chunk: in a stepwise transfer the deletion tells the owner to write the
  // next piece.
  XDeleteProperty(m_Display, m_Window, m_Property);
  XFlush(m_Display);
  return true;
}

bool X11Server::Convert(unsigned long target, Bytes& data, unsigned long& type, int& format) {
  // A read started from a handler that WaitFor runs would use the same property and flags as the
  // one under way, so it fails at once.
  if (m_Waiting) return false;
  m_Waiting = true;
  // Clears m_Waiting on each of the returns below.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{m_Waiting};
  // Removes what an earlier, timed-out conversion may have left, and handles its late events
  // before the flags are reset, so they do not pass for this answer.
  XDeleteProperty(m_Display, m_Window, m_Property);
  ProcessPendingEvents();
  m_Notified = false;
  m_NewValues = 0;
  XConvertSelection(m_Display, m_Clipboard, target, m_Property, m_Window, CurrentTime);
  if (!WaitFor([this] { return m_Notified; }) || m_NotifyProperty == None) return false;
  // The owner wrote the property before notifying, which was counted. Without this reset an INCR
  // announcement would itself pass for the first piece.
  m_NewValues = 0;
  if (!ReadProperty(data, type, format)) return false;
  if (type != m_Incr) return true;
  // In steps: each new value of the property is the next piece, an empty one ends it.
  data.clear();
  for (;;) {
    // Each piece gets the full timeout anew, so a long transfer may take longer than one timeout
    // in total.
    if (!WaitFor([this] { return m_NewValues > 0; })) return false;
    m_NewValues = 0;
    Bytes piece;
    if (!ReadProperty(piece, type, format)) return false;
    if (piece.empty()) return true;
    data.insert(data.end(), piece.begin(), piece.end());
  }
}

// Refreshes m_RemoteOwner and m_Remote. If the owner does not answer, m_RemoteKnown stays false
// and the item calls keep refusing.
Status X11Server::LoadRemote() {
  m_RemoteKnown = false;
  m_Remote.clear();
  const ::Window owner = XGetSelectionOwner(m_Display, m_Clipboard);
  if (owner != m_RemoteOwner) {
    m_RemoteOwner = owner;
    // Another client's contents: the pasteboard changed.
    PutFromClient(kClipboardName, kOtherClient, {});
  }
  if (owner == None) {
    m_RemoteKnown = true;
    return kNoErr;
  }
  Bytes data;
  unsigned long type = 0;
  int format = 0;
  // TARGETS must come as a list of atoms, format 32, each stored by Xlib as a long.
  if (!Convert(m_Targets, data, type, format) || format != 32) return kFailed;
  std::vector<unsigned long> targets(data.size() / sizeof(long));
  for (size_t i = 0; i < targets.size(); ++i) {
    long value = 0;
    // Copied out because the byte buffer promises no alignment for long.
    std::memcpy(&value, data.data() + i * sizeof(long), sizeof(long));
    targets[i] = static_cast<unsigned long>(value);
  }
  // The text first, from the best form offered.
  for (unsigned long form : {m_Utf8, m_TextPlainUtf8, m_String})
    if (std::find(targets.begin(), targets.end(), form) != targets.end()) {
      m_Remote.emplace_back(kTextFlavor, form);
      break;
    }
  for (unsigned long target : targets) {
    if (target == None) continue;
    char* name = XGetAtomName(m_Display, target);
    if (!name) continue;
    const std::string type = name;
    XFree(name);
    if (IsTypeName(type) && !SameType(type, kTextFlavor)) m_Remote.emplace_back(type, target);
  }
  m_RemoteKnown = true;
  return kNoErr;
}

// ---- The pasteboard operations ----------------------------------------------------------------

bool X11Server::IsClipboard(PasteboardRef board) { return board && board->m_Name == kClipboardName; }

Status X11Server::Clear(PasteboardRef board) {
  if (!IsClipboard(board) || !IsOpen()) return Server::Clear(board);
  // Handles a waiting SelectionClear of an earlier ownership now; after m_Owned is set it would be
  // taken for the loss of the new one.
  ProcessPendingEvents();
  const unsigned long time = ServerTime();
  XSetSelectionOwner(m_Display, m_Clipboard, m_Window, time);
  // The server ignores a request with an outdated time without an error, so the owner is read
  // back. On failure the stored contents stay untouched.
  if (XGetSelectionOwner(m_Display, m_Clipboard) != m_Window) return kFailed;
  m_Owned = true;
  m_OwnTime = time;
  // Noting our own window makes the next other owner count as a change, even the client that held
  // the selection before.
  m_RemoteOwner = m_Window;
  return Server::Clear(board);
}

uint32_t X11Server::Synchronize(PasteboardRef board) {
  if (IsClipboard(board) && IsOpen() && !OwnsSelection()) {
    const ::Window owner = XGetSelectionOwner(m_Display, m_Clipboard);
    if (owner != m_RemoteOwner) {
      m_RemoteOwner = owner;
      // What the former owner offered no longer counts; GetItemCount has to load the new list
      // before items can be read.
      m_RemoteKnown = false;
      PutFromClient(kClipboardName, kOtherClient, {});
    }
  }
  return Server::Synchronize(board);
}

Status X11Server::GetItemCount(PasteboardRef board, size_t* count) {
  // The only item call that asks the server who owns the selection and loads the list. The three
  // below check m_Owned alone and use what was found here, so it has to come first.
  if (!IsClipboard(board) || !IsOpen() || OwnsSelection()) return Server::GetItemCount(board, count);
  if (!count) return kFailed;
  const Status status = LoadRemote();
  if (status != kNoErr) return status;
  *count = m_RemoteOwner != None ? 1 : 0;
  return kNoErr;
}

Status X11Server::GetItemIdentifier(PasteboardRef board, size_t index, ItemID* item) {
  if (!IsClipboard(board) || !IsOpen() || m_Owned) return Server::GetItemIdentifier(board, index, item);
  if (!item) return kFailed;
  // Indexes and identifiers start at 1, and a remote selection is the single item 1.
  if (!m_RemoteKnown || m_RemoteOwner == None || index != 1) return kBadIndex;
  *item = 1;
  return kNoErr;
}

Status X11Server::CopyItemFlavors(PasteboardRef board, ItemID item, std::vector<std::string>* flavors) {
  if (!IsClipboard(board) || !IsOpen() || m_Owned) return Server::CopyItemFlavors(board, item, flavors);
  if (!flavors) return kFailed;
  if (!m_RemoteKnown || m_RemoteOwner == None || item != 1) return kBadItem;
  flavors->clear();
  for (const auto& [type, target] : m_Remote) flavors->push_back(type);
  return kNoErr;
}

Status X11Server::CopyItemFlavorData(PasteboardRef board, ItemID item, const std::string& flavor, Bytes* data) {
  if (!IsClipboard(board) || !IsOpen() || m_Owned) return Server::CopyItemFlavorData(board, item, flavor, data);
  if (!data) return kFailed;
  if (!m_RemoteKnown || m_RemoteOwner == None || item != 1) return kBadItem;
  const auto found =
      std::find_if(m_Remote.begin(), m_Remote.end(), [&](const auto& f) { return SameType(f.first, flavor); });
  if (found == m_Remote.end()) return kBadFlavor;
  Bytes bytes;
  unsigned long type = 0;
  int format = 0;
  // Only byte data is taken: in other formats the buffer would hold Xlib's shorts or longs.
  if (!Convert(found->second, bytes, type, format) || format != 8) return kFailed;
  // Other flavors pass on the owner's bytes unchanged; text is converted to UTF-16 with a
  // terminating NUL, like text put by this process.
  if (!SameType(found->first, kTextFlavor)) {
    *data = std::move(bytes);
    return kNoErr;
  }
  std::u16string text;
  if (found->second == m_String) {
    // Latin-1.
    for (uint8_t b : bytes) text += static_cast<char16_t>(b);
  } else {
    text = Utf8ToUtf16(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  *data = TextBytes(text);
  return kNoErr;
}

}  // namespace pasteboard

#endif  // GLARVEX_X11
