// Hydraulic passes held to one, two or three a step by NLOOPH, under
// FLTNTS, FLTMTS and FLTNTF: a pass limit stops a step's passes, not the
// iteration. Steady drives and no heat: each step's passes start from the
// flows and pressures the last one left, so that over the steps the flows
// settle on the network's law as one uninterrupted iteration would. Two
// networks: the star of 30 water pipes (tests/fluid/star_network.hpp, its
// widest spoke in the law's transition) and a chain from a 1.7 mm pipe into
// a 0.3 m one (the drop of its widening link falls below 0 at its flow),
// each with a closed volume beside it (a 6 mm pipe node joined to it only by
// a link closed by GP 0), at DAMPM 1 and 1.3.
//
// By the 20th step (20 to 60 passes in all) that step's passes must have
// met RELXMA, every open link's law, written out in
// tests/fluid/friction_law.hpp and taken at its flow with the water
// properties of the step's end, must ask the link's drop (its pressures'
// difference and pump head) to 1E-6 of it, and every free node must balance
// to 1E-6 of its throughput, both beyond what the pressures resolve. DAMPM
// above 1 is the passes' first step factor taken as 1, so 1.3 is held to
// the same. And the mass check after the step judges these steps as any
// other: a leak of 1E-7 kg/s into the closed volume (100 MINFLO) ends the
// run, naming the closed volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "fluidprops/dispatchers.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/fluid/single_phase_models.hpp"
#include "tests/fluid/star_network.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

constexpr double kPi = 3.1415926535897931;
constexpr double kBase = 2.0e5;
constexpr std::int32_t kWater = 2;
constexpr std::int32_t kSettledBy = 20;
constexpr double kTolerance = 1.0e-6;
constexpr double kLeak = 1.0e-7;

// A pipe node (6 mm, 0.5 m, 14 mL) joined to node `beside` of description d
// only by a link closed with GP 0: a closed volume, numbered `number`. The
// links in the order of their first nodes, as the loader takes them.
void add_closed_volume(mdb::ModelDescription& d, std::int32_t number, std::int32_t beside) {
  d.main.fluid_nodes.push_back(pipe_node(number, 'F'));
  d.main.mass_flow_links.push_back(flow(here(beside), here(number), 0.0));
  d.main.mass_flow_links.back().GP = 0.0;
  std::stable_sort(d.main.mass_flow_links.begin(), d.main.mass_flow_links.end(),
                   [](const mdb::MassFlowLink& a, const mdb::MassFlowLink& b) { return a.first.node < b.first.node; });
}

// The star with its closed volume, node 34, beside the hub (node 2).
constexpr std::int32_t kStarClosed = kSpokes + 4;
mdb::ModelDescription star_with_closed_volume() {
  mdb::ModelDescription d = star_description();
  add_closed_volume(d, kStarClosed, 2);
  return d;
}

// The chain from rest: "J" node 1 and free node 2 of 1.7 mm pipe 5 cm long,
// then free node 3 and "J" node 4 of 0.3 m pipe 0.5 m long (the links'
// conductances some 1E9 apart), drawn tube, without fitting losses, 1 kPa
// or 10 kPa across. The link from 2 into 3 widens: its law rises to a hump
// of 38.5 Pa and falls below 0 (at 1 kPa, at the chain's flow of 4.05 g/s).
// Its closed volume, node 5, beside node 3.
constexpr std::int32_t kChainClosed = 5;
mdb::ModelDescription narrow_chain_with_closed_volume() {
  mdb::ModelDescription d = fluid_model("NARROW");
  const struct {
    char status;
    double bore, length;
  } pieces[] = {{'J', 1.7e-3, 0.05}, {'F', 1.7e-3, 0.05}, {'F', 0.3, 0.5}, {'J', 0.3, 0.5}};
  for (std::int32_t k = 1; k <= 4; ++k) {
    mdb::FluidNode n = pipe_node(k, pieces[k - 1].status);
    n.FD = pieces[k - 1].bore;
    n.FLA = kPi * n.FD * n.FD / 4.0;
    n.FL = pieces[k - 1].length;
    n.FF = 1.5e-6;
    d.main.fluid_nodes.push_back(n);
  }
  for (std::int32_t k = 1; k <= 3; ++k) {
    d.main.mass_flow_links.push_back(flow(here(k), here(k + 1), 0.0));
    d.main.mass_flow_links.back().GP = 1.0e12;
  }
  add_closed_volume(d, kChainClosed, 3);
  return d;
}

