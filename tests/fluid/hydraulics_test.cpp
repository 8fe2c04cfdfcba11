// The hydraulic network solution against closed forms: laminar pipe flow
// (Hagen-Poiseuille) with and without a fitting loss, a pumped ring, a
// junction, a column at rest, parallel links, and the pass and link rules.
#include "fluid/hydraulics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fluid/ordering.hpp"
#include "fluid/skyline.hpp"
#include "fluid/solution_space.hpp"
#include "fluidprops/dispatchers.hpp"
#include "tests/fluid/fluid_fixture.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/fluid/hydraulic_work.hpp"
#include "tests/fluid/two_reservoir_duct.hpp"
#include "tests/store/message_frames.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class Hydraulics : public FluidFixture {
 protected:
  // Loads the model, sets the hydraulic controls and builds the work space.
  void prepare(const mdb::ModelDescription& d, double gp = 1.0e12) {
    reset_model();
    load_fluid(d);
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) gar_massflowlinkfittinglosses(l) = gp;
    GLOR.MINDP = 1.0e-6;
    GLOR.MINFLO = 1.0e-9;
    GLOR.RELXMA = 1.0e-10;
    GLOR.DAMPM = 1.0;
    GLOI.NLOOPH = 500;
    GLOR.GRAVX = GLOR.GRAVY = GLOR.GRAVZ = 0.0;
    gcc_setmodule("FLTNTS");
    work_.build();
  }
  HydraulicOutcome solve(std::int32_t couple = 0, double dt = 0.0) {
    HydraulicOutcome r;
    EXPECT_EQ(run_end_status([&] { r = FLHYSL(work_.work(), couple, dt); }), -1) << printed();
    return r;
  }
  static double rho(std::int32_t k) {
    return XRHO(gar_fluidnodepressures(k), gar_fluidnodetemps(k), 0.0, 2, fluid_index(k));
  }
  static double mu(std::int32_t k) {
    return XVISC(gar_fluidnodepressures(k), gar_fluidnodetemps(k), 0.0, 2, fluid_index(k));
  }
  // The laminar friction coefficient of one node (half of it on each of its
  // two link ends): 32 mu L / (rho A D^2), Pa per kg/s.
  static double node_friction(std::int32_t k) {
    return 32.0 * mu(k) * kPipeLength / (rho(k) * kPipeArea * kPipeDiameter * kPipeDiameter);
  }

  TestHydraulicWork work_;
};

// J - F - F - F - J with a pressure difference: every link carries the flow
// dP / sum of the laminar resistances (the end nodes count half), plus the
// fitting loss m^2 / (2 GP rho A^2) per link when GP is small.
TEST_F(Hydraulics, APipeCarriesTheHagenPoiseuilleFlowAndAFittingLossAddsItsQuadraticDrop) {
  for (const double gp : {1.0e12, 0.5}) {
    SCOPED_TRACE(gp);
    prepare(pipe_model(3), gp);
    const double dp = 300.0;
    gar_fluidnodepressures(1) = 2.0e5 + dp;
    const HydraulicOutcome r = solve();
    ASSERT_EQ(r.converged, 1);
    // a: laminar friction, per link the halves of its two nodes; b: fitting loss per link.
    double a = 0.0, b = 0.0;
    for (std::int32_t l = 1; l <= 4; ++l) {
      a += 0.5 * (node_friction(l) + node_friction(l + 1));
      b += 1.0 / (2.0 * gp * rho(l) * kPipeArea * kPipeArea);  // upstream density
    }
    const double m = 2.0 * dp / (a + std::sqrt(a * a + 4.0 * b * dp));  // root of a m + b m^2 = dp
    for (std::int32_t l = 1; l <= 4; ++l) EXPECT_NEAR(gar_massflowlinkflowrates(l), m, 1e-6 * m) << l;
    EXPECT_LT(m * kPipeDiameter / (kPipeArea * mu(2)), 2000.0);  // laminar indeed
    EXPECT_LT(GLOR.RELXMC, GLOR.RELXMA);
  }
}

// A ring with a pressure source on one link: equal flows everywhere, and the
// friction around the ring balances the source.
TEST_F(Hydraulics, ARingCarriesOneFlowWhoseFrictionEqualsThePumpHead) {
  prepare(ring_model(6));
  const double head = 750.0;
  gar_massflowlinkpressuresources(1) = head;
  const HydraulicOutcome r = solve();
  ASSERT_EQ(r.converged, 1);
  double friction = 0.0;
  for (std::int32_t k = 1; k <= 6; ++k) friction += node_friction(k);
  const double m = head / friction;
  for (std::int32_t l = 1; l <= 6; ++l) EXPECT_NEAR(gar_massflowlinkflowrates(l), m, 1e-6 * m) << l;
}

