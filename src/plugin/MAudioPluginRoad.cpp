// The processing road: host buffers in, sleep on silence, locks, bypass, channel modes and
// the sub-blocks cut at automation points and MIDI events.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "dsp/MAutoGainControl.h"
#include "dsp/kernels/MArrayExactKernels.h"
#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MStereoKernels.h"
#include "gui/core/MWindows.h"
#include "kernel/MException.h"
#include "platform/corefoundation/AbsoluteTime.h"
#include "platform/ipp/ippcore.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/MAudioPluginProcessing.h"
#include "plugin/MEventGate.h"
#include "plugin/MMainThread.h"
#include "plugin/MProcessingSide.h"

namespace {
constexpr int kMaxPointers = 1024;

// A denormal and the smallest normal float, read through volatile so that no compiler
// folds the arithmetic on them below.
volatile float gDenormal = 1e-40f;
volatile float gSmallestNormal = 1.17549435e-38f;

// Whether denormals-are-zero and flush-to-zero are both in effect on this thread, seen from
// what they do instead of read from the control register (a read that costs as much as a
// few dozen instructions on every host call): scaled up, a denormal input stays nonzero
// unless it is read as zero, and half the smallest normal stays a nonzero denormal unless
// results below the normal range are flushed. The second test looks at the bits, since a
// comparison would read the denormal as zero under the first switch alone.
bool DenormalSwitchesOn() {
  const float scaled = gDenormal * 0x1p30f;
  const float halved = gSmallestNormal * 0.5f;
  return scaled == 0.0f && std::bit_cast<uint32_t>(halved) == 0;
}

bool AboveThreshold(const float* data, int n) {
  return data && MArray_IsAboveThresholdAbs_FloatPtr(data, n, 1e-8f);
}

// Silences channels 0..channels-1 of buses first..last-1 (stride pointers a bus), passing
// over the buffers the host left out.
void ClearBuses(float** outputs, int first, int last, int stride, int channels, int n) {
  for (int b = first; b < last; ++b)
    for (int c = 0; c < channels; ++c)
      if (float* o = outputs[b * stride + c]) std::memset(o, 0, sizeof(float) * n);
}

// Hands `f(offset, dry, count)` the input in stretches of at most 256 samples: each stretch
// as it leaves `line` (the latency-matching delay) when there is one, else the input itself.
// The delayed copy lives on the stack, so the audio thread needs no buffer for it.
template <class F>
void ForEachDryChunk(MEchotrail<float>* line, const float* in, int n, F&& f) {
  float chunk[256];
  for (int i0 = 0; i0 < n; i0 += 256) {
    const int m = std::min(256, n - i0);
    const float* d = in + i0;
    if (line) {
      line->ProcessSamples(in + i0, chunk, m);
      d = chunk;
    }
    f(i0, d, m);
  }
}

bool StartsLoud(const float* channel) { return channel && std::fabs(channel[0]) > 100000.0f; }

// The interface's own copy of a host's pointer array in the plug-in's layout, each pointer
// moved offset samples on: a host with fewer channels than the plug-in has no element to
// index beyond its own count, so those read as missing. Reports whether a pointer is
// missing (the repair has work only then).
bool CopyHostPointers(float* const* host, float** own, int buses, int hostChannels, int channels, int offset) {
  const int given = host ? std::max(0, std::min(hostChannels, channels)) : 0;
  bool missing = buses > 0 && given < channels;
  for (int b = 0; b < buses; ++b) {
    float* const* from = host + b * hostChannels;
    float** to = own + b * channels;
    for (int c = 0; c < given; ++c) {
      float* p = from[c];
      to[c] = p ? p + offset : nullptr;
      missing |= p == nullptr;
    }
    for (int c = given; c < channels; ++c) to[c] = nullptr;
  }
  return missing;
}

// True when none of the count pointers is missing.
inline bool AllGiven(float* const* host, int count) {
  if (!host) return false;
  bool missing = false;
  for (int i = 0; i < count; ++i) missing |= host[i] == nullptr;
  return !missing;
}

// The longest piece the road's input copies hold (composite hosts may feed a module longer
// blocks than its own maximum); below 1 before the first set-up.
// Read before the locks are tried, while a set-up may write: relaxed atomic access.
inline int RoadPieceLimit(const MAudioPlugin& plugin, bool withInputs) {
  int limit = MRelaxedLoad(plugin.m_RoadFrames);
  const int channels = MRelaxedLoad(plugin.m_ProcessingChannels);
  if (withInputs && plugin.m_InputBusCount > 0 && channels > 0) {
    // The copies hold limit frames unless the channels grew since set-up: the division
    // only then.
    const size_t perFrame = static_cast<size_t>(plugin.m_InputBusCount * channels);
    const size_t held = plugin.m_RoadScratch.size();
    if (limit < 0 || held < static_cast<size_t>(limit) * perFrame) limit = static_cast<int>(std::min<size_t>(limit, held / perFrame));
  }
  return limit;
}

// The start of the bar holding beat t (whole), numerator beats a bar: t - fmod(t, numerator).
// For positive beats within double's whole numbers the remainder comes from one division
// and a product, both exact there, so the result is fmod's to the bit; other cases use it.
double BarStart(double t, int numerator) {
  const double n = static_cast<double>(numerator);
  if (t == 0 && numerator >= 1) return 0.0;  // either zero less its own remainder: +0
  if (t > 0 && t < 4503599627370496.0 && numerator >= 1) {
    double r = t - std::trunc(t / n) * n;
    if (r < 0) r += n;
    else if (r >= n) r -= n;
    return t - r;
  }
  return t - std::fmod(t, n);
}

// Outputs held within +-100000; a NaN sample becomes +100000 (the minimum comes first and
// yields its bound for a NaN). The dispatched kernel works 8 samples at a time where the
// processor has AVX2.
constexpr float kLimit = MAudioPlugin::MProcessing::kOutputLimit;
void LimitOutput(float* o, int n) { MArray_Limit_FloatPtr(o, o, n, -kLimit, kLimit); }

// A caller that clamps in its own pass and wants no peaks (a multiband host's band sum): the
// outputs stay as the plug-in wrote them, all P channels left to it. Whether it took them.
[[gnu::always_inline]] inline bool LeaveLimitToCaller(MAudioPlugin::MProcessing& proc, int n, int P) {
  if (!proc.m_OutputLimitByCaller || proc.m_OutputPeaksWanted) return false;
  proc.m_OutputLimitLeft = P;
  proc.m_OutputPeakChannels = 0;
  proc.m_OutputPeakSamples = n;
  return true;
}

// The outputs of a block the plug-in ran, P channels a bus, limited as LimitOutput does. For
// a host that wants them, the first bus's clamp measures each channel's peak in the same
// pass (the same bits as MArray_MaxAbs_Float on the limited channel): a host's slot meter
// takes them instead of reading the block once more. A caller that clamps in its own pass
// over the outputs gets them as the plug-in wrote them when nothing else reads them before
// it (checked: the sleep check that follows reads them). Inlined into each road that clamps.
[[gnu::always_inline]] inline void LimitOutputs(MAudioPlugin& plugin, float** outputs, int n, int P, bool checked) {
  MAudioPlugin::MProcessing& proc = *plugin.m_Processing;
  const int buses = plugin.m_OutputBusCount;
  if (!checked && LeaveLimitToCaller(proc, n, P)) return;
  const int measured =
      buses > 0 && proc.m_OutputPeaksWanted ? std::min(P, MAudioPlugin::MProcessing::kPeakChannels) : 0;
  for (int c = 0; c < P && buses > 0; ++c) {
    float* o = outputs[c];
    if (c >= measured) {
      if (o) LimitOutput(o, n);
      continue;
    }
    proc.m_OutputPeaks[c] = o ? MArray_LimitAndPeak_FloatPtr(o, n, -kLimit, kLimit) : 0.0f;
  }
  for (int b = 1; b < buses; ++b)
    for (int c = 0; c < P; ++c)
      if (float* o = outputs[b * plugin.m_FullChannels + c]) LimitOutput(o, n);
  proc.m_OutputPeakChannels = measured;
  proc.m_OutputPeakSamples = n;
}

// A block that found the busy or the processing lock held elsewhere: its input passes
// bypassed, silence without one, and its length waits for the next transport step; false
// without a first output (the block ends there). P was read before the locks were tried.
// Inlined: the general road keeps its own code.
[[gnu::always_inline]] inline bool PassLockedOut(MAudioPlugin& plugin, float** inputs, float** outputs, int n, int P,
                                                 const MMIDIState& transport) {
  plugin.m_LockedOutBlocks.fetch_add(1, std::memory_order_relaxed);
  plugin.KeepLockedOutLength(transport, n);
  if (!outputs[0]) return false;
  if (plugin.m_InputBusCount == 0 || !inputs || plugin.m_BankLoadsHolding.load(std::memory_order_acquire) > 0)
    ClearBuses(outputs, 0, plugin.m_OutputBusCount, plugin.m_FullChannels, P, n);
  else
    plugin.Full_Process_Bypass(inputs, outputs, n, 0);
  return true;
}

// The host record as it will read for the piece that starts samples later in the same host
// block: positions move on, the one-off flags belong to the first piece only. A beat
// position that cannot be moved on (no tempo) is left for the plug-in to extrapolate.
void AdvanceTransport(MMIDIState& t, int samples, double rate) {
  if (t.m_SamplePosition >= 0) t.m_SamplePosition += samples;
  if (t.m_PositionInBeats >= 0) {
    if (t.m_Tempo > 0 && rate >= 1) t.m_PositionInBeats += samples * t.m_Tempo / (60.0 * rate);
    else t.m_PositionInBeats = -1;
    t.m_BarStartInBeats = -1;
  }
  t.m_Flags &= ~(MMIDIState::kPositionJump | MMIDIState::kTransportChanged);
}

// The surround and ambisonic modes scale each processed channel of every output bus by its
// volume after the module; a volume of 1 leaves the channel alone. Inlined into both roads.
[[gnu::always_inline]] inline void ScaleSurroundVolumes(MAudioPlugin& plugin, float** outputs, int n) {
  const MAudioPlugin::MSurroundSettings& surround = plugin.m_Surround;
  const int P = plugin.m_ProcessingChannels, F = plugin.m_FullChannels;
  for (int b = 0; b < plugin.m_OutputBusCount; ++b)
    for (int c = 0; c < P && c < surround.m_Volume.GetCount(); ++c) {
      const float v = static_cast<float>(surround.m_Volume[c]);
      float* o = outputs[b * F + c];
      if (!o || v == 1.0f) continue;
      for (int i = 0; i < n; ++i) o[i] *= v;
    }
}

// What every block's sub-blocks start with: the global tempo, the block time stamp and the
// layout flag. Inlined into both roads, so the general one makes no call for it.
[[gnu::always_inline]] inline void StartBlocks(MAudioPlugin& plugin, int n) {
  MMIDIState::GlobalTempo.store(plugin.m_MIDIState.m_Tempo, std::memory_order_relaxed);
  // Read on the tick-driven clock: the stamp only tells edits whether audio ran within the
  // last second, so it is renewed once a 32nd of a second of samples has run since the
  // last renewal, not on every block (a clock read is a large share of an empty block).
  if (plugin.m_SamplesSinceStamp >= plugin.m_StampInterval) {
    plugin.SetLastBlockTime(static_cast<int64_t>(PlatformAbsoluteTimeGetCoarse() * 1000.0));
    plugin.m_SamplesSinceStamp = 0;
  }
  plugin.m_SamplesSinceStamp += n;
  plugin.m_LayoutFlags &= static_cast<uint8_t>(~2);
}
}  // namespace

