/*
 * Loads, saves and looks up named blobs in a pack. The loaders clear the library, read the
 * twelve-byte header, load the definition and take the data, either attached in place or copied.
 * DetectResources then turns the index entries into items whose windows point straight into that
 * data and whose entry pointers lead into the definition. Items therefore depend on both, so
 * neither may be replaced while items exist.
 */
#include "io/MResourceLibrary.h"

#include "io/MFile.h"
#include "io/MFileStream.h"
#include "kernel/MException.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringFormatter.h"

namespace {
[[noreturn]] void ThrowMalformed(const char* what) {
  throw MException("", MStringT<60>::Format("Invalid resource library ({0}).").arg(what), kMExceptionStreamFailure);
}

// Assembled byte by byte, so the result does not depend on the machine's byte order: 2C 01 00 00
// gives 300. A short read throws instead of returning a partial value.
int32_t ReadInt32(MStream& stream) {
  unsigned char bytes[4];
  if (stream.Read(bytes, 4) != 4) MStream::ThrowOperatorError();
  return static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                              uint32_t(bytes[3]) << 24);
}

void WriteInt32(MStream& stream, int32_t value) {
  unsigned char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * i));
  stream.Write(bytes, 4);
}

bool SameName(const MStringT<60>& a, const MStringT<60>& b) {
  return a.GetLength() == b.GetLength() && MStringT<60>::CompareStrings(a, 0, b, 0, 2147483647) == 0;
}
}  // namespace

MStream& MResourceLibrary::Item::GetStream() {
  if (m_Compressed) {
    // The decompressor reads from the window, so it is closed before the window is rewound, and
    // Reset then finds the window at the first compressed byte.
    m_Decompressor.Close();
    m_Window.Seek(0, MStream::kSeekFromBeginning);
    m_Decompressor.Reset(&m_Window, 0, 100);
    return m_Decompressor;
  }
  m_Window.Seek(0, MStream::kSeekFromBeginning);
  return m_Window;
}

MMemoryStream& MResourceLibrary::Item::GetMemoryStream() {
  if (m_Compressed)
    throw MException("", MStringT<60>("Attempt to attach compressed resource using memory-stream."), 0);
  m_Window.Seek(0, MStream::kSeekFromBeginning);
  return m_Window;
}

MResourceLibrary::~MResourceLibrary() { Clear(); }

void MResourceLibrary::Clear() {
  // Items go first, because their windows and entry pointers refer to the data and the definition
  // released next.
  m_Items.Clear();
  m_Definition.Clear();
  m_Data.Clear();
}

void MResourceLibrary::ReadHeader(MStream& stream, int32_t& definitionSize, int32_t& dataSize) {
  ReadInt32(stream);  // reserved
  definitionSize = ReadInt32(stream);
  dataSize = ReadInt32(stream);
  if (definitionSize < 0) ThrowMalformed("negative definition length");
  if (dataSize < 0) ThrowMalformed("negative data length");
}

void MResourceLibrary::Load(MMemoryStream& stream) {
  Clear();
  int32_t definitionSize, dataSize;
  ReadHeader(stream, definitionSize, dataSize);
  const long long position = stream.GetPosition();
  // The sum is widened to 64 bits, since two large int32 lengths would overflow: 2147483647 + 1
  // must compare as 2147483648. The check comes before any address is formed from the lengths.
  if (static_cast<long long>(definitionSize) + dataSize > stream.GetSize() - position)
    ThrowMalformed("the lengths pass the end of the pack");
  MMemoryStream definition;
  definition.Attach(stream.m_Data + position, definitionSize);
  m_Definition.Load(definition);
  // Leaves the caller's stream at the start of the data, not behind it; the data is attached by
  // address and not read.
  stream.Seek(definitionSize, MStream::kSeekFromCurrent);
  m_Data.Attach(stream.m_Data + position + definitionSize, dataSize);
  DetectResources();
}

void MResourceLibrary::Load(MStream& stream) {
  Clear();
  int32_t definitionSize, dataSize;
  ReadHeader(stream, definitionSize, dataSize);
  // Copied in pieces, so a damaged length costs no more memory than the stream holds.
  {
    MMemoryStream definition;
    if (stream.CopyTo(definition, definitionSize) != definitionSize) MStream::ThrowOperatorError();
    // Copying left the position at the end, where the parse would find nothing.
    definition.Seek(0, MStream::kSeekFromBeginning);
    m_Definition.Load(definition);
  }
  MMemoryStream data;
  if (stream.CopyTo(data, dataSize) != dataSize) MStream::ThrowOperatorError();
  // Hands the block over instead of copying it, so the library owns it from here.
  m_Data = data.GetMBufferAndDetach();
  DetectResources();
}

