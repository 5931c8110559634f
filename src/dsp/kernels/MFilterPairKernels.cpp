#include "dsp/kernels/MFilterPairKernels.h"

#include <cmath>

GLARVEX_MFILTER_PAIR_KERNELS(GLARVEX_DEFINE_KERNEL)

namespace {
// h[0] .. h[count - 1], the recursion's response to a unit sum, by the kernel's fused
// multiply-adds.
void Response(const MFilter& f, double* h, int count) {
  h[0] = 1.0;
  h[1] = f.fb1;
  for (int n = 2; n < count; ++n) h[n] = std::fma(f.fb1, h[n - 1], f.fb2 * h[n - 2]);
}
}  // namespace

void MFilterPairGroupsMake(const MFilter& f, MFilterPairGroups& groups) {
  // The kernel's steps in scalars: the response by fused multiply-adds, each row's lanes
  // taken from it, the first row and the history coefficients from one product each.
  double h[6];
  Response(f, h, 5);
  h[5] = 0.0;
  // The places of h in rows 1 to 5 (two lanes each), 5 standing for zero.
  static constexpr int kTaken[5][4] = {{1, 2, 3, 4}, {0, 1, 2, 3}, {5, 0, 1, 2}, {5, 5, 0, 1}, {5, 5, 5, 0}};
  for (int r = 0; r < 5; ++r)
    for (int i = 0; i < 8; ++i) groups.rows[MFilterPairGroups::kG0 + 1 + r][i] = h[kTaken[r][i / 2]];
  for (int i = 0; i < 8; ++i) {
    groups.rows[MFilterPairGroups::kG0][i] = f.fb2 * groups.rows[MFilterPairGroups::kG0 + 2][i];
    groups.rows[MFilterPairGroups::kB0][i] = f.b0;
    groups.rows[MFilterPairGroups::kB0 + 1][i] = f.b1;
    groups.rows[MFilterPairGroups::kB0 + 2][i] = f.b2;
    groups.rows[MFilterPairGroups::kG0At2][i] = f.fb2 * h[2];
    groups.rows[MFilterPairGroups::kG1At2][i] = h[3];
    groups.rows[MFilterPairGroups::kG0At3][i] = f.fb2 * h[3];
    groups.rows[MFilterPairGroups::kG1At3][i] = h[4];
  }
}

void MFilterPairLookAheadGroupsMake(const MFilter& f, MFilterPairLookAheadGroups& groups) {
  using Rows = MFilterPairLookAheadGroups;
  MFilterPairGroupsMake(f, groups.exact);
  double h[9];
  Response(f, h, 9);
  for (int i = 0; i < 8; ++i) {
    groups.rows[Rows::kUpper0][i] = f.fb2 * h[4 + i / 2];
    groups.rows[Rows::kUpper1][i] = h[5 + i / 2];
  }
  // x[j] reaches the sums v[j] .. v[j + 2] of the group (those at places 0 and on) through
  // b0, b1 and b2, and each v[m] output p through h[p - m].
  const double b[3] = {f.b0, f.b1, f.b2};
  for (int j = -2; j < 4; ++j)
    for (int place = 0; place < 4; ++place) {
      double sum = 0.0;
      for (int i = 0; i < 3; ++i) {
        const int m = j + i;
        if (m >= 0 && m <= place) sum += b[i] * h[place - m];
      }
      groups.rows[Rows::kInputs + j + 2][2 * place] = sum;
      groups.rows[Rows::kInputs + j + 2][2 * place + 1] = sum;
    }
}
