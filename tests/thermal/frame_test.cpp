// The solution frame: control-constant checks and their messages, work space
// and the free pointers, the first step and the shared step rule, event and
// output times, option bits and the end-of-solution warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame/messages.hpp"
#include "frame/strings.hpp"
#include "tests/thermal/thermal_fixture.hpp"
#include "thermal/slcrnc.hpp"
#include "thermal/slfrwd.hpp"
#include "thermal/slfwbk.hpp"
#include "thermal/slgear.hpp"
#include "thermal/solution_frame.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// A gtest fixture over ThermalFixture that builds a small cooling model, runs the solutions
// through run_end_status and checks the steps, outputs and printed message frames they leave
// behind. Tests register model blocks (V10001, V20001, OUTPUT) as lambdas that record the globals
// in GLOR, GLOI and FLAGS at each call, and compare those records after the run. Message checks
// split printed() into frames and compare each with frame_of, built from the padded text, a
// severity, a number and a reporter. Several tests drive SolutionFrame directly with kTestTexts,
// so its checks report as SLTEST. The solver state is global, so most cases call build_cooling and
// fixed_steps before setting the constants they change.
class SolutionFrameTest : public ThermalFixture {
 protected:
  // One node cooling through a conductor to a boundary.
  void build_cooling() {
    // Node 1 starts at 50 with capacitance 20 and drains through a conductance of 1.0 into node 2,
    // which is held at 0. Tests expect node 1 to read exactly 50.0 whenever a solution is skipped
    // or refused before stepping.
    TestModel m;
    TestSubmodel s;
    TestNode a = test_node(1);
    a.temperature = 50.0;
    a.capacitance = 20.0;
    TestNode b = test_node(2, 'B');
    b.temperature = 0.0;
    s.nodes = {a, b};
    s.linear = {test_conductor(1, 2, 1.0)};
    m.submodels = {s};
    build(m);
  }

  std::vector<std::int32_t> event_list() {
    // The room is one slot more than the count of all arrays, so SGTEVT cannot run short here even
    // if every array is listed.
    std::vector<std::int32_t> list(static_cast<std::size_t>(FLAGS.NumAllArrays) + 1, 0);
    std::int32_t count = 0, status = 0;
    SGTEVT(static_cast<std::int64_t>(list.size()), "SLTEST", count,
           Vec<std::int32_t>(list.data(), static_cast<std::int64_t>(list.size())), status);
    // A status of 0 means the list fit. The count it returns then trims the unused tail, so
    // callers compare only the listed array numbers.
    EXPECT_EQ(status, 0);
    list.resize(static_cast<std::size_t>(count));
    return list;
  }

  // The list is taken by value so Vec can wrap its own data. LEVTIM pulls limit back in place, and
  // the value returned is that possibly lowered limit.
  double levtim(std::vector<std::int32_t> list, std::string_view mode, double lower, double limit) {
    LEVTIM(Vec<std::int32_t>(list.data(), static_cast<std::int64_t>(list.size())), mode,
           static_cast<std::int32_t>(list.size()), lower, limit);
    return limit;
  }

  // The sizes of the accepted steps, as V20001 sees them.
  std::vector<double> record_steps() {
    // V20001 runs once per accepted step, so each entry is the DTIMEU of one accepted step, in
    // order.
    std::vector<double> steps;
    ModelBlocks blocks;
    blocks.V20001 = [&steps] { steps.push_back(GLOR.DTIMEU); };
    register_model_blocks(blocks);
    // A result of -1 is what every finished or skipped run gives in these tests. A fatal message
    // gives 1 instead.
    EXPECT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
    return steps;
  }

  // Message rows are compared at a fixed width, 170 characters unless the row has its own (55, 60,
  // 255).
  static std::string padded(std::string_view text, std::size_t n = 170) { return text_padded(text, n); }
};

TEST_F(SolutionFrameTest, TheFirstStepSplitsTheDistanceToTheNextOutputIntoEqualSteps) {
  build_cooling();
  fixed_steps(10.0, 4.0);
  GLOR.DTMIN = 0.1;
  GLOR.DTMAX = 100.0;
  const std::vector<double> steps = record_steps();
  // Three accepted steps, 4 + 3 + 3, reach the end at 10 with no shorter step left over.
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_DOUBLE_EQ(steps[0], 4.0);
  EXPECT_DOUBLE_EQ(steps[1], 3.0);
  EXPECT_DOUBLE_EQ(steps[2], 3.0);
}

TEST_F(SolutionFrameTest, WithDtminAboveDtmaxTheFirstStepIsDtminAndEveryLaterOneDtmax) {
  build_cooling();
  fixed_steps(10.0, 1.5);
  GLOR.DTMIN = 2.0;
  GLOR.DTMAX = 1.0;
  const std::vector<double> steps = record_steps();
  // The steps are 2 + 8 × 1 = 10: DTMIN decides the first step and DTMAX every later one, even
  // though DTMIN is the larger.
  ASSERT_EQ(steps.size(), 9u);
  EXPECT_DOUBLE_EQ(steps[0], 2.0);
  for (std::size_t k = 1; k < steps.size(); ++k) EXPECT_NEAR(steps[k], 1.0, 1e-12) << k;
}

