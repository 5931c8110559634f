#pragma once
// MDynamicEqPluginProcessorT<Owner>: the dynamic equaliser as one processing stage of a host
// plug-in (the multi-stage dynamics module runs it on its signal). It is the dynamic
// equaliser's processor with the stage's own parameters, its own per-channel states and the
// optional gain and saturation steps around the equalisation.
//
// Owner is the plug-in that runs the stage (an MAudioPluginBase): its processing lock guards
// every rebuild, its parameter list holds the stage's named parameters and its second list
// of parameter extensions holds the band parameters.
//
// Parameters: seven members, of which only the named ones take part. An owner names
// "Dry/Wet" (CreateParameterDryWet) and "Shift" (CreateParameterPitchShift); the input and
// output gains, the output and filter saturation amounts and the gain curve amount stay
// unnamed unless an owner gives them a name, and their steps are skipped while unnamed.
//   "Dry/Wet"  0 to 1, default 1: multiplies every band gain and dynamic depth in dB; at 0
//              no band is built (the global high-pass and low-pass still run); pass, notch
//              and all-pass bands stay fully applied at any other amount.
//   "Shift"    -24 to 24 semitones, default 0: moves every band by 2^(shift / 12) without
//              moving the band points.
//
// Life, as the owner drives it:
//   Create(owner, bands)            bands, band parameters, extension listed with the owner
//   CreateParameterDryWet(), CreateParameterPitchShift()
//   Setup(channels, rate)           on every format change; fresh own channel states
//   before every block: if needsInitialize.exchange(false) then Initialize()
//   ProcessSamples(in, sideChain, out, count, channels, nullptr)
// A parameter change only sets needsInitialize, so it takes effect from the next block whose
// owner saw the flag, never within a block. A band setting that needs longer detector
// windows, lines or gain shapes than the stage holds runs within what it holds until the
// main thread's longer storage arrives (Create enables the hand-off; see
// MDynamicEqProcessor's Storage); the event queue must run on the main thread for it.
//
// Threads: Create and the parameter creators on the main thread; Setup at set-up; Initialize
// on the audio thread (from the owner's block) or on the GUI thread (the band graph), always
// under the owner's processing lock as a whole; ProcessSamples on the audio thread, where it
// allocates nothing and throws only "Could not acquire lock." (processing nothing then).
#include <algorithm>
#include <cmath>

#include "dsp/MSaturation.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"
#include "modules/equalizer/MDynamicEqProcessor.h"
#include "params/MParameterDouble.h"
#include "params/MParameterGain.h"
#include "params/MValueFrequency.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPluginBase.h"

template <class Owner>
class MDynamicEqPluginProcessorT : public MDynamicEqProcessor {
 public:
  // The channel states of one signal path: one processor state and one saturation state
  // per channel.
  struct DynamicEqState {
    MList<MDynamicEqProcessor::State, 2> channels;  // owned, one per channel
    MStaticList<MSaturationState> saturation;       // one per channel

    // [set-up] Exactly `count` channel states (new ones created, extra ones deleted), each
    // prepared for the processor's current filters and silenced, and as many zeroed
    // saturation states.
    void Reset(MDynamicEqProcessor& processor, int count) {
      Resize(processor, count, true);
      for (int c = 0; c < channels.GetCount(); ++c) processor.MDynamicEqProcessor::ResetState(*channels[c]);
      saturation.DeleteAllFrom(0);
      for (int c = 0; c < channels.GetCount(); ++c) saturation.Add(MSaturationState{});
    }
    // Exactly `count` channel states, each prepared for the processor's current filters:
    // at set-up (setUp) with the room grown to what the bands ask for, otherwise within the
    // room (see MDynamicEqProcessor's Storage).
    void Resize(MDynamicEqProcessor& processor, int count, bool setUp) {
      count = std::max(count, 0);
      while (channels.GetCount() < count) channels.Add(new MDynamicEqProcessor::State());
      channels.DeleteAllFrom(count);
      for (int c = 0; c < count; ++c) {
        if (setUp) processor.MDynamicEqProcessor::InitializeState(*channels[c]);
        else processor.PrepareState(*channels[c]);
      }
    }
  };

  MDynamicEqPluginProcessorT() { InitializeSaturation(ownSaturation); }
  ~MDynamicEqPluginProcessorT() override = default;

