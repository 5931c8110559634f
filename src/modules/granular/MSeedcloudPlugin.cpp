#include "modules/granular/MSeedcloudPlugin.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "dsp/kernels/MArrayExactKernels.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "platform/vm/VirtualMemory.h"

namespace {

const char* const kTransformationNames[18] = {"Disabled", "Random", "1",  "2",  "3",  "4",  "5",  "6",  "7",
                                              "8",        "9",      "10", "11", "12", "13", "14", "15", "16"};

MStringT<60> Numbered(const char* text, int number) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s%d", text, number);
  return MStringT<60>(buffer);
}

MStringT<4> IndexedID(const char* id, int index) { return MStringT<4>(Numbered(id, index)); }

// Exact identity, case included.
bool SameIdentity(const MStringT<60>& a, const char* b) {
  const MStringT<60> other(b);
  return MStringT<60>::CompareStringsCS(a, 0, other, 0, 2147483647) == 0;
}

template <class P>
void SetRange(P& parameter, double minimum, double maximum, double value) {
  parameter.m_Value.m_Minimum = minimum;
  parameter.m_Value.m_Maximum = maximum;
  parameter.m_Value.m_Default = value;
  parameter.m_Value.m_Storage.Set(value);
}

// A value held to its parameter's range; not a number gives the low end.
double Bounded(double value, double low, double high) { return value >= low ? std::min(value, high) : low; }

// Below the smallest step of a 16-bit word: what a host feeds while its transport stands,
// and what a chain ahead makes of it, stay under it.
constexpr float kSilence = 1.0f / 32768.0f;

// Whether any of the first count samples of the channels is above silence.
bool CarriesSound(float* const* channels, int channelCount, int count) {
  for (int c = 0; c < channelCount; ++c) {
    const float* samples = channels[c];
    if (!samples) continue;
    for (int i = 0; i < count; ++i)
      if (std::fabs(samples[i]) > kSilence) return true;
  }
  return false;
}

// A block whose gain changed ramps it in double.
void ScaleRamp(const float* source, float* data, int n, double start, double step) {
  for (int k = 0; k < n; ++k) data[k] = static_cast<float>(source[k] * (start + step * k));
}
void AddScaledRamp(const float* source, float* data, int n, double start, double step) {
  for (int k = 0; k < n; ++k) data[k] = static_cast<float>(data[k] + source[k] * (start + step * k));
}

// The bytes between the carved rings of two copy lines beyond the rings themselves: 7 cache
// lines, more than a block of 64 samples spans.
constexpr long long kCopyLineStagger = 7 * 64;

// A copy's line reads what it wrote up to a second earlier, and the lines of 80 copies are
// far more than the caches hold: the places the next copy's lines read and write in this
// block are fetched once this copy has rendered, so that those misses overlap this copy's own
// lines and the next copy's rendering; asked for before this copy renders, they compete with
// its grains' reads (measured in the voice benchmark: the module against its engine
// 0.978 -> 0.992). They are fetched into the second-level cache only, out of the way of
// what this copy works on in the first (measured: 0.93 -> 0.95 against no fetching). Inlined
// into the caller on purpose: a prefetch has no effect the compiler can see, so a call of a
// function holding nothing else is dropped as useless.
[[gnu::always_inline]] inline void FetchLines(MSeedcloudPlugin::MCopyLines& lines, int channels, int count) {
  constexpr int kCacheLine = 16;  // floats per 64-byte line
  for (int ch = 0; ch < channels && ch < lines.size(); ++ch) {
    const MEchotrailMod<float>& line = lines[ch];
    const int ring = line.GetRingSize();
    if (line.GetDelay() <= 0 || ring <= 0) continue;
    const float* data = line.GetData();
    if (ring < kCacheLine) {  // within two lines
      __builtin_prefetch(data, 1, 2);
      continue;
    }
    // The ring's length follows its delay (no power of two): positions wrap by a subtraction.
    int read = line.GetReadPosition(), write = line.GetWritePosition();
    for (int k = 0; k < count + kCacheLine; k += kCacheLine) {
      __builtin_prefetch(data + read, 0, 2);
      __builtin_prefetch(data + write, 1, 2);
      read = read + kCacheLine >= ring ? read + kCacheLine - ring : read + kCacheLine;
      write = write + kCacheLine >= ring ? write + kCacheLine - ring : write + kCacheLine;
    }
  }
}

}  // namespace

// ---- Parameters ---------------------------------------------------------------------------

MSeedcloudPlugin::MVoiceParameters::MVoiceParameters()
    : delay(MTypeStorage<double, double>(0.0), 0.0, 1.0),
      grainCount(MTypeStorage<int, int>(1), 1, 16),
      sideChain(MTypeStorage<double, double>(0.0), 0.0, 1.0),
      pitch(MTypeStorage<double, double>(0.0), -24.0, 24.0),
      pitchRandom(MTypeStorage<double, double>(0.0), 0.0, 48.0),
      sequencerCount(MTypeStorage<int, int>(1), 1, 16),
      sequencerGrainsPerItem(MTypeStorage<int, int>(1), 1, 64),
      panRandom(MTypeStorage<double, double>(0.0), 0.0, 1.0),
      copies(MTypeStorage<double, double>(1.0), 1.0, 20.0),
      copyMaxDelay(MTypeStorage<double, double>(0.0), 0.0, 1.0),
      copyDelayRand(MTypeStorage<double, double>(1.0), 0.0, 1.0),
      outputChannel(MTypeStorage<int, int>(1), 1, 1) {
  SetRange(gainCenter, -20.0, 20.0, 0.0);
  SetRange(gainRandom, -40.0, 40.0, 0.0);
  pitch.m_Value.m_Format = "{+0.02}";
  pitch.m_Value.m_Origin = 0.5;
  pitchRandom.m_Value.m_Format = "{+0.02}";
  pitchMode.m_Value.SetTable(MSeedcloudProcessor::MPitchRandomMode::Names, MSeedcloudProcessor::MPitchRandomMode::Count);
  transformation.m_Value.SetTable(kTransformationNames, 18);
}

