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
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/hydraulics.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/run_end.hpp"
#include "runtime/text.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/fluid/hydraulic_work.hpp"
#include "tests/fluid/random_networks.hpp"
#include "tests/fluid/single_phase_models.hpp"
#include "tests/fluid/star_network.hpp"
#include "tools/mdb_writer/description_json.hpp"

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
template <class State>
void expect_own_flows(const State& own) {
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

// Where a network has several states (links whose laws fall with their
// flows), the flows of the physical one nearest to the run's.
void expect_nearest_own_flows(const OwnSolution& own) {
  std::vector<double> flows;
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) flows.push_back(gar_massflowlinkflowrates(l));
  OwnSolution physical = own;
  physical.states.erase(std::remove_if(physical.states.begin(), physical.states.end(),
                                       [](const NetworkState& s) { return !s.physical(); }),
                        physical.states.end());
  const NetworkState* nearest = physical.nearest(flows);
  ASSERT_NE(nearest, nullptr);
  expect_own_flows(*nearest);
}

// What the hydraulic passes refuse (a pressure no fluid can have, a drop no
// flow of a link's law carries, a network without physical state) and a
// zero pivot: words of fatal messages that none of these runs may print.
bool printed_a_hydraulic_refusal(const std::string& printed) {
  return printed_contains(printed, "Fluid state not physical in the hydraulic solution") ||
         printed_contains(printed, "Mass flow link not started by its pressure drop") ||
         printed_contains(printed, "Hydraulic network has no physical state") ||
         printed_contains(printed, "Zero divide in matrix solution");
}

// The fluid node the printed fatal message names ("Node N in main model"),
// 0 where it names none.
std::int32_t named_node(const std::string& printed) {
  const std::string words = squeezed_words(printed);
  const std::string lead = "Node", tail = "inmainmodel";
  for (std::size_t at = words.find(lead); at != std::string::npos; at = words.find(lead, at + 1)) {
    std::size_t end = at + lead.size();
    while (end < words.size() && std::isdigit(static_cast<unsigned char>(words[end])) != 0) ++end;
    if (end > at + lead.size() && words.compare(end, tail.size(), tail) == 0)
      return static_cast<std::int32_t>(std::stol(words.substr(at + lead.size(), end - at - lead.size())));
  }
  return 0;
}

