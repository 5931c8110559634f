/*
 * Checks the order in which containers destroy what they hold. Destructors write their ids to one
 * shared log, or lower a count of live objects, and the test compares that trace with the expected
 * one. Containers sit in inner scopes, so their destructors have run before the check. The log and
 * counters are static and outlast a test, so a test that reads the log clears it and restarts the
 * numbering it uses.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "kernel/MArray.h"

namespace {

std::vector<int>& Log() {
  static std::vector<int> log;
  return log;
}

struct Recorder {
  static int next;
  int id;
  Recorder() : id(next++) {
    // The number is taken before the throw. The third object uses up 2 but never logs it, because
    // a destructor does not run for an object whose constructor threw.
    if (id == 2 && throwOnThird) throw std::runtime_error("third");
  }
  virtual ~Recorder() { Log().push_back(id); }
  static bool throwOnThird;
};
int Recorder::next = 0;
bool Recorder::throwOnThird = false;

TEST(Array, DestroysElementsFromLastToFirst) {
  Log().clear();
  Recorder::next = 0;
  { MArray<Recorder, 3> array; }
  EXPECT_EQ(Log(), (std::vector<int>{2, 1, 0}));

  Log().clear();
  Recorder::next = 0;
  { MArray2<Recorder, 2, 2> grid; }
  EXPECT_EQ(Log(), (std::vector<int>{3, 2, 1, 0}));  // [1][1], [1][0], [0][1], [0][0]
}

TEST(Array, ThrowingConstructorUndoesTheBuiltElements) {
  Log().clear();
  Recorder::next = 0;
  Recorder::throwOnThird = true;
  EXPECT_THROW((MArray<Recorder, 4>()), std::runtime_error);
  // The flag is static: left set, it would make the third Recorder of a later test throw too.
  Recorder::throwOnThird = false;
  EXPECT_EQ(Log(), (std::vector<int>{1, 0}));
}

// Records its slot's state while it is being deleted.
struct Owned {
  int slot;
  MPtrAutoRelease<Owned>* holder;
  // Reads its slot through holder, so the slot must outlive the object. A -1 in the log means the
  // slot still pointed at the object during deletion.
  ~Owned() { Log().push_back(holder->Get() == nullptr ? slot : -1); }
};

TEST(Array, OwningPointersDeleteFromLastSlotWithTheSlotAlreadyEmpty) {
  Log().clear();
  {
    MPrivate::MArrayBase<MPtrAutoRelease<Owned>, 16> slots;
    slots.m_Elements[0].Set(new Owned{0, &slots.m_Elements[0]});
    slots.m_Elements[5].Set(new Owned{5, &slots.m_Elements[5]});
  }
  EXPECT_EQ(Log(), (std::vector<int>{5, 0}));
}

struct SharedData {
  static int alive;
  SharedData() { ++alive; }
  ~SharedData() { --alive; }
};
int SharedData::alive = 0;
// A content-like handle: copies share one data block.
struct SharedHandle : MRefCountedObject<SharedData> {
  SharedHandle() : MRefCountedObject<SharedData>(std::in_place) {}
};

TEST(Array, SharedBlockLivesUntilTheLastHolderReleasesIt) {
  auto* first = new SharedHandle;
  // The copy shares the block without running SharedData's constructor, so alive stays 1 while the
  // reference count rises to 2.
  auto* second = new SharedHandle(*first);
  EXPECT_EQ(second->Get(), first->Get());
  EXPECT_EQ(first->GetReferenceCount(), 2);
  delete first;
  EXPECT_EQ(second->GetReferenceCount(), 1);
  EXPECT_EQ(SharedData::alive, 1);
  delete second;
  EXPECT_EQ(SharedData::alive, 0);

  SharedHandle a, b;
  EXPECT_EQ(SharedData::alive, 2);
  b = a;  // b's own block goes
  EXPECT_EQ(SharedData::alive, 1);
  SharedHandle& same = b;
  // Self-assignment must leave the count at 2, for a and b.
  b = same;
  EXPECT_EQ(a.GetReferenceCount(), 2);
}

TEST(Array, TwoLevelListFreesRowsThenTable) {
  MStaticList2<double, 10, 2> small;
  for (int r = 0; r < 3; ++r) {
    small.Add(MStaticList<double, 2>());
    small[r].Add(1.0);
    small[r].Add(2.0);
  }
  EXPECT_TRUE(small.IsInline());
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(small[r].IsInline());

  MStaticList2<double, 10, 2> large;  // ASan reports any block left behind
  for (int r = 0; r < 12; ++r) large.Add(MStaticList<double, 2>());
  // Five values exceed the two this row holds inline, so the row takes its own block besides the
  // table's.
  for (int i = 0; i < 5; ++i) large[4].Add(i);
  EXPECT_FALSE(large.IsInline());
  EXPECT_FALSE(large[4].IsInline());
  EXPECT_TRUE(large[3].GetCapacity() == 0);
}

}  // namespace
