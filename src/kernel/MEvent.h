#pragma once
// Typed events. An object announces something through an MEvent<Params> member; other
// objects (targets, deriving from MEventTarget) hook member functions on it as handlers.
// Raising the event calls every handler at once (ExecuteImmediately) or later, from the
// deferred queue (Execute and kin, see MEventProcessor.h). Event and target remember each
// other, and whichever goes first unhooks the other: nobody unregisters by hand.
//
// Threads: handler lists, target lists, the pending records and the queue change only
// under the global event lock, taken through MEventSynchronizer while the global state is
// up (MGlobalsInitialized). No handler runs under it, and nothing takes another lock while
// holding it. Handlers run on the raising thread (at once) or the draining thread (deferred).
//
// Closing: a target about to go (an instance being torn down) is closed to deferred runs
// first (MEventProcessor::CloseTargets). From then on no deferral that would reach only
// closed targets is accepted, and a deferred run skips the handlers of closed targets, so
// nothing queued runs against a half-destroyed object. Immediate runs are not affected.
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <type_traits>

#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"

class MControl;
class MThread;
class MSystemEventParams;

// 1 while the global state is up; event operations take the event lock only then. Set and
// cleared by the global state, which defines it (kernel/MGlobals.h).
extern std::atomic<char> MGlobalsInitialized;
// The global event lock (recursive): the event lock member of the global state.
MLock& MGetEventLock();

// Holds the global event lock for its lifetime while the global state is up. Leaves only a
// lock it entered, even when the flag changes in between.
class MEventSynchronizer {
 public:
  MEventSynchronizer() : m_Entered(MGlobalsInitialized.load(std::memory_order_acquire) != 0) {
    if (m_Entered) MGetEventLock().Enter(true, 1, false);
  }
  MEventSynchronizer(const MEventSynchronizer&) = delete;
  MEventSynchronizer& operator=(const MEventSynchronizer&) = delete;
  ~MEventSynchronizer() {
    if (m_Entered) MGetEventLock().Exit(1);
  }

 private:
  bool m_Entered;
};

class MEventBase;

// The base of objects kept in an MTagSet (below).
class MTaggedObject {
 public:
  virtual ~MTaggedObject() = default;
};

// Every object that receives events. Remembers each event holding one of its handlers.
//
// Most targets (parameters, and the events that are targets so that they can forward) are
// registered in no event or in one, and a registry entry in two or three (its parameter's
// edited and touch events, and the start-automation event when the parameter is the
// registry's own), so the object keeps two events in place and more in a block from malloc
// (BlockSlots): 24 bytes with the vtable. A target whose events lie together
// (EventsLieTogether) keeps a third in place too when it lies near the second.
//
// A target is also a tagged object, sharing its vtable: the objects that are both (a
// parameter held under "PARA" in its controls' tag sets, caption buttons) carry one vtable
// pointer instead of two, which is 8 bytes in each of the thousands of parameters.
class MEventTarget : public MTaggedObject {
 public:
  MEventTarget() = default;
  MEventTarget(const MEventTarget&) = delete;
  MEventTarget& operator=(const MEventTarget&) = delete;
  // Removes this object's handlers from every event.
  ~MEventTarget() override;

  // [any-thread] Adds the event once.
  void RegisterEvent(MEventBase& event);
  // [any-thread] Removes the event when present.
  void UnRegisterEvent(MEventBase& event);
  // [any-thread] Removes every handler of this object from every event.
  void Clear();

  int GetEventCount() const {
    const uintptr_t first = m_First.load(std::memory_order_acquire);
    const uintptr_t second = m_Second.load(std::memory_order_relaxed);
    if (first & kBlockBit) return static_cast<int>(second);
    if (first & kThirdBit) return 3;
    return ((first & ~kTagBits) ? 1 : 0) + (second ? 1 : 0);
  }
  // [any-thread] True once the target was closed to deferred runs; it stays closed.
  bool IsClosed() const { return (m_First.load(std::memory_order_acquire) & kClosedBit) != 0; }

 protected:
  // Whether the events holding this object's handlers mostly lie within one object, as a
  // registry entry's three are members of its parameter: a third event within 256 KB of
  // the second then stays in place, as a distance in the second slot's unused top bits,
  // instead of taking a block. False here: a target in general is held by events anywhere,
  // and whether its third takes a block does not depend on where the heap put them. Asked
  // under the event lock when a third event comes; the answer may differ during
  // construction and destruction (both forms are read alike).
  virtual bool EventsLieTogether() const { return false; }

 private:
  friend class MEventProcessor;
  friend class MEventBase;
  // Under the event lock: what RegisterEvent and UnRegisterEvent do, for an event that
  // holds the lock already (adding or deleting a handler).
  void AddEventHeld(MEventBase& event);
  void RemoveEventHeld(MEventBase& event);
  // Under the event lock: the event at index (below the count), in registration order.
  MEventBase* GetEventAt(int index) const {
    const uintptr_t first = m_First.load(std::memory_order_relaxed);
    if (first & kBlockBit) return reinterpret_cast<MEventBase* const*>(first & ~kTagBits)[index];
    if (index == 0) return reinterpret_cast<MEventBase*>(first & ~kTagBits);
    const uintptr_t second = m_Second.load(std::memory_order_relaxed);
    if (!(first & kThirdBit)) return reinterpret_cast<MEventBase*>(second);
    return reinterpret_cast<MEventBase*>(index == 1 ? SecondOfThree(second) : ThirdOfThree(second));
  }
  // Under the event lock, with two events in place: keeps event as the third in the second
  // slot when the target's events lie together and event lies near the second; false
  // (nothing changed) otherwise.
  bool KeepThirdInPlace(MEventBase& event);
  // Under the event lock: removes the event at index, keeping the order of the others.
  void RemoveEventAt(int index);
  // Under the event lock: the first slot becomes address (an event, null, an event with
  // kThirdBit, or a block with kBlockBit), keeping the closed bit.
  void SetFirst(uintptr_t address) {
    m_First.store(address | (m_First.load(std::memory_order_relaxed) & kClosedBit), std::memory_order_release);
  }
  // Under the event lock, by MEventProcessor::CloseTargets; never undone.
  void MarkClosed() { m_First.fetch_or(kClosedBit, std::memory_order_release); }

