// Link conductances, the heat flows into a fluid node and its rate of
// temperature change, the property arrays and Courant limits of the fluid
// steps: hand sums with water's properties from the property layer (checked
// once against tabulated values), and the cyclic analysis taking the fluid
// rates through its seam.
#include "fluid/link_services.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "driver/run_services.hpp"
#include "fluid/node_properties.hpp"
#include "fluidprops/dispatchers.hpp"
#include "tests/fluid/fluid_fixture.hpp"
#include "thermal/solcyc.hpp"
#include "tests/support/numbers.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {


double fourth(double t) { return std::pow(t + kTabs, 4); }

constexpr std::int32_t kWaterType = 2;
// Liquid water at 2 bar from the property layer (TABS and PABS of the models).
double cp_at(double t) { return XCP(2.0e5, t, 0.0, kWaterType, 0); }
double rho_at(double t) { return XRHO(2.0e5, t, 0.0, kWaterType, 0); }

class LinkServices : public FluidFixture {
 protected:
  void SetUp() override {
    FluidFixture::SetUp();
    GLOR.TABS = kTabs;
    GLOR.PABS = 0.0;
    kCp20 = cp_at(20.0);
    kRho20 = rho_at(20.0);
  }
  double kCp20 = 0.0, kRho20 = 0.0;
};

TEST_F(LinkServices, WaterPropertiesOfTheReferenceAreNearTheTabulatedOnes) {
  EXPECT_NEAR(kCp20, 4184.0, 0.01 * 4184.0);
  EXPECT_NEAR(kRho20, 998.2, 0.005 * 998.2);
}

// ---- SGMCAL ----

TEST_F(LinkServices, EveryLinkTakesItsFlowTimesTheMeanSpecificHeat) {
  load_fluid(pipe_model(2));  // links 1-2, 2-3, 3-4 at 0.01 kg/s
  gar_massflowlinkflowrates(2) = -0.03;
  gar_massflowlinkflowrates(3) = 0.0;
  gar_massflowlinkstatuses(1)[0] = 'I';  // inactive links get theirs too
  for (std::int32_t l = 1; l <= 3; ++l) gar_massflowlinkconds(l) = -1.0;
  SGMCAL();
  EXPECT_DOUBLE_EQ(gar_massflowlinkconds(1), 0.01 * kCp20);
  EXPECT_DOUBLE_EQ(gar_massflowlinkconds(2), 0.03 * kCp20);
  EXPECT_EQ(gar_massflowlinkconds(3), 0.0);
  // The mean of the two ends: warm node 2 raises link 1's and 2's conductance
  // by half its cp change.
  gar_fluidnodetemps(2) = 80.0;
  SGMCAL();
  EXPECT_DOUBLE_EQ(gar_massflowlinkconds(1), 0.01 * (kCp20 + cp_at(80.0)) * 0.5);
  EXPECT_DOUBLE_EQ(gar_massflowlinkconds(2), 0.03 * (cp_at(80.0) + kCp20) * 0.5);
}

// ---- SFCDHF and LFDTTM ----

// The wall chain of 3 F nodes with walls at 10 C and 8 W/K, and besides: a
// radiative conductor from wall 101 to fluid node 3, fluidic conductors wall
// 102 -> fluid 3 (heats 3) and fluid 4 -> wall 103 (heats the wall only), and
// a wall of status "X" joined to fluid node 3.
mdb::ModelDescription heat_flow_model() {
  mdb::ModelDescription d = wall_chain_model(3);
  mdb::ThermalNode x;
  x.number = 150;
  x.label = "LEFT OUT";
  x.status = 'X';
  x.T = 500.0;
  d.main.nodes.push_back(x);
  d.main.linear.push_back(cond(150, 3, 100.0));
  d.main.radiative = {cond(101, 3, 0.5)};
  d.main.fluidic = {cond(102, 3, 2.0), cond(4, 103, 3.0)};
  return d;
}

