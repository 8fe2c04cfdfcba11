// The independent solves of row networks: own_solution with the row scan's
// starts (tests/fluid/random_networks.hpp, tests/fluid/row_networks.hpp),
// with node mass sources in the free nodes' balances, and the damped Newton
// (damped_newton), on the five row networks of tests/data/fluid/rows/: rows
// of links between two "J" nodes a few to some hundred Pa apart about 2 bar,
// dead-end branches, smooth walls and node mass sources (put on after
// loading, as a model's blocks would). Each is checked against every
// physical state the fixtures' README lists, found there by a solve of the
// links' law written independently of this code base (MINPACK's hybrid and
// Levenberg-Marquardt methods and a damped Newton from many starts, each
// root polished, water at each node's pressure), printed to ten digits in
// the flows and to 1E-3 Pa in the pressures. And the networks the
// benchmark draws (row_network) load as drawn, its junction rows too, whose
// law is checked against the momentum-flux table at rest.
#include "tests/fluid/row_networks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fluid/fluid_node_rules.hpp"
#include "fluidprops/dispatchers.hpp"
#include "tests/fluid/fluid_fixture.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/fluid/random_networks.hpp"
#include "tools/mdb_writer/description_json.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// A state the README lists: each link's flow (by its nodes' numbers, kg/s)
// and each node's pressure (by number from 101, Pa).
struct ListedLink {
  std::int32_t first, second;
  double flow;
};
struct ListedState {
  std::vector<ListedLink> links;
  std::vector<double> pressures;
};
// Where the README's damped Newton ends from a start; kOpen where the
// README does not say.
enum class Ends { kOnState, kNotPhysical, kNoState, kOpen };
struct ListedNetwork {
  const char* file;
  std::vector<std::pair<std::int32_t, double>> sources;  // node number, kg/s
  std::vector<ListedState> physical;                     // every physical state
  // The damped Newton from rest and from 0.01 kg/s: where it ends, and on
  // which listed state (index) where on one.
  Ends from_rest, from_flowing;
  std::size_t rest_state = 0, flowing_state = 0;
};

const std::vector<ListedNetwork>& listed_networks() {
  static const std::vector<ListedNetwork> networks = {
      {"row18.json",
       {},
       {{{{101, 102, 0.001478231024},
          {102, 106, 0.0},
          {103, 102, -0.001478231024},
          {103, 104, 0.001478231024},
          {105, 104, -0.001478231024},
          {106, 107, 0.0},
          {107, 106, 0.0}},
         {200003.291, 200000.090, 199996.887, 199989.958, 199996.709, 200000.090, 200000.090}}},
       Ends::kOnState,
       Ends::kOnState},
      {"row148.json",
       {{105, -0.01}},
       {{{{101, 102, 0.006899784892},
          {102, 103, 0.006899784892},
          {103, 104, 0.006899784892},
          {104, 105, 0.006899784892},
          {105, 106, -0.003100215108}},
         {199971.194, 200121.915, 200122.141, 200104.176, 200085.911, 200028.806}},
        {{{101, 102, 0.01753931216},
          {102, 103, 0.01753931216},
          {103, 104, 0.01753931216},
          {104, 105, 0.01753931216},
          {105, 106, 0.007539312164}},
         {199971.194, 200945.121, 200946.584, 200879.913, 200811.472, 200028.806}}},
       Ends::kOnState,
       Ends::kOnState,
       0,
       1},
      {"row168.json",
       {{105, 1.0e-8}},
       {{{{102, 101, 0.0005911820041},
          {102, 103, -0.0005911720041},
          {103, 104, -0.0005911720041},
          {105, 102, 1.0e-8},
          {105, 106, 0.0}},
         {199991.645, 200002.202, 200002.421, 200008.355, 200002.202, 200002.202}}},
       Ends::kOpen,
       Ends::kOpen},
      {"row342.json",
       {{102, -1.0e-6}, {105, -0.05}},
       {{{{101, 102, 0.02762526921}, {102, 104, 0.05}, {103, 102, 0.02237573079}, {104, 105, 0.05}},
         {200118.021, 194889.660, 199881.979, 156313.040, 142589.688}}},
       Ends::kNotPhysical,
       Ends::kOpen},
      {"row32.json",
       {{102, -0.05}, {104, -0.05}, {107, -1.0e-4}, {108, 0.05}, {111, 1.0e-6}},
       {{{{101, 102, 0.02221739013},
          {102, 103, 0.02211739013},
          {102, 107, -0.0499},
          {103, 104, 0.02211839013},
          {103, 110, -1.0e-6},
          {104, 105, -0.02788160987},
          {105, 106, -0.02788160987},
          {107, 108, -0.05},
          {108, 109, 0.0},
          {110, 111, -1.0e-6}},
         {199997.143, 200064.661, 199038.799, 198732.510, 199219.194, 200002.857, 423937.211, 641841.251, 641841.251,
          199038.799, 199038.799}}},
       Ends::kNoState,
       Ends::kNoState},
  };
  return networks;
}

