// Threads that invalidate a control while the GUI thread changes the tree: shows and hides
// the control and its parent, sizes it, and runs the heartbeat. Another thread only queues
// the control (the sanitizer builds check the memory meanwhile), and every request still
// reaches the window system through the heartbeat, counted once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/windowsystem/MWindowSystem.h"

namespace {

using Rect = MRectT<int>;

struct CountingSystem : MWindowSystem {
  void Invalidate(MControl&, Rect) override { ++invalidated; }
  int invalidated = 0;
};

TEST(InvalidateRace, OtherThreadsOnlyQueueWhileTheGuiThreadChangesTheTree) {
  MWindowsModule module;
  CountingSystem system;
  MWindows::Instance->SetWindowSystem(&system);
  auto* window = new MControl(&module.GetRootControl(), MStringT<60>("W"));
  window->m_Size = {120, 80};
  for (int flag : {MControlFlag::kDetectMinimalWidth, MControlFlag::kDetectMinimalHeight,
                   MControlFlag::kMoveToScreenCenter, MControlFlag::kAutoSaveState})
    window->SetControlFlag(flag, false);
  auto* panel = new MControl(window, MStringT<60>("Panel"));
  panel->m_Position = {5, 5};
  panel->m_Size = {60, 40};
  auto* child = new MControl(panel, MStringT<60>("Child"));
  child->m_Position = {2, 2};
  child->m_Size = {10, 10};
  window->CreateSystemWindow(window->GetID(), 0, {0, 0}, window->m_Size, nullptr, 0);
  window->FirstInitialize();
  MWindows::Instance->OnTimer();
  const int before = child->GetInvalidateCount();

  std::atomic<bool> go{false}, stop{false};
  std::atomic<int> asked{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      while (!stop.load(std::memory_order_relaxed)) {
        child->Invalidate();
        child->Invalidate(Rect(0, 0, 3, 3));
        asked.fetch_add(1, std::memory_order_relaxed);
      }
    });
  go = true;
  for (int i = 0; i < 400 || asked.load() < 300; ++i) {
    // What Invalidate tests: visibility along the parents, the size, the window's state.
    panel->SetControlFlag(MControlFlag::kVisible, i % 3 != 0);
    child->SetControlFlag(MControlFlag::kVisible, i % 5 != 0);
    child->m_Size = {10 + i % 7, 10 + i % 3};
    child->Invalidate();
    if (i % 10 == 0) MWindows::Instance->OnTimer();
  }
  stop = true;
  for (std::thread& thread : threads) thread.join();

  // Shown again: the requests that wait reach the window system at the next heartbeat,
  // each counted once however it came.
  panel->SetControlFlag(MControlFlag::kVisible, true);
  child->SetControlFlag(MControlFlag::kVisible, true);
  MWindows::Instance->OnTimer();
  ASSERT_EQ(window->m_InvalidationState, 0);
  system.invalidated = 0;
  child->QueueInvalidateFromOtherThread();  // on the GUI thread: nothing queued
  std::thread([&] { child->Invalidate(); }).join();
  EXPECT_EQ(window->m_InvalidationState, 0) << "another thread only queues";
  const int counted = child->GetInvalidateCount();
  MWindows::Instance->OnTimer();
  EXPECT_EQ(system.invalidated, 1);
  EXPECT_EQ(child->GetInvalidateCount(), counted) << "the heartbeat's run of a queued request is not a new one";
  EXPECT_GE(child->GetInvalidateCount() - before, asked.load() + 400);

  delete window;
  MWindows::Instance->SetWindowSystem(nullptr);
}

}  // namespace
