// The mass check after a single-phase step and the refusal at the start: a
// node is judged against its own flows, source and storage. Its rounding
// allowance comes from the law links of its own group (the node and the free
// nodes low-pressure-drop links join it to), never from the rest of the
// network, and the network's throughput counts only where all of the node's
// own terms are residues within MINFLO; so a mass source with nowhere to go
// is refused above MINFLO whatever the network beside it carries. A source
// at a node no active link joins is refused when the solution starts, or
// after the step in which the model's blocks set it.
#include "fluid/mass_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fluid/hydraulics.hpp"
#include "fluid/ordering.hpp"
#include "fluid/skyline.hpp"
#include "fluidprops/dispatchers.hpp"
#include "tests/fluid/hydraulic_work.hpp"
#include "tests/fluid/single_phase_models.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class MassCheck : public FluidFixture {};

// The allowance the check states for one law link: four rounding units
// (eps) of the magnitudes of its two pressures, times its conductance.
double link_allowance(double t, double p1, double p2) {
  return 4.0 * std::numeric_limits<double>::epsilon() * t * (std::fabs(p1) + std::fabs(p2));
}

// Fluid nodes 1 (J), 2, 3, 4 (F), 5 (J), 6 (F), 7 (J) at about 1 bar:
//   link 1  1 -> 2  law, t 1500        link 4  3 -> 4  law, t 2500
//   link 2  2 -> 3  low pressure drop  link 5  4 -> 5  law, t 1000
//   link 3  2 -> 6  closed (GP 0)      link 6  5 -> 7  law, t 1.0E6
// 10 g/s along 1-2-3-4-5 and 1 kg/s on 5-7: every balance closed. Nodes 2
// and 3 form one group; node 6 is a closed volume; link 6 joins two nodes of
// fixed pressure and so no group, though it is by far the network's largest
// term, in conductance and in flow.
constexpr double kGroupedFlow = 0.01, kGroupedThroughput = 1.0;
mdb::ModelDescription grouped_network() {
  mdb::ModelDescription d = fluid_model("GROUPS");
  for (std::int32_t k = 1; k <= 7; ++k) {
    mdb::FluidNode n = pipe_node(k, k == 1 || k == 5 || k == 7 ? 'J' : 'F');
    n.P = 1.0e5 + 10.0 * (7 - k);
    d.main.fluid_nodes.push_back(n);
  }
  const double m = kGroupedFlow;
  d.main.mass_flow_links = {flow(here(1), here(2), m),   flow(here(2), here(3), m),
                            flow(here(2), here(6), 0.0), flow(here(3), here(4), m),
                            flow(here(4), here(5), m),   flow(here(5), here(7), kGroupedThroughput)};
  return d;
}

