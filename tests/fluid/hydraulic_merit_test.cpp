// The line search of the hydraulic passes judges each pass's step by a merit
// of the network's residuals: every active link's law residual and every
// free node's balance over its links' conductance, in pascals. A link held
// at a step of its friction fit for a pass has its flow taken to the jump of
// its law there, where the law asks every drop of the jump's band: at that
// flow its residual is how far its drop lies outside the band. Both sides of
// the search's test must measure the links so: the state the pass starts
// from and the state its step reaches. (Earlier builds counted a held link's
// residual at the start and left it out of every trial, so that a pass could
// take a step that raised the merit.)
//
// The merit here is worked out from the network's law written out in
// tests/fluid/friction_law.hpp (network_law_drop, less the link's pump head)
// at the water of the state the pass starts from (as a pass takes its
// properties), the jumps of each end's fit where its constant steps
// (fit_step_reynolds), and each node's balance over the sum of its active
// links' conductances as the pass left them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fluid/hydraulics.hpp"
#include "fluid/law_flow.hpp"
#include "fluidprops/dispatchers.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/fluid/hydraulic_work.hpp"
#include "tests/fluid/random_networks.hpp"
#include "tests/fluid/single_phase_models.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

struct State {
  std::vector<double> pressures, flows;
};

State present_state() {
  State s;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) s.pressures.push_back(gar_fluidnodepressures(k));
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) s.flows.push_back(gar_massflowlinkflowrates(l));
  return s;
}

// The flow nearest |m| at which link l's law jumps (either end's fit
// steps), of m's sign, for its ends `ends`; 0 where neither end's does.
double nearest_jump(std::int32_t l, double m, const std::vector<PipeEnd>& ends) {
  double nearest = 0.0;
  for (const std::int32_t k : {network_first(l), network_second(l)}) {
    const PipeEnd& e = ends[static_cast<std::size_t>(k - 1)];
    for (const double re : fit_step_reynolds(4000.0, 1.0e8, e.roughness, e.diameter)) {
      const double q = re * e.area * e.viscosity / e.diameter;
      if (nearest == 0.0 || std::fabs(q - std::fabs(m)) < std::fabs(nearest - std::fabs(m))) nearest = q;
    }
  }
  return m < 0.0 ? -nearest : nearest;
}

// The merit of `state` over the links as the last pass of `work` measured
// them, at the water of `start` (each node's at its pressure there): a link
// the pass held whose flow lies at a jump of its law (to 1E-9 of it) by how
// far its drop lies outside the jump's band.
double merit(const State& state, const State& start, const TestHydraulicWork& work) {
  const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  const auto at = [](const std::vector<double>& v, std::int32_t i) { return v[static_cast<std::size_t>(i - 1)]; };
  std::vector<PipeEnd> ends;
  for (std::int32_t k = 1; k <= nf; ++k) {
    const double p = at(start.pressures, k), t = gar_fluidnodetemps(k);
    const std::int32_t node = FLAGS.NumThermalNodes + k;
    ends.push_back({gar_fluidnodeflowareas(k), gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k),
                    gar_fluidnodewallroughnesses(k), XRHO(p, t, 0.0, 2, node), XVISC(p, t, 0.0, 2, node)});
  }
  std::vector<double> balance(static_cast<std::size_t>(nf), 0.0), scale(static_cast<std::size_t>(nf), 0.0);
  double sum = 0.0;
  for (std::int32_t l = 1; l <= nl; ++l) {
    if (work.state(l) == 0) continue;
    const std::int32_t f = network_first(l), s = network_second(l);
    const double m = at(state.flows, l);
    balance[static_cast<std::size_t>(f - 1)] -= m;
    balance[static_cast<std::size_t>(s - 1)] += m;
    scale[static_cast<std::size_t>(f - 1)] += std::fabs(work.conductance(l));
    scale[static_cast<std::size_t>(s - 1)] += std::fabs(work.conductance(l));
    const double head = gar_massflowlinkpressuresources(l);
    const double drop = at(state.pressures, f) - at(state.pressures, s);
    const double jump = work.state(l) == kHeldAtStep ? nearest_jump(l, m, ends) : 0.0;
    double e = network_law_drop(l, m, ends) - head - drop;
    if (jump != 0.0 && std::fabs(m - jump) <= 1.0e-9 * std::fabs(jump)) {
      const double below = network_law_drop(l, jump * (1.0 - 1.0e-9), ends) - head;
      const double above = network_law_drop(l, jump * (1.0 + 1.0e-9), ends) - head;
      e = std::fmax(std::fmax(std::fmin(below, above) - drop, drop - std::fmax(below, above)), 0.0);
    }
    sum += e * e;
  }
  for (std::int32_t k = 1; k <= nf; ++k) {
    if (gar_fluidnodestatuses(k)[0] == 'J' || !(scale[static_cast<std::size_t>(k - 1)] > 0.0)) continue;
    const double e = balance[static_cast<std::size_t>(k - 1)] / scale[static_cast<std::size_t>(k - 1)];
    sum += e * e;
  }
  return sum;
}

