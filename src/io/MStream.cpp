/*
 * Supplies the default behaviour of byte streams and the concrete streams and buffers built on it.
 * The base class turns Read and Write, which throw here until a derived class overrides them, into
 * line, text, hexadecimal, Base64, forward-seek and copy operations. The memory stream keeps its
 * bytes in one block, owned or attached, and the size stream narrows another stream to a window of
 * fixed length. The reader and writer at the end put a buffer before a borrowed stream, which must
 * outlive them; written bytes may wait there until a flush or destruction.
 */
#include "io/MStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "io/MEncoding.h"
#include "kernel/MException.h"

namespace {
[[noreturn]] void ThrowNotImplemented(const char* message) { throw MException("", message, kMExceptionNotImplemented); }
[[noreturn]] void ThrowInvalidOrigin() { throw MException("", "Invalid seek origin.", kMExceptionInvalidArgument); }

// Collects 8-bit characters and turns them into a string once.
class ByteText {
 public:
  // Each byte becomes one character of the same code; no encoding is decoded here, so a two-byte
  // UTF-8 sequence arrives as two characters.
  void Add(unsigned char byte) { m_Units.push_back(MChar(static_cast<unsigned short>(byte))); }
  MStringT<60> Take() const {
    MStringT<60> text;
    text.SetUnits(m_Units.data(), static_cast<int>(m_Units.size()));
    return text;
  }

 private:
  std::vector<MChar> m_Units;
};
}  // namespace

// ---- MStream defaults ---------------------------------------------------------------------

MStream* MStream::GetStream() { ThrowNotImplemented("Service \"return substream\" is not implemented."); }
void MStream::Write(const void*, long long) { ThrowNotImplemented("Service \"write to stream\" is not implemented."); }
long long MStream::Read(void*, long long) { ThrowNotImplemented("Service \"read from stream\" is not implemented."); }
long long MStream::GetPosition() const {
  ThrowNotImplemented("Service \"get stream position\" is not implemented.");
}
void MStream::Flush() { ThrowNotImplemented("Service \"flush stream\" is not implemented."); }
bool MStream::Eof() const { ThrowNotImplemented("Service \"end of stream test\" is not implemented."); }
void MStream::Truncate() { ThrowNotImplemented("Service \"truncate stream\" is not implemented."); }
long long MStream::GetSize() const { ThrowNotImplemented("Service \"stream size detection\" is not implemented."); }
bool MStream::IsOpen() const { return true; }

// Writes zeros in pieces: a count of 2500 goes out as 1024, 1024 and 452. Zero or a negative count
// writes nothing.
void MStream::WriteSpace(long long count) {
  unsigned char filler[1024];
  std::memset(filler, 0, sizeof filler);
  while (count > 0) {
    long long piece = std::min<long long>(count, sizeof filler);
    Write(filler, piece);
    count -= piece;
  }
}

// Returns 0 for a finished line or a last line without a line end, 1 when the buffer filled before
// the line end, and 2 when the input ended with nothing stored. The buffer is zero-terminated in
// each case if size is above 0.
char MStream::ReadLineToBuffer(char* buffer, long long size) {
  char result = 2;
  long long stored = 0;
  while (size - stored > 1) {
    unsigned char byte;
    if (Read(&byte, 1) < 1) {
      buffer[stored] = 0;
      return result;
    }
    if (byte == 0 || byte == 10) {
      buffer[stored] = 0;
      return 0;
    }
    if (byte == 13) continue;
    result = 0;
    buffer[stored++] = static_cast<char>(byte);
  }
  // The line end has not been looked at yet: with size 4, "abc" and a line feed give "abc" and 1,
  // and the next call gives an empty piece and 0.
  if (size > 0) buffer[stored] = 0;
  return 1;
}

void MStream::WriteText(const MStringT<60>& text) {
  if (const char* bytes = text.GetConstantText()) {
    Write(bytes, text.GetLength());
    return;
  }
  MBuffer utf8 = MEncoding::UTF8Codec::Encode(text, 0);
  Write(utf8.m_Data, utf8.m_Size);
}

void MStream::WriteLine(const MStringT<60>& text) {
  WriteText(text);
  static const unsigned char kLineEnd[2] = {13, 10};
  Write(kLineEnd, 2);
}

