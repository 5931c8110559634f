// A computer reserved for n points compiles any envelope of up to n points without
// allocating: every point smooth (each segment waiting for its slopes), smoothing windows
// on every corner, and the point lists above the inline room.
#include <gtest/gtest.h>

#include <vector>

#include "dsp/MEnvelopeComputer.h"
#include "support/CountingAllocator.h"

namespace {

void Fill(MEnvelope& envelope, int count, int type, double smooth) {
  envelope.Clear();
  for (int i = 0; i < count; ++i) {
    const double x = count > 1 ? static_cast<double>(i) / (count - 1) : 0.5;
    MEnvelopeItem* item = new MEnvelopeItem(x, (i % 2) ? 0.9 : 0.1, 0.3);
    item->Type = type;
    item->SmoothX1 = item->SmoothX2 = smooth;
    envelope.Add(item);
  }
  envelope.AdvanceChangeStamp();
}

TEST(EnvelopeComputerAllocation, ReservedComputerCompilesUpToItsPointsWithoutAllocating) {
  struct Case {
    int reserved, points, type;
    double smooth;
  };
  const std::vector<Case> cases = {
      {32, 32, MEnvelopeItemType::Smooth1, 0},   {32, 32, MEnvelopeItemType::Smooth2, 0},
      {32, 32, MEnvelopeItemType::Smooth1, 0.5}, {32, 31, MEnvelopeItemType::Smooth2, 0.5},
      {32, 32, MEnvelopeItemType::Mode2, 0.5},   {9, 9, MEnvelopeItemType::Smooth1, 0.25},
      {40, 2, MEnvelopeItemType::Smooth1, 0},    {12, 12, MEnvelopeItemType::Smooth2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.points << " points of type " << c.type << ", smoothing " << c.smooth);
    MEnvelope envelope;
    Fill(envelope, c.points, c.type, c.smooth);
    MEnvelopeComputer computer;
    computer.Reserve(c.reserved);
    long allocations = 0;
    {
      Counting counting;
      computer.Initialize(envelope, 1, 1);
      // A second compile of the same envelope reuses the lists as they are.
      computer.Initialize(envelope, 1, 1);
      allocations = counting.Stop();
    }
    EXPECT_EQ(allocations, 0);
    // The compiled curve is the one an unreserved computer makes.
    MEnvelopeComputer fresh;
    fresh.Initialize(envelope, 1, 1);
    for (int i = 0; i <= 64; ++i) {
      const double x = i / 64.0;
      ASSERT_EQ(computer.Get(x), fresh.Get(x)) << "x " << x;
    }
  }
}

}  // namespace
