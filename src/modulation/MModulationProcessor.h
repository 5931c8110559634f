#pragma once
// MModulationProcessor: the modulation of one double parameter. For one voice it computes
// an offset to the parameter's control ratio (its 0..1 position) from the sources of a
// MModulationManager (modulation/MModulationManager.h):
//
//   4 rows of up to 4 items; the first item of a row gives the row's signal h, every
//   further item folds its own value v into h by its operator with its amount t:
//     "Mul" h·(1 − t + t·v)   "Add" h + t·v   "Sub" h − t·v
//     "Max" h + t·(max(v, h) − h)   "Min" h + t·(min(v, h) − h)
//   An item's value is its source's value, inverted (1 − x) and passed through its shape
//   when asked; a bipolar row maps its first value to 2v − 1. The rows are summed, the sum
//   may pass through the output shape, is scaled by Depth, and the voice's analog drift is
//   added.
//
// The processor then adds the offset to the position, in hertz in the "Linear frequency"
// domain (20 Hz to 20 kHz on a logarithmic scale, an offset of 1 being 10 kHz), and wraps
// (circular) or clamps the result into [0, 1].
//
// Owners (MParameterDoubleBase::EnableModulation) create one per modulatable parameter;
// it stores itself in the parameter's "MOD" element (Store). The evaluation members are
// virtual so that a test or a host may supply offsets of its own.
//
// Threads: the evaluation members run on audio threads and read counts, items and
// parameters without a lock; they allocate nothing once running (scratch blocks up to
// kStackBlock samples on the stack, larger ones from MTemp's reused pool). An item's shape is used and
// replaced only under the item's lock, the output shape under the processor's lock, both
// entered waiting: the main thread holds them only to load or edit a shape. Store runs
// while the plug-in holds its locks, so loading never races the audio thread.
#include <cmath>
#include <cstdint>

#include "dsp/MEnvelope.h"
#include "dsp/MEnvelopeComputer.h"
#include "dsp/MTemp.h"
#include "io/MXmlStore.h"
#include "kernel/MLock.h"
#include "modulation/MModulationManager.h"
#include "params/MParameter.h"
#include "params/MValue.h"
#include "params/MValueGain.h"
#include "params/MValueScale.h"
#include "presets/MPresetBase.h"

class MAudioPluginBase;
class MModulationProcessor;
class MParameterDoubleBase;
class MPlugin;
template <class V, class S>
class MParameterDoubleT;

// The domain the offset is added in.
struct MModulationProcessorDomain {
  enum Enum : int32_t { Off = 0, LinearFrequency = 1 };
  static constexpr int Count = 2;
  static const char* const Names[Count];
  // The value of a text (case ignored), -1 for none.
  static int ParseString(const MStringT<60>& text);
};

// How an item folds its value into its row's signal.
struct MModulationProcessorOp {
  enum Enum : int32_t { Mul = 0, Add = 1, Sub = 2, Max = 3, Min = 4 };
  static constexpr int Count = 5;
  static const char* const Names[Count];
  // The value of a text (case ignored), -1 for none.
  static int ParseString(const MStringT<60>& text);
};

// The Depth value: -1..1, its text "d% , max x" with d the depth in percent and x the
// target's text at the position the full depth reaches from the target's edited position.
class MValueModulationProcessorDepth : public MValueDouble {
 public:
  using MValueDouble::MValueDouble;
  MStringT<60> GetRatioText(double ratio) const override;
  // The text's number × 0.005 + 0.5.
  double ParseRatioText(const MStringT<60>& text) const override;

  // Borrowed; set by the processor.
  MParameter* m_Target = nullptr;
  const MModulationProcessor* m_Processor = nullptr;
};

class MModulationProcessorData {
 public:
  using AmountParameter = MParameterDoubleT<MValueScalePower11T<MValuePercents, 2>, double>;

  struct Item {
    Item();
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
    ~Item();

    // [audio-thread] x inverted when asked, then through the shape when it is on and exists.
    double TransformValue(double x) const;
    // [audio-thread] The same for count values; out may be in.
    void TransformValues(float* out, const float* in, int count) const;
    // [main-thread] Creates the shape, the identity line on -1..1, when there is none.
    void CreateTransformation();
    // Source -1, not inverted, "Mul", amount 1, shape off and deleted.
    void Clear();
    double GetAmount() const;

    // Index into the manager's sources; -1: none.
    int32_t m_Source = -1;
    bool m_Invert = false;
    int32_t m_Operator = MModulationProcessorOp::Mul;
    AmountParameter* m_Amount;
    bool m_ShapeEnabled = false;
    // Guards the shape and its computer.
    mutable MLock m_Lock;
    // Owned; null until created.
    MEnvelope* m_Shape = nullptr;
    // Owned; null until the shape is first evaluated.
    mutable MEnvelopeComputer* m_ShapeComputer = nullptr;
  };

  MModulationProcessorData();
  ~MModulationProcessorData();

  Item m_Items[4][4];
  // Per row: the first value maps to 2v − 1 ("UpAndDown").
  bool m_Bipolar[4] = {};
  MParameterDoubleT<MValueModulationProcessorDepth, double>* m_Depth;
  MParameterDoubleT<MValueScaleSqrT<MValuePercents>, double>* m_AnalogDrift;
};

class MModulationProcessor : public MPresetBase {
 public:
  static constexpr int kRows = 4;
  static constexpr int kColumns = 4;
  // Scratch blocks up to this many samples live on the stack.
  static constexpr int kStackBlock = 1024;

