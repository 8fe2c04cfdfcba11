// The nodal table print PRNDTB on a two-submodel model: pages, frames, rows,
// sorting, submodel walk, refusals and work-space shortage.
#include "output/nodal_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/array_utils.hpp"
#include "tests/output/output_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Fixture that builds the two-submodel model and sets a transient solver and module, so that every
// print starts with the status header line that shows TIMEN, MODULE and DTIMEU, followed by the
// CSGMIN line.
class NodalTable : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    // ASSERT_TRUE inside SetUp stops the test before any print if the model cannot be built.
    ASSERT_TRUE(build_test_model(two_submodel_model()).ok());
    fill_two_submodel_values();
    gcc_setsolver("TRTH");
    gcc_setmodule("SLCRNC");
    GLOR.TIMEN = 120.0;
    GLOR.DTIMEU = 0.5;
    GLOR.CSGMIN = 2.5;
    GLOI.NCSGMN = 4;  // node 5 of PANEL
    GLOI.FNCSGM = SKUNDF();
  }

  // User node numbers of the table rows printed (rows start with the flag
  // column and the number in columns 3-12).
  std::vector<std::string> row_numbers(const std::vector<std::string>& out) {
    // A line counts as a table row only if all of these hold: it has at least 13 characters;
    // column 0 is blank; column 1 is blank or the X flag; column 2 is blank; and columns 3-12 are
    // not all blank and hold only digits and blanks. So " X          3 ..." gives "3", while
    // heading, rule, banner, date and empty lines are skipped.
    std::vector<std::string> numbers;
    for (const std::string& l : out) {
      if (l.size() >= 13 && l[0] == ' ' && (l[1] == ' ' || l[1] == 'X') && l[2] == ' ' &&
          l.substr(3, 10).find_first_not_of(' ') != std::string::npos &&
          l.substr(3, 10).find_first_not_of(" 0123456789") == std::string::npos) {
        // Leading blanks of the ten-column number are dropped, so "        10" becomes "10".
        numbers.push_back(l.substr(3, 10).substr(l.substr(3, 10).find_first_not_of(' ')));
      }
    }
    return numbers;
  }
};

// Numbers are joined with a trailing blank, so the expected strings end in a space and an empty
// selection gives "".
std::string rows_of(const std::vector<std::string>& numbers) {
  std::string s;
  for (const std::string& n : numbers) s += n + " ";
  return s;
}

// Column by column from the layout rules: flag, blank, number in ten, then
// per entity four blanks and its field.
std::string thermal_row(char flag, int number, const std::string& label, const std::vector<std::string>& values) {
  // The number is right-justified in ten columns: for number 1 that is nine blanks and "1", after
  // the flag and two blanks. The label is padded to 24 and each value is right-justified in ten
  // columns after four blanks.
  std::string row = std::string(" ") + flag + " " + text_padded("", 10 - std::to_string(number).size()) +
                    std::to_string(number) + "    " + text_padded(label, 24);
  for (const std::string& v : values) row += "    " + std::string(10 - v.size(), ' ') + v;
  return row;
}

