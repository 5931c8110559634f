// The delay's voice state: lines, predelays, band-pass and saturation of one voice.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "modules/delay/MEchotrailLineAccess.h"
#include "modules/delay/MEchotrailPlugin.h"

namespace {

using Access = MEchotrailLineAccess;

// Nearest integer, ties to even (the default rounding mode), as an int within the line cap.
int RoundSamples(double x) {
  // The negated test also sends NaN to 0. Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives
  // 4.
  if (!(x > 0)) return 0;
  const double r = std::nearbyint(x);
  return r >= MEchotrailPlugin::kMaxTapLength ? MEchotrailPlugin::kMaxTapLength : static_cast<int>(r);
}

// The main line's share of twice the delay at a "Shuffle" of s (rising over the range).
double ShuffleShare(double s) {
  // A fitted cubic: s = 0 gives about 0.498 and s = 1 about 0.668.
  return 0.49810248175 + 0.184239104497 * s + 0.000395986136018 * s * s - 0.0148099425142 * s * s * s;
}

// The main and second line lengths of a shuffled delay, before the cut to the longest line.
void SplitShuffled(int delay, double s, int64_t& n1, int64_t& n2) {
  // Both lengths together make twice the delay, counted in 64 bits so that doubling cannot
  // overflow. A delay of 1000 at s = 1 has a total of 2000 and splits into 1336 and 664. A delay
  // of 0 ends with 1 and 1, as neither line may be shorter than one sample.
  const int64_t total = 2 * static_cast<int64_t>(std::max(delay, 0));
  n1 = static_cast<int64_t>(std::nearbyint(static_cast<double>(total) * ShuffleShare(s)));
  if (n1 < 2) n1 = 1;
  n2 = total - n1;
  if (n2 < 2) n2 = 1;
}

// Delay seconds to samples as the block roads do: truncated, 1 below 2, at most the cap.
int SecondsToLength(double seconds, double sampleRate) {
  const double x = seconds * sampleRate;
  if (!(x >= 2)) return 1;
  if (x >= MEchotrailPlugin::kMaxTapLength) return MEchotrailPlugin::kMaxTapLength;
  return static_cast<int>(x);
}

template <class T>
void ResizeZeroed(MStaticList<T, 2>& list, int n) {
  list.Clear(0, 0);
  list.AddMultiple(n, T{});
}

template <class T>
void Zero(MStaticList<T, 2>& list) {
  for (int i = 0; i < list.GetCount(); ++i) list[i] = T{};
}

void ChangeLength(MEchotrailMod<float>& line, int algorithm, int n) {
  if (algorithm == MEchotrailPlugin::kTape) {
    line.SetCount(n);
    return;
  }
  line.SetCountB(n);
  // A length requested during a cross-fade starts when it ends, inside the block kernel:
  // reserve the memory its ring (and the rotation before growing) needs now, so the kernel
  // allocates nothing.
  if (Access::Remaining(line) > 0 && Access::Requested(line) != Access::Delay(line)) {
    // Finds the smallest power of two strictly above the requested length: 1000 needs 1024, but
    // 1024 needs 2048.
    int ring = 2;
    while (ring <= Access::Requested(line)) ring *= 2;
    if (ring > Access::RingSize(line)) Access::Reserve(line, ring);
  }
}

}  // namespace

void MEchotrailLineList::Resize(int n) {
  n = std::max(n, 0);
  // An unchanged count returns early and keeps the lines with their contents. Setup relies on its
  // closing Restart to reset them.
  if (n == m_Count) return;
  if (n <= 2) {
    m_Heap.reset();
    // Lines beyond the count are released, so they come back empty.
    for (int i = n; i < 2; ++i) Access::Release(m_Inline[i]);
  } else {
    // The old heap lines are dropped, not copied, so a change between two counts above 2 starts
    // with new lines.
    m_Heap.reset(new Line[static_cast<size_t>(n)]);
    for (int i = 0; i < 2; ++i) Access::Release(m_Inline[i]);
  }
  m_Count = n;
}