// The README's figures: flows to ten significant digits (within 1E-9 of the
// state's largest flow), pressures to 1E-3 Pa.
constexpr double kListedFlow = 1.0e-9, kListedPressure = 0.5e-3 + 1.0e-9;

class RowNetworks : public FluidFixture {
 protected:
  void load(const ListedNetwork& n) {
    reset_model();
    load_fluid(mdb::load_description(std::string(TNA_TEST_DATA_DIR) + "/fluid/rows/" + n.file));
    for (const auto& [number, source] : n.sources) {
      const std::int32_t k = index(number);
      gar_fluidnodemassflowsources(k) = source;
      gar_fluidnodemasssourcetemps(k) = gar_fluidnodetemps(k);
    }
  }
  // The loaded fluid node of a number, 0 where none.
  static std::int32_t index(std::int32_t number) {
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
      if (gar_fluidnodenums(k) == number) return k;
    return 0;
  }
  // The loaded link from node number a to b (the fixtures have one each way).
  static std::int32_t link(std::int32_t a, std::int32_t b) {
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l)
      if (network_first(l) == index(a) && network_second(l) == index(b)) return l;
    return 0;
  }
  // How far a state is from a listed one: its largest flow difference over
  // the listed state's largest flow, and its largest pressure difference.
  struct Apart {
    double flow = 0.0, pressure = 0.0;
  };
  static Apart apart(const NetworkState& st, const ListedState& listed) {
    double largest = 0.0;
    for (const ListedLink& l : listed.links) largest = std::fmax(largest, std::fabs(l.flow));
    Apart d;
    for (const ListedLink& l : listed.links) {
      const std::int32_t k = link(l.first, l.second);
      if (k == 0) return {INFINITY, INFINITY};
      d.flow = std::fmax(d.flow, std::fabs(st.flows[static_cast<std::size_t>(k - 1)] - l.flow) / largest);
    }
    for (std::size_t i = 0; i < listed.pressures.size(); ++i) {
      const std::int32_t k = index(101 + static_cast<std::int32_t>(i));
      if (k == 0) return {INFINITY, INFINITY};
      d.pressure =
          std::fmax(d.pressure, std::fabs(st.pressures[static_cast<std::size_t>(k - 1)] - listed.pressures[i]));
    }
    return d;
  }
  static bool on(const NetworkState& st, const ListedState& listed) {
    const Apart d = apart(st, listed);
    return d.flow <= kListedFlow && d.pressure <= kListedPressure;
  }
  // The largest miss of a state's drops from its links' laws (Pa), the law
  // of tests/fluid/friction_law.hpp at each node's water at its pressure in
  // the state, and of its free nodes' balances with their sources (kg/s).
  static Apart law_residuals(const NetworkState& st) {
    std::vector<PipeEnd> ends;
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
      const double p = st.pressures[static_cast<std::size_t>(k - 1)], t = gar_fluidnodetemps(k);
      const std::int32_t node = FLAGS.NumThermalNodes + k;
      ends.push_back({gar_fluidnodeflowareas(k), gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k),
                      gar_fluidnodewallroughnesses(k), XRHO(p, t, 0.0, 2, node), XVISC(p, t, 0.0, 2, node)});
    }
    std::vector<double> balance(static_cast<std::size_t>(FLAGS.NumFluidNodes) + 1, 0.0);
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
      balance[static_cast<std::size_t>(k)] = gar_fluidnodemassflowsources(k);
    Apart r;
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
      const std::int32_t a = network_first(l), b = network_second(l);
      const double m = st.flows[static_cast<std::size_t>(l - 1)];
      const PipeEnd& ea = ends[static_cast<std::size_t>(a - 1)];
      const PipeEnd& eb = ends[static_cast<std::size_t>(b - 1)];
      const double gp = gar_massflowlinkfittinglosses(l);
      const double law = m > 0.0 ? link_drop(m, ea, eb, gp) : m < 0.0 ? -link_drop(-m, eb, ea, gp) : 0.0;
      const double drop = st.pressures[static_cast<std::size_t>(a - 1)] - st.pressures[static_cast<std::size_t>(b - 1)];
      r.pressure = std::fmax(r.pressure, std::fabs(law - drop));
      balance[static_cast<std::size_t>(a)] -= m;
      balance[static_cast<std::size_t>(b)] += m;
    }
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
      if (!fixed_pressure(k)) r.flow = std::fmax(r.flow, std::fabs(balance[static_cast<std::size_t>(k)]));
    return r;
  }
};

