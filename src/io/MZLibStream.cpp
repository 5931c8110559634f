/*
 * Compresses or decompresses data on its way to or from a target MStream, with one class for zlib
 * and one for bzip2. Reset chooses the direction and allocates the library state, then Write or
 * Read moves the data through m_Buffer. A writer has to call Finalize, which drains the library
 * and frees the state, before Close; Close throws otherwise, and so does Reset, which starts with
 * it. The zlib class can also scramble the compressed bytes, from a state that Reset puts back to
 * its initial value.
 */
#include "io/MZLibStream.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "dsp/kernels/MArrayKernels.h"
#include "kernel/MException.h"

namespace {
// The value Reset gives the scramble state, the same for writing and reading an archive.
constexpr unsigned char kInitialScrambleState = kMArrayCypherSeed;
// These sizes also lay out m_Buffer: input at the start, output right behind it. The zlib class
// therefore needs 8192 bytes there and the bzip2 class 4096 + 16384 = 20480.
constexpr int kZlibPiece = 4096;
constexpr int kBzipInput = 4096;
constexpr int kBzipOutput = 16384;
// Library counters are 32-bit: larger requests go through in pieces of this size.
constexpr long long kLibraryPiece = 1LL << 30;

// Maps a level on a scale up to 100 to the library's single digit: 100 gives 99 / 10 = 9 and 55
// gives 5. Values outside the range are clamped.
int LibraryLevel(int level) { return std::clamp((level - 1) / 10, 0, 9); }

[[noreturn]] void ThrowInvalidContent(int code) {
  throw MException("", "Source compressed stream has invalid content.", code);
}
[[noreturn]] void Throw(const char* message, int code) { throw MException("", message, code); }

z_stream* Zlib(void* state) { return static_cast<z_stream*>(state); }
bz_stream* Bzip(void* state) { return static_cast<bz_stream*>(state); }
}  // namespace

// bzip2's hook for internal errors: nothing to do, the failing call reports its error.
extern "C" void bz_internal_error(int) {}

// ---- MZLibStream --------------------------------------------------------------------------

MZLibStream::MZLibStream() : m_ScrambleState(kInitialScrambleState) {}

// Frees the state without finishing the compression, so a writer abandoned by an exception doesn't
// throw here; output still held by zlib is lost.
MZLibStream::~MZLibStream() {
  ReleaseState();
  if (m_Owner) delete m_Target;
}

void MZLibStream::ReleaseState() {
  if (!m_State) return;
  // m_Compress selects the matching end call, so it must not change while a state exists. Reset
  // calls Close before it assigns the new direction.
  if (m_Compress) deflateEnd(Zlib(m_State));
  else inflateEnd(Zlib(m_State));
  std::free(m_State);
  m_State = nullptr;
}

void MZLibStream::Reset(MStream* target, char compress, int level) {
  Close();
  m_Compress = compress;
  m_Target = target;
  m_Position = 0;
  m_Eof = 0;
  m_ScrambleState = kInitialScrambleState;
  if (!target) return;
  // The zeroed memory matters: null allocator fields make zlib use its own, and avail_in == 0
  // makes the first Read fetch input.
  z_stream* state = static_cast<z_stream*>(std::calloc(1, sizeof(z_stream)));
  if (!state) throw MException("", "Out of memory.", 0);
  int result = compress ? deflateInit_(state, LibraryLevel(level), "1.2.11", sizeof(z_stream))
                        : inflateInit_(state, "1.2.11", sizeof(z_stream));
  if (result != Z_OK) {
    std::free(state);
    m_Target = nullptr;
    Throw(compress ? "Could not initialize deflating." : "Could not initialize inflating.", kMExceptionCannotOpen);
  }
  m_State = state;
}

void MZLibStream::Scramble(unsigned char* bytes, int count) { MArray_MCypherPtr(bytes, count, m_ScrambleState); }

