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

#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "tests/fluid/fluid_fixture.hpp"
#include "tests/store/message_frames.hpp"

namespace tna::testing {
namespace {

class Fltnts : public FluidFixture {
 protected:
  // The controls of a plain run: 1 s steps to TIMEND, no step limit by
  // DTPMAX, tight tolerances.
  static void controls(double timend, double dt = 1.0) {
    GLOR.TIMEO = 0.0;
    GLOR.TIMEND = timend;
    GLOR.OUTINT = timend;
    GLOR.DTIMEI = dt;
    GLOR.DTMIN = dt / 1000.0;
    GLOR.DTMAX = dt;
    GLOR.DTPMAX = 1.0e6;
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

  reset_model();
  load_fluid(wall_chain_model(4, 10.0, 8.0));
  controls(300.0);
  gar_fluidnodepressures(1) = 2.0e5 + 300.0;
  for (std::int32_t k = 1; k <= 5; ++k) gar_massflowlinkfittinglosses(k) = 1.0e12;
  ASSERT_EQ(run(), -1) << printed();
  for (std::int32_t k = 2; k <= 5; ++k) {
    const double m_cp = capacity_rate(k - 1);
    EXPECT_NEAR(gar_fluidnodetemps(k) - 10.0, (gar_fluidnodetemps(k - 1) - 10.0) * m_cp / (m_cp + 8.0), 1e-5) << k;
  }
  EXPECT_LT(gar_fluidnodetemps(5), 15.0);
}

// A fluid node without links and a thermal node joined by a linear conductor
// exchange heat with the time constant C1 C2 / (G (C1 + C2)); their heat
// C1 T1 + C2 T2 stays.
TEST_F(Fltnts, AFluidNodeAndAThermalNodeRelaxWithTheirTimeConstant) {
  mdb::ModelDescription d = unlinked_model(1);
  mdb::ThermalNode t;
  t.number = 101;
  t.label = "BLOCK";
  t.T = 30.0;
  t.C = 10.0;
  d.main.nodes = {t};
  d.main.linear = {cond(101, 1, 1.0)};
  load_fluid(d);
  const double c1 = XRHO(2.0e5, 20.0, 0.0, 2, 2) * kPipeArea * kPipeLength * XCP(2.0e5, 22.0, 0.0, 2, 2);
  const double c2 = 10.0, g = 1.0;
  const double tau = c1 * c2 / (g * (c1 + c2));
  controls(2.0 * tau, tau / 400.0);
  const double heat = c1 * 20.0 + c2 * 30.0;
  ASSERT_EQ(run(), -1) << printed();
  const double t1 = gar_fluidnodetemps(1), t2 = gar_thermalnodetemps(1);
  EXPECT_NEAR(t2 - t1, 10.0 * std::exp(-2.0), 2e-4);
  EXPECT_NEAR(c1 * t1 + c2 * t2, heat, 1e-3 * c1);
}

}  // namespace
}  // namespace tna::testing
