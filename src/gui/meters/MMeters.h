#pragma once
// MMeters: the hub of one owner's meters. An owner (a dynamics module, a modulator) embeds
// one object; the owner's views add their value sources, meters and time graphs to it and
// it owns them from then on. It gives them the channel count, the rate and the pixel
// length, decides whether each meter and time graph is visible (and so worth feeding),
// resets them under the owner's lock, stores the meters' settings and configures an
// optional pitch detector.
//
// A GUI is attached by setting m_Attached (and, with it, the display fields). While no GUI
// is attached every meter and time graph counts as invisible, so the audio side feeds
// nothing, Update does nothing and Store keeps the settings item it was given verbatim, so
// a state survives a save and load unchanged.
//
// Value sources are the audio-side half of a meter: the owner hands them blocks, they cut
// the stream into pixels of GetSamplesPerPixel() samples, reduce each pixel to a value per
// channel (peak, gain reduction, or the lowest and highest sample), apply the ballistics (an
// exponential release of 43.4 dB per second and a two-second peak hold) and append one
// value per pixel to a history ring that the time graphs paint.
//
// Here: the object's settings, set-up, visibility, reset, store and refresh, the pitch
// detector's set-up, the value sources and the views the owners declare. The meters and
// time graphs are in gui/meters/MMeterClassic.h and gui/meters/MTimeGraph.h; attaching a GUI (the host
// and colour controls, a graph editor for the time graphs) lies with the owners.
//
// Threads: Initialize, Reset, Store, Update and the Add operations run on the main thread or
// in the owner's set-up; Reset takes the owner's lock. IsMeterVisible, IsTimeGraphVisible and
// the sources' feeding run on the audio thread, lock-free and, once the buffers are sized,
// allocation-free. The GUI reads values (relaxed atomics) without a lock. Rings are guarded
// by the object's ring lock: the audio side only tries it and skips one pixel's ring write
// when it is busy; the main thread waits for it while it resizes, realigns or copies a ring.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/MColor.h"
#include "io/MXmlItem.h"
#include "kernel/MArray.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"

class MAxisRendererLevelGeneralized;
class MControl;
class MLineGraphHorizontal;
class MMenu;
class MPitchDetectorFFT;
class MXmlStore;

class MMeters : public MEventTarget {
 public:
  static constexpr int kMaxChannels = 8;
  // The longest pixel: ten seconds at 192 kHz. A stored seconds-per-pixel beyond it (or a
  // rate that makes one) would overflow the sample count.
  static constexpr int kMaxSamplesPerPixel = 1920000;

  class MChannel;
  class MSource;
  class MSourceSingleValue;
  class MSourceSingleValueMultiChannel;
  class MSourceSingleValueMultiChannelMaximize;
  class MSourceSingleValueMultiChannelMinimize;
  class MSourceGainReduction;
  class MSourceSingleValueInterval;
  class MSourceWaveform;
  class MSourceWaveformAbs;
  template <class T> class MSourceTransformMLog1;
  template <class T> class MSourceTransformMLog3;
  template <class T> class MSourceTransformTLogByMeter;
  template <class T> using MSourceTransformLog1 = MSourceTransformTLogByMeter<MSourceTransformMLog1<T>>;
  template <class T> using MSourceTransformLog3 = MSourceTransformTLogByMeter<MSourceTransformMLog3<T>>;
  // The meter objects (gui/meters/MMeterBase.h, gui/meters/MMeterClassic.h) and the time graphs with the
  // sweep marker (gui/meters/MTimeGraph.h).
  class MMeterBase;
  class MMeter;
  class MMeterClassic;
  class MMeterFromTop;
  class MTimeGraph;
  class MTimeGraphSingle;
  class MTimeGraphInterval;
  class TimeGraphPosGraphType;
  // The views, below (their members: gui/meters/MMeterViews.h).
  class MView;
  template <class Source, class Meter, class TimeGraph> class MViewMT;
  template <class Source, class TimeGraph> class MViewT;
  class MViewWaveformAbs;
  class MViewGainReduction;

  // What a GUI builds around the control that takes the meter controls (a panel with a
  // layout of its own, say): AddMeter builds in its control when the object holds one.
  class MHost : public MTaggedObject {
   public:
    // The control that takes the meter controls (borrowed from the GUI's tree); null: none.
    virtual MControl* GetHostControl() = 0;
  };

