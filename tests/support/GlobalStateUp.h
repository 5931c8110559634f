#pragma once
// The global state up for a test's scope, as a host's adapter has it: the audio thread's posts
// then go through the event gate and its lock, and every drain and queue change takes the
// event lock (without the state up none of them locks, so a second thread that drains while
// blocks post would race on the queue). The queue is drained and the state down after.
#include "kernel/MEvent.h"
#include "kernel/MEventProcessor.h"

struct GlobalStateUp {
  GlobalStateUp() { MGlobalsInitialized = 1; }
  ~GlobalStateUp() {
    MEventProcessor::Global.ExecuteEvents();
    MGlobalsInitialized = 0;
  }
  GlobalStateUp(const GlobalStateUp&) = delete;
  GlobalStateUp& operator=(const GlobalStateUp&) = delete;
};
