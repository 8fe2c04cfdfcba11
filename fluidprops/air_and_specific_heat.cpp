// Air polynomials and the Martin-Hou specific heat of the refrigerant vapours.
#include <cmath>
#include <string>

#include "fluidprops/dispatch.hpp"
#include "fluidprops/fluidprops.hpp"
#include "fluidprops/martin_hou.hpp"
#include "fluidprops/report.hpp"
#include "frame/control_constants.hpp"

namespace tna {
namespace {

// The coefficients are rounded through float, so they carry single-precision values rather than
// the full double of each literal.
constexpr double f(float v) { return static_cast<double>(v); }

// Coefficients in ascending powers of absolute temperature, as PPOLY takes them.
constexpr double kCondAir[6] = {f(4.8053724e-04f), f(1.0084074e-04f), f(-5.0224692e-08f),
                                f(1.5519417e-11f), f(3.777351e-15f),  f(-2.0017721e-18f)};
constexpr double kViscAir[6] = {f(4.090903e-02f),  f(5.097655e-04f),  f(-3.2953963e-08f),
                                f(-2.734116e-10f), f(2.1595806e-13f), f(-4.9172827e-17f)};
constexpr double kCpAir[6] = {f(1112.3445f),      f(-0.7902267f),   f(0.0019743026f),
                              f(-1.7738141e-06f), f(7.353156e-10f), f(-1.1509e-13f)};

// Finds the fluid type from its name and passes the fluid's coefficient set to CPMAHO field by
// field.
double martin_hou_cp(const fluidprops::MartinHouSI& c, const char* fluid, double P, double T, node_t node) {
  // The comparison pads the shorter side with blanks: the bare name is the
  // blank-padded one, without building it on every call.
  const std::int32_t ftype = fluidprops::dispatch().FTYPEI(fluid);
  return CPMAHO(P, T, ftype, node, c.A2, c.A3, c.A4, c.A5, c.alpha, c.B2, c.B3, c.B4, c.B5, c.beta, c.b, c.C2, c.C3,
                c.C4, c.C5, c.gamma, c.delta, c.phi, c.k, c.R, c.Tc);
}

}  // namespace

// Sums C[0] + C[1] X + ... + C[N-1] X^(N-1) with a running power; N below 2 gives C[0] alone.
// Example: C = {1, 2, 3}, N = 3, X = 2 gives 1 + 4 + 12 = 17.
double PPOLY(double X, const double* C, std::int32_t N) {
  double sum = C[0];
  if (N < 2) return sum;
  sum += C[1] * X;
  double power = X;
  for (std::int32_t k = 3; k <= N; ++k) {
    power *= X;
    sum += C[k - 1] * power;
  }
  return sum;
}

// T is offset by TABS; the polynomials take the absolute temperature.
double PCND00(double T, double TABS) { return PPOLY(T + TABS, kCondAir, 6); }
// The viscosity polynomial's value is divided by 10000.
double PVSC00(double T, double TABS) { return PPOLY(T + TABS, kViscAir, 6) / 10000.0; }
double PCP00(double T, double TABS) { return PPOLY(T + TABS, kCpAir, 6); }

double CPMAHO(double P, double T, std::int32_t FTYPE, node_t node, double A2, double A3, double A4, double A5,
              double alpha, double B2, double B3, double B4, double B5, double beta, double b, double C2, double C3,
              double C4, double C5, double gamma, double delta, double phi, double k, double R, double Tc) {
  // Density at quality 1 (vapour); its inverse is the specific volume.
  const double rho = fluidprops::dispatch().XRHO(P, T, 1.0, FTYPE, node);
  const double v = 1.0 / rho;
  const double w = v - b;
  // w is the denominator of every volume term, so a vanishing w is reported as out of range and
  // gives 0.
  if (std::fabs(w) < 1.0E-37) {
    const FixedText<24> name = fluidprops::dispatch().FTYPEC(FTYPE);
    fluidprops::report("Problem in Cp calculation@Pressure( = " + fluidprops::formatted("(1PE12.4)", P) +
                           ") and/or temperature( = " + fluidprops::formatted("(1PE12.4)", T) +
                           ") out of range in Cp calculation for " + std::string(name.view()),
                       500, node, 4, 1, "PCP04 ");
    return 0.0;
  }
  const double Tabs = T + GLOR.TABS;
  const double E = 1.0 / w;
  // x = exp(-k T / Tc), whose temperature derivative is -kt x; this is where the kt factors below
  // come from.
  const double x = std::exp(-k * Tabs / Tc);
  const double kt = k / Tc;
  const double E2 = E * E;
  const double E3 = E2 * E;
  const double E4 = E3 * E;
  const double E5 = E4 * E;
  const double E6 = E5 * E;
  const double ideal = alpha + beta * Tabs + gamma * (Tabs * Tabs) + delta * (Tabs * Tabs * Tabs) + phi / (Tabs * Tabs);
  // Departure of cv from its ideal part: the integral of T (d2P/dT2) over volume from infinity. A
  // term Ci x E^i contributes -T kt^2 x Ci E^(i-1) / (i-1).
  const double departure = -Tabs * (kt * kt) * x * (C2 * E + C3 * E2 / 2.0 + C4 * E3 / 3.0 + C5 * E4 / 4.0);
  // Pt is (dP/dT) at constant volume of P = R T E + sum over i of (Ai + Bi T + Ci x) E^i, and Pv
  // is (dP/dv) at constant temperature. The result follows cp = cv - T Pt^2 / Pv, with ideal +
  // departure taken as cv.
  const double Pt =
      R * E + (B2 - kt * C2 * x) * E2 + (B3 - kt * C3 * x) * E3 + (B4 - kt * C4 * x) * E4 + (B5 - kt * C5 * x) * E5;
  const double Pv = -R * Tabs * E2 - (2.0 * (A2 + B2 * Tabs + C2 * x) * E3 + 3.0 * (A3 + B3 * Tabs + C3 * x) * E4 +
                                      4.0 * (A4 + B4 * Tabs + C4 * x) * E5 + 5.0 * (A5 + B5 * Tabs + C5 * x) * E6);
  return ideal + departure - Tabs * (Pt * Pt) / Pv;
}

// Each refrigerant's cp is the Martin-Hou form with that fluid's coefficient set and name.
double PCP04(double P, double T, node_t node) { return martin_hou_cp(fluidprops::kCpR11, "R11", P, T, node); }
double PCP06(double P, double T, node_t node) { return martin_hou_cp(fluidprops::kCpR12, "R12", P, T, node); }
double PCP10(double P, double T, node_t node) { return martin_hou_cp(fluidprops::kCpR22, "R22", P, T, node); }
double PCP12(double P, double T, node_t node) { return martin_hou_cp(fluidprops::kCpR114, "R114", P, T, node); }
double PCP14(double P, double T, node_t node) { return martin_hou_cp(fluidprops::kCpR502, "R502", P, T, node); }

}  // namespace tna
