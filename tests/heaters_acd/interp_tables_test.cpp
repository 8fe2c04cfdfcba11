// Interpolation in table arrays: two-variable tables in the per-row and the
// shared layout, the argument permutation, order limits and end rows, a slice
// of a three-variable table, one-variable tables through INTRP1, the
// descriptor walk's own codes, and descriptors that do not describe their
// values, which end the run instead of reading outside the stores.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "heaters_acd/interp_arrays.hpp"
#include "tests/heaters_acd/interp_test_support.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Builds one expected message frame; its fields are compared with the printed SETERX frame as
// text, severity, number and routine.
Msg msg(const std::string& text, int severity, int number, const std::string& routine) {
  return {text, severity, number, routine};
}
// The severity-4 LADTAB complaint about a descriptor. Only the number varies, and in the last
// test's cases it tells which descriptor check refused the table.
Msg wrong_entry(int number) { return msg("Wrong entry in table", 4, number, "LADTAB"); }

// f(a, b) = 3a + 0.5b + 1 on a = 0, 1, 2, 3 and b = 10, 20, 30, 40, 50.
constexpr std::int32_t kZ = 4;
constexpr std::int32_t kX = 5;
// Linear in both variables, so first-order interpolation reproduces it exactly anywhere in the
// grid. Expected values can then be f2 itself or a hand sum: at (1.5, 25) it is 4.5 + 12.5 + 1 =
// 18.
double f2(double a, double b) { return 3 * a + 0.5 * b + 1; }

// Reals of the two-variable layout: the Z rows of X values, then the Z
// breakpoints of variable 1, then the X breakpoints of variable 2.
std::vector<double> two_variable_reals() {
  // Row k, column j lands at real 1 + k*kX + j. Rows fill reals 1..20, variable-1 breakpoints
  // 21..24 and variable-2 breakpoints 25..29, 29 reals in all.
  std::vector<double> r;
  for (int k = 0; k < kZ; ++k)
    for (int j = 0; j < kX; ++j) r.push_back(f2(k, 10.0 * (j + 1)));
  for (int k = 0; k < kZ; ++k) r.push_back(k);
  for (int j = 0; j < kX; ++j) r.push_back(10.0 * (j + 1));
  return r;
}

// One leaf triple per row.
std::vector<std::int32_t> per_row_descriptor(std::int32_t first = 1, std::int32_t second = 2) {
  // The variable count, the two permutation words and the word locating the level-1 header come
  // first, then that header: kZ breakpoints of variable 1 from real 21. With kZ = 4 the descriptor
  // has 6 + 3*4 = 18 words.
  std::vector<std::int32_t> d = {2, first, second, 2, kZ, kZ * kX + 1};
  for (std::int32_t k = 1; k <= kZ; ++k) {
    // Each triple gives the number of variable-2 breakpoints, where they start (real 25, the same
    // for every row here) and where the row's values start: reals 1, 6, 11, 16.
    d.push_back(kX);
    d.push_back(kZ * kX + kZ + 1);
    d.push_back(1 + (k - 1) * kX);
  }
  return d;
}

// The same table with a single triple whose negative count makes it cover every row, the rows
// following each other from real 1. The cases expect the same values as from the per-row layout.
std::vector<std::int32_t> shared_descriptor() { return {2, 1, 2, 2, kZ, kZ * kX + 1, -kX, kZ * kX + kZ + 1, 1}; }

// g(a, b, c) = a + 10b + 100c on a = 1, 2 (Z), b = 1, 2, 3 (X), c = 1, 2 (Y).
constexpr std::int32_t kZ3 = 2, kX3 = 3, kY3 = 2;
// Each variable moves a different decimal digit, so a wrong slice or swapped variable shows in the
// result: g3(2, 2.5, 1.25) = 2 + 25 + 125 = 152.
double g3(double a, double b, double c) { return a + 10 * b + 100 * c; }