// Works for streams that can only read: the distance is covered by reading and discarding, so
// moving back throws. From position 10 to 2500 it reads 1024, 1024 and 442 bytes. If the input
// ends on the way, the seek stops there without an error.
void MStream::Seek(long long offset, SeekOrigin origin) {
  long long distance;
  switch (origin) {
    case kSeekFromBeginning: distance = offset - GetPosition(); break;
    case kSeekFromCurrent: distance = offset; break;
    case kSeekFromEnd: distance = offset + GetSize() - GetPosition(); break;
    default: ThrowInvalidOrigin();
  }
  if (distance < 0) ThrowNotImplemented("Service \"backward seek in a stream\" is not implemented.");
  unsigned char scratch[1024];
  while (distance > 0) {
    long long piece = std::min<long long>(distance, sizeof scratch);
    long long got = Read(scratch, piece);
    distance -= piece;
    if (got < piece) break;
  }
}

bool MStream::ReadLine(MStringT<60>& line) {
  line.Release();
  line = MStringT<60>();
  ByteText text;
  char buffer[256];
  char result;
  bool any = false;
  do {
    result = ReadLineToBuffer(buffer, sizeof buffer);
    for (const char* p = buffer; *p; ++p) {
      text.Add(static_cast<unsigned char>(*p));
      any = true;
    }
  } while (result == 1);
  if (any) line = text.Take();
  // An empty line is still a line (result 0). A last line of exactly 255 characters fills the
  // buffer (1) and then meets the end (2), so the result alone would lose it; any covers that
  // case.
  return any || result != 2;
}

MStringT<60> MStream::ReadLine() {
  MStringT<60> line;
  if (!ReadLine(line)) throw MException("", "Could not load a line from stream.", kMExceptionStreamFailure);
  return line;
}

MStringT<60> MStream::ReadAllLines(int count) {
  MStringT<60> all;
  for (int i = 0; i < count; ++i) {
    MStringT<60> line;
    try {
      line = ReadLine();
    } catch (MException& exception) {
      // The end of the input arrives as this code from ReadLine and merely ends the loop; other
      // errors pass on.
      if (exception.m_Code != kMExceptionStreamFailure) throw;
      break;
    }
    // The line feed goes before each line, so the lines "a" and "b" give a text that begins with a
    // line feed.
    all << "\n";
    all << line;
  }
  return all;
}

MStringT<60> MStream::GetString(char fromStart) {
  if (fromStart) Seek(0, kSeekFromBeginning);
  ByteText text;
  unsigned char piece[256];
  for (;;) {
    long long got = Read(piece, sizeof piece);
    if (got < 1) break;
    for (long long i = 0; i < got; ++i) {
      // Zero bytes become line feeds. Of the other codes below 32 only tab and line feed survive,
      // so a CR LF pair shrinks to a single line feed.
      unsigned char byte = piece[i] == 0 ? 10 : piece[i];
      if ((byte >= 1 && byte <= 8) || (byte >= 11 && byte <= 31)) continue;
      text.Add(byte);
    }
  }
  return text.Take();
}

MStringT<60> MStream::GetHexaString(char fromStart) {
  if (fromStart) Seek(0, kSeekFromBeginning);
  ByteText text;
  unsigned char piece[128];
  for (;;) {
    long long got = Read(piece, sizeof piece);
    if (got < 1) break;
    for (long long i = 0; i < got; ++i) {
      text.Add(static_cast<unsigned char>(MChar::HexaCharacters[piece[i] >> 4]));
      text.Add(static_cast<unsigned char>(MChar::HexaCharacters[piece[i] & 15]));
    }
  }
  return text.Take();
}

MStringT<60> MStream::GetBASE64String(char fromStart, char dollar) {
  if (fromStart) Seek(0, kSeekFromBeginning);
  ByteText text;
  if (dollar) text.Add('$');
  // 192 bytes are 64 groups of three and become 256 characters, which is exactly the size of
  // encoded.
  unsigned char piece[192];  // whole Base64 groups: padding occurs only at the end
  char encoded[256];
  for (;;) {
    long long got = Read(piece, sizeof piece);
    if (got < 1) break;
    int characters = MBase64::Encode(piece, static_cast<int>(got), encoded);
    for (int i = 0; i < characters; ++i) text.Add(static_cast<unsigned char>(encoded[i]));
  }
  return text.Take();
}

