// Water networks that have no physical state, under FLTNTS, FLTMTS and
// FLTNTF: a dead end pumped below vacuum, a dead end pumped above any
// pressure a fluid can have here (1E9 Pa), alone and off a pumped loop whose
// passes leave the range on their way, a dead end that a sink draws below
// vacuum, and a widening chain whose law no flow of either sign meets,
// alone, with a dead-end stub on one of its nodes or with a source on
// another. Each is run from rest and from 0.01 kg/s, at DAMPM 1, 0.5 and
// 1.3: the run must end (exit status 1) with the message that says so,
// naming the node and the pressure it cannot have, and never with a message
// that names something else (a zero pivot, a node's time constant, a liquid
// past its saturation temperature), nor normally. Where the balances alone
// set the flows between the node and a "J" node (a dead end: no flow, or
// the sink's), the message gives the pressure the links' laws ask at those
// flows, checked to its five digits against the closed form (the "J" node's
// pressure plus the pump head) or the law written out here (the "J" node's
// pressure less the drop the link asks at the sink's flow); off the loop,
// whose flows only the passes know, it gives the pressure the passes' step
// asks, as such. The widening chain has no state at all, physical or not:
// its message names the row of links from one "J" node to the other, the
// most drop their laws ask at any flow that keeps their nodes' pressures in
// the range (checked to 1 % against the law written out here, the source's
// flow added beyond its node; the flows of 1E4 kg/s that the verdict also
// samples would take them out of it) and the difference their ends hold,
// and names node 2, the first of the row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fluid/hydraulics.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/run_end.hpp"
#include "runtime/text.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/fluid/hydraulic_work.hpp"
#include "tests/fluid/single_phase_models.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

constexpr double kPi = 3.1415926535897931;
constexpr double kBase = 2.0e5;
constexpr std::int32_t kWater = 2;

struct Piece {
  char status;
  double bore, length;
};

// Water at 2 bar and 20 degrees in pipes of roughness eps, linked 1 -> 2 ->
// ... in order, every link with fitting loss gp (1E12: none) and at `start`
// kg/s. With `stub_on` k, one more free node (10 mm, 0.5 m), numbered after
// the pieces, joined to node k alone (a dead-end stub).
mdb::ModelDescription chain(const std::vector<Piece>& pieces, double eps, double gp, double start,
                            std::int32_t stub_on = 0) {
  mdb::ModelDescription d = fluid_model("NOSTATE");
  std::vector<Piece> all = pieces;
  if (stub_on != 0) all.push_back({'F', 0.01, 0.5});
  for (std::size_t k = 0; k < all.size(); ++k) {
    mdb::FluidNode n = pipe_node(static_cast<std::int32_t>(k + 1), all[k].status);
    n.FD = all[k].bore;
    n.FLA = kPi * n.FD * n.FD / 4.0;
    n.FL = all[k].length;
    n.FF = eps;
    d.main.fluid_nodes.push_back(n);
  }
  // In the order of their first nodes, as the loader keeps them.
  const auto link = [&](std::int32_t a, std::int32_t b) {
    d.main.mass_flow_links.push_back(flow(here(a), here(b), start));
    d.main.mass_flow_links.back().GP = gp;
  };
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    link(static_cast<std::int32_t>(k), static_cast<std::int32_t>(k + 1));
    if (static_cast<std::int32_t>(k) == stub_on) link(stub_on, static_cast<std::int32_t>(all.size()));
  }
  return d;
}

// A dead end that narrows: "J" node 1 of 20 mm pipe, free nodes 2 (10 mm)
// and 3 (4 mm), each 0.5 m long, a drawn tube's roughness, a fitting loss of
// about one velocity head; the pump head on the link out of node 1.
const std::vector<Piece> kDeadEnd = {{'J', 0.02, 0.5}, {'F', 0.01, 0.5}, {'F', 0.004, 0.5}};

// A smooth chain that widens tenfold without fitting losses: "J" node 1 and
// free node 2 of 4 mm pipe 5 cm long, free node 3 and "J" node 4 of 40 mm
// pipe 0.5 m long, all of a drawn tube's roughness (kSmooth: a roughness of
// 0 is a wall without friction, whose chain has no hump; below). Between the 4 mm nodes and into the wide one the friction
// of 15 cm of 4 mm pipe is less than the velocity head the widening recovers
// once the flow leaves laminar flow: the chain's law rises from rest to a
// hump of some 11 Pa and falls beyond it, below 0. Against the flow, the
// narrowing costs the velocity head: its law asks a drop of the other sign
// at every flow.
const std::vector<Piece> kWideningChain = {{'J', 0.004, 0.05}, {'F', 0.004, 0.05}, {'F', 0.04, 0.5}, {'J', 0.04, 0.5}};
constexpr double kSmooth = 1.5e-6;