TEST_F(LinkServices, TheHeatFlowsOfANodeAreItsHandSums) {
  load_fluid(heat_flow_model());
  // Fluid temperatures along the chain, and link conductances set by hand.
  const double t[] = {40.0, 35.0, 30.0, 26.0, 20.0};
  for (std::int32_t k = 1; k <= 5; ++k) gar_fluidnodetemps(k) = t[k - 1];
  for (std::int32_t l = 1; l <= 4; ++l) gar_massflowlinkconds(l) = 40.0 + l;
  const FluidHeatFlows q = SFCDHF(3);
  EXPECT_DOUBLE_EQ(q.linear, 8.0 * (10.0 - 30.0));  // the "X" wall is passed over
  EXPECT_DOUBLE_EQ(q.links, 42.0 * (35.0 - 30.0));  // link 2 flows in; link 3 flows out
  EXPECT_NEAR(q.radiative, kStefan * 0.5 * (fourth(10.0) - fourth(30.0)), 1e-12);
  EXPECT_DOUBLE_EQ(q.fluidic, 2.0 * (10.0 - 30.0));
  EXPECT_EQ(q.source, 0.0);
  // Node 4 holds its fluidic conductor with a negative number: no heat.
  EXPECT_EQ(SFCDHF(4).fluidic, 0.0);

  // Reversed flow: link 3 now flows into node 3, link 2 out of it; an
  // inactive conductor and link add nothing.
  gar_massflowlinkflowrates(2) = -0.01;
  gar_massflowlinkflowrates(3) = -0.01;
  gar_linearcondacts(2)[0] = 'I';
  EXPECT_DOUBLE_EQ(SFCDHF(3).links, 43.0 * (26.0 - 30.0));
  EXPECT_EQ(SFCDHF(3).linear, 0.0);
  gar_massflowlinkstatuses(3)[0] = 'I';
  EXPECT_EQ(SFCDHF(3).links, 0.0);
  // Zero flow: no link heats the node.
  gar_massflowlinkstatuses(3)[0] = 'A';
  gar_massflowlinkflowrates(3) = 0.0;
  EXPECT_EQ(SFCDHF(3).links, 0.0);
}

// A node with two walls 10 K and 20 K warmer, each through 1 W/K: 30 W.
TEST_F(LinkServices, TwoWarmerWallsGiveTheSumOfTheirFlows) {
  mdb::ModelDescription d = unlinked_model(1);
  for (std::int32_t w : {101, 102}) {
    mdb::ThermalNode n;
    n.number = w;
    n.label = "W";
    n.status = 'B';
    n.T = 20.0 + 10.0 * (w - 100);
    d.main.nodes.push_back(n);
  }
  d.main.linear = {cond(101, 1, 1.0), cond(102, 1, 1.0)};
  load_fluid(d);
  EXPECT_DOUBLE_EQ(SFCDHF(1).linear, 30.0);
}

// A source warmer than the node brings FM cp (FR - T); an outflow (FM <= 0)
// brings nothing.
TEST_F(LinkServices, AMassSourceBringsItsEnthalpyDifference) {
  mdb::ModelDescription d = unlinked_model(3);
  d.main.fluid_nodes[0].FM = 0.002;
  d.main.fluid_nodes[0].FR = 20.0;
  d.main.fluid_nodes[0].T = 20.0;
  d.main.fluid_nodes[1].FM = 0.0;
  d.main.fluid_nodes[1].FR = 60.0;
  d.main.fluid_nodes[2].FM = -0.002;
  d.main.fluid_nodes[2].FR = 60.0;
  load_fluid(d);
  gar_fluidnodemasssourcetemps(1) = 21.0;
  EXPECT_DOUBLE_EQ(SFCDHF(1).source, 0.002 * cp_at(20.5) * 1.0);
  EXPECT_EQ(SFCDHF(2).source, 0.0);
  EXPECT_EQ(SFCDHF(3).source, 0.0);
}

TEST_F(LinkServices, AHeatedIsolatedNodeWarmsAtItsHeatOverItsCapacity) {
  mdb::ModelDescription d = unlinked_model(5);
  d.main.fluid_nodes[4].FL = 0.0;  // no volume (held: the writer refuses a stepped node without one)
  d.main.fluid_nodes[4].status = 'K';
  load_fluid(d);
  const std::int32_t water = FTYPEI("WATER");
  const double capacity = kRho20 * kCp20 * kPipeArea * kPipeLength;
  const char statuses[] = {'F', 'H', 'K', 'R', 'K'};
  for (std::int32_t k = 1; k <= 5; ++k) {
    gar_fluidnodeheatsources(k) = 10.0;
    gar_fluidnodestatuses(k)[0] = statuses[k - 1];
  }
  EXPECT_DOUBLE_EQ(LFDTTM(1, water), 10.0 / capacity);
  EXPECT_EQ(LFDTTM(2, water), 0.0);
  EXPECT_EQ(LFDTTM(3, water), 0.0);
  EXPECT_EQ(LFDTTM(4, water), 0.0);
  EXPECT_EQ(LFDTTM(5, water), 1.0e20);  // the capacity test comes first
  gar_fluidnodestatuses(5)[0] = 'F';
  gar_fluidnodeheatsources(5) = 0.0;
  EXPECT_EQ(LFDTTM(5, water), 1.0e20);
}

