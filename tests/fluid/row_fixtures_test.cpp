// Five rows of links between two "J" nodes of water at 20 degrees, with
// dead-end branches, smooth walls (FF 0: no friction, so that a widening
// recovers pressure unopposed) and node sources (tests/data/fluid/rows/,
// README.md there): networks drawn at random on which the hydraulic passes
// once ended with no flow from rest, with a zero pivot, or with a "no
// physical state" that their structure does not prove. Each has a physical
// state, found by an independent Newton solve of the links' law (the
// README's tables, water at each node's pressure), against which the runs
// are checked: every flow to 1E-9 of the state's largest and every pressure
// to the tables' rounding (1 mPa) and the drops' part in it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fluid/fluid_step_frame.hpp"
#include "fluid/hydraulic_structure.hpp"
#include "fluid/fltnts.hpp"
#include "fluid/hydraulics.hpp"
#include "fluidprops/dispatchers.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/fluid/hydraulic_work.hpp"
#include "tests/fluid/random_networks.hpp"
#include "tests/fluid/row_networks.hpp"
#include "tests/fluid/row_walk.hpp"
#include "tests/fluid/single_phase_models.hpp"
#include "tools/mdb_writer/description_json.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// A state of a row network: every link's flow (kg/s, link order) and every
// fluid node's pressure (Pa, node order), as the README gives them.
struct State {
  std::vector<double> flows, pressures;
};

struct RowNetwork {
  const char* name;                                      // the file's stem
  std::vector<std::pair<std::int32_t, double>> sources;  // (fluid node number, kg/s)
  std::vector<State> states;                             // its physical states
};

const RowNetwork kRow18{"row18",
                        {},
                        {{{0.001478231024, 0.0, -0.001478231024, 0.001478231024, -0.001478231024, 0.0, 0.0},
                          {200003.291, 200000.090, 199996.887, 199989.958, 199996.709, 200000.090, 200000.090}}}};
const RowNetwork kRow148{"row148",
                         {{105, -0.01}},
                         {{{0.006899784892, 0.006899784892, 0.006899784892, 0.006899784892, -0.003100215108},
                           {199971.194, 200121.915, 200122.141, 200104.176, 200085.911, 200028.806}},
                          {{0.01753931216, 0.01753931216, 0.01753931216, 0.01753931216, 0.007539312164},
                           {199971.194, 200945.121, 200946.584, 200879.913, 200811.472, 200028.806}}}};
const RowNetwork kRow168{"row168",
                         {{105, 1.0e-8}},
                         {{{0.0005911820041, -0.0005911720041, -0.0005911720041, 1.0e-8, 0.0},
                           {199991.645, 200002.202, 200002.421, 200008.355, 200002.202, 200002.202}}}};
const RowNetwork kRow342{
    "row342",
    {{102, -1.0e-6}, {105, -0.05}},
    {{{0.02762526921, 0.05, 0.02237573079, 0.05}, {200118.021, 194889.660, 199881.979, 156313.040, 142589.688}}}};
const RowNetwork kRow32{"row32",
                        {{102, -0.05}, {104, -0.05}, {107, -1.0e-4}, {108, 0.05}, {111, 1.0e-6}},
                        {{{0.02221739013, 0.02211739013, -0.0499, 0.02211839013, -1.0e-6, -0.02788160987,
                           -0.02788160987, -0.05, 0.0, -1.0e-6},
                          {199997.143, 200064.661, 199038.799, 198732.510, 199219.194, 200002.857, 423937.211,
                           641841.251, 641841.251, 199038.799, 199038.799}}}};

// Five more rows (README, "Five more rows"): their states as the README
// gives them, with the library's water at 2 bar for every node, but
// ROW4213's: its two states are its law walked from node 101 with each
// node's water at its own pressure, as the passes take it (the README's
// ROW4213; tests/fluid/row_walk.hpp, and the test that walks it below).
const RowNetwork kRow5867{"row5867", {}, {}};
const RowNetwork kRow4213{"row4213",
                          {},
                          {{{0.09625840567, 0.09625840567}, {200022.267, 170642.855, 199977.733}},
                           {{-0.09728227776, -0.09728227776}, {200022.267, 170015.063, 199977.733}}}};
const RowNetwork kRow713{"row713",
                         {},
                         {{{-0.009163311994, -0.009163311994, -0.009163311994, 0.009163311994}, {}},
                          {{0.04795739655, 0.04795739655, 0.04795739655, -0.04795739655}, {}}}};
const RowNetwork kRow699{"row699",
                         {{102, 0.01}, {107, -0.01}, {109, -0.05}},
                         {{{0.06178018174, 0.01, -0.06178018174, 0.06178018174, 0.06178018174, 0.01178018174, 0.05,
                            0.05, 0.0},
                           {}}}};
const RowNetwork kRow5040{"row5040",
                          {{104, 1.0e-8}, {106, -1.0e-4}},
                          {{{-0.001538334222, 0.001538334222, -6.141802911e-05, -6.142802911e-05, -6.142802911e-05,
                             -0.001438344222, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -0.001476916193, 0.001476916193},
                            {}}}};

// The README's flows are given to ten digits, its pressures to 1 mPa.
constexpr double kFlowDigits = 1.0e-9, kPressureRounding = 0.6e-3;

class RowFixtures : public FluidFixture {
 protected:
  // The network with every link at `start` kg/s and its sources on, under
  // the README's controls (single_phase_controls with RELXMA 1E-10, MINFLO
  // 1E-9, MINDP 1E-6) at `dampm`.
  void load(const RowNetwork& row, double start, double dampm) {
    reset_model();
    mdb::ModelDescription d =
        mdb::load_description(std::string(TNA_TEST_DATA_DIR) + "/fluid/rows/" + row.name + ".json");
    for (mdb::MassFlowLink& l : d.main.mass_flow_links) l.M = start;
    load_fluid(d);
    single_phase_controls(10.0);
    GLOR.DAMPM = dampm;
    for (const auto& [number, source] : row.sources) {
      const std::int32_t k = fluid_index(number);
      gar_fluidnodemassflowsources(k) = source;
      gar_fluidnodemasssourcetemps(k) = gar_fluidnodetemps(k);
    }
  }
  // A drawn network with every link at `start` kg/s and its sources on,
  // under the README's controls at `dampm`.
  void load_network(const Network& net, double start, double dampm) {
    reset_model();
    load_fluid(network_description(net, start));
    set_sources(net);
    single_phase_controls(10.0);
    GLOR.DAMPM = dampm;
  }
  // The drawn row network of `seed` loaded with every link at 0.01 kg/s
  // and its sources, and its laws written out (network_law_drop: water at
  // the loaded pressures).
  std::vector<PipeEnd> load_drawn_row(std::uint64_t seed, Network& net) {
    net = row_network(seed);
    load_network(net, 0.01, 1.0);
    const std::vector<double> loaded(gar_fluidnodepressures.vec().begin(), gar_fluidnodepressures.vec().end());
    return network_pipe_ends(loaded);
  }
  static std::int32_t fluid_index(std::int32_t number) {
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
      if (gar_fluidnodenums(k) == number) return k;
    ADD_FAILURE() << "no fluid node " << number;
    return 1;
  }
  // The state of `row` the flows now lie nearest, and whether they and the
  // pressures meet it.
  static void expect_a_state(const RowNetwork& row) {
    const State* nearest = nullptr;
    double apart = 0.0;
    for (const State& s : row.states) {
      double d = 0.0;
      for (std::size_t l = 0; l < s.flows.size(); ++l)
        d = std::fmax(d, std::fabs(gar_massflowlinkflowrates(static_cast<std::int32_t>(l + 1)) - s.flows[l]));
      if (nearest == nullptr || d < apart) {
        nearest = &s;
        apart = d;
      }
    }
    ASSERT_NE(nearest, nullptr);
    double largest = 0.0;
    for (const double m : nearest->flows) largest = std::fmax(largest, std::fabs(m));
    for (std::size_t l = 0; l < nearest->flows.size(); ++l)
      EXPECT_NEAR(gar_massflowlinkflowrates(static_cast<std::int32_t>(l + 1)), nearest->flows[l], kFlowDigits * largest)
          << "link " << l + 1;
    for (std::size_t k = 0; k < nearest->pressures.size(); ++k)
      EXPECT_NEAR(gar_fluidnodepressures(static_cast<std::int32_t>(k + 1)), nearest->pressures[k], kPressureRounding)
          << "node " << gar_fluidnodenums(static_cast<std::int32_t>(k + 1));
  }
  // One call of the passes from the loaded state, NLOOPH 500 unless said:
  // its outcome, or converged -1 where the run ended.
  HydraulicOutcome passes(std::int32_t nlooph = 500) {
    GLOI.NLOOPH = nlooph;
    TestHydraulicWork work;
    work.build();
    HydraulicOutcome outcome;
    if (run_end_status([&] { outcome = FLHYSL(work.work(), 0, 0.0); }) != -1) outcome.converged = -1;
    return outcome;
  }
};

// The passes alone, from rest and from 0.01 kg/s on every link, at DAMPM 1
// and 0.5: each converges on a physical state of its network.
TEST_F(RowFixtures, ThePassesReachAPhysicalStateFromEitherStart) {
  for (const RowNetwork* row : {&kRow18, &kRow148, &kRow168, &kRow32}) {
    for (const double start : {0.0, 0.01}) {
      for (const double dampm : {1.0, 0.5}) {
        SCOPED_TRACE(std::string(row->name) + " from " + std::to_string(start) + " kg/s at DAMPM " +
                     std::to_string(dampm));
        load(*row, start, dampm);
        const HydraulicOutcome outcome = passes();
        ASSERT_EQ(outcome.converged, 1) << tail_of(printed());
        expect_a_state(*row);
      }
    }
  }
}

