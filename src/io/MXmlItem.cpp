#include "io/MXmlItem.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/MStream.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "kernel/MRand.h"
#include "kernel/MStringFormatter.h"

bool MXmlItem::DisableMBX = false;

void* MAttribute::operator new(std::size_t) { return MGlobalsInstance.m_AttributePool.Alloc(); }
void MAttribute::operator delete(void* memory) noexcept { MGlobalsInstance.m_AttributePool.Free(memory); }
void* MXmlItem::operator new(std::size_t) { return MGlobalsInstance.m_XmlItemPool.Alloc(); }
void MXmlItem::operator delete(void* memory) noexcept { MGlobalsInstance.m_XmlItemPool.Free(memory); }

// ---- Lifetime -------------------------------------------------------------------------------

namespace {
// Slots of one pool handed back many at a time, so the pool's lock is taken once per batch
// instead of once per slot. Slots go back in the order they are added.
template <class Pool>
class SlotReturn {
 public:
  explicit SlotReturn(Pool& pool) : m_Pool(pool) {}
  SlotReturn(const SlotReturn&) = delete;
  SlotReturn& operator=(const SlotReturn&) = delete;
  ~SlotReturn() { Flush(); }

  void Add(void* slot) {
    if (m_Count == kBatch) Flush();
    m_Slots[m_Count++] = slot;
  }
  void Flush() {
    m_Pool.FreeMany(m_Slots, m_Count);
    m_Count = 0;
  }

 private:
  static constexpr size_t kBatch = 128;
  Pool& m_Pool;
  size_t m_Count = 0;
  void* m_Slots[kBatch];
};

using AttributeReturn = SlotReturn<decltype(MGlobalsInstance.m_AttributePool)>;
using ItemReturn = SlotReturn<decltype(MGlobalsInstance.m_XmlItemPool)>;

// Destroys a chain of attributes from its tail to its head, the reverse of the order a
// reader appends (and so takes) them: the pool then hands the same slots out in the same
// order when a tree of the same shape is read again, and its attributes lie in memory in
// the order they are read and walked.
//
// An attribute of a number under a name that is not on the heap holds nothing to free: its
// slot goes back without the destructor, which would only read the text and buffer fields
// at its far end. Attributes read in one go lie one after the other, so the memory of the
// ones a few places before is asked for meanwhile (a wrong guess costs nothing).
void ReturnAttributes(MChainListT<MAttribute, 0>& attributes, AttributeReturn& slots) {
  constexpr uintptr_t kAhead = 6 * sizeof(MAttribute);
  MAttribute* attribute = attributes.GetTail();
  attributes.DetachAll();
  while (attribute) {
    // The links and the name's mode, and the value's kind.
    const uintptr_t guess = reinterpret_cast<uintptr_t>(attribute) - kAhead;
    __builtin_prefetch(reinterpret_cast<const void*>(guess));
    __builtin_prefetch(reinterpret_cast<const void*>(guess + offsetof(MAttribute, m_Value)));
    MAttribute* previous = attribute->m_Previous;
    if (!attribute->m_Value.IsNumber() || attribute->m_Name.GetString().GetStorageMode() == MStringT<24>::kHeap)
      attribute->~MAttribute();
    slots.Add(attribute);
    attribute = previous;
  }
}

// Destroys every descendant of an item, without recursion, in reverse pre-order (the last
// child's subtree first, each item after its own descendants), the reverse of the order in
// which readers create them. The chain of items still to go runs backwards through
// m_Previous: an item with children puts them in front of itself (its first child's
// m_Previous becomes the item) and is met again, childless, after them.
void ReturnChildren(MXmlItem& parent, AttributeReturn& attributeSlots, ItemReturn& itemSlots) {
  MXmlItem* item = parent.m_Children.GetTail();
  parent.m_Children.DetachAll();
  while (item) {
    if (MXmlItem* last = item->m_Children.GetTail()) {
      item->m_Children.DetachAll()->m_Previous = item;
      item = last;
      continue;
    }
    MXmlItem* previous = item->m_Previous;
    ReturnAttributes(item->m_Attributes, attributeSlots);
    item->~MXmlItem();  // childless and without attributes: only its value and name go
    itemSlots.Add(item);
    item = previous;
  }
}
}  // namespace

