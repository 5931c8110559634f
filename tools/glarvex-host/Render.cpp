/*
 * Runs a whole audio file through a plug-in instance in blocks, and turns the text of an
 * automation point into its fields. Render copies each stretch of the input into its own buffers,
 * applies the points that are due, has the plug-in process the stretch and copies the result to
 * the same place in the output. When the settings ask for Ardour's order, the processing alone
 * moves to a pair of alternating threads while the calling thread waits, so no two blocks overlap.
 */
#include "Render.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace GlarvexHost {

namespace {

// Two threads taking the blocks in turn, one at a time, as a host's process threads take
// its cycles: Run hands a block to the thread whose turn it is and waits until it is done.
class ProcessThreads {
 public:
  ProcessThreads() {
    for (int i = 0; i < 2; ++i) m_Threads[i] = std::thread([this, i] { Serve(i); });
  }
  ~ProcessThreads() {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Stop = true;
    }
    m_Wake.notify_all();
    for (std::thread& thread : m_Threads) thread.join();
  }
  // Keeps only a pointer to the block, which holds because Run does not return before the block
  // has run. It serves one caller at a time, since m_Turn and m_Done describe a single block.
  void Run(const std::function<void()>& block) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Block = &block;
    m_Turn = m_Next;
    m_Next = 1 - m_Next;
    m_Done = false;
    // Both threads and the caller wait on the same condition variable, so every notification goes
    // to all of them; waking just one could pick a waiter whose condition is still false.
    m_Wake.notify_all();
    m_Wake.wait(lock, [this] { return m_Done; });
  }

 private:
  void Serve(int me) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (true) {
      m_Wake.wait(lock, [this, me] { return m_Stop || (m_Block && m_Turn == me); });
      if (m_Stop) return;
      const std::function<void()>* block = m_Block;
      // Cleared before the block runs: m_Turn still names this thread afterwards, so a pointer
      // left in place would make it run the same block again.
      m_Block = nullptr;
      lock.unlock();
      (*block)();
      lock.lock();
      m_Done = true;
      m_Wake.notify_all();
    }
  }

  std::mutex m_Mutex;
  std::condition_variable m_Wake;
  const std::function<void()>* m_Block = nullptr;
  int m_Turn = 0, m_Next = 0;
  bool m_Done = false, m_Stop = false;
  std::thread m_Threads[2];
};

}  // namespace

AutomationPoint ParseAutomationPoint(const std::string& text) {
  AutomationPoint point;
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) throw HostError("--param wants INDEX=VALUE[@SAMPLE], not " + text);
  // For "3=0.5@4800" equals is 1 and at is 5, so the index is "3", the value is the three
  // characters "0.5" and the position is "4800".
  const size_t at = text.find('@', equals);
  const std::string index = text.substr(0, equals);
  const std::string value = text.substr(equals + 1, at == std::string::npos ? std::string::npos : at - equals - 1);
  char* end = nullptr;
  const long parsedIndex = std::strtol(index.c_str(), &end, 10);
  if (*end || parsedIndex < 0) throw HostError("bad parameter index in " + text);
  const float parsedValue = std::strtof(value.c_str(), &end);
  // An empty text also leaves end on the terminator, as a full parse does, so it needs its own
  // check.
  if (value.empty() || *end) throw HostError("bad parameter value in " + text);
  point.m_Index = static_cast<int>(parsedIndex);
  point.m_Value = parsedValue;
  if (at != std::string::npos) {
    const std::string position = text.substr(at + 1);
    const long long parsedPosition = std::strtoll(position.c_str(), &end, 10);
    if (position.empty() || *end || parsedPosition < 0) throw HostError("bad sample position in " + text);
    point.m_Position = parsedPosition;
  }
  return point;
}

