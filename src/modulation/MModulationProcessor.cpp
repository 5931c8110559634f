/*
 * Computes how far modulation moves one parameter, and applies that offset to its 0..1 position.
 * Each row starts from its first item's source and the further items are folded into it from left
 * to right; the rows are summed, optionally shaped, and scaled by the depth, and analog drift is
 * added last. GetModulationValue does this once for a block through RowsValue, while
 * GenerateModulationValues does it per sample through RowsValues, so a change to the arithmetic of
 * one belongs in the other too. Apply and ApplyToBlock then add the offset and clamp or wrap.
 * Store saves and loads the settings, and locks guard the shapes against processing.
 */
#include "modulation/MModulationProcessor.h"

#include <algorithm>
#include <cstring>

#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MModulationOpKernels.h"
#include "kernel/MKeywordTables.h"
#include "kernel/MStringFormatter.h"
#include "params/MParameterDouble.h"
#include "platform/accelerate/vDSP.h"
#include "plugin/MAudioPlugin.h"

// Store indexes these tables with the current setting and writes the text, so the order must match
// the constants, and a changed text would no longer be recognized in states already saved.
const char* const MModulationProcessorDomain::Names[Count] = {"Off", "Linear frequency"};
const char* const MModulationProcessorOp::Names[Count] = {"Mul", "Add", "Sub", "Max", "Min"};

namespace {

template <int N>
int ParseName(const char* const (&names)[N], const MStringT<60>& text) {
  for (int i = 0; i < N; ++i) {
    const MStringT<60> name(names[i]);
    // The lengths must agree as well, so a text that is only the beginning of a name, or continues
    // after it, does not match.
    if (name.GetLength() == text.GetLength() && MStringT<60>::CompareStrings(text, 0, name, 0, name.GetLength()) == 0)
      return i;
  }
  return -1;
}

// prefix followed by index in decimal.
MStringT<60> Indexed(const char* prefix, int index) {
  MStringT<60> text(prefix);
  MStringT<60> number;
  number.InitializeInt(index, 10, 0, MChar(' '));
  text << number;
  return text;
}

constexpr const char* kDepthHelp =
    "<name>Depth</name> controls the overall modulation depth. You may think of it as the output volume for the "
    "modulator. It is processing the overall output after all sources and output transformation.";
constexpr const char* kAnalogHelp =
    "<name>Analog drift</name> controls the analog drift amount applied to this parameter. This feature randomly "
    "modulates the target parameter, each voice differently, making things unpredictable and moving, the same way "
    "the analog devices work. It's controlled mainly by the global amount available directly from the main plugin, "
    "but each parameter has it's own depth as well. Note that this feature will require additional CPU power.";

// The linear frequency mapping of one position with an offset (before wrapping).
inline double LinearFrequency(double position, double offset) {
  // The offset acts in hertz, 10000 for an offset of 1, and not on the position. Position 0.5 is
  // about 632 Hz; an offset of 0.1 makes it 1632 Hz, which maps back to about 0.637.
  double f = std::exp(position * MModulationProcessor::kLogThousand + MModulationProcessor::kLogTwenty);
  f += offset * 10000;
  f = std::min(f, 20000.0);
  // The lower limit also keeps the logarithm's argument positive when a negative offset exceeds
  // the frequency. The limits 20 and 20000 map back to 0 and 1.
  f = std::max(f, 20.0);
  return std::log(f) * 0.14476482730108395 - 0.4336766652213271;
}

// The stream of source k, or zeros in scratch where the voice has no record for it.
const float* StreamOrZeros(const MModulationManager& manager, const MVoiceInfo& voice, MParameter* target, int k,
                           int count, int first, float* scratch) {
  // The stream belongs to the voice's record and may serve other targets in the same block, so it
  // is returned as const and callers transform it into a buffer of their own.
  if (const float* s = manager.GetStream(voice, target, k, count, first)) return s;
  vDSP_vclr(scratch, 1, static_cast<vDSP_Length>(count));
  return scratch;
}

void* SourceState(const MVoiceInfo& voice, int k) {
  MModulationManagerVoice* records = voice.m_Modulation;
  if (!records || k < 0 || k >= static_cast<int>(records->m_Records.size())) return nullptr;
  return records->m_Records[static_cast<size_t>(k)].GetState();
}

}  // namespace

int MModulationProcessorDomain::ParseString(const MStringT<60>& text) {
  return MKeywords::MModulationProcessorDomain::ParseString(text);
}
int MModulationProcessorOp::ParseString(const MStringT<60>& text) { return ParseName(Names, text); }

// ---- Depth value ----------------------------------------------------------------------------

