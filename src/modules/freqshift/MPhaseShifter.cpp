/*
 * Turns one row of the coefficient table into eight all-pass sections, then runs them over a
 * channel's block as two separate chains. The sections are shared while the filter memory arrives
 * with each call, so Initialize has to come before Process, and each channel must keep passing its
 * own State.
 */
#include "modules/freqshift/MPhaseShifter.h"

#include "dsp/kernels/MFilterKernels.h"

const char* const MPhaseShifterCharacter::Names[MPhaseShifterCharacter::Count] = {"Clean", "Soft", "Rough", "Ugly"};

const double MPhaseShifter::coefs[MPhaseShifterCharacter::Count][16] = {
    {11629.519168, 0.089854, 13678.52373, 0.282245, 10391.091572, 0.365443, 72.411621, 0.289566,  //
     14284.124297, 0.186869, 16529.744963, 0.106929, 15265.468762, 0.432385, 222.787805, 0.342432},
    {3653.41648, 0.581283, 14245.116716, 0.410442, 90.659485, 0.26767, 3269.131597, 0.781633,  //
     5442.672761, 0.558864, 18588.652068, 0.356319, 313.151032, 0.308785, 3217.662235, 0.936966},
    {3586.494248, 0.576997, 13956.144219, 0.407778, 88.003961, 0.278659, 3450.337761, 0.764502,  //
     5114.922844, 0.549216, 18717.670741, 0.344937, 296.397423, 0.332946, 3492.548474, 0.966604},
    {3841.563842, 0.573919, 13864.172427, 0.427956, 202.512405, 0.237361, 3045.122682, 0.791918,  //
     4423.872157, 0.555974, 18558.467804, 0.348683, 592.129864, 0.440726, 3797.800371, 0.986079},
};

void MPhaseShifter::Initialize(MPhaseShifterCharacter::Enum character) {
  int row = static_cast<int>(character);
  // The clamp keeps the table index in range: -1 reads row 0, 7 reads row 3.
  if (row < 0) row = 0;
  if (row >= MPhaseShifterCharacter::Count) row = MPhaseShifterCharacter::Count - 1;
  const double* pairs = coefs[row];
  for (int i = 0; i < 4; ++i) {
    // The table stores the chains one after the other, the sections interleave them: for i = 1,
    // section 2 takes entries 2 and 3, section 3 takes entries 10 and 11.
    sections[2 * i].Initialize(MFilterType::AllPass, 0.0, pairs[2 * i], kDesignRate, pairs[2 * i + 1]);
    sections[2 * i + 1].Initialize(MFilterType::AllPass, 0.0, pairs[8 + 2 * i], kDesignRate, pairs[8 + 2 * i + 1]);
  }
}

void MPhaseShifter::Process(State& state, float* x, float* b, int n) {
  if (n <= 0) return;
  // Chain B first: chain A then overwrites x.
  MFilterProcessSamplesFloatPtr(sections[1], state.sections[1], x, b, n);
  // Section 1 has already carried the signal from x into b, so the odd chain resumes at 3, in
  // place.
  for (int k = 3; k < 8; k += 2) MFilterProcessSamplesFloatPtr(sections[k], state.sections[k], b, b, n);
  for (int k = 0; k < 8; k += 2) MFilterProcessSamplesFloatPtr(sections[k], state.sections[k], x, x, n);
}