TEST_F(SolutionFrameTest, ADtpmaxLimitShortensTheStepsUntilTheChangeFits) {
  build_cooling();
  fixed_steps(20.0, 5.0);
  GLOR.DTMIN = 0.01;
  GLOR.DTMAX = 10.0;
  GLOR.DTPMAX = 0.5;
  // Each entry pairs an accepted step size with how far node 1 moved during it, measured against
  // the value at the previous accepted step.
  std::vector<std::pair<double, double>> accepted;  // step, change
  double before = gar_thermalnodetemps(1);
  ModelBlocks blocks;
  blocks.V20001 = [&] {
    accepted.emplace_back(GLOR.DTIMEU, std::fabs(gar_thermalnodetemps(1) - before));
    before = gar_thermalnodetemps(1);
  };
  register_model_blocks(blocks);
  ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
  ASSERT_GT(accepted.size(), 10u);
  // Every accepted step must keep node 1's change within DTPMAX. Steps that break it are shortened
  // and redone before V20001 sees them.
  for (const auto& [step, change] : accepted) EXPECT_LE(change, 0.5) << step;
  // The first step must already have been cut below 0.5. The node is hottest at the start, so that
  // is where it changes fastest.
  EXPECT_LT(accepted.front().first, 0.5);
  EXPECT_DOUBLE_EQ(GLOR.TIMEO, 20.0);
}

TEST_F(SolutionFrameTest, LimitsExceededAtTheSmallestStepAreCountedAndWarnedAtTheEnd) {
  build_cooling();
  fixed_steps(10.0, 1.0);
  // At this limit even the smallest step is too large, so each step is accepted at DTMIN and
  // counted as exceeding DTPMAX.
  GLOR.DTPMAX = 1.0e-6;  // every step at DTMIN exceeds it
  ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
  const auto frames = printed_frames(printed());
  ASSERT_EQ(frames.size(), 1u) << printed();
  // The single frame is the end-of-run warning. It uses SLCRNC's 55-character row, severity 2,
  // number 6, and the reporter S9Slve.
  EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx, padded("SLCRNC: DTPMAX exceeded in more than 10% of time steps", 55),
                                2, 6, "S9Slve"));
}

// Rows in, warnings out: the Crank-Nicolson rows (numbers 3 to 8, 55
// characters) and four rows in the fluid solutions' form (numbers 1 to 8, 60
// characters, one reporter for all).
TEST_F(SolutionFrameTest, TheWarningsSayUpToOrMoreThanTenPercent) {
  // Each row is a name, how many steps exceeded it, and its base message number.
  struct Case {
    LimitReport report;
    std::int64_t steps;
    std::vector<LimitRow> rows;
    std::vector<std::pair<std::string, int>> expected;
  };
  // The reporter and width differ between solution families, while the wording pattern is shared.
  const LimitReport crank{"SLCRNC", "S9Slve", 55};
  const LimitReport fluid{"FLTNTS", "FLTSIT", 60};
  // The rule the cases trace: "up to" when count × 10 < steps, with the base number; otherwise
  // "more than", with base + 1. Rows with a count of 0 print nothing. For example, 1 of 10 gives
  // "more than" and number 6, while 1 of 11 gives "up to" and number 5.
  const Case cases[] = {
      {crank,
       10,
       {{"RELXCA", 0, 3}, {"DTPMAX", 1, 5}, {"DTROCA", 0, 7}},
       {{"SLCRNC: DTPMAX exceeded in more than 10% of time steps", 6}}},
      {crank,
       11,
       {{"RELXCA", 0, 3}, {"DTPMAX", 1, 5}, {"DTROCA", 0, 7}},
       {{"SLCRNC: DTPMAX exceeded in up to 10% of time steps", 5}}},
      {crank,
       20,
       {{"RELXCA", 1, 3}, {"DTPMAX", 0, 5}, {"DTROCA", 5, 7}},
       {{"SLCRNC: RELXCA exceeded in up to 10% of time steps", 3},
        {"SLCRNC: DTROCA exceeded in more than 10% of time steps", 8}}},
      {fluid,
       30,
       {{"RELXCA", 2, 1}, {"FRLXCA", 3, 3}, {"RELXMA", 0, 5}, {"DTPMAX", 4, 7}},
       {{"FLTNTS: RELXCA exceeded in up to 10% of time steps", 1},
        {"FLTNTS: FRLXCA exceeded in more than 10% of time steps", 4},
        {"FLTNTS: DTPMAX exceeded in more than 10% of time steps", 8}}},
  };
  for (const Case& c : cases) {
    // Capture is restarted for each case so that printed() holds only this case's frames.
    capture_print();
    report_limit_warnings(c.report, c.steps, c.rows);
    const auto frames = printed_frames(printed());
    ASSERT_EQ(frames.size(), c.expected.size());
    for (std::size_t k = 0; k < frames.size(); ++k)
      EXPECT_EQ(frames[k], frame_of(FrameKind::Seterx, padded(c.expected[k].first, c.report.width), 2,
                                    c.expected[k].second, std::string(c.report.reporter)));
  }
}