// ---- Construction -------------------------------------------------------------------------

MSeedcloudPlugin::MSeedcloudPlugin(MPluginCreateParams& params)
    : MAudioPlugin(params),
      dryWet(MTypeStorage<double, double>(1.0), 0.0, 1.0),
      crossFade(MTypeStorage<double, double>(1.0), 0.0, 1.0),
      grainSize(MTypeStorage<double, double>(0.05), 0.001, 10.0),
      grainSizeRandom(MTypeStorage<double, double>(0.0), 0.0, 10.0) {
  InitializePluginID(MStringT<60>(kIdentity), MStringT<60>(kCategory));
  m_InputBusCount = 2;
  // The side-chain rule needs the exact identity; IsMKolvrane only asks for "contains".
  sideChainAvailable = !SameIdentity(params.m_Identity, "MKolvrane");
  resetPending = true;
}

MSeedcloudPlugin::~MSeedcloudPlugin() {
  for (int i = kGroupCount - 1; i >= 0; --i) transformationSettings[i].reset();
  for (int i = kGroupCount - 1; i >= 0; --i) pitchSequencerSettings[i].reset();
}

void MSeedcloudPlugin::InitializePluginFeatures() {
  MAudioPlugin::InitializePluginFeatures();
  outputChannelAvailable = m_OutputRoutingOffered;
  if (m_Parent) {
    if (auto* parent = dynamic_cast<MSeedcloudPlugin*>(m_Parent)) outputChannelAvailable = parent->m_OutputRoutingOffered;
    if (SameIdentity(m_Parent->GetPluginID(), kMultiBandIdentity)) {
      outputChannelAvailable = false;
      m_IsBand = true;
    }
  }

  dryWet.SetD(this, "Dry/Wet", "DryWet",
              "<name>Dry/Wet</name> defines ratio between dry and wet signals. 100% means fully processed, 0% means no "
              "processing at all.");
  dryWet.SetFlag(MParameter::kAnyChangeNotification, false);
  if (m_InstrumentSettings && m_InstrumentSettings->m_ModulationManager)
    dryWet.EnableModulation(m_InstrumentSettings->m_ModulationManager);
  crossFade.SetD(this, "Cross-fade", "CrossFade",
                 "<name>Cross-fade</name> defines the cross-fade region size. For 0% no cross-fade is used which may "
                 "result in clicking and glitches.");
  grainSize.SetD(this, "Grain size", "GrainSize", "<name>Grain size</name> defines the size or minimal size of the grain.");
  grainSizeRandom.SetD(this, "Random", "GrainSizeRandom",
                       "<name>Random</name> controls the maximum size of the grain. Every grain's size is from "
                       "<reference>Grain size</reference> to <reference>Grain size + Random</reference>.");
  randomEveryTime.SetB(this, "Random every time", "RandomEveryTime",
                       "<name>Random every time</name> makes the engine produce different grain every time the playback "
                       "is reset. With this disabled the plugin always produces the same results, which is usually "
                       "advantageous, but in some specific circumstances you may want it to behave completely randomly.",
                       0, MParameterButtonType::kDefault, 0);
  randomEveryTime.m_RegistrationNumber = kStampRandomEveryTime;

  const bool kolvrane = IsMKolvrane();
  for (int i = 0; i < kGroupCount; ++i) RegisterVoiceParameters(i, kolvrane);

  hostSync.m_Flags = MAudioPluginHostSync::kCount | MAudioPluginHostSync::kModify | MAudioPluginHostSync::kDoubleSpeed;
  hostSync.InitParameters(this);
}

