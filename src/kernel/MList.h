#pragma once
// MListT<T, kind, flag, K>: the growable array of the framework. Three header fields (data,
// capacity, count) and room for K elements inside the object, so short lists never touch
// the heap. What an element is decides who owns what:
//   kind 0  plain values, copied as bytes, never constructed or destroyed   MStaticList<T, K>
//   kind 1  objects held in place; removal runs their destructor            MStaticListC<T, K>
//   kind 2  pointers to heap objects the list owns; removal deletes them    MList<T, K>
//   kind 3  pointers the list does not own                                  MPointerList<T, K>
// flag is 1 for kind 0 and 0 otherwise.
//
// Storage: capacity 0 has no storage; 1 to K lives in the inline area; above K is a block
// from malloc of exactly capacity slots. Capacities beyond K are powers of two. Elements
// of every kind move as raw bytes (growth, insertion, deletion, sorting); an element that
// is itself a list with inline room is re-pointed at its own inline area after each move,
// which is why such a list may only be moved by an enclosing list.
//
// Threads: no lock, nothing atomic; the owner of a shared list guards it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "kernel/MAlgorithms.h"
#include "kernel/MException.h"
#include "kernel/MString.h"

namespace MItemType {
enum Enum : int {
  kValues = 0,         // plain values
  kObjects = 1,        // objects in place
  kOwnedPointers = 2,  // pointers to objects the list deletes
  kPointers = 3,       // pointers to objects owned elsewhere
};
}  // namespace MItemType

// The element types' own order, used by the comparators of MListT: negative, 0 or positive.
// Texts compare whole, ignoring case and diacritics.
template <int N, int M>
int MCompareItems(const MStringT<N>& lhs, const MStringT<M>& rhs) {
  return MStringT<N>::CompareStrings(lhs, 0, rhs, 0, 2147483647);
}
template <class T>
  requires std::is_arithmetic_v<T> || std::is_pointer_v<T>
int MCompareItems(const T& lhs, const T& rhs) {
  return lhs < rhs ? -1 : (rhs < lhs ? 1 : 0);
}

// A number as a list element: a plain value of the size of T that converts both ways, so
// lists of numbers sort and search by their element type's own order (below).
template <class T>
struct MExtendedType {
  T m_Value;

  MExtendedType() = default;
  MExtendedType(T value) : m_Value(value) {}
  operator T&() { return m_Value; }
  operator const T&() const { return m_Value; }
};
static_assert(sizeof(MExtendedType<double>) == sizeof(double));

// Integers compare exactly.
template <class T>
  requires std::is_integral_v<T>
int MCompareItems(const MExtendedType<T>& lhs, const MExtendedType<T>& rhs) {
  return MCompareItems(lhs.m_Value, rhs.m_Value);
}
// Doubles within 1e-10 of each other count as equal, so a stable sort keeps their order:
// the right one of two goes first only when the left exceeds it by more than 1e-10.
inline int MCompareItems(const MExtendedType<double>& lhs, const MExtendedType<double>& rhs) {
  if (lhs.m_Value - rhs.m_Value > 1e-10) return 1;
  return rhs.m_Value - lhs.m_Value > 1e-10 ? -1 : 0;
}

namespace MPrivate {
template <class E, int K>
struct MListInlineArea {
  alignas(E) unsigned char m_Bytes[K * sizeof(E)];
  E* Get() { return reinterpret_cast<E*>(m_Bytes); }
};
template <class E>
struct MListInlineArea<E, 0> {
  E* Get() { return nullptr; }
};

// Elements that point into themselves (lists with inline room) say so with this member.
template <class E>
concept MRepointsAfterMove = requires(E& element) { element.RepointAfterMove(); };

template <class E>
void RepointAfterMove(E* elements, int count) {
  if constexpr (MRepointsAfterMove<E>) {
    for (int i = 0; i < count; ++i) elements[i].RepointAfterMove();
  }
}

// The capacity for n elements: n itself up to K, else the smallest power of two >= n.
inline int FittedCapacity(int n, int K) {
  if (n <= K) return n < 0 ? 0 : n;
  unsigned capacity = 1;
  while (capacity < static_cast<unsigned>(n)) capacity <<= 1;
  return static_cast<int>(capacity);
}
}  // namespace MPrivate