PipeEnd node_end(std::int32_t k) {
  const double p = gar_fluidnodepressures(k), t = gar_fluidnodetemps(k);
  const std::int32_t node = FLAGS.NumThermalNodes + k;
  return {gar_fluidnodeflowareas(k),       gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k),
          gar_fluidnodewallroughnesses(k), XRHO(p, t, 0.0, kWater, node),      XVISC(p, t, 0.0, kWater, node)};
}

// The link from node a to node b (0: none).
std::int32_t link_between(std::int32_t a, std::int32_t b) {
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l)
    if (gar_massflowlinkcondnodepairs(2 * l - 1) == a && gar_massflowlinkcondnodepairs(2 * l) == b) return l;
  return 0;
}

// The drop from node 1 to node 4 that the links of the widening chain 1 ->
// 2 -> 3 -> 4 ask at a flow m of either sign along it (against the flow: the
// law of the flow's direction, its upstream end first), at the nodes' states
// when it is made. Each link carries m plus the sources of the chain's free
// nodes before it (every node's balance holds in a state; a dead-end stub
// carries nothing, and its link is none of the chain's).
class ChainLaw {
 public:
  ChainLaw() {
    double brought = 0.0;
    for (std::int32_t k = 1; k <= 4; ++k) ends_[k - 1] = node_end(k);
    for (std::int32_t k = 1; k < 4; ++k) {
      if (k > 1) brought += gar_fluidnodemassflowsources(k);
      brought_[k - 1] = brought;
      gp_[k - 1] = gar_massflowlinkfittinglosses(link_between(k, k + 1));
    }
  }
  double operator()(double m) const {
    double sum = 0.0;
    for (std::size_t k = 0; k < 3; ++k) {
      const PipeEnd &f = ends_[k], &s = ends_[k + 1];
      const double q = m + brought_[k];
      sum += q >= 0.0 ? link_drop(q, f, s, gp_[k]) : -link_drop(-q, s, f, gp_[k]);
    }
    return sum;
  }
  // The flows along the chain at which one of its links is at rest.
  double rest(std::size_t k) const { return -brought_[k]; }

 private:
  PipeEnd ends_[4];
  double brought_[3], gp_[3];
};
// The most the widening chain's links ask from node 1 to node 4 at flows
// from 1E-8 to 10 kg/s of either sign (0.1 % apart) about each flow at
// which a link of the chain is at rest.
double chain_most() {
  const ChainLaw law;
  double most = -1.0e300;
  for (std::size_t k = 0; k < 3; ++k)
    for (double q = 1.0e-8; q < 10.0; q *= 1.001) most = std::fmax(most, std::fmax(law(law.rest(k) + q), law(law.rest(k) - q)));
  return most;
}

// The node with the source of the tests' extras.
constexpr std::int32_t kSourceNode = 3;

// The number printed after `words`, the first time they appear (compared as
// printed_contains compares, without blanks and the frames' margins).
double printed_number_after(const std::string& out, const std::string& words) {
  const std::string flat = squeezed_words(out), key = squeezed_words(words);
  const std::size_t at = flat.find(key);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(flat.c_str() + at + key.size(), nullptr);
}

// The pressure text of the messages: five digits.
std::string pressure_text(double p) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4E", p);
  return text;
}

// Words of fatal messages that name something other than the network's want
// of a physical state, which such networks have met on their way.
const char* const kOtherCauses[] = {"Zero divide in matrix solution", "Time constant of a node below half of DTMIN",
                                    "Liquid past its saturation temperature"};

// A water network of eight nodes and a dead end: a pump of 16.7 kPa on the
// link out of the "J" node 1 drives a loop through the free nodes 2 to 7 and
// back into node 1, with a cross link 2-7, two pairs of parallel links (3-4
// and 5-6) and a 3 mm branch from node 4 to a second "J" node 8; off node 5,
// a dead end narrowing through free nodes 9 (10 mm) and 10 (4 mm), pumped
// from node 5 by the link kDeadEndLink. Pipes 0.5 m long, without fitting
// losses. Without the dead end's pump, the loop's own solution has its
// pressures between 200.0 and 208.1 kPa, and its first passes from 0.01
// kg/s take a node to -57.7 kPa on their way.
constexpr double kLoopHead = 16700.0;
constexpr std::int32_t kDeadEndLink = 10;
mdb::ModelDescription dead_end_off_a_loop(double start) {
  mdb::ModelDescription d = fluid_model("LOOPEND");
  const double bores[] = {13.5, 11.5, 8.4, 9.2, 4.3, 4.4, 11.3, 3.0, 10.0, 4.0};
  for (std::int32_t k = 1; k <= 10; ++k) {
    mdb::FluidNode n = pipe_node(k, k == 1 || k == 8 ? 'J' : 'F');
    n.FD = bores[k - 1] * 1.0e-3;
    n.FLA = kPi * n.FD * n.FD / 4.0;
    n.FF = 1.5e-6;
    d.main.fluid_nodes.push_back(n);
  }
  // In the order of their first nodes, as the loader keeps them.
  const std::int32_t links[][2] = {{1, 2}, {2, 3}, {2, 7}, {3, 4}, {3, 4}, {4, 5}, {4, 8},
                                   {5, 6}, {5, 6}, {5, 9}, {6, 7}, {7, 1}, {9, 10}};
  for (const auto& l : links) {
    d.main.mass_flow_links.push_back(flow(here(l[0]), here(l[1]), start));
    d.main.mass_flow_links.back().GP = 1.0e12;
  }
  return d;
}