  // The slots of the block for count events (count 3 and more): three for three, which a
  // registry entry of a parameter of its own registry holds (three pointers take the
  // allocator's smallest chunk, as two do); the next power of two from four on.
  static constexpr int kFirstBlockSlots = 3;
  static int BlockSlots(int count) {
    return count <= kFirstBlockSlots ? kFirstBlockSlots : static_cast<int>(std::bit_ceil(static_cast<uint32_t>(count)));
  }

  // The low bits of m_First (events, with their vtable, and blocks from malloc are aligned
  // to eight bytes at least).
  static constexpr uintptr_t kClosedBit = 1;  // closed to deferred runs
  static constexpr uintptr_t kBlockBit = 2;   // the events are in a block
  static constexpr uintptr_t kThirdBit = 4;   // three events in place (see below)
  static constexpr uintptr_t kTagBits = kClosedBit | kBlockBit | kThirdBit;

  // Three in place: the second slot holds the second event's address in its low 48 bits
  // (every user-space address of the 64-bit systems we run on) and, in the top 16, the
  // third's distance from it in steps of eight bytes (signed, never 0). On a system with
  // narrower pointers, or with an address or a distance beyond that, the third takes a
  // block as for any target.
  static constexpr bool kThreeInPlace = sizeof(uintptr_t) == 8;
  static constexpr int kDistanceShift = 48;
  static constexpr uintptr_t kAddressBits = ~uintptr_t{0} >> (kThreeInPlace ? 64 - kDistanceShift : 0);
  static uintptr_t SecondOfThree(uintptr_t second) { return second & kAddressBits; }
  static uintptr_t ThirdOfThree(uintptr_t second) {
    const int64_t steps = static_cast<int64_t>(second) >> kDistanceShift;
    return (second & kAddressBits) + static_cast<uintptr_t>(steps) * 8;
  }

  // Up to two events: the first (or 0) in m_First, the second (or 0) in m_Second; with
  // kThirdBit, three (the second and third in m_Second as above). More: the block (owned,
  // BlockSlots(count) slots) in m_First with kBlockBit, the count in m_Second. Both change
  // only under the event lock; atomic so that the counts and the closed bit may be read
  // without it.
  std::atomic<uintptr_t> m_First{0};
  std::atomic<uintptr_t> m_Second{0};
};

// What the queue and the targets call on an event, whatever its kind. Only the vtable: an
// event that other events hook (forward to) is also an MEventTarget (MEvent's kAsTarget).
class MEventBase {
 public:
  MEventBase() = default;
  MEventBase(const MEventBase&) = delete;
  MEventBase& operator=(const MEventBase&) = delete;
  virtual ~MEventBase() = default;

  // Runs the handlers with the oldest pending record (the drain calls it).
  virtual void ExecutePendingEvent() = 0;
  // Drops every pending execution and its queue entries.
  virtual void RemovePendingEvents() = 0;
  // Removes every handler of target.
  virtual void Delete(MEventTarget* target) = 0;

 protected:
  friend class MEventProcessor;
  // Under the event lock: whether a deferred run would reach anything, that is whether a
  // handler's target is still open.
  virtual bool ReachesOpenTarget() const = 0;
  // Under the event lock: drops the pending records; the caller takes care of the queue
  // entries.
  virtual void ForgetPendingRecords() = 0;
  // [any-thread] Under the event lock, with this event's queue: waits (without the lock)
  // while another thread's drain is running this event, then calls unhook with the lock held.
  template <class Unhook>
  void UnhookFromQueue(Unhook&& unhook);
  static bool IsRunningElsewhere(const MEventBase* event);
  // Under the event lock: target's list of events gains or loses this one, without taking
  // the lock a second time (every handler added or deleted passes here).
  void RegisterWith(MEventTarget& target) { target.AddEventHeld(*this); }
  void UnregisterFrom(MEventTarget& target) { target.RemoveEventHeld(*this); }
};

// Per-handler data of the events here: none.
struct MHandlerNoAdditionals {};

// What an event does with its handlers' own data besides storing it. An event whose
// handlers answer only some records (the keyboard shortcuts) or own something specialises
// this for its Params and Additionals; the default answers every record and owns nothing.
template <class Params, class Additionals>
struct MHandlerTraits {
  // Under the event lock, before a deferred record is stored: puts params into the form
  // the handlers are matched against.
  static void Normalize(Params& params) { (void)params; }
  // Whether a handler with additionals answers the record (deferred and immediate runs,
  // and the test of Execute).
  static bool Accepts(const Additionals& additionals, const Params& params) {
    (void)additionals, (void)params;
    return true;
  }
  // Right before the handler is called: hands it what it carries through the record.
  static void Prepare(const Additionals& additionals, Params& params) { (void)additionals, (void)params; }
  // The handler leaves the event (removed, or the event goes): frees what it owns.
  static void Release(Additionals& additionals) { (void)additionals; }
};

// Records passed to handlers. Every record starts with the queue that runs it (null when
// the event runs at once), so a handler can tell a deferred run from an immediate one.
struct MOnNotifyParams {
  MEventProcessor* m_Processor = nullptr;
  void* m_Sender = nullptr;  // the object that raised the event; may be null
  int64_t m_Data = 0;        // chosen by the sender: an index, a pointer or 0
  MControl* GetControl() const { return static_cast<MControl*>(m_Sender); }
};
template <class T>
struct MOnItemParams : MOnNotifyParams {
  T m_Item{};
};
struct MOnSystemEventParams : MOnNotifyParams {
  MSystemEventParams* m_Event = nullptr;
};
struct MOnThreadNotifyParams {
  MEventProcessor* m_Processor = nullptr;
  MThread* m_Thread = nullptr;
};

