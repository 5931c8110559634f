/*
 * Pins where a string keeps its characters and when it moves between three forms: a pointer to a
 * constant text, an inline array inside the object, and a heap block shared through a reference
 * count. Copying chooses the form by length and target capacity, and editing first makes the text
 * private. The tests compare modes, block addresses and reference counts as well as the text,
 * because a needless copy would leave the text equal. The last test copies and releases one shared
 * block from several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kernel/MString.h"
#include "StringTestSupport.h"

using Mode = MStringT<60>::StorageMode;

TEST(StringStorage, CopiesAreInlineBelowCapacityAndSharedAbove) {
  // With its terminator, a text of 59 characters exactly fills a capacity of 60; one more
  // character needs the heap.
  MStringT<60> short59 = Repeat('a', 59);
  ASSERT_EQ(short59.GetStorageMode(), MStringT<60>::kInline);
  MStringT<60> copy59(short59);
  EXPECT_EQ(copy59.GetStorageMode(), MStringT<60>::kInline);
  EXPECT_EQ(Utf8(copy59), std::string(59, 'a'));

  MStringT<60> long60 = Repeat('b', 60);
  ASSERT_EQ(long60.GetStorageMode(), MStringT<60>::kHeap);
  EXPECT_EQ(long60.GetReferenceCount(), 1);
  {
    MStringT<60> copy60(long60);
    EXPECT_EQ(copy60.GetStorageMode(), MStringT<60>::kHeap);
    // Equal addresses show that the copy shares the block instead of duplicating it. Leaving this
    // scope gives its reference back, so the count falls from 2 to 1.
    EXPECT_EQ(copy60.GetUnits(), long60.GetUnits());
    EXPECT_EQ(long60.GetReferenceCount(), 2);
    EXPECT_EQ(copy60.GetReferenceCount(), 2);
  }
  EXPECT_EQ(long60.GetReferenceCount(), 1);
}

TEST(StringStorage, BlockSizesArePowersOfTwoWithHeaderAndTerminator) {
  struct Case {
    int characters;
    int bytes;
  };
  // Characters take 2 bytes and the terminator counts as one: 123 need 248 bytes, which leaves 8
  // of 256 for the header. 124 need 250, and with the header they no longer fit, so the size
  // doubles to 512.
  for (Case c : {Case{60, 256}, Case{123, 256}, Case{124, 512}, Case{1000, 2048}}) {
    EXPECT_EQ(MStringBlock::SizeFor(c.characters), c.bytes) << c.characters;
    EXPECT_EQ(Repeat('x', c.characters).GetBlockSize(), c.bytes) << c.characters;
  }
}

TEST(StringStorage, CopyIntoSmallerCapacityAllocatesOnlyWhenTooLong) {
  MStringT<60> thirty = Repeat('c', 30);
  ASSERT_EQ(thirty.GetStorageMode(), MStringT<60>::kInline);
  // 30 characters fit the source's inline array but not a capacity of 24, so the copy gets a block
  // of its own. Its text and terminator take 62 bytes, and with the header the next power of two
  // is 128.
  MStringT<24> name(thirty);
  EXPECT_EQ(name.GetStorageMode(), MStringT<24>::kHeap);
  EXPECT_EQ(name.GetBlockSize(), 128);
  EXPECT_EQ(name.GetReferenceCount(), 1);
  EXPECT_EQ(Utf8(name), std::string(30, 'c'));
  MStringT<4> tiny(thirty);
  EXPECT_EQ(tiny.GetStorageMode(), MStringT<4>::kHeap);
  // Back into the larger capacity it fits inline again.
  MStringT<60> back(name);
  EXPECT_EQ(back.GetStorageMode(), MStringT<60>::kInline);
  MStringT<4> three(Repeat('d', 3));
  EXPECT_EQ(three.GetStorageMode(), MStringT<4>::kInline);
}

TEST(StringStorage, ConstantTextsAreSharedByPointerUntilModified) {
  MStringT<60> literal("Gain");
  EXPECT_EQ(literal.GetStorageMode(), MStringT<60>::kConstant);
  // The pointer is passed on even between different capacities, since a constant text takes no
  // inline room.
  MStringT<24> copy(literal);
  EXPECT_EQ(copy.GetConstantText(), literal.GetConstantText());
  const char* before = literal.GetConstantText();
  // Appending nothing, in three ways, must not cost the string its constant form.
  literal << MStringT<60>();
  literal << "";
  literal.AppendCharacters(MChar('x'), 0);
  EXPECT_EQ(literal.GetStorageMode(), MStringT<60>::kConstant);
  EXPECT_EQ(literal.GetConstantText(), before);
  literal << "!";
  EXPECT_EQ(literal.GetStorageMode(), MStringT<60>::kInline);
  EXPECT_EQ(Utf8(literal), "Gain!");
  MStringT<60> empty;
  EXPECT_EQ(empty.GetConstantText(), MStringT<60>::EmptyStaticString);
}

TEST(StringStorage, WritableCharTextIsCopiedAndTemporariesAreSafe) {
  MStringT<60> s;
  {
    char scratch[16] = "temporary";
    s = scratch;  // a writable text is copied, never referred to
    scratch[0] = 'X';
  }
  EXPECT_EQ(s.GetStorageMode(), MStringT<60>::kInline);
  EXPECT_EQ(Utf8(s), "temporary");
  std::string built = "built at run time";
  s.SetText8(built.c_str(), static_cast<int>(built.size()));
  // Overwriting the source shows that SetText8 took a copy; a kept pointer would now show other
  // characters or freed memory.
  built.assign(40, 'z');
  EXPECT_EQ(Utf8(s), "built at run time");
  // A 16-bit text is copied even when it is const and empty, as the constant form refers to 8-bit
  // characters.
  const unsigned short empty16[] = {0};
  s = empty16;
  EXPECT_EQ(s.GetStorageMode(), MStringT<60>::kInline);
  EXPECT_EQ(s.GetLength(), 0);
}

TEST(StringStorage, PrepareToModifyKeepsWhatFitsAndLeavesOtherOwnersAlone) {
  MStringT<60> constant("twenty characters!!!");
  // Resizing to 5 cuts the text to "twent", which is then copied inline, as a constant text can't
  // be edited where it stands.
  constant.PrepareToModifyAndResize(5);
  EXPECT_EQ(constant.GetStorageMode(), MStringT<60>::kInline);
  EXPECT_EQ(Utf8(constant), "twent");

  MStringT<60> shared = Repeat('h', 100);
  MStringT<60> other(shared);
  ASSERT_EQ(shared.GetReferenceCount(), 2);
  // The string gives up its share of the block and keeps 5 characters inline. The other owner must
  // still see all 100 and be the only one left.
  shared.PrepareToModifyAndResize(5);
  EXPECT_EQ(shared.GetStorageMode(), MStringT<60>::kInline);
  EXPECT_EQ(Utf8(shared), "hhhhh");
  EXPECT_EQ(other.GetReferenceCount(), 1);
  EXPECT_EQ(Utf8(other), std::string(100, 'h'));

  MStringT<60> grows = Repeat('g', 59);
  grows.AppendCharacters(MChar('!'), 1);
  EXPECT_EQ(grows.GetStorageMode(), MStringT<60>::kHeap);
  EXPECT_EQ(grows.GetBlockSize(), 256);
}

TEST(StringStorage, SoleOwnerEditsInPlaceAndStaysOnTheHeap) {
  MStringT<60> text = Repeat('k', 100);
  const MChar* block = text.GetUnits();
  // The count is limited to the end of the text, so 10 characters remain. They would fit inline,
  // but a sole owner edits its block in place, so the address stays the same.
  text.Delete(10, 1000);
  EXPECT_EQ(text.GetLength(), 10);
  EXPECT_EQ(text.GetStorageMode(), MStringT<60>::kHeap);
  EXPECT_EQ(text.GetUnits(), block);
  // A copy goes by the current length, not by the source's form: 10 characters go inline and the
  // block gains no reference.
  MStringT<60> copy(text);
  EXPECT_EQ(copy.GetStorageMode(), MStringT<60>::kInline);
  EXPECT_EQ(text.GetReferenceCount(), 1);
}

TEST(StringStorage, EditingOperationsLimitTheirRanges) {
  struct Case {
    const char* name;
    void (*edit)(MStringT<60>&);
    const char* expected;
  };
  const Case cases[] = {
      {"delete negative index", [](MStringT<60>& s) { s.Delete(-1, 3); }, "abcdef"},
      {"delete at end", [](MStringT<60>& s) { s.Delete(6, 3); }, "abcdef"},
      {"delete past end", [](MStringT<60>& s) { s.Delete(2, 1000); }, "ab"},
      {"delete middle", [](MStringT<60>& s) { s.Delete(1, 2); }, "adef"},
      {"insert past end", [](MStringT<60>& s) { s.Insert(1000, MStringT<60>("XY")); }, "abcdefXY"},
      {"insert negative", [](MStringT<60>& s) { s.Insert(-5, MStringT<60>("XY")); }, "XYabcdef"},
      {"insert middle", [](MStringT<60>& s) { s.Insert(2, MStringT<60>("XY")); }, "abXYcdef"},
      {"replace", [](MStringT<60>& s) { s.Replace(1, 2, MStringT<60>("XYZ")); }, "aXYZdef"},
      {"replace negative", [](MStringT<60>& s) { s.Replace(-3, 1, MStringT<60>("X")); }, "Xbcdef"},
      {"append self", [](MStringT<60>& s) { s << s; }, "abcdefabcdef"},
      {"insert self", [](MStringT<60>& s) { s.Insert(3, s); }, "abcabcdefdef"},
      {"assign self", [](MStringT<60>& s) { MStringT<60>& same = s; s = same; }, "abcdef"},
      {"append bytes", [](MStringT<60>& s) { s.AppendString("xyz", 2); }, "abcdefxy"},
      {"append characters", [](MStringT<60>& s) { s.AppendCharacters(MChar('-'), 3); }, "abcdef---"},
  };
  for (const Case& c : cases) {
    for (bool constant : {true, false}) {
      MStringT<60> s("abcdef");
      // Resizing to the present length keeps all six characters but makes the text private, so
      // each edit runs on both a constant and an inline string.
      if (!constant) s.PrepareToModifyAndResize(6);
      c.edit(s);
      EXPECT_EQ(Utf8(s), c.expected) << c.name << (constant ? " (constant)" : " (inline)");
      // Edits that change nothing may leave the text constant; a private text must still end in a
      // zero after the edit.
      if (s.GetStorageMode() != MStringT<60>::kConstant) {
        EXPECT_EQ(s[s.GetLength()], 0) << c.name;
      }
    }
  }
  MStringT<60> empty("abc");
  empty.Insert(1, MStringT<60>());
  EXPECT_NE(empty.GetStorageMode(), MStringT<60>::kConstant);  // inserting makes the text private
}

TEST(StringStorage, SubStringsShareWholeTextsAndCopyParts) {
  MStringT<60> text = Repeat('s', 80);
  // The range is clipped to 0 and 80, which is the whole text, so the block is shared instead of
  // copied.
  MStringT<60> whole = text.GetSubString(-3, 1000);
  EXPECT_EQ(whole.GetUnits(), text.GetUnits());
  EXPECT_EQ(text.GetReferenceCount(), 2);
  MStringT<60> literal("literal");
  EXPECT_EQ(literal.GetSubString(0, 7).GetConstantText(), literal.GetConstantText());
  EXPECT_TRUE(text.GetSubString(5, 0).IsEmpty());
  EXPECT_TRUE(text.GetSubString(80, 1).IsEmpty());
  EXPECT_EQ(Utf8(literal.GetSubString(2, 3)), "ter");
  // A true part is a new text under the usual limit: 60 characters go to the heap, 59 go inline.
  EXPECT_EQ(text.GetSubString(10, 60).GetStorageMode(), MStringT<60>::kHeap);
  EXPECT_EQ(text.GetSubString(10, 59).GetStorageMode(), MStringT<60>::kInline);
}

TEST(StringStorage, SharedCopiesSurviveConcurrentCopyAndRelease) {
  MStringT<60> source = Repeat('t', 500);
  constexpr int kThreads = 8;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&source, &mismatches, t] {
      for (int i = 0; i < 20000; ++i) {
        MStringT<60> copy(source);
        MStringT<24> name(copy);
        if (copy.GetLength() != 500 || name[499] != 't') ++mismatches;
        // The thread number shifts the turn, so that writers and plain copiers overlap on the
        // shared block.
        if ((i + t) % 7 == 0) {
          copy << "!";  // a writer makes its own block and leaves the shared one alone
          if (copy.GetReferenceCount() != 1 || source[500] != 0) ++mismatches;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  // Once all copies are gone, only the source's own reference may remain; a lost count update
  // would show here.
  EXPECT_EQ(source.GetReferenceCount(), 1);
}