std::vector<double> three_variable_reals() {
  std::vector<double> r;
  // The last variable varies fastest: value (i, j, l) sits at real 1 + (i-1)*X*Y + (j-1)*Y +
  // (l-1). The 12 values are followed by 2 + 3 + 2 breakpoints, 19 reals.
  for (int i = 1; i <= kZ3; ++i)
    for (int j = 1; j <= kX3; ++j)
      for (int l = 1; l <= kY3; ++l) r.push_back(g3(i, j, l));
  for (int i = 1; i <= kZ3; ++i) r.push_back(i);
  for (int j = 1; j <= kX3; ++j) r.push_back(j);
  for (int l = 1; l <= kY3; ++l) r.push_back(l);
  return r;
}

std::vector<std::int32_t> three_variable_descriptor() {
  const std::int32_t Z = kZ3, X = kX3, Y = kY3;
  // Three variables and the identity permutation, then the word locating the level-1 header, which
  // is placed after the 2 * (3X + 2) = 22 words of nested headers.
  std::vector<std::int32_t> d = {3, 1, 2, 3, 3 * Z * X + 2 * Z + 2};
  for (std::int32_t k = 1; k <= Z; ++k) {
    // For each value of variable 1, a level-2 header gives X breakpoints of variable 2 from real
    // 15. X leaf triples follow, each giving Y breakpoints of variable 3 from real 18 and the
    // start of its Y values.
    d.push_back(X);
    d.push_back(Z * X * Y + Z + 1);
    for (std::int32_t j = 1; j <= X; ++j) {
      d.push_back(Y);
      d.push_back(Z * X * Y + Z + X + 1);
      d.push_back(1 + (k - 1) * X * Y + (j - 1) * Y);
    }
  }
  // The level-1 header: Z breakpoints of variable 1 from real 13, then one word per value of
  // variable 1 locating its level-2 header. These words, 2 and 13, step by the 3X + 2 = 11 words
  // each block takes.
  d.push_back(Z);
  d.push_back(Z * X * Y + 1);
  for (std::int32_t k = 1; k <= Z; ++k) d.push_back(2 + (k - 1) * (3 * X + 2));
  return d;
}

// References follow creation order: per_row 1, swapped 2, shared 3, three 4, one 5. That is why a
// warning names reference 5 and why the slice test finds the reals of three after 3 * 29 reals.
class TableInterpolation : public HeatersFixture {
 protected:
  void SetUp() override {
    HeatersFixture::SetUp();
    per_row = arrays.table(2, per_row_descriptor(), two_variable_reals());
    swapped = arrays.table(2, per_row_descriptor(2, 1), two_variable_reals());
    shared = arrays.table(2, shared_descriptor(), two_variable_reals());
    three = arrays.table(3, three_variable_descriptor(), three_variable_reals());
    // Count 3, with abscissae 1, 2, 4 from real 1 and values 10, 20, 40 from real 4: the points of
    // y = 10x.
    one = arrays.table(1, {1, 1, 2, 3, 1, 4}, {1, 2, 4, 10, 20, 40});
    // A one-variable table of a single point, which the descriptor check refuses with wrong entry
    // 8.
    single_point = arrays.table(1, {1, 1, 2, 1, 1, 2}, {1, 10});
    real_pairs = arrays.real({2, 2}, {1, 10, 2, 20});
    integers = arrays.integer({2}, {1, 2});
    // Only per_row is named, so its warnings say PLANE while those about one give its reference
    // number.
    arrays.name(per_row, "PLANE");
    // Descriptors that do not describe their values.
    auto bad = [&](std::vector<std::int32_t> d) { return arrays.table(2, d, two_variable_reals()); };
    std::vector<std::int32_t> d = per_row_descriptor();
    d[1] = 1;
    d[2] = 1;  // permutation (1, 1)
    not_permutation = bad(d);
    d = per_row_descriptor();
    d[1] = 0;
    d[2] = 3;  // sums right, but no permutation
    zero_three = bad(d);
    d = per_row_descriptor();
    d[3] = 200;  // level-1 header far beyond the descriptor
    header_outside = bad(d);
    d = per_row_descriptor();
    d[6] = 50;  // row 1 runs beyond the reals
    run_outside = bad(d);
    d = per_row_descriptor();
    d[4] = 0;  // no breakpoints of variable 1
    zero_count = bad(d);
    d = per_row_descriptor();
    d[6] = 0;  // rows neither per row nor shared
    zero_third = bad(d);
    // Seven words: the header and the count of row 1, after which the triples stop.
    short_descriptor = bad({2, 1, 2, 2, kZ, kZ * kX + 1, kX});  // triples cut off
    // Both entries claim an 18-word descriptor and all 29 reals but point outside a store, at
    // integer 1000 or at real 1000. No values are added for them.
    const auto nreal = static_cast<std::int32_t>(two_variable_reals().size());
    beyond_int_store = arrays.table_words(2, 18, 1000, nreal, 1);
    beyond_real_store = arrays.table_words(2, 18, 1, nreal, 1000);
    // Comes after every entry is built, since install copies what exists into the global stores.
    arrays.install();
  }
  TestArrays arrays;
  std::int32_t per_row = 0, swapped = 0, shared = 0, three = 0, one = 0, single_point = 0, real_pairs = 0, integers = 0,
               not_permutation = 0, zero_three = 0, header_outside = 0, run_outside = 0, zero_count = 0, zero_third = 0,
               short_descriptor = 0, beyond_int_store = 0, beyond_real_store = 0;

