// The meters hub and its value sources: channel and pixel set-up, what counts as visible
// (nothing until a GUI is attached), reset under the owner's lock, the store in both states,
// the pitch detector's frame size, the sources' ballistics, pixel cutting and history rings,
// and the ring lock between the audio side and the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/CountingAllocator.h"
#include "dsp/MPitchDetector.h"
#include "editors/MGraphEditor.h"
#include "graphics/MDrawer.h"
#include "gui/core/MControl.h"
#include "gui/meters/MMeterClassic.h"
#include "gui/meters/MMeters.h"
#include "gui/meters/MTimeGraph.h"
#include "io/MVariant.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"

namespace {

using Maximize = MMeters::MSourceSingleValueMultiChannelMaximize;
using GainReduction = MMeters::MSourceGainReduction;
using WaveformAbs = MMeters::MSourceWaveformAbs;

// A source owned by a meters object at 48 kHz (240 samples per pixel).
template <class Source>
Source& Add(MMeters& meters, int channels = 2, double rate = 48000) {
  Source* source = new Source();
  meters.AddSource(*source);
  meters.Initialize(channels, rate);
  return *source;
}

// One block of n samples of value v on every channel.
struct Block {
  Block(int n, float v, int channels = 2) : data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(n), v)) {
    for (auto& d : data) pointers.push_back(d.data());
  }
  float** Channels() { return pointers.data(); }
  std::vector<std::vector<float>> data;
  std::vector<float*> pointers;
};

std::string Text(const MStringT<60>& s) {
  MBuffer b = s.GetUTF8(1);
  return reinterpret_cast<const char*>(b.m_Data);
}

// A view's objects named name, handed to meters.
void Declare(MMeters::MView& view, MMeters& meters, const char* name) {
  view.CreateObjects(MStringT<60>(name), MStringT<60>(name));
  view.AddObjects(meters);
}

std::vector<float> Ring(MMeters::MSource& source, int& position, int channel = -1) {
  MStaticList<float> out;
  if (channel < 0) source.GetTimeBuffer(out, position);
  else source.GetChannelTimeBuffer(channel, out, position);
  return std::vector<float>(out.GetData(), out.GetData() + out.GetCount());
}

}  // namespace

// ---- The hub --------------------------------------------------------------------------------

TEST(Meters, InitializeClampsChannelsAndSizesThePixel) {
  MMeters meters;
  MMeters::MViewGainReduction view;
  Declare(view, meters, "Gain reduction");
  meters.Initialize(12, 48000);
  auto& source = *static_cast<MMeters::MSourceSingleValue*>(view.m_Source);
  EXPECT_EQ(meters.GetChannelCount(), 8);
  EXPECT_EQ(meters.GetSamplesPerPixel(), 240);
  EXPECT_EQ(source.GetChannelCount(), 8);
  EXPECT_EQ(view.m_Meter->m_Channels, 8);
  EXPECT_EQ(view.m_TimeGraph->m_Channels, 8);

  // A rate below 1 is kept but initialises nothing.
  meters.Initialize(2, 0.5);
  EXPECT_EQ(meters.GetRate(), 0.5);
  EXPECT_EQ(source.GetChannelCount(), 8);
  // The shortest pixel is one sample; a huge stored pixel length stays within an int.
  meters.m_SecondsPerPixel = 0.00001;
  meters.Initialize(2, 44100);
  EXPECT_EQ(meters.GetSamplesPerPixel(), 1);
  meters.m_SecondsPerPixel = 1e300;
  meters.Initialize(2, 44100);
  EXPECT_EQ(meters.GetSamplesPerPixel(), MMeters::kMaxSamplesPerPixel);
}

TEST(Meters, VisibleOnlyWithAnAttachedEnabledGui) {
  MMeters meters;
  MMeters::MViewGainReduction view;
  Declare(view, meters, "Gain reduction");
  Declare(view, meters, "Gain reduction");  // once only
  EXPECT_EQ(meters.GetSourceCount(), 1);
  EXPECT_FALSE(view.IsFeeding());
  meters.m_Attached = true;
  EXPECT_TRUE(meters.IsMeterVisible(*view.m_Meter));
  EXPECT_TRUE(meters.IsTimeGraphVisible(*view.m_TimeGraph));
  // With a container the mode picks meters (0) or time graphs.
  MControl container;
  meters.m_Container = &container;
  EXPECT_TRUE(meters.IsMeterVisible(*view.m_Meter));
  EXPECT_FALSE(meters.IsTimeGraphVisible(*view.m_TimeGraph));
  *meters.m_Mode = 1;
  EXPECT_FALSE(meters.IsMeterVisible(*view.m_Meter));
  EXPECT_TRUE(meters.IsTimeGraphVisible(*view.m_TimeGraph));
  view.m_TimeGraph->m_Visible = false;
  EXPECT_FALSE(meters.IsTimeGraphVisible(*view.m_TimeGraph));
  meters.m_ProcessHiddenGraphs = true;
  EXPECT_TRUE(meters.IsTimeGraphVisible(*view.m_TimeGraph));
  meters.m_Enabled = false;
  EXPECT_FALSE(meters.IsTimeGraphVisible(*view.m_TimeGraph));
  EXPECT_FALSE(view.IsFeeding());
}