  MMeters();
  MMeters(const MMeters&) = delete;
  MMeters& operator=(const MMeters&) = delete;
  // Deletes the four guide lines (each leaves the graph editor it was shown in), then the
  // time graphs, the meters, the sources (in that order), the pitch reader, the owned GUI
  // objects (nested host, alternative display, the further object) and the two level-axis
  // renderers; the kept item goes with the object.
  ~MMeters() override;

  // [main-thread] Take ownership. AddSource sets the source's owner (and initialises it
  // when a rate is set); AddMeter also initialises the meter and lets it build its controls
  // in the host control, when there is one; AddTimeGraph sets the graph's owner.
  void AddSource(MSource& source);
  void AddMeter(MMeter& meter);
  void AddTimeGraph(MTimeGraph& graph);

  // Channel count min(channels, maximum), then Initialize(rate).
  void Initialize(int channels, double rate);
  // The rate and the pixel length, max(1, seconds per pixel x rate rounded to even), at
  // most kMaxSamplesPerPixel; with a rate of 1 or more every source, meter and time graph
  // gets the channel count and the rate; then the pitch detector and the refresh targets.
  void Initialize(double rate);
  // With the detect feature on and a pitch reader installed: the detector's settings and an
  // FFT size of the power of two nearest 0.0853 s of samples (the smaller on a tie).
  void InitializePitchDetector();
  // [main-thread] Under the lock (waiting; none when null): every source, then every meter,
  // reset (histories stay). Throws the lock's "Could not acquire lock." when entering fails.
  void Reset();
  // [audio-thread, lock-free] Reset for a processing reset: the lock only tried, a held one
  // (the editor reading the meters) leaves them as they are; the views show the values at
  // their next refresh.
  void ResetFromProcessing();
  // [main-thread] The GUI timer's refresh: with a rate, an attached GUI that shows, the
  // time graphs (no container, or mode not 0) and the meters (no container, or mode 0)
  // update; then the refresh targets are invalidated.
  void Update();
  // Both directions. Attached: the settings keys, then a sub-item per meter ("<name>M") and
  // per time graph ("<name>T"), empty ones deleted. Not attached: loading keeps the store's
  // item (name, attributes, children); saving writes the kept attributes and children into
  // the store's item, which keeps the name its owner gave it. Throws what the XML tree
  // throws (a "Guide<n>" sub-item without "value").
  void Store(MXmlStore& store);

  // [audio-thread, lock-free] Whether a meter or time graph is shown, and so worth feeding.
  bool IsMeterVisible(const MMeterBase& meter) const;
  bool IsTimeGraphVisible(const MTimeGraph& graph) const;

  int GetChannelCount() const { return m_Channels; }
  int GetMaxChannelCount() const { return m_MaxChannels; }
  double GetRate() const { return m_Rate; }
  int GetSamplesPerPixel() const { return m_SamplesPerPixel.load(std::memory_order_relaxed); }
  int GetSourceCount() const { return m_Sources.GetCount(); }
  int GetMeterCount() const { return m_Meters.GetCount(); }
  int GetTimeGraphCount() const { return m_TimeGraphs.GetCount(); }
  MSource* GetSource(int index) const { return m_Sources[index]; }
  MMeter* GetMeter(int index) const { return m_Meters[index]; }
  MTimeGraph* GetTimeGraph(int index) const { return m_TimeGraphs[index]; }
  // The settings item kept while no GUI is attached, and whether one was loaded.
  const MXmlItem& GetKeptItem() const { return m_Kept; }
  bool IsKeptItemPending() const { return m_Pending; }
  // The ring lock the sources of this object share (see the header comment).
  MLock& GetRingLock() { return m_RingLock; }
  // [main-thread] Installs the pitch reader (owned; null removes it) and configures it.
  void SetPitchReader(MPitchDetectorFFT* reader);
  MPitchDetectorFFT* GetPitchReader() const { return m_PitchReader.get(); }
  // The sweep marker of the static time graphs (owned; gui/meters/MTimeGraph.h).
  TimeGraphPosGraphType& GetTimeGraphPosGraph() { return *m_TimeGraphPosGraph; }
  // The time-graph display's guide lines, 0 to 3 (owned): line i shows m_Guides[i], and
  // dragging it writes there. A GUI adds them to the time graphs' editor.
  static constexpr int kGuideLines = 4;
  MLineGraphHorizontal& GetGuideLine(int index);
  // The time-graph display's two level-axis renderers, 0 and 1 (owned).
  MAxisRendererLevelGeneralized& GetLevelAxisRenderer(int index);