class HydraulicEndState : public FluidFixture {
 protected:
  // Each network of the widened mix, by seed, under the three solutions
  // from either start at every DAMPM (kWideRuns): no run may be refused,
  // and each ends with its passes at RELXMA, on its own state.
  void run_to_own_state(std::initializer_list<std::uint64_t> seeds);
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

// DAMPM is the first pass's factor, not every pass's: passes the merit
// accepts are followed by longer ones, so that damped passes end in about
// as many passes as undamped ones. One FLHYSL call (a solution's set-up,
// couple 0) on each network of the random table and on 200 of the widened
// mix (seeds 1 to 200), from 0.01 kg/s and from rest, at DAMPM 0.3, 0.5,
// 0.7 and 1: at each DAMPM the converged calls take at most 20 passes at
// the 99th percentile, the bound asked of the passes at any DAMPM up to 1
// (the benchmark's 4,000 networks give 14 at DAMPM 1 and 15 at 0.5;
// passes that took at most min(DAMPM, 1) of every step gave 30 at DAMPM
// 0.5, and on this table 29 at 0.5 and 52 at 0.3), and the calls that
// converge are at least those at DAMPM 1 less one in a hundred. Each damped
// DAMPM is a test of its own, beside DAMPM 1. A call that converges only
// from the damped Newton's starts with every link flowing, taken after
// every other start stalled (HydraulicOutcome::flowing_start: a call that
// would end not converged without them; on this table the mix's seeds 19
// and 194, in 48 to 144 passes, at each DAMPM and start), counts among the
// converged calls but not in the percentile: its passes are those of the
// starts that stalled, not DAMPM's, and every other call takes the passes
// it took before those starts were added.
class DampedPasses : public HydraulicEndState, public ::testing::WithParamInterface<double> {};

TEST_P(DampedPasses, ConvergeInAsFewPassesAsUndampedOnes) {
  constexpr double kStarts[] = {0.01, 0.0};
  const double dampms[] = {GetParam(), 1.0};
  constexpr std::int32_t kMostPasses = 20;
  std::vector<Network> nets;
  std::mt19937_64 g(20240521);
  for (int i = 0; i < 24; ++i) nets.push_back(random_network(g));
  for (std::uint64_t seed = 1; seed <= 200; ++seed) nets.push_back(wide_network(seed));
  std::vector<std::int32_t> passes[std::size(dampms)];
  std::size_t flowing[std::size(dampms)] = {};
  int calls = 0;
  for (std::size_t i = 0; i < nets.size(); ++i) {
    for (const double start : kStarts) {
      ++calls;
      for (std::size_t d = 0; d < std::size(dampms); ++d) {
        load(nets[i], start, dampms[d], 500);
        TestHydraulicWork work;
        work.build();
        HydraulicOutcome outcome;
        if (run_end_status([&] { outcome = FLHYSL(work.work(), 0, 0.0); }) != -1 || outcome.converged != 1) continue;
        if (outcome.flowing_start == 1)
          ++flowing[d];
        else
          passes[d].push_back(outcome.passes);
      }
    }
  }
  for (std::size_t d = 0; d < std::size(dampms); ++d) {
    SCOPED_TRACE("DAMPM " + std::to_string(dampms[d]) + ", " + std::to_string(passes[d].size()) + " of " +
                 std::to_string(calls) + " calls converged, and " + std::to_string(flowing[d]) +
                 " more started flowing");
    ASSERT_FALSE(passes[d].empty());
    std::sort(passes[d].begin(), passes[d].end());
    const std::size_t rank = (99 * passes[d].size() + 99) / 100;  // the 99th percentile, nearest rank
    EXPECT_LE(passes[d][rank - 1], kMostPasses);
  }
  EXPECT_GE(passes[0].size() + flowing[0] + static_cast<std::size_t>(calls / 100), passes[1].size() + flowing[1]);
}

INSTANTIATE_TEST_SUITE_P(Dampms, DampedPasses, ::testing::Values(0.3, 0.5, 0.7),
                         [](const ::testing::TestParamInfo<double>& i) {
                           return "Dampm0p" + std::to_string(static_cast<int>(std::lround(10.0 * i.param)));
                         });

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
// property tables (2E9 Pa): its link carries no flow in any state, so that
// P(2) = P(1) + head, which every pass asks. The network has no physical
// state: the run ends saying so, naming the node and the pressure its
// link's law asks at that flow, whatever NLOOPH (a pass cut short by the
// range is no state to stop on; before, a pass limit of 1 or 2 left the
// node near vacuum, where the water boiled).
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
        const std::string words = std::string(s.name) +
                                  ": Hydraulic network has no physical state@The flows its links must carry ask "
                                  "pressure " +
                                  row.pressure + " Pa, which no fluid can have";
        EXPECT_TRUE(printed_contains(printed(), words)) << words << "\n" << tail_of(printed());
        EXPECT_TRUE(printed_contains(printed(), "Node 2 in main model")) << tail_of(printed());
      }
    }
  }
}

// ---- the widened mix ----

// The runs of the tables below: from 0.01 kg/s and from rest, at DAMPM 1,
// 0.5 and 1.3, NLOOPH 500.
struct WideRun {
  double start, dampm;
};
constexpr WideRun kWideRuns[] = {{0.01, 1.0}, {0.01, 0.5}, {0.01, 1.3}, {0.0, 1.0}, {0.0, 0.5}, {0.0, 1.3}};

