/*
 * Checks the frame's array and value helpers case by case: the undefined-value marks for reals and
 * integers, the near-zero and largest-real thresholds, the relative-tolerance comparison, and the
 * copy, clear, fill and add/subtract routines over Vec and TextArray views. The helpers below wrap
 * std::vector storage in Vec views and build or split reals by their 32-bit words, so each routine
 * writes straight into vectors the tests then compare. The copy and clear routines report through
 * a status argument, 0 on success and 1 for a zero or negative count, and leave the destination
 * unchanged when they refuse. The add and subtract routines treat a count of 0 as an empty success
 * instead, and a stride that is not positive ends the process.
 */
#include "frame/array_utils.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// The view spans the vector's own storage, so writes made by a routine show up in the vector the
// test compares afterwards.
Vec<std::int32_t> vec(std::vector<std::int32_t>& v) { return {v.data(), static_cast<std::int64_t>(v.size())}; }
Vec<double> vec(std::vector<double>& v) { return {v.data(), static_cast<std::int64_t>(v.size())}; }

// A real from its two 32-bit words as stored: low-order word first.
double real_from_words(std::int32_t low, std::int32_t high) {
  // The first element is copied into the first four bytes; the ASSERT on low_word in the test
  // below confirms that those bytes are the low-order word on the machine running the tests.
  std::int32_t words[2] = {low, high};
  double value = 0.0;
  std::memcpy(&value, words, sizeof value);
  return value;
}

std::int32_t low_word(double value) {
  std::int32_t word = 0;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

// The mark is the integer 2147483647 in the low-order word alone, so every case with that low word
// counts as undefined whatever its high word holds, and all three checkers must agree.
TEST(UndefinedValue, RealsByTheirLowOrderWord) {
  EXPECT_EQ(SKUNDF(), 2147483647);
  struct Case {
    std::int32_t low, high;
    bool undefined;
  };
  const std::vector<Case> cases = {
      {2147483647, 0, true},          {2147483647, -1, true},
      {2147483647, 0x3ff00000, true},                          // whatever the high-order word
      {2147483647, 0x7ff80000, true}, {0, 2147483647, false},  // the high-order word is not examined
      {2147483646, 0, false},         {-1, -1, false},
  };
  for (const auto& c : cases) {
    const double value = real_from_words(c.low, c.high);
    // Guards the cases themselves: if the word layout were not low-first, the expectations below
    // would be testing the wrong word.
    ASSERT_EQ(low_word(value), c.low);
    EXPECT_EQ(SDUNDF(value), c.undefined) << c.low << ' ' << c.high;
    EXPECT_EQ(SUNDCK(value), c.undefined) << c.low << ' ' << c.high;
    EXPECT_EQ(SLUNDF(value), c.undefined) << c.low << ' ' << c.high;
  }
  EXPECT_FALSE(SDUNDF(0.0));
  // 2147483647.0 as a real has a different bit pattern, so its low word is not the mark.
  EXPECT_FALSE(SDUNDF(2147483647.0));  // the number itself is not the mark
}

TEST(UndefinedValue, Integers) {
  struct Case {
    std::int32_t value;
    bool undefined;
  };
  const std::vector<Case> cases = {
      {2147483647, true}, {-1, false}, {0, false}, {2147483646, false}, {-2147483647 - 1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SDUNDF(c.value), c.undefined) << c.value;
    EXPECT_EQ(SUNDCK(c.value), c.undefined) << c.value;
    EXPECT_EQ(SLUNDF(c.value), c.undefined) << c.value;
  }
}

// The single-precision zero threshold is 1.0e-37f widened to double, 9.99999991097579e-38, just
// below 1.0e-37. SMINRL still counts a value equal to it as zero, while SMINDL counts it as zero
// only below it. For example, 9.9e-38 is zero to both.
TEST(RealThresholds, ZeroTestsAndLargestReal) {
  EXPECT_EQ(SRLMAX(), 1.0e38);
  EXPECT_EQ(kRealZeroSingle, static_cast<double>(1.0e-37f));
  EXPECT_NEAR(kRealZeroSingle, 9.99999991097579e-38, 1e-51);
  struct Case {
    double x;
    bool minrl, mindl;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {1.0e-37, false, false}, {-1.0e-37, false, false}, {9.99999991097579e-38, true, false},
      {9.9e-38, true, true},   {0.0, true, true},        {-0.0, true, true},
      {1.0, false, false},     {nan, false, false},  // a NaN never counts as zero
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SMINRL(c.x), c.minrl) << c.x;
    EXPECT_EQ(SMINDL(c.x), c.mindl) << c.x;
  }
}

TEST(RelativeTolerance, Cases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double a, b, tolerance;
    bool equal;
  };
  const std::vector<Case> cases = {
      {100, 101, 0.01, true},  {100, 102, 0.01, false}, {0, 0, 0, true},      {0, 0, 0.5, true},
      {1e-30, 0, 0.99, false}, {1e-30, 0, 1.0, true},   {-5, 5, 2.0, true},   {-5, 5, 1.9, false},
      {101, 100, 0.01, true},  {nan, 1, 1.0, false},    {1, nan, 1.0, false}, {inf, inf, 1.0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SEQTOL(c.a, c.b, c.tolerance), c.equal) << c.a << ' ' << c.b << ' ' << c.tolerance;
}

