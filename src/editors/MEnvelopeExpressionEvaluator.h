#pragma once
// MEnvelopeExpressionEvaluator: the envelope menu's "Expression evaluator", a text-entry
// window in which the user types a formula in the one variable "x" (the formula language
// of MExpressionT<double>, such as "ln(x^3 + 1) - sin(x*x)"); while typing, the envelope
// of the graph is replaced by points sampled from it. Below the field a knob "Number of
// points" (2 .. 256, 16 at first) sets how many points: equally spaced from the minimum to
// the maximum x of the envelope, each y clamped into the envelope's y range.
//
// Every edit of the text and every turn of the knob regenerates the points from the current
// text. A text that does not parse (empty, unbalanced, an unknown function) changes
// nothing and shows nothing: the points of the last valid formula stay. Closing the window,
// whichever way, keeps what the last regeneration made; nothing is undone on "Cancel".
//
// Threads: [main-thread]. The points are replaced under the envelope's own lock (the
// processing side reads the same envelope) in one go, so no reader sees a half-made list.
#include "dsp/MEnvelope.h"
#include "gui/dialogs/MEditTextDialog.h"
#include "params/MValue.h"

class MEnvelopeGraph;
class MKnob;

class MEnvelopeExpressionEvaluator : public MEditTextDialog {
 public:
  static constexpr int kMinimumPoints = 2;
  static constexpr int kMaximumPoints = 256;

  // [main-thread] The window "GraphExpression" over parent, titled "Expression evaluator",
  // an empty single-line field accepting every character, "Ok" and "Cancel", and the knob
  // "Count" in the panel below; graph (borrowed) must outlive it.
  MEnvelopeExpressionEvaluator(MControl& parent, MEnvelopeGraph& graph);
  ~MEnvelopeExpressionEvaluator() override;

  // [main-thread] Regenerates the envelope from the field's text and the point count (see
  // the header comment). A result that is not a number becomes the minimum y, so the
  // envelope never holds one. Parse failures are swallowed here.
  void OnExpressionChange(MOnNotifyParams& params);
  // The final text of "Ok": regenerated the same way.
  void OnExpressionEntered(MOnStringParams& params) { OnExpressionChange(params); }

  // Generates count points of text into envelope as OnExpressionChange does; false (and
  // the envelope untouched) when text does not parse.
  static bool Generate(MEnvelope& envelope, const MStringT<60>& text, int count);

  MValueNumber<int, int, 1, 0> m_PointCount;
  MEnvelopeGraph* m_Graph;  // borrowed
  MKnob* m_CountKnob = nullptr;  // owned by the control tree
};
