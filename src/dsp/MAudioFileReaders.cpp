// The audio file readers of MAudioBuffer: WAV, AIFF/AIFC, MAF, MP3 (libmad) and the system's
// audio file service for everything else, and Load, which chooses among them.
#include <mad.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dsp/MAudioBuffer.h"
#include "dsp/MWAVReader.h"
#include "dsp/kernels/MArrayKernels.h"
#include "io/MFileStream.h"
#include "io/MStream.h"
#include "kernel/MException.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringFormatter.h"
#include "platform/accelerate/vDSP.h"
#include "platform/audiotoolbox/ExtAudioFile.h"

namespace {

[[noreturn]] void ThrowContents(const char* detail) {
  MStringT<60> message("Invalid file contents. ");
  message << detail;
  throw MException("", message, 256);
}

// Assembles the value byte by byte, so neither the host's byte order nor the pointer's alignment
// matters. Each byte is widened to unsigned before its shift, which keeps a top byte of 0x80 or
// more out of the sign bit of an int.
uint32_t LE32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t LE16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t BE32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) |
         static_cast<uint32_t>(p[3]);
}
uint16_t BE16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

bool Is(const unsigned char* id, const char* text) { return std::memcmp(id, text, 4) == 0; }

// Reads exactly count bytes, or throws the typed-read failure.
void ReadRequired(MStream& stream, void* data, long long count) {
  if (stream.Read(data, count) != count) MStream::ThrowOperatorError();
}

// Skips forward; chunk sizes are never negative here, so a walk cannot loop.
void SkipForward(MStream& stream, long long count) {
  if (count > 0) stream.Seek(count, MStream::kSeekFromCurrent);
}

// The bytes left in the stream, or -1 when it cannot tell.
long long BytesLeft(MStream& stream) {
  // A stream that throws on a size or position query gives -1, and callers then skip their size
  // check and rely on the read itself failing. A position past the end counts as 0 bytes left.
  try {
    const long long left = stream.GetSize() - stream.GetPosition();
    return left < 0 ? 0 : left;
  } catch (MException&) {
    return -1;
  }
}

// The 12-byte RIFF/WAVE header, shared by the sample reader and the chunk collector.
void ReadRiffHeader(MStream& stream) {
  // Bytes 4 to 7, the RIFF size, are not looked at; the chunk walks that follow end on Eof or on a
  // failed read instead.
  unsigned char header[12];
  if (stream.Read(header, 12) != 12) ThrowContents("No WAVe header found.");
  if (!Is(header, "RIFF")) ThrowContents("The stream is not a RIFF standard file.");
  if (!Is(header + 8, "WAVE")) ThrowContents("Note a WAVe file.");
}

// Every accepted width is a whole, non-zero number of bytes, so bits / 8 is exact and can be used
// as a divisor or a loop step.
bool ValidSampleWidth(int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32 || bits == 64; }

}  // namespace

// ---- WAV ---------------------------------------------------------------------------------------

MWAVReader::~MWAVReader() { std::free(m_Scratch); }

