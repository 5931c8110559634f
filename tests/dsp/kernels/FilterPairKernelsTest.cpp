// The pair chain kernel against the chain kernel run over each channel in turn, bit for bit,
// at every variant; the one-section pair against the section kernel likewise.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "FilterTestSupport.h"
#include "dsp/kernels/MFilterPairKernels.h"

namespace {

using namespace filter_test;

using PairFn = MFilterMultiProcessSamples_PointersPair_Fn;
constexpr PairFn kPairVariants[] = {&MFilterMultiProcessSamples_PointersPair_Default,
                                    &MFilterMultiProcessSamples_PointersPair_AVX2,
                                    &MFilterMultiProcessSamples_PointersPair_AVX512};

bool SameBits(const void* a, const void* b, size_t bytes) { return bytes == 0 || std::memcmp(a, b, bytes) == 0; }

// Two channels with histories of their own (one of them out of range and one NaN, which the
// sections' limit takes in), run through `sections` sections block after block.
struct Channels {
  std::vector<MFilter> chain;
  std::vector<MFilterState> a, b;
  std::vector<MFilter*> filters;
  std::vector<MFilterState*> pa, pb;

  explicit Channels(int sections) : chain(MakeChain(sections, 0)), a(sections), b(sections) {
    for (int k = 0; k < sections; ++k) {
      a[k] = MFilterState{0.1 * k, -0.2, 0.05 * k, 0.3};
      b[k] = MFilterState{k == 1 ? 3e6 : -0.4, 0.1, k == 2 ? std::numeric_limits<double>::quiet_NaN() : 0.2, -0.1 * k};
      filters.push_back(&chain[k]);
      pa.push_back(&a[k]);
      pb.push_back(&b[k]);
    }
  }
};

// One chain run both ways from the same histories: through a pair variant over both channels,
// and through the chain kernel over each channel in turn (the expected bits).
struct PairAgainstSingle {
  std::vector<MFilter> pairChain, singleChain;
  std::vector<MFilterState> a, b, sa, sb;
  std::vector<MFilter*> pf, sf;
  std::vector<MFilterState*> pa, pb, psa, psb;
  std::vector<float> expectA, expectB;

  PairAgainstSingle(const std::vector<MFilter>& chain, std::vector<MFilterState> startA, std::vector<MFilterState> startB)
      : pairChain(chain), singleChain(chain), a(startA), b(startB), sa(std::move(startA)), sb(std::move(startB)) {
    for (size_t k = 0; k < chain.size(); ++k) {
      pf.push_back(&pairChain[k]);
      sf.push_back(&singleChain[k]);
      pa.push_back(&a[k]);
      pb.push_back(&b[k]);
      psa.push_back(&sa[k]);
      psb.push_back(&sb[k]);
    }
  }
  // Runs count samples of inA and inB; bufA and bufB hold copies of them and are the pair's
  // inputs, written in place when inPlace. Returns where the pair wrote A and B.
  std::pair<float*, float*> Run(PairFn pair, const std::vector<float>& inA, const std::vector<float>& inB,
                                std::vector<float>& bufA, std::vector<float>& bufB, std::vector<float>& outA,
                                std::vector<float>& outB, bool inPlace, int count) {
    const int sections = static_cast<int>(pf.size());
    float* toA = inPlace ? bufA.data() : outA.data();
    float* toB = inPlace ? bufB.data() : outB.data();
    pair(pf.data(), pa.data(), pb.data(), sections, bufA.data(), bufB.data(), toA, toB, count);
    expectA.assign(inA.size(), 0.0f);
    expectB.assign(inB.size(), 0.0f);
    MFilterMultiProcessSamples_PointersPtr(sf.data(), psa.data(), sections, inA.data(), expectA.data(), count, 0);
    MFilterMultiProcessSamples_PointersPtr(sf.data(), psb.data(), sections, inB.data(), expectB.data(), count, 0);
    return {toA, toB};
  }
  void Expect(std::pair<float*, float*> to, int count, const std::string& where) const {
    const size_t sections = pf.size();
    EXPECT_TRUE(SameBits(to.first, expectA.data(), sizeof(float) * count)) << where;
    EXPECT_TRUE(SameBits(to.second, expectB.data(), sizeof(float) * count)) << where;
    EXPECT_TRUE(SameBits(a.data(), sa.data(), sizeof(MFilterState) * sections)) << where;
    EXPECT_TRUE(SameBits(b.data(), sb.data(), sizeof(MFilterState) * sections)) << where;
  }
};

}  // namespace