  // The descriptor of a table entry as the look-ups see it.
  static Vec<const std::int32_t> descriptor_of(std::int32_t reference) {
    std::int32_t start = 0, first = 0, nd = 0, size = 0, product = 0, type = 0, error = 0;
    std::int32_t dims[1] = {0};
    // APARS reports where the entry's descriptor starts and how many words it has; the view covers
    // exactly those words, and one dims slot is enough here.
    APARS(reference, start, first, nd, Vec<std::int32_t>(dims, 1), size, product, type, error);
    return table_descriptor_view(start, size);
  }
};

TEST_F(TableInterpolation, ValuesAndWarningsOfTwoVariableTables) {
  struct Case {
    std::string what;
    std::function<double()> call;
    double expected;
    std::vector<Msg> messages;
  };
  // Traced values: (0.2, 12) gives 0.6 + 6 + 1 = 7.6 and (2.9, 47) gives 8.7 + 23.5 + 1 = 33.2.
  // The swapped table takes its arguments as (variable 2, variable 1). A refused array gives 0.
  const std::vector<Case> cases = {
      {"inside", [&] { return INTRP2(1.5, 25, per_row, 1); }, 18.0, {}},
      {"near the first corner", [&] { return INTRP2(0.2, 12, per_row, 1); }, 7.6, {}},
      {"near the last corner", [&] { return INTRP2(2.9, 47, per_row, 1); }, 33.2, {}},
      {"on breakpoints", [&] { return INTRP2(2, 30, per_row, 1); }, f2(2, 30), {}},
      {"shared rows", [&] { return INTRP2(2.9, 47, shared, 1); }, 33.2, {}},
      {"arguments swapped by the permutation", [&] { return INTRP2(25, 1.5, swapped, 1); }, 18.0, {}},
      {"order 2 is exact on a plane", [&] { return INTRP2(1.5, 25, per_row, 2); }, 18.0, {}},
      {"order 3 works with order 2",
       [&] { return INTRP2(1.5, 25, per_row, 3); },
       18.0,
       {msg("Bad order for interpolation", 2, 2, "INTRP2")}},
      {"order -1 takes the lower breakpoints",
       [&] { return INTRP2(1.5, 25, per_row, -1); },
       f2(1, 20),
       {msg("Bad order for interpolation", 2, 1, "INTRP2")}},
      {"below the first row",
       [&] { return INTRP2(-1, 25, per_row, 1); },
       f2(0, 25),
       {msg("Value out of range of data@Interpolating array PLANE (reference 1) at -1 in its variable 1@Its variable 1 "
            "runs from 0 to 3: the value at 0 is used",
            2, 3, "LSINT2")}},
      {"beyond the last column", [&] { return INTRP2(1.5, 60, per_row, 1); }, f2(1.5, 50),
       // One warning for each of the two rows interpolated.
       std::vector<Msg>(2, msg("Value out of range of data@Interpolating array PLANE (reference 1) at 60 in its "
                               "variable 2@Its variable 2 runs from 10 to 50: the value at 50 is used",
                               2, 4, "LSINT1"))},
      {"a real array",
       [&] { return INTRP2(1, 1, real_pairs, 1); },
       0.0,
       {msg("Wrong arithmetic type", 3, 4, "INTRP2")}},
      {"a one-variable table",
       [&] { return INTRP2(1, 1, one, 1); },
       0.0,
       {msg("Wrong number of dimensions", 3, 5, "INTRP2")}},
  };
  // expect_messages sees only frames printed since the previous check, so each case is judged on
  // its own warnings.
  for (const Case& c : cases) {
    EXPECT_NEAR(c.call(), c.expected, 1e-12) << c.what;
    expect_messages(c.messages, c.what);
  }
}

