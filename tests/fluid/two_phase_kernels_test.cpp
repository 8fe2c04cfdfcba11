// Kernels of the two-phase solution on small loaded networks: the relaxation
// factors, the link states MHXINI sets before the first step, what a
// phase-separating node supplies to its off-takes, and the link laws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/two_phase_energy.hpp"
#include "fluid/two_phase_links.hpp"
#include "fluid/two_phase_update.hpp"
#include "fluid/two_phase_work.hpp"
#include "fluidprops/dispatchers.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "tests/fluid/fluid_fixture.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {

namespace {

// Work arrays of the kernels on heap storage.
class Work {
 public:
  Work(std::int32_t nf, std::int32_t nl) {
    for (Vec<double>* v : {&nodes.rho, &nodes.drho_dh, &nodes.drho_dp, &nodes.rho0, &nodes.drho_dh0, &nodes.drho_dp0,
                           &nodes.p0, &nodes.h0, &nodes.t0, &nodes.x0, &nodes.v0, &nodes.a0, &nodes.s0, &nodes.h_new,
                           &nodes.p_new, &nodes.vr, &nodes.rhs})
      *v = take(nf);
    for (Vec<double>* v : {&links.c, &links.m, &links.n, &links.o, &links.m0, &links.h0, &links.mu_f, &links.mu_s})
      *v = take(nl);
    states_.assign(static_cast<std::size_t>(nl), 0);
    links.state = Vec<std::int32_t>(states_.data(), nl);
  }
  TwoPhaseNodes nodes;
  TwoPhaseLinks links;

 private:
  Vec<double> take(std::int32_t n) {
    std::vector<double>& v = store_.emplace_back(static_cast<std::size_t>(n), 0.0);
    return {v.data(), n};
  }
  std::deque<std::vector<double>> store_;
  std::vector<std::int32_t> states_;
};

std::int32_t water() { return FTYPEI("WATER"); }

}  // namespace

// The factor moves half way to min(r f, 0.9), r = x_prev / x, 0.8 |r| when the
// changes alternate.
TEST(TwoPhaseRelaxation, FactorsFollowTheRatioOfSuccessiveChanges) {
  struct Case {
    double f, x, x_prev, expected;
  };
  const Case cases[] = {
      {0.5, 1.0, -1.0, 0.45},    // alternating: r = 0.8
      {0.5, 1.0, 4.0, 0.7},      // shrinking changes, capped at 0.9
      {0.5, -2.0, -2.0, 0.5},    // r = 1: stays
      {0.5, 4.0, 1.0, 0.3125},   // growing changes: r = 0.25
      {0.5, 1.0e-38, 1.0, 0.5},  // no change: unchanged
      {0.05, 1.0, 1.0, 0.05},    // below 0.1 it stays (the raise to 0.1 is the caller's)
  };
  for (const Case& c : cases) {
    double f = c.f;
    adapt_relaxation(f, c.x, c.x_prev);
    EXPECT_DOUBLE_EQ(f, c.expected) << c.f << " " << c.x << " " << c.x_prev;
  }
  double f = 0.5;
  for (int k = 0; k < 60; ++k) adapt_relaxation(f, 1.0, 4.0);
  EXPECT_NEAR(f, 0.9, 1.0e-12);
}

class TwoPhaseKernels : public FluidFixture {
 protected:
  // Pipe J(1) - F(2) - J(3) at 2 bar, node 2 at vapour quality x.
  void load_separator(double x) {
    load_fluid(pipe_model(1));
    const double p = gar_fluidnodepressures(2);
    ts_ = XTEMPS(p, water(), FLAGS.NumThermalNodes + 2);
    hl_ = XENTHS(p, ts_, 0.0, water(), 2);
    hv_ = XENTHS(p, ts_, 1.0, water(), 2);
    gar_fluidnodespecenthalpies(2) = hl_ + x * (hv_ - hl_);
    gar_fluidnodevapourqualities(2) = x;
    gar_fluidnodetemps(2) = ts_;
  }
  double ts_ = 0.0, hl_ = 0.0, hv_ = 0.0;
};

