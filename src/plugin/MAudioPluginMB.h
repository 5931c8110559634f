#pragma once
// MAudioPluginMB: the multiband host every module's multiband twin derives from. A crossover
// splits the input into up to six bands; each band runs in its own instance of the module's
// basic plug-in class (a band instance), and the host adds per-band gain, panorama, mute and
// bypass, global input, output and temporary gain, the dry/wet mix and the crossover's own
// parameters.
//
// Creation: the twin's constructor calls CreateBandPlugins<Basic>(6, 0) and adds feature
// bits; InitializePluginFeatures makes the parameters, chooses the band count and prepares
// every band instance as a sub-plug-in; AddParameters registers them in a fixed order (the
// host-visible indices depend on it); the band instances' own parameters follow under the
// sections "Band 1" to "Band 6".
//
// Set-up (Setup_Locked, under the processing lock): every band instance takes the host's
// rate, channels and block size; the crossover is configured for the active band count and
// the latency delay lines are sized and the lean path's band buffers made for the longest
// block, so the audio thread finds everything allocated.
//
// Latency: crossover latency plus the band latencies (their maximum, or their sum for the
// "Serial" type). With feature bit 11 the faster bands are delayed to the slowest one and the
// dry signal of each band to its band (the two lists of alignment delays).
//
// Threads: SendAutomation runs on whatever thread changes a parameter; band linking is
// guarded by an atomic so the copies it makes do not propagate again, and the Option key is
// read from the modifier state the editor's event handling keeps (never from the window
// system off the GUI thread).
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/MCrossoverFIRFFT.h"
#include "dsp/MCrossoverGeneralized.h"
#include "dsp/MCrossoverLevel.h"
#include "dsp/MCrossoverSpectral.h"
#include "dsp/MEchotrail.h"
#include "dsp/MSpectralAnalyzerAdvanced.h"
#include "dsp/MTemp.h"
#include "io/MXmlItem.h"
#include "kernel/MHandOffSlot.h"
#include "kernel/MKeywordTables.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterEnum.h"
#include "params/MParameterGain.h"
#include "params/MParameterTextByValue.h"
#include "params/MValueGain.h"
#include "params/MValuePanorama.h"
#include "params/MValueScale.h"
#include "params/MValueTimeMS.h"
#include "plugin/MAudioPlugin.h"

class MAudioPluginMB : public MAudioPlugin {
 public:
  // The crossover kinds; "Reserved 2" to "Reserved 4" are set up as "Serial".
  struct MCrossoverType {
    enum Enum : int32_t {
      kAnalog = 0,
      kAnalogLP,
      kLinearPhase,
      kHybrid,
      kLevel,
      kPanorama,
      kMidSide,
      kParallel,
      kSpectrum,
      kTonalTransient,
      kSerial,
      kReserved2,
      kReserved3,
      kReserved4,
    };
    static constexpr int Count = 14;
    static constexpr const char* const (&Names)[Count] = MKeywords::MAudioPluginMB::MCrossoverType::Names;
    static int ParseString(const MStringT<60>& text) { return MKeywords::MAudioPluginMB::MCrossoverType::ParseString(text); }
  };

  // Feature bits (m_MBFeatures).
  enum MBFeature : uint16_t {
    kFixedBands = 1u << 0,
    kDryWet = 1u << 3,
    kDry = 1u << 4,
    kInputGain = 1u << 5,
    kOutputGain = 1u << 6,
    kTempGain = 1u << 7,
    kMBDryWetAffectsInputGainDefault = 1u << 9,
    kMBDryWetAffectsOutputGainDefault = 1u << 10,
    kLatencyAlignment = 1u << 11,
    kStoreMasterEnabled = 1u << 14,
  };

  // The Option key's bit in the editor's key state (MAudioPluginBase::EditorKeyState).
  static constexpr uint8_t kOptionKey = 0x20;

  explicit MAudioPluginMB(const MPluginCreateParams& params);
  ~MAudioPluginMB() override;