namespace MPrivate {
// The methods that handlers of one record type and target class call, each kept once: a
// handler points at its method's entry instead of holding the method (16 bytes), as the
// process's parameters hold tens of thousands of handlers and only some hundreds of
// methods. Entries are made by the first handler of their method and stay (at their
// address) until the table goes with the library's static objects.
//
// Threads: [any-thread] (where handlers are added: not the audio thread). The table has a
// spin lock of its own, held for one look-up and taken before the event lock, so that it
// holds also while the global state is down (when events take no lock); entries are read
// without it, as they never change.
template <class Params, class Target>
class MHandlerMethods {
 public:
  using Method = void (Target::*)(Params&);
  struct Entry {
    Method m_Method;
  };

  // The entry of method, made the first time.
  static const Entry* Intern(Method method) {
    MHandlerMethods& table = Table();
    while (table.m_Busy.exchange(true, std::memory_order_acquire)) PlatformPause();
    struct Leave {
      std::atomic<bool>& busy;
      ~Leave() { busy.store(false, std::memory_order_release); }
    } leave{table.m_Busy};
    return table.Find(method);
  }
  // As Intern, for the adding site Site (a tag: the event's class and the owner's): its
  // last entry when the method is the same (a site mostly adds one method over and over,
  // as a registry its handler to every parameter), so that only a change of method looks
  // in the table.
  template <class Site>
  static const Entry* InternAt(Method method) {
    static std::atomic<const Entry*> last{nullptr};
    const Entry* entry = last.load(std::memory_order_acquire);
    if (entry && entry->m_Method == method) return entry;
    entry = Intern(method);
    last.store(entry, std::memory_order_release);
    return entry;
  }

  MHandlerMethods() = default;
  MHandlerMethods(const MHandlerMethods&) = delete;
  MHandlerMethods& operator=(const MHandlerMethods&) = delete;
  ~MHandlerMethods() {
    for (uint32_t i = 0; i < m_Capacity; ++i) delete m_Slots[i];
    delete[] m_Slots;
  }

 private:
  static MHandlerMethods& Table() {
    static MHandlerMethods table;
    return table;
  }
  static uint32_t Hash(Method method) {
    uint64_t words[2] = {};
    static_assert(sizeof(Method) <= sizeof(words));
    std::memcpy(words, &method, sizeof(Method));
    return static_cast<uint32_t>(((words[0] ^ (words[1] * 0x9e3779b97f4a7c15ull)) * 0x9e3779b97f4a7c15ull) >> 32);
  }
  // Open addressing over a power-of-two table at most half full; throws std::bad_alloc
  // (and keeps the table) when it cannot grow.
  const Entry* Find(Method method) {
    const uint32_t hash = Hash(method);
    if (m_Capacity > 0)
      for (uint32_t i = hash & (m_Capacity - 1);; i = (i + 1) & (m_Capacity - 1)) {
        if (!m_Slots[i]) break;
        if (m_Slots[i]->m_Method == method) return m_Slots[i];
      }
    if (2 * (m_Count + 1) > m_Capacity) Grow();
    std::unique_ptr<Entry> entry(new Entry{method});
    uint32_t i = hash & (m_Capacity - 1);
    while (m_Slots[i]) i = (i + 1) & (m_Capacity - 1);
    m_Slots[i] = entry.release();
    ++m_Count;
    return m_Slots[i];
  }
  void Grow() {
    const uint32_t capacity = m_Capacity ? 2 * m_Capacity : 64;
    Entry** slots = new Entry*[capacity]();
    for (uint32_t k = 0; k < m_Capacity; ++k) {
      if (!m_Slots[k]) continue;
      uint32_t i = Hash(m_Slots[k]->m_Method) & (capacity - 1);
      while (slots[i]) i = (i + 1) & (capacity - 1);
      slots[i] = m_Slots[k];
    }
    delete[] m_Slots;
    m_Slots = slots;
    m_Capacity = capacity;
  }

  Entry** m_Slots = nullptr;  // owned, with the entries
  uint32_t m_Capacity = 0;
  uint32_t m_Count = 0;
  std::atomic<bool> m_Busy{false};
};
}  // namespace MPrivate

// One handler: a member function of a target. The owner's method is kept as a method of
// the target's class (Make converts it, which the language allows for a method of a class
// derived from it without virtual bases), and called on the target: the conversion keeps
// the adjustment from the target to the owner. The method lives in its entry of
// MPrivate::MHandlerMethods, so a handler with no additionals takes 16 bytes.
template <class Params, class Target, class Additionals>
struct MHandler {
  using Method = void (Target::*)(Params&);
  using Methods = MPrivate::MHandlerMethods<Params, Target>;

  // [any-thread] method of owner.
  template <class Owner>
  static MHandler Make(Owner* owner, void (Owner::*method)(Params&), const Additionals& additionals = Additionals()) {
    return Make(static_cast<Target*>(owner), Methods::Intern(static_cast<Method>(method)), additionals);
  }
  static MHandler Make(Target* target, const typename Methods::Entry* method, const Additionals& additionals) {
    MHandler handler;
    handler.m_Target = target;
    handler.m_Method = method;
    handler.m_Additionals = additionals;
    return handler;
  }
  void Call(Params& params) const { (m_Target->*m_Method->m_Method)(params); }
  // The method (null for an empty handler).
  Method GetMethod() const { return m_Method ? m_Method->m_Method : nullptr; }

  Target* m_Target = nullptr;
  // The method's entry; null for an empty handler.
  const typename Methods::Entry* m_Method = nullptr;
  // Takes no room when the handlers carry nothing (MHandlerNoAdditionals).
  [[no_unique_address]] Additionals m_Additionals{};
};