TEST_F(NodalTable, DefaultPrintShowsHeaderTitlesFramesRowsAndRepeatsTheHeadingAfterAPageBreak) {
  PRTINF.LinesPerPage = 28;  // the first submodel's second fluid row runs onto a second page
  PRNDTB(" ", "L, T, QS, QE, QA, QI, C", 1);
  const std::vector<std::string> out = lines();

  // Each entity heading is ten blanks and its name padded to four characters. L adds the LABEL
  // column padded to 28, and the whole heading is padded to 132.
  const std::string heading =
      text_padded(std::string(10, ' ') + "NODE" + text_padded("   LABEL", 28) + std::string(10, ' ') + "T   " +
                      std::string(10, ' ') + "QS  " + std::string(10, ' ') + "QE  " + std::string(10, ' ') + "QA  " +
                      std::string(10, ' ') + "QI  " + std::string(10, ' ') + "C   ",
                  132);
  const std::string rule = " " + std::string(132, '=');
  // Values of the fixture: T = 10 i + 0.25, QS = 1.5 i, QE = 2 i, QA = 0.5 i, QI = -i, C = 100 i.
  const std::string row1 = thermal_row(' ', 1, "FIRST NODE", {"10.25", "1.50", "2.00", "0.50", "-1.00", "100.00"});
  // Node 3 has status X, so its row carries the X flag in column 1.
  const std::string row3 = thermal_row('X', 3, "EXCLUDED NODE", {"30.25", "4.50", "6.00", "1.50", "-3.00", "300.00"});
  // Fluid row for position 1, with T = 270 + 1. It ends after T because the other requested
  // entities print nothing on a fluid row.
  const std::string fluid10 = "           10    " + text_padded("LOOP INLET", 24) + "    " + "    271.00";
  const std::vector<std::string> page1 = {
      "1",
      " TELKAR-KVO  2020" + std::string(106, ' ') + "Page     1",
      " 12 December  2026  21:30:00" + std::string(81 + 15, ' ') + "TESTMODEL",
      "",
      "",
      "",
      "",
      // status header of a transient thermal solution with the stability node located
      "",
      " TIMEN =    120.00      MODULE SLCRNC      DTIMEU =    0.5000",
      " CSGMIN =    2.5000  AT NODE 5 IN SUB-MODEL  ",
      "+" + std::string(44, ' ') + text_padded("MAIN:PANEL", 132 - 44),
      "",
      "",
      " TABLE OUTPUT WITH ZENTS = 'L,T,QS,QE,QA,QI,C'",
      " FOR NODES OF ZLABEL = ' '",
      // frame of MAIN
      "",
      rule,
      "",
      "",
      "+" + text_padded("MAIN", 132),
      "",
      "",
      heading,
      "",
      row1,
      thermal_row(' ', 2, "SECOND NODE", {"20.25", "3.00", "4.00", "1.00", "-2.00", "200.00"}),
      row3,
      "",
      fluid10,
  };
  // Guarantees that the iterator range below stays inside out.
  ASSERT_GE(out.size(), page1.size());
  EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(page1.size())), page1);
  // The second fluid row of MAIN starts page 2, under the heading again.
  const std::vector<std::string> page2_start = {"1", " TELKAR-KVO  2020" + std::string(106, ' ') + "Page     2"};
  // The page head takes seven lines (control "1", banner, date line, four empty lines). So offset
  // 7 is empty, 8 repeats the heading and 10 holds LOOP OUTLET with T = 270 + 2.
  EXPECT_EQ(out[page1.size()], "1");
  EXPECT_EQ(out[page1.size() + 1], page2_start[1]);
  EXPECT_EQ(out[page1.size() + 7], "");
  EXPECT_EQ(out[page1.size() + 8], heading);
  EXPECT_EQ(out[page1.size() + 9], "");
  EXPECT_EQ(out[page1.size() + 10], "           11    " + text_padded("LOOP OUTLET", 24) + "    " + "    272.00");
  // Submodel argument 1 walks MAIN's subtree: MAIN's thermal then fluid nodes, then PANEL's.
  EXPECT_EQ(rows_of(row_numbers(out)), "1 2 3 10 11 5 6 20 ");
  // PANEL's frame name is printed as the compound MAIN:PANEL on an overprinted record.
  EXPECT_NE(std::find(out.begin(), out.end(), "+" + text_padded("MAIN:PANEL", 132)), out.end());
  compare_with_golden(printed(), "default_table.txt");
}

