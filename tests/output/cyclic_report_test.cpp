// The cyclic-analysis report and the temperature warning.
#include "output/cyclic_report.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/array_utils.hpp"
#include "frame/files.hpp"
#include "runtime/units.hpp"
#include "tests/output/output_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// Each test starts from the two-submodel model with solver CYTH and module SOLCYC selected. The
// report prints SOLCYC, and the status header shows it as SOLCYC-CYC.
class CyclicReport : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    ASSERT_TRUE(build_test_model(two_submodel_model()).ok());
    gcc_setsolver("CYTH");
    gcc_setmodule("SOLCYC");
    GLOI.NCSGMN = SKUNDF();
  }
};

TEST_F(CyclicReport, ReportNamesTheNodesOfTheLargestChangesOrSaysNotCalculated) {
  PRTINF.LinesUsed = 20;
  // The arguments are the largest dT/dt change, the cycle number, the node index of that change,
  // the node index of the largest delta T, and delta T. Indices 4 and 2 print as node 5 in
  // MAIN:PANEL and node 2 in MAIN, a node number and its submodel path.
  LPRCYC(-0.003, 12, 2, 4, 1.25);
  EXPECT_EQ(new_lines(),
            (std::vector<std::string>{"", " SOLCYC cycle number: 12", "   Max delta T =  1.2500E+00", "     at node 5",
                                      "     in submodel MAIN:PANEL", "   Max delta dT/dt = -3.0000E-03",
                                      "     at node 2", "     in submodel MAIN"}));
  EXPECT_EQ(PRTINF.LinesUsed, 26);
  // Index 0 and index -1 both print "Not calculated" and drop the node lines.
  LPRCYC(0.0, 13, 0, -1, 0.0);
  EXPECT_EQ(new_lines(), (std::vector<std::string>{"", " SOLCYC cycle number: 13", "   Max delta T = Not calculated ",
                                                   "   Max delta dT/dt = Not calculated "}));
  EXPECT_EQ(PRTINF.LinesUsed, 32);  // six lines counted whatever is printed
}

TEST_F(CyclicReport, ReportStaysOnThePageAtFiftyFourLinesUsedAndStartsOneAtFiftyFive) {
  // The report counts six lines, so 54 + 6 = 60 still fits the page; from 55 it starts a new one.
  PRTINF.LinesUsed = 54;
  LPRCYC(0.0, 1, 0, 0, 0.0);
  EXPECT_EQ(new_lines().front(), "");
  EXPECT_EQ(PRTINF.LinesUsed, 60);
  EXPECT_EQ(PRTINF.NextPage, 1);
  PRTINF.LinesUsed = 55;
  LPRCYC(0.0, 2, 0, 0, 0.0);
  const std::vector<std::string> out = new_lines();
  // The page change prints the "1" line, a seven-line header and the four report lines. LinesUsed
  // restarts at the header's 7 plus the report's 6, and NextPage advances.
  EXPECT_EQ(out.front(), "1");
  EXPECT_EQ(out.size(), 7u + 4u);
  EXPECT_EQ(PRTINF.LinesUsed, 7 + 6);
  EXPECT_EQ(PRTINF.NextPage, 2);
}

TEST_F(CyclicReport, WithTraceOneTheReportGoesToTheTraceFileAndLeavesThePageAlone) {
  ASSERT_EQ(io::unit_open(kUnitTrace, (dir() / "run.TRA").string(), io::Form::Formatted, "UNKNOWN"), 0);
  GLOI.TRACE = 1;
  PRTINF.LinesUsed = 55;
  LPRCYC(0.0, 4, 0, 3, 2.5);
  // Nothing reaches the printed output, and the page counters keep their values even at 55 lines
  // used.
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(PRTINF.LinesUsed, 55);
  EXPECT_EQ(PRTINF.NextPage, 1);
  io::unit_flush(kUnitTrace);
  EXPECT_EQ(read_file(dir() / "run.TRA"),
            "\n SOLCYC cycle number: 4\n   Max delta T =  2.5000E+00\n     at node 3\n"
            "     in submodel MAIN\n   Max delta dT/dt = Not calculated \n");
  // Without an open trace file the report stays in the printed output.
  io::unit_close(kUnitTrace);
  LPRCYC(0.0, 5, 0, 0, 0.0);
  EXPECT_NE(printed().find(" SOLCYC cycle number: 5"), std::string::npos);
}

