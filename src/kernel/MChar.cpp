#include "kernel/MChar.h"

#include "kernel/MException.h"

MChar MCharLookUpDiacritics(MChar c) {
  int low = 0;
  int high = MChar::kDiacriticsCount - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    unsigned short key = MChar::RemoveDiacriticsTab[middle].m_Character;
    if (key == c.m_Code) return MChar(MChar::RemoveDiacriticsTab[middle].m_Base);
    if (key < c.m_Code) low = middle + 1;
    else high = middle - 1;
  }
  return c;
}

unsigned char MChar::ConvertHexaToNumber() const {
  if (m_Code >= '0' && m_Code <= '9') return static_cast<unsigned char>(m_Code - '0');
  if (m_Code >= 'A' && m_Code <= 'F') return static_cast<unsigned char>(m_Code - 'A' + 10);
  if (m_Code >= 'a' && m_Code <= 'f') return static_cast<unsigned char>(m_Code - 'a' + 10);
  throw MException("", "Invalid character to be converted to a number.", 0);
}

const MCharFilter::AllFilter MCharFilter::All;
const MCharFilter::AlphaStrictFilter MCharFilter::AlphaStrict;
const MCharFilter::IntegerFilter MCharFilter::Integer;
const MCharFilter::FloatFilter MCharFilter::Float;