// The heat flows and the source over the capacity, for the middle node of the
// wall chain.
TEST_F(LinkServices, AWallChainNodesRateIsItsBalanceOverItsCapacity) {
  load_fluid(wall_chain_model(3));
  SGMCAL();
  gar_fluidnodetemps(2) = 30.0;
  gar_fluidnodeheatsources(3) = 5.0;
  const double g = gar_massflowlinkconds(2);
  const double expected = (8.0 * (10.0 - 20.0) + g * (30.0 - 20.0) + 5.0) / (kRho20 * kCp20 * kPipeArea * kPipeLength);
  EXPECT_NEAR(LFDTTM(3, FTYPEI("WATER")), expected, std::fabs(expected) * 1e-13);
}

// The cyclic analysis compares the fluid nodes' rates at the start and the
// end of each cycle through the registered LFDTTM: a heat source that grows
// with time (set in the first variables block) gives a rate change of its
// growth over the capacity, reported for the fluid node.
TEST_F(LinkServices, TheCyclicAnalysisTakesTheFluidRatesThroughItsSeam) {
  mdb::ModelDescription d = wall_chain_model(1);  // walls are "B": no thermal rates
  load_fluid(d);
  register_run_services();
  double rate_change = -1.0;
  std::int32_t rate_node = -1;
  solution_seams().LPRCYC = [&](double r, std::int32_t, std::int32_t rn, std::int32_t, double) {
    rate_change = r;
    rate_node = rn;
  };
  BlockRecorder blocks;
  blocks.install([] { gar_fluidnodeheatsources(2) = 3.0 * GLOR.TIMEN; });
  GLOR.TIMEO = 0.0;
  GLOR.OUTINT = 10.0;
  GLOR.DTIMEI = 1.0;
  GLOR.DTMIN = 1.0;
  GLOR.DTMAX = 1.0;
  GLOR.DTPMAX = 1.0e10;
  GLOR.DTROCA = 1.0e10;
  GLOR.RELXCA = 1.0e-6;
  GLOI.NLOOP = 100;
  GLOR.DAMPT = 1.0;
  GLOR.ARITH = 0.0;
  GLOI.METHOD = 0;
  ASSERT_EQ(run_end_status([] { SOLCYC("SLCRNC", 1.0e9, 1.0e9, 10.0, 1, " ", "NONE"); }), -1) << printed();
  const double capacity = kRho20 * kCp20 * kPipeArea * kPipeLength;
  EXPECT_EQ(rate_node, FLAGS.NumThermalNodes + 2);
  EXPECT_NEAR(rate_change, 30.0 / capacity, 30.0 / capacity * 1e-12);
  EXPECT_GT(blocks.count('1'), 1);
}

// ---- property arrays and Courant limits ----

