// The two-phase solution FGENFI on small networks, checked against balances,
// closed forms and published saturation data of water.
#include "fluid/fgenfi.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "driver/run_services.hpp"
#include "fluid/fluid_node_rules.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/run_end.hpp"
#include "runtime/text.hpp"
#include "tests/fluid/fluid_fixture.hpp"
#include "tests/fluid/friction_law.hpp"
#include "tests/thermal/thermal_fixture.hpp"
#include "thermal/solcyc.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {

namespace {

// The control constants every run here gives: steps of dt (DTMIN dt / 1024),
// tight tolerances, QTRSOL "YES".
void fgenfi_controls(double t_end, double dt) {
  GLOR.TIMEO = 0.0;
  GLOR.TIMEND = t_end;
  GLOR.OUTINT = t_end;
  GLOR.DTIMEI = dt;
  GLOR.DTMIN = dt / 1024.0;
  GLOR.DTMAX = dt;
  GLOI.NLOOP = 100;
  GLOI.NLOOPT = 0;
  GLOI.NLOOPH = 0;
  GLOR.RELXCA = 1.0e-6;
  GLOR.FRLXCA = 1.0e-6;
  GLOR.RELXMA = 1.0e-6;
  GLOR.RLCOUR = 1.0;
  GLOR.MINDP = 0.0;
  GLOR.MINFLO = 1.0e-9;
  GLOR.GRAVZ = 0.0;
  GLOR.DAMPT = 1.0;
  GLOR.PABS = 0.0;
  GLOR.TABS = 273.15;
  GLOR.STEFAN = 5.6704e-8;
  gcc_setqtrsol("YES");
}

double saturation_temperature(double p) { return XTEMPS(p, FTYPEI("WATER"), 1); }
double saturated_enthalpy(double p, double x) { return XENTHS(p, saturation_temperature(p), x, FTYPEI("WATER"), 1); }
double density(std::int32_t k) {
  return XRHO(gar_fluidnodepressures(k), gar_fluidnodetemps(k), gar_fluidnodevapourqualities(k), fluid_type_of(k),
              FLAGS.NumThermalNodes + k);
}

// Saturation pressure of water (kPa) at 90 .. 120 degrees C, steps of 5 K
// (IAPWS-IF97 tables); log-linear in between.
double published_saturation_pressure(double t) {
  static const double p[] = {70.18, 84.61, 101.42, 120.90, 143.38, 169.18, 198.67};
  const double u = (t - 90.0) / 5.0;
  const int i = std::min(5, std::max(0, static_cast<int>(u)));
  const double w = u - i;
  return 1.0e3 * std::exp(std::log(p[i]) * (1.0 - w) + std::log(p[i + 1]) * w);
}

// Fluid node k as one end of a link: its geometry and its fluid's density
// and viscosity at its state.
PipeEnd node_end(std::int32_t k) {
  const double p = gar_fluidnodepressures(k), t = gar_fluidnodetemps(k), x = gar_fluidnodevapourqualities(k);
  const std::int32_t type = fluid_type_of(k), node = FLAGS.NumThermalNodes + k;
  return {gar_fluidnodeflowareas(k),       gar_fluidnodehydraulicdiameters(k), gar_fluidnodelengths(k),
          gar_fluidnodewallroughnesses(k), XRHO(p, t, x, type, node),          XVISC(p, t, x, type, node)};
}

std::string regime(std::int32_t k) {
  std::string s(gar_fluidnodeflowregimes(k).view());
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

}  // namespace

class Fgenfi : public FluidFixture {};

// A closed rigid tank of liquid just below saturation that loses heat: its
// mass stays, the energy balance rho V (h - h0) - V (p - p0) = Q t holds, and
// it turns two-phase ("LIQ" -> "HEM", at once: liquid is stiff) at the saturation temperature of its
// pressure, which follows the published saturation curve.
TEST_F(Fgenfi, ClosedTankKeepsItsMassAndItsEnergyBalance) {
  mdb::ModelDescription d = unlinked_model(1);
  d.main.fluid_nodes[0].T = 119.0;
  load_fluid(d);
  const double q = -60.0, t_end = 20.0;
  gar_fluidnodeheatsources(1) = q;
  const double v = gar_fluidnodevolumes(1), rho0 = density(1);
  const double h0 = gar_fluidnodespecenthalpies(1), p0 = gar_fluidnodepressures(1);
  ASSERT_EQ(regime(1), "LIQ");
  fgenfi_controls(t_end, 0.05);
  GLOR.FRLXCA = 1.0e-10;  // the iteration's test measures enthalpy changes: the pressure converges with them
  std::vector<std::string> regimes;
  ModelBlocks b;
  b.V20001 = [&] {
    regimes.push_back(regime(1));
    if (regimes.back() == "HEM") {
      EXPECT_EQ(gar_fluidnodetemps(1), saturation_temperature(gar_fluidnodepressures(1)));
    }
  };
  register_model_blocks(b);
  ASSERT_EQ(run_end_status(FGENFI), -1) << printed();

  EXPECT_NEAR(density(1) * v, rho0 * v, 1.0e-6 * rho0 * v);
  const double energy = rho0 * v * (gar_fluidnodespecenthalpies(1) - h0) - v * (gar_fluidnodepressures(1) - p0);
  EXPECT_NEAR(energy, q * t_end, 1.0e-3 * std::fabs(q * t_end));
  ASSERT_FALSE(regimes.empty());
  EXPECT_EQ(regimes.back(), "HEM");
  EXPECT_GT(gar_fluidnodevapourqualities(1), 0.0);
  const double p = gar_fluidnodepressures(1), t = gar_fluidnodetemps(1);
  EXPECT_NEAR(p, published_saturation_pressure(t), 0.005 * p);
  EXPECT_EQ(GLOR.TIMEO, t_end);
}

// A rigid tank of 1 L holding 0.9 kg of water, two-phase at 120 degrees C and
// heated with 2 kW: it fills with liquid where the saturated liquid's volume
// is the tank's (about 167.5 degrees C) and goes on as compressed liquid along
// its isochore, at both step sizes: "HEM" up to the crossing, "LIQ" after it
// for at least 10 s, the mass held to 1e-5, no jump of its temperature between
// steps, no step repeated shorter and none accepted without convergence, and
// 4 s after the crossing the pressure of the isochore. The reference
// is an independent integration of IAPWS-IF97 at constant mass and volume,
// du/dt = Q/m (tests/data/fluid/rigid_tank_isochore.py): full of liquid
// at 91.68 s and 167.50 degrees C; 4 s later 4.99 MPa and 170.08 degrees C
// (the pressure rises by about 1.06 MPa/s there).
TEST_F(Fgenfi, RigidTankFillsWithLiquidAndGoesOnAlongItsIsochore) {
  const double volume = 1.0e-3, mass = 0.9, heat = 2000.0;
  const double t_full_reference = 91.68, p_reference = 4.99e6, t_reference = 170.08;
  for (const double dtmax : {0.25, 0.05}) {
    SCOPED_TRACE(dtmax);
    reset_model();
    mdb::ModelDescription d = unlinked_model(1);
    d.model_name = d.main.name = "TANK";
    mdb::FluidNode& tank = d.main.fluid_nodes[0];
    tank.FST = "T&VQ";
    tank.T = 120.0;
    tank.VQ = 1.0e-4;
    tank.FRG = "HEM";
    tank.FLA = volume / tank.FL;
    load_fluid(d);
    ASSERT_NEAR(gar_fluidnodevolumes(1), volume, 1.0e-12);
    // The quality at which the tank holds 0.9 kg on the property tables.
    const std::int32_t water = FTYPEI("WATER");
    const double p0 = gar_fluidnodepressures(1), t0 = gar_fluidnodetemps(1);
    const double vl = 1.0 / XRHOS(p0, t0, 0.0, water, 1), vv = 1.0 / XRHOS(p0, t0, 1.0, water, 1);
    const double x0 = (volume / mass - vl) / (vv - vl);
    gar_fluidnodevapourqualities(1) = x0;
    gar_fluidnodespecenthalpies(1) =
        saturated_enthalpy(p0, 0.0) + x0 * (saturated_enthalpy(p0, 1.0) - saturated_enthalpy(p0, 0.0));
    ASSERT_NEAR(density(1) * volume, mass, 1.0e-9);
    gar_fluidnodeheatsources(1) = heat;
    fgenfi_controls(104.0, dtmax);
    GLOI.NLOOP = 50;
    GLOR.FRLXCA = 1.0e-8;  // the iteration's test measures enthalpy changes: the pressure converges with them
    struct Sample {
      double t, dt, p, temperature, mass;
      std::string regime;
    };
    std::vector<Sample> samples;
    ModelBlocks b;
    b.V20001 = [&] {
      samples.push_back({GLOR.TIMEO + GLOR.DTIMEU, GLOR.DTIMEU, gar_fluidnodepressures(1), gar_fluidnodetemps(1),
                         density(1) * volume, regime(1)});
    };
    register_model_blocks(b);
    ASSERT_EQ(run_end_status(FGENFI), -1) << printed();

    ASSERT_FALSE(samples.empty());
    const auto first_liquid =
        std::find_if(samples.begin(), samples.end(), [](const Sample& s) { return s.regime == "LIQ"; });
    ASSERT_NE(first_liquid, samples.end());
    const double t_full = first_liquid->t;
    EXPECT_NEAR(t_full, t_full_reference, 0.5);
    double last_t = t0, worst_jump = 0.0, worst_mass = 0.0;
    for (auto s = samples.begin(); s != samples.end(); ++s) {
      EXPECT_EQ(s->regime, s < first_liquid ? "HEM" : "LIQ") << s->t;
      if (s->t < 103.0) {
        EXPECT_NEAR(s->dt, dtmax, 1.0e-9 * dtmax) << s->t;
      }
      worst_jump = std::max(worst_jump, std::fabs(s->temperature - last_t));
      worst_mass = std::max(worst_mass, std::fabs(s->mass - mass) / mass);
      last_t = s->temperature;
    }
    EXPECT_LT(worst_jump, 1.0);
    EXPECT_LT(worst_mass, 1.0e-5);
    EXPECT_GE(samples.back().t - t_full, 10.0);
    EXPECT_EQ(printed().find("Non-convergence"), std::string::npos);
    // The pressure and temperature 4 s after the crossing, between the steps around it.
    const auto after =
        std::find_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.t >= t_full + 4.0; });
    ASSERT_NE(after, samples.end());
    ASSERT_NE(after, samples.begin());
    const Sample& a = *(after - 1);
    const double w = (t_full + 4.0 - a.t) / (after->t - a.t);
    EXPECT_NEAR(a.p + w * (after->p - a.p), p_reference, 1.0e6);
    EXPECT_NEAR(a.temperature + w * (after->temperature - a.temperature), t_reference, 0.5);
  }
}

