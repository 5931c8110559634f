// Automation input: sample-positioned changes become linear segments that the sub-block
// scheduler applies once per sub-block, and the MIDI queue the scheduler drains.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "params/MParameter.h"
#include "plugin/MAudioPluginBase.h"
#include "plugin/MEventGate.h"
#include "plugin/MProcessingSide.h"

namespace {
constexpr int64_t kEndOfBlock = 2147483647;

// The value at the current position: the start value until the segment begins, then the
// straight line towards point 1, held to 0..1 while it runs.
double StateValue(const MAudioPluginBase::AutomationState& s) {
  const int64_t p0 = s.m_Position[0];
  if (p0 > 0) return s.m_Value[0];
  const int64_t d = s.m_Position[1] - p0;
  if (d == 0) return s.m_Value[1];
  const int64_t t = std::min<int64_t>(-p0, d);
  double v = s.m_Value[0] + static_cast<double>(t) * (s.m_Value[1] - s.m_Value[0]) / static_cast<double>(d);
  if (v > 1) v = 1;
  if (v < 0) v = 0;
  return v;
}

int64_t NextBoundary(const MAudioPluginBase::AutomationState& s) {
  return s.m_Position[0] > 0 ? s.m_Position[0] : s.m_Position[1];
}

int ClampInt(int64_t v) { return static_cast<int>(std::min<int64_t>(v, 2147483647)); }

// Long point blocks a plug-in keeps at least for states that get more points than their own
// room: dense automation of this many parameters at once (and of every published one of the
// top plug-in) keeps every point.
constexpr int kLongPointBlocks = 8;

// States a plug-in keeps for the entries of its sub-plug-ins' parameters (see
// ReserveAutomationStates).
constexpr int kForwardedStates = 64;

// States a plug-in keeps beyond those its host automation and its macro controls can take:
// the changes of the editor, the controllers and undo, which come a few at a time.
constexpr int kEditStates = 16;

// Whether the host automation of entry goes to the plug-in of its parameter, which
// schedules it there (ProcessHostAutomationRequest).
bool ScheduledElsewhere(const MAudioPluginBase::MAutomaton& entry) {
  const MParameter* p = entry.m_Parameter;
  return p && p->m_Plugin && p->m_Plugin != entry.m_Plugin && dynamic_cast<MAudioPluginBase*>(p->m_Plugin);
}
}  // namespace

bool MAudioPluginBase::WaitsBehindKeptPoints(int index) {
  // The runs count first: a block that takes the points out (the room then reads empty)
  // has made it odd before.
  const uint32_t runs = m_KeptPointRuns.load(std::memory_order_acquire);
  if (m_KeptPointCount.load(std::memory_order_acquire) > 0 && HasKeptAutomationPoint(index)) return true;
  return KeptPointsRanSince(runs);
}

void MAudioPluginBase::ScheduleAutomationEvent(int offset, int index, double value) {
  // A point kept for this entry is older than this one: this one waits behind it, or the
  // next block would set the older value over it. So it does while a block runs the kept
  // points, which it has taken out of the room before its locks.
  if (WaitsBehindKeptPoints(index)) {
    KeepAutomationPoint(offset, index, value, kKeptSchedule);
    return;
  }
  SchedulePoint(offset, index, value);
}