class HydraulicMerit : public FluidFixture {
 protected:
  // The network loaded afresh from `start` kg/s, and the passes of one call
  // up to `passes`; whether the call made just so many.
  bool passes_up_to(const Network& net, double start, double dampm, std::int32_t passes, TestHydraulicWork& work) {
    reset_model();
    load_fluid(network_description(net, start));
    single_phase_controls(10.0);
    GLOR.RELXMA = 1.0e-9;
    GLOR.DAMPM = dampm;
    GLOI.NLOOPH = passes;
    set_heads(net);
    work.build();
    if (passes == 0) return true;
    HydraulicOutcome outcome;
    EXPECT_EQ(run_end_status([&] { outcome = FLHYSL(work.work(), 0, 0.0); }), -1) << tail_of(printed());
    return outcome.passes == passes;
  }
};

// The networks of seeds 25 and 194 of the widened mix (18 nodes and 41
// links, 21 and 45), from 0.01 kg/s and from rest at DAMPM 1 and 0.5: among
// their first 40 passes are passes that hold links at steps of their fit
// (from rest at DAMPM 1, one of seed 25's took a factor of its step that
// raised the merit by 0.3 %, judged against a start that counted its held
// links where its trials left them out). Every pass that holds a link, and
// takes a step, lowers the merit. (One call of NLOOPH passes makes the same
// passes as the first NLOOPH of a longer call.)
TEST_F(HydraulicMerit, APassThatHoldsALinkLowersTheMeritOverTheLinksItMeasures) {
  std::int32_t held_passes = 0;
  for (const std::uint64_t seed : {std::uint64_t{25}, std::uint64_t{194}}) {
    const Network net = wide_network(seed);
    for (const double start : {0.01, 0.0}) {
      for (const double dampm : {1.0, 0.5}) {
        TestHydraulicWork loaded;
        passes_up_to(net, start, dampm, 0, loaded);
        State from = present_state();
        for (std::int32_t pass = 1; pass <= 40; ++pass) {
          SCOPED_TRACE("seed " + std::to_string(seed) + " from " + std::to_string(start) + " kg/s at DAMPM " +
                       std::to_string(dampm) + ", pass " + std::to_string(pass));
          TestHydraulicWork work;
          if (!passes_up_to(net, start, dampm, pass, work)) break;
          const State to = present_state();
          const State before = std::exchange(from, to);
          bool held = false;
          for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) held = held || work.state(l) == kHeldAtStep;
          if (!held || to.flows == before.flows) continue;
          ++held_passes;
          EXPECT_LT(merit(to, before, work), merit(before, before, work));
        }
      }
    }
  }
  EXPECT_GT(held_passes, 0);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