MXmlItem::MXmlItem(const MStringT<60>& name, MXmlItem* parent) : m_Name(name) {
  if (parent) parent->AppendSubItem(this);
}

MXmlItem::MXmlItem(const MXmlItem& other) { CopyContents(other); }

MXmlItem::~MXmlItem() {
  if (!m_Children.GetHead() && !m_Attributes.GetHead()) return;
  // The children's slots go back before the item's own attributes: the reverse of the
  // order in which a reader takes them.
  AttributeReturn attributeSlots(MGlobalsInstance.m_AttributePool);
  ItemReturn itemSlots(MGlobalsInstance.m_XmlItemPool);
  ReturnChildren(*this, attributeSlots, itemSlots);
  ReturnAttributes(m_Attributes, attributeSlots);
}

void MXmlItem::DeleteAttributes() {
  if (m_Attributes.GetHead()) {
    AttributeReturn slots(MGlobalsInstance.m_AttributePool);
    ReturnAttributes(m_Attributes, slots);
  }
  m_AttributeCache = nullptr;
}

void MXmlItem::DeleteChildren() {
  if (m_Children.GetHead()) {
    AttributeReturn attributeSlots(MGlobalsInstance.m_AttributePool);
    ItemReturn itemSlots(MGlobalsInstance.m_XmlItemPool);
    ReturnChildren(*this, attributeSlots, itemSlots);
  }
  m_SubItemCache = nullptr;
}

void MXmlItem::RemoveChild(MXmlItem* child) {
  if (m_SubItemCache == child) m_SubItemCache = nullptr;
  m_Children.Unlink(child);
  child->m_Parent = nullptr;
}

void MXmlItem::Delete() {
  if (m_Parent) m_Parent->RemoveChild(this);
  delete this;
}

void MXmlItem::Clear() {
  DeleteChildren();
  DeleteAttributes();
  m_Value.Clear();
  m_Marks = 0;
}

void MXmlItem::AppendSubItem(MXmlItem* child) {
  child->m_Parent = this;
  m_Children.Append(child);
}

MXmlItem* MXmlItem::GetRoot() {
  MXmlItem* item = this;
  while (item->m_Parent) item = item->m_Parent;
  return item;
}

void MXmlItem::CopyContents(const MXmlItem& source) {
  m_Name = source.m_Name;
  m_Value = source.m_Value;
  // The value of a packed item is its whole tree: the copy must read it the same way.
  m_Marks |= source.m_Marks & kMarkPacked;
  for (MAttribute* a = source.m_Attributes.GetHead(); a; a = a->m_Next)
    m_Attributes.Append(new MAttribute(a->m_Name, a->m_Value));
  DuplicateHierarchy(source, m_Parent);
}

MXmlItem& MXmlItem::operator=(const MXmlItem& other) {
  if (&other == this) return *this;
  for (const MXmlItem* up = other.m_Parent; up; up = up->m_Parent) {
    if (up == this) {  // Clear would delete the source: copy it out first
      MXmlItem keep(other);
      return *this = keep;
    }
  }
  Clear();
  CopyContents(other);
  return *this;
}

MXmlItem& MXmlItem::operator+=(const MXmlItem& other) {
  for (MAttribute* a = other.m_Attributes.GetHead(); a; a = a->m_Next) SetAttribute(a->m_Name, a->m_Value);
  MXmlItem source(other);  // other may be this item or lie below it
  for (MXmlItem* c = source.m_Children.GetHead(); c; c = c->m_Next) AppendSubItem(new MXmlItem(*c));
  return *this;
}

void MXmlItem::DuplicateHierarchy(const MXmlItem& source, MXmlItem* parent) {
  m_Parent = parent;
  for (MXmlItem* c = source.m_Children.GetHead(); c; c = c->m_Next) {
    MXmlItem* copy = new MXmlItem();
    AppendSubItem(copy);
    copy->m_Name = c->m_Name;
    copy->m_Value = c->m_Value;
    for (MAttribute* a = c->m_Attributes.GetHead(); a; a = a->m_Next)
      copy->m_Attributes.Append(new MAttribute(a->m_Name, a->m_Value));
    copy->DuplicateHierarchy(*c, this);
  }
}

// ---- Attributes --------------------------------------------------------------------------