// Walks the chunks up to the sample data and leaves the stream on its first byte, ready for Read.
// m_Stream is cleared before anything can throw and set only at a valid data chunk. A null
// m_Stream afterwards therefore means there is nothing to read, which is what LoadWAV tests.
void MWAVReader::Initialize(MStream& stream) {
  std::free(m_Scratch);
  m_Scratch = nullptr;
  m_ScratchSize = 0;
  m_Stream = nullptr;
  m_HaveFormat = false;
  ReadRiffHeader(stream);
  if (stream.Eof()) return;
  for (;;) {
    unsigned char id[4];
    if (stream.Read(id, 4) != 4) ThrowContents("No chunk identifier found.");
    if (Is(id, "fmt ")) {
      unsigned char format[20];
      // These 20 bytes are the 4-byte chunk length plus the 16 bytes of fixed fields, so the
      // offsets below are 4 higher than within the chunk body.
      if (stream.Read(format, 20) != 20) ThrowContents("No format chunk found.");
      const uint32_t length = LE32(format);
      // A shorter chunk would have us read its neighbour as the format and seek back.
      if (length < 16) ThrowContents("No format chunk found.");
      const int tag = LE16(format + 4);
      if (tag == 1 || tag == 0xFFFE) m_FloatFormat = 0;
      else if (tag == 3) m_FloatFormat = 1;
      else ThrowContents("Invalid WAVe file format tag contents.");
      m_Float = static_cast<char>(m_FloatFormat);
      m_Channels = static_cast<int16_t>(LE16(format + 6));
      m_SampleRate = static_cast<int32_t>(LE32(format + 8));
      m_BitsPerSample = static_cast<int16_t>(LE16(format + 18));
      // The count was narrowed to a signed 16-bit value, so 32768 channels or more turn negative
      // and are refused here too. Later divisions by the frame size depend on this check.
      if (m_Channels < 1 || !ValidSampleWidth(m_BitsPerSample)) ThrowContents("Invalid WAVe file format contents.");
      m_HaveFormat = true;
      // Chunks are padded to an even length, and 16 bytes of this one are already read: a length
      // of 18 skips 2 more, and so does 17. The 64-bit sum keeps a length of 0xFFFFFFFF from
      // wrapping to 0.
      SkipForward(stream, static_cast<long long>((static_cast<uint64_t>(length) + 1) & ~1ULL) - 16);
    } else if (Is(id, "data")) {
      unsigned char size[4];
      if (stream.Read(size, 4) != 4) ThrowContents("No data chunk length found.");
      const int32_t length = static_cast<int32_t>(LE32(size));
      // Read as signed, a length of 2 GB or more is negative and is refused together with an empty
      // chunk. The byte counters can therefore be plain ints.
      if (length <= 0) ThrowContents("Invalid data chunk length.");
      if (!m_HaveFormat) ThrowContents("No format chunk found.");
      m_DataLength = m_BytesRemaining = length;
      // The stream is borrowed, not owned: it must outlive the later calls to Read, and nothing
      // else may move its position between them.
      m_Stream = &stream;
      return;
    } else {
      unsigned char size[4];
      if (stream.Read(size, 4) != 4) ThrowContents("No unknown chunk length found.");
      const int32_t length = static_cast<int32_t>(LE32(size));
      // Negative lengths would seek backwards into an endless walk.
      if (length < 0) ThrowContents("Invalid unknown chunk length.");
      SkipForward(stream, (static_cast<long long>(length) + 1) & ~1LL);
    }
    if (stream.Eof()) return;
  }
}

// Fills the buffer with the next frames, using the channel count and length the caller has already
// given it. 32-bit float in mono or stereo goes straight to the channels; everything else passes
// through the scratch block and Convert. Once the data is used up, or after a failed Initialize,
// the buffer is only cleared.
void MWAVReader::Read(MAudioBuffer& buffer) {
  if (m_BytesRemaining <= 0 || !m_Stream) {
    buffer.Clear();
    return;
  }
  const int sampleBytes = m_BitsPerSample / 8;
  const long long frameBytes = static_cast<long long>(m_Channels) * sampleBytes;
  long long size = frameBytes * buffer.m_Length;
  if (size > m_BytesRemaining) size = m_BytesRemaining;
  const int bufferChannels = buffer.m_ChannelCount < m_Channels ? buffer.m_ChannelCount : m_Channels;
  const bool floats = m_FloatFormat && m_BitsPerSample == 32;
  if (floats && m_Channels == 1 && bufferChannels == 1) {
    if (m_Stream->Read(buffer.m_ChannelStarts[0], size) != size) ThrowContents("Could not load WAV samples.");
  } else if (floats && m_Channels == 2 && buffer.m_ChannelCount == 2) {
    // Interleaved stereo is split through a fixed stack block of 512 frames, at 8 bytes per frame.
    // A buffer of 1300 frames takes three reads: 512, 512 and 276.
    float piece[1024];
    int done = 0;
    while (done < buffer.m_Length) {
      const int frames = buffer.m_Length - done < 512 ? buffer.m_Length - done : 512;
      if (m_Stream->Read(piece, frames * 8LL) != frames * 8LL) ThrowContents("Could not load WAV samples.");
      MArray_Split_FloatPtr(buffer.m_ChannelStarts[0] + done, buffer.m_ChannelStarts[1] + done, piece, frames * 2);
      done += frames;
    }
  } else {
    // The scratch block only grows and is kept between calls, so reading a file in equal pieces
    // allocates once. If realloc fails, the old block still belongs to m_Scratch and is freed by
    // the destructor.
    if (size > m_ScratchSize) {
      void* grown = std::realloc(m_Scratch, static_cast<size_t>(size));
      if (!grown) throw MException("", "Out of memory.", 0);
      m_Scratch = grown;
      m_ScratchSize = size;
    }
    if (size > 0 && m_Stream->Read(m_Scratch, size) != size) ThrowContents("Could not load WAV samples.");
    // The channels the buffer has no room for are passed as a separate count: six in the file and
    // two in the buffer give 2 and 4.
    buffer.Convert(m_Scratch, static_cast<int>(size), m_BitsPerSample, bufferChannels, static_cast<char>(m_FloatFormat),
                   m_Channels - bufferChannels, 0);
  }
  // The size was capped at m_BytesRemaining above, so the narrowing loses nothing and the counter
  // stops at 0.
  m_BytesRemaining -= static_cast<int>(size);
}

