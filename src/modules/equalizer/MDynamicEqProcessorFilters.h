#pragma once
// The band types of the dynamic equaliser and its band filters. A band's `type` is an index
// into FilterType::Names; FilterType::Filters maps it to the band shape (MFilterBank.h) that
// builds its filters and decides whether its width shows as a Q or a percentage.
//
// A Filter is one sounding copy of a band (the band itself or one of its harmonic copies):
// its filter banks (one for all channels, or one per channel when the channels are not fully
// linked), the filter its level detector hears through, and the values the per-sample
// processing needs to move its gain with the level. MDynamicEqProcessor builds the filters
// from the bands.
//
// Threads: the tables are constant; any thread may read them. A Filter is built and read
// under the equaliser's processing lock; building it reads the band's gain shape only under
// the shape's own lock, which it only tries.
#include <cstdint>
#include <memory>
#include <new>

#include "dsp/MEnvelope.h"
#include "dsp/MEnvelopeComputer.h"
#include "dsp/MFilter.h"
#include "dsp/MTransientDetector.h"
#include "dsp/kernels/MFilterPairKernels.h"
#include "kernel/MArray.h"
#include "kernel/MKeywordTables.h"
#include "kernel/MList.h"
#include "modules/equalizer/MEqualizerBandPointDynamicSettings.h"
#include "modules/equalizer/MFilterBank.h"

namespace MDynamicEqProcessorFilters {

struct FilterType {
  enum Enum : int32_t {
    Peak = 0,
    PeakAnalog = 1,
    BandShelfHO = 2,
    BandShelfOrderHO = 3,
    LowShelfHO = 4,
    HighShelfHO = 5,
    LowShelf = 6,
    HighShelf = 7,
    LowSlope = 8,
    HighSlope = 9,
    BandPass = 10,
    Notch = 11,
    LowPass = 12,
    HighPass = 13,
    AllPass = 14,
  };
  static constexpr int Count = MKeywords::MDynamicEqProcessorFilters::FilterType::KeywordCount;
  // "Peak", "PeakAnalog", ... "AllPass", in type order: the stored texts and the "Type"
  // parameter's list.
  static constexpr const char* const (&Names)[Count] = MKeywords::MDynamicEqProcessorFilters::FilterType::Names;
  // The band shape of every type, in type order.
  static constexpr MFilterBankType::Enum Filters[Count] = {
      MFilterBankType::Peak,      MFilterBankType::PeakAnalog, MFilterBankType::BandShelfHO,
      MFilterBankType::BandShelfOrderHO, MFilterBankType::LowShelfHO, MFilterBankType::HighShelfHO,
      MFilterBankType::LowShelf,  MFilterBankType::HighShelf,  MFilterBankType::LowSlope,
      MFilterBankType::HighSlope, MFilterBankType::BandPass,   MFilterBankType::Notch,
      MFilterBankType::LowPass,   MFilterBankType::HighPass,   MFilterBankType::AllPass,
  };
  // [any-thread] Whether a band of this type shows its width as a percentage (the four
  // higher-order shelves); a type outside the table shows a Q.
  static constexpr bool IsQPercentual(int type) {
    return type >= 0 && type < Count && MFilterBankType::IsWidthPercentual(Filters[type]);
  }
  // [any-thread] Whether a band of this type carries gain (and so can be dynamic); false
  // for the passes, the notch, the all-pass and a type outside the table.
  static constexpr bool HasGain(int type) {
    return type >= 0 && type < Count && MFilterBankType::HasGain(Filters[type]);
  }
  // [any-thread] The low shelves and the low slope (4, 6, 8), whose automatic attack follows
  // half the band frequency.
  static constexpr bool IsLow(int type) { return type == LowShelfHO || type == LowShelf || type == LowSlope; }
};

// A band's compiled gain shape with room for `room` points: the computer's lists, the
// shifted or scaled copy and spare point objects the copy trades with, so that compiling a
// shape of up to room points neither allocates nor frees. One per band, shared by the band's
// filters (its harmonic copies compile the same shape with the same shift and scale). Made
// at set-up, or off the audio thread when a longer shape asks for more (MDynamicEqProcessor
// owns it and lends it to the band's filters).
struct GainShape {
  // [set-up or main-thread] Room for shapes of up to `points` points (never less than
  // before).
  void Reserve(int points);
  MEnvelopeComputer computer;
  MEnvelope shifted;  // the band's shape shifted or scaled
  MList<MEnvelopeItem> spares;  // owned point objects the copy takes and gives back
  const MEnvelope* source = nullptr;  // borrowed: the band shape last compiled (null: none)
  int32_t room = 0;
};

// The two-channel kernel's rows of a filter's detector: those of its first sections (the
// sections beyond run without) and of its high-pass and low-pass, each made again by the
// first pair call after its section's design changed. Some 5.6 KB a filter, which only the
// pair calls of a filter that runs write: they live in room the equaliser lends from fresh
// pages for all of its filter slots (most of which never sound), not in the filter object,
// whose every page its construction writes.
struct PairRows {
  static constexpr int kDetectorRows = 4;
  MFilterPairKeptGroups detector[kDetectorRows];
  MFilterPairKeptGroups highPass, lowPass;
};

// A filter's lent PairRows: a copy holds none (as a copy of kept rows holds no rows).
class LentPairRows {
 public:
  LentPairRows() = default;
  LentPairRows(const LentPairRows&) {}
  LentPairRows& operator=(const LentPairRows&) {
    Lend(nullptr);
    return *this;
  }
  void Lend(void* room) {
    m_Room = room;
    m_Rows = nullptr;
  }
  bool Holds(const void* room) const { return m_Room == room; }
  PairRows* Get() {
    if (!m_Rows && m_Room) m_Rows = new (m_Room) PairRows();
    return m_Rows;
  }