MAttribute* MXmlItem::FindAttribute(const MStringAndHashT<24>& name) const {
  for (MAttribute* a = m_Attributes.GetHead(); a; a = a->m_Next)
    if (a->m_Name.Compare(name) == 0) return a;
  return nullptr;
}

bool MXmlItem::HasAttribute(const MStringAndHashT<24>& name) {
  m_AttributeCache = FindAttribute(name);
  return m_AttributeCache != nullptr;
}

MVariant& MXmlItem::GetAttribute() {
  if (!m_AttributeCache)
    throw MException("", "There is no attribute in the cache. Previous call to HasAttribute probably did not succeed.", 0);
  return m_AttributeCache->m_Value;
}

MStringT<60> MXmlItem::GetAttribute(const MStringAndHashT<24>& name, const MStringT<60>& defaultValue) const {
  MAttribute* a = FindAttribute(name);
  return a ? a->m_Value.GetString() : defaultValue;
}

MVariant& MXmlItem::GetExistingAttribute(const MStringAndHashT<24>& name) {
  MAttribute* a = FindAttribute(name);
  if (!a) throw MException("", MStringT<60>::Format("Could not find required attribute ({0}).").arg(MStringT<60>(name.GetString())), 0);
  return a->m_Value;
}

void MXmlItem::SetAttribute(const MStringAndHashT<24>& name, const MVariant& value) {
  if (MAttribute* a = FindAttribute(name)) {
    a->m_Value = value;
    return;
  }
  MAttribute* a = new MAttribute();
  a->m_Name.SetString(name.GetString());
  a->m_Value = value;
  m_Attributes.Append(a);
}

void MXmlItem::DeleteAttribute(const MStringAndHashT<24>& name) {
  MAttribute* a = FindAttribute(name);
  if (!a) return;
  if (m_AttributeCache == a) m_AttributeCache = nullptr;
  m_Attributes.Unlink(a);
  delete a;
}

// ---- Sub-items ----------------------------------------------------------------------------

MXmlItem* MXmlItem::GetExistingSubItem(const MStringT<60>& name) const {
  for (MXmlItem* c = m_Children.GetHead(); c; c = c->m_Next)
    if (NamesEqual(c->m_Name, name)) return c;
  return nullptr;
}

bool MXmlItem::HasSubItem(const MStringT<60>& name) {
  m_SubItemCache = GetExistingSubItem(name);
  return m_SubItemCache != nullptr;
}

MXmlItem* MXmlItem::GetSubItem() const {
  if (!m_SubItemCache)
    throw MException("", "There is no subitem in the cache. Previous call to HasSubItem probably did not succeed.", 0);
  return m_SubItemCache;
}

bool MXmlItem::HasSubItemRecursive(const MStringT<60>& name) {
  m_SubItemCache = nullptr;
  for (MXmlItem* c = m_Children.GetHead(); c; c = c->m_Next) {
    if (NamesEqual(c->m_Name, name)) {
      m_SubItemCache = c;
      return true;
    }
    if (c->HasSubItemRecursive(name)) {
      m_SubItemCache = c->m_SubItemCache;
      return true;
    }
  }
  return false;
}

MXmlItem* MXmlItem::GetSubItem(const MStringT<60>& name) {
  if (MXmlItem* c = GetExistingSubItem(name)) return c;
  return new MXmlItem(name, this);
}

MXmlItem* MXmlItem::GetExistingSubItemOrException(const MStringT<60>& name) const {
  MXmlItem* c = GetExistingSubItem(name);
  if (!c) throw MException("", MStringT<60>::Format("Could not find required subitem ({0}).").arg(name), 0);
  return c;
}

MXmlItem* MXmlItem::GetExistingSubItem(const MStringT<60>& name, const MStringT<60>& attribute,
                                       const MVariant& value) const {
  MStringAndHashT<24> key(attribute);
  for (MXmlItem* c = m_Children.GetHead(); c; c = c->m_Next) {
    if (!NamesEqual(c->m_Name, name)) continue;
    c->m_AttributeCache = c->FindAttribute(key);
    if (c->m_AttributeCache && c->m_AttributeCache->m_Value.Compare(value) == 0) return c;
  }
  return nullptr;
}

