#pragma once
// MParameterExtEQT<Equalizer>: the host parameters of an equaliser's bands, the nested
// MEqualizerBase<...>::MParameterExtEQ. Each band is a record (MBandParameters) of seventeen
// parameters: the first seven (Enable, Frequency, Gain, Q, Type, Harmonics, Harmonics
// semitones) are named, bound and registered in both forms; the other ten (Dynamics, Attack,
// Release, RMS Length, Peak hold, Threshold, Level gain, Link channels, Detector delay,
// Transient) only in the dynamic form, bound to the band's dynamics settings. The static
// form leaves them in their construction state.
//
// The parameters hold no values of their own: UpdateParameterAssociations points every
// parameter's storage at a field of its band point (and the real numbers' processing values
// at the band's processing copies), and the equaliser calls it whenever it rebuilt or
// reloaded its bands. A change through a parameter (MCPTBase) goes straight into the band,
// sets the equaliser's needsInitialize and posts its `changed` event to the global deferred
// queue, so that several changes before the queue drains run its handlers once.
//
// The parameters are set up with the identifier "~": they have no identifier and never store
// themselves; the equaliser's Store keeps the bands. With the construction flags (bit 0 clear)
// they are not published, so a plug-in registers them as automation records outside its
// host parameter count.
//
// Threads: Create, UpdateParameterAssociations and AddParametersToPlugin run on the main
// thread. The MCPTBase overrides run on whichever thread changes a parameter (host automation
// on the audio thread, controls and undo on the main thread); they take no lock, write the
// band's fields as relaxed atomics (the storages do) and set needsInitialize atomically; the
// processor reads the same fields as relaxed atomics.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "kernel/MEventProcessor.h"
#include "kernel/MList.h"
#include "kernel/MString.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterEnum.h"
#include "params/MParameterExt.h"
#include "params/MParameterFrequency.h"
#include "params/MParameterGain.h"
#include "params/MValueFrequency.h"
#include "params/MValueGain.h"
#include "params/MValuePanorama.h"
#include "params/MValueScale.h"
#include "params/MValueTimeMS.h"
#include "plugin/MAudioPluginBase.h"
#include "plugin/MEventGate.h"

template <class Equalizer>
class MParameterExtEQT : public MParameterExt {
 public:
  // A band parameter: the parameter class P that, on every change, also tells the owning
  // equaliser to rebuild (needsInitialize) and posts its `changed` event.
  template <class P>
  class MCPTBase : public P {
   public:
    static constexpr bool kSwitch = std::is_base_of_v<MParameterBool, P>;
    static constexpr bool kList = std::is_base_of_v<MParameterEnumBaseT<MValueStaticStringList>, P>;

    using P::P;

    // Real numbers: processing value := RatioToValue(ratio), through the processing pointer
    // into the band's processing copy. Switch and list: the base notification only.
    bool SetParameterProcessing(double ratio) override {
      const bool result = P::SetParameterProcessing(ratio);
      Notify();
      return result;
    }
    // The edited value (the band's field) from the ratio; true when it changed. A switch is
    // on from 0.5 up (NaN: off); a list takes round(count × ratio - 0.5), ties to even, held to
    // the list. An unchanged value still notifies the equaliser.
    bool SetParameterEdited(double ratio) override {
      const bool changed = P::SetParameterEdited(ratio);
      Notify();
      return changed;
    }
    // A real number first takes its edited value as processing and previous value; then
    // every band of the equaliser, not only this one, takes its processing copies.
    void InitializeByEdited() override {
      if constexpr (!kSwitch && !kList) P::InitializeByEdited();
      if (!m_Equalizer) return;
      auto& bands = m_Equalizer->GetBands();
      for (int i = 0; i < bands.GetCount(); ++i) bands[i]->TakeProcessingCopies();
    }

    Equalizer* m_Equalizer = nullptr;  // borrowed; set by Create

   private:
    void Notify() {
      if (!m_Equalizer) return;
      m_Equalizer->needsInitialize.store(true);
      // Runs on the audio thread under automation: a refused post is left to the rebuild
      // the flag asks for, which posts `changed` again.
      MOnNotifyParams params;
      params.m_Sender = static_cast<MParameter*>(this);
      MEventGate::Post(m_Equalizer->changed, params);
    }
  };

