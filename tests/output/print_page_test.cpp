// The page banner and the compound-name printer.
#include "output/print_page.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/output/output_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class PrintPage : public OutputFixture {};

TEST_F(PrintPage, BannerAndDateLinesAreExactlyWidthCharactersAtBothLimits) {
  for (const int width : {80, 132}) {
    GLOI.WIDTH = width;
    PRPAGE();
    const std::vector<std::string> page = new_lines();
    ASSERT_EQ(page.size(), 7u);
    EXPECT_EQ(page[0], "1");
    const std::string& banner = page[1];
    const std::string& date = page[2];
    ASSERT_EQ(banner.size(), static_cast<std::size_t>(width) + 1);  // carriage control, then WIDTH columns
    ASSERT_EQ(date.size(), static_cast<std::size_t>(width) + 1);
    // Banner: product in columns 1-10, two blanks, version in 13-16, blanks,
    // "Page " and the number right-justified in five columns ending at WIDTH.
    EXPECT_EQ(banner.substr(0, 17), " TELKAR-KVO  2020");
    EXPECT_EQ(banner.substr(17, static_cast<std::size_t>(width - 26)), std::string(width - 26, ' '));
    EXPECT_EQ(banner.substr(static_cast<std::size_t>(width - 9)), "Page     " + std::to_string(PRTINF.NextPage - 1));
    // Date line: date 1-17, two blanks, time 20-27, blanks, model name ending at WIDTH.
    EXPECT_EQ(date.substr(0, 28), " 12 December  2026  21:30:00");
    EXPECT_EQ(date.substr(28), std::string(width - 51 + 15, ' ') + "TESTMODEL");
    for (std::size_t k = 3; k < 7; ++k) EXPECT_EQ(page[k], "") << k;
  }
}

TEST_F(PrintPage, WidthOutsideEightyToOneHundredThirtyTwoEndsTheRunWithoutAPage) {
  for (const int width : {79, 133}) {
    GLOI.WIDTH = width;
    PRTINF.NextPage = 4;
    EXPECT_EQ(run_end_status([] { PRPAGE(); }), 1) << width;
    EXPECT_TRUE(
        printed_message("Page width outside allowable limits@Control constant WIDTH should be between 80 "
                        "and 132",
                        4, 1, "PRPAGE"));
    EXPECT_EQ(printed().find("TELKAR-KVO"), std::string::npos);
    EXPECT_EQ(PRTINF.NextPage, 4);
    frame_reset_for_tests();  // the close-down has run; start again
    make_run_end_throw();
    capture_print();
    SLDINB();
  }
}

TEST_F(PrintPage, HeaderLineSetsNineLinesUsedBlankHeaderSeven) {
  PRTINF.LinesUsed = 42;
  PRPAGE();
  EXPECT_EQ(PRTINF.LinesUsed, 7);
  EXPECT_EQ(PRTINF.NextPage, 2);
  gcc_setheader("THERMAL BALANCE RUN 7");
  PRPAGE();
  EXPECT_EQ(PRTINF.LinesUsed, 9);
  EXPECT_EQ(PRTINF.NextPage, 3);
  const std::vector<std::string> all = lines();
  ASSERT_EQ(all.size(), 7u + 9u);
  EXPECT_NE(all[1].find("Page     1"), std::string::npos);
  EXPECT_NE(all[8].find("Page     2"), std::string::npos);
  // Header: line 5 of the page, the 132-character text from column 1, then four empty lines.
  EXPECT_EQ(all[7 + 4], " " + text_padded("THERMAL BALANCE RUN 7", 132));
  for (std::size_t k = 12; k < 16; ++k) EXPECT_EQ(all[k], "") << k;
}

TextArray names_of(const std::vector<std::string>& names) {
  TextArray a(static_cast<std::int64_t>(names.size()), 24);
  for (std::size_t k = 0; k < names.size(); ++k) text_assign(a(static_cast<std::int64_t>(k) + 1), names[k]);
  return a;
}

TEST_F(PrintPage, CompoundNameThatFitsIsOneOverprintedRecordAndOneLine) {
  GLOI.WIDTH = 80;
  PRTINF.LinesUsed = 20;
  const TextArray names = names_of({"MAIN", "ARRAY", "PANEL_3"});
  LSPCNM(names.vec(), 3, 5, 80);
  const std::vector<std::string> out = lines();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], "+    MAIN:ARRAY:PANEL_3" + std::string(80 - 22, ' '));
  EXPECT_EQ(PRTINF.LinesUsed, 21);
}

TEST_F(PrintPage, CompoundNameWrapsBeforeANameThatWouldReachTheLastColumn) {
  GLOI.WIDTH = 80;
  PRTINF.LinesUsed = 20;
  const TextArray names = names_of({"ABCDEFGHIJ", "KLMNOPQRSTUVWXYZABCDEF"});  // 10 and 22 characters
  EXPECT_EQ(compound_name_lines(names.vec(), 2, 48, 80), 2);
  LSPCNM(names.vec(), 2, 48, 80);
  const std::vector<std::string> out = lines();
  ASSERT_EQ(out.size(), 3u);
  // First name in columns 48-57, ":" in 58; the record ends the line.
  EXPECT_EQ(out[0], "+" + std::string(47, ' ') + "ABCDEFGHIJ:" + std::string(80 - 58, ' '));
  EXPECT_EQ(out[1], "");
  EXPECT_EQ(out[2], "+KLMNOPQRSTUVWXYZABCDEF" + std::string(80 - 22, ' '));
  EXPECT_EQ(PRTINF.LinesUsed, 22);
}

TEST_F(PrintPage, CompoundNameStartsANewPageWhenItsLinesDoNotFit) {
  GLOI.WIDTH = 80;
  const TextArray names = names_of({"ABCDEFGHIJ", "KLMNOPQRSTUVWXYZABCDEF"});
  PRTINF.LinesUsed = 59;  // one line left, two needed
  LSPCNM(names.vec(), 2, 48, 80);
  const std::vector<std::string> out = lines();
  ASSERT_EQ(out.size(), 7u + 3u);
  EXPECT_EQ(out[0], "1");
  EXPECT_EQ(PRTINF.LinesUsed, 7 + 2);
  PRTINF.LinesUsed = 58;  // two left: stays on the page
  LSPCNM(names.vec(), 2, 48, 80);
  EXPECT_EQ(lines().size(), 13u);
  EXPECT_EQ(PRTINF.LinesUsed, 60);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