TEST(Meters, UpdateRefreshesOnlyAnAttachedGuiWithARate) {
  MMeters meters;
  meters.Initialize(2, 0.5);
  meters.m_Attached = true;
  meters.Update();
  EXPECT_EQ(meters.m_Updates, 0) << "no rate";
  meters.Initialize(2, 48000);
  meters.Update();
  EXPECT_EQ(meters.m_Updates, 1);
  // A container without size hides the displays.
  MControl container;
  meters.m_Container = &container;
  meters.Update();
  EXPECT_FALSE(meters.m_Shown);
  EXPECT_EQ(meters.m_Updates, 1);
  meters.m_AlternativeDisplay = std::make_unique<MTaggedObject>();
  meters.Update();
  EXPECT_EQ(meters.m_Updates, 2);
}

TEST(Meters, ResetWaitsForTheOwnersLock) {
  MMeters meters;
  Maximize& source = Add<Maximize>(meters);
  Block loud(240, 0.8f);
  source.ProcessChannels(loud.Channels(), 240, 2);
  EXPECT_FLOAT_EQ(source.GetChannelMaxValue(1), 0.8f);

  MLock lock;
  meters.m_Lock = &lock;
  ASSERT_TRUE(lock.Enter(true, 1, false));
  std::atomic<bool> done{false};
  std::thread resetter([&] {
    meters.Reset();
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done.load());
  lock.Exit(1);
  resetter.join();
  EXPECT_EQ(source.GetChannelMaxValue(1), 0.0);
  EXPECT_EQ(source.GetChannelTopValue(1), 0.0);
}

TEST(Meters, UnattachedStoreKeepsTheStateVerbatim) {
  MMeters meters;
  // Saving before anything was loaded writes an empty item.
  MXmlItem first(MStringT<60>("MDynamicsMeters2"));
  first.SetAttribute(MStringAndHashT<24>("Stale"), MVariant(int32_t(1)));
  MXmlStore save1(MXmlStore::kSave, &first);
  meters.Store(save1);
  EXPECT_EQ(first.GetAttributeCount(), 0);
  EXPECT_EQ(first.GetSubItemCount(), 0);

  MXmlItem loaded(MStringT<60>("MDynamicsMeters2"));
  loaded.SetAttribute(MStringAndHashT<24>("SecondsPerPixel"), MVariant(0.01));
  new MXmlItem(MStringT<60>("GainreductionM"), &loaded);
  MXmlStore load(0, &loaded);
  meters.Store(load);
  EXPECT_EQ(meters.m_SecondsPerPixel, 0.005);  // not applied without a GUI
  EXPECT_TRUE(meters.IsKeptItemPending());

  MXmlItem saved(MStringT<60>("MDynamicsMeters2"));
  MXmlStore save2(MXmlStore::kSave, &saved);
  meters.Store(save2);
  // Name included: the owner finds the item under its own name again.
  EXPECT_EQ(saved.CompareTheEntireXML(loaded), 0);
  MXmlItem renamed(loaded);
  renamed.m_Name = MStringT<60>("Meters");
  EXPECT_NE(saved.CompareTheEntireXML(renamed), 0);
}

// An attached object with a gain-reduction view (meter "GainreductionM", graph
// "GainreductionT") and a waveform view (graph "InputT").
struct AttachedMeters {
  AttachedMeters() {
    meters.m_Attached = true;
    Declare(reduction, meters, "Gain reduction");
    Declare(input, meters, "Input");
  }
  MMeters meters;
  MMeters::MViewGainReduction reduction;
  MMeters::MViewWaveformAbs input;
};

TEST(Meters, AttachedStoreWritesOnlyChangedKeys) {
  AttachedMeters a;
  MXmlItem defaults(MStringT<60>("Meters"));
  MXmlStore save(MXmlStore::kSave, &defaults);
  a.meters.Store(save);
  EXPECT_EQ(defaults.GetAttributeCount(), 0);
  EXPECT_EQ(defaults.GetSubItemCount(), 0) << "empty meter and time-graph items are deleted";

  a.meters.m_Guides[2] = 0.5;
  MXmlItem guide(MStringT<60>("Meters"));
  MXmlStore saveGuide(MXmlStore::kSave, &guide);
  a.meters.Store(saveGuide);
  ASSERT_EQ(guide.GetAttributeCount(), 1);
  EXPECT_EQ(guide.GetAttribute(MStringAndHashT<24>("Guide2"), MStringT<60>()).GetDouble(), 0.5);

  a.meters.m_SecondsPerPixel = 0.01;
  a.meters.m_Enabled = false;
  a.meters.m_DetectFeature = true;
  a.meters.m_DetectSecondsPerPixel = true;
  a.reduction.m_Meter->m_DisplayMaximum = true;
  a.input.m_TimeGraph->m_Alpha = 0.25f;
  a.input.m_TimeGraph->m_Color = MColor(10, 20, 30, 255);
  MXmlItem item(MStringT<60>("Meters"));
  MXmlStore save2(MXmlStore::kSave, &item);
  a.meters.Store(save2);
  EXPECT_EQ(item.GetAttributeCount(), 4);
  ASSERT_NE(item.GetExistingSubItem(MStringT<60>("GainreductionM")), nullptr);
  EXPECT_EQ(item.GetExistingSubItem(MStringT<60>("GainreductionT")), nullptr);
  MXmlItem* inputGraph = item.GetExistingSubItem(MStringT<60>("InputT"));
  ASSERT_NE(inputGraph, nullptr);
  EXPECT_EQ(Text(inputGraph->GetAttribute(MStringAndHashT<24>("Color"), MStringT<60>())), "0A141EFF");

  AttachedMeters b;
  b.meters.m_DetectFeature = true;
  // A guide stored the older way, as a sub-item with a "value".
  MXmlItem* legacy = new MXmlItem(MStringT<60>("Guide1"), &item);
  legacy->SetAttribute(MStringAndHashT<24>("value"), MVariant(0.25));
  b.input.m_TimeGraph->m_Visible = false;
  b.reduction.m_TimeGraph->m_Visible = false;
  b.reduction.m_TimeGraph->m_Alpha = 0.9f;
  MXmlStore load(0, &item);
  b.meters.Store(load);
  EXPECT_EQ(b.meters.m_SecondsPerPixel, 0.01);
  EXPECT_FALSE(b.meters.m_Enabled);
  EXPECT_TRUE(b.meters.m_DetectSecondsPerPixel);
  EXPECT_EQ(b.meters.m_Guides[1], 0.25);
  EXPECT_EQ(b.meters.m_Guides[2], 0.5);
  EXPECT_EQ(b.meters.m_Guides[3], 1.0);
  EXPECT_TRUE(b.reduction.m_Meter->m_DisplayMaximum);
  EXPECT_FLOAT_EQ(b.input.m_TimeGraph->m_Alpha, 0.25f);
  EXPECT_EQ(b.input.m_TimeGraph->m_Color.GetWord(), MColor(10, 20, 30, 255).GetWord());
  EXPECT_TRUE(b.input.m_TimeGraph->m_Visible) << "a present item without Visible reads the default";
  // The gain-reduction graph has no sub-item: visible, alpha and colour go back to defaults.
  EXPECT_TRUE(b.reduction.m_TimeGraph->m_Visible);
  EXPECT_FLOAT_EQ(b.reduction.m_TimeGraph->m_Alpha, 0.5f);
}

TEST(Meters, PitchDetectorFrameIsTheNearestPowerOfTwo) {
  struct Case {
    double rate;
    int size;
  };
  for (Case c : {Case{48000, 4096}, Case{96000, 8192}, Case{32000, 2048}, Case{44100, 4096}, Case{22050, 2048}}) {
    MMeters meters;
    meters.m_DetectFeature = true;
    meters.SetPitchReader(new MPitchDetectorFFT());
    meters.Initialize(1, c.rate);
    MPitchDetectorFFT& reader = *meters.GetPitchReader();
    EXPECT_EQ(reader.MAudioFFTReader::m_FrameSize, c.size) << c.rate;
    EXPECT_DOUBLE_EQ(reader.MAudioFFTReader::m_Overlap, 0.8);
    EXPECT_DOUBLE_EQ(reader.m_Speed, 0.75);
    EXPECT_DOUBLE_EQ(reader.m_LevelThreshold, 0.001);
  }
  // Without the feature the reader is left alone.
  MMeters meters;
  meters.SetPitchReader(new MPitchDetectorFFT());
  meters.Initialize(1, 48000);
  EXPECT_EQ(meters.GetPitchReader()->MAudioFFTReader::m_FrameSize, 0);
}

// ---- Sources ----------------------------------------------------------------------------------

TEST(MeterSources, PeakFallsByTheReleaseAndIsHeldForTwoSeconds) {
  MMeters meters;
  Maximize& source = Add<Maximize>(meters, 1);
  Block full(240, 1.0f, 1), silent(240, 0.0f, 1);
  source.ProcessChannels(full.Channels(), 240, 1);
  for (int i = 0; i < 200; ++i) source.ProcessChannels(silent.Channels(), 240, 1);
  EXPECT_NEAR(source.GetChannelValue(0), std::exp(-5.0), 1e-9);
  EXPECT_NEAR(source.GetChannelValue(0), 0.0067379, 1e-7);
  EXPECT_EQ(source.GetValue(), 0.0) << "the overall value is the last pixel's";
  EXPECT_EQ(source.GetMaxValue(), 1.0);
  for (int i = 200; i < 399; ++i) source.ProcessChannels(silent.Channels(), 240, 1);
  EXPECT_EQ(source.GetChannelTopValue(0), 1.0) << "399 silent blocks";
  EXPECT_EQ(source.GetTopValue(), 1.0);
  source.ProcessChannels(silent.Channels(), 240, 1);
  EXPECT_EQ(source.GetChannelTopValue(0), 0.0) << "the 400th: two seconds at 48 kHz";
  EXPECT_EQ(source.GetChannelMaxValue(0), 1.0);
}

TEST(MeterSources, GainReductionReadsBackAsGains) {
  struct Case {
    float gain;
    double value, peak, maximum;
  };
  for (Case c : {Case{0.999995f, 1.0, 1.0, 1.0}, Case{0.001f, 0.01, 0.001, 0.001}, Case{0.0f, 0.01, 1e-5, 1e-5},
                 Case{-0.5f, 0.01, 1e-5, 1e-5}, Case{0.5f, 0.5, 0.5, 0.5}}) {
    MMeters meters;
    auto& source = Add<MMeters::MSourceTransformLog3<GainReduction>>(meters, 1);
    meters.Reset();
    Block block(240, c.gain, 1);
    source.ProcessChannels(block.Channels(), 240, 1);
    EXPECT_NEAR(source.GetChannelValue(0), c.value, 1e-9) << c.gain;
    EXPECT_NEAR(source.GetChannelTopValue(0), c.peak, c.peak * 1e-6) << c.gain;
    EXPECT_NEAR(source.GetChannelMaxValue(0), c.maximum, c.maximum * 1e-6) << c.gain;
    EXPECT_NEAR(source.GetTopValue(), c.peak, c.peak * 1e-6) << c.gain;
  }
  // Reset leaves no reduction.
  MMeters meters;
  GainReduction& source = Add<GainReduction>(meters, 1);
  meters.Reset();
  EXPECT_EQ(source.GetMaxValue(), 1.0);
  EXPECT_EQ(source.GetChannelMaxValue(0), 1.0);
}

TEST(MeterSources, WaveformPixelsBecomeIntervalsOfMagnitudes) {
  struct Case {
    float lowest, highest, low, high;
  };
  for (Case c : {Case{-0.5f, 0.25f, 0.0f, 0.5f}, Case{-0.5f, -0.25f, 0.25f, 0.5f}, Case{0.1f, 0.3f, 0.1f, 0.3f}}) {
    MMeters meters;
    WaveformAbs& source = Add<WaveformAbs>(meters);
    std::vector<float> left(240, 0.5f * (c.lowest + c.highest)), right(240, c.lowest);
    left[17] = c.highest;
    float* channels[2] = {left.data(), right.data()};
    source.ProcessChannels(channels, 240, 2);
    EXPECT_FLOAT_EQ(source.GetValue(), c.low);
    EXPECT_FLOAT_EQ(source.GetTopValue(), c.high);
    EXPECT_EQ(source.GetChannelValue(0), -1.0) << "no per-channel data";
  }
}

TEST(MeterSources, TransformsMapDecibelsOntoTheDisplay) {
  EXPECT_DOUBLE_EQ(MMetersTransforms::MLog1(0.01), 0.5);
  EXPECT_DOUBLE_EQ(MMetersTransforms::MLog3(0.1), 0.0);
  EXPECT_DOUBLE_EQ(MMetersTransforms::MLog3(1.0), 1.0);
  EXPECT_DOUBLE_EQ(MMetersTransforms::TLog(0.1, -40), 0.5);
  EXPECT_TRUE(std::isfinite(MMetersTransforms::MLog1(0.0)));
  // The transform reaches the history through the owner's range.
  MMeters meters;
  meters.m_TimeGraphRange = -20;
  auto& source = Add<MMeters::MSourceTransformLog1<Maximize>>(meters, 1);
  source.PrepareTimeGraphs(4);
  Block block(240, 0.1f, 1);
  source.ProcessChannels(block.Channels(), 240, 1);
  int position = -1;
  std::vector<float> ring = Ring(source, position);
  EXPECT_NEAR(ring[0], 0.0, 1e-6) << "-20 dB is the bottom of a 20 dB range";
  EXPECT_NEAR(source.ConvertMeterValue(0.1), 0.75, 1e-12);
}

TEST(MeterSources, PixelsDoNotDependOnHowBlocksAreCut) {
  MMeters meters;
  meters.m_TimeGraphStatic = false;
  Maximize& source = Add<Maximize>(meters, 1);
  source.PrepareTimeGraphs(8);
  std::vector<float> ramp(1200);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 1200.0f;
  float* channel = ramp.data();
  source.ProcessChannels(&channel, 1000, 1);
  EXPECT_EQ(source.GetPixelPosition(), 40);
  int position = -1;
  Ring(source, position);
  EXPECT_EQ(position, 4);
  float* rest = ramp.data() + 1000;
  source.ProcessChannels(&rest, 200, 1);
  EXPECT_EQ(source.GetPixelPosition(), 0);
  std::vector<float> ring = Ring(source, position);
  EXPECT_EQ(position, 5);
  for (int p = 0; p < 5; ++p) EXPECT_FLOAT_EQ(ring[static_cast<size_t>(p)], ramp[static_cast<size_t>(240 * p + 239)]);
  EXPECT_EQ(ring[5], 0.0f) << "not written yet";

  // Without a ring a block is one measurement.
  MMeters plain;
  Maximize& whole = Add<Maximize>(plain, 1);
  whole.ProcessChannels(&channel, 1000, 1);
  EXPECT_FLOAT_EQ(whole.GetChannelValue(0), ramp[999]);
}

TEST(MeterSources, ChannelsFedOneAtATimeAreMeasuredTogether) {
  MMeters meters;
  Maximize& source = Add<Maximize>(meters, 2);
  float left[3] = {0.1f, -0.7f, 0.2f};
  source.ProcessSamples(0, nullptr, 3);  // silence
  EXPECT_EQ(source.GetBlockCount(), 0) << "waits for the last channel";
  source.ProcessSamples(1, left, 3);
  EXPECT_EQ(source.GetChannelValue(0), 0.0);
  EXPECT_FLOAT_EQ(source.GetChannelValue(1), 0.7f);
  // A null last channel makes the whole block silent.
  source.ProcessSamples(0, left, 3);
  source.ProcessSamples(1, nullptr, 3);
  EXPECT_EQ(source.GetValue(), 0.0);
  // Channels outside the initialised count are ignored, not written past the lists.
  source.ProcessSamples(2, left, 3);
  source.ProcessSamples(-1, left, 3);
  Block wide(3, 0.9f, 10);
  source.ProcessChannels(wide.Channels(), 3, 10);
  EXPECT_FLOAT_EQ(source.GetChannelValue(1), 0.9f);
  EXPECT_EQ(source.GetChannelValue(2), -1.0);
  // A source fed before any Initialize measures nothing and cuts no empty pixels.
  Maximize lonely;
  lonely.PrepareTimeGraphs(4);
  lonely.ProcessChannels(wide.Channels(), 3, 2);
  lonely.ProcessSamples(0, left, 3);
  EXPECT_EQ(lonely.GetValue(), 0.0);
  // A channel handed a shorter block than the last channel's counts as silence: its copy
  // would be read past its end.
  MMeters other;
  Maximize& uneven = Add<Maximize>(other, 2);
  float loud[3] = {0.9f, 0.9f, 0.9f};
  Block longer(333, 0.1f, 1);
  uneven.ProcessSamples(0, loud, 3);
  uneven.ProcessSamples(1, longer.Channels()[0], 333);
  EXPECT_EQ(uneven.GetChannelValue(0), 0.0);
  EXPECT_FLOAT_EQ(uneven.GetChannelValue(1), 0.1f);
}

TEST(MeterSources, RingsResizeRealignAndDiscard) {
  auto make = [](MMeters& meters, const std::vector<float>& values, int length = 0) -> Maximize& {
    Maximize& source = Add<Maximize>(meters, 1);
    source.PrepareTimeGraphs(length > 0 ? length : static_cast<int>(values.size()));
    for (float v : values) {
      Block b(240, v, 1);
      source.ProcessChannels(b.Channels(), 240, 1);
    }
    return source;
  };
  const float a = 0.1f, b = 0.2f, c = 0.3f, d = 0.4f;
  {
    // Scrolling: a, b, c, d (d newest) grows to rest, rest, a, b, c, d and shrinks to c, d.
    MMeters meters;
    meters.m_TimeGraphStatic = false;
    Maximize& source = make(meters, {a, b, c, d});
    source.PrepareTimeGraphs(6);
    int position = -1;
    EXPECT_EQ(Ring(source, position), (std::vector<float>{0, 0, a, b, c, d}));
    EXPECT_EQ(position, 0);
    source.PrepareTimeGraphs(2);
    EXPECT_EQ(Ring(source, position), (std::vector<float>{c, d}));
  }
  {
    // Static: the order stays and the sweep position goes to the owner.
    MMeters meters;
    Maximize& source = make(meters, {a, b, c});
    source.PrepareTimeGraphs(4);
    Block e(240, 0.5f, 1);
    source.ProcessChannels(e.Channels(), 240, 1);
    int position = -1;
    EXPECT_EQ(Ring(source, position), (std::vector<float>{0.5f, b, c, 0}));
    EXPECT_EQ(position, 0);
    EXPECT_EQ(meters.m_StaticPosition.load(), 1);
  }
  {
    // a, b, c, d written next at 1, synced to 3: c, d, a, b written next at 3.
    MMeters meters;
    meters.m_TimeGraphStatic = false;
    Maximize& source = make(meters, {d, b, c, d, a}, 4);
    int position = -1;
    ASSERT_EQ(Ring(source, position), (std::vector<float>{a, b, c, d}));
    ASSERT_EQ(position, 1);
    source.SyncTimeGraphCounter(3);
    EXPECT_EQ(Ring(source, position), (std::vector<float>{c, d, a, b}));
    EXPECT_EQ(position, 3);
    source.SyncTimeGraphCounter(4);
    EXPECT_TRUE(Ring(source, position).empty()) << "a position past the ring discards it";
  }
  {
    // Initialize discards a ring written to, and keeps one that was not.
    MMeters meters;
    meters.m_TimeGraphStatic = false;
    Maximize& source = make(meters, {a}, 3);
    MMeters::MSourceWaveformAbs& idle = Add<MMeters::MSourceWaveformAbs>(meters, 1);
    idle.PrepareTimeGraphs(3);
    meters.Initialize(1, 44100);
    int position = -1;
    EXPECT_TRUE(Ring(source, position).empty());
    EXPECT_EQ(Ring(idle, position, 1).size(), 3u);
    idle.ResetTimeGraph();
    EXPECT_EQ(Ring(idle, position, 0), (std::vector<float>{0, 0, 0}));
  }
}

TEST(MeterSources, BusyRingLockSkipsOnlyThePixelsHistory) {
  MMeters meters;
  meters.m_TimeGraphStatic = false;
  Maximize& source = Add<Maximize>(meters, 1);
  source.PrepareTimeGraphs(4);
  Block block(240, 0.5f, 1);
  source.ProcessChannels(block.Channels(), 240, 1);
  // The main thread holds the lock (as while it resizes); the feeding thread only tries it.
  std::atomic<bool> fed{false};
  meters.GetRingLock().Enter(true, 1, false);
  std::thread audio([&] {
    source.ProcessChannels(block.Channels(), 240, 1);
    fed = true;
  });
  audio.join();
  meters.GetRingLock().Exit(1);
  EXPECT_TRUE(fed.load()) << "the audio side never waits";
  EXPECT_FLOAT_EQ(source.GetChannelValue(0), 0.5f);
  int position = -1;
  EXPECT_EQ(Ring(source, position), (std::vector<float>{0.5f, 0, 0, 0})) << "the second pixel was skipped";
}

TEST(MeterSources, ResizingWhileTheAudioThreadFeedsIsSafe) {
  MMeters meters;
  meters.m_TimeGraphStatic = false;
  auto& source = Add<MMeters::MSourceWaveformAbs>(meters, 2);
  source.PrepareTimeGraphs(64);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    Block block(100, 0.25f);
    while (!stop.load()) source.ProcessChannels(block.Channels(), 100, 2);
  });
  while (source.GetBlockCount() == 0) std::this_thread::yield();
  MStaticList<float> out;
  int position = 0;
  for (int i = 0; i < 2000; ++i) {
    source.PrepareTimeGraphs(1 + i % 97);
    source.GetChannelTimeBuffer(i % 2, out, position);
    if (i % 50 == 0) source.SyncTimeGraphCounter(i % 7);
    (void)source.GetTopValue();
  }
  const long long fed = source.GetBlockCount();
  while (source.GetBlockCount() < fed + 10) std::this_thread::yield();
  stop = true;
  audio.join();
  EXPECT_FLOAT_EQ(source.GetTopValue(), 0.25f);
}

