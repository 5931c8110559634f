#pragma once
// Double parameters: the continuous parameters of a plug-in (gains, times, frequencies,
// percentages and every other real-valued control the host automates, the editor edits,
// the state stores and the modulation system drives).
//
//   MParameterDoubleBase      per-block fields, the modulation processor, the gain slot
//   MParameterDoubleT<V, S>   the parameter over a numeric value type V (MValue.h and the
//                             unit types) whose numbers are of type S (double, or float for
//                             MValuePercentsF)
//
// A double parameter keeps three numbers apart, all in the value type's own unit (dB,
// seconds, a fraction, a logarithm of hertz):
//   edited      what the user, the host and loaded states set: the value object's number
//   processing  what the audio code reads; set from the host's ratio on the processing
//               path or copied from the edited value
//   previous    the processing value as the audio code last consumed it, so a change
//               ramps over the next block
// Everything that talks to the host, the editor or the modulation system uses the ratio
// 0..1 instead, through the value's curve (ValueToRatio, RatioToValue).
//
// Stored form: one double attribute "#" + identifier, written only when the edited value
// differs from the default by 1e-10 or more (a missing attribute reads as the default);
// settings from before the "#" marker are read under "parameter" + identifier. A
// modulation processor stores itself in the child item "MOD" + "#" + identifier, which is
// removed again when it stays empty.
//
// Threads: the audio thread reads the processing, edited and previous values while the
// editing side writes them, so all three are accessed as relaxed atomics (plain moves on
// the targets, no lock); they order nothing else. The block fields belong to the audio
// thread alone. Store and the setters run under the engine's locks.
#include <cmath>
#include <type_traits>
#include <utility>

#include "dsp/kernels/MArrayKernels.h"
#include "modulation/MModulationProcessor.h"
#include "params/MParameter.h"
#include "params/MValue.h"
#include "platform/accelerate/vDSP.h"

class MAudioPluginBase;

class MParameterDoubleBase : public MParameterWithGUI {
 public:
  MParameterDoubleBase() = default;
  // Deletes the modulation processor.
  ~MParameterDoubleBase() override;

  MModulationProcessor* GetModulationProcessor() override { return m_ModulationProcessor; }
  double GetValueVisualised() override { return m_ValueVisualised; }
  // [audio-thread, lock-free] The gain of this block: the linear gain at the first sample
  // in start and the per-sample increment in step, both times factor; true when the gain
  // ramps. Parameters without a gain give 0, 0 and false.
  virtual bool ProcessGainParameter(int count, double& start, double& step, double factor);

  // [main-thread] Makes the parameter modulatable: sets the modulatable flag and creates
  // the processor (owned) bound to manager, this parameter and the owner plug-in. A second
  // call changes nothing.
  void EnableModulation(MModulationManager& manager) { EnableModulation(&manager); }
  // The same where the owner may have no manager (null): the processor is then bound to none.
  void EnableModulation(MModulationManager* manager);
  // [main-thread] Registers the parameter with the plug-in under group, then, when it is
  // modulatable, its processor's parameters (Depth, Analog drift, A1 .. D4).
  void AddParametersToPlugin(MAudioPluginBase& plugin, const MStringT<60>& group);

  // ---- Per-block fields (audio thread) ------------------------------------------------------
  // Block start and end differ by 1e-10 or more.
  bool m_Ramping = false;
  // Modulation (items or analog drift) is added in this block.
  bool m_ModulationActive = false;
  // The modulation cannot vary within a voice in this block.
  bool m_ModulationConstant = false;
  // One number serves the whole block: no ramp and constant modulation.
  bool m_BlockConstant = false;
  double m_BlockStartValue = 0;
  double m_BlockEndValue = 0;
  // 1.7e308: no separate display value.
  double m_ValueVisualised = 1.7e308;
  // Owned; null until EnableModulation.
  MModulationProcessor* m_ModulationProcessor = nullptr;
};