// Walks the file from its RIFF header and copies each chunk other than the format and the samples,
// header included. Instrument and sampler data are also copied into fixed-size members. When the
// walk ends without a throw, the stream returns to the length field of the data chunk, just after
// its identifier, if there was one.
void MWAVCustomChunks::Load(MStream& stream) {
  m_Chunks.Clear();
  ReadRiffHeader(stream);
  if (stream.Eof()) return;
  long long dataPosition = -1;
  while (!stream.Eof()) {
    unsigned char id[4];
    if (stream.Read(id, 4) != 4) ThrowContents("No chunk identifier found.");
    const bool isData = Is(id, "data");
    if (isData) dataPosition = stream.GetPosition();
    unsigned char size[4];
    if (stream.Read(size, 4) != 4) ThrowContents("No unknown chunk length found.");
    const int32_t length = static_cast<int32_t>(LE32(size));
    if (length < 0) ThrowContents("The file format seems to be broken.");
    if (isData) {
      SkipForward(stream, length);
      continue;
    }
    const long long rounded = (static_cast<long long>(length) + 1) & ~1LL;
    if (Is(id, "fmt ")) {
      SkipForward(stream, rounded);
      continue;
    }
    // The rounded length is even, so the largest chunk kept is 1048576 bytes. A larger one ends
    // the walk, but the chunks collected so far stay and the stream is still repositioned below.
    if (rounded >= 1048577) break;
    MBuffer* chunk = new MBuffer;
    m_Chunks.Add(chunk);
    chunk->Allocate(rounded + 8);
    unsigned char* bytes = chunk->GetData();
    std::memcpy(bytes, id, 4);
    // The stored header gets the padded length, so that it matches the bytes that follow: a chunk
    // of 5 bytes is kept as 14, namely 4 of identifier, 4 of length (holding 6) and 6 of data.
    const uint32_t stored = static_cast<uint32_t>(rounded);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<unsigned char>(stored >> (8 * i));
    std::memset(bytes + 8, 0, static_cast<size_t>(rounded));
    // A chunk cut short by the end of the file keeps zeros for its missing bytes.
    const long long got = stream.Read(bytes + 8, rounded);
    // Counts only bytes that belong to the chunk and were really read, which leaves out the
    // padding byte and any zeros standing in for a cut-off end. The copies below are limited by it
    // as well as by the size of their targets.
    const long long payload = got < length ? got : length;
    if (Is(id, "inst")) {
      std::memcpy(m_Instrument, bytes + 8, static_cast<size_t>(payload < 7 ? payload : 7));
      m_HasInstrument = 1;
    } else if (Is(id, "smpl")) {
      std::memcpy(m_Sampler, bytes + 8, static_cast<size_t>(payload < 36 ? payload : 36));
      m_HasSampler = 1;
      // The loop count is the 4-byte value at offset 28, so at least 32 bytes must be present
      // before it is tested. Loop entries start at offset 36 with 24 bytes each, and only the
      // first is taken: a payload of 84 holds two, of which 24 bytes are copied.
      if (payload >= 32 && LE32(bytes + 8 + 28) != 0) {
        const long long loopBytes = payload - 36;
        if (loopBytes > 0) std::memcpy(m_FirstLoop, bytes + 8 + 36, static_cast<size_t>(loopBytes < 24 ? loopBytes : 24));
        m_HasLoop = 1;
      }
    }
    if (got < rounded) break;
  }
  if (dataPosition >= 0) stream.Seek(dataPosition, MStream::kSeekFromBeginning);
}

