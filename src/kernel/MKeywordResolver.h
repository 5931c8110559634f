#pragma once
// MKeywordResolver<N, ChainLimit, Index>: maps a text to the index of one of N keyword
// texts, ignoring letter case, through a chained hash table of N slots that is built on
// the first lookup. Enumerations stored as text keep one resolver each over their static
// array `Names` (see MKeywordTables.h); their ParseString is MParseKeyword.
//
// The hash reads only the first few characters of a text (the hash length, chosen by the
// build so that chains stay short) and folds only A to Z; the comparison that decides a
// match is CompareStrings over the whole of both texts (case and diacritics ignored).
//
// Threads: any thread may look up at any time. The first lookup builds the tables once,
// under a once-only guard, and publishes them before any reader sees them; afterwards
// lookups only read and take no lock. Neither the build nor a lookup allocates.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "kernel/MString.h"

// The keyword hash over the first min(hashLength, length) characters: h starts at 1 and
// takes, per position i, the low 8 bits (signed) of the A-Z-folded code times i + 5.
// A character above U+00FF hashes like the character of its low byte.
template <class Text>
inline uint32_t MKeywordHash(const Text& text, int length, int hashLength) {
  int count = hashLength < length ? hashLength : length;
  if (count < 1) return 1;
  uint32_t h = 1;
  for (int i = 0; i < count; ++i) {
    unsigned code;
    if constexpr (std::is_same_v<Text, const char*>) code = static_cast<unsigned char>(text[i]);
    else code = static_cast<unsigned short>(text[i]);
    if (code >= 65 && code <= 90) code += 32;
    int32_t v = static_cast<int8_t>(static_cast<uint8_t>(code & 0xFF));
    h ^= static_cast<uint32_t>(v) * static_cast<uint32_t>(i + 5);
  }
  return h;
}

template <int N, int ChainLimit = 2, class Index = int>
class MKeywordResolver {
  static_assert(N >= 1, "a resolver needs at least one keyword");

 public:
  // The keyword array is borrowed: N zero-terminated ASCII texts that live for the whole
  // process (the static Names of an enumeration). Nothing is built yet.
  explicit constexpr MKeywordResolver(const char* const* keywords) : m_Keywords(keywords) {}
  MKeywordResolver(const MKeywordResolver&) = delete;
  MKeywordResolver& operator=(const MKeywordResolver&) = delete;

  // [any-thread] The index (0 to N-1) of the keyword equal to text, or -1. Builds the
  // tables on the first call. Allocates nothing; as a rule one or two comparisons.
  Index Get(const MStringT<60>& text) {
    EnsureBuilt();
    int slot = static_cast<int>(MKeywordHash(text, text.GetLength(), m_HashLength) % static_cast<uint32_t>(N));
    // The walk is at most N long; the bound only guards against a damaged table.
    for (int step = 0; step < N && slot != N; ++step) {
      Index k = m_Slots[slot];
      if (MStringT<60>::CompareStrings(text, 0, MStringT<60>(m_Keywords[k]), 0, 2147483647) == 0) return k;
      slot = m_NextSlots[slot];
    }
    return static_cast<Index>(-1);
  }

  // Inspection of the built tables (each call builds them first).
  Index GetSlot(int slot) {
    EnsureBuilt();
    return m_Slots[slot];
  }
  int GetNextSlot(int slot) {
    EnsureBuilt();
    return m_NextSlots[slot];
  }
  int GetHashLength() {
    EnsureBuilt();
    return m_HashLength;
  }
  // The bucket a text hashes to with the built hash length.
  int GetBucket(const MStringT<60>& text) {
    EnsureBuilt();
    return static_cast<int>(MKeywordHash(text, text.GetLength(), m_HashLength) % static_cast<uint32_t>(N));
  }
  // The largest number of keywords that share one bucket.
  int GetLongestChain() {
    EnsureBuilt();
    int counts[N] = {};
    int longest = 0;
    for (int i = 0; i < N; ++i) {
      int c = ++counts[BucketOf(i, m_HashLength)];
      if (c > longest) longest = c;
    }
    return longest;
  }

 private:
  const char* const* m_Keywords;
  Index m_Slots[N] = {};
  int32_t m_NextSlots[N] = {};
  int32_t m_HashLength = 0;
  std::atomic<bool> m_Built{false};
  std::once_flag m_BuildOnce;