TEST_F(SolutionFrameTest, NloopOfOneReportsEveryUnconvergedStep) {
  build_cooling();
  fixed_steps(3.0, 1.0);
  // With a single pass allowed, none of the three steps converges, so each step prints its own
  // failure frame.
  GLOI.NLOOP = 1;
  ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
  const auto frames = printed_frames(printed());
  // Three steps give three severity-3 "NLOOP exceeded" frames from S9NewT. Then one end warning
  // follows, because every step exceeded RELXCA: 3 of 3 is more than 10%, so the number is 4.
  ASSERT_EQ(frames.size(), 4u) << printed();
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(
        frames[static_cast<std::size_t>(k)],
        frame_of(FrameKind::Seterx, padded("SLCRNC: Solution failed to converge@NLOOP exceeded", 255), 3, 2, "S9NewT"));
  EXPECT_EQ(frames[3], frame_of(FrameKind::Seterx, padded("SLCRNC: RELXCA exceeded in more than 10% of time steps", 55),
                                2, 4, "S9Slve"));
}

TEST_F(SolutionFrameTest, ASolutionFromTimendToItselfSaysSoAndChangesNothing) {
  build_cooling();
  fixed_steps(10.0, 1.0);
  // TIMEO equals the end of 10, so there is no interval to solve. TIMEN and TIMEM are set to
  // values the test can watch for change.
  GLOR.TIMEO = 10.0;
  GLOR.TIMEN = 3.0;
  GLOR.TIMEM = 4.0;
  int calls = 0;
  ModelBlocks blocks;
  blocks.V10001 = [&] { ++calls; };
  blocks.OUTPUT = [&] { ++calls; };
  register_model_blocks(blocks);
  // A TIMEND that is not past TIMEO is only a severity-3 message for SLCRNC, so the run returns -1
  // rather than ending fatally.
  ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1);
  // Neither the variables block nor OUTPUT may run for an empty interval.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(GLOR.TIMEN, 3.0);
  EXPECT_EQ(GLOR.TIMEM, 4.0);
  EXPECT_EQ(gar_thermalnodetemps(1), 50.0);
  // The module name is still set to SLCRNC while the solver text stays blank. The free pointers
  // are unchanged, so no work space is taken or left behind.
  EXPECT_EQ(gcc_getmodule().view(), "SLCRNC");
  EXPECT_EQ(gcc_getsolver().view(), "      ");
  EXPECT_EQ(FLAGS.NextFreeIntCore, 1);
  EXPECT_EQ(FLAGS.NextFreeRealCore, 1);
  const auto frames = printed_frames(printed());
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0],
            frame_of(FrameKind::Seterx,
                     padded("SLCRNC: TIMEND is not greater than TIMEO@See Engineering Manual for control constant "
                            "definitions"),
                     3, 1, "SLCRNC"));
}

TEST_F(SolutionFrameTest, EverySolutionNotesItsStartAlsoWhenItHasNoTimeToRun) {
  // The kit's execution block warns when its statements started none.
  struct Case {
    const char* name;
    void (*solve)();
  };
  // Five solutions are each run with a real interval (TIMEND 10) and with TIMEND 0, which leaves
  // no time to run.
  const Case cases[] = {{"SLCRNC", SLCRNC}, {"SLFWBK", SLFWBK}, {"SLFRWD", SLFRWD}, {"SLGEAR", SLGEAR},
                        {"SLGRDJ", SLGRDJ}};
  for (const double timend : {10.0, 0.0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " to " + std::to_string(timend));
      build_cooling();
      fixed_steps(timend, 1.0);
      const std::int64_t before = solutions_started();
      ASSERT_EQ(run_end_status(c.solve), -1) << printed();
      // Each call, skipped or not, must raise the started count by exactly one.
      EXPECT_EQ(solutions_started(), before + 1);
    }
  }
}

TEST_F(SolutionFrameTest, AnUndefinedOutintBecomesTheWholeIntervalWithAWarning) {
  build_cooling();
  fixed_steps(10.0, 1.0);
  // With OUTINT undefined, the solution supplies TIMEND − TIMEO = 10 − 0 = 10 and warns that it
  // did so.
  set_undefined(GLOR.OUTINT);
  std::vector<double> outputs;
  ModelBlocks blocks;
  blocks.OUTPUT = [&] { outputs.push_back(GLOR.TIMEN); };
  register_model_blocks(blocks);
  ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1);
  EXPECT_EQ(GLOR.OUTINT, 10.0);
  // Output runs at the start and then once per 10 s interval, so at 0 and 10 only.
  EXPECT_EQ(outputs, (std::vector<double>{0.0, 10.0}));
  const auto frames = printed_frames(printed());
  ASSERT_EQ(frames.size(), 1u);
  // This is severity 2 and number 2, so the run continues. SLCRNC's wording ends the first
  // sentence with a period.
  EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx,
                                padded("SLCRNC: Control constant OUTINT not specified@Default is TIMEND - TIMEO. See "
                                       "User Manual description of SLCRNC for a list of control constants"),
                                2, 2, "SLCRNC"));
}

