#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/MEvent.h"

namespace {

// Every test runs with the global state up, so the event lock is taken.
class Events : public ::testing::Test {
 protected:
  void SetUp() override { MGlobalsInitialized = 1; }
  void TearDown() override { MGlobalsInitialized = 0; }
};

struct Listener : MEventTarget {
  std::vector<int64_t> seen;
  std::vector<bool> deferred;
  void OnNotify(MOnNotifyParams& params) {
    seen.push_back(params.m_Data);
    deferred.push_back(params.m_Processor != nullptr);
  }
  void Throw(MOnNotifyParams&) { throw MException("", "skip", 0); }
};

MOnNotifyParams Record(int64_t data, void* sender = nullptr) {
  MOnNotifyParams params;
  params.m_Data = data;
  params.m_Sender = sender;
  return params;
}

TEST_F(Events, NoHandlersMeansNoRunAndNoDeferral) {
  MEvent<MOnNotifyParams> event;
  MEventProcessor queue;
  EXPECT_FALSE(event.ExecuteImmediately(Record(1)));
  EXPECT_FALSE(event.Execute(queue, Record(1)));
  EXPECT_FALSE(event.ExecuteOnce(queue, Record(1)));
  EXPECT_FALSE(event.ExecuteOnceNoCheck(queue, Record(1)));
  EXPECT_EQ(queue.GetCount(), 0);
  queue.ExecuteEvents();
}

TEST_F(Events, ThrowingHandlerDoesNotStopTheNext) {
  MEvent<MOnNotifyParams> event;
  Listener thrower, listener;
  event.Add(&thrower, &Listener::Throw);
  event.Add(&listener, &Listener::OnNotify);
  EXPECT_TRUE(event.ExecuteImmediately(Record(7)));
  EXPECT_EQ(listener.seen, (std::vector<int64_t>{7}));

  MEvent<MOnNotifyParams> onlyThrows;
  onlyThrows.Add(&thrower, &Listener::Throw);
  EXPECT_FALSE(onlyThrows.ExecuteImmediately(Record(1)));
}

TEST_F(Events, DestroyedTargetIsUnhookedFromEveryEvent) {
  MEvent<MOnNotifyParams> first, second;
  Listener stays;
  {
    Listener goes;
    first.Add(&goes, &Listener::OnNotify);
    first.Add(&goes, &Listener::OnNotify);
    second.Add(&goes, &Listener::OnNotify);
    first.Add(&stays, &Listener::OnNotify);
    EXPECT_EQ(goes.GetEventCount(), 2);
  }
  EXPECT_EQ(first.GetHandlerCount(), 1);
  EXPECT_EQ(second.GetHandlerCount(), 0);
  EXPECT_TRUE(first.ExecuteImmediately(Record(3)));
  EXPECT_FALSE(second.ExecuteImmediately(Record(3)));
  EXPECT_EQ(stays.seen, (std::vector<int64_t>{3}));

  {
    MEvent<MOnNotifyParams> shortLived;
    shortLived.Add(&stays, &Listener::OnNotify);
    EXPECT_EQ(stays.GetEventCount(), 2);
  }
  EXPECT_EQ(stays.GetEventCount(), 1);
}

// An event with room for one handler and no deferred record in place acts as any other:
// more handlers run in order, deferred runs keep their records' order and the once-rules,
// and its end takes its queue entries along.
TEST_F(Events, EventWithLittleRoomKeepsHandlerAndRecordOrder) {
  using Small = MEvent<MOnNotifyParams, MHandlerNoAdditionals, 1, 0>;
  MEventProcessor queue;
  Listener first, second;
  {
    Small event;
    EXPECT_FALSE(event.Execute(queue, Record(1)));
    event.Add(&first, &Listener::OnNotify);
    event.Add(&second, &Listener::OnNotify);
    event.Add(&first, &Listener::OnNotify);
    EXPECT_TRUE(event.ExecuteImmediately(Record(1)));
    EXPECT_TRUE(event.Execute(queue, Record(2)));
    EXPECT_TRUE(event.ExecuteOnce(queue, Record(3)));
    EXPECT_TRUE(event.ExecuteOnce(queue, Record(3)));
    EXPECT_EQ(event.GetPendingCount(), 2) << "the same sender and data wait once";
    queue.ExecuteEvents();
    EXPECT_EQ(first.seen, (std::vector<int64_t>{1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(second.seen, (std::vector<int64_t>{1, 2, 3}));
    event.Delete(&first);
    EXPECT_TRUE(event.Execute(queue, Record(4)));
  }
  queue.ExecuteEvents();
  EXPECT_EQ(second.seen.size(), 3u) << "a record queued before the end does not come";
  EXPECT_EQ(first.GetEventCount(), 0);
  EXPECT_EQ(second.GetEventCount(), 0);
}

// Records the order of the calls of all its instances in one shared list.
struct OrderListener : MEventTarget {
  int id = 0;
  std::vector<int>* calls = nullptr;
  void OnNotify(MOnNotifyParams&) { calls->push_back(id); }
};

// Handlers past the room in place live in a block of their own: adding and removing across
// that border, from either side, keeps the order, and the counts of every target follow.
template <class Event>
void CheckOrderAcrossTheBorder() {
  std::vector<int> calls;
  OrderListener listeners[5];
  for (int i = 0; i < 5; ++i) listeners[i].id = i, listeners[i].calls = &calls;
  Event event;
  auto raise = [&] {
    calls.clear();
    event.ExecuteImmediately(Record(0));
    return calls;
  };
  for (int id : {0, 1, 2, 3, 4, 2, 1}) event.Add(&listeners[id], &OrderListener::OnNotify);
  EXPECT_EQ(event.GetHandlerCount(), 7);
  EXPECT_EQ(raise(), (std::vector<int>{0, 1, 2, 3, 4, 2, 1}));
  event.Delete(&listeners[0]);  // from the room in place: the block's first moves in
  EXPECT_EQ(raise(), (std::vector<int>{1, 2, 3, 4, 2, 1}));
  event.Delete(&listeners[2]);  // on both sides of the border
  EXPECT_EQ(raise(), (std::vector<int>{1, 3, 4, 1}));
  event.Delete(&listeners[4]);
  event.Delete(&listeners[3]);
  EXPECT_EQ(raise(), (std::vector<int>{1, 1}));
  for (int id : {3, 0}) event.Add(&listeners[id], &OrderListener::OnNotify);
  EXPECT_EQ(raise(), (std::vector<int>{1, 1, 3, 0}));
  EXPECT_EQ(listeners[1].GetEventCount(), 1);
  EXPECT_EQ(listeners[2].GetEventCount(), 0);
  event.Delete(&listeners[1]);
  EXPECT_EQ(raise(), (std::vector<int>{3, 0}));
  EXPECT_EQ(listeners[1].GetEventCount(), 0);
}

TEST_F(Events, HandlersBeyondTheRoomInPlaceKeepTheirOrder) {
  CheckOrderAcrossTheBorder<MEvent<MOnNotifyParams, MHandlerNoAdditionals, 1, 0>>();
  CheckOrderAcrossTheBorder<MEvent<MOnNotifyParams, MHandlerNoAdditionals, 2, 1>>();
  CheckOrderAcrossTheBorder<MEvent<MOnNotifyParams, MHandlerNoAdditionals, 3, 1>>();
}

// An event without records in place makes its store with the first deferral: before it,
// it has no queue and nothing pending; after it, it acts as any event, also once the
// records were dropped or when it goes with records pending.
TEST_F(Events, EventWithoutRecordsInPlaceMakesItsStoreWhenFirstDeferred) {
  using Immediate = MEvent<MOnNotifyParams, MHandlerNoAdditionals, 2, 0>;
  MEventProcessor queue;
  Listener listener;
  Immediate event;
  event.Add(&listener, &Listener::OnNotify);
  EXPECT_TRUE(event.ExecuteImmediately(Record(1)));
  event.RemovePendingEvents();
  EXPECT_EQ(event.GetProcessor(), nullptr);
  EXPECT_EQ(event.GetPendingCount(), 0);
  EXPECT_TRUE(event.ExecuteOnceNoCheck(queue, Record(2)));
  EXPECT_TRUE(event.ExecuteOnceNoCheck(queue, Record(3)));
  EXPECT_EQ(event.GetProcessor(), &queue);
  EXPECT_EQ(event.GetPendingCount(), 1);
  event.RemovePendingEvents();
  EXPECT_EQ(queue.GetCount(), 0);
  EXPECT_TRUE(event.Execute(queue, Record(4)));
  EXPECT_TRUE(event.Execute(queue, Record(5)));
  event.ExecutePendingEvent();  // run directly: its queue entry goes along
  EXPECT_EQ(queue.GetCount(), 1);
  queue.ExecuteEvents();
  EXPECT_EQ(listener.seen, (std::vector<int64_t>{1, 4, 5}));
  EXPECT_EQ(listener.deferred, (std::vector<bool>{false, true, true}));
  {
    Immediate going;
    going.Add(&listener, &Listener::OnNotify);
    going.Execute(queue, Record(6));
  }
  EXPECT_EQ(queue.GetCount(), 0);
  queue.ExecuteEvents();
  EXPECT_EQ(listener.seen.size(), 3u);
}

TEST_F(Events, DeleteTargetRemovesAllItsHandlersAndDuplicatesCanBeAvoided) {
  MEvent<MOnNotifyParams> event;
  Listener a, b;
  event.Add(&a, &Listener::OnNotify);
  event.AddAvoidDuplicates(&a, &Listener::OnNotify);
  event.Add(&b, &Listener::OnNotify);
  event.Add(&a, &Listener::OnNotify);
  EXPECT_EQ(event.GetHandlerCount(), 3);
  event.Delete(&a);
  EXPECT_EQ(event.GetHandlerCount(), 1);
  EXPECT_EQ(a.GetEventCount(), 0);
  EXPECT_EQ(b.GetEventCount(), 1);
}

// A target keeps one event in place and more in a block that grows and shrinks with the
// count: however many events hold it and in whatever order they let go (its handlers
// deleted, the event destroyed, the same event twice), each one still holding it reaches it,
// and its end unhooks it from all that remain.
TEST_F(Events, TargetInManyEventsLetsGoOfThemInAnyOrder) {
  struct Case {
    int events;
    std::vector<int> releasedInOrder;  // event indices; negative: ~index destroyed, not deleted
  };
  const Case cases[] = {
      {1, {0}},
      {2, {1}},
      {2, {0, 1}},
      {3, {1, ~0}},
      {4, {3, 0, 0}},          // a second release of the same event changes nothing
      {5, {2, ~4, 0}},         // down from a block of 8 to one of 2
      {9, {8, 0, ~4, 1, 7, 2, 3}},
      {17, {0, 16, ~8, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.events);
    std::vector<std::unique_ptr<MEvent<MOnNotifyParams>>> events;
    std::vector<bool> held(static_cast<size_t>(c.events), true);
    {
      Listener listener;
      for (int i = 0; i < c.events; ++i) {
        events.push_back(std::make_unique<MEvent<MOnNotifyParams>>());
        events.back()->Add(&listener, &Listener::OnNotify);
      }
      events[0]->Add(&listener, &Listener::OnNotify);  // a second handler does not count twice
      EXPECT_EQ(listener.GetEventCount(), c.events);
      for (int released : c.releasedInOrder) {
        const int index = released < 0 ? ~released : released;
        if (released < 0) events[static_cast<size_t>(index)].reset();
        else events[static_cast<size_t>(index)]->Delete(&listener);
        held[static_cast<size_t>(index)] = false;
        const int holding = static_cast<int>(std::count(held.begin(), held.end(), true));
        EXPECT_EQ(listener.GetEventCount(), holding);
        listener.seen.clear();
        for (int i = 0; i < c.events; ++i)
          if (events[static_cast<size_t>(i)]) events[static_cast<size_t>(i)]->ExecuteImmediately(Record(i));
        std::vector<int64_t> expected;
        for (int i = 0; i < c.events; ++i)
          if (held[static_cast<size_t>(i)]) expected.insert(expected.end(), i == 0 ? 2 : 1, i);
        EXPECT_EQ(listener.seen, expected);
      }
    }
    for (const auto& event : events) {
      if (event) {
        EXPECT_EQ(event->GetHandlerCount(), 0) << "the target's end unhooks it everywhere";
      }
    }
  }
}

// An event made with its first handler behaves as an MEvent member: empty it raises and
// queues nothing; made, it runs, defers and unhooks as one; going, it leaves the queue and
// its targets.
TEST_F(Events, LazyEventActsAsAnEventOnceItHasAHandler) {
  MEventProcessor queue;
  Listener listener;
  {
    MLazyEvent<MOnNotifyParams> event;
    EXPECT_FALSE(event.ExecuteImmediately(Record(1)));
    EXPECT_FALSE(event.Execute(queue, Record(1)));
    EXPECT_FALSE(event.ExecuteOnceNoCheck(queue, Record(1)));
    event.Delete(&listener);
    EXPECT_EQ(event.Find(), nullptr) << "raising or deleting makes no event";
    EXPECT_EQ(queue.GetCount(), 0);

    event.Add(&listener, &Listener::OnNotify);
    event.AddAvoidDuplicates(&listener, &Listener::OnNotify);
    MEvent<MOnNotifyParams>* made = event.Find();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(event.GetHandlerCount(), 1);
    EXPECT_EQ(listener.GetEventCount(), 1);
    EXPECT_TRUE(event.ExecuteImmediately(Record(2)));
    EXPECT_TRUE(event.ExecuteOnceNoCheck(queue, Record(3)));
    event.ExecuteOnceNoCheck(queue, Record(4));
    EXPECT_EQ(event.GetPendingCount(), 1) << "one pending run at a time";
    queue.ExecuteEvents();
    EXPECT_EQ(listener.seen, (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(listener.deferred, (std::vector<bool>{false, true}));
    event.Add(&listener, &Listener::OnNotify);
    EXPECT_EQ(event.Find(), made) << "later handlers join the same event";

    EXPECT_TRUE(event.Execute(queue, Record(5)));
  }
  EXPECT_EQ(listener.GetEventCount(), 0) << "the owner's end unhooks the target";
  queue.ExecuteEvents();
  EXPECT_EQ(listener.seen.size(), 2u) << "a run queued before the end does not come";

  MLazyEvent<MOnNotifyParams> event;
  {
    Listener goes;
    event.Add(&goes, &Listener::OnNotify);
  }
  EXPECT_EQ(event.GetHandlerCount(), 0);
  EXPECT_FALSE(event.ExecuteImmediately(Record(6)));
}

TEST_F(Events, LazyEventAddedFromTwoThreadsAtOnceIsOneEvent) {
  for (int round = 0; round < 50; ++round) {
    MLazyEvent<MOnNotifyParams> event;
    Listener a, b;
    std::thread other([&] { event.Add(&a, &Listener::OnNotify); });
    event.Add(&b, &Listener::OnNotify);
    other.join();
    ASSERT_EQ(event.GetHandlerCount(), 2);
    EXPECT_TRUE(event.ExecuteImmediately(Record(round)));
    EXPECT_EQ(a.seen.size() + b.seen.size(), 2u);
  }
}

// A handler that changes the event it runs in.
struct Meddler : MEventTarget {
  MEvent<MOnNotifyParams>* event = nullptr;
  Listener* victim = nullptr;
  Listener* newcomer = nullptr;
  bool destroy = false;
  void Run(MOnNotifyParams&) {
    if (victim) event->Delete(victim);
    if (newcomer) event->Add(newcomer, &Listener::OnNotify);
    if (destroy) {
      delete event;
      event = nullptr;
    }
  }
};

TEST_F(Events, RunSurvivesHandlersThatRemoveAddOrDestroy) {
  Listener before, after, newcomer;
  auto* event = new MEvent<MOnNotifyParams>;
  Meddler meddler;
  meddler.event = event;
  meddler.victim = &before;
  meddler.newcomer = &newcomer;
  event->Add(&before, &Listener::OnNotify);
  event->Add(&meddler, &Meddler::Run);
  event->Add(&after, &Listener::OnNotify);
  EXPECT_TRUE(event->ExecuteImmediately(Record(1)));
  EXPECT_EQ(before.seen.size(), 1u);
  EXPECT_EQ(after.seen.size(), 1u);     // not skipped although a handler before it went
  EXPECT_EQ(newcomer.seen.size(), 0u);  // added during the run: waits for the next
  meddler.victim = nullptr;
  meddler.newcomer = nullptr;
  event->ExecuteImmediately(Record(2));
  EXPECT_EQ(newcomer.seen.size(), 1u);

  meddler.destroy = true;
  EXPECT_TRUE(event->ExecuteImmediately(Record(3)));  // ASan catches any touch after the delete
  EXPECT_EQ(after.seen.size(), 2u);
  EXPECT_EQ(meddler.event, nullptr);
  EXPECT_EQ(after.GetEventCount(), 0);
}

TEST_F(Events, ForwardingKeepsImmediateOrDeferred) {
  MEvent<MOnNotifyParams> source, destination;
  Listener listener;
  destination.Add(&listener, &Listener::OnNotify);
  source.Add(&destination, &MEvent<MOnNotifyParams>::OnEvent);
  source.ExecuteImmediately(Record(1));
  EXPECT_EQ(listener.deferred, (std::vector<bool>{false}));

  MEventProcessor queue;
  source.Execute(queue, Record(2));
  queue.ExecuteEvents();  // runs the source, which queues the destination
  EXPECT_EQ(listener.seen.size(), 1u);
  queue.ExecuteEvents();
  EXPECT_EQ(listener.seen, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(listener.deferred, (std::vector<bool>{false, true}));
}

TEST_F(Events, DeferredRunsCoalesceByTheirRule) {
  MEvent<MOnNotifyParams> event;
  Listener listener;
  event.Add(&listener, &Listener::OnNotify);
  MEventProcessor queue, other;
  int sender = 0;

  EXPECT_TRUE(event.Execute(queue, Record(1)));
  EXPECT_TRUE(event.Execute(queue, Record(2)));
  queue.ExecuteEvents();
  EXPECT_EQ(listener.seen, (std::vector<int64_t>{1, 2}));

  listener.seen.clear();
  EXPECT_TRUE(event.ExecuteOnceNoCheck(queue, Record(3)));
  EXPECT_TRUE(event.ExecuteOnceNoCheck(queue, Record(4)));
  EXPECT_EQ(queue.GetCount(), 1);
  queue.ExecuteEvents();
  EXPECT_EQ(listener.seen, (std::vector<int64_t>{3}));

  listener.seen.clear();
  EXPECT_TRUE(event.ExecuteOnce(queue, Record(5, &sender)));
  EXPECT_TRUE(event.ExecuteOnce(other, Record(5, &sender)));  // same sender and data
  EXPECT_TRUE(event.ExecuteOnce(queue, Record(6, &sender)));
  queue.ExecuteEvents();
  EXPECT_EQ(listener.seen, (std::vector<int64_t>{5, 6}));
  queue.ExecuteEvents();  // empty: nothing
  EXPECT_EQ(listener.seen.size(), 2u);
}

TEST_F(Events, RemovedOrDestroyedEventsAreNotRun) {
  MEventProcessor queue;
  Listener listener;
  MEvent<MOnNotifyParams> kept;
  kept.Add(&listener, &Listener::OnNotify);
  {
    MEvent<MOnNotifyParams> destroyed;
    destroyed.Add(&listener, &Listener::OnNotify);
    destroyed.Execute(queue, Record(1));
    kept.Execute(queue, Record(2));
    destroyed.Execute(queue, Record(3));
  }
  MEvent<MOnNotifyParams> dropped;
  dropped.Add(&listener, &Listener::OnNotify);
  dropped.Execute(queue, Record(4));
  dropped.RemovePendingEvents();
  EXPECT_EQ(queue.GetCount(), 1);
  queue.ExecuteEvents();
  EXPECT_EQ(listener.seen, (std::vector<int64_t>{2}));
}

// Defers another event while the queue is drained.
struct Chainer : MEventTarget {
  MEvent<MOnNotifyParams>* next;
  MEventProcessor* queue;
  void Run(MOnNotifyParams&) { next->Execute(*queue, Record(9)); }
};

TEST_F(Events, EventDeferredDuringADrainWaitsForTheNext) {
  MEventProcessor queue;
  MEvent<MOnNotifyParams> first, second;
  Listener listener;
  Chainer chainer;
  chainer.next = &second;
  chainer.queue = &queue;
  first.Add(&chainer, &Chainer::Run);
  second.Add(&listener, &Listener::OnNotify);
  first.Execute(queue, Record(1));
  queue.ExecuteEvents();
  EXPECT_TRUE(listener.seen.empty());
  queue.ExecuteEvents();
  EXPECT_EQ(listener.seen, (std::vector<int64_t>{9}));
}

struct Counter : MEventTarget {
  std::vector<int64_t> seen;
  void OnNotify(MOnNotifyParams& params) { seen.push_back(params.m_Data); }
};

TEST_F(Events, DeferringFromManyThreadsLosesNothing) {
  constexpr int kThreads = 8, kPerThread = 2000;
  MEventProcessor queue;
  MEvent<MOnNotifyParams> event;
  Counter counter;
  event.Add(&counter, &Counter::OnNotify);
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) event.Execute(queue, Record(t * kPerThread + i));
      ++finished;
    });
  while (finished < kThreads) queue.ExecuteEvents();  // drain while they defer
  for (auto& thread : threads) thread.join();
  queue.ExecuteEvents();
  ASSERT_EQ(counter.seen.size(), static_cast<size_t>(kThreads * kPerThread));
  std::vector<bool> present(kThreads * kPerThread, false);
  for (int64_t data : counter.seen) present[data] = true;
  for (bool p : present) EXPECT_TRUE(p);
  EXPECT_EQ(event.GetPendingCount(), 0);
}

// Blocks the drain inside a handler until told to go on.
struct Gate : MEventTarget {
  std::atomic<bool> entered{false}, open{false};
  void Run(MOnNotifyParams&) {
    entered = true;
    while (!open) std::this_thread::yield();
  }
};

TEST_F(Events, DestroyingAnEventOnAnotherThreadWaitsForItsDrainRun) {
  MEventProcessor queue;
  auto* event = new MEvent<MOnNotifyParams>;
  Gate gate;
  event->Add(&gate, &Gate::Run);
  event->Execute(queue, Record(1));
  std::thread drain([&] { queue.ExecuteEvents(); });
  while (!gate.entered) std::this_thread::yield();
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    delete event;
    destroyed = true;
  });
  for (int i = 0; i < 100; ++i) std::this_thread::yield();
  EXPECT_FALSE(destroyed);
  gate.open = true;
  drain.join();
  destroyer.join();
  EXPECT_TRUE(destroyed);
}

// A handler that closes another target part-way through a run.
struct Closer : MEventTarget {
  MEventProcessor* queue = nullptr;
  MEventTarget* victim = nullptr;
  void Run(MOnNotifyParams&) { queue->CloseTargets(&victim, 1); }
};

TEST_F(Events, ClosedTargetsGetNothingDeferred) {
  MEventProcessor queue;
  Listener going, staying;
  MEvent<MOnNotifyParams> onlyGoing, shared, other;
  onlyGoing.Add(&going, &Listener::OnNotify);
  shared.Add(&going, &Listener::OnNotify);
  shared.Add(&staying, &Listener::OnNotify);
  other.Add(&staying, &Listener::OnNotify);
  // Entries of all three, interleaved, one event twice.
  onlyGoing.Execute(queue, Record(1));
  shared.Execute(queue, Record(2));
  onlyGoing.Execute(queue, Record(3));
  other.Execute(queue, Record(4));
  ASSERT_EQ(queue.GetCount(), 4);

  MEventTarget* closing[] = {&going};
  queue.CloseTargets(closing, 1);
  EXPECT_TRUE(going.IsClosed());
  EXPECT_FALSE(staying.IsClosed());
  // The event that reaches only the closed target lost its entries and its records at once;
  // the others keep theirs, in order.
  EXPECT_EQ(queue.GetCount(), 2);
  EXPECT_EQ(onlyGoing.GetPendingCount(), 0);
  EXPECT_EQ(shared.GetPendingCount(), 1);
  // Nothing new is taken for the closed target alone.
  EXPECT_FALSE(onlyGoing.Execute(queue, Record(5)));
  EXPECT_FALSE(onlyGoing.ExecuteOnce(queue, Record(5)));
  EXPECT_FALSE(onlyGoing.ExecuteOnceNoCheck(queue, Record(5)));
  EXPECT_TRUE(shared.Execute(queue, Record(6)));
  EXPECT_EQ(queue.GetCount(), 3);

  queue.ExecuteEvents();
  EXPECT_TRUE(going.seen.empty());
  EXPECT_EQ(staying.seen, (std::vector<int64_t>{2, 4, 6}));
  // Immediate runs are the owner's business and still reach everyone.
  EXPECT_TRUE(onlyGoing.ExecuteImmediately(Record(7)));
  EXPECT_EQ(going.seen, (std::vector<int64_t>{7}));
}

TEST_F(Events, ARunInProgressSkipsATargetClosedMeanwhile) {
  MEventProcessor queue;
  MEvent<MOnNotifyParams> event;
  Listener victim, after;
  Closer closer;
  closer.queue = &queue;
  closer.victim = &victim;
  event.Add(&closer, &Closer::Run);
  event.Add(&victim, &Listener::OnNotify);
  event.Add(&after, &Listener::OnNotify);
  event.Execute(queue, Record(1));
  // The drain's own thread closes: it must not wait for itself.
  queue.ExecuteEvents();
  EXPECT_TRUE(victim.seen.empty());
  EXPECT_EQ(after.seen, (std::vector<int64_t>{1}));
}

TEST_F(Events, ClosingWaitsForAnotherThreadsDrainInsideTheTargetsHandler) {
  MEventProcessor queue;
  MEvent<MOnNotifyParams> event, unrelated;
  Gate gate, elsewhere;
  event.Add(&gate, &Gate::Run);
  unrelated.Add(&elsewhere, &Gate::Run);

  // A drain busy in another target's handler holds nobody up.
  unrelated.Execute(queue, Record(1));
  std::thread busy([&] { queue.ExecuteEvents(); });
  while (!elsewhere.entered) std::this_thread::yield();
  MEventTarget* closing[] = {&gate};
  queue.CloseTargets(closing, 1);
  elsewhere.open = true;
  busy.join();

  // One inside the closed target's handler is waited for.
  Gate second;
  MEvent<MOnNotifyParams> secondEvent;
  secondEvent.Add(&second, &Gate::Run);
  secondEvent.Execute(queue, Record(2));
  std::thread drain([&] { queue.ExecuteEvents(); });
  while (!second.entered) std::this_thread::yield();
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    MEventTarget* target = &second;
    queue.CloseTargets(&target, 1);
    closed = true;
  });
  for (int i = 0; i < 100; ++i) std::this_thread::yield();
  EXPECT_FALSE(closed);
  second.open = true;
  drain.join();
  closer.join();
  EXPECT_TRUE(closed);
}

TEST_F(Events, SynchronizerLeavesOnlyALockItEntered) {
  MGlobalsInitialized = 0;
  {
    MEventSynchronizer synchronizer;  // entered nothing
    MGlobalsInitialized = 1;
  }
  EXPECT_EQ(MGetEventLock().GetRecursionCount(), 0);
  {
    MEventSynchronizer synchronizer;
    MGlobalsInitialized = 0;
  }
  EXPECT_EQ(MGetEventLock().GetRecursionCount(), 0);
  EXPECT_EQ(MGetEventLock().GetOwner(), 0u);
}

struct Tagged : MTaggedObject {
  static int alive;
  Tagged() { ++alive; }
  ~Tagged() override { --alive; }
};
int Tagged::alive = 0;

TEST(TagSet, DeletesOwnedObjectsOnly) {
  Tagged referenced;
  {
    MTagSet<8> tags;
    tags.Set(3, new Tagged, true);
    tags.Set(5, &referenced, false);
    EXPECT_EQ(tags.Get(5), &referenced);
    EXPECT_EQ(Tagged::alive, 2);
  }
  EXPECT_EQ(Tagged::alive, 1);
}

TEST(TagSet, LazySetIsMadeByTheFirstTagAndThenActsAsATagSet) {
  Tagged referenced;
  {
    MLazyTagSet<2> tags;
    EXPECT_EQ(tags.Get(3), nullptr);
    tags.Remove(3);
    EXPECT_EQ(std::as_const(tags).GetSlot(1).m_Tag, -1);
    EXPECT_FALSE(tags.IsMade()) << "reading and removing make nothing";

    EXPECT_TRUE(tags.Set(3, new Tagged, true));
    EXPECT_TRUE(tags.IsMade());
    EXPECT_TRUE(tags.Set(5, &referenced, false));
    EXPECT_EQ(tags.Get(5), &referenced);
    EXPECT_EQ(std::as_const(tags).GetSlot(1).m_Tag, 5);
    EXPECT_FALSE(tags.Set(7, new Tagged, true)) << "every slot taken: the owned object goes at once";
    EXPECT_EQ(Tagged::alive, 2);
    tags.Remove(3);
    EXPECT_EQ(Tagged::alive, 1);
    EXPECT_TRUE(tags.Set(7, new Tagged, true));
    EXPECT_EQ(Tagged::alive, 2);
  }
  EXPECT_EQ(Tagged::alive, 1) << "owned objects go with the set, referenced ones stay";
}

}  // namespace