TEST_F(TableInterpolation, OneVariableTablesThroughIntrp1) {
  // 3 lies halfway between breakpoints 2 and 4, so order 1 gives 30 and order 0 gives 20, the
  // value at the lower breakpoint. INTCY1 with 13 and 10 yields the same 30.
  EXPECT_NEAR(INTRP1(3, one, 1), 30.0, 1e-12);
  EXPECT_NEAR(INTRP1(3, one, 0), 20.0, 1e-12);
  EXPECT_NEAR(INTCY1(13, one, 1, 10, 0), 30.0, 1e-12);
  expect_messages({});
  // Below the first abscissa the value at 1 is used, with a severity-2 warning.
  EXPECT_NEAR(INTRP1(0, one, 1), 10.0, 1e-12);
  expect_messages(
      {msg("Value out of range of data@Interpolating array reference 5 at 0@Its abscissae run from 1 to 4: "
           "the value at 1 is used",
           2, 4, "LSINT1")});
  EXPECT_NEAR(INTRP1(3, one, 5), 10 * 3.0, 1e-12);  // three points of a straight line
  expect_messages({msg("Bad order for interpolation", 2, 3, "LSINT1")});
  // INTRP1 refuses a two-variable table, returning 0 with a severity-3 message.
  EXPECT_EQ(INTRP1(3, per_row, 1), 0.0);
  expect_messages({msg("Wrong number of dimensions", 3, 7, "INTRP1")});
}

TEST_F(TableInterpolation, SliceOfAThreeVariableTable) {
  // Variable 1 fixed at its second breakpoint (a = 2).
  const Vec<const std::int32_t> d = descriptor_of(three);
  // The descriptor has 5 + 2*11 + 2 + 2 = 31 words, and there are 19 reals.
  const auto len = static_cast<std::int32_t>(three_variable_descriptor().size());
  const auto nreal = static_cast<std::int32_t>(three_variable_reals().size());
  // The reals of per_row, swapped and shared come first, 29 each, so those of three start at real
  // 88.
  const std::int32_t ir = 1 + static_cast<std::int32_t>(3 * two_variable_reals().size());
  double result = -1;
  std::int32_t code = -1;
  // Variable 1 is held at its second breakpoint and the other two are interpolated: 2 + 25 + 125 =
  // 152.
  LSINT2(ir, d, 3, 1, 2, len, nreal, 2.5, 1.25, result, code);
  EXPECT_EQ(code, 0);
  EXPECT_NEAR(result, g3(2, 2.5, 1.25), 1e-12);
  // Exactly on breakpoints: a = 1, b = 1, c = 2 gives 1 + 10 + 200 = 211.
  LSINT2(ir, d, 3, 1, 1, len, nreal, 1.0, 2.0, result, code);
  EXPECT_NEAR(result, g3(1, 1, 2), 1e-12);
  expect_messages({});
  // A fourth "dimension" is refused by the interpolation along the last variable.
  LSINT1(ir, d, 4, 1, 1, 1, len, nreal, 1.0, result, code);
  EXPECT_EQ(code, kIntpWrongDimensions);
  EXPECT_EQ(result, 0.0);
  expect_messages({msg("Wrong  number of dimensions", 3, 1, "LSINT1")});
}

