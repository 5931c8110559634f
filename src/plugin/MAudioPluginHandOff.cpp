// The audio thread's hand-offs: the host report queue the interface's timer drains, and the
// automation points kept for the next block.
#include <cmath>

#include "kernel/MEventProcessor.h"
#include "params/MParameter.h"
#include "platform/mach/ThreadPort.h"
#include "platform/spinlock/OSSpinLock.h"
#include "plugin/MAudioPluginBase.h"
#include "plugin/MAudioPluginInterface.h"

uint32_t MAudioPluginBase::NewEditGeneration(int index) {
  MAutomaton* automaton = GetAutomaton(index);
  return automaton ? automaton->m_EditGeneration.fetch_add(1, std::memory_order_acq_rel) + 1 : 0;
}

bool MAudioPluginBase::HoldsValue(MParameter& p, double ratio) {
  // The edited value a macro control's value parameter takes as unchanged (normalised).
  constexpr double kSameValue = 1e-8;
  return std::fabs(p.GetParameterEdited() - ratio) < kSameValue &&
         std::fabs(p.GetParameterProcessing() - ratio) < kSameValue;
}

bool MAudioPluginBase::QueueHostReport(int index, double value, bool setEdited, bool send, uint32_t generation) {
  const uint32_t write = m_HostReportWrite.load(std::memory_order_relaxed);
  const uint32_t read = m_HostReportRead.load(std::memory_order_acquire);
  if (write - read >= static_cast<uint32_t>(kHostReportCapacity)) {
    m_HostReportsDropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  m_Rings->m_HostReports[write % kHostReportCapacity] =
      HostReport{index, value, generation, static_cast<uint8_t>(setEdited ? 1 : 0), static_cast<uint8_t>(send ? 1 : 0)};
  m_HostReportWrite.store(write + 1, std::memory_order_release);
  return true;
}

int MAudioPluginBase::DrainHostReports() {
  MLockerT<1> drain(m_HostReportDrainLock, true, 1);
  uint32_t read = m_HostReportRead.load(std::memory_order_relaxed);
  const uint32_t write = m_HostReportWrite.load(std::memory_order_acquire);
  int ran = 0;
  for (; read != write; ++ran) {
    const HostReport report = m_Rings->m_HostReports[read % kHostReportCapacity];
    m_HostReportRead.store(++read, std::memory_order_release);
    if (report.m_SetEdited) {
      // A value the host or a controller set after this one was handed over stays.
      MAutomaton* automaton = GetAutomaton(report.m_Index);
      if (automaton && automaton->m_EditGeneration.load(std::memory_order_acquire) == report.m_Generation)
        automaton->m_Parameter->SetParameterEdited(report.m_Value);
      if (automaton) {
        uint32_t handedOver = report.m_Generation;
        automaton->m_HandedOver.compare_exchange_strong(handedOver, 0, std::memory_order_acq_rel);
      }
    }
    if (report.m_Send && m_HostInterface) m_HostInterface->SendAutomation(report.m_Index, report.m_Value);
  }
  return ran;
}

void MAudioPluginBase::TakeHandedOverValues() {
  // A drain under way on this thread (a report's edit that set the plug-in up) runs the
  // rest itself.
  if (m_HostReportDrainLock.GetOwner() == PlatformCurrentThreadPort()) return;
  if (m_HostReportRead.load(std::memory_order_acquire) != m_HostReportWrite.load(std::memory_order_acquire))
    DrainHostReports();
}

void MAudioPluginBase::RemoveKeptPoint(int i, int count) {
  for (int j = i + 1; j < count; ++j) m_Rings->m_KeptPoints[j - 1] = m_Rings->m_KeptPoints[j];
  if (i < m_KeptPointsAgain) --m_KeptPointsAgain;
}

bool MAudioPluginBase::KeepAutomationPoint(int offset, int index, double value, int kind) {
  // A point that the block running the kept points has to keep again is older than every
  // point kept since it took them out of the room.
  const bool again = m_KeptPointRunner.load(std::memory_order_relaxed) == PlatformCurrentThreadPort();
  for (int attempt = 0; attempt < 256; ++attempt) {
    if (!m_KeptPointLock.Enter(false, 1, false)) {
      PlatformPause();
      continue;
    }
    const int count = m_KeptPointCount.load(std::memory_order_relaxed);
    // A host request waiting for a lock replaces the one it kept for the same entry before:
    // only the host's newest value matters then, and a host that sets many parameters while
    // the plug-in is busy for a while fills the room with one point per parameter at most.
    // The new point goes last either way, so it still runs after every point kept before it.
    // One kept again goes before the points kept since its block took it out (after those
    // kept again before it), and gives way to a newer request kept meanwhile for its entry.
    int end = count;
    bool superseded = false;
    if (kind == kKeptRequest)
      for (int i = 0; i < end; ++i)
        if (m_Rings->m_KeptPoints[i].m_Request == kKeptRequest && m_Rings->m_KeptPoints[i].m_Index == index) {
          if (again && i >= m_KeptPointsAgain) {
            superseded = true;
          } else {
            RemoveKeptPoint(i, end);
            --end;
          }
          break;
        }
    const bool kept = superseded || end < kKeptPointCapacity;
    if (!superseded && kept) {
      const int at = again ? m_KeptPointsAgain++ : end;
      for (int j = end; j > at; --j) m_Rings->m_KeptPoints[j] = m_Rings->m_KeptPoints[j - 1];
      m_Rings->m_KeptPoints[at] = KeptAutomationPoint{offset, index, value, static_cast<uint8_t>(kind)};
      m_KeptPointCount.store(end + 1, std::memory_order_release);
    }
    m_KeptPointLock.Exit(1);
    if (!kept) m_KeptPointsDropped.fetch_add(1, std::memory_order_relaxed);
    return kept;
  }
  m_KeptPointsDropped.fetch_add(1, std::memory_order_relaxed);
  return false;
}

void MAudioPluginBase::DropKeptAutomationRequest(int index) {
  for (int attempt = 0; attempt < 256; ++attempt) {
    if (!m_KeptPointLock.Enter(false, 1, false)) {
      PlatformPause();
      continue;
    }
    int count = m_KeptPointCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count;) {
      if (m_Rings->m_KeptPoints[i].m_Request == kKeptRequest && m_Rings->m_KeptPoints[i].m_Index == index) {
        RemoveKeptPoint(i, count);
        --count;
      } else {
        ++i;
      }
    }
    m_KeptPointCount.store(count, std::memory_order_release);
    m_KeptPointLock.Exit(1);
    return;
  }
}