void MResourceLibrary::Load(const MStringT<60>& path) {
  MFileStream file(path, {MVirtualFileStream::kRead});
  // The cast picks the copying overload, so the library does not depend on the file after it
  // closes.
  Load(static_cast<MStream&>(file));
}

void MResourceLibrary::Save(MStream& stream) {
  // Built in memory first, because the header needs the definition's size before its bytes are
  // written.
  MMemoryStream definition;
  m_Definition.SaveMBX(definition, 1);
  WriteInt32(stream, 0);
  WriteInt32(stream, static_cast<int32_t>(definition.m_Size));
  WriteInt32(stream, static_cast<int32_t>(m_Data.m_Size));
  stream.Write(definition.m_Data, definition.m_Size);
  stream.Write(m_Data.m_Data, m_Data.m_Size);
}

void MResourceLibrary::DetectResources() {
  MXmlItem* index = m_Definition.GetSubItem(RootName);
  MXmlItem::IteratorPrefix entries(*index, ItemName);
  while (entries++) {
    MXmlItem* entry = entries.m_Current;
    MStringT<60> name = entry->GetExistingAttribute(MStringT<60>(AttributeID)).GetString();
    const long long offset = entry->GetExistingAttribute("offset").GetInt32();
    const long long size = entry->GetExistingAttribute("size").GetInt32();
    unsigned char compressed = 0;
    // Only the low byte counts: 257 is kept as 1, while 256 is kept as 0 and means uncompressed.
    if (MAttribute* attribute = entry->FindAttribute(MStringT<60>(AttributeCompressed)))
      compressed = static_cast<unsigned char>(attribute->m_Value.GetInt32() & 0xFF);
    // Offset and size are 64-bit here, so 2000000000 + 2000000000 gives 4000000000 and is rejected
    // instead of wrapping to a negative number.
    if (offset < 0 || size < 0 || offset + size > m_Data.m_Size)
      throw MException("", MStringT<60>::Format("Invalid resource library (resource \"{0}\" lies outside the data).").arg(name),
                       kMExceptionStreamFailure);
    // Added only after the checks, so a bad entry leaves no item of its own; those before it stay.
    Item* item = m_Items.Add(new Item);
    item->m_Name = name;
    item->m_Compressed = compressed;
    item->m_Window.Attach(m_Data.m_Data ? m_Data.m_Data + offset : nullptr, size);
    item->m_Entry = entry;
  }
}

MResourceLibrary::Item& MResourceLibrary::Get(const MStringT<60>& name) {
  for (int i = 0; i < m_Items.GetCount(); ++i) {
    if (SameName(m_Items[i]->m_Name, name)) {
      m_Items[i]->m_Window.Seek(0, MStream::kSeekFromBeginning);
      return *m_Items[i];
    }
  }
  throw MException("", MStringT<60>::Format("Cannot find requested resource ({0}).").arg(name), 0);
}

bool MResourceLibrary::Exists(const MStringT<60>& name) const {
  for (int i = 0; i < m_Items.GetCount(); ++i)
    if (SameName(m_Items[i]->m_Name, name)) return true;
  return false;
}

bool MResourceLibrary::LoadEmbedded(const unsigned char* buffer, int32_t size) {
  if (!buffer || size <= 0) return false;
  MMemoryStream stream;
  stream.Attach(const_cast<unsigned char*>(buffer), size);
  // The local stream may end here: the library attaches to the buffer itself, which must outlive
  // it.
  Load(stream);
  return true;
}

MStringT<60> MResourceLibrary::FindPackFile(const MStringT<60>& modulePath) {
  MStringT<60> candidate = MPathFormat<0>::ChangeExtension(modulePath, FileExt);
  if (!MFile::Exists(candidate)) {
    MStringT<60> inside = modulePath;
    inside << "/Contents/Resources";
    candidate = MPathFormat<0>::AppendPath(inside, MPathFormat<0>::ExtractFileName(candidate));
  }
  return MFile::Exists(candidate) ? candidate : MStringT<60>();
}

void MResourceLibrary::LoadForModule(const MStringT<60>& modulePath) {
  if (!IsEmpty()) return;
  try {
    MStringT<60> path = FindPackFile(modulePath);
    if (!path.IsEmpty()) Load(path);
  } catch (MException&) {
  }
}