TEST(FilterPairKernels, PairMatchesTheChainKernelPerChannel) {
  for (int v = 0; v < VariantCount(); ++v) {
    UseVariant(v);
    for (int sections : {0, 1, 2, 5}) {
      for (bool inPlace : {false, true}) {
        Channels pair(sections), single(sections);
        int block = 0;
        // Counts below the block form, one group, whole groups with a rest, and more than one
        // 256-sample chunk.
        for (int count : {0, 1, 7, 8, 13, 64, 301, 600}) {
          const std::string where = std::string(kVariantNames[v]) + ", " + std::to_string(sections) +
                                    " sections, count " + std::to_string(count) + (inPlace ? ", in place" : "");
          const std::vector<float> inA = Noise(count, 11 + block, 2.0f), inB = Noise(count, 97 + block, 0.5f);
          std::vector<float> outA(inA.size(), 9.0f), outB(inB.size(), 9.0f);
          std::vector<float> bufA = inA, bufB = inB;
          float* toA = inPlace ? bufA.data() : outA.data();
          float* toB = inPlace ? bufB.data() : outB.data();
          kPairVariants[v](pair.filters.data(), pair.pa.data(), pair.pb.data(), sections, bufA.data(), bufB.data(),
                           toA, toB, count);
          std::vector<float> expectA(inA.size(), 9.0f), expectB(inB.size(), 9.0f);
          if (inPlace) {
            expectA = inA;
            expectB = inB;
          }
          MFilterMultiProcessSamples_PointersPtr(single.filters.data(), single.pa.data(), sections,
                                                 inPlace ? expectA.data() : inA.data(), expectA.data(), count, 0);
          MFilterMultiProcessSamples_PointersPtr(single.filters.data(), single.pb.data(), sections,
                                                 inPlace ? expectB.data() : inB.data(), expectB.data(), count, 0);
          EXPECT_TRUE(SameBits(toA, expectA.data(), sizeof(float) * count)) << where;
          EXPECT_TRUE(SameBits(toB, expectB.data(), sizeof(float) * count)) << where;
          EXPECT_TRUE(SameBits(pair.a.data(), single.a.data(), sizeof(MFilterState) * sections)) << where;
          EXPECT_TRUE(SameBits(pair.b.data(), single.b.data(), sizeof(MFilterState) * sections)) << where;
          ++block;
        }
      }
    }
  }
  UseDispatch();
}