// ---- Host entry -------------------------------------------------------------------------------

void MAudioPluginInterface::PrepareBlockBuffers(int frames) {
  const size_t n = static_cast<size_t>(std::max(frames, 1));
  if (m_SilentInput.size() < n) m_SilentInput.assign(n, 0.0f);
  if (m_Discard.size() < n) m_Discard.assign(n, 0.0f);
}

void MAudioPluginInterface::FixAudioBuffers(float** buffers, int h, int busCount, char isInput, int n) {
  if (h == 0 || !m_Plugin) return;
  const int P = m_Plugin->m_FullChannels;
  std::vector<float>& scratch = isInput ? m_SilentInput : m_Discard;
  // Sized at set-up; the caller never asks for more than it holds.
  if (static_cast<int>(scratch.size()) < n) return;
  float* fill = scratch.data();
  for (int b = 0; b < busCount; ++b) {
    float** bus = buffers + b * P;
    if (h < P) {
      if (!bus[0]) {
        for (int c = 0; c < P; ++c) bus[c] = fill;
        continue;
      }
      for (int c = 1; c < h; ++c)
        if (!bus[c]) bus[c] = bus[c - 1];
      for (int c = h; c < P; ++c) bus[c] = fill;
      if (isInput && h == 1 && P == 2) bus[1] = bus[0];
    } else if (P >= 2) {
      if (!bus[0]) {
        for (int c = 0; c < P; ++c) bus[c] = fill;
        continue;
      }
      for (int c = 1; c < P; ++c)
        if (!bus[c]) bus[c] = bus[c - 1];
    } else if (!bus[0]) {
      bus[0] = fill;
    }
  }
}