TEST_F(NodalTable, UserEntitiesAndAContinuationTable) {
  // Argument -2 prints PANEL alone, as -1 does for MAIN in the cases below, so every row belongs
  // to PANEL.
  PRNDTB(" ", "T, HEATERPOWER, ZONE, OWNER, FT, FRG, P", -2);
  const std::vector<std::string> out = lines();
  // First table: T, HEATERPOWER (15 columns), ZONE, OWNER, FT, FRG; P continues.
  const std::string first_heading =
      text_padded(std::string(10, ' ') + "NODE" + std::string(10, ' ') + "T   " + "   HEATERPOWER " + "         ZONE " +
                      text_padded("        OWNER", 28) + text_padded("   FLUID TYPE", 28) + text_padded("   FRG", 8),
                  132);
  EXPECT_NE(std::find(out.begin(), out.end(), first_heading), out.end());
  // Thermal node 5 of PANEL (internal 4): T 40.25, HEATERPOWER 20, ZONE 104, OWNER.
  EXPECT_NE(std::find(out.begin(), out.end(),
                      "            5         40.25         20.00            104    " + text_padded("THERMAL TEAM", 24)),
            out.end());
  // Fluid node 20 (position 3): T 273, HEATERPOWER -21, ZONE 203, OWNER, FT, FRG.
  EXPECT_NE(std::find(out.begin(), out.end(),
                      "           20        273.00        -21.00            203    " + text_padded("FLUID TEAM", 24) +
                          "    " + text_padded("WATER", 24) + "    LIQ "),
            out.end());
  // Continuation table: P on fluid rows only.
  EXPECT_NE(std::find(out.begin(), out.end(), "           20     100003.00"), out.end());
  // A thermal node has no P, so its continuation row holds only the number. Its 13 characters
  // still satisfy row_numbers.
  EXPECT_NE(std::find(out.begin(), out.end(), "            5"), out.end());
  // Each node appears once per table: first the main table, then the P continuation.
  EXPECT_EQ(rows_of(row_numbers(out)), "5 6 20 5 6 20 ");
  compare_with_golden(printed(), "user_entities_table.txt");
}

TEST_F(NodalTable, SubmodelArgumentChoosesTheSubtreeOrOneSubmodelAndEmptySelectionsPrintNoFrame) {
  struct Case {
    const char* zlabel;
    std::int32_t submodel;
    const char* rows;
    bool main_frame, panel_frame;
  };
  // 1 walks the subtree of MAIN, -1 prints MAIN alone and 2 prints PANEL. A submodel whose
  // selection is empty prints no frame line at all.
  const Case cases[] = {
      {" ", 1, "1 2 3 10 11 5 6 20 ", true, true},
      {" ", -1, "1 2 3 10 11 ", true, false},
      {" ", 2, "5 6 20 ", false, true},
      {"PANEL", 1, "5 6 20 ", false, true},  // label form: MAIN has no PANEL node
      {"LOOP", 1, "10 11 ", true, false},
  };
  for (const Case& c : cases) {
    PRNDTB(c.zlabel, "T", c.submodel);
    // new_lines makes each case see only its own output.
    const std::vector<std::string> out = new_lines();
    EXPECT_EQ(rows_of(row_numbers(out)), c.rows) << c.zlabel << " " << c.submodel;
    const bool main_frame = std::find(out.begin(), out.end(), "+" + text_padded("MAIN", 132)) != out.end();
    const bool panel_frame = std::find(out.begin(), out.end(), "+" + text_padded("MAIN:PANEL", 132)) != out.end();
    EXPECT_EQ(main_frame, c.main_frame) << c.zlabel << " " << c.submodel;
    EXPECT_EQ(panel_frame, c.panel_frame) << c.zlabel << " " << c.submodel;
  }
}

TEST_F(NodalTable, SortKeysOrderRowsStablyInBothDirections) {
  // Temperatures 15, 15, 12 and zones 7, 9, 7 create ties that test stability. For example, T-INC
  // gives 3 (12), then 1 and 2 (15) in list order.
  gar_thermalnodetemps(1) = 15.0;
  gar_thermalnodetemps(2) = 15.0;
  gar_thermalnodetemps(3) = 12.0;
  gar_thermalnodeuserentityvalsint(1) = 7;
  gar_thermalnodeuserentityvalsint(2) = 9;
  gar_thermalnodeuserentityvalsint(3) = 7;
  struct Case {
    const char* zents;
    const char* rows;
  };
  const Case cases[] = {
      {"L,T-INC", "3 1 2 10 11 "},  // 12, 15, 15: equal keys keep the node-list order
      {"L,T-DEC", "1 2 3 11 10 "},    {"L,ZONE-INC", "1 3 2 10 11 "},
      {"L,ZONE-DEC", "2 1 3 11 10 "}, {"L,C-DEC", "3 2 1 10 11 "},  // fluid nodes have C = 0
  };
  for (const Case& c : cases) {
    PRNDTB(" ", c.zents, -1);
    EXPECT_EQ(rows_of(row_numbers(new_lines())), c.rows) << c.zents;
    // The sort's work space is given back: after each print the next free integer and real cores
    // are 1 again.
    EXPECT_EQ(FLAGS.NextFreeIntCore, 1) << c.zents;
    EXPECT_EQ(FLAGS.NextFreeRealCore, 1) << c.zents;
  }
}