AudioData Render(PluginInstance& plugin, const AudioData& input, const RenderOptions& options) {
  const PluginInfo info = plugin.GetInfo();
  const int block = std::max(1, options.m_Settings.m_BlockSize);
  const int64_t total = input.GetFrames();
  const ProcessSettings& asked = options.m_Settings;
  const int inputs = std::max(0, asked.m_InputChannels >= 0 ? asked.m_InputChannels : info.m_Inputs);
  const int outputs = std::max(0, asked.m_OutputChannels >= 0 ? asked.m_OutputChannels : info.m_Outputs);

  std::vector<AutomationPoint> automation(options.m_Automation);
  // Stable, so points at the same sample are set in the order they were given and the last one
  // wins.
  std::stable_sort(automation.begin(), automation.end(),
                   [](const AutomationPoint& a, const AutomationPoint& b) { return a.m_Position < b.m_Position; });

  AudioData output;
  output.m_SampleRate = input.m_SampleRate;
  output.m_Channels.assign(static_cast<size_t>(outputs), std::vector<float>(static_cast<size_t>(total), 0.0f));
  std::vector<std::vector<float>> inBuffers(static_cast<size_t>(inputs), std::vector<float>(block, 0.0f));
  std::vector<std::vector<float>> outBuffers(static_cast<size_t>(outputs), std::vector<float>(block, 0.0f));
  // The extra null entry keeps the pointer arrays non-empty even with no channels.
  std::vector<float*> inPointers(inputs + 1, nullptr), outPointers(outputs + 1, nullptr);
  for (int c = 0; c < inputs; ++c) inPointers[c] = inBuffers[c].data();
  for (int c = 0; c < outputs; ++c) outPointers[c] = outBuffers[c].data();

  ProcessSettings settings = options.m_Settings;
  settings.m_SampleRate = input.m_SampleRate;
  plugin.Start(settings);
  std::unique_ptr<ProcessThreads> processThreads;
  if (settings.m_ArdoursOrder) processThreads = std::make_unique<ProcessThreads>();
  size_t next = 0;
  int64_t position = 0;
  while (position < total) {
    int64_t frames = std::min<int64_t>(block, total - position);
    // With blocks of 512 and a cut at 700, 700 % 512 is 188, so this part gets 324 frames and ends
    // at 1024.
    if (options.m_Delivery == RenderOptions::Delivery::kCutOnGrid) frames = std::min<int64_t>(frames, block - position % block);
    if (options.m_Delivery == RenderOptions::Delivery::kInBlocks) {
      for (; next < automation.size() && automation[next].m_Position < position + frames; ++next)
        plugin.SetParameterAt(automation[next].m_Index, automation[next].m_Value,
                              static_cast<int>(std::max<int64_t>(automation[next].m_Position - position, 0)));
    } else {
      while (next < automation.size() && automation[next].m_Position <= position) {
        plugin.SetParameter(automation[next].m_Index, automation[next].m_Value);
        ++next;
      }
      // The loop above has used up every point at or before position, so the next one lies at
      // least a frame ahead and the render always advances.
      if (next < automation.size()) frames = std::min(frames, automation[next].m_Position - position);
    }
    const int n = static_cast<int>(frames);
    const int sourceChannels = static_cast<int>(input.m_Channels.size());
    for (int c = 0; c < inputs; ++c) {
      if (sourceChannels == 0) {
        std::fill(inBuffers[c].begin(), inBuffers[c].begin() + n, 0.0f);
        continue;
      }
      const std::vector<float>& source = input.m_Channels[std::min(c, sourceChannels - 1)];
      std::copy(source.begin() + position, source.begin() + position + n, inBuffers[c].begin());
    }
    for (int c = 0; c < outputs; ++c) std::fill(outBuffers[c].begin(), outBuffers[c].begin() + n, 0.0f);
    const std::function<void()> block = [&] { plugin.Process(inPointers.data(), outPointers.data(), n, position); };
    if (processThreads) processThreads->Run(block);
    else block();
    // Position is zero for the first block only. This call is made in either order, from the
    // calling thread.
    if (position == 0) plugin.MainThreadPassAfterFirstBlock();
    for (int c = 0; c < outputs; ++c)
      std::copy(outBuffers[c].begin(), outBuffers[c].begin() + n, output.m_Channels[c].begin() + position);
    position += n;
    if (options.m_Progress) options.m_Progress(position, total);
  }
  plugin.Stop();
  return output;
}

}  // namespace GlarvexHost
