// Undo and redo of a root plug-in: parameter steps joined by time windows, whole-state steps,
// and the queue through which the audio thread hands over its records.
#include <cmath>
#include <memory>

#include "io/MXmlStore.h"
#include "kernel/MLock.h"
#include "params/MParameter.h"
#include "plugin/MAudioPluginBase.h"
#include "plugin/MAudioPluginInterface.h"

std::atomic<int> MAudioPluginBase::UndoInProgress{0};

namespace {
// Changes closer than this always join the open step.
constexpr int64_t kUndoJoinAnyMs = 200;
// A parameter the open step already holds joins it for this long after the last change.
constexpr int64_t kUndoJoinSameMs = 2000;
// Stored values closer than this count as unchanged.
constexpr double kUndoValueEpsilon = 1e-6;
}  // namespace

int MAudioPluginBase::MUndoItem::FindIndex(int index) const {
  for (int i = 0; i < m_Values.GetCount(); ++i)
    if (m_Values[i].m_Index == index) return i;
  return -1;
}

bool MAudioPluginBase::MUndoItem::IsSameState(const MUndoItem& other) const {
  return m_Type == kUndoSettings && other.m_Type == kUndoSettings && m_State.CompareTheEntireXML(other.m_State) == 0;
}

bool MAudioPluginBase::IsUndoSuppressed() const {
  return m_UndoSuppression.load() > 0 || UndoInProgress.load() > 0;
}

// ---- Recording --------------------------------------------------------------------------------

void MAudioPluginBase::UndoStore(int index, double previous) {
  if (IsUndoSuppressed()) return;
  MLockerT<1> locker(m_UndoLock, true, 1);
  FlushDeferredLocked();
  RecordUndo(index, previous, GetCurrentTimeMilliseconds());
}

