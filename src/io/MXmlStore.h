#pragma once
// MXmlStore: the store protocol. Every persistent object has one Store(MXmlStore&) that
// both saves and loads it, chosen by bit 0 of the store's flags, so the names of both
// halves are the same literals. Values are attributes of the store's item, written as a
// rule only when they differ from their defaults; a key missing when loading sets the value
// back to its default. Sub-objects live in sub-items, stored through child stores that copy
// the two low bits of the flags.
//
// A store is a plain two-field value made on the stack for each level; it owns nothing.
// Threads: a store and its tree are used by one thread at a time.
#include <cmath>
#include <type_traits>

#include "io/MXmlItem.h"
#include "kernel/MString.h"
#include "kernel/MStringAndHash.h"

class MXmlStore {
 public:
  enum : unsigned char {
    kSave = 1,             // set: saving; clear: loading
    kNewParameterIDs = 2,  // parameters use the "#" identifier form
  };

  unsigned char m_Flags;
  MXmlItem* m_Item;  // borrowed: the current item

  MXmlStore(unsigned char flags, MXmlItem* item) : m_Flags(flags), m_Item(item) {}
  // A child store over item with the parent's two low bits.
  MXmlStore(const MXmlStore& parent, MXmlItem* item) : m_Flags(parent.m_Flags & 3), m_Item(item) {}

  bool IsSaving() const { return (m_Flags & kSave) != 0; }
  bool UsesNewParameterIDs() const { return (m_Flags & kNewParameterIDs) != 0; }

  // Saving: writes "#" = Int8 1. Loading: bit 1 becomes bit 0 of "#" (0 when missing).
  void StoreNewParameterIDs();

  // The key of array element i: name followed by the decimal i + firstIndex.
  static MStringT<60> ElementKey(const MStringT<60>& name, int index);

  // Owned objects, each with its own Store. Saving appends one child named name per
  // element (existing children stay). Loading (after deleting the elements when clearFirst
  // is set) appends a default-constructed element per child named name, in order.
  template <class List>
  void StoreList(List& list, const MStringT<60>& name, char clearFirst) {
    StoreListImpl(list, name, clearFirst, [] { return new ElementOf<List>(); },
                  [](ElementOf<List>& element, MXmlStore& store) { element.Store(store); });
  }
  // As StoreList; new elements are built with the owner and Store gets the access set.
  template <class List, class Owner, class Access>
  void StoreListWithParamForConstructor(List& list, const MStringT<60>& name, char clearFirst, Owner* owner,
                                        Access& access) {
    StoreListImpl(list, name, clearFirst, [owner] { return new ElementOf<List>(owner); },
                  [&access](ElementOf<List>& element, MXmlStore& store) { element.Store(store, access); });
  }
  // Elements that always exist. Saving first deletes every child of the item, then writes
  // one child per element and returns the count. Loading pairs the children named name
  // with the elements in order and returns how many were loaded.
  template <class List>
  int StoreListConstantCount(List& list, const MStringT<60>& name) {
    int count = list.GetCount();
    if (IsSaving()) {
      m_Item->DeleteAllSubItems();
      for (int i = 0; i < count; ++i) {
        MXmlStore child(*this, new MXmlItem(name, m_Item));
        Deref(list[i]).Store(child);
      }
      return count;
    }
    int loaded = 0;
    MXmlItem::IteratorName it(*m_Item, name);
    while (loaded < count && it++) {
      MXmlStore child(*this, it.m_Current);
      Deref(list[loaded]).Store(child);
      ++loaded;
    }
    return loaded;
  }

  // A fixed array of scalars (char as boolean, int, float, double) under the keys
  // name + (i + firstIndex). Without a default every element is written and a missing one
  // reads as 0; with one only elements that differ are written (doubles by 1e-10 or more)
  // and a missing one takes it. Loading prefers a child item of the key with its attribute
  // "value" (throws "Could not find required attribute (value)." without it) to the
  // attribute of the key.
  template <class Array>
  void StoreArrayOfTypes(Array& array, const MStringT<60>& name, int firstIndex) {
    StoreArrayImpl(array, CountOf(array), name, firstIndex, nullptr);
  }
  template <class Array, class T>
  void StoreArrayOfTypes(Array& array, const MStringT<60>& name, int firstIndex, T defaultValue) {
    auto value = static_cast<std::remove_cvref_t<decltype(array[0])>>(defaultValue);
    StoreArrayImpl(array, CountOf(array), name, firstIndex, &value);
  }
  template <class Array>
  void StoreArrayOfTypesWithCount(Array& array, int count, const MStringT<60>& name, int firstIndex) {
    StoreArrayImpl(array, count, name, firstIndex, nullptr);
  }
  template <class Array, class T>
  void StoreArrayOfTypesWithCount(Array& array, int count, const MStringT<60>& name, int firstIndex, T defaultValue) {
    auto value = static_cast<std::remove_cvref_t<decltype(array[0])>>(defaultValue);
    StoreArrayImpl(array, count, name, firstIndex, &value);
  }

