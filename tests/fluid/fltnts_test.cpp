// The implicit single-phase solution FLTNTS on small networks: steady states
// against their closed forms (heated pipe, wall chain), the relaxation of a
// fluid node and a thermal node against the exponential, the time control
// (output times, first step, events, DTPMAX rejection, DTMIN acceptance and
// the warnings), its refusals and what it leaves behind.
#include "fluid/fltnts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "driver/run_services.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "heaters_acd/interp_arrays.hpp"
#include "tests/fluid/single_phase_models.hpp"
#include "tests/store/message_frames.hpp"
#include "tests/thermal/thermal_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class Fltnts : public FluidFixture {
 protected:
  // The controls of a plain run: 1 s steps to TIMEND, no step limit by
  // DTPMAX, tight tolerances.
  static void controls(double timend, double dt = 1.0) { single_phase_controls(timend, dt); }
  // Runs FLTNTS; the run-end status (-1: it returned).
  int run() {
    return run_end_status([] { FLTNTS(); });
  }
  static double cp(std::int32_t k) {
    return XCP(gar_fluidnodepressures(k), gar_fluidnodetemps(k), 0.0, 2, fluid_index(k));
  }
  // The heat capacity rate of the flow on link l: flow x the mean cp of its ends.
  static double capacity_rate(std::int32_t l) {
    const std::int32_t a = gar_massflowlinkcondnodepairs(2 * l - 1), b = gar_massflowlinkcondnodepairs(2 * l);
    return gar_massflowlinkflowrates(l) * 0.5 * (cp(a) + cp(b));
  }
};

// A pipe heated node by node: each node is warmer than the one before by
// FQ / (m cp); along "B" walls at 10 degrees the excess over the wall falls by
// m cp / (m cp + G) per node.
TEST_F(Fltnts, HeatedPipeAndWallChainReachTheirSteadyStates) {
  load_fluid(pipe_model(4));
  controls(300.0);
  gar_fluidnodepressures(1) = 2.0e5 + 300.0;
  for (std::int32_t k = 1; k <= 5; ++k) gar_massflowlinkfittinglosses(k) = 1.0e12;
  const double fq[] = {0.0, 20.0, 5.0, 40.0, 10.0, 0.0};
  for (std::int32_t k = 2; k <= 5; ++k) gar_fluidnodeheatsources(k) = fq[k - 1];
  ASSERT_EQ(run(), -1) << printed();
  for (std::int32_t k = 2; k <= 6; ++k) {
    const double m_cp = capacity_rate(k - 1);
    EXPECT_NEAR(gar_fluidnodetemps(k), gar_fluidnodetemps(k - 1) + fq[k - 1] / m_cp, 1e-5) << k;
  }
  EXPECT_GT(gar_fluidnodetemps(6), 23.0);

  // The same chain with node 3 without capacity ("H"): it follows its balance.
  for (const char status : {'F', 'H'}) {
    SCOPED_TRACE(status);
    reset_model();
    load_fluid(wall_chain_model(4, 10.0, 8.0));
    controls(300.0);
    gar_fluidnodestatuses(3)[0] = status;
    gar_fluidnodepressures(1) = 2.0e5 + 300.0;
    for (std::int32_t k = 1; k <= 5; ++k) gar_massflowlinkfittinglosses(k) = 1.0e12;
    ASSERT_EQ(run(), -1) << printed();
    for (std::int32_t k = 2; k <= 5; ++k) {
      const double m_cp = capacity_rate(k - 1);
      EXPECT_NEAR(gar_fluidnodetemps(k) - 10.0, (gar_fluidnodetemps(k - 1) - 10.0) * m_cp / (m_cp + 8.0), 1e-5) << k;
    }
    EXPECT_LT(gar_fluidnodetemps(5), 15.0);
  }
}