MStringT<60> MValueModulationProcessorDepth::GetRatioText(double ratio) const {
  // Turns the ratio 0..1 into a depth of −1..1: 0.75 becomes 0.5, shown as 50%.
  const double d = 2 * ratio - 1;
  if (!m_Target) return MStringT<60>::Format("{0.2}%").arg(d * 100).GetString();
  // The second number shows where a full offset would take the target. From 0.7 with a depth of
  // 0.5 the sum is 1.2, which gives 1 when clamped and 0.2 when circular.
  double m = m_Target->GetParameterEdited() + d;
  if (m_Processor && m_Processor->m_Circular) m -= std::floor(m);
  m = m < 0 ? 0 : (m > 1 ? 1 : m);
  return MStringT<60>::Format("{0.2}% , max {1}")
      .arg(d * 100)
      .arg(m_Target->GetParameterValueTextFrom01(m))
      .GetString();
}

double MValueModulationProcessorDepth::ParseRatioText(const MStringT<60>& text) const {
  // Reverses the percentage in GetRatioText: 50 gives 50 · 0.005 + 0.5 = 0.75.
  return text.GetDouble() * 0.005 + 0.5;
}

// ---- Items ----------------------------------------------------------------------------------

MModulationProcessorData::Item::Item() {
  m_Amount = new AmountParameter(MTypeStorage<double, double>(1.0), -1.0, 1.0);
}

MModulationProcessorData::Item::~Item() {
  delete m_ShapeComputer;
  delete m_Shape;
  delete m_Amount;
}

double MModulationProcessorData::Item::GetAmount() const { return m_Amount->GetProcessing(); }

double MModulationProcessorData::Item::TransformValue(double x) const {
  // The inversion comes before the shape, so the shape is read at 1 − x. TransformValues keeps the
  // same order.
  if (m_Invert) x = 1 - x;
  if (m_ShapeEnabled) {
    // The shape pointer is tested only under the lock, because Clear and Store delete the shape
    // and its computer while holding it.
    MLockerT<1> lock(m_Lock);
    if (m_Shape) {
      if (!m_ShapeComputer) m_ShapeComputer = new MEnvelopeComputer;
      m_ShapeComputer->Initialize(*m_Shape, 0, 0);
      x = m_ShapeComputer->Get(x);
    }
  }
  return x;
}

void MModulationProcessorData::Item::TransformValues(float* out, const float* in, int count) const {
  if (count <= 0) return;
  // Either branch leaves the input in out, so the shape below can work in place. When the buffers
  // differ, in stays untouched, as a shared stream requires.
  if (m_Invert) MArray_SubtractFrom_FloatPtr(out, in, count, 1.0f);
  else if (out != in) std::memcpy(out, in, static_cast<size_t>(count) * sizeof(float));
  if (m_ShapeEnabled) {
    MLockerT<1> lock(m_Lock);
    if (m_Shape) {
      if (!m_ShapeComputer) m_ShapeComputer = new MEnvelopeComputer;
      m_ShapeComputer->Initialize(*m_Shape, 0, 0);
      m_ShapeComputer->GetByIndices(out, out, count);
    }
  }
}

void MModulationProcessorData::Item::CreateTransformation() {
  if (m_Shape) return;
  MLockerT<1> lock(m_Lock, true, 1);
  auto* shape = new MEnvelope;
  shape->Lock = &m_Lock;
  shape->MinY = -1;
  shape->MaxY = 1;
  shape->AddEnvelopePoints(0, 1);
  // The computer comes with the shape, so that the audio thread never creates one.
  if (!m_ShapeComputer) m_ShapeComputer = new MEnvelopeComputer;
  // Set last, when the points and the computer are ready, so that a shape that can be seen is
  // complete.
  m_Shape = shape;
}

void MModulationProcessorData::Item::Clear() {
  // No source has index −1, so GetSourceOn returns null for this item and the row calculations
  // pass over it.
  m_Source = -1;
  m_Invert = false;
  m_Operator = MModulationProcessorOp::Mul;
  // The column decides the range of the amount, so the 1 is clamped to whatever limits are set.
  // The stored and the processing value are both reset, or the sound would keep the old amount.
  const double one = std::min(std::max(1.0, m_Amount->m_Value.m_Minimum), m_Amount->m_Value.m_Maximum);
  m_Amount->m_Value.m_Storage.Set(one);
  m_Amount->SetProcessing(one);
  m_ShapeEnabled = false;
  MLockerT<1> lock(m_Lock, true, 1);
  delete m_ShapeComputer;
  m_ShapeComputer = nullptr;
  delete m_Shape;
  m_Shape = nullptr;
}