// J1 -> F2, which splits into F2 -> J3 and F2 -> F4 -> J5: the inflow equals
// the branches; two parallel links into one node conserve mass as well.
TEST_F(Hydraulics, AJunctionAndParallelLinksConserveMass) {
  mdb::ModelDescription tee = fluid_model("TEE");
  for (std::int32_t k = 1; k <= 5; ++k)
    tee.main.fluid_nodes.push_back(pipe_node(k, k == 1 || k == 3 || k == 5 ? 'J' : 'F'));
  tee.main.mass_flow_links = {flow(here(1), here(2)), flow(here(2), here(3)), flow(here(2), here(4)),
                              flow(here(4), here(5))};
  prepare(tee);
  gar_fluidnodepressures(1) = 2.0e5 + 200.0;
  ASSERT_EQ(solve().converged, 1);
  const double m1 = gar_massflowlinkflowrates(1), m2 = gar_massflowlinkflowrates(2), m3 = gar_massflowlinkflowrates(3);
  EXPECT_NEAR(m1, m2 + m3, 1e-9 * m1);
  EXPECT_NEAR(m3, gar_massflowlinkflowrates(4), 1e-9 * m1);
  // From node 2 on, the short branch has half the friction of the long one
  // (one node length against two) and takes twice its flow.
  EXPECT_NEAR(m2 / m3, 2.0, 1e-6);

  // Two links of unequal fitting loss between the free nodes 2 and 3.
  mdb::ModelDescription twin = fluid_model("TWIN");
  for (std::int32_t k = 1; k <= 4; ++k) twin.main.fluid_nodes.push_back(pipe_node(k, k == 1 || k == 4 ? 'J' : 'F'));
  twin.main.mass_flow_links = {flow(here(1), here(2)), flow(here(2), here(3)), flow(here(2), here(3)),
                               flow(here(3), here(4))};
  prepare(twin);
  gar_massflowlinkfittinglosses(2) = 0.5;
  gar_massflowlinkfittinglosses(3) = 0.2;
  gar_fluidnodepressures(1) = 2.0e5 + 200.0;
  ASSERT_EQ(solve().converged, 1);
  const double p1 = gar_massflowlinkflowrates(2), p2 = gar_massflowlinkflowrates(3);
  EXPECT_GT(p1, p2);
  EXPECT_NEAR(p1 + p2, gar_massflowlinkflowrates(1), 1e-9 * p1);
  EXPECT_NEAR(p1 + p2, gar_massflowlinkflowrates(4), 1e-9 * p1);
}

// A splitter and a merger of status "Q" in one tube (docs/model-kit.md,
// "Momentum flux, and junctions"): J1 -> Q2, which splits into Q2 -> 3 -> Q5
// and Q2 -> 4 -> Q5, then Q5 -> J6; one branch node is four times as long
// as the other. Every link's drop is its laminar friction, 16 mu L m /
// (rho D^2 A) at each end (half the Hagen-Poiseuille drop of each node),
// plus, on a link that leaves a junction, (m^2 - q^2) / (rho A^2) with q the
// flow of the junction's first other link in link order when that link feeds
// the junction, else 0. So both outlets of the splitter take the feed's
// flow, and the merger's outlet the flow of link 4 (from node 3) alone,
// whichever branch that is: the link order decides.
TEST_F(Hydraulics, LinksLeavingAJunctionCarryTheMomentumFluxOfItsFirstFeedingLink) {
  double merger_term[2] = {0.0, 0.0};
  for (const int long_branch : {4, 3}) {
    SCOPED_TRACE(long_branch);
    mdb::ModelDescription y = fluid_model("JUNCTIONS");
    for (std::int32_t k = 1; k <= 6; ++k) {
      y.main.fluid_nodes.push_back(pipe_node(k, k == 1 || k == 6 ? 'J' : (k == 2 || k == 5 ? 'Q' : 'F')));
      if (k == long_branch) y.main.fluid_nodes.back().FL = 4.0 * kPipeLength;
    }
    y.main.mass_flow_links = {flow(here(1), here(2)), flow(here(2), here(3)), flow(here(2), here(4)),
                              flow(here(3), here(5)), flow(here(4), here(5)), flow(here(5), here(6))};
    prepare(y);
    gar_fluidnodepressures(1) = 2.0e5 + 300.0;
    ASSERT_EQ(solve().converged, 1);
    const auto m = [](std::int32_t l) { return gar_massflowlinkflowrates(l); };
    EXPECT_NEAR(m(1), m(2) + m(3), 1e-9 * m(1));
    EXPECT_NEAR(m(6), m(4) + m(5), 1e-9 * m(1));
    EXPECT_LT(m(1) * kPipeDiameter / (kPipeArea * mu(1)), 2000.0);  // laminar
    const auto friction = [](std::int32_t k, double flow) {
      return 16.0 * mu(k) * gar_fluidnodelengths(k) * flow / (rho(k) * kPipeDiameter * kPipeDiameter * kPipeArea);
    };
    const auto flux = [](std::int32_t k, double flow) { return flow * flow / (rho(k) * kPipeArea * kPipeArea); };
    // Per link: its nodes, and the feeding link whose flow q the link takes
    // (0: the link leaves no junction).
    const struct {
      std::int32_t f, s, feed;
    } links[] = {{1, 2, 0}, {2, 3, 1}, {2, 4, 1}, {3, 5, 0}, {4, 5, 0}, {5, 6, 4}};
    for (std::int32_t l = 1; l <= 6; ++l) {
      const auto& k = links[l - 1];
      double expected = friction(k.f, m(l)) + friction(k.s, m(l));
      if (k.feed != 0) expected += flux(k.f, m(l)) - flux(k.f, m(k.feed));
      EXPECT_NEAR(gar_fluidnodepressures(k.f) - gar_fluidnodepressures(k.s), expected, 1e-6 * expected) << "link " << l;
    }
    // The splitter's outlets regain pressure; the merger's outlet pays for
    // the flow that link 4 does not bring.
    EXPECT_LT(flux(2, m(2)) - flux(2, m(1)), -10.0);
    merger_term[long_branch == 4 ? 0 : 1] = flux(5, m(6)) - flux(5, m(4));
  }
  // Link 4 brings the larger flow when the long branch is node 4, the
  // smaller when it is node 3.
  EXPECT_GT(merger_term[1] - merger_term[0], 10.0);
}