// Inputs that make a section's sums NaN (an infinity times the zeros of the group form, two
// infinities of opposite signs) or reach beyond every float, in the first block or kept in
// the histories for the next: every variant gives what the chain kernel gives each
// channel, the limit taking a NaN to the upper bound.
TEST(FilterPairKernels, PairMatchesTheChainKernelWhereSumsAreNotNumbers) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    int at;  // in the first of three blocks of 64
    float a, b;
  } cases[] = {
      {"an infinity in one channel", 9, inf, 0.5f},
      {"infinities of both signs", 30, inf, -inf},
      {"a NaN", 17, nan, 0.25f},
      {"a negative NaN in the other channel", 40, 0.1f, -nan},
      {"the largest floats, kept in the histories", 63, std::numeric_limits<float>::max(), -3e38f},
  };
  for (const auto& c : cases) {
    for (int v = 0; v < VariantCount(); ++v) {
      UseVariant(v);
      Channels pair(3), single(3);
      for (int block = 0; block < 3; ++block) {
        std::vector<float> inA = Noise(64, 5 + block, 1.0f), inB = Noise(64, 50 + block, 1.0f);
        if (block == 0) {
          inA[static_cast<size_t>(c.at)] = c.a;
          inB[static_cast<size_t>(c.at)] = c.b;
        }
        std::vector<float> outA(64), outB(64), expectA(64), expectB(64);
        kPairVariants[v](pair.filters.data(), pair.pa.data(), pair.pb.data(), 3, inA.data(), inB.data(), outA.data(),
                         outB.data(), 64);
        MFilterMultiProcessSamples_PointersPtr(single.filters.data(), single.pa.data(), 3, inA.data(), expectA.data(),
                                               64, 0);
        MFilterMultiProcessSamples_PointersPtr(single.filters.data(), single.pb.data(), 3, inB.data(), expectB.data(),
                                               64, 0);
        const std::string where = std::string(c.name) + ", " + kVariantNames[v] + ", block " + std::to_string(block);
        EXPECT_TRUE(SameBits(outA.data(), expectA.data(), sizeof(float) * 64)) << where;
        EXPECT_TRUE(SameBits(outB.data(), expectB.data(), sizeof(float) * 64)) << where;
        EXPECT_TRUE(SameBits(pair.a.data(), single.a.data(), sizeof(MFilterState) * 3)) << where;
        EXPECT_TRUE(SameBits(pair.b.data(), single.b.data(), sizeof(MFilterState) * 3)) << where;
      }
    }
  }
  UseDispatch();
}

// Blocks whose outputs go beyond the output limit, or turn NaN, from inputs of their own, in
// place and apart, with one section and with three: every variant gives what the chain kernel
// gives each channel, so a section that runs again with the limit starts from what its first
// run started from, also where its outputs replace its inputs.
TEST(FilterPairKernels, PairMatchesTheChainKernelWhereTheLimitActs) {
  const struct {
    const char* name;
    float a, b;  // at samples 20 to 23 of the first of three blocks of 64
  } cases[] = {
      {"a burst beyond the limit in one channel", 4e5f, 0.5f},
      {"bursts beyond the limit of both signs", -9e5f, 2e6f},
      {"a NaN", std::numeric_limits<float>::quiet_NaN(), 0.25f},
  };
  for (const auto& c : cases) {
    for (int v = 0; v < VariantCount(); ++v) {
      UseVariant(v);
      for (int sections : {1, 3}) {
        for (bool inPlace : {false, true}) {
          PairAgainstSingle run(MakeChain(sections, 0), std::vector<MFilterState>(static_cast<size_t>(sections)),
                                std::vector<MFilterState>(static_cast<size_t>(sections)));
          for (int block = 0; block < 3; ++block) {
            std::vector<float> inA = Noise(64, 7 + block, 1.0f), inB = Noise(64, 70 + block, 1.0f);
            if (block == 0) {
              for (int i = 20; i < 24; ++i) {
                inA[static_cast<size_t>(i)] = c.a;
                inB[static_cast<size_t>(i)] = c.b;
              }
            }
            std::vector<float> bufA = inA, bufB = inB, outA(64, 9.0f), outB(64, 9.0f);
            const auto to = run.Run(kPairVariants[v], inA, inB, bufA, bufB, outA, outB, inPlace, 64);
            run.Expect(to, 64,
                       std::string(c.name) + ", " + kVariantNames[v] + ", " + std::to_string(sections) + " sections" +
                           (inPlace ? ", in place" : "") + ", block " + std::to_string(block));
          }
        }
      }
    }
  }
  UseDispatch();
}