template <class V, class S>
class MParameterDoubleT : public MParameterDoubleBase {
 public:
  using Number = std::remove_cvref_t<decltype(std::declval<V&>().m_Storage.GetRaw())>;

  // The value by its default construction; processing and previous value 0 until SetD.
  MParameterDoubleT() = default;
  // The value built from the arguments (a storage and a range, as the value type offers).
  template <class... Args>
    requires(sizeof...(Args) > 0 && std::is_constructible_v<V, Args && ...>)
  explicit MParameterDoubleT(Args&&... args) : m_Value(std::forward<Args>(args)...) {}
  MParameterDoubleT(const MParameterDoubleT&) = delete;
  MParameterDoubleT& operator=(const MParameterDoubleT&) = delete;

  // [main-thread] Registration, after the owner set range, default and edited value:
  // Initialize (identifier "~": never stored), continuous (discrete flag cleared), and the
  // processing and previous values start at the default.
  void SetD(MPlugin* plugin, const MStringT<4>& name, const MStringT<4>& identifier, const MStringT<4>& help) {
    Initialize(plugin, name, identifier, MStringT<60>(help));
    SetFlag(kDiscrete, false);
    MRelaxedStore(m_Previous, static_cast<S>(m_Value.m_Default));
    SetProcessing(static_cast<S>(m_Value.m_Default));
  }

  int GetParameterType() override { return 1; }
  MValue* GetValue() override { return &m_Value; }
  // [audio-thread] processing := RatioToValue(ratio), not clamped further; then the base's
  // notification and processing event.
  bool SetParameterProcessing(double ratio) override {
    SetProcessing(static_cast<S>(m_Value.RatioToValue(ratio)));
    return MParameter::SetParameterProcessing(ratio);
  }
  // edited := RatioToValue(ratio), clamped; true when it changed before clamping. Queues the
  // actualise event in any case. The processing value is not touched.
  bool SetParameterEdited(double ratio) override {
    const Number v = static_cast<Number>(m_Value.RatioToValue(ratio));
    m_Value.m_Storage.SetChanged(true);
    const bool changed = v != m_Value.m_Storage.GetRaw();
    if (changed) m_Value.m_Storage.SetQuietly(v);
    m_Value.EnsureRange();
    MParameter::SetParameterEdited(ratio);
    return changed;
  }
  double GetParameterProcessing() override { return m_Value.ValueToRatio(static_cast<double>(GetProcessing())); }
  double GetParameterEdited() override { return m_Value.GetRatio(); }
  // processing and previous := edited.
  void InitializeByEdited() override {
    const S e = GetEdited();
    SetProcessing(e);
    MRelaxedStore(m_Previous, e);
  }
  void CopyValueToPrevious() override { MRelaxedStore(m_Previous, GetEdited()); }
  double GetParameterDefaultValue() override { return m_Value.ValueToRatio(static_cast<double>(m_Value.m_Default)); }
  void EnsureRange() override { m_Value.EnsureRange(); }
  MStringT<60> GetParameterValueText() override { return m_Value.GetText_(); }
  MStringT<60> GetParameterValueTextFrom01(double ratio) override { return m_Value.GetRatioText(ratio); }
  double ParseParameterValueText(const MStringT<60>& text) override { return m_Value.ParseRatioText(text); }
  void Store(MXmlStore& store, char force) override;

  // The number written into stored settings for an edited value, and back.
  virtual double TransformToStore(double value) { return value; }
  virtual double TransformFromStore(double stored) { return stored; }

  // Stores or loads the edited value under name, independent of the flags and without
  // modulation: written when it differs from fallback by 1e-10 or more; read clamped into
  // the range (fallback, clamped, when missing), setting processing and edited value.
  void StoreValue(MXmlStore& store, const MStringT<60>& name, double fallback);
  // The same under the parameter's storage identifier with its own default.
  void StoreValue(MXmlStore& store) { StoreValue(store, GetStoreAttributeName(store, 0), m_Value.m_Default); }