MEchotrailPlugin::MVoice::MVoice() { saturator.Initialize(0, 0.0, 1, 0); }

MEchotrailPlugin::MVoice::~MVoice() = default;

void MEchotrailPlugin::MVoice::Setup(MEchotrailPlugin& plugin) {
  const int channels = std::max(plugin.m_MainChannels, 0);
  for (int t = 0; t < 2; ++t) {
    mainLines[t].Resize(channels);
    shuffleLines[t].Resize(channels);
    ResizeZeroed(mainSaturationStates[t], channels);
    ResizeZeroed(shuffleSaturationStates[t], channels);
    ResizeZeroed(mainHighPassStates[t], channels);
    ResizeZeroed(mainLowPassStates[t], channels);
    ResizeZeroed(shuffleHighPassStates[t], channels);
    ResizeZeroed(shuffleLowPassStates[t], channels);
  }
  ResizeZeroed(inputHighPassStates, channels);
  ResizeZeroed(inputLowPassStates, channels);
  // A cross-fade of 50 ms, for example 2400 samples at 48000 Hz. It is set after the resizing
  // above, because Resize may have replaced the lines.
  const int crossFade = RoundSamples(0.05 * plugin.m_SampleRate);
  for (int t = 0; t < 2; ++t)
    for (int c = 0; c < channels; ++c) {
      mainLines[t][c].m_CrossfadeLength = crossFade;
      shuffleLines[t][c].m_CrossfadeLength = crossFade;
    }
  Restart();
}

// Puts the voice back to its starting state without changing the channel count. The taps stay off
// until UpdateDelays reads their panels again.
void MEchotrailPlugin::MVoice::Restart() {
  tapEnabled[0] = tapEnabled[1] = false;
  saturator.evenAmount = 0.7f;
  saturator.Initialize(4, 0.0, 1, 0);
  for (int t = 0; t < 2; ++t) {
    Access::SwitchOff(offsetLines[t][0]);
    Access::SwitchOff(offsetLines[t][1]);
    for (int c = 0; c < mainLines[t].GetCount(); ++c) Access::SwitchOff(mainLines[t][c]);
    for (int c = 0; c < shuffleLines[t].GetCount(); ++c) Access::SwitchOff(shuffleLines[t][c]);
    for (auto* states : {&mainSaturationStates[t], &shuffleSaturationStates[t]}) Zero(*states);
    for (auto* states : {&mainHighPassStates[t], &mainLowPassStates[t], &shuffleHighPassStates[t], &shuffleLowPassStates[t]})
      Zero(*states);
  }
  Zero(inputHighPassStates);
  Zero(inputLowPassStates);
  // Clearing the flags makes the next UpdateFreeze fade in from 0, and makes a silence switch that
  // is already on count as newly switched on. The freeze gain and step need no reset, because
  // UpdateFreeze sets both when it starts.
  freezeActive[0] = freezeActive[1] = false;
  silenceActive[0] = silenceActive[1] = false;
}