void MAudioPluginBase::SchedulePoint(int offset, int index, double value) {
  // Never waits: a point that finds the registry's or the processing lock held waits for the
  // next block. The registry is read only under its lock: a rebuild on the main thread
  // deletes the automatons while it holds it.
  MTryLocker parameters(m_ParameterLock);
  if (!parameters.IsHeld()) {
    KeepAutomationPoint(offset, index, value, kKeptSchedule);
    return;
  }
  MAutomaton* automaton = GetAutomaton(index);
  if (!automaton) return;
  MParameter& p = *automaton->m_Parameter;
  MSynchronizer& processing = GetProcessingLock();
  if (!processing.Enter(false, 1, false)) {
    KeepAutomationPoint(offset, index, value, kKeptSchedule);
    return;
  }
  struct Leave {
    MSynchronizer& lock;
    ~Leave() { lock.Exit(1); }
  } leave{processing};
  if (offset <= 0 || !m_SampleAccurateEvents || m_Asleep) {
    if (std::fabs(p.GetParameterProcessing() - value) >= 1e-8) p.SetParameterProcessing(value);
    return;
  }
  int64_t e;
  if (offset == kEndOfBlock) {
    m_EndOfBlockPoint = true;
    e = kEndOfBlock;
  } else {
    e = EventPosition(offset);
  }
  for (AutomationState* s : m_ActiveStates) {
    if (s->m_Index != index) continue;
    if (e == kEndOfBlock) {
      s->m_Position[1] = e;
      s->m_Value[1] = value;
    } else if (s->m_Count >= s->m_Capacity && !GrowAutomationState(*s)) {
      s->m_Position[s->m_Capacity - 1] = e;
      s->m_Value[s->m_Capacity - 1] = value;
    } else {
      int k = 0;
      while (k < s->m_Count && s->m_Position[k] < e) ++k;
      if (k + 1 < s->m_Count && s->m_Position[k] == e) ++k;
      s->m_Count = k + 1;
      s->m_Position[k] = e;
      s->m_Value[k] = value;
    }
    return;
  }
  const double c = p.GetParameterProcessing();
  if (std::fabs(c - value) < 1e-8) return;
  // The sub-plug-ins' entries share kForwardedStates, so that they never take the states of
  // the entries scheduled here.
  auto forwardedInUse = [this] {
    int used = 0;
    for (const AutomationState* s : m_ActiveStates)
      if (const MAutomaton* entry = GetAutomaton(s->m_Index); entry && ScheduledElsewhere(*entry)) ++used;
    return used;
  };
  // No state free (more entries changing in this block than the plug-in keeps states for,
  // or the sub-plug-ins' entries have all theirs): the change applies now, as an unramped
  // one does, rather than allocating here.
  if (m_FreeStates.empty() || (ScheduledElsewhere(*automaton) && forwardedInUse() >= kForwardedStates)) {
    p.SetParameterProcessing(value);
    return;
  }
  AutomationState* s = m_FreeStates.back();
  m_FreeStates.pop_back();
  m_ActiveStates.insert(m_ActiveStates.begin(), s);
  s->m_Index = index;
  s->m_ShortStep = p.HasFlag(MParameter::kAutomationEvent);
  s->m_Count = 2;
  s->m_Position[0] = 0;
  s->m_Value[0] = c;
  s->m_Position[1] = e;
  s->m_Value[1] = value;
}

bool MAudioPluginBase::ProcessHostAutomationRequest(int offset, int index, double value) {
  return HostRequest(offset, index, value, false);
}

bool MAudioPluginBase::HostRequest(int offset, int index, double value, bool replay) {
  // A registry rebuild, a load or the main thread's rework of the plug-in holds one of
  // these for a while: the point waits for the next block (and the next, until the lock is
  // free) instead of being lost, so the host's change is never refused.
  const MProcessingSide side;
  MTryLocker parameters(m_ParameterLock);
  if (!parameters.IsHeld()) return KeepAutomationPoint(offset, index, value, kKeptRequest);
  MTryLocker busy(GetBusyLock());
  if (!busy.IsHeld()) {
    // This value is newer than any the main thread still has to set for the entry: those
    // must not land while it waits for the next block.
    NewEditGeneration(index);
    return KeepAutomationPoint(offset, index, value, kKeptRequest);
  }
  bool taken = false;
  MEntryGuard("ProcessHostAutomationRequest", [&] {
    if (m_HostInterface && (index < 0 || index >= GetParameterCount())) return;
    MAutomaton* automaton = GetAutomaton(index);
    if (!automaton) return;
    MParameter& p = *automaton->m_Parameter;
    if (p.m_Plugin && p.m_Plugin != this) {
      // A sub-plug-in's parameter registered here: its own plug-in schedules it.
      if (auto* owner = dynamic_cast<MAudioPluginBase*>(p.m_Plugin))
        taken = owner->HostRequest(offset, p.m_HostIndex, value, replay);
      return;
    }
    taken = true;
    // A request kept from an earlier block is older than this one: it must not run after it.
    // A kept request run again is older than any kept since: those stay. One that a block
    // took out of the room to run meanwhile cannot be dropped: this one then waits for the
    // next block, behind it.
    if (!replay) {
      const uint32_t runs = m_KeptPointRuns.load(std::memory_order_acquire);
      if (m_KeptPointCount.load(std::memory_order_acquire) > 0) DropKeptAutomationRequest(index);
      if (KeptPointsRanSince(runs)) {
        // As while a lock is held: no value the main thread still has to set lands meanwhile.
        NewEditGeneration(index);
        taken = KeepAutomationPoint(offset, index, value, kKeptRequest);
        return;
      }
    }
    // The host's value is the newest, also when it equals the edited one: a value still
    // waiting in the host report queue is not set over it. Setting the edited value queues
    // the editor's update: with the event lock held elsewhere (or the queue full) the value
    // rides the host report queue and the main thread's timer sets it, while the processing
    // side takes it now, at its sample. Only a full report queue keeps the whole request
    // for the next block.
    const uint32_t generation = NewEditGeneration(index);
    bool handedOver = false;
    {
      MEventGate gate;
      if (gate.IsOpen()) {
        // An unchanged edited value needs nothing more, unless the processing side follows
        // a value handed over since, or holds another (a macro control's drive whose edit
        // the gate held back for a later block).
        const bool pending = automaton->m_HandedOver.exchange(0, std::memory_order_acq_rel) != 0;
        if (!p.SetParameterEdited(value) && !pending && HoldsValue(p, value)) return;
      } else if (automaton->m_HandedOver.load(std::memory_order_acquire) == 0 && HoldsValue(p, value)) {
        // Nor does a value the parameter holds on both sides: handed over, it would run the
        // parameter's processing (a macro control driving its targets) for no change.
        return;
      } else if (QueueHostReport(index, value, true, false, generation)) {
        automaton->m_HandedOver.store(generation, std::memory_order_release);
        handedOver = true;
      } else {
        taken = KeepAutomationPoint(offset, index, value, kKeptRequest);
        return;
      }
    }
    if (p.HasFlag(MParameter::kDiscrete) || (m_LayoutFlags & 2)) {
      if (handedOver) {
        p.SetParameterProcessing(value);
        return;
      }
      p.SetParameterProcessing(p.GetParameterEdited());
      MEventGate gate;
      if (gate.IsOpen()) p.m_OnActualise.ExecuteOnceNoCheck(MEventProcessor::Global, MOnNotifyParams{nullptr, &p, 0});
      else QueueHostReport(index, p.GetParameterEdited(), true, false, generation);
      return;
    }
    if (replay) SchedulePoint(offset, index, value);
    else ScheduleAutomationEvent(offset, index, value);
  });
  return taken;
}

