#pragma once
// MIdentifierIndex: from an identifier's text to its position in a registry. An
// open-addressed table (linear probing, at most two thirds full) of eight-byte slots, each
// an identifier's hash and its position; the text stays in the registry, which a lookup
// reads through the caller's accessor to compare on equal hashes. An identifier registered
// twice keeps its first position. A product's registry of about 11,000 entries takes
// 128 KB here; a map with a sorted bucket of inline entries for every four of them took
// about 0.46 MiB, most of it the buckets' room and the allocator's headers of the
// overflowing ones.
//
// Threads: no lock; the registry's owner guards it as it guards the registry.
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

class MIdentifierIndex {
 public:
  int GetCount() const { return m_Count; }

  // Forgets every entry and gives the table back.
  void Clear() {
    std::vector<Slot>().swap(m_Slots);
    m_Mask = 0;
    m_Count = 0;
  }

  // Indexes positions 0 .. count - 1 anew: textOf(i) is position i's text (null counts as
  // empty text), hashOf(text) the hash a lookup of that text is given. Throws
  // std::bad_alloc (the index is then empty).
  template <class TextOf, class HashOf>
  void Build(int count, TextOf&& textOf, HashOf&& hashOf) {
    BuildBy(
        count, [&](int i) { return hashOf(Text(textOf(i))); },
        [&](int known, int i) { return std::strcmp(Text(textOf(known)), Text(textOf(i))) == 0; });
  }
  // As Build, for texts the registry keeps in pieces: hashOf(i) is position i's hash,
  // same(known, i) whether positions known and i have equal texts.
  template <class HashOf, class Same>
  void BuildBy(int count, HashOf&& hashOf, Same&& same) {
    Clear();
    if (count <= 0) return;
    const size_t wanted = static_cast<size_t>(count) + static_cast<size_t>(count) / 2 + 1;
    m_Slots.assign(std::bit_ceil(wanted < 8 ? size_t(8) : wanted), Slot{0, kEmpty});
    m_Mask = m_Slots.size() - 1;
    for (int i = 0; i < count; ++i) {
      const uint32_t hash = static_cast<uint32_t>(hashOf(i));
      size_t s = hash & m_Mask;
      bool known = false;
      for (; m_Slots[s].m_Position != kEmpty; s = (s + 1) & m_Mask) {
        if (m_Slots[s].m_Hash == hash && same(m_Slots[s].m_Position, i)) {
          known = true;
          break;
        }
      }
      if (known) continue;
      m_Slots[s] = Slot{hash, i};
      ++m_Count;
    }
  }

  // The position of text (hash: what Build's hashOf gives for it), or null. Borrowed: valid
  // until the next Build or Clear.
  template <class TextOf>
  int32_t* Find(const char* text, int32_t hash, TextOf&& textOf) {
    text = Text(text);
    return FindBy(hash, [&](int position) { return std::strcmp(Text(textOf(position)), text) == 0; });
  }
  // As Find: is(position) whether that position's text is the one looked for.
  template <class Is>
  int32_t* FindBy(int32_t hash, Is&& is) {
    if (m_Count == 0) return nullptr;
    const uint32_t h = static_cast<uint32_t>(hash);
    for (size_t s = h & m_Mask; m_Slots[s].m_Position != kEmpty; s = (s + 1) & m_Mask) {
      Slot& slot = m_Slots[s];
      if (slot.m_Hash == h && is(slot.m_Position)) return &slot.m_Position;
    }
    return nullptr;
  }

 private:
  static constexpr int32_t kEmpty = -1;
  struct Slot {
    uint32_t m_Hash;
    int32_t m_Position;
  };
  static const char* Text(const char* text) { return text ? text : ""; }

  std::vector<Slot> m_Slots;
  size_t m_Mask = 0;
  int m_Count = 0;
};