  void EnsureBuilt() {
    if (m_Built.load(std::memory_order_acquire)) return;
    std::call_once(m_BuildOnce, [this] {
      Initialize();
      m_Built.store(true, std::memory_order_release);
    });
  }

  int BucketOf(int keyword, int hashLength) const {
    const char* text = m_Keywords[keyword];
    return static_cast<int>(MKeywordHash(text, static_cast<int>(std::strlen(text)), hashLength) %
                            static_cast<uint32_t>(N));
  }

  // Chooses the hash length and fills the slot and next-slot tables.
  void Initialize() {
    int longestKeyword = 0;
    for (int i = 0; i < N; ++i) {
      int length = static_cast<int>(std::strlen(m_Keywords[i]));
      if (length > longestKeyword) longestKeyword = length;
    }
    int hashLength = 1;
    if (longestKeyword >= 1) {
      // A candidate length is scored by empty buckets times the longest chain, plus the
      // length itself; the recorded best keeps only a quarter of its length, so longer
      // hashes must buy a clearly better spread. A spread within the chain limit is taken
      // at once.
      long long bestScore = 2147483647;
      int bestLength = 1;
      bool accepted = false;
      for (int j = 1; j <= longestKeyword && !accepted; ++j) {
        int counts[N] = {};
        for (int i = 0; i < N; ++i) ++counts[BucketOf(i, j)];
        int longest = 0;
        long long filled = 0;
        for (int b = 0; b < N; ++b) {
          if (counts[b] > longest) longest = counts[b];
          filled += counts[b] > 1 ? counts[b] : 1;
        }
        long long cost = (filled - N) * longest;
        if (cost + j < bestScore) {
          if (longest <= ChainLimit) {
            hashLength = j;
            accepted = true;
          } else {
            bestScore = cost + j / 4;
            bestLength = j;
          }
        }
      }
      if (!accepted) hashLength = bestLength;
    }
    m_HashLength = hashLength;

    int buckets[N];
    bool taken[N];
    for (int i = 0; i < N; ++i) {
      buckets[i] = BucketOf(i, hashLength);
      m_NextSlots[i] = N;
      taken[i] = false;
    }
    bool home[N];
    for (int i = 0; i < N; ++i) {
      home[i] = !taken[buckets[i]];
      if (home[i]) {
        m_Slots[buckets[i]] = static_cast<Index>(i);
        taken[buckets[i]] = true;
      }
    }
    // Keywords without their home slot take the free slots in order, each linked directly
    // behind the head of its bucket's chain.
    int next = 0;
    for (int i = 0; i < N; ++i) {
      if (home[i]) continue;
      while (taken[next]) ++next;
      int u = next++;
      m_Slots[u] = static_cast<Index>(i);
      m_NextSlots[u] = m_NextSlots[buckets[i]];
      m_NextSlots[buckets[i]] = u;
    }
  }
};

// The one resolver of a keyword array, a function-local static constructed on first use;
// every parser of the array shares it, so the table is built once whatever the fallback.
template <const auto& Names>
auto& MKeywordResolverOf() {
  constexpr int N = static_cast<int>(std::extent_v<std::remove_reference_t<decltype(Names)>>);
  static MKeywordResolver<N, 2, int> KeywordResolver(Names);
  return KeywordResolver;
}

// The value of a text among the keywords of Names, or fallback for an empty or unknown
// text (an empty text is not looked up). Readers whose file format gives an enumeration
// another fallback than its ParseString call this with their own.
template <const auto& Names>
int MParseKeywordOr(const MStringT<60>& text, int fallback) {
  if (text.IsEmpty()) return fallback;
  const int r = MKeywordResolverOf<Names>().Get(text);
  return r >= 0 ? r : fallback;
}

// The ParseString of an enumeration stored as text over its keyword array: Fallback for an
// empty or unknown text, else the keyword's index.
template <const auto& Names, int Fallback = 0>
int MParseKeyword(const MStringT<60>& text) {
  return MParseKeywordOr<Names>(text, Fallback);
}

// The keyword of a value. A value outside 0 to N-1 (a damaged setting, a value of a newer
// version) gives the first keyword, the one an unknown text reads back as, instead of
// reading outside the array.
template <int N>
constexpr const char* MKeywordText(const char* const (&names)[N], int value) {
  return value >= 0 && value < N ? names[value] : names[0];
}