  using TypeTable = typename Equalizer::TypeParameterTable;
  using Q = typename Equalizer::MValueQ;

  // The parameters of one band, in registration order.
  struct MBandParameters {
    MCPTBase<MParameterBool> enable;
    MCPTBase<MParameterFrequency_GetSetLogT<MParameterDoubleT<MValueFrequencyLog, double> > > frequency;
    MCPTBase<MParameterGainT<MValueGainCO> > gain;
    MCPTBase<MParameterDoubleT<Q, double> > q;
    MCPTBase<MParameterEnumT<TypeTable> > type{Equalizer::kTypeParameterCount};
    MCPTBase<MParameterDoubleT<MValuePercentsCO, double> > harmonics;
    MCPTBase<MParameterDoubleT<MValueDouble2, double> > harmonicsSemitones;
    // The dynamic form's dynamics parameters.
    MCPTBase<MParameterGainT<MValueGainCO> > dynamicsGain;
    MCPTBase<MParameterDoubleT<MValueMinAutoT<MValueScalePowerT<MValueTimeMS, 4> >, double> > attack;
    MCPTBase<MParameterDoubleT<MValueMinAutoT<MValueScalePowerT<MValueTimeMS, 4> >, double> > release;
    MCPTBase<MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 4>, double> > rmsLength;
    MCPTBase<MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 4>, double> > peakHold;
    MCPTBase<MParameterVolumeSqrT<MValueVolumeSqr> > threshold;
    MCPTBase<MParameterGainT<MValueGainCO> > levelGain;
    MCPTBase<MParameterDoubleT<MValuePercents, double> > channelLink;
    MCPTBase<MParameterDoubleT<MValueTimeMS, double> > detectorDelay;
    MCPTBase<MParameterDoubleT<MValuePercents, double> > transient;

    // The members that both forms name, bind and register, then the dynamic form's.
    static constexpr int kCommonCount = 7;
    static constexpr int kCount = Equalizer::kDynamic ? 17 : kCommonCount;
    // Member k (0 to 16) in registration order.
    MParameterWithGUI* Member(int k) {
      MParameterWithGUI* members[17] = {&enable,    &frequency, &gain,      &q,         &type,      &harmonics,
                                        &harmonicsSemitones,    &dynamicsGain, &attack, &release,   &rmsLength,
                                        &peakHold,  &threshold, &levelGain, &channelLink, &detectorDelay,
                                        &transient};
      return members[k];
    }
  };

  MParameterExtEQT() = default;
  MParameterExtEQT(const MParameterExtEQT&) = delete;
  MParameterExtEQT& operator=(const MParameterExtEQT&) = delete;
  ~MParameterExtEQT() override = default;

  // [main-thread] Once, from the equaliser's Create after it stored its band count: takes
  // the equaliser and, when name is not empty, the section name, and builds one record per
  // band ("Enable 1" ... "Harmonics semitones 1", then band 2 ...), each parameter with the
  // identifier "~", the extension's version and published bit, its short name and its
  // automation flags: Frequency, Gain and Q smoothed, the others applied at once.
  void Create(Equalizer& equalizer, const MStringT<60>& name) {
    m_Equalizer = &equalizer;
    if (!name.IsEmpty()) m_SectionName = name;
    const int count = std::max(equalizer.bandCount, 0);
    for (int n = 1; n <= count; ++n) {
      MStringT<60> suffix(" ");
      suffix << DecimalText(n);
      auto* record = new MBandParameters();
      m_Bands.Add(record);
      SetUpBand(*record, n, count, suffix);
    }
  }

  // [main-thread] Binds band i's parameters to band point i, for as many bands as both the
  // records and the equaliser's band list have.
  void UpdateParameterAssociations() {
    if (!m_Equalizer) return;
    auto& points = m_Equalizer->GetBands();
    const int count = std::min(m_Bands.GetCount(), points.GetCount());
    for (int i = 0; i < count; ++i) Bind(*m_Bands[i], *points[i]);
  }