TEST_F(SolutionFrameTest, TheOtherMethodsWordTheirOutintWarningWithACommaAndSee) {
  struct Case {
    const char* name;
    void (*solve)();
  };
  const Case cases[] = {{"SLFWBK", SLFWBK}, {"SLFRWD", SLFRWD}, {"SLGEAR", SLGEAR}, {"SLGRDJ", SLGRDJ}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build_cooling();
    capture_print();
    fixed_steps(10.0, 1.0);
    set_undefined(GLOR.OUTINT);
    ASSERT_EQ(run_end_status(c.solve), -1) << printed();
    const auto frames = printed_frames(printed());
    // At least one frame is required, because later frames from the run may follow the OUTINT
    // warning. Only the first is checked.
    ASSERT_GE(frames.size(), 1u);
    // The other four solutions join the two sentences with ", see" instead of ". See", and each
    // names itself in the text and as reporter.
    EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx,
                                  padded(std::string(c.name) +
                                         ": Control constant OUTINT not specified@Default is TIMEND - TIMEO, see User "
                                         "Manual description of " +
                                         c.name + " for a list of control constants"),
                                  2, 2, c.name));
  }
}

TEST_F(SolutionFrameTest, EveryUndefinedConstantIsReportedInTheOneMessageThatEndsTheRun) {
  // One constant: its own message and number; several, or a time: one
  // message naming all of them in the order SLCRNC checks them (its row of
  // the solutions table in docs/model-kit.md), numbered as the first.
  struct Case {
    // Each case gives a label, a lambda that unsets constants, the names the message must list in
    // SLCRNC's checking order, and the expected number.
    const char* name;
    std::function<void()> unset;
    std::vector<std::string> names;
    int number;
  };
  // The full list in checking order, used for the case where every constant is undefined.
  const std::vector<std::string> all = {"TIMEO",  "TIMEND", "NLOOP", "DTIMEI", "RELXCA", "ARITH",  "DAMPT",
                                        "DTMIN", "DTMAX",  "DTPMAX", "DTROCA", "STEFAN", "TABS", "METHOD"};
  const Case cases[] = {
      {"NLOOP and DTIMEI",
       [] {
         // Integer constants are unset by storing kUndefined; reals go through set_undefined.
         GLOI.NLOOP = kUndefined;
         set_undefined(GLOR.DTIMEI);
       },
       {"NLOOP", "DTIMEI"},
       3},
      {"DTIMEI and RELXCA",
       [] {
         set_undefined(GLOR.DTIMEI);
         set_undefined(GLOR.RELXCA);
       },
       {"DTIMEI", "RELXCA"},
       4},
      {"RELXCA and ARITH",
       [] {
         set_undefined(GLOR.RELXCA);
         set_undefined(GLOR.ARITH);
       },
       {"RELXCA", "ARITH"},
       5},
      {"ARITH", [] { set_undefined(GLOR.ARITH); }, {"ARITH"}, 9},
      {"TABS", [] { set_undefined(GLOR.TABS); }, {"TABS"}, 16},
      {"METHOD", [] { GLOI.METHOD = kUndefined; }, {"METHOD"}, 17},
      {"TIMEO", [] { set_undefined(GLOR.TIMEO); }, {"TIMEO"}, 1},
      // A model without control constants: every one undefined.
      {"all of them",
       [] {
         // OUTINT is unset here too but is not among the expected names.
         for (double* v : {&GLOR.TIMEO, &GLOR.TIMEND, &GLOR.OUTINT, &GLOR.DTIMEI, &GLOR.RELXCA, &GLOR.ARITH,
                           &GLOR.DAMPT, &GLOR.DTMIN, &GLOR.DTMAX, &GLOR.DTPMAX, &GLOR.DTROCA, &GLOR.STEFAN, &GLOR.TABS})
           set_undefined(*v);
         GLOI.NLOOP = kUndefined;
         GLOI.METHOD = kUndefined;
       },
       all,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build_cooling();
    capture_print();
    fixed_steps(10.0, 1.0);
    c.unset();
    // Each case must end the run with status 1.
    EXPECT_EQ(run_end_status([] { SLCRNC(); }), 1);
    std::string text;
    // A lone undefined constant other than TIMEO gets the short message, with that constant's own
    // number. Two or more, or TIMEO alone, get the long message, numbered as the first name.
    if (c.names.size() == 1 && c.names[0] != "TIMEO") {
      text = padded("SLCRNC: Control constant " + c.names[0] +
                    " not specified@See User Manual description of SLCRNC for a list of required control constants");
    } else {
      const bool one = c.names.size() == 1;
      std::string names;
      // Names are joined with ", ", for example "NLOOP, DTIMEI".
      for (const std::string& n : c.names) names += (names.empty() ? "" : ", ") + n;
      // Never cut: at least the row's 170 characters, more when it needs them.
      text = std::string("SLCRNC: Control constant") + (one ? " " : "s ") + names + " not specified@Give " +
             (one ? "it" : "them") + " in the model description (\"control_constants\") or set " +
             (one ? "it" : "them") +
             " in the execution statements before SLCRNC is called; docs/model-kit.md lists what each solution needs";
      // The long message can be wider than the 170-character row, so the width grows to fit the
      // text instead of cutting it.
      text = padded(text, std::max<std::size_t>(170, text.size()));
    }
    const auto frames = printed_frames(printed());
    ASSERT_EQ(frames.size(), 1u);
    // The message is severity 4 with reporter SLCRNC, and the test expects exactly one frame.
    EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx, text, 4, c.number, "SLCRNC"));
    // The fatal check comes before any stepping, so node 1 keeps its starting 50.
    EXPECT_EQ(gar_thermalnodetemps(1), 50.0);
  }
}