// A column of water at rest: P(k+1) = P(k) + GRAVZ (rho_k (z_k - z_i) -
// rho_k+1 (z_k+1 - z_i)), z_i the midpoint; the flows stay 0.
TEST_F(Hydraulics, AColumnAtRestMeetsTheHydrostaticHead) {
  // MINDP 0: a link at rest has no resistance and takes its flow from the
  // mass balances instead of dividing by 0.
  for (const double mindp : {1.0e-6, 0.0}) {
    SCOPED_TRACE(mindp);
    prepare(vertical_column_model(4, 0.5));
    GLOR.GRAVZ = 9.81;
    GLOR.MINDP = mindp;
    solve();
    for (std::int32_t k = 1; k <= 3; ++k) {
      const double zi = 0.5 * (gar_fluidnodecoordsz(k) + gar_fluidnodecoordsz(k + 1));
      const double head =
          9.81 * (rho(k) * (gar_fluidnodecoordsz(k) - zi) - rho(k + 1) * (gar_fluidnodecoordsz(k + 1) - zi));
      EXPECT_NEAR(gar_fluidnodepressures(k + 1) - gar_fluidnodepressures(k), head, 0.05) << k;
      EXPECT_NEAR(gar_fluidnodepressures(k + 1) - gar_fluidnodepressures(k), -9.81 * 998.0 * 0.5, 5.0);
      EXPECT_NEAR(gar_massflowlinkflowrates(k), 0.0, 1e-12);  // at rest but for round-off
    }
  }
}

// A link at rest between two fixed pressures: no resistance at no flow, so
// it starts as a low-pressure-drop link; as its drop is above MINDP it
// takes, in the one pass it is given, the flow its law gives that drop, in
// the drop's direction: the root of a m + b m^2 = dp (laminar friction of
// its two nodes' halves and the fitting loss, as the pipe above).
TEST_F(Hydraulics, ALinkAtRestWhoseDropIsAboveMindpTakesItsLawsFlowInOnePass) {
  mdb::ModelDescription d = fluid_model("PAIR");
  d.main.fluid_nodes = {pipe_node(1, 'J'), pipe_node(2, 'J')};
  d.main.mass_flow_links = {flow(here(1), here(2), 0.0)};
  for (const double gp : {1.0e12, 0.5}) {
    for (const double given : {30.0, -30.0, 2.0e-6}) {
      SCOPED_TRACE(std::to_string(gp) + " " + std::to_string(given));
      prepare(d, gp);
      GLOI.NLOOPH = 1;
      gar_fluidnodepressures(1) = 2.0e5 + given;
      const double dp = gar_fluidnodepressures(1) - gar_fluidnodepressures(2);  // as the pressures hold it
      solve();
      const std::int32_t up = dp > 0.0 ? 1 : 2;
      const double a = 0.5 * (node_friction(1) + node_friction(2));
      const double b = 1.0 / (2.0 * gp * rho(up) * kPipeArea * kPipeArea);
      const double m = 2.0 * std::fabs(dp) / (a + std::sqrt(a * a + 4.0 * b * std::fabs(dp)));
      EXPECT_NEAR(gar_massflowlinkflowrates(1), dp > 0.0 ? m : -m, 1e-8 * m);
      EXPECT_LT(m * kPipeDiameter / (kPipeArea * mu(up)), 2000.0);  // laminar
    }
  }
}

// A link at rest between two "J" water nodes of 6 mm pipe takes, in the one
// pass it is given, the flow at which its law asks its drop, across the bend
// of friction from laminar flow into the transition line (Re 2000-4000) and
// across the steps of the turbulent fit's constant, for three roughnesses
// and drops from Re 1,500 to 10,000 and around every step below Re 20,000,
// both ways. The law is the friction law written out in the test
// (friction_law.hpp) with the nodes' own water properties; its crossing of
// the drop is found by the test's own bisection: where it meets the drop,
// the link's flow must meet the law to 1e-9 of the drop; where the law jumps
// over the drop (the fit's constant steps), the flow must be the flow at the
// jump. Along each roughness's sweep the flows rise with the drop, none 0.
TEST_F(Hydraulics, ALinkStartedFromRestMeetsItsLawAcrossTheBendAndTakesTheFlowAtTheFitsSteps) {
  mdb::ModelDescription d = fluid_model("PAIR");
  d.main.fluid_nodes = {pipe_node(1, 'J'), pipe_node(2, 'J')};
  d.main.mass_flow_links = {flow(here(1), here(2), 0.0)};
  constexpr double kGp = 1.0e12, kBase = 2.0e5;
  for (const double eps : {1.0e-3, 4.5e-5, 1.0e-6}) {
    SCOPED_TRACE("roughness " + std::to_string(eps));
    prepare(d, kGp);
    GLOI.NLOOPH = 1;
    for (std::int32_t k = 1; k <= 2; ++k) gar_fluidnodewallroughnesses(k) = eps;
    auto end = [&](std::int32_t k) { return PipeEnd{kPipeArea, kPipeDiameter, kPipeLength, eps, rho(k), mu(k)}; };
    // The drops of the sweep, from the law at the pressures of the base
    // state (the drop's own pressures shift the properties by parts in 1e7:
    // the drop only places the row, each row is judged at its own state).
    gar_fluidnodepressures(1) = gar_fluidnodepressures(2) = kBase;
    const double flow_per_re = kPipeArea * mu(1) / kPipeDiameter;
    auto base_drop = [&](double re) { return link_drop(re * flow_per_re, end(1), end(2), kGp); };
    std::vector<double> drops = {2.0 * 300.838};
    for (const double re :
         {1500.0, 1999.0, 2000.0, 2300.0, 2700.0, 3000.0, 3500.0, 3999.0, 4000.0, 4100.0, 5000.0, 7000.0, 10000.0})
      drops.push_back(base_drop(re));
    for (const double re : fit_step_reynolds(4000.0, 20000.0, eps, kPipeDiameter))
      for (const double x : {1.0 - 1.0e-6, 1.0 - 1.0e-12, 1.0, 1.0 + 1.0e-12, 1.0 + 1.0e-6})
        drops.push_back(base_drop(re * x));
    std::sort(drops.begin(), drops.end());
    int jumps = 0;  // rows whose drop the law jumps over
    for (const double sign : {1.0, -1.0}) {
      double previous = 0.0;
      for (const double given : drops) {
        SCOPED_TRACE("drop " + std::to_string(sign * given));
        gar_fluidnodepressures(1) = kBase + (sign > 0.0 ? given : 0.0);
        gar_fluidnodepressures(2) = kBase + (sign > 0.0 ? 0.0 : given);
        gar_massflowlinkflowrates(1) = 0.0;
        solve();
        const std::int32_t up = sign > 0.0 ? 1 : 2, down = 3 - up;
        const double drop = std::fabs(gar_fluidnodepressures(1) - gar_fluidnodepressures(2));  // as held
        const auto law = [&](double m) { return link_drop(m, end(up), end(down), kGp); };
        const LawCrossing crossing = law_crossing(law, drop, 1.0);
        const double m = sign * gar_massflowlinkflowrates(1);
        ASSERT_GT(m, 0.0);
        if (crossing.root)
          EXPECT_LE(std::fabs(law(m) - drop), 1.0e-9 * drop) << "flow " << m << ", law's " << crossing.flow;
        else
          EXPECT_NEAR(m, crossing.flow, 1.0e-12 * crossing.flow) << "the flow at the jump";
        jumps += crossing.root ? 0 : 1;
        EXPECT_GE(m, previous);
        previous = m;
      }
    }
    // The rows about a step sit in its jump both ways.
    if (!fit_step_reynolds(4000.0, 20000.0, eps, kPipeDiameter).empty()) {
      EXPECT_GT(jumps, 1);
    }
  }
}

