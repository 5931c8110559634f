#include "io/MEncoding.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "io/MStream.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"

namespace MEncoding {

MStringT<60> UTF8Codec::Decode(const MBuffer& buffer) {
  const unsigned char* bytes = buffer.m_Data;
  long long size = bytes ? buffer.m_Size : 0;
  std::vector<MChar> units;
  units.reserve(static_cast<size_t>(size > 0 ? size : 0));
  long long i = 0;
  while (i < size) {
    unsigned b = bytes[i];
    if (b == 0) break;
    if (b < 0x80) {
      units.push_back(MChar(static_cast<unsigned short>(b)));
      ++i;
      continue;
    }
    int following;
    uint32_t code;
    if (b < 0xC0 || b >= 0xF8) {  // stray continuation byte, or no UTF-8 lead byte
      ++i;
      continue;
    } else if (b < 0xE0) {
      following = 1;
      code = b & 0x1F;
    } else if (b < 0xF0) {
      following = 2;
      code = b & 0x0F;
    } else {
      following = 3;
      code = b & 0x07;
    }
    ++i;
    bool broken = false;
    for (int k = 0; k < following; ++k, ++i) {
      if (i >= size || (bytes[i] & 0xC0) != 0x80) {
        broken = true;
        break;
      }
      code = (code << 6) | (bytes[i] & 0x3F);
    }
    if (broken) {
      // The byte that broke the sequence is read again as the start of a character.
      units.push_back(MChar(1));
      continue;
    }
    if (code == 0xFEFF) continue;
    if (code > 0xFFFF) {
      uint32_t offset = code - 0x10000;
      units.push_back(MChar(static_cast<unsigned short>(0xD800 + ((offset >> 10) & 0x3FF))));
      units.push_back(MChar(static_cast<unsigned short>(0xDC00 + (offset & 0x3FF))));
    } else {
      units.push_back(MChar(static_cast<unsigned short>(code)));
    }
  }
  MStringT<60> text;
  text.SetUnits(units.data(), static_cast<int>(units.size()));
  return text;
}

namespace {
// Visits the bytes of the encoding one at a time, so sizing and writing share one walk.
template <class Sink>
void EncodeUnits(MTextView text, Sink&& put) {
  for (int i = 0; i < text.m_Length; ++i) {
    unsigned u = text[i];
    if (u < 0x80) {
      put(u);
    } else if (u < 0x800) {
      put(0xC0 | (u >> 6));
      put(0x80 | (u & 0x3F));
    } else if (u < 0xD800 || u > 0xDFFF) {
      put(0xE0 | (u >> 12));
      put(0x80 | ((u >> 6) & 0x3F));
      put(0x80 | (u & 0x3F));
    } else if (u <= 0xDBFF && i + 1 < text.m_Length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      uint32_t code = 0x10000 + (((u - 0xD800) << 10) | (text[i + 1] - 0xDC00u));
      ++i;
      if (code >= 0x10FE01 && code <= 0x10FEFF) {
        // Private-use code points that carry one raw byte each.
        put(code & 0xFF);
      } else {
        put(0xF0 | (code >> 18));
        put(0x80 | ((code >> 12) & 0x3F));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
      }
    }
    // A lone surrogate is left out.
  }
}
}  // namespace

MBuffer UTF8Codec::Encode(const MStringT<60>& text, char terminate) {
  MTextView view = text.GetView();
  long long size = 0;
  EncodeUnits(view, [&size](unsigned) { ++size; });
  MBuffer buffer;
  buffer.Allocate(size + (terminate ? 1 : 0));
  unsigned char* out = buffer.m_Data;
  EncodeUnits(view, [&out](unsigned byte) { *out++ = static_cast<unsigned char>(byte); });
  if (terminate) *out = 0;
  return buffer;
}

}  // namespace MEncoding

// ---- Codec objects ------------------------------------------------------------------------

