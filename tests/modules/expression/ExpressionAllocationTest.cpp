// Evaluating compiled formulas allocates nothing: this binary replaces the global
// allocation functions with counting ones (outside the address-sanitizer build also malloc
// and its relatives) and evaluates the utility module's help-text formulas and others that
// reach every kind of node many times.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "modules/expression/MExpression.h"

#include "support/CountingAllocator.h"

namespace {

using Expression = MExpressionT<double>;

TEST(ExpressionAllocation, EvaluationAllocatesNothing) {
  Expression::Parameters parameters;
  const char* names[] = {"x", "x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4", "p1", "p2", "SR", "N"};
  parameters.SetVariableCount(13);
  for (const char* name : names) parameters.m_Names.Add(MStringT<60>(name));
  parameters[11] = 48000;
  const char* formulas[] = {
      "0.3*x + 0.2*x1 - 0.3*x2 - 0.1*y1 + 0.4*y2",
      "sin(1000 * 2 * pi * n / sr)",
      "x > 0 ? limit(x*p1, -1, 1) : rand(0.1) - tanh(-x) ^ 2",
      "fromm11(x, -1, 1) + from01(p2, 0, 1) + log(abs(x) + 1, 2) % 1",
  };
  std::unique_ptr<Expression::Item> trees[4];
  for (int k = 0; k < 4; ++k) trees[k].reset(Expression::Parse(formulas[k], parameters));

  double sum = 0;
  t_Allocations = 0;
  t_Armed = true;
  for (int n = 0; n < 20000; ++n) {
    parameters[0] = (n % 200) / 100.0 - 1;
    parameters[12] = n;
    for (auto& tree : trees) sum += tree->Get(parameters);
    parameters[1] = parameters[0];
  }
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
  EXPECT_TRUE(sum == sum);
}

}  // namespace
