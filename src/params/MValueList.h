#pragma once
// List values: values whose number is an index into a fixed table of named entries (a
// filter type, a processing mode). They show and store the entry's name, spread the
// entries evenly over the ratio 0..1 and offer them as available values to menus and
// stepping controls.
//
//   MValueListBaseT<int>    the index: count, default, storage, stepping, ratio mapping
//   MValueList<...>         the name table and the texts
//   MValueStaticStringList  the concrete list over a static table of constant 8-bit names
//   MValueIntPow2           an integer value whose number is an exponent and whose texts
//                           are the powers of two (sizes such as 256, 512, 1024)
//
// Names compare ignoring case (A to Z) and diacritics. A name from a preset or a host that
// matches no entry leaves the value unchanged. The value never copies or frees the names.
//
// Threads: as every value, none of its own.
#include <cmath>

#include "params/MValue.h"

template <class Index>
class MValueListBaseT : public MValue {
 public:
  MValueListBaseT() { m_AvailableValues = true; }

  // The storage text is the entry's name.
  MStringT<60> GetString() const override { return GetText_(); }
  void ParseString(const MStringT<60>& text) override {
    SetText_(text);
    EnsureRange();
  }
  bool SetDefault() override { return WriteAndClamp(m_Default); }
  bool IsDefault() const override { return m_Storage.GetRaw() == m_Default; }

  // 0 for an empty list; otherwise the index held within 0..count - 1. Sets the changed
  // flag whenever it writes (an empty list always writes its 0).
  void EnsureRange() override;
  // One entry per count, whatever the acceleration.
  bool UpDown(int count, int) override { return WriteAndClamp(static_cast<long long>(m_Storage.GetRaw()) + count); }
  // sign(amount) × (|amount| / 4, at least 1) entries; 0 moves nothing.
  bool Increase(int amount) override;

  // i / (count - 1) of the index i held within the list; 0 for lists of fewer than two
  // entries (no 0/0).
  double GetRatio() const override;
  // The entry of the ratio's band: count equal-width bands, edges to the even neighbour.
  bool SetRatio(double ratio) override;
  int GetAvailableValueCount() const override { return m_Count; }
  // The index i held within 0..count - 1 (menus of other owners may pass any number).
  bool SetAvailableValue(int index) override;

  // The index a ratio selects.
  Index IndexOfRatio(double ratio) const;
  Index GetIndex() const { return m_Storage.GetRaw(); }

  Index m_Count = 0;
  Index m_Default = 0;
  MTypeStorage<Index, Index> m_Storage;

 protected:
  // Writes index (changed flag set), clamps; true when it differs from before.
  bool WriteAndClamp(long long index);
};

template <class Name, class Table, class Index>
class MValueList : public MValueListBaseT<Index> {
 public:
  // Set-up: the list keeps the table's address (not the names) and count entries of it.
  void SetTable(Table table, Index count) {
    m_OwnTable = table;
    m_TablePointer = &m_OwnTable;
    this->m_Count = count;
    this->EnsureRange();
  }
  // The name of entry i, empty outside the table.
  MStringT<60> GetName(Index i) const {
    if (!m_TablePointer || !*m_TablePointer || i < 0 || i >= this->m_Count) return MStringT<60>();
    return MStringT<60>((*m_TablePointer)[i]);
  }
  // The first entry whose name equals text (ignoring case and diacritics), or -1.
  Index FindName(const MStringT<60>& text) const;

  MStringT<60> GetText_() const override { return GetName(this->m_Storage.GetRaw()); }
  // The first equal entry becomes the index; false when none matches (nothing changes).
  bool SetText_(const MStringT<60>& text) override;
  MStringT<60> GetRatioText(double ratio) const override { return GetName(this->IndexOfRatio(ratio)); }
  // Index of the first equal entry / (count - 1); 0 when none matches or count < 2.
  double ParseRatioText(const MStringT<60>& text) const override;
  MContent GetAvailableValueContent(int index) const override { return MContent(GetName(index), MContent::kValueOptions); }

  // Where the table's address is held; null until set up.
  const Table* m_TablePointer = nullptr;
  Table m_OwnTable = nullptr;
};

class MValueStaticStringList : public MValueList<const char*, const char* const*, int> {};

// The number is the exponent e; texts show 2^e. Exponents are held to 0..30 wherever a
// power is computed, so no range makes the 32-bit power overflow.
class MValueIntPow2 : public MValueNumber<int, int, 1, 0> {
 public:
  using MValueNumber<int, int, 1, 0>::MValueNumber;

