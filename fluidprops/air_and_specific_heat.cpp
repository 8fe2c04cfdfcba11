// Air polynomials and the Martin-Hou specific heat of the refrigerant vapours.
#include <cmath>
#include <string>

#include "fluidprops/dispatch.hpp"
#include "fluidprops/fluidprops.hpp"
#include "fluidprops/report.hpp"
#include "frame/control_constants.hpp"

namespace tna {
namespace {

constexpr double f(float v) { return static_cast<double>(v); }

constexpr double kCondAir[6] = {f(4.8053724e-04f), f(1.0084074e-04f), f(-5.0224692e-08f),
                                f(1.5519417e-11f), f(3.777351e-15f),  f(-2.0017721e-18f)};
constexpr double kViscAir[6] = {f(4.090903e-02f),   f(5.097655e-04f), f(-3.2953963e-08f),
                                f(-2.734116e-10f), f(2.1595806e-13f), f(-4.9172827e-17f)};
constexpr double kCpAir[6] = {f(1112.3445f),     f(-0.7902267f),  f(0.0019743026f),
                              f(-1.7738141e-06f), f(7.353156e-10f), f(-1.1509e-13f)};

// Martin-Hou constants in SI units, in the order CPMAHO takes them.
struct MartinHouSI {
  double A2, A3, A4, A5, alpha, B2, B3, B4, B5, beta, b, C2, C3, C4, C5, gamma, delta, phi, k, R, Tc;
};

// The ideal-gas phi of R11 and R22 carry the exponent +05 (R22's ideal-gas
// heat capacity at 298.15 K is then 55.9 J/(mol K), R11's 77.9); R502's B5 is
// negative and R114's critical temperature 418.86111 K, as in the
// equation-of-state constants of the vapour densities.
constexpr MartinHouSI kR11{-84.016821, -0.042508422, 0.00017669205, -1.5421446e-07, 99.708642,
                           0.063772295, 0.00014720045, -3.4024774e-07, 2.8810295e-10, 2.1092601,
                           0.0001186132, -961.14885, 2.0471124, 0, -9.6648659e-07,
                           -0.0028808944, 1.4648052e-06, -4.3522952e+05, 4.5, 60.522467, 471.15};
constexpr MartinHouSI kR12{-91.620247, 0.10104904, -5.746387e-05, 0, 33.890053,
                           0.077112999, -5.6753601e-05, 0, 4.08193e-11, 2.5070206,
                           0.0004063681, -1525.2302, 2.1998148, 0, -1.66307e-07,
                           -0.0032745059, 1.6417367e-06, 0, 5.475, 68.748167, 385.16667};
constexpr MartinHouSI kR22{-116.98093, -0.029295098, 0.0002419186, -2.43458e-07, 117.76799,
                           0.11643027, 0.00023031815, -6.796659e-07, 6.30201e-10, 1.6997295,
                           0.000124856, -1184.0881, 2.4889477, 0, -1.20619e-06,
                           -0.00088304328, 0, 3.3254175e+05, 4.2, 96.147024, 369.16667};
constexpr MartinHouSI kR114{-64.103579, 0.05712693, -4.0395633e-05, 1.0471504e-08, 73.269,
                            0.052241618, -1.6104535e-05, 0, 7.3703325e-12, 2.6301477,
                            0.00036925538, -176.38617, 0.27453347, 0, -6.6455487e-08,
                            -0.0022653937, 0, 0, 3, 48.640487, 418.86111};
constexpr MartinHouSI kR502{-87.632897, 0.058487449, -8.981402e-05, 5.77709e-08, 85.490269,
                            0.099520224, -2.6205955e-05, 1.3240093e-07, -9.31606e-11, 2.2584618,
                            0.00010425476, -651.57124, 0.5581699, 0.002347028, -2.42979e-06,
                            -0.0019113995, 5.3983513e-07, 0, 4.2, 74.47447, 355.3111};

double martin_hou_cp(const MartinHouSI& c, const char* fluid, double P, double T, node_t node) {
  const std::int32_t ftype = fluidprops::dispatch().FTYPEI(fluidprops::padded(fluid, 24));
  return CPMAHO(P, T, ftype, node, c.A2, c.A3, c.A4, c.A5, c.alpha, c.B2, c.B3, c.B4, c.B5, c.beta, c.b, c.C2, c.C3,
                c.C4, c.C5, c.gamma, c.delta, c.phi, c.k, c.R, c.Tc);
}

}  // namespace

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

double PCND00(double T, double TABS) { return PPOLY(T + TABS, kCondAir, 6); }
double PVSC00(double T, double TABS) { return PPOLY(T + TABS, kViscAir, 6) / 10000.0; }
double PCP00(double T, double TABS) { return PPOLY(T + TABS, kCpAir, 6); }

double CPMAHO(double P, double T, std::int32_t FTYPE, node_t node, double A2, double A3, double A4, double A5,
              double alpha, double B2, double B3, double B4, double B5, double beta, double b, double C2, double C3,
              double C4, double C5, double gamma, double delta, double phi, double k, double R, double Tc) {
  const double rho = fluidprops::dispatch().XRHO(P, T, 1.0, FTYPE, node);
  const double v = 1.0 / rho;
  const double w = v - b;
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
  const double x = std::exp(-k * Tabs / Tc);
  const double kt = k / Tc;
  const double E2 = E * E;
  const double E3 = E2 * E;
  const double E4 = E3 * E;
  const double E5 = E4 * E;
  const double E6 = E5 * E;
  const double ideal = alpha + beta * Tabs + gamma * (Tabs * Tabs) + delta * (Tabs * Tabs * Tabs) + phi / (Tabs * Tabs);
  const double departure = -Tabs * (kt * kt) * x * (C2 * E + C3 * E2 / 2.0 + C4 * E3 / 3.0 + C5 * E4 / 4.0);
  const double Pt = R * E + (B2 - kt * C2 * x) * E2 + (B3 - kt * C3 * x) * E3 + (B4 - kt * C4 * x) * E4 +
                    (B5 - kt * C5 * x) * E5;
  const double Pv = -R * Tabs * E2 - (2.0 * (A2 + B2 * Tabs + C2 * x) * E3 + 3.0 * (A3 + B3 * Tabs + C3 * x) * E4 +
                                      4.0 * (A4 + B4 * Tabs + C4 * x) * E5 + 5.0 * (A5 + B5 * Tabs + C5 * x) * E6);
  return ideal + departure - Tabs * (Pt * Pt) / Pv;
}

double PCP04(double P, double T, node_t node) { return martin_hou_cp(kR11, "R11", P, T, node); }
double PCP06(double P, double T, node_t node) { return martin_hou_cp(kR12, "R12", P, T, node); }
double PCP10(double P, double T, node_t node) { return martin_hou_cp(kR22, "R22", P, T, node); }
double PCP12(double P, double T, node_t node) { return martin_hou_cp(kR114, "R114", P, T, node); }
double PCP14(double P, double T, node_t node) { return martin_hou_cp(kR502, "R502", P, T, node); }

}  // namespace tna
