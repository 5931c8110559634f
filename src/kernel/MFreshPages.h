#pragma once
// MFreshPages: an owned room of whole pages fresh from the system (MVirtualReserve), reading
// as zeros and taking memory only where it is written. For storage that is sized ahead but
// that only some users ever write: the per-sample values of a module's voice road, which no
// voice writes where the engine runs none (a zeroed vector would write all of it at set-up),
// a plug-in's MIDI queue and hand-off rings, which most plug-in objects never fill (held in
// the object or a heap block, they would sit on pages the heap had written before).
//
// A room the audio thread is to write is populated (Populate) at set-up, on the thread that
// sets up: a first write there would otherwise wait for the system to hand the page out,
// behind any other thread's mapping calls, and with no memory left it would end the host on
// its audio thread instead of failing the set-up. The room remembers how much of it is
// backed, so the many set-ups of one switch-on (and the walks over a plug-in tree that
// follow them) ask the system once for each page; a new room starts unbacked.
//
// Threads: [set-up] Reserve, TryReserve, Swap, Populate (one thread at a time); the room
// itself is read and written by whoever its owner lets.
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
    m_BackedBytes = 0;
    if (bytes <= 0) return true;
    m_Room = static_cast<char*>(MVirtualReserve(bytes));
    if (!m_Room) return false;
    m_Bytes = bytes;
    return true;
  }
  // [set-up] Backs the room's first bytes (all of it for -1 or more than it holds) with
  // memory now, keeping what it holds; what an earlier call backed is not asked for again.
  // Throws MException "Out of memory." when the system has no memory for them (the next call
  // asks again).
  void Populate(long long bytes = -1) const {
    if (!TryPopulate(bytes)) throw MException("", "Out of memory.", 0);
  }
  bool TryPopulate(long long bytes = -1) const noexcept {
    if (bytes < 0 || bytes > m_Bytes) bytes = m_Bytes;
    if (bytes <= m_BackedBytes) return true;
    if (!MVirtualPopulate(m_Room, bytes, m_BackedBytes)) return false;
    m_BackedBytes = bytes;
    return true;
  }
  // Exchanges the two rooms (for a larger room filled before the old one goes).
  void Swap(MFreshPages& other) noexcept {
    std::swap(m_Room, other.m_Room);
    std::swap(m_Bytes, other.m_Bytes);
    std::swap(m_BackedBytes, other.m_BackedBytes);
  }
  // The room's first byte (page-aligned), null before Reserve.
  char* Get() const { return m_Room; }
  // The size Reserve was given, 0 without a room.
  long long GetBytes() const { return m_Bytes; }

 private:
  char* m_Room = nullptr;  // owned
  long long m_Bytes = 0;
  // The first bytes Populate backed; the pages stay backed while the room lives.
  mutable long long m_BackedBytes = 0;
};