// The messages' words before their numbers: the pressure the laws ask at
// the flows the balances set, the pressure the passes' step asks where the
// range cut it, and the most the widening chain's links ask.
constexpr const char* kForcedWords = "The flows its links must carry ask pressure ";
constexpr const char* kRootWords = "The flows its links must carry ask a pressure that differs from node 5's by ";
constexpr const char* kRowWords = "The links from node 1 to node 4 ask at most ";
// Five digits: the printed number within half a unit of its fifth.
constexpr double kFiveDigits = 5.0e-5;

// A network without a physical state and the message its runs must end
// with.
struct Row {
  const char* name;
  std::function<mdb::ModelDescription(double start)> describe;
  std::function<void()> drive;  // after loading: the head, the sink, or the end pressures
  // The nodes any of which the message may name; the words before the
  // number the message gives, that number (at the state the run ends with)
  // and how closely it must give it, relative to it; the difference a row's
  // ends hold (0: no row).
  std::vector<std::int32_t> nodes;
  const char* words;
  std::function<double()> number;
  double within;
  double held;
  // How the message ends where no row is named.
  const char* ending = " Pa, which no fluid can have";
};

class NoPhysicalState : public FluidFixture {
 protected:
  // Every row from rest and from 0.01 kg/s, at DAMPM 1, 0.5 and 1.3, in each
  // single-phase solution.
  void expect_each_refused(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      for (const double start : {0.0, 0.01}) {
        for (const double dampm : {1.0, 0.5, 1.3}) {
          for (const NamedSolution& s : kSinglePhase) {
            SCOPED_TRACE(std::string(row.name) + " under " + s.name + ", links at " + std::to_string(start) +
                         " kg/s, DAMPM " + std::to_string(dampm));
            reset_model();
            load_fluid(row.describe(start));
            single_phase_controls(2.0);
            GLOR.RELXMA = 1.0e-9;
            GLOR.DAMPM = dampm;
            GLOI.NLOOPH = 500;
            row.drive();
            const int status = run_end_status(s.run);
            const std::string out = printed();
            EXPECT_EQ(status, 1) << tail_of(out);
            const std::string words = std::string(s.name) + ": Hydraulic network has no physical state@" + row.words;
            EXPECT_TRUE(printed_contains(out, words)) << words << "\n" << tail_of(out);
            const double number = row.number();
            EXPECT_NEAR(printed_number_after(out, words), number, row.within * std::fabs(number)) << tail_of(out);
            if (row.held != 0.0) {
              const std::string held =
                  "Pa across them at any flow that keeps their pressures in range, where their ends hold " +
                  pressure_text(row.held) + " Pa";
              EXPECT_TRUE(printed_contains(out, held)) << held << "\n" << tail_of(out);
            } else {
              EXPECT_TRUE(printed_contains(out, row.ending)) << tail_of(out);
            }
            bool named = false;
            for (const std::int32_t k : row.nodes)
              named = named || printed_contains(out, "Node " + std::to_string(k) + " in main model");
            EXPECT_TRUE(named) << tail_of(out);
            for (const char* other : kOtherCauses) EXPECT_FALSE(printed_contains(out, other)) << other;
            // The line on standard error names the same problem.
            const std::string model(text_trimmed(gfl_getmodelname()));
            const std::string line = run_end_line(1, model, model + ".out");
            EXPECT_NE(line.find(std::string(s.name) + ": Hydraulic network has no physical state"), std::string::npos)
                << line;
          }
        }
      }
    }
  }
};

