// The explicit fluid-thermal step and the thermal pieces of the sub-stepping
// solution on a small mixed model, each against its balance written out by
// hand: forward Euler of capacitive thermal and fluid nodes, the balances of
// the zero-capacitance nodes (linear, radiative, both), the "H" fluid node,
// the stability values, the condensation heat as a term of its own, the
// predictor at the start of a thermal step and the interpolated wall
// temperatures of a sub-step.
#include "fluid/explicit_step.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fluid/link_services.hpp"
#include "fluid/thermal_step.hpp"
#include "fluidprops/dispatchers.hpp"
#include "tests/fluid/single_phase_models.hpp"
#include "tests/support/numbers.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {


// Fluid J1 -> F2 -> J3 (water, 0.01 kg/s, 20 degrees; J1 at 40) and thermal
// nodes 101 "D" (C 50, 30 degrees), 102 "D" (C 0), 103 "B" (10 degrees), 104
// "D" (C 0, radiative only), 105 "D" (C 0, both kinds):
//   GL 101-102 2, GL 102-103 3, GL 101-F2 4, GR 104-103 0.5, GL 105-103 1,
//   GR 105-101 0.3.
class ExplicitStep : public FluidFixture {
 protected:
  void SetUp() override {
    FluidFixture::SetUp();
    mdb::ModelDescription d = pipe_model(1);
    d.model_name = d.main.name = "MIXED";
    const double caps[] = {50.0, 0.0, 0.0, 0.0, 0.0};
    const char statuses[] = {'D', 'D', 'B', 'D', 'D'};
    const double temps[] = {30.0, 25.0, 10.0, 15.0, 15.0};
    for (std::int32_t k = 0; k < 5; ++k) {
      mdb::ThermalNode n;
      n.number = 101 + k;
      n.label = "T" + std::to_string(101 + k);
      n.status = statuses[k];
      n.T = temps[k];
      n.C = caps[k];
      d.main.nodes.push_back(n);
    }
    d.main.linear = {cond(101, 102, 2.0), cond(101, 2, 4.0), cond(102, 103, 3.0), cond(103, 105, 1.0)};
    d.main.radiative = {cond(101, 105, 0.3), cond(103, 104, 0.5)};
    load_fluid(d);
    recorder.install();
    gar_fluidnodetemps(1) = 40.0;
    gar_thermalnodeheatsourcesinternal(4) = 20.0;
    gar_thermalnodeheatsourcesinternal(5) = 7.0;
    SGMCAL();
    GLOI.NLOOPT = 50;
    GLOR.RELXCA = 1e-9;
    GLOR.FRLXCA = 1e-9;
    GLOR.RLCOUR = 0.5;
    GLOR.DTCOUR = 1e38;
    GLOR.DTIMEU = 0.2;
    const std::int32_t nt = FLAGS.NumThermalNodes, nf = FLAGS.NumFluidNodes;
    for (auto* v : {&tn, &ts, &qc}) v->assign(static_cast<std::size_t>(nt), 0.0);
    for (auto* v : {&fn, &fs, &vdt}) v->assign(static_cast<std::size_t>(nf), 0.0);
    lists = {Vec<double>(tn.data(), nt), Vec<double>(ts.data(), nt),  Vec<double>(fn.data(), nf),
             Vec<double>(fs.data(), nf), Vec<double>(vdt.data(), nf), Vec<double>(qc.data(), nt)};
  }
  // Properties of fluid node 2 at temperature t.
  static double rho(double t) { return XRHO(2.0e5, t, 0.0, FTYPEI("WATER"), 0); }
  static double cp(double t) { return XCP(2.0e5, t, 0.0, FTYPEI("WATER"), 0); }

  BlockRecorder recorder;
  std::vector<double> tn, ts, qc, fn, fs, vdt;
  ExplicitLists lists;
};