MModulationProcessorData::MModulationProcessorData() {
  // The depth starts at 0, so rows have no effect until it is raised, whatever their items hold.
  m_Depth = new MParameterDoubleT<MValueModulationProcessorDepth, double>(MTypeStorage<double, double>(0.0), -1.0, 1.0);
  m_AnalogDrift =
      new MParameterDoubleT<MValueScaleSqrT<MValuePercents>, double>(MTypeStorage<double, double>(0.0), 0.0, 1.0);
}

MModulationProcessorData::~MModulationProcessorData() {
  delete m_AnalogDrift;
  delete m_Depth;
}

// ---- Processor ------------------------------------------------------------------------------

MModulationProcessor::MModulationProcessor(MModulationManager* manager, MParameterWithGUI* target, MPlugin* plugin)
    : m_Manager(manager), m_Target(target), m_Plugin(plugin), m_Data(new MModulationProcessorData) {
  // The shape shares the processor's own lock, the one held while GetModulationValue and
  // GenerateModulationValues evaluate it.
  m_OutputShape.Lock = &m_Lock;
  m_OutputShape.MinY = -1;
  m_OutputShape.MaxY = 1;
  m_OutputShape.AddEnvelopePoints(0, 1);

  // "<target> mod  - " ends in a dash and a blank, so the names follow it directly. The
  // parameters are listed in no plug-in list: the processor owns and stores them.
  MStringT<60> section;
  if (target) section << MStringT<60>(target->m_Name);
  section << MStringT<60>(" mod  - ");
  auto name = [&](const char* own) { return MStringT<4>(MParameter::AppendSectionName(section, MStringT<60>(own))); };

  auto& depth = *m_Data->m_Depth;
  // GetRatioText needs both pointers: the target for its edited value and text, the processor to
  // know whether positions wrap.
  depth.m_Value.m_Target = target;
  depth.m_Value.m_Processor = this;
  // Origins are ratios, not values: 0.5 in the range −1..1 is a depth of 0.
  depth.m_Value.m_Origin = 0.5;
  depth.m_Value.m_Step = 0.0005;
  depth.m_Value.m_MaximumStep = 0.005;
  depth.SetD(nullptr, name("Depth"), "Depth", kDepthHelp);
  depth.SetFlag(MParameter::kStored, false);
  depth.m_Plugin = plugin;

  auto& analog = *m_Data->m_AnalogDrift;
  analog.m_Value.m_Origin = 0;
  analog.m_Value.m_Step = 0.00025;
  analog.m_Value.m_MaximumStep = 0.0025;
  analog.SetD(nullptr, name("Analog drift"), "Analog", kAnalogHelp);
  analog.SetFlag(MParameter::kStored, false);
  analog.m_Plugin = plugin;

  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      auto& amount = *m_Data->m_Items[r][c].m_Amount;
      // The first item's amount scales the start of the row and may be negative. In the other
      // columns it is the strength of the operator, from 0 for no effect to 1 for the full one.
      amount.m_Value.m_Minimum = c == 0 ? -1.0 : 0.0;
      amount.m_Value.m_Maximum = 1.0;
      amount.m_Value.m_Default = 1.0;
      amount.m_Value.OnRangeChanged();
      amount.m_Value.m_Origin = c == 0 ? 0.5 : 0.0;
      amount.m_Value.m_Step = 0.00025;
      amount.m_Value.m_MaximumStep = 0.0025;
      // Row letter and column digit: r = 1 and c = 2 give "B3". The digit relies on there being
      // fewer than ten columns.
      const char own[3] = {static_cast<char>('A' + r), static_cast<char>('1' + c), 0};
      amount.SetD(nullptr, name(own), "~", "");
      amount.m_Plugin = plugin;
    }
  }
}

MModulationProcessor::~MModulationProcessor() { delete m_Data; }

void MModulationProcessor::AddParametersToPlugin(MAudioPluginBase& plugin, const MStringT<60>& group) {
  plugin.AddParameter(*m_Data->m_Depth, group);
  plugin.AddParameter(*m_Data->m_AnalogDrift, group);
  // All amounts are added whatever m_RowCount and m_ItemCounts say, so the parameter list does not
  // change when rows come and go.
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) plugin.AddParameter(*m_Data->m_Items[r][c].m_Amount, group);
}

void MModulationProcessor::SetDefaultAnalogDrift(double amount) {
  auto& analog = *m_Data->m_AnalogDrift;
  // The default moves along with the value because Store compares with it: an "Analog" missing
  // from a state reads back as this amount. It therefore has to be set before a state is loaded.
  analog.m_Value.m_Default = amount;
  const double v = std::min(std::max(amount, analog.m_Value.m_Minimum), analog.m_Value.m_Maximum);
  analog.m_Value.m_Storage.Set(v);
  analog.SetProcessing(v);
}

double MModulationProcessor::GetDefaultAnalogDrift() const { return m_Data->m_AnalogDrift->m_Value.m_Default; }