// A call ends converged only on a state the network's laws meet: where a
// pass meets RELXMA at a state off them, the passes go on as after a pass
// without a step. Each case below once ended converged off its laws:
// - ROW5867 (README, "Five more rows") from rest: a row of two links of no
//   loss at all (FF 0 on all three nodes, no fitting loss), whose laws ask
//   only the area terms, a rise of the pressure from node 101 (3 mm) to 103
//   (20 mm) at any flow either way and none at rest, where the ends hold
//   +1.119 Pa: no state. The first pass from rest takes a secant through rest
//   and ends at -3.4E-13 kg/s (below MINFLO, whose changes MFCHK does not
//   count) with 1.11 Pa across link 101 -> 102, where its law asks 1E-18 Pa;
//   refused, as from 0.01 kg/s, by the row's verdict (at most 0 Pa across
//   the row at any flow);
// - a node behind a closed link (GP 0) with a sink of 0.01 kg/s off a row
//   between two "J" nodes: no flow reaches it, and the row converges at
//   once; the node's balance is its sink, whatever the passes do, so the
//   call does not end converged;
// - the drawn network of seed 5665 (row_neighbour_network): three "J" nodes
//   joined by links of no loss at all, without a state (no start of the
//   independent solve finds one); the passes ended converged with 2655 Pa
//   across link 3 -> 6 at 1E-10 kg/s, on a line of next to no conductance.
//   Whatever the call ends with, a state it calls converged meets the law
//   (law_miss, tests/fluid/random_networks.hpp, at 10 RELXMA).
TEST_F(RowFixtures, ACallEndsConvergedOnlyOnAStateItsLawsMeet) {
  for (const double dampm : {1.0, 0.5}) {
    SCOPED_TRACE("DAMPM " + std::to_string(dampm));
    load(kRow5867, 0.0, dampm);
    EXPECT_EQ(passes().converged, -1);
    EXPECT_TRUE(printed_contains(printed(), "Hydraulic network has no physical state@The links from node 101 to node "
                                            "103 ask at most 0.0000E+00 Pa across them at any flow"))
        << tail_of(printed());

    Network stranded;
    stranded.nodes = {{'J', 6.0e-3, 1.0}, {'F', 6.0e-3, 1.0}, {'J', 6.0e-3, 1.0}, {'F', 6.0e-3, 1.0}};
    stranded.nodes[0].pressure = 2.0e5 + 50.0;
    stranded.nodes[3].source = -0.01;
    stranded.links = {{1, 2, 0.5, 0.0}, {2, 3, 0.5, 0.0}, {2, 4, 0.0, 0.0}};
    for (const double start : {0.0, 0.01}) {
      SCOPED_TRACE("a sink behind a closed link from " + std::to_string(start) + " kg/s");
      load_network(stranded, start, dampm);
      EXPECT_EQ(passes().converged, 0) << tail_of(printed());
      EXPECT_GE(GLOR.RELXMC, GLOR.RELXMA);
    }

    const Network mesh = row_neighbour_network(5665);
    for (const double start : {0.0, 0.01}) {
      SCOPED_TRACE("seed 5665 from " + std::to_string(start) + " kg/s");
      load_network(mesh, start, dampm);
      const HydraulicOutcome outcome = passes();
      if (outcome.converged != 1) continue;
      NetworkGuess state;
      for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) state.pressures.push_back(gar_fluidnodepressures(k));
      for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) state.flows.push_back(gar_massflowlinkflowrates(l));
      const LawMiss miss = law_miss(state, GLOR.MINFLO, GLOR.MINDP);
      EXPECT_LE(miss.link, 10.0 * GLOR.RELXMA) << "link " << miss.worst_link;
      EXPECT_LE(miss.node, 10.0 * GLOR.RELXMA) << "node " << miss.worst_node;
    }
  }
}

// A row of loss-free 20 mm pipes of one bore (smooth walls, no fitting
// loss) between "J" ends 309 Pa apart, as the rows kind drew it (seed
// 1155): with equal bores its laws ask only the momentum flux's change with
// the water's density, (m / A)^2 (1 / rho(P2) - 1 / rho(P1)), which meets a
// drop P1 - P2 only where m^2 = rho^2 A^2 c^2 (c the speed of sound of the
// water as the laws take its density, its isothermal one): water moving at
// 1,477 m/s, no state a pipe can hold. The passes rest there at the
// pressures' rounding without converging, and once ended "not converged"
// with 464 kg/s in the arrays, which a transient then carried on. The call
// is refused, naming the link and its flow: checked against rho A c of
// water at 20 degrees and 2 bar from the IAPWS-95 tables (rho 998.25
// kg/m3, isothermal compressibility 4.589E-10 1/Pa: c 1,477.4 m/s), to
// 0.5 % (the library's water against those tables).
TEST_F(RowFixtures, ARowOfOneLossFreeBoreIsRefusedAtItsFluidsSpeedOfSound) {
  Network row;
  row.nodes = {{'J', 0.02, 1.0}, {'F', 0.02, 1.0}, {'F', 0.02, 1.0}, {'J', 0.02, 1.0}};
  for (NetNode& n : row.nodes) n.roughness = 0.0;
  row.nodes.front().pressure = 2.0e5 + 154.5;
  row.nodes.back().pressure = 2.0e5 - 154.5;
  row.links = {{1, 2, 1.0e12, 0.0}, {2, 3, 1.0e12, 0.0}, {3, 4, 1.0e12, 0.0}};
  const double area = 3.1415926535897931 * 0.02 * 0.02 / 4.0;
  const double sonic = 998.25 * area / std::sqrt(998.25 * 4.589e-10);
  for (const double start : {0.0, 0.01}) {
    for (const double dampm : {1.0, 0.5}) {
      // (An even and an odd pass limit: the same verdict.)
      const std::int32_t nlooph = dampm == 1.0 ? 500 : 499;
      SCOPED_TRACE("from " + std::to_string(start) + " kg/s at DAMPM " + std::to_string(dampm) + ", NLOOPH " +
                   std::to_string(nlooph));
      load_network(row, start, dampm);
      EXPECT_EQ(passes(nlooph).converged, -1);
      // The state the call ended on is left in the arrays, every link at
      // the flow, and the message names one of them with its flow.
      bool named = false;
      for (std::int32_t l = 1; l <= 3; ++l) {
        const double m = gar_massflowlinkflowrates(l);
        EXPECT_NEAR(std::fabs(m), sonic, 5.0e-3 * sonic) << "link " << l;
        // (The links run from node l to l + 1.)
        named = named || printed_contains(printed(), "Hydraulic network has no physical state@The passes end with "
                                                     "link " + std::to_string(l) + ", from node " + std::to_string(l) +
                                                     " to node " + std::to_string(l + 1) + ", at " + scientific(m) +
                                                     " kg/s");
      }
      EXPECT_TRUE(named) << tail_of(printed());
      EXPECT_TRUE(printed_contains(printed(), "of the flow at which its fluid moves through its bore at its speed of "
                                              "sound"))
          << tail_of(printed());
    }
  }
  // The same under FLTNTS: its first step ends the run there, exit 1.
  load_network(row, 0.0, 1.0);
  GLOI.NLOOPH = 500;
  EXPECT_EQ(run_end_status(FLTNTS), 1);
  EXPECT_TRUE(printed_contains(printed(), "Hydraulic network has no physical state@The passes end with link"))
      << tail_of(printed());
}

// The four other rows of the README's "Five more rows", each from the
// start on which main 6c25711 failed (ROW4213 and ROW713 from both), one
// call at DAMPM 1 and 0.5, and the three single-phase solutions over 10 s:
// each converges on a physical state of its law (law_miss at 10 RELXMA,
// water at each node's pressure), and every step converges. The README's
// states of ROW713, ROW699 and ROW5040 take the water at 2 bar for every
// node; at each node's pressure the flows lie 3E-7 (ROW713), 6E-6 (ROW699)
// and 1E-9 (ROW5040) of the largest flow from them. ROW4213's take each
// node's water at its own pressure, and the flows are held to their ten
// digits (the other rows' kFlowDigits), pressures as the tables round them:
// with 2-bar water in every node they would lie 4.4E-3 and 4.6E-3 off, as
// its two links' area terms, some 3.2E6 Pa/(kg/s)^2 each, all but cancel,
// so that the density of its 4 mm node at 1.71 bar, 1.35E-5 below that at
// the ends, raises the row's drop over its flow squared from 4763.8 to
// 4806.4 Pa/(kg/s)^2 (the flow from 101).
struct OtherRow {
  const RowNetwork* row;
  double start;
  double apart;  // the largest distance from the README's state, of its largest flow
};
constexpr double kOthersOfTheirWater = 1.0e-5;

