#pragma once
// MEncoding: the text codecs between strings (UTF-16) and bytes. Four kinds: ASCII, UTF-8,
// UTF-16 (little-endian, byte-order mark as header) and 28 table codecs for 8-bit code
// pages, found by encoding name with GetCodec. They decode and encode whole buffers, read
// lines through an MStreamReader and write text into an MStreamWriter.
//
// Two UTF-8 paths exist on purpose. UTF8Codec's static Decode and Encode are the string
// conversions (MStringT::SetUTF8, GetUTF8, file names): a byte that breaks a sequence is
// read again, the code points U+10FE01..U+10FEFF carry one raw byte, and a lone surrogate
// is left out alone. UTF8TextCodec is the codec object of text files and XML: the byte
// that breaks a sequence is consumed, and a high surrogate without its low half drops the
// unit that follows it too.
//
// The three Unicode and ASCII codec objects and the name registry of the table codecs are
// part of the global state (MGlobals::m_Codecs); the tables' reverse maps stay here.
//
// Threads: codecs hold no state of their own and are shared by every thread. The name
// registry and the tables' reverse maps are built once, on first use, under one lock, so
// any thread may look up and encode at any time; Clear (module unload) must not run while
// other threads still use the codecs.
#include <cstdint>

#include "io/MBuffer.h"
#include "kernel/MHashMap.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"

class MStream;
class MStreamReader;
class MStreamWriter;

namespace MEncoding {

// The codec interface. Codec objects live as long as the program; nobody deletes them
// through this interface (hence no virtual destructor).
class Codec {
 public:
  // The codec's name: "ascii", "utf8", "utf16", or a table's first name.
  virtual MStringT<60> GetName() const = 0;
  // The text of a buffer; never fails (bad bytes are skipped or marked, see each codec).
  virtual MStringT<60> Decode(const MBuffer& buffer) const = 0;
  // An owned buffer of exactly the encoded bytes, plus one zero character when terminate
  // is set. Characters the codec cannot represent are dropped.
  virtual MBuffer Encode(const MStringT<60>& text, char terminate) const = 0;
  // Reads and checks the codec's header (only UTF-16 has one).
  virtual void ReadHeader(MStream& stream) const;
  virtual void WriteHeader(MStream& stream) const;
  // Reads one line without its line end (line feed or zero; carriage returns are
  // skipped). The last line counts without a line end; false only when the data was
  // exhausted before any character. Never throws for the end of the data; other stream
  // errors pass through.
  virtual bool ReadLine(MStreamReader& reader, MStringT<60>& line) const = 0;
  virtual void WriteText(MStreamWriter& writer, const MStringT<60>& text) const = 0;
  // WriteText of the text and one line feed.
  virtual void WriteLine(MStreamWriter& writer, const MStringT<60>& text) const;

