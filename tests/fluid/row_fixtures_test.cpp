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
#include <string>
#include <utility>
#include <vector>

#include "fluid/hydraulics.hpp"
#include "tests/fluid/hydraulic_work.hpp"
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
  const char* name;  // the file's stem
  std::vector<std::pair<std::int32_t, double>> sources;  // (fluid node number, kg/s)
  std::vector<State> states;                              // its physical states
};

const RowNetwork kRow18{"row18",
                        {},
                        {{{0.001478231024, 0.0, -0.001478231024, 0.001478231024, -0.001478231024, 0.0, 0.0},
                          {200003.291, 200000.090, 199996.887, 199989.958, 199996.709, 200000.090, 200000.090}}}};
const RowNetwork kRow148{
    "row148",
    {{105, -0.01}},
    {{{0.006899784892, 0.006899784892, 0.006899784892, 0.006899784892, -0.003100215108},
      {199971.194, 200121.915, 200122.141, 200104.176, 200085.911, 200028.806}},
     {{0.01753931216, 0.01753931216, 0.01753931216, 0.01753931216, 0.007539312164},
      {199971.194, 200945.121, 200946.584, 200879.913, 200811.472, 200028.806}}}};
const RowNetwork kRow168{"row168",
                         {{105, 1.0e-8}},
                         {{{0.0005911820041, -0.0005911720041, -0.0005911720041, 1.0e-8, 0.0},
                           {199991.645, 200002.202, 200002.421, 200008.355, 200002.202, 200002.202}}}};
const RowNetwork kRow342{"row342",
                         {{102, -1.0e-6}, {105, -0.05}},
                         {{{0.02762526921, 0.05, 0.02237573079, 0.05},
                           {200118.021, 194889.660, 199881.979, 156313.040, 142589.688}}}};
const RowNetwork kRow32{
    "row32",
    {{102, -0.05}, {104, -0.05}, {107, -1.0e-4}, {108, 0.05}, {111, 1.0e-6}},
    {{{0.02221739013, 0.02211739013, -0.0499, 0.02211839013, -1.0e-6, -0.02788160987, -0.02788160987, -0.05, 0.0,
       -1.0e-6},
      {199997.143, 200064.661, 199038.799, 198732.510, 199219.194, 200002.857, 423937.211, 641841.251, 641841.251,
       199038.799, 199038.799}}}};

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
      EXPECT_NEAR(gar_massflowlinkflowrates(static_cast<std::int32_t>(l + 1)), nearest->flows[l],
                  kFlowDigits * largest)
          << "link " << l + 1;
    for (std::size_t k = 0; k < nearest->pressures.size(); ++k)
      EXPECT_NEAR(gar_fluidnodepressures(static_cast<std::int32_t>(k + 1)), nearest->pressures[k], kPressureRounding)
          << "node " << gar_fluidnodenums(static_cast<std::int32_t>(k + 1));
  }
  // One call of the passes from the loaded state, NLOOPH 500: its outcome,
  // or converged -1 where the run ended.
  HydraulicOutcome passes() {
    GLOI.NLOOPH = 500;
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

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