void MAudioPluginBase::DeferUndo(int index, double previous) {
  if (IsUndoSuppressed()) return;
  const uint32_t write = m_DeferredWrite.load(std::memory_order_relaxed);
  const uint32_t read = m_DeferredRead.load(std::memory_order_acquire);
  if (write - read >= static_cast<uint32_t>(kDeferredUndoCapacity)) {
    m_UndoDropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  m_Rings->m_DeferredUndo[write % kDeferredUndoCapacity] = DeferredUndoRecord{index, previous, GetCurrentTimeMilliseconds()};
  m_DeferredWrite.store(write + 1, std::memory_order_release);
}

void MAudioPluginBase::FlushDeferredLocked() {
  uint32_t read = m_DeferredRead.load(std::memory_order_relaxed);
  const uint32_t write = m_DeferredWrite.load(std::memory_order_acquire);
  while (read != write) {
    const DeferredUndoRecord record = m_Rings->m_DeferredUndo[read % kDeferredUndoCapacity];
    m_DeferredRead.store(++read, std::memory_order_release);
    RecordUndo(record.m_Index, record.m_Previous, record.m_Time);
  }
}

void MAudioPluginBase::UndoFlushDeferred() {
  if (m_DeferredRead.load(std::memory_order_relaxed) == m_DeferredWrite.load(std::memory_order_acquire)) return;
  MEntryGuard("MAudioPluginBase::UndoFlushDeferred", [this] {
    MLockerT<1> locker(m_UndoLock, true, 1);
    FlushDeferredLocked();
  });
}

void MAudioPluginBase::RecordUndo(int index, double previous, int64_t now) {
  if (m_OpenUndoStep && now < m_LastUndoTime + kUndoJoinSameMs) {
    const bool holds = m_OpenUndoStep->FindIndex(index) >= 0;
    if (now < m_LastUndoTime + kUndoJoinAnyMs || holds) {
      // The step keeps each parameter's oldest value.
      if (!holds) m_OpenUndoStep->AddValue(index, previous);
      m_LastUndoTime = now;
      return;
    }
  }
  std::unique_ptr<MUndoItem> step(new MUndoItem(kUndoParameters));
  // The step before it, when it holds parameters: its parameters that moved since go into
  // the new step too, so loading the new step restores them as well.
  const MUndoItem* before = nullptr;
  if (m_UndoList.IsUndoAvailable() && m_UndoList.GetPosition() <= m_UndoList.GetCount()) {
    const MUndoItem* candidate = m_UndoList[m_UndoList.GetPosition() - 1];
    if (candidate->m_Type == kUndoParameters) before = candidate;
  }
  bool recorded = false;
  if (before) {
    for (int i = 0; i < before->m_Values.GetCount(); ++i) {
      const MUndoRecord& record = before->m_Values[i];
      if (record.m_Index == index) {
        step->AddValue(index, previous);
        recorded = true;
      } else if (MAutomaton* automaton = GetAutomaton(record.m_Index)) {
        const double current = automaton->m_Parameter->GetParameterEdited();
        if (std::fabs(record.m_Value - current) >= kUndoValueEpsilon) step->AddValue(record.m_Index, current);
      }
    }
  }
  if (!recorded) step->AddValue(index, previous);
  MUndoItem* added = step.release();
  m_UndoList.AddUndo(*added, 0, kUndoMaximum);
  m_OpenUndoStep = added;
  m_LastUndoTime = now;
}

void MAudioPluginBase::UndoStoreSettings(char force) {
  MEntryGuard("MAudioPluginBase::UndoStoreSettings", [this, force] {
    if (IsUndoSuppressed()) return;
    MLockerT<1> locker(m_UndoLock, true, 1);
    FlushDeferredLocked();
    UndoStoreSettingsLocked(force);
  });
}

void MAudioPluginBase::UndoStoreSettingsLocked(char force) {
  std::unique_ptr<MUndoItem> step(new MUndoItem(kUndoSettings));
  MXmlStore store(MXmlStore::kSave, &step->m_State);
  Store(store);
  m_UndoList.AddUndo(*step.release(), force ? 0 : 1, kUndoMaximum);
  m_OpenUndoStep = nullptr;
  m_LastUndoTime = 0;
  for (int i = 0; i < GetRegistryCount(); ++i) {
    MAutomaton& automaton = *GetAutomaton(i);
    automaton.m_LastValue = automaton.m_Parameter->GetParameterEdited();
  }
}

// ---- Undo and redo ----------------------------------------------------------------------------

void MAudioPluginBase::Undo() {
  MEntryGuard("MAudioPluginBase::Undo", [this] {
    if (IsUndoSuppressed()) return;
    // The step is loaded from a copy outside the history's lock: a whole-state load takes
    // the busy and processing locks, which a host load holds while it records its step.
    std::unique_ptr<MUndoItem> load;
    {
      MLockerT<1> locker(m_UndoLock, true, 1);
      FlushDeferredLocked();
      if (!m_UndoList.IsUndoAvailable()) return;
      const int count = m_UndoList.GetCount();
      if (m_UndoList.GetPosition() == count) {
        // Nothing undone yet: the current state becomes the step that Redo returns to.
        const MUndoItem& newest = *m_UndoList[count - 1];
        if (newest.m_Type == kUndoSettings) {
          UndoStoreSettingsLocked(1);
        } else {
          std::unique_ptr<MUndoItem> current(new MUndoItem(kUndoParameters));
          for (int i = 0; i < newest.m_Values.GetCount(); ++i) {
            const int index = newest.m_Values[i].m_Index;
            MAutomaton* automaton = GetAutomaton(index);
            current->AddValue(index, automaton ? automaton->m_Parameter->GetParameterEdited() : 0.0);
          }
          m_UndoList.AddUndo(*current.release(), 1, kUndoMaximum);
        }
      }
      m_OpenUndoStep = nullptr;
      m_LastUndoTime = 0;
      load.reset(new MUndoItem(m_UndoList.Undo()));
    }
    UndoLoad(*load);
  });
}

void MAudioPluginBase::Redo() {
  MEntryGuard("MAudioPluginBase::Redo", [this] {
    std::unique_ptr<MUndoItem> load;
    {
      MLockerT<1> locker(m_UndoLock, true, 1);
      FlushDeferredLocked();
      MUndoItem* step = m_UndoList.Redo();
      if (!step) return;
      m_OpenUndoStep = nullptr;
      m_LastUndoTime = 0;
      load.reset(new MUndoItem(*step));
    }
    UndoLoad(*load);
  });
}

void MAudioPluginBase::UndoLoad(MUndoItem& step) {
  if (IsUndoSuppressed()) return;
  UndoInProgress.fetch_add(1);
  m_UndoSuppression.fetch_add(1);
  struct Lower {
    MAudioPluginBase& m_Plugin;
    ~Lower() {
      m_Plugin.m_UndoSuppression.fetch_sub(1);
      UndoInProgress.fetch_sub(1);
    }
  } lower{*this};
  if (step.m_Type == kUndoParameters) {
    for (int i = 0; i < step.m_Values.GetCount(); ++i) {
      const MUndoRecord& record = step.m_Values[i];
      MAutomaton* automaton = GetAutomaton(record.m_Index);
      // The parameter set may have changed since the step was recorded.
      if (!automaton) continue;
      automaton->m_LastValue = record.m_Value;
      MParameter& parameter = *automaton->m_Parameter;
      if (parameter.SetParameterEdited(record.m_Value)) parameter.SetParameterProcessing(record.m_Value);
      if (m_HostInterface) m_HostInterface->SendAutomation(record.m_Index, record.m_Value);
    }
    return;
  }
  // Loaded like a preset: parameters kept out of presets keep their values.
  step.m_State.m_Marks |= MXmlItem::kMarkPreset;
  MLockerT<1> busy(GetBusyLock(), true, 1);
  MLockerT<1> processing(GetProcessingLock(), true, 1);
  MXmlStore store(0, &step.m_State);
  Store(store);
  LoadUpdateGUI();
}

// ---- State of the history ---------------------------------------------------------------------

void MAudioPluginBase::UndoClear() {
  MLockerT<1> locker(m_UndoLock, true, 1);
  // Records of the audio thread from before are stale now.
  m_DeferredRead.store(m_DeferredWrite.load(std::memory_order_acquire), std::memory_order_release);
  m_UndoList.Reset();
  m_OpenUndoStep = nullptr;
  m_LastUndoTime = 0;
}

void MAudioPluginBase::ProcessParameterUnTouch(int, double) {
  MLockerT<1> locker(m_UndoLock, true, 1);
  FlushDeferredLocked();
  m_OpenUndoStep = nullptr;
}

bool MAudioPluginBase::IsUndoAvailable() {
  UndoFlushDeferred();
  MLockerT<1> locker(m_UndoLock, true, 1);
  return m_UndoList.IsUndoAvailable();
}

bool MAudioPluginBase::IsRedoAvailable() {
  UndoFlushDeferred();
  MLockerT<1> locker(m_UndoLock, true, 1);
  return m_UndoList.IsRedoAvailable();
}

int MAudioPluginBase::GetUndoCount() {
  MLockerT<1> locker(m_UndoLock, true, 1);
  return m_UndoList.GetCount();
}

int MAudioPluginBase::GetUndoPosition() {
  MLockerT<1> locker(m_UndoLock, true, 1);
  return m_UndoList.GetPosition();
}