// Random chains, counts, histories and in-place choices: every variant against the chain
// kernel per channel, bit for bit. The level-9 entry keeps both channels in one register
// where the processor allows it, so a swapped half, a section run out of order or a chunk
// boundary off by a group shows here in some case.
TEST(FilterPairKernels, PairMatchesTheChainKernelInRandomCases) {
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> sectionCount(1, 7), sampleCount(0, 700), coin(0, 1);
  std::uniform_real_distribution<double> history(-2.0, 2.0), frequency(0.002, 0.3), q(0.4, 4.0);
  for (int trial = 0; trial < 60; ++trial) {
    const int sections = sectionCount(random);
    const int count = sampleCount(random);
    const bool inPlace = coin(random) != 0;
    std::vector<MFilter> chain;
    for (int k = 0; k < sections; ++k)
      chain.push_back(MakeFilter(coin(random) ? LowPass(frequency(random), q(random))
                                              : Peaking(frequency(random), q(random), 12 * history(random))));
    std::vector<MFilterState> start(2 * sections);
    for (MFilterState& s : start) s = MFilterState{history(random), history(random), history(random), history(random)};
    const std::vector<float> inA = Noise(count, 1000 + trial, 1.5f), inB = Noise(count, 2000 + trial, 0.25f);
    for (int v = 0; v < VariantCount(); ++v) {
      UseVariant(v);
      PairAgainstSingle run(chain, std::vector<MFilterState>(start.begin(), start.begin() + sections),
                            std::vector<MFilterState>(start.begin() + sections, start.end()));
      std::vector<float> bufA = inA, bufB = inB, outA(inA.size(), 9.0f), outB(inB.size(), 9.0f);
      const auto to = run.Run(kPairVariants[v], inA, inB, bufA, bufB, outA, outB, inPlace, count);
      run.Expect(to, count,
                 std::string(kVariantNames[v]) + ", trial " + std::to_string(trial) + ", " + std::to_string(sections) +
                     " sections, count " + std::to_string(count));
    }
  }
  UseDispatch();
}

// One section over two channels: MFilterProcessSamplesFloatPtr over A and then over B, bit for
// bit, at every variant; also where the two channels share their state, where each runs in
// place, and where B's input is the buffer A writes (B then hears A's output).
TEST(FilterPairKernels, OneSectionPairMatchesTheSectionKernelOverEachChannelInTurn) {
  enum Layout { Apart, InPlace, SharedState, BReadsAsOutput };
  for (int v = 0; v < VariantCount(); ++v) {
    UseVariant(v);
    MFilterMultiProcessSamples_PointersPairPtr.store(kPairVariants[v]);
    for (Layout layout : {Apart, InPlace, SharedState, BReadsAsOutput}) {
      MFilter section = MakeChain(2, 0)[1];
      MFilterState pair[2] = {{0.1, -0.2, 0.05, 0.3}, {-0.4, 0.1, 0.2, -0.1}};
      MFilterState single[2] = {pair[0], pair[1]};
      MFilterState& pairB = layout == SharedState ? pair[0] : pair[1];
      MFilterState& singleB = layout == SharedState ? single[0] : single[1];
      int block = 0;
      for (int count : {1, 7, 8, 13, 64, 301}) {
        const std::string where = std::string(kVariantNames[v]) + ", layout " + std::to_string(layout) +
                                  ", count " + std::to_string(count);
        std::vector<float> a = Noise(count, 5 + block, 1.5f), b = Noise(count, 50 + block, 0.7f);
        std::vector<float> outA(count, 9.0f), outB(count, 9.0f);
        std::vector<float> expectA = outA, expectB = outB;
        std::vector<float> bufA = a, bufB = b;
        float* toA = layout == InPlace ? bufA.data() : outA.data();
        float* toB = layout == InPlace ? bufB.data() : outB.data();
        const float* fromB = layout == BReadsAsOutput ? toA : bufB.data();
        MFilterProcessSamplesFloatPair(section, pair[0], pairB, bufA.data(), fromB, toA, toB, count);
        MFilterProcessSamplesFloatPtr(section, single[0], a.data(), expectA.data(), count);
        MFilterProcessSamplesFloatPtr(section, singleB, layout == BReadsAsOutput ? expectA.data() : b.data(),
                                      expectB.data(), count);
        EXPECT_TRUE(SameBits(toA, expectA.data(), sizeof(float) * count)) << where;
        EXPECT_TRUE(SameBits(toB, expectB.data(), sizeof(float) * count)) << where;
        EXPECT_TRUE(SameBits(pair, single, sizeof(pair))) << where;
        ++block;
      }
    }
  }
  MFilterMultiProcessSamples_PointersPairPtr.store(&MFilterMultiProcessSamples_PointersPair_Dispatch);
  UseDispatch();
}

