#pragma once
// MChainListT<T, 0>: an intrusive doubly linked list. The items carry their own links
// (members m_Previous and m_Next, null while unlinked); the list holds head, tail and count.
// Destroying a list that still holds items is a fatal error: its owner unlinks them first.
//
// Threads: no lock; the owner guards the list together with the items' links.
#include <cstdint>
#include <cstdlib>

#include "kernel/MException.h"

template <class T, int Kind>
class MChainListT;

template <class T>
class MChainListT<T, 0> {
 public:
  MChainListT() = default;
  MChainListT(const MChainListT&) = delete;
  MChainListT& operator=(const MChainListT&) = delete;
  ~MChainListT() {
    if (m_Count != 0) {
      MFATALEXCEPTION("Chain list destroyed while it holds items.");
      std::abort();
    }
  }

  // Appends an unlinked item at the tail.
  void Append(T* item) {
    item->m_Previous = m_Tail;
    item->m_Next = nullptr;
    if (m_Tail) m_Tail->m_Next = item;
    else m_Head = item;
    m_Tail = item;
    ++m_Count;
  }
  // Unlinks an item of this list anywhere and clears its links.
  void Unlink(T* item) {
    if (item->m_Previous) item->m_Previous->m_Next = item->m_Next;
    else m_Head = item->m_Next;
    if (item->m_Next) item->m_Next->m_Previous = item->m_Previous;
    else m_Tail = item->m_Previous;
    item->m_Previous = nullptr;
    item->m_Next = nullptr;
    --m_Count;
  }
  // Unlinks every item (none is deleted); the list ends empty.
  void UnlinkAll() {
    while (m_Head) Unlink(m_Head);
  }

  // Empties the list without touching its items, which keep their links to each other;
  // returns the old head (for deleting a whole chain in one walk).
  T* DetachAll() {
    T* head = m_Head;
    m_Head = m_Tail = nullptr;
    m_Count = 0;
    return head;
  }

  T* GetHead() const { return m_Head; }
  T* GetTail() const { return m_Tail; }
  int GetCount() const { return m_Count; }

 private:
  T* m_Head = nullptr;
  T* m_Tail = nullptr;
  int32_t m_Count = 0;
};
