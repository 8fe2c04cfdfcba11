// The mass check after a single-phase step and the refusal at the start: a
// node's rounding allowance comes from the law links of its own group (the
// node and the free nodes low-pressure-drop links join it to), never from the
// rest of the network, so a mass source with nowhere to go is refused at any
// size and pressure of the network beside it; a source at a node no active
// link joins is refused when the solution starts, or after the step in which
// the model's blocks set it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fluid/hydraulics.hpp"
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
// 10 g/s along 1-2-3-4-5 and 5-7: every balance closed. Nodes 2 and 3 form
// one group; node 6 is a closed volume; link 6 joins two nodes of fixed
// pressure and so no group, though it is by far the network's largest term.
mdb::ModelDescription grouped_network() {
  mdb::ModelDescription d = fluid_model("GROUPS");
  for (std::int32_t k = 1; k <= 7; ++k) {
    mdb::FluidNode n = pipe_node(k, k == 1 || k == 5 || k == 7 ? 'J' : 'F');
    n.P = 1.0e5 + 10.0 * (7 - k);
    d.main.fluid_nodes.push_back(n);
  }
  const double m = 0.01;
  d.main.mass_flow_links = {flow(here(1), here(2), m), flow(here(2), here(3), m), flow(here(2), here(6), 0.0),
                            flow(here(3), here(4), m), flow(here(4), here(5), m), flow(here(5), here(7), m)};
  return d;
}

TEST_F(MassCheck, ANodesRoundingAllowanceComesFromTheLawLinksOfItsGroup) {
  const double conductance[] = {1500.0, -1.0, 0.0, 2500.0, 1000.0, 1.0e6};
  const std::int32_t state[] = {1, -1, 0, 1, 1, 1};
  load_fluid(grouped_network());
  const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  ASSERT_EQ(nl, 6);
  const auto p = [](std::int32_t k) { return gar_fluidnodepressures(k); };
  const double link1 = link_allowance(conductance[0], p(1), p(2));
  const double link4 = link_allowance(conductance[3], p(3), p(4));
  const double link5 = link_allowance(conductance[4], p(4), p(5));
  const double minflo = 1.0e-12;
  struct Row {
    const char* name;
    std::int32_t node;
    double allowance;
  };
  const Row rows[] = {
      {"a node of law links only: its own", 4, link4 + link5},
      {"a node with a low-drop link: its group's (its own is link 1's)", 2, link1 + link4},
      {"its partner across the low-drop link: the same group's (its own is link 4's)", 3, link1 + link4},
      {"a closed volume: MINFLO, whatever the network beside it", 6, minflo},
  };
  for (const Row& row : rows) {
    for (const double factor : {0.9, 10.0}) {
      SCOPED_TRACE(std::string(row.name) + (factor < 1.0 ? ", just under" : ", ten times above"));
      std::vector<double> matrix(nf, 0.0), pressures(nf), offsets(nl), conductances(conductance, conductance + nl),
          rhs(nf), rho(nf, 998.0), mu(nf), rates(nf, 0.0);
      std::vector<std::int32_t> states(state, state + nl), table(5 * nf);
      const HydraulicWork w{Vec<double>(matrix.data(), nf),       Vec<double>(pressures.data(), nf),
                            Vec<double>(offsets.data(), nl),      Vec<double>(conductances.data(), nl),
                            Vec<double>(rhs.data(), nf),          Vec<std::int32_t>(states.data(), nl),
                            Vec<double>(rho.data(), nf),          Vec<double>(mu.data(), nf),
                            Vec<double>(rates.data(), nf),        Mat<std::int32_t>(table.data(), nf, 5)};
      GLOR.MINFLO = minflo;
      const double imbalance = factor * row.allowance;
      gar_fluidnodemassflowsources(row.node) = imbalance;
      const MassResidual r = fluid_mass_residual(w);
      gar_fluidnodemassflowsources(row.node) = 0.0;
      if (factor < 1.0) {
        EXPECT_EQ(r.relative, 0.0) << r.node;
      } else {
        EXPECT_EQ(r.node, row.node);
        EXPECT_GT(r.relative, 0.0);
      }
      // The scratch taken from the profile store is left as it was found.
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
    std::int32_t node;   // fluid node of the source (0: none)
    double source;       // its FM (kg/s)
    double set_at;       // the model's block sets it from this time on (0: in the description)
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
      {"a source the model's block sets at a node no link joins", ring(2.0e5), kUnlinked, 1.0e-3, 3.0,
       End::kAfterStep},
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
        EXPECT_TRUE(printed_contains(out, std::string(s.name) +
                                              ": Mass source at a fluid node that no active link joins"))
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

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