  // Creates count band instances of T with the host's creation parameters, marks them as
  // band instances and sub-plug-ins owned by this host (with flag: they also take their
  // host's shared record) and appends them in band order. A throwing constructor leaves the
  // bands made before in the list.
  template <class T>
  void CreateBandPlugins(int count, char flag) {
    for (int i = 0; i < count; ++i) {
      MPluginCreateParams params = GetCreateParams();
      std::unique_ptr<T> band(new T(params));
      band->m_Features.m_BandInstance = true;
      band->SetPluginFlag(kSubPlugin, true);
      band->m_Parent = this;
      if (flag) band->SetPluginFlag(kMayTakeHostShared, true);
      m_BandPlugins.push_back(std::unique_ptr<MAudioPlugin>(band.release()));
    }
    if (!m_BandPlugins.empty()) m_Features.m_GainReport1 = m_BandPlugins[0]->m_Features.m_GainReport1;
  }

  // ---- Engine overrides --------------------------------------------------------------------
  void InitializePluginFeatures() override;
  void DestroyPlugin() override;
  void AddParameters() override;
  bool IsParameterUsed(int index) override;
  void SendAutomation(int index, double value) override;
  void GetAudioPluginList(MPointerList<MAudioPlugin, 0>& list) override;
  void Setup_Locked() override;
  // [audio-thread] The engine's reset, each band's tree, the bands' and the dry path's
  // delay lines silenced and the crossover's states cleared.
  void ResetProcessing() override;
  void SetupGUI() override;
  int GetLatency() override;
  int GetTailSamples() override;
  int GetSilenceDetectionSamples() override;
  void PerformDetectSleepOnSilenceAvailable() override;
  void UpdateMaxBlockSize() override;
  void PreProcessAudioInitial(int samples) override;
  float GetMeterInputGain() override;
  float GetMeterOutputGain() override;

  // ---- Audio road (MAudioPluginMBProcessing.cpp) -------------------------------------------
  // What one block shares between its bands, built on the stack by ProcessBasicPlugin. Gains
  // are linear; the mix fields are 0 without the Dry/Wet parameter, the dry fields without
  // the separate Dry parameter.
  struct MultiBandProcessingState {
    double m_InputGainStart = 1;
    double m_InputGainEnd = 1;
    // The output side: the meter factor, the output gain and the temporary gain undone.
    double m_OutputGainStart = 1;
    double m_OutputGainEnd = 1;
    float m_MixStart = 0;
    float m_MixStep = 0;
    float m_MixEnd = 0;
    float m_DryStart = 0;
    float m_DryStep = 0;
    bool m_MixChanging = false;
    bool m_DryChanging = false;
    // The block's geometry: input and output buses, channels per bus, the stride of every
    // pointer table the road builds (the band instances' own), the active bands and the
    // crossover type in use.
    int m_InputBuses = 0;
    int m_OutputBuses = 0;
    int m_Channels = 0;
    int m_Stride = 1;
    int m_Bands = 1;
    int m_Type = 0;
  };
  // [audio-thread] One block: the crossover splits the input into the active bands, each
  // band runs its band instance with its gain, pan, mute, bypass and mix, and the bands are
  // summed (chained for "Serial"); then the output gain. A pending crossover change is
  // applied first. Two or more parallel bands of any split but "Level", in the bus layout
  // of the last set-up, within its block size and with no analyser to feed, take the lean
  // path: the band buffers and tables of the set-up, and each band whose mix is steady adds
  // its wet and dry signals to the sum in one pass (the last one writing the outputs). The
  // same bits either way. Allocates nothing (tables on the stack or from the set-up,
  // samples from MTemp); an exception ends the block quietly, the outputs keeping what was
  // written.
  void ProcessBasicPlugin(float** inputs, float** outputs, int samples) override;
  // [audio-thread, lock-free] Band band of source (all input buses) into bandSignal, with the
  // band's input-side gain, alignment delay and pan; levels: the "Level" type's per-sample
  // levels in dB, else null.
  void ProcessMultiBand_Crossover(const MultiBandProcessingState& state, int band, float** source, float** bandSignal,
                                  int samples, float* levels);
  // [audio-thread] Band band's instance from bandSignal into bandOutput, its mix, mute and
  // bypass, and the result added into sum.
  void ProcessMultiBand_Band(const MultiBandProcessingState& state, int band, float** bandSignal, float** bandOutput,
                             float** sum, int samples);
  // [audio-thread, lock-free] A bypassed channel in place: with the "Analog" type and two or
  // more bands it passes the crossover's all-pass cascade (the phase the bands would give),
  // otherwise it stays untouched.
  void ProcessBypassed(float* samples, int count, int channel) override;
  // [main-thread] The engine's update, only while the editor is shown.
  void ProcessUpdate() override;