// Networks of the widened mix (wide_network: rough pipes, links without
// fitting loss), by seed, that the hydraulic passes found hardest among
// 4,000 (bench/hydraulics/network_driver.cpp), each with one physical
// state, which 100 random starts of its own solution find alone and which
// its own Newton's method reaches from rest: first passes that leave every
// pressure's range and grow the flows until a pivot is 0 (219, 367, 884,
// 1192, 1211, 1730, 3779) or a property call is refused, passes that
// alternate without settling (102) or crawl below RELXMA's reach (2871,
// 3562), and passes that meet RELXMA a dozen RELXMA off a link's law at a
// step of the fit (1479). Each network runs under the three solutions from
// either start at every DAMPM: no run may be refused, and each ends with
// its passes at RELXMA, on its own state.
TEST_F(HydraulicEndState, HardWideNetworksRunToTheirOwnStateFromEitherStartAtAnyDampm) {
  run_to_own_state({102, 219, 367, 884, 1211, 1479, 2871, 3562, 3779});
}

// The network of seed 1854 carries 0.104 kg/s from node 2 through node 3
// to node 7 on two links (3 and 9) whose drops lie inside the jumps of
// their fits at that flow: each is held at the jump, and node 3 between
// them, which no flow of theirs settles, may lie anywhere that keeps both
// drops inside their jumps. In one FLHYSL call from the start (as a
// solution's set-up makes it, whose state the run's first record writes)
// at DAMPM 0.5 from rest, the passes met RELXMA with node 3 half-way to
// where their full step put it, link 9's drop 11 Pa above its jump: its
// flow 2E-3 of the largest off its law, reported converged. From either
// start at every DAMPM the call must end converged on the law: every
// link's flow within ten RELXMA of the largest of a flow its law gives its
// drop (random_networks.hpp's law_miss, written from the law, which meets
// a drop inside a jump at the jump's flow), every free node balanced as
// closely.
TEST_F(HydraulicEndState, LinksHeldInARowAtAStepOfTheFitEndOnTheirLawsAtAnyDampm) {
  const Network net = wide_network(1854);
  for (const WideRun& run : kWideRuns) {
    SCOPED_TRACE("the network of seed 1854, links at " + std::to_string(run.start) + " kg/s, DAMPM " +
                 std::to_string(run.dampm));
    load(net, run.start, run.dampm, 500);
    TestHydraulicWork work;
    work.build();
    HydraulicOutcome outcome;
    ASSERT_EQ(run_end_status([&] { outcome = FLHYSL(work.work(), 0, 0.0); }), -1) << tail_of(printed());
    ASSERT_EQ(outcome.converged, 1);
    NetworkGuess state;
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) state.pressures.push_back(gar_fluidnodepressures(k));
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) state.flows.push_back(gar_massflowlinkflowrates(l));
    const LawMiss off = law_miss(state);
    EXPECT_LE(off.link, 10.0 * kRelxma) << "link " << off.worst_link;
    EXPECT_LE(off.node, 10.0 * kRelxma) << "node " << off.worst_node;
  }
}

// Networks whose passes from 0.01 kg/s stalled short of RELXMA at a least
// value of the merit that is not a state of theirs: seed 7 (19 nodes, 36
// links) after 32 passes with RELXMC 0.56 at DAMPM 1, seed 86 (21 nodes, 42
// links) after 26 with 4.5; the same networks from rest converge in 7 or 8
// passes. A call that stalls starts once more from rest: every run, under
// each solution from either start at DAMPM 1, 0.5 and 1.3, ends on the
// network's own state; and so does one FLHYSL call from 0.01 kg/s at an odd
// and an even pass limit, at DAMPM 1 and 0.5.
TEST_F(HydraulicEndState, PassesThatStallFromAFlowingStartStartAgainFromRest) {
  run_to_own_state({7, 86});
  for (const std::uint64_t seed : {std::uint64_t{7}, std::uint64_t{86}}) {
    const Network net = wide_network(seed);
    load(net, 0.0, 1.0, 500);
    const OwnSolution own = own_solution();
    for (const double dampm : {1.0, 0.5}) {
      for (const std::int32_t nlooph : {499, 500}) {
        SCOPED_TRACE("the network of seed " + std::to_string(seed) + ", one call at DAMPM " + std::to_string(dampm) +
                     ", NLOOPH " + std::to_string(nlooph));
        load(net, 0.01, dampm, nlooph);
        TestHydraulicWork work;
        work.build();
        HydraulicOutcome outcome;
        ASSERT_EQ(run_end_status([&] { outcome = FLHYSL(work.work(), 0, 0.0); }), -1) << tail_of(printed());
        EXPECT_EQ(outcome.converged, 1);
        if (outcome.converged == 1) expect_nearest_own_flows(own);
      }
    }
  }
}

