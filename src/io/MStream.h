#pragma once
// MStream: the one byte-stream interface of the framework. Files, memory blocks, windows of
// other streams, compressors and hashes implement it; every reader and writer of binary
// values, XML, resource packs and settings chunks talks to it.
//
// Failures are MException with an empty caption and one of the stream codes of
// MExceptionCode: 0 bad argument or malformed data, 1 an operation this kind of stream does
// not offer, 2 a seek origin outside 0..2, 256 a read or write that could not be carried
// out, 257 a file or compressor that could not be opened, 258 a file stream not open.
//
// Threads: streams take no locks. A stream, and any reader or writer over it, is used by
// one thread at a time.
//
// This header holds the interface with its inherited helpers, the memory stream, the size
// window, the Base64 coder and the buffered reader and writers of the binary and text
// formats.
#include <cstddef>

#include "io/MBuffer.h"
#include "kernel/MString.h"

namespace MEncoding {
class Codec;
}

class MStream {
 public:
  // Every Seek takes these three values; any other throws "Invalid seek origin." (code 2).
  enum SeekOrigin : int { kSeekFromBeginning = 0, kSeekFromCurrent = 1, kSeekFromEnd = 2 };

  virtual ~MStream() = default;

  // ---- Virtual operations (derived streams replace what they offer) -------------------

  // The stream a wrapping stream works on. Default throws "Service "return substream" is
  // not implemented." (code 1).
  virtual MStream* GetStream();
  // Writes count bytes. Default throws the not-implemented message (code 1).
  virtual void Write(const void* data, long long count);
  // Writes count filler bytes in pieces of 1024 through Write; 0 or less writes nothing.
  virtual void WriteSpace(long long count);
  // Reads up to count bytes; fewer only at the end of the data. Default throws (code 1).
  virtual long long Read(void* data, long long count);
  // Reads one line into buffer (at most size - 1 bytes and always a terminating zero):
  // 0 a line ended (or the data ended after some bytes), 1 the buffer filled up and the
  // line goes on, 2 the stream had no more bytes. Carriage returns are skipped; a line feed
  // or a zero byte ends the line.
  virtual char ReadLineToBuffer(char* buffer, long long size);
  // Writes a constant 8-bit text byte for byte, any other text as UTF-8, in one Write.
  virtual void WriteText(const MStringT<60>& text);
  // WriteText, then the bytes 13, 10 in a second Write.
  virtual void WriteLine(const MStringT<60>& text);
  // Default: a forward-only seek that reads and discards (works on any readable stream);
  // origin 1 needs neither GetPosition nor GetSize. A backward request throws "Service
  // "backward seek in a stream" is not implemented." (code 1); the end of the data ends
  // the seek quietly.
  virtual void Seek(long long offset, SeekOrigin origin);
  virtual long long GetPosition() const;
  virtual void Flush();
  virtual bool Eof() const;
  virtual void Truncate();
  virtual long long GetSize() const;
  // True unless the stream knows it is closed.
  virtual bool IsOpen() const;

  // ---- Helpers every stream inherits ---------------------------------------------------

  // One line, each byte the character of the same code (no UTF-8 decoding). False only
  // when the stream held no more bytes at all; an empty line in the data gives true.
  bool ReadLine(MStringT<60>& line);
  // The next line; at the end of the stream throws "Could not load a line from stream."
  // (code 256).
  MStringT<60> ReadLine();
  // Up to count lines, each preceded by one line feed; the end of the stream ends quietly.
  MStringT<60> ReadAllLines(int count);
  // The rest of the stream (from the start when fromStart is set) as 8-bit text: zero
  // bytes become line feeds, control characters other than tab and line feed vanish.
  MStringT<60> GetString(char fromStart);
  // The rest of the stream as upper-case hexadecimal, two digits per byte.
  MStringT<60> GetHexaString(char fromStart);
  // The rest of the stream in the framework's Base64 alphabet, "$" in front when dollar.
  MStringT<60> GetBASE64String(char fromStart, char dollar);
  // Decodes text and writes the bytes; returns how many. With dollarForm clear, or a text
  // that begins with "$", the text is Base64 (a line feed is skipped, "=" or any invalid
  // character ends it quietly); otherwise it is pairs of hexadecimal digits, where a
  // character that is no digit throws "Invalid character to be converted to a number."
  // after the bytes before it were written. Never reads outside the text.
  int WriteBinarizedBASE64String(MStringT<60> text, char dollarForm);
  // Copies up to count bytes to target in pieces of 64 KiB; stops after a short piece.
  // Returns the bytes copied.
  long long CopyTo(MStream& target, long long count);
  // Throws "Could not read the required data from stream." (code 256): the failure of
  // every typed read that came short.
  [[noreturn]] static void ThrowOperatorError();
};