 private:
  void* m_Room = nullptr;      // borrowed: the lent room, or null
  PairRows* m_Rows = nullptr;  // the rows made in it; null before their first use
};

// One sounding copy of a band, owned by the equaliser's filter list.
struct Filter {
  // [set-up, under the processing lock] Prepares a band filter: banks from the band type's
  // shape at `startGain` (channel c of a dynamic filter with separate channels starts at
  // channelGains[c] when a row is given), the detector's difference bank, band-pass and
  // transient detector, the threshold in the scale of the band's shape and the gain shape.
  // gain and dynamicDepth in dB, frequencies in Hz, q the quality, width the width value,
  // order the band's order (used within the filter bank's table). settings.GainShape counts a
  // change when the shape is shifted or scaled. A type outside the table counts as Peak.
  void Initialize(MEqualizerBandPointDynamicSettings& settings, FilterType::Enum type, double gain,
                  double dynamicDepth, double startGain, MStaticList<double, 2>* channelGains, double frequency,
                  int channels, double sampleRate, double q, double width, int order,
                  MArray<char, 2, 0>& switches, double detectorFrequency, double detectorQ, double detectorWidth);
  // [as Initialize] A plain static filter of one bank of the given shape, on both channels,
  // its detector a copy of the bank.
  void InitializeNormal(char sideChainOn, MFilterBankType::Enum type, double gainDb, double frequency,
                        double sampleRate, double q, double width, int order);
  // [as Initialize] The listening filter of a band: one static bank passing what the band adds
  // (a pass band heard through its complementary pass), marked as listening.
  void InitializeAutoListen(MEqualizerBandPointDynamicSettings& settings, FilterType::Enum type, double gainDb,
                            double frequency, double sampleRate, double q, double width, int order);

  // [set-up] Room for a filter of any band on `channels` channels: a bank for every channel
  // and each bank, and the detector, with room for `sections` sections, and the transient
  // detector's windows at their length for sampleRate. A later Initialize within it (with
  // the band's gain shape lent in gainShape) allocates nothing.
  void Reserve(int channels, int sections, double sampleRate);
  // [set-up] Makes the banks of `channels` channels (as Reserve) and runs them and the
  // detector in room an owner lent (borrowed, see MFilterBank::Lend): bank b at b strides of
  // sections and weights, the detector after the last bank, `stride` sections each.
  void LendBanks(int channels, MFilter* sections, MExtendedType<double>* weights, int stride);