MXmlItem* MXmlItem::GetSubItem(const MStringT<60>& name, const MStringT<60>& attribute, const MVariant& value) {
  if (MXmlItem* c = GetExistingSubItem(name, attribute, value)) return c;
  MXmlItem* c = new MXmlItem(name, this);
  c->SetAttribute(MStringAndHashT<24>(attribute), value);
  return c;
}

MXmlItem* MXmlItem::GetExistingSubItemWithValue(const MStringT<60>& name, const MStringT<60>& text) const {
  MVariant wanted(text);
  for (MXmlItem* c = m_Children.GetHead(); c; c = c->m_Next)
    if (NamesEqual(c->m_Name, name) && c->m_Value.Compare(wanted) == 0) return c;
  return nullptr;
}

void MXmlItem::DeleteSubItems(const MStringT<60>& name) {
  MXmlItem* c = m_Children.GetHead();
  while (c) {
    MXmlItem* next = c->m_Next;
    if (NamesEqual(c->m_Name, name)) {
      RemoveChild(c);
      delete c;
    }
    c = next;
  }
}

void MXmlItem::DeleteAllSubItems() { DeleteChildren(); }

int MXmlItem::GetSubItemCountRecursive(const MStringT<60>& name) const {
  int count = 0;
  for (MXmlItem* c = m_Children.GetHead(); c; c = c->m_Next) {
    if (NamesEqual(c->m_Name, name)) ++count;
    count += c->GetSubItemCountRecursive(name);
  }
  return count;
}

// ---- Value ----------------------------------------------------------------------------------

void MXmlItem::SetValue(const void* data, long long size, char compress) {
  if (size <= 0) {
    m_Value.Clear();
    return;
  }
  m_Value.SetBuffer(data, size, compress);
}

void MXmlItem::GetValue(MStream& stream, char inflate) const {
  if (m_Value.IsEmpty()) return;
  m_Value.GetBuffer(stream, inflate, 1, 9223372036854775807LL);
  try {
    stream.Seek(0, MStream::kSeekFromBeginning);
  } catch (MException&) {
  }
}

long long MXmlItem::GetValue(void* target, int size, char inflate, int fill) const {
  long long delivered = 0;
  if (m_Value.IsEmpty()) {
    if (size > 0 && fill != 0) std::fill_n(static_cast<unsigned char*>(target), size, 0);
    return 0;
  }
  MMemoryStream block;
  block.Attach(target, size);
  delivered = m_Value.GetBuffer(block, inflate, 1, size);
  if (delivered < size) {
    if (fill == 0) throw MException("", "Value doesn't have correct format.", 0);
    if (fill != 1) std::fill_n(static_cast<unsigned char*>(target) + delivered, size - delivered, 0);
  }
  return delivered;
}

// ---- Whole tree --------------------------------------------------------------------------

int MXmlItem::CompareTheEntireXML(const MXmlItem& other) const { return CompareItem(other); }

int MXmlItem::CompareItem(const MXmlItem& other) const {
  if (m_Attributes.GetCount() != other.m_Attributes.GetCount() || m_Children.GetCount() != other.m_Children.GetCount())
    return 1;
  if (int c = MStringT<60>::CompareStrings(m_Name, 0, other.m_Name, 0, 2147483647)) return c;
  if (int c = m_Value.Compare(other.m_Value)) return c;
  for (MAttribute* a = m_Attributes.GetHead(); a; a = a->m_Next) {
    other.m_AttributeCache = other.FindAttribute(a->m_Name);
    if (!other.m_AttributeCache) return 1;
    if (int c = a->m_Value.Compare(other.m_AttributeCache->m_Value)) return c;
  }
  for (MXmlItem *c = m_Children.GetHead(), *o = other.m_Children.GetHead(); c && o; c = c->m_Next, o = o->m_Next)
    if (int r = c->CompareItem(*o)) return r;
  return 0;
}