// A leak (a source the flows do not carry) at one node, at the edge of what
// the check lets pass, worked out here from the node's own terms: the largest
// of MINFLO, its group's rounding allowance and the leak L at which L / (own
// flows + L) reaches RELXMA. Just under the edge (0.9 of it) the step passes
// (no imbalance, or one within RELXMA); just over it (1.1) and ten times
// above it the step is refused at that node, whatever the network's largest
// flow (100 times the node's). The flows balance exactly, so the leak is the
// node's whole imbalance: an allowance of another size than the one stated
// here fails a row.
TEST_F(MassCheck, ALeakIsRefusedAboveWhatTheNodesOwnTermsResolve) {
  const double conductance[] = {1500.0, -1.0, 0.0, 2500.0, 1000.0, 1.0e6};
  const std::int32_t state[] = {1, -1, 0, 1, 1, 1};
  load_fluid(grouped_network());
  const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  ASSERT_EQ(nl, 6);
  const auto p = [](std::int32_t k) { return gar_fluidnodepressures(k); };
  const double link1 = link_allowance(conductance[0], p(1), p(2));
  const double link4 = link_allowance(conductance[3], p(3), p(4));
  const double link5 = link_allowance(conductance[4], p(4), p(5));
  const double own = 2.0 * kGroupedFlow;  // each free node of the chain: its flow in and out
  struct Row {
    const char* name;
    std::int32_t node;
    double relxma, minflo;
    double own;        // the node's own flows
    double allowance;  // its group's rounding allowance
  };
  const Row rows[] = {
      {"a node of law links only: its own links' round-off", 4, 1.0e-9, 1.0e-12, own, link4 + link5},
      {"a node of law links only at a loose RELXMA: RELXMA of its own flows", 4, 1.0e-3, 1.0e-12, own, link4 + link5},
      {"a node with a low-drop link: its group's round-off (its own is link 1's)", 2, 1.0e-9, 1.0e-12, own,
       link1 + link4},
      {"its partner across the low-drop link: the same group's (its own is link 4's)", 3, 1.0e-9, 1.0e-12, own,
       link1 + link4},
      {"a closed volume: MINFLO, whatever the network beside it", 6, 1.0e-6, 1.0e-12, 0.0, 0.0},
      {"a closed volume at a loose RELXMA and MINFLO: MINFLO", 6, 1.0e-3, 1.0e-6, 0.0, 0.0},
  };
  for (const Row& row : rows) {
    const double edge = std::fmax(std::fmax(row.minflo, row.allowance), row.relxma * row.own / (1.0 - row.relxma));
    for (const double factor : {0.9, 1.1, 10.0}) {
      SCOPED_TRACE(std::string(row.name) + (factor < 1.0   ? ", just under"
                                            : factor < 2.0 ? ", just over"
                                                           : ", ten times above"));
      std::vector<double> matrix(nf, 0.0), pressures(nf), offsets(nl), conductances(conductance, conductance + nl),
          rhs(nf), rho(nf, 998.0), mu(nf), rates(nf, 0.0);
      std::vector<std::int32_t> states(state, state + nl), table(5 * nf);
      const HydraulicWork w{Vec<double>(matrix.data(), nf),  Vec<double>(pressures.data(), nf),
                            Vec<double>(offsets.data(), nl), Vec<double>(conductances.data(), nl),
                            Vec<double>(rhs.data(), nf),     Vec<std::int32_t>(states.data(), nl),
                            Vec<double>(rho.data(), nf),     Vec<double>(mu.data(), nf),
                            Vec<double>(rates.data(), nf),   Mat<std::int32_t>(table.data(), nf, 5)};
      GLOR.MINFLO = row.minflo;
      GLOR.RELXMA = row.relxma;
      gar_fluidnodemassflowsources(row.node) = factor * edge;
      MassCheckLists lists(nf);
      const MassResidual r = fluid_mass_residual(w, lists.work());
      gar_fluidnodemassflowsources(row.node) = 0.0;
      if (factor < 1.0) {
        EXPECT_LE(r.relative, row.relxma) << r.node;
      } else {
        EXPECT_EQ(r.node, row.node);
        EXPECT_GT(r.relative, row.relxma);
      }
      // The profile store is not the check's scratch.
      EXPECT_TRUE(std::all_of(matrix.begin(), matrix.end(), [](double v) { return v == 0.0; }));
    }
  }
}

// A ring of n water nodes (node 1 "J") of wide pipes, 0.5346 m across and
// 0.5 m long: laminar, R = 16 mu (2 FL) / (rho FD^2 FLA) = 2.5E-4 Pa s/kg per
// link at 20 degrees, so that a head of 0.005 Pa drives 0.4 kg/s round 50
// links (the flows start there). Node n + 1 is a closed volume (joined to
// node 2 by a link with GP 0), node n + 2 a node no link joins, node n + 3
// one joined to node 3 only by a link of letter "X".
constexpr double kWideBore = 0.5346;
mdb::ModelDescription wide_ring(std::int32_t n, double p) {
  mdb::ModelDescription d = ring_model(n, 0.4);
  for (mdb::FluidNode& f : d.main.fluid_nodes) {
    f.P = p;
    f.FD = kWideBore;
    f.FL = 0.5;
    f.FLA = 3.1415926535897931 * kWideBore * kWideBore / 4.0;
  }
  for (mdb::MassFlowLink& l : d.main.mass_flow_links) l.GP = 1.0e12;
  for (std::int32_t k = n + 1; k <= n + 3; ++k) {
    mdb::FluidNode x = d.main.fluid_nodes.back();
    x.number = k;
    d.main.fluid_nodes.push_back(x);
  }
  d.main.mass_flow_links.push_back({here(2), here(n + 1), 0.0, 0.0, 'A'});
  d.main.mass_flow_links.push_back({here(3), here(n + 3), 0.0, 1.0e12, 'X'});
  std::stable_sort(d.main.mass_flow_links.begin(), d.main.mass_flow_links.end(),
                   [](const mdb::MassFlowLink& a, const mdb::MassFlowLink& b) { return a.first.node < b.first.node; });
  return d;
}