TEST_F(NodalTable, RefusedRequestsGiveTheirMessageAndPrintNoPage) {
  struct Case {
    std::string zents;
    std::int32_t submodel;
    std::string text;
    int number;
  };
  // Message numbers by case: 1 for an empty list or one holding only a sort key, 2 for conductor
  // entities, 3 for a 141-character list over the limit of 132, and 4 for a submodel outside plus
  // or minus 1 to 2.
  const Case cases[] = {
      {"   ", 1, "PRNDTB: Mistake in ZENTS, no entities to output", 1},
      {"T-INC", 1, "PRNDTB: Mistake in ZENTS, no entities to output", 1},
      {"GL,T", 1, "PRNDTB: Mistake in ZENTS, only node entities allowed", 2},
      {"G", 1, "PRNDTB: Mistake in ZENTS, only node entities allowed", 2},
      {std::string(70, 'T') + "," + std::string(70, 'C'), 1,
       "PRNDTB: Mistake in ZENTS, entity list longer than 132 characters@Entity list = " + std::string(70, 'T') + "," +
           std::string(70, 'C'),
       3},
      {"T", 0,
       "PRNDTB: Invalid submodel number@Printing table output with PRNDTB.@Submodel = 0, the model has 2 "
       "submodels",
       4},
      {"T", 3,
       "PRNDTB: Invalid submodel number@Printing table output with PRNDTB.@Submodel = 3, the model has 2 "
       "submodels",
       4},
      {"T", -3,
       "PRNDTB: Invalid submodel number@Printing table output with PRNDTB.@Submodel = -3, the model has 2 "
       "submodels",
       4},
  };
  for (const Case& c : cases) {
    PRNDTB(" ", c.zents, c.submodel);
    EXPECT_TRUE(printed_message(c.text, 3, c.number, "PRNDTB")) << c.zents << " " << c.submodel;
  }
  // No refused request prints a banner, and the page counter stays at 1.
  EXPECT_EQ(printed().find("TELKAR-KVO"), std::string::npos);
  EXPECT_EQ(PRTINF.NextPage, 1);
}

TEST_F(NodalTable, FaultyItemsAreReportedAndThePrintGoesOnWithTheRest) {
  // LSDNTT reports XYZ (message 5) and the empty item (message 6), yet T and C are still printed.
  PRNDTB(" ", "T,XYZ,,C", -1);
  EXPECT_TRUE(printed_message("PRNDTB: Mistake in ZENTS, invalid entity reference@Entity=XYZ", 3, 5, "LSDNTT"));
  EXPECT_TRUE(printed_message("PRNDTB: Mistake in ZENTS, invalid entity reference@Entity=", 3, 6, "LSDNTT"));
  const std::vector<std::string> out = lines();
  // The ZENTS line echoes the text as the caller gave it, faulty items included.
  EXPECT_NE(std::find(out.begin(), out.end(), " TABLE OUTPUT WITH ZENTS = 'T,XYZ,,C'"), out.end());
  EXPECT_NE(std::find(out.begin(), out.end(), "            1         10.25        100.00"), out.end());
}

TEST_F(NodalTable, UserRowFormatPrintsThermalRowsAndARowThatDoesNotMatchEndsTheTable) {
  // With I10, 4X, F12.3 node 1 prints as "         1", four blanks and "      10.250" after the
  // flag columns.
  gcc_settform("(I10,4X,F12.3)");
  gcc_setthead("      NODE   TEMPERATURE");
  PRNDTB(" ", "T", -1);
  std::vector<std::string> out = new_lines();
  EXPECT_NE(std::find(out.begin(), out.end(), text_padded("        NODE   TEMPERATURE", 132)), out.end());
  EXPECT_NE(std::find(out.begin(), out.end(), "            1          10.250"), out.end());
  EXPECT_NE(std::find(out.begin(), out.end(), " X          3          30.250"), out.end());
  // Fluid rows ignore the user format and keep the automatic layout.
  EXPECT_NE(std::find(out.begin(), out.end(), "           10        271.00"), out.end());  // automatic fluid rows
  EXPECT_TRUE(frames().empty());

  // Two values for a format with one data edit descriptor: the first row ends the table.
  PRNDTB(" ", "T,C", -1);
  out = new_lines();
  EXPECT_EQ(row_numbers(out).size(), 0u);
  const auto all = frames();
  ASSERT_EQ(all.size(), 1u);
  const std::string frame = join_lines(all[0]);
  EXPECT_NE(frame.find("PRNDTB: Table row does not match its format"), std::string::npos) << frame;
  EXPECT_NE(frame.find("(LS1TAB,   1)"), std::string::npos) << frame;

  // A broken one falls back to the automatic layout with a message.
  gcc_settform("(I10,4X,F12.3");
  PRNDTB(" ", "T", -1);
  out = new_lines();
  EXPECT_NE(std::find(out.begin(), out.end(), "            1         10.25"), out.end());
  EXPECT_NE(join_lines(frames().back()).find("(LSTBFM,   2)"), std::string::npos);
}