  // ---- Stored settings and meters (MAudioPluginMBStore.cpp) -----------------------------------
  // Saves or loads the crossover, the mix and gain switches, the band settings and every
  // active band instance's state (child "band" + index), then the engine's keys. Settings of
  // a single-band module (no "band0") load into band instance 0. Only the root of a load
  // empties the load-error report, so a twin inside a grid keeps its host's lines.
  void Store(MXmlStore& store) override;
  // "BandCount", the band limits and each active band's gain, pan, mute and bypass.
  void StoreBandSettings(MXmlStore& store);
  void LoadUpdate() override { MAudioPlugin::LoadUpdate(); }
  void LoadUpdateGUI() override { MAudioPlugin::LoadUpdateGUI(); }
  MStringT<60> GetAdditionalMetersHelpMessage() override { return MStringT<60>(); }
  void CreateAdditionalMeterItems() override {}
  void FinishCreateMeters() override {}
  // [audio-thread, lock-free] A band instance's gain arrays (null array: no report for the
  // channel): band 0 starts the block's meter arrays, later bands lower them; muted and
  // bypassed bands count as no reduction. A reporter outside the active bands, or meter
  // arrays shorter than samples, changes nothing from there on. Not passed upwards here.
  void ProcessGainReport(MAudioPlugin& source, float** gains, int samples, int channels) override;
  // [audio-thread] Level-detector reports of band instances are dropped.
  void ProcessLevelDetectorReport(MAudioPlugin&, float**, int, int) override {}
  // [audio-thread, lock-free] End of a block: the meters shrink with the mix (a mix of m
  // shows g as g m + 1 - m), then go to the owner's ProcessGainReport when there is one.
  void ProcessMeterGainReduction(int channels, int samples) override;

  // ---- Bands --------------------------------------------------------------------------------
  // Active band count := count; default crossover points, band gains, pans, mutes and
  // bypasses; with reset every band instance reloads the default band state.
  void CreateDefaultBands(int count, char reset);
  int GetBandCount() const { return static_cast<int>(m_BandPlugins.size()); }
  MAudioPlugin& GetBand(int band) { return *m_BandPlugins[static_cast<size_t>(band)]; }

  // ---- Crossover set-up ---------------------------------------------------------------------
  // Under the processing lock: InitCrossover with the chosen type ("Reserved" ones as
  // "Serial"). A lock that cannot be entered leaves the crossover as it was.
  void ReInitializeCrossover(char, char reset);
  void InitCrossover(MCrossoverType::Enum type, char reset);
  // The FIR splits' design (c: "Analog LP" with slope e > 1, "Linear-phase" or "Hybrid"):
  // filters and every channel's states for every band the host can run, designed for
  // `bands` bands at `frequencies` (Hz); in place, allocating nothing, after a set-up
  // designed the same kind at the same rate.
  void DesignFIRSplit(int c, int e, int bands, const double* frequencies, int channels, char reset);
  // Sizes and sets the band and dry alignment delays (feature bit 11).
  void InitMultiBandLatencyCompensation();
  // The mask every band instance i carries: the bits from the band count upwards plus bit i.
  uint32_t BandMaskOf(int band) const;

  // Change handlers.
  void OnCrossoverTypeChange(MOnNotifyParams&);
  void OnCrossoverLevelSlopeChange(MOnNotifyParams&);
  void OnCrossoverChange(MOnNotifyParams&) { m_CrossoverChangeRequest = true; }
  void OnCrossoverAccuracyChange(MOnNotifyParams&);

  // Alignment delay lengths of band b's lines (-1: the list is not in use for the band).
  int GetBandAlignmentDelay(int band) const { return DelayOf(m_BandDelays, m_BandDelayBands, band); }
  int GetDryAlignmentDelay(int band) const { return DelayOf(m_DryDelays, m_DryDelayBands, band); }
  // The spectral crossovers' FFT size (0 without a spectral type) and the FIR crossover
  // (null until a linear-phase type was chosen).
  int GetSpectralFFTSize() const { return m_SpectralFFTSize; }
  MCrossoverFIRFFT<float>* GetFIRCrossover() { return m_FIRCrossover.get(); }

