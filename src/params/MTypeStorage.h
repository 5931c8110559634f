#pragma once
// MTypeStorage<T, S>: where a value's number lives. Either its own T, or a T of another
// object that the value edits in place (a field of an envelope's settings, a control's
// state), plus a changed flag for whoever consumes the edits. S is the type numbers are
// handed in and out as (double for float, int for short; T itself otherwise).
//
// Copying keeps a pointer to an outside number, so the copy edits the same number; a
// pointer to the source's own number is re-pointed at the copy's own number.
//
// Threads: the number is read and written as a relaxed atomic. A parameter's edited value
// lives here and the audio thread reads it (CopyValueToPrevious, the engine's smoothing)
// while the editor writes it: relaxed access costs nothing on the targets (plain moves)
// and makes those reads well defined; it orders nothing else. So is the changed flag: a
// macro control's value is edited by the host's main thread and set by the processing side
// (MMultiParameter::SetValue).
#include <atomic>
#include <type_traits>

// Whether T can be read and written as one lock-free word in place: a number, not a record
// such as a colour (byte-aligned) or a two-dimensional vector (16 bytes), which only the
// GUI thread edits and which a lock-free access could not cover anyway.
template <class T>
constexpr bool MIsRelaxedAtomic() {
  if constexpr (std::is_trivially_copyable_v<T>)
    return std::atomic_ref<T>::is_always_lock_free && alignof(T) >= std::atomic_ref<T>::required_alignment;
  else
    return false;
}

// [any-thread, lock-free] Relaxed atomic access to a plain number that two threads share
// (processing and previous values of parameters, the numbers of value storages). Records
// that are no lock-free word are copied plainly (one thread only).
template <class T>
T MRelaxedLoad(const T& number) {
  if constexpr (MIsRelaxedAtomic<T>()) return std::atomic_ref<T>(const_cast<T&>(number)).load(std::memory_order_relaxed);
  else return number;
}
template <class T>
void MRelaxedStore(T& number, T value) {
  if constexpr (MIsRelaxedAtomic<T>()) std::atomic_ref<T>(number).store(value, std::memory_order_relaxed);
  else number = value;
}

template <class T, class S = T>
class MTypeStorage {
 public:
  // An own number of value; the changed flag is set, as after any write.
  explicit MTypeStorage(T value = T()) : m_Pointer(&m_Own), m_Own(value), m_Changed(true) {}
  // Edits *outside in place; borrowed, must outlive the storage and its copies.
  explicit MTypeStorage(T* outside) : m_Pointer(outside), m_Own(), m_Changed(true) {}
  MTypeStorage(const MTypeStorage& other)
      : m_Pointer(other.m_Pointer == &other.m_Own ? &m_Own : other.m_Pointer),
        m_Own(MRelaxedLoad(other.m_Own)),
        m_Changed(other.m_Changed) {}
  MTypeStorage& operator=(const MTypeStorage& other) {
    if (this != &other) {
      MRelaxedStore(m_Own, MRelaxedLoad(other.m_Own));
      m_Pointer = other.m_Pointer == &other.m_Own ? &m_Own : other.m_Pointer;
      m_Changed = other.m_Changed;
    }
    return *this;
  }

  // Binds this storage as controls take one handed to them: a link to other's outside
  // number when other has one; else other's number, when it was set, written into the
  // number this storage stands for (its own or the one it links to); else this storage
  // becomes self-contained with other's number.
  void Bind(const MTypeStorage& other) {
    if (!other.IsOwnNumber()) *this = other;
    else if (other.IsChanged()) Set(other.Get());
    else *this = MTypeStorage(other.GetRaw());
  }

  S Get() const { return static_cast<S>(MRelaxedLoad(*m_Pointer)); }
  T GetRaw() const { return MRelaxedLoad(*m_Pointer); }
  // Writes the number and sets the changed flag (also when the number stays the same).
  void Set(S value) {
    MRelaxedStore(*m_Pointer, static_cast<T>(value));
    MRelaxedStore(m_Changed, true);
  }
  // Writes the number and leaves the flag alone.
  void SetQuietly(T value) { MRelaxedStore(*m_Pointer, value); }

  bool IsChanged() const { return MRelaxedLoad(m_Changed); }
  void SetChanged(bool changed) { MRelaxedStore(m_Changed, changed); }
  bool IsOwnNumber() const { return m_Pointer == &m_Own; }
  // The number in use: the own one or the outside one.
  T* GetPointer() const { return m_Pointer; }

 private:
  // The pointer first: a number smaller than a pointer then shares its padding with the
  // flag (16 bytes instead of 24 for the char, int and float storages).
  T* m_Pointer;
  T m_Own;
  bool m_Changed;
};
