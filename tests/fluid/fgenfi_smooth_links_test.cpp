// FGENFI with QTRSOL "YES" (quasi-steady links, no inertia) on chains whose
// walls are smooth (FF 0: no friction), from rest. A link between two
// nodes of one bore then has only its fitting loss (GP 1E12: next to
// nothing), and a widening's or a contraction's law only its momentum flux
// besides: such a link carries the flow its nodes' balances give it, and
// its drop is what its law asks of that flow.
//
// The networks: "J" node 101, free nodes 102 and 103 of 0.5 m pipe, links
// 101 -> 102 -> 103, a sink on node 103, at 2 bar and 20 degrees:
// - the widening sink (tests/data/fluid/widening_sink.json): 4, 4 and 40 mm,
//   0.01 kg/s of water (its widening recovers some 317 Pa);
// - the same widening with dry air at 1E-3 kg/s (at the file's 0.01 kg/s
//   air would pass the 4 mm pipe at about the speed of sound, where FGENFI
//   finds no state with friction or with inertia either);
// - a contraction of 20, 20 and 2 mm at 1E-4 kg/s, water (node 103 some
//   0.51 Pa below 2 bar) and air (some 213 Pa below).
// Each is a chain: the sink sets the flow of both links, and each link's
// drop is its law's at that flow, the two-phase momentum link's written out
// in friction_law.hpp (momentum_link_drop) with each node's properties at
// the state the run leaves it in. For water the widening's recovery and the
// contraction's drop are also checked against the law's closed form at
// equal densities, (1/A_s^2 - 1/A_f^2) m^2 / (2 rho), with IAPWS-IF97 water
// at 2 bar and 20 degrees (998.251 kg/m3; the library's water is 0.026 %
// denser there, docs/fluid-properties.md, and its drops that much smaller).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "fluid/fgenfi.hpp"
#include "fluid/low_drop_links.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "tests/fluid/fluid_fixture.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tools/mdb_writer/description_json.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

constexpr double kGp = 1.0e12;
constexpr double kPi = 3.1415926535897931;
constexpr double kIapwsWater = 998.251, kDensityPart = 0.0003;

// Three steps of 1 s (DTMIN 1 ms) at tight tolerances with QTRSOL "YES";
// NLOOP 40 iterations a step.
void smooth_controls(double mindp) {
  GLOR.TIMEO = 0.0;
  GLOR.TIMEND = 3.0;
  GLOR.OUTINT = 3.0;
  GLOR.DTIMEI = 1.0;
  GLOR.DTMIN = 1.0e-3;
  GLOR.DTMAX = 1.0;
  GLOI.NLOOP = 40;
  GLOI.NLOOPT = 0;
  GLOI.NLOOPH = 0;
  GLOR.RELXCA = 1.0e-9;
  GLOR.FRLXCA = 1.0e-9;
  GLOR.RELXMA = 1.0e-9;
  GLOR.RLCOUR = 1.0;
  GLOR.MINDP = mindp;
  GLOR.MINFLO = 1.0e-12;
  GLOR.GRAVZ = 0.0;
  GLOR.DAMPT = 1.0;
  GLOR.PABS = 0.0;
  GLOR.TABS = 273.15;
  GLOR.STEFAN = 5.6704e-8;
  gcc_setqtrsol("YES");
}

// Fluid node k as one end of a link: its geometry and its fluid's density
// and viscosity at its state.
PipeEnd node_end(std::int32_t k) {
  const double p = gar_fluidnodepressures(k), t = gar_fluidnodetemps(k), x = gar_fluidnodevapourqualities(k);
  const std::int32_t type = fluid_type_of(k), node = FLAGS.NumThermalNodes + k;
  return {gar_fluidnodeflowareas(k),       gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k),
          gar_fluidnodewallroughnesses(k), XRHO(p, t, x, type, node),          XVISC(p, t, x, type, node)};
}

struct Chain {
  const char* name;
  bool air;
  double narrow_first;  // diameters (m) of nodes 101 and 102
  double last;          // diameter of node 103
  double sink;          // kg/s drawn from node 103
};
const Chain kChains[] = {{"the widening sink, water", false, 0.004, 0.04, 0.01},
                         {"the widening sink, air", true, 0.004, 0.04, 1.0e-3},
                         {"the contraction, water", false, 0.02, 0.002, 1.0e-4},
                         {"the contraction, air", true, 0.02, 0.002, 1.0e-4}};

// The chain's description: the widening sink's file, its diameters and
// fluid set as the row says (the areas follow from the diameters).
mdb::ModelDescription chain(const Chain& c) {
  mdb::ModelDescription d = mdb::load_description(std::string(TNA_TEST_DATA_DIR) + "/fluid/widening_sink.json");
  for (std::size_t k = 0; k < 3; ++k) {
    mdb::FluidNode& n = d.main.fluid_nodes[k];
    n.FD = k < 2 ? c.narrow_first : c.last;
    n.FLA = kPi * n.FD * n.FD / 4.0;
    if (c.air) {
      n.FT = "AIR";
      n.FRG = "VAP";
      n.FST = "P&T";
      n.VQ = 1.0;
    }
  }
  return d;
}