  // A free-standing processor: no manager, target or plug-in.
  MModulationProcessor() : MModulationProcessor(nullptr, nullptr, nullptr) {}
  // Bound to its manager (null: no sources), its target parameter and the target's
  // plug-in (all borrowed). Creates the data block, Depth, Analog drift and the 16
  // amounts, named after the target.
  MModulationProcessor(MModulationManager* manager, MParameterWithGUI* target, MPlugin* plugin);
  MModulationProcessor(MModulationManager& manager, MParameterWithGUI& target, MPlugin* plugin)
      : MModulationProcessor(&manager, &target, plugin) {}
  MModulationProcessor(const MModulationProcessor&) = delete;
  MModulationProcessor& operator=(const MModulationProcessor&) = delete;
  ~MModulationProcessor() override;

  // [main-thread] Registers Depth, Analog drift and A1 .. D4 with the plug-in under group.
  void AddParametersToPlugin(MAudioPluginBase& plugin, const MStringT<60>& group);

  // [audio-thread] The voice's offset, constant over a block of count samples. Draws one
  // random number from the voice when drift takes part.
  virtual double GetModulationValue(const MVoiceInfo& voice, int count) const;
  // [audio-thread] The modulated position: position plus the block's offset (Apply).
  double GetModulationValue(double position, const MVoiceInfo& voice, int count) const {
    return Apply(position, GetModulationValue(voice, count));
  }
  // [audio-thread] count per-sample offsets into out. first: where these samples start in
  // the owner's block when it reads the block in pieces (streams are cached per piece).
  virtual void GenerateModulationValues(const MVoiceInfo& voice, float* out, int count, int first = 0) const;
  // [audio-thread] Turns count positions into modulated positions in place; leaves them
  // when the processor is off, or has no rows and no drift.
  template <class T>
  void GenerateModulation(const MVoiceInfo& voice, T* positions, int count, int first = 0) const;
  // [audio-thread] Whether the offset cannot vary within a block: no drift and only
  // constant-only or switched-off sources.
  virtual bool IsConstantAlways() const;
  // [audio-thread] The plug-in's analog drift switch is on, its voices run under its locks
  // and this parameter's Analog drift is above 1e-8.
  virtual bool IsAnalogDriftEnabled() const;
  // Modulation reaches the parameter at all: enabled with rows, or drift.
  bool IsActive() const { return m_Enabled && (m_RowCount > 0 || IsAnalogDriftEnabled()); }

  // [main-thread] Analog drift's default becomes amount, its value amount clamped.
  void SetDefaultAnalogDrift(double amount);
  double GetDefaultAnalogDrift() const;

  // Saves or loads the settings on the store's current item (the "MOD" element).
  void Store(MXmlStore& store);

  // position + offset in the processor's domain, then wrapped or clamped into [0, 1].
  double Apply(double position, double offset) const;

  // Borrowed.
  MModulationManager* m_Manager;
  MParameterWithGUI* m_Target;
  MPlugin* m_Plugin;
  // Owned.
  MModulationProcessorData* m_Data;
  // While false the rows contribute nothing.
  bool m_Enabled = true;
  // The modulated position wraps into [0, 1) instead of being clamped.
  bool m_Circular = false;
  // Rows in use (0..4) and items in use per row (0..4).
  int32_t m_RowCount = 0;
  int32_t m_ItemCounts[kRows] = {};
  bool m_OutputShapeEnabled = false;
  // Guards the output shape; the shape's own lock.
  mutable MLock m_Lock;
  // Horizontal range 0..1, vertical -1..1; the identity line after construction.
  MEnvelope m_OutputShape;
  mutable MEnvelopeComputer m_OutputShapeComputer;
  int32_t m_Domain = MModulationProcessorDomain::Off;

  static constexpr double kLogTwenty = 2.995732273553991;    // ln 20
  static constexpr double kLogThousand = 6.907755278982137;  // ln 1000

 private:
  // The row sum before the output shape, Depth and drift.
  double RowsValue(const MVoiceInfo& voice, int count) const;
  // The rows into out (count floats), using row and stream as scratch (count floats each);
  // first: the piece's first sample in the owner's block.
  void RowsValues(const MVoiceInfo& voice, float* out, float* row, float* stream, int count, int first) const;
  // The source at index k when it is on; null when switched off, outside the list or
  // without a manager.
  MModulationSource* GetSourceOn(int k) const;
  // The instrument settings' drift amount and speed and the plug-in's sample rate.
  void GetDriftSettings(double& amount, double& speed, double& sampleRate) const;
  // The position mapping of the domain, then the wrap or clamp, for a block.
  void ApplyToBlock(float* positions, const float* offsets, int count) const;
  void ApplyToBlock(double* positions, const float* offsets, int count) const;
};

template <class T>
void MModulationProcessor::GenerateModulation(const MVoiceInfo& voice, T* positions, int count, int first) const {
  if (count <= 0 || !m_Enabled || (m_RowCount <= 0 && !IsAnalogDriftEnabled())) return;
  float stack[kStackBlock];
  MTemp pooled;
  float* offsets =
      count <= kStackBlock ? stack : static_cast<float*>(pooled.GetBuffer(count * static_cast<int>(sizeof(float))));
  GenerateModulationValues(voice, offsets, count, first);
  ApplyToBlock(positions, offsets, count);
}
