// The hydraulic passes judged by the state they end with, under FLTNTS,
// FLTMTS and FLTNTF. Far from the solution a pass may give a node a
// pressure below 0 Pa (a pumped water network started at 0.01 kg/s, whose
// first pass, linearised on laminar friction, sends its flows to tens of
// metres a second), and the first passes from rest may put the drop of a
// chain across its widening link, above that link's law's hump, before
// later passes move it onto the narrow link. Neither is the network's state,
// and neither may end the run. Passes stopped by NLOOPH are the user's
// choice: the run goes on, and the line on standard error says the flows
// did not converge. A network whose own solution has a pressure no fluid can
// have is still refused, naming the node and that pressure.
//
// The flows are checked against the network's own solution
// (tests/fluid/random_networks.hpp): Newton's method on the law written out
// in tests/fluid/friction_law.hpp (each link's friction, fitting loss and
// momentum flux, taken in the direction of its flow), every free node
// balanced, the "J" nodes holding their pressures, and water properties at
// each node's pressure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fluid/fluid_node_rules.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/run_end.hpp"
#include "runtime/text.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/fluid/random_networks.hpp"
#include "tests/fluid/single_phase_models.hpp"
#include "tests/fluid/star_network.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

constexpr double kBase = 2.0e5;
constexpr double kRelxma = 1.0e-9;

// Every link's flow equal to the own solution's. The passes stop once no
// flow changes by RELXMA of itself in a pass; a flow is then within about
// that change of the flow they converge to, and a small flow between nodes
// that carry larger ones (a cross link) within a part of their changes, set
// by the pressures of its nodes: ten RELXMA of the largest flow through
// either of its nodes, its own included, allows for both. Beyond that, a
// link's flow, t (P1 - P2) + o, is known only to its conductance times the
// rounding of its two pressures (four rounding units of their summed
// magnitude, as the solution counts it): a link of 0.3 m pipe carrying
// 4 g/s asks 5E-6 Pa between pressures of 2 bar. And a flow of at most
// MINFLO is the passes' zero (they count no change of a flow below it): a
// circulation the start gave a loop of links that no pressure drives (two
// parallel links started 3 -> 12 and 12 -> 3) dies away by DAMPM a pass and
// may be left below MINFLO.
void expect_own_flows(const OwnSolution& own) {
  constexpr double kRounding = 4.0 * std::numeric_limits<double>::epsilon();
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
    double through = 0.0;
    for (std::int32_t k = 1; k <= FLAGS.NumMassFlowLinks; ++k) {
      const bool shares = network_first(k) == network_first(l) || network_first(k) == network_second(l) ||
                          network_second(k) == network_first(l) || network_second(k) == network_second(l);
      if (shares) through = std::fmax(through, std::fabs(own.flows[static_cast<std::size_t>(k - 1)]));
    }
    const auto i = static_cast<std::size_t>(l - 1);
    const double rounding = own.conductances[i] * kRounding *
                            (std::fabs(own.pressures[static_cast<std::size_t>(network_first(l) - 1)]) +
                             std::fabs(own.pressures[static_cast<std::size_t>(network_second(l) - 1)]));
    EXPECT_NEAR(gar_massflowlinkflowrates(l), own.flows[i], 10.0 * kRelxma * through + rounding + GLOR.MINFLO)
        << "link " << l << " from node " << network_first(l) << " to node " << network_second(l);
  }
}

// What the hydraulic passes refuse (a pressure no fluid can have, a drop no
// flow of a link's law carries) and a zero pivot: words of fatal messages
// that none of these runs may print.
bool printed_a_hydraulic_refusal(const std::string& printed) {
  return printed_contains(printed, "Fluid state not physical in the hydraulic solution") ||
         printed_contains(printed, "Mass flow link not started by its pressure drop") ||
         printed_contains(printed, "Zero divide in matrix solution");
}

