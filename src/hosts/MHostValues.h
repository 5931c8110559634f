#pragma once
// MHostValues: the values a host set, answered back to it. A host reads a parameter right
// after setting it (a preset load, "set then verify", an automation lane recorded from the
// read-backs) and expects what it set, while the plug-in's own edited value may follow only
// later: at the next block, or when the main thread takes over a value the audio thread
// handed to it. So an adapter notes each value the plug-in took from the host and answers
// it for that parameter until the plug-in's own value moves past it:
//  - while the plug-in's value is still the one it had before the set, the host's value
//    is answered (the plug-in has not taken it yet);
//  - once the plug-in's value reaches the host's (within kMatch), the host's value is
//    answered as long as the two agree, so the host reads back exactly what it wrote;
//  - any other value of the plug-in (an edit in the editor, a MIDI controller, a state
//    load, or a stepped parameter's nearest step) ends the host's value: from then on the
//    plug-in's own value is the answer.
// A question the plug-in cannot answer at once (its parameter lock is held elsewhere: the
// message thread exchanging the modular grid, a registry rebuild) gets the host's standing
// value, else the last answer given. A state load ends every host value set before it
// began (BeginLoad) and leaves the loaded values as the last answers (Loaded), so a host
// that reads right after the load gets them whatever the plug-in's other threads are
// doing; a value the host set while the load ran, on its audio thread say, is newer than
// the loaded one and stands. Values outside 0..1 from the plug-in (a malformed loaded or
// current value) are answered clamped into 0..1.
//
// Threads: [any-thread, lock-free] Set and Answer never wait and never allocate; a host may
// set on its audio thread and read on its main thread at once. Each slot is one atomic
// word: a value on the 0..1 scale never uses a double's two top bits (sign and the
// exponent's top bit), which carry the slot's state. Resize only at set-up, before the
// host may call the others.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

class MHostValues {
  struct Slot;

 public:
  // How close the plug-in's value must come to count as the host's.
  static constexpr double kMatch = 1e-6;

  // [host-thread] Room for count parameters, all without a host value.
  void Resize(int count) {
    m_Count = count > 0 ? count : 0;
    m_Slots = m_Count > 0 ? std::make_unique<Slot[]>(static_cast<size_t>(m_Count)) : nullptr;
  }
  int GetCount() const { return m_Count; }

  // [any-thread] The plug-in took value (0..1) from the host for index while its own value
  // was before. Indices outside the table are ignored.
  void Set(int index, double value, double before) { Store(index, value, Bits(Clamp01(before))); }
  // [any-thread] As above while the plug-in's value could not be read (its parameter lock
  // was held elsewhere): the first value the plug-in answers with counts as its value
  // before the set.
  void Set(int index, double value) { Store(index, value, kUnknown); }

  // [host-thread] Before a state load applies its settings: the host values standing now
  // are the ones the load's answers end (Loaded); those set from here on stand.
  void BeginLoad() {
    for (int i = 0; i < m_Count; ++i) m_Slots[i].m_SetsAtLoad.store(m_Slots[i].m_Sets.load(), std::memory_order_relaxed);
  }

  // [host-thread] After a state load: the host's value for index ends unless it was set
  // since BeginLoad, and the plug-in's loaded value, clamped into 0..1 (NaN as 0), is the
  // answer while the plug-in cannot answer.
  void Loaded(int index, double value) {
    Slot* slot = Find(index);
    if (!slot) return;
    const uint32_t setsAtLoad = slot->m_SetsAtLoad.load(std::memory_order_relaxed);
    for (;;) {
      const uint32_t sets = slot->m_Sets.load();
      if (sets != setsAtLoad) break;
      uint64_t word = slot->m_Word.load();
      if (!slot->m_Word.compare_exchange_strong(word, 0)) continue;
      // A set that counted itself meanwhile may have written the word just before it was
      // cleared: its value comes back, unless it was written after the clearing anyway.
      if (slot->m_Sets.load() != sets && word != 0) {
        uint64_t cleared = 0;
        slot->m_Word.compare_exchange_strong(cleared, word);
      }
      break;
    }
    slot->m_LastAnswer.store(Bits(Clamp01(value)), std::memory_order_relaxed);
  }

