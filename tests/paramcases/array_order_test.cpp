// Case statements on a function of one variable (a real array of dimensions
// (2, N): x1, y1, x2, y2, ...), whose abscissae the interpolations take in
// ascending order: a statement that would leave them descending fails with
// its line, the array and the first pair out of order, and changes nothing.
// The whole file is judged before the base run on the values as the cases
// would leave them: an "!INITIAL" case changes the array as loaded, a
// "!FINAL" one what the cases before it left, each statement what the
// statements before it in its case left. What the model's blocks set is
// judged when the case is applied. The model is CONSTS (par_fixture.hpp)
// with PWR_A, 150 W at 0, 300, 600 and 4060 s.
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "frame/blocks.hpp"
#include "frame/global_arrays.hpp"
#include "paramcases/records.hpp"
#include "paramcases/run_loop.hpp"
#include "store/state_file.hpp"
#include "tests/paramcases/par_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

constexpr double kLoaded[] = {0, 150, 300, 150, 600, 150, 4060, 150};

class ArrayOrder : public ParFixture {
 protected:
  void SetUp() override {
    ParFixture::SetUp();
    mdb::ModelDescription d = constants_model();
    mdb::UserArray power;
    power.name = "PWR_A";
    power.dims = {2, 4};
    power.real_values.assign(std::begin(kLoaded), std::end(kLoaded));
    d.main.arrays = {power};
    ASSERT_EQ(load_model(d), 0) << printed();
    capture_print();
    // PWR_A is the model's only real array: its values are the first eight.
    ASSERT_EQ(values(), std::vector<double>(std::begin(kLoaded), std::end(kLoaded)));
    ASSERT_EQ(io::unit_open(kUnitState, (dir() / "CONSTS.COM").string(), io::Form::Unformatted, "UNKNOWN"), 0);
    std::int32_t status = -1;
    DMPCOM(kUnitState, status);
    ASSERT_EQ(status, 0);
    // The execution block records PWR_A's abscissae; with `blocks_set_x4` it
    // then sets the last one to 1000 s, as a model whose blocks set the
    // table's points would.
    ModelBlocks b;
    b.IN0001 = [this] { calls.push_back("IN0001"); };
    b.EXECTN = [this] {
      std::ostringstream s;
      s << "EXECTN";
      for (int k = 1; k <= 7; k += 2) s << " " << gar_arrayvaluesreal(k);
      calls.push_back(s.str());
      if (blocks_set_x4) gar_arrayvaluesreal(7) = 1000.0;
    };
    register_model_blocks(b);
  }
  void TearDown() override {
    close_state_and_cases();
    ParFixture::TearDown();
  }

  static std::vector<double> values() {
    return std::vector<double>(gar_arrayvaluesreal.data(), gar_arrayvaluesreal.data() + 8);
  }

  std::int32_t run(std::string_view content) {
    par_reset_for_tests();
    calls.clear();
    open_par(content);
    std::int32_t status = -99;
    PARAMX(1, "CONSTS", status, kUnitState, kUnitParameters, kUnitCsv);
    io::unit_close(kUnitParameters);
    return status;
  }

  // The refusal of a statement on PWR_A at `line`: "pair i would have x = ...".
  static std::vector<std::string> refusal(int line, const std::string& pair) {
    return failure("Line " + std::to_string(line) + ": Array PWR_A: " + pair +
                       "@The abscissae of a real array of dimensions (2, N) (x1, y1, x2, y2, ...) may not descend (a "
                       "model description may not give them either): the statement changes nothing",
                   10, "PARARR");
  }

  std::vector<std::string> calls;
  bool blocks_set_x4 = false;
};