namespace MPrivate {
// One run of an event's handlers on this thread. Handlers that remove handlers of the same
// event or destroy it adjust or stop the runs of their own thread through this chain.
struct MEventRun {
  const MEventBase* m_Event;
  int m_Index;
  int m_Count;
  bool m_Destroyed;
  MEventRun* m_Outer;
};
MEventRun*& CurrentEventRuns();
// A handler at index was removed from event: runs of this thread step back over it.
void NoteHandlerRemoved(const MEventBase* event, int index);
// The event is being destroyed: runs of this thread stop after the current handler.
void NoteEventDestroyed(const MEventBase* event);
// Before a deferred run calls a handler of target: false when the target is closed (the
// handler is skipped); otherwise the drain run of event on this thread, if any, records the
// target until LeaveDeferredHandler, so a closing thread waits for the call to return.
bool EnterDeferredHandler(const MEventBase* event, const MEventTarget* target);
void LeaveDeferredHandler(const MEventBase* event);
}  // namespace MPrivate

// The kInlinePending of an event that is only ever raised at once: it has no record store
// at all, and its Execute and kin (and its forwarding handler) do not compile.
constexpr int kEventNeverDeferred = -1;

// Whether an event is also an MEventTarget (see MEvent).
enum class MEventAsTarget : bool { kNo, kYes };

namespace MPrivate {
struct MNoEventTarget {};
template <MEventAsTarget kAsTarget>
using MEventTargetPart = std::conditional_t<kAsTarget == MEventAsTarget::kYes, MEventTarget, MNoEventTarget>;
}  // namespace MPrivate

namespace MPrivate {
// An event's deferred records and the queue they were deferred on (null until the first
// deferral), all under the event lock. With room for K records in place.
template <class Params, int K>
class MPendingRecords {
 public:
  MEventProcessor* GetProcessor() const { return m_Processor; }
  int GetCount() const { return m_Records.GetCount(); }
  Params& operator[](int index) { return m_Records[index]; }
  // Remembers processor as the event's queue and appends record.
  void Add(MEventProcessor& processor, const Params& record) {
    m_Processor = &processor;
    m_Records.Add(record);
  }
  void Delete(int index) { m_Records.Delete(index, 0, 0); }
  void Clear() { m_Records.Clear(0, 0); }
  // Room for count records; deleting and clearing keep it.
  void Reserve(int count) { m_Records.AllocateUp(count); }

 private:
  MEventProcessor* m_Processor = nullptr;
  MStaticList<Params, K> m_Records;
};

// Without room in place: the queue and the records live in a block made by the first
// deferral and kept until the event goes, so an event that is only ever raised at once
// (most of them) pays one pointer instead of the queue pointer and an empty list.
template <class Params>
class MPendingRecords<Params, 0> {
 public:
  MPendingRecords() = default;
  MPendingRecords(const MPendingRecords&) = delete;
  MPendingRecords& operator=(const MPendingRecords&) = delete;
  ~MPendingRecords() { delete m_Made.load(std::memory_order_relaxed); }

  // Read without the lock by the counts of the event: the block is published whole.
  MEventProcessor* GetProcessor() const {
    const Made* made = m_Made.load(std::memory_order_acquire);
    return made ? made->m_Processor : nullptr;
  }
  int GetCount() const {
    const Made* made = m_Made.load(std::memory_order_acquire);
    return made ? made->m_Records.GetCount() : 0;
  }
  // index below GetCount(), so the block exists.
  Params& operator[](int index) { return m_Made.load(std::memory_order_relaxed)->m_Records[index]; }
  // Makes the block on the first call, and grows the records beyond the room Reserve made
  // (the only allocations here).
  void Add(MEventProcessor& processor, const Params& record) {
    Made& made = GetMade();
    made.m_Processor = &processor;
    made.m_Records.Add(record);
  }
  // Makes the block and room for count records in it, so that deferrals while no more than
  // count wait allocate nothing; deleting and clearing keep the room.
  void Reserve(int count) { GetMade().m_Records.AllocateUp(count); }
  void Delete(int index) { m_Made.load(std::memory_order_relaxed)->m_Records.Delete(index, 0, 0); }
  void Clear() {
    if (Made* made = m_Made.load(std::memory_order_relaxed)) made->m_Records.Clear(0, 0);
  }

 private:
  struct Made {
    MEventProcessor* m_Processor = nullptr;
    MStaticList<Params, 0> m_Records;
  };
  Made& GetMade() {
    Made* made = m_Made.load(std::memory_order_relaxed);
    if (!made) {
      made = new Made;
      m_Made.store(made, std::memory_order_release);
    }
    return *made;
  }
  std::atomic<Made*> m_Made{nullptr};
};

// An event never deferred: nothing pending, ever, and no room taken (the event holds it
// without an address of its own).
template <class Params>
class MPendingRecords<Params, kEventNeverDeferred> {
 public:
  MEventProcessor* GetProcessor() const { return nullptr; }
  int GetCount() const { return 0; }
  void Clear() {}
};

// An event's handlers in order: the first K in the event itself, the rest in a block from
// malloc of the next power of two. Parameters' events mostly hold two handlers and some
// three, so the third takes a one-slot block instead of moving all of them to a block of
// four. Handlers are plain records (moved as bytes); no lock, the event's lock guards it.
// The block's size follows from the count, so the list keeps none: its last four bytes
// are padding that a member declared after an event with [[no_unique_address]] may use
// (a parameter's flags sit in its inline events' tails).
template <class Handler, int K>
class MHandlerList {
  static_assert(K >= 1, "room for one handler at least");
  static_assert(std::is_trivially_copyable_v<Handler>, "handlers move as bytes");

 public:
  MHandlerList() = default;
  MHandlerList(const MHandlerList&) = delete;
  MHandlerList& operator=(const MHandlerList&) = delete;
  ~MHandlerList() { std::free(m_More); }

