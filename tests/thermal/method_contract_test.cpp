// What every transient solution owes its caller, row by row of the solution
// table: the steady state of a dense Newton solve, the heat of a closed
// network kept (and a source's heat gained), steps that end at event times
// and outputs at output events, the output rule when the nominal output time
// is not a number, and the frame's state after the call: the dynamic core's
// free pointers back, SOLVER as the caller left it, all times at TIMEND.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frame/control_constants.hpp"
#include "frame/run_end.hpp"
#include "tests/thermal/methods_models.hpp"
#include "tests/thermal/solution_table.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class MethodContract : public ThermalFixture, public ::testing::WithParamInterface<SolutionRow> {
 protected:
  // The times TIMEN stood at after each accepted step and at each OUTPUT.
  struct Times {
    std::vector<double> steps, outputs;
  };
  Times record_times() {
    Times t;
    ModelBlocks blocks;
    blocks.V20001 = [&t] { t.steps.push_back(GLOR.TIMEN); };
    blocks.OUTPUT = [&t] { t.outputs.push_back(GLOR.TIMEN); };
    register_model_blocks(blocks);
    EXPECT_EQ(run_end_status(GetParam().run), -1) << printed();
    return t;
  }
  static bool holds(const std::vector<double>& times, double t) {
    return std::find(times.begin(), times.end(), t) != times.end();
  }
};

TEST_P(MethodContract, ANetworkReachesTheSteadyStateOfADenseNewtonSolve) {
  const SolutionRow& row = GetParam();
  const TestModel m = seven_node_network();
  build(m);
  // Steps of at most 200 s: the trapezoidal rule damps the network's stiff
  // modes only slowly at much longer steps.
  row.controls(40000.0, 20.0, 200.0);
  ASSERT_EQ(run_end_status(row.run), -1) << printed();
  const std::vector<double> steady = RefNetwork::of(m.submodels[0]).steady(start_temps(m));
  for (std::size_t i = 0; i < steady.size(); ++i)
    EXPECT_NEAR(gar_thermalnodetemps(i + 1), steady[i], row.steady_tolerance) << "node " << i + 1;
}

// Linear and radiative conductors move equal and opposite heat: sum C T
// changes by what the source gives.
TEST_P(MethodContract, AClosedNetworkKeepsItsHeatAndGainsWhatItsSourceGives) {
  const SolutionRow& row = GetParam();
  const double t_end = 300.0;
  for (const double q : {0.0, 7.5}) {
    SCOPED_TRACE(q);
    build(three_closed(q, true));
    row.controls(t_end, 0.5, 0.5);
    const double before = stored_heat();
    ASSERT_EQ(run_end_status(row.run), -1) << printed();
    EXPECT_NEAR(stored_heat(), before + q * t_end, row.heat_tolerance * std::fabs(before));
    EXPECT_GT(std::fabs(gar_thermalnodetemps(1) - 100.0), 1.0);  // heat did move
  }
}

// A step event (type 5) and an output event (type 6) off the steps' grid:
// an accepted step ends at each, and OUTPUT runs at the start, at the output
// event and at the end.
TEST_P(MethodContract, StepsEndAtEventTimesAndOutputsFallOnOutputEvents) {
  const SolutionRow& row = GetParam();
  build(three_closed(0.0, false));
  make_arrays({{5, {7.3}}, {6, {12.7}}});
  row.controls(30.0, 1.0, 1.0);
  const Times t = record_times();
  EXPECT_TRUE(holds(t.steps, 7.3));
  EXPECT_TRUE(holds(t.steps, 12.7));
  EXPECT_EQ(t.outputs, (std::vector<double>{0.0, 12.7, 30.0}));
}

// A nominal output time that is not a number loses to TIMEND: the outputs
// still come at the output events and at the end. (The model's output block
// makes OUTINT not a number at the output at 5: at the start it is refused.)
TEST_P(MethodContract, AnOutputIntervalThatIsNotANumberLeavesTheEventsAndTheEnd) {
  const SolutionRow& row = GetParam();
  build(three_closed(0.0, false));
  make_arrays({{6, {12.7}}});
  row.controls(30.0, 1.0, 1.0);
  GLOR.OUTINT = 5.0;
  std::vector<double> outputs;
  ModelBlocks blocks;
  blocks.OUTPUT = [&outputs] {
    outputs.push_back(GLOR.TIMEN);
    if (GLOR.TIMEN >= 5.0) GLOR.OUTINT = std::nan("");
  };
  register_model_blocks(blocks);
  ASSERT_EQ(run_end_status(row.run), -1) << printed();
  EXPECT_EQ(outputs, (std::vector<double>{0.0, 5.0, 12.7, 30.0}));
}