// Dead ends pumped or drawn out of the range.
TEST_F(NoPhysicalState, ANetworkWithoutAPhysicalStateEndsTheRunNamingTheNodeAndThePressureItCannotHave) {
  constexpr double kBelowVacuum = -3.1234e5, kAboveTheRange = 1.9372e9;
  // The sink's flow out of the 2 mm dead end (node 2).
  constexpr double kSink = 0.05;
  expect_each_refused({
      {"a narrowing dead end pumped below vacuum",
       [](double start) { return chain(kDeadEnd, 1.5e-6, 0.95, start); },
       [] { gar_massflowlinkpressuresources(1) = kBelowVacuum; },
       {2, 3},
       kForcedWords,
       [] { return kBase + kBelowVacuum; },
       kFiveDigits,
       0.0},
      {"a narrowing dead end pumped above 1E9 Pa",
       [](double start) { return chain(kDeadEnd, 1.5e-6, 0.95, start); },
       [] { gar_massflowlinkpressuresources(1) = kAboveTheRange; },
       {2, 3},
       kForcedWords,
       [] { return kBase + kAboveTheRange; },
       kFiveDigits,
       0.0},
      // Off the loop, the dead end's pressure follows node 5's, which only
      // the passes know; but the dead end carries no flow, so its laws ask
      // no drop and its nodes lie the head above node 5 whatever node 5's
      // pressure: more than the range's width above any pressure node 5 can
      // have. The message gives that difference.
      {"a narrowing dead end pumped above 1E9 Pa off a pumped loop",
       dead_end_off_a_loop,
       [] {
         EXPECT_EQ(gar_massflowlinkcondnodepairs(2 * kDeadEndLink - 1), 5);
         EXPECT_EQ(gar_massflowlinkcondnodepairs(2 * kDeadEndLink), 9);
         gar_massflowlinkpressuresources(1) = kLoopHead;
         gar_massflowlinkpressuresources(kDeadEndLink) = kAboveTheRange;
       },
       {9, 10},
       kRootWords,
       [] { return kAboveTheRange; },
       kFiveDigits,
       0.0,
       " Pa, more than the range a fluid's pressure can have"},
      // "J" node 1 at 2 bar and free node 2, both of 2 mm drawn tube 1 m
      // long, and a sink of 0.05 kg/s on node 2: its link carries 0.05 kg/s
      // whatever the pressures, and its law (turbulent, Re some 32,000) asks
      // some 1.6 MPa for it, so that node 2 must lie some 1.4 MPa below
      // vacuum: node 1's pressure less the link's drop at the sink's flow,
      // written out here, walked from node 1 as the verdict walks it (node
      // 2's water at the last pressure the walk keeps in the range, node
      // 1's), not at a pressure the passes happened to leave it.
      {"a 2 mm dead end drawn below vacuum by a 0.05 kg/s sink",
       [](double start) { return chain({{'J', 0.002, 1.0}, {'F', 0.002, 1.0}}, 1.5e-6, 1.0e12, start); },
       [] { gar_fluidnodemassflowsources(2) = -kSink; },
       {2},
       kForcedWords,
       [] {
         PipeEnd second = node_end(2);
         second.density = node_end(1).density;
         second.viscosity = node_end(1).viscosity;
         return gar_fluidnodepressures(1) - link_drop(kSink, node_end(1), second, 1.0e12);
       },
       kFiveDigits,
       0.0},
  });
}

// The widening chain of drawn tube, alone and with extras that leave it
// without a state: a stub that only node 2 joins carries no flow in any
// state, a source of 1E-8 kg/s moves the chain's drops by next to nothing,
// and one of 0.5 kg/s adds its link's drop at the flow it carries.
TEST_F(NoPhysicalState, AWideningChainAloneOrWithExtrasThatLeaveItNoStateEndsTheRunNamingItsRow) {
  // The widening chain is the one it is meant to be: 100 Pa across, no
  // flow of either sign meets its law (forward, the law never reaches 100
  // Pa; backward, it asks a drop of the other sign), checked from 1E-8 to
  // 10 kg/s in steps of 0.1 %.
  reset_model();
  load_fluid(chain(kWideningChain, kSmooth, 1.0e12, 0.0));
  const ChainLaw law;
  double highest = -1.0e300, backward_highest = -1.0e300;
  for (double m = 1.0e-8; m < 10.0; m *= 1.001) {
    highest = std::fmax(highest, law(m));
    backward_highest = std::fmax(backward_highest, law(-m));
  }
  EXPECT_LT(highest, 100.0);
  EXPECT_GT(highest, 1.0) << "a hump in laminar flow";
  EXPECT_LT(backward_highest, 0.0);
  EXPECT_LT(law(1.0), 0.0) << "the law falls below 0 at large flows";
  const auto ends_apart = [](double held) {
    return [held] {
      gar_fluidnodepressures(1) = kBase + 0.5 * held;
      gar_fluidnodepressures(4) = kBase - 0.5 * held;
    };
  };
  expect_each_refused({
      {"a smooth chain widening from 4 to 40 mm, 100 Pa across",
       [](double start) { return chain(kWideningChain, kSmooth, 1.0e12, start); },
       ends_apart(100.0),
       {2},
       kRowWords,
       chain_most,
       0.01,
       100.0},
      {"the widening chain with a dead-end stub (10 mm, 0.5 m) on node 2, 20 Pa across",
       [](double start) { return chain(kWideningChain, kSmooth, 1.0e12, start, 2); },
       ends_apart(20.0),
       {2},
       kRowWords,
       chain_most,
       0.01,
       20.0},
      {"the widening chain with a source of 1E-8 kg/s on node 3, 200 Pa across",
       [](double start) { return chain(kWideningChain, kSmooth, 1.0e12, start); },
       [ends_apart] {
         ends_apart(200.0)();
         gar_fluidnodemassflowsources(kSourceNode) = 1.0e-8;
       },
       {2},
       kRowWords,
       chain_most,
       0.01,
       200.0},
      // A source of 0.5 kg/s on node 3 (at the water's temperature) leaves
      // the chain without a state too, but its link to node 4 carries it on
      // with the chain's flow and asks some 28 Pa more: the most the chain
      // asks, some 39 Pa, is the source's.
      {"the widening chain with a source of 0.5 kg/s on node 3, 100 Pa across",
       [](double start) { return chain(kWideningChain, kSmooth, 1.0e12, start); },
       [ends_apart] {
         ends_apart(100.0)();
         gar_fluidnodemassflowsources(kSourceNode) = 0.5;
         gar_fluidnodemasssourcetemps(kSourceNode) = gar_fluidnodetemps(kSourceNode);
         EXPECT_GT(chain_most(), 30.0);
       },
       {2},
       kRowWords,
       chain_most,
       0.01,
       100.0},
  });
}