  // ---- GUI binding (set by the code that attaches a GUI) -------------------------------
  bool m_Attached = false;
  bool m_Hidden = false;
  bool m_Shown = true;  // recomputed by Update from the container
  // Borrowed: invalidated after Initialize, Reset and Update.
  MControl* m_RefreshTargets[2] = {nullptr, nullptr};
  // Borrowed: meters and time graphs share it and the mode picks which is shown.
  MControl* m_Container = nullptr;
  // Borrowed: its colour number 1 adapts the time-graph colours.
  MControl* m_ColorControl = nullptr;
  // Borrowed: the control in which AddMeter creates the meter controls.
  MControl* m_HostControl = nullptr;
  // Owned: when set, AddMeter creates the meter controls in its control instead.
  std::unique_ptr<MHost> m_NestedHost;
  // Owned: a display of the values elsewhere than in the container; while there is one,
  // meters and graphs count as shown even when the container is not.
  std::unique_ptr<MTaggedObject> m_AlternativeDisplay;
  // Owned: one further object of the GUI that is attached; deleted with the meters.
  std::unique_ptr<MTaggedObject> m_GuiObject;

  // ---- Settings -------------------------------------------------------------------------
  double m_SecondsPerPixel = 0.005;
  bool m_DetectSecondsPerPixel = false;
  int32_t m_TempoSyncValue = 0;
  // With a container: 0 meters, otherwise time graphs. Points at m_OwnMode unless an owner
  // shares its own byte.
  uint8_t m_OwnMode = 0;
  uint8_t* m_Mode = &m_OwnMode;
  bool m_Enabled = true;
  bool m_TimeGraphStatic = true;
  bool m_ProcessHiddenGraphs = false;
  MArray<double, 4> m_Guides{{{1.0, 1.0, 1.0, 1.0}}};
  int32_t m_TimeGraphRange = -40;  // decibels the time graphs span below 0 dB

  // ---- Features and storage flags ---------------------------------------------------------
  bool m_DetectFeature = false;     // "DetectSecondsPerPixel" and the pitch detector
  bool m_TempoSyncFeature = false;  // "TempoSyncValue"
  bool m_StoreTimeGraphStatic = true;
  bool m_StoreMode = true;

  // ---- Display options (read by the classic meter) ---------------------------------------
  enum DisplayFlags : uint8_t {
    kHorizontal = 0x01,
    kShowValueText = 0x02,
    kChannelValueTexts = 0x04,
    kTextsWithUnit = 0x08,
  };
  uint8_t m_DisplayFlags = kShowValueText;
  int32_t m_NameFont = 1;
  int32_t m_ValueFont = 0;
  int32_t m_ValueButtonWidth = 40;
  int32_t m_NameLabelWidth = 80;

  // The write position the sources of a static time graph record (marks the sweep).
  std::atomic<int32_t> m_StaticPosition{0};

  // Borrowed: the owner's lock, taken by Reset; the audio side only try-enters it.
  MSynchronizer* m_Lock = nullptr;
  // How many refreshes reached the displays.
  int64_t m_Updates = 0;

 private:
  void InvalidateRefreshTargets();
  bool IsDisplayed() const;

  double m_Rate = 0;
  int m_Channels = 2;
  std::atomic<int> m_SamplesPerPixel{0};
  int m_MaxChannels = kMaxChannels;
  MList<MSource> m_Sources;
  MList<MMeter> m_Meters;
  MList<MTimeGraph> m_TimeGraphs;
  std::unique_ptr<MPitchDetectorFFT> m_PitchReader;
  std::unique_ptr<TimeGraphPosGraphType> m_TimeGraphPosGraph;
  // The guide lines and the values through which each shows one guide.
  struct GuideLines;
  std::unique_ptr<GuideLines> m_GuideLines;
  std::unique_ptr<MAxisRendererLevelGeneralized> m_LevelAxisRenderers[2];
  MXmlItem m_Kept{MStringT<60>("Meters")};
  bool m_Pending = false;
  MLock m_RingLock;
};

// One metered signal: its value (kept squared), release, held peak, maximum and history.
class MMeters::MChannel {
 public:
  // exp(-10 / 2560): the release of a channel no Initialize reached yet.
  static constexpr double kDefaultRelease = 0.9961013694701175;

  MChannel() = default;
  MChannel(const MChannel&) = delete;
  MChannel& operator=(const MChannel&) = delete;
  ~MChannel() { FreeRing(); }