// A heated pipe fed at 0.5 g/s by a "K" node with subcooled water, leaving
// into an "R" node: at steady state every node's enthalpy is the inlet's plus
// the heat taken up so far over the flow, the quality is (h - hl) / (hv - hl)
// at the node's saturation, and the regimes run LIQ -> HEM -> VAP.
TEST_F(Fgenfi, EvaporatorReachesTheEnergyBalanceOfItsFlow) {
  const std::int32_t n = 8;
  const double m = 0.5e-3, q = 200.0;
  mdb::ModelDescription d = pipe_model(n, m);
  d.main.fluid_nodes[0].status = 'K';
  d.main.fluid_nodes[0].FM = m;
  d.main.fluid_nodes[0].FR = 20.0;
  d.main.fluid_nodes.back().status = 'R';
  for (auto& l : d.main.mass_flow_links) l.GP = 1.0e-2;
  load_fluid(d);
  for (std::int32_t k = 2; k <= n + 1; ++k) gar_fluidnodeheatsources(k) = q;
  fgenfi_controls(500.0, 10.0);
  ASSERT_EQ(run_end_status(FGENFI), -1) << printed();

  const double h_in = gar_fluidnodespecenthalpies(1);
  std::vector<std::string> regimes;
  for (std::int32_t k = 2; k <= n + 1; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(gar_massflowlinkflowrates(k - 1), m, 1.0e-6 * m);
    const double h = gar_fluidnodespecenthalpies(k), expected = h_in + (k - 1) * q / m;
    EXPECT_NEAR(h, expected, 1.0e-4 * expected);
    const double p = gar_fluidnodepressures(k);
    const double hl = saturated_enthalpy(p, 0.0), hv = saturated_enthalpy(p, 1.0);
    const double x = std::min(1.0, std::max(0.0, (h - hl) / (hv - hl)));
    EXPECT_NEAR(gar_fluidnodevapourqualities(k), x, 1.0e-9);
    regimes.push_back(regime(k));
  }
  EXPECT_EQ(regimes, (std::vector<std::string>{"LIQ", "HEM", "HEM", "HEM", "HEM", "HEM", "VAP", "VAP"}));
  // What leaves is what came in plus the heat.
  const double out = m * gar_fluidnodespecenthalpies(n + 1);
  EXPECT_NEAR(out - m * h_in, n * q, 1.0e-4 * n * q);
}

// A link at rest between two "R" nodes of wet steam (quality 0.3, 2 bar
// and 300 Pa more, 6 mm rough pipe) starts on its law's flow: after the
// first step it carries the flow at which its law, written out here with
// the mixture's properties at each node's state, asks the drop: friction of
// both ends (the Fanning law of friction_law.hpp), the fitting loss at the
// upstream density, and the momentum flux (m / rho_m)^2 (rho_s - rho_f) / A^2
// that the law adds to the drop (QTRSOL "YES": no inertia).
TEST_F(Fgenfi, ALinkAtRestBetweenWetSteamNodesStartsOnItsLawsFlow) {
  mdb::ModelDescription d = fluid_model("WETPAIR");
  d.main.fluid_nodes = {pipe_node(1, 'R'), pipe_node(2, 'R')};
  constexpr double kGp = 1.0e12, kDrop = 300.0, kQuality = 0.3;
  for (mdb::FluidNode& n : d.main.fluid_nodes) n.FF = 1.0e-3;
  mdb::MassFlowLink link = flow(here(1), here(2), 0.0);
  link.GP = kGp;
  d.main.mass_flow_links = {link};
  load_fluid(d);
  gar_fluidnodepressures(1) += kDrop;
  for (std::int32_t k = 1; k <= 2; ++k) {
    const double p = gar_fluidnodepressures(k);
    const double hl = saturated_enthalpy(p, 0.0), hv = saturated_enthalpy(p, 1.0);
    gar_fluidnodespecenthalpies(k) = hl + kQuality * (hv - hl);
    gar_fluidnodevapourqualities(k) = kQuality;
    gar_fluidnodetemps(k) = saturation_temperature(p);
  }
  fgenfi_controls(2.0, 1.0);
  GLOR.MINDP = 1.0e-6;
  double first = 0.0;
  std::int64_t steps = 0;
  ModelBlocks b;
  b.V20001 = [&] {
    if (steps++ == 0) first = gar_massflowlinkflowrates(1);
  };
  register_model_blocks(b);
  ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
  const PipeEnd f = node_end(1), s = node_end(2);
  const auto law = [&](double m) { return momentum_link_drop(m, f, s, kGp); };
  const double drop = gar_fluidnodepressures(1) - gar_fluidnodepressures(2);
  const LawCrossing crossing = law_crossing(law, drop, 1.0);
  ASSERT_TRUE(crossing.root);
  // As close as the iteration settles its flows (RELXMA 1e-6).
  EXPECT_NEAR(first, crossing.flow, 1.0e-5 * crossing.flow) << "after the first step";
  EXPECT_NEAR(gar_massflowlinkflowrates(1), crossing.flow, 1.0e-5 * crossing.flow);
}

