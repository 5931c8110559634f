#pragma once
#include <cmath>

// MAlgorithms: binary searches over a sorted range of a list, through a comparator that
// compares the element at an index with an item: comparator(index, item) is negative when
// the element sorts before the item, 0 when equal, positive when after. The range is
// first to last, both included.
struct MAlgorithms {
  // mode 1, exact: the index of an element equal to the key, or -1 (any one of several
  // equal elements). upper is ignored.
  // mode 0, position (first = 0): an element equal to the item, or, between two elements,
  // the upper one when upper is set (the insertion position) and the lower one otherwise;
  // first when the item sorts at or before it, last when at or after it; -1 only for an
  // empty range.
  template <int mode, class Comparator, class Key>
  static int BinarySearch(int first, int last, const Comparator& comparator, const Key& key, char upper) {
    if (last < first) return -1;
    if constexpr (mode == 1) {
      while (last > first) {
        int mid = first + (last - first) / 2;
        int order = comparator(mid, key);
        if (order == 0) return mid;
        if (order < 0) first = mid + 1;
        else last = mid - 1;
        if (last < first) return -1;
      }
      return comparator(first, key) == 0 ? first : -1;
    } else {
      if (first == last) return 0;
      if (comparator(first, key) >= 0) return first;
      if (comparator(last, key) <= 0) return last;
      while (last - first > 1) {
        int mid = first + (last - first) / 2;
        int order = comparator(mid, key);
        if (order == 0) return mid;
        if (order < 0) first = mid;
        else last = mid;
      }
      return upper ? last : first;
    }
  }

  // Where the item goes to keep the order: after the last element when it sorts at or
  // before the item, else the position search with upper set.
  template <class Comparator, class Item>
  static int BinarySearchForInsert(int first, int last, const Comparator& comparator, const Item& item) {
    if (last < first) return first;
    if (comparator(last, item) <= 0) return last + 1;
    return BinarySearch<0>(first, last, comparator, item, 1);
  }

  // An x in low..high where the monotonic function reaches target, by bisection: the
  // function is evaluated at low and at high first (which positions a cached evaluator),
  // then halved towards the target until the value at low lies within tolerance of it or
  // the interval is no wider than minimumWidth; returns low. The function is evaluated
  // through MEvaluateAt(function, x), found by argument-dependent lookup.
  template <class F>
  static double BinarySearchFunction(double target, double low, double high, F& function, double tolerance,
                                     double minimumWidth) {
    double y = MEvaluateAt(function, low);
    MEvaluateAt(function, high);
    while (!(std::fabs(y - target) <= tolerance) && low < high - minimumWidth) {
      const double mid = (low + high) / 2;
      const double w = MEvaluateAt(function, mid);
      if ((target < w) == (target <= y)) {
        low = mid;
        y = w;
      } else {
        high = mid;
      }
    }
    return low;
  }
};
