// Drawn rows of the row benchmark (one call each, as the benchmark makes
// it) whose ends a change of the passes moved.
//
// Where a hydraulic call ends not converged: on the state of least merit
// its passes reached (its start among them), never on flows its passes ran
// away with. Drawn rows whose networks have no physical state (the row
// benchmark's seeds, one call each as the benchmark makes it), whose passes
// wandered to flows of 40 to 560 flow scales; the call hands its flows to
// the energy solution, which goes on with them.
//
// The flow scale is the benchmark's for a network without a physical state,
// from the laws written out in tests/fluid/friction_law.hpp: the largest
// flow at which a link with a loss (a rough wall at an end, or a fitting
// loss below 1E6) asks the network's drop scale (the largest difference of
// fixed pressures or pump head, at least 1 Pa), every other link at rest;
// 1E-3 kg/s where no link has a loss (as in each of these networks, whose
// laws ask next to no drop at any flow).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "fluid/hydraulics.hpp"
#include "frame/run_end.hpp"
#include "tests/fluid/fluid_fixture.hpp"
#include "tests/fluid/hydraulic_work.hpp"
#include "tests/fluid/random_networks.hpp"
#include "tests/fluid/row_networks.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

struct DrawnRun {
  std::uint64_t seed;
  double start, dampm;
};

class DrawnRowEnds : public FluidFixture {
 protected:
  // The benchmark's controls (set_network_controls, RELXMA 1E-10).
  void load(const Network& net, double start, double dampm) {
    reset_model();
    load_fluid(network_description(net, start));
    set_heads(net);
    set_sources(net);
    set_network_controls(1.0e-10, dampm);
  }
  // The flow scale (above) of the loaded network.
  static double flow_scale() {
    const double scale = lossy_flow_scale();
    return scale > 0.0 ? scale : 1.0e-3;
  }
  // The drawn run: its network loaded, its flow scale into `scale` (where
  // given), one call; false where the call ended the run.
  bool call(const DrawnRun& run, HydraulicOutcome& h, double* scale = nullptr) {
    load(row_class_network(run.seed), run.start, run.dampm);
    if (scale != nullptr) *scale = flow_scale();
    TestHydraulicWork work;
    work.build();
    return run_end_status([&] { h = FLHYSL(work.work(), 0, 0.0); }) == -1;
  }
  static std::string named(const DrawnRun& run) {
    return "seed " + std::to_string(run.seed) + " start " + std::to_string(run.start) + " DAMPM " +
           std::to_string(run.dampm);
  }
};

// Each run below ended not converged with flows of 41 to 556 flow scales
// where the call ended on the state its last pass reached (the benchmark's
// rows kind, with that ending taken out).
TEST_F(DrawnRowEnds, ACallThatDoesNotConvergeLeavesNoFlowAboveTenFlowScales) {
  const DrawnRun runs[] = {{5301, 0.01, 1.0}, {1901, 0.01, 1.0}, {1901, 0.0, 0.5}, {5637, 0.01, 1.0},
                           {4331, 0.0, 1.0},  {1273, 0.01, 0.5}, {4589, 0.0, 1.0}};
  for (const DrawnRun& run : runs) {
    SCOPED_TRACE(named(run));
    HydraulicOutcome h{};
    double scale = 0.0;
    ASSERT_TRUE(call(run, h, &scale)) << tail_of(printed());
    EXPECT_NE(h.converged, 1);
    double largest = 0.0;
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l)
      largest = std::fmax(largest, std::fabs(gar_massflowlinkflowrates(l)));
    EXPECT_LE(largest, 10.0 * scale) << "flow scale " << scale << " kg/s";
  }
}

// Rows with loss-free links (GP 1E12, no rough wall) whose calls take the
// damped Newton's flowing starts: each start sets the flowing links to a
// part of a flow scale taken from the laws of the links with a loss. Taken
// from every link's law instead, a loss-free link's (some 1E6 kg/s at the
// drop scale) set it, and each of these runs ended not converged.
TEST_F(DrawnRowEnds, RowsWithLossFreeLinksConvergeFromTheDampedNewtonsStarts) {
  const DrawnRun runs[] = {{2224, 0.01, 1.0}, {2224, 0.01, 0.5}, {2224, 0.0, 1.0}, {2224, 0.0, 0.5},
                           {257, 0.0, 1.0},   {257, 0.0, 0.5},   {824, 0.0, 1.0},  {980, 0.0, 0.5}};
  for (const DrawnRun& run : runs) {
    SCOPED_TRACE(named(run));
    HydraulicOutcome h{};
    ASSERT_TRUE(call(run, h)) << tail_of(printed());
    EXPECT_EQ(h.converged, 1) << "RELXMC " << GLOR.RELXMC;
  }
}

// Rows whose pressures' systems break down pass after pass (links whose
// laws fall with their flows, solved on their slopes' magnitude): after 50
// such passes in a row the call solves with row pivoting, Newton's own
// step. Without it each of these runs ended not converged at NLOOPH.
TEST_F(DrawnRowEnds, RowsWhoseSystemsBreakDownFiftyPassesInARowConverge) {
  const DrawnRun runs[] = {{2068, 0.0, 1.0}, {2068, 0.0, 0.5}, {3114, 0.01, 1.0},
                           {3114, 0.01, 0.5}, {3966, 0.01, 1.0}, {3966, 0.01, 0.5}};
  for (const DrawnRun& run : runs) {
    SCOPED_TRACE(named(run));
    HydraulicOutcome h{};
    ASSERT_TRUE(call(run, h)) << tail_of(printed());
    EXPECT_EQ(h.converged, 1) << "RELXMC " << GLOR.RELXMC;
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