// Two "J" water nodes at 2 bar, 20 degrees C joined through a 4 mm and a 40
// mm "F" node (0.5 m of drawn tube each, GP 1e12), at rest, 100 Pa and 1 kPa
// across. The link from the narrow node into the wide one recovers pressure
// as it flows: the law a link at rest starts on (momentum_start_drop) rises
// in laminar flow to a hump of some 42 Pa and is negative at its fitting
// loss's flow, and the first iteration's pressures put about a third of
// the drop across each link. At 100 Pa that link must start below the hump
// (a bracket opened at the fitting loss's flow finds no flow); at 1 kPa
// its law carries no flow for the first iteration's drop, and the link
// keeps its nodes' balance flow until the iteration settles, where the flux
// its nodes' densities carry has moved to the pressures' side and the law
// carries the flow. Both run: one flow through the chain, the root of the
// laws written out in the test (friction_law.hpp) over the drop across, and
// every link on its law at its own drop.
TEST_F(Fgenfi, AChainThroughAWideningLinkStartsFromRestAndSettlesOnItsLaw) {
  constexpr double kGp = 1.0e12, kDrawnTube = 1.5e-6, kNarrow = 4.0e-3, kWide = 0.04;
  for (const double across : {100.0, 1000.0}) {
    SCOPED_TRACE(across);
    reset_model();
    mdb::ModelDescription d = fluid_model("WIDENING");
    d.main.fluid_nodes = {pipe_node(1, 'J'), pipe_node(2), pipe_node(3), pipe_node(4, 'J')};
    for (mdb::FluidNode& n : d.main.fluid_nodes) n.FF = kDrawnTube;
    d.main.fluid_nodes[1].FD = kNarrow;
    d.main.fluid_nodes[1].FLA = 3.1415926535897931 * kNarrow * kNarrow / 4.0;
    d.main.fluid_nodes[2].FD = kWide;
    d.main.fluid_nodes[2].FLA = 3.1415926535897931 * kWide * kWide / 4.0;
    d.main.mass_flow_links = {flow(here(1), here(2), 0.0), flow(here(2), here(3), 0.0), flow(here(3), here(4), 0.0)};
    for (mdb::MassFlowLink& l : d.main.mass_flow_links) l.GP = kGp;
    load_fluid(d);
    gar_fluidnodepressures(1) += across / 2.0;
    gar_fluidnodepressures(4) -= across / 2.0;

    // The case it is meant to be: the widening link's start law is negative
    // at the fitting loss's flow, and has a root for a third of 100 Pa but
    // none for a third of 1 kPa (its hump lies between).
    {
      const PipeEnd narrow = node_end(2), wide = node_end(3);
      const auto start = [&](double m) { return momentum_start_drop(m, narrow, wide, kGp); };
      const double third = across / 3.0;
      EXPECT_LT(start(std::sqrt(2.0 * kGp * narrow.density * narrow.area * narrow.area * third)), 0.0);
      double hump = 0.0, at = 0.0;
      for (double m = 1.0e-5; m < 0.1; m *= 1.001) {
        if (start(m) > hump) {
          hump = start(m);
          at = m;
        }
      }
      if (across < 500.0) {
        EXPECT_TRUE(law_crossing(start, third, at).root);
      } else {
        EXPECT_LT(hump, third);
      }
    }

    fgenfi_controls(3.0, 1.0);
    GLOR.MINDP = 1.0e-6;
    GLOR.RELXMA = 1.0e-9;
    GLOR.FRLXCA = 1.0e-9;
    ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
    EXPECT_EQ(printed().find("Non-convergence"), std::string::npos);
    const double m = gar_massflowlinkflowrates(1);
    ASSERT_GT(m, 0.0);
    const auto chain = [](double q) {
      double sum = 0.0;
      for (std::int32_t l = 1; l <= 3; ++l) sum += momentum_link_drop(q, node_end(l), node_end(l + 1), kGp);
      return sum;
    };
    const LawCrossing crossing = law_crossing(chain, gar_fluidnodepressures(1) - gar_fluidnodepressures(4), 1.0);
    ASSERT_TRUE(crossing.root);
    // As close as the iteration settles its flows (RELXMA 1e-9).
    EXPECT_NEAR(m, crossing.flow, 1.0e-7 * crossing.flow);
    for (std::int32_t l = 1; l <= 3; ++l) {
      SCOPED_TRACE(l);
      EXPECT_NEAR(gar_massflowlinkflowrates(l), m, 1.0e-7 * m);
      const double drop = gar_fluidnodepressures(l) - gar_fluidnodepressures(l + 1);
      EXPECT_NEAR(momentum_link_drop(m, node_end(l), node_end(l + 1), kGp), drop, 1.0e-7 * across);
    }
  }
}

// A frictionless link that widens fourfold (FF 0, GP 1e12) between two "J"
// nodes 100 Pa apart recovers pressure as it flows: its law asks less than
// nothing at every forward flow, m R = m^2 (3/2 (1/As^2 - 1/Af^2) / rho +
// 1 / (2 GP rho Af^2)) with 1/As^2 - 1/Af^2 = -(15/16) / Af^2, so no flow
// carries the drop. The link keeps its balance flow for as long as the
// iteration goes on; an iteration that settles so (in its first pass: its
// nodes' pressures are fixed) ends the run, naming the link, its nodes, the
// drop and the time. One that is cut short (FRLXCA 0: none converges) is
// the step control's: the step is repeated shorter down to DTMIN and
// accepted there with its warning, not refused for the link.
TEST_F(Fgenfi, ALinkWhoseLawCarriesNoFlowIsRefusedOnlyWhenTheIterationSettles) {
  const std::string refusal =
      "FGENFI: Mass flow link not started by its pressure drop@Link 1, from node 4 to node 7: drop 1.0000E+02 Pa, "
      "which no flow of its law asks (its resistance is not positive), at time 1.0000E+00";
  const std::string minimum =
      "Non-convergence in FGENFI@Timestep at minimum, solution cannot converge within NLOOP iterations";
  for (const bool settles : {true, false}) {
    SCOPED_TRACE(settles ? "settles" : "cut short");
    reset_model();
    mdb::ModelDescription d = fluid_model("PAIR");
    d.main.fluid_nodes = {pipe_node(4, 'J'), pipe_node(7, 'J')};
    d.main.fluid_nodes[1].FLA = 4.0 * kPipeArea;
    d.main.fluid_nodes[1].FD = 2.0 * kPipeDiameter;
    for (mdb::FluidNode& n : d.main.fluid_nodes) n.FF = 0.0;
    d.main.mass_flow_links = {flow(here(4), here(7), 0.0)};
    d.main.mass_flow_links[0].GP = 1.0e12;
    load_fluid(d);
    gar_fluidnodepressures(1) += 100.0;
    fgenfi_controls(2.0, 1.0);
    GLOR.MINDP = 1.0e-6;
    if (!settles) {
      GLOR.FRLXCA = 0.0;
      GLOR.DTMIN = 0.25;
    }
    const std::size_t from = printed().size();
    const int status = run_end_status(FGENFI);
    const std::string out = printed().substr(from);
    EXPECT_EQ(status, settles ? 1 : -1) << out;
    EXPECT_EQ(has_frame(out, expected_frame(FrameKind::Seterx, refusal, 4, 3, "FMCALC")), settles) << out;
    EXPECT_EQ(has_frame(out, expected_frame(FrameKind::Seterx, minimum, 2, 1, "FFITST")), !settles) << out;
  }
}

// A chain of 6 mm water pipe between two "J" nodes 1 kPa apart (2 bar, 20
// degrees C, drawn tube, GP 1E12, QTRSOL "YES"): nodes 1 and 4 0.5 m long,
// free nodes 2 and 3 1 mm, so that link 2 -> 3, with 2 mm of pipe, asks
// some 2 Pa at the chain's flow while its neighbours ask the rest. At MINDP
// 10 Pa that link never reaches its law: its flow is what its nodes'
// balances leave it, the flows of links 1 and 3 (the balance sweeps), and
// nothing else gives it one. From rest and from 0.01 kg/s, three steps of 1
// s: the run ends normally with one flow through the chain, every link's
// within what the iteration settles of link 1's (1E-7 of it at RELXMA
// 1E-9), links 1 and 3 each on their own law (friction_law.hpp's momentum
// link) at their own drop, and link 2's drop below MINDP.
TEST_F(Fgenfi, ALinkBelowMindpCarriesTheFlowItsNodesBalancesLeaveIt) {
  constexpr double kGp = 1.0e12, kAcross = 1000.0, kShort = 1.0e-3;
  for (const double start : {0.0, 0.01}) {
    SCOPED_TRACE("links at " + std::to_string(start) + " kg/s");
    reset_model();
    load_fluid(short_pair_model(start, kGp, kShort));
    gar_fluidnodepressures(1) += kAcross / 2.0;
    gar_fluidnodepressures(4) -= kAcross / 2.0;
    fgenfi_controls(3.0, 1.0);
    GLOR.MINDP = 10.0;
    GLOR.RELXMA = 1.0e-9;
    GLOR.FRLXCA = 1.0e-9;
    ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
    EXPECT_EQ(printed().find("Non-convergence"), std::string::npos);
    const double m = gar_massflowlinkflowrates(1);
    ASSERT_GT(m, 0.0);
    for (const std::int32_t l : {2, 3}) EXPECT_NEAR(gar_massflowlinkflowrates(l), m, 1.0e-7 * m) << "link " << l;
    for (const std::int32_t l : {1, 3}) {
      const double drop = gar_fluidnodepressures(l) - gar_fluidnodepressures(l + 1);
      EXPECT_NEAR(momentum_link_drop(gar_massflowlinkflowrates(l), node_end(l), node_end(l + 1), kGp), drop,
                  1.0e-7 * kAcross)
          << "link " << l;
    }
    EXPECT_LT(std::fabs(gar_fluidnodepressures(2) - gar_fluidnodepressures(3)), GLOR.MINDP);
    EXPECT_LT(momentum_link_drop(m, node_end(2), node_end(3), kGp), GLOR.MINDP);
  }
}