void MXmlItem::SortByAttribute(const MStringT<60>& name) {
  if (m_Children.GetCount() < 2) return;
  // Bubble sorting swaps only strictly greater pairs, so it is stable: a stable sort by the
  // same keys gives the same order without its quadratic cost.
  struct Entry {
    MXmlItem* m_Item;
    MStringT<60> m_Key;
  };
  std::vector<Entry> entries;
  MStringAndHashT<24> key(name);
  for (MXmlItem* c = m_Children.GetHead(); c; c = c->m_Next) entries.push_back({c, c->GetAttribute(key, "")});
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return MStringT<60>::CompareStrings(a.m_Key, 0, b.m_Key, 0, 2147483647) < 0;
  });
  m_Children.UnlinkAll();
  for (Entry& e : entries) m_Children.Append(e.m_Item);
}

void MXmlItem::RandomMerge(MXmlItem& other, char recursive) {
  auto& random = MRandT<MRandBase, unsigned int>::Global;
  if (random.Next() & 1) m_Value = other.m_Value;
  MXmlItem* child = m_Children.GetHead();
  while (child) {
    MXmlItem* next = child->m_Next;
    bool twin = next && NamesEqual(next->m_Name, child->m_Name);
    MXmlItem* source = other.GetExistingSubItem(child->m_Name);
    if (!source) {
      child = next;
      continue;
    }
    unsigned k = random.Next() & 7;
    if (k == 1) {
      *child = *source;
    } else if (k == 2 && twin) {
      if (random.Next() & 1) {
        RemoveChild(child);
        delete child;
      } else {
        AppendSubItem(new MXmlItem(*source));  // reached by this walk too
      }
    } else if (k != 0 && recursive) {
      child->RandomMerge(*source, recursive);
    }
    other.RemoveChild(source);
    delete source;
    child = next;
  }
  for (MXmlItem* c = other.m_Children.GetHead(); c; c = c->m_Next) {
    if (random.Next() & 1) {
      MXmlItem* copy = new MXmlItem(c->m_Name, this);
      copy->m_Value = c->m_Value;
      for (MAttribute* a = c->m_Attributes.GetHead(); a; a = a->m_Next)
        copy->m_Attributes.Append(new MAttribute(a->m_Name, a->m_Value));
    }
  }
  for (MAttribute* a = other.m_Attributes.GetHead(); a; a = a->m_Next)
    if (random.Next() % 3 == 0) SetAttribute(a->m_Name, a->m_Value);
}

// ---- Iterators ---------------------------------------------------------------------------

void MXmlItem::IteratorName::Reset(MXmlItem& parent, const MStringT<60>& name) {
  m_Parent = &parent;
  m_Current = parent.m_Children.GetHead();
  m_First = 1;
  m_Name = name;
}

bool MXmlItem::IteratorName::operator++() {
  if (!m_First && m_Current) m_Current = m_Current->m_Next;
  m_First = 0;
  while (m_Current && !NamesEqual(m_Current->m_Name, m_Name)) m_Current = m_Current->m_Next;
  return m_Current != nullptr;
}

void MXmlItem::IteratorPrefix::Reset(MXmlItem& parent, const MStringT<60>& prefix) {
  m_Parent = &parent;
  m_Current = parent.m_Children.GetHead();
  m_First = 1;
  m_Prefix = prefix;
}

bool MXmlItem::IteratorPrefix::operator++() {
  if (!m_First && m_Current) m_Current = m_Current->m_Next;
  m_First = 0;
  int n = m_Prefix.GetLength();
  while (m_Current && (m_Current->m_Name.GetLength() < n ||
                       MStringT<60>::CompareStrings(m_Current->m_Name, 0, m_Prefix, 0, n) != 0))
    m_Current = m_Current->m_Next;
  return m_Current != nullptr;
}

void MXmlItem::IteratorRecursive::Reset(MXmlItem& item) {
  m_Parent = &item;
  m_Current = &item;
  m_First = 1;
}

bool MXmlItem::IteratorRecursive::operator++() {
  // The parent links replace a stack of positions: the next item in pre-order is the
  // first child, else the next sibling of the nearest item on the way up.
  if (m_First) {
    m_First = 0;
    return m_Current != nullptr;
  }
  if (!m_Current) return false;
  if (MXmlItem* child = m_Current->m_Children.GetHead()) {
    m_Current = child;
    return true;
  }
  while (m_Current != m_Parent) {
    if (m_Current->m_Next) {
      m_Current = m_Current->m_Next;
      return true;
    }
    m_Current = m_Current->m_Parent;
  }
  m_Current = nullptr;
  return false;
}