void MAudioBuffer::LoadWAV(const MStringT<60>& path) {
  MFileStream file(path, {MVirtualFileStream::kRead});
  LoadWAV(file);
}

// Makes two passes over the same stream, first for the samples and then for the other chunks. Both
// need the RIFF header, hence the saved start position, which also lets the WAV data begin
// somewhere other than position 0.
void MAudioBuffer::LoadWAV(MStream& file) {
  const long long start = file.GetPosition();
  Clear();
  MWAVReader reader;
  reader.Initialize(file);
  if (!reader.m_Stream) ThrowContents("No data chunk found.");
  m_SourceBitsPerSample = reader.m_BitsPerSample;
  if (reader.m_Float) m_Flags |= kSourceFloat;
  else m_Flags &= ~kSourceFloat;
  // Cannot be 0, since Initialize has refused channel counts below 1 and odd sample widths.
  const long long frameBytes = static_cast<long long>(reader.m_Channels) * (reader.m_BitsPerSample / 8);
  // A data chunk that claims more than the file holds fails here, before its memory is taken.
  const long long left = BytesLeft(file);
  if (left >= 0 && reader.m_DataLength > left) ThrowContents("Could not load WAV samples.");
  // The division drops an incomplete last frame: 1003 bytes of 16-bit stereo, at 4 bytes per
  // frame, give 250 frames.
  const int length = static_cast<int>(reader.m_DataLength / frameBytes);
  // The channels are allocated again only when the channel count, length or sample rate differs,
  // so loading a file of the same shape reuses the buffer.
  if (reader.m_Channels != m_ChannelCount || length != m_Length ||
      std::fabs(static_cast<double>(reader.m_SampleRate) - m_SampleRate) >= 1e-10) {
    Clear();
    m_SampleRate = reader.m_SampleRate;
    Allocate(reader.m_Channels, length);
  }
  reader.Read(*this);
  file.Seek(start, MStream::kSeekFromBeginning);
  DeleteCustomChunks();
  // The object is attached before its Load runs, so chunks collected before a throw are kept.
  m_CustomChunks = new MWAVCustomChunks;
  try {
    m_CustomChunks->Load(file);
  } catch (MException&) {
    // The samples are what was asked for; a broken chunk list only loses the extra chunks.
  }
}

// ---- AIFF --------------------------------------------------------------------------------------

namespace {
// The 80-bit extended sample rate, rounded to the nearest integer (ties to even); an
// infinite value gives 0.
double ExtendedToRate(const unsigned char* p) {
  const int exponent = ((p[0] & 0x7F) << 8) | p[1];
  const uint32_t high = BE32(p + 2), low = BE32(p + 6);
  if (exponent == 0 && high == 0 && low == 0) return 0.0;
  if (exponent == 32767) return 0.0;
  // The exponent has a bias of 16383 and the mantissa is a 64-bit integer whose top bit counts as
  // 1, so the high word is scaled by a further 2^-31 and the low word by 2^-63. For 44100 the
  // exponent is 16398 and the high word 44100 x 65536; 16398 - 16414 = -16 brings it back to
  // 44100.
  double value = std::ldexp(static_cast<double>(high), exponent - 16414) + std::ldexp(static_cast<double>(low), exponent - 16446);
  if (p[0] & 0x80) value = -value;
  if (!std::isfinite(value)) return 0.0;
  return std::nearbyint(value);
}
}  // namespace

