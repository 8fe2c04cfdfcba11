// Step acceptance and time advance of the fluid sub-steps of FLTMTS: a fluid
// sub-step TIMEO .. TIMEN runs inside a thermal step TIMEOT .. TIMENT.
//
// A sub-step whose largest temperature change exceeds DTPMAX is rejected
// while DTIMEU is above 1.0001 DTMIN: the new step is 0.95 DTIMEU DTPMAX /
// change, raised to DTMIN and then capped at DTMAX, and the new temperatures
// are reset from the start lists. At DTMIN the step is accepted and counted
// in the DTPMAX row. An accepted sub-step commits the new temperatures, is
// committed and checked (commit_fluid_step), runs V20001, copies the committed temperatures back into the start and new
// lists, runs OUTPUT at output times and moves TIMEO to TIMEN.
//
// The thermal step is complete when what is left of it is within 1.0E-4 of
// its length (a test relative to the step, so that large and negative times
// behave alike); the next thermal step is then sized as a fluid solution's
// step: max(DTMIN, min(DTIMEI, DTMAX)), cut at the next output and event
// times and split into two equal halves when more than one step but less than
// two remain. The next sub-step is DTIMIF; when between one and two DTIMIF
// are left, two equal sub-steps; when less than one, the rest. After a
// sub-step repeated for the humidity iteration the sub-steps grow back to
// DTIMIF by at most 1.5 per accepted sub-step (regrown_step).
#pragma once

#include <array>

#include "fluid/fluid_step_frame.hpp"
#include "runtime/array.hpp"

namespace tna {

// The temperature lists of a sub-step: thermal start and end (the
// interpolated wall temperatures), fluid start and end. A pair is not touched
// when its kind of node is absent.
struct SubStepLists {
  Vec<double> thermal_start, thermal_new;
  Vec<double> fluid_start, fluid_new;
};

struct SubStepDecision {
  bool accepted = false;
  bool thermal_step_done = false;
};

// FMTIME after every fluid sub-step. `step` says which kinds of node exist and
// how the hydraulic solution fared; accepted sub-steps are counted in
// `counts.limits`; after a sub-step repeated for the humidity iteration
// (`counts.repeats`) the next sub-step grows back from the one accepted
// (regrown_step) instead of taking DTIMIF at once.
SubStepDecision FMTIME(double max_dt, const FluidStepOutcome& step, const SubStepLists& lists, StepTimes& times,
                       FluidStepCounts& counts);

// The next thermal step from TIMEOT (TIMENT, DTIMUT) with the nominal step
// max(DTMIN, min(DTIMEI, DTMAX)).
void next_thermal_step(StepTimes& times);

// The next fluid sub-step from TIMEO inside the thermal step (TIMEN, DTIMEU,
// TIMEM), of length `step` (DTIMIF, or less while the sub-steps grow back):
// when between one and two of it are left, two equal sub-steps; when less
// than one, the rest.
void next_fluid_substep(double step);

}  // namespace tna