// A link of 40 mm pipe between two "J" nodes at 2 bar, 1 uPa apart: a
// laminar flow of 1.2E-7 kg/s, its law linear. For the first ten passes
// the first variables block moves the upper pressure up and down by a
// quarter of what the two pressures resolve (four rounding units of their
// summed magnitude, 3.6E-10 Pa), from pass to pass, as their rounding
// would, and in a second run by ten times that, a wobble they do resolve;
// then it doubles the drop. The link's changes in those passes (1E-4 and
// 4E-3 of its flow, far above RELXMA) reverse at every pass without
// shrinking. The passes keep nothing of a link from one pass to the next
// but its flow: once the drop has doubled they must meet RELXMA with the
// flow at which the law, written out here, asks the final drop, whatever
// the wobble before.
TEST_F(Hydraulics, ALinkWhosePressuresWobbleFollowsItsFinalDropWhateverTheWobble) {
  for (const double times : {0.25, 10.0}) {
    SCOPED_TRACE("a wobble of " + std::to_string(times) + " times the pressures' resolution");
    mdb::ModelDescription d = fluid_model("WIDE");
    d.main.fluid_nodes = {pipe_node(1, 'J'), pipe_node(2, 'J')};
    for (mdb::FluidNode& n : d.main.fluid_nodes) {
      n.FD = 0.04;
      n.FLA = 3.1415926535897931 * n.FD * n.FD / 4.0;
    }
    d.main.mass_flow_links = {flow(here(1), here(2), 0.0)};
    prepare(d);
    GLOR.MINDP = 1.0e-12;
    GLOR.MINFLO = 1.0e-15;
    GLOR.RELXMA = 1.0e-9;
    GLOI.NLOOPH = 200;
    constexpr double kBase = 2.0e5, kDrop = 1.0e-6;
    const double wobble = times * 4.0 * DBL_EPSILON * 2.0 * kBase;
    gar_fluidnodepressures(1) = kBase + kDrop;
    gar_fluidnodepressures(2) = kBase;
    std::int32_t passes = 0;
    ModelBlocks b;
    b.V10001 = [&] {
      if (text_trimmed(gcc_getsoltyp().view()) != "FLUID") return;
      ++passes;
      if (passes <= 10)
        gar_fluidnodepressures(1) = kBase + kDrop + (passes % 2 == 0 ? wobble : -wobble);
      else
        gar_fluidnodepressures(1) = kBase + 2.0 * kDrop;
    };
    b.V20001 = [] {};
    b.OUTPUT = [] {};
    register_model_blocks(b);
    const HydraulicOutcome r = solve();
    EXPECT_EQ(r.converged, 1) << "RELXMC " << GLOR.RELXMC << " after " << r.passes << " passes";
    const auto end = [&](std::int32_t k) {
      return PipeEnd{gar_fluidnodeflowareas(k),
                     gar_fluidnodehydraulicdiameters(k),
                     kPipeLength,
                     gar_fluidnodewallroughnesses(k),
                     rho(k),
                     mu(k)};
    };
    const double drop = gar_fluidnodepressures(1) - gar_fluidnodepressures(2);
    const LawCrossing law = law_crossing([&](double q) { return link_drop(q, end(1), end(2), 1.0e12); }, drop, 1.0);
    ASSERT_TRUE(law.root);
    EXPECT_NEAR(gar_massflowlinkflowrates(1), law.flow, 1.0e-8 * law.flow);
    EXPECT_LT(law.flow * 0.04 / (gar_fluidnodeflowareas(1) * mu(1)), 2000.0);  // laminar indeed
  }
}

