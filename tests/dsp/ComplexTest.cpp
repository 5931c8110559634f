/*
 * Divides complex numbers in place and compares the results with quotients worked out by hand,
 * then divides by zero and by NaN, which must raise an MException. Both tests also look at the
 * left operand: it must be the very object returned, and after an exception it must hold its old
 * value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/MComplex.h"

namespace {

using Complex = MComplexT<double>;

TEST(Complex, DivisionInPlace) {
  struct Case {
    Complex dividend, divisor, quotient;
  };
  // First row: (3+4i)(1+2i) is -5+10i, and divided by 1+4 that gives -1+2i.
  const Case cases[] = {
      {{3, 4}, {1, -2}, {-1, 2}},
      {{1, 1}, {0, 2}, {0.5, -0.5}},
      {{4, 2}, {2, 0}, {2, 1}},
      {{-6, 3}, {3, 1}, {-1.5, 1.5}},
      // Scaled by the larger part: the squared magnitude 2e600 would overflow.
      {{1e300, 1e300}, {1e300, 1e300}, {1, 0}},
      {{1e-300, 0}, {1e-300, 1e-300}, {0.5, -0.5}},
  };
  for (const Case& c : cases) {
    Complex z = c.dividend;
    Complex& result = (z /= c.divisor);
    EXPECT_EQ(&result, &z);
    EXPECT_NEAR(z.re, c.quotient.re, 1e-15) << c.dividend.re << " / " << c.divisor.re;
    EXPECT_NEAR(z.im, c.quotient.im, 1e-15) << c.dividend.re << " / " << c.divisor.re;
  }
}

TEST(Complex, DivisionByZeroOrNaNThrowsAndKeepsTheNumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN compares unequal to zero, so a test for zero alone would let four of these five divisors
  // through.
  for (const Complex& divisor : {Complex(0, 0), Complex(nan, 1), Complex(1, nan), Complex(0, nan), Complex(nan, nan)}) {
    Complex z(3, 4);
    try {
      z /= divisor;
      ADD_FAILURE() << "no exception for " << divisor.re << " + " << divisor.im << "i";
    } catch (MException& e) {
      EXPECT_EQ(MStringT<60>::CompareStringsCS(e.m_Message, 0, MStringT<60>("Complex division by zero."), 0, 100), 0);
      EXPECT_TRUE(e.m_Caption.IsEmpty());
      EXPECT_EQ(e.m_Code, 0);
    }
    EXPECT_EQ(z, Complex(3, 4));
  }
}

}  // namespace
