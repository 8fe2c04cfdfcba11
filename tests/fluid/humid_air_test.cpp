// Humid air against published psychrometric data (saturation humidity
// ratios, dew point, latent heat of water) and against the vapour mass
// balance of a duct with a cold wall written out by hand.
#include "fluid/humid_air.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fluid/solution_space.hpp"
#include "fluidprops/dispatchers.hpp"
#include "fluidprops/report.hpp"
#include "frame/messages.hpp"
#include "runtime/text.hpp"
#include "tests/fluid/single_phase_models.hpp"
#include "tests/store/message_frames.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

// The duct J - F - F - J (fluid nodes 1..4) at 20 degrees, walls 101 (of node
// 2) and 102 (of node 3), linear conductors 8 W/K.
class HumidAir : public FluidFixture {
 protected:
  void SetUp() override {
    FluidFixture::SetUp();
    load_fluid(humid_duct_model(2, 25.0, 8.0));
    recorder.install();
    const auto nf = static_cast<std::size_t>(FLAGS.NumFluidNodes);
    rate.assign(nf, 0.0);
    heat.assign(static_cast<std::size_t>(FLAGS.NumThermalNodes), 0.0);
    w0.assign(nf, 0.0);
    w.assign(nf, 0.0);
    rho.assign(nf, 0.0);
    vdt.assign(nf, 0.0);
    terms = {Vec<double>(rate.data(), FLAGS.NumFluidNodes), Vec<double>(heat.data(), FLAGS.NumThermalNodes)};
  }
  VapourStep step(double dt) {
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k)
      rho[static_cast<std::size_t>(k - 1)] =
          XRHO(gar_fluidnodepressures(k), gar_fluidnodetemps(k), gar_fluidnodespechumidities(k), FTYPEI("AIRW"), 0);
    const std::int32_t nf = FLAGS.NumFluidNodes;
    return {Vec<double>(w0.data(), nf),
            Vec<double>(w.data(), nf),
            Vec<double>(rho.data(), nf),
            Vec<double>(vdt.data(), nf),
            dt,
            {},
            {}};  // visited in index order
  }
  void set_humidity(double phi) {
    set_duct_relative_humidity(phi);
    HUMRSP(1);
    SFMCON(1, terms);
  }
  BlockRecorder recorder;
  std::vector<double> rate, heat, w0, w, rho, vdt;
  HumidTerms terms;
};

TEST_F(HumidAir, SaturationHumidityRatiosMatchPublishedValuesAndPhiReturns) {
  // Saturation humidity ratios at 1 atm (published psychrometric tables,
  // which include the enhancement factor: agreement within 1%).
  struct Case {
    double t, ws;
  };
  for (const Case c : {Case{10.0, 0.007661}, Case{20.0, 0.014758}, Case{30.0, 0.027329}}) {
    SCOPED_TRACE(c.t);
    gar_fluidnodetemps(2) = c.t;
    gar_fluidnoderelhumidities(2) = 1.0;
    HUMRSP(1);
    EXPECT_NEAR(gar_fluidnodespechumidities(2), c.ws, 0.01 * c.ws);
    // phi -> x -> phi returns phi.
    for (const double phi : {0.1, 0.5, 0.95}) {
      gar_fluidnoderelhumidities(2) = phi;
      HUMRSP(1);
      gar_fluidnoderelhumidities(2) = -1.0;
      HUMRSP(0);
      EXPECT_NEAR(gar_fluidnoderelhumidities(2), phi, 1e-12);
    }
  }
  // 20 degrees, 50%: 7.26 g/kg on the psychrometric chart.
  set_humidity(0.5);
  EXPECT_NEAR(gar_fluidnodespechumidities(3), 0.00726, 0.00004);
  EXPECT_EQ(gar_fluidnodevapourqualities(3), gar_fluidnodespechumidities(3));
}

