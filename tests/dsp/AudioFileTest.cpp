/*
 * Builds small WAV, AIFF and MAF files byte by byte, loads them through MAudioBuffer and checks
 * samples, formats and error texts; FLAC is tested by saving and loading again, MP3 with a stored
 * file. The byte helpers append to a Bytes vector, the chunk builders wrap that into containers,
 * and WriteFile puts the result in the sandbox folder and returns the path that Text converts for
 * the loader. Declared lengths are often passed separately from the payload, so a test can make a
 * header disagree with its contents. FailureOf turns an expected MException into a comparable
 * message and code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../support/TestEnvironment.h"
#include "dsp/MAudioBuffer.h"
#include "dsp/MWAVReader.h"
#include "io/MStream.h"
#include "kernel/MException.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The code stays at -1 unless an MException supplied one, so a load that wrongly succeeds cannot
// match an expected 256.
struct Failure {
  std::string message;
  int code = -1;
};

// Runs the body and reports the MException it throws. Exceptions of other types pass through to
// the test framework. The message is copied into a std::string before the local UTF-8 buffer goes
// away.
Failure FailureOf(const std::function<void()>& body) {
  try {
    body();
  } catch (MException& e) {
    const MBuffer utf8 = e.m_Message.GetUTF8(1);
    return {reinterpret_cast<const char*>(utf8.GetData()), e.m_Code};
  }
  return {"(no exception)", -1};
}

// Appends exactly four characters without a terminator, so the text must hold at least four.
void Put(Bytes& b, const char* text) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(text[i]));
}
// Lowest byte first: 0x1234 in two bytes becomes 34 12. A negative value is sign-extended on
// conversion, and its low n bytes remain the right two's complement form.
void PutLE(Bytes& b, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void PutBE(Bytes& b, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void Append(Bytes& b, const Bytes& more) {
  for (unsigned char c : more) b.push_back(c);
}

// Writes a format chunk whose derived fields follow from the arguments: 2 channels of 16 bits at
// 22050 Hz give 88200 bytes per second and 4 bytes per frame. Lengths above 16 are filled with
// zeros; a length below 16 would change the length field alone, as 16 bytes are still written.
Bytes FmtChunk(int tag, int channels, int rate, int bits, int length = 16) {
  Bytes b;
  Put(b, "fmt ");
  PutLE(b, static_cast<uint32_t>(length), 4);
  PutLE(b, tag, 2);
  PutLE(b, channels, 2);
  PutLE(b, rate, 4);
  PutLE(b, rate * channels * bits / 8, 4);
  PutLE(b, channels * bits / 8, 2);
  PutLE(b, bits, 2);
  for (int i = 16; i < length; ++i) b.push_back(0);
  return b;
}

// The length is written as given, not taken from the payload. This allows an odd length of 7
// before 8 stored bytes, a negative length, or one that runs past the end of the file.
Bytes Chunk(const char* id, const Bytes& payload, int32_t length) {
  Bytes b;
  Put(b, id);
  PutLE(b, static_cast<uint32_t>(length), 4);
  Append(b, payload);
  return b;
}

Bytes Riff(const std::vector<Bytes>& chunks, const char* form = "WAVE") {
  Bytes b;
  Put(b, "RIFF");
  // The overall size stays 0; the tests that load these files successfully depend on the reader
  // not needing it. The first chunk starts at byte 12.
  PutLE(b, 0, 4);
  Put(b, form);
  for (const Bytes& c : chunks) Append(b, c);
  return b;
}

Bytes Int16Samples(const std::vector<int16_t>& v) {
  Bytes b;
  for (int16_t s : v) PutLE(b, static_cast<uint16_t>(s), 2);
  return b;
}

// An existing file of the same name is replaced, so the loops over broken files can share one
// name. The stream closes on return, which flushes the bytes before a loader opens the path.
std::string WriteFile(const std::string& name, const Bytes& bytes) {
  const std::string path = glarvex_test::SandboxFolder() + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

MStringT<60> Text(const std::string& s) {
  MStringT<60> t;
  MBuffer b;
  b.Attach(const_cast<char*>(s.data()), static_cast<long long>(s.size()));
  t.SetUTF8(b);
  return t;
}

// ---- WAV ----------------------------------------------------------------------------------------

TEST(WAVReader, EighteenByteFormatChunkIsSkippedToTheData) {
  const Bytes data = Int16Samples({16384, -16384, 32767, 0});
  // The format chunk has two bytes beyond the usual 16. A reader that ignored them would look for
  // the next chunk header two bytes too early. The 8 data bytes are 2 frames x 2 channels x 2
  // bytes.
  const std::string path = WriteFile("fmt18.wav", Riff({FmtChunk(1, 2, 22050, 16, 18), Chunk("data", data, 8)}));
  MAudioBuffer buffer;
  buffer.LoadWAV(Text(path));
  ASSERT_EQ(buffer.GetChannelCount(), 2);
  ASSERT_EQ(buffer.GetLength(), 2);
  EXPECT_EQ(buffer.m_SampleRate, 22050.0);
  EXPECT_EQ(buffer.m_SourceBitsPerSample, 16);
  EXPECT_FALSE(buffer.IsSourceFloat());
  // The factor 3.0518509e-05 is 1 / 32767, so 32767 becomes exactly 1 while -32768 would fall
  // slightly below -1.
  EXPECT_EQ(buffer.GetChannel(0)[1], 1.0f);
  EXPECT_EQ(buffer.GetChannel(1)[0], -16384 * 3.0518509e-05f);
}

TEST(WAVReader, OddChunksAreSkippedAndKept) {
  Bytes list = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 0};  // odd length 7 plus its pad byte
  Bytes inst = {60, 0, 0, 0, 127, 1, 127};
  inst.push_back(0);
  // The sampler payload is 36 fixed bytes plus 24 for one loop. The loop count is at offset 28 and
  // the first loop record starts at 36.
  Bytes smpl(60, 0);
  smpl[28] = 1;   // one loop
  smpl[36] = 9;   // its cue point identifier
  const Bytes data = Int16Samples({1000});
  const std::string path = WriteFile("chunks.wav", Riff({FmtChunk(1, 1, 44100, 16), Chunk("LIST", list, 7),
                                                          Chunk("inst", inst, 7), Chunk("smpl", smpl, 60),
                                                          Chunk("data", data, 2)}));
  MAudioBuffer buffer;
  buffer.LoadWAV(Text(path));
  ASSERT_EQ(buffer.GetLength(), 1);
  EXPECT_EQ(buffer.GetChannel(0)[0], 1000 * 3.0518509e-05f);
  const MWAVCustomChunks* chunks = buffer.GetCustomChunks();
  ASSERT_NE(chunks, nullptr);
  // The kept chunks are LIST, inst and smpl; the format and data chunks are not counted. An odd
  // chunk is stored with its length rounded up, so 7 becomes 8 and the pad byte belongs to the
  // payload.
  ASSERT_EQ(chunks->m_Chunks.GetCount(), 3);
  EXPECT_EQ(chunks->m_Chunks[0]->GetSize(), 16);  // "LIST", length 8, 8 payload bytes
  EXPECT_EQ(chunks->m_Chunks[0]->GetData()[4], 8);
  EXPECT_TRUE(chunks->m_HasInstrument);
  EXPECT_EQ(chunks->m_Instrument[0], 60);
  EXPECT_TRUE(chunks->m_HasSampler);
  EXPECT_TRUE(chunks->m_HasLoop);
  EXPECT_EQ(chunks->m_FirstLoop[0], 9);
}

TEST(WAVReader, LargeUnknownChunkStopsTheCollectionNotTheSamples) {
  const Bytes big(2 * 1024 * 1024, 0);
  const std::string path = WriteFile("big.wav", Riff({FmtChunk(1, 1, 44100, 16), Chunk("junk", Int16Samples({5}), 2),
                                                       Chunk("huge", big, static_cast<int32_t>(big.size())),
                                                       Chunk("data", Int16Samples({7, 8}), 4)}));
  MAudioBuffer buffer;
  buffer.LoadWAV(Text(path));
  EXPECT_EQ(buffer.GetLength(), 2);
  // The chunk before the 2 MiB one is kept and the large one is left out, while the data chunk
  // after it still loads.
  EXPECT_EQ(buffer.GetCustomChunks()->m_Chunks.GetCount(), 1);
}

TEST(WAVReader, StereoFloatAndSixChannelFiles) {
  Bytes floats;
  for (int i = 0; i < 1000; ++i) {
    const float l = i * 0.001f, r = -i * 0.001f;
    // The float bits are copied into integers so that PutLE can write them in file order whatever
    // the byte order of the machine.
    uint32_t bits[2];
    std::memcpy(&bits[0], &l, 4);
    std::memcpy(&bits[1], &r, 4);
    PutLE(floats, bits[0], 4);
    PutLE(floats, bits[1], 4);
  }
  MAudioBuffer buffer;
  buffer.LoadWAV(Text(WriteFile("float.wav", Riff({FmtChunk(3, 2, 48000, 32), Chunk("data", floats, 8000)}))));
  ASSERT_EQ(buffer.GetLength(), 1000);
  EXPECT_TRUE(buffer.IsSourceFloat());
  EXPECT_EQ(buffer.GetChannel(0)[999], 999 * 0.001f);
  EXPECT_EQ(buffer.GetChannel(1)[600], -600 * 0.001f);

  // Each value encodes its place as channel x 1000 + frame, so a mistake in de-interleaving shows
  // at once: 5002 is channel 5, frame 2.
  std::vector<int16_t> six;
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 6; ++c) six.push_back(static_cast<int16_t>(c * 1000 + k));
  buffer.LoadWAV(Text(WriteFile("six.wav", Riff({FmtChunk(0xFFFE, 6, 48000, 16, 40), Chunk("data", Int16Samples(six), 36)}))));
  ASSERT_EQ(buffer.GetChannelCount(), 6);
  EXPECT_EQ(buffer.GetChannel(5)[2], 5002 * 3.0518509e-05f);
}

TEST(WAVReader, BrokenFilesFailWithTheirDetail) {
  // The valid format and data chunks are shared, so a case differs from a loadable file in the one
  // thing it tests. The two entries with a null message are damaged and given their text below,
  // before the loop compares them.
  const Bytes fmt = FmtChunk(1, 1, 44100, 16);
  const Bytes data = Chunk("data", Int16Samples({1, 2}), 4);
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  } cases[] = {
      {"short header", {'R', 'I', 'F', 'F'}, "Invalid file contents. No WAVe header found."},
      {"not RIFF", Riff({fmt, data}, "WAVE"), nullptr},
      {"WAVX", Riff({fmt, data}, "WAVX"), "Invalid file contents. Note a WAVe file."},
      {"format tag 2", Riff({FmtChunk(2, 1, 44100, 16), data}), "Invalid file contents. Invalid WAVe file format tag contents."},
      {"format chunk of 14 bytes", Riff({FmtChunk(1, 1, 44100, 16, 16), data}), nullptr},
      {"no channels", Riff({FmtChunk(1, 0, 44100, 16), data}), "Invalid file contents. Invalid WAVe file format contents."},
      {"4-bit samples", Riff({FmtChunk(1, 1, 44100, 4), data}), "Invalid file contents. Invalid WAVe file format contents."},
      {"data before format", Riff({data, fmt}), "Invalid file contents. No format chunk found."},
      {"empty data", Riff({fmt, Chunk("data", {}, 0)}), "Invalid file contents. Invalid data chunk length."},
      {"negative chunk", Riff({fmt, Chunk("junk", {}, -2), data}), "Invalid file contents. Invalid unknown chunk length."},
      {"data longer than the file", Riff({fmt, Chunk("data", Int16Samples({1}), 4000)}), "Invalid file contents. Could not load WAV samples."},
      {"no data chunk", Riff({fmt}), "Invalid file contents. No data chunk found."},
  };
  // Riff writes a fixed identifier, so the wrong one has to be patched in afterwards.
  cases[1].file[0] = 'X';
  cases[1].message = "Invalid file contents. The stream is not a RIFF standard file.";
  // A format length field of 14: the chunk is shorter than its fixed fields.
  cases[4].file[16] = 14;
  // Byte 16 is the low byte of the format length: 12 bytes of file header, then 4 of chunk
  // identifier.
  cases[4].message = "Invalid file contents. No format chunk found.";
  for (const Case& c : cases) {
    MAudioBuffer buffer;
    const Failure f = FailureOf([&] { buffer.LoadWAV(Text(WriteFile("broken.wav", c.file))); });
    EXPECT_EQ(f.message, c.message) << c.name;
    EXPECT_EQ(f.code, 256) << c.name;
  }
}

// ---- AIFF ---------------------------------------------------------------------------------------

Bytes Comm(int channels, int bits, const Bytes& rate, const char* compression = nullptr, int length = 18) {
  Bytes b;
  Put(b, "COMM");
  // The normal 18 bytes are 2 for channels, 4 for the frame count, 2 for bits and 10 for the rate.
  // A compression code makes it 22 and overrides the length argument.
  PutBE(b, static_cast<uint32_t>(compression ? 22 : length), 4);
  PutBE(b, channels, 2);
  // The frame count is 2 in every header, yet tests that store a single frame expect a length of
  // 1, so the loaded length has to come from the sound chunk.
  PutBE(b, 2, 4);
  PutBE(b, bits, 2);
  Append(b, rate);
  if (compression) Put(b, compression);
  return b;
}

Bytes Form(const char* type, const std::vector<Bytes>& chunks) {
  Bytes b;
  Put(b, "FORM");
  PutBE(b, 0, 4);
  Put(b, type);
  for (const Bytes& c : chunks) Append(b, c);
  return b;
}

Bytes Ssnd(const Bytes& samples) {
  Bytes b;
  Put(b, "SSND");
  // The chunk size includes the two 4-byte fields, both zero here, that stand before the samples.
  PutBE(b, samples.size() + 8, 4);
  PutBE(b, 0, 4);
  PutBE(b, 0, 4);
  Append(b, samples);
  return b;
}

// The ten bytes form an 80-bit extended float, the type AIFF uses for its sample rate; the test
// below expects it to load as 44100.
const Bytes kRate44100 = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};

TEST(AIFFReader, BigEndianSamplesAndExtendedRate) {
  Bytes samples;
  PutBE(samples, 16384, 2);
  PutBE(samples, static_cast<uint16_t>(-32767), 2);
  // Three name bytes and a pad byte, while the chunk declares 3. It sits between COMM and SSND, so
  // a reader that did not skip the pad would miss the sound chunk by one byte.
  Bytes odd = {'x', 'y', 'z', 0};
  Bytes name;
  Put(name, "NAME");
  PutBE(name, 3, 4);
  Append(name, odd);
  MAudioBuffer buffer;
  buffer.Load(Text(WriteFile("tone.AIF", Form("AIFF", {Comm(2, 16, kRate44100), name, Ssnd(samples)}))));
  EXPECT_EQ(buffer.m_SampleRate, 44100.0);
  ASSERT_EQ(buffer.GetChannelCount(), 2);
  ASSERT_EQ(buffer.GetLength(), 1);
  EXPECT_EQ(buffer.GetChannel(0)[0], 16384 * 3.0518509e-05f);
  EXPECT_EQ(buffer.GetChannel(1)[0], -1.0f);
  EXPECT_FALSE(buffer.IsSourceFloat());
}

TEST(AIFFReader, SowtSamplesAreLittleEndian) {
  Bytes samples;
  // The bytes are FF 7F. Read in big-endian order they would give -129 instead of 32767, so the
  // expected 1.0 proves the order.
  PutLE(samples, 32767, 2);
  MAudioBuffer buffer;
  buffer.Load(Text(WriteFile("tone.aiffx", Form("AIFC", {Comm(1, 16, kRate44100, "sowt"), Ssnd(samples)}))));
  ASSERT_EQ(buffer.GetLength(), 1);
  EXPECT_EQ(buffer.GetChannel(0)[0], 1.0f);
}

TEST(AIFFReader, BrokenFilesFail) {
  const Bytes samples = {0, 1};
  // A missing sound chunk surfaces as the plain stream read error, unlike a missing COMM chunk,
  // which has its own text.
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  } cases[] = {
      {"not AIFF", Form("WAVE", {Comm(1, 16, kRate44100), Ssnd(samples)}),
       "Invalid file contents. The stream is not an AIFF standard file."},
      {"short COMM", Form("AIFF", {Comm(1, 16, kRate44100, nullptr, 10), Ssnd(samples)}),
       "Invalid file contents. No common chunk found."},
      {"no COMM", Form("AIFF", {Ssnd(samples)}), "Invalid file contents. No common chunk found."},
      {"no SSND", Form("AIFF", {Comm(1, 16, kRate44100)}), "Could not read the required data from stream."},
      {"samples cut short", Form("AIFF", {Comm(1, 16, kRate44100), Ssnd(samples)}),
       "Invalid file contents. Could not load AIFF samples."},
  };
  // Drops the last sample byte while the chunk still declares both.
  cases[4].file.resize(cases[4].file.size() - 1);
  for (const Case& c : cases) {
    MAudioBuffer buffer;
    const Failure f = FailureOf([&] { buffer.LoadAIFF(Text(WriteFile("broken.aif", c.file))); });
    EXPECT_EQ(f.message, c.message) << c.name;
    EXPECT_EQ(f.code, 256) << c.name;
  }
}

// ---- MAF ----------------------------------------------------------------------------------------

Bytes Maf(int rate, int channels, int length, float scale, const std::vector<int32_t>& samples) {
  Bytes b;
  Put(b, "MAF1");
  // The resize calls fill the gaps with zeros and fix the layout: rate at byte 36, channels at 40,
  // length at 44, scale at 48 and samples from 60.
  b.resize(36, 0);
  PutLE(b, static_cast<uint32_t>(rate), 4);
  PutLE(b, static_cast<uint32_t>(channels), 4);
  PutLE(b, static_cast<uint32_t>(length), 4);
  uint32_t s;
  std::memcpy(&s, &scale, 4);
  PutLE(b, s, 4);
  b.resize(60, 0);
  for (int32_t v : samples) PutLE(b, static_cast<uint32_t>(v), 4);
  return b;
}

TEST(MAFReader, PlanarSamplesTimesScale) {
  MAudioBuffer buffer;
  // Samples are stored channel after channel, so the third value is the first of channel 1. The
  // last one gives about 0.5 of full scale, times the scale of 0.5, hence 0.25.
  buffer.Load(Text(WriteFile("x.maf", Maf(32000, 2, 2, 0.5f, {2147483647, 0, -2147483647, 1073741824}))));
  EXPECT_EQ(buffer.m_SampleRate, 32000.0);
  EXPECT_EQ(buffer.m_MAFScale, 0.5f);
  EXPECT_EQ(buffer.GetChannel(0)[0], 0.5f);
  EXPECT_EQ(buffer.GetChannel(1)[0], -0.5f);
  EXPECT_EQ(buffer.GetChannel(1)[1], 0.25f);
}

TEST(MAFReader, BrokenHeadersFail) {
  // The short header is one byte below the 60 needed. In the huge case 2^30 x 2^30 x 4 is 2^62,
  // whose low 32 bits are all zero.
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  } cases[] = {
      {"short header", Bytes(59, 0), "Invalid file contents. No MAF header found."},
      {"zero channels", Maf(44100, 0, 1, 1.0f, {}), "Invalid file contents. Invalid MAF header."},
      {"negative length", Maf(44100, 1, -5, 1.0f, {}), "Invalid file contents. Invalid MAF header."},
      // channels x length x 4 beyond 32 bits must not wrap into a small allocation
      {"huge sizes", Maf(44100, 0x40000000, 0x40000000, 1.0f, {1}), "Invalid file contents. Could not load samples."},
      {"cut short", Maf(44100, 1, 3, 1.0f, {1, 2}), "Invalid file contents. Could not load samples."},
  };
  for (const Case& c : cases) {
    MAudioBuffer buffer;
    const Failure f = FailureOf([&] { buffer.LoadMAF(Text(WriteFile("broken.maf", c.file))); });
    EXPECT_EQ(f.message, c.message) << c.name;
  }
}

// ---- FLAC ---------------------------------------------------------------------------------------

TEST(FLAC, RoundTripOf8192SamplesIsExactAt16And24Bits) {
  // A source depth of 32 is saved as 24 bits, so the second pass checks that reduction as well.
  for (int sourceBits : {16, 32}) {
    MAudioBuffer original;
    original.Create(1, 48000.0, 8192, 1);
    original.m_SourceBitsPerSample = sourceBits;
    for (int i = 0; i < 8192; ++i) original.GetChannel(0)[i] = std::sin(i * 0.01f) * 0.9f;
    original.GetChannel(0)[0] = 1.0f;
    MMemoryStream stream;
    original.SaveFLAC(stream);
    // Saving leaves the position behind the written data, so the stream is rewound before loading.
    stream.Seek(0, MStream::kSeekFromBeginning);
    MAudioBuffer loaded;
    loaded.LoadFLAC(stream, 2147483647);
    const int bits = sourceBits == 16 ? 16 : 24;
    ASSERT_EQ(loaded.GetLength(), 8192);
    EXPECT_EQ(loaded.m_SampleRate, 48000.0);
    EXPECT_EQ(loaded.m_SourceBitsPerSample, bits);
    for (int i = 0; i < 8192; ++i) {
      const float s = original.GetChannel(0)[i];
      // Repeats the expected arithmetic: scale, truncate towards zero, shift to the top of 32 bits
      // and divide by 2^31 - 1. At 16 bits a sample of 1.0 becomes 32765 and loads as about
      // 0.99991. The 24-bit product is formed in double because a float could round it before the
      // truncation.
      const double q = bits == 16 ? static_cast<double>(static_cast<int>(s * 32765.0f)) * 65536.0
                                  : static_cast<double>(static_cast<int>(static_cast<double>(s) * 8388605.0)) * 256.0;
      ASSERT_EQ(loaded.GetChannel(0)[i], static_cast<float>(q * (1.0 / 2147483647.0))) << bits << " bits, sample " << i;
    }
  }
}

TEST(FLAC, LoudSamplesClipInsteadOfWrapping) {
  MAudioBuffer original;
  original.Create(2, 44100.0, 5000, 1);
  original.m_SourceBitsPerSample = 16;
  original.GetChannel(0)[0] = 1.5f;
  original.GetChannel(1)[0] = -3.0f;
  original.GetChannel(0)[4999] = 0.5f;
  MMemoryStream stream;
  original.SaveFLAC(stream);
  stream.Seek(0, MStream::kSeekFromBeginning);
  MAudioBuffer loaded;
  loaded.LoadFLAC(stream, 2147483647);
  ASSERT_EQ(loaded.GetChannelCount(), 2);
  ASSERT_EQ(loaded.GetLength(), 5000);
  // 1.5 x 32765 is 49147, which would wrap to -16389 in 16 bits; it has to stop at 32767. The
  // half-scale sample below gives 16382.5 and is truncated to 16382.
  EXPECT_EQ(loaded.GetChannel(0)[0], static_cast<float>(32767.0 * 65536.0 / 2147483647.0));
  EXPECT_EQ(loaded.GetChannel(1)[0], static_cast<float>(-32768.0 * 65536.0 / 2147483647.0));
  EXPECT_EQ(loaded.GetChannel(0)[4999], static_cast<float>(16382.0 * 65536.0 / 2147483647.0));

  original.m_SourceBitsPerSample = 24;
  original.GetChannel(0)[0] = 2.0f;
  MMemoryStream again;
  original.SaveFLAC(again);
  again.Seek(0, MStream::kSeekFromBeginning);
  loaded.LoadFLAC(again, 2147483647);
  EXPECT_EQ(loaded.GetChannel(0)[0], static_cast<float>(8388607.0 * 256.0 / 2147483647.0));
}

TEST(FLAC, RefusedStreamsAndBuffers) {
  MAudioBuffer low;
  // The 8000 Hz rate is what gets refused: FlacByExtension loads the same channel count and length
  // at 44100 Hz. Saving at this rate does not throw; the failure comes on loading.
  low.Create(1, 8000.0, 100, 1);
  MMemoryStream stream;
  low.SaveFLAC(stream);
  stream.Seek(0, MStream::kSeekFromBeginning);
  MAudioBuffer loaded;
  loaded.Create(1, 44100.0, 3, 1);
  EXPECT_EQ(FailureOf([&] { loaded.LoadFLAC(stream, 2147483647); }).message, "Could not load FLAC file.");
  EXPECT_EQ(loaded.GetLength(), 3);  // the shape stays after a failed load

  MMemoryStream garbage;
  // The text begins with the real FLAC marker, so a check of the first four bytes alone would not
  // reject it.
  garbage.Write("fLaC and then nothing useful", 28);
  garbage.Seek(0, MStream::kSeekFromBeginning);
  EXPECT_EQ(FailureOf([&] { loaded.LoadFLAC(garbage, 2147483647); }).message, "Could not load FLAC file.");

  MAudioBuffer empty;
  MMemoryStream out;
  const Failure f = FailureOf([&] { empty.SaveFLAC(out); });
  // Compares just the start of the message, leaving room for further detail after it.
  EXPECT_EQ(f.message.rfind("Error initializing FLAC encoder.", 0), 0u) << f.message;
}

// ---- MP3, the system service and the choice of reader -----------------------------------------

TEST(MP3Reader, ToolMadeFileDecodesToItsFrames) {
  // 8 MPEG-2 layer III frames of 576 samples each, stereo, 16000 Hz (made once with an encoder).
  const MStringT<60> path = Text(GLARVEX_DSP_TEST_DATA "/tone-stereo-16000.mp3");
  // One buffer uses the MP3 reader directly and the other goes through Load, so both routes must
  // agree on channels, length and rate.
  MAudioBuffer own, chosen;
  own.LoadMP3(path);
  chosen.Load(path);  // the system service first
  for (MAudioBuffer* buffer : {&own, &chosen}) {
    EXPECT_EQ(buffer->GetChannelCount(), 2);
    EXPECT_EQ(buffer->GetLength(), 8 * 576);
    EXPECT_EQ(buffer->m_SampleRate, 16000.0);
  }
  // The peak shows that real sound was decoded, not silence of the right length, and that it stays
  // within full scale.
  float peak = 0.0f;
  for (int i = 0; i < own.GetLength(); ++i) peak = std::max(peak, std::fabs(own.GetChannel(1)[i]));
  EXPECT_GT(peak, 0.1f);
  EXPECT_LE(peak, 1.0f);
}

TEST(MP3Reader, GarbageGivesAnEmptyBuffer) {
  MMemoryStream stream;
  stream.Write("no frames in here at all", 24);
  stream.Seek(0, MStream::kSeekFromBeginning);
  MAudioBuffer buffer;
  // Data without frames is not an error here: the call must return normally and leave a length of
  // 0.
  buffer.LoadMP3(stream);
  EXPECT_EQ(buffer.GetLength(), 0);
}

TEST(AudioFileLoad, UnknownContentNamesThePath) {
  // The expected message holds the full path, not just the file name.
  const std::string path = WriteFile("x.ogg", Bytes(300, 0x5A));
  MAudioBuffer buffer;
  EXPECT_EQ(FailureOf([&] { buffer.Load(Text(path)); }).message, "Unknown audio format " + path + ".");
  const std::string rf64 = WriteFile("x.rf64", Bytes(100, 0x11));
  EXPECT_EQ(FailureOf([&] { buffer.Load(Text(rf64)); }).message, "Unknown audio format " + rf64 + ".");
}

TEST(AudioFileLoad, ContentReadersAfterTheService) {
  const Bytes wav = Riff({FmtChunk(1, 1, 44100, 16), Chunk("data", Int16Samples({16384, 0, 0}), 6)});
  MAudioBuffer buffer;
  // The service reads WAV content whatever the extension.
  buffer.Load(Text(WriteFile("service.caf", wav)));
  EXPECT_EQ(buffer.GetLength(), 3);
  // The tolerance accepts 16384 / 32768 as well as 16384 / 32767, so the service may use either
  // scale.
  EXPECT_NEAR(buffer.GetChannel(0)[0], 0.5f, 1e-4f);
  // Content the service refuses but the MAF reader takes.
  buffer.Load(Text(WriteFile("own.mpg", Maf(44100, 1, 2, 1.0f, {2147483647, 0}))));
  EXPECT_EQ(buffer.GetLength(), 2);
  EXPECT_EQ(buffer.GetChannel(0)[0], 1.0f);
  // Extension in capitals still picks the own reader.
  buffer.Load(Text(WriteFile("caps.Wav", wav)));
  // The custom chunk object serves as the sign that the own WAV reader ran; it is present even
  // though this file has just format and data chunks.
  EXPECT_NE(buffer.GetCustomChunks(), nullptr);
}

TEST(AudioFileLoad, FlacByExtension) {
  MAudioBuffer original;
  original.Create(1, 44100.0, 100, 1);
  original.GetChannel(0)[10] = 0.5f;
  MMemoryStream stream;
  original.SaveFLAC(stream);
  const MBuffer bytes = stream.GetMBufferAndDetach();
  MAudioBuffer loaded;
  loaded.Load(Text(WriteFile("x.flac", Bytes(bytes.GetData(), bytes.GetData() + bytes.GetSize()))));
  EXPECT_EQ(loaded.GetLength(), 100);
  // The tolerance needs more than 16 bits, where 0.5 would load as about 0.49994. At 24 bits it
  // becomes 4194302 and loads within 3e-7, so the default source depth must lead to a 24-bit file.
  EXPECT_NEAR(loaded.GetChannel(0)[10], 0.5f, 1e-6f);
}

}  // namespace