  static constexpr int kMaximumExponent = 30;
  static int Power(long long exponent) {
    return 1 << (exponent < 0 ? 0 : (exponent > kMaximumExponent ? kMaximumExponent : exponent));
  }
  // The exponent of a text: how often the integer it starts with halves while above 1.
  static int ExponentOfText(const MStringT<60>& text);

  MStringT<60> GetText_() const override { return FormatNumber(static_cast<long long>(Power(m_Storage.GetRaw()))); }
  // Reads the integer (no format), takes its exponent.
  bool SetText_(const MStringT<60>& text) override { return WriteAndClamp(m_Storage.GetRaw(), ExponentOfText(text)); }
  // The power at minimum + span × ratio (no curve), rounded to the nearest exponent.
  MStringT<60> GetRatioText(double ratio) const override;
  double ParseRatioText(const MStringT<60>& text) const override { return ValueToRatio(ExponentOfText(text)); }
};

// ---- Members ------------------------------------------------------------------------------

template <class Index>
bool MValueListBaseT<Index>::WriteAndClamp(long long index) {
  const Index before = m_Storage.GetRaw();
  if (index < 0) index = 0;
  if (index > m_Count) index = m_Count;  // held before narrowing; EnsureRange finishes
  m_Storage.Set(static_cast<Index>(index));
  EnsureRange();
  return m_Storage.GetRaw() != before;
}

template <class Index>
void MValueListBaseT<Index>::EnsureRange() {
  const Index index = m_Storage.GetRaw();
  if (m_Count <= 0 || index < 0) m_Storage.Set(0);
  else if (index >= m_Count) m_Storage.Set(m_Count - 1);
}

template <class Index>
bool MValueListBaseT<Index>::Increase(int amount) {
  long long magnitude = amount < 0 ? -static_cast<long long>(amount) : amount;
  long long k = magnitude >= 4 ? magnitude / 4 : 1;
  long long sign = amount > 0 ? 1 : (amount < 0 ? -1 : 0);
  return WriteAndClamp(static_cast<long long>(m_Storage.GetRaw()) + sign * k);
}

template <class Index>
double MValueListBaseT<Index>::GetRatio() const {
  if (m_Count < 2) return 0;
  Index index = m_Storage.GetRaw();
  if (index > m_Count - 1) index = m_Count - 1;
  if (index < 0) index = 0;
  return static_cast<double>(index) / (m_Count - 1);
}

template <class Index>
Index MValueListBaseT<Index>::IndexOfRatio(double ratio) const {
  double index = std::nearbyint(m_Count * ratio - 0.5);  // halves to even
  if (!(index <= m_Count - 1)) index = m_Count - 1;       // NaN goes to the top, as a huge ratio
  if (index < 0) index = 0;
  return static_cast<Index>(index);
}

template <class Index>
bool MValueListBaseT<Index>::SetRatio(double ratio) {
  const Index before = m_Storage.GetRaw();
  m_Storage.SetChanged(true);
  const Index index = IndexOfRatio(ratio);
  if (index != before) m_Storage.Set(index);
  EnsureRange();
  return m_Storage.GetRaw() != before;
}

template <class Index>
bool MValueListBaseT<Index>::SetAvailableValue(int index) {
  const Index before = m_Storage.GetRaw();
  Index clamped = static_cast<Index>(index);
  if (m_Count <= 0 || clamped < 0) clamped = 0;
  else if (clamped >= m_Count) clamped = m_Count - 1;
  m_Storage.Set(clamped);
  return clamped != before;
}

template <class Name, class Table, class Index>
Index MValueList<Name, Table, Index>::FindName(const MStringT<60>& text) const {
  for (Index i = 0; i < this->m_Count; ++i) {
    MStringT<60> name = GetName(i);
    if (name.GetLength() == text.GetLength() && MStringT<60>::CompareStrings(name, 0, text, 0, 2147483647) == 0)
      return i;
  }
  return -1;
}

template <class Name, class Table, class Index>
bool MValueList<Name, Table, Index>::SetText_(const MStringT<60>& text) {
  const Index found = FindName(text);
  if (found < 0) return false;
  const Index before = this->m_Storage.GetRaw();
  this->m_Storage.Set(found);
  return found != before;
}

template <class Name, class Table, class Index>
double MValueList<Name, Table, Index>::ParseRatioText(const MStringT<60>& text) const {
  const Index found = FindName(text);
  if (found < 0 || this->m_Count < 2) return 0;
  return static_cast<double>(found) / (this->m_Count - 1);
}