namespace MEncoding {

namespace {

MStringT<60> TextOf(const std::vector<MChar>& units) {
  MStringT<60> text;
  text.SetUnits(units.data(), static_cast<int>(units.size()));
  return text;
}

// The next byte of a reader, or false at the end of its data (the end of text, not an error).
bool NextByte(MStreamReader& reader, unsigned char& byte) {
  if (reader.m_Position >= reader.m_Count && !reader.Fill(0)) return false;
  byte = reader.m_Data[reader.m_Position++];
  return true;
}

// Line gathering common to the codecs: a unit 0 or 10 ends the line, 13 is skipped.
// Returns true when the line is complete.
bool AddLineUnit(std::vector<MChar>& units, unsigned unit) {
  if (unit == 0 || unit == 10) return true;
  if (unit != 13) units.push_back(MChar(static_cast<unsigned short>(unit)));
  return false;
}

bool FinishLine(MStringT<60>& line, const std::vector<MChar>& units, bool ended) {
  line = TextOf(units);
  return ended || !units.empty();
}

// The UTF-8 decoding state of the text codec: feeds bytes, hands out code points.
class UTF8Decoder {
 public:
  // Returns the code point completed by this byte, or -1 when none is.
  long Feed(unsigned byte) {
    if (m_Expected == 0) {
      if (byte < 0x80) return static_cast<long>(byte);
      if (byte >= 0xC0 && byte <= 0xDF) Start(1, byte & 0x1F);
      else if (byte >= 0xE0 && byte <= 0xEF) Start(2, byte & 0x0F);
      else if (byte >= 0xF0 && byte <= 0xF7) Start(3, byte & 0x07);
      return -1;  // a lead byte, a stray continuation byte or F8..FF
    }
    if (byte < 0x80 || byte > 0xBF) {
      // The breaking byte is consumed with the broken sequence.
      m_Expected = 0;
      return 1;
    }
    m_Value = (m_Value << 6) | (byte & 0x3F);
    return --m_Expected == 0 ? static_cast<long>(m_Value) : -1;
  }

