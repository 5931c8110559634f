#pragma once
// MExpressionT<double>: the formula evaluator. A short formula typed by the user (for
// example "sin(x*pi)*0.5") is compiled once by Parse into a tree of nodes, which is then
// evaluated as often as needed (typically once per audio sample) against a variable set
// whose values the caller changes between evaluations.
//
// Formulas: numbers (digits with "." and an optional exponent written "e+" or "e-"), the
// constants pi, e, ln2 and sqrt2, the variables of the set, the operators of
// OperatorDescriptors (functions are written name(argument, ...)), parentheses, and the
// conditional c?a:b. Names ignore the case of A to Z; a name that is neither constant,
// operator nor variable reads as 0. Characters 0 to 32 are dropped before parsing.
//
// Who calls it: the utility module's expression channels, the macro controls' parameter
// mappings and the envelope editor's formula entry. The texts come from presets, state
// chunks and the user, so Parse takes any text: every fault is an MException, nothing
// leaks then, and trees deeper than kMaxDepth levels (parentheses and operator chains
// alike) are refused, so neither parsing nor evaluation can exhaust the stack.
#include <cstdint>

#include "kernel/MList.h"
#include "kernel/MString.h"

template <class T>
class MExpressionT {
 public:
  // The deepest nesting of blocks and the tallest tree Parse accepts.
  static constexpr int kMaxDepth = 256;

  // The variables a formula may name: two parallel lists, the value entry at index i
  // belonging to the name at index i. Callers size the values with SetVariableCount, append
  // the names, and then between evaluations write each entry's own value or point the
  // entry at a value of their own (Bind). Not copyable: entries point into the set.
  class Parameters {
   public:
    struct MValue {
      T m_Value = 0;
      // What evaluation reads: m_Value of this entry, or the caller's value.
      T* m_Pointer = nullptr;
      // Set while m_Pointer goes to the caller's value.
      bool m_External = false;
    };

    Parameters() = default;
    Parameters(const Parameters&) = delete;
    Parameters& operator=(const Parameters&) = delete;
    ~Parameters() { Clear(); }

    // [main-thread] Sets the number of value entries to count (16 live inside the set,
    // more on the heap, grown to a power of two); new entries hold 0 and read their own
    // value. Makes room for exactly count names, which the caller appends. Entries that
    // read their own value are pointed at it again, since growth may move them.
    void SetVariableCount(int count);
    // [main-thread] Releases every name and empties both lists.
    void Clear();
    // [main-thread] Appends a variable reading its own value (0); returns its index.
    int AddVariable(const MStringT<60>& name);
    // [main-thread] Points the entry at the caller's value (borrowed: it must outlive every
    // evaluation), or back at its own value when external is null.
    void Bind(int index, T* external);

    int GetCount() const { return m_Values.GetCount(); }
    // The entry's own value, which evaluation reads unless the entry is bound.
    T& operator[](int index) { return m_Values[index].m_Value; }

    MStaticList<MValue, 16> m_Values;
    MStaticListC<MStringT<60>> m_Names;

   private:
    void PointOwnValues();
  };

  // A node of a compiled tree. The caller of Parse owns the root; each operator node owns
  // its operands.
  class Item {
   public:
    virtual ~Item() = default;
    // [audio-thread, lock-free] The node's value with the variables' current values.
    // Allocates nothing and throws nothing; non-finite values pass through. parameters must
    // be the set the tree was parsed against, or one with the same names in the same order.
    virtual T Get(Parameters& parameters) noexcept = 0;

    // Levels of the subtree under and including this node (1 for a leaf).
    int m_Height = 1;
  };

  class Constant : public Item {
   public:
    explicit Constant(T value) : m_Value(value) {}
    T Get(Parameters&) noexcept override { return m_Value; }
    T m_Value;
  };

  class Variable : public Item {
   public:
    explicit Variable(int32_t index) : m_Index(index) {}
    T Get(Parameters& parameters) noexcept override { return *parameters.m_Values[m_Index].m_Pointer; }
    int32_t m_Index;
  };

  // One row of the operator table.
  struct OperatorDescriptor {
    int32_t m_Arity;       // operands: 0 (the "?" separator), 1, 2 or 3
    int32_t m_Precedence;  // a smaller number binds tighter
    bool m_FunctionCall;   // written name(a, b, ...)
    const char* m_Text;
    T (*m_Function1)(const T& a);
    T (*m_Function2)(const T& a, const T& b);
    T (*m_Function3)(const T& a, const T& b, const T& c);
  };
  static constexpr int kOperatorCount = 52;
  // The rows in lookup order; see MExpression.cpp for what each computes.
  static const OperatorDescriptor OperatorDescriptors[kOperatorCount];

