#pragma once
// MMeters: the hub of one owner's meters. An owner (a dynamics module, a modulator) embeds
// one object; the owner's views add their value sources, meters and time graphs to it and
// it owns them from then on. It gives them the channel count and the rate, decides whether
// each meter and time graph is visible (and so worth feeding), resets them under the
// owner's lock and stores the meters' settings.
//
// A GUI is attached by setting m_Attached (and, with it, the display fields). While no GUI
// is attached every meter and time graph counts as invisible, so the audio side feeds
// nothing, and Store keeps the settings item it was given verbatim, so a state survives a
// save and load unchanged.
//
// What is here so far: the object's settings, visibility, set-up, reset and store, value
// sources that hold per-channel peaks, and the two views the dynamics module uses. Meter
// and time-graph controls, their drawing and the display refresh come with the meters'
// GUI.
//
// Threads: Initialize, Reset, Store and the Add operations run on the main thread or in
// the owner's set-up; Reset takes the owner's lock. IsMeterVisible, IsTimeGraphVisible and
// the sources' ProcessChannels run on the audio thread, lock-free and allocation-free; the
// sources' values are relaxed atomics read by the GUI.
#include <atomic>
#include <cstdint>

#include "io/MXmlItem.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"

class MXmlStore;

class MMeters {
 public:
  static constexpr int kMaxChannels = 8;

  // A value source: the meter data of up to kMaxChannels channels.
  class MSource {
   public:
    virtual ~MSource() = default;
    virtual void Initialize(int channels, double rate) {
      m_Channels = channels;
      m_Rate = rate;
    }
    virtual void Reset() {}

    MMeters* m_Owner = nullptr;
    int m_Channels = 0;
    double m_Rate = 0;
  };

  // One value per channel: the largest magnitude of the last block fed and the largest
  // since the last reset.
  class MSourceSingleValue : public MSource {
   public:
    // [audio-thread, lock-free] Feeds one block of channelCount channels (at most
    // kMaxChannels are kept). Nothing for a count of 0 or less.
    void ProcessChannels(float** channels, int count, int channelCount);
    void Reset() override;
    float GetChannelValue(int channel) const { return m_Value[channel].load(std::memory_order_relaxed); }
    float GetChannelMaxValue(int channel) const { return m_Max[channel].load(std::memory_order_relaxed); }
    long long GetBlockCount() const { return m_Blocks.load(std::memory_order_relaxed); }

   private:
    std::atomic<float> m_Value[kMaxChannels] = {};
    std::atomic<float> m_Max[kMaxChannels] = {};
    std::atomic<long long> m_Blocks{0};
  };

  // A meter: shows a source.
  class MMeter {
   public:
    explicit MMeter(const MStringT<60>& name = MStringT<60>()) : m_Name(name) {}
    virtual ~MMeter() = default;
    virtual void Initialize(int channels, double rate) {
      m_Channels = channels;
      m_Rate = rate;
    }
    virtual void Reset() {
      if (m_Source) m_Source->Reset();
    }

    MMeters* m_Owner = nullptr;
    MSource* m_Source = nullptr;  // borrowed from the same MMeters
    MStringT<60> m_Name;
    int m_Channels = 0;
    double m_Rate = 0;
    bool m_Available = true;
  };

  // A time graph: a source's history over time.
  class MTimeGraph {
   public:
    explicit MTimeGraph(const MStringT<60>& name = MStringT<60>()) : m_Name(name) {}
    virtual ~MTimeGraph() = default;
    virtual void Initialize(int channels, double rate) {
      m_Channels = channels;
      m_Rate = rate;
    }

    MMeters* m_Owner = nullptr;
    MSource* m_Source = nullptr;  // borrowed from the same MMeters
    MStringT<60> m_Name;
    int m_Channels = 0;
    double m_Rate = 0;
    bool m_Visible = true;
    bool m_Available = true;
  };

  // A view of a signal's magnitude over time: a source and its time graph, made by
  // CreateObjects (m_Created then holds).
  class MViewWaveformAbs {
   public:
    explicit MViewWaveformAbs(const MStringT<60>& name = MStringT<60>()) : m_Name(name) {}
    // Once: makes the source and the time graph and hands them to meters.
    virtual void CreateObjects(MMeters& meters);

    bool m_Created = false;
    MStringT<60> m_Name;
    MSourceSingleValue* m_Source = nullptr;  // owned by the MMeters
    MTimeGraph* m_TimeGraph = nullptr;       // owned by the MMeters
  };

  // The gain-reduction view: a waveform view with a meter as well.
  class MViewGainReduction : public MViewWaveformAbs {
   public:
    MViewGainReduction() : MViewWaveformAbs(MStringT<60>("Gain reduction")) {}
    void CreateObjects(MMeters& meters) override;

    MMeter* m_Meter = nullptr;  // owned by the MMeters
  };

  MMeters() = default;
  MMeters(const MMeters&) = delete;
  MMeters& operator=(const MMeters&) = delete;
  ~MMeters() = default;

  void AddSource(MSource& source);
  void AddMeter(MMeter& meter);
  void AddTimeGraph(MTimeGraph& graph);

  // Channel count min(channels, maximum), then Initialize(rate).
  void Initialize(int channels, double rate);
  // The rate and the pixel length; with a rate of 1 or more every source, meter and time
  // graph gets the channel count and the rate.
  void Initialize(double rate);
  // Under the lock (waiting; none when null): every source, then every meter, reset.
  void Reset();
  // [main-thread] The GUI timer's refresh of the views: takes the bound lock (when there is
  // one) and counts the refresh.
  void Update();
  // Both directions. Attached: the settings keys. Not attached: loading keeps the store's
  // item (name, attributes, children); saving writes the kept attributes and children into
  // the store's item, which keeps the name its owner gave it.
  void Store(MXmlStore& store);

  // [audio-thread, lock-free] Whether a meter or time graph is shown, and so worth feeding.
  bool IsMeterVisible(const MMeter& meter) const;
  bool IsTimeGraphVisible(const MTimeGraph& graph) const;

  int GetChannelCount() const { return m_Channels; }
  double GetRate() const { return m_Rate; }
  int GetSamplesPerPixel() const { return m_SamplesPerPixel; }
  int GetSourceCount() const { return m_Sources.GetCount(); }

  // ---- GUI binding ----------------------------------------------------------------------
  bool m_Attached = false;
  bool m_Hidden = false;
  bool m_Shown = true;
  bool m_HasContainer = false;          // meters and time graphs share one place; m_Mode picks
  bool m_HasAlternativeDisplay = false;

  // ---- Settings -------------------------------------------------------------------------
  double m_SecondsPerPixel = 0.005;
  uint8_t m_Mode = 0;  // with a container: 0 meters, otherwise time graphs
  bool m_Enabled = true;
  bool m_TimeGraphStatic = true;
  bool m_ProcessHiddenGraphs = false;
  double m_Guides[4] = {1.0, 1.0, 1.0, 1.0};

  // Borrowed: the owner's lock, taken by Reset; the audio side only try-enters it.
  MSynchronizer* m_Lock = nullptr;
  // How many refreshes ran (for the owner's tests and the views).
  int64_t m_Updates = 0;

 private:
  double m_Rate = 0;
  int m_Channels = 2;
  int m_SamplesPerPixel = 0;
  int m_MaxChannels = kMaxChannels;
  MList<MSource> m_Sources;
  MList<MMeter> m_Meters;
  MList<MTimeGraph> m_TimeGraphs;
  MXmlItem m_Kept{MStringT<60>("Meters")};
  bool m_Pending = false;
};