// Judged before the base run: a refused statement stops the run before any
// block runs, and nothing changes. The values a statement is judged on are
// those the statements before it would leave, in its case and, for a
// "!FINAL" case, in the cases before it.
TEST_F(ArrayOrder, TheFileIsJudgedOnTheValuesAsTheCasesWouldLeaveThem) {
  struct Case {
    std::string name;
    std::string cases;  // after "$PARAMETERS" on line 1
    std::vector<std::vector<std::string>> frames;
    std::vector<std::string> calls = {};  // empty: the file was refused
  };
  const std::string loaded = "EXECTN 0 300 600 4060";
  const std::vector<Case> cases = {
      {"the third abscissa below the second",
       "!INITIAL\nCHANGE PWR_A(1,3) = 100\n",
       {refusal(3, "pair 3 would have x = 100 after x = 300 of pair 2")}},
      {"a list over two pairs",
       "!INITIAL\nCHANGE PWR_A(1,2) = 300, 150, 200\n",
       {refusal(3, "pair 3 would have x = 200 after x = 300 of pair 2")}},
      {"every abscissa scaled by -1",
       "!INITIAL\nSCALE PWR_A(1,*) * -1\n",
       // -1 x 0 is 0, whatever sign the product's zero has.
       {refusal(3, "pair 2 would have x = -300 after x = 0 of pair 1")}},
      {"a descent below ten digits",
       "!INITIAL\nCHANGE PWR_A(1,3) = 299.99999999999\n",
       {refusal(3, "pair 3 would have x = 299.99999999999 after x = 300 of pair 2")}},
      {"a step", "!INITIAL\nCHANGE PWR_A(1,3) = 300\n", {}, {"IN0001", loaded, "IN0001", "EXECTN 0 300 300 4060"}},
      {"the ordinates",
       "!INITIAL\nCHANGE PWR_A(2,*) = 17\nSCALE PWR_A(2,2) * -1\n",
       {},
       {"IN0001", loaded, "IN0001", loaded}},
      {"a list that moves two abscissae at once",
       "!INITIAL\nCHANGE PWR_A(1,3) = 4500, 150, 5000\n",
       {},
       {"IN0001", loaded, "IN0001", "EXECTN 0 300 4500 5000"}},
      // In a case, each statement on what the one before left.
      {"the last abscissa moved first",
       "!INITIAL\nCHANGE PWR_A(1,4) = 5000\nCHANGE PWR_A(1,3) = 4500\n",
       {},
       {"IN0001", loaded, "IN0001", "EXECTN 0 300 4500 5000"}},
      {"the last abscissa moved second",
       "!INITIAL\nCHANGE PWR_A(1,3) = 4500\nCHANGE PWR_A(1,4) = 5000\n",
       {refusal(3, "pair 4 would have x = 4060 after x = 4500 of pair 3")}},
      // A "!FINAL" case on what the case before left; an "!INITIAL" one on
      // the array as loaded.
      {"a final case after one that moved the last abscissa",
       "!INITIAL\nCHANGE PWR_A(1,4) = 5000\n!FINAL\nCHANGE PWR_A(1,3) = 4500\n",
       {},
       {"IN0001", loaded, "IN0001", "EXECTN 0 300 600 5000", "EXECTN 0 300 4500 5000"}},
      {"an initial case after one that moved the last abscissa",
       "!INITIAL\nCHANGE PWR_A(1,4) = 5000\n!INITIAL\nCHANGE PWR_A(1,3) = 4500\n",
       {refusal(5, "pair 4 would have x = 4060 after x = 4500 of pair 3")}},
      {"a final case after an initial one that started again",
       "!INITIAL\nCHANGE PWR_A(1,4) = 5000\n!INITIAL\n!FINAL\nCHANGE PWR_A(1,3) = 4500\n",
       {refusal(6, "pair 4 would have x = 4060 after x = 4500 of pair 3")}},
      // A refused statement changes nothing: the next is judged without it.
      {"two refusals in two cases",
       "!INITIAL\nCHANGE PWR_A(1,1) = 400\n!FINAL\nSCALE PWR_A(1,2) * 3\n",
       {refusal(3, "pair 2 would have x = 300 after x = 400 of pair 1"),
        refusal(5, "pair 3 would have x = 600 after x = 900 of pair 2")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    take_frames();
    EXPECT_EQ(run("$PARAMETERS\n" + c.cases), static_cast<std::int32_t>(c.frames.size()));
    EXPECT_EQ(take_frames(), c.frames);
    EXPECT_EQ(calls, c.calls);
    if (!c.frames.empty()) {
      EXPECT_EQ(values(), std::vector<double>(std::begin(kLoaded), std::end(kLoaded)));  // nothing was applied
    }
    // The next case starts from the model as loaded.
    std::int32_t status = -1;
    RSTCOM(kUnitState, status);
    ASSERT_EQ(status, 0);
  }
}

// Values that the model's blocks set are judged when the case is applied,
// before its execution block: the execution block moves the last abscissa
// to 1000 s, so a "!FINAL" case that puts the third at 2000 s passes the
// file's judging (4060 s as loaded) and fails in its case, which then does
// not run; the array keeps what the blocks left.
TEST_F(ArrayOrder, WhatTheBlocksSetIsJudgedWhenTheCaseIsApplied) {
  blocks_set_x4 = true;
  EXPECT_EQ(run("$PARAMETERS\n!FINAL\nCHANGE PWR_A(1,3) = 2000\n"), 1);
  EXPECT_EQ(take_frames(),
            (std::vector<std::vector<std::string>>{refusal(3, "pair 4 would have x = 1000 after x = 2000 of pair 3")}));
  EXPECT_EQ(calls, (std::vector<std::string>{"IN0001", "EXECTN 0 300 600 4060"}));
  EXPECT_EQ(values(), (std::vector<double>{0, 150, 300, 150, 600, 150, 1000, 150}));
}

// Under CHECK every case is applied to the model (an "!INITIAL" one to the
// model as loaded) and nothing runs: a statement that would leave the
// abscissae descending fails the run and changes nothing; the others apply.
TEST_F(ArrayOrder, UnderCheckAStatementThatLeavesTheAbscissaeDescendingFailsTheRun) {
  EXPECT_EQ(run("$PARAMETERS, CHECK\n!INITIAL\nCHANGE PWR_A(1,3) = 100\nCHANGE PWR_A(2,3) = 7\n!FINAL\nSCALE "
                "PWR_A(1,*) * -1\n"),
            2);
  EXPECT_EQ(take_frames(),
            (std::vector<std::vector<std::string>>{refusal(3, "pair 3 would have x = 100 after x = 300 of pair 2"),
                                                   refusal(6, "pair 2 would have x = -300 after x = 0 of pair 1")}));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(values(), (std::vector<double>{0, 150, 300, 150, 600, 7, 4060, 150}));
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
