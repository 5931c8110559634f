#pragma once
// MValueEnumT<E>: the value over an enumeration whose values are stored as keywords (a
// style's colour, a control type, a language in a GUI definition, a setting of a dialog).
// Its number is an index 0 .. N - 1 (its own or a bound int), its texts are the keywords,
// its available values are the N indices, shown as a plain list, and value k has the ratio
// k / (N - 1).
//
// E provides:
//   Names          the keywords, index = value (a static array)
//   Count or KeywordCount   N, the number of values
//   Fallback       optional (0 without): the value of an empty or unknown text, and the
//                  default of a value nobody gave one
//   ParseString    optional: text -> value with that fallback; without it the keywords are
//                  looked up ignoring letter case
// Names may hold fewer than N keywords, or more (entries past N are never read): an index
// without a keyword has the empty text, so no operation reads outside the table.
//
// A text never fails: an empty one or one that matches no keyword gives the fallback (not
// the value it had). Texts are never copied: the display texts and menu contents refer to
// the keyword table.
//
// Threads: as every value, none of its own.
#include <cmath>
#include <type_traits>

#include "io/MXmlItem.h"
#include "kernel/MKeywordResolver.h"
#include "params/MValueList.h"

template <class E>
class MValueEnumT : public MValueListBaseT<int> {
 public:
  static constexpr int kCount = [] {
    if constexpr (requires { E::Count; }) return static_cast<int>(E::Count);
    else return static_cast<int>(E::KeywordCount);
  }();
  static constexpr int kFallback = [] {
    if constexpr (requires { E::Fallback; }) return static_cast<int>(E::Fallback);
    else return 0;
  }();
  // The indices that have a keyword.
  static constexpr int kKeywordCount = [] {
    constexpr int entries = static_cast<int>(std::extent_v<std::remove_reference_t<decltype(E::Names)>>);
    return entries < kCount ? entries : kCount;
  }();
  // The ratio of value 1: the double nearest 1 / (N - 1).
  static constexpr double kRatioStep = kCount > 1 ? 1.0 / (kCount - 1) : 0.0;
  static_assert(kCount >= 1 && kFallback >= 0 && kFallback < kCount, "the fallback must be a value");

  // Number 0, default the fallback, changed flag set.
  MValueEnumT() {
    m_Count = kCount;
    m_Default = kFallback;
  }
  // Edits *outside in place (borrowed: it must outlive the value), held to 0 .. N - 1 at
  // once.
  explicit MValueEnumT(int* outside) : MValueEnumT() {
    m_Storage = MTypeStorage<int, int>(outside);
    EnsureRange();
  }

  // The value of a text: its keyword's index ignoring letter case, else the fallback.
  static int Parse(const MStringT<60>& text) {
    if constexpr (requires { E::ParseString(text); }) return E::ParseString(text);
    else return MParseKeywordOr<E::Names>(text, kFallback);
  }
  // The keyword of index, referred to (not copied); empty for an index without one.
  static MStringT<60> Keyword(long long index) {
    if (index < 0 || index >= kKeywordCount) return MStringT<60>();
    return MStringT<60>(E::Names[index]);
  }

  // "id"; then "default" (its keyword, also taken as the number) and "value" (its keyword,
  // also the default when there is no "default"); then the range. No other attribute.
  void LoadDefinition(MXmlItem& item) override;

  MStringT<60> GetText_() const override { return Keyword(m_Storage.GetRaw()); }
  // Parses the text (the fallback for an empty or unknown one); changed flag set; true
  // when the number changed.
  bool SetText_(const MStringT<60>& text) override;

  // The number held within 0 .. N - 1, times 1 / (N - 1).
  double GetRatio() const override;
  // The index rint(ratio × N - 0.5) (halves to even), held within 0 .. N - 1 before it is
  // narrowed; NaN gives 0. Changed flag set; true when the number changed.
  bool SetRatio(double ratio) override;
  MStringT<60> GetRatioText(double ratio) const override { return Keyword(IndexOfRatio(ratio)); }
  // The ratio of the parsed text (the fallback's for an empty or unknown one).
  double ParseRatioText(const MStringT<60>& text) const override { return Parse(text) * kRatioStep; }
  // The keyword as plain value text, no image of any kind.
  MContent GetAvailableValueContent(int index) const override { return MContent(Keyword(index), MContent::kValueOptions); }

  static int IndexOfRatio(double ratio);
};

// ---- Members ------------------------------------------------------------------------------

template <class E>
void MValueEnumT<E>::LoadDefinition(MXmlItem& item) {
  MValue::LoadDefinition(item);
  const bool hasDefault = item.HasAttribute("default");
  if (hasDefault) {
    m_Default = Parse(item.GetAttribute().GetString());
    m_Storage.Set(m_Default);
  }
  if (item.HasAttribute("value")) {
    const int value = Parse(item.GetAttribute().GetString());
    m_Storage.Set(value);
    if (!hasDefault) m_Default = value;
  }
  EnsureRange();
}

template <class E>
bool MValueEnumT<E>::SetText_(const MStringT<60>& text) {
  const int before = m_Storage.GetRaw();
  m_Storage.Set(Parse(text));
  EnsureRange();  // a ParseString of E's own is trusted no further than the table
  return m_Storage.GetRaw() != before;
}

template <class E>
double MValueEnumT<E>::GetRatio() const {
  int index = m_Storage.GetRaw();
  if (index > kCount - 1) index = kCount - 1;
  if (index < 0) index = 0;
  return index * kRatioStep;
}

template <class E>
int MValueEnumT<E>::IndexOfRatio(double ratio) {
  const double index = std::nearbyint(ratio * kCount - 0.5);
  if (!(index >= 0)) return 0;  // NaN too
  if (index > kCount - 1) return kCount - 1;
  return static_cast<int>(index);
}

template <class E>
bool MValueEnumT<E>::SetRatio(double ratio) {
  const int before = m_Storage.GetRaw();
  m_Storage.SetChanged(true);
  const int index = IndexOfRatio(ratio);
  if (index != before) m_Storage.Set(index);
  EnsureRange();
  return m_Storage.GetRaw() != before;
}