// A row with the wording of another solution: its SOLVER text, a fatal TIMEND
// message, and texts it words literally (a misspelling, another work-space
// wording with the shortfall over its nine blanks) in place of the built ones
// of the same numbers; the integer and real work space tested apart.
constexpr NumberedText kLiteral[] = {
    {3,
     "SLTEST: Control constant NLOOP not specified@See User Manual description of SLTEST for a list of control "
     "connstants"},
    {8,
     "SLTEST: Insufficient work space@An extra           words needed: increase DYSTOR on $EXECUTION record. "
     "See User Manual description of $EXECUTION block"},
};
// TIMEND is fatal here (severity 4). The OUTINT and work-space texts use the comma forms, and the
// two kLiteral texts replace the built texts numbered 3 and 8.
constexpr SolutionTexts kTestTexts{
    .routine = "SLTEST",
    .solver = "TRFL1P",
    .timend_severity = 4,
    .outint_see = kOutintCommaSee,
    .work_space_needed = kWorkSpaceCommaRecord,
    .literal = kLiteral,
};

TEST_F(SolutionFrameTest, ARowsLiteralTextsTakeThePlaceOfTheBuiltOnes) {
  struct Case {
    const char* name;
    // Each check receives the frame that the run lambda constructs, and runs after that
    // construction inside the same run.
    std::function<void(SolutionFrame&)> check;
    std::string text;
    int severity, number;
  };
  const Case cases[] = {
      {"literal required constant",
       [](SolutionFrame& f) {
         GLOR.DTIMEI = 1.0;
         // Only NLOOP is left undefined, so only its number 3 is reported, using kLiteral's text,
         // misspelling included.
         f.check_required({{CcId::NLOOP, 3}, {CcId::DTIMEI, 4}});
         f.check_clock();
       },
       std::string(kLiteral[0].text), 4, 3},
      {"built required constant",
       [](SolutionFrame& f) {
         GLOI.NLOOP = 5;
         // Now DTIMEI alone is undefined. Number 4 has no literal, so the built text naming SLTEST
         // is expected.
         f.check_required({{CcId::NLOOP, 3}, {CcId::DTIMEI, 4}});
         f.check_clock();
       },
       "SLTEST: Control constant DTIMEI not specified@See User Manual description of SLTEST for a list of required "
       "control constants",
       4, 4},
      {"integer work space, built",
       [](SolutionFrame& f) {
         // A real need of 10 fits and prints nothing. The integer need of LenDynamicCore + 12 is
         // 13 words short, which is printed in a 10-character field in the comma wording under
         // number 7.
         f.test_work_space(SolutionFrame::real_shortfall(10), 8);
         f.test_work_space(SolutionFrame::int_shortfall(FLAGS.LenDynamicCore + 12), 7);
       },
       "SLTEST: Insufficient work space@An extra        13 words needed, increase DYSTOR on $EXECUTION record, "
       "see User Manual description of $EXECUTION block",
       4, 7},
      {"real work space, literal",
       [](SolutionFrame& f) { f.test_work_space(SolutionFrame::real_shortfall(FLAGS.LenDynamicCore + 99), 8); },
       "SLTEST: Insufficient work space@An extra       100 words needed: increase DYSTOR on $EXECUTION record. "
       "See User Manual description of $EXECUTION block",
       4, 8},
      {"TIMEND, fatal",
       [](SolutionFrame& f) {
         // TIMEND equal to TIMEO is not greater. With timend_severity 4 this row makes the message
         // end the run.
         GLOR.TIMEND = GLOR.TIMEO;
         f.check_times(1);
       },
       "SLTEST: TIMEND is not greater than TIMEO@See Engineering Manual for control constant definitions", 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build_cooling();
    fixed_steps(10.0, 1.0);
    // Both constants are left undefined in every case, so the two check_required cases each have
    // something to report.
    GLOI.NLOOP = kUndefined;
    set_undefined(GLOR.DTIMEI);
    capture_print();
    std::string solver;
    EXPECT_EQ(run_end_status([&] {
                // Constructing the frame sets GLOC.SOLVER from the texts' solver field. The value
                // is captured before the check might end the run.
                SolutionFrame frame(kTestTexts);
                solver = std::string(cc_text(GLOC.SOLVER));
                c.check(frame);
              }),
              1);
    EXPECT_EQ(solver, "TRFL1P");
    const auto frames = printed_frames(printed());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx, padded(c.text), c.severity, c.number, "SLTEST"));
  }
}

TEST_F(SolutionFrameTest, ShortWorkSpaceNamesTheExtraWords) {
  build_cooling();
  fixed_steps(10.0, 1.0);
  // The real work space needs 1 + 9 × 2 words, and 1 + 18 + 1 − 15 = 5 words short is what the
  // message must name.
  FLAGS.LenDynamicCore = 15;  // reals: 1 + 9 x 2 + 1 - 15 = 5 short
  EXPECT_EQ(run_end_status([] { SLCRNC(); }), 1);
  const auto frames = printed_frames(printed());
  ASSERT_EQ(frames.size(), 1u);
  // SLCRNC's own wording uses a semicolon and "line", and the message is severity 4 and number 6.
  EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx,
                                padded("SLCRNC: Insufficient work space@An extra         5 words needed; increase "
                                       "DYSTOR on $EXECUTION line. See User Manual description of $EXECUTION block"),
                                4, 6, "SLCRNC"));
}

