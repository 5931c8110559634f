#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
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

MString Units(const std::u16string& text) {
  std::vector<MChar> units;
  for (char16_t c : text) units.push_back(MChar(static_cast<unsigned short>(c)));
  MString s;
  s.SetUnits(units.data(), static_cast<int>(units.size()));
  return s;
}

// Lookups pass over entries by their stored hashes where the hash decides; the result must
// stay what the comparison alone gives: an entry of the key's bucket that compares equal
// (case and diacritics ignored, texts ending at a zero unit), or null. Accented keys hash
// apart from their plain forms, so they meet only where both land in one bucket.
TEST(HashMap, LookupAgreesWithTheComparisonForAccentsAndZeros) {
  MHashMapStringT<int, 0> map;
  std::vector<MString> stored, lookups;
  for (int i = 0; i < 200; ++i) {
    const std::u16string number(1, char16_t(u'0' + i % 10));
    const std::u16string tens(1, char16_t(u'a' + i / 10));
    stored.push_back(Units(u"Name" + tens + number));
    stored.push_back(Units(u"N\u00E0mes" + tens + number));
    stored.push_back(Units(u"Zero" + tens + number + u'\0' + u"x"));
    lookups.push_back(Units(u"NAME" + tens + number));
    lookups.push_back(Units(u"n\u00C0me" + tens + number));
    lookups.push_back(Units(u"Names" + tens + number));
    lookups.push_back(Units(u"zero" + tens + number + u'\0' + u"y"));
    lookups.push_back(Units(u"Zero" + tens + number));
    lookups.push_back(Units(u"Name" + tens));
  }
  for (int i = 0; i < static_cast<int>(stored.size()); ++i) map.Add(stored[static_cast<size_t>(i)], i);
  int acrossForms = 0;
  for (const MString& key : lookups) {
    const auto& bucket = map.GetBucket(map.BucketIndex(key));
    bool equalInBucket = false;
    for (int i = 0; i < bucket.GetCount(); ++i) equalInBucket |= MCompareItems(bucket[i].m_Key.m_Item, key) == 0;
    const int* found = map.Get(key);
    ASSERT_EQ(found != nullptr, equalInBucket);
    if (found == nullptr) continue;
    const MString& entry = stored[static_cast<size_t>(*found)];
    EXPECT_EQ(MCompareItems(entry, key), 0);
    acrossForms += entry.GetHash() != key.GetHash();
  }
  // Some lookups found a key that hashes differently (an accented or zero-cut twin).
  EXPECT_GT(acrossForms, 0);
}

// What a lookup must give: an entry of the key's bucket that compares equal, or null when
// there is none.
template <class Map>
void ExpectLookupAgreesWithBucket(const Map& map, const MString& key, const std::vector<int>& counts, int keyIndex) {
  const auto& bucket = map.GetBucket(map.BucketIndex(key));
  bool equalInBucket = false;
  for (int i = 0; i < bucket.GetCount(); ++i) equalInBucket |= MCompareItems(bucket[i].m_Key.m_Item, key) == 0;
  const int* found = map.Get(key);
  ASSERT_EQ(found != nullptr, equalInBucket) << keyIndex;
  if (found && keyIndex >= 0) {
    EXPECT_GT(counts[static_cast<size_t>(*found)], 0) << keyIndex;
  }
}

// Lookups of plain texts go through an index that follows entries as buckets insert,
// delete and move their storage. Random adds and deletes over names of every length
// around the four-unit blocks, in case variants, as literals and as units, with names
// whose units differ only in bit 32 (same index hash, other texts), and one accented name
// that sends lookups the bucket way while it is in.
TEST(HashMap, LookupsStayExactThroughAddsAndDeletes) {
  const char* names[] = {"",      "a",      "A",        "ab",        "aB@",       "ab`",        "abc",
                         "abcd",  "ABCD",   "abcde",    "abcdef",    "abcdefg",   "abcdefgh",   "AbCdEfGhI",
                         "abcdefghi", "abcdefghij", "Parameter1", "parameter12", "PARAMETER123", "x@y", "x`y",
                         "[z]",   "{z}",    "Band 1 Gain", "band 1 gain"};
  std::vector<MString> keys;
  std::vector<int> group;  // names that compare equal share a group
  for (const char* name : names) {
    keys.push_back(MString(name));  // a literal: byte text
    keys.push_back(Text(name));     // the same name in units
  }
  keys.push_back(Units(u"\u00E1bc"));  // compares equal to "abc"
  const int n = static_cast<int>(keys.size());
  for (int i = 0; i < n; ++i) {
    int g = i;
    for (int j = 0; j < i; ++j)
      if (MCompareItems(keys[static_cast<size_t>(i)], keys[static_cast<size_t>(j)]) == 0) {
        g = group[static_cast<size_t>(j)];
        break;
      }
    group.push_back(g);
  }
  for (int buckets : {32, 1, 4}) {
    MHashMapStringT<int, 0> map;
    if (buckets != 32) map.Initialize(buckets);
    std::vector<int> counts(static_cast<size_t>(n), 0);  // entries added per key index
    std::mt19937 random(static_cast<unsigned>(buckets));
    for (int step = 0; step < 3000; ++step) {
      const int k = static_cast<int>(random() % static_cast<unsigned>(n));
      const MString& key = keys[static_cast<size_t>(k)];
      if (random() % 5 < 3) {
        map.Add(key, k);
        ++counts[static_cast<size_t>(k)];
      } else {
        const int* found = map.Get(key);
        map.Delete(key);
        if (found) {
          // Delete removes one equal entry; which one the map knows, so recount its group.
          for (int j = 0; j < n; ++j)
            if (group[static_cast<size_t>(j)] == group[static_cast<size_t>(k)]) counts[static_cast<size_t>(j)] = 0;
          for (int b = 0; b < map.GetBucketCount(); ++b)
            for (int i = 0; i < map.GetBucket(b).GetCount(); ++i) ++counts[static_cast<size_t>(map.GetBucket(b)[i].m_Value.m_Item)];
        }
      }
      for (int j = 0; j < n; ++j) ExpectLookupAgreesWithBucket(map, keys[static_cast<size_t>(j)], counts, j);
      if (HasFatalFailure()) return;
      if (step % 700 == 699) {
        map.Clear();
        std::fill(counts.begin(), counts.end(), 0);
      }
    }
  }
}

// Entries stay where they were when the buckets change under a filled map: lookups answer
// as the buckets say.
TEST(HashMap, InitializeOfAFilledMapKeepsLookupsToTheBuckets) {
  MHashMapStringT<int, 0> map;
  std::vector<MString> keys;
  for (int i = 0; i < 40; ++i) keys.push_back(Text(("Name" + std::to_string(i)).c_str()));
  for (int i = 0; i < 40; ++i) map.Add(keys[static_cast<size_t>(i)], i);
  map.Initialize(64);
  std::vector<int> counts(40, 1);
  int found = 0;
  for (int i = 0; i < 40; ++i) {
    ExpectLookupAgreesWithBucket(map, keys[static_cast<size_t>(i)], counts, i);
    found += map.Get(keys[static_cast<size_t>(i)]) != nullptr;
  }
  EXPECT_GT(found, 0);
  EXPECT_LT(found, 40);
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
