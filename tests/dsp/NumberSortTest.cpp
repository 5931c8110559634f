// Sorting lists of doubles: ascending, and values within 1e-10 of each other keep their
// input order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kernel/MList.h"

namespace {

using Numbers = MListT<MExtendedType<double>, MItemType::kValues, 1, 8>;

Numbers Make(const std::vector<double>& values) {
  Numbers list;
  for (double v : values) list.Add(v);
  return list;
}

// Sorts the caller's list in place and copies it out by index, so the list itself is in sorted
// order afterwards.
std::vector<double> Sorted(Numbers& list) {
  list.MergeSort(Numbers::ComparatorMethod());
  std::vector<double> out;
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(list[i]);
  return out;
}

TEST(NumberSort, CloseValuesKeepTheirInputOrder) {
  struct Case {
    std::vector<double> in, out;
  };
  const Case cases[] = {
      {{3.0, 1.00000000001, 1.0, 2.0}, {1.00000000001, 1.0, 2.0, 3.0}},
      {{1.0, 1.00000000001, 0.5}, {0.5, 1.0, 1.00000000001}},
      {{2.0, 1.0 + 2e-10, 1.0}, {1.0, 1.0 + 2e-10, 2.0}},  // farther apart than 1e-10: ordered
      {{-1.0, 5.0, -3.0, 5.0 - 5e-11, 0.0, -1.0 + 5e-11, 2.0, 1.0, 4.0, 3.0},  // more than the inline room
       {-3.0, -1.0, -1.0 + 5e-11, 0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 5.0 - 5e-11}},
      {{}, {}},
      {{7.0}, {7.0}},
  };
  for (const Case& c : cases) {
    Numbers list = Make(c.in);
    // The vectors are compared with exact equality, so a swap of 1.0 and 1.00000000001, which lie
    // 1e-11 apart and tie in the sort, still fails here.
    EXPECT_EQ(Sorted(list), c.out);
  }
}

TEST(NumberSort, LongListsSortThroughHeapScratch) {
  constexpr int kCount = 40000;
  Numbers list;
  uint32_t seed = 12345;
  std::vector<double> reference;
  for (int i = 0; i < kCount; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // 24 bits over 64 is exact in a double, and distinct values lie at least 1/64 apart, far
    // beyond 1e-10. The tolerance then ties only equal values, so a plain stable_sort is a valid
    // reference.
    const double v = static_cast<double>(seed >> 8) / 64.0;
    list.Add(v);
    reference.push_back(v);
  }
  // Taken after the last Add, since growing the list may move its storage.
  Numbers::Element* block = list.GetData();
  std::vector<double> sorted = Sorted(list);
  std::stable_sort(reference.begin(), reference.end());
  EXPECT_EQ(sorted, reference);
  EXPECT_EQ(list.GetData(), block);  // the list keeps its own storage
}

}  // namespace
