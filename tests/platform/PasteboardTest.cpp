// The pasteboard service: ownership and change tracking, items of flavors, and type
// conformance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pasteboard/Pasteboard.h"

namespace {

using namespace pasteboard;

// The string is copied without its terminating zero, so B("abc") is three bytes.
Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Gives each test a Server of its own, so nothing one test puts on a pasteboard is seen by the
// next. SetServer hands back the server it replaces, which is kept to be installed again
// afterwards.
class Pasteboards : public ::testing::Test {
 protected:
  void SetUp() override { m_Previous = SetServer(&m_Server); }
  void TearDown() override {
    // The fixture's server is replaced before it is destroyed, so no global pointer is left to a
    // dead object. The count then demands that a test released every reference it created.
    SetServer(m_Previous);
    EXPECT_EQ(m_Server.GetOpenReferences(), 0);
  }
  Server m_Server;
  Server* m_Previous = nullptr;
};

TEST_F(Pasteboards, OwnerAndModifiedFlagsFollowWhoClearedAndWhatChanged) {
  PasteboardRef writer = nullptr, reader = nullptr;
  ASSERT_EQ(PasteboardCreate(kClipboardName, &writer), kNoErr);
  ASSERT_EQ(PasteboardCreate(kClipboardName, &reader), kNoErr);
  EXPECT_EQ(PasteboardSynchronize(writer), 0u) << "nobody owns a new pasteboard";
  // Creating a reference does not make the process the owner. Only after PasteboardClear are puts
  // accepted.
  EXPECT_EQ(PasteboardPutItemFlavor(writer, 1, "public.utf8-plain-text", B("x"), 0), kNotOwner);

  ASSERT_EQ(PasteboardClear(writer), kNoErr);
  EXPECT_EQ(PasteboardSynchronize(writer), uint32_t(kClientIsOwner)) << "clearing syncs the clearing reference";
  // Ownership belongs to the process and not to the reference that cleared, while kModified is
  // tracked for each reference. The reader is told of the change once, and its second call reports
  // ownership alone.
  EXPECT_EQ(PasteboardSynchronize(reader), uint32_t(kModified | kClientIsOwner)) << "the same process owns it";
  EXPECT_EQ(PasteboardSynchronize(reader), uint32_t(kClientIsOwner));

  // Another application takes the clipboard.
  m_Server.PutFromClient(kClipboardName, 7, {{"public.png", B("img")}});
  // The writer has lost kClientIsOwner as well as gained kModified, so the next put is refused
  // just as it was before the first clear.
  EXPECT_EQ(PasteboardSynchronize(writer), uint32_t(kModified));
  EXPECT_EQ(PasteboardPutItemFlavor(writer, 1, "public.utf8-plain-text", B("x"), 0), kNotOwner);
  PasteboardRelease(writer);
  PasteboardRelease(reader);
}

TEST_F(Pasteboards, ItemsHoldFlavorsInOrderAndAnswerBadIndicesItemsAndFlavors) {
  PasteboardRef board = nullptr;
  ASSERT_EQ(PasteboardCreate("other", &board), kNoErr);
  ASSERT_EQ(PasteboardClear(board), kNoErr);
  EXPECT_EQ(PasteboardPutItemFlavor(board, 5, "public.utf8-plain-text", B("abc"), 0), kNoErr);
  EXPECT_EQ(PasteboardPutItemFlavor(board, 5, "public.html", B("<b/>"), 0), kNoErr);
  // Flavor names are compared without regard to case, so this is a second "public.html" on item 5.
  // The refused put keeps the first data, which is read back below as "<b/>".
  EXPECT_EQ(PasteboardPutItemFlavor(board, 5, "PUBLIC.HTML", B("<i/>"), 0), kDuplicateFlavor);
  EXPECT_EQ(PasteboardPutItemFlavor(board, 9, "public.png", B("png"), 0), kNoErr);

  size_t count = 0;
  ASSERT_EQ(PasteboardGetItemCount(board, &count), kNoErr);
  EXPECT_EQ(count, 2u);
  ItemID item = 0;
  // Item indices start at 1. With two items, 0 and 3 are the values just outside either end.
  for (size_t bad : {size_t(0), size_t(3)}) EXPECT_EQ(PasteboardGetItemIdentifier(board, bad, &item), kBadIndex);
  ASSERT_EQ(PasteboardGetItemIdentifier(board, 1, &item), kNoErr);
  // The caller chose the id 5. Index 1 leads to it because it was put first.
  EXPECT_EQ(item, 5u);
  std::vector<std::string> flavors;
  ASSERT_EQ(PasteboardCopyItemFlavors(board, item, &flavors), kNoErr);
  EXPECT_EQ(flavors, (std::vector<std::string>{"public.utf8-plain-text", "public.html"}));
  EXPECT_EQ(PasteboardCopyItemFlavors(board, 77, &flavors), kBadItem);
  Bytes data;
  ASSERT_EQ(PasteboardCopyItemFlavorData(board, item, "public.html", &data), kNoErr);
  EXPECT_EQ(data, B("<b/>"));
  // The board does hold a "public.png", but on item 9: flavors are looked up within one item.
  EXPECT_EQ(PasteboardCopyItemFlavorData(board, item, "public.png", &data), kBadFlavor);

  // Pasteboards of other names are apart; the same name is the same pasteboard.
  PasteboardRef clipboard = nullptr, again = nullptr;
  ASSERT_EQ(PasteboardCreate(kClipboardName, &clipboard), kNoErr);
  ASSERT_EQ(PasteboardGetItemCount(clipboard, &count), kNoErr);
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(PasteboardCreate("other", &again), kNoErr);
  ASSERT_EQ(PasteboardGetItemCount(again, &count), kNoErr);
  // The new reference sees both items although it neither cleared nor put anything, since the
  // contents belong to the name.
  EXPECT_EQ(count, 2u);
  PasteboardRelease(again);
  PasteboardRelease(clipboard);
  PasteboardRelease(board);
}

TEST(PasteboardTypes, ATypeConformsToItselfAndToItsParentsOnly) {
  struct Case {
    const char* type;
    const char* to;
    bool conforms;
  };
  // The rows walk up from the utf16 and utf8 types through plain text and text to data.
  // Conformance runs upwards only, siblings do not conform to each other, and an undeclared type
  // conforms to itself alone, not even to "public.data".
  const Case cases[] = {
      {"public.utf16-plain-text", "public.utf16-plain-text", true},
      {"Public.UTF16-Plain-Text", "public.utf16-plain-text", true},
      {"public.utf16-plain-text", "public.plain-text", true},
      {"public.utf8-plain-text", "public.text", true},
      {"public.utf16-plain-text", "public.data", true},
      {"public.plain-text", "public.utf16-plain-text", false},
      {"public.utf8-plain-text", "public.utf16-plain-text", false},
      {"public.png", "public.image", true},
      {"public.png", "public.text", false},
      {"public.png", "public.utf16-plain-text", false},
      {"com.example.private", "public.data", false},
      {"com.example.private", "com.example.private", true},
  };
  for (const Case& c : cases) EXPECT_EQ(UTTypeConformsTo(c.type, c.to), c.conforms) << c.type << " -> " << c.to;
}

}  // namespace
