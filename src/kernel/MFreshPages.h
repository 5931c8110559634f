#pragma once
// MFreshPages: an owned room of whole pages fresh from the system (MVirtualReserve), reading
// as zeros and taking memory only where it is written. For storage that is sized ahead but
// that only some users ever write: the per-sample values of a module's voice road, which no
// voice writes where the engine runs none (a zeroed vector would write all of it at set-up),
// a plug-in's MIDI queue and hand-off rings, which most plug-in objects never fill (held in
// the object or a heap block, they would sit on pages the heap had written before).
//
// Threads: [set-up] Reserve, TryReserve, Swap; the room itself is read and written by
// whoever its owner lets.
#include <utility>

#include "kernel/MException.h"
#include "kernel/MSystemInformation.h"

class MFreshPages {
 public:
  MFreshPages() = default;
  ~MFreshPages() { MVirtualFree(m_Room, m_Bytes); }
  MFreshPages(const MFreshPages&) = delete;
  MFreshPages& operator=(const MFreshPages&) = delete;

  // [set-up] Releases the room and makes a new one of bytes (rounded up to whole pages by the
  // system), all zeros; none for 0 or less. Throws MException "Out of memory." when the
  // system refuses, leaving no room.
  void Reserve(long long bytes) {
    if (!TryReserve(bytes)) throw MException("", "Out of memory.", 0);
  }
  // As Reserve, but false instead of the exception when the system refuses.
  bool TryReserve(long long bytes) noexcept {
    MVirtualFree(m_Room, m_Bytes);
    m_Room = nullptr;
    m_Bytes = 0;
    if (bytes <= 0) return true;
    m_Room = static_cast<char*>(MVirtualReserve(bytes));
    if (!m_Room) return false;
    m_Bytes = bytes;
    return true;
  }
  // Exchanges the two rooms (for a larger room filled before the old one goes).
  void Swap(MFreshPages& other) noexcept {
    std::swap(m_Room, other.m_Room);
    std::swap(m_Bytes, other.m_Bytes);
  }
  // The room's first byte (page-aligned), null before Reserve.
  char* Get() const { return m_Room; }
  // The size Reserve was given, 0 without a room.
  long long GetBytes() const { return m_Bytes; }

 private:
  char* m_Room = nullptr;  // owned
  long long m_Bytes = 0;
};