template <class T, int kind, int flag, int K>
class MListT {
  static_assert(kind >= 0 && kind <= 3, "kind is 0 to 3");
  static_assert(K >= 0, "inline room is not negative");

 public:
  // What one slot holds: the value or object itself (kinds 0, 1) or a pointer (kinds 2, 3).
  using Element = std::conditional_t<(kind >= 2), T*, T>;
  using Argument = std::conditional_t<(kind >= 2), T*, const T&>;

  MListT() = default;
  MListT(const MListT& other)
    requires(kind != 2)
  {
    *this = other;
  }
  MListT& operator=(const MListT& other)
    requires(kind != 2);
  // Kinds 1 and 2: destroys or deletes every element in index order; then frees the storage.
  ~MListT() { Clear(0, 1); }

  // ---- Inspection ----------------------------------------------------------------------
  int GetCount() const { return m_Count; }
  int GetCapacity() const { return m_Capacity; }
  Element* GetData() { return m_Data; }
  const Element* GetData() const { return m_Data; }
  // True while the elements live in the object's own inline area.
  bool IsInline() const { return m_Capacity >= 1 && m_Capacity <= K; }
  Element& operator[](int index) { return m_Data[index]; }
  const Element& operator[](int index) const { return m_Data[index]; }

  // ---- Storage -------------------------------------------------------------------------
  // Sets the capacity to exactly n (the caller keeps n >= count); shrinking to K or less
  // moves the elements back inline and frees the block.
  void AllocateSpecific(int n);
  // Room for n elements; never shrinks.
  void AllocateUp(int n) {
    int fitted = MPrivate::FittedCapacity(n, K);
    if (fitted > m_Capacity) AllocateSpecific(fitted);
  }
  // Fits the capacity to the count, growing or shrinking.
  void AllocateUpOrDown() {
    int fitted = MPrivate::FittedCapacity(m_Count, K);
    if (fitted != m_Capacity) AllocateSpecific(fitted);
  }

  // ---- Adding --------------------------------------------------------------------------
  // Appends a copy (kind 2 takes ownership of the pointer); returns the argument.
  Argument Add(Argument element) {
    Insert(m_Count, element);
    return element;
  }
  // Appends n copies of value.
  void AddMultiple(int n, Argument value);
  // Inserts at index clamped into 0 to count; returns the clamped index. Never fails.
  int Insert(int index, Argument element);
  // Inserts so the list stays sorted by comparator(index, element); before equal elements
  // in lists of up to 7 (see BinarySearchForInsert for longer ones). Returns the index.
  template <class Comparator>
  int InsertSorted(Argument element, const Comparator& comparator) {
    int position;
    if (m_Count <= 7) {
      position = 0;
      while (position < m_Count && comparator(position, element) < 0) ++position;
    } else {
      position = MAlgorithms::BinarySearchForInsert(0, m_Count - 1, comparator, element);
    }
    return Insert(position, element);
  }

  // ---- Removing ------------------------------------------------------------------------
  // Removes the element at index (kind 1 destroys it, kind 2 deletes it, unless detach);
  // the later ones move down. Throws MException "Index out of range." (code 0) for a bad
  // index and changes nothing then. shrink fits the capacity afterwards.
  void Delete(int index, char detach = 0, char shrink = 0);
  // As Delete, but the last element fills the gap (order not kept).
  void DeleteFast(int index, char detach = 0, char shrink = 0);
  // Keeps the first n elements (negative n keeps none; n above the count changes nothing);
  // the rest go in ascending order; then the capacity is fitted.
  void DeleteAllFrom(int n, char detach = 0);
  // Empties the list; freeStorage also releases the storage.
  void Clear(char detach = 0, char freeStorage = 1);
  // Moves every element to the end of target; this list ends empty without storage.
  void MoveTo(MListT& target);
  // Exchanges the elements and storage of two lists without inline room: three fields
  // each way, so it allocates nothing and may run on the audio thread.
  void Swap(MListT& other)
    requires(K == 0)
  {
    std::swap(m_Data, other.m_Data);
    std::swap(m_Capacity, other.m_Capacity);
    std::swap(m_Count, other.m_Count);
  }