  // Back to the constructor's values; the ring stays.
  void ResetToConstruction();
  // Values, held peak and hold counter to 0, the maximum to rest.
  void ResetValues(double rest);
  // [main-thread, ring lock held] Sizes the ring to length pixels: static mode keeps the
  // order and pads or cuts the end; scrolling mode keeps the newest values ending at the last
  // element, pads the oldest side with rest and writes next at 0. Length 0 frees it.
  void PrepareBuffers(int length, char staticMode, float restValue);
  // [ring lock held] Left-rotates the ring so that the value about to be overwritten sits at
  // position (a position not below the length discards the ring).
  void SyncRing(int position);
  // [ring lock held] Every element rest, write position 0.
  void FillRing(float rest);
  // [ring lock held] Frees the ring; length and write position 0.
  void FreeRing();
  // [audio-thread, ring lock held] Writes one pixel value and moves on.
  void WriteRing(float value) {
    const int length = m_RingLength.load(std::memory_order_relaxed);
    if (length <= 0) return;
    m_Ring[m_WritePosition] = value;
    m_WritePosition = m_WritePosition + 1 >= length ? 0 : m_WritePosition + 1;
  }

  double GetValue() const;
  double GetSquared() const { return m_Squared.load(std::memory_order_relaxed); }
  void SetSquared(double value) { m_Squared.store(value, std::memory_order_relaxed); }
  double GetPeak() const { return m_Peak.load(std::memory_order_relaxed); }
  void SetPeak(double value) { m_Peak.store(value, std::memory_order_relaxed); }
  double GetMaximum() const { return m_Maximum.load(std::memory_order_relaxed); }
  void SetMaximum(double value) { m_Maximum.store(value, std::memory_order_relaxed); }
  int GetRingLength() const { return m_RingLength.load(std::memory_order_relaxed); }
  int GetWritePosition() const { return m_WritePosition; }
  const float* GetRing() const { return m_Ring; }

  std::atomic<double> m_Squared{0};
  double m_Release = kDefaultRelease;  // the squared value's factor per sample
  std::atomic<double> m_Peak{0};
  int32_t m_HoldCounter = 0;   // samples since the held peak was set
  int32_t m_HoldLength = 256;  // samples the peak is held
  std::atomic<double> m_Maximum{0};

 private:
  float* m_Ring = nullptr;  // owned
  int m_RingCapacity = 0;
  std::atomic<int> m_RingLength{0};
  int m_WritePosition = 0;
};

// The abstract value source. The default readers report no data.
class MMeters::MSource {
 public:
  MSource() = default;
  MSource(const MSource&) = delete;
  MSource& operator=(const MSource&) = delete;
  virtual ~MSource() = default;

  // Sources keep no settings.
  virtual bool NeedsStore() { return false; }
  virtual void Store(MXmlStore&) {}
  // [set-up] The channel count (at most kMaxChannels) and the rate: release exp(-10/rate)
  // and a hold of two seconds; a ring already written to is discarded.
  virtual void Initialize(int channels, double rate) = 0;
  // Values, peaks, hold counters and maxima (not the rings).
  virtual void Reset() = 0;
  // [main-thread] Every ring filled with the rest value, written next at 0.
  virtual void ResetTimeGraph() = 0;
  // [main-thread] Realigns the rings so the next pixel goes to position (negative: only the
  // pixel in progress restarts).
  virtual void SyncTimeGraphCounter(int position) = 0;
  // [audio-thread] One channel of a block, copied; the block is measured when the last
  // channel arrives, with that channel's count. A channel outside the initialised count is
  // ignored; a null pointer is silence (the rest value), and so is a channel that was
  // handed fewer samples than the last one (or none since the last block).
  virtual void ProcessSamples(int channel, float* samples, int count) = 0;
  // [audio-thread] A whole block (channels may be null: rest); a count of 0 or less does
  // nothing; channels beyond the initialised count are ignored.
  virtual void ProcessChannels(float** channels, int count, int channelCount) = 0;
  // The decibel text of a value, with or without the unit.
  virtual MStringT<60> GetString(double value, char withUnit);
  // [main-thread] Sizes the rings to length pixels.
  virtual void PrepareTimeGraphs(int length) = 0;
  virtual double ConvertMeterValue(double x) { return x; }
  virtual double ConvertTimeGraphValue(double x) { return x; }
  // 0 no bar meter, 1 one bar, 2 a bar per channel.
  virtual int GetMeterDisplayMode() const { return 0; }
  // The value of silence (the baseline a time graph fills from).
  virtual float GetRestValue() const { return 0; }