// A frictionless link that widens fourfold (FF 0, GP 1e12) recovers
// pressure as it flows: its law m R = (1 / (2 rho)) (1 / As^2 - 1 / Af^2) m^2
// + m^2 / (2 GP rho Af^2) asks less than nothing at every forward flow, so
// no flow carries the 100 Pa across it. The link is not left at rest: the
// run ends naming it, its nodes, the drop and the time.
TEST_F(Hydraulics, ALinkWhoseLawCarriesNoFlowForItsDropEndsTheRunNamingIt) {
  mdb::ModelDescription d = fluid_model("PAIR");
  d.main.fluid_nodes = {pipe_node(4, 'J'), pipe_node(7, 'J')};
  d.main.fluid_nodes[1].FLA = 4.0 * kPipeArea;
  d.main.fluid_nodes[1].FD = 2.0 * kPipeDiameter;
  for (mdb::FluidNode& n : d.main.fluid_nodes) n.FF = 0.0;
  d.main.mass_flow_links = {flow(here(4), here(7), 0.0)};
  prepare(d);
  GLOI.NLOOPH = 1;
  GLOR.TIMEN = 2.5;
  gar_fluidnodepressures(1) = 2.0e5 + 100.0;
  capture_print();
  EXPECT_EQ(run_end_status([&] { FLHYSL(work_.work(), 0, 0.0); }), 1);
  const auto frames = printed_frames(printed());
  ASSERT_EQ(frames.size(), 1u) << printed();
  EXPECT_EQ(frames[0],
            frame_of(FrameKind::Seterx,
                     "FLTNTS: Mass flow link not started by its pressure drop@Link 1, from node 4 to node 7: "
                     "drop 1.0000E+02 Pa, which no flow of its law asks (its resistance is not positive), "
                     "at time 2.5000E+00",
                     4, 3, "FLMSFL"));
}

// Still air drawn from two reservoirs at 1 bar into the sinks of the middle
// four of eight duct nodes (the two-reservoir duct without its pump head,
// each sink s): by symmetry the three links at each end carry 2 s, the next
// s, and the middle link, where the two streams meet, nothing. Its law asks
// no measurable drop there, so it stays a low-pressure-drop link, entered
// into the pressures with its law's conductance at the drop the pressures
// resolve (some 300 kg/(s Pa), against 0.7 for its neighbours), while its
// neighbours' drops are 3E-5 Pa between pressures of 1E5 Pa. The flows must
// settle (RELXMA) and meet the closed form to what their pressures resolve:
// each law link to its conductance times four rounding units of its two
// pressures' summed magnitude (the allowance of the mass check), the
// middle link to the sum of its neighbours'; and the mass check must find
// every node balanced.
TEST_F(Hydraulics, AStillDuctDrawnIntoSinksMeetsItsClosedFormAcrossTheLinkWhereTheStreamsMeet) {
  TwoReservoirDuctSetup still;
  still.head = 0.0;
  still.wall_letter = 'X';
  prepare(two_reservoir_duct_description(still), kOpenDuctFittingLoss);
  GLOR.MINDP = 1.0e-12;
  GLOR.MINFLO = 1.0e-12;
  GLOR.RELXMA = 1.0e-9;
  GLOR.DAMPM = 0.5;
  GLOI.NLOOPH = 500;
  const double sink = 2.0e-5;
  for (std::int32_t n = kOpenDuctFirstWalled; n < kOpenDuctFirstWalled + kOpenDuctWalledNodes; ++n)
    gar_fluidnodemassflowsources(open_duct_position(n)) = -sink;
  const HydraulicOutcome r = solve();
  EXPECT_EQ(r.converged, 1) << "RELXMC " << GLOR.RELXMC << " on link " << GLOI.NRLXMC << " after " << r.passes;
  const std::int32_t middle = (kOpenDuctLinks + 1) / 2;
  auto resolved = [this](std::int32_t l) {
    const double p1 = gar_fluidnodepressures(gar_massflowlinkcondnodepairs(2 * l - 1));
    const double p2 = gar_fluidnodepressures(gar_massflowlinkcondnodepairs(2 * l));
    return std::fabs(work_.conductance(l)) * 4.0 * DBL_EPSILON * (std::fabs(p1) + std::fabs(p2));
  };
  for (std::int32_t l = 1; l <= kOpenDuctLinks; ++l) {
    const std::int32_t from_middle = l - middle;  // links nearer the ends carry more
    const double expected =
        from_middle == 0 ? 0.0 : (from_middle < 0 ? 1.0 : -1.0) * sink * std::min(std::abs(from_middle), 2);
    if (l == middle) {
      EXPECT_EQ(work_.state(l), -1);
      EXPECT_NEAR(gar_massflowlinkflowrates(l), 0.0, resolved(l - 1) + resolved(l + 1));
    } else {
      EXPECT_EQ(work_.state(l), 1) << l;
      EXPECT_NEAR(gar_massflowlinkflowrates(l), expected, resolved(l)) << l;
    }
  }
  MassCheckLists lists(FLAGS.NumFluidNodes);
  const MassResidual balance = fluid_mass_residual(work_.work(), lists.work());
  EXPECT_EQ(balance.relative, 0.0) << "node " << balance.node;
}