MModulationSource* MModulationProcessor::GetSourceOn(int k) const {
  MModulationSource* source = m_Manager ? m_Manager->GetSource(k) : nullptr;
  // A source that is switched off counts as absent, so callers need only the one null test for a
  // bad index, a missing manager and a switch.
  return source && source->IsOn() ? source : nullptr;
}

void MModulationProcessor::GetDriftSettings(double& amount, double& speed, double& sampleRate) const {
  MAudioPlugin* plugin = m_Manager ? m_Manager->m_Plugin : nullptr;
  const MAudioPlugin::MInstrumentSettings* settings = plugin ? plugin->m_InstrumentSettings : nullptr;
  // Without settings the amount is 0 and the walk moves nothing; without a plug-in the sample rate
  // of 0 stops its phase.
  amount = settings ? settings->m_AnalogDriftAmount : 0;
  speed = settings ? settings->m_AnalogDriftSpeed : 0;
  sampleRate = plugin ? plugin->m_SampleRate : 0;
}

bool MModulationProcessor::IsAnalogDriftEnabled() const {
  MAudioPlugin* plugin = m_Manager ? m_Manager->m_Plugin : nullptr;
  if (!plugin || !plugin->m_InstrumentSettings || !plugin->m_InstrumentSettings->m_AnalogDrift) return false;
  if (plugin->m_SharedProcessing && plugin->m_SharedProcessing->m_VoicesWithoutLocks) return false;
  // The global switch alone is not enough: the parameter's own amount must be above zero too, with
  // 1e-8 as the margin.
  return m_Data->m_AnalogDrift->GetProcessing() > 1e-8;
}

bool MModulationProcessor::IsConstantAlways() const {
  // Drift differs from sample to sample even when all sources are constant, so it rules out a
  // constant result first.
  if (IsAnalogDriftEnabled()) return false;
  const int rows = std::clamp(m_RowCount, 0, kRows);
  for (int r = 0; r < rows; ++r) {
    const int items = std::clamp(m_ItemCounts[r], 0, kColumns);
    for (int c = 0; c < items; ++c) {
      MModulationSource* source = GetSourceOn(m_Data->m_Items[r][c].m_Source);
      // Sources that are off are passed over, so the answer can change when a switch does and
      // should not be kept across such a change.
      if (source && !source->IsConstantOnly()) return false;
    }
  }
  return true;
}

double MModulationProcessor::Apply(double position, double offset) const {
  const bool frequency = m_Domain == MModulationProcessorDomain::LinearFrequency;
  double e = frequency ? LinearFrequency(position, offset) : position + offset;
  if (m_Circular) {
    // Adding 10 before taking the fraction brings small negative sums above zero: −0.3 becomes 9.7
    // and then 0.7.
    const double shifted = e + 10;
    e = shifted - std::floor(shifted);
    // Written as a negation so that a NaN, for which every comparison is false, also ends as 0.
    if (!(e < 1)) e = 0;
    return e;
  }
  return e < 0 ? 0 : (e > 1 ? 1 : e);
}

double MModulationProcessor::RowsValue(const MVoiceInfo& voice, int count) const {
  double s = 0;
  const int rows = std::clamp(m_RowCount, 0, kRows);
  for (int r = 0; r < rows; ++r) {
    const MModulationProcessorData::Item* items = m_Data->m_Items[r];
    MModulationSource* first = GetSourceOn(items[0].m_Source);
    // The first item carries the row: without its source the whole row gives nothing, even if
    // further items have sources that are on.
    if (!first) continue;
    void* state = SourceState(voice, items[0].m_Source);
    double v = items[0].TransformValue(first->GetSourceValue(voice, state, m_Target, count, true));
    // Only the first item is spread to −1..1, so 0.25 becomes −0.5. Further items keep their 0..1
    // values.
    if (m_Data->m_Bipolar[r]) v = 2 * v - 1;
    double h = v * items[0].GetAmount();
    const int n = std::clamp(m_ItemCounts[r], 0, kColumns);
    for (int c = 1; c < n; ++c) {
      const MModulationProcessorData::Item& item = items[c];
      MModulationSource* source = GetSourceOn(item.m_Source);
      if (!source) continue;
      void* itemState = SourceState(voice, item.m_Source);
      v = item.TransformValue(source->GetSourceValue(voice, itemState, m_Target, count, true));
      const double t = item.GetAmount();
      switch (item.m_Operator) {
        // At t = 0 each operator leaves h as it is. Mul with h = 0.8, t = 0.5 and v = 0.4 gives
        // 0.8 · 0.7 = 0.56; Max with h = 0.6, t = 0.5 and v = 1 goes half the way, to 0.8.
        case MModulationProcessorOp::Mul: h *= 1 - t + t * v; break;
        case MModulationProcessorOp::Add: h += t * v; break;
        case MModulationProcessorOp::Sub: h -= t * v; break;
        case MModulationProcessorOp::Max: h += t * (std::max(v, h) - h); break;
        case MModulationProcessorOp::Min: h += t * (std::min(v, h) - h); break;
        default: break;
      }
    }
    s += h;
  }
  return s;
}

