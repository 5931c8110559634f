// Pitch estimation, pitch correction and spectral peak utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/MFFT.h"
#include "dsp/MPitchDetector.h"

namespace {
// Feeds hops of a sine through the estimator the way a frame reader does: a Hann-windowed
// frame of N samples every N - g samples.
void FeedSine(MPitchFFTBase& pitch, double frequency, double rate, int firstFrame, int frames) {
  const int n = pitch.m_FrameSize;
  const int hop = n - pitch.m_OverlapSamples;
  MFFT<float> fft;
  fft.SetSize(n);
  std::vector<float> frame(n);
  for (int f = firstFrame; f < firstFrame + frames; ++f) {
    for (int i = 0; i < n; ++i) {
      // Time counts from the start of the whole signal, so a later call with a higher firstFrame
      // continues the same sine. A frequency read from the phase advance between frames depends on
      // that continuity.
      const double t = double(f) * hop + i;
      const double window = 0.5 - 0.5 * std::cos(2 * M_PI * i / n);
      frame[i] = float(window * 1000 * std::sin(2 * M_PI * frequency * t / rate));
    }
    fft.Forward(frame.data());
    pitch.ProcessFFTBinAnalysis(frame.data(), pitch.m_FirstBin, pitch.m_LastBin);
    pitch.ProcessPitchDetector(frame.data());
  }
}
}  // namespace

TEST(PitchDetection, SineReadsPhaseVocoderFrequencyNotBinCentre) {
  MPitchFFTBase pitch;
  pitch.m_Method = 1;
  pitch.InitializePitchDetector(0.5, 48000, 4096);
  FeedSine(pitch, 440, 48000, 0, 4);
  // 440 Hz lies between the centres of bins 37 (433.6 Hz) and 38 (445.3 Hz).
  EXPECT_TRUE(pitch.m_PitchBin == 37 || pitch.m_PitchBin == 38) << pitch.m_PitchBin;
  // Bins are 48000 / 4096 = 11.72 Hz apart, so a tolerance of 0.5 Hz cannot be met by reporting a
  // bin centre.
  EXPECT_NEAR(pitch.m_Pitch, 440.0, 0.5);
}

TEST(PitchDetection, StabilisationWaitsForThreeHops) {
  MPitchFFTBase pitch;
  pitch.m_Method = 2;
  // Three hops of 2048 samples, or 0.128 s. It is set before InitializePitchDetector, which turns
  // the time into m_StabilizationHops.
  pitch.m_StabilizationTime = 3 * 2048 / 48000.0;
  pitch.InitializePitchDetector(0.5, 48000, 4096);
  ASSERT_EQ(pitch.m_StabilizationHops, 3);
  FeedSine(pitch, 440, 48000, 0, 3);
  EXPECT_LT(pitch.m_Pitch, 1);  // candidate still holding
  // Frame 3 continues the sine of frames 0 to 2 and is the first at which the candidate has held
  // long enough to be taken over.
  FeedSine(pitch, 440, 48000, 3, 1);
  EXPECT_NEAR(pitch.m_Pitch, 440.0, 1.0);
}

TEST(PitchDetection, SilenceAndRange) {
  MPitchFFTBase pitch;
  pitch.InitializePitchDetector(0.5, 48000, 1024);
  std::vector<float> silent(1024, 0.0f);
  pitch.ProcessFFTBinAnalysis(silent.data(), pitch.m_FirstBin, pitch.m_LastBin);
  EXPECT_EQ(pitch.GetFundamentalFromMagnitudes(), -1);
  pitch.ProcessPitchDetector(silent.data());
  EXPECT_EQ(pitch.m_Pitch, -1.0);
  EXPECT_EQ(pitch.m_FirstBin, 0);
  EXPECT_EQ(pitch.m_LastBin, 22);  // ceil(1024 * 1000 / 48000)
}

TEST(PitchDetection, SpeedZeroLimitsStepPerUpdate) {
  MPitchFFTBase pitch;
  pitch.m_Method = 2;
  pitch.m_Speed = 0;
  pitch.InitializePitchDetector(0.5, 48000, 4096);
  ASSERT_TRUE(pitch.m_SpeedLimiting);
  // The limit is in log10 of frequency: 0.01 per second, or 0.000427 per hop of 2048 samples. From
  // 220 Hz one hop may reach only about 220.2 Hz, so the jump to 440 is barely begun.
  EXPECT_NEAR(pitch.m_SpeedLimit, 2048 * 0.01 / 48000, 1e-12);
  FeedSine(pitch, 220, 48000, 0, 2);
  const double before = pitch.m_Pitch;
  // Guards the comparison below: a pitch not yet found would be -1, which has no logarithm.
  ASSERT_GT(before, 200);
  FeedSine(pitch, 440, 48000, 2, 1);
  EXPECT_NEAR(std::log10(pitch.m_Pitch) - std::log10(before), pitch.m_SpeedLimit, 1e-9);
}

TEST(PitchDetection, AutoCorrelationFindsPeriod) {
  const int n = 1024;
  std::vector<float> frame(n);
  for (int i = 0; i < n; ++i) frame[i] = float(std::sin(2 * M_PI * i / 100.0));
  MFFT<float> fft;
  int bin = 0;
  EXPECT_EQ(MSpectralUtils::GetFundamentalUsingAutoCorrelation(n, frame.data(), bin, fft), 100);
  // A period of 100 samples in a frame of 1024 gives 1024 / 100 = 10.24 cycles, hence bin 10. The
  // return value is the period in samples, and -1 in both results means none was found.
  EXPECT_EQ(bin, 10);
  std::vector<float> silent(n, 0.0f);
  EXPECT_EQ(MSpectralUtils::GetFundamentalUsingAutoCorrelation(n, silent.data(), bin, fft), -1);
  EXPECT_EQ(bin, -1);
}