constexpr std::int32_t kRing = 50;
constexpr std::int32_t kClosedVolume = kRing + 1, kUnlinked = kRing + 2, kBehindInactiveLink = kRing + 3;

TEST_F(MassCheck, ASourceWithNowhereToGoEndsEverySinglePhaseSolution) {
  enum class End { kRuns, kAtStart, kAfterStep };
  struct Row {
    const char* name;
    std::function<mdb::ModelDescription()> model;
    std::int32_t node;  // fluid node of the source (0: none)
    double source;      // its FM (kg/s)
    double set_at;      // the model's block sets it from this time on (0: in the description)
    End end;
  };
  const auto ring = [](double p) { return [p] { return wide_ring(kRing, p); }; };
  const Row rows[] = {
      {"the ring at 2 bar, no source", ring(2.0e5), 0, 0.0, 0.0, End::kRuns},
      {"the ring at 50 bar, no source", ring(50.0e5), 0, 0.0, 0.0, End::kRuns},
      {"a closed volume fed beside the ring at 2 bar", ring(2.0e5), kClosedVolume, 5.0e-5, 0.0, End::kAfterStep},
      {"a closed volume fed beside the ring at 50 bar", ring(50.0e5), kClosedVolume, 1.0e-3, 0.0, End::kAfterStep},
      {"a source at a node no link joins", ring(2.0e5), kUnlinked, 1.0e-3, 0.0, End::kAtStart},
      {"a source at a node joined by an inactive link only", ring(2.0e5), kBehindInactiveLink, 1.0e-3, 0.0,
       End::kAtStart},
      {"a source the model's block sets at a node no link joins", ring(2.0e5), kUnlinked, 1.0e-3, 3.0, End::kAfterStep},
      {"a source at a node of a model without links", node_pair_model, 1, 1.0e-3, 0.0, End::kAtStart},
      {"a source the block sets in a model without links", node_pair_model, 1, 1.0e-3, 3.0, End::kAfterStep},
  };
  for (const Row& row : rows) {
    for (const NamedSolution& s : kSinglePhase) {
      SCOPED_TRACE(std::string(row.name) + " under " + s.name);
      reset_model();
      load_fluid(row.model());
      single_phase_controls(10.0, 1.0);
      GLOR.MINFLO = 1.0e-12;
      GLOR.RELXMA = 1.0e-9;
      if (FLAGS.NumMassFlowLinks >= 1) gar_massflowlinkpressuresources(1) = 0.005;
      const std::int32_t k = row.node == 0 ? 0 : row.node - gar_fluidnodenums(1) + 1;
      if (k != 0 && row.set_at == 0.0) gar_fluidnodemassflowsources(k) = row.source;
      std::int32_t committed = 0;
      ModelBlocks b;
      b.V10001 = [&row, k] {
        if (k != 0 && row.set_at > 0.0 && GLOR.TIMEN > row.set_at) gar_fluidnodemassflowsources(k) = row.source;
      };
      b.V20001 = [&committed] { ++committed; };
      register_model_blocks(b);
      const int status = run_end_status(s.run);
      const std::string out = printed();
      if (row.end == End::kRuns) {
        EXPECT_EQ(status, -1) << tail_of(out);
        continue;
      }
      EXPECT_EQ(status, 1) << tail_of(out);
      const std::string where = "Node " + std::to_string(row.node) + " in main model";
      if (row.end == End::kAtStart) {
        EXPECT_TRUE(
            printed_contains(out, std::string(s.name) + ": Mass source at a fluid node that no active link joins"))
            << tail_of(out);
        EXPECT_EQ(committed, 0);
      } else {
        EXPECT_TRUE(printed_contains(out, std::string(s.name) + ": Fluid mass balance not met after the step"))
            << tail_of(out);
        // Refused at the first step that loses it: the steps before the
        // block set the source were committed, none after.
        if (row.set_at == 0.0)
          EXPECT_EQ(committed, 0);
        else
          EXPECT_GT(committed, 0);
        EXPECT_EQ(gar_fluidnodemassflowsources(k), row.source);
      }
      EXPECT_TRUE(printed_contains(out, where)) << tail_of(out);
    }
  }
}