TEST_F(HumidAir, AVapourPressureAtTheTotalPressureLimitsTheRatioWithAWarning) {
  // Saturated air at 120 degrees and 1 atm: pv (199 kPa) exceeds P.
  gar_fluidnodetemps(2) = 120.0;
  gar_fluidnoderelhumidities(2) = 1.0;
  HUMRSP(1);
  EXPECT_EQ(gar_fluidnodespechumidities(2), kAllVapour);
  std::string text = text_padded("Vapour pressure reaches the total pressure@Specific humidity set to 1.0E15@", 255);
  MESBLD(fluid_index(2), text);
  EXPECT_TRUE(has_frame(printed(), expected_frame(FrameKind::Seterx, text, 2, 1, "HUMRSP"))) << printed();
}

TEST_F(HumidAir, MassFractionsAndRatiosConvertBothWaysWithTheirLimits) {
  struct Case {
    double w, x;
  };
  for (const Case c : {Case{0.0, 0.0}, Case{-0.2, 0.0}, Case{0.5, 1.0}, Case{0.2, 0.25}, Case{1.0, kAllVapour},
                       Case{1.5, kAllVapour}}) {
    w[1] = c.w;
    HUMFSP(1, Vec<double>(w.data(), 4));
    EXPECT_DOUBLE_EQ(gar_fluidnodespechumidities(2), c.x) << c.w;
  }
  gar_fluidnodespechumidities(2) = 0.25;
  HUMFSP(0, Vec<double>(w.data(), 4));
  EXPECT_DOUBLE_EQ(w[1], 0.2);
}

TEST_F(HumidAir, ACondensingWallTakesTheLatentHeatOfTheRateBelowTheDewPoint) {
  // 20 degrees, 50%: dew point 9.3 degrees (published). Wall 101 at 9.0 is
  // below it, wall 102 at 9.6 above it.
  set_humidity(0.5);
  gar_thermalnodetemps(1) = 9.0;
  gar_thermalnodetemps(2) = 9.6;
  const double x = gar_fluidnodespechumidities(2);
  const double pv = kAtmosphere * x / (x + kVapourRatio);
  EXPECT_NEAR(pv, 0.5 * 2339.3, 2.0);  // half the published saturation pressure at 20 degrees
  CNDNSE(1.0, terms);
  EXPECT_EQ(heat[1], 0.0);
  EXPECT_EQ(rate[2], 0.0);
  // rate = GL / (P cp) (pv - ps(9.0)), ps(9.0) = 1148 Pa, cp of the moist
  // air about 1012 J/(kg K); the wall gets hfg (2479 kJ/kg at 9.3 degrees).
  const double expected_rate = 8.0 / (kAtmosphere * 1012.0) * (pv - 1148.1);
  EXPECT_NEAR(rate[1], expected_rate, 0.03 * expected_rate);
  EXPECT_NEAR(heat[0], 2478.9e3 * rate[1], 0.005 * 2478.9e3 * rate[1]);

  // Only the walls the sensible sums count: a conductor switched off, or a
  // wall of status "X" or "C", takes no vapour and no heat.
  const std::vector<double> on = rate;
  for (const char wall : {'D', 'X', 'C'}) {
    for (const char letter : {'A', 'I', 'X'}) {
      SCOPED_TRACE(std::string(1, wall) + letter);
      gar_thermalnodestatuses(1)[0] = wall;
      gar_linearcondacts(1)[0] = letter;
      CNDNSE(1.0, terms);
      const bool counted = wall == 'D' && letter == 'A';
      EXPECT_EQ(rate[1], counted ? on[1] : 0.0);
      EXPECT_EQ(heat[0] > 0.0, counted);
      EXPECT_EQ(heat[0] == 0.0, !counted);
    }
  }
}

