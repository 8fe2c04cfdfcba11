// Transport time lag: the history look-up on hand-filled slots, the clock
// and its slots over more steps than the history holds, both lag forms
// against their formulas, and a temperature front along a pipe, which with the
// lag reaches the k-th node k residence times tau = m / W after the inlet
// changed (plug flow), while the plain explicit balance smears it ahead.
#include "fluid/time_lag.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fluid/explicit_step.hpp"
#include "fluid/link_services.hpp"
#include "fluidprops/dispatchers.hpp"
#include "tests/fluid/single_phase_models.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class TimeLag : public FluidFixture {
 protected:
  void SetUp() override {
    FluidFixture::SetUp();
    load_fluid(pipe_model(3));
    recorder.install();
    words.assign(static_cast<std::size_t>(kLagSlots) * (FLAGS.NumFluidNodes + 1), -1.0);
    history =
        LagHistory(Vec<double>(words.data(), static_cast<std::int64_t>(words.size())), kLagSlots, FLAGS.NumFluidNodes);
  }
  // Slot s stamped at time s - 1 with value 10 (s - 1) for node 2.
  void fill_linear() {
    for (std::int32_t s = 1; s <= kLagSlots; ++s) {
      history.stamp(s) = s - 1.0;
      history.value(s, 2) = 10.0 * (s - 1.0);
    }
  }
  BlockRecorder recorder;
  std::vector<double> words;
  LagHistory history;
};

TEST_F(TimeLag, TheLookUpInterpolatesTheHistoryOneResidenceTimeBack) {
  fill_linear();
  struct Case {
    std::int32_t newest;
    double e, tau, value;
    std::int32_t indicator;
  };
  for (const Case c : {
           Case{100, 99.0, 10.25, 887.5, 0},   // between slots 89 and 90
           Case{100, 99.0, 0.5, 985.0, 0},     // between the two newest
           Case{100, 99.0, 99.0, 990.0, 100},  // at the oldest stamp: no older slot, too short
           Case{100, 99.0, 120.0, 990.0, 0},   // before the solution started: the newest value
           Case{50, 49.0, 3.0, 460.0, 0},      // newest slot 50
           Case{0, 99.0, 1.0, 980.0, 0},       // 0 names the last slot
       }) {
    SCOPED_TRACE(c.tau);
    const LagLookup l = SGTDEL(history, c.newest, c.e, 2, c.tau);
    EXPECT_NEAR(l.value, c.value, 1e-9);
    EXPECT_EQ(l.indicator, c.indicator);
  }
  // All slots newer than E - tau: the history is too short.
  for (std::int32_t s = 1; s <= kLagSlots; ++s) history.stamp(s) = 50.0 + s;
  const LagLookup short_history = SGTDEL(history, 100, 150.0, 2, 100.0);
  EXPECT_EQ(short_history.indicator, kLagSlots);
  EXPECT_EQ(short_history.value, history.value(100, 2));
  // Equal stamps around E - tau (the first explicit step): the newer slot's value.
  for (std::int32_t s = 1; s <= kLagSlots; ++s) history.stamp(s) = 0.0;
  history.value(1, 2) = 7.0;
  const LagLookup equal = SGTDEL(history, 1, 0.5, 2, 0.2);
  EXPECT_EQ(equal.value, 7.0);
  EXPECT_EQ(equal.indicator, 0);
}

TEST_F(TimeLag, TheClockWrapsSoThatThe101stStepOverwritesTheOldestSlot) {
  LagClock clock;
  EXPECT_TRUE(advance_lag_clock(clock, kLagSlots, 0.5));
  EXPECT_EQ(clock.counte, 1);
  EXPECT_EQ(clock.e, 0.5);
  for (std::int32_t step = 2; step <= 100; ++step) EXPECT_FALSE(advance_lag_clock(clock, kLagSlots, 0.5));
  EXPECT_EQ(clock.counte, 100);
  advance_lag_clock(clock, kLagSlots, 0.5);
  EXPECT_EQ(clock.counte, 1);
  EXPECT_EQ(clock.e, 50.5);
}

// Fluid node 3 (F) of the pipe: its balance terms by hand.
LagNode node3(double sum_g, double t0) {
  LagNode n;
  n.i = 3;
  n.sum_g = sum_g;
  n.sum_gt = sum_g * 330.0;
  n.fq = 5.0;
  n.t0 = t0;
  n.rho = 998.0;
  n.cp = 4180.0;
  n.mass = 998.0 * kPipeArea * kPipeLength;
  n.mv = 0.0;
  n.dt = 0.1;
  n.tabs = 273.15;
  return n;
}