  // [main-thread] Registers the parameters of every record (as many as records and band
  // points exist; seven per band, seventeen in the dynamic form) under the section "EQ n",
  // placed behind the section name.
  void AddParametersToPlugin(MAudioPluginBase& plugin) override {
    if (!m_Equalizer) return;
    const int count = std::min(m_Bands.GetCount(), m_Equalizer->GetBands().GetCount());
    for (int i = 0; i < count; ++i) {
      MStringT<60> section("EQ ");
      section << DecimalText(i + 1);
      section = MParameter::AppendSectionName(m_SectionName, section);
      for (int k = 0; k < MBandParameters::kCount; ++k) plugin.AddParameter(*m_Bands[i]->Member(k), section);
    }
  }

  MBandParameters& GetBand(int i) { return *m_Bands[i]; }
  int GetBandCount() const { return m_Bands.GetCount(); }

  int32_t m_Version = 0;  // copied into every band parameter's version
  uint8_t m_Flags = 0;    // bit 0: publish the band parameters to the host
  Equalizer* m_Equalizer = nullptr;  // borrowed; set by Create
  MStringT<60> m_SectionName;        // goes before every band's section "EQ n"
  MList<MBandParameters> m_Bands;    // owned, one per band in band order

 private:
  static MStringT<60> DecimalText(int n) {
    MStringT<60> text;
    text.InitializeInt(n, 10, 0, MChar(' '));
    return text;
  }
  static MStringT<60> Named(const char* word, const MStringT<60>& suffix) {
    MStringT<60> text(word);
    text << suffix;
    return text;
  }

  // The common set-up of a parameter after its set-up call.
  template <class P>
  void Finish(MCPTBase<P>& parameter, const char* shortName, bool smoothed, int32_t version = 0) {
    parameter.m_Equalizer = m_Equalizer;
    parameter.SetAlternativeNameOnly(shortName);
    parameter.m_RegistrationNumber = std::max(m_Version, version);
    parameter.SetFlag(MParameter::kPublic, (m_Flags & 1) != 0);
    parameter.SetFlag(MParameter::kAutomationEvent, smoothed);
    if (!smoothed) parameter.SetFlag(MParameter::kDiscrete, true);
  }

  // Range and default of a real-number value; the default becomes the edited value.
  template <class V>
  static void SetRange(V& value, double minimum, double maximum, double fallback) {
    value.m_Minimum = minimum;
    value.m_Maximum = maximum;
    value.OnRangeChanged();
    value.m_Default = fallback;
    value.m_Storage.Set(fallback);
  }

  void SetUpBand(MBandParameters& b, int n, int count, const MStringT<60>& suffix) {
    const MStringT<4> none("~");
    const MStringT<4> noHelp;
    b.enable.SetB(nullptr, Named("Enable", suffix), none, noHelp, 1, MParameterButtonType::kDefault, 0);
    Finish(b.enable, "Enable", false);

    const double low = std::min(Equalizer::MINEQFREQUENCYLOG, Equalizer::MAXEQFREQUENCYLOG);
    const double high = std::max(Equalizer::MINEQFREQUENCYLOG, Equalizer::MAXEQFREQUENCYLOG);
    SetRange(b.frequency.m_Value, low, high, low + (high - low) * n / (count + 1));
    b.frequency.SetD(nullptr, Named("Frequency", suffix), none, noHelp);
    Finish(b.frequency, "Frequency", true);

    SetRange(b.gain.m_Value, -24, 24, 0);
    b.gain.SetD(nullptr, Named("Gain", suffix), none, noHelp);
    Finish(b.gain, "Gain", true);

    b.q.m_Value.m_Storage.Set(b.q.m_Value.m_Default);
    b.q.SetD(nullptr, Named("Q", suffix), none, noHelp);
    Finish(b.q, "Q", true);

    b.type.SetE(nullptr, Named("Type", suffix), none, noHelp, 0);
    Finish(b.type, "Type", false);

    SetRange(b.harmonics.m_Value, -1, 1, 0);
    b.harmonics.SetD(nullptr, Named("Harmonics", suffix), none, noHelp);
    Finish(b.harmonics, "Harmonics", false);

    SetRange(b.harmonicsSemitones.m_Value, 1, 48, 12);
    b.harmonicsSemitones.SetD(nullptr, Named("Harmonics semitones", suffix), none, noHelp);
    Finish(b.harmonicsSemitones, "Semitones", false);

    if constexpr (Equalizer::kDynamic) {
      // word, range, default, smoothed, least version
      SetUpNumber(b.dynamicsGain, "Dynamics", suffix, -24, 24, 0, true, 0);
      SetUpNumber(b.attack, "Attack", suffix, 0, 1, 0, false, 0);
      SetUpNumber(b.release, "Release", suffix, 0, 10, 0, false, 0);
      SetUpNumber(b.rmsLength, "RMS Length", suffix, 0, 1, 0.002, false, 120000);
      SetUpNumber(b.peakHold, "Peak hold", suffix, 0, 1, 0.002, false, 120000);
      SetUpNumber(b.threshold, "Threshold", suffix, 0, 1, 0, false, 0);
      SetUpNumber(b.levelGain, "Level gain", suffix, -24, 24, 0, false, 120000);
      SetUpNumber(b.channelLink, "Link channels", suffix, 0, 1, 1, false, 120000);
      SetUpNumber(b.detectorDelay, "Detector delay", suffix, 0, 1, 0, false, 120000);
      SetUpNumber(b.transient, "Transient", suffix, 0, 1, 0, false, 150000);
    }
  }