// Walks the chunks until the sample chunk, decodes it and returns. The common chunk has to come
// first, because it supplies the channel count, sample width and byte order. There is no
// end-of-file test: without a sample chunk the walk ends in the exception of ReadRequired.
void MAudioBuffer::LoadAIFF(MStream& stream) {
  Clear();
  unsigned char header[12];
  ReadRequired(stream, header, 12);
  if (!Is(header, "FORM") || (!Is(header + 8, "AIFF") && !Is(header + 8, "AIFC"))) {
    ThrowContents("The stream is not an AIFF standard file.");
  }
  bool littleEndian = false;
  int channels = 0;
  for (;;) {
    unsigned char chunk[8];
    ReadRequired(stream, chunk, 8);
    const uint32_t length = BE32(chunk + 4);
    // Refusing lengths with the top bit set keeps the sums below positive and in range.
    if (static_cast<int32_t>(length) < 0) ThrowContents("The file format seems to be broken.");
    if (Is(chunk, "SSND")) {
      if (channels < 1) ThrowContents("No common chunk found.");
      unsigned char ssnd[8];
      ReadRequired(stream, ssnd, 8);
      const uint32_t offset = BE32(ssnd);
      SkipForward(stream, offset);
      // The chunk length includes the 8 bytes just read and the offset gap: a length of 4008 with
      // offset 0 leaves 4000 bytes of samples. An offset beyond the chunk makes the size negative,
      // which is refused before any memory is taken.
      const long long size = static_cast<long long>(length) - offset - 8;
      const long long left = BytesLeft(stream);
      if (size < 0 || (left >= 0 && size > left) || size > 2147483647LL) ThrowContents("Could not load AIFF samples.");
      std::vector<unsigned char> block(static_cast<size_t>(size));
      if (size > 0 && stream.Read(block.data(), size) != size) ThrowContents("Could not load AIFF samples.");
      const int bits = m_SourceBitsPerSample;
      // Checked before the byte swapping, which steps by the sample width.
      if (!ValidSampleWidth(bits)) throw MException("", "Invalid source bitrate.", 0);
      const int sampleBytes = bits / 8;
      if (!littleEndian) {
        // An incomplete last sample is left as it is: with 3-byte samples and a size of 10, the
        // loop handles positions 0, 3 and 6 and stops at 9.
        for (long long i = 0; i + sampleBytes <= size; i += sampleBytes) {
          unsigned char* s = block.data() + i;
          if (sampleBytes == 2) std::swap(s[0], s[1]);
          else if (sampleBytes == 3) std::swap(s[0], s[2]);
          else if (sampleBytes == 4) {
            std::swap(s[0], s[3]);
            std::swap(s[1], s[2]);
          }
        }
      }
      if (bits == 8) {
        // AIFF stores 8-bit samples signed; the decoder expects unsigned bytes with the zero
        // at 127, so signed s becomes s + 127 (the lowest value, -128, reads as -1).
        for (unsigned char& b : block) {
          const int s = static_cast<int8_t>(b) + 127;
          b = static_cast<unsigned char>(s < 0 ? 0 : s);
        }
      }
      Convert(block.data(), static_cast<int>(size), bits, channels, 1, 0, 0);
      return;
    }
    if (Is(chunk, "COMM")) {
      // Shorter than its fixed fields, the chunk would make the walk step backwards.
      if (length < 18) ThrowContents("No common chunk found.");
      unsigned char comm[18];
      ReadRequired(stream, comm, 18);
      // The frame count at offset 2 is not used; the buffer length follows from the size of the
      // sample chunk instead.
      channels = static_cast<int16_t>(BE16(comm));
      m_SourceBitsPerSample = static_cast<int16_t>(BE16(comm + 6));
      m_Flags &= ~kSourceFloat;
      m_SampleRate = ExtendedToRate(comm + 8);
      if (channels < 1) ThrowContents("No common chunk found.");
      long long consumed = 18;
      // Samples are big-endian unless a compression type of "sowt" follows the fixed fields. That
      // type exists only in the longer AIFC form of the chunk, hence the test for 22 bytes.
      littleEndian = false;
      if (length >= 22) {
        unsigned char compression[4];
        ReadRequired(stream, compression, 4);
        littleEndian = Is(compression, "sowt");
        consumed = 22;
      }
      SkipForward(stream, static_cast<long long>(length) - consumed);
    } else {
      // Odd chunks are followed by a padding byte that their length does not count, so a length of
      // 5 skips 6.
      SkipForward(stream, static_cast<long long>(length) + (length & 1));
    }
  }
}

