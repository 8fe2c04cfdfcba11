// One-variable interpolation in pair arrays and its look-up: linear and
// Lagrange evaluation, the choice of points, end values with their warnings,
// undefined abscissae, the cyclic argument, and arrays of the wrong shape or type.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "heaters_acd/interp_arrays.hpp"
#include "tests/heaters_acd/interp_test_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

const Msg kBelowLinear{"Value out of range of data", 2, 1, "LS1INT"};
const Msg kAboveLinear{"Value out of range of data", 2, 3, "LS1INT"};
Msg intrp(const std::string& text, int severity, int number, const std::string& routine = "INTRP1") {
  return {text, severity, number, routine};
}

class PairInterpolation : public HeatersFixture {
 protected:
  void SetUp() override {
    HeatersFixture::SetUp();
    const double u = undefined_real();
    tens = arrays.real({2, 3}, {1, 10, 2, 20, 4, 40});
    cubes = arrays.real({2, 4}, {1, 1, 2, 8, 4, 64, 5, 125});
    undefined_tail = arrays.real({2, 3}, {1, 10, 2, 20, u, u});
    undefined_head = arrays.real({2, 2}, {u, 10, 2, 20});
    ramp = arrays.real({2, 2}, {0, 0, 10, 100});
    duplicates = arrays.real({2, 3}, {1, 10, 1, 20, 2, 30});
    three_dims = arrays.real({2, 2, 1}, {1, 10, 2, 20});
    three_rows = arrays.real({3, 2}, {1, 10, 5, 2, 20, 5});
    integers = arrays.integer({2, 2}, {1, 10, 2, 20});
    too_small = arrays.real({2, 3}, {1, 10, 2, 20}, 4);
    arrays.install();
  }
  TestArrays arrays;
  std::int32_t tens = 0, cubes = 0, undefined_tail = 0, undefined_head = 0, ramp = 0, duplicates = 0, three_dims = 0,
               three_rows = 0, integers = 0, too_small = 0;
};

TEST_F(PairInterpolation, ValuesAndWarningsFollowTheOrderAndTheRangeOfTheData) {
  struct Case {
    std::string what;
    std::function<double()> call;
    double expected;
    std::vector<Msg> messages;
  };
  const std::vector<Case> cases = {
      {"linear inside", [&] { return INTRP1(3, tens, 1); }, 30.0, {}},
      {"linear below", [&] { return INTRP1(0.5, tens, 1); }, 10.0, {kBelowLinear}},
      {"linear at x1", [&] { return INTRP1(1, tens, 1); }, 10.0, {}},
      {"linear above", [&] { return INTRP1(5, tens, 1); }, 40.0, {kAboveLinear}},
      {"order 0 lower point", [&] { return INTRP1(3, tens, 0); }, 20.0, {}},
      {"order 0 at the last abscissa", [&] { return INTRP1(4, tens, 0); }, 20.0, {}},
      {"order 0 above", [&] { return INTRP1(5, tens, 0); }, 40.0, {intrp("Value out of range of data", 2, 5)}},
      {"order 0 below", [&] { return INTRP1(0, tens, 0); }, 10.0, {intrp("Value out of range of data", 2, 5)}},
      {"order 2 takes all three points", [&] { return INTRP1(3, tens, 2); }, 30.0, {}},
      {"order 5 capped at three points",
       [&] { return INTRP1(3, tens, 5); },
       30.0,
       {intrp("Bad order for interpolation", 2, 4)}},
      {"order -1 takes one point",
       [&] { return INTRP1(3, tens, -1); },
       20.0,
       {intrp("Bad order for interpolation", 2, 4)}},
      // x^3 at 1, 2, 4, 5: at 3 both windows are equally far; ties go down to
      // (1, 2, 4), whose parabola gives 29 (the window (2, 4, 5) would give 25).
      {"odd window centred downwards on a tie", [&] { return INTRP1(3, cubes, 2); }, 29.0, {}},
      // At 3.5 the window (2, 4, 5) is nearer: its parabola 11x^2 - 38x + 40.
      {"odd window centred upwards", [&] { return INTRP1(3.5, cubes, 2); }, 11 * 12.25 - 38 * 3.5 + 40, {}},
      // Even count: the cubic through all four points is x^3 itself.
      {"order 3 through all points", [&] { return INTRP1(3, cubes, 3); }, 27.0, {}},
      {"undefined tail, linear", [&] { return INTRP1(5, undefined_tail, 1); }, 20.0, {kAboveLinear}},
      {"undefined tail, order 0 not flagged", [&] { return INTRP1(5, undefined_tail, 0); }, 20.0, {}},
      {"undefined head, linear", [&] { return INTRP1(3, undefined_head, 1); }, 10.0, {kBelowLinear}},
      {"cyclic negative argument", [&] { return INTCY1(-1, ramp, 1, 10, 0); }, 90.0, {}},
      {"cyclic with shift", [&] { return INTCY1(25, ramp, 1, 10, 2); }, 70.0, {}},
      {"cyclic zero period",
       [&] { return INTCY1(5, ramp, 1, 0, 0); },
       0.0,
       {intrp("Zero period for cyclic interpolation", 3, 10, "INTCY1")}},
      // Coincident abscissae: the bad factors are left out: 10 * 0.5 + 20 * 0.5 + 30 * 0.25.
      {"duplicate abscissae in the window",
       [&] { return INTRP1(1.5, duplicates, 2); },
       22.5,
       {intrp("Division by zero", 3, 6)}},
      {"three dimensions",
       [&] { return INTRP1(1.5, three_dims, 1); },
       0.0,
       {intrp("Wrong number of dimensions", 3, 2)}},
      {"first dimension 3", [&] { return INTRP1(1.5, three_rows, 1); }, 0.0, {intrp("Wrong dimensions", 3, 3)}},
      {"integer array", [&] { return INTRP1(1.5, integers, 1); }, 0.0, {intrp("Wrong arithmetic type", 3, 8)}},
      {"integer array, cyclic",
       [&] { return INTCY1(1.5, integers, 1, 10, 0); },
       0.0,
       {intrp("Wrong arithmetic type", 3, 8, "INTCY1")}},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.call(), c.expected, 1e-12) << c.what;
    expect_messages(c.messages, c.what);
  }
}