  // [any-thread] Readers.
  virtual double GetValue() = 0;
  virtual double GetTopValue() = 0;
  virtual double GetTextValue() { return GetTopValue(); }
  virtual bool IsMaxValueAvailable() { return true; }
  virtual double GetMaxValue() = 0;
  // [main-thread] A copy of the history and where it is written next (0 for a static time
  // graph, whose position goes to the owner).
  virtual void GetTimeBuffer(MStaticList<float>& out, int& position) = 0;
  virtual double GetChannelValue(int) { return -1.0; }
  virtual double GetChannelTopValue(int) { return -1.0; }
  virtual double GetChannelTextValue(int channel) { return GetChannelTopValue(channel); }
  virtual double GetChannelMaxValue(int) { return -1.0; }
  virtual void GetChannelTimeBuffer(int, MStaticList<float>&, int&) {}

  // [audio-thread] The measurement steps ProcessChannels runs.
  virtual void UpdateValue(double value, int count) = 0;
  virtual void ProcessBlock(float** channels, int count, int channelCount) = 0;
  virtual void UpdateBlock() = 0;

  // Blocks handed to ProcessChannels so far (the owners' tests count what was fed).
  long long GetBlockCount() const { return m_Blocks.load(std::memory_order_relaxed); }

  MMeters* m_Owner = nullptr;  // set by MMeters::AddSource

 protected:
  std::atomic<long long> m_Blocks{0};
};

// The common state: one overall channel and the pixel cutting.
class MMeters::MSourceSingleValue : public MSource {
 public:
  MSourceSingleValue() = default;

  void Initialize(int channels, double rate) override;
  void Reset() override;
  void ResetTimeGraph() override;
  void SyncTimeGraphCounter(int position) override;
  void ProcessSamples(int channel, float* samples, int count) override;
  void ProcessChannels(float** channels, int count, int channelCount) override;
  void PrepareTimeGraphs(int length) override;

  double GetValue() override { return m_Overall.GetValue(); }
  double GetTopValue() override { return m_Overall.GetValue(); }
  double GetMaxValue() override { return m_Overall.GetMaximum(); }
  void GetTimeBuffer(MStaticList<float>& out, int& position) override;

  void UpdateValue(double value, int count) override;
  void ProcessBlock(float** channels, int count, int channelCount) override;
  void UpdateBlock() override;

  int GetChannelCount() const { return m_ChannelCount; }
  double GetRate() const { return m_Rate; }
  // Samples of the pixel in progress.
  int GetPixelPosition() const { return m_PixelPosition.load(std::memory_order_relaxed); }
  const MChannel& GetOverall() const { return m_Overall; }
  int GetMeterDisplayMode() const override { return m_MeterDisplayMode; }
  float GetRestValue() const override { return m_RestValue; }

  int32_t m_MeterDisplayMode = 0;  // 0 no bar meter, 1 one bar, 2 a bar per channel
  float m_RestValue = 0;           // the value of silence

 protected:
  // The samples per pixel of the owner (0.005 s at the rate without one), at least 1.
  int GetSamplesPerPixel() const;
  // Whether the owner's time graph is static (no owner: static).
  bool IsStatic() const;
  // The owner's ring lock; null without an owner.
  MLock* GetRingLock() const;
  // The rings this source keeps (the overall one; interval sources add the top one).
  virtual int GetRingCount() const { return 1; }
  virtual MChannel& GetRingChannel(int) { return m_Overall; }
  // Reads a ring under the ring lock with the static rule of GetTimeBuffer.
  void CopyRing(MChannel& channel, MStaticList<float>& out, int& position);
  void Coefficients(MChannel& channel) const;

  int m_ChannelCount = 0;
  double m_Rate = 0;
  double m_ReleaseCoefficient = MChannel::kDefaultRelease;
  int32_t m_HoldLength = 256;
  MChannel m_Overall;
  float* m_Working[kMaxChannels] = {};
  int m_GatherCounts[kMaxChannels] = {};  // samples handed per channel since the last block
  std::vector<float> m_Gather[kMaxChannels];
  std::vector<float> m_Accumulation[kMaxChannels];
  float* m_AccumulationPointers[kMaxChannels] = {};
  std::atomic<int> m_PixelPosition{0};
};

// A channel list beside the overall channel (only the overall one keeps a history).
class MMeters::MSourceSingleValueMultiChannel : public MSourceSingleValue {
 public:
  void Initialize(int channels, double rate) override;
  void Reset() override;
  void ProcessBlock(float** channels, int count, int channelCount) override;

