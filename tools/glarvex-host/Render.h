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
  // How the points reach the plug-in. kCutBlocks: a block is cut where a point falls inside
  // it, the point's value is set between the two parts, and the blocks go on from there.
  // kCutOnGrid: cut so too, but the part after a cut ends where the whole block would
  // have, so the blocks keep their places (a VST2 host with automation inside a block
  // does so). kInBlocks: the blocks stay whole, each point goes to the block that holds it,
  // at its offset there (SetParameterAt: VST3 a point of the block's queue; VST2, which has
  // no offsets, sets it before the block), as hosts that automate inside their blocks do.
  enum class Delivery { kCutBlocks, kCutOnGrid, kInBlocks };
  Delivery m_Delivery = Delivery::kCutBlocks;
  // Called after each block with the frames done and the total.
  std::function<void(int64_t done, int64_t total)> m_Progress;
};

// Starts the instance, runs the whole input through it block by block and stops it. A block
// is cut where an automation point falls inside it, so the point's value is set between
// the two parts and holds from exactly its sample on (unless m_Delivery says otherwise). The input's channels are spread over
// the plug-in's inputs (the last one repeated when the plug-in has more); the result has
// the plug-in's output count and the input's length. In Ardour's order the blocks run on two
// process threads in turn, and the calling thread (the host's main thread) makes its pass
// after the first.
AudioData Render(PluginInstance& plugin, const AudioData& input, const RenderOptions& options);

}  // namespace GlarvexHost