// The Base64 coder of the framework: standard Base64, except that value 63 is "-".
class MBase64 {
 public:
  static const char Characters[65];
  // Per character code: its six-bit value, kSkip for line feed, kEnd for "=", kInvalid
  // for every other code.
  static const unsigned char (&CharactersDecode)[256];
  static constexpr unsigned char kInvalid = 0xFF, kSkip = 0xFE, kEnd = 0xFD;

  // Writes the Base64 text of count bytes (the last group padded with "=") and returns the
  // number of characters; target has room for 4 * ceil(count / 3).
  template <class C>
  static int Encode(const unsigned char* source, int count, C* target) {
    int out = 0;
    int i = 0;
    for (; i + 2 < count; i += 3) {
      unsigned b0 = source[i], b1 = source[i + 1], b2 = source[i + 2];
      target[out++] = static_cast<C>(Characters[b0 >> 2]);
      target[out++] = static_cast<C>(Characters[((b0 & 3) << 4) | (b1 >> 4)]);
      target[out++] = static_cast<C>(Characters[((b1 & 15) << 2) | (b2 >> 6)]);
      target[out++] = static_cast<C>(Characters[b2 & 63]);
    }
    if (i < count) {
      unsigned b0 = source[i], b1 = i + 1 < count ? source[i + 1] : 0;
      target[out++] = static_cast<C>(Characters[b0 >> 2]);
      target[out++] = static_cast<C>(Characters[((b0 & 3) << 4) | (b1 >> 4)]);
      target[out++] = static_cast<C>(i + 1 < count ? Characters[(b1 & 15) << 2] : '=');
      target[out++] = static_cast<C>('=');
    }
    return out;
  }
};

// A stream over one memory block: owned memory from the C allocator that grows as it is
// written (to powers of two), or foreign memory used in place (attached), which is only
// read: growing attached memory throws instead of resizing what is not ours.
class MMemoryStream : public MStream {
 public:
  unsigned char* m_Data = nullptr;
  long long m_Capacity = 0;
  char m_Attached = 0;
  long long m_Size = 0;
  long long m_Position = 0;

  MMemoryStream() = default;
  ~MMemoryStream() override;
  MMemoryStream(const MMemoryStream&) = delete;
  MMemoryStream& operator=(const MMemoryStream&) = delete;

  // Frees owned memory, then reads and writes the given memory in place (not owned).
  void Attach(void* data, long long size);
  // The same over a buffer's bytes; the buffer must outlive the stream's use of them.
  void Attach(MBuffer& buffer);
  // Frees owned memory (attached memory is only forgotten); every field becomes zero.
  void Clear();
  // Makes n the data size; capacity grows to a power of two and never shrinks; the
  // position is cut back to n. Throws on a negative n, and when attached memory would grow
  // ("The attached memory of a stream cannot be resized.", code 256).
  void SetSize(long long n);
  // Hands the data over: an owned buffer shrunk to exactly the size (an attached stream
  // hands over its borrowed pointer, still attached). The stream is left empty.
  MBuffer GetMBufferAndDetach();

  // Throws "Trying to write a block of negative size." (code 0); grows attached memory
  // never (see SetSize).
  void Write(const void* data, long long count) override;
  // Throws "Trying to read a block of negative size." (code 0).
  long long Read(void* data, long long count) override;
  // Scans the memory directly; throws "Trying to read a string of negative size."; zero
  // bytes are stored as they are.
  char ReadLineToBuffer(char* buffer, long long size) override;
  // The target is clamped to 0..size without an error.
  void Seek(long long offset, SeekOrigin origin) override;
  long long GetPosition() const override { return m_Position; }
  void Flush() override {}
  bool Eof() const override { return m_Position >= m_Size; }
  long long GetSize() const override { return m_Size; }

 private:
  void Reserve(long long needed);
};

// A window of fixed size over another stream: reads and writes never pass its end.
class MSizeStream : public MStream {
 public:
  MStream* m_Stream = nullptr;  // owned when m_Owner is set
  char m_Owner = 0;
  char m_Seekable = 0;
  long long m_Start = 0;
  long long m_Position = 0;
  long long m_Size = 0;

  MSizeStream() = default;
  ~MSizeStream() override;
  MSizeStream(const MSizeStream&) = delete;
  MSizeStream& operator=(const MSizeStream&) = delete;