// Air at -40 degrees, saturated over ice (12.84 Pa, published), between
// walls at -35 (ice saturation 22.34 Pa: above the dew point) and -45
// degrees (7.20 Pa: below it). The warmer wall is dry and gives back no
// vapour (no rate below 0); the colder one takes frost at GL / (P cp) (pv -
// 7.20 Pa) with the latent heat of sublimation (2838 kJ/kg at -40 degrees,
// published): vapour leaves the air, never enters it.
TEST_F(HumidAir, BelowTheTriplePointDryWallsGiveNothingAndColdWallsTakeFrost) {
  const double pv = 12.84;
  for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) {
    gar_fluidnodetemps(k) = -40.0;
    gar_fluidnodespechumidities(k) = kVapourRatio * pv / (kAtmosphere - pv);
  }
  SFMCON(1, terms);
  gar_thermalnodetemps(1) = -35.0;
  gar_thermalnodetemps(2) = -45.0;
  CNDNSE(1.0, terms);
  EXPECT_EQ(rate[1], 0.0);  // node 2, by the -35 degree wall: nothing either way
  EXPECT_EQ(heat[0], 0.0);
  const double cp = XCP(kAtmosphere, -40.0, gar_fluidnodespechumidities(3), FTYPEI("AIRW"), 0);
  const double expected_rate = 8.0 / (kAtmosphere * cp) * (pv - 7.20);
  EXPECT_NEAR(rate[2], expected_rate, 0.01 * expected_rate);
  EXPECT_NEAR(heat[1], 2838.0e3 * rate[2], 0.01 * 2838.0e3 * rate[2]);
}

// Humid air below the triple point, saturated over ice (the pressures of
// the sublimation curve, IAPWS: 611.15 Pa at 0, 259.87 Pa at -10, 12.84 Pa
// at -40 degrees) or dry: every property the solutions ask for without a
// report, the density that of the ideal-gas mixture (R 287.05 and 461.52
// J/(kg K)) and the specific heat that of dry air and vapour (1006 and 1860
// J/(kg K) at these temperatures) by mass.
TEST_F(HumidAir, AirBelowTheTriplePointHasItsPropertiesWithoutAReport) {
  static int reports = 0;
  reports = 0;
  fluidprops::set_reporter([](std::string_view text, int, int n, std::string_view r, std::int32_t) {
    ++reports;
    ADD_FAILURE() << r << " " << n << ": " << text;
  });
  struct Case {
    double t, pv;
  };
  const std::int32_t airw = FTYPEI("AIRW");
  for (const Case c :
       {Case{0.0, 611.15}, Case{-3.0, 476.0}, Case{-10.0, 259.87}, Case{-40.0, 12.84}, Case{-10.0, 0.0}}) {
    SCOPED_TRACE(c.t);
    const double x = kVapourRatio * c.pv / (kAtmosphere - c.pv), ta = c.t + 273.15;
    const double density = XRHO(kAtmosphere, c.t, x, airw, 0);
    EXPECT_NEAR(density, (kAtmosphere - c.pv) / (287.05 * ta) + c.pv / (461.52 * ta), 1.0e-3 * density);
    const double cp = XCP(kAtmosphere, c.t, x, airw, 0);
    EXPECT_NEAR(cp, (1006.0 + 1860.0 * x) / (1.0 + x), 0.01 * cp);  // the dry-air fit's 0.6 %
    EXPECT_GT(XVISC(kAtmosphere, c.t, x, airw, 0), 0.0);
    EXPECT_GT(XCOND(kAtmosphere, c.t, x, airw, 0), 0.0);
    (void)XENTH(kAtmosphere, c.t, XGXPT(kAtmosphere, c.t, airw, 0), airw, 0);  // as SNFE asks
  }
  fluidprops::reset_reporter();
  EXPECT_EQ(reports, 0);
}

