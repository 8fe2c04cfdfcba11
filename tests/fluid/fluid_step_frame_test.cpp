// The fluid solutions' part of the solution frame: the limits a fluid step
// counts, and the checks of an accepted step's state.
#include "fluid/fluid_step_frame.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "frame/control_constants.hpp"
#include "tests/fluid/fluid_fixture.hpp"

namespace tna::testing {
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

}  // namespace
}  // namespace tna::testing