// A fluid node without links and a thermal node joined by a linear conductor
// exchange heat with the time constant C1 C2 / (G (C1 + C2)); their heat
// C1 T1 + C2 T2 stays.
TEST_F(Fltnts, AFluidNodeAndAThermalNodeRelaxWithTheirTimeConstant) {
  load_fluid(node_pair_model());
  const double c1 = node_pair_fluid_capacity();
  const double c2 = 10.0, g = 1.0;
  const double tau = c1 * c2 / (g * (c1 + c2));
  controls(2.0 * tau, tau / 400.0);
  const double heat = c1 * 20.0 + c2 * 30.0;
  ASSERT_EQ(run(), -1) << printed();
  const double t1 = gar_fluidnodetemps(1), t2 = gar_thermalnodetemps(1);
  EXPECT_NEAR(t2 - t1, 10.0 * std::exp(-2.0), 2e-4);
  EXPECT_NEAR(c1 * t1 + c2 * t2, heat, 1e-3 * c1);
}

// Thermal nodes without capacity follow their balance at every step: a
// linear one sits between its neighbours, a radiating one with a source at
// the fourth root of its balance; one without conductors but with a source
// ends the run.
TEST_F(Fltnts, NodesWithoutCapacityFollowTheirBalance) {
  const auto node = [](std::int32_t number, char status, double t, double c, double qi = 0.0) {
    mdb::ThermalNode n;
    n.number = number;
    n.label = "N" + std::to_string(number);
    n.status = status;
    n.T = t;
    n.C = c;
    n.QI = qi;
    return n;
  };
  mdb::ModelDescription d = fluid_model("ARITH");
  d.main.nodes = {node(1, 'D', 30.0, 10.0), node(2, 'B', 0.0, 0.0), node(3, 'D', 5.0, 0.0),
                  node(4, 'D', 5.0, 0.0, 50.0)};
  d.main.linear = {cond(1, 3, 2.0), cond(2, 3, 1.0)};
  d.main.radiative = {cond(2, 4, 0.5)};
  for (const std::int32_t method : {0, 1024}) {
    SCOPED_TRACE(method);
    reset_model();
    load_fluid(d);
    controls(20.0);
    GLOI.METHOD = method;  // 1024: one Newton step per sweep for the radiating node
    ASSERT_EQ(run(), -1) << printed();
    EXPECT_NEAR(gar_thermalnodetemps(3), 2.0 * gar_thermalnodetemps(1) / 3.0, 1e-7);
    const double tabs = 273.15, sigma = 5.6704e-8;
    EXPECT_NEAR(gar_thermalnodetemps(4) + tabs, std::pow(std::pow(tabs, 4) + 50.0 / (sigma * 0.5), 0.25), 1e-6);
    EXPECT_LT(gar_thermalnodetemps(1), 30.0 * std::exp(-20.0 / 15.0) + 0.5);
  }

  d.main.nodes.push_back(node(5, 'D', 5.0, 0.0, 1.0));
  reset_model();
  load_fluid(d);
  controls(20.0);
  capture_print();
  EXPECT_EQ(run(), 1);
  const auto frames = printed_frames(printed());
  ASSERT_EQ(frames.size(), 1u) << printed();
  EXPECT_EQ(frames[0],
            frame_of(FrameKind::Seterx, text_padded("Temperature > 1.0D10 detected@ Node 5 in main model", 255), 4, 1,
                     "STSTAB"));
}

// METHOD 1 freezes converged nodes within a cycle and repeats cycles until
// one converges at its first sweep: the same steady state as METHOD 0.
TEST_F(Fltnts, FrozenNodesCycleToTheSameSteadyState) {
  std::vector<double> ends[2];
  for (const std::int32_t method : {0, 1}) {
    reset_model();
    load_fluid(wall_chain_model(3, 10.0, 8.0));
    controls(200.0);
    GLOI.METHOD = method;
    gar_fluidnodepressures(1) = 2.0e5 + 300.0;
    ASSERT_EQ(run(), -1) << printed();
    for (std::int32_t k = 1; k <= 5; ++k) ends[method].push_back(gar_fluidnodetemps(k));
  }
  for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR(ends[1][k], ends[0][k], 1e-6) << k;
}

// ---- time control ----