// Before the first step every link takes its upstream node's state; a
// momentum link whose upstream end separates phases takes q hg + (1 - q) hf
// (2 bar: hf = 504.7, hg = 2706.2 kJ/kg); an evaporative one the node's own.
TEST_F(TwoPhaseKernels, LinksStartWithTheirUpstreamState) {
  load_separator(0.4);
  const double h1 = gar_fluidnodespecenthalpies(1), h2 = gar_fluidnodespecenthalpies(2);
  gar_massflowlinkphasesepflags(1, 2) = 1;
  gar_massflowlinkphasesepvapquals(1, 2) = 0.25;
  MHXINI();
  EXPECT_EQ(gar_massflowlinkenthalpies(1), h1);
  EXPECT_EQ(gar_massflowlinkvapquals(2), 0.25);
  EXPECT_NEAR(gar_massflowlinkenthalpies(2), 0.25 * 2706.2e3 + 0.75 * 504.7e3, 0.003 * 1055.1e3);
  EXPECT_DOUBLE_EQ(gar_massflowlinkenthalpies(2), 0.25 * hv_ + 0.75 * hl_);

  gar_massflowlinktypes(2) = kEvaporativeLink;
  MHXINI();
  EXPECT_EQ(gar_massflowlinkenthalpies(2), h2);
  EXPECT_EQ(gar_massflowlinkvapquals(2), 0.4);

  // A reversed flow is set by its second node.
  gar_massflowlinktypes(2) = kMomentumLink;
  gar_massflowlinkflowrates(2) = -0.01;
  MHXINI();
  EXPECT_EQ(gar_massflowlinkenthalpies(2), gar_fluidnodespecenthalpies(3));
}

// A vapour off-take (separation quality 1) from a two-phase node: with
// enough vapour it carries X = 1 at hv; with too little it carries the
// supply ratio, the vapour the node holds and receives over the step over
// what the off-take takes.
TEST_F(TwoPhaseKernels, VapourOffTakeCarriesWhatTheNodeCanSupply) {
  load_separator(0.3);
  const double dt = 1.0, w_in = 2.0e-5;
  gar_massflowlinkflowrates(1) = w_in;
  gar_massflowlinkenthalpies(1) = hl_ + 0.1 * (hv_ - hl_);  // a wetter supply
  gar_massflowlinkphasesepflags(1, 2) = 1;
  gar_massflowlinkphasesepvapquals(1, 2) = 1.0;
  const double rho = XRHO(gar_fluidnodepressures(2), ts_, 0.3, water(), FLAGS.NumThermalNodes + 2);
  const double mass = rho * gar_fluidnodevolumes(2);
  const double hm =
      (w_in * dt * gar_massflowlinkenthalpies(1) + mass * gar_fluidnodespecenthalpies(2)) / (w_in * dt + mass);
  const double vapour = (hm - hl_) / (hv_ - hl_) * (w_in * dt + mass);
  struct Case {
    double draw;  // kg/s through the off-take
    double quality;
  };
  for (const Case c : {Case{0.5 * vapour / dt, 1.0}, Case{4.0 * vapour / dt, 0.25}}) {
    SCOPED_TRACE(c.draw);
    gar_massflowlinkflowrates(2) = c.draw;
    const PhaseSupply s = PHSCHT(2, hl_, hv_, rho, dt);
    EXPECT_TRUE(s.separated);
    EXPECT_NEAR(s.vapour_available, vapour, 1.0e-12 * vapour);
    const double h = MHXSET(2, 1.0, s, hl_, hv_);
    EXPECT_NEAR(gar_massflowlinkvapquals(2), c.quality, 1.0e-12);
    EXPECT_NEAR(h, hl_ + c.quality * (hv_ - hl_), 1.0e-9 * hv_);
    EXPECT_EQ(gar_massflowlinkenthalpies(2), h);
  }
}

