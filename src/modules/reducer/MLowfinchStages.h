#pragma once
// The two stages of the reduction module, on caller-owned arrays of one channel.
//
//   Quantise   bit depth: x := float(q(x·m)·r) with m = 2^bits and r = 1/m, where q rounds to
//              the nearest integer (halves to even) within the 32-bit range: values beyond it
//              are held at its ends and NaN gives 0, so neither a loud input nor a broken
//              one produces a spike
//   Resample   sample rate: a new sample is taken every P input samples (P at least 1,
//              fractional periods interpolated between the two input samples around the
//              point taken) and the output runs linearly from the previous taken sample to
//              the current one over each period, one period behind; the state carries over
//              from block to block, all of it in single precision
//
// Plain arithmetic: nothing allocates, nothing locks; any thread.
namespace MLowfinchStages {

// One channel's sample-rate state, all 0 after set-up.
struct PrevState {
  float current = 0;    // the most recently taken sample
  float previous = 0;   // the sample taken before it
  float lastInput = 0;  // the previous input sample
  float time = 0;       // the present input sample's position on the stage's time line
  float nextTime = 0;   // the position at which the next sample is taken
};

// One sample: x·m rounded as above, times r.
float QuantiseSample(float x, double m, double r);
// n samples in place with one step for all of them.
void Quantise(float* data, int n, double m, double r);
// n samples in place, sample j with m[j] and r[j].
void Quantise(float* data, int n, const double* m, const double* r);

// n samples in place. Sample j uses the period max(1, float(sampleRate · factors[j >> form])):
// form 0 reads one factor per sample, form 31 the first factor for the whole block.
void Resample(PrevState& state, float* data, int n, const double* factors, int form, double sampleRate);

}  // namespace MLowfinchStages
