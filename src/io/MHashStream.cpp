/*
 * Turns bytes fed through Write in pieces of varying size into a digest. The base class gathers
 * them in m_Block, hands each full block to HashBuffer and keeps the remainder, counted by m_Fill,
 * for the next call. MMD5Stream replaces that path with its own 64-byte buffer and derives the
 * fill from its bit count, so m_BlockSize and m_Block stay unset there. Its Finalize pads the last
 * block and runs it through Transform, after which m_State holds the digest that WriteHash
 * serialises. Get runs the whole sequence on a local stream.
 */
#include "io/MHashStream.h"

#include <cstring>

#include "kernel/MException.h"

MHashStream::~MHashStream() { delete[] m_Block; }

void MHashStream::Write(const void* data, long long count) {
  if (m_BlockSize < 1) throw MException("", MStringT<60>("Cryptographic hash stream has not been initialized."), 0);
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  if (count <= 0) return;
  // Between calls m_Fill stays below m_BlockSize, so first is at least 1. With a block size of 16,
  // 10 bytes waiting and 30 arriving, 6 complete the first block, 16 form the second and 8 wait.
  if (count >= m_BlockSize - m_Fill) {
    long long first = m_BlockSize - m_Fill;
    std::memcpy(m_Block + m_Fill, bytes, static_cast<size_t>(first));
    HashBuffer(m_Block);
    bytes += first;
    count -= first;
    while (count >= m_BlockSize) {
      std::memcpy(m_Block, bytes, static_cast<size_t>(m_BlockSize));
      HashBuffer(m_Block);
      bytes += m_BlockSize;
      count -= m_BlockSize;
    }
    m_Fill = 0;
  }
  std::memcpy(m_Block + m_Fill, bytes, static_cast<size_t>(count));
  m_Fill += count;
}

void MHashStream::Reset() { m_Fill = 0; }

void MHashStream::Finalize() {
  if (m_Fill <= 0) return;
  std::memset(m_Block + m_Fill, 0, static_cast<size_t>(m_BlockSize - m_Fill));
  HashBuffer(m_Block);
  m_Fill = 0;
}

void MHashStream::HashBuffer(void*) {}

namespace {
constexpr uint32_t kInitialState[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};

// The shift table holds 4 to 23, so neither shift reaches 0 or 32; shifting a 32-bit value by 32
// would be undefined.
inline uint32_t Rotate(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per-step shifts and sine-derived constants of the four rounds.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
}  // namespace

MMD5Stream::MMD5Stream() { std::memcpy(m_State, kInitialState, sizeof m_State); }

void MMD5Stream::Reset() {
  MHashStream::Reset();
  m_BitCount[0] = m_BitCount[1] = 0;
  std::memcpy(m_State, kInitialState, sizeof m_State);
}

void MMD5Stream::Transform(const unsigned char* block) {
  uint32_t x[16];
#pragma GCC unroll 16
  // Words are assembled from bytes, low byte first, so the result depends neither on the machine's
  // byte order nor on the alignment of block.
  for (int i = 0; i < 16; ++i)
    x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
           uint32_t(block[4 * i + 3]) << 24;
  uint32_t a = m_State[0], b = m_State[1], c = m_State[2], d = m_State[3];
  // Each round's sixteen steps unrolled, so word indices, shifts and constants are fixed.
  auto step = [&](uint32_t f, int i, int g) {
    uint32_t next = b + Rotate(a + f + kSine[i] + x[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  };
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) step(d ^ (b & (c ^ d)), i, i);
#pragma GCC unroll 16
  // This round takes the words in another order: i = 16, 17, 18 read x[1], x[6], x[11].
  for (int i = 16; i < 32; ++i) step(c ^ (d & (b ^ c)), i, (5 * i + 1) & 15);
#pragma GCC unroll 16
  for (int i = 32; i < 48; ++i) step(b ^ c ^ d, i, (3 * i + 5) & 15);
#pragma GCC unroll 16
  for (int i = 48; i < 64; ++i) step(c ^ (b | ~d), i, (7 * i) & 15);
  // Adding to the old state rather than replacing it chains each block to those before it.
  m_State[0] += a;
  m_State[1] += b;
  m_State[2] += c;
  m_State[3] += d;
}

void MMD5Stream::Write(const void* data, long long count) {
  if (count <= 0) return;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  // The low word is enough for the fill, which is the byte count modulo 64: after 70 bytes it
  // holds 560, and 560 >> 3 & 63 gives 6.
  unsigned index = (m_BitCount[0] >> 3) & 63;
  // The 64-bit sum carries from the low word into the high one and wraps at 2^64 bits, as MD5
  // defines the length.
  uint64_t bits = (uint64_t(m_BitCount[1]) << 32 | m_BitCount[0]) + uint64_t(count) * 8;
  m_BitCount[0] = static_cast<uint32_t>(bits);
  m_BitCount[1] = static_cast<uint32_t>(bits >> 32);
  // Whole blocks straight from the caller's bytes once the buffer is empty.
  while (count > 0) {
    if (index == 0 && count >= 64) {
      Transform(bytes);
      bytes += 64;
      count -= 64;
      continue;
    }
    long long take = 64 - index;
    if (take > count) take = count;
    std::memcpy(m_Buffer + index, bytes, static_cast<size_t>(take));
    index += static_cast<unsigned>(take);
    bytes += take;
    count -= take;
    if (index == 64) {
      Transform(m_Buffer);
      index = 0;
    }
  }
}

void MMD5Stream::Finalize() {
  // Write below counts the padding too, so the message length is kept before it.
  const uint32_t saved[2] = {m_BitCount[0], m_BitCount[1]};
  unsigned index = (m_BitCount[0] >> 3) & 63;
  // Padding runs from 1 to 64 bytes and ends at offset 56, leaving 8 for the length. A fill of 3
  // takes 53; a fill of 60 takes 60, which completes this block and reaches 56 in the next.
  unsigned padding = index < 56 ? 56 - index : 120 - index;
  static const unsigned char kPadding[64] = {0x80};
  Write(kPadding, padding);
  for (int i = 0; i < 4; ++i) {
    m_Buffer[56 + i] = static_cast<unsigned char>(saved[0] >> (8 * i));
    m_Buffer[60 + i] = static_cast<unsigned char>(saved[1] >> (8 * i));
  }
  Transform(m_Buffer);
}

void MMD5Stream::WriteHash(MStream& stream) {
  unsigned char digest[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<unsigned char>(m_State[i] >> (8 * j));
  stream.Write(digest, 16);
}

MStringT<60> MMD5Stream::Get(const MStringT<60>& text) {
  MMD5Stream md5;
  if (const char* constant = text.GetConstantText()) {
    md5.Write(constant, text.GetLength());
  } else {
    MBuffer bytes = text.CreateASCII(0);
    md5.Write(bytes.m_Data, bytes.m_Size);
  }
  md5.Finalize();
  MMemoryStream digest;
  md5.WriteHash(digest);
  digest.Seek(0, MStream::kSeekFromBeginning);
  return digest.GetHexaString(1);
}