void MAudioBuffer::LoadAIFF(const MStringT<60>& path) {
  MFileStream file(path, {MVirtualFileStream::kRead});
  LoadAIFF(file);
}

// ---- MAF ---------------------------------------------------------------------------------------

void MAudioBuffer::LoadMAF(MStream& stream) {
  Clear();
  // The fields used are the rate at offset 36, channels at 40, length in frames at 44 and the
  // scale at 48. After these 60 bytes the samples follow as 32-bit integers, one whole channel
  // after the other.
  unsigned char header[60];
  if (stream.Read(header, 60) != 60) ThrowContents("No MAF header found.");
  const int32_t rate = static_cast<int32_t>(LE32(header + 36));
  const int32_t channels = static_cast<int32_t>(LE32(header + 40));
  const int32_t length = static_cast<int32_t>(LE32(header + 44));
  if (!Is(header, "MAF1") || rate <= 0 || channels <= 0 || length <= 0) ThrowContents("Invalid MAF header.");
  float scale;
  std::memcpy(&scale, header + 48, 4);
  // channels x length x 4 overflows 32 bits for large headers; a file shorter than its
  // header claims fails before the memory is taken.
  const long long total = static_cast<long long>(channels) * length;
  const long long left = BytesLeft(stream);
  // Dividing the bytes left, instead of multiplying the total by 4, avoids overflow: two counts
  // near 2^31 already give a product near 2^62.
  if (left >= 0 && total > left / 4) ThrowContents("Could not load samples.");
  m_SampleRate = rate;
  m_MAFScale = scale;
  m_SourceBitsPerSample = 32;
  Allocate(channels, length);
  // Maps the largest integer, 2147483647, to the scale itself, so with a scale of 0.5 it becomes
  // 0.5. The product is formed in double because a float cannot hold all 32-bit integers exactly.
  const double factor = static_cast<double>(scale) * (1.0 / 2147483647.0);
  int32_t values[1024];
  for (int c = 0; c < channels; ++c) {
    float* out = m_ChannelStarts[c];
    for (int at = 0; at < length; at += 1024) {
      const int n = length - at < 1024 ? length - at : 1024;
      if (stream.Read(values, n * 4LL) != n * 4LL) ThrowContents("Could not load samples.");
      for (int i = 0; i < n; ++i) out[at + i] = static_cast<float>(values[i] * factor);
    }
  }
}

void MAudioBuffer::LoadMAF(const MStringT<60>& path) {
  MFileStream file(path, {MVirtualFileStream::kRead});
  LoadMAF(file);
}

// ---- MP3 ---------------------------------------------------------------------------------------

namespace {
// State shared by the libmad callbacks during one decode. The input bytes are borrowed from
// LoadMP3; the decoded samples are collected here because their number is known only at the end.
struct mp3buffer {
  const unsigned char* m_Data = nullptr;
  int m_Remaining = 0;
  int m_SampleRate = 0;
  int m_Channels = 0;
  std::vector<float> m_Samples[2];
};

// libmad calls this whenever it needs more data. The first call hands over the whole file and sets
// the remainder to 0; the next one finds nothing left and ends the decoding.
mad_flow mp3input(void* data, mad_stream* stream) {
  mp3buffer& state = *static_cast<mp3buffer*>(data);
  if (state.m_Remaining == 0) return MAD_FLOW_STOP;
  mad_stream_buffer(stream, state.m_Data, static_cast<unsigned long>(state.m_Remaining));
  state.m_Remaining = 0;
  return MAD_FLOW_CONTINUE;
}

mad_flow mp3output(void* data, const mad_header*, mad_pcm* pcm) {
  mp3buffer& state = *static_cast<mp3buffer*>(data);
  state.m_SampleRate = static_cast<int>(pcm->samplerate);
  // Overwritten by each frame, so the last decoded frame decides the rate and channel count that
  // LoadMP3 gives the buffer.
  state.m_Channels = pcm->channels;
  const size_t at = state.m_Samples[0].size();
  const int channels = pcm->channels < 2 ? pcm->channels : 2;
  for (int c = 0; c < channels; ++c) {
    // A channel that skipped frames (the stream changed its channel count) is padded with
    // silence, so its samples stay aligned with channel 0.
    state.m_Samples[c].resize(at, 0.0f);
    for (unsigned i = 0; i < pcm->length; ++i) {
      // libmad delivers fixed-point values in which 1 << MAD_F_FRACBITS stands for 1.0. Decoded
      // peaks can exceed that, so the result is limited to the range -1 to 1.
      float v = static_cast<float>(pcm->samples[c][i] * (1.0 / (1 << MAD_F_FRACBITS)));
      v = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
      state.m_Samples[c].push_back(v);
    }
  }
  return MAD_FLOW_CONTINUE;
}

// Continuing makes libmad look for the next frame, so tags and damaged frames are passed over
// instead of failing the load.
mad_flow mp3error(void*, mad_stream*, mad_frame*) { return MAD_FLOW_CONTINUE; }
}  // namespace

