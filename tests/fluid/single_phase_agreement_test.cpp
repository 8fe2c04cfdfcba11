// The three single-phase solutions at steady state on the same networks, each
// against the closed form of its energy balances: a pipe heated node by
// node, a pipe along cold "B" walls, and LOOP1, a pumped ring heated at one
// node and cooled through a wall at another.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fluid/fltmts.hpp"
#include "fluid/fltntf.hpp"
#include "fluid/fltnts.hpp"
#include "fluidprops/dispatchers.hpp"
#include "tests/fluid/humid_lag_models.hpp"

namespace tna::testing {
namespace {

struct Solution {
  const char* name;
  void (*run)();
};

class SinglePhaseSteadyState : public FluidFixture, public ::testing::WithParamInterface<Solution> {
 protected:
  static void controls(double timend) {
    GLOR.TIMEO = 0.0;
    GLOR.TIMEND = timend;
    GLOR.OUTINT = timend;
    GLOR.DTIMEI = 1.0;
    GLOR.DTMIN = 1.0e-3;
    GLOR.DTMAX = 1.0;
    GLOR.DTPMAX = 1.0e6;
    GLOR.RLCOUR = 0.5;
    GLOI.FSTEPS = 2;
    GLOI.NLOOP = 200;
    GLOI.NLOOPT = 0;
    GLOI.NLOOPH = 0;
    GLOR.RELXCA = 1.0e-9;
    GLOR.FRLXCA = 1.0e-9;
    GLOR.RELXMA = 1.0e-10;
    GLOR.DAMPM = 1.0;
    GLOR.DAMPT = 1.0;
    GLOR.MINFLO = 1.0e-9;
    GLOR.MINDP = 1.0e-6;
    GLOR.GRAVX = GLOR.GRAVY = GLOR.GRAVZ = 0.0;
    GLOI.METHOD = 0;
  }
  int run() {
    return run_end_status([] { GetParam().run(); });
  }
  static double cp(std::int32_t k) {
    return XCP(gar_fluidnodepressures(k), gar_fluidnodetemps(k), 0.0, 2, fluid_index(k));
  }
  static double capacity_rate(std::int32_t l) {
    const std::int32_t a = gar_massflowlinkcondnodepairs(2 * l - 1), b = gar_massflowlinkcondnodepairs(2 * l);
    return gar_massflowlinkflowrates(l) * 0.5 * (cp(a) + cp(b));
  }
  // The pipe driven by 300 Pa over its fitting losses.
  static void drive_pipe() {
    gar_fluidnodepressures(1) = 2.0e5 + 300.0;
    for (std::int32_t k = 1; k <= 5; ++k) gar_massflowlinkfittinglosses(k) = 1.0e12;
  }
};

TEST_P(SinglePhaseSteadyState, AHeatedPipeWarmsByFqOverMCpPerNode) {
  load_fluid(pipe_model(4));
  controls(300.0);
  drive_pipe();
  const double fq[] = {0.0, 20.0, 5.0, 40.0, 10.0, 0.0};
  for (std::int32_t k = 2; k <= 5; ++k) gar_fluidnodeheatsources(k) = fq[k - 1];
  ASSERT_EQ(run(), -1) << printed();
  for (std::int32_t k = 2; k <= 6; ++k)
    EXPECT_NEAR(gar_fluidnodetemps(k), gar_fluidnodetemps(k - 1) + fq[k - 1] / capacity_rate(k - 1), 1e-5) << k;
  EXPECT_EQ(GLOR.TIMEO, 300.0);
}

TEST_P(SinglePhaseSteadyState, AlongColdWallsTheExcessFallsByMCpOverMCpPlusG) {
  load_fluid(wall_chain_model(4, 10.0, 8.0));
  controls(300.0);
  drive_pipe();
  ASSERT_EQ(run(), -1) << printed();
  for (std::int32_t k = 2; k <= 5; ++k) {
    const double m_cp = capacity_rate(k - 1);
    EXPECT_NEAR(gar_fluidnodetemps(k) - 10.0, (gar_fluidnodetemps(k - 1) - 10.0) * m_cp / (m_cp + 8.0), 1e-5) << k;
  }
  EXPECT_LT(gar_fluidnodetemps(5), 15.0);
}

// LOOP1: ring 1 (J) -> 2 -> ... -> 6 -> 1 pumped by 750 Pa on link 1, 50 W
// into node 3, a wall at 10 degrees joined to node 5 by 50 W/K.
TEST_P(SinglePhaseSteadyState, Loop1LosesThroughTheWallWhatItsHeaterGives) {
  mdb::ModelDescription d = ring_model(6);
  d.model_name = d.main.name = "LOOP1";
  mdb::ThermalNode wall;
  wall.number = 101;
  wall.label = "WALL";
  wall.status = 'B';
  wall.T = 10.0;
  d.main.nodes = {wall};
  d.main.linear = {cond(101, 5, 50.0)};
  load_fluid(d);
  controls(300.0);
  gar_massflowlinkpressuresources(1) = 750.0;
  gar_fluidnodeheatsources(3) = 50.0;
  ASSERT_EQ(run(), -1) << printed();
  // The wall takes the heater's 50 W; the heater node warms the stream by
  // 50 / (m cp); nodes without heat pass their inflow on.
  EXPECT_NEAR(gar_fluidnodetemps(5), 10.0 + 50.0 / 50.0 + 0.0, 1e-5);
  const double m = gar_massflowlinkflowrates(2);
  EXPECT_GT(m, 1e-4);
  EXPECT_NEAR(gar_fluidnodetemps(3) - gar_fluidnodetemps(2), 50.0 / capacity_rate(2), 1e-5);
  EXPECT_NEAR(gar_fluidnodetemps(4), gar_fluidnodetemps(3), 1e-5);
  EXPECT_NEAR(capacity_rate(4) * (gar_fluidnodetemps(4) - gar_fluidnodetemps(5)), 50.0 * (gar_fluidnodetemps(5) - 10.0),
              1e-4);
  EXPECT_NEAR(gar_fluidnodetemps(6), gar_fluidnodetemps(5), 1e-5);
  EXPECT_NEAR(gar_fluidnodetemps(1), gar_fluidnodetemps(6), 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Solutions, SinglePhaseSteadyState,
                         ::testing::Values(Solution{"FLTNTS", FLTNTS}, Solution{"FLTMTS", FLTMTS},
                                           Solution{"FLTNTF", FLTNTF}),
                         [](const ::testing::TestParamInfo<Solution>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tna::testing
