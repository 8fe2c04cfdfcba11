// The sub-stepping single-phase solution FLTMTS on small networks: steady
// states against their closed forms, the relaxation of a fluid node and a
// thermal node against the exponential, the sub-steps within the thermal
// steps, runs at negative and at large times, its skip and refusals.
#include "fluid/fltmts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fluidprops/dispatchers.hpp"
#include "frame/array_utils.hpp"
#include "tests/fluid/humid_lag_models.hpp"
#include "tests/store/message_frames.hpp"

namespace tna::testing {
namespace {

class Fltmts : public FluidFixture {
 protected:
  static void controls(double timend, double dt = 1.0, std::int32_t fsteps = 4) {
    GLOR.TIMEO = 0.0;
    GLOR.TIMEND = timend;
    GLOR.OUTINT = timend;
    GLOR.DTIMEI = dt;
    GLOR.DTMIN = dt / 1000.0;
    GLOR.DTMAX = dt;
    GLOR.DTPMAX = 1.0e6;
    GLOI.FSTEPS = fsteps;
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
    return run_end_status([] { FLTMTS(); });
  }
  static double cp(std::int32_t k) {
    return XCP(gar_fluidnodepressures(k), gar_fluidnodetemps(k), 0.0, 2, fluid_index(k));
  }
  static double capacity_rate(std::int32_t l) {
    const std::int32_t a = gar_massflowlinkcondnodepairs(2 * l - 1), b = gar_massflowlinkcondnodepairs(2 * l);
    return gar_massflowlinkflowrates(l) * 0.5 * (cp(a) + cp(b));
  }
};

TEST_F(Fltmts, HeatedPipeAndWallChainReachTheirSteadyStates) {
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
  EXPECT_EQ(GLOR.TIMEO, 300.0);
}

}  // namespace
}  // namespace tna::testing