// The own solution, from its own starts and the row scan's, finds every
// physical state listed and no other physical one; each meets the law to
// 1E-6 Pa in every link's drop and balances every free node with its
// source to 1E-15 kg/s, and law_miss (the benchmark's measure) finds it on
// the law to 1E-12 of its largest flow.
TEST_F(RowNetworks, TheOwnSolutionFindsEveryListedPhysicalStateAndNoOther) {
  for (const ListedNetwork& n : listed_networks()) {
    SCOPED_TRACE(n.file);
    load(n);
    OwnStarts starts;
    starts.every = true;
    starts.guesses = row_scan_guesses();
    const OwnSolution own = own_solution(starts);
    std::size_t physical = 0;
    for (const NetworkState& st : own.states) {
      if (!st.physical()) continue;
      ++physical;
      const Apart r = law_residuals(st);
      EXPECT_LE(r.pressure, 1.0e-6);
      EXPECT_LE(r.flow, 1.0e-15);
      const LawMiss miss = law_miss({st.pressures, st.flows});  // the benchmark's measure, in flow terms
      EXPECT_LE(std::fmax(miss.link, miss.node), 1.0e-12);
    }
    EXPECT_EQ(physical, n.physical.size());
    for (std::size_t i = 0; i < n.physical.size(); ++i) {
      bool found = false;
      Apart nearest{INFINITY, INFINITY};
      for (const NetworkState& st : own.states) {
        found = found || on(st, n.physical[i]);
        const Apart d = apart(st, n.physical[i]);
        if (d.flow < nearest.flow) nearest = d;
      }
      EXPECT_TRUE(found) << "listed state " << i + 1 << ": the nearest own state is " << nearest.flow
                         << " of the largest flow and " << nearest.pressure << " Pa off";
    }
  }
}