void MAudioPluginInterface::ProcessAudio(float** inputs, float** outputs, int n) {
  const MProcessingSide side;
  try {
    // Hosts may call from changing threads and may reset the switches: denormals are
    // switched off on every call where they are not already.
    if (!DenormalSwitchesOn()) {
      ippSetDenormAreZeros(1);
      ippSetFlushToZero(1, nullptr);
    }
    if (!outputs || !outputs[0] || !m_Plugin || n <= 0) return;
    MAudioPlugin& plugin = *m_Plugin;
    // Offline, what the changes before this block set off on the main thread (a bank load,
    // a grid analysis) is done before the block plays, whenever the message thread would
    // have come to it: the same render gives the same samples every time.
    const bool offline = MRelaxedLoad(plugin.m_Offline) && !plugin.m_Parent;
    const MMainThread::OfflineBlockScope offlineScope(offline);
    if (offline) {
      // So is what the timer would do at one of its ticks: the edited values of host
      // changes that met a busy queue, and the rooms of features switched on meanwhile.
      const uint32_t rooms = MAutoGainControl::RoomRequests.load(std::memory_order_acquire);
      if (plugin.HasHostReports() || plugin.GetKeptAutomationPointCount() > 0 || rooms != m_RoomRequestsSeen) {
        // Seen only once posted: a refused post (the message thread was in the queue) is
        // made again by the next block, also for rooms that nothing else calls for.
        if (MEventGate::Post(m_OnOfflineBlockDue, MOnNotifyParams{nullptr, this, 0})) m_RoomRequestsSeen = rooms;
      }
      MMainThread::AwaitQueueRun();
    }
    std::optional<MEventGate::OfflineBlock> offlineBlock;
    if (offline) offlineBlock.emplace();
    const int P = plugin.m_FullChannels;
    const int inBuses = plugin.m_InputBusCount, outBuses = plugin.m_OutputBusCount;
    if (P * std::max(inBuses, outBuses) > kMaxPointers) return;
    const int hostIn = m_HostInputChannels, hostOut = m_HostOutputChannels;
    // The buffers were sized at set-up for the engine's maximum block; a longer host block
    // runs as several pieces, so nothing grows here.
    const int piece = static_cast<int>(std::min(m_SilentInput.size(), m_Discard.size()));
    if (piece < 1 || m_RoomsUnbacked.load(std::memory_order_relaxed)) {
      ClearBuses(outputs, 0, outBuses, hostOut, hostOut, n);
      return;
    }
    // An input channel starting beyond 100000 is read as silence for the whole block; the
    // host's buffer stays as it is. Only the host's own channels (the first min(host,
    // plug-in) of each bus) can be loud; their flags are kept only when one is.
    const int readIn = inputs ? std::max(0, std::min(hostIn, P)) : 0;
    bool anyLoud = false;
    for (int b = 0; b < inBuses; ++b)
      for (int c = 0; c < readIn; ++c) anyLoud |= StartsLoud(inputs[b * hostIn + c]);
    bool loud[kMaxPointers];
    if (anyLoud)
      for (int b = 0; b < inBuses; ++b)
        for (int c = 0; c < readIn; ++c) loud[b * P + c] = StartsLoud(inputs[b * hostIn + c]);
    // The adapter's record stays as the host gave it; the shifted copy goes down the road.
    MMIDIState transport = m_Transport;
    const double R = std::atomic_ref<int>(m_ReportedLatency).load(std::memory_order_relaxed);
    const double tempo = transport.m_Tempo;
    const double rate = plugin.m_HostSampleRate;
    if (R > 0 && transport.m_PositionInBeats >= 0 && tempo > 0 && rate >= 1) {
      // A position shifted below 0 (the block lies before the song's start once the latency
      // is accounted for) reads as "not given" down the road, which then extrapolates.
      double& p = transport.m_PositionInBeats;
      p -= R * tempo / (60.0 * rate);
      if (transport.m_Numerator <= 0) transport.m_Numerator = 4;
      const double t = std::trunc(p);
      transport.m_BarStartInBeats = BarStart(t, transport.m_Numerator);
    }
    for (int done = 0; done < n;) {
      const int len = std::min(piece, n - done);
      // A first piece whose host arrays have the plug-in's own layout, every channel given
      // and none loud is read through the host's arrays as they are (nothing downstream
      // writes to them); any other piece through the interface's repaired copies.
      const bool first = done == 0;
      float** in = nullptr;
      float** out = m_OutputPointers;
      if (inBuses > 0 && first && !anyLoud && hostIn == P && AllGiven(inputs, inBuses * P)) {
        in = inputs;
      } else if (inBuses > 0) {
        if (CopyHostPointers(inputs, m_InputPointers, inBuses, hostIn, P, done) || hostIn < P)
          FixAudioBuffers(m_InputPointers, hostIn > 0 ? hostIn : 1, inBuses, 1, len);
        in = m_InputPointers;
        for (int b = 0; b < inBuses && anyLoud; ++b)
          for (int c = 0; c < readIn; ++c) {
            float* const channel = m_InputPointers[b * P + c];
            if (!loud[b * P + c] || !channel) continue;
            // The repair may have given the same buffer to later channels (a mono input
            // feeds both sides), and they must not read it either.
            for (int k = c; k < P; ++k)
              if (m_InputPointers[b * P + k] == channel) m_InputPointers[b * P + k] = m_SilentInput.data();
          }
      }
      if (first && hostOut == P && AllGiven(outputs, outBuses * P)) out = outputs;
      else if (CopyHostPointers(outputs, m_OutputPointers, outBuses, hostOut, P, done) || hostOut < P)
        FixAudioBuffers(m_OutputPointers, hostOut > 0 ? hostOut : 1, outBuses, 0, len);
      if (done > 0) AdvanceTransport(transport, piece, rate);
      plugin.m_HostPieceOffset = done;
      plugin.m_HostBlockRest = n - done - len;
      // What Full_Process checks first holds here already (outputs given, the channels
      // within the pointer arrays): a piece the road's input copies hold goes straight to
      // the piece step.
      if (len <= RoadPieceLimit(plugin, in != nullptr)) plugin.Full_Process_Piece(in, out, len, transport);
      else plugin.Full_Process(in, out, len, transport);
      done += len;
    }
    plugin.m_HostPieceOffset = 0;
    plugin.m_HostBlockRest = 0;
  } catch (const MException&) {
  }
}

// ---- Road ---------------------------------------------------------------------------------------

void MAudioPlugin::Full_Process_MIDIState(const MMIDIState& h) {
  MMIDIState& c = m_MIDIState;
  const double tempo = h.m_Tempo >= 0 ? h.m_Tempo : (c.m_Tempo >= 0 ? c.m_Tempo : 120.0);
  // What the record moves on by where the host gives no position: the last block that ran,
  // and the blocks locked out since, which passed through without stepping it.
  int length = m_PreviousBlockLength;
  if (h.m_SamplePosition < 0 || h.m_PositionInBeats < 0) {
    std::atomic<int>& lockedOut = m_Processing->m_LockedOutSamples;
    if (lockedOut.load(std::memory_order_relaxed) != 0) length += lockedOut.exchange(0, std::memory_order_relaxed);
  }
  c.m_SamplePosition = h.m_SamplePosition >= 0 ? h.m_SamplePosition : std::max(c.m_SamplePosition, 0.0) + length;
  double position = h.m_PositionInBeats;
  if (position < 0) {
    const double rate = m_HostSampleRate >= 1 ? m_HostSampleRate : 1;
    MProcessing::TransportMemo& memo = m_Processing->m_TransportMemo;
    if (tempo != memo.m_Tempo || rate != memo.m_Rate || length != memo.m_Length) {
      memo.m_Tempo = tempo;
      memo.m_Rate = rate;
      memo.m_Length = length;
      memo.m_Advance = tempo * length / (60.0 * rate);
    }
    position = std::max(c.m_PositionInBeats, 0.0) + memo.m_Advance;
  }
  c.m_Tempo = tempo;
  c.m_PositionInBeats = position;
  if (h.m_Numerator > 0) c.m_Numerator = h.m_Numerator;
  if (h.m_Denominator > 0) c.m_Denominator = h.m_Denominator;
  if (h.m_BarStartInBeats >= 0) {
    c.m_BarStartInBeats = h.m_BarStartInBeats;
  } else {
    if (c.m_Numerator <= 0) c.m_Numerator = 4;
    const double t = std::trunc(position);
    MProcessing::TransportMemo& memo = m_Processing->m_TransportMemo;
    if (t != memo.m_Beat || c.m_Numerator != memo.m_Numerator) {
      memo.m_Beat = t;
      memo.m_Numerator = c.m_Numerator;
      memo.m_BarStart = BarStart(t, c.m_Numerator);
    }
    c.m_BarStartInBeats = memo.m_BarStart;
  }
  c.m_LoopStart = h.m_LoopStart;
  c.m_LoopEnd = h.m_LoopEnd;
  uint32_t flags = c.m_Flags & ~(MMIDIState::kPlaying | MMIDIState::kPositionJump | MMIDIState::kTransportChanged);
  if ((h.m_Flags & MMIDIState::kTransportChanged) || ((h.m_Flags ^ c.m_Flags) & MMIDIState::kPlaying))
    flags |= MMIDIState::kTransportChanged;
  flags |= h.m_Flags & MMIDIState::kPlaying;
  if ((h.m_Flags & MMIDIState::kPositionJump) || std::fabs(position - m_LastTransportPosition) > 2)
    flags |= MMIDIState::kPositionJump;
  c.m_Flags = flags;
  m_LastTransportPosition = position;
}

