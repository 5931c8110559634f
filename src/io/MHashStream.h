#pragma once
// Hash streams: write-only streams that digest everything written to them. MHashStream cuts
// the input into fixed-size blocks for a block hash; MMD5Stream computes MD5 (RFC 1321)
// with its own block handling. The large resource library keeps the MD5 of its definition
// in the archive's tail.
//
// Calling order: construct (or Reset), any number of Write, Finalize, then WriteHash.
// Reading, seeking and the other MStream services keep the defaults of MStream (they throw
// the not-implemented message).
//
// Threads: none inside; each digest is computed on its own stream.
#include <cstdint>

#include "io/MStream.h"

class MHashStream : public MStream {
 public:
  MHashStream() = default;
  // Deletes the block.
  ~MHashStream() override;
  MHashStream(const MHashStream&) = delete;
  MHashStream& operator=(const MHashStream&) = delete;

  // Feeds bytes to the block hash: full blocks go to HashBuffer, the rest waits. Throws
  // "Cryptographic hash stream has not been initialized." (code 0) while the block size is
  // below 1, and then changes nothing.
  void Write(const void* data, long long count) override;

  // Empties the waiting block.
  virtual void Reset();
  // Hashes the waiting bytes as one zero-padded block; nothing when none wait.
  virtual void Finalize();
  // Writes the digest to the stream (errors of the stream pass through).
  virtual void WriteHash(MStream& stream) = 0;
  // The digest's size in bytes.
  virtual int GetHashSize() = 0;
  // Digests one full block of m_BlockSize bytes; the base does nothing.
  virtual void HashBuffer(void* block);

  long long m_BlockSize = 0;  // below 1: not initialised
  long long m_Fill = 0;       // bytes waiting in m_Block
  unsigned char* m_Block = nullptr;  // owned, m_BlockSize bytes (new[])
};

class MMD5Stream : public MHashStream {
 public:
  // Ready for Write: bit count 0 and the initial chaining value.
  MMD5Stream();

  void Write(const void* data, long long count) override;
  // Bit count 0 and the initial chaining value again.
  void Reset() override;
  // Padding and length; the state becomes the digest. Write again only after Reset.
  void Finalize() override;
  // The 16 digest bytes (A, B, C, D, each little-endian) in one Write.
  void WriteHash(MStream& stream) override;
  int GetHashSize() override { return 16; }

  // [any-thread] The MD5 of a text's 8-bit form (a constant text byte for byte, others
  // through CreateASCII) as 32 upper-case hexadecimal digits.
  static MStringT<60> Get(const MStringT<60>& text);

  uint32_t m_BitCount[2] = {0, 0};  // low word, high word
  unsigned char m_Buffer[64] = {};
  uint32_t m_State[4];

 private:
  void Transform(const unsigned char* block);
};
