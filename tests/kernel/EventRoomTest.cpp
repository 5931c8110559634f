// How an event keeps its handlers and records: a handler as its target and the entry of
// the owner's method (converted to one of the target's class) that every handler of that
// method shares, and deferrals into record room reserved before, where nothing may
// allocate (counted by the replaced global allocation functions).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernel/MEvent.h"
#include "support/CountingAllocator.h"

namespace {

class EventRoom : public ::testing::Test {
 protected:
  void SetUp() override { MGlobalsInitialized = 1; }
  void TearDown() override { MGlobalsInitialized = 0; }
};

struct Listener : MEventTarget {
  std::vector<int64_t> seen;
  void OnNotify(MOnNotifyParams& params) {
    if (params.m_Processor) seen.push_back(params.m_Data);
  }
};

MOnNotifyParams Record(int64_t data) {
  MOnNotifyParams params;
  params.m_Data = data;
  return params;
}

// An owner whose target part is not its first base, with two methods and a virtual one
// that a derived class overrides: each call must reach the owner object itself, in the
// order the handlers were added.
struct Leading {
  virtual ~Leading() = default;
  int64_t m_Padding[3] = {};
};
struct Owner : Leading, MEventTarget {
  std::vector<std::pair<const Owner*, int64_t>>* calls = nullptr;
  void First(MOnNotifyParams& params) { calls->push_back({this, params.m_Data}); }
  void Second(MOnNotifyParams& params) { calls->push_back({this, 100 + params.m_Data}); }
  virtual void Overridden(MOnNotifyParams& params) { calls->push_back({this, -params.m_Data}); }
};
struct Derived : Owner {
  void Overridden(MOnNotifyParams& params) override { calls->push_back({this, 1000 + params.m_Data}); }
};

TEST_F(EventRoom, HandlersCallTheirOwnersMethodsInOrder) {
  std::vector<std::pair<const Owner*, int64_t>> calls;
  Owner one;
  Derived two;
  one.calls = two.calls = &calls;
  ASSERT_NE(static_cast<void*>(static_cast<MEventTarget*>(&one)), static_cast<void*>(&one));
  MEventProcessor queue;
  MEvent<MOnNotifyParams> event;
  event.Add(&one, &Owner::Second);
  event.Add(static_cast<Owner*>(&two), &Owner::First);
  event.Add(&one, &Owner::First);
  event.Add(static_cast<Owner*>(&two), &Owner::Overridden);  // beyond the room in place
  event.AddAvoidDuplicates(&one, &Owner::Second);             // there already
  event.AddAvoidDuplicates(&one, &Owner::Overridden);         // another method of one
  EXPECT_TRUE(event.ExecuteImmediately(Record(1)));
  EXPECT_TRUE(event.Execute(queue, Record(2)));
  queue.ExecuteEvents();
  const Owner* a = &one;
  const Owner* b = &two;
  const std::vector<std::pair<const Owner*, int64_t>> once = {{a, 101}, {b, 1}, {a, 1}, {b, 1001}, {a, -1}};
  std::vector<std::pair<const Owner*, int64_t>> expected = once;
  for (auto [owner, data] : once) expected.push_back({owner, data + (data < 0 ? -1 : 1)});
  EXPECT_EQ(calls, expected);
  event.Delete(&one);
  calls.clear();
  event.ExecuteImmediately(Record(3));
  EXPECT_EQ(calls, (std::vector<std::pair<const Owner*, int64_t>>{{b, 3}, {b, 1003}}));
}

// Methods enough to make the methods' table grow several times, each recording its number.
struct Numbered : MEventTarget {
  std::vector<int> seen;
  template <int N>
  void On(MOnNotifyParams&) {
    seen.push_back(N);
  }
};
template <int... N>
void AddNumbered(MEvent<MOnNotifyParams>& event, Numbered& owner, std::integer_sequence<int, N...>) {
  // A list of the methods rather than a fold over the adds: compilers limit a fold's depth.
  using Method = void (Numbered::*)(MOnNotifyParams&);
  const Method methods[] = {&Numbered::On<N>...};
  for (Method method : methods) event.Add(&owner, method);
}

// Handlers made before the table of methods grew keep calling their own method, and every
// handler of one method (in any event, of any target) shares its entry.
TEST_F(EventRoom, EveryMethodKeepsItsEntryAsMoreMethodsCome) {
  constexpr int kMethods = 300;
  Numbered owner, other;
  MEvent<MOnNotifyParams> first, again;
  AddNumbered(first, owner, std::make_integer_sequence<int, kMethods>());
  AddNumbered(again, other, std::make_integer_sequence<int, kMethods>());
  ASSERT_EQ(first.GetHandlerCount(), kMethods);
  for (int i = 0; i < kMethods; ++i) EXPECT_EQ(first.GetHandler(i).m_Method, again.GetHandler(i).m_Method) << i;
  first.ExecuteImmediately(Record(0));
  again.ExecuteImmediately(Record(0));
  std::vector<int> expected(kMethods);
  for (int i = 0; i < kMethods; ++i) expected[i] = i;
  EXPECT_EQ(owner.seen, expected);
  EXPECT_EQ(other.seen, expected);
}

// An event without records in place defers into the room it reserved, again and again,
// without allocating: what the audio thread's deferrals rely on. Without the reservation
// the first deferral makes the store.
TEST_F(EventRoom, ReservedRecordsTakeDeferralsWithoutAllocating) {
  using Immediate = MEvent<MOnNotifyParams, MHandlerNoAdditionals, 2, 0>;
  MEventProcessor queue;
  Listener listener;
  Immediate reserved, plain;
  reserved.Add(&listener, &Listener::OnNotify);
  plain.Add(&listener, &Listener::OnNotify);
  reserved.ReserveDeferrals(2);
  for (int round = 0; round < 3; ++round) {
    {
      Counting counting;
      EXPECT_TRUE(reserved.ExecuteOnceNoCheck(queue, Record(10 * round + 1)));
      EXPECT_TRUE(reserved.ExecuteOnceNoCheck(queue, Record(10 * round + 2)));  // the waiting one stays
      EXPECT_TRUE(reserved.Execute(queue, Record(10 * round + 3)));
      EXPECT_EQ(counting.Stop(), 0) << "round " << round;
    }
    EXPECT_EQ(reserved.GetPendingCount(), 2);
    queue.ExecuteEvents();
  }
  EXPECT_EQ(listener.seen, (std::vector<int64_t>{1, 3, 11, 13, 21, 23}));
  Counting counting;
  EXPECT_TRUE(plain.Execute(queue, Record(4)));
  EXPECT_GT(counting.Stop(), 0);
  queue.ExecuteEvents();
}

// An event raised only at once has no record store: no room for it and no way to defer
// (Execute and the forwarding handler do not compile). Its handlers still run in order, a
// target going or removed during a run lets go of it, a run from a queue finds nothing, and
// when it goes its targets forget it.
using NeverDeferred = MEvent<MOnNotifyParams, MHandlerNoAdditionals, 1, kEventNeverDeferred>;
static_assert(sizeof(NeverDeferred) + sizeof(void*) == sizeof(MEvent<MOnNotifyParams, MHandlerNoAdditionals, 1, 0>));
template <class Event>
constexpr bool kDefers = requires(Event& event, MEventProcessor& queue) { event.Execute(queue, MOnNotifyParams()); };
template <class Event>
constexpr bool kForwards = requires { &Event::OnEvent; };
static_assert(kDefers<MEvent<MOnNotifyParams, MHandlerNoAdditionals, 1, 0>> && kForwards<MEvent<MOnNotifyParams, MHandlerNoAdditionals, 1, 0>>);
static_assert(!kDefers<NeverDeferred> && !kForwards<NeverDeferred>);

struct Recorder : MEventTarget {
  std::vector<int64_t>* seen = nullptr;
  int64_t tag = 0;
  NeverDeferred* leaves = nullptr;  // borrowed: the event this one lets go of in its first run
  void OnNotify(MOnNotifyParams& params) {
    seen->push_back(tag + params.m_Data + (params.m_Processor ? 1000 : 0));
    if (leaves) leaves->Delete(this);
  }
};

TEST_F(EventRoom, NeverDeferredEventRunsAtOnceAndLetsGoOfItsTargets) {
  std::vector<int64_t> seen;
  auto event = std::make_unique<NeverDeferred>();
  Recorder leaving, kept;
  leaving.seen = kept.seen = &seen;
  leaving.tag = 200;
  leaving.leaves = event.get();
  kept.tag = 300;
  {
    Recorder gone;
    gone.seen = &seen;
    gone.tag = 100;
    event->Add(&gone, &Recorder::OnNotify);
    event->Add(&leaving, &Recorder::OnNotify);
    event->Add(&kept, &Recorder::OnNotify);
    EXPECT_EQ(event->GetHandlerCount(), 3);
  }
  EXPECT_EQ(event->GetHandlerCount(), 2);
  EXPECT_TRUE(event->ExecuteImmediately(Record(7)));
  EXPECT_TRUE(event->ExecuteImmediately(Record(8)));
  event->ExecutePendingEvent();  // nothing is ever pending: runs nothing
  event->RemovePendingEvents();
  EXPECT_EQ(event->GetPendingCount(), 0);
  EXPECT_EQ(event->GetProcessor(), nullptr);
  EXPECT_EQ(seen, (std::vector<int64_t>{207, 307, 308}));
  EXPECT_EQ(leaving.GetEventCount(), 0);
  EXPECT_EQ(kept.GetEventCount(), 1);
  event.reset();
  EXPECT_EQ(kept.GetEventCount(), 0);
}

// The handlers beyond an event's inline room go to one block whose size follows from their
// number: a slot for the first, then twice the number whenever it reaches a power of two.
// Handlers removed and added across those sizes keep their order and their room.
TEST_F(EventRoom, HandlersBeyondTheInlineRoomTakeABlockThatDoublesAtPowersOfTwo) {
  std::vector<int64_t> seen;
  Recorder recorders[12];
  for (int i = 0; i < 12; ++i) {
    recorders[i].seen = &seen;
    recorders[i].tag = i;
  }
  {
    MEvent<MOnNotifyParams> first;  // the method's entry, made once
    first.Add(&recorders[0], &Recorder::OnNotify);
  }
  MEvent<MOnNotifyParams> event;  // two handlers in place
  std::vector<int> allocatingAdds;
  for (int i = 0; i < 12; ++i) {
    Counting counting;
    event.Add(&recorders[i], &Recorder::OnNotify);
    if (counting.Stop() > 0) allocatingAdds.push_back(i);
  }
  // The handlers beyond the two in place number 1, 2, 3, 5 and 9 after these.
  if (GLARVEX_COUNT_MALLOC) {
    EXPECT_EQ(allocatingAdds, (std::vector<int>{2, 3, 4, 6, 10}));
  }
  const auto runOrder = [&] {
    seen.clear();
    event.ExecuteImmediately(Record(0));
    return seen;
  };
  EXPECT_EQ(runOrder(), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // Down to four beyond the room (the block of sixteen kept), then up across eight again.
  for (int i : {3, 5, 7, 8, 9, 11}) event.Delete(&recorders[i]);
  for (int i : {9, 5, 7, 11, 3, 8}) event.Add(&recorders[i], &Recorder::OnNotify);
  EXPECT_EQ(event.GetHandlerCount(), 12);
  EXPECT_EQ(runOrder(), (std::vector<int64_t>{0, 1, 2, 4, 6, 10, 9, 5, 7, 11, 3, 8}));
  // Back into the room (the block goes), then out of it again.
  for (int i : {0, 2, 4, 6, 10, 9, 5, 7, 11, 3}) event.Delete(&recorders[i]);
  EXPECT_EQ(runOrder(), (std::vector<int64_t>{1, 8}));
  for (int i : {0, 2, 4}) event.Add(&recorders[i], &Recorder::OnNotify);
  EXPECT_EQ(runOrder(), (std::vector<int64_t>{1, 8, 0, 2, 4}));
}

// An event that is no target carries only its vtable in front of its handlers, and nothing
// can hook it; otherwise it is an event as any: deferred into reserved room without
// allocating, run from the queue in order skipping a closed target, dropped from the queue
// when it reaches only closed targets or goes with a record pending.
using NoTarget = MEvent<MOnNotifyParams, MHandlerNoAdditionals, 2, 0, MEventAsTarget::kNo>;
static_assert(!std::is_base_of_v<MEventTarget, NoTarget> && !kForwards<NoTarget>);
static_assert(sizeof(NoTarget) + sizeof(MEventTarget) == sizeof(MEvent<MOnNotifyParams, MHandlerNoAdditionals, 2, 0>));

TEST_F(EventRoom, EventThatIsNoTargetDefersRunsAndLeavesTheQueueAsAnyEvent) {
  std::vector<int64_t> seen;
  Recorder first, second, closed;
  first.seen = second.seen = closed.seen = &seen;
  first.tag = 100;
  second.tag = 200;
  closed.tag = 300;
  MEventProcessor queue;
  auto event = std::make_unique<NoTarget>();
  event->Add(&first, &Recorder::OnNotify);
  event->Add(&closed, &Recorder::OnNotify);
  event->Add(&second, &Recorder::OnNotify);
  event->ReserveDeferrals(1);
  EXPECT_TRUE(event->ExecuteImmediately(Record(1)));
  {
    Counting counting;
    EXPECT_TRUE(event->ExecuteOnceNoCheck(queue, Record(2)));
    EXPECT_TRUE(event->ExecuteOnceNoCheck(queue, Record(3)));  // the waiting one stays
    EXPECT_EQ(counting.Stop(), 0);
  }
  MEventTarget* closing[] = {&closed};
  queue.CloseTargets(closing, 1);
  EXPECT_EQ(queue.GetCount(), 1);  // the others are still open
  queue.ExecuteEvents();
  EXPECT_EQ(seen, (std::vector<int64_t>{101, 301, 201, 1102, 1202}));
  MEventTarget* rest[] = {&first, &second};
  EXPECT_TRUE(event->Execute(queue, Record(4)));
  queue.CloseTargets(rest, 2);
  EXPECT_EQ(queue.GetCount(), 0);
  EXPECT_EQ(event->GetPendingCount(), 0);
  EXPECT_FALSE(event->Execute(queue, Record(5)));  // reaches nobody open
  auto other = std::make_unique<NoTarget>();
  Recorder late;
  late.seen = &seen;
  other->Add(&late, &Recorder::OnNotify);
  EXPECT_TRUE(other->Execute(queue, Record(6)));
  other.reset();
  EXPECT_EQ(queue.GetCount(), 0);
  event.reset();
  EXPECT_EQ(first.GetEventCount() + second.GetEventCount() + closed.GetEventCount() + late.GetEventCount(), 0);
  queue.ExecuteEvents();
  EXPECT_EQ(seen.size(), 5u);
}

// A target keeps the first two events holding its handlers in place: a registry entry of a
// nested module's parameter, in its edited and touch events, allocates nothing for them; a
// third takes one block. Closing survives every change of form, so deferred runs keep
// skipping the target while immediate ones reach it.
TEST_F(EventRoom, TargetKeepsTwoEventsInPlaceAndStaysClosedAcrossItsForms) {
  std::vector<int64_t> seen;
  Recorder target;
  target.seen = &seen;
  std::vector<std::unique_ptr<MEvent<MOnNotifyParams>>> events;
  for (int i = 0; i < 5; ++i) events.push_back(std::make_unique<MEvent<MOnNotifyParams>>());
  auto add = [&](int i) { events[static_cast<size_t>(i)]->Add(&target, &Recorder::OnNotify); };
  add(4);  // the method's entry is made once, before counting
  events[4]->Delete(&target);
  {
    Counting counting;
    add(0);
    add(1);
    EXPECT_EQ(counting.Stop(), 0);
  }
  MEventProcessor queue;
  MEventTarget* closing[] = {&target};
  queue.CloseTargets(closing, 1);
  {
    Counting counting;
    add(2);
    // The block comes from malloc, which the sanitizer builds do not count.
    EXPECT_EQ(counting.Stop(), GLARVEX_COUNT_MALLOC ? 1 : 0);
  }
  add(3);
  EXPECT_EQ(target.GetEventCount(), 4);
  const int afterEach[] = {3, 2, 1};  // from a block of four to one of three, in place, one
  const int released[] = {1, 0, 3};
  for (int step = 0; step < 3; ++step) {
    EXPECT_TRUE(target.IsClosed());
    if (step == 1) events[0].reset();
    else events[static_cast<size_t>(released[step])]->Delete(&target);
    EXPECT_EQ(target.GetEventCount(), afterEach[step]);
  }
  EXPECT_TRUE(target.IsClosed());
  EXPECT_FALSE(events[2]->Execute(queue, Record(1)));
  EXPECT_TRUE(events[2]->ExecuteImmediately(Record(2)));
  EXPECT_FALSE(events[3]->ExecuteImmediately(Record(3)));  // let go of: nothing runs
  EXPECT_EQ(seen, (std::vector<int64_t>{2}));
}

// A target whose events lie together, as a registry entry's are members of its parameter,
// keeps a third event in place too when it lies near the second (before or after it):
// three events of one object allocate nothing. Every index leaves that form (its event
// deleting the target or destroyed) and comes back, a fourth takes a block, and a third
// far from the second takes one as for any target. The target stays closed through every
// form, each event lets go of it exactly once, and its end unhooks it from all.
struct Together : Recorder {
 protected:
  bool EventsLieTogether() const override { return true; }
};

TEST_F(EventRoom, TargetWhoseEventsLieTogetherKeepsThreeInPlace) {
  using Event = MEvent<MOnNotifyParams>;
  struct Case {
    int addOrder[3];
    int released;
    bool destroyed;
  };
  const Case cases[] = {
      {{0, 1, 2}, 0, false}, {{0, 1, 2}, 1, false}, {{0, 1, 2}, 2, true},
      {{2, 0, 1}, 0, true},  {{2, 0, 1}, 1, true},  {{2, 0, 1}, 2, false},
  };
  // The method's entry is made once, before counting.
  {
    Event warm;
    Together target;
    warm.Add(static_cast<Recorder*>(&target), &Recorder::OnNotify);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addOrder[0] * 100 + c.released * 10 + c.destroyed);
    std::vector<int64_t> seen;
    struct OneObject {
      std::optional<Event> m_Events[4];
    };
    auto object = std::make_unique<OneObject>();
    for (auto& event : object->m_Events) event.emplace();
    auto event = [&](int i) -> Event& { return *object->m_Events[i]; };
    auto runAll = [&] {
      seen.clear();
      for (int i = 0; i < 4; ++i)
        if (object->m_Events[i]) event(i).ExecuteImmediately(Record(i));
      return seen;
    };
    MEventProcessor queue;
    {
      Together target;
      target.seen = &seen;
      auto add = [&](int i) { event(i).Add(static_cast<Recorder*>(&target), &Recorder::OnNotify); };
      MEventTarget* closing[] = {&target};
      {
        Counting counting;
        add(c.addOrder[0]);
        add(c.addOrder[1]);
        queue.CloseTargets(closing, 1);
        add(c.addOrder[2]);
        event(c.addOrder[2]).Add(static_cast<Recorder*>(&target), &Recorder::OnNotify);  // counts once
        EXPECT_EQ(counting.Stop(), 0);
      }
      EXPECT_EQ(target.GetEventCount(), 3);
      EXPECT_TRUE(target.IsClosed());
      std::vector<int64_t> all{0, 1, 2};
      all.insert(all.begin() + c.addOrder[2] + 1, c.addOrder[2]);
      EXPECT_EQ(runAll(), all);
      EXPECT_FALSE(event(0).Execute(queue, Record(9)));

      if (c.destroyed) object->m_Events[c.released].reset();
      else event(c.released).Delete(&target);
      EXPECT_EQ(target.GetEventCount(), 2);
      EXPECT_TRUE(target.IsClosed());
      std::vector<int64_t> rest;
      for (int64_t i : all)
        if (i != c.released) rest.push_back(i);
      EXPECT_EQ(runAll(), rest);
      if (c.destroyed) object->m_Events[c.released].emplace();
      {
        Counting counting;
        add(c.released);
        EXPECT_EQ(counting.Stop(), 0) << "back in place";
      }
      {
        Counting counting;
        add(3);
        // The block comes from malloc, which the sanitizer builds do not count.
        EXPECT_EQ(counting.Stop(), GLARVEX_COUNT_MALLOC ? 1 : 0);
      }
      EXPECT_EQ(target.GetEventCount(), 4);
      object->m_Events[c.addOrder[0]].reset();
      EXPECT_EQ(target.GetEventCount(), 3);
      EXPECT_TRUE(target.IsClosed());
      EXPECT_FALSE(event(3).Execute(queue, Record(9)));
    }
    for (int i = 0; i < 4; ++i) {
      if (object->m_Events[i]) {
        EXPECT_EQ(event(i).GetHandlerCount(), 0) << i;
      }
    }
    EXPECT_EQ(queue.GetCount(), 0);
  }

  // A third beyond the distance the second slot holds.
  struct Apart {
    Event m_First, m_Second;
    char m_Gap[1 << 19];
    Event m_Third;
  };
  std::unique_ptr<Apart> apart(new Apart);
  {
    Together target;
    apart->m_First.Add(static_cast<Recorder*>(&target), &Recorder::OnNotify);
    apart->m_Second.Add(static_cast<Recorder*>(&target), &Recorder::OnNotify);
    Counting counting;
    apart->m_Third.Add(static_cast<Recorder*>(&target), &Recorder::OnNotify);
    EXPECT_EQ(counting.Stop(), GLARVEX_COUNT_MALLOC ? 1 : 0);
    EXPECT_EQ(target.GetEventCount(), 3);
  }
  EXPECT_EQ(apart->m_Third.GetHandlerCount(), 0);
}

}  // namespace