void MSeedcloudPlugin::RegisterVoiceParameters(int i, bool kolvrane) {
  MVoiceParameters& p = voiceParameters[i];
  const int n = i + 1;
  const bool late = m_IsBand && i >= 2;
  const int stamp = late ? kStampBandLateGroups : 0;

  const MStringT<60> voiceName = Numbered("Voice ", n);
  p.voiceTab.Initialize(this, MStringT<4>(voiceName), "VoiceTab", MStringT<60>());
  p.voiceTab.m_RegistrationNumber = 0;
  p.voiceTab.m_SelectedPage = 0;

  p.enable.SetG(this, MStringT<4>(voiceName), IndexedID("Enable", i),
                "<name>Voice panel</name> contains parameters for the particular voice.",
                static_cast<char>(!kolvrane && (i & 1)), static_cast<char>(i == 0));
  p.enable.m_RegistrationNumber = stamp;

  p.freeze.SetB(this, "Freeze", IndexedID("Freeze", i),
                "<name>Freeze</name> button stops receiving input grains and uses only the current ones.", 0,
                MParameterButtonType::kCheckBox, 0);
  p.freeze.m_RegistrationNumber = late ? kStampBandLateGroups : kStampFreeze;

  auto quiet = [&](MParameter& parameter) {
    parameter.SetFlag(MParameter::kAnyChangeNotification, false);
    parameter.m_RegistrationNumber = stamp;
  };
  p.gain.SetD(this, "Gain", IndexedID("Gain", i), "<name>Output</name> defines the output volume of the voice.");
  p.gain.SetAlternativeNameOnly("Output");
  quiet(p.gain);
  p.delay.SetD(this, "Delay", IndexedID("Delay", i), "<name>Delay</name> defines the time to be used to delay the voice signal.");
  quiet(p.delay);
  p.grainCount.SetI(this, "Grain count", IndexedID("GrainCount", i),
                    "<name>Grain count</name> controls the number of grains kept in use by the voice. Although only "
                    "one grain is played at each moment, the voice can rearrange the grains in time depending on the "
                    "<reference>Mode</reference>.",
                    1);
  quiet(p.grainCount);
  if (sideChainAvailable) {
    p.sideChain.SetD(this, "Side-chain", i == 0 ? MStringT<4>("SideChain") : IndexedID("SideChain", i),
                     "<name>Side-chain</name> defines the ratio of grains taken from the side-chain instead of from the "
                     "main input. You can use this to virtually merge 2 audio signals.");
    p.sideChain.SetPresentationColor(0xff1b7f00);
    quiet(p.sideChain);
  }
  p.pitch.SetD(this, "Pitch", IndexedID("Pitch", i), "<name>Pitch</name> controls the pitch shift of the voice.");
  quiet(p.pitch);
  p.pitchRandom.SetD(this, "Pitch random", IndexedID("PitchRandom", i),
                     "<name>Pitch random</name> controls the maximum pitch shift for the grain. Every grain's pitch is "
                     "from <reference>Pitch</reference> to <reference>Pitch + Pitch random</reference> (within the "
                     "limits of the pitch parameter). The Pitch sequencer window contains additional settings, where "
                     "you can even completely override this random pitch behaviour in exchange for some particular "
                     "pitch sequence for example.");
  quiet(p.pitchRandom);
  p.pitchMode.SetE(this, "Random mode", IndexedID("PitchMode", i),
                   "<name>Random mode</name> controls the way the pitch for each grain is chosen. <value>Any pitch (no "
                   "sequencer)</value> mode disables the sequencer and makes the voice follow the pitch and random "
                   "pitch parameters. In all other modes the pitch sequencer is used and the modes can be either "
                   "limited or unlimited. <value>Limited</value> mode means that the pitch selected for each grain "
                   "should always be inside the range defined by the pitch and random pitch parameters. Conversely in "
                   "<value>unlimited</value> modes any pitch can be chosen whether it is in the requested range or "
                   "not.<p><value>Random</value> mode selects any of the enabled notes in the pitch sequencer. "
                   "<value>Lowest</value> mode selects the lowest enabled note and <value>Highest</value> selects the "
                   "highest enabled note.",
                   0);
  quiet(p.pitchMode);
  p.sequencerCount.SetI(this, "Sequencer count", IndexedID("SequencerCount", i),
                        "<name>Step count</name> controls the number of steps in the pitch sequencer.", 1);
  quiet(p.sequencerCount);
  p.sequencerGrainsPerItem.SetI(this, "Sequencer grains per item", IndexedID("SequencerGrainsPerItem", i),
                                "<name>Grains per step count</name> controls how many grains must be produced before "
                                "moving to the next sequencer step. Hence this basically controls the speed.",
                                1);
  quiet(p.sequencerGrainsPerItem);
  p.pan.SetD(this, "Pan", IndexedID("Pan", i), "<name>Pan</name> controls the panorama shift of the voice.");
  p.pan.SetPresentationColor(0xff7d7f00);
  quiet(p.pan);
  p.panRandom.SetD(this, "Pan random", IndexedID("PanRandom", i),
                   "<name>Pan random</name> defines how much the panorama for each grain can fluctuate. This can lead "
                   "to various stereo effects. For example, when Pan random is 50% and pan 0% (center), the panorama "
                   "of each grain will be a random value between 50% left and 50% right.");
  p.panRandom.SetPresentationColor(0xff7d7f00);
  quiet(p.panRandom);
  p.copies.SetD(this, "Copies", IndexedID("Copies", i),
                "<name>Copies</name> controls the number of voices generated using the same parameters.");
  quiet(p.copies);
  p.copyMaxDelay.SetD(this, "Max copy delay", IndexedID("CopyMaxDelay", i),
                      "<name>Max copy delay</name> defines the maximum delay of the copies. Delays for each copy are "
                      "determined randomly depending on this value and range from 0ms to this value.");
  p.copyMaxDelay.SetFlag(MParameter::kDiscrete, true);
  quiet(p.copyMaxDelay);
  p.copyDelayRand.SetD(this, "Copy delay rand", IndexedID("CopyDelayRand", i),
                       "<name>Copy delay rand</name> controls the amount of randomness in the delay of the copies. For "
                       "a value of 0% the delays for each copy are spread evenly between 0ms and <reference>Max copy "
                       "delay</reference>. For 100% the delays are set randomly within that range.");
  quiet(p.copyDelayRand);
  p.gainCenter.SetD(this, "Gain center", IndexedID("GainMin", i),
                    "<name>Gain center</name> controls the center gain for each grain. You may then use "
                    "<reference>Gain random</reference> to make each grain different in level.");
  p.gainCenter.SetPresentationColor(0xff7d7f00);
  quiet(p.gainCenter);
  p.gainCenter.m_RegistrationNumber = kStampGainRange;
  p.gainRandom.SetD(this, "Gain random", IndexedID("GainRandom", i),
                    "<name>Gain random</name> controls how much the gain for each grain can fluctuate.");
  p.gainRandom.SetPresentationColor(0xff7d7f00);
  quiet(p.gainRandom);
  p.gainRandom.m_RegistrationNumber = kStampGainRange;
  if (outputChannelAvailable) {
    const int outputs = m_Parent ? m_Parent->m_OutputBusCount : m_OutputBusCount;
    if (outputs >= 2) {
      p.outputChannel.m_Value.m_Maximum = outputs;
      p.outputChannel.SetI(this, "Output channel", IndexedID("OutputChannel", i),
                           "<name>Output channel</name> controls the output channel of the voice. If there are not "
                           "enough output channels available, the highest one is used. For example, if you set this "
                           "to 4 and enable only 2 output channels, channel 2 will be used.",
                           1);
      quiet(p.outputChannel);
    } else {
      outputChannelAvailable = false;
    }
  }
  p.transformation.SetE(this, "Transformation", IndexedID("Transformation", i),
                        "<name>Transformation</name> selects the current transformation applied to the grain. You can "
                        "edit all transformations in the Advanced settings window.",
                        0);
  quiet(p.transformation);

  for (int k = 0; k < kEnvelopeCount; ++k) {
    MParameterExtEnvelope& extension = transformationEnvelopes[i][k];
    extension.m_Version = late ? kStampBandLateGroups : kStampEnvelope;
    extension.m_Publish = MAudioPluginBase::AutomationCompatibilityMode.load(std::memory_order_relaxed) != 0;
    char text[64];
    std::snprintf(text, sizeof text, "Voice %d transformation %d", n, k + 1);
    const MStringT<60> section(text);
    extension.Create(*this, transformations[i].Edit(k), section, 1);
  }
}