TEST_F(LinkServices, NodeEnthalpiesAreLiquidOrVapourNeverTwoPhase) {
  load_fluid(unlinked_model(2));
  gar_fluidnodetemps(2) = 150.0;  // above saturation at 2 bar (120.2 C)
  gar_fluidnodevapourqualities(1) = 0.5;
  std::vector<double> quality(2, -1.0), fe(2, 0.0);
  SNFE(gar_fluidnodepressures.vec(), gar_fluidnodefluidtypes.vec(), 2, gar_fluidnodetemps.vec(),
       Vec<double>(fe.data(), 2), Vec<double>(quality.data(), 2));
  EXPECT_EQ(quality, (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(gar_fluidnodevapourqualities(1), 0.5);  // the node's own quality is not touched
  // Steam at 150 C, 2 bar lies 2685 kJ/kg above water at 20 C.
  EXPECT_NEAR(fe[1] - fe[0], 2768.8e3 - 83.9e3, 0.01 * 2685e3);
}

TEST_F(LinkServices, WorkingArraysHoldEveryNodesSpecificHeatAndDensity) {
  load_fluid(pipe_model(1));
  std::vector<double> rho(3, 0.0), cp(3, 0.0);
  SCPRHO(3, Vec<double>(rho.data(), 3), Vec<double>(cp.data(), 3), gar_fluidnodepressures.vec(),
         gar_fluidnodefluidtypes.vec(), gar_fluidnodevapourqualities.vec(), gar_fluidnodetemps.vec());
  for (std::int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(rho[k], kRho20);
    EXPECT_EQ(cp[k], kCp20);
  }
  // Link conductances from the working array: the mean cp times |flow|.
  std::vector<double> c = {1000.0, 2000.0, 4000.0};
  gar_massflowlinkflowrates(2) = -0.5;
  SGMCIM(Vec<double>(c.data(), 3), gar_massflowlinkconds.vec(), gar_massflowlinkcondnodepairs.vec(),
         gar_massflowlinkflowrates.vec(), 2);
  EXPECT_DOUBLE_EQ(gar_massflowlinkconds(1), 1500.0 * 0.01);
  EXPECT_DOUBLE_EQ(gar_massflowlinkconds(2), 3000.0 * 0.5);
}

// Transit times of the links: mean length x mean density x the smaller area
// over the flow; the implicit limit bounds the flow below by MINFLO, the
// explicit one skips links without flow.
TEST_F(LinkServices, CourantLimitsAreTheShortestTransitTimes) {
  load_fluid(pipe_model(1));  // links 1-2 and 2-3
  gar_fluidnodeflowareas(1) = 2.0e-5;
  gar_fluidnodelengths(2) = 1.0;
  gar_massflowlinkflowrates(1) = 0.02;
  gar_massflowlinkflowrates(2) = 0.0;
  std::vector<double> rho = {900.0, 1000.0, 800.0};
  const auto& p = gar_massflowlinkcondnodepairs;
  double dtcour = 1.0e38;
  SGCOIM(Vec<double>(rho.data(), 3), gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(), p.vec(),
         gar_massflowlinkflowrates.vec(), 1.0e-3, 2, dtcour);
  const double link1 = 0.75 * 950.0 * 2.0e-5 / 0.02;       // 0.7125 s
  const double link2 = 0.75 * 900.0 * kPipeArea / 1.0e-3;  // MINFLO bounds the zero flow
  EXPECT_DOUBLE_EQ(dtcour, std::fmin(link1, link2));
  // Only lowered, never raised; a candidate that is not a number is ignored.
  dtcour = 0.1;
  SGCOIM(Vec<double>(rho.data(), 3), gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(), p.vec(),
         gar_massflowlinkflowrates.vec(), 1.0e-3, 2, dtcour);
  EXPECT_EQ(dtcour, 0.1);
  rho[0] = std::numeric_limits<double>::quiet_NaN();
  dtcour = 1.0e38;
  SGCOIM(Vec<double>(rho.data(), 3), gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(), p.vec(),
         gar_massflowlinkflowrates.vec(), 1.0e-3, 2, dtcour);
  EXPECT_DOUBLE_EQ(dtcour, link2);
  dtcour = 7.0;
  SGCOIM(Vec<double>(rho.data(), 3), gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(), p.vec(),
         gar_massflowlinkflowrates.vec(), 1.0e-3, 0, dtcour);
  EXPECT_EQ(dtcour, 7.0);

  // Explicit: densities of the nodes' states (water at 20 C), no limit from
  // the link without flow.
  dtcour = 1.0e38;
  SGCOUR(gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(), p.vec(), gar_fluidnodepressures.vec(),
         gar_fluidnodefluidtypes.vec(), gar_massflowlinkflowrates.vec(), 2, gar_fluidnodetemps.vec(), dtcour,
         gar_fluidnodevapourqualities.vec());
  EXPECT_DOUBLE_EQ(dtcour, 0.75 * kRho20 * 2.0e-5 / 0.02);
  gar_massflowlinkflowrates(1) = 0.0;
  dtcour = 1.0e38;
  SGCOUR(gar_fluidnodelengths.vec(), gar_fluidnodeflowareas.vec(), p.vec(), gar_fluidnodepressures.vec(),
         gar_fluidnodefluidtypes.vec(), gar_massflowlinkflowrates.vec(), 2, gar_fluidnodetemps.vec(), dtcour,
         gar_fluidnodevapourqualities.vec());
  EXPECT_EQ(dtcour, 1.0e38);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