double MModulationProcessor::GetModulationValue(const MVoiceInfo& voice, int count) const {
  const bool rows = m_Enabled && m_RowCount >= 1;
  const bool drift = IsAnalogDriftEnabled();
  if (!rows && !drift) return 0;
  double s = 0;
  if (rows) {
    s = RowsValue(voice, count);
    // The shape sees the sum of all rows, before the depth. Drift is added after both, so neither
    // changes it.
    if (m_OutputShapeEnabled) {
      MLockerT<0> lock(m_Lock, true, 0);
      m_OutputShapeComputer.Initialize(const_cast<MEnvelope&>(m_OutputShape), 0, 0);
      s = m_OutputShapeComputer.Get(s);
    }
    s *= m_Data->m_Depth->GetProcessing();
  }
  if (drift) {
    double amount, speed, sampleRate;
    GetDriftSettings(amount, speed, sampleRate);
    // A single value has no walk to follow, so each call draws a new offset and advances the
    // voice's random state. With an own amount of 0.5 and a global one of 0.2 it lies within ±0.1.
    const double u = MModulationRandom::Draw(voice.m_RandomState);
    s += (u - 0.5) * (2 * m_Data->m_AnalogDrift->GetProcessing() * amount);
  }
  return s;
}

void MModulationProcessor::RowsValues(const MVoiceInfo& voice, float* out, float* row, float* stream, int count,
                                      int first) const {
  const vDSP_Length n = static_cast<vDSP_Length>(count);
  const int rows = std::clamp(m_RowCount, 0, kRows);
  for (int r = 0; r < rows; ++r) {
    // The first row is built directly in out, the others in row and then added. The three buffers
    // must not overlap, since stream is scratch while dst already holds part of the result.
    float* dst = r == 0 ? out : row;
    const MModulationProcessorData::Item* items = m_Data->m_Items[r];
    const int k0 = items[0].m_Source;
    MModulationSource* source = GetSourceOn(k0);
    if (!source) {
      // Later rows add to out, so it must hold zeros even when the first row has no source.
      if (r == 0) vDSP_vclr(out, 1, n);
      continue;
    }
    const double amount = items[0].GetAmount();
    // A source that holds still for the block is evaluated once and spread over the row, which
    // saves generating its stream.
    if (source->IsConstantInBlock(voice, SourceState(voice, k0), count)) {
      double v = items[0].TransformValue(source->GetSourceValue(voice, SourceState(voice, k0), m_Target, count, true));
      if (m_Data->m_Bipolar[r]) v = 2 * v - 1;
      const float value = static_cast<float>(v * amount);
      vDSP_vfill(&value, dst, 1, n);
    } else {
      // dst can serve as the scratch for zeros, because nothing of this row has been written to it
      // yet.
      const float* s = StreamOrZeros(*m_Manager, voice, m_Target, k0, count, first, dst);
      if (items[0].m_Invert || items[0].m_ShapeEnabled) {
        items[0].TransformValues(dst, s, count);
        s = dst;
      }
      // The amount is applied on the way from the stream into the row.
      const float t = static_cast<float>(amount);
      // Spreads to −1..1 and scales in one pass, as (2s − 1) · t = s · 2t − t: with s = 0.75 and t
      // = 0.5 both sides are 0.25. An amount of 1 needs only a copy, and none if the values are
      // already in dst.
      if (m_Data->m_Bipolar[r]) MArray_MultiplyThenAdd_FloatPtr(dst, s, count, 2 * t, -t);
      else if (std::fabs(amount - 1) >= 1e-10) vDSP_vsmul(s, 1, &t, dst, 1, n);
      else if (s != dst) std::memcpy(dst, s, static_cast<size_t>(count) * sizeof(float));
    }
    const int itemCount = std::clamp(m_ItemCounts[r], 0, kColumns);
    for (int c = 1; c < itemCount; ++c) {
      const MModulationProcessorData::Item& item = items[c];
      MModulationSource* further = GetSourceOn(item.m_Source);
      if (!further) continue;
      const float t = static_cast<float>(item.GetAmount());
      if (further->IsConstantInBlock(voice, SourceState(voice, item.m_Source), count)) {
        void* state = SourceState(voice, item.m_Source);
        const float v =
            static_cast<float>(item.TransformValue(further->GetSourceValue(voice, state, m_Target, count, true)));
        switch (item.m_Operator) {
          case MModulationProcessorOp::Mul: {
            // Further columns have amounts of 0..1, so the absolute value changes nothing and the
            // factor equals the one in RowsValue.
            const float factor = 1 - std::fabs(t) + v * t;
            vDSP_vsmul(dst, 1, &factor, dst, 1, n);
            break;
          }
          case MModulationProcessorOp::Add: MModulationOp_Add_FloatPtr(dst, count, v, t); break;
          case MModulationProcessorOp::Sub: MModulationOp_Sub_FloatPtr(dst, count, v, t); break;
          case MModulationProcessorOp::Max: MModulationOp_Max_FloatPtr(dst, count, v, t); break;
          case MModulationProcessorOp::Min: MModulationOp_Min_FloatPtr(dst, count, v, t); break;
          default: break;
        }
        continue;
      }
      // The scratch here must be stream and not dst, which now holds the row as the earlier items
      // left it.
      const float* s = StreamOrZeros(*m_Manager, voice, m_Target, item.m_Source, count, first, stream);
      if (item.m_Invert || item.m_ShapeEnabled) {
        item.TransformValues(stream, s, count);
        s = stream;
      }
      switch (item.m_Operator) {
        case MModulationProcessorOp::Mul: MModulationOp_Var_Mul_FloatPtr(dst, s, count, t); break;
        case MModulationProcessorOp::Add: MModulationOp_Var_Add_FloatPtr(dst, s, count, t); break;
        case MModulationProcessorOp::Sub: MModulationOp_Var_Sub_FloatPtr(dst, s, count, t); break;
        case MModulationProcessorOp::Max: MModulationOp_Var_Max_FloatPtr(dst, s, count, t); break;
        case MModulationProcessorOp::Min: MModulationOp_Var_Min_FloatPtr(dst, s, count, t); break;
        default: break;
      }
    }
    // Reached only by rows that were filled; a row without its first source has left the loop
    // above, so old contents of the buffer are not added.
    if (r > 0) vDSP_vadd(out, 1, row, 1, out, 1, n);
  }
}