  bool separateChannels = false;  // every channel has its own bank
  // One bank for all channels, or one per channel with separateChannels: the first
  // bankCount; the banks after them keep their storage for a later rebuild.
  MListT<MFilterBank, MItemType::kObjects, 0, 2> banks;
  int32_t bankCount = 0;
  MArray<char, 2, 0> channelSwitches = BothOn();  // the band's "L" and "R"
  int32_t mode = MDynamicBandEqMode::FilteredCompensated;
  int32_t shape = MDynamicBandEqShape::Squared;
  MFilterBank detector;  // what the band's detector hears the signal through
  static constexpr int kDetectorRows = PairRows::kDetectorRows;
  // [set-up] Runs the kept rows in room (borrowed, sizeof(PairRows) bytes, alive while lent,
  // reading as zeros or not: nothing is read before the rows are made); null: none, and the
  // detector's pair calls run without kept rows (the same bits). Rows kept before are gone.
  void LendPairRows(void* room) { pairRows.Lend(room); }
  // Whether the kept rows run in room.
  bool HoldsPairRows(const void* room) const { return pairRows.Holds(room); }
  // [audio-thread, lock-free] The kept rows, made in the lent room at the first call after
  // LendPairRows (allocating nothing); null without room.
  PairRows* GetPairRows() { return pairRows.Get(); }
  MPullPoint* bandPoint = nullptr;  // borrowed: the owning band point
  double gain = 0;                  // dB: the band's static gain after depth and curvature
  double dynamicGain = 0;           // dB: the dynamic depth after compensation
  double dynamicGainLimit = 0;      // dB: the same before compensation
  float threshold = 0;              // the band's threshold in the scale of its shape
  float levelGainFactor = 1;
  bool levelGainOn = false;
  // The transient configuration; its own windows stay unsized, as every channel state runs
  // windows of its own at the two lengths below.
  MTransientDetector transientDetector;
  double transientShortWindow = 1;  // samples: the channel states' short transient window
  double transientLongWindow = 1;   // samples: their long one
  bool transientOn = false;
  float transientAmount = 0;
  double linkChannels = 1.0;
  int32_t detectorDelay = 0;  // samples
  MEqualizerLinkGrid linkGrid;
  bool linkGridOn = false;
  bool listen = false;  // a listening filter
  bool inputMeasurement = false;
  bool sideChain = false;
  bool dynamic = false;  // the gain moves with the level
  bool highPassOn = false;
  bool lowPassOn = false;
  MFilter highPass;  // the detector's extra high-pass and low-pass
  MFilter lowPass;
  // A gain shape longer than the room of gainShape keeps the filter on the shape it
  // compiled before from the same band (none from another band) until longer room arrives.
  bool gainShapeOn = false;
  // Borrowed: the gain shape of the band the filter sounds, lent by the equaliser before
  // every Initialize (null: none, and the filter runs without a shape).
  GainShape* gainShape = nullptr;
  // The last Initialize found the band's gain shape locked by an editor changing its points:
  // the filter runs the shape it compiled before (as beyond the room), and its owner should
  // rebuild again soon.
  bool gainShapeBusy = false;

 private:
  LentPairRows pairRows;
  static MArray<char, 2, 0> BothOn() {
    MArray<char, 2, 0> both;
    both[0] = 1;
    both[1] = 1;
    return both;
  }
  // The bank count, keeping the storage of every bank.
  void SetBankCount(int count);
  // The transient windows' lengths for sampleRate (allocates nothing).
  void SizeTransientWindows(double sampleRate);
  // Everything a static filter shares: one bank, no dynamics, both channels.
  void MakeStatic(double gainDb);
  // Compiles the band's gain shape within gainShape's room, only trying the shape's Lock
  // (see gainShapeBusy); answers whether the filter has a shape to run (never without a
  // lent gainShape).
  bool CompileGainShape(MEqualizerBandPointDynamicSettings& settings);
};

}  // namespace MDynamicEqProcessorFilters