void MAudioPluginBase::ScheduleAutomationEventEdited(int index, double value) {
  const int64_t sinceBlock = GetCurrentTimeMilliseconds() - GetLastBlockTime();
  if (sinceBlock <= 1024 && sinceBlock >= -1024) {
    ScheduleAutomationEvent(m_EditRampLength, index, value);
    return;
  }
  RemoveAutomationEventsForParameter(index);
  if (MAutomaton* automaton = GetAutomaton(index)) automaton->m_Parameter->SetParameterProcessing(value);
}

void MAudioPluginBase::ReserveAutomationStates(int count) {
  // The plug-ins that schedule the host automation of entries published here, each with how
  // many; told after this plug-in's states are made, outside the lock taken for them.
  std::vector<std::pair<MAudioPluginBase*, int>> owners;
  {
    MLockerT<1> locker(GetProcessingLock(), true, 1);
    // A parameter has at most one pending change, so a block brings at most one change for
    // each entry that something can reach in it. The host reaches the published entries:
    // those that stand for another plug-in's parameter (a sub-plug-in's) the host request
    // hands to that plug-in, which schedules them in its own states; the top plug-in tells it
    // how many. The engine schedules the macro controls, published or not. The editor, the
    // controllers and undo change a few entries at a time (kEditStates); the entries of other
    // plug-ins' parameters, which only those drive here, share kForwardedStates. Most entries
    // (thousands in the top plug-in) thus take no state of their own.
    count = std::max(0, count);
    const int walked = std::min(count, m_Automatons.GetCount());
    const int published = IsSubPlugin() ? 0 : std::min(m_PublishedCount, walked);
    // Every set-up asks again for the same entries: the walk over them (a type check for
    // each run of another plug-in's entries) is done once per registry and count.
    if (walked != m_ReserveWalked || published != m_ReservePublished) {
      // The entries of one plug-in's parameters stand together: its type is checked once per
      // run of them, not once per entry.
      const MPlugin* checked = nullptr;
      MAudioPluginBase* checkedOwner = nullptr;
      int forwarded = 0, ownPublished = 0, macros = 0;
      for (int i = 0; i < walked; ++i) {
        const MAutomaton& entry = *m_Automatons[i];
        MParameter* p = entry.m_Parameter;
        if (!p) continue;
        if (p->m_Plugin && p->m_Plugin != entry.m_Plugin) {
          if (p->m_Plugin != checked) {
            checked = p->m_Plugin;
            checkedOwner = ScheduledElsewhere(entry) ? dynamic_cast<MAudioPluginBase*>(p->m_Plugin) : nullptr;
          }
          if (checkedOwner) {
            ++forwarded;
            if (i < published) {
              auto owner = std::find_if(owners.begin(), owners.end(), [&](const auto& o) { return o.first == checkedOwner; });
              if (owner == owners.end()) owners.emplace_back(checkedOwner, 1);
              else ++owner->second;
            }
            continue;
          }
        }
        if (i < published) ++ownPublished;
        else if (p->GetMultiParameter()) ++macros;
      }
      m_ReserveWalked = walked;
      m_ReservePublished = published;
      m_ReserveForwarded = forwarded;
      m_ReserveOwnPublished = ownPublished;
      m_ReserveMacros = macros;
    }
    // Changes that come in a block with many points each, at most one per entry.
    const int dense = m_ReserveOwnPublished + m_HostScheduled + m_ReserveMacros;
    const int wanted = dense + kEditStates + std::min(m_ReserveForwarded, kForwardedStates);
    const size_t states = std::max(static_cast<size_t>(wanted), m_StateCount);
    m_ActiveStates.reserve(states);
    m_FreeStates.reserve(states);
    if (states > m_StateCount) {
      const size_t added = states - m_StateCount;
      m_StateRuns.push_back(std::make_unique<AutomationState[]>(added));
      AutomationState* run = m_StateRuns.back().get();
      for (size_t i = 0; i < added; ++i) m_FreeStates.push_back(run + i);
      m_StateCount = states;
    }
    // Dense automation comes from the host and the macro controls' engine; edits and the
    // sub-plug-ins' entries are bounded by the few blocks.
    const size_t blocks = std::min<size_t>(states, static_cast<size_t>(std::max(kLongPointBlocks, dense)));
    m_FreePoints.reserve(blocks);
    if (blocks > m_PointCount) {
      // Default-initialised in fresh pages: a block is written only by the state that
      // borrows it.
      const size_t added = blocks - m_PointCount;
      auto room = std::make_unique<MFreshPages>();
      room->Reserve(static_cast<long long>(added * sizeof(AutomationPoints)));
      auto* run = reinterpret_cast<AutomationPoints*>(room->Get());
      m_PointRuns.push_back(std::move(room));
      for (size_t i = 0; i < added; ++i) m_FreePoints.push_back(new (run + i) AutomationPoints);
      m_PointCount = blocks;
    }
  }
  for (const auto& [owner, scheduled] : owners) owner->ReserveHostAutomationStates(scheduled);
}

