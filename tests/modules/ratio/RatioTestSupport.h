#pragma once
// A ratio module set up like the engine does it, and a block runner.
#include <memory>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "plugin/MAudioPlugin.h"

namespace ratio_test {

template <class P>
void Set(P& parameter, double value) {
  parameter.SetParameterProcessing(parameter.m_Value.ValueToRatio(value));
}

// Selects a list entry the way a host change does.
template <class P>
void Select(P& parameter, int index) {
  const double ratio = parameter.m_Value.m_Count > 1 ? index / double(parameter.m_Value.m_Count - 1) : 0;
  parameter.SetParameterEdited(ratio);
  parameter.NotifyChanged(0, 0, 0);
}

template <class T>
struct Module {
  explicit Module(int channels, int maxBlock = 512) {
    MPluginCreateParams params;
    plugin = std::make_unique<T>(params);
    plugin->InitializePlugin();
    plugin->m_HostSampleRate = 48000;
    plugin->m_FullChannels = channels;
    plugin->m_ChannelMode = channels > 2 ? MChannelMode::kSurround : MChannelMode::kLeftRight;
    plugin->m_PreferredMaxBlockSize = maxBlock;
    plugin->Setup();
  }
  ~Module() {
    plugin->DestroyPlugin();
    plugin.reset();
    MEventProcessor::Global.ExecuteEvents();
  }
  // As the engine runs a block: a pending change first.
  void Block(float** in, float** out, int n) {
    if (plugin->TakePendingChange()) plugin->AnyChangeNotify();
    plugin->ProcessBasicPlugin(in, out, n);
  }
  std::unique_ptr<T> plugin;
};

// Buses of constant channels: buses[k][c] fills bus k's channel c; the pointer array holds
// exactly stride entries per bus (unused channels get their own zero buffers).
struct Inputs {
  Inputs(const std::vector<std::vector<float>>& values, int stride, int n) {
    for (const auto& bus : values)
      for (int c = 0; c < stride; ++c)
        buffers.emplace_back(static_cast<size_t>(n), c < static_cast<int>(bus.size()) ? bus[static_cast<size_t>(c)] : 0.0f);
    for (auto& b : buffers) pointers.push_back(b.data());
  }
  float** data() { return pointers.data(); }
  std::vector<std::vector<float>> buffers;
  std::vector<float*> pointers;
};

struct Outputs {
  Outputs(int channels, int n) : buffers(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(n), -5.0f)) {
    for (auto& b : buffers) pointers.push_back(b.data());
  }
  float** data() { return pointers.data(); }
  std::vector<std::vector<float>> buffers;
  std::vector<float*> pointers;
};

}  // namespace ratio_test