struct SmoothRun {
  Chain chain;
  double mindp;
};

void PrintTo(const SmoothRun& r, std::ostream* os) { *os << r.chain.name << " at MINDP " << r.mindp; }

std::string run_name(const ::testing::TestParamInfo<SmoothRun>& info) {
  std::string s = info.param.chain.name;
  s += info.param.mindp > 0.0 ? " at MINDP 1e-6" : " at MINDP 0";
  for (char& ch : s)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
}

class SmoothFixture : public FluidFixture {
 protected:
  // Runs FGENFI over its three steps of 1 s: it must end normally after
  // three steps, none repeated shorter and none accepted at DTMIN.
  void run_three_steps() {
    std::int64_t steps = 0;
    ModelBlocks b;
    b.V20001 = [&steps] { ++steps; };
    register_model_blocks(b);
    ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
    EXPECT_EQ(printed().find("Non-convergence"), std::string::npos) << printed();
    EXPECT_EQ(steps, 3);
  }
};

class FgenfiSmoothLinks : public SmoothFixture, public ::testing::WithParamInterface<SmoothRun> {};

// From rest, three steps of 1 s: every step converged within NLOOP 40 (none
// repeated shorter, none accepted at DTMIN: the run ends normally after three
// steps; the iteration moves a flow by DAMPM^2 of its Newton step, so that a
// first step that starts its links on their balance flows, the sink's, settles
// in about 20 iterations, and one that starts a contraction on the flow its law
// gives the first pressures' drop, 3 % of the sink's, takes 60 to 90), both
// links at the sink's flow to RELXMA, and each link's drop its law's at that
// flow (to 1E-6 of it, what the flows' settling leaves: the drop rises as the
// square of the flow).
TEST_P(FgenfiSmoothLinks, AChainOfSmoothLinksRunsFromRestToTheStateItsSinkAndLawsSet) {
  const SmoothRun& run = GetParam();
  const Chain& c = run.chain;
  load_fluid(chain(c));
  ASSERT_EQ(gar_fluidnodewallroughnesses(2), 0.0);
  gar_fluidnodemassflowsources(3) = -c.sink;
  smooth_controls(run.mindp);
  ASSERT_NO_FATAL_FAILURE(run_three_steps());
  for (std::int32_t l = 1; l <= 2; ++l)
    EXPECT_NEAR(gar_massflowlinkflowrates(l), c.sink, GLOR.RELXMA * c.sink) << "link " << l;
  for (std::int32_t l = 1; l <= 2; ++l) {
    const double law = momentum_link_drop(c.sink, node_end(l), node_end(l + 1), kGp);
    const double drop = gar_fluidnodepressures(l) - gar_fluidnodepressures(l + 1);
    EXPECT_NEAR(drop, law, 1.0e-6 * std::fabs(law) + 1.0e-9) << "link " << l;
  }
  if (!c.air) {
    const double a_f = kPi * c.narrow_first * c.narrow_first / 4.0, a_s = kPi * c.last * c.last / 4.0;
    const double closed = (1.0 / (a_s * a_s) - 1.0 / (a_f * a_f)) * c.sink * c.sink / (2.0 * kIapwsWater);
    const double drop = gar_fluidnodepressures(2) - gar_fluidnodepressures(3);
    EXPECT_NEAR(drop, closed * (1.0 - kDensityPart), std::fabs(closed) * kDensityPart);
  }
}

INSTANTIATE_TEST_SUITE_P(Chains, FgenfiSmoothLinks,
                         ::testing::Values(SmoothRun{kChains[0], 1.0e-6}, SmoothRun{kChains[1], 1.0e-6},
                                           SmoothRun{kChains[2], 1.0e-6}, SmoothRun{kChains[3], 1.0e-6},
                                           SmoothRun{kChains[0], 0.0}, SmoothRun{kChains[2], 0.0}),
                         run_name);

// A link whose law asks less than MINDP of the flow its nodes' balances give
// it keeps that flow, and its pressures the drop its law asks of it: the
// pressure rows take it on its law's line through that flow and drop. The
// chain: "J" nodes 1 and 4 1 kPa apart (2 bar, 20 degrees C, 6 mm drawn
// tube, GP 1E12, QTRSOL "YES"), free nodes 2 and 3 only 1 mm long, so that
// link 2 -> 3 asks some 2 Pa at the chain's flow, below MINDP 10 Pa, while
// links 1 and 3 ask the rest. From rest and from 0.01 kg/s, three steps of
// 1 s: link 2's drop is its law's at the chain's flow (momentum_link_drop,
// friction_law.hpp), to what the iteration settles (RELXMA 1E-9 of the
// flow: 1E-7 of the 1 kPa across), and stays below MINDP.
class FgenfiBalanceLink : public SmoothFixture {};