// The row verdict's margin: the most drop the widening chain's laws ask
// (its hump, written out here) is refused as the difference its ends hold
// only beyond 1 % of it, the margin of the passes' sampling of the laws.
// Held half a margin above the hump the network has no state, but lies
// within what the sampling resolves: the run is not refused for the row
// (its passes stall at the hump and it ends not converged); held ten
// margins above it, it is.
TEST_F(NoPhysicalState, TheRowVerdictRefusesADifferenceBeyondItsMarginOfTheMostTheLawsAsk) {
  constexpr double kMargin = 0.01;
  reset_model();
  load_fluid(chain(kWideningChain, kSmooth, 1.0e12, 0.0));
  const ChainLaw law;
  double highest = -1.0e300;
  for (double m = 1.0e-8; m < 10.0; m *= 1.0001) highest = std::fmax(highest, law(m));
  const std::string words = ": Hydraulic network has no physical state@The links from node 1 to node 4 ask at most ";
  for (const double above : {0.5 * kMargin, 10.0 * kMargin}) {
    for (const NamedSolution& s : kSinglePhase) {
      SCOPED_TRACE(std::string(s.name) + ", the ends " + std::to_string(1.0 + above) + " times the hump apart");
      reset_model();
      load_fluid(chain(kWideningChain, kSmooth, 1.0e12, 0.0));
      single_phase_controls(2.0);
      GLOR.RELXMA = 1.0e-9;
      GLOI.NLOOPH = 500;
      const double held = highest * (1.0 + above);
      gar_fluidnodepressures(1) = kBase + 0.5 * held;
      gar_fluidnodepressures(4) = kBase - 0.5 * held;
      const int status = run_end_status(s.run);
      const bool refused = printed_contains(printed(), std::string(s.name) + words);
      if (above < kMargin) {
        EXPECT_FALSE(refused) << tail_of(printed());
      } else {
        EXPECT_EQ(status, 1) << tail_of(printed());
        EXPECT_TRUE(refused) << tail_of(printed());
      }
    }
  }
}