  int GetCount() const { return m_Count; }
  // index 0 .. GetCount() - 1.
  Handler& operator[](int index) { return index < K ? m_InPlace[index] : m_More[index - K]; }
  const Handler& operator[](int index) const { return index < K ? m_InPlace[index] : m_More[index - K]; }
  // Appends; throws std::bad_alloc (and keeps the list) when the block cannot grow.
  void Add(const Handler& handler) {
    if (m_Count >= K) {
      // The block holds at least the next power of two of the handlers beyond K (a delete
      // keeps it), so it can be full only when their number is a power of two, or zero (no
      // block yet); it is then made twice that number of slots (one slot first).
      const int beyond = m_Count - K;
      if ((beyond & (beyond - 1)) == 0) {
        const int capacity = beyond == 0 ? 1 : beyond * 2;
        void* block = std::realloc(static_cast<void*>(m_More), static_cast<size_t>(capacity) * sizeof(Handler));
        if (!block) throw std::bad_alloc();
        m_More = static_cast<Handler*>(block);
      }
    }
    std::memcpy(static_cast<void*>(&(*this)[m_Count]), &handler, sizeof(Handler));
    ++m_Count;
  }
  // Removes the handler at index, keeping the order of the others; the block goes with the
  // last handler beyond K.
  void Delete(int index) {
    for (int i = index; i + 1 < m_Count; ++i) std::memcpy(static_cast<void*>(&(*this)[i]), &(*this)[i + 1], sizeof(Handler));
    --m_Count;
    if (m_Count <= K && m_More) {
      std::free(m_More);
      m_More = nullptr;
    }
  }
  void Clear() {
    m_Count = 0;
    std::free(m_More);
    m_More = nullptr;
  }

 private:
  Handler m_InPlace[K];
  // Owned: slots for the handlers from index K on (see Add for how many); null while the
  // count is K or less.
  Handler* m_More = nullptr;
  int32_t m_Count = 0;
};
}  // namespace MPrivate

// kInlineHandlers: the handlers held in the event itself; the ones after them go to a block
// from malloc (MPrivate::MHandlerList). Two suit most events (a parameter's edited event has
// its owner and the plug-in above it); an event with one known handler keeps room for one.
// kInlinePending: the deferred records held in the event itself. With 0 the first deferral
// allocates the record store together with the queue pointer (kept from then on), so an
// event with 0 that is deferred from the audio thread reserves its records first
// (ReserveDeferrals); raising at once never touches the store. With kEventNeverDeferred
// the event has no store: parameters' events that only ever run at once save its pointer.
// kAsTarget: whether the event is itself a target, so that other events can hook it (its
// forwarding handler OnEvent, or a method of a class derived from it). Such an event carries
// an MEventTarget besides its vtable (24 bytes); kNo leaves that out (a parameter's inline
// events, whose tens of thousands nobody hooks).
template <class Params, class Additionals = MHandlerNoAdditionals, int kInlineHandlers = 2, int kInlinePending = 1,
          MEventAsTarget kAsTarget = MEventAsTarget::kYes>
class MEvent : public MEventBase, public MPrivate::MEventTargetPart<kAsTarget> {
 public:
  using Handler = MHandler<Params, MEventTarget, Additionals>;
  using Traits = MHandlerTraits<Params, Additionals>;
  static constexpr bool kDeferrable = kInlinePending != kEventNeverDeferred;

  MEvent() = default;
  // Leaves its queue and its targets; a run of this event by another thread's drain is
  // waited for first.
  ~MEvent() override;

  // [any-thread] Appends a handler and registers this event with the owner. The same
  // target and method twice gives two handlers.
  template <class Owner, class P>
  void Add(Owner* owner, void (Owner::*method)(P&), const Additionals& additionals = Additionals()) {
    static_assert(std::is_same_v<P, Params>, "the handler takes the event's record");
    AddMethod(static_cast<MEventTarget*>(owner), static_cast<typename Handler::Method>(method), additionals, false,
              Handler::Methods::template InternAt<void(MEvent*, Owner*)>);
  }
  void AddHandler(const Handler& handler);
  // [any-thread] As Add, unless the same target and method are already there.
  template <class Owner, class P>
  void AddAvoidDuplicates(Owner* owner, void (Owner::*method)(P&), const Additionals& additionals = Additionals()) {
    static_assert(std::is_same_v<P, Params>, "the handler takes the event's record");
    AddMethod(static_cast<MEventTarget*>(owner), static_cast<typename Handler::Method>(method), additionals, true,
              Handler::Methods::template InternAt<void(MEvent*, Owner*)>);
  }
  // [any-thread] Removes every handler of target.
  void Delete(MEventTarget* target) override;

  // [any-thread] Calls every handler now, without a lock, with one shared copy of params.
  // A handler's MException is dropped and it does not count; any other exception goes to
  // MFATALEXCEPTION. True when at least one handler returned normally. Handlers added
  // during the run wait for the next; removed ones are skipped; a destroyed event stops it.
  bool ExecuteImmediately(Params params) { return RunHandlers(params, "MEvent::ExecuteImmediately", false); }
  // As above, with a foreign exception reported under functionName (the operation on whose
  // behalf the event runs).
  bool ExecuteImmediately(Params params, const char* functionName) { return RunHandlers(params, functionName, false); }

  // [any-thread] Defers one run on processor with a copy of params; false (nothing
  // stored) when no handler of an open target accepts params (MHandlerTraits).
  bool Execute(MEventProcessor& processor, Params params)
    requires(kDeferrable)
  {
    MEventSynchronizer synchronizer;
    Traits::Normalize(params);
    if (!ReachesOpenTarget(params)) return false;
    return Defer(processor, params);
  }
  // [any-thread] As Execute, unless a pending record has the same sender and data.
  bool ExecuteOnce(MEventProcessor& processor, MOnNotifyParams params)
    requires(kDeferrable && std::is_same_v<Params, MOnNotifyParams>)
  {
    MEventSynchronizer synchronizer;
    if (!ReachesOpenTarget()) return false;
    for (int i = 0; i < m_Pending.GetCount(); ++i)
      if (m_Pending[i].m_Sender == params.m_Sender && m_Pending[i].m_Data == params.m_Data) return true;
    return Defer(processor, params);
  }
  // [any-thread] As Execute, unless any record is pending (the waiting one stays).
  bool ExecuteOnceNoCheck(MEventProcessor& processor, MOnNotifyParams params)
    requires(kDeferrable && std::is_same_v<Params, MOnNotifyParams>)
  {
    MEventSynchronizer synchronizer;
    if (!ReachesOpenTarget()) return false;
    if (m_Pending.GetCount() > 0) return true;
    return Defer(processor, params);
  }
  void ExecutePendingEvent() override;
  void RemovePendingEvents() override;
  // [main-thread] Makes room for count deferred records now (the store of an event without
  // inline room included), so that deferring allocates nothing while no more than count
  // wait: what an event deferred from the audio thread does at set-up. The room stays.
  void ReserveDeferrals(int count)
    requires(kDeferrable)
  {
    MEventSynchronizer synchronizer;
    m_Pending.Reserve(count);
  }