TEST_F(FgenfiBalanceLink, ALinkBelowMindpHasTheDropItsLawAsksOfItsBalanceFlow) {
  constexpr double kAcross = 1000.0, kShort = 1.0e-3;
  for (const double start : {0.0, 0.01}) {
    SCOPED_TRACE("links at " + std::to_string(start) + " kg/s");
    reset_model();
    load_fluid(short_pair_model(start, kGp, kShort));
    gar_fluidnodepressures(1) += kAcross / 2.0;
    gar_fluidnodepressures(4) -= kAcross / 2.0;
    smooth_controls(10.0);
    GLOI.NLOOP = 100;
    ASSERT_NO_FATAL_FAILURE(run_three_steps());
    const double m = gar_massflowlinkflowrates(2);
    ASSERT_GT(m, 0.0);
    const double law = momentum_link_drop(m, node_end(2), node_end(3), kGp);
    ASSERT_GT(law, 1.0) << "a drop the test can tell from none";
    ASSERT_LT(law, GLOR.MINDP);
    EXPECT_NEAR(gar_fluidnodepressures(2) - gar_fluidnodepressures(3), law, 1.0e-7 * kAcross);
  }
}

// A dead end at rest on a "J" node, both at a gauge pressure of 0 (PABS
// 101325 Pa), MINDP 0, smooth walls: the link's law has no resistance at
// rest, so its flow is its balance's (none), and its pressures resolve no
// drop at all at which it could leave the balance (4 rounding units of 0
// Pa). It enters the pressure rows with its law's C = 1 then, and the run
// goes on at rest: three steps, no flow, node 2 at the gauge pressure 0.
TEST_F(FgenfiBalanceLink, ADeadEndAtAGaugePressureOfZeroStaysAtRest) {
  mdb::ModelDescription d = fluid_model("GAUGE");
  d.main.fluid_nodes = {pipe_node(1, 'J'), pipe_node(2)};
  for (mdb::FluidNode& n : d.main.fluid_nodes) {
    n.P = 0.0;
    n.FF = 0.0;
  }
  d.control_constants["PABS"] = {true, 101325.0};
  d.main.mass_flow_links = {flow(here(1), here(2), 0.0)};
  d.main.mass_flow_links[0].GP = kGp;
  load_fluid(d);
  smooth_controls(0.0);
  GLOR.PABS = 101325.0;
  ASSERT_NO_FATAL_FAILURE(run_three_steps());
  EXPECT_EQ(gar_massflowlinkflowrates(1), 0.0);
  EXPECT_EQ(gar_fluidnodepressures(2), 0.0);
}

// The conductance with which a low-pressure-drop link enters the pressures
// (low_drop_conductance, fluid/low_drop_links.hpp), for laws whose flow at
// a drop has a closed form: K 1E12, water of 998 kg/m3, a 4 mm pipe, the
// threshold 1E-6 Pa, both directions. A fitting loss alone, R = |m| / (2 K
// rho A^2): the flow sqrt(2 K rho A^2 dp) over dp. Laminar friction R0 (of
// 4E4 Pa s/kg) besides: the root of m (R0 + c m) = dp over dp. A law that
// falls with the flow (a widening's, R = -|m| / (2 K rho A^2)) carries no
// flow at any drop: the fitting loss's conductance alone, as the first.
TEST(LowDropConductance, IsTheLawsFlowAtTheThresholdOverTheThreshold) {
  constexpr double k = 1.0e12, rho = 998.0, a = kPi * 0.004 * 0.004 / 4.0, threshold = 1.0e-6;
  const double c = 1.0 / (2.0 * k * rho * a * a), r0 = 4.0e4;
  const double fitting = std::sqrt(threshold / c) / threshold;
  const double laminar = 2.0 / (r0 + std::sqrt(r0 * r0 + 4.0 * c * threshold));
  struct Law {
    const char* name;
    double r0, sign_of_c;  // R(m) = r0 + sign_of_c c |m|
    double expected;
  };
  const Law laws[] = {{"a fitting loss", 0.0, 1.0, fitting},
                      {"laminar friction and a fitting loss", r0, 1.0, laminar},
                      {"a law that falls", 0.0, -1.0, fitting}};
  for (const Law& law : laws) {
    for (const double sign : {1.0, -1.0}) {
      SCOPED_TRACE(std::string(law.name) + (sign > 0.0 ? ", forward" : ", reverse"));
      const auto resistance = [&](double m) { return law.r0 + law.sign_of_c * c * std::fabs(m); };
      const double t = low_drop_conductance(
          threshold, sign, [&](double drop) { return law_flow_at_drop(resistance, drop, k, rho, a); }, k, rho, a);
      EXPECT_NEAR(t, law.expected, 1.0e-9 * law.expected);
    }
  }
  EXPECT_LT(laminar, 0.5 * fitting) << "the laws differ";
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