void MZLibStream::Write(const void* data, long long count) {
  if (count <= 0) return;
  if (!m_Compress || !m_State) Throw("ZLIB stream is not open for writing.", kMExceptionStreamFailure);
  z_stream* state = Zlib(m_State);
  unsigned char* output = m_Buffer + kZlibPiece;
  const unsigned char* next = static_cast<const unsigned char*>(data);
  for (long long left = count; left > 0;) {
    long long piece = std::min(left, kLibraryPiece);
    state->next_in = const_cast<Bytef*>(next);
    state->avail_in = static_cast<uInt>(piece);
    // A full output buffer means that zlib may hold more, so the loop goes on until a round leaves
    // room, at which point the input is used up too. If the previous round filled the buffer
    // exactly, the next may have nothing to do and returns Z_BUF_ERROR, which is why that code is
    // accepted.
    do {
      state->next_out = output;
      state->avail_out = kZlibPiece;
      int result = deflate(state, Z_NO_FLUSH);
      if (result != Z_OK && result != Z_BUF_ERROR) Throw("Data could not be compressed.", kMExceptionStreamFailure);
      int produced = kZlibPiece - static_cast<int>(state->avail_out);
      if (produced > 0) {
        if (m_Scrambled) Scramble(output, produced);
        m_Target->Write(output, produced);
      }
    } while (state->avail_out == 0);
    next += piece;
    left -= piece;
  }
  m_Position += count;
}

void MZLibStream::Finalize() {
  if (!m_Compress || !m_State) Throw("ZLIB stream is not open for writing.", kMExceptionStreamFailure);
  z_stream* state = Zlib(m_State);
  unsigned char block[kZlibPiece];
  state->next_in = nullptr;
  state->avail_in = 0;
  int result;
  // Z_FINISH is repeated until the block isn't filled, which writes out everything zlib held back.
  // Freeing the state afterwards is what lets Close succeed, and it makes a second Finalize throw.
  do {
    state->next_out = block;
    state->avail_out = kZlibPiece;
    result = deflate(state, Z_FINISH);
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
      Throw("Data could not be compressed.", kMExceptionStreamFailure);
    int produced = kZlibPiece - static_cast<int>(state->avail_out);
    if (produced > 0) {
      if (m_Scrambled) Scramble(block, produced);
      m_Target->Write(block, produced);
    }
  } while (state->avail_out == 0);
  ReleaseState();
}

long long MZLibStream::Read(void* data, long long count) {
  if (count <= 0 || m_Eof) return 0;
  if (m_Compress || !m_State) Throw("ZLIB stream is not open for reading.", kMExceptionStreamFailure);
  z_stream* state = Zlib(m_State);
  unsigned char* input = m_Buffer;
  unsigned char* out = static_cast<unsigned char*>(data);
  long long delivered = 0;
  // Fills the whole request unless the compressed stream ends first, so a short count means the
  // end. A target that runs dry before zlib's end mark throws instead.
  while (delivered < count) {
    long long piece = std::min(count - delivered, kLibraryPiece);
    state->next_out = out + delivered;
    state->avail_out = static_cast<uInt>(piece);
    for (;;) {
      // Unused input stays in m_Buffer between calls, with next_in pointing into it, so nothing
      // else may write there while reading.
      if (state->avail_in == 0) {
        long long got = m_Target->Read(input, kZlibPiece);
        if (got <= 0) ThrowInvalidContent(0);
        if (m_Scrambled) Scramble(input, static_cast<int>(got));
        state->next_in = input;
        state->avail_in = static_cast<uInt>(got);
      }
      int result = inflate(state, Z_SYNC_FLUSH);
      if (result == Z_STREAM_END) {
        // Only the filled part of the piece counts: a request of 1000 with 600 bytes still free
        // delivers 400. The target was read in blocks, so its position may already be past the end
        // of the compressed data.
        delivered += piece - state->avail_out;
        m_Eof = 1;
        m_Position += delivered;
        return delivered;
      }
      if (result != Z_OK && result != Z_BUF_ERROR) ThrowInvalidContent(kMExceptionStreamFailure);
      if (state->avail_out == 0) break;
    }
    delivered += piece;
  }
  m_Position += delivered;
  return delivered;
}

void MZLibStream::Close() {
  if (!m_Target) return;
  if (m_Compress && m_State) Throw("ZLIB stream has not been terminated.", kMExceptionStreamFailure);
  ReleaseState();
  m_Target = nullptr;
}

void MZLibStream::Flush() {
  if (m_Target) m_Target->Flush();
}

// ---- MBZIPStream --------------------------------------------------------------------------

MBZIPStream::~MBZIPStream() { ReleaseState(); }

void MBZIPStream::ReleaseState() {
  if (!m_State) return;
  if (m_Compress) BZ2_bzCompressEnd(Bzip(m_State));
  else BZ2_bzDecompressEnd(Bzip(m_State));
  std::free(m_State);
  m_State = nullptr;
}