// Works from the parameters' ranges, not their current values, so that lines reserved to these
// lengths cover every setting. SetTapDelay and UpdateDelays cut to the same two limits, which also
// bounds a synced delay. It depends on the sample rate and has to run again when that changes.
void MEchotrailPlugin::UpdateLongestLines() {
  const double fs = m_SampleRate;
  int64_t longest = 2;
  double predelay = 0;
  for (int t = 0; t < 2; ++t) {
    const MTapParameters& p = tapParameters[t];
    const int delay = SecondsToLength(static_cast<double>(p.delayParameter.m_Value.m_Maximum), fs);
    longest = std::max<int64_t>(longest, delay);
    // The main line is longest at the top of "Shuffle", the second at its bottom.
    for (double s : {static_cast<double>(p.shuffleParameter.m_Value.m_Minimum),
                     static_cast<double>(p.shuffleParameter.m_Value.m_Maximum)}) {
      int64_t n1, n2;
      SplitShuffled(delay, s, n1, n2);
      longest = std::max({longest, n1, n2});
    }
    // One side's predelay is its own offset plus the other side's negative one.
    auto reach = [](const auto& parameter) {
      return std::max(std::fabs(static_cast<double>(parameter.m_Value.m_Minimum)),
                      std::fabs(static_cast<double>(parameter.m_Value.m_Maximum)));
    };
    predelay = std::max(predelay, reach(p.leftOffsetParameter) + reach(p.rightOffsetParameter));
  }
  m_LongestLine = static_cast<int>(std::min<int64_t>(longest, kMaxTapLength));
  // With both offsets reaching 0.5 s, the predelay is 1 s, or 48001 samples at 48000 Hz. A NaN or
  // oversized result fails the test below and takes the cap.
  const double samples = std::ceil(predelay * fs) + 1;
  m_LongestPredelay = samples >= 1 && samples < kMaxTapLength ? static_cast<int>(samples) : kMaxTapLength;
}

bool MEchotrailPlugin::MVoice::IsReservedFor(const MEchotrailPlugin& plugin) const {
  // Predelays exist only in stereo.
  return reservedChannels == std::max(plugin.m_MainChannels, 0) && reservedLine >= plugin.GetLongestLine() &&
         (reservedChannels != 2 || reservedPredelay >= plugin.GetLongestPredelay());
}

void MEchotrailPlugin::MVoice::Reserve(MEchotrailPlugin& plugin) {
  // Marks the voice as not reserved until the end. IsReservedFor compares with a count of at least
  // 0, so -1 never matches, and an allocation that throws halfway leaves the voice marked as
  // unreserved.
  reservedChannels = -1;
  for (int t = 0; t < 2; ++t) {
    const int n = std::min(mainLines[t].GetCount(), shuffleLines[t].GetCount());
    for (int c = 0; c < n; ++c) {
      mainLines[t][c].Reserve(plugin.GetLongestLine());
      shuffleLines[t][c].Reserve(plugin.GetLongestLine());
      mainLines[t][c].SpreadClears(true);
      shuffleLines[t][c].SpreadClears(true);
    }
    if (plugin.m_MainChannels == 2) {
      offsetLines[t][0].Reserve(plugin.GetLongestPredelay());
      offsetLines[t][1].Reserve(plugin.GetLongestPredelay());
    }
    offsetLines[t][0].SpreadClears(true);
    offsetLines[t][1].SpreadClears(true);
  }
  reservedChannels = std::max(plugin.m_MainChannels, 0);
  reservedLine = plugin.GetLongestLine();
  reservedPredelay = plugin.m_MainChannels == 2 ? plugin.GetLongestPredelay() : 0;
}

// The second line is covered whether or not shuffle is active, and the predelays for any channel
// count.
void MEchotrailPlugin::MVoice::ClearAhead(int tap, int n) {
  if (tap < 0 || tap > 1) return;
  const int lines = std::min(mainLines[tap].GetCount(), shuffleLines[tap].GetCount());
  for (int c = 0; c < lines; ++c) {
    mainLines[tap][c].ClearAhead(n);
    shuffleLines[tap][c].ClearAhead(n);
  }
  offsetLines[tap][0].ClearAhead(n);
  offsetLines[tap][1].ClearAhead(n);
}

