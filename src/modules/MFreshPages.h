#pragma once
// MFreshPages: an owned room of whole pages fresh from the system (MVirtualReserve), reading
// as zeros and taking memory only where it is written. For storage that a set-up sizes for
// the largest block but that only some roads ever write, such as the per-sample values of a
// module's voice road, which no voice writes where the engine runs none: a zeroed vector
// would write all of it at set-up.
//
// Threads: [set-up] Reserve; the room itself is read and written by whoever its owner lets.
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
    MVirtualFree(m_Room, m_Bytes);
    m_Room = nullptr;
    m_Bytes = 0;
    if (bytes <= 0) return;
    m_Room = static_cast<char*>(MVirtualReserve(bytes));
    if (!m_Room) throw MException("", "Out of memory.", 0);
    m_Bytes = bytes;
  }
  // The room's first byte (page-aligned), null before Reserve.
  char* Get() const { return m_Room; }
  // The size Reserve was given, 0 without a room.
  long long GetBytes() const { return m_Bytes; }

 private:
  char* m_Room = nullptr;  // owned
  long long m_Bytes = 0;
};