// A dead end standing above a "J" node at 2 bar: free node 2, its only link
// from node 1, at rest, h above it (GRAVZ 9.81, QTRSOL "YES"). Its mass
// balance leaves its link no flow at all: nothing else enters or leaves the
// node. The pressure solve puts it at the hydrostatic head of node 1, and
// what is left of the link's drop is the round-off of pressures of 2 bar,
// some 1E-11 Pa, while MINDP (1E-12 Pa) is below it. A drop of that size is
// no drop the link's law could be started by: the link stays with the flow
// its balance leaves it, none, at every height. (Started on it, the link
// carries flows of some 3E-16 kg/s that follow the round-off from iteration
// to iteration, and with MINFLO 0 no iteration settles on them.)
TEST_F(Fgenfi, ADeadEndAtRestIsNotStartedByTheRoundOffOfItsPressures) {
  for (const double h : {0.1, 0.3, 0.5, 0.7, 1.1, 1.3, 1.7, 2.3}) {
    SCOPED_TRACE("the dead end " + std::to_string(h) + " m above");
    reset_model();
    mdb::ModelDescription d = fluid_model("DEADEND");
    d.main.fluid_nodes = {pipe_node(1, 'J'), pipe_node(2)};
    d.main.fluid_nodes[1].FZ = h;
    d.main.mass_flow_links = {flow(here(1), here(2), 0.0)};
    load_fluid(d);
    fgenfi_controls(3.0, 1.0);
    GLOR.GRAVZ = 9.81;
    GLOR.MINDP = 1.0e-12;
    GLOR.MINFLO = 0.0;
    // The round-off of the two pressures is indeed above MINDP.
    ASSERT_GT(4.0 * std::numeric_limits<double>::epsilon() * 2.0 * gar_fluidnodepressures(1), 10.0 * GLOR.MINDP);
    std::vector<double> flows;
    ModelBlocks b;
    b.V20001 = [&flows] { flows.push_back(gar_massflowlinkflowrates(1)); };
    register_model_blocks(b);
    ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
    // Three steps of 1 s, none repeated shorter for want of convergence.
    EXPECT_EQ(flows.size(), 3u);
    double largest = 0.0;
    for (const double m : flows) largest = std::fmax(largest, std::fabs(m));
    EXPECT_EQ(largest, 0.0);
  }
}

// The same dead end, its pressure: its link carries nothing, so that the
// column's head alone sets it, P(2) = P(1) - GRAVZ h (rho(1) + rho(2)) / 2
// (the link's law weighs each node's density over its half of the height).
// The iteration's flows and enthalpies settle at once; its pressure must
// too, at every step, to what the iteration's end test allows (RELXMA of
// the node's pressure), not at a fraction of the way its relaxation has
// taken it.
TEST_F(Fgenfi, ADeadEndsPressureMeetsItsColumnsHeadAtEveryStep) {
  for (const double h : {0.1, 0.7, 2.3}) {
    SCOPED_TRACE("the dead end " + std::to_string(h) + " m above");
    reset_model();
    mdb::ModelDescription d = fluid_model("DEADEND");
    d.main.fluid_nodes = {pipe_node(1, 'J'), pipe_node(2)};
    d.main.fluid_nodes[1].FZ = h;
    d.main.mass_flow_links = {flow(here(1), here(2), 0.0)};
    load_fluid(d);
    fgenfi_controls(3.0, 1.0);
    GLOR.GRAVZ = 9.81;
    GLOR.MINDP = 1.0e-6;
    std::vector<double> misses;
    ModelBlocks b;
    b.V20001 = [&misses, h] {
      const double head = 9.81 * h * 0.5 * (density(1) + density(2));
      misses.push_back(gar_fluidnodepressures(2) - (gar_fluidnodepressures(1) - head));
    };
    register_model_blocks(b);
    ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
    ASSERT_FALSE(misses.empty());
    for (std::size_t k = 0; k < misses.size(); ++k)
      EXPECT_LE(std::fabs(misses[k]), GLOR.RELXMA * gar_fluidnodepressures(2)) << "step " << k + 1;
  }
}

// ---- a drop inside a step of the turbulent fit ----

// "J" node 1, free node 2 and "J" node 3 of 6 mm water pipe 0.5 m long,
// 1 mm rough, without fitting losses (GP 1e12), the links at 0.01 kg/s; the
// drop across them (split evenly about 2 bar) at the middle of the band of
// drops within which the chain's law, the two-phase momentum link's written
// out in friction_law.hpp, jumps over it where the turbulent fit's constant
// steps (its roughness term B passes 40, Re about 4,130): no flow meets the
// law, and the chain must settle on the flow at which it jumps.
class FgenfiFitStep : public FluidFixture {
 protected:
  static constexpr double kRough = 1.0e-3, kGp = 1.0e12;
  void load_chain() {
    mdb::ModelDescription d = pipe_model(1, 0.01);
    d.model_name = d.main.name = "FITSTEP";
    for (mdb::FluidNode& n : d.main.fluid_nodes) n.FF = kRough;
    for (mdb::MassFlowLink& l : d.main.mass_flow_links) l.GP = kGp;
    load_fluid(d);
    // The band with the nodes as loaded: the drops the chain's law asks just
    // below and just above the flow at which its fit steps.
    const std::vector<double> steps = fit_step_reynolds(4000.0, 1.0e6, kRough, kPipeDiameter);
    ASSERT_FALSE(steps.empty());
    const double step_flow = steps.front() * kPipeArea * node_end(2).viscosity / kPipeDiameter;
    const double below = chain_drop(step_flow * (1.0 - 1.0e-9)), above = chain_drop(step_flow * (1.0 + 1.0e-9));
    ASSERT_GT(above - below, 1.0e-3 * below) << "a step indeed";
    const double drop = 0.5 * (below + above);
    gar_fluidnodepressures(1) += drop / 2.0;
    gar_fluidnodepressures(3) -= drop / 2.0;
  }
  // The drop the chain's two links ask together at flow m, at the nodes'
  // present states.
  static double chain_drop(double m) {
    return momentum_link_drop(m, node_end(1), node_end(2), kGp) + momentum_link_drop(m, node_end(2), node_end(3), kGp);
  }
  // The run's own line on standard error.
  static std::string stderr_line() {
    const std::string model(text_trimmed(gfl_getmodelname()));
    return run_end_line(0, model, model + ".out");
  }
};

// Run for 3 s at DTMAX 1 s (DTMIN 1 ms, RELXMA 1e-9): the iteration settles
// on the flow at which the chain's law jumps over the drop within a few
// iterations a step, so that no step is repeated shorter for want of
// convergence and the run takes a handful of steps (three at 1 s, or a few
// more where a step is repeated once at half its length and regrows by 1.5),
// not thousands at DTMIN; the flow of both links within RELXMA of the
// step's flow, written out here with the nodes' properties at the run's end.
TEST_F(FgenfiFitStep, AChainWhoseDropLiesInsideAStepOfTheFitSettlesOnTheStepsFlowInAFewSteps) {
  load_chain();
  fgenfi_controls(3.0, 1.0);
  GLOR.DTMIN = 1.0e-3;
  GLOR.RELXMA = 1.0e-9;
  GLOR.FRLXCA = 1.0e-9;
  GLOR.MINDP = 1.0e-6;
  std::int64_t steps = 0;
  ModelBlocks b;
  b.V20001 = [&steps] { ++steps; };
  register_model_blocks(b);
  ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
  EXPECT_EQ(printed().find("Non-convergence"), std::string::npos) << "steps accepted at DTMIN without converging";
  EXPECT_LE(steps, 10);
  const LawCrossing law = law_crossing(chain_drop, gar_fluidnodepressures(1) - gar_fluidnodepressures(3), 1.0);
  EXPECT_FALSE(law.root) << "the drop lies inside the step";
  for (std::int32_t l = 1; l <= 2; ++l)
    EXPECT_NEAR(gar_massflowlinkflowrates(l), law.flow, GLOR.RELXMA * law.flow) << "link " << l;
}