void MAudioPlugin::PrepareRoadBuffers() {
  const int frames = std::max(1, m_MaxBlockSize);
  const size_t copies = static_cast<size_t>(std::max(1, m_InputBusCount * m_ProcessingChannels)) * frames;
  // Grown without writing: the road copies every input it reads into the copies first.
  m_RoadScratch.Reserve(copies);
  MRelaxedStore(m_RoadFrames, frames);
  m_StampInterval = std::max(0, static_cast<int>(m_SampleRate / 32));
  m_SamplesSinceStamp = m_StampInterval;
  // The stereo scratch serves only the modes that encode the first bus in place (mono and
  // the mid/side ones); the effective mode changes only with a set-up. A composite host's
  // modules run in the surround or the plain mode and never touch it: each kept 8 KB that
  // the heap had often written before.
  const int mode = m_EffectiveChannelMode;
  if (mode >= MChannelMode::kMono && mode <= MChannelMode::kStereoZeroMono) {
    const size_t stereo = 2 * static_cast<size_t>(frames) * static_cast<size_t>(std::max(1, m_AppliedOversamplingFactor));
    if (m_StereoScratch.size() < stereo) {
      m_StereoScratch.clear();
      m_StereoScratch.resize(stereo);
    }
  } else if (!m_StereoScratch.empty()) {
    decltype(m_StereoScratch)().swap(m_StereoScratch);
  }
  ReserveGainReportBuffers(frames);
  // The oversampler's buffers and filter states reach their block size here, not on the
  // first block.
  if (MAudioOversampling* oversampler = m_Processing->m_Oversampler.get(); oversampler && m_AppliedOversamplingFactor >= 2)
    for (int i = 0; i < m_Processing->m_OversamplingStates.GetCount(); ++i)
      oversampler->PrepareState(*m_Processing->m_OversamplingStates[i], frames);
  ReserveAutomationStates(GetRegistryCount());
  UpdateSteadyFrames();
}

int MAudioPlugin::GetRoadPieceLimit(bool withInputs) const {
  if (std::max(withInputs ? m_InputBusCount : 0, m_OutputBusCount) * m_FullChannels > kMaxPointers) return 0;
  return RoadPieceLimit(*this, withInputs);
}

void MAudioPlugin::Full_Process(float** inputs, float** outputs, int n, const MMIDIState& transport) {
  if (n <= 0 || !outputs) return;
  // A plug-in never set up has no input copies and produces silence.
  const int limit = RoadPieceLimit(*this, inputs != nullptr);
  const int F = m_FullChannels;
  const int inCount = inputs ? m_InputBusCount * F : 0, outCount = m_OutputBusCount * F;
  if (limit < 1 || inCount > kMaxPointers || outCount > kMaxPointers) {
    for (int i = 0; i < outCount && i < kMaxPointers; ++i)
      if (outputs[i]) std::memset(outputs[i], 0, sizeof(float) * n);
    return;
  }
  if (n <= limit) {
    Full_Process_Piece(inputs, outputs, n, transport);
    return;
  }
  float* in[kMaxPointers];
  float* out[kMaxPointers];
  MMIDIState t = transport;
  const int base = m_HostPieceOffset, rest = m_HostBlockRest;
  for (int done = 0; done < n;) {
    const int len = std::min(limit, n - done);
    m_HostBlockRest = rest + (n - done - len);
    for (int i = 0; i < inCount; ++i) in[i] = inputs[i] ? inputs[i] + done : nullptr;
    for (int i = 0; i < outCount; ++i) out[i] = outputs[i] ? outputs[i] + done : nullptr;
    if (done > 0) AdvanceTransport(t, limit, m_HostSampleRate);
    m_HostPieceOffset = base + done;
    Full_Process_Piece(inputs ? in : nullptr, out, len, t);
    done += len;
  }
  m_HostPieceOffset = base;
  m_HostBlockRest = rest;
}

void MAudioPlugin::KeepLockedOutLength(const MMIDIState& transport, int n) {
  // A set-up holding the locks may be resetting the transport record meanwhile: the block
  // only counts its samples for the next block that steps it.
  if (transport.m_SamplePosition < 0 || transport.m_PositionInBeats < 0)
    m_Processing->m_LockedOutSamples.fetch_add(n, std::memory_order_relaxed);
}