// Air left above saturation beyond the iteration's tolerance is named in a
// warning worded for what the node has; air at saturation within it is not.
// The air holds 20 degrees at 50 % (vapour pressure 1,169 Pa, dew point 9.3
// degrees); node 1, a "J" end, has no wall; node 2's wall is at 25 degrees
// (saturation pressure 3,170 Pa: above the dew point) or at 5 degrees (872
// Pa: below it, where its finite transfer leaves fog).
TEST_F(HumidAir, SupersaturatedAirIsNamedInAWarningWordedForItsWalls) {
  struct Row {
    std::int32_t node;
    double wall;  // degrees, node 2's wall (thermal node 1)
    const char* words;
  };
  const Row rows[] = {
      {1, 25.0, "cooled below its dew point with no wall to condense on@"},
      {2, 25.0, "cooled below its dew point by other than its walls, which are above it and take no vapour@"},
      {2, 5.0,
       "cooled below its dew point faster than its walls condense the vapour; fog their finite transfer leaves in "
       "the air@"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.words);
    set_humidity(0.5);
    gar_thermalnodetemps(1) = row.wall;
    gar_fluidnoderelhumidities(row.node) = 1.0 + 2.0e-5;
    gar_fluidnoderelhumidities(3) = 1.0 + 0.5e-5;
    capture_print();
    warn_supersaturated_air();
    const auto frames = printed_frames(printed());
    ASSERT_EQ(frames.size(), 1u) << printed();
    std::string located =
        text_padded(std::string("Humid air supersaturated@Relative humidity above 1: ") + row.words, 255);
    MESBLD(FLAGS.NumThermalNodes + row.node, located);
    EXPECT_EQ(frames[0], frame_of(FrameKind::Seterx, located, 2, 2, "HUMRSP"));
    messages_reset_for_tests();
  }
}

TEST_F(HumidAir, TheCondensationRateRelaxesByTheSquareOfTheFactor) {
  set_humidity(0.5);
  gar_thermalnodetemps(1) = 5.0;
  CNDNSE(1.0, terms);
  const double full = rate[1];
  ASSERT_GT(full, 0.0);
  // A node that is not humid air keeps phi, gets no condensation and its
  // rate decays by 1 - d^2.
  text_assign(gar_fluidnodefluidtypes(2), "AIR");
  gar_fluidnoderelhumidities(2) = 0.5;
  rate[1] = 2.0;
  rate[0] = 4.0;
  CNDNSE(0.5, terms);
  EXPECT_DOUBLE_EQ(rate[1], 1.5);
  EXPECT_DOUBLE_EQ(rate[0], 3.0);
  EXPECT_EQ(heat[0], 0.0);
  HUMRSP(0);
  EXPECT_EQ(gar_fluidnoderelhumidities(2), 0.5);
  // d = 0 never changes the rate.
  text_assign(gar_fluidnodefluidtypes(2), "AIRW");
  CNDNSE(0.0, terms);
  EXPECT_DOUBLE_EQ(rate[1], 1.5);
  EXPECT_GT(heat[0], 0.0);
}

TEST_F(HumidAir, WithoutCondensationTheDuctCarriesTheHumidityUnchanged) {
  set_humidity(0.5);
  const double x = gar_fluidnodespechumidities(1);
  for (const bool implicit : {false, true}) {
    VapourStep s = step(0.05);
    HUMFSP(0, s.w0);
    for (std::int32_t k = 1; k <= 4; ++k) s.w(k) = s.w0(k);
    WVMCON(implicit, s, terms);
    HUMFSP(1, s.w);
    for (std::int32_t k = 1; k <= 4; ++k) EXPECT_NEAR(gar_fluidnodespechumidities(k), x, 1e-15 * x) << k;
  }
}

