// Enthalpy-temperature conversions of the subcooled liquid and the
// superheated vapour.
//
// Vapour (and the gases): the saturation enthalpy at the pressure plus the
// integral of the specific heat from the saturation temperature.
//
// Liquid of a two-phase fluid: referenced to the saturated liquid at its own
// temperature, and carried to the pressure along its isotherm,
//
//   h(P, T) = h_l(T) + integral from Psat(T) to P of (v - T (dv/dT)_P) dP,
//
// v the specific volume of the fluid's compressed liquid (XRHO), so that
// (dh/dp)_T, the Joule-Thomson coefficient and the density derivatives of
// XDRHO all belong to one and the same liquid. The saturation form (the
// saturated liquid at the pressure plus the integral of the specific heat
// from its saturation temperature) takes its pressure slope at Tsat(P), not
// at T: for water above about 200 degrees C that makes the internal energy
// along a line of constant density fall with pressure (a negative c_v), and
// a rigid tank that fills with liquid finds no state of its mass and energy
// short of some 34 MPa. This form is within 1 kJ/kg of IAPWS-IF97 from 0 to
// 300 degrees C and up to 20 MPa. Where Psat(T) lies outside the saturation
// tables (below water's triple point, near the critical point) the liquid is
// referenced to the nearest end of the tables and the specific heat carries
// it from there; the pressure term is taken at the nearest temperature of
// the density tables.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "fluidprops/conversion_steps.hpp"
#include "fluidprops/data/tables.hpp"
#include "fluidprops/dispatch.hpp"
#include "fluidprops/dispatchers.hpp"
#include "fluidprops/kept_density.hpp"
#include "fluidprops/liquid_range.hpp"
#include "fluidprops/report.hpp"
#include "frame/control_constants.hpp"
#include "frame/fatal.hpp"

namespace tna {
namespace {

// The specific heat's routine and table for a fluid and a quality (XCP_routine
// and XCP_table: both depend on those two alone), asked again only where
// either differs from the last conversion's: the conversions of a network's
// nodes ask for one fluid and phase, one after another. (The choice a thread
// starts with, fluid 0 at quality 0, is what asking gives: no routine, no
// table.)
struct SpecificHeatChoice {
  std::int32_t ftype = 0;
  std::uint64_t X_bits = 0;
  QpRoutine routine = nullptr;
  SpecificHeatTable table;
};

const SpecificHeatChoice& specific_heat_choice(double X, std::int32_t ftype) {
  thread_local SpecificHeatChoice last;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(X);
  if (last.ftype != ftype || last.X_bits != bits) last = {ftype, bits, XCP_routine(X, ftype), XCP_table(X, ftype)};
  return last;
}

// The specific heat of one phase at one pressure, as the integrals of one
// conversion ask for it. The value at the upper end of the last integral is
// kept and handed out again when the next request is for the same
// temperature (the next Newton step and the next integral start there), but
// only when its evaluation made no report, so that values and reports are
// those of evaluating every time. Where it comes from a table of temperature
// (XCP_table) it tells the integrals where that table holds
// (fluidprops/conversion_steps.hpp): beyond it they take the end value once
// instead of sampling it.
class SpecificHeat {
 public:
  SpecificHeat(double P, double X, std::int32_t ftype, std::int32_t node)
      : SpecificHeat(P, X, ftype, node, specific_heat_choice(X, ftype)) {}

  // Whether the table answers at T without its range warning: the absolute
  // temperature formed as the property routines form it (the generated
  // routine's T + TABS - TABS, then the table routine's + TABS) lies at or
  // above the table's first point and below its last one (the lookup counts
  // its last point as above the table). Everywhere without a table.
  bool holds(double T) const {
    if (!table_.clamped) return true;
    const double x = ((T + TABS_) - TABS_) + TABS_;
    return x >= table_.low && x < table_.high;
  }
  // The least and the greatest temperatures held: from the table's ends
  // taken relative to TABS, moved inwards by steps that double from the
  // spacing of the doubles there until held (a few at most).
  double first_held() const { return held_from(table_.low - TABS_, 1.0); }
  double last_held() const { return held_from(table_.high - TABS_, -1.0); }