TEST_F(SolutionFrameTest, TheWorkSpaceLiesAboveTheEntryPointersAndTheyComeBack) {
  build_cooling();
  // Arrays 1 and 3 (types 6 and 5) go on the event list. Array 2 (type 1) does not.
  make_arrays({{6, {2.5}}, {1, {0.0}}, {5, {0.0, 4.0}}});
  fixed_steps(10.0, 1.0);
  // Nonzero starting pointers show that the work space is laid out above wherever the free
  // pointers stand on entry.
  FLAGS.NextFreeIntCore = 7;
  FLAGS.NextFreeRealCore = 11;
  std::vector<std::pair<std::int32_t, std::int32_t>> seen;
  ModelBlocks blocks;
  // The pointers are recorded at each V10001 call, that is, while the work space is held.
  blocks.V10001 = [&] { seen.emplace_back(FLAGS.NextFreeIntCore, FLAGS.NextFreeRealCore); };
  register_model_blocks(blocks);
  ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
  EXPECT_EQ(FLAGS.NextFreeIntCore, 7);
  EXPECT_EQ(FLAGS.NextFreeRealCore, 11);
  ASSERT_FALSE(seen.empty());
  // Two event arrays, then masks: 0 fluidic, 1 linear, 0 radiative, 2 nodes.
  for (const auto& p : seen) EXPECT_EQ(p, std::make_pair(7 + 2 + 1 + 2, 11 + 9 * 2));
  // The first two integer words of the work space hold the event list, array numbers 1 and 3.
  EXPECT_EQ(gar_dynamiccoreint(7), 1);
  EXPECT_EQ(gar_dynamiccoreint(8), 3);
}

TEST_F(SolutionFrameTest, TheEventListHoldsTheArraysOfTypeFiveAndSixInOrder) {
  build_cooling();
  // Only arrays of type 5 or 6 are listed, kept in array order. The empty type-6 array 4 is listed
  // too.
  make_arrays({{5, {1.0}}, {2, {1.0}}, {6, {1.0}}, {6, {}}, {4, {1.0}}});
  EXPECT_EQ(event_list(), (std::vector<std::int32_t>{1, 3, 4}));
  std::vector<std::int32_t> room(2, 0);
  std::int32_t count = -1, status = -1;
  // There is room for 2 entries, but three arrays qualify. That is fatal, reported by SGTEVT with
  // number 1 on a 255-character row.
  EXPECT_EQ(run_end_status([&] { SGTEVT(2, "SLCRNC", count, Vec<std::int32_t>(room.data(), 2), status); }), 1);
  const auto frames = printed_frames(printed());
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx,
                                padded("SLCRNC: Insufficient dynamic core@Increase DYSTOR setting on $EXECUTION "
                                       "statement",
                                       255),
                                4, 1, "SGTEVT"));
}

TEST_F(SolutionFrameTest, EventTimesPullALimitBackOnlyWhenStrictlyBetween) {
  build_cooling();
  // Array 1 is a type-6 time of 12. Array 2 is type 5 with start 0 and interval 7. Array 3 is type
  // 6 with no values.
  make_arrays({{6, {12.0}}, {5, {0.0, 7.0}}, {6, {}}});
  const std::vector<std::int32_t> list = event_list();
  ASSERT_EQ(list.size(), 3u);
  // 12 lies strictly between 10 and 30, so the limit drops to 12. When 12 equals either bound, the
  // limit is unchanged.
  EXPECT_EQ(levtim({1}, "OUTPUT", 10.0, 30.0), 12.0);
  EXPECT_EQ(levtim({1}, "OUTPUT", 12.0, 30.0), 30.0);
  EXPECT_EQ(levtim({1}, "OUTPUT", 0.0, 12.0), 12.0);
  // The type-5 times are 0, 7, 14, 21 and so on. The first one strictly above the lower bound is
  // taken: 14 after 10, and 21 after 14.
  EXPECT_EQ(levtim({2}, "TIMESTEP", 10.0, 30.0), 14.0);
  EXPECT_EQ(levtim({2}, "TIMESTEP", 14.0, 30.0), 21.0);
  EXPECT_EQ(levtim({2}, "OUTPUT", 10.0, 30.0), 30.0);                    // type 5 bounds steps only
  EXPECT_EQ(levtim({2}, "TIMESTEP", 1.0e6, 1.0e6 + 10.0), 1.0e6 + 6.0);  // 7 x 142858
  // Over the whole list, the smallest pulled-back limit wins: 12 from array 1 beats 14 from array
  // 2. Listing order does not change it.
  EXPECT_EQ(levtim(list, "TIMESTEP", 10.0, 30.0), 12.0);
  EXPECT_EQ(levtim(list, "TIMESTEP", 10.0, 30.0), levtim({2, 1}, "TIMESTEP", 10.0, 30.0));
  EXPECT_EQ(levtim({3}, "TIMESTEP", 0.0, 30.0), 30.0);  // no values
  EXPECT_EQ(levtim({}, "TIMESTEP", 0.0, 30.0), 30.0);
}