TEST(MeterSources, SteadyFeedingAllocatesNothing) {
  MMeters meters;
  meters.m_TimeGraphStatic = false;
  auto& peak = Add<MMeters::MSourceTransformLog1<Maximize>>(meters, 2);
  auto& reduction = Add<MMeters::MSourceTransformLog3<GainReduction>>(meters, 2);
  auto& waveform = Add<WaveformAbs>(meters, 2);
  for (MMeters::MSource* s : std::initializer_list<MMeters::MSource*>{&peak, &reduction, &waveform}) s->PrepareTimeGraphs(100);
  Block block(333, 0.5f);
  // The first round sizes the gather buffers.
  for (MMeters::MSource* s : std::initializer_list<MMeters::MSource*>{&peak, &reduction, &waveform}) {
    s->ProcessChannels(block.Channels(), 333, 2);
    s->ProcessSamples(0, block.Channels()[0], 333);
    s->ProcessSamples(1, block.Channels()[1], 333);
  }
  Counting counting;
  for (int round = 0; round < 20; ++round)
    for (MMeters::MSource* s : std::initializer_list<MMeters::MSource*>{&peak, &reduction, &waveform}) {
      s->ProcessChannels(block.Channels(), 333, 2);
      s->ProcessSamples(0, block.Channels()[0], 333);
      s->ProcessSamples(1, nullptr, 333);
    }
  EXPECT_EQ(counting.Stop(), 0);
}