TEST(ArrayFill, CopiesAndClears) {
  std::int32_t status = -1;
  std::vector<double> src = {1.5, 2.5, 3.5};
  std::vector<double> dst = {9, 9, 9};
  // A count of 0 is refused with status 1 and the destination kept; a count of 2 copies only the
  // first two elements.
  SCOPYD(vec(src), 0, status, vec(dst));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(dst, (std::vector<double>{9, 9, 9}));
  SCOPYD(vec(src), 2, status, vec(dst));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dst, (std::vector<double>{1.5, 2.5, 9}));
  // Ascending element order: a copy one place up repeats the first value.
  std::vector<double> overlap = {1, 2, 3, 4};
  // The destination starts one element after the source, so each element is read after the
  // previous step has already overwritten it: 1 is carried through all four places.
  SCOPYD(vec(overlap), 3, status, Vec<double>(overlap.data() + 1, 3));
  EXPECT_EQ(overlap, (std::vector<double>{1, 1, 1, 1}));

  std::vector<std::int32_t> isrc = {4, 5, 6};
  std::vector<std::int32_t> idst = {0, 0, 0};
  SICOPY(vec(isrc), 3, status, vec(idst));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(idst, isrc);
  SICOPY(vec(isrc), -2, status, vec(idst));
  EXPECT_EQ(status, 1);

  // Unlike the copy routines, the clear routines take the count first and the status last.
  Szerod(2, vec(src), status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(src, (std::vector<double>{0, 0, 3.5}));
  Szerod(0, vec(src), status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(src[2], 3.5);

  SZEROI(3, vec(isrc), status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(isrc, (std::vector<std::int32_t>{0, 0, 0}));
  // idst still holds the 4, 5, 6 copied in by SICOPY above, and the refused call keeps them.
  SZEROI(0, vec(idst), status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(idst, (std::vector<std::int32_t>{4, 5, 6}));
}

TEST(ArrayFill, Texts) {
  std::int32_t status = -1;
  // The arguments give the number of elements and then each element's length, so this array holds
  // three one-character texts.
  TextArray one(3, 1);
  SETZZZ("X", 3, one, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::string(one.data(), 3), "XXX");
  TextArray three(3, 3);
  SETZZZ("X", 2, three, status);
  // Each element is padded with blanks to its length of 3, and only the first two of the three
  // elements are written.
  EXPECT_EQ(std::string(three.data(), 9), "X  X     ");
  SETZZZ("ABCDE", 1, three, status);  // cut to the element length
  EXPECT_EQ(std::string(three.data(), 9), "ABCX     ");
  SETZZZ("Q", 0, three, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(std::string(three.data(), 9), "ABCX     ");

  // Element lengths may differ: cut and padded element by element.
  TextArray wide(2, 5);
  // SZCOPY copies element by element: into length 5 "ABC" gains two blanks, and into length 2
  // below it loses its last character.
  SZCOPY(three, 2, status, wide);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::string(wide.data(), 10), "ABC  X    ");
  TextArray narrow(2, 2);
  SZCOPY(three, 2, status, narrow);
  EXPECT_EQ(std::string(narrow.data(), 4), "ABX ");
  SZCOPY(three, 0, status, narrow);
  EXPECT_EQ(status, 1);

  SZEROZ(1, wide, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::string(wide.data(), 10), "     X    ");
  SZEROZ(-1, wide, status);
  EXPECT_EQ(status, 1);
}

// AADDR2 and ASUBR2 take both sources, the count, the destination and then the status; only the
// first count elements of the destination are written.
TEST(ArrayArithmetic, AddSubtractAndStridedFill) {
  std::vector<double> a = {1, 2, 3};
  std::vector<double> b = {0.5, 0.25, 10};
  std::vector<double> c = {7, 7, 7};
  std::int32_t status = -1;
  AADDR2(vec(a), vec(b), 2, vec(c), status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(c, (std::vector<double>{1.5, 2.25, 7}));
  ASUBR2(vec(a), vec(b), 3, vec(c), status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(c, (std::vector<double>{0.5, 1.75, -7}));
  status = -1;
  // A count of 0 is accepted here with status 0 and writes nothing, unlike the copy and clear
  // routines.
  AADDR2(vec(a), vec(b), 0, vec(c), status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(c, (std::vector<double>{0.5, 1.75, -7}));
  // In place: c may be a.
  ASUBR2(vec(a), vec(a), 3, vec(a), status);
  EXPECT_EQ(a, (std::vector<double>{0, 0, 0}));

  struct Case {
    std::int32_t stride, count;
    std::vector<std::int32_t> out;
  };
  // The count bounds the places spanned, not the number written. Stride 3 with count 7 writes
  // places 1, 4 and 7, stride 10 reaches only place 1, and stride 2147483647 must stop after place
  // 1 without its next place overflowing a 32-bit integer.
  const std::vector<Case> cases = {
      {3, 7, {5, 0, 0, 5, 0, 0, 5}}, {1, 3, {5, 5, 5, 0, 0, 0, 0}},          {10, 7, {5, 0, 0, 0, 0, 0, 0}},
      {2, 0, {0, 0, 0, 0, 0, 0, 0}}, {2147483647, 7, {5, 0, 0, 0, 0, 0, 0}},  // no overflow of the place
  };
  for (const auto& fill : cases) {
    std::vector<std::int32_t> values(7, 0);
    status = -1;
    ACONI(fill.stride, fill.count, 5, vec(values), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(values, fill.out) << "stride " << fill.stride << " count " << fill.count;
  }
}

TEST(ArrayArithmeticDeathTest, NonPositiveStrideIsUnrecoverable) {
  // The threadsafe style re-runs the test binary for each death check instead of forking the
  // current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const std::int32_t stride : {0, -3}) {
    auto fill = [stride] {
      std::vector<std::int32_t> values(7, 0);
      std::int32_t status = 0;
      ACONI(stride, 7, 5, vec(values), status);
    };
    EXPECT_EXIT(fill(), ::testing::ExitedWithCode(1), "") << stride;
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
