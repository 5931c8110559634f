#pragma once
// The global state up for a test's scope, as a host's adapter has it: the audio thread's posts
// then go through the event gate and its lock, and every drain and queue change takes the
// event lock (without the state up none of them locks, so a second thread that drains while
// blocks post would race on the queue). The queue is drained and the state down after. A state
// that is up already (a module's, or an outer guard's) is left up: the guard lowers only what
// it raised.
#include "kernel/MEvent.h"
#include "kernel/MEventProcessor.h"

struct GlobalStateUp {
  GlobalStateUp() : m_Raised(MGlobalsInitialized.exchange(1) == 0) {}
  ~GlobalStateUp() {
    if (!m_Raised) return;
    MEventProcessor::Global.ExecuteEvents();
    MGlobalsInitialized = 0;
  }
  GlobalStateUp(const GlobalStateUp&) = delete;
  GlobalStateUp& operator=(const GlobalStateUp&) = delete;

 private:
  const bool m_Raised;
};