void MAudioPlugin::Full_Process_Piece(float** inputs, float** outputs, int n, const MMIDIState& transport) {
  // Only this thread writes it.
  if (!m_Parent) m_HostBlocks.store(m_HostBlocks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  // Read before the locks are tried, while a set-up may write: relaxed atomic access.
  const int P = MRelaxedLoad(m_ProcessingChannels);
  const bool eligible = MWindows::PluginSleepOnSilence.load(std::memory_order_relaxed) && m_Switches.m_SleepOnSilence &&
                        MRelaxedLoad(m_Features.m_SleepOnSilence) && !m_Parent;
  // Automation points an earlier block kept (a lock they need was held) run first.
  if (GetKeptAutomationPointCount() > 0) RunKeptAutomationPoints();
  try {
    bool silent = false;
    if (eligible && m_Asleep && m_MIDIEventCount.load(std::memory_order_relaxed) == 0) {
      silent = true;
      if (inputs)
        for (int b = 0; b < m_InputBusCount && silent; ++b)
          for (int c = 0; c < P && silent; ++c)
            if (AboveThreshold(inputs[b * m_FullChannels + c], n)) silent = false;
    }
    if (silent) {
      ClearBuses(outputs, 0, m_OutputBusCount, m_FullChannels, m_FullChannels, n);
      if (GetBusyLock().Enter(false, 0, false)) {
        // The transport moves on through silence as through sound: the next block
        // advances by this one's length.
        Full_Process_MIDIState(transport);
        m_PreviousBlockLength = n;
        PreProcessAudioInitial(n * m_Features.m_OversamplingFactor);
        ProcessMacroControlsAsleep(n * m_Features.m_OversamplingFactor);
        GetBusyLock().Exit(0);
      } else {
        KeepLockedOutLength(transport, n);
      }
    } else {
      if (m_Asleep) {
        m_Asleep = 0;
        m_SilenceCountdown = 2 * static_cast<int>(std::lround(m_HostSampleRate));
        m_SilenceFinished = false;
      }
      // In real time both locks are only tried: a block that finds either held elsewhere
      // passes bypassed. A host rendering offline is not paced by the clock and may hand
      // over its whole render while a grid change or a set-up holds them: its top-level
      // block waits for them instead, so no block of an offline render is left unprocessed.
      const bool wait = MRelaxedLoad(m_Offline) && !m_Parent;
      const uint32_t self = PlatformCurrentThreadPort();
      MAudioPlugin::MProcessing::SharedTry busy(GetBusyLock(), self, true, wait);
      MAudioPlugin::MProcessing::SharedTry processing(GetProcessingLock(), self, busy.IsHeld(), wait);
      if (processing.IsHeld()) {
        Full_Process_NoLock(inputs, outputs, n, transport);
        LimitOutputs(*this, outputs, n, P, eligible);
        if (eligible) IsFinished(inputs, outputs, n);
      } else if (!PassLockedOut(*this, inputs, outputs, n, P, transport)) {
        return;
      }
    }
  } catch (const MException&) {
  }
  // A latency change only marks the plug-in here: the host interface's timer re-reports it
  // on the main thread (the compensation's rebuild takes both locks and allocates).
  int countdown = m_LatencyCountdown.load(std::memory_order_relaxed);
  if (countdown >= 0) {
    if (countdown - n < 0) {
      if (m_LatencyCountdown.compare_exchange_strong(countdown, -1))
        m_LatencyReportDue.store(true, std::memory_order_release);
    } else {
      m_LatencyCountdown.compare_exchange_strong(countdown, countdown - n);
    }
  }
}

bool MAudioPlugin::IsFinished(float** inputs, float** outputs, int n) {
  const int P = m_ProcessingChannels;
  bool loud = false;
  for (int b = 0; b < m_OutputBusCount && !loud; ++b)
    for (int c = 0; c < P && !loud; ++c) loud = AboveThreshold(outputs[b * m_FullChannels + c], n);
  if (inputs)
    for (int b = 0; b < m_InputBusCount && !loud; ++b)
      for (int c = 0; c < P && !loud; ++c) loud = AboveThreshold(inputs[b * m_FullChannels + c], n);
  if (loud) {
    m_Asleep = 0;
    m_SilenceCountdown = 2 * static_cast<int>(std::lround(m_HostSampleRate));
    m_SilenceFinished = false;
    return false;
  }
  if (m_SilenceCountdown > 0) m_SilenceCountdown -= n;
  if (!m_SilenceFinished) {
    if (m_SilenceCountdown > 0) return false;
    m_SilenceFinished = true;
    m_SilenceCountdown = GetSilenceDetectionSamples();
  }
  if (m_SilenceCountdown > 0) return false;
  if (IsFinishedReady()) m_SilenceCountdown = -100000000;
  else if (m_SilenceCountdown != -100000000) return false;
  m_Asleep = 1;
  return true;
}

void MAudioPlugin::Full_Process_Bypass(float** inputs, float** outputs, int n, char useDelay) {
  // Also the road of a block that found a set-up holding the locks.
  const int P = MRelaxedLoad(m_ProcessingChannels), F = m_FullChannels;
  const int buses = inputs ? std::min(m_InputBusCount, m_OutputBusCount) : 0;
  MList<MEchotrail<float>, 0>& dry = m_Processing->m_DryDelays;
  const bool delayed = useDelay && dry.GetCount() > 0;
  // A bypass (not a block that found a set-up holding the locks, whose states the set-up
  // may be rebuilding) hands every channel's dry signal to the module's bypass hook, so a
  // module with a frequency split keeps it in the phase its processing gives.
  const bool hook = useDelay != 0;
  int line = 0;
  if (m_BypassFade >= 0.9999999999f) {
    for (int b = 0; b < buses; ++b)
      for (int c = 0; c < P; ++c) {
        float* o = outputs[b * F + c];
        const float* d = inputs[b * F + c];
        if (delayed && line < dry.GetCount()) dry[line++]->ProcessSamples(d, o, n);
        else if (o != d) std::memmove(o, d, sizeof(float) * n);
        if (hook) ProcessBypassed(o, n, b * P + c);
      }
  } else {
    double s = 20.0 / (m_HostSampleRate >= 1 ? m_HostSampleRate : 44100.0);
    double start = m_BypassFade;
    if (m_LastBypass) {
      start = 1.0 - m_BypassFade;
      s = -s;
    }
    double u = start;
    for (int b = 0; b < buses; ++b)
      for (int c = 0; c < P; ++c) {
        u = start;
        float* o = outputs[b * F + c];
        const float* in = inputs[b * F + c];
        MEchotrail<float>* l = delayed && line < dry.GetCount() ? dry[line++] : nullptr;
        ForEachDryChunk(l, in, n, [&](int i0, const float* d, int m) {
          float aligned[256];
          if (hook) {
            std::memcpy(aligned, d, sizeof(float) * static_cast<size_t>(m));
            ProcessBypassed(aligned, m, b * P + c);
            d = aligned;
          }
          for (int i = 0; i < m; ++i) {
            o[i0 + i] = static_cast<float>((o[i0 + i] - d[i]) * u + d[i]);
            u = std::clamp(u + s, 0.0, 1.0);
          }
        });
      }
    m_BypassFade = static_cast<float>(m_LastBypass ? 1.0 - u : u);
  }
  ClearBuses(outputs, buses, m_OutputBusCount, F, P, n);
  if (m_Features.m_ReportGainWhileBypassed) {
    // The buffers keep what they hold; the parents hear that nothing changed meanwhile.
    ProcessGainReport(*this, m_GainReportBuffers.GetCount() > 0 ? m_GainReportBuffers.GetData() : nullptr, n,
                      GetMeteredChannelCount());
  }
}

void MAudioPlugin::UpdateSteadyFrames() {
  // Everything read here changes only in a set-up or with the latency's delay lines, both
  // under the two locks: a block holding them reads an answer that stands.
  const int P = m_ProcessingChannels, F = m_FullChannels;
  // The plain mode reads the inputs where they lie; so do the surround and ambisonic modes
  // with every channel enabled (a band of a multiband host), which then scale by volume.
  const int mode = m_EffectiveChannelMode;
  const bool steady = m_Parent && (mode == MChannelMode::kLeftRight || mode >= MChannelMode::kSurround) && F == P &&
                      P <= MProcessing::kPeakChannels && m_OutputBusCount >= 1 &&
                      std::max(m_InputBusCount, m_OutputBusCount) * F <= kMaxPointers &&
                      m_AppliedOversamplingFactor < 2 && !m_AGCInEffect && !m_LimiterInEffect &&
                      m_Processing->m_DryDelays.GetCount() == 0;
  const int frames = steady ? std::clamp(RoadPieceLimit(*this, true), 0, 65535) : 0;
  MRelaxedStore(m_SteadyFrames, static_cast<uint16_t>(frames));
}

void MAudioPlugin::Full_Process_Steady(float** inputs, float** outputs, int n, const MMIDIState& transport) {
  // A module of a grid never sleeps (only a root plug-in does) and never waits for its
  // locks; what the general road's piece step does before and after them is left to it.
  if (GetKeptAutomationPointCount() > 0 || m_Asleep || m_LatencyCountdown.load(std::memory_order_relaxed) >= 0) {
    Full_Process_Piece(inputs, outputs, n, transport);
    return;
  }
  bool general = false;
  try {
    const int P = MRelaxedLoad(m_ProcessingChannels), F = m_FullChannels;
    const uint32_t self = PlatformCurrentThreadPort();
    MAudioPlugin::MProcessing::SharedTry busy(GetBusyLock(), self, true, false);
    MAudioPlugin::MProcessing::SharedTry processing(GetProcessingLock(), self, busy.IsHeld(), false);
    if (!processing.IsHeld()) {
      PassLockedOut(*this, inputs, outputs, n, P, transport);
      return;
    }
    // A set-up between the caller's look and the locks: the general road, locks released.
    general = n > m_SteadyFrames;
    if (general) return;
    const bool surround = m_EffectiveChannelMode >= MChannelMode::kSurround;
    bool steady = !IsBypassed() && !m_LastBypass && m_BypassFade == 1.0f && !m_BypassSettles &&
                  !m_Switches.m_AuditionDifference &&
                  !(surround && m_Surround.m_EnabledCount < m_ChannelsPerBus);
    const int shared = inputs ? std::min(m_InputBusCount, m_OutputBusCount) : 0;
    for (int b = 0; b < shared; ++b)
      for (int c = 0; c < P; ++c) steady &= inputs[b * F + c] != outputs[b * F + c];
    if (!steady) {
      // Within the input copies: the set-up's answer holds n within them.
      Full_Process_NoLock(inputs, outputs, n, transport);
      LimitOutputs(*this, outputs, n, P, false);
      return;
    }
    // Full_Process_NoLock's steps that work for this block: its bypass state stands and the
    // plain mode reads the inputs where they lie.
    Full_Process_MIDIState(transport);
    m_PreviousBlockLength = n;
    PreProcessAudioInitial(n);
    if (m_SubBlockStep < n || !m_MIDIEvents.empty() || GetPendingAutomationCount() > 0) {
      Full_Process_Blocks(inputs, outputs, n);
    } else {
      // Full_Process_Blocks' steps in the plain mode for one sub-block of the whole block.
      StartBlocks(*this, n);
      PreProcessAudio(inputs, outputs, n);
      int step = m_SubBlockStep;
      InterpolationPrepare(n, step, m_ShortStep);
      m_SubBlockOffset = 0;
      ProcessAudio(inputs, outputs, n);
      if (GetPendingAutomationCount() > 0) InterpolationFinish();
      m_SubBlockOffset = 0;
      if (surround) ScaleSurroundVolumes(*this, outputs, n);
    }
    // LimitOutputs: a caller that clamps in its own pass and wants no peaks (a multiband
    // host's band sum) gets the outputs as the module wrote them; otherwise all P channels of
    // the first bus measured (the set-up's answer).
    MProcessing& proc = *m_Processing;
    if (LeaveLimitToCaller(proc, n, P)) return;
    for (int c = 0; c < P; ++c)
      proc.m_OutputPeaks[c] = outputs[c] ? MArray_LimitAndPeak_FloatPtr(outputs[c], n, -kLimit, kLimit) : 0.0f;
    for (int b = 1; b < m_OutputBusCount; ++b)
      for (int c = 0; c < P; ++c)
        if (float* o = outputs[b * F + c]) LimitOutput(o, n);
    proc.m_OutputPeakChannels = P;
    proc.m_OutputPeakSamples = n;
  } catch (const MException&) {
  }
  if (general) Full_Process(inputs, outputs, n, transport);
}

void MAudioPlugin::Full_Process_NoLock(float** inputs, float** outputs, int n, const MMIDIState& transport) {
  Full_Process_MIDIState(transport);
  m_PreviousBlockLength = n;
  const uint8_t bypass = IsBypassed() ? 1 : 0;
  if (m_BypassSettles) {
    m_BypassSettles = false;
    m_LastBypass = bypass;
    m_BypassFade = 1.0f;
  } else if (bypass != m_LastBypass) {
    m_LastBypass = bypass;
    m_BypassFade = 0;
  }
  if (!m_Switches.m_SmartBypass) m_BypassFade = 1.0f;
  const int P = m_ProcessingChannels, F = m_FullChannels;
  const int inBuses = inputs ? m_InputBusCount : 0, outBuses = m_OutputBusCount;
  MProcessing& proc = *m_Processing;
  // Channels beyond the processed ones pass through, delayed like the processed ones.
  if (F > P) {
    MList<MEchotrail<float>, 0>& lines = proc.m_PassThroughDelays;
    const int fewer = std::min(inBuses, outBuses);
    int line = 0;
    for (int b = 0; b < outBuses; ++b)
      for (int c = P; c < F; ++c) {
        float* o = outputs[b * F + c];
        if (!o) continue;
        if (b >= fewer) {
          std::memset(o, 0, sizeof(float) * n);
          continue;
        }
        const float* i = inputs[b * F + c];
        if (line < lines.GetCount()) lines[line++]->ProcessSamples(i, o, n);
        else if (o != i) std::memmove(o, i, sizeof(float) * n);
      }
  }
  // With dry-path lines the module keeps running while bypassed (the end replaces its
  // output), so the bypassed signal stays aligned with the latency.
  if (m_LastBypass && (!m_Switches.m_SmartBypass || (proc.m_DryDelays.GetCount() == 0 && m_BypassFade >= 0.9999999999f))) {
    Full_Process_Bypass(inputs, outputs, n, 1);
    return;
  }
  PreProcessAudioInitial(n);
  if (m_AGCInEffect) {
    // Without inputs there is nothing to match: the output is held at a fixed loudness.
    if (inBuses > 0) proc.m_AGC.ProcessIn(inputs, n, P);
    else proc.m_AGC.SetReference(0.05, 1.0);
  }
  // A host processing in place hands the same buffers for input and output: the module
  // would write over its own input, and the bypass fade and the dry-path lines below would
  // read the processed signal as the dry one. Then, and in the stereo modes (whose encoding
  // writes into the inputs), the processed input channels are copied and the copies are the
  // input from here on (the host's buffers stay). Separate buffers in the plain, surround
  // and ambisonic modes, which only pack pointers and scale outputs, are read where they
  // lie: a multiband host's band signals reach its band instances without a copy.
  float* inCopy[kMaxPointers];
  float** in = inputs;
  const int mode = m_EffectiveChannelMode;
  bool copies = inBuses > 0 && mode != 0 && mode < MChannelMode::kSurround;
  if (!copies) {
    // Every pair is compared, without a branch for each: a host processing in place is rare.
    const int shared = std::min(inBuses, outBuses);
    for (int b = 0; b < shared; ++b)
      for (int c = 0; c < P; ++c) copies |= inputs[b * F + c] == outputs[b * F + c];
  }
  if (copies) {
    // Sized at set-up; Full_Process keeps n within it. The channels beyond the processed
    // ones are not copied.
    float* copy = m_RoadScratch.data();
    for (int b = 0; b < inBuses; ++b) {
      float* const* from = inputs + b * F;
      float** to = inCopy + b * F;
      for (int c = 0; c < P; ++c, copy += n) {
        std::memcpy(copy, from[c], sizeof(float) * n);
        to[c] = copy;
      }
      for (int c = P; c < F; ++c) to[c] = from[c];
    }
    in = inCopy;
  }
  const int k = m_AppliedOversamplingFactor;
  const int buses = std::max(inBuses, outBuses);
  MAudioOversampling* oversampler = proc.m_Oversampler.get();
  if (k >= 2 && oversampler && proc.m_OversamplingStates.GetCount() >= buses * P) {
    float* upIn[kMaxPointers];
    float* upOut[kMaxPointers];
    for (int i = 0; i < buses * F; ++i) upIn[i] = upOut[i] = nullptr;
    for (int b = 0; b < buses; ++b)
      for (int c = 0; c < P; ++c) {
        MAudioOversampling::State& state = *proc.m_OversamplingStates[b * P + c];
        if (m_InputBusCount == 0 || !inputs) oversampler->SetNullSource(state, n);
        else oversampler->SetSource(state, b < inBuses ? in[b * F + c] : nullptr, n);
        if (b < inBuses) upIn[b * F + c] = state.GetUpBuffer();
        if (b < outBuses) upOut[b * F + c] = state.GetDownBuffer();
      }
    Full_Process_Blocks(inBuses > 0 ? upIn : nullptr, upOut, k * n);
    for (int b = 0; b < outBuses; ++b)
      for (int c = 0; c < P; ++c)
        if (float* o = outputs[b * F + c]) oversampler->GetDestination(*proc.m_OversamplingStates[b * P + c], o, n, false);
    const double ceiling = GetCeiling();
    if (ceiling >= 0)
      for (int c = 0; c < P; ++c)
        if (float* o = outputs[c])
          MArray_Limit_FloatPtr(o, o, n, -static_cast<float>(ceiling), static_cast<float>(ceiling));
  } else {
    Full_Process_Blocks(in, outputs, n);
  }
  if (m_AGCInEffect) proc.m_AGC.ProcessOut(outputs, n, P);
  if (m_LimiterInEffect) {
    // A peak limiter at -0.05 dB: instant attack, 10 ms release (coefficients from set-up).
    constexpr double kCeiling = 0.9942600727081299;
    for (int c = 0; c < P && c < m_LimiterStates.GetCount(); ++c) {
      float* o = outputs[c];
      if (!o) continue;
      LimiterChannel& st = m_LimiterStates[c];
      for (int i = 0; i < n; ++i) {
        const double x = o[i];
        st.m_A = std::max(m_LimiterGain1 * x * x + m_LimiterGain2 * st.m_A, m_LimiterFloor * st.m_A);
        const double r = std::sqrt(st.m_A);
        st.m_B = r + (st.m_B - r) * (r > st.m_B ? m_LimiterAttack : m_LimiterRelease);
        if (st.m_B >= kCeiling) o[i] = static_cast<float>(x * kCeiling / st.m_B);
      }
    }
  }
  if (m_LastBypass || m_BypassFade < 0.9999999999f) {
    Full_Process_Bypass(in, outputs, n, 1);
    return;
  }
  // Keep the dry-path lines filled, so a later bypass starts from the delayed input.
  MList<MEchotrail<float>, 0>& dry = proc.m_DryDelays;
  if (dry.GetCount() == 0) return;
  int line = 0;
  float discard[256];
  for (int b = 0; b < std::min(inBuses, outBuses); ++b)
    for (int c = 0; c < P && line < dry.GetCount(); ++c, ++line)
      for (int i0 = 0; i0 < n; i0 += 256) dry[line]->ProcessSamples(in[b * F + c] + i0, discard, std::min(256, n - i0));
}

// ---- Sub-blocks ------------------------------------------------------------------------------

void MAudioPlugin::PreProcessAudioInitial(int samples) { PlanModulationBlock(samples); }

int MAudioPlugin::ProcessesMIDINow(int length, char limitByAutomation) {
  if (m_MIDIEvents.empty()) return length;
  size_t handled = 0;
  while (handled < m_MIDIEvents.size() && m_MIDIEvents[handled].m_Offset <= 0) {
    ProcessMIDIEvent(0, reinterpret_cast<char*>(m_MIDIEvents[handled].m_Bytes));
    ++handled;
  }
  if (handled < m_MIDIEvents.size()) length = std::min(length, static_cast<int>(m_MIDIEvents[handled].m_Offset));
  if (limitByAutomation && handled > 0) length = std::min(length, NextAutomationBoundary());
  if (length < 1) length = 1;
  m_MIDIEvents.erase(m_MIDIEvents.begin(), m_MIDIEvents.begin() + static_cast<std::ptrdiff_t>(handled));
  m_MIDIEventCount.store(static_cast<int>(m_MIDIEvents.size()), std::memory_order_relaxed);
  for (MIDIEvent& e : m_MIDIEvents) e.m_Offset -= length;
  return length;
}

void MAudioPlugin::ProcessAudio(float** inputs, float** outputs, int n) {
  MEntryGuard("MAudioPlugin::ProcessAudio", [&] {
    // The steps before and after the module return at once without work (no gain reports,
    // no analysers); the same tests here spare the empty calls.
    if (ReportsGain()) ProcessAudio_Prepare(inputs, n);
    ProcessModulationBlock(inputs, n);
    if (TakePendingChange()) AnyChangeNotify();
    if (MProcessing::MBlockTap* tap = m_Processing->m_BlockTap) tap->Take(*this, inputs, n);
    ProcessBasicPlugin(inputs, outputs, n);
    if (ReportsGain() || m_CustomData) ProcessAudio_Finish(outputs, n);
  });
}

void MAudioPlugin::GenerateMIDIEvent(int offset, char* bytes) {
  if (!m_HostInterface) return;
  // Sub-block offsets count at the internal rate; the host counts its own samples.
  const int k = std::max(1, m_AppliedOversamplingFactor);
  m_HostInterface->GenerateMIDIEvent((offset + m_SubBlockOffset) / k + m_HostPieceOffset, bytes);
}

void MAudioPlugin::Full_Process_Blocks(float** received, float** outputs, int n) {
  StartBlocks(*this, n);
  const int P = m_ProcessingChannels, F = m_FullChannels;
  const int mode = m_EffectiveChannelMode;
  const int inBuses = received ? m_InputBusCount : 0, outBuses = m_OutputBusCount;
  MProcessing& proc = *m_Processing;
  const bool stereoMode = mode >= 1 && mode <= 10 && P == 2;
  const MSurroundSettings& surround = m_Surround;
  const bool select = mode >= MChannelMode::kSurround && surround.m_EnabledCount < m_ChannelsPerBus;
  // Our own pointer arrays where the encoding swaps pointers or the surround selection packs
  // them; the caller's stay as given.
  float* inArray[kMaxPointers];
  float* outArray[kMaxPointers];
  float** inputs = received;
  float** const callerOutputs = outputs;
  if (stereoMode || select) {
    if (received) {
      for (int i = 0; i < inBuses * F; ++i) inArray[i] = received[i];
      inputs = inArray;
    }
    for (int i = 0; i < outBuses * F; ++i) outArray[i] = outputs[i];
    outputs = outArray;
  }
  // The modes that encode in place work on a copy of the first bus, so the audition of the
  // difference still sees the input as received.
  if (stereoMode && mode >= 3 && inBuses > 0 && m_StereoScratch.size() >= 2 * static_cast<size_t>(n)) {
    float* copy = m_StereoScratch.data();
    std::memcpy(copy, received[0], sizeof(float) * n);
    std::memcpy(copy + n, received[1], sizeof(float) * n);
    inArray[0] = copy;
    inArray[1] = copy + n;
  }
  PreProcessAudio(inputs, outputs, n);
  const bool swapOutputs = stereoMode && (mode == 2 || mode == 4 || mode == 8 || mode == 10);
  if (stereoMode) {
    for (int b = 0; b < inBuses; ++b) {
      float*& L = inputs[b * F];
      float*& R = inputs[b * F + 1];
      switch (mode) {
        case 2: std::swap(L, R); break;
        case 3: case 5: case 9: MArray_LRtoMS_FloatPtr(L, R, L, R, n); break;
        case 4: case 10: MArray_LRtoMS_FloatPtr(L, R, L, R, n); std::swap(L, R); break;
        case 6: MArray_NegI_FloatPtr(R, n); break;
        case 7: std::memset(R, 0, sizeof(float) * n); break;
        case 8: std::swap(L, R); std::memset(R, 0, sizeof(float) * n); break;
        default: break;
      }
    }
  }
  if (swapOutputs)
    for (int b = 0; b < outBuses; ++b) std::swap(outputs[b * F], outputs[b * F + 1]);
  // Surround selection: the enabled channels packed to the front of each bus for the
  // module; the others pass through (delayed like the module) after it has run. The slots
  // behind the packed ones keep their own channels' pointers, so a module reaching past
  // its main channels writes only where the pass-through lands afterwards.
  auto enabled = [&](int c) {
    return c >= surround.m_ChannelEnabledWorking.GetCount() || surround.m_ChannelEnabledWorking[c] != 0;
  };
  if (select) {
    auto pack = [&](float** array, int buses) {
      for (int b = 0; b < buses; ++b) {
        float* packed[kMaxPointers];
        int k = 0;
        for (int c = 0; c < P; ++c)
          if (enabled(c)) packed[k++] = array[b * F + c];
        for (int c = 0; c < P; ++c)
          if (!enabled(c)) packed[k++] = array[b * F + c];
        for (int c = 0; c < P; ++c) array[b * F + c] = packed[c];
      }
    };
    pack(inputs, inBuses);
    pack(outputs, outBuses);
  }

  int step = m_SubBlockStep;
  const int hostBlockEnd = n + m_HostBlockRest * std::max(1, m_AppliedOversamplingFactor);
  int first = std::max(1, InterpolationPrepare(n, step, m_ShortStep, hostBlockEnd));
  // Stable insertion sort by offset: events at one offset keep their queued order.
  for (size_t i = 1; i < m_MIDIEvents.size(); ++i)
    for (size_t j = i; j > 0 && m_MIDIEvents[j - 1].m_Offset > m_MIDIEvents[j].m_Offset; --j)
      std::swap(m_MIDIEvents[j - 1], m_MIDIEvents[j]);
  for (const MIDIEvent& e : m_MIDIEvents)
    if (e.m_Offset > 0) {
      first = std::min(first, static_cast<int>(e.m_Offset));
      break;
    }
  m_SubBlockOffset = 0;
  // Without queued events or pending automation the MIDI and ramp steps have nothing to do.
  if (first >= n) {
    if (!m_MIDIEvents.empty()) ProcessesMIDINow(n, 0);
    if (GetPendingAutomationCount() > 0) InterpolationProcess(n, n);
    ProcessAudio(inputs, outputs, n);
  } else {
    float* in[kMaxPointers];
    float* out[kMaxPointers];
    for (int i = 0; i < inBuses * F; ++i) in[i] = inputs[i];
    for (int i = 0; i < outBuses * F; ++i) out[i] = outputs[i];
    const double tempo = m_MIDIState.m_Tempo;
    int remaining = n, next = first;
    for (;;) {
      int len = std::max(1, std::min(next, remaining));
      len = ProcessesMIDINow(len, 1);
      len = std::min(len, remaining);
      next = InterpolationProcess(len, step);
      ProcessAudio(inputs ? in : nullptr, out, len);
      remaining -= len;
      if (remaining <= 0) break;
      m_MIDIState.m_SamplePosition += len;
      m_SubBlockOffset += len;
      if (m_SampleRate > 0) m_MIDIState.m_PositionInBeats += len * tempo / 60.0 / m_SampleRate;
      for (int b = 0; b < inBuses; ++b)
        for (int c = 0; c < P; ++c)
          if (in[b * F + c]) in[b * F + c] += len;
      for (int b = 0; b < outBuses; ++b)
        for (int c = 0; c < P; ++c)
          if (out[b * F + c]) out[b * F + c] += len;
    }
  }
  if (GetPendingAutomationCount() > 0) InterpolationFinish();
  // Between blocks a message goes out at the host's own offset (MIDI thru).
  m_SubBlockOffset = 0;
  MList<MEchotrail<float>, 0>& leftOut = proc.m_LeftOutDelays;
  if (select) {
    // The channels left out pass through in their own places, delayed like the module
    // (line bus x P + channel) when it has latency.
    for (int b = 0; b < std::min(inBuses, outBuses); ++b)
      for (int c = 0; c < P; ++c) {
        if (enabled(c)) continue;
        float* o = callerOutputs[b * F + c];
        const float* i = received[b * F + c];
        if (!o || !i) continue;
        if (b * P + c < leftOut.GetCount()) leftOut[b * P + c]->ProcessSamples(i, o, n);
        else if (o != i) std::memmove(o, i, sizeof(float) * n);
      }
  }
  if (stereoMode) {
    for (int b = 0; b < outBuses; ++b) {
      float*& O0 = outputs[b * F];
      float*& O1 = outputs[b * F + 1];
      const bool hasInput = b < inBuses;
      auto passRight = [&] {
        if (hasInput) {
          if (leftOut.GetCount() > 0) leftOut[0]->ProcessSamples(inputs[b * F + 1], O1, n);
          else if (O1 != inputs[b * F + 1]) std::memmove(O1, inputs[b * F + 1], sizeof(float) * n);
        } else {
          std::memset(O1, 0, sizeof(float) * n);
        }
        ProcessBypassed(O1, n, 1);
      };
      auto swapBack = [&] {
        if (hasInput) std::swap(inputs[b * F], inputs[b * F + 1]);
        std::swap(O0, O1);
      };
      switch (mode) {
        case 1: case 7: passRight(); break;
        case 2: case 8: passRight(); swapBack(); break;
        case 3: passRight(); MArray_MStoLR_FloatPtr(O0, O1, O0, O1, n); break;
        case 4: passRight(); swapBack(); MArray_MStoLR_FloatPtr(O0, O1, O0, O1, n); break;
        case 5: MArray_MStoLR_FloatPtr(O0, O1, O0, O1, n); break;
        case 9: std::memset(O1, 0, sizeof(float) * n); ProcessBypassed(O1, n, 1); MArray_MStoLR_FloatPtr(O0, O1, O0, O1, n); break;
        case 10: std::memset(O1, 0, sizeof(float) * n); ProcessBypassed(O1, n, 1); swapBack(); MArray_MStoLR_FloatPtr(O0, O1, O0, O1, n); break;
        default: break;
      }
    }
  }
  if (mode >= MChannelMode::kSurround) ScaleSurroundVolumes(*this, callerOutputs, n);
  if (m_Switches.m_AuditionDifference) {
    // What the module took away: output minus the input as received (delayed like the
    // module when it has latency), in chunks on the stack.
    MList<MEchotrail<float>, 0>& lines = proc.m_AuditionDelays;
    int line = 0;
    for (int b = 0; b < std::min(inBuses, outBuses); ++b)
      for (int c = 0; c < P; ++c) {
        float* o = callerOutputs[b * F + c];
        const float* in = received[b * F + c];
        MEchotrail<float>* l = line < lines.GetCount() ? lines[line++] : nullptr;
        if (!o || !in) continue;
        ForEachDryChunk(l, in, n, [&](int i0, const float* d, int m) {
          for (int i = 0; i < m; ++i) o[i0 + i] -= d[i];
        });
      }
  }
}