// Rows made once for each section's design (MFilterPairGroupsMake) give the bits of the pair
// kernel that makes them on every call, at every variant: random designs (some where the
// output limit acts), first-order sections, rows given for only some sections, block after
// block with the states running on.
TEST(FilterPairKernels, RowsMadeOnceGiveThePairsBits) {
  constexpr MFilterMultiProcessSamples_PointersPairGroups_Fn kGroupVariants[] = {
      &MFilterMultiProcessSamples_PointersPairGroups_Default, &MFilterMultiProcessSamples_PointersPairGroups_AVX2,
      &MFilterMultiProcessSamples_PointersPairGroups_AVX512};
  std::mt19937 random(77);
  std::uniform_int_distribution<int> sectionCount(1, 6), coin(0, 3);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), frequency(0.002, 0.45), q(0.3, 6.0);
  for (int trial = 0; trial < 24; ++trial) {
    const int sections = sectionCount(random);
    std::vector<MFilter> chain;
    for (int k = 0; k < sections; ++k) {
      switch (coin(random)) {
        case 0: chain.push_back(MakeFilter(LowPass(frequency(random), q(random)))); break;
        case 1: chain.push_back(MakeFilter(Peaking(frequency(random), q(random), 40 * unit(random)))); break;
        case 2: {  // first order: no second feedback or feed-forward term
          MFilter f;
          f.Initialize(MFilterType::HighPass6Bilinear, 0, 48000 * frequency(random), 48000, 0.5);
          chain.push_back(f);
          break;
        }
        default: {  // any coefficients, the recursion near its edge
          Coefficients c{unit(random), 1.9 * unit(random), unit(random), -0.95 * std::fabs(unit(random)), unit(random)};
          chain.push_back(MakeFilter(c));
        }
      }
    }
    std::vector<MFilterPairGroups> rows(static_cast<size_t>(sections));
    std::vector<const MFilterPairGroups*> given(static_cast<size_t>(sections));
    for (int k = 0; k < sections; ++k) {
      MFilterPairGroupsMake(chain[k], rows[k]);
      given[k] = trial % 3 == 2 && k % 2 == 1 ? nullptr : &rows[k];
    }
    for (int v = 0; v < VariantCount(); ++v) {
      UseVariant(v);
      Channels with(sections), without(sections);
      with.chain = without.chain = chain;
      for (int k = 0; k < sections; ++k) with.filters[k] = &with.chain[k], without.filters[k] = &without.chain[k];
      for (int block = 0; block < 4; ++block) {
        const int count = (block * 37 + trial * 11) % 300;
        const std::string where = std::string(kVariantNames[v]) + ", trial " + std::to_string(trial) + ", block " +
                                  std::to_string(block) + ", count " + std::to_string(count);
        const std::vector<float> inA = Noise(count, 300 + block, 3.0f), inB = Noise(count, 400 + block, 0.5f);
        std::vector<float> a(inA.size()), b(inB.size()), expectA(inA.size()), expectB(inB.size());
        kGroupVariants[v](with.filters.data(), given.data(), with.pa.data(), with.pb.data(), sections, inA.data(),
                          inB.data(), a.data(), b.data(), count);
        kPairVariants[v](without.filters.data(), without.pa.data(), without.pb.data(), sections, inA.data(),
                         inB.data(), expectA.data(), expectB.data(), count);
        ASSERT_TRUE(SameBits(a.data(), expectA.data(), sizeof(float) * count)) << where;
        ASSERT_TRUE(SameBits(b.data(), expectB.data(), sizeof(float) * count)) << where;
        ASSERT_TRUE(SameBits(with.a.data(), without.a.data(), sizeof(MFilterState) * sections)) << where;
        ASSERT_TRUE(SameBits(with.b.data(), without.b.data(), sizeof(MFilterState) * sections)) << where;
      }
    }
  }
  UseDispatch();
}