// ---- Change notification, store, set-up ----------------------------------------------------

void MSeedcloudPlugin::ApplyGrainSizes(MSeedcloudProcessor& engine) {
  const double fs = m_SampleRate;
  const int g = static_cast<int>(Bounded(grainSize.GetProcessing(), 0.001, 10.0) * fs);
  const int r = static_cast<int>(Bounded(grainSizeRandom.GetProcessing(), 0.0, 10.0) * fs);
  engine.SetGrainSizeLimits(g, r, Bounded(crossFade.GetProcessing(), 0.0, 1.0));
}

void MSeedcloudPlugin::AnyChangeNotify() {
  hostSync.Update();
  ApplyGrainSizes(voice.processor);
}

void MSeedcloudPlugin::Store(MXmlStore& store) {
  MAudioPlugin::Store(store);
  for (int i = 0; i < kGroupCount; ++i) {
    MXmlStore child(store, store.m_Item->GetSubItem(Numbered("VoicePitch", i)));
    pitchSequencers[i].Store(child);
    transformations[i].Store(child);
  }
}

void MSeedcloudPlugin::SetupBasicPlugin() {
  MAudioPlugin::SetupBasicPlugin();
  for (bool& flag : previousFreeze) flag = false;
  voice.Setup(*this);
  voice.Reserve(*this);
  for (auto& set : transformations)
    for (int k = 0; k < kEnvelopeCount; ++k) set.Edit(k).Lock = &GetProcessingLock();
  resetPending = true;
}

void MSeedcloudPlugin::ResetBasicPlugin() {
  MAudioPlugin::ResetBasicPlugin();
  if (!voice.IsReservedFor(*this)) return;
  for (bool& flag : previousFreeze) flag = false;
  voice.Setup(*this, 1);
  resetPending = true;
}

int MSeedcloudPlugin::GetSilenceDetectionSamples() { return static_cast<int>(std::lround(m_SampleRate * 10.0)); }

// ---- Voice ----------------------------------------------------------------------------------

void MSeedcloudPlugin::MCopyLines::Resize(int n) {
  n = std::max(n, 0);
  if (n == m_Count) return;
  m_Lines.reset(n > 0 ? new MEchotrailMod<float>[static_cast<size_t>(n)] : nullptr);
  m_Count = n;
}

MSeedcloudPlugin::MVoice::MVoice() = default;

MSeedcloudPlugin::MVoice::~MVoice() {
  // The lines only borrow their rings from the region: they let go of them unfreed.
  if (copyLineRegion) PlatformReleaseRegion(copyLineRegion, copyLineRegionSize);
}