// Pass counts and the link rules: an inactive link keeps its flow, a closed
// one (fitting loss 0) gets 0 in the same pass, NLOOPH 1 makes one pass even
// coupled, coupling makes at least two passes otherwise.
TEST_F(Hydraulics, ThePassesAndTheLinkLettersFollowTheirRules) {
  prepare(pipe_model(3));
  gar_fluidnodepressures(1) = 2.0e5 + 300.0;
  gar_massflowlinkstatuses(2)[0] = 'I';
  gar_massflowlinkfittinglosses(3) = 0.0;
  GLOI.NLOOPH = 1;
  EXPECT_EQ(solve().passes, 1);
  EXPECT_EQ(gar_massflowlinkflowrates(2), 0.01);
  EXPECT_EQ(gar_massflowlinkflowrates(3), 0.0);
  EXPECT_EQ(work_.state(3), 0);
  EXPECT_GT(GLOR.RELXMC, 0.0);  // the pass's largest change is still reported

  for (const std::int32_t couple : {0, 1}) {
    SCOPED_TRACE(couple);
    prepare(pipe_model(3));
    gar_fluidnodepressures(1) = 2.0e5 + 300.0;
    GLOI.NLOOPH = 1;
    EXPECT_EQ(solve(couple, 1.0).passes, 1);
    // Converged flows: uncoupled, one pass meets RELXMA; coupled, two passes at least.
    GLOI.NLOOPH = 50;
    GLOR.RELXMA = 1.0;
    EXPECT_EQ(solve(couple, 1.0).passes, couple ? 2 : 1);
  }
}

// The drop a link between pipe nodes without wall friction (FF 0) asks at
// flow m of either sign, from end f to end s (against the flow: the law of
// the flow's direction, its upstream end first): its fitting loss at the
// upstream density and the momentum flux and area change of
// friction_law.hpp's link_drop, m^2 (1 / (2 GP rho_f A_f^2) + 1 / (rho_s
// A_s^2) - 1 / (rho_f A_f^2) - (1 / A_s^2 - 1 / A_f^2) / (2 rho_f)).
double frictionless_drop(double m, const PipeEnd& f, const PipeEnd& s, double gp) {
  if (m < 0.0) return -frictionless_drop(-m, s, f, gp);
  return m * m *
         (1.0 / (2.0 * gp * f.density * f.area * f.area) + 1.0 / (s.density * s.area * s.area) -
          1.0 / (f.density * f.area * f.area) - (1.0 / (s.area * s.area) - 1.0 / (f.area * f.area)) / (2.0 * f.density));
}

// Where a link's law falls with its flow the passes' system is not
// definite, and its elimination without pivoting can meet a pivot next to 0
// where the network has a state. Free node 2 joins "J" nodes 1 (6 mm), 3
// (12 mm) and 4 (6 mm), all of water at 2 bar and 20 degrees, walls without
// friction (FF 0): links 1 -> 2 and 2 -> 4 ask their fitting losses (GP
// 0.05), K m |m| with K = 1 / (2 GP rho A^2); link 2 -> 3 widens fourfold
// in area without one (GP 1E12), and its law, -K3 m^2 forward with K3 =
// (1 / A2^2 - 1 / A3^2) / (2 rho) less its fitting loss, falls with its
// flow. A pump head of 100 Pa on link 1 drives water into node 2 from node
// 1 and from node 4, and out through the widening, which recovers the
// pressure node 3 holds above node 2. The links start at 3 and 1 g/s (links
// 1 and 3) and at the flow at which node 2's three conductances 1 / D',
// written out here (one density: all pressures are equal at the start), sum
// to 4E-13 of the two positive ones: the pivot of node 2 is not 0, but next
// to it, a breakdown of the elimination, not of the network. Taken as it
// is, it gives corrections some 1E13 times too large, which no part of the
// step improves: a call that may start again from rest gets over it, but
// passes held to one a call (NLOOPH 1, as a run's steps make them, each
// call going on from where the last left the state) would take nothing at
// every call. The pass must solve again with the widening link on its
// slope's magnitude (a pivot below 1E-12 of its node's conductance is so
// taken): at NLOOPH 500 and at NLOOPH 1 (within 30 calls) the passes end
// converged on the state of the laws, each link's drop its law's at its
// flow (frictionless_drop, each end at its node's density) to 10 RELXMA of
// that drop, node 2 balanced to RELXMA of its flows.
TEST_F(Hydraulics, APivotNextToZeroWhereALawFallsIsABreakdownOfTheEliminationNotOfTheNetwork) {
  constexpr double kGp = 0.05, kHead = 100.0, kDelta = 4.0e-13;
  mdb::ModelDescription d = fluid_model("FALLING");
  for (std::int32_t k = 1; k <= 4; ++k) {
    mdb::FluidNode n = pipe_node(k, k == 2 ? 'F' : 'J');
    n.FD = k == 3 ? 2.0 * kPipeDiameter : kPipeDiameter;
    n.FLA = 3.1415926535897931 * n.FD * n.FD / 4.0;
    n.FF = 0.0;
    d.main.fluid_nodes.push_back(n);
  }
  d.main.mass_flow_links = {flow(here(1), here(2)), flow(here(2), here(3)), flow(here(2), here(4))};
  for (const std::int32_t nlooph : {500, 1}) {
    SCOPED_TRACE("NLOOPH " + std::to_string(nlooph));
    prepare(d, kGp);
    GLOI.NLOOPH = nlooph;
    gar_massflowlinkfittinglosses(2) = 1.0e12;
    gar_massflowlinkpressuresources(1) = kHead;
    // The slopes D' = 2 m (fitting - flux) of the passes' law at one density.
    const double density = XRHO(2.0e5, 20.0, 0.0, 2, fluid_index(2));
    const double a2 = gar_fluidnodeflowareas(2), a3 = gar_fluidnodeflowareas(3);
    const double narrow = 1.0 / (2.0 * kGp * density * a2 * a2);
    const double widening = 1.0 / (2.0e12 * density * a2 * a2) -
                            (1.0 / (a3 * a3) - 1.0 / (a2 * a2)) / (2.0 * density) - 1.0 / (density * a2 * a2) +
                            1.0 / (density * a3 * a3);
    ASSERT_LT(widening, 0.0);
    const double m1 = 3.0e-3, m3 = 1.0e-3;
    const double positive = 1.0 / (2.0 * m1 * narrow) + 1.0 / (2.0 * m3 * narrow);
    gar_massflowlinkflowrates(1) = m1;
    gar_massflowlinkflowrates(2) = 1.0 / (2.0 * -(1.0 - kDelta) * positive * widening);
    gar_massflowlinkflowrates(3) = m3;
    // One call, or at one pass a call, as a run's steps make them: the
    // passes go on from where the last call left them.
    std::int32_t calls = 0;
    while (solve().converged != 1 && ++calls < 30) {
    }
    ASSERT_LT(calls, 30);
    const auto end = [](std::int32_t k) {
      return PipeEnd{gar_fluidnodeflowareas(k), gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k), 0.0,
                     rho(k),
                     mu(k)};
    };
    double through = 0.0;
    for (std::int32_t l = 1; l <= 3; ++l) {
      const std::int32_t f = gar_massflowlinkcondnodepairs(2 * l - 1), s = gar_massflowlinkcondnodepairs(2 * l);
      const double m = gar_massflowlinkflowrates(l);
      const double drop = gar_fluidnodepressures(f) - gar_fluidnodepressures(s) + gar_massflowlinkpressuresources(l);
      EXPECT_NEAR(frictionless_drop(m, end(f), end(s), gar_massflowlinkfittinglosses(l)), drop,
                  10.0 * GLOR.RELXMA * std::fabs(drop))
          << "link " << l << " at " << m;
      through += std::fabs(m);
    }
    EXPECT_GT(gar_massflowlinkflowrates(2), 0.0) << "into the widening";
    EXPECT_LT(gar_massflowlinkflowrates(3), 0.0) << "from node 4";
    EXPECT_NEAR(gar_massflowlinkflowrates(1), gar_massflowlinkflowrates(2) + gar_massflowlinkflowrates(3),
                GLOR.RELXMA * through);
  }
}

