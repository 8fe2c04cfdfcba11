// The explicit fluid-thermal step of FLTNTF: thermal and fluid nodes advance
// together by forward Euler from the temperatures at the step start (FSTDIF,
// FSFDIF), then the nodes without capacity take their energy balance
// (FSTARH for the thermal ones, FSTARF for the fluid nodes "H") in passes
// until they settle; FLTNEX sets the next nominal step from the stability
// limit CSGMIN and the Courant limit DTCOUR.
//
// A stepped fluid node (not "R", "H" or "K") with linearised sums sumG,
// sumGT (absolute, at the step start), heat source FQ, density rho and
// specific heat cp at its start state, mass m = rho FLA FL, volume change
// rate VDT, Mv = rho cp VDT and T0 its start temperature + TABS:
//   Fn = (FQ + sumGT - (sumG - Mv) T0) dt / (m cp) + (m - rho VDT dt) / m T0 - TABS
// or the time-lag form (fluid/time_lag.hpp) with TIMELA "YES". A node whose
// |sumG| is at or below 1.0E-37 is joined to nothing: it keeps its energy,
// Fn = Fs + FQ dt / (m cp), and sets no stability limit.
#pragma once

#include <cstdint>

#include "fluid/step_sums.hpp"
#include "fluid/time_lag.hpp"
#include "runtime/array.hpp"

namespace tna {

// The lists of the explicit step (nt and nf long; the thermal pair empty
// without thermal nodes, the fluid pair without fluid nodes).
struct ExplicitLists {
  Vec<double> tn, ts;  // thermal: new, start
  Vec<double> fn, fs;  // fluid: new, start
  Vec<double> vdt;     // volume change rates of the step
  Vec<double> qc;      // condensation heat per thermal node (empty: none)
};

// The explicit solution's time lag: the history and the solution's clock
// (clock null: TIMELA "NO").
struct ExplicitLag {
  LagHistory history;
  LagClock* clock = nullptr;
};

// What a step reports to the step acceptance.
struct StepOutcome {
  double max_dt = 0.0;
  std::int32_t passes = 0;
};

// FSTDIF: CSGMIN := 1.0E38; every capacitive "D" node steps by forward Euler
// with its linearised sum over ts and fs; CSGMIN/NCSGMN the smallest C / sumG.
void FSTDIF(const EntryCopy& copy, const ExplicitLists& lists, double dt);

// FSFDIF: the time-lag clock, then every stepped fluid node by the rule above;
// CSGMIN/NCSGMN (NumThermalNodes + k) also take cp' rho' FLA FL / sumG at the
// node's new state.
void FSFDIF(const FluidEntryCopy& copy, const ExplicitLists& lists, double dt, const ExplicitLag& lag);

// FSTARF: FRLXCC := 0, NFRLXC := 0; every fluid node "H" with sums takes one
// undamped Newton step of its balance on fn; FRLXCC/NFRLXC the largest change.
void FSTARF(const FluidEntryCopy& copy, const ExplicitLists& lists);

// FSTNEW: ts := tn, fs := fn; FSTDIF, FSFDIF; then passes of V10001 and
// FSTARH until RELXCC <= RELXCA or NLOOPT passes, and of V10001 and FSTARF
// until FRLXCC <= FRLXCA or NLOOPT passes. Solution tag "THERMAL" during it.
StepOutcome FSTNEW(FluidStepSums& sums, const ExplicitLists& lists, double dt, const ExplicitLag& lag);

// FLTNEX: tn and fn from the model's temperatures, FSTNEW over DTIMEU, then
// DTIMEI := min(0.95 CSGMIN, RLCOUR DTCOUR).
StepOutcome FLTNEX(FluidStepSums& sums, const ExplicitLists& lists, const ExplicitLag& lag);

}  // namespace tna