// A star of water pipes: a source node 1 ("J", 2 bar) feeds the hub, node
// 2, through link 1 (its pump head set after loading); `spokes` links lead
// from the hub to "J" nodes 3.. of bores from 4 to 10 mm (0.5 m long), the
// hub and the source 20 mm across and 5 cm long; node spokes + 3 is a closed
// volume joined to the hub by a link with GP 0.
mdb::ModelDescription star_model(std::int32_t spokes, double p = 2.0e5) {
  mdb::ModelDescription d = fluid_model("STAR");
  const auto node = [p](std::int32_t k, char status, double bore, double length) {
    mdb::FluidNode n = pipe_node(k, status);
    n.P = p;
    n.FD = bore;
    n.FL = length;
    n.FLA = 3.1415926535897931 * bore * bore / 4.0;
    return n;
  };
  d.main.fluid_nodes = {node(1, 'J', 0.02, 0.05), node(2, 'F', 0.02, 0.05)};
  d.main.mass_flow_links = {{here(1), here(2), 0.0, 1.0e12, 'A'}};
  for (std::int32_t i = 0; i < spokes; ++i) {
    const double bore = 4.0e-3 + 6.0e-3 * i / std::max(spokes - 1, 1);
    d.main.fluid_nodes.push_back(node(i + 3, 'J', bore, 0.5));
    d.main.mass_flow_links.push_back({here(2), here(i + 3), 0.0, 1.0e12, 'A'});
  }
  d.main.fluid_nodes.push_back(node(spokes + 3, 'F', 0.02, 0.05));
  d.main.mass_flow_links.push_back({here(2), here(spokes + 3), 0.0, 0.0, 'A'});
  return d;
}

// A ring of n water nodes at pressure p in pairs of the wide pipes above and
// pairs of the 6 mm pipes of the shared models, so that a link between two
// wide nodes (t about 4,000 kg/(s Pa)) and one between two narrow ones (t
// about 6E-5) are conductances 1E8 apart. Node n + 1 is a closed volume
// joined to node 2 by a link with GP 0.
mdb::ModelDescription mixed_ring(std::int32_t n, double p) {
  mdb::ModelDescription d = wide_ring(n, p);
  for (std::int32_t k = 1; k <= n; ++k) {
    if ((k - 1) / 2 % 2 == 0) continue;
    mdb::FluidNode& f = d.main.fluid_nodes[static_cast<std::size_t>(k - 1)];
    f.FD = kPipeDiameter;
    f.FL = kPipeLength;
    f.FLA = kPipeArea;
  }
  return d;
}

