#pragma once
// The tree that embedgen writes as the framework's binary XML: named items with typed
// attribute values, an optional item value and child items, in document order. Authored XML
// gives text values only; the product's generated items (src/product/data) build trees with
// integers, doubles, texts and raw buffers through the small builder below.
//
// Binary form of a value (one tag byte, then the payload, little-endian):
//   '1' '2' '4' '8'  an integer in the smallest of 8, 16, 32 or 64 bits that holds it
//   'd'              a 64-bit double
//   's'              text whose bytes are all ASCII and non-zero, ended by a 0 byte
//   'u'              other text: a 32-bit byte count and the UTF-8 bytes
//   'b'              a raw buffer: a 32-bit byte count and the bytes
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct EmbedValue {
  enum Kind { kText, kInteger, kDouble, kBuffer };
  Kind kind = kText;
  std::string bytes;  // text (UTF-8) or buffer bytes
  int64_t integer = 0;
  double number = 0.0;

  static EmbedValue Text(std::string text) {
    EmbedValue v;
    v.bytes = std::move(text);
    return v;
  }
  static EmbedValue Integer(int64_t value) {
    EmbedValue v;
    v.kind = kInteger;
    v.integer = value;
    return v;
  }
  static EmbedValue Double(double value) {
    EmbedValue v;
    v.kind = kDouble;
    v.number = value;
    return v;
  }
  // The doubles' bytes as the target stores them (little-endian IEEE 754).
  static EmbedValue Doubles(const std::vector<double>& values) {
    EmbedValue v;
    v.kind = kBuffer;
    v.bytes.assign(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
    return v;
  }
};

struct EmbedElement {
  std::string name;
  std::vector<std::pair<std::string, EmbedValue>> attributes;
  bool hasValue = false;
  EmbedValue value;
  std::vector<EmbedElement> children;

  EmbedElement() = default;
  explicit EmbedElement(std::string itemName) : name(std::move(itemName)) {}

  // Attribute setters append in call order (the stored order) and return the item.
  EmbedElement& Int(const std::string& key, int64_t v) { return Put(key, EmbedValue::Integer(v)); }
  EmbedElement& Double(const std::string& key, double v) { return Put(key, EmbedValue::Double(v)); }
  EmbedElement& Text(const std::string& key, const std::string& v) { return Put(key, EmbedValue::Text(v)); }
  EmbedElement& Put(const std::string& key, EmbedValue v) {
    attributes.emplace_back(key, std::move(v));
    return *this;
  }
  EmbedElement& Value(EmbedValue v) {
    hasValue = true;
    value = std::move(v);
    return *this;
  }
  // Appends a child and returns it (valid until the next child is appended here).
  EmbedElement& Add(const std::string& childName) {
    children.emplace_back(childName);
    return children.back();
  }
  EmbedElement& Add(EmbedElement child) {
    children.push_back(std::move(child));
    return children.back();
  }
};

// The trees that embedgen builds itself instead of reading authored XML, by name.
// Each is defined by the product's data sources.
EmbedElement BuildCustomPluginSettings();

// The tree as the framework's binary XML (magic 00 'M' 'B' 'X'), compressed with zlib.
std::string EmbedBinaryXml(const EmbedElement& root);