void MModulationProcessor::GenerateModulationValues(const MVoiceInfo& voice, float* out, int count, int first) const {
  if (count <= 0) return;
  const vDSP_Length n = static_cast<vDSP_Length>(count);
  const bool rows = m_Enabled && m_RowCount >= 1;
  const bool drift = IsAnalogDriftEnabled();
  // Drift adds to what is in out, so without rows it has to start from zeros. With rows,
  // RowsValues fills out itself.
  if (!rows) vDSP_vclr(out, 1, n);
  if (rows) {
    float stackRow[kStackBlock];
    float stackStream[kStackBlock];
    MTemp pooled;
    float* row = stackRow;
    float* stream = stackStream;
    if (count > kStackBlock) {
      // One pooled buffer holds both scratch areas, row in the first half and stream in the
      // second. pooled is declared outside this branch so that the memory lasts through
      // RowsValues.
      row = static_cast<float*>(pooled.GetBuffer(2 * count * static_cast<int>(sizeof(float))));
      stream = row + count;
    }
    RowsValues(voice, out, row, stream, count, first);
    if (m_OutputShapeEnabled) {
      MLockerT<0> lock(m_Lock, true, 0);
      m_OutputShapeComputer.Initialize(const_cast<MEnvelope&>(m_OutputShape), 0, 0);
      m_OutputShapeComputer.GetByIndices(out, out, count);
    }
    const float depth = static_cast<float>(m_Data->m_Depth->GetProcessing());
    vDSP_vsmul(out, 1, &depth, out, 1, n);
  }
  // The walk lives in the voice's records, so a voice without them gets no drift in its stream.
  if (drift && voice.m_Modulation) {
    double amount, speed, sampleRate;
    GetDriftSettings(amount, speed, sampleRate);
    // Each call takes the next state in the list. An extra or a left-out call would shift the
    // parameters after it onto each other's walks.
    MAnalogDriftState* state = voice.m_Modulation->GetNextAnalogDriftState(voice);
    MModulationAddDriftWalk(*state, voice.m_RandomState, out, count, m_Data->m_AnalogDrift->GetProcessing() * amount,
                            speed, sampleRate);
  }
}

void MModulationProcessor::ApplyToBlock(float* positions, const float* offsets, int count) const {
  // Follows Apply step by step for a whole block, so that a stream and a single value land on the
  // same position.
  if (m_Domain == MModulationProcessorDomain::LinearFrequency) {
    for (int i = 0; i < count; ++i) positions[i] = static_cast<float>(LinearFrequency(positions[i], offsets[i]));
  } else {
    MArray_AddAndConvertFloat_FloatPtr(positions, offsets, count);
  }
  if (m_Circular) {
    const float ten = 10;
    vDSP_vsadd(positions, 1, &ten, positions, 1, static_cast<vDSP_Length>(count));
    MArray_Mod1_FloatPtr(positions, positions, count);
  } else {
    MArray_Limit_FloatPtr(positions, positions, count, 0.0f, 1.0f);
  }
}