// Decodes the whole stream in memory. Bytes without a single MP3 frame raise no exception here;
// they give a length of 0, which Load reports as an empty file.
void MAudioBuffer::LoadMP3(MStream& stream) {
  Clear();
  MMemoryStream copy;
  stream.CopyTo(copy, 9223372036854775807LL);
  const long long size = copy.GetSize();
  // The limit leaves room for the guard bytes, so the padded size still fits the int in
  // m_Remaining.
  if (size > 2147483647LL - MAD_BUFFER_GUARD) ThrowContents("Could not load MP3 samples.");
  // libmad decodes a frame only once the bytes after it are there: zero guard bytes let it
  // finish the last frame.
  std::vector<unsigned char> bytes(static_cast<size_t>(size) + MAD_BUFFER_GUARD, 0);
  copy.Seek(0, MStream::kSeekFromBeginning);
  if (size > 0) copy.Read(bytes.data(), size);
  mp3buffer state;
  state.m_Data = bytes.data();
  state.m_Remaining = static_cast<int>(bytes.size());
  mad_decoder decoder;
  mad_decoder_init(&decoder, &state, mp3input, nullptr, nullptr, mp3output, mp3error, nullptr);
  // Synchronous mode runs all callbacks inside this call, so the local state and byte block live
  // long enough for them.
  mad_decoder_run(&decoder, MAD_DECODER_MODE_SYNC);
  mad_decoder_finish(&decoder);

  const int channels = state.m_Channels < 2 ? state.m_Channels : 2;
  const size_t length = state.m_Samples[0].size();
  if (length > 2147483647u) ThrowContents("Could not load MP3 samples.");
  if (state.m_SampleRate > 0) m_SampleRate = state.m_SampleRate;
  Allocate(channels, static_cast<int>(length));
  for (int c = 0; c < channels; ++c) {
    const std::vector<float>& samples = state.m_Samples[c];
    const size_t have = samples.size() < length ? samples.size() : length;
    if (have > 0) std::memcpy(m_ChannelStarts[c], samples.data(), have * sizeof(float));
    for (size_t i = have; i < length; ++i) m_ChannelStarts[c][i] = 0.0f;
  }
}

void MAudioBuffer::LoadMP3(const MStringT<60>& path) {
  MFileStream file(path, {MVirtualFileStream::kRead});
  LoadMP3(file);
}

// ---- The system's audio file service -------------------------------------------------------------

namespace {
[[noreturn]] void ThrowService(const char* pattern, const MStringT<60>& path, int status) {
  throw MException("", MStringT<60>::Format(pattern).arg(path).arg(static_cast<long long>(status)), 0);
}
}  // namespace