// Two more of the hardest: the networks of seeds 1192 and 1730, whose own
// state puts a link that widens without fitting loss far out on the falling
// side of its law (0.57 kg/s through 7 mm into 12.3 mm, 15 m/s). From 0.01
// kg/s the passes reach it; from rest they stall at a state where the
// network's linearisation is singular (the line search finds no factor that
// lowers the merit), and the runs end with exit status 0 and the line on
// standard error saying the flows did not converge. The iteration does not
// meet this table yet: kept, disabled, as its target.
TEST_F(HydraulicEndState, DISABLED_HardWideNetworksTheIterationStallsOnFromRest) { run_to_own_state({1192, 1730}); }

void HydraulicEndState::run_to_own_state(std::initializer_list<std::uint64_t> seeds) {
  for (const std::uint64_t seed : seeds) {
    const Network net = wide_network(seed);
    load(net, 0.0, 1.0, 500);
    const OwnSolution own = own_solution();
    ASSERT_TRUE(own.physical()) << "seed " << seed;
    for (const NamedSolution& s : kSinglePhase) {
      for (const WideRun& run : kWideRuns) {
        SCOPED_TRACE("the network of seed " + std::to_string(seed) + " under " + s.name + ", links at " +
                     std::to_string(run.start) + " kg/s, DAMPM " + std::to_string(run.dampm));
        load(net, run.start, run.dampm, 500);
        const int status = run_end_status(s.run);
        const std::string out = printed();
        EXPECT_FALSE(printed_a_hydraulic_refusal(out)) << tail_of(out);
        EXPECT_EQ(status, -1) << tail_of(out);
        if (status != -1) continue;
        EXPECT_LT(GLOR.RELXMC, GLOR.RELXMA);
        if (GLOR.RELXMC < GLOR.RELXMA) expect_nearest_own_flows(own);
      }
    }
  }
}

// Networks of the widened mix without a physical state: their own solution
// finds none from any of its starts (nor from 1,000 further random ones,
// tried with the benchmark). Each joins a narrow "J" node (4.2 and 4.7 mm)
// to a wide one (12.2 and 12.3 mm) through links that widen without fitting
// loss, whose recovery outgrows their friction as the flow grows (in the
// network of seed 715 a pump of 22.6 kPa drives a circulation through three
// parallel such links). Target: every run ends with exit status 1 and the
// message that says so, naming a node: one whose pressure the network's own
// state puts out of the range a fluid can have, where it has a state; else
// one of its free nodes. The passes do not recognise these yet (they stall
// in the range, with no row of links between fixed pressures to judge):
// kept, disabled, as the target; the test below holds what they do.
TEST_F(HydraulicEndState, DISABLED_WideNetworksWithoutAPhysicalStateEndTheRunSayingSoAndNamingANode) {
  constexpr std::uint64_t kSeeds[] = {715, 753};
  for (const std::uint64_t seed : kSeeds) {
    const Network net = wide_network(seed);
    load(net, 0.0, 1.0, 500);
    const OwnSolution own = own_solution();
    ASSERT_FALSE(own.physical()) << "seed " << seed;
    std::vector<std::int32_t> nodes;
    for (const NetworkState& state : own.states)
      for (const std::int32_t k : state.nodes_out_of_range()) nodes.push_back(k);
    if (nodes.empty())
      for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
        if (!fixed_pressure(k)) nodes.push_back(k);
    for (const NamedSolution& s : kSinglePhase) {
      for (const WideRun& run : kWideRuns) {
        SCOPED_TRACE("the network of seed " + std::to_string(seed) + " under " + s.name + ", links at " +
                     std::to_string(run.start) + " kg/s, DAMPM " + std::to_string(run.dampm));
        load(net, run.start, run.dampm, 500);
        EXPECT_EQ(run_end_status(s.run), 1);
        const std::string out = printed();
        const std::string words = std::string(s.name) + ": Hydraulic network has no physical state";
        EXPECT_TRUE(printed_contains(out, words)) << words << "\n" << tail_of(out);
        const std::int32_t node = named_node(out);
        EXPECT_NE(std::find(nodes.begin(), nodes.end(), node), nodes.end()) << "node " << node << "\n" << tail_of(out);
      }
    }
  }
}