void expect_on_the_law_near(const OtherRow& run) {
  NetworkGuess state;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) state.pressures.push_back(gar_fluidnodepressures(k));
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) state.flows.push_back(gar_massflowlinkflowrates(l));
  const LawMiss miss = law_miss(state);
  EXPECT_LE(miss.link, 10.0 * GLOR.RELXMA) << "link " << miss.worst_link;
  EXPECT_LE(miss.node, 10.0 * GLOR.RELXMA) << "node " << miss.worst_node;
  double apart = 1.0e300;
  const State* nearest = nullptr;
  for (const State& s : run.row->states) {
    double largest = 0.0, d = 0.0;
    for (std::size_t l = 0; l < s.flows.size(); ++l) {
      largest = std::fmax(largest, std::fabs(s.flows[l]));
      d = std::fmax(d, std::fabs(state.flows[l] - s.flows[l]));
    }
    if (d / largest < apart) {
      apart = d / largest;
      nearest = &s;
    }
  }
  EXPECT_LE(apart, run.apart);
  if (nearest == nullptr) return;
  for (std::size_t k = 0; k < nearest->pressures.size(); ++k)
    EXPECT_NEAR(state.pressures[k], nearest->pressures[k], kPressureRounding)
        << "node " << gar_fluidnodenums(static_cast<std::int32_t>(k + 1));
}

const OtherRow kOtherRows[] = {{&kRow4213, 0.0, kFlowDigits},         {&kRow4213, 0.01, kFlowDigits},
                               {&kRow713, 0.0, kOthersOfTheirWater}, {&kRow713, 0.01, kOthersOfTheirWater},
                               {&kRow699, 0.01, kOthersOfTheirWater}, {&kRow5040, 0.01, kOthersOfTheirWater}};

TEST_F(RowFixtures, TheFourOtherRowsConvergeOnAStateOfTheirLaw) {
  for (const OtherRow& run : kOtherRows) {
    for (const double dampm : {1.0, 0.5}) {
      SCOPED_TRACE(std::string(run.row->name) + " from " + std::to_string(run.start) + " kg/s at DAMPM " +
                   std::to_string(dampm));
      load(*run.row, run.start, dampm);
      ASSERT_EQ(passes().converged, 1) << tail_of(printed());
      expect_on_the_law_near(run);
    }
  }
}

// A call at NLOOPH 100 (the walkthroughs' NLOOP, which NLOOPH takes where it
// is not set) converges on each fixture row as at 500, from both starts at
// both DAMPM. Calls that go round (30 passes in a row none of which halves
// RELXMC, or crawling) are started on the rows' walked state wherever they
// stand, not only in NLOOPH's last 100 passes: ROW4213, ROW713 and ROW699
// from rest, which at NLOOPH 500 once went round for 400 passes before that
// start, take at 500 the passes they take at 100, to the same flows.
TEST_F(RowFixtures, AtNLOOPH100EachRowConvergesAsAt500) {
  const RowNetwork* rows[] = {&kRow18, &kRow148, &kRow168, &kRow342, &kRow32, &kRow4213, &kRow713, &kRow699, &kRow5040};
  for (const RowNetwork* row : rows) {
    for (const double start : {0.0, 0.01}) {
      for (const double dampm : {1.0, 0.5}) {
        SCOPED_TRACE(std::string(row->name) + " from " + std::to_string(start) + " kg/s at DAMPM " +
                     std::to_string(dampm));
        load(*row, start, dampm);
        const HydraulicOutcome at_100 = passes(100);
        ASSERT_EQ(at_100.converged, 1) << tail_of(printed());
        expect_on_the_law_near({row, start, row == &kRow4213 ? kFlowDigits : kOthersOfTheirWater});
        if (start != 0.0 || (row != &kRow4213 && row != &kRow713 && row != &kRow699)) continue;
        std::vector<double> flows;
        for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) flows.push_back(gar_massflowlinkflowrates(l));
        load(*row, start, dampm);
        const HydraulicOutcome at_500 = passes(500);
        EXPECT_EQ(at_500.passes, at_100.passes);
        for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l)
          EXPECT_EQ(gar_massflowlinkflowrates(l), flows[static_cast<std::size_t>(l - 1)]) << "link " << l;
      }
    }
  }
}

TEST_F(RowFixtures, TheFourOtherRowsRunTheSinglePhaseSolutionsToAStateOfTheirLaw) {
  for (const OtherRow& run : kOtherRows) {
    for (const NamedSolution& s : kSinglePhase) {
      for (const double dampm : {1.0, 0.5}) {
        SCOPED_TRACE(std::string(run.row->name) + " under " + s.name + " from " + std::to_string(run.start) +
                     " kg/s at DAMPM " + std::to_string(dampm));
        load(*run.row, run.start, dampm);
        GLOI.NLOOPH = 500;
        ASSERT_EQ(run_end_status(s.run), -1) << tail_of(printed());
        EXPECT_FALSE(printed_contains(printed(), "RELXMA exceeded")) << tail_of(printed());
        EXPECT_LT(GLOR.RELXMC, GLOR.RELXMA);
        expect_on_the_law_near(run);
      }
    }
  }
}

// ROW5040 (README, "ROW5040 with a pump head on link 6") with a head on
// link 107 -> 106 ramped from 0 to 30 Pa over 30 s and held to 40 s: the
// state the flows follow from rest (branch A) ends at a fold with branch B
// between 20.915 and 20.92 Pa, and past it the network's states are C and D
// (and E from 25 Pa). In each single-phase solution every step converges
// (once meant 370-440 passes a step, ending above RELXMA, from 21 s on),
// nothing is said on the terminal, and wherever the head is one the README
// tabulates from 21 Pa on, link 1 carries one of its states there; so at
// DAMPM 1 with NLOOPH 500 and at DAMPM 0.5 with NLOOPH 499. (The
// states are the steady laws' with each node's water at its own pressure;
// a step's storage terms, the water compressed as its pressures move, move
// a flow by less than 1E-7 of itself.)
TEST_F(RowFixtures, APumpHeadPastTheFoldOfTheStateItFollowedConvergesOnAStateBeyond) {
  struct Tabulated {
    double head;
    std::vector<double> link1;
  };
  const Tabulated tabulated[] = {{21.0, {0.02172673128, 0.2326190956}},
                                 {24.5, {0.02430417906, 0.2300853552}},
                                 {25.0, {0.02461382041, 0.204189265, 0.2297185054}},
                                 {30.0, {0.0272410698, 0.2002805004, 0.2259782966}}};
  struct Controls {
    double dampm;
    std::int32_t nlooph;
  };
  for (const Controls c : {Controls{1.0, 500}, Controls{0.5, 499}}) {
    for (const NamedSolution& s : kSinglePhase) {
      SCOPED_TRACE(std::string(s.name) + " DAMPM " + std::to_string(c.dampm) + " NLOOPH " +
                   std::to_string(c.nlooph));
      load(kRow5040, 0.0, c.dampm);
      single_phase_controls(40.0);
      GLOR.DAMPM = c.dampm;
      GLOI.NLOOPH = c.nlooph;
      const std::int32_t pumped = 6;  // 107 -> 106
      ASSERT_EQ(gar_fluidnodenums(network_first(pumped)), 107);
      std::int32_t unconverged = 0, checked = 0;
      ModelBlocks b;
      b.V10001 = [&] { gar_massflowlinkpressuresources(pumped) = 30.0 * std::fmin(1.0, GLOR.TIMEN / 30.0); };
      b.V20001 = [&] {
        unconverged += GLOR.RELXMC >= GLOR.RELXMA ? 1 : 0;
        const double head = gar_massflowlinkpressuresources(pumped), m = gar_massflowlinkflowrates(1);
        for (const Tabulated& t : tabulated) {
          if (std::fabs(head - t.head) > 1.0e-9) continue;
          double apart = 1.0;
          for (const double q : t.link1) apart = std::fmin(apart, std::fabs(m - q) / q);
          EXPECT_LT(apart, 1.0e-7) << "link 1 carries " << m << " kg/s at " << head << " Pa";
          ++checked;
        }
      };
      b.OUTPUT = [] {};
      register_model_blocks(b);
      ASSERT_EQ(run_end_status(s.run), -1) << tail_of(printed());
      EXPECT_EQ(unconverged, 0);
      EXPECT_EQ(run_end_line(0, "ROW5040", "ROW5040.out"), "") << tail_of(printed());
      EXPECT_GE(checked, 2);
    }
  }
}

// ROW4213's states in kRow4213 are its law walked from node 101 with each
// node's water at its own pressure (row_walk.hpp; README, ROW4213): the
// walk's two crossings of the ends' 44.534 Pa give them to the ten digits
// the table keeps, and its states meet the law (law_miss). With 2-bar
// water in every node the same walk gives the README's earlier table
// (0.09668781596, -0.09683540357 kg/s), the independent Newton solve's
// states under that water: the two derivations differ in the water alone.
TEST_F(RowFixtures, Row4213sStatesAreItsLawWalkedWithEachNodesWaterAtItsPressure) {
  load(kRow4213, 0.01, 1.0);
  const ChainRow row = loaded_chain();
  ASSERT_FALSE(row.empty());
  const std::vector<double> own = chain_crossings(row);
  ASSERT_EQ(own.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const State& s = kRow4213.states[1 - i];  // the crossings in ascending flow
    EXPECT_NEAR(own[i], s.flows[0], kFlowDigits * std::fabs(s.flows[0]));
    const ChainWalk w = walk_chain(row, own[i]);
    for (std::size_t k = 0; k < s.pressures.size(); ++k)
      EXPECT_NEAR(w.pressures[k], s.pressures[k], kPressureRounding) << "node " << 101 + k;
    NetworkGuess state;
    state.pressures = w.pressures;
    state.flows = w.flows;
    const LawMiss miss = law_miss(state);
    EXPECT_LE(miss.link, 1.0e-12);
    EXPECT_LE(miss.node, 1.0e-12);
  }
  const std::vector<double> two_bar = chain_crossings(row, 2.0e5);
  ASSERT_EQ(two_bar.size(), 2u);
  EXPECT_NEAR(two_bar[0], -0.09683540357, kFlowDigits * 0.09683540357);
  EXPECT_NEAR(two_bar[1], 0.09668781596, kFlowDigits * 0.09668781596);
}

