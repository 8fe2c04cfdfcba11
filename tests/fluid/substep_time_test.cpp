// Acceptance and time advance of the fluid sub-steps: rejection and its
// restored lists, the single further sub-step after a rejection with one
// sub-step per thermal step, two equal sub-steps when between one and two
// remain, and the end of a thermal step at large and at negative times.
#include "fluid/substep_time.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/fluid/single_phase_models.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class SubStepTime : public FluidFixture {
 protected:
  void SetUp() override {
    FluidFixture::SetUp();
    load_fluid(wall_chain_model(1));
    recorder.install();
    GLOR.DTPMAX = 1.0;
    GLOR.RELXMA = 1e-6;  // an accepted sub-step's mass balances are checked against it
    GLOR.DTMIN = 1e-3;
    GLOR.DTMAX = 10.0;
    GLOR.DTIMEI = 1.0;
    GLOR.OUTINT = 100.0;
    GLOR.TIMEND = 1e9;
    lists = {Vec<double>(ts.data(), 1), Vec<double>(tn.data(), 1), Vec<double>(fs.data(), 3),
             Vec<double>(fnew.data(), 3)};
    times.next_output = 1e9;
    times.nominal_output = 1e9;
  }
  // A thermal step t0 .. t0 + len, its first sub-step `sub` long.
  void thermal_step(double t0, double len, double dtimif) {
    GLOR.TIMEOT = GLOR.TIMEO = t0;
    GLOR.TIMENT = t0 + len;
    GLOR.DTIMUT = len;
    GLOR.DTIMIF = dtimif;
    next_fluid_substep(dtimif);
  }
  SubStepDecision decide(double max_dt) {
    const FluidStepOutcome step{true, true, true, true};
    return FMTIME(max_dt, step, lists, times, counts);
  }
  BlockRecorder recorder;
  std::vector<double> ts{5.0}, tn{6.0}, fs{1.0, 2.0, 3.0}, fnew{1.5, 2.5, 3.5};
  SubStepLists lists;
  StepTimes times;
  FluidStepCounts counts;
  std::span<LimitRow, kFluidLimitRows> rows = counts.limits;
};

TEST_F(SubStepTime, ARejectionWithOneSubStepIsFollowedByOneSubStepToTheThermalStepEnd) {
  thermal_step(0.0, 1.0, 1.0);
  EXPECT_EQ(GLOR.TIMEN, 1.0);
  SubStepDecision d = decide(4.0);
  EXPECT_FALSE(d.accepted);
  EXPECT_DOUBLE_EQ(GLOR.DTIMEU, 0.95 * 1.0 / 4.0);
  EXPECT_DOUBLE_EQ(GLOR.TIMEN, 0.2375);
  EXPECT_DOUBLE_EQ(GLOR.TIMEM, 0.2375 / 2.0);
  EXPECT_EQ(tn[0], 5.0);  // reset from the start lists
  EXPECT_EQ(fnew[2], 3.0);
  EXPECT_EQ(recorder.count('2'), 0);

  fnew = {1.5, 2.5, 3.5};
  d = decide(0.5);
  EXPECT_TRUE(d.accepted);
  EXPECT_FALSE(d.thermal_step_done);
  EXPECT_EQ(gar_fluidnodetemps(3), 3.5);
  EXPECT_EQ(fs[2], 3.5);  // the committed temperatures start the next sub-step
  EXPECT_EQ(GLOR.TIMEO, 0.2375);
  EXPECT_EQ(GLOR.TIMEN, 1.0);  // one sub-step for the rest
  d = decide(0.5);
  EXPECT_TRUE(d.thermal_step_done);
  EXPECT_EQ(GLOR.TIMEOT, 1.0);
  EXPECT_EQ(GLOR.TIMENT, 2.0);
  EXPECT_EQ(recorder.count('2'), 2);
  EXPECT_EQ(rows[kFluidDtpmaxRow].count, 0);
}