TEST_F(SolutionFrameTest, AnEventIntervalOfZeroOrLessIsUnrecoverable) {
  build_cooling();
  // The intervals are 0, −1 and NaN. Each one must stop the run with the LEVTIM error banner.
  make_arrays({{5, {0.0, 0.0}}, {5, {0.0, -1.0}}, {5, {0.0, std::nan("")}}});
  for (std::int32_t a = 1; a <= 3; ++a) {
    capture_print();
    EXPECT_EQ(run_end_status([&] { levtim({a}, "TIMESTEP", 10.0, 30.0); }), 1) << a;
    const std::string out = printed();
    for (const std::string& line : error_banner_lines("LEVTIM")) EXPECT_NE(out.find(line), std::string::npos) << a;
  }
}

TEST_F(SolutionFrameTest, OutputHappensAtTheStartEveryIntervalAndTypeSixEvents) {
  build_cooling();
  // Array 1 is a type-6 time of 3.7. Array 2 is a type-5 array with one value, 5.5.
  make_arrays({{6, {3.7}}, {5, {5.5}}});
  fixed_steps(10.0, 1.0);
  GLOR.OUTINT = 4.0;
  GLOR.DTMAX = 2.0;
  std::vector<double> outputs, step_ends;
  ModelBlocks blocks;
  blocks.OUTPUT = [&] { outputs.push_back(GLOR.TIMEN); };
  blocks.V20001 = [&] { step_ends.push_back(GLOR.TIMEN); };
  register_model_blocks(blocks);
  ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
  // Output runs at the start, at each OUTINT multiple (4, 8), at the end, and at the type-6 time
  // 3.7. The type-5 time adds no output.
  EXPECT_EQ(outputs, (std::vector<double>{0.0, 3.7, 4.0, 8.0, 10.0}));
  // Even so, a step must end exactly at 5.5.
  EXPECT_NE(std::find(step_ends.begin(), step_ends.end(), 5.5), step_ends.end());
}

TEST_F(SolutionFrameTest, OptionBitsAreTestedByValue) {
  const struct {
    std::int32_t method, bit;
    bool set;
  } cases[] = {{3, 2, true}, {4, 2, false}, {1026, 1024, true}, {1024, 2, false}, {0, 2, false}, {2, 2, true}};
  for (const auto& c : cases) {
    GLOI.METHOD = c.method;
    EXPECT_EQ(MTDTST(c.bit), c.set) << c.method << " " << c.bit;
  }
}

TEST_F(SolutionFrameTest, MethodBitTwoRunsTheFirstVariablesBlockInEveryPass) {
  for (const std::int32_t method : {0, 2}) {
    build_cooling();
    fixed_steps(1.0, 1.0);
    GLOI.METHOD = method;
    // With a tolerance of 1e-300 and damping, every step uses all 6 passes, so LOOPCT reaches 6.
    GLOR.RELXCA = 1e-300;  // damped corrections never reach it: NLOOP passes
    GLOR.DAMPT = 0.5;
    GLOI.NLOOP = 6;
    int calls = 0;
    ModelBlocks blocks;
    blocks.V10001 = [&] { ++calls; };
    register_model_blocks(blocks);
    ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
    // The start, the step's start, then 2 or 6 passes.
    EXPECT_EQ(GLOI.LOOPCT, 6);
    // With bit 2 set, V10001 runs 2 + 6 = 8 times. Without it, the test expects 4, so only 2 of
    // the 6 passes call it.
    EXPECT_EQ(calls, method == 2 ? 8 : 4) << method;
  }
}

TEST_F(SolutionFrameTest, LoopctSpansTheAttemptsOfOneStepAndARetryAfterNloopRunsOnePass) {
  build_cooling();
  fixed_steps(4.0, 4.0);
  // With a tiny DTMIN, the step can be cut repeatedly before the DTPMAX limit of 1 is met.
  GLOR.DTMIN = 0.01;
  GLOR.DTPMAX = 1.0;  // the first 4 s step changes the node by about 8 K
  GLOR.DAMPT = 0.3;   // never converged within two passes
  GLOI.NLOOP = 2;
  std::vector<std::int32_t> loopct;
  std::int32_t at_accept = -1;
  std::size_t messages_before_accept = 0;
  ModelBlocks blocks;
  blocks.V10001 = [&] {
    // LOOPCT is recorded only until the first step is accepted.
    if (at_accept < 0) loopct.push_back(GLOI.LOOPCT);
  };
  blocks.V20001 = [&] {
    if (at_accept >= 0) return;
    // The LOOPCT seen at the first acceptance, and the number of frames printed so far, are kept
    // once. Later acceptances return early.
    at_accept = GLOI.LOOPCT;
    messages_before_accept = printed_frames(printed()).size();
  };
  register_model_blocks(blocks);
  ASSERT_EQ(run_end_status([] { SLCRNC(); }), -1) << printed();
  // The solution's start (0), the step's start (0), then one call per pass.
  ASSERT_GE(loopct.size(), 5u);
  EXPECT_EQ(loopct[0], 0);
  EXPECT_EQ(loopct[1], 0);
  // LOOPCT is not reset between attempts at the same step: the k-th recorded call sees k − 1.
  for (std::size_t k = 2; k < loopct.size(); ++k) EXPECT_EQ(loopct[k], static_cast<std::int32_t>(k - 1)) << k;
  EXPECT_EQ(at_accept, loopct.back());
  // Attempt 1 ran two passes, every retry one: one message per attempt.
  EXPECT_EQ(messages_before_accept, static_cast<std::size_t>(at_accept - 1));
}

