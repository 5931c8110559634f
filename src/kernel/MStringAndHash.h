#pragma once
// MStringAndHashT<N>: a short name with a case-folding 32-bit hash of it, so names are told
// apart by one integer comparison before their texts are compared. The key type of XML
// attributes and of the names that Store functions write and read.
//
// The hash folds only A-Z while the text comparison also ignores diacritics, so names that
// differ only in diacritics ("é" and "e") have different hashes and are different keys.
#include <cstdint>

#include "kernel/MString.h"

template <int N>
class MStringAndHashT {
 public:
  MStringAndHashT() = default;
  // Refers to the literal as constant text; its hash is computed when the program is built
  // wherever the compiler can.
  template <int K>
  constexpr MStringAndHashT(const char (&literal)[K])
      : m_Hash(MStringHashCharacters(literal, LiteralLength(literal, K))), m_String(literal) {}
  MStringAndHashT(const MStringT<60>& text) { SetString(text); }

  // Copies the name in (copy-on-write) and recomputes the hash.
  template <int S>
  void SetString(const MStringT<S>& text) {
    m_String = MStringT<N>(text);
    m_Hash = m_String.GetHash();
  }

  // 0 when equal. Different hashes order by hash (a wrapping 32-bit difference); equal
  // hashes by the whole-text comparison that ignores case and diacritics.
  int Compare(const MStringAndHashT& other) const {
    if (m_Hash != other.m_Hash) return static_cast<int>(m_Hash - other.m_Hash);
    return MStringT<N>::CompareStrings(m_String, 0, other.m_String, 0, 2147483647);
  }
  bool operator==(const MStringAndHashT& other) const { return Compare(other) == 0; }

  const MStringT<N>& GetString() const { return m_String; }
  uint32_t GetHash() const { return m_Hash; }

 private:
  static constexpr int LiteralLength(const char* literal, int capacity) {
    int length = 0;
    while (length < capacity - 1 && literal[length]) ++length;
    return length;
  }

  uint32_t m_Hash = 0;
  MStringT<N> m_String;
};