  // A node that applies a row of the table to its operands, evaluated first to last.
  class Operator : public Item {
   public:
    explicit Operator(const OperatorDescriptor* descriptor) : m_Descriptor(descriptor) {}
    ~Operator() override {
      for (Item* operand : m_Operands) delete operand;
    }
    const OperatorDescriptor* m_Descriptor;
    // Owned; filled when the parser reduces the operator, unused slots stay null.
    Item* m_Operands[3] = {nullptr, nullptr, nullptr};
  };
  class UnaryOperator : public Operator {
   public:
    using Operator::Operator;
    T Get(Parameters& parameters) noexcept override;
  };
  class BinaryOperator : public Operator {
   public:
    using Operator::Operator;
    T Get(Parameters& parameters) noexcept override;
  };
  class TernaryOperator : public Operator {
   public:
    using Operator::Operator;
    T Get(Parameters& parameters) noexcept override;
  };

  // [main-thread or audio-thread set-up] Compiles text (a copy; characters 0 to 32 are
  // removed from it) against the names of parameters and returns the root, which the
  // caller owns and deletes. Variables are bound by index now: names added later are not
  // seen by this tree, and the names must keep their order while it lives. Allocates.
  // Throws MException (empty caption, code 0), {0} being the text without blanks:
  //   "Expression '{0}' terminated before ending."   a ")" or "," closes the formula early
  //   "Expression '{0}' is empty."                   a block without operand (also a
  //                                                  function given too few arguments)
  //   "Expression '{0}' could not be completely parsed."  operands without an operator
  //                                                  between them, too many arguments
  //   "Not enough arguments for '{0}' in '{1}'."     an operator lacks operands
  //   "Invalid function in '{0}'."                   a function name without "("
  //   "Invalid floating point number."               an exponent letter without a sign
  //   "Expression '{0}' is nested too deeply."       more than kMaxDepth levels
  static Item* Parse(MStringT<60> text, Parameters& parameters);

  // Parses from position to the end of one block (the end of the text, or a ")" or ","
  // which it steps past) and returns the block's root; nesting counts the enclosing blocks.
  static Item* ParseBlock(const MStringT<60>& text, Parameters& parameters, int& position, int nesting = 0);
  // Reduces pending operators whose precedence is at most limit, last first. In a partial
  // merge a prefix operator still waiting for its operand stops the reduction.
  static void MergeOperators(const MStringT<60>& text, MList<Item>& items, MList<Operator>& operators, char partial,
                             int limit);

  // The table's functions; "true" means a magnitude of at least 1e-10.
  static T OpInv(const T& a);
  static T OpNOT(const T& a);
  static T OpAdd(const T& a, const T& b);
  static T OpSub(const T& a, const T& b);
  static T OpMul(const T& a, const T& b);
  static T OpDiv(const T& a, const T& b);
  static T OpExp(const T& a, const T& b);
  static T OpMod(const T& a, const T& b);
  static T OpMax(const T& a, const T& b);
  static T OpMin(const T& a, const T& b);
  static T OpLimit(const T& a, const T& b, const T& c);
  static T OpTo01(const T& a, const T& b, const T& c);
  static T OpFrom01(const T& a, const T& b, const T& c);
  static T OpTom11(const T& a, const T& b, const T& c);
  static T OpFromm11(const T& a, const T& b, const T& c);
  static T OpSqrt(const T& a);
  static T OpSqr(const T& a);
  static T OpAbs(const T& a);
  static T OpExp(const T& a);
  static T OpSin(const T& a);
  static T OpCos(const T& a);
  static T OpTan(const T& a);
  static T OpSinh(const T& a);
  static T OpCosh(const T& a);
  static T OpTanh(const T& a);
  static T OpInvert(const T& a);
  static T OpASin(const T& a);
  static T OpACos(const T& a);
  static T OpATan(const T& a);
  static T OpLn(const T& a);
  static T OpLog10(const T& a);
  static T OpLog(const T& a, const T& b);
  static T OpSgn(const T& a);
  static T OpFloor(const T& a);
  static T OpCeil(const T& a);
  static T OpRound(const T& a);
  // [any-thread, lock-free] Draws from the shared generator.
  static T OpRand(const T& a);
  static T OpF01(const T& a);
  static T OpFFrom01(const T& a);
  static T OpToDB(const T& a);
  static T OpFromDB(const T& a);
  static T OpE(const T& a, const T& b);
  static T OpNE(const T& a, const T& b);
  static T OpL(const T& a, const T& b);
  static T OpLE(const T& a, const T& b);
  static T OpG(const T& a, const T& b);
  static T OpGE(const T& a, const T& b);
  static T OpAND(const T& a, const T& b);
  static T OpOR(const T& a, const T& b);
  static T OpXOR(const T& a, const T& b);
  static T OpIf(const T& a, const T& b, const T& c);
};

extern template class MExpressionT<double>;