  // [main-thread] Once: takes the owner, creates `bands` bands and their parameters in the
  // owner's module and lists the band parameters with the owner's second extension list.
  // The extension keeps the section name the owner gave it before (m_SectionName).
  void Create(Owner& plugin, int bands) {
    owner = &plugin;
    MDynamicEqProcessor::Create(plugin.GetCreateParams().m_Module, bands, 0);
    plugin.m_ParameterExt2.Add(&parameterExtension);
    InitializeSaturation(ownSaturation);
    EnableStorageHandOff();
  }

  // [main-thread] Names "Dry/Wet" (ID "Depth" followed by the stage name) and registers it
  // with the owner; host automation of it shortens the interpolation sub-blocks.
  void CreateParameterDryWet() {
    SetRange(dryWet, 0, 1, 1);
    dryWet.SetD(owner, "Dry/Wet", Identifier("Depth"),
                "<name>Dry/Wet</name> defines ratio between dry and wet signals. 100% means fully processed, 0% "
                "means no processing at all. In normal mode only peak and shelf filters are affected correctly, other "
                "filters are left at 100% unless the ratio is set to 0%, in which case the equalizer is bypassed.");
    dryWet.SetFlag(MParameter::kAutomationEvent, true);
    dryWet.m_OnProcessing.Add(this, &MDynamicEqPluginProcessorT::OnParameterChange);
  }

  // [main-thread] Names "Shift" (ID "Shift" followed by the stage name) and registers it
  // with the owner, with version 150200.
  void CreateParameterPitchShift() {
    SetRange(shift, -24, 24, 0);
    shift.SetD(owner, "Shift", Identifier("Shift"),
               "<name>Shift</name> lets you pitch shift all bands by specified number of semitones. It doesn't "
               "change the actual band points, but changes the resulting EQ shape appropriately.");
    shift.SetFlag(MParameter::kModuleFlag80, false);
    shift.m_RegistrationNumber = 150200;
    shift.m_OnProcessing.Add(this, &MDynamicEqPluginProcessorT::OnParameterChange);
  }

  // [set-up] The equaliser's format (which marks it for rebuilding), then exactly `channels`
  // fresh own channel states.
  void Setup(int channels, double rate) override {
    MDynamicEqProcessor::Setup(channels, rate);
    ownState.Reset(*this, channels);
  }

  // [audio-thread, processing lock held] A processing reset: the own channel states
  // silenced (their room kept), the saturation states zeroed, and the next block rebuilds
  // as after Setup.
  void Restart() {
    for (int c = 0; c < ownState.channels.GetCount(); ++c) MDynamicEqProcessor::ResetState(*ownState.channels[c]);
    for (int c = 0; c < ownState.saturation.GetCount(); ++c) ownState.saturation[c] = MSaturationState{};
    needsInitialize.store(true);
  }

  // [audio-thread or GUI thread] Under the owner's processing lock as a whole: the depth
  // factor from "Dry/Wet", the frequency factor from "Shift" and the gain curve, then the
  // processor's rebuild and the own channel states prepared for the new filters, after
  // taking longer storage the main thread made, if any (TakeStorage). Nothing without
  // channels. Throws MException "Could not acquire lock." when the lock cannot be entered.
  void Initialize() override {
    if (owner) processingLock = &owner->GetProcessingLock();
    MLockerT<1> locker(processingLock, true, 1);
    if (channelCount <= 0) return;
    TakeStorage(ownState.channels, ownState.channels.GetCount());
    depth = static_cast<float>(baseDepth * (Named(dryWet) ? dryWet.GetProcessing() : 1.0));
    frequencyRatio = Named(shift) ? static_cast<float>(std::exp(shift.GetProcessing() * 0.057762265046662105)) : 1.0;
    gainCurvature = Named(gainCurve) ? static_cast<float>(gainCurve.GetProcessing()) : 0.0f;
    MDynamicEqProcessor::Initialize();
    ownState.Resize(*this, channelCount, false);
    ++initializeCount;
  }