PipeEnd node_end(std::int32_t k) {
  const double p = gar_fluidnodepressures(k), t = gar_fluidnodetemps(k);
  const std::int32_t node = FLAGS.NumThermalNodes + k;
  return {gar_fluidnodeflowareas(k),       gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k),
          gar_fluidnodewallroughnesses(k), XRHO(p, t, 0.0, kWater, node),      XVISC(p, t, 0.0, kWater, node)};
}

std::int32_t first_node(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * l - 1); }
std::int32_t second_node(std::int32_t l) { return gar_massflowlinkcondnodepairs(2 * l); }

// The drop open link l's law asks at its flow (either sign: the law of the
// flow's direction, its upstream end first).
double law_drop_at_flow(std::int32_t l) {
  const double m = gar_massflowlinkflowrates(l), gp = gar_massflowlinkfittinglosses(l);
  const PipeEnd f = node_end(first_node(l)), s = node_end(second_node(l));
  return m >= 0.0 ? link_drop(m, f, s, gp) : -link_drop(-m, s, f, gp);
}

// What the pressures of link l resolve of its drop: four rounding units of
// their summed magnitude (as the mass check counts them). The wide pipe's
// link of the chain drops some 1E-5 Pa between pressures of 2 bar, known
// to some 2E-10 Pa.
double drop_resolution(std::int32_t l) {
  return 4.0 * std::numeric_limits<double>::epsilon() *
         (std::fabs(gar_fluidnodepressures(first_node(l))) + std::fabs(gar_fluidnodepressures(second_node(l))));
}
double link_drop_now(std::int32_t l) {
  return gar_fluidnodepressures(first_node(l)) - gar_fluidnodepressures(second_node(l)) +
         gar_massflowlinkpressuresources(l);
}
bool closed(std::int32_t l) { return gar_massflowlinkfittinglosses(l) == 0.0; }

// How far the network is from its law at the step's end, as multiples of
// `tolerance` of the item beyond what the pressures resolve: the largest
// miss of an open link's law over its drop (beyond its drop's resolution),
// and of a free node's balance over its throughput, the larger of what flows
// in and what flows out (beyond what the resolution of its links' drops
// leaves in their flows, their conductances m / drop times that).
struct Misses {
  double law = 0.0, balance = 0.0;
  std::int32_t law_link = 0, balance_node = 0;
};
Misses misses(double tolerance) {
  Misses r;
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
    if (closed(l)) continue;
    const double drop = link_drop_now(l);
    const double miss = std::fabs(law_drop_at_flow(l) - drop) / (tolerance * std::fabs(drop) + drop_resolution(l));
    if (!(miss <= r.law)) {
      r.law = miss;
      r.law_link = l;
    }
  }
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
    if (gar_fluidnodestatuses(k)[0] != 'F') continue;
    double in = 0.0, out = 0.0, resolution = 0.0;
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
      if (closed(l) || (first_node(l) != k && second_node(l) != k)) continue;
      const double m = gar_massflowlinkflowrates(l);
      ((m > 0.0) == (second_node(l) == k) ? in : out) += std::fabs(m);
      if (link_drop_now(l) != 0.0) resolution += std::fabs(m / link_drop_now(l)) * drop_resolution(l);
    }
    const double throughput = std::fmax(in, out);
    if (throughput == 0.0) continue;  // the closed volume
    const double miss = std::fabs(in - out) / (tolerance * throughput + resolution);
    if (!(miss <= r.balance)) {
      r.balance = miss;
      r.balance_node = k;
    }
  }
  return r;
}