// Times a solution cannot run are refused at its start, the message naming
// the constant and its value: an end before the start (also a start the
// previous run left at 1E308), an output interval of 0 (no output time past
// the start), a negative one (backwards in time) or one that is not finite.
// A clock that cannot advance too: a largest step or an output interval that
// added to TIMEO (or taken from TIMEND) gives it back, as 1E-300 at 30 s or
// 1 s at 1E20 s do, or that needs more than 2,000,000,000 steps or output
// times. TIMEND equal to TIMEO stays a skipped solution.
TEST_P(MethodContract, TimesThatCannotBeRunAreRefusedAtTheStartNamingTheConstant) {
  const SolutionRow& row = GetParam();
  const std::string name = row.name;
  struct Case {
    const char* what;
    void (*change)();
    std::string text;  // after "<routine>: Control constant "; empty: the solution is skipped
    int number;
  };
  const std::string outint = "OUTINT must be a finite number greater than zero@OUTINT = ";
  const std::string still = " does not advance the time@";
  const Case cases[] = {
      {"DTMAX = DTIMEI = 1E-300", [] { GLOR.DTMAX = GLOR.DTIMEI = 1.0e-300; },
       "DTMAX" + still + "TIMEND - DTMAX is not before TIMEND: TIMEND = 30, DTMAX = 1e-300", 90},
      {"TIMEO 1E20, TIMEND 2E20",
       [] {
         GLOR.TIMEO = 1.0e20;
         GLOR.TIMEND = 2.0e20;
       },
       "DTMAX" + still + "TIMEO + DTMAX is not after TIMEO: TIMEO = 1e+20, DTMAX = 1", 90},
      {"DTMAX 1E-9", [] { GLOR.DTMAX = 1.0e-9; },
       "DTMAX gives more than 2000000000 time steps@TIMEO = 0, TIMEND = 30, DTMAX = 1e-09", 90},
      {"OUTINT 1E-300", [] { GLOR.OUTINT = 1.0e-300; },
       "OUTINT" + still + "TIMEND - OUTINT is not before TIMEND: TIMEND = 30, OUTINT = 1e-300", 90},
      {"OUTINT 1E-9", [] { GLOR.OUTINT = 1.0e-9; },
       "OUTINT gives more than 2000000000 output times@TIMEO = 0, TIMEND = 30, OUTINT = 1e-09", 90},
      {"TIMEND -5", [] { GLOR.TIMEND = -5.0; }, "TIMEND is below TIMEO@TIMEND = -5, TIMEO = 0", 1},
      {"TIMEO 1E308", [] { GLOR.TIMEO = 1.0e308; }, "TIMEND is below TIMEO@TIMEND = 30, TIMEO = 1e+308", 1},
      {"OUTINT 0", [] { GLOR.OUTINT = 0.0; }, outint + "0", 2},
      {"OUTINT -250", [] { GLOR.OUTINT = -250.0; }, outint + "-250", 2},
      {"OUTINT infinite", [] { GLOR.OUTINT = HUGE_VAL; }, outint + "inf", 2},
      {"OUTINT not a number", [] { GLOR.OUTINT = std::nan(""); }, outint + "nan", 2},
      {"TIMEO = TIMEND", [] { GLOR.TIMEO = 30.0; }, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build(three_closed(1.0, false));
    row.controls(30.0, 1.0, 1.0);
    c.change();
    int steps = 0;
    ModelBlocks blocks;
    blocks.V20001 = [&steps] { ++steps; };
    register_model_blocks(blocks);
    capture_print();
    const int status = run_end_status(row.run);
    EXPECT_EQ(steps, 0);
    const auto frames = printed_frames(printed());
    ASSERT_EQ(frames.size(), 1u) << printed();
    if (c.text.empty()) {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx,
                                    text_padded(name + ": TIMEND is not greater than TIMEO@See Engineering Manual for "
                                                       "control constant definitions",
                                                170),
                                    3, c.number, name));
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx, text_padded(name + ": Control constant " + c.text, 170), 4,
                                    c.number, name));
    }
  }
}

