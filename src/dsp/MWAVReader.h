#pragma once
// The WAV reader's pieces, used by MAudioBuffer::LoadWAV:
//   MWAVReader        the state of one read: header and chunk walk, then the samples
//   MWAVCustomChunks  the file's other chunks, kept with the buffer (instrument and sampler
//                     fields decoded)
//
// Outside bytes: every malformed header, chunk length or short read becomes MException
// "Invalid file contents. <detail>" with code 256. Chunk lengths are taken as unsigned 32-bit
// sizes, so a walk only ever moves forward and ends at the end of the stream.
//
// Threads: the thread that asked for the file; nothing is shared between reads.
#include <cstdint>

#include "io/MBuffer.h"
#include "kernel/MList.h"

class MStream;
class MAudioBuffer;

class MWAVReader {
 public:
  MWAVReader() = default;
  ~MWAVReader();
  MWAVReader(const MWAVReader&) = delete;
  MWAVReader& operator=(const MWAVReader&) = delete;

  // Parses "RIFF"/"WAVE" and the chunks up to the first sample byte. A "fmt " chunk below 16
  // bytes, a format tag other than 1, 3 or 0xFFFE, no channels, a sample width that is not 8,
  // 16, 24, 32 or 64 bits, an empty data chunk or a data chunk before the format all fail.
  // Without a data chunk the stream stays null.
  void Initialize(MStream& stream);
  // Reads samples into a buffer already allocated with the file's channel count (or fewer:
  // the rest are skipped). Throws "Could not load WAV samples." on a short read.
  void Read(MAudioBuffer& buffer);

  int m_FloatFormat = 0;
  MStream* m_Stream = nullptr;  // borrowed; at the first sample byte once found
  int m_Channels = 0;
  int m_BitsPerSample = 0;
  int m_DataLength = 0;
  int m_BytesRemaining = 0;
  int m_SampleRate = 0;
  char m_Float = 0;
  void* m_Scratch = nullptr;  // owned, grown by realloc
  long long m_ScratchSize = 0;

 private:
  bool m_HaveFormat = false;
};

class MWAVCustomChunks {
 public:
  MWAVCustomChunks() = default;
  MWAVCustomChunks(const MWAVCustomChunks&) = delete;
  MWAVCustomChunks& operator=(const MWAVCustomChunks&) = delete;

  // Collects every chunk but "fmt " and "data" of a WAV stream read from its start: each as
  // identifier, even length and payload. Stops at a chunk of 1 MiB or more. Leaves the stream
  // just after the "data" identifier when there is one. Throws like MWAVReader, and "The file
  // format seems to be broken." for a length beyond 2 GiB.
  void Load(MStream& stream);

  MList<MBuffer> m_Chunks;  // owned
  char m_HasInstrument = 0;
  char m_HasSampler = 0;
  char m_HasLoop = 0;
  uint8_t m_Instrument[7] = {};
  uint8_t m_Sampler[36] = {};
  uint8_t m_FirstLoop[24] = {};
};