  // Elements that may be undefined (IsDefined, SetUndefined, Store). Saving stores each
  // defined element into the child named by its key; loading loads an element from its
  // child or makes it undefined when there is none.
  template <class List>
  void StoreArrayIfDefined(List& list, const MStringT<60>& name, int firstIndex) {
    for (int i = 0; i < list.GetCount(); ++i) {
      auto& element = Deref(list[i]);
      MStringT<60> key = ElementKey(name, i + firstIndex);
      if (IsSaving()) {
        if (!element.IsDefined()) continue;
        MXmlStore child((m_Flags & 3) | kSave, m_Item->GetSubItem(key));
        element.Store(child);
      } else if (m_Item->HasSubItem(key)) {
        MXmlStore child(*this, m_Item->GetSubItem());
        element.Store(child);
      } else {
        element.SetUndefined();
      }
    }
  }

  // Parsing of stored element texts (through MVariant::GetString).
  static bool ParseBoolean(const MStringT<60>& text) { return !text.IsEmpty() && text[0] != '0'; }

 private:
  template <class E>
  static E& Deref(E* element) { return *element; }
  template <class E>
  static E& Deref(E& element) { return element; }
  template <class List>
  using ElementOf = std::remove_cvref_t<decltype(Deref(std::declval<List&>()[0]))>;

  template <class Array>
  static int CountOf(Array& array) {
    if constexpr (requires { array.GetCount(); }) return array.GetCount();
    else return Array::Size();
  }

  template <class List, class Create, class StoreOne>
  void StoreListImpl(List& list, const MStringT<60>& name, char clearFirst, Create create, StoreOne storeOne) {
    if (IsSaving()) {
      for (int i = 0; i < list.GetCount(); ++i) {
        MXmlStore child(*this, new MXmlItem(name, m_Item));
        storeOne(Deref(list[i]), child);
      }
      return;
    }
    if (clearFirst) list.Clear();
    MXmlItem::IteratorName it(*m_Item, name);
    while (it++) {
      auto* element = create();
      MXmlStore child(*this, it.m_Current);
      try {
        storeOne(*element, child);
      } catch (...) {
        delete element;
        throw;
      }
      list.Add(element);
    }
  }

  template <class T>
  static MVariant ToVariant(T value) {
    if constexpr (std::is_same_v<T, char> || std::is_same_v<T, bool>) return MVariant(static_cast<int8_t>(value ? 1 : 0));
    else if constexpr (std::is_same_v<T, float>) return MVariant(value);
    else if constexpr (std::is_floating_point_v<T>) return MVariant(static_cast<double>(value));
    else return MVariant(static_cast<int32_t>(value));
  }
  template <class T>
  static bool Differs(T a, T b) {
    if constexpr (std::is_same_v<T, char> || std::is_same_v<T, bool>) return (a != 0) != (b != 0);
    else if constexpr (std::is_floating_point_v<T>) return std::fabs(static_cast<double>(a) - static_cast<double>(b)) >= 1e-10;
    else return a != b;
  }
  template <class T>
  static T FromText(const MStringT<60>& text) {
    if constexpr (std::is_same_v<T, char> || std::is_same_v<T, bool>) return static_cast<T>(ParseBoolean(text) ? 1 : 0);
    else if constexpr (std::is_floating_point_v<T>) return static_cast<T>(text.GetDouble());
    else return static_cast<T>(text.GetInt32(10, nullptr));
  }

  template <class Array, class T>
  void StoreArrayImpl(Array& array, int count, const MStringT<60>& name, int firstIndex, const T* defaultValue) {
    for (int i = 0; i < count; ++i) {
      MStringT<60> key = ElementKey(name, i + firstIndex);
      MStringAndHashT<24> attribute(key);
      if (IsSaving()) {
        if (!defaultValue || Differs(array[i], *defaultValue)) m_Item->SetAttribute(attribute, ToVariant(array[i]));
        continue;
      }
      if (MXmlItem* legacy = m_Item->GetExistingSubItem(key)) {
        array[i] = FromText<T>(legacy->GetExistingAttribute("value").GetString());
      } else if (m_Item->HasAttribute(attribute)) {
        array[i] = FromText<T>(m_Item->GetAttribute().GetString());
      } else {
        array[i] = defaultValue ? *defaultValue : FromText<T>(MStringT<60>());
      }
    }
  }
  template <class Array>
  void StoreArrayImpl(Array& array, int count, const MStringT<60>& name, int firstIndex, std::nullptr_t) {
    using T = std::remove_cvref_t<decltype(array[0])>;
    StoreArrayImpl(array, count, name, firstIndex, static_cast<const T*>(nullptr));
  }
};

// A saving store that owns its root item, named at construction; the owner saves or copies
// the root after the Store calls.
class MXmlStoreSave : public MXmlStore {
 public:
  explicit MXmlStoreSave(const MStringT<60>& name) : MXmlStore(kSave, &m_Root), m_Root(name) {}
  MXmlStoreSave(const MXmlStoreSave&) = delete;
  MXmlStoreSave& operator=(const MXmlStoreSave&) = delete;
  MXmlItem& GetRoot() { return m_Root; }

 private:
  MXmlItem m_Root;
};

// An object stored as one text attribute named by its identifier.
class MStorable {
 public:
  virtual ~MStorable() = default;
  virtual MStringT<60> GetString() const = 0;
  virtual void ParseString(const MStringT<60>& text) = 0;
  // True when the object changed.
  virtual bool SetDefault() = 0;
  virtual bool IsDefault() const = 0;
  // Saving writes the text unless the object is at its default; loading parses the
  // attribute or sets the default when it is missing.
  virtual void Store(MXmlStore& store);

  MStringAndHashT<24> m_Identifier;
};
