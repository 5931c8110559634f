/*
 * Streams noise, constants and a ramp through the FFT frame processor and the FFT reader and
 * compares the results with values worked out in advance. RunPassThrough sets the public fields,
 * calls Actualise so that they take effect, then feeds the signal to Process block by block.
 * PassThrough leaves the spectra unchanged, so the output shows the delay and windowing of the
 * framing alone. CountingReader records from inside its hooks when a frame completes and what it
 * holds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/MAudioFFTProcessor.h"
#include "dsp/MAudioFFTReader.h"

namespace {

// Copies every input spectrum to the output spectrum of the same channel.
class PassThrough : public MAudioFFTProcessorMultiChannel {
 public:
  void ProcessFFT(float** in, float** out, int n) override {
    ++m_Frames;
    for (int i = 0; i < m_Stride * m_InputBusCount; ++i) {
      // A slot is null when the channel count is below the stride: one channel with stride 2
      // leaves slot 1 empty.
      if (!in[i]) continue;
      for (int j = 0; j < n; ++j) out[i][j] = in[i][j];
    }
  }
  int m_Frames = 0;
};

// A fixed seed repeats the same samples, so separate runs can be compared; different seeds keep
// the two channels distinct, which exposes a swap.
std::vector<float> Noise(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) v = uniform(random);
  return x;
}

// Runs two channels through a pass-through processor in blocks of the given length.
std::vector<std::vector<float>> RunPassThrough(int n, double overlap, int block, const std::vector<float>& a,
                                               const std::vector<float>& b, bool synthesisWindow = false) {
  PassThrough processor;
  processor.m_FrameSize = n;
  processor.m_Overlap = overlap;
  processor.m_ChannelCount = 2;
  processor.m_SynthesisWindow = synthesisWindow;
  processor.Actualise();
  const int total = static_cast<int>(a.size());
  std::vector<std::vector<float>> out(2, std::vector<float>(total));
  for (int at = 0; at < total; at += block) {
    // The last block may be short: 805 samples in blocks of 64 end with one of 37.
    const int count = std::min(block, total - at);
    float* inputs[2] = {const_cast<float*>(a.data()) + at, const_cast<float*>(b.data()) + at};
    float* outputs[2] = {out[0].data() + at, out[1].data() + at};
    processor.Process(inputs, outputs, count);
  }
  return out;
}

struct PassThroughCase {
  int frameSize;
  double overlap;
  int block;
};

class FFTPassThrough : public ::testing::TestWithParam<PassThroughCase> {};

TEST_P(FFTPassThrough, EqualsInputDelayedByFrameSize) {
  const PassThroughCase c = GetParam();
  const int total = 12 * c.frameSize + 37;
  const std::vector<float> a = Noise(total, 1), b = Noise(total, 2);
  const auto out = RunPassThrough(c.frameSize, c.overlap, c.block, a, b);
  for (int t = 0; t < total; ++t) {
    // With a frame of 64, outputs 0 to 63 are silent and output 64 is input 0.
    const float expectA = t < c.frameSize ? 0.0f : a[t - c.frameSize];
    const float expectB = t < c.frameSize ? 0.0f : b[t - c.frameSize];
    ASSERT_NEAR(out[0][t], expectA, 2e-5f) << "sample " << t;
    ASSERT_NEAR(out[1][t], expectB, 2e-5f) << "sample " << t;
  }
}

// Blocks range from one sample to ten frames. Lengths 7, 100 and 33 do not divide their frame
// size, so block edges drift through the frames.
INSTANTIATE_TEST_SUITE_P(BlockSizes, FFTPassThrough,
                         ::testing::Values(PassThroughCase{64, 0.875, 1}, PassThroughCase{64, 0.875, 7},
                                           PassThroughCase{64, 0.875, 64}, PassThroughCase{64, 0.875, 640},
                                           PassThroughCase{256, 0.5, 1}, PassThroughCase{256, 0.5, 100},
                                           PassThroughCase{256, 0.5, 2560}, PassThroughCase{32, 0.75, 33}));

TEST(FFTBlockProcessor, SynthesisWindowKeepsDelayWithSmallRipple) {
  const int n = 128, total = 20 * n;
  std::vector<float> ones(total, 1.0f);
  const auto out = RunPassThrough(n, 0.875, 50, ones, ones, true);
  for (int t = 0; t < n; ++t) EXPECT_NEAR(out[0][t], 0.0f, 1e-6f);
  // Samples from n to 3n - 1 are left unchecked, since the overlapping windowed frames are still
  // building up to their steady sum.
  for (int t = 3 * n; t < total; ++t) EXPECT_NEAR(out[0][t], 1.0f, 0.05f);
}

TEST(FFTBlockProcessor, OverlapSamplesFromOverlap) {
  PassThrough p;
  p.m_FrameSize = 64;
  p.m_Overlap = 1.0;
  p.Actualise();
  // A full overlap would leave a hop of zero and no progress, so it is capped at 63 of 64 samples.
  EXPECT_EQ(p.GetOverlapSamples(), 63);
  EXPECT_EQ(p.GetHop(), 1);
  p.m_Overlap = 0.0;
  p.Actualise();
  EXPECT_EQ(p.GetOverlapSamples(), 0);
  EXPECT_EQ(p.GetHop(), 64);
}

TEST(FFTBlockProcessor, UnchangedActualiseKeepsHistory) {
  const int n = 64;
  const std::vector<float> a = Noise(4 * n, 3), b = Noise(4 * n, 4);
  const auto reference = RunPassThrough(n, 0.875, 4 * n, a, b);

  PassThrough p;
  p.m_FrameSize = n;
  p.m_ChannelCount = 2;
  p.Actualise();
  std::vector<std::vector<float>> out(2, std::vector<float>(4 * n));
  // Output 128, the first of the second half, is input 64, which was fed in the first half; a
  // cleared history would lose it.
  for (int half = 0; half < 2; ++half) {
    float* inputs[2] = {const_cast<float*>(a.data()) + half * 2 * n, const_cast<float*>(b.data()) + half * 2 * n};
    float* outputs[2] = {out[0].data() + half * 2 * n, out[1].data() + half * 2 * n};
    p.Process(inputs, outputs, 2 * n);
    p.Actualise();  // nothing changed: the stream continues
  }
  for (int t = 0; t < 4 * n; ++t) ASSERT_NEAR(out[0][t], reference[0][t], 1e-6f);
}

TEST(FFTBlockProcessor, MultipleBusesUseStride) {
  PassThrough p;
  p.m_FrameSize = 32;
  p.m_ChannelCount = 1;
  p.m_Stride = 2;
  p.m_InputBusCount = 2;
  p.m_OutputBusCount = 2;
  p.Actualise();
  EXPECT_EQ(p.m_Stride, 2);
  // The slot index is bus x stride + channel, so channel 0 of bus 1 sits at index 2.
  EXPECT_NE(p.GetInputFrames()[0], nullptr);
  EXPECT_EQ(p.GetInputFrames()[1], nullptr);  // channel 1 of bus 0 is not used
  EXPECT_NE(p.GetInputFrames()[2], nullptr);
  const std::vector<float> a = Noise(200, 5), b = Noise(200, 6);
  std::vector<float> outA(200), outB(200);
  float* inputs[4] = {const_cast<float*>(a.data()), nullptr, const_cast<float*>(b.data()), nullptr};
  float* outputs[4] = {outA.data(), nullptr, outB.data(), nullptr};
  p.Process(inputs, outputs, 200);
  for (int t = 32; t < 200; ++t) {
    ASSERT_NEAR(outA[t], a[t - 32], 2e-5f);
    ASSERT_NEAR(outB[t], b[t - 32], 2e-5f);
  }
}

TEST(FloatListCount, GrowZeroesOnlyNewValuesAndShrinkKeepsLeading) {
  MStaticList<float, 0> list;
  SetCountZeroIfChanged(list, 3);
  list[0] = 1.0f, list[1] = 2.0f, list[2] = 3.0f;
  SetCountZeroIfChanged(list, 5);
  ASSERT_EQ(list.GetCount(), 5);
  EXPECT_EQ(list.GetCapacity(), 8);
  EXPECT_EQ(list[0], 1.0f);
  EXPECT_EQ(list[2], 3.0f);
  EXPECT_EQ(list[3], 0.0f);
  EXPECT_EQ(list[4], 0.0f);
  SetCountZeroIfChanged(list, 2);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list[1], 2.0f);
  // A negative count is taken as zero.
  SetCountZeroIfChanged(list, -4);
  EXPECT_EQ(list.GetCount(), 0);
}

class CountingReader : public MAudioFFTReader {
 public:
  void ProcessBeforeWindowing(int n, float* frame) override {
    m_Calls.push_back(m_Fed);
    // Taken before windowing because this Hann window is zero at its first sample, which would
    // erase the value.
    m_FirstSample.push_back(frame[0]);
    EXPECT_EQ(n, m_FrameSize);
  }
  void ProcessFFT(int n, float* spectrum) override { m_LastDC = spectrum[0] / n; }
  std::vector<int> m_Calls;
  std::vector<float> m_FirstSample;
  int m_Fed = 0;
  float m_LastDC = 0.0f;
};

TEST(FFTReader, HooksAfterFrameThenEveryHop) {
  CountingReader reader;
  reader.m_FrameSize = 1024;
  reader.m_Overlap = 0.5;
  reader.Actualise();
  reader.Reset();
  std::vector<float> ramp(4096);
  for (int i = 0; i < 4096; ++i) ramp[i] = static_cast<float>(i);
  // Fed in uneven pieces; record how many samples were in when each frame completed.
  for (int at = 0; at < 4096; at += 100) {
    const int count = std::min(100, 4096 - at);
    for (int i = 0; i < count; ++i) {
      // Set before the call because the hooks run inside Process; feeding single samples makes the
      // recorded count exact.
      reader.m_Fed = at + i + 1;
      reader.Process(ramp.data() + at + i, 1);
    }
  }
  // The first frame needs 1024 samples and each further hop of 512 completes another: 1 + (4096 -
  // 1024) / 512 = 7 frames.
  ASSERT_EQ(reader.m_Calls, (std::vector<int>{1024, 1536, 2048, 2560, 3072, 3584, 4096}));
  // Each frame starts where the previous one's second half began.
  EXPECT_EQ(reader.m_FirstSample[1], 512.0f);
  EXPECT_EQ(reader.m_FirstSample[6], 3072.0f);
}

TEST(FFTReader, SpectrumIsOfTheHannWindowedFrame) {
  CountingReader reader;
  reader.m_FrameSize = 64;
  reader.m_Overlap = 0.0;
  reader.Actualise();
  reader.Reset();
  std::vector<float> ones(64, 1.0f);
  // Without overlap these 64 samples make exactly one frame. A periodic Hann window would have a
  // mean of 0.5 instead of 63 / 128 = 0.492, far outside the tolerance.
  reader.Process(ones.data(), 64);
  ASSERT_EQ(reader.m_Calls.size(), 1u);
  // DC of the windowed frame / n: the mean of the plain Hann window, (n - 1) / (2 n).
  EXPECT_NEAR(reader.m_LastDC, 63.0f / 128.0f, 1e-5f);
}

}  // namespace
