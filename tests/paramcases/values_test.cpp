// Value literals and expressions of parameter-case statements: results and
// refusals with their exact messages, and a seeded comparison with an
// independent evaluator on random short texts.
#include "paramcases/values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/paramcases/expression_reference.hpp"
#include "tests/paramcases/par_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// One refusal to check: the text to read, the nonzero flag the reader must set, and the one frame
// it must report.
struct Refusal {
  std::string text;
  std::int32_t flag;
  std::vector<std::string> frame;
};

// Adds a shared check for refusals to ParFixture, so each test can compare flag, untouched value
// and reported frame with one call.
class Values : public ParFixture {
 protected:
  // Each text is refused by the reader with its flag and its one message,
  // and the value is left as it was.
  template <typename T, typename Reader>
  void expect_refused(const std::vector<Refusal>& cases, Reader reader) {
    for (const Refusal& c : cases) {
      // The value starts at 42 so the check below can see whether a refused read wrote into it
      // anyway.
      T v = T(42);
      // Every flag listed in the cases is 1, 2 or 3, so a reader that sets no flag leaves 0 here
      // and fails the flag check.
      std::int32_t error = 0;
      reader(c.text, v, error);
      EXPECT_EQ(error, c.flag) << c.text;
      EXPECT_EQ(v, T(42)) << c.text;
      // The frames are taken right after each call, so each message is compared against the text
      // that produced it.
      const auto frames = take_frames();
      // An ASSERT inside this helper returns only from the helper, so a wrong frame count skips
      // the remaining cases of the list.
      ASSERT_EQ(frames.size(), 1u) << c.text;
      EXPECT_EQ(frames[0], c.frame) << c.text;
    }
  }
};

struct RealCase {
  std::string text;
  double value;
};

TEST_F(Values, RealExpressionsFollowPrecedenceSignsAndGroups) {
  // Worked rules: "2**3**2" is 2**9 = 64, so ** groups to the right; "-2**2" is -4, so the sign
  // applies after the power; "8/2/2" is 2, so / groups to the left; and "1.5-3" here is a
  // subtraction, -1.5, not the exponent form the literal reader takes.
  const std::vector<RealCase> cases = {
      {"3600*24", 86400}, {"1.D3", 1000},  {"1E3", 1000},     {"2E+3/4", 500},   {"2**3**2", 64},    {"-2**2", -4},
      {"2**(-1)", 0.5},   {"6/-2", -3},    {"1-(2)+3", 2},    {"1-2*(3)+4", -1}, {"2**(1+1)*3", 12}, {"8/2/2", 2},
      {"2-3-4", -5},      {"2*-3", -6},    {"2--3", 5},       {"--3", 3},        {"(2+3", 5},        {"2+3)", 5},
      {"1.5E-3", 0.0015}, {"1.5-3", -1.5}, {"-(2+3)*2", -10}, {"2**+3", 8},      {"((2))", 2},       {"+2", 2},
      {"1+2*3", 7},       {"2*3**2", 18},  {"-2**2**3", -64}, {"2*-3**2", -18},  {"(1+1)**2", 4},    {"-(2)**2", -4},
      {" 1 + 2 ", 3},     {"2+3)*4", 20},  {"((2)", 2},       {"1/(1/0)", 0},    {"-2*3", -6},       {"2.5d-1*4", 1},
      {"1-2-(3-4)", 0},
  };
  for (const RealCase& c : cases) {
    // Both the value and the flag start at values no case expects, so a reader that writes neither
    // fails the checks.
    double v = -999.0;
    std::int32_t error = -1;
    PARRGT(c.text, v, error);
    EXPECT_EQ(error, 0) << c.text;
    // EXPECT_DOUBLE_EQ allows a few units in the last place, which cases such as "1.5E-3" need.
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
  }
  // Accepted texts must leave no frame behind.
  EXPECT_TRUE(take_frames().empty());
}