  // XCP at T: the routine it selects, chosen once (the state depends on X
  // and the fluid alone).
  double at(double T) const {
    return routine_ != nullptr ? routine_(P_, T, 0.0, X_, ftype_, node_) : XCP(P_, T, X_, ftype_, node_);
  }

  // An end of an integral or the temperature of a Newton step.
  double end(double T) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(T);
    if (kept_ && bits == kept_bits_) return kept_value_;
    const std::uint64_t reports = fluidprops::report_count();
    const double value = at(T);
    kept_ = fluidprops::report_count() == reports;
    kept_bits_ = bits;
    kept_value_ = value;
    return value;
  }

 private:
  SpecificHeat(double P, double X, std::int32_t ftype, std::int32_t node, const SpecificHeatChoice& choice)
      : P_(P), X_(X), ftype_(ftype), node_(node), routine_(choice.routine), table_(choice.table), TABS_(GLOR.TABS) {}

  double held_from(double T, double direction) const {
    double step = std::fabs(std::nextafter(T + TABS_, 0.0) - (T + TABS_)) * direction;
    for (int k = 0; k < 64 && !holds(T); ++k, step *= 2.0) T += step;
    return T;
  }

  double P_, X_;
  std::int32_t ftype_, node_;
  QpRoutine routine_;
  SpecificHeatTable table_;
  double TABS_;
  bool kept_ = false;
  std::uint64_t kept_bits_ = 0;
  double kept_value_ = 0.0;
};

using fluidprops::LiquidTables;

constexpr double kInside = 1.0e-9;  // relative margin inside a table's ends

template <std::size_t A, std::size_t B, std::size_t C>
constexpr LiquidTables liquid_tables(const fluidprops::PropertyTable<A>& h, const fluidprops::PropertyTable<B>& ts,
                                     const fluidprops::PropertyTable<C>& rho, double t_low = 0.0,
                                     double t_high = 1.0e300) {
  const double p_low = std::max(h.grids[0].start, ts.grids[0].start);
  const double p_high = std::min(h.grids[A - 1].end, ts.grids[B - 1].end);
  const double t0 = std::max(rho.grids[0].start, t_low), t1 = std::min(rho.grids[C - 1].end, t_high);
  return {p_low * (1.0 + kInside), p_high * (1.0 - kInside), t0 * (1.0 + kInside), t1 * (1.0 - kInside)};
}

namespace d = fluidprops::data;
constexpr LiquidTables kLiquidTables[] = {
    liquid_tables(d::PETH15, d::PTS16, d::PRHO15, d::PKT15.grids[0].start + 273.15, d::PKT15.grids[1].end + 273.15),
    liquid_tables(d::PETH01, d::PTS02, d::PRHO01, d::PKT01.grids[0].start, d::PKT01.grids[1].end),
    liquid_tables(d::PETH03, d::PTS04, d::PRHO03),
    liquid_tables(d::PETH11, d::PTS12, d::PRHO11),
    liquid_tables(d::PETH05, d::PTS06, d::PRHO05),
    liquid_tables(d::PETH07, d::PTS08, d::PRHO07),
    liquid_tables(d::PETH09, d::PTS10, d::PRHO09),
    liquid_tables(d::PETH13, d::PTS14, d::PRHO13)};

// The tables of each fluid with a liquid; none for any other.
constexpr const LiquidTables* liquid_tables_for(std::int32_t ftype) {
  switch (ftype) {
    case fluidprops::kAmmonia: return &kLiquidTables[0];
    case fluidprops::kWater: return &kLiquidTables[1];
    case fluidprops::kR11: return &kLiquidTables[2];
    case fluidprops::kR114: return &kLiquidTables[3];
    case fluidprops::kR12: return &kLiquidTables[4];
    case fluidprops::kR21: return &kLiquidTables[5];
    case fluidprops::kR22: return &kLiquidTables[6];
    case fluidprops::kR502: return &kLiquidTables[7];
    default: return nullptr;
  }
}

constexpr bool tables_for_every_liquid() {
  for (std::int32_t ftype = -1; ftype <= 20; ++ftype)
    if ((liquid_tables_for(ftype) != nullptr) != fluidprops::has_liquid(ftype)) return false;
  return true;
}
static_assert(tables_for_every_liquid(), "every fluid with a liquid, and no other, has liquid tables");

const LiquidTables& tables_of(std::int32_t ftype) {
  const LiquidTables* tables = liquid_tables_for(ftype);
  if (tables == nullptr) ERROR("XGHPT1");
  return *tables;
}

// Half the temperature interval over which the liquid's expansion is taken (a
// central difference of its density, whose tables have cells of 1 to 3 K).
constexpr double kExpansionStep = 0.5;

// Below this temperature interval (K) the specific heat at its end is the
// integral's mean: the saturation temperature of the reference pressure is
// the liquid's own temperature to the precision of the saturation tables.
constexpr double kShortInterval = 0.01;

// The two points of the Gauss-Legendre rule on [0, 1] (exact for cubics).
constexpr double kGaussLow = 0.21132486540518711775;   // (1 - 1/sqrt(3)) / 2
constexpr double kGaussHigh = 0.78867513459481288225;  // (1 + 1/sqrt(3)) / 2

bool liquid_of_two_phase_fluid(double X, std::int32_t ftype) { return X <= 0.0 && fluidprops::has_liquid(ftype); }

// The liquid at P and T: the saturated liquid at T (at the saturation
// pressure at T, kept within the saturation tables; the specific heat takes
// it from the saturation temperature of that pressure to T), plus the
// integral from that pressure to P of (dh/dp)_T = v - T (dv/dT)_P of the
// compressed-liquid density (XRHO; KeptDensity keeps what depends on the
// temperature alone) by the two-point Gauss rule, v and (dv/dT)_P from the
// density at T -/+ kExpansionStep (taken within the density tables).
double liquid_enthalpy(double P, double T, double X, std::int32_t ftype, std::int32_t node) {
  const LiquidTables& t = tables_of(ftype);
  const double PABS = GLOR.PABS, TABS = GLOR.TABS;
  const double ps = XPRESS(T, ftype, node);
  const double pr = std::clamp(ps + PABS, t.p_low, t.p_high) - PABS;
  const double tsr = XTEMPS(pr, ftype, node);
  double h = XENTHS(pr, tsr, X, ftype, node);
  h += std::fabs(T - tsr) < kShortInterval ? XCP(pr, T, X, ftype, node) * (T - tsr) : INTCP(pr, tsr, T, X, ftype, node);
  const double lo = t.t_low - TABS, hi = t.t_high - TABS;
  const double tc = std::clamp(T, lo, hi);
  double t1 = tc - kExpansionStep, t2 = tc + kExpansionStep;
  if (t1 < lo) {
    t1 = lo;
    t2 = lo + 2.0 * kExpansionStep;
  } else if (t2 > hi) {
    t2 = hi;
    t1 = hi - 2.0 * kExpansionStep;
  }
  KeptDensity rho1, rho2;
  const double share = (tc - t1) / (t2 - t1);  // where tc lies between t1 and t2
  auto slope = [&](double p) {
    const double v1 = 1.0 / rho1(p, t1, X, ftype, node), v2 = 1.0 / rho2(p, t2, X, ftype, node);
    return v1 + share * (v2 - v1) - (tc + TABS) * (v2 - v1) / (t2 - t1);
  };
  const double dp = P - pr;
  return h + dp * 0.5 * (slope(pr + kGaussLow * dp) + slope(pr + kGaussHigh * dp));
}

// The liquid's enthalpy and specific heat at one pressure, as the inverse
// asks for them.
struct LiquidAtPressure {
  double P, X;
  std::int32_t ftype, node;
  double enthalpy(double T) const { return liquid_enthalpy(P, T, X, ftype, node); }
  double cp(double T) const { return XCP(P, T, X, ftype, node); }
};

// The temperature of the liquid at P with enthalpy H. From a guess inside the
// liquid's density tables (a fluid solution's last temperature of the node):
// Newton steps from there. Otherwise the first step of the vapour's inverse
// (from the saturation temperature over the saturated specific heat; a step
// below 1 mK is the answer), its specific heat and the temperature it reaches
// kept within the liquid's density tables, which lie inside its specific-heat
// table for every fluid: above some 16.5 MPa water's saturation temperature
// lies beyond its specific-heat table, though the liquid up to 300 degrees C
// does not. Then Newton steps on the enthalpy with the specific
// heat as slope, kept inside the bracket of the remainders, to 1 mK
// (bracketed_newton_temperature). The guess changes where the steps start,
// not where they stop.
double liquid_temperature(double P, double H, double X, std::int32_t ftype, std::int32_t node, double guess) {
  const LiquidTables& t = tables_of(ftype);
  const double lo = t.t_low - GLOR.TABS, hi = t.t_high - GLOR.TABS;
  LiquidAtPressure liquid{P, X, ftype, node};
  if (guess >= lo && guess <= hi) return fluidprops::bracketed_newton_temperature(liquid, H, guess);
  const double Tsat = XTEMPS(P, ftype, node);
  const double hs = XENTHS(P, Tsat, X, ftype, node);
  const double dT = (H - hs) / XCPS(P, std::clamp(Tsat, lo, hi), X, ftype, node);
  const double T = Tsat + dT;
  if (std::fabs(dT) < 0.001) return T;
  return fluidprops::bracketed_newton_temperature(liquid, H, std::clamp(T, lo, hi));
}

constexpr double kNoGuess = std::numeric_limits<double>::quiet_NaN();

}  // namespace

