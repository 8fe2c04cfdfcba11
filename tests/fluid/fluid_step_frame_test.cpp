// The fluid solutions' part of the solution frame: the limits a fluid step
// counts, and the checks of an accepted step's state.
#include "fluid/fluid_step_frame.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frame/control_constants.hpp"
#include "frame/global_arrays.hpp"
#include "frame/run_end.hpp"
#include "fluidprops/dispatchers.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/fluid/single_phase_models.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class FluidStepFrame : public FluidFixture {};

// What an accepted fluid step counts: each tolerance only where its kind of
// node exists, the hydraulic limit only where a hydraulic solution ran; a
// value that is not a number counts.
TEST_F(FluidStepFrame, AFluidStepCountsTheLimitsItsNodesAndHydraulicsExceeded) {
  struct Case {
    double relxcc, frlxcc;
    FluidStepOutcome step;
    std::int64_t relxca, frlxca, relxma;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {0.2, 0.2, {true, true, true, true}, 1, 1, 0},     {0.05, 0.05, {true, true, true, false}, 0, 0, 1},
      {0.2, 0.2, {false, false, false, false}, 0, 0, 0}, {0.1, 0.1, {true, true, true, true}, 0, 0, 0},
      {nan, nan, {true, true, false, false}, 1, 1, 0},
  };
  for (const Case& c : cases) {
    GLOR.RELXCA = 0.1;
    GLOR.FRLXCA = 0.1;
    GLOR.RELXCC = c.relxcc;
    GLOR.FRLXCC = c.frlxcc;
    auto rows = fluid_limit_rows();
    count_fluid_limits(rows, c.step);
    EXPECT_EQ(rows[kFluidRelxcaRow].count, c.relxca);
    EXPECT_EQ(rows[kFluidFrlxcaRow].count, c.frlxca);
    EXPECT_EQ(rows[kFluidRelxmaRow].count, c.relxma);
    EXPECT_EQ(rows[kFluidDtpmaxRow].count, 0);
  }
  const auto rows = fluid_limit_rows();
  EXPECT_EQ(rows[kFluidFrlxcaRow].name, "FRLXCA");
  EXPECT_EQ(rows[kFluidDtpmaxRow].first_number, 7);
}

