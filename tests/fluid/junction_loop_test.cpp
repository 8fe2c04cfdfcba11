// A water loop whose two parallel branches, of different bores, leave a
// splitter and rejoin at a junction of status "Q"; a valve closes one
// branch during an FLTNTS run, which then rests on the junction. A link into
// a "Q" node takes the momentum flux the junction's other link feeds it on
// one side of rest only (m4 = q^2 / (rho A^2) for flows into the junction's
// far side, m2 for flows out of it), so that its law jumps at rest: at rest
// it meets any drop between the jump's two sides, and the closed branch
// must settle there, its pressures anywhere in that band, without the
// passes taking it for a state off its law or swinging its dead end's
// pressure from one side of the jump to the other pass after pass.
//
// The benchmark's junction rows with a valve (row_class_network, class
// "a") close it call by call as its transient does; and one closed at once
// on the flowing network, in a call that NLOOPH ends, carries nothing
// after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "fluid/fltnts.hpp"
#include "fluid/hydraulics.hpp"
#include "frame/strings.hpp"
#include "runtime/text.hpp"
#include "tests/fluid/fluid_fixture.hpp"
#include "tests/fluid/hydraulic_work.hpp"
#include "tests/fluid/random_networks.hpp"
#include "tests/fluid/row_networks.hpp"
#include "tests/fluid/single_phase_models.hpp"
#include "frame/run_end.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// The loop: "J" node 1, a pump head on link 1 -> 2, the splitter 3, the
// open branch 3 -> 4 -> 5 (10 mm), the junction 5, the return 5 -> 6 -> 1;
// the closing branch from 3 through `branch_nodes` nodes of 6 mm to 5, its
// valve on its first link (at the splitter) or its last (at the junction),
// its links pointing along the flow or against it.
struct Loop {
  char splitter;
  bool valve_at_junction, against_flow;
  double head;  // Pa
  std::int32_t branch_nodes;
};
void PrintTo(const Loop& l, std::ostream* os) {
  *os << "splitter " << l.splitter << ", valve at the " << (l.valve_at_junction ? "junction" : "splitter")
      << (l.against_flow ? ", links against the flow" : "") << ", head " << l.head << " Pa, " << l.branch_nodes
      << " branch nodes";
}

mdb::ModelDescription junction_loop(const Loop& loop, char junction) {
  mdb::ModelDescription d = fluid_model("JLOOP");
  const auto node = [](std::int32_t k, char status, double bore, double length) {
    mdb::FluidNode n = pipe_node(k, status);
    n.FD = bore;
    n.FLA = 3.1415926535897931 * bore * bore / 4.0;
    n.FL = length;
    return n;
  };
  d.main.fluid_nodes = {node(1, 'J', 0.01, 0.5), node(2, 'F', 0.01, 0.5), node(3, loop.splitter, 0.01, 0.2),
                        node(4, 'F', 0.01, 1.0), node(5, junction, 0.01, 0.2), node(6, 'F', 0.01, 0.5)};
  for (std::int32_t k = 0; k < loop.branch_nodes; ++k) d.main.fluid_nodes.push_back(node(7 + k, 'F', 0.006, 1.0));
  d.main.mass_flow_links = {flow(here(1), here(2)), flow(here(2), here(3)), flow(here(3), here(4)),
                            flow(here(4), here(5)), flow(here(5), here(6)), flow(here(6), here(1))};
  const auto branch_link = [&](std::int32_t a, std::int32_t b) {
    return loop.against_flow ? flow(here(b), here(a), -0.01) : flow(here(a), here(b));
  };
  std::int32_t at = 3;
  for (std::int32_t k = 0; k < loop.branch_nodes; ++k) {
    d.main.mass_flow_links.push_back(branch_link(at, 7 + k));
    at = 7 + k;
  }
  d.main.mass_flow_links.push_back(branch_link(at, 5));
  std::stable_sort(d.main.mass_flow_links.begin(), d.main.mass_flow_links.end(),
                   [](const mdb::MassFlowLink& a, const mdb::MassFlowLink& b) { return a.first.node < b.first.node; });
  return d;
}

// What an FLTNTS run of the loop did, step by step.
struct LoopRun {
  int status = 0;
  std::map<double, std::int32_t> passes;  // the hydraulic passes of the step ending at each time
  std::int32_t unconverged = 0;           // steps whose passes ended above RELXMA
  std::string line;                       // the run's line on the terminal
  std::vector<double> flows;              // at the end
  std::vector<std::int32_t> branch_links;
};

