#pragma once
// Reduction and volume modules set up as the engine does it, directly or under a parent in
// the per-voice modulation mode, with voice records and plain stereo buffers.
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "modules/reducer/MLowfinchPlugin.h"
#include "modules/volpan/MVolumePanoramaPlugin.h"

namespace reducer_test {

template <class P>
void Set(P& parameter, double value) {
  parameter.SetParameterProcessing(parameter.m_Value.ValueToRatio(value));
}
// Set and taken as the previous block's value too: no ramp in the next block.
template <class P>
void Steady(P& parameter, double value) {
  Set(parameter, value);
  parameter.SetPrevious(parameter.GetProcessing());
}

inline std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}
inline std::string Text(const MStringT<4>& wide) {
  const MStringT<60> text(wide);
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

// A module of class T: constructed directly (per-voice mode off), or as a basic instance
// prepared under a parent that runs in the per-voice mode.
template <class T>
struct Module {
  explicit Module(int channels, bool perVoice = false, double rate = 48000, int maxBlock = 512) {
    MPluginCreateParams params;
    if (perVoice) {
      parent = std::make_unique<MAudioPlugin>(params);
      parent->m_Features.m_PerVoiceModulation = true;
      plugin.reset(new T(params));
      plugin->m_Features.m_BandInstance = true;
      parent->PrepareSubPlugin(*plugin, 0);
    } else {
      plugin = std::make_unique<T>(params);
      plugin->InitializePlugin();
    }
    plugin->m_HostSampleRate = rate;
    plugin->m_FullChannels = channels;
    plugin->m_ChannelMode = channels > 2 ? MChannelMode::kSurround : MChannelMode::kLeftRight;
    plugin->m_PreferredMaxBlockSize = maxBlock;
    plugin->Setup();
  }
  ~Module() {
    voices.clear();
    plugin->DestroyPlugin();
    plugin.reset();
    if (parent) parent->DestroyPlugin();
    parent.reset();
    MEventProcessor::Global.ExecuteEvents();
  }
  T* operator->() { return plugin.get(); }
  T& operator*() { return *plugin; }
  // As the engine runs a block: a pending change first.
  void Block(float** in, float** out, int n) {
    if (plugin->TakePendingChange()) plugin->AnyChangeNotify();
    plugin->ProcessBasicPlugin(in, out, n);
  }
  // A voice record built and created as the engine does it.
  MVoiceData* NewVoice(const MVoiceInfo& info) {
    const int size = plugin->AllocateVoice(nullptr);
    voices.emplace_back(new Record(static_cast<size_t>(size)));
    MVoiceData* data = voices.back()->Get();
    plugin->AllocateVoice(data);
    plugin->CreateVoice(info, data);
    return data;
  }
  // Engine-owned memory of one record; the record's destructor runs with it.
  struct Record {
    explicit Record(size_t size)
        : bytes(new std::max_align_t[(size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)]) {}
    ~Record() { Get()->~MVoiceData(); }
    MVoiceData* Get() { return reinterpret_cast<MVoiceData*>(bytes.get()); }
    std::unique_ptr<std::max_align_t[]> bytes;
  };
  std::unique_ptr<MAudioPlugin> parent;
  std::unique_ptr<T> plugin;
  std::vector<std::unique_ptr<Record>> voices;
};

// Planar channels of n samples.
struct Buffers {
  Buffers(int channels, int n, float value = 0.0f)
      : data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(n), value)) {
    for (auto& d : data) pointers.push_back(d.data());
  }
  float** get() { return pointers.data(); }
  float& at(int c, int i) { return data[static_cast<size_t>(c)][static_cast<size_t>(i)]; }
  std::vector<std::vector<float>> data;
  std::vector<float*> pointers;
};

// A test signal within -0.9 .. 0.9, different per channel.
inline Buffers Signal(int channels, int n) {
  Buffers b(channels, n);
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < n; ++i) b.at(c, i) = static_cast<float>(0.9 * std::sin(0.013 * (i + 1) * (c + 1) + 0.3 * c));
  return b;
}

// x rounded to a grid of 2^-bits steps, halves to even, as the bit-depth stage does it in range.
inline float Grid(float x, double bits) {
  const double m = std::exp(bits * 0.6931471805599453);
  return static_cast<float>(std::nearbyint(static_cast<double>(x) * m) * (1.0 / m));
}

}  // namespace reducer_test
