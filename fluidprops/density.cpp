// Air density, vapour densities (Martin-Hou, water virial, ammonia virial)
// and compressed-liquid densities.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <string>

#include "fluidprops/data/tables.hpp"
#include "fluidprops/dispatch.hpp"
#include "fluidprops/dispatchers.hpp"
#include "fluidprops/fluidprops.hpp"
#include "fluidprops/kept_density.hpp"
#include "fluidprops/martin_hou.hpp"
#include "fluidprops/report.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"

namespace tna {
namespace {

using namespace fluidprops;
using fluidprops::formatted;
using fluidprops::report;

double martin_hou_density(const MartinHouEnglish& c, double PABS, double P, double TABS, double T) {
  return PFRHOV(c.A.data(), c.B.data(), c.C.data(), c.k, P + PABS, c.R, T + TABS, c.Tc, c.b);
}

// Compressed liquid water from its saturated liquid at the same temperature,
// density rho_sat and isothermal compressibility kappa_sat (IAPWS-IF97
// tables), x = kappa_sat (P - Psat) above the saturation pressure:
//
//   rho = rho_sat (1 + A x) / (1 + B x),  A = (K' + 1) / 2, B = (K' - 1) / 2,
//
// whose bulk modulus (1 + A x)(1 + B x) / kappa_sat rises with pressure by
// K' = kWaterModulusSlope at the saturation pressure (and a little faster
// above), which stays within 0.2 % of IAPWS-IF97 from 0 to 300 degrees C and
// up to 20 MPa. Below the saturation pressure (stretched liquid, as the
// iterations of the fluid solutions may ask for) rho_sat / (1 - x), positive
// at every pressure and joined to the form above with its value and slope.
constexpr double kWaterModulusSlope = 7.0;
constexpr double kWaterA = (kWaterModulusSlope + 1.0) / 2.0;
constexpr double kWaterB = (kWaterModulusSlope - 1.0) / 2.0;

double compressed_water(double rho_sat, double kappa_sat, double dp) {
  const double x = kappa_sat * dp;
  if (x >= 0.0) return rho_sat * (1.0 + kWaterA * x) / (1.0 + kWaterB * x);
  return rho_sat / (1.0 - x);
}

// Its isothermal compressibility (1/rho) (d rho / dp) at constant temperature.
double compressed_water_kappa(double kappa_sat, double dp) {
  const double x = kappa_sat * dp;
  if (x >= 0.0) return kappa_sat / ((1.0 + kWaterA * x) * (1.0 + kWaterB * x));
  return kappa_sat / (1.0 - x);
}

// Iteration caps: both iterations converge in a handful of steps wherever
// their equations have a vapour root; beyond these they are taken as failed.
constexpr int kSecantCap = 100;
constexpr int kNewtonCap = 100;

}  // namespace

double PRHO00(double P, double PABS, double T, double TABS) {
  double Tabs = T + TABS;
  if (Tabs < 1.0) {
    report("Temperature less than minimum temperature@ Temperature = " + formatted("(F10.2)", T) +
               ": Minimum temperature assumed.",
           255, 0, 2, 1, "PRHO00");
    Tabs = 1.0;
  }
  return (P + PABS) / (287.04 * Tabs);
}

double PEOS(const double* A, const double* B, const double* C, double k, double R, double T, double Tc, double v,
            double b) {
  const double e = std::exp(-k * T / Tc);
  const double w = v - b;
  const double w2 = w * w;
  const double w3 = w2 * w;
  const double w4 = w3 * w;
  const double w5 = w4 * w;
  return R * T / w + (A[0] + B[0] * T + C[0] * e) / w2 + (A[1] + B[1] * T + C[1] * e) / w3 +
         (A[2] + B[2] * T + C[2] * e) / w4 + (A[3] + B[3] * T + C[3] * e) / w5;
}

double PFRHOV(const double* A, const double* B, const double* C, double k, double P, double R, double T, double Tc,
              double b) {
  const double TR = static_cast<double>(1.8f) * T;
  const double p = static_cast<double>(1.45E-4f) * P;
  const double tolerance = static_cast<double>(1.0E-5f);
  double v0 = R * TR / p + b;
  double p0 = PEOS(A, B, C, k, R, TR, Tc, v0, b);
  double v1 = v0 * p0 / p;
  double p1 = PEOS(A, B, C, k, R, TR, Tc, v1, b);
  double v2 = v1;
  LoopGuard guard("PFRHOV");
  for (int pass = 0;; ++pass) {
    guard.tick();
    // A secant step needs two different finite pressures; a first guess that
    // already meets the pressure leaves them equal and is the answer.
    if (!(std::isfinite(p0) && std::isfinite(p1) && std::isfinite(v1))) ERROR("PFRHOV");
    if (p1 == p0) {
      if (std::fabs(p1 / p - 1.0) < tolerance) {
        v2 = v1;
        break;
      }
      ERROR("PFRHOV");
    }
    if (pass >= kSecantCap) ERROR("PFRHOV");
    v2 = v0 + (p - p0) * (v1 - v0) / (p1 - p0);
    const double p2 = PEOS(A, B, C, k, R, TR, Tc, v2, b);
    v0 = v1;
    v1 = v2;
    if (std::fabs(p2 / p - 1.0) < tolerance) break;
    p0 = p1;
    p1 = p2;
  }
  // A converged volume at or below the co-volume (a pressure that is not
  // positive) is no vapour state.
  const double rho = (1.0 / v2) / static_cast<double>(0.06243f);
  if (!(rho > 0.0) || !std::isfinite(rho) || !(v2 > b)) ERROR("PFRHOV");
  return rho;
}

double PROS04(double PABS, double P, double TABS, double T) { return martin_hou_density(kMhR11, PABS, P, TABS, T); }
double PROS06(double PABS, double P, double TABS, double T) { return martin_hou_density(kMhR12, PABS, P, TABS, T); }
double PROS08(double PABS, double P, double TABS, double T) { return martin_hou_density(kMhR21, PABS, P, TABS, T); }
double PROS10(double PABS, double P, double TABS, double T) { return martin_hou_density(kMhR22, PABS, P, TABS, T); }
double PROS12(double PABS, double P, double TABS, double T) { return martin_hou_density(kMhR114, PABS, P, TABS, T); }
double PROS14(double PABS, double P, double TABS, double T) { return martin_hou_density(kMhR502, PABS, P, TABS, T); }

double PROS02(double PABS, double P, double TABS, double T) {
  constexpr double R = 461.5;
  double Pabs = P + PABS;
  if (Pabs > 1.0E7) {
    std::string value = formatted("(G12.6)", P);
    report("Pressure out of range for fluid property function@Superheated water density: pressure = " +
               fluidprops::padded(value, 20),
           255, 0, 2, 1, "PROS02");
    Pabs = 1.0E7;
  }
  double Tabs = T + TABS;
  if (Tabs < 273.15 || Tabs > 1073.15) {
    const int number = Tabs < 273.15 ? 2 : 3;
    report("Temperature out of range for fluid property function@Superheated water density: temperature = " +
               fluidprops::padded(formatted("(F12.2)", T), 20),
           255, 0, 2, number, "PROS02");
    Tabs = Tabs < 273.15 ? 273.15 : 1073.15;
  }
  // A state that is not a number has no density to iterate for.
  if (!std::isfinite(Pabs) || !std::isfinite(Tabs)) ERROR("PROS02");

  const double theta = 1500.0 / Tabs;
  const double tau = Tabs / 647.286;
  const double Bv = -4.882E-4 * theta -
                    9.42E-4 * std::exp(theta) * std::pow(1.0 - std::exp(-theta), 2.5) / std::sqrt(theta) +
                    0.0015 / (1.0 + Tabs / 10000.0);
  const double Cv = 1.5E-6 + 1.772 * (tau - 0.8978) * std::exp(-11.16 * tau);
  const double RT = R * Tabs;
  const double d = 1.0 + 4.0 * Bv * Pabs / RT;
  double rho = d > 0.0 ? (std::sqrt(d) - 1.0) / (2.0 * Bv) : -1.0 / (2.0 * Bv);

  bool converged = false;
  LoopGuard guard("PROS02");
  for (int pass = 0; pass < kNewtonCap; ++pass) {
    guard.tick();
    const double delta =
        (RT * rho * (1.0 + Bv * rho + Cv * rho * rho) - Pabs) / (RT + 2.0 * RT * Bv * rho + 3.0 * RT * Cv * rho * rho);
    rho = rho - delta;
    if (!std::isfinite(rho)) break;
    if (std::fabs(delta) <= 0.001) {
      converged = true;
      break;
    }
  }
  if (converged && rho > 0.0) return rho;
  // No vapour root of the virial equation at this state (far into the
  // compressed liquid): the ideal-gas density at the same state, with a warning.
  report("Density iteration failed for fluid property function@Superheated water density: ideal-gas density assumed",
         255, 0, 2, 4, "PROS02");
  return Pabs / RT;
}

double PB16(node_t node, double T, double TABS) {
  const double Tabs = T + TABS;
  if (Tabs < 195.0) {
    report("Temperature too low for 2nd Virial Coefficient of ammonia@Temperature = " + formatted("(F10.2)", T), 255,
           node, 2, 1, "PB16  ");
    return -1.020038;
  }
  if (!(Tabs < 700.0)) {  // also a temperature that is not a number
    report("Temperature too high for 2nd Virial Coefficient of ammonia@Temperature = " + formatted("(F10.2)", T), 255,
           node, 2, 2, "PB16  ");
    return -0.0334;
  }
  const auto& t = data::PB16_1;
  // Rounding just below 700 K must not take the cell past the last pair.
  const int i = std::min(static_cast<int>((Tabs - 195.0) / 5.0), static_cast<int>(t.size()) - 2);
  return 0.001 * (t[i] + (t[i + 1] - t[i]) / 5.0 * (Tabs - (195.0 + 5.0 * i)));
}

double PROS16(node_t node, double PABS, double P, double TABS, double T) {
  constexpr double M = 17.03;
  constexpr double Ru = 8314.4;
  const fluidprops::Dispatch& x = fluidprops::dispatch();
  const std::int32_t ammonia = x.FTYPEI("AMMONIA");  // blank-padded comparison
  const double Ts = x.XTEMPS(P, ammonia, node);
  const double band = 5.0 + 0.6 * (P + PABS) / 100000.0;
  double factor = 1.0;
  if (std::fabs(T - Ts) < band) {
    const double rhos = x.XRHOS(P, Ts, 1.0, ammonia, node);
    const double Bs = PB16(node, Ts, TABS);
    const double y = (Ts + band - T) / band;
    factor = 1.0 + y * y * ((M / rhos - Ru * (Ts + TABS) / (P + PABS)) / Bs - 1.0);
  }
  return M / (Ru * (T + TABS) / (P + PABS) + factor * PB16(node, T, TABS));
}

double PROL01(double P, double PABS, double T, double TABS) {
  const double Ps = PSAT02(PABS, TABS, T);
  const double kappa = PKT01(0, T, TABS);
  const double rhos = PRHO01(0, T, TABS);
  return compressed_water(rhos, kappa, P - Ps);
}

double compressed_water_compressibility(node_t node, double P, double PABS, double T, double TABS) {
  const double Ps = PSAT02(PABS, TABS, T);
  const double kappa = PKT01(node, T, TABS);
  return compressed_water_kappa(kappa, P - Ps);
}

double KeptDensity::operator()(double P, double T, double X, std::int32_t ftype, std::int32_t node) {
  // The liquid (X <= 0) of water: what XRHO selects, PROL01, with its
  // offsets applied and removed as the generated routine applies them.
  if (ftype != fluidprops::kWater || !(X <= 0.0)) return XRHO(P, T, X, ftype, node);
  const double PABS = GLOR.PABS, TABS = GLOR.TABS;
  const double Pm = (P + PABS) - PABS;
  const double Tm = (T + TABS) - TABS;
  const std::uint64_t t_bits = std::bit_cast<std::uint64_t>(Tm), pabs_bits = std::bit_cast<std::uint64_t>(PABS),
                      tabs_bits = std::bit_cast<std::uint64_t>(TABS);
  if (!kept_ || t_bits != t_bits_ || pabs_bits != pabs_bits_ || tabs_bits != tabs_bits_) {
    const std::uint64_t reports = fluidprops::report_count();
    p_sat_ = PSAT02(PABS, TABS, Tm);
    kappa_sat_ = PKT01(0, Tm, TABS);
    rho_sat_ = PRHO01(0, Tm, TABS);
    kept_ = fluidprops::report_count() == reports;
    t_bits_ = t_bits;
    pabs_bits_ = pabs_bits;
    tabs_bits_ = tabs_bits;
  }
  return compressed_water(rho_sat_, kappa_sat_, Pm - p_sat_);
}

double PROL15(node_t node, double PABS, double P, double TABS, double T) {
  const double Ps = PSAT16(PABS, TABS, T);
  const double rhos = PRHO15(node, T, TABS);
  const double kappa = PKT15(node, T, TABS);
  return rhos * (1.0 + kappa * (P - Ps));
}

double PROL03(node_t node, double PABS, double P, double TABS, double T) {
  const double Ps = PSAT04(PABS, TABS, T) + PABS;
  const double rhos = PRHO03(node, T, TABS);
  return PRHOL(0.1871, P + PABS, 4415000.0, Ps, T + TABS, 471.19, 1.0 / rhos);
}
double PROL05(node_t node, double PABS, double P, double TABS, double T) {
  const double Ps = PSAT06(PABS, TABS, T) + PABS;
  const double rhos = PRHO05(node, T, TABS);
  return PRHOL(0.1699, P + PABS, 4125000.0, Ps, T + TABS, 384.95, 1.0 / rhos);
}
double PROL07(node_t node, double PABS, double P, double TABS, double T) {
  const double Ps = PSAT08(PABS, TABS, T) + PABS;
  const double rhos = PRHO07(node, T, TABS);
  return PRHOL(0.2102, P + PABS, 5178000.0, Ps, T + TABS, 451.55, 1.0 / rhos);
}
double PROL09(node_t node, double PABS, double P, double TABS, double T) {
  const double Ps = PSAT10(PABS, TABS, T) + PABS;
  const double rhos = PRHO09(node, T, TABS);
  return PRHOL(0.2215, P + PABS, 4980000.0, Ps, T + TABS, 369.3, 1.0 / rhos);
}
double PROL11(node_t node, double PABS, double P, double TABS, double T) {
  const double Ps = PSAT12(PABS, TABS, T) + PABS;
  const double rhos = PRHO11(node, T, TABS);
  return PRHOL(0.2582, P + PABS, 3257000.0, Ps, T + TABS, 418.9, 1.0 / rhos);
}
double PROL13(node_t node, double /*PABS*/, double /*P*/, double TABS, double T) { return PRHO13(node, T, TABS); }

double PRHOL(double omega, double P, double Pc, double Ps, double T, double Tc, double vs) {
  const auto critical = [&]() {
    std::string text =
        "Temperature greater than critical temperature@Temperature too high for calculation of liquid density. "
        "Temperature =           . Critical temperature assumed.";
    const std::size_t at = text.find('=') + 1;
    text.replace(at, 10, formatted("(F10.2)", T));
    report(text, 255, 0, 2, 1, "PRHOL ");
    return 1.0 / vs;
  };
  if (T >= Tc) return critical();
  const double t = std::pow(1.0 - T / Tc, 0.333333333333333);
  const double E = std::exp(4.79594 + 0.250047 * omega + 1.14188 * omega * omega);
  const double t2 = t * t;
  const double t3 = t2 * t;
  const double t4 = t3 * t;
  const double beta = Pc * (-1.0 - 9.070217 * t + 62.45326 * t2 - 135.1102 * t3 + E * t4);
  const double C = 0.0861488 + 0.0344483 * omega;
  const double ratio = (P + beta) / (Ps + beta);
  // Near the critical temperature or at extreme pressure the logarithm or the
  // density leaves the finite positive range: the critical-temperature answer.
  if (!(ratio > 0.0) || !std::isfinite(ratio)) return critical();
  const double rho = 1.0 / (vs * (1.0 - C * std::log(ratio)));
  if (!(rho > 0.0) || !std::isfinite(rho)) return critical();
  return rho;
}

}  // namespace tna