// Networks built to provoke a false alarm run clean in every single-phase
// solution, and a leak into each one's closed volume (a node joined only by
// a link with GP 0) is refused above MINFLO, the most its own terms resolve,
// whatever RELXMA and whatever the network beside it carries: just under
// MINFLO the run ends normally, ten times above it it ends at the first
// step, naming the closed volume. Before, the leak was refused only above
// RELXMA x the network's largest flow (in the star, 0.2 kg/s: a leak of
// 1E-7 kg/s passed at RELXMA 1E-6, and 1E-5 kg/s at 1E-3).
TEST_F(MassCheck, ALeakIntoAClosedVolumeIsRefusedAboveMinfloWhateverTheNetworkCarries) {
  struct Network {
    const char* name;
    std::function<mdb::ModelDescription()> model;
    std::int32_t closed;  // the closed volume's node number
    double head;          // the pump head of link 1 (Pa)
  };
  const Network networks[] = {
      {"the star of 30 spokes, 50 Pa", [] { return star_model(30); }, 33, 50.0},
      {"the star of 100 spokes at 50 bar, 50 Pa", [] { return star_model(100, 50.0e5); }, 103, 50.0},
      {"a ring of 200 wide pipes at 100 bar", [] { return wide_ring(200, 100.0e5); }, 201, 0.005},
      {"a ring of 50 pipes of conductances 1E8 apart", [] { return mixed_ring(50, 2.0e5); }, 51, 0.005},
  };
  struct Limits {
    double relxma, minflo;
  };
  for (const Network& net : networks) {
    for (const Limits lim : {Limits{1.0e-6, 1.0e-12}, Limits{1.0e-3, 1.0e-9}}) {
      for (const double factor : {0.0, 0.9, 10.0}) {
        for (const NamedSolution& s : kSinglePhase) {
          SCOPED_TRACE(std::string(net.name) + ", RELXMA " + std::to_string(lim.relxma) + ", leak " +
                       std::to_string(factor) + " MINFLO, " + s.name);
          if (factor == 0.0 && lim.relxma > 1.0e-6) continue;  // runs clean at the tight RELXMA already
          reset_model();
          load_fluid(net.model());
          single_phase_controls(4.0, 1.0);
          GLOR.MINFLO = lim.minflo;
          GLOR.RELXMA = lim.relxma;
          gar_massflowlinkpressuresources(1) = net.head;
          const std::int32_t k = net.closed - gar_fluidnodenums(1) + 1;
          gar_fluidnodemassflowsources(k) = factor * lim.minflo;
          std::int32_t committed = 0;
          ModelBlocks b;
          b.V20001 = [&committed] { ++committed; };
          register_model_blocks(b);
          const int status = run_end_status(s.run);
          const std::string out = printed();
          if (factor < 1.0) {
            EXPECT_EQ(status, -1) << tail_of(out);
            EXPECT_GT(committed, 0);
            continue;
          }
          EXPECT_EQ(status, 1) << tail_of(out);
          EXPECT_EQ(committed, 0);
          EXPECT_TRUE(printed_contains(out, std::string(s.name) + ": Fluid mass balance not met after the step"))
              << tail_of(out);
          EXPECT_TRUE(printed_contains(out, "Node " + std::to_string(net.closed) + " in main model")) << tail_of(out);
        }
      }
    }
  }
}