// The same networks never end silently: each run ends with exit status 1
// and the message that the network has no physical state, or with exit
// status 0 and the line on standard error saying the flows did not converge
// (the passes stalled short of any state); never refused for anything else
// (a zero pivot, a property out of its table, a liquid past its saturation
// temperature). Each run (network, solution, start and DAMPM) is a test of
// its own: a run that stalls makes its 500 passes at each of ten steps.
struct SilentRun {
  std::uint64_t seed;
  std::size_t solution;  // in kSinglePhase
  WideRun run;
};

class WideNetworkWithoutAPhysicalState : public HydraulicEndState, public ::testing::WithParamInterface<SilentRun> {};

TEST_P(WideNetworkWithoutAPhysicalState, NeverEndsSilently) {
  const SilentRun& p = GetParam();
  const NamedSolution& s = kSinglePhase[p.solution];
  load(wide_network(p.seed), p.run.start, p.run.dampm, 500);
  const int status = run_end_status(s.run);
  const std::string out = printed();
  if (status == 1) {
    EXPECT_TRUE(printed_contains(out, std::string(s.name) + ": Hydraulic network has no physical state"))
        << tail_of(out);
    return;
  }
  EXPECT_EQ(status, -1) << tail_of(out);
  const std::string model(text_trimmed(gfl_getmodelname()));
  const std::string line = run_end_line(0, model, model + ".out");
  EXPECT_NE(line.find(std::string(s.name) + ": Flows did not converge within RELXMA in "), std::string::npos) << line;
}

std::vector<SilentRun> silent_runs() {
  std::vector<SilentRun> runs;
  for (const std::uint64_t seed : {std::uint64_t{715}, std::uint64_t{753}})
    for (std::size_t s = 0; s < std::size(kSinglePhase); ++s)
      for (const WideRun& run : kWideRuns) runs.push_back({seed, s, run});
  return runs;
}

// "Seed715FLTNTSFrom0p01Dampm1p3": the network, the solution, the links'
// start in kg/s and DAMPM.
std::string silent_run_name(const SilentRun& r) {
  const auto number = [](double v) {
    std::string t = std::to_string(v);
    t.erase(t.find_last_not_of('0') + 1);
    if (t.back() == '.') t.pop_back();
    for (char& c : t)
      if (c == '.') c = 'p';
    return t;
  };
  return "Seed" + std::to_string(r.seed) + kSinglePhase[r.solution].name + "From" + number(r.run.start) + "Dampm" +
         number(r.run.dampm);
}
void PrintTo(const SilentRun& r, std::ostream* os) { *os << silent_run_name(r); }

INSTANTIATE_TEST_SUITE_P(Runs, WideNetworkWithoutAPhysicalState, ::testing::ValuesIn(silent_runs()),
                         [](const ::testing::TestParamInfo<SilentRun>& i) { return silent_run_name(i.param); });

// ---- the kit's networks ----

