#pragma once
// MPlugin: the root of the plug-in class hierarchy. What is here so far is what the
// parameters meet of their owner: the list of the parameters it registered, the mark by
// which a parameter asks for one AnyChangeNotify at the next block, and the store of all
// parameters in the plug-in's settings.
#include <atomic>

#include "io/MXmlStore.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"

class MParameterWithGUI;

class MPlugin : public MEventTarget {
 public:
  MPlugin() = default;
  ~MPlugin() override = default;

  // [main-thread] Appends a parameter (borrowed: parameters are members of their plug-in
  // or module and live as long as it).
  void AddParameterToList(MParameterWithGUI& parameter) {
    m_Parameters.Add(&parameter);
  }
  int GetParameterCount() const { return m_Parameters.GetCount(); }
  MParameterWithGUI& GetParameter(int index) const { return *m_Parameters[index]; }

  // Marks the settings item with "#" = 1 (saving) or reads the mark (loading), then runs
  // Store(store, false) of every parameter with the stored flag, in list order.
  void Store(MXmlStore& store);
  // Sets or clears the any-change notification flag of every parameter.
  void SetAnyChangeNotifyToAll(char on);

  // [audio-thread, lock-free] Set by parameters whose processing value changed with the
  // any-change notification flag; the block start turns it into one AnyChangeNotify.
  void MarkPendingChange() { m_PendingChange.store(true, std::memory_order_relaxed); }
  // [audio-thread, lock-free] Clears the mark; true when it was set.
  bool TakePendingChange() { return m_PendingChange.exchange(false, std::memory_order_relaxed); }

 private:
  MPointerList<MParameterWithGUI, 0> m_Parameters;
  std::atomic<bool> m_PendingChange{false};
};