TEST_F(NodalTable, FrameNeedsItsLinesOrStartsANewPage) {
  // WIDTH 132 (q = 5) and a compound name of two names: 12 free lines needed.
  TableFormats formats;
  // Code 2 is T, as decoded from ZENTS.
  std::vector<std::int32_t> codes = {2};
  const Vec<std::int32_t> list(codes.data(), 1);
  LSTBFM(list, 1, 132, 0, formats);
  std::int32_t error = 0;
  PRTINF.LinesUsed = 48;
  // On a 60-line page, 48 used lines leave exactly the 12 needed, so the frame starts with an
  // empty line and the rule.
  LS1NTB(2, 2, 0, " ", 132, list, formats, error);
  EXPECT_EQ(error, 0);
  std::vector<std::string> out = new_lines();
  EXPECT_EQ(out[0], "");
  EXPECT_EQ(out[1], " " + std::string(132, '='));
  // With 49 used lines only 11 are free. A new page starts and the rule line is not printed.
  PRTINF.LinesUsed = 49;
  LS1NTB(2, 2, 0, " ", 132, list, formats, error);
  out = new_lines();
  EXPECT_EQ(out[0], "1");
  EXPECT_EQ(std::find(out.begin(), out.end(), " " + std::string(132, '=')), out.end());
  // The name overprints the last empty line of the page head.
  EXPECT_EQ(out[7], "+" + text_padded("MAIN:PANEL", 132));
}

TEST_F(NodalTable, WorkSpaceShortageStopsTheWalkWithItsMessage) {
  struct Case {
    const char* zents;
    // Values are counted back from LenDynamicCore, leaving exactly that many free cells.
    std::int32_t free_int;   // NextFreeIntCore below LenDynamicCore
    std::int32_t free_real;  // NextFreeRealCore below LenDynamicCore
    int number;
    const char* kind;
  };
  // Capacity of a node list: 5 thermal + 3 fluid = 8; MAIN selects 5 nodes.
  const Case cases[] = {
      {"T", 7, 0, 1, "integer"},
      {"T,T-INC", 100, 3, 2, "real"},
      {"T,ZONE-INC", 8, 100, 3, "integer"},
  };
  for (const Case& c : cases) {
    FLAGS.NextFreeIntCore = FLAGS.LenDynamicCore - c.free_int;
    FLAGS.NextFreeRealCore = FLAGS.LenDynamicCore - c.free_real;
    const std::int32_t int_before = FLAGS.NextFreeIntCore;
    PRNDTB(" ", c.zents, 1);
    EXPECT_TRUE(printed_message(std::string("Insufficient ") + c.kind +
                                    " work space.@Printing table output with PRNDTB.@Increase DYSTOR on $EXECUTION "
                                    "record, see User Manual description of $EXECUTION block.",
                                3, c.number, "LS1NTB"))
        << c.zents;
    const std::vector<std::string> out = new_lines();
    EXPECT_TRUE(row_numbers(out).empty()) << c.zents;
    // The walk stopped at MAIN: no frame of PANEL either.
    EXPECT_EQ(std::find(out.begin(), out.end(), "+" + text_padded("MAIN:PANEL", 132)), out.end()) << c.zents;
    // After the failure the integer work-space pointer is restored to its value before the call.
    EXPECT_EQ(FLAGS.NextFreeIntCore, int_before) << c.zents;
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
