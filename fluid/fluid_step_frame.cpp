#include "fluid/fluid_step_frame.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "fluid/fluid_node_rules.hpp"
#include "fluid/humid_air.hpp"
#include "frame/control_constants.hpp"
#include "frame/flags.hpp"
#include "frame/global_arrays.hpp"
#include "frame/messages.hpp"
#include "runtime/text.hpp"

namespace tna {

void count_fluid_limits(std::span<LimitRow, kFluidLimitRows> rows, const FluidStepOutcome& step) {
  if (step.thermal_nodes && !(GLOR.RELXCC <= GLOR.RELXCA)) ++rows[kFluidRelxcaRow].count;
  if (step.fluid_nodes && !(GLOR.FRLXCC <= GLOR.FRLXCA)) ++rows[kFluidFrlxcaRow].count;
  if (step.hydraulics_ran && !step.hydraulics_converged) ++rows[kFluidRelxmaRow].count;
}

std::string scientific(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4E", v);
  return text;
}

void fluid_step_fatal(std::string text, std::int32_t fluid_node, std::int32_t number, std::string_view routine) {
  text += " at time " + scientific(GLOR.TIMEN) + ":";
  node_fatal_message(text, fluid_node_index(fluid_node), number, routine);
}

void nonphysical_state_fatal(std::string_view where, std::string_view quantity, double value, std::string_view unit,
                             std::int32_t fluid_node, std::int32_t number, std::string_view routine) {
  std::string text(text_trimmed(gcc_getmodule().view()));
  text += ": Fluid state not physical ";
  text += where;
  text += "@";
  text += quantity;
  text += " " + scientific(value);
  text += unit;
  fluid_step_fatal(std::move(text), fluid_node, number, routine);
}

void vouch_for_fluid_step(const FluidStepOutcome& step) {
  const std::int32_t nf = FLAGS.NumFluidNodes, nl = FLAGS.NumMassFlowLinks;
  const double pabs = GLOR.PABS;
  for (std::int32_t k = 1; k <= nf; ++k) {
    const double p = gar_fluidnodepressures(k), t = gar_fluidnodetemps(k);
    if (!physical_pressure(p + pabs)) nonphysical_state_fatal("after the step", "Pressure", p, " Pa", k, 1, "FSTCHK");
    if (!std::isfinite(t)) nonphysical_state_fatal("after the step", "Temperature", t, "", k, 1, "FSTCHK");
  }
  for (std::int32_t l = 1; l <= nl; ++l) {
    const double m = gar_massflowlinkflowrates(l);
    if (!std::isfinite(m))
      nonphysical_state_fatal("after the step", "Flow rate of a link from this node", m, " kg/s",
                              gar_massflowlinkcondnodepairs(2 * l - 1), 1, "FSTCHK");
  }
  if (step.hydraulics_ran && !(step.mass_residual <= GLOR.RELXMA)) {
    std::string text(text_trimmed(gcc_getmodule().view()));
    text += ": Fluid mass balance not met after the step@Relative imbalance " + scientific(step.mass_residual) +
            " above RELXMA";
    fluid_step_fatal(std::move(text), step.mass_residual_node, 2, "FSTCHK");
  }
}

void commit_fluid_step(const FluidStepOutcome& step) {
  if (step.humid) {
    HUMRSP(0);
    warn_supersaturated_air();
  }
  vouch_for_fluid_step(step);
}

}  // namespace tna