// The row scan starts next to every listed physical state: within 1E-6 of
// its largest flow in every link (the scan takes the water at the loaded
// pressures, which moves the flows by up to 3.2E-7 of the largest, as the
// README found), in the dead ends too.
TEST_F(RowNetworks, TheRowScanStartsNextToEveryListedPhysicalState) {
  for (const ListedNetwork& n : listed_networks()) {
    SCOPED_TRACE(n.file);
    load(n);
    const std::vector<NetworkGuess> guesses = row_scan_guesses();
    for (std::size_t i = 0; i < n.physical.size(); ++i) {
      double nearest = INFINITY;
      for (const NetworkGuess& g : guesses) {
        NetworkState st;
        st.flows = g.flows;
        st.pressures = g.pressures;
        nearest = std::fmin(nearest, apart(st, n.physical[i]).flow);
      }
      EXPECT_LE(nearest, 1.0e-6) << "listed state " << i + 1 << " of " << guesses.size() << " scanned";
    }
  }
}

// The damped Newton from the loaded pressures, every link at rest or at
// 0.01 kg/s, ends where the README says its damped Newton ends: on a listed
// state (ROW18 from either start; ROW148: A from rest, B from 0.01 kg/s),
// on a state out of the range (ROW342 from rest, the row's second
// crossing), or on none (ROW32 from either start, whose one state lies at
// 6.4 bar in a branch). Where the README does not say, it ends on a listed
// physical state or on none.
TEST_F(RowNetworks, TheDampedNewtonEndsFromEachStartAsListed) {
  for (const ListedNetwork& n : listed_networks()) {
    for (const double start : {0.0, 0.01}) {
      SCOPED_TRACE(std::string(n.file) + " from " + std::to_string(start) + " kg/s");
      load(n);
      const OwnSolution newton = damped_newton(start);
      const Ends ends = start == 0.0 ? n.from_rest : n.from_flowing;
      if (ends == Ends::kNoState) {
        EXPECT_TRUE(newton.states.empty());
        continue;
      }
      if (ends == Ends::kOpen && newton.states.empty()) continue;
      ASSERT_EQ(newton.states.size(), 1u);
      const NetworkState& st = newton.states.front();
      if (ends == Ends::kOpen) {
        EXPECT_TRUE(st.physical() && std::any_of(n.physical.begin(), n.physical.end(),
                                                 [&](const ListedState& listed) { return on(st, listed); }));
        continue;
      }
      EXPECT_EQ(st.physical(), ends == Ends::kOnState);
      if (ends == Ends::kOnState) {
        const ListedState& listed = n.physical[start == 0.0 ? n.rest_state : n.flowing_state];
        const Apart d = apart(st, listed);
        EXPECT_TRUE(on(st, listed)) << d.flow << " of the largest flow and " << d.pressure << " Pa off";
      }
    }
  }
}

// The networks the benchmark draws load as drawn: a row between two "J"
// nodes at their drawn pressures, every node's pipe (the area of its bore
// in double precision), every link with its GP, and each source on its
// node.
TEST_F(RowNetworks, DrawnRowNetworksLoadAsDrawn) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Network net = row_network(seed);
    reset_model();
    load_fluid(network_description(net, 0.0));
    set_sources(net);
    ASSERT_EQ(FLAGS.NumFluidNodes, static_cast<std::int32_t>(net.nodes.size()));
    ASSERT_EQ(FLAGS.NumMassFlowLinks, static_cast<std::int32_t>(net.links.size()));
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
      const NetNode& d = net.nodes[static_cast<std::size_t>(k - 1)];
      EXPECT_EQ(gar_fluidnodenums(k), k);
      EXPECT_EQ(fixed_pressure(k), d.status == 'J');
      EXPECT_EQ(gar_fluidnodepressures(k), d.pressure);
      EXPECT_EQ(gar_fluidnodeflowareas(k), 3.1415926535897931 * d.bore * d.bore / 4.0);
      EXPECT_EQ(gar_fluidnodewallroughnesses(k), d.roughness);
      EXPECT_EQ(gar_fluidnodemassflowsources(k), d.source);
    }
    for (const NetLink& l : net.links) {
      bool found = false;
      for (std::int32_t k = 1; k <= FLAGS.NumMassFlowLinks; ++k)
        found = found || (network_first(k) == l.first && network_second(k) == l.second &&
                          gar_massflowlinkfittinglosses(k) == l.gp);
      EXPECT_TRUE(found) << "link " << l.first << " -> " << l.second;
    }
  }
}