  // ---- Storage an owner lends ---------------------------------------------------------
  // For an owner that keeps the room of its lists itself: moves the elements to storage
  // (capacity slots, above K and at least the count, kept by the caller) and frees the
  // list's own block. The list does not know the storage is lent: until ForgetStorage the
  // owner keeps it from growing past capacity and from being cleared with its storage,
  // assigned or destroyed, which would free or reallocate the storage.
  void MoveToStorage(Element* storage, int capacity)
    requires(kind == 0)
  {
    MoveBytes(storage, m_Data, m_Count);
    FreeHeap();
    m_Data = storage;
    m_Capacity = capacity;
  }
  // Lets go of lent storage without freeing it: the list ends empty, without storage.
  void ForgetStorage()
    requires(kind == 0)
  {
    m_Data = nullptr;
    m_Capacity = 0;
    m_Count = 0;
  }

  // ---- Order ---------------------------------------------------------------------------
  // Compares the element at an index with an element of the list's type.
  struct ComparatorMethodWithIndex {
    const MListT* m_List;
    int operator()(int index, const Element& item) const { return CompareElements(m_List->m_Data[index], item); }
  };
  // Compares the element at an index with a key of another type (entries: their key).
  template <class Key>
  struct KeyComparatorMethod {
    const MListT* m_List;
    int operator()(int index, const Key& key) const { return MCompareItems(m_List->m_Data[index], key); }
  };
  // Two elements by the element type's own order.
  struct ComparatorMethod {
    int operator()(const Element& lhs, const Element& rhs) const { return CompareElements(lhs, rhs); }
  };
  // Two elements through the caller's function.
  struct ComparatorUserFunction {
    int (*m_Function)(const Element& lhs, const Element& rhs);
    int operator()(const Element& lhs, const Element& rhs) const { return m_Function(lhs, rhs); }
  };
  ComparatorMethodWithIndex GetComparatorWithIndex() const { return ComparatorMethodWithIndex{this}; }
  template <class Key>
  KeyComparatorMethod<Key> GetKeyComparator() const {
    return KeyComparatorMethod<Key>{this};
  }

  // Stable bottom-up merge sort, ascending by comparator(lhs, rhs). Elements move as bytes.
  // Scratch space comes from the stack up to 16 KiB and fewer than 1600 elements, else
  // from the heap; the list keeps its own storage block.
  template <class Comparator>
  void MergeSort(const Comparator& comparator);

  // For an enclosing list that moved this list as bytes: a list using its inline area
  // points at it again.
  void RepointAfterMove()
    requires(K > 0)
  {
    if (IsInline()) m_Data = m_Inline.Get();
  }

 private:
  Element* m_Data = nullptr;
  int m_Capacity = 0;
  int m_Count = 0;
  [[no_unique_address]] MPrivate::MListInlineArea<Element, K> m_Inline;

  static int CompareElements(const Element& lhs, const Element& rhs) {
    if constexpr (kind >= 2) return MCompareItems(*lhs, *rhs);
    else return MCompareItems(lhs, rhs);
  }
  static void MoveBytes(Element* to, const Element* from, int count) {
    if (count > 0) std::memmove(static_cast<void*>(to), static_cast<const void*>(from), count * sizeof(Element));
  }
  void FreeHeap() {
    if (m_Capacity > K) std::free(static_cast<void*>(m_Data));
  }
  void ReleaseElement(int index, char detach) {
    if (detach) return;
    if constexpr (kind == 1) m_Data[index].~T();
    if constexpr (kind == 2) delete m_Data[index];
  }
  static void ThrowIndexOutOfRange() { throw MException("", "Index out of range.", 0); }
  void PlaceCopy(Element* slot, Argument element) {
    if constexpr (kind == 1) {
      new (static_cast<void*>(slot)) T();
      *slot = element;
    } else {
      *slot = element;
    }
  }
};