TEST_F(TimeLag, TheLagFormsUseTheThroughputCapacity) {
  fill_linear();  // node 2's values; node 3 gets its own below
  for (std::int32_t s = 1; s <= kLagSlots; ++s) history.value(s, 3) = 300.0 + (s - 1.0);
  LagClock clock{100, 99.0};
  const double w = 0.01;  // SGNODM of node 3: both links carry 0.01 kg/s
  const double cp = 4180.0, g = w * cp;
  LagNode n = node3(g, 310.0);
  const double tau = n.mass / w;
  // Explicit: slot 100 now holds sumGT / sumG = 330 stamped E - dt = 98.9.
  double fn = 0.0;
  ASSERT_TRUE(explicit_lag_update(history, clock, n, fn));
  EXPECT_EQ(history.stamp(100), 98.9);
  EXPECT_EQ(history.value(100, 3), 330.0);
  const double lag = SGTDEL(history, 100, 99.0, 3, tau).value;
  EXPECT_NEAR(fn, (lag * g + 5.0 - g * 310.0) / (w * cp) + 310.0 - 273.15, 1e-9);
  // The plug-flow case: the node takes the lagged inflow temperature (+ FQ / W cp).
  EXPECT_NEAR(fn + 273.15, lag + 5.0 / g, 1e-9);

  // Implicit: slot 100 (E - dt) and slot 1 (E) both record 330; the look-up
  // starts at slot 1.
  double phi0 = -1.0, fe = 0.0;
  implicit_lag_update(history, clock, n, phi0, fe);
  EXPECT_EQ(history.stamp(1), 99.0);
  const double lag_i = SGTDEL(history, 1, 99.0, 3, tau).value;
  EXPECT_NEAR(fe, (lag_i * g + 5.0 + 310.0 * w * cp) / (w * cp + g) - 273.15, 1e-9);
  EXPECT_NEAR(phi0, -g * 310.0 + lag_i * g, 1e-6);

  // Without throughput: the implicit balance without capacity, the explicit
  // form falls back to the plain balance.
  gar_massflowlinkflowrates(2) = 0.0;
  gar_massflowlinkflowrates(3) = 0.0;
  implicit_lag_update(history, clock, n, phi0, fe);
  EXPECT_NEAR(fe, (history.value(1, 3) * g + 5.0) / g - 273.15, 1e-9);
  EXPECT_FALSE(explicit_lag_update(history, clock, n, fn));
}

// The pipe J1 - F2 - F3 - F4 - J5 at 20 degrees, 0.01 kg/s, stepped
// explicitly; the inlet J1 jumps to 60 degrees after `before` steps. Returns
// node k's temperature after every step.
std::vector<std::vector<double>> run_front(bool lag_on, std::int32_t before, std::int32_t steps, double dt) {
  SGMCAL();
  FluidStepSums sums;
  const std::int32_t nf = FLAGS.NumFluidNodes;
  std::vector<double> fn(static_cast<std::size_t>(nf)), fs(fn), vdt(fn), t1(1), t2(1);
  std::vector<double> hist(static_cast<std::size_t>(kLagSlots) * (nf + 1));
  ExplicitLists lists{Vec<double>(t1.data(), 0),  Vec<double>(t2.data(), 0),   Vec<double>(fn.data(), nf),
                      Vec<double>(fs.data(), nf), Vec<double>(vdt.data(), nf), Vec<double>()};
  LagClock clock;
  ExplicitLag lag{LagHistory(Vec<double>(hist.data(), static_cast<std::int64_t>(hist.size())), kLagSlots, nf),
                  lag_on ? &clock : nullptr};
  GLOI.NLOOPT = 5;
  GLOR.FRLXCA = 1e-3;
  GLOR.RLCOUR = 1.0;
  GLOR.DTCOUR = 1e38;
  GLOR.DTIMEU = dt;
  std::vector<std::vector<double>> out;
  for (std::int32_t s = 1; s <= steps; ++s) {
    if (s == before + 1) gar_fluidnodetemps(1) = 60.0;
    FLTNEX(sums, lists, lag);
    for (std::int32_t k = 1; k <= nf; ++k) gar_fluidnodetemps(k) = lists.fn(k);
    out.emplace_back(fn);
  }
  return out;
}

// The first step index (1-based) at which node k passed 40 degrees.
std::int32_t arrival(const std::vector<std::vector<double>>& run, std::int32_t k) {
  for (std::size_t s = 0; s < run.size(); ++s)
    if (run[s][static_cast<std::size_t>(k - 1)] > 40.0) return static_cast<std::int32_t>(s + 1);
  return -1;
}

TEST_F(TimeLag, AFrontReachesTheKthNodeKResidenceTimesLater) {
  const double rho = XRHO(2.0e5, 20.0, 0.0, FTYPEI("WATER"), 0);
  const double tau = rho * kPipeArea * kPipeLength / 0.01;  // 1.41 s
  const double dt = tau / 10.0;
  // Until one residence time has elapsed the newest inflow counts: the jump
  // comes after 4.5 tau, when every node's history reaches back far enough.
  const std::int32_t before = 45;
  const auto lagged = run_front(true, before, 90, dt);
  for (std::int32_t k = 2; k <= 4; ++k) {
    SCOPED_TRACE(k);
    // Passed 40 degrees (half the jump) between (k - 1) tau - dt and (k - 1) tau + dt after the jump.
    const double t = (arrival(lagged, k) - before) * dt;
    EXPECT_NEAR(t, (k - 1) * tau, 1.01 * dt);
    // Ahead of the front the node is still at 20 degrees.
    EXPECT_NEAR(lagged[static_cast<std::size_t>(before + (k - 1) * 10 - 3)][static_cast<std::size_t>(k - 1)], 20.0,
                0.05);
  }
  // The plain balance lets the third pipe node rise long before 3 tau.
  const auto plain = run_front(false, before, 90, dt);
  EXPECT_LT(arrival(plain, 4), arrival(lagged, 4) - 3);
  EXPECT_GT(plain[static_cast<std::size_t>(before + 15)][3], 25.0);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