class HydraulicEndState : public FluidFixture {
 protected:
  // Loads the network for a run of ten steps of 1 s at RELXMA 1E-9.
  void load(const Network& net, double start, double dampm, std::int32_t nlooph) {
    reset_model();
    load_fluid(network_description(net, start));
    single_phase_controls(10.0);
    GLOR.RELXMA = kRelxma;
    GLOR.DAMPM = dampm;
    GLOI.NLOOPH = nlooph;
    set_heads(net);
  }
};

// Random water networks, each run from 0.01 kg/s and from rest at DAMPM 1,
// 0.5 and 1.3 and NLOOPH 500, 2 and 1, the solutions taking turns: every
// network has a physical solution of its own, and no run may be refused (by
// the hydraulic passes: a pressure out of the range on the way, a link not
// started, a zero pivot; nor by the checks after a step). At NLOOPH 500 the
// passes meet RELXMA, on the network's own solution; a run stopped at
// NLOOPH 2 or 1 goes on to its end (its flows, damped or just started on
// their laws, need not balance yet: the step counts as not converged), and
// where its last passes met RELXMA its flows are the network's too.
TEST_F(HydraulicEndState, RandomWaterNetworksRunAndConvergeOnTheirOwnSolution) {
  constexpr int kNetworks = 24;
  constexpr double kStarts[] = {0.01, 0.0};
  constexpr double kDampms[] = {1.0, 0.5, 1.3};
  constexpr std::int32_t kNloophs[] = {500, 2, 1};
  std::mt19937_64 g(20240521);
  for (int i = 0; i < kNetworks; ++i) {
    const Network net = random_network(g);
    const NamedSolution& s = kSinglePhase[static_cast<std::size_t>(i % 3)];
    load(net, 0.0, 1.0, 500);
    const OwnSolution own = own_solution();
    ASSERT_TRUE(own.solved) << "network " << i;
    ASSERT_TRUE(own.physical()) << "network " << i;
    for (const double start : kStarts) {
      for (const double dampm : kDampms) {
        for (const std::int32_t nlooph : kNloophs) {
          SCOPED_TRACE("network " + std::to_string(i) + " of " + std::to_string(net.nodes.size()) +
                       " nodes under " + s.name + ", links at " + std::to_string(start) + " kg/s, DAMPM " +
                       std::to_string(dampm) + ", NLOOPH " + std::to_string(nlooph));
          load(net, start, dampm, nlooph);
          const int status = run_end_status(s.run);
          const std::string out = printed();
          EXPECT_FALSE(printed_a_hydraulic_refusal(out)) << tail_of(out);
          EXPECT_EQ(status, -1) << tail_of(out);
          if (status != -1) continue;
          const bool converged = GLOR.RELXMA > GLOR.RELXMC;
          if (nlooph == 500) {
            EXPECT_TRUE(converged) << "RELXMC " << GLOR.RELXMC;
          }
          if (converged) expect_own_flows(own);
        }
      }
    }
  }
}

// The water network of eight nodes: a pump of 16.7 kPa on the link out of
// the "J" node 1 drives a loop through the free nodes 2 to 7 and back into
// node 1, with a cross link 2-7, two pairs of parallel links (3-4 and 5-6)
// and a 3 mm branch from node 4 to a second "J" node 8; pipes of 3 to 14 mm,
// 0.5 m long, without fitting losses, started at 0.01 kg/s. The first pass,
// linearised on laminar friction, sends the pump link's flow from 0.01 to
// 5.5 kg/s (39 m/s in its 13.5 mm pipe); the next, linearised there, gives
// node 2 a pressure of -57.7 kPa, while the network's own solution lies
// between 200.0 and 208.1 kPa. At DAMPM 1 and 0.5 the passes must settle on
// that solution, and stopped at NLOOPH 2 they must let the run go on.
Network eight_node_network() {
  Network net;
  const double bores[] = {13.5, 11.5, 8.4, 9.2, 4.3, 4.4, 11.3, 3.0};
  for (std::int32_t k = 1; k <= 8; ++k)
    net.nodes.push_back({k == 1 || k == 8 ? 'J' : 'F', bores[k - 1] * 1.0e-3, 0.5});
  constexpr double none = 1.0e12;
  net.links = {{1, 2, none, 16700.0}, {2, 3, none, 0.0}, {2, 7, none, 0.0}, {3, 4, none, 0.0},
               {3, 4, none, 0.0},     {4, 5, none, 0.0}, {4, 8, none, 0.0}, {5, 6, none, 0.0},
               {5, 6, none, 0.0},     {6, 7, none, 0.0}, {7, 1, none, 0.0}};
  return net;
}