void MSeedcloudPlugin::MVoice::CarveCopyLines(int longestDelay) {
  const long long ring = MEchotrailMod<float>::RingFor(longestDelay);
  const long long ringBytes = MEchotrailMod<float>::CarvedRingBytes(longestDelay);
  long long lineCount = 0;
  for (auto& group : copyDelays)
    for (auto& lines : group) lineCount += lines.size();
  // Rings of a power-of-two length laid end to end would start the same distance into a
  // cache way: lines written together (every copy writes at the same place of its ring)
  // would then fall into the same sets and evict one another. Each ring starts a few cache
  // lines further on than the one before, so that they spread over the sets.
  const long long stride = ringBytes + kCopyLineStagger;
  const long long page = PlatformPageSize();
  const long long size = (lineCount * stride + page - 1) / page * page;
  auto carvedAt = [&](void* region, long long index) {
    return reinterpret_cast<float*>(static_cast<char*>(region) + index * stride);
  };
  if (copyLineRegion && copyLineRegionSize == size) {
    bool inPlace = true;
    long long index = 0;
    for (auto& group : copyDelays)
      for (auto& lines : group)
        for (int ch = 0; ch < lines.size(); ++ch, ++index)
          inPlace = inPlace && lines[ch].GetData() == carvedAt(copyLineRegion, index) &&
                    lines[ch].GetReservedDelay() + 1 == ring;
    if (inPlace) return;
  }
  void* region = size > 0 ? PlatformReserveRegion(size) : nullptr;
  if (size > 0 && !region) throw MException("", "Out of memory.", 0);
  long long index = 0;
  for (auto& group : copyDelays)
    for (auto& lines : group)
      for (int ch = 0; ch < lines.size(); ++ch, ++index)
        // Switched off by Setup, every line fits (ReserveIn fails only on a running ring
        // longer than the new one): such a line would keep the allocator's, reserved.
        if (!lines[ch].ReserveIn(carvedAt(region, index), longestDelay)) lines[ch].Reserve(longestDelay);
  if (copyLineRegion) PlatformReleaseRegion(copyLineRegion, copyLineRegionSize);
  copyLineRegion = region;
  copyLineRegionSize = size;
}

void MSeedcloudPlugin::MVoice::Setup(MSeedcloudPlugin& module, char reset) {
  const int c = std::max(module.m_MainChannels, 0);
  const char keep = module.randomEveryTime.IsOn() ? 1 : 0;
  for (int i = 0; i < kGroupCount; ++i) {
    for (auto& holder : compiledCurves[i]) holder = nullptr;
    for (int j = 0; j < kCopyCount; ++j) {
      generators[i][j].m_CurveSet = &module.transformations[i];
      generators[i][j].m_Sequencer = &module.pitchSequencers[i];
      generators[i][j].m_CompiledCurves = compiledCurves[i];
      generators[i][j].m_SharedSilentGrain = &silentGrain;
    }
  }
  module.ApplyGrainSizes(processor);
  processor.Initialize(keep);
  processor.InitializePipeline(mainPipeline, c, keep, reset);
  inputHeard = false;
  firstGrainRecorded = false;
  grainsRecorded = false;
  if (module.sideChainAvailable) processor.InitializePipeline(sideChainPipeline, c, keep, reset);
  for (int i = 0; i < kGroupCount; ++i) {
    playerSettingsSet[i] = false;
    module.UpdateGranularVoiceSettings(*this, i);
    // Snapshots are never recorded into: they get no grain of their own.
    processor.InitializeSnapshot(frozenPipelines[i], keep);
    if (module.sideChainAvailable) processor.InitializeSnapshot(frozenPipelines[i + kGroupCount], keep);
    for (int j = 0; j < kCopyCount; ++j) {
      generators[i][j].m_Processor = &processor;
      generators[i][j].Initialize(c);
      // Emptied, keeping any reserved ring (the next length starts a cleared one).
      auto& lines = copyDelays[i][j];
      lines.Resize(c);
      for (int ch = 0; ch < c; ++ch) lines[ch].SetCount(0);
    }
    lastGain[i] = -1;
  }
  // The engine brings the maximum block up to date only after the module's set-up: a
  // set-up that lowers the channel count may raise it, so the larger of the two serves.
  scratchLength =
      std::max({module.m_MaxBlockSize, module.m_PreferredMaxBlockSize, 1}) * std::max(1, module.GetOversamplingFactor());
  scratch.assign(static_cast<size_t>(scratchLength) * static_cast<size_t>(std::max(c, 1)), 0.0f);
  scratchChannels.resize(static_cast<size_t>(std::max(c, 1)));
  for (size_t ch = 0; ch < scratchChannels.size(); ++ch) scratchChannels[ch] = scratch.data() + ch * scratchLength;
  renderChannels.resize(scratchChannels.size());
  delayed.assign(scratch.size(), 0.0f);
  delayedChannels.resize(scratchChannels.size());
  for (size_t ch = 0; ch < delayedChannels.size(); ++ch) delayedChannels[ch] = delayed.data() + ch * scratchLength;
  grainList.Clear(0, 0);
}

bool MSeedcloudPlugin::MVoice::IsReservedFor(const MSeedcloudPlugin& module) const {
  return reservedChannels == std::max(module.m_MainChannels, 0) && reservedRate == module.m_SampleRate &&
         reservedBlock >= scratchLength;
}