void MEchotrailPlugin::MVoice::UpdateDelays(MEchotrailPlugin& plugin) {
  const int channels = plugin.m_MainChannels;
  const double fs = plugin.m_SampleRate;
  auto releaseTap = [&](int t) {
    const int n = std::min(mainLines[t].GetCount(), shuffleLines[t].GetCount());
    for (int c = 0; c < n; ++c) {
      Access::Release(mainLines[t][c]);
      Access::Release(shuffleLines[t][c]);
    }
  };
  // Offsets in samples, rounded to even, kept within ±kMaxTapLength.
  auto offset = [&](double seconds) {
    // Clamping comes before the conversion to int. A NaN passes through the clamp and is turned
    // into 0 on the next line.
    const double x = std::clamp(seconds * fs, -double(kMaxTapLength), double(kMaxTapLength));
    return std::isfinite(x) ? static_cast<int>(std::nearbyint(x)) : 0;
  };
  tapEnabled[0] = plugin.tapParameters[0].tapPanel.IsOn();
  if (channels == 2) {
    for (int t = 0; t < 2; ++t) {
      if (t == 1) tapEnabled[1] = plugin.tapParameters[1].tapPanel.IsOn();
      if (!tapEnabled[t]) releaseTap(t);
      const int l = offset(plugin.tapParameters[t].leftOffsetParameter.GetProcessing());
      const int r = offset(plugin.tapParameters[t].rightOffsetParameter.GetProcessing());
      const int longest = plugin.GetLongestPredelay();
      // A negative offset on one side becomes delay on the other, since a line cannot run ahead.
      // Offsets of -100 left and 50 right give 0 and 150, which keeps the distance of 150 between
      // the sides. The cut to the longest predelay keeps the lengths within what Reserve prepared.
      offsetLines[t][0].SetCount(std::min(std::max(0, l + std::max(0, -r)), longest));
      offsetLines[t][1].SetCount(std::min(std::max(0, r + std::max(0, -l)), longest));
    }
    return;
  }
  // With no channels there are no lines to release, so only the tap switches are read.
  if (channels <= 0) {
    tapEnabled[1] = plugin.tapParameters[1].tapPanel.IsOn();
    return;
  }
  if (!tapEnabled[0]) releaseTap(0);
  tapEnabled[1] = plugin.tapParameters[1].tapPanel.IsOn();
  if (!tapEnabled[1]) releaseTap(1);
}

void MEchotrailPlugin::MVoice::UpdateBandPass(MEchotrailPlugin& plugin, double minFrequency, double maxFrequency,
                                              double resonance) {
  const double fs = plugin.m_SampleRate;
  // A filter whose cutoff lies at the edge of hearing or too close to half the sample rate is left
  // out. At 32000 Hz the limit is 15968 Hz, so a maximum of 16000 Hz turns the low-pass off.
  lowPassOn = maxFrequency <= 19999 && maxFrequency <= 0.499 * fs;
  highPassOn = minFrequency >= 21 && minFrequency <= 0.499 * fs;
  const auto mode = plugin.filterModeParameter.m_Value.m_Storage.GetRaw();
  // Other mode values leave the flag as it was.
  if (mode == 0) filterInFeedback = false;
  else if (mode == 1) filterInFeedback = true;
  if (lowPassOn || highPassOn) {
    // Maps a resonance of 0 to 1 onto a q of 0.1 to 0.9.
    const double q = static_cast<double>(static_cast<float>(0.8 * resonance + 0.1));
    if (lowPassOn) lowPass.Initialize(MFilterType::LowPass, 0.0, maxFrequency, fs, q);
    if (highPassOn) highPass.Initialize(MFilterType::HighPass, 0.0, minFrequency, fs, q);
  } else {
    // With both filters off there is nothing to place in the feedback path, and the flag comes
    // back on a later call once a filter is on and the mode asks for it.
    filterInFeedback = false;
  }
}

