// The clipboard over the in-memory pasteboard: bytes, text and XML items, the messages of
// an empty clipboard and of a pasteboard that fails at each step.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gui/core/MClipboard.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "platform/pasteboard/Pasteboard.h"

namespace {

using pasteboard::Bytes;

// The string is built from m_Size, not from a terminator, so a zero inside the text would survive.
// The argument 0 gives the bytes without a closing NUL; a counted one would make the comparisons
// with literals fail.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// Goes through explicit UTF-8 bytes, so the non-ASCII texts of these tests do not depend on how a
// constructor reads a char pointer.
MStringT<60> Str(const std::string& utf8) {
  MBuffer bytes;
  bytes.Allocate(static_cast<long long>(utf8.size()));
  std::memcpy(bytes.m_Data, utf8.data(), utf8.size());
  MStringT<60> text;
  text.SetUTF8(bytes);
  return text;
}

// Copies the units in the machine's own byte order, two bytes each. The length comes from the
// string object, so an embedded NUL is kept.
Bytes Utf16(const std::u16string& text) {
  Bytes bytes(text.size() * 2);
  std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

// The message of the MException the call throws; empty when it throws none.
std::string Thrown(const std::function<void()>& call) {
  // Any other exception type passes through and fails the test. An MException with an empty
  // message would look like no exception.
  try {
    call();
  } catch (MException& e) {
    return Text(e.m_Message);
  }
  return {};
}

// A pasteboard server that fails at one step of its operations.
struct FailingServer : pasteboard::Server {
  // kForeignBeforeSync differs from the other failing steps: no call returns an error, the board
  // just changes behind the writer's back.
  enum Step { kNone, kCreate, kClear, kForeignBeforeSync, kPut, kCount, kIdentifier, kFlavors, kData };
  Step fail = kNone;
  pasteboard::Status Create(const std::string& name, int client, pasteboard::PasteboardRef* out) override {
    // A failing step returns without reaching the base server, so no reference is opened there and
    // the output stays unwritten.
    return fail == kCreate ? pasteboard::kFailed : Server::Create(name, client, out);
  }
  pasteboard::Status Clear(pasteboard::PasteboardRef board) override {
    if (fail == kClear) return pasteboard::kFailed;
    // The clear has to come first, because the foreign write must find a board that was already
    // cleared. The successful status then sends the writer on to its synchronisation, where it has
    // to notice the change.
    const pasteboard::Status status = Server::Clear(board);
    // Another application writes between the clear and the synchronisation.
    if (fail == kForeignBeforeSync) PutFromClient(board->m_Name, 9, {{"public.utf8-plain-text", {'x'}}});
    return status;
  }
  pasteboard::Status PutItemFlavor(pasteboard::PasteboardRef board, pasteboard::ItemID item, const std::string& flavor,
                                   const Bytes& data, uint32_t flags) override {
    return fail == kPut ? pasteboard::kFailed : Server::PutItemFlavor(board, item, flavor, data, flags);
  }
  pasteboard::Status GetItemCount(pasteboard::PasteboardRef board, size_t* count) override {
    return fail == kCount ? pasteboard::kFailed : Server::GetItemCount(board, count);
  }
  pasteboard::Status GetItemIdentifier(pasteboard::PasteboardRef board, size_t index, pasteboard::ItemID* item) override {
    return fail == kIdentifier ? pasteboard::kFailed : Server::GetItemIdentifier(board, index, item);
  }
  pasteboard::Status CopyItemFlavors(pasteboard::PasteboardRef board, pasteboard::ItemID item,
                                     std::vector<std::string>* flavors) override {
    return fail == kFlavors ? pasteboard::kFailed : Server::CopyItemFlavors(board, item, flavors);
  }
  pasteboard::Status CopyItemFlavorData(pasteboard::PasteboardRef board, pasteboard::ItemID item,
                                        const std::string& flavor, Bytes* data) override {
    return fail == kData ? pasteboard::kFailed : Server::CopyItemFlavorData(board, item, flavor, data);
  }
};

// Each test gets its own server, so it starts with an empty clipboard and no open references.
class Clipboard : public ::testing::Test {
 protected:
  // SetServer hands back the server that was installed, which is kept for TearDown.
  void SetUp() override { m_Previous = pasteboard::SetServer(&m_Server); }
  void TearDown() override {
    // The global pointer must leave m_Server before the fixture, and the server with it, is
    // destroyed.
    pasteboard::SetServer(m_Previous);
    EXPECT_EQ(m_Server.GetOpenReferences(), 0) << "every operation releases the pasteboard";
  }
  // What another application puts on the clipboard.
  void PutForeign(const std::vector<std::pair<std::string, Bytes>>& flavors) {
    // Client 9 stands for the other application. The order of the flavors is the order in which a
    // reader meets them, and the tests count on a new call replacing what the board held.
    m_Server.PutFromClient(pasteboard::kClipboardName, 9, flavors);
  }
  FailingServer m_Server;
  pasteboard::Server* m_Previous = nullptr;
};

TEST_F(Clipboard, TextTravelsAsUtf16WithATerminatorAndReadsBack) {
  MClipboard::Set(MStringT<60>("abc"));
  MBuffer raw;
  MClipboard::Get(MStringT<60>("public.utf16-plain-text"), raw);
  // Four units of two bytes: a, b, c and the NUL.
  ASSERT_EQ(raw.m_Size, 8) << "three units and a NUL unit";
  // The explicit length 4 keeps the NUL, which the pointer constructor of u16string would drop.
  EXPECT_EQ(Bytes(raw.m_Data, raw.m_Data + 8), Utf16(std::u16string(u"abc\0", 4)));
  EXPECT_EQ(Text(MClipboard::Get()), "abc");
  MBuffer asText;
  MClipboard::Get(MStringT<60>("public.text"), asText);
  EXPECT_EQ(asText.m_Size, 8) << "the text flavor conforms to its parents";

  // The clef lies outside the basic plane, so it needs a surrogate pair in UTF-16 and four bytes
  // in UTF-8. The euro sign takes one unit and three bytes.
  MClipboard::Set(Str("Grüße € 𝄞"));
  EXPECT_EQ(Text(MClipboard::Get()), "Grüße € 𝄞");
}

TEST_F(Clipboard, ReadTextTurnsCarriageReturnsIntoLineFeedsAndDropsControlCharacters) {
  struct Case {
    std::u16string clipboard;
    std::string read;
  };
  // A carriage return is converted on its own, so "\r\n" becomes two line feeds, not one. The tab
  // survives while 0x01 and 0x1F go. Reading stops at the first NUL, and a text without one is
  // read to its end.
  const Case cases[] = {
      {u"one\r\ntwo\rthree", "one\n\ntwo\nthree"},
      {u"tab\there\x01\x1F!", "tab\there!"},
      {std::u16string(u"cut\0after", 9), "cut"},
      {u"no terminator", "no terminator"},
  };
  for (const Case& c : cases) {
    PutForeign({{"public.utf16-plain-text", Utf16(c.clipboard)}});
    EXPECT_EQ(Text(MClipboard::Get()), c.read);
  }
  // An odd byte count: the last byte pairs with a zero.
  Bytes odd = Utf16(u"ab");
  // Five bytes: a 0 b 0 c. The fifth is completed to c 0, which is the letter c.
  odd.push_back('c');
  PutForeign({{"public.utf16-plain-text", odd}});
  EXPECT_EQ(Text(MClipboard::Get()), "abc");
}

TEST_F(Clipboard, BytesGoUnderTheirTypeAndTheFirstConformingFlavorIsRead) {
  MBuffer data;
  data.Allocate(3);
  std::memcpy(data.m_Data, "\x01\x02\x03", 3);
  MClipboard::Set(MStringT<60>("com.example.preset"), data);
  MBuffer read;
  MClipboard::Get(MStringT<60>("com.example.preset"), read);
  EXPECT_EQ(Bytes(read.m_Data, read.m_Data + read.m_Size), (Bytes{1, 2, 3}));
  // The board does hold an item here, so the message is not the one for an empty system clipboard.
  EXPECT_EQ(Thrown([] { MClipboard::Get(); }), "Clipboard is empty.") << "no text flavor";

  // The image does not conform to plain text and is skipped. Both text flavors conform, and the
  // UTF-8 one wins by standing first.
  PutForeign({{"public.png", {9}}, {"public.utf8-plain-text", {'u'}}, {"public.utf16-plain-text", Utf16(u"w")}});
  // The buffer still holds the three bytes of the first read, so this also shows that a read sets
  // the size anew.
  MClipboard::Get(MStringT<60>("public.plain-text"), read);
  EXPECT_EQ(Bytes(read.m_Data, read.m_Data + read.m_Size), Bytes{'u'});
}

TEST_F(Clipboard, EmptyClipboardsAndClipboardsWithoutTextSayWhatIsMissing) {
  // Nothing was written yet. A board without items and a board without usable text have different
  // messages.
  EXPECT_EQ(Thrown([] { MClipboard::Get(); }), "System clipboard is empty.");
  PutForeign({{"public.png", {1, 2, 3}}});
  EXPECT_EQ(Thrown([] { MClipboard::Get(); }), "Clipboard is empty.");
  PutForeign({{"public.utf16-plain-text", {}}});
  EXPECT_EQ(Thrown([] { MClipboard::Get(); }), "Clipboard is empty.") << "a flavor without data";
}

TEST_F(Clipboard, ItemsCopiedAsBase64OrAsXmlTextPasteBackEqual) {
  MXmlItem item("preset");
  item.SetAttribute("Name", MVariant(Str("Bright € space")));
  item.SetAttribute("Gain", MVariant(0.25));
  // The constructor hangs the child under the item, so the test does not delete it.
  auto* band = new MXmlItem("band", &item);
  band->SetAttribute("f", MVariant(int32_t(1000)));
  for (char base64 : {char(1), char(0)}) {
    SCOPED_TRACE(int(base64));
    MClipboard::Set(item, base64);
    const std::string text = Text(MClipboard::Get());
    // The leading "$" marks the base64 form. Taking substr of an empty text gives an empty string,
    // so that case fails the check and does not throw.
    if (base64) EXPECT_EQ(text.substr(0, 1), "$");
    else EXPECT_NE(text.find("Bright € space"), std::string::npos) << "other programs read the text";
    // The target starts with another name and no content, so equality has to come from the paste.
    MXmlItem pasted("other");
    MClipboard::Get(pasted);
    EXPECT_EQ(pasted.CompareTheEntireXML(item), 0);
  }
}

TEST_F(Clipboard, PastingAnEmptyTextClearsTheItem) {
  MXmlItem item("kept");
  item.SetAttribute("A", MVariant(int32_t(1)));
  new MXmlItem("child", &item);
  // An empty text is not an empty clipboard: the paste below must not throw, and it removes what
  // the item held.
  MClipboard::Set(MStringT<60>(""));
  MClipboard::Get(item);
  EXPECT_EQ(item.GetAttributeCount(), 0);
  EXPECT_EQ(item.GetSubItemCount(), 0);
}

TEST_F(Clipboard, APasteboardFailingAtEachStepGivesThatStepsMessage) {
  struct Case {
    FailingServer::Step step;
    bool reading;
    const char* message;
  };
  const Case cases[] = {
      {FailingServer::kCreate, false, "Error accessing system clipboard."},
      {FailingServer::kClear, false, "Error opening system clipboard."},
      {FailingServer::kForeignBeforeSync, false, "Error opening system clipboard."},
      {FailingServer::kPut, false, "Error copying data to system clipboard."},
      {FailingServer::kCreate, true, "Error accessing system clipboard."},
      {FailingServer::kCount, true, "Error accessing system clipboard."},
      {FailingServer::kIdentifier, true, "Error accessing system clipboard."},
      {FailingServer::kFlavors, true, "Error accessing system clipboard."},
      {FailingServer::kData, true, "Error getting data from system clipboard."},
  };
  for (const Case& c : cases) {
    // The first write must succeed: it gives the reading cases a text to find and replaces what
    // the previous case left. The failure is armed just before the call under test.
    m_Server.fail = FailingServer::kNone;
    MClipboard::Set(MStringT<60>("before"));
    m_Server.fail = c.step;
    const std::string message =
        c.reading ? Thrown([] { MClipboard::Get(); }) : Thrown([] { MClipboard::Set(MStringT<60>("after")); });
    EXPECT_EQ(message, c.message) << c.step << (c.reading ? " reading" : " writing");
    // Checked per case, since these calls leave by an exception and the check in TearDown could
    // not tell which case kept a reference.
    EXPECT_EQ(m_Server.GetOpenReferences(), 0);
  }
}

}  // namespace
