#pragma once
// MHashMapBaseT<entry>: a table of buckets, each a small list sorted by key with four
// entries inline, so a lookup is one hash, one mask and a short binary search.
//   MHashMapStringT<V, kind>     string keys (case and diacritics ignored in comparison;
//                                the hash folds only A-Z), values per list kind
//   MHashMapStringToString       string to string
//   MHashMapConstStringT<V, kind>  keys that refer to 8-bit text with a hash made by the
//                                caller; the text is compared byte by byte
//   MHashMapBaseT over uint16_t  UTF-16 code units, hashed by their value
// String maps get 32 buckets on the first Add (or Delete) and keep them. Add does not look
// for an equal key: adding one twice keeps both.
//
// Threads: no lock; owners guard shared maps. Get does not change the map.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kernel/MAlgorithms.h"
#include "kernel/MArray.h"
#include "kernel/MList.h"
#include "kernel/MString.h"

// A key over text it does not own, with the hash its creator computed.
struct MConstString {
  const char* m_Text = nullptr;
  int32_t m_Hash = 0;
};
inline int MCompareItems(const MConstString& lhs, const MConstString& rhs) {
  return std::strcmp(lhs.m_Text ? lhs.m_Text : "", rhs.m_Text ? rhs.m_Text : "");
}

namespace MPrivate {
// What each wrapper kind stores, takes and hands out.
template <class Item>
struct MHashMapItemTraits;
template <class T>
struct MHashMapItemTraits<MStaticListItem<T>> {
  using Argument = const T&;
  using Result = T*;
  static void Store(MStaticListItem<T>& item, const T& value) { item.m_Item = value; }
  static T* Get(MStaticListItem<T>& item) { return &item.m_Item; }
};
template <class T>
struct MHashMapItemTraits<MStaticListItemC<T>> {
  using Argument = const T&;
  using Result = T*;
  static void Store(MStaticListItemC<T>& item, const T& value) { item.m_Item = value; }
  static T* Get(MStaticListItemC<T>& item) { return &item.m_Item; }
};
template <class T>
struct MHashMapItemTraits<MListItem<T>> {
  using Argument = T*;
  using Result = T*;
  static void Store(MListItem<T>& item, T* value) { item.m_Item = value; }
  static T* Get(MListItem<T>& item) { return item.m_Item; }
};
template <class T>
struct MHashMapItemTraits<MPointerListItem<T>> {
  using Argument = T*;
  using Result = T*;
  static void Store(MPointerListItem<T>& item, T* value) { item.m_Item = value; }
  static T* Get(MPointerListItem<T>& item) { return item.m_Item; }
};

template <int N>
inline uint32_t MHashOfKey(const MStringT<N>& key) {
  return key.GetHash();
}
inline uint32_t MHashOfKey(const MConstString& key) { return static_cast<uint32_t>(key.m_Hash); }
// Character keys (the text codecs' reverse maps) are their own hash.
inline uint32_t MHashOfKey(uint16_t key) { return key; }

template <class Key>
struct MIsStringKey : std::false_type {};
template <int N>
struct MIsStringKey<MStringT<N>> : std::true_type {};
}  // namespace MPrivate

// One entry: the key, then the value, each in its wrapper. Destroys the value first.
template <class KeyItem, class ValueItem, int Reserved = 0>
struct MHashMapItemT {
  KeyItem m_Key;
  ValueItem m_Value;
  // Text keys: the key's hash and whether it decides inequality (MStringHashCharactersPlain),
  // kept so a lookup passes over entries without comparing their texts.
  uint32_t m_KeyHash = 0;
  bool m_KeyPlain = false;

  MHashMapItemT() = default;
  // Entries are built empty and assigned when a bucket copies one in; the value of an owned
  // pointer passes from the source, which lets go of it.
  MHashMapItemT& operator=(const MHashMapItemT& other) {
    m_Key.m_Item = other.m_Key.m_Item;
    m_KeyHash = other.m_KeyHash;
    m_KeyPlain = other.m_KeyPlain;
    if constexpr (std::is_same_v<ValueItem, MListItem<std::remove_pointer_t<decltype(other.m_Value.m_Item)>>>) {
      m_Value.m_Item = other.m_Value.m_Item;
      const_cast<MHashMapItemT&>(other).m_Value.m_Item = nullptr;
    } else {
      m_Value.m_Item = other.m_Value.m_Item;
    }
    return *this;
  }
  MHashMapItemT(const MHashMapItemT& other) { *this = other; }
  ~MHashMapItemT() = default;
};

