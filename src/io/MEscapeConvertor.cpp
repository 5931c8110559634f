#include "io/MEscapeConvertor.h"

MEscapeConvertor::MEscapeConvertor()
    : m_Pairs{{MChar('&'), "&amp;"}, {MChar('<'), "&lt;"},    {MChar('>'), "&gt;"},
              {MChar('\''), "&apos;"}, {MChar('"'), "&quot;"}, {MChar('\n'), "&#10;"}} {}

MStringT<60> MEscapeConvertor::ConvertSpecialChars(MStringT<60> text) const {
  for (const Pair& pair : m_Pairs) text.ReplaceAllT(pair.m_Character, pair.m_Entity);
  return text;
}