// Steps that fall to DTMIN for want of convergence (FRLXCA 0: no iteration
// converges; DTMIN 0.25 s) are accepted there with the printed warning, and
// the run's line on standard error says that FGENFI did not converge, as
// it says of the single-phase solutions' flows: a run that ends normally on
// such steps does not pass in silence.
TEST_F(FgenfiFitStep, StepsAcceptedAtDtminWithoutConvergingAreNamedOnTheLineOnStandardError) {
  load_chain();
  fgenfi_controls(2.0, 1.0);
  GLOR.DTMIN = 0.25;
  GLOR.FRLXCA = 0.0;
  GLOR.MINDP = 1.0e-6;
  ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
  ASSERT_NE(printed().find("Non-convergence in FGENFI"), std::string::npos) << printed();
  const std::string line = stderr_line();
  EXPECT_NE(line.find("warning: "), std::string::npos) << line;
  EXPECT_NE(line.find("FGENFI"), std::string::npos) << line;
  EXPECT_NE(line.find("onverge"), std::string::npos) << line;
}

// Chains in which the fit steps at other flows in other nodes, or not at
// all: the 6 mm rough chain above with a third link into a 12 mm smooth
// pipe ("J" node 4), its drop a tenth, half and nine tenths into the jump
// node 2's step makes in the chain's law (links 1 and 2 both jump there, and
// node 1's step lies at a flow of its own); and ten links of 6 mm
// commercial steel (roughness 45 um) 116.2 kPa across, whose eleven nodes'
// steps the viscosity spreads over a few parts in 1e5 of the flow. The
// chain's law, written out (friction_law.hpp) with the nodes' properties at
// the run's end, is a staircase; the run must settle on where it meets or
// jumps over the drop across, every link within RELXMA of that flow, in a
// few iterations a step (no step at DTMIN, a handful of steps in 3 s).
TEST_F(FgenfiFitStep, ChainsWhoseNodesFitsStepAtFlowsOfTheirOwnSettleWhereTheStaircaseMeetsTheDrop) {
  struct Row {
    std::string name;
    std::int32_t pieces;  // free nodes between the two "J" nodes
    double roughness;
    bool widens;          // the last two nodes of 12 mm smooth pipe
    double into_jump;     // where in node 2's jump the drop lies; or
    double across;        // the drop across
  };
  const Row rows[] = {{"a rough chain into a smooth pipe, a tenth into the jump", 2, kRough, true, 0.1, 0.0},
                      {"a rough chain into a smooth pipe, half into the jump", 2, kRough, true, 0.5, 0.0},
                      {"a rough chain into a smooth pipe, nine tenths into the jump", 2, kRough, true, 0.9, 0.0},
                      {"ten commercial-steel links", 9, 4.5e-5, false, 0.0, 116.2e3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reset_model();
    mdb::ModelDescription d = pipe_model(row.pieces, 0.01);
    d.model_name = d.main.name = "FITSTEP";
    for (mdb::FluidNode& n : d.main.fluid_nodes) n.FF = row.roughness;
    if (row.widens) {
      for (const std::size_t k : {d.main.fluid_nodes.size() - 2, d.main.fluid_nodes.size() - 1}) {
        d.main.fluid_nodes[k].FF = 1.5e-6;
        d.main.fluid_nodes[k].FD = 0.012;
        d.main.fluid_nodes[k].FLA = 3.1415926535897931 * 0.012 * 0.012 / 4.0;
      }
    }
    for (mdb::MassFlowLink& l : d.main.mass_flow_links) l.GP = kGp;
    load_fluid(d);
    const std::int32_t last = row.pieces + 2;
    const auto chain = [last](double m) {
      double sum = 0.0;
      for (std::int32_t l = 1; l < last; ++l) sum += momentum_link_drop(m, node_end(l), node_end(l + 1), kGp);
      return sum;
    };
    double across = row.across;
    if (across == 0.0) {
      const std::vector<double> steps = fit_step_reynolds(4000.0, 1.0e6, row.roughness, kPipeDiameter);
      ASSERT_FALSE(steps.empty());
      const double step_flow = steps.front() * kPipeArea * node_end(2).viscosity / kPipeDiameter;
      const double below = chain(step_flow * (1.0 - 1.0e-9)), above = chain(step_flow * (1.0 + 1.0e-9));
      ASSERT_GT(above - below, 1.0e-3 * below) << "a step indeed";
      across = below + row.into_jump * (above - below);
    }
    gar_fluidnodepressures(1) += across / 2.0;
    gar_fluidnodepressures(last) -= across / 2.0;
    fgenfi_controls(3.0, 1.0);
    GLOR.DTMIN = 1.0e-3;
    GLOR.RELXMA = 1.0e-9;
    GLOR.FRLXCA = 1.0e-9;
    GLOR.MINDP = 1.0e-6;
    std::int64_t steps = 0;
    ModelBlocks b;
    b.V20001 = [&steps] { ++steps; };
    register_model_blocks(b);
    ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
    EXPECT_EQ(printed().find("Non-convergence"), std::string::npos) << "steps accepted at DTMIN without converging";
    EXPECT_LE(steps, 10);
    const LawCrossing law = law_crossing(chain, gar_fluidnodepressures(1) - gar_fluidnodepressures(last), 1.0);
    for (std::int32_t l = 1; l < last; ++l)
      EXPECT_NEAR(gar_massflowlinkflowrates(l), law.flow, GLOR.RELXMA * law.flow) << "link " << l;
  }
}

// A closed loop without "J" nodes, driven by a pump head and heated at one
// node, cooled at another: with QTRSOL "YES" its mass stays within 1e-6.
TEST_F(Fgenfi, ClosedLoopKeepsItsMassWithTheLoopMassRow) {
  mdb::ModelDescription d = ring_model(6, 5.0e-3);
  d.main.fluid_nodes[0].status = 'F';
  load_fluid(d);
  gar_massflowlinkpressuresources(1) = 500.0;
  gar_fluidnodeheatsources(2) = 400.0;
  gar_fluidnodeheatsources(5) = -400.0;
  fgenfi_controls(200.0, 1.0);
  auto mass = [] {
    double sum = 0.0;
    for (std::int32_t k = 1; k <= FLAGS.NumFluidNodes; ++k) sum += density(k) * gar_fluidnodevolumes(k);
    return sum;
  };
  const double m0 = mass();
  double worst = 0.0;
  std::int64_t steps = 0;
  ModelBlocks b;
  b.V20001 = [&] {
    worst = std::max(worst, std::fabs(mass() - m0) / m0);
    ++steps;
  };
  register_model_blocks(b);
  ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
  EXPECT_GE(steps, 200);
  EXPECT_LT(worst, 1.0e-6);
  // The loop was heated and cooled, and it flows.
  EXPECT_GT(gar_fluidnodetemps(2), gar_fluidnodetemps(5));
  EXPECT_GT(gar_massflowlinkflowrates(3), 0.0);
}

// An evaporative link (type 2) with a heat flux between two nodes that keep
// their state: its flow tends to Q / (hg - h_f), hg the saturated vapour of
// its second node, h_f its first node's enthalpy (2 bar: hg = 2706.2 kJ/kg,
// water at 20 C: 84.0 kJ/kg).
TEST_F(Fgenfi, EvaporativeLinkFlowTendsToHeatOverLatentEnthalpy) {
  mdb::ModelDescription d = pipe_model(0, 0.0);
  d.main.fluid_nodes[0].status = 'R';
  d.main.fluid_nodes[1].status = 'R';
  load_fluid(d);
  gar_massflowlinktypes(1) = 2;
  gar_massflowlinkevapheatfluxes(1) = 100.0;
  fgenfi_controls(50.0, 1.0);
  ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
  const double hg = saturated_enthalpy(gar_fluidnodepressures(2), 1.0);
  const double expected = 100.0 / (hg - gar_fluidnodespecenthalpies(1));
  EXPECT_NEAR(gar_massflowlinkflowrates(1), expected, 1.0e-6 * expected);
  EXPECT_NEAR(expected, 100.0 / (2706.2e3 - 84.0e3), 0.005 * expected);
}

// A separator: two-phase water (X = 0.3) fed at 1 g/s into an F node with a
// vapour off-take (separation quality 1) and a liquid off-take (0) to nodes of
// fixed state. At steady state the node passes on what it receives, mass and
// energy (enthalpy and kinetic energy, w (h + v^2 / 2), v the velocity in the
// node a flow leaves), each off-take carries its phase's saturated state where the node
// can supply it, and their qualities stay between 0 and 1.
TEST_F(Fgenfi, SeparatorSplitsItsFeedIntoItsPhases) {
  mdb::ModelDescription d = fluid_model("SEPARATOR");
  for (std::int32_t k = 1; k <= 4; ++k) d.main.fluid_nodes.push_back(pipe_node(k, k == 2 ? 'F' : 'R'));
  d.main.fluid_nodes[0].status = 'K';
  d.main.fluid_nodes[0].FM = 1.0e-3;
  d.main.fluid_nodes[0].FR = 20.0;
  d.main.mass_flow_links = {flow(here(1), here(2), 1.0e-3), flow(here(2), here(3), 0.3e-3),
                            flow(here(2), here(4), 0.7e-3)};
  for (auto& l : d.main.mass_flow_links) l.GP = 1.0e-2;
  load_fluid(d);
  const double p = gar_fluidnodepressures(1);
  const double hl = saturated_enthalpy(p, 0.0), hv = saturated_enthalpy(p, 1.0);
  for (const std::int32_t k : {1, 2}) {
    gar_fluidnodespecenthalpies(k) = hl + 0.3 * (hv - hl);
    gar_fluidnodevapourqualities(k) = 0.3;
    gar_fluidnodetemps(k) = saturation_temperature(p);
  }
  gar_massflowlinkphasesepflags(1, 2) = 1;
  gar_massflowlinkphasesepvapquals(1, 2) = 1.0;
  gar_massflowlinkphasesepflags(1, 3) = 1;
  gar_massflowlinkphasesepvapquals(1, 3) = 0.0;
  fgenfi_controls(1000.0, 2.0);
  ASSERT_EQ(run_end_status(FGENFI), -1) << printed();

  const double m_in = gar_massflowlinkflowrates(1), m_v = gar_massflowlinkflowrates(2);
  const double m_l = gar_massflowlinkflowrates(3);
  EXPECT_NEAR(m_in, 1.0e-3, 1.0e-9);
  EXPECT_NEAR(m_v + m_l, m_in, 1.0e-6 * m_in);
  auto kinetic = [](double w, std::int32_t k) {
    const double v = w / (density(k) * gar_fluidnodeflowareas(k));
    return v * v / 2.0;
  };
  const double e_in = m_in * (gar_massflowlinkenthalpies(1) + kinetic(m_in, 1));
  const double e_out =
      m_v * (gar_massflowlinkenthalpies(2) + kinetic(m_v, 2)) + m_l * (gar_massflowlinkenthalpies(3) + kinetic(m_l, 2));
  EXPECT_NEAR(e_out, e_in, 1.0e-6 * e_in);
  const double p2 = gar_fluidnodepressures(2);
  const double hl2 = saturated_enthalpy(p2, 0.0), hv2 = saturated_enthalpy(p2, 1.0);
  for (const std::int32_t l : {2, 3}) {
    SCOPED_TRACE(l);
    const double x = gar_massflowlinkvapquals(l);
    EXPECT_GE(x, 0.0);
    EXPECT_LE(x, 1.0);
    EXPECT_NEAR(gar_massflowlinkenthalpies(l), hl2 + x * (hv2 - hl2), 1.0e-9 * hv2);
  }
  // One of the two is pure.
  EXPECT_TRUE(gar_massflowlinkvapquals(2) == 1.0 || gar_massflowlinkvapquals(3) == 0.0);
}

// A thermal-only model steps its thermal network: two equal capacities on one
// conductor approach their mean as exp(-2 G t / C), the sum C T kept.
TEST_F(Fgenfi, ThermalOnlyModelAdvancesItsThermalNetwork) {
  mdb::ModelDescription d = thermal_only_model();
  d.main.nodes[1].T = 60.0;  // node 1 at 20 C, node 2 at 60 C, C 10 J/K each, G 1 W/K
  load_fluid(d);
  fgenfi_controls(5.0, 0.0625);
  BlockRecorder blocks;
  blocks.install();
  ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
  const double diff = 40.0 * std::exp(-2.0 * 1.0 * 5.0 / 10.0);
  EXPECT_NEAR(gar_thermalnodetemps(2) - gar_thermalnodetemps(1), diff, 1.0e-3 * diff);
  EXPECT_NEAR(gar_thermalnodetemps(1) + gar_thermalnodetemps(2), 80.0, 1.0e-9);
  EXPECT_EQ(blocks.count('2'), 80);
  EXPECT_EQ(blocks.count('O'), 2);  // at the start and at TIMEND
}

// A fluidic conductor from a fluid node of fixed state to a thermal node
// heats it: T -> Tf as exp(-G t / C).
TEST_F(Fgenfi, FluidicConductorFromAFluidNodeHeatsItsThermalNode) {
  mdb::ModelDescription d = unlinked_model(1);
  d.main.fluid_nodes[0].status = 'R';
  d.main.fluid_nodes[0].T = 80.0;
  mdb::ThermalNode w;
  w.number = 101;
  w.label = "WALL";
  w.T = 20.0;
  w.C = 20.0;
  d.main.nodes.push_back(w);
  d.main.fluidic.push_back(cond(1, 101, 2.0));
  load_fluid(d);
  fgenfi_controls(10.0, 0.05);
  ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
  const double expected = 80.0 - 60.0 * std::exp(-2.0 * 10.0 / 20.0);
  EXPECT_NEAR(gar_thermalnodetemps(1), expected, 1.0e-3 * 60.0);
}

// An isolated arithmetic node with a heat source has no balance: its
// temperature runs away and the run ends; so does a heat source that is not a
// number.
TEST_F(Fgenfi, RunawayTemperaturesEndTheRun) {
  for (const double q : {5.0, std::nan("")}) {
    SCOPED_TRACE(q);
    reset_model();
    mdb::ModelDescription d = thermal_only_model();
    d.main.nodes.push_back(d.main.nodes[0]);
    d.main.nodes.back().number = 3;
    d.main.nodes.back().C = std::isnan(q) ? 10.0 : 0.0;
    load_fluid(d);
    gar_thermalnodeheatsourcesinternal(3) = q;
    fgenfi_controls(1.0, 0.1);
    EXPECT_EQ(run_end_status(FGENFI), 1);
    EXPECT_NE(printed().find("FGENFI: Temperature > 1.0D10 detected"), std::string::npos) << printed();
    EXPECT_NE(printed().find("Fbtcl3"), std::string::npos);
  }
}

// An arithmetic node coupled only radiatively whose heat source drains more
// than its neighbours radiate in has no real temperature: the run ends.
TEST_F(Fgenfi, NegativeFourthPowerBalanceEndsTheRun) {
  mdb::ModelDescription d = thermal_only_model();
  d.main.linear.clear();
  d.main.nodes[1].C = 0.0;
  d.main.radiative = {cond(1, 2, 0.01)};
  load_fluid(d);
  gar_thermalnodeheatsourcesinternal(2) = -1000.0;
  fgenfi_controls(1.0, 0.1);
  EXPECT_EQ(run_end_status(FGENFI), 1);
  EXPECT_NE(printed().find("FGENFI: Negative fourth power in the"), std::string::npos) << printed();
  EXPECT_NE(printed().find("TSTAB2"), std::string::npos);  // the predictor meets it first
}

// The stability criterion at the start: the smallest C / sum G over the
// diffusion nodes (node 1: 10 / (1 + 2), node 2: 10 / 1), before any step.
TEST_F(Fgenfi, StabilityCriterionAtTheStartIsTheSmallestCapacityOverConductance) {
  mdb::ModelDescription d = thermal_only_model();
  mdb::ThermalNode b = d.main.nodes[0];
  b.number = 3;
  b.status = 'B';
  d.main.nodes.push_back(b);
  d.main.linear.push_back(cond(1, 3, 2.0));
  load_fluid(d);
  fgenfi_controls(1.0, 0.5);
  double csgmin = 0.0;
  std::int32_t ncsgmn = 0;
  ModelBlocks blocks;
  blocks.OUTPUT = [&] {
    if (GLOR.TIMEN > 0.0) return;
    csgmin = GLOR.CSGMIN;
    ncsgmn = GLOI.NCSGMN;
  };
  register_model_blocks(blocks);
  ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
  EXPECT_DOUBLE_EQ(csgmin, 10.0 / 3.0);
  EXPECT_EQ(ncsgmn, 1);
}

// ---- step control ----

// Steps that do not converge are halved down to DTMIN, where they are
// accepted with the warning; the margin is 1.000001 DTMIN.
TEST_F(Fgenfi, StepsAtTheMinimumAreAcceptedWithAWarning) {
  struct Case {
    double factor;  // DTIMEI = factor x DTMIN
    bool rejected;
  };
  // Just inside and just outside the margin.
  const double inside = 1.0 + (kMinimumStepMargin - 1.0) / 2.0, outside = 1.0 + 2.0 * (kMinimumStepMargin - 1.0);
  for (const Case c : {Case{inside, false}, Case{outside, true}}) {
    SCOPED_TRACE(c.factor);
    reset_model();
    mdb::ModelDescription d = thermal_only_model();
    d.main.nodes[1].T = 60.0;
    load_fluid(d);
    fgenfi_controls(1.0, 0.1);
    GLOI.NLOOP = 1;
    GLOR.RELXCA = 0.0;  // no sweep converges
    GLOR.DTMIN = 0.1;
    GLOR.DTIMEI = c.factor * GLOR.DTMIN;
    GLOR.DTMAX = 1.0;
    GLOR.TIMEND = 3.0 * GLOR.DTIMEI;
    std::vector<double> accepted;
    ModelBlocks b;
    b.V20001 = [&] { accepted.push_back(GLOR.DTIMEU); };
    register_model_blocks(b);
    ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
    ASSERT_FALSE(accepted.empty());
    EXPECT_NEAR(accepted.front(), c.rejected ? GLOR.DTMIN : c.factor * GLOR.DTMIN, 1.0e-12);
    EXPECT_TRUE(has_frame(printed(), expected_frame(FrameKind::Seterx,
                                                    "Non-convergence in FGENFI@Timestep at minimum, solution cannot "
                                                    "converge within NLOOP iterations",
                                                    2, 1, "FFITST")));
  }
}

// A step that does not converge is repeated with half the step; after that
// the steps grow by at most 1.5 per step until the normal step is reached.
TEST_F(Fgenfi, RejectedStepsAreHalvedAndGrowBackByOneAndAHalf) {
  mdb::ModelDescription d = thermal_only_model();
  d.main.nodes[1].T = 60.0;
  load_fluid(d);
  fgenfi_controls(40.0, 4.0);
  GLOI.NLOOP = 1;
  GLOI.NLOOPT = 1;
  GLOR.DTMIN = 0.01;
  GLOR.RELXCA = 0.05;
  struct Attempt {
    double timeo, dt;
  };
  std::vector<Attempt> attempts;
  BlockRecorder blocks;
  blocks.install([&] {
    if (gcc_getsoltyp().str().rfind("THERMAL", 0) == 0 && GLOR.DTIMEU > 0.0 && GLOI.LOOPCT == 1 &&
        (attempts.empty() || attempts.back().timeo != GLOR.TIMEO || attempts.back().dt != GLOR.DTIMEU))
      attempts.push_back({GLOR.TIMEO, GLOR.DTIMEU});
  });
  ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
  ASSERT_GT(attempts.size(), 3u);
  bool halved = false, grew = false;
  for (std::size_t i = 1; i < attempts.size(); ++i) {
    const Attempt& a = attempts[i - 1];
    const Attempt& b = attempts[i];
    if (b.timeo == a.timeo) {  // a was rejected
      EXPECT_NEAR(b.dt, std::max(a.dt * kStepHalving, GLOR.DTMIN), 1.0e-12 * a.dt);
      halved = true;
    } else if (b.dt > a.dt) {
      EXPECT_LE(b.dt, kStepRegrowth * a.dt * (1.0 + 1e-12));
      grew = true;
    }
  }
  EXPECT_TRUE(halved);
  EXPECT_TRUE(grew);
  EXPECT_EQ(GLOR.TIMEO, 40.0);
}

// Rejected steps give back the volume and geometry their volume change
// took: a node whose area follows its volume ("A") ends at V0 + rate x t, its
// area V / L and its diameter D0 sqrt(V / V0), however many steps were
// repeated.
TEST_F(Fgenfi, RejectedStepsGiveBackTheirVolumeChange) {
  load_fluid(unlinked_model(1));
  text_assign(gar_fluidnodevolumecontrolflags(1), "A");
  // Small enough for the sealed liquid to follow by compression (a few
  // hundred Pa over the run): a larger growth would pull it below zero
  // absolute pressure, which no step can accept.
  const double rate = 1.0e-12;
  gar_fluidnodevolumechangerates(1) = rate;
  const double v0 = gar_fluidnodevolumes(1), d0 = gar_fluidnodehydraulicdiameters(1);
  const double len = gar_fluidnodelengths(1);
  fgenfi_controls(2.0, 1.0);
  GLOR.FRLXCA = 0.0;  // no iteration converges: every step is repeated down to DTMIN
  GLOR.DTMIN = 0.25;
  std::int64_t attempts = 0;
  BlockRecorder blocks;
  blocks.install([&] { attempts += gcc_getsoltyp().str().rfind("FLUID", 0) == 0 ? 1 : 0; });
  ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
  EXPECT_GT(attempts, blocks.count('2'));  // steps were repeated
  const double v = v0 + rate * 2.0;
  EXPECT_NEAR(gar_fluidnodevolumes(1), v, 1.0e-12 * v);
  EXPECT_NEAR(gar_fluidnodeflowareas(1), v / len, 1.0e-12 * v / len);
  EXPECT_NEAR(gar_fluidnodehydraulicdiameters(1), d0 * std::sqrt(v / v0), 1.0e-12 * d0);
}

// ---- the solution's frame and messages ----

TEST_F(Fgenfi, RequiredConstantsAreRefusedInTheirOrder) {
  load_fluid(wall_chain_model(1));
  fgenfi_controls(10.0, 1.0);
  GLOI.NLOOP = 2147483647;
  EXPECT_EQ(run_end_status(FGENFI), 1);
  EXPECT_TRUE(has_frame(printed(), expected_frame(FrameKind::Seterx,
                                                  "FGENFI: Control constant nloop not specified@See User Manual "
                                                  "description of Fgenfi for a list of required control constants",
                                                  4, 1, "FGENFI")))
      << printed();
  std::int32_t number = 2;
  for (const char* name : {"relxca", "frlxca", "relxma"}) {
    SCOPED_TRACE(name);
    const std::size_t from = printed().size();
    fgenfi_controls(10.0, 1.0);
    if (std::string(name) == "relxca") set_undefined(GLOR.RELXCA);
    if (std::string(name) == "frlxca") set_undefined(GLOR.FRLXCA);
    if (std::string(name) == "relxma") set_undefined(GLOR.RELXMA);
    EXPECT_EQ(run_end_status(FGENFI), 1);
    EXPECT_TRUE(has_frame(printed().substr(from),
                          expected_frame(FrameKind::Seterx,
                                         std::string("FGENFI: Control constant ") + name +
                                             " not specified@See User Manual description of Fgenfi for a list of "
                                             "required control constants",
                                         4, number++, "FGENFI")));
  }
}

// TIMEO at TIMEND: message 5, no block called, the core as it was, SOLVER
// blank; OUTINT undefined becomes the whole interval.
TEST_F(Fgenfi, SkippedSolutionCallsNothingAndRestoresTheCore) {
  load_fluid(pipe_model(2));
  fgenfi_controls(0.0, 1.0);
  BlockRecorder blocks;
  blocks.install();
  const std::int32_t free_int = FLAGS.NextFreeIntCore, free_real = FLAGS.NextFreeRealCore;
  ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
  EXPECT_TRUE(has_frame(printed(), expected_frame(FrameKind::Seterx,
                                                  "FGENFI: timend is not greater than TIMEO@See Engineering Manual "
                                                  "for control constant definitions",
                                                  3, 5, "FGENFI")));
  EXPECT_TRUE(blocks.calls().empty());
  EXPECT_EQ(FLAGS.NextFreeIntCore, free_int);
  EXPECT_EQ(FLAGS.NextFreeRealCore, free_real);
  EXPECT_EQ(gcc_getsolver().str().find_first_not_of(' '), std::string::npos);

  const std::size_t from = printed().size();
  fgenfi_controls(4.0, 1.0);
  set_undefined(GLOR.OUTINT);
  ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
  EXPECT_TRUE(has_frame(printed().substr(from),
                        expected_frame(FrameKind::Seterx,
                                       "FGENFI: Control constant outint not specified@Default is timend - TIMEO; see "
                                       "User Manual description of Fgenfi for a list of control constants",
                                       2, 6, "FGENFI")));
  EXPECT_EQ(GLOR.OUTINT, 4.0);
  EXPECT_EQ(blocks.count('O'), 2);
  EXPECT_EQ(FLAGS.NextFreeIntCore, free_int);
  EXPECT_EQ(FLAGS.NextFreeRealCore, free_real);
  EXPECT_EQ(GLOR.TIMEO, 4.0);
}

// Step controls of 0 or less and a node with links but no flow area are
// refused at the start; a skipped solution leaves no OUTINT of 0 or less.
TEST_F(Fgenfi, UnusableSettingsAreRefusedAtTheStart) {
  struct Case {
    const char* name;
    double* value;
    std::int32_t number;
    const char* rule = " must be greater than zero";
  };
  // The frame refuses an OUTINT that is no output interval before the
  // solution's own tests.
  const Case cases[] = {{"OUTINT", &GLOR.OUTINT, 6, " must be a finite number greater than zero@OUTINT = 0"},
                        {"DTMIN", &GLOR.DTMIN, 20},
                        {"DTMAX", &GLOR.DTMAX, 21},
                        {"DTIMEI", &GLOR.DTIMEI, 22}};
  load_fluid(pipe_model(2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t from = printed().size();
    fgenfi_controls(10.0, 1.0);
    *c.value = 0.0;
    EXPECT_EQ(run_end_status(FGENFI), 1);
    EXPECT_TRUE(has_frame(printed().substr(from),
                          expected_frame(FrameKind::Seterx, std::string("FGENFI: Control constant ") + c.name + c.rule,
                                         4, c.number, "FGENFI")))
        << printed().substr(from);
  }
  std::size_t from = printed().size();
  fgenfi_controls(10.0, 1.0);
  gar_fluidnodeflowareas(2) = 0.0;
  EXPECT_EQ(run_end_status(FGENFI), 1);
  EXPECT_NE(printed().find("Fluid node geometry not valid", from), std::string::npos) << printed().substr(from);

  from = printed().size();
  fgenfi_controls(0.0, 1.0);
  set_undefined(GLOR.OUTINT);
  ASSERT_EQ(run_end_status(FGENFI), -1) << printed();
  EXPECT_FALSE(GLOR.OUTINT <= 0.0);
}

// An end before the start and an output interval that is no interval are
// refused at the start, the message naming the constant and its value.
TEST_F(Fgenfi, TimesThatCannotBeRunAreRefusedAtTheStartNamingTheConstant) {
  struct Case {
    void (*change)();
    const char* text;
    std::int32_t number;
  };
  const Case cases[] = {
      {[] { GLOR.TIMEND = -5.0; }, "TIMEND is below TIMEO@TIMEND = -5, TIMEO = 0", 5},
      {[] { GLOR.OUTINT = -250.0; }, "OUTINT must be a finite number greater than zero@OUTINT = -250", 6},
  };
  load_fluid(pipe_model(2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fgenfi_controls(10.0, 1.0);
    c.change();
    BlockRecorder blocks;
    blocks.install();
    const std::size_t from = printed().size();
    EXPECT_EQ(run_end_status(FGENFI), 1);
    EXPECT_TRUE(blocks.calls().empty());
    EXPECT_TRUE(has_frame(
        printed().substr(from),
        expected_frame(FrameKind::Seterx, std::string("FGENFI: Control constant ") + c.text, 4, c.number, "FGENFI")))
        << printed().substr(from);
  }
}

// Too little real work space: message 8 with the missing words in
// characters 42 to 50 (one node, one component, a profile of one: 19 words).
TEST_F(Fgenfi, InsufficientWorkSpaceNamesTheMissingWords) {
  load_fluid(unlinked_model(1));
  fgenfi_controls(1.0, 1.0);
  FLAGS.NextFreeRealCore = FLAGS.LenDynamicCore - 3;
  EXPECT_EQ(run_end_status(FGENFI), 1);
  EXPECT_TRUE(has_frame(printed(), expected_frame(FrameKind::Seterx,
                                                  "FGENFI: Insufficient work space@An extra        16 words needed: "
                                                  "increase DYSTOR on $EXECUTION record. See User Manual description "
                                                  "of $EXECUTION block",
                                                  4, 8, "FGENFI")))
      << printed();
}

// A node without capacity or links has a zero pressure pivot: the run ends
// naming the submodel and the user node number.
TEST_F(Fgenfi, ZeroPivotNamesTheSubmodelAndTheNode) {
  mdb::ModelDescription d = unlinked_model(2);
  d.main.fluid_nodes[1].status = 'H';
  d.main.fluid_nodes[1].number = 17;
  load_fluid(d);
  fgenfi_controls(1.0, 1.0);
  gcc_setqtrsol("NO");
  EXPECT_EQ(run_end_status(FGENFI), 1);
  EXPECT_TRUE(has_frame(printed(), expected_frame(FrameKind::Seterx,
                                                  "FGENFI : Zero divide in matrix solution for pressure@Error ocurred "
                                                  "in routine FHSFCT. Check boundary node definitions: Model = "
                                                  "UNLINKED                , node =       17",
                                                  4, 2, "Fgfitr")))
      << printed();
}

// A loop of nodes without capacity ("H") passes its enthalpy round without
// holding it: the enthalpy rows are singular and the run ends.
TEST_F(Fgenfi, EnthalpyZeroPivotEndsTheRun) {
  mdb::ModelDescription d = ring_model(2);
  for (auto& f : d.main.fluid_nodes) f.status = 'H';
  load_fluid(d);
  fgenfi_controls(1.0, 1.0);
  EXPECT_EQ(run_end_status(FGENFI), 1);
  EXPECT_TRUE(has_frame(printed(), expected_frame(FrameKind::Seterx,
                                                  "FGENFI: Zero divide in matrix solution for enthalpy@Error ocurred "
                                                  "in routine FHSFCT. Check boundary node definitions: Model = "
                                                  "RING                    , node =        2",
                                                  4, 1, "Fgfitr")))
      << printed();
}

// Under the cyclic analysis the solution runs once per cycle with SOLVER
// "CYFL2P" kept, and gives the core back every time.
TEST_F(Fgenfi, CyclicAnalysisRunsTheSolutionPerCycle) {
  mdb::ModelDescription d = wall_chain_model(1);
  d.main.nodes[0].status = 'D';
  d.main.nodes[0].C = 50.0;
  load_fluid(d);
  register_run_services();
  fgenfi_controls(0.0, 1.0);
  GLOR.OUTINT = 10.0;
  std::vector<std::string> solvers;
  const std::int32_t free_int = FLAGS.NextFreeIntCore, free_real = FLAGS.NextFreeRealCore;
  ModelBlocks b;
  b.V20001 = [&] { solvers.push_back(gcc_getsolver().str()); };
  register_model_blocks(b);
  ASSERT_EQ(run_end_status([] { SOLCYC("FGENFI", 1.0e9, 1.0e9, 10.0, 2, " ", "NONE"); }), -1) << printed();
  ASSERT_FALSE(solvers.empty());
  for (const std::string& s : solvers) EXPECT_EQ(s.substr(0, 6), "CYFL2P");
  EXPECT_EQ(FLAGS.NextFreeIntCore, free_int);
  EXPECT_EQ(FLAGS.NextFreeRealCore, free_real);
}

}  // namespace tna::testing::TNA_TEST_FILE_ID