// A rejected sub-step's TIMEM is the midpoint of the step the clock holds,
// (TIMEO + TIMEN) / 2, as after an accepted one and in FLTNTS: at TIMEO
// 123.456 the step 0.2375 ends at a TIMEN that TIMEO + 0.2375 / 2 does not
// halve (123.57475000000001 against 123.57475).
TEST_F(SubStepTime, ARejectedSubStepIsCentredOnTheStepTheClockHolds) {
  thermal_step(123.456, 1.0, 1.0);
  EXPECT_FALSE(decide(4.0).accepted);
  EXPECT_EQ(GLOR.DTIMEU, 0.95 * 1.0 / 4.0);
  EXPECT_EQ(GLOR.TIMEN, 123.456 + 0.2375);
  EXPECT_EQ(GLOR.TIMEM, (123.456 + GLOR.TIMEN) / 2.0);
  EXPECT_NE(GLOR.TIMEM, 123.456 + 0.2375 / 2.0);  // the case tells the two apart
}

TEST_F(SubStepTime, BetweenOneAndTwoSubStepsLeftGiveTwoEqualOnes) {
  struct Case {
    double dtimif, first, second;
  };
  // Thermal step 0 .. 1.
  for (const Case c : {Case{0.4, 0.4, 0.7}, Case{0.6, 0.5, 1.0}, Case{1.0, 1.0, -1.0}, Case{0.25, 0.25, 0.5}}) {
    SCOPED_TRACE(c.dtimif);
    thermal_step(0.0, 1.0, c.dtimif);
    EXPECT_DOUBLE_EQ(GLOR.TIMEN, c.first);
    const SubStepDecision d = decide(0.0);
    if (c.second > 0.0) {
      EXPECT_DOUBLE_EQ(GLOR.TIMEN, c.second);
    }
    EXPECT_EQ(d.thermal_step_done, c.second < 0.0);
  }
}

TEST_F(SubStepTime, AtDtminAnExceedingSubStepIsAcceptedAndCounted) {
  thermal_step(0.0, 1.0, 1.0e-3);
  const SubStepDecision d = decide(5.0);
  EXPECT_TRUE(d.accepted);
  EXPECT_EQ(rows[kFluidDtpmaxRow].count, 1);
  // maxdT exactly DTPMAX passes; NaN never does.
  thermal_step(0.0, 1.0, 0.5);
  EXPECT_TRUE(decide(1.0).accepted);
  thermal_step(0.0, 1.0, 0.5);
  EXPECT_FALSE(decide(std::nan("")).accepted);
}

TEST_F(SubStepTime, TheThermalStepEndsRelativeToItsLengthAtLargeAndNegativeTimes) {
  // Half-way through a thermal step ending at 1e6: not complete.
  thermal_step(1.0e6 - 1.0, 1.0, 0.5);
  decide(0.0);
  EXPECT_EQ(GLOR.TIMEOT, 1.0e6 - 1.0);
  EXPECT_DOUBLE_EQ(GLOR.TIMEN, 1.0e6);
  EXPECT_TRUE(decide(0.0).thermal_step_done);
  // At negative times the step completes.
  thermal_step(-10.0, 1.0, 1.0);
  EXPECT_TRUE(decide(0.0).thermal_step_done);
  EXPECT_EQ(GLOR.TIMEOT, -9.0);
  EXPECT_EQ(GLOR.TIMENT, -8.0);
  // Output at the next output time, which also bounds the thermal step.
  times.next_output = -7.5;
  times.nominal_output = -7.5;
  thermal_step(-9.0, 1.0, 1.0);
  decide(0.0);
  EXPECT_EQ(recorder.count('O'), 0);
  EXPECT_EQ(GLOR.TIMENT, -7.5);
  EXPECT_EQ(GLOR.TIMEN, -7.5);
  decide(0.0);
  EXPECT_EQ(recorder.count('O'), 1);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