// Decodes text into bytes, writes them and returns their number. With dollarForm set, a leading
// "$" marks Base64 and its absence hexadecimal digits; without it the whole text is taken as
// Base64.
int MStream::WriteBinarizedBASE64String(MStringT<60> text, char dollarForm) {
  int length = text.GetLength();
  if (length == 0) return 0;
  if (!dollarForm || text[0] == '$') {
    int start = dollarForm ? 1 : 0;
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<size_t>((length + 3) / 4 * 3));
    unsigned group = 0;
    int pending = 0;
    for (int i = start; i < length; ++i) {
      unsigned code = text[i];
      unsigned char value = code > 255 ? MBase64::kInvalid : MBase64::CharactersDecode[code];
      // Line feeds are passed over, but "=" or a character outside the alphabet ends the decoding
      // without an error, and what was decoded so far is still written.
      if (value == MBase64::kSkip) continue;
      if (value == MBase64::kEnd || value == MBase64::kInvalid) break;
      // Four 6-bit values fill 24 bits, which are three bytes: "TWFu" has the values 19, 22, 5 and
      // 46 and gives 4D 61 6E.
      group = (group << 6) | value;
      if (++pending == 4) {
        bytes.push_back(static_cast<unsigned char>(group >> 16));
        bytes.push_back(static_cast<unsigned char>(group >> 8));
        bytes.push_back(static_cast<unsigned char>(group));
        group = 0;
        pending = 0;
      }
    }
    // Two left-over characters carry 12 bits, one byte and 4 spare bits; three carry 18, two bytes
    // and 2 spare bits. So "TQ" gives 4D and "TWE" gives 4D 61. A single left-over character holds
    // less than a byte and is dropped.
    if (pending == 2) {
      bytes.push_back(static_cast<unsigned char>(group >> 4));
    } else if (pending == 3) {
      bytes.push_back(static_cast<unsigned char>(group >> 10));
      bytes.push_back(static_cast<unsigned char>(group >> 2));
    }
    if (!bytes.empty()) Write(bytes.data(), static_cast<long long>(bytes.size()));
    return static_cast<int>(bytes.size());
  }
  // Two digits make one byte, high half first; an odd last digit is ignored, so "4A6" writes only
  // 4A and returns 1.
  for (int i = 0; i + 1 < length; i += 2) {
    unsigned char high = text[i].ConvertHexaToNumber();
    unsigned char low = text[i + 1].ConvertHexaToNumber();
    unsigned char byte = static_cast<unsigned char>((high << 4) | low);
    Write(&byte, 1);
  }
  return length / 2;
}

// Stops at the first short read and returns what was copied instead of throwing, so a caller that
// needs the full count must compare. The block size bounds the memory taken here, however large
// count is: 150000 goes as 65536, 65536 and 18928.
long long MStream::CopyTo(MStream& target, long long count) {
  std::vector<unsigned char> block(65536);
  long long total = 0;
  while (count > 0) {
    long long piece = std::min<long long>(count, 65536);
    long long got = Read(block.data(), piece);
    if (got > 0) target.Write(block.data(), got);
    if (got > 0) total += got;
    if (got != piece) break;
    count -= got;
  }
  return total;
}

void MStream::ThrowOperatorError() {
  throw MException("", "Could not read the required data from stream.", kMExceptionStreamFailure);
}

// ---- MBase64 ------------------------------------------------------------------------------

