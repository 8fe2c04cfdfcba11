/*
 * Probes one seeded random network chosen from the environment, and is skipped unless PROBE_SEED
 * is set. It first loads the network at rest and asks own_solution for a reference state, printing
 * that state's node pressures and each link's law slope there. It then reloads the network from a
 * chosen starting flow and calls FLHYSL once under tight tolerances, printing where the passes end
 * beside the reference. Nothing is asserted.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include "fluidprops/dispatchers.hpp"
#include "frame/run_end.hpp"
#include "tests/fluid/hydraulic_work.hpp"
#include "tests/fluid/random_networks.hpp"
#include "tests/fluid/single_phase_models.hpp"
namespace tna::testing::TNA_TEST_FILE_ID {
namespace {
class LeadProbe : public FluidFixture {};
TEST_F(LeadProbe, Seed) {
  const char* env = std::getenv("PROBE_SEED");
  if (env == nullptr) GTEST_SKIP();
  // PROBE_SEED is read as a base-10 unsigned number; text with no digits gives seed 0.
  const Network net = wide_network(std::strtoull(env, nullptr, 10));
  const double start = std::getenv("PROBE_START") ? std::atof(std::getenv("PROBE_START")) : 0.01;
  reset_model();
  load_fluid(network_description(net, 0.0));
  single_phase_controls(10.0);
  set_heads(net);
  const OwnSolution own = own_solution();
  std::printf("own solved %d physical %d states %zu\n", own.solved, own.physical(), own.states.size());
  // Reference lines are printed only when own_solution solved and returned pressures, and every
  // later loop that uses them tests have first.
  const bool have = own.solved && !own.pressures.empty();
  for (std::int32_t k = 1; have && k <= FLAGS.NumFluidNodes; ++k) std::printf("own node %d p %.6e\n", k, own.pressures[k - 1]);
  std::vector<PipeEnd> ends;
  for (std::int32_t k = 1; have && k <= FLAGS.NumFluidNodes; ++k) {
    const double p = own.pressures[k - 1], t = gar_fluidnodetemps(k);
    const std::int32_t node = FLAGS.NumThermalNodes + k;
    ends.push_back({gar_fluidnodeflowareas(k), gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k),
                    gar_fluidnodewallroughnesses(k), XRHO(p, t, 0.0, 2, node), XVISC(p, t, 0.0, 2, node)});
  }
  for (std::int32_t l = 1; have && l <= FLAGS.NumMassFlowLinks; ++l) {
    // Central-difference step scaled to the flow, with a floor: at m = 0.01 kg/s h is 1e-8, and at
    // m = 0 it is 1e-12.
    const double m = own.flows[l - 1], h = 1e-6 * std::fmax(std::fabs(m), 1e-6);
    const double slope = (network_law_drop(l, m + h, ends) - network_law_drop(l, m - h, ends)) / (2 * h);
    std::printf("link %2d %2d->%2d gp %.2g d %.1f->%.1f mm m %+.5e slope %+.4e head %.0f\n", l, network_first(l),
                network_second(l), gar_massflowlinkfittinglosses(l), 1e3 * gar_fluidnodehydraulicdiameters(network_first(l)),
                1e3 * gar_fluidnodehydraulicdiameters(network_second(l)), m, slope, gar_massflowlinkpressuresources(l));
  }
  // A fresh load, now with every link starting at PROBE_START (0.01 kg/s by default), so the
  // passes begin from that flow rather than from rest.
  reset_model();
  load_fluid(network_description(net, start));
  single_phase_controls(10.0);
  set_heads(net);
  GLOR.RELXMA = 1e-9;
  GLOI.NLOOPH = 500;
  if (std::getenv("PROBE_DAMPM")) GLOR.DAMPM = std::atof(std::getenv("PROBE_DAMPM"));
  TestHydraulicWork work;
  work.build();
  // FLHYSL's outcome is not kept; status -1 is the normal end the other tests expect.
  const int status = run_end_status([&] { FLHYSL(work.work(), 0, 0.0); });
  std::printf("status %d RELXMC %g link %d\n", status, GLOR.RELXMC, GLOI.NRLXMC);
  double pmin = 1e300, pmax = -1e300, mmax = 0;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) { pmin = std::fmin(pmin, gar_fluidnodepressures(k)); pmax = std::fmax(pmax, gar_fluidnodepressures(k)); }
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) mmax = std::fmax(mmax, std::fabs(gar_massflowlinkflowrates(l)));
  std::printf("end pmin %.4e pmax %.4e mmax %.4e\n", pmin, pmax, mmax);
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l)
    std::printf("end link %2d m %+.5e own %+.5e state %d t %.3e\n", l, gar_massflowlinkflowrates(l), have ? own.flows[l - 1] : 0.0,
                work.state(l), work.conductance(l));
}
}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
