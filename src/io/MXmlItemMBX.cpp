// The binary form of trees ("MBX"), its compressed variant, the "$" line and the load
// dispatch over all stored forms.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <typeinfo>

#include "io/MFileStream.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MZLibStream.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"

namespace {
constexpr unsigned char kMagic[4] = {0x00, 'M', 'B', 'X'};
constexpr long long kChunk = 65536;

// Item names as UTF-8 with a terminator.
void PutItemName(MStreamWriter& writer, const MStringT<60>& name) {
  if (const char* bytes = name.GetConstantText()) {
    writer.PutBlock(bytes, name.GetLength() + 1);
    return;
  }
  MBuffer utf8 = name.GetUTF8(1);
  writer.PutBlock(utf8.m_Data, utf8.m_Size);
}

// Attribute names in their 8-bit form: characters from 256 up lose their diacritics and
// keep the low byte.
void PutAttributeName(MStreamWriter& writer, const MStringT<24>& name) {
  if (const char* bytes = name.GetConstantText()) {
    writer.PutBlock(bytes, name.GetLength() + 1);
    return;
  }
  for (int i = 0; i < name.GetLength(); ++i) {
    unsigned code = name[i];
    if (code >= 256) code = static_cast<unsigned short>(MChar(static_cast<unsigned short>(code)).GetWithoutDiacritics());
    writer.PutByte(static_cast<unsigned char>(code));
  }
  writer.PutByte(0);
}

void PutItemHead(MStreamWriter& writer, const MXmlItem& item) {
  writer.PutByte('X');
  PutItemName(writer, item.m_Name);
  for (MAttribute* a = item.m_Attributes.GetHead(); a; a = a->m_Next) {
    writer.PutByte('A');
    PutAttributeName(writer, a->m_Name.GetString());
    a->m_Value.Save(writer);
  }
  if (!item.m_Value.IsEmpty()) {
    writer.PutByte('V');
    item.m_Value.Save(writer);
  }
}

[[noreturn]] void ThrowMBX(const char* message, int code = 0) { throw MException("", message, code); }

// Attribute slots for one reading, taken from the pool a batch at a time so its lock is
// entered once per batch; the slots not used go back when the reading ends or fails, in
// the order that leaves the pool as if they had never been taken.
class AttributeSlots {
 public:
  AttributeSlots() = default;
  AttributeSlots(const AttributeSlots&) = delete;
  AttributeSlots& operator=(const AttributeSlots&) = delete;
  ~AttributeSlots() {
    std::reverse(m_Slots + m_Taken, m_Slots + m_Count);
    MGlobalsInstance.m_AttributePool.FreeMany(m_Slots + m_Taken, m_Count - m_Taken);
  }

  // A slot; the memory of the one kAhead places later is asked for meanwhile.
  void* Take() {
    if (m_Taken == m_Count) Refill();
    if (m_Taken + kAhead < m_Count) Pool::PrefetchSlot(m_Slots[m_Taken + kAhead]);
    return m_Slots[m_Taken++];
  }
  // Gives back the slot Take gave last.
  void Untake() { --m_Taken; }

 private:
  void Refill() {
    m_Taken = m_Count = 0;
    MGlobalsInstance.m_AttributePool.AllocMany(m_Slots, kBatch);
    m_Count = kBatch;
    for (size_t i = 0; i < kAhead; ++i) Pool::PrefetchSlot(m_Slots[i]);
  }

