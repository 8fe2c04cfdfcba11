// Transport time lag of the fluid nodes (TIMELA "YES"): a fluid node's
// balance reads its inflow temperature of one residence time tau = m / W ago
// (m the node's mass, W its throughput SGNODM).
//
// Every step records each stepped node's inflow temperature (sumGT / sumG of
// its linearised sum at the step start, absolute) in a cyclic history of
// `slots` slots, each slot the NF values and a time stamp on the solution's
// elapsed clock E. The look-up SGTDEL interpolates the history at E - tau.
//
// The clock lives in the solution's state (LagClock): the slot pointer COUNTE
// and E, both 0 when a solution starts. Every step advances them; a core that
// rejects a step puts back the clock it had before the step (E and COUNTE
// advance on accepted steps only), so the repeated step overwrites the slots
// the rejected one wrote.
//
// The two lag forms replace the node's inflow sumGT by GT* = Tlag sumG and its
// mass capacity by the throughput capacity W cp:
//   implicit  Fe = (GT* + FQ + T0 W cp) / (W cp + sumG - Mv) - TABS,
//             phi0 = (Mv - sumG) T0 + GT*
//   explicit  Fn = (GT* + FQ - (sumG - Mv) T0) / (W cp) + (m - rho VDT dt) / m T0 - TABS
// The explicit form is plug flow (Fn is the inflow of tau ago plus what the
// walls and sources gave); the implicit form is the start value of the
// solutions' trapezoid (phi0) and their first estimate: their end value takes
// the inflow as it is now, so half an inflow change arrives at once and half
// tau - dt later (the lookup is at the step's end less tau), a mean delay of
// 1.5 tau - dt / 2 per node. Both conserve energy with what is in transit
// counted (docs/running.md).
// A history that does not reach back to E - tau gives the plain balance
// instead. A node without throughput (W = 0) has an infinite residence time
// and takes the newest recorded value: the implicit form is then its balance
// without capacity, the explicit one (which would divide by W cp) falls back
// to the plain form.
#pragma once

#include <cstdint>

#include "fluid/conductance_sums.hpp"
#include "runtime/array.hpp"
#include "thermal/entry_copy.hpp"

namespace tna {

// The number of slots with TIMELA "YES".
inline constexpr std::int32_t kLagSlots = 100;

// True when TIMELA is "YES" (three characters, exact).
bool time_lag_on();

// COUNTE and the elapsed clock E of one solution.
struct LagClock {
  std::int32_t counte = 0;
  double e = 0.0;
};

// The history: `slots` slots of nf + 1 reals each (the values of fluid nodes
// 1..nf, then the stamp), in words of at least slots (nf + 1).
class LagHistory {
 public:
  LagHistory() = default;
  LagHistory(Vec<double> words, std::int32_t slots, std::int32_t nf) : words_(words), slots_(slots), nf_(nf) {}
  std::int32_t slots() const { return slots_; }
  double& value(std::int32_t slot, std::int32_t i) const { return words_(at(slot) + i); }
  double& stamp(std::int32_t slot) const { return words_(at(slot) + nf_ + 1); }

 private:
  std::int64_t at(std::int32_t slot) const { return static_cast<std::int64_t>(slot - 1) * (nf_ + 1); }
  Vec<double> words_;
  std::int32_t slots_ = 0;
  std::int32_t nf_ = 0;
};

// The clock at the start of a step routine's call: COUNTE := 1 on the first
// step of a solution (|E| < 1.0E-37), else COUNTE + 1; E += dt; COUNTE wraps
// to 1 past the last slot. Returns true on the first step (the history is
// then to be started).
bool advance_lag_clock(LagClock& clock, std::int32_t slots, double dt);

// GHIINI: every slot stamped 0 and holding, for every fluid node, its inflow
// temperature from the start temperatures t (absolute), or its own start
// temperature + TABS when its sumG is negligible (`tiny`: the caller's zero
// test of a conductance sum).
void GHIINI(const LagHistory& history, const FluidEntryCopy& copy, const SumTemperatures& t, double stefan, double tabs,
            bool (*tiny)(double));

// SGTDEL: the inflow temperature of node i recorded at E - tau, with `newest`
// the newest slot (slots when 0). `indicator` is the slot count when the
// history does not reach back that far (the value is then the newest one), 0
// otherwise. Of two slots with equal stamps the newer one's value is taken.
struct LagLookup {
  double value = 0.0;
  std::int32_t indicator = 0;
};
LagLookup SGTDEL(const LagHistory& history, std::int32_t newest, double e, std::int32_t i, double tau);

// What a fluid node's balance needs for the lag forms.
struct LagNode {
  std::int32_t i = 0;
  double sum_g = 0.0, sum_gt = 0.0;  // linearised sums at the step start (absolute)
  double fq = 0.0;                   // heat source
  double t0 = 0.0;                   // start temperature, absolute
  double rho = 0.0, cp = 0.0, mass = 0.0, mv = 0.0, vdt = 0.0;
  double dt = 0.0, tabs = 0.0;
};

// The explicit solution: records slot COUNTE (stamp E - dt) and looks up
// with it as the newest slot. Returns true and sets `fn` (relative) when the
// lag form applies.
bool explicit_lag_update(const LagHistory& history, const LagClock& clock, const LagNode& n, double& fn);

// The implicit solutions: records slot COUNTE (stamp E - dt) and the slot
// after it (stamp E) and looks up with the latter as the newest. Sets phi0
// and fe (relative) by the lag form, or fe by the plain balance
// (sumGT + FQ + T0 m cp / dt) / (m cp / dt + sumG - Mv) - TABS when the
// history is too short (phi0 then unchanged).
void implicit_lag_update(const LagHistory& history, const LagClock& clock, const LagNode& n, double& phi0, double& fe);

}  // namespace tna
