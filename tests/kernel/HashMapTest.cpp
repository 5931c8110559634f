#include <gtest/gtest.h>

#include <vector>

#include "kernel/MHashMap.h"

namespace {

MString Text(const char* text) {
  MString s;
  s.SetText8(text, static_cast<int>(strlen(text)));
  return s;
}

TEST(HashMap, LookupIgnoresCase) {
  MHashMapStringToString map;
  EXPECT_EQ(map.Get("Foo"), nullptr);
  EXPECT_EQ(map.GetBucketCount(), 0);
  map.Add("Foo", "bar");
  EXPECT_EQ(map.GetBucketCount(), 32);
  for (const char* key : {"FOO", "foo", "Foo"}) {
    MString* value = map.Get(Text(key));
    ASSERT_NE(value, nullptr) << key;
    EXPECT_STREQ(value->GetConstantText(), "bar");
  }
  EXPECT_EQ(map.Get("fo"), nullptr);
}

TEST(HashMap, DeleteOnAFreshMapCreatesBucketsOnly) {
  MHashMapStringT<int, 0> map;
  map.Delete("x");
  EXPECT_EQ(map.GetBucketCount(), 32);
  EXPECT_EQ(map.GetCount(), 0);
}

TEST(HashMap, EqualKeysAreKeptTwice) {
  MHashMapStringT<int, 0> map;
  map.Add("key", 1);
  map.Add("KEY", 2);
  EXPECT_EQ(map.GetCount(), 2);
  ASSERT_NE(map.Get("key"), nullptr);
  map.Delete("Key");
  EXPECT_EQ(map.GetCount(), 1);
  ASSERT_NE(map.Get("key"), nullptr);
  map.Delete("key");
  EXPECT_EQ(map.Get("key"), nullptr);
}

struct Module {
  static int alive;
  Module() { ++alive; }
  ~Module() { --alive; }
};
int Module::alive = 0;

TEST(HashMap, OwnedValuesAreDeletedUnlessDetached) {
  Module kept;
  {
    MHashMapStringT<Module, 2> registry;
    registry.Add("a", new Module);
    registry.Add("b", &kept);
    registry.Add("c", new Module);
    EXPECT_EQ(Module::alive, 3);
    registry.Delete("a", 0);
    EXPECT_EQ(Module::alive, 2);
    registry.Delete("b", 1);
    EXPECT_EQ(Module::alive, 2);
    EXPECT_NE(registry.Get("C"), nullptr);
  }
  EXPECT_EQ(Module::alive, 1);  // "c" went with the map
}

TEST(HashMap, ClearDeletesOwnedValuesAndKeepsTheBuckets) {
  MHashMapStringT<Module, 2> registry;
  for (const char* key : {"a", "b", "c", "d", "e", "f", "g", "h"}) registry.Add(key, new Module);
  EXPECT_EQ(Module::alive, 8);
  registry.Clear();
  EXPECT_EQ(Module::alive, 0);
  EXPECT_EQ(registry.GetCount(), 0);
  EXPECT_EQ(registry.GetBucketCount(), 32);
  EXPECT_EQ(registry.Get("a"), nullptr);
  registry.Add("a", new Module);
  EXPECT_NE(registry.Get("A"), nullptr);
  registry.Clear();
  EXPECT_EQ(Module::alive, 0);
}

TEST(HashMap, FifthEntryOfABucketMovesOnlyThatBucketToTheHeap) {
  MHashMapStringT<int, 0> map;
  map.Initialize(1);  // one bucket takes every key
  std::vector<MString> keys;
  for (int i = 0; i < 5; ++i) {
    char text[4] = {'k', static_cast<char>('0' + i), 0};
    keys.push_back(Text(text));
    map.Add(keys.back(), i);
    EXPECT_EQ(map.GetBucket(0).IsInline(), i < 4);
  }
  EXPECT_EQ(map.GetBucket(0).GetCapacity(), 8);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(*map.Get(keys[i]), i);
}

TEST(HashMap, InitializeRoundsToPowersOfTwo) {
  struct Case {
    int n, buckets;
  } cases[] = {{100, 128}, {2, 2}, {3, 4}, {1, 1}, {32, 32}};
  for (const Case& c : cases) {
    MHashMapConstStringT<int, 0> map;
    map.Initialize(c.n);
    EXPECT_EQ(map.GetBucketCount(), c.buckets) << c.n;
    EXPECT_EQ(map.GetMask(), c.buckets - 1) << c.n;
  }
  MHashMapConstStringT<int, 0> shrinking;
  shrinking.Initialize(100);
  shrinking.Initialize(3);
  EXPECT_EQ(shrinking.GetBucketCount(), 4);
}

TEST(HashMap, ConstStringKeysUseTheCallersHashAndByteOrder) {
  MHashMapConstStringT<int, 0> map;
  map.Initialize(8);
  const char* names[] = {"gain", "Gain", "mix", "pan"};
  for (int i = 0; i < 4; ++i) map.Add(MConstString{names[i], static_cast<int32_t>(strlen(names[i]))}, i);
  EXPECT_EQ(*map.Get(MConstString{"Gain", 4}), 1);  // byte order: case counts
  EXPECT_EQ(*map.Get(MConstString{"gain", 4}), 0);
  EXPECT_EQ(map.Get(MConstString{"gain", 5}), nullptr);  // another bucket
}

TEST(BinarySearch, ExactAndInsertionPositions) {
  MStaticList<int, 0> list;
  for (int v : {1, 3, 5}) list.Add(v);
  auto comparator = list.GetComparatorWithIndex();
  struct Case {
    int item, exact, insert;
  } cases[] = {{4, -1, 2}, {5, 2, 3}, {6, -1, 3}, {0, -1, 0}, {3, 1, 1}, {1, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(MAlgorithms::BinarySearch<1>(0, 2, comparator, c.item, 0), c.exact) << c.item;
    EXPECT_EQ(MAlgorithms::BinarySearchForInsert(0, 2, comparator, c.item), c.insert) << c.item;
  }
  EXPECT_EQ(MAlgorithms::BinarySearch<1>(0, -1, comparator, 1, 0), -1);
  EXPECT_EQ(MAlgorithms::BinarySearch<0>(0, 2, comparator, 4, 0), 1);
  EXPECT_EQ(MAlgorithms::BinarySearch<0>(0, 2, comparator, 4, 1), 2);
}

}  // namespace