TEST_F(Values, RealExpressionsThatCannotBeInterpretedAreRefusedWithTheirMessage) {
  const auto unable = [](std::string_view t) {
    // Flag 2 and a message made of the fixed text, an '@', then the whole text exactly as given.
    return failure("Unable to interpret expression@" + std::string(t), 2, "PARRGT");
  };
  // A trailing operator gets flag 1 and a message without the text.
  const auto ends = failure("Illegal expression - ends with an operator", 1, "PARRGT");
  // A minus directly after ** is refused ("2**-1"), while "2**+3", "2*-3" and "2**(-1)" are
  // accepted above. A bad operand is reported by PARRVL with only that operand: "1.5.2+1" names
  // "1.5.2". The range check also fires before any arithmetic, so "1E400*0" is refused rather than
  // giving 0.
  const std::vector<Refusal> cases = {
      {"2**-1", 2, unable("2**-1")},
      {"2**+-1", 2, unable("2**+-1")},
      {"(2)(3)", 2, unable("(2)(3)")},
      {"2(3)", 2, unable("2(3)")},
      {"(2)3", 2, unable("(2)3")},
      {"*2", 2, unable("*2")},
      {"2+*3", 2, unable("2+*3")},
      {"(*2)", 2, unable("(*2)")},
      {"2***3", 2, unable("2***3")},
      {"()", 2, unable("()")},
      {"((2", 2, unable("((2")},
      {"(2+(3", 2, unable("(2+(3")},
      {"1/0", 2, unable("1/0")},
      {"0/0", 2, unable("0/0")},
      {"10**400", 2, unable("10**400")},
      {"", 2, unable("")},
      {"(2+)*3", 2, unable("(2+)*3")},
      {"2+", 1, ends},
      {"(2+)", 1, ends},
      {"2*-", 1, ends},
      {"-", 1, ends},
      {"1,5", 2, failure("Assigned value is not recognised as a real@1,5", 2, "PARRVL")},
      {"1.5.2+1", 3, failure("Assigned value is not recognised as a real@1.5.2", 3, "PARRVL")},
      {"2*X", 3, failure("Assigned value is not recognised as a real@X", 3, "PARRVL")},
      {"1E400*0", 3,
       failure("Assigned value is beyond the range of a real@1E400@A real's magnitude is at most about 1.8E+308", 3,
               "PARRVL")},
  };
  expect_refused<double>(cases, PARRGT);
}

