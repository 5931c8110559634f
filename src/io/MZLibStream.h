#pragma once
// MZLibStream and MBZIPStream: filter streams that compress the bytes written to them into a
// target stream, or decompress the bytes of a target stream as they are read. zlib carries
// binary XML, settings chunks, compressed XML text, compressed variant buffers and resource
// packs; bzip2 only the large resource library.
//
// Calling order: Reset(target, true, level), any number of Write, Finalize, then Close or
// destruction; or Reset(target, false, level), Read until it returns fewer bytes than asked
// (or Eof), then Close or destruction. Every caller passes level 100 (zlib level 9, bzip2
// block size 900 k); the library level is (level - 1) / 10, clamped to 0..9.
//
// Outside bytes: a decompressing stream reads whatever its target holds. Damaged or random
// data ends in MException "Source compressed stream has invalid content." (code 256 when
// the library rejects the data, code 0 when the target ends before the compressed data
// does); it never reads outside its buffers. Bytes read past the end of the compressed data
// are not given back to the target.
//
// Threads: none inside; a stream and its target are used by one thread at a time.
#include "io/MStream.h"

class MZLibStream : public MStream {
 public:
  MZLibStream();
  // Releases the library state without writing the end of an unfinished stream (such
  // output is rejected by readers), then deletes the target when m_Owner is set.
  ~MZLibStream() override;
  MZLibStream(const MZLibStream&) = delete;
  MZLibStream& operator=(const MZLibStream&) = delete;

  // Closes the stream (which throws for an unfinished compression), then starts
  // compressing into (compress set) or decompressing from the target. A null target leaves
  // the stream closed. Throws "Could not initialize deflating." / "Could not initialize
  // inflating." (code 257) when the library refuses.
  void Reset(MStream* target, char compress, int level);
  // Compresses the bytes into the target. Throws "Data could not be compressed." (256) when
  // the library fails, and "ZLIB stream is not open for writing." (256) outside
  // Reset(compress)..Finalize. Any count is accepted (large counts go in 32-bit pieces).
  void Write(const void* data, long long count) override;
  // Writes the end of the compressed data and releases the compressor; once after the last
  // Write. Throws "ZLIB stream is not open for writing." when there is no compressor.
  virtual void Finalize();
  // Up to count uncompressed bytes; fewer only at the end of the compressed data, then 0.
  // Throws "ZLIB stream is not open for reading." (256) on a stream that does not
  // decompress.
  long long Read(void* data, long long count) override;
  // Ends the stream. On a compressing stream that was not finalised it throws "ZLIB stream
  // has not been terminated." (code 256) and changes nothing.
  void Close();

  MStream* GetStream() override { return m_Target; }
  long long GetPosition() const override { return m_Position; }
  bool Eof() const override { return m_Eof != 0; }
  // Flushes the target only; the compressor keeps its pending bytes.
  void Flush() override;
  bool IsOpen() const override { return m_Target != nullptr; }

  char m_Compress = 0;
  MStream* m_Target = nullptr;  // borrowed, or owned when m_Owner is set
  void* m_State = nullptr;      // the library's stream record, owned
  long long m_Position = 0;     // uncompressed bytes since Reset
  char m_Eof = 0;
  unsigned char m_ScrambleState;
  unsigned char m_Buffer[8192];  // input half while reading, output half while writing
  char m_Owner = 0;
  // The compressed bytes pass through the stream byte scrambler (large resource library).
  char m_Scrambled = 0;

 private:
  void Scramble(unsigned char* bytes, int count);
  void ReleaseState();
};

class MBZIPStream : public MStream {
 public:
  MBZIPStream() = default;
  // Releases the library state without writing the end of an unfinished stream.
  ~MBZIPStream() override;
  MBZIPStream(const MBZIPStream&) = delete;
  MBZIPStream& operator=(const MBZIPStream&) = delete;

  // As MZLibStream::Reset; a mapped level of 0 (levels 1 to 10) is refused by bzip2 with
  // "Could not initialize deflating." (code 257).
  void Reset(MStream* target, char compress, int level);
  // Throws "Data could not be compressed." (code 256) when the library fails, "BZIP2
  // stream is not open for writing." (256) outside Reset(compress)..Finalize.
  void Write(const void* data, long long count) override;
  long long Read(void* data, long long count) override;
  // Throws "BZIP2 stream has not been terminated." (code 256) on an unfinished compression.
  virtual void Close();
  // Throws "Data could not be compressed." (code 0) when the library fails.
  virtual void Finalize();

  MStream* GetStream() override { return m_Target; }
  long long GetPosition() const override { return m_Position; }
  bool Eof() const override { return m_Eof != 0; }
  void Flush() override;
  bool IsOpen() const override { return m_Target != nullptr; }

  char m_Compress = 0;
  MStream* m_Target = nullptr;  // borrowed
  void* m_State = nullptr;      // the library's stream record, owned
  unsigned char m_Buffer[20480];  // 4 KiB input while reading, 16 KiB output while writing
  long long m_Position = 0;
  char m_Eof = 0;

 private:
  void ReleaseState();
};