class FltntsSteps : public Fltnts {
 protected:
  // Two thermal nodes of 10 J/K joined by 1 W/K, no fluid.
  void load_thermal(double timend, double dt, double outint) {
    load_fluid(thermal_only_model());
    controls(timend, dt);
    GLOR.OUTINT = outint;
    gar_thermalnodetemps(1) = 30.0;
    recorder.install([this] {
      if (hook) hook();
    });
  }
  // The calls of one block: (TIMEO, TIMEN) each.
  std::vector<std::pair<double, double>> calls(char block) const {
    std::vector<std::pair<double, double>> v;
    for (const BlockCall& c : recorder.calls())
      if (c.block == block) v.emplace_back(c.timeo, c.timen);
    return v;
  }
  std::vector<double> step_ends() const {
    std::vector<double> v;
    for (const auto& c : calls('2')) v.push_back(c.second);
    return v;
  }
  BlockRecorder recorder;
  std::function<void()> hook;
};

TEST_F(FltntsSteps, OutputComesAtTheStartEveryOutintAndAtTimend) {
  load_thermal(10.0, 1.0, 4.0);
  ASSERT_EQ(run(), -1) << printed();
  const auto out = calls('O');
  ASSERT_EQ(out.size(), 4u);
  const double expected[] = {0.0, 4.0, 8.0, 10.0};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(out[k].second, expected[k]) << k;
  EXPECT_EQ(out[0].first, 0.0);
  // The driver's two first-variables calls: SOLTYP blank, then "THERMAL".
  ASSERT_GE(recorder.calls().size(), 2u);
  EXPECT_EQ(text_trimmed(recorder.calls()[0].soltyp), "");
  EXPECT_EQ(text_trimmed(recorder.calls()[1].soltyp), "THERMAL");
  EXPECT_EQ(GLOR.TIMEO, 10.0);
  EXPECT_EQ(GLOR.TIMEN, 10.0);
  EXPECT_EQ(GLOR.TIMEM, 10.0);
}

// An output 1.5 nominal steps ahead is reached in two steps of 0.75; an
// event time ends the step that would pass it, and the way to it is halved
// when it is longer than one step.
TEST_F(FltntsSteps, TheFirstStepSplitsTheWayToAnOutputAndEventsEndSteps) {
  load_thermal(3.0, 1.0, 1.5);
  ASSERT_EQ(run(), -1) << printed();
  const std::vector<double> ends = step_ends();
  ASSERT_EQ(ends.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(ends[k], 0.75 * static_cast<double>(k + 1)) << k;

  reset_model();
  recorder.clear();
  mdb::ModelDescription d = thermal_only_model();
  mdb::UserArray event;
  event.name = "STOPS";
  event.type = mdb::ArrayType::EventSteps;
  event.real_values = {2.3};
  d.main.arrays = {event};
  load_fluid(d);
  controls(4.0, 1.0);
  recorder.install();
  solution_seams().APARS = [](std::int32_t array) {
    std::int32_t dims[8] = {};
    ArrayDescriptor a;
    APARS(array, a.table_word, a.first_value, a.dimensions, Vec<std::int32_t>(dims, 8), a.size, a.product, a.type_code,
          a.error_code);
    return a;
  };
  ASSERT_EQ(run(), -1) << printed();
  const std::vector<double> with_event = step_ends();
  ASSERT_GE(with_event.size(), 3u);
  EXPECT_DOUBLE_EQ(with_event[0], 1.0);
  EXPECT_DOUBLE_EQ(with_event[1], 1.65);
  EXPECT_DOUBLE_EQ(with_event[2], 2.3);
  EXPECT_DOUBLE_EQ(with_event.back(), 4.0);
}

// A step whose largest change passes DTPMAX is taken again from its start,
// shorter, until it passes or is at DTMIN; the accepted steps keep within it.
TEST_F(FltntsSteps, AStepBeyondDtpmaxIsRepeatedShorterFromItsStart) {
  load_thermal(4.0, 1.0, 4.0);
  GLOR.DTPMAX = 0.5;
  std::vector<double> committed{30.0};
  ModelBlocks b = model_blocks();
  b.V20001 = [&] { committed.push_back(gar_thermalnodetemps(1)); };
  register_model_blocks(b);
  ASSERT_EQ(run(), -1) << printed();
  ASSERT_GT(committed.size(), 5u);  // more steps than four of 1 s
  for (std::size_t k = 1; k < committed.size(); ++k) EXPECT_LE(std::fabs(committed[k] - committed[k - 1]), 0.5) << k;
  EXPECT_EQ(printed(), "");  // never accepted beyond DTPMAX
}

// At DTMIN a step beyond DTPMAX is accepted and counted; the warning says
// "more than 10%" from a ratio of 0.1 on, the step count starting at 1.
TEST_F(FltntsSteps, StepsAcceptedAtDtminAreCountedAndWarnedAbout) {
  for (const int steps : {9, 10}) {
    SCOPED_TRACE(steps);
    reset_model();
    recorder.clear();
    load_thermal(static_cast<double>(steps), 1.0, 100.0);
    GLOR.DTMIN = 1.0;
    GLOR.DTPMAX = 3.0;
    gar_thermalnodetemps(1) = 20.0;
    // 100 W into node 1 during the first step only: about 9 K in it, then
    // less than 2 K per step as the two nodes settle.
    hook = [] { gar_thermalnodeheatsourcesinternal(1) = GLOR.TIMEO < 0.5 ? 100.0 : 0.0; };
    capture_print();
    ASSERT_EQ(run(), -1) << printed();
    EXPECT_EQ(step_ends().size(), static_cast<std::size_t>(steps));
    const auto frames = printed_frames(printed());
    ASSERT_EQ(frames.size(), 1u) << printed();
    const bool many = steps == 9;  // 1 of a count of 10
    EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx,
                                  text_padded(many ? "FLTNTS: DTPMAX exceeded in more than 10% of time steps"
                                                   : "FLTNTS: DTPMAX exceeded in up to 10% of time steps",
                                              60),
                                  2, many ? 8 : 7, "FLTSIT"));
  }
}

