#pragma once
// A saturation module set up like the engine does it, under a chosen host identity, and
// helpers to look at its parameters and run blocks.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "modules/saturator/MGlowtubePlugin.h"

namespace saturator_test {

template <class S>
std::string Text(const S& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

template <class P>
void Set(P& parameter, double value) {
  parameter.SetParameterProcessing(parameter.m_Value.ValueToRatio(value));
}

// A switch or a list entry changed the way a host changes it.
inline void Switch(MParameter& parameter, double ratio) {
  parameter.SetParameterEdited(ratio);
  parameter.NotifyChanged(0, 0, 0);
}
inline void SelectMode(MGlowtubePlugin& plugin, int mode) {
  const int n = plugin.m_Mode.m_Value.m_Count;
  Switch(plugin.m_Mode, n > 1 ? mode / double(n - 1) : 0);
}

// A host of the module: only its identity matters to the module; it records the gain
// reports the module passes up.
class RecordingHost : public MAudioPlugin {
 public:
  explicit RecordingHost(const char* identity) { InitializePluginID(identity, "Test"); }
  void ProcessGainReport(MAudioPlugin&, float** gains, int n, int channels) override {
    ++m_Reports;
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i) {
        m_Lowest = std::min(m_Lowest, gains[c][i]);
        m_Highest = std::max(m_Highest, gains[c][i]);
      }
  }
  int m_Reports = 0;
  float m_Lowest = 1e30f;
  float m_Highest = -1e30f;
};

struct Options {
  const char* parent = nullptr;  // the host's identity; none: no host
  bool modular = false;          // the modular-host flag
  bool voiced = false;           // the per-voice modulation mode
  const char* identity = "";     // the creation identity
  int channels = 2;
  int maxBlock = 256;
};

struct Saturator {
  explicit Saturator(const Options& options = Options()) {
    MPluginCreateParams params;
    params.m_Identity = options.identity;
    plugin = std::make_unique<MGlowtubePlugin>(params);
    if (options.parent) {
      host = std::make_unique<RecordingHost>(options.parent);
      plugin->m_Parent = host.get();
    }
    plugin->m_Features.m_ModularHost = options.modular;
    plugin->m_Features.m_PerVoiceModulation = options.voiced;
    plugin->InitializePlugin();
    plugin->m_HostSampleRate = 48000;
    plugin->m_FullChannels = options.channels;
    plugin->m_ChannelMode = options.channels > 2 ? MChannelMode::kSurround : MChannelMode::kLeftRight;
    plugin->m_PreferredMaxBlockSize = options.maxBlock;
    plugin->Setup();
  }
  ~Saturator() {
    plugin->DestroyPlugin();
    plugin.reset();
    MEventProcessor::Global.ExecuteEvents();
  }
  // As the engine runs a block: a pending change first.
  void Block(float** in, float** out, int n) {
    if (plugin->TakePendingChange()) plugin->AnyChangeNotify();
    plugin->ProcessBasicPlugin(in, out, n);
  }
  // The registered parameter with this identifier, or null.
  MParameterWithGUI* Find(const char* id) const {
    for (int i = 0; i < plugin->GetGUIParameterCount(); ++i)
      if (Text(plugin->GetParameter(i).m_Identifier) == id) return &plugin->GetParameter(i);
    return nullptr;
  }
  MGlowtubePlugin& operator*() const { return *plugin; }
  MGlowtubePlugin* operator->() const { return plugin.get(); }

  std::unique_ptr<RecordingHost> host;
  std::unique_ptr<MGlowtubePlugin> plugin;
};

// Channels of samples with their pointer table.
struct Buffers {
  Buffers(int channels, int n, float value = 0) : data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(n), value)) {
    for (auto& b : data) pointers.push_back(b.data());
  }
  float** get() { return pointers.data(); }
  std::vector<float>& operator[](int c) { return data[static_cast<size_t>(c)]; }
  std::vector<std::vector<float>> data;
  std::vector<float*> pointers;
};

// A sine of the given peak, channel c a little detuned.
inline Buffers Sine(int channels, int n, double peak, double step = 0.05, int start = 0) {
  Buffers b(channels, n);
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < n; ++i) b[c][static_cast<size_t>(i)] = static_cast<float>(peak * std::sin(step * (1 + 0.1 * c) * (start + i)));
  return b;
}

}  // namespace saturator_test
