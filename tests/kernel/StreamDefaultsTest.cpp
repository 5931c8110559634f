/*
 * Streams that override nothing are driven through the base pointer to pin down which operations
 * throw and which service name each error carries. WriteText is then checked for the bytes it
 * hands to Write, using a memory stream and a stream that records its calls. The last test turns
 * variants into text by writing over a string that is already filled.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "io/MFileStream.h"
#include "io/MStream.h"
#include "io/MVariant.h"
#include "kernel/MException.h"
#include "StringTestSupport.h"

namespace {

// A stream that implements nothing of its own.
class BareStream : public MStream {};

// A stream that only counts what reaches its Write.
class CountingStream : public MStream {
 public:
  std::vector<unsigned char> m_Bytes;
  int m_Writes = 0;
  void Write(const void* data, long long count) override {
    ++m_Writes;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    m_Bytes.insert(m_Bytes.end(), bytes, bytes + count);
  }
};

void ExpectNotImplemented(const std::function<void()>& operation, const char* service) {
  try {
    operation();
    // ADD_FAILURE records the failure and carries on, so the operations after this one are still
    // checked.
    ADD_FAILURE() << service << " did not throw";
  } catch (const MException& e) {
    EXPECT_EQ(Utf8(e.m_Message), std::string("Service \"") + service + "\" is not implemented.");
    EXPECT_EQ(e.m_Code, 1) << service;
    EXPECT_TRUE(e.m_Caption.IsEmpty()) << service;
  }
}

TEST(StreamDefaults, OperationsAStreamLacksNameTheMissingService) {
  BareStream bare;
  MVirtualFileStream virtualFile;
  // The casts give both list elements one type, which the braced list needs for its type to be
  // deduced.
  for (MStream* stream : {static_cast<MStream*>(&bare), static_cast<MStream*>(&virtualFile)}) {
    char byte = 0;
    ExpectNotImplemented([&] { stream->GetStream(); }, "return substream");
    ExpectNotImplemented([&] { stream->Write(&byte, 1); }, "write to stream");
    ExpectNotImplemented([&] { stream->Read(&byte, 1); }, "read from stream");
    ExpectNotImplemented([&] { stream->GetPosition(); }, "get stream position");
    ExpectNotImplemented([&] { stream->Flush(); }, "flush stream");
    ExpectNotImplemented([&] { stream->Eof(); }, "end of stream test");
    ExpectNotImplemented([&] { stream->Truncate(); }, "truncate stream");
    ExpectNotImplemented([&] { stream->GetSize(); }, "stream size detection");
    // WriteText ends in Write, so its error names the service of Write and not one of its own.
    ExpectNotImplemented([&] { stream->WriteText(Units(u"x")); }, "write to stream");
    // Unlike the operations above, IsOpen has a default answer and does not throw.
    EXPECT_TRUE(stream->IsOpen());
  }
  EXPECT_TRUE(virtualFile.m_FileName.IsEmpty());
}

TEST(StreamDefaults, WriteTextEncodesAsUTF8InOneWrite) {
  MMemoryStream memory;
  memory.WriteText(Units(u"gr\u00F6\u00DFe"));
  std::vector<unsigned char> bytes(memory.m_Data, memory.m_Data + memory.m_Size);
  // U+00F6 becomes C3 B6 and U+00DF becomes C3 9F, so five characters give seven bytes.
  EXPECT_EQ(bytes, (std::vector<unsigned char>{0x67, 0x72, 0xC3, 0xB6, 0xC3, 0x9F, 0x65}));

  CountingStream counting;
  counting.WriteText(Units(u"a\U0001F600"));  // a surrogate pair becomes one 4-byte sequence
  EXPECT_EQ(counting.m_Bytes, (std::vector<unsigned char>{0x61, 0xF0, 0x9F, 0x98, 0x80}));
  EXPECT_EQ(counting.m_Writes, 1);
  // A constant 8-bit text goes byte for byte, not encoded.
  CountingStream constant;
  constant.WriteText("gr\xF6\xDF" "e");
  EXPECT_EQ(constant.m_Bytes, (std::vector<unsigned char>{0x67, 0x72, 0xF6, 0xDF, 0x65}));
  CountingStream empty;
  empty.WriteText(MString());
  EXPECT_TRUE(empty.m_Bytes.empty());
}

TEST(StreamDefaults, VariantTextForm) {
  struct Case {
    MVariant value;
    const char* expected;
  } cases[] = {{MVariant(int32_t(-12)), "-12"}, {MVariant(1.5), "1.5"}, {MVariant("text"), "text"},
               {MVariant(int8_t(7)), "7"},       {MVariant(), ""}};
  for (const Case& c : cases) {
    // The old text must be replaced: an empty variant has to leave "" and not "previous".
    MStringT<60> out("previous");
    c.value.Get(out);
    EXPECT_EQ(Utf8(out), c.expected);
  }
}

}  // namespace