TEST(MeterSources, ViewsFeedWithoutAllocating) {
  // From the first block on: a constant goes through the view's stack buffer and the
  // sources' room for one run; a last channel is measured without a copy.
  for (int channels : {1, 2}) {
    MMeters meters;
    meters.m_Attached = true;
    MMetersPeakViewLog level;
    MMeters::MViewWaveformAbs waveform;
    Declare(level, meters, "Level");
    Declare(waveform, meters, "Input");
    meters.Initialize(channels, 48000);
    level.m_TimeGraph->PreparePainting(100);
    Block block(333, 0.5f, channels);
    Counting counting;
    for (int round = 0; round < 10; ++round) {
      for (int c = 0; c < channels; ++c) level.ProcessSamplesConst(c, 0.25f, 200);
      level.ProcessSamples(channels - 1, block.Channels()[0], 333);
      waveform.ProcessChannels(block.Channels(), 333, channels);
    }
    EXPECT_EQ(counting.Stop(), 0) << channels << " channels";
    EXPECT_GT(level.m_Source->GetBlockCount(), 0);
  }
}


// ---- The time graph's settings and painting -------------------------------------------------

// Each stored key is written only when it differs from its default; reading an item without
// them gives all three defaults back.
TEST(TimeGraphs, StoreWritesOnlyWhatDiffersFromTheDefaults) {
  struct Case {
    const char* name;
    void (*change)(MMeters::MTimeGraph&);
    const char* written;  // the one key written, or null
  };
  const Case cases[] = {
      {"defaults", [](MMeters::MTimeGraph&) {}, nullptr},
      {"hidden", [](MMeters::MTimeGraph& g) { g.m_Visible = false; }, "Visible"},
      {"hidden by default", [](MMeters::MTimeGraph& g) { g.m_Visible = g.m_DefaultVisible = false; }, nullptr},
      {"alpha one step up", [](MMeters::MTimeGraph& g) { g.m_Alpha = std::nextafter(0.5f, 1.0f); }, "Alpha"},
      {"alpha as default", [](MMeters::MTimeGraph& g) { g.m_Alpha = g.m_DefaultAlpha = 0.75f; }, nullptr},
      {"colour", [](MMeters::MTimeGraph& g) { g.m_Color = MColor(1, 2, 3, 4); }, "Color"},
      {"colour as default",
       [](MMeters::MTimeGraph& g) { g.m_Color = g.m_DefaultColor = MColor(1, 2, 3, 4); }, nullptr},
      {"colour not adjustable",
       [](MMeters::MTimeGraph& g) {
         g.m_Color = MColor(1, 2, 3, 4);
         g.m_ColorAdjustable = false;
       },
       nullptr},
  };
  for (const Case& c : cases) {
    MMeters::MTimeGraphSingle graph(MStringT<60>("T"));
    c.change(graph);
    MXmlItem item(MStringT<60>("T"));
    MXmlStore save(MXmlStore::kSave, &item);
    graph.Store(save);
    ASSERT_EQ(item.GetAttributeCount(), c.written ? 1 : 0) << c.name;
    if (c.written) {
      EXPECT_TRUE(item.HasAttribute(MStringT<60>(c.written))) << c.name;
    }
  }

  MMeters::MTimeGraphSingle graph(MStringT<60>("T"));
  graph.m_DefaultColor = MColor(9, 9, 9, 9);
  graph.m_Visible = false;
  graph.m_Alpha = 0.9f;
  graph.m_Color = MColor(1, 2, 3, 4);
  MXmlItem empty(MStringT<60>("T"));
  MXmlStore load(0, &empty);
  graph.Store(load);
  EXPECT_TRUE(graph.m_Visible);
  EXPECT_FLOAT_EQ(graph.m_Alpha, 0.5f);
  EXPECT_EQ(graph.m_Color.GetWord(), MColor(9, 9, 9, 9).GetWord());
}