// Like the float overload, but positions stay in double throughout and only the offsets have float
// precision.
void MModulationProcessor::ApplyToBlock(double* positions, const float* offsets, int count) const {
  if (m_Domain == MModulationProcessorDomain::LinearFrequency) {
    for (int i = 0; i < count; ++i) positions[i] = LinearFrequency(positions[i], offsets[i]);
  } else {
    MArray_AddAndConvertDouble_FloatPtr(positions, offsets, count);
  }
  if (m_Circular) {
    const double ten = 10;
    vDSP_vsaddD(positions, 1, &ten, positions, 1, static_cast<vDSP_Length>(count));
    MArray_Mod1_DoublePtr(positions, positions, count);
  } else {
    MArray_Limit_DoublePtr(positions, positions, count, 0.0, 1.0);
  }
}

// ---- Stored form ----------------------------------------------------------------------------
// Every key is written only away from its default and read back as its default when
// missing, so a state without the element resets the processor. Counts read from a state
// are held to 0..4: the processor has exactly 4 rows of 4 items.

void MModulationProcessor::Store(MXmlStore& store) {
  MXmlItem& element = *store.m_Item;
  const bool saving = store.IsSaving();
  if (saving) {
    if (!m_Enabled) element.SetAttribute("Enabled", MVariant(int8_t(0)));
    if (m_Circular) element.SetAttribute("Circular", MVariant(int8_t(1)));
    // The check leaves out the default at 0 and also keeps the index inside the table.
    if (m_Domain > 0 && m_Domain < MModulationProcessorDomain::Count)
      element.SetAttribute("Domain", MVariant(MModulationProcessorDomain::Names[m_Domain]));
  } else {
    // GetAttribute without a name reads the attribute that the HasAttribute just before it found,
    // so the two calls must stay together and in this order.
    m_Enabled = !element.HasAttribute("Enabled") || element.GetAttribute().GetInt8() != 0;
    m_Circular = element.HasAttribute("Circular") && element.GetAttribute().GetInt8() != 0;
    const int domain = MModulationProcessorDomain::ParseString(element.GetAttribute("Domain", MStringT<60>()));
    m_Domain = domain == MModulationProcessorDomain::LinearFrequency ? domain : MModulationProcessorDomain::Off;
  }
  m_Data->m_Depth->StoreValue(store, "Depth", m_Data->m_Depth->m_Value.m_Default);
  m_Data->m_AnalogDrift->StoreValue(store, "Analog", m_Data->m_AnalogDrift->m_Value.m_Default);
  if (saving) {
    if (m_RowCount != 0) element.SetAttribute("Count", MVariant(int32_t(m_RowCount)));
  } else {
    m_RowCount = element.HasAttribute("Count") ? std::clamp<int32_t>(element.GetAttribute().GetInt32(), 0, kRows) : 0;
  }

  // Has to follow the reading of "Count", since the loop covers the rows just loaded. Their
  // elements are named R0 to R3.
  const int rows = std::clamp(m_RowCount, 0, kRows);
  for (int r = 0; r < rows; ++r) {
    MXmlItem& row = *element.GetSubItem(Indexed("R", r));
    MXmlStore rowStore(store, &row);
    MModulationProcessorData::Item* items = m_Data->m_Items[r];
    if (saving) {
      if (m_ItemCounts[r] != 0) row.SetAttribute("Count", MVariant(int32_t(m_ItemCounts[r])));
      if (m_Data->m_Bipolar[r]) row.SetAttribute("UpAndDown", MVariant(int8_t(1)));
    } else {
      m_ItemCounts[r] = row.HasAttribute("Count") ? std::clamp<int32_t>(row.GetAttribute().GetInt32(), 0, kColumns) : 0;
      m_Data->m_Bipolar[r] = row.HasAttribute("UpAndDown") && row.GetAttribute().GetInt8() != 0;
    }
    // One attribute serves the whole row: saving sets it if any item's shape is enabled, and
    // loading applies it to each item that has a stored shape.
    const bool rowShapesEnabled = !saving && row.HasAttribute("Enabled") && row.GetAttribute().GetInt8() != 0;
    const int count = std::clamp(m_ItemCounts[r], 0, kColumns);
    for (int i = 0; i < count; ++i) {
      MModulationProcessorData::Item& item = items[i];
      const MStringT<60> source = Indexed("src", i);
      if (saving) {
        // Sources are saved by name and not by index, so a state still finds them when the
        // manager's list has another order.
        MModulationSource* s = m_Manager ? m_Manager->GetSource(item.m_Source) : nullptr;
        if (s) row.SetAttribute(MStringAndHashT<24>(source), MVariant(s->m_Name));
      } else {
        const MStringT<60> name = row.GetAttribute(MStringAndHashT<24>(source), MStringT<60>("Env 1"));
        // An unknown name gives −1 and is raised to 0, the first source. With an empty list
        // GetSource(0) is null and the item stays silent.
        item.m_Source = std::max(m_Manager ? m_Manager->GetSourceByName(name) : -1, 0);
      }
      {
        MLockerT<1> lock(item.m_Lock, true, saving ? 0 : 1);
        const MStringT<60> shapeName = Indexed("Transformation", i);
        if (saving) {
          // A shape is saved even while it is disabled, so its points are not lost when the user
          // turns it off.
          if (item.m_Shape) {
            MXmlItem* shape = row.GetSubItem(shapeName);
            if (item.m_ShapeEnabled) row.SetAttribute("Enabled", MVariant(int8_t(1)));
            MXmlStore shapeStore(store, shape);
            item.m_Shape->Store(shapeStore, 0);
          }
        } else if (row.HasSubItem(shapeName)) {
          MXmlItem* shape = row.GetSubItem();
          item.m_ShapeEnabled = rowShapesEnabled;
          // Takes item.m_Lock again while this scope holds it, so the lock has to allow nesting in
          // one thread. A shape that already exists is kept and loaded into.
          item.CreateTransformation();
          MXmlStore shapeStore(store, shape);
          item.m_Shape->Store(shapeStore, 1);
        } else {
          // A state without a shape for this item removes the present one; otherwise the old
          // sound's shape would survive the load.
          item.m_ShapeEnabled = false;
          delete item.m_ShapeComputer;
          item.m_ShapeComputer = nullptr;
          delete item.m_Shape;
          item.m_Shape = nullptr;
        }
      }
      item.m_Amount->StoreValue(rowStore, Indexed("x", i), 1.0);
      const MStringAndHashT<24> op(Indexed("op", i));
      const MStringAndHashT<24> invert(Indexed("invert", i));
      if (saving) {
        if (item.m_Operator > 0 && item.m_Operator < MModulationProcessorOp::Count)
          row.SetAttribute(op, MVariant(MModulationProcessorOp::Names[item.m_Operator]));
        if (item.m_Invert) row.SetAttribute(invert, MVariant(int8_t(1)));
      } else {
        const int parsed = MModulationProcessorOp::ParseString(row.GetAttribute(op, MStringT<60>()));
        // A missing or unknown operator parses as −1 and falls back to Mul.
        item.m_Operator = parsed >= 0 ? parsed : MModulationProcessorOp::Mul;
        item.m_Invert = row.HasAttribute(invert) && row.GetAttribute().GetInt8() != 0;
      }
    }
    if (!saving)
      for (int i = count; i < kColumns; ++i) items[i].Clear();
  }

  if (saving) {
    // Unlike the items' shapes, the output shape is saved only while it is enabled.
    if (m_OutputShapeEnabled) {
      element.SetAttribute("TransformationEnabled", MVariant(int8_t(1)));
      MXmlStore shapeStore(store, element.GetSubItem(MStringT<60>("Transformation")));
      m_OutputShape.Store(shapeStore, 0);
    }
    return;
  }
  m_OutputShapeEnabled = element.HasAttribute("TransformationEnabled") && element.GetAttribute().GetInt8() != 0;
  if (m_OutputShapeEnabled) {
    MXmlStore shapeStore(store, element.GetSubItem(MStringT<60>("Transformation")));
    m_OutputShape.Store(shapeStore, 1);
    // A stored shape without points would leave nothing to evaluate, so the constructor's points
    // are put back under the lock.
    if (m_OutputShape.GetCount() == 0) {
      MLockerT<1> lock(m_Lock, true, 1);
      m_OutputShape.AddEnvelopePoints(0, 1);
      m_OutputShape.AdvanceChangeStamp();
    }
  } else {
    MLockerT<1> lock(m_Lock, true, 1);
    m_OutputShape.AddEnvelopePoints(0, 1);
    m_OutputShape.AdvanceChangeStamp();
  }
  // Empties all rows and items that the state did not fill, so that raising a count later does not
  // bring back settings from before the load.
  for (int r = 0; r < kRows; ++r) {
    if (r >= rows) {
      m_ItemCounts[r] = 0;
      m_Data->m_Bipolar[r] = false;
    }
    for (int i = std::clamp(m_ItemCounts[r], 0, kColumns); i < kColumns; ++i) m_Data->m_Items[r][i].Clear();
  }
}
