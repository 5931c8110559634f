// The filter bank: which sections, gains, frequencies, Qs and weights each band shape builds.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "modules/equalizer/MFilterBank.h"

namespace {

constexpr double kRate = 48000;
constexpr double kButterworthQ = 0.7071067811865476;

struct Expected {
  MFilterType::Enum type;
  double frequency;
  double gain;
  double q;
  double weight;
};

void ExpectSection(const MFilterBank& bank, int i, const Expected& e) {
  SCOPED_TRACE(testing::Message() << "section " << i);
  ASSERT_LT(i, bank.GetCount());
  EXPECT_EQ(bank.GetFilter(i).type, e.type);
  EXPECT_NEAR(bank.GetFilter(i).frequency, e.frequency, 1e-6 * e.frequency);
  EXPECT_NEAR(bank.GetFilter(i).gainDb, e.gain, 1e-9);
  EXPECT_NEAR(bank.GetFilter(i).q, e.q, 1e-9);
  EXPECT_NEAR(bank.GetWeight(i), e.weight, 1e-12);
}

TEST(FilterBank, LowSlopeIsOneShelfPerOctaveUpToTheBand) {
  MFilterBank bank;
  bank.Initialize(MFilterBankType::LowSlope, -6, 1000, kRate, 1, 0.5, 5);
  ASSERT_EQ(bank.GetCount(), 8);
  const double s = 1 / 6.143856189774724;
  EXPECT_NEAR(bank.GetWeight(0), 0.1627642264257925, 1e-12);
  for (int i = 0; i < 8; ++i) {
    ExpectSection(bank, i, {MFilterType::LowShelf, 7.8125 * std::pow(2.0, i), -6 * s, kButterworthQ, i == 0 ? s : 0});
  }
}

TEST(FilterBank, LowSlopeBelow40HzIsCorrectedTowardsItsGainAt20Hz) {
  const double G = -6;
  const double s = 1 / (std::log2(30.0) - 3.8219280948873626);
  MFilterBank plain;
  plain.InitializeHarmonics(MFilterType::LowShelf, G * s, s, 7.5, kRate, 3);
  const double w = plain.GetResponseDb(20, kRate);

  MFilterBank bank;
  bank.Initialize(MFilterBankType::LowSlope, G, 30, kRate, 1, 0.5, 5);
  ASSERT_EQ(bank.GetCount(), 3);
  const double weight = G * s / w;
  for (int i = 0; i < 3; ++i)
    ExpectSection(bank, i, {MFilterType::LowShelf, 7.5 * std::pow(2.0, i), G * weight, kButterworthQ, i == 0 ? weight : 0});
  // The sections' gains scale by G / w: the response at 20 Hz comes closer to G.
  EXPECT_NEAR(bank.GetFilter(0).gainDb / plain.GetFilter(0).gainDb, G / w, 1e-12);
  EXPECT_LT(std::fabs(bank.GetResponseDb(20, kRate) - G), std::fabs(w - G));
}

TEST(FilterBank, HighSlopeNearTheTopIsOneShelf) {
  MFilterBank bank;
  bank.Initialize(MFilterBankType::HighSlope, 4, 15000, kRate, 1, 0.5, 5);
  ASSERT_EQ(bank.GetCount(), 1);
  ExpectSection(bank, 0, {MFilterType::HighShelf, 15000, 4, kButterworthQ, 1});

  // Lower down: shelves an octave apart, ended where a doubled frequency reaches Nyquist.
  bank.Initialize(MFilterBankType::HighSlope, 4, 1000, kRate, 1, 0.5, 5);
  const double s = 1 / (14.787712379549449 - std::log2(1000.0));
  ASSERT_EQ(bank.GetCount(), 5);  // 1, 2, 4, 8, 16 kHz
  ExpectSection(bank, 4, {MFilterType::HighShelf, 16000, 4 * s, kButterworthQ, 0});
  EXPECT_NEAR(bank.GetWeight(0), s, 1e-12);
}

TEST(FilterBank, HigherOrderShelfOrderFollowsTheWidth) {
  MFilterBank bank;
  const double G = 6;
  bank.Initialize(MFilterBankType::LowShelfHO, G, 300, kRate, 1, 1.0, 5);
  ASSERT_EQ(bank.GetCount(), 1);
  ExpectSection(bank, 0, {MFilterType::LowShelf, 300, G, 0.38, 1});

  // Order 2.5: half a row-1 group and half a row-2 group.
  bank.Initialize(MFilterBankType::LowShelfHO, G, 300, kRate, 1, 0.5, 5);
  ASSERT_EQ(bank.GetCount(), 5);
  const MHigherOrderFilterDefinition& row1 = MHigherOrderFilterDefinitions[1];
  const MHigherOrderFilterDefinition& row2 = MHigherOrderFilterDefinitions[2];
  for (int i = 0; i < 2; ++i) ExpectSection(bank, i, {MFilterType::LowShelf, 300, 0.5 * G / 2, row1.q[i], i == 0 ? 0.25 : 0});
  for (int i = 0; i < 3; ++i)
    ExpectSection(bank, 2 + i, {MFilterType::LowShelf, 300, 0.5 * G / 3, row2.q[i], i == 0 ? 0.5 / 3 : 0});

  // Width 0 is order 10: the last table row.
  bank.Initialize(MFilterBankType::HighShelfHO, G, 300, kRate, 1, 0.0, 5);
  ASSERT_EQ(bank.GetCount(), 10);
  EXPECT_NEAR(bank.GetFilter(9).q, 0.5015460992, 1e-12);
  EXPECT_NEAR(bank.GetFilter(9).gainDb, G / 10, 1e-12);
  // Every section of a group is the design of its own Q.
  for (int i = 0; i < 10; ++i) {
    MFilter fresh;
    fresh.Initialize(MFilterType::HighShelf, G / 10, 300, kRate, MHigherOrderFilterDefinitions[9].q[i]);
    const MFilter& got = bank.GetFilter(i);
    EXPECT_NEAR(got.b0, fresh.b0, 1e-12);
    EXPECT_NEAR(got.b1, fresh.b1, 1e-12);
    EXPECT_NEAR(got.b2, fresh.b2, 1e-12);
    EXPECT_NEAR(got.fb1, fresh.fb1, 1e-12);
    EXPECT_NEAR(got.fb2, fresh.fb2, 1e-12);
  }
}

TEST(FilterBank, CascadeOrderWithinATinyFractionOfAWholeOrderKeepsTheLowerGroup) {
  MFilterBank bank;
  bank.InitializeFilters(MFilterType::LowShelf, 6, 500, kRate, 2.999999, 1);
  ASSERT_EQ(bank.GetCount(), 2);
  EXPECT_NEAR(bank.GetFilter(0).gainDb, 3, 1e-12);
  EXPECT_NEAR(bank.GetWeight(0), 0.5, 1e-12);
  // Without gain a fraction is dropped: no crossfade.
  bank.Reset();
  bank.InitializeFilters(MFilterType::LowPass, 6, 500, kRate, 2.5, 1);
  ASSERT_EQ(bank.GetCount(), 2);
  EXPECT_EQ(bank.GetFilter(0).gainDb, 0);
  EXPECT_EQ(bank.GetWeight(0), 0);
}

TEST(FilterBank, ResonantPassKeepsTheButterworthRowAndFollowsQ) {
  MFilterBank bank;
  bank.Initialize(MFilterBankType::LowPass, 0, 1000, kRate, 1 / std::sqrt(2.0), 0.5, 5);
  ASSERT_EQ(bank.GetCount(), 6);
  EXPECT_NEAR(bank.GetFilter(0).q, 3.8306487878, 1e-9);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(bank.GetFilter(i).q, MHigherOrderFilterDefinitions[5].q[i]);
  EXPECT_EQ(bank.GetFilter(0).type, MFilterType::LowPass);
  EXPECT_EQ(bank.GetWeight(0), 1);
  // A higher q raises only the first section; the order is rounded.
  bank.Initialize(MFilterBankType::AllPass, 0, 1000, kRate, 2 / std::sqrt(2.0), 0.5, 1.6);
  ASSERT_EQ(bank.GetCount(), 3);
  EXPECT_NEAR(bank.GetFilter(0).q, 2 * MHigherOrderFilterDefinitions[2].q[0], 1e-9);
}

TEST(FilterBank, BandShelfIsTwoOpposedShelfCascadesAtTheEdges) {
  MFilterBank bank;
  bank.Initialize(MFilterBankType::BandShelfHO, 6, 1000, kRate, 1, 0.0, 5);
  ASSERT_EQ(bank.GetCount(), 20);
  for (int i = 0; i < 10; ++i) {
    ExpectSection(bank, i, {MFilterType::HighShelf, 1000 / 1.1, 0.6, MHigherOrderFilterDefinitions[9].q[i], i == 0 ? 0.1 : 0});
    ExpectSection(bank, 10 + i, {MFilterType::HighShelf, 1100, -0.6, MHigherOrderFilterDefinitions[9].q[i], i == 0 ? -0.1 : 0});
  }
  // Order 0: one shelf at each edge, weights 1 and -1.
  bank.Initialize(MFilterBankType::BandShelfOrderHO, 6, 1000, kRate, 1, 0.0, 0);
  ASSERT_EQ(bank.GetCount(), 2);
  EXPECT_EQ(bank.GetWeight(0), 1);
  EXPECT_EQ(bank.GetWeight(1), -1);
  EXPECT_NEAR(bank.GetFilter(1).q, 0.38, 1e-12);
}

TEST(FilterBank, StoredOrdersStayInsideTheButterworthTable) {
  struct Case {
    MFilterBankType::Enum type;
    double order;
    int sections;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {MFilterBankType::LowPass, 25, 10},          {MFilterBankType::HighPass, -3, 1},
      {MFilterBankType::AllPass, nan, 1},          {MFilterBankType::LowPass, 1e300, 10},
      {MFilterBankType::BandShelfOrderHO, 40, 20}, {MFilterBankType::BandPassHO, 11.5, 20},
      {MFilterBankType::BandPassHO, -7, 2},        {MFilterBankType::BandShelfOrderHO, nan, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " order " << c.order);
    MFilterBank bank;
    bank.Initialize(c.type, 6, 1000, kRate, 1, 0.5, c.order);
    EXPECT_EQ(bank.GetCount(), c.sections);
  }
}

TEST(FilterBank, ShapeOutsideTheTableLeavesNoSections) {
  MFilterBank bank;
  bank.Initialize(MFilterBankType::LowShelfHO, 6, 1000, kRate, 1, 0.0, 5);
  ASSERT_EQ(bank.GetCount(), 10);
  bank.Initialize(static_cast<MFilterBankType::Enum>(18), 6, 1000, kRate, 1, 0.0, 5);
  EXPECT_EQ(bank.GetCount(), 0);
  bank.Initialize(static_cast<MFilterBankType::Enum>(-1), 6, 1000, kRate, 1, 0.0, 5);
  EXPECT_EQ(bank.GetCount(), 0);
}

TEST(FilterBank, DifferenceBankPassesWhatTheBandAdds) {
  MFilterBank bank;
  // A 0 dB peak adds the signal once at its centre: unity there, nothing far away.
  bank.InitializeDifference(MFilterBankType::Peak, 0, 1000, kRate, 2, 0.5, 5, 0);
  ASSERT_EQ(bank.GetCount(), 1);
  EXPECT_NEAR(bank.GetFilter(0).gainDb, 6.02059991327, 1e-12);
  EXPECT_NEAR(bank.GetResponseDb(1000, kRate), 0, 1e-6);
  EXPECT_LT(bank.GetResponseDb(50, kRate), -30);
  // +6 dB: the band's linear gain at the centre.
  bank.InitializeDifference(MFilterBankType::Peak, 6, 1000, kRate, 2, 0.5, 5, 0);
  EXPECT_NEAR(bank.GetResponseDb(1000, kRate), 6, 1e-6);

  // Shelf cascades become passes scaled by the band's gain.
  bank.InitializeDifference(MFilterBankType::LowShelfHO, 6, 1000, kRate, 1, 0.5, 5, 0);
  ASSERT_EQ(bank.GetCount(), 2);  // no crossfade without gain: row 1
  EXPECT_EQ(bank.GetFilter(0).type, MFilterType::LowPass);
  EXPECT_NEAR(bank.GetResponseDb(10, kRate), 6, 1e-3);
  // Band shelves: a high-pass and a low-pass cascade between the edges, order from the width.
  bank.InitializeDifference(MFilterBankType::BandShelfHO, 0, 1000, kRate, 1, 1.0, 5, 0);
  ASSERT_EQ(bank.GetCount(), 2);
  EXPECT_EQ(bank.GetFilter(0).type, MFilterType::HighPass);
  EXPECT_EQ(bank.GetFilter(1).type, MFilterType::LowPass);
  EXPECT_NEAR(bank.GetFilter(0).frequency, 1000 / (8 + 0.1), 1e-9);
  // Slopes: one second-order pass at the band frequency.
  bank.InitializeDifference(MFilterBankType::HighSlope, 6, 3000, kRate, 1, 0.5, 5, 0);
  ASSERT_EQ(bank.GetCount(), 1);
  ExpectSection(bank, 0, {MFilterType::HighPass, 3000, 0, kButterworthQ, 1});
}

TEST(FilterBank, ComplementSwapsLowAndHighPasses) {
  struct Case {
    MFilterBankType::Enum type;
    char complement;
    MFilterType::Enum section;
  };
  const Case cases[] = {
      {MFilterBankType::LowPass, 0, MFilterType::LowPass},     {MFilterBankType::LowPass, 1, MFilterType::HighPass},
      {MFilterBankType::HighPass, 1, MFilterType::LowPass},    {MFilterBankType::LowPassHO, 1, MFilterType::HighPass},
      {MFilterBankType::HighPassHO, 0, MFilterType::HighPass}, {MFilterBankType::BandPass, 1, MFilterType::BandPass},
  };
  for (const Case& c : cases) {
    MFilterBank bank;
    bank.InitializeDifference(c.type, 6, 1000, kRate, 1, 0.5, 3, c.complement);
    ASSERT_GT(bank.GetCount(), 0);
    EXPECT_EQ(bank.GetFilter(0).type, c.section) << c.type << " " << int(c.complement);
    EXPECT_EQ(bank.GetFilter(0).gainDb, 0);
  }
}

TEST(FilterBank, RebuildingReusesTheStorage) {
  MFilterBank bank;
  bank.Initialize(MFilterBankType::LowShelfHO, 6, 300, kRate, 1, 0.0, 5);
  const MFilter* sections = &bank.GetFilter(0);
  bank.Initialize(MFilterBankType::Peak, 6, 300, kRate, 1, 0.0, 5);
  bank.Initialize(MFilterBankType::HighShelfHO, -6, 300, kRate, 1, 0.0, 5);
  EXPECT_EQ(&bank.GetFilter(0), sections);
  EXPECT_EQ(bank.GetCount(), 10);
  // A copy takes the sections in use.
  MFilterBank copy;
  copy = bank;
  ASSERT_EQ(copy.GetCount(), 10);
  EXPECT_EQ(copy.type, MFilterBankType::HighShelfHO);
  EXPECT_EQ(copy.GetFilter(3).b1, bank.GetFilter(3).b1);
}

}  // namespace

