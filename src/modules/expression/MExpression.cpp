/*
 * Turns the text of a formula into a tree of nodes and computes its value. Parse hands the text to
 * ParseBlock, which calls itself for each parenthesis and function argument and keeps one list of
 * operands and one of pending operators. MergeOperators moves operands under their operator by the
 * precedence in OperatorDescriptors, until one root is left. Get then walks that tree recursively,
 * passing along the Parameters that belong to the variables. Variables must be added before
 * parsing, because the tree stores their indices and an unknown name becomes the constant 0.
 */
#include "modules/expression/MExpression.h"

#include <cmath>
#include <memory>

#include "kernel/MException.h"
#include "kernel/MRand.h"
#include "kernel/MStringFormatter.h"

namespace {

// Serves as the threshold for truth, the tolerance of the comparisons and the floor for divisors
// and logarithm arguments, so changing it shifts all of these together.
constexpr double kTrue = 1e-10;

bool IsDigit(MChar c) { return c >= '0' && c <= '9'; }
bool IsLetter(MChar c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Where a run of symbol characters ends.
bool EndsSymbol(MChar c) { return IsLetter(c) || IsDigit(c) || c == '!' || c == '(' || c == '-' || c == ','; }
// A NaN fails the comparison and therefore counts as false.
bool IsTrue(double a) { return std::fabs(a) >= kTrue; }

// The count characters of text from start against a name, ignoring the case of A to Z.
bool SameName(const MStringT<60>& text, int start, int count, const char* name) {
  for (int i = 0; i < count; ++i) {
    // Stops at the end of a shorter name, so nothing past its terminator is read.
    if (name[i] == 0) return false;
    if (MChar(text[start + i]).GetLowerCase() != MChar(static_cast<unsigned char>(name[i])).GetLowerCase()) return false;
  }
  // The name must end here too: "sin" in the text does not match "sinh".
  return name[count] == 0;
}
bool SameName(const MStringT<60>& text, int start, int count, const MStringT<60>& name) {
  if (name.GetLength() != count) return false;
  for (int i = 0; i < count; ++i)
    if (MChar(text[start + i]).GetLowerCase() != MChar(name[i]).GetLowerCase()) return false;
  return true;
}

struct NamedConstant {
  const char* m_Name;
  double m_Value;
};
// ParseBlock looks here before it tries operators and variables, so a variable called "e" or "PI"
// cannot be reached from a formula.
constexpr NamedConstant kConstants[] = {
    {"pi", 3.141592653589793}, {"e", 2.718281828459045}, {"ln2", 0.6931471805599453}, {"sqrt2", 1.4142135623730951}};

[[noreturn]] void Throw(const char* format, const MStringT<60>& text) {
  throw MException("", MStringT<60>::Format(format).arg(text), 0);
}

// Appends a new node to a list that owns its nodes; the node is freed if the list cannot
// grow.
template <class List, class Node>
void Append(List& list, std::unique_ptr<Node> node) {
  // The room is made while the unique_ptr still owns the node. Releasing it first would leak the
  // node if the allocation threw.
  list.AllocateUp(list.GetCount() + 1);
  list.Add(node.release());
}

}  // namespace

// ---- Variable set ----------------------------------------------------------------------

template <class T>
void MExpressionT<T>::Parameters::SetVariableCount(int count) {
  if (count < 0) count = 0;
  const int current = m_Values.GetCount();
  if (count > current) m_Values.AddMultiple(count - current, MValue());
  else m_Values.DeleteAllFrom(count);
  // Resizing may move the entries in memory, which would leave their pointers aimed at the old
  // storage.
  PointOwnValues();
  // The size requested is at least the present number of names, so lowering the variable count
  // does not cut names off.
  m_Names.AllocateSpecific(count > m_Names.GetCount() ? count : m_Names.GetCount());
}

template <class T>
void MExpressionT<T>::Parameters::Clear() {
  m_Names.Clear(0, 1);
  m_Values.Clear(0, 1);
}

// Returns the index of the new value, while the parser looks up the index of the name, so both
// lists must be equally long before the call for the two to agree. Duplicates are accepted, and
// the parser then finds the first. Trees already parsed hold indices, so the order of variables
// must not change under them.
template <class T>
int MExpressionT<T>::Parameters::AddVariable(const MStringT<60>& name) {
  m_Names.Add(name);
  m_Values.Add(MValue());
  PointOwnValues();
  return m_Values.GetCount() - 1;
}

// A null pointer switches the entry back to its own value. The external variable must outlive its
// binding, since just its address is kept. The index must be that of an existing entry.
template <class T>
void MExpressionT<T>::Parameters::Bind(int index, T* external) {
  MValue& entry = m_Values[index];
  entry.m_External = external != nullptr;
  entry.m_Pointer = external ? external : &entry.m_Value;
}

// Entries bound to an external variable are left alone, as their target does not move with the
// list.
template <class T>
void MExpressionT<T>::Parameters::PointOwnValues() {
  for (int i = 0; i < m_Values.GetCount(); ++i)
    if (!m_Values[i].m_External) m_Values[i].m_Pointer = &m_Values[i].m_Value;
}

// ---- Evaluation ------------------------------------------------------------------------

template <class T>
T MExpressionT<T>::UnaryOperator::Get(Parameters& parameters) noexcept {
  // The operand was set by MergeOperators, and m_Function1 is filled in for the table rows of
  // arity 1.
  return this->m_Descriptor->m_Function1(this->m_Operands[0]->Get(parameters));
}

// Both sides are computed before the function is called, so "&&" and "||" do not short-circuit.
// The fixed order, left then right, also fixes which side gets the first draw when both use rand.
template <class T>
T MExpressionT<T>::BinaryOperator::Get(Parameters& parameters) noexcept {
  const T a = this->m_Operands[0]->Get(parameters);
  const T b = this->m_Operands[1]->Get(parameters);
  return this->m_Descriptor->m_Function2(a, b);
}

template <class T>
T MExpressionT<T>::TernaryOperator::Get(Parameters& parameters) noexcept {
  // Every operand is evaluated, in order: the conditional does not short-circuit.
  const T a = this->m_Operands[0]->Get(parameters);
  const T b = this->m_Operands[1]->Get(parameters);
  const T c = this->m_Operands[2]->Get(parameters);
  return this->m_Descriptor->m_Function3(a, b, c);
}

// ---- Parsing ---------------------------------------------------------------------------

template <class T>
typename MExpressionT<T>::Item* MExpressionT<T>::Parse(MStringT<60> text, Parameters& parameters) {
  typename MStringT<60>::CutOffClassificators::Whitespace blanks;
  // ParseBlock has no case for blanks: one left in would join a run of symbols, and " +" would
  // match no operator. The text is a copy, so the caller's string stays as it was.
  text.CutOffInsideT(blanks);
  int position = 0;
  // Held in a unique_ptr so that the tree is freed if the check below throws. Text is left over
  // when the outer block stops early, as "1)+2" does after the parenthesis.
  std::unique_ptr<Item> root(ParseBlock(text, parameters, position));
  if (position < text.GetLength()) Throw("Expression '{0}' terminated before ending.", text);
  return root.release();
}

template <class T>
typename MExpressionT<T>::Item* MExpressionT<T>::ParseBlock(const MStringT<60>& text, Parameters& parameters,
                                                            int& position, int nesting) {
  // Each nested block costs a stack frame here and a level of the tree.
  if (nesting >= kMaxDepth) Throw("Expression '{0}' is nested too deeply.", text);
  // Both lists belong to this block alone, so an operator cannot take operands from outside its
  // parentheses. If something throws, the lists free the nodes they still hold.
  MList<Item> items;
  MList<Operator> operators;
  // Tells a prefix sign from a binary one. It starts out false, but a prefix is also accepted
  // while the block has no items yet.
  bool afterOperator = false;
  const int length = text.GetLength();
  while (position < length) {
    const MChar c = text[position];
    if (c == '(') {
      ++position;
      Append(items, std::unique_ptr<Item>(ParseBlock(text, parameters, position, nesting + 1)));
      afterOperator = false;
      continue;
    }
    // The terminator is consumed here, so the caller continues right behind it. A comma ends a
    // block just as a parenthesis does, which lets a function argument be parsed as an ordinary
    // block.
    if (c == ')' || c == ',') {
      ++position;
      break;
    }
    // In "2*-3" the minus becomes part of the number, while in "2-3" it follows an operand and
    // stays an operator. A minus at the start of a block goes through the prefix row instead,
    // whose precedence 0 binds tighter than "^": "-2^2" gives 4.
    if (IsDigit(c) || (c == '-' && afterOperator && position + 1 < length && IsDigit(text[position + 1]))) {
      const int start = position++;
      while (position < length && (IsDigit(text[position]) || text[position] == '.')) ++position;
      if (position < length && (text[position] == 'e' || text[position] == 'E')) {
        // An exponent needs an explicit sign: "1e+5" is a number, "1e5" is an error.
        if (position + 1 >= length || (text[position + 1] != '+' && text[position + 1] != '-'))
          throw MException("", "Invalid floating point number.", 0);
        position += 2;
        while (position < length && IsDigit(text[position])) ++position;
      }
      Append(items, std::make_unique<Constant>(text.GetSubString(start, position - start).GetDouble()));
      afterOperator = false;
      continue;
    }

    // The first character is taken whatever it is, so the loop moves on in every pass. This also
    // keeps "!=" whole, while "&&!" is split before the "!" and "*-" before the "-".
    const int start = position++;
    if (IsLetter(c)) {
      while (position < length && (IsLetter(text[position]) || IsDigit(text[position]))) ++position;
      const NamedConstant* named = nullptr;
      for (const NamedConstant& candidate : kConstants)
        if (SameName(text, start, position - start, candidate.m_Name)) named = &candidate;
      if (named) {
        Append(items, std::make_unique<Constant>(named->m_Value));
        afterOperator = false;
        continue;
      }
    } else {
      while (position < length && !EndsSymbol(text[position])) ++position;
    }
    const int count = position - start;

    const OperatorDescriptor* row = nullptr;
    // The first match wins, so the order of the table matters. The prefix "-" and "!" must stay in
    // rows 0 and 1, which the test below relies on, and the prefix "-" must come before the binary
    // one to be found after an operator.
    for (int r = 0; r < kOperatorCount && !row; ++r) {
      // A prefix "-" or "!" cannot follow an operand.
      if (r <= 1 && !afterOperator && items.GetCount() > 0) continue;
      if (SameName(text, start, count, OperatorDescriptors[r].m_Text)) row = &OperatorDescriptors[r];
    }
    // Neither constant nor operator: a variable if the name is known, otherwise 0 without an
    // error, so "foo+1" gives 1 when there is no foo. Operator names are tried first and hide
    // variables of the same name.
    if (!row) {
      int index = -1;
      for (int v = 0; v < parameters.m_Names.GetCount() && index < 0; ++v)
        if (SameName(text, start, count, parameters.m_Names[v])) index = v;
      if (index >= 0) Append(items, std::make_unique<Variable>(index));
      else Append(items, std::make_unique<Constant>(T(0)));
      afterOperator = false;
      continue;
    }

    // Finishes the pending operators that bind at least as tightly as the new one. In "2*3+4" the
    // "+" (40) completes "*" (30) first, while in "2+3*4" the "+" has to wait. Equal precedence
    // merges as well, so chains group from the left: "8-2-1" is 5 and "2^3^2" is 64.
    MergeOperators(text, items, operators, 1, row->m_Precedence);
    // For "a?b:c" the "?" has merged the condition into one item, and ":" merges b and then waits
    // for c as a ternary operator. Both have precedence 100, so "a?b:c?d:e" reads as
    // "(a?b:c)?d:e".
    switch (row->m_Arity) {
      case 1: Append(operators, std::unique_ptr<Operator>(std::make_unique<UnaryOperator>(row))); break;
      case 2: Append(operators, std::unique_ptr<Operator>(std::make_unique<BinaryOperator>(row))); break;
      case 3: Append(operators, std::unique_ptr<Operator>(std::make_unique<TernaryOperator>(row))); break;
      default: break;  // "?" only closes the condition
    }
    afterOperator = true;
    // The operator is already pending when its arguments are parsed. They land on the item list in
    // order, and the next merge picks them up.
    if (row->m_FunctionCall) {
      if (position >= length || text[position] != '(') Throw("Invalid function in '{0}'.", text);
      ++position;
      // Reads one block per argument, each ending at its own comma or parenthesis. In "max(1,2)"
      // the first block consumes "1," and the second "2)".
      for (int k = 0; k < row->m_Arity; ++k)
        Append(items, std::unique_ptr<Item>(ParseBlock(text, parameters, position, nesting + 1)));
      afterOperator = false;
    }
  }

  // The limit lies above every precedence in the table, so all pending operators are merged, and a
  // prefix without an operand is now an error.
  MergeOperators(text, items, operators, 0, 65535);
  if (items.GetCount() == 0) Throw("Expression '{0}' is empty.", text);
  // Operands with no operator between them end up here, such as "2x" or the call of an unknown
  // function, "foo(2)".
  if (items.GetCount() > 1) Throw("Expression '{0}' could not be completely parsed.", text);
  Item* root = items[0];
  // Takes the root out of the list, which would otherwise free it on return.
  items.Delete(0, 1);
  return root;
}

template <class T>
void MExpressionT<T>::MergeOperators(const MStringT<60>& text, MList<Item>& items, MList<Operator>& operators,
                                     char partial, int limit) {
  while (operators.GetCount() > 0) {
    Operator* last = operators[operators.GetCount() - 1];
    const OperatorDescriptor& row = *last->m_Descriptor;
    // A lower number binds tighter. The walk stops at the first operator that is too loose, and
    // those beneath it stay pending.
    if (row.m_Precedence > limit) return;
    const int arity = row.m_Arity;
    // Operands are the last items in the list: with 5 items and arity 2 they are items 3 and 4.
    const int first = items.GetCount() - arity;
    if (first < 0) {
      // A prefix operator that finds no item yet is left waiting, as the first minus is in "--x"
      // when the second arrives.
      if (partial && arity < 2) return;
      throw MException("", MStringT<60>::Format("Not enough arguments for '{0}' in '{1}'.").arg(row.m_Text).arg(text), 0);
    }
    int height = 0;
    for (int k = 0; k < arity; ++k)
      if (items[first + k]->m_Height > height) height = items[first + k]->m_Height;
    // Get recurses once per level, so the height bounds its stack use. Parentheses are not needed
    // to reach the limit: in "1+1+1" every further "+" puts the sum so far one level deeper.
    if (height >= kMaxDepth) Throw("Expression '{0}' is nested too deeply.", text);
    // Ownership moves from the lists to the operator without any step that can fail: the
    // items list has just shrunk, so appending the operator needs no storage.
    for (int k = 0; k < arity; ++k) last->m_Operands[k] = items[first + k];
    // Removing from the end keeps the remaining indices valid.
    for (int k = arity - 1; k >= 0; --k) items.Delete(first + k, 1);
    last->m_Height = height + 1;
    operators.Delete(operators.GetCount() - 1, 1);
    items.Add(last);
  }
}

// ---- Operator functions ----------------------------------------------------------------

template <class T>
T MExpressionT<T>::OpInv(const T& a) { return -a; }
template <class T>
T MExpressionT<T>::OpNOT(const T& a) { return IsTrue(a) ? 0 : 1; }
template <class T>
T MExpressionT<T>::OpAdd(const T& a, const T& b) { return a + b; }
template <class T>
T MExpressionT<T>::OpSub(const T& a, const T& b) { return a - b; }
template <class T>
T MExpressionT<T>::OpMul(const T& a, const T& b) { return a * b; }
// A divisor closer to zero than 1e-10 is replaced by 1e-10 with its sign kept, and zero counts as
// positive, so 1/0 gives 1e10.
template <class T>
T MExpressionT<T>::OpDiv(const T& a, const T& b) {
  T d = b;
  if (std::fabs(b) < kTrue) d = b < 0 ? -kTrue : kTrue;
  return a / d;
}
template <class T>
T MExpressionT<T>::OpExp(const T& a, const T& b) { return std::pow(a, b); }
// A divisor of 1e-10 or less, negative ones included, is taken as 1e-10. The result has the sign
// of a: -5 % 3 is -2.
template <class T>
T MExpressionT<T>::OpMod(const T& a, const T& b) { return std::fmod(a, b > kTrue ? b : T(kTrue)); }
// If either value is NaN the comparison fails and b is returned, so the order of arguments
// matters. OpMin behaves the same way.
template <class T>
T MExpressionT<T>::OpMax(const T& a, const T& b) { return a > b ? a : b; }
template <class T>
T MExpressionT<T>::OpMin(const T& a, const T& b) { return a < b ? a : b; }
// Arguments are value, lower and upper bound. The lower bound is applied last, so it wins when the
// bounds are swapped, and a NaN value becomes the lower bound.
template <class T>
T MExpressionT<T>::OpLimit(const T& a, const T& b, const T& c) {
  const T t = c < a ? c : a;
  return t > b ? t : b;
}
// The bounded forms below keep a value only while it compares inside, so a NaN becomes
// the upper bound.
template <class T>
T MExpressionT<T>::OpTo01(const T& a, const T& b, const T& c) {
  // Maps b to 0 and c to 1, so (15, 10, 20) gives 0.5. A range with b above c works too. With b
  // equal to c the division gives an infinity, which is clamped, or a NaN, which becomes 1.
  T q = (a - b) / (c - b);
  q = q < 1 ? q : 1;
  return q > 0 ? q : 0;
}
// Undoes OpTo01: (0.5, 10, 20) gives 15. Here b must not exceed c, or the two limits return b
// whatever a is.
template <class T>
T MExpressionT<T>::OpFrom01(const T& a, const T& b, const T& c) {
  T v = (c - b) * a + b;
  v = v < c ? v : c;
  return v > b ? v : b;
}
template <class T>
T MExpressionT<T>::OpTom11(const T& a, const T& b, const T& c) { return 2 * OpTo01(a, b, c) - 1; }
template <class T>
T MExpressionT<T>::OpFromm11(const T& a, const T& b, const T& c) {
  // Moves a from -1..1 to 0..1 before scaling, so 0 lands in the middle: (0, 10, 20) gives 15.
  T v = (c - b) * (T(0.5) * a + T(0.5)) + b;
  v = v < c ? v : c;
  return v > b ? v : b;
}
// Negative input gives 0 rather than the NaN of std::sqrt.
template <class T>
T MExpressionT<T>::OpSqrt(const T& a) { return a < 0 ? 0 : std::sqrt(a); }
template <class T>
T MExpressionT<T>::OpSqr(const T& a) { return a * a; }
template <class T>
T MExpressionT<T>::OpAbs(const T& a) { return std::fabs(a); }
template <class T>
T MExpressionT<T>::OpExp(const T& a) { return std::exp(a); }
template <class T>
T MExpressionT<T>::OpSin(const T& a) { return std::sin(a); }
template <class T>
T MExpressionT<T>::OpCos(const T& a) { return std::cos(a); }
template <class T>
T MExpressionT<T>::OpTan(const T& a) { return std::tan(a); }
template <class T>
T MExpressionT<T>::OpSinh(const T& a) { return std::sinh(a); }
template <class T>
T MExpressionT<T>::OpCosh(const T& a) { return std::cosh(a); }
template <class T>
T MExpressionT<T>::OpTanh(const T& a) { return std::tanh(a); }
// Has no floor, in contrast to OpDiv: inv(0) is infinite.
template <class T>
T MExpressionT<T>::OpInvert(const T& a) { return 1 / a; }
template <class T>
T MExpressionT<T>::OpASin(const T& a) { return std::asin(a); }
template <class T>
T MExpressionT<T>::OpACos(const T& a) { return std::acos(a); }
template <class T>
T MExpressionT<T>::OpATan(const T& a) { return std::atan(a); }
// Zero and negative input are raised to 1e-10, so the result does not drop below about -23.03.
template <class T>
T MExpressionT<T>::OpLn(const T& a) { return std::log(a < kTrue ? T(kTrue) : a); }
template <class T>
T MExpressionT<T>::OpLog10(const T& a) { return std::log10(a < kTrue ? T(kTrue) : a); }
// The base comes second: log(8, 2) is 3.
template <class T>
T MExpressionT<T>::OpLog(const T& a, const T& b) { return OpLn(a) / OpLn(b); }
template <class T>
T MExpressionT<T>::OpSgn(const T& a) { return a == 0 ? 0 : (a < 0 ? -1 : 1); }
template <class T>
T MExpressionT<T>::OpFloor(const T& a) { return std::floor(a); }
template <class T>
T MExpressionT<T>::OpCeil(const T& a) { return std::ceil(a); }
// Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2.
template <class T>
T MExpressionT<T>::OpRound(const T& a) { return std::floor(a + T(0.5)); }
// Draws from the shared global generator, so evaluating the same tree again gives another value.
template <class T>
T MExpressionT<T>::OpRand(const T& a) {
  // The factor is 1 / 4294967295; dropping the largest draw keeps the result below a.
  unsigned int draw = MRandT<MRandBase, unsigned int>::Global.Next();
  if (draw == 4294967295u) draw = 0;
  return a * T(2.3283064370807974e-10) * T(draw);
}
// Inverse of OpFFrom01, on a logarithmic scale: 20 gives 0, 200 gives a third and 20000 gives 1.
// Values outside are clamped.
template <class T>
T MExpressionT<T>::OpF01(const T& a) {
  T v = OpLn(a) * T(0.14476482730108395) - T(0.4336766652213271);
  v = v < 1 ? v : 1;
  return v > 0 ? v : 0;
}
template <class T>
T MExpressionT<T>::OpFFrom01(const T& a) {
  // 20 * 1000^a, held between 20 and 20000.
  T x = a * T(6.907755278982137) + T(2.995732273553991);
  // The limits are ln 20 and ln 20000. Clamping the exponent before std::exp keeps a large a from
  // overflowing.
  x = x < T(9.903487552536127) ? x : T(9.903487552536127);
  x = x > T(2.995732273553991) ? x : T(2.995732273553991);
  return std::exp(x);
}
// The factor is 20 / ln 10, so 10 gives 20. The floor in OpLn makes zero and negative input come
// out at about -200.
template <class T>
T MExpressionT<T>::OpToDB(const T& a) { return OpLn(a) * T(8.685889638065037); }
// The factor is ln 10 / 20, the inverse of OpToDB: 20 gives 10.
template <class T>
T MExpressionT<T>::OpFromDB(const T& a) { return std::exp(a * T(0.11512925464970228)); }
// Values less than 1e-10 apart count as equal, so 0.1+0.2==0.3 holds. The ordered comparisons
// below use the same tolerance. With a NaN both "==" and "!=" give 0.
template <class T>
T MExpressionT<T>::OpE(const T& a, const T& b) { return std::fabs(a - b) < kTrue ? 1 : 0; }
template <class T>
T MExpressionT<T>::OpNE(const T& a, const T& b) { return std::fabs(a - b) >= kTrue ? 1 : 0; }
template <class T>
T MExpressionT<T>::OpL(const T& a, const T& b) { return a < b - kTrue ? 1 : 0; }
template <class T>
T MExpressionT<T>::OpLE(const T& a, const T& b) { return a <= b + kTrue ? 1 : 0; }
template <class T>
T MExpressionT<T>::OpG(const T& a, const T& b) { return b < a - kTrue ? 1 : 0; }
template <class T>
T MExpressionT<T>::OpGE(const T& a, const T& b) { return b <= a + kTrue ? 1 : 0; }
template <class T>
T MExpressionT<T>::OpAND(const T& a, const T& b) { return IsTrue(a) && IsTrue(b) ? 1 : 0; }
template <class T>
T MExpressionT<T>::OpOR(const T& a, const T& b) { return IsTrue(a) || IsTrue(b) ? 1 : 0; }
template <class T>
T MExpressionT<T>::OpXOR(const T& a, const T& b) { return IsTrue(a) != IsTrue(b) ? 1 : 0; }
// Both branches have been computed by the time this picks one, so a rand in the branch not taken
// still uses up a draw.
template <class T>
T MExpressionT<T>::OpIf(const T& a, const T& b, const T& c) { return IsTrue(a) ? b : c; }

// ---- Operator table --------------------------------------------------------------------

template <class T>
const typename MExpressionT<T>::OperatorDescriptor MExpressionT<T>::OperatorDescriptors[kOperatorCount] = {
    {1, 0, false, "-", &OpInv, nullptr, nullptr},
    {1, 0, false, "!", &OpNOT, nullptr, nullptr},
    {2, 40, false, "+", nullptr, &OpAdd, nullptr},
    {2, 40, false, "-", nullptr, &OpSub, nullptr},
    {2, 30, false, "*", nullptr, &OpMul, nullptr},
    {2, 30, false, "/", nullptr, &OpDiv, nullptr},
    {2, 20, false, "^", nullptr, static_cast<T (*)(const T&, const T&)>(&OpExp), nullptr},
    {2, 20, false, "%", nullptr, &OpMod, nullptr},
    {2, 10, true, "max", nullptr, &OpMax, nullptr},
    {2, 10, true, "min", nullptr, &OpMin, nullptr},
    {3, 10, true, "limit", nullptr, nullptr, &OpLimit},
    {3, 10, true, "to01", nullptr, nullptr, &OpTo01},
    {3, 10, true, "from01", nullptr, nullptr, &OpFrom01},
    {3, 10, true, "tom11", nullptr, nullptr, &OpTom11},
    {3, 10, true, "fromm11", nullptr, nullptr, &OpFromm11},
    {1, 10, true, "sqrt", &OpSqrt, nullptr, nullptr},
    {1, 10, true, "sqr", &OpSqr, nullptr, nullptr},
    {1, 10, true, "abs", &OpAbs, nullptr, nullptr},
    {1, 10, true, "exp", static_cast<T (*)(const T&)>(&OpExp), nullptr, nullptr},
    {1, 10, true, "sin", &OpSin, nullptr, nullptr},
    {1, 10, true, "cos", &OpCos, nullptr, nullptr},
    {1, 10, true, "tan", &OpTan, nullptr, nullptr},
    {1, 10, true, "sinh", &OpSinh, nullptr, nullptr},
    {1, 10, true, "cosh", &OpCosh, nullptr, nullptr},
    {1, 10, true, "tanh", &OpTanh, nullptr, nullptr},
    {1, 10, true, "inv", &OpInvert, nullptr, nullptr},
    {1, 10, true, "asin", &OpASin, nullptr, nullptr},
    {1, 10, true, "acos", &OpACos, nullptr, nullptr},
    {1, 10, true, "atan", &OpATan, nullptr, nullptr},
    {1, 10, true, "ln", &OpLn, nullptr, nullptr},
    {1, 10, true, "log10", &OpLog10, nullptr, nullptr},
    {2, 10, true, "log", nullptr, &OpLog, nullptr},
    {1, 10, true, "sgn", &OpSgn, nullptr, nullptr},
    {1, 10, true, "floor", &OpFloor, nullptr, nullptr},
    {1, 10, true, "ceil", &OpCeil, nullptr, nullptr},
    {1, 10, true, "round", &OpRound, nullptr, nullptr},
    {1, 10, true, "rand", &OpRand, nullptr, nullptr},
    {1, 10, true, "f01", &OpF01, nullptr, nullptr},
    {1, 10, true, "ffrom01", &OpFFrom01, nullptr, nullptr},
    {1, 10, true, "todb", &OpToDB, nullptr, nullptr},
    {1, 10, true, "fromdb", &OpFromDB, nullptr, nullptr},
    {2, 50, false, "==", nullptr, &OpE, nullptr},
    {2, 50, false, "!=", nullptr, &OpNE, nullptr},
    {2, 50, false, "<", nullptr, &OpL, nullptr},
    {2, 50, false, "<=", nullptr, &OpLE, nullptr},
    {2, 50, false, ">", nullptr, &OpG, nullptr},
    {2, 50, false, ">=", nullptr, &OpGE, nullptr},
    {2, 60, false, "&&", nullptr, &OpAND, nullptr},
    {2, 60, false, "||", nullptr, &OpOR, nullptr},
    {2, 60, false, "^^", nullptr, &OpXOR, nullptr},
    {0, 100, false, "?", nullptr, nullptr, nullptr},
    {3, 100, false, ":", nullptr, nullptr, &OpIf},
};

// The member templates are defined in this source file, so other sources can link against just the
// types instantiated here. Another T needs its own line.
template class MExpressionT<double>;