// A momentum link with only a fitting loss K (no wall roughness, no inertia
// with QTRSOL "YES", equal areas and densities): its law asks the drop
// D(m) = m |m| / (2 K rho A^2), and it is linearised on the law's slope at
// its flow, C = 1 / D'(m) = K rho A^2 / |m|, the line through its flow at
// the drop its law asks there; without flow and friction the law has no
// resistance and the flow comes from the mass balances (state -1, C = 1).
TEST_F(TwoPhaseKernels, MomentumLawOfAFittingLoss) {
  mdb::ModelDescription d = pipe_model(1, 0.02);
  for (auto& f : d.main.fluid_nodes) f.FF = 0.0;
  d.main.mass_flow_links[0].GP = 3.0e-3;
  load_fluid(d);
  Work w(3, 2);
  for (std::int32_t k = 1; k <= 3; ++k) {
    w.nodes.rho(k) = w.nodes.rho0(k) =
        XRHO(gar_fluidnodepressures(k), gar_fluidnodetemps(k), 0.0, water(), FLAGS.NumThermalNodes + k);
  }
  GLOR.DTIMEU = 1.0;
  GLOR.MINDP = 0.0;
  GLOR.GRAVZ = 0.0;
  gar_massflowlinkflowrates(2) = 0.0;
  FCMOMK(w.nodes, w.links, 1);
  const double rho = w.nodes.rho(1), a = gar_fluidnodeflowareas(1);
  EXPECT_EQ(w.links.state(1), 1);
  EXPECT_NEAR(w.links.c(1), 3.0e-3 * rho * a * a / 0.02, 1.0e-12 * w.links.c(1));
  const double asked = 0.02 * 0.02 / (2.0 * 3.0e-3 * rho * a * a);
  const double line = w.links.c(1) * asked + w.links.n(1) * w.nodes.rho(1) + w.links.m(1) * w.nodes.rho(2) + w.links.o(1);
  EXPECT_NEAR(line, 0.02, 1.0e-12 * 0.02);
  EXPECT_EQ(w.links.state(2), -1);
  EXPECT_EQ(w.links.c(2), 1.0);

  // A closed link (fitting loss 0) carries nothing.
  gar_massflowlinkfittinglosses(1) = 0.0;
  FCMOMK(w.nodes, w.links, 1);
  EXPECT_EQ(w.links.state(1), 0);
  EXPECT_EQ(w.links.c(1), 0.0);
}

// The momentum flux at a junction ("Q") end comes from the flow that feeds the
// junction through its other link; a lone link at a junction has none.
TEST_F(TwoPhaseKernels, JunctionEndsTakeTheFlowThatFeedsThem) {
  load_fluid(pipe_model(1));
  gar_massflowlinkflowrates(1) = 0.004;
  gar_massflowlinkflowrates(2) = 0.003;
  text_assign(gar_fluidnodestatuses(1), "Q");  // lone link 1
  FluxNumerators x = SMFLX1(1);
  EXPECT_EQ(x.first, 0.0);
  EXPECT_EQ(x.second, 0.0);
  text_assign(gar_fluidnodestatuses(1), "J");
  text_assign(gar_fluidnodestatuses(2), "Q");
  x = SMFLX1(2);  // node 2 is fed by link 1
  EXPECT_EQ(x.first, 0.004);
  EXPECT_EQ(x.second, 0.0);
  x = SMFLX1(1);  // link 1 arrives at the junction with its own flow
  EXPECT_EQ(x.first, 0.0);
  EXPECT_EQ(x.second, 0.004);
  gar_fluidnodemassflowsources(2) = 0.001;  // a feeding source adds
  EXPECT_EQ(SMFLX1(2).first, 0.005);
}