void MEchotrailPlugin::MVoice::SetTapDelay(MEchotrailPlugin& plugin, int algorithm, int tap, int delaySamples) {
  if (tap < 0 || tap > 1) return;
  const double s = plugin.tapParameters[tap].shuffleParameter.GetProcessing();
  // At least 1, because std::clamp below needs an upper bound that is not less than its lower one.
  const int longest = std::max(plugin.GetLongestLine(), 1);
  const int delay = std::min(delaySamples, kMaxTapLength);
  const int channels = mainLines[tap].GetCount();
  // Near zero, and for NaN, the main line alone carries the exact delay. The split would not give
  // this, as its share at 0 is 0.498 and not one half.
  if (!(std::fabs(s) >= 1e-5)) {
    shuffleActive[tap] = false;
    const int n = std::clamp(delay, 1, longest);
    for (int c = 0; c < channels; ++c) ChangeLength(mainLines[tap][c], algorithm, n);
    return;
  }
  shuffleActive[tap] = true;
  int64_t n1, n2;
  SplitShuffled(delay, s, n1, n2);
  // Each line is cut on its own, so near the limit the two may add up to less than twice the
  // delay.
  const int main = static_cast<int>(std::clamp<int64_t>(n1, 1, longest));
  const int second = static_cast<int>(std::clamp<int64_t>(n2, 1, longest));
  const int shuffled = std::min(channels, shuffleLines[tap].GetCount());
  for (int c = 0; c < channels; ++c) {
    ChangeLength(mainLines[tap][c], algorithm, main);
    if (c < shuffled) ChangeLength(shuffleLines[tap][c], algorithm, second);
  }
}

void MEchotrailPlugin::MVoice::UpdateFreeze(int tap, bool on, double sampleRate) {
  if (tap < 0 || tap > 1) return;
  // A full fade takes 10 ms: at 48000 Hz the step is 1/480, so the gain needs 480 samples from 0
  // to 1.
  const float step = sampleRate > 0 ? static_cast<float>(100.0 / sampleRate) : 0.0f;
  if (on) {
    // Switched on again during a fade-out, the fade turns back up from where it is.
    if (!freezeActive[tap]) {
      freezeActive[tap] = true;
      freezeGain[tap] = 0.0f;
    }
    freezeStep[tap] = step;
  } else if (freezeActive[tap]) {
    // Switching off only turns the fade downwards. The freeze ends at the first call that finds
    // the gain at the bottom, so this has to be called for every block and not just when the
    // switch changes.
    if (freezeGain[tap] - 1e-10 > 0) freezeStep[tap] = -step;
    else freezeActive[tap] = false;
  }
}

void MEchotrailPlugin::MVoice::UpdateSilence(int tap, bool on, double sampleRate, int limit) {
  if (tap < 0 || tap > 1) return;
  // The ring is treated only on the change from off to on. Later calls with the switch still on
  // leave it alone.
  if (on && !silenceActive[tap]) {
    const double f = std::nearbyint(0.01 * sampleRate);
    int fade = f > 0 && std::isfinite(f) ? static_cast<int>(std::min(f, double(kMaxTapLength))) : 0;
    // The usual fade is 10 ms, 480 samples at 48000 Hz, but a block of 16 samples shortens it to
    // 16.
    fade = std::max(0, std::min(fade, limit));
    const int channels = mainLines[tap].GetCount();
    for (int c = 0; c < channels; ++c) {
      MEchotrailMod<float>& line = mainLines[tap][c];
      float* ring = Access::Ring(line);
      const int size = Access::RingSize(line);
      if (!ring || size <= 0) continue;
      const int n = std::min(size, fade);
      // Starts at the read position, so the samples heard next are the ones that fade. The
      // remainder is brought into 0 to size - 1 in case the position is negative.
      int index = Access::Read(line) % size;
      if (index < 0) index += size;
      // A fade of no samples (a rate below 50 Hz) only clears the ring.
      for (int k = 0; k < n; ++k) {
        // With n = 4 the factors are 1, 0.75, 0.5 and 0.25, and the loop below clears the rest of
        // the ring from there.
        ring[index] *= static_cast<float>(1.0 - static_cast<double>(k) / n);
        if (++index == size) index = 0;
      }
      for (int k = n; k < size; ++k) {
        ring[index] = 0.0f;
        if (++index == size) index = 0;
      }
    }
  }
  silenceActive[tap] = on;
}