// Submodel k is named by name_length - 1 copies of letter 'A' + k and the digit k mod 10. It has
// level k, so each nests in the one before, and one thermal node numbered 100 + k.
TestModel nested_model(int levels, int name_length) {
  TestModel model;
  for (int k = 0; k < levels; ++k) {
    TestSubmodel s;
    s.name =
        std::string(static_cast<std::size_t>(name_length - 1), static_cast<char>('A' + k)) + std::to_string(k % 10);
    s.level = k;
    s.nodes = {test_node(100 + k)};
    model.submodels.push_back(s);
  }
  model.dynamic_core = 4000;
  return model;
}

TEST_F(CyclicReport, WarningWithSevenLongNamesWrapsAfterFiveAndChangesPageWhenSixLinesAreMissing) {
  // With 22-character names a path of seven needs two lines: five names, each followed by a colon,
  // then the last two.
  ASSERT_TRUE(build_test_model(nested_model(7, 22)).ok());
  std::vector<std::string> names;
  for (int k = 0; k < 7; ++k) names.push_back(std::string(21, static_cast<char>('A' + k)) + std::to_string(k));
  std::string first = " ";
  for (int k = 0; k < 5; ++k) first += names[static_cast<std::size_t>(k)] + ":";
  const std::string second = " " + names[5] + ":" + names[6] + " ";
  const std::vector<std::string> warning = {" TEMPERATURE GREATER THAN 1.0E10 DETECTED",
                                            "",
                                            " AT NODE NUMBER        106 IN SUBMODEL",
                                            "",
                                            first,
                                            second,
                                            "",
                                            ""};
  PRTINF.LinesUsed = 54;  // (7 + 4) div 5 + 4 = 6 lines needed, 6 left
  // Index 7 is the deepest submodel's node, printed as number 106. LinesUsed grows by all 8
  // warning lines, although the page check needs only 6.
  PRTWAR(7);
  EXPECT_EQ(new_lines(), warning);
  EXPECT_EQ(PRTINF.LinesUsed, 54 + 8);
  PRTINF.LinesUsed = 55;
  // One line short, so a new page with its seven-line header and the five-line status header come
  // first; LinesUsed counts all 20 lines.
  PRTWAR(7);
  const std::vector<std::string> out = new_lines();
  ASSERT_EQ(out.size(), 7u + 5u + warning.size());
  EXPECT_EQ(out.front(), "1");
  // New page, then the status header of the cyclic solution, then the warning.
  EXPECT_EQ(out[8], " TIMEN =      0.00      MODULE SOLCYC-CYC  DTIMEU =    0.0000");
  EXPECT_EQ(std::vector<std::string>(out.end() - static_cast<std::ptrdiff_t>(warning.size()), out.end()), warning);
  EXPECT_EQ(PRTINF.LinesUsed, 7 + 5 + 8);
  compare_with_golden(printed(), "temperature_warning.txt");
}

TEST_F(CyclicReport, WarningFindsTheOwnerPastSubmodelsWithoutThermalNodes) {
  // Thermal nodes before submodels 1, 2, 3: 0, 4, 4; total 9.
  TestModel model;
  TestSubmodel main;
  main.name = "MAIN";
  main.nodes = {test_node(1), test_node(2), test_node(3), test_node(4)};
  TestSubmodel empty;
  empty.name = "EMPTY";
  empty.level = 1;
  empty.fluid_nodes = {1};
  TestSubmodel radiator;
  radiator.name = "RADIATOR";
  radiator.level = 1;
  radiator.nodes = {test_node(11), test_node(12), test_node(13), test_node(14), test_node(15)};
  model.submodels = {main, empty, radiator};
  model.dynamic_core = 4000;
  ASSERT_TRUE(build_test_model(model).ok());
  struct Case {
    std::int32_t node;
    std::string number;
    std::string names;
  };
  // Index 5 is the first RADIATOR node, user number 11, and index 9 its last, number 15. EMPTY
  // holds only a fluid node and is passed over.
  const Case cases[] = {
      {5, "        11", " MAIN:RADIATOR "},
      {9, "        15", " MAIN:RADIATOR "},
      {2, "         2", " MAIN "},
      {4, "         4", " MAIN "},
      // Outside the thermal nodes: no owner, number 0, an empty name line.
      {10, "         0", " "},
      {0, "         0", " "},
  };
  for (const Case& c : cases) {
    // Ten lines used leaves room, so no page change occurs. The names fit on one line, which gives
    // seven lines.
    PRTINF.LinesUsed = 10;
    PRTWAR(c.node);
    const std::vector<std::string> out = new_lines();
    ASSERT_EQ(out.size(), 7u) << c.node;
    EXPECT_EQ(out[2], " AT NODE NUMBER " + c.number + " IN SUBMODEL") << c.node;
    EXPECT_EQ(out[4], c.names) << c.node;
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
