// Formulas from outside text (presets, state chunks, typing): the first byte chooses the
// variable set and whether the text is buried under more parentheses than the depth cap
// allows; the rest is the formula, read as UTF-8. Every failure must be an MException; a
// buried text must always be refused; a compiled tree must stay within the cap, record its
// true height, and evaluate with any variable values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "io/MBuffer.h"
#include "kernel/MException.h"
#include "modules/expression/MExpression.h"

namespace {

using Expression = MExpressionT<double>;

// The height of a tree, walked without trusting the heights it records.
int Height(Expression::Item* item) {
  auto* node = dynamic_cast<Expression::Operator*>(item);
  if (!node) return 1;
  int arity = node->m_Descriptor->m_Arity;
  if (arity < 1 || arity > 3) std::abort();
  int height = 0;
  for (int k = 0; k < 3; ++k) {
    if ((k < arity) != (node->m_Operands[k] != nullptr)) std::abort();
    if (k < arity) {
      int below = Height(node->m_Operands[k]);
      if (below > height) height = below;
    }
  }
  return height + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  MStringT<60> text;
  MBuffer bytes;
  bytes.Attach(const_cast<uint8_t*>(data + 1), static_cast<long long>(size - 1));
  text.SetUTF8(bytes);
  const bool buried = mode & 0x80;
  if (buried) {
    MStringT<60> deep;
    deep.AppendCharacters(MChar('('), Expression::kMaxDepth + 1);
    deep << text;
    text = deep;
  }

  static const char* const kNames[] = {"x", "x1", "y1", "SR", "N", "p1", "e", "max", "foo", "A2", "b", "c"};
  const int count = mode & 0x3f;
  Expression::Parameters parameters;
  parameters.SetVariableCount(count);
  for (int i = 0; i < count; ++i) parameters.m_Names.Add(MStringT<60>(kNames[i % 12]));
  double outside = 0.5;
  if (count > 0 && (mode & 0x40)) parameters.Bind(count - 1, &outside);

  std::unique_ptr<Expression::Item> tree;
  try {
    tree.reset(Expression::Parse(text, parameters));
  } catch (MException&) {
    return 0;
  }
  if (buried) std::abort();
  const int height = Height(tree.get());
  if (height > Expression::kMaxDepth || height != tree->m_Height) std::abort();
  const double values[] = {0, 1, -1, 1e-11, 48000, INFINITY, NAN};
  for (double value : values) {
    for (int i = 0; i < count; ++i) parameters[i] = value;
    outside = value;
    volatile double result = tree->Get(parameters);
    (void)result;
  }
  return 0;
}