struct Network {
  const char* name;
  std::function<void()> load;  // loads the network and sets its drive
  std::int32_t closed;
};

class SettlingPasses : public FluidFixture {
 protected:
  void load_star() {
    load_fluid(star_with_closed_volume());
    set_star_controls();
  }
  void load_chain(double across) {
    load_fluid(narrow_chain_with_closed_volume());
    gar_fluidnodepressures(1) = kBase + across / 2.0;
    gar_fluidnodepressures(4) = kBase - across / 2.0;
  }
  // A run of 30 steps of 1 s at RELXMA 1E-9, MINFLO 1E-9.
  static void controls(double dampm, std::int32_t nlooph) {
    single_phase_controls(30.0);
    GLOR.RELXMA = 1.0e-9;
    GLOR.MINFLO = 1.0e-9;
    GLOR.DAMPM = dampm;
    GLOI.NLOOPH = nlooph;
  }
  const Network networks_[3] = {{"the star of 30 spokes", [this] { load_star(); }, kStarClosed},
                                {"the 1.7 mm chain, 1 kPa across", [this] { load_chain(1.0e3); }, kChainClosed},
                                {"the 1.7 mm chain, 10 kPa across", [this] { load_chain(1.0e4); }, kChainClosed}};
};

struct Limit {
  double dampm;
  std::int32_t nlooph;
};
constexpr Limit kLimits[] = {{1.0, 1}, {1.0, 2}, {1.0, 3}, {1.3, 1}, {1.3, 2}, {1.3, 3}};

std::string limit_name(const Limit& v) {
  return "DAMPM " + std::to_string(v.dampm) + ", NLOOPH " + std::to_string(v.nlooph);
}

TEST_F(SettlingPasses, PassesStoppedByNloophSettleOnTheLawOverTheSteps) {
  for (const Network& net : networks_) {
    for (const Limit& v : kLimits) {
      for (const NamedSolution& s : kSinglePhase) {
        SCOPED_TRACE(std::string(net.name) + " under " + s.name + " at " + limit_name(v));
        reset_model();
        net.load();
        controls(v.dampm, v.nlooph);
        std::int32_t steps = 0;
        bool settled = false;
        Misses at_20;
        ModelBlocks b;
        b.V20001 = [&] {
          if (++steps != kSettledBy) return;
          settled = GLOR.RELXMA > GLOR.RELXMC;
          at_20 = misses(kTolerance);
        };
        register_model_blocks(b);
        const int status = run_end_status(s.run);
        EXPECT_EQ(status, -1) << tail_of(printed());
        ASSERT_GE(steps, kSettledBy);
        EXPECT_TRUE(settled) << "the 20th step's passes did not meet RELXMA";
        EXPECT_LE(at_20.law, 1.0) << "link " << at_20.law_link << ": times 1E-6 of its drop";
        EXPECT_LE(at_20.balance, 1.0) << "node " << at_20.balance_node << ": times 1E-6 of its throughput";
      }
    }
  }
}

TEST_F(SettlingPasses, ALeakIsRefusedOncePassesStoppedByNloophHaveSettled) {
  for (const Network& net : networks_) {
    for (const Limit& v : kLimits) {
      for (const NamedSolution& s : kSinglePhase) {
        SCOPED_TRACE(std::string(net.name) + " under " + s.name + " at " + limit_name(v));
        reset_model();
        net.load();
        controls(v.dampm, v.nlooph);
        gar_fluidnodemassflowsources(net.closed) = kLeak;
        const int status = run_end_status(s.run);
        const std::string out = printed();
        EXPECT_EQ(status, 1) << tail_of(out);
        EXPECT_TRUE(printed_contains(out, std::string(s.name) + ": Fluid mass balance not met after the step"))
            << tail_of(out);
        EXPECT_TRUE(printed_contains(out, "Node " + std::to_string(net.closed) + " in main model")) << tail_of(out);
      }
    }
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