// Rows the passes now decide by their walk (HydraulicStructure: the row's
// laws walked from its first fixed pressure, each node's water at the
// pressure the walk gives it), each against its walk written out here
// (tests/fluid/row_walk.hpp), one call from rest and from 0.01 kg/s at
// DAMPM 1 and 0.5:
// - ROWEQUAL (README): no loss at all, its ends of one bore 10 Pa apart. At
//   one density its laws cancel at every flow; with each node's water at
//   its own pressure they ask the ends' difference at one flow, some 1.36
//   kg/s from node 101, the wide node 1.5 bar above the ends. The passes
//   once went round for 500 passes about it, their full steps swinging
//   back and forth (the properties a pass holds make them a fixed-point
//   iteration of derivative -1 there).
// - ROW4213 with node 102 of 2 mm (FLA pi FD^2 / 4) and its ends 36.78 Pa
//   apart: the row's drop rises with its flow to 37.10 Pa where node 102's
//   pressure reaches 0; the state lies at 0.0626 kg/s with node 102 at
//   1,165 Pa. The verdict, sampling flows 1 % apart, once refused it ("ask
//   at most 3.6333E+01 Pa"): where the walk leaves the range it is now
//   followed to the edge.
// Each converges on the walk's crossing, every flow to kFlowDigits of it.
struct WalkedRow {
  const char* what;
  const char* name;
  std::int32_t narrow_node;  // its FD halved to 2 mm (0: none)
  double ends_apart;         // P(first) - P(last), Pa (0: as loaded)
};
constexpr WalkedRow kWalkedRows[] = {{"ROWEQUAL", "rowequal", 0, 0.0},
                                     {"ROW4213 with a 2 mm node, 36.78 Pa across", "row4213", 102, 36.78}};

class WalkedRows : public RowFixtures {
 protected:
  void load_walked(const WalkedRow& w, double start, double dampm) {
    reset_model();
    mdb::ModelDescription d =
        mdb::load_description(std::string(TNA_TEST_DATA_DIR) + "/fluid/rows/" + w.name + ".json");
    for (mdb::MassFlowLink& l : d.main.mass_flow_links) l.M = start;
    for (mdb::FluidNode& n : d.main.fluid_nodes) {
      if (n.number != w.narrow_node) continue;
      n.FD = 0.002;
      n.FLA = 3.1415926535897931 * n.FD * n.FD / 4.0;
    }
    load_fluid(d);
    single_phase_controls(10.0);
    GLOR.DAMPM = dampm;
    if (w.ends_apart != 0.0) gar_fluidnodepressures(FLAGS.NumFluidNodes) = gar_fluidnodepressures(1) - w.ends_apart;
  }
  // The row's one crossing, walked as written out.
  static double walked_state() {
    const ChainRow row = loaded_chain();
    EXPECT_FALSE(row.empty());
    const std::vector<double> own = chain_crossings(row);
    EXPECT_EQ(own.size(), 1u);
    return own.empty() ? 0.0 : own.front();
  }
  static void expect_on(double q) {
    const ChainRow row = loaded_chain();
    const ChainWalk w = walk_chain(row, q);
    for (std::size_t i = 0; i < row.links.size(); ++i)
      EXPECT_NEAR(gar_massflowlinkflowrates(row.links[i]), w.flows[static_cast<std::size_t>(row.links[i] - 1)],
                  kFlowDigits * std::fabs(q))
          << "link " << row.links[i];
  }
};

TEST_F(WalkedRows, ARowIsDecidedByItsWalkWhereverThePassesStand) {
  for (const WalkedRow& w : kWalkedRows) {
    for (const double start : {0.0, 0.01}) {
      for (const double dampm : {1.0, 0.5}) {
        SCOPED_TRACE(std::string(w.what) + " from " + std::to_string(start) + " kg/s at DAMPM " +
                     std::to_string(dampm));
        load_walked(w, start, dampm);
        const double q = walked_state();
        ASSERT_EQ(passes().converged, 1) << tail_of(printed());
        expect_on(q);
      }
    }
  }
}

// ROWEQUAL under FLTNTS over 10 s: every step converges on the walk's
// state. (ROW4213 with its 2 mm node holds that node at 1,165 Pa, below the
// 2,339 Pa at which water of 20 degrees boils: the single-phase solutions
// refuse its state after their first step, as they must.)
TEST_F(WalkedRows, ARowDecidedByItsWalkRunsFltnts) {
  for (const WalkedRow& w : {kWalkedRows[0]}) {
    for (const double start : {0.0, 0.01}) {
      SCOPED_TRACE(std::string(w.what) + " from " + std::to_string(start) + " kg/s");
      load_walked(w, start, 1.0);
      const double q = walked_state();
      GLOI.NLOOPH = 500;
      ASSERT_EQ(run_end_status(FLTNTS), -1) << tail_of(printed());
      EXPECT_FALSE(printed_contains(printed(), "RELXMA exceeded")) << tail_of(printed());
      EXPECT_LT(GLOR.RELXMC, GLOR.RELXMA);
      expect_on(q);
    }
  }
}

// ROW699 (README, "Five more rows") in air: its dead-end branch off node
// 105 (105 -> 108 -> 109, 40 then 4 mm) carries the 0.05 kg/s node 109
// draws, and air at 2 bar asks more than 2 bar across its last link at that
// flow (its contraction alone, the law written out below): walked from any
// pressure the row gives node 105, the branch leaves the range. The row's
// verdict walks each branch from its node, and refuses the row by name,
// with the same words from every start and DAMPM (they once named -2.5E9,
// -2.3E10 or -6.7E9 Pa as the passes left the branch's air).
TEST_F(RowFixtures, ADeadEndOfAirThatNoPressureFeedsIsRefusedAlikeFromEveryStart) {
  std::string named;
  for (const double start : {0.0, 0.01}) {
    for (const double dampm : {1.0, 0.5}) {
      SCOPED_TRACE("from " + std::to_string(start) + " kg/s at DAMPM " + std::to_string(dampm));
      reset_model();
      mdb::ModelDescription d = mdb::load_description(std::string(TNA_TEST_DATA_DIR) + "/fluid/rows/row699.json");
      for (mdb::MassFlowLink& l : d.main.mass_flow_links) l.M = start;
      for (mdb::FluidNode& n : d.main.fluid_nodes) n.FT = "AIR";
      load_fluid(d);
      single_phase_controls(10.0);
      GLOR.DAMPM = dampm;
      for (const auto& [number, source] : kRow699.sources) {
        gar_fluidnodemassflowsources(fluid_index(number)) = source;
        gar_fluidnodemasssourcetemps(fluid_index(number)) = gar_fluidnodetemps(fluid_index(number));
      }
      if (start == 0.0 && dampm == 1.0) {
        // The branch's last link, 108 -> 109, at 0.05 kg/s with both ends'
        // air at the highest pressure the row holds.
        const double p = std::fmax(gar_fluidnodepressures(1), gar_fluidnodepressures(6));
        const auto air = [p](std::int32_t k) {
          const double t = gar_fluidnodetemps(k), x = gar_fluidnodevapourqualities(k);
          const std::int32_t type = fluid_type_of(k), node = FLAGS.NumThermalNodes + k;
          return PipeEnd{gar_fluidnodeflowareas(k),       gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k),
                         gar_fluidnodewallroughnesses(k), XRHO(p, t, x, type, node),           XVISC(p, t, x, type, node)};
        };
        EXPECT_GT(link_drop(0.05, air(fluid_index(108)), air(fluid_index(109)), 1.0e12), p);
      }
      EXPECT_EQ(passes().converged, -1);
      const std::string out = printed();
      const std::string words = "Hydraulic network has no physical state@The links from node 101 to node 106 ask "
                                "pressures no fluid can have at any flow";
      EXPECT_TRUE(printed_contains(out, words)) << tail_of(out);
      const std::size_t at = out.find("Problem");
      ASSERT_NE(at, std::string::npos);
      const std::string problem = out.substr(at, out.find("Reference", at) - at);
      if (named.empty()) named = problem;
      EXPECT_EQ(problem, named);
    }
  }
}

