// The implicit fluid-thermal step of FLTNTS and its time advance.
//
// FLTNIM advances the thermal and the fluid node temperatures over DTIMEU
// with alternating sweeps (thermal sweep SFBKTS, then fluid sweep SFBKFS, per
// pass, V10001 at every pass with SOLTYP "THERMAL") after the step starts
// STSTAB (implicit-Euler estimate of the thermal nodes, CSGMIN) and SFSTAB
// (estimate of the fluid nodes, FCSGMN, the nodes without capacity "H").
// Both sweeps use the trapezoidal rule with radiation in its fourth-power
// form linearised about the iterate (S4TCLC for a thermal node, SFCALC for
// a fluid node, whose capacity is rho cp FLA FL and whose volume change rate
// VDT adds rho cp VDT). A fluid node whose time constant (its capacity over
// the conductance sum Gl + 4 R Ta^3) is below DTMIN takes the backward-Euler
// balance instead: no step resolves it, and the trapezoidal rule would ring
// about its balance. A fluid node joined to nothing (linearised sum below
// 1.0E-37) keeps its energy: SFSTAB gives it Fs + FQ dt / (m cp) and the
// sweeps pass it by. The condensation heat of humid air is a term of its
// own in the thermal nodes' balances; with the time lag the fluid nodes'
// estimates follow fluid/time_lag.hpp. A sweep node whose change reaches its tolerance
// (RELXCA, FRLXCA) clears both convergence indicators; with METHOD exactly 1
// a converged node is frozen for the rest of the cycle, and a cycle is
// repeated until its first sweep converges. The passes end at NLOOPT.
//
// Node letters: thermal "D" nodes are stepped (a capacitance below 1.0E-37
// in magnitude makes a node without capacity: energy balance); fluid "F",
// "J", "Q", "S" are stepped, "H" follows its energy balance, "K" and "R" are
// held. A temperature above 1.0E10 or not a number ends the run ("Temperature
// > 1.0D10 detected@" and the node); so does a negative fourth-power argument
// of a purely radiative node without capacity.
//
// FSTIME accepts or rejects the step by DTPMAX, commits an accepted step
// (V20001, OUTPUT at output times) and proposes the next one.
#pragma once

#include <cstdint>
#include <span>

#include "fluid/conductance_sums.hpp"
#include "fluid/fluid_step_frame.hpp"
#include "fluid/time_lag.hpp"
#include "runtime/array.hpp"
#include "thermal/entry_copy.hpp"
#include "thermal/solution_frame.hpp"

namespace tna {

// The working lists of one step (each from 1). Thermal lists hold
// NumThermalNodes entries, fluid lists NumFluidNodes.
struct ImplicitStepLists {
  Vec<double> thermal_start, thermal_flows, thermal_end;  // Ts, F0, Te
  Vec<double> fluid_start, fluid_flows, fluid_end;        // Fs, Phi0, Fe
  Vec<std::int32_t> thermal_flags, fluid_flags;           // convergence flags
  Vec<std::int32_t> fluid_order;                          // visiting order of the fluid sweep
  Vec<double> density, specific_heat, volume_rates;       // rho, cp, VDT per fluid node
  Vec<double> condensation_heat;                          // per thermal node (may be empty)
  LagHistory lag_history;                                 // the transport time lag (TIMELA "YES")
  LagClock* lag_clock = nullptr;                          // null: no time lag
};

struct ImplicitStepResult {
  double max_change = 0.0;  // over capacitive "D" nodes and fluid "F", "J", "Q", "S" nodes
  std::int32_t passes = 0;
};

class ImplicitFluidThermalStep {
 public:
  // The entry copies are the solution's, folded with the current masks.
  ImplicitFluidThermalStep(const EntryCopy& thermal, const FluidEntryCopy& fluid, const ImplicitStepLists& lists);

  // The whole step (the current temperatures are its start). `after_v10001`
  // runs after every V10001 of the passes (the solution refreshes its copies).
  template <class AfterV10001>
  ImplicitStepResult FLTNIM(AfterV10001 after_v10001) {
    begin_step();
    return sweeps([&] { after_v10001(); });
  }

  // The pieces, for tests and for FLTNIM.
  void begin_step();  // Ts := Te := T, Fs := Fe := TF, condensation heat added, STSTAB, SFSTAB
  void STSTAB();
  void SFSTAB();
  // One sweep each; `converged` is cleared by a node that moves by its tolerance.
  void SFBKTS(bool& converged);
  void SFBKFS(bool& converged);
  // The step of the thermal nodes' trapezoidal rule: DTIMEU from begin_step
  // on; FLTMTS sets its thermal step.
  void set_thermal_step(double dt) { thermal_dt_ = dt; }
  // One node: the change before damping (its magnitude).
  double S4TCLC(std::int32_t i, const AbsSums4& s);
  double SFCALC(std::int32_t i, const AbsSums4& s);

 private:
  template <class AfterV10001>
  ImplicitStepResult sweeps(AfterV10001 after_v10001);
  ImplicitStepResult finish_step(std::int32_t passes);
  ImplicitStepResult run_sweeps(void (*after)(void*), void* context);
  SumTemperatures iterate() const { return {lists_.thermal_end, lists_.fluid_end}; }
  double zero_capacity_balance(std::int32_t i, const AbsSums4& s, double t, std::string_view routine) const;

  const EntryCopy& thermal_;
  const FluidEntryCopy& fluid_;
  ImplicitStepLists lists_;
  std::int32_t nt_, nf_;
  double tabs_, stefan_;
  double thermal_dt_;
};

template <class AfterV10001>
ImplicitStepResult ImplicitFluidThermalStep::sweeps(AfterV10001 after_v10001) {
  return run_sweeps([](void* c) { (*static_cast<AfterV10001*>(c))(); }, &after_v10001);
}

// The time advance after one step (returns true when the step is accepted).
// Rejection: max_change above DTPMAX while DTIMEU is above 1.0001 DTMIN; the
// step is shortened to 0.95 DTIMEU DTPMAX / max_change (capped at DTMAX,
// then raised to DTMIN; to DTMIN for a max_change that is not a number, as
// for an infinite one), the end lists take the start lists back. Acceptance
// (counting DTPMAX at DTMIN): the end lists become the model's temperatures,
// the state is committed and checked (commit_fluid_step: a fatal when the run's own
// tolerances do not vouch for it), V20001, OUTPUT when due, TIMEO := TIMEN, the next step from DTIMEI (within
// DTMIN and DTMAX; after a step repeated for the humidity iteration growing
// back gradually, regrown_step) cut at output and event times, and the
// limits counted.
bool FSTIME(double max_change, const FluidStepOutcome& step, StepTimes& times, FluidStepCounts& counts,
            const ImplicitStepLists& lists);

}  // namespace tna
