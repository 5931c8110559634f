/*
 * Converts between interleaved sound files, handled by libsndfile, and AudioData, which keeps one
 * vector of samples per channel. Reading and writing both go through a temporary interleaved
 * buffer, where sample i of channel c sits at i * channels + c. A generated tone can stand in for
 * a file. Failures to open or to write in full are thrown as HostError.
 */
#include <sndfile.h>

#include <cmath>

#include "Render.h"

namespace GlarvexHost {

AudioData ReadAudioFile(const std::string& path) {
  SF_INFO format{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &format);
  if (!file) throw HostError("cannot read " + path + ": " + sf_strerror(nullptr));
  AudioData audio;
  audio.m_SampleRate = format.samplerate;
  const int channels = format.channels;
  std::vector<float> interleaved(static_cast<size_t>(format.frames) * static_cast<size_t>(channels));
  const sf_count_t read = sf_readf_float(file, interleaved.data(), format.frames);
  sf_close(file);
  // Sized by the frames actually read, not by the header's count, so a file that ends early yields
  // shorter channels instead of a silent tail.
  audio.m_Channels.assign(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(read)));
  for (sf_count_t i = 0; i < read; ++i)
    for (int c = 0; c < channels; ++c) audio.m_Channels[c][i] = interleaved[static_cast<size_t>(i) * channels + c];
  return audio;
}

void WriteWavFile(const std::string& path, const AudioData& audio) {
  const int channels = static_cast<int>(audio.m_Channels.size());
  if (channels == 0) throw HostError("nothing to write to " + path + ": the plug-in has no outputs");
  SF_INFO format{};
  // The header holds a whole-number rate, so a fractional one is rounded to the nearest.
  format.samplerate = static_cast<int>(std::lround(audio.m_SampleRate));
  format.channels = channels;
  format.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &format);
  if (!file) throw HostError("cannot write " + path + ": " + sf_strerror(nullptr));
  const int64_t frames = audio.GetFrames();
  std::vector<float> interleaved(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  for (int64_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) interleaved[static_cast<size_t>(i) * channels + c] = audio.m_Channels[c][i];
  const sf_count_t written = sf_writef_float(file, interleaved.data(), frames);
  sf_close(file);
  // Checked after sf_close, so the handle is released on a short write too.
  if (written != frames) throw HostError("cannot write all of " + path);
}

AudioData GenerateTestSignal(double sampleRate, double seconds, int channels) {
  AudioData audio;
  audio.m_SampleRate = sampleRate;
  const int64_t frames = static_cast<int64_t>(std::llround(sampleRate * seconds));
  audio.m_Channels.assign(static_cast<size_t>(std::max(channels, 0)), std::vector<float>(static_cast<size_t>(frames)));
  const double twoPi = 6.283185307179586;
  for (int c = 0; c < channels; ++c) {
    // Each channel leads the one before by a quarter turn, so channel 4 matches channel 0 again.
    const double shift = c * twoPi / 4.0;
    for (int64_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(i) / sampleRate;
      // Moves between 0.2 at t = 0 and 0.8 at t = 2, repeating every 4 seconds. As the tone stays
      // within 1, samples stay within 0.5 * 0.8 = 0.4.
      const double swell = 0.5 - 0.3 * std::cos(twoPi * 0.25 * t);
      const double tone = 0.6 * std::sin(twoPi * 220.0 * t + shift) + 0.4 * std::sin(twoPi * 330.0 * t + shift);
      audio.m_Channels[c][i] = static_cast<float>(0.5 * swell * tone);
    }
  }
  return audio;
}

}  // namespace GlarvexHost