TEST_F(HumidAir, TheVapourBalanceOfANodeClosesWithInflowOutflowAndCondensation) {
  // Inlet air wetter than the duct; wall 101 cold.
  set_humidity(0.5);
  gar_fluidnodespechumidities(1) = 0.009;
  gar_thermalnodetemps(1) = 5.0;
  CNDNSE(1.0, terms);
  const double dt = 0.05, m = 0.01;
  // Explicit: M (w - w0) = dt (w0(1) m - rate - m w0(2)).
  VapourStep s = step(dt);
  HUMFSP(0, s.w0);
  WVMCON(false, s, terms);
  const double mass = rho[1] * gar_fluidnodevolumes(2);
  EXPECT_NEAR(mass * (w[1] - w0[1]), dt * (w0[0] * m - rate[1] - m * w0[1]), 1e-15);
  // The inlet J node keeps its fraction; the outlet J node (no outflow
  // counted) takes in what node 3 carries.
  EXPECT_DOUBLE_EQ(w[0], w0[0]);

  // Implicit, iterated with the condensation over a step shorter than the
  // transit time: at the end the balance holds with the averages of old and
  // new fractions, to the iteration's tolerance.
  GLOR.DAMPM = 1.0;
  GLOI.NLOOPT = 50;
  s = step(1.0e-3);
  HMDIPT(s, terms);
  EXPECT_EQ(printed().find("HMDIPT"), std::string::npos);
  for (std::int32_t k : {2, 3}) {
    const auto j = static_cast<std::size_t>(k - 1);
    const double mk = rho[j] * gar_fluidnodevolumes(k);
    const double in = m * (w0[j - 1] + w[j - 1]) / 2.0 - rate[j];
    EXPECT_NEAR(mk * (w[j] - w0[j]), s.dt * (in - m * (w0[j] + w[j]) / 2.0), 1e-4 * mk * w0[j]) << k;
  }
  EXPECT_EQ(gcc_getsoltyp().str(), "HUMID  ");
  EXPECT_GT(recorder.count('1'), 1);
  // x and phi follow the new fractions.
  EXPECT_NEAR(gar_fluidnodespechumidities(2), w[1] / (1.0 - w[1]), 1e-15);
}

// The order the humidity passes visit the nodes in: each node after the
// nodes whose air its active links bring, whatever the node numbers, and a
// loop of flows entered at its lowest node. One pass of the implicit balance
// in that order, settled or not, then keeps the vapour: the duct's vapour
// changes by what its ends give and take less the condensation (a "J" node
// counts only its inflow, so the inlet gives the air it sends out and the
// outlet keeps what it takes in).
TEST_F(HumidAir, APassVisitsEachNodeAfterTheNodesThatFeedItAndKeepsTheVapour) {
  const double m = 0.01;
  struct Row {
    const char* name;
    double flows[3];
    char letters[4];
  };
  const Row rows[] = {
      {"along the node numbers", {m, m, m}, "AAA"},
      {"against them", {-m, -m, -m}, "AAA"},
      {"into the middle from both ends", {m, 0.0, -m}, "AAA"},
      {"out of the middle to both ends", {-m, 0.0, m}, "AAA"},
      {"against them, the middle link switched off", {-m, m, -m}, "AIA"},
  };
  std::vector<std::int32_t> order(4), pending(4);
  const Vec<std::int32_t> order_view(order.data(), 4), pending_view(pending.data(), 4);
  const auto fed_first = [&](const char* name) {
    SCOPED_TRACE(name);
    const std::int32_t nf = FLAGS.NumFluidNodes;
    vapour_visiting_order(order_view, pending_view);
    std::vector<std::int32_t> position(static_cast<std::size_t>(nf) + 1, 0);
    for (std::int32_t k = 1; k <= nf; ++k) position[static_cast<std::size_t>(order_view(k))] = k;
    for (std::int32_t k = 1; k <= nf; ++k) EXPECT_GT(position[static_cast<std::size_t>(k)], 0) << k;
    std::int32_t against = 0;  // links visited against their flow
    for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) {
      const double flow = gar_massflowlinkflowrates(l);
      if (gar_massflowlinkstatuses(l)[0] != 'A' || flow == 0.0) continue;
      const std::int32_t first = gar_massflowlinkcondnodepairs(2 * l - 1),
                         second = gar_massflowlinkcondnodepairs(2 * l);
      const std::int32_t up = flow > 0.0 ? first : second, down = flow > 0.0 ? second : first;
      if (position[static_cast<std::size_t>(up)] > position[static_cast<std::size_t>(down)]) ++against;
    }
    return against;
  };
  for (const Row& row : rows) {
    for (std::int32_t l = 1; l <= 3; ++l) {
      gar_massflowlinkflowrates(l) = row.flows[l - 1];
      gar_massflowlinkstatuses(l)[0] = row.letters[l - 1];
    }
    EXPECT_EQ(fed_first(row.name), 0);
  }

  // Against the node numbers, the cold wall at node 3: one pass, far from
  // settled.
  for (std::int32_t l = 1; l <= 3; ++l) {
    gar_massflowlinkflowrates(l) = -m;
    gar_massflowlinkstatuses(l)[0] = 'A';
  }
  set_humidity(0.5);
  gar_thermalnodetemps(2) = 5.0;
  CNDNSE(1.0, terms);
  ASSERT_GT(rate[2], 0.0);
  VapourStep s = step(0.05);
  s.order = order_view;
  s.pending = pending_view;
  vapour_visiting_order(s.order, s.pending);
  HUMFSP(0, s.w0);
  for (std::int32_t k = 1; k <= 4; ++k) s.w(k) = s.w0(k);
  WVMCON(true, s, terms);
  EXPECT_GT(std::fabs(w[2] - w0[2]), 1e-6 * w0[2]);  // the wall's node moved
  double stored = 0.0, condensed = 0.0;
  for (std::int32_t k = 1; k <= 4; ++k) {
    const auto j = static_cast<std::size_t>(k - 1);
    stored += rho[j] * gar_fluidnodevolumes(k) * (w[j] - w0[j]);
    condensed += s.dt * rate[j];
  }
  const double given = s.dt * m * (w0[3] + w[3]) / 2.0, taken = s.dt * m * (w0[0] + w[0]) / 2.0;
  EXPECT_NEAR(stored, given - taken - condensed, 1e-12 * given);

  // A loop of flows: entered at its lowest node, one link against its flow.
  reset_model();
  load_fluid(ring_model(4));
  EXPECT_EQ(fed_first("a ring"), 1);
  EXPECT_EQ(order_view(1), 1);
}