// Entries order by key; an entry compares with a bare key the same way.
template <class K, class V, int R>
int MCompareItems(const MHashMapItemT<K, V, R>& lhs, const MHashMapItemT<K, V, R>& rhs) {
  return MCompareItems(lhs.m_Key.m_Item, rhs.m_Key.m_Item);
}
template <class K, class V, int R, class Key>
int MCompareItems(const MHashMapItemT<K, V, R>& lhs, const Key& key) {
  return MCompareItems(lhs.m_Key.m_Item, key);
}

template <class Entry>
class MHashMapBaseT {
 public:
  using KeyItem = decltype(Entry::m_Key);
  using ValueItem = decltype(Entry::m_Value);
  using Key = std::remove_cv_t<decltype(KeyItem::m_Item)>;
  using ValueTraits = MPrivate::MHashMapItemTraits<ValueItem>;
  using Bucket = MStaticListC<Entry, 4>;

  MHashMapBaseT() = default;
  MHashMapBaseT(const MHashMapBaseT&) = delete;
  MHashMapBaseT& operator=(const MHashMapBaseT&) = delete;
  // Releases every entry as its kinds say (owned values are deleted).
  ~MHashMapBaseT() {
    m_Mask = 0;
    m_Count = 0;
    m_Buckets.Clear(0, 1);
  }

  // Inserts a copy of key and value (an owned pointer passes to the map), keeping the
  // bucket sorted. Creates the 32 buckets on first use.
  void Add(const Key& key, typename ValueTraits::Argument value) {
    EnsureBuckets();
    Entry entry;
    entry.m_Key.m_Item = key;
    ValueTraits::Store(entry.m_Value, value);
    uint32_t hash;
    if constexpr (MPrivate::MIsStringKey<Key>::value) {
      hash = key.GetHash(entry.m_KeyPlain);
      entry.m_KeyHash = hash;
    } else {
      hash = MPrivate::MHashOfKey(key);
    }
    Bucket& bucket = m_Buckets[static_cast<int>(hash & static_cast<uint32_t>(m_Mask))];
    bucket.InsertSorted(entry, bucket.GetComparatorWithIndex());
    if constexpr (std::is_same_v<ValueItem, MListItem<std::remove_pointer_t<typename ValueTraits::Result>>>)
      entry.m_Value.m_Item = nullptr;  // the bucket's copy owns it now
    ++m_Count;
  }
  // The value of an entry with an equal key (a pointer to the stored value, or the stored
  // pointer), or null. Borrowed: valid until the entry is removed.
  typename ValueTraits::Result Get(const Key& key) const {
    if (m_Buckets.GetCount() == 0) return nullptr;
    if constexpr (MPrivate::MIsStringKey<Key>::value) {
      // A plain key differs from every plain entry of another hash. When at most one entry
      // is left that may equal the key, the search below would find exactly that one (the
      // bucket is sorted), so one comparison decides.
      bool plain;
      const uint32_t hash = key.GetHash(plain);
      Bucket& bucket = const_cast<Bucket&>(m_Buckets[static_cast<int>(hash & static_cast<uint32_t>(m_Mask))]);
      const int count = bucket.GetCount();
      int candidate = -1;
      int candidates = 0;
      // Without branches on the entries: which one matches is different for every key.
      for (int i = 0; i < count; ++i) {
        const Entry& entry = bucket[i];
        const bool maybe = !(plain & entry.m_KeyPlain) | (entry.m_KeyHash == hash);
        candidate = maybe ? i : candidate;
        candidates += maybe;
      }
      if (candidates == 0) return nullptr;
      if (candidates == 1)
        return MCompareItems(bucket[candidate].m_Key.m_Item, key) == 0 ? ValueTraits::Get(bucket[candidate].m_Value)
                                                                       : nullptr;
      int index = MAlgorithms::BinarySearch<1>(0, count - 1, bucket.template GetKeyComparator<Key>(), key, 0);
      return index < 0 ? nullptr : ValueTraits::Get(bucket[index].m_Value);
    }
    Bucket& bucket = const_cast<Bucket&>(m_Buckets[BucketIndex(key)]);
    int index = MAlgorithms::BinarySearch<1>(0, bucket.GetCount() - 1, bucket.template GetKeyComparator<Key>(), key, 0);
    return index < 0 ? nullptr : ValueTraits::Get(bucket[index].m_Value);
  }
  // Removes one entry with an equal key (deleting an owned value unless detach); a missing
  // key changes nothing.
  void Delete(const Key& key, char detach = 0) {
    EnsureBuckets();
    Bucket& bucket = m_Buckets[BucketIndex(key)];
    int index = MAlgorithms::BinarySearch<1>(0, bucket.GetCount() - 1, bucket.template GetKeyComparator<Key>(), key, 0);
    if (index < 0) return;
    if (detach) DetachValue(bucket[index].m_Value);
    bucket.Delete(index, 0, 1);
    --m_Count;
  }
  // Removes every entry (deleting owned values); the buckets stay for the next Add.
  void Clear() {
    for (int b = 0; b < m_Buckets.GetCount(); ++b) {
      Bucket& bucket = m_Buckets[b];
      while (bucket.GetCount() > 0) bucket.Delete(bucket.GetCount() - 1, 0, 1);
    }
    m_Count = 0;
  }
  // Sets the number of buckets to n (n <= 2) or the smallest power of two >= n; for an
  // empty map (entries are not redistributed).
  void Initialize(int n) {
    int buckets = n <= 2 ? (n < 0 ? 0 : n) : MPrivate::FittedCapacity(n, 0);
    int present = m_Buckets.GetCount();
    if (buckets > present) {
      m_Buckets.AllocateUp(buckets);
      m_Buckets.AddMultiple(buckets - present, Bucket());
    } else if (buckets < present) {
      m_Buckets.DeleteAllFrom(buckets, 0);
    }
    m_Mask = buckets - 1;
  }