// Rows kept beside a section (MFilterPairKeptGroups) follow every redesign: block after block
// the section changes one coefficient at a time (each of the five alone, then a whole new
// design), the kept object is copied, and moved bytewise to another offset from a 64-byte
// boundary, and each call still gives the section kernel's bits over each channel in turn,
// at every variant.
TEST(FilterPairKernels, KeptRowsFollowEveryRedesign) {
  constexpr MFilterMultiProcessSamples_PointersPairGroups_Fn kGroupVariants[] = {
      &MFilterMultiProcessSamples_PointersPairGroups_Default, &MFilterMultiProcessSamples_PointersPairGroups_AVX2,
      &MFilterMultiProcessSamples_PointersPairGroups_AVX512};
  enum Step { Same, B0, B1, B2, Fb1, Fb2, NewDesign, Copied, Moved };
  for (int v = 0; v < VariantCount(); ++v) {
    UseVariant(v);
    MFilterMultiProcessSamples_PointersPairGroupsPtr.store(kGroupVariants[v]);
    MFilter section = MakeFilter(Peaking(0.05, 2.0, 9.0));
    MFilterState pair[2] = {{0.1, -0.2, 0.05, 0.3}, {-0.4, 0.1, 0.2, -0.1}};
    MFilterState single[2] = {pair[0], pair[1]};
    // Room for a kept object at two offsets from a 64-byte boundary.
    alignas(64) unsigned char room[2][sizeof(MFilterPairKeptGroups) + 64];
    MFilterPairKeptGroups* kept = new (room[0]) MFilterPairKeptGroups;
    int block = 0;
    for (Step step : {Same, B0, Same, B1, B2, Fb1, Fb2, Same, NewDesign, Copied, Moved, Same}) {
      switch (step) {
        case B0: section.b0 *= 1.25; break;
        case B1: section.b1 *= 0.5; break;
        case B2: section.b2 += 0.125; break;
        case Fb1: section.fb1 *= 0.75; break;
        case Fb2: section.fb2 *= 0.5; break;
        case NewDesign: section = MakeFilter(LowPass(0.2, 0.8)); break;
        case Copied: {
          MFilterPairKeptGroups copy(*kept);
          copy = *kept;
          kept->~MFilterPairKeptGroups();
          kept = new (room[0]) MFilterPairKeptGroups(copy);
          break;
        }
        case Moved:  // the design the moved rows were made of
          std::memcpy(room[1] + 8, room[0], sizeof(MFilterPairKeptGroups));
          kept = reinterpret_cast<MFilterPairKeptGroups*>(room[1] + 8);
          break;
        default: break;
      }
      const int count = 64 + (block % 3) * 13;
      const std::string where = std::string(kVariantNames[v]) + ", step " + std::to_string(block);
      const std::vector<float> a = Noise(count, 70 + block, 1.5f), b = Noise(count, 90 + block, 0.7f);
      std::vector<float> outA(count), outB(count), expectA(count), expectB(count);
      MFilterProcessSamplesFloatPairKept(section, *kept, pair[0], pair[1], a.data(), b.data(), outA.data(),
                                         outB.data(), count);
      MFilterProcessSamplesFloatPtr(section, single[0], a.data(), expectA.data(), count);
      MFilterProcessSamplesFloatPtr(section, single[1], b.data(), expectB.data(), count);
      ASSERT_TRUE(SameBits(outA.data(), expectA.data(), sizeof(float) * count)) << where;
      ASSERT_TRUE(SameBits(outB.data(), expectB.data(), sizeof(float) * count)) << where;
      ASSERT_TRUE(SameBits(pair, single, sizeof(pair))) << where;
      ++block;
    }
  }
  MFilterMultiProcessSamples_PointersPairGroupsPtr.store(&MFilterMultiProcessSamples_PointersPairGroups_Dispatch);
  UseDispatch();
}
