/*
 * Moves raw bytes, text and XML items to and from the system clipboard in layers: the item
 * overloads convert to or from text, the text overloads convert to or from UTF-16 bytes, and the
 * two byte overloads make the pasteboard calls. Each byte operation opens its own clipboard
 * reference, and nothing is kept between calls. A failed step ends the operation by throwing,
 * which also releases the reference.
 */
#include "gui/core/MClipboard.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "platform/pasteboard/Pasteboard.h"

namespace {

const char* const kAccessError = "Error accessing system clipboard.";
const char* const kOpenError = "Error opening system clipboard.";
const char* const kCopyError = "Error copying data to system clipboard.";
const char* const kEmptySystemError = "System clipboard is empty.";
const char* const kGetDataError = "Error getting data from system clipboard.";
const char* const kEmptyError = "Clipboard is empty.";

[[noreturn]] void Fail(const char* message) { throw MException(MStringT<60>("MClipboard"), MStringT<60>(message), 0); }

std::string Utf8(const MStringT<60>& text) {
  const MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// The general clipboard for the length of one operation: created on construction (a
// failure throws the access error), released when the operation ends, however it ends.
class OpenClipboard {
 public:
  OpenClipboard() {
    // A null reference counts as a failure too. Throwing here skips the destructor, so a release
    // only happens for a reference that was obtained.
    if (pasteboard::PasteboardCreate(pasteboard::kClipboardName, &m_Board) != pasteboard::kNoErr || !m_Board) {
      m_Board = nullptr;
      Fail(kAccessError);
    }
  }
  ~OpenClipboard() { pasteboard::PasteboardRelease(m_Board); }
  // A copy would release the same reference a second time.
  OpenClipboard(const OpenClipboard&) = delete;
  OpenClipboard& operator=(const OpenClipboard&) = delete;
  pasteboard::PasteboardRef Get() const { return m_Board; }

 private:
  pasteboard::PasteboardRef m_Board = nullptr;
};

}  // namespace

void MClipboard::Set(const MStringT<60>& type, const MBuffer& data) {
  OpenClipboard clipboard;
  if (pasteboard::PasteboardClear(clipboard.Get()) != pasteboard::kNoErr) Fail(kOpenError);
  const uint32_t sync = pasteboard::PasteboardSynchronize(clipboard.Get());
  // Clearing makes this process the owner. The flags confirm that it still is, and that no other
  // program has changed the clipboard, before data is put there.
  if (!(sync & pasteboard::kClientIsOwner) || (sync & pasteboard::kModified)) Fail(kOpenError);
  pasteboard::Bytes bytes;
  try {
    if (data.m_Size > 0) bytes.assign(data.m_Data, data.m_Data + data.m_Size);
  } catch (const std::bad_alloc&) {
    Fail(kCopyError);
  } catch (const std::length_error&) {
    Fail(kCopyError);
  }
  if (pasteboard::PasteboardPutItemFlavor(clipboard.Get(), 1, Utf8(type), bytes, 0) != pasteboard::kNoErr)
    Fail(kCopyError);
}

void MClipboard::Get(const MStringT<60>& type, MBuffer& data) {
  OpenClipboard clipboard;
  pasteboard::PasteboardSynchronize(clipboard.Get());
  size_t count = 0;
  if (pasteboard::PasteboardGetItemCount(clipboard.Get(), &count) != pasteboard::kNoErr) Fail(kAccessError);
  if (count == 0) Fail(kEmptySystemError);
  pasteboard::ItemID item = 0;
  if (pasteboard::PasteboardGetItemIdentifier(clipboard.Get(), 1, &item) != pasteboard::kNoErr) Fail(kAccessError);
  std::vector<std::string> flavors;
  if (pasteboard::PasteboardCopyItemFlavors(clipboard.Get(), item, &flavors) != pasteboard::kNoErr) Fail(kAccessError);
  const std::string wanted = Utf8(type);
  for (const std::string& flavor : flavors) {
    // Conformance, not equality: a request for public.plain-text would also accept
    // public.utf16-plain-text.
    if (!pasteboard::UTTypeConformsTo(flavor, wanted)) continue;
    pasteboard::Bytes bytes;
    if (pasteboard::PasteboardCopyItemFlavorData(clipboard.Get(), item, flavor, &bytes) != pasteboard::kNoErr)
      Fail(kGetDataError);
    // Empty data in the first matching flavor ends the search: later flavors are not tried, and
    // data keeps its old contents.
    if (bytes.empty()) break;
    data.Allocate(static_cast<long long>(bytes.size()));
    std::memcpy(data.m_Data, bytes.data(), bytes.size());
    return;
  }
  Fail(kEmptyError);
}

// The NUL unit makes even an empty text non-empty data, so it reads back as text instead of
// failing as an empty clipboard.
void MClipboard::Set(const MStringT<60>& text) { Set(MStringT<60>(kTextType), text.GetUTF16(1)); }

MStringT<60> MClipboard::Get() {
  MBuffer bytes;
  Get(MStringT<60>(kTextType), bytes);
  const long long size = bytes.m_Size;
  bytes.Allocate(size + 2);
  // 5 bytes give (5 + 2) / 2 = 3 units, 4 bytes also give 3 with the last one zero, so text
  // without a terminator is read whole.
  bytes.m_Data[size] = bytes.m_Data[size + 1] = 0;
  // The units up to the first NUL unit; an odd last byte pairs with the zero appended.
  const long long units = (size + 2) / 2;
  std::vector<MChar> text;
  for (long long i = 0; i < units; ++i) {
    unsigned short unit;
    std::memcpy(&unit, bytes.m_Data + 2 * i, sizeof unit);
    if (unit == 0) break;
    text.push_back(MChar(unit == 13 ? static_cast<unsigned short>(10) : unit));
  }
  MStringT<60> result;
  result.SetUnits(text.data(), static_cast<int>(text.size()));
  MStringT<60>::CutOffClassificators::BadCharacter bad;
  // Comes after the loop has turned carriage returns into line feeds, as this pass would otherwise
  // remove them.
  result.CutOffInsideT(bad);
  return result;
}

void MClipboard::Set(MXmlItem& item, char base64) {
  if (base64) {
    Set(item.SaveBASE64());
    return;
  }
  MMemoryStream stream;
  item.SaveXML(stream, 0, 0);
  // The XML text is UTF-8; the clipboard gets the characters it stands for, so that other
  // programs read the text and pasting it back gives the same item.
  MBuffer bytes;
  bytes.Allocate(stream.m_Size);
  if (stream.m_Size > 0) std::memcpy(bytes.m_Data, stream.m_Data, static_cast<size_t>(stream.m_Size));
  MStringT<60> text;
  text.SetUTF8(bytes);
  Set(text);
}

void MClipboard::Get(MXmlItem& item) {
  const MStringT<60> text = Get();
  if (text.IsEmpty()) {
    item.Clear();
    return;
  }
  MMemoryStream stream;
  if (const char* bytes = text.GetConstantText()) {
    stream.Write(bytes, text.GetLength());
  } else {
    const MBuffer utf8 = text.GetUTF8(0);
    stream.Write(utf8.m_Data, utf8.m_Size);
  }
  // Writing left the position at the end; loading has to start at the first byte.
  stream.Seek(0, MStream::kSeekFromBeginning);
  item.Load(stream);
}