// Links held at a step of their fit are judged by their laws' flows at the
// drops the pass leaves them. A chain of 6 mm water pipe 0.5 m long per
// node: "J" nodes 1 and 4 of drawn tube (1.5E-6 m), free nodes 2 and 3 of a
// roughness (6.7E-5 m) whose fit steps at Re some 11,000 (fit_step_reynolds,
// friction_law.hpp), so that all three links' laws jump up at the one flow
// at which it steps (about 0.052 kg/s). The difference across lies 2, 5 or
// 10 % of the chain's jump below the drops its laws ask just below and
// just above that flow: the chain's state lies on its laws just below the
// jump. RELXMA 1E-3 (a pressure is then resolved to some 200 Pa, the jump
// of each link some 40 Pa wide), DAMPM 1 and 0.5, from rest and from 0.04
// and 0.05 kg/s. A pass whose full step crosses the jump holds the links
// there, and its pressures, solved again, may leave a held link's drop
// outside its jump, by less than RELXMA of the pressures, where its law
// gives a flow beyond RELXMA of the jump's (some 0.7 %): such a link has not
// settled, although its held flow no longer changes.
// Every call must end converged with every link's flow within RELXMA of the
// flow its law (written out here) gives the drop it ends with: the jump's
// flow where that drop lies inside the jump, its root elsewhere.
TEST_F(Hydraulics, LinksHeldAtAStepOfTheirFitAreJudgedByTheirLawsFlowsAtTheirDrops) {
  constexpr double kRough = 6.7e-5, kDrawnTube = 1.5e-6, kRelxma = 1.0e-3;
  mdb::ModelDescription d = fluid_model("HELD");
  for (std::int32_t k = 1; k <= 4; ++k) {
    d.main.fluid_nodes.push_back(pipe_node(k, k == 1 || k == 4 ? 'J' : 'F'));
    d.main.fluid_nodes.back().FF = k == 1 || k == 4 ? kDrawnTube : kRough;
  }
  d.main.mass_flow_links = {flow(here(1), here(2), 0.0), flow(here(2), here(3), 0.0), flow(here(3), here(4), 0.0)};
  const auto end = [](std::int32_t k) {
    return PipeEnd{gar_fluidnodeflowareas(k), gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k),
                   gar_fluidnodewallroughnesses(k), rho(k), mu(k)};
  };
  for (const double below : {0.02, 0.05, 0.1}) {
    for (const double dampm : {1.0, 0.5}) {
      for (const double start : {0.0, 0.04, 0.05}) {
        SCOPED_TRACE(std::to_string(below) + " of the jump below it, DAMPM " + std::to_string(dampm) +
                     ", links at " + std::to_string(start) + " kg/s");
        prepare(d);
        GLOR.RELXMA = kRelxma;
        GLOR.DAMPM = dampm;
        const std::vector<double> steps = fit_step_reynolds(4000.0, 2.0e4, kRough, kPipeDiameter);
        ASSERT_EQ(steps.size(), 1u);
        const double jump = steps.front() * kPipeArea * mu(2) / kPipeDiameter;
        const auto chain = [&](double m) {
          return link_drop(m, end(1), end(2), 1.0e12) + link_drop(m, end(2), end(3), 1.0e12) +
                 link_drop(m, end(3), end(4), 1.0e12);
        };
        const double lo = chain(jump * (1.0 - 1.0e-9)), hi = chain(jump * (1.0 + 1.0e-9));
        const double across = lo - below * (hi - lo);
        gar_fluidnodepressures(1) = 2.0e5 + 0.5 * across;
        gar_fluidnodepressures(4) = 2.0e5 - 0.5 * across;
        for (std::int32_t l = 1; l <= 3; ++l) gar_massflowlinkflowrates(l) = start;
        ASSERT_EQ(solve().converged, 1);
        for (std::int32_t l = 1; l <= 3; ++l) {
          const PipeEnd f = end(l), s = end(l + 1);
          const double drop = gar_fluidnodepressures(l) - gar_fluidnodepressures(l + 1);
          const bool inside =
              drop >= link_drop(jump * (1.0 - 1.0e-9), f, s, 1.0e12) && drop <= link_drop(jump * (1.0 + 1.0e-9), f, s, 1.0e12);
          const double law =
              inside ? jump : law_crossing([&](double m) { return link_drop(m, f, s, 1.0e12); }, drop, 1.0).flow;
          EXPECT_NEAR(gar_massflowlinkflowrates(l), law, kRelxma * law) << "link " << l << (inside ? ", held" : "");
        }
      }
    }
  }
}

