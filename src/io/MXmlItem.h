#pragma once
// MXmlItem: the document model of the framework: a tree of named items, each with an
// ordered set of attributes and one value, all values MVariant. Settings, presets, GUI
// definitions, resource indexes and the host state chunk are such trees. Besides the tree
// itself this header declares its five stored forms: binary XML ("MBX", plain or inside a
// zlib stream), XML text (plain or compressed), and the "$" line of Base64; Load accepts
// any of them without being told which.
//
// Names: item names compare ignoring case and accents ("Preset" = "PRESET"); attribute
// names are MStringAndHashT<24> keys (hash first, then the same comparison). Lookups walk
// the chains from the front; the first match wins. Attributes keep insertion order,
// children document order.
//
// Ownership: an item owns its children and attributes; deleting an item deletes its whole
// subtree (without recursion, so any depth is safe). Items and attributes created with new
// come from two process-wide pools that lock themselves, so trees may be built and
// destroyed on any thread; one tree is used by one thread at a time (even lookups change
// the one-entry caches).
//
// Outside bytes: the readers turn every malformed input into MException, never read
// outside their data, and refuse trees nested deeper than kMaxDepth levels ("The items are
// nested too deeply.", code 256), so the recursive walks over loaded trees stay within a
// small stack.
#include <cstdint>

#include "io/MVariant.h"
#include "kernel/MChainList.h"
#include "kernel/MHashMap.h"
#include "kernel/MString.h"
#include "kernel/MStringAndHash.h"

class MStream;
class MStreamWriter;
class MStreamTextWriter;
class MEscapeConvertor;
class MBuffer;
class MKeywordFilter;

class MAttribute {
 public:
  MAttribute* m_Previous = nullptr;
  MAttribute* m_Next = nullptr;
  MStringAndHashT<24> m_Name;
  MVariant m_Value;

  MAttribute() = default;
  // An attribute of the name (its hash copied along) with the empty value.
  explicit MAttribute(const MStringAndHashT<24>& name) : m_Name(name) {}
  MAttribute(const MStringAndHashT<24>& name, const MVariant& value) : m_Name(name), m_Value(value) {}

  // [any-thread] Slots of the shared attribute pool.
  static void* operator new(std::size_t size);
  static void operator delete(void* memory) noexcept;
};

class MXmlItem {
 public:
  // Deepest nesting the readers accept; deeper input throws (code 256).
  static constexpr int kMaxDepth = 1000;
  // Marks on the root of a tree, kept for the preset and randomize code; kMarkPacked is
  // set by Pack.
  enum Mark : uint8_t { kMarkPreset = 1, kMarkRandomize = 2, kMarkPacked = 4 };

  MXmlItem* m_Previous = nullptr;
  MXmlItem* m_Next = nullptr;
  MXmlItem* m_Parent = nullptr;
  MChainListT<MXmlItem, 0> m_Children;
  MStringT<60> m_Name;
  MVariant m_Value;
  MChainListT<MAttribute, 0> m_Attributes;
  mutable MAttribute* m_AttributeCache = nullptr;
  mutable MXmlItem* m_SubItemCache = nullptr;
  uint8_t m_Marks = 0;

  // Makes every MBX writer write XML text instead (same compression). False at start.
  static bool DisableMBX;

  MXmlItem() = default;
  // A named item, appended as the last child of parent when one is given.
  explicit MXmlItem(const MStringT<60>& name, MXmlItem* parent = nullptr);
  // A parentless deep copy.
  MXmlItem(const MXmlItem& other);
  ~MXmlItem();

  // [any-thread] Slots of the shared item pool.
  static void* operator new(std::size_t size);
  static void operator delete(void* memory) noexcept;

  // ---- Whole item ------------------------------------------------------------------------