void MAudioBuffer::LoadOSX(const MStringT<60>& path) {
  const MBuffer utf8 = path.GetUTF8(1);
  ExtAudioFileRef file = nullptr;
  int status = ExtAudioFileOpenPath(reinterpret_cast<const char*>(utf8.GetData()), &file);
  if (status != 0 || !file) ThrowService("Error loading audio file {0} (error {1}).", path, status);
  // Disposes of the file on every way out, including the throws below. It is created only after
  // the open has succeeded, so it never holds a null reference.
  struct Closer {
    ExtAudioFileRef file;
    ~Closer() { ExtAudioFileDispose(file); }
  } closer{file};
  ExtAudioFileFormat format{};
  status = ExtAudioFileGetFormat(file, &format);
  if (status != 0 || format.channels < 1) ThrowService("Error loading audio file info {0} (error {1}).", path, status);
  // Keeps the low 32 bits and then caps them, so the conversion to int cannot turn negative:
  // 4294967295 becomes 2147483647.
  long long frames = format.frames & 0xFFFFFFFFLL;
  if (frames > 2147483647LL) frames = 2147483647LL;
  Create(format.channels, format.sampleRate, static_cast<int>(frames), 1);
  long long delivered = 0;
  status = ExtAudioFileReadPlanar(file, m_ChannelStarts.GetData(), m_ChannelCount, m_Length, &delivered);
  if (status != 0) ThrowService("Error loading audio data {0} (error {1}).", path, status);
}

// ---- Choosing a reader -----------------------------------------------------------------------------

void MAudioBuffer::Load(const MStringT<60>& path) {
  // Only the file name is searched, so a dot in a folder name is not taken for an extension. The
  // scan runs backwards to the last dot: "take.1.wav" gives "wav". Without a dot the extension
  // stays empty and the choice falls to the system service.
  const MStringT<60> name = MPathFormat<0>::ExtractFileName(path);
  MStringT<60> extension;
  for (int i = name.GetLength() - 1; i >= 0; --i) {
    if (name[i] == '.') {
      extension = name.GetSubString(i + 1, name.GetLength() - i - 1);
      break;
    }
  }
  auto is = [&extension](const char* text) { return MStringT<60>::CompareStrings(extension, 0, MStringT<60>(text), 0, 2147483647) == 0; };
  // A recognised extension commits to its reader: an exception from it goes to the caller and no
  // other reader is tried.
  if (is("wav")) return LoadWAV(path);
  // Compares the first three characters only, which covers aif, aiff and aifc.
  if (extension.GetLength() >= 3 && MStringT<60>::CompareStrings(extension, 0, MStringT<60>("aif"), 0, 3) == 0) {
    return LoadAIFF(path);
  }
  if (is("maf")) return LoadMAF(path);
  if (is("flac")) return LoadFLAC(path, 2147483647);

  // The service also comes first for MP3. Its failure is swallowed, and the readers tried next
  // begin by clearing whatever it left in the buffer.
  try {
    LoadOSX(MPathFormat<0>::GetCorrectPath(path));
    return;
  } catch (MException&) {
  }
  if (is("mp3")) {
    LoadMP3(path);
  } else {
    bool loaded = false;
    // Each of these checks its signature (RIFF, FORM or MAF1) right after the header, so a wrong
    // guess fails early. Each also opens the file anew and so starts from its beginning.
    void (MAudioBuffer::*readers[])(const MStringT<60>&) = {&MAudioBuffer::LoadWAV, &MAudioBuffer::LoadAIFF,
                                                           &MAudioBuffer::LoadMAF};
    for (auto reader : readers) {
      try {
        (this->*reader)(path);
        loaded = true;
        break;
      } catch (MException&) {
      }
    }
    if (!loaded) {
      try {
        LoadFLAC(path, 2147483647);
        loaded = true;
      } catch (MException&) {
      }
    }
    // LoadMP3 has no signature check and would accept almost any file, so it is tried only when
    // the extension suggests MPEG data.
    if (!loaded && (is("mpg") || is("mpeg"))) {
      try {
        LoadMP3(path);
        loaded = true;
      } catch (MException&) {
      }
    }
    if (!loaded) throw MException("", MStringT<60>::Format("Unknown audio format {0}.").arg(path), 0);
  }
  // Reached only through the fallback readers; the direct returns and a successful LoadOSX leave
  // earlier.
  if (m_Length == 0) throw MException("", "Empty audio file.", 0);
}