  int GetCount() const { return m_Count; }
  int GetBucketCount() const { return m_Buckets.GetCount(); }
  int GetMask() const { return m_Mask; }
  const Bucket& GetBucket(int index) const { return m_Buckets[index]; }
  int BucketIndex(const Key& key) const { return static_cast<int>(MPrivate::MHashOfKey(key) & static_cast<uint32_t>(m_Mask)); }

 private:
  void EnsureBuckets() {
    if (m_Buckets.GetCount() == 0) Initialize(32);
  }
  static void DetachValue(ValueItem& value) {
    if constexpr (std::is_same_v<ValueItem, MListItem<std::remove_pointer_t<typename ValueTraits::Result>>>)
      value.m_Item = nullptr;
  }

  MListT<Bucket, 1, 0, 0> m_Buckets;
  int32_t m_Mask = 0;
  int32_t m_Count = 0;
};

namespace MPrivate {
template <class V, int kind>
struct MValueItemOfKind;
template <class V>
struct MValueItemOfKind<V, 0> {
  using Type = MStaticListItem<V>;
};
template <class V>
struct MValueItemOfKind<V, 1> {
  using Type = MStaticListItemC<V>;
};
template <class V>
struct MValueItemOfKind<V, 2> {
  using Type = MListItem<V>;
};
template <class V>
struct MValueItemOfKind<V, 3> {
  using Type = MPointerListItem<V>;
};
}  // namespace MPrivate

template <class V, int kind>
using MHashMapStringT =
    MHashMapBaseT<MHashMapItemT<MStaticListItemC<MStringT<60>>, typename MPrivate::MValueItemOfKind<V, kind>::Type, 0>>;
using MHashMapStringToString = MHashMapBaseT<MHashMapItemT<MStaticListItemC<MStringT<60>>, MStaticListItemC<MStringT<60>>, 0>>;
template <class V, int kind>
using MHashMapConstStringT =
    MHashMapBaseT<MHashMapItemT<MStaticListItem<MConstString>, typename MPrivate::MValueItemOfKind<V, kind>::Type, 0>>;
