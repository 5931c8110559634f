#pragma once
// MEventGate: lets the audio thread defer events on the main-thread queue without ever
// waiting in real time. Open when the global event lock could be had at once (it is then
// held for the gate's scope, so the queue operations inside re-enter it instead of
// waiting) and the queue has room for a few entries within its fixed part (so adding one
// never allocates). A closed gate holds nothing: the caller hands its work to the main
// thread another way. In an offline block (OfflineBlock) the gate waits for the lock, and
// the room counts what the block did, not how far the main thread got.
//
// Only queue operations belong inside an open gate: no handler may run while the event
// lock is held (see MEvent.h), so a caller keeps SetParameterProcessing and the like
// outside it.
#include "kernel/MEvent.h"
#include "kernel/MEventProcessor.h"

namespace MPrivate {
// The calling thread's offline block (MEventGate::OfflineBlock).
struct MOfflineBlockState {
  bool m_Active = false;
  int m_Gates = 0;
};
constinit inline thread_local MOfflineBlockState tOfflineBlock{};
}  // namespace MPrivate

class MEventGate {
 public:
  // Entries the queue may hold for the gate to open (its fixed part holds 32; a queue that
  // grew its storage holds as many more as it grew by).
  static constexpr int kRoom = 28;

  // [audio-thread]
  MEventGate() {
    m_Held = MGlobalsInitialized.load(std::memory_order_acquire) != 0;
    MPrivate::MOfflineBlockState& block = MPrivate::tOfflineBlock;
    // An offline block waits for the event lock, which is held only for queue operations.
    if (m_Held && !MGetEventLock().Enter(block.m_Active, 1, false)) {
      m_Held = false;
      return;
    }
    // In an offline block the room is counted in the gates this block opened since it
    // started on an idle queue, whether their posts found an entry still queued or not, so
    // that a post is refused at the same place in every render however far the message
    // thread got meanwhile; the queue's fixed part still bounds it.
    if (block.m_Active)
      m_Open = ++block.m_Gates <= kRoom && MEventProcessor::Global.GetCount() < kRoom + 2;
    else
      // The room is that of the queue's present storage: a set-up queues an entry for each
      // object of a tree, beyond the fixed part, and the block that burst grew stays, so the
      // gate does not stay closed behind those entries until the main thread has run them.
      m_Open = MEventProcessor::Global.GetRoom() > MEventProcessor::kFixedEntries - kRoom;
  }
  ~MEventGate() {
    if (m_Held) MGetEventLock().Exit(1);
  }
  MEventGate(const MEventGate&) = delete;
  MEventGate& operator=(const MEventGate&) = delete;

  bool IsOpen() const { return m_Open; }

  // [audio-thread] The scope of an offline block, entered after the main thread ran what was
  // queued before it (MMainThread::AwaitQueueRun): the gates this thread opens meanwhile wait
  // for the event lock and count the room in the gates opened since the scope began.
  class OfflineBlock {
   public:
    OfflineBlock() : m_Outer(MPrivate::tOfflineBlock) {
      MPrivate::tOfflineBlock.m_Active = true;
      MPrivate::tOfflineBlock.m_Gates = 0;
    }
    ~OfflineBlock() { MPrivate::tOfflineBlock = m_Outer; }
    OfflineBlock(const OfflineBlock&) = delete;
    OfflineBlock& operator=(const OfflineBlock&) = delete;

   private:
    MPrivate::MOfflineBlockState m_Outer;
  };

  // [audio-thread] Queues one deferred run of event (none while one is pending) when a gate
  // opens at once; false when refused, for the caller to keep the post for its next block.
  // While the global state is down there is no lock to wait for: the post goes in when the
  // queue has room and is dropped otherwise (no main thread drains it then).
  // An event without room for deferred records in place reserves one first
  // (MEvent::ReserveDeferrals).
  template <int kInlineHandlers, int kInlinePending, MEventAsTarget kAsTarget>
  static bool Post(MEvent<MOnNotifyParams, MHandlerNoAdditionals, kInlineHandlers, kInlinePending, kAsTarget>& event,
                   const MOnNotifyParams& params) {
    if (MGlobalsInitialized.load(std::memory_order_acquire) == 0) {
      if (MEventProcessor::Global.GetCount() < kRoom) event.ExecuteOnceNoCheck(MEventProcessor::Global, params);
      return true;
    }
    MEventGate gate;
    if (!gate.IsOpen()) return false;
    event.ExecuteOnceNoCheck(MEventProcessor::Global, params);
    return true;
  }
  // [audio-thread] As above for an event made with its first handler: one without handlers
  // has nothing to run, and the post counts as done.
  static bool Post(MLazyEvent<MOnNotifyParams>& event, const MOnNotifyParams& params) {
    MEvent<MOnNotifyParams>* made = event.Find();
    return !made || Post(*made, params);
  }

 private:
  bool m_Held = false;
  bool m_Open = false;
};