class JunctionLoop : public FluidFixture {
 protected:
  // FLTNTS over 60 s of 1 s steps, the valve (GP 0.5 open) closing from 10
  // s to 20 s.
  LoopRun run_loop(const Loop& loop, char junction) {
    reset_model();
    load_fluid(junction_loop(loop, junction));
    single_phase_controls(60.0);
    GLOI.NLOOPH = 100;
    gar_massflowlinkpressuresources(1) = loop.head;
    LoopRun r;
    std::int32_t valve = 0;
    const std::int32_t valve_far = loop.valve_at_junction ? 5 : 7, valve_near = loop.valve_at_junction ? 6 + loop.branch_nodes : 3;
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
      const std::int32_t a = gar_fluidnodenums(gar_massflowlinkcondnodepairs(2 * l - 1));
      const std::int32_t b = gar_fluidnodenums(gar_massflowlinkcondnodepairs(2 * l));
      if ((a == valve_far && b == valve_near) || (a == valve_near && b == valve_far)) valve = l;
      if (a >= 7 || b >= 7) r.branch_links.push_back(l);
    }
    EXPECT_NE(valve, 0);
    ModelBlocks b;
    b.V10001 = [&] {
      const double t = GLOR.TIMEN, open = t <= 10.0 ? 1.0 : t >= 20.0 ? 0.0 : (20.0 - t) / 10.0;
      gar_massflowlinkfittinglosses(valve) = 0.5 * open;
      if (text_trimmed(gcc_getsoltyp().view()) == "FLUID") ++r.passes[t];
    };
    b.V20001 = [&] { r.unconverged += GLOR.RELXMC >= GLOR.RELXMA ? 1 : 0; };
    b.OUTPUT = [] {};
    register_model_blocks(b);
    r.status = run_end_status([] { FLTNTS(); });
    r.line = run_end_line(0, "JLOOP", "JLOOP.out");
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) r.flows.push_back(gar_massflowlinkflowrates(l));
    return r;
  }
};

std::vector<Loop> loops() {
  std::vector<Loop> all;
  for (const char splitter : {'F', 'Q'})
    for (const bool at_junction : {false, true})
      for (const bool against : {false, true})
        for (const double head : {200.0, 2000.0, 20000.0})
          for (const std::int32_t nodes : {1, 2}) all.push_back({splitter, at_junction, against, head, nodes});
  return all;
}

// Every step converges, the run says nothing on the terminal (no line at
// its end), the closed
// branch carries nothing, and once the valve has closed (from 25 s) a step
// takes no more passes than the same loop with an ordinary "F" junction
// takes, plus 2.
TEST_F(JunctionLoop, AClosedBranchRestingOnAJunctionSettles) {
  for (const Loop& loop : loops()) {
    SCOPED_TRACE(::testing::PrintToString(loop));
    const LoopRun plain = run_loop(loop, 'F');
    const LoopRun r = run_loop(loop, 'Q');
    ASSERT_EQ(r.status, -1) << tail_of(printed());
    EXPECT_EQ(r.unconverged, 0);
    EXPECT_EQ(r.line, "") << tail_of(printed());
    for (const std::int32_t l : r.branch_links)
      EXPECT_LE(std::fabs(r.flows[static_cast<std::size_t>(l - 1)]), GLOR.MINFLO) << "link " << l;
    std::int32_t most_plain = 0, most = 0;
    for (const auto& [t, n] : plain.passes)
      if (t >= 25.0) most_plain = std::max(most_plain, n);
    for (const auto& [t, n] : r.passes)
      if (t >= 25.0) most = std::max(most, n);
    EXPECT_LE(most, most_plain + 2);
  }
}