// NLOOPH bounds a call: allowed n passes, a call makes at most n (50 more
// where the range cuts a pass short, until it leaves the range's edge),
// never ends the run, and where it converges, it does so on a state of the
// network. Before its last 100 passes NLOOPH changes nothing: allowed 1 to
// 8 passes, a call makes the full call's (NLOOPH 500) first ones, and
// allowed 100 more than the full call takes, the same passes to the same
// flows. In those last 100 a crawl starts from the state the balances give:
// ROW342 from rest crawls until it ends without a step after 98 passes (100
// at DAMPM 0.5), not converged, and allowed 97 to 101 it starts so after 30
// passes of crawling and ends in 40 or 41. This holds the starts again (from rest,
// from the state the balances give) to the passes NLOOPH leaves.
TEST_F(RowFixtures, NLOOPHBoundsACallAndChangesNothingBeforeItsLastPasses) {
  for (const RowNetwork* row : {&kRow18, &kRow148, &kRow168, &kRow32, &kRow342}) {
    for (const double start : {0.0, 0.01}) {
      for (const double dampm : {1.0, 0.5}) {
        SCOPED_TRACE(std::string(row->name) + " from " + std::to_string(start) + " kg/s at DAMPM " +
                     std::to_string(dampm));
        load(*row, start, dampm);
        const HydraulicOutcome full = passes();
        ASSERT_NE(full.converged, -1) << tail_of(printed());
        std::vector<double> flows;
        for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) flows.push_back(gar_massflowlinkflowrates(l));
        // 1 to 8, either side of the full call's passes, and 100 more.
        std::vector<std::int32_t> allowed;
        for (std::int32_t n = 1; n <= 8; ++n) allowed.push_back(n);
        for (std::int32_t n = std::max(9, full.passes - 1); n <= full.passes + 1; ++n) allowed.push_back(n);
        allowed.insert(allowed.end(), {full.passes + 100, full.passes + 101});
        for (const std::int32_t n : allowed) {
          SCOPED_TRACE("NLOOPH " + std::to_string(n));
          load(*row, start, dampm);
          const HydraulicOutcome cut = passes(n);
          ASSERT_NE(cut.converged, -1) << tail_of(printed());
          EXPECT_LE(cut.passes, n + 50);
          if (cut.converged == 1) expect_a_state(*row);
          if (n > 8 && n < full.passes + 100) continue;
          EXPECT_GE(cut.passes, std::min(n, full.passes));
          EXPECT_LE(cut.passes, full.passes);
          if (cut.converged == 0 && cut.passes < full.passes) continue;
          EXPECT_EQ(cut.converged, full.converged);
          EXPECT_EQ(cut.passes, full.passes);
          for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l)
            EXPECT_EQ(gar_massflowlinkflowrates(l), flows[static_cast<std::size_t>(l - 1)]) << "link " << l;
        }
      }
    }
  }
}

// ROW342 from rest: the passes head for the network's state outside the
// range (a damped Newton iteration from rest ends there too, its sink's
// node 105 at -454,736 Pa), and the range cuts their step short. Nothing in
// its structure proves that it has no physical state (its branch's way to
// a fixed pressure runs through the row's node 102), and it has one: the
// call ends as a stall, not refused, and from 0.01 kg/s converges on it.
TEST_F(RowFixtures, ARangeCutShortOfAStateOutsideTheRangeIsAStallNotARefusal) {
  for (const double dampm : {1.0, 0.5}) {
    SCOPED_TRACE("DAMPM " + std::to_string(dampm));
    load(kRow342, 0.0, dampm);
    const HydraulicOutcome from_rest = passes();
    EXPECT_NE(from_rest.converged, -1) << tail_of(printed());
    EXPECT_FALSE(printed_contains(printed(), "no physical state")) << tail_of(printed());
    if (from_rest.converged == 1) expect_a_state(kRow342);
    load(kRow342, 0.01, dampm);
    ASSERT_EQ(passes().converged, 1) << tail_of(printed());
    expect_a_state(kRow342);
  }
}

// The three single-phase solutions over 10 s of 1 s steps from rest (rows
// 18 and 148) and from 0.01 kg/s (row 168), at DAMPM 1 and 0.5: every step
// converged, and the run ends on a physical state of the network (row 148's
// sink on node 105 drawing from the row, not from a node nothing feeds).
TEST_F(RowFixtures, TheSinglePhaseSolutionsRunToAPhysicalState) {
  const std::pair<const RowNetwork*, double> runs[] = {{&kRow18, 0.0}, {&kRow148, 0.0}, {&kRow168, 0.01}};
  for (const auto& [row, start] : runs) {
    for (const NamedSolution& s : kSinglePhase) {
      for (const double dampm : {1.0, 0.5}) {
        SCOPED_TRACE(std::string(row->name) + " under " + s.name + " from " + std::to_string(start) +
                     " kg/s at DAMPM " + std::to_string(dampm));
        load(*row, start, dampm);
        ASSERT_EQ(run_end_status(s.run), -1) << tail_of(printed());
        EXPECT_FALSE(printed_contains(printed(), "RELXMA exceeded")) << tail_of(printed());
        EXPECT_LT(GLOR.RELXMC, GLOR.RELXMA);
        expect_a_state(*row);
      }
    }
  }
}

// Row networks the benchmark draws (row_network, tests/fluid/
// row_networks.hpp), each from rest and from 0.01 kg/s at DAMPM 1 and 0.5,
// under the README's controls: each converges on a physical state of its
// law, written out in tests/fluid/friction_law.hpp (law_miss: every link's
// flow within 10 RELXMA of the largest flow of one at which its law asks
// its drop, give or take the drop's rounding; every free node balanced,
// sources included, as closely).
struct DrawnRow {
  std::uint64_t seed;
  const char* what;
};
void PrintTo(const DrawnRow& row, std::ostream* os) { *os << "seed " << row.seed << ": " << row.what; }

class DrawnNetworks : public RowFixtures, public ::testing::WithParamInterface<DrawnRow> {
 protected:
  // A drawn network from rest and from 0.01 kg/s at DAMPM 1 and 0.5: each
  // call converges on physical pressures at which every link meets its law
  // and every free node balances within 10 RELXMA (law_miss, the law
  // written out); `as_the_passes` judges flows of at most MINFLO and drops
  // below MINDP as the passes judge them.
  void expect_converged_on_its_law(const Network& net, bool as_the_passes);
  // One call from `start` kg/s at `dampm` (NLOOPH `nlooph`), as
  // expect_converged_on_its_law.
  void expect_run_converged_on_its_law(const Network& net, double start, double dampm, bool as_the_passes,
                                       std::int32_t nlooph = 500);
};

void DrawnNetworks::expect_converged_on_its_law(const Network& net, bool as_the_passes) {
  for (const double start : {0.0, 0.01})
    for (const double dampm : {1.0, 0.5}) expect_run_converged_on_its_law(net, start, dampm, as_the_passes);
}

void DrawnNetworks::expect_run_converged_on_its_law(const Network& net, double start, double dampm,
                                                    bool as_the_passes, std::int32_t nlooph) {
  SCOPED_TRACE("from " + std::to_string(start) + " kg/s at DAMPM " + std::to_string(dampm) + ", NLOOPH " +
               std::to_string(nlooph));
  load_network(net, start, dampm);
  ASSERT_EQ(passes(nlooph).converged, 1) << tail_of(printed());
  NetworkGuess state;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
    state.pressures.push_back(gar_fluidnodepressures(k));
    EXPECT_TRUE(physical_pressure(gar_fluidnodepressures(k) + GLOR.PABS)) << "node " << k;
  }
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) state.flows.push_back(gar_massflowlinkflowrates(l));
  const LawMiss miss = as_the_passes ? law_miss(state, GLOR.MINFLO, GLOR.MINDP) : law_miss(state);
  EXPECT_LE(miss.link, 10.0 * GLOR.RELXMA) << "link " << miss.worst_link;
  EXPECT_LE(miss.node, 10.0 * GLOR.RELXMA) << "node " << miss.worst_node;
}

class DrawnRows : public DrawnNetworks {};

TEST_P(DrawnRows, ThePassesConvergeOnAPhysicalStateOfTheLaw) {
  expect_converged_on_its_law(row_network(GetParam().seed), false);
}

