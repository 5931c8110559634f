#pragma once
// MEscapeConvertor: converts between plain text and text with character entities. The
// default form holds the six pairs of XML: & amp, < lt, > gt, ' apos, " quot, line feed #10.
#include <vector>

#include "kernel/MString.h"

class MEscapeConvertor {
 public:
  // The six default pairs, ampersand first.
  MEscapeConvertor();

  // [any-thread] The text with every special character replaced by "&", its entity name
  // and ";", the pairs applied one after the other (ampersands first, so the ampersands of
  // inserted entities are not escaped again). Does not throw except on lack of memory.
  MStringT<60> ConvertSpecialChars(MStringT<60> text) const;

 private:
  struct Pair {
    MChar m_Character;
    MStringT<60> m_Entity;  // "&amp;" etc.
  };
  std::vector<Pair> m_Pairs;
};
