// Node services: extrapolation, node copies, the stability time constant, the
// conductance sums and heat flows against sums written out by hand and
// against the reference network's balances.
#include "thermal/node_services.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "store/pcs_view.hpp"
#include "tests/thermal/thermal_fixture.hpp"
#include "thermal/solcyc.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class NodeServices : public ThermalFixture {};

// Feeds three values of a one-node sequence to S9EXTR as its passes 2, 3 and 4, each written into
// t before the call. s1 and s2 live across the calls, so later passes see what earlier ones left
// there, and t after pass 4 is the result.
std::vector<double> extrapolated(std::vector<double> seq) {
  std::vector<double> s1(1), s2(1), t(1);
  const Vec<double> v1(s1.data(), 1), v2(s2.data(), 1), vt(t.data(), 1);
  for (int m = 2; m <= 4; ++m) {
    t[0] = seq[static_cast<std::size_t>(m - 2)];
    S9EXTR(4, 1, m, 1, 0.01, v1, v2, vt);
  }
  return t;
}

TEST_F(NodeServices, ExtrapolationTakesTheAitkenValueAndNeverExtrapolatesAFallingSequence) {
  // Changes 0.5 then 0.25 give the Aitken value 1.75 - 0.25^2 / (0.25 - 0.5) = 2.0.
  EXPECT_DOUBLE_EQ(extrapolated({1.0, 1.5, 1.75})[0], 2.0);
  EXPECT_DOUBLE_EQ(extrapolated({1.75, 1.5, 1.0})[0], 1.0);
  // Changes of 1.0 then 1.5 do not shrink, so there is no Aitken limit to take; the expected 15.0
  // is ten times the latest change.
  EXPECT_DOUBLE_EQ(extrapolated({1.0, 2.0, 3.5})[0], 3.5 + 15.0);  // growing changes: ten steps ahead
  EXPECT_DOUBLE_EQ(extrapolated({1.0, 1.5, 1.505})[0], 1.505);     // latest change within the threshold
  // A NaN in the sequence comes back as NaN rather than being replaced.
  EXPECT_TRUE(std::isnan(extrapolated({1.0, 1.5, std::nan("")})[0]));
  // Other passes only save.
  std::vector<double> s1{0.0}, s2{0.0}, t{5.0};
  // With t at 5.0, the sum only requires the three slots to add up to the 5.0 they held, so
  // nothing extrapolated was written.
  S9EXTR(4, 1, 5, 1, 0.01, Vec<double>(s1.data(), 1), Vec<double>(s2.data(), 1), Vec<double>(t.data(), 1));
  EXPECT_EQ(s1[0] + s2[0] + t[0], 5.0);
}

TEST_F(NodeServices, EveryDestinationOfACopyGroupTakesTheSourceTemperature) {
  TestModel m;
  TestSubmodel s;
  s.nodes = {test_node(1), test_node(2, 'B'), test_node(3, 'X'), test_node(4), test_node(5)};
  s.linear = {test_conductor(1, 5)};
  m.submodels = {s};
  // One group: the source is (submodel 1, node 1) and the destinations are nodes 2, 3 and 4 of
  // submodel 1; node 5 stays outside it.
  m.node_copies = {{{1, 1}, {{1, 2}, {1, 3}, {1, 4}}}};
  build(m);
  for (std::int64_t i = 1; i <= 5; ++i) gar_thermalnodetemps(i) = static_cast<double>(10 * i);
  SSNCNT(FLAGS.LenPCSThermalOld, FLAGS.LenNodeCopyList, 5, gar_pcsthermalold.vec(), gar_thermalnodetemps.vec());
  // Destinations take node 1's 10.0 whatever their status, B and X included, while node 5 keeps
  // its 50.0.
  EXPECT_EQ(thermal_temps(), (std::vector<double>{10.0, 10.0, 10.0, 10.0, 50.0}));
}