  // The forwarding handler: another event hooks this one to run it along, deferred on the
  // same queue when the record came from one.
  void OnEvent(Params& params)
    requires(kDeferrable && kAsTarget == MEventAsTarget::kYes)
  {
    if (params.m_Processor) Execute(*params.m_Processor, params);
    else ExecuteImmediately(params);
  }

  int GetHandlerCount() const { return m_Handlers.GetCount(); }
  // Borrowed; index 0 .. GetHandlerCount() - 1.
  const Handler& GetHandler(int index) const { return m_Handlers[index]; }
  int GetPendingCount() const { return m_Pending.GetCount(); }
  MEventProcessor* GetProcessor() const { return m_Pending.GetProcessor(); }

 private:
  // Add and AddAvoidDuplicates (unique): finds the method's entry through intern (the
  // adding site's), then adds under one hold of the event lock.
  using Intern = const typename Handler::Methods::Entry* (*)(typename Handler::Method);
  void AddMethod(MEventTarget* target, typename Handler::Method method, const Additionals& additionals, bool unique, Intern intern);
  // AddHandler under the event lock.
  void AddHandlerHeld(const Handler& handler);
  bool Defer(MEventProcessor& processor, const Params& params);
  // deferred: a run from the queue, which skips the handlers of closed targets.
  bool RunHandlers(Params& params, const char* functionName, bool deferred);
  bool ReachesOpenTarget() const override;
  // Whether a handler of an open target accepts params.
  bool ReachesOpenTarget(const Params& params) const;
  void ForgetPendingRecords() override { m_Pending.Clear(); }

  // Potentially overlapping, so that the list's tail padding is the event's (see
  // MHandlerList).
  [[no_unique_address]] MPrivate::MHandlerList<Handler, kInlineHandlers> m_Handlers;
  // With the queue they were deferred on; no room when never deferred.
  [[no_unique_address]] MPrivate::MPendingRecords<Params, kInlinePending> m_Pending;
};

// An event that makes its MEvent with the first handler: objects that carry several events
// most of which never get one (every parameter has six, and a product holds tens of
// thousands of parameters) pay one pointer for each empty event instead of a whole event.
// Raising an event without handlers does what an MEvent without handlers does (nothing;
// false where that returns false). The event made is MEvent<Params, Additionals,
// kInlineHandlers, kInlinePending, kAsTarget>: one only ever raised at once that nothing
// hooks (kEventNeverDeferred, MEventAsTarget::kNo) takes 56 bytes instead of 128 (for
// MOnNotifyParams).
//
// Threads: Add and AddAvoidDuplicates allocate the first time, so they belong to the main
// thread (set-up, editors); two threads adding at once still end with one event. Raising,
// Delete and the counts are for any thread and never allocate. The event lives until the
// owner goes.
template <class Params, class Additionals = MHandlerNoAdditionals, int kInlineHandlers = 2, int kInlinePending = 1,
          MEventAsTarget kAsTarget = MEventAsTarget::kYes>
class MLazyEvent {
 public:
  using Event = MEvent<Params, Additionals, kInlineHandlers, kInlinePending, kAsTarget>;

  MLazyEvent() = default;
  MLazyEvent(const MLazyEvent&) = delete;
  MLazyEvent& operator=(const MLazyEvent&) = delete;
  // Deletes the event, which leaves its queue and its targets as an MEvent member would.
  ~MLazyEvent() { delete m_Event.load(std::memory_order_acquire); }

  // [main-thread] As MEvent::Add; makes the event first.
  template <class Owner, class P>
  void Add(Owner* owner, void (Owner::*method)(P&), const Additionals& additionals = Additionals()) {
    Made().Add(owner, method, additionals);
  }
  // [main-thread] As MEvent::AddAvoidDuplicates; makes the event first.
  template <class Owner, class P>
  void AddAvoidDuplicates(Owner* owner, void (Owner::*method)(P&), const Additionals& additionals = Additionals()) {
    Made().AddAvoidDuplicates(owner, method, additionals);
  }
  // [any-thread] Removes every handler of target.
  void Delete(MEventTarget* target) {
    if (Event* event = Find()) event->Delete(target);
  }
  // [any-thread] As the MEvent members of the same names.
  bool ExecuteImmediately(Params params) {
    Event* event = Find();
    return event && event->ExecuteImmediately(params);
  }
  bool ExecuteImmediately(Params params, const char* functionName) {
    Event* event = Find();
    return event && event->ExecuteImmediately(params, functionName);
  }
  bool Execute(MEventProcessor& processor, Params params)
    requires(Event::kDeferrable)
  {
    Event* event = Find();
    return event && event->Execute(processor, params);
  }
  bool ExecuteOnceNoCheck(MEventProcessor& processor, MOnNotifyParams params)
    requires(Event::kDeferrable && std::is_same_v<Params, MOnNotifyParams>)
  {
    Event* event = Find();
    return event && event->ExecuteOnceNoCheck(processor, params);
  }

  int GetHandlerCount() const {
    const Event* event = Find();
    return event ? event->GetHandlerCount() : 0;
  }
  int GetPendingCount() const {
    const Event* event = Find();
    return event ? event->GetPendingCount() : 0;
  }
  // [any-thread] The event; null while no handler was ever added. Owned by this object.
  Event* Find() const { return m_Event.load(std::memory_order_acquire); }

 private:
  Event& Made() {
    Event* event = Find();
    if (event) return *event;
    Event* made = new Event;
    if (m_Event.compare_exchange_strong(event, made, std::memory_order_acq_rel, std::memory_order_acquire)) return *made;
    delete made;
    return *event;
  }

