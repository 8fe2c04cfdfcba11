/*
 * Accepts or rejects each fluid sub-step of FLTMTS and moves the clocks. On acceptance the next
 * thermal step is set first, when the current one is done, because next_fluid_substep reads
 * TIMENT.
 */
#include "fluid/substep_time.hpp"

#include <cmath>
#include <cstring>

#include "frame/blocks.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"

namespace tna {

void next_thermal_step(StepTimes& times) {
  const double dt = nominal_step();
  GLOR.TIMENT = std::fmin(GLOR.TIMEOT + 2.0 * dt, times.next_output);
  LEVTIM(times.events, "TIMESTEP", times.event_count, GLOR.TIMEOT, GLOR.TIMENT);
  // With TIMEOT 0, dt 1 and the next output at 1.6, TIMENT 1.6 is more than one step away, so it
  // becomes 0.8: two equal halves.
  if (GLOR.TIMENT > GLOR.TIMEOT + dt) GLOR.TIMENT = (GLOR.TIMENT + GLOR.TIMEOT) / 2.0;
  refuse_stalled_step(GLOR.TIMEOT, GLOR.TIMENT, dt, "TIMEOT");
  GLOR.DTIMUT = GLOR.TIMENT - GLOR.TIMEOT;
}

void next_fluid_substep(double step) {
  const double rest = GLOR.TIMENT - GLOR.TIMEO;
  // With step 1, rest 1.5 gives a sub-step of 0.75. Rest 0.9 or 1.00005 runs to TIMENT in one
  // sub-step. Rest 3 takes 1.
  if (1.0001 * rest <= 2.0 * step) {
    GLOR.TIMEN = step * 1.0001 < rest ? GLOR.TIMEO + rest / 2.0 : GLOR.TIMENT;
  } else {
    GLOR.TIMEN = GLOR.TIMEO + step;
  }
  refuse_stalled_step(GLOR.TIMEO, GLOR.TIMEN, step);
  GLOR.DTIMEU = GLOR.TIMEN - GLOR.TIMEO;
  GLOR.TIMEM = (GLOR.TIMEO + GLOR.TIMEN) / 2.0;
}

SubStepDecision FMTIME(double max_dt, const FluidStepOutcome& step, const SubStepLists& lists, StepTimes& times,
                       FluidStepCounts& counts) {
  const std::span<LimitRow, kFluidLimitRows> rows = counts.limits;
  const std::int32_t nt = step.thermal_nodes ? FLAGS.NumThermalNodes : 0;
  const std::int32_t nf = step.fluid_nodes ? FLAGS.NumFluidNodes : 0;
  SubStepDecision d;
  // The test is negated so that a change that is not a number also counts as too large.
  if (!(max_dt <= GLOR.DTPMAX)) {
    if (GLOR.DTIMEU > 1.0001 * GLOR.DTMIN) {
      // DTIMEU 2, DTPMAX 1 and a change of 4 give 0.475. That is then raised to DTMIN and capped
      // at DTMAX.
      shorten_step(std::fmin(std::fmax(GLOR.DTMIN, 0.95 * GLOR.DTIMEU * GLOR.DTPMAX / max_dt), GLOR.DTMAX));
      copy_reals(lists.thermal_new, lists.thermal_start, nt);
      copy_reals(lists.fluid_new, lists.fluid_start, nf);
      return d;
    }
    ++rows[kFluidDtpmaxRow].count;
  }
  d.accepted = true;
  copy_reals(gar_thermalnodetemps.vec(), lists.thermal_new, nt);
  copy_reals(gar_fluidnodetemps.vec(), lists.fluid_new, nf);
  commit_fluid_step(step);
  model_blocks().V20001();
  // V20001 may change the committed temperatures, so both lists are taken again from the global
  // ones.
  copy_reals(lists.thermal_new, gar_thermalnodetemps.vec(), nt);
  copy_reals(lists.thermal_start, gar_thermalnodetemps.vec(), nt);
  copy_reals(lists.fluid_new, gar_fluidnodetemps.vec(), nf);
  copy_reals(lists.fluid_start, gar_fluidnodetemps.vec(), nf);
  output_if_due(times);
  GLOR.TIMEO = GLOR.TIMEN;
  // The test is relative to DTIMUT, so round-off left over from halved sub-steps still ends the
  // thermal step.
  if (GLOR.TIMENT - GLOR.TIMEN <= 1.0e-4 * GLOR.DTIMUT) {
    d.thermal_step_done = true;
    GLOR.TIMEOT = GLOR.TIMEN;
    next_thermal_step(times);
  }
  next_fluid_substep(regrown_step(counts.repeats, GLOR.DTIMIF));
  count_fluid_limits(rows, step);
  return d;
}

}  // namespace tna