  // [any-thread] The answer for index while the plug-in's own value is current (clamped
  // into 0..1).
  double Answer(int index, double current) {
    current = Clamp01(current);
    Slot* slot = Find(index);
    if (!slot) return current;
    const double answer = Decide(*slot, current);
    slot->m_LastAnswer.store(Bits(answer), std::memory_order_relaxed);
    return answer;
  }

  // [any-thread] For a question the plug-in cannot answer now: the host's value while one
  // stands (whatever the plug-in holds), else the last answer given; false without either.
  bool Peek(int index, double& value) const {
    const Slot* slot = Find(index);
    if (!slot) return false;
    const uint64_t word = slot->m_Word.load(std::memory_order_acquire);
    if ((word & kStateMask) != 0) {
      value = Value(word);
      return true;
    }
    const uint64_t last = slot->m_LastAnswer.load(std::memory_order_relaxed);
    if (last == kUnknown) return false;
    value = Value(last);
    return true;
  }

  // The number of parameters with a host value standing (tests).
  int GetStandingCount() const {
    int standing = 0;
    for (int i = 0; i < m_Count; ++i)
      if (m_Slots[i].m_Word.load(std::memory_order_acquire) & kStateMask) ++standing;
    return standing;
  }

 private:
  // The answer while the plug-in's own value is current.
  double Decide(Slot& slot, double current) {
    uint64_t word = slot.m_Word.load(std::memory_order_acquire);
    const uint64_t state = word & kStateMask;
    if (state == 0) return current;
    const double host = Value(word);
    if (std::fabs(current - host) <= kMatch) {
      if (state == kPending) slot.m_Word.compare_exchange_strong(word, (word & ~kStateMask) | kReached);
      return host;
    }
    if (state == kPending) {
      uint64_t before = slot.m_Before.load(std::memory_order_relaxed);
      if (before == kUnknown && slot.m_Before.compare_exchange_strong(before, Bits(current))) return host;
      if (std::fabs(current - Value(before)) <= kMatch) return host;
    }
    // The plug-in moved on; a host value set meanwhile stays for the next question.
    slot.m_Word.compare_exchange_strong(word, 0);
    return current;
  }

  static constexpr uint64_t kPending = uint64_t(1) << 62;
  static constexpr uint64_t kReached = uint64_t(2) << 62;
  static constexpr uint64_t kStateMask = uint64_t(3) << 62;

  // No value read before the set (all bits set: no value on the 0..1 scale).
  static constexpr uint64_t kUnknown = ~uint64_t(0);

  struct Slot {
    std::atomic<uint64_t> m_Word{0};
    std::atomic<uint64_t> m_Before{0};
    std::atomic<uint64_t> m_LastAnswer{kUnknown};
    // Host values set so far (counted before each is written), and that count when the
    // last load began.
    std::atomic<uint32_t> m_Sets{0};
    std::atomic<uint32_t> m_SetsAtLoad{0};
  };

  void Store(int index, double value, uint64_t before) {
    Slot* slot = Find(index);
    if (!slot || !(value >= 0.0 && value <= 1.0)) return;
    slot->m_Sets.fetch_add(1);
    slot->m_Before.store(before, std::memory_order_relaxed);
    slot->m_Word.store(Bits(value) | kPending);
  }
  // NaN as 0: the slot's bits hold only values on the 0..1 scale.
  static double Clamp01(double value) { return value > 0.0 ? (value < 1.0 ? value : 1.0) : 0.0; }
  static uint64_t Bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits & ~kStateMask;
  }
  static double Value(uint64_t bits) {
    bits &= ~kStateMask;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  Slot* Find(int index) const { return index >= 0 && index < m_Count ? &m_Slots[index] : nullptr; }

  std::unique_ptr<Slot[]> m_Slots;
  int m_Count = 0;
};
