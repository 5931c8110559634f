// The formula evaluator: what formulas read as, the exact messages of texts that do not
// compile, the variable set, the shared random generator and the depth cap.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "kernel/MException.h"
#include "kernel/MRand.h"
#include "modules/expression/MExpression.h"

namespace {

using Expression = MExpressionT<double>;
using Random = MRandT<MRandBase, unsigned int>;

std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(text[i]);
  return out;
}

// Parse hands over ownership of the tree, so the unique_ptr frees it after the one evaluation. An
// exception from Parse passes through, which ParseError relies on.
double Evaluate(const std::string& formula, Expression::Parameters& parameters) {
  std::unique_ptr<Expression::Item> tree(Expression::Parse(MStringT<60>(const_cast<char*>(formula.c_str())), parameters));
  return tree->Get(parameters);
}

// With no variables defined, a name that is neither a constant nor a function still compiles and
// reads as 0, so "foo+1" gives 1.
double Evaluate(const std::string& formula) {
  Expression::Parameters none;
  return Evaluate(formula, none);
}

// The message of the MException that parsing throws, or "" when it compiles.
std::string ParseError(const std::string& formula, Expression::Parameters* parameters = nullptr) {
  Expression::Parameters none;
  try {
    Evaluate(formula, parameters ? *parameters : none);
  } catch (MException& exception) {
    EXPECT_EQ(exception.m_Code, 0);
    EXPECT_TRUE(exception.m_Caption.IsEmpty());
    return Text(exception.m_Message);
  }
  return "";
}

struct ValueCase {
  const char* m_Formula;
  double m_Value;
  double m_Tolerance;
};

// The prefix minus binds first, so -2^2 is (-2)^2 = 4. In 1?0:1?5:7 the first conditional is
// complete at the second "?" and becomes its condition: (1?0:1)?5:7 = 0?5:7 = 7. A divisor closer
// to 0 than 1e-10 is moved out to that size with its sign kept, so 1/-0.00000000001 gives -1e10.
// Comparisons take a difference of 1e-11 as equality. A tolerance of 0 demands the exact double.
TEST(Expression, FormulasReadAsTheGrammarSays) {
  const ValueCase cases[] = {
      // Unbalanced parentheses at the end, blanks dropped, names in any case.
      {"(1+2", 3, 0},
      {"1+2)", 3, 0},
      {"2 3", 23, 0},
      {"PI", 3.141592653589793, 0},
      {"Pi", 3.141592653589793, 0},
      {"pi", 3.141592653589793, 0},
      {"E", 2.718281828459045, 0},
      {"ln2*2+sqrt2", 2 * 0.6931471805599453 + 1.4142135623730951, 1e-15},
      {"SIN(0)", 0, 0},
      {"foo+1", 1, 0},
      {"sin x", 0, 0},
      // Numbers.
      {"1e+5", 1e5, 0},
      {"1E-2", 0.01, 1e-17},
      {"0.5", 0.5, 0},
      {"2*-3", -6, 0},
      // Binding and grouping: all infix operators from the left, prefix tightest.
      {"1+2*3", 7, 0},
      {"2^3^2", 64, 0},
      {"8-4-2", 2, 0},
      {"-2^2", 4, 0},
      {"0-2^2", -4, 0},
      {"1*-2^2", 4, 0},
      {"--1", 1, 0},
      {"1||0&&0", 0, 0},
      {"2+3<6", 1, 0},
      {"max(2,3)*2", 6, 0},
      {"2^sin(0)", 1, 0},
      // Conditionals: a later "?" closes an earlier complete conditional.
      {"1?2:3", 2, 0},
      {"0?2:3", 3, 0},
      {"1?0:1?5:7", 7, 0},
      {"1?0?5:6:7", 6, 0},
      // Guards of the table.
      {"1/0", 1e10, 0},
      {"1/-0.00000000001", -1e10, 0},
      {"7%3", 1, 0},
      {"7%0", std::fmod(7.0, 1e-10), 0},
      {"7%-2", std::fmod(7.0, 1e-10), 0},
      {"0.00000000001==0", 1, 0},
      {"1<1.00000000001", 0, 0},
      {"1<=1.00000000001", 1, 0},
      {"3!=3", 0, 0},
      {"!0", 1, 0},
      {"0.5^^0", 1, 0},
      {"limit(5,0,1)", 1, 0},
      {"limit(0.5,1,0)", 1, 0},
      {"to01(5,2,2)", 1, 0},
      {"to01(1,2,2)", 0, 0},
      {"tom11(3,2,4)", 0, 0},
      {"from01(0.25,2,6)", 3, 0},
      {"fromm11(2,2,6)", 6, 0},
      {"sqrt(-4)", 0, 0},
      {"round(-2.5)", -2, 0},
      {"sgn(-3)", -1, 0},
      {"log(8,2)", 3, 1e-15},
      {"ln(0)", std::log(1e-10), 0},
      {"todb(0)", -200, 1e-9},
      {"f01(20)", 0, 1e-12},
      {"f01(20000)", 1, 1e-12},
      {"ffrom01(2)", 20000, 1e-6},
      {"ffrom01(-1)", 20, 1e-9},
      {"fromdb(-6)", 0.5011872, 1e-7},
  };
  for (const ValueCase& c : cases) EXPECT_NEAR(Evaluate(c.m_Formula), c.m_Value, c.m_Tolerance) << c.m_Formula;
  // Non-finite values pass through.
  EXPECT_EQ(Evaluate("inv(0)"), INFINITY);
  // NaN compares unequal to everything, itself included, so no row of the table could express this
  // result.
  EXPECT_TRUE(std::isnan(Evaluate("asin(2)")));
}

