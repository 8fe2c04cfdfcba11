// The sub-stepping single-phase solution FLTMTS on small networks: steady
// states against their closed forms, the relaxation of a fluid node and a
// thermal node against the exponential, the sub-steps within the thermal
// steps, runs at negative and at large times, its skip and refusals.
#include "fluid/fltmts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "tests/fluid/single_phase_models.hpp"
#include "tests/store/message_frames.hpp"
#include "tests/thermal/thermal_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class Fltmts : public FluidFixture {
 protected:
  static void controls(double timend, double dt = 1.0, std::int32_t fsteps = 4) {
    single_phase_controls(timend, dt, fsteps);
  }
  int run() {
    return run_end_status([] { FLTMTS(); });
  }
};

// The node pair of the FLTNTF tests: a fluid node without links (C1) and a
// thermal node (C2 10 J/K, 30 degrees) joined by 1 W/K.
using FltmtsPair = NodePair<Fltmts>;

// The fluid is frozen during each thermal step and follows in sub-steps: the
// pair still relaxes with its time constant, its heat kept.
TEST_F(FltmtsPair, ANodePairRelaxesWithItsTimeConstant) {
  controls(2.0 * tau, tau / 1000.0, 2);
  const double heat = c1 * 20.0 + c2 * 30.0;
  ASSERT_EQ(run(), -1) << printed();
  const double t1 = gar_fluidnodetemps(1), t2 = gar_thermalnodetemps(1);
  EXPECT_NEAR(t2 - t1, 10.0 * std::exp(-2.0), 2e-3);
  EXPECT_NEAR(c1 * t1 + c2 * t2, heat, 1e-3 * c1);
}

TEST_F(FltmtsPair, SubStepsDivideTheThermalStepsAndTheFirstStepFollowsTheOutputs) {
  // 1 s thermal steps of 4 sub-steps: V20001 at every quarter second.
  controls(3.0, 1.0, 4);
  ASSERT_EQ(run(), -1) << printed();
  const std::vector<double> accepted = times_of('2');
  ASSERT_EQ(accepted.size(), 12u);
  for (std::size_t k = 0; k < accepted.size(); ++k)
    EXPECT_NEAR(accepted[k], 0.25 * static_cast<double>(k + 1), 1e-12) << k;
  EXPECT_EQ(times_of('O'), (std::vector<double>{0.0, 3.0}));
  // An output 1.5 nominal steps ahead: the first thermal step is 0.75.
  reload();
  controls(3.0, 1.0, 1);
  GLOR.OUTINT = 1.5;
  ASSERT_EQ(run(), -1) << printed();
  EXPECT_DOUBLE_EQ(times_of('2').front(), 0.75);
  EXPECT_EQ(times_of('O'), (std::vector<double>{0.0, 1.5, 3.0}));
}

TEST_F(FltmtsPair, RunsAtNegativeAndLargeTimesEndOnTimendWithTheFinalOutput) {
  struct Case {
    double timeo, timend;
  };
  for (const Case c : {Case{-30.0, -10.0}, Case{1.0e6 - 20.0, 1.0e6}}) {
    SCOPED_TRACE(c.timeo);
    reload();
    controls(c.timend, 0.5, 3);
    GLOR.TIMEO = c.timeo;
    GLOR.OUTINT = 5.0;
    ASSERT_EQ(run(), -1) << printed();
    EXPECT_EQ(GLOR.TIMEO, c.timend);
    const std::vector<double> outputs = times_of('O');
    ASSERT_EQ(outputs.size(), 5u);
    for (std::size_t k = 0; k < outputs.size(); ++k)
      EXPECT_NEAR(outputs[k], c.timeo + 5.0 * static_cast<double>(k), 1e-9) << k;
    EXPECT_EQ(outputs.back(), c.timend);
  }
}

