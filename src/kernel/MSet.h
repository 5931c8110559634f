#pragma once
// MSet<T>: a set of small integers 0..7 held as the bits of one value (member n is bit
// 1 << n); the open flags of the file streams use it.
#include <initializer_list>

template <class T>
class MSet {
 public:
  constexpr MSet() = default;
  constexpr MSet(std::initializer_list<int> members) {
    for (int m : members) m_Bits = static_cast<T>(m_Bits | (1u << m));
  }
  constexpr bool Has(int member) const { return (m_Bits >> member) & 1u; }
  constexpr MSet& operator<<(int member) {
    m_Bits = static_cast<T>(m_Bits | (1u << member));
    return *this;
  }
  constexpr T GetBits() const { return m_Bits; }

 private:
  T m_Bits = 0;
};