// Two free nodes joined by one link and no fixed pressure: the matrix is
// singular; the run ends naming the failing node.
TEST_F(Hydraulics, AZeroPivotEndsTheRunNamingTheNode) {
  mdb::ModelDescription d = fluid_model("PAIR");
  d.main.fluid_nodes = {pipe_node(7), pipe_node(9)};
  d.main.mass_flow_links = {flow(here(7), here(9))};
  prepare(d);
  capture_print();
  EXPECT_EQ(run_end_status([&] { FLHYSL(work_.work(), 0, 0.0); }), 1);
  const auto frames = printed_frames(printed());
  ASSERT_EQ(frames.size(), 1u) << printed();
  const std::string text =
      "FLTNTS: Zero divide in matrix solution for pressure@Error ocurred in routine FHSFCT : "
      "Check boundary node definitions : Model=" +
      text_padded("PAIR", 24) + ",Node=        9";
  EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx, text_padded(text, 170), 4, 1, "FLHYAS"));
}

// The hydraulic arrays a single-phase solution carves (through FHDYAR's
// layout) from the dynamic core: each as long as the solution needs, none
// overlapping another, all within the words the frame took (real and
// integer), the profile store cleared.
TEST_F(Hydraulics, TheCarvedArraysAreDisjointAndWithinTheTakenWords) {
  load_fluid(ring_model(5));
  for (double& v : gar_dynamiccorereal.vec()) v = 7.0;  // what an earlier solution left
  constexpr SolutionTexts kTexts = fluid_solution_texts("TEST");
  SolutionFrame frame(kTexts);
  const FluidSolutionShape shape = fluid_solution_shape();
  const std::int64_t ints_before = FLAGS.NextFreeIntCore;
  const FluidProfileSpace profile = take_profile_space(frame, shape);
  EXPECT_EQ(FLAGS.NextFreeIntCore - ints_before, profile_int_words(shape));
  Vec<double> density = frame.take_real(shape.nf), viscosity = frame.take_real(shape.nf),
              rates = frame.take_real(shape.nf);
  const std::int64_t before = FLAGS.NextFreeRealCore;
  const HydraulicWork w = take_hydraulic_work(frame, shape, profile, density, viscosity, rates);
  EXPECT_EQ(FLAGS.NextFreeRealCore - before, hydraulic_real_words(shape, profile.length));
  const Vec<double> parts[] = {w.matrix,       w.corrections, w.offsets,        w.conductances,
                               w.rhs,          w.newton_flows, w.node_scales,   w.trial_balances,
                               w.rounding_allowances, w.start_pressures, w.start_flows,
                               w.best_pressures, w.best_flows};
  const std::int64_t sizes[] = {profile.length, shape.nf, shape.nl, shape.nl, shape.nf, shape.nl, shape.nf,
                                shape.nf,       shape.nf, shape.nf, shape.nl, shape.nf, shape.nl};
  const double* low = gar_dynamiccorereal.vec().data() + (before - 1);
  const double* high = gar_dynamiccorereal.vec().data() + (FLAGS.NextFreeRealCore - 1);
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parts[i].size(), sizes[i]);
    EXPECT_GE(parts[i].data(), low);
    EXPECT_LE(parts[i].data() + parts[i].size(), high);
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_TRUE(parts[i].data() >= parts[j].data() + parts[j].size() ||
                  parts[j].data() >= parts[i].data() + parts[i].size())
          << j;
  }
  for (const double v : w.matrix) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(w.states.data(), profile.link_states.data());
  const Vec<std::int32_t> ints[] = {profile.table.column(1), w.states, w.branch_marks, w.branch_queue};
  const std::int64_t int_sizes[] = {5 * static_cast<std::int64_t>(shape.nf), shape.nl, shape.nf, shape.nf};
  const std::int32_t* int_low = gar_dynamiccoreint.vec().data() + (ints_before - 1);
  const std::int32_t* int_high = gar_dynamiccoreint.vec().data() + (FLAGS.NextFreeIntCore - 1);
  for (std::size_t i = 0; i < std::size(ints); ++i) {
    SCOPED_TRACE(i);
    const std::int32_t* first = ints[i].data();
    const std::int32_t* end = first + (i == 0 ? int_sizes[0] : ints[i].size());
    if (i > 0) {
      EXPECT_EQ(ints[i].size(), int_sizes[i]);
    }
    EXPECT_GE(first, int_low);
    EXPECT_LE(end, int_high);
    for (std::size_t j = 0; j < i; ++j) {
      const std::int32_t* other = ints[j].data();
      const std::int32_t* other_end = other + (j == 0 ? int_sizes[0] : ints[j].size());
      EXPECT_TRUE(first >= other_end || other >= end) << j;
    }
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
