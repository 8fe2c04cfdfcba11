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

Msg intrp(const std::string& text, int severity, int number, const std::string& routine = "INTRP1") {
  return {text, severity, number, routine};
}
// "Value out of range of data" with the interpolation and the range it names.
Msg out_of_range(int number, const std::string& routine, const std::string& parts) {
  return {"Value out of range of data@" + parts, 2, number, routine};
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
    arrays.name(tens, "TENS");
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
      {"linear below",
       [&] { return INTRP1(0.5, tens, 1); },
       10.0,
       {out_of_range(1, "LS1INT",
                     "Interpolating array TENS (reference 1) at 0.5@Its abscissae run from 1 to 4: the value at 1 is "
                     "used")}},
      {"linear at x1", [&] { return INTRP1(1, tens, 1); }, 10.0, {}},
      {"linear above",
       [&] { return INTRP1(5, tens, 1); },
       40.0,
       {out_of_range(3, "LS1INT",
                     "Interpolating array TENS (reference 1) at 5@Its abscissae run from 1 to 4: the value at 4 is "
                     "used")}},
      {"order 0 lower point", [&] { return INTRP1(3, tens, 0); }, 20.0, {}},
      // The last abscissa is its own lower bracketing point, as every other is.
      {"order 0 at the last abscissa", [&] { return INTRP1(4, tens, 0); }, 40.0, {}},
      {"order 0 above",
       [&] { return INTRP1(5, tens, 0); },
       40.0,
       {out_of_range(5, "INTRP1",
                     "Interpolating array TENS (reference 1) at 5@Its abscissae run from 1 to 4: the value at 4 is "
                     "used")}},
      {"order 0 below",
       [&] { return INTRP1(0, tens, 0); },
       10.0,
       {out_of_range(5, "INTRP1",
                     "Interpolating array TENS (reference 1) at 0@Its abscissae run from 1 to 4: the value at 1 is "
                     "used")}},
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
      {"undefined tail, linear",
       [&] { return INTRP1(5, undefined_tail, 1); },
       20.0,
       {out_of_range(3, "LS1INT",
                     "Interpolating array reference 3 at 5@Its abscissae run from 1 to 2: the value at 2 is used")}},
      {"undefined tail, order 0 not flagged", [&] { return INTRP1(5, undefined_tail, 0); }, 20.0, {}},
      {"undefined head, linear",
       [&] { return INTRP1(3, undefined_head, 1); },
       10.0,
       {out_of_range(1, "LS1INT",
                     "Interpolating array reference 4 at 3@Its first abscissa is undefined: the first value is used")}},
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

// A duty cycle of 8 W from 0 s, off from 240 s, in a 600 s period: held as
// two points, or with a third point (600, 0) that changes nothing inside the
// data. Every point's own value must come out at its abscissa, whether or not
// another point follows, in pair arrays and in one-variable tables alike.
TEST_F(PairInterpolation, AnArraysValueAtOneOfItsPointsIsThatPointsValue) {
  TestArrays a;
  const std::int32_t pairs2 = a.real({2, 2}, {0, 8, 240, 0});
  const std::int32_t pairs3 = a.real({2, 3}, {0, 8, 240, 0, 600, 0});
  const std::int32_t table2 = a.table(1, {1, 1, 2, 2, 1, 3}, {0, 240, 8, 0});
  const std::int32_t table3 = a.table(1, {1, 1, 2, 3, 1, 4}, {0, 240, 600, 8, 0, 0});
  a.install();
  struct Case {
    std::string what;
    std::function<double(std::int32_t)> at;  // the value from the array of this reference
    double expected;                         // the point's own ordinate
  };
  const std::vector<Case> cases = {
      {"first point, stepwise", [](std::int32_t r) { return INTRP1(0, r, 0); }, 8.0},
      {"second point, stepwise", [](std::int32_t r) { return INTRP1(240, r, 0); }, 0.0},
      {"second point, linear", [](std::int32_t r) { return INTRP1(240, r, 1); }, 0.0},
      {"second point, cyclic stepwise, next period", [](std::int32_t r) { return INTCY1(840, r, 0, 600, 0); }, 0.0},
      {"just before the second point, stepwise", [](std::int32_t r) { return INTRP1(239.5, r, 0); }, 8.0},
  };
  for (const Case& c : cases) {
    for (const std::int32_t r : {pairs2, pairs3, table2, table3})
      EXPECT_EQ(c.at(r), c.expected) << c.what << ", array " << r;
  }
  expect_messages({});
  // Past the two-point array's end the value is its last point's, with the
  // warning naming the argument before and after the reduction.
  EXPECT_EQ(INTCY1(900, pairs2, 0, 600, 0), 0.0);
  expect_messages(
      {out_of_range(5, "INTCY1",
                    "Interpolating array reference 1 at 300 (900 reduced into the period 600)@Its abscissae "
                    "run from 0 to 240: the value at 240 is used")});
}

// Arrays of 2 to 20 points whose last points are undefined (every number of
// defined points, none undefined included), as pair arrays and as tables of
// one variable: stepwise interpolation at each defined abscissa, the last
// defined one included, gives that point's own ordinate, plainly (INTRP1)
// and cyclically one period on (INTCY1), whatever the array's size and its
// undefined tail. The points are (240 (i - 1), 1000 + i); the first two of a
// duty cycle (0, 8 W), (240 s, 0) give 0 at 240 s as well.
TEST_F(PairInterpolation, EveryDefinedAbscissaGivesItsOwnPointWhateverTheUndefinedTail) {
  struct Layout {
    std::int32_t n, defined, pairs, table;
    bool duty_cycle;
  };
  const double u = undefined_real();
  TestArrays a;
  std::vector<Layout> layouts;
  for (std::int32_t n = 2; n <= 20; ++n) {
    for (std::int32_t d = 1; d <= n; ++d) {
      for (const bool duty_cycle : {false, true}) {
        if (duty_cycle && d != 2) continue;
        std::vector<double> pairs, breakpoints, values;
        for (std::int32_t i = 1; i <= n; ++i) {
          const double x = i <= d ? 240.0 * (i - 1) : u;
          const double y = duty_cycle ? (i == 1 ? 8.0 : 0.0) : (i <= d ? 1000.0 + i : u);
          pairs.insert(pairs.end(), {x, y});
          breakpoints.push_back(x);
          values.push_back(y);
        }
        breakpoints.insert(breakpoints.end(), values.begin(), values.end());
        const std::int32_t pr = a.real({2, n}, pairs);
        const std::int32_t tr = a.table(1, {1, 1, 2, n, 1, n + 1}, breakpoints);
        layouts.push_back({n, d, pr, tr, duty_cycle});
      }
    }
  }
  a.install();
  const double period = 240.0 * 20;  // beyond every array's last point
  for (const Layout& l : layouts) {
    for (std::int32_t i = 1; i <= l.defined; ++i) {
      const double x = 240.0 * (i - 1);
      const double own = l.duty_cycle ? (i == 1 ? 8.0 : 0.0) : 1000.0 + i;
      for (const std::int32_t r : {l.pairs, l.table}) {
        const std::string where = std::to_string(l.n) + " points, " + std::to_string(l.defined) + " defined" +
                                  (l.duty_cycle ? " (duty cycle)" : "") + (r == l.table ? ", table" : ", pairs") +
                                  ", point " + std::to_string(i);
        EXPECT_EQ(INTRP1(x, r, 0), own) << where;
        EXPECT_EQ(INTCY1(x + period, r, 0, period, 0), own) << where << ", cyclic";
      }
    }
  }
  expect_messages({});
}

// Lagrange windows in arrays whose last points are undefined: the window
// takes defined points only. The data are points of a cubic, so that every
// window of four defined points gives the cubic itself (order 3), and of a
// parabola for order 2: between the points, on the last defined abscissa
// and beyond it (not flagged: its window ends at the last defined point),
// in pair arrays and in tables of one variable, whatever the tail. An
// undefined abscissa read as a number (about 0) in a window would move the
// value far from the polynomial.
TEST_F(PairInterpolation, LagrangeWindowsTakeDefinedPointsOnlyWhateverTheUndefinedTail) {
  struct Layout {
    std::int32_t n, defined, order, pairs, table;
  };
  const double u = undefined_real();
  const auto poly = [](std::int32_t order, double x) {
    return order == 2 ? 5.0 - 0.3 * x + 0.02 * x * x : 5.0 - 0.3 * x + 0.02 * x * x + 1.0e-4 * x * x * x;
  };
  TestArrays a;
  std::vector<Layout> layouts;
  for (const std::int32_t order : {2, 3}) {
    for (std::int32_t n = order + 2; n <= 14; ++n) {
      for (std::int32_t d = order + 1; d < n; ++d) {
        std::vector<double> pairs, breakpoints, values;
        for (std::int32_t i = 1; i <= n; ++i) {
          const double x = 10.0 * (i - 1);
          pairs.insert(pairs.end(), {i <= d ? x : u, i <= d ? poly(order, x) : u});
          breakpoints.push_back(i <= d ? x : u);
          values.push_back(i <= d ? poly(order, x) : u);
        }
        breakpoints.insert(breakpoints.end(), values.begin(), values.end());
        layouts.push_back({n, d, order, a.real({2, n}, pairs), a.table(1, {1, 1, 2, n, 1, n + 1}, breakpoints)});
      }
    }
  }
  a.install();
  for (const Layout& l : layouts) {
    const double last = 10.0 * (l.defined - 1);
    for (const double x : {2.5, last - 5.0, last - 1.0, last, last + 3.0}) {
      for (const std::int32_t r : {l.pairs, l.table}) {
        const std::string where = std::to_string(l.n) + " points, " + std::to_string(l.defined) + " defined, order " +
                                  std::to_string(l.order) + (r == l.table ? ", table" : ", pairs") + ", at " +
                                  std::to_string(x);
        const double expected = poly(l.order, x);
        EXPECT_NEAR(INTRP1(x, r, l.order), expected, 1e-12 * 10.0) << where;
      }
    }
  }
  expect_messages({});
}

// An order the defined points cannot support is capped at them and warned
// of: two defined points of a line, then an undefined tail, at order 2.
TEST_F(PairInterpolation, AnOrderBeyondTheDefinedPointsIsCappedAtThemWithItsWarning) {
  const double u = undefined_real();
  TestArrays a;
  const std::int32_t line = a.real({2, 5}, {0, 3, 10, 23, u, u, u, u, u, u});
  a.install();
  EXPECT_NEAR(INTRP1(4.0, line, 2), 11.0, 1e-12);
  expect_messages({intrp("Bad order for interpolation", 2, 4)});
}

TEST_F(PairInterpolation, FatalLookUpsEndTheRunWithStatusOne) {
  struct Case {
    std::string what;
    std::function<void()> call;
    std::vector<Msg> messages;
  };
  const std::vector<Case> cases = {
      {"reference 0",
       [] { INTRP1(1, 0, 1); },
       {intrp("Invalid array@Looking up array reference 0 for INTRP1@The model's array references run from 1 to 10", 4,
              1, "APARS")}},
      {"reference above the arrays",
       [&] { INTCY1(1, 99, 1, 10, 0); },
       {intrp("Invalid array@Looking up array reference 99 for INTCY1@The model's array references run from 1 to 10",
              4, 1, "APARS")}},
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

// "Invalid array" names the array (its reference, and its name where the
// reference has one), the routine that asked for it and why the look-up
// fails: a reference outside the model's arrays, or an entry outside the
// array information list.
TEST_F(PairInterpolation, AnInvalidArrayIsNamedWithTheRoutineThatAskedForIt) {
  const auto invalid = [](const std::string& text) { return intrp("Invalid array@" + text, 4, 1, "APARS"); };
  const std::string references = "@The model's array references run from 1 to 10";
  // TENS's entry moved past the end of the information list.
  const auto lost_entry = [this] {
    gar_arrayinfopointers(tens) = static_cast<std::int32_t>(gar_arrayinfolist.size()) + 5;
  };
  const std::string outside = "@Its information entry at word " + std::to_string(gar_arrayinfolist.size() + 5) +
                              " does not lie within the array information list (" +
                              std::to_string(gar_arrayinfolist.size()) + " words)";
  struct Case {
    std::string what;
    std::function<void()> call;
    Msg message;
  };
  const std::vector<Case> cases = {
      {"interpolation below the references", [] { INTRP1(1, -3, 1); },
       invalid("Looking up array reference -3 for INTRP1" + references)},
      {"cyclic interpolation above them", [] { INTCY1(1, 11, 1, 10, 0); },
       invalid("Looking up array reference 11 for INTCY1" + references)},
      {"interpolation in a table", [] { INTRP2(1, 1, 99, 1); },
       invalid("Looking up array reference 99 for INTRP2" + references)},
      {"a named array whose entry is lost", [&] { lost_entry(), INTRP1(1, tens, 1); },
       invalid("Looking up array TENS (reference 1) for INTRP1" + outside)},
      {"a model without arrays", [] { TestArrays().install(), INTRP1(1, 1, 1); },
       invalid("Looking up array reference 1 for INTRP1@The model has no arrays")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_end_status(c.call), 1) << c.what;
    expect_messages({c.message}, c.what);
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