 protected:
  ~Codec() = default;
};

// Bytes are characters 0..255; encoding keeps one byte per character (letters beyond
// 255 lose their diacritics where the character table knows them).
class ASCIICodec : public Codec {
 public:
  MStringT<60> GetName() const override { return "ascii"; }
  MStringT<60> Decode(const MBuffer& buffer) const override;
  MBuffer Encode(const MStringT<60>& text, char terminate) const override;
  bool ReadLine(MStreamReader& reader, MStringT<60>& line) const override;
  void WriteText(MStreamWriter& writer, const MStringT<60>& text) const override;
};

// The string conversions of the runtime core (see the top of this header).
class UTF8Codec {
 public:
  // [any-thread] Decodes the buffer's bytes up to its count or a zero byte where a new
  // character would begin. Never throws on bad input: a sequence broken off by a byte
  // that is not a continuation byte (or by the end) gives U+0001 in its place; stray
  // continuation bytes and the bytes F8 to FF are skipped; every U+FEFF is dropped; code
  // points above U+FFFF become surrogate pairs.
  static MStringT<60> Decode(const MBuffer& buffer);
  // [any-thread] A new owned buffer of exactly the UTF-8 bytes, plus a zero byte when
  // terminate is non-zero. Surrogate pairs become 4-byte sequences (the pairs of U+10FE01
  // to U+10FEFF the one byte of the code point's low 8 bits); lone surrogates are left out.
  static MBuffer Encode(const MStringT<60>& text, char terminate);
};

// The UTF-8 codec object of text files. Decoding: a broken sequence gives U+0001 and the
// byte that broke it is consumed; stray continuation bytes and F8..FF vanish; U+FEFF is
// dropped wherever it occurs. Encoding: an unpaired high surrogate is dropped together with
// the unit after it; a lone low surrogate is dropped.
class UTF8TextCodec : public Codec {
 public:
  MStringT<60> GetName() const override { return "utf8"; }
  MStringT<60> Decode(const MBuffer& buffer) const override;
  MBuffer Encode(const MStringT<60>& text, char terminate) const override;
  bool ReadLine(MStreamReader& reader, MStringT<60>& line) const override;
  void WriteText(MStreamWriter& writer, const MStringT<60>& text) const override;
};

// UTF-16 little-endian; the header is the byte-order mark FF FE. ReadHeader throws
// "Could not read the required data from stream." (code 256) when fewer than two bytes
// come, "Invalid byte-order mark of UTF-16 text." (code 0) for other bytes.
class UTF16Codec : public Codec {
 public:
  MStringT<60> GetName() const override { return "utf16"; }
  MStringT<60> Decode(const MBuffer& buffer) const override;
  MBuffer Encode(const MStringT<60>& text, char terminate) const override;
  void ReadHeader(MStream& stream) const override;
  void WriteHeader(MStream& stream) const override;
  bool ReadLine(MStreamReader& reader, MStringT<60>& line) const override;
  void WriteText(MStreamWriter& writer, const MStringT<60>& text) const override;
};

constexpr int kTableCodecCount = 28;

// The constant part of a code-page table: up to seven names (the first is the codec's
// name; the list ends at the first null) and the characters of the bytes 0x80..0xFF,
// U+FFFD where the code page leaves a byte undefined.
struct EncodingTableData {
  const char* m_Names[8];
  uint16_t m_Characters[128];
};
extern const EncodingTableData kEncodingTableData[kTableCodecCount];

// An 8-bit code page: bytes below 0x80 are ASCII, the upper half comes from the table.
// Encoding drops characters the table does not hold (U+FFFD included).
class TableCodec : public Codec {
 public:
  const EncodingTableData* m_Table;  // borrowed: static data
  int m_Index;                       // position in the table order

  constexpr explicit TableCodec(int index) : m_Table(&kEncodingTableData[index]), m_Index(index) {}

  MStringT<60> GetName() const override { return m_Table->m_Names[0]; }
  MStringT<60> Decode(const MBuffer& buffer) const override;
  MBuffer Encode(const MStringT<60>& text, char terminate) const override;
  bool ReadLine(MStreamReader& reader, MStringT<60>& line) const override;
  void WriteText(MStreamWriter& writer, const MStringT<60>& text) const override;

  // The byte for a character, or -1 when the table does not hold it.
  int FindByte(unsigned character) const;
};

// The 28 table codecs in table order.
extern TableCodec TableCodecs[kTableCodecCount];

// The codecs GetCodec hands out by name: the three built-in ones, and the map from every
// table name to its table codec (not owned), built on the first look-up of a table name.
struct CodecRegistry {
  ASCIICodec m_ASCII;
  UTF8TextCodec m_UTF8;
  UTF16Codec m_UTF16;
  bool m_NamesRegistered = false;
  MHashMapStringT<TableCodec, 3> m_Names;
  // Guards the names and the tables' reverse maps while they are built or emptied.
  MLock m_Lock;

  // [any-thread] Empties the name map; the next table look-up registers the names again.
  void ClearNames();
};

// [any-thread] The codec for an encoding name: the empty name gives ASCII; "utf8"/"utf-8"
// and "utf16"/"utf-16" the Unicode codecs; any other name is looked up among the table
// names, ignoring case and accents. Throws "No codec found for encoding <name>." (code 0)
// for a name no codec answers to ("ascii" included). The codec lives as long as the program.
Codec* GetCodec(const MStringT<60>& name);

// [main-thread] Empties the name registry and the reverse maps; the next use builds them
// again; the codecs stay usable. Called when a module is destroyed.
void Clear();

}  // namespace MEncoding