// The same chain of frictionless walls (roughness 0): links 1 and 3 join
// pipes of one bore and ask only their fitting losses (GP 1E12: next to
// nothing), so that nodes 2 and 3 sit next to nodes 1 and 4, 100 Pa apart;
// link 2, into the wide pipe, asks m^2 (1 / (2 GP rho A2^2) + 1 / (rho A3^2)
// - 1 / (rho A2^2) - (1 / A3^2 - 1 / A2^2) / (2 rho)) forward, below 0 at
// every flow, and against the flow the same of the other sign: no flow of
// the row asks a positive drop, the most it asks is 0 (at rest). The run
// ends saying the network has no physical state, naming the row of links,
// that most and the difference its ends hold: 20, 100 or 200 Pa, the chain
// alone, with a dead-end stub on node 2 (which carries no flow in any state)
// or with a source of 1E-8 kg/s on node 3 (whose link then asks its fitting
// loss at 1E-8 kg/s more: some 1E-22 Pa).
TEST_F(NoPhysicalState, AFrictionlessChainWhoseLawsAskNoPositiveDropEndsTheRunNamingItsRow) {
  {
    reset_model();
    load_fluid(chain(kWideningChain, 0.0, 1.0e12, 0.0));
    const PipeEnd narrow = node_end(2), wide = node_end(3);
    const auto forward = [&](double m) {
      const double rho = narrow.density;
      return m * m *
             (1.0 / (2.0e12 * rho * narrow.area * narrow.area) + 1.0 / (rho * wide.area * wide.area) -
              1.0 / (rho * narrow.area * narrow.area) -
              (1.0 / (wide.area * wide.area) - 1.0 / (narrow.area * narrow.area)) / (2.0 * rho));
    };
    EXPECT_LT(forward(1.0e-3), 0.0);
  }
  struct Extra {
    const char* name;
    std::int32_t stub_on;
    double source;  // on node 3
  };
  const Extra extras[] = {{"alone", 0, 0.0},
                          {"with a dead-end stub on node 2", 2, 0.0},
                          {"with a source of 1E-8 kg/s on node 3", 0, 1.0e-8}};
  for (const Extra& extra : extras) {
    for (const double across : {20.0, 100.0, 200.0}) {
      for (const double start : {0.0, 0.01}) {
        for (const NamedSolution& s : kSinglePhase) {
          SCOPED_TRACE(std::string(s.name) + ", the chain " + extra.name + ", " + std::to_string(across) +
                       " Pa across, links at " + std::to_string(start) + " kg/s");
          reset_model();
          load_fluid(chain(kWideningChain, 0.0, 1.0e12, start, extra.stub_on));
          single_phase_controls(2.0);
          GLOR.RELXMA = 1.0e-9;
          GLOI.NLOOPH = 500;
          gar_fluidnodepressures(1) = kBase + 0.5 * across;
          gar_fluidnodepressures(4) = kBase - 0.5 * across;
          gar_fluidnodemassflowsources(kSourceNode) = extra.source;
          EXPECT_EQ(run_end_status(s.run), 1) << tail_of(printed());
          const std::string words = std::string(s.name) + ": Hydraulic network has no physical state@" + kRowWords;
          EXPECT_TRUE(printed_contains(printed(), words)) << words << "\n" << tail_of(printed());
          // At rest, where every link's law asks nothing: the most the row asks.
          EXPECT_NEAR(printed_number_after(printed(), words), 0.0, 1.0e-9) << tail_of(printed());
          const std::string held = "where their ends hold " + pressure_text(across) + " Pa";
          EXPECT_TRUE(printed_contains(printed(), held)) << held << "\n" << tail_of(printed());
          EXPECT_TRUE(printed_contains(printed(), "Node 2 in main model")) << tail_of(printed());
        }
      }
    }
  }
}

// Extras that leave the widening chain (drawn tube, 100 Pa across) a state
// are not taken for harmless ones. A source of 1 kg/s on node 3, which its
// link to node 4 carries on with the chain's flow m (at 1 kg/s, 1 m of 40 mm
// pipe asks some 90 Pa): the chain's drop at m, written out here with the
// source beyond node 3, reaches the 100 Pa its ends hold. A sink of 0.1
// kg/s on node 2, which both "J" nodes feed. A stub from node 2 to a third
// "J" node at 199.9 kPa, which is no dead end: node 2 then passes no row's
// flow on, and the stub drains both "J" nodes. From rest and from 0.01
// kg/s, in every solution, the run ends normally without a step left short
// of RELXMA, on a state of the laws: every link's flow asks, by its law
// written out here, the drop it ends with, to 10 RELXMA of that drop (the
// passes stop once a pass changes no flow by RELXMA, and a law's slope is
// within a factor 2 of its drop over its flow) and the pressures' rounding;
// for the source and the sink the chain's drop at link 1's flow is then
// the 100 Pa across.
TEST_F(NoPhysicalState, ASourceOrABranchThatGivesTheWideningChainAStateIsNotRefused) {
  struct Extra {
    const char* name;
    std::int32_t node;  // of the source (0: none)
    double source;
    std::int32_t stub_on;  // the stub's node, its far end a "J" node
  };
  constexpr double kStubEnd = kBase - 100.0;
  const Extra extras[] = {{"a source of 1 kg/s on node 3", kSourceNode, 1.0, 0},
                          {"a sink of 0.1 kg/s on node 2", 2, -0.1, 0},
                          {"a stub from node 2 to a \"J\" node at 199.9 kPa", 0, 0.0, 2}};
  for (const Extra& extra : extras) {
    for (const double start : {0.0, 0.01}) {
      for (const NamedSolution& s : kSinglePhase) {
        SCOPED_TRACE(std::string(s.name) + ", the chain with " + extra.name + ", links at " + std::to_string(start) +
                     " kg/s");
        reset_model();
        std::vector<Piece> pieces = kWideningChain;
        mdb::ModelDescription d = chain(pieces, kSmooth, 1.0e12, start, extra.stub_on);
        if (extra.stub_on != 0) d.main.fluid_nodes.back().status = 'J';
        load_fluid(d);
        single_phase_controls(2.0);
        GLOR.RELXMA = 1.0e-9;
        GLOI.NLOOPH = 500;
        gar_fluidnodepressures(1) = kBase + 50.0;
        gar_fluidnodepressures(4) = kBase - 50.0;
        if (extra.stub_on != 0) gar_fluidnodepressures(5) = kStubEnd;
        if (extra.node != 0) {
          gar_fluidnodemassflowsources(extra.node) = extra.source;
          // At the water's own temperature, so that the laws keep their
          // properties through the steps.
          gar_fluidnodemasssourcetemps(extra.node) = gar_fluidnodetemps(extra.node);
        }
        ASSERT_EQ(run_end_status(s.run), -1) << tail_of(printed());
        EXPECT_FALSE(printed_contains(printed(), "RELXMA exceeded")) << tail_of(printed());
        for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
          const std::int32_t f = gar_massflowlinkcondnodepairs(2 * l - 1), t = gar_massflowlinkcondnodepairs(2 * l);
          const double m = gar_massflowlinkflowrates(l), drop = gar_fluidnodepressures(f) - gar_fluidnodepressures(t);
          const double asked = m >= 0.0 ? link_drop(m, node_end(f), node_end(t), 1.0e12)
                                        : -link_drop(-m, node_end(t), node_end(f), 1.0e12);
          const double resolution = 4.0 * 2.2e-16 * (gar_fluidnodepressures(f) + gar_fluidnodepressures(t));
          EXPECT_NEAR(asked, drop, 10.0 * GLOR.RELXMA * std::fabs(drop) + resolution) << "link " << l << " at " << m;
        }
        if (extra.node != 0) {
          const double across = gar_fluidnodepressures(1) - gar_fluidnodepressures(4);
          EXPECT_NEAR(ChainLaw()(gar_massflowlinkflowrates(1)), across, 10.0 * GLOR.RELXMA * chain_most())
              << "link 1 at " << gar_massflowlinkflowrates(1);
        }
      }
    }
  }
}