// A pipe whose hydraulic iteration never settles within its one pass per
// step (NLOOPH 1, DAMPM 0.5: each pass moves a flow half way to what its law
// asks), its pump head raised fourfold after 5 s: every step is counted, and
// the RELXMA warning's second line names the largest relative flow change
// the model's own blocks saw after a counted step (RELXMC and NRLXMC, read in
// V20001), that link's two nodes and the time (after the head was raised);
// the line at the end of the run names them too.
TEST_F(FluidStepFrame, TheRelxmaWarningNamesTheLargestFlowChangeItsLinkAndTime) {
  const struct { const char* reporter; } reporters[] = {{"FLTSIT"}, {"FLSITM"}, {"FLTFIT"}};
  for (std::size_t i = 0; i < 3; ++i) {
    const NamedSolution& s = kSinglePhase[i];
    SCOPED_TRACE(s.name);
    reset_model();
    load_fluid(pipe_model(3, 0.004));
    single_phase_controls(10.0, 1.0);
    GLOI.NLOOPH = 1;
    GLOR.DAMPM = 0.5;
    gar_massflowlinkpressuresources(1) = 2000.0;
    double largest = 0.0, when = 0.0;
    std::int32_t link = 0, unconverged = 0;
    // The chain's change at the first step after the head was raised: the
    // flow m the links carried before (one flow through the chain), and the
    // pressures of its nodes.
    double before = 0.0;
    std::vector<double> pressures;
    ModelBlocks b;
    b.V10001 = [] {
      if (GLOR.TIMEN > 5.0) gar_massflowlinkpressuresources(1) = 8000.0;
    };
    b.V20001 = [&] {
      if (GLOR.TIMEN <= 5.0) {
        before = gar_massflowlinkflowrates(1);
        pressures.assign(gar_fluidnodepressures.data(), gar_fluidnodepressures.data() + FLAGS.NumFluidNodes);
      }
      if (GLOR.RELXMC >= GLOR.RELXMA) ++unconverged;
      if (GLOR.RELXMC >= GLOR.RELXMA && GLOR.RELXMC > largest) {
        largest = GLOR.RELXMC;
        link = GLOI.NRLXMC;
        when = GLOR.TIMEN;
      }
    };
    register_model_blocks(b);
    ASSERT_EQ(run_end_status(s.run), -1) << printed();
    ASSERT_GT(link, 0);
    EXPECT_GT(when, 5.0);
    // The first pass after the head was raised, linearised on the links'
    // law at the flow m they carried, asks the chain's Newton step: the head
    // less the drops the links ask at m, D(m), over their slopes, both
    // written out here (tests/fluid/friction_law.hpp: friction, the fitting
    // loss of 0.5, water at each node's pressure and 20 degrees), relative
    // to m. The "J" nodes at either end hold 2 bar.
    ASSERT_EQ(pressures.size(), 5u);
    const auto end = [&](std::size_t k) {
      const double p = pressures[k];
      const std::int32_t node = FLAGS.NumThermalNodes + static_cast<std::int32_t>(k) + 1;
      return PipeEnd{kPipeArea, kPipeDiameter, kPipeLength, 1.0e-6, XRHO(p, 20.0, 0.0, 2, node),
                     XVISC(p, 20.0, 0.0, 2, node)};
    };
    double drops = 0.0, slopes = 0.0;
    for (std::size_t k = 0; k + 1 < pressures.size(); ++k) {
      const auto d = [&](double m) { return link_drop(m, end(k), end(k + 1), 0.5); };
      const double h = 1.0e-6 * before;
      drops += d(before);
      slopes += (d(before + h) - d(before - h)) / (2.0 * h);
    }
    const double newton = std::fabs(8000.0 - drops) / slopes / before;
    EXPECT_NEAR(largest, newton, 1.0e-3 * newton);
    char value[160];
    std::snprintf(value, sizeof value, "(RELXMC) %.4E on link %d, from node %d to node %d, at time %.4E", largest, link,
                  gar_fluidnodenums(gar_massflowlinkcondnodepairs(2 * link - 1)),
                  gar_fluidnodenums(gar_massflowlinkcondnodepairs(2 * link)), when);
    const std::string words = std::string(s.name) +
                              ": RELXMA exceeded in more than 10% of time steps@Largest relative flow change left "
                              "by a step's hydraulic passes " +
                              value;
    EXPECT_TRUE(printed_contains(printed(), words)) << words << "\n" << tail_of(printed());
    EXPECT_TRUE(printed_contains(printed(), std::string("(") + reporters[i].reporter + ", 6)")) << tail_of(printed());
    // The run ends with exit status 0, and its line on standard error says
    // that the flows did not converge, where and by how much.
    EXPECT_EQ(run_end_line(0, "PIPE", "PIPE.out"),
              "PIPE: exit status 0; warning: " + std::string(s.name) + ": Flows did not converge within RELXMA in " +
                  std::to_string(unconverged) + " time steps: largest relative flow change " + value +
                  " (printed output: PIPE.out)");
  }
}