INSTANTIATE_TEST_SUITE_P(Seeds, DrawnRows,
                         ::testing::Values(
                             // "J" 1 (6 mm) - free 2 (3 mm, a source of 0.032 kg/s) - "J" 3, smooth
                             // but node 3: the source leaves through the widening into node 1,
                             // whose law falls with its flow; without a secant for it the passes
                             // crawl away from the state into the range's edge.
                             DrawnRow{991, "a source between two fixed pressures, one way out a smooth widening"},
                             // A row with a loop of two smooth links in a dead-end branch: a
                             // secant that stalls a pass is dropped, and the pass taken without.
                             // (It now converges without that rule too; seed 4697 of the
                             // neighbours holds the rule.)
                             DrawnRow{7, "a loop of smooth links in a dead-end branch, where a secant stalls a pass"},
                             // A row with a dead end of two parallel links, one of a fitting loss
                             // only (its law of the square of the flow has a double root at rest),
                             // one without resistance: the circulation round them decays by 0.2 %
                             // a pass, below what their pressures resolve; and from rest the
                             // passes take no step until they start from the state the balances
                             // give.
                             DrawnRow{102, "two parallel links of no friction into a dead end"},
        // A dead end of three nodes off the row whose first two are joined
        // by two links of 40 to 6 mm, one without fitting loss (on its
        // secant, its law falling that way) and one of GP 0.5: the flow
        // round them, some 3E-7 kg/s for a source of 2E-8 kg/s, moves by
        // 4E-4 of itself a pass, below what the secant's pressures resolve.
        DrawnRow{791, "two parallel smooth links into a dead end, one on its secant"},
        // A dead end off the row of a loop of three smooth links (40, 6 and
        // 4 mm) whose laws cancel round it at any flow that circulates: from
        // 0.01 kg/s the passes stall with some 3E-7 kg/s round it, balanced,
        // each link's drop below MINDP but 3E-8 to 6E-8 Pa off its law, a
        // hundred times what the pressures resolve; another start (from rest,
        // or from the state the balances give) settles it on its law.
        DrawnRow{2717, "a loop of three smooth links in a dead end, at any circulation a state"},
        // Two widenings in series into a row node whose conductances sum
        // below 0 (their laws fall with the flow): the full step asks changes
        // of several times the flows, and from either start the passes crawl
        // at 2^-10 to 2^-9 of it; with NLOOPH's last 100 passes left they
        // start from the state the balances give and converge within 10.
        DrawnRow{305, "a crawl between two falling widenings, left for the balances' state"},
        // Crawls that converge late are left to: from rest the passes crawl
        // 347 passes and converge in 379 (a start from the balances' state
        // after 30 or 60 passes of crawling ends without a step, not
        // converged). From 0.01 kg/s they stall after each of their other
        // starts (their own, from rest, the balances' state), and converge
        // within 5 passes of the row's flow on its law (the damped Newton
        // reaches no state from 0.01 kg/s).
        DrawnRow{2140, "a crawl that converges after 347 passes"},
        // "J" ends 6.5 Pa apart, and in the row a smooth 4 to 40 mm
        // widening whose recovery holds the row's one state, 0.026 kg/s
        // into the row. After each of their starts (their own, from rest,
        // from the balances' state) the passes stall with some 0.0015 kg/s
        // back into node 1, at a least value of the row's miss (its laws'
        // drop less the ends' difference has no root there; the full step,
        // Newton's on a system all but singular, asks flows of up to 3E5
        // kg/s). The row's flow on its law is the start that leaves it.
        DrawnRow{2026, "a row stalled at a fold of its law, started on the law's flow"},
        // From either start at either DAMPM the passes crawl (2^-18 to
        // 2^-10 of their full step) into NLOOPH's last 100 passes, and from
        // the balances' state crawl again (2^-30); started on the row's flow
        // on its law, they converge within 6 passes.
        DrawnRow{2885, "a crawl that the balances' state does not end, started on the row's law"},
        // Off row node 2 a dead end of a 40 mm node (a source of 5E-6 kg/s)
        // and a 10 mm one (a sink of 2.8E-8 kg/s) joined by two smooth links
        // of no fitting loss, one each way: low-pressure-drop links, which
        // take the flows the balances leave them and so keep whatever flows
        // round them. From rest at DAMPM 0.5, after the balances' state, some
        // 1.5E-7 kg/s round the pair decays by 1.7 % a pass until a pass
        // takes no step; the dead end's flows as its sources set them (none
        // in the link that closes the loop) are the start that ends it.
        DrawnRow{2656, "a loop of two smooth links in a dead end, started on its sources' flows"},
        // Off row node 2 a dead end whose last two nodes are joined by two
        // links of 20 to 6 mm, one without fitting loss. From 0.01 kg/s at
        // DAMPM 0.5 the passes never stall until the flow round the pair,
        // some 2.3E-7 kg/s decaying by 0.3 to 0.7 % a pass, is as close to
        // the laws as its pressures resolve: a pass then takes no step, at
        // RELXMC 1.1E-3, where the passes start neither from rest nor from
        // the balances' state; from the flows the structure sets, taken
        // there, they converge in one pass.
        DrawnRow{1704, "a stall at the pressures' rounding, started on the structure's flows"}),
                         [](const ::testing::TestParamInfo<DrawnRow>& p) {
                           return "Seed" + std::to_string(p.param.seed);
                         });

// The neighbours of the drawn rows (row_neighbour_network, the benchmark's
// rows kind), each from rest and from 0.01 kg/s at DAMPM 1 and 0.5, as
// DrawnRows: each converges on a physical state of its law, flows of at
// most MINFLO and drops below MINDP judged as the passes judge them
// (law_miss with MINFLO and MINDP, as the network benchmark judges them).
class DrawnNeighbours : public DrawnNetworks {};

TEST_P(DrawnNeighbours, ThePassesConvergeOnAPhysicalStateOfTheLaw) {
  expect_converged_on_its_law(row_neighbour_network(GetParam().seed), true);
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, DrawnNeighbours,
    ::testing::Values(
        // "J" 1 (6 mm) - free 2 (4 mm, a source of 1.7 g/s) - free 3 (4 mm) -
        // "J" 4 (6 mm), every wall smooth, no fitting loss: the row's laws
        // fall where it widens, and the elimination of the pressures' system
        // breaks down at every pass near the state. Solved with those links
        // turned, the passes take their whole step and creep (RELXMC 2.2E-6,
        // then 2.1E-7); the next pass whose system breaks down tries row
        // pivoting, whose full step leaves 4E-13 Pa^2 of merit where the
        // turned one leaves 1.4E-5, and the passes converge within three
        // more. (Turned, they creep away from the state by 0.2 % a pass, and
        // after 50 such passes the system is solved with row pivoting.) From
        // rest they get there from the start on the row's law
        // (start_on_rows_and_dead_ends), on the flow nearest theirs at which
        // the row's laws ask its ends' difference: from the lowest such flow
        // they leave for the range's edge.
        DrawnRow{61, "a row whose pressures' system is indefinite near its state, solved with pivoting"},
        // Off a row of 0.016 to 0.055 kg/s a dead end of a loop of three
        // smooth links, 6, 40 and 10 mm, round a sink of 3.4E-7 kg/s at
        // node 13: at its flows their drops are below MINDP, and their laws
        // fall with the flow. From 0.01 kg/s the passes stand next to the
        // state from pass 215 (DAMPM 1) and 266 (DAMPM 0.5), where the system
        // breaks down: solved with those links turned, the row's flows creep (RELXMC
        // 5.6E-9, falling by 0.2 % a pass) while the loop's flows swing away
        // from the state by 2.4 times more each pass, until RELXMC is 0.5 and
        // the passes crawl to NLOOPH. The second such pass tries row pivoting
        // (Newton's own step): its full step leaves 1.5E-16 Pa^2 of merit
        // where the turned one leaves 1.2E-9, and the passes converge in a
        // few more. From rest they converge as before, in 95 passes.
        DrawnRow{996, "turned passes that swing away from the state, left for Newton's own step"},
        // Two identical smooth widenings in parallel, 20 to 3 mm, feeding a
        // sink of 9E-8 kg/s: their split moves by 6E-13 kg/s a pass (one
        // link below MINDP, one on a secant of next to no slope), at RELXMC
        // 8E-6, and from 0.01 kg/s at DAMPM 1 the passes converge only from
        // the balances' state at pass 400. There the pivoted full step
        // leaves the merit of the turned one (3.7E-15 Pa^2), and the pass
        // keeps the turned one: taken anyway, the passes reach pass 400 in
        // other pressures and the balances' state leaves them stuck.
        DrawnRow{4643, "a pivoted full step no better than the turned one, not taken"},
        // Smooth links from 3 to 40 mm between "J" ends 75 Pa apart, a dead
        // end off node 8: from 0.01 kg/s at DAMPM 1 the system breaks down at
        // passes far from the state too; tried there (not next to the
        // state), row pivoting takes the passes off to 423 passes and no
        // convergence.
        DrawnRow{909, "breakdowns away from the state, not tried"},
        // Where the passes stall after every start, the last start is the
        // damped Newton from the call's own start; each of the networks
        // below converges only so, and fails without one of its parts.
        // "J" 1 (6 mm) - 2 (3 mm) - 3 (40 mm) - 4 (40 mm) - "J" 5 (3 mm), a
        // 40 mm node 6 joined to 2 and 4, smooth but the ends and 6: the
        // passes stall at a flow of 0.7 kg/s into node 2 that the range
        // holds; from the call's start (not from where the passes stalled),
        // and with the pressures' system solved with row pivoting, the
        // damped Newton converges.
        DrawnRow{3486, "the damped Newton from the call's start, its system solved with pivoting"},
        // Three "J" nodes, two joined to a 3 mm node 3 and one to a 40 mm
        // node 2 with a sink of 21 g/s, link 3 -> 2 between them: with the
        // nodes' balances weighed by their
        // conductances, which the linearisation changes pass by pass, the
        // damped Newton stalls; weighed by the network's fixed scales, it
        // converges.
        DrawnRow{4399, "the damped Newton, its merit's balances weighed by the network's scales"},
        // A 3 mm node (a source of 22.6 g/s) between "J" nodes, its link
        // into the 10 mm node 2 at a step of the 3 mm node's friction fit
        // (B = 20 at Re 20,300): its state holds the link at the step, its
        // drop inside the jump. Each full step from below crosses the jump
        // to a drop outside it and is not held there, and no factor of it
        // lowers the merit; the damped Newton makes such a pass again
        // holding it at the jump, and converges.
        DrawnRow{1520, "the damped Newton holding a link whose full step crosses a jump of its law"},
        // Five "J" nodes (a mesh) and a closed link: from rest at DAMPM 0.5
        // the damped Newton converges where it tries each full step whole
        // first, and not from half of it.
        DrawnRow{3752, "the damped Newton trying each full step whole, whatever DAMPM"},
        // A 3 mm node joining four "J" nodes through smooth links: from rest
        // the damped Newton converges without the secants of the links at
        // rest, and stalls with them.
        DrawnRow{4610, "the damped Newton without secants"},
        // "J" 1 (40 mm) - 2 (10 mm) - 3 (20 mm) - 4 (40 mm) - "J" 5, 110 Pa
        // apart, and a loop 4 -> 7 (40 mm) -> 6 (6 mm) -> 3. Link 6 -> 3, 6
        // into 20 mm, smooth, with a fitting loss, recovers more than it
        // loses where it carries flow into 3 (5.2 Pa at the state's 4.1
        // g/s), and loses from 3: its drop is greatest, next to 0, about
        // rest. From rest at DAMPM 1 the passes, and the damped Newton from
        // the call's start, stall there (merit 5.3 Pa^2), the pressures
        // asking 1.7 Pa of it. Started with every link flowing at 0.3 of
        // the flow scale from its first node to its second, the damped
        // Newton converges on the state.
        DrawnRow{1824, "the damped Newton started flowing, where its own start stalls at a fold of a law"},
        // "J" 1 (6 mm) - 2 (3 mm, a sink of 1.4 g/s) - "J" 3 (6 mm) 418 Pa
        // higher, and node 4 (4 mm) joined to 2 and to 3 through fitting
        // losses: after every start the passes take no step; started with
        // every link flowing from its first node to its second they
        // converge, and from the other way they do not, at any part of the
        // flow scale.
        DrawnRow{614, "the damped Newton started flowing from each link's first node"},
        // "J" 1 (6 mm) joined to the 10 mm node 2, "J" 3 (6 mm) 200 Pa
        // higher joined to 2 and to the 10 mm node 4 (a sink of 0.26 g/s),
        // and 2 to 4: the other way round, converging only where started
        // with every link flowing from its second node to its first.
        DrawnRow{2556, "the damped Newton started flowing from each link's second node"},
        // Five "J" nodes 1.6 kPa apart (3, 4, 40, 6 and 4 mm) about two 3 mm
        // nodes, two links with fitting losses: started flowing at 0.3 of
        // the flow scale either way, or at 0.03, the damped Newton does not
        // converge; at 0.1 it does.
        DrawnRow{4164, "the damped Newton started flowing at 0.1 of the flow scale"},
        // Five "J" nodes 5.1 kPa apart about a 40 mm node 2 and a 4 mm node
        // 3 joined by a fitting loss: it converges only from the last rung,
        // every link flowing at 0.03 of the flow scale.
        DrawnRow{4186, "the damped Newton started flowing at 0.03 of the flow scale"},
        // A source of 23.4 g/s at node 5 leaves through 4 and 2 for both
        // "J" ends; off node 5 two identical links in parallel feed node
        // 6's sink of 2.1E-6 kg/s. From rest the passes split that flow
        // 1.012E-6 and 1.089E-6 kg/s, one link below MINDP on the flow the
        // balances leave it and one on its law, and go round at RELXMC
        // 2.3E-6 (RELXMA 1E-10), the laws' merit flat, for 380 passes, and
        // after the next start too: they never stall. After every other
        // start, such flat passes with 100 of NLOOPH's passes left take the
        // damped Newton's starts, as a pass without a step does, and the
        // start flowing at 0.3 of the flow scale from each link's first
        // node converges.
        DrawnRow{5434, "passes that go round flat after every other start take the damped Newton's starts"},
        // A row of smooth links without fitting loss that a closed link cuts
        // into two dead ends, its state rest everywhere: the passes from rest
        // end at flows of 1E-21 kg/s; a secant between two such flows, both
        // within MINFLO of rest, would be a line of next to no flow for any
        // drop (at 0.01 kg/s, DAMPM 1, it takes the passes out of the range),
        // and is none.
        DrawnRow{239, "no secant between flows within MINFLO of rest"},
        // Smooth links without fitting loss from two "J" nodes 1.3 kPa apart,
        // a branch that rejoins the row and a loop in a dead end with sinks:
        // from rest the passes stall with the secants of the links at rest,
        // and converge where each such pass is made again without them.
        DrawnRow{4697, "a pass that stalls with its secants made again without them"}),
    [](const ::testing::TestParamInfo<DrawnRow>& p) { return "Seed" + std::to_string(p.param.seed); });

