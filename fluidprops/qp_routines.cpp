// The generated property routines QPnnmm: one routine per fluid and property
// code, built from one descriptor per fluid (the library routine behind each
// saturated or single-phase property, called with the argument list that
// routine expects) and one rule per code (library call, two-phase mixing,
// homogeneous density, finite differences through the dispatchers, the
// conversions, the gas constants and the humid-air mixtures).
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "fluidprops/data/tables.hpp"
#include "fluidprops/dispatchers.hpp"
#include "fluidprops/fluidprops.hpp"
#include "frame/control_constants.hpp"

namespace tna {
namespace {

// A library routine brought to one argument list: the model pressure and
// temperature (offsets applied and removed), the offsets and the node.
using Library = double (*)(double Pm, double Tm, double PABS, double TABS, node_t node);

#define TNA_QP_TEMPERATURE(fn) [](double, double Tm, double, double TABS, node_t n) { return fn(n, Tm, TABS); }
#define TNA_QP_PRESSURE(fn) [](double Pm, double, double PABS, double, node_t n) { return fn(n, PABS, Pm); }
#define TNA_QP_SATURATION_T(fn)                                                                                        \
  [](double Pm, double, double PABS, double TABS, node_t n) { return fn(n, PABS, Pm, TABS); }
#define TNA_QP_SATURATION_P(fn) [](double, double Tm, double PABS, double TABS, node_t) { return fn(PABS, TABS, Tm); }
#define TNA_QP_VAPOUR(fn) [](double Pm, double Tm, double PABS, double TABS, node_t) { return fn(PABS, Pm, TABS, Tm); }
#define TNA_QP_NODE_VAPOUR(fn)                                                                                         \
  [](double Pm, double Tm, double PABS, double TABS, node_t n) { return fn(n, PABS, Pm, TABS, Tm); }
#define TNA_QP_MARTIN_HOU_CP(fn) [](double Pm, double Tm, double, double, node_t n) { return fn(Pm, Tm, n); }
#define TNA_QP_SIGMA(fn) [](double, double Tm, double, double TABS, node_t) { return fn(Tm, TABS); }

// The isothermal compressibility of the liquid (code 46): a routine of the
// library, or a pressure difference of the compressed-liquid density.
enum class LiquidCompressibility : std::uint8_t { Routine, Difference };

enum class Kind : std::uint8_t { None, TwoPhase, Air, HumidAir };

// The ends of a specific-heat table of temperature (its routine clamps
// beyond them).
template <std::size_t K>
constexpr SpecificHeatTable clamped_table(const fluidprops::PropertyTable<K>& t) {
  return {true, t.low(), t.high()};
}

struct FluidDescriptor {
  Kind kind = Kind::None;
  Library rho_liquid = nullptr;      // 01 compressed liquid
  Library rho_sat_liquid = nullptr;  // 02
  Library rho_sat_vapour = nullptr;  // 04
  Library rho_vapour = nullptr;      // 05
  Library cp_liquid = nullptr;       // 06, 07
  Library cp_vapour = nullptr;       // 09, 10
  Library cond_liquid = nullptr;     // 11, 12
  Library cond_vapour = nullptr;     // 14, 15
  Library visc_liquid = nullptr;     // 16, 17
  Library visc_vapour = nullptr;     // 19, 20
  Library sigma_liquid = nullptr;    // 22
  Library h_sat_liquid = nullptr;    // 27
  Library h_sat_vapour = nullptr;    // 29
  Library t_sat = nullptr;           // 32 (temperature result)
  Library p_sat = nullptr;           // 37 (pressure result)
  LiquidCompressibility kt_rule = LiquidCompressibility::Difference;
  Library kt_liquid = nullptr;          // 46 when kt_rule is Routine
  SpecificHeatTable cp_liquid_table{};  // the table behind cp_liquid
  SpecificHeatTable cp_vapour_table{};  // the table behind cp_vapour; none for the Martin-Hou vapours
};

// A two-phase fluid with the library routines of its liquid number L and
// vapour number V whose argument lists follow the common forms.
#define TNA_QP_REFRIGERANT(L, V, cpv, cpv_table, kt)                                                                   \
  FluidDescriptor {                                                                                                    \
    Kind::TwoPhase, TNA_QP_NODE_VAPOUR(PROL##L), TNA_QP_TEMPERATURE(PRHO##L), TNA_QP_PRESSURE(PRHO##V),                \
        TNA_QP_VAPOUR(PROS##V), TNA_QP_TEMPERATURE(PCP##L), cpv, TNA_QP_TEMPERATURE(PCND##L),                          \
        TNA_QP_TEMPERATURE(PCND##V), TNA_QP_TEMPERATURE(PVSC##L), TNA_QP_TEMPERATURE(PVSC##V), TNA_QP_SIGMA(PSIG##L),  \
        TNA_QP_PRESSURE(PETH##L), TNA_QP_PRESSURE(PETH##V), TNA_QP_SATURATION_T(PTS##V), TNA_QP_SATURATION_P(PSAT##V), \
        kt, nullptr, clamped_table(fluidprops::data::PCP##L), cpv_table                                                \
  }

constexpr FluidDescriptor kAmmoniaFluid{Kind::TwoPhase,
                                        TNA_QP_NODE_VAPOUR(PROL15),
                                        TNA_QP_TEMPERATURE(PRHO15),
                                        TNA_QP_TEMPERATURE(PRHO16),
                                        TNA_QP_NODE_VAPOUR(PROS16),
                                        TNA_QP_TEMPERATURE(PCP15),
                                        TNA_QP_TEMPERATURE(PCP16),
                                        TNA_QP_TEMPERATURE(PCND15),
                                        TNA_QP_TEMPERATURE(PCND16),
                                        TNA_QP_TEMPERATURE(PVSC15),
                                        TNA_QP_TEMPERATURE(PVSC16),
                                        TNA_QP_SIGMA(PSIG15),
                                        TNA_QP_PRESSURE(PETH15),
                                        TNA_QP_PRESSURE(PETH16),
                                        TNA_QP_SATURATION_T(PTS16),
                                        TNA_QP_SATURATION_P(PSAT16),
                                        LiquidCompressibility::Routine,
                                        TNA_QP_TEMPERATURE(PKT15),
                                        clamped_table(fluidprops::data::PCP15),
                                        clamped_table(fluidprops::data::PCP16)};

constexpr FluidDescriptor kWaterFluid{
    Kind::TwoPhase,
    [](double Pm, double Tm, double PABS, double TABS, node_t) { return PROL01(Pm, PABS, Tm, TABS); },
    TNA_QP_TEMPERATURE(PRHO01),
    TNA_QP_PRESSURE(PRHO02),
    TNA_QP_VAPOUR(PROS02),
    TNA_QP_TEMPERATURE(PCP01),
    TNA_QP_TEMPERATURE(PCP02),
    TNA_QP_TEMPERATURE(PCND01),
    TNA_QP_TEMPERATURE(PCND02),
    TNA_QP_TEMPERATURE(PVSC01),
    TNA_QP_TEMPERATURE(PVSC02),
    TNA_QP_SIGMA(PSIG01),
    TNA_QP_PRESSURE(PETH01),
    TNA_QP_PRESSURE(PETH02),
    TNA_QP_SATURATION_T(PTS02),
    TNA_QP_SATURATION_P(PSAT02),
    LiquidCompressibility::Routine,
    [](double Pm, double Tm, double PABS, double TABS, node_t n) {
      return compressed_water_compressibility(n, Pm, PABS, Tm, TABS);
    },
    clamped_table(fluidprops::data::PCP01),
    clamped_table(fluidprops::data::PCP02)};

constexpr auto kDiff = LiquidCompressibility::Difference;

// Indexed by fluid type number (0 unused).
constexpr std::array<FluidDescriptor, 11> kFluids = {
    FluidDescriptor{},
    kAmmoniaFluid,
    kWaterFluid,
    FluidDescriptor{Kind::Air},
    FluidDescriptor{Kind::HumidAir},
    TNA_QP_REFRIGERANT(03, 04, TNA_QP_MARTIN_HOU_CP(PCP04), {}, kDiff),                                    // R11
    TNA_QP_REFRIGERANT(11, 12, TNA_QP_MARTIN_HOU_CP(PCP12), {}, kDiff),                                    // R114
    TNA_QP_REFRIGERANT(05, 06, TNA_QP_MARTIN_HOU_CP(PCP06), {}, kDiff),                                    // R12
    TNA_QP_REFRIGERANT(07, 08, TNA_QP_TEMPERATURE(PCP08), clamped_table(fluidprops::data::PCP08), kDiff),  // R21
    TNA_QP_REFRIGERANT(09, 10, TNA_QP_MARTIN_HOU_CP(PCP10), {}, kDiff),                                    // R22
    TNA_QP_REFRIGERANT(13, 14, TNA_QP_MARTIN_HOU_CP(PCP14), {}, kDiff),                                    // R502
};

// The codes each kind of fluid has.
constexpr bool has_code(Kind kind, int code) {
  switch (kind) {
    case Kind::TwoPhase:
      return (code >= 1 && code <= 20) || code == 22 || (code >= 26 && code <= 32) || code == 35 || code == 37 ||
             code == 41 || code == 44 || code == 45 || code == 46 || code == 50;
    case Kind::Air:
    case Kind::HumidAir:
      return code == 5 || code == 9 || code == 10 || code == 15 || code == 20 || code == 27 || code == 29 ||
             code == 30 || code == 32 || code == 35 || code == 45 || code == 50;
    case Kind::None: break;
  }
  return false;
}

// Results of a temperature or a pressure returned through the offsets.
inline double temperature_result(double t, double TABS) { return ((t + TABS) + 0.0) - TABS; }
inline double pressure_result(double p, double PABS) { return ((p + PABS) + 0.0) - PABS; }

template <int F, int Code>
double qp(double P, double T, double H, double X, std::int32_t ftype, std::int32_t node);

// Two-phase mixing of the saturated-liquid code A and the saturated-vapour code B.
template <int F, int A, int B>
double mix(double P, double T, double H, double X, std::int32_t ftype, std::int32_t node) {
  const double a = qp<F, A>(P, T, H, X, ftype, node);
  const double b = qp<F, B>(P, T, H, X, ftype, node);
  return a + X * (b - a);
}

template <int F, int Code>
double two_phase([[maybe_unused]] double P, [[maybe_unused]] double T, [[maybe_unused]] double H,
                 [[maybe_unused]] double X, [[maybe_unused]] std::int32_t ftype, [[maybe_unused]] std::int32_t node) {
  constexpr const FluidDescriptor& d = kFluids[F];
  [[maybe_unused]] const double PABS = GLOR.PABS, TABS = GLOR.TABS;
  [[maybe_unused]] const double Pm = (P + PABS) - PABS;
  [[maybe_unused]] const double Tm = (T + TABS) - TABS;
  if constexpr (Code == 1) return d.rho_liquid(Pm, Tm, PABS, TABS, node);
  if constexpr (Code == 2) return d.rho_sat_liquid(Pm, Tm, PABS, TABS, node);
  if constexpr (Code == 3) {
    const double rl = qp<F, 2>(P, T, H, X, ftype, node);
    const double rv = qp<F, 4>(P, T, H, X, ftype, node);
    return 1.0 / (X / rv + (1.0 - X) / rl);
  }
  if constexpr (Code == 4) return d.rho_sat_vapour(Pm, Tm, PABS, TABS, node);
  if constexpr (Code == 5) return d.rho_vapour(Pm, Tm, PABS, TABS, node);
  if constexpr (Code == 6 || Code == 7) return d.cp_liquid(Pm, Tm, PABS, TABS, node);
  if constexpr (Code == 8) return mix<F, 7, 9>(P, T, H, X, ftype, node);
  if constexpr (Code == 9 || Code == 10) return d.cp_vapour(Pm, Tm, PABS, TABS, node);
  if constexpr (Code == 11 || Code == 12) return d.cond_liquid(Pm, Tm, PABS, TABS, node);
  if constexpr (Code == 13) return mix<F, 12, 14>(P, T, H, X, ftype, node);
  if constexpr (Code == 14 || Code == 15) return d.cond_vapour(Pm, Tm, PABS, TABS, node);
  if constexpr (Code == 16 || Code == 17) return d.visc_liquid(Pm, Tm, PABS, TABS, node);
  if constexpr (Code == 18) return mix<F, 17, 19>(P, T, H, X, ftype, node);
  if constexpr (Code == 19 || Code == 20) return d.visc_vapour(Pm, Tm, PABS, TABS, node);
  if constexpr (Code == 22) return d.sigma_liquid(Pm, Tm, PABS, TABS, node);
  if constexpr (Code == 26 || Code == 30) return XGHPT1(Pm, Tm, X, ftype, node);
  if constexpr (Code == 27) return d.h_sat_liquid(Pm, Tm, PABS, TABS, node);
  if constexpr (Code == 28) return mix<F, 27, 29>(P, T, H, X, ftype, node);
  if constexpr (Code == 29) return d.h_sat_vapour(Pm, Tm, PABS, TABS, node);
  if constexpr (Code == 31 || Code == 35) return temperature_result(XGTPH1(Pm, H, X, ftype, node), TABS);
  if constexpr (Code == 32) return temperature_result(d.t_sat(Pm, Tm, PABS, TABS, node), TABS);
  if constexpr (Code == 37) return pressure_result(d.p_sat(Pm, Tm, PABS, TABS, node), PABS);
  if constexpr (Code == 41 || Code == 45) {
    // Joule-Thomson coefficient from a 0.001 K step of the density: downwards
    // for the liquid, upwards for the vapour.
    constexpr double step = Code == 41 ? -0.001 : 0.001;
    const double Ta = T + TABS;
    const double Tt = (Ta + step) - TABS;
    const double rho = XRHO(Pm, Tm, X, ftype, node);
    const double rho_t = XRHO(Pm, Tt, X, ftype, node);
    const double cp = XCP(Pm, Tm, X, ftype, node);
    return -(1.0 + Ta * (rho_t - rho) / (step * rho)) / (rho * cp);
  }
  if constexpr (Code == 44) return XJT(Pm, Tm, 1.0, ftype, node);
  if constexpr (Code == 46 && d.kt_rule == LiquidCompressibility::Routine) {
    return d.kt_liquid(Pm, Tm, PABS, TABS, node);
  }
  if constexpr ((Code == 46 && d.kt_rule == LiquidCompressibility::Difference) || Code == 50) {
    // Isothermal compressibility from a 0.1 % step of the absolute pressure:
    // upwards for the liquid, downwards for the vapour.
    const double Pa = P + PABS;
    const double eps = 0.001 * Pa;
    const double Pp = Code == 46 ? (Pa + eps) - PABS : (Pa - eps) - PABS;
    const double rho = XRHO(Pm, Tm, X, ftype, node);
    const double rho_p = XRHO(Pp, Tm, X, ftype, node);
    return Code == 46 ? (rho_p - rho) / (eps * rho) : (rho_p - rho) / (-eps * rho);
  }
  return 0.0;
}

// The water vapour of humid air below the triple point (273.16 K, where the
// vapour's tables begin; frost on the cold walls holds it at the pressures
// over ice, below 612 Pa) is an ideal gas, and a small part of the mixture
// (a humidity ratio below 0.0038): its specific heat (which changes by less
// than 0.1 % down to -40 degrees), conductivity and viscosity are taken at
// the triple point, which moves the mixture's by less than 1.0E-4, and its
// density follows the ideal-gas law from the triple point's. The model
// temperature at which the vapour's properties are taken: T, or the first
// model temperature at or above the triple point.
constexpr double kVapourTablesStart = 273.16;
inline double vapour_temperature(double Tm, double TABS) {
  if (!(Tm + TABS < kVapourTablesStart)) return Tm;
  double t = kVapourTablesStart - TABS;
  for (int k = 0; k < 4 && t + TABS < kVapourTablesStart; ++k) t = std::nextafter(t, kVapourTablesStart);
  return t;
}

template <int F, int Code>
double gas([[maybe_unused]] double P, [[maybe_unused]] double T, [[maybe_unused]] double H, [[maybe_unused]] double X,
           [[maybe_unused]] std::int32_t ftype, [[maybe_unused]] std::int32_t node) {
  constexpr bool humid = kFluids[F].kind == Kind::HumidAir;
  [[maybe_unused]] const double PABS = GLOR.PABS, TABS = GLOR.TABS;
  [[maybe_unused]] const double Pm = (P + PABS) - PABS;
  [[maybe_unused]] const double Tm = (T + TABS) - TABS;
  [[maybe_unused]] const double Tv = humid ? vapour_temperature(Tm, TABS) : Tm;
  [[maybe_unused]] const double w = X;
  if constexpr (Code == 5) {
    if constexpr (!humid) {
      return PRHO00(Pm, PABS, Tm, TABS);
    } else {
      // Dry air and water vapour, each at its partial pressure.
      const double Pa = P + PABS;
      const double pv = w * Pa / (w + 0.6221);
      const double rho_a = PRHO00((Pa - pv) - PABS, PABS, Tm, TABS);
      // Dry air (no vapour) has no vapour density to iterate for.
      double rho_v = pv == 0.0 ? 0.0 : PROS02(PABS, pv - PABS, TABS, Tv);
      if (Tv != Tm) rho_v *= (Tv + TABS) / (Tm + TABS);
      return rho_v + rho_a;
    }
  }
  if constexpr (Code == 9) {
    if constexpr (!humid)
      return 1111.5554;
    else
      return (1868.07 * w + 1011.57) / (w + 1.0);
  }
  if constexpr (Code == 10) {
    if constexpr (!humid) {
      return PCP00(Tm, TABS);
    } else {
      const double ca = PCP00(Tm, TABS);
      const double cv = PCP02(node, Tv, TABS);
      return (ca + cv * w) / (w + 1.0);
    }
  }
  if constexpr (Code == 15) {
    if constexpr (!humid) {
      return PCND00(Tm, TABS);
    } else {
      const double ka = PCND00(Tm, TABS);
      const double kv = PCND02(node, Tv, TABS);
      return (kv * w + 0.6221 * ka) / (0.6221 + w);
    }
  }
  if constexpr (Code == 20) {
    if constexpr (!humid) {
      return PVSC00(Tm, TABS);
    } else {
      const double ma = PVSC00(Tm, TABS);
      const double mv = PVSC02(node, Tv, TABS);
      return (mv * w + 0.6221 * ma) / (0.6221 + w);
    }
  }
  if constexpr (Code == 27) return 0.0;
  if constexpr (Code == 29) {
    if constexpr (!humid)
      return 1111.5554;
    else
      return ((1868.07 * w + 1011.57) / (w + 1.0)) * 273.16;
  }
  if constexpr (Code == 30) return XGHPT1(Pm, Tm, X, ftype, node);
  if constexpr (Code == 32) {
    if constexpr (!humid)
      return 1.0 - TABS;
    else
      return 273.16 - TABS;
  }
  if constexpr (Code == 35) return temperature_result(XGTPH1(Pm, H, X, ftype, node), TABS);
  if constexpr (Code == 45) return 0.0;
  if constexpr (Code == 50) return 1.0 / (P + PABS);
  return 0.0;
}

template <int F, int Code>
double qp(double P, double T, double H, double X, std::int32_t ftype, std::int32_t node) {
  if constexpr (kFluids[F].kind == Kind::TwoPhase) {
    return two_phase<F, Code>(P, T, H, X, ftype, node);
  } else {
    return gas<F, Code>(P, T, H, X, ftype, node);
  }
}

constexpr int kCodes = 51;  // 1 .. 50, 0 unused

template <int F, int Code>
constexpr QpRoutine entry() {
  if constexpr (has_code(kFluids[F].kind, Code)) {
    return &qp<F, Code>;
  } else {
    return nullptr;
  }
}

template <int F, int... Codes>
constexpr std::array<QpRoutine, kCodes> fluid_row(std::integer_sequence<int, Codes...>) {
  return {entry<F, Codes>()...};
}

template <int... Fs>
constexpr std::array<std::array<QpRoutine, kCodes>, 11> build_table(std::integer_sequence<int, Fs...>) {
  return {fluid_row<Fs>(std::make_integer_sequence<int, kCodes>{})...};
}

// [fluid type number][property code]
constexpr std::array<std::array<QpRoutine, kCodes>, 11> kQpTable = build_table(std::make_integer_sequence<int, 11>{});

constexpr int count_codes() {
  int n = 0;
  for (const FluidDescriptor& d : kFluids) {
    for (int code = 1; code < kCodes; ++code) n += has_code(d.kind, code) ? 1 : 0;
  }
  return n;
}
static_assert(count_codes() == 304, "35 routines for each two-phase fluid and 12 for each gas");

}  // namespace

QpRoutine qp_routine(std::int32_t nn, std::int32_t mm) {
  if (nn < 1 || nn > 10 || mm < 1 || mm >= kCodes) return nullptr;
  return kQpTable[static_cast<std::size_t>(nn)][static_cast<std::size_t>(mm)];
}

SpecificHeatTable qp_specific_heat_table(std::int32_t nn, std::int32_t mm) {
  if (nn < 1 || nn > 10) return {};
  const FluidDescriptor& d = kFluids[static_cast<std::size_t>(nn)];
  if (d.kind != Kind::TwoPhase) return {};
  if (mm == 6 || mm == 7) return d.cp_liquid_table;
  if (mm == 9 || mm == 10) return d.cp_vapour_table;
  return {};
}

int qp_routine_count() {
  int n = 0;
  for (const auto& row : kQpTable) {
    for (QpRoutine r : row) n += r != nullptr ? 1 : 0;
  }
  return n;
}

}  // namespace tna
