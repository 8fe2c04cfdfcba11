// The explicit forward solution against its recurrence, a first-order
// convergence study and the arithmetic-node balances.
#include "thermal/slfrwd.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frame/messages.hpp"
#include "runtime/text.hpp"
#include "tests/thermal/methods_models.hpp"
#include "thermal/solution_seams.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class Slfrwd : public ThermalFixture {
 protected:
  // Ends the run at t_end with a nominal step of 1.0. With DTMIN and DTMAX far apart and DTIMEI
  // undefined, the solver picks the step itself, so tests that want fixed steps narrow DTMAX or
  // DTMIN after this call.
  static void controls(double t_end) {
    fixed_steps(t_end, 1.0);
    GLOR.DTMIN = 1.0e-6;
    GLOR.DTMAX = 1.0e6;
    set_undefined(GLOR.DTIMEI);
  }
};

TEST_F(Slfrwd, StepsAre95PercentOfTheTimeConstantAndCloseThatShareOfTheGap) {
  // The time constant is C / G = 5 s, so the step is 0.95 * 5 = 4.75 and each step multiplies the
  // gap to tb by 1 - 4.75 * 2 / 10 = 0.05.
  const double c = 10.0, g = 2.0, tb = 5.0, t0 = 105.0;
  build(one_node_cooling(c, g, t0, tb));
  controls(200.0);
  GLOI.NLOOP = kUndefined;
  std::vector<double> steps, temps;
  ModelBlocks blocks;
  blocks.V20001 = [&] {
    steps.push_back(GLOR.TIMEN - GLOR.TIMEO);
    temps.push_back(gar_thermalnodetemps(1));
  };
  register_model_blocks(blocks);
  ASSERT_EQ(run_end_status([] { SLFRWD(); }), -1) << printed();
  // 200 / 4.75 gives 42 full steps before the end.
  ASSERT_GT(steps.size(), 30u);
  double previous = t0;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    // The last steps split the distance to the end time.
    if (k + 2 < steps.size()) {
      EXPECT_NEAR(steps[k], 0.95 * c / g, 1e-12) << k;
    }
    // This is the explicit recurrence, and it also holds for the shortened last steps.
    const double ratio = 1.0 - steps[k] * g / c;
    EXPECT_NEAR(temps[k] - tb, ratio * (previous - tb), 1e-12 * std::fabs(t0)) << k;
    previous = temps[k];
  }
  // With no arithmetic node, the iteration controls are expected to end as one loop, one sweep
  // counted and no relaxation change.
  EXPECT_DOUBLE_EQ(GLOR.CSGMIN, 5.0);
  EXPECT_DOUBLE_EQ(GLOR.DTIMEI, 4.75);
  EXPECT_EQ(GLOI.NLOOP, 1);
  EXPECT_DOUBLE_EQ(GLOR.RELXCA, 1.0e10);
  EXPECT_EQ(GLOI.LOOPCT, 1);
  EXPECT_EQ(GLOR.RELXCC, 0.0);
  EXPECT_DOUBLE_EQ(GLOR.TIMEO, 200.0);
  EXPECT_DOUBLE_EQ(GLOR.TIMEN, 200.0);
}

TEST_F(Slfrwd, FixedStepsUnderDtmaxConvergeAtFirstOrder) {
  const double c = 100.0, g = 2.0, t0 = 80.0, tb = 10.0, t_end = 100.0;
  std::vector<double> errors;
  for (const double h : {4.0, 2.0, 1.0, 0.5}) {
    build(one_node_cooling(c, g, t0, tb));
    controls(t_end);
    // Capping the step at h, far under the 47.5 s step that tau 50 would allow, makes every step
    // h, so halving h should halve the error.
    GLOR.DTMAX = h;
    ASSERT_EQ(run_end_status([] { SLFRWD(); }), -1) << printed();
    errors.push_back(std::fabs(gar_thermalnodetemps(1) - (tb + (t0 - tb) * std::exp(-t_end * g / c))));
  }
  for (std::size_t k = 0; k + 1 < errors.size(); ++k) EXPECT_NEAR(errors[k] / errors[k + 1], 2.0, 0.05) << k;
}