// The benchmark's junction rows load as drawn: their "Q" and "S" nodes
// with those statuses, the valve closed. Their law reads the momentum-flux
// table: a link at rest into a "Q" node (its first node neither "Q" nor
// "S") whose other links feed the node asks their flux there, q^2 /
// (rho A^2) of the node (the row for m <= 0), none where they leave it, and
// nothing just above rest (the row "otherwise"); a link between ordinary
// nodes asks what link_drop asks, either way.
TEST_F(RowNetworks, JunctionRowsLoadAsDrawnAndTheirLawReadsTheMomentumFluxTable) {
  int rows = 0, rests = 0;
  for (std::uint64_t seed = 1; rows < 12 && seed <= 400; ++seed) {
    const Network net = row_class_network(seed);
    if (net.drawn != 'a') continue;
    ++rows;
    SCOPED_TRACE("seed " + std::to_string(seed));
    reset_model();
    load_fluid(network_description(net, 0.0));
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
      EXPECT_EQ(gar_fluidnodestatuses(k)[0], net.nodes[static_cast<std::size_t>(k - 1)].status);
    if (net.valve > 0) {
      const NetLink& v = net.links[static_cast<std::size_t>(net.valve - 1)];
      EXPECT_EQ(v.gp, 0.0);
      EXPECT_GT(net.valve_open, 0.0);
    }
    std::vector<double> p;
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) p.push_back(gar_fluidnodepressures(k));
    const std::vector<PipeEnd> ends = network_pipe_ends(p);
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
      const std::int32_t f = network_first(l), s = network_second(l);
      const char cf = gar_fluidnodestatuses(f)[0], cs = gar_fluidnodestatuses(s)[0];
      if (cf != 'Q' && cf != 'S' && cs != 'Q' && cs != 'S') {
        const PipeEnd& a = ends[static_cast<std::size_t>(f - 1)];
        const PipeEnd& b = ends[static_cast<std::size_t>(s - 1)];
        const double gp = gar_massflowlinkfittinglosses(l);
        if (gp == 0.0) continue;
        EXPECT_NEAR(junction_link_drop(0.01, a, b, gp, cf, cs, 0.0, 0.0), link_drop(0.01, a, b, gp),
                    1.0e-12 * std::fabs(link_drop(0.01, a, b, gp)));
        EXPECT_NEAR(junction_link_drop(-0.01, a, b, gp, cf, cs, 0.0, 0.0), -link_drop(0.01, b, a, gp),
                    1.0e-12 * std::fabs(link_drop(0.01, b, a, gp)));
        continue;
      }
      if (cs != 'Q' || cf == 'Q' || cf == 'S' || network_closed(l)) continue;
      // Every other link of the node feeds it 0.02 kg/s (whichever of them
      // the table takes), then every one leaves it.
      ++rests;
      std::vector<double> flows(static_cast<std::size_t>(FLAGS.NumMassFlowLinks), 0.0);
      for (const double sign : {1.0, -1.0}) {
        for (std::int32_t o = 1; o <= FLAGS.NumMassFlowLinks; ++o)
          if (o != l && (network_first(o) == s || network_second(o) == s))
            flows[static_cast<std::size_t>(o - 1)] = (network_second(o) == s ? 0.02 : -0.02) * sign;
        const PipeEnd& e = ends[static_cast<std::size_t>(s - 1)];
        EXPECT_EQ(network_law_drop(l, 0.0, ends, &flows), sign > 0.0 ? 0.02 * 0.02 / (e.density * e.area * e.area) : 0.0);
        EXPECT_NEAR(network_law_drop(l, kJustAboveRest, ends, &flows), 0.0, 1.0e-150);
      }
    }
  }
  EXPECT_EQ(rows, 12);
  EXPECT_GT(rests, 0);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