const fluidprops::LiquidTables& fluidprops::liquid_tables_of(std::int32_t ftype) { return tables_of(ftype); }

double INTCP(double P, double T1, double T2, double X, std::int32_t ftype, std::int32_t node) {
  SpecificHeat cp(P, X, ftype, node);
  return fluidprops::simpson_integral(cp, T1, T2);
}

double XGHPT1(double P, double T, double X, std::int32_t ftype, std::int32_t node) {
  if (liquid_of_two_phase_fluid(X, ftype)) return liquid_enthalpy(P, T, X, ftype, node);
  const double Tsat = XTEMPS(P, ftype, node);
  const double hs = XENTHS(P, Tsat, X, ftype, node);
  return INTCP(P, Tsat, T, X, ftype, node) + hs;
}

double XGTPH1(double P, double H, double X, std::int32_t ftype, std::int32_t node) {
  if (liquid_of_two_phase_fluid(X, ftype)) return liquid_temperature(P, H, X, ftype, node, kNoGuess);
  const double Tsat = XTEMPS(P, ftype, node);
  const double hs = XENTHS(P, Tsat, X, ftype, node);
  const double dh = H - hs;
  const double dT = dh / XCPS(P, Tsat, X, ftype, node);
  SpecificHeat cp(P, X, ftype, node);
  return fluidprops::newton_temperature(cp, Tsat, dh, dT);
}

double XTEMP_from(double P, double H, double X, std::int32_t ftype, std::int32_t node, double T_guess) {
  if (!liquid_of_two_phase_fluid(X, ftype)) return XTEMP(P, H, X, ftype, node);
  // The offsets as XTEMP's generated routine applies them.
  const double PABS = GLOR.PABS, TABS = GLOR.TABS;
  const double T = liquid_temperature((P + PABS) - PABS, H, X, ftype, node, T_guess);
  return ((T + TABS) + 0.0) - TABS;
}

}  // namespace tna