  std::atomic<Event*> m_Event{nullptr};
};

// ---- Members -----------------------------------------------------------------------------

template <class Unhook>
void MEventBase::UnhookFromQueue(Unhook&& unhook) {
  for (int attempt = 0;; ++attempt) {
    {
      MEventSynchronizer synchronizer;
      if (!IsRunningElsewhere(this)) {
        unhook();
        return;
      }
    }
    if (attempt < 64) PlatformPause();
    else YieldToAnyThread();
  }
}

template <class Params, class Additionals, int kInlineHandlers, int kInlinePending, MEventAsTarget kAsTarget>
MEvent<Params, Additionals, kInlineHandlers, kInlinePending, kAsTarget>::~MEvent() {
  MPrivate::NoteEventDestroyed(this);
  if (m_Pending.GetProcessor() || m_Handlers.GetCount() > 0) {
    UnhookFromQueue([this] {
      // Entries and pending records correspond; without records the queue holds no entry
      // (and may be gone already).
      if (m_Pending.GetProcessor() && m_Pending.GetCount() > 0) m_Pending.GetProcessor()->UnRegisterEvent(*this);
      m_Pending.Clear();
      for (int i = 0; i < m_Handlers.GetCount(); ++i) UnregisterFrom(*m_Handlers[i].m_Target);
      for (int i = 0; i < m_Handlers.GetCount(); ++i) Traits::Release(m_Handlers[i].m_Additionals);
      m_Handlers.Clear();
    });
  }
}

template <class Params, class Additionals, int kInlineHandlers, int kInlinePending, MEventAsTarget kAsTarget>
void MEvent<Params, Additionals, kInlineHandlers, kInlinePending, kAsTarget>::AddHandler(const Handler& handler) {
  MEventSynchronizer synchronizer;
  AddHandlerHeld(handler);
}

template <class Params, class Additionals, int kInlineHandlers, int kInlinePending, MEventAsTarget kAsTarget>
void MEvent<Params, Additionals, kInlineHandlers, kInlinePending, kAsTarget>::AddHandlerHeld(const Handler& handler) {
  m_Handlers.Add(handler);
  RegisterWith(*handler.m_Target);
}

template <class Params, class Additionals, int kInlineHandlers, int kInlinePending, MEventAsTarget kAsTarget>
void MEvent<Params, Additionals, kInlineHandlers, kInlinePending, kAsTarget>::AddMethod(MEventTarget* target, typename Handler::Method method, const Additionals& additionals, bool unique, Intern intern) {
  const Handler handler = Handler::Make(target, intern(method), additionals);
  MEventSynchronizer synchronizer;
  if (unique)
    for (int i = 0; i < m_Handlers.GetCount(); ++i)
      if (m_Handlers[i].m_Target == target && m_Handlers[i].GetMethod() == method) {
        Additionals dropped = handler.m_Additionals;
        Traits::Release(dropped);
        return;
      }
  AddHandlerHeld(handler);
}

template <class Params, class Additionals, int kInlineHandlers, int kInlinePending, MEventAsTarget kAsTarget>
void MEvent<Params, Additionals, kInlineHandlers, kInlinePending, kAsTarget>::Delete(MEventTarget* target) {
  MEventSynchronizer synchronizer;
  bool removed = false;
  for (int i = 0; i < m_Handlers.GetCount();) {
    if (m_Handlers[i].m_Target == target) {
      Traits::Release(m_Handlers[i].m_Additionals);
      m_Handlers.Delete(i);
      MPrivate::NoteHandlerRemoved(this, i);
      removed = true;
    } else {
      ++i;
    }
  }
  if (removed) UnregisterFrom(*target);
}

template <class Params, class Additionals, int kInlineHandlers, int kInlinePending, MEventAsTarget kAsTarget>
bool MEvent<Params, Additionals, kInlineHandlers, kInlinePending, kAsTarget>::RunHandlers(Params& params, const char* functionName, bool deferred) {
  MPrivate::MEventRun run{this, 0, m_Handlers.GetCount(), false, MPrivate::CurrentEventRuns()};
  MPrivate::CurrentEventRuns() = &run;
  bool anyReturned = false;
  for (; run.m_Index < run.m_Count; ++run.m_Index) {
    // Read anew each time: an added handler may have moved the storage.
    Handler handler = m_Handlers[run.m_Index];
    if (!Traits::Accepts(handler.m_Additionals, params)) continue;
    if (deferred && !MPrivate::EnterDeferredHandler(this, handler.m_Target)) continue;
    try {
      Traits::Prepare(handler.m_Additionals, params);
      handler.Call(params);
      anyReturned = true;
    } catch (MException&) {
    } catch (...) {
      MFATALEXCEPTION(MSystemExceptionText(functionName));
    }
    if (deferred) MPrivate::LeaveDeferredHandler(this);
    if (run.m_Destroyed) break;  // nothing of this event may be touched any more
  }
  MPrivate::CurrentEventRuns() = run.m_Outer;
  return anyReturned;
}

template <class Params, class Additionals, int kInlineHandlers, int kInlinePending, MEventAsTarget kAsTarget>
bool MEvent<Params, Additionals, kInlineHandlers, kInlinePending, kAsTarget>::Defer(MEventProcessor& processor, const Params& params) {
  Params record = params;
  record.m_Processor = &processor;
  m_Pending.Add(processor, record);
  processor.ExecuteEvent(*this);
  return true;
}

template <class Params, class Additionals, int kInlineHandlers, int kInlinePending, MEventAsTarget kAsTarget>
bool MEvent<Params, Additionals, kInlineHandlers, kInlinePending, kAsTarget>::ReachesOpenTarget() const {
  for (int i = 0; i < m_Handlers.GetCount(); ++i)
    if (!m_Handlers[i].m_Target->IsClosed()) return true;
  return false;
}

template <class Params, class Additionals, int kInlineHandlers, int kInlinePending, MEventAsTarget kAsTarget>
bool MEvent<Params, Additionals, kInlineHandlers, kInlinePending, kAsTarget>::ReachesOpenTarget(const Params& params) const {
  for (int i = 0; i < m_Handlers.GetCount(); ++i)
    if (!m_Handlers[i].m_Target->IsClosed() && Traits::Accepts(m_Handlers[i].m_Additionals, params)) return true;
  return false;
}

