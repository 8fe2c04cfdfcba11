// The nodal table's column layout: automatic row formats and headings, the
// continuation table and its overflow warning, and the user's row formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/table_rows.hpp"
#include "tests/output/output_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Builds the two-submodel model with its values filled, so LSTBFM can look up the entities of
// every code.
class TableLayoutTest : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    ASSERT_TRUE(build_test_model(two_submodel_model()).ok());
    fill_two_submodel_values();
  }
  // Hands LSTBFM a view over the codes, their count, the line width and the decoding status, and
  // returns the formats it fills. The by-value vector outlives the call.
  TableFormats layout(std::vector<std::int32_t> codes, std::int32_t width, std::int32_t status = 0) {
    TableFormats f;
    LSTBFM(Vec<std::int32_t>(codes.data(), static_cast<std::int64_t>(codes.size())),
           static_cast<std::int32_t>(codes.size()), width, status, f);
    return f;
  }
};

// Concatenates n copies of s; for n of zero or less it returns an empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

// The node column takes 16 characters, the label 28 and each real 14 (4X,F10.2), so 16 + 28 + 6 x
// 14 = 128 fits in 132. Fluid rows print T and leave the five thermal-only reals blank as 10X.
TEST_F(TableLayoutTest, DefaultListGivesLabelThenSixRealColumns) {
  const TableFormats f = layout({1, 2, 8, 5, 4, 6, 3}, 132);
  EXPECT_EQ(f.first_count, 7);
  EXPECT_EQ(f.continuation, 0);
  EXPECT_EQ(f.first.thermal_row, "(1X,A,1X,I10,4X,A" + repeat(",4X,F10.2", 6) + ")");
  EXPECT_EQ(f.first.fluid_row, "(1X,A,1X,I10,4X,A,4X,F10.2" + repeat(",4X,10X", 5) + ")");
  // Each real column heading is ten blanks followed by the entity name padded to four characters.
  const std::string real_heading_of = std::string(10, ' ');
  EXPECT_EQ(f.first.heading,
            text_padded(std::string(10, ' ') + "NODE" + text_padded("   LABEL", 28) + real_heading_of + "T   " +
                            real_heading_of + "QS  " + real_heading_of + "QE  " + real_heading_of + "QA  " +
                            real_heading_of + "QI  " + real_heading_of + "C   ",
                        132));
}

TEST_F(TableLayoutTest, LabelFluidTypeAndFlowRegimeExactlyFillEightyColumns) {
  // 16 + 28 (label) + 28 (fluid type) + 8 (flow regime) = 80 exactly. Thermal rows have no fluid
  // text, so they skip those columns with 28X and 8X.
  TableFormats f = layout({1, 24, 29}, 80);
  EXPECT_EQ(f.first_count, 3);
  EXPECT_EQ(f.continuation, 0);
  EXPECT_EQ(f.first.thermal_row, "(1X,A,1X,I10,4X,A,28X, 8X)");
  EXPECT_EQ(f.first.fluid_row, "(1X,A,1X,I10,4X,A,4X,A,4X,A)");
  // T's 14 more columns do not fit in 80, so T moves to a continuation table whose rows start
  // again with the node column.
  f = layout({1, 24, 29, 2}, 80);
  EXPECT_EQ(f.first_count, 3);
  EXPECT_EQ(f.continuation, 1);
  EXPECT_EQ(f.continuation_count, 1);
  EXPECT_EQ(f.continuation_table.thermal_row, "(1X,A,1X,I10,4X,F10.2)");
}

TEST_F(TableLayoutTest, ElevenCharacterUserNameWidensItsColumnToFifteen) {
  // An 11-character name is longer than F10.2's field. The added 1X makes the column 15 wide (4X +
  // 10 + 1), and the heading is padded to match. User entities give the same row to thermal and
  // fluid nodes.
  const TableFormats f = layout({101, 201, 301}, 132);
  EXPECT_EQ(f.first.thermal_row, "(1X,A,1X,I10,4X,F10.2,1X,4X,I10,4X,A)");
  EXPECT_EQ(f.first.fluid_row, f.first.thermal_row);
  EXPECT_EQ(f.first.heading, text_padded(std::string(10, ' ') + "NODE" + "   HEATERPOWER " + "         ZONE " +
                                             text_padded("        OWNER", 28),
                                         132));
  // 16 + 28 + 28 = 72 columns: the 15 of HEATERPOWER do not fit in 80, the 8 of FRG do.
  EXPECT_EQ(layout({1, 24, 101}, 80).first_count, 2);
  EXPECT_EQ(layout({1, 24, 29}, 80).first_count, 3);
}

