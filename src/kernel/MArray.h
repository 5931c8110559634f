#pragma once
// Fixed-shape containers and ownership wrappers that owners embed as members:
//   MStaticListItem<T> / MStaticListItemC<T> / MListItem<T> / MPointerListItem<T>
//       one value held as list kinds 0 to 3 hold it (for composite records such as map entries)
//   MStaticList2<T, N, K>   a list of rows, N rows and K values per row inline
//   MArray<T, N> / MArray2<T, A, B>   exactly N (A x B) elements inside the object
//   MPtrAutoRelease<T>      one owned pointer
//   MRefCountedObject<T>    a handle on a shared block of an atomic count and a T
// Each destroys its contents in a fixed order: arrays from the last element back to the
// first; an owning pointer is null before its object's destructor runs.
//
// Threads: only the count of an MRefCountedObject block is atomic, so handles of one block
// may be copied and released on different threads; nothing else here is guarded.
#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "kernel/MList.h"

// ---- Element wrappers --------------------------------------------------------------------

// A value (kind 0): nothing happens on destruction.
template <class T>
struct MStaticListItem {
  T m_Item{};
  T& Get() { return m_Item; }
  const T& Get() const { return m_Item; }
};
// An object in place (kind 1): destroyed with the wrapper.
template <class T>
struct MStaticListItemC {
  T m_Item{};
  T& Get() { return m_Item; }
  const T& Get() const { return m_Item; }
};
// An owned pointer (kind 2): the object is deleted with the wrapper, the pointer nulled.
template <class T>
struct MListItem {
  T* m_Item = nullptr;
  MListItem() = default;
  explicit MListItem(T* item) : m_Item(item) {}
  MListItem(const MListItem&) = delete;
  MListItem& operator=(const MListItem&) = delete;
  ~MListItem() {
    delete m_Item;
    m_Item = nullptr;
  }
  T* Get() const { return m_Item; }
};
// A borrowed pointer (kind 3).
template <class T>
struct MPointerListItem {
  T* m_Item = nullptr;
  T* Get() const { return m_Item; }
};

// ---- Two-level lists ---------------------------------------------------------------------

// Rows held in place (N inline), each a value list with K values inline. Destruction frees
// every row in index order, then the row table.
template <class T, int N, int K>
using MStaticList2 = MListT<MStaticList<T, K>, 1, 0, N>;

// ---- Fixed arrays ------------------------------------------------------------------------

namespace MPrivate {
// N elements built in index order (a throwing constructor destroys those already built,
// last first) and destroyed from N - 1 down to 0.
template <class T, int N>
struct MArrayBase {
  static_assert(N > 0, "an array holds at least one element");
  T m_Elements[N];
};

// Element access over an MArrayBase.
template <class Base>
struct MArrayFeatures : Base {
  static constexpr int Size() { return static_cast<int>(sizeof(Base::m_Elements) / sizeof(Base::m_Elements[0])); }
  auto& operator[](int index) { return Base::m_Elements[index]; }
  const auto& operator[](int index) const { return Base::m_Elements[index]; }
  auto* begin() { return Base::m_Elements; }
  auto* end() { return Base::m_Elements + Size(); }
};
}  // namespace MPrivate

// Exactly N elements inside the object, indexed 0 to N - 1. The last argument is 0.
template <class T, int N, int Reserved = 0>
class MArray : public MPrivate::MArrayFeatures<MPrivate::MArrayBase<T, N>> {};

// A rows of B elements, stored row after row; destroyed from [A-1][B-1] back to [0][0].
template <class T, int A, int B, int Reserved = 0>
class MArray2 : public MPrivate::MArrayFeatures<MPrivate::MArrayBase<MArray<T, B, Reserved>, A>> {};

// ---- Owning pointer ----------------------------------------------------------------------

// Owns one object (or none). The second argument is false in every use.
template <class T, bool Shared = false>
class MPtrAutoRelease {
 public:
  MPtrAutoRelease() = default;
  explicit MPtrAutoRelease(T* object) : m_Object(object) {}
  MPtrAutoRelease(const MPtrAutoRelease&) = delete;
  MPtrAutoRelease& operator=(const MPtrAutoRelease&) = delete;
  // Nulls the pointer first, so the object's destructor sees its slot already empty.
  ~MPtrAutoRelease() { Release(); }

  // Deletes the object held before and takes ownership of object (may be null).
  void Set(T* object) {
    if (object == m_Object) return;
    Release();
    m_Object = object;
  }
  // Gives up ownership without deleting; returns the object.
  T* Detach() {
    T* object = m_Object;
    m_Object = nullptr;
    return object;
  }
  void Release() {
    if (T* object = m_Object) {
      m_Object = nullptr;
      delete object;
    }
  }
  // Borrowed: valid while this holder keeps it.
  T* Get() const { return m_Object; }
  T* operator->() const { return m_Object; }

 private:
  T* m_Object = nullptr;
};

// ---- Reference-counted shared objects ----------------------------------------------------

template <class T>
class MRefCountedObject {
 public:
  struct Block {
    std::atomic<int32_t> m_Count;
    T m_Object;
  };

  // A new block with a T built from args and count 1. A throwing constructor leaves the
  // holder without a block and the exception goes on.
  template <class... Args>
  explicit MRefCountedObject(std::in_place_t, Args&&... args) {
    void* memory = ::operator new(sizeof(Block));
    Block* block = static_cast<Block*>(memory);
    new (&block->m_Count) std::atomic<int32_t>(0);
    try {
      new (&block->m_Object) T(std::forward<Args>(args)...);
    } catch (...) {
      ::operator delete(memory);
      throw;
    }
    block->m_Count.exchange(1, std::memory_order_acq_rel);
    m_Block = block;
  }
  // A handle without a block.
  MRefCountedObject() = default;
  // Shares the other's block.
  MRefCountedObject(const MRefCountedObject& other) : m_Block(other.m_Block) {
    if (m_Block) m_Block->m_Count.fetch_add(1, std::memory_order_relaxed);
  }
  // Shares the other's block: takes the new reference before letting go of the old one.
  MRefCountedObject& operator=(const MRefCountedObject& other) {
    Block* block = other.m_Block;
    if (block) block->m_Count.fetch_add(1, std::memory_order_relaxed);
    Release();
    m_Block = block;
    return *this;
  }
  // [any-thread] Releases this handle's share; the last one destroys the T and frees the block.
  virtual ~MRefCountedObject() { Release(); }

  void Release() {
    if (Block* block = m_Block) {
      m_Block = nullptr;
      if (block->m_Count.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0) {
        block->m_Object.~T();
        ::operator delete(static_cast<void*>(block));
      }
    }
  }

  // Borrowed: valid while any handle of the block exists. Null without a block.
  T* Get() const { return m_Block ? &m_Block->m_Object : nullptr; }
  int GetReferenceCount() const { return m_Block ? m_Block->m_Count.load(std::memory_order_relaxed) : 0; }

 protected:
  Block* m_Block = nullptr;
};
