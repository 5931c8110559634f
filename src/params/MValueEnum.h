#pragma once
// MValueEnumT<E>: the value over an enumeration whose values are stored as keywords. E has
// Names (one keyword per value, value 0 first) and Count, and optionally Fallback (0 when it
// has none). The number is the value (its own or a bound int), the texts are the keywords,
// the available values are the indices and the ratio is index / (Count - 1), as for every
// list value. A text is read as E's keyword readers read it: an empty or unknown text gives
// the fallback, it never leaves the value as it was.
//
// Threads: as every value, none of its own.
#include "io/MXmlItem.h"
#include "kernel/MKeywordResolver.h"
#include "params/MValueList.h"

template <class E>
class MValueEnumT : public MValueStaticStringList {
 public:
  static constexpr int kFallback = [] {
    if constexpr (requires { E::Fallback; }) return static_cast<int>(E::Fallback);
    else return 0;
  }();

  MValueEnumT() {
    SetTable(E::Names, E::Count);
    m_Default = kFallback;
  }
  // Edits *outside in place (borrowed: it must outlive the value), held to 0 .. Count - 1
  // at once.
  explicit MValueEnumT(int* outside) : MValueEnumT() {
    m_Storage = MTypeStorage<int, int>(outside);
    EnsureRange();
  }

  // The value of a text: its keyword's index ignoring letter case, else the fallback.
  static int Parse(const MStringT<60>& text) { return MParseKeywordOr<E::Names>(text, kFallback); }

  bool SetText_(const MStringT<60>& text) override {
    const int before = m_Storage.GetRaw();
    m_Storage.Set(Parse(text));
    EnsureRange();
    return m_Storage.GetRaw() != before;
  }

  // "id", then the keyword texts of "default" and "value".
  void LoadDefinition(MXmlItem& item) override {
    MValue::LoadDefinition(item);
    if (item.HasAttribute("default")) m_Default = Parse(item.GetAttribute().GetString());
    if (item.HasAttribute("value")) SetText_(item.GetAttribute().GetString());
  }
};