void MAudioPluginBase::ReserveHostAutomationStates(int scheduled) {
  m_HostScheduled = scheduled;
  ReserveAutomationStates(m_Automatons.GetCount());
}

bool MAudioPluginBase::GrowAutomationState(AutomationState& state) {
  if (state.m_Long || m_FreePoints.empty()) return false;
  AutomationPoints* points = m_FreePoints.back();
  m_FreePoints.pop_back();
  std::memcpy(points->m_Position, state.m_Position, sizeof(int64_t) * static_cast<size_t>(state.m_Count));
  std::memcpy(points->m_Value, state.m_Value, sizeof(double) * static_cast<size_t>(state.m_Count));
  state.m_Long = points;
  state.m_Position = points->m_Position;
  state.m_Value = points->m_Value;
  state.m_Capacity = 64;
  return true;
}

void MAudioPluginBase::ReleaseAutomationState(AutomationState& state) {
  if (state.m_Long) {
    m_FreePoints.push_back(state.m_Long);
    state.m_Long = nullptr;
    state.m_Position = state.m_OwnPosition;
    state.m_Value = state.m_OwnValue;
    state.m_Capacity = AutomationState::kOwnPoints;
  }
  m_FreeStates.push_back(&state);
}

void MAudioPluginBase::RemoveAutomationEventsForParameter(int index) {
  MLockerT<1> locker(GetProcessingLock(), true, 1);
  for (size_t i = 0; i < m_ActiveStates.size(); ++i) {
    if (m_ActiveStates[i]->m_Index != index) continue;
    ReleaseAutomationState(*m_ActiveStates[i]);
    m_ActiveStates.erase(m_ActiveStates.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

void MAudioPluginBase::InterpolationClear() {
  MLockerT<1> locker(GetProcessingLock(), true, 1);
  for (AutomationState* s : m_ActiveStates) ReleaseAutomationState(*s);
  m_ActiveStates.clear();
  m_EndOfBlockPoint = false;
}

void MAudioPluginBase::InterpolationEnd() {
  for (AutomationState* s : m_ActiveStates)
    if (MAutomaton* a = GetAutomaton(s->m_Index)) a->m_Parameter->SetParameterProcessing(s->m_Value[s->m_Count - 1]);
  InterpolationClear();
}

int MAudioPluginBase::InterpolationPrepareStates(int blockLength, int& step, int shortStep, int hostBlockEnd) {
  int len = std::min(step, blockLength);
  if (m_RequestFlags & kRequestPanic) {
    m_RequestFlags &= ~kRequestPanic;
    // The road holds the processing lock here.
    InterpolationEnd();
    return len;
  }
  if (m_EndOfBlockPoint) {
    m_EndOfBlockPoint = false;
    for (AutomationState* s : m_ActiveStates)
      if (s->m_Position[1] == kEndOfBlock) s->m_Position[1] = std::max(blockLength, hostBlockEnd);
  }
  int64_t first = len;
  bool shortStepNeeded = false;
  for (AutomationState* s : m_ActiveStates) {
    first = std::min(first, NextBoundary(*s));
    shortStepNeeded = shortStepNeeded || s->m_ShortStep;
  }
  if (shortStepNeeded) {
    step = shortStep;
    first = std::min<int64_t>(first, shortStep);
  }
  for (AutomationState* s : m_ActiveStates)
    if (MAutomaton* a = GetAutomaton(s->m_Index)) a->m_Parameter->SetParameterProcessing(StateValue(*s));
  return ClampInt(first);
}

int MAudioPluginBase::InterpolationProcess(int length, int limit) {
  int64_t next = limit;
  for (size_t i = 0; i < m_ActiveStates.size();) {
    AutomationState& s = *m_ActiveStates[i];
    for (int k = 0; k < s.m_Count; ++k) s.m_Position[k] -= length;
    MAutomaton* a = GetAutomaton(s.m_Index);
    if (a) a->m_Parameter->SetParameterProcessing(StateValue(s));
    bool running = s.m_Position[1] > 0;
    while (!running && s.m_Count >= 3) {
      std::memmove(s.m_Position, s.m_Position + 1, sizeof(int64_t) * (s.m_Count - 1));
      std::memmove(s.m_Value, s.m_Value + 1, sizeof(double) * (s.m_Count - 1));
      --s.m_Count;
      running = s.m_Position[1] > 0;
    }
    if (running) {
      next = std::min(next, NextBoundary(s));
      ++i;
      continue;
    }
    if (a) a->m_Parameter->SetParameterProcessing(s.m_Value[1]);
    ReleaseAutomationState(s);
    m_ActiveStates.erase(m_ActiveStates.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return ClampInt(next);
}

void MAudioPluginBase::InterpolationFinish() {
  for (size_t i = 0; i < m_ActiveStates.size();) {
    AutomationState& s = *m_ActiveStates[i];
    if (MAutomaton* a = GetAutomaton(s.m_Index)) a->m_Parameter->SetParameterProcessing(StateValue(s));
    if (s.m_Count <= 2 && s.m_Position[1] <= 0) {
      ReleaseAutomationState(s);
      m_ActiveStates.erase(m_ActiveStates.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

bool MAudioPluginBase::IsAutomationPending(const MParameter& parameter) {
  for (const AutomationState* s : m_ActiveStates) {
    MAutomaton* a = GetAutomaton(s->m_Index);
    if (a && a->m_Parameter == &parameter) return true;
  }
  return false;
}

int MAudioPluginBase::NextAutomationBoundary() const {
  int64_t next = kEndOfBlock;
  for (const AutomationState* s : m_ActiveStates) {
    const int64_t b = NextBoundary(*s);
    if (b > 0) next = std::min(next, b);
  }
  return ClampInt(next);
}

void MAudioPluginBase::ScheduleMIDIEvent(int offset, char* message) {
  // MIDI thru: the output side counts at the internal rate, like the processed notes.
  if (m_MIDIOption) GenerateMIDIEvent(static_cast<int>(EventPosition(offset) - EventPosition(0)), message);
  const int64_t position = EventPosition(offset);
  if (!m_MIDILock.Enter(false, 1, false)) return;
  if (m_MIDIEvents.size() >= static_cast<size_t>(kMaxQueuedMIDIEvents)) m_MIDIEvents.clear();
  MIDIEvent event;
  event.m_Offset = static_cast<int32_t>(std::clamp<int64_t>(position, -2147483647, 2147483647));
  std::memcpy(event.m_Bytes, message, 4);
  // Capacity was reserved at set-up, so this never allocates.
  if (m_MIDIEvents.size() < m_MIDIEvents.capacity()) m_MIDIEvents.push_back(event);
  m_MIDIEventCount.store(static_cast<int>(m_MIDIEvents.size()), std::memory_order_relaxed);
  m_MIDILock.Exit(1);
}

void MAudioPluginBase::PrepareMIDIQueue() {
  MLockerT<1> locker(m_MIDILock, true, 1);
  m_MIDIEvents.Reserve(kMaxQueuedMIDIEvents);
}