TEST_F(Values, TwentyPendingValuesAreTheMost) {
  // "1" followed by nineteen "*1" makes 20 factors, all held at once because the product is only
  // combined at the end.
  std::string product = "1";
  for (int k = 1; k < 20; ++k) product += "*1";  // 20 factors
  double v = 0.0;
  std::int32_t error = -1;
  PARRGT(product, v, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(v, 1.0);
  // A 21st factor is refused with flag 2; only the flag is checked, since v is not looked at after
  // a refusal.
  PARRGT(product + "*1", v, error);
  EXPECT_EQ(error, 2);
  // Twenty opening parentheses before one value also exceed the limit and are refused with flag 2.
  PARRGT(std::string(20, '(') + "1", v, error);
  EXPECT_EQ(error, 2);
  // Sums are combined as they go: a long sum holds few values at a time.
  std::string sum = "1";
  // 100 terms: "1" plus 99 "+1", giving 100.
  for (int k = 1; k < 100; ++k) sum += "+1";
  PARRGT(sum, v, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(v, 100.0);
}

TEST_F(Values, RealLiteralsReadAsAFormattedRealField) {
  // Here "1.5-3" is 1.5E-3 = 0.0015, because a sign after digits starts an exponent. A text of 40
  // characters, 39 zeros and a 1, is still accepted.
  const std::vector<RealCase> good = {{"1.5-3", 0.0015}, {"1.D3", 1000}, {"5", 5},  {"-2.5E+2", -250},
                                      {"+.5", 0.5},      {"1e2", 100},   {"7.", 7}, {std::string(39, '0') + "1", 1}};
  for (const RealCase& c : good) {
    double v = 0.0;
    std::int32_t error = -1;
    PARRVL(c.text, v, error);
    EXPECT_EQ(error, 0) << c.text;
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
  }
  // 41 characters, one past the limit: this is refused with flag 1 before the form is examined.
  const std::string long41(41, '1');
  const auto beyond = [](std::string_view t) {
    return failure("Assigned value is beyond the range of a real@" + std::string(t) +
                       "@A real's magnitude is at most about 1.8E+308",
                   3, "PARRVL");
  };
  // The form is checked before the range: "1E999X" is "not recognised", while "1E999" is "beyond
  // the range". "1.8E308" is above the largest double, about 1.7977E308.
  const std::vector<Refusal> bad = {
      {long41, 1, failure("Assigned value can be no longer than 40 characters", 1, "PARRVL")},
      {"1,5", 2, failure("Assigned value is not recognised as a real@1,5", 2, "PARRVL")},
      {"1.5.2", 3, failure("Assigned value is not recognised as a real@1.5.2", 3, "PARRVL")},
      {"", 3, failure("Assigned value is not recognised as a real@", 3, "PARRVL")},
      {"2*3", 3, failure("Assigned value is not recognised as a real@2*3", 3, "PARRVL")},
      {"1E999X", 3, failure("Assigned value is not recognised as a real@1E999X", 3, "PARRVL")},
      // Written right but beyond a double's range; a value too small reads 0.
      {"1E999", 3, beyond("1E999")},
      {"-1D400", 3, beyond("-1D400")},
      {"1.8E308", 3, beyond("1.8E308")},
  };
  expect_refused<double>(bad, PARRVL);
  // The value starts at -1, so a read that left it untouched cannot pass for the expected 0.
  double tiny = -1.0;
  std::int32_t error = -1;
  PARRVL("1E-400", tiny, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(tiny, 0.0);
}

TEST_F(Values, IntegerExpressionsWorkIn32BitsAndRefuseWhatDoesNotFit) {
  struct Good {
    std::string text;
    std::int32_t value;
  };
  // Division truncates toward zero: "7/2" is 3 and "-7/2" is -3. A negative power is 0 unless the
  // base is 1 or -1, as in "(-1)**(-3)" = -1. "0**0" is 1. The smallest 32-bit value can be
  // reached through a difference or through "(-2)**31".
  const std::vector<Good> good = {
      {"7/2", 3},
      {"-7/2", -3},
      {"2**(-1)", 0},
      {"1**(-3)", 1},
      {"(-1)**(-3)", -1},
      {"(-1)**(-2)", 1},
      {"3**(2+1)", 27},
      {"2*(3+4)", 14},
      {"2147483647", 2147483647},
      {"-2147483647-1", -2147483647 - 1},
      {"(-2)**31", -2147483647 - 1},
      {"0**0", 1},
      {"2**3**2", 64},
      {"5", 5},
  };
  for (const Good& c : good) {
    std::int32_t v = -999;
    std::int32_t error = -1;
    PARIGT(c.text, v, error);
    EXPECT_EQ(error, 0) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  // Accepted integer texts report nothing.
  EXPECT_TRUE(take_frames().empty());

  const auto unable = [](std::string_view t) {
    return failure("Unable to interpret expression@" + std::string(t), 2, "PARIGT");
  };
  // Every result outside 32 bits is refused with flag 2: 46341*46341 = 2147488281 is above
  // 2147483647, and negating or dividing the smallest value by -1 overflows. Literal refusals come
  // from PARIVL with flag 1: "2147483648", one past the maximum, is not recognised as an integer.
  const std::vector<Refusal> bad = {
      {"2**-1", 2, unable("2**-1")},
      {"1/0", 2, unable("1/0")},
      {"0**(-1)", 2, unable("0**(-1)")},
      {"2147483647+1", 2, unable("2147483647+1")},
      {"(-2147483647-1)/-1", 2, unable("(-2147483647-1)/-1")},
      {"-(-2147483647-1)", 2, unable("-(-2147483647-1)")},
      {"2**31", 2, unable("2**31")},
      {"46341*46341", 2, unable("46341*46341")},
      {"(2)(3)", 2, unable("(2)(3)")},
      {"2+", 1, failure("Illegal expression - ends with an operator", 1, "PARIGT")},
      {"5.0", 1, failure("Assigned value is not recognised as an integer@5.0", 1, "PARIVL")},
      {"99999999999", 1, failure("Assigned value is not recognised as an integer@99999999999", 1, "PARIVL")},
      {"2147483648", 1, failure("Assigned value is not recognised as an integer@2147483648", 1, "PARIVL")},
      {"1E3", 1, failure("Assigned value is not recognised as an integer@1E3", 1, "PARIVL")},
  };
  expect_refused<std::int32_t>(bad, PARIGT);
}

// Random short texts over the characters of expressions: the library's
// evaluators and the recursive-descent reference agree on every one, on
// whether it is refused and on its value.
TEST_F(Values, RandomShortExpressionsAgreeWithAnIndependentEvaluator) {
  // The fixed seed gives the same 40000 texts on every run.
  std::mt19937 rng(20240531);
  const std::string real_chars = "0123.+-*/()E";
  // The integer alphabet has no '.' or 'E', so integer texts never carry a decimal literal.
  const std::string int_chars = "0123+-*/()";
  int accepted_real = 0, accepted_int = 0;
  // Even k gives a real text and odd k an integer text: 20000 of each.
  for (int k = 0; k < 40000; ++k) {
    const bool real = (k % 2) == 0;
    const std::string& chars = real ? real_chars : int_chars;
    // Each text is 1 to 12 characters, each drawn uniformly from the alphabet.
    std::uniform_int_distribution<std::size_t> length(1, 12);
    std::uniform_int_distribution<std::size_t> pick(0, chars.size() - 1);
    std::string text;
    const std::size_t n = length(rng);
    for (std::size_t j = 0; j < n; ++j) text += chars[pick(rng)];
    std::int32_t error = 0;
    if (real) {
      double v = 0.0;
      PARRGT(text, v, error);
      const auto expected = ReferenceExpression<true>::evaluate(text);
      // Acceptance must agree first; a value is compared only when both sides accept.
      ASSERT_EQ(error == 0, expected.has_value()) << text;
      if (expected) {
        // The comparison is exact equality of doubles, with no tolerance, so the two evaluators
        // must produce the same rounding.
        ASSERT_EQ(v, *expected) << text;
        ++accepted_real;
      }
    } else {
      std::int32_t v = 0;
      PARIGT(text, v, error);
      const auto expected = ReferenceExpression<false>::evaluate(text);
      ASSERT_EQ(error == 0, expected.has_value()) << text;
      if (expected) {
        ASSERT_EQ(v, *expected) << text;
        ++accepted_int;
      }
    }
    if (k % 1000 == 999) capture_print();  // keep the captured output small
  }
  // The texts are not all refused: the comparison covers accepted ones too.
  EXPECT_GT(accepted_real, 1000);
  EXPECT_GT(accepted_int, 1000);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