// ---- the driver's messages and what it leaves behind ----

class FltntsDriver : public Fltnts {
 protected:
  // One fluid node between two J nodes along a "B" wall.
  void load_chain() {
    reset_model();
    load_fluid(wall_chain_model(1));
    controls(2.0);
    gar_fluidnodepressures(1) = 2.0e5 + 100.0;
  }
  static std::vector<std::string> fatal(const std::string& text, int number) {
    return frame_of(FrameKind::Seterx, text_padded(text, 170), 4, number, "FLTNTS");
  }
};

TEST_F(FltntsDriver, EachRefusalHasItsNumberAndText) {
  const std::string missing = "@See User Manual description of FLTNTS for a list of required control constants";
  const auto undefined = [](double& v) { set_undefined(v); };
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string text;
    int number;
  };
  const Case cases[] = {
      {"TIMEND", [] { GLOR.TIMEND = 0.0; },
       "FLTNTS: TIMEND is not greater than TIMEO@See Engineering Manual for control constant definitions", 1},
      {"DTIMEI", [&] { undefined(GLOR.DTIMEI); }, "FLTNTS: Control constant DTIMEI not specified" + missing, 4},
      {"RELXMA", [&] { undefined(GLOR.RELXMA); }, "FLTNTS: Control constant RELXMA not specified" + missing, 5},
      {"FRLXCA", [&] { undefined(GLOR.FRLXCA); }, "FLTNTS: Control constant FRLXCA not specified" + missing, 6},
      {"RELXCA", [&] { undefined(GLOR.RELXCA); }, "FLTNTS: Control constant RELXCA not specified" + missing, 7},
      {"DAMPM", [&] { undefined(GLOR.DAMPM); }, "FLTNTS: Control constant DAMPM not specified" + missing, 10},
      {"PABS", [&] { undefined(GLOR.PABS); }, "FLTNTS: Control constant PABS not specified" + missing, 16},
      {"TABS", [&] { undefined(GLOR.TABS); }, "FLTNTS: Control constant TABS not specified" + missing, 17},
      {"METHOD", [] { GLOI.METHOD = 2147483647; }, "FLTNTS: Control constant METHOD not specified" + missing, 23},
      {"DTMIN", [] { GLOR.DTMIN = 0.0; }, "FLTNTS: Control constant DTMIN must be greater than zero", 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load_chain();
    c.change();
    capture_print();
    EXPECT_EQ(run(), 1);
    const auto frames = printed_frames(printed());
    ASSERT_EQ(frames.size(), 1u) << printed();
    EXPECT_EQ(frames[0], fatal(c.text, c.number));
  }
}