  // [audio-thread, lock-free] Once per block before per-voice reads, for a parameter with
  // a modulation processor (others are skipped): block start := previous; previous and
  // block end := processing; then the ramping, modulation and block-constant flags.
  void PrepareVoicedBlock();
  // [audio-thread, lock-free] count real values of one voice for the prepared block: the
  // ratio ramp (or its start) plus the voice's modulation, through the value's curve.
  // A count of 0 or less writes nothing.
  template <class T>
  void GetDVoicedModulated(const MVoiceInfo& voice, int count, T* out) const { GetDVoicedModulated(voice, 0, count, count, out); }
  // The same for samples first .. first + count - 1 of a prepared block of total samples,
  // so that callers can read a long block in pieces of their own size.
  template <class T>
  void GetDVoicedModulated(const MVoiceInfo& voice, int first, int count, int total, T* out) const;
  // [audio-thread, lock-free] One real value of a voice at a sample: the processing value
  // without active modulation, else the block start's ratio plus the voice's modulation.
  double GetDVoicedConstant(const MVoiceInfo& voice, int sample) const;

  // [any-thread, lock-free] The three numbers, read as relaxed atomics.
  S GetEdited() const { return static_cast<S>(m_Value.m_Storage.GetRaw()); }
  S GetProcessing() const { return MRelaxedLoad(*m_ProcessingPointer); }
  S GetPrevious() const { return MRelaxedLoad(m_Previous); }
  void SetProcessing(S value) { MRelaxedStore(*m_ProcessingPointer, value); }
  void SetPrevious(S value) { MRelaxedStore(m_Previous, value); }

  // The value object: range, default, curve, texts and the edited number.
  V m_Value;
  // Consumed by the audio code; relaxed atomic access only.
  S m_Previous = S(0);
  S m_Processing = S(0);
  // Where the processing value lives: m_Processing, or a field of the object the parameter
  // drives (borrowed), so that audio code reads that field directly.
  S* m_ProcessingPointer = &m_Processing;

 protected:
  // x clamped into the range; NaN gives the maximum.
  double ClampLoaded(double x) const {
    const double minimum = static_cast<double>(m_Value.m_Minimum);
    const double maximum = static_cast<double>(m_Value.m_Maximum);
    if (!(x <= maximum)) x = maximum;
    if (x < minimum) x = minimum;
    return x;
  }
  // processing := v; changed flag; edited := v when different.
  void SetLoaded(double x) {
    const Number v = static_cast<Number>(x);
    SetProcessing(static_cast<S>(v));
    m_Value.m_Storage.SetChanged(true);
    if (m_Value.m_Storage.GetRaw() != v) m_Value.m_Storage.SetQuietly(v);
  }
  void StoreModulation(MXmlStore& store, const MStringT<60>& identifier);
};

// ---- Members ------------------------------------------------------------------------------

template <class V, class S>
void MParameterDoubleT<V, S>::Store(MXmlStore& store, char force) {
  if (!TakesPartInStore(store)) return;
  if (store.IsSaving()) {
    // Float numbers are subtracted in float, as they are kept.
    const double difference = std::fabs(static_cast<double>(m_Value.m_Storage.GetRaw() - m_Value.m_Default));
    if (force || difference >= 1e-10) {
      const MStringAndHashT<24> key(GetStorageIdentifier(1, force));
      store.m_Item->SetAttribute(key, MVariant(TransformToStore(static_cast<double>(GetEdited()))));
    }
  } else {
    const MStringAndHashT<24> key(GetStorageIdentifier(store.UsesNewParameterIDs() ? 1 : 0, force));
    double v;
    if (store.m_Item->HasAttribute(key)) v = ClampLoaded(TransformFromStore(store.m_Item->GetAttribute().GetDouble()));
    else v = ClampLoaded(static_cast<double>(m_Value.m_Default));
    SetLoaded(v);
  }
  if (m_ModulationProcessor) StoreModulation(store, GetStorageIdentifier(1, force));
}

