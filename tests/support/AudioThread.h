#pragma once
// The host's audio thread of the integration tests: every task runs on the same thread, one
// at a time, and Run returns once its task is done, so a test hands the blocks (and the
// calls a host makes from its processing thread) to one thread that lives for the whole run.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class AudioThread {
 public:
  AudioThread() : m_Thread([this] { Loop(); }) {}
  ~AudioThread() {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Stop = true;
    }
    m_Changed.notify_all();
    m_Thread.join();
  }
  void Run(std::function<void()> task) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Task = std::move(task);
    m_Changed.notify_all();
    m_Changed.wait(lock, [this] { return !m_Task; });
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
      m_Changed.wait(lock, [this] { return m_Stop || m_Task; });
      if (m_Stop) return;
      m_Task();
      m_Task = nullptr;
      m_Changed.notify_all();
    }
  }
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::function<void()> m_Task;
  bool m_Stop = false;
  std::thread m_Thread;
};