// What an accepted single-phase step must hold before it is committed: each
// row spoils one thing and names the words of the fatal message and its
// node, or passes.
// After a step repeated for the humidity iteration the steps grow back by
// 1.5 per accepted step, no further than 3/4 of the length that failed for
// NLOOPT (here 3) accepted steps, and then to the nominal step, after which
// nothing holds them. The lengths are worked out by hand from that rule.
TEST_F(FluidStepFrame, AfterARepeatTheStepsGrowBackBelowTheFailedLengthForNlooptSteps) {
  struct Case {
    double failed, repeated, nominal;
    std::vector<double> next;  // the steps after each accepted one
  };
  const Case cases[] = {
      // Failed at the nominal 0.25: held at 0.1875 for three steps.
      {0.25, 0.125, 0.25, {0.1875, 0.1875, 0.1875, 0.25, 0.25}},
      // Failed at 0.04: held at 0.03, then 0.045, 0.0675, ... up to 0.25.
      {0.04, 0.02, 0.25, {0.03, 0.03, 0.03, 0.045, 0.0675, 0.10125, 0.151875, 0.2278125, 0.25, 0.25}},
      // Failed just above DTMIN (0.01), repeated at DTMIN: held there.
      {0.012, 0.01, 0.25, {0.01, 0.01, 0.01, 0.015}},
  };
  GLOI.NLOOPT = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failed);
    RepeatedSteps r;
    note_repeated_step(r, c.failed, c.repeated);
    note_repeated_step(r, c.failed, c.repeated);  // the same failure again restarts the hold
    EXPECT_EQ(r.count, 2);
    for (const double expected : c.next) EXPECT_DOUBLE_EQ(regrown_step(r, c.nominal), expected);
  }
  // Without a repeat the nominal step, whatever it is.
  RepeatedSteps none;
  EXPECT_EQ(regrown_step(none, 0.3), 0.3);
}