TEST_F(TableInterpolation, DescriptorWalkCodes) {
  const Vec<const std::int32_t> d = descriptor_of(per_row);
  const std::int32_t len = 3 * kZ + 6;
  const std::int32_t nreal = kZ * kX + kZ + kX;
  struct Case {
    std::int32_t fixed[3];
    std::int32_t start, count, error;
    std::vector<Msg> messages;
  };
  // fixed gives the chosen index of each variable in turn, 0 meaning free. The walk returns the
  // first real and count of the next free variable's breakpoints, or count 0 and the single value.
  // Row 3 starts at real 11, so column 2 is real 12. Fixing variable 2 while variable 1 is free is
  // out of order, yet variable 1's breakpoints still come back. Row 7 of 4 returns start 1, count
  // 0.
  const std::vector<Case> cases = {
      {{0, 0, 0}, kZ * kX + 1, kZ, 0, {}},       // breakpoints of variable 1
      {{3, 0, 0}, kZ * kX + kZ + 1, kX, 0, {}},  // breakpoints of variable 2 in row 3
      {{3, 2, 0}, 1 + 2 * kX + 1, 0, 0, {}},     // the value of row 3, column 2
      {{0, 1, 0}, kZ * kX + 1, kZ, kIntpOutOfOrder, {msg("Table parameters out of order", 3, 1, "LADTAB")}},
      {{7, 0, 0}, 1, 0, kIntpImpossibleValue, {msg("Impossible value", 3, 3, "LADTAB")}},
  };
  for (const Case& c : cases) {
    std::int32_t start = -1, count = -1, error = -1;
    LADTAB(d, 2, c.fixed, len, nreal, start, count, error);
    EXPECT_EQ(start, c.start) << c.fixed[0] << "," << c.fixed[1];
    EXPECT_EQ(count, c.count) << c.fixed[0] << "," << c.fixed[1];
    EXPECT_EQ(error, c.error) << c.fixed[0] << "," << c.fixed[1];
    expect_messages(c.messages);
  }
}

// The fixture makes the end of a run throw, and run_end_status gives 1 for a call that ended the
// run.
TEST_F(TableInterpolation, BadDescriptorsEndTheRunWithTheirMessageNumbers) {
  struct Case {
    std::string what;
    std::function<void()> call;
    std::vector<Msg> messages;
  };
  const Msg fetch2 = msg("Failed in FETCH routine", 4, 3, "INTRP2");
  // In these cases the number sorts the checks: 2 for no breakpoints, 5 for rows neither per row
  // nor shared, and 6 for positions outside the descriptor or a store. A bad permutation gives 7;
  // a run beyond the reals or a single point gives 8.
  const std::vector<Case> cases = {
      {"one-point one-variable table", [&] { INTRP1(1, single_point, 1); }, {wrong_entry(8)}},
      {"permutation words repeat", [&] { INTRP2(0.2, 20, not_permutation, 1); }, {wrong_entry(7)}},
      {"permutation (0, 3)", [&] { INTRP2(0.2, 20, zero_three, 1); }, {wrong_entry(7)}},
      {"header outside the descriptor", [&] { INTRP2(0.2, 20, header_outside, 1); }, {wrong_entry(6)}},
      {"row beyond the reals", [&] { INTRP2(0.2, 20, run_outside, 1); }, {wrong_entry(8)}},
      {"no breakpoints", [&] { INTRP2(0.2, 20, zero_count, 1); }, {wrong_entry(2)}},
      {"third word zero", [&] { INTRP2(0.2, 20, zero_third, 1); }, {wrong_entry(5)}},
      {"triples cut off", [&] { INTRP2(0.2, 20, short_descriptor, 1); }, {wrong_entry(6)}},
      {"descriptor beyond the integer store", [&] { INTRP2(0.2, 20, beyond_int_store, 1); }, {wrong_entry(6)}},
      {"reals beyond the real store", [&] { INTRP2(0.2, 20, beyond_real_store, 1); }, {wrong_entry(6)}},
      {"an integer array",
       [&] { INTRP2(0.2, 20, integers, 1); },
       {msg("Wrong arithmetic type", 3, 1, "ATYPR"), fetch2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_end_status(c.call), 1) << c.what;
    expect_messages(c.messages, c.what);
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
