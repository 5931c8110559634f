/*
 * Sines are sent through the phase splitter, and amplitude and phase are fitted on its two
 * outputs, which should keep the input's level and stay about 90 degrees apart. RunSplit feeds a
 * signal in blocks through a design and a separate state, and CheckQuadrature repeats this over a
 * list of frequencies. The designs belong to the shifter and the histories to the caller's state,
 * so the last test can replace one and compare the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "FreqshiftTestUtil.h"
#include "modules/freqshift/MPhaseShifter.h"

using namespace freqshift_test;

namespace {

struct Split {
  std::vector<float> a, b;
};

Split RunSplit(MPhaseShifter& shifter, MPhaseShifter::State& state, std::vector<float> x) {
  Split s;
  s.b.assign(x.size(), 0.0f);
  // Blocks of 256, as an owner runs it.
  for (size_t p = 0; p < x.size(); p += 256) {
    const int n = static_cast<int>(std::min<size_t>(256, x.size() - p));
    // The input buffer is overwritten with output A while output B goes to its own buffer. The
    // signal was passed by value, so the caller's copy survives, and the state carries the
    // histories from block to block.
    shifter.Process(state, x.data() + p, s.b.data() + p, n);
  }
  s.a = std::move(x);
  return s;
}

// Worst deviation from a 90-degree lead and worst amplitude error over the frequencies.
void CheckQuadrature(MPhaseShifterCharacter::Enum character, double fs, const std::vector<double>& freqs,
                     double tolerance) {
  MPhaseShifter shifter;
  shifter.Initialize(character);
  for (double f : freqs) {
    MPhaseShifter::State state{};
    const size_t settle = static_cast<size_t>(fs);
    // One second is left for settling and 2.2 s for the fit, which is 110 periods at 50 Hz. The
    // state starts at zero for every frequency, so no tail of the previous sine gets in.
    Split s = RunSplit(shifter, state, Sine(f, fs, settle + static_cast<size_t>(2.2 * fs), 0.5));
    const Fit a = FitSine(s.a, settle, f, fs);
    const Fit b = FitSine(s.b, settle, f, fs);
    // The filters may turn the phase but not change the level: 0.005 on 0.5 is one percent.
    EXPECT_NEAR(a.amplitude, 0.5, 0.005) << MPhaseShifterCharacter::Names[character] << " A at " << f;
    EXPECT_NEAR(b.amplitude, 0.5, 0.005) << MPhaseShifterCharacter::Names[character] << " B at " << f;
    EXPECT_NEAR(PhaseLead(a.phase, b.phase), 90.0, tolerance)
        << MPhaseShifterCharacter::Names[character] << " at " << f << " Hz, " << fs << " Hz";
  }
}

const std::vector<double> kBand441 = {50, 100, 300, 1000, 3000, 7000, 12000, 16000, 18000};

TEST(PhaseShifter, OutputsKeepAmplitudeAndStayInQuadratureAcrossTheBand) {
  struct Case {
    MPhaseShifterCharacter::Enum character;
    double tolerance;
  } cases[] = {{MPhaseShifterCharacter::Clean, 1.1}, {MPhaseShifterCharacter::Soft, 1.8},
               {MPhaseShifterCharacter::Rough, 5.4}, {MPhaseShifterCharacter::Ugly, 15.2}};
  for (const Case& c : cases) CheckQuadrature(c.character, 44100, kBand441, c.tolerance);
}

TEST(PhaseShifter, DesignsStayAtTheDesignRateSoTheBandScalesWithTheRunningRate) {
  // 50 Hz .. 18 kHz at 44.1 kHz is about 109 Hz .. 39 kHz at 96 kHz.
  std::vector<double> band;
  for (double f : kBand441) band.push_back(f * 96000 / 44100);
  CheckQuadrature(MPhaseShifterCharacter::Clean, 96000, band, 1.1);
  // Below the scaled band the split falls away (it would hold at 44.1 kHz).
  MPhaseShifter shifter;
  shifter.Initialize(MPhaseShifterCharacter::Clean);
  MPhaseShifter::State state{};
  // The design does not follow the rate, so 25 Hz at 96 kHz behaves like about 11.5 Hz at 44.1
  // kHz, well below the 50 Hz where the band begins.
  Split s = RunSplit(shifter, state, Sine(25, 96000, 96000 * 4, 0.5));
  EXPECT_GT(std::fabs(PhaseLead(FitSine(s.a, 96000 * 2, 25, 96000).phase, FitSine(s.b, 96000 * 2, 25, 96000).phase) - 90),
            2.0);
}

TEST(PhaseShifter, UglyLeadsByAboutSeventyFiveDegreesAtOneKilohertz) {
  MPhaseShifter shifter;
  shifter.Initialize(MPhaseShifterCharacter::Ugly);
  MPhaseShifter::State state{};
  Split s = RunSplit(shifter, state, Sine(1000, 44100, 44100 * 3, 0.5));
  // A lead of 75 degrees is 15 short of quadrature, which nearly uses up the 15.2 degrees allowed
  // for this character across the band.
  EXPECT_NEAR(PhaseLead(FitSine(s.a, 44100, 1000, 44100).phase, FitSine(s.b, 44100, 1000, 44100).phase), 75, 4);
}

TEST(PhaseShifter, SilenceGivesSilence) {
  MPhaseShifter shifter;
  shifter.Initialize(MPhaseShifterCharacter::Rough);
  MPhaseShifter::State state{};
  // Output B is filled with ones beforehand, so zeros in it prove that it was written.
  std::vector<float> x(1000, 0.0f), b(1000, 1.0f);
  shifter.Process(state, x.data(), b.data(), 1000);
  for (size_t i = 0; i < x.size(); ++i) {
    ASSERT_EQ(x[i], 0.0f);
    ASSERT_EQ(b[i], 0.0f);
  }
}

TEST(PhaseShifter, InitializeReplacesDesignsAndLeavesStatesAlone) {
  MPhaseShifter shifter;
  shifter.Initialize(MPhaseShifterCharacter::Clean);
  MPhaseShifter::State state{};
  // The outputs are dropped; the run is there to fill the histories with something other than
  // zeros.
  RunSplit(shifter, state, Sine(440, 44100, 2000));
  const MPhaseShifter::State before = state;
  shifter.Initialize(MPhaseShifterCharacter::Soft);
  // Section 0 is stage A1 (pair 0), section 1 stage B1 (pair 4).
  EXPECT_DOUBLE_EQ(shifter.sections[0].frequency, 3653.41648);
  EXPECT_DOUBLE_EQ(shifter.sections[1].frequency, 5442.672761);
  EXPECT_DOUBLE_EQ(shifter.sections[7].q, 0.936966);
  EXPECT_DOUBLE_EQ(shifter.sections[6].sampleRate, 44100);
  EXPECT_EQ(0, std::memcmp(&before, &state, sizeof(state)));
}

}  // namespace