template <class T, int K = 0>
using MStaticList = MListT<T, 0, 1, K>;
template <class T, int K = 0>
using MStaticListC = MListT<T, 1, 0, K>;
template <class T, int K = 0>
using MList = MListT<T, 2, 0, K>;
template <class T, int K = 0>
using MPointerList = MListT<T, 3, 0, K>;

// ---- Members ---------------------------------------------------------------------------

template <class T, int kind, int flag, int K>
void MListT<T, kind, flag, K>::AllocateSpecific(int n) {
  if (n < 0) n = 0;
  if (n == 0) {
    FreeHeap();
    m_Data = nullptr;
    m_Capacity = 0;
    return;
  }
  if (n <= K) {
    Element* inlineArea = m_Inline.Get();
    if (m_Capacity > K) {
      int keep = m_Count < n ? m_Count : n;
      MoveBytes(inlineArea, m_Data, keep);
      std::free(static_cast<void*>(m_Data));
      MPrivate::RepointAfterMove(inlineArea, keep);
    }
    m_Data = inlineArea;
    m_Capacity = n;
    return;
  }
  if (m_Capacity >= 1 && m_Capacity <= K) {
    Element* block = static_cast<Element*>(std::malloc(static_cast<size_t>(n) * sizeof(Element)));
    if (!block) throw std::bad_alloc();
    MoveBytes(block, m_Data, m_Count);
    MPrivate::RepointAfterMove(block, m_Count);
    m_Data = block;
    m_Capacity = n;
    return;
  }
  Element* block = static_cast<Element*>(std::realloc(static_cast<void*>(m_Data), static_cast<size_t>(n) * sizeof(Element)));
  if (!block) throw std::bad_alloc();
  if (block != m_Data) MPrivate::RepointAfterMove(block, m_Count);
  m_Data = block;
  m_Capacity = n;
}

template <class T, int kind, int flag, int K>
void MListT<T, kind, flag, K>::AddMultiple(int n, Argument value) {
  if (n <= 0) return;
  std::conditional_t<kind == 1, T, Element> keep(value);  // value may live in this list
  AllocateUp(m_Count + n);
  for (int i = 0; i < n; ++i) PlaceCopy(m_Data + m_Count + i, keep);
  m_Count += n;
}

template <class T, int kind, int flag, int K>
int MListT<T, kind, flag, K>::Insert(int index, Argument element) {
  if (index > m_Count) index = m_Count;
  if (index < 0) index = 0;
  // The element may live in this list's storage, which growing and shifting move.
  const void* address = std::addressof(element);
  if (m_Data && address >= static_cast<const void*>(m_Data) && address < static_cast<const void*>(m_Data + m_Count)) {
    std::conditional_t<kind == 1, T, Element> keep(element);
    return Insert(index, keep);
  }
  AllocateUp(m_Count + 1);
  MoveBytes(m_Data + index + 1, m_Data + index, m_Count - index);
  MPrivate::RepointAfterMove(m_Data + index + 1, m_Count - index);
  PlaceCopy(m_Data + index, element);
  ++m_Count;
  return index;
}

template <class T, int kind, int flag, int K>
void MListT<T, kind, flag, K>::Delete(int index, char detach, char shrink) {
  if (index < 0 || index >= m_Count) ThrowIndexOutOfRange();
  ReleaseElement(index, detach);
  MoveBytes(m_Data + index, m_Data + index + 1, m_Count - index - 1);
  MPrivate::RepointAfterMove(m_Data + index, m_Count - index - 1);
  --m_Count;
  if (shrink) AllocateUpOrDown();
}

template <class T, int kind, int flag, int K>
void MListT<T, kind, flag, K>::DeleteFast(int index, char detach, char shrink) {
  if (index < 0 || index >= m_Count) ThrowIndexOutOfRange();
  ReleaseElement(index, detach);
  if (index != m_Count - 1) {
    MoveBytes(m_Data + index, m_Data + m_Count - 1, 1);
    MPrivate::RepointAfterMove(m_Data + index, 1);
  }
  --m_Count;
  if (shrink) AllocateUpOrDown();
}