// An iteration stopped at NLOOPT passes says so and names the node whose
// fraction moved most in its last pass (node 2, by the cold wall); its step
// is then repeated over half its length, never below DTMIN, and at DTMIN
// the run ends naming the node and the time.
TEST_F(HumidAir, AnIterationStoppedAtNlooptShortensItsStepAndEndsTheRunAtDtmin) {
  set_humidity(0.5);
  gar_thermalnodetemps(1) = 5.0;
  GLOI.NLOOPT = 2;  // the first pass condenses nothing yet (no rate before it)
  GLOR.DAMPM = 1.0;
  const VapourStep s = step(0.05);
  const HumidityOutcome h = HMDIPT(s, terms);
  EXPECT_EQ(recorder.count('1'), 2);
  EXPECT_FALSE(h.converged);
  EXPECT_EQ(h.passes, 2);
  EXPECT_EQ(h.last.node, 2);
  EXPECT_NEAR(h.last.change, std::fabs(w[1] - w0[1]), 1.0e-15);
  EXPECT_GT(h.last.change, 0.0);
  EXPECT_EQ(printed().find("HMDIPT"), std::string::npos) << printed();

  struct Case {
    double dt, shortened;
  };
  GLOR.TIMEO = 10.0;
  GLOR.DTMIN = 0.03;
  RepeatedSteps repeats;
  for (const Case c : {Case{0.1, 0.05}, Case{0.05, 0.03}, Case{0.0301, 0.03}}) {
    SCOPED_TRACE(c.dt);
    GLOR.DTIMEU = c.dt;
    GLOR.TIMEN = GLOR.TIMEO + c.dt;
    shorten_unsettled_humidity_step(h, repeats);
    EXPECT_DOUBLE_EQ(GLOR.DTIMEU, c.shortened);
    EXPECT_DOUBLE_EQ(GLOR.TIMEN, 10.0 + c.shortened);
    EXPECT_DOUBLE_EQ(GLOR.TIMEM, 10.0 + c.shortened / 2.0);
  }
  EXPECT_EQ(repeats.count, 3);
  GLOR.TIMEN = 10.03;
  gcc_setmodule("FLTNTS");
  EXPECT_EQ(run_end_status([&h, &repeats] { shorten_unsettled_humidity_step(h, repeats); }), 1);
  EXPECT_TRUE(printed_contains(printed(),
                               "FLTNTS: Humidity iteration not converged within NLOOPT passes at the smallest step "
                               "DTMIN@Vapour mass fraction still changing by " +
                                   scientific(h.last.change) +
                                   " after 2 passes, step 3.0000E-02 s at time 1.0030E+01: Node 2 in main model"))
      << printed();
}

