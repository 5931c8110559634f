// A computer reserved for n points compiles any envelope of up to n points without
// allocating: every point smooth (each segment waiting for its slopes), smoothing windows
// on every corner, and the point lists above the inline room. A computer on room its owner
// lends (ReserveIn) compiles the same items there, moves off it without losing them, and
// never frees it.
#include <gtest/gtest.h>

#include <cstddef>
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

// Room on the stack: a computer that freed it would stop the test in the allocator.
struct StackRoom {
  alignas(64) unsigned char bytes[64 * 1024];

  bool Holds(const void* data) const {
    const unsigned char* at = static_cast<const unsigned char*>(data);
    return at >= bytes && at < bytes + sizeof(bytes);
  }
};

void ExpectSameCurve(MEnvelopeComputer& computer, MEnvelopeComputer& reference) {
  ASSERT_EQ(computer.Segments.GetCount(), reference.Segments.GetCount());
  for (int i = 0; i < computer.Segments.GetCount(); ++i) {
    EXPECT_EQ(computer.Segments[i].m_Operations, reference.Segments[i].m_Operations) << "segment " << i;
    EXPECT_EQ(computer.Segments[i].GetEnd(), reference.Segments[i].GetEnd()) << "segment " << i;
  }
  computer.Cursor = reference.Cursor = 0;
  for (int i = 0; i <= 256; ++i) {
    const double x = i / 256.0;
    ASSERT_EQ(computer.Get(x), reference.Get(x)) << "x " << x;
  }
}

TEST(EnvelopeComputerAllocation, ComputerOnLentRoomCompilesTheSameItemsThereWithoutAllocating) {
  struct Case {
    int reserved, points, type;
    double smooth;
  };
  const std::vector<Case> cases = {
      {32, 32, MEnvelopeItemType::Smooth1, 0.5}, {32, 31, MEnvelopeItemType::Smooth2, 0.5},
      {32, 3, MEnvelopeItemType::Mode2, 0.25},   {9, 9, MEnvelopeItemType::Smooth1, 0.25},
      {4, 4, MEnvelopeItemType::Smooth2, 1},     {32, 0, MEnvelopeItemType::Mode1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.points << " points of type " << c.type << ", smoothing " << c.smooth);
    MEnvelope envelope;
    Fill(envelope, c.points, c.type, c.smooth);
    StackRoom room;
    ASSERT_LE(MEnvelopeComputer::RoomSize(c.reserved), sizeof(room.bytes));
    MEnvelopeComputer computer;
    ASSERT_TRUE(computer.ReserveIn(room.bytes, c.reserved));
    long allocations = 0;
    {
      Counting counting;
      computer.Initialize(envelope, 1, 1);
      computer.Initialize(envelope, 1, 1);
      allocations = counting.Stop();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(computer.Segments.IsInline() || room.Holds(computer.Segments.GetData()));
    MEnvelopeComputer own;
    own.Reserve(c.reserved);
    own.Initialize(envelope, 1, 1);
    ExpectSameCurve(computer, own);
  }
}

TEST(EnvelopeComputerAllocation, ComputerMovesOffLentRoomKeepingWhatItHolds) {
  MEnvelope shortEnvelope, longEnvelope;
  Fill(shortEnvelope, 12, MEnvelopeItemType::Smooth1, 0.25);
  Fill(longEnvelope, 40, MEnvelopeItemType::Smooth2, 0.5);
  MEnvelopeComputer reference;
  reference.Initialize(shortEnvelope, 1, 1);

  // A compiled computer moves its items into the room; a Reserve of more moves them out.
  StackRoom room;
  MEnvelopeComputer computer;
  computer.Initialize(shortEnvelope, 1, 1);
  ASSERT_TRUE(computer.ReserveIn(room.bytes, 16));
  EXPECT_TRUE(room.Holds(computer.Segments.GetData()));
  EXPECT_TRUE(room.Holds(computer.GetData()));
  ExpectSameCurve(computer, reference);
  computer.Reserve(20);
  EXPECT_FALSE(computer.IsOnLentRoom());
  EXPECT_FALSE(room.Holds(computer.Segments.GetData()));
  EXPECT_FALSE(room.Holds(computer.GetData()));
  EXPECT_EQ(computer.GetCount(), 12);
  ExpectSameCurve(computer, reference);

  // A compile of more points than the room takes grows into blocks of the lists' own.
  MEnvelopeComputer grown;
  ASSERT_TRUE(grown.ReserveIn(room.bytes, 16));
  grown.Initialize(shortEnvelope, 1, 1);
  grown.Initialize(longEnvelope, 1, 1);
  EXPECT_FALSE(grown.IsOnLentRoom());
  EXPECT_FALSE(room.Holds(grown.Segments.GetData()));
  MEnvelopeComputer longReference;
  longReference.Initialize(longEnvelope, 1, 1);
  ExpectSameCurve(grown, longReference);

  // Room too small for what the lists hold is refused and changes nothing.
  MEnvelopeComputer full;
  full.Initialize(longEnvelope, 1, 1);
  EXPECT_FALSE(full.ReserveIn(room.bytes, 16));
  EXPECT_FALSE(full.IsOnLentRoom());
  ExpectSameCurve(full, longReference);
}

TEST(EnvelopeComputerAllocation, ComputerLetsGoOfLentRoomWithoutFreeingIt) {
  MEnvelope envelope;
  Fill(envelope, 20, MEnvelopeItemType::Smooth1, 0.25);
  MEnvelopeComputer reference;
  reference.Initialize(envelope, 1, 1);
  StackRoom room;
  {
    MEnvelopeComputer cleared;
    ASSERT_TRUE(cleared.ReserveIn(room.bytes, 32));
    cleared.Initialize(envelope, 1, 1);
    cleared.Clear();
    EXPECT_FALSE(cleared.IsOnLentRoom());
    EXPECT_EQ(cleared.Segments.GetCount(), 0);
    cleared.Initialize(envelope, 1, 1);
    EXPECT_FALSE(room.Holds(cleared.Segments.GetData()));
    ExpectSameCurve(cleared, reference);
  }
  {
    MEnvelopeComputer assigned;
    ASSERT_TRUE(assigned.ReserveIn(room.bytes, 32));
    assigned.Initialize(envelope, 1, 1);
    assigned = reference;
    EXPECT_FALSE(room.Holds(assigned.Segments.GetData()));
    ExpectSameCurve(assigned, reference);
  }
  {
    MEnvelopeComputer destroyed;
    ASSERT_TRUE(destroyed.ReserveIn(room.bytes, 32));
    destroyed.Initialize(envelope, 1, 1);
    // Lent room moved on to another room: the first one stays the caller's.
    StackRoom other;
    ASSERT_TRUE(destroyed.ReserveIn(other.bytes, 32));
    EXPECT_TRUE(other.Holds(destroyed.Segments.GetData()));
    ExpectSameCurve(destroyed, reference);
  }
}

}  // namespace
