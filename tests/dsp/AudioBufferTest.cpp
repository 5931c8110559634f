/*
 * Drives MAudioBuffer through decoding raw sample bytes, allocating and attaching memory,
 * resampling and stretched mixing, and tests the MArrayOp loops and the sinc table next to it. The
 * tests build small buffers whose right output can be worked out by hand, run an operation and
 * compare samples, exactly where the arithmetic is exact and within a tolerance elsewhere. No
 * state is shared between tests, so they can run in any order. Errors in memory ownership show up
 * fully only when the build runs under the address sanitizer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dsp/MAudioBuffer.h"
#include "dsp/MEnvelopeComputer.h"
#include "dsp/MInterpolation.h"
#include "kernel/MException.h"

namespace {

// Runs body and returns the text of the MException it throws, or a marker when it throws nothing,
// so one string comparison covers both outcomes. The text is copied into the returned string while
// utf8 still holds it. Exceptions of other types pass through and fail the test.
std::string MessageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (MException& e) {
    const MBuffer utf8 = e.m_Message.GetUTF8(1);
    return reinterpret_cast<const char*>(utf8.GetData());
  }
  return "(no exception)";
}

// One mono sample as raw bytes with its format and the exact float it must decode to.
struct ConvertCase {
  const char* name;
  std::vector<unsigned char> bytes;
  int bits;
  char isFloat;
  float expected;
};

// Copies the bytes in the machine's own order. The integer rows written out by hand put the low
// byte first, so the two kinds of row agree on a little-endian machine.
std::vector<unsigned char> BytesOf(const void* p, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  return std::vector<unsigned char>(b, b + n);
}
std::vector<unsigned char> FloatBytes(float v) { return BytesOf(&v, 4); }
std::vector<unsigned char> DoubleBytes(double v) { return BytesOf(&v, 8); }
std::vector<unsigned char> Int64Bytes(int64_t v) { return BytesOf(&v, 8); }

TEST(AudioBufferConvert, DecodesEachWidth) {
  // Eight-bit data is unsigned around 127: 128 gives (128 - 127) / 127 and 0 gives -1. Sixteen-bit
  // data is scaled by 1 / 32767, so -32768 lands slightly below -1 and is not clipped. The 24-bit
  // row is -4194304 / 8388608 = -0.5, which also proves the sign extension. Floats of 32 bits pass
  // unchanged, while those of 64 bits are held to -100..100.
  const ConvertCase cases[] = {
      {"8-bit 127 is the zero point", {127}, 8, 0, 0.0f},
      {"8-bit 128", {128}, 8, 0, 1.0f / 127.0f},
      {"8-bit 0", {0}, 8, 0, -1.0f},
      {"16-bit 32767", {0xFF, 0x7F}, 16, 0, 1.0f},
      {"16-bit -32768", {0x00, 0x80}, 16, 0, -32768.0f * 3.0518509e-05f},
      {"24-bit negative", {0x00, 0x00, 0xC0}, 24, 0, -0.5f},
      {"32-bit float passes 1000", FloatBytes(1000.0f), 32, 1, 1000.0f},
      {"32-bit int full scale", {0xFF, 0xFF, 0xFF, 0x7F}, 32, 0, 1.0f},
      {"64-bit float limited to 100", DoubleBytes(1000.0), 64, 1, 100.0f},
      {"64-bit float negative limited", DoubleBytes(-1e9), 64, 1, -100.0f},
      {"64-bit int half", Int64Bytes(INT64_C(1) << 62), 64, 0, 0.5f},
  };
  for (const ConvertCase& c : cases) {
    MAudioBuffer buffer;
    // The arguments are the data, its size in bytes, the bits per sample, the channels to keep,
    // the float flag, the further channels to skip in each frame and the destination offset.
    buffer.Convert(c.bytes.data(), static_cast<int>(c.bytes.size()), c.bits, 1, c.isFloat, 0, 0);
    ASSERT_EQ(buffer.GetLength(), 1) << c.name;
    EXPECT_EQ(buffer.GetChannel(0)[0], c.expected) << c.name;
  }
}

TEST(AudioBufferConvert, RefusesOtherWidthsAndKeepsTheBuffer) {
  MAudioBuffer buffer;
  buffer.Allocate(1, 3);
  // 40, 48 and 56 are whole numbers of bytes, so a test for divisibility by 8 would let them
  // through. The length staying 3 shows that the width is refused before the buffer is reshaped.
  for (int bits : {40, 48, 56, 12, 0}) {
    unsigned char data[16] = {};
    EXPECT_EQ(MessageOf([&] { buffer.Convert(data, 16, bits, 1, 0, 0, 0); }), "Invalid source bitrate.") << bits;
    EXPECT_EQ(buffer.GetLength(), 3);
  }
}

TEST(AudioBufferConvert, SkipsExtraChannelsAndPartialFrames) {
  // Three 16-bit channels, the third skipped; seven bytes more than two frames.
  const int16_t samples[] = {32767, -32767, 100, 0, 16384, 200, 1, 2, 3};
  MAudioBuffer buffer;
  buffer.Convert(samples, 12 + 7, 16, 2, 0, 1, 0);
  ASSERT_EQ(buffer.GetChannelCount(), 2);
  ASSERT_EQ(buffer.GetLength(), 3);  // 19 / 6 = 3 frames
  // A frame is three samples, so channel 0 takes samples 0, 3 and 6 (32767, 0 and 1) and channel 1
  // starts at sample 1.
  EXPECT_EQ(buffer.GetChannel(0)[0], 1.0f);
  EXPECT_EQ(buffer.GetChannel(1)[0], -1.0f);
  EXPECT_EQ(buffer.GetChannel(0)[1], 0.0f);
  EXPECT_EQ(buffer.GetChannel(0)[2], 1 * 3.0518509e-05f);
  // Too few bytes for one frame: zero-length channels.
  buffer.Convert(samples, 5, 16, 2, 0, 1, 0);
  EXPECT_EQ(buffer.GetLength(), 0);
  EXPECT_EQ(buffer.GetChannelCount(), 2);
}

TEST(AudioBufferConvert, StereoFloatsAndPositiveOffset) {
  std::vector<float> interleaved;
  for (int i = 0; i < 10; ++i) {
    interleaved.push_back(static_cast<float>(i));
    interleaved.push_back(static_cast<float>(-i));
  }
  MAudioBuffer buffer;
  buffer.Convert(interleaved.data(), 80, 32, 2, 1, 0, 0);
  ASSERT_EQ(buffer.GetLength(), 10);
  EXPECT_EQ(buffer.GetChannel(0)[9], 9.0f);
  EXPECT_EQ(buffer.GetChannel(1)[9], -9.0f);
  // Unaligned source data decodes the same.
  std::vector<unsigned char> shifted(81);
  // One byte past the start of the vector's storage is no valid float address, so the decoder may
  // not read through a float pointer there.
  std::memcpy(shifted.data() + 1, interleaved.data(), 80);
  MAudioBuffer other;
  other.Allocate(2, 20);
  // With offset 5 the ten frames go to samples 5 to 14 of the existing 20, and the buffer keeps
  // its length instead of being cut to ten.
  other.Convert(shifted.data() + 1, 80, 32, 2, 1, 0, 5);
  EXPECT_EQ(other.GetLength(), 20);
  EXPECT_EQ(other.GetChannel(0)[5 + 3], 3.0f);
  EXPECT_EQ(other.GetChannel(1)[5 + 9], -9.0f);
}

// Each channel has one zero sample before its data and three after it, which interpolation may
// read without testing for the ends.
TEST(AudioBuffer, GuardSamplesAndShapeKeeping) {
  MAudioBuffer buffer;
  buffer.Create(2, 44100.0, 16, 1);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(buffer.GetChannel(c)[-1], 0.0f);
    for (int i = 16; i < 19; ++i) EXPECT_EQ(buffer.GetChannel(c)[i], 0.0f);
  }
  buffer.GetChannel(0)[3] = 0.25f;
  float* kept = buffer.GetChannel(0);
  // The same shape with the last argument 0 must keep both the memory and its contents; callers
  // may hold on to the channel pointer across such a call.
  buffer.Create(2, 44100.0, 16, 0);
  EXPECT_EQ(buffer.GetChannel(0), kept);
  EXPECT_EQ(buffer.GetChannel(0)[3], 0.25f);
  // The last argument 1 clears the samples. The rate differs by 1e-9, far more than the spacing of
  // doubles near 44100, so the exact comparison below shows that the new rate was stored.
  buffer.Create(2, 44100.0 + 1e-9, 16, 1);
  EXPECT_EQ(buffer.GetChannel(0)[3], 0.0f);
  EXPECT_EQ(buffer.m_SampleRate, 44100.0 + 1e-9);
}

TEST(AudioBuffer, AttachedMemoryIsNeverFreed) {
  std::vector<float> left(8, 1.0f), right(8, 2.0f);
  float* channels[2] = {left.data(), right.data()};
  MAudioBuffer view;
  // Six samples from offset 2 end exactly at the end of the eight-float vectors.
  view.Attach(channels, 2, 6, 2);
  EXPECT_TRUE(view.IsAttached());
  EXPECT_EQ(view.GetChannel(1), right.data() + 2);
  MAudioBuffer owner;
  owner.Create(1, 48000.0, 10, 1);
  owner.m_FilePath = "/x.wav";
  MAudioBuffer part;
  // This view takes 4 samples from sample 3 of owner and copies its file path too. It borrows the
  // memory, so owner has to outlive any use of part's samples.
  part.Attach(owner, 4, 3);
  EXPECT_EQ(part.GetLength(), 4);
  EXPECT_EQ(part.GetChannel(0), owner.GetChannel(0) + 3);
  EXPECT_EQ(MStringT<60>::CompareStrings(part.m_FilePath, 0, MStringT<60>("/x.wav"), 0, 2147483647), 0);
  part.Clear();  // frees nothing: owner still holds its memory (ASan checks)
  owner.GetChannel(0)[0] = 1.0f;
  view.Detach();
  EXPECT_EQ(view.GetChannelCount(), 0);
}

TEST(ArrayOpFade, GainCurveClippedToTheArray) {
  std::vector<float> data(15, 1.0f);
  // The gain runs from 0.5 at index 10 to 1.5 at index 20, 0.1 a sample. Samples before the ramp
  // get its first gain, and the array ends at 15, so the ramp is cut off at 0.9.
  MArrayOp::Fade<float>(data.data(), 15, 10, 0.5f, 20, 1.5f, 1.0f);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(data[i], 0.5f) << i;
  for (int i = 10; i < 15; ++i) EXPECT_NEAR(data[i], 0.5f + (i - 10) * 0.1f, 1e-6f) << i;

  std::vector<float> whole(4, 2.0f);
  // The calls below work on the same array in turn, so each expected value builds on the last: 2 x
  // 0.25 = 0.5, then 0.5 x 2 = 1.
  MArrayOp::Fade<float>(whole.data(), 4, -10, 0.0f, -2, 0.25f, 1.0f);  // entirely after the ramp
  EXPECT_EQ(whole[3], 0.5f);
  MArrayOp::Fade<float>(whole.data(), 4, 8, 2.0f, 9, 0.0f, 1.0f);  // entirely before it
  EXPECT_EQ(whole[0], 1.0f);
  // The depth blends the gain with 1: 1 + 0.5 x (0 - 1) = 0.5.
  MArrayOp::Fade<float>(whole.data(), 4, 0, 0.0f, 2, 0.0f, 0.5f);  // half depth: gains 0.5
  EXPECT_EQ(whole[3], 0.5f);
  // Gain 0 would silence the samples if this empty ramp were applied, so the value left at 0.5
  // proves that nothing ran.
  MArrayOp::Fade<float>(whole.data(), 4, 3, 0.0f, 3, 0.0f, 1.0f);  // start >= end: nothing
  EXPECT_EQ(whole[3], 0.5f);
}

TEST(ArrayOp, MultiplyOrAdd) {
  float a[3] = {1, 2, 3}, b[3] = {2, 2, 2}, out[3] = {1, 1, 1};
  // The last argument chooses between adding and overwriting: 1 + 3 x 2 = 7 here, then plainly 3 x
  // 2 = 6.
  MArrayOp::MultiplyOrAdd<float>(out, a, 3, 2.0f, 1);
  EXPECT_EQ(out[2], 7.0f);
  MArrayOp::MultiplyArraysOrAdd<float>(out, a, b, 3, 0);
  EXPECT_EQ(out[2], 6.0f);
}

// ---- Resampling and stretching -----------------------------------------------------------

void FillChannel(MAudioBuffer& buffer, int channel, const std::function<float(int)>& value) {
  for (int i = 0; i < buffer.GetLength(); ++i) buffer.GetChannel(channel)[i] = value(i);
}

// Checks the zeros around each channel after an operation that replaced its memory. Non-zero
// values there would leak into later interpolation at the edges.
void ExpectGuardsZero(const MAudioBuffer& buffer) {
  for (int c = 0; c < buffer.GetChannelCount(); ++c) {
    const float* x = buffer.GetChannel(c);
    EXPECT_EQ(x[-1], 0.0f) << c;
    for (int i = buffer.GetLength(); i < buffer.GetLength() + 3; ++i) EXPECT_EQ(x[i], 0.0f) << c << " " << i;
  }
}

TEST(SincTable, LowPassShape) {
  const double* h = MInterpolation::SincCoefficients;
  const int last = MInterpolation::kSincCoefficientCount - 1;
  EXPECT_EQ(h[0], 0.8314723729548406);
  EXPECT_EQ(h[last], 0.0);
  // First zero crossing near 1/c = 1.2027 samples.
  int zero = 1;
  while (h[zero] > 0) ++zero;
  // The table has 128 entries per sample of distance, and 1.2027 x 128 = 153.9, so entry 154 is
  // the first that is not positive.
  EXPECT_EQ(zero, 154) << zero / 128.0;
  // Unity gain at DC: the taps at whole distances sum to 1, so a constant passes.
  double sum = h[0];
  // The table holds one side of a symmetric kernel, so each whole distance counts twice and the
  // centre once.
  for (int j = 1; j <= 18; ++j) sum += 2 * h[128 * j];
  EXPECT_NEAR(sum, 1.0, 1e-4);
}

TEST(AudioBufferResample, SincOfOneSampleReadsTheTable) {
  MAudioBuffer buffer;
  buffer.Allocate(1, 1);
  buffer.GetChannel(0)[0] = 0.5f;
  // The arguments are the new length, 1 for sinc or 0 for cubic, and whether to scale the level.
  // Output k lies k / 4 of a sample from the single source sample, which is 32 x k table entries.
  buffer.ResampleToLength(4, 1, 0);
  ASSERT_EQ(buffer.GetLength(), 4);
  const double* h = MInterpolation::SincCoefficients;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(buffer.GetChannel(0)[k], static_cast<float>(0.5 * h[32 * k])) << k;
  ExpectGuardsZero(buffer);
}

TEST(AudioBufferResample, SincKeepsSinesAndLevels) {
  struct Case {
    const char* name;
    int from, to;
    char scaleLevel;
    double period;  // source samples; 0: a constant
    double gain;
  };
  const Case cases[] = {
      {"sine up by 2", 1000, 2000, 0, 50.0, 1.0},
      {"sine up by 1.37", 3000, 4110, 0, 31.0, 1.0},  // crosses source blocks at fractions
      {"sine down by 0.8", 2500, 2000, 0, 40.0, 1.0},
      {"constant halved in length, level scaled", 2048, 1024, 1, 0.0, 2.0},
  };
  for (const Case& c : cases) {
    MAudioBuffer buffer;
    buffer.Create(2, 44100.0, c.from, 0);
    auto signal = [&](double i) { return c.period > 0 ? std::sin(2 * M_PI * i / c.period) : 0.5; };
    // The second channel is twice as loud as the first, so mixed-up channels would show.
    for (int ch = 0; ch < 2; ++ch) FillChannel(buffer, ch, [&](int i) { return float(signal(i) * (ch + 1)); });
    buffer.ResampleToLength(c.to, 1, c.scaleLevel);
    ASSERT_EQ(buffer.GetLength(), c.to) << c.name;
    ASSERT_EQ(buffer.GetChannelCount(), 2) << c.name;
    EXPECT_EQ(buffer.m_SampleRate, 44100.0) << c.name;
    const double ratio = double(c.from) / c.to;
    double worst = 0;
    for (int ch = 0; ch < 2; ++ch) {
      // Away from the ends, where the zeros outside the buffer take part.
      for (int k = 40; k < c.to - 40; ++k) {
        // Output k must match the source signal at k x from / to. With level scaling the gain is
        // that same ratio, 2048 / 1024 = 2 for the constant.
        const double expected = signal(k * ratio) * (ch + 1) * c.gain;
        worst = std::max(worst, std::fabs(buffer.GetChannel(ch)[k] - expected));
      }
    }
    EXPECT_LT(worst, 2e-3) << c.name;
    ExpectGuardsZero(buffer);
  }
}

TEST(AudioBufferResample, CubicFollowsARampAndEndsInZeros) {
  MAudioBuffer buffer;
  buffer.Allocate(1, 100);
  FillChannel(buffer, 0, [](int i) { return float(i); });
  // Both the step through the source and the level factor are 100 / 199, which is why the ratio
  // appears twice in the expected values.
  buffer.ResampleToLength(199, 0, 1);
  ASSERT_EQ(buffer.GetLength(), 199);
  const double ratio = 100.0 / 199;
  const float* out = buffer.GetChannel(0);
  // Catmull-Rom reproduces a straight line; the level factor is the ratio.
  for (int k = 2; k < 194; ++k) EXPECT_NEAR(out[k], k * ratio * ratio, 1e-3) << k;
  // The stretch stops before its next position would pass sample 98 (196 x ratio > 98).
  EXPECT_NEAR(out[194], 194 * ratio * ratio, 1e-3);
  // Sample 194 is still written because 195 x ratio = 97.99 does not pass 98; sample 195 is not,
  // as the position after it would be 98.49.
  for (int k = 195; k < 199; ++k) EXPECT_EQ(out[k], 0.0f) << k;
  ExpectGuardsZero(buffer);
}

TEST(AudioBufferResample, TakesOverNewMemory) {
  MAudioBuffer owner;
  owner.Create(1, 22050.0, 64, 1);
  owner.m_FilePath = "/a.wav";
  owner.m_SourceBitsPerSample = 24;
  float* before = owner.GetChannel(0);
  owner.ResampleToLength(64, 1, 0);  // same length: nothing
  EXPECT_EQ(owner.GetChannel(0), before);
  EXPECT_FALSE(owner.m_FilePath.IsEmpty());

  MAudioBuffer view;
  view.Attach(owner, 2147483647, 0);
  // Resampling a view must give it memory of its own and leave the owner's samples alone. The
  // sample rate carries over, but the file path is dropped because the data no longer matches that
  // file.
  view.ResampleToLength(32, 0, 0);
  EXPECT_FALSE(view.IsAttached());
  EXPECT_NE(view.GetChannel(0), owner.GetChannel(0));
  EXPECT_TRUE(view.m_FilePath.IsEmpty());
  EXPECT_EQ(view.m_SampleRate, 22050.0);
  owner.ResampleToLength(16, 1, 0);
  EXPECT_EQ(owner.m_SourceBitsPerSample, 24);
  EXPECT_EQ(owner.GetLength(), 16);
  // Both free their own memory at the end (ASan checks).
}

// TransferStretch takes the destination start and count, the source, its start position and step,
// then gain, panorama, width, an optional envelope and the add flag. It returns the position
// reached, so a caller can go on from there: -100 + 20 x 2 = -60.
TEST(AudioBufferStretch, PositionsBeforeTheSource) {
  MAudioBuffer source, out;
  source.Allocate(1, 50);
  FillChannel(source, 0, [](int i) { return float(i); });
  out.Allocate(1, 20);
  FillChannel(out, 0, [](int) { return 7.0f; });
  // Entirely before the source: cleared, and the position moves on by every step.
  EXPECT_DOUBLE_EQ(out.TransferStretch(0, 20, source, -100.0, 2.0, 1.0f, 0, 1, nullptr, 0), -60.0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(out.GetChannel(0)[i], 0.0f) << i;
  // Three steps before sample 0, then the source from position 0.5.
  FillChannel(out, 0, [](int) { return 7.0f; });
  // The positions -2.5, -1.5 and -0.5 clear samples 2 to 4, and sample 5 reads position 0.5. Ten
  // steps end at 7.5.
  EXPECT_DOUBLE_EQ(out.TransferStretch(2, 10, source, -2.5, 1.0, 1.0f, 0, 1, nullptr, 0), 7.5);
  // Halfway between samples the Catmull-Rom weights are -1/16, 9/16, 9/16 and -1/16. On the guard
  // 0 and the samples 0, 1 and 2 they give 9/16 - 2/16 = 0.4375.
  const float* x = out.GetChannel(0);
  EXPECT_EQ(x[0], 7.0f);
  EXPECT_EQ(x[1], 7.0f);
  for (int i = 2; i < 5; ++i) EXPECT_EQ(x[i], 0.0f) << i;
  // Position 0.5 reads the zero guard sample before the source, so it bends below 0.5.
  EXPECT_NEAR(x[5], 0.4375f, 1e-6f);
  for (int i = 6; i < 12; ++i) EXPECT_NEAR(x[i], (i - 5) + 0.5f, 1e-5f) << i;
  EXPECT_EQ(x[12], 7.0f);
  // Adding leaves the leading samples alone.
  EXPECT_DOUBLE_EQ(out.TransferStretch(0, 2, source, -10.0, 1.0, 1.0f, 0, 1, nullptr, 1), -8.0);
  // In adding mode a cleared sample would wipe out what was mixed there before.
  EXPECT_EQ(x[0], 7.0f);
}

TEST(AudioBufferStretch, LongRequestsRunInPiecesAndStopAtTheEnd) {
  MAudioBuffer source, out;
  source.Allocate(1, 2600);
  FillChannel(source, 0, [](int i) { return float(i); });
  out.Allocate(1, 3000);
  FillChannel(out, 0, [](int) { return 7.0f; });
  // Step 1 from a whole position copies exactly, piece after piece; the source runs out
  // where the next position would pass sample 2598.
  const double end = out.TransferStretch(0, 3000, source, 0.0, 1.0, 1.0f, 0, 1, nullptr, 0);
  const float* x = out.GetChannel(0);
  for (int i = 0; i < 2598; ++i) ASSERT_EQ(x[i], float(i)) << i;
  for (int i = 2598; i < 3000; ++i) ASSERT_EQ(x[i], 0.0f) << i;
  // The position stops one step past the limit of 2598 and does not run on to 3000, although the
  // rest of the request is filled with zeros.
  EXPECT_DOUBLE_EQ(end, 2599.0);
}

TEST(AudioBufferStretch, ChannelRouting) {
  struct Case {
    int destinations, sources;
    char add;
  };
  // Destination d reads source d modulo the source count: a third output repeats source 0, and a
  // single output takes source 0 without mixing in the other.
  const Case cases[] = {{1, 2, 0}, {2, 1, 0}, {2, 1, 1}, {2, 2, 0}, {3, 2, 0}, {4, 1, 1}};
  for (const Case& c : cases) {
    MAudioBuffer source, out;
    source.Allocate(c.sources, 40);
    for (int s = 0; s < c.sources; ++s) FillChannel(source, s, [&](int i) { return float(i * (s + 1)); });
    out.Allocate(c.destinations, 16);
    for (int d = 0; d < c.destinations; ++d) FillChannel(out, d, [](int) { return 1.0f; });
    // Whole positions and a gain of 0.5 keep every product exact in float, so the results can be
    // compared for equality. The last position is 34, well inside the 40 samples.
    out.TransferStretch(0, 16, source, 4.0, 2.0, 0.5f, 0, 1, nullptr, c.add);
    for (int d = 0; d < c.destinations; ++d) {
      const int from = d % c.sources;
      for (int i = 0; i < 16; ++i) {
        const float expected = (4 + 2 * i) * (from + 1) * 0.5f + (c.add ? 1.0f : 0.0f);
        EXPECT_EQ(out.GetChannel(d)[i], expected) << c.destinations << "<-" << c.sources << " ch " << d << " " << i;
      }
    }
  }
}

TEST(AudioBufferStretch, PanoramaAndWidthOnTwoChannels) {
  MAudioBuffer stereo, mono, out;
  stereo.Allocate(2, 40);
  FillChannel(stereo, 0, [](int i) { return float(i); });
  FillChannel(stereo, 1, [](int) { return 1.0f; });
  mono.Allocate(1, 40);
  FillChannel(mono, 0, [](int) { return 1.0f; });
  out.Allocate(2, 8);
  // Full left folds both channels into the left at width 1.
  out.TransferStretch(0, 8, stereo, 3.0, 1.0, 2.0f, -1.0f, 1.0f, nullptr, 0);
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(out.GetChannel(0)[i], 2.0f * ((3 + i) + 1), 1e-3f) << i;
    EXPECT_EQ(out.GetChannel(1)[i], 0.0f) << i;
  }
  // Width 0 on a stereo source makes both sides the compensated mid.
  out.TransferStretch(0, 8, stereo, 3.0, 1.0, 1.0f, 0.0f, 0.0f, nullptr, 0);
  // Width 0 gives both sides (left + right) x 0.5 / sqrt(0.5). Output 2 reads position 5, where
  // the channels hold 5 and 1, so both sides are 6 x 0.7071 = 4.243.
  const float mid = float(0.5 / std::sqrt(0.5));
  EXPECT_NEAR(out.GetChannel(0)[2], mid * (5 + 1), 1e-3f);
  EXPECT_NEAR(out.GetChannel(1)[2], mid * (5 + 1), 1e-3f);
  // A panned mono source goes through the widening at width 0, whatever width is asked.
  out.TransferStretch(0, 8, mono, 3.0, 1.0, 1.0f, 0.5f, 3.0f, nullptr, 0);
  // The mono source feeds both sides, so the mid is 2 x 0.7071 = 1.414. Panorama 0.5 weights it by
  // 0.5 on the left and 1.5 on the right.
  EXPECT_NEAR(out.GetChannel(0)[0], 0.5f * 2 * mid, 1e-3f);
  EXPECT_NEAR(out.GetChannel(1)[0], 1.5f * 2 * mid, 1e-3f);
}

TEST(AudioBufferStretch, EnvelopeScalesBySourcePosition) {
  MEnvelope envelope;
  envelope.Clear();
  envelope.Add(new MEnvelopeItem(0.0, 0.0, 0.0));
  envelope.Add(new MEnvelopeItem(20.0, 1.0, 0.0));
  envelope.Add(new MEnvelopeItem(60.0, 0.5, 0.0));
  envelope.AdvanceChangeStamp();
  MEnvelopeComputer computer(envelope);
  MAudioBuffer source, out;
  source.Allocate(1, 100);
  FillChannel(source, 0, [](int) { return 1.0f; });
  MEnvelopeComputer reference(envelope);
  std::vector<double> expected(30);
  // The envelope is read at the source position, not at the output index: output 12 reads position
  // 20, the peak, and gives 2.0. The last position, 45.5, lies on the falling part, so both slopes
  // are covered.
  for (int i = 0; i < 30; ++i) expected[i] = 2.0 * reference.Get(2.0 + 1.5 * i);
  for (int destinations : {1, 2}) {
    out.Allocate(destinations, 30);
    // The same computer serves both rounds, so the second one must find its way back from position
    // 45.5 to 2.
    out.TransferStretch(0, 30, source, 2.0, 1.5, 2.0f, 0, 1, &computer, 0);
    for (int d = 0; d < destinations; ++d) {
      for (int i = 0; i < 30; ++i) EXPECT_NEAR(out.GetChannel(d)[i], expected[i], 1e-5) << destinations << " " << i;
    }
  }
}

}  // namespace