  // Opens a window of size bytes at the stream's current position. Does not close a
  // stream the window held before. With owner set, the window deletes the stream on Close.
  void Open(MStream* stream, long long size, char seekable, char owner);
  // Deletes an owned stream; the window is closed afterwards in any case.
  void Close();

  MStream* GetStream() override { return m_Stream; }
  long long Read(void* data, long long count) override;
  // Writes what fits; when count was larger, then throws "The stream cannot be written,
  // because its size is out of range." (code 256).
  void Write(const void* data, long long count) override;
  // Seekable: clamps to the window and seeks the stream. Not seekable: only a request
  // whose offset equals the position passes; others throw "Seeking operation is forbidden
  // for the size-stream." (code 256).
  void Seek(long long offset, SeekOrigin origin) override;
  long long GetPosition() const override { return m_Position; }
  long long GetSize() const override { return m_Size; }
  bool Eof() const override { return m_Position == m_Size; }
  void Flush() override;
  bool IsOpen() const override { return m_Stream != nullptr; }
};

// The read-ahead buffer of the text readers: users take bytes with GetByte, or refill and
// read the fields directly (the UTF-16 codec keeps an odd byte at the front).
class MStreamReader {
 public:
  MStream* m_Stream = nullptr;  // borrowed
  unsigned char* m_Data = nullptr;
  long long m_Capacity = 0;
  char m_External = 0;
  int m_Count = 0;
  int m_Position = 0;

  // A reader with its own buffer of capacity bytes, or over external memory (not freed).
  MStreamReader(MStream* stream, long long capacity, void* external = nullptr);
  ~MStreamReader();
  MStreamReader(const MStreamReader&) = delete;
  MStreamReader& operator=(const MStreamReader&) = delete;

  // The next byte; refills from the stream when the buffer is used up. At the end of the
  // data throws "No more data in source stream." (code 256).
  unsigned char GetByte() {
    if (m_Position >= m_Count) Refill(0);
    return m_Data[m_Position++];
  }
  // Moves the keep unread bytes to the front and fills the rest from the stream; throws
  // ThrowNoMoreData when the stream gives nothing.
  void Refill(int keep);
  // The same without the exception: false when the stream gave nothing (the kept bytes
  // stay readable at the front).
  bool Fill(int keep);
  [[noreturn]] static void ThrowNoMoreData();
};

// The write-behind buffer of the binary and text writers. The waiting bytes reach the
// stream when the buffer fills, and at the latest when the writer is destroyed.
class MStreamWriter {
 public:
  MStream* m_Stream = nullptr;  // borrowed
  unsigned char* m_Data = nullptr;
  long long m_Capacity = 0;
  char m_External = 0;
  int m_Position = 0;

  MStreamWriter(MStream* stream, long long capacity, void* external = nullptr);
  // Writes the waiting bytes. A failure of that write propagates, unless another exception
  // is already unwinding the writer's owner (then the bytes are lost with the save).
  ~MStreamWriter() noexcept(false);
  MStreamWriter(const MStreamWriter&) = delete;
  MStreamWriter& operator=(const MStreamWriter&) = delete;

  // Stores an item of n bytes (1 to 8), writing the waiting bytes first when it might not
  // fit.
  void Put(const void* item, int n) {
    if (m_Position > 0 && m_Position >= m_Capacity - n) WriteWaiting();
    unsigned char* out = m_Data + m_Position;
    const unsigned char* in = static_cast<const unsigned char*>(item);
    for (int i = 0; i < n; ++i) out[i] = in[i];
    m_Position += n;
  }
  void PutByte(unsigned char byte) { Put(&byte, 1); }
  // A block of bytes: copied when it fits, else written to the stream directly.
  void PutBlock(const void* data, long long count);
  // Writes the waiting bytes to the stream now.
  void WriteWaiting();

 private:
  int m_UncaughtAtStart;
};

// Text into a stream through a codec chosen by encoding name.
class MStreamTextWriter {
 public:
  MStream* m_Stream;            // borrowed
  MStreamWriter m_Writer;
  MEncoding::Codec* m_Codec;    // borrowed: codecs live as long as the program

  // Finds the codec (throws "No codec found for encoding {0}." for an unknown name) and
  // writes its header to the stream at once.
  MStreamTextWriter(MStream* stream, const MStringT<60>& encoding);
  void WriteText(const MStringT<60>& text);
  void WriteLine(const MStringT<60>& text);
};
