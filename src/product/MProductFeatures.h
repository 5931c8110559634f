#pragma once
// MProductFeatures: the feature record of the product definition. A definition carries
// named integer attributes that modules read in their first feature stage (for example how
// many modulators the dynamics module offers); an attribute the definition does not name
// reads as 0.
//
// Threads: written while the product is defined, read on the main thread while plug-ins
// initialise; no locking of its own.
#include <cstdint>
#include <map>
#include <string>

class MProductFeatures {
 public:
  // Sets (or replaces) the attribute name.
  void Set(const char* name, int32_t value) { m_Values[name] = value; }
  // The attribute's value; 0 when absent.
  int32_t GetInt(const char* name) const {
    const auto it = m_Values.find(name);
    return it == m_Values.end() ? 0 : it->second;
  }
  // The attribute read as a switch: on when present and not 0.
  bool GetSwitch(const char* name) const { return GetInt(name) != 0; }
  void Clear() { m_Values.clear(); }

 private:
  std::map<std::string, int32_t> m_Values;
};
