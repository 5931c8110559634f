#include <gtest/gtest.h>

#include <cstring>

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
  MStringT<60> escaped = convertor.ConvertSpecialChars(MStringT<60>("<a href='x'>&amp;\"\n"));
  MBuffer bytes = escaped.GetUTF8(1);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.m_Data),
               "&lt;a href=&apos;x&apos;&gt;&amp;amp;&quot;&#10;");
}