  // Unlinks the item from its parent (if any) and deletes it; for items made with new.
  void Delete();
  // Deletes attributes and children, empties the value, the caches and the marks; the
  // name stays.
  void Clear();
  // Clear, then a deep copy of the source's name, value, attributes and children; the
  // parent stays. The copy of a packed item is packed.
  MXmlItem& operator=(const MXmlItem& other);
  // SetAttribute for each of the source's attributes, then deep copies of its children
  // appended after the own ones (not merged by name).
  MXmlItem& operator+=(const MXmlItem& other);
  // Sets parent and appends deep copies of the source's children.
  void DuplicateHierarchy(const MXmlItem& source, MXmlItem* parent);

  // ---- Attributes --------------------------------------------------------------------------

  // Finds the first attribute of the name and keeps it in the cache (null when none).
  bool HasAttribute(const MStringAndHashT<24>& name);
  // The cached attribute's value; throws "There is no attribute in the cache. Previous
  // call to HasAttribute probably did not succeed." when HasAttribute found nothing.
  MVariant& GetAttribute();
  // The value's text, or the default when there is no such attribute; the cache stays.
  MStringT<60> GetAttribute(const MStringAndHashT<24>& name, const MStringT<60>& defaultValue) const;
  // The value itself; throws "Could not find required attribute (<name>)." when missing.
  MVariant& GetExistingAttribute(const MStringAndHashT<24>& name);
  // Assigns the value to the first attribute of the name, or appends a new attribute.
  void SetAttribute(const MStringAndHashT<24>& name, const MVariant& value);
  // Deletes the first attribute of the name (nothing when none).
  void DeleteAttribute(const MStringAndHashT<24>& name);
  // The first attribute of the name or null; the cache stays.
  MAttribute* FindAttribute(const MStringAndHashT<24>& name) const;
  // The attribute's text handed to a new T's ParseString (a colour, for one): defaultValue
  // when the attribute is absent.
  template <class T>
  T GetAttributeAsString(const MStringAndHashT<24>& name, const T& defaultValue) const {
    const MAttribute* attribute = FindAttribute(name);
    if (!attribute) return defaultValue;
    T value;
    value.ParseString(attribute->m_Value.GetString());
    return value;
  }
  // The attribute read as a keyword of Keywords (a table of kernel/MKeywordTables.h, or any
  // type with a static ParseString of a text): defaultValue when absent, else the keyword's
  // value, and the table's fallback for an empty text or a word that is no keyword.
  template <class Keywords, class Enum>
  Enum GetAttributeEnum(const MStringAndHashT<24>& name, Enum defaultValue) const {
    const MAttribute* attribute = FindAttribute(name);
    return attribute ? static_cast<Enum>(Keywords::ParseString(attribute->m_Value.GetString())) : defaultValue;
  }
  // Appends an attribute without looking for one of the same name (the readers keep
  // repeated names, lookups then find the first). Takes ownership.
  void AppendAttribute(MAttribute* attribute) { m_Attributes.Append(attribute); }

  // ---- Sub-items ----------------------------------------------------------------------------

  // Finds the first child of the name and keeps it in the sub-item cache.
  bool HasSubItem(const MStringT<60>& name);
  // The cached child; throws "There is no subitem in the cache. Previous call to
  // HasSubItem probably did not succeed." when the last search found nothing.
  MXmlItem* GetSubItem() const;
  // Depth-first search in document order below this item; the find goes to the cache.
  bool HasSubItemRecursive(const MStringT<60>& name);
  // The first child of the name, created (appended, empty) when there is none.
  MXmlItem* GetSubItem(const MStringT<60>& name);
  // The first child of the name or null.
  MXmlItem* GetExistingSubItem(const MStringT<60>& name) const;
  // The first child of the name; throws "Could not find required subitem (<name>).".
  MXmlItem* GetExistingSubItemOrException(const MStringT<60>& name) const;
  // The first child of the name whose attribute equals value (MVariant::Compare), created
  // with that attribute when none matches.
  MXmlItem* GetSubItem(const MStringT<60>& name, const MStringT<60>& attribute, const MVariant& value);
  MXmlItem* GetExistingSubItem(const MStringT<60>& name, const MStringT<60>& attribute, const MVariant& value) const;
  // The first child of the name whose value equals the text (compared as text).
  MXmlItem* GetExistingSubItemWithValue(const MStringT<60>& name, const MStringT<60>& text) const;
  void DeleteSubItems(const MStringT<60>& name);
  void DeleteAllSubItems();
  // Descendants at any depth (not this item) with the name.
  int GetSubItemCountRecursive(const MStringT<60>& name) const;
  // Descendants at any depth named name whose two attribute texts, joined by one blank
  // (a missing attribute counts as empty), pass the filter (io/MKeywordFilter.cpp).
  int GetSubItemCountRecursiveSearch(const MStringT<60>& name, const MStringT<60>& attribute1,
                                     const MStringT<60>& attribute2, MKeywordFilter& filter) const;
  // Appends an item (unlinked, parentless) as the last child. Takes ownership.
  void AppendSubItem(MXmlItem* child);
  MXmlItem* GetFirstSubItem() const { return m_Children.GetHead(); }
  MXmlItem* GetLastSubItem() const { return m_Children.GetTail(); }
  int GetSubItemCount() const { return m_Children.GetCount(); }
  MAttribute* GetFirstAttribute() const { return m_Attributes.GetHead(); }
  int GetAttributeCount() const { return m_Attributes.GetCount(); }
  // The root of the tree this item belongs to.
  MXmlItem* GetRoot();