  double GetChannelValue(int channel) override;
  double GetChannelTopValue(int channel) override;
  double GetChannelMaxValue(int channel) override;
  double GetTopValue() override;

  // [audio-thread] One pixel of one channel to one number (null: the rest value).
  virtual float GetBlockValue(int channel, float* samples, int count) = 0;
  // [audio-thread] The channel's ballistics for a value standing for count samples.
  virtual void UpdateChannelValue(int channel, double value, int count);

  MChannel& GetChannel(int channel) { return m_ChannelList[channel]; }

 protected:
  // The Maximize family meters the largest channel, the Minimize family the smallest.
  virtual bool CombinesByMaximum() const { return true; }
  // Whether channel is one of the initialised ones.
  bool IsChannel(int channel) const { return channel >= 0 && channel < m_ChannelCount; }

  MChannel m_ChannelList[kMaxChannels];
};

// A peak meter per channel with release and hold.
class MMeters::MSourceSingleValueMultiChannelMaximize : public MSourceSingleValueMultiChannel {
 public:
  MSourceSingleValueMultiChannelMaximize() { m_MeterDisplayMode = 2; }
  float GetBlockValue(int channel, float* samples, int count) override;
  void UpdateChannelValue(int channel, double value, int count) override;
};

// Gains kept as their reciprocals, so the maximum and held-peak machinery tracks the deepest
// reduction; every reader turns them back into gains.
class MMeters::MSourceSingleValueMultiChannelMinimize : public MSourceSingleValueMultiChannel {
 public:
  float GetBlockValue(int channel, float* samples, int count) override;
  void UpdateValue(double value, int count) override;

  double GetValue() override;
  double GetTopValue() override;
  double GetMaxValue() override;
  double GetChannelValue(int channel) override;
  double GetChannelTopValue(int channel) override;
  double GetChannelMaxValue(int channel) override;

 protected:
  bool CombinesByMaximum() const override { return false; }
  // 1 / clamp(x, 1, 1e10).
  static double ToGain(double reciprocal);
};

// A gain-reduction meter per channel: gains (1 = none) down to 1e-5, shown down to 0.01.
class MMeters::MSourceGainReduction : public MSourceSingleValueMultiChannelMinimize {
 public:
  MSourceGainReduction() {
    m_MeterDisplayMode = 2;
    m_RestValue = 1.0f;
  }
  void UpdateChannelValue(int channel, double value, int count) override;
};

// A low and a high value per pixel: the overall channel holds the low one, the top channel
// the high one, each with its ring.
class MMeters::MSourceSingleValueInterval : public MSourceSingleValue {
 public:
  void Initialize(int channels, double rate) override;
  void Reset() override;
  void UpdateValue(double value, int count) override;
  double GetTopValue() override { return m_Top.GetValue(); }
  // Channel 0 the low ring, any other the high ring.
  void GetChannelTimeBuffer(int channel, MStaticList<float>& out, int& position) override;

  virtual void UpdateTopValue(double value, int count);
  virtual void UpdateMaxValue(double value, int count);

  const MChannel& GetTop() const { return m_Top; }

 protected:
  int GetRingCount() const override { return 2; }
  MChannel& GetRingChannel(int index) override { return index == 0 ? m_Overall : m_Top; }

  MChannel m_Top;
};

// Each pixel's lowest and highest sample over all channels.
class MMeters::MSourceWaveform : public MSourceSingleValueInterval {
 public:
  void ProcessBlock(float** channels, int count, int channelCount) override;
  virtual void ProcessWaveformLimits(float lowest, float highest, int count);
};

// The limits as an interval of absolute values.
class MMeters::MSourceWaveformAbs : public MSourceWaveform {
 public:
  void ProcessWaveformLimits(float lowest, float highest, int count) override;
};

namespace MMetersTransforms {
// 1 + log10(x) / 4: -80 dB .. 0 dB onto 0 .. 1 (x limited below by 1e-20).
double MLog1(double x);
// 1 + log10(x): -20 dB .. 0 dB onto 0 .. 1.
double MLog3(double x);
// (range - 20 log10(x)) / range with range in (negative) decibels: 1 + dB / 40 for -40.
double TLog(double x, int range);
}  // namespace MMetersTransforms

template <class T>
class MMeters::MSourceTransformMLog1 : public T {
 public:
  double ConvertMeterValue(double x) override { return MMetersTransforms::MLog1(x); }
};