TEST(PitchDetectorFFT, SineFedSampleBySampleReadsItsPitch) {
  struct Case {
    double frequency, maximum;
    bool autoCorrelation;  // used below 5001 Hz
  };
  const Case cases[] = {{440, 1000, true}, {220, 1000, true}, {1500, 6000, false}};
  for (const Case& c : cases) {
    MPitchDetectorFFT detector;
    detector.m_FrameSize = 4096;
    detector.m_Overlap = 0.5;
    detector.m_SampleRate = 48000;
    detector.m_MaximumFrequency = c.maximum;
    detector.Actualise();
    ASSERT_EQ(detector.MPitchFFTBase::m_FrameSize, 4096);
    ASSERT_EQ(detector.GetOverlapSamples(), 2048);
    // Six frames, one sample per call.
    for (int i = 0; i < 4096 + 5 * 2048; ++i) {
      const float sample = float(0.5 * std::sin(2 * M_PI * c.frequency * i / 48000));
      detector.Process(&sample, 1);
    }
    EXPECT_NEAR(detector.m_Pitch, c.frequency, 0.5) << c.frequency;
    EXPECT_EQ(detector.m_AutoCorrelationOn, c.autoCorrelation) << c.frequency;
  }
}

TEST(PitchDetectorFFT, WithoutSampleRateFramesPassUnanalysed) {
  MPitchDetectorFFT detector;
  detector.m_FrameSize = 1024;
  detector.Actualise();
  std::vector<float> tone(4096);
  for (int i = 0; i < 4096; ++i) tone[i] = float(std::sin(2 * M_PI * i / 100.0));
  detector.Process(tone.data(), 4096);
  EXPECT_EQ(detector.m_Pitch, -1.0);
  EXPECT_EQ(detector.m_FundamentalBin, -1);
  // Given a rate, the next Actualise starts analysing from an empty frame.
  detector.m_SampleRate = 48000;
  detector.Actualise();
  EXPECT_EQ(detector.GetFillPosition(), 0);
  detector.Process(tone.data(), 4096);
  EXPECT_NEAR(detector.m_Pitch, 480.0, 2.0);
}

TEST(PitchCorrection, IdealPitchSearchesInputSideFirst) {
  MAutoTunePitchComputer tune;
  for (bool& enabled : tune.m_Scale) enabled = false;
  tune.m_Scale[0] = tune.m_Scale[2] = true;  // C and D
  // 61.4 rounds to 61, which is off, and lies above it, so the upper neighbour 62 is tried first.
  // 60.6 also rounds to 61 but lies below it, so it goes to 60.
  EXPECT_EQ(tune.GetIdealPitch(61.4), 62);
  EXPECT_EQ(tune.GetIdealPitch(60.6), 60);
  EXPECT_EQ(tune.GetIdealPitch(-0.7), -1);
  tune.m_Scale[0] = tune.m_Scale[2] = false;
  // With no note enabled, -1 stands for no target, and ProcessPitch then passes its input through
  // unchanged.
  EXPECT_EQ(tune.GetIdealPitch(61.4), -1);
  tune.ProcessPitch(61.4, 64);
  EXPECT_EQ(tune.m_OutputPitch, 61.4);
  EXPECT_EQ(tune.m_TargetNote, -1);
}

TEST(PitchCorrection, FullSpeedLandsOnTargetFromSecondBlock) {
  MAutoTunePitchComputer tune;
  tune.m_RampSpeed = tune.m_GlideSpeed = 1;
  tune.m_SampleRate = 48000;
  tune.Initialize();
  tune.ProcessPitch(60.3, 64);
  EXPECT_DOUBLE_EQ(tune.m_OutputPitch, 60.3);
  tune.ProcessPitch(60.3, 64);
  // The first block only takes over the input pitch; with both speeds at 1 the second covers the
  // whole distance to the note.
  EXPECT_NEAR(tune.m_OutputPitch, 60.0, 1e-12);
}

TEST(SpectralPeaks, PeaksValleysAndShortInput) {
  const float data[] = {0, 1, 5, 1, 0, 2, 0, 1, 3, 2, 1};
  // One more valley than peaks: valleys[k] and valleys[k + 1] bracket peaks[k], and the last entry
  // is the data length, here 11.
  int peaks[4], valleys[5];
  ASSERT_EQ(MSpectralUtils::DetectPeaks(data, 11, peaks, valleys, 4), 3);
  EXPECT_EQ(peaks[0], 2);
  EXPECT_EQ(peaks[1], 5);
  EXPECT_EQ(peaks[2], 8);
  EXPECT_EQ(valleys[0], 1);
  EXPECT_EQ(valleys[1], 4);
  EXPECT_EQ(valleys[2], 6);
  EXPECT_EQ(valleys[3], 11);
  // Edges never count.
  const float edges[] = {9, 0, 0, 0, 0, 0, 9};
  EXPECT_EQ(MSpectralUtils::DetectPeaks(edges, 7, peaks, valleys, 4), 0);
  EXPECT_EQ(MSpectralUtils::DetectPeaks(data, 4, peaks, valleys, 4), 0);
  // With no peak found, the closing entry is still written, at index 0, and equals the length
  // passed in. The 5 at index 2 goes unreported in so short an input.
  EXPECT_EQ(valleys[0], 4);
}