TEST_F(ExplicitStep, CapacitiveNodesStepByForwardEulerAndSetTheStabilityLimit) {
  FluidStepSums sums;
  const StepOutcome out = FLTNEX(sums, lists, ExplicitLag{});
  const double dt = 0.2;
  // Node 101: neighbours 102 (25), fluid 2 (20) and the radiative 105 (15)
  // linearised, at the start temperatures.
  const double a = 30.0 + kTabs, b = 15.0 + kTabs;
  const double grad = kStefan * 0.3 * (a * a + b * b) * (a + b);
  const double g101 = 2.0 + 4.0 + grad;
  EXPECT_NEAR(tn[0], 30.0 + (2.0 * 25.0 + 4.0 * 20.0 + grad * 15.0 - 30.0 * g101) * dt / 50.0, 1e-12);
  // Fluid node 2: the link from J1 (m cp of the two ends) and GL 4 to 101.
  const double glink = 0.01 * (cp(40.0) + cp(20.0)) / 2.0;
  const double m = rho(20.0) * kPipeArea * kPipeLength;
  const double sum_g = glink + 4.0;
  const double sum_gt = glink * (40.0 + kTabs) + 4.0 * (30.0 + kTabs);
  const double f2 = (sum_gt - sum_g * (20.0 + kTabs)) * dt / (m * cp(20.0)) + 20.0;
  EXPECT_NEAR(fn[1], f2, 1e-10);
  // The outlet J3 is stepped from F2's start temperature: unchanged (both 20).
  EXPECT_NEAR(fn[2], 20.0, 1e-12);
  EXPECT_EQ(fn[0], 40.0);  // J1 has no inflow: kept
  // CSGMIN: the smaller of C / G of 101 and the fluid node's cp rho V / sumG
  // at its new state.
  const double fluid_limit = cp(f2) * rho(f2) * kPipeArea * kPipeLength / sum_g;
  EXPECT_NEAR(GLOR.CSGMIN, std::min(50.0 / g101, fluid_limit), 1e-9);
  EXPECT_EQ(GLOI.NCSGMN, fluid_limit < 50.0 / g101 ? FLAGS.NumThermalNodes + 2 : 1);
  // The next nominal step: min(0.95 CSGMIN, RLCOUR DTCOUR).
  EXPECT_DOUBLE_EQ(GLOR.DTIMEI, 0.95 * GLOR.CSGMIN);
  EXPECT_NEAR(out.max_dt, std::max(std::fabs(tn[0] - 30.0), std::max(std::fabs(f2 - 20.0), 0.0)), 1e-12);
  GLOR.DTCOUR = 1e-3;
  FLTNEX(sums, lists, ExplicitLag{});
  EXPECT_DOUBLE_EQ(GLOR.DTIMEI, 0.5e-3);
  // The model's temperatures are the step acceptance's to change.
  EXPECT_EQ(gar_thermalnodetemps(1), 30.0);
  EXPECT_EQ(gar_fluidnodetemps(2), 20.0);
}

TEST_F(ExplicitStep, ZeroCapacitanceNodesSettleToTheirBalances) {
  FluidStepSums sums;
  FLTNEX(sums, lists, ExplicitLag{});
  // 102: linear only, with 101's new temperature.
  EXPECT_NEAR(tn[1], (2.0 * tn[0] + 3.0 * 10.0) / 5.0, 1e-9);
  // 104: radiative only, Q 20: sigma 0.5 (T^4 - T103^4) = 20.
  EXPECT_NEAR(tn[3], std::pow(20.0 / (kStefan * 0.5) + abs4(10.0), 0.25) - kTabs, 1e-9);
  // 105: both kinds, Newton steps until settled.
  const double t5 = tn[4] + kTabs;
  const double residual = 1.0 * (10.0 - tn[4]) + kStefan * 0.3 * (abs4(tn[0]) - std::pow(t5, 4)) + 7.0;
  EXPECT_NEAR(residual, 0.0, 1e-6);
  EXPECT_LE(GLOR.RELXCC, GLOR.RELXCA);
  // The passes call the variables block back with the tag "THERMAL"; blank after.
  EXPECT_EQ(recorder.calls().back().soltyp, "THERMAL");
  EXPECT_EQ(gcc_getsoltyp().str(), "       ");
}