// A pass whose system breaks down next to the state is solved with its
// falling links turned, as before; only the next one tries row pivoting.
// From rest at DAMPM 1, seed 1354's passes break down at pass 17, the pass
// before it 1.8E-3 from the state, and at pass 18, where their turned full
// step converges. Tried at once, at pass 18 (both full steps' merits at the
// rounding, 1E-18 and 4E-24 Pa^2), row pivoting leaves two parallel links'
// split moving by next to nothing a pass, and the passes go round to pass
// 407. (Bound: DampedPasses' 20 passes.)
TEST_F(DrawnNetworks, ABreakdownNextToTheStateIsSolvedTurnedOnceBeforeRowPivotingIsTried) {
  load_network(row_neighbour_network(1354), 0.0, 1.0);
  const HydraulicOutcome outcome = passes();
  EXPECT_EQ(outcome.converged, 1);
  EXPECT_LE(outcome.passes, 20);
}

// Seed 3990, a row of 3 to 20 mm with a dead end: from 0.01 kg/s at DAMPM
// 0.5 the call's first pass breaks down where RELXMC is what no pass of
// the call left (0 on loading; after a start, the last pass before it):
// that is no pass next to the state, and the call converges in 4 passes.
// Taken for one, the second pass, which breaks down too, tries row
// pivoting, and the run ends on a zero pivot.
// A call that takes a start takes the rows' walked state first where a
// row's walk crosses its ends' difference: it lands on the row's state.
// Seed 5348 of the rows kind: "J" 1 (20 mm) - 2 (10 mm) - 3 (40 mm, a
// source of 1.5E-4 kg/s) - 4 (20 mm) - 5 (3 mm, 1 m) - "J" 6 (10 mm), every
// wall smooth but a stub's, no fitting loss, two states; its passes stall
// within a few passes from either start, and from rest and from the
// balances' state went round for some 60 to 110 passes before that start.
// From both starts at both DAMPM it converges on a state of its law within
// the 30 passes a call goes round before it takes a start, and 10 more.
TEST_F(DrawnNetworks, AStartTakesTheRowsWalkedStateFirst) {
  const Network net = row_neighbour_network(5348);
  for (const double start : {0.0, 0.01}) {
    for (const double dampm : {1.0, 0.5}) {
      expect_run_converged_on_its_law(net, start, dampm, true);
      load_network(net, start, dampm);
      EXPECT_LE(passes().passes, 40);
    }
  }
}

TEST_F(DrawnNetworks, TheFirstPassOfAStartIsNotNextToTheState) {
  expect_run_converged_on_its_law(row_neighbour_network(3990), 0.01, 0.5, true);
}

// Passes that go round are flat only where the laws' merit does not fall
// either. Seed 5434 of the neighbours (above) takes the damped Newton's
// starts after flat passes; seed 1339 from rest at DAMPM 0.5 crawls at
// 1E-13 to 1E-9 of its steps to NLOOPH's last 100 passes, and from its
// next start then takes whole steps at RELXMC 0.5 to 100 for some 30
// passes while the laws' merit falls 16-fold a pass, from 2E48 Pa^2: it
// converges at pass 447. Taken for flat on RELXMC alone, those passes
// would leave for the damped Newton, which does not converge there.
TEST_F(DrawnNetworks, PassesThatGoRoundWhileTheLawsMeritFallsGoOn) {
  expect_run_converged_on_its_law(row_neighbour_network(1339), 0.0, 0.5, true);
}

// The flat passes' rule counts from NLOOPH's end: seed 5434 from rest
// converges so at an odd pass limit and at the next even one, as at 500.
TEST_F(DrawnNetworks, FlatPassesTakeTheDampedNewtonsStartsAtAnOddAndAnEvenPassLimit) {
  for (const std::int32_t nlooph : {451, 452})
    for (const double dampm : {1.0, 0.5})
      expect_run_converged_on_its_law(row_neighbour_network(5434), 0.0, dampm, true, nlooph);
}

// Drawn rows with loops in their dead ends, on each of which the passes
// converge from every start (DrawnRows above).
constexpr std::uint64_t kDrawnRowsWithAState[] = {2656, 1704, 2026, 2717, 7};

// A HydraulicStructure on the loaded network (no volume coupling), with
// its work space.
struct LoadedStructure {
  explicit LoadedStructure(std::int32_t nf)
      : rates(static_cast<std::size_t>(nf), 0.0),
        marks(static_cast<std::size_t>(nf), 0),
        queue(static_cast<std::size_t>(nf), 0),
        structure(0, Vec<double>(rates.data(), nf), Vec<std::int32_t>(marks.data(), nf),
                  Vec<std::int32_t>(queue.data(), nf)) {}
  std::vector<double> rates;
  std::vector<std::int32_t> marks, queue;
  HydraulicStructure structure;
};

// A drawn network's laws written out (network_law_drop, water at the loaded
// pressures) as the structure asks them, at any pressures; `walks` counts
// the walks of a row (row_walk) that start at a "J" node's pressure: its
// first link's law asked with both ends there.
struct WrittenOutLaw final : LinkDrops {
  explicit WrittenOutLaw(const std::vector<PipeEnd>& e) : ends(e) {
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
      if (fixed_pressure(k)) held.push_back(gar_fluidnodepressures(k));
  }
  double drop(std::int32_t l, double m) const override { return network_law_drop(l, m, ends); }
  double drop_at(std::int32_t l, double m, double p_first, double p_second) const override {
    if (p_first == p_second && std::find(held.begin(), held.end(), p_first) != held.end()) ++walks;
    return drop(l, m);
  }
  const std::vector<PipeEnd>& ends;
  std::vector<double> held;
  mutable std::int64_t walks = 0;
};

