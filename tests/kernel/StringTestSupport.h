#pragma once
// Helpers shared by the string tests: texts in and out as UTF-8, whatever the storage.
#include <string>

#include "io/MBuffer.h"
#include "kernel/MString.h"

template <int N>
std::string Utf8(const MStringT<N>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// A private (inline or heap) UTF-16 copy of a text, never the constant form.
template <int N = 60>
MStringT<N> Units(const std::u16string& text) {
  MStringT<N> s;
  s.SetUnits(reinterpret_cast<const MChar*>(text.data()), static_cast<int>(text.size()));
  return s;
}

inline MStringT<60> Repeat(char c, int count) {
  std::string text(static_cast<size_t>(count), c);
  MStringT<60> s;
  s.SetText8(text.data(), count);
  return s;
}