template <class Params, class Additionals, int kInlineHandlers, int kInlinePending, MEventAsTarget kAsTarget>
void MEvent<Params, Additionals, kInlineHandlers, kInlinePending, kAsTarget>::ExecutePendingEvent() {
  if constexpr (kDeferrable) {
    Params record;
    {
      MEventSynchronizer synchronizer;
      if (m_Pending.GetCount() == 0) return;
      record = m_Pending[0];
      m_Pending.Delete(0);
      // Called directly rather than by the queue's drain, the run's queue entry is still
      // there; left behind, it would outlive this event.
      if (MEventProcessor* processor = m_Pending.GetProcessor()) processor->DropSurplusEntry(*this, m_Pending.GetCount());
    }
    RunHandlers(record, "MEvent::ExecutePendingEvent", true);
  }
}

template <class Params, class Additionals, int kInlineHandlers, int kInlinePending, MEventAsTarget kAsTarget>
void MEvent<Params, Additionals, kInlineHandlers, kInlinePending, kAsTarget>::RemovePendingEvents() {
  MEventSynchronizer synchronizer;
  if (m_Pending.GetCount() == 0) return;
  if (MEventProcessor* processor = m_Pending.GetProcessor()) processor->UnRegisterEvent(*this);
  m_Pending.Clear();
}

// ---- Tagged objects ----------------------------------------------------------------------

// N slots of (tag, kind, object); tag -1 marks a free slot, kind 2 an owned object.
template <int N>
class MTagSet {
 public:
  struct Slot {
    int32_t m_Tag = -1;
    int32_t m_Kind = 0;
    MTaggedObject* m_Object = nullptr;
  };
  enum : int32_t { kReferenced = 0, kOwned = 2 };

  MTagSet() = default;
  MTagSet(const MTagSet&) = delete;
  MTagSet& operator=(const MTagSet&) = delete;
  // Deletes the owned objects, slot by slot in order; referenced ones are left alone.
  ~MTagSet() {
    for (Slot& slot : m_Slots) ReleaseSlot(slot);
  }

  // Puts object under tag (replacing what the tag held); owned objects are deleted with the
  // slot. Returns false when every slot is taken (an owned object is then deleted at once).
  bool Set(int32_t tag, MTaggedObject* object, bool owned) {
    Slot* free = nullptr;
    for (Slot& slot : m_Slots) {
      if (slot.m_Tag == tag) {
        free = &slot;
        break;
      }
      if (!free && slot.m_Tag == -1) free = &slot;
    }
    if (!free) {
      if (owned) delete object;
      return false;
    }
    if (free->m_Object != object) ReleaseSlot(*free);
    free->m_Tag = tag;
    free->m_Kind = owned ? kOwned : kReferenced;
    free->m_Object = object;
    return true;
  }
  // Borrowed: the object under tag, or null.
  MTaggedObject* Get(int32_t tag) const {
    for (const Slot& slot : m_Slots)
      if (slot.m_Tag == tag && tag != -1) return slot.m_Object;
    return nullptr;
  }
  // Slot i (0 to N - 1), for owners that place a tag in a chosen slot.
  Slot& GetSlot(int i) { return m_Slots[i]; }
  const Slot& GetSlot(int i) const { return m_Slots[i]; }
  static constexpr int GetSlotCount() { return N; }
  // Frees the tag's slot (deleting an owned object).
  void Remove(int32_t tag) {
    for (Slot& slot : m_Slots)
      if (slot.m_Tag == tag && tag != -1) ReleaseSlot(slot);
  }

 private:
  static void ReleaseSlot(Slot& slot) {
    if (slot.m_Tag == -1) return;
    slot.m_Tag = -1;
    MTaggedObject* object = slot.m_Object;
    slot.m_Object = nullptr;
    if (slot.m_Kind == kOwned && object) delete object;
    slot.m_Kind = 0;
  }
  Slot m_Slots[N];
};

// An MTagSet made with its first tag: objects that exist by the thousand and are rarely
// tagged (parameters) pay one pointer until then instead of N slots. Reading, removing and
// the const slots of a set never made find nothing and make nothing.
//
// Threads: as MTagSet, no lock; the owner's thread (the main thread for parameters).
template <int N>
class MLazyTagSet {
 public:
  using Slot = typename MTagSet<N>::Slot;

  MLazyTagSet() = default;
  MLazyTagSet(const MLazyTagSet&) = delete;
  MLazyTagSet& operator=(const MLazyTagSet&) = delete;

  // As MTagSet::Set; makes the set first (an owned object is deleted when that throws).
  bool Set(int32_t tag, MTaggedObject* object, bool owned) {
    if (!m_Set) {
      try {
        m_Set = std::make_unique<MTagSet<N>>();
      } catch (...) {
        if (owned) delete object;
        throw;
      }
    }
    return m_Set->Set(tag, object, owned);
  }
  // Borrowed: the object under tag, or null.
  MTaggedObject* Get(int32_t tag) const { return m_Set ? m_Set->Get(tag) : nullptr; }
  // Slot i (0 to N - 1); the writable one makes the set, the const one of a set never
  // made is a free slot.
  Slot& GetSlot(int i) { return Made().GetSlot(i); }
  const Slot& GetSlot(int i) const {
    static const Slot free;
    return m_Set ? m_Set->GetSlot(i) : free;
  }
  static constexpr int GetSlotCount() { return N; }
  void Remove(int32_t tag) {
    if (m_Set) m_Set->Remove(tag);
  }
  // Whether a tag was ever set (or a writable slot asked for).
  bool IsMade() const { return m_Set != nullptr; }

 private:
  MTagSet<N>& Made() {
    if (!m_Set) m_Set = std::make_unique<MTagSet<N>>();
    return *m_Set;
  }
  std::unique_ptr<MTagSet<N>> m_Set;
};
