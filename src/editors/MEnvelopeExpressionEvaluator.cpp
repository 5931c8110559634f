#include "editors/MEnvelopeExpressionEvaluator.h"

#include <cmath>
#include <memory>

#include "editors/MEnvelopeGraph.h"
#include "gui/core/MContent.h"
#include "gui/values/MControlValue.h"
#include "kernel/MException.h"
#include "kernel/MLock.h"
#include "modules/expression/MExpression.h"

namespace {

using Expression = MExpressionT<double>;

// A formula whose parentheses do not pair up is refused: the parser closes an open block
// at the end of the text and reads a stray ")" as the end of the formula, either of which
// would sample a formula other than the one typed.
bool Balanced(const MStringT<60>& text) {
  int depth = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    if (text[i] == '(') ++depth;
    else if (text[i] == ')' && --depth < 0) return false;
  }
  return depth == 0;
}

}  // namespace

MEnvelopeExpressionEvaluator::MEnvelopeExpressionEvaluator(MControl& parent, MEnvelopeGraph& graph)
    : MEditTextDialog(parent, MStringT<60>("GraphExpression"), MStringT<60>("Expression evaluator"), MStringT<60>(), 1,
                      MCharFilter::All, 0, kSingleLine, 0),
      m_PointCount(MTypeStorage<int, int>(16), kMinimumPoints, kMaximumPoints),
      m_Graph(&graph) {
  m_OnChange.Add(this, &MEnvelopeExpressionEvaluator::OnExpressionChange);
  m_OnString.Add(this, &MEnvelopeExpressionEvaluator::OnExpressionEntered);
  m_CountKnob = GetClientControl().CreateLabelKnob(MContent(MStringT<60>("Number of points"), MContent::kValueOptions),
                                                   MStringT<60>("Count"), &m_PointCount, 0);
  m_CountKnob->m_OnChange.Add(this, &MEnvelopeExpressionEvaluator::OnExpressionChange);
}

MEnvelopeExpressionEvaluator::~MEnvelopeExpressionEvaluator() {
  // The knob is a child that outlives this part of the object: it must not reach the
  // point count any more.
  if (m_CountKnob) m_CountKnob->SetValue(nullptr, 0);
}

bool MEnvelopeExpressionEvaluator::Generate(MEnvelope& envelope, const MStringT<60>& text, int count) {
  if (!Balanced(text)) return false;
  Expression::Parameters parameters;
  const int x = parameters.AddVariable(MStringT<60>("x"));
  parameters[x] = 0;
  std::unique_ptr<Expression::Item> tree;
  try {
    tree.reset(Expression::Parse(text, parameters));
  } catch (MException&) {
    return false;
  }
  if (!tree) return false;
  const int n = count < kMinimumPoints ? kMinimumPoints : count > kMaximumPoints ? kMaximumPoints : count;
  MLockerT<1> locker(envelope.Lock, true, 1);
  const double x0 = envelope.MinX, w = envelope.MaxX - envelope.MinX, y0 = envelope.MinY, y1 = envelope.MaxY;
  envelope.Clear();
  envelope.AdvanceChangeStamp();
  const double spacing = w * (1.0 / (n - 1));
  for (int i = 0; i < n; ++i) {
    const double position = i * spacing + x0;
    parameters[x] = position;
    const double result = tree->Get(parameters);
    // max and min pass a NaN through; it lands on the minimum instead.
    const double y = std::isnan(result) ? y0 : std::fmax(y0, std::fmin(y1, result));
    envelope.Add(new MEnvelopeItem(position, y, 0));
  }
  envelope.Sort();
  envelope.RepairFull();
  envelope.AdvanceChangeStamp();
  return true;
}

void MEnvelopeExpressionEvaluator::OnExpressionChange(MOnNotifyParams&) {
  if (!m_Graph->GetPresetEnvelope()) return;
  MEnvelope& envelope = m_Graph->GetEnvelope();
  if (!Generate(envelope, GetEdit().GetText(), m_PointCount.GetValue())) return;
  MOnItemParams<int> changed;
  changed.m_Sender = m_Graph;
  changed.m_Item = -1;
  envelope.OnPointsChange.ExecuteImmediately(changed);
  if (MGraphEditor* editor = m_Graph->GetEditor()) editor->Invalidate();
}