  // ---- Fields -------------------------------------------------------------------------------
  int32_t m_DefaultBandCount = 3;
  uint16_t m_MBFeatures = kDryWet | kInputGain | kOutputGain | kStoreMasterEnabled;
  bool m_DryWetAffectsInputGain = true;
  bool m_DryWetAffectsInputPan = true;
  bool m_MBDryWetAffectsInputGain = false;
  bool m_MBDryWetAffectsOutputGain = true;
  float m_OutputMeterFactor = 1.0f;
  int32_t m_Color = 0x808080;
  bool m_FilterSideChain = true;
  bool m_MasterEnabled = true;
  // Editor layout, stored: the band editor and the band meters collapsed.
  bool m_CollapsedBandEditor = false;
  bool m_CollapsedMultiBandMeters = true;
  int32_t m_OutputGainVersion = 0;
  // Set on a twin to keep the band pans right after the band limits (see AddParameters).
  bool m_NewParameterOrder = false;

  std::vector<std::unique_ptr<MParameterTextByValueT<MValueFrequencyLog>>> m_BandLimits;
  MValueVolumeSqr m_LevelDisplay;
  MValuePercents m_PercentDisplay;
  MValuePanorama m_PanoramaDisplay;
  std::vector<std::unique_ptr<MParameterGainT<MValueGainCO>>> m_BandGains;
  std::vector<std::unique_ptr<MParameterDoubleT<MValuePanorama, double>>> m_BandPans;
  std::vector<std::unique_ptr<MParameterBool>> m_BandMutes;
  std::vector<std::unique_ptr<MParameterBool>> m_BandBypasses;
  MParameterDoubleT<MValuePercents, double> m_DryWet;
  MParameterDoubleT<MValuePercents, double> m_Dry;
  bool m_DryWet0 = false;
  bool m_DryWet100 = false;
  bool m_DryWet20 = false;
  bool m_DryWet2100 = false;
  MParameterGainT<MValueGainCO> m_InputGain;
  MParameterGainT<MValueGainCO> m_OutputGain;
  MParameterGainT<MValueGainCO> m_TempGain;
  double m_TempGainReversal = 1.0;
  MParameterDoubleT<MValuePercents, double> m_CrossoverLevelSlope;
  MParameterVolumeSqrT<MValueVolumeSqr> m_CrossoverLevelValue;
  MParameterGainT<MValueGainCO> m_CrossoverTone;
  MParameterDoubleT<MValuePercents, double> m_CrossoverSmoothing;
  MParameterDoubleT<MValuePercents, double> m_CrossoverSpectralResolution;
  MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 2>, double> m_CrossoverTransientResolution;
  MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 4>, double> m_CrossoverTransientRelease;
  MParameterEnumT<MCrossoverType> m_CrossoverType;
  MParameterEnumT<MCrossoverGeneralizedType> m_CrossoverAnalogMode;
  int32_t m_ActiveBandCount = 1;
  int32_t m_CrossoverTypeInUse = 0;
  int32_t m_CrossoverLatency = 0;
  bool m_SideChainInUse = false;
  MParameterBool m_BandLink;
  std::atomic<int32_t> m_LinkGuard{0};
  std::atomic<bool> m_CrossoverChangeRequest{false};

  // The scratch one block of the longest length holds at once, made by Setup_Locked: the
  // band signals, sums and band outputs in one buffer, the "Level" split's levels and the
  // delayed dry signal.
  MTemp::MReservation m_BlockScratch, m_BandScratch;

  // The crossovers (see InitCrossover) and their per-channel states (input bus x stride).
  MCrossoverGeneralized m_IIRCrossover;
  std::vector<std::unique_ptr<MCrossoverGeneralized::StateOptimized<float>>> m_IIRStates;
  std::unique_ptr<MCrossoverFIRFFT<float>> m_FIRCrossover;
  std::vector<std::vector<std::unique_ptr<MFIRFFT<float>::StateFFT>>> m_FIRStates;
  MCrossoverLevel m_LevelCrossover;
  MCrossoverPanorama m_PanoramaCrossover;
  std::vector<std::unique_ptr<MCrossoverSpectral>> m_SpectralCrossovers;
  int m_SpectralFFTSize = 0;
  // The crossover points handed to the crossovers (band count - 1 values).
  double m_Limits[8] = {};

  std::vector<std::unique_ptr<MAudioPlugin>> m_BandPlugins;
  MXmlItem m_DefaultBandState;
  int32_t m_MaxBandCount = 6;
  // The spectrum display of the crossover input.
  MSpectralAnalyzerAdvancedT<float, 1024> m_CrossoverAnalyzer;

