// The fluid-property layer that the fluid solutions, their kernels and model
// logic call: fluid identification (FTYPEI, FTYPEC), the ten phase and ten
// saturation dispatchers, the generated property routines QPnnmm they select,
// the derived quantities of the fluid solutions (XGXPT, XGXPH, XDRHO) and the
// enthalpy-temperature conversions (XGHPT1, XGTPH1, INTCP).
//
// Fluid type numbers: 1 AMMONIA, 2 WATER, 3 AIR (dry), 4 AIRW (humid; the
// quality argument carries the specific humidity), 5 R11, 6 R114, 7 R12,
// 8 R21, 9 R22, 10 R502. Temperatures and pressures come relative to TABS and
// PABS; only the generated routines and the library apply the offsets. The
// node argument is the internal node index (0: none) and only feeds reports.
//
// A request that a fluid cannot answer, an unknown fluid type number and a
// saturation request with a quality strictly between 0 and 1 (or not a
// number) end the run with a fatal report (severity 4) through the property
// reporter (fluidprops/report.hpp); should the message service return, the
// dispatcher returns 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/text.hpp"

namespace tna {

// Fluid type number of a name of any length: exact, case-sensitive,
// blank-padded comparison with the ten names; 0 when none is equal.
std::int32_t FTYPEI(std::string_view name);
// The fluid's name blank-padded to 24 characters; 24 blanks for any other number.
FixedText<24> FTYPEC(std::int32_t ftype);

// ---- phase dispatchers: the quality selects liquid (X <= 0), vapour (X >= 1)
// or two-phase (anything else, NaN included); AIRW always the vapour ----
double XRHO(double P, double T, double X, std::int32_t ftype, std::int32_t node);
double XCP(double P, double T, double X, std::int32_t ftype, std::int32_t node);
double XCOND(double P, double T, double X, std::int32_t ftype, std::int32_t node);
double XVISC(double P, double T, double X, std::int32_t ftype, std::int32_t node);
double XENTH(double P, double T, double X, std::int32_t ftype, std::int32_t node);
double XTEMP(double P, double H, double X, std::int32_t ftype, std::int32_t node);
double XJT(double P, double T, double X, std::int32_t ftype, std::int32_t node);
double XKT(double P, double T, double X, std::int32_t ftype, std::int32_t node);
double XPRES(double P, double T, double X, std::int32_t ftype, std::int32_t node);  // always fatal
double XSIG(double P, double T, std::int32_t ftype, std::int32_t node);             // always fatal

// ---- saturation dispatchers: X <= 0 the saturated liquid, X >= 1 the
// saturated vapour, anything else the invalid-quality report ----
double XRHOS(double P, double T, double X, std::int32_t ftype, std::int32_t node);
double XCPS(double P, double T, double X, std::int32_t ftype, std::int32_t node);
double XCONDS(double P, double T, double X, std::int32_t ftype, std::int32_t node);
double XVISCS(double P, double T, double X, std::int32_t ftype, std::int32_t node);
double XENTHS(double P, double T, double X, std::int32_t ftype, std::int32_t node);
double XJTS(double P, double T, double X, std::int32_t ftype, std::int32_t node);
double XKTS(double P, double T, double X, std::int32_t ftype, std::int32_t node);  // always fatal
double XTEMPS(double P, std::int32_t ftype, std::int32_t node);                    // saturation temperature
double XPRESS(double T, std::int32_t ftype, std::int32_t node);                    // saturation pressure
double XSIGS(double P, double T, std::int32_t ftype, std::int32_t node);           // saturation surface tension

// ---- generated property routines ----
// Every routine takes (P, T, H, X, fluid type number, node) and returns one
// property of one fluid in one state; the property code is
// 5 x (property - 1) + state (states 1 liquid .. 5 vapour).
using QpRoutine = double (*)(double P, double T, double H, double X, std::int32_t ftype, std::int32_t node);
// The routine QPnnmm of fluid nn (1..10) and code mm (1..50), or nullptr
// where the fluid has none (and for any number outside those ranges).
QpRoutine qp_routine(std::int32_t nn, std::int32_t mm);
// How many routines exist (304).
int qp_routine_count();
// The routine XCP selects for quality X and fluid ftype (the state does not
// depend on P or T), called as XCP calls it (H 0): a caller that asks for
// the specific heat of one state many times selects it once. nullptr where
// XCP would end the run instead (the caller then calls XCP).
QpRoutine XCP_routine(double X, std::int32_t ftype);
// The table of temperature behind that routine: the absolute temperatures
// (K) of its first and last points, beyond which it gives the table's end
// value with a range warning. `clamped` is false where the specific heat
// follows no such table (the Martin-Hou vapours, air, humid air, whose air
// part is a polynomial everywhere, a two-phase quality, a number that names
// no fluid).
struct SpecificHeatTable {
  bool clamped = false;
  double low = 0.0, high = 0.0;
};
SpecificHeatTable XCP_table(double X, std::int32_t ftype);
// The table behind the routine QPnnmm (as qp_routine), for the specific-heat
// codes 6 and 7 (the liquid and the saturated liquid) and 9 and 10 (the
// saturated vapour and the vapour); no table for every other code.
SpecificHeatTable qp_specific_heat_table(std::int32_t nn, std::int32_t mm);

// ---- derived quantities of the fluid solutions ----
// Quality 0 at or below the saturation temperature, 1 above it (and when
// either value is not a number).
double XGXPT(double P, double T, std::int32_t ftype, std::int32_t node);
// Quality 0 .. 1 from the saturation enthalpies at P.
double XGXPH(double P, double H, std::int32_t ftype, std::int32_t node);
// Density of a node and its derivatives with respect to enthalpy (at constant
// pressure) and pressure (at constant enthalpy). The callers pass PABS and
// TABS as the offsets.
void XDRHO(double H, std::int32_t ftype, std::int32_t node, double pressure_offset, double P, double X,
           double temperature_offset, double T, double& drho_dh, double& drho_dp, double& rho);

// ---- enthalpy-temperature conversions ----
// Integral of the specific heat from T1 to T2 at P (Simpson's rule by
// successive halving, at most 1024 intervals). Where an end lies beyond the
// specific heat's table (XCP_table) the part beyond it takes the table's end
// value, evaluated once: no range the table does not hold is sampled.
double INTCP(double P, double T1, double T2, double X, std::int32_t ftype, std::int32_t node);
// Specific enthalpy of the liquid (X <= 0) or vapour (X >= 1) at P and T.
// The vapour (and the gases): the saturation enthalpy at P plus the integral
// of the specific heat from the saturation temperature. The liquid of a
// two-phase fluid: the saturated liquid at T plus the integral of
// v - T (dv/dT)_P of its compressed-liquid density from Psat(T) to P
// (fluidprops/conversions.cpp).
double XGHPT1(double P, double T, double X, std::int32_t ftype, std::int32_t node);
// Temperature at which the enthalpy at P equals H (Newton steps on the
// enthalpy balance, bisection after the third sign change; for the liquid
// Newton steps kept inside the bracket of the remainders). Bounded: a step
// or remainder that is not finite, a step that no longer moves the
// temperature, or more than the allowed steps or halvings ends the run in
// ERROR("XGTPH1") (fluidprops/conversion_steps.hpp).
double XGTPH1(double P, double H, double X, std::int32_t ftype, std::int32_t node);
// XTEMP with a first guess T_guess (relative, as the result): for the liquid
// of a two-phase fluid the inverse's Newton steps start at the guess when it
// lies within the liquid's tables, and stop by the same test, so the result
// is XTEMP's within the inverse's tolerance (1 mK); any other guess, and
// every other state, is XTEMP itself. A fluid solution passes the node's last
// temperature: an iterate that moved little costs one enthalpy instead of
// about three. Nothing is kept between calls.
double XTEMP_from(double P, double H, double X, std::int32_t ftype, std::int32_t node, double T_guess);

}  // namespace tna