// A step that stops advancing the time during the call (the model's second
// variables block makes every step 1E-300 s long at 3 s) ends the run with
// that reason, naming the time, the step and the constants that bound it;
// it never keeps stepping on the spot.
TEST_P(MethodContract, AStepThatStopsAdvancingTheTimeEndsTheRun) {
  const SolutionRow& row = GetParam();
  build(three_closed(1.0, false));
  row.controls(30.0, 1.0, 1.0);
  int steps = 0;
  ModelBlocks blocks;
  blocks.V20001 = [&steps] {
    ++steps;
    if (GLOR.TIMEN >= 3.0) GLOR.DTMIN = GLOR.DTMAX = GLOR.DTIMEI = 1.0e-300;
    if (steps > 100000) end_run(7);  // a loop that never ends fails here
  };
  register_model_blocks(blocks);
  capture_print();
  EXPECT_EQ(run_end_status(row.run), 1);
  // The frame wraps its lines: the words are compared without blanks, line
  // breaks and the frame's "@" margins.
  const auto squeezed = [](const std::string& text) {
    std::string out;
    for (const char c : text)
      if (c != ' ' && c != '\n' && c != '@') out += c;
    return out;
  };
  const std::string out = squeezed(printed());
  EXPECT_NE(out.find(squeezed(std::string(row.name) + ": Time step does not advance the time")), std::string::npos)
      << printed();
  EXPECT_NE(out.find(squeezed("DTIMEI = 1e-300, DTMIN = 1e-300, DTMAX = 1e-300")), std::string::npos) << printed();
  EXPECT_NE(out.find(squeezed("(" + std::string(row.name) + ",  90)")), std::string::npos) << printed();
  EXPECT_LE(steps, 1000);
}

// A TIMEND the model's own blocks make not a number during the call ends the
// call at that step, as an end time reached would; it never keeps stepping.
TEST_P(MethodContract, AnEndTimeTheModelMakesNotANumberEndsTheCall) {
  const SolutionRow& row = GetParam();
  build(three_closed(1.0, false));
  row.controls(30.0, 1.0, 1.0);
  int steps = 0;
  ModelBlocks blocks;
  blocks.V20001 = [&steps] {
    if (++steps == 3) GLOR.TIMEND = std::nan("");
    if (steps > 1000) end_run(7);  // a loop that never ends fails here
  };
  register_model_blocks(blocks);
  EXPECT_EQ(run_end_status(row.run), -1) << printed();
  EXPECT_LE(steps, 4);
}

// The work space lies above the free pointers found at entry and is given
// back; SOLVER keeps a value the cyclic analysis set and is blank otherwise.
TEST_P(MethodContract, TheCallLeavesThePointersSolverAndTimesAsItsCallerExpects) {
  const SolutionRow& row = GetParam();
  for (const char* solver : {"", "CYTH"}) {
    SCOPED_TRACE(solver);
    build(three_closed(1.0, false));
    row.controls(20.0, 1.0, 1.0);
    FLAGS.NextFreeIntCore = 7;
    FLAGS.NextFreeRealCore = 11;
    gcc_setsolver(solver);
    bool above = true;
    std::string solver_during;
    ModelBlocks blocks;
    blocks.V10001 = [&] {
      above = above && FLAGS.NextFreeIntCore >= 7 && FLAGS.NextFreeRealCore > 11;
      solver_during = std::string(text_trimmed(cc_text(GLOC.SOLVER)));
    };
    register_model_blocks(blocks);
    ASSERT_EQ(run_end_status(row.run), -1) << printed();
    EXPECT_TRUE(above);
    EXPECT_EQ(solver_during, *solver != 0 ? solver : "TRTH");
    EXPECT_EQ(FLAGS.NextFreeIntCore, 7);
    EXPECT_EQ(FLAGS.NextFreeRealCore, 11);
    EXPECT_EQ(std::string(text_trimmed(cc_text(GLOC.SOLVER))), solver);
    EXPECT_EQ(std::string(text_trimmed(cc_text(GLOC.MODULE))), row.name);
    EXPECT_EQ(GLOR.TIMEO, 20.0);
    EXPECT_EQ(GLOR.TIMEN, 20.0);
    EXPECT_EQ(GLOR.TIMEM, 20.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Solutions, MethodContract, ::testing::ValuesIn(kThermalSolutions),
                         [](const ::testing::TestParamInfo<SolutionRow>& solution) {
                           return std::string(solution.param.name);
                         });

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