// A node whose volume changes in the step (the volume coupling on) takes up
// its density at its pressure times its volume's rate, and a compliant one
// what its pressure's change gives it: what its links carry is not set by
// the structure alone, and a row through it proves nothing. The widening
// chain, 100 Pa across, its node 3 growing by 1E-4 m3/s (taking up some 0.1
// kg/s), solved by the passes of a step of 1 s from rest and from 0.01
// kg/s: no row verdict is given, and the call ends not converged (the
// passes stall), with no message.
TEST_F(NoPhysicalState, ARowThroughANodeThatStoresMassIsNotJudged) {
  for (const double start : {0.0, 0.01}) {
    SCOPED_TRACE("links at " + std::to_string(start) + " kg/s");
    reset_model();
    load_fluid(chain(kWideningChain, kSmooth, 1.0e12, start));
    GLOR.MINDP = 1.0e-6;
    GLOR.MINFLO = 1.0e-9;
    GLOR.RELXMA = 1.0e-9;
    GLOR.DAMPM = 1.0;
    GLOI.NLOOPH = 500;
    GLOR.GRAVX = GLOR.GRAVY = GLOR.GRAVZ = 0.0;
    gcc_setmodule("FLTNTS");
    gar_fluidnodepressures(1) = kBase + 50.0;
    gar_fluidnodepressures(4) = kBase - 50.0;
    TestHydraulicWork work;
    work.build();
    work.work().volume_rates(kSourceNode) = 1.0e-4;
    HydraulicOutcome outcome;
    EXPECT_EQ(run_end_status([&] { outcome = FLHYSL(work.work(), 1, 1.0); }), -1) << tail_of(printed());
    EXPECT_EQ(outcome.converged, 0);
    EXPECT_FALSE(printed_contains(printed(), "no physical state")) << tail_of(printed());
  }
}

// A dead end that has a state is not refused however far from it the passes
// start. "J" node 1 at 2 bar and free node 2 (6 mm pipe, 0.5 m each), a sink
// of 1 g/s on node 2, its link started at -3 or -10 kg/s: linearised at
// that flow, the passes' first step asks node 2 some -1E10 Pa and more, and
// the range cuts it to next to nothing. But the link must carry the sink's
// 1 g/s in any state, for which its law asks some 16 Pa: node 2 has a
// pressure any fluid can have, node 1's less the link's drop at that flow
// (written out here). In every solution the run ends normally on it: the
// link at the sink's flow to RELXMA of it, node 2 at that pressure to what
// the passes resolve of a pressure (RELXMA of it).
TEST_F(NoPhysicalState, ADeadEndThatHasAStateIsNotRefusedWhereverThePassesStart) {
  constexpr double kSink = 1.0e-3;
  for (const double start : {-3.0, -10.0}) {
    for (const NamedSolution& s : kSinglePhase) {
      SCOPED_TRACE(std::string(s.name) + ", the link at " + std::to_string(start) + " kg/s");
      reset_model();
      mdb::ModelDescription d = fluid_model("DEADEND");
      d.main.fluid_nodes = {pipe_node(1, 'J'), pipe_node(2)};
      d.main.mass_flow_links = {flow(here(1), here(2), start)};
      d.main.mass_flow_links.back().GP = 1.0e12;
      load_fluid(d);
      single_phase_controls(2.0);
      GLOR.RELXMA = 1.0e-9;
      GLOI.NLOOPH = 500;
      gar_fluidnodemassflowsources(2) = -kSink;
      ASSERT_EQ(run_end_status(s.run), -1) << tail_of(printed());
      EXPECT_NEAR(gar_massflowlinkflowrates(1), kSink, GLOR.RELXMA * kSink);
      const double p1 = gar_fluidnodepressures(1);
      EXPECT_NEAR(gar_fluidnodepressures(2), p1 - link_drop(kSink, node_end(1), node_end(2), 1.0e12),
                  GLOR.RELXMA * p1);
    }
  }
}

