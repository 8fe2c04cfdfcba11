// The property library of the built-in fluids: saturation tables, transport
// and specific-heat tables, closed-form correlations and equations of state.
//
// All values SI. Temperatures and pressures come relative to TABS and PABS,
// passed as separate arguments where the routine's list shows them. Outside
// its range a routine returns its end value (or the value at the critical
// point) and reports a warning or diagnostic; it never fails, except the
// Martin-Hou specific heat at the co-volume (fatal) and the iterations that
// cannot converge (unrecoverable error).
//
// Fluid-phase numbers: 00 air, then liquid/vapour pairs 01/02 water,
// 03/04 R11, 05/06 R12, 07/08 R21, 09/10 R22, 11/12 R114, 13/14 R502,
// 15/16 ammonia.
#pragma once

#include <cstdint>

namespace tna {

using node_t = std::int32_t;

// ---- saturation tables ----
#define TNA_FP_DECLARE_TEMPERATURE(name) double name(node_t node, double T, double TABS);
#define TNA_FP_DECLARE_PRESSURE(name) double name(node_t node, double PABS, double P);
#define TNA_FP_DECLARE_SATURATION(name) double name(node_t node, double PABS, double P, double TABS);
#define TNA_FP_TABLE(form, name, words) TNA_FP_DECLARE_##form(name)
#include "fluidprops/table_routines.def"
#undef TNA_FP_DECLARE_TEMPERATURE
#undef TNA_FP_DECLARE_PRESSURE
#undef TNA_FP_DECLARE_SATURATION
// Ammonia saturated-vapour density against absolute temperature (its own warnings).
double PRHO16(node_t node, double T, double TABS);

// ---- air ----
double PPOLY(double X, const double* C, std::int32_t N);
double PCND00(double T, double TABS);
double PVSC00(double T, double TABS);
double PCP00(double T, double TABS);
double PRHO00(double P, double PABS, double T, double TABS);

// ---- Martin-Hou specific heat of the refrigerant vapours ----
double PCP04(double P, double T, node_t node);
double PCP06(double P, double T, node_t node);
double PCP10(double P, double T, node_t node);
double PCP12(double P, double T, node_t node);
double PCP14(double P, double T, node_t node);
double CPMAHO(double P, double T, std::int32_t FTYPE, node_t node, double A2, double A3, double A4, double A5,
              double alpha, double B2, double B3, double B4, double B5, double beta, double b, double C2, double C3,
              double C4, double C5, double gamma, double delta, double phi, double k, double R, double Tc);

// ---- saturation pressure, surface tension, sound speed, compressibility ----
double PSAT02(double PABS, double TABS, double T);
double PSAT04(double PABS, double TABS, double T);
double PSAT06(double PABS, double TABS, double T);
double PSAT08(double PABS, double TABS, double T);
double PSAT10(double PABS, double TABS, double T);
double PSAT12(double PABS, double TABS, double T);
double PSAT14(double PABS, double TABS, double T);
double PSAT16(double PABS, double TABS, double T);
double PSIG01(double T, double TABS);
double PSIG03(double T, double TABS);
double PSIG05(double T, double TABS);
double PSIG07(double T, double TABS);
double PSIG09(double T, double TABS);
double PSIG11(double T, double TABS);
double PSIG13(double T, double TABS);
double PSIG15(double T, double TABS);
double PSND01(double P, double T);
double PKT15(node_t node, double T, double TABS);

// ---- vapour and compressed-liquid density ----
// Martin-Hou pressure (psia) at T (degrees Rankine) and v (ft3/lb); A, B, C
// hold the coefficients of i = 2 to 5.
double PEOS(const double* A, const double* B, const double* C, double k, double R, double T, double Tc, double v,
            double b);
// Vapour density (kg/m3) at absolute P (Pa) and T (K) by a secant iteration on PEOS.
double PFRHOV(const double* A, const double* B, const double* C, double k, double P, double R, double T, double Tc,
              double b);
double PROS02(double PABS, double P, double TABS, double T);
double PROS04(double PABS, double P, double TABS, double T);
double PROS06(double PABS, double P, double TABS, double T);
double PROS08(double PABS, double P, double TABS, double T);
double PROS10(double PABS, double P, double TABS, double T);
double PROS12(double PABS, double P, double TABS, double T);
double PROS14(double PABS, double P, double TABS, double T);
double PROS16(node_t node, double PABS, double P, double TABS, double T);
double PB16(node_t node, double T, double TABS);
// Compressed liquid water from its saturated liquid at T (density PRHO01,
// compressibility PKT01), and its isothermal compressibility (1/Pa).
double PROL01(double P, double PABS, double T, double TABS);
double compressed_water_compressibility(node_t node, double P, double PABS, double T, double TABS);
double PROL03(node_t node, double PABS, double P, double TABS, double T);
double PROL05(node_t node, double PABS, double P, double TABS, double T);
double PROL07(node_t node, double PABS, double P, double TABS, double T);
double PROL09(node_t node, double PABS, double P, double TABS, double T);
double PROL11(node_t node, double PABS, double P, double TABS, double T);
double PROL13(node_t node, double PABS, double P, double TABS, double T);
double PROL15(node_t node, double PABS, double P, double TABS, double T);
double PRHOL(double omega, double P, double Pc, double Ps, double T, double Tc, double vs);

}  // namespace tna