// Once a level view's graph has painted at a width, preparing and painting again at that
// width allocates nothing: the histories, copies, points and markers keep their storage.
// The drawer is a bare one, so only the graph's own work is counted (a raster back end's
// polygon scratch is the back end's business).
TEST(TimeGraphs, RepaintingAtAnUnchangedWidthAllocatesNothing) {
  struct Drawer : MDrawer {
    Drawer() : MDrawer(nullptr, MVector2DT<int>(0, 0), MVector2DT<int>(100, 50)) {}
    MColor GetColor(MStdColor::Enum) override { return MColor(200, 200, 200, 255); }
    MRectT<int> GetClipRect() const override { return clip; }
    void SetClipRect(const MRectT<int>& rect) override { clip = rect; }
    MRectT<int> clip{0, 0, 99, 49};
  };
  MMeters meters;
  meters.m_Attached = true;
  MMetersPeakViewLog level;
  Declare(level, meters, "Level");
  meters.Initialize(2, 48000);
  MMeters::MTimeGraphSingle& timeGraph = *level.m_TimeGraph;
  timeGraph.m_MarkerSize = 1;
  timeGraph.CreateTimeGraphs(nullptr);
  timeGraph.InitializeGUI();
  MGraphEditor editor;
  editor.m_FieldLeft = 0, editor.m_FieldTop = 0, editor.m_FieldRight = 99, editor.m_FieldBottom = 49;
  timeGraph.m_Graph.Actualise(editor);
  Drawer drawer;
  Block loud(480, 0.5f), quiet(480, 0.01f);
  timeGraph.PreparePainting(100);  // the rings take the width before the history is fed
  for (int round = 0; round < 200; ++round) level.ProcessChannels((round % 3 ? loud : quiet).Channels(), 480, 2);
  timeGraph.PreparePainting(100);
  timeGraph.m_Graph.Paint(editor, drawer);
  ASSERT_EQ(timeGraph.m_Graph.m_Points.GetCount(), 100);
  ASSERT_FALSE(timeGraph.m_Graph.m_MarkerPoints.empty());

  Counting counting;
  for (int round = 0; round < 5; ++round) {
    level.ProcessChannels(loud.Channels(), 480, 2);
    timeGraph.PreparePainting(100);
    timeGraph.m_Graph.Paint(editor, drawer);
  }
  EXPECT_EQ(counting.Stop(), 0);
}