// A row judged on its laws alone: the widening chain of air (4 mm into 40
// mm, 100 Pa across about 2 bar) has no state, and is refused from rest and
// from 0.01 kg/s at DAMPM 1, 0.5 and 1.3 with one and the same message,
// wherever its passes stand when they stall. The most drop it names is that
// of the chain's laws walked from node 1, each node's air at the pressure
// the links before it give it (its law written out in tests/fluid/
// friction_law.hpp, the far end's air taken at the pressure three rounds of
// the law give it), to 1E-4 of it: the verdict samples the flows 1 % apart,
// and misses a hump by some (1 %)^2 of it. Earlier builds took each node's
// air at the pressure the passes had left it, and named 1.5723 to 1.5731
// Pa by start and DAMPM.
TEST_F(NoPhysicalState, ARowIsJudgedOnItsLawsAloneWhereverThePassesStand) {
  constexpr std::int32_t kAir = 3;
  const std::string words = "Hydraulic network has no physical state@The links from node 1 to node 4 ask at most ";
  std::string first;
  double named = 0.0;
  for (const double start : {0.0, 0.01}) {
    for (const double dampm : {1.0, 0.5, 1.3}) {
      SCOPED_TRACE("from " + std::to_string(start) + " kg/s at DAMPM " + std::to_string(dampm));
      reset_model();
      mdb::ModelDescription d = chain(kWideningChain, kSmooth, 1.0e12, start);
      for (mdb::FluidNode& n : d.main.fluid_nodes) n.FT = "AIR";
      load_fluid(d);
      single_phase_controls(2.0);
      GLOR.RELXMA = 1.0e-9;
      GLOR.DAMPM = dampm;
      GLOI.NLOOPH = 500;
      gar_fluidnodepressures(1) = kBase + 50.0;
      gar_fluidnodepressures(4) = kBase - 50.0;
      TestHydraulicWork work;
      work.build();
      EXPECT_EQ(run_end_status([&] { FLHYSL(work.work(), 0, 0.0); }), 1);
      const std::string out = printed(), flat = squeezed_words(out);
      const std::size_t at = flat.find(squeezed_words(words));
      ASSERT_NE(at, std::string::npos) << tail_of(out);
      // (Its words squeezed as printed_contains compares them.)
      const std::string message = flat.substr(at, flat.find("attime", at) - at);
      if (first.empty()) {
        first = message;
        named = printed_number_after(out, words);
      }
      EXPECT_EQ(message, first);
    }
  }
  // The chain's laws walked from node 1 at a flow m of either sign; NaN
  // where a node's pressure leaves the range (no state of the chain's).
  const auto end_at = [](std::int32_t k, double p) {
    const double t = gar_fluidnodetemps(k), x = gar_fluidnodevapourqualities(k);
    const std::int32_t node = FLAGS.NumThermalNodes + k;
    return PipeEnd{gar_fluidnodeflowareas(k),       gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k),
                   gar_fluidnodewallroughnesses(k), XRHO(p, t, x, kAir, node),          XVISC(p, t, x, kAir, node)};
  };
  const auto walk = [&](double m) {
    const double p1 = gar_fluidnodepressures(1);
    double p = p1;
    for (std::int32_t k = 1; k < 4; ++k) {
      double next = p;
      for (int round = 0; round < 3; ++round) {
        next = p - (m >= 0.0 ? link_drop(m, end_at(k, p), end_at(k + 1, next), 1.0e12)
                             : -link_drop(-m, end_at(k + 1, next), end_at(k, p), 1.0e12));
        if (!physical_pressure(next + GLOR.PABS)) return std::nan("");
      }
      p = next;
    }
    return p1 - p;
  };
  double most = -1.0e300;
  ASSERT_EQ(run_end_status([&] {
              for (double m = 1.0e-8; m < 10.0; m *= 1.001) most = std::fmax(most, std::fmax(walk(m), walk(-m)));
            }),
            -1)
      << tail_of(printed());
  EXPECT_NEAR(named, most, 1.0e-4 * most);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