TEST_F(PairInterpolation, FatalLookUpsEndTheRunWithStatusOne) {
  struct Case {
    std::string what;
    std::function<void()> call;
    std::vector<Msg> messages;
  };
  const std::vector<Case> cases = {
      {"reference 0", [] { INTRP1(1, 0, 1); }, {intrp("Invalid array", 4, 1, "APARS")}},
      {"reference above the arrays", [&] { INTCY1(1, 99, 1, 10, 0); }, {intrp("Invalid array", 4, 1, "APARS")}},
      {"size below the product", [&] { INTRP1(1, too_small, 1); }, {intrp("Invalid array size", 4, 2, "APARS")}},
      // Interpolating from an undefined first abscissa is refused.
      {"undefined first abscissa, Lagrange",
       [&] { INTRP1(3, undefined_head, 0); },
       {intrp("Undefined independent variables", 4, 9)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_end_status(c.call), 1) << c.what;
    expect_messages(c.messages, c.what);
  }
}

TEST_F(PairInterpolation, LookUpGivesTheFactsOfTheEntry) {
  std::int32_t start = -1, first = -1, nd = -1, size = -1, product = -1, type = -1, error = -1;
  std::int32_t dims[3] = {0, 0, 0};
  APARS(cubes, start, first, nd, Vec<std::int32_t>(dims, 3), size, product, type, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(first, 7);  // after the six values of the first array
  EXPECT_EQ(nd, 2);
  EXPECT_EQ(dims[0], 2);
  EXPECT_EQ(dims[1], 4);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(product, 8);
  // ATYPR refuses an integer array with 303.
  ATYPR(integers, start, first, nd, Vec<std::int32_t>(dims, 3), size, product, type, error);
  EXPECT_EQ(error, kIntpWrongType);
  EXPECT_EQ(type, 1);
  expect_messages({intrp("Wrong arithmetic type", 3, 1, "ATYPR")});
}

TEST_F(PairInterpolation, PointSelectionWindows) {
  // Abscissae 1..8: order 3 (four points) around 4.5 takes 3..6; near the
  // ends the window is pushed inside the data.
  std::vector<double> pairs;
  for (int i = 1; i <= 8; ++i) {
    pairs.push_back(i);
    pairs.push_back(i * i);
  }
  const Vec<const double> p(pairs.data(), static_cast<std::int64_t>(pairs.size()));
  struct Case {
    double x;
    std::int32_t order, start, count, flag;
  };
  const std::vector<Case> cases = {
      {4.5, 3, 3, 4, 0}, {1.2, 3, 1, 4, 0}, {7.9, 3, 5, 4, 0}, {4.5, 0, 4, 1, 0}, {4.5, 12, 1, 8, 1},
      {0.5, 2, 1, 1, 2}, {9.0, 2, 8, 1, 2}, {4.2, 2, 3, 3, 0}, {4.8, 2, 4, 3, 0}, {4.5, -3, 4, 1, 1},
  };
  for (const Case& c : cases) {
    std::int32_t start = -1, count = -1, flag = -1;
    LSPNT2(p, 8, c.order, c.x, start, count, flag);
    EXPECT_EQ(start, c.start) << c.x << " order " << c.order;
    EXPECT_EQ(count, c.count) << c.x << " order " << c.order;
    EXPECT_EQ(flag, c.flag) << c.x << " order " << c.order;
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