class JunctionRows : public FluidFixture {
 protected:
  // The drawn network with every link at `start` kg/s, its valve's GP
  // `valve_gp`, under the benchmark's controls (set_network_controls,
  // RELXMA 1E-10) at `dampm`; its valve's loaded link.
  std::int32_t load_row(Network net, double start, double dampm, double valve_gp) {
    net.links[static_cast<std::size_t>(net.valve - 1)].gp = valve_gp;
    reset_model();
    load_fluid(network_description(net, start));
    set_heads(net);
    set_sources(net);
    set_network_controls(1.0e-10, dampm);
    const NetLink& valve = net.links[static_cast<std::size_t>(net.valve - 1)];
    for (std::int32_t k = 1; k <= FLAGS.NumMassFlowLinks; ++k)
      if (network_first(k) == valve.first && network_second(k) == valve.second) return k;
    ADD_FAILURE() << "the valve is not loaded";
    return 1;
  }
  // The drawn junction rows with a valve among seeds [first, last].
  static std::vector<std::uint64_t> valve_rows(std::uint64_t first, std::uint64_t last) {
    std::vector<std::uint64_t> seeds;
    for (std::uint64_t seed = first; seed <= last; ++seed) {
      const Network net = row_class_network(seed);
      if (net.drawn == 'a' && net.valve > 0) seeds.push_back(seed);
    }
    return seeds;
  }
};

// The benchmark's closing transient (its valve's GP open times each of
// kValveSteps, then 0 for kValveClosedCalls calls, each call from the state
// the last left): a call that starts from the state the call before
// converged on, nothing changed, starts within RELXMA of a state and meets
// it in its first pass. The closed branch rests on its junctions there,
// where a link's law jumps at rest and the flux of the flow that feeds the
// junction moves with that flow's last change (within RELXMA of it), so that
// the rest's band is known to that change, no better.
TEST_F(JunctionRows, ACallAfterTheValveClosedConvergesInItsFirstPass) {
  const std::vector<std::uint64_t> seeds = valve_rows(5901, 6300);
  ASSERT_GE(seeds.size(), 20u);
  std::vector<double> steps(std::begin(kValveSteps), std::end(kValveSteps));
  steps.insert(steps.end(), kValveClosedCalls, 0.0);
  for (const std::uint64_t seed : seeds) {
    const Network net = row_class_network(seed);
    for (const double start : {0.01, 0.0}) {
      for (const double dampm : {1.0, 0.5}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " start " + std::to_string(start) + " DAMPM " +
                     std::to_string(dampm));
        const std::int32_t valve = load_row(net, start, dampm, 0.0);
        TestHydraulicWork work;
        work.build();
        bool closed_and_converged = false;
        for (std::size_t call = 0; call < steps.size(); ++call) {
          gar_massflowlinkfittinglosses(valve) = net.valve_open * steps[call];
          HydraulicOutcome h{};
          if (run_end_status([&] { h = FLHYSL(work.work(), 0, 0.0); }) != -1) break;
          if (closed_and_converged) {
            EXPECT_EQ(h.passes, 1) << "call " << call + 1;
          }
          closed_and_converged = steps[call] == 0.0 && h.converged == 1;
        }
      }
    }
  }
}

// A valve closed at once on the flowing network (its GP from open to 0
// between two calls), in a call that NLOOPH ends after 1 to 5 passes: a
// closed link carries nothing, whatever state the call ends on.
TEST_F(JunctionRows, AValveClosedOnFlowsCarriesNothingWhereNloophEndsTheCall) {
  const std::vector<std::uint64_t> seeds = valve_rows(1, 600);
  ASSERT_GE(seeds.size(), 20u);
  std::int32_t unconverged = 0;
  for (const std::uint64_t seed : seeds) {
    const Network net = row_class_network(seed);
    for (const std::int32_t nlooph : {1, 2, 3, 5})
      for (const double dampm : {1.0, 0.5}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " NLOOPH " + std::to_string(nlooph) + " DAMPM " +
                     std::to_string(dampm));
        const std::int32_t valve = load_row(net, 0.01, dampm, net.valve_open);
        TestHydraulicWork work;
        work.build();
        HydraulicOutcome h{};
        if (run_end_status([&] { h = FLHYSL(work.work(), 0, 0.0); }) != -1 || h.converged != 1) continue;
        ASSERT_NE(gar_massflowlinkflowrates(valve), 0.0);
        gar_massflowlinkfittinglosses(valve) = 0.0;
        GLOI.NLOOPH = nlooph;
        if (run_end_status([&] { h = FLHYSL(work.work(), 0, 0.0); }) != -1) continue;
        unconverged += h.converged == 1 ? 0 : 1;
        EXPECT_EQ(gar_massflowlinkflowrates(valve), 0.0);
      }
  }
  EXPECT_GT(unconverged, 100);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
