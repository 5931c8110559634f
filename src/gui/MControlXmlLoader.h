#pragma once
// The loader of XML GUI definitions that MGlobals holds (MGlobals::CreateControlXmlLoader
// makes it on first use). What is here so far: its ownership and the creators of the value
// objects that definitions name.
#include "io/MXmlItem.h"

class MValue;

class MControlXmlLoader {
 public:
  MControlXmlLoader() = default;
  MControlXmlLoader(const MControlXmlLoader&) = delete;
  MControlXmlLoader& operator=(const MControlXmlLoader&) = delete;
  // Virtual: MGlobals deletes the loader through this class.
  virtual ~MControlXmlLoader() = default;

  // The creator of one value type V: a V with its construction values, then its
  // LoadDefinition(item). The caller owns the result. A definition's bad attribute texts
  // read as numbers the variant getters give (0 for no number); a "format" attribute that
  // ends inside a placeholder throws when the value first formats a text.
  // A new value (owned by the caller) of the type item's "type" attribute names, read from
  // item; null for a type no creator knows. A missing "type" throws "Could not find
  // required attribute (type).".
  MValue* CreateValue(MXmlItem& item);

  template <class V>
  struct Value {
    static V* Create(MXmlItem& item) {
      V* value = new V();
      try {
        value->LoadDefinition(item);
      } catch (...) {
        delete value;
        throw;
      }
      return value;
    }
  };
};
