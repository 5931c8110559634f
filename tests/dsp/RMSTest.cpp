// MRMS's sliding sums, single and several windows per call, against the sequential loop,
// over levels that make some blocks exact (the vector form) and others not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "dsp/MRMS.h"

namespace {

// The window's mean after each value, one value at a time: value + (sum − old) in double.
struct Sequential {
  std::vector<float> ring;
  int position = 0;
  double sum = 0;
  explicit Sequential(int n) : ring(static_cast<size_t>(n)) {}
  void Feed(const float* values, float* out, int count) {
    const float reciprocal = static_cast<float>(1.0 / static_cast<double>(ring.size()));
    for (int i = 0; i < count; ++i) {
      const float old = ring[static_cast<size_t>(position)];
      ring[static_cast<size_t>(position)] = values[i];
      if (++position == static_cast<int>(ring.size())) position = 0;
      sum = values[i] + (sum - old);
      const float mean = static_cast<float>(sum) * reciprocal;
      out[i] = mean < 0.0f ? 0.0f : mean;
    }
  }
};

// Blocks of level on a coarse grid (exact), spread over 30 octaves (mostly not), with
// negative values and silence, so that every window passes between both forms.
TEST(RMS, SlidingMeansAreTheSequentialLoopsBitForBitThroughBothForms) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const int lengths[] = {1, 7, 64, 300};
  for (int block : {1, 17, 64, 512}) {
    std::vector<MRMS> single(4), several(4);
    std::vector<Sequential> reference;
    for (int k = 0; k < 4; ++k) {
      single[static_cast<size_t>(k)].SetWindowSize(lengths[k]);
      several[static_cast<size_t>(k)].SetWindowSize(lengths[k]);
      reference.emplace_back(lengths[k]);
    }
    for (int b = 0; b < 3000 / block + 8; ++b) {
      const int kind = (b / 3) % 4;
      std::vector<std::vector<float>> values(4, std::vector<float>(static_cast<size_t>(block)));
      for (auto& channel : values)
        for (float& v : channel) {
          if (kind == 0) v = std::ldexp(std::floor(unit(random) * 4096.0f), -12);
          else if (kind == 1) v = unit(random) * std::ldexp(1.0f, -static_cast<int>(unit(random) * 30.0f));
          else if (kind == 2) v = unit(random) - 0.5f;
          else v = 0.0f;
        }
      std::vector<std::vector<float>> a = values, c = values, want(4, std::vector<float>(static_cast<size_t>(block)));
      MRMS* windows[4];
      const float* in[4];
      float* out[4];
      for (int k = 0; k < 4; ++k) {
        const size_t s = static_cast<size_t>(k);
        single[s].ProcessSamplesLinear(a[s].data(), a[s].data(), block);
        reference[s].Feed(values[s].data(), want[s].data(), block);
        windows[k] = &several[s];
        in[k] = c[s].data();
        out[k] = c[s].data();
      }
      MRMS::ProcessSamplesLinear(windows, in, out, 4, block);
      for (int k = 0; k < 4; ++k) {
        const size_t s = static_cast<size_t>(k);
        SCOPED_TRACE(::testing::Message() << "block " << block << " #" << b << " window " << lengths[k]);
        ASSERT_EQ(std::memcmp(a[s].data(), want[s].data(), sizeof(float) * static_cast<size_t>(block)), 0);
        ASSERT_EQ(std::memcmp(c[s].data(), want[s].data(), sizeof(float) * static_cast<size_t>(block)), 0);
        const double got = single[s].GetSum();
        ASSERT_EQ(std::memcmp(&reference[s].sum, &got, 8), 0);
        ASSERT_EQ(single[s].GetSum(), several[s].GetSum());
      }
    }
  }
}

}  // namespace