// What the round-off of the pressures leaves in a node's balance after a
// solve, against the allowance the check gives it: hubs of 2 to 100 wide
// water pipes (laminar, so that each link's conductance is the closed form
// t = rho D^2 A / (16 mu L) per end, with the fitting loss's term at the
// flow) at 2 and 50 bar, after 50 passes. The unit is worked out here
// from that law and the pressures: eps (the spacing of doubles at 1) x t
// (|P1| + |P2|) summed over the node's law links; the balance is summed in
// long double, so that its own rounding does not count. The pressures' own
// rounding leaves at most half a unit; the check allows four. A leak of 3.6
// units at the hub after the solve passes (with what the solve left), one of
// 40 units is refused. At the edge, a leak that brings the hub's balance
// (with what the solve left) to 0.9 of the four units passes and one that
// brings it to 1.1 of them is refused: an allowance of another size fails.
TEST_F(MassCheck, ThePressuresRoundOffStaysWithinTheAllowanceAtNodesOfTwoToAHundredLinks) {
  const double eps = std::nextafter(1.0, 2.0) - 1.0;
  for (const double p : {2.0e5, 50.0e5}) {
    for (const std::int32_t spokes : {2, 10, 30, 100}) {
      SCOPED_TRACE(std::to_string(spokes) + " spokes at " + std::to_string(p) + " Pa");
      reset_model();
      mdb::ModelDescription d = star_model(spokes, p);
      for (mdb::FluidNode& f : d.main.fluid_nodes) {
        f.FD = kWideBore;
        f.FL = 0.5;
        f.FLA = 3.1415926535897931 * kWideBore * kWideBore / 4.0;
      }
      load_fluid(d);
      const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
      GLOR.MINDP = 1.0e-9;
      GLOR.MINFLO = 1.0e-15;
      GLOR.RELXMA = 1.0e-9;
      GLOR.DAMPM = 1.0;
      GLOI.NLOOPH = 50;
      GLOR.GRAVX = GLOR.GRAVY = GLOR.GRAVZ = 0.0;
      gcc_setmodule("FLTNTS");
      gar_massflowlinkpressuresources(1) = 2.0e-4;  // 0.4 kg/s in all: laminar in every pipe
      TestHydraulicWork hydraulic;
      hydraulic.build();
      const HydraulicWork& w = hydraulic.work();
      // Whether or not the flows meet RELXMA (at 50 bar a wide pipe's flow is
      // known to some 1E-3 of itself), every pass balances its linearised
      // flows up to round-off.
      ASSERT_EQ(run_end_status([&] { FLHYSL(w, 0, 0.0); }), -1) << printed();
      // The unit of every free node (the hub and the closed volume), from
      // the law at the solved state.
      const double area = 3.1415926535897931 * kWideBore * kWideBore / 4.0;
      std::vector<long double> net(nf, 0.0L);
      std::vector<double> unit(nf, 0.0);
      for (std::int32_t l = 1; l <= nl; ++l) {
        const std::int32_t a = gar_massflowlinkcondnodepairs(2 * l - 1), b = gar_massflowlinkcondnodepairs(2 * l);
        const double m = gar_massflowlinkflowrates(l);
        net[a - 1] -= m;
        net[b - 1] += m;
        const double gp = gar_massflowlinkfittinglosses(l);
        if (gp == 0.0) continue;  // closed: no law
        const double pa = gar_fluidnodepressures(a), pb = gar_fluidnodepressures(b);
        double resistance = 0.0;
        for (const std::int32_t k : {a, b}) {
          const double rk = XRHO(gar_fluidnodepressures(k), 20.0, 0.0, 2, FLAGS.NumThermalNodes + k);
          const double muk = XVISC(gar_fluidnodepressures(k), 20.0, 0.0, 2, FLAGS.NumThermalNodes + k);
          resistance += 16.0 * muk * 0.5 / (rk * kWideBore * kWideBore * area);
        }
        const double up = XRHO(gar_fluidnodepressures(m > 0.0 ? a : b), 20.0, 0.0, 2, 0);
        resistance += std::fabs(m) / (2.0 * gp * up * area * area);
        const double share = eps * (std::fabs(pa) + std::fabs(pb)) / resistance;
        unit[a - 1] += share;
        unit[b - 1] += share;
      }
      const std::int32_t hub = 2;
      ASSERT_GT(unit[hub - 1], 0.0);
      const double left = static_cast<double>(std::fabs(net[hub - 1])) / unit[hub - 1];
      EXPECT_LE(left, 0.5) << "the hub's balance, in units";
      struct Leak {
        double units;  // the leak's size, or the hub's balance it brings about
        bool whole;    // whether `units` is the hub's whole balance (the leak tops up what the solve left)
      };
      constexpr double kAllowedUnits = 4.0;
      for (const Leak leak :
           {Leak{3.6, false}, Leak{40.0, false}, Leak{0.9 * kAllowedUnits, true}, Leak{1.1 * kAllowedUnits, true}}) {
        SCOPED_TRACE(std::to_string(leak.units) + (leak.whole ? " units in the balance" : " units of leak"));
        const long double balance = leak.whole ? net[hub - 1] : 0.0L;
        gar_fluidnodemassflowsources(hub) = static_cast<double>(leak.units * unit[hub - 1] - balance);
        MassCheckLists lists(nf);
        const MassResidual r = fluid_mass_residual(w, lists.work());
        gar_fluidnodemassflowsources(hub) = 0.0;
        if (leak.units < kAllowedUnits) {
          EXPECT_EQ(r.relative, 0.0) << "at node " << r.node;
        } else {
          EXPECT_EQ(r.node, hub);
          EXPECT_GT(r.relative, GLOR.RELXMA);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