TEST_F(HydraulicEndState, APassThatGivesANodeAPressureBelowVacuumIsCarriedOn) {
  struct Row {
    double dampm;
    std::int32_t nlooph;
  };
  constexpr Row kRows[] = {{1.0, 500}, {0.5, 500}, {1.0, 2}};
  const Network net = eight_node_network();
  for (const NamedSolution& s : kSinglePhase) {
    for (const Row& row : kRows) {
      SCOPED_TRACE(std::string(s.name) + " at DAMPM " + std::to_string(row.dampm) + ", NLOOPH " +
                   std::to_string(row.nlooph));
      load(net, 0.01, row.dampm, row.nlooph);
      const OwnSolution own = own_solution();
      ASSERT_TRUE(own.solved);
      ASSERT_TRUE(own.physical());
      const int status = run_end_status(s.run);
      EXPECT_EQ(status, -1) << tail_of(printed());
      if (status != -1) continue;
      if (row.nlooph == 500) {
        ASSERT_LT(GLOR.RELXMC, GLOR.RELXMA);
        expect_own_flows(own);
      }
    }
  }
}

// A chain from rest: "J" node 1 and free node 2 of 1.7 mm pipe 5 cm long,
// then free node 3 and "J" node 4 of 0.3 m pipe (the links' conductances
// some 1E9 apart), without fitting losses, 1 kPa across. The link from 2
// into 3 widens and recovers pressure: its law rises to a hump of 38.5 Pa
// (at 0.63 g/s) and falls beyond it, below 0 at the chain's flow of
// 4.05 g/s, where it recovers 731 Pa and the link between the narrow nodes
// drops 1,732 Pa. The first pass from rest shares the drop between the two
// narrow links, a third of it (333 Pa) across the widening one, above its
// hump; later passes move the drop onto the link between the narrow nodes.
Network narrow_chain() {
  Network net;
  net.nodes = {{'J', 1.7e-3, 0.05}, {'F', 1.7e-3, 0.05}, {'F', 0.3, 0.5}, {'J', 0.3, 0.5}};
  net.links = {{1, 2, 1.0e12, 0.0}, {2, 3, 1.0e12, 0.0}, {3, 4, 1.0e12, 0.0}};
  return net;
}