// An evaporative link takes Q / (hg - h_f); a first node already at hg gives
// no evaporation (no division by a vanishing latent heat).
TEST_F(TwoPhaseKernels, EvaporativeLawWithoutLatentHeatEvaporatesNothing) {
  load_separator(0.0);
  Work w(3, 2);
  gar_massflowlinktypes(1) = kEvaporativeLink;
  gar_massflowlinkevapheatfluxes(1) = 50.0;
  gar_fluidnodetemps(2) = ts_;
  FCMOMK(w.nodes, w.links, 1);
  const double hg = XENTHS(gar_fluidnodepressures(2), ts_, 1.0, water(), 2);
  EXPECT_NEAR(w.links.m(1), 50.0 / (hg - gar_fluidnodespecenthalpies(1)), 1.0e-15);
  gar_fluidnodespecenthalpies(1) = hg;
  FCMOMK(w.nodes, w.links, 1);
  EXPECT_EQ(w.links.m(1), 0.0);
  EXPECT_EQ(w.links.c(1), 0.0);
  EXPECT_EQ(w.links.o(1), 0.0);
}

// The density of water node k at pressure p and enthalpy h, as the node
// state is found from them: quality, temperature (one phase: XTEMP; two: the
// saturation temperature), density.
double density_at(std::int32_t k, double p, double h) {
  const std::int32_t node = FLAGS.NumThermalNodes + k;
  const double x = XGXPH(p, h, water(), node);
  const double t = (x == 0.0 || x == 1.0) ? XTEMP(p, h, x, water(), node) : XTEMPS(p, water(), node);
  return XRHO(p, t, x, water(), node);
}