  template <class P>
  void SetUpNumber(MCPTBase<P>& parameter, const char* word, const MStringT<60>& suffix, double minimum,
                   double maximum, double fallback, bool smoothed, int32_t version) {
    SetRange(parameter.m_Value, minimum, maximum, fallback);
    parameter.SetD(nullptr, Named(word, suffix), MStringT<4>("~"), MStringT<4>());
    Finish(parameter, word, smoothed, version);
  }

  // Points a real number's edited value at edited and its processing value at processing;
  // the edited value is marked changed every time.
  template <class P>
  static void BindNumber(P& parameter, double& edited, double& processing) {
    if (parameter.m_Value.m_Storage.GetPointer() != &edited)
      parameter.m_Value.m_Storage = MTypeStorage<double, double>(&edited);
    parameter.m_Value.m_Storage.SetChanged(true);
    parameter.m_ProcessingPointer = &processing;
  }

  template <class Band>
  static void Bind(MBandParameters& b, Band& band) {
    if (b.enable.m_Storage.GetPointer() != &band.enabled) b.enable.m_Storage = MTypeStorage<char, char>(&band.enabled);
    BindNumber(b.frequency, band.x, band.processingX);
    BindNumber(b.gain, band.y, band.processingY);
    BindNumber(b.q, band.qRatio, band.processingQRatio);
    b.q.m_Value.m_Band = &band;
    if (b.type.m_Value.m_Storage.GetPointer() != &band.type)
      b.type.m_Value.m_Storage = MTypeStorage<int, int>(&band.type);
    b.type.m_Value.m_Storage.SetChanged(true);
    b.type.m_Value.EnsureRange();
    BindNumber(b.harmonics, band.harmonicsDepth, band.harmonicsDepth);
    BindNumber(b.harmonicsSemitones, band.harmonicsSemitones, band.harmonicsSemitones);
    if constexpr (Equalizer::kDynamic) {
      auto& d = band.dynamics;
      BindNumber(b.dynamicsGain, d.Depth, band.processingDepth);
      BindNumber(b.attack, d.Attack, d.Attack);
      BindNumber(b.release, d.Release, d.Release);
      BindNumber(b.rmsLength, d.RMSLength, d.RMSLength);
      BindNumber(b.peakHold, d.PeakHold, d.PeakHold);
      BindNumber(b.threshold, d.Threshold, d.Threshold);
      BindNumber(b.levelGain, d.LevelGain, d.LevelGain);
      BindNumber(b.channelLink, d.LinkChannels, d.LinkChannels);
      BindNumber(b.detectorDelay, d.DetectorDelay, d.DetectorDelay);
      BindNumber(b.transient, d.Transient, d.Transient);
    }
  }
};