const char MBase64::Characters[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";

namespace {
struct DecodeTable {
  unsigned char m_Values[256];
  // Starts with every byte invalid, so only the characters set afterwards decode. The alphabet
  // repeats MBase64::Characters and must stay equal to it, or encoded text would not decode to the
  // same bytes.
  constexpr DecodeTable() : m_Values() {
    for (int i = 0; i < 256; ++i) m_Values[i] = MBase64::kInvalid;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
    for (int i = 0; i < 64; ++i) m_Values[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
    m_Values[10] = MBase64::kSkip;
    m_Values[static_cast<unsigned char>('=')] = MBase64::kEnd;
  }
};
constexpr DecodeTable kDecodeTable;
}  // namespace

const unsigned char (&MBase64::CharactersDecode)[256] = kDecodeTable.m_Values;

// ---- MMemoryStream ------------------------------------------------------------------------

namespace {
long long PowerOfTwoNotBelow(long long n) {
  long long p = 1;
  while (p < n) p <<= 1;
  return p;
}
[[noreturn]] void ThrowAttachedGrowth() {
  throw MException("", "The attached memory of a stream cannot be resized.", kMExceptionStreamFailure);
}
}  // namespace

MMemoryStream::~MMemoryStream() { Clear(); }

// Clear comes first, so a block the stream owned is freed and not leaked. The attached memory must
// stay valid while the stream uses it; size is both content and limit.
void MMemoryStream::Attach(void* data, long long size) {
  Clear();
  m_Data = static_cast<unsigned char*>(data);
  m_Capacity = m_Size = size;
  m_Attached = 1;
  m_Position = 0;
}

void MMemoryStream::Attach(MBuffer& buffer) { Attach(buffer.m_Data, buffer.m_Size); }

void MMemoryStream::Clear() {
  if (!m_Attached) std::free(m_Data);
  m_Data = nullptr;
  m_Capacity = 0;
  m_Attached = 0;
  m_Size = 0;
  m_Position = 0;
}

void MMemoryStream::Reserve(long long capacity) {
  // Asking for the present capacity is allowed even on attached memory, so this test precedes the
  // throw.
  if (capacity == m_Capacity) return;
  // Foreign memory is never reallocated: it belongs to whoever attached it.
  if (m_Attached) ThrowAttachedGrowth();
  // At least one byte is requested, because realloc with size 0 may free the block and return
  // null. The separate pointer keeps m_Data valid if the call fails.
  void* grown = std::realloc(m_Data, static_cast<size_t>(capacity > 0 ? capacity : 1));
  if (!grown) throw MException("", "Out of memory.", 0);
  m_Data = static_cast<unsigned char*>(grown);
  m_Capacity = capacity;
}

void MMemoryStream::SetSize(long long n) {
  if (n < 0) throw MException("", "Trying to write a block of negative size.", 0);
  if (n != m_Capacity) {
    if (m_Attached) {
      if (n > m_Capacity) ThrowAttachedGrowth();
    } else {
      // The first allocation is exact, later ones round up to a power of two and never shrink:
      // capacity 10 grows to 16 for 11 bytes and stays 10 for 4. Bytes gained this way are not
      // initialised.
      Reserve(m_Capacity == 0 ? n : std::max(m_Capacity, PowerOfTwoNotBelow(n)));
    }
  }
  m_Size = n;
  m_Position = std::min(m_Position, n);
}

MBuffer MMemoryStream::GetMBufferAndDetach() {
  MBuffer buffer;
  // Cuts the spare capacity off before the hand-over; if that fails, the larger block is still
  // valid and is passed on. Attached memory is left as it is.
  if (!m_Attached && m_Data && m_Size != m_Capacity) {
    void* shrunk = std::realloc(m_Data, static_cast<size_t>(m_Size > 0 ? m_Size : 1));
    if (shrunk) m_Data = static_cast<unsigned char*>(shrunk);
  }
  buffer.m_Data = m_Data;
  buffer.m_Size = m_Size;
  buffer.m_Attached = m_Attached;
  // The pointer must be null before Clear, which would otherwise free the block the buffer now
  // holds.
  m_Data = nullptr;
  m_Attached = 0;
  Clear();
  return buffer;
}

void MMemoryStream::Write(const void* data, long long count) {
  if (count < 0) throw MException("", "Trying to write a block of negative size.", 0);
  if (count == 0) return;
  // Overwriting in the middle does not shorten the content; only a write that passes the end
  // raises the size.
  long long needed = std::max(m_Size, m_Position + count);
  if (needed > m_Capacity) {
    // Rounding keeps many small writes from reallocating each time: a first write of 5 bytes takes
    // 5, a second needs 10 and takes 16, which also holds a third.
    long long rounded = needed < 3 ? needed : PowerOfTwoNotBelow(needed);
    Reserve(m_Capacity == 0 ? needed : std::max(m_Capacity, rounded));
  }
  std::memmove(m_Data + m_Position, data, static_cast<size_t>(count));
  m_Position += count;
  m_Size = std::max(m_Size, m_Position);
}

long long MMemoryStream::Read(void* data, long long count) {
  if (count < 0) throw MException("", "Trying to read a block of negative size.", 0);
  long long n = std::min(count, m_Size - m_Position);
  if (n <= 0) return 0;
  std::memcpy(data, m_Data + m_Position, static_cast<size_t>(n));
  m_Position += n;
  return n;
}

// Scans the block directly instead of calling Read for each byte. The results have the same
// meaning as in the base: 0 line done, 1 buffer full with the rest to follow, 2 nothing left.
char MMemoryStream::ReadLineToBuffer(char* buffer, long long size) {
  if (size < 0) throw MException("", "Trying to read a string of negative size.", 0);
  if (size == 0) return 0;
  if (m_Position >= m_Size) {
    buffer[0] = 0;
    return 2;
  }
  long long stored = 0;
  while (m_Position < m_Size) {
    unsigned char byte = m_Data[m_Position];
    if (byte == 10) {
      ++m_Position;
      buffer[stored] = 0;
      return 0;
    }
    if (stored >= size - 1) break;  // a one-byte buffer has room for the terminator only
    ++m_Position;
    if (byte == 13) continue;
    buffer[stored++] = static_cast<char>(byte);
    if (stored == size - 1) {
      buffer[stored] = 0;
      return 1;
    }
  }
  buffer[stored] = 0;
  return 0;
}

void MMemoryStream::Seek(long long offset, SeekOrigin origin) {
  long long target;
  switch (origin) {
    case kSeekFromBeginning: target = offset; break;
    case kSeekFromCurrent: target = m_Position + offset; break;
    case kSeekFromEnd: target = m_Size + offset; break;
    default: ThrowInvalidOrigin();
  }
  // Targets outside the content are clamped, not refused: with size 100, an offset of 20 from the
  // end gives 100. Seeking therefore never enlarges the stream.
  m_Position = std::clamp<long long>(target, 0, m_Size);
}

// ---- MSizeStream --------------------------------------------------------------------------

MSizeStream::~MSizeStream() { Close(); }

void MSizeStream::Open(MStream* stream, long long size, char seekable, char owner) {
  m_Stream = stream;
  m_Size = size;
  m_Seekable = seekable;
  m_Owner = owner;
  m_Position = 0;
  // The window starts where the inner stream stands now. The position is asked for only when
  // seekable, since a stream without GetPosition would throw.
  m_Start = seekable && stream ? stream->GetPosition() : 0;
}

void MSizeStream::Close() {
  if (m_Owner && m_Stream) delete m_Stream;
  // Clearing the pointer lets Close be called again, as the destructor does, without a second
  // delete.
  m_Stream = nullptr;
}

long long MSizeStream::Read(void* data, long long count) {
  long long n = std::min(count, m_Size - m_Position);
  if (n <= 0) return 0;
  long long got = m_Stream->Read(data, n);
  // Advances by what really arrived, so a short read from the inner stream does not shift the
  // window's position.
  if (got > 0) m_Position += got;
  return got;
}

void MSizeStream::Write(const void* data, long long count) {
  // What fits is written before the error: with size 10 and position 8, a block of 5 puts 2 bytes
  // into the inner stream and then throws.
  long long n = std::max(0LL, std::min(count, m_Size - m_Position));
  if (n > 0) {
    m_Stream->Write(data, n);
    m_Position += n;
  }
  if (count > n)
    throw MException("", "The stream cannot be written, because its size is out of range.", kMExceptionStreamFailure);
}

void MSizeStream::Seek(long long offset, SeekOrigin origin) {
  if (!m_Seekable) {
    if (offset == m_Position) return;
    throw MException("", "Seeking operation is forbidden for the size-stream.", kMExceptionStreamFailure);
  }
  long long target;
  switch (origin) {
    case kSeekFromBeginning: target = offset; break;
    case kSeekFromCurrent: target = m_Position + offset; break;
    case kSeekFromEnd: target = m_Size + offset; break;
    default: ThrowInvalidOrigin();
  }
  m_Position = std::clamp<long long>(target, 0, m_Size);
  // Translates to the inner stream: with start 200 and size 50, an offset of 60 is clamped to 50
  // and the inner stream goes to 250.
  m_Stream->Seek(m_Start + m_Position, kSeekFromBeginning);
}

void MSizeStream::Flush() {
  if (m_Stream) m_Stream->Flush();
}

// ---- Buffered reader and writers ----------------------------------------------------------

MStreamReader::MStreamReader(MStream* stream, long long capacity, void* external)
    : m_Stream(stream), m_Capacity(capacity), m_External(external ? 1 : 0) {
  m_Data = external ? static_cast<unsigned char*>(external)
                    : static_cast<unsigned char*>(std::malloc(static_cast<size_t>(capacity > 0 ? capacity : 1)));
  if (!m_Data) throw MException("", "Out of memory.", 0);
}

MStreamReader::~MStreamReader() {
  if (!m_External) std::free(m_Data);
}

void MStreamReader::Refill(int keep) {
  if (!Fill(keep)) ThrowNoMoreData();
}

// Moves the last keep bytes to the front and reads behind them, so an item cut by the buffer's end
// becomes whole: with 1024 bytes held and keep 3, bytes 1021 to 1023 move to 0 to 2. keep must not
// exceed m_Count and must stay below the capacity. When nothing more comes the result is false,
// but the kept bytes remain readable.
bool MStreamReader::Fill(int keep) {
  if (keep > 0) std::memmove(m_Data, m_Data + m_Count - keep, static_cast<size_t>(keep));
  long long got = m_Stream->Read(m_Data + keep, m_Capacity - keep);
  m_Position = 0;
  m_Count = keep + static_cast<int>(got > 0 ? got : 0);
  return got >= 1;
}

void MStreamReader::ThrowNoMoreData() {
  throw MException("", "No more data in source stream.", kMExceptionStreamFailure);
}

MStreamWriter::MStreamWriter(MStream* stream, long long capacity, void* external)
    : m_Stream(stream), m_Capacity(capacity), m_External(external ? 1 : 0),
      m_UncaughtAtStart(std::uncaught_exceptions()) {
  // An external buffer must therefore hold at least 16 bytes, whatever capacity is passed.
  if (m_Capacity < 16) m_Capacity = 16;  // room for the widest item and its flush rule
  m_Data = external ? static_cast<unsigned char*>(external)
                    : static_cast<unsigned char*>(std::malloc(static_cast<size_t>(m_Capacity)));
  if (!m_Data) throw MException("", "Out of memory.", 0);
}

MStreamWriter::~MStreamWriter() noexcept(false) {
  // A local object frees the buffer, so this also happens when the last write throws out of the
  // destructor.
  struct FreeBuffer {
    MStreamWriter* m_Writer;
    ~FreeBuffer() {
      if (!m_Writer->m_External) std::free(m_Writer->m_Data);
    }
  } freeBuffer{this};
  if (m_Position > 0 && m_Stream) {
    // Compares with the count at construction instead of with zero, so a writer created while
    // another exception is already unwinding still reports its own failure.
    if (std::uncaught_exceptions() > m_UncaughtAtStart) {
      try {
        WriteWaiting();
      } catch (...) {
        // A second failure while the first unwinds would end the program.
      }
    } else {
      WriteWaiting();
    }
  }
}

void MStreamWriter::WriteWaiting() {
  if (m_Position <= 0) return;
  int waiting = m_Position;
  // Reset before the write, so that if it throws, the destructor does not send the same bytes
  // again.
  m_Position = 0;
  m_Stream->Write(m_Data, waiting);
}

void MStreamWriter::PutBlock(const void* data, long long count) {
  if (count <= 0) return;
  if (m_Position + count < m_Capacity) {
    std::memcpy(m_Data + m_Position, data, static_cast<size_t>(count));
    m_Position += static_cast<int>(count);
    return;
  }
  // The waiting bytes go first to keep the order, then the block bypasses the buffer. An exact fit
  // also lands here: with capacity 1024 and 1000 bytes waiting, a block of 24 is written directly.
  WriteWaiting();
  m_Stream->Write(data, count);
}

MStreamTextWriter::MStreamTextWriter(MStream* stream, const MStringT<60>& encoding)
    : m_Stream(stream), m_Writer(stream, 1024), m_Codec(MEncoding::GetCodec(encoding)) {
  // The header goes straight to the stream while m_Writer is still empty, so it precedes the text,
  // which passes through the buffer.
  m_Codec->WriteHeader(*stream);
}

void MStreamTextWriter::WriteText(const MStringT<60>& text) { m_Codec->WriteText(m_Writer, text); }
void MStreamTextWriter::WriteLine(const MStringT<60>& text) { m_Codec->WriteLine(m_Writer, text); }