void MBZIPStream::Reset(MStream* target, char compress, int level) {
  Close();
  m_Compress = compress;
  m_Target = target;
  m_Position = 0;
  m_Eof = 0;
  if (!target) return;
  bz_stream* state = static_cast<bz_stream*>(std::calloc(1, sizeof(bz_stream)));
  if (!state) throw MException("", "Out of memory.", 0);
  int result = compress ? BZ2_bzCompressInit(state, LibraryLevel(level), 0, 30) : BZ2_bzDecompressInit(state, 0, 0);
  if (result != BZ_OK) {
    std::free(state);
    m_Target = nullptr;
    Throw(compress ? "Could not initialize deflating." : "Could not initialize inflating.", kMExceptionCannotOpen);
  }
  m_State = state;
}

void MBZIPStream::Write(const void* data, long long count) {
  if (count <= 0) return;
  if (!m_Compress || !m_State) Throw("BZIP2 stream is not open for writing.", kMExceptionStreamFailure);
  bz_stream* state = Bzip(m_State);
  unsigned char* output = m_Buffer + kBzipInput;
  const char* next = static_cast<const char*>(data);
  for (long long left = count; left > 0;) {
    long long piece = std::min(left, kLibraryPiece);
    state->next_in = const_cast<char*>(next);
    state->avail_in = static_cast<unsigned>(piece);
    // Unlike the zlib loop, this one runs until the input is used up. bzip2 collects whole blocks
    // internally, so a round may produce nothing, and what remains comes out in later calls or in
    // Finalize.
    do {
      state->next_out = reinterpret_cast<char*>(output);
      state->avail_out = kBzipOutput;
      int result = BZ2_bzCompress(state, BZ_RUN);
      if (result < 0) Throw("Data could not be compressed.", kMExceptionStreamFailure);
      int produced = kBzipOutput - static_cast<int>(state->avail_out);
      if (produced > 0) m_Target->Write(output, produced);
    } while (state->avail_in != 0);
    next += piece;
    left -= piece;
  }
  m_Position += count;
}

void MBZIPStream::Finalize() {
  if (!m_Compress || !m_State) Throw("BZIP2 stream is not open for writing.", kMExceptionStreamFailure);
  bz_stream* state = Bzip(m_State);
  std::vector<char> block(kBzipOutput);
  state->next_in = nullptr;
  state->avail_in = 0;
  // Only BZ_STREAM_END ends the loop; other non-negative results mean that more output is waiting.
  for (;;) {
    state->next_out = block.data();
    state->avail_out = kBzipOutput;
    int result = BZ2_bzCompress(state, BZ_FINISH);
    if (result < 0) Throw("Data could not be compressed.", 0);
    int produced = kBzipOutput - static_cast<int>(state->avail_out);
    if (produced > 0) m_Target->Write(block.data(), produced);
    if (result == BZ_STREAM_END) break;
  }
  ReleaseState();
}

long long MBZIPStream::Read(void* data, long long count) {
  if (count <= 0 || m_Eof) return 0;
  if (m_Compress || !m_State) Throw("BZIP2 stream is not open for reading.", kMExceptionStreamFailure);
  bz_stream* state = Bzip(m_State);
  char* out = static_cast<char*>(data);
  long long delivered = 0;
  while (delivered < count) {
    long long piece = std::min(count - delivered, kLibraryPiece);
    state->next_out = out + delivered;
    state->avail_out = static_cast<unsigned>(piece);
    for (;;) {
      if (state->avail_in == 0) {
        long long got = m_Target->Read(m_Buffer, kBzipInput);
        if (got <= 0) ThrowInvalidContent(0);
        state->next_in = reinterpret_cast<char*>(m_Buffer);
        state->avail_in = static_cast<unsigned>(got);
      }
      int result = BZ2_bzDecompress(state);
      // The end mark may be met only in the Read after the last byte was delivered; that call then
      // returns 0.
      if (result == BZ_STREAM_END) {
        delivered += piece - state->avail_out;
        m_Eof = 1;
        m_Position += delivered;
        return delivered;
      }
      if (result < 0) ThrowInvalidContent(kMExceptionStreamFailure);
      if (state->avail_out == 0) break;
    }
    delivered += piece;
  }
  m_Position += delivered;
  return delivered;
}

void MBZIPStream::Close() {
  if (!m_Target) return;
  // A reader may close at any point, but a writer closed before Finalize would lose the data bzip2
  // still holds.
  if (m_Compress && m_State) Throw("BZIP2 stream has not been terminated.", kMExceptionStreamFailure);
  ReleaseState();
  m_Target = nullptr;
}

void MBZIPStream::Flush() {
  // Flushes the target only; data still inside bzip2 stays there until Finalize.
  if (m_Target) m_Target->Flush();
}