// The OUTINT warning comes before the first missing constant.
TEST_F(FltntsDriver, AnUndefinedOutintIsDefaultedAndWarnedAboutFirst) {
  load_chain();
  set_undefined(GLOR.OUTINT);
  GLOI.NLOOP = 2147483647;
  capture_print();
  EXPECT_EQ(run(), 1);
  const auto frames = printed_frames(printed());
  ASSERT_EQ(frames.size(), 2u) << printed();
  EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx,
                                text_padded("FLTNTS: Control constant OUTINT not specified@Default is TIMEND - TIMEO, "
                                            "see User Manual description of FLTNTS for a list of control constants",
                                            170),
                                2, 2, "FLTNTS"));
  EXPECT_EQ(frames[1], fatal("FLTNTS: Control constant NLOOP not specified@See User Manual description of FLTNTS for a "
                             "list of required control constants",
                             3));
  EXPECT_EQ(GLOR.OUTINT, 2.0);
}

// One word short of integer or real work space: the shortfall 1 right-
// justified in characters 42 to 50.
TEST_F(FltntsDriver, WorkSpaceOneWordShortIsReportedWithTheShortfall) {
  const std::string text =
      "FLTNTS: Insufficient work space@An extra         1 words needed, increase DYSTOR on $EXECUTION record, see User "
      "Manual description of $EXECUTION block";
  ASSERT_EQ(text.substr(41, 9), "        1");
  for (const bool real : {false, true}) {
    SCOPED_TRACE(real);
    load_chain();  // 1 thermal node, 3 fluid nodes, 2 links: a profile of 7 words
    const std::int64_t nt = 1, nf = 3, nl = 2, profile = 7;
    // (The mass check's groups: one parent and one allowance per fluid node;
    // the hydraulic passes' branch searches: a mark and a queue place per
    // fluid node.)
    const std::int64_t ints = 6 * nf + nt + nl + nf + 2 * nf;
    // (The step's five lists, what a rejected step puts back: 9 NF + NL, and
    // the hydraulic arrays with a pass's full step, line search and stall
    // test, the call's start and its best state: 3 NL + 5 NF.)
    const std::int64_t reals =
        nf + nt + 5 * nf + 9 * nf + nl + (profile + 2 * nf + 2 * nl + 3 * nl + 5 * nf) + nf + 3 * nt + 3 * nf + 1;
    if (real)
      FLAGS.NextFreeRealCore = static_cast<std::int32_t>(FLAGS.LenDynamicCore - reals + 1);
    else
      FLAGS.NextFreeIntCore = static_cast<std::int32_t>(FLAGS.LenDynamicCore - ints + 1);
    const std::int32_t int_before = FLAGS.NextFreeIntCore, real_before = FLAGS.NextFreeRealCore;
    capture_print();
    EXPECT_EQ(run(), 1);
    const auto frames = printed_frames(printed());
    ASSERT_EQ(frames.size(), 1u) << printed();
    EXPECT_EQ(frames[0], fatal(text, real ? 9 : 8));
    EXPECT_EQ(FLAGS.NextFreeIntCore, int_before);
    EXPECT_EQ(FLAGS.NextFreeRealCore, real_before);
  }
}