 private:
  void Start(int expected, unsigned value) {
    m_Expected = expected;
    m_Value = value;
  }
  int m_Expected = 0;
  uint32_t m_Value = 0;
};

// Puts out a code point as UTF-16 units; U+FEFF vanishes.
void PutCodePoint(std::vector<MChar>& units, uint32_t cp) {
  if (cp >= 0x10000) {
    units.push_back(MChar(static_cast<unsigned short>(0xD800 + ((cp - 0x10000) >> 10))));
    units.push_back(MChar(static_cast<unsigned short>(0xDC00 + (cp & 0x3FF))));
  } else if (cp != 0xFEFF) {
    units.push_back(MChar(static_cast<unsigned short>(cp)));
  }
}

// The UTF-8 bytes of the text codec's encoding, one at a time.
template <class Sink>
void EncodeTextUnits(MTextView text, Sink&& put) {
  unsigned pendingHigh = 0;
  for (int i = 0; i < text.m_Length; ++i) {
    unsigned u = text[i];
    if (pendingHigh) {
      if (u >= 0xDC00 && u <= 0xDFFF) {
        uint32_t cp = (pendingHigh - 0xD800) * 1024 + (u - 0xDC00) + 0x10000;
        put(0xF0 | (cp >> 18));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
      }
      pendingHigh = 0;  // a unit that does not complete the pair goes with it
      continue;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      pendingHigh = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      // a lone low surrogate is dropped
    } else if (u < 0x80) {
      put(u);
    } else if (u < 0x800) {
      put(0xC0 | (u >> 6));
      put(0x80 | (u & 0x3F));
    } else {
      put(0xE0 | (u >> 12));
      put(0x80 | ((u >> 6) & 0x3F));
      put(0x80 | (u & 0x3F));
    }
  }
}

MBuffer ShrinkTo(MBuffer buffer, long long size) {
  buffer.Allocate(size);
  return buffer;
}

// ---- Registry and reverse maps ----------------------------------------------------------

// The tables' reverse maps, character to byte; each is built the first time its table
// encodes. Never destroyed: codecs may encode in static destructors of other objects.
using ReverseMap = MHashMapBaseT<MHashMapItemT<MStaticListItem<uint16_t>, MStaticListItem<unsigned char>, 0>>;
struct ReverseMaps {
  std::atomic<bool> m_Built[kTableCodecCount] = {};
  ReverseMap m_Maps[kTableCodecCount];
};

// Made on first use only: a clean-up that finds none has nothing to clear, and a library
// that never encoded through a table leaves nothing behind when it is unloaded.
std::atomic<ReverseMaps*> ReverseMapsMade{nullptr};

ReverseMaps& TheReverseMaps() {
  ReverseMaps* maps = ReverseMapsMade.load(std::memory_order_acquire);
  if (maps) return *maps;
  ReverseMaps* made = new ReverseMaps();
  if (ReverseMapsMade.compare_exchange_strong(maps, made, std::memory_order_acq_rel)) return *made;
  delete made;
  return *maps;
}

CodecRegistry& TheRegistry() { return MGlobalsInstance.m_Codecs; }

// Encoding names compare ignoring case and accents.
bool SameName(const MStringT<60>& name, const char* key) {
  const MStringT<60> other(key);
  return name.GetLength() == other.GetLength() && MStringT<60>::CompareStrings(name, 0, other, 0, 2147483647) == 0;
}

}  // namespace

TableCodec TableCodecs[kTableCodecCount] = {
    TableCodec(0),  TableCodec(1),  TableCodec(2),  TableCodec(3),  TableCodec(4),  TableCodec(5),  TableCodec(6),
    TableCodec(7),  TableCodec(8),  TableCodec(9),  TableCodec(10), TableCodec(11), TableCodec(12), TableCodec(13),
    TableCodec(14), TableCodec(15), TableCodec(16), TableCodec(17), TableCodec(18), TableCodec(19), TableCodec(20),
    TableCodec(21), TableCodec(22), TableCodec(23), TableCodec(24), TableCodec(25), TableCodec(26), TableCodec(27),
};

void CodecRegistry::ClearNames() {
  MLockerT<1> locker(m_Lock);
  m_Names.Clear();
  m_NamesRegistered = false;
}

Codec* GetCodec(const MStringT<60>& name) {
  CodecRegistry& registry = TheRegistry();
  if (name.IsEmpty()) return &registry.m_ASCII;
  if (SameName(name, "utf8") || SameName(name, "utf-8")) return &registry.m_UTF8;
  if (SameName(name, "utf16") || SameName(name, "utf-16")) return &registry.m_UTF16;
  {
    // Several threads may load their first text file at once: one of them registers.
    MLockerT<1> locker(registry.m_Lock);
    if (!registry.m_NamesRegistered) {
      for (TableCodec& codec : TableCodecs) {
        for (const char* const* n = codec.m_Table->m_Names; *n; ++n) {
          const MStringT<60> key(*n);
          if (!registry.m_Names.Get(key)) registry.m_Names.Add(key, &codec);  // the first table keeps a name
        }
      }
      registry.m_NamesRegistered = true;
    }
    if (TableCodec* found = registry.m_Names.Get(name)) return found;
  }
  MStringT<60> message("No codec found for encoding ");
  message << name;
  message << ".";
  throw MException("", message, 0);
}

void Clear() {
  CodecRegistry& registry = TheRegistry();
  registry.ClearNames();
  MLockerT<1> locker(registry.m_Lock);
  ReverseMaps* reverse = ReverseMapsMade.load(std::memory_order_acquire);
  if (!reverse) return;
  for (int i = 0; i < kTableCodecCount; ++i) {
    reverse->m_Built[i].store(false, std::memory_order_relaxed);
    reverse->m_Maps[i].Clear();
  }
}

// ---- Codec defaults -----------------------------------------------------------------------

void Codec::ReadHeader(MStream&) const {}
void Codec::WriteHeader(MStream&) const {}

void Codec::WriteLine(MStreamWriter& writer, const MStringT<60>& text) const {
  MStringT<60> line(text);
  line << "\n";
  WriteText(writer, line);
}

// ---- ASCII --------------------------------------------------------------------------------

MStringT<60> ASCIICodec::Decode(const MBuffer& buffer) const {
  std::vector<MChar> units;
  for (long long i = 0; buffer.m_Data && i < buffer.m_Size && buffer.m_Data[i]; ++i)
    units.push_back(MChar(static_cast<unsigned short>(buffer.m_Data[i])));
  return TextOf(units);
}

MBuffer ASCIICodec::Encode(const MStringT<60>& text, char terminate) const { return text.CreateASCII(terminate); }

bool ASCIICodec::ReadLine(MStreamReader& reader, MStringT<60>& line) const {
  std::vector<MChar> units;
  unsigned char byte;
  while (NextByte(reader, byte))
    if (AddLineUnit(units, byte)) return FinishLine(line, units, true);
  return FinishLine(line, units, false);
}

void ASCIICodec::WriteText(MStreamWriter& writer, const MStringT<60>& text) const {
  for (int i = 0; i < text.GetLength(); ++i) writer.PutByte(static_cast<unsigned char>(text[i] & 0xFF));
}

// ---- UTF-8 text codec ---------------------------------------------------------------------

MStringT<60> UTF8TextCodec::Decode(const MBuffer& buffer) const {
  std::vector<MChar> units;
  UTF8Decoder decoder;
  long long size = buffer.m_Data ? buffer.m_Size : 0;
  units.reserve(static_cast<size_t>(size > 0 ? size : 0));
  for (long long i = 0; i < size; ++i) {
    unsigned byte = buffer.m_Data[i];
    long cp = decoder.Feed(byte);
    if (cp < 0) continue;
    if (byte == 0 && cp == 0) break;  // a zero byte where a character begins ends the text
    PutCodePoint(units, static_cast<uint32_t>(cp));
  }
  return TextOf(units);
}

MBuffer UTF8TextCodec::Encode(const MStringT<60>& text, char terminate) const {
  MBuffer buffer;
  buffer.Allocate(3LL * text.GetLength() + 1);
  long long size = 0;
  unsigned char* out = buffer.m_Data;
  EncodeTextUnits(text.GetView(), [&](unsigned byte) { out[size++] = static_cast<unsigned char>(byte); });
  if (terminate) out[size++] = 0;
  return ShrinkTo(std::move(buffer), size);
}

bool UTF8TextCodec::ReadLine(MStreamReader& reader, MStringT<60>& line) const {
  std::vector<MChar> units;
  UTF8Decoder decoder;
  unsigned char byte;
  while (NextByte(reader, byte)) {
    long cp = decoder.Feed(byte);
    if (cp < 0) continue;
    if (cp == 0 || cp == 10) return FinishLine(line, units, true);
    if (cp != 13) PutCodePoint(units, static_cast<uint32_t>(cp));
  }
  return FinishLine(line, units, false);
}

void UTF8TextCodec::WriteText(MStreamWriter& writer, const MStringT<60>& text) const {
  EncodeTextUnits(text.GetView(), [&](unsigned byte) { writer.PutByte(static_cast<unsigned char>(byte)); });
}

// ---- UTF-16 -------------------------------------------------------------------------------

MStringT<60> UTF16Codec::Decode(const MBuffer& buffer) const {
  std::vector<MChar> units;
  long long count = buffer.m_Data ? buffer.m_Size / 2 : 0;
  for (long long i = 0; i < count; ++i) {
    unsigned unit = buffer.m_Data[2 * i] | (buffer.m_Data[2 * i + 1] << 8);
    if (unit == 0) break;
    units.push_back(MChar(static_cast<unsigned short>(unit)));
  }
  return TextOf(units);
}

MBuffer UTF16Codec::Encode(const MStringT<60>& text, char terminate) const {
  int length = text.GetLength();
  MBuffer buffer;
  buffer.Allocate(2LL * (length + (terminate ? 1 : 0)));
  for (int i = 0; i < length; ++i) {
    unsigned unit = text[i];
    buffer.m_Data[2 * i] = static_cast<unsigned char>(unit);
    buffer.m_Data[2 * i + 1] = static_cast<unsigned char>(unit >> 8);
  }
  if (terminate) buffer.m_Data[2 * length] = buffer.m_Data[2 * length + 1] = 0;
  return buffer;
}

void UTF16Codec::ReadHeader(MStream& stream) const {
  unsigned char first, second;
  if (stream.Read(&first, 1) < 1) MStream::ThrowOperatorError();
  if (stream.Read(&second, 1) < 1) MStream::ThrowOperatorError();
  if (first != 0xFF || second != 0xFE) throw MException("", "Invalid byte-order mark of UTF-16 text.", 0);
}

void UTF16Codec::WriteHeader(MStream& stream) const {
  static const unsigned char kMark[2] = {0xFF, 0xFE};
  stream.Write(kMark, 2);
}

bool UTF16Codec::ReadLine(MStreamReader& reader, MStringT<60>& line) const {
  std::vector<MChar> units;
  for (;;) {
    int left = reader.m_Count - reader.m_Position;
    if (left < 2) {
      // An odd byte waits at the front for its partner; alone at the end it is dropped.
      reader.Fill(left > 0 ? left : 0);
      if (reader.m_Count < 2) return FinishLine(line, units, false);
    }
    unsigned unit = reader.m_Data[reader.m_Position] | (reader.m_Data[reader.m_Position + 1] << 8);
    reader.m_Position += 2;
    if (AddLineUnit(units, unit)) return FinishLine(line, units, true);
  }
}

void UTF16Codec::WriteText(MStreamWriter& writer, const MStringT<60>& text) const {
  for (int i = 0; i < text.GetLength(); ++i) {
    unsigned unit = text[i];
    unsigned char bytes[2] = {static_cast<unsigned char>(unit), static_cast<unsigned char>(unit >> 8)};
    writer.Put(bytes, 2);
  }
}

// ---- Table codecs -------------------------------------------------------------------------

namespace {
unsigned TableCharacter(const EncodingTableData* table, unsigned byte) {
  return byte < 0x80 ? byte : table->m_Characters[byte - 0x80];
}
}  // namespace

int TableCodec::FindByte(unsigned character) const {
  if (character < 0x80) return static_cast<int>(character);
  ReverseMaps& maps = TheReverseMaps();
  if (!maps.m_Built[m_Index].load(std::memory_order_acquire)) {
    MLockerT<1> locker(TheRegistry().m_Lock);
    if (!maps.m_Built[m_Index].load(std::memory_order_relaxed)) {
      auto& reverse = maps.m_Maps[m_Index];
      for (int i = 0; i < 128; ++i) {
        uint16_t c = m_Table->m_Characters[i];
        if (c != 0xFFFD && !reverse.Get(c)) reverse.Add(c, static_cast<unsigned char>(0x80 + i));  // the first byte wins
      }
      maps.m_Built[m_Index].store(true, std::memory_order_release);
    }
  }
  const auto& reverse = maps.m_Maps[m_Index];
  const unsigned char* found = reverse.Get(static_cast<uint16_t>(character));
  return found ? *found : -1;
}

MStringT<60> TableCodec::Decode(const MBuffer& buffer) const {
  std::vector<MChar> units;
  for (long long i = 0; buffer.m_Data && i < buffer.m_Size && buffer.m_Data[i]; ++i)
    units.push_back(MChar(static_cast<unsigned short>(TableCharacter(m_Table, buffer.m_Data[i]))));
  return TextOf(units);
}

MBuffer TableCodec::Encode(const MStringT<60>& text, char terminate) const {
  MBuffer buffer;
  buffer.Allocate(text.GetLength() + 1LL);
  long long size = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    int byte = FindByte(text[i]);
    if (byte >= 0) buffer.m_Data[size++] = static_cast<unsigned char>(byte);
  }
  if (terminate) buffer.m_Data[size++] = 0;
  return ShrinkTo(std::move(buffer), size);
}

bool TableCodec::ReadLine(MStreamReader& reader, MStringT<60>& line) const {
  std::vector<MChar> units;
  unsigned char byte;
  while (NextByte(reader, byte))
    if (AddLineUnit(units, TableCharacter(m_Table, byte))) return FinishLine(line, units, true);
  return FinishLine(line, units, false);
}

void TableCodec::WriteText(MStreamWriter& writer, const MStringT<60>& text) const {
  for (int i = 0; i < text.GetLength(); ++i) {
    int byte = FindByte(text[i]);
    if (byte >= 0) writer.PutByte(static_cast<unsigned char>(byte));
  }
}

}  // namespace MEncoding