// The quoted text is the formula after blanks are dropped. A missing argument counts as an empty
// expression, as in max(1), while a surplus one leaves the text not completely parsed. 1e5 fails
// where 1e+5 compiles: the exponent needs its sign.
TEST(Expression, TextsThatDoNotCompileThrowTheirMessage) {
  const struct {
    const char* m_Formula;
    const char* m_Message;
  } cases[] = {
      {"", "Expression '' is empty."},
      {" \t\n ", "Expression '' is empty."},
      {"max(1)", "Expression 'max(1)' is empty."},
      {"()", "Expression '()' is empty."},
      {"1+2)*2", "Expression '1+2)*2' terminated before ending."},
      {"1 + 2 ) * 2", "Expression '1+2)*2' terminated before ending."},
      {"1,2", "Expression '1,2' terminated before ending."},
      {"2(3)", "Expression '2(3)' could not be completely parsed."},
      {"(1)(2)", "Expression '(1)(2)' could not be completely parsed."},
      {"max(1,2,3)", "Expression 'max(1,2,3)' could not be completely parsed."},
      {".5", "Expression '.5' could not be completely parsed."},
      {"*2", "Not enough arguments for '*' in '*2'."},
      {"1+", "Not enough arguments for '+' in '1+'."},
      {"1?2", "Expression '1?2' could not be completely parsed."},
      {"sin+1", "Invalid function in 'sin+1'."},
      {"max", "Invalid function in 'max'."},
      {"1e5", "Invalid floating point number."},
      {"2e", "Invalid floating point number."},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseError(c.m_Formula), c.m_Message) << c.m_Formula;
}

TEST(Expression, VariablesAreBoundByIndexAndMatchedWithoutCase) {
  Expression::Parameters parameters;
  const int x = parameters.AddVariable("x");
  const int sr = parameters.AddVariable("SR");
  const int e = parameters.AddVariable("e");
  parameters.AddVariable("max");
  parameters[x] = 0.25;
  parameters[sr] = 48000;
  parameters[e] = 5;
  // Parsed once: the tree refers to the entries rather than to their values, so the changes below
  // show without parsing again. 0.25 * 48000 = 12000.
  std::unique_ptr<Expression::Item> tree(Expression::Parse("X*sr", parameters));
  EXPECT_EQ(tree->Get(parameters), 12000);
  parameters[x] = -1;
  EXPECT_EQ(tree->Get(parameters), -48000);
  // A bound entry reads the caller's value; unbinding returns to its own.
  double outside = 2;
  // Later changes to outside are seen without another Bind, so it has to live as long as it is
  // bound. 2 * 48000 = 96000.
  parameters.Bind(x, &outside);
  EXPECT_EQ(tree->Get(parameters), 96000);
  outside = 3;
  EXPECT_EQ(tree->Get(parameters), 144000);
  parameters.Bind(x, nullptr);
  EXPECT_EQ(tree->Get(parameters), -48000);
  // Constants and functions win over variables of the same name.
  EXPECT_EQ(Evaluate("e", parameters), 2.718281828459045);
  EXPECT_EQ(ParseError("max+1", &parameters), "Invalid function in 'max+1'.");
}

TEST(Expression, VariableSetsBeyondTheirInlineEntriesKeepTheirValues) {
  // Growing past 16 entries moves them to the heap: entries reading their own value must
  // follow, whether the set grows one by one or at once.
  Expression::Parameters oneByOne, atOnce;
  atOnce.SetVariableCount(40);
  EXPECT_EQ(atOnce.m_Names.GetCapacity(), 40);
  for (int i = 0; i < 40; ++i) {
    char text[4] = {'v', char('a' + i / 10), char('0' + i % 10), 0};
    MStringT<60> name(text);
    oneByOne.AddVariable(name);
    atOnce.m_Names.Add(name);
  }
  for (int i = 0; i < 40; ++i) oneByOne[i] = atOnce[i] = i * 10;
  for (Expression::Parameters* set : {&oneByOne, &atOnce}) {
    // Picks entry 0, entry 15 (the last to fit inline) and entry 39 (the last of all); values are
    // ten times the index.
    EXPECT_EQ(Evaluate("va0+vb5+vd9", *set), 0 + 150 + 390);
    EXPECT_EQ(Evaluate("vb7", *set), 170);
  }
  atOnce.Clear();
  EXPECT_EQ(atOnce.GetCount(), 0);
  EXPECT_EQ(atOnce.m_Names.GetCount(), 0);
  EXPECT_EQ(Evaluate("va0+1", atOnce), 1);
}