bool MAudioPluginBase::HasKeptAutomationPoint(int index) {
  for (int attempt = 0; attempt < 256; ++attempt) {
    if (!m_KeptPointLock.Enter(false, 1, false)) {
      PlatformPause();
      continue;
    }
    const int count = m_KeptPointCount.load(std::memory_order_relaxed);
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
      found = m_Rings->m_KeptPoints[i].m_Index == index &&
              (m_Rings->m_KeptPoints[i].m_Request == kKeptSchedule || m_Rings->m_KeptPoints[i].m_Request == kKeptRequest);
    m_KeptPointLock.Exit(1);
    return found;
  }
  // Contended past a few tries: the point is scheduled now rather than risk a full room.
  return false;
}

void MAudioPluginBase::RunKeptAutomationPoints() {
  bool idle = false;
  if (!m_KeptPointRunning.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) return;
  RunTakenKeptPoints();
  m_KeptPointRunning.store(false, std::memory_order_release);
}

void MAudioPluginBase::RunKeptAutomationPointsNow() {
  if (m_KeptPointCount.load(std::memory_order_acquire) == 0) return;
  // A block's run takes a few microseconds.
  for (bool idle = false; !m_KeptPointRunning.compare_exchange_weak(idle, true, std::memory_order_acq_rel); idle = false)
    PlatformPause();
  RunTakenKeptPoints();
  m_KeptPointRunning.store(false, std::memory_order_release);
}

void MAudioPluginBase::RunTakenKeptPoints() {
  KeptAutomationPoint points[kKeptPointCapacity];
  if (!m_KeptPointLock.Enter(false, 1, false)) return;
  const int count = m_KeptPointCount.load(std::memory_order_relaxed);
  for (int i = 0; i < count; ++i) points[i] = m_Rings->m_KeptPoints[i];
  // Odd before the room reads empty: a point that another thread schedules while these run
  // waits behind them instead of landing first and being set over by an older one.
  // Those that must wait again go back before any kept meanwhile (KeepAutomationPoint).
  const uint32_t runs = m_KeptPointRuns.load(std::memory_order_relaxed);
  m_KeptPointRuns.store(runs + 1, std::memory_order_relaxed);
  m_KeptPointRunner.store(PlatformCurrentThreadPort(), std::memory_order_relaxed);
  m_KeptPointsAgain = 0;
  m_KeptPointCount.store(0, std::memory_order_release);
  m_KeptPointLock.Exit(1);
  for (int i = 0; i < count; ++i) {
    const KeptAutomationPoint& p = points[i];
    switch (p.m_Request) {
      case kKeptRequest: HostRequest(p.m_Offset, p.m_Index, p.m_Value, true); break;
      case kKeptProgramChange:
        if (!ForwardProgramChange(p.m_Index)) KeepAutomationPoint(p.m_Offset, p.m_Index, 0.0, kKeptProgramChange);
        break;
      case kKeptBypassUpdate: PostBypassUpdate(); break;
      default: SchedulePoint(p.m_Offset, p.m_Index, p.m_Value); break;
    }
  }
  m_KeptPointRunner.store(0, std::memory_order_relaxed);
  m_KeptPointRuns.store(runs + 2, std::memory_order_release);
}