  // Alignment delays: per band, input bus count x channel count lines. Lines are made at
  // set-up for every band instance and never given back on the audio thread; the counts
  // say how many bands use them (0: the list is discarded).
  using DelayLines = std::vector<std::vector<std::unique_ptr<MEchotrail<float>>>>;
  DelayLines m_BandDelays;
  DelayLines m_DryDelays;
  int m_BandDelayBands = 0;
  int m_DryDelayBands = 0;
  bool m_Flag1 = false;
  bool m_Flag2 = true;
  // The display the band limits were last pointed at (null: their own frequency text), so
  // the "Level" type's set-up in every block takes no parameter lock.
  MValue* m_LimitDisplay = nullptr;
  bool m_LimitDisplaySet = false;
  // A spectral split of another layout (band count, FFT size, channels) is built on the main
  // thread when a block's rebuild asks for it; the block keeps its split until it takes the
  // new one, and the one it lets go is freed there.
  struct SpectralSplit {
    std::vector<std::unique_ptr<MCrossoverSpectral>> crossovers;
  };
  MHandOffSlot<SpectralSplit> m_SpectralSlot;
  MEvent<MOnNotifyParams> m_OnSpectralWanted;
  // Set while a block rebuilds the crossover: nothing is made or freed then.
  bool m_RebuildingInBlock = false;

 private:
  static int DelayOf(const DelayLines& lines, int used, int band);
  // Makes sure every band instance has lines for the current channel layout.
  void ReserveDelayLines(DelayLines& lines);
  // The split's states silenced; with prepare (the set-up) the linear-phase ones made
  // again for the maximum block, without (a processing reset) on the room they hold.
  void ResetCrossoverStates(bool prepare = true);
  // Exactly `channels` states of the "Analog" split (new ones made, extra ones freed).
  void ResizeIIRStates(int channels);
  // The spectral split's settings for the crossover type, band count, thresholds and knee.
  void SpectralSettings(int type, int bands, const double* thresholds, double knee,
                        MCrossoverSpectral::Settings& settings) const;
  // [main-thread] Builds the spectral split the parameters ask for and offers it to the block.
  void OnSpectralWanted(MOnNotifyParams&);
  // [audio-thread] Asks the main thread for a new spectral split, and the next block to
  // rebuild again: until a split of the layout comes, every block asks (a post already
  // waiting is not queued twice, and one the queue dropped is made good).
  void RequestSpectralSplit();
  // [audio-thread] Takes a split the main thread built, if one waits; true when taken.
  bool TakeSpectralSplit();
  bool IsLinkingActive();

  // ---- Block path (MAudioPluginMBProcessing.cpp) ----------------------------------------------
  // [main-thread] End of the set-up: the lean path's band buffers and tables for the longest
  // block and the current bus layout (none when it cannot be had: every block then takes
  // the general path).
  void PrepareLeanBands();
  // [audio-thread, lock-free] The block's gains and mix into state (the geometry fields are
  // the caller's); the parameters ramped from their last-processed values.
  void BuildBlockState(MultiBandProcessingState& state, int samples);
  // [audio-thread, lock-free] The output side's gain on the result's channels, the share
  // of the mix that it may not touch taken out.
  void ApplyOutputGain(const MultiBandProcessingState& state, float** result, int samples);
  // [audio-thread, lock-free] Whether a block of state's layout can take the lean path;
  // out: the host's tables in the road's stride.
  bool FitsLeanBands(const MultiBandProcessingState& state, float** out, int samples) const;
  // [audio-thread] The parallel bands on the lean path (FitsLeanBands holds); returns the
  // tables holding the block's result (out, or the set-up's sum).
  float** ProcessLeanBands(const MultiBandProcessingState& state, float** in, float** out, int samples);

  // The lean path's samples (per channel of its layout: each input bus's band signal, each
  // output bus's band output and sum, m_LeanFrames each) and its tables, in the road's
  // stride: band signal (input buses), band output and sum (output buses). Made by the
  // set-up only; the audio thread reads them.
  std::vector<float> m_LeanBuffers;
  std::vector<float*> m_LeanTables;
  int m_LeanFrames = 0;
  int m_LeanInputBuses = 0;
  int m_LeanOutputBuses = 0;
  int m_LeanChannels = 0;
  int m_LeanStride = 0;
};