// The state from which the next draw is 4294967295.
uint64_t StateBeforeLargestDraw() {
  // The generator steps a 48-bit state as state * multiplier + 11 and draws its upper 32 bits.
  const uint64_t multiplier = 25214903917ull;
  uint64_t inverse = multiplier;  // Newton's iteration for the inverse modulo 2^64
  // An odd number is its own inverse modulo 8, so the start is right in 3 bits. Each round doubles
  // that (6, 12, 24, 48, 96), so six rounds are more than enough for 64.
  for (int i = 0; i < 6; ++i) inverse *= 2 - multiplier * inverse;
  // Upper 32 bits all ones give the largest draw; the low 16 do not show in it, so zeros will do.
  const uint64_t after = 0xFFFFFFFFull << 16;
  // Undoes one step: subtract the increment, then multiply by the inverse. Wrapping modulo 2^64
  // does no harm, since the mask keeps the low 48 bits and 2^48 divides 2^64.
  return ((after - 11) * inverse) & ((1ull << 48) - 1);
}

TEST(Expression, RandDrawsFromTheSharedGeneratorOncePerEvaluation) {
  Expression::Parameters none;
  std::unique_ptr<Expression::Item> draw(Expression::Parse("rand(10)", none));
  std::unique_ptr<Expression::Item> both(Expression::Parse("0?rand(1):rand(1)", none));
  // Seeding the global generator and a private copy alike keeps them in step as long as one
  // evaluation takes exactly one draw; an extra or missing draw shows at the next comparison.
  Random::Global.Seed(2024);
  Random copy(2024);
  for (int i = 0; i < 1000; ++i) {
    const double value = draw->Get(none);
    EXPECT_GE(value, 0);
    EXPECT_LT(value, 10);
    EXPECT_DOUBLE_EQ(value, 10 * 2.3283064370807974e-10 * copy.Next());
  }
  // Every operand of a conditional is evaluated, so both branches draw.
  both->Get(none);
  copy.Next();
  copy.Next();
  EXPECT_EQ(Random::Global.Next(), copy.Next());

  Random::Global.Seed(StateBeforeLargestDraw());
  Random check(StateBeforeLargestDraw());
  // ASSERT, because the check below means nothing unless the computed state really leads to the
  // largest draw.
  ASSERT_EQ(check.Next(), 4294967295u);
  // The factor used above is 1/4294967295, which would turn this draw into exactly 10; it gives 0
  // instead, keeping results below the bound.
  EXPECT_EQ(draw->Get(none), 0);
}

// 200 levels must compile and 5000 must be refused; where the cap lies between them is left open.
// Infix chains count too because grouping from the left nests them: 1+1+1 is (1+1)+1, one level
// deeper per operator.
TEST(Expression, DepthIsCappedForParenthesesAndOperatorChains) {
  const std::string tooDeep = "Expression '{0}' is nested too deeply.";
  struct Shape {
    const char* m_Name;
    std::string (*m_Make)(int levels);
  };
  const Shape shapes[] = {
      {"parentheses", [](int n) { return std::string(n, '(') + "1" + std::string(n, ')'); }},
      {"open parentheses", [](int n) { return std::string(n, '(') + "1"; }},
      {"functions", [](int n) {
         std::string s;
         for (int i = 0; i < n; ++i) s += "abs(";
         return s + "1" + std::string(n, ')');
       }},
      {"prefix chain", [](int n) { return std::string(n, '-') + "x"; }},
      {"infix chain", [](int n) {
         std::string s = "1";
         for (int i = 0; i < n; ++i) s += "+1";
         return s;
       }},
  };
  for (const Shape& shape : shapes) {
    EXPECT_EQ(ParseError(shape.m_Make(200)), "") << shape.m_Name;
    const std::string text = shape.m_Make(5000);
    std::string expected = tooDeep;
    expected.replace(expected.find("{0}"), 3, text);
    EXPECT_EQ(ParseError(text), expected) << shape.m_Name;
  }
  // Index 4 is the infix chain, so the order of shapes matters here: 1 plus 200 ones is 201.
  EXPECT_EQ(Evaluate(shapes[4].m_Make(200)), 201);
  EXPECT_EQ(Evaluate(std::string(201, '-') + "1"), -1);
}

TEST(Expression, EvaluationCannotThrow) {
  Expression::Parameters none;
  std::unique_ptr<Expression::Item> tree(Expression::Parse("1", none));
  // Settled at compile time and without calling Get, as noexcept does not evaluate its operand.
  static_assert(noexcept(tree->Get(none)));
  EXPECT_EQ(tree->Get(none), 1);
}

}  // namespace