// Passes stopped by NLOOPH before a link's law could carry its drop, or
// before the flows settled: the run goes on, and where a step's passes did
// not meet RELXMA the line on standard error says so, with the count of
// such steps (RELXMC at or above RELXMA when the model's V20001 runs). No
// row is refused: not by the passes, nor by the mass check after the step
// (the flows of stopped passes, damped or just started on their laws, need
// not balance yet).
TEST_F(HydraulicEndState, PassesStoppedByNloophGoOnAndTheLineOnStandardErrorSaysSo) {
  struct Row {
    const char* name;
    std::function<void()> load;
    double dampm;
    std::int32_t nlooph;
  };
  const auto chain = [this] {
    load(narrow_chain(), 0.0, 1.0, 1);
    gar_fluidnodepressures(1) = kBase + 500.0;
    gar_fluidnodepressures(4) = kBase - 500.0;
  };
  const auto star = [this] {
    reset_model();
    load_fluid(star_description());
    set_star_controls();
  };
  const Row rows[] = {
      {"the star of 30 spokes", star, 1.0, 2},  {"the star of 30 spokes", star, 1.0, 1},
      {"the star of 30 spokes", star, 0.5, 2},  {"the narrow chain", chain, 1.0, 1},
      {"the narrow chain", chain, 1.0, 2},      {"the narrow chain", chain, 0.5, 1},
      {"the narrow chain", chain, 0.5, 2},
  };
  for (const Row& row : rows) {
    for (const NamedSolution& s : kSinglePhase) {
      SCOPED_TRACE(std::string(row.name) + " under " + s.name + " at DAMPM " + std::to_string(row.dampm) +
                   ", NLOOPH " + std::to_string(row.nlooph));
      row.load();
      GLOR.DAMPM = row.dampm;
      GLOI.NLOOPH = row.nlooph;
      const OwnSolution own = own_solution();
      ASSERT_TRUE(own.solved);
      std::int64_t unconverged = 0;
      ModelBlocks b;
      b.V20001 = [&] { unconverged += GLOR.RELXMC >= GLOR.RELXMA ? 1 : 0; };
      register_model_blocks(b);
      const int status = run_end_status(s.run);
      const std::string out = printed();
      EXPECT_FALSE(printed_a_hydraulic_refusal(out)) << tail_of(out);
      EXPECT_EQ(status, -1) << tail_of(out);
      if (status != -1) continue;
      const std::string model(text_trimmed(gfl_getmodelname()));
      const std::string line = run_end_line(0, model, model + ".out");
      if (unconverged > 0) {
        const std::string said = model + ": exit status 0; warning: " + s.name +
                                 ": Flows did not converge within RELXMA in " + std::to_string(unconverged) +
                                 " time steps";
        EXPECT_NE(line.find(said), std::string::npos) << line;
      }
      if (GLOR.RELXMA > GLOR.RELXMC) expect_own_flows(own);
    }
  }
}

// A dead end (free node 2, its only link from "J" node 1 at 2 bar) behind
// a pump whose head takes it below vacuum (-3 bar) or far above the
// property tables (2E9 Pa): no flow can change its pressure, P(2) = P(1) +
// head, which every pass asks. The network has no physical state: the run
// ends saying so, naming the node and that pressure, whatever NLOOPH (a
// pass cut short by the range is no state to stop on; before, a pass limit
// of 1 or 2 left the node near vacuum, where the water boiled).
TEST_F(HydraulicEndState, ANetworkWhoseOnlyStateIsOutOfTheRangeEndsTheRunNamingTheNodeAndThePressureAsked) {
  struct Row {
    double head;
    const char* pressure;
  };
  constexpr Row kRows[] = {{-3.0e5, "-1.0000E+05"}, {2.0e9, "2.0002E+09"}};
  Network net;
  net.nodes = {{'J', 6.0e-3, 0.5}, {'F', 6.0e-3, 0.5}};
  net.links = {{1, 2, 1.0, 0.0}};
  for (const Row& row : kRows) {
    net.links[0].head = row.head;
    for (const std::int32_t nlooph : {500, 2, 1}) {
      for (const NamedSolution& s : kSinglePhase) {
        SCOPED_TRACE(std::string(s.name) + " with a head of " + std::to_string(row.head) + " Pa, NLOOPH " +
                     std::to_string(nlooph));
        load(net, 0.0, 1.0, nlooph);
        EXPECT_EQ(run_end_status(s.run), 1);
        const std::string words = std::string(s.name) + ": Hydraulic network has no physical state@The passes ask pressure " +
                                  row.pressure + " Pa, which no fluid can have";
        EXPECT_TRUE(printed_contains(printed(), words)) << words << "\n" << tail_of(printed());
        EXPECT_TRUE(printed_contains(printed(), "Node 2 in main model")) << tail_of(printed());
      }
    }
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
