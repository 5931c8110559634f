/*
 * Drives the kernel's list templates through their public calls and checks the contents, the
 * capacity and the place of the storage after each step. The second template argument is how many
 * elements fit inside the list object itself, so 0 forces heap storage and 4 or 8 lets a test
 * cross from one to the other. Exact capacities are part of what is checked, so a change of the
 * growth or shrink policy shows up here even when the elements stay right. Tests about ownership
 * read a destruction log shared by the whole process and must clear it first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kernel/MList.h"

namespace {

// Objects that record their destruction, for the lists that own or hold objects.
struct Tracked {
  // The log is one function-local static for all tests, so entries of an earlier test stay until
  // someone clears it.
  static std::vector<int>& Destroyed() {
    static std::vector<int> destroyed;
    return destroyed;
  }
  int id = 0;
  Tracked() = default;
  explicit Tracked(int value) : id(value) {}
  Tracked(const Tracked&) = default;
  Tracked& operator=(const Tracked&) = default;
  // A copy carries the id of its source, so temporaries and stored copies log the same number.
  ~Tracked() { Destroyed().push_back(id); }
};

template <class List>
std::vector<int> Values(const List& list) {
  std::vector<int> values;
  for (int i = 0; i < list.GetCount(); ++i) values.push_back(list[i]);
  return values;
}

TEST(List, GrowthDoublesAndStaysInlineUpToK) {
  MStaticList<int, 0> plain;
  std::vector<int> capacities;
  // Capacity goes 0, 1, 2, 4, 8: the third add doubles 2 to 4, the fourth fits, and the fifth
  // doubles again.
  for (int i = 0; i < 5; ++i) {
    plain.Add(i);
    capacities.push_back(plain.GetCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 4, 8}));

  MStaticList<int, 4> withRoom;
  capacities.clear();
  std::vector<bool> inlineStates;
  // While the elements fit in the object's own room, capacity simply follows the count; the fifth
  // add leaves that room and lands on 8, with the first four values carried over.
  for (int i = 0; i < 5; ++i) {
    withRoom.Add(i);
    capacities.push_back(withRoom.GetCapacity());
    inlineStates.push_back(withRoom.IsInline());
  }
  EXPECT_EQ(capacities, (std::vector<int>{1, 2, 3, 4, 8}));
  EXPECT_EQ(inlineStates, (std::vector<bool>{true, true, true, true, false}));
  EXPECT_EQ(Values(withRoom), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(List, AllocateUpFitsInlineOrPowerOfTwo) {
  MStaticList<int, 32> list;
  list.AllocateUp(5);
  EXPECT_EQ(list.GetCapacity(), 5);
  EXPECT_TRUE(list.IsInline());
  // 33 is one more than the inline room holds, so the request is rounded up to the next power of
  // two, 64.
  list.AllocateUp(33);
  EXPECT_EQ(list.GetCapacity(), 64);
  EXPECT_FALSE(list.IsInline());
  list.AllocateUp(10);  // never shrinks
  EXPECT_EQ(list.GetCapacity(), 64);
}

TEST(List, ShrinkingDeleteReturnsToInlineArea) {
  MStaticList<int, 8> list;
  for (int i = 0; i < 9; ++i) list.Add(i);
  ASSERT_EQ(list.GetCapacity(), 16);
  // The third argument of 1 lets the list give storage back: the eight elements left fit inline
  // again, so the heap block of 16 goes.
  list.Delete(0, 0, 1);
  EXPECT_EQ(list.GetCapacity(), 8);
  EXPECT_TRUE(list.IsInline());
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

  MStaticList<int, 0> five;
  for (int i = 0; i < 5; ++i) five.Add(i);
  // Without that argument the capacity stays at 8 for four elements. The next call asks for
  // shrinking and gets 4, the smallest power of two that holds three.
  five.Delete(4);
  EXPECT_EQ(five.GetCapacity(), 8);
  five.Delete(3, 0, 1);
  EXPECT_EQ(five.GetCapacity(), 4);
}

TEST(List, BadIndexThrowsAndChangesNothing) {
  MStaticList<int, 0> list;
  for (int i = 0; i < 3; ++i) list.Add(i);
  // The two nearest invalid positions for three elements, one on either side of 0..2.
  for (int index : {-1, 3}) {
    for (int fast : {0, 1}) {
      try {
        if (fast) list.DeleteFast(index);
        else list.Delete(index);
        // FAIL returns from the test at once, so the checks below run only after an exception.
        FAIL() << "no exception for " << index;
      } catch (const MException& exception) {
        EXPECT_TRUE(MString::CompareStrings(exception.m_Message, 0, MString("Index out of range."), 0, 1000) == 0);
        EXPECT_EQ(exception.m_Code, 0);
      }
      EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2}));
      EXPECT_EQ(list.GetCapacity(), 4);
    }
  }
}

TEST(List, InsertClampsAndDeleteFastMovesLast) {
  MStaticList<int, 0> list;
  for (int v : {10, 11, 12}) list.Add(v);
  // Insert returns the position really used: 100 is cut to the count, 3, which appends, and -5 is
  // raised to 0.
  EXPECT_EQ(list.Insert(100, 13), 3);
  EXPECT_EQ(list.Insert(-5, 9), 0);
  EXPECT_EQ(Values(list), (std::vector<int>{9, 10, 11, 12, 13}));

  MStaticList<int, 0> abc;
  for (int v : {'a', 'b', 'c'}) abc.Add(v);
  // The last element fills the gap, so only one element moves but the order is lost: a, b, c
  // becomes c, b.
  abc.DeleteFast(0);
  EXPECT_EQ(Values(abc), (std::vector<int>{'c', 'b'}));
}

TEST(List, AddingAnElementOfTheListItselfCopiesBeforeGrowing) {
  MStaticListC<MString, 0> list;
  list.Add(MString("a long text that lives in a heap block of its own, well beyond sixty units"));
  // The argument refers to an element inside the block that Add may have to replace. It must be
  // copied before the old block goes, or the new element would be built from released memory.
  for (int i = 0; i < 6; ++i) list.Add(list[0]);
  // Here the danger is the shift: making room at 0 moves the very element the argument refers to.
  list.Insert(0, list[3]);
  for (int i = 0; i < list.GetCount(); ++i) EXPECT_EQ(list[i].GetLength(), list[0].GetLength());
}

TEST(List, DeleteAllFromTruncatesOrIgnores) {
  MStaticList<int, 0> list;
  for (int i = 0; i < 5; ++i) list.Add(i);
  // A start beyond the count of 5 removes nothing. A start of 2 keeps two elements and also cuts
  // the capacity to 2, and a negative start counts as 0, which empties the list and releases its
  // block.
  list.DeleteAllFrom(6);
  EXPECT_EQ(list.GetCount(), 5);
  list.DeleteAllFrom(2);
  EXPECT_EQ(Values(list), (std::vector<int>{0, 1}));
  EXPECT_EQ(list.GetCapacity(), 2);
  list.DeleteAllFrom(-3);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetCapacity(), 0);
  EXPECT_EQ(list.GetData(), nullptr);
}

TEST(List, OwnedPointersAreDeletedUnlessDetached) {
  Tracked::Destroyed().clear();
  // These live on the stack, so the list must let go of them before it could delete them. They die
  // after the final check and so do not appear in it.
  Tracked a(1), b(2);
  {
    MList<Tracked, 0> list;
    list.Add(&a);
    list.Add(&b);
    list.Clear(1, 0);  // detach: objects stay, storage stays
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCapacity(), 2);
    list.Add(new Tracked(3));
    list.Add(new Tracked(4));
    list.Add(nullptr);
    list.Delete(2);  // a null pointer is skipped
    // Deletes object 3. Object 4 is still held and goes when the list leaves the scope, which
    // gives the order 3, 4.
    list.Delete(0);
  }
  EXPECT_EQ(Tracked::Destroyed(), (std::vector<int>{3, 4}));
}

TEST(List, ObjectsInPlaceAreDestroyedOnRemoval) {
  Tracked::Destroyed().clear();
  {
    MStaticListC<Tracked, 2> list;
    for (int i = 1; i <= 4; ++i) list.Add(Tracked(i));
    Tracked::Destroyed().clear();  // the temporaries
    // Only element 2 may be logged: moving 3 and 4 down must not run a destructor.
    list.Delete(1);
    EXPECT_EQ(Tracked::Destroyed(), (std::vector<int>{2}));
    list.DeleteAllFrom(1);
    EXPECT_EQ(Tracked::Destroyed(), (std::vector<int>{2, 3, 4}));
  }
  EXPECT_EQ(Tracked::Destroyed(), (std::vector<int>{2, 3, 4, 1}));
}

TEST(List, MoveToHandsOverHeapStorageOrCopies) {
  MStaticList<int, 0> source, target;
  for (int i = 0; i < 3; ++i) source.Add(i);
  int* block = source.GetData();
  // An empty target takes over the source's block, so the address stays the same and no element is
  // copied.
  source.MoveTo(target);
  EXPECT_EQ(target.GetData(), block);
  EXPECT_EQ(source.GetData(), nullptr);
  EXPECT_EQ(source.GetCount(), 0);

  MStaticList<int, 0> more, two;
  two.Add(7);
  two.Add(8);
  for (int i = 0; i < 3; ++i) more.Add(i);
  // A target with elements keeps them and appends the others; its capacity becomes exactly 2 + 3 =
  // 5, not a power of two.
  more.MoveTo(two);
  EXPECT_EQ(two.GetCapacity(), 5);
  EXPECT_EQ(Values(two), (std::vector<int>{7, 8, 0, 1, 2}));
  EXPECT_EQ(more.GetCapacity(), 0);
}

TEST(List, MoveToAnEmptyTargetWithStorageOrFromInlineSourceLeaksNothing) {
  // The empty target's own block is released; an inline source is copied, not pointed at.
  MStaticList<int, 0> source, target;
  for (int i = 0; i < 3; ++i) source.Add(i);
  target.AllocateUp(16);
  source.MoveTo(target);
  EXPECT_EQ(Values(target), (std::vector<int>{0, 1, 2}));

  MStaticList<int, 4> inlineTarget;
  {
    // The source dies before the target is read, so a target that pointed into the source's room
    // would be caught.
    MStaticList<int, 4> inlineSource;
    for (int i = 0; i < 3; ++i) inlineSource.Add(i);
    inlineSource.MoveTo(inlineTarget);
  }
  EXPECT_TRUE(inlineTarget.IsInline());
  EXPECT_EQ(Values(inlineTarget), (std::vector<int>{0, 1, 2}));
}

TEST(List, InsertSortedPlacesBeforeEqualInShortLists) {
  MStaticListC<MString, 0> list;
  for (const char* text : {"a", "b", "c"}) list.Add(MString(text));
  MString newB;
  // SetText8 makes a text without a constant pointer, unlike those built from literals. That tells
  // the new "B" from the "b" it compares equal to.
  newB.SetText8("B", 1);
  EXPECT_EQ(list.InsertSorted(newB, list.GetComparatorWithIndex()), 1);
  EXPECT_EQ(list[1].GetConstantText(), nullptr);  // the new copy, not the literal

  MStaticList<int, 0> numbers;
  for (int v = 0; v < 20; v += 2) numbers.Add(v);
  // Among 0, 2, 4, 6, 8 and so on, 7 belongs after 6, at index 4. The list then has eleven
  // elements, so 100 goes to the end at 11.
  EXPECT_EQ(numbers.InsertSorted(7, numbers.GetComparatorWithIndex()), 4);
  EXPECT_EQ(numbers.InsertSorted(100, numbers.GetComparatorWithIndex()), 11);
}

TEST(List, InlineListsMovedByAnEnclosingListPointAtTheirOwnRoom) {
  MStaticListC<MStaticList<int, 4>, 0> outer;
  for (int row = 0; row < 9; ++row) {
    MStaticList<int, 4> values;
    // Rows get one to six values, so some stay inline and those with five or six use the heap.
    for (int i = 0; i <= row % 6; ++i) values.Add(row * 10 + i);
    outer.Add(values);
  }
  outer.Insert(0, MStaticList<int, 4>());  // shifts every row
  outer.AllocateSpecific(64);               // and moves them to a new block
  // Row 0 is the empty list just inserted, which has no first value; the others sit one place
  // further on, so outer[3] starts with 20.
  for (int row = 1; row < outer.GetCount(); ++row) {
    const MStaticList<int, 4>& values = outer[row];
    const int* start = values.GetData();
    const char* self = reinterpret_cast<const char*>(&values);
    // The data address lies within the object's own bytes exactly when the list is inline. A stale
    // pointer to the old place would fall outside.
    bool pointsInside = reinterpret_cast<const char*>(start) > self &&
                        reinterpret_cast<const char*>(start) < self + sizeof(values);
    EXPECT_EQ(pointsInside, values.IsInline()) << row;
    EXPECT_EQ(values[0], (row - 1) * 10);
  }
}

TEST(List, MergeSortIsStableAndKeepsTheBlock) {
  MStaticListC<MString, 0> list;
  // "A" and "a" compare equal, and "A" comes first here, so a stable sort must keep it first.
  for (const char* text : {"b", "A", "a", "c"}) list.Add(MString(text));
  list.MergeSort(MStaticListC<MString, 0>::ComparatorMethod());
  const char* expected[] = {"A", "a", "b", "c"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(list[i].GetConstantText(), expected[i]);

  MStaticListC<MString, 0> many;
  for (int i = 0; i < 1600; ++i) {
    char text[8];
    // 7919 shares no factor with 1600, so each number from 0 to 1599 appears once, in mixed order.
    // Padding to four digits makes text order match number order, and with no duplicates the check
    // below can demand strictly rising texts.
    int length = snprintf(text, sizeof(text), "%04d", (i * 7919) % 1600);
    MString s;
    s.SetText8(text, length);
    many.Add(s);
  }
  MString* block = many.GetData();
  many.MergeSort(MStaticListC<MString, 0>::ComparatorUserFunction{
      [](const MString& lhs, const MString& rhs) { return MString::CompareStrings(lhs, 0, rhs, 0, 100); }});
  EXPECT_EQ(many.GetData(), block);
  for (int i = 1; i < many.GetCount(); ++i) EXPECT_LT(MString::CompareStrings(many[i - 1], 0, many[i], 0, 100), 0);
}

TEST(List, AssignmentCopiesAndFitsCapacity) {
  MStaticListC<MString, 0> source, copy;
  for (const char* text : {"x", "y", "z"}) source.Add(MString(text));
  for (int i = 0; i < 9; ++i) copy.Add(MString("old"));
  // The nine old elements are replaced and the capacity is fitted to the new count: 4 for three
  // elements.
  copy = source;
  EXPECT_EQ(copy.GetCount(), 3);
  EXPECT_EQ(copy.GetCapacity(), 4);
  EXPECT_STREQ(copy[2].GetConstantText(), "z");
}

}  // namespace
