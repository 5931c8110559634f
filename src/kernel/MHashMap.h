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
#include <bit>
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

// The lookup index of text-keyed maps works on "plain" texts, every unit in 1..191: two
// such texts compare equal exactly when they have one length and the same units once A-Z
// are folded. Four units at a time travel as the 16-bit lanes of one 64-bit word, whether
// the text stores bytes or UTF-16 units, so a literal and the same name in units meet.
static_assert(std::endian::native == std::endian::little, "lanes follow the units in memory order");
constexpr uint64_t kLanes16 = 0x0001000100010001ull;
constexpr uint64_t kLaneHigh16 = 0x8000800080008000ull;
template <class C>
inline uint64_t MLoadLanes4(const C* text) {
  if constexpr (sizeof(C) == 1) {
    uint32_t bytes;
    std::memcpy(&bytes, text, 4);
    uint64_t w = bytes;
    w = (w | (w << 16)) & 0x0000FFFF0000FFFFull;
    return (w | (w << 8)) & 0x00FF00FF00FF00FFull;
  } else {
    uint64_t w;
    std::memcpy(&w, text, 8);
    return w;
  }
}
// The last rest (1 to 3) units of a text of length units, the lanes above them zero.
template <class C>
inline uint64_t MLoadLanesTail(const C* text, int length, int rest) {
  // Four units or more: the last four, shifted past those already taken.
  if (length >= 4) return MLoadLanes4(text + length - 4) >> (16 * (4 - rest));
  uint64_t w = 0;
  for (int j = 0; j < rest; ++j) {
    uint64_t unit;
    if constexpr (sizeof(C) == 1) unit = static_cast<unsigned char>(text[length - rest + j]);
    else unit = static_cast<unsigned short>(text[length - rest + j]);
    w |= unit << (16 * j);
  }
  return w;
}
// Lanes whose high bit is set are 0 or above 191 (a lane's unit less 1 is 191 or more; a
// borrow out of a zero lane only touches lanes above one that is already marked).
inline uint64_t MLanesOutsidePlain(uint64_t w) {
  const uint64_t less1 = w - kLanes16;
  return ((less1 & ~kLaneHigh16) + (0x8000 - 191) * kLanes16) | less1;
}
// A-Z lanes to a-z; lanes of plain texts only (below 256).
inline uint64_t MFoldLanes(uint64_t w) {
  const uint64_t atLeastA = w + (0x8000 - 'A') * kLanes16;
  const uint64_t aboveZ = w + (0x8000 - 'Z' - 1) * kLanes16;
  return w + ((atLeastA & ~aboveZ & kLaneHigh16) >> 10);
}
// A hash for the lookup index (its value is nowhere stored outside the map), and in plain
// whether every unit lies in 1..191. It takes each unit with its 32 bit set, so texts that
// differ only in the case of A-Z hash alike (a few others do too, which costs a comparison).
template <class C>
[[gnu::always_inline]] inline uint32_t MFoldedTextHash(const C* text, int length, bool& plain) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  constexpr uint64_t kCaseBits = 0x20 * kLanes16;
  uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(length)) * kMultiplier;
  uint64_t outside = 0;
  int i = 0;
  for (; i + 4 <= length; i += 4) {
    const uint64_t w = MLoadLanes4(text + i);
    outside |= MLanesOutsidePlain(w);
    h = (h ^ (w | kCaseBits)) * kMultiplier;
  }
  if (const int rest = length - i; rest > 0) {
    const uint64_t w = MLoadLanesTail(text, length, rest);
    outside |= MLanesOutsidePlain(w) & ((1ull << (16 * rest)) - 1);
    h = (h ^ (w | kCaseBits)) * kMultiplier;
  }
  plain = (outside & kLaneHigh16) == 0;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<uint32_t>(h >> 32);
}
template <int N>
[[gnu::always_inline]] inline uint32_t MFoldedTextHash(const MStringT<N>& text, bool& plain) {
  const char* bytes = text.GetConstantText();
  return bytes ? MFoldedTextHash(bytes, text.GetLength(), plain) : MFoldedTextHash(text.GetUnits(), text.GetLength(), plain);
}
// Two plain texts of one length: equal once A-Z are folded.
template <class A, class B>
inline bool MPlainUnitsEqual(const A* a, const B* b, int length) {
  int i = 0;
  for (; i + 4 <= length; i += 4) {
    const uint64_t x = MLoadLanes4(a + i), y = MLoadLanes4(b + i);
    if (x != y && MFoldLanes(x) != MFoldLanes(y)) return false;
  }
  const int rest = length - i;
  if (rest == 0) return true;
  const uint64_t x = MLoadLanesTail(a, length, rest), y = MLoadLanesTail(b, length, rest);
  return x == y || MFoldLanes(x) == MFoldLanes(y);
}
// Two plain texts compare equal (as MCompareItems would say).
template <int N, int M>
inline bool MPlainTextsEqual(const MStringT<N>& a, const MStringT<M>& b) {
  const int length = a.GetLength();
  if (length != b.GetLength()) return false;
  const char* bytesA = a.GetConstantText();
  const char* bytesB = b.GetConstantText();
  if (bytesA) return bytesB ? MPlainUnitsEqual(bytesA, bytesB, length) : MPlainUnitsEqual(bytesA, b.GetUnits(), length);
  return bytesB ? MPlainUnitsEqual(a.GetUnits(), bytesB, length) : MPlainUnitsEqual(a.GetUnits(), b.GetUnits(), length);
}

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
  // Plain text keys: their hash in the map's lookup index.
  uint32_t m_KeyFolded = 0;

  MHashMapItemT() = default;
  // Entries are built empty and assigned when a bucket copies one in; the value of an owned
  // pointer passes from the source, which lets go of it.
  MHashMapItemT& operator=(const MHashMapItemT& other) {
    m_Key.m_Item = other.m_Key.m_Item;
    m_KeyHash = other.m_KeyHash;
    m_KeyPlain = other.m_KeyPlain;
    m_KeyFolded = other.m_KeyFolded;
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
      if (entry.m_KeyPlain) {
        bool plain;
        entry.m_KeyFolded = MPrivate::MFoldedTextHash(key, plain);
      }
    } else {
      hash = MPrivate::MHashOfKey(key);
    }
    const int b = static_cast<int>(hash & static_cast<uint32_t>(m_Mask));
    Bucket& bucket = m_Buckets[b];
    const Entry* before = bucket.GetData();
    const int position = bucket.InsertSorted(entry, bucket.GetComparatorWithIndex());
    if constexpr (std::is_same_v<ValueItem, MListItem<std::remove_pointer_t<typename ValueTraits::Result>>>)
      entry.m_Value.m_Item = nullptr;  // the bucket's copy owns it now
    ++m_Count;
    if constexpr (MPrivate::MIsStringKey<Key>::value) IndexInserted(b, position, before);
  }
  // The value of an entry with an equal key (a pointer to the stored value, or the stored
  // pointer), or null. Borrowed: valid until the entry is removed.
  typename ValueTraits::Result Get(const Key& key) const {
    if (m_Buckets.GetCount() == 0) return nullptr;
    if constexpr (MPrivate::MIsStringKey<Key>::value) {
      // While every entry is plain, the index leads a plain key to the one entry of its
      // folded text without the hash of the buckets.
      if (m_Outside == 0 && m_SlotMask != 0) {
        bool plain;
        const uint32_t folded = MPrivate::MFoldedTextHash(key, plain);
        if (plain) {
          const Entry* entry = nullptr;
          if (IndexFind(key, folded, entry)) return entry ? ValueTraits::Get(const_cast<Entry*>(entry)->m_Value) : nullptr;
        }
      }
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
    const int b = BucketIndex(key);
    Bucket& bucket = m_Buckets[b];
    int index = MAlgorithms::BinarySearch<1>(0, bucket.GetCount() - 1, bucket.template GetKeyComparator<Key>(), key, 0);
    if (index < 0) return;
    if constexpr (MPrivate::MIsStringKey<Key>::value) IndexRemoving(b, index);
    const Entry* before = bucket.GetData();
    if (detach) DetachValue(bucket[index].m_Value);
    bucket.Delete(index, 0, 1);
    --m_Count;
    if constexpr (MPrivate::MIsStringKey<Key>::value) IndexRemoved(b, index, before);
  }
  // Removes every entry (deleting owned values); the buckets stay for the next Add.
  void Clear() {
    for (int b = 0; b < m_Buckets.GetCount(); ++b) {
      Bucket& bucket = m_Buckets[b];
      while (bucket.GetCount() > 0) bucket.Delete(bucket.GetCount() - 1, 0, 1);
    }
    m_Count = 0;
    if constexpr (MPrivate::MIsStringKey<Key>::value) IndexRebuild();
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
    if constexpr (MPrivate::MIsStringKey<Key>::value) IndexRebuild();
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

  // ---- Lookup index of text keys ----------------------------------------------------
  // An open-addressed table (linear probing, at most half full) over the plain entries:
  // each slot holds the entry's folded-text hash, its bucket and its address, kept exact
  // as entries move. Slots of one folded hash are marked shared; lookups meeting one go
  // the bucket way, so equal keys added twice resolve as before.
  struct Slot {
    uint32_t m_Folded;
    uint32_t m_Tag;  // bucket + 1 (0: empty slot), kShared added
    const Entry* m_Entry;
  };
  static constexpr uint32_t kShared = 0x80000000u;

  static uint32_t SlotTag(int bucket) { return static_cast<uint32_t>(bucket) + 1u; }
  // Whether the index decides for a plain key: entry is the entry found or null for none.
  // False sends the lookup the bucket way.
  [[gnu::always_inline]] bool IndexFind(const Key& key, uint32_t folded, const Entry*& entry) const {
    const Slot* slots = m_Slots.GetData();
    for (uint32_t s = folded & m_SlotMask;; s = (s + 1) & m_SlotMask) {
      const Slot& slot = slots[s];
      if (slot.m_Tag == 0) {
        entry = nullptr;
        return true;
      }
      if (slot.m_Folded != folded) continue;
      if (slot.m_Tag & kShared) return false;
      const Entry& candidate = *slot.m_Entry;
      if (!MPrivate::MPlainTextsEqual(candidate.m_Key.m_Item, key)) continue;
      // An equal key's hash picks the same bucket unless the buckets changed under the
      // entries (Initialize of a filled map): then the bucket way answers.
      if ((candidate.m_KeyHash & static_cast<uint32_t>(m_Mask)) + 1u != (slot.m_Tag & ~kShared)) return false;
      entry = &candidate;
      return true;
    }
  }
  // Points the slot of the entry of folded hash that stood at from to its new place.
  void IndexMove(uint32_t folded, const Entry* from, const Entry* to) {
    Slot* slots = m_Slots.GetData();
    for (uint32_t s = folded & m_SlotMask; slots[s].m_Tag != 0; s = (s + 1) & m_SlotMask) {
      if (slots[s].m_Entry == from && slots[s].m_Folded == folded) {
        slots[s].m_Entry = to;
        return;
      }
    }
  }
  void IndexPut(uint32_t folded, int bucket, const Entry* entry) {
    Slot* slots = m_Slots.GetData();
    uint32_t shared = 0;
    uint32_t s = folded & m_SlotMask;
    for (; slots[s].m_Tag != 0; s = (s + 1) & m_SlotMask) {
      if (slots[s].m_Folded == folded) {
        slots[s].m_Tag |= kShared;
        shared = kShared;
      }
    }
    slots[s] = Slot{folded, SlotTag(bucket) | shared, entry};
  }
  // Empties the slot of entry, moving later slots of its run back so every probe still
  // reaches them.
  void IndexErase(uint32_t folded, const Entry* entry) {
    Slot* slots = m_Slots.GetData();
    uint32_t s = folded & m_SlotMask;
    for (;; s = (s + 1) & m_SlotMask) {
      if (slots[s].m_Tag == 0) return;
      if (slots[s].m_Entry == entry) break;
    }
    for (uint32_t j = s;;) {
      j = (j + 1) & m_SlotMask;
      if (slots[j].m_Tag == 0) break;
      const uint32_t home = slots[j].m_Folded & m_SlotMask;
      const bool stays = s <= j ? (s < home && home <= j) : (s < home || home <= j);
      if (stays) continue;
      slots[s] = slots[j];
      s = j;
    }
    slots[s].m_Tag = 0;
  }
  // Refills the index from the buckets, at least twice as many slots as plain entries.
  void IndexRebuild() {
    int plainEntries = 0;
    m_Outside = 0;
    for (int b = 0; b < m_Buckets.GetCount(); ++b) {
      const Bucket& bucket = m_Buckets[b];
      for (int i = 0; i < bucket.GetCount(); ++i) {
        if (bucket[i].m_KeyPlain) ++plainEntries;
        else ++m_Outside;
      }
    }
    m_Indexed = plainEntries;
    if (plainEntries == 0) {
      m_Slots.Clear(0, 1);
      m_SlotMask = 0;
      return;
    }
    int capacity = 16;
    while (capacity < 2 * plainEntries) capacity *= 2;
    m_Slots.Clear(0, capacity != m_Slots.GetCount());
    m_Slots.AddMultiple(capacity, Slot{0, 0, nullptr});
    m_SlotMask = static_cast<uint32_t>(capacity - 1);
    for (int b = 0; b < m_Buckets.GetCount(); ++b) {
      const Bucket& bucket = m_Buckets[b];
      for (int i = 0; i < bucket.GetCount(); ++i)
        if (bucket[i].m_KeyPlain) IndexPut(bucket[i].m_KeyFolded, b, &bucket[i]);
    }
  }
  // After an entry went in at position of bucket b, whose elements stood at before: the
  // later entries moved up one, and all of them when the bucket's storage moved.
  void IndexInserted(int b, int position, const Entry* before) {
    const Bucket& bucket = m_Buckets[b];
    const Entry& added = bucket[position];
    if (!added.m_KeyPlain) {
      ++m_Outside;
      if (m_SlotMask == 0) return;
    } else if (m_SlotMask == 0 || 2 * (m_Indexed + 1) > static_cast<int>(m_SlotMask) + 1) {
      IndexRebuild();  // takes in the new entry where it stands
      return;
    }
    const Entry* now = bucket.GetData();
    for (int i = bucket.GetCount() - 1; i >= 0; --i) {
      if (i == position || !bucket[i].m_KeyPlain) continue;
      const Entry* from = before + (i < position ? i : i - 1);
      if (from != now + i) IndexMove(bucket[i].m_KeyFolded, from, now + i);
    }
    if (added.m_KeyPlain) {
      IndexPut(added.m_KeyFolded, b, &added);
      ++m_Indexed;
    }
  }
  // Before the entry at position of bucket b goes.
  void IndexRemoving(int b, int position) {
    const Entry& entry = m_Buckets[b][position];
    if (!entry.m_KeyPlain) {
      --m_Outside;
      return;
    }
    IndexErase(entry.m_KeyFolded, &entry);
    --m_Indexed;
  }
  // After the entry at position of bucket b went, its elements having stood at before.
  void IndexRemoved(int b, int position, const Entry* before) {
    if (m_SlotMask == 0) return;
    const Bucket& bucket = m_Buckets[b];
    const Entry* now = bucket.GetData();
    for (int i = 0; i < bucket.GetCount(); ++i) {
      if (!bucket[i].m_KeyPlain) continue;
      const Entry* from = before + (i < position ? i : i + 1);
      if (from != now + i) IndexMove(bucket[i].m_KeyFolded, from, now + i);
    }
  }

  MListT<Bucket, 1, 0, 0> m_Buckets;
  int32_t m_Mask = 0;
  int32_t m_Count = 0;
  MStaticList<Slot, 0> m_Slots;
  uint32_t m_SlotMask = 0;  // slots - 1; 0 while there is no index
  int32_t m_Indexed = 0;    // plain entries, each in one slot
  int32_t m_Outside = 0;    // entries of other texts, found the bucket way only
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
