#pragma once
// Texts handed to hosts through 8-bit interfaces: a character below 256 keeps its low byte,
// any other becomes its base letter without diacritics (its low byte). The one rule for
// every adapter with 8-bit texts.
#include <string>

#include "kernel/MChar.h"
#include "kernel/MString.h"

inline char MHostTextByte(MChar c) {
  return static_cast<char>(c < 256 ? c.m_Code : (c.GetWithoutDiacritics().m_Code & 0xff));
}

// Writes at most limit characters of text and the terminating zero into buffer (limit + 1
// bytes); nothing for a null buffer, an empty text for a negative limit.
inline void MWriteHostText(const MStringT<60>& text, char* buffer, int limit) {
  if (!buffer) return;
  const int count = limit < 0 ? 0 : (text.GetLength() < limit ? text.GetLength() : limit);
  for (int i = 0; i < count; ++i) buffer[i] = MHostTextByte(text[i]);
  buffer[count] = 0;
}

// The same text as a byte string of at most limit characters.
inline std::string MHostText(const MStringT<60>& text, int limit) {
  std::string result;
  const int count = limit < 0 ? 0 : (text.GetLength() < limit ? text.GetLength() : limit);
  result.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) result.push_back(MHostTextByte(text[i]));
  return result;
}