void MSeedcloudPlugin::MVoice::Reserve(MSeedcloudPlugin& module) {
  reservedChannels = -1;
  const int c = std::max(module.m_MainChannels, 0);
  const double fs = module.m_SampleRate > 0 ? module.m_SampleRate : 0.0;
  const int block = std::max(scratchLength, 1);
  // Grain lengths as ApplyGrainSizes makes them: the longest from both maxima (the random
  // part at most one draw), the shortest from the smallest "Grain size".
  auto samples = [&](const auto& value, double low, double high) {
    return static_cast<int>(Bounded(static_cast<double>(value), low, high) * fs);
  };
  const int longest = std::max(samples(module.grainSize.m_Value.m_Maximum, 0.001, 10.0), 2) +
                      std::min(samples(module.grainSizeRandom.m_Value.m_Maximum, 0.0, 10.0),
                               MSeedcloudProcessor::kLongestRandomPart);
  const int shortest = std::max(samples(module.grainSize.m_Value.m_Minimum, 0.001, 10.0), 2);
  // Each grain brings at least half its length of new input (the cross-fade is at most
  // half the smallest grain), so a block completes at most this many.
  const int finished = block / std::max(1, shortest / 2) + 2;
  // A grain longer than twice the block completes at most once a block; shorter ones
  // may complete many times a block. Long ones: what every group's players keep ("Grain
  // count" at its maximum; a frozen group keeps its own while the others take new ones),
  // the grain being recorded, the one the last block completed and two that streamed
  // syntheses may still play after they left their players' pools. Short ones: what one
  // group keeps and the grains of two blocks. Players holding more than that (copies or
  // groups gone idle with old grains) get shorter grains, then none new: the pool never
  // grows inside a block.
  const int kept = MSeedcloudProcessor::Generator::kMaxGrainLimit;
  const int shortLength = std::min(longest, 2 * block);
  const int longGrains = kGroupCount * kept + 4;
  const int shortGrains = kept + 2 * finished;
  MSeedcloudProcessor::ReservePipeline(mainPipeline, c, longGrains, longest, shortGrains, shortLength, finished);
  if (module.sideChainAvailable)
    MSeedcloudProcessor::ReservePipeline(sideChainPipeline, c, longGrains, longest, shortGrains, shortLength, finished);
  for (auto& snapshot : frozenPipelines) snapshot.m_Finished.AllocateUp(finished);
  grainList.AllocateUp(finished);
  // A copy's delay reaches "Delay" plus "Max copy delay" less one sample (base plus the
  // spread, which stays below its maximum): a ring of the power of two above that holds it.
  const MVoiceParameters& p = module.voiceParameters[0];
  const int spreadMax = samples(p.copyMaxDelay.m_Value.m_Maximum, 0.0, 1.0);
  const int delayMax = samples(p.delay.m_Value.m_Maximum, 0.0, 1.0) + std::max(spreadMax - 1, 0);
  for (int i = 0; i < kGroupCount; ++i)
    for (int j = 0; j < kCopyCount; ++j) generators[i][j].Reserve(c, block, &readPositions);
  CarveCopyLines(delayMax);
  reservedChannels = c;
  reservedRate = module.m_SampleRate;
  reservedBlock = block;
}

void MSeedcloudPlugin::UpdateGranularVoiceSettings(MVoice& v, int i) {
  MVoiceParameters& p = voiceParameters[i];
  const double pitch = p.pitch.GetProcessing();
  const double pan = p.pan.GetProcessing(), panRandom = p.panRandom.GetProcessing();
  const double gainLow = p.gainCenter.GetProcessing();
  MVoice::PlayerSettings settings;
  settings.pitchLow = pitch;
  settings.pitchHigh = std::min(pitch + p.pitchRandom.GetProcessing(), 24.0);
  settings.panLow = std::max(pan - panRandom, -1.0);
  settings.panHigh = std::min(pan + panRandom, 1.0);
  settings.gainLow = gainLow;
  settings.gainHigh = gainLow + p.gainRandom.GetProcessing();
  settings.grainLimit = std::clamp(p.grainCount.m_Value.m_Storage.GetRaw(), 1, 16);
  settings.transformationMode = std::clamp(p.transformation.m_Value.m_Storage.GetRaw(), 0, 17);
  // Compared as bits: a value that changes only its sign of zero, or a stored value that is
  // not a number, is written again.
  static_assert(sizeof(MVoice::PlayerSettings) == 6 * sizeof(double) + 2 * sizeof(int), "compared as bytes");
  if (!v.playerSettingsSet[i] || std::memcmp(&settings, &v.playerSettings[i], sizeof(settings)) != 0) {
    for (int j = 0; j < kCopyCount; ++j) {
      MSeedcloudProcessor::Generator& g = v.generators[i][j];
      g.m_PitchLow = settings.pitchLow;
      g.m_PitchHigh = settings.pitchHigh;
      g.m_PanLow = settings.panLow;
      g.m_PanHigh = settings.panHigh;
      g.m_GainLow = settings.gainLow;
      g.m_GainHigh = settings.gainHigh;
      g.m_GrainLimit = settings.grainLimit;
      g.m_TransformationMode = settings.transformationMode;
    }
    v.playerSettings[i] = settings;
    v.playerSettingsSet[i] = true;
  }
  MSeedcloudProcessor::GeneratorPitchSequencer& s = pitchSequencers[i];
  s.m_StepCount = std::clamp(p.sequencerCount.m_Value.m_Storage.GetRaw(), 1, 16);
  s.m_GrainsPerStep = std::clamp(p.sequencerGrainsPerItem.m_Value.m_Storage.GetRaw(), 1, 64);
  s.m_RandomMode = std::clamp(p.pitchMode.m_Value.m_Storage.GetRaw(), 0, MSeedcloudProcessor::MPitchRandomMode::Count - 1);
}