TEST_F(Slfrwd, ArithmeticNodesBalanceInOneSweepAndSeeEarlierNodesOfTheSweep) {
  // Chain: boundary 1 (10) - arithmetic 2 - arithmetic 3 - boundary 4 (40),
  // plus a diffusion node 5 that sets the step; NLOOP 1.
  TestModel m;
  TestSubmodel s;
  s.nodes = {method_node(1, 10.0, 0.0, 'B'), method_node(2, 0.0, 0.0, 'D', 6.0), method_node(3, 0.0, 0.0),
             method_node(4, 40.0, 0.0, 'B'), method_node(5, 0.0, 1.0)};
  s.linear = {test_conductor(1, 2, 2.0), test_conductor(2, 3, 1.0), test_conductor(3, 4, 3.0),
              test_conductor(4, 5, 1.0)};
  m.submodels = {s};
  build(m);
  // Node 5 has tau 1 s and so a step of 0.95 s; ending at 0.5 s leaves a single step.
  controls(0.5);
  GLOI.NLOOP = 1;
  std::vector<double> first;
  ModelBlocks blocks;
  blocks.V20001 = [&] {
    if (first.empty()) first = {gar_thermalnodetemps(2), gar_thermalnodetemps(3)};
  };
  register_model_blocks(blocks);
  ASSERT_EQ(run_end_status([] { SLFRWD(); }), -1) << printed();
  const double t2 = (6.0 + 2.0 * 10.0 + 1.0 * 0.0) / 3.0;  // node 3 still at 0
  const double t3 = (1.0 * t2 + 3.0 * 40.0) / 4.0;         // node 2 already new
  ASSERT_EQ(first.size(), 2u);
  // These are 26 / 3 = 8.667 and (8.667 + 120) / 4 = 32.17.
  EXPECT_NEAR(first[0], t2, 1e-12);
  EXPECT_NEAR(first[1], t3, 1e-12);
  EXPECT_EQ(GLOI.LOOPCT, 1);
  EXPECT_GT(GLOR.RELXCC, 0.0);
}

TEST_F(Slfrwd, ARadiativeArithmeticNodeTakesItsBoundaryTemperature) {
  TestModel m;
  TestSubmodel s;
  // Node 1's only link is radiative to a boundary at 300 K, so its balance T^4 = 300^4 puts it at
  // 300 K from its start of -100 C. Node 3 only sets the step.
  s.nodes = {method_node(1, -100.0, 0.0), method_node(2, 300.0 - 273.15, 0.0, 'B'), method_node(3, 0.0, 1.0)};
  s.radiative = {test_conductor(1, 2, 0.7)};
  s.linear = {test_conductor(2, 3, 1.0)};
  m.submodels = {s};
  build(m);
  controls(1.0);
  GLOI.NLOOP = 1;
  ASSERT_EQ(run_end_status([] { SLFRWD(); }), -1) << printed();
  EXPECT_NEAR(gar_thermalnodetemps(1), 300.0 - 273.15, 1e-9);
}

TEST_F(Slfrwd, AnIsolatedArithmeticNodeWithASourceEndsTheRunNamingIt) {
  TestModel m;
  TestSubmodel s;
  // Node 1 carries a source of 1.0 and no conductor, so its balance has no finite solution and the
  // run ends with the temperature-limit message from S7ARTH.
  s.nodes = {method_node(1, 0.0, 0.0, 'D', 1.0), method_node(2, 0.0, 1.0), method_node(3, 0.0, 0.0, 'B')};
  s.linear = {test_conductor(2, 3, 1.0)};
  m.submodels = {s};
  build(m);
  controls(1.0);
  EXPECT_EQ(run_end_status([] { SLFRWD(); }), 1);
  // The expected text is padded to 255 characters and then completed by MESBLD, as it appears in
  // the frame.
  std::string expected = text_padded("SLFRWD: Temperature > 1.0D10 detected@", 255);
  MESBLD(1, expected);
  const auto frames = printed_frames(printed());
  ASSERT_FALSE(frames.empty()) << printed();
  EXPECT_EQ(frames.back(), frame_of(FrameKind::Seterx, expected, 4, 1, "S7ARTH"));
}

TEST_F(Slfrwd, TheRelxcaWarningCountsAtTenPercentAsMore) {
  // An arithmetic node that one sweep leaves unconverged in the first step only.
  struct Case {
    double t_end;
    int number;
  };
  // Ten steps with one warning is exactly 10% and counts as more (message 3); eleven steps give 1
  // / 11, under 10% (message 2).
  for (const Case k : {Case{10.0, 3}, Case{11.0, 2}}) {
    SCOPED_TRACE(k.t_end);
    TestModel m;
    TestSubmodel s;
    // Node 1 starts at 0 with its only link to a boundary at 20, so the first sweep moves it by
    // 20, beyond RELXCA 1, and later sweeps move it by nothing. Node 3's tiny conductance would
    // allow a huge step, so DTMIN = DTMAX = 1 fixes one-second steps.
    s.nodes = {method_node(1, 0.0, 0.0), method_node(2, 20.0, 0.0, 'B'), method_node(3, 0.0, 1.0)};
    s.linear = {test_conductor(1, 2, 1.0), test_conductor(2, 3, 1.0e-6)};
    m.submodels = {s};
    build(m);
    controls(k.t_end);
    GLOR.DTMAX = 1.0;
    GLOR.DTMIN = 1.0;
    GLOI.NLOOP = 1;
    GLOR.RELXCA = 1.0;
    ASSERT_EQ(run_end_status([] { SLFRWD(); }), -1) << printed();
    const auto frames = printed_frames(printed());
    ASSERT_FALSE(frames.empty()) << printed();
    const std::string text = k.number == 3 ? "SLFRWD: RELXCA exceeded in more than 10% of time steps"
                                           : "SLFRWD: RELXCA exceeded in up to 10% of time steps";
    // The frame has severity 2 and the run still ends normally, with the message padded to 55
    // characters.
    EXPECT_EQ(frames.back(), frame_of(FrameKind::Seterx, text_padded(text, 55), 2, k.number, "S7SLVE"));
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