TEST_F(NodeServices, TheStabilityTimeConstantIsTheSmallestOverDiffusionNodesFirstOfEqualOnes) {
  TestModel m;
  TestSubmodel s;
  auto n = [](std::int32_t k, double c, char st) {
    TestNode x = test_node(k, st);
    x.capacitance = c;
    x.temperature = 20.0;
    return x;
  };
  // Nodes 2 and 3 each have capacitance 6 over conductance 2 + 1 = 3, a ratio of 2. Node 1 is a
  // boundary, node 4 has no capacitance, and node 5 has 100 over more than 11. So the minimum 2 is
  // shared, and node 2, listed first, is reported.
  s.nodes = {n(1, 8.0, 'B'), n(2, 6.0, 'D'), n(3, 6.0, 'D'), n(4, 0.0, 'D'), n(5, 100.0, 'D')};
  s.linear = {test_conductor(1, 2, 2.0), test_conductor(1, 3, 2.0), test_conductor(2, 5, 1.0),
              test_conductor(3, 5, 1.0), test_conductor(4, 5, 9.0)};
  s.radiative = {test_conductor(1, 5, 0.5)};
  m.submodels = {s};
  build(m);
  GLOR.STEFAN = 5.6704e-8;
  GLOR.TABS = 273.15;
  S5CSGM();
  EXPECT_DOUBLE_EQ(GLOR.CSGMIN, 6.0 / 3.0);
  EXPECT_EQ(GLOI.NCSGMN, 2);
  // Node 5: 1 + 1 + 9 + the linearised radiative conductance.
  const double a = 20.0 + 273.15;
  EXPECT_NEAR(SDGSUM(5, gar_thermalnodetemps.vec()), 11.0 + 5.6704e-8 * 0.5 * (2 * a * a) * (2 * a), 1e-12);
  // No diffusion node with capacitance and conductance: 1.0E38, node unchanged.
  for (std::int64_t i = 1; i <= 5; ++i) text_assign(gar_thermalnodestatuses(i), "B");
  // S5CSGM cannot produce this value, so finding it again after the call shows NCSGMN was left
  // untouched.
  GLOI.NCSGMN = 77;
  S5CSGM();
  EXPECT_EQ(GLOR.CSGMIN, 1.0e38);
  EXPECT_EQ(GLOI.NCSGMN, 77);
}

// Node 1 of a small model: one entry of every kind, an inactive conductor, a
// fluidic entry carrying no heat into it, and a neighbour of status "X".
TestModel sums_model() {
  TestModel m;
  TestSubmodel s;
  auto n = [](std::int32_t k, double t, char st = 'D') {
    TestNode x = test_node(k, st);
    x.temperature = t;
    return x;
  };
  s.nodes = {n(1, 30.0), n(2, 10.0), n(3, -20.0, 'B'), n(4, 70.0, 'X'), n(5, 5.0)};
  s.linear = {test_conductor(1, 2, 2.0), test_conductor(1, 3, 3.0), test_conductor(1, 4, 4.0),
              test_conductor(1, 5, 6.0)};
  s.linear[3].activity = 'N';
  s.radiative = {test_conductor(1, 3, 0.7)};
  s.fluidic = {test_conductor(1, 2, 5.0), test_conductor(5, 1, 1.5)};
  m.submodels = {s};
  return m;
}