// A pass that moves no vapour fraction has settled, whatever the pass limit:
// a humid reservoir ("R") beside still dry air keeps every fraction exactly.
// Before, the first pass was compared with a sum of 0, so that at NLOOPT 1
// nothing could settle and the step was repeated for a change of 0.
TEST_F(HumidAir, APassThatMovesNoFractionHasSettled) {
  set_humidity(0.5);
  gar_fluidnodestatuses(1)[0] = 'R';
  for (std::int32_t k = 2; k <= 4; ++k) gar_fluidnodespechumidities(k) = 0.0;
  for (std::int32_t l = 1; l <= FLAGS.NumMassFlowLinks; ++l) gar_massflowlinkflowrates(l) = 0.0;
  GLOI.NLOOPT = 1;
  GLOR.DAMPM = 1.0;
  const VapourStep s = step(0.05);
  const HumidityOutcome h = HMDIPT(s, terms);
  ASSERT_EQ(h.last.change, 0.0);  // the case: nothing moved
  EXPECT_TRUE(h.converged);
  EXPECT_EQ(h.passes, 1);
  EXPECT_EQ(w, w0);
}

// What a rejected step puts back: geometry, pressures and link flows (from
// which the repeated step's hydraulic solution starts), humidity ratios,
// relative humidities, qualities, condensation rates, the walls'
// condensation heats (which the repeated step's thermal balances read) and
// the time-lag clock.
TEST_F(HumidAir, ARejectedStepPutsBackWhatItChanged) {
  constexpr SolutionTexts kTexts = fluid_solution_texts("TEST");
  SolutionFrame frame(kTexts);
  const FluidSolutionShape shape = fluid_solution_shape();
  StepKeep keep;
  keep.take(frame, shape, terms);
  set_humidity(0.5);
  rate = {1.0, 2.0, 3.0, 4.0};
  heat = {5.0, 6.0};
  LagClock clock{7, 3.5};
  std::vector<std::vector<double>> before;
  const auto arrays = [] {
    return std::vector<Vec<double>>{gar_fluidnodevolumes.vec(),         gar_fluidnodehydraulicdiameters.vec(),
                                    gar_fluidnodelengths.vec(),         gar_fluidnodeflowareas.vec(),
                                    gar_fluidnodespechumidities.vec(),  gar_fluidnoderelhumidities.vec(),
                                    gar_fluidnodevapourqualities.vec(), gar_fluidnodepressures.vec()};
  };
  for (const Vec<double> a : arrays()) before.emplace_back(a.begin(), a.begin() + 4);
  const Vec<double> flows = gar_massflowlinkflowrates.vec();
  const std::int32_t nl = FLAGS.NumMassFlowLinks;
  ASSERT_GE(nl, 1);
  for (std::int32_t l = 1; l <= nl; ++l) flows(l) = 0.001 * l;
  const std::vector<double> flows_before(flows.begin(), flows.begin() + nl);
  keep.keep(clock);
  for (const Vec<double> a : arrays())
    for (std::int32_t k = 1; k <= 4; ++k) a(k) = -1.0;
  for (std::int32_t l = 1; l <= nl; ++l) flows(l) = -1.0;
  rate = {0.0, 0.0, 0.0, 0.0};
  heat = {0.0, 0.0};
  clock = {8, 3.75};
  keep.restore(clock);
  std::size_t n = 0;
  for (const Vec<double> a : arrays()) EXPECT_EQ(std::vector<double>(a.begin(), a.begin() + 4), before[n++]) << n;
  EXPECT_EQ(std::vector<double>(flows.begin(), flows.begin() + nl), flows_before);
  EXPECT_EQ(rate, (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
  EXPECT_EQ(heat, (std::vector<double>{5.0, 6.0}));
  EXPECT_EQ(clock.counte, 7);
  EXPECT_EQ(clock.e, 3.5);
}
}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