template <class T>
class MMeters::MSourceTransformMLog3 : public T {
 public:
  double ConvertMeterValue(double x) override { return MMetersTransforms::MLog3(x); }
};

template <class T>
class MMeters::MSourceTransformTLogByMeter : public T {
 public:
  double ConvertTimeGraphValue(double x) override {
    return MMetersTransforms::TLog(x, this->m_Owner ? this->m_Owner->m_TimeGraphRange : -40);
  }
};

// ---- Views ----------------------------------------------------------------------------------
// What an owner (a module, a modulator's settings) declares when it wants a meter: one object
// that creates a matched value source, meter and time graph (CreateObjects), hands them to
// the owner's MMeters (AddObjects, once the meters GUI exists; from then on the MMeters owns
// them), passes appearance settings on, feeds the source only while something of it shows,
// and offers the meter's context menu. Every setter and feeder does nothing until the
// objects were added.
//
// Threads: the feeders are [audio-thread, lock-free] and allocate nothing (a constant is
// fed through a 64-sample buffer on the stack); they read the visibility flags the GUI
// thread writes without a lock, so a block fed or skipped around a change only affects the
// display. Everything else is [main-thread].
class MMeters::MView : public MEventTarget {
 public:
  MView() = default;
  MView(const MView&) = delete;
  MView& operator=(const MView&) = delete;
  // Deletes the popup menu (the templates delete the objects made but never handed to an
  // MMeters).
  ~MView() override;

  // [main-thread] Makes the source, meter and time graph (once; a second call does nothing).
  virtual void CreateObjects(const MStringT<60>& meterName, const MStringT<60>& timeGraphName) = 0;
  // [main-thread] Hands the objects to meters: source, meter (which builds its controls in
  // the meters' host control, when there is one), time graph.
  virtual void AddObjects(MMeters& meters) = 0;
  // Forgets the objects without deleting them (the MMeters still owns them).
  virtual void Clear() = 0;
  // The visible flag and its default of the meter and the time graph.
  virtual void SetVisible(char visible) = 0;
  // The time graph's colour and default colour; whether its colour is stored.
  virtual void SetColor(MColor) {}
  virtual void SetColorAdjustable(char) {}
  virtual void SetGroups(const MStringT<60>& groups) = 0;
  virtual void SetGroupName(const MStringT<60>& name) = 0;
  // [audio-thread, lock-free] The source's feeders, while the view shows. A block of
  // channels is limited to the meters' maximum channel count; a constant is fed as count
  // samples of value in runs of at most 64.
  virtual void ProcessSamples(int channel, float* samples, int count) = 0;
  virtual void ProcessSamplesConst(int channel, float value, int count) = 0;
  virtual void ProcessChannels(float** channels, int count, int channelCount) = 0;
  // [main-thread] The meter's menu entries and their handling (none here).
  virtual void AddMenuItems(MMenu&) {}
  virtual bool ProcessMenu(MMenu&, int, MControl&) { return false; }
  // Whether the meter and the time graph are offered at all.
  virtual void SetAvailable(char available) = 0;

  // [main-thread] Opens the meter's menu over control; a menu without entries is not shown
  // (it stays owned until the next one).
  void ShowMenu(MControl& control);
  // The meter's show-menu event: ShowMenu over the control clicked.
  void OnShowMenu(MOnNotifyParams& params);
  // The menu closed: its choice goes to ProcessMenu, then the menu is deleted.
  void OnShowMenuHandler(MOnNotifyParams& params);

  bool IsAdded() const { return m_Added; }
  MMenu* GetPopupMenu() const { return m_PopupMenu; }

 protected:
  MMenu* m_PopupMenu = nullptr;     // owned
  MControl* m_MenuControl = nullptr;  // borrowed: the control the menu was opened over
  bool m_Added = false;
};

// A view with a source, a meter and a time graph. Source is a single-value source, Meter an
// MMeter (the classic meter or the from-top meter), TimeGraph an MTimeGraph. Made for the
// instances the owners declare (gui/meters/MMeterViews.cpp); other instances include
// gui/meters/MMeterViews.h.
template <class Source, class Meter, class TimeGraph>
class MMeters::MViewMT : public MView {
 public:
  MViewMT() = default;
  ~MViewMT() override;