// Banks that build in room an owner lent make the sections and weights a bank of its own
// makes, shape after shape in the same room (the sections made before reused), through a
// lending after builds (the sections move in) and a build beyond the room (they move into
// storage of their own); room beyond the sections made is never written.
TEST(FilterBank, BanksInLentRoomBuildAsBanksOfTheirOwn) {
  struct Build {
    MFilterBankType::Enum type;
    double width, order;
  };
  const Build builds[] = {
      {MFilterBankType::Peak, 0.5, 0},         {MFilterBankType::BandShelfHO, 0.02, 0},
      {MFilterBankType::LowSlope, 0.5, 0},     {MFilterBankType::HighPassHO, 0.3, 0},
      {MFilterBankType::BandPassHO, 0.4, 9.5}, {MFilterBankType::Notch, 0.5, 0},
  };
  const int most = MFilterBank::MostSections(kRate);
  struct Case {
    const char* name;
    int room;      // sections and weights lent
    int lendAt;    // before build lendAt
    bool outgrown;  // some build needs more than the room
  };
  const Case cases[] = {{"lent before the first build", most, 0, false},
                        {"lent after builds", most, 2, false},
                        {"outgrown room", 4, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sentinel bytes, so that writes show.
    std::vector<unsigned char> sections(sizeof(MFilter) * static_cast<size_t>(c.room), 0xA5);
    std::vector<MExtendedType<double>> weights(static_cast<size_t>(c.room), MExtendedType<double>(-7.0));
    int made = 0;
    {
      MFilterBank lent, own;
      for (int k = 0; k < static_cast<int>(std::size(builds)); ++k) {
        if (k == c.lendAt) lent.Lend(reinterpret_cast<MFilter*>(sections.data()), weights.data(), c.room);
        const Build& b = builds[k];
        for (MFilterBank* bank : {&lent, &own}) bank->Initialize(b.type, 6, 900, kRate, 2, b.width, b.order);
        ASSERT_EQ(lent.GetCount(), own.GetCount()) << k;
        for (int i = 0; i < own.GetCount(); ++i) {
          const MFilter &x = lent.GetFilter(i), &y = own.GetFilter(i);
          ASSERT_EQ(x.type, y.type) << k << " " << i;
          ASSERT_EQ(x.b0, y.b0) << k << " " << i;
          ASSERT_EQ(x.b1, y.b1) << k << " " << i;
          ASSERT_EQ(x.b2, y.b2) << k << " " << i;
          ASSERT_EQ(x.fb1, y.fb1) << k << " " << i;
          ASSERT_EQ(x.fb2, y.fb2) << k << " " << i;
          ASSERT_EQ(lent.GetWeight(i), own.GetWeight(i)) << k << " " << i;
        }
        EXPECT_EQ(lent.GetResponseDb(900, kRate), own.GetResponseDb(900, kRate));
      }
      EXPECT_EQ(lent.filters.IsLent(), !c.outgrown);
      made = lent.filters.GetCount();
      ASSERT_GT(made, 10);
    }  // the lent sections go with their bank
    if (c.outgrown) continue;
    for (size_t i = sizeof(MFilter) * static_cast<size_t>(made); i < sections.size(); ++i)
      ASSERT_EQ(sections[i], 0xA5) << "section room written at byte " << i;
    for (int i = made; i < c.room; ++i) ASSERT_EQ(static_cast<double>(weights[static_cast<size_t>(i)]), -7.0) << i;
  }
}
