/*
 * Checks fixed-length, blank-padded text and one-based, column-major arrays. Assignment cuts or
 * pads to the declared length. Comparison treats trailing blanks as absent and compares bytes
 * unsigned. Element (i, j) of an m-row matrix sits at offset (i-1) + (j-1)*m, so mm(1, 2) of a 2
 * by 3 matrix is m[2] = 3.
 */
#include <gtest/gtest.h>

#include "runtime/array.hpp"
#include "runtime/text.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

TEST(Text, AssignCutsAndPads) {
  FixedText<5> t;
  EXPECT_EQ(t.view(), "     ");
  t = "AB";
  EXPECT_EQ(t.view(), "AB   ");
  t = "ABCDEFG";
  EXPECT_EQ(t.view(), "ABCDE");
  std::string s(3, 'x');
  text_assign(s, "Q");
  EXPECT_EQ(s, "Q  ");
}

TEST(Text, BlankPaddedCompareAndTrim) {
  EXPECT_TRUE(text_equal("ABC", "ABC   "));
  EXPECT_FALSE(text_equal("ABC", "ABC  D"));
  EXPECT_LT(text_compare("AB", "AB!"), 0);     // '!' (33) sorts after blank (32)
  EXPECT_GT(text_compare("AB\x80", "AB"), 0);  // 8-bit codes compare unsigned
  EXPECT_EQ(text_trim_len("A B  "), 3u);
  EXPECT_EQ(text_trim_len("    "), 0u);
  EXPECT_EQ(text_trim_len("A\t"), 2u);  // only the space is a blank
  EXPECT_TRUE(FixedText<4>("X") == "X");
}

TEST(Array, OneBasedColumnMajor) {
  Array<double> a(3);
  EXPECT_EQ(a(1), 0.0);
  a(3) = 7.0;
  EXPECT_EQ(a.data()[2], 7.0);
  double m[6] = {1, 2, 3, 4, 5, 6};
  Mat<double> mm(m, 2, 3);
  EXPECT_EQ(mm(1, 1), 1);
  EXPECT_EQ(mm(2, 1), 2);
  EXPECT_EQ(mm(1, 2), 3);
  EXPECT_EQ(mm.column(3)(2), 6);
  TextArray ta(2, 4);
  text_assign(ta(2), "HI");
  // ta(2) is the second 4-character element, bytes 4 to 7 of the 8-byte block, so "HI" follows the
  // first element's blanks and is padded to 4.
  EXPECT_EQ(std::string_view(ta.data(), 8), "    HI  ");
}

#ifdef TNA_BOUNDS_CHECK
// Built only with bounds checking; indexes 0 and one past the extent both abort with the same
// message.
TEST(ArrayDeathTest, IndexOutsideExtentAborts) {
  Array<int> a(2);
  EXPECT_DEATH(a(3) = 1, "array index out of range");
  EXPECT_DEATH(a(0) = 1, "array index out of range");
}
#endif

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