// TIMEND not above TIMEO skips the solution (severity 3) and leaves the
// dynamic core as it was; the next solution runs.
TEST_F(FltmtsPair, ASolutionWithoutTimeIsSkippedAndTheRunGoesOn) {
  controls(0.0);
  const std::int32_t ints = FLAGS.NextFreeIntCore, reals = FLAGS.NextFreeRealCore;
  const double outint = GLOR.OUTINT;
  ASSERT_EQ(run(), -1) << printed();
  EXPECT_TRUE(has_frame(printed(), expected_frame(FrameKind::Seterx,
                                                  text_padded("FLTMTS: TIMEND is not greater than TIMEO@See "
                                                              "Engineering Manual for control constant definitions",
                                                              170),
                                                  3, 1, "FLTMTS")))
      << printed();
  EXPECT_EQ(FLAGS.NextFreeIntCore, ints);
  EXPECT_EQ(FLAGS.NextFreeRealCore, reals);
  EXPECT_EQ(GLOR.OUTINT, outint);
  EXPECT_EQ(gar_thermalnodetemps(1), 30.0);
  EXPECT_EQ(recorder.calls().size(), 0u);
  // A skipped solution leaves no defaulted OUTINT (TIMEND - TIMEO, 0) behind.
  set_undefined(GLOR.OUTINT);
  ASSERT_EQ(run(), -1) << printed();
  EXPECT_TRUE(SDUNDF(GLOR.OUTINT));
  controls(1.0);
  ASSERT_EQ(run(), -1) << printed();
  EXPECT_EQ(GLOR.TIMEO, 1.0);
}

TEST_F(FltmtsPair, RefusesMissingControlsInItsOwnWords) {
  struct Case {
    std::function<void()> change;
    std::string text;
    int number;
  };
  const std::string stem = "FLTMTS: Control constant ";
  const std::vector<Case> cases = {
      {[] { GLOI.FSTEPS = 0; }, stem + "FSTEPS must be greater than zero", 11},
      {[] { set_undefined(GLOR.DTIMEI); },
       stem + "DTIMEI not specified@See User Manual description of FLTNTS for a list of required control constants", 8},
      {[] { GLOI.FSTEPS = kUndefined; },
       stem + "FSTEPS not specified@See User Manual description of FLTMTS for a list of required control constants", 6},
      {[] { GLOR.DTIMEI = -1.0; }, stem + "DTIMEI must be greater than zero", 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    controls(1.0);
    c.change();
    capture_print();
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(
        has_frame(printed(), expected_frame(FrameKind::Seterx, text_padded(c.text, 170), 4, c.number, "FLTMTS")))
        << printed();
  }
  // OUTINT undefined: defaulted with a warning that names SLFRWD.
  controls(1.0);
  set_undefined(GLOR.OUTINT);
  capture_print();
  ASSERT_EQ(run(), -1) << printed();
  EXPECT_TRUE(has_frame(printed(), expected_frame(FrameKind::Seterx,
                                                  text_padded("FLTMTS: Control constant OUTINT not specified@Default "
                                                              "is TIMEND - TIMEO, see User Manual description of "
                                                              "SLFRWD for a list of control constants",
                                                              170),
                                                  2, 2, "FLTMTS")))
      << printed();
}

// A thermal step whose sweeps stop at NLOOPT above RELXCA counts once, though
// the sub-steps' zero-capacitance balance resets RELXCC: 3 thermal steps in
// 12 accepted sub-steps (step counter 13) give the "more than 10%" warning.
TEST_F(FltmtsPair, AThermalStepThatHitsNlooptCountsOnce) {
  controls(3.0, 1.0, 4);
  GLOI.NLOOPT = 1;
  GLOR.RELXCA = 1e-12;
  GLOR.FRLXCA = 1.0;
  ASSERT_EQ(run(), -1) << printed();
  const auto frames = printed_frames(printed());
  ASSERT_EQ(frames.size(), 1u) << printed();
  EXPECT_EQ(frames[0],
            frame_of(FrameKind::Seterx, text_padded("FLTMTS: RELXCA exceeded in more than 10% of time steps", 60), 2, 2,
                     "FLSITM"));
}
}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