// Step controls of 0 or less refused in list order with the solution's own
// numbers; an OUTINT or DTIMEI that is not a number has a meaning and passes,
// a DTMIN or DTMAX that is not a number does not.
TEST_F(SolutionFrameTest, StepControlsOfZeroOrLessAreRefusedInListOrder) {
  const double nan = std::nan("");
  struct Case {
    double outint, dtmax, dtimei, dtmin;
    const char* refused;  // nullptr: all pass
    int number;
  };
  // Reading down the cases: DTMAX −1 is refused before DTIMEI 0, and DTIMEI 0 before DTMIN 0,
  // because the first failure in list order is the one reported. NaN fails only for DTMAX and
  // DTMIN, and 1e-300 counts as positive.
  const Case cases[] = {
      {0.0, 1.0, 1.0, 1.0, "OUTINT", 24}, {1.0, -1.0, 0.0, 1.0, "DTMAX", 25},     {1.0, 1.0, 0.0, 0.0, "DTIMEI", 26},
      {1.0, 1.0, 1.0, 0.0, "DTMIN", 27},  {1.0, nan, 1.0, 1.0, "DTMAX", 25},      {1.0, 1.0, 1.0, nan, "DTMIN", 27},
      {nan, 1.0, nan, 1.0, nullptr, 0},   {1e-300, 1.0, 1.0, 1e-300, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused ? c.refused : "none");
    build_cooling();
    fixed_steps(10.0, 1.0);
    GLOR.OUTINT = c.outint;
    GLOR.DTMAX = c.dtmax;
    GLOR.DTIMEI = c.dtimei;
    GLOR.DTMIN = c.dtmin;
    capture_print();
    EXPECT_EQ(
        run_end_status([] {
          SolutionFrame frame(kTestTexts);
          frame.refuse_not_positive({{CcId::OUTINT, 24}, {CcId::DTMAX, 25}, {CcId::DTIMEI, 26}, {CcId::DTMIN, 27}});
        }),
        c.refused ? 1 : -1);
    const auto frames = printed_frames(printed());
    if (!c.refused) {
      EXPECT_TRUE(frames.empty());
      continue;
    }
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0],
              frame_of(FrameKind::Seterx,
                       padded("SLTEST: Control constant " + std::string(c.refused) + " must be greater than zero"), 4,
                       c.number, "SLTEST"));
  }
}

// A skipped solution neither refuses its step controls nor leaves the
// OUTINT it defaulted (TIMEND - TIMEO, 0 here) behind; a solution that runs
// keeps its default.
TEST_F(SolutionFrameTest, ASkippedSolutionTakesBackTheOutintItDefaulted) {
  for (const bool skipped : {true, false}) {
    SCOPED_TRACE(skipped);
    build_cooling();
    fixed_steps(10.0, 1.0);
    // TIMEO 10 against TIMEND 10 makes the solution skip. Its OUTINT default would then be 10 − 10
    // = 0, and DTMIN 0 would be refused if checked.
    if (skipped) GLOR.TIMEO = 10.0;
    GLOR.DTMIN = 0.0;
    set_undefined(GLOR.OUTINT);
    capture_print();
    SolutionTexts texts = kTestTexts;
    // Lowering TIMEND to severity 3 lets check_times report the skip without ending the run, so
    // the later calls still execute.
    texts.timend_severity = 3;
    EXPECT_EQ(run_end_status([&] {
                SolutionFrame frame(texts);
                frame.check_times(1);
                frame.check_outint(2);
                frame.refuse_not_positive({{CcId::OUTINT, 24}, {CcId::DTMIN, 27}});
              }),
              skipped ? -1 : 1);
    // The skipped solution must leave OUTINT undefined again. The running one keeps its default of
    // 10 − 0 = 10.
    EXPECT_EQ(SDUNDF(GLOR.OUTINT), skipped);
    if (!skipped) {
      EXPECT_EQ(GLOR.OUTINT, 10.0);
    }
  }
}

// The fluid solutions' start output sees TIMEN and TIMEM at TIMEO; both get
// their values back afterwards.
TEST_F(SolutionFrameTest, TheStartOutputCanSeeTimemAtTheStartToo) {
  for (const bool also_timem : {false, true}) {
    GLOR.TIMEO = 2.0;
    GLOR.TIMEN = 3.0;
    GLOR.TIMEM = 2.5;
    double timen = -1.0, timem = -1.0;
    ModelBlocks blocks;
    blocks.OUTPUT = [&] {
      timen = GLOR.TIMEN;
      timem = GLOR.TIMEM;
    };
    register_model_blocks(blocks);
    // The start output sets TIMEN to TIMEO (and TIMEM too when asked), runs OUTPUT, then restores
    // both values.
    SolutionFrame::output_at_start(also_timem);
    EXPECT_EQ(timen, 2.0);
    EXPECT_EQ(timem, also_timem ? 2.0 : 2.5);
    EXPECT_EQ(GLOR.TIMEN, 3.0);
    EXPECT_EQ(GLOR.TIMEM, 2.5);
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
