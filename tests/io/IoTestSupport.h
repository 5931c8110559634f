#pragma once
// Small helpers shared by the io tests: bytes as std::string, texts as UTF-16, and a check
// of an MException's message and code.
#include <gtest/gtest.h>

#include <string>

#include "io/MBuffer.h"
#include "io/MStream.h"
#include "kernel/MException.h"
#include "kernel/MString.h"

inline std::u16string Units(const MStringT<60>& text) {
  std::u16string units;
  for (int i = 0; i < text.GetLength(); ++i) units.push_back(static_cast<char16_t>(text[i]));
  return units;
}

inline MStringT<60> TextOf(const std::u16string& units) {
  MStringT<60> text;
  text.SetUnits(reinterpret_cast<const MChar*>(units.data()), static_cast<int>(units.size()));
  return text;
}

// A text holding a copy of the bytes (a const char* would only be referred to).
inline MStringT<60> Copied(const std::string& bytes) {
  std::string copy = bytes;
  return MStringT<60>(copy.data());
}

inline std::string Ascii(const MStringT<60>& text) {
  std::string bytes;
  for (int i = 0; i < text.GetLength(); ++i) bytes.push_back(static_cast<char>(text[i]));
  return bytes;
}

inline std::string BytesOf(const MBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.m_Data), static_cast<size_t>(buffer.m_Size));
}

inline std::string BytesOf(const MMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.m_Data), static_cast<size_t>(stream.m_Size));
}

// Runs body and expects an MException with this message and code.
template <class Body>
void ExpectThrows(Body&& body, const std::string& message, int code) {
  try {
    body();
    ADD_FAILURE() << "no exception, expected: " << message;
  } catch (MException& exception) {
    EXPECT_EQ(Ascii(exception.m_Message), message);
    EXPECT_EQ(exception.m_Code, code) << message;
  }
}
