/*
 * Gives the delay tests a ready module, planar buffers and short ways to set values. Delay takes
 * the module from construction through InitializePlugin and Setup and undoes it in its destructor;
 * the parameter helpers then work on the running module. Set changes the processing value alone,
 * while Select goes through the edited value and a notification.
 */
#pragma once
// A delay module set up the way the engine does it, at a chosen rate and channel count.
#include <memory>
#include <string>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "modules/MModuleTwins.h"
#include "modules/delay/MEchotrailPlugin.h"

namespace delay_test {

inline std::string Str(const MStringT<60>& s) {
  MBuffer text = s.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(text.m_Data), static_cast<size_t>(text.m_Size));
}
inline std::string Str(const MStringT<4>& s) { return Str(MStringT<60>(s)); }

template <class P>
void Set(P& parameter, double value) {
  parameter.SetParameterProcessing(parameter.m_Value.ValueToRatio(value));
}

template <class P>
void Select(P& parameter, int index) {
  // Maps a list index to the 0 to 1 range: item 3 of 4 gives 1. A list of one item would divide by
  // zero, so it gets 0.
  const double ratio = parameter.m_Value.m_Count > 1 ? index / double(parameter.m_Value.m_Count - 1) : 0;
  parameter.SetParameterEdited(ratio);
  parameter.NotifyChanged(0, 0, 0);
}

struct Delay {
  explicit Delay(int channels = 2, double rate = 48000, bool perVoice = false) {
    MPluginCreateParams params;
    plugin = std::make_unique<MEchotrailPlugin>(params);
    // Has to come before InitializePlugin, where the flag decides whether parameters get
    // modulation processors.
    plugin->m_Features.m_PerVoiceModulation = perVoice;
    plugin->InitializePlugin();
    plugin->m_HostSampleRate = rate;
    plugin->m_FullChannels = channels;
    plugin->m_ChannelMode = channels > 2 ? MChannelMode::kSurround : MChannelMode::kLeftRight;
    plugin->Setup();
  }
  ~Delay() {
    plugin->DestroyPlugin();
    plugin.reset();
    MEventProcessor::Global.ExecuteEvents();
  }
  MEchotrailPlugin* operator->() { return plugin.get(); }
  MEchotrailPlugin::MVoice& voice() { return plugin->ownVoice; }
  std::unique_ptr<MEchotrailPlugin> plugin;
};

// Planar sample blocks for a kernel call.
struct Buffers {
  Buffers(int channels, int n, float value = 0.0f)
      : data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(n), value)) {
    // The pointers are taken once the channels have their final size; resizing a channel later
    // would leave its pointer stale.
    for (auto& d : data) pointers.push_back(d.data());
  }
  float** get() { return pointers.data(); }
  std::vector<std::vector<float>> data;
  std::vector<float*> pointers;
};

// Gain and feedback are passed already squared: 0.5 stands for a gain of about 0.707.
inline MEchotrailPlugin::ProcessBlockState Values(double gain, double feedback, double panorama = 0) {
  MEchotrailPlugin::ProcessBlockState s;
  s.gainSquared = gain;
  s.feedbackSquared = feedback;
  s.panorama = panorama;
  return s;
}

}  // namespace delay_test
