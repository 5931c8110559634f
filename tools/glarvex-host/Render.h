#pragma once
// The format-neutral render core: audio files in memory, the generated test signal, and
// the block loop that feeds a plug-in instance with automation at exact sample positions.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "HostPlugin.h"

namespace GlarvexHost {

// Planar samples: m_Channels[c][i].
struct AudioData {
  double m_SampleRate = 48000;
  std::vector<std::vector<float>> m_Channels;
  int64_t GetFrames() const { return m_Channels.empty() ? 0 : static_cast<int64_t>(m_Channels[0].size()); }
};

// Any readable sound file (libsndfile). Throws HostError.
AudioData ReadAudioFile(const std::string& path);
// A 32-bit float WAV file. Throws HostError.
void WriteWavFile(const std::string& path, const AudioData& audio);
// The same signal on every run: two tones a fifth apart with a slow level swell, the right
// channel a quarter period behind the left, so channel mix-ups show.
AudioData GenerateTestSignal(double sampleRate, double seconds, int channels);

// A parameter change at an exact sample of the render.
struct AutomationPoint {
  int64_t m_Position = 0;
  int m_Index = 0;
  float m_Value = 0;
};
// "INDEX=VALUE" or "INDEX=VALUE@SAMPLE". Throws HostError on anything else.
AutomationPoint ParseAutomationPoint(const std::string& text);

struct RenderOptions {
  ProcessSettings m_Settings;
  std::vector<AutomationPoint> m_Automation;
  // Called after each block with the frames done and the total.
  std::function<void(int64_t done, int64_t total)> m_Progress;
};

// Starts the instance, runs the whole input through it block by block and stops it. A block
// is cut where an automation point falls inside it, so the point's value is set between
// the two parts and holds from exactly its sample on. The input's channels are spread over
// the plug-in's inputs (the last one repeated when the plug-in has more); the result has
// the plug-in's output count and the input's length. In Ardour's order the blocks run on two
// process threads in turn, and the calling thread (the host's main thread) makes its pass
// after the first.
AudioData Render(PluginInstance& plugin, const AudioData& input, const RenderOptions& options);

}  // namespace GlarvexHost
