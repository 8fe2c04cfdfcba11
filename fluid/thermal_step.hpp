// The thermal side of the sub-stepping solution FLTMTS, and the pieces the
// explicit solution borrows: the predictor at the start of a thermal step
// (FSTSTB), the wall temperatures a fluid sub-step sees (SETTMP) and the
// balance of the zero-capacitance thermal nodes (FSTARH).
//
// Only thermal nodes of status "D" are solved; one whose |C| is below
// 1.0E-37 is a zero-capacitance (arithmetic) node. A node's heat is the sum of
// its five heat sources plus, with humid air, its condensation heat (a term
// of its own, `condensation` empty without one). Temperatures are relative to
// TABS; radiation is summed with absolute temperatures.
#pragma once

#include <cstdint>

#include "fluid/conductance_sums.hpp"
#include "runtime/array.hpp"
#include "thermal/entry_copy.hpp"

namespace tna {

// The heat of thermal node i: its heat sources and its condensation heat.
double thermal_node_heat(std::int32_t i, Vec<double> condensation);

// Status "D" with |C| at or above 1.0E-37.
bool capacitive_thermal_node(std::int32_t i);
// Status "D" with |C| below 1.0E-37.
bool arithmetic_thermal_node(std::int32_t i);
// Fluid node stepped in time: status "F", "J", "Q" or "S".
bool stepped_fluid_node(std::int32_t k);

// The largest change of a step: |new - start| over the capacitive thermal
// nodes (|C| above 1.0E-37) and the stepped fluid nodes of the model; 0 when
// none. A change that is not a number wins and stays.
double largest_step_change(Vec<double> t_new, Vec<double> t_start, Vec<double> f_new, Vec<double> f_start);
// The same over the stepped fluid nodes alone.
double largest_fluid_change(Vec<double> f_new, Vec<double> f_start);

// FSTSTB: CSGMIN := 1.0E38; for every capacitive "D" node, its linearised sum
// with ts and the fluid's start temperatures fs, f0(i) = sumGT - ts(i) sumG
// and the predictor te(i) = ts(i) + (f0(i) + Q(i)) DTIMUT / C(i); CSGMIN and
// NCSGMN take the smallest C / sumG (|sumG| at or above 1.0E-37).
void FSTSTB(const EntryCopy& copy, Vec<double> ts, Vec<double> te, Vec<double> f0, Vec<double> fs,
            Vec<double> condensation);

// SETTMP: ts := the thermal temperatures; tw(i) := ts(i) + (te(i) - ts(i))
// (TIMEN - TIMEO) / (TIMENT - TIMEO) for capacitive "D" nodes (te: the
// temperatures at the end of the thermal step; the fraction is 1 when the
// thermal step has no length left), tw(i) := ts(i) for all others.
void SETTMP(Vec<double> ts, Vec<double> te, Vec<double> tw);

// FSTARH: RELXCC := 0; every zero-capacitance "D" node takes its balance on
// `temps` (fluid neighbours at `fluid`): one undamped Newton step with both
// linear and radiative conductors, the linear balance, the fourth root of the
// radiative one, or +1.0E20 when it is isolated with a heat source; RELXCC and
// NRLXCC follow the largest change. A temperature above 1.0E10 (or not a
// number) and a negative fourth power are fatal (numbers 1 and 2, "FSTARH").
void FSTARH(const EntryCopy& copy, Vec<double> temps, Vec<double> fluid, Vec<double> condensation);

}  // namespace tna