TEST_F(FluidStepFrame, AnAcceptedStepWithAStateItsTolerancesDoNotVouchForEndsTheRun) {
  struct Row {
    const char* name;
    std::function<void(FluidStepOutcome&)> spoil;
    std::string words;  // empty: passes
    std::int32_t node;
  };
  const double nan = std::nan("");
  const Row rows[] = {
      {"a sound state", [](FluidStepOutcome&) {}, "", 0},
      {"a pressure that is not a number", [nan](FluidStepOutcome&) { gar_fluidnodepressures(3) = nan; },
       "FLTNTS: Fluid state not physical after the step@Pressure NAN Pa", 3},
      {"an absolute pressure of 0", [](FluidStepOutcome&) { gar_fluidnodepressures(2) = -GLOR.PABS; },
       "FLTNTS: Fluid state not physical after the step@Pressure", 2},
      {"a pressure far above the property tables", [](FluidStepOutcome&) { gar_fluidnodepressures(4) = 2.0e9; },
       "FLTNTS: Fluid state not physical after the step@Pressure 2.0000E+09 Pa", 4},
      {"an infinite temperature", [](FluidStepOutcome&) { gar_fluidnodetemps(2) = INFINITY; },
       "FLTNTS: Fluid state not physical after the step@Temperature INF", 2},
      {"a flow that is not a number", [nan](FluidStepOutcome&) { gar_massflowlinkflowrates(2) = nan; },
       "FLTNTS: Fluid state not physical after the step@Flow rate of a link from this node", 2},
      {"node mass balances twice RELXMA off",
       [](FluidStepOutcome& o) {
         o.mass_residual = 2.0 * GLOR.RELXMA;
         o.mass_residual_node = 3;
       },
       "FLTNTS: Fluid mass balance not met after the step@Relative imbalance 2.0000E-06 above RELXMA", 3},
      {"a mass residual that is not a number",
       [nan](FluidStepOutcome& o) {
         o.mass_residual = nan;
         o.mass_residual_node = 2;
       },
       "FLTNTS: Fluid mass balance not met after the step", 2},
      {"a residual without a hydraulic solution is not looked at",
       [](FluidStepOutcome& o) {
         o.hydraulics_ran = false;
         o.mass_residual = 1.0;
       },
       "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reset_model();
    load_fluid(pipe_model(2));  // 1 J, 2-3 F, 4 J
    gcc_setmodule("FLTNTS");
    GLOR.RELXMA = 1.0e-6;
    GLOR.TIMEN = 12.5;
    FluidStepOutcome outcome{false, true, true, true};
    row.spoil(outcome);
    capture_print();
    const int status = run_end_status([&] { vouch_for_fluid_step(outcome); });
    if (row.words.empty()) {
      EXPECT_EQ(status, -1) << printed();
      continue;
    }
    EXPECT_EQ(status, 1);
    for (const std::string& part :
         {row.words, std::string("at time 1.2500E+01:"), "Node " + std::to_string(row.node) + " in main model"})
      EXPECT_TRUE(printed_contains(printed(), part)) << part << "\n" << printed();
  }
}

// The saturation line of a fluid with a liquid, tested where the property
// library knows it. Water (IAPWS-IF97: saturation 120.21 degrees at 2 bar
// and 369.83 degrees at 21 MPa, critical point 22.064 MPa and 373.95
// degrees; the library's correlation puts it at 22.093 MPa and 374.10
// degrees; its saturation table ends at 20.09 MPa and 366.17 degrees) and
// R22 (critical pressure 4.99 MPa, its table running to 5.0 MPa). A liquid
// must not be above the saturation temperature, a vapour not below it; where
// the table does not reach, only what the critical point bounds is tested;
// at and above the critical pressure neither boils nor condenses.
TEST_F(FluidStepFrame, TheSaturationLineIsTestedWhereTheLibraryKnowsIt) {
  struct Row {
    const char* name;
    const char* fluid;
    double p, t, x;
    std::vector<std::string> words;  // empty: passes
  };
  const Row rows[] = {
      {"steam above its saturation temperature", "WATER", 2.0e5, 150.0, 1.0, {}},
      {"steam below its saturation temperature",
       "WATER",
       2.0e5,
       110.0,
       1.0,
       {"FLTNTS: Vapour below its saturation temperature after the step; a single-phase solution cannot "
        "condense@Temperature 1.1000E+02 below the saturation temperature",
        "at pressure 2.0000E+05 Pa"}},
      // Ice's vapour pressure at -5 degrees is 402 Pa: at 300 Pa this is
      // vapour, below the table's first saturation temperature (0.188).
      {"vapour below the saturation table's start", "WATER", 300.0, -5.0, 1.0, {}},
      {"liquid between the table's end and the critical pressure, below its saturation temperature",
       "WATER",
       21.0e6,
       368.0,
       0.0,
       {}},
      {"liquid between the table's end and the critical pressure, above the critical temperature",
       "WATER",
       21.0e6,
       376.0,
       0.0,
       {"FLTNTS: Liquid past its saturation temperature after the step; a single-phase solution cannot "
        "boil@Temperature 3.7600E+02 above the critical temperature 3.7410E+02 at pressure 2.1000E+07 Pa"}},
      {"vapour between the table's end and the critical pressure, below the table's last saturation temperature",
       "WATER",
       21.0e6,
       360.0,
       1.0,
       {"FLTNTS: Vapour below its saturation temperature after the step; a single-phase solution cannot "
        "condense@Temperature 3.6000E+02 below the saturation temperature 3.6617E+02 at pressure 2.1000E+07 Pa"}},
      {"liquid above the critical pressure", "WATER", 25.0e6, 400.0, 0.0, {}},
      {"vapour above the critical pressure", "WATER", 25.0e6, 350.0, 1.0, {}},
      {"R22 liquid above its critical pressure, inside its saturation table", "R22", 4.995e6, 100.0, 0.0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reset_model();
    load_fluid(unlinked_model(1));
    gcc_setmodule("FLTNTS");
    GLOR.TIMEN = 12.5;
    text_assign(gar_fluidnodefluidtypes(1), row.fluid);
    gar_fluidnodepressures(1) = row.p;
    gar_fluidnodetemps(1) = row.t;
    gar_fluidnodevapourqualities(1) = row.x;
    capture_print();
    const int status = run_end_status([] { vouch_for_fluid_step(FluidStepOutcome{false, true, false, false}); });
    if (row.words.empty()) {
      EXPECT_EQ(status, -1) << printed();
      continue;
    }
    EXPECT_EQ(status, 1);
    std::vector<std::string> parts = row.words;
    parts.insert(parts.end(), {"at time 1.2500E+01:", "Node 1 in main model"});
    for (const std::string& part : parts) EXPECT_TRUE(printed_contains(printed(), part)) << part << "\n" << printed();
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