  // ---- Value ----------------------------------------------------------------------------

  // The value becomes a Buffer of the bytes (zlib-compressed when compress is set); a size
  // of 0 or less makes it the empty String.
  void SetValue(const void* data, long long size, char compress);
  // Writes the value's bytes (Base64 after "$" for texts, inflated when inflate is set)
  // and rewinds the stream; an empty value writes nothing.
  void GetValue(MStream& stream, char inflate) const;
  // Fills exactly size bytes from the value and returns how many came. Short data: fill 0
  // throws "Value doesn't have correct format.", 1 leaves the rest, others zero it.
  long long GetValue(void* target, int size, char inflate, int fill) const;

  // ---- Whole tree --------------------------------------------------------------------------

  // 0 when both trees are equal (names ignoring case, values, attributes in any order,
  // children in order); non-zero otherwise. Sets the other tree's attribute caches.
  int CompareTheEntireXML(const MXmlItem& other) const;
  // Sorts the children (stable, ascending, ignoring case) by the text of an attribute.
  void SortByAttribute(const MStringT<60>& name);
  // Mixes another tree into this one at random (global generator); other is consumed:
  // every child matched by name is deleted from it.
  void RandomMerge(MXmlItem& other, char recursive);

  // ---- Binary XML and load dispatch (MXmlItemMBX.cpp) -----------------------------------

  // The MBX form; compressed: a complete zlib stream of it. XML text when DisableMBX.
  void SaveMBX(MStream& stream, char compressed) const;
  // Serialises into memory, then replaces the file through MFileReplacement: a failure leaves it untouched.
  void SaveMBX(const MStringT<60>& path, char compressed) const;
  void SaveMBX_(MStreamWriter& writer, int depth) const;
  // Clears the item and reads plain MBX (magic first) from the current position. Throws
  // "Not an MBX file." and the reader's messages.
  void LoadMBX(MStream& stream);
  // The command reader over buffer from position (after the magic).
  void LoadMBX_(MBuffer& buffer, long long position);
  // Compressed MBX, else plain MBX from the same position.
  void LoadMBXCompressed(MStream& stream);
  // Any form, in the order zlib MBX, plain MBX, zlib XML, plain XML, "$" line. An empty
  // stream throws "Could not read the required data from stream." (code 256); a stream
  // that holds none of the forms and starts with another byte than "$" loads nothing and
  // raises nothing. The stream must be seekable.
  void Load(MStream& stream);
  // Load from a file opened for reading.
  void Load(const MStringT<60>& path);
  // "$" and the Base64 text of the compressed MBX.
  MStringT<60> SaveBASE64() const;

  // ---- Packed form (MXmlItemMBX.cpp) ------------------------------------------------------

