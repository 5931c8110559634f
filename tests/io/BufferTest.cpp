/*
 * Exercises MBuffer as both owner of heap bytes (Allocate) and borrower of the caller's (Attach),
 * following that state through moves, copies, Clear and range checks. Further tests read an
 * escaped string through a buffer and churn heap-allocated MBuffer objects on several threads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "IoTestSupport.h"

#include "io/MBuffer.h"
#include "io/MEscapeConvertor.h"
#include "kernel/MString.h"

TEST(Buffer, OwnsOrBorrowsItsBytes) {
  MBuffer buffer;
  buffer.Allocate(4);
  std::memcpy(buffer.m_Data, "abcd", 4);
  buffer.Allocate(8);  // keeps the old bytes
  EXPECT_EQ(std::memcmp(buffer.m_Data, "abcd", 4), 0);
  EXPECT_EQ(buffer.GetSize(), 8);
  EXPECT_FALSE(buffer.IsAttached());

  char borrowed[3] = {1, 2, 3};
  buffer.Attach(borrowed, 3);  // frees the own bytes (ASan reports a leak otherwise)
  EXPECT_TRUE(buffer.IsAttached());
  MBuffer moved(std::move(buffer));
  EXPECT_EQ(moved.m_Data, reinterpret_cast<unsigned char*>(borrowed));
  EXPECT_EQ(buffer.m_Data, nullptr);
  moved.Clear();  // forgets the borrowed bytes without freeing them
  EXPECT_EQ(moved.GetSize(), 0);
  EXPECT_FALSE(moved.IsAttached());
  EXPECT_EQ(borrowed[2], 3);
  moved.Allocate(0);
  EXPECT_EQ(moved.GetSize(), 0);
}

TEST(EscapeConvertor, EscapesAmpersandsFirst) {
  MEscapeConvertor convertor;
  // Escaping the ampersand last would damage the other entities: "<" would become "&lt;" and then
  // "&amp;lt;". The input "&amp;" shows the intended single pass, ending as "&amp;amp;".
  MStringT<60> escaped = convertor.ConvertSpecialChars(MStringT<60>("<a href='x'>&amp;\"\n"));
  MBuffer bytes = escaped.GetUTF8(1);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.m_Data),
               "&lt;a href=&apos;x&apos;&gt;&amp;amp;&quot;&#10;");
}

TEST(Buffer, CopyIsOwnedEvenOfAttachedBytes) {
  char borrowed[4] = {'a', 'b', 'c', 'd'};
  MBuffer source;
  source.Attach(borrowed, 4);
  {
    MBuffer copy(source);
    EXPECT_FALSE(copy.IsAttached());
    EXPECT_NE(copy.m_Data, source.m_Data);
    // If the copy shared memory with its source, this write would show up in borrowed[0].
    copy.m_Data[0] = 'x';
  }  // destroying the copy leaves the borrowed bytes alone
  EXPECT_EQ(borrowed[0], 'a');
}

TEST(Buffer, StringLengthAndRangeChecks) {
  char bytes[5] = {'a', 'b', 0, 'c', 0};
  MBuffer buffer;
  buffer.Attach(bytes, 5);
  EXPECT_EQ(buffer.GetStringLength(0), 2);
  EXPECT_EQ(buffer.GetStringLength(4), 0);  // the last byte is the zero
  ExpectThrows([&] { buffer.GetStringLength(5); }, "Invalid buffer GetStringLength call.", 0);
  ExpectThrows([&] { buffer.GetStringLength(-1); }, "Invalid buffer GetStringLength call.", 0);
  // With the final zero gone, a scan from 3 passes 'c' and 'x' and reaches the end, so it must
  // throw rather than read on.
  bytes[4] = 'x';
  ExpectThrows([&] { buffer.GetStringLength(3); }, "Not a terminated string for GetStringLength.", 0);

  buffer.EnsureAvailable(5, 0);
  buffer.EnsureAvailable(0, 5);
  // The sums in the last two pairs exceed the signed 64-bit maximum by one, so a check that merely
  // added offset and size would overflow and might accept them.
  const long long bad[][2] = {{5, 1}, {-1, 1}, {0, -1}, {6, 0}, {1, 0x7FFFFFFFFFFFFFFFLL}, {0x7FFFFFFFFFFFFFFFLL, 1}};
  for (const auto& range : bad)
    ExpectThrows([&] { buffer.EnsureAvailable(range[0], range[1]); }, "Data range not available.", 0);
}

TEST(Buffer, HeapBuffersComeFromThePoolOnAnyThread) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 2000; ++i) {
        MBuffer* buffer = new MBuffer();
        buffer->Allocate(i % 7);
        delete buffer;
      }
    });
  for (std::thread& thread : threads) thread.join();
  // The worker threads are joined by now, so none of them can take the freed slot between the
  // delete and the next new.
  MBuffer* a = new MBuffer();
  delete a;
  MBuffer* b = new MBuffer();  // the freed slot is reused
  EXPECT_EQ(a, b);
  delete b;
}