// After a run: the free pointers where they were, MODULE the solution's,
// SOLVER "TRFL1P" during the run and blank after it, or the cyclic
// analysis's value kept throughout.
TEST_F(FltntsDriver, ARunLeavesThePointersAndSolverAsItFoundThem) {
  for (const char* solver : {"", "CYFL1P"}) {
    SCOPED_TRACE(solver);
    load_chain();
    gcc_setsolver(solver);
    std::string during;
    ModelBlocks b;
    b.V10001 = [&] { during = std::string(text_trimmed(gcc_getsolver())); };
    register_model_blocks(b);
    const std::int32_t int_before = FLAGS.NextFreeIntCore, real_before = FLAGS.NextFreeRealCore;
    ASSERT_EQ(run(), -1) << printed();
    EXPECT_EQ(FLAGS.NextFreeIntCore, int_before);
    EXPECT_EQ(FLAGS.NextFreeRealCore, real_before);
    EXPECT_EQ(text_trimmed(gcc_getmodule()), "FLTNTS");
    EXPECT_EQ(during, *solver ? solver : "TRFL1P");
    EXPECT_EQ(text_trimmed(gcc_getsolver()), *solver ? solver : "");
  }
}

// A rejected step gives back the volume change it made: the volume grows by
// the rate times the accepted time only.
TEST_F(FltntsDriver, ARejectedStepGivesBackItsVolumeChange) {
  load_chain();
  controls(4.0, 1.0);
  GLOR.DTPMAX = 0.5;  // the node cools from 20 towards the 10 degree wall: steps are rejected
  const double v0 = gar_fluidnodevolumes(2), rate = 1.0e-9;
  gar_fluidnodevolumechangerates(2) = rate;
  std::int64_t attempts = 0, accepted = 0;
  ModelBlocks b;
  b.V10001 = [&] { attempts += text_trimmed(gcc_getsoltyp()) == "" ? 1 : 0; };
  b.V20001 = [&] { ++accepted; };
  register_model_blocks(b);
  ASSERT_EQ(run(), -1) << printed();
  ASSERT_GT(attempts, 2 * accepted + 1);  // one at the start, two per attempt: rejections
  EXPECT_NEAR(gar_fluidnodevolumes(2), v0 + rate * 4.0, 1e-6 * rate);
}

// The run's services install the three single-phase solutions: without time
// to run, FLTNTS and FLTNTF end the run, FLTMTS is skipped (severity 3).
TEST_F(FltntsDriver, TheRunsServicesInstallTheSinglePhaseSolutions) {
  load_chain();
  register_run_services();
  GLOR.TIMEND = 0.0;
  GLOI.FSTEPS = 1;
  const std::string tail = ": TIMEND is not greater than TIMEO@See Engineering Manual for control constant definitions";
  struct Case {
    const char* name;
    std::function<void()> SolutionSeams::*seam;
    int status, severity;
  };
  for (const Case c : {Case{"FLTNTS", &SolutionSeams::FLTNTS, 1, 4}, Case{"FLTMTS", &SolutionSeams::FLTMTS, -1, 3},
                       Case{"FLTNTF", &SolutionSeams::FLTNTF, 1, 4}}) {
    SCOPED_TRACE(c.name);
    capture_print();
    EXPECT_EQ(run_end_status([&] { (solution_seams().*c.seam)(); }), c.status);
    const auto frames = printed_frames(printed());
    ASSERT_EQ(frames.size(), 1u) << printed();
    EXPECT_EQ(frames[0],
              frame_of(FrameKind::Seterx, text_padded(std::string(c.name) + tail, 170), c.severity, 1, c.name));
  }
  reset_all_for_tests();
}

// The run's services give the thermal solutions' event-time search its
// array look-up, which names that search when an array is invalid.
TEST_F(FltntsDriver, TheRunsServicesArrayLookUpNamesTheEventTimeSearch) {
  load_chain();
  register_run_services();
  capture_print();
  ASSERT_EQ(FLAGS.NumAllArrays, 0);  // the chain has no arrays
  EXPECT_EQ(run_end_status([] { solution_seams().APARS(1); }), 1);
  const auto frames = printed_frames(printed());
  ASSERT_EQ(frames.size(), 1u) << printed();
  EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx,
                                "Invalid array@Looking up array reference 1 for LEVTIM@The model has no arrays",
                                4, 1, "APARS"));
  reset_all_for_tests();
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
