#pragma once
// MTypeStorage<T, S>: where a value's number lives. Either its own T, or a T of another
// object that the value edits in place (a field of an envelope's settings, a control's
// state), plus a changed flag for whoever consumes the edits. S is the type numbers are
// handed in and out as (double for float, int for short; T itself otherwise).
//
// Copying keeps a pointer to an outside number, so the copy edits the same number; a
// pointer to the source's own number is re-pointed at the copy's own number.
//
// Threads: none of its own; the owner of the value guards it.

template <class T, class S = T>
class MTypeStorage {
 public:
  // An own number of value; the changed flag is set, as after any write.
  explicit MTypeStorage(T value = T()) : m_Own(value), m_Pointer(&m_Own), m_Changed(true) {}
  // Edits *outside in place; borrowed, must outlive the storage and its copies.
  explicit MTypeStorage(T* outside) : m_Own(), m_Pointer(outside), m_Changed(true) {}
  MTypeStorage(const MTypeStorage& other)
      : m_Own(other.m_Own),
        m_Pointer(other.m_Pointer == &other.m_Own ? &m_Own : other.m_Pointer),
        m_Changed(other.m_Changed) {}
  MTypeStorage& operator=(const MTypeStorage& other) {
    if (this != &other) {
      m_Own = other.m_Own;
      m_Pointer = other.m_Pointer == &other.m_Own ? &m_Own : other.m_Pointer;
      m_Changed = other.m_Changed;
    }
    return *this;
  }

  S Get() const { return static_cast<S>(*m_Pointer); }
  T GetRaw() const { return *m_Pointer; }
  // Writes the number and sets the changed flag (also when the number stays the same).
  void Set(S value) {
    *m_Pointer = static_cast<T>(value);
    m_Changed = true;
  }
  // Writes the number and leaves the flag alone.
  void SetQuietly(T value) { *m_Pointer = value; }

  bool IsChanged() const { return m_Changed; }
  void SetChanged(bool changed) { m_Changed = changed; }
  bool IsOwnNumber() const { return m_Pointer == &m_Own; }
  // The number in use: the own one or the outside one.
  T* GetPointer() const { return m_Pointer; }

 private:
  T m_Own;
  T* m_Pointer;
  bool m_Changed;
};
