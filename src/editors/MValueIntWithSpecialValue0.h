#pragma once
// MValueIntWithSpecialValue0: an integer value in which one number stands for a setting
// of its own and shows a text instead of the number, such as the step editor's
// quantisation, where 1 reads "Off". Range, steps, storage and parsing are those of the
// integer value; only the texts of the special number differ.
#include "params/MValue.h"

class MValueIntWithSpecialValue0 : public MValueNumber<int, int, 1, 0> {
 public:
  // Over storage (the integer value's constructor: default from storage, clamped into
  // minimum .. maximum), with the number specialValue shown as specialText.
  MValueIntWithSpecialValue0(const MTypeStorage<int, int>& storage, int specialValue, const MStringT<60>& specialText,
                             int minimum, int maximum)
      : MValueNumber<int, int, 1, 0>(storage, minimum, maximum), m_SpecialValue(specialValue),
        m_SpecialText(specialText) {}

  MStringT<60> GetText_() const override {
    return m_Storage.GetRaw() == m_SpecialValue ? m_SpecialText : MValueNumber<int, int, 1, 0>::GetText_();
  }
  // Entry i of the available values is the number minimum + i: the special text for the
  // special number, else the number's content.
  MContent GetAvailableValueContent(int index) const override {
    if (static_cast<long long>(m_Minimum) + index == m_SpecialValue) return MContent(m_SpecialText, MContent::kValueOptions);
    return MValueNumber<int, int, 1, 0>::GetAvailableValueContent(index);
  }

  int m_SpecialValue;
  MStringT<60> m_SpecialText;
};
