#pragma once
// Resource packs for the module tests: the header of three little-endian words, the
// definition as XML text, then the data.
#include <cstdint>
#include <string>

namespace glarvex_test {

inline std::string PackBytes(const std::string& definition, const std::string& data) {
  auto word = [](uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
  };
  return word(0) + word(static_cast<uint32_t>(definition.size())) + word(static_cast<uint32_t>(data.size())) +
         definition + data;
}

// A pack of one uncompressed resource named id holding data.
inline std::string OneResourcePack(const std::string& id, const std::string& data) {
  return PackBytes("<pack><resources><resource id=\"" + id + "\" offset=\"0\" size=\"" +
                       std::to_string(data.size()) + "\"/></resources></pack>",
                   data);
}

}  // namespace glarvex_test