  using Pool = decltype(MGlobalsInstance.m_AttributePool);
  static constexpr size_t kBatch = 32;
  static constexpr size_t kAhead = 4;
  size_t m_Taken = 0;
  size_t m_Count = 0;
  void* m_Slots[kBatch];
};

// Remembers where a stream stands; streams without positions count from 0.
long long PositionOf(MStream& stream) {
  try {
    return stream.GetPosition();
  } catch (MException&) {
    return 0;
  }
}

// The length of the zero-terminated text at position, as MBuffer::GetStringLength gives it
// (with its exceptions), scanning eight bytes at a time while they lie inside the buffer.
long long TextLength(const MBuffer& buffer, long long position) {
  const long long size = buffer.m_Size;
  if (position < 0 || position >= size) return buffer.GetStringLength(position);
  const unsigned char* bytes = buffer.m_Data + position;
  const long long available = size - position;
  long long i = 0;
  for (; i + 8 <= available; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    const uint64_t zeros = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
    if (zeros) return i + (__builtin_ctzll(zeros) >> 3);
  }
  for (; i < available; ++i)
    if (bytes[i] == 0) return i;
  return buffer.GetStringLength(position);  // throws: no terminator
}

// Whether n bytes (below 24) at a and b are equal, read in words that stay within them.
bool SameBytes(const unsigned char* a, const unsigned char* b, long long n) {
  auto word8 = [](const unsigned char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  };
  auto word4 = [](const unsigned char* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  };
  if (n >= 8) {
    if (word8(a) != word8(b) || word8(a + n - 8) != word8(b + n - 8)) return false;
    return n <= 16 || word8(a + 8) == word8(b + 8);
  }
  if (n >= 4) return word4(a) == word4(b) && word4(a + n - 4) == word4(b + n - 4);
  for (long long i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Names repeat from item to item: the names met last, by their stored bytes (fewer than
// 24), with the name made from them, so a repeat is copied instead of decoded (and, for
// attributes, hashed). Open addressing over a few neighbouring entries keeps names that
// meet at one entry apart until the table fills; then a new name replaces the first of them.
template <class Name>
class RecentNames {
 public:
  // The name of the bytes, or null when they were not met lately; where tells Remember
  // where to keep a new one.
  const Name* Find(const unsigned char* bytes, long long length, int& where) const {
    if (length >= kLongest) {
      where = -1;
      return nullptr;
    }
    const unsigned last = bytes[length > 0 ? length - 1 : 0];
    const unsigned beforeLast = bytes[length > 1 ? length - 2 : 0];
    const uint32_t key = static_cast<uint32_t>(length) | bytes[0] << 8 | last << 16 | beforeLast << 24;
    const int first = static_cast<int>((key * 0x9E3779B1u) >> (32 - kBits));
    where = first;
    for (int probe = 0; probe < kProbes; ++probe) {
      const int index = (first + probe) & (kEntries - 1);
      const Entry& entry = m_Entries[index];
      if (entry.m_Length < 0) {
        where = index;
        return nullptr;
      }
      if (entry.m_Length == length && SameBytes(entry.m_Bytes, bytes, length)) return &entry.m_Name;
    }
    return nullptr;
  }
  void Remember(int where, const unsigned char* bytes, long long length, const Name& name) {
    if (where < 0) return;
    Entry& entry = m_Entries[where];
    entry.m_Length = static_cast<int>(length);
    std::memcpy(entry.m_Bytes, bytes, static_cast<size_t>(length));
    entry.m_Name = name;
  }

 private:
  static constexpr long long kLongest = 24;
  static constexpr int kBits = 6;
  static constexpr int kEntries = 1 << kBits;
  static constexpr int kProbes = 4;
  struct Entry {
    int m_Length = -1;
    unsigned char m_Bytes[kLongest];
    Name m_Name;
  };
  Entry m_Entries[kEntries];
};

// Whether the binary form gives the text back unchanged: the readers end a text at a NUL
// and a lone surrogate does not survive UTF-8.
bool TextComesBack(const MStringT<60>& text) {
  for (int i = 0; i < text.GetLength(); ++i) {
    const unsigned unit = text[i];
    if (unit == 0) return false;
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      if (unit >= 0xDC00 || i + 1 == text.GetLength() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    }
  }
  return true;
}

// The writer keeps attribute names as 8-bit text and the reader drops characters up to
// 32 from names with blanks.
bool AttributeNameComesBack(const MStringT<24>& name) {
  for (int i = 0; i < name.GetLength(); ++i)
    if (name[i] <= 32 || name[i] >= 256) return false;
  return true;
}

// Integers come back in the narrowest kind that holds them; texts as MBX keeps them.
bool ValueComesBack(const MVariant& value) {
  switch (value.GetType()) {
    case MVariant::kInt64:
    case MVariant::kInt32:
    case MVariant::kInt16:
    case MVariant::kInt8: {
      const int64_t v = value.GetInt64();
      const MVariant::Type narrowest = v >= INT8_MIN && v <= INT8_MAX     ? MVariant::kInt8
                                       : v >= INT16_MIN && v <= INT16_MAX ? MVariant::kInt16
                                       : v >= INT32_MIN && v <= INT32_MAX ? MVariant::kInt32
                                                                          : MVariant::kInt64;
      return value.GetType() == narrowest;
    }
    case MVariant::kString: return TextComesBack(value.GetString());
    default: return true;
  }
}

bool ItemComesBack(const MXmlItem& item) {
  if (item.m_Marks != 0 || !TextComesBack(item.m_Name) || !ValueComesBack(item.m_Value)) return false;
  for (const MAttribute* a = item.GetFirstAttribute(); a; a = a->m_Next)
    if (!AttributeNameComesBack(a->m_Name.GetString()) || !ValueComesBack(a->m_Value)) return false;
  return true;
}

// The whole tree below root, in the order of MXmlItem::SaveMBX_, within the readers' depth.
bool TreeComesBack(const MXmlItem& root) {
  const MXmlItem* item = &root;
  int depth = 0;
  if (!ItemComesBack(*item)) return false;
  for (;;) {
    if (const MXmlItem* child = item->GetFirstSubItem()) {
      if (++depth > MXmlItem::kMaxDepth) return false;
      item = child;
      if (!ItemComesBack(*item)) return false;
      continue;
    }
    for (;;) {
      if (item == &root) return true;
      if (item->m_Next) {
        item = item->m_Next;
        if (!ItemComesBack(*item)) return false;
        break;
      }
      item = item->m_Parent;
      --depth;
    }
  }
}
}  // namespace

void MXmlItem::SaveMBX(MStream& stream, char compressed) const {
  if (DisableMBX) {
    SaveXML(stream, compressed, 0);
    return;
  }
  if (compressed) {
    MZLibStream zlib;
    zlib.Reset(&stream, 1, 100);
    SaveMBX(zlib, 0);
    zlib.Finalize();
    zlib.Close();
    return;
  }
  MStreamWriter writer(&stream, 1024);
  writer.PutBlock(kMagic, 4);
  SaveMBX_(writer, 0);
  writer.WriteWaiting();
}

void MXmlItem::SaveMBX_(MStreamWriter& writer, int depth) const {
  // Pre-order walk over the parent links instead of recursion: trees built in code may be
  // deeper than any stack.
  const MXmlItem* item = this;
  PutItemHead(writer, *item);
  for (;;) {
    if (const MXmlItem* child = item->m_Children.GetHead()) {
      item = child;
      PutItemHead(writer, *item);
      continue;
    }
    for (;;) {
      if (item == this) {
        writer.PutByte(depth < 1 ? '~' : '/');
        return;
      }
      writer.PutByte('/');
      if (item->m_Next) {
        item = item->m_Next;
        PutItemHead(writer, *item);
        break;
      }
      item = item->m_Parent;
    }
  }
}

void MXmlItem::SaveMBX(const MStringT<60>& path, char compressed) const {
  if (DisableMBX) {
    SaveXML(path, compressed);
    return;
  }
  MMemoryStream memory;
  SaveMBX(memory, compressed);
  // The old file goes only once the new one is complete on the disk.
  MFileReplacement file(path);
  memory.Seek(0, MStream::kSeekFromBeginning);
  memory.CopyTo(file, memory.GetSize());
  file.Commit();
}

void MXmlItem::LoadMBX(MStream& stream) {
  Clear();
  unsigned char magic[4];
  if (stream.Read(magic, 4) != 4 || std::memcmp(magic, kMagic, 4) != 0) ThrowMBX("Not an MBX file.");
  MBuffer buffer;
  if (typeid(stream) == typeid(MMemoryStream)) {
    // A memory stream's bytes are read where they lie; the stream ends up past them as
    // after reading them out.
    MMemoryStream& memory = static_cast<MMemoryStream&>(stream);
    const long long start = memory.m_Position < memory.m_Size ? memory.m_Position : memory.m_Size;
    buffer.Attach(memory.m_Data + start, memory.m_Size - start);
    memory.m_Position = memory.m_Size > memory.m_Position ? memory.m_Size : memory.m_Position;
    LoadMBX_(buffer, 0);
    return;
  }
  long long size = 0, capacity = kChunk;
  buffer.Allocate(capacity);
  for (;;) {
    if (size + kChunk > capacity) buffer.Allocate(capacity *= 2);
    long long n = stream.Read(buffer.m_Data + size, kChunk);
    size += n;
    if (n < kChunk) break;
  }
  buffer.m_Size = size;
  LoadMBX_(buffer, 0);
}

void MXmlItem::LoadMBX_(MBuffer& buffer, long long position) {
  RecentNames<MStringT<60>> itemNames;
  RecentNames<MStringAndHashT<24>> attributeNames;
  AttributeSlots slots;
  MXmlItem* current = nullptr;
  int depth = 0;
  const long long size = buffer.m_Size;
  for (;;) {
    if (position < 0 || position >= size) ThrowMBX("Unexpected MBX end.");
    unsigned char command = buffer.m_Data[position++];
    switch (command) {
      case 'X': {
        long long length = TextLength(buffer, position);
        const unsigned char* bytes = buffer.m_Data + position;
        int where;
        const MStringT<60>* seen = itemNames.Find(bytes, length, where);
        MStringT<60> name;
        if (!seen) {
          long long i = 0;
          while (i < length && bytes[i] < 0x80) ++i;
          if (i == length) {
            name.SetText8(reinterpret_cast<const char*>(bytes), static_cast<int>(length));
          } else {
            // The writer stores item names as UTF-8: read them back as such, so names
            // beyond ASCII survive a round trip.
            MBuffer utf8;
            utf8.Attach(const_cast<unsigned char*>(bytes), length);
            name.SetUTF8(utf8);
          }
          itemNames.Remember(where, bytes, length, name);
          seen = &name;
        }
        position += length + 1;
        if (!current) {
          m_Name = *seen;
          current = this;
        } else {
          if (++depth > kMaxDepth) ThrowMBX("The items are nested too deeply.", 256);
          current = new MXmlItem(*seen, current);
        }
        break;
      }
      case 'A': {
        if (!current) ThrowMBX("MBX command found outside of any item.");
        long long length = TextLength(buffer, position);
        const unsigned char* bytes = buffer.m_Data + position;
        int where;
        MAttribute* attribute;
        if (const MStringAndHashT<24>* seen = attributeNames.Find(bytes, length, where)) {
          attribute = ::new (slots.Take()) MAttribute(*seen);
        } else {
          MStringT<24> name;  // the attribute's own capacity: copied in without widening again
          if (std::memchr(bytes, ' ', static_cast<size_t>(length))) {
            // Names with blanks lose every character up to code 32.
            std::string kept;
            for (long long i = 0; i < length; ++i)
              if (bytes[i] > 32) kept.push_back(static_cast<char>(bytes[i]));
            name.SetText8(kept.data(), static_cast<int>(kept.size()));
          } else {
            name.SetText8(reinterpret_cast<const char*>(bytes), static_cast<int>(length));
          }
          MStringAndHashT<24> key;
          key.SetString(name);
          attributeNames.Remember(where, bytes, length, key);
          attribute = ::new (slots.Take()) MAttribute(key);
        }
        try {
          position = attribute->m_Value.Load(buffer, position + length + 1);
        } catch (...) {
          attribute->~MAttribute();
          slots.Untake();
          throw;
        }
        current->m_Attributes.Append(attribute);
        break;
      }
      case 'V':
        if (!current) ThrowMBX("MBX command found outside of any item.");
        position = current->m_Value.Load(buffer, position);
        break;
      case '/':
        if (!current) ThrowMBX("MBX command found outside of any item.");
        if (current == this) ThrowMBX("Incorrect MBX ending.");
        current = current->m_Parent;
        --depth;
        break;
      case '~':
        if (current == this) return;
        ThrowMBX("Unexpected MBX end.");
      default:
        ThrowMBX("Incorrect MBX command identifier.");
    }
  }
}

void MXmlItem::LoadMBXCompressed(MStream& stream) {
  long long start = PositionOf(stream);
  try {
    MZLibStream zlib;
    zlib.Reset(&stream, 0, 100);
    LoadMBX(zlib);
    zlib.Close();
  } catch (MException&) {
    stream.Seek(start, MStream::kSeekFromBeginning);
    LoadMBX(stream);
  }
}

void MXmlItem::Load(MStream& stream) {
  long long start = PositionOf(stream);
  try {
    LoadMBXCompressed(stream);
    return;
  } catch (MException&) {
  }
  stream.Seek(start, MStream::kSeekFromBeginning);
  try {
    LoadXMLCompressed(stream);
    return;
  } catch (MException&) {
  }
  stream.Seek(start, MStream::kSeekFromBeginning);
  unsigned char first;
  if (stream.Read(&first, 1) != 1) MStream::ThrowOperatorError();
  if (first != '$') return;
  MStringT<60> line = stream.ReadLine();
  MMemoryStream decoded;
  decoded.WriteBinarizedBASE64String(line, 0);
  decoded.Seek(0, MStream::kSeekFromBeginning);
  Load(decoded);
}

void MXmlItem::Load(const MStringT<60>& path) {
  MFileStream file(path, MSet<unsigned char>{MFileStream::kRead});
  Load(file);
  file.Close();
}

namespace {

// The values Pack made last, each with the MBX bytes it compressed. A product's instances
// pack the same banks from the same stored configuration, and compressing a bank is most
// of its packing: a later pack of the same bytes copies the value (the same bytes the
// compression gives) instead. A few trees of a few kilobytes, the oldest replaced first, so
// the memory stays small whatever is packed; the mutex, because instances of one library may
// be set up on threads of their own.
class RecentPackings {
 public:
  // Copies the value made from bytes into value; false when none is kept.
  bool Find(const void* bytes, long long size, MVariant& value) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const Entry& entry : m_Entries) {
      if (static_cast<long long>(entry.m_Bytes.size()) != size || entry.m_Bytes.empty()) continue;
      if (std::memcmp(entry.m_Bytes.data(), bytes, static_cast<size_t>(size)) != 0) continue;
      value = entry.m_Value;
      return true;
    }
    return false;
  }
  // Keeps value as the one made from bytes (not for trees above kLargest bytes).
  void Keep(const void* bytes, long long size, const MVariant& value) {
    if (size <= 0 || size > kLargest) return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    Entry& entry = m_Entries[m_Next];
    m_Next = (m_Next + 1) % kEntries;
    entry.m_Bytes.assign(static_cast<const char*>(bytes), static_cast<size_t>(size));
    entry.m_Value = value;
  }

 private:
  static constexpr int kEntries = 16;
  static constexpr long long kLargest = 64 * 1024;
  struct Entry {
    std::string m_Bytes;
    MVariant m_Value;
  };
  std::mutex m_Mutex;
  Entry m_Entries[kEntries];
  int m_Next = 0;
};

RecentPackings& Packings() {
  static RecentPackings packings;
  return packings;
}

}  // namespace

bool MXmlItem::Pack() {
  // A bare item is smaller than any packed one.
  if (!m_Attributes.GetHead() && !m_Children.GetHead()) return false;
  if (!TreeComesBack(*this)) return false;
  // The MBX form itself, also while DisableMBX sends the writers to XML text.
  MMemoryStream memory;
  {
    MStreamWriter writer(&memory, 1024);
    writer.PutBlock(kMagic, 4);
    SaveMBX_(writer, 0);
    writer.WriteWaiting();
  }
  Clear();
  if (!Packings().Find(memory.m_Data, memory.m_Size, m_Value)) {
    SetValue(memory.m_Data, memory.m_Size, 1);
    Packings().Keep(memory.m_Data, memory.m_Size, m_Value);
  }
  m_Marks = kMarkPacked;
  return true;
}

void MXmlItem::Unpack() {
  if (!IsPacked()) return;
  MMemoryStream memory;
  GetValue(memory, 1);
  LoadMBX(memory);
}

MStringT<60> MXmlItem::SaveBASE64() const {
  MMemoryStream memory;
  SaveMBX(memory, 1);
  return memory.GetBASE64String(1, 1);
}