// A node whose iterate lands on the other side of the saturated-liquid line
// from its state keeps the density its pressure rows solved for (the
// linearised new density at the iterate); its pressure iterate becomes the
// one at which water at the iterate's enthalpy has that density (to 1e-12),
// its enthalpy iterate stays. Both ways, at 167 degrees C: a two-phase node
// (quality 1e-5) whose iterate is subcooled liquid (a tank filling with
// liquid), and a liquid node at 1.4 MPa whose iterate is two-phase at 0.13
// MPa, where water at its enthalpy has some 7 kg/m3 (a linearisation of the
// stiff liquid while the answer is still two-phase). A node that stays on
// its side, and one of fixed pressure, keep their iterates; a density that is
// not positive cannot be placed (the node is named).
TEST_F(TwoPhaseKernels, ACrossingNodeKeepsTheDensityItsRowsSolvedFor) {
  load_separator(0.0);
  Work w(3, 2);
  const std::int32_t node = FLAGS.NumThermalNodes + 2;
  const double t = 167.0, ps = XPRESS(t, water(), node);
  const double hl = XENTHS(ps, t, 0.0, water(), node), hv = XENTHS(ps, t, 1.0, water(), node);
  struct Case {
    const char* name;
    double p, h, x, p_new, h_new;
    bool crosses;
  };
  const double h_liquid = XENTH(1.4e6, t, 0.0, water(), node);
  const Case cases[] = {
      {"two-phase to liquid", ps, hl + 1.0e-5 * (hv - hl), 1.0e-5, ps + 1.0e3, hl - 200.0, true},
      {"liquid to two-phase", 1.4e6, h_liquid, 0.0, 0.13e6, h_liquid + 100.0, true},
      {"liquid stays liquid", 1.4e6, h_liquid, 0.0, 1.5e6, h_liquid + 100.0, false},
      {"two-phase stays two-phase", ps, hl + 0.1 * (hv - hl), 0.1, ps + 1.0e3, hl + 0.11 * (hv - hl), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gar_fluidnodepressures(2) = c.p;
    gar_fluidnodespecenthalpies(2) = c.h;
    gar_fluidnodevapourqualities(2) = c.x;
    const double tc = c.x == 0.0 ? XTEMP(c.p, c.h, 0.0, water(), node) : XTEMPS(c.p, water(), node);
    XDRHO(c.h, water(), node, GLOR.PABS, c.p, c.x, GLOR.TABS, tc, w.nodes.drho_dh(2), w.nodes.drho_dp(2),
          w.nodes.rho(2));
    w.nodes.p_new(2) = c.p_new;
    w.nodes.h_new(2) = c.h_new;
    const double target = w.nodes.rho(2) + w.nodes.drho_dh(2) * (c.h_new - c.h) + w.nodes.drho_dp(2) * (c.p_new - c.p);
    // The fixed-pressure node 1 is given an iterate across the line as well.
    w.nodes.p_new(1) = gar_fluidnodepressures(1);
    w.nodes.h_new(1) = XENTHS(gar_fluidnodepressures(1), ts_, 1.0, water(), 1);
    EXPECT_EQ(cross_saturated_liquid_line(w.nodes), 0);
    EXPECT_EQ(w.nodes.p_new(1), gar_fluidnodepressures(1));
    EXPECT_EQ(w.nodes.h_new(2), c.h_new);
    if (c.crosses) {
      EXPECT_NE(w.nodes.p_new(2), c.p_new);
      EXPECT_NEAR(density_at(2, w.nodes.p_new(2), c.h_new), target, 1.0e-12 * target);
      EXPECT_GT(target, 890.0);
    } else {
      EXPECT_EQ(w.nodes.p_new(2), c.p_new);
    }
  }
  // The liquid-to-two-phase iterate as it came, far from the density of its rows.
  EXPECT_LT(density_at(2, 0.13e6, h_liquid + 100.0), 10.0);
  // No positive density to keep.
  w.nodes.rho(2) = 0.0;
  w.nodes.drho_dh(2) = 0.0;
  w.nodes.drho_dp(2) = 0.0;
  w.nodes.p_new(2) = 0.13e6;
  gar_fluidnodevapourqualities(2) = 0.0;
  EXPECT_EQ(cross_saturated_liquid_line(w.nodes), 2);
}

// The search of the crossing over densities given here, from a bracket of 1
// and 10 MPa whose lower end is just below the target (by 4E-6 of it) and
// whose upper end is far above it, so that the first secant point rounds onto
// the lower end. A density with a kink at 5 MPa, 1E39 times steeper above it,
// has a pressure that meets the tolerance, and the search returns it; one
// that jumps over the target at 5 MPa has none, and the search fails (NaN)
// rather than return an end of its bracket as placed.
TEST(TwoPhaseStates, TheCrossingSearchReturnsOnlyAPressureThatMeetsItsTolerance) {
  const double target = 1000.0, kink = 5.0e6;
  const auto kinked = [&](double p) { return target + (p - kink) * (p < kink ? 1.0e-9 : 1.0e30); };
  const auto jump = [&](double p) { return p < kink ? target - 4.0e-3 : 1.0e30; };
  EXPECT_EQ((1.0e6 * (kinked(1.0e7) - target) - 1.0e7 * (kinked(1.0e6) - target)) /
                ((kinked(1.0e7) - target) - (kinked(1.0e6) - target)),
            1.0e6);
  const double placed = pressure_of_density(kinked, target, 1.0e6, 1.0e7, 0.0);
  EXPECT_NEAR(kinked(placed), target, kCrossingTolerance * target);
  EXPECT_TRUE(std::isnan(pressure_of_density(jump, target, 1.0e6, 1.0e7, 0.0)));
  EXPECT_TRUE(std::isnan(pressure_of_density(jump, target, 1.0e7, 1.0e6, 0.0)));
}

// A density that does not rise with pressure at constant enthalpy (or is not
// a number) is no state of any fluid: the first such node is named.
TEST(TwoPhaseStates, ADensityThatFallsWithPressureIsNamed) {
  const std::int32_t kept = FLAGS.NumFluidNodes;
  FLAGS.NumFluidNodes = 3;
  std::vector<double> slopes = {1.0e-6, 2.0e-7, 3.0e-8};
  TwoPhaseNodes nodes;
  nodes.drho_dp = Vec<double>(slopes.data(), 3);
  EXPECT_EQ(falling_density(nodes), 0);
  for (const double bad : {0.0, -1.0e-9, std::nan("")}) {
    slopes[1] = bad;
    EXPECT_EQ(falling_density(nodes), 2) << bad;
  }
  FLAGS.NumFluidNodes = kept;
}

}  // namespace tna::testing::TNA_TEST_FILE_ID
