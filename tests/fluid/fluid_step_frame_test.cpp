// The fluid solutions' part of the solution frame: the limits a fluid step
// counts, and the checks of an accepted step's state.
#include "fluid/fluid_step_frame.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "frame/control_constants.hpp"
#include "frame/global_arrays.hpp"
#include "tests/fluid/fluid_fixture.hpp"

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

// What an accepted single-phase step must hold before it is committed: each
// row spoils one thing and names the words of the fatal message and its
// node, or passes.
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

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