template <class T, int kind, int flag, int K>
void MListT<T, kind, flag, K>::DeleteAllFrom(int n, char detach) {
  if (n > m_Count) return;
  if (n < 0) n = 0;
  for (int i = n; i < m_Count; ++i) ReleaseElement(i, detach);
  m_Count = n;
  AllocateUpOrDown();
}

template <class T, int kind, int flag, int K>
void MListT<T, kind, flag, K>::Clear(char detach, char freeStorage) {
  if (m_Data) {
    for (int i = 0; i < m_Count; ++i) {
      ReleaseElement(i, detach);
      if constexpr (kind == 2) m_Data[i] = nullptr;
    }
    if (freeStorage) {
      FreeHeap();
      m_Data = nullptr;
      m_Capacity = 0;
    }
  }
  m_Count = 0;
}

template <class T, int kind, int flag, int K>
void MListT<T, kind, flag, K>::MoveTo(MListT& target) {
  if (&target == this) return;
  if (target.m_Count == 0 && !IsInline()) {
    // Hand the block over; whatever storage the empty target had is released first.
    target.FreeHeap();
    target.m_Data = m_Data;
    target.m_Capacity = m_Capacity;
    target.m_Count = m_Count;
  } else {
    // Copy the bytes: the target already holds elements, or ours live inside this object.
    int total = target.m_Count + m_Count;
    if (total != target.m_Capacity) target.AllocateSpecific(total);
    MoveBytes(target.m_Data + target.m_Count, m_Data, m_Count);
    MPrivate::RepointAfterMove(target.m_Data + target.m_Count, m_Count);
    target.m_Count = total;
    FreeHeap();
  }
  m_Data = nullptr;
  m_Capacity = 0;
  m_Count = 0;
}

template <class T, int kind, int flag, int K>
MListT<T, kind, flag, K>& MListT<T, kind, flag, K>::operator=(const MListT& other)
  requires(kind != 2)
{
  if (&other == this) return *this;
  if constexpr (kind == 1) {
    for (int i = 0; i < m_Count; ++i) m_Data[i].~T();
  }
  m_Count = 0;
  int fitted = MPrivate::FittedCapacity(other.m_Count, K);
  if (fitted != m_Capacity) AllocateSpecific(fitted);
  for (int i = 0; i < other.m_Count; ++i) PlaceCopy(m_Data + i, other.m_Data[i]);
  m_Count = other.m_Count;
  return *this;
}

template <class T, int kind, int flag, int K>
template <class Comparator>
void MListT<T, kind, flag, K>::MergeSort(const Comparator& comparator) {
  const int n = m_Count;
  if (n <= 1) return;
  constexpr int kStackBytes = 16 * 1024;
  alignas(Element) unsigned char stackArea[kStackBytes];
  const size_t bytes = static_cast<size_t>(n) * sizeof(Element);
  const bool onHeap = n >= 1600 || bytes > sizeof(stackArea);
  Element* scratch = onHeap ? static_cast<Element*>(std::malloc(bytes)) : reinterpret_cast<Element*>(stackArea);
  if (!scratch) throw std::bad_alloc();
  Element* own = m_Data;
  Element* from = own;
  Element* to = scratch;
  for (int width = 1; width < n; width *= 2) {
    for (int lo = 0; lo < n; lo += 2 * width) {
      int mid = lo + width < n ? lo + width : n;
      int hi = lo + 2 * width < n ? lo + 2 * width : n;
      int left = lo, right = mid, out = lo;
      while (left < mid && right < hi) {
        if (comparator(from[left], from[right]) > 0) MoveBytes(to + out++, from + right++, 1);
        else MoveBytes(to + out++, from + left++, 1);
      }
      MoveBytes(to + out, from + left, mid - left);
      out += mid - left;
      MoveBytes(to + out, from + right, hi - right);
    }
    Element* swap = from;
    from = to;
    to = swap;
    m_Data = from;
  }
  if (from != own) MoveBytes(own, from, n);
  m_Data = own;
  MPrivate::RepointAfterMove(own, n);
  if (onHeap) std::free(static_cast<void*>(scratch));
}