  // [main-thread] A tree kept for later that nobody reads meanwhile (a stored bank, say)
  // takes a fraction of its memory packed: the item keeps its name, loses its attributes
  // and children and holds the whole tree, itself included, as compressed MBX in its value,
  // with kMarkPacked set. Only a tree the binary form gives back exactly is packed: no
  // marks, names and texts the form keeps (no NUL, no lone surrogate; attribute names of
  // characters 33 to 255), integers in the narrowest kind that holds them, at most
  // kMaxDepth deep. False, and the tree unchanged, for any other, for a packed item and
  // for one without attributes and children (it is smaller as it is).
  // Until Unpack the item shows only the packed value; deleting or copying it is fine.
  bool Pack();
  bool IsPacked() const { return (m_Marks & kMarkPacked) != 0; }
  // [main-thread] The tree Pack was given, rebuilt in place (the parent stays); nothing
  // for an item that is not packed.
  void Unpack();

  // ---- XML text (MXmlReader.cpp, MXmlWriter.cpp) ------------------------------------------

  // Replaces the item by the tree of XML text read from the stream.
  void LoadXML(MStream& stream);
  // Zlib-compressed XML text, else plain text from the same position.
  void LoadXMLCompressed(MStream& stream);
  // Plain: UTF-8 text with the declaration line, minimalistic or indented; compressed:
  // the minimalistic form through zlib.
  void SaveXML(MStream& stream, char compressed, char minimalistic) const;
  // Indented unless compressed, through MFileReplacement: a failed write leaves the old file untouched.
  void SaveXML(const MStringT<60>& path, char compressed) const;
  void SaveXML_(MStreamTextWriter& writer, MEscapeConvertor& convertor, int depth) const;
  // Throws "XML entity cannot have empty name." for an item without a name.
  void SaveXMLMinimalistic_(MStreamTextWriter& writer, MEscapeConvertor& convertor, int depth) const;

  // ---- Iterators ---------------------------------------------------------------------------

  // The children of one name: Reset, then while (it++) read it.m_Current.
  class IteratorName {
   public:
    IteratorName() = default;
    IteratorName(MXmlItem& parent, const MStringT<60>& name) { Reset(parent, name); }
    void Reset(MXmlItem& parent, const MStringT<60>& name);
    bool operator++();
    bool operator++(int) { return ++*this; }
    MXmlItem* m_Parent = nullptr;
    MXmlItem* m_Current = nullptr;
    char m_First = 0;
    MStringT<60> m_Name;
  };
  // The children whose names begin with a prefix (ignoring case).
  class IteratorPrefix {
   public:
    IteratorPrefix() = default;
    IteratorPrefix(MXmlItem& parent, const MStringT<60>& prefix) { Reset(parent, prefix); }
    void Reset(MXmlItem& parent, const MStringT<60>& prefix);
    bool operator++();
    bool operator++(int) { return ++*this; }
    MXmlItem* m_Parent = nullptr;
    MXmlItem* m_Current = nullptr;
    char m_First = 0;
    MStringT<60> m_Prefix;
  };
  // The item itself, then every descendant in pre-order.
  class IteratorRecursive {
   public:
    IteratorRecursive() = default;
    explicit IteratorRecursive(MXmlItem& item) { Reset(item); }
    void Reset(MXmlItem& item);
    bool operator++();
    bool operator++(int) { return ++*this; }
    MXmlItem* m_Parent = nullptr;
    MXmlItem* m_Current = nullptr;
    char m_First = 0;
  };

 private:
  static bool NamesEqual(const MStringT<60>& a, const MStringT<60>& b) {
    return a.GetLength() == b.GetLength() && MStringT<60>::CompareStrings(a, 0, b, 0, 2147483647) == 0;
  }
  void CopyContents(const MXmlItem& source);
  void DeleteAttributes();
  void DeleteChildren();
  void RemoveChild(MXmlItem* child);
  int CompareItem(const MXmlItem& other) const;
};

// The string-keyed map of items that preset merging uses; it does not own the items.
using MXmlItemMap = MHashMapBaseT<MHashMapItemT<MStaticListItemC<MStringT<60> >, MPointerListItem<MXmlItem>, 0> >;