TEST_F(NodeServices, ConductanceSumsAndHeatFlowsOfOneNodeAreThoseWrittenOutByHand) {
  build(sums_model());
  const double sigma = 5.6704e-8, tabs = 273.15;
  GLOR.STEFAN = sigma;
  GLOR.TABS = tabs;
  const auto n = static_cast<std::size_t>(5);
  std::vector<std::int32_t> d(n), db(n), fm(2), lm(4), rm(1);
  const Vec<std::int32_t> vd(d.data(), 5), vdb(db.data(), 5), vf(fm.data(), 2), vl(lm.data(), 4), vr(rm.data(), 1);
  SLOGST2(vd, vf, vl, vr, vdb);
  // d marks only the nodes of status D; db also admits boundary node 3 but not node 4 of status X.
  // lm clears only the inactive conductor, so conductor (1, 4) stays marked and its exclusion has
  // to come from db.
  EXPECT_EQ(d, (std::vector<std::int32_t>{1, 1, 0, 0, 1}));
  EXPECT_EQ(db, (std::vector<std::int32_t>{1, 1, 1, 0, 1}));
  EXPECT_EQ(lm, (std::vector<std::int32_t>{1, 1, 1, 0}));

  const double t1 = 30.0 + tabs, t2 = 10.0 + tabs, t3 = -20.0 + tabs, t5 = 5.0 + tabs;
  double g = 0, gt = 0;
  // g sums the conductances into node 1, and gt sums each conductance times its neighbour's
  // temperature in degrees C. Radiative ones are linearised in kelvin as sigma G (T1^2 + T3^2)(T1
  // + T3).
  S4GSUM(vf, vl, vr, vdb, 1, sigma, gar_thermalnodetemps.vec(), tabs, g, gt);
  const double h = sigma * 0.7 * (t1 * t1 + t3 * t3) * (t1 + t3);
  // Radiative to 3; linear to 2 and 3 (4 is "X", the one to 5 inactive);
  // fluidic from 5 (the pair (1, 2) carries heat into 2 only).
  EXPECT_NEAR(g, h + 2.0 + 3.0 + 1.5, 1e-12);
  EXPECT_NEAR(gt, h * -20.0 + 2.0 * 10.0 + 3.0 * -20.0 + 1.5 * 5.0, 1e-9);

  std::vector<double> x4(n);
  for (std::size_t i = 0; i < n; ++i)
    x4[i] = std::pow(gar_thermalnodetemps(static_cast<std::int64_t>(i + 1)) + tabs, 4);
  double a = 0, b = 0, r = 0, r4 = 0;
  // Unlike gt, b weights the neighbours' absolute temperatures, and radiation is kept apart: r is
  // the radiative conductance sum and r4 is conductance times the neighbour's fourth power from
  // x4.
  SCondSumsAbsTempGrT4(vf, vl, vr, vdb, 1, sigma, gar_thermalnodetemps.vec(), Vec<double>(x4.data(), 5), tabs, a, b, r,
                       r4);
  EXPECT_NEAR(a, 2.0 + 3.0 + 1.5, 1e-12);
  EXPECT_NEAR(b, 2.0 * t2 + 3.0 * t3 + 1.5 * t5, 1e-9);
  EXPECT_NEAR(r, sigma * 0.7, 1e-20);
  EXPECT_NEAR(r4, sigma * 0.7 * std::pow(t3, 4), 1e-9);

  double qf = 0, ql = 0, qr = 0;
  // Flows into node 1 by kind, each conductance times neighbour minus node: linear 2 * -20 + 3 *
  // -50 = -190, fluidic 1.5 * -25 = -37.5, and radiative on fourth powers in kelvin. No masks are
  // passed here, yet nodes 4 and 5 still stay out.
  SCNDHF(1, sigma, tabs, qf, ql, qr);
  EXPECT_NEAR(qr, sigma * 0.7 * (std::pow(t3, 4) - std::pow(t1, 4)), 1e-9);
  EXPECT_NEAR(ql, 2.0 * (10.0 - 30.0) + 3.0 * (-20.0 - 30.0), 1e-12);
  EXPECT_NEAR(qf, 1.5 * (5.0 - 30.0), 1e-12);
}

TEST_F(NodeServices, TheTemperatureRateIsTheNetHeatFlowOverTheCapacitance) {
  TestModel m;
  TestSubmodel s;
  auto n = [](std::int32_t k, double t, double c, char st = 'D', double q = 0.0) {
    TestNode x = test_node(k, st);
    x.temperature = t;
    x.capacitance = c;
    x.internal_source = q;
    return x;
  };
  s.nodes = {n(1, 40.0, 12.0, 'D', 3.0), n(2, 0.0, 7.0), n(3, -30.0, 5.0, 'B'), n(4, 25.0, 0.0)};
  s.linear = {test_conductor(1, 2, 0.4), test_conductor(2, 3, 0.9), test_conductor(2, 4, 0.3)};
  s.radiative = {test_conductor(1, 3, 0.8), test_conductor(2, 4, 0.2)};
  s.fluidic = {test_conductor(3, 1, 0.6)};
  m.submodels = {s};
  build(m);
  GLOR.STEFAN = 5.6704e-8;
  GLOR.TABS = 273.15;
  gar_thermalnodeheatsourcessolar(2) = 1.25;
  // The reference is built from the model, which has no solar source, so the 1.25 set on node 2 is
  // added to its copy by hand at index 1.
  const RefNetwork ref = RefNetwork::of(m.submodels[0]);
  RefNetwork with_solar = ref;
  with_solar.q[1] += 1.25;
  const std::vector<double> f = with_solar.flows(thermal_temps());
  EXPECT_NEAR(LPDTTM(1), f[0] / 12.0, 1e-12);
  EXPECT_NEAR(LPDTTM(2), f[1] / 7.0, 1e-12);
  EXPECT_EQ(LPDTTM(3), 0.0);  // a boundary
  EXPECT_EQ(LPDTTM(4), 0.0);  // no capacitance
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