TEST_F(TableLayoutTest, SeventeenRealEntitiesFillBothTablesAndTheLastIsLeftOutWithAWarning) {
  // T C QA QE QI QR QS A ALP EPS QAI QEI QSI FD FL P FE
  const std::vector<std::int32_t> codes = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  const std::string start =
      "Line length exceeded on continuation table.@Printing table output with PRNDTB.@Entities printed up to (but not "
      "including) FE.<NL>Remaining 1 entities are ignored.<NL>";
  // Both widths fit the same eight columns, but the warning differs. At 132 WIDTH cannot grow any
  // further; at 131 the warning asks for a larger WIDTH.
  for (const int width : {132, 131}) {
    const TableFormats f = layout(codes, width);
    EXPECT_EQ(f.first_count, 8) << width;  // 16 + 8 x 14 = 128
    EXPECT_EQ(f.continuation, 1) << width;
    EXPECT_EQ(f.continuation_count, 8) << width;
  }
  EXPECT_TRUE(printed_message(start +
                                  "Line length (WIDTH) already at maximum 132 characters.<NL>Split entities over two "
                                  "calls to PRNDTB.@",
                              2, 1, "LSTBFM"));
  EXPECT_TRUE(printed_message(start + "Increase line length, integer global control constant WIDTH (maximum 132 "
                                      "characters).@",
                              2, 1, "LSTBFM"));
  // Sixteen fit without a warning.
  const std::size_t frames_before = frames().size();
  layout(std::vector<std::int32_t>(codes.begin(), codes.end() - 1), 132);
  EXPECT_EQ(frames().size(), frames_before);
}

TEST_F(TableLayoutTest, UserRowFormatsReplaceTheFirstTableAndTheHeading) {
  // The user's thermal format is wrapped as "(1X,A,1X," plus its body, and the user's heading is
  // prefixed with two blanks. Fluid rows keep the automatic layout.
  gcc_settform("(I10,4X,F12.3)");
  gcc_setthead("NODE     TEMPERATURE");
  TableFormats f = layout({2, 3}, 132);
  EXPECT_EQ(f.first.thermal_row, "(1X,A,1X,I10,4X,F12.3)");
  EXPECT_EQ(f.first.fluid_row, "(1X,A,1X,I10,4X,F10.2,4X,10X)");  // automatic
  EXPECT_EQ(f.first.heading, text_padded("  NODE     TEMPERATURE", 132));
  EXPECT_EQ(f.first_count, 2);
  EXPECT_EQ(f.first.thermal_entities, 2);
  EXPECT_EQ(f.continuation, 0);
  // Both kinds: no automatic layout at all.
  gcc_settformf(" (I10,4X,F12.1) ");
  f = layout({2, 3}, 132);
  EXPECT_EQ(f.first.fluid_row, "(1X,A,1X,I10,4X,F12.1)");
  EXPECT_EQ(f.continuation_table.thermal_row, "");
  // A decoding status above 2 discards them.
  f = layout({2, 3}, 132, 3);
  EXPECT_EQ(f.first.thermal_row, "(1X,A,1X,I10,4X,F10.2,4X,F10.2)");
  EXPECT_EQ(f.first.heading.substr(0, 14), std::string(10, ' ') + "NODE");
  EXPECT_TRUE(frames().empty());
}

TEST_F(TableLayoutTest, BrokenUserRowFormatIsReportedAndItsKindKeepsTheAutomaticLayout) {
  struct Case {
    const char* tform;
  };
  // These formats lack a closing or opening parenthesis, are empty, use an unknown descriptor, or
  // have one parenthesis too many. Each one is reported once, and only the thermal rows fall back
  // to the automatic layout.
  const Case cases[] = {{"(I10,4X,F12.3"}, {"I10,4X,F12.3"}, {""}, {"(I10,4X,Q12.3)"}, {"(I10,4X,F12.3))"}};
  for (const Case& c : cases) {
    gcc_settform(c.tform);
    gcc_settformf("(I10,4X,F12.1)");
    const std::size_t frames_before = frames().size();
    const TableFormats f = layout({2, 3}, 132);
    EXPECT_EQ(f.first.thermal_row, "(1X,A,1X,I10,4X,F10.2,4X,F10.2)") << c.tform;
    EXPECT_EQ(f.first.fluid_row, "(1X,A,1X,I10,4X,F12.1)") << c.tform;
    const auto all = frames();
    ASSERT_EQ(all.size(), frames_before + 1) << c.tform;
    const std::string frame = join_lines(all.back());
    EXPECT_NE(frame.find("Problem............: Invalid table row format in control"), std::string::npos) << frame;
    EXPECT_NE(frame.find("Info...............: TFORM = " + std::string(c.tform)), std::string::npos) << frame;
    EXPECT_NE(frame.find("Context............: Automatic layout used for thermal rows"), std::string::npos) << frame;
    EXPECT_NE(frame.find("(LSTBFM,   2)"), std::string::npos) << frame;
  }
  // A user format too long for its 132-character text.
  gcc_settform("(" + std::string(120, ' ') + "I10)");
  gcc_settformf("*");
  EXPECT_EQ(layout({2}, 132).first.thermal_row, "(1X,A,1X,I10,4X,F10.2)");
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
