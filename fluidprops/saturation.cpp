// Saturation pressure, surface tension, speed of sound in liquid water and
// isothermal compressibility of liquid ammonia.
#include <cmath>
#include <string>

#include "fluidprops/data/tables.hpp"
#include "fluidprops/dispatch.hpp"
#include "fluidprops/fluidprops.hpp"
#include "fluidprops/liquid_range.hpp"
#include "fluidprops/report.hpp"
#include "fluidprops/table.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"

namespace tna {
namespace {

using fluidprops::formatted;
using fluidprops::report;

// Vapour-pressure correlation of the refrigerants, in degrees Rankine and psia.
struct RefrigerantPsat {
  // Routine name that the diagnostics report as their source; `fluid` is the name the messages
  // give the fluid.
  const char* routine;
  const char* fluid;
  // Tc is compared with T + TABS, so it is an absolute temperature in kelvin. A to F are
  // coefficients of log10 of the pressure in psia as a function of x = 1.8 Tabs in degrees
  // Rankine. Pc is the pressure in Pa returned above Tc.
  double Tc, A, B, C, D, E, F, Pc;
};

// With F = 0, as for R12 and R21, the last term of the correlation reduces to -E log10 x.
constexpr RefrigerantPsat kR11{"PSAT04",  "R11",       471.15,  42.14703, -4344.344,
                               -12.84595, 0.004008372, 0.03136, 862.07,   4410866.0267};
constexpr RefrigerantPsat kR12{"PSAT06",  "R12",       385.15, 39.88382, -3436.632,
                               -12.47152, 0.004730442, 0,      0,        4115482.3937};
constexpr RefrigerantPsat kR21{"PSAT08", "R21", 451.6, 42.7908, -4261.34, -13.0295, 0.0039851, 0, 0, 5133058.6293};
constexpr RefrigerantPsat kR22{"PSAT10",  "R22",       369.17,   29.35754, -3845.193,
                               -7.861031, 0.002190939, 0.445747, 686.1,    4978482.8612};
constexpr RefrigerantPsat kR114{"PSAT12",  "R114",       418.86,   27.07131, -5113.702,
                                -6.308676, 0.0006913003, 0.781421, 768.35,   3263303.8528};
constexpr RefrigerantPsat kR502{"PSAT14",  "R502",       355.31,   10.64495, -3671.154,
                                -0.369835, -0.001746352, 0.816114, 654,      4075718.5560};

// The critical points of the water and ammonia correlations (K, Pa).
constexpr double kWaterTc = 647.25, kWaterPc = 22093000.0;
constexpr double kAmmoniaTc = 405.4, kAmmoniaPc = 11333000.0;

// Builds the message as head, then T printed in F10.2, then tail, and reports it under message
// `number` of `routine`.
void psat_diagnostic(const char* routine, int number, const std::string& head, double T, const char* tail) {
  report(head + formatted("(F10.2)", T) + tail, 255, 0, 1, number, routine);
}

// Returns the saturation pressure on the model's pressure scale (absolute minus PABS) from the
// model temperature T, whose absolute value is T + TABS.
double refrigerant_psat(const RefrigerantPsat& c, double PABS, double TABS, double T) {
  const double Tabs = T + TABS;
  if (Tabs <= 0.0) {
    psat_diagnostic(c.routine, 1,
                    std::string("Temperature is less than absolute zero@Temperature too low for calculation of "
                                "saturation pressure of ") +
                        c.fluid + ". Temperature = ",
                    T, "; zero pressure assumed.");
    // Zero absolute pressure, expressed on the model scale.
    return 0.0 - PABS;
  }
  // Above Tc the correlation is not evaluated; the fluid's critical pressure is returned instead.
  if (Tabs > c.Tc) {
    psat_diagnostic(c.routine, 2,
                    std::string("Temperature greater than critical temperature@Temperature too high for calculation "
                                "of saturation pressure of ") +
                        c.fluid + ". Temperature = ",
                    T, "; critical pressure assumed.");
    return c.Pc - PABS;
  }
  // Kelvin to degrees Rankine, for example 300 K gives 540 R.
  const double x = 1.8 * Tabs;
  const double L = c.A + c.B / x + c.C * std::log10(x) + c.D * x + c.E * (c.F - x) / x * std::log10(std::fabs(c.F - x));
  // The pressure in psia is 10^L; multiplying by 100000 / 14.5 (about 6896.6 Pa per psia) converts
  // it to Pa.
  return std::pow(10.0, L) * 100000.0 / 14.5 - PABS;
}

// Surface tension A (1 - T/Tc)^n; zero at and above the critical temperature,
// where the base has no real power.
double power_law_sigma(double Tabs, double Tc, double A, double n) {
  const double base = 1.0 - Tabs / Tc;
  if (base <= 0.0) return 0.0;
  return A * std::pow(base, n);
}

}  // namespace

// Water: the low-temperature diagnostic is number 2 and the high one number 1, the reverse of the
// refrigerant routines.
double PSAT02(double PABS, double TABS, double T) {
  const double tau = (T + TABS) / kWaterTc;
  if (tau <= 0.0) {
    psat_diagnostic("PSAT02", 2,
                    "Temperature less than absolute zero@Temperature too low for calculation of saturation pressure "
                    "of water. Temperature = ",
                    T, "; zero pressure assumed.");
    return 0.0 - PABS;
  }
  if (tau > 1.0) {
    psat_diagnostic("PSAT02", 1,
                    "Temperature greater than critical temperature@Temperature too high for calculation of "
                    "saturation pressure of water. Temperature = ",
                    T, "; critical pressure assumed.");
    return kWaterPc - PABS;
  }
  const double x = 1.0 - tau;
  // x to the fifth power, built by repeated multiplication.
  const double x5 = x * x * x * x * x;
  // At the critical temperature tau = 1 and x = 0, so the exponent is 0 and the result is exactly
  // kWaterPc - PABS. The curve therefore joins the above-critical branch without a jump.
  return kWaterPc * std::exp((x / tau) *
                             (std::sqrt(x) * (1.898527 - 2.364891 * x + x5 * (9.982952 * x - 9.911414)) - 7.863889)) -
         PABS;
}

// The six refrigerant routines differ only in the coefficient record they pass.
double PSAT04(double PABS, double TABS, double T) { return refrigerant_psat(kR11, PABS, TABS, T); }
double PSAT06(double PABS, double TABS, double T) { return refrigerant_psat(kR12, PABS, TABS, T); }
double PSAT08(double PABS, double TABS, double T) { return refrigerant_psat(kR21, PABS, TABS, T); }
double PSAT10(double PABS, double TABS, double T) { return refrigerant_psat(kR22, PABS, TABS, T); }
double PSAT12(double PABS, double TABS, double T) { return refrigerant_psat(kR114, PABS, TABS, T); }
double PSAT14(double PABS, double TABS, double T) { return refrigerant_psat(kR502, PABS, TABS, T); }

// Ammonia uses the same reduced-temperature scheme and diagnostic numbering as PSAT02.
double PSAT16(double PABS, double TABS, double T) {
  const double tau = (T + TABS) / kAmmoniaTc;
  if (tau <= 0.0) {
    psat_diagnostic("PSAT16", 2,
                    "Temperature is less than absolute zero@Temperature too low for calculation of saturated pressure "
                    "of ammonia. Temperature =  ",
                    T, "; Zero pressure assumed.");
    return 0.0 - PABS;
  }
  if (tau > 1.0) {
    psat_diagnostic("PSAT16", 1,
                    "Temperature greater than critical temperature@Temperature too high for calculation of saturated "
                    "pressure of ammonia. Temperature = ",
                    T, "; critical pressure assumed.");
    return kAmmoniaPc - PABS;
  }
  const double x = 1.0 - tau;
  // The exponent is a sum of powers 1, 1.5, 3 and 6 of x divided by tau. At x = 0 it vanishes and
  // the result is kAmmoniaPc - PABS.
  return kAmmoniaPc *
             std::exp((-7.22986 * x + 1.28909 * std::pow(x, 1.5) - 2.45958 * (x * x * x) - 1.37809 * std::pow(x, 6.0)) /
                      tau) -
         PABS;
}

// Water surface tension. Its critical temperature is 647.15 K, while PSAT02 uses 647.25 K. Its
// argument order is (T, TABS), unlike the saturation routines.
double PSIG01(double T, double TABS) {
  const double y = 1.0 - (T + TABS) / 647.15;
  // At or above 647.15 K the base is not positive and zero is returned.
  if (y <= 0.0) return 0.0;
  return 0.2358 * std::pow(y, 1.256) * (1.0 - 0.625 * y);
}
// The critical temperatures here are those of the PSAT records, except R12 (385.17 against 385.15)
// and R21 (451.61 against 451.6). The exponent is 1.22 for every refrigerant and 1.1624 for
// ammonia.
double PSIG03(double T, double TABS) { return power_law_sigma(T + TABS, 471.15, 0.070873, 1.22); }
double PSIG05(double T, double TABS) { return power_law_sigma(T + TABS, 385.17, 0.086215, 1.22); }
double PSIG07(double T, double TABS) { return power_law_sigma(T + TABS, 451.61, 0.07802, 1.22); }
double PSIG09(double T, double TABS) { return power_law_sigma(T + TABS, 369.17, 0.090731, 1.22); }
double PSIG11(double T, double TABS) { return power_law_sigma(T + TABS, 418.86, 0.068758, 1.22); }
double PSIG13(double T, double TABS) { return power_law_sigma(T + TABS, 355.31, 0.072616, 1.22); }
double PSIG15(double T, double TABS) { return power_law_sigma(T + TABS, 405.4, 0.09593, 1.1624); }

// Speed of sound in liquid water. The offsets come from the global control constants GLOR, not
// from arguments, so P and T are on the model's scales.
double PSND01(double P, double T) {
  // Temperature in degrees Celsius.
  const double t = T + GLOR.TABS - 273.15;
  // Absolute pressure in Pa times 1.45e-4 gives psi.
  const double p = (P + GLOR.PABS) * 1.45E-4;
  const double p2 = p * p;
  const double p3 = p2 * p;
  const double c0 = 1402.859 + 0.01050469 * p + 1.633786e-07 * p2 + -3.889257e-12 * p3;
  // The constant passes through float, so c1 starts from the single-precision rounding of
  // 5.023859, not the exact decimal.
  const double c1 = static_cast<double>(5.023859f) + 6.138077e-05 * p + -1.080177e-08 * p2 + 2.477679e-13 * p3;
  const double c2 = -0.05690577 + -1.071154e-06 * p + 2.215786e-10 * p2 + -5.088886e-15 * p3;
  const double c3 = 0.0002884942 + 1.582394e-08 * p + -2.420956e-12 * p2 + 5.086237e-17 * p3;
  const double c4 = -8.238863e-07 + -6.83954e-11 * p + 9.711687e-15 * p2 + -1.845198e-19 * p3;
  // A quartic in t by Horner's scheme, each coefficient being a cubic in p.
  return c0 + t * (c1 + t * (c2 + t * (c3 + t * c4)));
}

// Liquid-ammonia isothermal compressibility from a table in degrees Celsius, scaled by 1e-5. Only
// the first two sub-grids are consulted.
double PKT15(node_t node, double T, double TABS) {
  const double t = T + TABS - 273.15;
  const auto& table = fluidprops::data::PKT15;
  constexpr double kScale = 1.0E-5;
  // Below the table, the first value is used with the range warning.
  if (t < table.grids[0].start) {
    return fluidprops::outside_table(table.first_value() * kScale, node,
                                     "Temperature out of range for compressibility function@", "PKT15",
                                     "T + TABS - 273.15", t, table.low(), table.high(), "degC");
  }
  // A value equal to the junction grids[0].end falls through to the second sub-grid.
  if (t < table.grids[0].end) return fluidprops::interpolate(table.grids[0], table.form, t) * kScale;
  // The upper end belongs to the table.
  if (t <= table.grids[1].end) return fluidprops::interpolate(table.grids[1], table.form, t) * kScale;
  // Above the second sub-grid's end, and also for NaN (every comparison above is false), the last
  // value is used with the warning.
  return fluidprops::outside_table(table.last_value() * kScale, node,
                                   "Temperature out of range for compressibility function@", "PKT15",
                                   "T + TABS - 273.15", t, table.low(), table.high(), "degC");
}

namespace fluidprops {
namespace {

// The line spans the table's first start to its last end. Note that the critical point is stored
// pressure first, although it is passed temperature first.
template <std::size_t N>
constexpr SaturationLine line_of(const PropertyTable<N>& ts, double t_critical, double p_critical) {
  return {ts.grids[0].start, ts.grids[N - 1].end, p_critical, t_critical};
}

namespace d = data;
// Entries are looked up by index in line_for, so their order must match its cases. The refrigerant
// critical points are taken from the PSAT records, so each line ends where its correlation clamps.
constexpr SaturationLine kLines[] = {
    line_of(d::PTS16, kAmmoniaTc, kAmmoniaPc),     line_of(d::PTS02, kWaterTc, kWaterPc),
    line_of(d::PTS04, tna::kR11.Tc, tna::kR11.Pc), line_of(d::PTS12, tna::kR114.Tc, tna::kR114.Pc),
    line_of(d::PTS06, tna::kR12.Tc, tna::kR12.Pc), line_of(d::PTS08, tna::kR21.Tc, tna::kR21.Pc),
    line_of(d::PTS10, tna::kR22.Tc, tna::kR22.Pc), line_of(d::PTS14, tna::kR502.Tc, tna::kR502.Pc)};

// The saturation line of each fluid with a liquid; none for any other.
constexpr const SaturationLine* line_for(std::int32_t ftype) {
  switch (ftype) {
    case kAmmonia: return &kLines[0];
    case kWater: return &kLines[1];
    case kR11: return &kLines[2];
    case kR114: return &kLines[3];
    case kR12: return &kLines[4];
    case kR21: return &kLines[5];
    case kR22: return &kLines[6];
    case kR502: return &kLines[7];
    default: return nullptr;
  }
}

// A compile-time check over fluid codes -1 to 20: a code has a line exactly when has_liquid holds
// for it. A liquid added without a case fails the build. Codes outside that range are not checked.
constexpr bool a_line_for_every_liquid() {
  for (std::int32_t ftype = -1; ftype <= 20; ++ftype)
    if ((line_for(ftype) != nullptr) != has_liquid(ftype)) return false;
  return true;
}
static_assert(a_line_for_every_liquid(), "every fluid with a liquid, and no other, has a saturation line");

}  // namespace

const SaturationLine& saturation_line(std::int32_t ftype) {
  const SaturationLine* line = line_for(ftype);
  // A fluid without a saturation line is handed to ERROR with the name XTEMPS.
  if (line == nullptr) ERROR("XTEMPS");
  return *line;
}

}  // namespace fluidprops

}  // namespace tna