  // [audio-thread] One block from in to out (in place allowed), reading sideChain for bands
  // that listen to it; state null means the own state. Channels beyond the state's channel
  // count are passed through unchanged. Allocates nothing; throws only "Could not acquire
  // lock." from the equalisation.
  void ProcessSamples(float** in, float** sideChain, float** out, int count, int channels, DynamicEqState* state) {
    const bool own = state == nullptr;
    DynamicEqState& s = own ? ownState : *state;
    if (count <= 0 || channels <= 0) return;
    const int processed = std::min(channels, s.channels.GetCount());
    for (int c = processed; c < channels; ++c)
      if (in[c] != out[c]) std::copy(in[c], in[c] + count, out[c]);
    if (processed <= 0) return;

    if (Named(inputGain) && owner) {
      owner->ProcessGain(inputGain, in, out, count, 1.0, 0);
      in = out;
    }
    if (Named(filterSaturationAmount)) filterSaturation = std::pow(filterSaturationAmount.GetProcessing(), 6.0);
    MDynamicEqProcessor::ProcessSamples(s.channels, in, sideChain, out, count, processed);
    if (Named(outputSaturation)) SaturateOutput(s, own, out, count, processed);
    if (Named(outputGain) && owner) owner->ProcessGainDryWet(outputGain, out, count, 1.0, depth);
  }

  // [any-thread] A change of "Dry/Wet" or "Shift": the equaliser needs rebuilding.
  void OnParameterChange(MOnNotifyParams&) { needsInitialize.store(true); }

  MParameterGainT<MValueGainCO> inputGain;
  MParameterGainT<MValueGainCO> outputGain;
  MParameterDoubleT<MValuePercents, double> dryWet;
  MParameterDoubleT<MValuePercents, double> outputSaturation;
  double previousOutputSaturation = 0;  // the amount of the previous block
  MParameterDoubleT<MValuePercents, double> filterSaturationAmount;
  MParameterDoubleT<MValuePercents, double> gainCurve;
  MParameterDoubleT<MValuePitch, double> shift;
  MStringT<60> stageName;  // suffix of the stage's parameter IDs ("Eq" in the dynamics module)
  Owner* owner = nullptr;  // borrowed; null until Create
  double baseDepth = 1.0;
  // The host runs in a mid/side channel mode: the stage's channels are mid and side, not
  // left and right. Set by the host at every set-up; the stage's editor reads it.
  bool midSide = false;
  int32_t initializeCount = 0;  // Initialize calls that found channels
  DynamicEqState ownState;
  MSaturation ownSaturation;     // output saturation with the own state
  MSaturation callerSaturation;  // output saturation with a caller's state, set up per block

 private:
  static bool Named(const MParameterWithGUI& parameter) { return !parameter.m_Name.IsEmpty(); }

  MStringT<4> Identifier(const char* word) const {
    MStringT<60> text(word);
    text << stageName;
    return MStringT<4>(text);
  }

  template <class P>
  static void SetRange(P& parameter, double minimum, double maximum, double fallback) {
    parameter.m_Value.m_Minimum = minimum;
    parameter.m_Value.m_Maximum = maximum;
    parameter.m_Value.OnRangeChanged();
    parameter.m_Value.m_Default = fallback;
    parameter.m_Value.m_Storage.Set(fallback);
  }

  // The output saturation's curve: the gentlest soft curve, normalised, anti-aliased.
  static void InitializeSaturation(MSaturation& saturation) { saturation.Initialize(MSaturationMode::Soft1, 0, 1, 1); }

  // The output saturation step: ramps from the previous block's amount to this one's over
  // the block, or holds a constant amount above 1e-10; nothing at 0.
  void SaturateOutput(DynamicEqState& s, bool own, float** out, int count, int channels) {
    const double amount = outputSaturation.GetProcessing();
    double start = amount;
    double step = 0;
    if (std::fabs(amount - previousOutputSaturation) >= 1e-10) {
      start = previousOutputSaturation;
      step = (amount - previousOutputSaturation) / count;
      previousOutputSaturation = amount;
    } else if (!(amount > 1e-10)) {
      return;
    }
    MSaturation& saturation = own ? ownSaturation : callerSaturation;
    if (!own) InitializeSaturation(callerSaturation);
    const int states = std::min(channels, s.saturation.GetCount());
    for (int c = 0; c < states; ++c) saturation.ProcessSamples(s.saturation[c], out[c], out[c], count, start, step);
  }
};