template <class V, class S>
void MParameterDoubleT<V, S>::StoreModulation(MXmlStore& store, const MStringT<60>& identifier) {
  if (!m_ModulationProcessor) return;
  MStringT<60> name("MOD");
  name << identifier;
  MXmlItem* item = store.m_Item->GetSubItem(name);
  MXmlStore child(store, item);
  m_ModulationProcessor->Store(child);
  if (item->GetAttributeCount() == 0 && item->GetSubItemCount() == 0) item->Delete();
}

template <class V, class S>
void MParameterDoubleT<V, S>::StoreValue(MXmlStore& store, const MStringT<60>& name, double fallback) {
  const MStringAndHashT<24> key(name);
  if (store.IsSaving()) {
    const double e = static_cast<double>(GetEdited());
    if (std::fabs(e - fallback) >= 1e-10) store.m_Item->SetAttribute(key, MVariant(TransformToStore(e)));
    return;
  }
  if (store.m_Item->HasAttribute(key)) SetLoaded(ClampLoaded(TransformFromStore(store.m_Item->GetAttribute().GetDouble())));
  else SetLoaded(ClampLoaded(fallback));
}

template <class V, class S>
void MParameterDoubleT<V, S>::PrepareVoicedBlock() {
  MModulationProcessor* processor = m_ModulationProcessor;
  if (!processor) return;
  const S p = GetProcessing();
  m_BlockStartValue = static_cast<double>(GetPrevious());
  SetPrevious(p);
  m_BlockEndValue = static_cast<double>(p);
  const double delta = std::fabs(m_BlockStartValue - m_BlockEndValue);
  m_Ramping = delta >= 1e-10;
  if (!processor->m_Enabled) {
    m_ModulationActive = false;
    m_ModulationConstant = true;
  } else if (processor->m_RowCount > 0) {
    m_ModulationActive = true;
    m_ModulationConstant = processor->IsConstantAlways();
  } else {
    m_ModulationActive = processor->IsAnalogDriftEnabled();
    m_ModulationConstant = m_ModulationActive ? processor->IsConstantAlways() : true;
  }
  m_BlockConstant = m_ModulationConstant && delta < 1e-10;
}

template <class V, class S>
template <class T>
void MParameterDoubleT<V, S>::GetDVoicedModulated(const MVoiceInfo& voice, int first, int count, int total,
                                                  T* out) const {
  if (count <= 0 || total <= 0) return;
  const double start = m_Value.ValueToRatio(m_BlockStartValue);
  const double b = m_Value.ValueToRatio(m_BlockEndValue);
  const double step = (b - start) / total;
  const double a = start + step * first;
  const bool active = m_ModulationActive && m_ModulationProcessor;
  const bool ramp = std::fabs(step) >= 1e-10 && (!active || m_Ramping);
  if (ramp) {
    if constexpr (std::is_same_v<T, float>) MArray_CopyIncreasing_FloatPtr(out, count, a, step);
    else MArray_CopyIncreasing_DoublePtr(out, count, a, step);
  } else {
    const T start = static_cast<T>(a);
    if constexpr (std::is_same_v<T, float>) vDSP_vfill(&start, out, 1, static_cast<vDSP_Length>(count));
    else vDSP_vfillD(&start, out, 1, static_cast<vDSP_Length>(count));
  }
  if (active) m_ModulationProcessor->GenerateModulation(voice, out, count, first);
  m_Value.RatioToValueArray(out, count);
}

template <class V, class S>
double MParameterDoubleT<V, S>::GetDVoicedConstant(const MVoiceInfo& voice, int sample) const {
  if (!m_ModulationProcessor || !m_ModulationActive) return static_cast<double>(GetProcessing());
  const double ratio = m_Value.ValueToRatio(m_BlockStartValue);
  return m_Value.RatioToValue(m_ModulationProcessor->GetModulationValue(ratio, voice, sample));
}
