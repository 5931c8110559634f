// The MIDI forwarding tree under two threads, built with ThreadSanitizer together with the
// processor and the locks: a parent's road forwards controllers to a child while the main
// thread sets the child up again, holding only the child's lock (a module switched on in a
// running grid is set up so). The parent reads the child's lock pointer before it tries
// the lock, so a set-up must not write it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kernel/MLock.h"
#include "plugin/MMIDIProcessor.h"
#include "plugin/MProcessingSide.h"

namespace {

class Counter : public MMIDIProcessor {
 public:
  bool ProcessMIDIController(int offset, double time, char channel, char controller, double value) override {
    ++m_Controllers;
    return MMIDIProcessor::ProcessMIDIController(offset, time, channel, controller, value);
  }
  int m_Controllers = 0;
};

TEST(MIDIRace, AChildSetUpAgainWhileItsParentForwards) {
  MLock parentLock, childLock;
  Counter parent, child;
  parent.SetupMIDIProcessor(&parentLock, 48000);
  child.SetupMIDIProcessor(&childLock, 48000);
  parent.m_MIDIChildren.Add(&child);
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread audio([&] {
    MProcessingSide side;
    char bytes[4] = {static_cast<char>(0xB0), 1, 64, 0};
    while (!stop.load()) {
      parent.ProcessMIDIEvent(0, bytes);
      sent.fetch_add(1);
    }
  });
  // Set-ups go on until the road has forwarded a good number of controllers meanwhile, however
  // late a loaded machine starts its thread.
  for (int i = 0; i < 4000 || sent.load() < 2000; ++i) {
    MLockerT<1> held(&childLock, true, 1);
    child.SetupMIDIProcessor(&childLock, i % 2 ? 48000 : 44100);
  }
  stop = true;
  audio.join();
  EXPECT_GT(parent.m_Controllers, 0);
  // A set-up leaves the child in the tree with its lock: the next controller reaches it.
  const int before = child.m_Controllers;
  char bytes[4] = {static_cast<char>(0xB0), 1, 64, 0};
  parent.ProcessMIDIEvent(0, bytes);
  EXPECT_EQ(child.m_Controllers, before + 1);
}

}  // namespace