TEST_F(ExplicitStep, AnHFluidNodeTakesItsBalanceAndAnIsolatedHeatedNodeIsFatal) {
  gar_fluidnodestatuses(2)[0] = 'H';
  gar_fluidnodeheatsources(2) = 30.0;
  FluidStepSums sums;
  FLTNEX(sums, lists, ExplicitLag{});
  const double glink = 0.01 * (cp(40.0) + cp(20.0)) / 2.0;
  EXPECT_NEAR(fn[1], (glink * 40.0 + 4.0 * tn[0] + 30.0) / (glink + 4.0), 1e-9);
  EXPECT_EQ(GLOI.NFRLXC, 0);  // the second pass found nothing left to change

  // 102 without conductors and with a heat source.
  gar_linearcondacts(1)[0] = 'I';
  gar_linearcondacts(3)[0] = 'I';
  gar_thermalnodeheatsourcesinternal(2) = 1.0;
  sums.rebuild();
  EXPECT_EQ(run_end_status([&] { FLTNEX(sums, lists, ExplicitLag{}); }), 1);
  std::string text = text_padded("Temperature > 1.0D10 detected@", 255);
  MESBLD(2, text);
  EXPECT_TRUE(has_frame(printed(), expected_frame(FrameKind::Seterx, text, 4, 1, "FSTARH"))) << printed();
}

TEST_F(ExplicitStep, CondensationHeatIsATermOfItsOwn) {
  FluidStepSums sums;
  FLTNEX(sums, lists, ExplicitLag{});
  const double plain = tn[0];
  const double qr = gar_thermalnodeheatsourcesother(1);
  qc[0] = 100.0;
  FLTNEX(sums, lists, ExplicitLag{});
  EXPECT_NEAR(tn[0] - plain, 100.0 * 0.2 / 50.0, 1e-12);
  EXPECT_EQ(gar_thermalnodeheatsourcesother(1), qr);
}

TEST_F(ExplicitStep, ThePredictorAndTheWallTemperaturesOfASubStep) {
  FluidStepSums sums;
  GLOR.DTIMUT = 0.5;
  for (std::int32_t i = 1; i <= 5; ++i) ts[static_cast<std::size_t>(i - 1)] = gar_thermalnodetemps(i);
  std::vector<double> te(ts), f0(5, 0.0), tw(5, 0.0), fluid(3);
  for (std::int32_t k = 1; k <= 3; ++k) fluid[static_cast<std::size_t>(k - 1)] = gar_fluidnodetemps(k);
  FSTSTB(sums.thermal(), lists.ts, Vec<double>(te.data(), 5), Vec<double>(f0.data(), 5), Vec<double>(fluid.data(), 3),
         lists.qc);
  const double a = 30.0 + kTabs, b = 15.0 + kTabs;
  const double grad = kStefan * 0.3 * (a * a + b * b) * (a + b);
  const double flow0 = 2.0 * 25.0 + 4.0 * 20.0 + grad * 15.0 - 30.0 * (6.0 + grad);
  EXPECT_NEAR(f0[0], flow0, 1e-10);
  EXPECT_NEAR(te[0], 30.0 + flow0 * 0.5 / 50.0, 1e-12);
  EXPECT_EQ(te[1], 25.0);  // zero-capacitance nodes start from their values
  EXPECT_NEAR(GLOR.CSGMIN, 50.0 / (6.0 + grad), 1e-12);
  EXPECT_EQ(GLOI.NCSGMN, 1);

  // Wall temperatures along the thermal step 0 .. 0.5.
  GLOR.TIMEO = 0.0;
  GLOR.TIMENT = 0.5;
  struct Case {
    double timen, fraction;
  };
  for (const Case c : {Case{0.5, 1.0}, Case{0.25, 0.5}, Case{0.1, 0.2}}) {
    GLOR.TIMEN = c.timen;
    SETTMP(lists.ts, Vec<double>(te.data(), 5), Vec<double>(tw.data(), 5));
    EXPECT_NEAR(tw[0], 30.0 + (te[0] - 30.0) * c.fraction, 1e-12);
    for (std::int32_t i = 2; i <= 5; ++i) EXPECT_EQ(tw[static_cast<std::size_t>(i - 1)], gar_thermalnodetemps(i));
  }
  EXPECT_EQ(tw[0], 30.0 + (te[0] - 30.0) * 0.2);
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