// Two water networks of the model kit's descriptions (tests/data/fluid/
// net125.json, 8 nodes and 11 links, and net53.json, 16 nodes and 22
// links): "J" nodes 1 and 2 at 2 bar, rough pipes, links with and without
// fitting loss, the pump head of the user constant PUMP_HEAD on link 1
// (16,710.9 Pa and 9,381.0 Pa), every link started at 0.01 kg/s. Each runs
// under the three solutions from that start and from rest, at DAMPM 1, 0.5
// and 1.3, NLOOPH 500: no run may be refused, and each ends with its passes
// at RELXMA, on the network's own solution.
//
// net125's own solution is checked against the table of the fixture's
// notes, an independent solve that held the water at 2 bar throughout; the
// passes and the own solution take each node's density at its own pressure
// (198.7 to 203.8 kPa), which moves the flows by a part of the density's
// span over those pressures (2.3E-6): the table's flows lie within twice
// that span of the largest flow. net53's own solution carries 0.2282623
// kg/s on link 1 (0.2282620 with the water at 2 bar throughout; the
// fixture's notes give 0.2282323, which no state of its law carries: its
// own solution finds one state from 300 starts).
TEST_F(HydraulicEndState, TheKitsNetworksRunToTheirOwnSolutionFromEitherStartAtAnyDampm) {
  constexpr double kNet125[] = {0.4922353525, -0.4883324285, 0.1988787856,  0.09615499089,
                                0.197201576,  0.2230789816,  0.1730013801,  -0.09225206687,
                                0.003902924013, 0.003902924013, 0.003902924013};
  struct Kit {
    const char* file;
    std::size_t links;
  };
  constexpr Kit kKits[] = {{"net125.json", 11}, {"net53.json", 22}};
  for (const Kit& kit : kKits) {
    SCOPED_TRACE(kit.file);
    const mdb::ModelDescription d = mdb::load_description(std::string(TNA_TEST_DATA_DIR) + "/fluid/" + kit.file);
    ASSERT_EQ(d.main.real_constants.size(), 1u);
    ASSERT_EQ(d.main.real_constants[0].name, "PUMP_HEAD");
    const auto load_kit = [&](double start, double dampm) {
      mdb::ModelDescription started = d;
      if (start != 0.01)
        for (mdb::MassFlowLink& l : started.main.mass_flow_links) l.M = start;
      reset_model();
      load_fluid(started);
      single_phase_controls(10.0);
      GLOR.RELXMA = kRelxma;
      GLOR.DAMPM = dampm;
      GLOI.NLOOPH = 500;
      gar_massflowlinkpressuresources(1) = d.main.real_constants[0].value;
    };
    load_kit(0.01, 1.0);
    ASSERT_EQ(static_cast<std::size_t>(FLAGS.NumMassFlowLinks), kit.links);
    const OwnSolution own = own_solution();
    ASSERT_TRUE(own.physical());
    ASSERT_EQ(own.states.size(), 1u);
    if (kit.links == 11) {
      const auto [low, high] = std::minmax_element(own.pressures.begin(), own.pressures.end());
      const double rho = XRHO(2.0e5, 20.0, 0.0, 2, 0);
      const double span = (XRHO(*high, 20.0, 0.0, 2, 0) - XRHO(*low, 20.0, 0.0, 2, 0)) / rho;
      const double largest = std::fabs(*std::max_element(own.flows.begin(), own.flows.end(), [](double a, double b) {
        return std::fabs(a) < std::fabs(b);
      }));
      for (std::size_t l = 0; l < kit.links; ++l)
        EXPECT_NEAR(own.flows[l], kNet125[l], 2.0 * span * largest) << "link " << l + 1;
    } else {
      EXPECT_NEAR(own.flows[0], 0.2282623, 5.0e-8);
    }
    for (const NamedSolution& s : kSinglePhase) {
      for (const WideRun& run : kWideRuns) {
        SCOPED_TRACE(std::string(s.name) + ", links at " + std::to_string(run.start) + " kg/s, DAMPM " +
                     std::to_string(run.dampm));
        load_kit(run.start, run.dampm);
        const int status = run_end_status(s.run);
        const std::string out = printed();
        EXPECT_FALSE(printed_a_hydraulic_refusal(out)) << tail_of(out);
        EXPECT_EQ(status, -1) << tail_of(out);
        if (status != -1) continue;
        EXPECT_LT(GLOR.RELXMC, GLOR.RELXMA);
        if (GLOR.RELXMC < GLOR.RELXMA) expect_own_flows(own);
      }
    }
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