void MSeedcloudPlugin::ProcessGranular(MVoice& v, float** input, float** output, int count) {
  const int c = m_MainChannels;
  const double fs = m_SampleRate;
  const bool reset = resetPending;
  resetPending = false;
  if (count <= 0 || c <= 0) return;
  assert(count <= v.scratchLength && static_cast<int>(v.scratchChannels.size()) >= c);
  // A block longer than set-up prepared for is rendered as far as the scratch reaches.
  if (count > v.scratchLength) count = v.scratchLength;

  ApplyGrainSizes(v.processor);
  if (!v.inputHeard) v.inputHeard = CarriesSound(input, c, count);
  v.processor.Process(v.mainPipeline, input, count, c, -1);
  if (v.inputHeard && v.mainPipeline.m_Finished.GetCount() > 0) {
    // The grains of a block after the one that completed the grain under way when the input
    // was first heard: a freeze waiting since the set-up holds these, not that one.
    if (v.firstGrainRecorded) v.grainsRecorded = true;
    v.firstGrainRecorded = true;
  }
  if (sideChainAvailable) {
    float** side = (m_InputBusCount >= 2) ? input + m_ChannelsPerBus : input;
    v.processor.Process(v.sideChainPipeline, side, count, c, -1);
  }
  const int outputBuses = m_OutputBusCount;
  if (outputChannelAvailable)
    for (int b = 0; b < outputBuses; ++b)
      for (int ch = 0; ch < c; ++ch) std::memset(output[b * m_ChannelsPerBus + ch], 0, sizeof(float) * count);

  int rendered = 0;
  for (int i = 0; i < kGroupCount; ++i) {
    MVoiceParameters& p = voiceParameters[i];
    if (!p.enable.IsOn()) continue;
    const double ratio = sideChainAvailable ? p.sideChain.GetProcessing() : 0.0;
    UpdateGranularVoiceSettings(v, i);

    // A stored value outside the range (or not a number) must not reach the arrays.
    const double copies = Bounded(p.copies.GetProcessing(), 0.0, 20.0);
    int n = std::min(static_cast<int>(std::ceil(copies)), kCopyCount);
    double lastWeight;
    if (n >= 2 && copies - (n - 1) <= 1e-5) {
      --n;
      lastWeight = 1.0;
    } else {
      lastWeight = copies - (n - 1);
    }
    const int base = static_cast<int>(Bounded(p.delay.GetProcessing(), 0.0, 1.0) * fs);
    const int spread = static_cast<int>(fs * Bounded(p.copyMaxDelay.GetProcessing(), 0.0, 1.0));
    const double jitter = Bounded(p.copyDelayRand.GetProcessing(), 0.0, 1.0);

    const double g = p.gain.GetProcessing();
    double start, step;
    if (n > 0 && v.lastGain[i] >= 0 && std::fabs(g - v.lastGain[i]) >= 1e-10) {
      start = v.lastGain[i] * v.lastGain[i] / n;
      step = (g * g - v.lastGain[i] * v.lastGain[i]) / n / count;
    } else {
      start = n > 0 ? g * g / n : 0.0;
      step = 0.0;
    }
    const bool ramp = step != 0.0;
    if (n > 0) v.lastGain[i] = g;

    // The freeze history is the module's, shared by all its voices. A freeze holds what the
    // players hold and the grains the recording completes in the block it goes on. After a
    // set-up or a reset emptied both, a freeze that is on waits for the new recording's first
    // grains after the one it began with and holds them from then on, as a freeze switched on
    // then would (holding the emptied recording would be silence for good, and the grain
    // begun at the set-up may hold a fresh chain's quiet start); until then there is nothing
    // to play.
    const bool freeze = p.freeze.IsOn();
    if (freeze && !previousFreeze[i]) {
      if (v.grainsRecorded) {
        v.processor.ClonePipeline(v.frozenPipelines[i], v.mainPipeline);
        if (sideChainAvailable) v.processor.ClonePipeline(v.frozenPipelines[i + kGroupCount], v.sideChainPipeline);
        previousFreeze[i] = true;
      }
    } else if (!freeze && previousFreeze[i]) {
      v.processor.ReleasePipeline(v.frozenPipelines[i]);
      if (sideChainAvailable) v.processor.ReleasePipeline(v.frozenPipelines[i + kGroupCount]);
      previousFreeze[i] = false;
    }
    if (n <= 0) continue;
    const bool held = freeze && previousFreeze[i];
    MSeedcloudProcessor::Pipeline& a = held ? v.frozenPipelines[i] : v.mainPipeline;
    MSeedcloudProcessor::Pipeline& b = held ? v.frozenPipelines[i + kGroupCount] : v.sideChainPipeline;

    int delay = base;
    uint32_t s = 0;
    for (int j = 0; j < n; ++j) {
      MPointerList<MSeedcloudProcessor::Grain>& list = v.grainList;
      list.Clear(0, 0);
      if (sideChainAvailable) {
        v.processor.MergePipelines(a, b, list, ratio);
      } else {
        for (int k = 0; k < a.m_Finished.GetCount(); ++k) list.Add(a.m_Finished[k]);
      }
      MSeedcloudProcessor::Generator& generator = v.generators[i][j];
      if (reset) generator.Initialize(c);
      const double w = (j == n - 1) ? lastWeight : 1.0;
      auto& lines = v.copyDelays[i][j];
      // A ring of the power of two above its delay writes each block on what it read a ring
      // less a delay ago, long gone from the caches; one of the delay and the blocks the host
      // sends writes on what it read a block before (its room stays the power of two's).
      if (delay > 0)
        for (int ch = 0; ch < c && ch < lines.size(); ++ch) {
          lines[ch].FitRingToDelay(count);
          lines[ch].SetCount(delay);
        }

      int bus = 1;
      if (outputChannelAvailable) bus = std::min(std::max(p.outputChannel.m_Value.m_Storage.GetRaw(), 1), outputBuses);
      if (bus >= 1) {
        float** place = output + (bus - 1) * m_ChannelsPerBus;
        const double ws = w * start, wstep = w * step;
        // The first copy renders into its place, the others into the scratch; a running line
        // delays a channel from there into the delay scratch (two block copies, where delaying
        // in place takes a round through a buffer of its own).
        const bool first = rendered == 0;
        float** rendering = first ? place : v.scratchChannels.data();
        // A copy added at a steady gain renders a channel whose line runs plainly into the line's
        // ring itself, where the block lies in one stretch apart from the delayed one, and adds the
        // delayed block from the ring: the line is gone over once, no block copied in or out.
        const bool plain = !first && !ramp;
        if (plain) {
          for (int ch = 0; ch < c; ++ch) {
            float* into = ch < lines.size() ? lines[ch].WritePlace(count) : nullptr;
            v.renderChannels[ch] = into ? into : v.scratchChannels[ch];
          }
          rendering = v.renderChannels.data();
        }
        generator.Process(list, rendering, count, c);
        if (j + 1 < n) FetchLines(v.copyDelays[i][j + 1], c, count);
        for (int ch = 0; ch < c; ++ch) {
          const float* from = rendering[ch];
          float* to = place[ch];
          const auto addDelayed = [to, ws](const float* delayed, int n, int at) {
            MArray_AddScaledExact_FloatPtr(to + at, delayed, n, static_cast<float>(ws));
          };
          if (plain && from != v.scratchChannels[ch]) {  // rendered into the ring
            lines[ch].TakeWritten(count, addDelayed);
            continue;
          }
          if (plain && ch < lines.size() && lines[ch].ProcessSamplesTaken(from, count, addDelayed)) continue;
          if (ch < lines.size() && (lines[ch].GetDelay() > 0 || lines[ch].GetRemaining() > 0)) {
            lines[ch].ProcessSamples(from, v.delayedChannels[ch], count);
            from = v.delayedChannels[ch];
          }
          if (first) {
            if (ramp && std::fabs(wstep) >= 1e-10) ScaleRamp(from, to, count, ws, wstep);
            else if (std::fabs(ws - 1.0) >= 1e-10) MArray_ScaleExact_FloatPtr(to, from, count, static_cast<float>(ws));
            else if (from != to) std::memcpy(to, from, sizeof(float) * count);
          } else if (ramp) {
            if (std::fabs(wstep) >= 1e-10) AddScaledRamp(from, to, count, ws, wstep);
            else if (std::fabs(ws) >= 1e-10) MArray_AddScaledExact_FloatPtr(to, from, count, static_cast<float>(ws));
          } else {
            MArray_AddScaledExact_FloatPtr(to, from, count, static_cast<float>(ws));
          }
        }
        ++rendered;
      }
      // With no output bus there is nowhere to write: the copy is skipped, its delay still
      // advances as below.
      if (spread > 0) {
        const int rnd = MSeedcloudProcessor::NextRandom(s) % spread;
        delay = base + static_cast<int>((j + 1) * (1.0 - jitter) * spread / n + rnd * jitter);
      }
      list.Clear(0, 0);
    }
  }
  if (rendered == 0 && !outputChannelAvailable)
    for (int ch = 0; ch < c; ++ch) std::memset(output[ch], 0, sizeof(float) * count);
}