  // The source with meter display mode 2 and its rest value; the meter named meterName on
  // it (its show-menu event opens this view's menu); the time graph named timeGraphName.
  void CreateObjects(const MStringT<60>& meterName, const MStringT<60>& timeGraphName) override;
  void AddObjects(MMeters& meters) override;
  void Clear() override;
  void SetVisible(char visible) override;
  void SetColor(MColor colour) override;
  void SetColorAdjustable(char adjustable) override;
  void SetGroups(const MStringT<60>& groups) override;
  void SetGroupName(const MStringT<60>& name) override;
  void ProcessSamples(int channel, float* samples, int count) override;
  void ProcessSamplesConst(int channel, float value, int count) override;
  void ProcessChannels(float** channels, int count, int channelCount) override;
  // Forwarded to the meter.
  void AddMenuItems(MMenu& menu) override;
  bool ProcessMenu(MMenu& menu, int id, MControl& control) override;
  void SetAvailable(char available) override;

  // [audio-thread, lock-free] Fed while the meter shows or, failing that, the time graph.
  bool IsFeeding() const;

  Source* m_Source = nullptr;        // owned by the MMeters once added
  Meter* m_Meter = nullptr;          // likewise
  TimeGraph* m_TimeGraph = nullptr;  // likewise

 private:
  // The objects CreateObjects made, when they were never added.
  void DeleteUnadded();
};

// A view with a source and a time graph only.
template <class Source, class TimeGraph>
class MMeters::MViewT : public MView {
 public:
  MViewT() = default;
  ~MViewT() override;

  // The source (display mode 0, rest value 0) and the time graph named timeGraphName; the
  // meter name is not used.
  void CreateObjects(const MStringT<60>& meterName, const MStringT<60>& timeGraphName) override;
  void AddObjects(MMeters& meters) override;
  void Clear() override;
  void SetVisible(char visible) override;
  void SetColor(MColor colour) override;
  void SetColorAdjustable(char adjustable) override;
  void SetGroups(const MStringT<60>& groups) override;
  void SetGroupName(const MStringT<60>& name) override;
  void ProcessSamples(int channel, float* samples, int count) override;
  void ProcessSamplesConst(int channel, float value, int count) override;
  void ProcessChannels(float** channels, int count, int channelCount) override;
  void SetAvailable(char available) override;

  // [audio-thread, lock-free] Fed while the time graph shows.
  bool IsFeeding() const;

  Source* m_Source = nullptr;
  TimeGraph* m_TimeGraph = nullptr;

 private:
  // The objects CreateObjects made, when they were never added.
  void DeleteUnadded();
};

// The dynamics module's gain reduction: meter scale -20 .. 0 dB with bars growing down from
// the top (split at 0.25 and 0.5), time graph scaled by the meters' decibel range, filled
// at half opacity.
class MMeters::MViewGainReduction
    : public MViewMT<MSourceTransformLog3<MSourceGainReduction>, MMeterFromTop, MTimeGraphSingle> {
 public:
  void CreateObjects(const MStringT<60>& meterName, const MStringT<60>& timeGraphName) override;
};

// A signal's magnitude over time: the absolute waveform interval as a band, filled at 0.8.
class MMeters::MViewWaveformAbs : public MViewT<MSourceWaveformAbs, MTimeGraphInterval> {
 public:
  void CreateObjects(const MStringT<60>& meterName, const MStringT<60>& timeGraphName) override;
};

// The peak views of the modulators' follower and envelope settings: linear, and on the
// -80 .. 0 dB meter scale.
using MMetersPeakView = MMeters::MViewMT<MMeters::MSourceSingleValueMultiChannelMaximize, MMeters::MMeterClassic,
                                         MMeters::MTimeGraphSingle>;
using MMetersPeakViewLog = MMeters::MViewMT<MMeters::MSourceTransformLog1<MMeters::MSourceSingleValueMultiChannelMaximize>,
                                            MMeters::MMeterClassic, MMeters::MTimeGraphSingle>;

extern template class MMeters::MViewMT<MMeters::MSourceSingleValueMultiChannelMaximize, MMeters::MMeterClassic,
                                       MMeters::MTimeGraphSingle>;
extern template class MMeters::MViewMT<MMeters::MSourceTransformLog1<MMeters::MSourceSingleValueMultiChannelMaximize>,
                                       MMeters::MMeterClassic, MMeters::MTimeGraphSingle>;
extern template class MMeters::MViewMT<MMeters::MSourceTransformLog3<MMeters::MSourceGainReduction>,
                                       MMeters::MMeterFromTop, MMeters::MTimeGraphSingle>;
extern template class MMeters::MViewT<MMeters::MSourceWaveformAbs, MMeters::MTimeGraphInterval>;