// The start the passes take last (HydraulicStructure::start_on_rows_and_dead_ends),
// on drawn rows with loops in their dead ends, every link at 0.01 kg/s
// before it, against the law written out (tests/fluid/friction_law.hpp,
// water at each node's pressure): the row's laws, walked from one "J" end,
// ask the pressure the other end holds; every free node is balanced with
// its source; and no loop carries a flow round it (the links that carry a
// flow close no loop).
TEST_F(RowFixtures, TheLastStartPutsEachRowOnItsLawAndEachDeadEndOnItsSources) {
  for (const std::uint64_t seed : kDrawnRowsWithAState) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Network net;
    const std::vector<PipeEnd> ends = load_drawn_row(seed, net);
    const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
    const auto sz = [](std::int32_t i) { return static_cast<std::size_t>(i); };
    std::vector<double> walked(gar_fluidnodepressures.vec().begin(), gar_fluidnodepressures.vec().end());
    LoadedStructure(nf).structure.start_on_rows_and_dead_ends(WrittenOutLaw(ends),
                                                             Vec<double>(walked.data(), nf));

    double largest = 0.0, drops = 0.0;
    for (std::int32_t l = 1; l <= nl; ++l) largest = std::fmax(largest, std::fabs(gar_massflowlinkflowrates(l)));
    // The row: the drawn network's nodes 1 to its second "J" node, each
    // joined to the next by one link.
    std::int32_t end = 2;
    while (net.nodes[sz(end - 1)].status != 'J') ++end;
    double p = gar_fluidnodepressures(1);
    for (std::int32_t k = 1; k < end; ++k) {
      std::int32_t link = 0;
      for (std::int32_t l = 1; l <= nl && link == 0; ++l)
        if (std::min(network_first(l), network_second(l)) == k && std::max(network_first(l), network_second(l)) == k + 1)
          link = l;
      ASSERT_NE(link, 0) << "row node " << k;
      const double d = network_law_drop(link, gar_massflowlinkflowrates(link), ends);
      p += network_first(link) == k ? -d : d;
      drops += std::fabs(d);
    }
    EXPECT_NEAR(p, gar_fluidnodepressures(end), 1.0e-9 * (drops + std::fabs(p - gar_fluidnodepressures(1))))
        << "the row's laws at its flow, from node 1 to node " << end;
    std::vector<double> balance(sz(nf) + 1, 0.0);
    for (std::int32_t k = 1; k <= nf; ++k) balance[sz(k)] = gar_fluidnodemassflowsources(k);
    for (std::int32_t l = 1; l <= nl; ++l) {
      balance[sz(network_first(l))] -= gar_massflowlinkflowrates(l);
      balance[sz(network_second(l))] += gar_massflowlinkflowrates(l);
    }
    for (std::int32_t k = 1; k <= nf; ++k) {
      if (fixed_pressure(k)) continue;
      EXPECT_LE(std::fabs(balance[sz(k)]), 1.0e-12 * largest) << "node " << k;
    }
    // The links that carry a flow, joined node by node: none joins two
    // nodes already joined.
    std::vector<std::int32_t> group(sz(nf) + 1);
    for (std::int32_t k = 1; k <= nf; ++k) group[sz(k)] = k;
    const auto root = [&](std::int32_t k) {
      while (group[sz(k)] != k) k = group[sz(k)];
      return k;
    };
    for (std::int32_t l = 1; l <= nl; ++l) {
      if (gar_massflowlinkflowrates(l) == 0.0) continue;
      const std::int32_t a = root(network_first(l)), b = root(network_second(l));
      EXPECT_NE(a, b) << "link " << l << " closes a loop that carries " << gar_massflowlinkflowrates(l) << " kg/s";
      group[sz(a)] = b;
    }
  }
}

// The row verdict (HydraulicStructure::judge_rows_of_links) on drawn rows
// that have a state (the passes converge on one from every start): it
// leaves each row without refusing it, after at most 33 walks of the row
// for each flow about which it samples (the rest and 16 magnitudes of each
// sign, 1.01^232 apart from 1E-12 kg/s), where sampling every magnitude
// 1 % apart walks the row up to 7,407 times for each (these rows 3,753 to
// 9,223 times in all, before their 1 to 300 Pa lay between two of the
// drops asked); those rests are at most one for each link.
TEST_F(RowFixtures, TheRowVerdictLeavesARowWithAStateAfterAFewWalks) {
  for (const std::uint64_t seed : kDrawnRowsWithAState) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Network net;
    const std::vector<PipeEnd> ends = load_drawn_row(seed, net);
    const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
    const WrittenOutLaw law(ends);
    LoadedStructure space(nf);
    ASSERT_EQ(run_end_status([&] { space.structure.judge_rows_of_links(law); }), -1) << tail_of(printed());
    EXPECT_GT(law.walks, 0);
    EXPECT_LE(law.walks, 33 * nl);
  }
}

// "J" nodes at 200,010 and 199,990 Pa joined through free node 102 by two
// 1 mm pipes 10 m long, and off node 102 a dead end of two nodes of 1 m
// bore (and of 0.1 m and 1 cm, each of which also meets a zero pivot
// without the second solve), smooth, joined by links of no fitting loss:
// links whose laws ask next to nothing of any flow, so that their
// conductance at MINDP is some 1E20 times the pipes' at 1 m. Eliminating
// the dead end leaves node 102's pivot to the rounding of those
// conductances (a zero pivot, where every node is tied to a "J" node): the
// pass solves again with its conductances within 1E8 of each other, and the
// passes converge. The state: the row's flow at which the two pipes' laws
// (tests/fluid/friction_law.hpp, laminar here) ask the 20 Pa between the
// ends, found by bisection; nothing in the dead end, which stands at node
// 102's pressure.
TEST_F(RowFixtures, AWideDeadEndOnLinksOfNoResistanceIsSolvedNotAZeroPivot) {
  const auto wide_dead_end = [](double start, double dead_end_bore) {
    mdb::ModelDescription d = fluid_model("STUB");
    const auto node = [](std::int32_t number, char status, double bore, double length, double roughness, double p) {
      mdb::FluidNode n = pipe_node(number, status);
      n.FD = bore;
      n.FL = length;
      n.FLA = 3.1415926535897931 * bore * bore / 4.0;
      n.FF = roughness;
      n.P = p;
      return n;
    };
    d.main.fluid_nodes = {node(101, 'J', 1.0e-3, 10.0, 1.5e-6, 200010.0), node(102, 'F', 1.0e-3, 10.0, 1.5e-6, 2.0e5),
                          node(103, 'F', dead_end_bore, 1.0, 0.0, 2.0e5),
                          node(104, 'F', dead_end_bore, 1.0, 0.0, 2.0e5),
                          node(105, 'J', 1.0e-3, 10.0, 1.5e-6, 199990.0)};
    for (const auto& [a, b] : {std::pair{101, 102}, {102, 103}, {102, 105}, {103, 104}}) {
      d.main.mass_flow_links.push_back(flow(here(a), here(b), start));
      d.main.mass_flow_links.back().GP = 1.0e12;
    }
    return d;
  };
  const auto end = [](std::int32_t k) {
    const double p = gar_fluidnodepressures(k), t = gar_fluidnodetemps(k);
    const std::int32_t node = FLAGS.NumThermalNodes + k;
    return PipeEnd{gar_fluidnodeflowareas(k),       gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k),
                   gar_fluidnodewallroughnesses(k), XRHO(p, t, 0.0, 2, node),           XVISC(p, t, 0.0, 2, node)};
  };
  for (const double bore : {1.0, 0.1, 0.01}) {
    for (const double start : {0.0, 0.01}) {
      for (const double dampm : {1.0, 0.5}) {
        SCOPED_TRACE("dead end of " + std::to_string(bore) + " m bore from " + std::to_string(start) +
                     " kg/s at DAMPM " + std::to_string(dampm));
        reset_model();
        load_fluid(wide_dead_end(start, bore));
        single_phase_controls(10.0);
        GLOR.DAMPM = dampm;
        ASSERT_EQ(passes().converged, 1) << tail_of(printed());
        const auto row = [&](double m) {
          return link_drop(m, end(1), end(2), 1.0e12) + link_drop(m, end(2), end(5), 1.0e12);
        };
        const LawCrossing q = law_crossing(row, gar_fluidnodepressures(1) - gar_fluidnodepressures(5), 1.0);
        ASSERT_TRUE(q.root);
        EXPECT_NEAR(gar_massflowlinkflowrates(1), q.flow, 1.0e-9 * q.flow);  // 101 -> 102
        EXPECT_NEAR(gar_massflowlinkflowrates(3), q.flow, 1.0e-9 * q.flow);  // 102 -> 105
        EXPECT_NEAR(gar_massflowlinkflowrates(2), 0.0, 1.0e-9 * q.flow);     // into the dead end
        EXPECT_NEAR(gar_massflowlinkflowrates(4), 0.0, 1.0e-9 * q.flow);
        EXPECT_NEAR(gar_fluidnodepressures(2), gar_fluidnodepressures(1) - link_drop(q.flow, end(1), end(2), 1.0e12),
                    1.0e-6);
        for (const std::int32_t k : {3, 4}) EXPECT_NEAR(gar_fluidnodepressures(k), gar_fluidnodepressures(2), 1.0e-6);
      }
    }
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