void MSeedcloudPlugin::ProcessBasicPlugin(float** input, float** output, int count) {
  ProcessGranular(voice, input, output, count);
  ProcessDryWet(dryWet, input, output, count, 0);
}

int MSeedcloudPlugin::AllocateVoice(MVoiceData* data) {
  if (!data) return static_cast<int>(sizeof(MVoice));
  MVoice* voice = new (data) MVoice();
  // Building the record is the voice's set-up: its pools and lines get their room here, so
  // that its notes (CreateVoice) and blocks never allocate. Before the module's first
  // set-up there is no rate to size them by; CreateVoice reserves then.
  if (m_SampleRate > 0) {
    try {
      voice->Setup(*this);
      voice->Reserve(*this);
    } catch (const MException&) {
      // Out of memory: the voice stays unreserved and CreateVoice tries again.
    }
  }
  return static_cast<int>(sizeof(MVoice));
}

bool MSeedcloudPlugin::CreateVoice(const MVoiceInfo&, MVoiceData* data) {
  MVoice& voice = *static_cast<MVoice*>(data);
  voice.Setup(*this);
  if (voice.IsReservedFor(*this)) return true;
  // Built before a set-up that changed the rate, the channels or the block: the only case
  // in which a note allocates. A voice that cannot have its room is not accepted.
  try {
    voice.Reserve(*this);
  } catch (const MException&) {
    return false;
  }
  return true;
}

void MSeedcloudPlugin::ProcessVoicesBefore(int samples) {
  MAudioPlugin::ProcessVoicesBefore(samples);
  // The per-block voice state ProcessVoiceDryWet reads (nothing without modulation).
  dryWet.PrepareVoicedBlock();
}

int MSeedcloudPlugin::ProcessVoice(const MVoiceInfo& info, MVoiceData* data, float** input, float** output, int count,
                                   char) {
  ProcessGranular(*static_cast<MVoice*>(data), input, output, count);
  ProcessVoiceDryWet(info, dryWet, input, output, count, 0);
  return 0;
}
