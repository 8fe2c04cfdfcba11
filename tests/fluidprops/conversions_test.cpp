// Enthalpy-temperature conversions and the derived quantities of the fluid
// solutions: T -> h -> T round trips for all ten fluids, the exact integral
// of the air specific-heat polynomial, the qualities at the saturation
// enthalpies, and the density derivatives against finite differences.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "fluidprops/conversion_steps.hpp"
#include "fluidprops/dispatch.hpp"
#include "fluidprops/dispatchers.hpp"
#include "fluidprops/liquid_range.hpp"
#include "fluidprops_fixture.hpp"
#include "tests/support/numbers.hpp"
#include "tests/support/run_end_guard.hpp"

namespace tna::testing::TNA_TEST_FILE_ID {
namespace {

class Conversions : public PropertyFixture {
 protected:
  void SetUp() override {
    PropertyFixture::SetUp();
    make_run_end_throw();
    GLOR.TABS = 273.15;
    GLOR.PABS = 101325.0;
  }
  static double Pabs(double P) { return P - GLOR.PABS; }  // absolute -> relative
  static double Tabs(double T) { return T - GLOR.TABS; }
};

// Critical temperatures (K) of the two-phase fluids, by fluid type number.
double critical_temperature(std::int32_t f) {
  switch (f) {
    case 1: return 405.4;
    case 2: return 647.1;
    case 5: return 471.1;
    case 6: return 418.8;
    case 7: return 385.1;
    case 8: return 451.5;
    case 9: return 369.2;
    case 10: return 355.3;
    default: return 0.0;
  }
}

TEST_F(Conversions, TemperatureEnthalpyTemperatureRoundTripOfTheTwoPhaseFluids) {
  int checked = 0;
  for (std::int32_t f : {1, 2, 5, 6, 7, 8, 9, 10}) {
    const double Tc = critical_temperature(f);
    for (const double reduced : {0.62, 0.75, 0.88, 0.95}) {
      const double Ts_abs = reduced * Tc;
      const double P = XPRESS(Tabs(Ts_abs), f, 0);
      const double Ts = XTEMPS(P, f, 0);
      // Liquid side below, vapour side above the saturation temperature.
      for (const double dT : {-25.0, -8.0, -1.5, 1.5, 8.0, 25.0, 60.0}) {
        const double X = dT < 0.0 ? 0.0 : 1.0;
        const double T = Ts + dT;
        reports().clear();
        const double h = XENTH(P, T, X, f, 0);
        const double back = XTEMP(P, h, X, f, 0);
        const std::string where =
            FTYPEC(f).str() + " P " + std::to_string(P + GLOR.PABS) + " T " + std::to_string(T + GLOR.TABS);
        EXPECT_NEAR(back, T, 0.002) << where;
        for (const Report& r : reports()) EXPECT_LT(r.severity, 4) << where << r.trimmed();
        // Enthalpy rises with temperature on both sides.
        if (dT < 0.0) {
          EXPECT_LT(h, XENTHS(P, Ts, 0.0, f, 0)) << where;
        } else {
          EXPECT_GT(h, XENTHS(P, Ts, 1.0, f, 0)) << where;
        }
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 8 * 4 * 7);
  reports().clear();
}

// A conversion integrates its own fluid's and phase's specific heat,
// whichever the conversion before it asked for: over 1 K either side of
// the saturation temperature, liquid and vapour in turn and fluid after
// fluid, the integral is XCP's at its middle times 1 K (Simpson's 1E-5, and
// the specific heat's curvature over the kelvin), where the liquid's and the
// vapour's specific heats lie 10 % and more apart.
TEST_F(Conversions, EachConversionIntegratesItsOwnPhasesSpecificHeat) {
  const std::int32_t fluids[] = {1, 2, 5, 6, 7, 8, 9, 10};
  // Each fluid's two phases in turn, then each phase's fluids in turn.
  std::vector<std::pair<std::int32_t, double>> asked;
  for (const std::int32_t f : fluids)
    for (const double X : {0.0, 1.0, 0.0}) asked.emplace_back(f, X);
  for (const double X : {1.0, 0.0})
    for (const std::int32_t f : fluids) asked.emplace_back(f, X);
  for (const auto& [f, X] : asked) {
    const double P = XPRESS(Tabs(0.75 * critical_temperature(f)), f, 0), Ts = XTEMPS(P, f, 0);
    const double T = X == 0.0 ? Ts - 10.0 : Ts + 10.0;
    EXPECT_NEAR(INTCP(P, T - 0.5, T + 0.5, X, f, 0), XCP(P, T, X, f, 0), 1.0e-4 * XCP(P, T, X, f, 0))
        << FTYPEC(f).str() << " X " << X;
  }
  for (const std::int32_t f : fluids) {
    const double P = XPRESS(Tabs(0.75 * critical_temperature(f)), f, 0), Ts = XTEMPS(P, f, 0);
    EXPECT_GT(std::fabs(XCP(P, Ts + 10.0, 1.0, f, 0) / XCP(P, Ts - 10.0, 0.0, f, 0) - 1.0), 0.1) << FTYPEC(f).str();
  }
  reports().clear();
}

TEST_F(Conversions, TemperatureEnthalpyTemperatureRoundTripOfTheGases) {
  for (std::int32_t f : {3, 4}) {
    for (const double P : {Pabs(2.0e4), Pabs(1.0e5), Pabs(2.0e6)}) {
      for (const double T_abs : {280.0, 300.0, 350.0, 450.0, 600.0}) {
        const double T = Tabs(T_abs);
        const double h = XENTH(P, T, 1.0, f, 0);
        EXPECT_NEAR(XTEMP(P, h, 1.0, f, 0), T, 0.002) << f << " " << T_abs;
      }
    }
  }
  // Humid air's saturation temperature 273.16 K comes back from the offsets
  // a rounding below the water-vapour specific-heat table: its range warning.
  for (const Report& r : reports()) {
    if (r.routine != "PCP02 ") ADD_FAILURE() << r.routine << " " << r.trimmed();
  }
  reports().clear();
}

TEST_F(Conversions, AirSpecificHeatIntegralIsThatOfItsPolynomial) {
  const double c[6] = {held(1112.3445f),      held(-0.7902267f),   held(0.0019743026f),
                       held(-1.7738141e-06f), held(7.353156e-10f), held(-1.1509e-13f)};
  auto primitive = [&](double T) {
    double sum = 0.0, power = T;
    for (int k = 0; k < 6; ++k) {
      sum += c[k] * power / (k + 1);
      power *= T;
    }
    return sum;
  };
  for (const auto& [T1, T2] : {std::pair{250.0, 300.0}, std::pair{300.0, 1500.0}, std::pair{1.0, 300.0},
                               std::pair{600.0, 280.0}, std::pair{299.0, 299.5}}) {
    const double exact = primitive(T2) - primitive(T1);
    const double got = INTCP(0.0, Tabs(T1), Tabs(T2), 1.0, 3, 0);
    EXPECT_NEAR(got, exact, 1e-5 * std::fabs(exact)) << T1 << " " << T2;
    EXPECT_NEAR(INTCP(0.0, Tabs(T2), Tabs(T1), 1.0, 3, 0), -got, 1e-9 * std::fabs(got));
  }
  // Equal ends: zero without asking for the specific heat (the liquid of air
  // would be a fatal report).
  EXPECT_EQ(INTCP(0.0, 20.0, 20.0, 0.0, 3, 0), 0.0);
  EXPECT_TRUE(quiet());
}

// The saturated states convert exactly: the vapour both ways, the liquid from
// its saturated enthalpy to the saturation temperature. The liquid's
// enthalpy at the saturation temperature is referenced to the saturated
// liquid at that temperature, whose saturation pressure meets P only as
// closely as the saturation-temperature table inverts the vapour-pressure
// correlation (1 mK): it is the saturated enthalpy within 0.1 J/kg.
TEST_F(Conversions, SaturationStatesConvertExactly) {
  for (std::int32_t f : {1, 2, 5, 6, 7, 8, 9, 10}) {
    const double P = Pabs(3.0e5);
    const double Ts = XTEMPS(P, f, 0);
    for (const double X : {0.0, 1.0}) {
      const double hs = XENTHS(P, Ts, X, f, 0);
      if (X == 1.0) {
        EXPECT_EQ(XGHPT1(P, Ts, X, f, 0), hs) << f;
      } else {
        EXPECT_NEAR(XGHPT1(P, Ts, X, f, 0), hs, 0.1) << f;
      }
      EXPECT_EQ(XGTPH1(P, hs, X, f, 0), Ts) << f;
    }
  }
  reports().clear();
}

TEST_F(Conversions, QualityFromPressureAndEnthalpyOrTemperature) {
  for (std::int32_t f : {1, 2, 5, 6, 7, 8, 9, 10}) {
    const double P = Pabs(5.0e5);
    const double Ts = XTEMPS(P, f, 0);
    const double hl = XENTHS(P, Ts, 0.0, f, 0);
    const double hv = XENTHS(P, Ts, 1.0, f, 0);
    EXPECT_EQ(XGXPH(P, hl, f, 0), 0.0);
    EXPECT_EQ(XGXPH(P, hl - 1000.0, f, 0), 0.0);
    EXPECT_EQ(XGXPH(P, hv, f, 0), 1.0);
    EXPECT_EQ(XGXPH(P, hv + 1000.0, f, 0), 1.0);
    EXPECT_NEAR(XGXPH(P, 0.5 * (hl + hv), f, 0), 0.5, 1e-12);
    EXPECT_NEAR(XGXPH(P, hl + 0.3 * (hv - hl), f, 0), 0.3, 1e-12);
    EXPECT_EQ(XGXPT(P, Ts, f, 0), 0.0);
    EXPECT_EQ(XGXPT(P, Ts - 5.0, f, 0), 0.0);
    EXPECT_EQ(XGXPT(P, std::nextafter(Ts, 1e9), f, 0), 1.0);
    EXPECT_EQ(XGXPT(P, kNaN, f, 0), 1.0);
  }
  EXPECT_TRUE(quiet());
}

// Density derivatives of one single-phase state against central differences:
// dρ/dh = (∂ρ/∂T)_p / cp and dρ/dp = ρ κ + (∂ρ/∂T)_p μ with κ = (∂ρ/∂p)_T / ρ
// and μ = (T (∂v/∂T)_p − v) / cp.
void expect_single_phase_derivatives(double P, double T, double X, std::int32_t f, double tolerance) {
  double dh = 0.0, dp = 0.0, rho = 0.0;
  XDRHO(0.0, f, 0, GLOR.PABS, P, X, GLOR.TABS, T, dh, dp, rho);
  EXPECT_EQ(rho, XRHO(P, T, X, f, 0));
  const double dT = 0.05, dP = 1.0e-4 * (P + GLOR.PABS);
  const double drho_dT = (XRHO(P, T + dT, X, f, 0) - XRHO(P, T - dT, X, f, 0)) / (2.0 * dT);
  const double drho_dP = (XRHO(P + dP, T, X, f, 0) - XRHO(P - dP, T, X, f, 0)) / (2.0 * dP);
  const double cp = XCP(P, T, X, f, 0);
  const double Ta = T + GLOR.TABS;
  const double mu = (-Ta / (rho * rho) * drho_dT - 1.0 / rho) / cp;
  const std::string where = FTYPEC(f).str() + " " + std::to_string(T);
  EXPECT_NEAR(dh, drho_dT / cp, tolerance * std::fabs(drho_dT / cp)) << where;
  const double want_dp = drho_dP + drho_dT * mu;
  EXPECT_NEAR(dp, want_dp, tolerance * std::fabs(want_dp)) << where;
}

TEST_F(Conversions, SinglePhaseDensityDerivativesAgreeWithDifferences) {
  expect_single_phase_derivatives(Pabs(2.0e5), Tabs(330.0), 1.0, 9, 0.01);  // R22 vapour
  expect_single_phase_derivatives(Pabs(1.0e5), Tabs(320.0), 1.0, 5, 0.01);  // R11 vapour
  expect_single_phase_derivatives(Pabs(5.0e4), Tabs(400.0), 1.0, 2, 0.01);  // water vapour
  expect_single_phase_derivatives(Pabs(2.0e5), Tabs(300.0), 1.0, 1, 0.01);  // ammonia vapour
  expect_single_phase_derivatives(Pabs(1.0e6), Tabs(300.0), 0.0, 2, 0.01);  // liquid water
  expect_single_phase_derivatives(Pabs(1.0e6), Tabs(280.0), 0.0, 9, 0.01);  // liquid R22
  reports().clear();
}

TEST_F(Conversions, AirDensityDerivativesAreThoseOfTheIdealGas) {
  for (const double P : {Pabs(1.0e5), Pabs(3.0e6)}) {
    for (const double T : {Tabs(250.0), Tabs(400.0)}) {
      double dh = 0.0, dp = 0.0, rho = 0.0;
      XDRHO(0.0, 3, 0, GLOR.PABS, P, 1.0, GLOR.TABS, T, dh, dp, rho);
      const double r = PRHO00(P, GLOR.PABS, T, GLOR.TABS);
      EXPECT_EQ(rho, r);
      EXPECT_EQ(dh, -r / ((T + GLOR.TABS) * PCP00(T, GLOR.TABS)));
      EXPECT_EQ(dp, r * (1.0 / (P + GLOR.PABS)));
    }
  }
  EXPECT_TRUE(quiet());
}

TEST_F(Conversions, TwoPhaseDensityDerivativesFollowTheHomogeneousDensity) {
  const std::int32_t f = 9;  // R22
  const double P = Pabs(5.0e5);
  const double Ts = XTEMPS(P, f, 0);
  const double rl = XRHOS(P, Ts, 0.0, f, 0), rv = XRHOS(P, Ts, 1.0, f, 0);
  const double hl = XENTHS(P, Ts, 0.0, f, 0), hv = XENTHS(P, Ts, 1.0, f, 0);
  auto homogeneous = [&](double H) {
    const double X = (H - hl) / (hv - hl);
    return 1.0 / (X / rv + (1.0 - X) / rl);
  };
  // The density at (P, H) with the saturation state of P.
  auto density_at = [&](double Pp, double H) {
    const double T2 = XTEMPS(Pp, f, 0);
    const double l = XENTHS(Pp, T2, 0.0, f, 0), v = XENTHS(Pp, T2, 1.0, f, 0);
    return XRHO(Pp, T2, (H - l) / (v - l), f, 0);
  };
  for (const double X : {0.1, 0.3, 0.49, 0.5, 0.8}) {
    const double H = hl + X * (hv - hl);
    double dh = 0.0, dp = 0.0, rho = 0.0;
    XDRHO(H, f, 0, GLOR.PABS, P, X, GLOR.TABS, Ts, dh, dp, rho);
    EXPECT_NEAR(rho, homogeneous(H), 1e-10 * rho);
    const double dH = 1.0;
    const double want_dh = (homogeneous(H + dH) - homogeneous(H - dH)) / (2.0 * dH);
    EXPECT_NEAR(dh, want_dh, 1e-5 * std::fabs(want_dh)) << X;
    // One-sided 0.1 % step: down below quality 0.5, up from it; close to the
    // central difference.
    const double step = 0.001 * (P + GLOR.PABS);
    const double delta = X < 0.5 ? -step : step;
    EXPECT_EQ(dp, (density_at(P + delta, H) - rho) / delta) << X;
    const double central = (density_at(P + step, H) - density_at(P - step, H)) / (2.0 * step);
    EXPECT_NEAR(dp, central, 0.02 * std::fabs(central)) << X;
  }
  // Within 1E-37 of 0 or 1 the single-phase formulas apply; 1E-30 is two-phase.
  double dh0 = 0.0, dp0 = 0.0, rho0 = 0.0, dh1 = 0.0, dp1 = 0.0, rho1 = 0.0;
  XDRHO(hl, f, 0, GLOR.PABS, P, 0.0, GLOR.TABS, Ts - 2.0, dh0, dp0, rho0);
  XDRHO(hl, f, 0, GLOR.PABS, P, 1.0e-30, GLOR.TABS, Ts - 2.0, dh1, dp1, rho1);
  const double T2 = Ts - 2.0;
  const double l = XRHOS(P, T2, 0.0, f, 0), v = XRHOS(P, T2, 1.0, f, 0);
  const double el = XENTHS(P, T2, 0.0, f, 0), ev = XENTHS(P, T2, 1.0, f, 0);
  EXPECT_EQ(dh1, rho1 * rho1 * (v - l) / ((ev - el) * (v * l)));
  EXPECT_NE(dh0, dh1);
  EXPECT_EQ(dh0, -((1.0 + rho0 * XJT(P, T2, 0.0, f, 0) * XCP(P, T2, 0.0, f, 0)) * rho0) /
                     ((T2 + GLOR.TABS) * XCP(P, T2, 0.0, f, 0)));
  reports().clear();
}

// Liquid water at 17 to 19.5 MPa and 20 to 300 degrees C lies inside the
// liquid's tables, though the saturation temperature of these pressures (352
// to 362 degrees C) lies beyond the specific-heat table (351.5 degrees C):
// T -> h -> T within the inverse's 2 mK with no report, also from a guess.
TEST_F(Conversions, LiquidWaterAboveSixteenMegapascalsInsideItsRangeConvertsWithoutReports) {
  for (const double P : {1.7e7, 1.8e7, 1.9e7, 1.95e7}) {
    for (const double T : {20.0, 100.0, 200.0, 250.0, 300.0}) {
      const std::string where = "P " + std::to_string(P) + " T " + std::to_string(T);
      const double h = XENTH(Pabs(P), T, 0.0, 2, 0);
      EXPECT_NEAR(XTEMP(Pabs(P), h, 0.0, 2, 0), T, 0.002) << where;
      EXPECT_NEAR(XTEMP_from(Pabs(P), h, 0.0, 2, 0, T + 40.0), T, 0.002) << where;
      EXPECT_TRUE(reports().empty()) << where << " " << (reports().empty() ? "" : reports().front().trimmed());
      reports().clear();
    }
  }
}

TEST_F(Conversions, TemperatureOfAnEnthalpyThatIsNotANumberEndsTheRunAtOnce) {
  for (const double H : {kNaN, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    reports().clear();
    EXPECT_EQ(run_end_status([&] { XGTPH1(Pabs(2.0e5), H, 1.0, 9, 0); }), 1) << H;
    // The liquid's inverse, water at 18 MPa, with and without a guess.
    EXPECT_EQ(run_end_status([&] { XGTPH1(Pabs(1.8e7), H, 0.0, 2, 0); }), 1) << H;
    EXPECT_EQ(run_end_status([&] { XTEMP_from(Pabs(1.8e7), H, 0.0, 2, 0, 200.0); }), 1) << H;
  }
  reports().clear();
}

// A first guess changes where the liquid's inverse starts, not where it
// stops: from any guess inside the liquid's tables the temperature is XTEMP's
// within the inverse's 1 mK step; a guess outside them (or not a number), and
// every state but a two-phase fluid's liquid, is XTEMP's to the bit.
TEST_F(Conversions, TemperatureFromAGuessIsTheInversesWithinItsTolerance) {
  struct State {
    std::int32_t f;
    double P, T, X;
  };
  const State states[] = {{2, 2.0e5, 20.0, 0.0}, {2, 9.0e6, 280.0, 0.0}, {2, 1.9e7, 150.0, 0.0}, {1, 1.0e6, -10.0, 0.0},
                          {9, 2.0e6, 0.0, 0.0},  {2, 2.0e5, 200.0, 1.0}, {3, 1.0e5, 50.0, 1.0},  {7, 5.0e5, 60.0, 1.0}};
  for (const State& s : states) {
    const double P = Pabs(s.P);
    const double h = XENTH(P, s.T, s.X, s.f, 0);
    const double cold = XTEMP(P, h, s.X, s.f, 0);
    const bool liquid = s.X <= 0.0;
    for (const double guess : {s.T, s.T + 0.0004, s.T - 3.0, s.T + 25.0, cold - 60.0}) {
      const std::string where = FTYPEC(s.f).str() + " P " + std::to_string(s.P) + " T " + std::to_string(s.T) +
                                " guess " + std::to_string(guess);
      const double warm = XTEMP_from(P, h, s.X, s.f, 0, guess);
      if (liquid) {
        EXPECT_NEAR(warm, cold, 0.001) << where;
      } else {
        EXPECT_EQ(warm, cold) << where;
      }
    }
    for (const double guess : {kNaN, -300.0, 1.0e4}) EXPECT_EQ(XTEMP_from(P, h, s.X, s.f, 0, guess), cold) << guess;
  }
  for (const Report& r : reports()) EXPECT_LT(r.severity, 4) << r.trimmed();
}

// Which fluids have a liquid, and the ends of the tables their liquid and
// saturation line are built from (the grids of the saturated-liquid
// enthalpy PETHnn and the saturation temperature PTSnn, absolute Pa): every
// fluid with a liquid has its own, and asking for those of any other fluid
// type number (a gas, or a number that names no fluid) is an error.
TEST_F(Conversions, EveryFluidWithALiquidHasItsOwnTablesAndNoOtherNumberHasAny) {
  struct Fluid {
    std::int32_t type;
    bool liquid;
    double enthalpy_end, saturation_start, saturation_end;
  };
  const Fluid fluids[] = {
      {1, true, 11000000.0, 10000.0, 11100000.0},
      {2, true, 20090810.0, 610.0, 20090810.0},
      {3, false, 0.0, 0.0, 0.0},
      {4, false, 0.0, 0.0, 0.0},
      {5, true, 4183710.0, 610.0, 4499416.0},
      {6, true, 3190645.0, 610.0, 3299416.0},
      {7, true, 4091308.0, 610.0, 4199416.0},
      {8, true, 5200000.0, 610.0, 5199416.0},
      {9, true, 4899610.0, 610.0, 4999416.0},
      {10, true, 3983710.0, 610.0, 4199416.0},
      {0, false, 0.0, 0.0, 0.0},
      {11, false, 0.0, 0.0, 0.0},
      {-1, false, 0.0, 0.0, 0.0},
  };
  for (const Fluid& f : fluids) {
    SCOPED_TRACE(f.type);
    EXPECT_EQ(fluidprops::has_liquid(f.type), f.liquid);
    if (!f.liquid) {
      EXPECT_EQ(run_end_status([&] { fluidprops::liquid_tables_of(f.type); }), 1);
      EXPECT_EQ(run_end_status([&] { fluidprops::saturation_line(f.type); }), 1);
      continue;
    }
    const fluidprops::LiquidTables& tables = fluidprops::liquid_tables_of(f.type);
    EXPECT_NEAR(tables.p_high, std::min(f.enthalpy_end, f.saturation_end), 1.0e-8 * f.saturation_end);
    const fluidprops::SaturationLine& line = fluidprops::saturation_line(f.type);
    EXPECT_EQ(line.p_low, f.saturation_start);
    EXPECT_EQ(line.p_high, f.saturation_end);
    // The critical point is that of the saturation-pressure correlation:
    // above its temperature the correlation answers with its pressure.
    EXPECT_EQ(XPRESS(Tabs(line.t_critical + 1.0), f.type, 0) + GLOR.PABS, line.p_critical);
    EXPECT_LT(XPRESS(Tabs(line.t_critical - 1.0), f.type, 0) + GLOR.PABS, line.p_critical);
  }
  reports().clear();
}

// The specific-heat tables of temperature behind XCP, by fluid and phase: a
// table routine for every liquid and for the vapours of water, R21 and
// ammonia (PCP01 ... PCP16), the Martin-Hou specific heat for the other
// vapours and the polynomials of air and humid air, which hold everywhere.
// Where there is a table its ends are the routine's: half a kelvin beyond
// them XCP warns of its range and gives the end value, half a kelvin inside
// them it answers without a report.
TEST_F(Conversions, TheSpecificHeatTableBehindXcpIsTheOneItsRoutineClampsAt) {
  struct Phase {
    std::int32_t f;
    double X;
    bool clamped;
  };
  const Phase phases[] = {{1, 0.0, true},  {1, 1.0, true},  {2, 0.0, true},   {2, 1.0, true},  {3, 1.0, false},
                          {4, 0.0, false}, {5, 0.0, true},  {5, 1.0, false},  {6, 0.0, true},  {6, 1.0, false},
                          {7, 0.0, true},  {7, 1.0, false}, {8, 0.0, true},   {8, 1.0, true},  {9, 0.0, true},
                          {9, 1.0, false}, {10, 0.0, true}, {10, 1.0, false}, {2, 0.5, false}, {0, 0.0, false}};
  const double P = Pabs(2.0e5);
  for (const Phase& ph : phases) {
    SCOPED_TRACE(std::to_string(ph.f) + " X " + std::to_string(ph.X));
    const SpecificHeatTable table = XCP_table(ph.X, ph.f);
    EXPECT_EQ(table.clamped, ph.clamped);
    if (!table.clamped) continue;
    reports().clear();
    const double below = XCP(P, Tabs(table.low - 0.5), ph.X, ph.f, 0);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports().front().routine.substr(0, 3), "PCP");
    EXPECT_EQ(XCP(P, Tabs(table.low - 100.0), ph.X, ph.f, 0), below);
    reports().clear();
    const double above = XCP(P, Tabs(table.high + 0.5), ph.X, ph.f, 0);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(XCP(P, Tabs(table.high + 100.0), ph.X, ph.f, 0), above);
    reports().clear();
    XCP(P, Tabs(table.low + 0.5), ph.X, ph.f, 0);
    XCP(P, Tabs(table.high - 0.5), ph.X, ph.f, 0);
    EXPECT_TRUE(quiet());
  }
  reports().clear();
}

// Liquid water's specific heat (PCP01) from 20 degrees C to beyond its
// table's last point, 624.66 K, where it holds its last value 10680.53 (as a
// single-precision number): the integral is that over the table, here a
// fine trapezoid sum of XCP inside it, plus the last value times the rest
// of the way, and the conversion warns once. Below the first point, 273.16
// K, the first value 4198.12 holds. Infinite ends give infinite integrals,
// and an end that is not a number no number, each with one warning: nothing
// beyond the table is sampled.
TEST_F(Conversions, AnIntegralBeyondTheSpecificHeatTableTakesItsEndValueWithOneWarning) {
  const double P = Pabs(2.0e5), first = held(4198.12f), last = held(10680.53f);
  const double low = 273.16, high = 624.66;
  auto table_integral = [&](double a, double b) {
    const int n = 20000;
    const double h = (b - a) / n;
    double sum = 0.5 * (XCP(P, Tabs(a), 0.0, 2, 0) + XCP(P, Tabs(std::nextafter(b, a)), 0.0, 2, 0));
    for (int i = 1; i < n; ++i) sum += XCP(P, Tabs(a + i * h), 0.0, 2, 0);
    return sum * h;
  };
  const double inside = table_integral(293.15, high);
  EXPECT_TRUE(quiet());
  struct Case {
    double T1, T2, expected;
    std::size_t warnings;
  };
  const Case cases[] = {
      {293.15, 700.0, inside + last * (700.0 - high), 1},
      {700.0, 293.15, -(inside + last * (700.0 - high)), 1},
      {650.0, 700.0, last * 50.0, 1},
      {200.0, 700.0, first * (low - 200.0) + table_integral(low, high) + last * (700.0 - high), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.T1) + " to " + std::to_string(c.T2));
    reports().clear();
    EXPECT_NEAR(INTCP(P, Tabs(c.T1), Tabs(c.T2), 0.0, 2, 0), c.expected, 1.0e-5 * std::fabs(c.expected));
    EXPECT_EQ(reports().size(), c.warnings);
    for (const Report& r : reports()) {
      EXPECT_EQ(r.routine, "PCP01 ");
      EXPECT_EQ(r.severity, 2);
    }
  }
  const double inf = std::numeric_limits<double>::infinity();
  for (const double T2 : {1.0e308, inf, -inf, -1.0e308, kNaN}) {
    SCOPED_TRACE(T2);
    reports().clear();
    const double got = INTCP(P, 20.0, T2, 0.0, 2, 0);
    if (std::isnan(T2)) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_EQ(got, T2 > 0.0 ? inf : -inf);
    }
    EXPECT_EQ(reports().size(), 1u);
  }
  reports().clear();
}

// Beyond the vapour's specific-heat table (water, PCP02, to 624.41 K) the
// enthalpy rises by the table's last value per kelvin: T -> h -> T comes
// back within the inverse's 1 mK, with a few warnings, however far.
TEST_F(Conversions, TemperatureEnthalpyTemperatureRoundTripBeyondTheVapourTable) {
  const double P = Pabs(2.0e5);
  for (const double T_abs : {700.0, 2000.0, 1.0e6}) {
    SCOPED_TRACE(T_abs);
    reports().clear();
    const double h = XENTH(P, Tabs(T_abs), 1.0, 2, 0);
    EXPECT_NEAR(XTEMP(P, h, 1.0, 2, 0), Tabs(T_abs), 0.001);
    EXPECT_LE(reports().size(), 10u);
    for (const Report& r : reports()) EXPECT_EQ(r.severity, 2) << r.trimmed();
  }
  reports().clear();
}

// ---- the numerical steps over a closed-form specific heat ----

struct ClosedFormCp {
  double (*cp)(double);
  int evaluations = 0;
  double at(double T) {
    ++evaluations;
    return cp(T);
  }
  double end(double T) { return at(T); }
};

TEST(ConversionSteps, ConstantSpecificHeatIntegratesInTwoLevels) {
  ClosedFormCp c{[](double) { return 1234.5; }};
  EXPECT_NEAR(fluidprops::simpson_integral(c, 10.0, 30.0), 1234.5 * 20.0, 1e-9);
  EXPECT_EQ(c.evaluations, 2 + 1 + 2);
  c.evaluations = 0;
  EXPECT_NEAR(fluidprops::simpson_integral(c, 30.0, 10.0), -1234.5 * 20.0, 1e-9);
  // One Newton step: the remainder after the first step is zero.
  c.evaluations = 0;
  EXPECT_NEAR(fluidprops::newton_temperature(c, 5.0, 1234.5 * 7.0, 7.0), 12.0, 1e-9);
  EXPECT_EQ(c.evaluations, 5 + 1);
  // A first step below 1 mK returns at once.
  c.evaluations = 0;
  EXPECT_EQ(fluidprops::newton_temperature(c, 5.0, 1.0, 0.0009), 5.0009);
  EXPECT_EQ(c.evaluations, 0);
}

TEST(ConversionSteps, QuarticIntegrandWithinTheRelativeTolerance) {
  ClosedFormCp c{[](double T) { return 5.0 * T * T * T * T; }};
  EXPECT_NEAR(fluidprops::simpson_integral(c, 1.0, 3.0), 243.0 - 1.0, 242.0 * 1e-5);
  EXPECT_LE(c.evaluations, 1025);
}

// A specific heat like that of a cube root about 300 K (smoothed over 1 K):
// Newton steps overshoot back and forth, so the remainder changes sign and
// the solution bisects.
double cube_root_like(double T) {
  const double x = T - 300.0;
  return (1.0 / 3.0) * std::pow(x * x + 1.0, -1.0 / 3.0);
}

TEST(ConversionSteps, OvershootingNewtonStepsEndInBisection) {
  // The enthalpy of 300 K above 250 K, integrated finely.
  const int n = 200000;
  const double h = 50.0 / n;
  double dh = cube_root_like(250.0) + cube_root_like(300.0);
  for (int i = 1; i < n; ++i) dh += (i % 2 == 1 ? 4.0 : 2.0) * cube_root_like(250.0 + i * h);
  dh *= h / 3.0;
  ClosedFormCp c{cube_root_like};
  const double dT0 = dh / cube_root_like(250.0);
  // Plain Newton on a cube root diverges: a first step lands far beyond.
  EXPECT_GT(250.0 + dT0, 350.0);
  const double T = fluidprops::newton_temperature(c, 250.0, dh, dT0);
  EXPECT_NEAR(T, 300.0, 0.005);
}

// The liquid's bracketed Newton steps over a closed-form enthalpy
// h = 4000 T + 2 T^2 (cp = 4000 + 4 T), whose root for H is known: from a
// guess within 1 mK of it one enthalpy is enough; from far off the steps
// still stop within 1 mK of it.
struct ClosedFormLiquid {
  int evaluations = 0;
  double enthalpy(double T) {
    ++evaluations;
    return 4000.0 * T + 2.0 * T * T;
  }
  double cp(double T) { return 4000.0 + 4.0 * T; }
};

TEST(ConversionSteps, BracketedNewtonStepsFromAGuessAtTheAnswerTakeOneEnthalpy) {
  const double root = 123.456, H = 4000.0 * root + 2.0 * root * root;
  for (const auto& [guess, most] :
       {std::pair{root + 4.0e-4, 1}, std::pair{root - 2.0, 3}, std::pair{root + 80.0, 5}, std::pair{-500.0, 6}}) {
    ClosedFormLiquid liquid;
    EXPECT_NEAR(fluidprops::bracketed_newton_temperature(liquid, H, guess), root, 1.0e-3) << guess;
    EXPECT_GE(liquid.evaluations, 1) << guess;
    EXPECT_LE(liquid.evaluations, most) << guess;
  }
  RunEndThrows guard;
  ClosedFormLiquid liquid;
  EXPECT_EQ(run_end_status([&] { fluidprops::bracketed_newton_temperature(liquid, H, kNaN); }), 1);
  EXPECT_EQ(run_end_status([&] { fluidprops::bracketed_newton_temperature(liquid, kNaN, root); }), 1);
}

TEST(ConversionSteps, RunawaysEndInTheUnrecoverableErrorAtOnce) {
  RunEndThrows guard;
  // A first step that is not finite.
  ClosedFormCp zero{[](double) { return 0.0; }};
  EXPECT_EQ(run_end_status([&] { fluidprops::newton_temperature(zero, 300.0, 100.0, 100.0 / 0.0); }), 1);
  // A step that no longer moves the temperature (1E20 K plus 100 K).
  ClosedFormCp one{[](double) { return 1.0; }};
  EXPECT_EQ(run_end_status([&] { fluidprops::newton_temperature(one, 1.0e20, 100.0, 100.0); }), 1);
  EXPECT_LT(one.evaluations, 10);
  // Newton creeping towards a root where the specific heat vanishes (x^5
  // from 1E20 K): linear convergence by 4/5 a step, stopped by the cap.
  ClosedFormCp quartic{[](double T) { return 5.0 * T * T * T * T; }};
  EXPECT_EQ(run_end_status([&] { fluidprops::newton_temperature(quartic, -1.0, 1.0, 1.0e20); }), 1);
  EXPECT_LT(quartic.evaluations, (fluidprops::kNewtonCap + 2) * 1025);
  // A specific heat that is not a number.
  ClosedFormCp nan{[](double) { return std::numeric_limits<double>::quiet_NaN(); }};
  EXPECT_EQ(run_end_status([&] { fluidprops::newton_temperature(nan, 300.0, 100.0, 10.0); }), 1);
}

// A specific heat from a table over [10, 30), 100 + 2 T there (Simpson's
// rule integrates it exactly), with its end values beyond: 120 below 10,
// 160 from 30 on and for a temperature that is not a number.
struct ClampedCp {
  int evaluations = 0;
  double at(double T) {
    ++evaluations;
    if (T < 10.0) return 120.0;
    if (!(T < 30.0)) return 160.0;
    return 100.0 + 2.0 * T;
  }
  double end(double T) { return at(T); }
  bool holds(double T) const { return T >= 10.0 && T < 30.0; }
  double first_held() const { return 10.0; }
  double last_held() const { return std::nextafter(30.0, 0.0); }
};

// The primitive of ClampedCp's table, 100 T + T^2.
double clamped_primitive(double T) { return 100.0 * T + T * T; }

TEST(ConversionSteps, AnIntegralBeyondTheTableEvaluatesTheEndValueOnceASide) {
  const double inside = clamped_primitive(30.0) - clamped_primitive(10.0);  // 2800
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double T1, T2, expected;
    int evaluations;
  };
  const Case cases[] = {
      {12.0, 28.0, clamped_primitive(28.0) - clamped_primitive(12.0), 5},  // as before: two levels
      {0.0, 50.0, 120.0 * 10.0 + inside + 160.0 * 20.0, 5 + 2},
      {50.0, 0.0, -(120.0 * 10.0 + inside + 160.0 * 20.0), 5 + 2},
      {20.0, 40.0, clamped_primitive(30.0) - clamped_primitive(20.0) + 160.0 * 10.0, 5 + 1},
      {0.0, 5.0, 120.0 * 5.0, 1},
      {40.0, 1.0e300, 160.0 * 1.0e300, 1},
      {20.0, inf, inf, 5 + 1},
      {20.0, -inf, -inf, 5 + 1},
      {-inf, inf, inf, 5 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.T1) + " to " + std::to_string(c.T2));
    ClampedCp cp;
    const double got = fluidprops::simpson_integral(cp, c.T1, c.T2);
    if (std::isinf(c.expected)) {
      EXPECT_EQ(got, c.expected);
    } else {
      EXPECT_NEAR(got, c.expected, 1.0e-12 * std::fabs(c.expected));
    }
    EXPECT_EQ(cp.evaluations, c.evaluations);
  }
  for (const auto& [T1, T2] : {std::pair{20.0, kNaN}, std::pair{kNaN, 20.0}, std::pair{kNaN, kNaN}}) {
    ClampedCp cp;
    EXPECT_TRUE(std::isnan(fluidprops::simpson_integral(cp, T1, T2)));
    EXPECT_EQ(cp.evaluations, 1);
  }
}

// Newton's temperature search beyond the table: the enthalpy rises there by
// the end value per kelvin, so the steps land on the answer at once, and
// the search ends after a few evaluations, not a thousand per step.
TEST(ConversionSteps, ATemperatureBeyondTheTableIsFoundInAFewEvaluations) {
  for (const double T : {45.0, 1.0e4, 1.0e6}) {
    SCOPED_TRACE(T);
    ClampedCp cp;
    const double dh = clamped_primitive(30.0) - clamped_primitive(20.0) + 160.0 * (T - 30.0);
    EXPECT_NEAR(fluidprops::newton_temperature(cp, 20.0, dh, dh / cp.at(20.0)), T, 0.001);
    EXPECT_LE(cp.evaluations, 30);
  }
}

}  // namespace
}  // namespace tna::testing::TNA_TEST_FILE_ID
